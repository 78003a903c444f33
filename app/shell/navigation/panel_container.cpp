/*
 * Stacks a row with the security chip and the function tabs over a panel and turns what the user
 * does there into signals. attach runs once, either from the full constructor or by the caller
 * after the empty one. Retargets pass straight through, while Ctrl+clicks and chip picks first
 * become command text through format_command.
 */
#include "shell/navigation/panel_container.h"

#include <QShortcut>
#include <QVBoxLayout>

#include <optional>

#include "shell/command/command.h"
#include "shell/panels/panel.h"
#include "shell/navigation/context_chip.h"
#include "shell/navigation/function_tab_bar.h"

PanelContainer::PanelContainer(Panel* panel, const QStringList& tabs, QWidget* parent,
                               const FunctionSpec* spec, SymbolResolver* resolver)
    : PanelContainer(parent)
{
    attach(panel, tabs, spec, resolver);
}

PanelContainer::PanelContainer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("panelContainer"));
}

void PanelContainer::attach(Panel* panel, const QStringList& tabs, const FunctionSpec* spec,
                            SymbolResolver* resolver)
{
    Q_ASSERT(panel && !panel_ && !tab_bar_);
    panel_ = panel;

    // The chip starts without a parent and gets one when the tab bar lays it out as its leading
    // widget; a null chip_ gives a bar with tabs alone.
    if (panel->security()) chip_ = new ContextChip(panel, spec, resolver);
    tab_bar_ = new FunctionTabBar(tabs, panel->MNEMONIC(), this, chip_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tab_bar_);
    layout->addWidget(panel, 1);

    connect(tab_bar_, &FunctionTabBar::retarget_requested, this, &PanelContainer::retarget_requested);
    connect(tab_bar_, &FunctionTabBar::open_requested, this, &PanelContainer::on_open);
    if (chip_) {
        connect(chip_, &ContextChip::resolved, this, &PanelContainer::on_resolved);
        chip_shortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
        // The key works only while the focus is inside this container, so several docks can each
        // bind Ctrl+L without ambiguity.
        chip_shortcut_->setContext(Qt::WidgetWithChildrenShortcut);
        connect(chip_shortcut_, &QShortcut::activated, chip_, &ContextChip::begin_edit);
    }
}

Panel* PanelContainer::panel() const { return panel_; }

void PanelContainer::on_open(const QString& mnemonic)
{
    // The guarded pointer turns null once the panel is deleted, which can happen while the row
    // still exists.
    if (!panel_) return;
    // No text (nothing sent) for a security whose ticker or exchange would not read back as
    // itself; a security without a ticker gives the bare mnemonic, which is not sent either.
    const auto text = format_command(panel_->security(), mnemonic);
    if (!text || *text == mnemonic) return;
    emit open_in_new_dock_requested(*text);
}

void PanelContainer::on_resolved(const SecuritySummary& security)
{
    if (!panel_) return;
    const QString mnemonic = panel_->MNEMONIC();
    // Unlike on_open, this carries the panel's arguments over, so a GP panel opened with 1Y keeps
    // 1Y for the new security.
    const auto text = format_command(security, mnemonic, panel_->args());
    if (!text || *text == mnemonic) return;
    emit replace_requested(*text);
}
