#pragma once
// DRSK: an issuer's credit risk estimated on the client from thirteen editable inputs — the
// Altman Z-score (market equity) and Z'' score (book equity) with their zones, and the Merton
// distance to default with its one-year risk-neutral default probability. Every input is
// prefilled from stored data (the newest annual balance sheet, the metrics snapshot, the
// realised volatility of split-adjusted closes, the 12-month point of the reporting
// currency's curve); each source fills its own fields and a failed source leaves a note and
// its fields empty for manual entry. Finishing an edit recomputes without a request.
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "payloads/curve_payloads.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class FieldGrid;
class QLabel;
struct ApiError;

namespace functions::credit {

struct DrskField {
    QString key;
    QString caption;
};
// The inputs in grid order, three to a row.
const QList<DrskField>& DRSK_FIELDS();
// The balance-sheet keys: the first eight inputs and the two debt keys.
const QStringList& BALANCE_KEYS();
inline constexpr double HORIZON_YEARS = 1.0;
inline constexpr int VOL_WINDOWS[] = {252, 126, 63, 21};
// The curve country of a reporting currency; none without a mapping.
std::optional<QString> currency_country(const QString& currency);
// The rate at `wanted` months, linear between the stored tenors either side; none outside.
std::optional<double> interp_tenor(const QList<CurvePoint>& points, int wanted);
// The volatility prefill from closes in bar order: the newest realised volatility of the
// first window in VOL_WINDOWS that yields one, in percent, with that window; none when no
// window does.
struct VolPrefill {
    double percent = 0;
    int window = 0;
};
std::optional<VolPrefill> vol_prefill(const std::vector<double>& closes);
// An input's text as a number: every "," and blank dropped; none for empty or unreadable text.
std::optional<double> parse_input(const QString& text);

class DrskPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "DRSK";
    static const QString HINT;

    explicit DrskPanel(ApiClient& api, QWidget* parent = nullptr);
    ~DrskPanel() override;

    void refresh() override;
    QLabel* status_label() const override;

private:
    void on_balance(const Json& answer);
    void on_metrics(const Json& answer);
    void on_rate(const Json& answer);
    void on_vol(const Json& answer);
    void note(const QString& source, const QString& text, bool failed = false);
    // Writes a prefill unless the user edited that input since the load began.
    void prefill(const QString& key, const QString& text);
    void arrived();
    void recompute();

    ElidedLabel* status_ = nullptr;
    QLabel* title_ = nullptr;
    FieldGrid* fields_ = nullptr;
    QLabel* altman_ = nullptr;
    QLabel* merton_ = nullptr;
    QLabel* barrier_ = nullptr;
    QMap<QString, QString> notes_;
    QSet<QString> failed_;
    QSet<QString> edited_;
    QMap<QString, QString> written_;  // the text each prefill wrote, by input
    QString currency_;
    std::optional<double> total_debt_;
    int pending_ = 0;
};

}  // namespace functions::credit
