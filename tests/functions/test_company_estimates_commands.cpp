// The company and estimates functions typed into a started terminal: "EQNR:OL DES",
// "GSPC:INDX DES", "XAUUSD:COMM DES", "AAPL FA", "AAPL EE", "AAPL EEG", "AAPL ERN" and
// "AAPL ANR" run through the command bar against the stand-in, show their panels with data,
// and are grabbed at 1500x900 and in a half-width split.
#include <QtTest>

#include <QLabel>

#include "functions/company/des_panel.h"
#include "functions/company/fa_panel.h"
#include "functions/estimates/anr_panel.h"
#include "functions/estimates/ee_panel.h"
#include "functions/estimates/eeg_panel.h"
#include "functions/estimates/ern_panel.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "core/settings.h"
#include "support/client/find_named.h"
#include "support/client/shown_pairs.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "widgets/look.h"
#include "widgets/board_model.h"
#include "widgets/stat_ribbon.h"

using namespace functions::company;
using namespace functions::estimates;

namespace {

// The text painted() takes to mean that a value has not arrived yet.
const QString DASH = QStringLiteral("\u2014");

// Whether the panel shows what its answers bring.
bool painted(Panel* panel)
{
    if (auto* des = qobject_cast<DesPanel*>(panel)) {
        const QString last = find_named<StatRibbon>(*des, "statRibbon")->cells().value(0).second;
        // The facts box tells the three kinds of DES card apart: hidden for an index, titled
        // CONTRACT for a commodity, and anything else is treated as a stock.
        const auto* facts = find_named<SectionBox>(*des, "facts_box");
        if (facts->isHidden()) return true;  // an index's card: nothing to wait for
        if (facts->title_text() == QLatin1String("CONTRACT")) return last != DASH;  // a commodity's
        // A stock's card also waits for its valuation and officers boxes, so the image is not
        // taken with only the price filled in.
        return last != DASH && !find_named<SectionBox>(*des, "valuation_box")->isHidden() &&
               !find_named<SectionBox>(*des, "officers_box")->isHidden();
    }
    // All four parts must be filled at once: over 60 statement rows, some consensus rows, a first
    // derived figure that is not a dash, and a visible analyst box.
    if (auto* fa = qobject_cast<FaPanel*>(panel))
        return find_named<FaModel>(fa, "model")->rowCount() > 60 && find_named<BoardModel>(fa, "consensus_model")->rowCount() > 0 &&
               shown_pairs(find_named<SectionBox>(fa, "derived_box"))[0].second->text() != DASH && !find_named<SectionBox>(fa, "analyst_box")->isHidden();
    if (auto* ee = qobject_cast<EePanel*>(panel)) return ee->model()->rowCount() > 0;
    // EEG is judged by what it has drawn, not by table rows.
    if (auto* eeg = qobject_cast<EegPanel*>(panel)) return !eeg->drawn().isEmpty();
    if (auto* ern = qobject_cast<ErnPanel*>(panel)) return ern->model()->rowCount() > 0;
    if (auto* anr = qobject_cast<AnrPanel*>(panel)) return !anr->upper_lines().isEmpty() && !anr->lower_lines().isEmpty();
    // Any other panel type counts as unpainted, so a new function needs its own branch above
    // before it gets a row in typed_commands_data().
    return false;
}

}  // namespace

class TestCompanyEstimatesCommands : public QObject {
    Q_OBJECT

private slots:
    // One server and one token serve every row; if this fails, QtTest skips the tests.
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<QString>("symbol");
        // The symbol column is the form the panel must resolve to, not the one typed: EQNR:OL
        // becomes EQNR.OL and GSPC:INDX becomes ^GSPC.
        QTest::newRow("DES stock") << "EQNR:OL DES" << "DES" << "EQNR.OL";
        QTest::newRow("DES index") << "GSPC:INDX DES" << "DES" << "^GSPC";
        QTest::newRow("DES commodity") << "XAUUSD:COMM DES" << "DES" << "XAUUSD";
        QTest::newRow("FA") << "AAPL FA" << "FA" << "AAPL";
        QTest::newRow("EE") << "AAPL EE" << "EE" << "AAPL";
        QTest::newRow("EEG") << "AAPL EEG" << "EEG" << "AAPL";
        QTest::newRow("ERN") << "AAPL ERN" << "ERN" << "AAPL";
        QTest::newRow("ANR") << "AAPL ANR" << "ANR" << "AAPL";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, mnemonic);
        QFETCH(QString, symbol);

        // Each row starts a terminal of its own, so no panel is left over from the row before.
        StartedTerminal terminal(ClientSettings{server_.base_url(), token_});
        QVERIFY(terminal.show({1500, 900}));
        QVERIFY(terminal.wait_for_start_up());
        QString image = mnemonic + QLatin1Char('_') + symbol;
        // Makes the symbol fit for a file name: DES_EQNR.OL becomes DES_EQNR_OL, and DES_^GSPC
        // becomes DES_GSPC.
        image.replace(QLatin1Char('.'), QLatin1Char('_')).replace(QLatin1Char('^'), QString());
        // The security is tested first, so a panel that has none yet is not accepted however much
        // it shows.
        Panel* panel = terminal.open_and_grab(command, mnemonic, [](Panel* p) { return p->security() && painted(p); }, image);
        QVERIFY(panel);
        QCOMPARE(panel->security()->symbol(), symbol);
        QVERIFY(panel->status_label());
        // A panel can show data and still report a failure, so the status tone is checked last and
        // its text is printed if the check fails.
        QVERIFY2(panel->status_label()->property(TONE_PROPERTY).toString() != TONE_DOWN, qPrintable(panel->status_label()->text()));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestCompanyEstimatesCommands)
#include "test_company_estimates_commands.moc"
