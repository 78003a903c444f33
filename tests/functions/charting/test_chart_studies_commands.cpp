// HS, HVG, SEAG and GF typed into a started terminal: "EQNR:OL HS AKRBP:OL", "AAPL HVG",
// "AAPL SEAG" and "AAPL GF" run through the command bar against the stand-in, draw their charts
// with data, and are grabbed at 1500x900 and in a half-width split.
#include <QtTest>

#include <QLabel>

#include "functions/charting/gf_panel.h"
#include "functions/charting/hs_panel.h"
#include "functions/charting/hvg_panel.h"
#include "functions/charting/seag_panel.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "core/settings.h"
#include "support/client/find_named.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "widgets/elided_label.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"

using namespace functions::charting;

namespace {

// Whether the panel shows its data: a ratio line, a volatility line, the year paths with their
// average, the metric against the price.
bool painted(Panel* panel)
{
    if (auto* hs = qobject_cast<HsPanel*>(panel)) return hs->plotted() && !hs->plotted()->second.empty();
    if (auto* hvg = qobject_cast<HvgPanel*>(panel)) return !hvg->drawn().empty();
    if (auto* seag = qobject_cast<SeagPanel*>(panel)) return seag->paths() && find_named<MultiLineChart>(seag, "chart")->series_count() > 1;
    if (auto* gf = qobject_cast<GfPanel*>(panel))
        return gf->price_points() && gf->metric_points() && !gf->metric_points()->empty() && !gf->price_points()->empty();
    return false;
}

// The texts of the panel cut short: its status line and any button label drawn elided.
QStringList cut_texts(Panel* panel)
{
    QStringList cut;
    if (auto* status = qobject_cast<ElidedLabel*>(panel->status_label()); status && status->is_elided()) cut << status->text();
    for (ElidedButton* b : panel->findChildren<ElidedButton*>())
        if (b->isVisible() && b->shown_text() != b->text()) cut << b->text();
    return cut;
}

}  // namespace

class TestChartStudiesCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<QString>("status");  // a piece the status line reads once drawn
        QTest::addColumn<QString>("image");
        QTest::newRow("HS") << "EQNR:OL HS AKRBP:OL" << "HS" << " shared days · ratio · last " << "HS_EQNR_OL";
        QTest::newRow("HVG") << "AAPL HVG" << "HVG" << "21d " << "HVG_AAPL";
        QTest::newRow("SEAG") << "AAPL SEAG" << "SEAG" << " years · avg path = month-end means" << "SEAG_AAPL";
        QTest::newRow("GF") << "AAPL GF" << "GF" << "pe_ttm · daily · " << "GF_AAPL";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, mnemonic);
        QFETCH(QString, status);
        QFETCH(QString, image);

        StartedTerminal terminal(ClientSettings{server_.base_url(), token_});
        QVERIFY(terminal.show({1500, 900}));
        QVERIFY(terminal.wait_for_start_up());
        // Grabbed once the status line reads what was drawn and no text is cut, at both widths.
        const auto shown = [&status](Panel* p) {
            return painted(p) && p->status_label() && p->status_label()->text().contains(status) && cut_texts(p).isEmpty();
        };
        Panel* panel = terminal.open_and_grab(command, mnemonic, shown, image, 20000);
        QVERIFY(panel);
        QVERIFY2(panel->status_label()->text().contains(status), qPrintable(panel->status_label()->text()));
        QCOMPARE(cut_texts(panel), QStringList());
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestChartStudiesCommands)
#include "test_chart_studies_commands.moc"
