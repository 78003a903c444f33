/*
 * Loads one country's curve history in two requests and draws it as a tinted table or as overlaid
 * curves. A refresh asks for the latest snapshot, whose tenors then shape the history request, and
 * the history fills a grid keyed by date. Drawing works from that grid, so changing the view
 * redraws without a request, while changing the country or range reloads. A failed load keeps its
 * error on the status line through later redraws until the next refresh clears it.
 */
#include "functions/macro/gc3d_panel.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <set>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/macro/curve_country_box.h"
#include "core/palette.h"
#include "widgets/board_delegate.h"
#include "widgets/elided_label.h"
#include "core/formatters.h"
#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot.h"
#include "widgets/spaced_ticks.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"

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
const QString SURFACE = QStringLiteral("surface");
const QString OVERLAY = QStringLiteral("overlay");

// The nearest whole number, halves to the even neighbour.
int round_even(double v)
{
    // nearbyint follows the rounding mode in force, so the mode is set for this one call and then
    // put back. 2.5 gives 2 and 3.5 gives 4.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(mode);
    return static_cast<int>(r);
}

// The key of the sampling period a date falls in. Keys are compared for equality and not sorted,
// so weeks and months need no zero padding.
QString period_of(const QDate& d, const QString& range)
{
    if (range == QLatin1String("1Y")) {
        int year = 0;
        // The week's own ISO year is used, not the calendar year: 2024-12-30 gives 2025-W1, so a
        // week that spans New Year stays one period.
        const int week = d.weekNumber(&year);
        return QStringLiteral("%1-W%2").arg(year).arg(week);
    }
    // May gives (5 - 1) / 3 + 1 = 2, the second quarter.
    if (range == QLatin1String("MAX")) return QStringLiteral("%1-Q%2").arg(d.year()).arg((d.month() - 1) / 3 + 1);
    return QStringLiteral("%1-%2").arg(d.year()).arg(d.month());
}

// None means no lower bound on the history, as for MAX. A label that is not in the list falls back
// to the same window as 5Y.
std::optional<int> range_days(const QString& range)
{
    for (const auto& [label, days] : GC3D_RANGES())
        if (label == range) return days;
    return 1830;
}

// Tells a range word from a country code in the panel's arguments. The match is exact, so the
// caller upper-cases the word first.
bool is_range(const QString& word)
{
    for (const auto& r : GC3D_RANGES())
        if (r.first == word) return true;
    return false;
}

QString refused_text(const QString& code)
{
    return QStringLiteral("%1: not a curve country code (1-16 of A-Z, 0-9 and -)").arg(code);
}

}  // namespace

// One list serves the range box, the argument check and the day lookup. A label added here is
// sampled by month unless period_of gets a case for it.
const QList<std::pair<QString, std::optional<int>>>& GC3D_RANGES()
{
    static const QList<std::pair<QString, std::optional<int>>> all = {{QStringLiteral("1Y"), 366},
                                                                      {QStringLiteral("5Y"), 1830},
                                                                      {QStringLiteral("10Y"), 3660},
                                                                      {QStringLiteral("MAX"), std::nullopt}};
    return all;
}

const QStringList& GC3D_VIEWS()
{
    static const QStringList views = {SURFACE, OVERLAY};
    return views;
}

// Keeps one date per period by overwriting the last kept date while the period stays the same. It
// compares with the previous readable date alone, so the input must be ascending. On 5Y,
// 2024-01-30, 2024-01-31 and 2024-02-01 leave 2024-01-31 and 2024-02-01.
QStringList sample_dates(const QStringList& ascending, const QString& range)
{
    QStringList kept;
    QString period;
    for (const QString& text : ascending) {
        // Ten characters are enough to parse the day, but the whole text is what is kept, because
        // the views look it up in the grid again as a key.
        const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
        if (!d.isValid()) continue;
        const QString p = period_of(d, range);
        if (!kept.isEmpty() && p == period)
            kept.back() = text;
        else
            kept << text;
        period = p;
    }
    return kept;
}

std::vector<int> overlay_picks(int n, int count)
{
    std::vector<int> picks;
    if (n <= 0) return picks;
    if (n <= count) {
        for (int i = 0; i < n; ++i) picks.push_back(i);
        return picks;
    }
    // For n = 10 and count = 6 the step is 9 / 5 = 1.8, which gives 0, 2, 4, 5, 7 and 9. Since n
    // is above count here, the step is above 1 and no index comes twice.
    for (int i = 0; i < count; ++i)
        picks.push_back(static_cast<int>(std::lround(static_cast<double>(i) * (n - 1) / (count - 1))));
    return picks;
}

QColor lerp_colour(const QColor& base, const QColor& target, double t)
{
    // The clamp keeps a channel valid even for a t outside 0 to 1. From 10 toward 15 at t = 0.5
    // the value is 12.5, which becomes 12.
    auto channel = [t](int b, int g) { return std::clamp(round_even(b + (g - b) * t), 0, 255); };
    return QColor(channel(base.red(), target.red()), channel(base.green(), target.green()),
                  channel(base.blue(), target.blue()));
}

// The lowest rate ends on the bare panel ground, the same as a missing one, and the highest is
// blended GC3D_BLEND_MAX of the way to amber. With low 2 and high 4, a rate of 3 gives t = 0.5 and
// a blend of 0.425.
QColor surface_colour(std::optional<double> rate, std::optional<double> low, std::optional<double> high)
{
    const QColor ground = QColor::fromString(PANEL_BG);
    if (!rate) return ground;
    // When low equals high there is no spread to divide by, so t stays at 1 and the cells get the
    // full tint.
    double t = 1.0;
    if (low && high && *high > *low) t = std::clamp((*rate - *low) / (*high - *low), 0.0, 1.0);
    return lerp_colour(ground, QColor::fromString(AMBER), t * GC3D_BLEND_MAX);
}

QString single_tenor_note(const std::vector<int>& tenors)
{
    if (tenors.size() != 1) return {};
    return QStringLiteral(" · single stored tenor (%1)").arg(tenor_label(tenors.front()));
}

// Works out the cells ahead so that data() is a plain lookup. They are appended date by date and,
// within a date, tenor by tenor, which is the order cell() counts on. Empty lists empty the table.
void SurfaceModel::set_grid(QStringList dates_newest_first, std::vector<int> tenors, CurveGrid grid,
                            std::optional<double> low, std::optional<double> high)
{
    // Dates, tenors and cells must agree with each other, so they change together inside one
    // reset. The end of the reset also makes the panel measure its date column.
    beginResetModel();
    dates_ = std::move(dates_newest_first);
    tenors_ = std::move(tenors);
    cells_.clear();
    cells_.reserve(std::size_t(dates_.size()) * tenors_.size());
    const QColor present = QColor::fromString(WHITE);
    const QColor absent = QColor::fromString(AMBER_DIM);
    for (const QString& date : dates_) {
        const auto day = grid.constFind(date);
        for (const int tenor : tenors_) {
            Cell c;
            // A date or tenor that the grid lacks leaves the rate unset, and the cell then shows
            // the missing text in dim ink, not a zero.
            if (day != grid.constEnd())
                if (const auto at = day->constFind(tenor); at != day->constEnd()) c.rate = *at;
            c.text = c.rate ? fmt_fixed(*c.rate, 2, false) : MISSING_TEXT;
            c.ground = surface_colour(c.rate, low, high);
            c.ink = c.rate ? present : absent;
            cells_.push_back(std::move(c));
        }
    }
    endResetModel();
}

// Column 0 holds the date and has no cell, so the tenor columns start at 1. With 5 tenors, row 2
// and column 3 give 2 * 5 + 2 = 12. The pointer holds until the next set_grid.
const SurfaceModel::Cell* SurfaceModel::cell(int row, int column) const
{
    if (row < 0 || row >= dates_.size() || column < 1 || column > int(tenors_.size())) return nullptr;
    return &cells_[std::size_t(row) * tenors_.size() + std::size_t(column - 1)];
}

std::optional<double> SurfaceModel::rate_at(int row, int column) const
{
    const Cell* c = cell(row, column);
    return c ? c->rate : std::nullopt;
}

int SurfaceModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(dates_.size()); }

int SurfaceModel::columnCount(const QModelIndex& parent) const
{
    // Without dates there are no columns either, so the header empties together with the rows.
    if (parent.isValid() || dates_.isEmpty()) return 0;
    return 1 + int(tenors_.size());
}

QVariant SurfaceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Checking the section against columnCount() also keeps section - 1 inside tenors_ below.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount()) return {};
    if (section == 0) return QStringLiteral("Date");
    return tenor_label(tenors_[std::size_t(section - 1)]);
}

QVariant SurfaceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= dates_.size() || index.column() >= columnCount()) return {};
    if (index.column() == 0) {
        if (role == Qt::DisplayRole || role == Qt::UserRole) return dates_.at(index.row());
        return {};
    }
    const Cell* c = cell(index.row(), index.column());
    if (!c) return {};
    switch (role) {
    case Qt::DisplayRole: return c->text;
    // This role carries the unrounded rate, or an invalid variant where there is none; the display
    // role carries the text with two decimals.
    case Qt::UserRole: return c->rate ? QVariant(*c->rate) : QVariant();
    case Qt::BackgroundRole: return c->ground;
    case Qt::ForegroundRole: return c->ink;
    case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    default: return {};
    }
}

// The boxes are filled and given their starting choices before their signals are connected, so
// building the panel starts no load by itself.
Gc3dPanel::Gc3dPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QStringLiteral("GC3D — Curve Surface"));
    title_ = title;
    title_->setMinimumWidth(title_->sizeHint().width());  // the status line gives way first
    country_box_ = make_country_box(this);
    country_box_->setObjectName(QStringLiteral("country_box"));
    QStringList ranges;
    for (const auto& r : GC3D_RANGES()) ranges << r.first;
    range_box_ = make_choice_box(ranges, QStringLiteral("5Y"), this);
    range_box_->setObjectName(QStringLiteral("range_box"));
    view_box_ = make_choice_box(GC3D_VIEWS(), SURFACE, this);
    view_box_->setObjectName(QStringLiteral("view_box"));
    view_box_->setMinimumContentsLength(7);
    toolbar->addWidget(toolbar_caption(QStringLiteral("country")));
    toolbar->addWidget(country_box_);
    toolbar->addSpacing(8);
    toolbar->addWidget(toolbar_caption(QStringLiteral("range")));
    toolbar->addWidget(range_box_);
    toolbar->addSpacing(8);
    toolbar->addWidget(toolbar_caption(QStringLiteral("view")));
    toolbar->addWidget(view_box_);

    // Built from the panel down: every widget is made in the widget it stays in, so it is
    // styled once, where it lives. The overlay's chart is made when that view is first chosen.
    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("view_stack"));
    outer->addWidget(stack_, 1);
    model_ = new SurfaceModel(this);
    model_->setObjectName(QStringLiteral("surface_model"));
    table_ = make_table_view(model_, {.size_mode = QStringLiteral("stretch"), .export_panel = this, .parent = stack_});
    table_->setObjectName(QStringLiteral("surface_view"));
    table_->setItemDelegate(new RuleDelegate(table_));
    table_->setAlternatingRowColors(false);
    table_->setShowGrid(false);
    table_->verticalHeader()->hide();
    // The date reads whole; the tenor columns share the rest.
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Measured once per load rather than on every layout of the header (as ResizeToContents
    // would), and at one date: every date has the same width.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // Section 0 exists only while the model has columns, and the width is measured on a real
        // cell, so an empty table is left alone.
        if (model_->columnCount() == 0 || model_->rowCount() == 0) return;
        QHeaderView* header = table_->horizontalHeader();
        // Column 0 leaves the stretch mode of the others, since a stretched section would not keep
        // the width set below.
        header->setSectionResizeMode(0, QHeaderView::Fixed);
        // The wider of the date cell and the header caption wins, so neither is cut.
        const int width = std::max(table_->sizeHintForIndex(model_->index(0, 0)).width(), header->sectionSizeHint(0));
        header->resizeSection(0, std::clamp(width, header->minimumSectionSize(), header->maximumSectionSize()));
    });
    stack_->addWidget(table_);
    status_ = end_toolbar(outer, toolbar);

    populate_countries(country_box_, this->api().meta());
    // The countries come from the server's meta data, so the box is filled again whenever that
    // changes.
    connect(&this->api(), &ApiClient::meta_changed, this,
            [this] { populate_countries(country_box_, this->api().meta()); });
    // Choosing a country drops a code refused earlier; otherwise refresh() would go on stopping at
    // it.
    connect(country_box_, &QComboBox::currentTextChanged, this, [this] {
        refused_.reset();
        emit title_changed(display_title());
        reload();
    });
    connect(range_box_, &QComboBox::currentTextChanged, this, [this] { reload(); });
    connect(view_box_, &QComboBox::currentTextChanged, this, [this] { render_view(); });
}

Gc3dPanel::~Gc3dPanel() = default;

QLabel* Gc3dPanel::status_label() const { return status_; }

QAbstractItemModel* Gc3dPanel::main_model() const { return model_; }

QString Gc3dPanel::country() const { return country_box_->currentText(); }

QString Gc3dPanel::display_title() const { return QStringLiteral("GC3D %1").arg(country()); }

// Arguments may come in either order: a range label sets the range, and the last word that is not
// one is taken as the country. With neither given, the boxes keep their choices.
void Gc3dPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    refused_.reset();
    std::optional<QString> country;
    for (const QString& arg : args) {
        const QString word = arg.trimmed().toUpper();
        if (is_range(word)) {
            // Unblocked, the box would start a reload here, before the country from the same
            // arguments is in place.
            const QSignalBlocker block(range_box_);
            range_box_->setCurrentText(word);
        } else {
            country = word;
        }
    }
    if (country) {
        // A code of the wrong form never reaches the box. It waits in refused_, and refresh()
        // reports it without sending a request.
        if (is_curve_country(*country))
            select_country(country_box_, *country);
        else
            refused_ = *country;
    }
    // The base gets the context last, once the range, the country and refused_ are settled.
    Panel::set_context(security, args);
}

// The status writer of the drawing code. After a failed load a redraw may still show older data,
// so the load error is joined to the text and the line stays marked as an error.
void Gc3dPanel::write(const QString& text, bool error)
{
    if (load_error_) {
        show_status(text.isEmpty() ? *load_error_ : text + SEP + *load_error_, true);
        return;
    }
    show_status(text, error);
}

// Starts a load: the snapshot is asked for here, and its answer leads on to the history. The grid
// is left as it was until an answer replaces it.
void Gc3dPanel::refresh()
{
    load_error_.reset();
    if (refused_) {
        show_status(refused_text(*refused_), true);
        return;
    }
    const std::optional<QString> path = curve_path(country());
    if (!path) {
        show_status(refused_text(country()), true);
        return;
    }
    show_status(QStringLiteral("loading…"));
    api().get(*this, *path, [this](const Json& a) { on_snapshot(a); }, [this](const ApiError& e) { on_failure(e); });
}

// Serves both requests. The grid is not cleared, so a later change of view can still draw the
// history held before, with this error beside it.
void Gc3dPanel::on_failure(const ApiError& error)
{
    load_error_ = error.text();
    show_status(*load_error_, true);
}

void Gc3dPanel::on_snapshot(const Json& answer)
{
    const CurveSnapshot snapshot = read_curve_snapshot(answer);
    // These tenors become both the history request's list and the table's columns.
    tenors_ = snapshot.tenors();
    // Without tenors there is no history to ask for. The grid is emptied so that the redraw
    // reports that nothing is stored and does not show the previous curve.
    if (tenors_.empty()) {
        grid_.clear();
        render_view();
        return;
    }
    // The country code in the answer takes precedence over the box for the history path; the box
    // is used when the answer gives none.
    const QString served = snapshot.country.isEmpty() ? country() : snapshot.country;
    const std::optional<QString> path = curve_path(served, QStringLiteral("/history"));
    if (!path) {
        load_error_ = QStringLiteral("the answer names no usable country code");
        show_status(*load_error_, true);
        return;
    }
    QStringList list;
    for (int t : tenors_) list << QString::number(t);
    QueryParams params{{QStringLiteral("tenors"), list.join(QLatin1Char(','))}};
    // MAX has no day count, so it sends no start date and the request is not bounded. The 5Y range
    // sends today less 1830 days.
    if (const std::optional<int> days = range_days(range_box_->currentText()))
        params.push_back({QStringLiteral("from"), app_clock::today().addDays(-*days).toString(Qt::ISODate)});
    api().get(*this, *path, params, [this](const Json& a) { on_history(a); },
              [this](const ApiError& e) { on_failure(e); });
}

// Turns rows grouped by tenor into days that each hold their tenors. A row without a value or date
// is skipped, so a day enters the grid with at least one rate; if a tenor repeats a date, the
// later row wins.
void Gc3dPanel::on_history(const Json& answer)
{
    const CurveHistory history = read_curve_history(answer);
    grid_.clear();
    for (auto it = history.tenors.constBegin(); it != history.tenors.constEnd(); ++it) {
        // A tenor's rows come in date order: each row's day is found walking on from the
        // last row's, not looked up afresh.
        auto day = grid_.begin();
        for (const curves::DatedRate& r : *it) {
            if (!r.value || r.date.isEmpty()) continue;
            // The walk below goes forward only, so a row dated before the current place has to be
            // found by search.
            if (day != grid_.begin() && std::prev(day).key() >= r.date) day = grid_.lowerBound(r.date);
            while (day != grid_.end() && day.key() < r.date) ++day;
            // The walk stops at the first day not before this row's date, so that place is either
            // the day itself or the right hint for inserting it.
            if (day == grid_.end() || day.key() != r.date) day = grid_.insert(day, r.date, {});
            day->insert(it.key(), *r.value);
        }
    }
    render_view();
}

void Gc3dPanel::render_view()
{
    if (grid_.isEmpty()) {
        // Both views are emptied, since either may hold the last country's data. The chart is null
        // until the overlay is first chosen.
        model_->set_grid({}, {}, {}, std::nullopt, std::nullopt);
        if (chart_) chart_->clear_series();
        write(QStringLiteral("no curve history stored"), true);
        return;
    }
    const QStringList dates = sample_dates(grid_.keys(), range_box_->currentText());
    if (view_box_->currentText() == OVERLAY)
        render_overlay(dates);
    else
        render_surface(dates);
}

void Gc3dPanel::render_surface(const QStringList& dates)
{
    // Low and high are taken from the sampled dates and the table's tenors, so the tints span the
    // cells on show and a peak on a day left out does not flatten them.
    std::optional<double> low, high;
    for (const QString& d : dates) {
        const QMap<int, double>& day = grid_[d];
        for (int t : tenors_) {
            const auto cell = day.constFind(t);
            if (cell == day.constEnd()) continue;
            if (!low || *cell < *low) low = *cell;
            if (!high || *cell > *high) high = *cell;
        }
    }
    QStringList newest_first(dates.rbegin(), dates.rend());
    model_->set_grid(newest_first, tenors_, grid_, low, high);
    stack_->setCurrentWidget(table_);
    // The grid can hold days and still come out empty here, when none of their dates parse.
    if (dates.isEmpty()) {
        write(QStringLiteral("no curve history stored"), true);
        return;
    }
    write(QStringLiteral("%1 dates × %2 tenors (%3 → %4) · min %5 max %6%7")
              .arg(dates.size())
              .arg(tenors_.size())
              .arg(dates.front(), dates.back(), fmt_fixed(low, 2, false), fmt_fixed(high, 2, false),
                   single_tenor_note(tenors_)));
}

void Gc3dPanel::render_overlay(const QStringList& dates)
{
    const std::vector<int> picks = overlay_picks(int(dates.size()));
    if (!chart_) {
        chart_ = new MultiLineChart(MultiLineOptions{}, stack_);
        chart_->setObjectName(QStringLiteral("chart"));
        stack_->addWidget(chart_);
    }
    // The old curves go before the check for picks, so an empty result does not leave them on
    // show.
    chart_->clear_series();
    stack_->setCurrentWidget(chart_);
    if (picks.empty()) {
        write(QStringLiteral("no curve history stored"), true);
        return;
    }
    // Stored days may differ in their tenors, so the ticks are made from the union over the picked
    // days.
    std::set<int> all;
    for (int i : picks)
        for (auto it = grid_[dates.at(i)].constBegin(); it != grid_[dates.at(i)].constEnd(); ++it) all.insert(it.key());
    set_spaced_ticks(*chart_, log_tenor_ticks({all.begin(), all.end()}));
    const int n = int(picks.size());
    {
        // The legend goes clear of the newest curve's high end.
        const QMap<int, double>& newest = grid_[dates.at(picks.back())];
        const std::vector<double> rates(newest.begin(), newest.end());
        chart_->plot()->legend()->set_corner(curve_falls(rates) ? Qt::AlignTop | Qt::AlignRight
                                                                : Qt::AlignTop | Qt::AlignLeft);
    }
    const QColor dim = QColor::fromString(SERIES_DIM);
    const QColor accent = QColor::fromString(AMBER);
    for (int k = 0; k < n; ++k) {
        const QString& date = dates.at(picks[std::size_t(k)]);
        std::vector<int> tenors;
        std::vector<double> rates;
        const QMap<int, double>& day = grid_[date];
        // Each curve is drawn from the tenors its own day holds; a tenor missing on that day gets
        // no point.
        for (auto it = day.constBegin(); it != day.constEnd(); ++it) {
            tenors.push_back(it.key());
            rates.push_back(it.value());
        }
        // The picks run from oldest to newest, so with six curves t goes 0, 0.2 and on up to 1. A
        // single curve takes the full accent, which also avoids 0 / 0.
        const double t = n == 1 ? 1.0 : static_cast<double>(k) / (n - 1);
        MultiLineSeriesStyle style = marked();
        style.color = lerp_colour(dim, accent, t).name();
        style.width = k == n - 1 ? 2.0 : 1.2;
        chart_->add_series(date, log_xs(tenors), rates,
                           style);
    }
    chart_->autofit();
    write(QStringLiteral("%1 snapshots %2 → %3%4")
              .arg(n)
              .arg(dates.at(picks.front()), dates.at(picks.back()), single_tenor_note(tenors_)));
}

}  // namespace functions::macro
