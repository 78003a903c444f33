#pragma once
// The energy board's lines and the arithmetic behind its rows: the eleven catalogue lines in
// their three sections, the level fields of one line (latest, changes, year-ago change, the
// five-year seasonal reading), the Brent − WTI spread, the report week shared by the weekly
// lines, and the rail's report, derived and recent rows. Everything here works on what has
// arrived; nothing asks the server.
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

#include "analytics/energy.h"
#include "core/json.h"

namespace functions::fx::nrgy {

using Points = std::vector<energy::Point>;

// One board line: `scale` turns the stored value into the printed one (thousand barrels
// into million barrels), `seasonal` gives it the five-year band.
struct Line {
    QString key;
    QString label;
    QString unit;
    double scale = 1.0;
    bool seasonal = false;
};

struct Section {
    QString title;
    QList<Line> lines;
};

inline constexpr int FETCH_YEARS = energy::BAND_SPAN + 1;
inline constexpr int RECENT_WEEKS = 12;
inline const QString WTI = QStringLiteral("US.OIL.WTI");
inline const QString BRENT = QStringLiteral("US.OIL.BRENT");
inline const QString HENRY_HUB = QStringLiteral("US.NG.HH");
inline const QString CRUDE = QStringLiteral("US.OIL.STOCKS");
inline const QString SPR = QStringLiteral("US.OIL.SPR");
inline const QString SPREAD_LABEL = QStringLiteral("Brent \u2212 WTI spread");
inline const QString SPREAD_COMMAND = QStringLiteral("ECWB US.OIL.BRENT US.OIL.WTI");

const QList<Section>& SECTIONS();
// The eleven lines in board order, and the eight seasonal ones.
const QList<Line>& LINES();
const QList<Line>& WEEKLY();
QStringList all_keys();
const Line* find_line(const QString& key);

// "1,234", "123.4", "12.34"; "—" for a value that does not read.
QString fmt_level(const QVariant& value);
// "+1,234", "-3.21"; "—" for a value that does not read.
QString fmt_level_signed(const QVariant& value);
// "W07"; "—" for none.
QString fmt_week(const QVariant& value);

// (latest / base − 1) × 100; none when either is missing or the base is zero or negative.
std::optional<double> pct_change(std::optional<double> latest, std::optional<double> base);

// The usable (date, value × scale) pairs of an observations answer, in the answer's order.
Points read_points(const Json& payload, double scale);

// A row's level fields: last, date, spark; chg and (with percent) chg_pct; yoy (with
// percent); avg5, vs5 and rng when the band holds the newest print's ISO week.
QVariantMap level_fields(const Points& points, const energy::Band* band, bool percent = true);

// Brent − WTI on the dates both printed, in Brent's order.
Points spread_points(const Points& brent, const Points& wti);
// The earliest of the weekly lines' newest dates, when every weekly line has a point.
std::optional<QDate> report_date(const QHash<QString, Points>& points);

// The rail's rows, as row maps keyed by the tables' column keys.
QList<QVariantMap> report_rows(const QHash<QString, Points>& points, const QHash<QString, energy::Band>& bands);
QList<QVariantMap> derived_rows(const QHash<QString, Points>& points);
QList<QVariantMap> recent_rows(const Points& points, const energy::Band& band);

// The twelve (ISO week, month) ticks of the band chart's axis for an ISO year.
std::vector<std::pair<double, QString>> month_ticks(int iso_year);

}  // namespace functions::fx::nrgy
