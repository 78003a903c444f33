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

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "shell/command/registry.h"
#include "shell/panels/manifest_entry.h"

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

    // Builds a panel of `spec` for `security` straight into its dock: `make` is handed the
    // widget the panel is to be born in, builds it there and gives it its context. A styled
    // widget tree that moves to another parent is styled again, every widget of it, so a
    // panel built elsewhere and moved in costs as much again as its first styling.
    using PanelMaker = std::function<Panel*(QWidget* parent)>;
    // As add_panel, into a new dock; empty when `make` gives no panel (no dock is left).
    QString build_panel(const FunctionSpec& spec, const std::optional<SecuritySummary>& security,
                        const PanelMaker& make, const QString& name = QString(), DockArea* area = nullptr);
    // As replace_panel; the new panel, or null when there is no such dock or `make` gives none.
    Panel* rebuild_panel(const QString& name, const FunctionSpec& spec,
                         const std::optional<SecuritySummary>& security, const PanelMaker& make);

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
    // What a panel lives in inside its dock: nothing (bare), the function tabs with the
    // context chip (a security), or the symbol prompt (a function that needs one, without).
    enum class Host { bare, tabs, prompt };
    Host _host_kind(const FunctionSpec* spec, bool has_security) const;
    void _attach(QWidget* host, Panel* panel, const QString& name);
    // The dock's content and its panel, built in `dock`; {null, null} when `make` gives none.
    std::pair<QWidget*, Panel*> _build_into(DockWidget* dock, const FunctionSpec& spec,
                                            const std::optional<SecuritySummary>& security,
                                            const PanelMaker& make, const QString& name);
    using Filler = std::function<std::pair<QWidget*, Panel*>(DockWidget* dock, const QString& name)>;
    QString _open_dock(const QString& mnemonic, const QString& name, DockArea* area, const Filler& fill);
    Panel* _swap(const QString& name, const Filler& fill);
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
