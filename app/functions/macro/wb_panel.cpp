/*
 * Builds the world bond monitor from three spread requests, each for one pair of tenors, plus a
 * 10-year history per country. Free functions turn the stored answers into board rows, rail rows,
 * curve stats and ribbon items, and the panel hands their results to its models and widgets.
 * Answers may arrive in any order: each is stored in legs_ or the history members, and the
 * affected views are then rebuilt from what is held. The 24/120-month answer leads, since its
 * countries define the board rows, the chart lines and the histories to fetch. board_ must be
 * filled before the ribbon, the stats and the height fit read it.
 */
#include "functions/macro/wb_panel.h"

#include <QButtonGroup>
#include <QColor>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "core/palette.h"
#include "core/formatters.h"
#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot.h"
#include "widgets/sparkline_delegate.h"
#include "widgets/stat_ribbon.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"
#include "core/wire.h"

namespace functions::macro {
namespace {

const QString SEP = QStringLiteral(" · ");
const QString MINUS = QStringLiteral("\u2212");
// Short and long tenor in months. This pair must stay among WB_CALLS, because the board, chart,
// rail and histories all take their countries from its answer.
constexpr WbPair PRIMARY{24, 120};

// Turns a missing figure into an invalid QVariant, so that absence stays distinct from a real zero
// in a row.
QVariant opt(std::optional<double> v)
{
    return v ? QVariant(*v) : QVariant();
}

QVariant dim_colour(const QVariant&)
{
    return DIM_TEXT;
}

// Red below zero as printed (whole basis points): a spread that prints 0 bp is not red.
QVariant red_below_zero(const QVariant& raw)
{
    // std::round takes halves away from zero, so -0.4 becomes zero and gets no colour, while -0.5
    // becomes -1 and reads red.
    const std::optional<double> v = to_float(raw);
    if (v && std::round(*v) < 0) return DOWN_RED;
    return {};
}

// A figure that rounds to zero prints unsigned ("0 bp", never "-0 bp" or "+0 bp").
QString unsigned_zero(QString text)
{
    if (!text.startsWith(QLatin1Char('-')) && !text.startsWith(QLatin1Char('+'))) return text;
    // One digit from 1 to 9 is enough to keep the sign: "-10 bp" stays as it is, while "+0 bp"
    // falls through and loses its first character.
    for (QChar c : text)
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9')) return text;
    return text.mid(1);
}

QString bp_text(const QVariant& raw)
{
    return unsigned_zero(fmt_bp(raw));
}

QString bp_delta(const QVariant& raw)
{
    return unsigned_zero(fmt_bp_delta(raw));
}

// The chart's colour for the nth line: the series palette, then (past its end) the same
// colours lighter (darker on a light theme) and dashed, so that no two lines look alike.
MultiLineSeriesStyle line_style(int n)
{
    MultiLineSeriesStyle style;
    if (SERIES_COLORS.isEmpty()) return style;
    const int size = static_cast<int>(SERIES_COLORS.size());
    const QColor base = QColor::fromString(SERIES_COLORS.at(n % size));
    const int round = n / size;
    if (round == 0) {
        style.color = base.name();
        return style;
    }
    const int factor = 100 + 35 * round;
    style.color = (MODE == QLatin1String("light") ? base.darker(factor) : base.lighter(factor)).name();
    style.dashed = true;
    return style;
}

ColumnSpec leg_column(const QString& key, const QString& title, bool dim)
{
    // The "_tip" suffix has to match the one wb_board_row writes, or the cell finds no tooltip
    // text.
    ColumnSpec c{.key = key, .title = title, .align = QStringLiteral("right"), .tooltip_key = key + QStringLiteral("_tip")};
    if (dim) c.foreground = dim_colour;
    return c;
}

ColumnSpecs board_columns()
{
    // The order is fixed by position elsewhere: the constructor puts the value bars on column 7
    // (Δ1D) and the sparkline on column 10, counting from 0. A column inserted or moved here needs
    // those two indexes changed as well.
    return {
        ColumnSpec{QStringLiteral("country"), QStringLiteral("Country")},
        leg_column(QStringLiteral("3m"), QStringLiteral("3M"), true),
        leg_column(QStringLiteral("2y"), QStringLiteral("2Y"), false),
        leg_column(QStringLiteral("5y"), QStringLiteral("5Y"), true),
        leg_column(QStringLiteral("10y"), QStringLiteral("10Y"), false),
        leg_column(QStringLiteral("30y"), QStringLiteral("30Y"), true),
        ColumnSpec{.key = QStringLiteral("spread"), .title = QStringLiteral("2s10s"), .align = QStringLiteral("right"),
                   .formatter = bp_text, .foreground = red_below_zero},
        ColumnSpec{.key = QStringLiteral("d1"), .title = QStringLiteral("Δ1D"), .align = QStringLiteral("right"),
                   .formatter = bp_delta, .updown = true, .updown_key = QStringLiteral("d1_sign")},
        ColumnSpec{.key = QStringLiteral("d7"), .title = QStringLiteral("Δ1W"), .align = QStringLiteral("right"),
                   .formatter = bp_delta, .updown = true, .updown_key = QStringLiteral("d7_sign")},
        ColumnSpec{.key = QStringLiteral("d30"), .title = QStringLiteral("Δ1M"), .align = QStringLiteral("right"),
                   .formatter = bp_delta, .updown = true, .updown_key = QStringLiteral("d30_sign")},
        ColumnSpec{.key = QStringLiteral("spark"), .title = QStringLiteral("2s10s %1D").arg(WB_SPARK_DAYS),
                   .formatter = fmt_spark},
        ColumnSpec{.key = QStringLiteral("date"), .title = QStringLiteral("Date"), .align = QStringLiteral("right")},
    };
}

ColumnSpecs rail_columns()
{
    return {
        ColumnSpec{QStringLiteral("pair"), QStringLiteral("Pair")},
        ColumnSpec{.key = QStringLiteral("spread"), .title = QStringLiteral("Spread"), .align = QStringLiteral("right"),
                   .formatter = bp_text},
        ColumnSpec{.key = QStringLiteral("d7"), .title = QStringLiteral("Δ1W"), .align = QStringLiteral("right"),
                   .formatter = bp_delta, .updown = true},
    };
}

// Repacks the spread history into the type the curves functions take, where a value is optional;
// the order of the points is kept.
curves::DatedRates dated(const DatedValues& values)
{
    curves::DatedRates out;
    out.reserve(values.size());
    for (const auto& [date, value] : values) out.push_back({date, value});
    return out;
}

// The result points into the list held by legs, so it is valid only until that map is changed. It
// is null both when the pair has not been answered and when the answer lacks the country.
const CurveSpreadCountry* entry_of(const WbLegs& legs, const WbPair& pair, const QString& country)
{
    const auto it = legs.constFind(pair);
    if (it == legs.constEnd()) return nullptr;
    for (const CurveSpreadCountry& c : *it)
        if (c.country == country) return &c;
    return nullptr;
}

std::optional<double> row_number(const BoardRow& row, const QString& key)
{
    return to_float(row.value(key));
}

QString country_stat(const QString& country, std::optional<double> bp)
{
    return QStringLiteral("%1 %2").arg(country, unsigned_zero(fmt_bp(bp)));
}

}  // namespace

const QString WbPanel::FOOTNOTE = QStringLiteral(
    "yields in %, spreads and deltas in bp · * = a leg interpolated between the two stored tenors either side of "
    "it — hover for which — and a leg outside the curve's stored range prints — rather than an extrapolation · 3M, "
    "5Y and 30Y are context; 2Y and 10Y are the legs the spread is built from, and a negative spread (an inverted "
    "curve) reads red · the Δ columns are the 2s10s spread's own change, and the rail's Δ1W is the 10y level's · "
    "the range buttons window the loaded history — no refetch, and a manual pan unchecks them · every figure is a "
    "stored end-of-day curve, zero provider quota · double-click a row for the country's YC · Ctrl+E exports the "
    "board");

const QList<WbRange>& WB_RANGES()
{
    // The day counts are the calendar spans rounded up, such as 2 × 365.25 = 730.5 to 731. The
    // labels double as keys: apply_window finds the range by comparing them with the checked
    // button's text, so they must be unique.
    static const QList<WbRange> all = {{QStringLiteral("6M"), 183},
                                       {QStringLiteral("1Y"), 366},
                                       {QStringLiteral("2Y"), 731},
                                       {QStringLiteral("5Y"), 1827}};
    return all;
}

const QList<WbCall>& WB_CALLS()
{
    // Three calls cover the five displayed legs. The last one leaves its short key blank because
    // the first call already supplies the 120-month leg as "10y".
    static const QList<WbCall> all = {{24, 120, QStringLiteral("2y"), QStringLiteral("10y")},
                                      {3, 60, QStringLiteral("3m"), QStringLiteral("5y")},
                                      {120, 360, QString(), QStringLiteral("30y")}};
    return all;
}

QString WbCall::label() const
{
    // Names a call in error messages by the keys it supplies: "2y / 10y" for the first, and just
    // "30y" for the last, whose blank key is left out.
    QStringList keys;
    if (!short_key.isEmpty()) keys << short_key;
    if (!long_key.isEmpty()) keys << long_key;
    return keys.join(QStringLiteral(" / "));
}

const QStringList& WB_LEG_KEYS()
{
    // Each key must be named by a call in WB_CALLS and by a board column. The number of keys also
    // sets the denominator of the ribbon's interpolated count.
    static const QStringList keys = {QStringLiteral("3m"), QStringLiteral("2y"), QStringLiteral("5y"),
                                     QStringLiteral("10y"), QStringLiteral("30y")};
    return keys;
}

std::optional<curves::CurveLeg> wb_leg_of(const WbLegs& legs, const QString& country, const QString& key)
{
    // The first call that names the key decides: "30y" leads to the long leg of the 120/360 pair,
    // and no other pair is tried if that one has no usable rate. The key must not be empty, since
    // it would match the blank short key of the last call.
    for (const WbCall& call : WB_CALLS()) {
        const bool is_short = call.short_key == key;
        if (!is_short && call.long_key != key) continue;
        const CurveSpreadCountry* entry = entry_of(legs, {call.short_months, call.long_months}, country);
        if (!entry) return std::nullopt;
        const std::optional<curves::CurveLeg>& leg = is_short ? entry->short_ : entry->long_;
        // A leg without a finite rate is reported as no leg at all, so callers can use the rate of
        // a returned leg without checking it again.
        if (leg && leg->rate && std::isfinite(*leg->rate)) return leg;
        return std::nullopt;
    }
    return std::nullopt;
}

BoardRow wb_board_row(const WbLegs& legs, const CurveSpreadCountry& entry)
{
    BoardRow row{{QStringLiteral("country"), entry.country}};
    for (const QString& key : WB_LEG_KEYS()) {
        // The legs come from all three answers, not just from the entry's own pair, so a row built
        // early has gaps that a later render fills.
        const std::optional<curves::CurveLeg> leg = wb_leg_of(legs, entry.country, key);
        row.set(key, curves::leg_text(leg));
        if (const auto tip = curves::leg_tip(leg, entry.has_data())) row.set(key + QStringLiteral("_tip"), *tip);
        // The flag is stored beside the text so that wb_ribbon_items can count interpolated legs
        // without parsing the cell.
        if (leg && leg->interpolated) row.set(key + QStringLiteral("_interpolated"), true);
    }
    row.set(QStringLiteral("spread"), opt(curves::bp(entry.spread)));
    const curves::DatedRates history = dated(entry.history);
    // All three changes are taken from the same 2s10s history, over 1, 7 and 30 days. A change
    // that cannot be worked out leaves both the figure and its sign empty.
    for (const auto& [key, days] : {std::pair{QStringLiteral("d1"), 1}, std::pair{QStringLiteral("d7"), 7},
                                    std::pair{QStringLiteral("d30"), 30}}) {
        const std::optional<double> change = curves::delta_bp(history, days);
        row.set(key, opt(change));
        // The sign that colours the cell is the printed one (whole basis points).
        row.set(key + QStringLiteral("_sign"), opt(change ? std::optional<double>(std::round(*change)) : std::nullopt));
    }
    QVariantList spark;
    // Keeps the last WB_SPARK_DAYS points, counted as points and not as calendar days; a shorter
    // history is used from its start. Points without a value are dropped after this cut, so they
    // can shorten the line.
    const std::size_t first = history.size() > std::size_t(WB_SPARK_DAYS) ? history.size() - WB_SPARK_DAYS : 0;
    for (std::size_t i = first; i < history.size(); ++i)
        if (history[i].value) spark << *history[i].value * 100.0;
    row.set(QStringLiteral("spark"), spark);
    row.set(QStringLiteral("date"), entry.date.isEmpty() ? QVariant() : QVariant(entry.date));
    // The command is set only for countries that is_curve_country accepts; other rows carry none.
    if (is_curve_country(entry.country)) row.set(QStringLiteral("command"), QStringLiteral("YC %1").arg(entry.country));
    return row;
}

KvEntries wb_stats(const BoardEntries& board, const QList<std::pair<QString, curves::DatedRates>>& histories)
{
    // The comparisons below are strict, so on a tie the country that comes first on the board is
    // kept. All three stay empty when no row has the figure.
    std::optional<std::pair<QString, double>> steepest, flattest, widest;
    QStringList inverted;
    for (const BoardEntry& e : board) {
        const BoardRow* row = std::get_if<BoardRow>(&e);
        if (!row) continue;
        const QString country = row->value(QStringLiteral("country")).toString();
        if (const auto s = row_number(*row, QStringLiteral("spread"))) {
            if (!steepest || *s > steepest->second) steepest = {{country, *s}};
            if (!flattest || *s < flattest->second) flattest = {{country, *s}};
            if (*s < 0) inverted << country;
        }
        // The widest move is chosen by size but kept with its sign: -12 bp beats +9 bp and is
        // shown as a fall.
        if (const auto m = row_number(*row, QStringLiteral("d30")))
            if (!widest || std::abs(*m) > std::abs(widest->second)) widest = {{country, *m}};
    }
    std::optional<std::pair<QString, double>> high, low;
    // Each country is first reduced to its own high and low, then compared with the others. A
    // history with no values takes no part, and on a tie the history that was added first wins.
    for (const auto& [country, rows] : histories) {
        std::optional<double> hi, lo;
        for (const curves::DatedRate& r : rows) {
            if (!r.value) continue;
            if (!hi || *r.value > *hi) hi = r.value;
            if (!lo || *r.value < *lo) lo = r.value;
        }
        if (hi && (!high || *hi > high->second)) high = {{country, *hi}};
        if (lo && (!low || *lo < low->second)) low = {{country, *lo}};
    }
    auto spread_stat = [](const std::optional<std::pair<QString, double>>& s) {
        return s ? QVariant(country_stat(s->first, s->second)) : QVariant();
    };
    auto level_stat = [](const std::optional<std::pair<QString, double>>& s) {
        return s ? QVariant(QStringLiteral("%1 %2").arg(s->first, fmt_fixed(s->second, 2, false))) : QVariant();
    };
    // The six entries match the six rows the constructor reserves in the stats box.
    return {
        {QStringLiteral("Steepest 2s10s"), spread_stat(steepest)},
        {QStringLiteral("Flattest 2s10s"), spread_stat(flattest)},
        {QStringLiteral("Widest Δ1M"), spread_stat(widest)},
        {QStringLiteral("Inverted curves"), inverted.isEmpty() ? QStringLiteral("none") : inverted.join(QStringLiteral(", "))},
        {QStringLiteral("10Y high 1M"), level_stat(high)},
        {QStringLiteral("10Y low 1M"), level_stat(low)},
    };
}

BoardEntries wb_rail_rows(const WbLegs& legs, const QList<CurveSpreadCountry>& primary,
                          const QMap<QString, curves::DatedRates>& histories)
{
    // Returns the 10-year level in basis points, so that subtracting two of them gives a spread
    // without further scaling.
    auto ten_year_bp = [&legs](const QString& country) -> std::optional<double> {
        const std::optional<curves::CurveLeg> leg = wb_leg_of(legs, country, QStringLiteral("10y"));
        return leg ? curves::bp(leg->rate) : std::nullopt;
    };
    auto week_change = [&histories](const QString& country) -> std::optional<double> {
        const auto it = histories.constFind(country);
        // A country whose history has not arrived yet has no entry here, so its weekly change
        // stays blank until on_history redraws the side.
        return it == histories.constEnd() ? std::nullopt : curves::delta_bp(*it, 7);
    };
    const std::optional<double> u = ten_year_bp(WB_US);
    const std::optional<double> w = week_change(WB_US);
    BoardEntries rows;
    for (const CurveSpreadCountry& entry : primary) {
        // The US is the yardstick, and a row against itself would be zero throughout.
        if (entry.country.isEmpty() || entry.country == WB_US) continue;
        const std::optional<double> own = ten_year_bp(entry.country);
        const std::optional<double> own_week = week_change(entry.country);
        // Both figures are the country minus the US. Yields of 2.60 % and 4.25 % give 260 - 425 =
        // -165 bp; weekly changes of +3 and +5 bp give -2 bp. If either side is missing the cell
        // is blank, but the row remains.
        BoardRow row{{QStringLiteral("pair"), QStringLiteral("%1 %2 %3").arg(entry.country, MINUS, WB_US)},
                     {QStringLiteral("spread"), opt(own && u ? std::optional<double>(*own - *u) : std::nullopt)},
                     {QStringLiteral("d7"), opt(own_week && w ? std::optional<double>(*own_week - *w) : std::nullopt)}};
        if (is_curve_country(entry.country))
            row.set(QStringLiteral("command"), QStringLiteral("YC %1").arg(entry.country));
        rows.push_back(row);
    }
    return rows;
}

StatItems wb_ribbon_items(const WbLegs& legs, const BoardEntries& board)
{
    StatItems items;
    const auto primary = legs.constFind(PRIMARY);
    QString as_of;
    qsizetype filled = 0, total = 0;
    if (primary != legs.constEnd()) {
        for (const CurveSpreadCountry& c : *primary) {
            ++total;
            if (c.has_data()) {
                ++filled;
                // Dates in YYYY-MM-DD form sort as text, so the greatest string is the newest
                // date. Only countries with data are considered.
                if (c.date > as_of) as_of = c.date;
            }
        }
    }
    items.push_back({QStringLiteral("as of"), as_of.isEmpty() ? MISSING_TEXT : as_of});
    items.push_back({QStringLiteral("curves"), QStringLiteral("%1 of %2 with data").arg(filled).arg(total)});
    for (const QString& key : {QStringLiteral("3m"), QStringLiteral("2y"), QStringLiteral("10y"), QStringLiteral("30y")})
        items.push_back({QStringLiteral("%1 %2").arg(WB_US, key.toUpper()), curves::leg_text(wb_leg_of(legs, WB_US, key))});
    const CurveSpreadCountry* us = entry_of(legs, PRIMARY, WB_US);
    const std::optional<double> us_spread = us ? curves::bp(us->spread) : std::nullopt;
    items.push_back({QStringLiteral("%1 2s10s").arg(WB_US), unsigned_zero(fmt_bp(us_spread)), inversion_colour(us_spread)});
    double sum = 0;
    int n = 0;
    qsizetype interpolated = 0, countries = 0;
    for (const BoardEntry& e : board) {
        const BoardRow* row = std::get_if<BoardRow>(&e);
        if (!row) continue;
        ++countries;
        // The average covers only rows that have a daily change: 3, -1 and one missing give 2 / 2
        // = 1. With none at all n stays 0, and the division below is skipped.
        if (const auto d = row_number(*row, QStringLiteral("d1"))) {
            sum += *d;
            ++n;
        }
        for (const QString& key : WB_LEG_KEYS())
            if (row->value(key + QStringLiteral("_interpolated")).toBool()) ++interpolated;
    }
    const std::optional<double> avg = n ? std::optional<double>(sum / n) : std::nullopt;
    // Coloured as printed: an average that rounds to zero is no move either way.
    const std::optional<double> shown = avg ? std::optional<double>(std::round(*avg)) : std::nullopt;
    items.push_back({QStringLiteral("avg Δ1D"), unsigned_zero(fmt_bp(avg)), sign_colour(shown)});
    items.push_back({QStringLiteral("interpolated"),
                     countries ? QStringLiteral("%1 of %2").arg(interpolated).arg(countries * WB_LEG_KEYS().size())
                               : MISSING_TEXT});
    return items;
}

WbPanel::WbPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    frame_ = begin_panel(this, QStringLiteral("WB — world bond monitor"));
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());  // the status line gives way first
    // Its counts ("11 of 11 with data") run longer than a figure: the cells wrap sooner.
    frame_.ribbon()->set_min_cell_chars(18);

    QStringList labels;
    for (const WbRange& r : WB_RANGES()) labels << r.label;
    // The checked button is the only record of the chosen range; apply_window reads it back from
    // the group.
    auto [group, buttons] = make_button_group(this, labels, {.checked = QStringLiteral("2Y")});
    range_group_ = group;
    range_group_->setObjectName(QStringLiteral("range_group"));
    for (ElidedButton* b : buttons) frame_.toolbar->addWidget(b);

    // Built from the panel down: every widget is made in the widget it stays in, so it is
    // styled once, where it lives.
    splitter_ = new QSplitter(Qt::Vertical, this);
    QSplitter* splitter = splitter_;
    splitter->setChildrenCollapsible(false);
    frame_.add_board(splitter, 1);
    // In a narrow dock the board scrolls sideways instead of widening the panel.
    board_scroll_ = new QScrollArea(splitter);
    QScrollArea* board_scroll = board_scroll_;
    board_scroll->setFrameShape(QFrame::NoFrame);
    board_scroll->setWidgetResizable(true);
    board_scroll->viewport()->setAutoFillBackground(false);
    board_scroll->setMinimumWidth(240);
    // The board keeps its hugged width in a host of its own.
    auto* board_host = new QWidget(board_scroll->viewport());
    auto* board_host_layout = new QHBoxLayout(board_host);
    board_host_layout->setContentsMargins(0, 0, 0, 0);
    // Handed over while empty: the area sizes and lays out what it is given at once.
    board_scroll->setWidget(board_host);
    board_host->setAutoFillBackground(false);
    chart_ = new MultiLineChart(MultiLineOptions{.date_axis = true, .windowed = true}, splitter);
    chart_->setObjectName(QStringLiteral("chart"));
    chart_->setMinimumHeight(120);
    // One series per curve: the legend runs in rows on a ground of its own, not down the lines.
    chart_->plot()->legend()->set_columns(6);
    chart_->plot()->legend()->set_background(QColor::fromString(PANEL_BG));
    splitter->addWidget(board_scroll);
    splitter->addWidget(chart_);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({600, 400});

    auto* rail = new QWidget(this);
    auto* rail_layout = new QVBoxLayout(rail);
    rail_layout->setContentsMargins(0, 0, 0, 0);
    rail_layout->setSpacing(12);
    frame_.add_side(rail, 0);
    auto [stats_box, stats] = kv_box(QStringLiteral("Curve stats"), 6, rail);
    stats_box->setObjectName(QStringLiteral("stats_box"));
    stats_ = stats;
    rail_block_ = side_block_in(QStringLiteral("10Y spread vs %1").arg(WB_US), rail);
    rail_layout->addWidget(stats_box);
    rail_layout->addWidget(rail_block_);
    rail_layout->addStretch(1);

    board_model_ = new BoardModel(board_columns(), this);
    board_model_->setObjectName(QStringLiteral("board_model"));
    rail_model_ = new BoardModel(rail_columns(), this);
    rail_model_->setObjectName(QStringLiteral("rail_model"));
    board_view_ = make_table_view(board_model_, {.export_panel = this, .fit_height = true, .parent = board_host});
    board_view_->setObjectName(QStringLiteral("board_view"));
    rail_view_ = make_table_view(rail_model_, {.export_panel = this, .fit_height = true, .parent = side_host(rail_block_)});
    rail_view_->setObjectName(QStringLiteral("rail_view"));
    // Both delegates are bound by column number, counted in board_columns.
    board_view_->setItemDelegateForColumn(7, new ValueBarDelegate(board_view_));
    board_view_->setItemDelegateForColumn(10, new SparklineDelegate(board_view_));
    install_double_click_drill(board_view_, this);
    install_double_click_drill(rail_view_, this);
    board_host_layout->addWidget(board_view_, 0, Qt::AlignLeft);
    add_to_side_block(rail_block_, rail_view_);

    status_ = end_panel(frame_, FOOTNOTE);

    // The board's share depends on the splitter's height, so it has to be worked out again
    // whenever the splitter is resized.
    splitter_->installEventFilter(this);
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { splitter_moved_ = true; });
    connect(range_group_, &QButtonGroup::buttonClicked, this, [this] { apply_window(); });
    // Once the user pans away no range is checked, and the next apply_window, for instance after a
    // refresh, shows the whole loaded history.
    connect(chart_, &MultiLineChart::window_diverged, this, [this] { uncheck_group(range_group_); });
    // Fills the stats and the rail from the still empty members, so they show their empty state
    // before the first refresh.
    render_side();
}

WbPanel::~WbPanel() = default;

QLabel* WbPanel::status_label() const { return status_; }

QAbstractItemModel* WbPanel::main_model() const { return board_model_; }

void WbPanel::refresh()
{
    // Only the stored data is dropped here; the board, chart and side widgets keep their old
    // contents until an answer or an error redraws them.
    legs_.clear();
    histories_.clear();
    history_order_.clear();
    board_.clear();
    errors_.clear();
    extent_.reset();
    show_status(QStringLiteral("loading spreads…"));
    const QString from = app_clock::today().addDays(-WB_FETCH_DAYS).toString(Qt::ISODate);
    for (const WbCall& call : WB_CALLS()) {
        api().get(
            *this, QStringLiteral("/v1/curves/spreads"),
            {{QStringLiteral("short"), call.short_months}, {QStringLiteral("long"), call.long_months}, {QStringLiteral("from"), from}},
            [this, call](const Json& a) { on_legs(call, a); },
            [this, call](const ApiError& e) {
                // The failed pair gets no entry in legs_, so its legs show as missing while the
                // other pairs still fill the board.
                errors_ << QStringLiteral("%1: %2").arg(call.label(), e.text());
                render();
            });
    }
}

void WbPanel::on_legs(const WbCall& call, const Json& answer)
{
    const WbPair pair{call.short_months, call.long_months};
    legs_.insert(pair, read_curve_spreads(answer).countries);
    // The chart and the histories depend on this pair alone, so they start here once per answer.
    // The other pairs only add legs to the board, and redrawing the chart for them would reset a
    // window the user has panned.
    if (pair == PRIMARY) {
        render_chart();
        request_histories();
    }
    render();
}

void WbPanel::request_histories()
{
    for (const CurveSpreadCountry& entry : legs_.value(PRIMARY)) {
        // The 10-year leg belongs to the primary pair, which on_legs has already stored, so this
        // test need not wait for the other answers.
        if (!wb_leg_of(legs_, entry.country, QStringLiteral("10y"))) continue;
        const std::optional<QString> path = curve_path(entry.country, QStringLiteral("/history"));
        const std::optional<long long> day = iso_date_days(entry.date);
        if (!path || !day) continue;
        const QString country = entry.country;
        api().get(*this, *path,
                  {{QStringLiteral("tenors"), QStringLiteral("120")}, {QStringLiteral("from"), iso_day_text(*day - WB_HISTORY_DAYS)}},
                  [this, country](const Json& a) { on_history(country, a); },
                  [this, country](const ApiError&) { on_history(country, Json()); });
    }
}

void WbPanel::on_history(const QString& country, const Json& answer)
{
    const curves::DatedRates rows = read_curve_history(answer).tenors.value(120);
    // The rows are held twice: the map serves the rail's lookup by country, and the list keeps the
    // order of arrival for wb_stats. Both must be updated together. Only the side is redrawn,
    // since the board and ribbon do not use these histories.
    histories_.insert(country, rows);
    history_order_.push_back({country, rows});
    render_side();
}

void WbPanel::render_chart()
{
    chart_->clear_series();
    extent_.reset();
    int line = 0;
    for (const CurveSpreadCountry& entry : legs_.value(PRIMARY)) {
        std::vector<double> xs, ys;
        for (const auto& [date, spread] : entry.history) {
            const std::optional<double> x = iso_to_epoch(date);
            // A point whose date cannot be parsed is skipped together with its value, which keeps
            // xs and ys the same length.
            if (!x) continue;
            xs.push_back(*x);
            ys.push_back(spread * 100.0);
        }
        if (xs.empty()) continue;
        // The counter advances only for curves that are drawn, so a country with no points does
        // not use up a colour.
        chart_->add_series(entry.country, xs, ys, line_style(line++));
        // The first and last points stand for the earliest and latest dates, which relies on each
        // history being in ascending order. The extent grows to cover all curves.
        if (!extent_)
            extent_ = {xs.front(), xs.back()};
        else
            extent_ = {std::min(extent_->first, xs.front()), std::max(extent_->second, xs.back())};
    }
    if (extent_) apply_window();
}

void WbPanel::apply_window()
{
    if (!extent_) return;
    double start = extent_->first;
    if (auto* checked = range_group_->checkedButton()) {
        const QString label = static_cast<ElidedButton*>(checked)->text();
        // The range is measured back from the newest point on the chart, not from today. With no
        // button checked, start stays at the oldest point.
        for (const WbRange& r : WB_RANGES())
            if (r.label == label) start = extent_->second - r.days * MultiLineChart::DAY;
    }
    // A range longer than the loaded data is clipped: 2Y asks for 731 days, but with 400 loaded
    // the window begins at the first point.
    chart_->set_visible_xrange(std::max(extent_->first, start), extent_->second);
}

bool WbPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed and then passed on, so the splitter still handles its own resize.
    if (watched == splitter_ && event->type() == QEvent::Resize) fit_board_height();
    return Panel::eventFilter(watched, event);
}

void WbPanel::fit_board_height()
{
    // Until the user moves the divider, the board takes the height its rows need (at most
    // three fifths) and the chart the rest.
    if (splitter_moved_ || board_.isEmpty()) return;
    const int total = splitter_->height();
    // Before the first layout the splitter may have no height to divide; its later resize event
    // brings another attempt.
    if (total <= 0) return;
    int wanted = board_view_->sizeHint().height() + 4;
    // When the board is wider than its viewport a horizontal scroll bar takes some of the height,
    // so it is added to keep the last row visible.
    if (board_scroll_->widget()->sizeHint().width() > board_scroll_->viewport()->width())
        wanted += board_scroll_->horizontalScrollBar()->sizeHint().height();
    // In a splitter 1000 high, rows wanting 280 get 280, while rows wanting 700 are held to 600
    // and scroll.
    const int board = std::min(wanted, total * 3 / 5);
    // With signals blocked this move cannot reach the splitterMoved handler, which would set
    // splitter_moved_ and end the automatic fit.
    const QSignalBlocker block(splitter_);
    splitter_->setSizes({board, total - board - splitter_->handleWidth()});
}

void WbPanel::render_side()
{
    rail_model_->set_rows(wb_rail_rows(legs_, legs_.value(PRIMARY), histories_));
    // The stats read board_ as the last render left it, so render fills it before calling here.
    fill_kv(stats_, wb_stats(board_, history_order_));
}

void WbPanel::render()
{
    board_.clear();
    // If another pair answers before the primary one, this loop adds nothing and the board stays
    // empty until the primary answer arrives.
    for (const CurveSpreadCountry& entry : legs_.value(PRIMARY)) board_.push_back(wb_board_row(legs_, entry));
    board_model_->set_rows(board_);
    // The fit uses the view's size hint, so it has to follow set_rows to measure the new rows.
    fit_board_height();
    frame_.set_stats(wb_ribbon_items(legs_, board_));
    render_side();

    qsizetype curves = 0;
    for (const CurveSpreadCountry& c : legs_.value(PRIMARY)) curves += c.has_data() ? 1 : 0;
    QStringList pieces{QStringLiteral("%1 curves").arg(curves),
                       QStringLiteral("%1/%2 tenor legs loaded").arg(legs_.size()).arg(WB_CALLS().size()),
                       QStringLiteral("spread in bp · * = interpolated")};
    pieces << errors_;
    // The second argument is true as soon as one request has failed, even when the others brought
    // data.
    show_status(pieces.join(SEP), !errors_.isEmpty());
}

}  // namespace functions::macro
