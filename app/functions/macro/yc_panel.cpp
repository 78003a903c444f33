/*
 * Loads one country's stored yield curve and shows it as two charts, a tenor table, a peer rail, a
 * ribbon and a status line. refresh() empties the state and sends three requests; the snapshot's
 * answer then sends up to two more, because the tenor history and the compare curve are asked for
 * by its country and date. Answers store their part in the panel's members and ask render_turn_
 * for a redraw, so render() must cope with whatever has arrived so far, in any order. The free
 * functions turn plain values into rows, cells and words without touching the panel.
 */
#include "functions/macro/yc_panel.h"

#include <QColor>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/macro/curve_country_box.h"
#include "core/palette.h"
#include "widgets/blocks.h"
#include "core/formatters.h"
#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot.h"
#include "widgets/spaced_ticks.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"
#include "core/wire.h"
#include "widgets/panel_frame.h"

namespace functions::macro {
namespace {

// Markers on every point; dashed for a second curve.
MultiLineSeriesStyle marked(bool dashed = false)
{
    MultiLineSeriesStyle style;
    style.dashed = dashed;
    style.symbols = true;
    return style;
}

const QString SEP = QStringLiteral(" · ");
// Comparisons of basis-point moves tolerate the rounding of the two subtractions behind them.
constexpr double EPS = 1e-9;

// Three decimals of a percentage rate show a move of 0.001, which is 0.1 bp, the same step as the
// one decimal of the Δ columns.
QString three_decimals(const QVariant& raw)
{
    return fmt_fixed(raw, 3, false);
}

QString bp_delta_1(const QVariant& raw)
{
    return fmt_bp_delta(raw, 1);
}

// Ignores the value: the past levels are dimmed whatever they are, so that they stand behind the
// current one.
QVariant dim_colour(const QVariant&)
{
    return DIM_TEXT;
}

// Zero, a positive value and a missing one give an empty variant, which names no colour.
QVariant red_below_zero(const QVariant& raw)
{
    const std::optional<double> v = to_float(raw);
    if (v && *v < 0) return DOWN_RED;
    return {};
}

// A missing number becomes an invalid variant and not 0, because a change of 0 bp is a real
// figure.
QVariant opt(std::optional<double> v)
{
    return v ? QVariant(*v) : QVariant();
}

// The keys must match those yc_tenor_row() sets. The order counts too: the constructor puts the
// bar delegate on column 2, which is Δ1D here.
ColumnSpecs tenor_columns()
{
    return {
        ColumnSpec{QStringLiteral("tenor"), QStringLiteral("Tenor")},
        ColumnSpec{.key = QStringLiteral("last"), .title = QStringLiteral("Last"), .align = QStringLiteral("right"),
                   .formatter = three_decimals},
        ColumnSpec{.key = QStringLiteral("d1"), .title = QStringLiteral("Δ1D"), .align = QStringLiteral("right"),
                   .formatter = bp_delta_1, .updown = true},
        ColumnSpec{.key = QStringLiteral("d7"), .title = QStringLiteral("Δ1W"), .align = QStringLiteral("right"),
                   .formatter = bp_delta_1, .updown = true},
        ColumnSpec{.key = QStringLiteral("d30"), .title = QStringLiteral("Δ1M"), .align = QStringLiteral("right"),
                   .formatter = bp_delta_1, .updown = true},
        ColumnSpec{.key = QStringLiteral("m1"), .title = QStringLiteral("1M ago"), .align = QStringLiteral("right"),
                   .formatter = three_decimals, .foreground = dim_colour},
        ColumnSpec{.key = QStringLiteral("y1"), .title = QStringLiteral("1Y ago"), .align = QStringLiteral("right"),
                   .formatter = three_decimals, .foreground = dim_colour},
    };
}

// The 2Y and 10Y cells arrive as finished text from yc_peer_row() and so have no formatter, while
// the spread and its change stay numbers in basis points. The tooltip keys name row entries that
// exist only where there is a tip.
ColumnSpecs peer_columns()
{
    return {
        ColumnSpec{QStringLiteral("country"), QStringLiteral("Ctry")},
        ColumnSpec{.key = QStringLiteral("y2"), .title = QStringLiteral("2Y"), .align = QStringLiteral("right"),
                   .tooltip_key = QStringLiteral("y2_tip")},
        ColumnSpec{.key = QStringLiteral("y10"), .title = QStringLiteral("10Y"), .align = QStringLiteral("right"),
                   .tooltip_key = QStringLiteral("y10_tip")},
        ColumnSpec{.key = QStringLiteral("spread"), .title = QStringLiteral("2s10s"), .align = QStringLiteral("right"),
                   .formatter = [](const QVariant& raw) { return fmt_bp(raw); }, .foreground = red_below_zero},
        ColumnSpec{.key = QStringLiteral("d1"), .title = QStringLiteral("Δ1D"), .align = QStringLiteral("right"),
                   .formatter = bp_delta_1, .updown = true},
    };
}

// A leg without a rate counts as missing.
std::optional<curves::CurveLeg> usable(const std::optional<curves::CurveLeg>& leg)
{
    // A rate that is present but infinite or not a number is treated like an absent one, so it
    // reaches neither the cell text nor the tip.
    if (leg && leg->rate && std::isfinite(*leg->rate)) return leg;
    return std::nullopt;
}

// Repacks the payload's date and value pairs as the rows that the curves helpers take, in the same
// order.
curves::DatedRates dated(const DatedValues& values)
{
    curves::DatedRates out;
    out.reserve(values.size());
    for (const auto& [date, value] : values) out.push_back({date, value});
    return out;
}

// Gives the change of `level` in basis points against the row lookback() finds `days` back. No
// such row means no change, not a change of zero.
std::optional<double> level_before(double level, const curves::DatedRates& rows, int days)
{
    const std::optional<std::size_t> base = curves::lookback(rows, days);
    if (!base) return std::nullopt;
    // Rates are in percent, so one hundredth is a basis point: 4.25 against 4.10 gives 15. The
    // value is read without a test, so the row lookback() picks has to hold one.
    return (level - *rows[*base].value) * 100.0;
}

// Picks its row by the same lookback() call as level_before(), so for equal `days` the past level
// and the change in a tenor row rest on the same stored day.
std::optional<double> base_rate(const curves::DatedRates& rows, int days)
{
    const std::optional<std::size_t> base = curves::lookback(rows, days);
    if (!base) return std::nullopt;
    return rows[*base].value;
}

// An ISO date `days` before the given ISO date; none when it does not read.
std::optional<QString> days_before(const QString& iso, int days)
{
    // Counting in whole days and turning the result back into text leaves month lengths and leap
    // years to the date helpers.
    const std::optional<long long> day = iso_date_days(iso);
    if (!day) return std::nullopt;
    return iso_day_text(*day - days);
}

}  // namespace

// Shown to the user as it stands. It describes the behaviour of the code below, such as the four
// ribbon spreads, the dashed compare curve and the double-click, so a change there has to be made
// here too.
const QString YcPanel::FOOTNOTE = QStringLiteral(
    "rates in %, changes in bp · the tenor table holds every tenor this country stores, and its Δ columns are "
    "measured against the newest stored day at least that far back — a curve published monthly therefore has no "
    "Δ1D rather than a month-old one dressed as a day · the ribbon's four spreads use this curve's own stored "
    "tenors and print — for a tenor it does not store; the peer rail interpolates between the two stored tenors "
    "either side, and stars what it interpolated, so the countries compare · solid = today, dashed = the compare "
    "date, tenor axis logarithmic · double-click a peer row to retarget the panel · every figure is a stored "
    "end-of-day curve, zero provider quota · Ctrl+E exports the tenor table");

// 31 and 366 are the longest month and year, so these steps reach at least a full calendar month
// or year back. The label "none" is the one the constructor preselects, and its 0 days stop
// on_snapshot() from asking for a second curve.
const QList<CompareChoice>& YC_COMPARES()
{
    static const QList<CompareChoice> all = {{QStringLiteral("none"), 0},
                                             {QStringLiteral("-1W"), 7},
                                             {QStringLiteral("-1M"), 31},
                                             {QStringLiteral("-1Y"), 366}};
    return all;
}

// Each spread is the long tenor minus the short one, in months: 2s10s is 120 against 24. The order
// matters beyond the layout, because the inversion cell names the first negative spread in this
// list.
const QList<CurveSpreadDef>& YC_SPREADS()
{
    static const QList<CurveSpreadDef> all = {{QStringLiteral("3m10y"), 3, 120},
                                              {QStringLiteral("2s10s"), 24, 120},
                                              {QStringLiteral("2s5s"), 24, 60},
                                              {QStringLiteral("5s30s"), 60, 360}};
    return all;
}

// The country code goes in front, so "US" gives "US.BREAKEVEN.10Y". The same text is sent as the
// `keys` parameter in refresh().
QString yc_breakeven_key(const QString& country)
{
    return QStringLiteral("%1.BREAKEVEN.10Y").arg(country);
}

BoardRow yc_tenor_row(int months, double level, const QString& day, const curves::DatedRates* rows)
{
    BoardRow row{{QStringLiteral("tenor"), tenor_label(months)}, {QStringLiteral("last"), level}};
    // lookback() is given the rows but not `day`, so it can't count back from the snapshot. If the
    // history ended on another day, the snapshot's level would be set against a base chosen for
    // that other day.
    const bool current = rows && !rows->empty() && rows->back().date == day;
    // The change and past-level keys are left out altogether here, so the row carries just its
    // tenor and level.
    if (!current) return row;
    row.set(QStringLiteral("d1"), opt(level_before(level, *rows, 1)));
    row.set(QStringLiteral("d7"), opt(level_before(level, *rows, 7)));
    // A month is 31 days and a year 366, as in the compare choices, so the table and the dashed
    // curve look equally far back.
    row.set(QStringLiteral("d30"), opt(level_before(level, *rows, 31)));
    row.set(QStringLiteral("m1"), opt(base_rate(*rows, 31)));
    row.set(QStringLiteral("y1"), opt(base_rate(*rows, 366)));
    return row;
}

std::pair<QString, QString> yc_slope_word(const curves::DatedRates* two_year, const curves::DatedRates* ten_year)
{
    const std::optional<double> s = two_year ? curves::delta_bp(*two_year, 31) : std::nullopt;
    const std::optional<double> g = ten_year ? curves::delta_bp(*ten_year, 31) : std::nullopt;
    if (!s || !g) return {MISSING_TEXT, WHITE};
    // The 10Y change less the 2Y change is the change of the 2s10s spread. With the 10Y up 12 bp
    // and the 2Y up 5 bp the move is +7, a steepening; with both up 5 it is 0.
    const double move = *g - *s;
    // A move of exactly 0.5 bp still counts as unchanged, on either side; 0.6 is steepening and
    // -0.6 flattening.
    if (move > YC_SLOPE_DEADBAND_BP + EPS) return {QStringLiteral("steepening"), UP_GREEN};
    if (move < -YC_SLOPE_DEADBAND_BP - EPS) return {QStringLiteral("flattening"), DOWN_RED};
    return {QStringLiteral("unchanged"), WHITE};
}

// Pushes a cell for every figure even when its inputs are missing, so the cells keep their number
// and order while answers are still coming in.
StatItems yc_ribbon_items(const QMap<int, double>& rates, std::optional<double> breakeven,
                          const curves::DatedRates* two_year, const curves::DatedRates* ten_year)
{
    StatItems items;
    std::optional<QString> inverted;
    bool any_known = false;
    for (const CurveSpreadDef& s : YC_SPREADS()) {
        std::optional<double> spread;
        // Both tenors must be stored, as nothing is interpolated here. A 2Y of 4.00 and a 10Y of
        // 3.75 give -25 bp.
        if (rates.contains(s.short_months) && rates.contains(s.long_months))
            spread = (rates.value(s.long_months) - rates.value(s.short_months)) * 100.0;
        if (spread) {
            any_known = true;
            // Keeps the first negative spread and ignores later ones: if 2s10s and 2s5s are both
            // below zero, the cell reads 2s10s.
            if (*spread < 0 && !inverted) inverted = s.name;
        }
        items.push_back({s.name, fmt_bp(spread), inversion_colour(spread)});
    }
    std::optional<double> real;
    // The 10Y rate less the expected inflation of the breakeven, both in percent: 4.20 less 2.30
    // is 1.90.
    if (rates.contains(120) && breakeven) real = rates.value(120) - *breakeven;
    items.push_back({QStringLiteral("10y real"), fmt_signed_pct_direct(real, 2), WHITE});
    // "none" is a finding and needs at least one spread that could be computed. Without any, the
    // cell shows the missing text, since nothing is known about an inversion.
    if (inverted)
        items.push_back({QStringLiteral("inversion"), *inverted, DOWN_RED});
    else
        items.push_back({QStringLiteral("inversion"), any_known ? QStringLiteral("none") : MISSING_TEXT, WHITE});
    std::optional<double> mean;
    // A plain average in which every stored tenor weighs the same, so a curve with many short
    // tenors leans towards them. The test keeps an empty curve from dividing by zero.
    if (!rates.isEmpty()) {
        double sum = 0;
        for (double r : rates) sum += r;
        mean = sum / rates.size();
    }
    items.push_back({QStringLiteral("curve level"), fmt_pct_direct(mean, 2), WHITE});
    const auto [word, colour] = yc_slope_word(two_year, ten_year);
    items.push_back({QStringLiteral("curve slope"), word, colour});
    return items;
}

// Takes the spread from the entry and doesn't subtract the two legs, so an unusable leg blanks its
// own cell and leaves the spread as the entry gives it.
BoardRow yc_peer_row(const CurveSpreadCountry& entry)
{
    const std::optional<curves::CurveLeg> short_leg = usable(entry.short_);
    const std::optional<curves::CurveLeg> long_leg = usable(entry.long_);
    BoardRow row{{QStringLiteral("country"), entry.country},
                 {QStringLiteral("y2"), curves::leg_text(short_leg)},
                 {QStringLiteral("y10"), curves::leg_text(long_leg)},
                 {QStringLiteral("spread"), opt(curves::bp(entry.spread))},
                 {QStringLiteral("d1"), opt(curves::delta_bp(dated(entry.history), 1))}};
    if (const auto tip = curves::leg_tip(short_leg, entry.has_data())) row.set(QStringLiteral("y2_tip"), *tip);
    if (const auto tip = curves::leg_tip(long_leg, entry.has_data())) row.set(QStringLiteral("y10_tip"), *tip);
    // Only a code that set_context() would accept gets a command. It has the same form as
    // display_title(), for example "YC US".
    if (is_curve_country(entry.country))
        row.set(QStringLiteral("command"), QStringLiteral("YC %1").arg(entry.country));
    return row;
}

YcPanel::YcPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    frame_ = begin_panel(this, MNEMONIC());

    // The two boxes carry the panel's input: country() and compare_days() read their current text
    // and no copy is kept.
    country_box_ = make_country_box(this);
    country_box_->setObjectName(QStringLiteral("country_box"));
    QStringList compares;
    for (const CompareChoice& c : YC_COMPARES()) compares << c.label;
    compare_box_ = make_choice_box(compares, QStringLiteral("none"), this);
    compare_box_->setObjectName(QStringLiteral("compare_box"));
    frame_.toolbar->addWidget(toolbar_caption(QStringLiteral("country")));
    frame_.toolbar->addWidget(country_box_);
    frame_.toolbar->addSpacing(8);
    frame_.toolbar->addWidget(toolbar_caption(QStringLiteral("compare")));
    frame_.toolbar->addWidget(compare_box_);

    // Built from the panel down: every widget is made in the widget it stays in, so it is
    // styled once, where it lives.
    auto* left = new QWidget(this);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->setSpacing(12);
    frame_.add_board(left, 1);
    splitter_ = new QSplitter(Qt::Vertical, left);
    splitter_->setChildrenCollapsible(false);
    left_layout->addWidget(splitter_, 1);
    curve_chart_ = new MultiLineChart(MultiLineOptions{}, splitter_);
    curve_chart_->setObjectName(QStringLiteral("curve_chart"));
    history_chart_ = new MultiLineChart(MultiLineOptions{.date_axis = true}, splitter_);
    history_chart_->setObjectName(QStringLiteral("history_chart"));
    // Three legs in one legend row on a ground of its own, so the lines never run through it.
    history_chart_->plot()->legend()->set_columns(3);
    history_chart_->plot()->legend()->set_background(QColor::fromString(PANEL_BG));
    // The order of these two calls fixes the indices 0 and 1 that the stretch factors below refer
    // to.
    splitter_->addWidget(curve_chart_);
    splitter_->addWidget(history_chart_);
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 2);
    // 600 to 400 is the same 3 to 2 as the stretch factors, so the charts start in the proportion
    // they keep when the panel is resized.
    splitter_->setSizes({600, 400});
    curve_chart_->setMinimumHeight(140);
    history_chart_->setMinimumHeight(100);

    // The models belong to the panel and are made before the views that show them. main_model()
    // hands out the tenor model.
    tenor_model_ = new BoardModel(tenor_columns(), this);
    tenor_model_->setObjectName(QStringLiteral("tenor_model"));
    peer_model_ = new BoardModel(peer_columns(), this);
    peer_model_->setObjectName(QStringLiteral("peer_model"));

    SectionBox* peers = side_block_in(QStringLiteral("Peer curves"), left);
    peer_view_ = make_table_view(peer_model_, {.export_panel = this, .fit_height = true, .parent = side_host(peers)});
    peer_view_->setObjectName(QStringLiteral("peer_view"));
    install_double_click_drill(peer_view_, this);
    add_to_side_block(peers, peer_view_);
    left_layout->addWidget(peers, 0);

    SectionBox* tenors = side_block_in(QStringLiteral("Tenor table — bp changes"), this);
    tenor_view_ = make_table_view(tenor_model_, {.export_panel = this, .fit_height = true, .parent = side_host(tenors)});
    tenor_view_->setObjectName(QStringLiteral("tenor_view"));
    // Column 2 is Δ1D in tenor_columns(); a column inserted before it there would move the bars to
    // the wrong figures.
    tenor_view_->setItemDelegateForColumn(2, new ValueBarDelegate(tenor_view_));
    add_to_side_block(tenors, tenor_view_);
    frame_.add_side(tenors, 0);
    status_ = end_panel(frame_, FOOTNOTE);

    populate_countries(country_box_, this->api().meta());
    connect(&this->api(), &ApiClient::meta_changed, this,
            [this] { populate_countries(country_box_, this->api().meta()); });
    // Connected after the first fill of the box, so building the panel starts no load from here.
    // Picking a country has to clear refused_, because refresh() stops while it is set.
    connect(country_box_, &QComboBox::currentTextChanged, this, [this] {
        refused_.reset();
        emit title_changed(display_title());
        reload();
    });
    // A full reload is needed because the compare curve is requested from within on_snapshot(),
    // counted back from the date that answer brings.
    connect(compare_box_, &QComboBox::currentTextChanged, this, [this] { reload(); });
}

YcPanel::~YcPanel() = default;

QLabel* YcPanel::status_label() const { return status_; }

QAbstractItemModel* YcPanel::main_model() const { return tenor_model_; }

QString YcPanel::country() const { return country_box_->currentText(); }

QString YcPanel::display_title() const { return QStringLiteral("YC %1").arg(country()); }

int YcPanel::compare_days() const
{
    for (const CompareChoice& c : YC_COMPARES())
        if (c.label == compare_box_->currentText()) return c.days;
    // A label that isn't in the list counts as no comparison.
    return 0;
}

void YcPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    // Forgets an earlier refused argument first, so a call without arguments goes back to the
    // country in the box.
    refused_.reset();
    if (!args.isEmpty()) {
        const QString code = args.first().trimmed().toUpper();
        if (is_curve_country(code))
            select_country(country_box_, code);
        else
            refused_ = code;
    }
    Panel::set_context(security, args);
}

void YcPanel::refresh()
{
    // Fixed for the whole load. on_snapshot() falls back on it when the answer names no country,
    // and the box may have moved on by then.
    requested_ = country();
    snapshot_.reset();
    history_ = {};
    peers_.clear();
    breakeven_.reset();
    compare_date_.reset();
    compare_note_.reset();
    errors_.clear();
    snapshot_tenors_.clear();
    frame_.title->setText(display_title());
    // Measured after the text is set, since the size hint follows the text. It keeps the layout
    // from squeezing the title below its full width.
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());

    // The state is already empty at this point, so a refused code leaves no figures of the
    // previous country to be drawn later.
    if (refused_) {
        show_status(QStringLiteral("%1: not a curve country code (1-16 of A-Z, 0-9 and -)").arg(*refused_), true);
        return;
    }
    const std::optional<QString> path = curve_path(requested_);
    if (!path) {
        show_status(QStringLiteral("%1: not a curve country code (1-16 of A-Z, 0-9 and -)").arg(requested_), true);
        return;
    }
    show_status(QStringLiteral("loading…"));

    // The other requests of this load don't wait for this one, while the tenor history and the
    // compare curve hang on its answer.
    api().get(*this, *path, [this](const Json& a) { on_snapshot(a); },
              [this](const ApiError& e) { fail(QStringLiteral("curve"), e); });
    // The peer rail covers many countries and is asked for before any snapshot date is known, so
    // its span is counted from the app clock's today.
    const QString from = app_clock::today().addDays(-YC_PEER_DAYS).toString(Qt::ISODate);
    api().get(*this, QStringLiteral("/v1/curves/spreads"),
              {{QStringLiteral("short"), YC_PEER_SHORT}, {QStringLiteral("long"), YC_PEER_LONG}, {QStringLiteral("from"), from}},
              [this](const Json& a) { on_peers(a); },
              [this](const ApiError& e) { fail(QStringLiteral("peer curves"), e); });
    // A failure is passed on as a null answer, which on_breakeven() reads as no value. The real
    // yield then shows the missing text and the status line isn't turned into an error.
    api().get(*this, QStringLiteral("/v1/macro/latest"), {{QStringLiteral("keys"), yc_breakeven_key(requested_)}},
              [this](const Json& a) { on_breakeven(a); }, [this](const ApiError&) { on_breakeven(Json()); });
}

// Notes the failed part by name and leaves the others alone, so the panel still shows what did
// arrive.
void YcPanel::fail(const QString& part, const ApiError& error)
{
    errors_ << QStringLiteral("%1: %2").arg(part, error.text());
    render_turn_.request();
}

void YcPanel::on_snapshot(const Json& answer)
{
    // Stored before anything else, because render() and on_compare() both work from it.
    snapshot_ = read_curve_snapshot(answer);
    const auto [tenors, rates] = curve_points(*snapshot_);
    snapshot_tenors_ = tenors;
    curve_chart_->clear_series();
    if (!tenors.empty()) {
        curve_ticks_ = log_tenor_ticks(tenors);
        set_spaced_ticks(*curve_chart_, curve_ticks_);
        // A falling curve starts high on the left and leaves the top right corner free; otherwise
        // the top left is the emptier one.
        curve_chart_->plot()->legend()->set_corner(curve_falls(rates) ? Qt::AlignTop | Qt::AlignRight
                                                                      : Qt::AlignTop | Qt::AlignLeft);
        // The x values go through log_xs() to match the logarithmic tick positions set above.
        curve_chart_->add_series(QStringLiteral("%1 %2").arg(snapshot_->country, snapshot_->date), log_xs(tenors),
                                 rates, marked());
        curve_chart_->autofit();
    } else {
        errors_ << QStringLiteral("no curve data");
    }
    render_turn_.request();

    // The history and the compare curve follow the country the answer names.
    const QString served = snapshot_->country.isEmpty() ? requested_ : snapshot_->country;
    const std::optional<QString> base = curve_path(served);
    if (!base) {
        errors_ << QStringLiteral("curve: the answer names no usable country code");
        render_turn_.request();
        return;
    }
    if (!tenors.empty()) {
        // Counted from the curve's own date and not from today, so an old curve gets its full
        // history. The 400 days reach past the 366 of the year-ago column and leave room for a
        // base row somewhat further back.
        if (const auto from = days_before(snapshot_->date, YC_HISTORY_DAYS)) {
            std::vector<int> sorted = tenor_union(tenors, {});
            QStringList list;
            // Tenors travel as months joined by commas: 3, 24 and 120 become "3,24,120".
            for (int t : sorted) list << QString::number(t);
            api().get(*this, *base + QStringLiteral("/history"),
                      {{QStringLiteral("tenors"), list.join(QLatin1Char(','))}, {QStringLiteral("from"), *from}},
                      [this](const Json& a) { on_history(a); },
                      [this](const ApiError& e) { fail(QStringLiteral("tenor history"), e); });
        }
    }
    // With "none" chosen this is 0 and no second curve is requested. A snapshot date that can't be
    // read also skips the request, as there is nothing to count back from.
    if (const int days = compare_days(); days > 0) {
        if (const auto date = days_before(snapshot_->date, days))
            api().get(*this, *base, {{QStringLiteral("date"), *date}}, [this](const Json& a) { on_compare(a); },
                      [this](const ApiError& e) { fail(QStringLiteral("compare curve"), e); });
    }
}

void YcPanel::on_compare(const Json& answer)
{
    if (!snapshot_) return;
    const CurveSnapshot compare = read_curve_snapshot(answer);
    // The answer may carry the snapshot's own day instead of an earlier one. Drawing it would lay
    // a dashed line exactly over the solid one, so the status line says so instead.
    if (compare.date == snapshot_->date) {
        compare_note_ = QStringLiteral("no earlier curve stored");
        render_turn_.request();
        return;
    }
    const auto [tenors, rates] = curve_points(compare);
    if (tenors.empty()) return;
    // The axis is labelled again for both curves together, so a tenor found only in the earlier
    // curve gets its tick as well.
    curve_ticks_ = log_tenor_ticks(tenor_union(snapshot_tenors_, tenors));
    set_spaced_ticks(*curve_chart_, curve_ticks_);
    curve_chart_->add_series(QStringLiteral("%1 %2").arg(compare.country, compare.date), log_xs(tenors), rates,
                             marked(true));
    curve_chart_->autofit();
    // Set after the series is added, so the status line says "vs" only when a dashed curve has
    // been drawn.
    compare_date_ = compare.date;
    render_turn_.request();
}

void YcPanel::on_history(const Json& answer)
{
    history_ = read_curve_history(answer);
    draw_history();
    render_turn_.request();
}

void YcPanel::draw_history()
{
    history_chart_->clear_series();
    bool drawn = false;
    // Walks the fixed list and not the answer, which keeps the legend order the same for each
    // country; a leg the country doesn't store is skipped.
    for (int months : YC_HISTORY_LEGS) {
        const auto it = history_.tenors.constFind(months);
        if (it == history_.tenors.constEnd()) continue;
        std::vector<double> xs, ys;
        for (const curves::DatedRate& r : *it) {
            const std::optional<double> x = iso_to_epoch(r.date);
            // A row without a readable date or a value is dropped whole, so xs and ys stay the
            // same length and pair up.
            if (!x || !r.value) continue;
            xs.push_back(*x);
            ys.push_back(*r.value);
        }
        history_chart_->add_series(tenor_label(months), xs, ys);
        drawn = true;
    }
    if (drawn) history_chart_->autofit();
}

void YcPanel::on_peers(const Json& answer)
{
    peers_ = read_curve_spreads(answer).countries;
    BoardEntries rows;
    for (const CurveSpreadCountry& entry : peers_) rows.push_back(yc_peer_row(entry));
    // The peer table is filled here directly, as render() doesn't touch it. The redraw asked for
    // below is for the peer count in the status line.
    peer_model_->set_rows(rows);
    render_turn_.request();
}

void YcPanel::on_breakeven(const Json& answer)
{
    breakeven_.reset();
    // Takes the first element of a non-empty array. Anything else, including the null passed on
    // after a failed request, leaves the breakeven unset.
    if (answer.is_array() && !answer.empty()) {
        const std::optional<double> v = wire::number(answer.front(), "value");
        if (v && std::isfinite(*v)) breakeven_ = v;
    }
    render_turn_.request();
}

void YcPanel::render()
{
    // Drops a turn that is still waiting, since this draw already covers it.
    render_turn_.cancel();
    const QMap<int, double> rates = snapshot_ ? curve_rates(*snapshot_) : QMap<int, double>{};
    const QString day = snapshot_ ? snapshot_->date : QString();
    BoardEntries rows;
    // A QMap runs in ascending key order, so the table goes from the shortest tenor to the longest
    // without a sort.
    for (auto it = rates.constBegin(); it != rates.constEnd(); ++it) {
        const auto h = history_.tenors.constFind(it.key());
        // Until the history arrives this passes a null pointer and the row shows just its level;
        // the redraw after on_history() fills in the changes.
        rows.push_back(yc_tenor_row(it.key(), it.value(), day, h == history_.tenors.constEnd() ? nullptr : &*h));
    }
    tenor_model_->set_rows(rows);

    const auto two = history_.tenors.constFind(YC_PEER_SHORT);
    const auto ten = history_.tenors.constFind(YC_PEER_LONG);
    frame_.set_stats(yc_ribbon_items(rates, breakeven_, two == history_.tenors.constEnd() ? nullptr : &*two,
                                     ten == history_.tenors.constEnd() ? nullptr : &*ten));

    QStringList pieces;
    if (snapshot_ && !snapshot_->date.isEmpty()) {
        QString curve = QStringLiteral("curve %1").arg(snapshot_->date);
        if (compare_date_) curve += QStringLiteral(" vs %1").arg(*compare_date_);
        pieces << curve << QStringLiteral("%1 tenors").arg(rates.size());
    }
    if (compare_note_) pieces << *compare_note_;
    if (!peers_.isEmpty()) {
        qsizetype filled = 0;
        // A country without data stays in the total, so 18 filled entries out of 20 read "18 of 20
        // peer curves".
        for (const CurveSpreadCountry& c : peers_) filled += c.has_data() ? 1 : 0;
        pieces << QStringLiteral("%1 of %2 peer curves").arg(filled).arg(peers_.size());
    }
    pieces << errors_;
    // One failed part marks the whole line as an error, even with figures in front of it. With
    // nothing to say yet, the text set by refresh() stays.
    if (!pieces.isEmpty()) show_status(pieces.join(SEP), !errors_.isEmpty());
}

}  // namespace functions::macro
