#pragma once
// The function tabs of an entity panel: the functions of the security's type, left to right,
// with the panel's own function checked. A plain click on another tab asks the shell to
// rebuild the dock's panel for that function on the same security; a Ctrl+click asks for
// that function in a new dock.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

#include "shell/command/security_summary.h"

class ElidedButton;
class MnemonicRegistry;
class QAbstractButton;
class QButtonGroup;
class QFrame;

// Security type -> its tab row, in display order. Types not listed have no tabs.
extern const QHash<QString, QStringList> TABSETS;

// The tab row for a security: its type's tab set without the functions that are not
// registered or whose supported types exclude the type. Empty without a security or a type.
QStringList visible_tabs(const MnemonicRegistry& registry, const std::optional<SecuritySummary>& security);

class FunctionTabBar : public QWidget {
    Q_OBJECT
public:
    // tabs: the row to show (visible_tabs). active: the hosting panel's function. leading:
    // a widget placed before the tabs (the context chip), reparented to the bar.
    FunctionTabBar(const QStringList& tabs, const QString& active, QWidget* parent = nullptr,
                   QWidget* leading = nullptr);

    // The tab labelled `mnemonic`, or none.
    ElidedButton* button(const QString& mnemonic) const;
    const QStringList& tabs() const { return tabs_; }
    const QString& active() const { return active_; }
    QButtonGroup* group() const { return group_; }
    // The thin rule between the leading widget and the tabs; none when there is no leading
    // widget or no tab.
    QFrame* divider() const { return divider_; }

signals:
    // A plain click on a tab other than the active one.
    void retarget_requested(const QString& mnemonic);
    // A Ctrl+click on any tab, the active one included.
    void open_requested(const QString& mnemonic);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void on_clicked(QAbstractButton* button);
    void restore_checked();

    QStringList tabs_;
    QString active_;
    QButtonGroup* group_ = nullptr;
    QList<ElidedButton*> buttons_;
    QFrame* divider_ = nullptr;
    Qt::KeyboardModifiers modifiers_ = Qt::NoModifier;
};
