/*
 * Requests the P/E figures of one index and puts them on a card of labels. The constructor builds
 * the labels once with placeholder text; refresh asks for the answer and on_pe checks it, turns it
 * into texts through wpe_card and fills the labels. The form's labels are stored in a hash under
 * the same key constants that on_pe looks up, so the two must stay in step.
 */
#include "functions/markets/wpe_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/api_client.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"

namespace functions::markets {
namespace {

const QString K_MEDIAN = QStringLiteral("median member P/E");
const QString K_CAP = QStringLiteral("index market cap (USD)");
const QString K_COVERAGE = QStringLiteral("coverage");
const QString K_ASOF = QStringLiteral("as of");

}  // namespace

WpeCard wpe_card(const IndexPePayload& answer)
{
    // Filled by position, so the order must match the fields of WpeCard. Counts that were not
    // served read as 0: with_pe 480 of members 503 gives "480/503 members with P/E", and an answer
    // without coverage gives "0/0 members with P/E".
    return {fmt_ratio(answer.pe_ttm, 1), fmt_ratio(answer.pe_ttm_median, 1), fmt_abbrev(answer.market_cap_usd),
            QStringLiteral("%1/%2 members with P/E").arg(answer.with_pe.value_or(0)).arg(answer.members.value_or(0)),
            answer.asof.isEmpty() ? MISSING_TEXT : answer.asof};
}

QString wpe_status(const IndexPePayload& answer)
{
    // A missing member count is treated like a served 0, so both bring up the message.
    return answer.members.value_or(0) == 0 ? QStringLiteral("no membership data for this index") : QString();
}

const QStringList& WpePanel::KEYS()
{
    static const QStringList keys = {K_MEDIAN, K_CAP, K_COVERAGE, K_ASOF};
    return keys;
}

WpePanel::WpePanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QStringLiteral("WPE — Index P/E"));
    title_ = title;
    title_->setObjectName(QStringLiteral("title_label"));
    title_->setMinimumWidth(title_->sizeHint().width());
    // The leading :: is needed because the new variable already hides the function of the same
    // name inside its own initialiser.
    auto* reload_button = ::reload_button(this);
    toolbar->addWidget(reload_button);
    status_ = end_toolbar(outer, toolbar);

    // The figure, its form and the method note stand together as one card at the left, the
    // figure centred over the card's width.
    auto* card = new QWidget;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    figure_ = new QLabel(MISSING_TEXT);
    figure_->setObjectName(QStringLiteral("wpeFigure"));
    figure_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    column->addWidget(figure_);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(24);
    form->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    for (const QString& key : KEYS()) {
        auto* caption = new QLabel(key);
        set_tone(caption, TONE_CAPTION);
        auto* value = new QLabel(MISSING_TEXT);
        set_tone(value, TONE_TEXT);
        form->addWidget(caption, row, 0);
        form->addWidget(value, row, 1);
        values_.insert(key, value);
        ++row;
    }
    // The empty third column takes the spare width, which keeps each value close to its caption.
    form->setColumnStretch(2, 1);
    column->addLayout(form);

    for (const QString& line : {QStringLiteral("cap-weighted (harmonic), USD, from the nightly metric snapshot —"),
                                QStringLiteral("members without a positive TTM P/E are excluded (see coverage)")}) {
        auto* note = new QLabel(line);
        set_tone(note, TONE_CAPTION);
        column->addWidget(note);
    }
    outer->addWidget(card, 0, Qt::AlignLeft);
    outer->addStretch(1);
}

QLabel* WpePanel::status_label() const { return status_; }

void WpePanel::refresh()
{
    if (!security_ || !security_->id()) return;
    title_->setText(QStringLiteral("WPE — %1 P/E").arg(security_->name()));
    title_->setMinimumWidth(title_->sizeHint().width());
    show_status(QStringLiteral("loading…"));
    api().get(*this, QStringLiteral("/v1/indices/%1/pe").arg(*security_->id()),
              [this](const Json& a) { on_pe(a); }, [this](const ApiError& e) { on_api_error(e); });
}

void WpePanel::on_pe(const Json& answer)
{
    // Must come before the read: read_index_pe drops a coverage of the wrong type, and the card
    // would then report an index without members instead of a failure.
    if (!index_pe_readable(answer)) return show_status(QStringLiteral("malformed index P/E"), true);
    const IndexPePayload pe = read_index_pe(answer);
    const WpeCard card = wpe_card(pe);
    figure_->setText(card.figure);
    // QHash::value gives a null pointer for an unknown key, so each key used here has to be listed
    // in KEYS.
    values_.value(K_MEDIAN)->setText(card.median);
    values_.value(K_CAP)->setText(card.market_cap);
    values_.value(K_COVERAGE)->setText(card.coverage);
    values_.value(K_ASOF)->setText(card.asof);
    show_status(wpe_status(pe));
}

}  // namespace functions::markets
