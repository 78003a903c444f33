#pragma once
// The dialogs of PRTU: a portfolio's name, base currency and benchmark, and one trade of its
// ledger. Both stay open while their write is under way: a refused write shows the server's
// detail in the dialog and keeps everything the user typed; only a successful write closes
// it. Editing never changes a stored value the user did not touch: a stored currency or
// benchmark the lists do not offer is added to them and preselected.
#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

#include "shell/command/security_summary.h"
#include "core/json.h"
#include "core/requester.h"

class ApiClient;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class SymbolResolver;

namespace functions::portfolio {

// A benchmark choice: its label and the index's security id.
using IndexChoice = QPair<QString, qint64>;

// One trade of the ledger as the panel reads it.
struct TradeEntry {
    qint64 trade_id = 0;
    qint64 security_id = 0;
    QString ticker, exchange, name, side, trade_date, currency, note;
    std::optional<double> quantity, price, fees;
    QString quantity_text, price_text, fees_text;  // as served, for an untouched edit
};

// The stored portfolio an edit starts from.
struct PortfolioSeed {
    QString name;
    QString base_currency;
    std::optional<qint64> benchmark_id;
};

class PortfolioDialog : public QDialog {
    Q_OBJECT
public:
    PortfolioDialog(const QStringList& currencies, const QList<IndexChoice>& indices, QWidget* parent,
                    const std::optional<PortfolioSeed>& current = std::nullopt);
    // {name, base_currency, benchmark_security_id}.
    Json body() const;
    // Shows a refused write's text; the fields keep what was typed.
    void show_error(const QString& text);
    void accept() override;

    QLineEdit* name_field() const { return name_; }
    QComboBox* currency_box() const { return currency_; }
    QComboBox* benchmark_box() const { return benchmark_; }
    QLabel* error_label() const { return error_; }

signals:
    // OK with a name: the panel writes the body and closes the dialog on success.
    void submitted(const Json& body);

private:
    QLineEdit* name_ = nullptr;
    QComboBox* currency_ = nullptr;
    QComboBox* benchmark_ = nullptr;
    QLabel* error_ = nullptr;
};

class TradeDialog : public QDialog {
    Q_OBJECT
public:
    TradeDialog(ApiClient& api, const QStringList& currencies, QWidget* parent,
                const std::optional<TradeEntry>& trade = std::nullopt);
    ~TradeDialog() override;
    // The trade body; without security_id for an edit.
    Json body() const;
    void show_error(const QString& text);
    void accept() override;
    // Resolves the symbol field (Return or leaving it).
    void resolve_symbol();

    QLineEdit* symbol_field() const { return symbol_; }
    QLabel* resolution_label() const { return resolution_; }
    QComboBox* side_box() const { return side_; }
    QDateEdit* date_edit() const { return date_; }
    QLineEdit* quantity_field() const { return quantity_; }
    QLineEdit* price_field() const { return price_; }
    QComboBox* currency_box() const { return currency_; }
    QLineEdit* fees_field() const { return fees_; }
    QLineEdit* note_field() const { return note_; }
    QLabel* error_label() const { return error_; }
    const std::optional<SecuritySummary>& security() const { return security_; }

signals:
    void submitted(const Json& body);

private:
    bool editing_ = false;
    std::optional<SecuritySummary> security_;
    SymbolResolver* resolver_ = nullptr;
    RequesterId own_{QStringLiteral("prtu-resolve:")};
    QLineEdit* symbol_ = nullptr;
    QLabel* resolution_ = nullptr;
    QComboBox* side_ = nullptr;
    QDateEdit* date_ = nullptr;
    QLineEdit* quantity_ = nullptr;
    QLineEdit* price_ = nullptr;
    QComboBox* currency_ = nullptr;
    QLineEdit* fees_ = nullptr;
    QLineEdit* note_ = nullptr;
    QLabel* error_ = nullptr;
    ApiClient& api_;
};

}  // namespace functions::portfolio
