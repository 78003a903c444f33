// ALRT against the real stand-in: the demo account's rules with the server's readings, the
// cells of every kind of rule (operators, thresholds, readings, status and its colour), a
// board that announces itself only once every part is in, the rules of one account out of
// reach of another (read, change, delete), the server's refusals of bad rules, and the
// server's faults on the rules.
#include <QtTest>

#include <QColor>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "payloads/macro_catalog.h"
#include "functions/tools/alrt_dialog.h"
#include "functions/tools/alrt_panel.h"
#include "core/requester.h"
#include "support/client/find_named.h"
#include "support/client/load_answers.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "support/server_process.h"
#include "core/palette.h"

using namespace functions::tools;
using Json = nlohmann::ordered_json;

namespace {

// The rule editor while the panel has one open.
AlertDialog* open_editor(const AlrtPanel& p) { return maybe_named<AlertDialog>(p, "alert_dialog"); }


bool loaded(const AlrtPanel& p)
{
    return find_named<AlertsModel>(&p, "model")->rowCount() > 0 && p.status_label()->text().contains(QStringLiteral(" rules · "));
}

// What the rule editor offers, read from a fresh "+ alert…" editor: its metric fields and the
// keys of its macro series.
struct Offered {
    QStringList metrics;
    QStringList series;
};

Offered offered(AlrtPanel& p)
{
    Offered out;
    p.add_dialog();
    AlertDialog* editor = open_editor(p);
    if (!editor) return out;
    const auto* metrics = find_named<QComboBox>(*editor, "alertMetric");
    for (int i = 0; i < metrics->count(); ++i) out.metrics << metrics->itemText(i);
    const auto* series = find_named<QComboBox>(*editor, "alertSeries");
    for (int i = 0; i < series->count(); ++i) out.series << series->itemData(i).toString();
    editor->reject();
    return out;
}

// The outcome of one request: the answer, or the error's text.
struct Outcome {
    bool done = false;
    Json answer;
    QString error;
};

Outcome call(ApiClient& api, const QString& method, const QString& path, const Json* body = nullptr)
{
    RequesterId who(QStringLiteral("alrt-test:"));
    Outcome out;
    api.request(who, method, path, {}, body,
                [&](const Json& a) {
                    out.answer = a;
                    out.done = true;
                },
                [&](const ApiError& e) {
                    out.error = e.text();
                    out.done = true;
                });
    if (!QTest::qWaitFor([&] { return out.done; }, 10000)) out.error = QStringLiteral("no answer");
    api.unregister(who.panel_id());
    return out;
}

Json price_body(const char* name)
{
    return Json{{"name", name},          {"kind", "price"},     {"op", "gt"},          {"threshold", "250.5"},
                {"one_shot", false},     {"enabled", true},     {"note", nullptr},     {"security_id", 1001},
                {"macro_key", nullptr},  {"field", "close"},    {"news_query", nullptr}, {"window_hours", nullptr},
                {"econ_country", nullptr}, {"econ_event", nullptr}};
}

}  // namespace

class TestAlrtPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(fx_.start()); }

    void the_demo_board()
    {
        auto p = fx_.open<AlrtPanel>(QStringLiteral("EQNR:OL"), {.args = {}, .size = {1500, 860}});
        QVERIFY(p);
        QVERIFY(fx_.wait_painted(*p, [&] { return loaded(*p); }));
        // The symbol only prefills: the title carries none and the board is not filtered.
        QVERIFY(!p->security());
        // The add dialog starts on the symbol, typed as the command typed it.
        p->add_dialog();
        QTRY_VERIFY(open_editor(*p));
        QCOMPARE(open_editor(*p)->symbol_field(0)->text(), QStringLiteral("EQNR:OL"));
        open_editor(*p)->reject();
        QTRY_VERIFY(!open_editor(*p));
        QCOMPARE(p->display_title(), QStringLiteral("ALRT"));
        QCOMPARE(find_named<AlertsModel>(p.get(), "model")->rowCount(), 7);
        QVERIFY2(p->status_label()->text().startsWith(QStringLiteral("7 rules · 6 enabled · ")), qPrintable(p->status_label()->text()));
        QVERIFY(!PanelFixture::error_coloured(p->status_label()));
        // The lists for the editor arrived with the rules.
        const Offered lists = offered(*p);
        QVERIFY(lists.metrics.contains(QStringLiteral("volatility_30d")));
        QVERIFY(lists.series.contains(QStringLiteral("US.CPI.YOY")));
        QTRY_VERIFY(!open_editor(*p));

        auto cell = [&](int row, int column) { return find_named<AlertsModel>(p.get(), "model")->index(row, column).data().toString(); };
        QCOMPARE(cell(0, 1), QStringLiteral("EQNR.OL close > 250.00"));
        QCOMPARE(find_named<AlertsModel>(p.get(), "model")->index(0, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("take profit on the trading book"));
        QCOMPARE(cell(3, 1), QStringLiteral("US.CPI.YOY > 3.00"));
        QCOMPARE(cell(4, 1), QStringLiteral("EQNR.OL + “rights issue” articles in 24h > 0.00"));
        QCOMPARE(cell(5, 1), QStringLiteral("AAPL days to report < 2.00"));
        QCOMPARE(cell(6, 1), QStringLiteral("US CPI surprise > 2.00σ"));
        QCOMPARE(cell(6, 3), QStringLiteral("fired (one-shot)"));
        QCOMPARE(cell(6, 4), QStringLiteral("2026-11-13 14:55"));
        // Every enabled rule is measured from the stand-in's data.
        for (int row = 0; row < 6; ++row) {
            QVERIFY2(cell(row, 2) != QStringLiteral("—"), qPrintable(cell(row, 1)));
            const QString status = cell(row, 3);
            QVERIFY2(status == QLatin1String("armed") || status == QLatin1String("BREACHED"), qPrintable(status));
            // The hourly sweep at minute 55 has measured the rules made before it.
            const QString fired = cell(row, 4);
            QVERIFY2(fired == QStringLiteral("—") || fired.endsWith(QStringLiteral(":55")), qPrintable(fired));
        }
        QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("alrt_panel")));
    }

    void cells_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("colour");
        QTest::newRow("one-shot fired beats breached")
            << R"({"kind":"price","enabled":false,"one_shot":true,"last_fired_at":"2026-01-02T09:55:00Z","breached":true,
                   "security":{"symbol":"EQNR.OL"},"field":"close","op":"gt","threshold":"250"})"
            << "EQNR.OL close > 250.00" << "—" << "fired (one-shot)" << AMBER_DIM;
        QTest::newRow("disabled") << R"({"kind":"price","enabled":false,"one_shot":true,"op":"lt","threshold":1})"
                                  << "? < 1.00" << "—" << "disabled" << AMBER_DIM;
        QTest::newRow("no data") << R"({"kind":"earnings","enabled":true,"breached":false,"security":{"symbol":"AAPL"},"op":"lt","threshold":"2"})"
                                 << "AAPL days to report < 2.00" << "—" << "no data" << AMBER_DIM;
        QTest::newRow("armed, bare value") << R"({"kind":"macro","enabled":true,"breached":false,"macro":{"key":"US.UNEMP"},
                                               "op":"gt","threshold":1.5e12,"current":{"value":"4.1","basis":"","asof":""}})"
                                           << "US.UNEMP > 1.50T" << "4.10" << "armed" << UP_GREEN;
        QTest::newRow("breached with detail")
            << R"({"kind":"metric","enabled":true,"breached":true,"security":{"symbol":"AAPL"},"field":"pe","op":"gt",
                   "threshold":"30","current":{"value":31.25,"basis":"ttm","asof":"2026-12-24T21:00:00Z"}})"
            << "AAPL pe > 30.00" << "31.25 (ttm 2026-12-24)" << "BREACHED" << DOWN_RED;
        QTest::newRow("news without target") << R"({"kind":"news","enabled":true,"op":"gt","threshold":0,"window_hours":0})"
                                             << "? articles in 24h > 0.00" << "—" << "no data" << AMBER_DIM;
        QTest::newRow("news of a query") << R"({"kind":"news","enabled":true,"op":"gt","threshold":20,"news_query":"strike","window_hours":6})"
                                         << "“strike” articles in 6h > 20.00" << "—" << "no data" << AMBER_DIM;
        QTest::newRow("econ plain surprise")
            << R"({"kind":"econ","enabled":true,"econ_country":"UK","econ_event":"Inflation Rate","field":"surprise","op":"lt","threshold":"-0.2"})"
            << "UK Inflation Rate surprise < -0.20" << "—" << "no data" << AMBER_DIM;
        QTest::newRow("odd operator, no threshold") << R"({"kind":"price","enabled":true,"op":"ge","security":{"symbol":"DNB.OL"}})"
                                                    << "DNB.OL ge —" << "—" << "no data" << AMBER_DIM;
        QTest::newRow("mistyped members") << R"({"kind":"price","enabled":"yes","breached":"yes","op":1,"threshold":"1e999",
                                              "security":{"symbol":7},"current":"x","last_fired_at":5})"
                                          << "? —" << "—" << "disabled" << AMBER_DIM;
    }

    void cells()
    {
        QFETCH(QString, rule);
        QFETCH(QString, text);
        QFETCH(QString, current);
        QFETCH(QString, status);
        QFETCH(QString, colour);
        Json r = Json::parse(rule.toStdString());
        r["id"] = 1;
        AlertsModel m;
        m.set_rules({r});
        QCOMPARE(m.index(0, 1).data().toString(), text);
        QCOMPARE(m.index(0, 2).data().toString(), current);
        QCOMPARE(m.index(0, 3).data().toString(), status);
        QCOMPARE(m.index(0, 3).data(Qt::ForegroundRole).value<QColor>(), QColor::fromString(colour));
        QVERIFY(!m.index(0, 0).data(Qt::ToolTipRole).isValid());
        QVERIFY(!m.rule_at(1));
    }

    void another_account_cannot_reach_a_rule()
    {
        // A rule of the demo account.
        const Json body = price_body("Owner's rule");
        const Outcome made = call(fx_.api(), QStringLiteral("POST"), QStringLiteral("/v1/alerts"), &body);
        QVERIFY2(made.error.isEmpty(), qPrintable(made.error));
        const qint64 id = made.answer.at("id").get<qint64>();
        const QString path = QStringLiteral("/v1/alerts/%1").arg(id);
        // Kept across a restart of the stand-in.
        QVERIFY(fx_.server().restart());

        const QString second = fx_.server().new_account(QStringLiteral("alrt-second@tavrel.test"));
        QVERIFY(!second.isEmpty());
        ApiClient other(fx_.server().base_url(), second);

        const Outcome listed = call(other, QStringLiteral("GET"), QStringLiteral("/v1/alerts"));
        QVERIFY(listed.error.isEmpty());
        QCOMPARE(listed.answer.at("alerts").size(), std::size_t(0));
        const Json changed = price_body("Taken over");
        QCOMPARE(call(other, QStringLiteral("PATCH"), path, &changed).error, QStringLiteral("404: no such alert rule"));
        QCOMPARE(call(other, QStringLiteral("DELETE"), path).error, QStringLiteral("404: no such alert rule"));

        // The owner's rule is as it was; the owner deletes it.
        const Outcome mine = call(fx_.api(), QStringLiteral("GET"), QStringLiteral("/v1/alerts"));
        bool found = false;
        for (const Json& r : mine.answer.at("alerts"))
            if (r.at("id").get<qint64>() == id) found = r.at("name").get<std::string>() == "Owner's rule";
        QVERIFY(found);
        QVERIFY(call(fx_.api(), QStringLiteral("DELETE"), path).error.isEmpty());
        QCOMPARE(call(fx_.api(), QStringLiteral("DELETE"), path).error, QStringLiteral("404: no such alert rule"));

        // An account without rules: the empty board and its hint; edit and delete need a row.
        AlrtPanel p(other);
        p.show();
        p.set_context(std::nullopt, {});
        QTRY_COMPARE_WITH_TIMEOUT(p.status_label()->text(), QStringLiteral("no alert rules — create one with “+ alert…”"), 10000);
        for (int action = 0; action < 2; ++action) {
            action == 0 ? p.edit_dialog() : p.delete_selected(false);
            QCOMPARE(p.status_label()->text(), QStringLiteral("select a rule first"));
            QVERIFY(PanelFixture::error_coloured(p.status_label()));
            QVERIFY(!open_editor(p));
        }
    }

    void deleting_asks_first()
    {
        auto p = fx_.open<AlrtPanel>(QString(), {.args = {}, .size = {1300, 800}});
        QVERIFY(fx_.wait_painted(*p, [&] { return loaded(*p); }));
        const int rows = find_named<AlertsModel>(p.get(), "model")->rowCount();
        find_named<QTableView>(p.get(), "alrtBoard")->selectRow(0);
        QString asked;
        // Answers the question with No as soon as it shows.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            asked = box->windowTitle() + QLatin1Char('|') + box->text();
            box->button(QMessageBox::No)->click();
        });
        p->delete_selected();
        QCOMPARE(asked, QStringLiteral("Delete alert|Delete alert “Equinor above 250”?"));
        p->reload();
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*p), 10000);
        QCOMPARE(find_named<AlertsModel>(p.get(), "model")->rowCount(), rows);
    }

    void catalogue_rows_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("rows in order") << R"([{"key":"US.CPI","title":"CPI","stale":false},{"key":"NO.UNEMP"}])"
                                       << QStringList{"US.CPI", "NO.UNEMP"};
        QTest::newRow("not a list") << R"({"series":[{"key":"US.CPI"}]})" << QStringList{};
        QTest::newRow("mistyped members") << R"([{"key":5,"title":null,"stale":"yes"},"x",null,{"key":"EA.HICP","unit":[1]}])"
                                          << QStringList{"", "EA.HICP"};
    }

    void catalogue_rows()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, keys);
        QStringList read;
        for (const MacroCatalogRow& row : read_macro_catalog(Json::parse(answer.toStdString()))) {
            read << row.key;
            QVERIFY(!row.stale);
        }
        QCOMPARE(read, keys);
    }

    void bad_rules_refused_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("detail");
        QTest::newRow("blank name") << "name" << R"("  ")" << "name must not be blank";
        QTest::newRow("unknown kind") << "kind" << R"("weather")" << "kind must be one of";
        QTest::newRow("operator") << "op" << R"("ge")" << "op must be gt or lt";
        QTest::newRow("threshold exponent") << "threshold" << R"("1e5")" << "threshold must be a decimal number";
        QTest::newRow("threshold text") << "threshold" << R"("250; DROP TABLE alert_rules")" << "threshold must be a decimal number";
        QTest::newRow("threshold huge") << "threshold" << R"("9999999999999999")" << "threshold must be a decimal number";
        QTest::newRow("flag type") << "one_shot" << R"("yes")" << "one_shot must be true or false";
        QTest::newRow("unknown security") << "security_id" << "99999999" << "security_id must be a known security";
        QTest::newRow("no security") << "security_id" << "null" << "a price rule needs a security";
        QTest::newRow("price field") << "field" << R"("volume")" << "a price rule watches close or change_pct";
        QTest::newRow("long note") << "note" << ('"' + QString(501, QLatin1Char('n')) + '"') << "note must be at most 500";
    }

    void bad_rules_refused()
    {
        QFETCH(QString, member);
        QFETCH(QString, value);
        QFETCH(QString, detail);
        Json body = price_body("Refused");
        body[member.toStdString()] = Json::parse(value.toStdString());
        const Outcome o = call(fx_.api(), QStringLiteral("POST"), QStringLiteral("/v1/alerts"), &body);
        QVERIFY2(o.error.startsWith(QStringLiteral("422: ") + detail), qPrintable(o.error));
    }

    void server_faults_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        const QString rules = QStringLiteral("/v1/alerts");
        add_fault_rows("rules", {.wrong_types = "malformed alerts answer"}, rules);
        // The editor's lists fail silently: the board still reads whole.
        QTest::newRow("fields 500") << "/v1/screener/fields" << "500" << "";
        QTest::newRow("catalogue stall") << "/v1/macro/series" << "stall" << "";
    }

    void server_faults()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QFETCH(QString, status);
        ApiClient api(fx_.server().base_url(), fx_.token());
        api.set_timeouts_for_testing(3.0, 2.0);
        const LoadAnswers answers(api);  // the rules, the metric fields and the series catalogue
        AlrtPanel p(api);
        p.resize(1300, 800);
        p.show();
        p.set_context(std::nullopt, {});
        QTRY_VERIFY_WITH_TIMEOUT(loaded(p), 15000);
        const int rows = find_named<AlertsModel>(&p, "model")->rowCount();

        QVERIFY(fx_.fault(path, kind));
        p.reload();
        if (status.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(loaded(p), 15000);
            QVERIFY(!PanelFixture::error_coloured(p.status_label()));
            const Offered lists = offered(p);
            QVERIFY(!lists.metrics.isEmpty() && !lists.series.isEmpty());  // kept from before
            QTRY_VERIFY(!open_editor(p));
        } else {
            QTRY_VERIFY2_WITH_TIMEOUT(p.status_label()->text().startsWith(status), qPrintable(p.status_label()->text()), 15000);
            QVERIFY(PanelFixture::error_coloured(p.status_label()));
            const QString shown = p.status_label()->text();
            // The failure stays once the other parts are in; the board and its controls stay.
            QTRY_COMPARE_WITH_TIMEOUT(answers.of(p), 3, 15000);
            QCOMPARE(p.status_label()->text(), shown);
            QVERIFY(PanelFixture::error_coloured(p.status_label()));
            QCOMPARE(find_named<AlertsModel>(&p, "model")->rowCount(), rows);
            find_named<QTableView>(&p, "alrtBoard")->selectRow(0);
            p.edit_dialog();
            QTRY_VERIFY(open_editor(p) && open_editor(p)->isVisible());
            open_editor(p)->reject();
            QTRY_VERIFY(!open_editor(p));
        }
        QVERIFY(fx_.clear_faults());
        p.reload();
        QTRY_VERIFY2_WITH_TIMEOUT(loaded(p) && !PanelFixture::error_coloured(p.status_label()),
                                  qPrintable(p.status_label()->text()), 15000);
    }

private:
    PanelFixture fx_;
};

QTEST_MAIN(TestAlrtPanel)
#include "test_alrt_panel.moc"
