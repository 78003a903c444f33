// MEMB against the real stand-in: the members route (its checks, order and agreement with the
// member returns), the reader over malformed answers, the board's cells, colours and drills,
// the status line, a load of S&P 500, an index without membership data, a panel without a
// security, and the stand-in's faults.
#include <QtTest>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

#include "core/api_client.h"
#include "functions/markets/memb_panel.h"
#include "payloads/index_member_payloads.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/fault_rows.h"
#include "core/palette.h"
#include "core/formatters.h"

using namespace functions::markets;
using Json = nlohmann::ordered_json;

namespace {

// Zero-based position of the last of the six columns, in the order Ticker, Mkt, Name, Sector,
// Industry, Weight.
constexpr int WEIGHT_COLUMN = 5;

// Collects the drill command of every row. Rows without one keep an empty string, so positions in
// the list match row numbers.
QStringList commands(const MembModel& model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) out << model.command_at(r);
    return out;
}

}  // namespace

// One fixture, and so one server, serves all the tests. The route and reader tests call the
// payload readers directly, the cell test fills a model from inline JSON, and the remaining ones
// drive whole panels. Faults set on the server outlast a panel, so the test that sets them has to
// clear them again.
class TestMembPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(fx_.start()); }
    // A failed check leaves its test function at once and skips the clearing at its end, so faults
    // are cleared here as well.
    void cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

    void route_checks_data();
    void route_checks();
    void route_lists_members();
    void reader_reads_malformed_as_missing_data();
    void reader_reads_malformed_as_missing();
    void board_cells_and_drills();
    void loads_an_index();
    void empty_index_and_no_security();
    void server_faults_data();
    void server_faults();

private:
    // Any status but 200 gives a null Json, so a refused request shows up in the caller's
    // comparisons and not here.
    Json get(const QString& path)
    {
        const ServerProcess::Reply r = fx_.server().call("GET", path, {}, fx_.token());
        return r.status == 200 ? Json::parse(r.body.toStdString()) : Json();
    }
    PanelFixture fx_;
};

// An index without members is still an index and answers 200, while the id of a stock answers 404
// like an unknown one. The twenty-digit id is beyond the range of a 64-bit integer and must end as
// 404 too, not as a server error.
void TestMembPanel::route_checks_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("an index") << "/v1/indices/9001/members" << 200;
    QTest::newRow("no membership kept") << "/v1/indices/9009/members" << 200;
    QTest::newRow("a stock") << "/v1/indices/2001/members" << 404;
    QTest::newRow("not an id") << "/v1/indices/abc/members" << 404;
    QTest::newRow("unknown id") << "/v1/indices/99999999999999999999/members" << 404;
}

void TestMembPanel::route_checks()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QCOMPARE(fx_.server().call("GET", path, {}, fx_.token()).status, status);
    // Without a token even the paths that otherwise answer 404 give 401, so the token is judged
    // before the id.
    QCOMPARE(fx_.server().call("GET", path).status, 401);
}

void TestMembPanel::route_lists_members()
{
    // S&P 500: every member resolved and classified, heaviest first, weights adding to one and
    // the same as the member returns carry.
    const Json gspc = get(QStringLiteral("/v1/indices/9001/members"));
    // The answers go through the client's own readers, so this checks the route and the reader
    // together.
    const IndexMembersPayload a = read_index_members(gspc);
    QCOMPARE(a.members.size(), 27);
    QCOMPARE(a.members_count, 27);
    QCOMPARE(a.resolved, 27);
    QVERIFY(!a.asof.isEmpty());
    const IndexMemberReturns returns = read_index_member_returns(get(QStringLiteral("/v1/indices/9001/returns")));
    QCOMPARE(a.asof, returns.end);
    double weights = 0;
    for (int i = 0; i < a.members.size(); ++i) {
        const IndexMember& m = a.members.at(i);
        QVERIFY(m.weight && m.security_id && !m.sector.isEmpty() && !m.industry.isEmpty() && !m.name.isEmpty());
        weights += *m.weight;
        if (i + 1 < a.members.size()) QVERIFY(*m.weight >= *a.members.at(i + 1).weight);
        // Rows are paired by security_id, not by position, so the two routes may list their
        // members in different orders.
        for (const IndexMemberRow& r : returns.returns)
            if (r.security_id == m.security_id) QCOMPARE(r.weight, m.weight);
    }
    // A sum of 27 floating-point weights need not be exactly one, so a difference below 0.0001 is
    // accepted.
    QVERIFY(std::abs(weights - 1.0) < 1e-4);
    // Asking again must give an equal answer. The ordered JSON type keeps the served key order, so
    // that has to repeat too.
    QCOMPARE(get(QStringLiteral("/v1/indices/9001/members")), gspc);

    // OSEBX: a member outside the stored markets is listed unresolved, with its weight.
    const IndexMembersPayload osebx = read_index_members(get(QStringLiteral("/v1/indices/9004/members")));
    QCOMPARE(osebx.members_count, 28);
    QCOMPARE(osebx.resolved, 27);
    // 28 members with 27 resolved leave exactly one without an id. Counting them makes the test
    // fail if none is found, which the checks inside the loop alone would not.
    int unresolved = 0;
    for (const IndexMember& m : osebx.members)
        if (!m.security_id) {
            ++unresolved;
            QCOMPARE(m.ticker, QStringLiteral("BORR"));
            QVERIFY(m.weight && m.industry.isEmpty());
        }
    QCOMPARE(unresolved, 1);

    // A price-weighted average publishes no weights: listed by ticker.
    const IndexMembersPayload dji = read_index_members(get(QStringLiteral("/v1/indices/9003/members")));
    // At least two members are needed for the order check below to compare anything.
    QVERIFY(dji.members.size() > 1);
    for (int i = 0; i < dji.members.size(); ++i) {
        QVERIFY(!dji.members.at(i).weight);
        // The strict comparison also rules out the same ticker listed twice.
        if (i + 1 < dji.members.size()) QVERIFY(dji.members.at(i).ticker < dji.members.at(i + 1).ticker);
    }
    const IndexMembersPayload none = read_index_members(get(QStringLiteral("/v1/indices/9009/members")));
    QVERIFY(none.members.isEmpty());
    QCOMPARE(none.members_count, 0);
}

// The two flags say whether each field survives reading. Numbers may come as decimal text, but an
// id of 1.5, 1e300 or true is no usable integer, and "inf", "nan" and "1e999", which overflows a
// double, are no finite weight.
void TestMembPanel::reader_reads_malformed_as_missing_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<bool>("weight");
    QTest::addColumn<bool>("id");
    QTest::newRow("numbers") << R"({"weight": 0.0712, "security_id": 7})" << true << true;
    QTest::newRow("decimal text") << R"({"weight": "0.0712", "security_id": "7"})" << true << true;
    QTest::newRow("nulls") << R"({"weight": null, "security_id": null})" << false << false;
    QTest::newRow("text inf") << R"({"weight": "inf", "security_id": 1.5})" << false << false;
    QTest::newRow("huge") << R"({"weight": "1e999", "security_id": 1e300})" << false << false;
    QTest::newRow("nan text") << R"({"weight": "nan", "security_id": true})" << false << false;
    QTest::newRow("wrong types") << R"({"weight": [1], "security_id": {"a": 1}, "ticker": 5, "sector": 3})" << false << false;
}

void TestMembPanel::reader_reads_malformed_as_missing()
{
    QFETCH(QString, member);
    QFETCH(bool, weight);
    QFETCH(bool, id);
    const Json row = Json::parse(member.toStdString());
    // The row under test is followed by a 5 and a null, which the reader must drop, leaving one
    // member. Coverage is text where an object belongs, so both counts stay unset.
    const IndexMembersPayload a = read_index_members(Json{{"members", Json::array({row, 5, nullptr})}, {"coverage", "x"}});
    QCOMPARE(a.members.size(), 1);
    QCOMPARE(a.members.front().weight.has_value(), weight);
    QCOMPARE(a.members.front().security_id.has_value(), id);
    QVERIFY(!a.members_count && !a.resolved && a.asof.isEmpty());
    QVERIFY(!member_command(a.members.front()));  // no ticker or exchange: no drill
    // The outer shape may be wrong as well: an array at the top, or text in place of the member
    // list, reads as no members.
    QVERIFY(read_index_members(Json::array()).members.isEmpty());
    QVERIFY(read_index_members(Json{{"members", "x"}}).members.isEmpty());
}

void TestMembPanel::board_cells_and_drills()
{
    // Each row holds one case: complete, without weight, sector and industry, a ticker with a
    // blank, a null id, and an empty exchange. The checks below address them by row number.
    const IndexMembersPayload a = read_index_members(Json::parse(R"({"members": [
        {"ticker": "AAPL", "exchange": "US", "name": "Apple", "sector": "Tech", "industry": "Hardware", "weight": 0.25, "security_id": 1},
        {"ticker": "BRK.B", "exchange": "US", "name": "Berkshire", "sector": "", "industry": null, "weight": null, "security_id": 2},
        {"ticker": "A B", "exchange": "US", "security_id": 3},
        {"ticker": "BORR", "exchange": "OL", "name": "Borr", "security_id": null},
        {"ticker": "NOEX", "exchange": "", "security_id": 4}]})"));
    MembModel model;
    model.set_members(a.members);
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.columnCount(), 6);
    // A weight of 0.25 prints 25.00% in white; a missing one a dash in the default colour.
    QCOMPARE(model.index(0, WEIGHT_COLUMN).data().toString(), QStringLiteral("25.00%"));
    QCOMPARE(model.index(0, WEIGHT_COLUMN).data(Qt::ForegroundRole).value<QColor>(), QColor(WHITE));
    QCOMPARE(model.index(1, WEIGHT_COLUMN).data().toString(), MISSING_TEXT);
    QVERIFY(model.index(1, WEIGHT_COLUMN).data(Qt::ForegroundRole).value<QColor>() != QColor(WHITE));
    // The alignment is a set of flags, so only the right-hand one is tested and a vertical flag
    // may be combined with it.
    QVERIFY(model.index(0, WEIGHT_COLUMN).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    // Sector and industry read a dash when empty or missing; the text columns stay empty.
    QCOMPARE(model.index(1, 3).data().toString(), MISSING_TEXT);
    QCOMPARE(model.index(1, 4).data().toString(), MISSING_TEXT);
    QCOMPARE(model.index(2, 2).data().toString(), QString());
    // A class share keeps its "."; a ticker with a blank, an unresolved member and one
    // without an exchange drill nowhere.
    QCOMPARE(commands(model), (QStringList{QStringLiteral("AAPL:US DES"), QStringLiteral("BRK.B:US DES"), QString(),
                                           QString(), QString()}));
    // Five is one past the last row, and -1 is the row an invalid index reports; both must give an
    // empty command and not read outside the list.
    QCOMPARE(model.command_at(5), QString());
    QCOMPARE(model.command_at(-1), QString());

    // Status: without coverage the row count stands for members and none are resolved.
    QCOMPARE(memb_status(a), QStringLiteral("5 members · asof — · 0 resolved"));
    // A payload without members gets this sentence and not a count of "0 members".
    QCOMPARE(memb_status(IndexMembersPayload{}), QStringLiteral("no membership data for this index"));
}

void TestMembPanel::loads_an_index()
{
    auto memb = fx_.open<MembPanel>(QStringLiteral("GSPC:INDX"), {.args = {}, .size = {1500, 900}});
    QVERIFY(memb);
    MembModel* board_model = find_named<MembModel>(*memb, "board_model");
    QVERIFY(fx_.wait_painted(*memb, [&] { return load_landed(memb->status_label()); }));
    QCOMPARE(board_model->rowCount(), 27);
    // The same route is read separately, so the expected date and heaviest ticker come from the
    // server and are not fixed in the test.
    const IndexMembersPayload served = read_index_members(get(QStringLiteral("/v1/indices/9001/members")));
    QCOMPARE(memb->status_label()->text(), QStringLiteral("27 members · asof %1 · 27 resolved").arg(served.asof));
    QVERIFY(!PanelFixture::error_coloured(memb->status_label()));
    QCOMPARE(find_named<QLabel>(*memb, "title_label")->text(), QStringLiteral("MEMB — S&P 500 members"));
    QCOMPARE(memb->display_title(), QStringLiteral("MEMB ") + memb->security()->symbol());

    // The spy counts from here to the end of the test, so the later check for a size of 1 covers
    // the OSEBX drill too. Emitting the view's signal takes the place of a mouse double-click; the
    // cell is in the Name column, so the drill does not depend on hitting the ticker.
    QSignalSpy spy(memb.get(), &Panel::command_requested);
    emit find_named<QTableView>(*memb, "board_view")->doubleClicked(board_model->index(0, 2));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), served.members.front().ticker + QStringLiteral(":US DES"));
    const std::optional<QString> csv = memb->export_content();
    QVERIFY(csv && csv->startsWith(QLatin1String("Ticker,Mkt,Name,Sector,Industry,Weight")));
    // One header line and 27 members make 28; skipping empty parts keeps a closing line break from
    // counting as another.
    QCOMPARE(csv->split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 28);
    QVERIFY(fx_.grab_to_artifact(*memb, QStringLiteral("memb_gspc")));

    // OSEBX's unresolved member is listed and drills nowhere.
    memb->set_context(fx_.security(QStringLiteral("OSEBX:INDX")), {});
    QTRY_COMPARE_WITH_TIMEOUT(board_model->rowCount(), 28, 15000);
    // GSPC's status also ends in "27 resolved", so this text alone could match the previous index.
    // Waiting for 28 rows first shows that OSEBX has replaced it.
    QTRY_VERIFY2_WITH_TIMEOUT(memb->status_label()->text().endsWith(QStringLiteral(" · 27 resolved")),
                              qPrintable(memb->status_label()->text()), 15000);
    for (int r = 0; r < board_model->rowCount(); ++r)
        if (board_model->index(r, 0).data().toString() == QLatin1String("BORR")) {
            QCOMPARE(board_model->command_at(r), QString());
            emit find_named<QTableView>(*memb, "board_view")->doubleClicked(board_model->index(r, 0));
        }
    // The double-click on BORR must add nothing to the one command recorded for GSPC.
    QCOMPARE(spy.size(), 1);
}

void TestMembPanel::empty_index_and_no_security()
{
    // An index without membership data empties the table and says so in the normal colour.
    auto memb = fx_.open<MembPanel>(QStringLiteral("GSPC:INDX"), {});
    QVERIFY(memb);
    // The 27 rows have to be in before the switch; otherwise the later count of zero could be a
    // table that was never filled.
    QTRY_COMPARE_WITH_TIMEOUT(find_named<MembModel>(*memb, "board_model")->rowCount(), 27, 15000);
    memb->set_context(fx_.security(QStringLiteral("N225:INDX")), {});
    QTRY_COMPARE_WITH_TIMEOUT(memb->status_label()->text(), QStringLiteral("no membership data for this index"), 15000);
    QCOMPARE(find_named<MembModel>(*memb, "board_model")->rowCount(), 0);
    QVERIFY(!PanelFixture::error_coloured(memb->status_label()));

    // Without a security: no request, the construction title and an empty status line.
    MembPanel bare(fx_.api());
    bare.set_context(std::nullopt, {});
    QCOMPARE(find_named<QLabel>(bare, "title_label")->text(), QStringLiteral("MEMB — Index Members"));
    QVERIFY(bare.status_label()->text().isEmpty());
}

void TestMembPanel::server_faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // The fault kinds come from the shared helper, and only the status text for answers of the
    // wrong type is particular to this panel.
    add_fault_rows("", {.wrong_types = "malformed index members"});
}

// Each row runs one cycle on a single panel: a good load, a reload under the fault, then a retry
// through the button once the fault is gone.
void TestMembPanel::server_faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    // A client of its own keeps the changed timeouts away from the fixture's other tests. It is
    // declared before the panel, so it is destroyed after it.
    ApiClient api(fx_.server().base_url(), fx_.token());
    api.set_timeouts_for_testing(3.0, 2.0);
    MembPanel memb(api);
    memb.resize(1500, 900);
    memb.show();
    memb.set_context(fx_.security(QStringLiteral("GSPC:INDX")), {});
    QTRY_VERIFY_WITH_TIMEOUT(load_landed(memb.status_label()), 15000);

    // The fault is set only after the first load has landed, so that there are rows for the failed
    // reload to keep.
    QVERIFY(fx_.fault(QStringLiteral("/v1/indices/"), kind));
    memb.reload();
    QTRY_VERIFY2_WITH_TIMEOUT(memb.status_label()->text().contains(status), qPrintable(memb.status_label()->text()), 15000);
    QVERIFY(PanelFixture::error_coloured(memb.status_label()));
    QCOMPARE(find_named<MembModel>(memb, "board_model")->rowCount(), 27);  // what was shown stays
    // This takes the first push button found in the panel, without a name, so adding another
    // button could change which one is clicked. It must be enabled again after the failure for the
    // retry to work.
    QPushButton* reload_button = memb.findChild<QPushButton*>();
    QVERIFY(reload_button && reload_button->isEnabled());

    QVERIFY(fx_.clear_faults());
    reload_button->click();
    // The ending " resolved" belongs to the normal member status, so it shows that the retry
    // replaced the error text; the colour must go back with it.
    QTRY_VERIFY2_WITH_TIMEOUT(memb.status_label()->text().endsWith(QLatin1String(" resolved")),
                              qPrintable(memb.status_label()->text()), 15000);
    QVERIFY(!PanelFixture::error_coloured(memb.status_label()));
}

// Supplies main with an application object for the widgets. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMembPanel)
#include "test_memb_panel.moc"
