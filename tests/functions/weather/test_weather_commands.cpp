// WETR typed into a started terminal: the bare command (the fallback place), Bergen and
// Tromsø each open the forecast view with the stand-in's data, are grabbed at 1500×900 and
// in a half-width split, and then at three window widths, one on each layout of the forecast
// page (one column, two columns, three columns with the hours in two halves). The radar loop
// playing in the forecast view, the climate view and the all-locations board are each typed
// in and grabbed at both sizes as well.
#include <QtTest>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "functions/weather/weather_format.h"
#include "functions/weather/wetr_panel.h"
#include "shell/main_window.h"
#include "support/server_process.h"
#include "support/terminal/panel_sweep.h"
#include "support/terminal/started_terminal.h"
#include "widgets/board_model.h"
#include "widgets/image_loop.h"

using namespace functions::weather;

namespace {

bool forecast_painted(Panel* p)
{
    const auto* model = p->findChild<BoardModel*>(QStringLiteral("hourly_model"));
    return p->status_label() && p->status_label()->text().contains(QStringLiteral("forecast days")) && model &&
           model->rowCount() > 0;
}

bool radar_playing(Panel* p)
{
    const auto* loop = p->findChild<ImageLoop*>(QStringLiteral("radar_loop"));
    return forecast_painted(p) && loop && loop->frame_count() == RADAR_FRAMES && loop->is_playing();
}

bool climate_painted(Panel* p)
{
    const auto* decades = p->findChild<BoardModel*>(QStringLiteral("decade_model"));
    return p->status_label() && p->status_label()->text().startsWith(QStringLiteral("archive ")) && decades &&
           decades->rowCount() > 0;
}

bool board_painted(Panel* p)
{
    const auto* board = p->findChild<BoardModel*>(QStringLiteral("board_model"));
    return p->status_label() && p->status_label()->text().contains(QStringLiteral("locations with stored data")) && board &&
           board->rowCount() > 0;
}

}  // namespace

class TestWeatherCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void forecast_from_the_command_bar_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("place");
        QTest::newRow("bare") << "WETR" << "WETR" << "Oslo · ";
        QTest::newRow("Bergen") << "WETR Bergen" << "WETR_BERGEN" << "Bergen · Vestland";
        QTest::newRow("Tromsø") << "WETR Tromsø" << "WETR_TROMSO" << "Tromsø · Troms";
    }

    void forecast_from_the_command_bar()
    {
        QFETCH(QString, command);
        QFETCH(QString, image);
        QFETCH(QString, place);
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        Panel* panel = started.open_and_grab(command, QStringLiteral("WETR"), forecast_painted, image);
        QVERIFY(panel);
        QVERIFY2(panel->findChild<QLabel*>(QStringLiteral("place_line"))->text().startsWith(place),
                 qPrintable(panel->findChild<QLabel*>(QStringLiteral("place_line"))->text()));
        QVERIFY2(panel->minimumSizeHint().width() <= 460, qPrintable(QString::number(panel->minimumSizeHint().width())));
        // The place shown is remembered with the account, through the preference push.
        const QString key = image == QLatin1String("WETR") ? QStringLiteral("oslo")
                                                           : image == QLatin1String("WETR_BERGEN") ? QStringLiteral("bergen")
                                                                                                   : QStringLiteral("tromso");
        QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(server_.call("GET", QStringLiteral("/v1/prefs"), {}, token_).body)
                                     .contains(QStringLiteral("\"wetr/location\":\"%1\"").arg(key)),
                                 10000);

        // One grab per layout of the forecast page; the window's width picks it. The panel
        // still shares the window with the half-width split's neighbour.
        const auto* scroll = panel->findChild<QScrollArea*>(QStringLiteral("forecast_scroll"));
        const auto* second_half = panel->findChild<BoardModel*>(QStringLiteral("hourly_model_b"));
        struct Rung {
            int width;
            QString rung;
        };
        for (const Rung& r : {Rung{1000, RUNG_STACK}, Rung{2800, RUNG_GRID}, Rung{5400, RUNG_BOARD}}) {
            started->resize(r.width, 1000);
            QTRY_VERIFY2(layout_rung(scroll->viewport()->width(), r.rung) == r.rung,
                         qPrintable(QString::number(scroll->viewport()->width())));
            QTRY_COMPARE(second_half->rowCount() > 0, r.rung == RUNG_BOARD);
            QVERIFY(started.grab_to_artifact(QStringLiteral("%1_%2_%3.png").arg(image, r.rung).arg(r.width)));
        }
    }

    void radar_climate_and_board_from_the_command_bar_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("title");
        QTest::newRow("radar") << "WETR Oslo" << "WETR_OSLO_RADAR" << "WETR OSLO";
        QTest::newRow("climate") << "WETR Bergen 10Y" << "WETR_BERGEN_CLIMATE" << "WETR BERGEN CLIMATE";
        QTest::newRow("board") << "WETR ALL" << "WETR_ALL" << "WETR ALL";
    }

    void radar_climate_and_board_from_the_command_bar()
    {
        QFETCH(QString, command);
        QFETCH(QString, image);
        QFETCH(QString, title);
        const std::function<bool(Panel*)> painted = image.endsWith(QLatin1String("RADAR")) ? radar_playing
                                                    : image.endsWith(QLatin1String("CLIMATE")) ? climate_painted
                                                                                              : board_painted;
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        Panel* panel = started.open_and_grab(command, QStringLiteral("WETR"), painted, image, 40000);
        QVERIFY(panel);
        QCOMPARE(panel->display_title(), title);
        QVERIFY2(panel->minimumSizeHint().width() <= 460, qPrintable(QString::number(panel->minimumSizeHint().width())));
    }

    // Full size, a half-width dock and a quarter of a 1920 px screen: nothing cut, clipped or
    // out of reach.
    void fits_every_dock()
    {
        const QStringList faults = sweep_panel(server_, token_, QStringLiteral("WETR BERGEN"), QStringLiteral("WETR"),
                                               QStringLiteral("sweep_WETR"));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestWeatherCommands)
#include "test_weather_commands.moc"
