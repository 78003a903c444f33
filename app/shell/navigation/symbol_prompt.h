#pragma once
// Inline symbol entry for a function that needs a security but was opened without one (a
// bare "DES"): a strip above the panel where the user types a ticker or a company name.
// The bar resolves the text, checks the result against the function's supported security
// types and hands the security over; the container turns it into command text that runs
// the shell's ordinary road and retargets the dock in place.
//
// The bar resolves under a requester identity of its own, not the hosting panel's, so an
// Enter (which drops the bar's earlier resolution) never drops the panel's own answers
// still in flight. Its answers are still tied to the panel: once the panel has left the
// client (detached with its dock) or is gone, a late answer does nothing.
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include "shell/command/registry.h"
#include "shell/command/security_summary.h"
#include "core/requester.h"

class ApiClient;
class Panel;
class QLabel;
class QLineEdit;
class SymbolResolver;

class SymbolPromptBar : public QWidget {
    Q_OBJECT
public:
    // (type, example symbol) in the order an example is chosen.
    static const QList<QPair<QString, QString>> EXAMPLES;

    // panel: the hosting panel (not null), watched through a guarded pointer. resolver: the
    // shell's (over the symbol cache); none builds one over the panel's client, uncached.
    SymbolPromptBar(Panel* panel, const FunctionSpec& spec, SymbolResolver* resolver = nullptr,
                    QWidget* parent = nullptr);
    ~SymbolPromptBar() override;

    // The first example whose type the function supports (any type without a type set),
    // else "EQNR:OL".
    static QString example_for(const FunctionSpec& spec);

    QLineEdit* edit() const { return edit_; }
    QLabel* status_label() const { return status_; }
    const Requester& requester() const { return requester_; }
    Panel* panel() const;

    // Enter in the line edit.
    void submit();

signals:
    // The resolved security, already accepted by the function's type gate.
    void resolved(const SecuritySummary& security);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool host_alive() const;
    void on_resolved(const SecuritySummary& security);
    void on_failed(const QString& message);
    void set_status(const QString& text, bool error);
    void set_error_mark(bool on);
    void clear_error();

    QPointer<Panel> panel_;
    QPointer<ApiClient> api_;
    FunctionSpec spec_;
    std::unique_ptr<SymbolResolver> own_resolver_;
    SymbolResolver* resolver_ = nullptr;
    RequesterId requester_;
    QLineEdit* edit_ = nullptr;
    QLabel* status_ = nullptr;
    bool status_error_ = false;
};

// The prompt bar stacked above the panel it serves; the dock shell reads `panel` exactly as
// it reads an entity panel's container.
class SymbolPromptContainer : public QWidget {
    Q_OBJECT
public:
    SymbolPromptContainer(Panel* panel, const FunctionSpec& spec,
                          SymbolResolver* resolver = nullptr, QWidget* parent = nullptr);
    // An empty container, for a panel built as its child and then attached.
    explicit SymbolPromptContainer(QWidget* parent);

    // Takes the panel and builds the prompt above it; once. A panel born as a child of the
    // container is not reparented.
    void attach(Panel* panel, const FunctionSpec& spec, SymbolResolver* resolver = nullptr);

    Panel* panel() const;
    SymbolPromptBar* prompt_bar() const { return prompt_bar_; }

signals:
    // Command text for the security the user picked, with the panel's function and
    // arguments ("EQNR:OL GP 1Y"); the shell runs it in place in this dock.
    void replace_requested(const QString& command);

private:
    void on_resolved(const SecuritySummary& security);

    QPointer<Panel> panel_;
    SymbolPromptBar* prompt_bar_ = nullptr;
};
