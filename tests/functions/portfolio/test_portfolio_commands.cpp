// W typed into a started terminal against the stand-in: a user makes a watchlist, adds names
// from several markets and takes one off, sees the quotes pushed live, and the panel is
// grabbed at 1500x900 and in a half-width split; signing out then ends the panel's stream.
// Signed out, W sends nothing by itself (no poll, no 401, no red status line); signed in
// again, its timers and its stream run again.
#include <QtTest>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include "functions/portfolio/new_watchlist_dialog.h"
#include "functions/portfolio/w_panel.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "core/quote_stream.h"
#include "shell/session_controller.h"
#include "core/settings.h"
#include "support/client/api_probe.h"
#include "support/client/find_named.h"
#include "support/event_loop.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "shell/account/login_dialog.h"
#include "widgets/look.h"

using namespace functions::portfolio;

namespace {

QStringList symbols(const WPanel& w)
{
    QStringList out;
    for (const WRow& r : find_named<WModel>(w, "board_model")->rows()) out << r.symbol;
    return out;
}

// Every row priced by the stream.
bool live_and_priced(const WPanel& w)
{
    for (const WRow& r : find_named<WModel>(w, "board_model")->rows())
        if (!r.last || r.source != QLatin1String("live")) return false;
    return find_named<WModel>(w, "board_model")->rowCount() > 0;
}

void type_into(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

}  // namespace

class TestPortfolioCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void watchlist_made_filled_and_streaming()
    {
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        MainWindow& window = started.window();

        started.type_command(QStringLiteral("W"));
        WPanel* w = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((w = qobject_cast<WPanel*>(window.dock_shell()->focused_panel())) && find_named<WModel>(*w, "board_model")->rowCount() > 0 &&
                                     find_named<WModel>(*w, "board_model")->rows().first().last,
                                 15000);

        // A new list, named in the dialog.
        QTest::mouseClick(find_named<QPushButton>(*w, "new_list_button"), Qt::LeftButton);
        QTRY_VERIFY(maybe_named<NewWatchlistDialog>(*w, "new_list_dialog") && maybe_named<NewWatchlistDialog>(*w, "new_list_dialog")->isVisible());
        QTest::keyClicks(maybe_named<NewWatchlistDialog>(*w, "new_list_dialog")->name_field(), QStringLiteral("Nordic and global"));
        QTest::mouseClick(maybe_named<NewWatchlistDialog>(*w, "new_list_dialog")->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->display_title(), QStringLiteral("W Nordic and global"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(w->status_label()->text().startsWith(QStringLiteral("0 names")), 10000);
        QVERIFY(started.grab_to_artifact(QStringLiteral("W_empty_full.png")));

        // Names from four markets, then one taken off again.
        const QStringList typed{"EQNR:OL", "DNB:OL", "NHY:OL", "KOG:OL", "AAPL", "MSFT", "SHEL:LSE", "SAP:XETRA"};
        QStringList shown;
        for (const QString& s : typed) {
            type_into(find_named<QLineEdit>(*w, "symbol"), s);
            shown << (s.contains(QLatin1Char(':')) ? s : s + QStringLiteral(":US"));
            QTRY_COMPARE_WITH_TIMEOUT(symbols(*w), shown, 10000);
        }
        QTest::mouseClick(find_named<QTableView>(*w, "board_view")->viewport(), Qt::LeftButton, {},
                          find_named<QTableView>(*w, "board_view")->visualRect(find_named<WModel>(*w, "board_model")->index(2, 0)).center());
        QTest::mouseClick(find_named<QPushButton>(*w, "remove_button"), Qt::LeftButton);
        shown.removeAt(2);
        QTRY_COMPARE_WITH_TIMEOUT(symbols(*w), shown, 10000);

        // Quotes pushed live over the stream.
        QTRY_VERIFY_WITH_TIMEOUT(find_named<StreamClient>(*w, "stream")->is_connected() && live_and_priced(*w), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(w->status_label()->text().startsWith(QStringLiteral("7 names · stream ●")), 10000);
        QVERIFY(started.grab_to_artifact(QStringLiteral("W_full.png")));

        // Half width: a second dock split off beside it in a window of 1680 px.
        started.add_neighbour_dock(1680);
        QTRY_VERIFY_WITH_TIMEOUT(w->width() > 780 && w->width() < 880, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(live_and_priced(*w), 15000);
        QVERIFY(started.grab_to_artifact(QStringLiteral("W_half.png")));

        // Signing out ends the panel's stream: no socket keeps the old session.
        window.execute(QStringLiteral("LOGOUT"));
        QTRY_VERIFY_WITH_TIMEOUT(!find_named<StreamClient>(*w, "stream")->is_connected() && find_named<StreamClient>(*w, "stream")->is_waiting_for_session(), 10000);
        QVERIFY(!find_named<StreamClient>(*w, "stream")->is_connected());
    }

    void signed_out_panel_sends_nothing()
    {
        // A session of its own: the LOGOUT below revokes it.
        StartedTerminal started(ClientSettings{server_.base_url(), server_.demo_token()});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        MainWindow& window = started.window();
        started.type_command(QStringLiteral("W"));
        WPanel* w = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((w = qobject_cast<WPanel*>(window.dock_shell()->focused_panel())) && find_named<WModel>(*w, "board_model")->rowCount() > 0 &&
                                     find_named<StreamClient>(*w, "stream")->is_connected(),
                                 15000);
        // Timers that fire every 200 ms: a poll or a market-status request would show at once.
        w->set_timer_intervals(200, 200);

        window.execute(QStringLiteral("LOGOUT"));
        QTRY_VERIFY_WITH_TIMEOUT(!find_named<StreamClient>(*w, "stream")->is_connected(), 10000);
        const int quotes = server_.answered("GET", QStringLiteral("/v1/quotes"));
        const int statuses = server_.answered("GET", QStringLiteral("/v1/markets/status"));
        // Nothing to wait on but the timers themselves: once any 200 ms timer still running
        // has fired, and whatever it sent has come back, no poll and no status request is out.
        outlast_timers(2 * 200);
        QVERIFY(probe_answered(window.api()));
        QCOMPARE(server_.answered("GET", QStringLiteral("/v1/quotes")), quotes);
        QCOMPARE(server_.answered("GET", QStringLiteral("/v1/markets/status")), statuses);
        QVERIFY(!find_named<QTimer>(*w, "poll_timer")->isActive() && !find_named<QTimer>(*w, "status_timer")->isActive());
        QVERIFY2(w->status_label()->property(TONE_PROPERTY).toString() != TONE_DOWN, qPrintable(w->status_label()->text()));
        QVERIFY(started.grab_to_artifact(QStringLiteral("W_signed_out.png")));

        // Signed in again: the timers run, the stream comes back, the status line is calm, and
        // the reload at sign-in asks for the market status itself (the timers now wait a minute).
        w->set_timer_intervals(60000, 60000);
        LoginDialog* dialog = window.session()->login_dialog();
        QVERIFY(dialog);
        dialog->findChild<QLineEdit*>(QStringLiteral("email"))->setText(server_.demo_email());
        dialog->findChild<QLineEdit*>(QStringLiteral("password"))->setText(server_.demo_password());
        QSignalSpy signed_in(window.session(), &SessionController::signed_in);
        dialog->_sign_in();
        QTRY_COMPARE_WITH_TIMEOUT(signed_in.count(), 1, 10000);
        QVERIFY(find_named<QTimer>(*w, "poll_timer")->isActive() && find_named<QTimer>(*w, "status_timer")->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(find_named<StreamClient>(*w, "stream")->is_connected(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(server_.answered("GET", QStringLiteral("/v1/markets/status")) > statuses, 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(w->status_label()->property(TONE_PROPERTY).toString() != TONE_DOWN,
                                  qPrintable(w->status_label()->text()), 5000);
        QVERIFY(started.grab_to_artifact(QStringLiteral("W_signed_in_again.png")));
    }

private:
    ServerProcess server_{{QStringLiteral("--quote-rate"), QStringLiteral("20")}};
    QString token_;
};

QTEST_MAIN(TestPortfolioCommands)
#include "test_portfolio_commands.moc"
