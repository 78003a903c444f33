#include "functions/weather/wetr_panel.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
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
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "core/api_client.h"
#include "core/palette.h"
#include "core/settings.h"
#include "core/wire.h"
#include "functions/weather/weather_format.h"
#include "payloads/climate_archive.h"
#include "widgets/bar_chart.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/dual_axis_chart.h"
#include "widgets/elided_label.h"
#include "widgets/export.h"
#include "widgets/image_loop.h"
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
constexpr int PLACE_MIN_WIDTH = 200;
// The tool look's side padding and border, with a little air.
constexpr int VIEW_BUTTON_PADDING = 24;

const QStringList METRICS = {QStringLiteral("Temperature °C"), QStringLiteral("Precipitation mm"),
                             QStringLiteral("Snowfall cm"), QStringLiteral("Wind km/h"),
                             QStringLiteral("Radiation MJ/m²")};

// A wire value as a board cell's raw value: numbers as numbers, text as text, the rest none.
QVariant raw(const Json& parent, const char* key)
{
    const Json* v = wire::member(parent, key);
    if (!v || v->is_null()) return {};
    if (v->is_number()) return v->get<double>();
    if (v->is_string()) return QString::fromStdString(v->get<std::string>());
    return {};
}

// A note under a block: dim, word-wrapping.
QLabel* dim_note(const char* name)
{
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    set_tone(label, TONE_CAPTION);
    return label;
}

// The height that shows `rows` rows and the header without a scroll bar.
int no_scroll_height(const QTableView* view, int rows)
{
    return view->horizontalHeader()->sizeHint().height() + rows * ROW_HEIGHT + 2 * view->frameWidth();
}

bool is_night(const std::optional<Stamp>& stamp)
{
    return stamp && (stamp->time.hour() < DAY_START_HOUR || stamp->time.hour() >= DAY_END_HOUR);
}

// Whether a member is there but not text: a server fault, not a missing value.
bool wrong_text(const Json& parent, const char* key)
{
    const Json* v = wire::member(parent, key);
    return v && !v->is_null() && !v->is_string();
}

// Whether any entry of the list has a member of the wrong kind.
bool any_wrong_text(const Json& list, const char* key)
{
    return std::any_of(list.begin(), list.end(), [key](const Json& e) { return wrong_text(e, key); });
}

// A table's CSV lines without its header line.
QString without_header(const QString& csv)
{
    const qsizetype end = csv.indexOf(QStringLiteral("\r\n"));
    return end < 0 ? QString() : csv.mid(end + 2);
}

}  // namespace

WetrPanel::WetrPanel(ApiClient& api, QWidget* parent) : WetrPanel(api, nullptr, parent) {}

WetrPanel::WetrPanel(ApiClient& api, AccountSettings* settings, QWidget* parent)
    : Panel(this, api, parent), settings_(settings), view_(VIEW_FORECAST), range_label_(DEFAULT_RANGE),
      layout_mode_(RUNG_STACK)
{
    resolved_ = std::make_unique<Json>(Json::object());
    build_toolbar_and_pages();
    apply_view_widgets();

    reload_timer_ = new QTimer(this);
    reload_timer_->setObjectName(QStringLiteral("reload_timer"));
    reload_timer_->setInterval(REFRESH_MS);
    connect(reload_timer_, &QTimer::timeout, this, [this] { reload(); });
    reload_timer_->start();
    // The radar list and the board's clocks belong to views built later; their timers run so
    // those views find them, and act on nothing yet.
    radar_timer_ = new QTimer(this);
    radar_timer_->setObjectName(QStringLiteral("radar_timer"));
    radar_timer_->setInterval(RADAR_REFRESH_MS);
    radar_timer_->start();
    clock_timer_ = new QTimer(this);
    clock_timer_->setObjectName(QStringLiteral("clock_timer"));
    clock_timer_->setInterval(CLOCK_MS);
    clock_timer_->start();
}

WetrPanel::~WetrPanel() = default;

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
    connect(range_box_, &QComboBox::currentTextChanged, this, [this](const QString& r) { range_label_ = r; });
    range_group_ = captioned(QStringLiteral("range"), range_box_);
    frame.toolbar->addWidget(range_group_);

    ribbon_ = frame.ribbon();
    ribbon_->setObjectName(QStringLiteral("ribbon"));

    stack_ = new QStackedWidget;
    stack_->setObjectName(QStringLiteral("views_stack"));
    stack_->addWidget(build_forecast_page());
    stack_->addWidget(not_yet_page(QStringLiteral("climate_page"),
                                   QStringLiteral("The climate view is not available yet in this version.")));
    stack_->addWidget(not_yet_page(QStringLiteral("board_page"),
                                   QStringLiteral("The all-locations board is not available yet in this version.")));
    frame.outer->addWidget(stack_, 1);

    status_ = end_panel(frame, forecast_footnote());
    status_->setObjectName(QStringLiteral("status"));
    footnote_ = frame.footnote;
    footnote_->setObjectName(QStringLiteral("footnote"));
}

QWidget* WetrPanel::not_yet_page(const QString& name, const QString& text)
{
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* column = new QVBoxLayout(page);
    auto* label = new QLabel(text);
    label->setObjectName(name + QStringLiteral("_note"));
    label->setWordWrap(true);
    set_tone(label, TONE_CAPTION);
    column->addWidget(label);
    column->addStretch(1);
    return page;
}

QWidget* WetrPanel::build_forecast_page()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("forecast_page"));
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
    // Filled once the nowcast is drawn; until then the note says so and no empty chart shows.
    nowcast_chart_->hide();
    nowcast_note_ = dim_note("nowcast_note");
    nowcast_note_->setText(QStringLiteral("the precipitation nowcast and the radar loop are not available yet in this version"));
    nowcast_column->addWidget(nowcast_chart_, 1);
    nowcast_column->addWidget(nowcast_note_);
    nowcast_box_ = new SectionBox(QStringLiteral("nowcast"), nowcast);
    nowcast_box_->setObjectName(QStringLiteral("nowcast_box"));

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
    hourly_table_ = make_table_view(hourly_model_, {.export_panel = this});
    hourly_table_->setObjectName(QStringLiteral("hourly_table"));
    hourly_table_b_ = make_table_view(hourly_model_b_, {.export_panel = this});
    hourly_table_b_->setObjectName(QStringLiteral("hourly_table_b"));
    for (QTableView* t : {hourly_table_, hourly_table_b_}) {
        t->setColumnHidden(HOURLY_SNOW_COLUMN, true);
        t->setItemDelegateForColumn(HOURLY_PROB_COLUMN, new ValueBarDelegate(t, {.maximum = 100.0, .neutral = true}));
    }
    hourly_table_b_->hide();
    auto* halves = new QWidget;
    auto* halves_row = new QHBoxLayout(halves);
    halves_row->setContentsMargins(0, 0, 0, 0);
    halves_row->setSpacing(12);
    halves_row->addWidget(hourly_table_, 0, Qt::AlignLeft | Qt::AlignTop);
    halves_row->addWidget(hourly_table_b_, 0, Qt::AlignLeft | Qt::AlignTop);
    halves_row->addStretch(1);
    hourly_box_ = new SectionBox(QStringLiteral("next 48h — hourly"), halves, nullptr, {.align_left = true});
    hourly_box_->setObjectName(QStringLiteral("hourly_box"));
    hourly_box_->hide();

    // outlook
    daily_model_ = new BoardModel(daily_columns(), this);
    daily_model_->setObjectName(QStringLiteral("daily_model"));
    daily_table_ = make_table_view(daily_model_, {.export_panel = this, .fit_height = true});
    daily_table_->setObjectName(QStringLiteral("daily_table"));
    daily_table_->setColumnHidden(DAILY_SNOW_COLUMN, true);
    daily_table_->setItemDelegateForColumn(
        DAILY_RANGE_COLUMN, new RangeBarDelegate(daily_table_, {.tint = [](double c) { return QVariant(temp_ramp(c)); }}));
    daily_table_->setItemDelegateForColumn(DAILY_NORM_COLUMN, new ValueBarDelegate(daily_table_, {.neutral = true}));
    daily_box_ = new SectionBox(QStringLiteral("16-day outlook"), daily_table_, nullptr, {.align_left = true});
    daily_box_->setObjectName(QStringLiteral("daily_box"));

    // archive context
    auto* archive_cell = new QWidget;
    archive_cell->setObjectName(QStringLiteral("archive_cell"));
    auto* archive_column = new QVBoxLayout(archive_cell);
    archive_column->setContentsMargins(0, 0, 0, 0);
    archive_column->setSpacing(4);
    auto* records = new QWidget;
    auto* records_column = new QVBoxLayout(records);
    records_column->setContentsMargins(0, 0, 0, 0);
    records_column->setSpacing(2);
    records_model_ = new BoardModel(record_columns(), this);
    records_model_->setObjectName(QStringLiteral("records_model"));
    records_table_ = make_table_view(records_model_, {.export_panel = this, .fit_height = true});
    records_table_->setObjectName(QStringLiteral("records_table"));
    records_note_ = dim_note("records_note");
    records_column->addWidget(records_table_, 0, Qt::AlignLeft);
    records_column->addWidget(records_note_);
    records_box_ = new SectionBox(QStringLiteral("archive context"), records);
    records_box_->setObjectName(QStringLiteral("records_box"));
    records_hint_ = dim_note("records_hint");
    records_hint_->hide();
    records_hint_->setMinimumWidth(RADAR_MIN_W - 60);
    archive_column->addWidget(records_box_);
    archive_column->addWidget(records_hint_);
    archive_column->addStretch(1);

    blocks_ = {nowcast_box_, hourly_chart_box_, radar_cell, hourly_box_, daily_box_, archive_cell};
    // Built on the stack rung; the first resize of the viewport picks the real one.
    layout_mode_.clear();
    apply_layout(RUNG_STACK);

    forecast_scroll_ = new QScrollArea;
    forecast_scroll_->setObjectName(QStringLiteral("forecast_scroll"));
    forecast_scroll_->setWidgetResizable(true);
    forecast_scroll_->setFrameShape(QFrame::NoFrame);
    forecast_scroll_->setWidget(page);
    page->setAutoFillBackground(false);
    forecast_scroll_->viewport()->setAutoFillBackground(false);
    forecast_scroll_->viewport()->installEventFilter(this);
    return forecast_scroll_;
}

// --- the layout ladder ----------------------------------------------------------------

bool WetrPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (forecast_scroll_ && watched == forecast_scroll_->viewport() && event->type() == QEvent::Resize) {
        const QString rung = layout_rung(static_cast<QResizeEvent*>(event)->size().width(), layout_mode_);
        if (rung != layout_mode_) {
            // After the resize is through: moving blocks inside the resize would resize again.
            QTimer::singleShot(0, this, [this, rung] {
                if (forecast_scroll_ && layout_rung(forecast_scroll_->viewport()->width(), layout_mode_) == rung)
                    apply_layout(rung);
            });
        }
    }
    return Panel::eventFilter(watched, event);
}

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
    for (int r = 0; r < GRID_ROWS; ++r) grid_->setRowStretch(r, r < stretches.size() ? stretches[r] : 0);
    for (int col = 0; col < 3; ++col) grid_->setColumnStretch(col, col == stretch_column(rung) ? 1 : 0);
    layout_mode_ = rung;
    render_hourly_rows();
}

// --- arguments, views and places ------------------------------------------------------

void WetrPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    static_cast<void>(security);
    QStringList words;
    for (const QString& w : args)
        if (!w.trimmed().isEmpty()) words << w.trimmed();
    QString view = VIEW_FORECAST;
    if (!words.isEmpty() && RANGES.contains(words.last().toUpper())) {
        range_label_ = words.takeLast().toUpper();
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
    if (words.size() == 1 && words.first().toUpper() == BOARD_ARG) {
        view = VIEW_ALL;
        words.clear();
    }
    const QString query = words.join(QLatin1Char(' '));
    if (!query.isEmpty() && query != query_) reset_place();
    if (!query.isEmpty()) query_ = query;
    if (query_.isEmpty()) {
        const QString remembered = settings().value(LOCATION_SETTING).toString().trimmed();
        query_ = remembered.isEmpty() ? FALLBACK_LOCATION : remembered;
    }
    if (!query.isEmpty()) search_->setText(query);
    view_ = view;
    apply_view_widgets();
    Panel::set_context(std::nullopt, args);
}

void WetrPanel::apply_view_widgets()
{
    const int index = int(VIEWS.indexOf(view_));
    if (QAbstractButton* b = view_group_->buttons().value(index)) b->setChecked(true);
    set_shown(metric_group_, view_ == VIEW_CLIMATE);
    set_shown(range_group_, view_ == VIEW_CLIMATE);
    set_shown(ribbon_, view_ == VIEW_FORECAST);
    footnote_->setText(view_ == VIEW_ALL ? board_footnote() : view_ == VIEW_CLIMATE ? climate_footnote() : forecast_footnote());
    render_place();
    stack_->setCurrentIndex(std::max(0, index));
}

void WetrPanel::set_view(const QString& view, bool load)
{
    view_ = view;
    apply_view_widgets();
    emit title_changed(display_title());
    if (!load) return;
    if (view_ == VIEW_ALL) {
        if (!locations_ || !locations_archive_) request_locations();
        return;
    }
    if (!forecast_) {
        reload();
        return;
    }
    if (view_ == VIEW_FORECAST) render_forecast_status();
}

void WetrPanel::reset_place()
{
    forecast_.reset();
    resolved_ = std::make_unique<Json>(Json::object());
    archive_.clear();
    normals_.clear();
    radar_loop_->clear();
    blocks_[int(Block::Radar)]->hide();
}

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
    show_status(QStringLiteral("loading…"));
    if (!locations_ || view_ == VIEW_ALL) request_locations();
    if (view_ == VIEW_ALL) return;
    api().get(*this, FORECAST_PATH, {{QStringLiteral("location"), query_}},
              [this](const Json& answer) { forecast_arrived(answer); },
              [this](const ApiError& e) { on_api_error(e); });
}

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
        if (!archive) {
            request_locations();
            return;
        }
        render_place();
        show_status(QStringLiteral("%1 configured locations").arg(locations_->size()));
    }
}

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
    if (search_->isVisible()) search_menu_->popup(search_->mapToGlobal(QPoint(0, search_->height())));
}

void WetrPanel::forecast_arrived(const Json& answer)
{
    // Every member may be missing; one of the wrong kind is a server fault, not an empty block.
    const bool malformed = !answer.is_object() || wrong_text(wire::object_or_empty(answer, "location"), "name") ||
                           any_wrong_text(wire::list(answer, "hourly"), "ts") ||
                           any_wrong_text(wire::list(answer, "days"), "date");
    if (malformed) {
        show_status(QStringLiteral("forecast: malformed answer"), true);
        return;
    }
    forecast_ = std::make_unique<Json>(answer);
    resolved_ = std::make_unique<Json>(wire::object_or_empty(answer, "location"));
    remember_location();
    render_place();
    render_ribbon();
    render_hourly();
    render_daily();
    render_records();
    emit title_changed(display_title());
    if (view_ == VIEW_FORECAST) render_forecast_status();
    else show_status(QString());
}

void WetrPanel::remember_location()
{
    QString value = wire::text_or_empty(*resolved_, "key");
    if (value.isEmpty()) value = wire::text_or_empty(*resolved_, "name");
    if (!value.isEmpty()) settings().setValue(LOCATION_SETTING, value);
}

// --- rendering ------------------------------------------------------------------------

QString WetrPanel::place_name() const
{
    const QString name = wire::text_or_empty(*resolved_, "name");
    return name.isEmpty() ? query_ : name;
}

bool WetrPanel::configured() const { return wire::boolean(*resolved_, "configured").value_or(false); }

void WetrPanel::render_place()
{
    QStringList parts;
    if (view_ == VIEW_ALL) {
        parts << QStringLiteral("All locations");
        if (locations_ && !locations_->empty()) parts << QStringLiteral("%1 configured").arg(locations_->size());
        parts << QStringLiteral("newest stored day");
    } else if (view_ == VIEW_CLIMATE) {
        QString head = place_name() + QStringLiteral(" — climate");
        if (const auto span = climate::archive_span(archive_))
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
    place_->setMinimumWidth(std::min(QFontMetrics(bold).horizontalAdvance(place_->text()) + 22, PLACE_MIN_WIDTH));
}

QString WetrPanel::anomaly_cell(const Json& day) const
{
    const std::optional<double> mean = climate::day_mean(day);
    if (!mean) return DASH;
    const std::optional<double> a = climate::anomaly(normals_, wire::text_or_empty(day, "date"), *mean);
    return a ? fmt_signed1(*a) + QStringLiteral(" °C") : DASH;
}

QString WetrPanel::archive_cell() const
{
    if (!configured()) return QStringLiteral("no archive (ad-hoc)");
    const auto span = climate::archive_span(archive_);
    if (!span) return QStringLiteral("not synced");
    return QStringLiteral("%1 →").arg(span->first.year());
}

void WetrPanel::render_ribbon()
{
    const Json empty = Json::object();
    const Json& forecast = forecast_ ? *forecast_ : empty;
    const Json& current = wire::object_or_empty(forecast, "current");
    const Json& days = wire::list(forecast, "days");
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

void WetrPanel::render_hourly()
{
    const Json empty = Json::array();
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

void WetrPanel::render_hourly_rows()
{
    if (!hourly_model_) return;
    const Json empty = Json::array();
    const Json& hours = forecast_ ? wire::list(*forecast_, "hourly") : empty;
    const bool board = layout_mode_ == RUNG_BOARD;
    const std::size_t split = board ? std::min<std::size_t>(HALF_HOURS, hours.size()) : hours.size();

    const auto rows_of = [](const Json& list, std::size_t from, std::size_t to) {
        BoardEntries rows;
        // Each run of hours with one calendar date (as written in the stamps) gets a band.
        std::size_t i = from;
        while (i < to) {
            const Json* ts = wire::member(list[i], "ts");
            const std::optional<Stamp> first = ts ? parse_ts(*ts) : std::nullopt;
            std::size_t j = i;
            std::vector<const Json*> day;
            while (j < to) {
                const Json* tj = wire::member(list[j], "ts");
                const std::optional<Stamp> s = tj ? parse_ts(*tj) : std::nullopt;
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

void WetrPanel::render_daily()
{
    const Json empty = Json::array();
    const Json& days = forecast_ ? wire::list(*forecast_, "days") : empty;
    BoardEntries rows;
    for (std::size_t i = 0; i < days.size(); ++i) {
        const Json& d = days[i];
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
        row.set(QStringLiteral("range"), QVariantList{lo ? QVariant(*lo) : QVariant(), hi ? QVariant(*hi) : QVariant()});
        const std::optional<double> mean = climate::day_mean(d);
        const std::optional<double> norm = mean ? climate::anomaly(normals_, wire::text_or_empty(d, "date"), *mean)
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

void WetrPanel::render_records()
{
    if (!configured() || archive_.empty()) {
        records_box_->hide();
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
    for (const climate::ArchiveRecord& r : climate::archive_records(archive_)) {
        BoardRow row;
        row.set(QStringLiteral("record"), r.label);
        row.set(QStringLiteral("value"), r.value ? QStringLiteral("%1 %2").arg(QString::number(*r.value, 'g', 6), r.unit) : DASH);
        row.set(QStringLiteral("day"), r.day.isEmpty() ? DASH : r.day);
        rows.append(row);
    }
    records_model_->set_rows(rows);
    records_table_->setMinimumHeight(no_scroll_height(records_table_, int(rows.size())));
    QString note = QStringLiteral("records in the stored ERA5 history");
    if (const auto span = climate::archive_span(archive_))
        note += JOIN + span->first.toString(Qt::ISODate) + QStringLiteral(" → ") + span->second.toString(Qt::ISODate);
    note += JOIN + QStringLiteral("%1 days stored").arg(fmt_fixed(double(archive_.size()), 0, true));
    note += JOIN + QStringLiteral("the %1–%2 normal is the anomaly base").arg(climate::NORMAL_BASE.first).arg(climate::NORMAL_BASE.second);
    records_note_->setText(note);
}

void WetrPanel::render_forecast_status()
{
    if (!forecast_) return;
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

std::optional<QString> WetrPanel::export_content() const
{
    if (view_ != VIEW_FORECAST) return std::nullopt;
    if (hourly_model_->rowCount() > 0) {
        QString csv = table_to_csv(*hourly_model_);
        if (hourly_model_b_->rowCount() > 0) csv += without_header(table_to_csv(*hourly_model_b_));
        return csv;
    }
    if (daily_model_->rowCount() > 0) return table_to_csv(*daily_model_);
    return std::nullopt;
}

}  // namespace functions::weather
