// The officers, top holders, insider transactions, ownership card and short interest typed
// into a started terminal on AAPL and on an Oslo listing: each command runs through the
// command bar against the stand-in, waits for its panel painted with the answer, checks that
// the panel asks its dock for no more than a quarter of a wide screen and that what it shows
// fits, then grabs it at 1500×900 and in a half-width split.
#include <QtTest>

#include "functions/company/hds_panel.h"
#include "functions/company/insd_panel.h"
#include "functions/company/mgmt_panel.h"
#include "functions/company/own_panel.h"
#include "functions/company/si_panel.h"
#include "shell/main_window.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/server_process.h"
#include "support/terminal/fit_checks.h"
#include "support/terminal/started_terminal.h"
#include "widgets/board_model.h"
#include "widgets/multi_line_chart.h"

using namespace functions::company;

namespace {

int rows_of(Panel* p)
{
    const auto* m = p->findChild<BoardModel*>();
    return m ? m->rowCount() : 0;
}

// The panel has its answer: a status line that has left "loading…", and for OWN the figure.
bool shown(Panel* p, const QString& expect)
{
    if (p->status_label()->text().contains(QStringLiteral("loading"))) return false;
    if (qobject_cast<OwnPanel*>(p)) return p->findChild<QLabel*>(QStringLiteral("ownFigure"))->text() != QStringLiteral("\u2014");
    if (expect == QLatin1String("rows")) return rows_of(p) > 0;
    if (expect == QLatin1String("series")) return p->findChild<MultiLineChart*>(QStringLiteral("chart"))->series_count() > 0;
    return load_landed(p->status_label());
}

}  // namespace

class TestOwnershipCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void commands_data();
    void commands();

private:
    ServerProcess server_;
    QString token_;
};

void TestOwnershipCommands::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("mnemonic");
    QTest::addColumn<QString>("expect");  // rows, series, or a status line alone
    QTest::addColumn<QString>("image");
    QTest::newRow("MGMT AAPL") << "AAPL MGMT" << "MGMT" << "rows" << "MGMT_AAPL";
    QTest::newRow("MGMT Oslo") << "EQNR:OL MGMT" << "MGMT" << "rows" << "MGMT_EQNR";
    QTest::newRow("HDS AAPL") << "AAPL HDS" << "HDS" << "rows" << "HDS_AAPL";
    QTest::newRow("HDS Oslo") << "EQNR:OL HDS" << "HDS" << "status" << "HDS_EQNR";
    QTest::newRow("INSD AAPL") << "AAPL INSD" << "INSD" << "rows" << "INSD_AAPL";
    QTest::newRow("INSD Oslo") << "EQNR:OL INSD" << "INSD" << "status" << "INSD_EQNR";
    QTest::newRow("OWN AAPL") << "AAPL OWN" << "OWN" << "figure" << "OWN_AAPL";
    QTest::newRow("OWN Oslo") << "EQNR:OL OWN" << "OWN" << "figure" << "OWN_EQNR";
    QTest::newRow("SI AAPL") << "AAPL SI" << "SI" << "series" << "SI_AAPL";
    QTest::newRow("SI Oslo") << "EQNR:OL SI" << "SI" << "status" << "SI_EQNR";
}

void TestOwnershipCommands::commands()
{
    QFETCH(QString, command);
    QFETCH(QString, mnemonic);
    QFETCH(QString, expect);
    QFETCH(QString, image);
    StartedTerminal started(ClientSettings{server_.base_url(), token_});
    QVERIFY(started.show({1500, 900}));
    QVERIFY(started.wait_for_start_up());
    Panel* panel = started.open_and_grab(command, mnemonic, [&](Panel* p) { return shown(p, expect); }, image);
    QVERIFY(panel);
    QVERIFY2(!PanelFixture::error_coloured(panel->status_label()), qPrintable(panel->status_label()->text()));
    QVERIFY2(panel->minimumSizeHint().width() <= 460, qPrintable(QString::number(panel->minimumSizeHint().width())));
    const QStringList faults = cut_figures(panel) + unreachable_parts(panel);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

QTEST_MAIN(TestOwnershipCommands)
#include "test_ownership_commands.moc"
