/*
 * Builds the plot during construction; the inherited layout owns and deletes it.
 */
#include "widgets/plot/plot_widget.h"

namespace plot {

PlotWidget::PlotWidget(QWidget* parent) : PlotLayout(parent), plot_(add_plot(0)) {}
PlotWidget::~PlotWidget() = default;
ViewBox* PlotWidget::view_box() const { return plot_->view_box(); }

}  // namespace plot
