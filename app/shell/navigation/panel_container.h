#pragma once
// An entity panel in its dock: the context chip and the function tabs in one row above the
// panel. The container turns the row's requests into the shell's roads: a plain tab click
// becomes a retarget of this dock, a Ctrl+click a command for a new dock, and a security
// picked in the chip a command that replaces this dock's panel.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "shell/command/registry.h"
#include "shell/command/security_summary.h"

class ContextChip;
class FunctionTabBar;
class Panel;
class QShortcut;
class SymbolResolver;

class PanelContainer : public QWidget {
    Q_OBJECT
public:
    // panel: reparented into the container. tabs: the tab row (visible_tabs). spec: the
    // panel's registry row, or none. resolver: the shell's, or none (the chip builds its own).
    PanelContainer(Panel* panel, const QStringList& tabs, QWidget* parent = nullptr,
                   const FunctionSpec* spec = nullptr, SymbolResolver* resolver = nullptr);
    // An empty container, for a panel built as its child and then attached.
    explicit PanelContainer(QWidget* parent);

    // Takes the panel and builds the row above it; once. A panel born as a child of the
    // container is not reparented.
    void attach(Panel* panel, const QStringList& tabs, const FunctionSpec* spec = nullptr,
                SymbolResolver* resolver = nullptr);

    Panel* panel() const;
    // None when the panel carries no security.
    ContextChip* chip() const { return chip_; }
    FunctionTabBar* tab_bar() const { return tab_bar_; }
    // Ctrl+L, bound only when there is a chip.
    QShortcut* chip_shortcut() const { return chip_shortcut_; }

signals:
    // A plain click on another tab: rebuild this dock's panel for `mnemonic`.
    void retarget_requested(const QString& mnemonic);
    // Command text to run in a new dock.
    void open_in_new_dock_requested(const QString& command);
    // Command text that replaces this dock's panel.
    void replace_requested(const QString& command);

private:
    void on_open(const QString& mnemonic);
    void on_resolved(const SecuritySummary& security);

    QPointer<Panel> panel_;
    ContextChip* chip_ = nullptr;
    FunctionTabBar* tab_bar_ = nullptr;
    QShortcut* chip_shortcut_ = nullptr;
};
