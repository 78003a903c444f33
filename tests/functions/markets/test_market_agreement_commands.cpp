// The stand-in's markets read the same across panels in a started terminal: the index move
// MOV (and IMAP) add up from GSPC's members is the day change WEI shows for GSPC, AAPL BETA fits a beta
// in the plausible range that is also the stored one, and two salmon farmers correlate as
// peers in CORR. The figures a user reads in each panel are compared, and each panel is
// grabbed at 1500×900.
//
// The index move is compared when both boards stand at the same session (MOV takes the last
// closed session, WEI the newest bar): outside the US session, which holds at every hour
// but the US trading hours of a weekday.
#include <QtTest>

#include <QLabel>

#include "functions/charting/beta_panel.h"
#include "functions/charting/corr_panel.h"
#include "functions/markets/imap_panel.h"
#include "functions/markets/movers_panel.h"
#include "functions/markets/wei_panel.h"
#include "shell/main_window.h"
#include "support/client/find_named.h"
#include "support/client/panel_text.h"
#include "support/server_process.h"
#include "support/terminal/panel_sweep.h"
#include "support/terminal/started_terminal.h"
#include "widgets/stat_ribbon.h"

using namespace functions::markets;
using namespace functions::charting;

namespace {

std::optional<double> leading_number(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?"));
    const QRegularExpressionMatch m = number.match(text.trimmed().replace(QChar(0x2212), QLatin1Char('-')));
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(0).toDouble();
}

QString ribbon_value(StatRibbon* ribbon, const QString& key)
{
    for (const auto& [k, v] : ribbon->cells())
        if (k.compare(key, Qt::CaseInsensitive) == 0) return v;
    return {};
}

}  // namespace

class TestMarketAgreementCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void index_move_reads_alike_on_wei_and_mov()
    {
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());

        std::optional<double> board_move;
        QString board_day;
        started.type_command(QStringLiteral("WEI"));
        Panel* wei = started.wait_for_panel(QStringLiteral("WEI"), [&](Panel* p) {
            auto* w = qobject_cast<WeiPanel*>(p);
            if (!w) return false;
            BoardModel* m = find_named<BoardModel>(*w, "board_model");
            for (int r = 0; r < m->rowCount(); ++r)
                if (const auto row = m->entry_at(r); row && row->value(QStringLiteral("code")) == QStringLiteral("GSPC")) {
                    const QVariant v = row->value(QStringLiteral("1d"));
                    if (!v.isValid() || v.isNull()) return false;
                    board_move = v.toDouble();
                    board_day = row->value(QStringLiteral("date")).toString();
                    return true;
                }
            return false;
        });
        QVERIFY(wei);
        QVERIFY(started.grab_to_artifact(QStringLiteral("AGREE_WEI_full.png")));

        started.type_command(QStringLiteral("GSPC:INDX MOV"));
        Panel* panel = started.wait_for_panel(QStringLiteral("MOV"), [](Panel* p) {
            auto* m = qobject_cast<MoversPanel*>(p);
            return m && load_landed(m->status_label()) && find_named<BoardModel>(*m, "leaders_model")->rowCount() > 0;
        });
        QVERIFY(panel);
        auto* mov = qobject_cast<MoversPanel*>(panel);
        const QString move_text = ribbon_value(find_named<StatRibbon>(*mov, "statRibbon"), QStringLiteral("index move"));
        const std::optional<double> member_move = leading_number(move_text);
        QVERIFY2(member_move, qPrintable([&] {
            QStringList all;
            for (const auto& [k, v] : find_named<StatRibbon>(*mov, "statRibbon")->cells()) all << k + QLatin1Char('=') + v;
            return all.join(QStringLiteral(" | "));
        }()));
        QVERIFY(started.grab_to_artifact(QStringLiteral("AGREE_MOV_GSPC_full.png")));
        const QString span = ribbon_value(find_named<StatRibbon>(*mov, "statRibbon"), QStringLiteral("span"));
        qInfo("WEI GSPC %s %+.3f %% · MOV %s %s", qPrintable(board_day), *board_move, qPrintable(span), qPrintable(move_text));
        // After New York's close, WEI's newest bar is the session MOV's span ends on.
        QVERIFY2(span.endsWith(board_day), qPrintable(span + QStringLiteral(" against ") + board_day));
        // WEI prints two decimals; the members outside the stored markets hold no weight here.
        QVERIFY2(std::abs(*member_move - *board_move) < 0.006, qPrintable(QStringLiteral("%1 against %2").arg(move_text).arg(*board_move)));

        // IMAP's tiles are the same member board: its ribbon adds up the same move.
        started.type_command(QStringLiteral("GSPC:INDX IMAP"));
        Panel* map = started.wait_for_panel(QStringLiteral("IMAP"), [](Panel* p) {
            auto* m = qobject_cast<ImapPanel*>(p);
            return m && load_landed(m->status_label()) && !ribbon_value(find_named<StatRibbon>(*m, "statRibbon"), QStringLiteral("index move")).isEmpty();
        });
        QVERIFY(map);
        const QString map_text = ribbon_value(find_named<StatRibbon>(*map, "statRibbon"), QStringLiteral("index move"));
        QCOMPARE(map_text, move_text);
        QVERIFY(started.grab_to_artifact(QStringLiteral("AGREE_IMAP_GSPC_full.png")));
    }

    void beta_and_correlation_are_plausible()
    {
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());

        started.type_command(QStringLiteral("AAPL BETA"));
        Panel* panel = started.wait_for_panel(QStringLiteral("BETA"), [](Panel* p) {
            auto* b = qobject_cast<BetaPanel*>(p);
            return b && b->answer() && b->answer()->fit;
        });
        QVERIFY(panel);
        const BetaPayload& beta = *qobject_cast<BetaPanel*>(panel)->answer();
        qInfo("AAPL beta %.3f r2 %.3f stored %.3f", beta.fit->beta.value_or(NAN), beta.fit->r2.value_or(NAN),
              beta.stored_beta.value_or(NAN));
        QVERIFY(beta.fit->beta && *beta.fit->beta > 0.5 && *beta.fit->beta < 1.8);
        QVERIFY(beta.fit->r2 && *beta.fit->r2 > 0.2);
        // The stored beta is labelled the same 5-year weekly fit: it reads the same.
        QVERIFY(beta.stored_beta && std::abs(*beta.stored_beta - *beta.fit->beta) < 0.001);
        QVERIFY(started.grab_full_and_half(panel, QStringLiteral("AGREE_BETA_AAPL")));

        started.type_command(QStringLiteral("MOWI:OL CORR SALM:OL"));
        panel = started.wait_for_panel(QStringLiteral("CORR"), [](Panel* p) {
            auto* c = qobject_cast<CorrPanel*>(p);
            return c && c->answer() && c->answer()->matrix.size() == 2 && c->answer()->matrix[0][1];
        });
        QVERIFY(panel);
        const double rho = *qobject_cast<CorrPanel*>(panel)->answer()->matrix[0][1];
        qInfo("MOWI/SALM correlation %.3f", rho);
        QVERIFY(rho > 0.3 && rho < 0.8);
        QVERIFY(started.grab_to_artifact(QStringLiteral("AGREE_CORR_MOWI_SALM_full.png")));
    }

    void figures_read_as_formatted_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("image");
        QTest::newRow("DES employees and web") << "KO DES" << "FMT_DES_KO";
        QTest::newRow("WACC equity MV") << "AAPL WACC" << "FMT_WACC_AAPL";
        QTest::newRow("DVD adjusted") << "AAPL DVD" << "FMT_DVD_AAPL";
        QTest::newRow("TOP stamps") << "TOP" << "FMT_TOP";
    }

    void figures_read_as_formatted()
    {
        QFETCH(QString, command);
        QFETCH(QString, image);
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(command);
        const QString mnemonic = command.section(QLatin1Char(' '), -1);
        Panel* panel = started.wait_for_panel(mnemonic, [](Panel* p) {
            const QString status = p->status_label() ? p->status_label()->text() : QString();
            return !status.contains(QStringLiteral("loading"));
        });
        QVERIFY(panel);
        // Reads chained onto the first answers are in too.
        QVERIFY(wait_for_reads(server_, started.window(), panel));
        QVERIFY(started.grab_to_artifact(image + QStringLiteral("_full.png")));
    }

    void comp_under_a_server_error()
    {
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        QCOMPARE(server_.call("POST", QStringLiteral("/test/faults"), R"({"path": "/v1/securities/<arg>/eod", "kind": "500"})").status, 201);
        started.type_command(QStringLiteral("AAPL COMP MSFT"));
        Panel* panel = started.wait_for_panel(QStringLiteral("COMP"), [](Panel* p) {
            return p->status_label() && p->status_label()->text().contains(QStringLiteral("not loaded"));
        });
        QVERIFY(panel);
        const QString status = panel->status_label()->text();
        QVERIFY2(!status.contains(QStringLiteral("no match")), qPrintable(status));
        QVERIFY(started.grab_to_artifact(QStringLiteral("FMT_COMP_server_error_full.png")));
        const int cleared = server_.call("DELETE", QStringLiteral("/test/faults")).status;
        QVERIFY(cleared >= 200 && cleared < 300);
    }

private:
    // Wednesday 18 November 2026, 22:00 UTC: every market of the boards has closed its
    // session, so the index's day move is one closed session on every board.
    ServerProcess server_{QStringList{QStringLiteral("--test-routes"), QStringLiteral("--clock"),
                                      QStringLiteral("2026-11-18T22:00:00Z")}};
    QString token_;
};

QTEST_MAIN(TestMarketAgreementCommands)
#include "test_market_agreement_commands.moc"
