// WEM against the stand-in: the tint of a column's cross-section (ramps, directions, the
// anchor and the flat columns that say nothing), the grid's sections and inherited cells, the
// detail board that follows the combo and the grid's headers and drills to ECWB, the rail and
// ribbon counts, and a failure that empties both boards while the rail keeps its counts.
#include <QtTest>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "core/palette.h"
#include "functions/macro/wem_panel.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/fault_rows.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"

using namespace functions::macro;

namespace {

// The one endpoint these tests break: failure_empties_the_boards() faults it by hand,
// faults_data() passes it to the shared fault rows.
const QString PATH = QStringLiteral("/v1/macro/monitor");
QString status(const WemPanel& p) { return p.status_label()->text(); }
// Finds a table by its object name, so that name has to match the panel's. findChild() gives null
// for an unknown name, and grid() and detail() dereference the result without checking.
QTableView* view(const WemPanel& p, const char* name) { return p.findChild<QTableView*>(QString::fromLatin1(name)); }
QAbstractItemModel* grid(const WemPanel& p) { return view(p, "grid_view")->model(); }
QAbstractItemModel* detail(const WemPanel& p) { return view(p, "detail_view")->model(); }
QComboBox* combo(const WemPanel& p) { return p.findChild<QComboBox*>(QStringLiteral("indicator_box")); }

// The colour expected of a tinted cell: each channel moves from the panel background towards the
// hue by a share t. Strength 0 still gives t = 0.08 and strength 1 gives 0.72; strength 0.25 gives
// 0.08 + 0.16 = 0.24. An untinted cell is therefore not mixed(hue, 0), and tint() compares it with
// PANEL_BG itself.
QColor mixed(const QString& hue, double strength)
{
    const QColor base(PANEL_BG), h(hue);
    const double t = 0.08 + 0.64 * strength;
    // Rounds to the nearest integer before the cast, which alone would truncate and could put a
    // channel one off in an exact comparison.
    const auto m = [t](int b, int x) { return int(std::nearbyint(b + (x - b) * t)); };
    return QColor(m(base.red(), h.red()), m(base.green(), h.green()), m(base.blue(), h.blue()));
}

// First row whose column 0 shows exactly this text, or -1. It works on both boards because each
// has the geography code in that column. Callers use the result unchecked, so a missing code
// surfaces in the comparison that follows.
int row_of(const QAbstractItemModel* m, const QString& code)
{
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data().toString() == code) return r;
    return -1;
}

}  // namespace

// One fixture serves every test, while each test opens a panel of its own. A fault set in the
// fixture outlives the panel that met it, which is why cleanup() matters.
class TestWemPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(fx_.start());
        fx_.api().set_timeouts_for_testing(2.0, 2.0);
    }
    // QtTest runs this after each test function and each data row, including one that stopped
    // early at a failed check. failure_empties_the_boards() relies on it, as it never clears its
    // own fault.
    void cleanup() { QVERIFY(fx_.clear_faults()); }

    void tint_data();
    void tint();
    void grid_and_counts();
    void detail_follows_the_selection();
    void failure_empties_the_boards();
    void faults_data();
    void faults();

private:
    // Opens a panel and waits until its grid has rows. It returns null if that never happens,
    // since QVERIFY cannot be used in a function that returns a value; each caller checks the
    // pointer first. A test with a fault already set must open its panel through the fixture
    // instead, because no rows would come.
    std::unique_ptr<WemPanel> open()
    {
        auto p = fx_.open<WemPanel>(QString(), PanelFixture::Opening{{}, {1500, 900}});
        if (!fx_.wait_painted(*p, [&] { return grid(*p)->rowCount() > 0; })) return nullptr;
        return p;
    }
    PanelFixture fx_;
};

// Without an anchor, a neutral column runs from its low to its high: (2 - 1) / (5 - 1) = 0.25. A
// directed column runs both ways from its middle: for 2 to 6 the middle is 4 and the reach 2, so 5
// gives 0.5.
void TestWemPanel::tint_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<double>("anchor");  // NaN: none
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("hue");  // empty: the base colour
    QTest::addColumn<double>("strength");
    const double none = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("neutral lowest is the base") << 1.0 << 5.0 << "neutral" << none << 1.0 << "" << 0.0;
    QTest::newRow("neutral highest is full amber") << 1.0 << 5.0 << "neutral" << none << 5.0 << AMBER << 1.0;
    QTest::newRow("neutral quarter") << 1.0 << 5.0 << "neutral" << none << 2.0 << AMBER << 0.25;
    QTest::newRow("worse high at the top is red") << 2.0 << 6.0 << "worse_high" << none << 6.0 << DOWN_RED << 1.0;
    QTest::newRow("worse high at the bottom is green") << 2.0 << 6.0 << "worse_high" << none << 2.0 << UP_GREEN << 1.0;
    QTest::newRow("the middle is the base") << 2.0 << 6.0 << "worse_high" << none << 4.0 << "" << 0.0;
    QTest::newRow("worse low at the top is green") << 2.0 << 6.0 << "worse_low" << none << 5.0 << UP_GREEN << 0.5;
    QTest::newRow("a flat column says nothing") << 3.0 << 3.0 << "worse_high" << none << 3.0 << "" << 0.0;
    // With an anchor, strength is the distance from it over the furthest end's distance. Here 98
    // lies 2 away and 101 lies 1 away, so 101 gets 0.5 and 98 gets 1.
    QTest::newRow("anchored above") << 98.0 << 101.0 << "worse_low" << 100.0 << 101.0 << UP_GREEN << 0.5;
    QTest::newRow("anchored below") << 98.0 << 101.0 << "worse_low" << 100.0 << 98.0 << DOWN_RED << 1.0;
    // Low equals high, yet the column is tinted: the anchor gives a reach of 1, and 99 lies all of
    // it below.
    QTest::newRow("anchored flat column reads the anchor") << 99.0 << 99.0 << "worse_low" << 100.0 << 99.0 << DOWN_RED << 1.0;
    // The reach is zero here, so there is no ratio to take and the base colour is expected.
    QTest::newRow("every value on the anchor") << 100.0 << 100.0 << "worse_low" << 100.0 << 100.0 << "" << 0.0;
}

void TestWemPanel::tint()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QString, direction);
    QFETCH(double, anchor);
    QFETCH(double, value);
    QFETCH(QString, hue);
    QFETCH(double, strength);
    // NaN compares unequal even to itself, so the "no anchor" mark has to be tested with isnan()
    // before it becomes an empty optional.
    WemScale s{low, high, direction, std::isnan(anchor) ? std::nullopt : std::optional<double>(anchor)};
    QCOMPARE(s.colour(value), hue.isEmpty() ? QColor(PANEL_BG) : mixed(hue, strength));
}

void TestWemPanel::grid_and_counts()
{
    auto p = open();
    QVERIFY(p);
    const auto* model = grid(*p);
    // Four sections, each banded with its label and "{served}/{members × 7}".
    QStringList bands;
    for (int r = 0; r < model->rowCount(); ++r)
        if (is_section_of(model, r)) bands << model->index(r, 0).data().toString();
    QCOMPARE(bands, (QStringList{"AMERICAS", "EUROPE", "NORDICS", "ASIA-PACIFIC"}));
    // 15 geographies plus the 4 section bands, which are rows of the same model.
    QCOMPARE(model->rowCount(), 15 + 4);
    QCOMPARE(model->headerData(7, Qt::Horizontal).toString(), QStringLiteral("CLI"));
    // A euro member's policy rate is the ECB's, dimmed, and says so in its tooltip; Sweden's is blank.
    const int de = row_of(model, QStringLiteral("DE"));
    QCOMPARE(model->index(de, 5).data(Qt::ForegroundRole).value<QColor>(), QColor(DIM_TEXT));
    QVERIFY(model->index(de, 5).data(Qt::ToolTipRole).toString().contains(QLatin1String("inherited from the ECB")));
    // Compared with the euro area's own row, not with a fixed rate, so the check holds whatever
    // rate is served.
    QCOMPARE(model->index(de, 5).data().toString(), model->index(row_of(model, "EA"), 5).data().toString());
    const int se = row_of(model, QStringLiteral("SE"));
    QCOMPARE(model->index(se, 5).data().toString(), QStringLiteral("—"));
    QVERIFY(model->index(se, 5).data(Qt::ToolTipRole).toString().isEmpty());
    // The US leading indicator prints one decimal.
    QVERIFY(QRegularExpression("^\\d+\\.\\d$").match(model->index(row_of(model, "US"), 7).data().toString()).hasMatch());

    // Status: partial columns, inherited cells, the metric outside the grid, the cells.
    const QStringList pieces = status(*p).split(QStringLiteral(" · "));
    // These pieces may stand anywhere in the status line; only the cell count below has to come
    // last. The figures agree with the rail: 3 partial and 5 full make 8 metrics, of which 7 are
    // grid columns, and 15 × 7 gives the 105 cells.
    QVERIFY2(pieces.contains(QStringLiteral("7 inherited")), qPrintable(status(*p)));
    QVERIFY2(pieces.contains(QStringLiteral("1 not in grid")), qPrintable(status(*p)));
    QVERIFY2(pieces.contains(QStringLiteral("3/8 partial")), qPrintable(status(*p)));
    QVERIFY(QRegularExpression("^\\d+/105 cells$").match(pieces.last()).hasMatch());
    QCOMPARE(p->unplotted_metrics(), QStringList{QStringLiteral("wages_yoy")});
    QCOMPARE(ribbon_value(*p, QStringLiteral("geos")), QStringLiteral("15"));
    QCOMPARE(ribbon_value(*p, QStringLiteral("as of")), QStringLiteral("2026-11-18"));
    QCOMPARE(ribbon_value(*p, QStringLiteral("showing")), QStringLiteral("CPI inflation"));
    auto* coverage = p->findChild<QWidget*>(QStringLiteral("coverage_box"));
    QCOMPARE(kv_value(*coverage, QStringLiteral("Geographies")), QStringLiteral("15"));
    QCOMPARE(kv_value(*coverage, QStringLiteral("Full columns")), QStringLiteral("5 of 8"));
    QVERIFY(QRegularExpression("^\\d+–\\d+d$").match(kv_value(*coverage, QStringLiteral("Age spread"))).hasMatch());
    auto* basis = p->findChild<QWidget*>(QStringLiteral("basis_box"));
    QCOMPARE(kv_value(*basis, QStringLiteral("ECB-inherited")), QStringLiteral("7"));
    QCOMPARE(kv_value(*basis, QStringLiteral("SAAR admitted")), QStringLiteral("0"));
    auto* extremes = p->findChild<QWidget*>(QStringLiteral("extremes_box"));
    // Growth must print a sign even when positive, while the CPI line below must print none.
    QVERIFY(QRegularExpression("^[A-Z]{2} [-+]\\d+\\.\\d\\d$").match(kv_value(*extremes, QStringLiteral("Slowest growth"))).hasMatch());
    QVERIFY(QRegularExpression("^[A-Z]{2} \\d+\\.\\d\\d$").match(kv_value(*extremes, QStringLiteral("Hottest CPI"))).hasMatch());
    // The grid exports with its bands.
    const std::optional<QString> csv = p->export_content();
    QVERIFY(csv && csv->contains(QLatin1String("EUROPE")));
}

void TestWemPanel::detail_follows_the_selection()
{
    auto p = open();
    QVERIFY(p);
    QCOMPARE(p->selected_metric(), QStringLiteral("cpi_yoy"));
    QCOMPARE(detail(*p)->rowCount(), 15);
    // A header click selects its indicator; "Geography" does nothing.
    emit view(*p, "grid_view")->horizontalHeader()->sectionClicked(5);
    QCOMPARE(p->selected_metric(), QStringLiteral("policy_rate"));
    emit view(*p, "grid_view")->horizontalHeader()->sectionClicked(0);
    // Still the policy rate: column 0 neither clears the choice nor returns it to the default.
    QCOMPARE(p->selected_metric(), QStringLiteral("policy_rate"));
    QCOMPARE(detail(*p)->rowCount(), 12);
    QCOMPARE(ribbon_value(*p, QStringLiteral("showing")), QStringLiteral("Policy rate"));
    auto* box = p->findChild<SectionBox*>(QStringLiteral("detail_box"));
    QCOMPARE(box->note_text(), QStringLiteral("Policy rate · % · 12 of 15 geographies"));
    const int de = row_of(detail(*p), QStringLiteral("DE"));
    QCOMPARE(detail(*p)->index(de, 7).data().toString(), QStringLiteral("inherited"));
    // Germany's row names the euro area series it inherits from, and the drill below must open
    // that one, not a German code.
    QCOMPARE(detail(*p)->index(de, 8).data().toString(), QStringLiteral("EA.POLICY_RATE"));
    QVERIFY(QRegularExpression("^\\d+d$").match(detail(*p)->index(de, 6).data().toString()).hasMatch());
    // A double-click drills to the series in the workbench.
    QSignalSpy drills(p.get(), &Panel::command_requested);
    QTableView* v = view(*p, "detail_view");
    // visualRect() is in viewport coordinates, so the clicks go to the viewport and not to the
    // view.
    const QRect cell = v->visualRect(detail(*p)->index(de, 1));
    // The view reports a double-click only on a cell that has already been pressed, so a plain
    // click on the same cell comes first.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, cell.center());
    QTRY_COMPARE(drills.size(), 1);
    QCOMPARE(drills.first().first().toString(), QStringLiteral("ECWB EA.POLICY_RATE"));
}

void TestWemPanel::failure_empties_the_boards()
{
    auto p = open();
    QVERIFY(p);
    auto* coverage = p->findChild<QWidget*>(QStringLiteral("coverage_box"));
    // Taken before the fault, to show that the reload leaves the counts as they were.
    const QString cells = kv_value(*coverage, QStringLiteral("Cells"));
    const QString geos = ribbon_value(*p, QStringLiteral("geos"));
    QVERIFY(fx_.fault(PATH, QStringLiteral("500")));
    p->reload();
    QTRY_VERIFY(status(*p).contains(QLatin1String("500")));
    QCOMPARE(grid(*p)->rowCount(), 0);
    QCOMPARE(detail(*p)->rowCount(), 0);
    QCOMPARE(kv_value(*coverage, QStringLiteral("Cells")), cells);
    QCOMPARE(ribbon_value(*p, QStringLiteral("geos")), geos);
    QVERIFY(p->metrics().empty());
    // With both boards empty the export has no rows, and its message replaces the whole status
    // line, the failure text included.
    p->export_csv();
    QCOMPARE(status(*p), QStringLiteral("nothing to export"));
}

void TestWemPanel::faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // The helper's rows fill the three columns above in that order, and faults() fetches them by
    // the same names.
    add_fault_rows("monitor", {.wrong_types = "monitor: malformed answer"}, PATH);
}

void TestWemPanel::faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    // Set before the panel opens, so that its very first load fails.
    QVERIFY(fx_.fault(path, kind));
    auto p = fx_.open<WemPanel>(QString(), PanelFixture::Opening{});
    // The fetched `status` hides the helper of that name, hence the `::`.
    QTRY_VERIFY2_WITH_TIMEOUT(::status(*p).contains(status), qPrintable(::status(*p)), 20000);
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
    QVERIFY(combo(*p)->isEnabled());
    QVERIFY(p->findChild<QWidget*>(QStringLiteral("reload"))->isEnabled());
    // Has to come before the reload, which checks that the same panel recovers without being
    // reopened.
    QVERIFY(fx_.clear_faults());
    p->reload();
    QVERIFY(fx_.wait_painted(*p, [&] { return grid(*p)->rowCount() > 0; }, 20000));
}

QTEST_MAIN(TestWemPanel)
#include "test_wem_panel.moc"
