// Every watchlist, portfolio, news, calendar and rates function as a user opens it on a
// 1920x1080 screen: full size, a half-width dock and a quarter dock, each checked by
// sweep_panel (the window within the screen, board columns whole, no figure cut, nothing out
// of reach) and grabbed at full and half width as sweep_<MNEMONIC>_full/_half.png.
#include <QtTest>

#include <nlohmann/json.hpp>

#include "support/server_process.h"
#include "support/terminal/panel_sweep.h"
#include "support/terminal/started_terminal.h"

// Runs one table-driven check over a list of functions, all against a single server and sign-in.
// The set-up starts the server, signs in and looks up a bond code. The data slot turns that code
// and a fixed list into rows pairing a mnemonic with the command to type. The test slot then runs
// once per row, hands both to sweep_panel and fails with the faults it returns. Qt Test calls the
// set-up before it builds the table, and the last row depends on that order.
class TestPanelsFitDesk : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(start_signed_in(server_, token_));
        // A bond the stand-in holds, for BDES.
        const auto r = server_.call("GET", QStringLiteral("/v1/bonds/search?limit=1&sort=code"), {}, token_);
        // Checked before parsing, because json::parse throws on a body that is not JSON.
        QCOMPARE(r.status, 200);
        const auto hits = nlohmann::json::parse(r.body.toStdString())["results"];
        // A reply without "results" gives a null value, which also counts as empty, so this stops
        // both cases before hits[0] is read.
        QVERIFY(!hits.empty());
        bond_ = QString::fromStdString(hits[0]["code"].get<std::string>());
    }

    void fits_every_dock_data()
    {
        // The tag must be the bare mnemonic, since the test reads it back as one; the column holds
        // the full command, with a symbol or argument where the row gives one.
        QTest::addColumn<QString>("command");
        QTest::newRow("W") << QStringLiteral("W");
        QTest::newRow("NOTE") << QStringLiteral("AAPL NOTE");
        QTest::newRow("WLA") << QStringLiteral("WLA");
        QTest::newRow("WKSP") << QStringLiteral("WKSP");
        QTest::newRow("PORT") << QStringLiteral("PORT");
        QTest::newRow("PRTU") << QStringLiteral("PRTU");
        QTest::newRow("EQBT") << QStringLiteral("EQBT");
        QTest::newRow("PRSK") << QStringLiteral("PRSK");
        QTest::newRow("PFAC") << QStringLiteral("PFAC");
        QTest::newRow("PDVD") << QStringLiteral("PDVD");
        QTest::newRow("CIX") << QStringLiteral("CIX");
        QTest::newRow("ALRT") << QStringLiteral("ALRT");
        QTest::newRow("N") << QStringLiteral("N");
        QTest::newRow("CN") << QStringLiteral("AAPL CN");
        QTest::newRow("NSE") << QStringLiteral("NSE OPEC");
        QTest::newRow("TOP") << QStringLiteral("TOP");
        QTest::newRow("NT") << QStringLiteral("AAPL NT");
        QTest::newRow("NI") << QStringLiteral("NI");
        QTest::newRow("ECO") << QStringLiteral("ECO");
        QTest::newRow("EVTS") << QStringLiteral("EVTS");
        QTest::newRow("CACS") << QStringLiteral("CACS");
        QTest::newRow("CDR") << QStringLiteral("CDR");
        QTest::newRow("DAYB") << QStringLiteral("DAYB");
        QTest::newRow("ECDR") << QStringLiteral("ECDR");
        QTest::newRow("YC") << QStringLiteral("YC US");
        QTest::newRow("WB") << QStringLiteral("WB");
        QTest::newRow("GC3D") << QStringLiteral("GC3D US");
        QTest::newRow("FWCV") << QStringLiteral("FWCV US");
        QTest::newRow("GC") << QStringLiteral("GC");
        QTest::newRow("CRVS") << QStringLiteral("CRVS US");
        QTest::newRow("CENB") << QStringLiteral("CENB US");
        QTest::newRow("FED") << QStringLiteral("FED");
        QTest::newRow("MMR") << QStringLiteral("MMR");
        QTest::newRow("BTMM") << QStringLiteral("BTMM US");
        QTest::newRow("TAYL") << QStringLiteral("TAYL");
        QTest::newRow("BSRC") << QStringLiteral("BSRC");
        QTest::newRow("DRSK") << QStringLiteral("AAPL DRSK");
        QTest::newRow("SOVR") << QStringLiteral("SOVR");
        QTest::newRow("CSDR") << QStringLiteral("CSDR");
        // bond_ is read while the table is built, so it must already be filled by then.
        QTest::newRow("BDES") << QStringLiteral("BDES ") + bond_;
    }

    void fits_every_dock()
    {
        QFETCH(QString, command);
        const QString mnemonic = QString::fromLatin1(QTest::currentDataTag());
        // Row YC, for example, passes the command "YC US", the mnemonic "YC" and the name
        // "sweep_YC".
        const QStringList faults = sweep_panel(server_, token_, command, mnemonic, QStringLiteral("sweep_") + mnemonic);
        // Faults are joined into one message, so a failing row reports the whole list at once.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("\n  "))));
    }

private:
    ServerProcess server_;
    QString token_;
    QString bond_;
};

// The moc include below is needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestPanelsFitDesk)
#include "test_panels_fit_desk.moc"
