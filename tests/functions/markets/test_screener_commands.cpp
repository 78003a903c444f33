// The screener, breadth and season boards typed into a started terminal: SCR (with a
// two-clause screen run through its controls), BRDT OL and SURP go through the command bar
// against the stand-in, show their boards with data, and are grabbed at 1500×900 and in a
// half-width split.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

#include "functions/estimates/surp_panel.h"
#include "functions/markets/brdt_panel.h"
#include "functions/markets/scr_panel.h"
#include "shell/main_window.h"
#include "support/client/find_named.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "widgets/board_model.h"

using functions::estimates::SurpPanel;
using functions::markets::BrdtPanel;
using functions::markets::ScrPanel;

class TestScreenerCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("image");
        QTest::newRow("SCR") << "SCR" << "SCR_ALL";
        QTest::newRow("BRDT OL") << "BRDT OL" << "BRDT_OL";
        QTest::newRow("SURP") << "SURP" << "SURP_ALL";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, image);
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(command);
        const QString mnemonic = command.section(QLatin1Char(' '), 0, 0);

        Panel* panel = nullptr;
        if (mnemonic == QLatin1String("SCR")) {
            panel = started.wait_for_panel(mnemonic, [](Panel* p) {
                return p->status_label()->text().endsWith(QStringLiteral(" · values in USD"));
            });
            auto* scr = qobject_cast<ScrPanel*>(panel);
            QVERIFY(scr);
            // A two-clause screen, built and run through the controls as a user does.
            find_named<QComboBox>(*scr, "field_box")->setCurrentIndex(find_named<QComboBox>(*scr, "field_box")->findData(QStringLiteral("pe_ttm")));
            find_named<QComboBox>(*scr, "op_box")->setCurrentIndex(2);  // <
            find_named<QLineEdit>(*scr, "value_edit")->setText(QStringLiteral("60"));
            find_named<QPushButton>(*scr, "add_button")->click();
            find_named<QComboBox>(*scr, "field_box")->setCurrentIndex(find_named<QComboBox>(*scr, "field_box")->findData(QStringLiteral("return_12m")));
            find_named<QComboBox>(*scr, "op_box")->setCurrentIndex(0);  // >
            find_named<QLineEdit>(*scr, "value_edit")->setText(QStringLiteral("-0.5"));
            find_named<QPushButton>(*scr, "add_button")->click();
            QCOMPARE(scr->clause_dicts().size(), 2);
            find_named<QPushButton>(*scr, "run_button")->click();
            QTRY_VERIFY_WITH_TIMEOUT(scr->status_label()->text().endsWith(QStringLiteral(" · primary listings")) && find_named<functions::markets::ScrModel>(*scr, "board_model")->rowCount() > 0, 15000);
        } else if (mnemonic == QLatin1String("BRDT")) {
            panel = started.wait_for_panel(mnemonic, [](Panel* p) {
                auto* b = qobject_cast<BrdtPanel*>(p);
                // Every part in: the status line reads the history ("N of M stored sessions").
                return b && b->status_label()->text().contains(QLatin1String(" stored sessions")) &&
                       find_named<BoardModel>(*b, "board_model")->rowCount() > 0;
            });
            QVERIFY(panel);
            QCOMPARE(find_named<QComboBox>(*panel, "scope_box")->currentText(), QStringLiteral("OL"));
            QVERIFY(!find_named<QWidget>(*panel, "railScroll")->isHidden());
        } else {
            panel = started.wait_for_panel(mnemonic, [](Panel* p) {
                auto* s = qobject_cast<SurpPanel*>(p);
                return s && find_named<BoardModel>(s, "market_model")->rowCount() > 0;  // filled from the scorecard
            });
        }
        QVERIFY(panel);
        QVERIFY(!failed_part(panel));
        QVERIFY(started.grab_full_and_half(panel, image));
    }

private:
    // No part failed: the status line is not an error text.
    static bool failed_part(Panel* panel) { return panel->status_label()->text().contains(QLatin1String(": ")); }

    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestScreenerCommands)
#include "test_screener_commands.moc"
