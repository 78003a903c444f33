/*
 * Turns the closes held by the base panel into one rolling volatility line per checked window and
 * draws them on a shared date axis. redraw() is the centre: it reads the checked buttons, has
 * hvg_line() compute each line, keeps the results in drawn_ and then sets the visible range.
 * export_content() reads drawn_ instead of computing again, so it follows the last drawing, and it
 * trims the lines with the same start_index() that places the left edge of the chart.
 */
#include "functions/charting/hvg_panel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "analytics/ranges.h"
#include "analytics/studies.h"
#include "core/api_client.h"
#include "functions/charting/chart_controls.h"
#include "payloads/price_payloads.h"
#include "widgets/export.h"
#include "core/formatters.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"

namespace functions::charting {
namespace {

const QString SEP = QStringLiteral(" · ");
constexpr int WINDOW_BUTTON_WIDTH = 48;

bool all_digits(const QString& text)
{
    // Chopping the D off an argument that is just "D" leaves an empty text, which must not count
    // as a number.
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

}  // namespace

HvgLine hvg_line(const std::vector<std::pair<QString, double>>& points, int window)
{
    studies::Values closes;
    closes.reserve(points.size());
    for (const auto& p : points) closes.push_back(p.second);
    const studies::OptionalValues vol = studies::realized_vol(closes, window);
    HvgLine line{window, {}};
    // vol[i] belongs to points[i], so a day without a value is skipped with its date, and the line
    // can start later than the closes or stay empty. A value of 0.25 is stored as 25.0.
    for (std::size_t i = 0; i < vol.size() && i < points.size(); ++i)
        if (vol[i]) line.points.emplace_back(points[i].first, *vol[i] * 100.0);
    return line;
}

const QList<std::pair<QString, int>>& HvgPanel::WINDOWS()
{
    // The buttons are built from this list and later matched to it by index, so both must keep the
    // same order. A label has to be the number followed by "d", because set_context() compares
    // against that text.
    static const QList<std::pair<QString, int>> windows = {{QStringLiteral("10d"), 10},
                                                           {QStringLiteral("21d"), 21},
                                                           {QStringLiteral("63d"), 63},
                                                           {QStringLiteral("126d"), 126},
                                                           {QStringLiteral("252d"), 252}};
    return windows;
}

const QStringList& HvgPanel::RANGES()
{
    static const QStringList ranges = {QStringLiteral("6M"), QStringLiteral("YTD"), QStringLiteral("1Y"),
                                       QStringLiteral("3Y"), QStringLiteral("5Y"),  QStringLiteral("MAX")};
    return ranges;
}

HvgPanel::HvgPanel(ApiClient& api, QWidget* parent) : ClosesPanel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, MNEMONIC());
    title_ = frame.title;

    QStringList window_labels;
    for (const auto& w : WINDOWS()) window_labels << w.first;
    auto [windows, window_buttons] =
        make_button_group(this, window_labels, {.checked = QStringLiteral("21d"), .exclusive = false});
    window_group_ = windows;
    window_group_->setObjectName(QStringLiteral("window_group"));
    window_buttons_ = window_buttons;
    add_buttons(frame.toolbar, window_buttons_, WINDOW_BUTTON_WIDTH);
    frame.toolbar->addSpacing(12);

    auto [ranges, range_buttons] = make_button_group(this, RANGES(), {.checked = range_label_});
    range_group_ = ranges;
    range_group_->setObjectName(QStringLiteral("range_group"));
    range_buttons_ = range_buttons;
    add_buttons(frame.toolbar, range_buttons_, MIN_TOOL_BUTTON_WIDTH);

    chart_ = new MultiLineChart({.date_axis = true, .crosshair = true, .windowed = true});
    chart_->setObjectName(QStringLiteral("chart"));
    frame.add_board(chart_, 1);
    status_ = end_panel(frame);
    keep_status_whole(this, frame.outer, frame.toolbar, status_);

    connect(window_group_, &QButtonGroup::buttonClicked, this, [this] { redraw(); });
    connect(range_group_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        range_label_ = static_cast<ElidedButton*>(b)->text();
        redraw();
    });
    // Only the button's mark goes. range_label_ stays, so the next redraw() and the export still
    // use the range last chosen.
    connect(chart_, &MultiLineChart::window_diverged, this, [this] { uncheck_group(range_group_); });
}

QLabel* HvgPanel::status_label() const { return status_; }



std::vector<int> HvgPanel::checked_windows() const
{
    std::vector<int> out;
    for (qsizetype i = 0; i < window_buttons_.size(); ++i)
        if (window_buttons_[i]->isChecked()) out.push_back(WINDOWS()[i].second);
    std::sort(out.begin(), out.end());
    return out;
}

void HvgPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    if (!args.isEmpty()) {
        // Both "63" and "63D" become "63", which checks the "63d" button and unchecks the others.
        // An argument that is not a number leaves the buttons as they were.
        QString digits = args.front();
        while (digits.endsWith(QLatin1Char('D'))) digits.chop(1);
        // Text only: a window typed as digits is compared as text, never converted.
        if (all_digits(digits))
            for (qsizetype i = 0; i < window_buttons_.size(); ++i)
                window_buttons_[i]->setChecked(WINDOWS()[i].first == digits + QLatin1Char('d'));
    }
    // Called after the presets, so that a drawing it leads to reads them. setChecked() does not
    // emit buttonClicked, so the presets alone draw nothing.
    Panel::set_context(security, args);
}


// Finds the first close inside the chosen range, taking 366 days when the label has no span.
// Callers index points_ with the result, so they must first check that points_ is not empty.
std::size_t HvgPanel::start_index() const
{
    QStringList days;
    days.reserve(qsizetype(points_.size()));
    for (const auto& p : points_) days << p.first;
    return std::size_t(range_start_index(days, daily_range_span(range_label_).value_or(RangeSpan::of_days(366))));
}

void HvgPanel::redraw()
{
    if (points_.empty()) return;
    // Cleared before the windows are looked at, so with no button checked the chart is empty and
    // the export has nothing to give either.
    chart_->clear_series();
    drawn_.clear();
    const std::vector<int> windows = checked_windows();
    if (windows.empty()) {
        show_status(QStringLiteral("check at least one window"), true);
        return;
    }

    QStringList pieces;
    std::optional<double> newest_x;
    for (int w : windows) {
        HvgLine line = hvg_line(points_, w);
        std::vector<double> xs, ys;
        xs.reserve(line.points.size());
        ys.reserve(line.points.size());
        for (const auto& [day, value] : line.points) {
            const auto days = iso_date_days(day);
            // A day that does not parse has no place on the axis and is left out of the plot,
            // though the line kept in drawn_ still holds it.
            if (!days) continue;
            xs.push_back(double(*days) * MultiLineChart::DAY);
            ys.push_back(value);
        }
        if (line.points.empty()) continue;
        pieces << QStringLiteral("%1d %2").arg(w).arg(fmt_pct_direct(line.points.back().second, 1));
        if (!xs.empty()) {
            chart_->add_series(QStringLiteral("%1d").arg(w), xs, ys);
            // The right edge is the latest day over all plotted lines, not just that of the last
            // window.
            newest_x = std::max(newest_x.value_or(xs.back()), xs.back());
        }
        drawn_.push_back(std::move(line));
    }
    if (newest_x) {
        const auto first_day = iso_date_days(points_[start_index()].first);
        const double x0 = first_day ? double(*first_day) * MultiLineChart::DAY : *newest_x;
        // The min keeps the left edge from passing the right one when the range starts after the
        // newest volatility value.
        chart_->set_visible_xrange(std::min(x0, *newest_x), *newest_x);
    }
    show_status(pieces.isEmpty() ? QStringLiteral("insufficient history") : pieces.join(SEP));
}

std::optional<QString> HvgPanel::export_content() const
{
    if (points_.empty()) return std::nullopt;
    const QString from = points_[start_index()].first;
    SeriesMap series;
    for (const HvgLine& line : drawn_) {
        std::vector<SeriesPoint> column;
        // Days are compared as text, which is date order for ISO dates. The lines span the whole
        // history, so earlier days are cut here, and a line left with no days gets no column.
        // Window 21 is named vol_21d_pct.
        for (const auto& [day, value] : line.points)
            if (day >= from) column.emplace_back(day, value);
        if (!column.empty()) series.emplace_back(QStringLiteral("vol_%1d_pct").arg(line.window), std::move(column));
    }
    if (series.empty()) return std::nullopt;
    return series_to_csv(series);
}

}  // namespace functions::charting
