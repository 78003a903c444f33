#pragma once
// One dock: a named frame around a content widget, shown as a tab of a dock area. The object
// name is the dock's name (the key of the saved state and of findDockWidget); the window
// title is the tab text.
//
// A dock never holds its window wider than MAX_DOCK_MIN_WIDTH: a content whose minimum width
// is larger is laid out at that minimum and scrolls sideways inside the dock (a scroll bar
// along the dock's bottom edge), so that docks side by side always fit the screen.
#include <QFrame>
#include <QPointer>

class DockArea;
class DockManager;
class DockTab;
class QScrollBar;

// The widest minimum a dock asks of its window.
inline constexpr int MAX_DOCK_MIN_WIDTH = 460;

class DockWidget : public QFrame {
    Q_OBJECT
public:
    enum DockWidgetFeature {
        DockWidgetClosable = 0x1,
        DockWidgetMovable = 0x2,
        DockWidgetFloatable = 0x4,
        // A close deletes the dock and its content (the content gets no close event).
        DockWidgetDeleteOnClose = 0x8,
    };
    Q_DECLARE_FLAGS(DockWidgetFeatures, DockWidgetFeature)

    explicit DockWidget(const QString& name, QWidget* parent = nullptr);
    ~DockWidget() override;

    // The content. setWidget replaces (and deletes) an earlier content; takeWidget removes it
    // without deleting it and hands it to the caller, parentless and hidden. releaseWidget
    // removes it and hides it in place: it stays a child of the dock until the caller deletes
    // it, so that the outgoing tree is not styled again on its way out (a widget tree moved
    // to another parent is re-polished, every widget of it).
    //
    // A dock shown on screen lays the new content out at its own size before showing it, so
    // the content is built, styled and resized once, at the size it keeps.
    void setWidget(QWidget* widget);
    QWidget* widget() const;
    QWidget* takeWidget();
    QWidget* releaseWidget();

    void setFeature(DockWidgetFeature feature, bool on = true);
    void setFeatures(DockWidgetFeatures features);
    DockWidgetFeatures features() const;

    // The area showing this dock; null while the dock is closed or not placed yet.
    DockArea* dockAreaWidget() const;
    DockManager* dockManager() const;
    // The tab in the area's title bar (outside this widget's tree); it answers this dock.
    DockTab* tabWidget() const;

    // True after a close, until the dock is placed again (a dock without delete-on-close).
    bool isClosed() const;
    bool isFloating() const;

    // Closes the dock: emits `closed` once, leaves its area and, with delete-on-close,
    // deletes the dock and its content on the event loop.
    void closeDockWidget();
    // Makes this dock the current tab of its area.
    void raise();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Whether the content is wider than the dock and scrolls sideways.
    bool scrollsSideways() const;

signals:
    void closed();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class DockArea;
    friend class DockManager;

    QPointer<DockManager> m_manager;
    QPointer<DockArea> m_area;
    QPointer<QWidget> m_widget;
    QPointer<DockTab> m_tab;
    // The content's minimum width (its smallest useful form), and the place of the content.
    int contentMinimumWidth() const;
    void layoutContent();

    QScrollBar* m_sideways = nullptr;
    DockWidgetFeatures m_features = DockWidgetFeatures(DockWidgetClosable | DockWidgetMovable | DockWidgetFloatable);
    bool m_closed = false;
    bool m_closing = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DockWidget::DockWidgetFeatures)
