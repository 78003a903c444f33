#pragma once
// Per-dock Back and Forward on the mouse's thumb buttons (the first and second extra
// buttons). Installed application-wide by the main window: a thumb press navigates the dock
// under the pointer, or the focused dock when the pointer is over another part of the main
// window (command bar, tool bar, status bar). The filter gives that dock the focus, then
// emits back_requested / forward_requested with the dock's name; the shell navigates.
//
// The filter reaches the dock shell only through the few calls in DockDirectory, which the
// main window fills from its dock shell.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class DockManager;
class DockWidget;
class QWidget;

class NavigationFilter : public QObject {
    Q_OBJECT
public:
    struct DockDirectory {
        // The dock manager that owns the docks (looked up by name, compared by identity).
        std::function<DockManager*()> manager;
        // Whether the shell has a live panel under this dock name.
        std::function<bool(const QString&)> has_panel;
        // The focused dock, else the only dock, else none.
        std::function<std::optional<QString>()> focused_dock_name;
        // Gives the dock the focus and announces the change.
        std::function<void(const QString&)> focus_dock;
    };

    // Without a parent the filter becomes a child of the window it serves.
    NavigationFilter(QWidget* window, DockDirectory docks, QObject* parent = nullptr);

    // True when the event is consumed.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The name of the known dock the widget belongs to (inside its content or on its tab),
    // or none.
    std::optional<QString> dock_of(QWidget* widget) const;

signals:
    void back_requested(const QString& dock_name);
    void forward_requested(const QString& dock_name);

private:
    bool known(DockWidget* dock) const;

    QPointer<QWidget> window_;
    DockDirectory docks_;
};
