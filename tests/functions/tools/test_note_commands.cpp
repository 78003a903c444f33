// Research notes typed into a started terminal against the stand-in: NOTE on the whole
// archive and AAPL NOTE on one company's notes, each with a note open in the reader, grabbed
// at 1500×900 and in a half-width split.
#include <QtTest>

#include <QLabel>

#include "functions/tools/note_panel.h"
#include "shell/main_window.h"
#include "support/client/find_named.h"
#include "support/client/panel_text.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "widgets/blocks.h"

using namespace functions::tools;

// Both rows run through one test body and share one signed-in server, while each row starts its
// own terminal, so no panel or open note carries over from the first command to the second.
class TestNoteCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void note_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("image");
        QTest::newRow("NOTE") << "NOTE" << "NOTE" << " in the archive · " << "NOTE_archive";
        QTest::newRow("AAPL NOTE") << "AAPL NOTE" << "NOTE AAPL" << "1 note on AAPL · " << "NOTE_AAPL";
    }

    void note_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, title);
        QFETCH(QString, status);
        QFETCH(QString, image);
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(command);
        // The notes and their counts arrive separately, so the wait needs both: the archive
        // block's total must have left its dash and the status line must hold the row's text. The
        // cast comes first because the predicate takes a plain Panel and has to turn down any
        // other kind.
        auto* p = qobject_cast<NotePanel*>(started.wait_for_panel(QStringLiteral("NOTE"), [&](Panel* panel) {
            auto* n = qobject_cast<NotePanel*>(panel);
            return n && kv_value(*find_named<SectionBox>(n, "archive_box"), QStringLiteral("Notes")) != QStringLiteral("—") && n->status_label()->text().contains(status);
        }));
        QVERIFY(p);
        QCOMPARE(p->display_title(), title);
        // Opening row 0 relies on the account having at least one note in the scope; current()
        // then confirms that the reader holds one before the grab.
        p->show_row(0);
        QVERIFY(p->current());
        QVERIFY(started.grab_full_and_half(p, image));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestNoteCommands)
#include "test_note_commands.moc"
