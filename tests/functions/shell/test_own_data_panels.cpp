// The account's own screens (PRIV, MY, SUB) and the provider cost panel against the
// stand-in, signed in as the demo account (an operator): how stamps and counts print, the
// rows and texts each answer gives, what a click sends and what it does not, and the error
// paths with the stand-in's faults.
#include <QtTest>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "core/palette.h"
#include "functions/shell/cost_panel.h"
#include "functions/shell/my_panel.h"
#include "functions/shell/own_data_format.h"
#include "functions/shell/priv_panel.h"
#include "functions/shell/sub_panel.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "support/server_process.h"
#include "widgets/board_model.h"
#include "widgets/elided_label.h"

using namespace functions::shell;

namespace {

QString status(Panel& p) { return p.status_label()->text(); }
// Gives -1 for a missing table or model, which keeps that case apart from a table that is there
// but empty.
int rows(Panel& p, const char* table)
{
    auto* view = p.findChild<QTableView*>(QString::fromLatin1(table));
    return view && view->model() ? view->model()->rowCount() : -1;
}

}  // namespace

// The first tests call the formatters and the panels' static row, pair and summary builders with
// small JSON texts, so they need no answer from the server. The later ones open real panels
// against the server in fx_ and check both the status text and how many writes the server
// answered. The two that change an account's settings make their own accounts, which keeps the
// demo account as the other tests expect it.
class TestOwnDataPanels : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(fx_.start()); }
    // Runs after each test function and data row, also after a failed one. A faults() row that
    // stops early would otherwise leave its fault in place for the next.
    void cleanup() { QVERIFY(fx_.clear_faults()); }

    void stamps_print_as_written_data()
    {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("minute");
        QTest::newRow("empty") << "" << "—" << "—";
        QTest::newRow("utc") << "2026-03-01T07:05:00Z" << "2026-03-01" << "2026-03-01 07:05";
        // The stamp's own clock is printed and not converted: 23:05+02:00 is 21:05 in UTC, yet
        // 23:05 is shown. The cost panel's run-out time works the other way and is moved to UTC.
        QTest::newRow("own offset kept") << "2026-03-01T23:05:00+02:00" << "2026-03-01" << "2026-03-01 23:05";
        // Text that is no date is cut by length: the first 10 characters, "yesterday " with its
        // space, for the day, and the first 16, "yesterday at noo", for the minute.
        QTest::newRow("not iso") << "yesterday at noon, roughly" << "yesterday " << "yesterday at noo";
    }
    void stamps_print_as_written()
    {
        QFETCH(QString, stamp);
        QFETCH(QString, day);
        QFETCH(QString, minute);
        QCOMPARE(own_day(stamp), day);
        QCOMPARE(own_minute(stamp), minute);
    }

    void counts_group_by_three_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("shown");
        // An empty cell stands for a missing key and is passed as a null pointer; the next row
        // passes a real JSON null. Both must print 0.
        QTest::newRow("absent") << "" << "0";
        QTest::newRow("null") << "null" << "0";
        QTest::newRow("thousands") << "1234" << "1 234";
        QTest::newRow("millions") << "1234567" << "1 234 567";
        // Cut, not rounded: rounding 999.9 would give 1 000.
        QTest::newRow("fraction cut") << "999.9" << "999";
        // A number inside a string is not parsed. Any value that is neither a number nor null in
        // these rows prints a dash, so a wrong type does not pass for a zero.
        QTest::newRow("text") << "\"12.5\"" << "—";
        QTest::newRow("list") << "[1]" << "—";
    }
    void counts_group_by_three()
    {
        QFETCH(QString, json);
        QFETCH(QString, shown);
        const Json value = json.isEmpty() ? Json() : Json::parse(json.toStdString());
        QCOMPARE(own_thousands(json.isEmpty() ? nullptr : &value), shown);
    }

    void held_rows_follow_the_answer()
    {
        const Json p = Json::parse(R"({"counts": {"watchlist": 2, "odd_table": 5, "portfolio": null},
                                       "content_keys": ["portfolio", "watchlist", "alert_rule", "odd_table"]})");
        // The rows follow content_keys, not the order of counts: portfolio (null), watchlist (2),
        // alert_rule (not in counts) and odd_table (5).
        const QList<BoardRow> r = PrivPanel::rows_of(p);
        QCOMPARE(r.size(), 4);
        QCOMPARE(r[0].value("count").toString(), QStringLiteral("—"));  // null count
        QCOMPARE(r[2].value("count").toInt(), 0);                       // named but not counted
        // A key the panel has no wording for still gets a row, labelled with the key itself and a
        // dash for its purpose, so a new kind of held data is not hidden.
        QCOMPARE(r[3].value("what").toString(), QStringLiteral("odd_table"));
        QCOMPARE(r[3].value("purpose").toString(), QStringLiteral("—"));
        // 2 + 5 = 7: the null count and the missing one add nothing.
        QCOMPARE(PrivPanel::rows_held(p), 7);
        // Without content_keys the counts keep the answer's own order.
        const QList<BoardRow> own = PrivPanel::rows_of(Json::parse(R"({"counts": {"user_session": 1, "cix": 3}})"));
        // Json must keep keys in the order they were written. A type that sorts its keys would put
        // "cix" before "user_session" and swap these two rows.
        QCOMPARE(own[0].value("what").toString(), QStringLiteral("Signed-in sessions"));
        QCOMPARE(own[1].value("what").toString(), QStringLiteral("Custom indices"));
    }

    void summaries_data()
    {
        QTest::addColumn<QString>("activity");
        QTest::addColumn<QString>("priv");
        QTest::addColumn<QString>("my");
        // The 7 comes from the argument in summaries(). The MY column holds only the start of the
        // expected text.
        QTest::newRow("counted") << R"({})" << "7 rows held" << "0 days active · 0 symbols followed";
        QTest::newRow("opted out") << R"({"opt_out": true})" << "you have asked not to be counted · 7 rows held"
                                   << "you have asked not to be counted";
        QTest::newRow("both off") << R"({"opt_out": true, "instance_enabled": false})"
                                  << "usage recording is switched off on this whole terminal"
                                  << "you have asked not to be counted";
        QTest::newRow("terminal off") << R"({"instance_enabled": false})"
                                      << "usage recording is switched off on this whole terminal"
                                      << "usage recording is switched off on this terminal";
    }
    // PRIV tests the terminal-wide switch first, MY the account's own choice.
    void summaries()
    {
        QFETCH(QString, activity);
        QFETCH(QString, priv);
        QFETCH(QString, my);
        const Json a = Json::parse(activity.toStdString());
        QCOMPARE(PrivPanel::summary(a, 7), priv);
        // The two answers name the same facts differently: PRIV reads opt_out and
        // instance_enabled, MY reads opted_out and enabled. The single function entry comes
        // without day or symbol figures, which then print as 0.
        Json usage = Json{{"functions", Json::array({Json{{"mnemonic", "DES"}}})}};
        // Copied only when the row has the key, so the "counted" row also covers an answer that
        // leaves both switches out.
        if (a.contains("opt_out")) usage["opted_out"] = a["opt_out"];
        if (a.contains("instance_enabled")) usage["enabled"] = a["instance_enabled"];
        QVERIFY2(MyPanel::summary(usage).startsWith(my), qPrintable(MyPanel::summary(usage)));
    }

    void cost_symbol_marks_data()
    {
        QTest::addColumn<int>("batched");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("tip");
        // The star needs more than half of the units: 51 of 100 gets it, 50 of 100 does not. With
        // no batched units the tip changes its wording as well.
        QTest::newRow("led most") << 51 << "EQNR*" << "51 of 100 units";
        QTest::newRow("led half") << 50 << "EQNR" << "50 of 100 units";
        QTest::newRow("own") << 0 << "EQNR" << "every unit here was spent on this name";
    }
    void cost_symbol_marks()
    {
        QFETCH(int, batched);
        QFETCH(QString, symbol);
        QFETCH(QString, tip);
        // The cost is fixed at 100, so batched reads directly as a percentage.
        const BoardRow r = CostPanel::symbol_row(Json{{"symbol", "EQNR"}, {"cost", 100}, {"batched", batched}});
        QCOMPARE(r.value("symbol").toString(), symbol);
        QVERIFY(r.value("tip").toString().startsWith(tip));
    }

    void cost_blocks()
    {
        // Spending 120 against a budget of 100 turns the first pair amber. The pairs are read by
        // position, so a pair added in the middle of the block moves the indexes used here.
        const KvEntries today = CostPanel::today_pairs(
            Json::parse(R"({"spent": 120, "budget": 100, "exhausts_at": "2026-03-01T17:42:00Z", "rate_per_hour": 12.25})"));
        QCOMPARE(today[0].colour, AMBER);
        QCOMPARE(today[3].value.toString(), QStringLiteral("12.25"));
        QCOMPARE(today[5].value.toString(), QStringLiteral("17:42 UTC"));
        QCOMPARE(today[5].colour, AMBER);
        // A budget of 0 prints as a dash rather than as a limit of nothing, and without
        // exhausts_at the run-out line says "not today" in the muted colour.
        const KvEntries quiet = CostPanel::today_pairs(Json::parse(R"({"spent": 5, "budget": 0})"));
        QCOMPARE(quiet[1].value.toString(), QStringLiteral("—"));
        QCOMPARE(quiet[5].value.toString(), QStringLiteral("not today"));
        QCOMPARE(quiet[5].colour, MUTED);
        // Shown as UTC, so an offset stamp is moved to UTC first.
        QCOMPARE(CostPanel::today_pairs(Json::parse(R"({"exhausts_at": "2026-03-01T19:42:00+02:00"})"))[5].value.toString(),
                 QStringLiteral("17:42 UTC"));
        // The limit itself is still quiet: 0.5 stays muted and 0.51 turns amber.
        QCOMPARE(CostPanel::sweep_pairs(Json::parse(R"({"unmatched_share": 0.5})"))[2].colour, MUTED);
        QCOMPARE(CostPanel::sweep_pairs(Json::parse(R"({"unmatched_share": 0.51})"))[2].colour, AMBER);
        // A total cost of 0 decides the text even though a family is listed, so no share of
        // nothing is worked out.
        QCOMPARE(CostPanel::summary(Json::parse(R"({"totals": {"cost": 0}, "families": [{"family": "x"}]})")),
                 QStringLiteral("no provider calls in this window"));
        // The share 0.43 prints as 43%, and the nouns follow their counts: 3 families, 1 provider.
        QCOMPARE(CostPanel::summary(Json::parse(
                     R"({"totals": {"cost": 9, "families": 3, "providers": 1}, "families": [{"family": "eod", "share": 0.43}]})")),
                 QStringLiteral("eod is 43% of the burn · 3 families over 1 provider"));
    }

    // Re-rendering with the box checked sends nothing; a click sends the new state once.
    void priv_opt_out_box_sends_only_on_click()
    {
        const QString token = fx_.server().new_account(QStringLiteral("priv.box@tavrel.test"));
        QVERIFY(!token.isEmpty());
        // Declared before the panel, which takes it by reference, so it is destroyed after the
        // panel.
        ApiClient api(fx_.server().base_url(), token);
        PrivPanel p(api);
        p.show();
        p.set_context(std::nullopt, {});
        QTRY_VERIFY_WITH_TIMEOUT(rows(p, "heldTable") >= 12, 15000);
        auto* box = p.findChild<QCheckBox*>(QStringLiteral("optOut"));
        // The server counts over the whole run, so the test compares against a starting figure and
        // not against 0 or 1.
        const int before = fx_.server().answered("PUT", QStringLiteral("/v1/me/privacy"));
        box->click();
        QTRY_VERIFY_WITH_TIMEOUT(status(p).startsWith(QStringLiteral("you have asked not to be counted")), 15000);
        QCOMPARE(fx_.server().answered("PUT", QStringLiteral("/v1/me/privacy")), before + 1);
        p.reload();
        QTRY_VERIFY_WITH_TIMEOUT(status(p).startsWith(QStringLiteral("you have asked")), 15000);
        QVERIFY(box->isChecked());
        QCOMPARE(fx_.server().answered("PUT", QStringLiteral("/v1/me/privacy")), before + 1);
        // The dots and the @ sign of the login id become underscores in the file name.
        QVERIFY(p.copy_basename().startsWith(QStringLiteral("tavrel_priv_box_tavrel_test_")));
    }

    // A kind with one choice sends that choice; a period change while the switch is off sends nothing.
    void sub_switch_writes_and_reads_back()
    {
        const QString token = fx_.server().new_account(QStringLiteral("sub.switch@tavrel.test"));
        ApiClient api(fx_.server().base_url(), token);
        SubPanel p(api);
        p.show();
        p.set_context(std::nullopt, {});
        // A new account has nothing switched on, so the exact text shows that the first answer has
        // been painted.
        QTRY_COMPARE_WITH_TIMEOUT(status(p), QStringLiteral("Nothing is sent to you."), 15000);
        // Each kind has its own widget, and the controls inside share the names "periods" and
        // "send" across kinds. They are therefore looked up inside the kind's widget, since a
        // search from the panel could return another kind's control.
        auto* digest = p.findChild<QWidget*>(QStringLiteral("kind_digest"));
        auto* periods = digest->findChild<QComboBox*>(QStringLiteral("periods"));
        QCOMPARE(periods->count(), 2);
        const int before = fx_.server().answered("PUT", QStringLiteral("/v1/me/subscriptions"));
        periods->setCurrentIndex(1);
        // Gives a wrongly sent write time to reach the server before the count is compared.
        QTest::qWait(200);
        QCOMPARE(fx_.server().answered("PUT", QStringLiteral("/v1/me/subscriptions")), before);
        // Switches on the other kind. The status then counts 1 of 2 and exactly one write is
        // added, so the period change made above did not go out on its own.
        p.findChild<QWidget*>(QStringLiteral("kind_alert"))->findChild<QCheckBox*>(QStringLiteral("send"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(status(p), QStringLiteral("1 of 2 switched on"), 15000);
        QCOMPARE(fx_.server().answered("PUT", QStringLiteral("/v1/me/subscriptions")), before + 1);
        // The box is looked up afresh, so this reads what the digest widget holds after the answer
        // was painted.
        QCOMPARE(digest->findChild<QComboBox*>(QStringLiteral("periods"))->currentData().toString(), QStringLiteral("daily"));
    }

    void my_window_asks_366_days()
    {
        auto p = fx_.open<MyPanel>(QString(), PanelFixture::Opening{});
        // Lets the first load finish before the click, so the window change starts from a settled
        // panel.
        QTRY_VERIFY_WITH_TIMEOUT(!status(*p).startsWith(QStringLiteral("loading")), 15000);
        p->findChild<QAbstractButton*>(QStringLiteral("window1Y"))->click();
        // Read straight after the click, without a wait: the panel takes the new window at once
        // and does not hold it back until the answer comes. 1Y means 366 days here, not 365.
        QCOMPARE(p->days(), 366);
        // The stand-in refuses any other window, so an answer means 366 went out.
        QTRY_VERIFY_WITH_TIMEOUT(status(*p).contains(QStringLiteral("days active")) ||
                                     status(*p).startsWith(QStringLiteral("nothing counted")),
                                 15000);
    }

    void faults_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        // The helper adds several rows per panel and fills in the kind of fault and the expected
        // status. Only the text for an answer with wrong types is given here, because it starts
        // with the panel's own mnemonic.
        add_fault_rows("PRIV", {.wrong_types = "PRIV: malformed answer"}, "PRIV", "/v1/me/privacy");
        add_fault_rows("MY", {.wrong_types = "MY: malformed answer"}, "MY", "/v1/activity/me");
        add_fault_rows("SUB", {.wrong_types = "SUB: malformed answer"}, "SUB", "/v1/me/subscriptions");
        add_fault_rows("COST", {.wrong_types = "COST: malformed answer"}, "COST", "/v1/admin/costs");
    }
    void faults()
    {
        QFETCH(QString, panel);
        QFETCH(QString, path);
        QFETCH(QString, kind);
        // Hides the helper function of the same name, hence the ::status calls below.
        QFETCH(QString, status);
        // Set before the panel is opened, so the panel's very first read meets the fault.
        QVERIFY(fx_.fault(path, kind));
        std::unique_ptr<Panel> p;
        if (panel == QLatin1String("PRIV")) p = fx_.open<PrivPanel>(QString(), PanelFixture::Opening{});
        else if (panel == QLatin1String("MY")) p = fx_.open<MyPanel>(QString(), PanelFixture::Opening{});
        else if (panel == QLatin1String("SUB")) p = fx_.open<SubPanel>(QString(), PanelFixture::Opening{});
        else p = fx_.open<CostPanel>(QString(), PanelFixture::Opening{});
        QTRY_VERIFY2_WITH_TIMEOUT(::status(*p).contains(status), qPrintable(::status(*p)), 20000);
        // MY writes its errors in the normal colour, the others in the down colour.
        QCOMPARE(PanelFixture::error_coloured(p->status_label()), panel != QLatin1String("MY"));
        // An error must not leave the panel stuck: its buttons have to be usable again. The "send"
        // boxes are let off, as they may stay disabled while there is no good answer to show.
        for (QAbstractButton* b : p->findChildren<QAbstractButton*>()) QVERIFY(b->isEnabled() || b->objectName() == QLatin1String("send"));
        QVERIFY(fx_.clear_faults());
        // The same panel has to recover through reload(), without being rebuilt.
        p->reload();
        // Both halves are needed: a loading text does not contain the error either, so the first
        // half alone would pass before the new answer is in.
        QTRY_VERIFY_WITH_TIMEOUT(!::status(*p).contains(status) && !::status(*p).startsWith(QStringLiteral("loading")), 20000);
    }

private:
    PanelFixture fx_;
};

QTEST_MAIN(TestOwnDataPanels)
#include "test_own_data_panels.moc"
