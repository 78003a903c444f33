/*
 * Keeps an ordered list of tabs and the index of the current one, and places the tabs by hand
 * instead of through a QLayout. Changes to the list or the current index end in relayout, which
 * computes all positions afresh from the size hints; resizes and layout requests lead there too.
 * m_current is -1 when no tab is current, and this class does not tell the tabs themselves which
 * one is active.
 */
#include "widgets/docking/dock_tab_bar.h"

#include "widgets/docking/dock_tab.h"

#include <QEvent>

DockTabBar::DockTabBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dockTabBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int DockTabBar::count() const { return int(m_tabs.size()); }
DockTab* DockTabBar::tab(int index) const { return index >= 0 && index < count() ? m_tabs[index] : nullptr; }
int DockTabBar::indexOf(const DockTab* tab) const { return int(m_tabs.indexOf(const_cast<DockTab*>(tab))); }

void DockTabBar::insertTab(int index, DockTab* tab) {
    if (index < 0 || index > count()) index = count();
    tab->setParent(this);
    m_tabs.insert(index, tab);
    // Keeps the same tab current: inserting at 1 while 1 is current makes it 2. An index of -1 is
    // never shifted.
    if (m_current >= index) ++m_current;
    tab->show();
    relayout();
    updateGeometry();
}

// Only takes the tab off the list; it is not deleted, hidden or given another parent here. If it
// was the current one, none is current until setCurrentIndex is called.
void DockTabBar::removeTab(DockTab* tab) {
    const int index = indexOf(tab);
    if (index < 0) return;
    m_tabs.removeAt(index);
    if (m_current == index) {
        m_current = -1;
    } else if (m_current > index) {
        --m_current;
    }
    relayout();
    updateGeometry();
}

void DockTabBar::moveTab(int from, int to) {
    if (from < 0 || from >= count() || to < 0 || to >= count() || from == to) return;
    // The tab is remembered by pointer because its index may shift. With no current tab this is
    // null, and indexOf then gives -1 again.
    DockTab* current = tab(m_current);
    m_tabs.move(from, to);
    m_current = indexOf(current);
    relayout();
}

void DockTabBar::setCurrentIndex(int index) {
    m_current = index >= 0 && index < count() ? index : -1;
    relayout();
}

int DockTabBar::currentIndex() const { return m_current; }

// A tab's centre decides between before and after it. With two tabs 100 wide starting at 0, x = 30
// gives 0, x = 60 gives 1 and x = 180 gives 2.
int DockTabBar::insertionIndexAt(int x) const {
    for (int i = 0; i < count(); ++i) {
        const QRect r = m_tabs[i]->geometry();
        if (x < r.center().x()) return i;
    }
    return count();
}

QSize DockTabBar::sizeHint() const {
    int width = 0;
    int height = 0;
    for (DockTab* t : m_tabs) {
        const QSize hint = t->sizeHint();
        width += hint.width();
        height = qMax(height, hint.height());
    }
    return {width, height};
}

QSize DockTabBar::minimumSizeHint() const { return {0, sizeHint().height()}; }

void DockTabBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

bool DockTabBar::event(QEvent* event) {
    // A tab whose text or style changed asks for a new layout.
    if (event->type() == QEvent::LayoutRequest) {
        relayout();
        updateGeometry();
    }
    return QWidget::event(event);
}

void DockTabBar::relayout() {
    QList<int> widths;
    int total = 0;
    for (DockTab* t : m_tabs) {
        widths.append(t->sizeHint().width());
        total += widths.back();
    }
    // Shift the strip left just enough to keep the current tab inside it.
    int offset = 0;
    if (total > width() && m_current >= 0) {
        int right = 0;
        for (int i = 0; i <= m_current; ++i) right += widths[i];
        // With three tabs of 100, a strip of 150 and tab 1 current, right is 200 and the offset
        // 50, so the tabs start at -50, 50 and 150.
        offset = qMax(0, right - width());
    }
    int x = -offset;
    for (int i = 0; i < count(); ++i) {
        m_tabs[i]->setGeometry(x, 0, widths[i], height());
        x += widths[i];
    }
}
