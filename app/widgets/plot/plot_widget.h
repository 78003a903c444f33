#pragma once
// A widget with a single plot (row 0 of its layout).
#include "widgets/plot/plot.h"
#include "widgets/plot/plot_layout.h"

namespace plot {

class PlotWidget : public PlotLayout {
    Q_OBJECT
public:
    explicit PlotWidget(QWidget* parent = nullptr);
    ~PlotWidget() override;
    Plot* plot() const { return plot_; }
    ViewBox* view_box() const;

private:
    Plot* plot_;
};

}  // namespace plot
