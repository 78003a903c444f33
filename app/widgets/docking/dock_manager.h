#pragma once
// The docking layer's manager: the main dock container filling its parent window's centre,
// the floating windows, the registry of docks by name, the one focused dock, tab drag and
// drop, and the saved state.
//
// Process-wide configuration (set before the first manager exists): opaque splitter
// resizing, focus highlighting (the focused dock, its tab and its area carry the boolean
// property `focused` for the stylesheet), and a close button on every tab.
#include "widgets/docking/dock_types.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

class DockArea;
class DockContainer;
class DockTab;
class DockWidget;
class DropPreview;
class FloatingContainer;

class DockManager : public QWidget {
    Q_OBJECT
public:
    enum ConfigFlag {
        OpaqueSplitterResize = 0x1,
        FocusHighlighting = 0x2,
        AllTabsHaveCloseButton = 0x4,
    };
    Q_DECLARE_FLAGS(ConfigFlags, ConfigFlag)

    static void setConfigFlag(ConfigFlag flag, bool on = true);
    static void setConfigFlags(ConfigFlags flags);
    static ConfigFlags configFlags();
    static bool testConfigFlag(ConfigFlag flag);

    // The manager's own stylesheet, set at construction; themes append their rules to it.
    static QString defaultStyleSheet();

    // With a QMainWindow as parent the manager becomes its central widget.
    explicit DockManager(QWidget* parent = nullptr);
    ~DockManager() override;

    // Places a dock: on a side of `target` in a new area, or as a tab of `target` for the
    // centre. Without a live target the dock forms a new area at that edge of the main
    // container (the centre adds it beside what is there). Returns the dock's area.
    DockArea* addDockWidget(DockWidgetArea side, DockWidget* dock, DockArea* target = nullptr);
    // Adds a dock as a tab of `area` at `index` (-1 appends); a dead or foreign area falls
    // back to a new area in the main container.
    DockArea* addDockWidgetTab(DockWidget* dock, DockArea* area, int index = -1);
    // Puts a dock into a new floating window (an empty geometry picks one near the dock).
    FloatingContainer* addDockWidgetFloating(DockWidget* dock, const QRect& geometry = {});
    // Same as the dock's own closeDockWidget.
    void closeDockWidget(DockWidget* dock);

    // The dock of that object name, in the main window or a floating one; null when none
    // (a dock that closed with delete-on-close is gone at once).
    DockWidget* findDockWidget(const QString& name) const;
    QList<DockWidget*> dockWidgets() const;
    // Live areas of the main container, then of each floating window.
    QList<DockArea*> dockAreas() const;
    DockContainer* mainContainer() const;
    QList<FloatingContainer*> floatingContainers() const;

    // The focused dock; null when none. Callers that keep it hold a guarded pointer.
    DockWidget* focusedDockWidget() const;
    // Marks a dock as the focused one (and makes it current in its area) without moving the
    // keyboard focus; emits no signal.
    void setDockWidgetFocused(DockWidget* dock);

    // The layout as bytes of our own versioned format, docks named by object name.
    QByteArray saveState() const;
    // Rebuilds the layout from saveState bytes. Only existing docks are placed; unknown names
    // are skipped, and open docks the state does not mention join the first area. Bytes
    // that cannot be read give false and change nothing.
    bool restoreState(const QByteArray& state);

    bool isDraggingTab() const;

    // Sets a boolean state property and re-polishes the widget (and the widgets whose rules
    // depend on it) when the value really changed.
    static void setStateProperty(QWidget* widget, const char* name, bool value, const QList<QWidget*>& dependents = {});

signals:
    // Every area, whatever made it: an add, a split or join by drag, a float, a restore.
    void dockAreaCreated(DockArea* area);
    // Keyboard focus moved into another dock's content (or a tab was clicked).
    void focusedDockWidgetChanged(DockWidget* old, DockWidget* now);

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend class DockArea;
    friend class DockTab;
    friend class DockWidget;

    struct DropTarget {
        enum Kind { None, Float, Tab, Split, EmptyContainer };
        Kind kind = None;
        DockArea* area = nullptr;
        DockContainer* container = nullptr;
        DockWidgetArea side = CenterDockWidgetArea;
        int index = -1;
        QRect preview;  // global
        QWidget* window = nullptr;
    };

    void registerDock(DockWidget* dock);
    void forgetDockWidget(DockWidget* dock);
    void dockWidgetClosed(DockWidget* dock);
    void parkDock(DockWidget* dock);
    void areaEmptied(DockArea* area);
    void areaCurrentChanged(DockArea* area);
    void tabPressed(DockWidget* dock);
    void beginTabDrag(DockWidget* dock, const QPoint& press_offset);
    void moveTabDrag(const QPoint& global);
    void endTabDrag(const QPoint& global);
    void cancelTabDrag();
    void floatArea(DockArea* area);

    DockArea* createArea();
    FloatingContainer* createFloating();
    void destroyFloatingIfEmpty(DockContainer* container);
    void showFloating(FloatingContainer* floating);
    DropTarget dropTargetAt(const QPoint& global) const;
    void applyDrop(DockWidget* dock, const DropTarget& target, const QPoint& global);
    QList<DockContainer*> containers() const;
    void onFocusChanged(QWidget* old, QWidget* now);
    void setFocusedDock(DockWidget* dock, bool announce);
    void updateFocusMarks();

    DockContainer* m_main;
    QList<QPointer<DockWidget>> m_docks;
    QList<QPointer<FloatingContainer>> m_floating;
    QPointer<DockWidget> m_focused;
    QPointer<DockWidget> m_drag_dock;
    QPoint m_drag_offset;
    QPointer<DropPreview> m_preview;
    QMetaObject::Connection m_focus_connection;
    int m_suspend_focus = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DockManager::ConfigFlags)
