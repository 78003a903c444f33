/*
 * Keeps a currency pair in two combo boxes, whose current texts are the only record of it. Codes
 * run from the metadata through fx_currency_list() into fill(), once at construction and again on
 * each meta_changed. Both fill_box() and select_in() block the box's signals while they work, so
 * changed() is left for changes made in the boxes themselves.
 */
#include "functions/fx/pair_boxes.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "core/wire.h"
#include "payloads/fx_payloads.h"

namespace functions::fx {
namespace {

constexpr int BOX_WIDTH = 64;

}  // namespace

// A repeated code keeps its first place and an entry that is not a currency code is dropped: EUR,
// usd, EUR, NOK gives EUR, NOK.
QStringList fx_currency_list(const ApiClient& api)
{
    QStringList out;
    if (const Json* meta = api.meta())
        for (const Json& c : wire::list(*meta, "fx_currencies"))
            if (const auto code = wire::text(c); code && is_currency_code(*code) && !out.contains(*code)) out << *code;
    return out.isEmpty() ? FALLBACK_CURRENCIES : out;
}

PairBoxes::PairBoxes(ApiClient& api, QWidget* parent, const QString& base, const QString& quote)
    : QWidget(parent), api_(api), base_default_(base), quote_default_(quote)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    base_ = new QComboBox(this);
    base_->setObjectName(QStringLiteral("base_box"));
    quote_ = new QComboBox(this);
    quote_->setObjectName(QStringLiteral("quote_box"));
    // At least 64 px, and as wide as a code with the box's arrow needs, so no code is cut.
    for (QComboBox* box : {base_, quote_}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        box->setMinimumWidth(BOX_WIDTH);
    }
    row->addWidget(base_);
    row->addWidget(new QLabel(QStringLiteral("/"), this));
    row->addWidget(quote_);

    // Filled before anything listens, so the first fill is silent.
    fill(fx_currency_list(api_));
    connect(&api_, &ApiClient::meta_changed, this, [this] { fill(fx_currency_list(api_)); });
    for (QComboBox* box : {base_, quote_})
        connect(box, &QComboBox::currentTextChanged, this, [this] { emit changed(); });
}

QString PairBoxes::base() const { return base_->currentText(); }
QString PairBoxes::quote() const { return quote_->currentText(); }

void PairBoxes::select(const QString& base, const QString& quote)
{
    select_in(base_, base);
    select_in(quote_, quote);
}

void PairBoxes::fill(const QStringList& codes)
{
    fill_box(base_, codes, base_default_);
    fill_box(quote_, codes, quote_default_);
}

void PairBoxes::fill_box(QComboBox* box, const QStringList& codes, const QString& fallback)
{
    // Read before clear(), which empties the current text. On the first fill the box has no text
    // yet, so the default stands in.
    const QString kept = box->currentText().isEmpty() ? fallback : box->currentText();
    // Holds to the end of the function, since clearing, adding and selecting can each change the
    // current text.
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(codes);
    if (!codes.contains(kept)) box->addItem(kept);
    box->setCurrentText(kept);
}

void PairBoxes::select_in(QComboBox* box, const QString& code)
{
    const QSignalBlocker block(box);
    if (box->findText(code) < 0) box->addItem(code);
    // Looked up again, because a code added just above has an index the first search could not
    // give.
    box->setCurrentIndex(box->findText(code));
}

}  // namespace functions::fx
