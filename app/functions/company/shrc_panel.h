#pragma once
// SHRC: what happened to a company's share count. The count per reporting period with its
// change (restated through splits, so a split never reads as dilution), the cash returned
// through buybacks and dividends, the buyback, dividend and total yields against the market
// value at each period end, and the annualised dilution over one, three and five years.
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
class MultiLineChart;
class QComboBox;
class QPushButton;
class QTableView;

namespace functions::company {


class ShrcPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "SHRC";

    explicit ShrcPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;
    QString display_title() const override;
    std::optional<QString> export_content() const override;

    // Newest period first.
    BoardEntries board_rows() const;

    void on_answer(const Json& answer);
    void on_failed(const QString& error);

private:
    void render();
    void draw_chart();
    StatItems ribbon_items() const;
    void write_status();

    QComboBox* period_ = nullptr;
    QComboBox* count_ = nullptr;
    QPushButton* reload_ = nullptr;
    StatRibbon* ribbon_ = nullptr;
    ElidedLabel* status_ = nullptr;
    BoardModel* board_ = nullptr;
    QTableView* board_view_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    SectionBox* latest_box_ = nullptr;
    SectionBox* dilution_box_ = nullptr;
    SectionBox* basis_box_ = nullptr;
    KvPairs latest_, dilution_, basis_;
    std::vector<double> xs_;

    std::optional<ShareHistoryPayload> payload_;
    StatItems shown_ribbon_;
    KvEntries shown_latest_, shown_dilution_, shown_basis_;
};

}  // namespace functions::company
