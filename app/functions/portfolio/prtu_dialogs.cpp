/*
 * Builds two modal forms and turns what is typed into a JSON body. Each constructor fills its
 * widgets, from a stored record when editing, and wires OK to an `accept()` that checks the input
 * and emits `submitted(body())` without closing; the receiver closes the dialog or calls
 * `show_error()`. The trade form also needs a resolved security: `resolve_symbol()` clears it and
 * asks the resolver, whose answer sets it, and `accept()` does nothing until it is there.
 * Quantities, prices and fees leave as text, so their decimals are not rounded through a double.
 */
#include "functions/portfolio/prtu_dialogs.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "shell/command/symbol_resolver.h"
#include "widgets/look.h"

namespace functions::portfolio {
namespace {

// Falls back to NOK for an empty list, so a currency box has at least one item and index 0 can be
// selected.
QStringList offered(const QStringList& currencies)
{
    return currencies.isEmpty() ? QStringList{QStringLiteral("NOK")} : currencies;
}

// Selects `value` in the box, adding it first when the box does not offer it.
void select_keeping(QComboBox* box, const QString& value)
{
    // An empty value leaves the current selection alone instead of adding a blank item.
    if (value.isEmpty()) return;
    // `findText` matches the whole text and its case by default, so "nok" would be added beside
    // "NOK".
    int i = box->findText(value);
    if (i < 0) {
        box->addItem(value);
        // `addItem` appends, so the new item is the last one.
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}

// "." decimal text of at most six decimals, no exponent.
QRegularExpressionValidator* decimal_validator(QObject* parent)
{
    // Signs, commas and letters cannot be typed. Each part is optional, so that a number can be
    // typed from left to right; the empty text and a lone "." therefore pass here and are turned
    // away by `typed_number()`.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,12}(\\.\\d{0,6})?$")), parent);
}

// The field's value, or none when the text is not a complete number, such as "" or ".". It serves
// the checks in `accept()` only; `body()` sends the text itself.
std::optional<double> typed_number(const QLineEdit* field)
{
    bool ok = false;
    const double v = field->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Starts hidden, so the line takes no room in the layout until `show_error()` shows it. It has no
// parent yet; the dialog's layout adopts it.
QLabel* error_line()
{
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("status"));
    label->setWordWrap(true);
    set_tone(label, TONE_DOWN);
    label->hide();
    return label;
}

}  // namespace

PortfolioDialog::PortfolioDialog(const QStringList& currencies, const QList<IndexChoice>& indices, QWidget* parent,
                                 const std::optional<PortfolioSeed>& current)
    : QDialog(parent)
{
    setWindowTitle(current ? QStringLiteral("Edit portfolio") : QStringLiteral("New portfolio"));
    setMinimumWidth(340);
    setModal(true);
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("name"));
    currency_ = new QComboBox;
    currency_->addItems(offered(currencies));
    benchmark_ = new QComboBox;
    // This item carries no data, and `body()` reads that as "no benchmark"; the index items carry
    // their security id.
    benchmark_->addItem(QStringLiteral("— none —"));
    for (const IndexChoice& c : indices) benchmark_->addItem(c.first, QVariant::fromValue(c.second));
    if (current) {
        name_->setText(current->name);
        select_keeping(currency_, current->base_currency);
        if (current->benchmark_id) {
            int i = benchmark_->findData(QVariant::fromValue(*current->benchmark_id));
            if (i < 0) {
                // A stored id 42 missing from `indices` becomes the item "index 42" with 42 as its
                // data, so saving an otherwise untouched form sends 42 back and not null.
                benchmark_->addItem(QStringLiteral("index %1").arg(*current->benchmark_id),
                                    QVariant::fromValue(*current->benchmark_id));
                i = benchmark_->count() - 1;
            }
            benchmark_->setCurrentIndex(i);
        }
    } else {
        // A new portfolio starts in NOK where that is offered, otherwise in the first currency.
        const int nok = currency_->findText(QStringLiteral("NOK"));
        currency_->setCurrentIndex(nok >= 0 ? nok : 0);
    }
    error_ = error_line();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name"), name_);
    form->addRow(QStringLiteral("Base currency"), currency_);
    form->addRow(QStringLiteral("Benchmark"), benchmark_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // OK reaches the override, which leaves the dialog open; Cancel goes straight to
    // `QDialog::reject`, which closes it.
    connect(buttons, &QDialogButtonBox::accepted, this, &PortfolioDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    // Installing the form in the dialog's layout also makes the dialog the parent of the fields,
    // which were created without one.
    layout->addLayout(form);
    layout->addWidget(error_);
    layout->addWidget(buttons);
}

Json PortfolioDialog::body() const
{
    Json b = Json::object();
    b["name"] = name_->text().trimmed().toStdString();
    b["base_currency"] = currency_->currentText().toStdString();
    const QVariant id = benchmark_->currentData();
    // The key is sent in both cases; null says outright that there is no benchmark.
    b["benchmark_security_id"] = id.isValid() ? Json(id.toLongLong()) : Json(nullptr);
    return b;
}

void PortfolioDialog::show_error(const QString& text)
{
    error_->setText(text);
    error_->show();
}

// Does not call `QDialog::accept()`: the form has to outlive the request so that a refusal can be
// shown in it. A name of spaces only counts as empty, since `body()` would trim it to nothing.
void PortfolioDialog::accept()
{
    if (name_->text().trimmed().isEmpty()) return;
    emit submitted(body());
}

TradeDialog::TradeDialog(ApiClient& api, const QStringList& currencies, QWidget* parent,
                         const std::optional<TradeEntry>& trade)
    : QDialog(parent), editing_(trade.has_value()), api_(api)
{
    setWindowTitle(trade ? QStringLiteral("Edit trade") : QStringLiteral("Add trade"));
    setMinimumWidth(360);
    setModal(true);
    // Owned by this dialog and deleted in its destructor.
    resolver_ = new SymbolResolver(api);
    symbol_ = new QLineEdit;
    symbol_->setObjectName(QStringLiteral("symbol"));
    symbol_->setPlaceholderText(QStringLiteral("EQNR:OL"));
    resolution_ = new QLabel;
    resolution_->setObjectName(QStringLiteral("resolution"));
    set_tone(resolution_, TONE_CAPTION);
    side_ = new QComboBox;
    side_->addItems({QStringLiteral("buy"), QStringLiteral("sell")});
    date_ = new QDateEdit(app_clock::today());
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    quantity_ = new QLineEdit;
    // The field is the validator's parent, so the two are destroyed together.
    quantity_->setValidator(decimal_validator(quantity_));
    price_ = new QLineEdit;
    price_->setValidator(decimal_validator(price_));
    currency_ = new QComboBox;
    currency_->addItems(offered(currencies));
    fees_ = new QLineEdit(QStringLiteral("0"));
    fees_->setValidator(decimal_validator(fees_));
    note_ = new QLineEdit;
    error_ = error_line();
    if (trade) {
        // Rebuilds the security from the stored trade, so `accept()` finds one with an id although
        // no symbol is resolved during an edit.
        Json s = Json::object();
        s["id"] = trade->security_id;
        s["ticker"] = trade->ticker.toStdString();
        s["exchange"] = trade->exchange.toStdString();
        s["name"] = trade->name.toStdString();
        s["currency"] = trade->currency.toStdString();
        security_ = SecuritySummary(s);
        symbol_->setText(trade->ticker + QLatin1Char(':') + trade->exchange);
        // Read-only also turns `resolve_symbol()` off, which would otherwise clear the security
        // just set.
        symbol_->setReadOnly(true);
        resolution_->setText(trade->name);
        // The index follows the order in which the sides were added: 0 is "buy", 1 is "sell".
        side_->setCurrentIndex(trade->side == QLatin1String("sell") ? 1 : 0);
        date_->setDate(QDate::fromString(trade->trade_date, Qt::ISODate));
        // The served text goes in, not a formatted double, so a field left alone is sent back
        // digit for digit.
        quantity_->setText(trade->quantity_text);
        price_->setText(trade->price_text);
        fees_->setText(trade->fees_text.isEmpty() ? QStringLiteral("0") : trade->fees_text);
        select_keeping(currency_, trade->currency);
        note_->setText(trade->note);
    }
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Symbol"), symbol_);
    form->addRow(QString(), resolution_);
    form->addRow(QStringLiteral("Side"), side_);
    form->addRow(QStringLiteral("Date"), date_);
    form->addRow(QStringLiteral("Quantity"), quantity_);
    form->addRow(QStringLiteral("Price"), price_);
    form->addRow(QStringLiteral("Currency"), currency_);
    form->addRow(QStringLiteral("Fees"), fees_);
    form->addRow(QStringLiteral("Note"), note_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &TradeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Fires on Return and on loss of focus, so moving on to the next field already starts the
    // lookup.
    connect(symbol_, &QLineEdit::editingFinished, this, &TradeDialog::resolve_symbol);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(error_);
    layout->addWidget(buttons);
}

// The callbacks given to the resolver capture `this`, so the requester id is withdrawn before the
// resolver and the widgets go.
TradeDialog::~TradeDialog()
{
    api_.unregister(own_.panel_id());
    delete resolver_;
}

void TradeDialog::resolve_symbol()
{
    if (symbol_->isReadOnly()) return;
    const QString text = symbol_->text().trimmed().toUpper();
    if (text.isEmpty()) return;
    // Cleared before the request starts: an OK pressed while the answer is under way then stops in
    // `accept()` and cannot submit the previous security.
    security_.reset();
    own_.bump();  // an answer for text typed before is dropped
    resolution_->setText(QStringLiteral("resolving…"));
    set_tone(resolution_, TONE_CAPTION);
    // "EQNR:OL" gives ticker EQNR and exchange OL; "EQNR" and "EQNR:" both give EQNR with no
    // exchange.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString ticker = colon < 0 ? text : text.left(colon);
    std::optional<QString> exchange;
    if (colon >= 0 && colon + 1 < text.size()) exchange = text.mid(colon + 1);
    resolver_->resolve(
        own_, ticker, exchange,
        [this](const SecuritySummary& s) {
            security_ = s;
            resolution_->setText(s.name() + QStringLiteral(" · ") + s.currency());
            set_tone(resolution_, TONE_CAPTION);
            // Follows the listing's currency only where the box offers it; unlike
            // `select_keeping()`, nothing is added.
            const int i = currency_->findText(s.currency());
            if (i >= 0) currency_->setCurrentIndex(i);
        },
        [this](const QString& message) {
            security_.reset();
            resolution_->setText(message);
            set_tone(resolution_, TONE_DOWN);
        });
}

Json TradeDialog::body() const
{
    Json b = Json::object();
    if (!editing_ && security_ && security_->id()) b["security_id"] = *security_->id();
    b["side"] = side_->currentText().toStdString();
    b["trade_date"] = date_->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    b["quantity"] = quantity_->text().trimmed().toStdString();
    b["price"] = price_->text().trimmed().toStdString();
    b["currency"] = currency_->currentText().toStdString();
    const QString fees = fees_->text().trimmed();
    b["fees"] = fees.isEmpty() ? std::string("0") : fees.toStdString();
    const QString note = note_->text().trimmed();
    // An empty note is sent as null, not as an empty string.
    b["note"] = note.isEmpty() ? Json(nullptr) : Json(note.toStdString());
    return b;
}

void TradeDialog::show_error(const QString& text)
{
    error_->setText(text);
    error_->show();
}

// Each failed check returns without emitting and leaves the form as it is. A quantity of "0.00"
// parses to 0 and is stopped; the price only has to be a number, so 0 passes.
void TradeDialog::accept()
{
    if (!security_ || !security_->id()) return;
    const std::optional<double> quantity = typed_number(quantity_);
    if (!quantity || *quantity == 0) return;
    if (!typed_number(price_)) return;
    emit submitted(body());
}

}  // namespace functions::portfolio
