/*
 * Fetches a set of regional datasets separately and joins them into one table row per municipality
 * code, with a chart of the selected row and a rail of national figures beside it. refresh()
 * empties the state and sends the requests; each answer goes into grids_ or its failure into
 * failed_, and redraw_grids() then derives rows, county choices, board, rail and status from
 * whatever has arrived, so a partial load is drawn too. Searching hides table rows and sorting
 * reorders them without a new request. The chart has requests of its own, cached per dataset and
 * municipality code, and it draws once each series its metric needs is in that cache.
 */
#include "functions/macro/nkom_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "core/formatters.h"
#include "widgets/blocks.h"
#include "widgets/export.h"
#include "widgets/multi_line_chart.h"
#include "widgets/rail_scroll.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"

namespace functions::macro {
namespace {

// Below this the board scrolls sideways rather than holding a quarter-screen dock wide.
constexpr int BOARD_MIN_WIDTH = 340;
// Below this the body stacks the rail under the board and its chart.
constexpr int FOLD_WIDTH = 1100;
constexpr int SEARCH_MAX_WIDTH = 220;
constexpr int CHART_MIN_HEIGHT = 180;
constexpr int NAME_MIN_WIDTH = 118;

// First entry of the county box, at index 0 and without item data; apply_filter() reads an index
// above 0 as a real county.
const QString ALL_COUNTIES = QStringLiteral("ALL FYLKER");
// A row's name case-folded once, for the search and the name sort (not a column).
const QString FOLDED = QStringLiteral("_folded");
// The dataset keys serve three uses that must agree: the path segment of a request, the key in
// grids_ and the entry in failed_ that settled() looks up.
const QString SQM = QStringLiteral("NO.KOM.SQM");
const QString SALES = QStringLiteral("NO.KOM.SALES");
const QString PERMITS = QStringLiteral("NO.KOM.PERMITS");
const QString COMPLETED = QStringLiteral("NO.KOM.COMPLETED");
const QString POP = QStringLiteral("NO.KOM.POP");
const QString MIG_IN = QStringLiteral("NO.KOM.MIG.IN");
const QString MIG_OUT = QStringLiteral("NO.KOM.MIG.OUT");
const QString STOCK = QStringLiteral("NO.KOM.STOCK");
const QString SQM_A = QStringLiteral("NO.KOM.SQM.A");
const QString SALES_A = QStringLiteral("NO.KOM.SALES.A");
const QString SQM_HIST = QStringLiteral("NO.KOM.SQM.FLAT.HIST");

const QString FOOTNOTE = QStringLiteral(
    "one row per kommune, current codes only — the row universe is kommuner with a real population or m² price at the "
    "reference period, so dead reform codes (which publish fake zeros in the count tables) never appear · each column is "
    "one calendar period, the dataset's newest populated one, printed in the ribbon — a kommune whose price is a "
    "confidentiality NULL that quarter shows —, and only ~204 of 358 kommuner publish a price at all · m² price is "
    "existing dwellings per BRA-i (NS 3940:2023), a statistic that starts 2025K1 — earlier P-ROM levels are not "
    "comparable · m² yr is the same statistic for the FULL year (14545, from 2025): annual samples clear the "
    "confidentiality threshold for ~278 of 358 kommuner, so a thin kommune often has a year figure where the quarter "
    "shows — · permits are registered start permits, all building types · counts keep real zeros; the drill-in chart "
    "trims only the leading zero run (a reform code's fake era) · population is end-of-quarter, one quarter behind the "
    "price data; the stock is a Jan-1 snapshot · Netto 4Q is DOMESTIC net migration — arrivals from other Norwegian "
    "kommuner minus departures to them, summed over four quarters; immigration from abroad is not in it, so it will not "
    "reconcile with ΔPop · m² hist is the frozen freehold history (05963, ends 2024K4), a DIFFERENT statistic from the "
    "m² price column (all ownership forms per BRA-i, from 2025K1) — the two are never spliced, and only 138 kommuner "
    "appear in it at all · 4Q sums need all four quarters — a gap drops the sum, never shortens the window · every "
    "figure is stored regional data, zero provider quota · click a row to chart the kommune, Ctrl+E exports the board");

// The order in which the datasets' region maps name a municipality.
const QStringList NAME_ORDER{SQM, POP, PERMITS, COMPLETED, SALES, STOCK, SQM_A, SALES_A, SQM_HIST, MIG_IN, MIG_OUT};

// The label is shown in the sort box and the key is stored as its item data, which sorted_rows()
// reads back as the name of a row field.
struct Sort {
    const char* label;
    const char* key;
};
// Each key must match a field written by rebuild_rows(). An unknown key would make every value
// look absent and leave the rows in code order. "name" is the exception, handled apart through the
// case-folded name. The first entry is the initial sort, because a combo box selects the first
// item it is given.
constexpr Sort SORTS[] = {
    {"m² price", "price"},         {"m² Δy/y", "price_yy"},       {"m² year", "price_a"},      {"sales", "sales"},
    {"permits 4Q", "permits4"},    {"completed 4Q", "completed4"}, {"population", "pop"},      {"pop Δy/y", "pop_yy"},
    {"net migration 4Q", "mig_net4"}, {"stock", "stock"},          {"m² history", "price_hist"}, {"kommune", "name"},
};

ColumnSpec text_column(const char* key, const char* title) { return ColumnSpec{QString::fromLatin1(key), QString::fromUtf8(title)}; }

// Whole-number column. signed_colour turns on the up and down colouring, which suits a balance
// such as net migration but not a level such as population.
ColumnSpec whole_column(const char* key, const char* title, bool signed_colour = false)
{
    return ColumnSpec{.key = QString::fromLatin1(key), .title = QString::fromUtf8(title), .align = QStringLiteral("right"),
                      .formatter = [](const QVariant& v) { return fmt_int(v); }, .updown = signed_colour};
}

// Signed percentage column with one decimal. An empty cell reaches the formatter as no value
// instead of 0, so an unknown change is not printed as an unchanged one.
ColumnSpec pct1_column(const char* key, const char* title, bool fence = false)
{
    return ColumnSpec{.key = QString::fromLatin1(key), .title = QString::fromUtf8(title), .align = QStringLiteral("right"),
                      .formatter = [](const QVariant& v) { return regional_pct1(v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt); },
                      .updown = true, .fence = fence};
}

ColumnSpecs board_columns()
{
    // The name keeps room for a whole municipality name; the figures scroll sideways first.
    ColumnSpec name = text_column("name", "Kommune");
    name.min_width = NAME_MIN_WIDTH;
    name.fit_floor = NAME_MIN_WIDTH;
    // The position matters as well as the keys: build() puts the value bar delegate on column 3,
    // which is price_yy when counted from zero. Inserting a column before it moves the bars to
    // another figure.
    return {text_column("code", "Code"),          name,     whole_column("price", "m² NOK"),
            pct1_column("price_yy", "Δy/y", true), whole_column("price_a", "m² yr"),    whole_column("sales", "Sales"),
            whole_column("permits4", "Perm 4Q"),   whole_column("completed4", "Compl 4Q"), whole_column("pop", "Pop"),
            pct1_column("pop_yy", "ΔPop"),         whole_column("mig_net4", "Netto 4Q", true), whole_column("stock", "Stock"),
            whole_column("price_hist", "m² hist")};
}

// An absent figure becomes an invalid variant, so a real 0 and a missing value stay apart in the
// row; number_of() is the way back.
QVariant cell(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }

std::optional<double> number_of(const QVariant& v) { return v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt; }

// Midnight UTC in seconds, so that a date has the same chart position in each local time zone and
// no daylight-saving shift. The second of January 1970 gives 86400.
double epoch_of(const QDate& d) { return double(d.startOfDay(QTimeZone::utc()).toSecsSinceEpoch()); }

}  // namespace

// The datasets that make up the board. refresh() requests each one, settled() waits for each one
// and write_status() uses the size as its total, so a key added here takes part in all three.
const QList<std::pair<QString, std::optional<int>>>& NkomPanel::board_datasets()
{
    // The number is how many days back the request reaches, and no number asks for the dataset
    // without a start date. A window has to cover the year-ago observation or the four quarters
    // that rebuild_rows() takes from the dataset; cutting it too short empties those cells.
    static const QList<std::pair<QString, std::optional<int>>> list{
        {SQM, 550},   {SALES, 550}, {PERMITS, 550}, {COMPLETED, 550}, {POP, 800},          {MIG_IN, 800},
        {MIG_OUT, 800}, {STOCK, 900}, {SQM_A, 900}, {SALES_A, 900},   {SQM_HIST, std::nullopt},
    };
    return list;
}

// The metric box is filled from this list in order and metric() looks the choice up by its index,
// so the two must keep the same order. The first entry is the metric charted at the start.
const QList<NkomMetric>& NkomPanel::metrics()
{
    // Each entry holds the label, the dataset, whether to chart four-quarter sums, an optional
    // dataset to subtract, and the note under the chart. Net migration is the one entry with a
    // dataset to subtract.
    static const QList<NkomMetric> list{
        {QStringLiteral("population"), POP, false, {},
         QStringLiteral("population at end of quarter — reform codes are guarded at ingest, so a merged city's line starts at its current code's validity (Bergen 2020, Trondheim 2018)")},
        {QStringLiteral("permits (4Q sum)"), PERMITS, true, {},
         QStringLiteral("registered start permits, all building types, rolling 4-quarter sums — the leading zero run (a reform code's fake era) is trimmed; interior zeros are real quarters")},
        {QStringLiteral("completed (4Q sum)"), COMPLETED, true, {},
         QStringLiteral("completed dwellings, all building types, rolling 4-quarter sums — the leading zero run (a reform code's fake era) is trimmed; interior zeros are real quarters")},
        {QStringLiteral("m² price (NOK)"), SQM, false, {},
         QStringLiteral("existing dwellings, NOK per m² of internal usable area (BRA-i, NS 3940:2023) — the statistic starts 2025K1 and earlier P-ROM-based levels are not comparable")},
        {QStringLiteral("m² price, full year (NOK)"), SQM_A, false, {},
         QStringLiteral("existing dwellings, NOK per m² (BRA-i) for the FULL year — annual samples clear the confidentiality threshold for many more kommuner than a single quarter; the statistic starts 2025, one point per year")},
        {QStringLiteral("sales (per quarter)"), SALES, false, {},
         QStringLiteral("free-market sales, all dwelling types — thin quarters below the confidentiality threshold are NULL, not zero")},
        {QStringLiteral("sales, full year"), SALES_A, false, {},
         QStringLiteral("free-market sales, all dwelling types, full-year count — thin years below the confidentiality threshold are NULL, not zero")},
        {QStringLiteral("dwelling stock"), STOCK, false, {}, QStringLiteral("dwellings, occupied + vacant, Jan-1 snapshot per year")},
        {QStringLiteral("net migration (4Q sum)"), MIG_IN, true, MIG_OUT,
         QStringLiteral("domestic in-migration minus out-migration, rolling 4-quarter sums — moves between Norwegian kommuner only, so immigration from abroad is NOT in it and this will not reconcile with the population change; the leading zero run (a reform code's fake era) is trimmed, interior zeros are real")},
        {QStringLiteral("in-migration (4Q sum)"), MIG_IN, true, {},
         QStringLiteral("domestic in-migration, rolling 4-quarter sums — arrivals from other Norwegian kommuner only, not from abroad; a thin kommune's 0 quarter is real data and only the leading zero run is trimmed")},
        {QStringLiteral("out-migration (4Q sum)"), MIG_OUT, true, {},
         QStringLiteral("domestic out-migration, rolling 4-quarter sums — departures to other Norwegian kommuner only, not emigration; a thin kommune's 0 quarter is real data and only the leading zero run is trimmed")},
        {QStringLiteral("m² price, freehold history (NOK)"), SQM_HIST, false, {},
         QStringLiteral("FREEHOLD dwellings on the old area definition, 2006K1-2024K4 (SSB 05963, a discontinued table) — this is NOT the same statistic as the m² price above, which is all ownership forms per BRA-i from 2025K1. The levels nearly meet at the seam; joining them is your call, not the terminal's, so the two are never spliced. Coverage is thin — 138 kommuner at all, 51 in 2024K4")},
    };
    return list;
}

// Construction makes the widgets and their connections; the requests start in refresh().
NkomPanel::NkomPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent) { build(); }

NkomPanel::~NkomPanel() = default;

void NkomPanel::build()
{
    // Every widget is made in the widget it stays in, the containers before their children:
    // a widget styled and then moved is styled again with everything inside it.
    frame_ = begin_panel(this, QStringLiteral("NKOM — Norway Kommune Browser"));
    // The title may not shrink below its full text, so a narrow toolbar has to take the width from
    // the controls.
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());

    // Puts a caption and an empty row into the toolbar and returns both. The caller creates its
    // control with the returned host as parent and adds it to the row, so the control is never
    // moved between parents.
    auto captioned = [this](const QString& caption) {
        auto* host = new QWidget(this);
        auto* row = new QHBoxLayout(host);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(new QLabel(caption, host));
        frame_.toolbar->addWidget(host);
        return std::pair{host, row};
    };
    {
        auto [host, row] = captioned(QStringLiteral("search"));
        search_ = new QLineEdit(host);
        search_->setObjectName(QStringLiteral("search"));
        search_->setPlaceholderText(QStringLiteral("kommune name or code"));
        search_->setClearButtonEnabled(true);
        search_->setMaximumWidth(SEARCH_MAX_WIDTH);
        row->addWidget(search_);
    }
    {
        auto [host, row] = captioned(QStringLiteral("fylke"));
        county_ = new QComboBox(host);
        county_->setObjectName(QStringLiteral("county"));
        // The county list is filled after the data arrives and may change later, so the box has to
        // follow the width of its current items.
        county_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        county_->addItem(ALL_COUNTIES);
        row->addWidget(county_);
    }
    {
        auto [host, row] = captioned(QStringLiteral("sort"));
        sort_ = new QComboBox(host);
        sort_->setObjectName(QStringLiteral("sort"));
        for (const Sort& s : SORTS) sort_->addItem(QString::fromUtf8(s.label), QString::fromLatin1(s.key));
        row->addWidget(sort_);
    }
    frame_.toolbar->addWidget(::reload_button(this));

    auto* left = new QWidget(this);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    frame_.add_board(left, 2);
    auto* board_box = new SectionBox(QStringLiteral("Kommuner"), nullptr, left);
    board_box->setObjectName(QStringLiteral("board_box"));
    column->addWidget(board_box, 3, Qt::AlignLeft);
    model_ = new BoardModel(board_columns(), this);
    model_->setObjectName(QStringLiteral("board"));
    view_ = make_table_view(model_, {.export_panel = this, .parent = board_box});
    view_->setObjectName(QStringLiteral("board_view"));
    // Column 3 is the yearly price change in board_columns().
    view_->setItemDelegateForColumn(3, new ValueBarDelegate(view_));
    hug_sideways(view_, BOARD_MIN_WIDTH);
    // The clicked row can be used as a model row directly, because the filter hides rows and does
    // not renumber them.
    connect(view_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) select_row(index.row());
    });
    board_box->set_content(view_);
    column->addWidget(build_chart_block(left), 2);
    build_rail(frame_.add_rail_area());
    frame_.fold_below(FOLD_WIDTH, {2, 1});
    status_ = end_panel(frame_, FOOTNOTE);

    // Connected last on purpose. Filling the sort and metric boxes changes their current index,
    // and a handler run at that time would reach for a model, view or chart that does not exist
    // yet.
    connect(search_, &QLineEdit::textChanged, this, [this] { apply_filter(); });
    connect(county_, &QComboBox::currentIndexChanged, this, [this] { apply_filter(); });
    connect(sort_, &QComboBox::currentIndexChanged, this, [this] { resort_board(); });
    connect(metric_, &QComboBox::currentIndexChanged, this, [this] { redraw_chart(); });
}

// Makes the metric box, the chart and the note line under it. All three must exist before the
// metric signal is connected at the end of build(), as redraw_chart() uses them together.
QWidget* NkomPanel::build_chart_block(QWidget* parent)
{
    chart_box_ = new SectionBox(QStringLiteral("Kommune chart"), nullptr, parent);
    chart_box_->setObjectName(QStringLiteral("chart_box"));
    auto* host = new QWidget(chart_box_);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    metric_ = new QComboBox(host);
    metric_->setObjectName(QStringLiteral("metric"));
    // Its items never change, so the default policy (sized to them when first shown) fits it
    // as AdjustToContents would, without building the popup list now.
    for (const NkomMetric& m : metrics()) metric_->addItem(m.label);
    layout->addWidget(metric_, 0, Qt::AlignLeft);
    chart_ = new MultiLineChart({.date_axis = true}, host);
    chart_->setObjectName(QStringLiteral("chart"));
    chart_->setMinimumHeight(CHART_MIN_HEIGHT);
    layout->addWidget(chart_, 1);
    note_ = new QLabel(host);
    note_->setObjectName(QStringLiteral("chartNote"));
    note_->setWordWrap(true);
    note_->setText(QStringLiteral("click a kommune row to chart it"));
    layout->addWidget(note_);
    chart_box_->set_content(host);
    return chart_box_;
}

// Lays out two small tables and a second copy of the footnote inside the scroll area. The tables
// sit in a box layout of their own, rail_blocks_, so that fit_rail() can turn its direction
// without touching the footnote below them.
void NkomPanel::build_rail(RailScroll* area)
{
    rail_area_ = area;
    auto* rail = new QWidget(area->viewport());
    rail->setObjectName(QStringLiteral("rail"));
    auto* layout = new QVBoxLayout(rail);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Beside the board the blocks stack; under it (a narrow dock) they stand side by side.
    rail_blocks_ = new QBoxLayout(QBoxLayout::TopToBottom);
    rail_blocks_->setSpacing(12);
    layout->addLayout(rail_blocks_);
    // One titled table in a row of its own, as side_block and block_row lay it out.
    auto block = [this, rail](const QString& title, BoardModel* model, const QString& name) {
        auto* row = new QWidget(rail);
        // The maximum policy keeps a block from growing taller than its table, so spare height
        // goes to the stretch at the end of the rail.
        row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        auto* row_layout = new QHBoxLayout(row);
        row_layout->setContentsMargins(0, 0, 0, 0);
        row_layout->setSpacing(16);
        auto* box = new SectionBox(title, nullptr, row);
        box->setObjectName(name + QStringLiteral("_box"));
        row_layout->addWidget(box, 0);
        row_layout->addStretch(1);
        auto* host = new QWidget(box);
        auto* host_layout = new QVBoxLayout(host);
        host_layout->setContentsMargins(0, 0, 0, 0);
        host_layout->setSpacing(2);
        model->setObjectName(name);
        QTableView* view = make_table_view(model, {.export_panel = this, .fit_height = true, .parent = host});
        view->setObjectName(name + QStringLiteral("_view"));
        // A rail table keeps all its rows; where they do not fit, the rail scrolls.
        view->setSizePolicy(view->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        host_layout->addWidget(view, 0, Qt::AlignLeft);
        host_layout->addStretch(1);
        box->set_content(host);
        rail_blocks_->addWidget(row, 0, Qt::AlignTop);
    };
    national_ = new BoardModel({text_column("name", "Norge"), whole_column("latest", "Latest"), pct1_column("yy", "Δy/y"),
                                text_column("as_of", "As of")},
                               this);
    block(QStringLiteral("Norge — reference"), national_, QStringLiteral("national"));
    list_model_ = new BoardModel({text_column("key", "Dataset"), text_column("newest", "Newest")}, this);
    block(QStringLiteral("Datasets"), list_model_, QStringLiteral("datasets"));
    // Under the board the footnote closes the rail, where it scrolls with it, instead of taking
    // the height the rail's tables need at the foot of the panel.
    rail_note_ = footnote_strip(FOOTNOTE);
    // fit_rail() switches the two footnotes when the body folds or unfolds, and not before, so the
    // state for an unfolded body has to be set here.
    rail_note_->hide();
    layout->addWidget(rail_note_);
    layout->addStretch(1);
    area->set_content(rail);
}

void NkomPanel::resizeEvent(QResizeEvent* event)
{
    Panel::resizeEvent(event);
    fit_rail();
}

// Fits the rail to its place beside or under the board. It runs after a resize and again after the
// rail tables change, since either the available width or the width the tables need may have
// moved.
void NkomPanel::fit_rail()
{
    // The panel's layout has placed the body (a resize reaches the layout before the panel):
    // folded or not, the rail follows it.
    const auto* body = dynamic_cast<const BodyRow*>(frame_.body());
    const bool under = body && body->folded();
    // Starts from one gap, which is right for two blocks. With a spacing of 12 and blocks of 300
    // and 280 the sum is 592: a folded panel 600 wide puts them side by side, one 590 wide stacks
    // them.
    int side_by_side = rail_blocks_->spacing();
    for (int i = 0; i < rail_blocks_->count(); ++i)
        if (QWidget* row = rail_blocks_->itemAt(i)->widget()) side_by_side += row->sizeHint().width();
    const QBoxLayout::Direction direction =
        under && side_by_side <= contentsRect().width() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Direction and minimum height are set only when they differ, because setting them starts
    // another layout pass and this code itself runs from a resize.
    if (rail_blocks_->direction() != direction) rail_blocks_->setDirection(direction);
    // Under the board the rail is at least as tall as its tables, so that they keep their rows;
    // the board gives way (it scrolls), and the footnote scrolls below the tables.
    const int tables = under ? rail_blocks_->sizeHint().height() : 0;
    if (rail_area_->minimumHeight() != tables) rail_area_->setMinimumHeight(tables);
    // The direction and height above can change while the body stays folded, so they come before
    // this return. The footnotes below depend on the fold alone.
    if (under == rail_under_) return;
    rail_under_ = under;
    rail_note_->setVisible(under);
    // One of the two footnotes shows at a time: the one at the foot of the panel beside an
    // unfolded body, the one in the rail under a folded one.
    if (frame_.footnote) frame_.footnote->setVisible(!under);
}

QLabel* NkomPanel::status_label() const { return status_; }

QAbstractItemModel* NkomPanel::main_model() const { return model_; }

// Relies on shown_, which apply_filter() keeps up to date. With no row left by the filter there is
// nothing to export, and the caller gets no value instead of a header without rows.
std::optional<QString> NkomPanel::export_content() const
{
    // The board as shown (the rows the search and the county leave); the rail tables are never
    // exported.
    if (shown_ == 0) return std::nullopt;
    return table_to_csv(*model_, [this](int row) { return !view_->isRowHidden(row); });
}

// Arguments become the search text, joined by spaces, so "sogn" and "fjord" search for "sogn
// fjord". Without arguments the present search stays. The signal is blocked, so the text takes
// effect when the filter next runs, for example in redraw_board().
void NkomPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    if (!args.isEmpty()) {
        const QSignalBlocker quiet(search_);
        search_->setText(args.join(QLatin1Char(' ')));
    }
    Panel::set_context(security, args);
}

// True once the dataset list and each board dataset has either arrived or failed and no redraw is
// waiting. The waiting redraw is checked first because grids_ is filled before the board shows it.
// Chart requests are not waited for.
bool NkomPanel::settled() const
{
    if (grids_turn_.pending()) return false;
    if (!datasets_ && !failed_.contains(QStringLiteral("datasets"))) return false;
    for (const auto& [key, days] : board_datasets())
        if (!grids_.contains(key) && !failed_.contains(key)) return false;
    return true;
}

// Empties everything derived from answers but keeps the selection, the search and the chosen
// county, so a reload comes back to the same place. The table keeps its old rows until the first
// new dataset is drawn. Clearing chart_pending_ also lets a chart request that failed earlier be
// sent again.
void NkomPanel::refresh()
{
    grids_.clear();
    datasets_.reset();
    failed_.clear();
    errors_.clear();
    all_rows_.clear();
    chart_cache_.clear();
    chart_pending_.clear();
    show_status(HOUSING_LOADING);

    api().get(
        *this, QStringLiteral("/v1/macro/regional"), [this](const Json& answer) { _datasets_arrived(answer); },
        [this](const ApiError& e) { _part_failed(QStringLiteral("datasets"), e.text()); });
    const QDate today = app_clock::today();
    for (const auto& [key, days] : board_datasets()) {
        QueryParams query;
        // A dataset with a window gets a start date counted back from today; one without gets no
        // such parameter.
        if (days) query.append({QStringLiteral("since"), today.addDays(-*days).toString(Qt::ISODate)});
        // The keys are the fixed ones above; the path segment is encoded all the same.
        api().get(
            *this, QStringLiteral("/v1/macro/regional/") + QString::fromLatin1(QUrl::toPercentEncoding(key)), query,
            [this, key](const Json& answer) {
                // The flag is up just for the length of this call. It tells _grid_arrived() to
                // request a redraw through grids_turn_ instead of rebuilding the whole board at
                // once for each answer.
                from_server_ = true;
                _grid_arrived(key, answer);
                from_server_ = false;
            },
            [this, key](const ApiError& e) { _part_failed(key, e.text()); });
    }
}

// Null means the dataset has not arrived or has failed, and callers must handle both. The pointer
// leads into grids_, so it must not be kept across an insert or a clear of that hash.
const RegionalGrid* NkomPanel::grid(const QString& key) const
{
    const auto it = grids_.constFind(key);
    return it == grids_.constEnd() ? nullptr : &*it;
}

// An answer that cannot be read counts as a failure, so that settled() does not wait for it
// forever. The list feeds the rail table and the stale counts in the status and the ribbon.
void NkomPanel::_datasets_arrived(const Json& answer)
{
    std::optional<std::vector<RegionalDatasetRow>> rows = read_regional_datasets(answer);
    if (!rows) {
        _part_failed(QStringLiteral("datasets"), QStringLiteral("unexpected answer"));
        return;
    }
    datasets_ = std::move(rows);
    redraw_rail();
    write_status();
    // Before the first drawing of the board the ribbon is left alone, because redraw_board() will
    // draw it in full with this list already in place.
    if (board_drawn_) redraw_ribbon();
}

void NkomPanel::_grid_arrived(const QString& key, const Json& answer)
{
    if (!regional_answer_shaped(answer)) {
        _part_failed(key, QStringLiteral("unexpected answer"));
        return;
    }
    grids_.insert(key, RegionalGrid(answer));
    // refresh() has emptied the chart cache, so the arrival of a dataset behind the current metric
    // is the sign to load the selected chart again. The flag merges several such arrivals into one
    // redraw.
    if (metric_uses(key)) chart_due_ = true;
    if (!from_server_) {
        redraw_grids();
        return;
    }
    grids_turn_.request();
}

// The order matters. The rows come first because the board and the status read them, and the
// counties come before the board because its filter reads the county box. The chart is last, since
// drawing the board may select a first row.
void NkomPanel::redraw_grids()
{
    rebuild_rows();
    rebuild_counties();
    redraw_board();
    redraw_rail();
    write_status();
    if (chart_due_) {
        chart_due_ = false;
        redraw_chart();
    }
}

void NkomPanel::_chart_arrived(const QString& key, const QString& code, const Json& answer)
{
    const std::pair<QString, QString> pair{key, code};
    if (!regional_answer_shaped(answer)) {
        // The pair stays pending: it is not asked for again before the next reload.
        _part_failed(QStringLiteral("chart ") + key, QStringLiteral("unexpected answer"));
        return;
    }
    // Both steps must precede the redraw, which looks for the pair in the cache. An empty series
    // is stored as well, so a municipality without data is reported as such and not requested
    // again.
    chart_pending_.remove(pair);
    chart_cache_.insert(pair, RegionalGrid(answer).series(code));
    // The user may have moved on while the request was under way. The answer stays cached for a
    // later visit, but the chart is redrawn only if it still shows this municipality and uses this
    // dataset.
    if (selected_ && selected_->first == code && metric_uses(key)) redraw_chart();
}

// Records a failure twice: by part for settled(), and as text for the status line. The same text
// is listed once, so a chart dataset failing alike for several municipalities gives one message.
// Chart parts carry a prefix, which keeps them from being taken for a failed board dataset.
void NkomPanel::_part_failed(const QString& part, const QString& error)
{
    failed_.insert(part);
    const QString text = QStringLiteral("%1: %2").arg(part, error);
    if (!errors_.contains(text)) errors_ << text;
    // Without a list the dataset table is redrawn empty, so rows from an earlier load do not stay
    // beside the error.
    if (part == QLatin1String("datasets")) redraw_rail();
    write_status();
}

// Joins the arrived datasets by municipality code. It can run after any arrival: a dataset still
// missing leaves its cells empty, and the next run fills them.
void NkomPanel::rebuild_rows()
{
    const RegionalGrid* sqm = grid(SQM);
    const RegionalGrid* pop = grid(POP);
    // A code gets a row if it has four characters and a value at the reference period in the price
    // or the population dataset. A code with permits alone gets none, and two-character county
    // codes are dropped by length. A value of 0 counts as present.
    QSet<QString> universe;
    for (const RegionalGrid* g : {sqm, pop})
        if (g)
            for (const QString& code : g->codes())
                if (code.size() == 4 && g->at_ref(code)) universe.insert(code);
    // A set has no fixed order. Sorting by code makes the result repeatable and gives the order
    // that equal rows keep in sorted_rows().
    QStringList codes(universe.begin(), universe.end());
    std::sort(codes.begin(), codes.end());

    // The arrived datasets in naming order. The first one that knows a code names it, and a code
    // that none of them knows is shown as its own name.
    QList<const RegionalGrid*> namers;
    for (const QString& key : NAME_ORDER)
        if (const RegionalGrid* g = grid(key)) namers << g;
    auto at_ref = [this](const QString& key, const QString& code) {
        const RegionalGrid* g = grid(key);
        return g ? g->at_ref(code) : std::nullopt;
    };
    // No dataset gives no value instead of 0, as a zero here would read as a municipality that
    // built nothing in four quarters.
    auto sum4 = [this](const QString& key, const QString& code) {
        const RegionalGrid* g = grid(key);
        return g ? g->sum4_at_ref(code) : std::nullopt;
    };
    // Takes the latest value from the caller, which has already looked it up for its own column,
    // so the level and its change come from the same observation.
    auto yy = [this](const QString& key, const QString& code, std::optional<double> last) {
        const RegionalGrid* g = grid(key);
        return g ? regional_pct(last, g->year_ago(code)) : std::nullopt;
    };

    all_rows_.clear();
    all_rows_.reserve(std::size_t(codes.size()));
    for (const QString& c : codes) {
        QString name = c;
        for (const RegionalGrid* g : namers)
            if (const auto it = g->regions().constFind(c); it != g->regions().constEnd()) {
                name = *it;
                break;
            }
        const std::optional<double> price = at_ref(SQM, c);
        const std::optional<double> people = at_ref(POP, c);
        QVariantMap row;
        row.insert(QStringLiteral("code"), c);
        row.insert(QStringLiteral("name"), name);
        row.insert(FOLDED, name.toCaseFolded());
        row.insert(QStringLiteral("price"), cell(price));
        row.insert(QStringLiteral("price_yy"), cell(yy(SQM, c, price)));
        row.insert(QStringLiteral("price_a"), cell(at_ref(SQM_A, c)));
        row.insert(QStringLiteral("sales"), cell(at_ref(SALES, c)));
        row.insert(QStringLiteral("permits4"), cell(sum4(PERMITS, c)));
        row.insert(QStringLiteral("completed4"), cell(sum4(COMPLETED, c)));
        row.insert(QStringLiteral("pop"), cell(people));
        row.insert(QStringLiteral("pop_yy"), cell(yy(POP, c, people)));
        // Either pointer may be null here while its dataset has not arrived.
        row.insert(QStringLiteral("mig_net4"), cell(regional_net4(grid(MIG_IN), grid(MIG_OUT), c)));
        row.insert(QStringLiteral("stock"), cell(at_ref(STOCK, c)));
        row.insert(QStringLiteral("price_hist"), cell(at_ref(SQM_HIST, c)));
        all_rows_.emplace_back(row);
    }
}

// Collects the two-character region codes as county choices. The price dataset is read first, so
// its name wins where both datasets know a county.
void NkomPanel::rebuild_counties()
{
    QList<std::pair<QString, QString>> counties;
    QSet<QString> seen;
    for (const QString& key : {SQM, POP})
        if (const RegionalGrid* g = grid(key))
            for (auto it = g->regions().constBegin(); it != g->regions().constEnd(); ++it)
                if (it.key().size() == 2 && !seen.contains(it.key())) {
                    seen.insert(it.key());
                    counties << std::pair{it.key(), it.value()};
                }
    std::sort(counties.begin(), counties.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The usual case after the first arrivals. Returning here leaves the box untouched, even when
    // its list is open.
    if (counties == counties_) return;
    counties_ = counties;
    // The choice is remembered by its text because the indexes may shift when the list is
    // refilled; a county that is gone falls back to all of them. The blocked signal prevents a
    // filter run for each step, and redraw_board() applies the filter afterwards.
    const QString chosen = county_->currentText();
    const QSignalBlocker quiet(county_);
    county_->clear();
    county_->addItem(ALL_COUNTIES);
    // The code is stored as item data, and apply_filter() uses it as the prefix of the
    // municipality codes.
    for (const auto& [code, name] : counties_) county_->addItem(code + QLatin1Char(' ') + name, code);
    const int again = county_->findText(chosen);
    county_->setCurrentIndex(again >= 0 ? again : 0);
}

// Sorts a copy, so all_rows_ stays in code order and ties fall back to that order under each key.
// Names run upwards, figures run from the largest down.
BoardEntries NkomPanel::sorted_rows() const
{
    std::vector<BoardRow> rows = all_rows_;
    const QString key = sort_->currentData().toString();
    if (key == QLatin1String("name")) {
        std::stable_sort(rows.begin(), rows.end(), [](const BoardRow& a, const BoardRow& b) {
            return a.value(FOLDED).toString() < b.value(FOLDED).toString();
        });
    } else {
        std::stable_sort(rows.begin(), rows.end(), [&key](const BoardRow& a, const BoardRow& b) {
            const std::optional<double> x = number_of(a.value(key));
            const std::optional<double> y = number_of(b.value(key));
            // Rows without a figure go last. The values 40, none, 70, none become 70, 40, none,
            // none. Two missing values compare as equal in both directions, which the sort needs
            // for a consistent order and which leaves them in code order.
            if (!x || !y) return x.has_value() && !y.has_value();
            return *x > *y;
        });
    }
    BoardEntries entries;
    entries.reserve(qsizetype(rows.size()));
    for (const BoardRow& row : rows) entries.push_back(row);
    return entries;
}

// For new row contents, unlike resort_board(). The filter has to run again because the new rows
// may differ in number and order, and it redraws the whole ribbon since the coverage counts and
// periods may have changed.
void NkomPanel::redraw_board()
{
    // The board holds every row (its columns are measured over all of them); the search and
    // the county only hide rows.
    model_->set_rows(sorted_rows());
    board_drawn_ = true;
    apply_filter(false);
}

void NkomPanel::resort_board()
{
    // The same rows in another order: the selection, the hidden rows and the widths follow.
    model_->reorder(sorted_rows());
    apply_filter();
}

// Hides the rows that fail the search or the county and counts the rest in shown_, which the
// ribbon and the export read. count_only says the data is unchanged, so a keystroke need not
// recount the coverage of each dataset.
void NkomPanel::apply_filter(bool count_only)
{
    const QString county = county_->currentIndex() > 0 ? county_->currentData().toString() : QString();
    const QString needle = search_->text().trimmed().toCaseFolded();
    const QString code_key = QStringLiteral("code");
    int first = -1;
    shown_ = filter_rows(view_, [&](int r) {
        const std::optional<BoardRow> row = model_->entry_at(r);
        if (!row) return false;
        const QString code = row->value(code_key).toString();
        // The county must match the start of the code, while the search text may occur anywhere in
        // the code or the folded name. County 46 keeps 4601 and drops 1146; typing 46 keeps both.
        const bool keep = (county.isEmpty() || code.startsWith(county)) &&
                          (needle.isEmpty() || code.contains(needle) || row->value(FOLDED).toString().contains(needle));
        if (keep && first < 0) first = r;
        return keep;
    });
    // A search or a county changes only the count of the ribbon's first cell.
    RibbonCell* count = frame_.has_ribbon() ? frame_.ribbon()->cell(0) : nullptr;
    if (count_only && count)
        count->set_value(shown_count());
    else
        redraw_ribbon();
    // Gives the chart a subject on the first load. An existing selection is kept even when the
    // filter hides its row, so typing a search does not change the chart.
    if (!selected_ && first >= 0) select_row(first);
}

// Reads, for example, "12 of 358" after a search. A search without a match gives "0 of 358", while
// the missing mark means that there are no rows yet.
QString NkomPanel::shown_count() const
{
    return all_rows_.empty() ? MISSING_TEXT : QStringLiteral("%1 of %2").arg(shown_).arg(all_rows_.size());
}

void NkomPanel::redraw_ribbon()
{
    const qsizetype universe = qsizetype(all_rows_.size());
    // Counts over the rows of the board and not over the codes of the dataset, so a code without a
    // row cannot raise the figure above the total. A dataset that has not arrived counts as 0 of
    // the total.
    auto share = [&](const QString& key) {
        if (universe == 0) return MISSING_TEXT;
        const RegionalGrid* g = grid(key);
        int with = 0;
        if (g)
            for (const BoardRow& row : all_rows_)
                if (g->at_ref(row.value(QStringLiteral("code")).toString())) ++with;
        return QStringLiteral("%1/%2").arg(with).arg(universe);
    };
    // The quarterly form is fixed here because the ribbon asks for quarterly datasets; the rail
    // mixes in yearly ones and passes each dataset's own frequency.
    auto period = [this](const QString& key) {
        const RegionalGrid* g = grid(key);
        return g ? regional_period_label(g->ref_day(), QStringLiteral("Q")) : MISSING_TEXT;
    };
    int stale = 0;
    if (datasets_)
        for (const RegionalDatasetRow& r : *datasets_) stale += r.stale ? 1 : 0;
    frame_.set_stats({
        {QStringLiteral("kommuner"), shown_count()},
        {QStringLiteral("with m² price"), share(SQM)},
        {QStringLiteral("with m² year"), share(SQM_A)},
        {QStringLiteral("m² quarter"), period(SQM)},
        {QStringLiteral("activity thru"), period(PERMITS)},
        {QStringLiteral("pop quarter"), period(POP)},
        {QStringLiteral("flytt quarter"), period(MIG_IN)},
        {QStringLiteral("m² history thru"), period(SQM_HIST)},
        {QStringLiteral("stale"), QString::number(stale)},
    });
}

// Refills both rail tables. The national table keeps its eight rows from the start, and a dataset
// that has not arrived shows empty figures, so the rail does not grow row by row during a load.
void NkomPanel::redraw_rail()
{
    // The key is a reference to one of the constants above, which outlive the table. Rows with a
    // four-quarter sum leave the yearly change off, since year_ago() is the counterpart of a
    // single observation and not of a sum.
    struct National {
        const char* name;
        const QString& key;
        bool sum4;
        bool yy;
    };
    const National rows[] = {
        {"m² price (NOK)", SQM, false, true},       {"m² year (NOK)", SQM_A, false, true},
        {"Dwelling sales", SALES, false, false},    {"Sales, full year", SALES_A, false, false},
        {"Permits, 4Q sum", PERMITS, true, false},  {"Completed, 4Q sum", COMPLETED, true, false},
        {"Population", POP, false, true},           {"Dwelling stock", STOCK, false, true},
    };
    BoardEntries national;
    for (const National& r : rows) {
        const RegionalGrid* g = grid(r.key);
        std::optional<double> latest;
        std::optional<double> yy;
        QString as_of = MISSING_TEXT;
        if (g) {
            latest = r.sum4 ? g->sum4_at_ref(REGION_NATIONAL) : g->at_ref(REGION_NATIONAL);
            if (r.yy) yy = regional_pct(latest, g->year_ago(REGION_NATIONAL));
            as_of = regional_period_label(g->ref_day(), g->frequency());
        }
        national.push_back(BoardRow{{QStringLiteral("name"), QString::fromUtf8(r.name)},
                                    {QStringLiteral("latest"), cell(latest)},
                                    {QStringLiteral("yy"), cell(yy)},
                                    {QStringLiteral("as_of"), as_of}});
    }
    bool changed = national_->set_rows_if_changed(national);

    BoardEntries list;
    if (datasets_)
        for (const RegionalDatasetRow& r : *datasets_)
            list.push_back(BoardRow{{QStringLiteral("key"), r.key},
                                    {QStringLiteral("newest"), regional_period_label(r.last_obs_date, r.frequency) +
                                                                   (r.stale ? HOUSING_STALE_MARK : QString())}});
    // The call stands before the or on purpose: the other way round, a change in the national
    // table would skip it and leave the dataset table with its old rows.
    changed = list_model_->set_rows_if_changed(list) || changed;
    // The tables' widths are measured on the next turn; the rail's blocks may then fit side by side.
    if (changed) QTimer::singleShot(0, this, [this] { fit_rail(); });
}

// Rebuilds the whole line from the current state, so it can be called after any arrival or
// failure. With nine datasets in, it starts "9/11 datasets"; the dataset list itself is not in
// that count. Any recorded error also marks the line as an error.
void NkomPanel::write_status()
{
    int received = 0;
    for (const auto& [key, days] : board_datasets()) received += grids_.contains(key) ? 1 : 0;
    QStringList pieces{QStringLiteral("%1/%2 datasets").arg(received).arg(board_datasets().size())};
    if (!all_rows_.empty()) pieces << QStringLiteral("%1 kommuner").arg(all_rows_.size());
    int stale = 0;
    if (datasets_)
        for (const RegionalDatasetRow& r : *datasets_) stale += r.stale ? 1 : 0;
    if (stale > 0) pieces << QStringLiteral("%1 stale").arg(stale);
    pieces += errors_;
    show_status(pieces.join(HOUSING_SEP), !errors_.isEmpty());
}

// Remembers the code and the name instead of the row number, so the selection holds when the rows
// are sorted, filtered or loaded again. A row the model does not have changes nothing.
void NkomPanel::select_row(int row)
{
    const std::optional<BoardRow> entry = model_->entry_at(row);
    if (!entry) return;
    selected_ = std::pair{entry->value(QStringLiteral("code")).toString(), entry->value(QStringLiteral("name")).toString()};
    redraw_chart();
}

// An index outside the list, such as the -1 of an empty box, gives the first metric. The reference
// stays valid because the list is static.
const NkomMetric& NkomPanel::metric() const
{
    const int at = metric_->currentIndex();
    return metrics()[at >= 0 && at < metrics().size() ? at : 0];
}

// True for the main dataset and for the one subtracted from it. Metrics without a subtraction have
// an empty key there, which matches no dataset.
bool NkomPanel::metric_uses(const QString& key) const
{
    const NkomMetric& m = metric();
    return m.dataset == key || m.minus == key;
}

// The pair is marked as pending before the request goes out, so a redraw in the meantime does not
// send it twice. A failed request leaves the mark in place, and the pair is asked for again after
// the next refresh(). No start date is sent, unlike for most board datasets, as the chart is to
// show the history.
void NkomPanel::request_chart(const QString& key, const QString& code)
{
    chart_pending_.insert({key, code});
    api().get(
        *this, QStringLiteral("/v1/macro/regional/") + QString::fromLatin1(QUrl::toPercentEncoding(key)),
        QueryParams{{QStringLiteral("region"), code}}, [this, key, code](const Json& answer) { _chart_arrived(key, code, answer); },
        [this, key](const ApiError& e) { _part_failed(QStringLiteral("chart ") + key, e.text()); });
}

// The pair must be in chart_cache_, because the lookup is not checked; redraw_chart() calls this
// after making sure of it. Zeros are trimmed before summing: 0, 0, 0, 5, 6, 7, 8 gives the single
// sum 26, where the untrimmed run would start with 5, 11 and 18, a rise that comes from the empty
// quarters.
HousingPoints NkomPanel::shaped(const QString& key, const QString& code, bool sum4) const
{
    const HousingPoints& raw = *chart_cache_.constFind({key, code});
    return sum4 ? regional_sum4q(regional_trim_leading_zeros(raw)) : raw;
}

// Draws from the cache or requests what is missing and stops; _chart_arrived() then calls it
// again. The old line is cleared first, so a slow or failed request leaves an empty chart and not
// another municipality's figures under the new title.
void NkomPanel::redraw_chart()
{
    chart_->clear_series();
    if (!selected_) {
        chart_box_->set_title(QStringLiteral("Kommune chart"));
        note_->setText(QStringLiteral("click a kommune row to chart it"));
        return;
    }
    const NkomMetric& m = metric();
    const auto& [code, name] = *selected_;
    chart_box_->set_title(name + QStringLiteral(" — ") + m.label);
    note_->setText(m.note);
    QStringList needed{m.dataset};
    if (!m.minus.isEmpty()) needed << m.minus;
    bool missing = false;
    // The loop does not stop at the first missing series, so both halves of net migration are
    // requested together. The first answer to arrive finds the other still pending and draws
    // nothing; the second completes the chart.
    for (const QString& key : needed) {
        const std::pair<QString, QString> pair{key, code};
        if (chart_cache_.contains(pair)) continue;
        missing = true;
        if (chart_pending_.contains(pair)) continue;
        request_chart(key, code);
        note_->setText(m.note + HOUSING_SEP + HOUSING_LOADING);
    }
    if (missing) return;
    HousingPoints points = shaped(m.dataset, code, m.sum4);
    // Both sides are already four-quarter sums when they are subtracted: 120 arrivals and 150
    // departures over the four quarters give -30.
    if (!m.minus.isEmpty()) points = regional_net(points, shaped(m.minus, code, m.sum4));
    // Can be empty although the answer held observations, because trimming, summing and pairing
    // the two sides may each drop points.
    if (points.empty()) {
        note_->setText(m.note + HOUSING_SEP + QStringLiteral("no data for this kommune"));
        return;
    }
    std::vector<std::pair<double, double>> xy;
    xy.reserve(points.size());
    for (const auto& [d, v] : points) xy.emplace_back(epoch_of(d), v);
    // The horizontal values are seconds since 1970, as the chart was made with a date axis. The
    // fit comes after the points so that it covers them.
    chart_->add_points(m.label, xy);
    chart_->autofit();
}

}  // namespace functions::macro
