#pragma once
// LQA: how hard one stock is to trade. The server reads the stored split-adjusted daily bars
// over four trailing windows (1M, 3M, 6M, 1Y) and answers volume, traded value, no-trade
// share, float turnover, the Amihud impact, a high/low spread proxy and the days needed to
// trade the toolbar's notional at its participation rate; the panel shows them as a board,
// a rail naming the share base and the assumptions, and a ribbon of the headline figures.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "functions/company/context_payloads.h"
#include "core/json.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/stat_ribbon.h"

class ElidedLabel;
class QComboBox;
class QPushButton;
class QTableView;

namespace functions::company {


class LqaPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "LQA";
    static constexpr double NO_TRADE_RED = 0.05;
    static constexpr double SLOW_DAYS = 5.0;
    static constexpr double USABLE_FLOOR = 0.5;

    explicit LqaPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;
    QString display_title() const override;
    std::optional<QString> export_content() const override;

    BoardEntries board_rows() const;

    // Arrival and failure; public so that a test can hand them over.
    void on_answer(const Json& answer);
    void on_failed(const QString& error);

private:
    void render();
    StatItems ribbon_items() const;
    void write_status();
    void notional_edited(const QString& text);

    QComboBox* notional_ = nullptr;
    QComboBox* participation_ = nullptr;
    QPushButton* reload_ = nullptr;
    StatRibbon* ribbon_ = nullptr;
    ElidedLabel* status_ = nullptr;
    BoardModel* board_ = nullptr;
    QTableView* board_view_ = nullptr;
    SectionBox* float_box_ = nullptr;
    SectionBox* assumptions_box_ = nullptr;
    KvPairs float_rows_;
    KvPairs assumption_rows_;

    std::optional<LiquidityPayload> payload_;
    StatItems shown_ribbon_;
    KvEntries shown_float_;
    KvEntries shown_assumptions_;
};

}  // namespace functions::company
