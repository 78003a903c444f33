/*
 * Arranges dock areas as the leaves of a tree of nested splitters under m_root, which stays the
 * same object while the tree changes. addArea grows the tree through insertBeside, and removeArea
 * takes an area out and lets prune collapse splitters that no longer divide anything. saveTree
 * turns the tree into nodes naming docks by object name, and restoreTree rebuilds it through
 * buildNode. Splitter sizes are read before children move and set again afterwards, once the child
 * count matches the list.
 */
#include "widgets/docking/dock_container.h"

#include "widgets/docking/dock_area.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_splitter.h"
#include "widgets/docking/dock_state.h"
#include "widgets/docking/dock_widget.h"

#include <QVBoxLayout>

namespace {

Qt::Orientation orientation_of(DockWidgetArea side) {
    return side == TopDockWidgetArea || side == BottomDockWidgetArea ? Qt::Vertical : Qt::Horizontal;
}

bool goes_before(DockWidgetArea side) { return side == LeftDockWidgetArea || side == TopDockWidgetArea; }

// Depth-first in splitter order, so areas come out left to right and top to bottom. Dead areas
// still in the tree are passed over.
void collect_areas(const DockSplitter* splitter, QList<DockArea*>& out) {
    for (int i = 0; i < splitter->count(); ++i) {
        QWidget* w = splitter->widget(i);
        if (auto* s = qobject_cast<DockSplitter*>(w)) {
            collect_areas(s, out);
        } else if (auto* a = qobject_cast<DockArea*>(w); a && !a->isDead()) {
            out.append(a);
        }
    }
}

DockStateNode save_node(const QWidget* w) {
    DockStateNode node;
    if (auto* s = qobject_cast<const DockSplitter*>(w)) {
        node.is_splitter = true;
        node.orientation = s->orientation();
        const QList<int> sizes = s->sizes();
        for (int i = 0; i < s->count(); ++i) {
            QWidget* child = s->widget(i);
            auto* area = qobject_cast<DockArea*>(child);
            // Skips the size along with the child, keeping children and sizes parallel for
            // buildNode.
            if (area && area->isDead()) continue;
            node.children.push_back(save_node(child));
            node.sizes.append(i < sizes.size() ? sizes[i] : 0);
        }
    } else if (auto* a = qobject_cast<const DockArea*>(w)) {
        for (DockWidget* dock : a->dockWidgets()) node.docks.append(dock->objectName());
        if (DockWidget* current = a->currentDockWidget()) node.current = current->objectName();
    }
    return node;
}

}  // namespace

DockContainer::DockContainer(DockManager* manager, bool floating, QWidget* parent)
    : QWidget(parent), m_manager(manager), m_floating(floating) {
    setObjectName(QStringLiteral("dockContainer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_root = new DockSplitter(Qt::Horizontal, this);
    layout->addWidget(m_root);
}

DockManager* DockContainer::dockManager() const { return m_manager; }
DockSplitter* DockContainer::rootSplitter() const { return m_root; }
bool DockContainer::isFloating() const { return m_floating; }

QList<DockArea*> DockContainer::dockAreas() const {
    QList<DockArea*> out;
    collect_areas(m_root, out);
    return out;
}

int DockContainer::dockAreaCount() const { return int(dockAreas().size()); }

void DockContainer::addArea(DockArea* area, DockWidgetArea side, DockArea* target) {
    // A target that is dead or belongs to another container falls back to an edge of this
    // container. The centre has no direction of its own in a splitter, so it counts as the right
    // side.
    if (target && !target->isDead() && target->dockContainer() == this) {
        insertBeside(target, area, side == CenterDockWidgetArea ? RightDockWidgetArea : side);
    } else {
        insertBeside(nullptr, area, side == CenterDockWidgetArea ? RightDockWidgetArea : side);
    }
    area->show();
}

// Without a reference the widget goes to an edge of the whole tree; with one it shares that
// widget's slot. In both cases a splitter with a single child can simply be turned, while one with
// more children needs a nested splitter when the directions differ.
void DockContainer::insertBeside(QWidget* reference, QWidget* widget, DockWidgetArea side) {
    const Qt::Orientation orientation = orientation_of(side);
    const bool before = goes_before(side);
    if (!reference) {
        // An edge of the whole container.
        if (m_root->count() == 0) {
            m_root->setOrientation(orientation);
            m_root->addWidget(widget);
            widget->show();
            return;
        }
        if (m_root->count() == 1) m_root->setOrientation(orientation);
        if (m_root->orientation() != orientation) {
            // Wrap the current tree so the root can run the other way.
            auto* inner = new DockSplitter(m_root->orientation());
            const QList<int> sizes = m_root->sizes();
            QList<QWidget*> children;
            // Listed first, because moving a child into inner takes it out of m_root and shifts
            // the remaining indices. For a horizontal root [A, B] and a new top area, the root
            // becomes vertical and holds [new, [A, B]].
            for (int i = 0; i < m_root->count(); ++i) children.append(m_root->widget(i));
            for (QWidget* child : children) {
                inner->addWidget(child);
                child->show();
            }
            inner->setSizes(sizes);
            m_root->setOrientation(orientation);
            m_root->addWidget(inner);
            inner->show();
        }
        QList<int> sizes = m_root->sizes();
        int total = 0;
        for (int s : sizes) total += s;
        // The newcomer gets an equal share and the others give up the space evenly: two children
        // of 600 make a share of 400, each loses 200, and all three end at 400.
        const int share = sizes.isEmpty() ? 1 : qMax(1, total / int(sizes.size() + 1));
        m_root->insertWidget(before ? 0 : m_root->count(), widget);
        widget->show();
        if (total > 0) {
            for (int& s : sizes) s = qMax(1, s - share / int(sizes.size()));
            sizes.insert(before ? 0 : sizes.size(), share);
            m_root->setSizes(sizes);
        } else {
            // A zero total means the splitter has no layout yet, so equal weights stand in for
            // pixel sizes.
            m_root->setSizes(QList<int>(m_root->count(), 1000));
        }
        return;
    }
    auto* parent = qobject_cast<DockSplitter*>(reference->parentWidget());
    // The reference must sit directly in a splitter; otherwise the widget is left unplaced.
    if (!parent) return;
    const int index = parent->indexOf(reference);
    QList<int> sizes = parent->sizes();
    if (parent->count() == 1) parent->setOrientation(orientation);
    if (parent->orientation() == orientation) {
        parent->insertWidget(before ? index : index + 1, widget);
        widget->show();
        if (index < sizes.size() && sizes[index] > 0) {
            // The two split the reference's space and the other children keep theirs: 501 becomes
            // 251 for the reference and 250 for the newcomer.
            const int half = sizes[index] / 2;
            sizes[index] -= half;
            sizes.insert(before ? index : index + 1, half);
            parent->setSizes(sizes);
        } else {
            // Not laid out yet: equal shares, which the splitter scales once it has a size.
            parent->setSizes(QList<int>(parent->count(), 1000));
        }
        return;
    }
    // The reference's slot becomes a splitter running the other way.
    auto* inner = new DockSplitter(orientation);
    // Inner takes the slot before the reference moves into it, so the position is kept. In a
    // horizontal [A, B], putting C below B gives [A, [B, C]] with a vertical inner splitter.
    parent->insertWidget(index, inner);
    inner->addWidget(reference);
    reference->show();
    inner->insertWidget(before ? 0 : 1, widget);
    widget->show();
    inner->show();
    inner->setSizes({1000, 1000});
    // The reference has left the parent and inner has replaced it, so the count matches the old
    // sizes again and the neighbours keep their widths or heights.
    if (!sizes.isEmpty()) parent->setSizes(sizes);
}

// Detaches the area without deleting it. The parent splitter has to be read first, since
// reparenting would lose the way to the place that needs pruning.
void DockContainer::removeArea(DockArea* area) {
    auto* parent = qobject_cast<DockSplitter*>(area->parentWidget());
    area->hide();
    if (m_manager) {
        area->setParent(m_manager);
    } else {
        area->setParent(nullptr);
    }
    if (parent) prune(parent);
}

// Climbs from the splitter that lost a child and stops at the root or at the first splitter with
// two or more children. The root itself is kept even when empty.
void DockContainer::prune(DockSplitter* splitter) {
    while (splitter) {
        auto* parent = qobject_cast<DockSplitter*>(splitter->parentWidget());
        if (splitter == m_root) {
            // A root holding a single splitter takes over that splitter's children.
            if (m_root->count() == 1) {
                // If C leaves the root [[A, B], C], the inner splitter would be a needless level;
                // the root takes its direction, children and sizes and becomes [A, B].
                if (auto* only = qobject_cast<DockSplitter*>(m_root->widget(0))) {
                    const QList<int> sizes = only->sizes();
                    QList<QWidget*> children;
                    for (int i = 0; i < only->count(); ++i) children.append(only->widget(i));
                    m_root->setOrientation(only->orientation());
                    for (QWidget* child : children) {
                        m_root->addWidget(child);
                        child->show();
                    }
                    only->hide();
                    only->deleteLater();
                    // Detached at once although deletion waits for the event loop: until it
                    // leaves, the root counts one child more than the sizes list has.
                    only->setParent(nullptr);
                    m_root->setSizes(sizes);
                }
            }
            return;
        }
        if (!parent) return;
        if (splitter->count() == 0) {
            splitter->hide();
            splitter->setParent(nullptr);
            splitter->deleteLater();
        } else if (splitter->count() == 1) {
            // A splitter with one child hands that child to its own slot in the parent.
            const int index = parent->indexOf(splitter);
            const QList<int> sizes = parent->sizes();
            QWidget* child = splitter->widget(0);
            // The child enters at the splitter's index and pushes it one place on; once the
            // splitter is detached, the child inherits its size from the saved list.
            parent->insertWidget(index, child);
            child->show();
            splitter->hide();
            splitter->setParent(nullptr);
            splitter->deleteLater();
            parent->setSizes(sizes);
        } else {
            return;
        }
        // The parent may have lost a child or gained a different one, so it is checked in turn.
        splitter = parent;
    }
}

DockStateNode DockContainer::saveTree() const { return save_node(m_root); }

// Builds from the leaves up and returns null for a node none of whose docks resolve, so no empty
// area or splitter is made. Areas are appended to built in tree order; make_area must return a
// usable area, as its result is used unchecked.
QWidget* DockContainer::buildNode(const DockStateNode& node, const std::function<DockWidget*(const QString&)>& resolve,
                                  const std::function<DockArea*()>& make_area, QList<DockArea*>& built,
                                  QList<QPair<DockSplitter*, QList<int>>>& sizes) {
    if (!node.is_splitter) {
        QList<DockWidget*> docks;
        for (const QString& name : node.docks) {
            if (DockWidget* dock = resolve(name)) docks.append(dock);
        }
        if (docks.isEmpty()) return nullptr;
        DockArea* area = make_area();
        DockWidget* current = nullptr;
        for (DockWidget* dock : docks) {
            area->insertDockWidget(-1, dock, false);
            if (dock->objectName() == node.current) current = dock;
        }
        // The saved current dock may not have resolved; the first dock then takes its place.
        area->setCurrentDockWidget(current ? current : docks.front());
        built.append(area);
        return area;
    }
    QList<QWidget*> children;
    QList<int> kept_sizes;
    for (size_t i = 0; i < node.children.size(); ++i) {
        if (QWidget* child = buildNode(node.children[i], resolve, make_area, built, sizes)) {
            children.append(child);
            // A dropped child takes its size with it: sizes 300, 200, 500 with the middle child
            // gone leave 300, 500. A missing entry counts as 0.
            kept_sizes.append(i < size_t(node.sizes.size()) ? node.sizes[int(i)] : 0);
        }
    }
    if (children.isEmpty()) return nullptr;
    // A lone survivor stands in for its splitter, so a single-child splitter is not rebuilt.
    if (children.size() == 1) return children.front();
    auto* splitter = new DockSplitter(node.orientation);
    for (QWidget* child : children) {
        splitter->addWidget(child);
        child->show();
    }
    // Recorded instead of applied, because the splitter is not yet in the container; restoreTree
    // sets the sizes once the whole tree is in place.
    sizes.append({splitter, kept_sizes});
    return splitter;
}

// Expects an empty root: children are appended, and existing ones would make the root's count
// differ from its saved sizes, which are then skipped. If nothing resolves, the root stays
// untouched and the list is empty.
QList<DockArea*> DockContainer::restoreTree(const DockStateNode& node,
                                            const std::function<DockWidget*(const QString&)>& resolve,
                                            const std::function<DockArea*()>& make_area) {
    QList<DockArea*> built;
    QList<QPair<DockSplitter*, QList<int>>> sizes;
    QWidget* top = buildNode(node, resolve, make_area, built, sizes);
    if (!top) return built;
    if (auto* splitter = qobject_cast<DockSplitter*>(top)) {
        // The root keeps its identity: it adopts the built splitter's children.
        QList<int> top_sizes;
        for (auto& entry : sizes) {
            if (entry.first == splitter) top_sizes = entry.second;
        }
        QList<QWidget*> children;
        for (int i = 0; i < splitter->count(); ++i) children.append(splitter->widget(i));
        m_root->setOrientation(splitter->orientation());
        for (QWidget* child : children) {
            m_root->addWidget(child);
            child->show();
        }
        // Done after the children have moved out, or they would be deleted with it.
        delete splitter;
        for (auto& entry : sizes) {
            // Redirects the entry from the deleted splitter to the root, so the loop below does
            // not use a dangling pointer.
            if (entry.first == splitter) entry = {m_root, top_sizes};
        }
    } else {
        m_root->addWidget(top);
        top->show();
    }
    for (const auto& [s, list] : sizes) {
        bool any = false;
        for (int v : list) any = any || v > 0;
        // A list of zeros carries no proportions and is ignored, leaving the splitter's own
        // division.
        if (any && list.size() == s->count()) s->setSizes(list);
    }
    return built;
}
