/*
 * Shows a dock's title and close button, and turns mouse input into calls on the dock's manager. A
 * left press reports tabPressed; once the pointer has moved far enough, beginTabDrag is called
 * once and moveTabDrag for that move and later ones, until the release calls endTabDrag. m_pressed
 * and m_dragging carry this sequence between the handlers. A dock without a manager gets none of
 * these calls.
 */
#include "widgets/docking/dock_tab.h"

#include "widgets/docking/dock_area.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_widget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>

DockTab::DockTab(DockWidget* dock, QWidget* parent) : QFrame(parent), m_dock(dock) {
    setObjectName(QStringLiteral("dockTab"));
    setProperty("activeTab", false);
    setProperty("focused", false);
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("dockTabLabel"));
    // Titles are shown literally, so markup in one is not interpreted as rich text.
    m_label->setTextFormat(Qt::PlainText);
    layout->addWidget(m_label);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("dockTabCloseButton"));
    m_close->setText(QStringLiteral("×"));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setAutoRaise(true);
    m_close->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_close);
    connect(m_close, &QToolButton::clicked, this, [this] {
        // The flag is read again at the click, because the button's visibility is only worked out
        // in updateCloseButton.
        if (m_dock->features().testFlag(DockWidget::DockWidgetClosable)) m_dock->closeDockWidget();
    });
    // DockWidget creates its tab inside its constructor body, when m_features already has its
    // default value, so the flags can be read here.
    updateCloseButton();
}

DockWidget* DockTab::dockWidget() const { return m_dock; }

void DockTab::setText(const QString& text) {
    m_label->setText(text);
    setToolTip(text);
    updateGeometry();
}

QString DockTab::text() const { return m_label->text(); }
QToolButton* DockTab::closeButton() const { return m_close; }
bool DockTab::isActiveTab() const { return property("activeTab").toBool(); }
bool DockTab::isDragging() const { return m_dragging; }

void DockTab::setActiveTab(bool active) {
    DockManager::setStateProperty(this, "activeTab", active, {m_label, m_close});
    // Must follow the property change, since updateCloseButton reads the state back through
    // isActiveTab.
    updateCloseButton();
}

void DockTab::updateCloseButton() {
    const bool every = DockManager::testConfigFlag(DockManager::AllTabsHaveCloseButton);
    const bool closable = m_dock->features().testFlag(DockWidget::DockWidgetClosable);
    // A closable dock on an inactive tab shows the button only when the manager's flag asks for it
    // on all tabs.
    m_close->setVisible(closable && (every || isActiveTab()));
}

void DockTab::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    event->accept();
    m_pressed = true;
    m_dragging = false;
    m_press_pos = event->position().toPoint();
    if (DockManager* manager = m_dock->dockManager()) manager->tabPressed(m_dock);
}

void DockTab::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    event->accept();
    DockManager* manager = m_dock->dockManager();
    if (!manager) return;
    const QPoint local = event->position().toPoint();
    // The global position is derived from the tab, which stays put during a drag.
    const QPoint global = mapToGlobal(local);
    if (!m_dragging) {
        // Both points are in tab coordinates. With a start distance of 10, a move of (6, 3) gives
        // 9 and waits, while (6, 4) gives 10 and starts the drag.
        if ((local - m_press_pos).manhattanLength() < QApplication::startDragDistance()) return;
        // A dock that is not movable stays merely pressed, so its release ends without a drop.
        if (!m_dock->features().testFlag(DockWidget::DockWidgetMovable)) return;
        m_dragging = true;
        manager->beginTabDrag(m_dock, m_press_pos);
    }
    manager->moveTabDrag(global);
}

void DockTab::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button during a drag leaves the drag running.
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // The flags are cleared before the manager is called, so isDragging is already false while it
    // handles the drop.
    const bool dragging = m_dragging;
    m_pressed = false;
    m_dragging = false;
    if (!dragging) return;
    if (DockManager* manager = m_dock->dockManager()) manager->endTabDrag(mapToGlobal(event->position().toPoint()));
}
