// The capital structure, earnings quality, valuation context, filings, liquidity, share count
// and cross-listing functions typed into a started terminal: each command runs through the
// command bar against the stand-in, shows its panel with data, and is grabbed at 1500x900 and
// in a half-width split. XLPD's rows answer a double-click, whichever leg was selected before.
#include <QtTest>


#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>

#include "functions/company/cast_panel.h"
#include "functions/company/cf_panel.h"
#include "functions/company/eqrv_panel.h"
#include "functions/company/lqa_panel.h"
#include "functions/company/qscr_panel.h"
#include "functions/company/shrc_panel.h"
#include "functions/company/xlpd_panel.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "core/settings.h"
#include "support/client/find_named.h"
#include "support/client/panel_text.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "widgets/dual_axis_chart.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"

using namespace functions::company;

namespace {

// Whether the panel shows the data of its load.
bool painted(Panel* panel)
{
    // The balance sheet and the metrics landed: the status line names both, the chart draws debt, cash and equity.
    if (auto* cast = qobject_cast<CastPanel*>(panel))
        return cast->status_label()->text().contains(QStringLiteral(" metrics TTM ")) &&
               find_named<MultiLineChart>(cast, "chart")->series_count() == 3;
    if (auto* qscr = qobject_cast<QscrPanel*>(panel)) return qscr->payload() && find_named<BoardModel>(qscr, "model")->rowCount() > 0;
    if (auto* eqrv = qobject_cast<EqrvPanel*>(panel)) return load_settled(eqrv->status_label()) && find_named<BoardModel>(eqrv, "model")->rowCount() > 0;
    if (auto* cf = qobject_cast<CfPanel*>(panel)) return !cf->status_label()->text().startsWith(QLatin1String("loading")) && find_named<BoardModel>(cf, "model")->rowCount() > 0 &&
                                                          !find_named<DualAxisChart>(cf, "chart")->left_lines().empty();
    if (auto* lqa = qobject_cast<LqaPanel*>(panel)) return load_settled(lqa->status_label()) && find_named<BoardModel>(lqa, "model")->rowCount() == 4;
    if (auto* shrc = qobject_cast<ShrcPanel*>(panel)) return load_settled(shrc->status_label()) && find_named<BoardModel>(shrc, "model")->rowCount() > 0;
    if (auto* xlpd = qobject_cast<XlpdPanel*>(panel)) return !xlpd->status_label()->text().startsWith(QLatin1String("loading")) && find_named<BoardModel>(xlpd, "model")->rowCount() >= 2;
    return false;
}

}  // namespace

class TestCompanyContextCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<QString>("image");
        QTest::newRow("CAST") << "AAPL CAST" << "CAST" << "CAST_AAPL";
        QTest::newRow("QSCR") << "AAPL QSCR" << "QSCR" << "QSCR_AAPL";
        QTest::newRow("EQRV") << "AAPL EQRV" << "EQRV" << "EQRV_AAPL";
        QTest::newRow("CF") << "AAPL CF" << "CF" << "CF_AAPL";
        QTest::newRow("LQA") << "AAPL LQA" << "LQA" << "LQA_AAPL";
        QTest::newRow("SHRC") << "AAPL SHRC" << "SHRC" << "SHRC_AAPL";
        QTest::newRow("XLPD") << "EQNR:OL XLPD" << "XLPD" << "XLPD_EQNR_OL";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, mnemonic);
        QFETCH(QString, image);

        StartedTerminal terminal(ClientSettings{server_.base_url(), token_});
        QVERIFY(terminal.show({1500, 900}));
        QVERIFY(terminal.wait_for_start_up());
        Panel* panel = terminal.open_and_grab(command, mnemonic, painted, image, 20000);
        QVERIFY(panel);
        QVERIFY(panel->status_label());
        QVERIFY2(panel->status_label()->property(TONE_PROPERTY).toString() != TONE_DOWN,
                 qPrintable(panel->status_label()->text()));
    }

    // A double-click on any row: its first click selects that leg (and re-renders the board),
    // the row stays selected, and the double-click opens the listing's chart. Every row in
    // turn, the primary's too, each in a freshly opened XLPD.
    void xlpd_double_click_opens_each_leg()
    {
        StartedTerminal terminal(ClientSettings{server_.base_url(), token_});
        QVERIFY(terminal.show({1500, 900}));
        QVERIFY(terminal.wait_for_start_up());
        terminal.type_command(QStringLiteral("EQNR:OL XLPD"));
        auto* xlpd = qobject_cast<XlpdPanel*>(terminal.wait_for_panel(QStringLiteral("XLPD"), painted, 20000));
        QVERIFY(xlpd);

        QStringList legs;
        for (int row = 0; row < find_named<BoardModel>(xlpd, "model")->rowCount(); ++row)
            if (const auto entry = find_named<BoardModel>(xlpd, "model")->entry_at(row)) legs << entry->value(QStringLiteral("symbol")).toString();
        QVERIFY2(legs.size() >= 2, qPrintable(legs.join(QLatin1Char(' '))));

        for (const QString& leg : legs) {
            int row = -1;
            for (int r = 0; r < find_named<BoardModel>(xlpd, "model")->rowCount(); ++r)
                if (find_named<BoardModel>(xlpd, "model")->entry_at(r) && find_named<BoardModel>(xlpd, "model")->entry_at(r)->value(QStringLiteral("symbol")) == leg) row = r;
            QVERIFY(row >= 0);
            QTableView* board = find_named<QTableView>(xlpd, "board");
            const QPoint at = board->visualRect(find_named<BoardModel>(xlpd, "model")->index(row, 1)).center();
            // As a user's double-click arrives: the first click, then the double-click.
            QTest::mouseClick(board->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(board->viewport(), Qt::LeftButton, {}, at);
            Panel* gp = terminal.wait_for_panel(QStringLiteral("GP"), [](Panel* p) { return p->security().has_value(); }, 15000);
            QVERIFY2(gp, qPrintable(leg));
            // A US listing's symbol is its bare ticker.
            QCOMPARE(gp->security()->symbol(), leg.endsWith(QLatin1String(".US")) ? leg.chopped(3) : leg);
            QVERIFY(terminal.grab_to_artifact(QStringLiteral("XLPD_EQNR_OL_drill_%1.png").arg(QString(leg).replace(QLatin1Char('.'), QLatin1Char('_')))));

            // Back to XLPD: the clicked leg is still its selection, on the board too.
            terminal->execute(QStringLiteral("EQNR:OL XLPD"));
            xlpd = qobject_cast<XlpdPanel*>(terminal.wait_for_panel(QStringLiteral("XLPD"), painted, 20000));
            QVERIFY(xlpd);
            QTest::mouseClick(find_named<QTableView>(xlpd, "board")->viewport(), Qt::LeftButton, {}, find_named<QTableView>(xlpd, "board")->visualRect(find_named<BoardModel>(xlpd, "model")->index(row, 1)).center());
            QTRY_VERIFY(find_named<QTableView>(xlpd, "board")->selectionModel()->isSelected(find_named<BoardModel>(xlpd, "model")->index(row, 1)));
            QTRY_COMPARE(find_named<QTableView>(xlpd, "board")->currentIndex().row(), row);
        }
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestCompanyContextCommands)
#include "test_company_context_commands.moc"
