#pragma once
// The left end of an entity panel's tab row: the caption CONTEXT and a pill showing the
// panel's security as it would be typed ("EQNR:OL"). Clicking the pill (or Ctrl+L inside the
// container) swaps it for a small editor; Enter resolves what was typed, checks it against
// the panel's function for its security type and announces the new security, which the
// container turns into command text for the shell.
//
// The chip resolves under a requester identity of its own, not the hosting panel's: opening,
// re-submitting or cancelling the editor drops only the chip's earlier resolutions and never
// the panel's own answers still in flight. Its answers are still tied to the panel: once the
// panel has left the client (detached with its dock) or is gone, a late answer does nothing.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "shell/command/registry.h"
#include "shell/command/security_summary.h"
#include "core/requester.h"

class ApiClient;
class ElidedLabel;
class Panel;
class SymbolResolver;

inline constexpr int PILL_PIXEL_SIZE = 13;
inline constexpr int CAPTION_PIXEL_SIZE = 10;
inline constexpr int CHIP_EDIT_WIDTH = 150;

// The chip's single-line editor (also the context pill editor of HOME). Escape emits
// `cancelled` and is consumed here, so it never reaches the host's own Escape handling.
class ContextChipEdit : public QLineEdit {
    Q_OBJECT
public:
    static const QString DEFAULT_PLACEHOLDER;

    // A null placeholder means DEFAULT_PLACEHOLDER.
    explicit ContextChipEdit(int width = CHIP_EDIT_WIDTH, const QString& placeholder = QString(),
                             QWidget* parent = nullptr);

signals:
    void cancelled();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The pill: the security's symbol key, clickable.
class ContextPill : public QLabel {
    Q_OBJECT
public:
    explicit ContextPill(QWidget* parent = nullptr);

signals:
    // The left button was released over the pill.
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class ContextChip : public QWidget {
    Q_OBJECT
public:
    // panel: the hosting panel (not null), watched through a guarded pointer. spec: the
    // panel's registry row, or none (no gate). resolver: the shell's (over the symbol cache);
    // none builds one over the panel's client, uncached.
    explicit ContextChip(Panel* panel, const FunctionSpec* spec = nullptr,
                         SymbolResolver* resolver = nullptr, QWidget* parent = nullptr);
    ~ContextChip() override;

    // "TICKER:EXCHANGE", the ticker alone without an exchange, empty without a ticker.
    static QString symbol_key(const std::optional<SecuritySummary>& security);

    // Paints the pill: the symbol key (or "—") and the tooltip "name · click or Ctrl+L to
    // change".
    void set_security(const std::optional<SecuritySummary>& security);

    ContextChipEdit* edit() const { return edit_; }
    ContextPill* pill() const { return pill_; }
    QLabel* caption() const { return caption_; }
    QLabel* status_label() const;
    // True while the editor is open. Reads the editor's own hidden flag, so it answers
    // correctly before anything is shown.
    bool editing() const;
    const Requester& requester() const { return requester_; }
    Panel* panel() const;

    void begin_edit();
    void cancel_edit();
    // Enter in the editor.
    void submit();

signals:
    // The new security, already accepted by the panel's function for its type.
    void resolved(const SecuritySummary& security);

private:
    bool host_alive() const;
    void on_resolved(const SecuritySummary& security);
    void on_failed(const QString& message);
    void close_editor();
    void set_status(const QString& text, bool error);
    void set_error_mark(bool on);

    QPointer<Panel> panel_;
    QPointer<ApiClient> api_;
    std::optional<FunctionSpec> spec_;
    std::unique_ptr<SymbolResolver> own_resolver_;
    SymbolResolver* resolver_ = nullptr;
    RequesterId requester_;
    QLabel* caption_ = nullptr;
    ContextPill* pill_ = nullptr;
    ContextChipEdit* edit_ = nullptr;
    ElidedLabel* status_ = nullptr;
};
