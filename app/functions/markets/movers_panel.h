#pragma once
// The members of one index over a window, ranked by their return: MOV shows the ten best and
// the ten worst side by side, MRR every member in one board. Both show weights and each
// member's contribution to the index move, a sector rail and a stat ribbon; one request.
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "payloads/index_member_payloads.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

class QBoxLayout;
class QComboBox;
class QLabel;
class QScrollArea;
class QTableView;
class RailScroll;
class SectionBox;
class ValueBarDelegate;

namespace functions::markets {

inline constexpr int MOVERS_TOP_N = 10;

// One board row per member in ranking order: rank (text, 1-based), the member's fields,
// contrib (weight times change_pct when both are present) and command ("{ticker}:{exchange}
// DES" for a resolved member whose fields read as a symbol).
BoardEntries movers_rows(const IndexMemberReturns& answer);
// The leaders (the first ten rows with a return) and the laggards (the last ten of the rows
// with a return after the first ten, worst first), each renumbered from 1.
std::pair<BoardEntries, BoardEntries> movers_split(const BoardEntries& rows);
// One row per sector in order of first appearance ("—" for none): sector, n, avg, contrib.
BoardEntries movers_sectors(const BoardEntries& rows);
StatItems movers_ribbon(const IndexMemberReturns& answer, const BoardEntries& rows, const QString& window);
// The status line of an answer.
QString movers_status(const IndexMemberReturns& answer);

class MoversPanel : public Panel {
    Q_OBJECT
public:
    struct Options {
        QString mnemonic;  // "MOV" or "MRR"
    };
    static const std::vector<Options>& FUNCTIONS();
    static const QStringList& WINDOWS();  // "1D", "1W", "1M", "YTD"

    explicit MoversPanel(ApiClient& api, const Options& options = {QStringLiteral("MOV")}, QWidget* parent = nullptr);

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& arguments = {}) override;
    void refresh() override;
    std::optional<QString> export_content() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return is_mov() ? leaders_model_ : board_model_; }

    bool is_mov() const { return mode_ == QLatin1String("MOV"); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString footnote() const;
    void render();
    // Side by side when both boards and the rail fit the width, else stacked; the rail then
    // gives way and scrolls before the board is cut.
    void fit_boards();

    QString mode_;
    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QComboBox* window_box_ = nullptr;
    BoardModel* board_model_ = nullptr;     // MRR
    BoardModel* leaders_model_ = nullptr;   // MOV
    BoardModel* laggards_model_ = nullptr;  // MOV
    BoardModel* sector_model_ = nullptr;
    QTableView* first_view_ = nullptr;
    QWidget* boards_ = nullptr;
    QBoxLayout* boards_row_ = nullptr;
    QScrollArea* boards_scroll_ = nullptr;
    QList<SectionBox*> blocks_;
    RailScroll* rail_ = nullptr;
    std::vector<ValueBarDelegate*> change_bars_;
    std::vector<ValueBarDelegate*> weight_bars_;
    std::optional<IndexMemberReturns> answer_;
};

}  // namespace functions::markets
