/*
 * Lists, shows and edits markdown notes held by the server. refresh() asks for the list and the
 * counts together, and part_done() writes the status line once both have ended. The state is
 * current_ (the note shown; without an id it is not stored yet), editing_ and the values the
 * editor opened with, from which sync_buttons() sets the widgets. Picking another row or starting
 * a new note asks may_drop_edit() first. Saving and deleting reload after the server's answer, and
 * a changed edit still open at detach() waits in drafts() for a later set_context().
 */
#include "functions/tools/note_panel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "shell/command/command.h"
#include "core/palette.h"
#include "widgets/in_place.h"
#include "widgets/panel_frame.h"
#include "widgets/status_placement.h"
#include "widgets/table_view.h"

namespace functions::tools {
namespace {

const QString SEP = QStringLiteral(" · ");

// The minimum width is taken from the size hint after the text is set, so a crowded toolbar cannot
// squeeze the label.
QPushButton* tool_button(const QString& text, const char* name)
{
    auto* b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumWidth(b->sizeHint().width());
    return b;
}

// Only 1 goes without the "s": "0 notes", "1 note", "2 notes".
QString plural(qint64 n, const QString& noun) { return QStringLiteral("%1 %2%3").arg(n).arg(noun, n == 1 ? QString() : QStringLiteral("s")); }

// The keys here must match those board_rows() sets. Rows also carry "note_id", "command" and
// "preview_tip", which have no column of their own.
ColumnSpecs columns()
{
    // The inner lambda copies the colour, because it is called long after this function's
    // arguments are gone.
    const auto fixed = [](const QString& colour) { return [colour](const QVariant&) { return QVariant(colour); }; };
    return {
        ColumnSpec{.key = QStringLiteral("updated"), .title = QStringLiteral("Updated"), .foreground = fixed(MUTED), .min_width = 110},
        ColumnSpec{.key = QStringLiteral("title"), .title = QStringLiteral("Title"), .min_width = 160},
        ColumnSpec{.key = QStringLiteral("symbol"),
                   .title = QStringLiteral("Symbol"),
                   .foreground = [](const QVariant& v) {
                       // The dash is the placeholder board_rows() writes for a note without a
                       // symbol, so the two must stay the same character.
                       return QVariant(v.toString() == QStringLiteral("—") ? MUTED : WHITE);
                   }},
        ColumnSpec{.key = QStringLiteral("preview"),
                   .title = QStringLiteral("First line"),
                   .foreground = fixed(DIM_TEXT),
                   .tooltip_key = QStringLiteral("preview_tip"),
                   .min_width = 220},
        ColumnSpec{.key = QStringLiteral("chars"), .title = QStringLiteral("Chars"), .align = QStringLiteral("right"), .foreground = fixed(MUTED)},
    };
}

// An edit that outlived its panel (closed, or replaced in its dock), kept for the session
// whose token it was written under, until a NOTE panel on the same security opens it again.
struct NoteDraft {
    // Empty when the panel had no current note. A new note that was never stored is a record
    // without an id.
    std::optional<NoteRecord> note;
    QString title, body;
    bool attach = false;
    std::optional<qint64> panel_security;
};

// Keyed by the session token, with one draft for each token: inserting under the same token
// replaces the earlier one. The map lives in memory and ends with the process.
QHash<QString, NoteDraft>& drafts()
{
    static QHash<QString, NoteDraft> kept;
    return kept;
}

}  // namespace

// ---------------------------------------------------------------------------------------

NoteReader::NoteReader(QWidget* parent) : QTextBrowser(parent)
{
    // With links not opened by the browser itself, a click only emits anchorClicked, and the panel
    // decides there what to do with the address.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setObjectName(QStringLiteral("noteReader"));
}

// Answers every request for a resource with nothing, so an image named in a note is neither read
// from disk nor fetched.
QVariant NoteReader::loadResource(int, const QUrl&) { return {}; }

void NoteReader::show_markdown(const QString& source)
{
    // MarkdownNoHTML keeps HTML tags in the source from being interpreted as markup.
    document()->setMarkdown(source, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                    QTextDocument::MarkdownNoHTML));
}

bool is_web_link(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.isRelative() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.host().isEmpty();
}

// Builds the DES command for the note's security, or "" when there is no security, no usable
// symbol or no command can be formed.
QString note_command(const NoteRecord& note)
{
    if (!note.security) return {};
    QString ticker = note.security->ticker;
    QString exchange = note.security->exchange;
    if (ticker.isEmpty()) {
        // Only the display symbol: its last "." parts the exchange from the ticker.
        const QString& symbol = note.security->symbol;
        // The last dot is used because a ticker may contain one itself: "ABC.B.US" gives "ABC.B"
        // and "US". Without a dot, or with one only at the start, the whole symbol is the ticker
        // and the exchange is empty.
        const qsizetype dot = symbol.lastIndexOf(QLatin1Char('.'));
        ticker = dot > 0 ? symbol.left(dot) : symbol;
        exchange = dot > 0 ? symbol.mid(dot + 1) : QString();
    }
    if (ticker.isEmpty()) return {};
    return format_command(ticker, exchange, QStringLiteral("DES")).value_or(QString());
}

const QString NotePanel::FOOTNOTE = QStringLiteral(
    "your own research, stored on the terminal's own server and attached to the security it is about · *what is "
    "stored is markdown source* — the reader renders it here, nothing ever stores HTML, and the list's First line is "
    "the note's opening line with its markers still on · THIS is what you wrote about this company and ALL is "
    "everything you wrote; *a note attached to nothing is a theme note*, a first-class row that only ALL can find, "
    "and the rail counts them · the search box runs over whichever scope is showing and the status line says how "
    "much of the archive answered · **nothing autosaves**: the editor writes when you press save, so the Updated "
    "column records when you last thought about a name and not when you last looked at it · a note shows a dot on "
    "its row in WLA · double-click a row to read it, Ctrl+E exports the list");

NotePanel::NotePanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    // Held as a replaceable function, like opener below, so the question can be answered without a
    // dialog. Cancel is the default button, so pressing Return keeps the edit.
    confirm_discard = [this] {
        return QMessageBox::question(this, QStringLiteral("Unsaved note"),
                                     QStringLiteral("The note being edited has unsaved changes. Drop them?"),
                                     QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Discard;
    };
    opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    PanelFrame frame = begin_panel(this, QStringLiteral("NOTE — Research Notes"));
    frame.title->setMinimumWidth(frame.title->sizeHint().width());
    // The button texts double as scope values: a click copies the text into scope_, and refresh(),
    // list_status() and scope_button() compare against it. Changing a label means changing those
    // too.
    auto [group, buttons] = make_button_group(this, {QStringLiteral("THIS"), QStringLiteral("ALL")},
                                              {.checked = QStringLiteral("ALL"), .keep_text = true});
    scope_group_ = group;
    scope_group_->setObjectName(QStringLiteral("scope_group"));
    scope_buttons_ = buttons;
    for (ElidedButton* b : scope_buttons_) frame.toolbar->addWidget(b);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("noteSearch"));
    search_->setPlaceholderText(QStringLiteral("search"));
    search_->setMaximumWidth(180);
    search_->setMinimumWidth(100);
    search_->setClearButtonEnabled(true);
    frame.toolbar->addWidget(search_);
    new_ = tool_button(QStringLiteral("new"), "noteNew");
    edit_ = tool_button(QStringLiteral("edit"), "noteEdit");
    save_ = tool_button(QStringLiteral("save"), "noteSave");
    delete_ = tool_button(QStringLiteral("delete"), "noteDelete");
    for (QPushButton* b : {new_, edit_, save_, delete_}) frame.toolbar->addWidget(b);

    board_ = new BoardModel(columns(), this);
    board_->setObjectName(QStringLiteral("board"));
    // Every block is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("noteSplitter"));
    splitter->setChildrenCollapsible(false);
    auto* list_box = section_box(QStringLiteral("Notes"), splitter, [this](QWidget* box) {
        // The list's host lets it widen to its columns and leaves the rest of the width empty.
        auto* list_host = new QWidget(box);
        auto* list_row = new QHBoxLayout(list_host);
        list_row->setContentsMargins(0, 0, 0, 0);
        view_ = make_table_view(board_, {.export_panel = this, .parent = list_host});
        view_->setObjectName(QStringLiteral("noteList"));
        // In a narrow dock the list scrolls sideways and the rail keeps its counts in view.
        hug_sideways(view_, 360);
        list_row->addWidget(view_, 1);
        list_row->addStretch(0);
        return list_host;
    });

    auto* note_box = section_box(QStringLiteral("Note"), splitter, [this](QWidget* box) {
        auto* note_body = new QWidget(box);
        auto* note_layout = new QVBoxLayout(note_body);
        note_layout->setContentsMargins(0, 0, 0, 0);
        note_layout->setSpacing(4);
        title_ = new QLineEdit(note_body);
        title_->setObjectName(QStringLiteral("noteTitle"));
        title_->setPlaceholderText(QStringLiteral("title"));
        // The field cuts longer titles, including ones set from code, which is one reason
        // open_editor() reads the title back from the widget.
        title_->setMaxLength(200);
        attach_ = new QCheckBox(QStringLiteral("attach to a security"), note_body);
        attach_->setObjectName(QStringLiteral("noteAttach"));
        // Reader and editor share one place; sync_buttons() picks the page from editing_.
        stack_ = new QStackedWidget(note_body);
        reader_ = new NoteReader(stack_);
        editor_ = new QPlainTextEdit(stack_);
        editor_->setObjectName(QStringLiteral("noteEditor"));
        editor_->setPlaceholderText(QStringLiteral("markdown"));
        stack_->addWidget(reader_);
        stack_->addWidget(editor_);
        note_layout->addWidget(title_);
        note_layout->addWidget(attach_);
        note_layout->addWidget(stack_, 1);
        return note_body;
    });

    splitter->addWidget(list_box);
    splitter->addWidget(note_box);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({300, 420});
    frame.add_board(splitter, 2);

    RailScroll* rail_area = frame.add_rail_area();
    auto* rail = new QWidget(rail_area->viewport());
    rail->setObjectName(QStringLiteral("noteRail"));
    auto* rail_layout = new QVBoxLayout(rail);
    rail_layout->setContentsMargins(0, 0, 0, 0);
    rail_layout->setSpacing(12);
    auto [archive_box, archive_labels] = kv_box(QStringLiteral("Archive"), 4, rail);
    archive_box->setObjectName(QStringLiteral("archive_box"));
    archive_ = archive_labels;
    rail_layout->addWidget(archive_box);
    rail_layout->addStretch(1);
    rail_area->set_content(rail);
    status_ = end_panel(frame, FOOTNOTE);
    keep_status_whole(this, frame.outer, frame.toolbar, status_);

    connect(scope_group_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        scope_ = static_cast<ElidedButton*>(b)->text();
        reload();
    });
    // The search runs on Return, not on each keystroke, so typing sends no requests.
    connect(search_, &QLineEdit::returnPressed, this, [this] { reload(); });
    connect(new_, &QPushButton::clicked, this, [this] { new_note(); });
    connect(edit_, &QPushButton::clicked, this, [this] { edit_note(); });
    connect(save_, &QPushButton::clicked, this, [this] { save_note(); });
    connect(delete_, &QPushButton::clicked, this, [this] { delete_note(); });
    connect(view_, &QTableView::clicked, this, [this](const QModelIndex& i) { show_row(i.row()); });
    connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { show_row(i.row()); });
    connect(reader_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (is_web_link(url) && opener) opener(url);
    });
    // Called once all the widgets exist, to give the rail and the buttons their state before any
    // answer has come.
    render_rail();
    sync_buttons();
}

// The callbacks of the writes capture this, so own_ is unregistered here as well as in detach().
NotePanel::~NotePanel() { api().unregister(own_.panel_id()); }

QLabel* NotePanel::status_label() const { return status_; }

ElidedButton* NotePanel::scope_button(const QString& label) const
{
    for (ElidedButton* b : scope_buttons_)
        if (b->text() == label) return b;
    return nullptr;
}

// None both when the panel has no security and when its security carries no id, so callers need
// only one test.
std::optional<qint64> NotePanel::panel_security_id() const
{
    if (!security_) return std::nullopt;
    const auto id = security_->id();
    return id ? std::optional<qint64>(*id) : std::nullopt;
}

QString NotePanel::panel_symbol() const { return security_ ? security_->symbol() : QString(); }

QString NotePanel::display_title() const
{
    return security_ ? MNEMONIC() + QLatin1Char(' ') + security_->symbol() : MNEMONIC();
}

void NotePanel::set_context(const std::optional<SecuritySummary>& security, const QStringList&)
{
    // Each change of context resets the scope, whatever was chosen before: THIS with a security,
    // ALL without. THIS cannot be pressed when there is no security to filter by.
    scope_ = security ? QStringLiteral("THIS") : QStringLiteral("ALL");
    if (ElidedButton* b = scope_button(scope_)) b->setChecked(true);
    scope_button(QStringLiteral("THIS"))->setEnabled(security.has_value());
    Panel::set_context(security, {});
    // An edit this session's last NOTE panel on the same security left behind comes back.
    if (!editing_) {
        auto& kept = drafts();
        const auto found = kept.find(api().token());
        // Two empty ids compare equal, so a draft left by a panel without a security returns to
        // another panel without one.
        if (found != kept.end() && found->panel_security == panel_security_id()) {
            // Copied before the erase, which destroys the stored entry.
            const NoteDraft d = *found;
            kept.erase(found);
            // An empty record stands in for a missing note: save_note() needs a current_, and
            // without an id it creates a new note.
            current_ = d.note.value_or(NoteRecord{});
            open_editor(d.title, d.body, d.attach && security.has_value());
            // Restored text counts as changed: dropping it asks again.
            opened_title_.clear();
            opened_body_.clear();
            // The opposite of the box as it stands, so edited() is true even if the restored title
            // and body are both empty.
            opened_attach_ = !attach_->isChecked();
            draft_restored_ = true;
        }
    }
}

void NotePanel::refresh()
{
    attach_->setText(security_ ? QStringLiteral("attach to ") + panel_symbol() : QStringLiteral("attach to a security"));
    attach_->setEnabled(security_.has_value());
    sync_buttons();
    show_status(QStringLiteral("loading…"));
    // Two requests go out below, and each of their four callbacks ends in part_done(). Adding a
    // request means raising this count.
    pending_ = 2;
    notes_error_.reset();
    counts_error_.reset();
    QueryParams params{{QStringLiteral("limit"), LIMIT}};
    if (scope_ == QLatin1String("THIS"))
        if (const auto id = panel_security_id()) params.append({QStringLiteral("security_id"), *id});
    const QString query = search_->text().trimmed();
    // A search of nothing but spaces is treated as none and sends no q.
    if (!query.isEmpty()) params.append({QStringLiteral("q"), query});
    api().get(*this, QStringLiteral("/v1/notes"), params, [this](const Json& a) {
        // A malformed answer is reported like a failed request, while the list already on screen
        // stays.
        if (!render_notes(a)) notes_error_ = QStringLiteral("notes: malformed answer");
        part_done();
    }, [this](const ApiError& e) {
        notes_error_ = QStringLiteral("notes: ") + e.text();
        part_done();
    });
    api().get(*this, QStringLiteral("/v1/notes/counts"), [this](const Json& a) {
        render_counts(a);
        part_done();
    }, [this](const ApiError& e) {
        counts_error_ = QStringLiteral("counts: ") + e.text();
        part_done();
    });
}

void NotePanel::part_done()
{
    if (pending_ > 0) --pending_;
    if (pending_ > 0) return;
    // The list's failure first: it is what the status line speaks of.
    if (const auto& error = notes_error_ ? notes_error_ : counts_error_) {
        show_status(*error, true);
        return;
    }
    QString text = list_status();
    // The flag is cleared only when its text is shown. If this load failed, the function returned
    // above and the next successful load still tells the user about the restored edit.
    if (draft_restored_) {
        text += SEP + QStringLiteral("unsaved edit restored — save writes it");
        draft_restored_ = false;
    }
    show_status(text);
}

// Describes the list in notes_. With 120 matches on the panel's security, 50 of them loaded and
// 340 notes stored, it reads "120 notes on", the symbol, "(showing 50) · 340 in all".
QString NotePanel::list_status() const
{
    const QString query = search_->text().trimmed();
    const bool this_scope = scope_ == QLatin1String("THIS") && security_;
    if (notes_.isEmpty()) {
        // The search is tested first: an empty answer to a search does not mean there are no
        // notes, so the invitation to press new would mislead.
        if (!query.isEmpty()) return QStringLiteral("no notes match “%1”").arg(query);
        if (this_scope) return QStringLiteral("no notes on %1 — press new").arg(panel_symbol());
        return QStringLiteral("no notes yet — press new");
    }
    const qint64 matched = payload_ ? payload_->matched : notes_.size();
    const qint64 total = payload_ ? payload_->total : matched;
    QString text = plural(matched, QStringLiteral("note")) + QLatin1Char(' ') +
                   (this_scope ? QStringLiteral("on ") + panel_symbol() : QStringLiteral("in the archive"));
    if (notes_.size() < matched) text += QStringLiteral(" (showing %1)").arg(notes_.size());
    text += SEP + QStringLiteral("%1 in all").arg(total);
    if (!query.isEmpty()) text += SEP + QStringLiteral("matching “%1”").arg(query);
    return text;
}

BoardEntries NotePanel::board_rows() const
{
    BoardEntries rows;
    for (const NoteRecord& n : notes_) {
        BoardRow row;
        // The first 16 characters of an ISO timestamp reach to the minute; the "T" between day and
        // time becomes a space.
        if (!n.updated_at.isEmpty()) row.set(QStringLiteral("updated"), n.updated_at.left(16).replace(QLatin1Char('T'), QLatin1Char(' ')));
        row.set(QStringLiteral("title"), n.title);
        row.set(QStringLiteral("symbol"), n.security && !n.security->symbol.isEmpty() ? n.security->symbol : QStringLiteral("—"));
        if (!n.preview.isEmpty()) row.set(QStringLiteral("preview"), n.preview);
        if (n.chars) row.set(QStringLiteral("chars"), *n.chars);
        // A note without an id stores an empty value, which fails the number conversion in
        // show_row(), so its row cannot be opened.
        row.set(QStringLiteral("note_id"), n.id ? QVariant(*n.id) : QVariant());
        row.set(QStringLiteral("preview_tip"), n.preview.isEmpty() ? QStringLiteral("this note has no body") : n.preview);
        row.set(QStringLiteral("command"), note_command(n));
        rows.push_back(row);
    }
    return rows;
}

bool NotePanel::render_notes(const Json& answer)
{
    NotesPayload payload = read_notes(answer);
    // Leaves before any member is touched, so list, payload and selection still belong together.
    if (payload.malformed) return false;  // what is shown stays
    // Copied before the payload is moved away on the next line; swapping the two would read a
    // moved-from object.
    notes_ = payload.notes;
    payload_ = std::move(payload);
    board_->set_rows(board_rows());
    render_rail();
    // Brings the shown note up to date from the new list. An edit is left alone, because
    // show_note() would end it and overwrite the title. A note that the new scope or search does
    // not contain stays in the reader.
    if (current_ && current_->id && !editing_) {
        for (const NoteRecord& n : notes_)
            if (n.id == current_->id) {
                show_note(n);
                break;
            }
    }
    // The rows were just replaced, so the current note's row is looked up again by id.
    select_current_row();
    return true;
}

void NotePanel::render_counts(const Json& answer)
{
    counts_ = read_note_counts(answer);
    render_rail();
}

// Runs before the counts arrive too. The total is then blank, while names covered and theme notes
// show 0.
void NotePanel::render_rail()
{
    KvEntries rows;
    rows.push_back({QStringLiteral("Notes"), counts_ && counts_->total ? QVariant(*counts_->total) : QVariant(), WHITE});
    std::optional<qint64> mine;
    // A security missing from the counts leaves mine empty, so its cell is blank and muted; a
    // count of 1 or more takes the accent colour.
    if (counts_)
        if (const auto id = panel_security_id(); id && counts_->counts.contains(*id)) mine = counts_->counts.value(*id);
    rows.push_back({QStringLiteral("On this name"), mine ? QVariant(*mine) : QVariant(), mine && *mine >= 1 ? ACCENT : MUTED});
    rows.push_back({QStringLiteral("Names covered"), counts_ ? counts_->names : 0, MUTED});
    rows.push_back({QStringLiteral("Theme notes"), counts_ ? counts_->unattached : 0, MUTED});
    fill_kv(archive_, rows);
}

// Derives the widgets' state from editing_, current_ and security_ alone, so call it after
// changing one of them. Delete needs a stored note with an id, while edit needs only a current
// note that is not being edited.
void NotePanel::sync_buttons()
{
    save_->setEnabled(editing_);
    edit_->setEnabled(!editing_ && current_.has_value());
    delete_->setEnabled(current_ && current_->id);
    new_->setEnabled(true);
    title_->setReadOnly(!editing_);
    attach_->setEnabled(editing_ && security_.has_value());
    stack_->setCurrentWidget(editing_ ? static_cast<QWidget*>(editor_) : static_cast<QWidget*>(reader_));
}

// Compares with the values at opening instead of noting that keys were pressed, so text typed and
// then taken back counts as unchanged.
bool NotePanel::edited() const
{
    if (!editing_) return false;
    return title_->text() != opened_title_ || editor_->toPlainText() != opened_body_ || attach_->isChecked() != opened_attach_;
}

// The order matters: without changes nobody is asked, an unset confirm_discard counts as consent,
// and the question comes last.
bool NotePanel::may_drop_edit() { return !edited() || !confirm_discard || confirm_discard(); }

void NotePanel::open_editor(const QString& title, const QString& body, bool attach)
{
    title_->setText(title);
    editor_->setPlainText(body);
    attach_->setChecked(attach);
    // Read back from the widgets, not taken from the arguments: the title field cuts at its
    // maximum length and the editor turns "\r\n" into "\n", so the arguments could make an
    // untouched note look edited.
    opened_title_ = title_->text();
    opened_body_ = editor_->toPlainText();
    opened_attach_ = attach_->isChecked();
    editing_ = true;
    sync_buttons();
}

// Ends any edit without asking. Callers must first make sure that there is none or that it may be
// dropped.
void NotePanel::show_note(const NoteRecord& note)
{
    current_ = note;
    editing_ = false;
    title_->setText(note.title);
    // Ticked only for a note on the panel's own security. One attached elsewhere shows an empty
    // box, which save_note() allows for.
    attach_->setChecked(note.security && panel_security_id() && note.security->id == *panel_security_id());
    reader_->show_markdown(note.body);
    sync_buttons();
}

void NotePanel::clear_note()
{
    current_.reset();
    editing_ = false;
    title_->clear();
    reader_->clear();
    editor_->clear();
    attach_->setChecked(false);
    sync_buttons();
}

void NotePanel::select_current_row()
{
    int at = -1;
    if (current_ && current_->id)
        for (int i = 0; i < notes_.size(); ++i)
            if (notes_.at(i).id == current_->id) at = i;
    if (at < 0) {
        view_->clearSelection();
        return;
    }
    // Selecting from code does not emit clicked, so this does not lead back into show_row().
    view_->selectRow(at);
}

void NotePanel::show_row(int row)
{
    const auto entry = board_->entry_at(row);
    if (!entry) return;
    bool ok = false;
    const qint64 id = entry->value(QStringLiteral("note_id")).toLongLong(&ok);
    if (!ok) return;
    for (const NoteRecord& n : notes_) {
        if (n.id != id) continue;
        // Reloading the note here would throw away what has been typed into it.
        if (editing_ && current_ && current_->id == id) return;  // already being edited
        if (!may_drop_edit()) {
            // The click has already moved the highlight, so it goes back to the note being edited,
            // or is cleared if that note has no id yet.
            select_current_row();
            return;
        }
        show_note(n);
        return;
    }
}

void NotePanel::new_note()
{
    if (!may_drop_edit()) return;
    // A record without an id is what makes save_note() create a note instead of updating one.
    current_ = NoteRecord{};
    open_editor(QString(), QString(), security_.has_value());
    title_->setFocus();
    view_->clearSelection();
    show_status(QStringLiteral("new note — save writes it"));
}

void NotePanel::edit_note()
{
    if (!current_ || editing_) return;
    // The body comes from the record because the reader holds rendered text, without the markdown
    // markers.
    open_editor(title_->text(), current_->body, attach_->isChecked());
    show_status(QStringLiteral("editing — nothing is written until you save"));
}

void NotePanel::save_note()
{
    if (!editing_ || !current_) return;
    const QString title = title_->text().trimmed();
    // The title was trimmed, so one made only of spaces is refused as well. The edit stays open.
    if (title.isEmpty()) {
        show_status(QStringLiteral("a note needs a title"), true);
        return;
    }
    Json body = Json::object();
    body["title"] = title.toStdString();
    body["body"] = editor_->toPlainText().toStdString();
    const auto own = panel_security_id();
    // With the panel on security 7: a ticked box sends 7; unticked, a stored note on 7 sends null
    // and is detached, while a stored note on 9 sends 9 again. A new note left unticked sends
    // null.
    if (attach_->isChecked() && own) {
        body["security_id"] = *own;
    } else if (current_->id && current_->security && (!own || current_->security->id != *own)) {
        // A note about another security than the panel's keeps its attachment: the check box
        // speaks only of the panel's own security.
        body["security_id"] = current_->security->id;
    } else {
        body["security_id"] = nullptr;
    }
    // Runs after the server has accepted the note. If the answer cannot be read as a note with an
    // id, current_ is emptied and the reload supplies the list.
    const auto stored = [this](const Json& answer) {
        if (auto note = read_note(answer); note && note->id) {
            current_ = *note;
        } else {
            current_.reset();
        }
        // Must come before the reload, since render_notes() does not refresh the shown note while
        // editing_ is set.
        editing_ = false;
        sync_buttons();
        if (current_) show_note(*current_);
        reload();
    };
    // Leaves editing_ and the text as they are, so save can be pressed again.
    const auto refused = [this](const ApiError& e) { show_status(QStringLiteral("not saved: ") + e.text(), true); };
    show_status(QStringLiteral("saving…"));
    // An id means the note is stored and gets updated; without one it is created. Both go out
    // under own_, whereas refresh() reads under the panel itself.
    if (current_->id)
        api().put(own_, QStringLiteral("/v1/notes/%1").arg(*current_->id), body, stored, refused);
    else
        api().post(own_, QStringLiteral("/v1/notes"), body, stored, refused);
}

void NotePanel::delete_note()
{
    // A new note that was never saved has no id, so there is nothing on the server to delete.
    if (!current_ || !current_->id) return;
    api().delete_(own_, QStringLiteral("/v1/notes/%1").arg(*current_->id),
                  [this](const Json&) {
                      // Done only once the server has agreed, so a failure leaves the note on
                      // screen. The reload alone would not remove it, because render_notes() keeps
                      // a shown note that is missing from the list.
                      clear_note();
                      reload();
                  },
                  [this](const ApiError& e) { show_status(e.text(), true); });
}

void NotePanel::detach()
{
    // An edit without changes is not kept. The draft takes the widgets' present values, with
    // current_ beside them so that a later save updates the same note.
    if (edited()) {
        drafts().insert(api().token(), NoteDraft{current_, title_->text(), editor_->toPlainText(), attach_->isChecked(),
                                                 panel_security_id()});
        editing_ = false;  // kept once, however often detach runs
    }
    api().unregister(own_.panel_id());
    Panel::detach();
}

}  // namespace functions::tools
