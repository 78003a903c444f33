#pragma once
// Two bar charts that are different drawings.
//
// `BarChart`: a categorical bar chart for a bounded series, one bar per value at its own
// index, with explicit labels (times stay in the wall clock of their place) and no pan or
// zoom. The first `highlight` bars draw in full amber, the rest dim; an optional line on a
// right axis with its own scale is hidden until one is set.
//
// `HBarChart`: a few labelled horizontal bars against one shared scale the caller states
// (fractions 0 … 1), an optional limit drawn across every bar with its caption above, and a
// row of scale labels under the last bar. Plain widgets in a grid (label, track, value,
// percent); rows are pooled and reused on every refresh.
#include "widgets/plot/plot_widget.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QGridLayout;
class QLabel;

namespace plot {
class Bars;
class Curve;
class ViewBox;
}  // namespace plot

// `colour` (a colour text) with its alpha set to the fraction `alpha` (0 … 1).
QColor translucent(const QString& colour, double alpha);

struct BarChartBarOptions {
    int highlight = 0;     // bars with index below this draw in full amber
    double y_floor = 1.0;  // the y top when no value is above 0
};

struct BarChartLineOptions {
    QString name = {};                      // the series name (no legend is shown)
    QString color = {};                     // empty: the primary text colour
    std::optional<std::vector<double>> x = {};  // one position per value, in bar-index units
};

class BarChart : public plot::PlotWidget {
    Q_OBJECT
public:
    static constexpr double BAR_WIDTH = 0.7;
    static constexpr double LINE_PAD_FRAC = 0.15;
    static constexpr double LINE_FLAT_PAD = 1.0;

    using BarOptions = BarChartBarOptions;
    using LineOptions = BarChartLineOptions;

    explicit BarChart(QWidget* parent = nullptr);
    ~BarChart() override;

    void clear_bars();
    void clear_line();
    bool has_line() const { return line_ != nullptr; }
    int bar_count() const { return bar_count_; }
    // Values are non-negative quantities; none (or a non-finite value) leaves a gap.
    // Labels: one per index, an empty text giving no tick.
    void set_bars(const std::vector<std::optional<double>>& values, const QStringList& labels = {},
                  const BarOptions& options = {});
    void set_line(const std::vector<std::optional<double>>& values, const LineOptions& options = {});

    // Inspection.
    plot::ViewBox* right_view_box() const { return right_vb_; }
    plot::Bars* highlight_bars() const { return bright_; }
    plot::Bars* dim_bars() const { return dim_; }
    plot::Curve* line() const { return line_; }
    QString line_name() const { return line_name_; }

private:
    plot::ViewBox* right_vb_ = nullptr;
    plot::Bars* bright_ = nullptr;
    plot::Bars* dim_ = nullptr;
    plot::Curve* line_ = nullptr;
    QString line_name_;
    int bar_count_ = 0;
};

// One horizontal bar.
struct HBar {
    QString label;
    QString value;    // formatted by the caller; the chart adds no unit
    QString percent;  // formatted by the caller
    double fraction = 0.0;  // along the shared scale, drawn clamped to 0 … 1
    QColor colour;          // invalid: AMBER
    QString value_colour;   // empty: WHITE
};

// The strip of one row: background, fill to the bar's fraction, outline and the limit.
class HBarTrack : public QWidget {
    Q_OBJECT
public:
    explicit HBarTrack(QWidget* parent = nullptr);
    void set_bar(double fraction, const QColor& colour);
    void set_limit(std::optional<double> fraction);
    double fraction() const { return fraction_; }
    QColor colour() const { return colour_; }
    std::optional<double> limit() const { return limit_; }
    // Top of the strip within the track.
    int strip_top() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_ = 0.0;
    QColor colour_;
    std::optional<double> limit_;
};

// The limit's caption, centred on the limit and kept inside the widget.
class HBarLimitLabel : public QWidget {
    Q_OBJECT
public:
    explicit HBarLimitLabel(QWidget* parent = nullptr);
    void set_limit(const QString& text, double fraction);
    QString text() const { return text_; }
    // Left edge of the text for a widget `w` pixels wide.
    int text_left(int w) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    double fraction_ = 0.0;
};

// The scale row under the last bar.
class HBarAxisTicks : public QWidget {
    Q_OBJECT
public:
    static constexpr int GAP = 6;
    explicit HBarAxisTicks(QWidget* parent = nullptr);
    void set_labels(const QStringList& labels);
    QStringList labels() const { return labels_; }
    // Left edges of the labels drawn at width `w` (none: dropped as colliding).
    std::vector<std::optional<int>> placements(int w) const;

    // Placement of labels of the given pixel widths along `w` pixels: the first flush left,
    // the last flush right, the others at their own fraction; a label closer than `gap` to
    // one already placed is dropped (none).
    static std::vector<std::optional<int>> place(const std::vector<int>& widths, int w, int gap = GAP);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList labels_;
};

class HBarChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int ROW_HEIGHT = 26;
    static constexpr int BAR_HEIGHT = 12;
    static constexpr int LIMIT_OVERHANG = 3;
    static constexpr int LABEL_MIN = 96;
    static constexpr int VALUE_MIN = 92;
    static constexpr int PERCENT_MIN = 52;
    static constexpr int TICK_PIXEL_SIZE = 10;
    static constexpr int AXIS_HEIGHT = 16;
    static constexpr int LIMIT_LABEL_HEIGHT = 15;

    explicit HBarChart(QWidget* parent = nullptr);
    ~HBarChart() override;

    void set_bars(const std::vector<HBar>& bars);
    // Draws the limit at `fraction` across every track with `text` as caption; none removes it.
    void set_limit(const QString& text, std::optional<double> fraction);
    // Scale labels under the last bar, evenly spaced; empty hides the scale.
    void set_ticks(const QStringList& labels);

    std::vector<HBar> bars() const { return bars_; }
    std::optional<std::pair<QString, double>> limit() const { return limit_; }
    QStringList ticks() const;

    // Inspection.
    int pool_size() const { return int(rows_.size()); }
    HBarTrack* track(int row) const;
    QLabel* label_widget(int row) const;
    QLabel* value_widget(int row) const;
    QLabel* percent_widget(int row) const;
    HBarLimitLabel* limit_caption() const { return caption_; }
    HBarAxisTicks* scale() const { return scale_; }

private:
    struct Row {
        QLabel* label;
        HBarTrack* track;
        QLabel* value;
        QLabel* percent;
    };
    void grow();
    void place_scale();

    QGridLayout* grid_;
    std::vector<Row> rows_;
    std::vector<HBar> bars_;
    std::optional<std::pair<QString, double>> limit_;
    HBarLimitLabel* caption_;
    HBarAxisTicks* scale_;
};
