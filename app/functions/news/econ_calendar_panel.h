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

#include <optional>

#include "core/api_client.h"
#include "functions/news/release_rules.h"
#include "payloads/market_payloads.h"
#include "core/json.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

class QButtonGroup;
class QComboBox;
class QTableView;

namespace functions::news {

namespace eco {

// "—" without a value, else signed with two decimals ("+0.00" for zero).
QString surprise_text(const QVariant& raw);
// MUTED without a value, UP_GREEN at zero or more, DOWN_RED below.
QVariant surprise_colour(const QVariant& raw);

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

    // The query of the last request (read by tests: a query shows nowhere on screen and the
    // server logs paths only).
    const QueryParams& last_params() const { return last_params_; }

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
    bool failed_ = false;  // the current load failed: its error keeps the status line
};

}  // namespace functions::news
