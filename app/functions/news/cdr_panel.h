#pragma once
// Market holidays and hours (CDR): one read of the server's exchange calendars fills an hours
// board (one row per exchange, open now or not) and the holidays and early closes the server
// lists, merged by date. The market filter is local: choosing one asks nothing.
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "core/json.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"

class ElidedLabel;
class QComboBox;
class QTableView;

namespace functions::news {

// "{open}–{close}" of the first five characters of each local time; "—" unless both are
// there.
QString cdr_hours_text(const Json& market);
// "● open", "closed", or "?" when the server has no calendar state for the exchange.
QString cdr_status_text(const Json& market);
// The holiday rows of `markets` (holidays, then early closes, per market), sorted by date
// text and then exchange code, stably.
BoardEntries cdr_holiday_rows(const std::vector<const Json*>& markets);

class CdrPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "CDR";
    explicit CdrPanel(ApiClient& api, QWidget* parent = nullptr);
    ~CdrPanel() override;

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& arguments = {}) override;
    void refresh() override;
    void detach() override;
    QLabel* status_label() const override;

private:
    void render(const Json& answer);
    void apply_filter();

    std::unique_ptr<Json> markets_;  // the last answer's markets; an empty list before the first
    QComboBox* market_box_ = nullptr;
    BoardModel* hours_model_ = nullptr;
    BoardModel* holiday_model_ = nullptr;
    QTableView* hours_table_ = nullptr;
    QTableView* holiday_table_ = nullptr;
    ElidedLabel* status_ = nullptr;
};

}  // namespace functions::news
