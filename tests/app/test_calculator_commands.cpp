// The dividend, cost-of-capital and option calculators typed into a started terminal:
// "EQNR:OL DVD", "AAPL WACC", "AAPL DDM", "EQNR:OL BDVD" and "AAPL OVML" run through the
// command bar against the stand-in, fill from its data, recompute as fields are typed into,
// and are grabbed at 1500×900 and in a half-width split.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <functional>

#include "functions/company/bdvd_panel.h"
#include "functions/company/ddm_panel.h"
#include "functions/company/dvd_panel.h"
#include "functions/company/wacc_panel.h"
#include "functions/options/ovml_panel.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "core/settings.h"
#include "support/client/find_named.h"
#include "support/client/load_answers.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "widgets/board_model.h"
#include "widgets/docking/dock_area.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_widget.h"
#include "widgets/elided_label.h"
#include "widgets/field_grid.h"
#include "shell/navigation/command_bar.h"

using namespace functions::company;
using functions::options::OvmlPanel;

namespace {

// Types `text` into a field over what it holds and presses Return, as a user does.
void type_into(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Runs what the widgets deferred (layout passes, the tables' column fits on 0 ms timers)
// until nothing is left, so a grab shows the settled screen.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

}  // namespace

class TestCalculatorCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void dvd();
    void wacc();
    void ddm();
    void bdvd();
    void ovml();

private:
    // Types the command, waits for a panel of class P for which `ready` holds, runs `edit`
    // (the typed keys and what they must change), grabs the window at 1500×900, then the
    // panel's dock beside a second dock in a 1680 px window.
    template <class P>
    void run(const QString& command, const QString& stem, const std::function<bool(P&)>& ready,
             const std::function<void(P&)>& edit);
    void grab_half(MainWindow& window, Panel& panel, const QString& file);

    ServerProcess server_;
    QString token_;
    // The answers of the current window's requests, counted from before the command.
    std::unique_ptr<LoadAnswers> answers_;
};

void TestCalculatorCommands::initTestCase()
{
    QVERIFY(server_.start());
    token_ = server_.demo_token();
    QVERIFY(!token_.isEmpty());
    init_theme();
    apply_theme(*qApp);
}

template <class P>
void TestCalculatorCommands::run(const QString& command, const QString& stem, const std::function<bool(P&)>& ready,
                                 const std::function<void(P&)>& edit)
{
    const std::unique_ptr<MainWindow> started = start_terminal(ClientSettings{server_.base_url(), token_});
    MainWindow& window = *started;
    window.resize(1500, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    answers_ = std::make_unique<LoadAnswers>(window.api());

    CommandBar* bar = window.command_bar();
    bar->setFocus();
    bar->clear();
    QTest::keyClicks(bar, command);
    QTest::keyClick(bar, Qt::Key_Return);

    P* panel = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((panel = window.findChild<P*>()) != nullptr && ready(*panel), 20000);
    edit(*panel);
    if (QTest::currentTestFailed()) return;
    // Every look comes from the application stylesheet.
    QStringList styled;
    for (const QWidget* w : static_cast<QWidget*>(panel)->findChildren<QWidget*>())
        if (!w->styleSheet().isEmpty()) styled << QStringLiteral("%1 %2").arg(w->metaObject()->className(), w->objectName());
    QVERIFY2(styled.isEmpty(), qPrintable(styled.join(QStringLiteral(", "))));
    settle();
    QVERIFY(window.grab().save(test_artifact_path(stem + QStringLiteral("_full.png"))));
    grab_half(window, *panel, stem + QStringLiteral("_half.png"));
}

void TestCalculatorCommands::grab_half(MainWindow& window, Panel& panel, const QString& file)
{
    window.resize(1680, 900);
    DockShell* shell = window.dock_shell();
    QString own;
    for (const auto& [name, p] : shell->open_panels())
        if (p == &panel) own = name;
    QVERIFY(!own.isEmpty());
    window.execute(QStringLiteral("HOME"), QString(), true);
    QString other;
    QTRY_VERIFY_WITH_TIMEOUT(shell->open_panels().size() == 2, 5000);
    for (const auto& [name, p] : shell->open_panels())
        if (name != own) other = name;
    DockWidget* own_dock = shell->dock(own);
    shell->manager()->addDockWidget(RightDockWidgetArea, shell->dock(other), own_dock->dockAreaWidget());
    QTRY_VERIFY_WITH_TIMEOUT(panel.isVisible() && panel.width() > 700 && panel.width() < 900, 5000);
    settle();
    // Only the status line gives way in a narrow dock: the title and every caption show whole.
    for (const ElidedLabel* label : panel.findChildren<ElidedLabel*>())
        if (label != panel.status_label() && label->isVisible())
            QVERIFY2(!label->is_elided(), qPrintable(label->text()));
    QVERIFY(own_dock->grab().save(test_artifact_path(file)));
}

void TestCalculatorCommands::dvd()
{
    run<DvdPanel>(
        QStringLiteral("EQNR:OL DVD"), QStringLiteral("DVD_EQNR_OL"),
        [](DvdPanel& p) {
            // The dividends on the status line, the metrics' trailing yield in the summary.
            return !p.status_label()->text().startsWith(QLatin1String("loading")) && find_named<DvdModel>(&p, "model")->rowCount() > 0 &&
                   !find_named<QLabel>(&p, "summary_label")->text().contains(QStringLiteral("trailing yield \u2014"));
        },
        [](DvdPanel& p) {
            QCOMPARE(find_named<QLabel>(&p, "panelTitle")->text(), QStringLiteral("EQNR.OL DVD"));
            QVERIFY2(p.status_label()->text().endsWith(QLatin1String("adj in NOK")), qPrintable(p.status_label()->text()));
            QVERIFY(find_named<QLabel>(&p, "summary_label")->text().startsWith(QLatin1String("12m DPS ")));
            QVERIFY(!find_named<QLabel>(&p, "summary_label")->text().contains(QStringLiteral("12m DPS \u2014")));
            // The view switched from the keyboard: the yearly totals, newest year first.
            find_named<QComboBox>(&p, "view_box")->setFocus();
            QTest::keyClick(find_named<QComboBox>(&p, "view_box"), Qt::Key_Down);
            QTRY_VERIFY(find_named<DvdModel>(&p, "model")->yearly());
            QVERIFY(find_named<DvdModel>(&p, "model")->index(0, 0).data().toString().endsWith(QLatin1String("YTD")) ||
                    find_named<DvdModel>(&p, "model")->index(0, 0).data().toString().size() == 4);
            QCOMPARE(find_named<DvdModel>(&p, "model")->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Growth"));
        });
}

void TestCalculatorCommands::wacc()
{
    run<WaccPanel>(
        QStringLiteral("AAPL WACC"), QStringLiteral("WACC_AAPL"),
        [this](WaccPanel& p) {
            return answers_->of(p) == 1 && !find_named<FieldGrid>(&p, "fields")->text(QStringLiteral("beta")).isEmpty();
        },
        [](WaccPanel& p) {
            const QString prefilled = find_named<QLabel>(&p, "calcValue")->text();
            QVERIFY2(prefilled.startsWith(QLatin1String("WACC ")) && prefilled.endsWith(QLatin1Char('%')),
                     qPrintable(prefilled));
            // A beta of 2 moves the cost of equity and the WACC at once, with nothing requested.
            type_into(find_named<FieldGrid>(&p, "fields")->field(QStringLiteral("beta")), QStringLiteral("2"));
            QVERIFY(find_named<QLabel>(&p, "calcValue")->text() != prefilled);
            // A typed net cash position counts as no debt, and the status line says so.
            type_into(find_named<FieldGrid>(&p, "fields")->field(QStringLiteral("debt")), QStringLiteral("-5,000,000"));
            QVERIFY2(find_named<QLabel>(&p, "weights_label")->text().contains(QLatin1String("D 0.0%")), qPrintable(find_named<QLabel>(&p, "weights_label")->text()));
            QVERIFY(p.status_label()->text().contains(QLatin1String("net debt below zero counts as 0")));
            const QString equity_only = find_named<QLabel>(&p, "legs_label")->text().section(QLatin1Char(' '), 3, 3);
            QCOMPARE(find_named<QLabel>(&p, "calcValue")->text(), QStringLiteral("WACC ") + equity_only);
        });
}

void TestCalculatorCommands::ddm()
{
    run<DdmPanel>(
        QStringLiteral("AAPL DDM"), QStringLiteral("DDM_AAPL"),
        [this](DdmPanel& p) { return answers_->of(p) == 3 && find_named<BoardModel>(&p, "schedule")->rowCount() > 0; },
        [this](DdmPanel& p) {
            QCOMPARE(find_named<BoardModel>(&p, "schedule")->rowCount(), 10);  // 5 flat years and 5 fading ones
            QVERIFY(find_named<QLabel>(&p, "calcValue")->text().startsWith(QLatin1String("Value per share ")));
            // Three flat years, no fade: three rows and a value that moves.
            const QString before = find_named<QLabel>(&p, "calcValue")->text();
            type_into(find_named<FieldGrid>(&p, "fields")->field(QStringLiteral("stage1")), QStringLiteral("3"));
            type_into(find_named<FieldGrid>(&p, "fields")->field(QStringLiteral("fade")), QStringLiteral("0"));
            QCOMPARE(find_named<BoardModel>(&p, "schedule")->rowCount(), 3);
            QVERIFY(find_named<QLabel>(&p, "calcValue")->text() != before);
            // The typed stages survive a reload; "reset" brings the defaults back.
            QTest::mouseClick(find_named<QPushButton>(&p, "reload_button"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(answers_->of(p) == 3, 10000);
            QCOMPARE(find_named<FieldGrid>(&p, "fields")->text(QStringLiteral("stage1")), QStringLiteral("3"));
            QCOMPARE(find_named<BoardModel>(&p, "schedule")->rowCount(), 3);
            QTest::mouseClick(find_named<QPushButton>(&p, "reset_button"), Qt::LeftButton);
            QCOMPARE(find_named<FieldGrid>(&p, "fields")->text(QStringLiteral("stage1")), QStringLiteral("5"));
            QCOMPARE(find_named<BoardModel>(&p, "schedule")->rowCount(), 10);
        });
}

void TestCalculatorCommands::bdvd()
{
    run<BdvdPanel>(
        QStringLiteral("EQNR:OL BDVD"), QStringLiteral("BDVD_EQNR_OL"),
        [this](BdvdPanel& p) { return answers_->of(p) == 2 && find_named<BdvdModel>(&p, "model")->rowCount() > 0; },
        [](BdvdPanel& p) {
            QCOMPARE(find_named<BdvdModel>(&p, "model")->rowCount(), 5);
            QCOMPARE(p.cadence(), std::optional<QString>(QStringLiteral("quarterly")));
            QCOMPARE(find_named<FieldGrid>(&p, "fields")->text(BdvdPanel::PAYMENTS), QStringLiteral("4"));
            QVERIFY2(p.status_label()->text().startsWith(QStringLiteral("NOK · cadence quarterly · DPS ")),
                     qPrintable(p.status_label()->text()));
            type_into(find_named<FieldGrid>(&p, "fields")->field(BdvdPanel::YEARS), QStringLiteral("10"));
            QCOMPARE(find_named<BdvdModel>(&p, "model")->rowCount(), 10);
            // A horizon beyond the cap builds the capped schedule and says so.
            type_into(find_named<FieldGrid>(&p, "fields")->field(BdvdPanel::YEARS), QStringLiteral("1e9"));
            QCOMPARE(find_named<BdvdModel>(&p, "model")->rowCount(), BdvdPanel::MAX_HORIZON_YEARS);
            QVERIFY(p.status_label()->text().endsWith(QLatin1String("horizon capped at 100 years")));
            type_into(find_named<FieldGrid>(&p, "fields")->field(BdvdPanel::YEARS), QStringLiteral("8"));
            QCOMPARE(find_named<BdvdModel>(&p, "model")->rowCount(), 8);
        });
}

void TestCalculatorCommands::ovml()
{
    run<OvmlPanel>(
        QStringLiteral("AAPL OVML AAPL270115C00250000"), QStringLiteral("OVML_AAPL"),
        [this](OvmlPanel& p) { return answers_->of(p) == 1 && !find_named<FieldGrid>(&p, "fields")->text(OvmlPanel::SPOT).isEmpty(); },
        [](OvmlPanel& p) {
            auto* fields = find_named<FieldGrid>(&p, "fields");
            auto* type = find_named<QComboBox>(&p, "type_box");
            auto* price = find_named<QLabel>(&p, "calcValue");
            auto* implied = find_named<QLabel>(&p, "implied_label");
            QCOMPARE(fields->text(OvmlPanel::STRIKE), QStringLiteral("250"));
            QCOMPARE(fields->text(OvmlPanel::EXPIRY), QStringLiteral("2027-01-15"));
            QCOMPARE(type->currentText(), QStringLiteral("Call"));
            QVERIFY2(price->text().endsWith(QLatin1String(" USD")), qPrintable(price->text()));
            // A typed market price solves for its volatility; a put, picked from the keyboard,
            // reprices at once.
            type_into(find_named<QLineEdit>(&p, "calcField_market"), QStringLiteral("1.5"));
            QVERIFY2(implied->text().startsWith(QLatin1String("implied vol ")) &&
                         implied->text().endsWith(QLatin1Char('%')),
                     qPrintable(implied->text()));
            const QString call = price->text();
            type->setFocus();
            QTest::keyClick(type, Qt::Key_Down);
            QCOMPARE(type->currentText(), QStringLiteral("Put"));
            QVERIFY(price->text() != call);
            QVERIFY(p.status_label()->text().startsWith(QStringLiteral("European put · T = ")));
            // A put worth its deep intrinsic value cannot be quoted at 1.5; back to the call.
            QCOMPARE(implied->text(), QStringLiteral("implied vol — (price outside model range)"));
            QTest::keyClick(type, Qt::Key_Up);
            QCOMPARE(price->text(), call);
            QVERIFY(implied->text().endsWith(QLatin1Char('%')));
        });
}

QTEST_MAIN(TestCalculatorCommands)
#include "test_calculator_commands.moc"
