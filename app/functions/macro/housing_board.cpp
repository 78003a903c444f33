/*
 * Runs a board panel from a recipe: a main table, a rail of side tables and, where the recipe has
 * overlays, a chart. build() makes the widgets; refresh() drops the stored answers and asks for
 * the latest values, the histories and the year-on-year readings separately. Each answer goes into
 * its own map and asks for a render, which rebuilds the rows from what has arrived so far, so one
 * failed part does not hold back the rest. Drawing is put off while an answer is handled, so a
 * burst of answers is drawn once.
 */
#include "functions/macro/housing_board.h"

#include <QComboBox>
#include <QDateTime>
#include <QRegularExpression>
#include <QTableView>
#include <QTimeZone>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/api_client.h"
#include "core/formatters.h"
#include "core/wire.h"
#include "functions/macro/curve_country_box.h"
#include "payloads/macro_loader.h"
#include "widgets/blocks.h"
#include "widgets/combo_sizing.h"
#include "widgets/elided_label.h"
#include "widgets/multi_line_chart.h"
#include "widgets/rail_scroll.h"
#include "widgets/sparkline_delegate.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"

namespace functions::macro {
namespace {

// Below this the board scrolls sideways rather than holding a quarter-screen dock wide.
constexpr int BOARD_MIN_WIDTH = 340;
// Below this the body stacks the rail under the board (and its chart).
constexpr int FOLD_WIDTH = 1100;

// Midnight is taken in UTC, so a point's place on the date axis does not depend on the machine's
// time zone.
double epoch_of(const QDate& d) { return double(d.startOfDay(QTimeZone::utc()).toSecsSinceEpoch()); }

// Gives -1 when the recipe has no such column, and build() then sets no delegate for it.
int column_of(const ColumnSpecs& columns, const QString& key)
{
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns[i].key == key) return int(i);
    return -1;
}

}  // namespace

ColumnSpec housing_text_column(const QString& key, const QString& title) { return ColumnSpec{key, title}; }

ColumnSpec housing_price_column(const QString& key, const QString& title)
{
    return ColumnSpec{.key = key, .title = title, .align = QStringLiteral("right"),
                      .formatter = [](const QVariant& v) { return fmt_price(v); }};
}

ColumnSpec housing_int_column(const QString& key, const QString& title)
{
    return ColumnSpec{.key = key, .title = title, .align = QStringLiteral("right"),
                      .formatter = [](const QVariant& v) { return fmt_int(v); }};
}

ColumnSpec housing_pct_column(const QString& key, const QString& title)
{
    return ColumnSpec{.key = key, .title = title, .align = QStringLiteral("right"),
                      .formatter = [](const QVariant& v) { return fmt_signed_pct_direct(v); }, .updown = true};
}

ColumnSpec housing_figure_column(const QString& key, const QString& title)
{
    return ColumnSpec{.key = key, .title = title, .align = QStringLiteral("right")};
}

// build() finds this column by its key to give it the sparkline delegate, so the key here and the
// one there must stay the same.
ColumnSpec housing_spark_column()
{
    return ColumnSpec{.key = QStringLiteral("spark"), .title = QStringLiteral("10Y"),
                      .formatter = [](const QVariant& v) { return fmt_spark(v); }};
}

// A missing value shows the missing text and takes no sign colour, so it cannot pass for a zero
// change.
StatItem housing_pct_item(const QString& label, std::optional<double> value)
{
    if (!value) return StatItem{label, MISSING_TEXT};
    return StatItem{label, fmt_signed_pct_direct(*value), sign_colour(*value)};
}

// No value becomes an invalid variant, which keeps a missing figure apart from a real 0.
QVariant housing_cell(std::optional<double> value) { return value ? QVariant(*value) : QVariant(); }

// ---------------------------------------------------------------------------------------

HousingBoard::~HousingBoard() = default;

// Reads the recipe's columns, overlays, rail and notes once, so the recipe must be complete before
// this runs. The models are made here and render() fills them, so this comes before the first
// refresh().
void HousingBoard::build()
{
    // Built from the panel down: every widget is made in the widget it stays in, so it is
    // styled once, where it lives (a styled widget moved to another parent is styled again,
    // with everything inside it).
    frame_ = begin_panel(this, recipe_.title);
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());
    frame_.toolbar->addWidget(::reload_button(this));

    model_ = new BoardModel(recipe_.columns, this);
    model_->setObjectName(QStringLiteral("board"));
    const bool chart = !recipe_.overlays.isEmpty();
    QWidget* left = nullptr;
    QVBoxLayout* column = nullptr;
    // With a chart, the table and the chart share a left column of their own. Without one, the
    // table goes straight into the frame.
    if (chart) {
        left = new QWidget(this);
        column = new QVBoxLayout(left);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        frame_.add_board(left, 2);
    }
    view_ = make_table_view(model_, {.export_panel = this, .fit_height = chart, .parent = chart ? left : this});
    view_->setObjectName(QStringLiteral("board_view"));
    if (const int spark = column_of(recipe_.columns, QStringLiteral("spark")); spark >= 0)
        view_->setItemDelegateForColumn(spark, new SparklineDelegate(view_));
    // The recipe names the column drawn as value bars; a key that matches no column leaves the
    // board without them.
    if (const int yy = column_of(recipe_.columns, recipe_.bar_key); yy >= 0)
        view_->setItemDelegateForColumn(yy, new ValueBarDelegate(view_));
    hug_sideways(view_, BOARD_MIN_WIDTH);
    connect(view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) { open_series(index); });

    if (chart) {
        column->addWidget(view_, 0, Qt::AlignLeft);
        column->addWidget(build_overlay_block(left), 1);
    } else {
        frame_.add_board(view_, 0);
    }
    build_rail(frame_.add_rail_area());
    frame_.fold_below(FOLD_WIDTH, {2, 1});
    status_ = end_panel(frame_, recipe_.footnote);
}

// Makes one model per block and appends it to rail_models_ in recipe order, row by row. render()
// pairs the lists from rail_rows() with these models by position alone, so both must keep the same
// order.
void HousingBoard::build_rail(RailScroll* area)
{
    auto* rail = new QWidget(area->viewport());
    rail->setObjectName(QStringLiteral("rail"));
    auto* layout = new QVBoxLayout(rail);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Handed over while empty: the area sizes and lays out what it is given at once, and the
    // rail is laid out for real when the panel shows.
    area->set_content(rail);
    for (const QList<HousingRailBlock>& row : recipe_.rail) {
        QWidget* boxes = block_row_in(rail);
        layout->addWidget(boxes);
        for (const HousingRailBlock& block : row) {
            auto* model = new BoardModel(block.columns, this);
            model->setObjectName(block.name);
            SectionBox* box = side_block_in(block.title, boxes);
            box->setObjectName(block.name + QStringLiteral("_box"));
            add_to_block_row(boxes, box);
            QTableView* view = make_table_view(model, {.export_panel = this, .fit_height = true, .parent = side_host(box)});
            view->setObjectName(block.name + QStringLiteral("_view"));
            // A rail table keeps all its rows; where they do not fit, the rail scrolls.
            view->setSizePolicy(view->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
            add_to_side_block(box, view);
            rail_models_ << model;
        }
    }
    layout->addStretch(1);
}

QWidget* HousingBoard::build_overlay_block(QWidget* parent)
{
    auto* box = new SectionBox(recipe_.chart_title, nullptr, parent);
    box->setObjectName(QStringLiteral("chart_box"));
    auto* host = new QWidget(box);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    box->set_content(host);
    overlay_combo_ = new QComboBox(host);
    overlay_combo_->setObjectName(QStringLiteral("overlay_combo"));
    for (const HousingOverlay& o : recipe_.overlays) overlay_combo_->addItem(o.label);
    adjust_to_contents(overlay_combo_);
    layout->addWidget(overlay_combo_, 0, Qt::AlignLeft);
    chart_ = new MultiLineChart({.date_axis = true}, host);
    chart_->setObjectName(QStringLiteral("chart"));
    chart_->setMinimumHeight(160);
    layout->addWidget(chart_, 1);
    overlay_note_ = new ElidedLabel(host);
    overlay_note_->setObjectName(QStringLiteral("chartNote"));
    layout->addWidget(overlay_note_);
    // Connected after the choices are added: the first item added changes the current index, which
    // would otherwise start a fetch and a plot while the panel is still being built.
    connect(overlay_combo_, &QComboBox::currentIndexChanged, this, [this] { overlay_changed(); });
    return box;
}

QLabel* HousingBoard::status_label() const { return status_; }

QAbstractItemModel* HousingBoard::main_model() const { return model_; }

// The keys whose histories the board asks for. Computed rows are left out, as nothing is fetched
// under their keys. A key that stands on two rows is listed twice, and write_status() then counts
// it twice on both sides.
QStringList HousingBoard::board_keys() const
{
    QStringList out;
    for (const HousingSection& s : recipe_.sections)
        for (const HousingRow& r : s.rows)
            if (!r.computed) out << r.key;
    return out;
}

// A recipe may give the request list outright, and then nothing is added to it. Otherwise the list
// is gathered: with A and B on the board and overlays that draw B and C, C is added once and B is
// not repeated.
QStringList HousingBoard::latest_keys() const
{
    if (!recipe_.latest_request_keys.isEmpty()) return recipe_.latest_request_keys;
    const QStringList board = board_keys();
    QStringList out = board;
    out << recipe_.extra_level_keys << recipe_.yoy_keys << recipe_.latest_only_keys;
    // The chart's keys that are not on the board, once each.
    QStringList chart_only;
    for (const HousingOverlay& o : recipe_.overlays)
        for (const auto& [key, legend] : o.series)
            if (!board.contains(key) && !chart_only.contains(key)) chart_only << key;
    return out << chart_only;
}

// True once nothing asked for is still open and the result has been drawn. A failed part counts as
// finished, so one error does not keep the board unsettled.
bool HousingBoard::settled() const
{
    // Drawn too: answers that landed together are drawn on the next pass of the event loop.
    if (render_turn_.pending()) return false;
    if (!latest_arrived_ && !failed_parts_.contains(QStringLiteral("latest"))) return false;
    // Choosing another overlay adds keys to this set, so a settled board can become unsettled
    // again until they are answered.
    for (const QString& key : requested_levels_)
        if (!levels_.contains(key) && !failed_parts_.contains(key)) return false;
    for (const QString& key : recipe_.yoy_keys)
        if (!yoy_answered_.contains(key) && !failed_parts_.contains(key)) return false;
    return true;
}

// Forgets the stored answers and asks again. The tables are not cleared here, so the old rows stay
// on show until the first render. requested_levels_ must be emptied too, because fetch_levels()
// skips the keys it holds.
void HousingBoard::refresh()
{
    latest_.clear();
    latest_arrived_ = false;
    levels_.clear();
    requested_levels_.clear();
    yoy_.clear();
    yoy_answered_.clear();
    errors_.clear();
    failed_parts_.clear();
    show_status(HOUSING_LOADING);

    QueryParams query;
    // A recipe with a category asks by country and category; the others send their keys as one
    // comma-separated list.
    if (!recipe_.latest_category.isEmpty())
        query = {{QStringLiteral("country"), recipe_.latest_country}, {QStringLiteral("category"), recipe_.latest_category}};
    else
        query = {{QStringLiteral("keys"), latest_keys().join(QLatin1Char(','))}};
    api().get(
        *this, QStringLiteral("/v1/macro/latest"), query, [this](const Json& rows) { arrived([&] { _latest_arrived_cb(rows); }); },
        [this](const ApiError& e) { arrived([&] { _part_failed(QStringLiteral("latest"), e.text()); }); });
    // The lists may share keys, and the overlay often draws what the board shows. fetch_levels()
    // remembers what was sent, so each history is asked for once per refresh.
    for (const QString& key : board_keys()) fetch_levels(key);
    for (const QString& key : recipe_.extra_level_keys) fetch_levels(key);
    for (const QString& key : recipe_.yoy_keys) fetch_yoy(key);
    ensure_overlay_loaded();
}

void HousingBoard::fetch_levels(const QString& key)
{
    // The key stays in the set after a failure as well, so choosing an overlay again does not
    // repeat a failed request; the next refresh() does.
    if (requested_levels_.contains(key)) return;
    requested_levels_.insert(key);
    // The inner lambda captures by reference, which holds because arrived() runs it before it
    // returns. The key is copied into the outer one, since the answer comes after this call has
    // ended.
    api().get(
        *this, ::macro::observations_path(key), [this, key](const Json& answer) { arrived([&] { _levels_arrived(key, answer); }); },
        [this, key](const ApiError& e) { arrived([&] { _part_failed(key, e.text()); }); });
}

// Asks the same path as the levels but with the year-on-year transform. The result is kept in its
// own map because both answers can belong to one key.
void HousingBoard::fetch_yoy(const QString& key)
{
    api().get(
        *this, ::macro::observations_path(key), QueryParams{{QStringLiteral("transform"), QStringLiteral("yoy")}},
        [this, key](const Json& answer) { arrived([&] { _yoy_arrived(key, answer); }); },
        [this, key](const ApiError& e) { arrived([&] { _part_failed(key, e.text()); }); });
}

// Rows that do not parse are passed over, and a later row replaces an earlier one with the same
// key. An empty array is a valid answer. On a failure latest_arrived_ stays false, and settled()
// goes by the failed part instead.
void HousingBoard::_latest_arrived_cb(const Json& rows)
{
    latest_.clear();
    if (rows.is_array()) {
        for (const Json& row : rows)
            if (std::optional<::macro::MacroLatestRow> r = ::macro::MacroLatestRow::from_json(row)) latest_.insert(r->key, *r);
        // Rows none of which names its key came in another shape than the catalogue's.
        if (!rows.empty() && latest_.isEmpty()) {
            _part_failed(QStringLiteral("latest"), QStringLiteral("unexpected answer"));
            return;
        }
    } else {
        _part_failed(QStringLiteral("latest"), QStringLiteral("unexpected answer"));
        return;
    }
    latest_arrived_ = true;
    render();
}

void HousingBoard::_levels_arrived(const QString& key, const Json& answer)
{
    // The shape is checked first, so a malformed answer is reported as a failure and not stored as
    // a history without points.
    if (!housing_observations_shaped(answer)) {
        _part_failed(key, QStringLiteral("unexpected answer"));
        return;
    }
    levels_.insert(key, housing_level_points(answer));
    // The chart is drawn with the board: once for the histories that land in one turn.
    if (const HousingOverlay* o = current_overlay())
        if (o->partners.contains(key) || std::any_of(o->series.begin(), o->series.end(), [&key](const auto& s) { return s.first == key; }))
            overlay_due_ = true;
    render();
}

void HousingBoard::_yoy_arrived(const QString& key, const Json& answer)
{
    if (!housing_observations_shaped(answer)) {
        _part_failed(key, QStringLiteral("unexpected answer"));
        return;
    }
    // The answer is noted even when it yields no reading. settled() needs to know that it came,
    // while yoy_value() goes on giving none for the key.
    yoy_answered_.insert(key);
    if (const std::optional<double> v = housing_yoy_reading(answer)) yoy_.insert(key, *v);
    render();
}

// The part's name goes to settled() and the text to the status line, where the same message is
// kept once. Rendering here shows the error even if nothing else has arrived.
void HousingBoard::_part_failed(const QString& part, const QString& error)
{
    failed_parts_.insert(part);
    const QString text = QStringLiteral("%1: %2").arg(part, error);
    if (!errors_.contains(text)) errors_ << text;
    render();
}

std::optional<double> HousingBoard::latest_value(const QString& key) const
{
    const auto it = latest_.constFind(key);
    return it == latest_.constEnd() ? std::nullopt : it->value;
}

QString HousingBoard::latest_date(const QString& key) const
{
    const auto it = latest_.constFind(key);
    return it == latest_.constEnd() ? QString() : it->date;
}

// None when the key has no row; otherwise the change from the row's previous value to its current
// one.
std::optional<double> HousingBoard::latest_change_pct(const QString& key) const
{
    const auto it = latest_.constFind(key);
    if (it == latest_.constEnd()) return std::nullopt;
    return housing_pct(it->value, it->prev_value);
}

// Null means no history is held for the key; an empty list means one came without points, and
// callers have to check for both. The pointer is into levels_ and must not be kept past the next
// change to it.
const HousingPoints* HousingBoard::levels(const QString& key) const
{
    const auto it = levels_.constFind(key);
    return it == levels_.constEnd() ? nullptr : &*it;
}

std::optional<double> HousingBoard::yoy_value(const QString& key) const
{
    const auto it = yoy_.constFind(key);
    return it == yoy_.constEnd() ? std::nullopt : std::optional<double>(*it);
}

// Fills a row from the latest values first and the history second. Later inserts overwrite, so
// where both give a column, the history's figure stands; without points the latest figures remain.
QVariantMap HousingBoard::board_row(const HousingRow& row) const
{
    QVariantMap out;
    out.insert(recipe_.label_key, row.label);
    // A computed row, or a key that yields no command, carries none.
    if (const QString command = row.computed ? QString() : housing_command(row.key); !command.isEmpty()) out.insert(QStringLiteral("command"), command);
    const auto latest = latest_.constFind(row.key);
    const bool stale = latest != latest_.constEnd() && latest->stale;
    const QString mark = stale ? HOUSING_STALE_MARK : QString();
    if (latest != latest_.constEnd()) {
        out.insert(QStringLiteral("idx"), latest->value ? QVariant(*latest->value) : QVariant());
        out.insert(QStringLiteral("date"), housing_period_label(latest->date, row.cadence) + mark);
    }
    if (const HousingPoints* points = levels(row.key); points && !points->empty()) {
        QVariantMap moves = housing_moves(*points, recipe_.moves, row.cadence);
        // The history's date replaces the one set above together with its mark, so the stale mark
        // is added again here.
        moves.insert(QStringLiteral("date"), moves.value(QStringLiteral("date")).toString() + mark);
        for (auto it = moves.constBegin(); it != moves.constEnd(); ++it) out.insert(it.key(), it.value());
    }
    return out;
}

// While the handler runs, the render() it calls becomes a request for a later turn. The flag is
// down again before that turn comes, so the drawing then goes ahead.
void HousingBoard::arrived(const std::function<void()>& handle)
{
    deferred_ = true;
    handle();
    deferred_ = false;
}

void HousingBoard::render()
{
    // Answers that land together are drawn once, on the next pass of the event loop.
    if (deferred_) {
        render_turn_.request();
        return;
    }
    // Until the latest values, a history or an error is in, the loading text stays. A year-on-year
    // reading alone does not draw the board.
    if (!latest_arrived_ && levels_.isEmpty() && errors_.isEmpty()) return;
    BoardEntries rows;
    QHash<QString, QVariantMap> by_key;
    for (const HousingSection& section : recipe_.sections) {
        QList<QVariantMap> built;
        // The section's rows are built before its heading is placed, because the heading's figure
        // is worked out from them. by_key gathers the rows of all sections for the rail and the
        // ribbon, which are therefore filled afterwards.
        for (const HousingRow& row : section.rows) {
            built << make_board_row(row);
            by_key.insert(row.key, built.back());
        }
        rows.push_back(SectionRow{section.title, band_stat(built)});
        for (const QVariantMap& row : built) rows.push_back(BoardRow(row));
    }
    // Only what changed is refilled (the ribbon leaves figures it shows already as they are).
    model_->set_rows_if_changed(rows);
    const QList<BoardEntries> rail = rail_rows(by_key);
    // value(i) gives an empty list where there is no entry for a table, so that table is emptied
    // and does not keep old rows.
    for (qsizetype i = 0; i < rail_models_.size(); ++i) rail_models_[i]->set_rows_if_changed(rail.value(i));
    frame_.set_stats(ribbon_items(by_key));
    write_status();
    // The chart is redrawn when a history it uses has arrived; other answers leave it as it is.
    if (overlay_due_) {
        overlay_due_ = false;
        plot_overlay();
    }
}

// With 18 of 20 histories holding points and two stale rows, the line starts with 18/20 and goes
// on to 2 stale, then the errors. The stale count runs over all the latest rows, including keys
// that are not on the board. One error is enough to mark the line as an error.
void HousingBoard::write_status()
{
    const QStringList keys = board_keys();
    int with_history = 0;
    for (const QString& key : keys)
        if (const HousingPoints* p = levels(key); p && !p->empty()) ++with_history;
    QStringList pieces{QStringLiteral("%1/%2 %3 with history").arg(with_history).arg(keys.size()).arg(recipe_.history_noun)};
    int stale = 0;
    for (const ::macro::MacroLatestRow& r : latest_)
        if (r.stale) ++stale;
    if (stale > 0) pieces << QStringLiteral("%1 stale").arg(stale);
    pieces += errors_;
    show_status(pieces.join(HOUSING_SEP), !errors_.isEmpty());
}

// Null when the recipe has no overlays. Before the box exists, or while it has no choice, the
// first overlay stands in.
const HousingOverlay* HousingBoard::current_overlay() const
{
    if (recipe_.overlays.isEmpty()) return nullptr;
    const int at = overlay_combo_ ? overlay_combo_->currentIndex() : 0;
    return &recipe_.overlays[at >= 0 && at < recipe_.overlays.size() ? at : 0];
}

// Histories already held are drawn at once. Those asked for here set overlay_due_ when they land,
// and the chart is drawn again then.
void HousingBoard::overlay_changed()
{
    ensure_overlay_loaded();
    plot_overlay();
}

// The partners' histories are asked for along with the lines', and blank partner names are
// skipped. Keys already requested cost nothing, so this can be called on each change of choice.
void HousingBoard::ensure_overlay_loaded()
{
    if (const HousingOverlay* o = current_overlay())
    {
        for (const auto& [key, legend] : o->series) fetch_levels(key);
        for (const QString& key : o->partners)
            if (!key.isEmpty()) fetch_levels(key);
    }
}

// A position past the end gives a blank key, for which none is returned unless a history is held
// under it. The points are returned as a copy, so rebasing a line leaves the stored levels
// unchanged.
std::optional<HousingPoints> HousingBoard::overlay_line(const HousingOverlay& overlay, qsizetype at) const
{
    const HousingPoints* p = levels(overlay.series.value(at).first);
    if (!p || p->empty()) return std::nullopt;
    return *p;
}

void HousingBoard::plot_overlay()
{
    const HousingOverlay* o = current_overlay();
    if (!o || !chart_) return;
    QList<HousingPoints> series;
    bool loading = false;
    for (qsizetype i = 0; i < o->series.size(); ++i) {
        std::optional<HousingPoints> line = overlay_line(*o, i);
        loading = loading || !line;
        // A line without points still takes its place, so that series[i] keeps matching
        // o->series[i] and its legend.
        series << (line ? std::move(*line) : HousingPoints{});
    }
    chart_->clear_series();
    // The chart has been cleared by now and stays empty if one line has no points: the lines are
    // drawn together or not at all.
    if (loading) {
        overlay_note_->setText(o->note + HOUSING_SEP + HOUSING_LOADING);
        return;
    }
    QString note = o->note;
    if (o->rebase) {
        // The base month is worked out from all the lines together, which is why this waits until
        // each has points. If there is no such month the chart stays empty and the note stands
        // alone.
        const HousingRebase rebase = housing_rebase_month(series);
        note = housing_rebase_note(rebase);
        if (!rebase.month) {
            overlay_note_->setText(note);
            return;
        }
        for (HousingPoints& s : series) s = housing_rebased(s, *rebase.month);
    }
    for (qsizetype i = 0; i < series.size(); ++i) {
        // Checked again because rebasing may have changed what a line holds.
        if (series[i].empty()) continue;
        std::vector<std::pair<double, double>> xy;
        xy.reserve(series[i].size());
        for (const auto& [d, v] : series[i]) xy.emplace_back(epoch_of(d), v);
        chart_->add_points(o->series[i].second, xy);
    }
    if (chart_->series_count() > 0) chart_->autofit();
    overlay_note_->setText(note);
}

// Passes on the command stored in the row; a row without one does nothing.
void HousingBoard::open_series(const QModelIndex& index)
{
    if (!index.isValid()) return;
    const QString command = model_->command_at(index.row());
    if (!command.isEmpty()) emit command_requested(command);
}

}  // namespace functions::macro
