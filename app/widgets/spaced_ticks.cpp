/*
 * Puts ticks at fixed positions on a chart's bottom axis and blanks labels that would crowd.
 * tick_values stores the range and length and returns the positions inside that range;
 * tick_strings looks their labels up again and spaces them by the stored values, so it must run
 * second. An event filter, installed once per chart, replots after a resize.
 */
#include "widgets/spaced_ticks.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTimer>

#include <functional>
#include <memory>

#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot.h"

SpacedTicks::SpacedTicks(std::vector<std::pair<double, QString>> ticks) : ticks_(std::move(ticks)) {}

std::vector<plot::TickLevel> SpacedTicks::tick_values(double min_x, double max_x, double length_px)
{
    min_x_ = min_x;
    max_x_ = max_x;
    length_px_ = length_px;
    plot::TickLevel level;
    level.spacing = 1.0;
    for (const auto& [x, label] : ticks_)
        if (x >= min_x && x <= max_x) level.positions.push_back(x);
    return {level};
}

QStringList SpacedTicks::tick_strings(const std::vector<double>& positions, double, double)
{
    std::vector<std::pair<double, QString>> shown;
    // The exact comparison holds for positions handed back unchanged from tick_values. Of two
    // ticks at one position, the first gives the label.
    for (double p : positions)
        for (const auto& t : ticks_)
            if (t.first == p) {
                shown.push_back(t);
                break;
            }
    const QFontMetrics metrics(tick_font());
    return spaced(shown, min_x_, max_x_, length_px_,
                  [&metrics](const QString& text) { return metrics.horizontalAdvance(text); });
}

QStringList SpacedTicks::spaced(const std::vector<std::pair<double, QString>>& ticks, double min_x, double max_x,
                                double length_px, const std::function<int(const QString&)>& width)
{
    QStringList out;
    if (ticks.empty()) return out;
    const double span = max_x - min_x;
    // A zero span would divide by zero, so every tick then falls on pixel 0.
    auto px = [&](double x) { return span > 0 ? (x - min_x) / span * length_px : 0.0; };
    std::vector<int> kept;
    auto clears = [&](std::size_t a, std::size_t b) {
        const double gap = px(ticks[b].first) - px(ticks[a].first);
        return gap >= (width(ticks[a].second) + width(ticks[b].second)) / 2.0 + GAP_PX;
    };
    // With 100 px over [0, 10], labels 20 px wide and ticks at 0, 5, 9 and 10, the centres lie at
    // 0, 50, 90 and 100 and need 26 px between them. This pass keeps 0, 5 and 9; the last tick
    // then drops 9, so the labels read 0, 5, blank, 10.
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        out << QString();
        if (kept.empty() || clears(std::size_t(kept.back()), i)) kept.push_back(int(i));
    }
    // The last label shows whatever it displaces.
    const std::size_t last = ticks.size() - 1;
    // kept is not empty here: the first tick has nothing to clear.
    if (length_px > 0 && kept.back() != int(last)) {
        while (kept.size() > 1 && !clears(std::size_t(kept.back()), last)) kept.pop_back();
        kept.push_back(int(last));
    }
    for (int i : kept) out[i] = ticks[std::size_t(i)].second;
    return out;
}

namespace {

constexpr const char* RESPACED = "_terminal_respaced_ticks";

// Lays the labels out again whenever the chart's width changes: the plot sets its ticks up
// before it lays out the new width, so the labels are spaced once more on the next pass of
// the event loop, at the width now drawn.
class RespaceOnResize : public QObject {
public:
    explicit RespaceOnResize(MultiLineChart* chart) : QObject(chart), chart_(chart) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // With the chart as the timer's context, a replot still pending when the chart is
        // destroyed is dropped.
        if (watched == chart_ && event->type() == QEvent::Resize)
            QTimer::singleShot(0, chart_, [chart = chart_] { chart->replot(); });
        return false;
    }

private:
    MultiLineChart* chart_;
};

}  // namespace

void set_spaced_ticks(MultiLineChart& chart, const std::vector<std::pair<double, QString>>& ticks)
{
    chart.plot()->bottom_axis()->set_hooks(std::make_shared<SpacedTicks>(ticks));
    // A repeated call replaces the hooks but adds no second filter, which would replot twice per
    // resize.
    if (!chart.property(RESPACED).toBool()) {
        chart.setProperty(RESPACED, true);
        chart.installEventFilter(new RespaceOnResize(&chart));
    }
    chart.request_replot();
}
