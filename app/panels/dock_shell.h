#pragma once
// Puts panels on screen: names the docks, decides where a new dock goes, swaps a dock's panel
// in place, wraps entity panels in their navigation container (and bare symbol-bound panels
// in the symbol prompt), relays every panel's signals to the window, sweeps each docked
// panel's tables (export entry, width hug, middle-click drill) and saves and restores the
// desktop as a layout manifest beside the docking layer's state.
//
// Dock names are "{MNEMONIC}-{n}" from a counter that only grows (a restore raises it past
// every numeric suffix it restored). A dock keeps its name when its panel is replaced, so a
// dock named "DES-3" may show GP. The name keys the dock's history, its manifest entry and
// the layer's saved state.
//
// Everything runs on the GUI thread.
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <utility>
#include <vector>

#include "panels/manifest_entry.h"

class ApiClient;
class DockArea;
class DockManager;
class DockWidget;
class MnemonicRegistry;
class Panel;
class QSettings;
class QWidget;
class SymbolResolver;

class DockShell : public QObject {
    Q_OBJECT
public:
    // The manager is created on `window` and fills its central area (a QMainWindow makes it
    // its central widget). The registry gives the rows for wrapping; the resolver is handed
    // to the containers. Both must outlive the shell.
    DockShell(QWidget* window, const MnemonicRegistry& registry, SymbolResolver* resolver = nullptr);
    ~DockShell() override;

    DockManager* manager() const { return manager_; }

    // Puts a panel (already given its context) into a new dock and returns the dock's name:
    // `name` when given, else a fresh one. `area` is used when it can still take a tab, else
    // the ordinary placement. The new dock does not take the focus.
    QString add_panel(Panel* panel, const QString& name = QString(), DockArea* area = nullptr);

    // The dock a typed command navigates: the focused dock when it is one of ours, else the
    // only dock; empty when neither.
    QString focused_dock_name() const;
    // Marks a dock as focused (keyboard focus stays where it is) and emits focus_changed.
    // Unknown names do nothing.
    void focus_dock(const QString& name);

    // Swaps a dock's panel in place: the outgoing panel is closed at once and its container
    // deleted on the event loop; the dock keeps its name, place and geometry. False for a
    // name that is not an open dock (the panel is then left to the caller).
    bool replace_panel(const QString& name, Panel* panel);

    // (dock name, panel) for every live panel, in dock order.
    QList<QPair<QString, Panel*>> open_panels() const;
    // The live panel of a dock, or null.
    Panel* panel(const QString& name) const;
    // The target of the CSV command: the focused dock's panel, else the only live panel that
    // exports; null otherwise.
    Panel* focused_panel() const;
    // The dock of that name, or null.
    DockWidget* dock(const QString& name) const;

    // Closes every dock; returns how many were closed. Must not be called from inside a
    // panel that is being closed (defer to the event loop instead).
    int clear();

    // (manifest text, dock-state text as Base64).
    std::pair<QString, QString> save_layout() const;
    // Rebuilds a saved desktop; returns how many panels were restored. Unusable elements
    // (unknown or gated function, a name already on screen, malformed members) are skipped
    // silently; unreadable state bytes leave the default placement. Focuses nothing.
    int restore_layout(const QString& manifest, const QString& dock_state,
                       const MnemonicRegistry& registry, ApiClient& api);

    // save_layout written to `layout/manifest` and `layout/dockState`.
    void store_layout(QSettings& store) const;
    // restore_layout of those two keys when both hold text; 0 otherwise.
    int restore_stored_layout(QSettings& store, const MnemonicRegistry& registry, ApiClient& api);

    // The counter behind generated names (tests and diagnostics).
    int counter() const { return counter_; }

signals:
    // Command text to run in a new dock: a panel's command_requested_new (a middle-click on a
    // drill-down row, Ctrl+click in HOME) and a container's Ctrl+click on a function tab.
    void open_in_new_dock_requested(const QString& command);
    void retarget_requested(const QString& dock_name, const QString& mnemonic);
    void replace_requested(const QString& dock_name, const QString& command);
    void new_tab_requested(DockArea* area);
    void dock_closed(const QString& dock_name);
    void focus_changed();

private:
    struct Entry {
        QString name;
        QPointer<Panel> panel;
        QPointer<DockWidget> dock;
    };

    void _drop_entry(const QString& name);
    DockArea* _placement_area() const;
    bool _reusable(DockArea* area) const;
    void _install_plus(DockArea* area);
    QWidget* _wrap(Panel* panel, const QString& name);
    void _wire_panel(DockWidget* dock, Panel* panel, const QString& name);
    QString _next_name(const QString& mnemonic);

    Entry* find_entry(const QString& name);
    const Entry* find_entry(const QString& name) const;
    const Entry* entry_of_dock(const DockWidget* dock) const;
    DockWidget* live_focused_dock() const;

    const MnemonicRegistry& registry_;
    SymbolResolver* resolver_ = nullptr;
    DockManager* manager_ = nullptr;
    std::vector<Entry> entries_;  // dock order
    int counter_ = 0;
};
