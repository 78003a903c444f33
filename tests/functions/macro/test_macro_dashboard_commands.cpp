// The US dashboards and the preset dashboards typed into a started terminal: each of REC,
// LABR, LIQ, ILBE, FCON, IFMO and LEAD runs through the command bar against the stand-in,
// paints its series (the US dashboards with their recession bands), fits a quarter-screen
// dock and is grabbed at 1500×900 and in a half-width split.
#include <QtTest>

#include <QListWidget>

#include "functions/macro/macro_dash_panel.h"
#include "functions/macro/us_dashboard.h"
#include "shell/main_window.h"
#include "support/server_process.h"
#include "support/terminal/fit_checks.h"
#include "support/terminal/started_terminal.h"
#include "widgets/multi_line_chart.h"

using namespace functions::macro;

namespace {

bool painted(Panel* p)
{
    const auto* chart = p->findChild<MultiLineChart*>(QStringLiteral("chart"));
    if (!chart || chart->series_count() == 0) return false;
    if (auto* us = qobject_cast<UsDashboard*>(p)) return us->settled() && !chart->shading_spans().empty();
    if (auto* dash = qobject_cast<MacroDashPanel*>(p)) {
        const auto* list = p->findChild<QListWidget*>(QStringLiteral("series_list"));
        return list && list->count() > 0 && chart->series_count() == dash->checked().size();
    }
    return false;
}

}  // namespace

class TestMacroDashboardCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void dashboard_from_the_command_bar_data()
    {
        QTest::addColumn<QString>("command");
        for (const char* c : {"REC", "LABR", "LIQ", "ILBE", "FCON", "IFMO", "LEAD"}) QTest::newRow(c) << QString::fromLatin1(c);
    }

    void dashboard_from_the_command_bar()
    {
        QFETCH(QString, command);
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        Panel* panel = started.open_and_grab(command.toLower(), command, painted, command, 30000);
        QVERIFY(panel);
        QVERIFY2(!panel->status_label()->text().contains(QStringLiteral("failed")), qPrintable(panel->status_label()->text()));
        QVERIFY2(panel->minimumSizeHint().width() <= 460, qPrintable(QString::number(panel->minimumSizeHint().width())));
        const QStringList faults = fit_faults(panel);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestMacroDashboardCommands)
#include "test_macro_dashboard_commands.moc"
