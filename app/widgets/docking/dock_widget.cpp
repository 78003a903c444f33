#include "widgets/docking/dock_widget.h"

#include "widgets/docking/dock_area.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_tab.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QWheelEvent>

#include <algorithm>

DockWidget::DockWidget(const QString& name, QWidget* parent) : QFrame(parent) {
    setObjectName(name);
    setProperty("dockWidget", true);
    setProperty("focused", false);
    setFocusPolicy(Qt::ClickFocus);
    // Painted whole by paintEvent: its area does not fill the ground under it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_sideways = new QScrollBar(Qt::Horizontal, this);
    m_sideways->setObjectName(QStringLiteral("dockSideways"));
    m_sideways->hide();
    connect(m_sideways, &QScrollBar::valueChanged, this, [this] { layoutContent(); });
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

void DockWidget::paintEvent(QPaintEvent* event) {
    {
        // The style sheet's ground, as Qt would paint it for a widget that is not opaque.
        QPainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    }
    QFrame::paintEvent(event);
}

void DockWidget::setWidget(QWidget* widget) {
    if (widget == m_widget) return;
    if (m_widget) delete m_widget.data();
    m_widget = widget;
    m_sideways->setValue(0);
    if (widget) {
        if (widget->parentWidget() != this) widget->setParent(this);
        widget->installEventFilter(this);
        if (isVisible()) layoutContent();
        widget->show();
        m_sideways->raise();
    }
    updateGeometry();
}

QWidget* DockWidget::widget() const { return m_widget; }

QWidget* DockWidget::takeWidget() {
    QWidget* content = m_widget;
    if (!content) return nullptr;
    m_widget = nullptr;
    content->removeEventFilter(this);
    content->hide();
    content->setParent(nullptr);
    layoutContent();
    updateGeometry();
    return content;
}

QWidget* DockWidget::releaseWidget() {
    QWidget* content = m_widget;
    if (!content) return nullptr;
    m_widget = nullptr;
    content->removeEventFilter(this);
    content->hide();
    layoutContent();
    updateGeometry();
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

int DockWidget::contentMinimumWidth() const {
    if (!m_widget) return 0;
    const int hint = m_widget->minimumSizeHint().width();
    return std::max(m_widget->minimumWidth(), hint);
}

QSize DockWidget::sizeHint() const {
    if (!m_widget) return QFrame::sizeHint();
    const QMargins m = contentsMargins();
    return m_widget->sizeHint().grownBy(m).expandedTo(minimumSizeHint());
}

QSize DockWidget::minimumSizeHint() const {
    if (!m_widget) return {0, 0};
    const QMargins m = contentsMargins();
    const int height = std::max(m_widget->minimumHeight(), m_widget->minimumSizeHint().height());
    const int width = std::min(contentMinimumWidth(), MAX_DOCK_MIN_WIDTH);
    // Room for the sideways bar under a content that may need it.
    const int bar = contentMinimumWidth() > MAX_DOCK_MIN_WIDTH ? m_sideways->sizeHint().height() : 0;
    return {width + m.left() + m.right(), height + bar + m.top() + m.bottom()};
}

bool DockWidget::scrollsSideways() const { return m_sideways->isVisibleTo(this); }

void DockWidget::layoutContent() {
    const QRect room = contentsRect();
    if (!m_widget) {
        m_sideways->hide();
        return;
    }
    const int need = contentMinimumWidth();
    // A dock collapsed to nothing (a splitter's collapsed side) shows nothing.
    if (need <= room.width() || room.width() <= 0 || room.height() <= 0) {
        m_sideways->hide();
        m_sideways->setValue(0);
        m_widget->setGeometry(room);
        return;
    }
    const int bar = m_sideways->sizeHint().height();
    m_sideways->setRange(0, need - room.width());
    m_sideways->setPageStep(room.width());
    m_sideways->setSingleStep(20);
    m_sideways->setGeometry(room.x(), room.bottom() + 1 - bar, room.width(), bar);
    m_sideways->show();
    m_sideways->raise();
    m_widget->setGeometry(room.x() - m_sideways->value(), room.y(), need, std::max(0, room.height() - bar));
}

void DockWidget::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    layoutContent();
}

bool DockWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_widget) {
        if (event->type() == QEvent::Wheel && m_sideways->isVisible()) {
            // A sideways wheel the content left unused moves the dock's view.
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (wheel->angleDelta().x() != 0) {
                m_sideways->setValue(m_sideways->value() - wheel->angleDelta().x() / 2);
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}

bool DockWidget::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        // The content's hints changed (it has no layout of ours to tell).
        updateGeometry();
        layoutContent();
    }
    if (event->type() == QEvent::WindowTitleChange) {
        m_tab->setText(windowTitle());
        if (m_area) m_area->dockTitleChanged(this);
    }
    return QFrame::event(event);
}
