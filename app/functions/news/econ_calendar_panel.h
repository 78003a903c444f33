#pragma once
// The economic calendar (ECO): the releases the server stores for a window around today, one
// row per release banded by release date (UTC), with actual, forecast, previous and the
// surprise. One request fetches the window; the country filter, the counts and the bands are
// computed locally from that answer.
//
// The release rules (the surprise, whether a release has printed, the stamp's day and time,
// the event text) live here once: the today board applies them unchanged.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "api_client.h"
#include "functions/payloads/market_payloads.h"
#include "json.h"
#include "panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

class QButtonGroup;
class QComboBox;
class QTableView;

namespace functions::news {

namespace eco {

// A release figure read as a number with its magnitude suffix ("K", "M", "B", "T", or empty
// for a plain number or a percent); no number for null, empty or non-numeric text.
struct ReleaseFigure {
    std::optional<double> number;
    QString suffix;
};
ReleaseFigure read_figure(const QString& text);

// Actual minus forecast when both read as numbers with the same suffix, in the release's own
// unit; none otherwise.
std::optional<double> surprise(const QString& actual, const QString& forecast);
// Whether a release has printed: a non-empty actual (a past stamp alone does not count).
bool released(const EconomicEvent& event);
// "—" without a value, else signed with two decimals ("+0.00" for zero).
QString surprise_text(const QVariant& raw);
// MUTED without a value, UP_GREEN at zero or more, DOWN_RED below.
QVariant surprise_colour(const QVariant& raw);

// A release stamp read once: the band's day label, "HH:MM", and the instant (UTC). A stamp
// that carries an offset is converted to UTC first; one without is UTC; a date alone reads
// as midnight. A stamp that does not read keeps its raw text as the label ("—" when empty),
// time "—" and no instant.
struct ReleaseStamp {
    QString day;
    QString time;
    std::optional<QDateTime> instant;
};
ReleaseStamp split_ts(const QString& stamp, QDate today);
// The stamp as a UTC instant under the same reading; none when it does not read.
std::optional<QDateTime> read_stamp(const QString& stamp);
// The release name ("—" when empty) with its comparison and period, joined by " · ".
QString event_text(const EconomicEvent& event);
// The time left to a release: "—", "awaiting print", "in 2d 4h", "in 3h 5m", "in 1m".
QString countdown(const std::optional<QDateTime>& instant, const QDateTime& now);

// Whether a served release has the member types the board reads (texts where texts belong,
// figures as text or numbers); a release that fails makes the answer malformed.
bool well_formed(const Json& event);

// Gives each window button room for its label in the checked (bold) face, so the checked one
// is never clipped.
void keep_checked_labels_whole(const QList<ElidedButton*>& buttons);

// The release board's columns (Time (UTC), Ctry, Event, Actual, Fcst, Prev, Surp) and one row.
ColumnSpecs release_columns();
BoardRow release_row(const EconomicEvent& event, const ReleaseStamp& stamp);

}  // namespace eco

class EconCalendarPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "ECO";
    static constexpr int REFRESH_MS = 30 * 60 * 1000;
    static constexpr int LIMIT = 2000;

    explicit EconCalendarPanel(ApiClient& api, QWidget* parent = nullptr);

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& arguments = {}) override;
    void refresh() override;
    void detach() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return model_; }

    // Inspection for tests.
    QComboBox* country_box() const { return country_; }
    QButtonGroup* range_group() const { return ranges_; }
    BoardModel* model() const { return model_; }
    QTableView* table() const { return table_; }
    StatRibbon* ribbon() { return frame_.ribbon(); }
    const KvPairs& window_labels() const { return window_; }
    QLabel* next_event_label() const { return next_event_; }
    QLabel* next_time_label() const { return next_time_; }
    const QueryParams& last_params() const { return last_params_; }
    int requests() const { return requests_; }
    // Whether the last load has landed (answer or failure).
    bool settled() const { return settled_; }
    // The clock the countdown reads (UTC); tests pin it.
    void set_clock_for_testing(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

private:
    void render(const Json& answer);
    void apply_filter();
    void render_next_up(const QList<const EconomicEvent*>& shown);
    QDateTime now() const;

    PanelFrame frame_;
    QList<EconomicEvent> events_;
    QString range_;
    QString span_from_ = QStringLiteral("—");
    QString span_to_ = QStringLiteral("—");
    QComboBox* country_ = nullptr;
    QButtonGroup* ranges_ = nullptr;
    BoardModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    KvPairs window_;
    QLabel* next_event_ = nullptr;
    QLabel* next_time_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QueryParams last_params_;
    int requests_ = 0;
    bool settled_ = false;
    bool failed_ = false;  // the current load failed: its error keeps the status line
    std::function<QDateTime()> clock_;
};

}  // namespace functions::news
