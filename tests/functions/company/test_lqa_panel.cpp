// LQA: the notional parser, the board's formats and thresholds, the ribbon's units and the
// status caveats on answers handed to it; then against the real stand-in on AAPL: the four
// windows, the request the toolbar makes (a typed notional, the participation as a fraction,
// nothing for a notional that is not a positive number), the grab, and every fault of the
// switch with the rail and ribbon marked stale and the controls still working.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "shell/command/security_summary.h"
#include "functions/company/lqa_panel.h"
#include "functions/company/stale_marks.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/client/shown_pairs.h"
#include "support/fault_rows.h"
#include "core/palette.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/stat_ribbon.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

namespace {

// The em dash the tests expect where a figure is missing; ribbon cells add their unit to it, as in
// "— bp".
const QString DASH = QStringLiteral("\u2014");

// The tone is read from a dynamic property and not from a painted colour. A label whose property
// was never set gives an empty string, which counts as no error.
bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

QString kv(const KvPairs& rows, const QString& key)
{
    for (const KvPair& r : rows)
        if (r.first->text() == key) return r.second->text();
    return QStringLiteral("<none>");
}

// Builds one window of an answer. The figures that matter to a threshold are parameters, and zero,
// amihud and days are Json so that a test can pass nullptr for a missing one. The rest is fixed
// and mixes numbers with text ("9.1e9"), so the panel has to take both.
Json window(const char* label, Json zero, Json amihud, Json days, int pairs, int usable)
{
    return {{"label", label},        {"sessions", 251},          {"last_day", "2025-12-26"}, {"adv_volume", 51234567},
            {"adv_turnover", 9.87e9}, {"median_turnover", "9.1e9"}, {"zero_volume_pct", zero}, {"float_turnover", 0.0034},
            {"amihud", amihud},       {"spread_proxy", 0.00123},  {"spread_pairs", pairs},    {"spread_usable", usable},
            {"days_to_liquidate", days}};
}

// Wraps the windows in a whole answer. Participation is text and notional a number, and float_asof
// is null. The single note is in each answer built here, so "a stored caveat" appears in each
// status line expected of them.
Json answer(Json windows)
{
    return {{"symbol", "AAPL"},       {"currency", "USD"},     {"shares_source", "outstanding"},
            {"shares_base", 1.5e10},  {"float_asof", nullptr}, {"notional", 1000000},
            {"participation", "0.2"}, {"windows", windows},    {"notes", Json::array({"a stored caveat"})}};
}

// What the assumptions block says the answer was asked with.
QString assumed(const LqaPanel& p, const char* key)
{
    // This reads the labels of the block and not the toolbar's combo boxes, so a new toolbar
    // choice passes a check only once the block itself has been refilled.
    return kv(shown_pairs(find_named<SectionBox>(p, "assumptions_box")), QString::fromLatin1(key));
}

}  // namespace

// Qt Test runs the private slots in the order declared and calls a slot once per row of the slot
// with the same name plus _data. The tests of formats and caveats hand answers to a detached panel
// through on_answer(); the loading and fault tests open a panel on the fixture's server and wait
// for its status line to settle.
class TestLqaPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void notional_text_data();
    void notional_text();
    void board_formats_and_thresholds();
    void thin_spread_and_empty();
    void needs_a_symbol();
    void loads_aapl_and_asks_with_the_toolbar();
    void server_faults_data();
    void server_faults();

private:
    std::unique_ptr<LqaPanel> detached() { return detached_panel<LqaPanel>(fx_, QStringLiteral("AAPL:US")); }
    // One fixture serves the whole class, so a fault switched on by one row would still be on in
    // the next without init(). Panels are locals of their tests and are gone before the fixture
    // whose api() they use.
    PanelFixture fx_;
};

// A failure here stops the run: Qt Test skips the test functions when initTestCase() fails.
void TestLqaPanel::initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }

// Runs before each test function and each data row. QVERIFY returns from the test at the first
// failure, so server_faults() may never reach its own clear_faults(); this keeps that failure from
// spreading to later rows.
void TestLqaPanel::init() { QVERIFY(fx_.clear_faults()); }

void TestLqaPanel::notional_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");  // 0: none
    // The separators are dropped before parsing: "2,500,000" gives 2500000, and the next row does
    // the same with blanks, leading and trailing ones included.
    QTest::newRow("grouped") << "2,500,000" << 2.5e6;
    QTest::newRow("blanks") << " 1 000 000 " << 1e6;
    QTest::newRow("decimal") << "1e6" << 1e6;
    // From here down no row yields a usable notional. Zero and negative numbers parse well but are
    // not positive.
    QTest::newRow("zero") << "0" << 0.0;
    QTest::newRow("negative") << "-5" << 0.0;
    QTest::newRow("text") << "lots" << 0.0;
    // "inf" and "nan" are words a number parser may accept, and 1e999 lies beyond the largest
    // double (about 1.8e308), so being parseable is not enough: the result must be finite too.
    QTest::newRow("inf") << "inf" << 0.0;
    QTest::newRow("overflow") << "1e999" << 0.0;
    QTest::newRow("nan") << "nan" << 0.0;
}

void TestLqaPanel::notional_text()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    const std::optional<double> v = parse_notional(text);
    // A refused text comes back as an empty optional, which value_or turns into the 0 the rows use
    // for none. An infinity or NaN that slipped through would not equal 0 and would fail here.
    QCOMPARE(v.value_or(0.0), value);
}

// The four windows are chosen to sit on either side of the panel's limits, so a changed comparison
// or rounding shows up as a wrong text or colour in one cell.
void TestLqaPanel::board_formats_and_thresholds()
{
    auto p = detached();
    // The pairs to watch: zero-volume share 0.05 against 0.049, days 5.0 against 5.01, Amihud
    // 999.5 against 1234.4, and days 99.94 against 123.4. The second window has no spread pairs
    // and the third has nulls.
    p->on_answer(answer(Json::array({window("1M", 0.05, 999.5, 5.0, 20, 18), window("3M", 0.049, 1234.4, 5.01, 0, 0),
                                     window("6M", nullptr, nullptr, 99.94, 120, 100), window("1Y", 0.0, 0.5, 123.4, 251, 200)})));
    BoardModel* m = find_named<BoardModel>(p.get(), "model");
    QCOMPARE(m->rowCount(), 4);
    QCOMPARE(m->index(0, 2).data().toString(), QStringLiteral("51,234,567"));
    QCOMPARE(m->index(0, 5).data().toString(), QStringLiteral("5.0"));
    // The limit itself already counts as high: 0.05, shown as 5.0, is red, while 0.049 in the next
    // row stays white.
    QCOMPARE(m->index(0, 5).data(Qt::ForegroundRole).value<QColor>(), QColor(DOWN_RED));
    QCOMPARE(m->index(1, 5).data(Qt::ForegroundRole).value<QColor>(), QColor(WHITE));
    // A null share is muted, so a missing figure does not look like a low one.
    QCOMPARE(m->index(2, 5).data(Qt::ForegroundRole).value<QColor>(), QColor(MUTED));
    // A fraction shown as a percentage with three decimals: 0.0034 times 100 is 0.340.
    QCOMPARE(m->index(0, 6).data().toString(), QStringLiteral("0.340"));
    // Small Amihud values keep four decimals; the larger one in the next row, 1234.4, is rounded
    // to a whole number and grouped.
    QCOMPARE(m->index(0, 7).data().toString(), QStringLiteral("999.5000"));
    QCOMPARE(m->index(1, 7).data().toString(), QStringLiteral("1,234"));
    // The spread is shown in basis points: 0.00123 times 10,000 is 12.3, rounded to 12.
    QCOMPARE(m->index(0, 8).data().toString(), QStringLiteral("12"));
    QCOMPARE(m->index(0, 9).data().toString(), QStringLiteral("18 of 20"));
    // With no pairs at all the cell is a dash and not "0 of 0".
    QCOMPARE(m->index(1, 9).data().toString(), DASH);
    QCOMPARE(m->index(0, 10).data().toString(), QStringLiteral("5.0"));
    // Here the limit falls on the good side: 5.0 days is still green and 5.01 is red, the opposite
    // of the zero-volume share, where the limit itself is red.
    QCOMPARE(m->index(0, 10).data(Qt::ForegroundRole).value<QColor>(), QColor(UP_GREEN));
    QCOMPARE(m->index(1, 10).data(Qt::ForegroundRole).value<QColor>(), QColor(DOWN_RED));
    // 99.94 keeps one decimal and reads 99.9, while 123.4 in the next row loses it.
    QCOMPARE(m->index(2, 10).data().toString(), QStringLiteral("99.9"));
    QCOMPARE(m->index(3, 10).data().toString(), QStringLiteral("123"));

    // The same shares_source, "outstanding", reads "shares outstanding" in the rail and plain
    // "outstanding" in the ribbon further down.
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "float_box")), QStringLiteral("Float source")), QStringLiteral("shares outstanding"));
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "float_box")), QStringLiteral("Shares")), QStringLiteral("15,000,000,000"));
    // The answer carries participation as the text "0.2", so it has to be parsed before it can be
    // shown as 20%.
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "assumptions_box")), QStringLiteral("Participation")), QStringLiteral("20%"));
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "assumptions_box")), QStringLiteral("Notional")), QStringLiteral("1,000,000"));
    const auto cells = find_named<StatRibbon>(p.get(), "statRibbon")->cells();
    // Only the first window, 1M, has a share that reads 5.0%, so this also pins which window the
    // ribbon takes it from. value() gives a default pair when the index is out of range, so a
    // ribbon with too few cells fails the comparison and does not crash.
    QCOMPARE(cells.value(3).second, QStringLiteral("5.0%"));
    QCOMPARE(find_named<StatRibbon>(p.get(), "statRibbon")->value_colours().value(3), DOWN_RED);
    QCOMPARE(cells.value(4).second, QStringLiteral("12 bp"));
    QCOMPARE(cells.value(7).second, QStringLiteral("outstanding"));
    QCOMPARE(cells.value(8).second, QStringLiteral("251"));
    // The note comes before the session count. No caveat about a thin spread appears, since each
    // window that has pairs has well over half of them usable (18 of 20, 100 of 120, 200 of 251).
    QCOMPARE(p->status_label()->text(), QStringLiteral("a stored caveat \u00b7 251 sessions to 2025-12-26"));
}

void TestLqaPanel::thin_spread_and_empty()
{
    auto p = detached();
    // 100 of 251 is about 40 percent of the pairs, which brings the caveat, and it goes ahead of
    // the stored note.
    p->on_answer(answer(Json::array({window("1Y", 0.0, 1.0, 1.0, 251, 100)})));
    QCOMPARE(p->status_label()->text(),
             QStringLiteral("spread thin: 100 of 251 pairs usable \u00b7 a stored caveat \u00b7 251 sessions to 2025-12-26"));
    // 126 is the smallest count above half of 251, and it brings no caveat. The same panel is used
    // again, so this also checks that the earlier caveat does not linger.
    p->on_answer(answer(Json::array({window("1Y", 0.0, 1.0, 1.0, 251, 126)})));
    QVERIFY(!p->status_label()->text().startsWith(QStringLiteral("spread thin")));

    // An answer without windows is well formed but has nothing to show: the board empties, the
    // line turns to the error tone, and the note is still passed on.
    p->on_answer(answer(Json::array()));
    QCOMPARE(find_named<BoardModel>(p.get(), "model")->rowCount(), 0);
    QCOMPARE(p->status_label()->text(), QStringLiteral("a stored caveat \u00b7 no stored bars for this name"));
    QVERIFY(error_tone(*p));
    const auto cells = find_named<StatRibbon>(p.get(), "statRibbon")->cells();
    // The unit stays beside the dash, with the same spacing as beside a figure: a blank before m
    // and bp, none before the percent sign.
    QCOMPARE(cells.value(1).second, QStringLiteral("\u2014 m"));
    QCOMPARE(cells.value(3).second, QStringLiteral("\u2014%"));
    QCOMPARE(cells.value(4).second, QStringLiteral("\u2014 bp"));
    // With no rows there is nothing to export, so the result tests as false.
    QVERIFY(!p->export_content());
}

void TestLqaPanel::needs_a_symbol()
{
    // Built directly and not through detached(), since that helper gives the panel a symbol.
    LqaPanel p(fx_.api());
    p.set_context(std::nullopt);
    QCOMPARE(p.status_label()->text(), QStringLiteral("LQA needs a symbol \u2014 try \u201cEQNR:OL LQA\u201d"));
    QVERIFY(error_tone(p));
    QCOMPARE(p.display_title(), QStringLiteral("LQA"));
}

void TestLqaPanel::loads_aapl_and_asks_with_the_toolbar()
{
    auto p = fx_.open<LqaPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    // Waits until the panel is painted as well as loaded, since the picture grabbed below is taken
    // from it.
    QVERIFY(fx_.wait_painted(*p, [&] { return load_landed(p->status_label()); }));
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    QCOMPARE(find_named<BoardModel>(p.get(), "model")->rowCount(), 4);
    // The notional and the participation a fresh panel asks with when nobody has touched the
    // toolbar.
    QCOMPARE(assumed(*p, "Notional"), QStringLiteral("1,000,000"));
    QCOMPARE(assumed(*p, "Participation"), QStringLiteral("20%"));
    QVERIFY(p->status_label()->text().contains(QStringLiteral(" sessions to ")));
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("lqa_aapl")));

    // A typed notional asks at once, with the participation as a fraction.
    find_named<QComboBox>(p.get(), "participation_box")->setCurrentText(QStringLiteral("5"));
    QLineEdit* edit = find_named<QComboBox>(p.get(), "notional_box")->lineEdit();
    // Selecting the old text first makes the typed keys replace it; otherwise they would be
    // inserted into the notional already there.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("2,500,000"));
    // The load must have landed and the block must show the new notional. The first alone could
    // still hold for the earlier load, and the text passes through shorter numbers such as "2"
    // while it is typed.
    QTRY_VERIFY_WITH_TIMEOUT(load_landed(p->status_label()) && assumed(*p, "Notional") == QStringLiteral("2,500,000"), 15000);
    // The toolbar offers a plain 5 and the answer's fraction comes back as 5%. Had the 5 been sent
    // as it stands, the block would show a far larger share.
    QCOMPARE(assumed(*p, "Participation"), QStringLiteral("5%"));

    // Text that is no positive number asks nothing; "reload" says so and keeps the board.
    const int generation = p->generation();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("-1"));
    // The counter was read after the last load had settled, so an equal value means that neither
    // "-" nor "-1" started a new ask.
    QCOMPARE(p->generation(), generation);
    QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
    QCOMPARE(p->status_label()->text(), QStringLiteral("notional must be a positive number"));
    QVERIFY(error_tone(*p));
    QCOMPARE(find_named<BoardModel>(p.get(), "model")->rowCount(), 4);
}

void TestLqaPanel::server_faults_data()
{
    // Qt Test matches a row's values to its columns by position, so these two must stay in the
    // order in which add_fault_rows() supplies them.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    add_fault_rows("",
                   {.wrong_types = "liquidity unavailable (malformed answer)", .lead = "liquidity unavailable (",
                    .path = "/v1/", .close = ")"});
}

void TestLqaPanel::server_faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto p = fx_.open<LqaPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    // The first load must finish before the fault is switched on, or it would be the one to fail
    // and there would be no earlier answer to mark stale.
    QTRY_VERIFY_WITH_TIMEOUT(load_landed(p->status_label()), 15000);
    QVERIFY(!error_tone(*p));
    // The path holds the security's own id, which is taken from the open panel, so the fault hits
    // the liquidity request of this security alone.
    QVERIFY(fx_.fault(QStringLiteral("/v1/securities/%1/liquidity").arg(*p->security()->id()), kind));
    // Changing the participation is what sends the request that meets the fault; no reload is
    // clicked.
    find_named<QComboBox>(p.get(), "participation_box")->setCurrentText(QStringLiteral("30"));
    QTRY_VERIFY2_WITH_TIMEOUT(p->status_label()->text().startsWith(status), qPrintable(p->status_label()->text()), 15000);
    QVERIFY(error_tone(*p));
    // A failure empties the board, while the rail keeps its rows and is marked by its caption.
    QCOMPARE(find_named<BoardModel>(p.get(), "model")->rowCount(), 0);
    QCOMPARE(find_named<SectionBox>(p.get(), "float_box")->caption_label()->text(), STALE_CAPTION);
    QVERIFY(find_named<QComboBox>(p.get(), "notional_box")->isEnabled() && find_named<QComboBox>(p.get(), "participation_box")->isEnabled() && find_named<QPushButton>(p.get(), "reload_button")->isEnabled());

    // The fault has to be cleared before the click, or the reload would meet it again.
    QVERIFY(fx_.clear_faults());
    QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(load_landed(p->status_label()), 15000);
    QVERIFY(!error_tone(*p));
    // The 30 was chosen for the request that failed. It is still in the toolbar and goes out with
    // the reload, so the failure did not reset the control.
    QCOMPARE(assumed(*p, "Participation"), QStringLiteral("30%"));
    // A good answer also has to take the stale mark away.
    QVERIFY(find_named<SectionBox>(p.get(), "float_box")->caption_label()->text().isEmpty());
    QCOMPARE(find_named<BoardModel>(p.get(), "model")->rowCount(), 4);
}

// QTEST_MAIN supplies main() with the application object that widgets need. The moc file is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestLqaPanel)
#include "test_lqa_panel.moc"
