#include "shell/panels/dock_shell.h"

#include <QByteArray>
#include <climits>
#include <QSettings>
#include <QToolButton>
#include <QVariant>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "shell/command/registry.h"
#include "shell/panels/panel.h"
#include "core/settings.h"
#include "core/palette.h"
#include "core/translation.h"
#include "widgets/docking/dock_area.h"
#include "widgets/docking/dock_area_title_bar.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_tab_bar.h"
#include "widgets/docking/dock_widget.h"
#include "widgets/export.h"
#include "core/formatters.h"
#include "shell/navigation/function_tab_bar.h"
#include "shell/navigation/panel_container.h"
#include "shell/navigation/symbol_prompt.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace {

// The numeric suffix of a dock name ("DES-7" -> 7), or -1 when the part after the last "-"
// is not made of ASCII digits (or there is no "-").
long long numeric_suffix(const QString& name)
{
    const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
    if (dash < 0) return -1;
    const QString tail = name.mid(dash + 1);
    if (tail.isEmpty()) return -1;
    for (const QChar c : tail) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
    }
    bool ok = false;
    const long long value = tail.toLongLong(&ok);
    return ok ? value : -1;
}

}  // namespace

DockShell::DockShell(QWidget* window, const MnemonicRegistry& registry, SymbolResolver* resolver)
    : QObject(window), registry_(registry), resolver_(resolver)
{
    // Process-wide settings of the layer, made before the manager exists.
    DockManager::setConfigFlag(DockManager::OpaqueSplitterResize, true);
    DockManager::setConfigFlag(DockManager::FocusHighlighting, true);
    DockManager::setConfigFlag(DockManager::AllTabsHaveCloseButton, true);

    manager_ = new DockManager(window);
    manager_->setStyleSheet(manager_->styleSheet() + QLatin1Char('\n') + render_dock_qss());

    connect(manager_, &DockManager::dockAreaCreated, this, &DockShell::_install_plus);
    connect(manager_, &DockManager::focusedDockWidgetChanged, this,
            [this](DockWidget*, DockWidget*) { emit focus_changed(); });
}

DockShell::~DockShell() = default;

// ---- Entries ------------------------------------------------------------------------------

DockShell::Entry* DockShell::find_entry(const QString& name)
{
    for (Entry& entry : entries_) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

const DockShell::Entry* DockShell::find_entry(const QString& name) const
{
    for (const Entry& entry : entries_) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

const DockShell::Entry* DockShell::entry_of_dock(const DockWidget* dock) const
{
    if (!dock) return nullptr;
    for (const Entry& entry : entries_) {
        if (entry.dock == dock) return &entry;
    }
    return nullptr;
}

DockWidget* DockShell::live_focused_dock() const
{
    DockWidget* focused = manager_->focusedDockWidget();
    // A closed dock lingers until the event loop deletes it; the manager stops finding it
    // at once, so only a dock it still finds under its name counts.
    if (!focused || manager_->findDockWidget(focused->objectName()) != focused) return nullptr;
    return focused;
}

DockWidget* DockShell::dock(const QString& name) const
{
    const Entry* entry = find_entry(name);
    return entry ? entry->dock.data() : nullptr;
}

void DockShell::_drop_entry(const QString& name)
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->name == name) {
            entries_.erase(it);
            emit dock_closed(name);
            return;
        }
    }
}

// ---- Placement ----------------------------------------------------------------------------

QString DockShell::add_panel(Panel* panel, const QString& name, DockArea* area)
{
    return _open_dock(panel->MNEMONIC(), name, area, [this, panel](DockWidget*, const QString& dock_name) {
        return std::pair<QWidget*, Panel*>(_wrap(panel, dock_name), panel);
    });
}

QString DockShell::build_panel(const FunctionSpec& spec, const std::optional<SecuritySummary>& security,
                               const PanelMaker& make, const QString& name, DockArea* area)
{
    return _open_dock(spec.mnemonic, name, area, [&](DockWidget* dock, const QString& dock_name) {
        return _build_into(dock, spec, security, make, dock_name);
    });
}

QString DockShell::_open_dock(const QString& mnemonic, const QString& name, DockArea* area, const Filler& fill)
{
    const QString dock_name = name.isEmpty() ? _next_name(mnemonic) : name;

    auto* dock = new DockWidget(dock_name, manager_);
    dock->setFeature(DockWidget::DockWidgetDeleteOnClose, true);
    // One handler for the close, so that the panel the dock shows at that moment (it may
    // have been replaced since) is detached before the entry is dropped. A delete-on-close
    // dock deletes its content without a close event, so the panel is never told otherwise.
    connect(dock, &DockWidget::closed, this, [this, dock_name] {
        if (Entry* entry = find_entry(dock_name); entry && entry->panel) entry->panel->detach();
        _drop_entry(dock_name);
    });

    DockArea* target = _reusable(area) ? area : _placement_area();
    entries_.push_back(Entry{dock_name, nullptr, dock});
    if (target) {
        manager_->addDockWidgetTab(dock, target);
    } else {
        manager_->addDockWidget(CenterDockWidgetArea, dock, nullptr);
    }
    // The content goes in once the dock has its place: a styled widget tree that moves to
    // another parent is styled again, every widget of it.
    const auto [content, panel] = fill(dock, dock_name);
    if (!panel) {
        dock->closeDockWidget();
        return QString();
    }
    if (Entry* entry = find_entry(dock_name)) entry->panel = panel;
    dock->setWindowTitle(panel->display_title());
    dock->setWidget(content);
    _wire_panel(dock, panel, dock_name);
    return dock_name;
}

DockArea* DockShell::_placement_area() const
{
    if (DockWidget* focused = live_focused_dock(); focused && entry_of_dock(focused)) {
        DockArea* area = focused->dockAreaWidget();
        if (_reusable(area)) return area;
    }
    for (const Entry& entry : entries_) {
        if (!entry.dock) continue;
        DockArea* area = entry.dock->dockAreaWidget();
        if (_reusable(area)) return area;
    }
    return nullptr;
}

bool DockShell::_reusable(DockArea* area) const
{
    // Only areas the manager still lists are dereferenced: a pointer kept by a caller may
    // name an area that died and was deleted meanwhile.
    if (!area || !manager_->dockAreas().contains(area)) return false;
    return !area->isDead() && area->dockWidgetsCount() > 0;
}

QString DockShell::focused_dock_name() const
{
    if (const Entry* entry = entry_of_dock(live_focused_dock())) return entry->name;
    if (entries_.size() == 1) return entries_.front().name;
    return QString();
}

void DockShell::focus_dock(const QString& name)
{
    const Entry* entry = find_entry(name);
    if (!entry || !entry->dock) return;
    manager_->setDockWidgetFocused(entry->dock);
    // The manager announces only keyboard-focus moves into dock content, and the command
    // bar keeps the keyboard focus.
    emit focus_changed();
}

void DockShell::_install_plus(DockArea* area)
{
    if (!area) return;
    auto* button = new QToolButton(area->titleBar());
    button->setObjectName(QStringLiteral("newTabButton"));
    button->setText(QStringLiteral("+"));
    button->setToolTip(t(QStringLiteral("New tab — opens the main menu here")));
    button->setAutoRaise(true);
    DockAreaTitleBar* bar = area->titleBar();
    bar->insertWidget(bar->indexOf(bar->tabBar()) + 1, button);
    QPointer<DockArea> guarded(area);
    connect(button, &QToolButton::clicked, this, [this, guarded] {
        if (guarded) emit new_tab_requested(guarded);
    });
}

// ---- Replacement and wiring ---------------------------------------------------------------

bool DockShell::replace_panel(const QString& name, Panel* panel)
{
    if (const Entry* entry = find_entry(name); entry && entry->dock && entry->panel == panel) return true;
    return _swap(name, [this, panel](DockWidget*, const QString& dock_name) {
        return std::pair<QWidget*, Panel*>(_wrap(panel, dock_name), panel);
    }) != nullptr;
}

Panel* DockShell::rebuild_panel(const QString& name, const FunctionSpec& spec,
                                const std::optional<SecuritySummary>& security, const PanelMaker& make)
{
    return _swap(name, [&](DockWidget* dock, const QString& dock_name) {
        return _build_into(dock, spec, security, make, dock_name);
    });
}

Panel* DockShell::_swap(const QString& name, const Filler& fill)
{
    Entry* entry = find_entry(name);
    if (!entry) return nullptr;
    DockWidget* dock = entry->dock;
    if (!dock) {
        // The dock went without its close (its manager was torn down): forget it.
        _drop_entry(name);
        return nullptr;
    }
    Panel* old_panel = entry->panel;

    // Hidden in place until it is deleted: taken out to no parent, the whole outgoing tree
    // would be styled again on its way out.
    QWidget* old_content = dock->releaseWidget();
    const auto [content, panel] = fill(dock, name);
    if (!panel) {
        if (old_content) dock->setWidget(old_content);
        return nullptr;
    }
    // Nothing the outgoing panel or its container emits from now on may steer this dock.
    if (old_panel) disconnect(old_panel, nullptr, this, nullptr);
    if (old_content) disconnect(old_content, nullptr, this, nullptr);

    dock->setWidget(content);
    dock->setWindowTitle(panel->display_title());
    _wire_panel(dock, panel, name);
    entry = find_entry(name);
    if (entry) entry->panel = panel;

    // Closing detaches the panel and emits its `closed`; the container (or the bare panel)
    // goes on the next event-loop turn, after whatever called us has returned.
    if (old_panel) old_panel->close();
    if (old_content) {
        old_content->deleteLater();
    } else if (old_panel) {
        old_panel->deleteLater();
    }
    return panel;
}

DockShell::Host DockShell::_host_kind(const FunctionSpec* spec, bool has_security) const
{
    if (has_security) return Host::tabs;
    if (spec && spec->needs_symbol) return Host::prompt;
    return Host::bare;
}

QWidget* DockShell::_wrap(Panel* panel, const QString& name)
{
    QWidget* host = nullptr;
    switch (_host_kind(registry_.get(panel->MNEMONIC()), panel->security().has_value())) {
    case Host::bare: return panel;
    case Host::tabs: host = new PanelContainer(nullptr); break;
    case Host::prompt: host = new SymbolPromptContainer(nullptr); break;
    }
    _attach(host, panel, name);
    return host;
}

void DockShell::_attach(QWidget* host, Panel* panel, const QString& name)
{
    const FunctionSpec* spec = registry_.get(panel->MNEMONIC());
    if (auto* container = qobject_cast<PanelContainer*>(host)) {
        container->attach(panel, visible_tabs(registry_, panel->security()), spec, resolver_);
        connect(container, &PanelContainer::retarget_requested, this,
                [this, name](const QString& mnemonic) { emit retarget_requested(name, mnemonic); });
        connect(container, &PanelContainer::open_in_new_dock_requested, this,
                [this](const QString& text) { emit open_in_new_dock_requested(text); });
        connect(container, &PanelContainer::replace_requested, this,
                [this, name](const QString& text) { emit replace_requested(name, text); });
    } else if (auto* prompt = qobject_cast<SymbolPromptContainer*>(host); prompt && spec) {
        prompt->attach(panel, *spec, resolver_);
        connect(prompt, &SymbolPromptContainer::replace_requested, this,
                [this, name](const QString& text) { emit replace_requested(name, text); });
    }
}

std::pair<QWidget*, Panel*> DockShell::_build_into(DockWidget* dock, const FunctionSpec& spec,
                                                   const std::optional<SecuritySummary>& security,
                                                   const PanelMaker& make, const QString& name)
{
    const FunctionSpec* row = registry_.get(spec.mnemonic);
    const Host kind = _host_kind(row ? row : &spec, security.has_value());
    QWidget* host = nullptr;
    if (kind == Host::tabs) host = new PanelContainer(dock);
    if (kind == Host::prompt) host = new SymbolPromptContainer(dock);
    QWidget* birthplace = host ? host : dock;

    Panel* panel = make(birthplace);
    if (!panel) {
        delete host;
        return {nullptr, nullptr};
    }
    // A panel that took no context it was given, or was born elsewhere, is wrapped the
    // ordinary way.
    const bool as_foretold = panel->parentWidget() == birthplace &&
                             _host_kind(registry_.get(panel->MNEMONIC()), panel->security().has_value()) == kind;
    if (!as_foretold) {
        panel->setParent(nullptr);
        delete host;
        return {_wrap(panel, name), panel};
    }
    if (!host) return {panel, panel};
    _attach(host, panel, name);
    return {host, panel};
}

void DockShell::_wire_panel(DockWidget* dock, Panel* panel, const QString& name)
{
    // The sweeps, in this order, over the tables the panel holds now. Each marks the views
    // it has handled, so a panel swept again (or a view built by make_table_view) is left as
    // it is.
    install_panel_exports(panel);
    install_panel_hug(panel);
    install_panel_middle_click(panel);

    connect(panel, &Panel::command_requested, this,
            [this, name](const QString& text) { emit replace_requested(name, text); });
    connect(panel, &Panel::command_requested_new, this,
            [this](const QString& text) { emit open_in_new_dock_requested(text); });
    connect(panel, &Panel::replace_requested, this,
            [this, name](const QString& text) { emit replace_requested(name, text); });
    QPointer<DockWidget> guarded(dock);
    connect(panel, &Panel::title_changed, this, [guarded](const QString& title) {
        if (guarded) guarded->setWindowTitle(title);
    });

    // The client forgets the panel when the object goes, whichever road deleted it. The id is
    // taken now: it cannot be read from a half-destroyed panel.
    ApiClient* api = &panel->api();
    const QString panel_id = panel->panel_id();
    connect(panel, &QObject::destroyed, api, [api, panel_id] { api->unregister(panel_id); });
}

// ---- Queries ------------------------------------------------------------------------------

QList<QPair<QString, Panel*>> DockShell::open_panels() const
{
    QList<QPair<QString, Panel*>> out;
    for (const Entry& entry : entries_) {
        if (entry.panel) out.append({entry.name, entry.panel.data()});
    }
    return out;
}

Panel* DockShell::panel(const QString& name) const
{
    const Entry* entry = find_entry(name);
    return entry ? entry->panel.data() : nullptr;
}

Panel* DockShell::focused_panel() const
{
    if (DockWidget* focused = live_focused_dock()) {
        if (const Entry* entry = entry_of_dock(focused)) return entry->panel.data();
        QWidget* content = focused->widget();
        if (auto* bare = qobject_cast<Panel*>(content)) return bare;
        if (auto* container = qobject_cast<PanelContainer*>(content)) return container->panel();
        if (auto* prompt = qobject_cast<SymbolPromptContainer*>(content)) return prompt->panel();
        return nullptr;
    }
    Panel* exporter = nullptr;
    int exporters = 0;
    for (const Entry& entry : entries_) {
        if (entry.panel && entry.panel->EXPORTS()) {
            exporter = entry.panel;
            ++exporters;
        }
    }
    return exporters == 1 ? exporter : nullptr;
}

QString DockShell::_next_name(const QString& mnemonic)
{
    ++counter_;
    return QStringLiteral("%1-%2").arg(mnemonic).arg(counter_);
}

// ---- Clearing, saving, restoring ----------------------------------------------------------

int DockShell::clear()
{
    int closed = 0;
    std::vector<Entry> snapshot = entries_;
    for (const Entry& entry : snapshot) {
        if (entry.dock && !entry.dock->isClosed()) {
            // The dock's `closed` detaches the panel and drops the entry; the dock and its
            // content are deleted on the event loop.
            manager_->closeDockWidget(entry.dock);
            ++closed;
        }
        _drop_entry(entry.name);
    }
    return closed;
}

std::pair<QString, QString> DockShell::save_layout() const
{
    QList<ManifestEntry> manifest;
    for (const Entry& entry : entries_) {
        if (!entry.panel) continue;
        manifest.append(ManifestEntry{entry.name, entry.panel->MNEMONIC(), entry.panel->security(),
                                      entry.panel->args()});
    }
    const QByteArray state = manager_->saveState();
    return {manifest_text(manifest), QString::fromLatin1(state.toBase64())};
}

int DockShell::restore_layout(const QString& manifest, const QString& dock_state,
                              const MnemonicRegistry& registry, ApiClient& api)
{
    const Json parsed = Json::parse(manifest.toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return 0;

    int restored = 0;
    for (const Json& element : parsed) {
        if (!element.is_object()) continue;

        const QString mnemonic = wire::text_or_empty(element, "mnemonic");
        const FunctionSpec* spec = registry.get(mnemonic);
        if (!spec || !spec->factory) continue;
        const QString name = wire::text_or_empty(element, "name");
        // A dock of that name on screen keeps its place; the saved one is not restored.
        if (name.isEmpty() || manager_->findDockWidget(name) || find_entry(name)) continue;

        std::optional<SecuritySummary> security;
        if (const Json* object = wire::object(element, "security")) security = SecuritySummary(*object);
        // The asset-class gate, silently: a function that no longer serves the type is left out.
        if (unsupported_message(*spec, security)) continue;

        // Arguments as text; anything else as its plain text (a number as its digits).
        QStringList args;
        for (const Json& arg : wire::list(element, "args")) args.append(wire_text(arg));

        const auto make = [&](QWidget* parent) -> Panel* {
            Panel* panel = spec->factory(api, parent);
            if (panel) panel->set_context(security, args);
            return panel;
        };
        if (build_panel(*spec, security, make, name).isEmpty()) continue;

        if (const long long suffix = numeric_suffix(name); suffix > counter_ && suffix <= INT_MAX) {
            counter_ = static_cast<int>(suffix);
        }
        ++restored;
    }

    if (restored > 0) {
        const QString trimmed = dock_state.trimmed();
        bool ascii = true;
        for (const QChar c : trimmed) {
            if (c.unicode() > 0x7f) {
                ascii = false;
                break;
            }
        }
        if (ascii && !trimmed.isEmpty()) {
            const auto decoded = QByteArray::fromBase64Encoding(
                trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            // Bytes the layer cannot read are refused without a change: the docks keep
            // their default places.
            if (decoded) manager_->restoreState(*decoded);
        }
    }
    return restored;
}

void DockShell::store_layout(QSettings& store) const
{
    const auto [manifest, state] = save_layout();
    if (auto* account = dynamic_cast<AccountSettings*>(&store)) {
        account->setValue(LAYOUT_MANIFEST_KEY, manifest);
        account->setValue(LAYOUT_DOCK_STATE_KEY, state);
    } else {
        store.setValue(LAYOUT_MANIFEST_KEY, manifest);
        store.setValue(LAYOUT_DOCK_STATE_KEY, state);
    }
}

int DockShell::restore_stored_layout(QSettings& store, const MnemonicRegistry& registry, ApiClient& api)
{
    const QVariant manifest = store.value(LAYOUT_MANIFEST_KEY);
    const QVariant state = store.value(LAYOUT_DOCK_STATE_KEY);
    if (manifest.typeId() != QMetaType::QString || state.typeId() != QMetaType::QString) return 0;
    return restore_layout(manifest.toString(), state.toString(), registry, api);
}
