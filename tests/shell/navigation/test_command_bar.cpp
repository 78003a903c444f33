// CommandBar driven by real key presses: submits and the empty line, Ctrl+Enter, the recall
// list (limit, neighbour de-duplication, Up/Down/Escape with edits), the error mark (set,
// kept by program changes, cleared by the user's next edit, re-polished only on a change),
// and the generation that lets a newer command drop an older resolution in flight, against
// the real stand-in server.
#include <QtTest>

#include <QApplication>
#include <QClipboard>
#include <QProxyStyle>

#include <memory>

#include "core/api_client.h"
#include "shell/command/symbol_resolver.h"
#include "support/client/api_probe.h"
#include "support/server_process.h"
#include "shell/navigation/command_bar.h"

namespace {

// Counts the style's polish calls on widgets, to see when the bar re-polishes.
class CountingStyle : public QProxyStyle {
public:
    int polishes = 0;
    using QProxyStyle::polish;
    void polish(QWidget* widget) override
    {
        ++polishes;
        QProxyStyle::polish(widget);
    }
};

void type(CommandBar& bar, const QString& text) { QTest::keyClicks(&bar, text); }
void enter(CommandBar& bar, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(&bar, Qt::Key_Return, mods);
}
void submit(CommandBar& bar, const QString& text)
{
    type(bar, text);
    enter(bar);
}

}  // namespace

class CommandBarTest : public QObject {
    Q_OBJECT

private slots:
    void identity_and_look()
    {
        CommandBar bar;
        QCOMPARE(bar.objectName(), QStringLiteral("commandBar"));
        QVERIFY(QRegularExpression(QStringLiteral("^command-bar:[0-9a-f]{32}$"))
                    .match(bar.panel_id())
                    .hasMatch());
        QCOMPARE(bar.generation(), 0);
        QVERIFY(!bar.isClearButtonEnabled());
        QVERIFY(bar.placeholderText().contains(QStringLiteral("Ctrl+Enter new tab")));
        CommandBar other;
        QVERIFY(other.panel_id() != bar.panel_id());
    }

    void submit_routes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<bool>("new_dock");
        QTest::addColumn<QStringList>("history");
        const auto none = Qt::KeyboardModifiers(Qt::NoModifier);
        const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("text, Return") << "aapl gp" << int(Qt::Key_Return) << none << "aapl gp"
                                      << false << QStringList{"aapl gp"};
        QTest::newRow("text trimmed, Enter")
            << "  YC US  " << int(Qt::Key_Enter) << none << "YC US" << false << QStringList{"YC US"};
        QTest::newRow("keypad Enter") << "WEI" << int(Qt::Key_Enter)
                                      << Qt::KeyboardModifiers(Qt::KeypadModifier) << "WEI"
                                      << false << QStringList{"WEI"};
        QTest::newRow("Ctrl+Return") << "EQNR DES" << int(Qt::Key_Return) << ctrl << "EQNR DES"
                                     << true << QStringList{"EQNR DES"};
        QTest::newRow("Ctrl+Shift+Enter")
            << "GP" << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)
            << "GP" << true << QStringList{"GP"};
        QTest::newRow("empty") << "" << int(Qt::Key_Return) << none << "HOME" << false << QStringList{};
        QTest::newRow("blanks") << "   " << int(Qt::Key_Return) << none << "HOME" << false
                                << QStringList{};
        QTest::newRow("empty, Ctrl") << "" << int(Qt::Key_Return) << ctrl << "HOME" << true
                                     << QStringList{};
    }

    void submit_routes()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, mods);
        QFETCH(QString, sent);
        QFETCH(bool, new_dock);
        QFETCH(QStringList, history);

        CommandBar bar;
        QSignalSpy plain(&bar, &CommandBar::submitted);
        QSignalSpy fresh(&bar, &CommandBar::submitted_new);
        type(bar, typed);
        QTest::keyClick(&bar, Qt::Key(key), mods);

        QSignalSpy& hit = new_dock ? fresh : plain;
        QSignalSpy& miss = new_dock ? plain : fresh;
        QCOMPARE(hit.count(), 1);
        QCOMPARE(hit.at(0).at(0).toString(), sent);
        QCOMPARE(miss.count(), 0);
        QCOMPARE(bar.generation(), 1);  // raised for the empty line too
        QCOMPARE(bar.history(), history);
        if (history.isEmpty()) {
            QCOMPARE(bar.text(), typed);  // an empty submit leaves the field alone
        } else {
            QVERIFY(bar.text().isEmpty());
        }
        QVERIFY(!bar.history_position());
    }

    void history_keeps_no_equal_neighbours_and_the_last_hundred()
    {
        CommandBar bar;
        submit(bar, QStringLiteral("aapl gp"));
        submit(bar, QStringLiteral("aapl gp"));
        QCOMPARE(bar.history(), QStringList{"aapl gp"});
        submit(bar, QStringLiteral("AAPL GP"));  // exact comparison: a second entry
        QCOMPARE(bar.history(), (QStringList{"aapl gp", "AAPL GP"}));
        submit(bar, QStringLiteral("aapl gp"));  // only neighbours are compared
        QCOMPARE(bar.history().size(), 3);

        CommandBar full;
        for (int i = 1; i <= 101; ++i) submit(full, QStringLiteral("C%1").arg(i));
        QCOMPARE(full.history().size(), CommandBar::HISTORY_LIMIT);
        QCOMPARE(full.history().constFirst(), QStringLiteral("C2"));
        QCOMPARE(full.history().constLast(), QStringLiteral("C101"));
        QCOMPARE(full.generation(), 101);
    }

    void recall_steps_through_the_history()
    {
        CommandBar bar;
        QTest::keyClick(&bar, Qt::Key_Up);  // empty history: nothing
        QVERIFY(bar.text().isEmpty());
        QVERIFY(!bar.history_position());

        for (const char* c : {"A DES", "B GP", "C FA"}) submit(bar, QString::fromLatin1(c));

        QTest::keyClick(&bar, Qt::Key_Down);  // not recalling: Down does nothing
        QVERIFY(bar.text().isEmpty());
        QVERIFY(!bar.history_position());

        QTest::keyClick(&bar, Qt::Key_Up);
        QCOMPARE(bar.text(), QStringLiteral("C FA"));
        QVERIFY(!bar.hasSelectedText());
        for (int i = 0; i < 3; ++i) QTest::keyClick(&bar, Qt::Key_Up);
        QCOMPARE(bar.text(), QStringLiteral("A DES"));  // stays on the oldest
        QCOMPARE(bar.history_position(), std::optional<int>(0));

        QTest::keyClick(&bar, Qt::Key_Down);
        QCOMPARE(bar.text(), QStringLiteral("B GP"));
        QTest::keyClick(&bar, Qt::Key_Down);
        QCOMPARE(bar.text(), QStringLiteral("C FA"));
        QTest::keyClick(&bar, Qt::Key_Down);  // past the newest: recall ends, field cleared
        QVERIFY(bar.text().isEmpty());
        QVERIFY(!bar.history_position());

        // An edited recall is submitted as edited; the entry it came from is kept.
        QTest::keyClick(&bar, Qt::Key_Up);
        QTest::keyClick(&bar, Qt::Key_Up);
        type(bar, QStringLiteral(" 5Y"));
        QCOMPARE(bar.text(), QStringLiteral("B GP 5Y"));
        QTest::keyClick(&bar, Qt::Key_Up);  // recall goes on from where it was
        QCOMPARE(bar.text(), QStringLiteral("A DES"));
        QTest::keyClick(&bar, Qt::Key_Down);
        type(bar, QStringLiteral(" 5Y"));
        QSignalSpy plain(&bar, &CommandBar::submitted);
        enter(bar);
        QCOMPARE(plain.at(0).at(0).toString(), QStringLiteral("B GP 5Y"));
        QCOMPARE(bar.history(), (QStringList{"A DES", "B GP", "C FA", "B GP 5Y"}));
        QVERIFY(!bar.history_position());

        // Escape clears the field and leaves recall: the next Up starts at the newest again.
        QTest::keyClick(&bar, Qt::Key_Up);
        QTest::keyClick(&bar, Qt::Key_Up);
        QTest::keyClick(&bar, Qt::Key_Escape);
        QVERIFY(bar.text().isEmpty());
        QVERIFY(!bar.history_position());
        QTest::keyClick(&bar, Qt::Key_Up);
        QCOMPARE(bar.text(), QStringLiteral("B GP 5Y"));
    }

    void error_mark_lasts_until_the_users_next_edit_data()
    {
        QTest::addColumn<QString>("edit");  // how the user edits
        QTest::newRow("typing") << "type";
        QTest::newRow("deleting") << "backspace";
        QTest::newRow("pasting") << "paste";
    }

    void error_mark_lasts_until_the_users_next_edit()
    {
        QFETCH(QString, edit);
        CommandBar bar;
        bar.setStyleSheet(QStringLiteral(
            "QLineEdit#commandBar { color: #00ff00; }"
            " QLineEdit#commandBar[commandError=\"true\"] { color: #ff0000; }"));
        bar.ensurePolished();
        auto* style = new CountingStyle;
        style->setParent(&bar);
        bar.setStyle(style);
        bar.ensurePolished();
        const QColor normal = bar.palette().color(QPalette::Text);
        QSignalSpy errors(&bar, &CommandBar::error);

        submit(bar, QStringLiteral("EQNR DES 1 2 3"));  // the shell would refuse it
        style->polishes = 0;
        bar.show_error(QStringLiteral("DES: bad arguments"));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("DES: bad arguments"));
        QVERIFY(bar.has_error());
        QCOMPARE(bar.property("commandError").toBool(), true);
        QCOMPARE(style->polishes, 1);
        QCOMPARE(bar.palette().color(QPalette::Text), QColor(0xff, 0, 0));  // took effect at once
        QVERIFY(bar.text().isEmpty());

        bar.show_error(QStringLiteral("again"));  // no change of the mark: no re-polish
        QCOMPARE(style->polishes, 1);
        QCOMPARE(errors.count(), 2);

        // Program changes keep the mark: Escape, recall, the field cleared by a submit.
        QTest::keyClick(&bar, Qt::Key_Escape);
        QVERIFY(bar.has_error());
        QTest::keyClick(&bar, Qt::Key_Up);
        QCOMPARE(bar.text(), QStringLiteral("EQNR DES 1 2 3"));
        QVERIFY(bar.has_error());
        QTest::keyClick(&bar, Qt::Key_Down);
        QVERIFY(bar.has_error());
        QCOMPARE(style->polishes, 1);

        if (edit == QLatin1String("type")) {
            QTest::keyClick(&bar, Qt::Key_E);
        } else if (edit == QLatin1String("backspace")) {
            QTest::keyClick(&bar, Qt::Key_Up);
            QVERIFY(bar.has_error());
            QTest::keyClick(&bar, Qt::Key_Backspace);
        } else {
            QApplication::clipboard()->setText(QStringLiteral("EQNR DES"));
            QTest::keyClick(&bar, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(bar.text(), QStringLiteral("EQNR DES"));
        }
        QVERIFY(!bar.has_error());
        QCOMPARE(style->polishes, 2);
        QCOMPARE(bar.palette().color(QPalette::Text), normal);
        QTest::keyClick(&bar, Qt::Key_X);  // already clear: no further re-polish
        QCOMPARE(style->polishes, 2);
    }

    // The shell resolves every command's symbol with the bar as requester; a submit (or a
    // workspace restore's bump) drops the older resolution, its success and failure alike.
    void newer_command_drops_the_older_resolution()
    {
        ServerProcess server;
        QVERIFY(server.start());
        const QString token = server.demo_token();
        QVERIFY(!token.isEmpty());
        ApiClient api(server.base_url(), token);
        SymbolResolver resolver(api);  // no cache: every resolution goes to the server
        CommandBar bar;

        QStringList landed;
        auto run = [&](const QString& symbol) {
            resolver.resolve(
                bar, symbol, std::nullopt,
                [&landed](const SecuritySummary& s) { landed << s.ticker(); },
                [&landed](const QString& m) { landed << m; });
        };
        // What the shell does: each submitted command starts a resolution under the bar.
        QObject::connect(&bar, &CommandBar::submitted, &bar, [&](const QString& text) {
            run(text.section(QLatin1Char(' '), 0, 0));
        });

        // Once the stand-in has answered that many searches, a later probe's answer comes
        // after theirs: they have been delivered or dropped.
        const auto settled = [&](int searches) {
            return QTest::qWaitFor([&] { return server.answered("GET", QStringLiteral("/v1/securities")) >= searches; },
                                   10000) &&
                   probe_answered(api);
        };

        submit(bar, QStringLiteral("EQNR DES"));
        submit(bar, QStringLiteral("XYZ DES"));  // would fail: its failure is dropped too
        submit(bar, QStringLiteral("GSPC MEMB"));
        QTRY_COMPARE_WITH_TIMEOUT(landed.size(), 1, 10000);
        QVERIFY(settled(3));  // the older answers have arrived and were dropped
        QCOMPARE(landed, QStringList{"GSPC"});

        landed.clear();
        run(QStringLiteral("EQNR"));
        bar.bump_generation();
        run(QStringLiteral("XAUUSD"));
        QTRY_COMPARE_WITH_TIMEOUT(landed.size(), 1, 10000);
        QVERIFY(settled(5));
        QCOMPARE(landed, QStringList{"XAUUSD"});
    }
};

QTEST_MAIN(CommandBarTest)
#include "test_command_bar.moc"
