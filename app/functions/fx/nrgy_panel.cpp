/*
 * Loads the newest row and the history of each energy line and draws them as a sectioned board, a
 * seasonal chart, a rail of small tables and a ribbon of figures. One request fetches the newest
 * rows and one more goes out per line; the answers land in any order in maps keyed by line, with
 * bands_ derived from the same points as points_. Each answer or failure asks for a render, which
 * redraws the board, the ribbon, the status line and two rail tables from whatever is stored. The
 * chart and the recent-weeks table follow the combo box instead and are redrawn by plot().
 */
#include "functions/fx/nrgy_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "core/wire.h"
#include "functions/fx/catalogue_drill.h"
#include "payloads/macro_loader.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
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

using namespace nrgy;

namespace {

const QString SEP = QStringLiteral(" \u00b7 ");
const QString SPAN_TEXT = QString::number(energy::BAND_SPAN);
constexpr int BOARD_MIN_WIDTH = 300;
constexpr int FOLD_WIDTH = 1180;
constexpr int RAIL_WIDTH = 430;
constexpr int RAIL_TABLE_FLOOR = 200;
// These four are zero-based positions in the column lists below, the first three in
// board_columns() and the last in report_columns(). A column moved there needs its number changed
// here, or the delegate paints a different column.
constexpr int CHG_PCT_COLUMN = 5;
constexpr int RNG_COLUMN = 9;
constexpr int SPARK_COLUMN = 10;
constexpr int SURPRISE_COLUMN = 3;

QString text_cell(const QVariant& v) { return default_formatter(v); }
QString level(const QVariant& v) { return fmt_level(v); }
QString level_signed(const QVariant& v) { return fmt_level_signed(v); }
QString signed_pct(const QVariant& v) { return fmt_signed_pct_direct(v); }
QString pct(const QVariant& v) { return fmt_pct_direct(v); }
QString spark(const QVariant& v) { return fmt_spark(v); }
QString week(const QVariant& v) { return fmt_week(v); }

// The keys are looked up in the row maps that render() builds: it inserts name and unit itself and
// takes the figures from level_fields(). Those maps also hold key and command, which have no
// column and serve the click and the double-click.
ColumnSpecs board_columns()
{
    const QString right = QStringLiteral("right");
    return {
        ColumnSpec{.key = QStringLiteral("name"), .title = QStringLiteral("Series"), .formatter = text_cell},
        ColumnSpec{.key = QStringLiteral("last"), .title = QStringLiteral("Last"), .align = right, .formatter = level},
        ColumnSpec{.key = QStringLiteral("unit"), .title = QStringLiteral("Unit"), .formatter = text_cell},
        ColumnSpec{.key = QStringLiteral("date"), .title = QStringLiteral("As of"), .align = right, .formatter = text_cell},
        ColumnSpec{.key = QStringLiteral("chg"), .title = QStringLiteral("\u0394"), .align = right, .formatter = level_signed,
                   .updown = true},
        ColumnSpec{.key = QStringLiteral("chg_pct"), .title = QStringLiteral("\u0394%"), .align = right,
                   .formatter = signed_pct, .updown = true},
        ColumnSpec{.key = QStringLiteral("yoy"), .title = QStringLiteral("\u0394% 1y"), .align = right,
                   .formatter = signed_pct, .updown = true, .fence = true},
        ColumnSpec{.key = QStringLiteral("avg5"), .title = SPAN_TEXT + QStringLiteral("-yr avg"), .align = right,
                   .formatter = level},
        ColumnSpec{.key = QStringLiteral("vs5"), .title = QStringLiteral("vs ") + SPAN_TEXT + QStringLiteral("-yr"),
                   .align = right, .formatter = signed_pct, .updown = true},
        ColumnSpec{.key = QStringLiteral("rng"), .title = QStringLiteral("%RNG"), .align = right, .formatter = pct,
                   .min_width = 96},
        ColumnSpec{.key = QStringLiteral("spark"), .title = SPAN_TEXT + QStringLiteral("-yr"), .formatter = spark},
    };
}

ColumnSpecs report_columns()
{
    const QString right = QStringLiteral("right");
    return {
        ColumnSpec{.key = QStringLiteral("name"), .title = QStringLiteral("Series"), .formatter = text_cell},
        ColumnSpec{.key = QStringLiteral("chg"), .title = QStringLiteral("\u0394 wk"), .align = right,
                   .formatter = level_signed, .updown = true},
        ColumnSpec{.key = QStringLiteral("normal"), .title = QStringLiteral("Normal"), .align = right, .formatter = level_signed},
        ColumnSpec{.key = QStringLiteral("surprise"), .title = QStringLiteral("Surprise"), .align = right,
                   .formatter = level_signed, .updown = true},
    };
}

ColumnSpecs derived_columns()
{
    return {
        ColumnSpec{.key = QStringLiteral("name"), .title = QStringLiteral("Measure"), .formatter = text_cell},
        ColumnSpec{.key = QStringLiteral("value"), .title = QStringLiteral("Value"), .align = QStringLiteral("right"),
                   .formatter = level},
        ColumnSpec{.key = QStringLiteral("note"), .title = QStringLiteral("Basis"), .formatter = text_cell},
    };
}

ColumnSpecs recent_columns()
{
    const QString right = QStringLiteral("right");
    return {
        ColumnSpec{.key = QStringLiteral("week"), .title = QStringLiteral("Week"), .formatter = week},
        ColumnSpec{.key = QStringLiteral("date"), .title = QStringLiteral("As of"), .formatter = text_cell},
        ColumnSpec{.key = QStringLiteral("value"), .title = QStringLiteral("Level"), .align = right, .formatter = level},
        ColumnSpec{.key = QStringLiteral("mean"), .title = SPAN_TEXT + QStringLiteral("-yr avg"), .align = right,
                   .formatter = level},
        ColumnSpec{.key = QStringLiteral("vs5"), .title = QStringLiteral("vs ") + SPAN_TEXT + QStringLiteral("-yr"),
                   .align = right, .formatter = signed_pct, .updown = true},
        ColumnSpec{.key = QStringLiteral("chg"), .title = QStringLiteral("\u0394 wk"), .align = right,
                   .formatter = level_signed, .updown = true},
        ColumnSpec{.key = QStringLiteral("normal"), .title = QStringLiteral("Normal"), .align = right, .formatter = level_signed},
        ColumnSpec{.key = QStringLiteral("surprise"), .title = QStringLiteral("Surprise"), .align = right,
                   .formatter = level_signed, .updown = true},
    };
}

BoardEntries entries_of(const QList<QVariantMap>& rows)
{
    BoardEntries out;
    for (const QVariantMap& r : rows) out.push_back(BoardRow(r));
    return out;
}

const QString RECENT_TITLE = QStringLiteral("Last %1 weeks vs band").arg(RECENT_WEEKS);

const QString FOOTNOTE = QStringLiteral(
    "the five-year band is the five complete ISO years before the newest print's own year, full samples only \u2014 "
    "ISO week 53 falls in about one year in six and is left blank rather than drawn from a single year \u00b7 spot "
    "prices carry no band: a five-year range of a price is its trend, not its season \u00b7 petroleum stocks and "
    "production are converted from the source's thousand barrels so each section shares one unit \u00b7 lookbacks "
    "are anchored on each series' own newest observation, never on today \u2014 a healthy weekly EIA line is 5-13 "
    "days old \u00b7 Brent \u2212 WTI is an inner join on the session (the two calendars differ by 611 days over "
    "the history) \u00b7 every figure is stored catalog data, zero provider quota \u00b7 double-click a row to open "
    "it in ECWB");

// A table for a rail block: hugged, its height following its rows, exporting the board.
QTableView* rail_table(BoardModel* model, QWidget* panel, const char* name, QWidget* parent)
{
    // The model takes the bare name and the view the name with _view, as in report and
    // report_view, so that a lookup by object name can tell the two apart.
    model->setObjectName(QString::fromLatin1(name));
    QTableView* view = make_table_view(model, {.export_panel = panel, .fit_height = true, .parent = parent});
    view->setObjectName(QString::fromLatin1(name) + QStringLiteral("_view"));
    return view;
}

}  // namespace

NrgyPanel::NrgyPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, QStringLiteral("NRGY \u2014 Energy Board"));
    frame.toolbar->addWidget(toolbar_caption(QStringLiteral("band")));
    line_box_ = new QComboBox;
    line_box_->setObjectName(QStringLiteral("line_box"));
    // A fixed list: its width, taken from its entries when first shown, holds for good (asking it
    // to follow its entries would build its pop-up while the panel is made).
    for (const Line& l : WEEKLY()) line_box_->addItem(l.label, l.key);
    frame.toolbar->addWidget(line_box_);
    frame.toolbar->addWidget(::reload_button(this));

    ribbon_ = frame.ribbon();

    board_ = new BoardModel(board_columns(), this);
    board_->setObjectName(QStringLiteral("board"));
    // Every block is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    auto* left = new QWidget(this);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->setSpacing(0);
    frame.add_board(left, 2);
    board_view_ = make_table_view(board_, {.export_panel = this, .fit_height = true, .parent = left});
    board_view_->setObjectName(QStringLiteral("board_view"));
    // A view does not take ownership of a column delegate, so each one gets the view as its parent
    // and is freed with it.
    board_view_->setItemDelegateForColumn(CHG_PCT_COLUMN, new ValueBarDelegate(board_view_));
    // The bounds are fixed at 0 and 100 rather than taken from the rows, so a bar of the same
    // length means the same percentage in every row.
    board_view_->setItemDelegateForColumn(
        RNG_COLUMN, new RangeBarDelegate(board_view_, {.bounds = std::pair{0.0, 100.0}, .width = std::nullopt}));
    board_view_->setItemDelegateForColumn(SPARK_COLUMN, new SparklineDelegate(board_view_));
    install_double_click_drill(board_view_, this);
    hug_sideways(board_view_, BOARD_MIN_WIDTH);
    connect(board_view_, &QTableView::clicked, this, [this](const QModelIndex& index) { row_clicked(index.row()); });

    // section_box() has to run the builder before it returns, because chart_ is set inside it and
    // used on the lines right after.
    chart_box_ = section_box(SPAN_TEXT + QStringLiteral("-year seasonal band"), left, [this](QWidget* box) {
        chart_ = new MultiLineChart({}, box);
        return chart_;
    });
    chart_->setObjectName(QStringLiteral("chart"));
    chart_->setMinimumHeight(180);
    chart_box_->setObjectName(QStringLiteral("chart_box"));
    band_note_ = new QLabel(left);
    band_note_->setObjectName(QStringLiteral("chartNote"));
    band_note_->setWordWrap(true);

    // The board has stretch 0 and hugs the left edge, while the chart box has stretch 1 and takes
    // the height that the board leaves.
    left_layout->addWidget(board_view_, 0, Qt::AlignLeft);
    left_layout->addSpacing(12);
    left_layout->addWidget(chart_box_, 1);
    left_layout->addWidget(band_note_);

    report_ = new BoardModel(report_columns(), this);
    derived_ = new BoardModel(derived_columns(), this);
    recent_ = new BoardModel(recent_columns(), this);
    // The rail joins its area empty and its blocks are made in it: a filled rail handed over
    // would be measured (and so styled) before the panel's requests go out.
    QVBoxLayout* rail_layout = rail_column(frame.add_rail_area());
    QWidget* rail = rail_layout->parentWidget();
    QTableView* report_view = nullptr;
    QTableView* derived_view = nullptr;
    QTableView* recent_view = nullptr;
    SectionBox* report_box = nullptr;
    SectionBox* derived_box = nullptr;
    // The block hands its view and box back through reference parameters, filled in by the nested
    // builders during the call. The lines after the three calls rely on that when they set
    // delegates, names and widths.
    const auto rail_block = [&](const QString& title, BoardModel* model, const char* name, QTableView*& view, SectionBox*& box) {
        rail_layout->addWidget(block_row(rail, [&](QWidget* row) {
            box = section_box(title, row, [&](QWidget* in) { return view = rail_table(model, this, name, in); }, {.align_left = true});
            return QList<QWidget*>{box};
        }));
    };
    rail_block(QStringLiteral("Latest weekly report vs season"), report_, "report", report_view, report_box);
    rail_block(QStringLiteral("Derived \u2014 spreads, ratios & totals"), derived_, "derived", derived_view, derived_box);
    rail_block(RECENT_TITLE, recent_, "recent", recent_view, recent_box_);
    rail_layout->addStretch(1);
    report_view->setItemDelegateForColumn(SURPRISE_COLUMN, new ValueBarDelegate(report_view));
    report_box->setObjectName(QStringLiteral("report_box"));
    derived_box->setObjectName(QStringLiteral("derived_box"));
    recent_box_->setObjectName(QStringLiteral("recent_box"));
    // The recent table gets no double-click drill: its rows are weeks of the one line chosen in
    // the box, not separate series.
    for (QTableView* view : {report_view, derived_view}) install_double_click_drill(view, this);
    // The board keeps its names whole beside the rail: the widest rail table, eight figures a
    // row, scrolls sideways inside the rail's width instead of taking the board's.
    hug_sideways(recent_view, RAIL_TABLE_FLOOR);
    recent_box_->setMaximumWidth(RAIL_WIDTH);
    frame.fold_below(FOLD_WIDTH);

    status_ = end_panel(frame, FOOTNOTE);

    // This is connected last on purpose. Adding the first entry to an empty combo box changes its
    // current index, and an earlier connection would have called plot() while chart_ and recent_
    // were still null.
    connect(line_box_, &QComboBox::currentIndexChanged, this, [this] { plot(); });
}

QLabel* NrgyPanel::status_label() const { return status_; }

QAbstractItemModel* NrgyPanel::main_model() const { return board_; }

// With no current entry the first weekly line stands in, so callers get a usable key as long as
// WEEKLY() is not empty.
QString NrgyPanel::selected_key() const
{
    const QString key = line_box_->currentData().toString();
    return key.isEmpty() ? WEEKLY().front().key : key;
}

// A leg that has not arrived is passed on as an empty series, since value() gives a default for an
// absent key.
Points NrgyPanel::spread_points() const { return nrgy::spread_points(points_.value(BRENT), points_.value(WTI)); }

std::optional<QDate> NrgyPanel::report_date() const { return nrgy::report_date(points_); }

// A line counts as answered once its key is in points_, even if its series is empty, so the test
// is for the key and not for data. The same holds for the newest rows, where a flag is used
// because an empty map could also mean that nothing has come yet.
bool NrgyPanel::settled() const
{
    if (!latest_arrived_ && !failed_parts_.contains(QStringLiteral("latest"))) return false;
    for (const Line& l : LINES())
        if (!points_.contains(l.key) && !failed_parts_.contains(l.key)) return false;
    return true;
}

void NrgyPanel::refresh()
{
    // The whole state is emptied before the first request goes out, so the new load does not mix
    // with the last one. The tables and the chart are left alone here: they show the old figures
    // until an answer or a failure redraws them.
    latest_.clear();
    points_.clear();
    bands_.clear();
    errors_.clear();
    failed_parts_.clear();
    latest_arrived_ = false;
    show_status(QStringLiteral("loading\u2026"));

    const QStringList keys = all_keys();
    api().get(
        *this, QStringLiteral("/v1/macro/latest"), QueryParams{{QStringLiteral("keys"), keys.join(QLatin1Char(','))}},
        [this](const Json& rows) { _latest_arrived(rows); },
        [this](const ApiError& error) { _failed(QStringLiteral("latest"), error); });
    // The window opens on 1 January so that its first calendar year is fetched whole. Were
    // FETCH_YEARS 6, a clock in 2026 would give 2020-01-01.
    const QString from = QDate(app_clock::today().year() - FETCH_YEARS, 1, 1).toString(Qt::ISODate);
    for (const QString& key : keys) {
        // The key is captured by value, because the loop variable is gone by the time the answer
        // lands.
        api().get(
            *this, macro::observations_path(key), QueryParams{{QStringLiteral("from"), from}},
            [this, key](const Json& payload) { _obs_arrived(key, payload); },
            [this, key](const ApiError& error) { _failed(key, error); });
    }
}

// A message is kept once, in the order of first arrival, so repeats do not lengthen the status
// line.
void NrgyPanel::add_error(const QString& message)
{
    if (!errors_.contains(message)) errors_.append(message);
}

void NrgyPanel::_latest_arrived(const Json& rows)
{
    latest_.clear();
    if (rows.is_array()) {
        // Rows that do not read are skipped one at a time. An error is noted only when a non-empty
        // list yields nothing: two good rows out of three pass silently, and so does an empty
        // list.
        for (const Json& row : rows)
            if (auto r = macro::MacroLatestRow::from_json(row)) latest_.insert(r->key, std::move(*r));
        if (!rows.empty() && latest_.isEmpty()) add_error(QStringLiteral("latest: unexpected answer"));
    } else {
        add_error(QStringLiteral("latest: unexpected answer"));
    }
    // The flag is set for a malformed answer too, as settled() would otherwise wait for it without
    // end.
    latest_arrived_ = true;
    schedule_render();
}

void NrgyPanel::_obs_arrived(const QString& key, const Json& payload)
{
    const Line* line = find_line(key);
    if (!line) return;
    if (!payload.is_object()) add_error(QStringLiteral("%1: unexpected answer").arg(key));
    // The line's scale is applied as the points are read, so the band, the tables and the chart
    // built from them all work in the scaled unit.
    Points points = read_points(payload, line->scale);
    // Observations none of which carries a readable date are an answer out of shape, not a
    // line that has not printed (its values would be null, its dates still dates).
    const Json& list = wire::list(payload, "observations");
    // none_of is true for an empty list, so emptiness is tested first: a line without observations
    // is no error. Only the first ten characters are parsed, which lets a full timestamp such as
    // 2026-07-31T00:00:00Z pass as a date.
    if (!list.empty() && std::none_of(list.begin(), list.end(), [](const Json& o) {
            return QDate::fromString(wire::text_or_empty(o, "date").left(10), Qt::ISODate).isValid();
        }))
        add_error(QStringLiteral("%1: unexpected answer").arg(key));
    // The band has to be computed before the next line, which moves the points into the map and
    // leaves the local series unusable. Lines that are not seasonal get no entry in bands_, and
    // readers take that absence to mean no band.
    if (line->seasonal) bands_.insert(key, energy::seasonal_band(points));
    points_.insert(key, std::move(points));
    schedule_render();
    // Only the chart's own line changes what it draws.
    if (key == selected_key()) plot();
}

// The part is either the word latest or a line key, the same names settled() looks for. Recording
// it here lets the load finish, since a failed line puts nothing into points_.
void NrgyPanel::_failed(const QString& part, const ApiError& error)
{
    if (!failed_parts_.contains(part)) failed_parts_.append(part);
    add_error(QStringLiteral("%1: %2").arg(part, error.text()));
    schedule_render();
    if (part == selected_key()) plot();
}

// Gives the band entry for the ISO week of the line's newest print. A print of 2026-07-31 falls in
// week 31, so entry 31 is looked up. The result is empty when the line has no points, has no band,
// or its band lacks that week. The last point is taken as the newest, so the series must be in
// date order.
std::optional<energy::WeekBand> NrgyPanel::week_band(const QString& key) const
{
    const auto p = points_.constFind(key);
    const auto b = bands_.constFind(key);
    if (p == points_.constEnd() || p->empty() || b == bands_.constEnd()) return std::nullopt;
    const auto it = b->find(energy::iso_key(p->back().date).second);
    if (it == b->end()) return std::nullopt;
    return it->second;
}

void NrgyPanel::schedule_render()
{
    // The last answer draws at once; answers that land together before it are drawn in one
    // pass on the next turn of the event loop instead of one pass each.
    render_turn_.request(settled());
}

void NrgyPanel::render()
{
    // This pass draws everything stored so far, so a render still waiting for the next turn would
    // only repeat it.
    render_turn_.cancel();
    // With nothing stored and no error there is nothing to draw, and returning here keeps the
    // loading text on the status line.
    if (!latest_arrived_ && points_.isEmpty() && errors_.isEmpty()) return;

    BoardEntries rows;
    for (const Section& section : SECTIONS()) {
        BoardEntries section_rows;
        double pct_sum = 0.0;
        int pct_count = 0;
        for (const Line& line : section.lines) {
            const auto band = bands_.constFind(line.key);
            // A line without points still gets its row, so the board keeps its full list of series
            // while answers are coming in. The band is passed as a pointer so that null can stand
            // for none.
            QVariantMap row = level_fields(points_.value(line.key), band == bands_.constEnd() ? nullptr : &*band);
            row.insert(QStringLiteral("name"), line.label);
            row.insert(QStringLiteral("unit"), line.unit);
            row.insert(QStringLiteral("key"), line.key);
            const QString command = drill_command({line.key});
            if (!command.isEmpty()) row.insert(QStringLiteral("command"), command);
            // The warning sign is appended to the date text, so it is added only where the row has
            // a date to carry it.
            if (latest_.value(line.key).stale && row.contains(QStringLiteral("date")))
                row.insert(QStringLiteral("date"), row.value(QStringLiteral("date")).toString() + QStringLiteral(" \u26a0"));
            // Only lines with a readable change enter the section's mean: changes of 2, -1 and one
            // blank give 0.5, the sum 1 divided by 2 and not by 3.
            if (const std::optional<double> p = to_float(row.value(QStringLiteral("chg_pct")))) {
                pct_sum += *p;
                ++pct_count;
            }
            section_rows.push_back(BoardRow(row));
            // The spread row follows the Henry Hub row and is computed from two other lines. It
            // stays out of the section's mean and carries no key, so a single click on it changes
            // nothing, while its command still serves the double-click.
            if (line.key == HENRY_HUB) {
                QVariantMap spread = level_fields(spread_points(), nullptr, false);
                spread.insert(QStringLiteral("name"), SPREAD_LABEL);
                spread.insert(QStringLiteral("unit"), QStringLiteral("USD/bbl"));
                spread.insert(QStringLiteral("command"), SPREAD_COMMAND);
                section_rows.push_back(BoardRow(spread));
            }
        }
        // The heading needs the mean of its lines, so it can only be made after them. That is why
        // the rows wait in section_rows and are appended below it.
        if (pct_count > 0) {
            const double mean = pct_sum / pct_count;
            rows.push_back(SectionRow{section.title, fmt_signed_pct_direct(mean), sign_colour(mean)});
        } else {
            rows.push_back(SectionRow{section.title, QStringLiteral("no data")});
        }
        rows += section_rows;
    }
    board_->set_rows(rows);

    fill_rail();
    fill_ribbon();
    write_status();
}

void NrgyPanel::fill_rail()
{
    report_->set_rows(entries_of(report_rows(points_, bands_)));
    derived_->set_rows(entries_of(derived_rows(points_)));
}

void NrgyPanel::fill_ribbon()
{
    StatItems items;
    // A line without points keeps its cell with the missing text, so the ribbon's order stays
    // fixed. The colour follows the step from the previous print to the last one: 77.60 then 78.10
    // is coloured as a rise of 0.50. A single print has no step and stays white, and the size test
    // also guards the index before the last.
    const auto line_cell = [&](const QString& label, const QString& key) {
        const Points p = points_.value(key);
        if (p.empty()) {
            items.push_back({label, MISSING_TEXT, WHITE});
            return;
        }
        QString colour = WHITE;
        if (p.size() >= 2) colour = sign_colour(p.back().value - p[p.size() - 2].value);
        items.push_back({label, fmt_level(p.back().value), colour});
    };
    line_cell(QStringLiteral("WTI"), WTI);
    line_cell(QStringLiteral("BRENT"), BRENT);
    line_cell(QStringLiteral("HENRY HUB"), HENRY_HUB);
    line_cell(QStringLiteral("CRUDE"), CRUDE);
    line_cell(QStringLiteral("GASOLINE"), QStringLiteral("US.GASOLINE.STOCKS"));
    line_cell(QStringLiteral("DISTILLATE"), QStringLiteral("US.DISTILLATE.STOCKS"));
    line_cell(QStringLiteral("GAS STORAGE"), QStringLiteral("US.NG.STORAGE"));
    const Points spread = spread_points();
    items.push_back({QStringLiteral("BRENT \u2212 WTI"), spread.empty() ? MISSING_TEXT : fmt_level(spread.back().value), WHITE});
    const std::optional<QDate> report = report_date();
    // The week is padded to two digits, so a report dated 2026-01-02 reads 2026-01-02 W01.
    items.push_back({QStringLiteral("REPORT WEEK"),
                     report ? QStringLiteral("%1 W%2").arg(report->toString(Qt::ISODate))
                                  .arg(energy::iso_key(*report).second, 2, 10, QLatin1Char('0'))
                            : MISSING_TEXT,
                     WHITE});
    ribbon_->set_items(items);
}

void NrgyPanel::write_status()
{
    // A line counts as loaded only when it has at least one point. This is stricter than
    // settled(), so a finished load can still show fewer lines than the total.
    int live = 0;
    for (const Line& l : LINES())
        if (!points_.value(l.key).empty()) ++live;
    int banded = 0;
    // A weekly line is counted when its band covers the week of its newest print; having a band
    // for other weeks is not enough.
    for (const Line& l : WEEKLY())
        if (week_band(l.key)) ++banded;
    QStringList pieces;
    pieces << QStringLiteral("%1/%2 series loaded").arg(live).arg(LINES().size());
    pieces << QStringLiteral("%1/%2 with a %3-year band").arg(banded).arg(WEEKLY().size()).arg(energy::BAND_SPAN);
    int stale = 0;
    for (const macro::MacroLatestRow& r : latest_) stale += r.stale ? 1 : 0;
    if (stale > 0) pieces << QStringLiteral("%1 stale").arg(stale);
    pieces += errors_;
    show_status(pieces.join(SEP), !errors_.isEmpty());
}

// Clicks on rows without a board entry, on lines without a season and on unknown keys are ignored.
// Otherwise it is enough to move the combo box, whose change signal calls plot(). Choosing the
// line already shown does nothing.
void NrgyPanel::row_clicked(int row)
{
    const std::optional<BoardRow> entry = board_->entry_at(row);
    if (!entry) return;
    const QString key = entry->value(QStringLiteral("key")).toString();
    const Line* line = find_line(key);
    if (!line || !line->seasonal) return;
    const int index = line_box_->findData(key);
    if (index >= 0 && index != line_box_->currentIndex()) line_box_->setCurrentIndex(index);
}

void NrgyPanel::plot()
{
    const QString key = selected_key();
    const Line* line = find_line(key);
    const Points points = points_.value(key);
    const energy::Band band = bands_.value(key);
    // The chart is cleared before the test for points, so a line without data leaves it empty
    // instead of showing the previous line under a new choice.
    chart_->clear_series();
    if (!line || points.empty()) {
        band_note_->setText(QStringLiteral("loading\u2026"));
        recent_->set_rows({});
        return;
    }
    // The year is the ISO year of the newest print, which can differ from the calendar year:
    // 2027-01-01 lies in week 53 of 2026, so the current path is still that of 2026.
    const int current = energy::iso_key(points.back().date).first;
    chart_->set_bottom_ticks(month_ticks(current));

    std::vector<double> weeks, lows, means, highs;
    // The four lists are filled together, so one index means the same week in each. A week absent
    // from the band is absent from all of them, and the chart gets no made-up value for it.
    for (const auto& [w, b] : band) {
        weeks.push_back(w);
        lows.push_back(b.low);
        means.push_back(b.mean);
        highs.push_back(b.high);
    }
    if (!weeks.empty())
        chart_->add_series(SPAN_TEXT + QStringLiteral("-yr average"), weeks, means,
                           {.dashed = true, .color = SPARK, .width = 1.5});
    // Draws one ISO year as value by week number, which lays the years over one another on the
    // same axis. A year without points adds no series.
    const auto path = [&](int year, const MultiLineChart::SeriesStyle& style) {
        std::vector<double> xs, ys;
        for (const auto& [w, v] : energy::year_path(points, year)) {
            xs.push_back(w);
            ys.push_back(v);
        }
        if (!xs.empty()) chart_->add_series(QString::number(year), xs, ys, style);
    };
    path(current - 1, {.color = SERIES_COLORS.value(2), .width = 1.2});
    path(current, {.symbols = true, .symbol_size = 5.0, .color = ACCENT, .width = 2.0});
    if (!weeks.empty()) chart_->set_band(weeks, lows, highs);
    // The fit comes after the last series and the band, so that it can take all of them into
    // account.
    chart_->autofit();

    recent_->set_rows(entries_of(recent_rows(points, band)));
    chart_box_->set_title(line->label + QStringLiteral(" \u2014 %1-year band").arg(energy::BAND_SPAN));
    recent_box_->set_title(line->label + QStringLiteral(" \u2014 last %1 weeks").arg(RECENT_WEEKS));
    if (!weeks.empty()) {
        // The band's first entry exists here because weeks is not empty. Its first and last sample
        // years give the range in the note: samples from 2021 to 2025 read as 2021–2025, with 0
        // standing in if the list of years is empty.
        const std::vector<int>& years = band.begin()->second.years;
        band_note_->setText(
            QStringLiteral("%1 \u00b7 band = the %2\u2013%3 range and mean by ISO week, %4 weeks with a full %5-year sample "
                           "\u00b7 %6 carries the markers, %7 is the plain line")
                .arg(line->unit)
                .arg(years.empty() ? 0 : years.front())
                .arg(years.empty() ? 0 : years.back())
                .arg(int(weeks.size()))
                .arg(energy::BAND_SPAN)
                .arg(current)
                .arg(current - 1));
    } else {
        band_note_->setText(QStringLiteral("%1 \u2014 no week has a full %2-year sample in the fetched window")
                                .arg(line->label)
                                .arg(energy::BAND_SPAN));
    }
}

}  // namespace functions::fx
