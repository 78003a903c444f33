/*
 * Values a single option from typed fields and shows its price, greeks and implied volatility.
 * Edits, combo changes and the outcome of the spot request all end in recompute(), which parses
 * the field texts afresh and rewrites the result labels and the status line. Parsed inputs are not
 * stored; what lasts between runs is the currency and the text of a failed load. The calculator
 * therefore keeps working on typed values when the spot request fails.
 */
#include "functions/options/ovml_panel.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "analytics/options.h"
#include "core/api_client.h"
#include "core/app_clock.h"
#include "widgets/field_grid.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "core/wire.h"

namespace functions::options {
namespace {

const QString SEP = QStringLiteral(" · ");
const QString HINT = QStringLiteral(
    "Client-side model values (BSM; American = CRR 200-step tree) — indicative. Greeks are European analytics. No "
    "options feed: vol and rate are yours to supply.");
// The index is shared with GREEK_OBJECT_NAMES, the greeks_ labels and the values array in
// recompute(), so all four must keep one order. The units in the names match the divisors applied
// there.
const QString GREEK_NAMES[5] = {QStringLiteral("delta"), QStringLiteral("gamma"), QStringLiteral("theta/day"),
                                QStringLiteral("vega/1%"), QStringLiteral("rho/1%")};
// The greeks' labels by object name, in the same order.
const QString GREEK_OBJECT_NAMES[5] = {QStringLiteral("delta_label"), QStringLiteral("gamma_label"),
                                       QStringLiteral("theta_label"), QStringLiteral("vega_label"),
                                       QStringLiteral("rho_label")};
constexpr int FIELD_WIDTH = 130;
constexpr int FIELDS_PER_ROW = 3;
constexpr int MARKET_BOX_WIDTH = 90;
// A day count longer than this many digits is not a day count (it would outgrow the
// calendar long before any integer).
constexpr int MAX_DAY_DIGITS = 9;

// A typed number: to_float of the text, infinite and not-a-number values missing.
std::optional<double> typed(const QString& text)
{
    const std::optional<double> v = to_float(text);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// A model result that is infinite or not a number becomes missing, so it is not printed as a price
// and gets no currency behind it.
std::optional<double> finite(double v)
{
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// A plain-text label in a tone; the price line also carries the name its size selects on.
QLabel* named_label(const QString& text, const QString& tone, const QString& name = QString())
{
    auto* label = new QLabel(text);
    set_tone(label, tone);
    if (!name.isEmpty()) label->setObjectName(name);
    // Plain text keeps Qt from guessing at rich text and treating characters in the string as
    // markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

OvmlPanel::OvmlPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QStringLiteral("OVML — Option Valuation"));
    // The status line gives way first: the title always shows whole.
    title->ensurePolished();
    // The width is taken after ensurePolished(), because the style decides the font that the size
    // hint measures.
    title->setMinimumWidth(title->sizeHint().width());
    type_box_ = new QComboBox;
    type_box_->setObjectName(QStringLiteral("type_box"));
    // The order matters: recompute() reads index 0 as a call and set_context() selects index 1 for
    // a put.
    type_box_->addItems({QStringLiteral("Call"), QStringLiteral("Put")});
    type_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    style_box_ = new QComboBox;
    style_box_->setObjectName(QStringLiteral("style_box"));
    // recompute() takes index 1 as American and prices on the tree; the other entry uses the
    // closed formula.
    style_box_->addItems({QStringLiteral("European"), QStringLiteral("American")});
    style_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    toolbar->addWidget(type_box_);
    toolbar->addWidget(style_box_);
    status_ = end_toolbar(outer, toolbar);

    fields_ = new FieldGrid({{SPOT, QStringLiteral("spot")},
                             {STRIKE, QStringLiteral("strike")},
                             {EXPIRY, QStringLiteral("expiry (days or date)")},
                             {VOL, QStringLiteral("vol %")},
                             {RATE, QStringLiteral("rate %")},
                             {YIELD, QStringLiteral("div yield %")}},
                            FIELDS_PER_ROW, FIELD_WIDTH);
    fields_->setObjectName(QStringLiteral("fields"));
    // Spot and strike get no starting value, so recompute() asks for input until the load or the
    // user supplies them.
    fields_->set_text(EXPIRY, QStringLiteral("30"));
    fields_->set_text(VOL, QStringLiteral("25.0"));
    fields_->set_text(RATE, QStringLiteral("4.00"));
    fields_->set_text(YIELD, QStringLiteral("0.00"));
    outer->addWidget(fields_);

    price_label_ = named_label(MISSING_TEXT, QStringLiteral("accent"), QStringLiteral("calcValue"));
    outer->addWidget(price_label_);

    auto* greeks = new QHBoxLayout;
    greeks->setSpacing(14);
    for (int i = 0; i < 5; ++i) {
        greeks_[i] = named_label(GREEK_NAMES[i] + QStringLiteral(" —"), QStringLiteral("text"), GREEK_OBJECT_NAMES[i]);
        greeks->addWidget(greeks_[i]);
    }
    greeks->addStretch(1);
    outer->addLayout(greeks);

    auto* solver = new QHBoxLayout;
    solver->setSpacing(8);
    auto* market_caption = named_label(QStringLiteral("market price"), QStringLiteral("caption"));
    market_box_ = new QLineEdit;
    market_box_->setObjectName(QStringLiteral("calcField_market"));
    market_box_->setFixedWidth(MARKET_BOX_WIDTH);
    implied_label_ = named_label(QStringLiteral("implied vol —"), QStringLiteral("accent"), QStringLiteral("implied_label"));
    solver->addWidget(market_caption);
    solver->addWidget(market_box_);
    solver->addSpacing(6);
    solver->addWidget(implied_label_);
    solver->addStretch(1);
    outer->addLayout(solver);

    auto* hint = named_label(HINT, QStringLiteral("caption"));
    hint->setWordWrap(true);
    outer->addWidget(hint);
    outer->addStretch(1);

    // Connected after the starting values are in place, so building the panel runs no calculation.
    // The market price reacts to editingFinished, that is on Enter or when the box loses focus,
    // not on each key.
    connect(fields_, &FieldGrid::edited, this, [this] { recompute(); });
    connect(market_box_, &QLineEdit::editingFinished, this, [this] { recompute(); });
    connect(type_box_, &QComboBox::currentIndexChanged, this, [this] { recompute(); });
    connect(style_box_, &QComboBox::currentIndexChanged, this, [this] { recompute(); });
}

OvmlPanel::~OvmlPanel()
{
    // The connections are cut while the members are still intact. The child widgets are deleted
    // later, by the base class destructor, and a signal sent then would run recompute() on a panel
    // whose members are gone.
    fields_->disconnect(this);
    market_box_->disconnect(this);
}

QLabel* OvmlPanel::status_label() const { return status_; }

void OvmlPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    for (const QString& arg : args) {
        // The first argument that reads as a contract wins and the rest are ignored.
        // "AAPL270115C00250000" gives strike 250, expiry 2027-01-15 and the Call entry.
        const std::optional<::options::OccContract> contract = ::options::parse_occ(arg);
        if (!contract) continue;
        // Twelve significant digits keep a strike such as 1234.567 whole, where the default six
        // would round it to 1234.57.
        fields_->set_text(STRIKE, QString::number(contract->strike, 'g', 12));
        fields_->set_text(EXPIRY, contract->exp_date.toString(Qt::ISODate));
        // The type box changes silently, so this step does not start a calculation of its own.
        const QSignalBlocker block(type_box_);
        type_box_->setCurrentIndex(contract->type == QLatin1String("put") ? 1 : 0);
        break;
    }
    Panel::set_context(security, args);
}

void OvmlPanel::refresh()
{
    // Without a security id there is nothing to ask for; the fields and the last results stay as
    // they are.
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("OVML needs a symbol"), true);
        return;
    }
    // The old failure is dropped before the new request, or show_calc_status() would go on putting
    // it in front of later results.
    load_error_.clear();
    show_status(QStringLiteral("loading spot…"));
    // One close is needed, but three weeks are requested so that weekends and holidays still leave
    // a bar to take it from.
    api().get(*this, QStringLiteral("/v1/securities/%1/eod").arg(*security_->id()),
              {{QStringLiteral("from"), app_clock::today().addDays(-21).toString(Qt::ISODate)}},
              [this](const Json& a) { on_eod(a); }, [this](const ApiError& e) { on_api_error(e); });
}

void OvmlPanel::on_eod(const Json& answer)
{
    const Json& bars = wire::list(answer, "bars");
    if (!bars.empty()) {
        // The last bar is taken as the latest, which relies on the answer listing its bars in date
        // order. With no bars, or no readable close, the typed spot stays.
        if (const std::optional<double> close = wire::number(bars.back(), "close")) {
            const QString text = QString::number(*close, 'g', 6);
            fields_->set_text(SPOT, text);
            // A strike that was typed or came from a contract symbol is kept; just an empty one
            // starts at the money.
            if (fields_->text(STRIKE).trimmed().isEmpty()) fields_->set_text(STRIKE, text);
        }
    }
    currency_ = wire::text_or_empty(answer, "currency");
    recompute();
}

void OvmlPanel::on_api_error(const ApiError& error)
{
    // The failure is stored instead of shown directly, because the recompute() that follows writes
    // the status line itself and would overwrite it.
    load_error_ = QStringLiteral("spot prefill unavailable (%1) — enter manually").arg(error.text());
    recompute();
}

std::optional<qint64> OvmlPanel::expiry_days(const QString& text, const QDate& today)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // Plain ASCII digits alone count as a number of days, so "-5" and "1.5" are not read as day
    // counts.
    const bool digits = std::all_of(t.begin(), t.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    if (digits) {
        // Nine digits always fit the 64-bit result, so the conversion below cannot overflow.
        if (t.size() > MAX_DAY_DIGITS) return std::nullopt;
        return t.toLongLong();
    }
    // An ISO date is exactly ten characters, which keeps longer stamps with a time part out.
    // "2025-02-01" with today at 2025-01-30 gives 2.
    if (t.size() != 10) return std::nullopt;
    const QDate date = QDate::fromString(t, Qt::ISODate);
    if (!date.isValid()) return std::nullopt;
    return today.daysTo(date);
}

// While a load failure is held, it comes first and the whole line is marked as an error, even when
// the calculation itself succeeded.
void OvmlPanel::show_calc_status(const QString& text, bool error)
{
    if (load_error_.isEmpty()) {
        show_status(text, error);
        return;
    }
    show_status(load_error_ + SEP + text, true);
}

void OvmlPanel::recompute()
{
    const std::optional<double> spot = typed(fields_->text(SPOT));
    const std::optional<double> strike = typed(fields_->text(STRIKE));
    const std::optional<double> vol = typed(fields_->text(VOL));
    const std::optional<double> rate = typed(fields_->text(RATE));
    const std::optional<double> yield = typed(fields_->text(YIELD));
    const std::optional<qint64> days = expiry_days(fields_->text(EXPIRY), app_clock::today());

    // Spot and strike must be above zero, but a volatility of zero, negative rates and yields, and
    // a past expiry are accepted. On a refusal the old figures are wiped, so none stay beside
    // inputs they do not belong to.
    if (!spot || *spot <= 0.0 || !strike || *strike <= 0.0 || !vol || *vol < 0.0 || !rate || !yield || !days) {
        price_label_->setText(MISSING_TEXT);
        for (int i = 0; i < 5; ++i) greeks_[i]->setText(GREEK_NAMES[i] + QStringLiteral(" —"));
        implied_label_->setText(QStringLiteral("implied vol —"));
        show_calc_status(QStringLiteral("enter spot, strike, expiry, vol, rate"), true);
        return;
    }

    // A past expiry is priced as expiring now: -3 days gives t = 0, while 30 days gives 30 / 365 =
    // 0.0822 years.
    const double t = double(std::max<qint64>(*days, 0)) / 365.0;
    // The fields hold percentages and the models take fractions, so 25.0 becomes 0.25.
    const double sigma = *vol / 100.0;
    const double r = *rate / 100.0;
    const double q = *yield / 100.0;
    const bool call = type_box_->currentIndex() == 0;
    const bool american = style_box_->currentIndex() == 1;

    const std::optional<double> price =
        finite(american ? ::options::binomial_american(*spot, *strike, t, sigma, r, q, call, TREE_STEPS)
                        : ::options::bs_price(*spot, *strike, t, sigma, r, q, call));
    QString price_text = fmt_fixed(price, 4);
    if (price && !currency_.isEmpty()) price_text += QLatin1Char(' ') + currency_;
    price_label_->setText(price_text);

    const ::options::Greeks g = ::options::bs_greeks(*spot, *strike, t, sigma, r, q, call);
    auto scaled = [](const std::optional<double>& v, double divisor) -> std::optional<double> {
        if (!v || !std::isfinite(*v)) return std::nullopt;
        return *v / divisor;
    };
    // The divisors turn the model's units into the ones on the labels: theta per year into per
    // day, vega and rho per 1.00 into per percentage point. A vega of 20 shows as +0.2000.
    const std::optional<double> values[5] = {scaled(g.delta, 1.0), scaled(g.gamma, 1.0), scaled(g.theta, 365.0),
                                             scaled(g.vega, 100.0), scaled(g.rho, 100.0)};
    for (int i = 0; i < 5; ++i) greeks_[i]->setText(GREEK_NAMES[i] + QLatin1Char(' ') + fmt_signed(values[i], 4));

    if (const std::optional<double> market = typed(market_box_->text())) {
        // The solver takes the market price and the chosen style but not the typed volatility.
        // When it finds none, the label says that the price is outside the range.
        const std::optional<double> iv = ::options::implied_vol(*market, *spot, *strike, t, r, q, call, american);
        implied_label_->setText(iv ? QStringLiteral("implied vol %1%").arg(QString::number(*iv * 100.0, 'f', 2))
                                   : QStringLiteral("implied vol — (price outside model range)"));
    } else {
        implied_label_->setText(QStringLiteral("implied vol —"));
    }

    // The day count is printed as entered and the years as used in pricing, so an expiry three
    // days past reads "T = -3d (0.0000y)".
    show_calc_status(QStringLiteral("%1 %2 · T = %3d (%4y)")
                         .arg(style_box_->currentText(), type_box_->currentText().toLower())
                         .arg(*days)
                         .arg(QString::number(t, 'f', 4)),
                     false);
}

}  // namespace functions::options
