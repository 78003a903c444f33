/*
 * Fetches one macro monitor answer from the API and turns it into a tinted grid, a detail table, a
 * rail of counts, a ribbon and a status line. The answer is kept whole in payload_, and cells_
 * indexes it by country and metric with pointers into that JSON, so the two must be replaced
 * together. A usable answer goes through render(), which computes the column scales first because
 * the grid's tints are looked up in them. Changing the selected indicator redraws just the detail
 * table and the ribbon from the held answer, with no new request.
 */
#include "functions/macro/wem_panel.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "core/api_client.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "core/wire.h"
#include "functions/macro/curve_country_box.h"
#include "payloads/macro_loader.h"
#include "widgets/combo_sizing.h"
#include "widgets/hover_select.h"
#include "widgets/board_model.h"
#include "widgets/elided_label.h"
#include "widgets/panel_frame.h"
#include "widgets/sparkline_delegate.h"
#include "widgets/rail_scroll.h"
#include "widgets/table_view.h"

namespace functions::macro {
namespace {

const QString SEP = QStringLiteral(" · ");
// Must equal the number of entries in INDICATORS(): the section counts multiply by it, and the
// header click uses it as the last section that selects an indicator.
constexpr int GRID_COLUMNS = 7;
// Position of the "spark" column in the detail table, counted from 0: country, name, value,
// change_1y, spark. Inserting a column before it means changing this number, or the sparkline
// delegate lands on the wrong column.
constexpr int SPARK_COLUMN = 4;
constexpr int FOLD_WIDTH = 640;

QString grid_text(const QVariant& v, int decimals) { return fmt_number(v, decimals); }
QString two(const QVariant& v) { return fmt_number(v, 2); }
QString signed_two(const QVariant& v) { return fmt_signed(v, 2); }
QString spark_text(const QVariant& v) { return fmt_spark(v); }
// A cell that holds nothing, or something that does not convert to an integer, shows the missing
// text instead of an age of 0.
QString age_text(const QVariant& v)
{
    bool ok = false;
    const qlonglong days = v.toLongLong(&ok);
    return v.isValid() && ok ? ::macro::fmt_age(days) : MISSING_TEXT;
}

// A whole number of days, or none ("12.5" and text are not).
std::optional<long long> whole_days(const Json& cell)
{
    const Json* age = wire::member(cell, "age_days");
    if (!age || !age->is_number()) return std::nullopt;
    const double d = age->get<double>();
    // 12.0 passes and 12.5 does not. The size limit also keeps the cast below defined, since
    // converting a double outside the range of long long is undefined behaviour. Negative whole
    // numbers pass.
    if (!std::isfinite(d) || std::floor(d) != d || std::abs(d) > 1e9) return std::nullopt;
    return static_cast<long long>(d);
}

// The inherited flag wins over the served basis text, so an inherited cell reads "inherited"
// whatever its own basis says.
QString basis_of(const Json& cell)
{
    return wire::boolean(cell, "inherited").value_or(false) ? QStringLiteral("inherited") : wire::text_or_empty(cell, "basis");
}

// A count that is absent reads as 0, so callers can print or test it without a separate check.
int count_of(const Json& coverage, const char* key) { return int(wire::integer(coverage, key).value_or(0)); }

}  // namespace

// The figures and country counts in this text are fixed words that nothing computes from the
// answer, so a change in the monitored set or in the indicators has to be carried over by hand.
const QString WemPanel::FOOTNOTE = QStringLiteral(
    "the TINT RANKS EACH COLUMN'S OWN CROSS-SECTION — who is highest and lowest among these fifteen today, never whether "
    "a number is good; read it down a column, not across a row · CLI is the one column read against a fixed value, 100, "
    "because the OECD publishes it against a trend of 100 — no inflation column reads against 2%, which is a central "
    "bank's property and not a series' · a neutral column (policy, 10Y) gets an intensity ramp and no verdict · GDP IS "
    "ALWAYS YEAR-ON-YEAR: the US publishes % SAAR, which differs from y/y by 2.05pp on average and carries the OPPOSITE "
    "SIGN in 13 of 106 quarters since 2000, so it is refused on its unit and the y/y computed from the chained-volume "
    "level instead · a y/y is published where the source publishes one and computed otherwise (0.024pp apart on "
    "average over 308 EA months, 0.050pp at worst) — the Basis column says which, per row · the CPI column is each "
    "country's own headline measure, CPI-U / HICP / CPI: comparable in intent, not in basket · the POLICY column mixes "
    "announced rates with a realized one — the US cell is the federal funds EFFECTIVE rate, which is what this terminal "
    "calls the US policy rate everywhere · the seven euro members carry the ECB's rate, dimmed and counted; SE/DK/KR "
    "publish none through any feed we hold · a BLANK CELL IS A SOURCE CEILING, not a gap in our wiring · AGE AND STALE "
    "ANSWER DIFFERENT QUESTIONS: Age is this cell's own number, Stale is the catalog's flag on the series, and a source "
    "that stores an empty period ahead of its figure can read fresh over a much older number — Age is the one that "
    "cannot be fooled, and the GDP column routinely spans two quarters · sparklines share one five-year window whatever "
    "the frequency · stored catalog data, zero provider quota · double-click a detail row for ECWB");

// The order here is the order of the combo entries and of the grid columns after Geography, and
// the header click relies on the two matching. Each key must be the metric key the server uses,
// because cells and scales are looked up by it. The list is built on first use and then shared.
const QList<WemIndicator>& WemPanel::INDICATORS()
{
    static const QList<WemIndicator> list = {
        {QStringLiteral("cpi_yoy"), QStringLiteral("CPI y/y"), 2},     {QStringLiteral("cpi_core_yoy"), QStringLiteral("Core y/y"), 2},
        {QStringLiteral("unemployment"), QStringLiteral("Unemp"), 2},  {QStringLiteral("gdp_yoy"), QStringLiteral("GDP y/y"), 2},
        {QStringLiteral("policy_rate"), QStringLiteral("Policy"), 2},  {QStringLiteral("yield_10y"), QStringLiteral("10Y"), 2},
        {QStringLiteral("cli"), QStringLiteral("CLI"), 1}};
    return list;
}

// With low 2 and high 6, a value of 3 gives 0.25. The test on the range keeps a column with one
// value, or with equal values, from dividing by zero. The result is not clamped, so a value
// outside the range falls outside 0 to 1.
std::optional<double> WemScale::position(double value) const
{
    if (high - low <= 0) return std::nullopt;
    return (value - low) / (high - low);
}

// Picks a hue and a strength from 0 to 1, then mixes the hue into the panel background. An anchor
// takes precedence over the direction. Without one, "neutral" gives a one-hue ramp, "worse_high"
// turns red towards the top, and any other direction turns red towards the bottom.
QColor WemScale::colour(double value) const
{
    const QColor base(PANEL_BG);
    QColor hue;
    double strength = 0;
    if (anchor) {
        // The farther end of the column sets full strength, so both sides of the anchor share one
        // scale. With anchor 100, low 98 and high 101, reach is 2: 98 is red at strength 1 and 101
        // is green at 0.5. Reach is 0 only when low and high both equal the anchor, and the cell
        // then stays plain.
        const double reach = std::max(std::abs(high - *anchor), std::abs(low - *anchor));
        if (reach <= 0) return base;
        hue = QColor(value >= *anchor ? UP_GREEN : DOWN_RED);
        strength = std::min(1.0, std::abs(value - *anchor) / reach);
    } else {
        const std::optional<double> p = position(value);
        if (!p) return base;
        if (direction == QLatin1String("neutral")) {
            hue = QColor(AMBER);
            // The lowest value of a neutral column has strength 0 and so keeps the plain
            // background, while the highest gets the strongest amber.
            strength = *p;
        } else {
            // hot is 1 at the bad end and 0 at the good end. With "worse_high", low 2 and high 6,
            // a value of 5 gives hot 0.75, so red at strength 0.5; a value of 4 sits exactly in
            // the middle and gets no tint.
            const double hot = direction == QLatin1String("worse_high") ? *p : 1.0 - *p;
            hue = QColor(hot >= 0.5 ? DOWN_RED : UP_GREEN);
            strength = std::abs(hot - 0.5) * 2.0;
        }
    }
    if (strength <= 0) return base;
    // Tinted cells take between 8% and 72% of the hue, so a weak tint still shows and the
    // strongest keeps part of the background. Strength 0.5 gives t = 0.40, which moves a channel
    // from 20 towards 220 to 100.
    const double t = 0.08 + (0.72 - 0.08) * strength;
    const auto mix = [t](int b, int h) { return int(std::nearbyint(b + (h - b) * t)); };
    return QColor(mix(base.red(), hue.red()), mix(base.green(), hue.green()), mix(base.blue(), hue.blue()));
}

WemPanel::WemPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent), payload_(std::make_unique<Json>(Json::object()))
{
    PanelFrame frame = begin_panel(this, QStringLiteral("WEM — World Economic Monitor"));
    // Pins the title at its preferred width, so the toolbar's other widgets cannot squeeze it.
    frame.title->setMinimumWidth(frame.title->sizeHint().width());
    auto* reload = ::reload_button(this);
    reload->setObjectName(QStringLiteral("reload"));
    frame.toolbar->addWidget(reload);
    indicator_box_ = new QComboBox(this);
    indicator_box_->setObjectName(QStringLiteral("indicator_box"));
    // The metric key travels as the item's data, which is what selected_metric() reads back; the
    // visible title is never used for lookup.
    for (const WemIndicator& i : INDICATORS()) indicator_box_->addItem(i.title, i.key);
    adjust_to_contents(indicator_box_);
    frame.toolbar->addWidget(indicator_box_);
    ribbon_ = frame.ribbon();

    ColumnSpecs grid_columns{ColumnSpec{.key = QStringLiteral("country"), .title = QStringLiteral("Geography"),
                                        .tooltip_key = QStringLiteral("name")}};
    for (const WemIndicator& i : INDICATORS()) {
        const QString key = i.key;
        const int decimals = i.decimals;
        // Each indicator owns three row keys: the value, and the same key with "_tip" and
        // "_colour". render_grid() writes them under exactly these names. The background function
        // looks in scales_ each time it is called, so new scales take effect without rebuilding
        // the columns.
        grid_columns << ColumnSpec{.key = key,
                                   .title = i.title,
                                   .align = QStringLiteral("right"),
                                   .formatter = [decimals](const QVariant& v) { return grid_text(v, decimals); },
                                   .background = [this, key](const QVariant& raw) { return tint(key, raw); },
                                   .tooltip_key = key + QStringLiteral("_tip"),
                                   .colour_key = key + QStringLiteral("_colour")};
    }
    // Built from the panel down: every widget is made in the widget it stays in, so it is
    // styled once, where it lives.
    auto* left = new QWidget(this);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->setSpacing(12);
    frame.add_board(left);
    auto* grid_box = new SectionBox(QStringLiteral("Indicators by geography"), nullptr, left);
    detail_box_ = new SectionBox(QStringLiteral("Selected indicator"), nullptr, left);
    detail_box_->setObjectName(QStringLiteral("detail_box"));
    left_layout->addWidget(grid_box);
    left_layout->addWidget(detail_box_);
    left_layout->addStretch(1);

    grid_ = new BoardModel(grid_columns, this);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_view_ = make_table_view(grid_, {.export_panel = this, .fit_height = true, .parent = grid_box});
    grid_view_->setObjectName(QStringLiteral("grid_view"));
    hug_sideways(grid_view_, 300);

    const QString right = QStringLiteral("right");
    // The keys here are the ones render_detail() sets on its rows, and a key it leaves out is an
    // empty cell. Unlike the grid, these columns stay the same for every indicator, so all values
    // here show two decimals, CLI included.
    detail_ = new BoardModel(
        {ColumnSpec{.key = QStringLiteral("country"), .title = QStringLiteral("Geo"), .tooltip_key = QStringLiteral("name")},
         ColumnSpec{QStringLiteral("name"), QStringLiteral("Geography")},
         ColumnSpec{.key = QStringLiteral("value"), .title = QStringLiteral("Latest"), .align = right, .formatter = two},
         ColumnSpec{.key = QStringLiteral("change_1y"), .title = QStringLiteral("Δ1y"), .align = right, .formatter = signed_two,
                    .updown = true},
         ColumnSpec{.key = QStringLiteral("spark"), .title = QStringLiteral("5Y"), .formatter = spark_text},
         ColumnSpec{QStringLiteral("date"), QStringLiteral("As of")},
         ColumnSpec{.key = QStringLiteral("age"), .title = QStringLiteral("Age"), .align = right, .formatter = age_text},
         ColumnSpec{QStringLiteral("basis"), QStringLiteral("Basis")},
         ColumnSpec{QStringLiteral("series"), QStringLiteral("Series")}},
        this);
    detail_->setObjectName(QStringLiteral("detail"));
    detail_view_ = make_table_view(detail_, {.export_panel = this, .fit_height = true, .parent = detail_box_});
    detail_view_->setObjectName(QStringLiteral("detail_view"));
    detail_view_->setItemDelegateForColumn(SPARK_COLUMN, new SparklineDelegate(detail_view_));
    install_double_click_drill(detail_view_, this);
    hug_sideways(detail_view_, 300);

    grid_box->set_content(grid_view_, true);
    detail_box_->set_content(detail_view_, true);

    RailScroll* area = frame.add_rail_area();
    auto* rail = new QWidget(area->viewport());
    auto* rail_layout = new QVBoxLayout(rail);
    rail_layout->setContentsMargins(0, 0, 0, 0);
    rail_layout->setSpacing(12);
    // Handed over while empty: the area sizes and lays out what it is given at once.
    area->set_content(rail);
    // Builds one titled key/value box in a row of its own, at most 320 pixels wide, and returns
    // the box together with its value rows, which the panel keeps for fill_kv().
    const auto rail_box = [rail, rail_layout](const QString& title, int rows) {
        QWidget* row = block_row_in(rail);
        rail_layout->addWidget(row);
        auto made = kv_box(title, rows, row);
        select_values_on_hover(made.second);
        made.first->setMaximumWidth(320);
        add_to_block_row(row, made.first);
        return made;
    };
    // The row counts asked for, 5, 4 and 4, match the longest lists render_rail() fills in, so a
    // new entry there needs a larger count here.
    auto [coverage_box, coverage_rows] = rail_box(QStringLiteral("Coverage"), 5);
    coverage_box->setObjectName(QStringLiteral("coverage_box"));
    coverage_box->set_note(QStringLiteral("a blank cell is a source ceiling, not a gap here"));
    coverage_rows_ = coverage_rows;
    auto [basis_box, basis_rows] = rail_box(QStringLiteral("How the numbers were made"), 4);
    basis_box->setObjectName(QStringLiteral("basis_box"));
    basis_box->set_note(QStringLiteral("the GDP column refuses % SAAR on its unit"));
    basis_rows_ = basis_rows;
    auto [extremes_box, extremes_rows] = rail_box(QStringLiteral("Extremes today"), 4);
    extremes_box->setObjectName(QStringLiteral("extremes_box"));
    extremes_box->set_note(QStringLiteral("the ends of today's cross-section"));
    extremes_rows_ = extremes_rows;
    rail_layout->addStretch(1);
    frame.fold_below(FOLD_WIDTH);
    status_ = end_panel(frame, FOOTNOTE);

    // Placeholders until the first answer, the same ones render_rail() falls back to when it has
    // nothing to show.
    fill_kv(coverage_rows_, {{QStringLiteral("Cells"), MISSING_TEXT}});
    fill_kv(basis_rows_, {{QStringLiteral("Basis"), MISSING_TEXT}});
    fill_kv(extremes_rows_, {{QStringLiteral("Extremes"), MISSING_TEXT}});

    // Connected after the combo is filled and the tables exist: adding the first item already
    // moves the index from -1 to 0, and the handler would otherwise run while detail_ and the rest
    // were still null.
    connect(indicator_box_, &QComboBox::currentIndexChanged, this, [this] {
        render_detail();
        render_ribbon();
    });
    connect(grid_view_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // Section 0 is Geography and selects nothing; sections 1 to 7 map to combo entries 0 to 6.
        // Clicking the column already selected changes no index, so nothing is redrawn.
        if (section >= 1 && section <= GRID_COLUMNS) indicator_box_->setCurrentIndex(section - 1);
    });
}

// Defined here, where the JSON library is included, because unique_ptr needs the complete type to
// delete what it holds.
WemPanel::~WemPanel() = default;

QLabel* WemPanel::status_label() const { return status_; }
QAbstractItemModel* WemPanel::main_model() const { return grid_; }

const Json& WemPanel::metrics() const { return wire::list(*payload_, "metrics"); }

// The first entry with the key wins. The reference can point into payload_, so it must not be kept
// across a new answer or a failure.
const Json& WemPanel::metric(const QString& key) const
{
    for (const Json& m : metrics())
        if (wire::text_or_empty(m, "key") == key) return m;
    return wire::empty_object();
}

QString WemPanel::selected_metric() const
{
    const QString key = indicator_box_->currentData().toString();
    // With no current item in the combo, the first indicator stands in, so callers get a key that
    // has a grid column.
    return key.isEmpty() ? INDICATORS().first().key : key;
}

// Entries without a key are skipped, so they do not add to the "not in grid" count in the status
// line.
QStringList WemPanel::unplotted_metrics() const
{
    QStringList out;
    for (const Json& m : metrics()) {
        const QString key = wire::text_or_empty(m, "key");
        const bool plotted = std::any_of(INDICATORS().begin(), INDICATORS().end(), [&](const WemIndicator& i) { return i.key == key; });
        if (!plotted && !key.isEmpty()) out << key;
    }
    return out;
}

// Only the status line changes at once; the rows already on screen stay until the answer or the
// error arrives.
void WemPanel::refresh()
{
    show_status(QStringLiteral("loading…"));
    api().get(*this, QStringLiteral("/v1/macro/monitor"), [this](const Json& a) { arrived(a); },
              [this](const ApiError& e) { failed(e); });
}

void WemPanel::arrived(const Json& answer)
{
    // A null answer is accepted and handled as an empty object, which renders as an empty panel.
    // Any other non-object, such as a list or a string, is reported as malformed and the tables
    // are emptied.
    if (!answer.is_null() && !answer.is_object()) {
        *payload_ = Json::object();
        cells_.clear();
        grid_->set_rows({});
        detail_->set_rows({});
        show_status(QStringLiteral("monitor: malformed answer"), true);
        return;
    }
    *payload_ = answer.is_object() ? answer : Json::object();
    // The old pointers refer to JSON that was just replaced, so the index is emptied before
    // anything can read it, then rebuilt from the new answer.
    cells_.clear();
    for (const Json& c : wire::list(*payload_, "cells")) {
        const QString country = wire::text_or_empty(c, "country");
        const QString metric = wire::text_or_empty(c, "metric");
        if (country.isEmpty() || metric.isEmpty()) continue;
        // Stores the address of the entry inside payload_, not a copy, which is why the loop must
        // run over the stored answer and not over the callback's argument. If a country and metric
        // pair occurs twice, the later entry replaces the earlier.
        cells_.insert({country, metric}, &c);
    }
    // An empty cell list is a valid answer with nothing in it, but a list with entries of which
    // none names both a country and a metric is malformed. A list with some usable entries is
    // shown without the others.
    if (cells_.isEmpty() && !wire::list(*payload_, "cells").empty()) {
        *payload_ = Json::object();
        cells_.clear();
        grid_->set_rows({});
        detail_->set_rows({});
        show_status(QStringLiteral("monitor: malformed answer"), true);
        return;
    }
    render();
}

void WemPanel::failed(const ApiError& error)
{
    *payload_ = Json::object();
    // Dropped together with the payload, since the pointers refer to entries that no longer exist.
    cells_.clear();
    scales_.clear();
    grid_->set_rows({});
    detail_->set_rows({});
    on_api_error(error);
}

// Returns null when the server sent no such cell. The pointer holds until payload_ is next
// replaced.
const Json* WemPanel::cell(const QString& country, const QString& metric) const { return cells_.value({country, metric}, nullptr); }

// The scales come first because the grid's tints read them. The later steps take their data from
// payload_ and cells_ and do not depend on each other.
void WemPanel::render()
{
    build_scales();
    render_grid();
    render_detail();
    render_rail();
    render_ribbon();
    render_status();
}

void WemPanel::build_scales()
{
    scales_.clear();
    for (const WemIndicator& i : INDICATORS()) {
        std::optional<double> low, high;
        for (auto it = cells_.constBegin(); it != cells_.constEnd(); ++it) {
            if (it.key().second != i.key) continue;
            const std::optional<double> v = wire::number(**it, "value");
            if (!v) continue;
            // The first number seeds both ends, so no artificial start value can leak into the
            // range: 3.1, 2.4 and 5.0 end as low 2.4 and high 5.0. Cells without a numeric value
            // do not count.
            low = std::min(low.value_or(*v), *v);
            high = std::max(high.value_or(*v), *v);
        }
        // A column with no numbers gets no scale at all, and tint() then returns an empty value
        // for it.
        if (!low) continue;
        const Json& m = metric(i.key);
        WemScale s;
        s.low = *low;
        s.high = *high;
        const QString direction = wire::text_or_empty(m, "direction");
        // A metric the server does not describe, or gives no direction for, is treated as neutral,
        // so it gets an intensity ramp and no good or bad side.
        s.direction = direction.isEmpty() ? QStringLiteral("neutral") : direction;
        s.anchor = wire::number(m, "anchor");
        scales_.insert(i.key, s);
    }
}

// An empty result means no background of its own: the cell holds no number or its column has no
// scale.
QVariant WemPanel::tint(const QString& metric, const QVariant& raw) const
{
    const std::optional<double> v = to_float(raw);
    const auto it = scales_.constFind(metric);
    if (!v || it == scales_.constEnd()) return {};
    return it->colour(*v);
}

// Sections follow the server's group order, and rows within a section follow its country order.
// Groups without countries are left out, and a country is shown only under a listed group that
// matches its own.
void WemPanel::render_grid()
{
    BoardEntries rows;
    const Json& countries = wire::list(*payload_, "countries");
    for (const Json& g : wire::list(*payload_, "groups")) {
        const QString group = wire::text_or_empty(g, "key");
        QList<const Json*> members;
        for (const Json& c : countries)
            if (wire::text_or_empty(c, "group") == group) members << &c;
        if (members.isEmpty()) continue;
        // Counts the cells the server sent, whether or not they hold a number. A section of 7
        // countries has 49 possible cells, so 4 absent ones read "45/49".
        int served = 0;
        for (const Json* c : members)
            for (const WemIndicator& i : INDICATORS()) served += cell(wire::text_or_empty(*c, "code"), i.key) ? 1 : 0;
        rows << SectionRow{wire::text_or_empty(g, "label").toUpper(),
                           QStringLiteral("%1/%2").arg(served).arg(members.size() * GRID_COLUMNS)};
        for (const Json* c : members) {
            const QString code = wire::text_or_empty(*c, "code");
            BoardRow row;
            row.set(QStringLiteral("country"), code);
            row.set(QStringLiteral("name"), wire::text_or_empty(*c, "name"));
            for (const WemIndicator& i : INDICATORS()) {
                const Json* x = cell(code, i.key);
                // An absent cell sets nothing, so it has no value, colour or tooltip. A cell that
                // is present without a number also stays blank but keeps its tooltip.
                if (!x) continue;
                if (const std::optional<double> v = wire::number(*x, "value")) row.set(i.key, *v);
                const bool inherited = wire::boolean(*x, "inherited").value_or(false);
                row.set(i.key + QStringLiteral("_colour"), inherited ? DIM_TEXT : WHITE);
                const QString value = wire::text_or_number(*x, "value").value_or(MISSING_TEXT);
                const QString basis = inherited ? QStringLiteral("inherited from the ECB") : wire::text_or_empty(*x, "basis");
                // All seven texts go into one arg() call, which replaces the markers in a single
                // pass; with chained calls, a percent sign and digit inside a served title could
                // be taken for a marker.
                row.set(i.key + QStringLiteral("_tip"),
                        QStringLiteral("%1 (%2)\n%3 %4 as of %5\n%6, source unit %7")
                            .arg(wire::text_or_empty(*x, "title"), wire::text_or_empty(*x, "series"), value,
                                 wire::text_or_empty(*x, "unit"), wire::text_or_empty(*x, "date"), basis,
                                 wire::text_or_empty(*x, "source_unit")));
            }
            rows << row;
        }
    }
    grid_->set_rows(rows);
}

void WemPanel::render_detail()
{
    const QString key = selected_metric();
    const Json& countries = wire::list(*payload_, "countries");
    BoardEntries rows;
    // Walks the countries and not the index, because a QHash has no stable order. A country
    // without a cell for this metric gets no row, which is why the note gives the row count out of
    // all geographies.
    for (const Json& c : countries) {
        const QString code = wire::text_or_empty(c, "code");
        const Json* x = cell(code, key);
        if (!x) continue;
        BoardRow row;
        row.set(QStringLiteral("country"), code);
        row.set(QStringLiteral("name"), wire::text_or_empty(c, "name"));
        if (const auto v = wire::number(*x, "value")) row.set(QStringLiteral("value"), *v);
        if (const auto v = wire::number(*x, "change_1y")) row.set(QStringLiteral("change_1y"), *v);
        QVariantList spark;
        // Points that are not numbers are dropped, so the remaining ones close up and a gap in the
        // series is not visible in the sparkline.
        for (const Json& p : wire::list(*x, "spark"))
            if (const auto v = wire::number(p)) spark << *v;
        row.set(QStringLiteral("spark"), spark);
        row.set(QStringLiteral("date"), wire::text_or_empty(*x, "date"));
        if (const auto age = whole_days(*x)) row.set(QStringLiteral("age"), qlonglong(*age));
        row.set(QStringLiteral("basis"), basis_of(*x));
        const QString series = wire::text_or_empty(*x, "series");
        row.set(QStringLiteral("series"), series);
        // A catalogue key goes into command text only as one token of its own.
        static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9._]+$"));
        // An empty series, or one with a space or other character outside the pattern, leaves the
        // row without a command.
        if (token.match(series).hasMatch()) row.set(QStringLiteral("command"), QStringLiteral("ECWB %1").arg(series));
        rows << row;
    }
    detail_->set_rows(rows);
    const Json& m = metric(key);
    QString label = wire::text_or_empty(m, "label");
    if (label.isEmpty()) label = key;
    QString unit = wire::text_or_empty(m, "unit");
    if (unit.isEmpty()) unit = MISSING_TEXT;
    // The label and unit come from the server and are escaped so that they cannot carry markup
    // into the note.
    detail_box_->set_note(countries.empty() ? QStringLiteral("%1 · awaiting data").arg(label.toHtmlEscaped())
                                            : QStringLiteral("%1 · %2 · %3 of %4 geographies")
                                                  .arg(label.toHtmlEscaped(), unit.toHtmlEscaped())
                                                  .arg(rows.size())
                                                  .arg(countries.size()));
}

void WemPanel::render_rail()
{
    const Json& coverage = wire::object_or_empty(*payload_, "coverage");
    const int geos = int(wire::list(*payload_, "countries").size());
    // True for an answer with any member, even one without cells, so the coverage box can show
    // zeros while the basis box, which looks at cells_, still shows its placeholder.
    const bool held = !payload_->empty();
    if (held) {
        int complete = 0;
        for (const Json& m : metrics())
            if (geos > 0 && wire::integer(m, "countries").value_or(0) >= geos) ++complete;
        std::optional<long long> lo, hi;
        for (const Json* c : cells_)
            if (const auto age = whole_days(*c)) {
                // Spans all metrics together, not one column: ages of 12, 45 and 170 days read
                // "12–170d". Cells without a whole-day age are ignored.
                lo = std::min(lo.value_or(*age), *age);
                hi = std::max(hi.value_or(*age), *age);
            }
        fill_kv(coverage_rows_,
                {{QStringLiteral("Cells"), QStringLiteral("%1 of %2").arg(count_of(coverage, "filled")).arg(count_of(coverage, "total"))},
                 {QStringLiteral("Geographies"), geos},
                 {QStringLiteral("Full columns"), QStringLiteral("%1 of %2").arg(complete).arg(metrics().size())},
                 {QStringLiteral("Age spread"), lo ? QStringLiteral("%1–%2d").arg(*lo).arg(*hi) : MISSING_TEXT},
                 {QStringLiteral("Stale"), count_of(coverage, "stale")}});
    } else {
        fill_kv(coverage_rows_, {{QStringLiteral("Cells"), MISSING_TEXT}});
    }
    if (!cells_.isEmpty()) {
        // Published is what remains after the computed cells: 100 indexed cells with 30 computed
        // give 70. Inherited cells are not subtracted, so they are not a separate share of the
        // total.
        fill_kv(basis_rows_, {{QStringLiteral("Published"), int(cells_.size()) - count_of(coverage, "computed")},
                              {QStringLiteral("Computed y/y"), count_of(coverage, "computed")},
                              {QStringLiteral("ECB-inherited"), count_of(coverage, "inherited")},
                              {QStringLiteral("SAAR admitted"), QStringLiteral("0")}});
    } else {
        fill_kv(basis_rows_, {{QStringLiteral("Basis"), MISSING_TEXT}});
    }
    // The extreme of a column: the highest takes the code that sorts last among equals, the
    // lowest the code that sorts first.
    const auto pick = [this](const QString& key, bool highest) -> std::optional<QPair<QString, double>> {
        std::optional<QPair<QString, double>> best;
        for (auto it = cells_.constBegin(); it != cells_.constEnd(); ++it) {
            if (it.key().second != key) continue;
            const auto v = wire::number(**it, "value");
            if (!v) continue;
            const QString& code = it.key().first;
            // The comparison of codes makes ties repeatable, since a QHash may be walked in a
            // different order from one run to the next. If DE and FR both hold 3.1, the highest is
            // FR and the lowest is DE.
            if (!best || (highest ? (*v > best->second || (*v == best->second && code > best->first))
                                  : (*v < best->second || (*v == best->second && code < best->first))))
                best = QPair<QString, double>{code, *v};
        }
        return best;
    };
    KvEntries extremes;
    if (const auto p = pick(QStringLiteral("cpi_yoy"), true))
        extremes << KvEntry{QStringLiteral("Hottest CPI"), QStringLiteral("%1 %2").arg(p->first, fmt_number(p->second, 2)), WHITE};
    if (const auto p = pick(QStringLiteral("unemployment"), true))
        extremes << KvEntry{QStringLiteral("Weakest labour"), QStringLiteral("%1 %2").arg(p->first, fmt_number(p->second, 2)), WHITE};
    if (const auto p = pick(QStringLiteral("gdp_yoy"), true))
        extremes << KvEntry{QStringLiteral("Fastest growth"), QStringLiteral("%1 %2").arg(p->first, fmt_signed(p->second, 2)),
                            p->second >= 0 ? UP_GREEN : DOWN_RED};
    // With a single GDP value, both growth entries name the same country. The colour follows the
    // sign and not the rank, so the slowest growth is green when it is zero or above.
    if (const auto p = pick(QStringLiteral("gdp_yoy"), false))
        extremes << KvEntry{QStringLiteral("Slowest growth"), QStringLiteral("%1 %2").arg(p->first, fmt_signed(p->second, 2)),
                            p->second >= 0 ? UP_GREEN : DOWN_RED};
    if (extremes.isEmpty()) extremes << KvEntry{QStringLiteral("Extremes"), MISSING_TEXT};
    fill_kv(extremes_rows_, extremes);
}

// Runs on a change of selection as well as on a new answer, because the last item names the
// selected metric.
void WemPanel::render_ribbon()
{
    const Json& coverage = wire::object_or_empty(*payload_, "coverage");
    const int geos = int(wire::list(*payload_, "countries").size());
    const QString as_of = wire::text_or_empty(*payload_, "as_of");
    const QString label = wire::text_or_empty(metric(selected_metric()), "label");
    ribbon_->set_items({{QStringLiteral("as of"), as_of.isEmpty() ? MISSING_TEXT : as_of},
                        {QStringLiteral("geos"), geos == 0 ? MISSING_TEXT : QString::number(geos)},
                        {QStringLiteral("cells"), QStringLiteral("%1/%2").arg(count_of(coverage, "filled")).arg(count_of(coverage, "total"))},
                        {QStringLiteral("computed"), count_of(coverage, "computed")},
                        {QStringLiteral("inherited"), count_of(coverage, "inherited")},
                        {QStringLiteral("stale"), count_of(coverage, "stale")},
                        {QStringLiteral("showing"), label.isEmpty() ? MISSING_TEXT : label}});
}

void WemPanel::render_status()
{
    const Json& coverage = wire::object_or_empty(*payload_, "coverage");
    const qint64 geos = qint64(wire::list(*payload_, "countries").size());
    QStringList pieces;
    if (geos > 0) {
        int partial = 0;
        for (const Json& m : metrics())
            if (wire::integer(m, "countries").value_or(0) < geos) ++partial;
        if (partial > 0) pieces << QStringLiteral("%1/%2 partial").arg(partial).arg(metrics().size());
    }
    if (const int n = count_of(coverage, "stale")) pieces << QStringLiteral("%1 stale").arg(n);
    if (const int n = count_of(coverage, "inherited")) pieces << QStringLiteral("%1 inherited").arg(n);
    if (const qsizetype n = unplotted_metrics().size()) pieces << QStringLiteral("%1 not in grid").arg(n);
    // The cell count is added even when it is 0/0, while the pieces before it appear only when
    // their count is not zero, so the status line is never empty after a render.
    pieces << QStringLiteral("%1/%2 cells").arg(count_of(coverage, "filled")).arg(count_of(coverage, "total"));
    show_status(pieces.join(SEP));
}

}  // namespace functions::macro
