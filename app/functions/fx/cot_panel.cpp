/*
 * Shows weekly futures positioning: a grouped board, a chart of one selected market, three rail
 * tables and a ribbon. refresh() empties the state and asks for the latest week; that answer fills
 * markets_ and starts one history request per market. Each answer, good or failed, rebuilds the
 * tables from markets_, history_ and errors_, so the board fills in step by step. Board figures
 * are derived from the stored long and short histories, while the trader breakdown reads the
 * latest week's own values. Choosing another market redraws only the breakdown and the chart.
 */
#include "functions/fx/cot_panel.h"

#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "widgets/blocks.h"
#include "widgets/in_place.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"
#include "widgets/rail_scroll.h"
#include "widgets/range_bar_delegate.h"
#include "widgets/sparkline_delegate.h"
#include "widgets/stat_ribbon.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"

namespace functions::fx {

using positioning::Point;

namespace {

const QString SEP = QStringLiteral(" \u00b7 ");
// Has to stand above FOOTNOTE, which uses it: objects at namespace scope in one file are
// initialised in the order they are written.
const QString YEARS = QString::number(positioning::INDEX_YEARS);
// These three are positions in board_columns(), and the delegates are installed by number. A
// column inserted before them, or moved, must change them too.
constexpr int NET_PCT_COLUMN = 6;
constexpr int INDEX_COLUMN = 7;
constexpr int SPARK_COLUMN = 8;
constexpr int BOARD_MIN_WIDTH = 300;
// Both the fold of the rail and the lower chart height in resizeEvent() hang on this width, so the
// two switch together.
constexpr int FOLD_WIDTH = 1180;
constexpr int RAIL_TABLE_FLOOR = 200;
constexpr int RAIL_WIDTH = 530;
constexpr int RAIL_MIN_HEIGHT = 160;
constexpr int FOLDED_CHART_HEIGHT = 230;

QString text_cell(const QVariant& v) { return default_formatter(v); }
QString contracts(const QVariant& v) { return fmt_contracts(v); }
// An empty text stays empty: the open interest row has no net of its own.
bool blank(const QVariant& v) { return v.typeId() == QMetaType::QString && v.toString().isEmpty(); }
// Empty text and a missing figure differ here: the first leaves the cell blank, while a null value
// goes on to the formatter.
QString signed_contracts(const QVariant& v) { return blank(v) ? QString() : fmt_signed_contracts(v); }
QString signed_pct(const QVariant& v) { return blank(v) ? QString() : fmt_signed_pct_direct(v); }
QString pct(const QVariant& v) { return fmt_pct_direct(v); }
QString spark(const QVariant& v) { return fmt_spark(v); }
QString count(const QVariant& v) { return fmt_int(v); }

const QString RIGHT = QStringLiteral("right");

// The keys must match those that board_row() writes. That row also carries "key" and "command",
// which have no column and serve selection and drill-down.
ColumnSpecs board_columns()
{
    return {
        ColumnSpec{.key = QStringLiteral("name"), .title = QStringLiteral("Market"), .formatter = text_cell},
        ColumnSpec{.key = QStringLiteral("spec"), .title = QStringLiteral("Speculators"), .formatter = text_cell},
        ColumnSpec{.key = QStringLiteral("oi"), .title = QStringLiteral("Open int"), .align = RIGHT, .formatter = contracts},
        ColumnSpec{.key = QStringLiteral("oi_chg"), .title = QStringLiteral("\u0394 OI"), .align = RIGHT,
                   .formatter = signed_contracts, .updown = true, .fence = true},
        ColumnSpec{.key = QStringLiteral("net"), .title = QStringLiteral("Net"), .align = RIGHT, .formatter = signed_contracts,
                   .updown = true},
        ColumnSpec{.key = QStringLiteral("net_chg"), .title = QStringLiteral("\u0394 wk"), .align = RIGHT,
                   .formatter = signed_contracts, .updown = true},
        ColumnSpec{.key = QStringLiteral("net_pct"), .title = QStringLiteral("Net %OI"), .align = RIGHT, .formatter = signed_pct,
                   .updown = true},
        ColumnSpec{.key = QStringLiteral("index"), .title = QStringLiteral("COT %1y").arg(YEARS), .align = RIGHT,
                   .formatter = pct, .min_width = 96},
        ColumnSpec{.key = QStringLiteral("spark"), .title = QStringLiteral("Net %1y").arg(YEARS), .formatter = spark},
    };
}

// The keys match the rows built in render_legs(), including its closing open interest row.
ColumnSpecs leg_columns()
{
    return {
        ColumnSpec{.key = QStringLiteral("name"), .title = QStringLiteral("Trader category"), .formatter = text_cell},
        ColumnSpec{.key = QStringLiteral("long"), .title = QStringLiteral("Long"), .align = RIGHT, .formatter = contracts},
        ColumnSpec{.key = QStringLiteral("short"), .title = QStringLiteral("Short"), .align = RIGHT, .formatter = contracts},
        ColumnSpec{.key = QStringLiteral("spread"), .title = QStringLiteral("Spread"), .align = RIGHT, .formatter = contracts},
        ColumnSpec{.key = QStringLiteral("net"), .title = QStringLiteral("Net"), .align = RIGHT, .formatter = signed_contracts,
                   .updown = true},
        ColumnSpec{.key = QStringLiteral("net_pct"), .title = QStringLiteral("%OI"), .align = RIGHT, .formatter = signed_pct,
                   .updown = true},
        ColumnSpec{.key = QStringLiteral("traders"), .title = QStringLiteral("Traders"), .align = RIGHT, .formatter = count},
    };
}

// The rows come from the swings in render(). The constructor puts a value bar on column 2, so
// chg_pct has to stay third.
ColumnSpecs mover_columns()
{
    return {
        ColumnSpec{.key = QStringLiteral("name"), .title = QStringLiteral("Market"), .formatter = text_cell},
        ColumnSpec{.key = QStringLiteral("net_chg"), .title = QStringLiteral("\u0394 net"), .align = RIGHT,
                   .formatter = signed_contracts, .updown = true},
        ColumnSpec{.key = QStringLiteral("chg_pct"), .title = QStringLiteral("\u0394 %OI"), .align = RIGHT,
                   .formatter = signed_pct, .updown = true},
    };
}

// The rows come from the crowded markets in render(). The constructor puts the 0 to 100 bar on
// column 2, so index has to stay third.
ColumnSpecs extreme_columns()
{
    return {
        ColumnSpec{.key = QStringLiteral("name"), .title = QStringLiteral("Market"), .formatter = text_cell},
        ColumnSpec{.key = QStringLiteral("net_pct"), .title = QStringLiteral("Net %OI"), .align = RIGHT, .formatter = signed_pct,
                   .updown = true},
        ColumnSpec{.key = QStringLiteral("index"), .title = QStringLiteral("COT %1y").arg(YEARS), .align = RIGHT,
                   .formatter = pct, .min_width = 96},
    };
}

const QString FOOTNOTE = QStringLiteral(
    "positions are contract counts exactly as CFTC published them; net = long \u2212 short, and the COT index is that net "
    "inside its own %1-year range, unclamped \u2014 0 and 100 mean a fresh extreme this week \u00b7 the lookback is a "
    "window in TIME, never a count of weeks: the report grid runs 6, 7 and 8 days (a US holiday pulls the Tuesday "
    "forward) and Russell 2000 E-mini has a nine-year hole where the contract moved exchange \u00b7 the speculative "
    "category is managed money on the disaggregated report and leveraged funds on TFF \u2014 the column names it per "
    "row because the two are not interchangeable \u00b7 a spread leg is one long and one short, so it cancels out of "
    "net \u2014 and it sits BESIDE the named legs rather than inside them, so every long plus every spread is open "
    "interest \u00b7 every figure is stored archive data, zero provider quota \u00b7 double-click a row to open the "
    "underlying's price, where the catalog carries one")
                               .arg(YEARS);

// Chart colours by category prefix.
QString net_colour(const QString& prefix)
{
    // Prefixes of different reports share a colour, as swap and asset_mgr do. A prefix not named
    // in these tests ends at ACCENT.
    if (prefix == QLatin1String("prod_merc") || prefix == QLatin1String("dealer") || prefix == QLatin1String("comm"))
        return SERIES_COLORS.value(2);
    if (prefix == QLatin1String("swap") || prefix == QLatin1String("asset_mgr")) return SERIES_COLORS.value(5);
    if (prefix == QLatin1String("other_rept")) return SERIES_COLORS.value(3);
    if (prefix == QLatin1String("nonrept")) return SERIES_COLORS.value(6);
    return ACCENT;
}

// The sum stays unset until the first present value, so a list with nothing but missing values
// gives no figure instead of 0. For example 5, missing and -2 give 3.
std::optional<double> total(const std::vector<std::optional<double>>& values)
{
    std::optional<double> sum;
    for (const std::optional<double>& v : values)
        if (v) sum = sum.value_or(0.0) + *v;
    return sum;
}

// Seconds since 1 January 1970, counted in whole days, so no time zone or clock change shifts a
// point: 2 January 1970 gives 86400.
double epoch(const QDate& day) { return double(QDate(1970, 1, 1).daysTo(day)) * 86400.0; }

// Together with variant_of this carries a missing figure through a board row as a null QVariant
// and back, so that it does not turn into a 0 on the way.
std::optional<double> optional_of(const QVariant& v) { return v.isNull() ? std::nullopt : to_float(v); }

QVariant variant_of(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }

// Takes the last element, so the points must run from oldest to newest; an empty series gives no
// value.
std::optional<double> newest(const std::vector<Point>& points)
{
    return points.empty() ? std::nullopt : std::optional<double>(points.back().value);
}

// A table for a rail block, its height following its rows.
QTableView* rail_table(BoardModel* model, QWidget* panel, const char* name, QWidget* parent)
{
    // One name serves both objects: "movers" names the model and "movers_view" its table.
    model->setObjectName(QString::fromLatin1(name));
    QTableView* view = make_table_view(model, {.export_panel = panel, .fit_height = true, .parent = parent});
    view->setObjectName(QString::fromLatin1(name) + QStringLiteral("_view"));
    // A rail table keeps all its rows; where they do not fit, the rail scrolls.
    view->setSizePolicy(view->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    return view;
}

}  // namespace

// The body builds the widgets and wires the clicks; the data arrives through refresh(). Models and
// widgets are given parents, so Qt deletes them with the panel.
CotPanel::CotPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, QStringLiteral("COT \u2014 Positioning Board"));
    frame.toolbar->addWidget(::reload_button(this));
    ribbon_ = frame.ribbon();

    board_ = new BoardModel(board_columns(), this);
    board_->setObjectName(QStringLiteral("board"));
    // Every block is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    auto* page = new QWidget(this);
    // Board, chart and note share one page, so the frame places them as a single item beside the
    // rail.
    auto* page_layout = new QVBoxLayout(page);
    page_layout->setContentsMargins(0, 0, 0, 0);
    page_layout->setSpacing(12);
    frame.add_board(page, 2);
    board_view_ = make_table_view(board_, {.export_panel = this, .fit_height = true, .parent = page});
    board_view_->setObjectName(QStringLiteral("board_view"));
    // A net share can have either sign, so the bar has its origin at 0 and no fixed bounds.
    board_view_->setItemDelegateForColumn(
        NET_PCT_COLUMN, new RangeBarDelegate(board_view_, {.bounds = std::nullopt, .width = std::nullopt, .origin = 0.0}));
    // The index is a position inside a market's own range, so this bar has the fixed scale 0 to
    // 100 and rows can be compared with each other.
    board_view_->setItemDelegateForColumn(
        INDEX_COLUMN, new RangeBarDelegate(board_view_, {.bounds = std::pair{0.0, 100.0}, .width = std::nullopt}));
    board_view_->setItemDelegateForColumn(SPARK_COLUMN, new SparklineDelegate(board_view_));
    hug_sideways(board_view_, BOARD_MIN_WIDTH);
    connect(board_view_, &QTableView::clicked, this, [this](const QModelIndex& index) { select_market(index.row()); });
    // The command is empty for a market whose link gives none, and then a double click opens
    // nothing.
    connect(board_view_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const QString command = board_->command_at(index.row()); !command.isEmpty()) emit command_requested(command);
    });

    // chart_ is set inside the callback, and the lines below rely on it having run by the time
    // section_box returns.
    chart_box_ = section_box(QStringLiteral("Net position by trader category"), page, [this](QWidget* box) {
        chart_ = new MultiLineChart({.date_axis = true}, box);
        return chart_;
    });
    chart_->setObjectName(QStringLiteral("chart"));
    chart_box_->setObjectName(QStringLiteral("chart_box"));
    chart_box_->setMinimumHeight(MIN_CHART_HEIGHT);
    note_ = new QLabel(page);
    note_->setObjectName(QStringLiteral("chartNote"));
    note_->setWordWrap(true);
    // Only the chart box has a stretch factor, so it takes the spare height while the board
    // follows its rows.
    page_layout->addWidget(board_view_, 0, Qt::AlignLeft);
    page_layout->addWidget(chart_box_, 1);
    page_layout->addWidget(note_);

    legs_ = new BoardModel(leg_columns(), this);
    movers_ = new BoardModel(mover_columns(), this);
    extremes_ = new BoardModel(extreme_columns(), this);
    RailScroll* rail_area = frame.add_rail_area();
    // The rail joins its area empty and its blocks are made in it: a filled rail handed over
    // would be measured (and so styled) before the panel's requests go out.
    QVBoxLayout* rail_layout = rail_column(rail_area);
    QWidget* rail = rail_layout->parentWidget();
    // Makes one rail block and hands back two things: the box as the result and the table through
    // the view reference. Both are set inside the nested callbacks, which capture by reference and
    // therefore have to run before block_row returns.
    const auto rail_block = [&](const QString& title, BoardModel* model, const char* name, QTableView*& view) {
        SectionBox* box = nullptr;
        rail_layout->addWidget(block_row(rail, [&](QWidget* row) {
            box = side_block(title, row, [&](QWidget* host) { return QList<QWidget*>{view = rail_table(model, this, name, host)}; });
            return QList<QWidget*>{box};
        }));
        return box;
    };
    QTableView* legs_view = nullptr;
    QTableView* movers_view = nullptr;
    QTableView* extremes_view = nullptr;
    legs_box_ = rail_block(QStringLiteral("Trader breakdown"), legs_, "legs", legs_view);
    SectionBox* movers_box = rail_block(QStringLiteral("This week's biggest swings"), movers_, "movers", movers_view);
    SectionBox* extremes_box = rail_block(QStringLiteral("At a %1-year extreme").arg(YEARS), extremes_, "extremes", extremes_view);
    // The stretch at the end takes the spare height, which keeps the blocks together at the top of
    // the rail.
    rail_layout->addStretch(1);
    // Column 2 is the change against open interest in mover_columns() and the index in
    // extreme_columns().
    movers_view->setItemDelegateForColumn(2, new ValueBarDelegate(movers_view));
    extremes_view->setItemDelegateForColumn(
        2, new RangeBarDelegate(extremes_view, {.bounds = std::pair{0.0, 100.0}, .width = std::nullopt}));
    hug_sideways(legs_view, RAIL_TABLE_FLOOR);
    legs_box_->setObjectName(QStringLiteral("legs_box"));
    // Seven figures a row: the breakdown scrolls sideways inside the rail rather than take
    // the board's width.
    legs_box_->setMaximumWidth(RAIL_WIDTH);
    movers_box->setObjectName(QStringLiteral("movers_box"));
    extremes_box->setObjectName(QStringLiteral("extremes_box"));
    // Stacked under the board in a narrow dock, the rail keeps a height of its own (and
    // scrolls) instead of being squeezed out by the chart.
    rail_area->setMinimumHeight(RAIL_MIN_HEIGHT);
    frame.fold_below(FOLD_WIDTH, {3, 1});

    // status_ receives its label only here, so nothing above may count on status_label().
    status_ = end_panel(frame, FOOTNOTE);
}

QLabel* CotPanel::status_label() const { return status_; }

void CotPanel::resizeEvent(QResizeEvent* event)
{
    // Stacked in a narrow dock, the chart gives up height so that the board and the rail
    // under it keep rows of their own.
    chart_box_->setMinimumHeight(width() < FOLD_WIDTH ? FOLDED_CHART_HEIGHT : MIN_CHART_HEIGHT);
    Panel::resizeEvent(event);
}

QAbstractItemModel* CotPanel::main_model() const { return board_; }

// Falls back to the first market when nothing is selected or the selected key is not in the
// current list, so the result is null only when there are no markets. The pointer leads into
// markets_ and must not be kept across a refresh() or a new latest answer, which replace the list.
const CotMarket* CotPanel::selected() const
{
    if (markets_.isEmpty()) return nullptr;
    if (selected_)
        for (const CotMarket& m : markets_)
            if (m.key() == *selected_) return &m;
    return &markets_.front();
}

// Tells whether the load has finished, well or badly. Before the latest week is in, only its
// failure counts. After that each market needs either a stored history, even an empty one, or a
// failure filed under its label. With no markets it is true at once, since all_of holds for an
// empty range.
bool CotPanel::settled() const
{
    if (!latest_arrived_) return failed_.contains(QStringLiteral("latest"));
    return std::all_of(markets_.begin(), markets_.end(),
                       [this](const CotMarket& m) { return history_.contains(m.key()) || failed_.contains(m.label); });
}

// Empties everything the answers fill but keeps selected_, so a reload stays on the same market.
// The tables are not redrawn here and show their old rows until an answer arrives.
void CotPanel::refresh()
{
    markets_.clear();
    history_.clear();
    report_date_.reset();
    errors_.clear();
    failed_.clear();
    plotted_.clear();
    // Makes the first history to arrive redraw the chart, whichever market it belongs to. Without
    // this the drawing of the previous load would stay until the selected market's own answer.
    chart_current_ = false;
    latest_arrived_ = false;
    show_status(QStringLiteral("loading\u2026"));
    api().get(
        *this, QStringLiteral("/v1/cot/latest"), QueryParams{{QStringLiteral("featured"), QStringLiteral("true")}},
        [this](const Json& payload) { _latest_ok(payload); },
        [this](const ApiError& error) { _part_failed(QStringLiteral("latest"), error); });
}

// Keeps each message once, because render() joins the whole list into the status line and several
// requests can fail with the same text.
void CotPanel::add_error(const QString& message)
{
    if (!errors_.contains(message)) errors_.append(message);
}

void CotPanel::_latest_ok(const Json& payload)
{
    CotLatest read = read_cot_latest(payload);
    if (read.out_of_shape) add_error(QStringLiteral("latest: unexpected answer"));
    report_date_ = read.report_date;
    markets_ = std::move(read.markets);
    latest_arrived_ = true;
    // The panel's arguments decide only while nothing is selected, so a reload does not undo a
    // click. requested() searches markets_, which therefore has to be filled first.
    if (!markets_.isEmpty() && !selected_) selected_ = requested().value_or(markets_.front().key());
    // Rendering before the histories are requested puts the groups and names on the board at once,
    // with the figures to follow.
    render();
    for (const CotMarket& m : markets_) fetch_history(m);
}

// Asks for open interest and for the long and the short leg of each category by repeating the
// "categories" parameter. The net is not requested, since net_points() makes it from the two legs.
// market.report has to be a key of NET_CATEGORIES.
void CotPanel::fetch_history(const CotMarket& market)
{
    QueryParams params{{QStringLiteral("report"), market.report},
                       {QStringLiteral("code"), market.code},
                       {QStringLiteral("start"), app_clock::today().addDays(-FETCH_DAYS).toString(Qt::ISODate)},
                       {QStringLiteral("categories"), QStringLiteral("open_interest")}};
    for (const positioning::Category& c : positioning::NET_CATEGORIES.at(market.report)) {
        params.push_back({QStringLiteral("categories"), c.key + QStringLiteral("_long")});
        params.push_back({QStringLiteral("categories"), c.key + QStringLiteral("_short")});
    }
    // The callbacks hold copies of the texts and not the market, because refresh() may clear
    // markets_ before the answer comes. Success needs the key for history_, failure the label for
    // failed_.
    const QString key = market.key();
    const QString label = market.label;
    api().get(
        *this, QStringLiteral("/v1/cot/series"), params, [this, key](const Json& payload) { _series_ok(key, payload); },
        [this, label](const ApiError& error) { _part_failed(label, error); });
}

void CotPanel::_series_ok(const QString& key, const Json& payload)
{
    CotHistory read = read_cot_history(payload);
    // An answer of the wrong shape is filed as failed and its error shown, yet whatever could be
    // read is still stored below.
    if (read.out_of_shape) {
        // Failures are filed under the market's label, but only the key came along, so the label
        // is looked up. The key itself stands in when the market is no longer listed.
        const auto market = std::find_if(markets_.begin(), markets_.end(), [&](const CotMarket& m) { return m.key() == key; });
        const QString part = market == markets_.end() ? key : market->label;
        if (!failed_.contains(part)) failed_.append(part);
        add_error(QStringLiteral("%1: unexpected answer").arg(part));
    }
    history_.insert(key, std::move(read.categories));
    render();
    // Another market's arrival leaves the drawing as it was, once this load has drawn.
    const CotMarket* shown = selected();
    if (!chart_current_ || (shown && shown->key() == key)) plot();
}

// The part is "latest" or a market's label, the same names that settled() and plot() look up in
// failed_. A market is named twice at most once in that list, however often it fails.
void CotPanel::_part_failed(const QString& part, const ApiError& error)
{
    if (!failed_.contains(part)) failed_.append(part);
    add_error(QStringLiteral("%1: %2").arg(part, error.text()));
    render();
    // Only the market on show needs a new drawing: its note changes from loading to failed.
    if (const CotMarket* m = selected(); m && m->label == part) plot();
}

// value() gives an empty series for a market or a leg that is not stored, so a history still on
// its way needs no test of its own here.
CotPanel::Points CotPanel::net_points(const CotMarket& market, const QString& prefix) const
{
    const QHash<QString, Points> stored = history_.value(market.key());
    return positioning::net_series(stored.value(prefix + QStringLiteral("_long")), stored.value(prefix + QStringLiteral("_short")));
}

// Derives the figures from the stored history, not from the latest answer. Until that history
// arrives, only the name, the speculative category, the key and perhaps the command have anything
// to show.
BoardRow CotPanel::board_row(const CotMarket& market) const
{
    const positioning::Category& spec_cat = positioning::SPEC.at(market.report);
    const Points spec = net_points(market, spec_cat.key);
    const Points oi_points = history_.value(market.key()).value(QStringLiteral("open_interest"));
    const std::optional<double> oi = newest(oi_points);
    const std::optional<double> net = newest(spec);
    QVariantList spark;
    // The spark line covers the same window that plot() draws, not the whole span fetched.
    for (const Point& p : positioning::window(spec)) spark << p.value;
    QVariantMap row{{QStringLiteral("name"), market.label},
                    {QStringLiteral("spec"), spec_cat.label},
                    {QStringLiteral("key"), market.key()},
                    {QStringLiteral("oi"), variant_of(oi)},
                    {QStringLiteral("oi_chg"), variant_of(positioning::change(oi_points))},
                    {QStringLiteral("net"), variant_of(net)},
                    {QStringLiteral("net_chg"), variant_of(positioning::change(spec))},
                    {QStringLiteral("net_pct"), variant_of(positioning::share_of(net, oi))},
                    {QStringLiteral("index"), variant_of(positioning::cot_index(spec))},
                    {QStringLiteral("spark"), spark}};
    // The entry is left out when the link gives no command, and the double click then finds
    // nothing to send.
    if (const std::optional<QString> command = cot_link_command(market.link)) row.insert(QStringLiteral("command"), *command);
    return BoardRow(row);
}

// Finds the market named by the panel's arguments, which are joined so that "crude" and "oil"
// search for "crude oil". Case does not matter, and no match gives no value.
std::optional<QString> CotPanel::requested() const
{
    const QString wanted = args().join(QLatin1Char(' ')).trimmed().toLower();
    if (wanted.isEmpty()) return std::nullopt;
    // Exact codes get a pass of their own before the labels. In a single loop, a label earlier in
    // the list that happens to contain the text would win over the market with that very code.
    for (const CotMarket& m : markets_)
        if (m.code.toLower() == wanted) return m.key();
    for (const CotMarket& m : markets_)
        if (m.label.toLower().contains(wanted)) return m.key();
    return std::nullopt;
}

// Rebuilds the board, the movers, the extremes, the breakdown, the ribbon and the status line from
// the stored state. It leaves the chart alone, so callers that need a new drawing call plot()
// themselves.
void CotPanel::render()
{
    // With neither an answer nor an error there is nothing to show yet, and the loading status
    // stays in place.
    if (!latest_arrived_ && errors_.isEmpty()) return;

    // Groups appear in the order of their first market. The markets of one group need not be
    // neighbours in markets_, as the loop below gathers them.
    QStringList groups;
    for (const CotMarket& m : markets_)
        if (!groups.contains(m.group)) groups << m.group;
    Entries entries;
    BoardEntries rows;
    for (const QString& group : groups) {
        BoardEntries group_rows;
        std::vector<std::optional<double>> shares;
        for (const CotMarket& m : markets_) {
            if (m.group != group) continue;
            BoardRow row = board_row(m);
            // Each entry points into markets_, so that list must not change while entries is in
            // use. Entries follow the board's order, group by group.
            entries.push_back({&m, row});
            shares.push_back(optional_of(row.value(QStringLiteral("net_pct"))));
            group_rows.push_back(row);
        }
        const std::optional<double> sum = total(shares);
        const auto present = std::count_if(shares.begin(), shares.end(), [](const auto& v) { return v.has_value(); });
        if (sum) {
            // A plain mean over the markets that have a share, not weighted by size: 10, missing
            // and -4 give 6 / 2 = 3. A sum exists only if at least one share does, so the divisor
            // is not zero.
            const double mean = *sum / double(present);
            rows.push_back(SectionRow{group.toUpper(), fmt_signed_pct_direct(mean), sign_colour(mean)});
        } else {
            rows.push_back(SectionRow{group.toUpper(), QStringLiteral("no data")});
        }
        rows += group_rows;
    }
    board_->set_rows(rows);

    // The week's biggest swings: the change in the speculative net against open interest.
    QList<std::pair<double, BoardRow>> swings;
    BoardEntries extremes;
    QList<std::pair<double, BoardRow>> crowded;
    int indexed = 0;
    for (const auto& [m, row] : entries) {
        const std::optional<QString> command = cot_link_command(m->link);
        // Gives the rail rows the same key and command as the market's row on the board.
        const auto with_drill = [&](QVariantMap r) {
            r.insert(QStringLiteral("key"), m->key());
            if (command) r.insert(QStringLiteral("command"), *command);
            return BoardRow(r);
        };
        // Measuring the weekly change against open interest lets small and large markets be ranked
        // together. A market without this share is left out of the movers.
        const std::optional<double> share =
            positioning::share_of(optional_of(row.value(QStringLiteral("net_chg"))), optional_of(row.value(QStringLiteral("oi"))));
        if (share)
            swings.push_back({*share, with_drill({{QStringLiteral("name"), m->label},
                                                  {QStringLiteral("net_chg"), row.value(QStringLiteral("net_chg"))},
                                                  {QStringLiteral("chg_pct"), *share}})});
        const std::optional<double> index = optional_of(row.value(QStringLiteral("index")));
        if (index) ++indexed;
        // Both limits are inclusive, so an index exactly on one of them counts as an extreme.
        if (index && (*index >= EXTREME_HIGH || *index <= EXTREME_LOW))
            crowded.push_back({*index, with_drill({{QStringLiteral("name"), m->label},
                                                   {QStringLiteral("net_pct"), row.value(QStringLiteral("net_pct"))},
                                                   {QStringLiteral("index"), *index}})});
    }
    // Size decides and direction does not: -4 ranks above 3. The stable sort keeps equal sizes in
    // board order, so rows do not change places between two renders of the same data.
    std::stable_sort(swings.begin(), swings.end(),
                     [](const auto& a, const auto& b) { return std::abs(a.first) > std::abs(b.first); });
    BoardEntries mover_rows;
    // The smaller of the two counts keeps the loop inside the list when fewer than MOVERS markets
    // have a swing.
    for (qsizetype i = 0; i < std::min<qsizetype>(MOVERS, swings.size()); ++i) mover_rows.push_back(swings[i].second);
    movers_->set_rows(mover_rows);
    // Here the sign of the difference counts: the highest index comes first and the lowest last,
    // so the two kinds of extreme end up at opposite ends of the table.
    std::stable_sort(crowded.begin(), crowded.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& c : crowded) extremes.push_back(c.second);
    extremes_->set_rows(extremes);
    render_legs();
    fill_ribbon(entries);

    // Counts only histories with something in them. An empty one satisfies settled() but is not
    // counted as loaded.
    int loaded = 0;
    for (const CotMarket& m : markets_)
        if (!history_.value(m.key()).isEmpty()) ++loaded;
    QStringList pieces;
    if (report_date_) pieces << QStringLiteral("report week ") + report_date_->toString(Qt::ISODate);
    pieces << QStringLiteral("%1/%2 markets loaded").arg(loaded).arg(markets_.size());
    pieces << QStringLiteral("%1 with a %2-year index").arg(indexed).arg(YEARS);
    pieces += errors_;
    // The flag marks the status as an error as soon as one part has failed, even if the other
    // markets loaded.
    show_status(pieces.join(SEP), !errors_.isEmpty());
}

// Fills the trader breakdown of the selected market from the latest answer, so it is complete
// before the market's history has arrived.
void CotPanel::render_legs()
{
    const CotMarket* m = selected();
    const QString week = report_date_ ? QStringLiteral(" \u2014 ") + report_date_->toString(Qt::ISODate) : QString();
    if (!m) {
        legs_->set_rows({});
        legs_box_->set_title(QStringLiteral("Trader breakdown") + week);
        return;
    }
    legs_box_->set_title(m->label + week);
    const std::optional<double> oi = m->value(QStringLiteral("open_interest"));
    BoardEntries rows;
    std::vector<std::optional<double>> spreads;
    for (const positioning::Category& c : positioning::NET_CATEGORIES.at(m->report)) {
        const std::optional<double> lng = m->value(c.key + QStringLiteral("_long"));
        const std::optional<double> sht = m->value(c.key + QStringLiteral("_short"));
        const std::optional<double> spread = m->value(c.key + QStringLiteral("_spread"));
        const std::optional<double> tl = m->value(QStringLiteral("traders_") + c.key + QStringLiteral("_long"));
        const std::optional<double> ts = m->value(QStringLiteral("traders_") + c.key + QStringLiteral("_short"));
        // A net needs both legs. Long 120 and short 150 give -30, but with the short leg missing
        // the result is missing too, not 120.
        const std::optional<double> net = lng && sht ? std::optional<double>(*lng - *sht) : std::nullopt;
        // Takes the larger of the two trader counts, since adding them could count a trader with
        // both legs twice. With 40 long and 55 short the cell shows 55; if only one count is
        // present, that one is used.
        std::optional<double> traders = tl;
        if (ts && (!traders || *ts > *traders)) traders = ts;
        spreads.push_back(spread);
        rows.push_back(BoardRow(QVariantMap{{QStringLiteral("name"), c.label},
                                            {QStringLiteral("long"), variant_of(lng)},
                                            {QStringLiteral("short"), variant_of(sht)},
                                            {QStringLiteral("spread"), variant_of(spread)},
                                            {QStringLiteral("net"), variant_of(net)},
                                            {QStringLiteral("net_pct"), variant_of(positioning::share_of(net, oi))},
                                            {QStringLiteral("traders"), variant_of(traders)}}));
    }
    // Each open contract has one long and one short side, so both columns show the full open
    // interest. Net and share get empty text instead of a null value, which signed_contracts and
    // signed_pct leave blank. The trader total is a field of its own and not a sum of the rows
    // above.
    rows.push_back(BoardRow(QVariantMap{{QStringLiteral("name"), QStringLiteral("Open interest")},
                                        {QStringLiteral("long"), variant_of(oi)},
                                        {QStringLiteral("short"), variant_of(oi)},
                                        {QStringLiteral("spread"), variant_of(total(spreads))},
                                        {QStringLiteral("net"), QString()},
                                        {QStringLiteral("net_pct"), QString()},
                                        {QStringLiteral("traders"), variant_of(m->value(QStringLiteral("traders_total")))}}));
    legs_->set_rows(rows);
}

// Shows the report week, one figure per group and the number of extremes. A group is represented
// by its market with the largest open interest, whose net share is the figure shown.
void CotPanel::fill_ribbon(const Entries& entries)
{
    StatItems items;
    items.push_back({QStringLiteral("REPORT WEEK"), report_date_ ? report_date_->toString(Qt::ISODate) : MISSING_TEXT, WHITE});
    QStringList groups;
    for (const auto& e : entries)
        if (!groups.contains(e.first->group)) groups << e.first->group;
    int crowded = 0;
    for (const QString& group : groups) {
        const CotMarket* leader = nullptr;
        std::optional<double> leader_oi;
        QVariant leader_pct;
        for (const auto& [m, row] : entries) {
            if (m->group != group) continue;
            const std::optional<double> oi = optional_of(row.value(QStringLiteral("oi")));
            // The strict comparison keeps the first of two markets with equal open interest.
            // Markets without open interest cannot lead.
            if (oi && (!leader_oi || *oi > *leader_oi)) {
                leader = m;
                leader_oi = oi;
                leader_pct = row.value(QStringLiteral("net_pct"));
            }
        }
        // There is no leader while no market of the group has open interest, for instance before
        // the first histories arrive; the group then keeps its place with the missing mark.
        if (leader) {
            const std::optional<double> pct = optional_of(leader_pct);
            items.push_back({QStringLiteral("%1 \u2014 %2").arg(group, leader->label).toUpper(), fmt_signed_pct_direct(pct),
                             pct ? sign_colour(*pct) : WHITE});
        } else {
            items.push_back({group.toUpper(), MISSING_TEXT, WHITE});
        }
    }
    // The same limits as for the extremes table in render(); the two tests must change together or
    // the ribbon and the table will disagree.
    for (const auto& e : entries)
        if (const std::optional<double> index = optional_of(e.second.value(QStringLiteral("index"))))
            if (*index >= EXTREME_HIGH || *index <= EXTREME_LOW) ++crowded;
    // The second number counts all markets on the board, including those that have no index yet.
    items.push_back({QStringLiteral("AT A %1Y EXTREME").arg(YEARS), QStringLiteral("%1/%2").arg(crowded).arg(entries.size()), WHITE});
    ribbon_->set_items(items);
}

// Draws the selected market from scratch, or only a note when there is nothing to draw. The
// drawing counts as current in either case, so that later answers for other markets do not cause
// another one.
void CotPanel::plot()
{
    const CotMarket* m = selected();
    chart_->clear_series();
    plotted_.clear();
    chart_current_ = true;
    if (!m) {
        note_->setText(QStringLiteral("loading\u2026"));
        return;
    }
    chart_box_->set_title(m->label + QStringLiteral(" \u2014 net position by category"));
    // The note tells a failed history from one still awaited by looking for the label in failed_.
    // The series are already cleared at this point, so the chart is empty beneath it.
    if (!history_.contains(m->key()) || history_.value(m->key()).isEmpty()) {
        note_->setText(m->label + (failed_.contains(m->label) ? QStringLiteral(" \u2014 history failed")
                                                               : QStringLiteral(" \u2014 loading\u2026")));
        return;
    }
    // The speculative category, the one the board's figures are based on, gets the thicker line.
    const QString spec_key = positioning::SPEC.at(m->report).key;
    std::optional<double> x0, x1;
    for (const positioning::Category& c : positioning::NET_CATEGORIES.at(m->report)) {
        const Points points = positioning::window(net_points(*m, c.key));
        if (points.empty()) continue;
        std::vector<double> xs, ys;
        for (const Point& p : points) {
            xs.push_back(epoch(p.date));
            ys.push_back(p.value);
        }
        // Widens the common time span by each category's first and last point, which are its
        // extremes because the points run in date order. Categories can start on different dates.
        x0 = x0 ? std::min(*x0, xs.front()) : xs.front();
        x1 = x1 ? std::max(*x1, xs.back()) : xs.back();
        chart_->add_series(c.label, xs, ys, {.color = net_colour(c.key), .width = c.key == spec_key ? 2.0 : 1.2});
        plotted_ << c.label;
    }
    // A dashed zero line across the whole span separates net long from net short. x0 and x1 are
    // set together, so testing one is enough, and without any series there is no line.
    if (x0) chart_->add_series(QString(), {*x0, *x1}, {0.0, 0.0}, {.dashed = true, .color = AMBER_DIM, .width = 1.0});
    chart_->autofit();
    note_->setText(chart_caption(*m));
}

// Joins the report, the market's name, its units, the window and a check of the week's category
// nets. Parts that are not available are left out.
QString CotPanel::chart_caption(const CotMarket& m) const
{
    QStringList pieces{QStringLiteral("CFTC %1 report").arg(m.report), m.name};
    if (m.units) {
        // Strips brackets and spaces from both ends only, then lowers the case: "(CONTRACTS OF
        // 5,000 BUSHELS)" becomes "contracts of 5,000 bushels". It works on a copy, so the market
        // keeps its text.
        static const QRegularExpression ends(QStringLiteral("^[() ]+|[() ]+$"));
        const QString units = QString(*m.units).remove(ends).toLower();
        if (!units.isEmpty()) pieces << units;
    }
    const Points window = positioning::window(net_points(m, positioning::SPEC.at(m.report).key));
    // The number is a count of the points in the window, so a gap in the reports makes it smaller
    // than the calendar would suggest.
    if (!window.empty())
        pieces << QStringLiteral("%1 weeks from %2 \u2014 the %3-year window the COT index is measured in")
                      .arg(window.size())
                      .arg(window.front().date.toString(Qt::ISODate), YEARS);
    // These legs are the latest week's values, as in the breakdown, while the window above comes
    // from the history.
    std::vector<positioning::Leg> legs;
    for (const positioning::Category& c : positioning::NET_CATEGORIES.at(m.report))
        legs.push_back({.key = c.key,
                        .label = c.label,
                        .long_ = m.value(c.key + QStringLiteral("_long")),
                        .short_ = m.value(c.key + QStringLiteral("_short")),
                        .spread = m.value(c.key + QStringLiteral("_spread")),
                        .traders_long = std::nullopt,
                        .traders_short = std::nullopt});
    const std::optional<double> residual = positioning::net_residual(legs);
    const std::optional<bool> balanced = positioning::reconciles(legs, m.value(QStringLiteral("open_interest")));
    // Contract counts are whole numbers that a double holds exactly, so comparing with 0.0 is
    // sound: nets of 30, -10 and -20 give exactly zero. balanced is an optional bool, so the
    // branches below test first whether it is present and then what it says. Without a residual,
    // or with a nonzero one and no verdict, the caption does not mention the check.
    if (residual && *residual == 0.0)
        pieces << QStringLiteral("category nets sum to zero, as a futures market must");
    else if (residual && balanced && *balanced)
        pieces << QStringLiteral("category nets sum to %1 rather than zero \u2014 a Consolidated line is CFTC's rounded "
                                 "aggregate of two contract sizes")
                      .arg(fmt_signed_contracts(*residual));
    else if (residual && balanced)
        pieces << QStringLiteral("category nets sum to %1 \u2014 more than a Consolidated rounding, so this week does NOT "
                                 "reconcile")
                      .arg(fmt_signed_contracts(*residual));
    return pieces.join(SEP);
}

// The row counts section headings as well; they carry no key, so a click on one changes nothing.
// No request is needed, because the histories of all markets were requested with the latest
// answer.
void CotPanel::select_market(int row)
{
    const std::optional<BoardRow> entry = board_->entry_at(row);
    if (!entry) return;
    const QString key = entry->value(QStringLiteral("key")).toString();
    if (key.isEmpty() || (selected_ && *selected_ == key)) return;
    // Has to be set before the two calls below, which both find their market through selected().
    selected_ = key;
    render_legs();
    plot();
}

}  // namespace functions::fx
