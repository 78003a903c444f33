/*
 * Shows a credit risk screen for one security: Altman Z and Z'' scores, a Merton distance to
 * default with its one-year default probability, and the debt barrier behind it. A refresh clears
 * the state and asks for annual fundamentals, metrics and end-of-day prices; the metrics answer
 * names the currency that selects a rate curve, so that fourth request can only follow it. Answers
 * write text into editable fields, and the model reads its inputs back from that text, so
 * prefilled and typed values take the same path. Fields the user changed are not overwritten by
 * late answers. Handlers must fill fields before they report in, since reporting in triggers the
 * recalculation.
 */
#include "functions/credit/drsk_panel.h"

#include <nlohmann/json.hpp>

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "analytics/credit.h"
#include "analytics/studies.h"
#include "core/api_client.h"
#include "widgets/elided_label.h"
#include "widgets/field_grid.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "core/wire.h"

namespace functions::credit {
namespace {

const QString SEP = QStringLiteral(" · ");
const QString TITLE = QStringLiteral("DRSK — Credit Risk");
// Fixes the order of the notes in the status line, whatever order the answers arrive in. A note
// filed under a key that is not listed here would be stored but not shown.
const QStringList NOTE_ORDER = {QStringLiteral("balance"), QStringLiteral("metrics"), QStringLiteral("rate"),
                                QStringLiteral("vol")};
constexpr int FIELD_WIDTH = 130;
constexpr int PER_ROW = 3;

// Rounds halves away from zero and prints without exponent or decimals, so a large balance figure
// stays readable and editable: 1234567.5 becomes 1234568.
QString whole(double v) { return QString::number(std::round(v), 'f', 0); }

// The flag picks the zone cutoffs and must match the score passed in. By the cutoffs quoted in the
// hint, 2.70 lies between the zones as a Z but in the safe zone as a Z''.
QString score_text(const std::optional<double>& z, bool double_prime)
{
    if (!z) return MISSING_TEXT;
    return QStringLiteral("%1 (%2)").arg(fmt_fixed(*z, 2, false), ::credit::altman_zone(z, double_prime).value_or(MISSING_TEXT));
}

QLabel* line(const QString& tone, const QString& name = {})
{
    auto* label = new QLabel;
    // Plain text keeps Qt from guessing at rich text, which matters for wording such as the hint
    // with its "<" signs.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    set_tone(label, tone);
    if (!name.isEmpty()) label->setObjectName(name);
    return label;
}

}  // namespace

// The keys tie the screen together: the grid is built from them, refresh blanks the fields by
// them, and the prefills and the model look fields up by the same strings. Renaming one here means
// renaming it in those places too.
const QList<DrskField>& DRSK_FIELDS()
{
    static const QList<DrskField> fields = {
        {QStringLiteral("total_assets"), QStringLiteral("total assets")},
        {QStringLiteral("current_assets"), QStringLiteral("current assets")},
        {QStringLiteral("current_liabilities"), QStringLiteral("current liabilities")},
        {QStringLiteral("retained_earnings"), QStringLiteral("retained earnings")},
        {QStringLiteral("ebit"), QStringLiteral("EBIT")},
        {QStringLiteral("revenue"), QStringLiteral("revenue")},
        {QStringLiteral("total_liabilities"), QStringLiteral("total liabilities")},
        {QStringLiteral("total_equity"), QStringLiteral("book equity")},
        {QStringLiteral("market_cap"), QStringLiteral("market cap")},
        {QStringLiteral("short_term_debt"), QStringLiteral("short-term debt")},
        {QStringLiteral("long_term_debt"), QStringLiteral("long-term debt")},
        {QStringLiteral("sigma_e"), QStringLiteral("σE % (annualized)")},
        {QStringLiteral("rate"), QStringLiteral("r %")},
    };
    return fields;
}

// The fields filled from the fundamentals answer, where the same strings serve as keys. Market
// cap, volatility and rate are left out because they come from other requests; listing them here
// would count them as missing balance concepts.
const QStringList& BALANCE_KEYS()
{
    static const QStringList keys = {
        QStringLiteral("total_assets"),      QStringLiteral("current_assets"), QStringLiteral("current_liabilities"),
        QStringLiteral("retained_earnings"), QStringLiteral("ebit"),           QStringLiteral("revenue"),
        QStringLiteral("total_liabilities"), QStringLiteral("total_equity"),   QStringLiteral("short_term_debt"),
        QStringLiteral("long_term_debt")};
    return keys;
}

// Maps a reporting currency to the area whose curve supplies the rate. The match is exact and
// case-sensitive, and an unlisted currency gives none, which leaves the rate for the user to
// enter.
std::optional<QString> currency_country(const QString& currency)
{
    static const QMap<QString, QString> map = {{QStringLiteral("USD"), QStringLiteral("US")},
                                               {QStringLiteral("NOK"), QStringLiteral("NO")},
                                               {QStringLiteral("EUR"), QStringLiteral("EA")},
                                               {QStringLiteral("KRW"), QStringLiteral("KR")},
                                               {QStringLiteral("CAD"), QStringLiteral("CA")}};
    const auto it = map.constFind(currency);
    if (it == map.constEnd()) return std::nullopt;
    return *it;
}

// Linear interpolation between the two neighbouring tenors, without extrapolation: outside the
// quoted range the result is none. With 4.00 at 6 months and 4.60 at 24, a wanted 12 gives 4.00 +
// 0.60 * 6 / 18 = 4.20.
std::optional<double> interp_tenor(const QList<CurvePoint>& points, int wanted)
{
    std::vector<std::pair<int, double>> pairs;
    for (const CurvePoint& p : points)
        if (p.rate && std::isfinite(*p.rate)) pairs.push_back({p.tenor_months, *p.rate});
    // The loop below relies on ascending tenors. The stable sort keeps points of equal tenor in
    // their incoming order, so the first of a duplicated tenor is the one used.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (pairs.empty() || wanted < pairs.front().first || wanted > pairs.back().first) return std::nullopt;
    // One point forms no interval for the loop, so it is answered here; the range check above has
    // already made its tenor equal the wanted one.
    if (pairs.size() == 1) return pairs.front().first == wanted ? std::optional<double>(pairs.front().second) : std::nullopt;
    for (std::size_t i = 0; i + 1 < pairs.size(); ++i) {
        const auto [t0, r0] = pairs[i];
        const auto [t1, r1] = pairs[i + 1];
        if (t0 <= wanted && wanted <= t1) {
            // An exact hit on the lower tenor returns its rate unchanged. Two equal tenors also
            // end here, which keeps the division below away from a zero span.
            if (wanted == t0 || t0 == t1) return r0;
            return r0 + (r1 - r0) * double(wanted - t0) / double(t1 - t0);
        }
    }
    return std::nullopt;
}

// Tries the windows in their listed order and takes the latest finite value of the first one that
// has any, so later windows serve only as fallbacks. The result is in percent, 0.25 becoming 25.0,
// together with the window used so that the caller can report a fallback.
std::optional<VolPrefill> vol_prefill(const std::vector<double>& closes)
{
    for (const int window : VOL_WINDOWS) {
        const studies::OptionalValues vol = studies::realized_vol(closes, window);
        for (auto it = vol.rbegin(); it != vol.rend(); ++it)
            if (*it && std::isfinite(**it)) return VolPrefill{**it * 100.0, window};
    }
    return std::nullopt;
}

// Commas and whitespace are dropped as digit grouping, so "1,234.5" reads as 1234.5 and a comma is
// never a decimal point. Blank or unparsable text gives none rather than zero, which lets the
// model tell a missing input from a real 0.
std::optional<double> parse_input(const QString& text)
{
    QString t = text;
    t.remove(QLatin1Char(','));
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

const QString DrskPanel::HINT = QStringLiteral(
    "Altman Z (market equity) / Z'' (book equity) zones: distress < 1.81 / 1.1, safe > 2.99 / 2.6. Merton barrier = ST + "
    "0.5·LT debt (KMV; capital leases excluded), PD is the 1-year risk-neutral N(−DD). Model values from editable inputs "
    "— indicative, not a rating.");

DrskPanel::DrskPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, TITLE);
    title_ = title;
    QList<FieldSpec> specs;
    for (const DrskField& f : DRSK_FIELDS()) specs.push_back({f.key, f.caption});
    fields_ = new FieldGrid(specs, PER_ROW, FIELD_WIDTH);
    fields_->setObjectName(QStringLiteral("fields"));
    outer->addWidget(fields_, 0, Qt::AlignLeft);
    outer->addSpacing(8);
    // Both score lines share one object name, so a lookup by that name does not single out either
    // of them.
    altman_ = line(TONE_ACCENT, QStringLiteral("creditScore"));
    merton_ = line(TONE_ACCENT, QStringLiteral("creditScore"));
    barrier_ = line(TONE_TEXT, QStringLiteral("barrier_line"));
    altman_->setText(MISSING_TEXT);
    merton_->setText(MISSING_TEXT);
    outer->addWidget(altman_);
    outer->addWidget(merton_);
    outer->addWidget(barrier_);
    auto* hint = line(TONE_CAPTION);
    hint->setText(HINT);
    outer->addWidget(hint);
    outer->addStretch(1);
    status_ = end_toolbar(outer, toolbar);
    connect(fields_, &FieldGrid::edited, this, [this](const QString& key) {
        // Focus passing through a field is no edit: only a text that differs from the one
        // written there counts.
        if (fields_->text(key) != written_.value(key)) edited_.insert(key);
        recompute();
    });
}

// A focused field losing its focus while the panel is torn down reports no edit.
DrskPanel::~DrskPanel() { disconnect(fields_, nullptr, this, nullptr); }

QLabel* DrskPanel::status_label() const { return status_; }

// Drops everything belonging to the previous load, user edits included, before looking at the
// security. A panel without a usable security therefore ends up blank with nothing awaited.
void DrskPanel::refresh()
{
    notes_.clear();
    failed_.clear();
    edited_.clear();
    written_.clear();
    currency_.clear();
    total_debt_.reset();
    pending_ = 0;
    for (const DrskField& f : DRSK_FIELDS()) fields_->set_text(f.key, QString());
    altman_->setText(MISSING_TEXT);
    merton_->setText(MISSING_TEXT);
    barrier_->clear();
    if (!security() || !security()->id()) {
        title_->setText(TITLE);
        show_status(QStringLiteral("DRSK needs a symbol"), true);
        return;
    }
    title_->setText(QStringLiteral("%1 %2").arg(security()->symbol(), TITLE));
    show_status(QStringLiteral("loading prefills…"));
    const QString base = QStringLiteral("/v1/securities/%1").arg(*security()->id());
    // Set before the first request goes out, one for each of the three sources below, so that each
    // completion counts down from the full number.
    pending_ = 3;
    api().get(*this, base + QStringLiteral("/fundamentals"), {{QStringLiteral("period"), QStringLiteral("annual")}},
              [this](const Json& a) { on_balance(a); },
              [this](const ApiError& e) {
                  note(QStringLiteral("balance"), QStringLiteral("balance sheet unavailable (%1)").arg(e.text()), true);
              });
    api().get(*this, base + QStringLiteral("/metrics"), [this](const Json& a) { on_metrics(a); },
              [this](const ApiError& e) {
                  note(QStringLiteral("metrics"), QStringLiteral("market cap unavailable (%1)").arg(e.text()), true);
              });
    // Split-adjusted closes keep a share split from appearing as a huge one-day move and inflating
    // the volatility.
    api().get(*this, base + QStringLiteral("/eod"), {{QStringLiteral("adjusted"), QStringLiteral("split")}},
              [this](const Json& a) { on_vol(a); },
              [this](const ApiError& e) {
                  note(QStringLiteral("vol"), QStringLiteral("σE unavailable (%1)").arg(e.text()), true);
              });
}

// Files the text before reporting in, so the recalculation it triggers already shows it. A later
// note for the same source replaces the text, but a source once marked failed stays so until
// refresh.
void DrskPanel::note(const QString& source, const QString& text, bool failed)
{
    notes_[source] = text;
    if (failed) failed_.insert(source);
    arrived();
}

// Marks one awaited source as finished. Each handler path must end here exactly once, directly or
// through note(), except where the metrics answer hands its turn to the curve request. The count
// is held at zero or above.
void DrskPanel::arrived()
{
    pending_ = std::max(0, pending_ - 1);
    recompute();
}

// Records the text beside writing it, because the edit handler compares against that record to
// tell a real change from focus passing through. A field the user has edited is left alone.
void DrskPanel::prefill(const QString& key, const QString& text)
{
    if (edited_.contains(key)) return;
    fields_->set_text(key, text);
    written_[key] = text;
}

void DrskPanel::on_balance(const Json& answer)
{
    const Json& periods = wire::list(answer, "periods");
    if (periods.empty()) {
        note(QStringLiteral("balance"), QStringLiteral("no balance sheet stored"));
        return;
    }
    const Json& newest = periods.front();
    // The period end is required as proof that the entry is readable; without it no field is
    // filled. A missing currency is tolerated and shown as "?".
    if (!wire::text(newest, "period_end")) {
        note(QStringLiteral("balance"), QStringLiteral("balance sheet unavailable (unreadable answer)"), true);
        return;
    }
    const Json* values = wire::object(newest, "values");
    int missing = 0;
    for (const QString& key : BALANCE_KEYS()) {
        // An absent values object makes all the concepts count as missing, which is reported in
        // the note but not as a failure. Fields without a number keep their present text.
        const std::optional<double> v = values ? wire::number(*values, key.toStdString()) : std::nullopt;
        if (v) prefill(key, whole(*v));
        else ++missing;
    }
    QString text = QStringLiteral("balance %1 (%2)")
                       .arg(wire::text(newest, "period_end").value_or(MISSING_TEXT),
                            wire::text(newest, "currency").value_or(QStringLiteral("?")));
    if (missing > 0) text += QStringLiteral(" · missing %1 concepts").arg(missing);
    note(QStringLiteral("balance"), text);
}

void DrskPanel::on_metrics(const Json& answer)
{
    const Json* reported = wire::member(answer, "reporting_currency");
    // An absent or null currency is acceptable and leads to the "no curve mapping" note; a value
    // of another type marks the whole answer as unreadable, and neither market cap nor total debt
    // is taken from it.
    if (reported && !reported->is_null() && !reported->is_string()) {
        note(QStringLiteral("metrics"), QStringLiteral("market cap unavailable (unreadable answer)"), true);
        return;
    }
    currency_ = wire::text_or_empty(answer, "reporting_currency").trimmed();
    const Json* metrics = wire::object(answer, "metrics");
    if (metrics) {
        if (const std::optional<double> cap = wire::number(*metrics, "market_cap")) prefill(QStringLiteral("market_cap"), whole(*cap));
        // Total debt has no field of its own. It is kept aside as the fallback barrier for when
        // the short and long-term split yields none.
        total_debt_ = wire::number(*metrics, "total_debt");
    }
    const std::optional<QString> country = currency_country(currency_);
    if (!country) {
        note(QStringLiteral("rate"),
             QStringLiteral("no curve mapping for %1").arg(currency_.isEmpty() ? QStringLiteral("?") : currency_));
        return;
    }
    const std::optional<QString> path = curve_path(*country);
    if (!path) {
        arrived();
        return;
    }
    // The curve request stands in for the metrics answer among the awaited sources.
    recompute();
    api().get(*this, *path, [this](const Json& a) { on_rate(a); },
              [this](const ApiError& e) {
                  note(QStringLiteral("rate"), QStringLiteral("r prefill unavailable (%1)").arg(e.text()), true);
              });
}

void DrskPanel::on_rate(const Json& answer)
{
    // The 12-month point matches the one-year horizon of the default probability. The rate is
    // written as it comes, so the curve is taken to quote percent, as the field does.
    const std::optional<double> r = interp_tenor(read_curve_snapshot(answer).points, 12);
    if (!r) {
        note(QStringLiteral("rate"), QStringLiteral("no 12m point on the curve"));
        return;
    }
    prefill(QStringLiteral("rate"), fmt_fixed(*r, 2, false));
    arrived();
}

void DrskPanel::on_vol(const Json& answer)
{
    studies::Values closes;
    // Bars without a positive close are skipped, which makes the closes on either side neighbours
    // in the series.
    for (const Json& bar : wire::list(answer, "bars"))
        if (const std::optional<double> c = wire::number(bar, "close"); c && *c > 0) closes.push_back(*c);
    // Bars without one positive close are not a price history.
    if (closes.empty() && !wire::list(answer, "bars").empty()) {
        note(QStringLiteral("vol"), QStringLiteral("σE unavailable (unreadable answer)"), true);
        return;
    }
    // An empty bar list also gets this far and ends as insufficient history, which is an ordinary
    // note and not a failure.
    const std::optional<VolPrefill> vol = vol_prefill(closes);
    if (!vol) {
        note(QStringLiteral("vol"), QStringLiteral("σE: insufficient price history — enter manually"));
        return;
    }
    prefill(QStringLiteral("sigma_e"), fmt_fixed(vol->percent, 1, false));
    // Only a fallback window is worth a note; the preferred one fills the field silently.
    if (vol->window != VOL_WINDOWS[0]) {
        note(QStringLiteral("vol"), QStringLiteral("σE %1d realized (thin history)").arg(vol->window));
        return;
    }
    arrived();
}

// Rebuilds all results and the status line from the current field texts, so it can run at any
// time, with some or all inputs still blank. Prefills take part as displayed: a rate of 4.237 was
// written as 4.24 and enters the model as 0.0424.
void DrskPanel::recompute()
{
    const auto in = [this](const char* key) { return parse_input(fields_->text(QString::fromLatin1(key))); };
    const std::optional<double> z = ::credit::altman_z({.total_assets = in("total_assets"),
                                                      .current_assets = in("current_assets"),
                                                      .current_liabilities = in("current_liabilities"),
                                                      .retained_earnings = in("retained_earnings"),
                                                      .ebit = in("ebit"),
                                                      .revenue = in("revenue"),
                                                      .total_liabilities = in("total_liabilities"),
                                                      .market_equity = in("market_cap")});
    const std::optional<double> z2 = ::credit::altman_z_double_prime({.total_assets = in("total_assets"),
                                                                    .current_assets = in("current_assets"),
                                                                    .current_liabilities = in("current_liabilities"),
                                                                    .retained_earnings = in("retained_earnings"),
                                                                    .ebit = in("ebit"),
                                                                    .total_liabilities = in("total_liabilities"),
                                                                    .book_equity = in("total_equity")});
    altman_->setText(QStringLiteral("Z %1 · Z'' %2").arg(score_text(z, false), score_text(z2, true)));

    std::optional<double> barrier = ::credit::kmv_barrier(in("short_term_debt"), in("long_term_debt"));
    QString source = QStringLiteral("ST + 0.5·LT");
    // The split takes precedence, and the label changes along with the number so the reader can
    // see which debt figure is behind the barrier.
    if (!barrier && total_debt_) {
        barrier = total_debt_;
        source = QStringLiteral("total debt — no ST/LT split");
    }
    const std::optional<double> cap = in("market_cap"), sigma = in("sigma_e"), rate = in("rate");
    std::optional<::credit::MertonResult> merton;
    // Volatility and barrier must be positive as well as present, while the rate may be zero or
    // negative. The fields hold percent and the model takes fractions, so 25.0 is passed as 0.25.
    if (cap && sigma && *sigma > 0 && barrier && *barrier > 0 && rate)
        merton = ::credit::merton_dd(cap, *sigma / 100.0, barrier, *rate / 100.0, HORIZON_YEARS);
    if (merton)
        merton_->setText(QStringLiteral("DD %1 · PD(1y) %2%").arg(fmt_fixed(merton->dd, 2, false), fmt_fixed(merton->pd * 100.0, 2, false)));
    else
        merton_->setText(QStringLiteral("DD %1 · PD(1y) %1").arg(MISSING_TEXT));
    // Shown independently of the Merton result, so the barrier stays visible while market cap,
    // volatility or rate is still missing.
    barrier_->setText(barrier ? QStringLiteral("barrier %1 (%2)").arg(fmt_abbrev(*barrier), source)
                              : QStringLiteral("barrier — (no debt inputs)"));

    QStringList parts;
    for (const QString& source_key : NOTE_ORDER)
        if (notes_.contains(source_key)) parts << notes_.value(source_key);
    QString status = parts.isEmpty() ? QStringLiteral("model inputs editable") : parts.join(SEP);
    if (!currency_.isEmpty()) status = currency_ + SEP + status;
    // A failed source is a failure of this load: it keeps the error colour until the next one.
    show_status(status, !failed_.isEmpty());
}

}  // namespace functions::credit
