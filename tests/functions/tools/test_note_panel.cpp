// NOTE against the real stand-in: the scopes a security chooses, the board and rail of an
// account's notes, writing, editing and deleting through the toolbar (a theme note, a note
// attached to the panel's security, one about another security that keeps its attachment),
// the search, the refusals that keep the editor's text, an edit with changes that is never
// dropped without asking and outlives its panel as a draft, markdown rendered with raw HTML
// off, and the server's faults on both requests.
#include <QtTest>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "functions/tools/note_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/shown_pairs.h"
#include "support/fault_rows.h"
#include "support/server_process.h"
#include "core/palette.h"
#include "widgets/panel_frame.h"

using namespace functions::tools;
using Json = nlohmann::ordered_json;

namespace {

// Whether the open note is in the editor: only then may it be saved.
bool editing(const NotePanel& p) { return find_named<QPushButton>(&p, "noteSave")->isEnabled(); }

// The status line is the only sign of progress used here: empty, loading and saving all mean wait.
// Success and failure both count as settled, and so does the answer to an earlier request, so
// callers add a row count or a piece of text that only the new answer can give.
bool settled(NotePanel& p)
{
    const QString s = p.status_label()->text();
    return !s.isEmpty() && s != QStringLiteral("loading…") && s != QStringLiteral("saving…");
}

// Reads the archive block by position, so the tests depend on its order: row 0 is the total, row 1
// the count for the panel's security, and row 3 the one that goes to 1 once a note is detached.
// Inserting a row in the block shifts these numbers.
QString kv_value(const NotePanel& p, int row) { return shown_pairs(find_named<SectionBox>(&p, "archive_box")).at(row).second->text(); }

// Whether the note counts have come in: the archive block's total leaves its dash.
bool counted(const NotePanel& p) { return kv_value(p, 0) != QStringLiteral("—"); }

// Setting the text from code does not make a line edit emit returnPressed, so the signal is
// emitted by hand after the text is in place. An empty text goes the same way and ends the search.
void search(NotePanel& p, const QString& text)
{
    find_named<QLineEdit>(&p, "noteSearch")->setText(text);
    emit find_named<QLineEdit>(&p, "noteSearch")->returnPressed();
}

// The index into notes() is also used as the board row and as the argument of show_row(), so the
// board has to list the notes in the same order. With equal titles the first one wins; -1 means
// the title is not in the list now held.
int row_of(const NotePanel& p, const QString& title)
{
    for (int i = 0; i < p.notes().size(); ++i)
        if (p.notes().at(i).title == title) return i;
    return -1;
}

}  // namespace

// All tests share one server. Those that store notes each make an account of their own, so exact
// totals such as "2 in all" hold whatever the other tests did. The ones that use the fixture's
// account leave its notes as they were: they only read, open an editor without saving, or have
// their save refused.
class TestNotePanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(fx_.start()); }

    void opens_on_the_scope_of_its_security()
    {
        // The demo account's starters: two on Equinor, one on Apple, one theme note.
        auto p = fx_.open<NotePanel>(QStringLiteral("EQNR:OL"), {.args = {}, .size = {1500, 860}});
        QVERIFY(p);
        // The list and the counts are two requests that may finish in either order, and the checks
        // below read both the board and the archive block.
        QVERIFY(fx_.wait_painted(*p, [&] { return settled(*p) && counted(*p); }));
        QVERIFY(find_labelled<ElidedButton>(p.get(), "scope_group", QStringLiteral("THIS"))->isChecked());
        QCOMPARE(p->display_title(), QStringLiteral("NOTE EQNR.OL"));
        QCOMPARE(find_named<QCheckBox>(p.get(), "noteAttach")->text(), QStringLiteral("attach to EQNR.OL"));
        QVERIFY(p->status_label()->text().startsWith(QStringLiteral("2 notes on EQNR.OL · ")));
        QCOMPARE(find_named<BoardModel>(p.get(), "board")->rowCount(), 2);
        // The command spells the security with a colon and the board shows it with a dot: EQNR:OL
        // against EQNR.OL. The two forms are checked apart because only the colon form is used in
        // commands.
        QCOMPARE(find_named<BoardModel>(p.get(), "board")->command_at(0), QStringLiteral("EQNR:OL DES"));
        QCOMPARE(find_named<BoardModel>(p.get(), "board")->index(0, 2).data().toString(), QStringLiteral("EQNR.OL"));
        QCOMPARE(kv_value(*p, 1), QStringLiteral("2"));
        QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("note_panel_eqnr")));

        // ALL lists the theme note too: "—" in MUTED and no command.
        find_labelled<ElidedButton>(p.get(), "scope_group", QStringLiteral("ALL"))->click();
        // The words "in the archive" are needed beside settled(), because the finished status of
        // the THIS scope would pass settled() on its own.
        QTRY_VERIFY_WITH_TIMEOUT(settled(*p) && p->status_label()->text().contains(QStringLiteral("in the archive")), 10000);
        // ALL mixes notes of several securities, so the row is looked up by title instead of being
        // assumed.
        const int theme = row_of(*p, QStringLiteral("Theme: Nordic banks and rates"));
        QVERIFY(theme >= 0);
        QCOMPARE(find_named<BoardModel>(p.get(), "board")->index(theme, 2).data().toString(), QStringLiteral("—"));
        QCOMPARE(find_named<BoardModel>(p.get(), "board")->index(theme, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(MUTED));
        QCOMPARE(find_named<BoardModel>(p.get(), "board")->command_at(theme), QString());
        // The tooltip keeps the markdown source with its hash sign, whereas the reader checked
        // next must show the heading without it.
        QCOMPARE(find_named<BoardModel>(p.get(), "board")->index(theme, 3).data(Qt::ToolTipRole).toString(), QStringLiteral("# Rates"));
        // Reading a note renders its markdown.
        p->show_row(theme);
        QCOMPARE(find_named<QLineEdit>(p.get(), "noteTitle")->text(), QStringLiteral("Theme: Nordic banks and rates"));
        QVERIFY(!find_named<NoteReader>(p.get(), "noteReader")->toPlainText().contains(QLatin1Char('#')));
        QVERIFY(find_named<NoteReader>(p.get(), "noteReader")->toPlainText().startsWith(QStringLiteral("Rates")));
        // These are the buttons of the reading state: edit and delete are on, and save is off
        // because there is no editor to save from.
        QVERIFY(find_named<QPushButton>(p.get(), "noteEdit")->isEnabled() && find_named<QPushButton>(p.get(), "noteDelete")->isEnabled() && !find_named<QPushButton>(p.get(), "noteSave")->isEnabled());
        QVERIFY(!find_named<QCheckBox>(p.get(), "noteAttach")->isChecked());
    }

    // Walks one note through its whole life on an empty account: refused, saved, detached, found
    // again under ALL and deleted. Each step starts from the state the previous one left, so the
    // blocks cannot be reordered.
    void a_fresh_account_writes_edits_and_deletes()
    {
        ApiClient api(fx_.server().base_url(), account(QStringLiteral("note-panel-crud@tavrel.test")));
        const auto msft = fx_.security(QStringLiteral("MSFT"));
        QVERIFY(msft);
        NotePanel p(api);
        p.resize(1300, 800);
        p.show();
        // The argument must have no effect; the title checked below stays NOTE MSFT.
        p.set_context(msft, {QStringLiteral("IGNORED")});
        QTRY_VERIFY_WITH_TIMEOUT(settled(p) && counted(p), 10000);
        QCOMPARE(p.status_label()->text(), QStringLiteral("no notes on MSFT — press new"));
        QCOMPARE(kv_value(p, 0), QStringLiteral("0"));
        // The two zeros are shown differently: the total reads 0, while a security without notes
        // gets a muted dash. That dash is why counted() looks at the total and not at this row.
        QCOMPARE(kv_value(p, 1), QStringLiteral("—"));
        // The value label carries its colour in a property, so the muted look can be checked
        // without reading pixels.
        QCOMPARE(shown_pairs(find_named<SectionBox>(&p, "archive_box")).at(1).second->property(KV_COLOUR_PROPERTY).toString(), MUTED);
        QCOMPARE(p.display_title(), QStringLiteral("NOTE MSFT"));

        // A blank title sends nothing.
        p.new_note();
        // With a security on the panel a new note starts out attached to it, and the box stays
        // enabled so that the user may detach it.
        QVERIFY(editing(p) && find_named<QCheckBox>(&p, "noteAttach")->isChecked() && find_named<QCheckBox>(&p, "noteAttach")->isEnabled());
        QVERIFY(!find_named<QPushButton>(&p, "noteEdit")->isEnabled() && !find_named<QPushButton>(&p, "noteDelete")->isEnabled() && find_named<QPushButton>(&p, "noteSave")->isEnabled());
        // The body is filled in so that the missing title is the only reason left to refuse.
        find_named<QPlainTextEdit>(&p, "noteEditor")->setPlainText(QStringLiteral("body"));
        p.save_note();
        // Read without waiting: the title is checked inside save_note() itself, before any answer
        // from the server could arrive.
        QCOMPARE(p.status_label()->text(), QStringLiteral("a note needs a title"));
        QVERIFY(PanelFixture::error_coloured(p.status_label()));

        // Saved attached to MSFT; the reader shows the stored copy.
        find_named<QLineEdit>(&p, "noteTitle")->setText(QStringLiteral("Cloud margins"));
        find_named<QPlainTextEdit>(&p, "noteEditor")->setPlainText(QStringLiteral("**Azure** growth\n\nsecond line"));
        p.save_note();
        // The refusal's text already counts as settled, so the row count is what proves that the
        // note was stored and the list read again.
        QTRY_VERIFY_WITH_TIMEOUT(settled(p) && find_named<BoardModel>(&p, "board")->rowCount() == 1, 10000);
        QVERIFY(!editing(p));
        QCOMPARE(p.status_label()->text(), QStringLiteral("1 note on MSFT · 1 in all"));
        QCOMPARE(p.current()->security->symbol, QStringLiteral("MSFT"));
        // The source has a blank line between its paragraphs, but plain text taken from a document
        // puts one line break between blocks. Hence "Azure growth", one break, "second line", with
        // the asterisks gone.
        QCOMPARE(find_named<NoteReader>(&p, "noteReader")->toPlainText(), QStringLiteral("Azure growth\nsecond line"));
        // The board's excerpt is the first line of the source, left unrendered.
        QCOMPARE(find_named<BoardModel>(&p, "board")->index(0, 3).data().toString(), QStringLiteral("**Azure** growth"));
        // The counts are fetched apart from the list, so the board can show the new note while
        // this row still has its dash.
        QTRY_COMPARE_WITH_TIMEOUT(kv_value(p, 1), QStringLiteral("1"), 10000);

        // Unchecking the box detaches it: ALL finds it as a theme note.
        p.edit_note();
        // Editing must bring back the source exactly, blank line and asterisks included; loading
        // the reader's plain text instead would lose the markup on the next save.
        QCOMPARE(find_named<QPlainTextEdit>(&p, "noteEditor")->toPlainText(), QStringLiteral("**Azure** growth\n\nsecond line"));
        find_named<QCheckBox>(&p, "noteAttach")->setChecked(false);
        p.save_note();
        // The note still exists but no longer belongs to MSFT, so the THIS scope empties.
        QTRY_VERIFY_WITH_TIMEOUT(settled(p) && !editing(p) && find_named<BoardModel>(&p, "board")->rowCount() == 0, 10000);
        QCOMPARE(p.status_label()->text(), QStringLiteral("no notes on MSFT — press new"));
        find_labelled<ElidedButton>(&p, "scope_group", QStringLiteral("ALL"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(settled(p) && find_named<BoardModel>(&p, "board")->rowCount() == 1, 10000);
        QCOMPARE(find_named<BoardModel>(&p, "board")->index(0, 2).data().toString(), QStringLiteral("—"));
        QTRY_COMPARE_WITH_TIMEOUT(kv_value(p, 3), QStringLiteral("1"), 10000);

        // Delete while editing deletes at once.
        p.show_row(0);
        p.edit_note();
        p.delete_note();
        // An empty board is not enough: current() must be cleared too, or a later edit could still
        // act on the deleted note.
        QTRY_VERIFY_WITH_TIMEOUT(settled(p) && find_named<BoardModel>(&p, "board")->rowCount() == 0 && !p.current(), 10000);
        QVERIFY(!editing(p));
        QCOMPARE(p.status_label()->text(), QStringLiteral("no notes yet — press new"));
        QVERIFY(find_named<QLineEdit>(&p, "noteTitle")->text().isEmpty());
    }

    void without_a_security_and_another_securitys_note()
    {
        ApiClient api(fx_.server().base_url(), account(QStringLiteral("note-panel-bare@tavrel.test")));
        // A note about Equinor, written by the account straight to the server.
        Json made;
        {
            // Sent through the server helper and not through a panel, because a panel without a
            // security can only create theme notes. The status check stops the test here if the
            // note was not created.
            Json n = Json::object();
            n["title"] = "Equinor";
            n["body"] = "gas";
            n["security_id"] = 1001;
            const auto r = fx_.server().call("POST", QStringLiteral("/v1/notes"), QByteArray::fromStdString(n.dump()), api.token());
            QCOMPARE(r.status, 201);
        }
        NotePanel p(api);
        p.resize(1300, 800);
        p.show();
        // Without a security there is nothing for THIS to select, so the panel falls back to ALL
        // and disables the other button.
        p.set_context(std::nullopt, {});
        QTRY_VERIFY_WITH_TIMEOUT(settled(p) && find_named<BoardModel>(&p, "board")->rowCount() == 1, 10000);
        QVERIFY(find_labelled<ElidedButton>(&p, "scope_group", QStringLiteral("ALL"))->isChecked());
        QVERIFY(!find_labelled<ElidedButton>(&p, "scope_group", QStringLiteral("THIS"))->isEnabled());
        QCOMPARE(find_named<QCheckBox>(&p, "noteAttach")->text(), QStringLiteral("attach to a security"));
        QCOMPARE(p.display_title(), QStringLiteral("NOTE"));

        // Editing it without a security keeps its attachment.
        p.show_row(0);
        p.edit_note();
        // The box speaks only of the panel's own security, and there is none, so it is disabled.
        // Saving must therefore take the link from the note itself; going by the box would detach
        // the note from security 1001.
        QVERIFY(!find_named<QCheckBox>(&p, "noteAttach")->isEnabled());
        find_named<QPlainTextEdit>(&p, "noteEditor")->setPlainText(QStringLiteral("gas and oil"));
        p.save_note();
        // Waiting for the new body shows that current() is the stored copy from after the save, so
        // the id compared next is the one the server kept.
        QTRY_VERIFY_WITH_TIMEOUT(settled(p) && !editing(p) && p.current() && p.current()->body == QLatin1String("gas and oil"), 10000);
        QCOMPARE(p.current()->security->id, 1001);

        // A new note here is a theme note.
        p.new_note();
        QVERIFY(!find_named<QCheckBox>(&p, "noteAttach")->isEnabled() && !find_named<QCheckBox>(&p, "noteAttach")->isChecked());
        find_named<QLineEdit>(&p, "noteTitle")->setText(QStringLiteral("Theme"));
        p.save_note();
        QTRY_VERIFY_WITH_TIMEOUT(settled(p) && find_named<BoardModel>(&p, "board")->rowCount() == 2, 10000);
        QVERIFY(!p.current()->security);

        // Searching: no hits, then the scope again once the field is cleared.
        search(p, QStringLiteral("nothing like it"));
        // The text searched for is quoted in the status, which tells this answer from the
        // unfiltered one before it.
        QTRY_COMPARE_WITH_TIMEOUT(p.status_label()->text(), QStringLiteral("no notes match “nothing like it”"), 10000);
        QCOMPARE(find_named<BoardModel>(&p, "board")->rowCount(), 0);
        search(p, QStringLiteral("OIL"));
        // The upper-case search finds "gas and oil", so case does not matter and the body is
        // searched as well as the title. The total stays at 2 because it counts the account's
        // notes and not the hits.
        QTRY_COMPARE_WITH_TIMEOUT(p.status_label()->text(), QStringLiteral("1 note in the archive · 2 in all · matching “OIL”"), 10000);
        search(p, QString());
        QTRY_COMPARE_WITH_TIMEOUT(p.status_label()->text(), QStringLiteral("2 notes in the archive · 2 in all"), 10000);
    }

    // Follows one edit through every way of leaving it: untouched, changed with the user refusing,
    // a reload, and the panel being closed. The client object outlives all three panels, which is
    // what lets a later panel find the draft of an earlier one.
    void an_edit_is_never_dropped_unasked()
    {
        ApiClient api(fx_.server().base_url(), account(QStringLiteral("note-panel-draft@tavrel.test")));
        const auto aapl = fx_.security(QStringLiteral("AAPL"));
        // Held by pointer so that the panel can be destroyed in the middle of the test while its
        // editor still has changes.
        auto p = std::make_unique<NotePanel>(api);
        p->show();
        p->set_context(aapl, {});
        QTRY_VERIFY_WITH_TIMEOUT(settled(*p), 10000);
        // Each note has to be listed before the next one starts, since new_note() would otherwise
        // meet an editor that is still saving.
        for (const QString& title : {QStringLiteral("First"), QStringLiteral("Second")}) {
            p->new_note();
            find_named<QLineEdit>(p.get(), "noteTitle")->setText(title);
            p->save_note();
            QTRY_VERIFY_WITH_TIMEOUT(settled(*p) && !editing(*p) && row_of(*p, title) >= 0, 10000);
        }
        int asked = 0;
        bool answer = false;
        // Replaces the panel's question with one that counts its calls and always gives the same
        // answer. It stays false throughout, so every attempt to leave a changed edit is refused.
        p->confirm_discard = [&] {
            ++asked;
            return answer;
        };
        p->show_row(row_of(*p, QStringLiteral("First")));
        p->edit_note();
        // Untouched: moving on asks nothing.
        p->show_row(row_of(*p, QStringLiteral("Second")));
        QCOMPARE(asked, 0);
        QCOMPARE(p->current()->title, QStringLiteral("Second"));
        p->edit_note();
        // From here on the editor differs from the stored note, which is what makes leaving it
        // ask.
        find_named<QPlainTextEdit>(p.get(), "noteEditor")->setPlainText(QStringLiteral("typed, not saved"));
        // Refused: the edit stays.
        p->show_row(row_of(*p, QStringLiteral("First")));
        p->new_note();
        // One question for show_row() and one for new_note(), on top of the 0 checked before. A
        // higher number would mean that a single action asks twice.
        QCOMPARE(asked, 2);
        QVERIFY(editing(*p));
        QCOMPARE(find_named<QPlainTextEdit>(p.get(), "noteEditor")->toPlainText(), QStringLiteral("typed, not saved"));
        QCOMPARE(p->current()->title, QStringLiteral("Second"));
        // A reload never closes the editor.
        p->reload();
        QTRY_VERIFY_WITH_TIMEOUT(settled(*p), 10000);
        QVERIFY(editing(*p));
        QCOMPARE(find_named<QPlainTextEdit>(p.get(), "noteEditor")->toPlainText(), QStringLiteral("typed, not saved"));

        // Closed while editing: the next NOTE panel on AAPL opens the edit again.
        p->detach();
        p.reset();
        NotePanel again(api);
        again.show();
        again.set_context(aapl, {});
        // Checked without waiting: the draft comes back within set_context(), before the list has
        // been answered, so the note it belongs to is restored from the draft and not from the
        // board.
        QVERIFY(editing(again));
        QCOMPARE(find_named<QPlainTextEdit>(&again, "noteEditor")->toPlainText(), QStringLiteral("typed, not saved"));
        QCOMPARE(again.current()->title, QStringLiteral("Second"));
        QTRY_VERIFY_WITH_TIMEOUT(settled(again), 10000);
        // The reminder is added after the normal status, so finishing the load must not wipe it
        // out.
        QVERIFY2(again.status_label()->text().endsWith(QStringLiteral("unsaved edit restored — save writes it")),
                 qPrintable(again.status_label()->text()));
        again.save_note();
        QTRY_VERIFY_WITH_TIMEOUT(settled(again) && !editing(again) && again.current()->body == QLatin1String("typed, not saved"), 10000);
        // Kept once only.
        NotePanel third(api);
        // Restoring happens inside set_context(), so an immediate check is enough here and no load
        // needs to finish.
        third.set_context(aapl, {});
        QVERIFY(!editing(third));
    }

    void a_refused_save_keeps_the_editor()
    {
        auto p = fx_.open<NotePanel>(QStringLiteral("AAPL"), {.args = {}, .size = {1300, 800}});
        QVERIFY(fx_.wait_painted(*p, [&] { return settled(*p); }));
        p->new_note();
        find_named<QLineEdit>(p.get(), "noteTitle")->setText(QStringLiteral("Too long"));
        // One character over the limit of 100000 that the server names in its answer, so this is
        // the shortest body it refuses.
        const QString body(100001, QLatin1Char('x'));
        find_named<QPlainTextEdit>(p.get(), "noteEditor")->setPlainText(body);
        p->save_note();
        // Waits for the refusal itself, because the 422 comes from the server and the panel shows
        // "saving…" until then.
        QTRY_VERIFY_WITH_TIMEOUT(p->status_label()->text().startsWith(QStringLiteral("not saved: 422: ")), 10000);
        QVERIFY(p->status_label()->text().contains(QStringLiteral("body is longer than 100000 characters")));
        QVERIFY(PanelFixture::error_coloured(p->status_label()));
        QVERIFY(editing(*p) && find_named<QPushButton>(p.get(), "noteSave")->isEnabled());
        // The whole text is compared, all 100001 characters, so cutting it down to the limit would
        // fail too.
        QCOMPARE(find_named<QPlainTextEdit>(p.get(), "noteEditor")->toPlainText(), body);
        QCOMPARE(find_named<QLineEdit>(p.get(), "noteTitle")->text(), QStringLiteral("Too long"));
    }

    void markdown_renders_without_html_or_resources()
    {
        NoteReader reader;
        // Holds one image written as HTML and one written as markdown, since switching raw HTML
        // off deals only with the first; the second has to be stopped where the document asks for
        // its resources.
        reader.show_markdown(QStringLiteral("# Head\n\n<b>bold</b> <img src=\"http://127.0.0.1:9/x.png\"> ![i](http://127.0.0.1:9/y.png)"));
        const QString shown = reader.toPlainText();
        // The tags must appear as typed characters, which shows that they were not read as bold
        // text.
        QVERIFY2(shown.contains(QStringLiteral("<b>bold</b>")), qPrintable(shown));
        QVERIFY(!reader.openLinks() && !reader.openExternalLinks());
        // An invalid value tells the document that there is no image, so showing a note does not
        // fetch the address in it.
        QVERIFY(!reader.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("http://127.0.0.1:9/y.png"))).isValid());
    }

    void links_and_commands_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("web");
        QTest::newRow("https") << "https://example.com/a" << true;
        QTest::newRow("http") << "http://example.com" << true;
        // The scheme is right but there are three slashes and so no host, which shows that
        // checking the scheme alone is not enough.
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("relative") << "notes/1" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
    }

    void links_and_commands()
    {
        QFETCH(QString, url);
        QFETCH(bool, web);
        QCOMPARE(is_web_link(QUrl(url)), web);
        NoteRecord n;
        QCOMPARE(note_command(n), QString());
        // With the later members filled in, the dot belongs to the symbol and US follows the
        // colon: BRK.B:US. When they are empty, as in the next case, the symbol is split at its
        // dot, and EQNR.OL becomes EQNR:OL.
        n.security = NoteSecurity{1, QStringLiteral("BRK.B"), QStringLiteral("BRK.B"), QStringLiteral("US")};
        QCOMPARE(note_command(n), QStringLiteral("BRK.B:US DES"));
        n.security = NoteSecurity{1, QStringLiteral("EQNR.OL"), {}, {}};
        QCOMPARE(note_command(n), QStringLiteral("EQNR:OL DES"));
        // The result is a terminal command, so a symbol with spaces or a semicolon must give no
        // command at all; pasted in as it stands, it would read as further commands.
        n.security = NoteSecurity{1, QStringLiteral("GP DES; LOGOUT"), {}, {}};
        QCOMPARE(note_command(n), QString());
    }

    void server_faults_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        const QString counts = QStringLiteral("/v1/notes/counts");
        // The shared rows cover the list request, and the two added by hand cover the counts. Each
        // status starts with "notes: " or "counts: ", so a row passes only when the right request
        // is the one reported.
        add_fault_rows("notes", {.wrong_types = "notes: malformed answer", .lead = "notes: "}, "/v1/notes");
        QTest::newRow("counts 500") << counts << "500" << "counts: 500: injected fault";
        QTest::newRow("counts stall") << counts << "stall" << "counts: network: timeout";
    }

    void server_faults()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QFETCH(QString, status);
        ApiClient api(fx_.server().base_url(), fx_.token());
        // Shortened so that the stalled rows reach their timeout within the 15-second waits below.
        api.set_timeouts_for_testing(3.0, 2.0);
        const auto eqnr = fx_.security(QStringLiteral("EQNR:OL"));
        NotePanel p(api);
        p.resize(1300, 800);
        p.show();
        p.set_context(eqnr, {});
        // The fault is set only after a good load with at least one row; otherwise the later check
        // that the rows stay would compare nothing with nothing.
        QTRY_VERIFY_WITH_TIMEOUT(settled(p) && find_named<BoardModel>(&p, "board")->rowCount() > 0, 15000);
        const int rows = find_named<BoardModel>(&p, "board")->rowCount();

        QVERIFY(fx_.fault(path, kind));
        p.reload();
        QTRY_VERIFY2_WITH_TIMEOUT(p.status_label()->text().contains(status), qPrintable(p.status_label()->text()), 15000);
        QVERIFY(PanelFixture::error_coloured(p.status_label()));
        // What was on screen stays, and the controls still work.
        QCOMPARE(find_named<BoardModel>(&p, "board")->rowCount(), rows);
        p.show_row(0);
        QVERIFY(p.current());
        // Opened while the fault is still active and left open on purpose: the last line checks
        // that recovering does not close it.
        p.edit_note();
        QVERIFY(editing(p));

        // The rows share one server, so a fault left in place would reach into the next row.
        QVERIFY(fx_.clear_faults());
        p.reload();
        // The scope's text is required along with the normal colour, so that the error is seen to
        // be replaced by a real answer.
        QTRY_VERIFY2_WITH_TIMEOUT(settled(p) && !PanelFixture::error_coloured(p.status_label()) &&
                                      p.status_label()->text().contains(QStringLiteral("on EQNR.OL")),
                                  qPrintable(p.status_label()->text()), 15000);
        QVERIFY(editing(p));
    }

    void wrong_member_types_read_as_missing()
    {
        ApiClient api(fx_.server().base_url(), fx_.token());
        NotePanel p(api);
        // Handed straight to the panel, with no context and no request. Of the three entries the
        // first is dropped because "x" is no id and the last because 4 is no object; the one with
        // id 7 stays although its other members have wrong types.
        p.render_notes(Json::parse(R"({"notes": [{"id": "x", "title": 1}, {"id": 7, "title": ["t"], "chars": 1.5,
                                    "security": {"id": "1001", "symbol": 5}, "updated_at": 3}, 4], "matched": "many"})",
                                   nullptr, false));
        QCOMPARE(p.notes().size(), 1);
        QCOMPARE(find_named<BoardModel>(&p, "board")->rowCount(), 1);
        // An id served as digits reads; a symbol that is no text leaves the row without a drill.
        QCOMPARE(p.notes().front().security->id, 1001);
        QCOMPARE(find_named<BoardModel>(&p, "board")->command_at(0), QString());
        // A title that is an array and not text reads as missing, so the cell shows a dash where a
        // converted value might have appeared.
        QCOMPARE(find_named<BoardModel>(&p, "board")->index(0, 1).data().toString(), QStringLiteral("—"));
        QCOMPARE(find_named<BoardModel>(&p, "board")->index(0, 4).data().toString(), QStringLiteral("—"));
        p.render_counts(Json::parse(R"({"counts": [{"security_id": 1, "notes": "x"}, 3], "total": "7"})", nullptr, false));
        QCOMPARE(kv_value(p, 0), QStringLiteral("7"));
        // The total "7" reads because it is made of digits, while "x" and the bare 3 contribute
        // nothing, so this row stays at 0.
        QCOMPARE(kv_value(p, 2), QStringLiteral("0"));
    }

private:
    // Creates the account and returns the token an ApiClient signs in with. Each caller passes a
    // different address, which keeps the tests' notes and counts apart.
    QString account(const QString& email)
    {
        return fx_.server().new_account(email, QStringLiteral("a-long-note-panel-password"));
    }

    PanelFixture fx_;
};

QTEST_MAIN(TestNotePanel)
#include "test_note_panel.moc"
