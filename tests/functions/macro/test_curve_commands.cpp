// The curve functions typed into a started terminal: YC US, YC NO, WB, GC3D US, FWCV US and
// GC run through the command bar against the stand-in, show their charts and boards with
// data, and are grabbed at 1500×900 and in a half-width split beside a second dock (the
// whole 1680 px window, the panel in its left half).
#include <QtTest>

#include <QLabel>
#include <QTableView>

#include <functional>

#include "functions/credit/gc_panel.h"
#include "functions/macro/fwcv_panel.h"
#include "functions/macro/gc3d_panel.h"
#include "functions/macro/wb_panel.h"
#include "functions/macro/yc_panel.h"
#include "core/api_client.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "core/settings.h"
#include "support/client/find_named.h"
#include "support/server_process.h"
#include "support/client/find_named.h"
#include "support/client/shown_pairs.h"
#include "support/terminal/started_terminal.h"
#include "widgets/board_model.h"
#include "widgets/multi_line_chart.h"
#include "widgets/stat_ribbon.h"

using namespace functions::macro;
using functions::credit::GcPanel;

// Types each curve command into a freshly started terminal and waits until the panel it opens
// holds real figures, not just until a window exists. The data method supplies the command and an
// image name, and the test method runs once per row. All rows share one server process and its
// sign-in token, set up before the first row, while the terminal is built anew for each. Within a
// row the order matters: start-up must finish before typing, and the full-width grab must come
// before the second dock narrows the panel.
class TestCurveCommands : public QObject {
    Q_OBJECT

private slots:
    // A failed check here makes Qt Test skip the rows, which need the server's base URL and the
    // token.
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_curve_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("image");
        QTest::newRow("YC US") << "YC US" << "YC_US";
        QTest::newRow("YC NO") << "YC NO" << "YC_NO";
        QTest::newRow("WB") << "WB" << "WB";
        QTest::newRow("GC3D US") << "GC3D US" << "GC3D_US";
        QTest::newRow("FWCV US") << "FWCV US" << "FWCV_US";
        QTest::newRow("GC") << "GC" << "GC";
    }

    void typed_curve_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, image);

        // A local object, so its window goes when the row ends, also when a QVERIFY returns early,
        // and no panel is left for the next row to find.
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());  // the metadata has filled the country combos

        started.type_command(command);

        QWidget* panel = nullptr;
        // Polled until it returns true. Each call assigns the captured panel again, so the pointer
        // used after the wait comes from the poll that met the condition.
        const auto ready = [&]() -> bool {
            // The first word picks the panel type: "YC US" gives "YC", and "WB" without a space
            // gives itself.
            const QString mnemonic = command.section(QLatin1Char(' '), 0, 0);
            if (mnemonic == QLatin1String("YC"))
                panel = started.find_panel<YcPanel>([&](YcPanel& p) {
                    const auto* ribbon = p.findChild<const StatRibbon*>();  // made with the first figures
                    if (!ribbon) return false;
                    const auto cells = ribbon->cells();
                    // The second word, "NO" in "YC NO", must be the selected country. The size
                    // check comes before at(6), the seventh of the eight cells, because at() needs
                    // an index within the list.
                    return find_named<QComboBox>(p, "country_box")->currentText() == command.section(QLatin1Char(' '), 1, 1) &&
                           find_named<BoardModel>(p, "tenor_model")->rowCount() > 0 &&
                           find_named<BoardModel>(p, "peer_model")->rowCount() > 0 &&
                           find_named<MultiLineChart>(p, "history_chart")->series_count() >= 2 && cells.size() == 8 &&
                           cells.at(6).second != QStringLiteral("—");
                });
            else if (mnemonic == QLatin1String("WB"))
                panel = started.find_panel<WbPanel>([](WbPanel& p) {
                    // The pairs are read afresh on each poll. The isEmpty() test must stay before
                    // last(), which needs at least one pair.
                    const KvPairs stats = shown_pairs(find_named<QWidget>(&p, "stats_box"));
                    return p.status_label()->text().contains(QStringLiteral("3/3 tenor legs loaded")) &&
                           find_named<BoardModel>(p, "board_model")->rowCount() > 0 &&
                           find_named<BoardModel>(p, "rail_model")->rowCount() > 0 && !stats.isEmpty() &&
                           stats.last().second->text() != QStringLiteral("—");
                });
            else if (mnemonic == QLatin1String("GC3D"))
                panel = started.find_panel<Gc3dPanel>([](Gc3dPanel& p) { return find_named<SurfaceModel>(p, "surface_model")->rowCount() > 0; });
            else if (mnemonic == QLatin1String("FWCV"))
                panel = started.find_panel<FwcvPanel>([](FwcvPanel& p) { return find_named<MultiLineChart>(p, "chart")->series_count() == 2; });
            else
                panel = started.find_panel<GcPanel>([](GcPanel& p) { return find_named<QAbstractItemModel>(p, "spread_model")->rowCount() > 0; });
            return panel != nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(ready(), 15000);
        // The branches yield different panel classes held as QWidget, so the cast reaches the
        // status label they share through Panel.
        auto* as_panel = qobject_cast<Panel*>(panel);
        QVERIFY(as_panel);
        QVERIFY(!as_panel->status_label()->text().isEmpty());
        QVERIFY(started.grab_to_artifact(image + QStringLiteral("_full.png")));

        // Half width: a second dock split off beside it in a window of 1680 px.
        started.add_neighbour_dock(1680);
        // Half of 1680 is 840, and the limits accept 781 to 879, which leaves room for the
        // splitter and borders. The wait lets the layout settle before the grab.
        QTRY_VERIFY_WITH_TIMEOUT(panel->width() > 780 && panel->width() < 880, 5000);
        QVERIFY(started.grab_to_artifact(image + QStringLiteral("_half.png")));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestCurveCommands)
#include "test_curve_commands.moc"
