#include "widgets/docking/dock_widget.h"

#include "widgets/docking/dock_area.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_tab.h"

#include <QEvent>
#include <QVBoxLayout>

DockWidget::DockWidget(const QString& name, QWidget* parent) : QFrame(parent) {
    setObjectName(name);
    setProperty("dockWidget", true);
    setProperty("focused", false);
    setFocusPolicy(Qt::ClickFocus);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The tab is owned by the dock but lives in an area's title bar while the dock is placed.
    m_tab = new DockTab(this, this);
    m_tab->hide();
}

DockWidget::~DockWidget() {
    // Leave the area and the manager while both are still whole; during their own teardown
    // they clear these pointers first.
    if (m_area) m_area->removeDockWidget(this);
    if (m_manager) m_manager->forgetDockWidget(this);
    delete m_tab.data();
}

void DockWidget::setWidget(QWidget* widget) {
    if (widget == m_widget) return;
    if (m_widget) delete m_widget.data();
    m_widget = widget;
    if (widget) {
        m_layout->addWidget(widget);
        if (isVisible()) widget->setGeometry(contentsRect());
        widget->show();
    }
}

QWidget* DockWidget::widget() const { return m_widget; }

QWidget* DockWidget::takeWidget() {
    QWidget* content = m_widget;
    if (!content) return nullptr;
    m_widget = nullptr;
    m_layout->removeWidget(content);
    content->hide();
    content->setParent(nullptr);
    return content;
}

QWidget* DockWidget::releaseWidget() {
    QWidget* content = m_widget;
    if (!content) return nullptr;
    m_widget = nullptr;
    m_layout->removeWidget(content);
    content->hide();
    return content;
}

void DockWidget::setFeature(DockWidgetFeature feature, bool on) { m_features.setFlag(feature, on); }
void DockWidget::setFeatures(DockWidgetFeatures features) { m_features = features; }
DockWidget::DockWidgetFeatures DockWidget::features() const { return m_features; }

DockArea* DockWidget::dockAreaWidget() const { return m_area; }
DockManager* DockWidget::dockManager() const { return m_manager; }
DockTab* DockWidget::tabWidget() const { return m_tab; }
bool DockWidget::isClosed() const { return m_closed; }

bool DockWidget::isFloating() const { return m_area && m_area->isFloating(); }

void DockWidget::closeDockWidget() {
    if (m_closed || m_closing) return;
    m_closing = true;
    QPointer<DockWidget> self(this);
    emit closed();
    if (!self) return;  // a handler deleted the dock
    m_closed = true;
    m_closing = false;
    if (m_manager) {
        m_manager->dockWidgetClosed(this);
    } else if (m_area) {
        m_area->removeDockWidget(this);
    }
    if (m_features.testFlag(DockWidgetDeleteOnClose)) deleteLater();
}

void DockWidget::raise() {
    if (m_area) m_area->setCurrentDockWidget(this);
}

bool DockWidget::event(QEvent* event) {
    if (event->type() == QEvent::WindowTitleChange) {
        m_tab->setText(windowTitle());
        if (m_area) m_area->dockTitleChanged(this);
    }
    return QFrame::event(event);
}
