#pragma once
// One axis of a plot: pens and text colours, label, grid, and the source of its ticks.
//
// Ticks come from one of four sources: the numeric ticks of the plotting library (the
// default), epoch seconds shown as UTC dates, a fixed list of (x, label) pairs, or a
// replaceable pair of hooks (`AxisHooks`) that answers tick positions and tick labels.
// Labels that would cross either end of the axis are left out, whatever their source.
#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class QCPAxis;

namespace plot {

class Axis;

// One level of ticks: the first level answered is drawn as labelled major ticks, the
// second as shorter unlabelled minor ticks.
struct TickLevel {
    double spacing = 0.0;
    std::vector<double> positions;
};

// Replaceable tick generation for an axis. Subclass, override both hooks, and install
// with `Axis::set_hooks`. The base implementation answers the library's own numeric ticks.
class AxisHooks {
public:
    virtual ~AxisHooks();

    // Tick levels for the visible data range [min_x, max_x] over an axis `length_px` long.
    virtual std::vector<TickLevel> tick_values(double min_x, double max_x, double length_px);
    // One text per position of a level; `spacing` identifies the level.
    virtual QStringList tick_strings(const std::vector<double>& positions, double scale, double spacing);

    // The axis this is installed on, or null.
    Axis* axis() const { return axis_; }

protected:
    // The library's own numeric ticks for the range (one major and one minor level).
    std::vector<TickLevel> numeric_tick_values(double min_x, double max_x, double length_px) const;
    // Numeric labels of the library for the given positions.
    QStringList numeric_tick_strings(const std::vector<double>& positions) const;
    // The tick font of the axis (the application font before installation).
    QFont tick_font() const;
    // The axis length in pixels (0 before the first layout).
    double axis_width() const;

private:
    friend class Axis;
    Axis* axis_ = nullptr;
};

class Axis : public QObject {
    Q_OBJECT
public:
    enum class Side { Left, Bottom, Right, Top };

    Axis(QCPAxis* axis, Side side, QObject* parent = nullptr);
    ~Axis() override;

    Side side() const { return side_; }
    QCPAxis* native() const { return axis_; }

    void set_visible(bool visible);
    bool is_visible() const;

    // Axis line and tick colour; tick label colour.
    void set_pen(const QColor& colour);
    void set_text_color(const QColor& colour);

    // The axis title under (or beside) the tick labels; an empty text hides it. A title
    // longer than the axis is drawn cut with an ellipsis at its end (fit_label).
    void set_label(const QString& text, const QColor& colour = QColor(), int point_size = 8);
    void hide_label();
    // The whole title; shown_label() is the text drawn.
    QString label() const;
    QString shown_label() const;
    // Cuts the drawn title to the axis length (the plot calls it after each layout).
    void fit_label();
    QColor label_color() const;
    int label_point_size() const;

    // Draws no numbers (tick marks and line stay).
    void set_show_values(bool show);
    bool shows_values() const;

    // Grid lines at the major ticks, at the given opacity 0..1 of the pen colour.
    void set_grid(bool on, double alpha = 0.15, const QColor& colour = QColor());

    // Tick sources. Each replaces the previous one.
    void set_auto_ticks();                 // the library's numeric ticks
    void set_date_ticks();                 // x is epoch seconds, labels are UTC dates
    void set_fixed_ticks(const std::vector<std::pair<double, QString>>& ticks);
    void set_hooks(std::shared_ptr<AxisHooks> hooks);
    std::shared_ptr<AxisHooks> hooks() const { return hooks_; }
    bool has_fixed_ticks() const { return fixed_; }

    // The tick label font (setting it also resets measurements made by hooks).
    void set_tick_font(const QFont& font);
    QFont tick_font() const;
    // The axis length in pixels.
    double length_px() const;

    // The ticks and labels drawn at the last layout (labels that crossed an axis end are
    // answered as empty texts). For inspection.
    std::vector<double> drawn_ticks() const;
    QStringList drawn_labels() const;
    std::vector<double> drawn_minor_ticks() const;

    // Called by the ticker after each generation (internal).
    void record_drawn(std::vector<double> ticks, QStringList labels, std::vector<double> minor);

private:
    QCPAxis* axis_;
    Side side_;
    std::shared_ptr<AxisHooks> hooks_;
    bool fixed_ = false;
    bool show_values_ = true;
    QColor text_color_;
    QColor label_color_;
    int label_pt_ = 8;
    QString label_;
    std::vector<double> drawn_ticks_;
    QStringList drawn_labels_;
    std::vector<double> drawn_minor_;
};

}  // namespace plot
