#pragma once
// EQRV: whether a stock is cheap or rich right now. Six valuation multiples ranked twice, in
// one server call: against the stock's own weekly history over 3, 5 or 10 years, and against
// 10, 20 or 30 peers' nightly snapshots. The panel lays the ranks out as a board, names the
// peers, reports the coverage and says where the two bases (the weekly walk and the nightly
// snapshot) disagree.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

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

class FlipBody;


class EqrvPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "EQRV";
    static constexpr double BASIS_TOLERANCE = 0.05;

    explicit EqrvPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;
    QString display_title() const override;
    std::optional<QString> export_content() const override;

    BoardEntries board_rows() const;
    // "history only", "agree (max 4.0%)" or "differ 6% on P/E TTM".
    QString basis_text() const;

    // Arrival and failure; public so that a test can hand them over.
    void on_answer(const Json& answer);
    void on_failed(const QString& error);

private:
    void render();
    StatItems ribbon_items() const;
    void write_status();

    QComboBox* window_ = nullptr;
    QComboBox* peer_limit_ = nullptr;
    QPushButton* reload_ = nullptr;
    StatRibbon* ribbon_ = nullptr;
    ElidedLabel* status_ = nullptr;
    BoardModel* board_ = nullptr;
    BoardModel* peer_board_ = nullptr;
    QTableView* board_view_ = nullptr;
    SectionBox* coverage_box_ = nullptr;
    SectionBox* peer_box_ = nullptr;
    KvPairs coverage_;
    FlipBody* body_ = nullptr;

    std::optional<ValuationContextPayload> payload_;
    QString error_;
    // What the ribbon and the Coverage block show, kept to mark them stale after a failure.
    StatItems shown_ribbon_;
    KvEntries shown_coverage_;
};

}  // namespace functions::company
