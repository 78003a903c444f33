/*
 * Draws each calendar year of a price history as one line on a shared January-to-December axis and
 * tabulates return statistics per month below it. redraw() does the work: it cuts the loaded
 * closes into yearly paths, hands them to the chart, then passes the years it drew to
 * seag_stats(), so that the table covers the same years as the lines. The closes sit in the
 * inherited points_, which is only read here. Changing the years list calls redraw() on what is
 * already loaded.
 */
#include "functions/charting/seag_panel.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/charting/chart_controls.h"
#include "payloads/price_payloads.h"
#include "core/palette.h"
#include "widgets/board_model.h"
#include "core/formatters.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"

namespace functions::charting {
namespace {

// The chart takes three parts of the height, the table one; the table never shows fewer
// rows than the twelve months when the panel has the room.
constexpr int CHART_STRETCH = 3;
constexpr int TABLE_STRETCH = 1;
constexpr int CHART_MIN_HEIGHT = 160;

// The keys must match those redraw() sets on each row.
ColumnSpecs stats_columns()
{
    return {
        ColumnSpec{QStringLiteral("month"), QStringLiteral("Month")},
        ColumnSpec{.key = QStringLiteral("avg"),
                   .title = QStringLiteral("Avg"),
                   .align = QStringLiteral("right"),
                   .formatter = [](const QVariant& v) { return fmt_signed_pct(v, 2); },
                   .updown = true},
        ColumnSpec{.key = QStringLiteral("hit"),
                   .title = QStringLiteral("Hit rate"),
                   .align = QStringLiteral("right"),
                   .formatter = [](const QVariant& v) { return fmt_pct(v, 0); }},
        ColumnSpec{.key = QStringLiteral("n"), .title = QStringLiteral("N"), .align = QStringLiteral("right")},
    };
}

// Twelve rows with every cell empty: the table before the first answer.
BoardEntries empty_rows()
{
    BoardEntries rows;
    for (int m = 0; m < 12; ++m) rows.push_back(BoardRow());
    return rows;
}

// Month m sits at x = m, so January is 0 and December 11; the yearly paths are drawn over this
// same scale.
std::vector<std::pair<double, QString>> month_ticks()
{
    std::vector<std::pair<double, QString>> ticks;
    for (qsizetype m = 0; m < SeagPanel::MONTHS().size(); ++m) ticks.emplace_back(double(m), SeagPanel::MONTHS()[m]);
    return ticks;
}

}  // namespace

// Narrows twice: closes are first trimmed by year, then the monthly returns are filtered by the
// exact years. For 2022 to 2024 the trim keeps closes from 2021 on, so January 2022 has its
// December 2021 close to start from.
std::vector<studies::MonthStats> seag_stats(const studies::LabelledSeries& points, const std::vector<int>& years)
{
    // The set sorts the years, so its first element is the oldest whatever order the caller used.
    const std::set<int> drawn(years.begin(), years.end());
    // An empty set has no first element for the line below to read.
    if (drawn.empty()) return studies::seasonal_stats({});
    // A drawn month's return needs that month's close and the one before it: the closes of
    // years before the year ahead of the first drawn one are left out before the (costly)
    // reading of their dates. A label whose year does not read is kept for the study to judge.
    const int from = *drawn.begin() - 1;
    studies::LabelledSeries recent;
    recent.reserve(points.size());
    for (const auto& point : points) {
        bool ok = false;
        const int year = QStringView(point.first).left(4).toInt(&ok);
        if (!ok || year >= from) recent.push_back(point);
    }
    studies::MonthlyReturns kept;
    // The trimmed closes still give returns for the extra leading year, and a list of years may
    // have gaps; both are dropped here by the year in the key.
    for (const auto& [key, value] : studies::monthly_returns(recent))
        if (drawn.count(key.first)) kept.emplace(key, value);
    return studies::seasonal_stats(kept);
}

const QStringList& SeagPanel::YEARS()
{
    static const QStringList years = {QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15"),
                                      QStringLiteral("20")};
    return years;
}

const QStringList& SeagPanel::MONTHS()
{
    static const QStringList months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return months;
}

SeagPanel::SeagPanel(ApiClient& api, QWidget* parent) : ClosesPanel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, MNEMONIC());
    title_ = frame.title;

    frame.toolbar->addWidget(caption_label(QStringLiteral("years")));
    years_box_ = new QComboBox(this);
    years_box_->setObjectName(QStringLiteral("years_box"));
    years_box_->addItems(YEARS());
    years_box_->setCurrentText(QStringLiteral("10"));
    years_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    keep_text_width(years_box_, 56);
    frame.toolbar->addWidget(years_box_);

    // Created without a parent; adding it to the column layout below makes body its parent.
    chart_ = new MultiLineChart({.date_axis = false, .crosshair = true});
    chart_->setObjectName(QStringLiteral("chart"));
    chart_->set_bottom_ticks(month_ticks());
    chart_->setMinimumHeight(CHART_MIN_HEIGHT);

    model_ = new BoardModel(stats_columns(), this);
    model_->setObjectName(QStringLiteral("model"));
    model_->set_rows(empty_rows());
    table_ = make_table_view(model_, {.size_mode = QStringLiteral("stretch"), .export_panel = this});
    table_->setObjectName(QStringLiteral("table"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Header, twelve rows and the frame's upper and lower edge.
    table_->setMinimumHeight(table_->horizontalHeader()->sizeHint().height() + 12 * ROW_HEIGHT + 2 * table_->frameWidth());

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(chart_, CHART_STRETCH);
    column->addWidget(table_, TABLE_STRETCH);
    frame.add_board(body, 1);
    status_ = end_panel(frame);
    keep_status_whole(this, frame.outer, frame.toolbar, status_);

    // Connected after the default is chosen, so building the panel does not trigger a drawing.
    connect(years_box_, &QComboBox::currentTextChanged, this, [this] { redraw(); });
}

QLabel* SeagPanel::status_label() const { return status_; }

QAbstractItemModel* SeagPanel::main_model() const { return model_; }

// The box is not editable and offers only the entries of YEARS(), so its text converts to a
// number.
int SeagPanel::years_back() const { return years_box_->currentText().toInt(); }

// Only the first argument counts, and one outside the list, such as "7", leaves the current choice
// alone.
void SeagPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    // Changing the list redraws at once from what is loaded, before the new answer lands.
    if (!args.isEmpty() && YEARS().contains(args.front())) years_box_->setCurrentText(args.front());
    Panel::set_context(security, args);
}

void SeagPanel::redraw()
{
    // With nothing loaded the empty table rows stay, and points_.back() further down relies on
    // this exit.
    if (points_.empty()) return;
    studies::SeasonalPaths paths = studies::seasonal_paths(points_, years_back());
    const int this_year = app_clock::today().year();

    chart_->clear_series();
    std::vector<int> years;
    for (const auto& [year, path] : paths.years) {
        years.push_back(year);
        // The current year is named and drawn thicker; past years get an empty name.
        if (year == this_year)
            chart_->add_points(QString::number(year), path, {.color = AMBER, .width = 2.0});
        else
            chart_->add_points(QString(), path, {.color = SERIES_DIM, .width = 1.0});
    }
    // The label counts the paths found, not the years chosen: seven paths for a choice of 10 read
    // "avg 7y". A single year gets no average line.
    if (paths.years.size() > 1) {
        chart_->add_points(QStringLiteral("avg %1y").arg(paths.years.size()), paths.average,
                           {.dashed = true, .color = WHITE, .width = 2.0});
    }
    chart_->set_bottom_ticks(month_ticks());
    chart_->autofit();

    BoardEntries rows;
    for (const studies::MonthStats& s : seag_stats(points_, years)) {
        // The month number starts at 1 while the list starts at 0; value() gives an empty name
        // rather than failing on a number outside the list.
        BoardRow row{{QStringLiteral("month"), MONTHS().value(s.month - 1)}, {QStringLiteral("n"), s.n}};
        // A statistic without a value leaves its cell unset, so that it is not mistaken for a zero
        // return or hit rate.
        if (s.avg_return) row.set(QStringLiteral("avg"), *s.avg_return);
        if (s.hit_rate) row.set(QStringLiteral("hit"), *s.hit_rate);
        rows.push_back(row);
    }
    model_->set_rows(rows);

    QString status = QStringLiteral("%1 years · avg path = month-end means").arg(paths.years.size());
    // In the first days of a year, before its first session, the year has no path yet (a
    // history that ended in an earlier year is not waiting for one).
    const QDate newest = QDate::fromString(points_.back().first.left(10), Qt::ISODate);
    // A newest close of 30 December seen on 4 January is 5 days old and gets the note; one of 20
    // December is 15 days old and does not.
    if (newest.isValid() && newest.year() == this_year - 1 && newest.daysTo(app_clock::today()) <= 10)
        status += QStringLiteral(" · no %1 session yet").arg(this_year);
    show_status(status);
    // Moved last, because the chart, the table and the status line above all read from it.
    paths_ = std::move(paths);
}

}  // namespace functions::charting
