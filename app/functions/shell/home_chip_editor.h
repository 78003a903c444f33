#pragma once
// HOME's context editor. On a page of security functions the CONTEXT pill in the header gives
// way to a small editor (a click on the pill, or "/"): Enter resolves what was typed, which
// makes that security the newest entry of the symbol cache, the context every entry of the
// page opens on, and closes the editor; a failure shows on the panel's status line, marks the
// editor and leaves it open with its text, and the next edit clears both; Escape closes it.
//
// The editor resolves under a requester identity of its own, so opening, re-submitting or
// cancelling it never drops the panel's own answers in flight (and vice versa). Its answers
// are still tied to the panel: none lands once the panel has left the client.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "core/requester.h"
#include "shell/navigation/context_chip.h"

class ApiClient;
class MruCache;
class Panel;
class SecuritySummary;
class SymbolResolver;
class QWidget;

namespace functions::shell {

class HomeChipEditor : public QObject {
    Q_OBJECT
public:
    // The page's context as its pill shows it ("EQNR:OL"), or none.
    using ContextSymbol = std::function<std::optional<QString>()>;

    // host: the panel whose header holds the editor and whose status line it writes.
    // resolver: none builds one over the host's client and `mru`.
    HomeChipEditor(Panel& host, MruCache& mru, SymbolResolver* resolver, ContextSymbol context_symbol);
    ~HomeChipEditor() override;

    bool editing() const { return editing_; }
    // The editor widget of the header built last, while it stands.
    ContextChipEdit* edit() const { return edit_; }

    // Opens on the current context as its text and emits opened; the host then rebuilds
    // its header, which builds the editor widget.
    void begin();
    // The editor widget, `width` by `height` pixels, with the text typed so far. It takes
    // the focus, its whole text selected, one event-loop turn later.
    ContextChipEdit* build(QWidget* parent, int width, int height);
    // The header was emptied: the widget built last is going.
    void header_cleared() { edit_ = nullptr; }
    // Stops editing without a word (the page changes), dropping a resolution in flight.
    void forget();
    // The panel leaves the client: a resolution in flight lands nowhere.
    void detach();

signals:
    // Editing began or ended: the host rebuilds its header (and, once closed, takes the
    // focus back).
    void opened();
    void closed();

protected:
    // Keeps the editor's keys to the editor: a key it leaves unused (Enter, the arrows) must
    // not also pick or move a row of the menu.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _edited(const QString& text);
    void _cancel();
    void _close();
    void _submit();
    void _resolved(const SecuritySummary& summary);
    void _failed(const QString& message);
    bool _host_alive() const;

    Panel& host_;
    std::unique_ptr<SymbolResolver> own_resolver_;
    SymbolResolver* resolver_ = nullptr;
    ContextSymbol context_symbol_;
    RequesterId requester_;
    QPointer<ApiClient> api_guard_;  // the client may be gone when the panel is destroyed late
    bool editing_ = false;
    QString text_;
    QPointer<ContextChipEdit> edit_;
};

}  // namespace functions::shell
