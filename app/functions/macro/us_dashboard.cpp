/*
 * Turns a recipe of sections, chart presets and rail blocks into a dashboard and keeps it in step
 * with the series a MacroLoader collects. build makes the loader and widgets and must run before
 * the other methods that use them. refresh starts the loader, whose callback asks for a render on
 * a later turn of the event loop. render then rebuilds the board rows, rail, ribbon, chart and
 * status from whatever has arrived, so a partly loaded dashboard is a normal state. The loader's
 * levels, latest and errors are the shared source for all of these.
 */
#include "functions/macro/us_dashboard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPen>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "analytics/macro_series.h"
#include "core/palette.h"
#include "functions/macro/curve_country_box.h"
#include "widgets/board_model.h"
#include "widgets/combo_sizing.h"
#include "widgets/elided_label.h"
#include "widgets/hover_select.h"
#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot_items.h"
#include "widgets/plot/view_box.h"
#include "widgets/rail_scroll.h"
#include "widgets/sparkline_delegate.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"

namespace functions::macro {
namespace {

// Below this a board scrolls sideways rather than holding a narrow dock wide.
constexpr int BOARD_MIN_WIDTH = 360;
// Caps each rail block, so long values cannot make the rail take width from the board and chart.
constexpr int RAIL_MAX_WIDTH = 300;
const QString LOADING = QStringLiteral("loading\u2026");

// The board, the chart block and the rail. Where the board and the rail fit side by side the
// rail runs down the right of both; in a narrower dock the board takes the whole width and the
// rail sits beside the chart under it, so the board's names and figures stay whole.
class DashBody : public QWidget {
public:
    // Made first, in its panel; its parts are made in it and handed over with set_parts.
    explicit DashBody(QWidget* parent) : QWidget(parent)
    {
        grid_ = new QGridLayout(this);
        grid_->setContentsMargins(0, 0, 0, 0);
        grid_->setHorizontalSpacing(16);
        grid_->setVerticalSpacing(12);
        // Spare width goes to the first column and spare height to the second row, where the chart
        // sits in both arrangements.
        grid_->setColumnStretch(0, 1);
        grid_->setRowStretch(1, 1);
    }

    void set_parts(QWidget* board, QWidget* charts, QWidget* rail)
    {
        board_ = board;
        charts_ = charts;
        rail_ = rail;
        place(false);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // A resize can come before set_parts has supplied the widgets, and there is nothing to
        // measure until then.
        if (!board_) return;
        // With a board hint of 700, spacing of 16 and a rail hint of 300, the parts need 1016
        // pixels: a width of 1015 is narrow, 1016 is not.
        const bool narrow = board_->sizeHint().width() + grid_->horizontalSpacing() + rail_->sizeHint().width() > width();
        // The grid is rebuilt only when the answer flips, not on every resize step.
        if (narrow != narrow_) place(narrow);
    }

private:
    void place(bool narrow)
    {
        narrow_ = narrow;
        // All three leave the grid before any is added again, so no widget keeps its old cell or
        // span. They stay children of this body throughout.
        for (QWidget* w : {board_, charts_, rail_}) grid_->removeWidget(w);
        if (narrow) {
            grid_->addWidget(board_, 0, 0, 1, 2, Qt::AlignLeft);
            grid_->addWidget(charts_, 1, 0);
            grid_->addWidget(rail_, 1, 1);
        } else {
            grid_->addWidget(board_, 0, 0, Qt::AlignLeft);
            grid_->addWidget(charts_, 1, 0);
            grid_->addWidget(rail_, 0, 1, 2, 1);
        }
    }

    QWidget* board_ = nullptr;
    QWidget* charts_ = nullptr;
    QWidget* rail_ = nullptr;
    QGridLayout* grid_ = nullptr;
    bool narrow_ = false;
};

// Returns -1 when the recipe has no such column; callers test for that before installing a
// delegate.
int column_of(const ColumnSpecs& columns, const QString& key)
{
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns[i].key == key) return int(i);
    return -1;
}

}  // namespace

QString us_dash_spark_text(const QVariant& v) { return fmt_spark(v); }

UsDashboard::~UsDashboard() = default;

void UsDashboard::build()
{
    // Answers that land in one pass of the event loop are drawn once, on the next pass.
    loader_ = std::make_unique<::macro::MacroLoader>(api(), *this, [this] { render_soon(); });

    frame_ = begin_panel(this, recipe_.title);
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());
    reload_ = ::reload_button(this);
    frame_.toolbar->addWidget(reload_);
    shading_ = new QCheckBox(QStringLiteral("NBER shading"));
    shading_->setObjectName(QStringLiteral("shading_box"));
    shading_->setChecked(true);
    frame_.toolbar->addWidget(shading_);

    // Built from the body down: every widget is made in the widget it stays in, so it is
    // styled once, where it lives.
    auto* body = new DashBody(this);
    frame_.add_board(body, 1);

    board_ = new BoardModel(recipe_.columns, this);
    board_->setObjectName(QStringLiteral("board"));
    board_view_ = make_table_view(board_, {.export_panel = this, .fit_height = true, .parent = body});
    board_view_->setObjectName(QStringLiteral("board_view"));
    // The view does not take ownership of a column delegate, so the delegate is given the view as
    // its parent and is deleted with it.
    if (const int spark = column_of(recipe_.columns, QStringLiteral("spark")); spark >= 0)
        board_view_->setItemDelegateForColumn(spark, new SparklineDelegate(board_view_));
    if (recipe_.dlong_bars)
        if (const int dlong = column_of(recipe_.columns, QStringLiteral("dlong")); dlong >= 0)
            board_view_->setItemDelegateForColumn(dlong, new ValueBarDelegate(board_view_));
    install_double_click_drill(board_view_, this);
    hug_sideways(board_view_, BOARD_MIN_WIDTH);

    auto* chart_box = new SectionBox(recipe_.chart_title, nullptr, body);
    chart_box->setObjectName(QStringLiteral("chart_box"));
    auto* charts = new QWidget(chart_box);
    auto* charts_layout = new QVBoxLayout(charts);
    charts_layout->setContentsMargins(0, 0, 0, 0);
    charts_layout->setSpacing(4);
    chart_box->set_content(charts);
    preset_ = new QComboBox(charts);
    preset_->setObjectName(QStringLiteral("preset_box"));
    // The first item added moves the current index from -1 to 0. The box is connected to plot only
    // at the end of build, so this does not start a plot before the chart and note exist.
    for (const UsDashPreset& p : recipe_.presets) preset_->addItem(p.label);
    adjust_to_contents(preset_);
    chart_ = new MultiLineChart({.date_axis = true, .crosshair = true}, charts);
    chart_->setObjectName(QStringLiteral("chart"));
    chart_->setMinimumHeight(160);
    note_ = new ElidedLabel(charts);
    note_->setObjectName(QStringLiteral("chartNote"));
    charts_layout->addWidget(preset_, 0, Qt::AlignLeft);
    charts_layout->addWidget(chart_, 1);
    charts_layout->addWidget(note_);

    auto* area = new RailScroll(true, body);
    auto* rail = new QWidget(area->viewport());
    auto* rail_layout = new QVBoxLayout(rail);
    rail_layout->setContentsMargins(0, 0, 0, 0);
    rail_layout->setSpacing(12);
    // Handed over while empty: the area sizes and lays out what it is given at once.
    area->set_content(rail);
    for (const UsDashBlock& b : recipe_.rail) {
        QWidget* row = block_row_in(rail);
        rail_layout->addWidget(row);
        auto [box, pairs] = kv_box(b.title, b.rows, row);
        select_values_on_hover(pairs);
        box->setObjectName(b.name);
        if (!b.note.isEmpty()) box->set_note(b.note);
        box->setMaximumWidth(RAIL_MAX_WIDTH);
        // Kept in recipe order; render hands this list to fill_rail, which therefore depends on
        // the order of recipe_.rail.
        rail_ << pairs;
        add_to_block_row(row, box);
    }
    rail_layout->addStretch(1);
    body->set_parts(board_view_, chart_box, area);

    status_ = end_panel(frame_, recipe_.footnote);

    connect(preset_, &QComboBox::currentIndexChanged, this, [this] { plot(); });
    connect(shading_, &QCheckBox::toggled, this, [this] { apply_shading(); });
}

QLabel* UsDashboard::status_label() const { return status_; }

QAbstractItemModel* UsDashboard::main_model() const { return board_; }

// The keys of the board rows in section order, with repeats kept. The loader, settled and
// write_status work from this list, so adding a row to the recipe extends all three.
QStringList UsDashboard::keys() const
{
    QStringList out;
    for (const UsDashSection& s : recipe_.sections)
        for (const UsDashRow& r : s.rows) out << r.spec.key;
    return out;
}

// Gives an empty series both for a key that has not arrived and for one that arrived without
// points. leg_wait looks in levels to tell the two apart.
Series UsDashboard::points(const QString& key) const { return loader_->levels.value(key); }

std::optional<double> UsDashboard::newest(const QString& key) const
{
    const auto it = loader_->levels.constFind(key);
    if (it == loader_->levels.constEnd() || it->empty()) return std::nullopt;
    return it->back().second;
}

QString UsDashboard::newest_date(const QString& key) const
{
    const auto it = loader_->levels.constFind(key);
    if (it == loader_->levels.constEnd() || it->empty()) return MISSING_TEXT;
    return ::macro::epoch_to_iso(it->back().first);
}

bool UsDashboard::failed(const QString& part) const
{
    // The colon and space end the name, so asking about US.CPI does not match an error that begins
    // with US.CPI.CORE. Errors must start with the key, or with \"latest\", in this form to be
    // found.
    const QString prefix = part + QStringLiteral(": ");
    return std::any_of(loader_->errors.begin(), loader_->errors.end(), [&](const QString& e) { return e.startsWith(prefix); });
}

// True once each part has either arrived or failed and no render is waiting. An arrived but empty
// series counts as arrived. The recession series is added by hand because keys() lists board rows
// only.
bool UsDashboard::settled() const
{
    if (render_turn_.pending()) return false;
    if (!loader_->latest_arrived && !failed(QStringLiteral("latest"))) return false;
    QStringList parts = keys();
    parts << ::macro::RECESSION_KEY;
    for (const QString& key : parts)
        if (!loader_->levels.contains(key) && !failed(key)) return false;
    return true;
}

void UsDashboard::refresh()
{
    show_status(LOADING);
    loader_->start(keys());
}

void UsDashboard::add_cells(QVariantMap&, const UsDashRow&) const {}

QVariantMap UsDashboard::row_of(const UsDashRow& spec) const
{
    QVariantMap row = ::macro::series_row(spec.spec, points(spec.spec.key), recipe_.spark);
    // Runs before the stale mark is added, so a date cell written by add_cells gets the mark as
    // well.
    add_cells(row, spec);
    const auto latest = loader_->latest.constFind(spec.spec.key);
    if (latest != loader_->latest.constEnd() && latest->stale && row.contains(QStringLiteral("date")))
        row.insert(QStringLiteral("date"), row.value(QStringLiteral("date")).toString() + QStringLiteral(" \u26a0"));
    return row;
}

Series UsDashboard::leg_points(const QString& key) const { return points(key); }

QString UsDashboard::leg_wait(const QString& key) const
{
    // Failure is tested first, then arrival without points; what remains is still on its way.
    if (failed(key)) return QStringLiteral("%1 failed").arg(key);
    if (loader_->levels.contains(key)) return QStringLiteral("no %1 stored").arg(key);
    return LOADING;
}

void UsDashboard::render_soon() { render_turn_.request(); }

void UsDashboard::render()
{
    // With no answer and no error yet, the loading text from refresh stays in place instead of an
    // empty board.
    if (!loader_->latest_arrived && loader_->levels.isEmpty() && loader_->errors.isEmpty()) return;
    BoardEntries rows;
    for (const UsDashSection& section : recipe_.sections) {
        // The rows of a section are built before its heading is added, because band_stat sums them
        // up for the heading.
        QList<QVariantMap> built;
        for (const UsDashRow& spec : section.rows) built << row_of(spec);
        rows.push_back(SectionRow{section.title, band_stat(built)});
        for (const QVariantMap& row : built) rows.push_back(BoardRow(row));
    }
    board_->set_rows(rows);
    fill_rail(rail_);
    frame_.set_stats(ribbon_items());
    plot();
    write_status();
}

void UsDashboard::plot()
{
    if (recipe_.presets.isEmpty()) return;
    const int index = std::clamp(preset_->currentIndex(), 0, int(recipe_.presets.size()) - 1);
    const UsDashPreset& preset = recipe_.presets[index];
    // leg_points returns by value, so the re-indexing below changes these copies and leaves the
    // loader's levels untouched.
    QList<Series> legs;
    // What the lines are drawn from: a render that changes none of it (another series
    // arriving) leaves the chart as it is.
    QList<double> drawn_from{double(index)};
    for (const auto& [key, legend] : preset.legs) {
        legs.push_back(leg_points(key));
        const Series& s = legs.back();
        // One empty leg withholds the whole preset. Clearing also empties plotted_, so the lines
        // are drawn afresh when the leg comes in.
        if (s.empty()) {
            clear_plot();
            note_->setText(preset.note + US_DASH_SEP + leg_wait(key));
            return;
        }
        double sum = 0.0;
        for (const auto& [x, y] : s) sum += y;
        // Five numbers per leg after the preset index, so two legs give 11. The sum catches a
        // revised value in the middle of a series that the ends and the size would not show.
        drawn_from << double(s.size()) << s.front().first << s.back().first << s.back().second << sum;
    }
    if (drawn_from == plotted_) {
        // Shading is not among the compared numbers, so it is brought up to date even when the
        // lines stay.
        apply_shading();
        return;
    }
    clear_plot();
    // Set after clear_plot, which empties it.
    plotted_ = drawn_from;
    QString note = preset.note;
    QList<bool> drawn(legs.size(), true);
    if (preset.rebased) {
        // Every leg divided by its own value on the first date all legs hold; a leg that
        // reads 0 there cannot be re-indexed and is left out.
        std::optional<double> first;
        if (!legs.isEmpty()) {
            // Starts with the dates of the first leg and narrows them by each further leg. Dates
            // 1, 2, 3 against 2, 3, 4 leave 2, 3, and 2 becomes the base date. Both lists must
            // ascend, since j only moves forward.
            std::vector<double> shared;
            for (const auto& [x, y] : legs.front()) shared.push_back(x);
            for (qsizetype i = 1; i < legs.size(); ++i) {
                std::vector<double> next;
                std::size_t j = 0;
                for (const double x : shared) {
                    while (j < legs[i].size() && legs[i][j].first < x) ++j;
                    if (j < legs[i].size() && legs[i][j].first == x) next.push_back(x);
                }
                shared = std::move(next);
            }
            if (!shared.empty()) first = shared.front();
        }
        // Without a common date every leg is dropped, and the note says so once however many legs
        // are affected.
        bool refused = !first.has_value();
        for (qsizetype i = 0; i < legs.size(); ++i) {
            if (!first) {
                drawn[i] = false;
                continue;
            }
            const auto at = std::find_if(legs[i].begin(), legs[i].end(), [&](const SeriesPoint& p) { return p.first == *first; });
            const double base = at == legs[i].end() ? 0.0 : at->second;
            if (base == 0.0) {
                drawn[i] = false;
                refused = true;
                continue;
            }
            // A base of 250 and a later value of 260 give 104; the base date itself becomes 100.
            for (SeriesPoint& p : legs[i]) p.second = p.second / base * 100.0;
        }
        if (refused) note += US_DASH_SEP + QStringLiteral("cannot re-index");
    }
    for (qsizetype i = 0; i < legs.size(); ++i)
        if (drawn[i]) chart_->add_points(preset.legs[i].second, legs[i]);
    if (preset.reference) {
        QPen pen(QColor(AMBER_DIM), 0, Qt::DashLine);
        pen.setCosmetic(true);
        // Part of the fit, so the trigger or the zero line shows whichever side the data sit on.
        reference_ = chart_->view_box()->add_infinite_line(Qt::Horizontal, *preset.reference, pen, false);
        // The front and back points exist because empty legs returned earlier, but a preset with a
        // reference must have at least one leg. The extents have to be set before autofit below.
        const Series& first = legs.front();
        chart_->set_extra_extents(first.front().first, first.back().first, *preset.reference, *preset.reference);
    }
    if (chart_->series_count() > 0) chart_->autofit();
    note_->setText(note);
    apply_shading();
}

void UsDashboard::clear_plot()
{
    // The line was added through the view box, so it is removed there. Resetting the pointer keeps
    // a second clear from removing it twice.
    if (reference_) {
        chart_->view_box()->remove_item(reference_);
        reference_ = nullptr;
    }
    chart_->clear_series();
    // A new comparison list holds at least the preset index, so it cannot equal this empty one and
    // the next complete preset is drawn.
    plotted_.clear();
}

void UsDashboard::apply_shading()
{
    // Unchecking the box yields an empty list, which removes the bands. The comparison below
    // avoids setting the same spans again on each render.
    const std::vector<std::pair<double, double>> spans =
        shading_->isChecked() ? loader_->recession_spans() : std::vector<std::pair<double, double>>{};
    if (spans != chart_->shading_spans()) chart_->set_shading(spans);
}

void UsDashboard::write_status()
{
    QStringList pieces;
    const QStringList list = keys();
    if (const qsizetype stale = loader_->stale_keys(list).size(); stale > 0) pieces << QStringLiteral("%1 stale").arg(stale);
    int live = 0;
    for (const QString& key : list)
        if (!points(key).empty()) ++live;
    // While series are arriving this doubles as progress, such as 12/40, and it disappears once
    // every row has points.
    if (live < list.size()) pieces << QStringLiteral("%1/%2 series with history").arg(live).arg(list.size());
    pieces += loader_->errors;
    if (recipe_.count_recessions) pieces << QStringLiteral("%1 recessions shaded").arg(loader_->recession_spans().size());
    // The quiet text appears only when nothing else was reported. A recipe with count_recessions
    // always adds a piece above, even for zero recessions, so it does not get here.
    if (pieces.isEmpty()) {
        const QString quiet = quiet_status();
        if (!quiet.isEmpty()) pieces << quiet;
    }
    show_status(pieces.join(US_DASH_SEP), !loader_->errors.isEmpty());
}

}  // namespace functions::macro
