// CRR: the rows as ranked by the server (a line without history, a zero return, lines without
// a security or a code), the status line's edges; the window from the first argument, from the
// combo (which renames the dock), against the real stand-in; and the fault switch.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/palette.h"
#include "functions/fx/crr_model.h"
#include "functions/fx/crr_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "widgets/look.h"

using namespace functions::fx;
using Json = nlohmann::ordered_json;

namespace {

// The first two tests hand a literal answer straight to _render on a detached panel; the others
// open a panel through the shared fixture and wait for the status line to leave its "loading"
// text. From there the tests read the model, the status label and the titles. The wait only tells
// that a load has ended, so error_tone is asked separately whether it ended well. One fixture
// serves the whole class, so init lifts server faults before each test and each data row.
bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

QString cell(const QAbstractItemModel* m, int row, int column) { return m->index(row, column).data().toString(); }

// Holds after a failure as well as after a success, and for an empty status too, since only the
// beginning of the text is looked at.
bool loaded(const Panel& p) { return !p.status_label()->text().startsWith(QStringLiteral("loading")); }

}  // namespace

class TestCrrPanel : public QObject {
    Q_OBJECT
private slots:
    // A failure here makes Qt Test skip all the test functions, so none runs against a fixture
    // that did not start.
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    void init() { QVERIFY(fx_.clear_faults()); }
    void rows_as_ranked();
    void status_edges_data();
    void status_edges();
    void window_from_arguments_data();
    void window_from_arguments();
    void window_change_renames_the_dock();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
};

void TestCrrPanel::rows_as_ranked()
{
    auto p = std::make_unique<CrrPanel>(fx_.api());
    p->set_context(std::nullopt, {});
    p->detach();
    // The rows differ in what they lack: the first is complete and has its price as a string, the
    // second has no group or unit, the third has a null security and price and no date, and the
    // fourth has an empty code and a null change.
    Json rows = Json::array();
    rows.push_back({{"code", "HG"}, {"security_id", 5}, {"group", "Industrial metals"}, {"name", "Copper"}, {"currency", "USD"},
                    {"unit", "lb"}, {"last", "3.6215"}, {"change_pct", 2.5}, {"date", "2027-01-08"}});
    rows.push_back({{"code", "XAUUSD"}, {"security_id", 3}, {"name", "Gold"}, {"currency", "USD"}, {"last", 2087.04},
                    {"change_pct", 0.0}, {"date", "2027-01-10"}});
    rows.push_back({{"code", "XPTUSD"}, {"security_id", nullptr}, {"name", "Platinum"}, {"last", nullptr}, {"change_pct", -1.0}});
    rows.push_back({{"code", ""}, {"security_id", 9}, {"name", "Cocoa"}, {"currency", "GBP"}, {"change_pct", nullptr}});
    p->_render(Json{{"start", "2027-01-01"}, {"end", "2027-01-08"}, {"coverage", {{"with_data", 3}, {"entries", 4}}}, {"returns", rows}});

    auto* m = find_named<CrrModel>(p.get(), "returns");
    QCOMPARE(m->rowCount(), 4);
    // The first column is the place in the answer counted from 1. The string "3.6215" is cut to
    // two decimals, and 2.5 is already a percentage, so it prints as +2.50% and is not multiplied
    // by 100.
    const QStringList first{"1", "Industrial metals", "Copper (USD)", "lb", "3.62", "+2.50%", "2027-01-08"};
    for (int c = 0; c < first.size(); ++c) QCOMPARE(cell(m, 0, c), first[c]);
    QCOMPARE(m->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Chg%"));
    QCOMPARE(cell(m, 1, 5), QStringLiteral("+0.00%"));
    // Zero takes the plus sign and the gain colour, so the split between the colours lies below
    // zero, not at it.
    QCOMPARE(m->index(1, 5).data(Qt::ForegroundRole).value<QColor>(), QColor(UP_GREEN));
    QCOMPARE(m->index(2, 5).data(Qt::ForegroundRole).value<QColor>(), QColor(DOWN_RED));
    // A missing currency leaves its brackets empty, while a missing price or date becomes a dash.
    QCOMPARE(cell(m, 2, 2), QStringLiteral("Platinum ()"));
    QCOMPARE(cell(m, 2, 4), QStringLiteral("\u2014"));
    QCOMPARE(cell(m, 2, 6), QStringLiteral("\u2014"));
    // A line without history keeps the server's place, with no figure and no colour.
    QCOMPARE(cell(m, 3, 0), QStringLiteral("4"));
    QCOMPARE(cell(m, 3, 5), QStringLiteral("\u2014"));
    QVERIFY(!m->index(3, 5).data(Qt::ForegroundRole).isValid());
    QCOMPARE(m->index(0, 4).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));

    // Drills: lines with a security and a code only.
    QCOMPARE(m->command_at(0), QStringLiteral("HG:COMM GP"));
    // Row 2 has a code but no security, row 3 a security but no code, 4 is one past the end and -1
    // is what an invalid index reports. Each must give an empty command instead of reading outside
    // the rows.
    for (int row : {2, 3, 4, -1}) QCOMPARE(m->command_at(row), QString());
    QSignalSpy commands(p.get(), &Panel::command_requested);
    auto* view = find_named<QTableView>(p.get(), "returns_view");
    // Row 1 is the only one of the three with a command, so three double clicks must give one
    // signal. The count is read without a wait, so the panel has to emit inside the click handler.
    for (int row : {1, 2, 3}) emit view->doubleClicked(m->index(row, 0));
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands.at(0).at(0).toString(), QStringLiteral("XAUUSD:COMM GP"));
    QCOMPARE(p->status_label()->text(), QStringLiteral("2027-01-01 \u2192 2027-01-08 \u00b7 3/4 with data"));
}

void TestCrrPanel::status_edges_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("rows");
    QTest::newRow("no start") << R"({"end": "2027-01-08", "coverage": {"with_data": 1, "entries": 1}, "returns": [{"code": "HG"}]})"
                              << "\u2014 \u2192 2027-01-08 \u00b7 1/1 with data" << 1;
    // One row is present and yet the text says 0/0: the counts come from the coverage object and
    // are not worked out from the rows.
    QTest::newRow("no coverage") << R"({"start": "2027-01-01", "end": "2027-01-08", "returns": [{"code": "HG"}]})"
                                 << "2027-01-01 \u2192 2027-01-08 \u00b7 0/0 with data" << 1;
    // An empty list and an absent one read alike, and the message replaces the whole span even
    // though a start date is there.
    QTest::newRow("no rows") << R"({"start": "2027-01-01", "returns": []})" << "no commodity data ingested yet" << 0;
    QTest::newRow("no list") << R"({"start": "2027-01-01"})" << "no commodity data ingested yet" << 0;
}

void TestCrrPanel::status_edges()
{
    QFETCH(QString, answer);
    QFETCH(QString, status);
    QFETCH(int, rows);
    auto p = std::make_unique<CrrPanel>(fx_.api());
    p->detach();
    p->_render(Json::parse(answer.toStdString()));
    QCOMPARE(p->status_label()->text(), status);
    QCOMPARE(find_named<CrrModel>(p.get(), "returns")->rowCount(), rows);
    // Missing pieces of an answer are not an error, so none of these cases may colour the status.
    QVERIFY(!error_tone(*p));
}

void TestCrrPanel::window_from_arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("window");
    QTest::newRow("one month") << QStringList{"1M"} << "1M";
    QTest::newRow("any case") << QStringList{"ytd"} << "YTD";
    QTest::newRow("none") << QStringList{} << "1D";
    // An unknown window falls back to 1D without an error. The next row has a valid 1W in second
    // place and still gets 1D, so later arguments are not searched.
    QTest::newRow("not a window") << QStringList{"3Y"} << "1D";
    QTest::newRow("only the first counts") << QStringList{"GOLD", "1W"} << "1D";
    QTest::newRow("the first of several") << QStringList{"1W", "YTD"} << "1W";
}

void TestCrrPanel::window_from_arguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, window);
    auto p = fx_.open<CrrPanel>(QString(), {.args = args});
    QVERIFY(p);
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*p), 15000);
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    QCOMPARE(p->window(), window);
    QCOMPARE(p->display_title(), QStringLiteral("CRR ") + window);
    // The window went out lower-cased: the panel shows the span the server measured for it.
    const ServerProcess::Reply r =
        fx_.server().call("GET", QStringLiteral("/v1/commodities/returns?window=") + window.toLower(), {}, fx_.token());
    QCOMPARE(r.status, 200);
    const Json direct = Json::parse(r.body.toStdString());
    // The status opens with the start date, so a prefix check ties it to the server's answer
    // without repeating how the rest is worded.
    QVERIFY2(p->status_label()->text().startsWith(QString::fromStdString(direct["start"].get<std::string>())),
             qPrintable(p->status_label()->text()));
    QCOMPARE(find_named<CrrModel>(p.get(), "returns")->rowCount(), int(direct["returns"].size()));
}

void TestCrrPanel::window_change_renames_the_dock()
{
    auto p = fx_.open<CrrPanel>(QString(), {.args = {}, .size = {1500, 900}});
    QVERIFY(p);
    QVERIFY(fx_.wait_painted(*p, [&] { return loaded(*p); }));
    // Kept to tell the answer for the new window from the one already on screen.
    const QString one_day = p->status_label()->text();
    // The spy has to exist before the combo changes: the title signal is expected during
    // setCurrentText, and its count is read right after.
    QSignalSpy titles(p.get(), &Panel::title_changed);
    find_named<QComboBox>(p.get(), "window_box")->setCurrentText(QStringLiteral("YTD"));
    QCOMPARE(titles.size(), 1);
    QCOMPARE(titles.at(0).at(0).toString(), QStringLiteral("CRR YTD"));
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*p) && p->status_label()->text() != one_day, 15000);
    // The measured start may fall in the old year or the new one, so both pass. The year comes
    // from the server's clock, because the machine's own may differ.
    QVERIFY(p->status_label()->text().startsWith(QString::number(fx_.server().now().date().year() - 1)) ||
            p->status_label()->text().startsWith(QString::number(fx_.server().now().date().year())));
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("crr")));
}

void TestCrrPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("piece");
    // The rows fill the three columns above in order, and server_faults fetches them by the same
    // names. The wrong-types text is the panel's own wording for an answer it can't use.
    add_fault_rows("", {.wrong_types = "returns: unexpected answer"}, "/v1/commodities/returns");
}

void TestCrrPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, piece);
    auto p = fx_.open<CrrPanel>(QString(), {});
    QVERIFY(p);
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*p), 15000);
    const int rows = find_named<CrrModel>(p.get(), "returns")->rowCount();
    // With no rows at the start, the later check that the count is unchanged would prove nothing.
    QVERIFY(rows > 0);

    // Set only after a good load, so that the panel holds rows which the failure could wrongly
    // clear.
    QVERIFY(fx_.fault(path, kind));
    QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
    // This relies on the click putting "loading" in the status before it returns; otherwise the
    // wait would pass on the first answer's text.
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*p), 15000);
    QVERIFY2(p->status_label()->text().contains(piece), qPrintable(p->status_label()->text()));
    QVERIFY(error_tone(*p));
    QCOMPARE(find_named<CrrModel>(p.get(), "returns")->rowCount(), rows);  // the previous rows stay
    // The combo must stay usable after a failure, since choosing another window is a way to ask
    // again.
    QVERIFY(find_named<QComboBox>(p.get(), "window_box")->isEnabled());

    QVERIFY(fx_.clear_faults());
    // The panel was opened without arguments and so stands at 1D; 1W is a real change, which
    // setCurrentText needs in order to signal anything.
    find_named<QComboBox>(p.get(), "window_box")->setCurrentText(QStringLiteral("1W"));
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*p), 15000);
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
}

QTEST_MAIN(TestCrrPanel)
#include "test_crr_panel.moc"
