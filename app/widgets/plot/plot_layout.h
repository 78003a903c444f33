#pragma once
// A widget holding rows of plots and label items (one column). Rows can be emptied and
// filled again: a plot taken out of the layout keeps its items and can be re-added.
// Empty rows take no height. All plots of a layout share the same left and right margins,
// so x-linked rows line up.
//
// Mouse notifications carry scene positions, which are widget pixel coordinates.
#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

class QCustomPlot;
class QCPLayoutElement;
class QCPMarginGroup;
class QCPLayer;

namespace plot {

class Plot;
class LabelItem;

class PlotLayout : public QWidget {
    Q_OBJECT
public:
    explicit PlotLayout(QWidget* parent = nullptr);
    ~PlotLayout() override;

    // A new plot in `row` (replacing nothing: the row must be empty).
    Plot* add_plot(int row);
    // A new left-justified rich-text label in `row`.
    LabelItem* add_label(int row);
    // Takes a plot or label out of the layout (it stays alive and keeps its items).
    void take(Plot* plot);
    // Re-adds a plot taken out (or moves it) into `row`.
    void put(Plot* plot, int row);
    // Deletes a plot (taken out or not).
    void delete_plot(Plot* plot);
    bool in_layout(const Plot* plot) const;
    // The row of a plot, or -1 when it is not in the layout.
    int row_of(const Plot* plot) const;
    // Whether a row holds anything.
    bool row_occupied(int row) const;

    void set_row_stretch(int row, double factor);
    double row_stretch(int row) const;

    void set_background(const QColor& colour);

    // Repaints now (the layer otherwise repaints on the next event-loop pass). A surface of
    // no size is not drawn: it replots when it gets a size.
    void replot();
    // Schedules a repaint (one for any number of requests before it runs).
    void request_replot();

    QCustomPlot* native() const { return cp_; }
    // The drawing surface (the widget that receives mouse events).
    QWidget* canvas() const;
    // Internal: the drawing layer of items at depth `z`.
    QCPLayer* layer_for_z(double z);
    const std::vector<Plot*>& plots() const { return plots_; }

    // Internal: how many times the context menu was shown (for inspection).
    int menus_shown() const { return menus_shown_; }

Q_SIGNALS:
    void scene_mouse_moved(QPointF scene);
    void scene_mouse_clicked(QPointF scene, Qt::MouseButton button);
    // The pointer left the drawing surface.
    void scene_mouse_left();
    void laid_out();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void show_menu(const QPoint& pos);

    QCustomPlot* cp_;
    QCPMarginGroup* margins_;
    struct Row {
        Plot* plot = nullptr;
        LabelItem* label = nullptr;
        double stretch = 1.0;
    };
    std::map<int, Row> rows_;
    std::vector<Plot*> plots_;
    std::vector<std::unique_ptr<LabelItem>> labels_;
    QPointF press_pos_;
    bool pressed_ = false;
    int menus_shown_ = 0;
    bool replot_queued_ = false;
    std::map<double, QCPLayer*> z_layers_;
};

// A left-justified rich-text label row.
class LabelItem {
public:
    ~LabelItem();
    void set_html(const QString& html);
    QString html() const { return html_; }
    // The text without markup.
    QString plain_text() const;
    // Whether the whole text shows at the row's width (it wraps where it may).
    bool fits() const;
    QCPLayoutElement* native() const;

private:
    friend class PlotLayout;
    explicit LabelItem(PlotLayout* layout);
    PlotLayout* layout_;
    QCPLayoutElement* element_;
    QString html_;
};

}  // namespace plot
