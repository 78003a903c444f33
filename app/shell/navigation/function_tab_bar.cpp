/*
 * Picks the function tabs that suit a security's type and shows them as a row of buttons whose
 * clicks become requests. The event filter notes the modifiers of a mouse press or release before
 * the button handles it, and on_clicked then chooses between retargeting this dock and opening
 * another. tabs_ and buttons_ run in parallel, so an index found in one is used in the other. The
 * bar does not change its active function itself; it only asks.
 */
#include "shell/navigation/function_tab_bar.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "shell/command/registry.h"
#include "widgets/panel_frame.h"

const QHash<QString, QStringList> TABSETS = {
    {QStringLiteral("common_stock"),
     {QStringLiteral("DES"), QStringLiteral("GP"), QStringLiteral("GIP"), QStringLiteral("FA"),
      QStringLiteral("EE"), QStringLiteral("DVD"), QStringLiteral("OWN"), QStringLiteral("N")}},
    {QStringLiteral("index"),
     {QStringLiteral("DES"), QStringLiteral("GP"), QStringLiteral("MEMB"), QStringLiteral("MOV"),
      QStringLiteral("MRR"), QStringLiteral("WPE")}},
    {QStringLiteral("commodity"),
     {QStringLiteral("DES"), QStringLiteral("GP"), QStringLiteral("SEAG"), QStringLiteral("CRR")}},
};

QStringList visible_tabs(const MnemonicRegistry& registry, const std::optional<SecuritySummary>& security)
{
    if (!security) return {};
    const QString type = security->type();
    if (type.isEmpty()) return {};
    const auto set = TABSETS.constFind(type);
    if (set == TABSETS.constEnd()) return {};
    QStringList out;
    // The set's order is kept: if CRR is not registered and the rest are allowed, a commodity gets
    // DES, GP, SEAG.
    for (const QString& mnemonic : *set) {
        const FunctionSpec* spec = registry.get(mnemonic);
        if (!spec) continue;
        // An unset supported_types means no restriction; only a set that is present and lacks the
        // type drops the tab.
        if (spec->supported_types && !spec->supported_types->contains(type)) continue;
        out.append(mnemonic);
    }
    return out;
}

FunctionTabBar::FunctionTabBar(const QStringList& tabs, const QString& active, QWidget* parent,
                               QWidget* leading)
    : QWidget(parent)
    , tabs_(tabs)
    , active_(active)
{
    setObjectName(QStringLiteral("functionTabBar"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);

    // A dock narrower than the whole row wraps the tabs rather than holding the dock wide.
    QHBoxLayout* row = wrapping_row(2);
    row->setContentsMargins(8, 4, 8, 0);

    if (leading) {
        row->addWidget(leading);
        row->addSpacing(6);
        if (!tabs_.isEmpty()) {
            divider_ = new QFrame(this);
            divider_->setObjectName(QStringLiteral("functionTabDivider"));
            divider_->setFixedWidth(1);
            row->addWidget(divider_);
            row->addSpacing(6);
        }
    }

    ButtonGroupOptions options;
    // The active function may have no tab, for instance when visible_tabs left it out; the option
    // then keeps its default.
    if (tabs_.contains(active_)) options.checked = active_;
    auto [group, buttons] = make_button_group(this, tabs_, options);
    group_ = group;
    buttons_ = buttons;
    for (ElidedButton* button : buttons_) {
        button->setObjectName(QStringLiteral("functionTab"));
        // buttonClicked carries no modifiers, so the bar watches each button's mouse events to
        // learn them beforehand.
        button->installEventFilter(this);
        row->addWidget(button);
    }
    row->addStretch(1);
    outer->addLayout(row);

    auto* rule = new QFrame(this);
    rule->setObjectName(QStringLiteral("functionTabRule"));
    rule->setFixedHeight(1);
    outer->addWidget(rule);

    connect(group_, &QButtonGroup::buttonClicked, this, &FunctionTabBar::on_clicked);
}

ElidedButton* FunctionTabBar::button(const QString& mnemonic) const
{
    const qsizetype at = tabs_.indexOf(mnemonic);
    return at < 0 ? nullptr : buttons_.at(at);
}

bool FunctionTabBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        // The cast pointer is only compared with the stored buttons here, not dereferenced.
        if (buttons_.contains(static_cast<ElidedButton*>(watched)))
            modifiers_ = static_cast<QMouseEvent*>(event)->modifiers();
    }
    // The event is only observed; passing it on lets the button still produce its click.
    return QWidget::eventFilter(watched, event);
}

void FunctionTabBar::on_clicked(QAbstractButton* clicked)
{
    const qsizetype at = buttons_.indexOf(static_cast<ElidedButton*>(clicked));
    if (at < 0) return;
    const QString mnemonic = tabs_.at(at);
    const bool ctrl = modifiers_.testFlag(Qt::ControlModifier);
    // A click's modifiers belong to that click only: a later keyboard activation (Space on
    // a focused tab) must not be read as another Ctrl+click.
    modifiers_ = Qt::NoModifier;
    if (ctrl) {
        // The click has already moved the check mark to the clicked tab, but this dock keeps its
        // panel, so the mark goes back to the active function.
        restore_checked();
        emit open_requested(mnemonic);
        return;
    }
    if (mnemonic == active_) return;
    emit retarget_requested(mnemonic);
}

void FunctionTabBar::restore_checked()
{
    if (ElidedButton* own = button(active_)) {
        own->setChecked(true);
    } else {
        // Without a tab for the active function there is nothing to check again, so the clicked
        // tab must lose its mark instead.
        uncheck_group(group_);
    }
}
