/*
 * Turns eight editable inputs into a cost of capital and shows the result, its two legs, the
 * weights and where the prefills came from. A load runs refresh(), prefill() and reset(); reset()
 * writes the stored figures into the fields, redraws the rail and ends in recompute(). An edit
 * enters at recompute() directly, which reads the fields through inputs() and result() and
 * rewrites the labels and the status line. The fields hold rates in percent, while the payload
 * holds them as fractions, so reset() is where the units change. After a failed load the fields
 * stay usable for manual entry.
 */
#include "functions/company/wacc_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/api_client.h"
#include "functions/company/calc_fields.h"
#include "widgets/calculator_frame.h"
#include "widgets/field_grid.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/rail_scroll.h"

namespace functions::company {
namespace {

const QString SEP = QStringLiteral(" · ");
constexpr int FIELD_WIDTH = 130;
constexpr int FIELDS_PER_ROW = 4;
// The rail keeps this much width beside the four fields of a half-width dock.
constexpr int RAIL_MIN_WIDTH = 240;
// Space between the board and the rail in the body row.
// More missing fields than this are counted instead of named.
constexpr int NAMED_MISSING = 3;

// Joined while the file's statics are initialised, in order of definition, so SEP has to stay
// defined above it.
const QString FOOTNOTE = QStringList{
    QStringLiteral("every field is editable and the result recomputes locally — nothing refetches, so an assumption "
                   "can be tried and undone freely"),
    QStringLiteral("the prefills come from one call over already-stored data: no provider quota is spent opening this "
                   "panel"),
    QStringLiteral("beta is the OLS slope of five years of weekly log returns against the market's benchmark index, "
                   "clamped to 0–3, and it needs 24 shared weeks — a young listing has no beta rather than a noisy one"),
    QStringLiteral("the risk-free is the country's 10-year government yield from the ingested curve (GB/SE/DK fall "
                   "back to their monthly 10Y macro series, which is what the Risk-free row names)"),
    QStringLiteral("ERP base and country risk are the two halves of one stored annual edition of country equity risk "
                   "premia — the mature-market base plus the listing country's own premium — and together they are "
                   "that country's total premium; the nightly wacc metric behind SCR and FA still uses the flat "
                   "constant shown beside them, so the two can differ and the Assumptions block is where that is "
                   "visible"),
    QStringLiteral("cost of debt is TTM interest expense over net interest-bearing debt, clamped to 0–20%, falling back "
                   "to risk-free plus a spread when there is no interest line — the Sources block says which one you "
                   "are looking at"),
    QStringLiteral("net debt is floored at zero: a net-cash company is financed by equity, so its WACC is its cost of "
                   "equity rather than a negative weight"),
    QStringLiteral("money legs are in the reporting currency, and a name with no stored accounts leaves them blank for "
                   "manual entry instead of blocking the rest"),
    QStringLiteral("indicative model output from your own inputs — not a rate anyone will lend at"),
}.join(SEP);

// Percent units with two decimals and "%", or "—".
QString pct(const std::optional<double>& v) { return fmt_pct_direct(v, 2); }


}  // namespace

// The order here sets the order of the grid, the Sources block and the missing fields named in the
// status. The keys are repeated as literals in reset(), result() and recompute(), so a renamed key
// must change there too. A source key can differ from its field key: "erp_base" looks up the
// source stored under "erp".
const QList<WaccPanel::Field>& WaccPanel::FIELDS()
{
    static const QList<Field> fields = {
        {QStringLiteral("beta"), QStringLiteral("beta (β)"), 3, QStringLiteral("beta")},
        {QStringLiteral("rf"), QStringLiteral("risk-free %"), 3, QStringLiteral("rf")},
        {QStringLiteral("erp_base"), QStringLiteral("ERP base %"), 3, QStringLiteral("erp")},
        {QStringLiteral("crp"), QStringLiteral("country risk %"), 3, QStringLiteral("country_risk_premium")},
        {QStringLiteral("cost_of_debt"), QStringLiteral("cost of debt %"), 3, QStringLiteral("cost_of_debt")},
        {QStringLiteral("tax"), QStringLiteral("tax rate %"), 2, QStringLiteral("tax_rate")},
        {QStringLiteral("equity_mv"), QStringLiteral("equity MV"), 0, QStringLiteral("equity_mv")},
        {QStringLiteral("debt"), QStringLiteral("net debt"), 0, QStringLiteral("debt")},
    };
    return fields;
}

// render_assumptions() pairs these captions with values by position, 0 to 7, so inserting or
// moving a caption means changing the indices there as well.
const QStringList& WaccPanel::ASSUMPTION_ROWS()
{
    static const QStringList rows = {QStringLiteral("Country"),     QStringLiteral("Edition"),
                                     QStringLiteral("Constant ERP"), QStringLiteral("Benchmark"),
                                     QStringLiteral("Beta window"), QStringLiteral("Risk-free"),
                                     QStringLiteral("Currency"),    QStringLiteral("Statutory tax")};
    return rows;
}

// Builds the frame from FIELDS(), puts the result labels under the grid and two blocks in the
// rail, then wires edits to recompute() and the reset button to reset().
WaccPanel::WaccPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    QList<FieldSpec> specs;
    for (const Field& f : FIELDS()) specs.push_back({f.key, f.caption});
    CalculatorFrame calc = begin_calculator(this, {.title = QStringLiteral("WACC — Cost of Capital"),
                                                   .reset_tip = QStringLiteral("restore every field to its stored prefill"),
                                                   .fields = specs,
                                                   .fields_per_row = FIELDS_PER_ROW,
                                                   .field_width = FIELD_WIDTH,
                                                   .rail_min_width = RAIL_MIN_WIDTH});
    reload_button_ = calc.reload;
    reset_button_ = calc.reset;
    fields_ = calc.fields;
    wacc_label_ = result_label(MISSING_TEXT, TONE_ACCENT, QStringLiteral("calcValue"));
    legs_label_ = result_label(MISSING_TEXT, TONE_TEXT, QStringLiteral("legs_label"));
    weights_label_ = result_label(QString(), TONE_MUTED, QStringLiteral("weights_label"));
    calc.column->addWidget(wacc_label_);
    calc.column->addWidget(legs_label_);
    calc.column->addWidget(weights_label_);
    calc.column->addStretch(1);

    // The blocks are sized from the same lists that later fill them, so a field or caption added
    // to a list gets its line here too.
    auto [sources_box, sources] = kv_box(QStringLiteral("Sources"), int(FIELDS().size()));
    auto [assumptions_box, assumptions] = kv_box(QStringLiteral("Assumptions"), int(ASSUMPTION_ROWS().size()));
    sources_box->setObjectName(QStringLiteral("sources_box"));
    assumptions_box->setObjectName(QStringLiteral("assumptions_box"));
    sources_ = sources;
    assumptions_ = assumptions;
    calc.rail.blocks->addWidget(sources_box);
    calc.rail.blocks->addWidget(assumptions_box);
    calc.rail.blocks->addStretch(1);
    status_ = end_calculator(calc, FOOTNOTE, RailFold::WhenFieldsCrowd);

    connect(fields_, &FieldGrid::edited, this, [this] { recompute(); });
    connect(reset_button_, &QPushButton::clicked, this, [this] { reset(); });
    // Filled once before any load, so the rail starts with its placeholder texts rather than blank
    // lines.
    render_sources();
    render_assumptions();
}

WaccPanel::~WaccPanel()
{
    // Child widgets are deleted by the QWidget base destructor, after this class's own members are
    // gone. A signal from the grid at that point would run recompute() on destroyed strings and
    // hashes, so the connection is cut while they still exist.
    fields_->disconnect(this);
}

QLabel* WaccPanel::status_label() const { return status_; }

QString WaccPanel::display_title() const
{
    if (security_) return QStringLiteral("WACC %1").arg(security_->symbol().trimmed()).trimmed();
    return QStringLiteral("WACC");
}

void WaccPanel::refresh()
{
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("WACC needs a symbol — try “EQNR:OL WACC”"), true);
        return;
    }
    // Cleared before the request goes out; otherwise the previous load's failure would still
    // colour the status after a good answer.
    load_error_.clear();
    show_status(QStringLiteral("loading prefills…"));
    api().get(*this, QStringLiteral("/v1/securities/%1/wacc").arg(*security_->id()),
              [this](const Json& a) { prefill(a); }, [this](const ApiError& e) { failed(e); });
}

void WaccPanel::prefill(const Json& answer)
{
    // The payload is stored before reset() runs because reset() reads nothing else. This also lets
    // the reset button restore the prefills later without a request.
    payload_ = read_wacc(answer);
    reset();
}

// Drops the payload and its notes but leaves the field texts alone, so inputs already typed
// survive and still produce a result. recompute() then puts the failure on the status line. With
// the payload gone, a later reset works from a default one.
void WaccPanel::failed(const ApiError& error)
{
    payload_.reset();
    notes_.clear();
    load_error_ = QStringLiteral("prefills unavailable (%1) — enter inputs manually").arg(error.text());
    recompute();
}

// Rebuilds the fields from the stored payload, discarding edits. The currency and notes are taken
// over first because the rendering and recompute() at the end read them from the members.
void WaccPanel::reset()
{
    const WaccPayload p = payload_.value_or(WaccPayload{});
    currency_ = p.reporting_currency;
    notes_ = p.notes;

    // Emptied first, so an amount missing from this payload cannot keep the previous one's stored
    // figure.
    prefilled_.clear();
    // Writes one field with the decimals from FIELDS(). A missing value clears the field, so that
    // no older text passes as a prefill.
    auto write = [this](const QString& key, std::optional<double> value) {
        int decimals = 0;
        for (const Field& f : FIELDS())
            if (f.key == key) decimals = f.decimals;
        // Amounts read as the terminal prints them ("2.65T"); the stored figure stands behind
        // the text until the field is edited.
        const bool amount = key == QLatin1String("equity_mv") || key == QLatin1String("debt");
        const QString text = value ? (amount ? field_amount_text(*value) : field_text(*value, decimals)) : QString();
        fields_->set_text(key, text);
        // The text is kept beside the figure so that inputs() can tell an untouched field from an
        // edited one.
        if (value && amount) prefilled_.insert(key, {text, *value});
    };
    // Fractions become percent units, so 0.043 is written as 4.3; a missing rate stays missing and
    // does not turn into 0.
    auto times100 = [](std::optional<double> v) -> std::optional<double> {
        if (!v) return std::nullopt;
        return *v * 100.0;
    };
    write(QStringLiteral("beta"), p.beta);
    write(QStringLiteral("rf"), times100(p.rf));
    std::optional<double> erp_base;
    std::optional<double> crp = times100(p.country_risk_premium);
    // The stored premium is the total, so the country part is taken out to get the base. With a
    // total of 0.055 and a country premium of 0.01, the fields get 4.5 and 1.0, which add up to
    // the 5.5 total again. Without a stored country premium the whole total becomes the base and
    // the country field gets 0 rather than blank. Without a total the base stays blank.
    if (p.erp) {
        erp_base = (*p.erp - p.country_risk_premium.value_or(0.0)) * 100.0;
        if (!crp) crp = 0.0;
    }
    write(QStringLiteral("erp_base"), erp_base);
    write(QStringLiteral("crp"), crp);
    write(QStringLiteral("cost_of_debt"), times100(p.cost_of_debt));
    write(QStringLiteral("tax"), times100(p.tax_rate));
    write(QStringLiteral("equity_mv"), p.equity_mv);
    write(QStringLiteral("debt"), p.debt);

    render_sources();
    render_assumptions();
    recompute();
}

// Prefers the stored figure while an amount field still shows its prefilled text. An equity value
// of 2,653,400,000,000 shown as "2.65T" thus enters the calculation in full, where reading the
// text back would lose 3.4 billion. Once the text differs it is parsed, and typing the prefilled
// text again brings the stored figure back.
QHash<QString, std::optional<double>> WaccPanel::inputs() const
{
    QHash<QString, std::optional<double>> out;
    for (const Field& f : FIELDS()) {
        const QString text = fields_->text(f.key);
        const auto kept = prefilled_.constFind(f.key);
        out.insert(f.key, kept != prefilled_.constEnd() && kept->first == text ? std::optional<double>(kept->second)
                                                                               : field_number(text));
    }
    return out;
}

// Rates are handed over in percent, as they stand in the fields. A missing input is passed on as
// missing, so blank net debt is not the same as a debt of 0.
wacc::WaccResult WaccPanel::result() const
{
    const QHash<QString, std::optional<double>> in = inputs();
    std::optional<double> debt = in.value(QStringLiteral("debt"));
    // A net-cash position is financed by equity: a negative net debt weighs as none, never
    // as a negative weight beside an equity weight above 100 %.
    if (debt && *debt < 0.0) debt = 0.0;
    return wacc::wacc({.rf = in.value(QStringLiteral("rf")),
                       .beta = in.value(QStringLiteral("beta")),
                       .erp_base = in.value(QStringLiteral("erp_base")),
                       .crp = in.value(QStringLiteral("crp")),
                       .cost_of_debt = in.value(QStringLiteral("cost_of_debt")),
                       .tax = in.value(QStringLiteral("tax")),
                       .equity_mv = in.value(QStringLiteral("equity_mv")),
                       .debt = debt});
}

// Rewrites the labels and the status from the current fields. It needs no payload, so it also
// serves manual entry after a failed load.
void WaccPanel::recompute()
{
    const QHash<QString, std::optional<double>> in = inputs();
    const wacc::WaccResult r = result();

    wacc_label_->setText(QStringLiteral("WACC %1").arg(pct(r.wacc)));
    legs_label_->setText(
        QStringLiteral("cost of equity %1  ·  after-tax cost of debt %2").arg(pct(r.cost_of_equity), pct(r.cost_of_debt_at)));
    // The two amounts are dereferenced in the other branch, which relies on both weights being
    // present only when equity value and net debt were both entered.
    if (!r.weight_equity || !r.weight_debt) {
        weights_label_->setText(QStringLiteral("weights — (no capital base entered)"));
    } else {
        const std::optional<double> debt = in.value(QStringLiteral("debt"));
        // inputs() returns net debt as typed, so the floor at zero that result() applies is
        // repeated here. With equity of 300 and net debt of -50 the capital reads 300, in line
        // with the weights, not 250.
        const double capital = *in.value(QStringLiteral("equity_mv")) + std::max(0.0, *debt);
        QString text = QStringLiteral("weights  E %1%  ·  D %2%  ·  capital %3")
                           .arg(QString::number(*r.weight_equity * 100.0, 'f', 1),
                                QString::number(*r.weight_debt * 100.0, 'f', 1), fmt_abbrev(capital));
        if (!currency_.isEmpty()) text += QLatin1Char(' ') + currency_;
        weights_label_->setText(text);
    }

    // The status is collected in a fixed order: refused entries, the load failure, notes from the
    // payload, the net-cash remark, then what is still missing. Several can appear at once, joined
    // by the separator.
    QStringList pieces;
    const QStringList refused = field_refusals(*fields_);
    pieces << refused;
    if (!load_error_.isEmpty()) pieces << load_error_;
    pieces << notes_;
    const std::optional<double> debt = in.value(QStringLiteral("debt"));
    if (debt && *debt < 0.0)
        pieces << QStringLiteral("net debt below zero counts as 0 — a net-cash company is financed by equity");
    // Empty fields are mentioned only while there is no WACC; once a result exists, a blank input
    // is not reported.
    if (!r.wacc) {
        QStringList missing;
        for (const Field& f : FIELDS())
            if (!in.value(f.key)) missing << bare_caption(f.caption);
        // Three missing fields are listed by caption, while four become "4 fields still empty",
        // which keeps the line short.
        if (missing.size() > NAMED_MISSING)
            pieces << QStringLiteral("%1 fields still empty").arg(missing.size());
        else if (!missing.isEmpty())
            pieces << QStringLiteral("needs %1").arg(missing.join(QStringLiteral(", ")));
    }
    if (pieces.isEmpty()) pieces << QStringLiteral("model inputs editable — edits recompute, nothing refetches");
    // Only a refused entry or a failed load marks the status as an error. Notes, the net-cash
    // remark and missing fields stay ordinary text.
    show_status(pieces.join(SEP), !load_error_.isEmpty() || !refused.isEmpty());
}

// Shows the source of the stored prefill and does not follow edits, so a field changed by hand
// keeps the source text it was loaded with.
void WaccPanel::render_sources()
{
    const WaccPayload p = payload_.value_or(WaccPayload{});
    KvEntries entries;
    for (const Field& f : FIELDS())
        entries.push_back({bare_caption(f.caption), p.sources.value(f.source_key, QStringLiteral("not stored"))});
    fill_kv(sources_, entries);
}

// Each value falls back to its own placeholder when the payload lacks it. The currency comes from
// the member, which is why reset() sets it before calling this.
void WaccPanel::render_assumptions()
{
    const WaccPayload p = payload_.value_or(WaccPayload{});
    const QStringList& rows = ASSUMPTION_ROWS();
    auto text_or_dash = [](const QString& t) { return t.trimmed().isEmpty() ? MISSING_TEXT : t; };
    QString beta_window = MISSING_TEXT;
    // A window of zero years counts as none and shows the placeholder instead of "0y weekly".
    if (p.beta_window_years && *p.beta_window_years != 0.0)
        beta_window = QStringLiteral("%1y weekly").arg(QString::number(*p.beta_window_years, 'g', 6));
    QString statutory = MISSING_TEXT;
    // The two possible sources use different units: the first is already in percent and printed as
    // it is, the second is a fraction, so 0.22 becomes "22.0%". The percent figure wins when both
    // are present.
    if (p.statutory_tax_rate_pct)
        statutory = QString::number(*p.statutory_tax_rate_pct, 'f', 1) + QLatin1Char('%');
    else if (p.inputs_statutory_tax_rate)
        statutory = QString::number(*p.inputs_statutory_tax_rate * 100.0, 'f', 1) + QLatin1Char('%');
    const KvEntries entries = {
        {rows[0], text_or_dash(p.country)},
        {rows[1], p.sovereign_edition.value_or(QStringLiteral("none stored"))},
        {rows[2], p.constant_erp ? QString::number(*p.constant_erp * 100.0, 'f', 2) + QStringLiteral("% (SCR/FA)")
                                 : MISSING_TEXT},
        {rows[3], p.benchmark.value_or(QStringLiteral("none wired"))},
        {rows[4], beta_window},
        {rows[5], p.sources.value(QStringLiteral("rf"), QStringLiteral("not stored"))},
        {rows[6], text_or_dash(currency_)},
        {rows[7], statutory},
    };
    fill_kv(assumptions_, entries);
}

}  // namespace functions::company
