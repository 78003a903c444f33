/*
 * Builds the editor for a composite and its leg rows, and turns what was typed into the JSON body
 * handed on for writing. Each row resolves its symbol asynchronously and holds the result, while
 * complete() and body() see the rows through filled_rows(), so a blank row counts for nothing. A
 * stored definition fills the same rows without a request, and legs left alone keep their security
 * and weight text. The layout and rows_ hold the same rows in the same order and must change
 * together.
 */
#include "functions/tools/cix_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "shell/command/symbol_resolver.h"
#include "core/formatters.h"
#include "widgets/look.h"

namespace functions::tools {
namespace {

// Selects `value` in the box, adding it first when the box does not offer it.
void select_keeping(QComboBox* box, const QString& value)
{
    // An empty value leaves the box on its present choice, which is the first item for a box just
    // filled.
    if (value.isEmpty()) return;
    int i = box->findText(value);
    if (i < 0) {
        box->addItem(value);
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}

// A display symbol as typed text: the exchange suffix after the last "." becomes ":".
QString typed_symbol(const QString& symbol)
{
    // Only the last dot counts, so "EQNR.OL" becomes "EQNR:OL" and "A.B.OL" becomes "A.B:OL". Text
    // with no dot, or with its last dot at the very start or end, comes back unchanged because one
    // side would be empty.
    const qsizetype dot = symbol.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot + 1 >= symbol.size()) return symbol;
    return symbol.left(dot) + QLatin1Char(':') + symbol.mid(dot + 1);
}

}  // namespace

CixLegRow::CixLegRow(ApiClient& api, SymbolResolver& resolver, QWidget* parent)
    : QWidget(parent), api_(api), resolver_(resolver)
{
    symbol_ = new QLineEdit;
    symbol_->setObjectName(QStringLiteral("legSymbol"));
    symbol_->setPlaceholderText(QStringLiteral("EQNR:OL"));
    symbol_->setFixedWidth(110);
    weight_ = new QLineEdit(QStringLiteral("1"));
    weight_->setObjectName(QStringLiteral("legWeight"));
    weight_->setFixedWidth(70);
    // The pattern also accepts an empty field, a lone sign or a lone dot, since a number passes
    // through those while being typed. complete() therefore still has to parse the weight. Text
    // set by prefill() is not held to the pattern.
    weight_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[+-]?\\d{0,12}(\\.\\d{0,6})?$")), weight_));
    label_ = new QLabel;
    label_->setObjectName(QStringLiteral("legResolution"));
    label_->setMinimumWidth(60);
    set_tone(label_, TONE_CAPTION);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(symbol_);
    row->addWidget(weight_);
    row->addWidget(label_, 1);
    connect(symbol_, &QLineEdit::editingFinished, this, &CixLegRow::resolve);
}

// The callbacks given to the resolver hold this row, and remove_leg_row() can delete it while a
// request is under way, so its identity is unregistered here.
CixLegRow::~CixLegRow() { api_.unregister(own_.panel_id()); }

void CixLegRow::prefill(const CixLeg& leg)
{
    // A summary made from the leg's own fields stands in for a resolver answer, so complete()
    // finds the row resolved at once.
    Json s = Json::object();
    s["id"] = leg.security_id;
    s["symbol"] = leg.symbol.toStdString();
    s["name"] = leg.name.toStdString();
    resolution_ = SecuritySummary(s);
    prefilled_symbol_ = typed_symbol(leg.symbol);
    symbol_->setText(prefilled_symbol_);
    // Two texts are kept because the shown weight can differ from the stored one. A leg without a
    // readable weight shows 1 and has no stored text, so weight_text() then returns whatever the
    // field holds.
    if (leg.weight) {
        shown_weight_ = weight_shown(*leg.weight);
        stored_weight_ = leg.weight_text.isEmpty() ? shown_weight_ : leg.weight_text;
    } else {
        shown_weight_ = QStringLiteral("1");
        stored_weight_.clear();
    }
    weight_->setText(shown_weight_);
    label_->setText(leg.name);
}

bool CixLegRow::filled() const { return !symbol_->text().trimmed().isEmpty(); }

QString CixLegRow::weight_text() const
{
    const QString typed = weight_->text().trimmed();
    // With "0.33" shown for a stored "0.333333", an untouched field gives "0.333333" and an edit
    // to "0.34" gives "0.34". The test compares text, so typing the shown weight again also brings
    // the stored one back.
    if (!stored_weight_.isEmpty() && typed == shown_weight_) return stored_weight_;
    return typed;
}

void CixLegRow::resolve()
{
    const QString text = symbol_->text().trimmed().toUpper();
    if (text.isEmpty()) return;
    // A stored leg left as it was keeps its security.
    if (resolution_ && !prefilled_symbol_.isEmpty() && text == prefilled_symbol_.toUpper()) return;
    // From here on the row is no longer a stored leg: typing the original symbol again goes
    // through the resolver too. Clearing the resolution keeps complete() false until an answer
    // arrives, so the old security never stands under the new text.
    prefilled_symbol_.clear();
    resolution_.reset();
    own_.bump();  // an answer for text typed before is dropped
    label_->setText(QStringLiteral("resolving…"));
    set_tone(label_, TONE_CAPTION);
    // "EQNR:OL" gives the ticker EQNR and the exchange OL; "EQNR" and "EQNR:" both give the ticker
    // with no exchange.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString ticker = colon < 0 ? text : text.left(colon);
    std::optional<QString> exchange;
    if (colon >= 0 && colon + 1 < text.size()) exchange = text.mid(colon + 1);
    resolver_.resolve(
        own_, ticker, exchange,
        [this](const SecuritySummary& s) {
            resolution_ = s;
            label_->setText(s.name());
            set_tone(label_, TONE_CAPTION);
        },
        [this](const QString& message) {
            resolution_.reset();
            label_->setText(message);
            set_tone(label_, TONE_DOWN);
        });
}

CixDialog::CixDialog(ApiClient& api, SymbolResolver& resolver, const QStringList& currencies, QWidget* parent,
                     const std::optional<CixDefinition>& definition)
    : SubmitDialog(parent), api_(api), resolver_(resolver)
{
    setWindowTitle(definition ? QStringLiteral("Edit composite") : QStringLiteral("New composite"));
    setMinimumWidth(420);
    setModal(true);
    code_ = new QLineEdit;
    code_->setObjectName(QStringLiteral("code"));
    code_->setPlaceholderText(QStringLiteral("OIL_MAJORS (A-Z, 0-9, _)"));
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("name"));
    kind_ = new QComboBox;
    kind_->addItems({QStringLiteral("basket"), QStringLiteral("spread"), QStringLiteral("ratio")});
    currency_ = new QComboBox;
    currency_->addItems(currencies.isEmpty() ? QStringList{QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("NOK")}
                                             : currencies);
    adjusted_ = new QComboBox;
    adjusted_->addItems({QStringLiteral("total"), QStringLiteral("split")});

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Code"), code_);
    form->addRow(QStringLiteral("Name"), name_);
    form->addRow(QStringLiteral("Kind"), kind_);
    form->addRow(QStringLiteral("Currency"), currency_);
    form->addRow(QStringLiteral("Adjustment"), adjusted_);

    auto* header = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Legs (symbol · weight)"));
    add_ = new QPushButton(QStringLiteral("+ leg"));
    remove_ = new QPushButton(QStringLiteral("\u2212 leg"));
    // Push buttons in a dialog are auto-default, so without this Return in a text field could add
    // or remove a leg.
    for (QPushButton* b : {add_, remove_}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(b->sizeHint().width());
    }
    header->addWidget(caption);
    header->addStretch(1);
    header->addWidget(add_);
    header->addWidget(remove_);

    // The rows scroll once a long composite would make the editor taller than the screen.
    auto* rows_host = new QWidget;
    rows_host->setObjectName(QStringLiteral("cixLegRows"));
    rows_host->setAutoFillBackground(false);
    legs_layout_ = new QVBoxLayout(rows_host);
    legs_layout_->setContentsMargins(0, 0, 0, 0);
    legs_layout_->setSpacing(2);
    // This stretch stays the last item of the layout and keeps the rows packed at the top;
    // add_leg_row() relies on it being there.
    legs_layout_->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("cixLegs"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(rows_host);
    scroll->viewport()->setAutoFillBackground(false);
    legs_scroll_ = scroll;

    connect(add_, &QPushButton::clicked, this, [this] { add_leg_row(); });
    connect(remove_, &QPushButton::clicked, this, [this] { remove_leg_row(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(header);
    layout->addWidget(scroll, 1);
    add_submit_row(layout);

    if (definition) {
        code_->setText(definition->code);
        name_->setText(definition->name);
        select_keeping(kind_, definition->kind.isEmpty() ? QStringLiteral("basket") : definition->kind);
        select_keeping(currency_, definition->base_currency);
        select_keeping(adjusted_, definition->adjusted.isEmpty() ? QStringLiteral("total") : definition->adjusted);
        // Every stored leg gets its row, past the limit too: a save never drops one.
        for (const CixLeg& leg : definition->legs) add_leg_row(leg);
    }
    while (rows_.size() < MIN_LEGS) add_leg_row();
    fit_rows();
}

void CixDialog::fit_rows()
{
    // Every row shows up to eight; more scroll.
    if (rows_.isEmpty()) return;
    // The first row's height serves for all, plus the layout spacing of 2. At a height of 24,
    // three rows ask for 78 and twelve rows ask for 8 * 26 = 208.
    const int shown = int(std::min<qsizetype>(rows_.size(), 8));
    legs_scroll_->setMinimumHeight(shown * (rows_.front()->sizeHint().height() + 2));
}

void CixDialog::add_leg_row(const std::optional<CixLeg>& leg)
{
    // The limit stops only blank rows; a stored leg passes it.
    if (!leg && rows_.size() >= MAX_LEGS) return;
    auto* row = new CixLegRow(api_, resolver_);
    if (leg) row->prefill(*leg);
    // The last index belongs to the stretch: with two rows the count is 3 and the new row goes in
    // at 2. Inserting also gives the row its parent, which owns it from then on.
    legs_layout_->insertWidget(legs_layout_->count() - 1, row);
    rows_.push_back(row);
    if (legs_scroll_) fit_rows();
}

void CixDialog::remove_leg_row()
{
    if (rows_.size() <= MIN_LEGS) return;
    // The last row goes even when it is filled in. It leaves rows_ and the layout before it is
    // deleted, so neither is left with a dangling pointer.
    CixLegRow* row = rows_.takeLast();
    legs_layout_->removeWidget(row);
    delete row;
    fit_rows();
}

QList<CixLegRow*> CixDialog::filled_rows() const
{
    QList<CixLegRow*> out;
    for (CixLegRow* r : rows_)
        if (r->filled()) out.push_back(r);
    return out;
}

bool CixDialog::complete() const
{
    if (code_->text().trimmed().isEmpty() || name_->text().trimmed().isEmpty()) return false;
    const QList<CixLegRow*> filled = filled_rows();
    // Filled rows are counted, not rows, so the two blank ones of a new composite do not pass.
    if (filled.size() < 2) return false;
    for (const CixLegRow* r : filled) {
        // A resolution without an id is not enough, as the body names each leg by its id.
        if (!r->resolution() || !r->resolution()->id()) return false;
        if (!to_float(r->weight_text())) return false;
    }
    return true;
}

Json CixDialog::body() const
{
    Json b = Json::object();
    // The code is trimmed and upper-cased, so " oil_majors " is sent as "OIL_MAJORS".
    b["code"] = code_->text().trimmed().toUpper().toStdString();
    b["name"] = name_->text().trimmed().toStdString();
    b["kind"] = kind_->currentText().toStdString();
    b["base_currency"] = currency_->currentText().toStdString();
    b["adjusted"] = adjusted_->currentText().toStdString();
    Json legs = Json::array();
    for (const CixLegRow* r : filled_rows()) {
        // Once complete() holds, this skips nothing; it guards the dereference below when body()
        // is called on an unfinished form.
        if (!r->resolution() || !r->resolution()->id()) continue;
        Json leg = Json::object();
        leg["security_id"] = *r->resolution()->id();
        // The weight travels as text, so a stored one goes back digit for digit instead of through
        // a double.
        leg["weight"] = r->weight_text().toStdString();
        legs.push_back(std::move(leg));
    }
    b["legs"] = std::move(legs);
    return b;
}


}  // namespace functions::tools
