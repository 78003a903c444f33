#pragma once
// COST: where the data providers' call quota went, as the server folds its call ledger over
// a window of days: units by endpoint family and by security, the burn by day or by hour
// of the UTC day, today's spend and pace against the day's budget, and what the nightly
// end-of-day sweep kept and discarded. Operators only; the server refuses everyone else.
#include <QString>

#include <memory>

#include "core/json.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/panel_frame.h"

class BarChart;
class BoardModel;
class BoardRow;
class QButtonGroup;
class QComboBox;

namespace functions::shell {

class CostPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "COST";
    static constexpr int DEFAULT_WINDOW = 30;
    static constexpr int SYMBOL_ROWS = 10;

    explicit CostPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override { return status_; }
    QAbstractItemModel* main_model() const override;
    QString display_title() const override { return QStringLiteral("COST"); }

    static QList<BoardRow> board_rows(const Json& payload);
    static BoardRow symbol_row(const Json& symbol);
    static KvEntries today_pairs(const Json& today);
    static KvEntries window_pairs(const Json& payload);
    static KvEntries sweep_pairs(const Json& sweep);
    static QString summary(const Json& payload);
    static QString plural(qint64 count, const QString& noun);

private:
    void _arrived(const Json& payload, int generation);
    void _sync_providers();
    void _render();
    void _render_chart();

    std::shared_ptr<Json> payload_ = std::make_shared<Json>();
    QString profile_ = QStringLiteral("DAILY");
    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QComboBox* window_ = nullptr;
    QComboBox* provider_ = nullptr;
    BarChart* chart_ = nullptr;
    ElidedLabel* note_ = nullptr;
    BoardModel* families_ = nullptr;
    BoardModel* symbols_ = nullptr;
    KvPairs today_;
    KvPairs window_block_;
    KvPairs sweep_;
};

}  // namespace functions::shell
