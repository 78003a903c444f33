/*
 * Drives a weather panel with three views (forecast, climate and an all-locations board) from the
 * JSON answers of the app's API. A place enters through the arguments, the search box, the picker
 * or a double-click on the board; refresh asks for its forecast, and forecast_arrived stores the
 * answer, renders it and goes on to nowcast, radar and archive. The render methods read the stored
 * state (forecast_, resolved_, nowcast_, radar_, climate_) afresh, so they can be repeated as
 * further answers land. A page is built when its view is first shown, so code touching page
 * widgets checks a pointer such as grid_ or relies on its caller having built the page.
 */
#include "functions/weather/wetr_panel.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableView>
#include <QThreadPool>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "core/palette.h"
#include "core/settings.h"
#include "core/wire.h"
#include "functions/weather/radar_frames.h"
#include "functions/weather/weather_format.h"
#include "widgets/bar_chart.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/dual_axis_chart.h"
#include "widgets/elided_label.h"
#include "widgets/export.h"
#include "widgets/image_loop.h"
#include "widgets/multi_line_chart.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/range_bar_delegate.h"
#include "widgets/stat_ribbon.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"

namespace functions::weather {
namespace {

const QString FORECAST_PATH = QStringLiteral("/v1/weather/forecast");
const QString LOCATIONS_PATH = QStringLiteral("/v1/weather/locations");
const QString SEARCH_PATH = QStringLiteral("/v1/weather/search");
const QString DASH = MISSING_TEXT;
const QString JOIN = QStringLiteral(" · ");
// Upper limit, in pixels, for the place line's minimum width; render_place asks for less when the
// text is short.
constexpr int PLACE_MIN_WIDTH = 200;
// The tool look's side padding and border, with a little air.
constexpr int VIEW_BUTTON_PADDING = 24;

// The entries are looked up by their text: render_chart passes the chosen one to climate_metric,
// so a reworded entry has to match what that function expects.
const QStringList METRICS = {QStringLiteral("Temperature °C"), QStringLiteral("Precipitation mm"),
                             QStringLiteral("Snowfall cm"), QStringLiteral("Wind km/h"),
                             QStringLiteral("Radiation MJ/m²")};

// A wire value as a board cell's raw value: numbers as numbers, text as text, the rest none.
QVariant raw(const Json& parent, const char* key)
{
    // An invalid QVariant stands for both an absent member and a JSON null. Booleans, arrays and
    // objects end up the same way through the last return, so a cell holds a double, a string or
    // nothing. Integers are widened: a humidity of 81 is stored as 81.0.
    const Json* v = wire::member(parent, key);
    if (!v || v->is_null()) return {};
    if (v->is_number()) return v->get<double>();
    if (v->is_string()) return QString::fromStdString(v->get<std::string>());
    return {};
}

// A note under a block: dim, word-wrapping.
QLabel* dim_note(const char* name, QWidget* parent = nullptr)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    set_tone(label, TONE_CAPTION);
    return label;
}

// The height that shows `rows` rows and the header without a scroll bar.
int no_scroll_height(const QTableView* view, int rows)
{
    // Band rows count as well as data rows, so callers pass the number of board entries and not
    // the number of hours or places: 24 hours under two day bands make 26 rows. The frame is
    // counted twice, for the top and the bottom edge.
    return view->horizontalHeader()->sizeHint().height() + rows * ROW_HEIGHT + 2 * view->frameWidth();
}

// Works on the hour written in the stamp, without a time-zone conversion. The day runs from
// DAY_START_HOUR up to but not including DAY_END_HOUR. A row without a readable stamp is not
// flagged as night.
bool is_night(const std::optional<Stamp>& stamp)
{
    return stamp && (stamp->time.hour() < DAY_START_HOUR || stamp->time.hour() >= DAY_END_HOUR);
}

// Whether a member is there but not text: a server fault, not a missing value.
bool wrong_text(const Json& parent, const char* key)
{
    // Absent and null both pass, since a server may leave a member out. A present value of another
    // kind, such as the number 5 for a name, makes the caller refuse the whole answer.
    const Json* v = wire::member(parent, key);
    return v && !v->is_null() && !v->is_string();
}

// Whether any entry of the list has a member of the wrong kind.
bool any_wrong_text(const Json& list, const char* key)
{
    // An empty list gives false, so a block without rows does not make an answer malformed.
    return std::any_of(list.begin(), list.end(), [key](const Json& e) { return wrong_text(e, key); });
}

// Declared here because build_forecast_page needs it before its definition, which stands further
// down in the same unnamed namespace with the other page helpers.
QWidget* scrolled_page(QWidget* holder, const char* scroll_name, const char* page_name, QObject* filter);

// A table's CSV lines without its header line.
QString without_header(const QString& csv)
{
    // Lines end in CR LF, so the cut lies two characters past the find. Text without a line end is
    // a header alone and gives an empty string, which adds nothing to an export.
    const qsizetype end = csv.indexOf(QStringLiteral("\r\n"));
    return end < 0 ? QString() : csv.mid(end + 2);
}

}  // namespace

// With no store handed in, settings() opens one on first use.
WetrPanel::WetrPanel(ApiClient& api, QWidget* parent) : WetrPanel(api, nullptr, parent) {}

// The order matters: resolved_ has to exist before apply_view_widgets runs, because render_place
// dereferences it, and the same call needs the toolbar and the stack. The timers are children of
// the panel and are deleted with it. settings is kept as a plain pointer and is not owned, so it
// must outlive the panel.
WetrPanel::WetrPanel(ApiClient& api, AccountSettings* settings, QWidget* parent)
    : Panel(this, api, parent), settings_(settings), view_(VIEW_FORECAST), range_label_(DEFAULT_RANGE),
      layout_mode_(RUNG_STACK)
{
    resolved_ = std::make_unique<Json>(Json::object());
    build_toolbar_and_pages();
    // The view's page is built once the arguments have chosen it (or the panel is shown).
    apply_view_widgets(false);

    reload_timer_ = new QTimer(this);
    reload_timer_->setObjectName(QStringLiteral("reload_timer"));
    reload_timer_->setInterval(REFRESH_MS);
    connect(reload_timer_, &QTimer::timeout, this, [this] { reload(); });
    reload_timer_->start();
    radar_timer_ = new QTimer(this);
    radar_timer_->setObjectName(QStringLiteral("radar_timer"));
    radar_timer_->setInterval(RADAR_REFRESH_MS);
    // The radar is polled with its own period besides the full reload. Nothing is asked before the
    // first forecast, as place_key would still give the typed words instead of the resolved key.
    connect(radar_timer_, &QTimer::timeout, this, [this] {
        if (view_ == VIEW_FORECAST && forecast_) ensure_radar();
    });
    radar_timer_->start();
    clock_timer_ = new QTimer(this);
    clock_timer_->setObjectName(QStringLiteral("clock_timer"));
    clock_timer_->setInterval(CLOCK_MS);
    connect(clock_timer_, &QTimer::timeout, this, [this] { tick_clocks(); });
    clock_timer_->start();
}

WetrPanel::~WetrPanel() = default;

// When no store was passed to the constructor, the first call opens one: own_settings_ then owns
// it and settings_ points to it, so later calls return straight away. The reference stays valid as
// long as the panel lives.
AccountSettings& WetrPanel::settings()
{
    if (!settings_) {
        own_settings_ = open_qsettings();
        settings_ = own_settings_.get();
    }
    return *settings_;
}

QLabel* WetrPanel::status_label() const { return status_; }

// --- construction ---------------------------------------------------------------------

void WetrPanel::build_toolbar_and_pages()
{
    PanelFrame frame = begin_panel(this, QStringLiteral("WETR — Weather"));
    // The title keeps its full width, so a narrow toolbar takes the room from the place line,
    // which has the stretch factor and can elide.
    frame.title->setMinimumWidth(frame.title->sizeHint().width());

    place_ = new ElidedLabel;
    place_->setObjectName(QStringLiteral("place_line"));
    set_tone(place_, TONE_TEXT);
    QFont bold = place_->font();
    bold.setBold(true);
    place_->setFont(bold);
    // Clear of the title, which it would otherwise seem to continue.
    place_->setContentsMargins(10, 0, 0, 0);
    frame.toolbar->addWidget(place_, 1);

    picker_ = new QToolButton;
    picker_->setObjectName(QStringLiteral("location_picker"));
    picker_->setText(QStringLiteral("location ▾"));
    picker_->setPopupMode(QToolButton::InstantPopup);
    set_look(picker_, LOOK_MENU);
    picker_menu_ = new QMenu(picker_);
    picker_menu_->setObjectName(QStringLiteral("location_menu"));
    picker_->setMenu(picker_menu_);
    frame.toolbar->addWidget(picker_);

    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(QStringLiteral("search any city…"));
    search_->setMinimumWidth(150);
    connect(search_, &QLineEdit::returnPressed, this, &WetrPanel::run_search);
    frame.toolbar->addWidget(search_);

    // The buttons, the stack's holders and the index in ensure_page follow the order of VIEWS:
    // forecast, climate, all locations. apply_view_widgets uses one index for the three, so a new
    // order in VIEWS means changing ensure_page as well.
    auto [group, buttons] = make_button_group(this, VIEWS, {.checked = VIEW_FORECAST, .keep_text = true});
    view_group_ = group;
    // The three view buttons stay together when a narrow toolbar wraps.
    auto* views = new QWidget;
    views->setObjectName(QStringLiteral("views"));
    auto* views_row = new QHBoxLayout(views);
    views_row->setContentsMargins(0, 0, 0, 0);
    views_row->setSpacing(2);
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        buttons[i]->setObjectName(QStringLiteral("view_") + VIEWS[i].toLower());
        // The pressed button's label is bold: room for it, so pressing never cuts the word.
        QFont pressed = buttons[i]->font();
        pressed.setBold(true);
        buttons[i]->setMinimumWidth(QFontMetrics(pressed).horizontalAdvance(VIEWS[i]) + VIEW_BUTTON_PADDING);
        views_row->addWidget(buttons[i]);
        connect(buttons[i], &QAbstractButton::clicked, this, [this, v = VIEWS[i]] { set_view(v); });
    }
    frame.toolbar->addWidget(views);

    // Wraps a caption and its box in one widget, so that apply_view_widgets can show or hide the
    // pair together.
    const auto captioned = [](const QString& caption, QComboBox* box) {
        auto* w = new QWidget;
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(toolbar_caption(caption));
        row->addWidget(box);
        return w;
    };
    metric_box_ = new QComboBox;
    metric_box_->setObjectName(QStringLiteral("metric"));
    metric_box_->addItems(METRICS);
    metric_group_ = captioned(QStringLiteral("metric"), metric_box_);
    frame.toolbar->addWidget(metric_group_);
    range_box_ = new QComboBox;
    range_box_->setObjectName(QStringLiteral("range"));
    range_box_->addItems(RANGES);
    range_box_->setCurrentText(DEFAULT_RANGE);
    // A pick, the same range included (after a pan blanked the box), applies it afresh.
    connect(range_box_, &QComboBox::textActivated, this, [this](const QString& r) {
        if (r.isEmpty()) return;
        range_label_ = r;
        render_chart();
    });
    connect(metric_box_, &QComboBox::currentTextChanged, this, [this] { render_chart(); });
    range_group_ = captioned(QStringLiteral("range"), range_box_);
    frame.toolbar->addWidget(range_group_);

    ribbon_ = frame.ribbon();
    ribbon_->setObjectName(QStringLiteral("ribbon"));

    // One holder per view; a view's page is built into its holder when first shown.
    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("views_stack"));
    frame.outer->addWidget(stack_, 1);
    // The holders start with an empty layout. ensure_page reads that emptiness as a page still to
    // be built, so nothing else may be put into a holder beforehand.
    for (const QString& v : VIEWS) {
        auto* holder = new QWidget(stack_);
        holder->setObjectName(QStringLiteral("holder_") + v.toLower());
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        stack_->addWidget(holder);
    }

    status_ = end_panel(frame, forecast_footnote());
    status_->setObjectName(QStringLiteral("status"));
    footnote_ = frame.footnote;
    footnote_->setObjectName(QStringLiteral("footnote"));
}

// Builds the six blocks of the forecast page, hands them to the layout ladder and leaves the data
// to the render methods that ensure_page calls next. grid_ doubles as the sign that this page
// exists: it is set here, and the forecast page's render methods return early while it is null.
QWidget* WetrPanel::build_forecast_page(QWidget* holder)
{
    QWidget* page = scrolled_page(holder, "forecast_scroll", "forecast_page", this);
    forecast_scroll_ = qobject_cast<QScrollArea*>(holder->layout()->itemAt(0)->widget());
    grid_ = new QGridLayout(page);
    grid_->setContentsMargins(0, 4, 0, 4);
    grid_->setHorizontalSpacing(12);
    grid_->setVerticalSpacing(8);

    // nowcast
    auto* nowcast = new QWidget;
    auto* nowcast_column = new QVBoxLayout(nowcast);
    nowcast_column->setContentsMargins(0, 0, 0, 0);
    nowcast_column->setSpacing(2);
    nowcast_chart_ = new BarChart;
    nowcast_chart_->setObjectName(QStringLiteral("nowcast_chart"));
    nowcast_chart_->setMinimumHeight(NOWCAST_MIN_H);
    nowcast_chart_->setMaximumHeight(NOWCAST_MAX_H);
    nowcast_note_ = dim_note("nowcast_note");
    nowcast_column->addWidget(nowcast_chart_, 1);
    nowcast_column->addWidget(nowcast_note_);
    nowcast_box_ = new SectionBox(QStringLiteral("nowcast"), nowcast);
    nowcast_box_->setObjectName(QStringLiteral("nowcast_box"));
    // An explicit hide survives the page being shown, so the block stays away until render_nowcast
    // has steps for it.
    nowcast_box_->hide();

    // radar
    auto* radar_cell = new QWidget;
    radar_cell->setObjectName(QStringLiteral("radar_cell"));
    auto* radar_column = new QVBoxLayout(radar_cell);
    radar_column->setContentsMargins(0, 0, 0, 0);
    radar_column->setSpacing(4);
    auto* radar_inner = new QWidget;
    auto* radar_inner_column = new QVBoxLayout(radar_inner);
    radar_inner_column->setContentsMargins(0, 0, 0, 0);
    radar_inner_column->setSpacing(2);
    radar_loop_ = new ImageLoop;
    radar_loop_->setObjectName(QStringLiteral("radar_loop"));
    radar_loop_->setMinimumSize(RADAR_MIN_W, RADAR_MIN_H);
    radar_loop_->setMaximumHeight(RADAR_MAX_H);
    radar_credit_ = dim_note("radar_credit");
    radar_inner_column->addWidget(radar_loop_, 1);
    radar_inner_column->addWidget(radar_credit_);
    radar_box_ = new SectionBox(QStringLiteral("radar — observed precipitation"), radar_inner);
    radar_box_->setObjectName(QStringLiteral("radar_box"));
    radar_box_->hide();
    radar_hint_ = dim_note("radar_hint");
    radar_hint_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    radar_hint_->hide();
    radar_column->addWidget(radar_box_);
    radar_column->addWidget(radar_hint_);
    // Hidden until the radar arrives: no empty cell holds the column open.
    radar_cell->hide();

    // 48-hour chart
    hourly_chart_ = new DualAxisChart(DualAxisOptions{.date_axis = false});
    hourly_chart_->setObjectName(QStringLiteral("hourly_chart"));
    hourly_chart_->setMinimumHeight(HOURLY_CHART_MIN_H);
    hourly_chart_->setMaximumHeight(HOURLY_CHART_MAX_H);
    // Wide enough for its eight six-hour ticks where its column would otherwise hug it.
    hourly_chart_->setMinimumWidth(RADAR_MIN_W + 60);
    hourly_chart_box_ = new SectionBox(QStringLiteral("next 48h — temp °C (left) / precip mm (right)"), hourly_chart_);
    hourly_chart_box_->setObjectName(QStringLiteral("hourly_chart_box"));
    hourly_chart_box_->hide();

    // hourly halves
    hourly_model_ = new BoardModel(hourly_columns(), this);
    hourly_model_->setObjectName(QStringLiteral("hourly_model"));
    hourly_model_b_ = new BoardModel(hourly_columns(), this);
    hourly_model_b_->setObjectName(QStringLiteral("hourly_model_b"));
    // The box first and the tables inside it: each table is measured, and so styled, where it
    // stays.
    hourly_box_ = new SectionBox(QStringLiteral("next 48h — hourly"), nullptr, page);
    hourly_box_->setObjectName(QStringLiteral("hourly_box"));
    auto* halves = new QWidget(hourly_box_);
    hourly_table_ = make_table_view(hourly_model_, {.export_panel = this, .parent = halves});
    hourly_table_->setObjectName(QStringLiteral("hourly_table"));
    hourly_table_b_ = make_table_view(hourly_model_b_, {.export_panel = this, .parent = halves});
    hourly_table_b_->setObjectName(QStringLiteral("hourly_table_b"));
    for (QTableView* t : {hourly_table_, hourly_table_b_}) {
        // render_hourly_rows still sets the snow value on the hour rows; the column is merely not
        // shown.
        t->setColumnHidden(HOURLY_SNOW_COLUMN, true);
        // The scale ends at a fixed 100, since the column is a percentage. Bars of the two halves
        // can therefore be compared with each other, which a scale taken from each table's own
        // rows would not allow.
        t->setItemDelegateForColumn(HOURLY_PROB_COLUMN, new ValueBarDelegate(t, {.maximum = 100.0, .neutral = true}));
    }
    hourly_table_b_->hide();
    auto* halves_row = new QHBoxLayout(halves);
    halves_row->setContentsMargins(0, 0, 0, 0);
    halves_row->setSpacing(12);
    halves_row->addWidget(hourly_table_, 0, Qt::AlignLeft | Qt::AlignTop);
    halves_row->addWidget(hourly_table_b_, 0, Qt::AlignLeft | Qt::AlignTop);
    halves_row->addStretch(1);
    hourly_box_->set_content(halves, true);
    hourly_box_->hide();

    // outlook
    daily_model_ = new BoardModel(daily_columns(), this);
    daily_model_->setObjectName(QStringLiteral("daily_model"));
    daily_box_ = new SectionBox(QStringLiteral("16-day outlook"), nullptr, page);
    daily_box_->setObjectName(QStringLiteral("daily_box"));
    daily_table_ = make_table_view(daily_model_, {.export_panel = this, .fit_height = true, .parent = daily_box_});
    daily_table_->setObjectName(QStringLiteral("daily_table"));
    daily_table_->setColumnHidden(DAILY_SNOW_COLUMN, true);
    // A range cell holds a low and a high, stored as a pair by render_daily. The tint goes by the
    // temperature in degrees, through temp_ramp.
    daily_table_->setItemDelegateForColumn(
        DAILY_RANGE_COLUMN, new RangeBarDelegate(daily_table_, {.tint = [](double c) { return QVariant(temp_ramp(c)); }}));
    daily_table_->setItemDelegateForColumn(DAILY_NORM_COLUMN, new ValueBarDelegate(daily_table_, {.neutral = true}));
    daily_box_->set_content(daily_table_, true);

    // archive context
    auto* archive_cell = new QWidget(page);
    archive_cell->setObjectName(QStringLiteral("archive_cell"));
    auto* archive_column = new QVBoxLayout(archive_cell);
    archive_column->setContentsMargins(0, 0, 0, 0);
    archive_column->setSpacing(4);
    records_box_ = new SectionBox(QStringLiteral("archive context"), nullptr, archive_cell);
    records_box_->setObjectName(QStringLiteral("records_box"));
    auto* records = new QWidget(records_box_);
    auto* records_column = new QVBoxLayout(records);
    records_column->setContentsMargins(0, 0, 0, 0);
    records_column->setSpacing(2);
    records_model_ = new BoardModel(record_columns(), this);
    records_model_->setObjectName(QStringLiteral("records_model"));
    records_table_ = make_table_view(records_model_, {.export_panel = this, .fit_height = true, .parent = records});
    records_table_->setObjectName(QStringLiteral("records_table"));
    records_note_ = dim_note("records_note", records);
    records_column->addWidget(records_table_, 0, Qt::AlignLeft);
    records_column->addWidget(records_note_);
    records_box_->set_content(records);
    records_hint_ = dim_note("records_hint", archive_cell);
    records_hint_->hide();
    records_hint_->setMinimumWidth(RADAR_MIN_W - 60);
    archive_column->addWidget(records_box_);
    archive_column->addWidget(records_hint_);
    archive_column->addStretch(1);

    // The order is that of BLOCKS: apply_layout pairs blocks_[i] with BLOCKS[i], and the radar
    // code reaches its cell as blocks_[int(Block::Radar)], which must be index 2 here. A new block
    // needs the same place in both lists.
    blocks_ = {nowcast_box_, hourly_chart_box_, radar_cell, hourly_box_, daily_box_, archive_cell};
    // Built on the stack rung; the first resize of the viewport picks the real one.
    layout_mode_.clear();
    apply_layout(RUNG_STACK);
    return page;
}

// --- the layout ladder ----------------------------------------------------------------

bool WetrPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Null scroll areas belong to pages that are not built yet and are passed over. The width
    // handed to fold is that of the viewport and not of the page, because the page can be wider
    // than the viewport when its contents do not fit.
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
        for (auto [scroll, row] : {std::pair{climate_scroll_, climate_fold_}, std::pair{board_scroll_, board_fold_}})
            if (scroll && (watched == scroll->viewport() || watched == scroll->widget())) fold(row, scroll->viewport()->width());
    }
    if (forecast_scroll_ && watched == forecast_scroll_->viewport() && event->type() == QEvent::Resize) {
        // layout_rung gets the current rung along with the width, so its answer may depend on
        // where the ladder stands. The queued call therefore works the rung out again: after a
        // quick drag through several widths, a queued rung that no longer fits the viewport is
        // dropped.
        const QString rung = layout_rung(static_cast<QResizeEvent*>(event)->size().width(), layout_mode_);
        if (rung != layout_mode_) {
            // After the resize is through: moving blocks inside the resize would resize again.
            QTimer::singleShot(0, this, [this, rung] {
                if (forecast_scroll_ && layout_rung(forecast_scroll_->viewport()->width(), layout_mode_) == rung)
                    apply_layout(rung);
            });
        }
    }
    // The event is passed on even when it was acted on above, so the watched widget still gets its
    // resize or layout request.
    return Panel::eventFilter(watched, event);
}

// A negative bar_height_ means not measured yet. The first table that asks settles the value for
// the others, so it does not matter which table a caller passes.
int WetrPanel::bar_height(const QTableView* view)
{
    // A styled scroll bar's hint matches the style sheet's rules each time it is asked for;
    // every table here has the same bar.
    if (bar_height_ < 0) bar_height_ = view->horizontalScrollBar()->sizeHint().height();
    return bar_height_;
}

void WetrPanel::fold(QBoxLayout* row, int width)
{
    // A table and its rail side by side where both fit whole, the rail under the table where
    // they do not: at half width each then reads without scrolling sideways.
    if (!row || row->count() < 2) return;
    QWidget* table = row->itemAt(0)->widget();
    QWidget* rail = row->itemAt(1)->widget();
    if (!table || !rail) return;
    // Item 0 of the row must be the table and item 1 the rail. With hints of 700 and 300 and a
    // spacing of 16 the pair needs 1016 pixels: at 1015 the rail goes below the table, at 1016
    // they stand side by side.
    const int needed = table->sizeHint().width() + row->spacing() + rail->sizeHint().width();
    const auto direction = width < needed ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (row->direction() != direction) row->setDirection(direction);
}

// Takes the blocks out of the grid and puts them back at the cells of the new rung. The widgets
// themselves are kept, so their data and connections are untouched. Asking for the current rung
// does nothing, which makes repeated queued calls harmless.
void WetrPanel::apply_layout(const QString& rung)
{
    if (rung == layout_mode_) return;
    for (QWidget* block : blocks_) grid_->removeWidget(block);
    for (int i = 0; i < int(BLOCKS.size()); ++i) {
        const Block b = BLOCKS[std::size_t(i)];
        const Cell c = block_cell(rung, b);
        Qt::Alignment align;
        if (left_aligned(b)) align = Qt::AlignLeft;
        if (top_aligned(b)) align = Qt::AlignTop;
        grid_->addWidget(blocks_[i], c.row, c.column, c.row_span, c.column_span, align);
    }
    const QList<int> stretches = row_stretches(rung);
    // A grid layout remembers its stretches by row and column, so those the new rung does not use
    // are set back to 0. Otherwise a row left over from the old rung would still claim space.
    for (int r = 0; r < GRID_ROWS; ++r) grid_->setRowStretch(r, r < stretches.size() ? stretches[r] : 0);
    for (int col = 0; col < 3; ++col) grid_->setColumnStretch(col, col == stretch_column(rung) ? 1 : 0);
    // Set before the rows are rendered: render_hourly_rows reads layout_mode_ to decide between
    // one table and two.
    layout_mode_ = rung;
    render_hourly_rows();
}

// --- arguments, views and places ------------------------------------------------------

void WetrPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    // The words are read from the end: first a range, then a view word, and what is left is the
    // place. OSLO CLIMATE gives the place OSLO in the climate view, and a range word in last
    // position selects the climate view by itself. Without a place word the current place is kept.
    static_cast<void>(security);
    QStringList words;
    for (const QString& w : args)
        if (!w.trimmed().isEmpty()) words << w.trimmed();
    QString view = VIEW_FORECAST;
    if (!words.isEmpty() && RANGES.contains(words.last().toUpper())) {
        range_label_ = words.takeLast().toUpper();
        // The box is set silently, as this is a change made by the code and not a pick by the
        // user.
        const QSignalBlocker block(range_box_);
        range_box_->setCurrentText(range_label_);
        view = VIEW_CLIMATE;
    }
    // The main menu's "WETR CLIMATE" and a "FORECAST" word choose their view, not a place.
    // A range word already chose the climate view; a FORECAST word before it stays a place word.
    if (!words.isEmpty() && words.last().toUpper() == VIEW_CLIMATE) {
        words.removeLast();
        view = VIEW_CLIMATE;
    } else if (!words.isEmpty() && words.last().toUpper() == VIEW_FORECAST && view == VIEW_FORECAST) {
        words.removeLast();
    }
    // The board word counts when it is the one word left, so a longer place name that contains it
    // stays in one piece.
    if (words.size() == 1 && words.first().toUpper() == BOARD_ARG) {
        view = VIEW_ALL;
        words.clear();
    }
    const QString query = words.join(QLatin1Char(' '));
    // Compared with the old query_ before that is overwritten: the same place again keeps its
    // forecast and archive, another one drops them.
    if (!query.isEmpty() && query != query_) reset_place();
    if (!query.isEmpty()) query_ = query;
    if (query_.isEmpty()) {
        // Reached while no place is known yet: takes the location that remember_location stored,
        // or the fallback when none was stored. Later calls find query_ filled and leave it.
        const QString remembered = settings().value(LOCATION_SETTING).toString().trimmed();
        query_ = remembered.isEmpty() ? FALLBACK_LOCATION : remembered;
    }
    if (!query.isEmpty()) search_->setText(query);
    view_ = view;
    apply_view_widgets();
    // The base class is called last, when query_ and view_ are settled. It gets no security, since
    // this panel is about places.
    Panel::set_context(std::nullopt, args);
}

void WetrPanel::ensure_page(int index)
{
    // An empty holder layout means the page is still to be built, so a page is built once and
    // further calls return here. The indexes are those of VIEWS.
    QWidget* holder = stack_->widget(index);
    if (!holder || !holder->layout()->isEmpty()) return;
    if (index == 0) {
        build_forecast_page(holder);
        // Whatever arrived while another view was shown.
        render_hourly();
        render_daily();
        render_records();
        render_nowcast();
    } else if (index == 1) {
        // Neither this page nor the board is rendered here: ensure_history and render_board fill
        // them when their view is loaded.
        build_climate_page(holder);
    } else {
        build_board_page(holder);
    }
}

void WetrPanel::setVisible(bool visible)
{
    // Shown before any arguments: the current view's page, built before the panel shows its
    // children so that it is shown and painted with them.
    if (visible) ensure_page(stack_->currentIndex());
    Panel::setVisible(visible);
}

// Brings the toolbar, ribbon, footnote, place line and stack in line with view_ and asks for no
// data. A view_ that is not in VIEWS gives index -1: value() then returns null, so no button is
// checked, and the first page is shown.
void WetrPanel::apply_view_widgets(bool build)
{
    const int index = int(VIEWS.indexOf(view_));
    if (build) ensure_page(std::max(0, index));
    if (QAbstractButton* b = view_group_->buttons().value(index)) b->setChecked(true);
    set_shown(metric_group_, view_ == VIEW_CLIMATE);
    set_shown(range_group_, view_ == VIEW_CLIMATE);
    set_shown(ribbon_, view_ == VIEW_FORECAST);
    footnote_->setText(view_ == VIEW_ALL ? board_footnote() : view_ == VIEW_CLIMATE ? climate_footnote() : forecast_footnote());
    render_place();
    stack_->setCurrentIndex(std::max(0, index));
}

// Switches the view and fetches what it lacks; data already held is drawn without a new forecast
// request. With load false the caller takes over the fetching, as load_location does because its
// own reload follows.
void WetrPanel::set_view(const QString& view, bool load)
{
    view_ = view;
    apply_view_widgets();
    emit title_changed(display_title());
    if (!load) return;
    if (view_ == VIEW_ALL) {
        // The list fetched for the picker comes without the archive, so having locations_ is not
        // enough for the board: locations_archive_ must be set too.
        if (!locations_ || !locations_archive_) request_locations();
        else render_board();
        return;
    }
    // The configured flag and the key for the follow-up requests come from the forecast's answer.
    // So the forecast goes first, and forecast_arrived carries on with the rest.
    if (!forecast_) {
        reload();
        return;
    }
    if (view_ == VIEW_FORECAST) {
        render_forecast_status();
        ensure_nowcast();
        ensure_radar();
        ensure_archive();
    } else {
        ensure_history();
    }
}

// Forgets the data of the current place, but not query_ or the location list, which callers set or
// keep themselves. resolved_ becomes an empty object and not null, because place_name, configured
// and place_key dereference it unchecked.
void WetrPanel::reset_place()
{
    // An archive still being read by the worker carries the old serial, so climate_ready turns it
    // away.
    ++history_serial_;
    forecast_.reset();
    resolved_ = std::make_unique<Json>(Json::object());
    climate_.reset();
    history_key_.clear();
    history_loading_.reset();
    nowcast_.reset();
    nowcast_loading_ = false;
    reset_radar();
    if (!grid_) return;
    nowcast_chart_->clear_line();
    blocks_[int(Block::Radar)]->hide();
}

// The common way into another place, used by the picker, the search and the board. Blank names are
// ignored. args_ is replaced along with query_, so the panel's arguments name the place on show.
// From the board it moves to the forecast view without loading, as the reload at the end does
// that.
void WetrPanel::load_location(const QString& name)
{
    const QString place = name.trimmed();
    if (place.isEmpty()) return;
    query_ = place;
    search_->setText(place);
    reset_place();
    args_ = QStringList{place};
    if (view_ == VIEW_ALL) set_view(VIEW_FORECAST, false);
    emit title_changed(display_title());
    reload();
}

// --- requests -------------------------------------------------------------------------

void WetrPanel::refresh()
{
    // The board needs just the location list, so the method stops before the forecast there. In
    // the other views the list is asked for until it has arrived once, as the picker is built from
    // it. The loading flags have to be cleared: one left set would block its ensure method,
    // because the answer that would clear it is dropped.
    show_status(QStringLiteral("loading…"));
    // The generation bump drops every answer in flight: nothing is waited for any more.
    nowcast_loading_ = false;
    radar_loading_ = false;
    radar_queue_.clear();
    frame_in_flight_.clear();
    history_loading_.reset();
    // The worker that reads an archive is not an API request, so the generation does not cover it;
    // its result needs this serial to be turned away.
    ++history_serial_;
    if (!locations_ || view_ == VIEW_ALL) request_locations();
    if (view_ == VIEW_ALL) return;
    api().get(*this, FORECAST_PATH, {{QStringLiteral("location"), query_}},
              [this](const Json& answer) { forecast_arrived(answer); },
              [this](const ApiError& e) { on_api_error(e); });
}

// The archive flag is fixed when the request goes out and travels with the answer, since the view
// may change in between. A failure is reported on the board alone; elsewhere the list merely fills
// the picker.
void WetrPanel::request_locations()
{
    const bool archive = view_ == VIEW_ALL;
    QueryParams params;
    if (archive) params.append({QStringLiteral("archive"), QStringLiteral("true")});
    api().get(*this, LOCATIONS_PATH, params,
              [this, archive](const Json& answer) { locations_arrived(answer, archive); },
              [this](const ApiError& e) {
                  if (view_ == VIEW_ALL) on_api_error(e);
              });
}

void WetrPanel::locations_arrived(const Json& answer, bool archive)
{
    const Json* list = wire::member(answer, "locations");
    // A list with a name or group of the wrong kind is refused, and the previous list stays in
    // use.
    if (list && list->is_array() && (any_wrong_text(*list, "name") || any_wrong_text(*list, "group"))) {
        if (view_ == VIEW_ALL) show_status(QStringLiteral("locations: malformed answer"), true);
        return;
    }
    if (!list || !list->is_array()) {
        // A null or absent list holds nothing, so the next refresh asks again.
        locations_.reset();
        if (view_ == VIEW_ALL) show_status(QStringLiteral("locations: malformed answer"), true);
        return;
    }
    locations_ = std::make_unique<Json>(*list);
    locations_archive_ = archive;
    rebuild_picker();
    if (view_ == VIEW_ALL) {
        // The view changed to the board while the plain list was on its way. Asking again now
        // includes the archive, because view_ is VIEW_ALL, and that answer comes back with archive
        // set, so this does not go round in circles.
        if (!archive) {
            request_locations();
            return;
        }
        render_board();
    }
}

// Headings come from comparing neighbouring entries, so the list should arrive ordered by group:
// A, A, B gives two headings, A, B, A gives three. An entry without a group goes under the dash,
// and one without a name gets no action.
void WetrPanel::rebuild_picker()
{
    picker_menu_->clear();
    picker_menu_->addAction(QStringLiteral("ALL LOCATIONS"), this, [this] { set_view(VIEW_ALL); });
    std::optional<QString> previous;
    bool first = true;
    for (const Json& l : *locations_) {
        const std::optional<QString> g = wire::text(l, "group");
        const QString group = g ? *g : DASH;
        if (first || group != previous) picker_menu_->addSection(group);
        first = false;
        previous = group;
        const QString name = wire::text_or_empty(l, "name");
        if (!name.isEmpty()) picker_menu_->addAction(name, this, [this, name] { load_location(name); });
    }
}

void WetrPanel::run_search()
{
    const QString text = search_->text().trimmed();
    if (text.isEmpty()) return;
    show_status(QStringLiteral("searching “%1”…").arg(text));
    api().get(*this, SEARCH_PATH, {{QStringLiteral("q"), text}}, [this](const Json& answer) { search_arrived(answer); },
              [this](const ApiError& e) { on_api_error(e); });
}

void WetrPanel::search_arrived(const Json& answer)
{
    // One hit is loaded at once, several are offered in a menu, and none is reported as an error.
    // The names are copied into the menu's actions, so the answer need not outlive this call.
    const Json& hits = wire::list(answer, "results");
    if (any_wrong_text(hits, "name")) {
        show_status(QStringLiteral("search: malformed answer"), true);
        return;
    }
    if (hits.empty()) {
        show_status(QStringLiteral("no place found for “%1”").arg(search_->text().trimmed()), true);
        return;
    }
    if (hits.size() == 1) {
        load_location(wire::text_or_empty(hits[0], "name"));
        return;
    }
    // The previous menu may still be open or handling its own click, so it is deleted later, from
    // the event loop.
    if (search_menu_) search_menu_->deleteLater();
    search_menu_ = new QMenu(this);
    search_menu_->setObjectName(QStringLiteral("search_menu"));
    for (const Json& hit : hits) {
        const QString name = wire::text_or_empty(hit, "name");
        search_menu_->addAction(hit_label(hit), this, [this, name] {
            if (!name.isEmpty()) load_location(name);
        });
    }
    show_status(QStringLiteral("%1 matches — pick one").arg(hits.size()));
    // The menu opens just below the search box, and not at all when the box is hidden, so an
    // answer that comes late does not pop up a menu for a panel out of sight.
    if (search_->isVisible()) search_menu_->popup(search_->mapToGlobal(QPoint(0, search_->height())));
}

void WetrPanel::forecast_arrived(const Json& answer)
{
    // Every member may be missing; one of the wrong kind is a server fault, not an empty block.
    const bool malformed = !answer.is_object() || wrong_text(wire::object_or_empty(answer, "location"), "name") ||
                           any_wrong_text(wire::list(answer, "hourly"), "ts") ||
                           any_wrong_text(wire::list(answer, "days"), "date");
    // A refused answer leaves the earlier forecast_ and what was drawn from it in place.
    if (malformed) {
        show_status(QStringLiteral("forecast: malformed answer"), true);
        return;
    }
    forecast_ = std::make_unique<Json>(answer);
    resolved_ = std::make_unique<Json>(wire::object_or_empty(answer, "location"));
    // resolved_ must be set before these calls, since the stored location, the ribbon and the
    // archive hint read the name, the key or the configured flag from it. The calls run whatever
    // view is shown: those for a forecast page not yet built return at once, and ensure_page
    // repeats them after building it.
    remember_location();
    render_place();
    render_ribbon();
    render_hourly();
    render_daily();
    render_records();
    emit title_changed(display_title());
    render_nowcast();
    if (view_ == VIEW_FORECAST) {
        render_forecast_status();
        ensure_nowcast();
        ensure_radar();
        ensure_archive();
    } else if (view_ == VIEW_CLIMATE) {
        show_status(QString());
        ensure_history();
    }
}

void WetrPanel::remember_location()
{
    // Stores the key, or the name when the place has none, for set_context to read back when a
    // panel opens without a place. Nothing is written when both are empty, so an earlier value
    // survives.
    QString value = wire::text_or_empty(*resolved_, "key");
    if (value.isEmpty()) value = wire::text_or_empty(*resolved_, "name");
    if (!value.isEmpty()) settings().setValue(LOCATION_SETTING, value);
}

// --- rendering ------------------------------------------------------------------------

QString WetrPanel::place_name() const
{
    // Until a forecast has resolved the place, the words of the query stand in for its name.
    const QString name = wire::text_or_empty(*resolved_, "name");
    return name.isEmpty() ? query_ : name;
}

// A missing flag counts as false, so before the first forecast a place is treated as ad hoc and no
// archive is requested for it.
bool WetrPanel::configured() const { return wire::boolean(*resolved_, "configured").value_or(false); }

// Makes the line anew from view_ and the stored answers. The climate heading carries the years of
// the archive's span, so render_chart calls this again once the model is there; render_board does
// the same for the number of locations.
void WetrPanel::render_place()
{
    QStringList parts;
    if (view_ == VIEW_ALL) {
        parts << QStringLiteral("All locations");
        if (locations_ && !locations_->empty()) parts << QStringLiteral("%1 configured").arg(locations_->size());
        parts << QStringLiteral("newest stored day");
    } else if (view_ == VIEW_CLIMATE) {
        QString head = place_name() + QStringLiteral(" — climate");
        if (const auto span = climate_ ? climate_->span : std::nullopt)
            head += QStringLiteral(" · %1 → %2").arg(span->first.year()).arg(span->second.year());
        parts << head;
    } else {
        parts << place_name();
        for (const char* key : {"admin1", "country", "timezone"}) {
            const QString v = wire::text_or_empty(*resolved_, key);
            if (!v.isEmpty()) parts << v;
        }
        parts << (configured() ? QStringLiteral("configured") : QStringLiteral("forecast-only (ad-hoc geocode)"));
    }
    place_->setText(parts.join(JOIN));
    // The place's name stays readable when the toolbar is short of room; the rest elides.
    QFont bold = place_->font();
    bold.setBold(true);
    // Text 120 pixels wide asks for 142 with the margin. Text 400 pixels wide is capped at
    // PLACE_MIN_WIDTH, 200, and elides when there is no more room than that.
    place_->setMinimumWidth(std::min(QFontMetrics(bold).horizontalAdvance(place_->text()) + 22, PLACE_MIN_WIDTH));
}

// The dash covers two cases: the day has no mean, or climate::anomaly finds no value for its date
// in the normals.
QString WetrPanel::anomaly_cell(const Json& day) const
{
    const std::optional<double> mean = climate::day_mean(day);
    if (!mean) return DASH;
    const std::optional<double> a = climate::anomaly(normals(), wire::text_or_empty(day, "date"), *mean);
    return a ? fmt_signed1(*a) + QStringLiteral(" °C") : DASH;
}

// Tells a place outside the configuration apart from a configured one whose archive has not
// arrived or has no span. Otherwise the cell shows the first stored year with an arrow.
QString WetrPanel::archive_cell() const
{
    if (!configured()) return QStringLiteral("no archive (ad-hoc)");
    const auto span = climate_ ? climate_->span : std::nullopt;
    if (!span) return QStringLiteral("not synced");
    return QStringLiteral("%1 →").arg(span->first.year());
}

// Builds the ribbon as one fixed list, so a missing value changes the text of a cell and not the
// number or order of the cells. It runs again after the history answer or its failure, because the
// last two cells depend on the archive.
void WetrPanel::render_ribbon()
{
    // Has to live until the end of the method: the references below point to it when the forecast
    // or one of its members is missing.
    const Json empty = Json::object();
    const Json& forecast = forecast_ ? *forecast_ : empty;
    const Json& current = wire::object_or_empty(forecast, "current");
    const Json& days = wire::list(forecast, "days");
    // The first day of the list is taken as today, for the sun times and the comparison with the
    // normal.
    const Json& today = days.empty() ? empty : days[0];
    const bool have_current = current.is_object() && !current.empty();
    const auto m = [&](const char* key) -> const Json& {
        const Json* v = wire::member(current, key);
        return v ? *v : empty;
    };
    const auto temp_item = [&](const char* caption, const char* key) {
        const QString colour = temp_colour(wire::number(current, key));
        return StatItem{QString::fromLatin1(caption), unit_text(wire::number(current, key), QStringLiteral("°C")),
                        colour.isEmpty() ? WHITE : colour};
    };
    QString wind = DASH;
    if (const std::optional<double> speed = wire::number(current, "wind_speed"))
        wind = QStringLiteral("%1 km/h %2").arg(fmt1(*speed), compass(wire::number(current, "wind_direction_deg")));
    const std::array<QString, 3> sun = sun_cells(today);
    StatItems items{
        {QStringLiteral("observed"),
         have_current && wire::member(current, "ts") ? stamp_text(m("ts"), QStringLiteral("%a %d %b %H:%M"))
                                                     : QStringLiteral("unavailable")},
        temp_item("temp", "temperature"),
        temp_item("feels", "apparent_temperature"),
        {QStringLiteral("sky"), sky_text(wire::number(current, "weather_code"))},
        {QStringLiteral("humidity"), fmt_pct0(wire::number(current, "humidity_pct"))},
        {QStringLiteral("wind"), wind},
        {QStringLiteral("gusts"), unit_text(wire::number(current, "wind_gusts"), QStringLiteral("km/h"))},
        {QStringLiteral("precip 1h"), unit_text(wire::number(current, "precipitation_mm"), QStringLiteral("mm"))},
        {QStringLiteral("pressure"), unit_text(wire::number(current, "pressure_msl_hpa"), QStringLiteral("hPa"), 0)},
        {QStringLiteral("uv"), fmt1(wire::number(current, "uv_index"))},
        {QStringLiteral("sunrise"), sun[0]},
        {QStringLiteral("sunset"), sun[1]},
        {QStringLiteral("daylight"), sun[2]},
        {QStringLiteral("vs normal"), days.empty() ? DASH : anomaly_cell(today)},
        {QStringLiteral("archive"), archive_cell()},
    };
    ribbon_->set_items(items);
}

// Draws the chart and, through render_hourly_rows, the tables. The x axis is the hour's index in
// the list and not its time. An hour without a value is left out of that line but keeps its index:
// with hour 2 missing, the points lie at 0, 1 and 3, so the ticks still fit.
void WetrPanel::render_hourly()
{
    const Json empty = Json::array();
    if (!grid_) return;
    const Json& hours = forecast_ ? wire::list(*forecast_, "hourly") : empty;
    render_hourly_rows();

    hourly_chart_->clear_all();
    const auto points = [&](const char* field) {
        std::vector<double> xs, ys;
        for (std::size_t i = 0; i < hours.size(); ++i)
            if (const std::optional<double> v = wire::number(hours[i], field)) {
                xs.push_back(double(i));
                ys.push_back(*v);
            }
        return std::pair{xs, ys};
    };
    if (auto [xs, ys] = points("temperature"); !xs.empty())
        hourly_chart_->add_left(QStringLiteral("Temp °C"), xs, ys, SERIES_COLORS.value(0, AMBER), false, 1.5);
    if (auto [xs, ys] = points("apparent_temperature"); !xs.empty())
        hourly_chart_->add_left(QStringLiteral("Feels"), xs, ys, SPARK, false, 1.0);
    if (auto [xs, ys] = points("precipitation_mm"); !xs.empty())
        hourly_chart_->add_right(QStringLiteral("Precip mm"), xs, ys, SERIES_COLORS.value(2, AMBER), 1.0, true);
    std::vector<std::pair<double, QString>> ticks;
    for (std::size_t i = 0; i < hours.size(); i += HOUR_TICK_EVERY) {
        const Json* ts = wire::member(hours[i], "ts");
        ticks.emplace_back(double(i), ts ? stamp_text(*ts, QStringLiteral("%a %H")) : DASH);
    }
    hourly_chart_->set_bottom_ticks(ticks);
    hourly_chart_->autofit();
    set_shown(hourly_chart_box_, !hours.empty());
    set_shown(hourly_box_, !hours.empty());
}

// Kept apart from render_hourly because a change of rung moves hours between the two tables
// without touching the chart; apply_layout calls it for that. The model check covers calls made
// before the forecast page is built.
void WetrPanel::render_hourly_rows()
{
    if (!hourly_model_) return;
    const Json empty = Json::array();
    const Json& hours = forecast_ ? wire::list(*forecast_, "hourly") : empty;
    const bool board = layout_mode_ == RUNG_BOARD;
    // On the board rung the first table takes HALF_HOURS entries, or the whole list if that is
    // shorter, which leaves the second empty and hidden. On the other rungs split is the full
    // length, so the second is empty there too.
    const std::size_t split = board ? std::min<std::size_t>(HALF_HOURS, hours.size()) : hours.size();

    const auto rows_of = [](const Json& list, std::size_t from, std::size_t to) {
        BoardEntries rows;
        // Each run of hours with one calendar date (as written in the stamps) gets a band.
        std::size_t i = from;
        // One pass handles one day. The hour at i agrees with its own date, so j ends at least one
        // past i and the loop moves on. A day cut by the split gets a band in both tables.
        while (i < to) {
            const Json* ts = wire::member(list[i], "ts");
            const std::optional<Stamp> first = ts ? parse_ts(*ts) : std::nullopt;
            std::size_t j = i;
            std::vector<const Json*> day;
            while (j < to) {
                const Json* tj = wire::member(list[j], "ts");
                const std::optional<Stamp> s = tj ? parse_ts(*tj) : std::nullopt;
                // The run ends when one hour has a readable stamp and the other has not, or when
                // both have and their dates differ. Neighbouring hours without a readable stamp
                // thus form a run of their own, under a dash.
                if ((s.has_value() != first.has_value()) || (s && s->date != first->date)) break;
                day.push_back(&list[j]);
                ++j;
            }
            if (first) rows.append(SectionRow{stamp_text(*first, QStringLiteral("%a %d %b")).toUpper(), day_band_stat(day)});
            else rows.append(SectionRow{DASH});
            for (const Json* h : day) {
                const Json* tsh = wire::member(*h, "ts");
                const std::optional<Stamp> s = tsh ? parse_ts(*tsh) : std::nullopt;
                const bool night = is_night(s);
                BoardRow row;
                row.set(QStringLiteral("time"), s ? stamp_text(*s, QStringLiteral("%a %H:%M")) : DASH);
                row.set(QStringLiteral("sky"), sky_text(wire::number(*h, "weather_code")));
                row.set(QStringLiteral("temp"), raw(*h, "temperature"));
                row.set(QStringLiteral("temp_colour"), temp_colour(wire::number(*h, "temperature"), night));
                row.set(QStringLiteral("feels"), raw(*h, "apparent_temperature"));
                row.set(QStringLiteral("feels_colour"), temp_colour(wire::number(*h, "apparent_temperature"), night));
                row.set(QStringLiteral("precip"), raw(*h, "precipitation_mm"));
                row.set(QStringLiteral("prob"), raw(*h, "precipitation_probability"));
                row.set(QStringLiteral("snow"), raw(*h, "snowfall_cm"));
                row.set(QStringLiteral("wind"), raw(*h, "wind_speed"));
                row.set(QStringLiteral("gusts"), raw(*h, "wind_gusts"));
                row.set(QStringLiteral("dir"), compass(wire::number(*h, "wind_direction_deg")));
                row.set(QStringLiteral("rh"), raw(*h, "humidity_pct"));
                rows.append(row);
            }
            i = j;
        }
        return rows;
    };
    const BoardEntries a = rows_of(hours, 0, split);
    const BoardEntries b = rows_of(hours, split, hours.size());
    hourly_model_->set_rows(a);
    hourly_model_b_->set_rows(b);
    set_shown(hourly_table_b_, !b.isEmpty());
    // On the board rung both tables are fixed to the height of their rows, bands included, so the
    // page scrolls and not the tables. On the other rungs the first table has a least height, may
    // grow, and scrolls inside itself when its rows do not fit.
    if (board) {
        hourly_table_->setMinimumHeight(no_scroll_height(hourly_table_, int(a.size())));
        hourly_table_->setMaximumHeight(hourly_table_->minimumHeight());
        hourly_table_b_->setMinimumHeight(no_scroll_height(hourly_table_b_, int(b.size())));
        hourly_table_b_->setMaximumHeight(hourly_table_b_->minimumHeight());
    } else {
        hourly_table_->setMinimumHeight(HOURLY_TABLE_MIN_H);
        hourly_table_->setMaximumHeight(QWIDGETSIZE_MAX);
        hourly_table_b_->setMinimumHeight(0);
    }
}

// Runs after a forecast and again when the archive model arrives, since the norm column needs the
// normals from it. Without them the cell stays empty.
void WetrPanel::render_daily()
{
    if (!grid_) return;
    const Json empty = Json::array();
    const Json& days = forecast_ ? wire::list(*forecast_, "days") : empty;
    BoardEntries rows;
    for (std::size_t i = 0; i < days.size(); ++i) {
        const Json& d = days[i];
        // The band goes in front of the first day beyond the skill limit, so a list of SKILL_DAYS
        // days or fewer has none. From that day on the colours are asked for with past_skill set.
        if (i == std::size_t(SKILL_DAYS)) rows.append(SectionRow{SKILL_BAND});
        const bool past_skill = i >= std::size_t(SKILL_DAYS);
        BoardRow row;
        row.set(QStringLiteral("date"), wire::text_or_empty(d, "date"));
        row.set(QStringLiteral("sky"), sky_text(wire::number(d, "weather_code")));
        row.set(QStringLiteral("tmax"), raw(d, "temp_max"));
        row.set(QStringLiteral("tmax_colour"), temp_colour(wire::number(d, "temp_max"), past_skill));
        row.set(QStringLiteral("tmin"), raw(d, "temp_min"));
        row.set(QStringLiteral("tmin_colour"), temp_colour(wire::number(d, "temp_min"), past_skill));
        const std::optional<double> lo = wire::number(d, "temp_min");
        const std::optional<double> hi = wire::number(d, "temp_max");
        // The pair keeps two entries even when a value is missing, so the first is the low and the
        // second the high whatever the server sent.
        row.set(QStringLiteral("range"), QVariantList{lo ? QVariant(*lo) : QVariant(), hi ? QVariant(*hi) : QVariant()});
        const std::optional<double> mean = climate::day_mean(d);
        const std::optional<double> norm = mean ? climate::anomaly(normals(), wire::text_or_empty(d, "date"), *mean)
                                                : std::nullopt;
        row.set(QStringLiteral("norm"), norm ? QVariant(*norm) : QVariant());
        row.set(QStringLiteral("precip"), raw(d, "precipitation_mm"));
        row.set(QStringLiteral("prob"), raw(d, "precipitation_probability"));
        row.set(QStringLiteral("snow"), raw(d, "snowfall_cm"));
        row.set(QStringLiteral("wind"), raw(d, "wind_speed_max"));
        row.set(QStringLiteral("gusts"), raw(d, "wind_gusts_max"));
        rows.append(row);
    }
    daily_model_->set_rows(rows);
}

// Shows either the table with its note or the hint. A place outside the configuration and a
// configured one without stored days get different texts, because the first has no archive to wait
// for.
void WetrPanel::render_records()
{
    if (!grid_) return;
    if (!configured() || !climate_ || climate_->empty()) {
        records_box_->hide();
        // Emptied as well as hidden, so the records of a former place do not stay behind in the
        // model.
        records_model_->set_rows({});
        records_hint_->setText(
            !configured()
                ? QStringLiteral("no stored archive: this city is not in config/weather.yaml, so there are no records "
                                 "and no normal to compare against")
                : QStringLiteral("archive not synced yet for this location — the nightly sync backfills it in one call"));
        records_hint_->show();
        return;
    }
    records_hint_->hide();
    records_box_->show();
    BoardEntries rows;
    for (const climate::ArchiveRecord& r : climate_->records) {
        BoardRow row;
        row.set(QStringLiteral("record"), r.label);
        row.set(QStringLiteral("value"), r.value ? QStringLiteral("%1 %2").arg(QString::number(*r.value, 'g', 6), r.unit) : DASH);
        row.set(QStringLiteral("day"), r.day.isEmpty() ? DASH : r.day);
        rows.append(row);
    }
    records_model_->set_rows(rows);
    records_table_->setMinimumHeight(no_scroll_height(records_table_, int(rows.size())));
    QString note = QStringLiteral("records in the stored ERA5 history");
    if (const auto& span = climate_->span)
        note += JOIN + span->first.toString(Qt::ISODate) + QStringLiteral(" → ") + span->second.toString(Qt::ISODate);
    note += JOIN + QStringLiteral("%1 days stored").arg(fmt_fixed(double(climate_->size()), 0, true));
    note += JOIN + QStringLiteral("the %1–%2 normal is the anomaly base").arg(climate::NORMAL_BASE.first).arg(climate::NORMAL_BASE.second);
    records_note_->setText(note);
}

void WetrPanel::render_forecast_status()
{
    if (!forecast_) return;
    // The counts come from the stored forecast. An empty hourly or minutely block is named as such
    // instead of being shown as a zero.
    const std::size_t days = wire::list(*forecast_, "days").size();
    const std::size_t hours = wire::list(*forecast_, "hourly").size();
    const std::size_t quarters = wire::list(*forecast_, "minutely").size();
    const QStringList parts{
        QStringLiteral("%1 forecast days").arg(days),
        hours ? QStringLiteral("%1 hourly steps").arg(hours) : QStringLiteral("no hourly block (older server)"),
        quarters ? QStringLiteral("%1 model quarters").arg(quarters) : QStringLiteral("no minutely block (older server)"),
        configured() ? QStringLiteral("configured") : QStringLiteral("forecast-only (ad-hoc geocode)"),
    };
    show_status(parts.join(JOIN));
}

// --- title and export -----------------------------------------------------------------

QString WetrPanel::display_title() const
{
    if (view_ == VIEW_ALL) return QStringLiteral("WETR ALL");
    const QString name = place_name();
    QString title = name.isEmpty() ? QStringLiteral("WETR") : QStringLiteral("WETR ") + name.toUpper();
    if (view_ == VIEW_CLIMATE) title += QStringLiteral(" CLIMATE");
    return title;
}

// Gives the current view's data as CSV, or no value when there is nothing to give. The forecast
// view prefers the hours and falls back to the days; the climate view takes the stored days inside
// the range last picked, whatever part of the chart is in sight.
std::optional<QString> WetrPanel::export_content() const
{
    if (view_ == VIEW_ALL) return board_model_->rowCount() > 0 ? std::optional(table_to_csv(*board_model_)) : std::nullopt;
    if (view_ == VIEW_CLIMATE) {
        if (!climate_ || !configured()) return std::nullopt;
        // The eight value names must stand in the order of climate_->values, since the cells below
        // are written by walking those columns. A missing measurement is held as NaN and becomes
        // an empty cell, so the commas still line up.
        QString csv = QStringLiteral("Date,Tmax,Tmin,Tmean,Precip mm,Snow cm,Wind max,Gusts max,Radiation MJ/m2\r\n");
        for (const std::size_t i : windowed_history()) {
            QStringList cells{climate_->dates[i]};
            for (const std::vector<double>& column : climate_->values) {
                const double v = column[i];
                cells << (std::isnan(v) ? QString() : QString::number(v, 'g', 10));
            }
            csv += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
        }
        return csv;
    }
    if (!grid_) return std::nullopt;
    if (hourly_model_->rowCount() > 0) {
        QString csv = table_to_csv(*hourly_model_);
        // The second table continues the first, so its rows are added without their header line.
        if (hourly_model_b_->rowCount() > 0) csv += without_header(table_to_csv(*hourly_model_b_));
        return csv;
    }
    if (daily_model_->rowCount() > 0) return table_to_csv(*daily_model_);
    return std::nullopt;
}

}  // namespace functions::weather

// ======================================================================================
// nowcast and radar

namespace functions::weather {
namespace {

const QString NOWCAST_PATH = QStringLiteral("/v1/weather/nowcast");
const QString RADAR_PATH = QStringLiteral("/v1/weather/radar");
const QString HISTORY_PATH = QStringLiteral("/v1/weather/history");
const QString NOWCAST_CREDIT = QStringLiteral("Nowcast: MET Norway (CC BY 4.0)");
const QString RADAR_CREDIT = QStringLiteral("MET Norway (CC BY 4.0)");
// Seconds between frames when the answer gives no positive cadence. 300 reads as 5-min steps in
// the credit line.
constexpr int RADAR_CADENCE_DEFAULT = 300;

// Minutes and the like in their shortest form: 5, 15, 7.5.
QString shortest(double v) { return QString::number(v, 'g', 6); }

// Under the default rounding mode halves go to the even neighbour: 1.5 and 2.5 both give 2.
int round_even(double v) { return int(std::nearbyint(v)); }

std::optional<qint64> stamp_epoch(const Stamp& s)
{
    // The clock time is first read as if it were UTC, then the offset is taken off: 14:00 with an
    // offset of 7200 becomes 12:00 UTC. Without an offset the instant is unknown and there is no
    // result, so callers leave the point out.
    if (!s.offset_seconds) return std::nullopt;
    return QDateTime(s.date, s.time, QTimeZone::utc()).toSecsSinceEpoch() - *s.offset_seconds;
}

// The location's offset from the forecast's own stamps: minutely, then hourly, then current.
std::optional<int> location_offset(const Json* forecast)
{
    // Stops at the first stamp that carries an offset. render_nowcast hands the result to
    // stamp_text together with the steps' own stamps, whichever source those steps come from.
    if (!forecast) return std::nullopt;
    for (const char* block : {"minutely", "hourly"})
        for (const Json& row : wire::list(*forecast, block))
            if (const Json* ts = wire::member(row, "ts"))
                if (const auto s = parse_ts(*ts); s && s->offset_seconds) return s->offset_seconds;
    if (const Json* ts = wire::member(wire::object_or_empty(*forecast, "current"), "ts"))
        if (const auto s = parse_ts(*ts); s && s->offset_seconds) return s->offset_seconds;
    return std::nullopt;
}

// A headerless rail table as tall as its rows, so the rail never scrolls inside a table.
void fit_rail(QWidget* panel, const char* name, int rows, int bar_height)
{
    // The table is found by its object name, so the name must be the one given to rail_block. When
    // no such table has been built, nothing happens.
    if (auto* view = panel->findChild<QTableView*>(QString::fromLatin1(name))) {
        // Room for the sideways scroll bar a narrow dock gives it, so no row hides behind it.
        view->setMinimumHeight(rows * ROW_HEIGHT + 2 * view->frameWidth() + bar_height);
        view->setMaximumHeight(view->minimumHeight());
    }
}

BoardRow kv_row(const QString& key, const QString& value)
{
    BoardRow row;
    row.set(QStringLiteral("key"), key);
    row.set(QStringLiteral("value"), value);
    return row;
}

// A rail table: no header, its rows' height.
QTableView* rail_table(BoardModel* model, QWidget* panel, const char* name, QWidget* parent = nullptr)
{
    QTableView* view = make_table_view(model, {.export_panel = panel, .fit_height = true, .parent = parent});
    view->setObjectName(QString::fromLatin1(name));
    view->horizontalHeader()->hide();
    return view;
}

// A side block of one rail table, made inside `parent` from the box down so that each widget
// is styled once, where it stays.
SectionBox* rail_block(const QString& title, BoardModel* model, const char* name, QWidget* panel, QWidget* parent)
{
    SectionBox* box = side_block_in(title, parent);
    add_to_side_block(box, rail_table(model, panel, name, side_host(box)));
    return box;
}

// A page in a frameless scroll area placed in `holder`: the area first, then the page in it,
// so that everything made in the page afterwards is made where it stays. `filter` sees the
// viewport's resizes.
QWidget* scrolled_page(QWidget* holder, const char* scroll_name, const char* page_name, QObject* filter)
{
    // The holder must already have a layout. Callers fetch the scroll area back as item 0 of that
    // layout, so nothing may be added to it before.
    auto* scroll = new QScrollArea(holder);
    scroll->setObjectName(QString::fromLatin1(scroll_name));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    holder->layout()->addWidget(scroll);
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(page_name));
    scroll->setWidget(page);
    // Has to come after setWidget, which switches the page's automatic background on. With the
    // viewport treated the same way, the background behind the scroll area shows through.
    page->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->viewport()->installEventFilter(filter);
    return page;
}

}  // namespace

QString WetrPanel::place_key() const
{
    // Requests that follow the forecast use the key it resolved, so they mean the same place and
    // not a second reading of the typed words. Without a key those words are sent.
    const QString key = wire::text_or_empty(*resolved_, "key");
    return key.isEmpty() ? query_ : key;
}

void WetrPanel::ensure_nowcast()
{
    // One request at a time, and none while another view is shown. The flag is cleared by the
    // answer or the error, and by refresh and reset_place, after which an earlier answer is no
    // longer waited for.
    if (view_ != VIEW_FORECAST || nowcast_loading_) return;
    nowcast_loading_ = true;
    api().get(*this, NOWCAST_PATH, {{QStringLiteral("location"), place_key()}},
              [this](const Json& answer) {
                  nowcast_loading_ = false;
                  const Json* n = wire::member(answer, "nowcast");
                  nowcast_ = n && n->is_object() ? std::make_unique<Json>(*n) : nullptr;
                  render_nowcast();
                  // The radar's credit line names the source of the forward look, so it is written
                  // again when the nowcast changes. isVisibleTo asks whether the box would show
                  // inside the panel, which can be true while the panel itself is hidden.
                  if (radar_box_ && radar_box_->isVisibleTo(this)) render_radar();
              },
              [this](const ApiError&) {
                  // Silent: the model's quarter-hours draw the block.
                  nowcast_loading_ = false;
                  nowcast_.reset();
                  render_nowcast();
              });
}

// Draws the coming precipitation as bars, from the radar nowcast's steps or, when there are none,
// from the forecast's minutely block, with the temperature as a line on top. It runs after the
// forecast and again after the nowcast answer, so model bars may give way to radar bars a moment
// later.
void WetrPanel::render_nowcast()
{
    if (!grid_) return;
    const Json none = Json::array();
    const Json& radar_steps = nowcast_ ? wire::list(*nowcast_, "steps") : none;
    const Json& minutely = forecast_ ? wire::list(*forecast_, "minutely") : none;
    const bool radar = !radar_steps.empty();
    const Json& steps = radar ? radar_steps : minutely;
    if (steps.empty()) {
        nowcast_box_->hide();
        nowcast_chart_->clear_bars();
        nowcast_chart_->clear_line();
        nowcast_note_->clear();
        return;
    }
    nowcast_box_->show();
    nowcast_chart_->show();
    const double seconds = step_seconds(steps);
    const double minutes = seconds / 60.0;
    const int n = int(steps.size());
    std::vector<std::optional<double>> rates;
    for (const Json& s : steps) rates.push_back(step_rate(s, seconds));
    // The number of bright bars is at least one and at most n; with 5-minute steps it is
    // NOWCAST_NEAR_MINUTES / 5, rounded. The spacing of the labels below is found the same way and
    // is held at 1 or more because it is used as a divisor.
    const int highlight = std::min(n, std::max(1, round_even(NOWCAST_NEAR_MINUTES / minutes)));
    const int every = std::max(1, round_even(NOWCAST_TICK_MINUTES / minutes));
    const std::optional<int> tz = location_offset(forecast_.get());
    QStringList labels;
    for (int i = 0; i < n; ++i) {
        const Json* ts = wire::member(steps[std::size_t(i)], "ts");
        labels << (i % every == 0 && ts ? stamp_text(*ts, QStringLiteral("%H:%M"), tz) : QString());
    }
    nowcast_chart_->set_bars(rates, labels, {.highlight = highlight});

    // The temperature line, always from the model's quarter-hours.
    std::vector<std::optional<double>> temps;
    std::vector<double> xs;
    bool line = false;
    if (!minutely.empty()) {
        if (!radar) {
            // The bars come from this same list, so the index is the x position. Missing
            // temperatures stay in as empty entries; left out, the later ones would slide to the
            // left.
            for (const Json& m : minutely) temps.push_back(wire::number(m, "temperature"));
        } else if (const Json* first_ts = wire::member(steps[0], "ts")) {
            const auto first = parse_ts(*first_ts);
            const std::optional<qint64> t0 = first ? stamp_epoch(*first) : std::nullopt;
            if (t0 && seconds > 0)
                for (const Json& m : minutely) {
                    const Json* ts = wire::member(m, "ts");
                    const auto s = ts ? parse_ts(*ts) : std::nullopt;
                    const std::optional<qint64> t = s ? stamp_epoch(*s) : std::nullopt;
                    const std::optional<double> v = wire::number(m, "temperature");
                    if (!t || !v) continue;
                    // Places a model quarter-hour on the radar's step axis: with 300-second steps,
                    // a temperature 900 seconds after the first step lies at x = 3. Points more
                    // than half a step outside the first or last bar are left out. xs and temps
                    // grow together here, so a point lacking its time or value is skipped whole.
                    const double x = double(*t - *t0) / seconds;
                    if (x < -0.5 || x > n - 0.5) continue;
                    xs.push_back(x);
                    temps.push_back(v);
                }
        }
        line = std::any_of(temps.begin(), temps.end(), [](const auto& v) { return v.has_value(); });
    }
    if (line) {
        BarChart::LineOptions options{.name = QStringLiteral("Temp °C"), .color = SPARK};
        if (radar) options.x = xs;
        nowcast_chart_->set_line(temps, options);
    } else {
        nowcast_chart_->clear_line();
    }

    // 18 steps of 5 minutes make 1.5 hours, which round_even turns into 2. A span that would round
    // to 0 is shown as 1h.
    const int hours = std::max(1, round_even(n * minutes / 60.0));
    nowcast_box_->set_title(QStringLiteral("nowcast next %1h — %2-min %3 steps")
                                .arg(hours)
                                .arg(shortest(minutes), radar ? QStringLiteral("radar") : QStringLiteral("model")));
    // The rates are per hour, so the sums are scaled by the length of a step in hours: three
    // 5-minute steps at 2.4 mm/h add up to 7.2, and times 1/12 that is 0.6 mm. Steps without a
    // rate add nothing.
    const double step_hours = seconds / 3600.0;
    double near = 0, total = 0;
    for (int i = 0; i < n; ++i)
        if (rates[std::size_t(i)]) {
            total += *rates[std::size_t(i)];
            if (i < highlight) near += *rates[std::size_t(i)];
        }
    QStringList parts{QStringLiteral("bright = next %1 min (%2 mm)").arg(shortest(highlight * seconds / 60.0), fmt_fixed(near * step_hours, 1, false)),
                      QStringLiteral("total %1 mm").arg(fmt_fixed(total * step_hours, 1, false))};
    if (radar) {
        const QString credit = wire::text_or_empty(*nowcast_, "attribution");
        parts << QStringLiteral("radar-extrapolated from the observed frames · ") + (credit.isEmpty() ? NOWCAST_CREDIT : credit);
        if (line) parts << QStringLiteral("temperature line: Open-Meteo's 15-min block (MET carries none past step 1)");
    } else {
        parts << QStringLiteral("a model blend, not a refinement: high-res where Open-Meteo has it, hourly-derived elsewhere — "
                                "it can disagree with the 48H rows");
        if (line) parts << QStringLiteral("temperature on the right axis");
    }
    nowcast_note_->setText(parts.join(JOIN));
}

QString WetrPanel::nowcast_source() const
{
    // Goes by what is on show and not just by what was fetched: with the nowcast block hidden, the
    // credit points to the 48-hour forecast.
    if (!nowcast_box_->isVisibleTo(this)) return QStringLiteral("the 48h model forecast");
    if (nowcast_ && !wire::list(*nowcast_, "steps").empty()) return QStringLiteral("the 5-min radar nowcast (MET Norway)");
    return QStringLiteral("the 15-min model nowcast (Open-Meteo)");
}

void WetrPanel::ensure_radar()
{
    // radar_loading_ covers the request for the list of frames. The images themselves are tracked
    // by radar_queue_ and frame_in_flight_, so a new list can be asked for while images are still
    // coming in.
    if (view_ != VIEW_FORECAST || radar_loading_) return;
    radar_loading_ = true;
    api().get(*this, RADAR_PATH, {{QStringLiteral("location"), place_key()}, {QStringLiteral("frames"), RADAR_FRAMES}},
              [this](const Json& answer) { radar_arrived(answer); },
              [this](const ApiError& e) { radar_failed(e.text()); });
}

// Takes in a new list of frames. No radar object, or an empty one, means no coverage: the images
// are dropped and a note takes their place. Otherwise the images still listed are kept and the
// missing ones are fetched one after the other.
void WetrPanel::radar_arrived(const Json& answer)
{
    const Json* r = wire::member(answer, "radar");
    // A list of the wrong kind is a server fault, not a place without coverage.
    if (!answer.is_object() || (r && !r->is_null() && !r->is_object()) ||
        (r && r->is_object() && any_wrong_text(wire::list(*r, "frames"), "url"))) {
        radar_failed(QStringLiteral("malformed answer"));
        return;
    }
    radar_loading_ = false;
    const QString note = wire::text_or_empty(answer, "note");
    QWidget* cell = blocks_[int(Block::Radar)];
    if (!r || !r->is_object() || r->empty()) {
        radar_.reset();
        frames_.clear();
        radar_queue_.clear();
        radar_urls_.clear();
        loop_urls_.clear();
        radar_loop_->clear();
        radar_box_->hide();
        radar_hint_->setText(note.isEmpty() ? QStringLiteral("no radar coverage for this location") : note);
        radar_hint_->show();
        cell->show();
        return;
    }
    radar_ = std::make_unique<Json>(*r);
    radar_hint_->hide();
    radar_box_->show();
    cell->show();
    radar_urls_.clear();
    for (const Json& f : wire::list(*radar_, "frames")) {
        const QString url = wire::text_or_empty(f, "url");
        // Only a path on this server's own address is ever fetched.
        if (!url.isEmpty() && frame_path_allowed(url) && !radar_urls_.contains(url)) radar_urls_ << url;
    }
    // With a, b and c loaded and b, c and d now listed, a is dropped here and d alone is left to
    // fetch.
    for (auto it = frames_.begin(); it != frames_.end();) it = radar_urls_.contains(it.key()) ? std::next(it) : frames_.erase(it);
    QStringList missing;
    for (const QString& u : radar_urls_)
        if (!frames_.contains(u)) missing << u;
    radar_queue_.clear();
    if (!missing.isEmpty()) {
        // The list runs from oldest to newest, as the span in render_radar also takes it. The last
        // frame is fetched first, so a recent picture is on screen while the older ones load: a,
        // b, c is queued as c, a, b.
        radar_queue_ << missing.takeLast();
        radar_queue_ << missing;
    }
    // Either no frame is listed or the images are already here, so the title and the credit can be
    // written at once.
    if (radar_queue_.isEmpty()) {
        render_radar();
        return;
    }
    radar_loop_->set_placeholder(QStringLiteral("loading radar…"));
    radar_progress();
    // A frame still out from the last list carries on its own chain when it lands.
    if (frame_in_flight_.isEmpty()) fetch_next_frame();
}

// Hides the box but keeps radar_ and frames_. When a later answer succeeds, images that are still
// listed need not be fetched again.
void WetrPanel::radar_failed(const QString& error)
{
    radar_loading_ = false;
    radar_box_->hide();
    radar_hint_->setText(QStringLiteral("radar unavailable — %1").arg(error));
    radar_hint_->show();
    blocks_[int(Block::Radar)]->show();
}

// With 3 images in and 12 addresses listed the title ends in 3/12. An image that could not be
// decoded is not counted, as it does not enter frames_.
void WetrPanel::radar_progress()
{
    radar_box_->set_title(QStringLiteral("radar — observed · loading %1/%2").arg(frames_.size()).arg(radar_urls_.size()));
}

// Fetches one image and leaves the next to frame_arrived. The address stays at the head of the
// queue until that method takes it out, which moves the chain along. A failed request goes the
// same way with empty bytes, so one bad frame does not hold up the rest.
void WetrPanel::fetch_next_frame()
{
    if (radar_queue_.isEmpty()) {
        render_radar();
        return;
    }
    const QString url = radar_queue_.first();
    frame_in_flight_ = url;
    api().get_bytes(*this, url, {}, [this, url](const QByteArray& bytes) { frame_arrived(url, bytes); },
                    [this, url](const ApiError&) { frame_arrived(url, {}); });
}

void WetrPanel::frame_arrived(const QString& url, const QByteArray& bytes)
{
    if (frame_in_flight_ == url) frame_in_flight_.clear();
    // Besides the address just fetched, this covers one that a newer list queued again while its
    // request was still out.
    radar_queue_.removeAll(url);
    const QImage image = decode_frame(bytes);
    // The list may have changed while the image was on its way, so one that is no longer listed is
    // dropped.
    if (!image.isNull() && radar_urls_.contains(url)) {
        frames_.insert(url, image);
        // The first image is shown by itself right away; render_radar sets up the full loop when
        // the queue has run empty.
        if (frames_.size() == 1) radar_loop_->set_frames({image}, false);
    }
    if (!radar_queue_.isEmpty()) {
        radar_progress();
        if (frame_in_flight_.isEmpty()) fetch_next_frame();
    } else {
        render_radar();
    }
}

void WetrPanel::render_radar()
{
    QStringList urls;
    QList<QImage> images;
    // The images are gathered in the order of the list and not of their arrival, since the last
    // one was fetched first. Addresses without an image are left out.
    for (const QString& u : radar_urls_)
        if (const auto it = frames_.constFind(u); it != frames_.constEnd()) {
            urls << u;
            images << *it;
        }
    // The loop gets new frames when the addresses differ from those it already plays. A call made
    // just to bring the title or the credit up to date leaves the running loop alone.
    if (urls != loop_urls_) {
        loop_urls_ = urls;
        radar_loop_->set_frames(images);
    }
    const Json empty = Json::object();
    const Json& r = radar_ ? *radar_ : empty;
    QString title = QStringLiteral("radar — observed precipitation");
    const Json& listed = wire::list(r, "frames");
    if (listed.size() >= 2) {
        const Json* a = wire::member(listed.front(), "ts");
        const Json* b = wire::member(listed.back(), "ts");
        const auto sa = a ? parse_ts(*a) : std::nullopt;
        const auto sb = b ? parse_ts(*b) : std::nullopt;
        const auto ea = sa ? stamp_epoch(*sa) : std::nullopt;
        const auto eb = sb ? stamp_epoch(*sb) : std::nullopt;
        if (ea && eb) {
            // A first stamp of 12:00 and a last one of 12:55 give the words last 55 min. A span of
            // zero or less, or stamps without an offset, leave the title as it is.
            const int span = round_even(double(*eb - *ea) / 60.0);
            if (span > 0) title += QStringLiteral(" · last %1 min").arg(span);
        }
    }
    radar_box_->set_title(title);
    if (urls.isEmpty()) {
        radar_loop_->set_placeholder(QStringLiteral("no radar frames served"));
        radar_credit_->clear();
        return;
    }
    QString area = wire::text_or_empty(r, "area_label");
    if (area.isEmpty()) area = wire::text_or_empty(r, "area");
    if (area.isEmpty()) area = DASH;
    std::optional<double> cadence = wire::number(r, "cadence_seconds");
    if (!cadence || *cadence <= 0) cadence = RADAR_CADENCE_DEFAULT;
    QString credit = wire::text_or_empty(r, "attribution");
    if (credit.isEmpty()) credit = RADAR_CREDIT;
    // The last three texts go in through a single arg call, which fills its placeholders in one
    // pass, so a percent sign inside the credit is not taken for another placeholder.
    radar_credit_->setText(QStringLiteral("%1 composite · %2 frames · %3-min steps — measured, not modelled: the forward look "
                                          "is %4 · the timestamp (local), legend, place labels and coverage circles are "
                                          "MET's own, drawn into every frame · %5")
                               .arg(area.toLower())
                               .arg(urls.size())
                               .arg(shortest(*cadence / 60.0), nowcast_source(), credit));
}

// Clears the radar's data together with its bookkeeping. frame_in_flight_ must go too: an address
// left in it would keep radar_arrived from starting the chain for the new place.
void WetrPanel::reset_radar()
{
    radar_.reset();
    radar_loading_ = false;
    radar_queue_.clear();
    radar_urls_.clear();
    frames_.clear();
    loop_urls_.clear();
    frame_in_flight_.clear();
    if (!grid_) return;
    radar_loop_->clear();
    radar_box_->hide();
    radar_hint_->hide();
}

}  // namespace functions::weather

// ======================================================================================
// climate

namespace functions::weather {

// Puts the chart above a row that holds the decade table and a rail of two small tables. That row
// is climate_fold_, and fold expects the table as its first item and the rail as its second, so
// the order in which they are added counts.
QWidget* WetrPanel::build_climate_page(QWidget* holder)
{
    QWidget* page = scrolled_page(holder, "climate_scroll", "climate_page", this);
    climate_scroll_ = qobject_cast<QScrollArea*>(holder->layout()->itemAt(0)->widget());
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    climate_hint_ = dim_note("climate_hint", page);
    climate_hint_->setText(QStringLiteral("forecast-only: this city is not in config/weather.yaml, so no history is stored — add a "
                                          "config line and the nightly sync backfills 10 years in one call"));
    climate_hint_->hide();
    column->addWidget(climate_hint_);

    climate_box_ = new SectionBox(QStringLiteral("climate — stored daily archive"), nullptr, page);
    climate_box_->setObjectName(QStringLiteral("climate_box"));
    column->addWidget(climate_box_, 3);
    climate_chart_ = new MultiLineChart(MultiLineOptions{.date_axis = true, .crosshair = true, .windowed = true}, climate_box_);
    climate_chart_->setObjectName(QStringLiteral("climate_chart"));
    climate_chart_->setMinimumHeight(CLIMATE_CHART_MIN_H);
    // After a pan the box would name a range that is not the one in sight, so it is blanked.
    // range_label_ keeps the last pick, which the next render_chart and the export still use.
    connect(climate_chart_, &MultiLineChart::window_diverged, this, [this] {
        const QSignalBlocker block(range_box_);
        range_box_->setCurrentIndex(-1);
    });
    climate_box_->set_content(climate_chart_);

    climate_lower_ = new QWidget(page);
    climate_lower_->setObjectName(QStringLiteral("climate_lower"));
    column->addWidget(climate_lower_, 2);
    climate_fold_ = new QBoxLayout(QBoxLayout::LeftToRight, climate_lower_);
    climate_fold_->setContentsMargins(0, 0, 0, 0);
    climate_fold_->setSpacing(16);

    decade_box_ = new SectionBox(QStringLiteral("by decade"), nullptr, climate_lower_);
    decade_box_->setObjectName(QStringLiteral("decade_box"));
    climate_fold_->addWidget(decade_box_, 0, Qt::AlignTop);
    decade_model_ = new BoardModel(decade_columns(), this);
    decade_model_->setObjectName(QStringLiteral("decade_model"));
    decade_table_ = make_table_view(decade_model_, {.export_panel = this, .parent = decade_box_});
    decade_table_->setObjectName(QStringLiteral("decade_table"));
    decade_table_->setItemDelegateForColumn(DECADE_ANOMALY_COLUMN, new RangeBarDelegate(decade_table_, {.origin = 0.0}));
    decade_box_->set_content(decade_table_, true);

    auto* rail = new QWidget(climate_lower_);
    rail->setObjectName(QStringLiteral("climate_rail"));
    climate_fold_->addWidget(rail, 1);
    auto* rail_column = new QVBoxLayout(rail);
    rail_column->setContentsMargins(0, 0, 0, 0);
    rail_column->setSpacing(12);
    screen_model_ = new BoardModel(kv_columns(), this);
    screen_model_->setObjectName(QStringLiteral("screen_model"));
    climate_records_model_ = new BoardModel(record_columns(), this);
    climate_records_model_->setObjectName(QStringLiteral("climate_records_model"));
    rail_column->addWidget(rail_block(QStringLiteral("what is on screen"), screen_model_, "screen_table",this, rail));
    rail_column->addWidget(rail_block(QStringLiteral("records in the archive"), climate_records_model_, "climate_records_table",this, rail));
    rail_column->addStretch(1);
    // The tables' widths follow their rows: the fold is looked at again when they change.
    page->installEventFilter(this);
    return page;
}

// Asks for the history of the current place unless there is no need: the place has no archive, a
// model for its key is held, or a request for that key is under way. An empty model does not count
// as held, so it is asked for again.
void WetrPanel::ensure_archive()
{
    if (!configured()) return;
    const QString key = place_key();
    if (climate_ && !climate_->empty() && history_key_ == key) return;
    if (history_loading_ && *history_loading_ == key) return;
    history_loading_ = key;
    // Marks this request. A later one, a refresh or a change of place raises the counter and makes
    // this answer stale.
    const quint64 serial = ++history_serial_;
    // The body unparsed: the worker below reads it and derives the whole model.
    api().get_bytes(*this, HISTORY_PATH, {{QStringLiteral("location"), key}, {QStringLiteral("start"), MAX_FLOOR}},
                    [this, serial](const QByteArray& body) { history_arrived(body, serial); },
                    [this](const ApiError& e) { history_failed(e); });
}

// With history_loading_ cleared, the next ensure_archive can try again. The ribbon and the records
// are redrawn from what is held, and the error is reported last so that its message stands.
void WetrPanel::history_failed(const ApiError& error)
{
    history_loading_.reset();
    render_ribbon();
    render_records();
    on_api_error(error);
}

// Draws the climate view from the held model when that belongs to this place; otherwise it starts
// the request and leaves the drawing to climate_ready. It uses the climate page's widgets
// unchecked, so that page must have been built.
void WetrPanel::ensure_history()
{
    const bool ok = configured();
    set_shown(climate_box_, ok);
    set_shown(climate_lower_, ok);
    set_shown(climate_hint_, !ok);
    if (!ok) {
        // The chart and the models are emptied although their boxes are hidden, so nothing of a
        // former place is left in them.
        climate_chart_->clear_series();
        decade_model_->set_rows({});
        screen_model_->set_rows({});
        climate_records_model_->set_rows({});
        show_status(QStringLiteral("forecast-only — the archive stores configured locations only"));
        return;
    }
    if (climate_ && !climate_->empty() && history_key_ == place_key()) render_chart();
    else ensure_archive();
}

void WetrPanel::history_arrived(const QByteArray& body, quint64 serial)
{
    // Decades of days: read and derived on a worker, the GUI thread only draws the result.
    // The panel may be gone by the time the model is ready; the pointer tells.
    QThreadPool::globalInstance()->start([self = QPointer<WetrPanel>(this), body, serial]() mutable {
        auto read = std::make_shared<const ClimateRead>(read_climate_archive(body));
        // The result is posted to the application object and not to the panel, which may have been
        // closed meanwhile. The pointer is then tested on the GUI thread, where widgets are
        // deleted, so the panel cannot vanish between the test and the call. The read result is
        // shared and not copied on the way.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [self = std::move(self), read = std::move(read), serial] {
                    if (self) self->climate_ready(*read, serial);
                },
                Qt::QueuedConnection);
    });
}

void WetrPanel::climate_ready(const ClimateRead& read, quint64 serial)
{
    // Read for a place since left, or before a reload asked again: not this panel's any more.
    if (serial != history_serial_ || !history_loading_) return;
    // A body that is not JSON is treated like a failed request and takes the common error path.
    // One of the wrong shape is reported in the status line below.
    if (read.outcome == ClimateRead::Outcome::InvalidJson) {
        history_failed(ApiError{std::nullopt, QStringLiteral("invalid JSON from %1").arg(HISTORY_PATH)});
        return;
    }
    if (read.outcome == ClimateRead::Outcome::Malformed || !read.model) {
        history_loading_.reset();
        show_status(QStringLiteral("history: malformed answer"), true);
        return;
    }
    climate_ = read.model;
    // ensure_archive and ensure_history compare this key with place_key to decide whether the
    // model still fits the place. Without a key in the answer the current one is taken.
    history_key_ = climate_->key.isEmpty() ? place_key() : climate_->key;
    history_loading_.reset();
    // render_chart returns unless the climate view is shown, and the daily and records tables
    // return when their page is not built, so the view need not be tested for them here.
    render_chart();
    render_ribbon();
    render_daily();
    render_records();
    if (view_ == VIEW_FORECAST) render_forecast_status();
}

const climate::NormalTable& WetrPanel::normals() const
{
    // One empty table, shared by all panels, stands in while no model is held, so callers get a
    // valid reference and need no check of their own.
    static const climate::NormalTable none;
    return climate_ ? climate_->normals : none;
}

// Empty for a range without a day count, which callers read as no limit. On 31 May a range of 30
// days gives 1 May.
QString WetrPanel::cutoff_date() const
{
    const std::optional<int> days = range_days(range_label_);
    if (!days) return {};
    return app_clock::today().addDays(-*days).toString(Qt::ISODate);
}

// Gives indexes and not copies, because the dates and the value columns share one index. ISO dates
// sort as text in the order of the calendar, so a string comparison is enough; the cutoff day
// itself is included.
std::vector<std::size_t> WetrPanel::windowed_history() const
{
    std::vector<std::size_t> out;
    if (!climate_) return out;
    const QString cutoff = cutoff_date();
    const std::vector<QString>& dates = climate_->dates;
    out.reserve(dates.size());
    for (std::size_t i = 0; i < dates.size(); ++i)
        if (cutoff.isEmpty() || dates[i] >= cutoff) out.push_back(i);
    return out;
}

// Redraws the whole climate view from the held model: title, lines, window, decades, rail, place
// line and status. A new metric, a new range and a new model all lead here, and nothing is
// fetched. In the other views it returns at once, as their page may be the one that is built and
// not this one.
void WetrPanel::render_chart()
{
    if (view_ != VIEW_CLIMATE || !configured()) return;
    climate_box_->set_title(QStringLiteral("climate — %1 · stored daily archive").arg(place_name()));
    climate_chart_->clear_series();
    // track gathers the extent of the lines added below in x_lo_ and x_hi_. Left empty, they mean
    // that no line was drawn.
    x_lo_.reset();
    x_hi_.reset();
    const auto track = [this](const std::vector<double>& xs) {
        if (xs.empty()) return;
        const auto [lo, hi] = std::minmax_element(xs.begin(), xs.end());
        x_lo_ = x_lo_ ? std::min(*x_lo_, *lo) : *lo;
        x_hi_ = x_hi_ ? std::max(*x_hi_, *hi) : *hi;
    };
    const ClimateMetric& metric = climate_metric(metric_box_->currentText());
    const Json empty = Json::array();
    const QString last_day = climate_ && !climate_->empty() ? climate_->dates.back() : QString();
    // The bridge holds the forecast's past days that are newer than the last archived day, to
    // cover the gap between archive and forecast with provisional values. With no archive held,
    // the past days with a date are all taken.
    std::vector<const Json*> bridge;
    for (const Json& p : forecast_ ? wire::list(*forecast_, "past_days") : empty) {
        const QString d = wire::text_or_empty(p, "date");
        if (!d.isEmpty() && (last_day.isEmpty() || d > last_day)) bridge.push_back(&p);
    }
    // The window's x range, and one point per pixel column at its scale: the lowest and the
    // highest day of each column are drawn, the days between them could not be seen anyway.
    const QString cutoff = cutoff_date();
    // Minus infinity stands for no lower limit: the max with the first point below then leaves
    // that point as the start.
    double window_start = -std::numeric_limits<double>::infinity();
    if (!cutoff.isEmpty())
        if (const std::optional<double> x = iso_to_epoch(cutoff)) window_start = *x;
    double bucket = 0;
    if (climate_) {
        const SeriesPoints& any = climate_->points[std::size_t(metric.series.front().field)];
        if (!any.xs.empty()) {
            const double from = std::max(any.xs.front(), window_start);
            // Seconds per pixel column, taken from the metric's first series and used for the
            // others too. 3650 days are 315,360,000 seconds; over 1000 columns that is 315,360
            // seconds, or 3.65 days in a column. CLIMATE_PLOT_COLUMNS is the least number of
            // columns, for a chart that is still narrow or not laid out yet.
            bucket = (any.xs.back() - from) / double(std::max(climate_chart_->width(), CLIMATE_PLOT_COLUMNS));
        }
    }
    for (const ClimateSeries& s : metric.series) {
        static const SeriesPoints none;
        const SeriesPoints& full = climate_ ? climate_->points[std::size_t(s.field)] : none;
        QString colour;
        if (!full.xs.empty()) {
            const SeriesPoints drawn = decimate_min_max(full.xs, full.ys, bucket);
            colour = climate_chart_->add_series(QString::fromUtf8(s.name), drawn.xs, drawn.ys);
            track(drawn.xs);
        }
        std::vector<double> bx, by;
        for (const Json* b : bridge) {
            const Json* d = wire::member(*b, "date");
            if (!d) continue;
            const std::optional<double> x = iso_to_epoch(*d);
            const std::optional<double> v = wire::number(*b, ARCHIVE_FIELDS[std::size_t(s.field)]);
            if (x.has_value() && v.has_value()) {
                bx.push_back(x.value_or(0.0));
                by.push_back(v.value_or(0.0));
            }
        }
        if (!bx.empty()) {
            // The dashed line begins at the last archived point, so it joins the solid one without
            // a gap. It also takes over that line's colour.
            if (!full.xs.empty()) {
                bx.insert(bx.begin(), full.xs.back());
                by.insert(by.begin(), full.ys.back());
            }
            MultiLineChart::SeriesStyle style;
            style.dashed = true;
            style.color = colour;
            climate_chart_->add_series(QString(), bx, by, style);
            track(bx);
        }
    }
    // The trend: a 10-year mean of whole years.
    static const std::vector<std::pair<int, double>> no_trend;
    const std::vector<std::pair<int, double>>& trend = climate_ ? climate_->trends[std::size_t(metric.trend_field)] : no_trend;
    if (trend.size() >= 2) {
        std::vector<double> tx, ty;
        for (const auto& [year, v] : trend) {
            // A year's value is drawn at 1 July, the middle of the year it stands for.
            tx.push_back(double(QDateTime(QDate(year, 7, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch()));
            ty.push_back(v);
        }
        MultiLineChart::SeriesStyle style;
        style.color = SPARK;
        style.width = 1.4;
        climate_chart_->add_series(QStringLiteral("%1y mean").arg(climate::TREND_WINDOW_YEARS), tx, ty, style);
        track(tx);
    }
    if (climate_chart_->series_count() > 0 && x_lo_) {
        // The lines hold the points before the window as well, so the user can pan back to them;
        // just the visible part starts at the window's edge. When the data begins later than the
        // window, the view starts with the first point.
        double start = *x_lo_;
        start = std::max(start, window_start);
        climate_chart_->set_visible_xrange(start, *x_hi_);
    }
    render_decades();
    const std::vector<std::size_t> shown = windowed_history();
    render_climate_rail(metric.label, int(bridge.size()), int(trend.size()), shown);
    render_place();
    // With no model held, windowed_history gives nothing, so the other branch can use climate_
    // unchecked.
    if (shown.empty()) {
        show_status(QStringLiteral("no stored days in range"));
    } else {
        QString status = QStringLiteral("archive %1 → %2 · %3 days stored")
                             .arg(climate_->dates[shown.front()], climate_->dates[shown.back()])
                             .arg(shown.size());
        if (!bridge.empty()) status += QStringLiteral(" · dashed = provisional past-days");
        show_status(status);
    }
}

void WetrPanel::render_decades()
{
    BoardEntries rows;
    static const std::vector<climate::DecadeRow> none;
    for (const climate::DecadeRow& d : climate_ ? climate_->decades : none) {
        const auto v = [](const std::optional<double>& x) { return x ? QVariant(*x) : QVariant(); };
        BoardRow row;
        row.set(QStringLiteral("decade"), d.decade);
        row.set(QStringLiteral("tmax"), v(d.tmax));
        row.set(QStringLiteral("tmean"), v(d.tmean));
        row.set(QStringLiteral("tmin"), v(d.tmin));
        row.set(QStringLiteral("anomaly"), v(d.anomaly));
        row.set(QStringLiteral("precip"), v(d.precip));
        row.set(QStringLiteral("snow"), v(d.snow));
        row.set(QStringLiteral("hot"), v(d.hot));
        row.set(QStringLiteral("frost"), v(d.frost));
        row.set(QStringLiteral("days"), d.days);
        rows.append(row);
    }
    decade_model_->set_rows(rows);
    set_shown(decade_box_, !rows.isEmpty());
    // The extra bar height keeps a sideways scroll bar from covering the last row when the dock is
    // narrow.
    if (!rows.isEmpty())
        decade_table_->setMinimumHeight(no_scroll_height(decade_table_, int(rows.size())) +
                                        bar_height(decade_table_));
}

void WetrPanel::render_climate_rail(const QString& metric, int bridge_rows, int trend_points,
                                    const std::vector<std::size_t>& shown)
{
    static const std::vector<QString> no_dates;
    const std::vector<QString>& dates = climate_ ? climate_->dates : no_dates;
    // The fetched row counts the whole archive and the shown row the part inside the range, so the
    // two agree when the range covers all that is stored.
    QString fetched = QStringLiteral("%1 days").arg(fmt_fixed(double(dates.size()), 0, true));
    if (const auto span = climate_ ? climate_->span : std::nullopt) fetched += QStringLiteral(" · %1 →").arg(span->first.year());
    screen_model_->set_rows({
        kv_row(QStringLiteral("range"), range_label_),
        kv_row(QStringLiteral("shown"), shown.empty() ? DASH : QStringLiteral("%1 days").arg(fmt_fixed(double(shown.size()), 0, true))),
        kv_row(QStringLiteral("from"), shown.empty() ? DASH
                                                     : dates[shown.front()] + QStringLiteral(" → ") + dates[shown.back()]),
        kv_row(QStringLiteral("metric"), metric),
        kv_row(QStringLiteral("source"), QStringLiteral("ERA5 daily, stored")),
        kv_row(QStringLiteral("bridge"), bridge_rows ? QStringLiteral("%1 provisional days").arg(bridge_rows)
                                                     : QStringLiteral("none — the archive is current")),
        kv_row(QStringLiteral("trend"), trend_points >= 2 ? QStringLiteral("%1 points").arg(trend_points)
                                                          : QStringLiteral("under %1 complete years").arg(climate::TREND_WINDOW_YEARS)),
        kv_row(QStringLiteral("fetched"), fetched),
    });
    BoardEntries records;
    // Derived once from an empty archive and used while no model is held.
    static const std::vector<climate::ArchiveRecord> no_records = climate::archive_records({});
    for (const climate::ArchiveRecord& r : climate_ ? climate_->records : no_records) {
        BoardRow row;
        row.set(QStringLiteral("record"), r.label);
        row.set(QStringLiteral("value"), r.value ? QStringLiteral("%1 %2").arg(QString::number(*r.value, 'g', 6), r.unit) : DASH);
        row.set(QStringLiteral("day"), r.day.isEmpty() ? DASH : r.day);
        records.append(row);
    }
    climate_records_model_->set_rows(records);
    // Comes after the rows are set, since the fixed heights follow their number. The decade table
    // serves merely to measure the scroll bar.
    fit_rail(this, "screen_table", screen_model_->rowCount(), bar_height(decade_table_));
    fit_rail(this, "climate_records_table", int(records.size()), bar_height(decade_table_));
}

}  // namespace functions::weather

// ======================================================================================
// the all-locations board

namespace functions::weather {

// Built like the climate page: the table first and the rail second, in a row that fold can stack.
// The rows are left to render_board.
QWidget* WetrPanel::build_board_page(QWidget* holder)
{
    QWidget* page = scrolled_page(holder, "board_scroll", "board_page", this);
    board_scroll_ = qobject_cast<QScrollArea*>(holder->layout()->itemAt(0)->widget());
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    board_fold_ = new QBoxLayout(QBoxLayout::LeftToRight);
    board_fold_->setSpacing(16);
    column->addLayout(board_fold_);
    column->addStretch(1);

    auto* board_box = new SectionBox(QStringLiteral("all locations — newest stored day"), nullptr, page);
    board_box->setObjectName(QStringLiteral("board_box"));
    board_fold_->addWidget(board_box, 0, Qt::AlignTop);
    board_model_ = new BoardModel(board_columns(), this);
    board_model_->setObjectName(QStringLiteral("board_model"));
    board_table_ = make_table_view(board_model_, {.export_panel = this, .parent = board_box});
    board_table_->setObjectName(QStringLiteral("board_table"));
    board_table_->setItemDelegateForColumn(BOARD_NORM_COLUMN, new RangeBarDelegate(board_table_, {.origin = 0.0}));
    connect(board_table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { open_from_board(index.row()); });
    board_box->set_content(board_table_, true);

    auto* rail = new QWidget(page);
    rail->setObjectName(QStringLiteral("board_rail"));
    board_fold_->addWidget(rail, 1);
    auto* rail_column = new QVBoxLayout(rail);
    rail_column->setContentsMargins(0, 0, 0, 0);
    rail_column->setSpacing(12);
    extremes_model_ = new BoardModel(extreme_columns(), this);
    extremes_model_->setObjectName(QStringLiteral("extremes_model"));
    coverage_model_ = new BoardModel(kv_columns(), this);
    coverage_model_->setObjectName(QStringLiteral("coverage_model"));
    rail_column->addWidget(rail_block(QStringLiteral("today across the board"), extremes_model_, "extremes_table",this, rail));
    rail_column->addWidget(rail_block(QStringLiteral("archive coverage"), coverage_model_, "coverage_table",this, rail));
    rail_column->addStretch(1);
    page->installEventFilter(this);
    return page;
}

// Rebuilds the table, the rail, the place line and the status from locations_. Callers see to it
// that the list is the one asked for with the archive. The board page must have been built, as its
// models and table are used unchecked.
void WetrPanel::render_board()
{
    const Json empty = Json::array();
    const Json& entries = locations_ ? *locations_ : empty;
    // board_rows_ holds the location rows without the group bands, so tick_clocks can go through
    // them without testing for bands.
    board_rows_.clear();
    BoardEntries rows;
    const QDateTime now = app_clock::now_utc();
    // The bands and the coverage figures share this test, so their counts add up: a location is
    // synced when it has a latest object with something in it.
    const auto synced = [](const Json& e) {
        const Json& latest = wire::object_or_empty(e, "latest");
        return latest.is_object() && !latest.empty();
    };
    for (const auto& [group, members] : by_group(entries)) {
        const int n = int(members.size());
        const int s = int(std::count_if(members.begin(), members.end(), [&](const Json* e) { return synced(*e); }));
        // A group of three with two stored days reads 3 locations · 2 synced; a group of one takes
        // the singular.
        rows.append(SectionRow{group.toUpper(), QStringLiteral("%1 %2 · %3 synced")
                                                    .arg(n)
                                                    .arg(n == 1 ? QStringLiteral("location") : QStringLiteral("locations"))
                                                    .arg(s)});
        for (const Json* e : members) {
            const Json& latest = wire::object_or_empty(*e, "latest");
            const Json* offset = wire::member(*e, "utc_offset_seconds");
            BoardRow row;
            row.set(QStringLiteral("name"), wire::text_or_empty(*e, "name"));
            row.set(QStringLiteral("country"), wire::text_or_empty(*e, "country"));
            row.set(QStringLiteral("local"), offset ? fmt_clock(*offset, now) : DASH);
            // Kept in the row beside the finished clock text, so tick_clocks can work out the time
            // again without the JSON.
            row.set(QStringLiteral("offset"), raw(*e, "utc_offset_seconds"));
            row.set(QStringLiteral("date"), wire::text_or_empty(latest, "date"));
            row.set(QStringLiteral("tmax"), raw(latest, "temp_max"));
            row.set(QStringLiteral("tmin"), raw(latest, "temp_min"));
            row.set(QStringLiteral("tmean"), raw(latest, "temp_mean"));
            row.set(QStringLiteral("norm"), raw(*e, "anomaly_temp_mean"));
            row.set(QStringLiteral("precip"), raw(latest, "precipitation_mm"));
            row.set(QStringLiteral("wind"), raw(latest, "wind_speed_max"));
            const Json* first = wire::member(*e, "first_obs_date");
            const std::optional<QDate> first_day = first ? climate::to_day(*first) : std::nullopt;
            row.set(QStringLiteral("archive"), first_day ? QVariant(first_day->year()) : QVariant());
            // Set for a location without a readable first date, to mark the empty archive cell;
            // the other rows carry no colour of their own.
            if (!first_day) row.set(QStringLiteral("archive_colour"), AMBER_DIM);
            rows.append(row);
            board_rows_.append(row);
        }
    }
    board_model_->set_rows(rows);
    // Every location shows; the page scrolls, not the board.
    board_table_->setMinimumHeight(no_scroll_height(board_table_, int(rows.size())) + bar_height(board_table_));

    // rail
    const auto extreme = [&](const QString& what, ExtremeCells cells) {
        BoardRow r;
        r.set(QStringLiteral("what"), what);
        r.set(QStringLiteral("where"), cells.where);
        r.set(QStringLiteral("value"), cells.value);
        return r;
    };
    extremes_model_->set_rows({
        extreme(QStringLiteral("warmest"), extreme_cells(entries, "temp_max", QStringLiteral("°C"), true)),
        extreme(QStringLiteral("coldest"), extreme_cells(entries, "temp_min", QStringLiteral("°C"), false)),
        extreme(QStringLiteral("wettest"), extreme_cells(entries, "precipitation_mm", QStringLiteral("mm"), true)),
        extreme(QStringLiteral("windiest"), extreme_cells(entries, "wind_speed_max", QStringLiteral("km/h"), true)),
        extreme(QStringLiteral("most above normal"), anomaly_cells(entries, true)),
        extreme(QStringLiteral("most below normal"), anomaly_cells(entries, false)),
    });
    int with_data = 0, with_normal = 0;
    QString newest;
    std::optional<QDate> earliest;
    for (const Json& e : entries) {
        if (synced(e)) ++with_data;
        if (wire::number(e, "normal_temp_mean")) ++with_normal;
        const QString d = wire::text_or_empty(wire::object_or_empty(e, "latest"), "date");
        // ISO dates compare as text in calendar order, and an empty string sorts before them, so a
        // location without a stored day cannot win.
        if (d > newest) newest = d;
        if (const Json* f = wire::member(e, "first_obs_date"))
            if (const auto day = climate::to_day(*f); day && (!earliest || *day < *earliest)) earliest = day;
    }
    const int total = int(entries.size());
    coverage_model_->set_rows({
        kv_row(QStringLiteral("locations"), QString::number(total)),
        kv_row(QStringLiteral("with a stored day"), QString::number(with_data)),
        kv_row(QStringLiteral("newest stored day"), newest.isEmpty() ? DASH : newest),
        kv_row(QStringLiteral("archive reaches"), earliest ? QStringLiteral("%1 →").arg(earliest->year()) : DASH),
        kv_row(QStringLiteral("with a %1–%2 normal").arg(climate::NORMAL_BASE.first).arg(climate::NORMAL_BASE.second),
               QStringLiteral("%1 of %2").arg(with_normal).arg(total)),
    });
    fit_rail(this, "extremes_table", extremes_model_->rowCount(), bar_height(board_table_));
    fit_rail(this, "coverage_table", coverage_model_->rowCount(), bar_height(board_table_));
    render_place();
    show_status(QStringLiteral("%1/%2 locations with stored data · stored archive only").arg(with_data).arg(total));
}

// Works out the local times again from the offsets kept in board_rows_, with no request. The other
// views are skipped. The column is refreshed when at least one text has changed, so a tick that
// alters nothing costs no redraw.
void WetrPanel::tick_clocks()
{
    if (view_ != VIEW_ALL || board_rows_.isEmpty()) return;
    const QDateTime now = app_clock::now_utc();
    bool changed = false;
    for (BoardRow& row : board_rows_) {
        const QVariant offset = row.value(QStringLiteral("offset"));
        const QString text = offset.isValid() ? fmt_clock(offset, now) : DASH;
        if (row.value(QStringLiteral("local")).toString() != text) {
            row.set(QStringLiteral("local"), text);
            changed = true;
        }
    }
    if (changed) board_model_->refresh_column(BOARD_LOCAL_COLUMN);
}

// Where the model gives no entry for the row, or the entry has no name, the double-click does
// nothing. Otherwise load_location leaves the board for the forecast of that place.
void WetrPanel::open_from_board(int row)
{
    const std::optional<BoardRow> entry = board_model_->entry_at(row);
    if (!entry) return;
    const QString name = entry->value(QStringLiteral("name")).toString();
    if (!name.isEmpty()) load_location(name);
}

QString WetrPanel::export_basename() const
{
    // The time of the export goes into the name, to the second, so exports made one after the
    // other get different names.
    QString place = view_ == VIEW_ALL ? QStringLiteral("ALL") : place_name().toUpper();
    QString stem = QStringLiteral("WETR_%1_%2").arg(place, app_clock::now_local().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    for (QChar& c : stem) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
        // Keeps ASCII letters, digits, the underscore and the hyphen; a space or an accented
        // letter becomes an underscore. São Paulo thus gives WETR_S_O_PAULO_ followed by the time.
        if (!keep) c = QLatin1Char('_');
    }
    return stem;
}

}  // namespace functions::weather
