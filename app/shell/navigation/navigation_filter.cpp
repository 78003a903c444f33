#include "shell/navigation/navigation_filter.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_tab.h"
#include "widgets/docking/dock_widget.h"

NavigationFilter::NavigationFilter(QWidget* window, DockDirectory docks, QObject* parent)
    : QObject(parent ? parent : window)
    , window_(window)
    , docks_(std::move(docks))
{
}

bool NavigationFilter::known(DockWidget* dock) const
{
    if (!dock || !docks_.manager) return false;
    DockManager* manager = docks_.manager();
    if (!manager) return false;
    const QString name = dock->objectName();
    // Identity, not name: two main windows in one process number their docks alike.
    if (manager->findDockWidget(name) != dock) return false;
    return docks_.has_panel && docks_.has_panel(name);
}

std::optional<QString> NavigationFilter::dock_of(QWidget* widget) const
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* dock = qobject_cast<DockWidget*>(w)) {
            if (known(dock)) return dock->objectName();
            return std::nullopt;
        }
        // A tab lives in its area's title bar, outside the dock's own widget tree.
        if (auto* tab = qobject_cast<DockTab*>(w)) {
            DockWidget* dock = tab->dockWidget();
            if (known(dock)) return dock->objectName();
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool NavigationFilter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        // Some mouse drivers send these application commands along with a thumb press:
        // swallowing them keeps one gesture from navigating twice.
        const int key = static_cast<QKeyEvent*>(event)->key();
        return key == Qt::Key_Back || key == Qt::Key_Forward;
    }
    // A quick second press arrives as a double-click; it is a press of its own here, or it
    // would reach item views as a double-click (a drill-down).
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) return false;
    const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
    if (button != Qt::XButton1 && button != Qt::XButton2) return false;
    if (!watched->isWidgetType()) return false;  // the window object sees the press first
    auto* widget = static_cast<QWidget*>(watched);

    std::optional<QString> name = dock_of(widget);
    if (!name) {
        // Dialogs and other windows keep their own thumb-button handling.
        if (!window_ || widget->window() != window_->window()) return false;
        if (docks_.focused_dock_name) name = docks_.focused_dock_name();
    }
    if (!name || name->isEmpty()) return false;

    if (docks_.focus_dock) docks_.focus_dock(*name);
    if (button == Qt::XButton1) emit back_requested(*name);
    else emit forward_requested(*name);
    return true;
}
