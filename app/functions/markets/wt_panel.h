#pragma once
// The world trends board (WT): every configured index, every stored currency against the US
// dollar and every commodity on one board, each with its 1D, 1W, 1M and YTD returns in
// heat-tinted cells and a 30-day sparkline; a rail with a summary per section and the data
// basis; a stat ribbon and a footnote. Seven requests of stored end-of-day data at once.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

#include "payloads/board_payloads.h"
#include "payloads/price_payloads.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

class QBoxLayout;
class QTableView;
class SectionBox;

namespace functions::markets {

inline constexpr int WT_SPARK_DAYS = 30;
inline constexpr int WT_REQUESTS = 7;

// What a render draws from: each answer as stored (absent until it lands), the commodity
// answers in their order of arrival.
struct WtAnswers {
    std::optional<IndexReturns> indices;
    std::optional<IndexClosesBoard> closes;
    std::optional<FxReturns> fx;
    QList<std::pair<QString, CommodityReturns>> commodities;  // window key, answer
};

// The board: a band per stored section ("INDICES", "FX (vs USD)", "COMMODITIES"), then its rows.
BoardEntries wt_board_rows(const WtAnswers& answers);
// One row per section band of `board`: section, lines, 1d and ytd means.
BoardEntries wt_section_summary(const BoardEntries& board);
// The five data-basis lines.
KvEntries wt_data_basis(const WtAnswers& answers, const BoardEntries& board);
StatItems wt_ribbon(const WtAnswers& answers, const BoardEntries& board);

class WtPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "WT";
    static const QStringList& WINDOWS();  // "1d", "1w", "1m", "ytd"
    static const QString FOOTNOTE;

    explicit WtPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return board_model_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit_body();
    void store(const QString& section, const std::function<bool()>& stored);
    void fail(const QString& section, const QString& text);
    void render();
    bool all_stored() const;

    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    BoardModel* board_model_ = nullptr;
    BoardModel* summary_model_ = nullptr;
    QTableView* board_view_ = nullptr;
    KvPairs basis_;
    SectionBox* summary_box_ = nullptr;
    QWidget* basis_box_ = nullptr;
    QWidget* rail_host_ = nullptr;
    QBoxLayout* rail_ = nullptr;
    QBoxLayout* body_ = nullptr;

    WtAnswers answers_;
    QStringList errors_;
    QStringList failed_sections_;
};

}  // namespace functions::markets
