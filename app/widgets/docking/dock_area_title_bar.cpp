/*
 * Lays out an area's title row and forwards its two button clicks to the area's floatArea and
 * closeArea. The row runs from the tab strip through inserted widgets to a stretch and the
 * buttons, and insertWidget relies on those last three items keeping their places.
 */
#include "widgets/docking/dock_area_title_bar.h"

#include "widgets/docking/dock_area.h"
#include "widgets/docking/dock_tab_bar.h"

#include <QHBoxLayout>
#include <QToolButton>

DockAreaTitleBar::DockAreaTitleBar(DockArea* area) : QFrame(area), m_area(area) {
    setObjectName(QStringLiteral("dockAreaTitleBar"));
    setAttribute(Qt::WA_StyledBackground);
    // Ignored width lets the area shrink below what its tabs ask for, instead of the tabs setting
    // a minimum for the splitter.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 2, 0);
    m_layout->setSpacing(0);
    m_tab_bar = new DockTabBar(this);
    m_layout->addWidget(m_tab_bar, 0);
    m_layout->addStretch(1);
    m_undock = new QToolButton(this);
    m_undock->setObjectName(QStringLiteral("dockAreaUndockButton"));
    m_undock->setText(QStringLiteral("□"));
    m_undock->setToolTip(QStringLiteral("Float this group in its own window"));
    m_undock->setAutoRaise(true);
    m_undock->setFocusPolicy(Qt::NoFocus);
    m_layout->addWidget(m_undock);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("dockAreaCloseButton"));
    m_close->setText(QStringLiteral("×"));
    m_close->setToolTip(QStringLiteral("Close every tab of this group"));
    m_close->setAutoRaise(true);
    m_close->setFocusPolicy(Qt::NoFocus);
    m_layout->addWidget(m_close);
    connect(m_undock, &QToolButton::clicked, m_area, &DockArea::floatArea);
    connect(m_close, &QToolButton::clicked, m_area, &DockArea::closeArea);
}

DockTabBar* DockAreaTitleBar::tabBar() const { return m_tab_bar; }
QToolButton* DockAreaTitleBar::undockButton() const { return m_undock; }
QToolButton* DockAreaTitleBar::closeButton() const { return m_close; }

void DockAreaTitleBar::insertWidget(int index, QWidget* widget) {
    // Everything inserted stays left of the stretch and the two buttons.
    const int last = m_layout->count() - 3;  // the stretch's index
    // A fresh row has four items, so last is 1 and a widget put there lands between the tabs and
    // the stretch. Larger indices are pulled back to last, negative ones to 0.
    m_layout->insertWidget(qBound(0, index, last), widget);
    widget->show();
}

// Counts in the same layout positions insertWidget takes; -1 for a widget not in the row.
int DockAreaTitleBar::indexOf(QWidget* widget) const { return m_layout->indexOf(widget); }
