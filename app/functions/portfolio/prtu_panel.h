#pragma once
// PRTU: the user's portfolios and each one's trade ledger, the only thing stored for a
// portfolio (holdings, cost, P&L and returns derive from it on the server when read). Every
// change goes through a dialog; the server checks each write against the whole ledger and a
// refusal (422) shows its detail in the dialog and on the status line, keeping what was typed.
// After every successful write the panel reloads everything.
#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

#include "payloads/list_payloads.h"
#include "functions/portfolio/prtu_dialogs.h"
#include "core/json.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class QComboBox;
class QPushButton;
class QTableView;

namespace functions::portfolio {

class TradesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // "Date", "Symbol", "Side", "Qty", "Price", "CCY", "Fees", "Note"
    static const QStringList& COLUMNS();
    using QAbstractTableModel::QAbstractTableModel;

    void set_trades(const QList<TradeEntry>& trades);
    const QList<TradeEntry>& trades() const { return trades_; }
    std::optional<TradeEntry> trade_at(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<TradeEntry> trades_;
};

// The trades of a ledger answer, in server order.
QList<TradeEntry> read_ledger_trades(const Json& answer);

class PrtuPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "PRTU";
    static const QString HINT;

    explicit PrtuPanel(ApiClient& api, QWidget* parent = nullptr);
    ~PrtuPanel() override;

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return model_; }
    int generation() const override { return Panel::generation() + local_generation_; }

    // The writes; `dialog` (when given) closes on success and shows a refusal.
    void submit_create_portfolio(const Json& body, QDialog* dialog = nullptr);
    void submit_update_portfolio(qint64 portfolio_id, const Json& body, QDialog* dialog = nullptr);
    void submit_delete_portfolio(qint64 portfolio_id);
    void submit_add_trade(const Json& body, QDialog* dialog = nullptr);
    void submit_update_trade(qint64 trade_id, const Json& body, QDialog* dialog = nullptr);
    void submit_delete_trade(qint64 trade_id);

    // Toolbar actions.
    void new_portfolio();
    void edit_portfolio();
    void add_trade();
    void edit_trade();

    // The currencies the dialogs offer.
    QStringList currencies() const;

private:
    std::optional<qint64> selected_id() const;
    void on_portfolios(const Json& answer);
    void on_ledger(const Json& answer);
    void load_ledger();
    void picked();
    void written(std::optional<qint64> select, QDialog* dialog);
    void refused(const ApiError& error, QDialog* dialog);

    ElidedLabel* status_ = nullptr;
    QComboBox* portfolio_box_ = nullptr;
    QTableView* table_ = nullptr;
    TradesModel* model_ = nullptr;
    QList<PortfolioEntry> portfolios_;
    QList<IndexChoice> indices_;
    std::optional<qint64> pending_id_;
    int local_generation_ = 0;
    // Writes run under an identity of their own, so a reload never drops their answers.
    RequesterId own_{QStringLiteral("prtu-write:")};
};

}  // namespace functions::portfolio
