/*
 * Runs a yield-curve workbench: spreads and butterflies on one curve, the same tenor on the other
 * curves, and a history chart with an optional currency pair on the right axis. A load copies the
 * combos into view_, clears what the last load left, then sends one call per wanted structure and
 * one for the cross board. Answers carry the generation they were asked in, land in view_ and
 * trigger a redraw. The free crvs_ functions turn view_ into rows, notes and readouts without
 * touching a widget, so the panel only moves their results onto the screen. The selection is kept
 * as text in view_.selected and resolved afresh on each draw, which lets it outlive a reload that
 * empties the data.
 */
#include "functions/macro/crvs_panel.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/macro/curve_country_box.h"
#include "payloads/fx_payloads.h"
#include "core/palette.h"
#include "widgets/dual_axis_chart.h"
#include "core/formatters.h"
#include "widgets/rail_scroll.h"
#include "widgets/table_view.h"
#include "widgets/panel_frame.h"

namespace functions::macro {
namespace {

const QString SEP = QStringLiteral(" · ");
const QString MINUS = QStringLiteral("\u2212");
const QString ELLIPSIS = QStringLiteral("\u2026");
constexpr int RAIL_MIN_WIDTH = 250;
constexpr int MIN_BOARD_WIDTH = 320;
const QString MALFORMED = QStringLiteral("malformed answer");

// An absent number becomes an invalid QVariant rather than 0, so a change that is unknown can be
// told from a change of zero.
QVariant opt(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }

QString bp_cell(const QVariant& raw) { return crvs_bp(to_float(raw)); }

QString whole_cell(const QVariant& raw) { return fmt_int(raw); }

QString rate_text(const std::optional<double>& rate) { return rate ? fmt_fixed(*rate, 2) : MISSING_TEXT; }

// The unit goes with a real value only; a missing one shows the bare placeholder.
QString with_bp(const std::optional<double>& v) { return v ? crvs_bp(v) + QStringLiteral(" bp") : MISSING_TEXT; }

QString th(const std::optional<double>& rank) { return rank ? fmt_int(*rank) + QStringLiteral("th") : MISSING_TEXT; }

QString or_dash(const QString& text) { return text.isEmpty() ? MISSING_TEXT : text; }

ColumnSpec right(const QString& key, const QString& title, CellFormatter formatter, bool updown = false)
{
    return ColumnSpec{.key = key, .title = title, .align = QStringLiteral("right"), .formatter = std::move(formatter),
                      .updown = updown};
}

// The keys must match those set in crvs_structure_rows. Level takes the default formatter because
// its cell is finished text, perhaps with a trailing star, while the other figures are raw numbers
// formatted here.
ColumnSpecs structure_columns()
{
    ColumnSpec level = right(QStringLiteral("level"), QStringLiteral("Level"), default_formatter);
    level.tooltip_key = QStringLiteral("legs_tip");
    return {
        ColumnSpec{QStringLiteral("structure"), QStringLiteral("Structure")},
        ColumnSpec{QStringLiteral("kind"), QStringLiteral("Kind")},
        level,
        right(QStringLiteral("1d"), QStringLiteral("Δ1D"), bp_cell, true),
        right(QStringLiteral("1w"), QStringLiteral("Δ1W"), bp_cell, true),
        right(QStringLiteral("1m"), QStringLiteral("Δ1M"), bp_cell, true),
        right(QStringLiteral("percentile"), QStringLiteral("%ile"), whole_cell),
        right(QStringLiteral("min"), QStringLiteral("Min"), bp_cell),
        right(QStringLiteral("max"), QStringLiteral("Max"), bp_cell),
        right(QStringLiteral("n"), QStringLiteral("Days"), whole_cell),
    };
}

// The keys pair with crvs_cross_rows. Yield is ready-made text like Level above; its raw number
// travels in the row as "rate", which no column shows.
ColumnSpecs cross_columns()
{
    ColumnSpec yield = right(QStringLiteral("yield"), QStringLiteral("Yield"), default_formatter);
    yield.tooltip_key = QStringLiteral("leg_tip");
    ColumnSpec shared = right(QStringLiteral("shared_days"), QStringLiteral("Shared"), whole_cell);
    shared.tooltip_key = QStringLiteral("shared_tip");
    return {
        ColumnSpec{QStringLiteral("country"), QStringLiteral("Curve")},
        yield,
        right(QStringLiteral("spread"), QStringLiteral("vs base"), bp_cell),
        right(QStringLiteral("1w"), QStringLiteral("Δ1W"), bp_cell, true),
        shared,
    };
}

// Names just the legs that need explaining: those without a rate and those interpolated, each led
// by its tenor label. A structure whose legs are all stored gives none, and its row then carries
// no tip.
std::optional<QString> legs_tip(const CurveStructurePayload& p)
{
    QStringList parts;
    for (const StructureLeg& l : p.legs) {
        const QString tenor = crvs_tenor_label(l.tenor_months);
        if (!l.leg.rate)
            parts << QStringLiteral("%1: %2").arg(tenor, curves::NO_LEG_TIP);
        else if (l.leg.interpolated)
            parts << QStringLiteral("%1: %2").arg(
                tenor, QString(curves::INTERPOLATED_TIP)
                           .replace(QStringLiteral("{low}"), l.leg.tenor_low)
                           .replace(QStringLiteral("{high}"), l.leg.tenor_high));
    }
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(SEP);
}

// Takes the first word of a window combo item, "2Y window" giving "2Y". It relies on the item
// texts the constructor builds and on window labels having no space.
QString window_label(const QString& item) { return item.section(QLatin1Char(' '), 0, 0); }

// A box never narrower than its longest item.
void fit_items(QComboBox* box)
{
    // Counts characters, not pixels, as setMinimumContentsLength expects: for the windows the
    // longest is "MAX window", 10. The box has to be filled before this runs.
    int longest = 0;
    for (int i = 0; i < box->count(); ++i) longest = std::max(longest, int(box->itemText(i).size()));
    box->setMinimumContentsLength(longest);
}

// Two groups of toolbar controls side by side, or the second under the first when the row
// has less room than both need; its minimum is the wider group, so a narrow dock takes it.
class WrappingControls : public QWidget {
public:
    // Made first, in its toolbar; the groups are made in it and handed over with set_groups.
    explicit WrappingControls(QWidget* parent) : QWidget(parent)
    {
        layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
        // The size is decided by the two hint overrides below, so the layout is told not to impose
        // its own limits on this widget.
        layout_->setSizeConstraint(QLayout::SetNoConstraint);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(8);
        // Fixed vertically, the widget gets exactly the height of its size hint, which is one row
        // or two depending on the current direction.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // Must run before the widget is first measured or resized, since both hints and resizeEvent
    // dereference the groups. The stretch takes the spare room, so the groups stay together at the
    // left.
    void set_groups(QWidget* first, QWidget* second)
    {
        first_ = first;
        second_ = second;
        layout_->addWidget(first, 0, Qt::AlignLeft);
        layout_->addWidget(second, 0, Qt::AlignLeft);
        layout_->addStretch(1);
    }

    bool wrapped() const { return layout_->direction() == QBoxLayout::TopToBottom; }

    // Describes the arrangement in force. With groups of 300x24 and 200x24 and the spacing of 8,
    // one row asks for 508x24 and the wrapped form for 300x56.
    QSize sizeHint() const override
    {
        const QSize a = first_->sizeHint();
        const QSize b = second_->sizeHint();
        return wrapped() ? QSize(std::max(a.width(), b.width()), a.height() + layout_->spacing() + b.height())
                         : QSize(a.width() + layout_->spacing() + b.width(), std::max(a.height(), b.height()));
    }

    // The width is that of the wider group even while both share a row, which lets a parent shrink
    // the widget far enough for resizeEvent to wrap it. The height follows the current
    // arrangement.
    QSize minimumSizeHint() const override
    {
        const QSize a = first_->minimumSizeHint();
        const QSize b = second_->minimumSizeHint();
        const QSize one = sizeHint();
        return {std::max(a.width(), b.width()), one.height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Adds up the groups' own hints instead of calling sizeHint(), whose width changes once
        // wrapped. The threshold is therefore the same in both directions: with groups of 300 and
        // 200, a width of 507 wraps and 508 unwraps.
        const int one_row = first_->sizeHint().width() + layout_->spacing() + second_->sizeHint().width();
        const QBoxLayout::Direction direction = width() < one_row ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        // Most resizes keep the direction; leaving here spares the parent a new layout pass for
        // them.
        if (layout_->direction() == direction) return;
        layout_->setDirection(direction);
        // The height hint has just changed, and the parent layout must be told or the second row
        // would be cut off.
        updateGeometry();
    }

private:
    QWidget* first_ = nullptr;
    QWidget* second_ = nullptr;
    QBoxLayout* layout_ = nullptr;
};

// An empty group of toolbar controls made in `parent`; its controls are made in it.
QHBoxLayout* control_group(QWidget* parent)
{
    // The caller gets the row layout and reaches the group itself through parentWidget().
    auto* group = new QWidget(parent);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

}  // namespace

const QString CrvsPanel::FOOTNOTE = QStringLiteral(
    "basis points off stored end-of-day curves, zero provider quota · a butterfly is 2 x belly − wings, so POSITIVE = "
    "a cheap belly, which is the ordinary state: live US 2s5s10s runs a −10bp mean and a 26bp sigma over 5,159 "
    "sessions · * = a leg interpolated between the two stored tenors either side of it — hover for which — while a "
    "structure needing a leg outside the curve's range prints — rather than an extrapolation: NO stores nothing past "
    "10 years, KR nothing but 10 years · the cross board's shared-day count is the story — at 10 years the daily "
    "curves share 481-498 sessions over two years and monthly KR shares 10 · click a row to chart it; a cross row "
    "overlays the currency pair on the right axis · Ctrl+E exports");

// The order is that of the curve combo. A code added here also needs an entry in crvs_currency, or
// its cross rows get no currency pair.
const QStringList& CRVS_COUNTRIES()
{
    static const QStringList all = {QStringLiteral("US"), QStringLiteral("EA"), QStringLiteral("NO"),
                                    QStringLiteral("CA"), QStringLiteral("KR"), QStringLiteral("US-HQM")};
    return all;
}

// Labels are looked up from combo text and turned back into months, so they must stay unique. The
// order is the one the leg and cross combos show.
const QList<CrvsTenor>& CRVS_TENORS()
{
    static const QList<CrvsTenor> all = {
        {QStringLiteral("1M"), 1},    {QStringLiteral("2M"), 2},    {QStringLiteral("3M"), 3},
        {QStringLiteral("4M"), 4},    {QStringLiteral("6M"), 6},    {QStringLiteral("1Y"), 12},
        {QStringLiteral("2Y"), 24},   {QStringLiteral("3Y"), 36},   {QStringLiteral("5Y"), 60},
        {QStringLiteral("7Y"), 84},   {QStringLiteral("10Y"), 120}, {QStringLiteral("15Y"), 180},
        {QStringLiteral("20Y"), 240}, {QStringLiteral("25Y"), 300}, {QStringLiteral("30Y"), 360}};
    return all;
}

// Days are counted back from today, with room for leap days: 731 is 2 x 365 + 1 and 1827 is 5 x
// 365 + 2. MAX is simply a reach of 20000 days, about 54 years.
const QList<CrvsWindow>& CRVS_WINDOWS()
{
    static const QList<CrvsWindow> all = {{QStringLiteral("1Y"), 366},
                                          {QStringLiteral("2Y"), 731},
                                          {QStringLiteral("5Y"), 1827},
                                          {QStringLiteral("MAX"), 20000}};
    return all;
}

// Legs are in months, strictly ascending, so a custom choice can be compared with them directly.
// The label is also the key under which an answer is stored in view.structures, hence it must be
// unique.
const QList<CrvsStructure>& CRVS_STRUCTURES()
{
    static const QList<CrvsStructure> all = {{QStringLiteral("3s10s"), {3, 120}},
                                             {QStringLiteral("2s5s"), {24, 60}},
                                             {QStringLiteral("2s10s"), {24, 120}},
                                             {QStringLiteral("5s10s"), {60, 120}},
                                             {QStringLiteral("10s30s"), {120, 360}},
                                             {QStringLiteral("2s5s10s"), {24, 60, 120}},
                                             {QStringLiteral("5s10s30s"), {60, 120, 360}}};
    return all;
}

// The match is exact, case included. US and US-HQM share USD, which is why a cross between those
// two has no pair to draw.
std::optional<QString> crvs_currency(const QString& curve)
{
    // The workbench's own curves; a cross row of any other curve carries no pair.
    static const QMap<QString, QString> all = {
        {QStringLiteral("US"), QStringLiteral("USD")}, {QStringLiteral("EA"), QStringLiteral("EUR")},
        {QStringLiteral("NO"), QStringLiteral("NOK")}, {QStringLiteral("CA"), QStringLiteral("CAD")},
        {QStringLiteral("KR"), QStringLiteral("KRW")}, {QStringLiteral("US-HQM"), QStringLiteral("USD")}};
    const auto it = all.constFind(curve);
    if (it == all.constEnd()) return std::nullopt;
    return *it;
}

// A month count outside the tenor table falls back to plain months: 120 gives "10Y", 18 gives
// "18m".
QString crvs_tenor_label(int months)
{
    for (const CrvsTenor& t : CRVS_TENORS())
        if (t.months == months) return t.label;
    return QStringLiteral("%1m").arg(months);
}

// {24, 84} gives "2Y/7Y". The slash keeps a custom label apart from the built-in ones such as
// "2s5s", so the two cannot collide as keys.
QString crvs_structure_label(const std::vector<int>& legs)
{
    QStringList parts;
    for (int m : legs) parts << crvs_tenor_label(m);
    return parts.join(QLatin1Char('/'));
}

// Two or three legs in strictly rising order pass: {24, 60, 120} does, {60, 60} and {120, 24} do
// not. An empty or single-leg list fails on the size test before the loop.
bool crvs_legs_valid(const std::vector<int>& legs)
{
    if (legs.size() < 2 || legs.size() > 3) return false;
    for (std::size_t i = 1; i < legs.size(); ++i)
        if (legs[i] <= legs[i - 1]) return false;
    return true;
}

// The built-in structures plus the custom one when it is valid and new. The combos' defaults, {24,
// 60, 120}, equal 2s5s10s and leave the list at seven; {24, 84} adds an eighth, "2Y/7Y". An
// invalid choice is left out silently here, as custom_changed reports it.
QList<CrvsStructure> crvs_wanted(const std::vector<int>& custom)
{
    QList<CrvsStructure> out = CRVS_STRUCTURES();
    if (!crvs_legs_valid(custom)) return out;
    for (const CrvsStructure& s : CRVS_STRUCTURES())
        if (s.legs == custom) return out;
    out.push_back({crvs_structure_label(custom), custom});
    return out;
}

QString crvs_bp(const std::optional<double>& value)
{
    return value ? fmt_bp_delta(*value, 1) : MISSING_TEXT;
}

// Resolves the selection text against the data held now. The structure and cross pointers lead
// into `view` itself, so the result must not be kept across a change to its structures or cross
// rows. A selection whose answer has not arrived still comes back with its name and both pointers
// null.
std::optional<CrvsSelection> crvs_selection(const CrvsView& view)
{
    if (!view.selected) return std::nullopt;
    CrvsSelection s;
    // The prefix marks a cross row; the rest of the text is the curve code. is_cross is set before
    // the row is looked for, so refresh can ask for the currency pair while the cross board is
    // still empty.
    if (view.selected->startsWith(CRVS_CROSS_PREFIX)) {
        s.is_cross = true;
        s.cross_country = view.selected->mid(CRVS_CROSS_PREFIX.size());
        s.name = QStringLiteral("%1 %2 %3").arg(s.cross_country, MINUS, view.country);
        for (const CurveCrossRow& row : view.cross)
            if (row.country == s.cross_country) {
                s.cross = &row;
                break;
            }
        return s;
    }
    s.name = *view.selected;
    const auto it = view.structures.constFind(*view.selected);
    if (it != view.structures.constEnd()) s.structure = &*it;
    return s;
}

// None when either curve has no known currency or both have the same one. The result is the key of
// fx_series, fx_failed and fx_pending_, with the panel's own curve as the base.
std::optional<QString> crvs_pair(const QString& curve, const QString& row_curve)
{
    const std::optional<QString> base = crvs_currency(curve);
    const std::optional<QString> quote = crvs_currency(row_curve);
    if (!base || !quote || *base == *quote) return std::nullopt;
    return fx_pair_text(*base, *quote);
}

// Walks the wanted list, not the map, so rows keep the table's order with the custom structure
// last, however the answers came in. A structure still on its way has no row; one that arrived
// without a value does, with its level missing.
BoardEntries crvs_structure_rows(const CrvsView& view)
{
    BoardEntries rows;
    for (const CrvsStructure& s : view.wanted) {
        const auto it = view.structures.constFind(s.label);
        if (it == view.structures.constEnd()) continue;
        const CurveStructurePayload& p = *it;
        BoardRow row{{QStringLiteral("structure"), s.label},
                     {QStringLiteral("kind"), p.butterfly() ? QStringLiteral("fly") : QStringLiteral("spread")},
                     {QStringLiteral("value"), opt(p.value)},
                     {QStringLiteral("level"), crvs_bp(p.value) + (p.value && p.any_interpolated() ? QStringLiteral("*") : QString())},
                     {QStringLiteral("1d"), opt(p.change_1d)},
                     {QStringLiteral("1w"), opt(p.change_1w)},
                     {QStringLiteral("1m"), opt(p.change_1m)}};
        // Without statistics these four cells are left unset, which keeps them distinct from a
        // measured zero.
        if (p.stats) {
            row.set(QStringLiteral("percentile"), opt(p.stats->percentile));
            row.set(QStringLiteral("min"), opt(p.stats->min));
            row.set(QStringLiteral("max"), opt(p.stats->max));
            row.set(QStringLiteral("n"), p.stats->n ? QVariant(*p.stats->n) : QVariant());
        }
        if (const auto tip = legs_tip(p)) row.set(QStringLiteral("legs_tip"), *tip);
        rows.push_back(row);
    }
    return rows;
}

// The star is explained only when a held structure has an interpolated leg; the first one found
// settles it.
QString crvs_structures_note(const CrvsView& view)
{
    QString note = QStringLiteral("%1 · bp · fly = 2 x belly − wings, positive = cheap belly").arg(view.country);
    for (const CurveStructurePayload& p : view.structures)
        if (p.any_interpolated()) return note + QStringLiteral(" · * = an interpolated leg");
    return note;
}

// Keeps the server's order of curves. A row without a rate gets the missing-leg tip, an
// interpolated one a star and its own tip, and a stored one no leg tip.
BoardEntries crvs_cross_rows(const CrvsView& view)
{
    BoardEntries rows;
    for (const CurveCrossRow& c : view.cross) {
        BoardRow row{{QStringLiteral("country"), c.country},
                     {QStringLiteral("rate"), opt(c.rate)},
                     {QStringLiteral("yield"), rate_text(c.rate) + (c.rate && c.interpolated ? QStringLiteral("*") : QString())},
                     {QStringLiteral("spread"), opt(c.spread)},
                     {QStringLiteral("1w"), opt(c.change_1w)},
                     {QStringLiteral("shared_days"), c.shared_days}};
        if (!c.rate)
            row.set(QStringLiteral("leg_tip"), curves::NO_LEG_TIP);
        else if (c.interpolated)
            row.set(QStringLiteral("leg_tip"), QStringLiteral("interpolated between this curve's stored tenors"));
        // Two dates, because a curve's newest observation can be later than the last day it shares
        // with the base curve; the spread belongs to the shared one.
        row.set(QStringLiteral("shared_tip"), QStringLiteral("newest stored %1 · newest shared with %2 %3")
                                                  .arg(or_dash(c.date), view.country, or_dash(c.spread_date)));
        rows.push_back(row);
    }
    return rows;
}

// Besides the tenor and base, warns how many curves rest on few shared days. A curve with no
// shared day at all is not counted, since it has no spread to doubt.
QString crvs_cross_note(const CrvsView& view)
{
    QString note = QStringLiteral("%1 vs %2, bp, on shared days only").arg(crvs_tenor_label(view.cross_tenor), view.country);
    qsizetype few = 0;
    for (const CurveCrossRow& c : view.cross)
        if (c.shared_days > 0 && c.shared_days < CRVS_FEW_SHARED_DAYS) ++few;
    if (few > 0)
        note += QStringLiteral(" · %1 curve%2 under %3 shared days")
                    .arg(few)
                    .arg(few == 1 ? QString() : QStringLiteral("s"))
                    .arg(CRVS_FEW_SHARED_DAYS);
    return note;
}

// A cross selection takes precedence, then a structure. A selection that is named but not yet
// loaded ends in the single placeholder line, as does no selection.
KvEntries crvs_selection_entries(const CrvsView& view)
{
    const std::optional<CrvsSelection> s = crvs_selection(view);
    if (s && s->cross) {
        const CurveCrossRow& c = *s->cross;
        return {{QStringLiteral("Structure"), QStringLiteral("%1 %2").arg(s->name, crvs_tenor_label(view.cross_tenor))},
                {QStringLiteral("Yield"), rate_text(c.rate)},
                {QStringLiteral("%1 yield").arg(view.country), rate_text(c.base_rate)},
                {QStringLiteral("Spread"), with_bp(c.spread), sign_colour(c.spread)},
                {QStringLiteral("Shared days"), fmt_int(static_cast<double>(c.shared_days))},
                {QStringLiteral("Spread date"), or_dash(c.spread_date)}};
    }
    if (s && s->structure) {
        const CurveStructurePayload& p = *s->structure;
        KvEntries out{{QStringLiteral("Structure"),
                       QStringLiteral("%1 (%2)").arg(s->name, p.butterfly() ? QStringLiteral("fly") : QStringLiteral("spread"))}};
        for (const StructureLeg& l : p.legs) {
            // The box has a fixed number of rows, so the legs stop while one is still free: that
            // last row belongs to Level.
            if (out.size() >= CRVS_SELECTION_ROWS - 1) break;
            const QString text = l.leg.rate ? rate_text(l.leg.rate) + (l.leg.interpolated ? QStringLiteral("*") : QString())
                                            : MISSING_TEXT;
            // A leg without a rate is drawn red, as it is the reason the structure has no level.
            out.push_back({QStringLiteral("  ") + crvs_tenor_label(l.tenor_months), text, l.leg.rate ? WHITE : DOWN_RED});
        }
        out.push_back({QStringLiteral("Level"), with_bp(p.value), sign_colour(p.value)});
        return out;
    }
    return {{QStringLiteral("Selection"), MISSING_TEXT}};
}

// Filled for structures alone, since cross rows carry no such statistics here. The chain of tests
// also guards the dereferences below, and a count of zero is treated like no statistics.
KvEntries crvs_where_entries(const CrvsView& view)
{
    const std::optional<CrvsSelection> s = crvs_selection(view);
    if (s && s->structure && s->structure->stats && s->structure->stats->n && *s->structure->stats->n > 0) {
        const StructureStats& st = *s->structure->stats;
        return {{QStringLiteral("Percentile"), th(st.percentile)},
                {QStringLiteral("Mean"), with_bp(st.mean)},
                {QStringLiteral("Range"), QStringLiteral("%1 %2 %3").arg(crvs_bp(st.min), ELLIPSIS, crvs_bp(st.max))},
                {QStringLiteral("Widest"), QStringLiteral("%1 on %2").arg(crvs_bp(st.extreme_value), or_dash(st.extreme_date))},
                {QStringLiteral("Observations"), fmt_int(static_cast<double>(*st.n))}};
    }
    return {{QStringLiteral("Window"), MISSING_TEXT}};
}

QString crvs_where_note(const CrvsView& view)
{
    return QStringLiteral("over the %1 window — a different window is a different rank").arg(view.window);
}

// Sums up the view in one strip. "No data" counts against the structures that have arrived, not
// those wanted: seven held with two lacking a value read "2 of 7" in red.
StatItems crvs_ribbon(const CrvsView& view)
{
    QString as_of;
    qsizetype empty = 0;
    for (const CurveStructurePayload& p : view.structures) {
        // The dates are compared as text, which is date order only as long as they are ISO
        // (2024-02-01 sorts after 2024-01-31). Starting from an empty string, the first dated
        // structure wins.
        if (p.date > as_of) as_of = p.date;
        if (!p.value) ++empty;
    }
    const std::optional<CrvsSelection> s = crvs_selection(view);
    std::optional<double> level;
    std::optional<double> rank;
    if (s && s->structure) {
        level = s->structure->value;
        if (s->structure->stats) rank = s->structure->stats->percentile;
    } else if (s && s->cross) {
        level = s->cross->spread;
    }
    return {
        {QStringLiteral("curve"), view.country},
        {QStringLiteral("as of"), or_dash(as_of)},
        {QStringLiteral("selected"), s ? s->name : MISSING_TEXT},
        {QStringLiteral("level"), with_bp(level), level ? sign_colour(level) : WHITE},
        {QStringLiteral("%ile"), rank ? fmt_int(*rank) : MISSING_TEXT},
        {QStringLiteral("window"), view.window},
        {QStringLiteral("no data"), QStringLiteral("%1 of %2").arg(empty).arg(view.structures.size()),
         empty > 0 ? DOWN_RED : WHITE},
    };
}

// Describes the chart that plot draws. For a cross it then tells the state of the currency
// overlay: not applicable, drawn, failed, or on its way, the last being what remains when the pair
// is in neither set.
QString crvs_chart_note(const CrvsView& view)
{
    const std::optional<CrvsSelection> s = crvs_selection(view);
    QString note = QStringLiteral("%1 selected · bp on the left axis").arg(s ? s->name : QStringLiteral("nothing"));
    if (!s || !s->is_cross) return note;
    const std::optional<QString> base = crvs_currency(view.country);
    const std::optional<QString> quote = crvs_currency(s->cross_country);
    if (!base || !quote) return note;
    if (*base == *quote) return note + QStringLiteral(" · no FX overlay — both curves are %1").arg(*base);
    // This text must equal what fx_pair_text returns, because the sets below are keyed by
    // crvs_pair; otherwise the note would stay at loading.
    const QString pair = *base + *quote;
    if (view.fx_series.contains(pair))
        return note + QStringLiteral(" · %1 on the right — the spread and the pair are two series, never one ratio").arg(pair);
    if (view.fx_failed.contains(pair)) return note + QStringLiteral(" · %1 unavailable").arg(pair);
    return note + QStringLiteral(" · %1 loading…").arg(pair);
}

// Gathers what is worth saying, and falls back to plain totals when nothing is. A single failure
// is quoted in full, several are only counted. The flag is raised by failed calls or a rejected
// leg choice, not by empty structures or a load still short, such as "3/7 structures".
std::pair<QString, bool> crvs_status(const CrvsView& view)
{
    QStringList pieces;
    if (view.compose_error) pieces << *view.compose_error;
    qsizetype empty = 0;
    for (const CurveStructurePayload& p : view.structures)
        if (!p.value) ++empty;
    if (empty > 0) pieces << QStringLiteral("%1 structures empty on %2").arg(empty).arg(view.country);
    if (view.errors.size() == 1)
        pieces << view.errors.front();
    else if (view.errors.size() > 1)
        pieces << QStringLiteral("%1 calls failed").arg(view.errors.size());
    const qsizetype held = view.structures.size();
    if (held < view.wanted.size()) pieces << QStringLiteral("%1/%2 structures").arg(held).arg(view.wanted.size());
    if (pieces.isEmpty()) pieces << QStringLiteral("%1 structures · %2 curves").arg(held).arg(view.cross.size());
    return {pieces.join(SEP), !view.errors.isEmpty() || view.compose_error.has_value()};
}

// ---- The panel ------------------------------------------------------------------------------

CrvsPanel::CrvsPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    frame_ = begin_panel(this, QStringLiteral("CRVS — Curve Workbench"));
    // Pins the title at its natural width so a crowded toolbar takes room from the controls
    // instead.
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());

    // Built from the panel down: every widget is made in the widget it stays in, so it is
    // styled once, where it lives. The curve and its legs, then the window, the cross tenor
    // and reload: one row where the dock has the room, two in a narrow dock.
    auto* controls = new WrappingControls(this);
    frame_.toolbar->addWidget(controls);
    QHBoxLayout* legs_row = control_group(controls);
    QHBoxLayout* tail_row = control_group(controls);
    QWidget* legs_group = legs_row->parentWidget();
    QWidget* tail_group = tail_row->parentWidget();

    country_box_ = make_choice_box(CRVS_COUNTRIES(), CRVS_DEFAULT_COUNTRY, legs_group);
    country_box_->setObjectName(QStringLiteral("country_box"));
    country_box_->setMinimumContentsLength(6);  // "US-HQM" whole
    country_box_->setToolTip(QStringLiteral("the curve every structure is taken on"));
    legs_row->addWidget(country_box_);
    legs_row->addSpacing(8);
    legs_row->addWidget(toolbar_caption(QStringLiteral("legs")));
    QStringList tenors;
    for (const CrvsTenor& t : CRVS_TENORS()) tenors << t.label;
    const QString leg_tip = QStringLiteral("two legs are a spread, three a butterfly (%1 on the last one drops to a spread)")
                                .arg(CRVS_NO_LEG);
    for (int i = 0; i < 3; ++i) {
        QStringList items = tenors;
        // Only the last box can be switched off, so a choice has at least two legs.
        if (i == 2) items.prepend(CRVS_NO_LEG);
        QComboBox* box = make_choice_box(items, i == 0 ? QStringLiteral("2Y") : i == 1 ? QStringLiteral("5Y") : QStringLiteral("10Y"),
                                         legs_group);
        box->setObjectName(QStringLiteral("leg_box_%1").arg(i));
        box->setMinimumContentsLength(3);
        box->setToolTip(leg_tip);
        leg_boxes_ << box;
        legs_row->addWidget(box);
    }
    QStringList windows;
    // window_label cuts this text back to its label, and refresh rebuilds the cross items' text to
    // find their tenor; the wording here and there must change together.
    for (const CrvsWindow& w : CRVS_WINDOWS()) windows << QStringLiteral("%1 window").arg(w.label);
    window_box_ = make_choice_box(windows, QStringLiteral("%1 window").arg(CRVS_DEFAULT_WINDOW), tail_group);
    window_box_->setObjectName(QStringLiteral("window_box"));
    window_box_->setToolTip(QStringLiteral("the history the percentile and the min/max are measured over"));
    QStringList crosses;
    for (const CrvsTenor& t : CRVS_TENORS()) crosses << QStringLiteral("%1 cross").arg(t.label);
    cross_box_ = make_choice_box(crosses, QStringLiteral("%1 cross").arg(crvs_tenor_label(CRVS_CROSS_DEFAULT)), tail_group);
    cross_box_->setObjectName(QStringLiteral("cross_box"));
    cross_box_->setToolTip(QStringLiteral("the tenor the other curves are compared at"));
    reload_button_ = ::reload_button(this);
    fit_items(window_box_);
    fit_items(cross_box_);
    tail_row->addWidget(window_box_);
    tail_row->addSpacing(8);
    tail_row->addWidget(cross_box_);
    tail_row->addWidget(reload_button_);
    // Handed over once both groups hold their controls, so the first measurement sees their full
    // width.
    controls->set_groups(legs_group, tail_group);

    auto* left = new QWidget(this);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->setSpacing(12);
    frame_.add_board(left, 2);
    structures_block_ = new SectionBox(QStringLiteral("Structures"), nullptr, left);
    auto* history_block = new SectionBox(QStringLiteral("History"), nullptr, left);
    left_layout->addWidget(structures_block_, 0);
    left_layout->addWidget(history_block, 1);

    // The models are owned by the panel and must exist before the views made over them below.
    structures_model_ = new BoardModel(structure_columns(), this);
    cross_model_ = new BoardModel(cross_columns(), this);
    structures_model_->setObjectName(QStringLiteral("structures_model"));
    cross_model_->setObjectName(QStringLiteral("cross_model"));
    structures_view_ = make_table_view(structures_model_, {.export_panel = this, .fit_height = true, .parent = structures_block_});
    structures_view_->setObjectName(QStringLiteral("structures_view"));
    // In a narrow dock the structures scroll sideways and leave the rail its room.
    hug_sideways(structures_view_, MIN_BOARD_WIDTH);
    structures_view_->setSizePolicy(structures_view_->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);  // every row shows
    structures_block_->set_content(structures_view_, true);

    auto* history_host = new QWidget(history_block);
    auto* history_layout = new QVBoxLayout(history_host);
    history_layout->setContentsMargins(0, 0, 0, 0);
    history_layout->setSpacing(2);
    history_block->set_content(history_host);
    chart_ = new DualAxisChart(DualAxisOptions{.date_axis = true}, history_host);
    chart_->setObjectName(QStringLiteral("chart"));
    chart_->setMinimumHeight(140);
    chart_note_ = new ElidedLabel(history_host);
    chart_note_->setObjectName(QStringLiteral("chartNote"));
    history_layout->addWidget(chart_, 1);
    history_layout->addWidget(chart_note_, 0);

    ScrollingRail rail = scrolling_rail(RAIL_MIN_WIDTH, 12, this);
    frame_.add_side(rail.area, 1);
    rail_ = rail.area;
    // The rail's rows are made inside the widget that holds its layout, so they need no
    // reparenting when added.
    QWidget* rail_content = rail.blocks->parentWidget();
    const auto rail_row = [&rail, rail_content] {
        QWidget* row = block_row_in(rail_content);
        rail.blocks->addWidget(row);
        return row;
    };
    QWidget* cross_row = rail_row();
    cross_block_ = side_block_in(QStringLiteral("Same tenor, other curves"), cross_row);
    add_to_block_row(cross_row, cross_block_);
    cross_view_ = make_table_view(cross_model_, {.export_panel = this, .fit_height = true, .parent = side_host(cross_block_)});
    cross_view_->setObjectName(QStringLiteral("cross_view"));
    add_to_side_block(cross_block_, cross_view_);
    QWidget* selection_row = rail_row();
    std::tie(selection_block_, selection_) = kv_box(QStringLiteral("Selection"), CRVS_SELECTION_ROWS, selection_row);
    add_to_block_row(selection_row, selection_block_);
    QWidget* where_row = rail_row();
    std::tie(where_block_, where_) = kv_box(QStringLiteral("Where it sits"), CRVS_WHERE_ROWS, where_row);
    add_to_block_row(where_row, where_block_);
    selection_block_->setObjectName(QStringLiteral("selection_block"));
    where_block_->setObjectName(QStringLiteral("where_block"));
    selection_block_->set_note(QStringLiteral("* = a leg the curve does not store"));
    // Takes the spare height, keeping the blocks at the top of the rail.
    rail.blocks->addStretch(1);
    status_ = end_panel(frame_, FOOTNOTE);

    // Connected after the combos have their defaults, so building the panel starts no load.
    connect(country_box_, &QComboBox::currentTextChanged, this, [this] { reload(); });
    connect(window_box_, &QComboBox::currentTextChanged, this, [this] { reload(); });
    connect(cross_box_, &QComboBox::currentTextChanged, this, [this] { reload(); });
    for (QComboBox* box : leg_boxes_) connect(box, &QComboBox::currentTextChanged, this, [this] { custom_changed(); });
    // The click is turned into the row's label, not its number, because the rows may shift as
    // further answers arrive.
    connect(structures_view_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (const auto row = structures_model_->entry_at(index.row()))
            select_structure(row->value(QStringLiteral("structure")).toString());
    });
    connect(cross_view_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (const auto row = cross_model_->entry_at(index.row())) select_cross(row->value(QStringLiteral("country")).toString());
    });
    // Shows the empty board with its placeholders before the first load.
    render();
}

CrvsPanel::~CrvsPanel() = default;

QLabel* CrvsPanel::status_label() const { return status_; }

QAbstractItemModel* CrvsPanel::main_model() const { return structures_model_; }

// Reads the boxes from left to right without sorting, so an out-of-order choice reaches
// crvs_legs_valid as it was made. A text that is no tenor, like the switched-off third leg, adds
// nothing and leaves two legs.
std::vector<int> CrvsPanel::custom_legs() const
{
    std::vector<int> legs;
    for (QComboBox* box : leg_boxes_) {
        const QString text = box->currentText();
        for (const CrvsTenor& t : CRVS_TENORS())
            if (t.label == text) legs.push_back(t.months);
    }
    return legs;
}

// Depends on view_.window, so refresh must set that first; an unknown label falls back to 731
// days. For the 1Y window, 366 days before 2024-03-01 is 2023-03-01.
QString CrvsPanel::from_date() const
{
    int days = 731;
    for (const CrvsWindow& w : CRVS_WINDOWS())
        if (w.label == view_.window) days = w.days;
    return app_clock::today().addDays(-days).toString(Qt::ISODate);
}

void CrvsPanel::refresh()
{
    // A curve named by the command is taken once; later loads follow the combo alone.
    if (!args_.isEmpty() && CRVS_COUNTRIES().contains(args_.first().toUpper())) {
        // Without the blocker the combo's change signal would start another load from inside this
        // one.
        const QSignalBlocker block(country_box_);
        country_box_->setCurrentText(args_.first().toUpper());
        args_.clear();
        emit title_changed(display_title());
    }
    view_.country = country_box_->currentText();
    view_.window = window_label(window_box_->currentText());
    // The default stands in case no item text matches the combo.
    view_.cross_tenor = CRVS_CROSS_DEFAULT;
    for (const CrvsTenor& t : CRVS_TENORS())
        if (QStringLiteral("%1 cross").arg(t.label) == cross_box_->currentText()) view_.cross_tenor = t.months;
    view_.wanted = crvs_wanted(custom_legs());
    // The selection is deliberately not among what is cleared: the same structure or cross curve
    // is shown again once its answer arrives.
    view_.structures.clear();
    view_.cross.clear();
    view_.fx_series.clear();
    view_.fx_failed.clear();
    view_.errors.clear();
    view_.compose_error.reset();
    // A pair still marked pending from the previous load would make request_pair turn down the new
    // request, while its old answer is dropped for its generation.
    fx_pending_.clear();
    render();
    // Has to follow render(), which ends by writing its own status and would overwrite this one.
    show_status(QStringLiteral("loading curve structures…"));

    // Captured by value in the callbacks below; an answer whose number no longer matches is
    // ignored, so a slow reply for the previous curve cannot land on this one.
    const int gen = generation();
    const QString from = from_date();
    for (const CrvsStructure& s : view_.wanted) {
        // Sent as months joined by commas, "24,60,120" for 2s5s10s.
        QStringList legs;
        for (int m : s.legs) legs << QString::number(m);
        // Copied for the callbacks, because `s` refers into view_.wanted, which a later load
        // replaces.
        const QString label = s.label;
        api().get(*this, QStringLiteral("/v1/curves/workbench"),
                  {{QStringLiteral("country"), view_.country},
                   {QStringLiteral("legs"), legs.join(QLatin1Char(','))},
                   {QStringLiteral("from"), from}},
                  [this, gen, label](const Json& a) { structure_arrived(gen, label, a); },
                  [this, gen, label](const ApiError& e) { failed(gen, label, e); });
    }
    api().get(*this, QStringLiteral("/v1/curves/cross"),
              {{QStringLiteral("base"), view_.country},
               {QStringLiteral("tenor"), view_.cross_tenor},
               {QStringLiteral("from"), from}},
              [this, gen](const Json& a) { cross_arrived(gen, a); },
              [this, gen](const ApiError& e) { failed(gen, QStringLiteral("cross"), e); });
    // The pair series were cleared above, so a cross selection carried over from the last load
    // needs its pair fetched again, perhaps for a new base curve or window.
    if (const std::optional<CrvsSelection> s = crvs_selection(view_); s && s->is_cross)
        if (const auto pair = crvs_pair(view_.country, s->cross_country)) request_pair(*pair, s->cross_country);
}

// Starts one call per pair at a time. Dropping the earlier failure turns the chart note from
// unavailable back to loading, so clicking a cross row again serves as a retry.
void CrvsPanel::request_pair(const QString& pair, const QString& row_curve)
{
    if (fx_pending_.contains(pair)) return;
    const std::optional<QString> base = crvs_currency(view_.country);
    const std::optional<QString> quote = crvs_currency(row_curve);
    if (!base || !quote) return;
    fx_pending_.insert(pair);
    view_.fx_failed.remove(pair);
    const int gen = generation();
    api().get(*this, QStringLiteral("/v1/fx"),
              {{QStringLiteral("base"), *base}, {QStringLiteral("quote"), *quote}, {QStringLiteral("from"), from_date()}},
              [this, gen, pair](const Json& a) { fx_arrived(gen, pair, a); },
              [this, gen, pair](const ApiError& e) { failed(gen, pair, e); });
}

// An invalid choice leaves the board as it is and only changes the status: 5Y, 2Y, 10Y reads
// "5Y/2Y/10Y is not a structure". A valid one starts a full load.
void CrvsPanel::custom_changed()
{
    const std::vector<int> legs = custom_legs();
    if (!crvs_legs_valid(legs)) {
        view_.compose_error = QStringLiteral("legs must be strictly ascending and distinct — %1 is not a structure")
                                  .arg(crvs_structure_label(legs));
        render_status();
        return;
    }
    view_.compose_error.reset();
    // Clearing the selection lets the first structure that arrives with a value take its place.
    view_.selected.reset();
    reload();
}

// Stores one structure under the label it was asked for. An unreadable answer is booked as a
// failure and leaves no entry, so the status shows the load as short.
void CrvsPanel::structure_arrived(int gen, const QString& label, const Json& answer)
{
    if (gen != generation()) return;
    const CurveStructurePayload payload = read_curve_structure(answer);
    if (!curve_structure_readable(payload, answer)) {
        part_failed(label, MALFORMED);
        return;
    }
    view_.structures.insert(label, payload);
    // With nothing selected, the first answer holding a value is chosen, so the default follows
    // arrival order rather than the table's. One without a value is passed over, as there would be
    // no level to show.
    if (!view_.selected && payload.value) view_.selected = label;
    render_soon();
}

// Replaces the cross rows as a whole. Any CrvsSelection taken before this points at the old rows,
// which is why the drawing code resolves it anew.
void CrvsPanel::cross_arrived(int gen, const Json& answer)
{
    if (gen != generation()) return;
    CurveCrossPayload payload = read_curve_cross(answer);
    if (!curve_cross_readable(payload, answer)) {
        part_failed(QStringLiteral("cross"), MALFORMED);
        return;
    }
    view_.cross = std::move(payload.countries);
    render_soon();
}

void CrvsPanel::fx_arrived(int gen, const QString& pair, const Json& answer)
{
    if (gen != generation()) return;
    const FxHistory history = read_fx_history(answer);
    if (!fx_history_readable(history, answer)) {
        part_failed(pair, MALFORMED);
        return;
    }
    // Removed here on success only; an unreadable answer goes through part_failed, which needs the
    // pair still pending to recognise it.
    fx_pending_.remove(pair);
    view_.fx_series.insert(pair, history.points());
    // A pair appears in the chart and its note alone, so the tables need no redraw.
    plot();
}

void CrvsPanel::failed(int gen, const QString& name, const ApiError& error)
{
    if (gen != generation()) return;
    part_failed(name, error.text());
}

// The name may be a structure label, "cross" or a currency pair. Only a pair is found in
// fx_pending_, and that is how its failure also reaches the chart note.
void CrvsPanel::part_failed(const QString& name, const QString& error)
{
    view_.errors << QStringLiteral("%1: %2").arg(name, error);
    if (fx_pending_.remove(name)) view_.fx_failed.insert(name);
    render_soon();
}

void CrvsPanel::select_structure(const QString& label)
{
    if (label.isEmpty()) return;
    view_.selected = label;
    render();
}

// Fetches the pair unless this load already has it. Curves sharing a currency, such as US and
// US-HQM, yield no pair and so no call. The request goes first, so that render() already describes
// it as loading.
void CrvsPanel::select_cross(const QString& country)
{
    if (country.isEmpty()) return;
    view_.selected = CRVS_CROSS_PREFIX + country;
    if (const auto pair = crvs_pair(view_.country, country); pair && !view_.fx_series.contains(*pair))
        request_pair(*pair, country);
    render();
}

void CrvsPanel::render_soon()
{
    // Answers that land in one pass of the event loop paint once.
    render_turn_.request();
}

// Redraws the whole panel from view_. Both tables get their rows before reselect(), which searches
// them, and before the deferred fit_rail(), which measures the cross table.
void CrvsPanel::render()
{
    structures_model_->set_rows(crvs_structure_rows(view_));
    structures_block_->set_note(crvs_structures_note(view_).toHtmlEscaped());
    cross_model_->set_rows(crvs_cross_rows(view_));
    cross_block_->set_note(crvs_cross_note(view_).toHtmlEscaped());
    fill_kv(selection_, crvs_selection_entries(view_));
    fill_kv(where_, crvs_where_entries(view_));
    where_block_->set_note(crvs_where_note(view_).toHtmlEscaped());
    frame_.set_stats(crvs_ribbon(view_));
    reselect();
    plot();
    render_status();
    // Once the cross board has hugged its new rows: the rail is never narrower than it.
    QTimer::singleShot(0, this, [this] { fit_rail(); });
}

void CrvsPanel::fit_rail()
{
    // The scroll bar's width is added to both candidates, so the blocks keep their room when it
    // shows. With a bar of 14 and a cross table of 290, the rail gets max(250 + 14, 290 + 14) =
    // 304.
    const int board = cross_view_->minimumWidth() + rail_->verticalScrollBar()->sizeHint().width();
    const int wanted = std::max(RAIL_MIN_WIDTH + rail_->verticalScrollBar()->sizeHint().width(), board);
    // Setting the width only when it differs avoids a new layout pass on redraws that change
    // nothing.
    if (rail_->minimumWidth() != wanted) rail_->setMinimumWidth(wanted);
}

void CrvsPanel::reselect()
{
    // A reset drops the view's selection: show the selected row again.
    const auto mark = [](QTableView* table, BoardModel* model, const QString& key, const std::optional<QString>& wanted) {
        table->clearSelection();
        if (!wanted) return;
        for (int r = 0; r < model->rowCount(); ++r)
            if (const auto row = model->entry_at(r); row && row->value(key).toString() == *wanted) {
                table->selectRow(r);
                return;
            }
    };
    // At most one of the two gets a value; the other table is simply cleared, so a single row is
    // marked across both boards.
    std::optional<QString> structure, cross;
    if (view_.selected && view_.selected->startsWith(CRVS_CROSS_PREFIX))
        cross = view_.selected->mid(CRVS_CROSS_PREFIX.size());
    else
        structure = view_.selected;
    mark(structures_view_, structures_model_, QStringLiteral("structure"), structure);
    mark(cross_view_, cross_model_, QStringLiteral("country"), cross);
}

// Rebuilds the chart from nothing: the selection's history on the left axis, and for a cross the
// currency pair on the right if it has arrived. It ends by refreshing the note, so the two stay in
// step.
void CrvsPanel::plot()
{
    chart_->clear_all();
    const std::optional<CrvsSelection> s = crvs_selection(view_);
    // Points into view_ without copying, which holds because nothing below changes view_. It is
    // null while the selected item has not arrived, and the left series is then added without
    // points.
    const DatedValues* history = s && s->structure ? &s->structure->history : s && s->cross ? &s->cross->history : nullptr;
    std::vector<double> xs, ys;
    if (history)
        for (const auto& [date, value] : *history)
            if (const std::optional<double> x = iso_to_epoch(date)) {
                xs.push_back(*x);
                ys.push_back(value);
            }
    if (s) chart_->add_left(QStringLiteral("%1 (bp)").arg(s->name), xs, ys, SERIES_COLORS.value(0));
    bool right = false;
    if (s && s->is_cross)
        if (const auto pair = crvs_pair(view_.country, s->cross_country)) {
            const auto it = view_.fx_series.constFind(*pair);
            if (it != view_.fx_series.constEnd()) {
                std::vector<double> fx, fy;
                fx.reserve(it->size());
                fy.reserve(it->size());
                // The pair's points already hold numeric positions, unlike the dated text of the
                // histories above, so they are used as they are.
                for (const auto& [x, y] : *it) {
                    fx.push_back(x);
                    fy.push_back(y);
                }
                chart_->add_right(*pair, fx, fy, SERIES_COLORS.value(2));
                right = true;
            }
        }
    // The right axis reads only while a pair is drawn on it.
    chart_->plot()->right_axis()->set_show_values(right);
    // Fitting is skipped when neither a left point nor a pair has been added.
    if (!xs.empty() || right) chart_->autofit();
    chart_note_->setText(crvs_chart_note(view_));
}

void CrvsPanel::render_status()
{
    const auto [text, error] = crvs_status(view_);
    show_status(text, error);
}

}  // namespace functions::macro
