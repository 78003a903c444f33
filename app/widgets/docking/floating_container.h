#pragma once
// A top-level window holding floated areas. It belongs to the manager (a child of it with
// the window flag, so it shares the manager's stylesheet and lifetime) and takes part in
// findDockWidget, focus tracking and saved state like the main container.
#include <QPointer>
#include <QWidget>

class DockContainer;
class DockManager;

class FloatingContainer : public QWidget {
    Q_OBJECT
public:
    explicit FloatingContainer(DockManager* manager);

    DockContainer* dockContainer() const;
    DockManager* dockManager() const;

    // The window title follows the current dock of the first area.
    void updateWindowTitle();

protected:
    // Closing the window closes every dock in it.
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<DockManager> m_manager;
    DockContainer* m_container;
};
