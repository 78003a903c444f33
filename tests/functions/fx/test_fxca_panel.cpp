// FXCA: the board, rail, ribbon, chart and status on a scripted carry answer (a differential of
// exactly zero, a tie for the widest, legs without a 3M figure, legs that disagree, a pair
// without a base code, one policy series failed and one all unreadable, then two failed after
// a lookback change); then against the real stand-in, and the fault switch on the board's and
// a policy series' paths.
#include <QtTest>

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include "core/api_client.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "functions/fx/fxca_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/fake_server.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/fault_rows.h"
#include "widgets/board_model.h"
#include "widgets/multi_line_chart.h"

using namespace functions::fx;

namespace {

// Five pairs, each with its own case. USD/EUR and EUR/NOK tie at a size of 2.0; USD/GBP has a
// policy difference of zero and a note in place of a market figure; EUR/NOK's two legs differ in
// sign (2.0 against -0.1); NOK/CAD has an empty "trailing"; the last has no base. Some numbers are
// strings.
const QByteArray CARRY = R"({"date":"2026-12-18","sessions":1234,"currencies":["USD","EUR","GBP","NOK","CAD"],
 "policy":[{"key":"US.POLICY_RATE","currency":"USD"},{"key":"EA.POLICY_RATE","currency":"EUR"},
           {"key":"GB.POLICY_RATE","currency":"GBP"},{"key":"NO.POLICY_RATE","currency":"NOK"},
           {"key":"CA.POLICY_RATE","currency":"CAD"}],
 "pairs":[
  {"base":"USD","quote":"EUR","spot":0.9259,"change_1d_pct":0.1,"policy_diff":-2.0,"market_diff":-1.8,"vol_pct":8,
   "carry_to_vol":-0.25,"trailing":{"carry_pct":-2.0,"spot_pct":1.0,"total_pct":-1.0}},
  {"base":"USD","quote":"GBP","spot":"0.7874","policy_diff":0,"market_diff":null,"market_note":"no GBP curve",
   "vol_pct":7,"carry_to_vol":0,"trailing":{"carry_pct":0,"spot_pct":-3.0,"total_pct":-3.0}},
  {"base":"EUR","quote":"NOK","spot":11.55,"policy_diff":2.0,"market_diff":-0.1,"vol_pct":"9.5","carry_to_vol":"0.5",
   "trailing":{"carry_pct":2.0,"spot_pct":5.0,"total_pct":7.0}},
  {"base":"NOK","quote":"CAD","spot":0.1234,"policy_diff":"-1.5","market_diff":-1.2,"vol_pct":10,"carry_to_vol":-0.1,
   "trailing":{}},
  {"quote":"CAD","spot":1.7,"policy_diff":null}]})";

// Two of the four observations are readable, one of them a string, and they come newest first; the
// others have a bad date or a null value. With level 4.0 the readable values are 4 and 4.5. The
// "%" of the unit has no digit after it, so arg() leaves it alone.
QByteArray observations(double level)
{
    return QStringLiteral(R"({"key":"K","unit":"%","observations":[{"date":"2026-01-02","value":%1},
        {"date":"2025-06-02","value":"%2"},{"date":"bad","value":1},{"date":"2026-06-01","value":null}]})")
        .arg(level)
        .arg(level + 0.5)
        .toUtf8();
}

QString cell(const QAbstractItemModel* m, int r, int c) { return m->index(r, c).data().toString(); }

// The block is part of the lookup because one pair can stand in several boxes: EUR/NOK is in both
// widest_box and ratio_box, with different figures.
QString kv(const QWidget& p, const char* block, const QString& key) { return kv_value(*find_named<QWidget>(p, block), key); }

}  // namespace

// scripted_board() checks exact figures against its own FakeServer; the other tests share the
// server behind fx_ and check counts, status texts and recovery.
class TestFxcaPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    void init() { QVERIFY(fx_.clear_faults()); }
    void scripted_board();
    void loads_from_the_stand_in();
    void faults_data();
    void faults();

private:
    PanelFixture fx_;
};

void TestFxcaPanel::scripted_board()
{
    using Answer = FakeServer::Answer;
    FakeServer fake;
    QVERIFY(fake.listening());
    fake.answer(QStringLiteral("/v1/fx/carry"), Answer{200, CARRY});
    const QByteArray down = R"({"detail":"down"})";
    fake.answer(QStringLiteral("/v1/macro/series/US.POLICY_RATE/observations"), Answer{200, observations(4.0)});
    fake.answer(QStringLiteral("/v1/macro/series/EA.POLICY_RATE/observations"), Answer{200, observations(2.0)});
    // Two answers in order: the first load gets the series and the load after the lookback change
    // gets the 500. The paths with a single answer repeat it.
    fake.answer(QStringLiteral("/v1/macro/series/GB.POLICY_RATE/observations"),
                {Answer{200, observations(4.5)}, Answer{500, down}});
    fake.answer(QStringLiteral("/v1/macro/series/NO.POLICY_RATE/observations"), Answer{500, down});
    // A good reply with no usable point, as one date and one value cannot be read. It counts as
    // loaded but gives the chart nothing to draw.
    fake.answer(QStringLiteral("/v1/macro/series/CA.POLICY_RATE/observations"),
                Answer{200, R"({"observations":[{"date":"x","value":1},{"date":"2026-01-02","value":"n/a"}]})"});
    ApiClient api(fake.url(), QStringLiteral("t"));
    FxcaPanel p(api);
    p.resize(1500, 900);
    p.show();
    QCOMPARE(fake.requests().size(), 0);  // building it sends nothing
    p.set_context(std::nullopt);
    QVERIFY(QTest::qWaitFor([&] { return p.settled(); }, 5000));
    // Nothing has set these two yet, so they are the defaults; the lookback is changed further
    // down.
    QCOMPARE(p.vol_days(), 63);
    QCOMPARE(p.lookback_days(), 365);

    // One failure out of five: its text, then the paths count; an unreadable series is loaded.
    QCOMPARE(p.status_label()->text(), QStringLiteral("2 pairs no 3M leg \u00b7 NOK: 500: down \u00b7 4/5 policy paths"));
    // The board itself arrived, yet one failed policy series is enough to colour the status as an
    // error.
    QVERIFY(PanelFixture::error_coloured(p.status_label()));
    // NOK failed and CAD has no readable point, so three of the five are drawn although four count
    // as loaded.
    QCOMPARE(p.drawn(), (QStringList{"USD", "EUR", "GBP"}));
    QCOMPARE(find_named<MultiLineChart>(p, "chart")->series_count(), 3);

    const auto* m = find_named<BoardModel>(p, "board");
    QCOMPARE(m->rowCount(), 5);
    QCOMPARE(cell(m, 1, 3), QStringLiteral("+0.00"));
    // Zero takes the colour of a gain, so it stays apart from a missing figure, which shows a
    // dash.
    QCOMPARE(m->index(1, 3).data(Qt::ForegroundRole).value<QColor>(), QColor::fromString(UP_GREEN));
    QCOMPARE(cell(m, 1, 4), MISSING_TEXT);
    // The answer's own note explains the gap; a row with a figure, like row 0, has the general
    // text on how it is derived.
    QCOMPARE(m->index(1, 4).data(Qt::ToolTipRole).toString(), QStringLiteral("no GBP curve"));
    QVERIFY(m->index(0, 4).data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("annualized discount on the implied 3M forward")));
    QCOMPARE(cell(m, 2, 1), QStringLiteral("11.5500"));
    QCOMPARE(cell(m, 2, 5), QStringLiteral("9.50"));
    QCOMPARE(cell(m, 3, 7), MISSING_TEXT);
    // The missing base becomes "?", so the row stays on the board.
    QCOMPARE(cell(m, 4, 0), QStringLiteral("?/CAD"));

    // The rail: the tie for the widest goes to the first in answer order; zero is "+0.00pp" in green.
    QCOMPARE(kv(p, "widest_box", QStringLiteral("USD/EUR")), QStringLiteral("-2.00pp"));
    QCOMPARE(kv(p, "widest_box", QStringLiteral("EUR/NOK")), QStringLiteral("+2.00pp"));
    QCOMPARE(kv(p, "widest_box", QStringLiteral("USD/GBP")), QStringLiteral("+0.00pp"));
    QCOMPARE(kv(p, "ratio_box", QStringLiteral("EUR/NOK")), QStringLiteral("+0.50"));
    // Three pairs have trailing figures. Compared by size, spot beats carry for USD/GBP (3 against
    // 0) and EUR/NOK (5 against 2), but not for USD/EUR (1 against 2).
    QCOMPARE(kv(p, "split_box", QStringLiteral("Spot was bigger")), QStringLiteral("2 of 3"));
    // Spot exceeds carry by 3 points for both USD/GBP and EUR/NOK, and the earlier one is named.
    QCOMPARE(kv(p, "split_box", QStringLiteral("Widest gap")), QStringLiteral("USD/GBP"));
    QCOMPARE(kv(p, "split_box", QStringLiteral("  spot")), QStringLiteral("-3.00%"));
    QCOMPARE(kv(p, "coverage_box", QStringLiteral("In window")), QStringLiteral("1,234 days"));
    // USD/GBP has a null market figure and the last pair has none at all; both count.
    QCOMPARE(kv(p, "coverage_box", QStringLiteral("No 3M leg")), QStringLiteral("2"));
    // Only EUR/NOK has legs of opposite sign. USD/GBP's zero has no market figure to disagree
    // with.
    QCOMPARE(kv(p, "coverage_box", QStringLiteral("Legs disagree")), QStringLiteral("1 today"));
    QCOMPARE(ribbon_value(p, QStringLiteral("widest")), QStringLiteral("USD/EUR"));
    QCOMPARE(ribbon_value(p, QStringLiteral("carry")), QStringLiteral("-2.00"));
    QCOMPARE(ribbon_value(p, QStringLiteral("best c/v")), QStringLiteral("EUR/NOK"));
    QCOMPARE(ribbon_value(p, QStringLiteral("legs differ")), QStringLiteral("1"));

    // Drills: a pair opens FX; a pair without a base code opens nothing.
    QSignalSpy commands(&p, &Panel::command_requested);
    auto* view = find_named<QTableView>(p, "board_view");
    emit view->doubleClicked(m->index(2, 0));
    emit view->doubleClicked(m->index(4, 0));
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands.at(0).at(0).toString(), QStringLiteral("FX EURNOK"));

    // Another lookback refetches everything and rewrites both notes; two failures are counted.
    find_named<QComboBox>(p, "lookback_box")->setCurrentText(QStringLiteral("3Y"));
    // Read before any waiting, so the choice must take effect at once. The wait below also needs
    // settled() to be false by then, or it would end on the old load.
    QCOMPARE(p.lookback_days(), 1095);
    QVERIFY(QTest::qWaitFor([&] { return p.settled(); }, 5000));
    QCOMPARE(fake.hits(QStringLiteral("/v1/fx/carry")), 2);
    QCOMPARE(fake.hits(QStringLiteral("/v1/macro/series/US.POLICY_RATE/observations")), 2);
    // GBP now fails along with NOK, so a count replaces the single error text. USD, EUR and the
    // unreadable CAD still make three loaded paths.
    QCOMPARE(p.status_label()->text(), QStringLiteral("2 pairs no 3M leg \u00b7 2 series failed \u00b7 3/5 policy paths"));
    QVERIFY(find_named<SectionBox>(p, "board_box")->note_text().endsWith(QStringLiteral("are the last 3Y, never added into one column")));
    QCOMPARE(find_named<SectionBox>(p, "split_box")->note_text(), QStringLiteral("over the 3Y window above"));
    // GBP was drawn before; its line goes when its reload fails, and the old one is not kept.
    QCOMPARE(p.drawn(), (QStringList{"USD", "EUR"}));
}

void TestFxcaPanel::loads_from_the_stand_in()
{
    auto p = fx_.open<FxcaPanel>(QString(), {.args = {}, .size = {1500, 900}});
    QVERIFY(p);
    QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }, 15000));
    // With every policy series loaded there is no paths count; it appears only next to a failure.
    QCOMPARE(p->status_label()->text(), QStringLiteral("4 pairs no 3M leg"));
    QCOMPARE(p->drawn(), (QStringList{"USD", "EUR", "GBP", "NOK", "CAD"}));
    const auto* m = find_named<BoardModel>(p.get(), "board");
    QCOMPARE(m->rowCount(), 10);
    QCOMPARE(m->command_at(0), QStringLiteral("FX USDEUR"));
    QCOMPARE(kv(*p, "coverage_box", QStringLiteral("No 3M leg")), QStringLiteral("4"));
    // Taken before the window changes, because the model is updated in place and the old text
    // could not be read afterwards.
    const QString vol = cell(m, 0, 5);
    find_named<QComboBox>(p.get(), "vol_box")->setCurrentText(QStringLiteral("5Y"));
    QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }, 15000));
    QVERIFY(cell(m, 0, 5) != vol);
    QCOMPARE(ribbon_value(*p, QStringLiteral("vol win")), QStringLiteral("5Y"));
}

void TestFxcaPanel::faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    add_fault_rows("board", {.wrong_types = QStringLiteral("malformed answer"), .path = QStringLiteral("/v1/fx/carry")},
                   QStringLiteral("/v1/fx/carry"));
    // The path stops after the series key, so this fault hits one series and leaves the board
    // alone. The expected text therefore keeps the board's summary in front of the error.
    QTest::newRow("a policy series 500") << "/v1/macro/series/NO.POLICY_RATE/" << "500"
                                         << "4 pairs no 3M leg \u00b7 NOK: 500: injected fault \u00b7 4/5 policy paths";
}

void TestFxcaPanel::faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    auto p = fx_.open<FxcaPanel>(QString(), {});
    QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }, 15000));
    // Set after the first load has finished, so there is a board on screen for the failed reload
    // to keep.
    QVERIFY(fx_.fault(path, kind));
    p->reload();
    QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }, 15000));
    QCOMPARE(p->status_label()->text(), expected);
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
    // The previous board stays on screen; the controls stay usable.
    QCOMPARE(find_named<BoardModel>(p.get(), "board")->rowCount(), 10);
    QVERIFY(find_named<QComboBox>(p.get(), "vol_box")->isEnabled());
    // Cleared before the click, so that the button's reload can succeed.
    QVERIFY(fx_.clear_faults());
    QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
    QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }, 15000));
    // The whole text is compared, so no part of the earlier error or paths count may remain.
    QCOMPARE(p->status_label()->text(), QStringLiteral("4 pairs no 3M leg"));
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));
}

QTEST_MAIN(TestFxcaPanel)
#include "test_fxca_panel.moc"
