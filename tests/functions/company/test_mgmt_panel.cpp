// MGMT: the officer cells on answers handed to it; then against the stand-in: AAPL's officers
// naming the same chief executive as its Form 4 legs, an Oslo listing, no security, an
// empty export, and every fault.
#include <QtTest>

#include <nlohmann/json.hpp>

#include "functions/company/mgmt_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/fault_rows.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

namespace {

// Expected in a cell whose value is missing, empty or unusable.
const QString DASH = QStringLiteral("\u2014");

}  // namespace

// born() and empty_answers() hand answers to a detached panel through accept(). The other tests
// that load data open panels on the fixture's server, which the whole class shares; init() clears
// its faults before each test and each data row.
class TestMgmtPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    void init() { QVERIFY(fx_.clear_faults()); }

    void born_data();
    void born();
    void empty_answers_data();
    void empty_answers();
    void aapl_and_oslo();
    void needs_a_symbol();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
};

void TestMgmtPanel::born_data()
{
    QTest::addColumn<Json>("year");
    QTest::addColumn<QString>("shown");
    // The year may arrive as a number or as text and must read the same. It is a year and not a
    // quantity, so it is shown without grouping: 1961, never 1,961.
    QTest::newRow("number") << Json(1961) << "1961";
    QTest::newRow("text") << Json("1961") << "1961";
    // No one is born in year 0, so zero is treated as missing, like null and empty text.
    QTest::newRow("zero") << Json(0) << DASH;
    QTest::newRow("null") << Json(nullptr) << DASH;
    QTest::newRow("empty text") << Json("") << DASH;
    // Text that a number parser may accept but that is no year; it must not reach the cell.
    QTest::newRow("not finite") << Json("inf") << DASH;
}

void TestMgmtPanel::born()
{
    QFETCH(Json, year);
    QFETCH(QString, shown);
    auto p = detached_panel<MgmtPanel>(fx_, QStringLiteral("AAPL:US"));
    // The first officer carries the year under test and an empty title; the second has only a
    // title. One answer thus covers both an empty value and an absent key, and both must end as a
    // dash.
    p->accept({{"profile", {{"officers", Json::array({{{"name", "Ann Lee"}, {"title", ""}, {"year_born", year}}, {{"title", "CFO"}}})}}}});
    const BoardModel& m = *find_named<BoardModel>(*p, "officers_model");
    QCOMPARE(m.rowCount(), 2);
    QCOMPARE(m.index(0, 0).data().toString(), QStringLiteral("Ann Lee"));
    QCOMPARE(m.index(0, 1).data().toString(), DASH);
    QCOMPARE(m.index(0, 2).data().toString(), shown);
    QCOMPARE(m.index(1, 0).data().toString(), DASH);
    QCOMPARE(m.index(1, 2).data().toString(), DASH);
    // The count is of the rows shown, so the officer without a name is included.
    QCOMPARE(p->status_label()->text(), QStringLiteral("2 officers"));
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));
}

void TestMgmtPanel::empty_answers_data()
{
    QTest::addColumn<Json>("answer");
    // Four shapes of the same fact: the profile is absent, null, without an officers key, or with
    // an empty list. Each is a valid answer and must lead to the same text, not to a
    // malformed-answer error.
    QTest::newRow("no profile") << Json::object();
    QTest::newRow("null profile") << Json{{"profile", nullptr}};
    QTest::newRow("no officers") << Json{{"profile", {{"sector", "Tech"}}}};
    QTest::newRow("empty list") << Json{{"profile", {{"officers", Json::array()}}}};
}

void TestMgmtPanel::empty_answers()
{
    QFETCH(Json, answer);
    auto p = detached_panel<MgmtPanel>(fx_, QStringLiteral("AAPL:US"));
    // A filled answer goes in first, so that the empty one has a row to remove. Without it the row
    // count of 0 would hold even if nothing were cleared.
    p->accept({{"profile", {{"officers", Json::array({{{"name", "Ann Lee"}}})}}}});
    p->accept(answer);
    QCOMPARE(find_named<BoardModel>(*p, "officers_model")->rowCount(), 0);
    QCOMPARE(p->status_label()->text(), QStringLiteral("no officer data"));
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
    // The export reports on the same status line, so its text replaces "no officer data".
    p->export_csv();
    QCOMPARE(p->status_label()->text(), QStringLiteral("nothing to export"));
}

void TestMgmtPanel::aapl_and_oslo()
{
    for (const QString& symbol : {QStringLiteral("AAPL:US"), QStringLiteral("EQNR:OL")}) {
        auto p = fx_.open<MgmtPanel>(symbol, {});
        QVERIFY(p);
        BoardModel* m = find_named<BoardModel>(*p, "officers_model");
        QVERIFY(fx_.wait_painted(*p, [&] { return m->rowCount() > 0; }));
        QCOMPARE(p->status_label()->text(), QStringLiteral("%1 officers").arg(m->rowCount()));
        QCOMPARE(find_named<QLabel>(*p, "panelTitle")->text(), p->security()->symbol() + QStringLiteral(" MGMT"));
        // Form 4 is a United States filing, so the comparison below is made for AAPL alone.
        if (symbol != QLatin1String("AAPL:US")) continue;
        // The chief executive of the officers list is the one who files the Form 4 legs.
        QString ceo;
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 1).data().toString() == QLatin1String("Chief Executive Officer")) ceo = m->index(r, 0).data().toString();
        // Without this check a missing title would surface only as a failed match further down,
        // with an empty name in the message.
        QVERIFY(!ceo.isEmpty());
        // Asks the server directly with the fixture's token, past the panel, so the two sources
        // are compared independently of what the panel shows.
        const auto reply = fx_.server().call("GET", QStringLiteral("/v1/securities/%1/insider-transactions").arg(*p->security()->id()), {},
                                             fx_.token());
        const Json legs = Json::parse(reply.body.toStdString());
        bool filed = false;
        // The name is read only when the title matches, and no further legs are read once one has
        // matched, so legs of other owners may have any kind of name.
        for (const Json& t : legs["transactions"])
            filed = filed || (t["owner_title"] == "Chief Executive Officer" && QString::fromStdString(t["owner_name"].get<std::string>()) == ceo);
        QVERIFY2(filed, qPrintable(ceo));
    }
}

void TestMgmtPanel::needs_a_symbol()
{
    MgmtPanel p(fx_.api());
    p.set_context(std::nullopt);
    QCOMPARE(p.status_label()->text(), QStringLiteral("MGMT needs a symbol"));
    QVERIFY(PanelFixture::error_coloured(p.status_label()));
}

void TestMgmtPanel::server_faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // No lead or close is given, as this panel shows the bare fault text with nothing wrapped
    // around it.
    add_fault_rows("", {.wrong_types = "malformed answer", .path = "/v1/securities/"});
}

void TestMgmtPanel::server_faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto p = fx_.open<MgmtPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    BoardModel* m = find_named<BoardModel>(*p, "officers_model");
    QVERIFY(fx_.wait_painted(*p, [&] { return m->rowCount() > 0; }));
    // Taken before the fault, as the count that must survive it.
    const int rows = m->rowCount();
    QVERIFY(fx_.fault(QStringLiteral("/v1/securities/%1/profile").arg(*p->security()->id()), kind));
    p->reload();
    QTRY_VERIFY2_WITH_TIMEOUT(p->status_label()->text().startsWith(status), qPrintable(p->status_label()->text()), 15000);
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
    // The officers stay on the board through a failed reload; only the status line tells of it.
    QCOMPARE(m->rowCount(), rows);
    QVERIFY(fx_.clear_faults());
    p->reload();
    // Waiting for the full text with the old count shows both that the error is gone and that the
    // reload brought back the same rows.
    QTRY_COMPARE_WITH_TIMEOUT(p->status_label()->text(), QStringLiteral("%1 officers").arg(rows), 15000);
}

QTEST_MAIN(TestMgmtPanel)
#include "test_mgmt_panel.moc"
