// The news functions typed into a started terminal: N, EQNR:OL CN, TOP 1W and NSE equinor run through the command
// bar against the stand-in, show their boards with data, and are grabbed at 1500×900
// and in a half-width split. A story double-clicked in N where no web browser can be started
// says so on the status line and offers its link for the clipboard.
#include <QtTest>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "functions/news/news_panel.h"
#include "functions/news/nse_panel.h"
#include "functions/news/top_panel.h"
#include "shell/main_window.h"
#include "support/client/find_named.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "widgets/board_model.h"
#include "widgets/look.h"
#include "widgets/stat_ribbon.h"

using namespace functions::news;

// The server and token are shared, and each test starts its own terminal. The first test waits for
// boards with data and grabs them. The second drives one story with real mouse events, from the
// double click through the failed opener to the clipboard.
class TestNewsCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<QString>("image");
        QTest::newRow("N") << "N" << "N" << "N_all";
        // The security comes before the function here, so the mnemonic waited for is the second
        // word. The panel is a NewsPanel, as for N, and the last branch of the predicate serves
        // both.
        QTest::newRow("EQNR:OL CN") << "EQNR:OL CN" << "CN" << "CN_EQNR";
        QTest::newRow("TOP 1W") << "TOP 1W" << "TOP" << "TOP_1W";
        QTest::newRow("NSE equinor") << "NSE equinor" << "NSE" << "NSE_equinor";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, mnemonic);
        QFETCH(QString, image);

        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(command);
        Panel* panel = started.wait_for_panel(mnemonic, [](Panel* p) {
            // Rows alone aren't enough for a search: the status line must also have left its
            // "searching…" text.
            if (auto* nse = qobject_cast<NsePanel*>(p))
                return nse->status_label()->text() != QStringLiteral("searching…") && find_named<BoardModel>(*nse, "board_model")->rowCount() > 0;
            if (auto* top = qobject_cast<TopNewsPanel*>(p))
                return find_named<BoardModel>(*top, "board_model")->rowCount() > 0 && top->status_label()->text().contains(QLatin1String("with sentiment"));
            // The cast gives null for any other panel, which counts as not ready. More than one
            // row is asked for because a band takes a row of its own, so a single row would hold
            // no story.
            auto* n = qobject_cast<NewsPanel*>(p);
            return n && find_named<BoardModel>(*n, "board_model")->rowCount() > 1 && find_named<BoardModel>(*n, "mention_model")->rowCount() > 0 &&
                   find_named<StatRibbon>(*n, "statRibbon")->cells().size() == 9 && n->status_label()->text().endsWith(QLatin1String("articles"));
        });
        QVERIFY(panel);
        QVERIFY(started.grab_full_and_half(panel, image));
    }

    void story_without_a_browser()
    {
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(QStringLiteral("N"));
        auto* n = qobject_cast<NewsPanel*>(started.wait_for_panel(QStringLiteral("N"), [](Panel* p) {
            auto* news = qobject_cast<NewsPanel*>(p);
            return news && find_named<BoardModel>(*news, "board_model")->rowCount() > 1 &&
                   news->status_label()->text().endsWith(QLatin1String("articles"));
        }));
        QVERIFY(n);
        // No browser can be started here: the opener fails as the desktop's would.
        QList<QUrl> tried;
        // The opener must be replaced before the double click, or the test would try to start a
        // real browser. Returning false reports the failure, and the list records which link was
        // tried.
        n->opener = [&](const QUrl& url) {
            tried << url;
            return false;
        };
        QVERIFY(!find_named<QPushButton>(*n, "copy_link_button")->isVisible());
        int row = -1;
        // Bands give no entry and are passed over, as are stories without a link, which would
        // leave nothing to open or copy. The search stops at the first match.
        for (int r = 0; r < find_named<BoardModel>(*n, "board_model")->rowCount() && row < 0; ++r)
            if (const auto entry = find_named<BoardModel>(*n, "board_model")->entry_at(r); entry && !entry->value("url").toString().isEmpty()) row = r;
        QVERIFY(row >= 0);
        QTableView* board = find_named<QTableView>(*n, "board_view");
        // The row has to be scrolled into view before its rectangle is taken, since a click
        // outside the viewport wouldn't reach it.
        board->scrollTo(find_named<BoardModel>(*n, "board_model")->index(row, 1));
        const QPoint at = board->visualRect(find_named<BoardModel>(*n, "board_model")->index(row, 1)).center();
        // Qt's item views report a double click only on the item that was pressed just before.
        // Without this single click, the double click would be handled as a plain press and the
        // opener would not run.
        QTest::mouseClick(board->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(board->viewport(), Qt::LeftButton, {}, at);
        // Exactly one link: the single click before it must not open the story as well.
        QTRY_COMPARE(tried.size(), 1);
        const QString link = tried.front().toString();
        QVERIFY(n->status_label()->text().startsWith(QStringLiteral("no web browser could be started for this story")));
        QVERIFY(n->status_label()->text().endsWith(link));
        // The tone is kept as a property on the label, so the failure can be checked without
        // reading a colour.
        QCOMPARE(n->status_label()->property(TONE_PROPERTY).toString(), TONE_DOWN);
        QVERIFY(find_named<QPushButton>(*n, "copy_link_button")->isVisible());
        QVERIFY(started.grab_to_artifact(QStringLiteral("N_no_browser.png")));

        QTest::mouseClick(find_named<QPushButton>(*n, "copy_link_button"), Qt::LeftButton);
        // The copied text must equal the link that the opener was given. Copying also replaces the
        // failure message and hides the button again.
        QCOMPARE(QGuiApplication::clipboard()->text(), link);
        QCOMPARE(n->status_label()->text(), QStringLiteral("link copied: %1").arg(link));
        QVERIFY(!find_named<QPushButton>(*n, "copy_link_button")->isVisible());
        QVERIFY(started.grab_to_artifact(QStringLiteral("N_link_copied.png")));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestNewsCommands)
#include "test_news_commands.moc"
