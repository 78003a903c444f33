// The research tools typed into a started terminal against the stand-in: CIX with and without
// a code, a basket and a ratio built through its editor and charted, and EQBT running a
// basket, a timing and a factor backtest; each grabbed at 1500×900 and in a half-width split.
#include <QtTest>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "functions/tools/cix_panel.h"
#include "functions/tools/eqbt_panel.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "support/client/find_named.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot_items.h"

using namespace functions::tools;

namespace {

// True only once the panel has both named and drawn the series. The separator after the code keeps
// a shorter code from matching a longer one: "OIL" does not match "OIL_MAJORS · ". The count is
// tested before front(), so the curve list is never read while it is empty.
bool charted(Panel* p, const QString& code)
{
    auto* cix = qobject_cast<CixPanel*>(p);
    if (!cix) return false;
    const auto* chart = find_named<MultiLineChart>(cix, "chart");
    // The status line describes the series drawn: "CODE · kind · …".
    return cix->status_label()->text().startsWith(code + QStringLiteral(" · ")) && chart->series_count() == 1 &&
           !chart->series_curves().front()->xs().empty();
}

// Sends real key events, so the field needs the focus first and has to be emptied, because typed
// keys are added to what is there. Return matters as much as the text: it submits the entry, which
// for some fields adds a leg or starts a lookup.
void type_into(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Fills the open editor of `cix` and presses OK; true once the panel charts the new code.
bool build(CixPanel* cix, const QString& code, const QString& kind, const QStringList& legs, const QStringList& weights)
{
    QTest::mouseClick(cix->findChild<QPushButton*>(QStringLiteral("cixAdd")), Qt::LeftButton);
    CixDialog* d = nullptr;
    // The pointer is assigned inside the predicate, so it is set whenever the wait succeeds. Being
    // visible is required as well, because the keys that follow are meant for a dialog on screen.
    if (!QTest::qWaitFor([&] { return (d = cix->findChild<CixDialog*>()) && d->isVisible(); }, 5000)) return false;
    QTest::keyClicks(d->code_field(), code);
    // The name is derived from the code: NORDIC_BANKS becomes "nordic banks".
    QTest::keyClicks(d->name_field(), code.toLower().replace(QLatin1Char('_'), QLatin1Char(' ')));
    d->kind_box()->setCurrentText(kind);
    while (d->rows().size() < legs.size()) QTest::mouseClick(d->add_button(), Qt::LeftButton);
    // By now there is at least one row for each leg. The weights are read by the same index, so
    // both lists must have the same length.
    for (int i = 0; i < legs.size(); ++i) {
        type_into(d->rows()[i]->symbol_field(), legs[i]);
        // Selecting everything makes the typed weight replace the text already in the field;
        // without it the digits would be added to that text.
        d->rows()[i]->weight_field()->selectAll();
        QTest::keyClicks(d->rows()[i]->weight_field(), weights[i]);
    }
    // The typed legs may need time to become usable, so OK is pressed only when the dialog reports
    // itself complete; pressing earlier could leave it open.
    if (!QTest::qWaitFor([&] { return d->complete(); }, 10000)) return false;
    QTest::mouseClick(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    // The dialog has to be gone from the panel's children, not just hidden. A second build() on
    // the same panel would otherwise find the old dialog and type into it.
    return QTest::qWaitFor([&] { return !cix->findChild<CixDialog*>() && charted(cix, code); }, 15000);
}

}  // namespace

// The three tests share one signed-in server, but each starts a terminal of its own. CIX and EQBT
// are both driven by keys and clicks, and each step waits for a visible result before the next
// begins, since lookups and runs are answered later.
class TestToolsCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void cix_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("code");
        // Without a code the panel picks OIL_MAJORS itself, so this row checks the default and the
        // next one an explicit choice.
        QTest::newRow("CIX") << "CIX" << "OIL_MAJORS";
        QTest::newRow("CIX EQNR_AKRBP") << "CIX EQNR_AKRBP" << "EQNR_AKRBP";
    }

    void cix_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, code);
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        Panel* panel = started.open_and_grab(command, QStringLiteral("CIX"), [&](Panel* p) { return charted(p, code); },
                                             QStringLiteral("CIX_") + code);
        QVERIFY(panel);
        // The title names the code drawn, even when the command did not give one.
        QCOMPARE(panel->display_title(), QStringLiteral("CIX ") + code);
    }

    void cix_basket_and_ratio_built()
    {
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(QStringLiteral("CIX"));
        auto* cix = qobject_cast<CixPanel*>(
            started.wait_for_panel(QStringLiteral("CIX"), [](Panel* p) { return charted(p, QStringLiteral("OIL_MAJORS")); }));
        QVERIFY(cix);
        // The first leg is typed in lower case to show that case does not matter. The weights 0.5,
        // 0.3 and 0.2 add up to 1.
        QVERIFY(build(cix, QStringLiteral("NORDIC_BANKS"), QStringLiteral("basket"),
                      {QStringLiteral("dnb:ol"), QStringLiteral("STB:OL"), QStringLiteral("AAPL")},
                      {QStringLiteral("0.5"), QStringLiteral("0.3"), QStringLiteral("0.2")}));
        // Every leg must have contributed; a chart alone would not show that one was left out.
        QVERIFY(cix->status_label()->text().contains(QStringLiteral("3/3 legs")));
        QVERIFY(started.grab_to_artifact(QStringLiteral("CIX_NORDIC_BANKS_full.png")));
        QVERIFY(build(cix, QStringLiteral("NHY_OVER_EQNR"), QStringLiteral("ratio"),
                      {QStringLiteral("NHY:OL"), QStringLiteral("EQNR:OL")}, {QStringLiteral("1"), QStringLiteral("1")}));
        // Building a code also makes it the panel's argument, in place of the basket shown before.
        QCOMPARE(cix->args(), QStringList{QStringLiteral("NHY_OVER_EQNR")});
        QVERIFY(started.split_half(cix));
        QVERIFY(started.grab_to_artifact(QStringLiteral("CIX_NHY_OVER_EQNR_half.png")));
    }

    // One panel runs all three modes in turn, and result() may still hold the previous run. After
    // the first run each wait therefore looks for a phrase in the status that belongs to the new
    // mode.
    void eqbt_basket_timing_and_factor()
    {
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(QStringLiteral("EQBT"));
        // Being visible is all that can be asked for here, because nothing has been run yet.
        auto* p = qobject_cast<EqbtPanel*>(started.wait_for_panel(QStringLiteral("EQBT"), [](Panel* panel) { return panel->isVisible(); }));
        QVERIFY(p);
        QCOMPARE(p->display_title(), QStringLiteral("EQBT basket"));

        // A basket of three against the Oslo benchmark index.
        for (const QString& s : {QStringLiteral("eqnr:ol"), QStringLiteral("DNB:OL"), QStringLiteral("MSFT")})
            type_into(find_named<QLineEdit>(p, "eqbtLegSymbol"), s);
        // The three symbols went through the same field one after another, so the list count shows
        // that all of them were accepted before the run.
        QTRY_COMPARE_WITH_TIMEOUT(find_named<QListWidget>(p, "eqbtLegs")->count(), 3, 10000);
        type_into(find_named<ResolvedEdit>(p, "benchmark_edit")->field(), QStringLiteral("OSEBX:INDX"));
        // A typed symbol is not usable until it has been resolved, so the run has to wait for it.
        QTRY_VERIFY_WITH_TIMEOUT(find_named<ResolvedEdit>(p, "benchmark_edit")->resolved().has_value(), 10000);
        find_named<QComboBox>(p, "currency_box")->setCurrentText(QStringLiteral("NOK"));
        type_into(find_named<QLineEdit>(p, "from_field"), QStringLiteral("2016-01-04"));
        QTest::mouseClick(find_named<QPushButton>(p, "eqbtRun"), Qt::LeftButton);
        // Two series are expected, the basket and its benchmark. The holdings table must be
        // showing too, so that the grab includes it.
        QTRY_VERIFY_WITH_TIMEOUT(p->result() && find_named<MultiLineChart>(p, "chart")->series_count() == 2 && !find_named<QTableView>(p, "eqbtHoldings")->isHidden(), 20000);
        QVERIFY(controls_whole(p));
        QVERIFY(started.grab_to_artifact(QStringLiteral("EQBT_basket_full.png")));

        // Timing: Equinor by its 50/200-day cross, out of the market in cash.
        find_named<QComboBox>(p, "eqbtMode")->setCurrentText(QStringLiteral("timing"));
        type_into(find_named<ResolvedEdit>(p, "timing_edit")->field(), QStringLiteral("EQNR:OL"));
        QTRY_VERIFY_WITH_TIMEOUT(find_named<ResolvedEdit>(p, "timing_edit")->resolved().has_value(), 10000);
        QTest::mouseClick(find_named<QPushButton>(p, "eqbtRun"), Qt::LeftButton);
        // The basket's result is still there when the button is pressed, so the status text is
        // what marks the new answer.
        QTRY_VERIFY_WITH_TIMEOUT(p->result() && p->status_label()->text().contains(QStringLiteral("signal next day")), 20000);
        QVERIFY(controls_whole(p));
        QVERIFY(started.grab_to_artifact(QStringLiteral("EQBT_timing_full.png")));

        // Factor: the cheapest twenty of the S&P 500's members by trailing P/E, quarterly.
        find_named<QComboBox>(p, "eqbtMode")->setCurrentText(QStringLiteral("factor"));
        type_into(find_named<ResolvedEdit>(p, "index_edit")->field(), QStringLiteral("GSPC:INDX"));
        QTRY_VERIFY_WITH_TIMEOUT(find_named<ResolvedEdit>(p, "index_edit")->resolved().has_value(), 10000);
        find_named<QComboBox>(p, "rebalance_box")->setCurrentText(QStringLiteral("quarterly"));
        // Removes the 2016 start left over from the basket, so the factor run is made without a
        // start date.
        find_named<QLineEdit>(p, "from_field")->clear();
        QTest::mouseClick(find_named<QPushButton>(p, "eqbtRun"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(p->result() && p->status_label()->text().contains(QStringLiteral("current members only")), 20000);
        // Twenty holdings at each of at least 19 quarterly rebalances give 380 rows, so the run
        // must cover well over four years.
        QVERIFY(find_named<HoldingsModel>(p, "holdings_model")->rowCount() >= 20 * 19);
        QVERIFY(controls_whole(p));
        QVERIFY(started.grab_to_artifact(QStringLiteral("EQBT_factor_full.png")));

        // Half width: the factor's answer, then the basket's again.
        QVERIFY(started.split_half(p));
        QVERIFY(controls_whole(p));
        QVERIFY(started.grab_to_artifact(QStringLiteral("EQBT_factor_half.png")));
        find_named<QComboBox>(p, "eqbtMode")->setCurrentText(QStringLiteral("basket"));
        // The start was cleared for the factor run and has to be typed again. The legs, benchmark
        // and currency are not entered again, so this run depends on the panel having kept them
        // through the mode changes.
        type_into(find_named<QLineEdit>(p, "from_field"), QStringLiteral("2016-01-04"));
        QTest::mouseClick(find_named<QPushButton>(p, "eqbtRun"), Qt::LeftButton);
        // The phrase "signal none" sets this answer apart from the factor result still held by the
        // panel.
        QTRY_VERIFY_WITH_TIMEOUT(p->result() && p->status_label()->text().contains(QStringLiteral("signal none")), 20000);
        QVERIFY(controls_whole(p));
        QVERIFY(started.grab_to_artifact(QStringLiteral("EQBT_basket_half.png")));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestToolsCommands)
#include "test_tools_commands.moc"
