/*
 * Values a share from its projected dividends and shows the schedule behind the number. A load
 * blanks the four prefilled fields, sends three requests, and lets each answer write its own
 * fields and notes, in whatever order they arrive. Edits, answers and a reset all end in
 * recompute(), which reads the field texts again, runs the dividend model and redraws schedule,
 * headline, valuation block and status line. The fields are the only store of the inputs; beside
 * them the panel keeps the notes, the failed keys, the currency and the prefilled values.
 */
#include "functions/company/ddm_panel.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/company/calc_fields.h"
#include "functions/company/dividends_payload.h"
#include "functions/company/wacc_payload.h"
#include "payloads/price_payloads.h"
#include "core/palette.h"
#include "widgets/board_model.h"
#include "widgets/calculator_frame.h"
#include "widgets/field_grid.h"
#include "core/formatters.h"
#include "widgets/in_place.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/rail_scroll.h"
#include "widgets/table_view.h"

namespace functions::company {
namespace {

// Has to stay above FOOTNOTE, which joins its pieces with it during start-up: the globals of one
// source file are initialised in the order they are defined.
const QString SEP = QStringLiteral(" · ");
constexpr int FIELD_WIDTH = 120;
constexpr int FIELDS_PER_ROW = 4;
// The rail keeps this much width beside the four fields of a half-width dock.
constexpr int RAIL_MIN_WIDTH = 240;

// One key names a field in the grid, in FIELDS() and in prefilled_. The schedule columns spell
// some of their keys the same way but are a separate set.
const QString DPS = QStringLiteral("dps");
const QString DISCOUNT = QStringLiteral("discount");
const QString GROWTH = QStringLiteral("growth");
const QString STAGE1 = QStringLiteral("stage1");
const QString FADE = QStringLiteral("fade");
const QString TERMINAL = QStringLiteral("terminal");
const QString PRICE = QStringLiteral("price");
// Note keys, in the order the status line shows them.
const QString NOTE_DPS = QStringLiteral("dps");
const QString NOTE_GROWTH = QStringLiteral("growth");
const QString NOTE_PRICE = QStringLiteral("price");
// The discount field's note has a key of its own, so a note key cannot be used as a field key.
// failed_ holds note keys too.
const QString NOTE_RE = QStringLiteral("re");
// render_status() walks this list and not the map, so a note stored under a key that is absent
// here would never be shown.
const QStringList NOTE_ORDER = {NOTE_DPS, NOTE_GROWTH, NOTE_PRICE, NOTE_RE};

const QString FOOTNOTE = QStringList{
    QStringLiteral("every field is editable and recomputes locally — nothing refetches"),
    QStringLiteral("the prefills are stored data only, so no provider quota is spent opening this panel"),
    QStringLiteral("base DPS is the *trailing* twelve months, so year 1 already grows: this is BDVD's convention and "
                   "the two panels project the same first payment from the same base"),
    QStringLiteral("stage-1 growth is held flat for the stage-1 years, then fades **linearly** to the terminal rate "
                   "over the fade years — every intermediate rate is a row in the schedule rather than an assumption "
                   "you have to trust"),
    QStringLiteral("the cost of equity prefills from WACC's CAPM build-up — the country's 10-year yield plus beta "
                   "times the equity risk premium of the stored edition of country premia; change it here and the "
                   "value moves, change it in WACC and neither panel affects the other"),
    QStringLiteral("the terminal leg is Gordon and needs the discount rate above the terminal growth — at or below it "
                   "the sum diverges, so the panel prints no value at all instead of the enormous number the "
                   "arithmetic would give"),
    QStringLiteral("a terminal growth above long-run nominal GDP is allowed and flagged: a company compounding faster "
                   "than the economy forever eventually is the economy"),
    QStringLiteral("a name paying no dividend has no DDM, and that is a fact about the model rather than about the "
                   "company"),
    QStringLiteral("indicative model output from your own inputs — not a price target"),
    QStringLiteral("Ctrl+E exports the schedule"),
}.join(SEP);

QString two(const std::optional<double>& v) { return fmt_fixed(v, 2); }

// A column's foreground is a function of the cell's value; this one ignores the value, which gives
// the whole column one colour.
QVariant muted(const QVariant&) { return MUTED; }

// The keys are the ones recompute() puts into each BoardRow, so the two lists have to be changed
// together.
ColumnSpecs schedule_columns()
{
    const auto price = [](const QVariant& v) { return fmt_price(v); };
    return {
        ColumnSpec{QStringLiteral("year"), QStringLiteral("Year")},
        ColumnSpec{.key = QStringLiteral("growth"), .title = QStringLiteral("Growth %"), .align = QStringLiteral("right"),
                   .formatter = [](const QVariant& v) { return fmt_fixed(v, 2); }},
        ColumnSpec{.key = QStringLiteral("dps"), .title = QStringLiteral("DPS"), .align = QStringLiteral("right"),
                   .formatter = price},
        ColumnSpec{.key = QStringLiteral("discount_factor"), .title = QStringLiteral("Discount"),
                   .align = QStringLiteral("right"), .formatter = [](const QVariant& v) { return fmt_fixed(v, 3); },
                   .foreground = muted},
        ColumnSpec{.key = QStringLiteral("pv"), .title = QStringLiteral("PV"), .align = QStringLiteral("right"),
                   .formatter = price},
        ColumnSpec{.key = QStringLiteral("cumulative_pv"), .title = QStringLiteral("Cum. PV"),
                   .align = QStringLiteral("right"), .formatter = price, .foreground = muted},
    };
}

}  // namespace

// This table drives the grid, the defaults, the decimals and the captions named as missing. A
// field with a default is a stage value: a reload leaves it alone and a reset rewrites it. A field
// without one is filled by an answer, and refresh() has to list its key to blank it.
const QList<DdmPanel::Field>& DdmPanel::FIELDS()
{
    static const QList<Field> fields = {
        {DPS, QStringLiteral("base DPS (12m)"), 4, std::nullopt},
        {DISCOUNT, QStringLiteral("cost of equity %"), 2, std::nullopt},
        {GROWTH, QStringLiteral("stage-1 growth %"), 2, std::nullopt},
        {STAGE1, QStringLiteral("stage-1 years"), 0, 5.0},
        {FADE, QStringLiteral("fade years"), 0, 5.0},
        {TERMINAL, QStringLiteral("terminal growth %"), 2, 2.0},
        {PRICE, QStringLiteral("price"), 4, std::nullopt},
    };
    return fields;
}

// render_valuation() takes the captions by index, so their order is fixed, and their number
// decides how many rows the valuation block is built with.
const QStringList& DdmPanel::VALUE_ROWS()
{
    static const QStringList rows = {QStringLiteral("PV of dividends"), QStringLiteral("Terminal value"),
                                     QStringLiteral("PV of terminal"),  QStringLiteral("Value per share"),
                                     QStringLiteral("Market price"),    QStringLiteral("Upside")};
    return rows;
}

DdmPanel::DdmPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    QList<FieldSpec> specs;
    for (const Field& f : FIELDS()) specs.push_back({f.key, f.caption});
    CalculatorFrame calc =
        begin_calculator(this, {.title = QStringLiteral("DDM — Dividend Discount Model"),
                                .reset_tip = QStringLiteral("restore the default stage values and the stored prefills"),
                                .fields = specs,
                                .fields_per_row = FIELDS_PER_ROW,
                                .field_width = FIELD_WIDTH,
                                .rail_min_width = RAIL_MIN_WIDTH});
    reload_button_ = calc.reload;
    reset_button_ = calc.reset;
    fields_ = calc.fields;
    value_label_ = result_label(MISSING_TEXT, TONE_ACCENT, QStringLiteral("calcValue"));
    split_label_ = result_label(QString(), TONE_MUTED, QStringLiteral("split_label"));
    calc.column->addWidget(value_label_);
    calc.column->addWidget(split_label_);
    schedule_ = new BoardModel(schedule_columns(), this);
    schedule_->setObjectName(QStringLiteral("schedule"));
    // Each block made in the widget it stays in: a table moved after it was measured is styled
    // again, whole.
    SectionBox* section = section_box(
        QStringLiteral("Schedule"), calc.left,
        [&](QWidget* box) {
            schedule_view_ = make_table_view(schedule_, {.export_panel = this, .parent = box});
            schedule_view_->setObjectName(QStringLiteral("schedule_view"));
            return schedule_view_;
        },
        {.align_left = true});
    calc.column->addWidget(section, 1);

    auto [valuation_box, valuation] = kv_box(QStringLiteral("Valuation"), int(VALUE_ROWS().size()));
    valuation_box->setObjectName(QStringLiteral("valuation_box"));
    valuation_ = valuation;
    calc.rail.blocks->addWidget(valuation_box);
    // The stretch takes the spare height of the rail, which keeps the valuation block at the top.
    calc.rail.blocks->addStretch(1);
    status_ = end_calculator(calc, FOOTNOTE);

    // The defaults go in before edited is connected, and the first recompute() comes last because
    // it draws into the labels, the model, the valuation rows and the status line, which must all
    // exist by then.
    write_defaults();
    connect(fields_, &FieldGrid::edited, this, [this] { recompute(); });
    connect(reset_button_, &QPushButton::clicked, this, [this] { reset(); });
    recompute();
}

// Qt deletes child widgets in the base class destructor, when members such as notes_ are already
// gone. Cutting the grid's connections here, while both sides are whole, keeps a late signal out
// of recompute().
DdmPanel::~DdmPanel()
{
    fields_->disconnect(this);
}

QLabel* DdmPanel::status_label() const { return status_; }

QAbstractItemModel* DdmPanel::main_model() const { return schedule_; }

QString DdmPanel::display_title() const
{
    // The outer trim removes the space left behind by a blank symbol, so the title then reads
    // plain "DDM".
    if (security_) return QStringLiteral("DDM %1").arg(security_->symbol().trimmed()).trimmed();
    return QStringLiteral("DDM");
}

// Touches only the fields that have a default and does not recompute; the caller does that once
// its other fields are written.
void DdmPanel::write_defaults()
{
    for (const Field& f : FIELDS())
        if (f.default_) fields_->set_text(f.key, field_text(*f.default_, f.decimals));
}

void DdmPanel::write_prefill(const QString& key, double value)
{
    for (const Field& f : FIELDS())
        if (f.key == key) fields_->set_text(key, field_text(value, f.decimals));
    // Kept as the full number for a later reset. The model never sees it: num() reads the field's
    // text back, so the calculation uses what field_text() wrote. There is no recompute here,
    // which lets a handler write two fields and redraw once.
    prefilled_.insert(key, value);
}

// A field the last load could not prefill is emptied, so a number typed there by hand is lost.
// Nothing is requested, and the notes and the error colour of the load stay.
void DdmPanel::reset()
{
    write_defaults();
    for (const Field& f : FIELDS()) {
        if (f.default_) continue;
        const auto it = prefilled_.constFind(f.key);
        fields_->set_text(f.key, it != prefilled_.constEnd() ? field_text(*it, f.decimals) : QString());
    }
    recompute();
}

void DdmPanel::refresh()
{
    // A security without an id is refused as well, since the id is part of each request path. The
    // fields and the results on screen are left as they were.
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("DDM needs a symbol — try “EQNR:OL DDM”"), true);
        return;
    }
    // Cleared before the requests go out, because the answers add to this state one by one and
    // would otherwise mix with the previous security's notes, currency and prefills.
    notes_.clear();
    failed_.clear();
    currency_.clear();
    prefilled_.clear();
    // The prefilled fields wait for their new answers; the stage values stay as typed.
    for (const QString& key : {DPS, GROWTH, DISCOUNT, PRICE}) fields_->set_text(key, QString());
    // Redraws from the emptied fields, so the old results do not stand beside the new symbol while
    // the answers are on their way.
    recompute();
    // Has to follow recompute(), which writes the status line itself and would overwrite this
    // text. The first answer or failure to arrive replaces it.
    show_status(QStringLiteral("loading prefills…"));

    const QString base = QStringLiteral("/v1/securities/%1").arg(*security_->id());
    // Builds the error handler of one request. It copies key and what, because it runs after
    // refresh() has returned, and it marks the key as failed before calling note(), whose redraw
    // already looks at failed_ to choose the colour.
    auto failure = [this](const QString& key, const QString& what) {
        return [this, key, what](const ApiError& e) {
            failed_.insert(key);
            note(key, QStringLiteral("%1 unavailable (%2)").arg(what, e.text()));
        };
    };
    // This one answer feeds both the base DPS and the growth field, so its failure leaves both
    // blank under the single dividend note.
    api().get(
        *this, base + QStringLiteral("/dividends"),
        [this](const Json& a) {
            prefill_dividends(a);
        },
        failure(NOTE_DPS, QStringLiteral("dividend history")));
    api().get(
        *this, base + QStringLiteral("/wacc"),
        [this](const Json& a) {
            prefill_discount(a);
        },
        failure(NOTE_RE, QStringLiteral("cost of equity")));
    api().get(
        *this, base + QStringLiteral("/eod"), {{QStringLiteral("adjusted"), QStringLiteral("split")}},
        [this](const Json& a) {
            prefill_price(a);
        },
        failure(NOTE_PRICE, QStringLiteral("price")));
}

// Stores the text, replacing an older one under the same key, and redraws. Handlers with more to
// write insert into notes_ directly instead and recompute once at their end.
void DdmPanel::note(const QString& key, const QString& text)
{
    notes_.insert(key, text);
    recompute();
}

void DdmPanel::prefill_dividends(const Json& answer)
{
    const DividendsPayload p = read_dividends(answer);
    currency_ = p.currency;
    // The currency is taken before this check, so figures worked out from a base typed by hand
    // still carry it. With fewer than two dividends neither DPS nor growth is prefilled.
    if (p.dividends.size() < 2) {
        note(NOTE_DPS, QStringLiteral("under two paid dividends — DDM needs a stream, enter by hand"));
        return;
    }
    // Read once, so that the trailing twelve months and the complete years are measured from the
    // same day.
    const QDate today = app_clock::today();
    const std::vector<dividends::DividendRow> rows = p.rows();
    if (const std::optional<double> dps = dividends::trailing_dps(rows, today))
        write_prefill(DPS, *dps);
    else
        notes_.insert(NOTE_DPS, QStringLiteral("nothing paid in the last 12 months"));
    // The rate is a fraction and the field holds percent: 0.065 is written as 6.5. A span of three
    // years passes without a note; a rate taken over 5 years is announced as "growth is the 5Y DPS
    // CAGR".
    if (const std::optional<CagrPick> g = fallback_cagr(dividends::yearly_totals(rows), today)) {
        write_prefill(GROWTH, g->rate * 100.0);
        if (g->years != 3) notes_.insert(NOTE_GROWTH, QStringLiteral("growth is the %1Y DPS CAGR").arg(g->years));
    } else {
        notes_.insert(NOTE_GROWTH, QStringLiteral("no complete-year DPS CAGR — growth is yours"));
    }
    recompute();
}

void DdmPanel::prefill_discount(const Json& answer)
{
    const WaccPayload p = read_wacc(answer);
    if (!p.cost_of_equity) {
        note(NOTE_RE, QStringLiteral("no CAPM cost of equity stored — enter a discount rate"));
        return;
    }
    // Turns the fraction into percent, 0.084 into 8.4. The note then names what the rate rests on:
    // an unknown benchmark reads "?", and the premium edition is left out when there is none. It
    // is information and not a failure, so it does not colour the status line.
    write_prefill(DISCOUNT, *p.cost_of_equity * 100.0);
    QString text = QStringLiteral("Re from WACC (β vs %1").arg(p.benchmark.value_or(QStringLiteral("?")));
    if (p.sovereign_edition) text += QStringLiteral(", ERP %1").arg(*p.sovereign_edition);
    text += QLatin1Char(')');
    notes_.insert(NOTE_RE, text);
    recompute();
}

// The price never enters the model; it only feeds the market price and upside rows. Without a bar
// the field stays blank, as refresh() left it, and the value per share is still worked out.
void DdmPanel::prefill_price(const Json& answer)
{
    // The reader drops bars without a readable close, so the last bar left is the newest
    // readable close.
    const EodPayload p = read_eod(answer);
    if (p.bars.empty()) {
        note(NOTE_PRICE, QStringLiteral("no stored close — enter a price to compare"));
        return;
    }
    write_prefill(PRICE, p.bars.back().close);
    recompute();
}

std::optional<double> DdmPanel::num(const QString& key) const { return field_number(fields_->text(key)); }

// When field_count() yields nothing the stage counts as 0 years, so the model always gets a plain
// number. The accepted range runs from 0 to MAX_DDM_YEARS.
int DdmPanel::years(const QString& key) const
{
    return field_count(fields_->text(key), 0, dividends::MAX_DDM_YEARS).value_or(0);
}

// Rates are handed over in percent, as typed, and an input without a number is passed on empty,
// which leaves the decision to the model.
dividends::DdmResult DdmPanel::result() const
{
    return dividends::ddm_value({.dps = num(DPS),
                                 .discount_pct = num(DISCOUNT),
                                 .growth_pct = num(GROWTH),
                                 .terminal_pct = num(TERMINAL),
                                 .stage1_years = years(STAGE1),
                                 .fade_years = years(FADE)});
}

// Writes no field and sends no request, so it can run on each edit without setting off another
// one. It may be called with any mix of blank and filled fields.
void DdmPanel::recompute()
{
    const dividends::DdmResult r = result();
    const std::optional<double> price = num(PRICE);

    BoardEntries rows;
    for (const dividends::DdmRow& row : r.rows)
        rows.push_back(BoardRow{{QStringLiteral("year"), row.year},
                                {QStringLiteral("growth"), row.growth},
                                {QStringLiteral("dps"), row.dps},
                                {QStringLiteral("discount_factor"), row.discount_factor},
                                {QStringLiteral("pv"), row.pv},
                                {QStringLiteral("cumulative_pv"), row.cumulative_pv}});
    schedule_->set_rows(rows);

    const QString suffix = currency_.isEmpty() ? QString() : QLatin1Char(' ') + currency_;
    value_label_->setText(r.value ? QStringLiteral("Value per share %1%2").arg(two(r.value), suffix)
                                  : QStringLiteral("Value per share —"));
    if (r.rows.empty()) {
        split_label_->setText(QString());
    } else if (r.value && *r.value != 0.0 && r.pv_explicit) {
        // With 40 from the explicit years in a value of 160, p is 25 and the line gives 25% to
        // those years and 75% to the terminal value. The test for zero above guards this division.
        const double p = *r.pv_explicit / *r.value * 100.0;
        split_label_->setText(QStringLiteral("%1% of the value is the %2 explicit years, %3% is the terminal value")
                                  .arg(QString::number(p, 'f', 0))
                                  .arg(r.rows.size())
                                  .arg(QString::number(100.0 - p, 'f', 0)));
    } else {
        // A schedule without a usable total, as when the terminal leg is undefined, still says
        // what its explicit years are worth.
        split_label_->setText(QStringLiteral("explicit years alone are worth %1%2").arg(two(r.pv_explicit), suffix));
    }
    render_valuation(r, price);
    render_status(r);
}

void DdmPanel::render_valuation(const dividends::DdmResult& r, const std::optional<double>& price)
{
    const QString suffix = currency_.isEmpty() ? QString() : QLatin1Char(' ') + currency_;
    // A missing amount is the bare dash, without the currency behind it.
    auto money = [&suffix](const std::optional<double>& v) { return v ? two(v) + suffix : MISSING_TEXT; };
    QString terminal = MISSING_TEXT;
    // Tells two gaps apart: with a schedule but no defined terminal leg the row gives the reason,
    // and without a schedule it is only a dash.
    if (r.terminal_defined)
        terminal = money(r.terminal_value);
    else if (!r.rows.empty())
        terminal = QStringLiteral("undefined (g ≥ Re)");
    std::optional<double> upside;
    // A value of 120 against a price of 100 gives 20.0. A missing or zero price gives no upside at
    // all, shown in white, while an upside of exactly 0 is green.
    if (r.value && price && *price != 0.0) upside = (*r.value / *price - 1.0) * 100.0;
    const QString upside_colour = !upside ? WHITE : (*upside >= 0.0 ? UP_GREEN : DOWN_RED);
    const QStringList& keys = VALUE_ROWS();
    fill_kv(valuation_, {{keys[0], money(r.pv_explicit)},
                         {keys[1], terminal},
                         {keys[2], money(r.pv_terminal)},
                         {keys[3], money(r.value)},
                         {keys[4], money(price)},
                         {keys[5], fmt_signed_pct_direct(upside, 1), upside_colour}});
}

void DdmPanel::render_status(const dividends::DdmResult& r)
{
    const std::optional<double> discount = num(DISCOUNT);
    const std::optional<double> terminal = num(TERMINAL);
    QStringList pieces;
    const QStringList refused = field_refusals(*fields_);
    pieces << refused;
    // The two warnings exclude each other and divergence comes first: a terminal growth of 9
    // against a discount of 8 reports only that, while 4 against 8 gets the milder remark, since
    // the threshold itself is included.
    if (!r.rows.empty() && !r.terminal_defined && discount && terminal) {
        pieces << QStringLiteral("terminal growth %1% is not below the %2% discount rate — Gordon diverges, so no value "
                                 "is shown")
                      .arg(QString::number(*terminal, 'f', 2), QString::number(*discount, 'f', 2));
    } else if (terminal && *terminal >= TERMINAL_WARN_PCT) {
        pieces << QStringLiteral("terminal growth %1% compounds forever — above long-run nominal GDP the perpetuity "
                                 "outgrows the economy")
                      .arg(QString::number(*terminal, 'f', 2));
    }
    // Without a schedule the line names the inputs that have no number. The price is passed over
    // because the model does not need it.
    if (r.rows.empty()) {
        QStringList missing;
        for (const Field& f : FIELDS())
            if (f.key != PRICE && !num(f.key)) missing << bare_caption(f.caption);
        if (!missing.isEmpty()) pieces << QStringLiteral("needs %1").arg(missing.join(QStringLiteral(", ")));
    }
    for (const QString& key : NOTE_ORDER)
        if (notes_.contains(key)) pieces << notes_.value(key);
    if (pieces.isEmpty()) pieces << QStringLiteral("model inputs editable — edits recompute locally");
    // The error colour marks a failed request or a refused field. A note such as "nothing paid in
    // the last 12 months" does not raise it, and a failure keeps it through later edits.
    show_status(pieces.join(SEP), !failed_.isEmpty() || !refused.isEmpty());
}

}  // namespace functions::company
