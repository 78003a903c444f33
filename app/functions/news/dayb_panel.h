#pragma once
// The today board (DAYB): the dated slice of five boards on one panel — the watchlist's
// earnings and ex-dates, the economic releases, the most-covered names of the last six hours
// and the venues' state today. Five independent reads: one that fails leaves the others
// standing and is named on the status line. Every row with a drill-down opens the function
// it came from.
#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "core/api_client.h"
#include "core/json.h"
#include "core/next_turn.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

class QButtonGroup;
class QTableView;
class QTimer;
class SectionBox;

namespace functions::news {

namespace dayb {

// "TODAY", "TOMORROW" or "{DDD} {YYYY-MM-DD}" of the first ten characters read as an ISO date;
// the value as sent otherwise ("—" when empty).
QString day_label(const QString& value, QDate today);
// "BMO" for a timing that begins with "before", "AMC" for "after" (any case, trimmed), "—"
// when empty, else as sent.
QString timing_label(const QString& timing);
// "{ticker}:{exchange} CN" of an exchange-qualified tag split at its last "."; none without a
// security id, without a "." or when the parts are no symbol words.
std::optional<QString> news_command(const QString& tag, bool has_security);
// Today's holiday or early close of a market ("holiday · {name}", "early close · {name}"),
// the holiday first; "—" for neither.
QString today_note(const Json& market, QDate today);

}  // namespace dayb

class DaybPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "DAYB";
    static constexpr int REFRESH_MS = 10 * 60 * 1000;
    static constexpr int NEWS_HOURS = 6;
    static constexpr int NEWS_ROWS = 12;
    static constexpr int LIMIT = 2000;

    explicit DaybPanel(ApiClient& api, QWidget* parent = nullptr);

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& arguments = {}) override;
    void refresh() override;
    void detach() override;
    QLabel* status_label() const override;
    QString display_title() const override { return QString::fromLatin1(FUNCTION); }
    std::optional<QString> export_content() const override;

    // The query of each part's last request (read by tests: a query shows nowhere on screen
    // and the server logs paths only).
    const QMap<QString, QueryParams>& last_params() const { return last_params_; }

private:
    // The boards; each model, view and (for the three left-hand ones) box is named after its
    // board: "econ_model", "econ_view", "econ_box".
    enum Board { Earnings, Econ, Actions, News, Hours };
    static constexpr const char* BOARD_NAMES[5] = {"earnings", "econ", "actions", "news", "hours"};

    // Whether every part of the current load has answered or failed.
    bool settled() const { return parts_.size() == 5; }
    void fetch(const QString& part, const QString& path, const QueryParams& params, const char* key);
    void landed(const QString& part, const Json& list);
    void part_failed(const QString& part, const QString& error);
    // Draws the boards: at once when the last part lands, else once per turn of the event loop
    // however many parts landed in it.
    void schedule_render();
    void render();
    void render_status();
    void open_row(Board board, int row);

    PanelFrame frame_;
    QString horizon_;
    QDate first_;
    QDate last_;
    QMap<QString, std::shared_ptr<const Json>> parts_;  // each part's stored list
    QStringList errors_;
    QMap<QString, QueryParams> last_params_;
    BoardModel* models_[5] = {};
    QTableView* views_[5] = {};
    SectionBox* earnings_box_ = nullptr;
    SectionBox* econ_box_ = nullptr;
    SectionBox* actions_box_ = nullptr;
    QButtonGroup* horizons_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QTimer* timer_ = nullptr;
    NextTurn render_turn_{this, [this] { render(); }};
};

}  // namespace functions::news
