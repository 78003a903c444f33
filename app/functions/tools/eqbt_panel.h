#pragma once
// EQBT: a stateless backtest the server runs over its stored prices. The user fills in the
// form (a basket of fixed weights, one security timed by a moving-average cross or a momentum
// rule, or an index's members ranked by a valuation ratio), presses run, and the answer is
// drawn as the strategy's equity against a benchmark, summed up in a statistics line, listed
// as the holdings of each rebalance and qualified by the server's assumptions on the status
// line. Nothing loads when the panel opens: the only request is the run.
#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

#include "shell/command/symbol_resolver.h"
#include "functions/tools/eqbt_payload.h"
#include "core/json.h"
#include "shell/panels/panel.h"
#include "core/requester.h"

class ElidedLabel;
class MultiLineChart;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableView;

namespace functions::tools {

// A symbol field with its resolution beside it. Resolutions run under the field's own
// requester identity, so a run or a reload never strands it at "resolving…".
class ResolvedEdit : public QWidget {
    Q_OBJECT
public:
    ResolvedEdit(ApiClient& api, SymbolResolver& resolver, const QString& placeholder, QWidget* parent = nullptr);
    ~ResolvedEdit() override;

    // Resolves the field's text (Return, or leaving it after a change).
    void resolve();
    const std::optional<SecuritySummary>& resolved() const { return resolved_; }
    QLineEdit* field() const { return edit_; }
    QLabel* label() const { return label_; }

private:
    ApiClient& api_;
    SymbolResolver& resolver_;
    RequesterId own_{QStringLiteral("eqbt-field:")};
    std::optional<SecuritySummary> resolved_;
    QLineEdit* edit_ = nullptr;
    QLabel* label_ = nullptr;
};

// The holdings of each rebalance, one row per position: "Rebalance", "Security id",
// "Weight", "Signal".
class HoldingsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static const QStringList& COLUMNS();
    using QAbstractTableModel::QAbstractTableModel;

    void set_holdings(const QList<BacktestRebalance>& holdings);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        QString date;
        BacktestPosition position;
    };
    QList<Row> rows_;
};

class EqbtPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "EQBT";
    static constexpr int MAX_LEGS = 30;

    explicit EqbtPanel(ApiClient& api, QWidget* parent = nullptr);
    ~EqbtPanel() override;

    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return holdings_model_; }
    std::optional<QString> export_content() const override;

    // The request body for the form, or none after writing the reason on the status line.
    std::optional<Json> build_body();
    // Posts the form's backtest; an answer to an earlier run is dropped.
    void run_backtest();
    // Adds the leg typed in the basket page's fields (resolved first).
    void add_leg();
    // Removes the list's current leg.
    void remove_leg();
    // The basket's legs in list order: {security_id, weight}.
    Json leg_dicts() const;
    // The arrival of a run (open to tests).
    void render_result(const Json& answer);

    // The result of the last run, once it has arrived.
    const std::optional<BacktestResult>& result() const { return result_; }

private:
    void refill_choices();
    void rule_switched();
    // The pages of the mode settings; the timing and factor pages are made when their mode is
    // first chosen.
    void build_basket_page();
    void build_timing_page();
    void build_factor_page();
    void place_page(int index, QWidget* page);

    SymbolResolver resolver_;
    std::optional<BacktestResult> result_;
    RequesterId leg_requester_{QStringLiteral("eqbt-leg:")};
    qint64 legs_added_ = 0;  // numbers the legs in the order they were added

    ElidedLabel* status_ = nullptr;
    QComboBox* mode_ = nullptr;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QComboBox* currency_ = nullptr;
    QComboBox* rebalance_ = nullptr;
    QLineEdit* cost_ = nullptr;
    QPushButton* run_ = nullptr;
    ResolvedEdit* benchmark_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLineEdit* leg_symbol_ = nullptr;
    QLineEdit* leg_weight_ = nullptr;
    QListWidget* legs_ = nullptr;
    ResolvedEdit* timing_ = nullptr;
    QComboBox* rule_ = nullptr;
    QSpinBox* fast_ = nullptr;
    QSpinBox* slow_ = nullptr;
    QSpinBox* lookback_ = nullptr;
    QSpinBox* skip_ = nullptr;
    QList<QWidget*> sma_widgets_;
    QList<QWidget*> momentum_widgets_;
    ResolvedEdit* index_ = nullptr;
    QComboBox* metric_ = nullptr;
    QComboBox* select_ = nullptr;
    QSpinBox* count_ = nullptr;
    QSpinBox* lag_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    QLabel* stats_ = nullptr;
    QTableView* holdings_view_ = nullptr;
    HoldingsModel* holdings_model_ = nullptr;
};

}  // namespace functions::tools
