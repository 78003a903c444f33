/*
 * Loads money-market rates and funding spreads, keeps them in one view state and paints every
 * table, box and chart from it. The free mmr_ functions turn that state into rows, entries and
 * status text without touching widgets; the panel does the requests and the drawing. refresh
 * clears the state and sends one request per category plus one for the spreads. Each answer must
 * carry the current generation, fills its part, lowers the pending count by one and asks for a
 * repaint. The selected spread outlives a refresh and links the stress table, the rail, the ribbon
 * and the chart.
 */
#include "functions/macro/mmr_panel.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/macro/curve_country_box.h"
#include "core/palette.h"
#include "core/formatters.h"
#include "widgets/hover_select.h"
#include "widgets/multi_line_chart.h"
#include "widgets/rail_scroll.h"
#include "widgets/table_view.h"
#include "widgets/panel_frame.h"

namespace functions::macro {
namespace {

const QString SEP = QStringLiteral(" · ");
const QString MINUS = QStringLiteral("\u2212");
const QString WARN = QStringLiteral("\u26a0");
constexpr int RAIL_MIN_WIDTH = 230;
const QString MALFORMED = QStringLiteral("malformed answer");
constexpr int MIN_STRESS_WIDTH = 320;

// Keeps an absent number as an invalid QVariant, so a cell can tell "no value" from a true 0 bp.
QVariant opt(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }

QString bp(const std::optional<double>& v) { return v ? fmt_bp_delta(*v, 1) : MISSING_TEXT; }

// Model cells arrive as QVariant, so the raw value goes back to an optional number first and then
// shares the missing-value rule of bp.
QString bp_cell(const QVariant& raw) { return bp(to_float(raw)); }

QString pct_cell(const QVariant& raw) { return fmt_pct_direct(raw, 2); }

QString with_bp(const std::optional<double>& v) { return v ? bp(v) + QStringLiteral(" bp") : MISSING_TEXT; }

QString th(const std::optional<double>& rank) { return rank ? fmt_int(*rank) + QStringLiteral("th") : MISSING_TEXT; }

ColumnSpec right(const QString& key, const QString& title, CellFormatter formatter, bool updown = false)
{
    return ColumnSpec{.key = key, .title = title, .align = QStringLiteral("right"), .formatter = std::move(formatter),
                      .updown = updown};
}

// Works on the finished cell text, not on a flag. It depends on mmr_rate_rows putting WARN at the
// very start of the date, so a change to that prefix must be made in both places.
QVariant stale_red(const QVariant& raw)
{
    if (raw.toString().startsWith(WARN)) return DOWN_RED;
    return {};
}

ColumnSpecs rate_columns()
{
    ColumnSpec date{.key = QStringLiteral("date"), .title = QStringLiteral("Date"), .align = QStringLiteral("right"),
                    .foreground = stale_red};
    return {
        ColumnSpec{QStringLiteral("series"), QStringLiteral("Series")},
        right(QStringLiteral("rate"), QStringLiteral("Rate"), pct_cell),
        right(QStringLiteral("prev"), QStringLiteral("Prev"), pct_cell),
        right(QStringLiteral("change_bp"), QStringLiteral("Δbp"), bp_cell, true),
        date,
    };
}

ColumnSpecs stress_columns()
{
    // The visible cell and its tooltip come from different row keys: Spread shows label and
    // explains itself with caption, and Legs shows the two rates and names their series through
    // legs_tip.
    ColumnSpec label{QStringLiteral("label"), QStringLiteral("Spread")};
    label.tooltip_key = QStringLiteral("caption");
    ColumnSpec legs{QStringLiteral("legs"), QStringLiteral("Legs")};
    legs.tooltip_key = QStringLiteral("legs_tip");
    return {
        label,
        legs,
        right(QStringLiteral("value"), QStringLiteral("bp"), bp_cell, true),
        right(QStringLiteral("change"), QStringLiteral("Δ1d"), bp_cell, true),
        right(QStringLiteral("percentile"), QStringLiteral("%ile"), [](const QVariant& raw) { return fmt_int(raw); }),
        right(QStringLiteral("high_1m"), QStringLiteral("1M hi"), bp_cell),
        right(QStringLiteral("low_1m"), QStringLiteral("1M lo"), bp_cell),
        right(QStringLiteral("stdev"), QStringLiteral("σ"), bp_cell),
        right(QStringLiteral("extreme"), QStringLiteral("Window extreme"), default_formatter),
    };
}

bool plain_word(const QString& token)
{
    // Accepts 1 to 32 characters and requires a letter or digit first. Spaces fail, so a country
    // or category cannot turn into extra words in the command built by mmr_drill.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_.\\-]{0,31}$"));
    return re.match(token).hasMatch();
}

QString window_of(const QString& label)
{
    // Maps the box text to a label from the table, or to the default when it matches none, so that
    // from_date has a window to look up.
    for (const MmrWindow& w : MMR_WINDOWS())
        if (w.label == label) return w.label;
    return MMR_DEFAULT_WINDOW;
}

}  // namespace

// Fixed text: the counts and dates quoted in it are not computed from the loaded answers.
const QString MmrPanel::FOOTNOTE = QStringLiteral(
    "rates come straight from the server catalog, so a new series appears here with no client change · Δbp is "
    "(latest − previous) × 100 and a ⚠ date is a series past its cadence · funding spreads are derived at read time "
    "from these same rows, never ingested: the cataloged EFFR is FRED DFF and repeats Friday's rate through the "
    "weekend, so the join is inner — 3,055 EFFR days to SOFR's 2,089 since 2018-04-03, and zero days the other way · "
    "the reading is a PERCENTILE because SOFR−EFFR's 8.3bp sigma IS one session (2019-09-17, +295bp) · BGCR−TGCR is "
    "quiet on purpose: an eight-year range of ±1bp is the finding that general collateral has never fragmented · "
    "month-ends are the signature, and 2025 printed 30 sessions beyond ±10bp against zero in 2021 and 2023 · "
    "double-click a rate for ECST, click a spread to chart it · Ctrl+E exports");

const QStringList& MMR_CATEGORIES()
{
    // One request is sent per entry, and refresh counts them into pending. The order is also the
    // order of the merged rates, with policy rates ahead of reference rates.
    static const QStringList all = {QStringLiteral("policy_rate"), QStringLiteral("reference_rate")};
    return all;
}

const QList<QPair<QString, QString>>& MMR_COUNTRY_CURRENCY()
{
    // Serves twice: it translates a country into its section heading, and its order is the order
    // of the sections in the rates table.
    static const QList<QPair<QString, QString>> all = {{QStringLiteral("US"), QStringLiteral("USD")},
                                                       {QStringLiteral("EA"), QStringLiteral("EUR")},
                                                       {QStringLiteral("GB"), QStringLiteral("GBP")},
                                                       {QStringLiteral("NO"), QStringLiteral("NOK")},
                                                       {QStringLiteral("CA"), QStringLiteral("CAD")}};
    return all;
}

const QList<MmrWindow>& MMR_WINDOWS()
{
    // Lengths are calendar days counted back from today. 366 days before 2025-03-01 is 2024-02-29,
    // so 1Y covers a full year. FULL is bounded too, at 3,652 days or about ten years.
    static const QList<MmrWindow> all = {{QStringLiteral("1Y"), 366},
                                         {QStringLiteral("2Y"), 731},
                                         {QStringLiteral("5Y"), 1827},
                                         {QStringLiteral("FULL"), 3652}};
    return all;
}

QList<MacroLatestRow> mmr_merged(const MmrView& view)
{
    QList<MacroLatestRow> out;
    // A category that has not arrived or has failed contributes an empty list, so the rates
    // already received can still be shown.
    for (const QString& category : MMR_CATEGORIES()) out << view.by_category.value(category);
    return out;
}

std::optional<QString> mmr_drill(const MacroLatestRow& row)
{
    const QString country = row.country.trimmed();
    const QString category = row.category.trimmed();
    // An empty country or category is allowed and simply drops out; a non-empty one that is not a
    // plain word cancels the drill for this row.
    if ((!country.isEmpty() && !plain_word(country)) || (!category.isEmpty() && !plain_word(category))) return std::nullopt;
    // simplified closes the gap that an empty part leaves: no country with policy_rate gives "ECST
    // policy_rate" with single spacing.
    return QStringLiteral("ECST %1 %2").arg(country, category).simplified();
}

BoardEntries mmr_rate_rows(const QList<MacroLatestRow>& merged)
{
    // The groups hold pointers into merged, so that list must live until the rows are built. Rows
    // keep their merged order inside a group.
    QMap<QString, QList<const MacroLatestRow*>> groups;
    for (const MacroLatestRow& r : merged) {
        QString group = r.country.isEmpty() ? QStringLiteral("?") : r.country;
        // A country without a table entry keeps its own code as the heading, and a row without a
        // country goes under "?".
        for (const auto& [country, currency] : MMR_COUNTRY_CURRENCY())
            if (country == r.country) group = currency;
        groups[group].push_back(&r);
    }
    QStringList order;
    // Known currencies come first in table order, and those with no rows get no heading. Other
    // groups follow in sorted order after them.
    for (const auto& pair : MMR_COUNTRY_CURRENCY())
        if (groups.contains(pair.second)) order << pair.second;
    QStringList rest;
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it)
        if (!order.contains(it.key())) rest << it.key();
    std::sort(rest.begin(), rest.end());
    order << rest;

    BoardEntries rows;
    for (const QString& group : order) {
        rows.push_back(SectionRow{group});
        for (const MacroLatestRow* r : groups.value(group)) {
            QString series = r->key == MMR_EFFR_KEY ? MMR_EFFR_LABEL : !r->title.isEmpty() ? r->title : r->key;
            std::optional<double> change;
            // Rates are in percent, so the difference is multiplied by 100: 4.33 after 4.08 is 25
            // bp. If either side is missing, the change stays absent instead of being measured
            // against zero.
            if (r->value && r->prev_value) change = (*r->value - *r->prev_value) * 100.0;
            QString date = r->date.isEmpty() ? MISSING_TEXT : r->date;
            // The warning goes in front of whatever date text there is, the missing-value text
            // included. stale_red looks for it there.
            if (r->stale) date = WARN + QLatin1Char(' ') + date;
            BoardRow row{{QStringLiteral("series"), series},
                         {QStringLiteral("key"), r->key},
                         {QStringLiteral("rate"), opt(r->value)},
                         {QStringLiteral("prev"), opt(r->prev_value)},
                         {QStringLiteral("change_bp"), opt(change)},
                         {QStringLiteral("date"), date}};
            // Set only when a command could be formed, so a row whose country or category was
            // refused carries no command.
            if (const auto command = mmr_drill(*r)) row.set(QStringLiteral("command"), *command);
            rows.push_back(row);
        }
    }
    return rows;
}

BoardEntries mmr_stress_rows(const QList<StressSpread>& stress)
{
    BoardEntries rows;
    for (const StressSpread& s : stress) {
        std::optional<double> change;
        // Spreads are already in basis points, so unlike the rates there is no factor of 100: 5.0
        // after 3.0 is a change of 2.0.
        if (s.value && s.prev) change = *s.value - *s.prev;
        QString extreme = MISSING_TEXT;
        // The date is optional here; trimmed removes the space left behind when it is empty.
        if (s.extreme_value) extreme = QStringLiteral("%1 %2").arg(fmt_signed(*s.extreme_value, 0), s.extreme_date).trimmed();
        rows.push_back(BoardRow{
            {QStringLiteral("key"), s.key},
            {QStringLiteral("label"), s.label},
            {QStringLiteral("caption"), s.caption},
            {QStringLiteral("legs"), QStringLiteral("%1 %2 %3").arg(fmt_pct_direct(s.long_.value, 2), MINUS,
                                                                   fmt_pct_direct(s.short_.value, 2))},
            {QStringLiteral("legs_tip"), QStringLiteral("%1 minus %2, on days both printed").arg(s.long_.key, s.short_.key)},
            {QStringLiteral("value"), opt(s.value)},
            {QStringLiteral("change"), opt(change)},
            {QStringLiteral("percentile"), opt(s.percentile)},
            {QStringLiteral("high_1m"), opt(s.high_1m)},
            {QStringLiteral("low_1m"), opt(s.low_1m)},
            {QStringLiteral("stdev"), opt(s.stdev)},
            {QStringLiteral("extreme"), extreme}});
    }
    return rows;
}

QString mmr_stress_note(const QString& window)
{
    return QStringLiteral("derived at read time over the %1 window · inner join per spread · %ile ranks, σ says how much a "
                          "rank is worth")
        .arg(window);
}

bool mmr_wide(const std::optional<double>& bp)
{
    // The test is inclusive and ignores the sign. The small tolerance lets a spread that
    // floating-point subtraction left a hair under the limit still count as reaching it.
    return bp && std::abs(*bp) >= MMR_WIDE_BP - 1e-9;
}

const StressSpread* mmr_selected(const MmrView& view)
{
    // The result points into view.stress and is valid only until that list changes. It is null
    // when nothing is chosen and also when the chosen key is not among the loaded spreads, as
    // between a refresh and its stress answer.
    if (!view.selected) return nullptr;
    for (const StressSpread& s : view.stress)
        if (s.key == *view.selected) return &s;
    return nullptr;
}

KvEntries mmr_corridor_entries(const MmrView& view)
{
    const std::optional<double> upper = view.corridor.value(MMR_UPPER_KEY);
    const std::optional<double> lower = view.corridor.value(MMR_LOWER_KEY);
    std::optional<double> effr;
    // EFFR is read from the long leg of the corridor spread and not from the rates table. Without
    // that spread in the answer, the box has no EFFR.
    for (const StressSpread& s : view.stress)
        if (s.key == MMR_CORRIDOR_SPREAD) effr = s.long_.value;
    KvEntry in_range{QStringLiteral("In range"), MISSING_TEXT, DOWN_RED};
    // Both bounds belong to the range: with 4.25 and 4.50, a rate of 4.33 passes and so does
    // exactly 4.25. When EFFR itself is missing, the entry keeps the missing-value text set above.
    if (effr && upper && lower && *lower <= *effr && *effr <= *upper)
        in_range = {QStringLiteral("In range"), QStringLiteral("yes"), UP_GREEN};
    else if (effr)
        in_range = {QStringLiteral("In range"), QStringLiteral("no"), DOWN_RED};
    return {{QStringLiteral("Target upper"), fmt_pct_direct(upper, 2)},
            {QStringLiteral("Target lower"), fmt_pct_direct(lower, 2)},
            {QStringLiteral("EFFR"), fmt_pct_direct(effr, 2)},
            in_range};
}

KvEntries mmr_stress_entries(const MmrView& view)
{
    const StressSpread* s = mmr_selected(view);
    // With nothing selected the box gets one placeholder entry in place of the usual five.
    if (!s) return {{QStringLiteral("Stress"), MISSING_TEXT}};
    return {{QStringLiteral("Spread"), s->label},
            {QStringLiteral("Today"), with_bp(s->value), s->value ? sign_colour(s->value) : WHITE},
            {QStringLiteral("Percentile"), th(s->percentile)},
            {QStringLiteral("Widest"),
             QStringLiteral("%1 on %2").arg(bp(s->extreme_value), s->extreme_date.isEmpty() ? MISSING_TEXT : s->extreme_date)},
            {QStringLiteral("Sigma"), with_bp(s->stdev)}};
}

KvEntries mmr_coverage_entries(const MmrView& view)
{
    qint64 widest_n = 0;
    qsizetype wide = 0, unshared = 0;
    for (const StressSpread& s : view.stress) {
        // The largest count of any one spread, not a sum: spreads with 2,000 and 1,500 days report
        // 2,000.
        widest_n = std::max(widest_n, s.n);
        if (mmr_wide(s.value)) ++wide;
        // A spread without a value is counted here and cannot count as wide, because mmr_wide is
        // false for a missing number.
        if (!s.value) ++unshared;
    }
    return {{QStringLiteral("Rates"), QString::number(mmr_merged(view).size())},
            {QStringLiteral("Spreads"), QString::number(view.stress.size())},
            {QStringLiteral("In window"), fmt_int(static_cast<double>(widest_n)) + QStringLiteral(" days")},
            {QStringLiteral("Beyond ±10bp"), QStringLiteral("%1 today").arg(wide), wide > 0 ? DOWN_RED : UP_GREEN},
            {QStringLiteral("No shared day"), QString::number(unshared), unshared > 0 ? DOWN_RED : WHITE}};
}

StatItems mmr_ribbon(const MmrView& view)
{
    QString as_of;
    // Plain string comparison finds the newest day, since YYYY-MM-DD text sorts by date and an
    // empty string sorts before everything. The result is the newest date among the spreads; the
    // rates have no part in it.
    for (const StressSpread& s : view.stress)
        if (s.date > as_of) as_of = s.date;
    const QList<MacroLatestRow> merged = mmr_merged(view);
    qsizetype stale = 0;
    for (const MacroLatestRow& r : merged) stale += r.stale ? 1 : 0;
    const StressSpread* s = mmr_selected(view);
    // Taken out once so that the text and the colour below agree. Without a spread or a value, the
    // text is the missing marker in white.
    const std::optional<double> level = s ? s->value : std::nullopt;
    return {{QStringLiteral("as of"), as_of.isEmpty() ? MISSING_TEXT : as_of},
            {QStringLiteral("rates"), QString::number(merged.size())},
            {QStringLiteral("stale"), QString::number(stale), stale > 0 ? DOWN_RED : UP_GREEN},
            {QStringLiteral("spread"), s ? s->label : MISSING_TEXT},
            {QStringLiteral("level"), with_bp(level), level ? sign_colour(level) : WHITE},
            {QStringLiteral("%ile"), s && s->percentile ? fmt_int(*s->percentile) : MISSING_TEXT},
            {QStringLiteral("window"), view.window}};
}

std::pair<QString, bool> mmr_status(const MmrView& view)
{
    // Pieces go in order of wide spreads, stale rates, errors and loading. Two wide spreads and
    // one stale rate with an answer still due read "2 spreads beyond ±10bp · 1 stale · loading…".
    QStringList pieces;
    qsizetype wide = 0;
    for (const StressSpread& s : view.stress) wide += mmr_wide(s.value) ? 1 : 0;
    if (wide > 0) pieces << QStringLiteral("%1 spreads beyond ±10bp").arg(wide);
    const QList<MacroLatestRow> merged = mmr_merged(view);
    qsizetype stale = 0;
    for (const MacroLatestRow& r : merged) stale += r.stale ? 1 : 0;
    if (stale > 0) pieces << QStringLiteral("%1 stale").arg(stale);
    // A single failure is quoted in full; several are reduced to a count so the line stays short.
    if (view.errors.size() == 1)
        pieces << view.errors.front();
    else if (view.errors.size() > 1)
        pieces << QStringLiteral("%1 calls failed").arg(view.errors.size());
    if (view.pending > 0) pieces << QStringLiteral("loading…");
    // The plain totals appear only when there is nothing else to report.
    if (pieces.isEmpty()) pieces << QStringLiteral("%1 rates · %2 spreads").arg(merged.size()).arg(view.stress.size());
    // The flag follows failed calls alone. Wide spreads and stale rates are readings, so they do
    // not mark the status as an error.
    return {pieces.join(SEP), !view.errors.isEmpty()};
}

// ---- The panel ------------------------------------------------------------------------------

MmrPanel::MmrPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    frame_ = begin_panel(this, QStringLiteral("MMR — Money-Market Rates & Funding Stress"));
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());

    reload_button_ = ::reload_button(this);
    QStringList windows;
    for (const MmrWindow& w : MMR_WINDOWS()) windows << w.label;
    window_box_ = make_choice_box(windows, MMR_DEFAULT_WINDOW, this);
    window_box_->setObjectName(QStringLiteral("window_box"));
    frame_.toolbar->addWidget(reload_button_);
    frame_.toolbar->addSpacing(12);
    frame_.toolbar->addWidget(toolbar_caption(QStringLiteral("stress window")));
    frame_.toolbar->addWidget(window_box_);

    // Built from the panel down: every widget is made in the widget it stays in, so it is
    // styled once, where it lives.
    splitter_ = new QSplitter(Qt::Vertical, this);
    // Neither block can be dragged shut, so both tables remain reachable.
    splitter_->setChildrenCollapsible(false);
    frame_.add_board(splitter_, 2);
    auto* rates_block = new SectionBox(QStringLiteral("Rates by currency"), nullptr, splitter_);
    stress_block_ = new SectionBox(QStringLiteral("Funding stress (FSTR)"), nullptr, splitter_);
    stress_block_->setObjectName(QStringLiteral("stress_block"));
    splitter_->addWidget(rates_block);
    splitter_->addWidget(stress_block_);
    splitter_->setStretchFactor(0, 2);
    splitter_->setStretchFactor(1, 3);
    splitter_->setSizes({380, 520});
    // The rates table keeps its hugged width in a host of its own.
    auto* rates_host = new QWidget(rates_block);
    auto* rates_layout = new QHBoxLayout(rates_host);
    rates_layout->setContentsMargins(0, 0, 0, 0);
    rates_block->set_content(rates_host);
    auto* stress_host = new QWidget(stress_block_);
    auto* stress_layout = new QVBoxLayout(stress_host);
    stress_layout->setContentsMargins(0, 0, 0, 0);
    stress_layout->setSpacing(4);
    stress_block_->set_content(stress_host);

    rates_model_ = new BoardModel(rate_columns(), this);
    stress_model_ = new BoardModel(stress_columns(), this);
    rates_model_->setObjectName(QStringLiteral("rates_model"));
    stress_model_->setObjectName(QStringLiteral("stress_model"));
    rates_view_ = make_table_view(rates_model_, {.export_panel = this, .parent = rates_host});
    stress_view_ = make_table_view(stress_model_, {.export_panel = this, .fit_height = true, .parent = stress_host});
    rates_view_->setObjectName(QStringLiteral("rates_view"));
    stress_view_->setObjectName(QStringLiteral("stress_view"));
    // In a narrow dock the spreads scroll sideways and leave the rail its room.
    hug_sideways(stress_view_, MIN_STRESS_WIDTH);
    // With a fixed height the table does not stretch or shrink, and the chart below it takes the
    // spare room through its stretch factor of 1.
    stress_view_->setSizePolicy(stress_view_->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);  // every row shows
    install_double_click_drill(rates_view_, this);
    rates_layout->addWidget(rates_view_, 0, Qt::AlignLeft);

    chart_ = new MultiLineChart(MultiLineOptions{.date_axis = true}, stress_host);
    chart_->setObjectName(QStringLiteral("chart"));
    chart_->setMinimumHeight(90);
    chart_note_ = new ElidedLabel(stress_host);
    chart_note_->setObjectName(QStringLiteral("chartNote"));
    stress_layout->addWidget(stress_view_, 0, Qt::AlignLeft);
    stress_layout->addWidget(chart_, 1);
    stress_layout->addWidget(chart_note_, 0);

    ScrollingRail rail = scrolling_rail(RAIL_MIN_WIDTH, 12, this);
    frame_.add_side(rail.area, 1);
    QWidget* rail_content = rail.blocks->parentWidget();
    // Builds one titled box in a row of its own inside the rail; the calls below fix the order
    // from top to bottom. The row counts 4, 5 and 5 match the number of entries the corridor,
    // stress and coverage functions return.
    const auto rail_box = [&rail, rail_content](const QString& title, int rows) {
        QWidget* row = block_row_in(rail_content);
        rail.blocks->addWidget(row);
        auto made = kv_box(title, rows, row);
        select_values_on_hover(made.second);
        add_to_block_row(row, made.first);
        return made;
    };
    auto [corridor_box, corridor] = rail_box(QStringLiteral("Fed corridor"), 4);
    auto [stress_box, stress] = rail_box(QStringLiteral("Stress today"), 5);
    auto [coverage_box, coverage] = rail_box(QStringLiteral("Coverage"), 5);
    corridor_box->setObjectName(QStringLiteral("corridor_block"));
    stress_box->setObjectName(QStringLiteral("stress_today_block"));
    coverage_box->setObjectName(QStringLiteral("coverage_block"));
    corridor_ = corridor;
    stress_today_ = stress;
    coverage_ = coverage;
    corridor_box->set_note(QStringLiteral("EFFR is the realized rate, not the announced one · all three read on the same day"));
    stress_box->set_note(QStringLiteral("a rank, never a z — one day owns the sigma"));
    coverage_box->set_note(QStringLiteral("shared days only — FRED's weekend EFFR carry never joins"));
    rail.blocks->addStretch(1);
    status_ = end_panel(frame_, FOOTNOTE);

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("reload_timer"));
    timer_->setInterval(MMR_RELOAD_MS);
    connect(timer_, &QTimer::timeout, this, [this] { reload(); });
    timer_->start();
    // Connected after the box has received its default label, so setting up the choices does not
    // start a load.
    connect(window_box_, &QComboBox::currentTextChanged, this, [this] { reload(); });
    // Reacts to user clicks and not to selection changes, so the selectRow call in render cannot
    // lead back here. entry_at may yield nothing for a row, and such a click is ignored.
    connect(stress_view_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (const auto row = stress_model_->entry_at(index.row())) select_spread(row->value(QStringLiteral("key")).toString());
    });
    // Paints the empty state once, so the tables, boxes and chart note have content before the
    // first answer.
    render();
}

MmrPanel::~MmrPanel() = default;

QLabel* MmrPanel::status_label() const { return status_; }

QAbstractItemModel* MmrPanel::main_model() const { return rates_model_; }

void MmrPanel::detach()
{
    // Stopped before the base class detaches, so the timer cannot start another reload during or
    // after that step.
    timer_->stop();
    Panel::detach();
}

QString MmrPanel::from_date() const
{
    // The start value equals the FULL length and remains in force if the label matches no window.
    int days = 3652;
    for (const MmrWindow& w : MMR_WINDOWS())
        if (w.label == view_.window) days = w.days;
    return app_clock::today().addDays(-days).toString(Qt::ISODate);
}

void MmrPanel::refresh()
{
    // The window is read once per load, so the from date, the table note and the ribbon agree.
    // view_.selected is not cleared, which lets the user's choice come back when the new spreads
    // arrive.
    view_.window = window_of(window_box_->currentText());
    view_.by_category.clear();
    view_.stress.clear();
    view_.corridor.clear();
    view_.errors.clear();
    // Two categories and the stress call make 3. Each accepted answer or failure takes off exactly
    // one, and mmr_status shows the loading text until none is left.
    view_.pending = int(MMR_CATEGORIES().size()) + 1;
    // Only the status line changes here. The tables are not repainted until an answer lands or the
    // user picks a spread.
    show_status(QStringLiteral("loading…"));

    // Captured by each callback, so an answer to an earlier load can be told from one that belongs
    // to this load, even when the window has changed in between.
    const int gen = generation();
    for (const QString& category : MMR_CATEGORIES())
        api().get(*this, QStringLiteral("/v1/macro/latest"), {{QStringLiteral("category"), category}},
                  [this, gen, category](const Json& a) { category_arrived(gen, category, a); },
                  [this, gen, category](const ApiError& e) { failed(gen, category, e); });
    api().get(*this, QStringLiteral("/v1/macro/funding-stress"), {{QStringLiteral("from"), from_date()}},
              [this, gen](const Json& a) { stress_arrived(gen, a); },
              [this, gen](const ApiError& e) { failed(gen, MMR_STRESS_PART, e); });
}

void MmrPanel::category_arrived(int gen, const QString& category, const Json& answer)
{
    // This test comes before any change to the view. A late answer must neither overwrite newer
    // rows nor lower a pending count that belongs to another load.
    if (gen != generation()) return;
    QList<MacroLatestRow> rows;
    if (answer.is_array())
        for (const Json& row : answer)
            if (auto r = MacroLatestRow::from_json(row)) rows.push_back(std::move(*r));
    // Rows that are there and none reads: members of the wrong types, not an empty category.
    if (!answer.is_array() || (rows.isEmpty() && !answer.empty())) {
        // part_failed already lowers the pending count, so the early return is needed to keep one
        // call from being counted twice.
        part_failed(category, MALFORMED);
        return;
    }
    view_.by_category.insert(category, rows);
    --view_.pending;
    render_soon();
}

void MmrPanel::stress_arrived(int gen, const Json& answer)
{
    if (gen != generation()) return;
    FundingStressPayload payload = read_funding_stress(answer);
    // The check gets both the parsed payload and the raw answer. It has to come before the moves
    // below, which empty the payload.
    if (!funding_stress_readable(payload, answer)) {
        part_failed(MMR_STRESS_PART, MALFORMED);
        return;
    }
    view_.stress = std::move(payload.spreads);
    view_.corridor = std::move(payload.corridor);
    // An earlier choice is kept while its key is still present. On a first load, or when that key
    // is gone, the first spread is chosen, and an empty list clears the choice.
    if (!mmr_selected(view_)) {
        if (view_.stress.isEmpty())
            view_.selected.reset();
        else
            view_.selected = view_.stress.front().key;
    }
    --view_.pending;
    render_soon();
}

void MmrPanel::failed(int gen, const QString& name, const ApiError& error)
{
    if (gen != generation()) return;
    part_failed(name, error.text());
}

void MmrPanel::part_failed(const QString& name, const QString& error)
{
    // The part name goes in front, so a single failure on the status line says which call it was.
    // Parts that succeeded keep their data.
    view_.errors << QStringLiteral("%1: %2").arg(name, error);
    --view_.pending;
    render_soon();
}

void MmrPanel::select_spread(const QString& key)
{
    if (key.isEmpty()) return;
    // A click paints directly instead of waiting for the next turn, so the highlighted row, rail
    // and chart follow at once. No request is needed, because each spread already carries its
    // history.
    view_.selected = key;
    render();
}

void MmrPanel::render_soon()
{
    // Answers that land in one pass of the event loop paint once.
    render_turn_.request();
}

void MmrPanel::render()
{
    // The merged list is a temporary that lives until this statement ends, long enough for the
    // pointers mmr_rate_rows keeps into it while building.
    rates_model_->set_rows(mmr_rate_rows(mmr_merged(view_)));
    stress_model_->set_rows(mmr_stress_rows(view_.stress));
    stress_block_->set_note(mmr_stress_note(view_.window).toHtmlEscaped());
    // New rows are in place by now, so the highlight is set again by key and not by row number,
    // which may have shifted with the new answer.
    for (int r = 0; r < stress_model_->rowCount(); ++r)
        if (const auto row = stress_model_->entry_at(r); row && view_.selected && row->value(QStringLiteral("key")) == *view_.selected)
            stress_view_->selectRow(r);
    fill_kv(corridor_, mmr_corridor_entries(view_));
    fill_kv(stress_today_, mmr_stress_entries(view_));
    fill_kv(coverage_, mmr_coverage_entries(view_));
    frame_.set_stats(mmr_ribbon(view_));
    plot();
    const auto [text, error] = mmr_status(view_);
    show_status(text, error);
}

void MmrPanel::plot()
{
    // Cleared before the selection test, so a missing spread leaves an empty chart and not the
    // curve of the last one.
    chart_->clear_series();
    const StressSpread* s = mmr_selected(view_);
    if (!s) {
        chart_note_->setText(QStringLiteral("no funding spread selected"));
        return;
    }
    std::vector<double> xs, ys;
    xs.reserve(s->history.size());
    ys.reserve(s->history.size());
    // A point whose date does not parse is dropped whole. Pushing x and y inside the same test
    // keeps the two vectors equal in length and their pairs aligned.
    for (const auto& [date, value] : s->history)
        if (const std::optional<double> x = iso_to_epoch(date)) {
            xs.push_back(*x);
            ys.push_back(value);
        }
    MultiLineSeriesStyle style;
    style.color = SERIES_COLORS.value(0);
    chart_->add_series(QStringLiteral("%1 (bp)").arg(s->label), xs, ys, style);
    // A history without usable points still adds its named series, but there is no range to fit.
    if (!xs.empty()) chart_->autofit();
    chart_note_->setText(QStringLiteral("%1 — %2").arg(s->label, s->caption));
}

}  // namespace functions::macro
