// Every chart, company, estimates and markets function as a user opens it on a 1920x1080
// screen: full size, a half-width dock and a quarter dock, each checked by sweep_panel (the
// window within the screen, board columns whole, no figure cut, nothing out of reach) and
// grabbed at full and half width as sweep_<MNEMONIC>_full/_half.png.
#include <QtTest>

#include "support/server_process.h"
#include "support/terminal/panel_sweep.h"
#include "support/terminal/started_terminal.h"

// Runs one check per function mnemonic, with the command rows separated from the single test body
// that consumes them. The session is opened once before the first row, and the same server and
// token then serve the rows in turn, so a row adds no start-up of its own. For each row the body
// types the command through sweep_panel and fails with the list of faults it returns. Covering a
// further function takes one more row and no new code.
class TestPanelsFitMarkets : public QObject {
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip the rows, so the sweep never runs without a session.
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void fits_every_dock_data()
    {
        // The row's tag is data too: it is read back as the mnemonic, so it must match the
        // function named in the command.
        QTest::addColumn<QString>("command");
        QTest::newRow("GP") << "AAPL GP";
        QTest::newRow("GIP") << "AAPL GIP";
        QTest::newRow("CNDL") << "AAPL CNDL";
        QTest::newRow("VWAP") << "AAPL VWAP";
        QTest::newRow("HP") << "AAPL HP";
        QTest::newRow("COMP") << "AAPL COMP MSFT GSPC:INDX";
        QTest::newRow("TRA") << "AAPL TRA MSFT";
        QTest::newRow("HS") << "EQNR:OL HS AKRBP:OL";
        QTest::newRow("HVG") << "EQNR:OL HVG 63";
        QTest::newRow("SEAG") << "EQNR:OL SEAG 10";
        QTest::newRow("GF") << "AAPL GF PE";
        QTest::newRow("CORR") << "MOWI:OL CORR SALM:OL DNB:OL";
        QTest::newRow("BETA") << "DNB:OL BETA";
        QTest::newRow("RRG") << "GSPC:INDX RRG AAPL MSFT";
        QTest::newRow("OVML") << "AAPL OVML";
        // The command is the bare mnemonic because this function is opened without a security in
        // front of it.
        QTest::newRow("VOLX") << "VOLX";
        QTest::newRow("DES") << "EQNR:OL DES";
        QTest::newRow("FA") << "AAPL FA";
        QTest::newRow("RV") << "AAPL RV";
        QTest::newRow("CAST") << "AAPL CAST";
        QTest::newRow("QSCR") << "AAPL QSCR";
        QTest::newRow("DVD") << "AAPL DVD";
        QTest::newRow("BDVD") << "AAPL BDVD";
        QTest::newRow("WACC") << "AAPL WACC";
        QTest::newRow("DDM") << "AAPL DDM";
        QTest::newRow("EQRV") << "AAPL EQRV";
        QTest::newRow("CF") << "AAPL CF";
        QTest::newRow("LQA") << "AAPL LQA";
        QTest::newRow("SHRC") << "AAPL SHRC";
        QTest::newRow("XLPD") << "EQNR:OL XLPD";
        QTest::newRow("NOWN") << "NOWN EQUINOR";
        QTest::newRow("ERN") << "AAPL ERN";
        QTest::newRow("EE") << "AAPL EE";
        QTest::newRow("EEG") << "AAPL EEG";
        QTest::newRow("ANR") << "AAPL ANR";
        QTest::newRow("SURP") << "SURP";
        QTest::newRow("WEI") << "WEI";
        QTest::newRow("WT") << "WT";
        QTest::newRow("CBQ") << "CBQ";
        QTest::newRow("IMAP") << "GSPC:INDX IMAP";
        QTest::newRow("SCR") << "SCR";
        QTest::newRow("SECT") << "SECT OL";
        QTest::newRow("BRDT") << "BRDT OL";
        QTest::newRow("MOST") << "MOST OL";
        QTest::newRow("MEMB") << "GSPC:INDX MEMB";
        QTest::newRow("MOV") << "OSEBX:INDX MOV";
        QTest::newRow("MRR") << "GSPC:INDX MRR";
        QTest::newRow("WPE") << "GSPC:INDX WPE";
        QTest::newRow("GRR") << "GSPC:INDX GRR";
    }

    void fits_every_dock()
    {
        QFETCH(QString, command);
        // For the row tagged HVG this gives "HVG", and the grabs are then named from "sweep_HVG".
        const QString mnemonic = QString::fromLatin1(QTest::currentDataTag());
        const QStringList faults = sweep_panel(server_, token_, command, mnemonic, QStringLiteral("sweep_") + mnemonic);
        // The faults are joined one to a line, so a single failing row reports them together
        // instead of stopping at the first.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("\n  "))));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestPanelsFitMarkets)
#include "test_panels_fit_markets.moc"
