#pragma once
// CENB and FED: one of five central banks' policy rate since 2000 against the country's
// inflation (year on year) and the bank's 2% target, its rate decisions from the economic
// calendar, and a one-line readout of the latest rate and inflation gap. For the Federal
// Reserve a second view shows the committee's published projections (medians with central
// tendency and range, and the longer-run medians) and adds the projected path to the chart.
// Everything is a catalogue series or calendar event of the server; the panel arranges it.
#include <QDate>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "analytics/series.h"
#include "payloads/market_payloads.h"
#include "core/api_client.h"
#include "core/next_turn.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"

class BoardModel;
class ElidedLabel;
class MultiLineChart;
class QComboBox;
class QLabel;
class QStackedWidget;
class QTableView;

namespace functions::macro {

struct CenbBank {
    QString code;
    QString name;
    QString policy;     // catalogue key of the policy rate
    QString inflation;  // catalogue key of the inflation series
    bool yoy = false;   // the server computes the year-on-year change (else already y/y)
    double target = 2.0;
    QString events_country;  // the calendar's code (UK for GB, EU for the euro area)
};

const QList<CenbBank>& CENB_BANKS();
// The bank of a code; none for any other text.
const CenbBank* cenb_bank(const QString& code);

inline const QString CENB_HISTORY_FROM = QStringLiteral("2000-01-01");
inline constexpr int CENB_DECISIONS_BACK_DAYS = 1098;
inline constexpr int CENB_DECISIONS_AHEAD_DAYS = 183;
inline const QString CENB_DECISIONS_QUERY = QStringLiteral("interest rate decision");
inline constexpr int CENB_CALENDAR_LIMIT = 2000;

// The projection keys by year and their grid column, and the longer-run keys.
const QList<QPair<QString, QString>>& CENB_SEP_YEAR_KEYS();
const QList<QPair<QString, QString>>& CENB_SEP_LR_KEYS();
// The keys of both lists, year list first, without repeats.
const QStringList& CENB_SEP_KEYS();
extern const QString CENB_SEP_NOTE;

// One row of the projection grid: a year ("2026", or "Longer run"), the observation date
// (the vintage for the longer-run row) and the columns that have a value.
struct SepRow {
    QString year;
    QString date;
    QMap<QString, double> values;
    bool longer_run = false;
};

// (date, value) of a projection answer, ascending; observations without a value drop out.
QList<QPair<QString, double>> cenb_sep_points(const Series& points);
// The date of the latest longer-run fed-funds median, or none.
std::optional<QString> cenb_sep_vintage(const QMap<QString, Series>& sep);
// One row per date of the fed-funds median line, then the longer-run row when any longer-run
// line has a point.
QList<SepRow> cenb_sep_grid(const QMap<QString, Series>& sep);

// The decisions board: newest first; a row dated after `today` is dim.
BoardEntries cenb_decision_rows(const QList<EconomicEvent>& events, const QDate& today);
BoardEntries cenb_sep_rows(const QList<SepRow>& grid);

// Whether an observations answer is unreadable: no object, no observation list, or a
// non-empty list of which no observation reads.
bool cenb_obs_malformed(const Json& answer);
// The calendar answer's events with a readable time; `malformed` is set when the answer has
// no event list or none of its events reads.
QList<EconomicEvent> cenb_read_events(const Json& answer, bool* malformed);

// "<span style="color:…">text</span>" with the text escaped.
QString cenb_span(const QString& colour, const QString& text);

struct CenbReadout {
    std::optional<double> policy;
    std::optional<double> inflation;
};
// The readout's rich text: the bank's name, the latest policy rate, and the latest inflation
// with the gap to the target (green within half a point, red beyond).
QString cenb_readout(const CenbBank& bank, const CenbReadout& latest);

class CenbPanel : public Panel {
    Q_OBJECT
public:
    struct Options {
        QString mnemonic;
        std::optional<QString> country;  // fixed bank: the combo is hidden
    };
    // CENB, and FED fixed to the Federal Reserve.
    static const std::vector<Options>& FUNCTIONS();

    explicit CenbPanel(ApiClient& api, const Options& options = {QStringLiteral("CENB"), std::nullopt},
                       QWidget* parent = nullptr);
    ~CenbPanel() override;

    void refresh() override;
    void on_api_error(const ApiError& error) override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

    const CenbBank& bank() const;
    bool in_sep_view() const;

    // Every request issued, as "path?query", oldest first.
    const QStringList& issued() const { return issued_; }

private:
    QTableView* current_view() const;
    // A table over `model` as the next page of the tables' stack.
    QTableView* add_table(BoardModel* model);
    void sync_view();
    void on_view_changed();
    void fetch_sep();
    void request(const QString& part, const QString& path, const QueryParams& params,
                 std::function<void(const Json&)> done);
    void part_failed(const QString& part, const QString& text);
    // One of the load's policy, inflation and decision parts is in (or failed): the chart
    // and readout are drawn once all three are.
    void main_part_done();
    void obs_arrived(const QString& part, const QString& key, const Json& answer);
    void sep_arrived(const QString& key, const Json& answer);
    void render_decisions(const Json& answer);
    void render_table();
    void replot();
    void set_status(const QString& text);

    std::optional<QString> fixed_;
    ElidedLabel* status_ = nullptr;
    QComboBox* bank_box_ = nullptr;
    QComboBox* view_box_ = nullptr;
    QLabel* readout_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    QStackedWidget* tables_ = nullptr;
    BoardModel* decisions_model_ = nullptr;
    BoardModel* sep_model_ = nullptr;
    QTableView* decisions_view_ = nullptr;
    QTableView* sep_view_ = nullptr;
    QLabel* note_ = nullptr;

    QMap<QString, Series> loaded_;
    QList<EconomicEvent> decisions_;
    QMap<QString, Series> sep_;
    QSet<QString> sep_requested_;
    QStringList errors_;  // failures of the current load, "{part}: {error}"
    QString last_status_;  // the latest status of what arrived
    QStringList issued_;
    int main_pending_ = 0;  // of the current load's policy, inflation and decision parts
    // Answers that land in one pass of the event loop draw once.
    NextTurn table_turn_{this, [this] { render_table(); }};
    NextTurn replot_turn_{this, [this] { replot(); }};
};

}  // namespace functions::macro
