#pragma once
// NOTE: the user's research notes, stored on the server as markdown source, each attached to
// one security or to none (a theme note). With a security the panel opens on that security's
// notes (THIS), without one on the whole archive (ALL); the search field narrows whichever
// scope shows when Return is pressed. The reader renders a note's markdown with raw HTML off,
// loads no resource and follows no link by itself; the editor writes only when save is
// pressed. An edit in progress is never dropped silently: showing another note or starting a
// new one asks first, and a panel closed or replaced while editing keeps the edit as a draft
// that the next NOTE panel of the same session opens again.
#include <QList>
#include <QString>
#include <QTextBrowser>

#include <functional>
#include <optional>

#include "payloads/note_payloads.h"
#include "core/json.h"
#include "shell/panels/panel.h"
#include "core/requester.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"

class ElidedButton;
class ElidedLabel;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class QUrl;

namespace functions::tools {

// The note reader: rich text that loads no resource (no image, no style sheet) and follows
// no link by itself; a click on a link goes to the panel, which opens web links only.
class NoteReader : public QTextBrowser {
    Q_OBJECT
public:
    explicit NoteReader(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
    // Renders markdown source with raw HTML shown as text.
    void show_markdown(const QString& source);
};

// Whether a link may be opened: an absolute http or https URL with a host.
bool is_web_link(const QUrl& url);

// The command a note row drills to: "{TICKER}:{EXCHANGE} DES" (a ticker's own "." kept), or
// empty for a theme note or a symbol that is no valid command symbol.
QString note_command(const NoteRecord& note);

class NotePanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "NOTE";
    static constexpr int LIMIT = 500;
    static const QString FOOTNOTE;

    explicit NotePanel(ApiClient& api, QWidget* parent = nullptr);
    ~NotePanel() override;

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    void detach() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return board_; }

    // The toolbar's actions.
    void new_note();
    void edit_note();
    void save_note();
    void delete_note();
    // Shows the note of a board row (a click or a double-click on it); asks first when an
    // edit with changes would be dropped.
    void show_row(int row);

    BoardEntries board_rows() const;

    // Asked before an edit with changes is dropped (showing another note, a new note); true
    // lets it go. Tests replace it; the default asks in a message box.
    std::function<bool()> confirm_discard;
    // Opens a web link clicked in the reader.
    std::function<void(const QUrl&)> opener;

    // The note shown and the notes listed, as read from the server: the attached security's
    // id, which the list and the reader never show.
    const std::optional<NoteRecord>& current() const { return current_; }
    const QList<NoteRecord>& notes() const { return notes_; }
    // Whether the open editor holds anything the stored note (or an empty new one) lacks.
    bool edited() const;

    // The arrivals (open to tests).
    // False for a malformed answer, which changes nothing.
    bool render_notes(const Json& answer);
    void render_counts(const Json& answer);

private:
    ElidedButton* scope_button(const QString& label) const;
    void sync_buttons();
    void render_rail();
    void part_done();
    QString list_status() const;
    void open_editor(const QString& title, const QString& body, bool attach);
    void show_note(const NoteRecord& note);
    void clear_note();
    void select_current_row();
    bool may_drop_edit();
    std::optional<qint64> panel_security_id() const;
    QString panel_symbol() const;

    std::optional<NoteRecord> current_;
    bool editing_ = false;
    QString scope_ = QStringLiteral("ALL");
    QList<NoteRecord> notes_;
    std::optional<NotesPayload> payload_;
    std::optional<NoteCountsPayload> counts_;
    // What the open editor started from, to tell an edit with changes from an untouched one.
    QString opened_title_, opened_body_;
    bool opened_attach_ = false;
    // The load in progress: parts still awaited and their failures.
    int pending_ = 0;
    std::optional<QString> notes_error_, counts_error_;
    bool draft_restored_ = false;
    // Writes run under an identity of their own, so a reload never drops their answers.
    RequesterId own_{QStringLiteral("note-write:")};

    ElidedLabel* status_ = nullptr;
    QButtonGroup* scope_group_ = nullptr;
    QList<ElidedButton*> scope_buttons_;
    QLineEdit* search_ = nullptr;
    QPushButton* new_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* delete_ = nullptr;
    BoardModel* board_ = nullptr;
    QTableView* view_ = nullptr;
    QLineEdit* title_ = nullptr;
    QCheckBox* attach_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    NoteReader* reader_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    KvPairs archive_;
};

}  // namespace functions::tools
