// The shareholder register typed into a started terminal: NOWN EQUINOR runs through the
// command bar against the stand-in, draws the board both ways and is grabbed at 1500×900 and
// in a half-width split; a double-click on a holding's box walks there; the TABLE page is
// grabbed; the table goes out as CSV and the board as PNG into a temporary export folder.
#include <QtTest>

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>

#include "core/settings.h"
#include "functions/company/nown_panel.h"
#include "shell/main_window.h"
#include "support/server_process.h"
#include "support/terminal/fit_checks.h"
#include "support/terminal/started_terminal.h"
#include "widgets/export.h"
#include "widgets/org_chart.h"

using namespace functions::company;

namespace {

bool board_drawn(Panel* p)
{
    const auto* chart = p->findChild<OrgChart*>(QStringLiteral("board"));
    return chart && chart->focus_node() && !chart->captions().first.contains(QStringLiteral("climbing")) &&
           !chart->captions().second.contains(QStringLiteral("climbing")) &&
           !p->status_label()->text().contains(QStringLiteral("…"));
}

// The widget point of the first box that is a door and not the focal box, scanning the board.
std::optional<QPoint> door_point(const OrgChart& chart)
{
    for (int y = 8; y < chart.height(); y += 12)
        for (int x = 8; x < chart.width(); x += 12)
            if (const OrgNodePtr n = chart.node_at(QPointF(x, y)); n && n != chart.focus_node() && n->activatable() &&
                                                                    !n->title.startsWith(QStringLiteral("▸")))
                return QPoint(x, y);
    return std::nullopt;
}

}  // namespace

class TestNownCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void register_from_the_command_bar()
    {
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        Panel* panel = started.open_and_grab(QStringLiteral("NOWN EQUINOR"), QStringLiteral("NOWN"), board_drawn,
                                             QStringLiteral("NOWN_EQUINOR"));
        QVERIFY(panel);
        QVERIFY2(panel->display_title().startsWith(QStringLiteral("NOWN EQUINOR ASA 20")), qPrintable(panel->display_title()));
        QVERIFY2(panel->minimumSizeHint().width() <= 460, qPrintable(QString::number(panel->minimumSizeHint().width())));

        // A double-click on a box walks to that company in place.
        auto* chart = panel->findChild<OrgChart*>(QStringLiteral("board"));
        const std::optional<QPoint> door = door_point(*chart);
        QVERIFY(door);
        const QString target = chart->node_at(*door)->title;
        QTest::mouseDClick(chart, Qt::LeftButton, Qt::NoModifier, *door);
        QTRY_VERIFY2_WITH_TIMEOUT(panel->display_title().startsWith(QStringLiteral("NOWN ") + target) && board_drawn(panel),
                                  qPrintable(panel->display_title() + QStringLiteral(" / ") + target), 15000);
        QVERIFY(started.grab_to_artifact(QStringLiteral("NOWN_walked.png")));

        // Back to Equinor, then the TABLE page.
        started.type_command(QStringLiteral("NOWN 923609016"));
        panel = started.wait_for_panel(QStringLiteral("NOWN"), [](Panel* p) {
            return board_drawn(p) && p->display_title().startsWith(QStringLiteral("NOWN EQUINOR ASA"));
        });
        QVERIFY(panel);
        chart = panel->findChild<OrgChart*>(QStringLiteral("board"));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        set_save_path_chooser([&](QWidget*, const QString&, const QString& suggested, const QString&) -> std::optional<QString> {
            return dir.filePath(QFileInfo(suggested).fileName());
        });
        panel->export_csv();
        QCOMPARE(panel->status_label()->text(), QStringLiteral("board exported — the whole graph, viewport ignored"));
        const QStringList pngs = QDir(dir.path()).entryList({QStringLiteral("NOWN_*.png")});
        QCOMPARE(pngs.size(), 1);
        const QImage image(dir.filePath(pngs.front()));
        QVERIFY(image.width() > chart->width() / 2 && image.height() > 300);
        image.save(test_artifact_path(QStringLiteral("NOWN_board_export.png")));

        panel->findChild<QPushButton*>(QStringLiteral("table"))->click();
        QVERIFY(started.grab_to_artifact(QStringLiteral("NOWN_table.png")));
        panel->export_csv();
        const QStringList csvs = QDir(dir.path()).entryList({QStringLiteral("NOWN_*.csv")});
        QCOMPARE(csvs.size(), 1);
        QFile csv(dir.filePath(csvs.front()));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(csv.readAll());
        QVERIFY(text.contains(QStringLiteral("Shareholder,Orgnr,Class,Shares,%,Δ shares,Lots,Industry,Kommune")));
        QVERIFY(text.contains(QStringLiteral("NÆRINGS- OG FISKERIDEPARTEMENTET")));
        QCOMPARE(open_qsettings()->value(EXPORT_DIR_KEY).toString(), QDir(dir.path()).absolutePath());
        set_save_path_chooser({});

        // Once painted, it does no more work.
        const QStringList faults = fit_faults(panel);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestNownCommands)
#include "test_nown_commands.moc"
