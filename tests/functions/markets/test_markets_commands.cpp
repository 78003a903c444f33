// The market boards typed into a started terminal: WEI and MOST OL run through the command
// bar against the stand-in, show their boards with data, and are grabbed at 1500×900 and in
// a half-width split beside a second dock (the whole 1680 px window, the panel in its left
// half).
#include <QtTest>

#include <QComboBox>
#include <QLabel>

#include <functional>

#include "functions/markets/most_panel.h"
#include "functions/markets/sect_panel.h"
#include "functions/markets/wei_panel.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "core/settings.h"
#include "support/client/find_named.h"
#include "support/client/panel_text.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_widget.h"
#include "shell/navigation/command_bar.h"

using namespace functions::markets;

namespace {

// Returns the first panel of type P under the window that ready accepts, or null while there is
// none, so callers can poll it until a load arrives. P has to be named at the call, as in
// loaded<WeiPanel>, because it cannot be deduced from a lambda passed as std::function.
template <class P>
P* loaded(MainWindow& window, const std::function<bool(P&)>& ready)
{
    for (P* p : window.findChildren<P*>())
        if (ready(*p)) return p;
    return nullptr;
}

}  // namespace

// The server process and token are shared by all rows, while each row starts its own terminal as a
// local, which is torn down before the server goes.
class TestMarketsCommands : public QObject {
    Q_OBJECT

private slots:
    // A failed check here stops Qt Test from running the rows at all. The stylesheet is set on the
    // application, so it covers the terminal of every row.
    void initTestCase()
    {
        QVERIFY(server_.start());
        token_ = server_.demo_token();
        QVERIFY(!token_.isEmpty());
        init_theme();
        qApp->setStyleSheet(render_qss());
    }

    // The image column is a file stem that gains _full.png and _half.png, so it has to differ per
    // row or one row's grabs would overwrite another's.
    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("image");
        QTest::newRow("WEI") << "WEI" << "WEI";
        QTest::newRow("MOST OL") << "MOST OL" << "MOST_OL";
        QTest::newRow("SECT OL Energy") << "SECT OL Energy" << "SECT_OL";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, image);

        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        MainWindow& window = started.window();

        // The bar is cleared before typing so that leftover text cannot become part of the
        // command; Return then submits it.
        CommandBar* bar = window.command_bar();
        bar->setFocus();
        bar->clear();
        QTest::keyClicks(bar, command);
        QTest::keyClick(bar, Qt::Key_Return);

        QWidget* panel = nullptr;
        // The first word picks the branch below: "SECT OL Energy" gives SECT. Anything other than
        // WEI or SECT is looked for as a MostPanel, so a row for another board needs its own
        // branch.
        const QString mnemonic = command.section(QLatin1Char(' '), 0, 0);
        // Besides answering, this stores the panel it found in the outer variable, which the
        // checks after the wait use.
        const auto ready = [&]() -> bool {
            if (mnemonic == QLatin1String("WEI"))
                panel = loaded<WeiPanel>(window, [](WeiPanel& p) {
                    return find_named<BoardModel>(p, "board_model")->rowCount() > 0 && find_named<BoardModel>(p, "currency_model")->rowCount() > 0 &&
                           p.status_label()->text().contains(QLatin1String("sparklines"));
                });
            else if (mnemonic == QLatin1String("SECT"))
                panel = loaded<SectPanel>(window, [](SectPanel& p) {
                    // Energy's own listing: the board titled after it, in as many rows as the rail counts
                    // Energy names (under the listing's limit).
                    const BoardModel* rail = find_named<BoardModel>(p, "rail_model");
                    const QModelIndexList energy = rail->match(rail->index(0, 0), Qt::DisplayRole, QStringLiteral("Energy"), 1, Qt::MatchExactly);
                    const QString showing = ribbon_value(p, QStringLiteral("showing"));
                    // With a ribbon value such as "20 of 34 names", the text after " of " cut at
                    // the first blank gives 34, which must equal the count beside Energy in the
                    // rail. The emptiness test has to precede energy.first().
                    return find_named<SectionBox>(p, "board_block")->title_text() == QStringLiteral("LISTINGS — ENERGY") &&
                           !energy.isEmpty() && find_named<BoardModel>(p, "board_model")->rowCount() > 0 &&
                           showing.section(QStringLiteral(" of "), 1).section(QLatin1Char(' '), 0, 0) ==
                               rail->index(energy.first().row(), 1).data().toString();
                });
            else
                panel = loaded<MostPanel>(window, [](MostPanel& p) {
                    return find_named<QComboBox>(p, "market_box")->currentText() == QLatin1String("OL") && find_named<BoardModel>(p, "active_model")->rowCount() > 0 &&
                           find_named<BoardModel>(p, "gainers_model")->rowCount() > 0 && find_named<BoardModel>(p, "losers_model")->rowCount() > 0 &&
                           find_named<StatRibbon>(p, "statRibbon")->cells().size() > 7;
                });
            return panel != nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(ready(), 15000);
        auto* as_panel = qobject_cast<Panel*>(panel);
        QVERIFY(as_panel);
        // Checked first, because an empty status would also pass the next check.
        QVERIFY(!as_panel->status_label()->text().isEmpty());
        QVERIFY(!as_panel->status_label()->text().contains(QLatin1String(": ")));  // no part failed
        QVERIFY(started.grab_to_artifact(image + QStringLiteral("_full.png")));

        window.resize(1680, 900);
        auto* neighbour = new DockWidget(QStringLiteral("neighbour"));
        neighbour->setWidget(new QLabel(QStringLiteral("neighbour")));
        started->dock_shell()->manager()->addDockWidget(RightDockWidgetArea, neighbour);
        // Half of 1680 is 840; the range of 780 to 880 leaves room for the separator and an uneven
        // split. The layout settles through events, hence the polling.
        QTRY_VERIFY_WITH_TIMEOUT(panel->width() > 780 && panel->width() < 880, 5000);
        QVERIFY(controls_whole(panel));
        QVERIFY(started.grab_to_artifact(image + QStringLiteral("_half.png")));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestMarketsCommands)
#include "test_markets_commands.moc"
