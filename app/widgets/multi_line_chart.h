#pragma once
// The shared line chart: one or more series at their real x values (epoch seconds on a date
// axis, or plain numbers with fixed tick labels), a legend, optional crosshair, shading
// spans behind the series (kept out of the fit) and an envelope band (inside the fit).
//
// A plain chart is fitted to its data by `autofit` and then bounded to it. A windowed chart
// plots a panel's full series and shows only the window given to `set_visible_xrange`, so
// zooming out reveals older data; its y axis fits what is visible, and a pan or zoom that
// leaves the window raises `window_diverged` once.
//
// Missing points are left out of the lists passed (a gap is never 0); a non-finite y that
// does reach `add_series` breaks the line there and never widens the y extent.
#include "widgets/bounded_zoom.h"
#include "widgets/plot/plot_widget.h"

#include <QPointF>
#include <QString>
#include <QTimer>

#include <optional>
#include <utility>
#include <vector>

namespace plot {
class Curve;
class FillBetween;
class InfiniteLine;
class Region;
class RateLimiter;
}  // namespace plot

struct MultiLineOptions {
    bool date_axis = false;
    bool crosshair = false;
    bool windowed = false;
    bool monotonic_x = true;  // x ascending: allows peak downsampling and view clipping
};

struct MultiLineSeriesStyle {
    bool dashed = false;
    bool symbols = false;
    double symbol_size = 5.0;
    QString color;  // empty: the next colour of the series palette
    double width = 1.5;
    bool joined = true;  // false: the points alone, unjoined (a scatter; give it symbols)
};

struct MultiLineExtents {
    std::optional<double> x_min, x_max, y_min, y_max;
};

struct MultiLineBandExtent {
    double x0 = 0, x1 = 0, y_low = 0, y_high = 0;
};

class MultiLineChart : public plot::PlotWidget {
    Q_OBJECT
public:
    static constexpr double DAY = 86400.0;
    static constexpr int RANGE_DEBOUNCE_MS = 120;
    static constexpr double DIVERGE_TOL_FRAC = 0.01;
    static constexpr int SHADING_ALPHA = 56;
    static constexpr double SHADING_Z = -50.0;
    static constexpr int BAND_ALPHA = 64;
    static constexpr double BAND_Z = -40.0;
    static constexpr double CROSSHAIR_RATE = 45.0;

    using Options = MultiLineOptions;
    using SeriesStyle = MultiLineSeriesStyle;
    using Extents = MultiLineExtents;
    using BandExtent = MultiLineBandExtent;

    explicit MultiLineChart(const Options& options = {}, QWidget* parent = nullptr);
    ~MultiLineChart() override;

    // Removes every series and the band, empties the legend and forgets the series count,
    // colour cycle, data extents and applied window. Shading and extra extents stay.
    void clear_series();
    // A region the pan and zoom bounds keep reachable although no series covers it.
    void set_extra_extents(double x_min, double x_max, double y_min, double y_max);
    // Fits the view to the series and writes the bounds; call after adding the series.
    void autofit();
    // Windowed date chart: shows x0 … x1 and bounds pan and zoom by all plotted data.
    void set_visible_xrange(double x0, double x1);
    // Plots one series and answers the colour used. An empty `name` adds no legend entry.
    QString add_series(const QString& name, const std::vector<double>& xs, const std::vector<double>& ys,
                       const SeriesStyle& style = {});
    // The same for (x, y) points.
    QString add_points(const QString& name, const std::vector<std::pair<double, double>>& points,
                       const SeriesStyle& style = {});
    int series_count() const { return series_count_; }

    // Replaces the shading bands (one per (x0, x1)); empty removes them. Empty colour:
    // the dim series colour.
    void set_shading(const std::vector<std::pair<double, double>>& spans, const QString& color = {});
    std::vector<std::pair<double, double>> shading_spans() const { return shading_spans_; }

    // Replaces the envelope band between `lows` and `highs`; lists of unequal length or
    // empty lists only remove the old band.
    void set_band(const std::vector<double>& xs, const std::vector<double>& lows, const std::vector<double>& highs,
                  const QString& color = {});
    std::optional<BandExtent> band_extent() const { return band_extent_; }

    // Fixed bottom-axis ticks in place of the automatic ones.
    void set_bottom_ticks(const std::vector<std::pair<double, QString>>& ticks);

    // Inspection.
    const Options& options() const { return options_; }
    Extents data_extents() const { return {x_min_, x_max_, y_min_, y_max_}; }
    std::optional<std::pair<double, double>> applied_window() const { return applied_window_; }
    plot::InfiniteLine* crosshair_line() const { return crosshair_; }
    const std::vector<plot::Curve*>& series_curves() const { return curves_; }
    const std::vector<plot::Region*>& shading_items() const { return shading_; }

Q_SIGNALS:
    void hovered(double x, double y);
    void view_range_changed();
    void window_diverged();

private:
    std::optional<double> last_x() const;
    void widen_x(double lo, double hi);
    void widen_y(double lo, double hi);
    void clamp_to_extents();
    void remove_band();
    void after_range_change();
    void on_mouse_moved(QPointF scene);

    Options options_;
    int series_count_ = 0;
    int color_pos_ = 0;
    std::optional<double> x_min_, x_max_, y_min_, y_max_;
    std::optional<Extents> extra_;
    std::optional<std::pair<double, double>> applied_window_;
    std::vector<plot::Curve*> curves_;
    std::vector<plot::Region*> shading_;
    std::vector<std::pair<double, double>> shading_spans_;
    plot::Curve* band_low_ = nullptr;
    plot::Curve* band_high_ = nullptr;
    plot::FillBetween* band_fill_ = nullptr;
    std::optional<BandExtent> band_extent_;
    SlackHandler slack_;
    QTimer debounce_;
    plot::InfiniteLine* crosshair_ = nullptr;
    plot::RateLimiter* limiter_ = nullptr;
};
