// WLA against the real stand-in: the demo account's lists on the end-of-day board, the list
// chosen by the command's name (exact first, then ignoring case), the note dots, the modes
// as column groups without a request, the news window, the rails' rankings, an account
// without lists, and the server's faults on the lists and the board.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QTableView>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "functions/portfolio/wla_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/client/shown_pairs.h"
#include "support/server_process.h"
#include "core/palette.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

using namespace functions::portfolio;
using Json = nlohmann::ordered_json;

namespace {

// Tells a finished board from a half-loaded or failed one. The combo box can hold the name while
// the board is still empty, and rows stay in place after a failed reload, so the status text has
// to mention " names" as well.
bool boarded(WlaPanel& p, const QString& list)
{
    return find_named<QComboBox>(p, "wlaLists")->currentText() == list && find_named<BoardModel>(p, "board_model")->rowCount() > 0 &&
           p.status_label()->text().contains(QStringLiteral(" names"));
}

QString stat(const WlaPanel& p, const QString& key)
{
    const QString shown = ribbon_value(p, key);
    return shown.isNull() ? QStringLiteral("<none>") : shown;
}

// Builds a row with just the two keys the ranking checks need. A missing return is stored as an
// invalid QVariant, which keeps "no value" distinct from a return of 0.0.
BoardRow r1d(const QString& ticker, std::optional<double> v)
{
    BoardRow row;
    row.set(QStringLiteral("ticker"), ticker);
    row.set(QStringLiteral("r1d"), v ? QVariant(*v) : QVariant());
    return row;
}

// Keeps the order of the rows, so comparing the result checks the ranking order as well as the
// membership.
QStringList tickers(const QList<BoardRow>& rows)
{
    QStringList out;
    for (const BoardRow& r : rows) out << r.value(QStringLiteral("ticker")).toString();
    return out;
}

}  // namespace

// The slots share one fixture and its server. Those that need particular lists, or none, sign up
// accounts of their own, which leaves the demo account's eight-name "Oslo core" as the others
// expect it. The ranking and label checks call free functions and need no panel.
class TestWlaPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(fx_.start()); }

    // One panel goes through every step, and later steps rely on earlier ones: the EVENTS mode
    // clicked halfway is still expected after the news window has changed.
    void the_first_list_on_the_board()
    {
        auto p = fx_.open<WlaPanel>(QString(), {.args = {}, .size = {1500, 860}});
        QVERIFY(fx_.wait_painted(*p, [&] { return boarded(*p, QStringLiteral("Oslo core")); }));
        QCOMPARE(p->display_title(), QStringLiteral("WLA Oslo core"));
        auto* board = find_named<BoardModel>(*p, "board_model");
        auto* view = find_named<QTableView>(*p, "wlaBoard");
        QCOMPARE(board->rowCount(), 8);
        QVERIFY2(p->status_label()->text().startsWith(QStringLiteral("8 names")), qPrintable(p->status_label()->text()));
        QCOMPARE(board->index(0, 0).data().toString(), QStringLiteral("EQNR:OL"));
        QCOMPARE(board->command_at(0), QStringLiteral("EQNR:OL DES"));
        // Equinor carries the demo account's two notes.
        QTRY_COMPARE_WITH_TIMEOUT(board->index(0, 1).data().toString(), QStringLiteral("●2"), 10000);
        // Read after the wait for the dot in row 0, because the note counts come in a separate
        // answer that may arrive later than the board.
        QCOMPARE(board->index(0, 1).data(Qt::ToolTipRole).toString(), QStringLiteral("2 notes — EQNR:OL NOTE"));
        QCOMPARE(board->index(1, 1).data(Qt::ToolTipRole).toString(), QStringLiteral("no notes — type this line's symbol and NOTE"));
        QCOMPARE(p->findChild<StatRibbon*>()->cells().size(), 8);
        QCOMPARE(stat(*p, QStringLiteral("names")), QStringLiteral("8 of 8"));
        QCOMPARE(stat(*p, QStringLiteral("mode")), QStringLiteral("RETURNS"));
        QVERIFY(find_named<BoardModel>(*p, "leaders_model")->rowCount() == 3 && find_named<BoardModel>(*p, "laggards_model")->rowCount() == 3);
        QVERIFY(find_named<BoardModel>(*p, "reports_model")->rowCount() > 0);
        QCOMPARE(shown_pairs(find_named<SectionBox>(*p, "coverage_box")).at(0).second->text(), QStringLiteral("8"));
        QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("wla_oslo_core")));

        // Modes hide column groups without a request; the export keeps all 21 columns.
        const int boards = fx_.server().answered("GET", QStringLiteral("/v1/watchlists/1/analytics"));
        QAbstractButton* range = find_labelled(p.get(), "modes", QStringLiteral("RANGE"));
        QVERIFY(range);
        range->click();
        QVERIFY(range->isChecked());
        // Column 5 stands for a group RANGE hides, 13 for the one it shows and 15 for another it
        // hides.
        QVERIFY(view->isColumnHidden(5) && !view->isColumnHidden(13) && view->isColumnHidden(15));
        find_labelled(p.get(), "modes", QStringLiteral("EVENTS"))->click();
        QVERIFY(view->isColumnHidden(11) && !view->isColumnHidden(18));
        // Columns 4 and 20 are visible in EVENTS too, although they lie on either side of the
        // hidden ones.
        QVERIFY(!view->isColumnHidden(4) && !view->isColumnHidden(20));
        const QString csv = p->export_content().value();
        // Twenty commas in the header line separate 21 fields, counted while EVENTS is hiding some
        // of the columns in the view.
        QCOMPARE(csv.section(QStringLiteral("\r\n"), 0, 0).count(QLatin1Char(',')), 20);
        QCOMPARE(fx_.server().answered("GET", QStringLiteral("/v1/watchlists/1/analytics")), boards);

        // Another news window: a new board, the block and the ribbon retitled.
        find_named<QComboBox>(*p, "wlaWindow")->setCurrentText(QStringLiteral("1W"));
        QTRY_VERIFY_WITH_TIMEOUT(stat(*p, QStringLiteral("news 1W")) != QLatin1String("<none>"), 10000);
        QCOMPARE(find_named<SectionBox>(*p, "news_box")->title_text(), QStringLiteral("NEWS FLOW 1W"));
        // One week is 7 × 24 = 168 hours.
        QCOMPARE(p->window_hours(), 168);
        QCOMPARE(stat(*p, QStringLiteral("mode")), QStringLiteral("EVENTS"));
    }

    void the_list_named_data()
    {
        QTest::addColumn<QStringList>("lists");
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("shown");
        // The wanted list is the second one, so a panel that simply opened the first would show
        // "Alpha" and fail this row.
        QTest::newRow("case-blind") << QStringList{"Alpha", "Core"} << "CORE" << "Core";
        QTest::newRow("no match opens the first") << QStringList{"Alpha", "Core"} << "NOPE" << "Alpha";
    }

    void the_list_named()
    {
        QFETCH(QStringList, lists);
        QFETCH(QString, arg);
        QFETCH(QString, shown);
        // Static, so that the count carries over from row to row: each gets a fresh email and
        // account, and lists created for one row cannot appear in the next.
        static int n = 0;
        ApiClient api(fx_.server().base_url(), account(QStringLiteral("wla-named-%1@tavrel.test").arg(++n)));
        // The lists are created before the panel exists, so its first request already finds them.
        // "Alpha" is posted first, and the fallback row expects it to be the one opened.
        for (const QString& name : lists) {
            Json body = Json::object();
            body["name"] = name.toStdString();
            const auto r = fx_.server().call("POST", QStringLiteral("/v1/watchlists"), QByteArray::fromStdString(body.dump()), api.token());
            QCOMPARE(r.status, 201);
        }
        WlaPanel p(api);
        p.show();
        p.set_context(std::nullopt, {arg});
        QTRY_COMPARE_WITH_TIMEOUT(find_named<QComboBox>(p, "wlaLists")->currentText(), shown, 10000);
        // The ribbon is awaited separately from the combo box, as the two need not change at the
        // same moment.
        QTRY_COMPARE_WITH_TIMEOUT(ribbon_value(p, QStringLiteral("list")), shown, 10000);
        QCOMPARE(p.display_title(), QStringLiteral("WLA ") + shown);
    }

    // Feeds two answers straight to render_lists, with no request and no command argument, so the
    // outcome depends on the panel's current choice and the order of the lists alone.
    void an_exact_name_wins_over_a_case_blind_one()
    {
        // The stand-in refuses two names that differ only in case; a server may not.
        ApiClient api(fx_.server().base_url(), fx_.token());
        WlaPanel p(api);
        p.render_lists(Json::parse(R"({"watchlists": [{"id": 901, "name": "CORE"}]})"));
        QCOMPARE(find_named<QComboBox>(p, "wlaLists")->currentText(), QStringLiteral("CORE"));
        // The earlier choice "CORE" must survive an answer that puts "Core" ahead of it. A search
        // that ignored case from the top would stop at id 902.
        p.render_lists(Json::parse(R"({"watchlists": [{"id": 902, "name": "Core"}, {"id": 901, "name": "CORE"}]})"));
        QCOMPARE(find_named<QComboBox>(p, "wlaLists")->currentText(), QStringLiteral("CORE"));
        // The item data holds the list's id, which proves that the right entry is selected and not
        // just a similar name.
        QCOMPARE(find_named<QComboBox>(p, "wlaLists")->currentData().toLongLong(), 901);
    }

    void an_account_without_lists()
    {
        ApiClient api(fx_.server().base_url(), account(QStringLiteral("wla-none@tavrel.test")));
        WlaPanel p(api);
        p.show();
        p.set_context(std::nullopt, {});
        QTRY_COMPARE_WITH_TIMEOUT(p.status_label()->text(), QStringLiteral("no watchlists — create one in W"), 10000);
        QVERIFY(PanelFixture::error_coloured(p.status_label()));
        QCOMPARE(find_named<BoardModel>(p, "board_model")->rowCount(), 0);
        // Figures that need a board show a dash, whereas the two counts checked below can
        // truthfully say zero.
        for (const QString& key : {QStringLiteral("list"), QStringLiteral("names"), QStringLiteral("closes"), QStringLiteral("avg 1D"), QStringLiteral("adv/dec")})
            QCOMPARE(stat(p, key), QStringLiteral("—"));
        QCOMPARE(stat(p, QStringLiteral("news 24H")), QStringLiteral("0 over 0 names"));
        QCOMPARE(stat(p, QStringLiteral("metrics behind")), QStringLiteral("0 of 0"));
        // With no board there is nothing to export, and the result is empty instead of a file with
        // a bare header.
        QVERIFY(!p.export_content());
        // The note counts arriving later do not paint over the failure.
        QTRY_VERIFY_WITH_TIMEOUT(fx_.server().answered("GET", QStringLiteral("/v1/notes/counts")) > 0, 10000);
        QCOMPARE(p.status_label()->text(), QStringLiteral("no watchlists — create one in W"));
    }

    // Checks the free functions behind the rails and the cells with hand-made values, so the edge
    // cases do not depend on what the server's data happens to hold.
    void rankings_and_labels()
    {
        // B has no return and is left out of both rankings. The single name that remains goes to
        // the leaders, and the laggards stay empty so that it is not listed twice.
        const auto [one_lead, one_lag] = movers({r1d("A", 0.01), r1d("B", std::nullopt)});
        QCOMPARE(tickers(one_lead), QStringList{"A"});
        QVERIFY(one_lag.isEmpty());
        // With two names the split is one each, although either side could hold three.
        const auto [two_lead, two_lag] = movers({r1d("A", -0.01), r1d("B", 0.02)});
        QCOMPARE(tickers(two_lead), QStringList{"B"});
        QCOMPARE(tickers(two_lag), QStringList{"A"});
        QList<BoardRow> seven;
        // The returns run from A at 0.01 × (0 − 3) = −0.03 to G at +0.03 in steps of 0.01.
        for (int i = 0; i < 7; ++i) seven << r1d(QString(QChar('A' + i)), 0.01 * (i - 3));
        // Both sides stop at three and start from their extreme: G, F, E from the top and A, B, C
        // from the bottom. D, with a return of 0, falls in neither.
        const auto [lead, lag] = movers(seven);
        QCOMPARE(tickers(lead), (QStringList{"G", "F", "E"}));
        QCOMPARE(tickers(lag), (QStringList{"A", "B", "C"}));

        QCOMPARE(slot_label(QStringLiteral("BeforeMarket")), QStringLiteral("BMO"));
        // The leading blank is deliberate: the label must be found after trimming. An unknown
        // slot, as in the last of these checks, passes through unchanged.
        QCOMPARE(slot_label(QStringLiteral(" AfterMarket")), QStringLiteral("AMC"));
        QCOMPARE(slot_label(QString()), QStringLiteral("—"));
        QCOMPARE(slot_label(QStringLiteral("During")), QStringLiteral("During"));
        QCOMPARE(away_text(0.0), QStringLiteral("today"));
        // Zero and negative distances both read "today", and 2.9 days is cut down to 2, not
        // rounded up to 3.
        QCOMPARE(away_text(-2.0), QStringLiteral("today"));
        QCOMPARE(away_text(2.9), QStringLiteral("in 2d"));
        QCOMPARE(away_text(std::nullopt), QStringLiteral("—"));

        WlaRow row;
        // This ticker contains blanks and a semicolon, which would read as extra words in a
        // command line. The row therefore gets an empty command, while its note count is still
        // shown.
        row.ticker = QStringLiteral("GP DES; X");
        row.exchange = QStringLiteral("US");
        const BoardRow b = wla_board_row(row, 3);
        QCOMPARE(b.value(QStringLiteral("command")).toString(), QString());
        QCOMPARE(b.value(QStringLiteral("note")).toString(), QStringLiteral("●3"));
        // The row was given no price range, so the cell must be invalid and not a misleading 0.
        QVERIFY(!b.value(QStringLiteral("rng")).isValid());
    }

    void server_faults_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        // The board rows use the path with a trailing slash, since the board is requested below
        // it, as in /v1/watchlists/1/analytics. The wrong-type rows expect the message to name the
        // answer that could not be read.
        QTest::newRow("lists 500") << "/v1/watchlists" << "500" << "500: injected fault";
        QTest::newRow("lists stall") << "/v1/watchlists" << "stall" << "network: timeout";
        QTest::newRow("board truncated") << "/v1/watchlists/" << "truncate" << "network: invalid JSON";
        QTest::newRow("board 500") << "/v1/watchlists/" << "500" << "500: injected fault";
        QTest::newRow("lists wrong types") << "/v1/watchlists" << "wrong_types" << "lists: malformed answer";
        QTest::newRow("board wrong types") << "/v1/watchlists/" << "wrong_types" << "board: malformed answer";
    }

    // Loads a good board, breaks one request, reloads, then clears the fault and reloads again.
    // The panel must report the error, keep what it had and recover.
    void server_faults()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QFETCH(QString, status);
        ApiClient api(fx_.server().base_url(), fx_.token());
        // The stalled request has to time out before the 15-second wait for the error text runs
        // out.
        api.set_timeouts_for_testing(3.0, 2.0);
        WlaPanel p(api);
        p.resize(1300, 800);
        p.show();
        p.set_context(std::nullopt, {});
        // A complete board has to be there before the fault is set, or there would be no old rows
        // for the panel to keep.
        QTRY_VERIFY_WITH_TIMEOUT(boarded(p, QStringLiteral("Oslo core")), 15000);

        QVERIFY(fx_.fault(path, kind));
        p.reload();
        QTRY_VERIFY2_WITH_TIMEOUT(p.status_label()->text().contains(status), qPrintable(p.status_label()->text()), 15000);
        QVERIFY(PanelFixture::error_coloured(p.status_label()));
        // The eight rows come from the answer before the fault: a failed reload changes the status
        // and leaves the board standing.
        QCOMPARE(find_named<BoardModel>(p, "board_model")->rowCount(), 8);
        // The modes must still work on the kept rows while the error is showing, and ALL brings
        // column 5 into view.
        find_labelled(&p, "modes", QStringLiteral("ALL"))->click();
        QVERIFY(!find_named<QTableView>(p, "wlaBoard")->isColumnHidden(5));

        QVERIFY(fx_.clear_faults());
        p.reload();
        // Rows alone would prove nothing here, as they never went away. The return of the " names"
        // text and the loss of the error colour show that the new answer arrived.
        QTRY_VERIFY2_WITH_TIMEOUT(boarded(p, QStringLiteral("Oslo core")) && !PanelFixture::error_coloured(p.status_label()),
                                  qPrintable(p.status_label()->text()), 15000);
    }

private:
    // Signs up an account on the fixture's server and returns what ApiClient takes as its token.
    // Callers pass an email not used elsewhere in this class, so they start without lists.
    QString account(const QString& email)
    {
        return fx_.server().new_account(email, QStringLiteral("a-long-wla-panel-password"));
    }

    // Owns the server that the slots share, so a fault set by one of them stays in force until
    // clear_faults is called.
    PanelFixture fx_;
};

QTEST_MAIN(TestWlaPanel)
#include "test_wla_panel.moc"
