// QSCR: the scorecard's formats, colours and status pieces on answers handed to it (a signal
// out of 8, the F-score colours, the inputs of two periods, the M-score and accrual cells),
// then against the real stand-in on AAPL: both period choices, the grab, each fault of the
// switch (the boards emptied, the ribbon and rail marked stale, the controls still working)
// and a slower answer to an older choice that never paints over the current one.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "shell/command/security_summary.h"
#include "functions/company/qscr_panel.h"
#include "functions/company/stale_marks.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/shown_pairs.h"
#include "support/fault_rows.h"
#include "core/palette.h"
#include "widgets/look.h"
#include "widgets/stat_ribbon.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

namespace {

const QString DASH = QStringLiteral("\u2014");

// The tone is read from a dynamic property on the status label, not from a rendered colour, so
// these checks follow the role the panel gave the message and survive a change of palette.
bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

QString ribbon_value(const QscrPanel& p, const QString& key)
{
    for (const auto& [k, v] : find_named<StatRibbon>(&p, "statRibbon")->cells())
        if (k.compare(key, Qt::CaseInsensitive) == 0) return v;
    return QStringLiteral("<none>");
}

QString ribbon_colour(const QscrPanel& p, const QString& key)
{
    const auto cells = find_named<StatRibbon>(&p, "statRibbon")->cells();
    for (int i = 0; i < cells.size(); ++i)
        if (cells[i].first.compare(key, Qt::CaseInsensitive) == 0) return find_named<StatRibbon>(&p, "statRibbon")->value_colours().value(i);
    return QStringLiteral("<none>");
}

QString kv(const KvPairs& rows, const QString& key)
{
    for (const KvPair& r : rows)
        if (r.first->text() == key) return r.second->text();
    return QStringLiteral("<none>");
}

// The values come as JSON text so that each test chooses how a figure arrives: as a number, as a
// string such as "9e9", or not at all. Text that is not valid JSON throws here, before the panel
// sees anything.
Json period(const char* end, const char* values)
{
    return {{"period_end", end}, {"currency", "USD"}, {"values", Json::parse(values)}};
}

// An answer with the given Piotroski counts and two periods.
Json answer(int score, int computable, int total = 9)
{
    Json a = {{"symbol", "AAPL"}, {"period_type", "annual"}};
    // The newest period comes first. Revenue is in both periods, net income only in the first and
    // capex only in the second, as text, so the inputs board has to build its rows from the union
    // of the two.
    a["periods"] = Json::array({period("2025-09-30", R"({"revenue":4e11,"net_income":1e11})"),
                                period("2024-09-30", R"({"revenue":3.9e11,"capex":"9e9"})")});
    // The verdict is the same whatever the score, so a test that varies score and computable
    // changes just the counts.
    a["piotroski"] = {{"score", score}, {"computable", computable}, {"total", total}, {"verdict", "strong"}};
    // The signals cover the three outcomes: passed true, null and false. The null one names
    // long_term_debt twice, which shows whether repeats are merged, and the last belongs to a
    // group the board does not know and also lacks its current, prior and missing fields.
    a["piotroski"]["signals"] = Json::array(
        {{{"group", "profitability"}, {"label", "ROA positive"}, {"current", 0.12345}, {"prior", 98e6}, {"passed", true}, {"missing", Json::array()}},
         {{"group", "leverage"}, {"label", "LT debt fell"}, {"current", nullptr}, {"prior", 1.5}, {"passed", nullptr},
          {"missing", Json::array({"long_term_debt", "long_term_debt"})}},
         {{"group", "efficiency"}, {"label", "Asset turnover up"}, {"current", 0}, {"prior", 3}, {"passed", false}, {"missing", Json::array()}},
         {{"group", "other"}, {"label", "never shown"}, {"passed", true}}});
    // The explicit Json::array keeps the single index a list of one object, the shape a longer
    // list would have.
    a["beneish"] = {{"score", -2.31}, {"flagged", false},
                    {"indices", Json::array({{{"label", "DSRI"}, {"value", 1.0314}, {"coefficient", 0.92}, {"contribution", 0.9489}}})}};
    // The accrual ratio of 0.034 is printed in two places with different precision: +3.4% in the
    // ribbon and +3.40% in the accruals box.
    a["accruals"] = {{"accrual_ratio", 0.034}, {"total_accruals", 5e9}, {"cfo_to_net_income", 1.2}, {"fcf", 9e10}, {"average_assets", 3.5e11}};
    a["notes"] = Json::array({"a stored caveat"});
    return a;
}

}  // namespace

// Qt Test runs initTestCase once and init before each test function and each data row, so the
// tests share one fixture and its server but start without leftover faults. Tests on a detached
// panel call on_answer or on_failed themselves; those that open a panel through the fixture wait
// for real answers.
class TestQscrPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void signal_numbers_data();
    void signal_numbers();
    void f_score_colours_data();
    void f_score_colours();
    void card_from_an_answer();
    void failure_marks_the_rest_stale();
    void needs_a_symbol();
    void loads_aapl_both_periods();
    void server_faults_data();
    void server_faults();
    void slower_older_answer_never_paints();

private:
    // Each call builds a new panel and the caller owns it, so no figures or colours carry over
    // from one test or data row to the next.
    std::unique_ptr<QscrPanel> detached() { return detached_panel<QscrPanel>(fx_, QStringLiteral("AAPL:US")); }
    PanelFixture fx_;
};

// A failed check in initTestCase makes Qt Test skip the test functions, so a server that did not
// start shows up as one failure here and not as a time-out in each test.
void TestQscrPanel::initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }

// Faults live in the shared fixture and would outlast a test that returned early on a failed
// check; clearing them here keeps such a failure from spreading to the next test.
void TestQscrPanel::init() { QVERIFY(fx_.clear_faults()); }

void TestQscrPanel::signal_numbers_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    // The column is declared as QVariant, so each value is wrapped explicitly; Qt Test insists
    // that the streamed type matches the column type.
    QTest::newRow("millions") << QVariant(98e6) << "98.0";
    QTest::newRow("four decimals") << QVariant(0.12345) << "0.1235";
    QTest::newRow("trailing zeros go") << QVariant(1.5) << "1.5";
    QTest::newRow("zero") << QVariant(0.0) << "0";
    QTest::newRow("a raw count") << QVariant(3) << "3";
    QTest::newRow("decimal text") << QVariant(QStringLiteral("2.50")) << "2.5";
    QTest::newRow("non-finite text") << QVariant(QStringLiteral("1e999")) << DASH;
    QTest::newRow("missing") << QVariant() << DASH;
}

void TestQscrPanel::signal_numbers()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(qscr::fmt_signal(value), text);
}

// A full score counts as green even when only 8 of the 9 signals could be computed. With nothing
// computable the score of 0 is lower than the 1 that turns red, yet it stays plain, because no
// signal has failed.
void TestQscrPanel::f_score_colours_data()
{
    QTest::addColumn<int>("score");
    QTest::addColumn<int>("computable");
    QTest::addColumn<QString>("colour");
    QTest::newRow("8 of 8 green") << 8 << 8 << UP_GREEN;
    QTest::newRow("1 of 9 red") << 1 << 9 << DOWN_RED;
    QTest::newRow("5 of 9 plain") << 5 << 9 << WHITE;
    QTest::newRow("0 computable plain") << 0 << 0 << WHITE;
}

void TestQscrPanel::f_score_colours()
{
    QFETCH(int, score);
    QFETCH(int, computable);
    QFETCH(QString, colour);
    auto p = detached();
    p->on_answer(answer(score, computable));
    QCOMPARE(ribbon_colour(*p, QStringLiteral("F-score")), colour);
}

void TestQscrPanel::card_from_an_answer()
{
    auto p = detached();
    p->on_answer(answer(6, 8));
    // The pieces appear in a fixed order: the reduced denominator with the missing input named
    // once although it was sent twice, then the stored note, then the period count with the end
    // date of the first period.
    QCOMPARE(p->status_label()->text(),
             QStringLiteral("F-score is out of 8, not 9 \u2014 no long_term_debt filed \u00b7 a stored caveat \u00b7 "
                            "2 annual periods to 2025-09-30"));
    QVERIFY(!error_tone(*p));
    // Two cells share the computable count: signals shows it against the total, 8 of 9, while the
    // F-score uses it as the denominator, 6 of 8.
    QCOMPARE(ribbon_value(*p, QStringLiteral("signals")), QStringLiteral("8 of 9"));
    QCOMPARE(ribbon_value(*p, QStringLiteral("F-score")), QStringLiteral("6 of 8"));
    QCOMPARE(ribbon_value(*p, QStringLiteral("M-score")), QStringLiteral("-2.31"));
    QCOMPARE(ribbon_value(*p, QStringLiteral("vs cutoff")), QStringLiteral("clear"));
    QCOMPARE(ribbon_colour(*p, QStringLiteral("vs cutoff")), UP_GREEN);
    QCOMPARE(ribbon_value(*p, QStringLiteral("accruals")), QStringLiteral("+3.4%"));
    // A positive ratio means earnings ran ahead of cash, so +3.4% is red; the negative case
    // further down is plain, not green.
    QCOMPARE(ribbon_colour(*p, QStringLiteral("accruals")), DOWN_RED);
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "accruals_box")), QStringLiteral("Accrual ratio")), QStringLiteral("+3.40%"));
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "coverage_box")), QStringLiteral("Periods")), QStringLiteral("2 annual"));
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "coverage_box")), QStringLiteral("Basis")), QStringLiteral("beginning-of-year assets"));

    // Bands in group order, the unknown group left out; a blank signal muted, never red.
    BoardModel* m = find_named<BoardModel>(p.get(), "model");
    // Three known groups with one signal each make six rows: bands at 0, 2 and 4, their signals at
    // 1, 3 and 5. A fourth group let through would raise the count.
    QCOMPARE(m->rowCount(), 6);
    QVERIFY(m->is_section(0) && m->is_section(2) && m->is_section(4));
    QCOMPARE(m->index(1, 1).data().toString(), QStringLiteral("0.1235"));
    QCOMPARE(m->index(1, 2).data().toString(), QStringLiteral("98.0"));
    // A null outcome is a dash in the muted colour, which keeps "could not be computed" apart from
    // the red "fail" of row 5.
    QCOMPARE(m->index(3, 3).data().toString(), DASH);
    QCOMPARE(m->index(3, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(MUTED));
    QCOMPARE(m->index(3, 4).data().toString(), QStringLiteral("long_term_debt"));
    QCOMPARE(m->index(5, 3).data().toString(), QStringLiteral("fail"));
    QCOMPARE(m->index(5, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(DOWN_RED));

    // Two periods: "−2" all dashes, and rows present in neither period left out.
    BoardModel* in = find_named<BoardModel>(p.get(), "inputs_model");
    // Net income and capex each appear in just one period, and capex is a string, but both still
    // earn a row.
    QCOMPARE(in->rowCount(), 3);  // revenue, net income, capex
    for (int r = 0; r < in->rowCount(); ++r) QCOMPARE(in->index(r, 3).data().toString(), DASH);
    QCOMPARE(find_named<BoardModel>(p.get(), "beneish_model")->index(0, 2).data().toString(), QStringLiteral("+0.920"));

    // A negative accrual ratio is plain; no periods turns the status to the error colour.
    Json a = answer(5, 9);
    // The same panel takes this second answer, so the red left by the first must be replaced as
    // well as the text.
    a["accruals"]["accrual_ratio"] = -0.02;
    a["periods"] = Json::array();
    p->on_answer(a);
    QCOMPARE(ribbon_value(*p, QStringLiteral("accruals")), QStringLiteral("-2.0%"));
    QCOMPARE(ribbon_colour(*p, QStringLiteral("accruals")), WHITE);
    // Only the ending is compared, since the stored note is still in this answer and other pieces
    // may come before it.
    QVERIFY(p->status_label()->text().endsWith(QStringLiteral("no normalized statements for this name")));
    QVERIFY(error_tone(*p));
}

// The good answer goes in first because staleness needs earlier figures to mark. The failure then
// splits the card: the boards are emptied and the export yields nothing, while the ribbon and
// boxes keep their numbers in muted form. A second good answer must undo all of that.
void TestQscrPanel::failure_marks_the_rest_stale()
{
    auto p = detached();
    p->on_answer(answer(6, 8));
    p->on_failed(QStringLiteral("500: injected fault"));
    QCOMPARE(p->status_label()->text(), QStringLiteral("scorecard unavailable (500: injected fault)"));
    QVERIFY(error_tone(*p));
    QCOMPARE(find_named<BoardModel>(p.get(), "model")->rowCount(), 0);
    QCOMPARE(find_named<BoardModel>(p.get(), "inputs_model")->rowCount(), 0);
    QVERIFY(!p->export_content());
    // The earlier figures stay, muted, under a stale caption.
    QCOMPARE(ribbon_value(*p, QStringLiteral("signals")), QStringLiteral("8 of 9"));
    QCOMPARE(ribbon_colour(*p, QStringLiteral("F-score")), MUTED);
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "accruals_box")), QStringLiteral("Accrual ratio")), QStringLiteral("+3.40%"));
    QCOMPARE(find_named<SectionBox>(p.get(), "accruals_box")->caption_label()->text(), STALE_CAPTION);
    // The next answer is current again.
    p->on_answer(answer(6, 8));
    QVERIFY(find_named<SectionBox>(p.get(), "accruals_box")->caption_label()->text().isEmpty());
    QVERIFY(p->export_content());
}

void TestQscrPanel::needs_a_symbol()
{
    // This panel is built directly and given an empty context, the state of a command typed
    // without a symbol. The hint is shown in the error tone and the title carries the mnemonic
    // alone.
    QscrPanel p(fx_.api());
    p.set_context(std::nullopt);
    QCOMPARE(p.status_label()->text(), QStringLiteral("QSCR needs a symbol \u2014 try \u201cEQNR:OL QSCR\u201d"));
    QVERIFY(error_tone(p));
    QCOMPARE(p.display_title(), QStringLiteral("QSCR"));
}

void TestQscrPanel::loads_aapl_both_periods()
{
    auto p = fx_.open<QscrPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    QVERIFY(fx_.wait_painted(*p, [&] { return p->payload().has_value(); }));
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    QVERIFY2(p->status_label()->text().contains(QStringLiteral(" annual periods to ")), qPrintable(p->status_label()->text()));
    // Ten rows mean at least seven signals under the three bands, which leaves room for a signal
    // the server does not send.
    QVERIFY(find_named<BoardModel>(p.get(), "model")->rowCount() >= 10);  // three bands and the signals
    QCOMPARE(ribbon_value(*p, QStringLiteral("symbol")), QStringLiteral("AAPL"));
    // isHidden reports whether the box itself was hidden, so the check does not depend on the
    // state of its parent widgets.
    QVERIFY(!find_named<SectionBox>(p.get(), "beneish_box")->isHidden() && !find_named<SectionBox>(p.get(), "inputs_box")->isHidden());
    QCOMPARE(p->display_title(), QStringLiteral("QSCR AAPL"));
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("qscr_aapl")));

    // The counter is read before the change because picking another period raises it within the
    // setCurrentText call. A rise of exactly one shows that one choice starts one load, not two.
    const int before = p->generation();
    find_named<QComboBox>(p.get(), "period_box")->setCurrentText(QStringLiteral("quarterly"));
    QCOMPARE(p->generation(), before + 1);
    // The wording names the period type, so the annual status still on screen cannot satisfy this
    // wait.
    QTRY_VERIFY_WITH_TIMEOUT(p->status_label()->text().contains(QStringLiteral(" quarterly periods to ")), 15000);
    QCOMPARE(p->payload()->period_type, QStringLiteral("quarterly"));
}

void TestQscrPanel::server_faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // The lead and the closing bracket are the wrapper the panel puts round a reason, as in
    // "scorecard unavailable (500: injected fault)".
    add_fault_rows("",
                   {.wrong_types = "scorecard unavailable (malformed answer)", .lead = "scorecard unavailable (",
                    .path = "/v1/", .close = ")"});
}

// The order matters: a healthy annual load first, so there is something to go stale, then the
// fault on this security's quality path, then a period change to send the request that meets it.
void TestQscrPanel::server_faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto p = fx_.open<QscrPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    QTRY_VERIFY_WITH_TIMEOUT(p->payload().has_value(), 15000);
    QVERIFY(fx_.fault(QStringLiteral("/v1/securities/%1/quality").arg(*p->security()->id()), kind));
    find_named<QComboBox>(p.get(), "period_box")->setCurrentText(QStringLiteral("quarterly"));
    QTRY_VERIFY2_WITH_TIMEOUT(p->status_label()->text().startsWith(status), qPrintable(p->status_label()->text()), 15000);
    QVERIFY(error_tone(*p));
    QCOMPARE(find_named<BoardModel>(p.get(), "model")->rowCount(), 0);
    QCOMPARE(find_named<SectionBox>(p.get(), "coverage_box")->caption_label()->text(), STALE_CAPTION);
    QVERIFY(find_named<QComboBox>(p.get(), "period_box")->isEnabled() && find_named<QPushButton>(p.get(), "reload_button")->isEnabled());

    QVERIFY(fx_.clear_faults());
    // Reload is pressed without touching the period box again, so the quarterly status below also
    // shows that the choice made during the fault was kept.
    QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(p->payload().has_value(), 15000);
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    QVERIFY(p->status_label()->text().contains(QStringLiteral(" quarterly periods to ")));
    QVERIFY(find_named<SectionBox>(p.get(), "coverage_box")->caption_label()->text().isEmpty());
    QVERIFY(find_named<BoardModel>(p.get(), "model")->rowCount() > 0);
}

void TestQscrPanel::slower_older_answer_never_paints()
{
    // The held answer outlasts the short read time-out of the fault cases; give it room here.
    fx_.api().set_timeouts_for_testing(3.0, 5.0);
    // A failed check returns from the function at once, so the restore sits in a scope guard; the
    // fixture is shared and init resets faults, not time-outs.
    const auto restore = qScopeGuard([this] { fx_.api().set_timeouts_for_testing(3.0, 1.0); });
    auto p = fx_.open<QscrPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    QTRY_VERIFY_WITH_TIMEOUT(p->payload().has_value(), 15000);
    const QString path = QStringLiteral("/v1/securities/%1/quality").arg(*p->security()->id());
    const QByteArray logged = (path + QStringLiteral(" 200")).toUtf8();
    // Answers already logged for this path are counted first, because the opening load has written
    // at least one. Two more than this number then means that both the stalled and the current
    // answer have been sent.
    const int served = int(fx_.server().output().count(logged));
    // The stall must be set before the two period changes: it applies once, and the quarterly
    // request, sent first, has to be the one that takes it.
    QVERIFY(stall_once(fx_, path, 1500));
    find_named<QComboBox>(p.get(), "period_box")->setCurrentText(QStringLiteral("quarterly"));
    find_named<QComboBox>(p.get(), "period_box")->setCurrentText(QStringLiteral("annual"));
    QTRY_VERIFY_WITH_TIMEOUT(p->status_label()->text().contains(QStringLiteral(" annual periods to ")), 15000);
    // Once the stand-in has sent the stalled quarterly answer, an answer to a later request
    // arrives after it: by then the older answer has been dropped.
    QTRY_VERIFY_WITH_TIMEOUT(int(fx_.server().output().count(logged)) >= served + 2, 15000);
    // A separate panel makes the later request, so p's own load state is left alone while the test
    // waits for proof that the older answer has come and gone.
    Panel probe(fx_.api());
    bool answered = false;
    fx_.api().get(probe, QStringLiteral("/v1/auth/me"), [&](const Json&) { answered = true; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);
    // Both the stored payload and the status text are checked, since a late answer could replace
    // one without the other.
    QCOMPARE(p->payload()->period_type, QStringLiteral("annual"));
    QVERIFY(p->status_label()->text().contains(QStringLiteral(" annual periods to ")));
}

// Supplies main and the application object. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestQscrPanel)
#include "test_qscr_panel.moc"
