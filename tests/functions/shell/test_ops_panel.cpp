// The operator console against the stand-in, signed in as its operator: which view the
// arguments open, the users table and its local refusals, a write whose outcome survives a
// reload, the erased-accounts record, the usage view's window and recording switch, the
// console's formatters, and the error paths with the stand-in's faults.
#include <QtTest>

#include <QButtonGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include <nlohmann/json.hpp>

#include "core/palette.h"
#include "functions/shell/console_kit.h"
#include "functions/shell/ops_panel.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "widgets/elided_label.h"
#include "widgets/stat_ribbon.h"

using namespace functions::shell;

namespace {

QString status(Panel& p) { return p.status_label()->text(); }

QAbstractItemModel* model(Panel& p, const char* table)
{
    auto* view = p.findChild<QTableView*>(QString::fromLatin1(table));
    return view ? view->model() : nullptr;
}

int row_of(Panel& p, const char* table, const QString& first)
{
    QAbstractItemModel* m = model(p, table);
    for (int r = 0; m && r < m->rowCount(); ++r)
        if (m->index(r, 0).data().toString() == first) return r;
    return -1;
}

QString ribbon_value(Panel& p, const char* ribbon, const QString& key)
{
    for (RibbonCell* cell : p.findChild<StatRibbon*>(QString::fromLatin1(ribbon))->findChildren<RibbonCell*>())
        if (cell->key_label()->text().compare(key, Qt::CaseInsensitive) == 0) return cell->value_label()->text();
    return QStringLiteral("<none>");
}

}  // namespace

class TestOpsPanel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { QVERIFY(fx_.clear_faults()); }

    void arguments_pick_the_view_data();
    void arguments_pick_the_view();
    void view_button_rewrites_the_arguments();
    void users_table();
    void actions_need_a_selection_data();
    void actions_need_a_selection();
    void write_outcome_survives_a_reload();
    void dialogs_add_and_erase();
    void group_picker();
    void usage_window_and_recording();
    void formatters_data();
    void formatters();
    void faults_data();
    void faults();

private:
    std::unique_ptr<OpsPanel> open_users()
    {
        auto p = fx_.open<OpsPanel>(QString(), PanelFixture::Opening{{"USR"}});
        if (!fx_.wait_painted(*p, [&] { return row_of(*p, "usersTable", QStringLiteral("Olav Moe")) >= 0; })) return nullptr;
        return p;
    }

    PanelFixture fx_;
};

void TestOpsPanel::initTestCase()
{
    QVERIFY(fx_.start());
    // One erased account, so the record has a row.
    const auto created = fx_.server().call("POST", QStringLiteral("/v1/admin/users"),
                                           R"({"email":"gone@tavrel.test","password":"long-enough-1","is_admin":false})",
                                           fx_.token());
    QCOMPARE(created.status, 201);
    const qint64 id = Json::parse(created.body.toStdString())["id"].get<qint64>();
    const Json body{{"password", fx_.server().demo_password().toStdString()}, {"confirm", "gone@tavrel.test"}};
    QCOMPARE(fx_.server()
                 .call("POST", QStringLiteral("/v1/admin/users/%1/erase").arg(id), QByteArray::fromStdString(body.dump()),
                       fx_.token())
                 .status,
             200);
}

void TestOpsPanel::arguments_pick_the_view_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("dock_title");
    QTest::newRow("bare") << QStringList{} << "System status" << "SS" << "OPS";
    QTest::newRow("unknown word") << QStringList{"FOO"} << "System status" << "SS" << "OPS FOO";
    QTest::newRow("users") << QStringList{"USR"} << "Users" << "USR" << "OPS USR";
    QTest::newRow("groups, extra word") << QStringList{"GRP", "EXTRA"} << "Groups" << "GRP" << "OPS GRP EXTRA";
    QTest::newRow("usage") << QStringList{"ACT"} << "Usage" << "ACT" << "OPS ACT";
    QTest::newRow("mail") << QStringList{"SUB"} << "Subscriptions" << "SUB" << "OPS SUB";
}

void TestOpsPanel::arguments_pick_the_view()
{
    QFETCH(QStringList, args);
    QFETCH(QString, title);
    QFETCH(QString, checked);
    QFETCH(QString, dock_title);
    auto p = fx_.open<OpsPanel>(QString(), PanelFixture::Opening{args});
    QCOMPARE(p->findChild<QLabel*>(QStringLiteral("viewTitle"))->text(), title);
    QCOMPARE(p->findChild<QPushButton*>(QStringLiteral("view_") + checked)->isChecked(), true);
    QCOMPARE(p->display_title(), dock_title);
    QCOMPARE(p->findChild<QWidget*>(QStringLiteral("summary"))->isVisibleTo(p.get()), checked == QLatin1String("SS"));
    // The views this terminal does not carry yet say so instead of reading.
    if (checked == QLatin1String("SS") || checked == QLatin1String("GRP") || checked == QLatin1String("SUB"))
        QTRY_VERIFY(status(*p).endsWith(QStringLiteral("not available yet")));
}

void TestOpsPanel::view_button_rewrites_the_arguments()
{
    auto p = fx_.open<OpsPanel>(QString(), PanelFixture::Opening{{"GRP", "EXTRA"}});
    QSignalSpy titles(p.get(), &Panel::title_changed);
    p->findChild<QPushButton*>(QStringLiteral("view_USR"))->click();
    QCOMPARE(p->args(), QStringList{"USR"});
    QCOMPARE(titles.value(0).value(0).toString(), QStringLiteral("OPS USR"));
    QVERIFY(fx_.wait_painted(*p, [&] { return row_of(*p, "usersTable", QStringLiteral("Demo User")) >= 0; }));
}

void TestOpsPanel::users_table()
{
    auto p = open_users();
    QVERIFY(p);
    QAbstractItemModel* m = model(*p, "usersTable");
    const int olav = row_of(*p, "usersTable", QStringLiteral("Olav Moe"));
    const int demo = row_of(*p, "usersTable", QStringLiteral("Demo User"));
    // An inactive account is red end to end; the others keep the table's own colours.
    for (int c = 0; c < m->columnCount(); ++c) {
        QCOMPARE(m->index(olav, c).data(Qt::ForegroundRole).value<QColor>(), QColor(DOWN_RED));
        QVERIFY(!m->index(demo, c).data(Qt::ForegroundRole).isValid());
    }
    QCOMPARE(m->index(olav, 5).data().toString(), QStringLiteral("no"));
    QCOMPARE(m->index(demo, 3).data().toString(), QStringLiteral("Demo desk (admin)"));
    QCOMPARE(m->index(demo, 4).data().toString(), QStringLiteral("yes"));
    QCOMPARE(m->index(demo, 2).data().toString(), QStringLiteral("yes"));
    QCOMPARE(row_of(*p, "usersTable", QStringLiteral("Per Holm")) >= 0, true);
    QVERIFY(p->findChild<QLabel*>(QStringLiteral("seats"))->text().startsWith(QStringLiteral("seats ")));
    QVERIFY(status(*p).startsWith(QStringLiteral("updated ")));
    // The erased account's dated record, naming nobody.
    QTRY_VERIFY(p->findChild<QWidget*>(QStringLiteral("erasedTable"))->isVisibleTo(p.get()));
    QVERIFY(p->findChild<QWidget*>(QStringLiteral("erasedCaption"))->isVisibleTo(p.get()));
    QAbstractItemModel* erased = model(*p, "erasedTable");
    QCOMPARE(erased->rowCount(), 1);
    QCOMPARE(erased->index(0, 3).data().toString(), QStringLiteral("operator"));
    QCOMPARE(erased->index(0, 4).data().toString(), QStringLiteral("1"));
}

void TestOpsPanel::actions_need_a_selection_data()
{
    QTest::addColumn<QString>("button");
    for (const char* b : {"emailReset", "setPassword", "setEmail", "setGroup", "toggleAdmin", "toggleActive",
                          "kickSessions", "eraseUser"})
        QTest::newRow(b) << QString::fromLatin1(b);
}

void TestOpsPanel::actions_need_a_selection()
{
    QFETCH(QString, button);
    auto p = open_users();
    QVERIFY(p);
    const int puts = fx_.server().answered("PUT", QStringLiteral("/v1/admin/users/1"));
    p->findChild<QPushButton*>(button)->click();
    QCOMPARE(status(*p), QStringLiteral("select a user first"));
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
    QCOMPARE(fx_.server().answered("PUT", QStringLiteral("/v1/admin/users/1")), puts);
}

void TestOpsPanel::write_outcome_survives_a_reload()
{
    auto p = open_users();
    QVERIFY(p);
    // The cap is written, and the panel reloads at once (as its timer may): the write's
    // answer still runs its follow-up read, which shows the new cap.
    auto* cap = p->findChild<QSpinBox*>(QStringLiteral("cap"));
    cap->setValue(321);
    p->findChild<QPushButton*>(QStringLiteral("setCap"))->click();
    p->reload();
    QTRY_VERIFY_WITH_TIMEOUT(p->findChild<QLabel*>(QStringLiteral("seats"))->text().endsWith(QStringLiteral("/ 321")), 15000);

    // A mailed reset puts the server's receipt on the status line once, in place of the stamp.
    auto* table = p->findChild<QTableView*>(QStringLiteral("usersTable"));
    table->setCurrentIndex(table->model()->index(row_of(*p, "usersTable", QStringLiteral("Siri Vik")), 0));
    p->findChild<QPushButton*>(QStringLiteral("emailReset"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(status(*p), QStringLiteral("reset mailed to siri.vik@tavrel.test"), 15000);
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));
    p->reload();
    QTRY_VERIFY_WITH_TIMEOUT(status(*p).startsWith(QStringLiteral("updated ")), 15000);

    // A refusal is shown too: a second reset within the minute.
    table->setCurrentIndex(table->model()->index(row_of(*p, "usersTable", QStringLiteral("Siri Vik")), 0));
    p->findChild<QPushButton*>(QStringLiteral("emailReset"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(status(*p).startsWith(QStringLiteral("429: ")), 15000);
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
}

// Answers the next modal of `name` by running `act` on it.
static void answer_modal(const QString& name, std::function<void(QWidget*)> act)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name, act] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w->objectName() != name) return;
        act(w);
        poll->deleteLater();
    });
    poll->start(20);
}

void TestOpsPanel::dialogs_add_and_erase()
{
    auto p = open_users();
    QVERIFY(p);
    // The add dialog stays open while it lacks a sign-in id, then sends what was typed.
    bool stayed_open = false;
    answer_modal(QStringLiteral("userDialog"), [&stayed_open](QWidget* w) {
        auto* d = static_cast<QDialog*>(w);
        w->findChild<QLineEdit*>(QStringLiteral("email"))->setText(QStringLiteral("   "));
        w->findChild<QLineEdit*>(QStringLiteral("password"))->setText(QStringLiteral("long-enough-2"));
        d->accept();
        stayed_open = d->isVisible();
        w->findChild<QLineEdit*>(QStringLiteral("email"))->setText(QStringLiteral(" temp@tavrel.test "));
        w->findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("Temp Account"));
        d->accept();
    });
    p->findChild<QPushButton*>(QStringLiteral("addUser"))->click();
    QVERIFY(stayed_open);
    QTRY_VERIFY_WITH_TIMEOUT(row_of(*p, "usersTable", QStringLiteral("Temp Account")) >= 0, 15000);

    // Erasing one's own account is refused here, without a request.
    auto* table = p->findChild<QTableView*>(QStringLiteral("usersTable"));
    table->setCurrentIndex(table->model()->index(row_of(*p, "usersTable", QStringLiteral("Demo User")), 0));
    p->findChild<QPushButton*>(QStringLiteral("eraseUser"))->click();
    QCOMPARE(status(*p), QStringLiteral("erase your own account from PRIV, not from here"));

    // The erase dialog names the login id to type back and never fills it in.
    table->setCurrentIndex(table->model()->index(row_of(*p, "usersTable", QStringLiteral("Temp Account")), 0));
    QString placeholder, prefilled = QStringLiteral("?");
    const QString password = fx_.server().demo_password();
    answer_modal(QStringLiteral("eraseDialog"), [&, password](QWidget* w) {
        auto* confirm = w->findChild<QLineEdit*>(QStringLiteral("confirm"));
        placeholder = confirm->placeholderText();
        prefilled = confirm->text();
        w->findChild<QLineEdit*>(QStringLiteral("password"))->setText(password);
        confirm->setText(QStringLiteral("temp@tavrel.test"));
        static_cast<QDialog*>(w)->accept();
    });
    p->findChild<QPushButton*>(QStringLiteral("eraseUser"))->click();
    QCOMPARE(placeholder, QStringLiteral("temp@tavrel.test"));
    QCOMPARE(prefilled, QString());
    QTRY_VERIFY_WITH_TIMEOUT(status(*p).contains(QStringLiteral(" erased · ")), 15000);
    QVERIFY2(QRegularExpression(QStringLiteral("^account \\d+ erased · \\d+ rows deleted$")).match(status(*p)).hasMatch(),
             qPrintable(status(*p)));
    QCOMPARE(row_of(*p, "usersTable", QStringLiteral("Temp Account")), -1);
    QTRY_COMPARE(model(*p, "erasedTable")->rowCount(), 2);
}

void TestOpsPanel::group_picker()
{
    auto p = open_users();
    QVERIFY(p);
    auto* table = p->findChild<QTableView*>(QStringLiteral("usersTable"));
    // Siri is in Research; the picker starts there and lists the closed group as such.
    table->setCurrentIndex(table->model()->index(row_of(*p, "usersTable", QStringLiteral("Siri Vik")), 0));
    QStringList items;
    QString start, title;
    answer_modal(QStringLiteral("groupDialog"), [&](QWidget* w) {
        auto* box = w->findChild<QComboBox*>(QStringLiteral("group"));
        title = w->windowTitle();
        start = box->currentText();
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        box->setCurrentIndex(box->findText(QStringLiteral("Old desk"), Qt::MatchStartsWith));
        w->findChild<QCheckBox*>(QStringLiteral("groupAdmin"))->setChecked(true);
        static_cast<QDialog*>(w)->accept();
    });
    p->findChild<QPushButton*>(QStringLiteral("setGroup"))->click();
    QCOMPARE(title, QStringLiteral("Group for Siri Vik"));
    QVERIFY2(start.startsWith(QStringLiteral("Research — ")), qPrintable(start));
    QCOMPARE(items.value(0), QStringLiteral("— no group —"));
    QVERIFY2(items.filter(QStringLiteral("Old desk — ")).value(0).endsWith(QStringLiteral(" seats · deactivated")),
             qPrintable(items.join(QStringLiteral(" | "))));
    QTRY_COMPARE_WITH_TIMEOUT(table->model()->index(row_of(*p, "usersTable", QStringLiteral("Siri Vik")), 3).data().toString(),
                              QStringLiteral("Old desk (admin)"), 15000);
    // "— no group —" takes the account out, role and all.
    table->setCurrentIndex(table->model()->index(row_of(*p, "usersTable", QStringLiteral("Siri Vik")), 0));
    answer_modal(QStringLiteral("groupDialog"), [](QWidget* w) {
        w->findChild<QComboBox*>(QStringLiteral("group"))->setCurrentIndex(0);
        static_cast<QDialog*>(w)->accept();
    });
    p->findChild<QPushButton*>(QStringLiteral("setGroup"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(table->model()->index(row_of(*p, "usersTable", QStringLiteral("Siri Vik")), 3).data().toString(),
                              QStringLiteral("—"), 15000);
}

void TestOpsPanel::usage_window_and_recording()
{
    auto p = fx_.open<OpsPanel>(QString(), PanelFixture::Opening{{"ACT"}});
    QVERIFY(fx_.wait_painted(*p, [&] { return model(*p, "accountsTable") && model(*p, "accountsTable")->rowCount() >= 7; }));
    QCOMPARE(ribbon_value(*p, "usageRibbon", QStringLiteral("Window")), QStringLiteral("30 d"));
    QCOMPARE(model(*p, "accountsTable")->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Group"));
    p->findChild<QPushButton*>(QStringLiteral("window_1Y"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(ribbon_value(*p, "usageRibbon", QStringLiteral("Window")), QStringLiteral("366 d"), 15000);
    QVERIFY(p->findChild<QLabel*>(QStringLiteral("scope"))->text().startsWith(QStringLiteral("every account on this terminal · since ")));

    auto* record = p->findChild<QCheckBox*>(QStringLiteral("recordUsage"));
    QVERIFY(record->isChecked());
    record->click();
    QTRY_VERIFY_WITH_TIMEOUT(p->findChild<QLabel*>(QStringLiteral("scope"))->text().endsWith(
                                 QStringLiteral(" · recording is switched off — nothing new is counted")),
                             15000);
    record->click();
    QTRY_VERIFY_WITH_TIMEOUT(!p->findChild<QLabel*>(QStringLiteral("scope"))->text().contains(QStringLiteral("switched off")), 15000);
}

void TestOpsPanel::formatters_data()
{
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("want");
    QTest::newRow("stamp") << fmt_ts("2026-12-15T06:07:08+00:00") << "12-15 06:07";
    QTest::newRow("stamp kept on its own clock") << fmt_ts("2026-12-15T23:30:00-05:00") << "12-15 23:30";
    QTest::newRow("empty stamp") << fmt_ts("") << "—";
    QTest::newRow("word") << fmt_ts("yesterday") << "yesterday";
    QTest::newRow("stamp with year") << fmt_ts_year("2026-12-15T06:07:08Z") << "2026-12-15 06:07";
    QTest::newRow("1023 B") << fmt_bytes(Json(1023)) << "1,023 B";
    QTest::newRow("1.5 KiB") << fmt_bytes(Json(1536)) << "1.5 KiB";
    QTest::newRow("text is no number") << fmt_bytes(Json("1536")) << "—";
    QTest::newRow("largest unit") << fmt_bytes(Json(1536.0 * 1024 * 1024 * 1024 * 1024 * 1024)) << "1,536.0 PiB";
    QTest::newRow("pct of text") << fmt_pct(Json("85.3")) << "85.3%";
    QTest::newRow("an hour") << fmt_duration(3600) << "1h 00m";
    QTest::newRow("59.9 s") << fmt_duration(59.9) << "59s";
    QTest::newRow("12m 04s") << fmt_duration(724) << "12m 04s";
    QTest::newRow("negative") << fmt_duration(-1) << "—";
    QTest::newRow("detail object") << detail_line(Json::parse(R"({"rows":12402,"source":"eod"})")) << "rows 12,402 · source eod";
    QTest::newRow("empty detail") << detail_line(Json::object()) << "—";
    QTest::newRow("group admin") << group_cell(Json{{"group_name", "Desk"}, {"group_role", "admin"}}) << "Desk (admin)";
    QTest::newRow("group member") << group_cell(Json{{"group_name", "Desk"}, {"group_role", "member"}}) << "Desk";
    QTest::newRow("no group") << group_cell(Json::object()) << "—";
    QTest::newRow("failed job without finish") << fmt_duration(job_seconds(Json{{"started_at", "2026-11-18T10:00:00Z"}, {"status", "failed"}}, {}))
                                               << "—";
    QTest::newRow("running job counts to now")
        << fmt_duration(job_seconds(Json{{"started_at", "2026-11-18T10:00:00Z"}, {"status", "running"}},
                                    QDateTime(QDate(2026, 11, 18), QTime(11, 4), QTimeZone::utc())))
        << "1h 04m";
}

void TestOpsPanel::formatters()
{
    QFETCH(QString, got);
    QFETCH(QString, want);
    QCOMPARE(got, want);
}

void TestOpsPanel::faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    add_fault_rows("users", {.wrong_types = "users: malformed answer"}, "/v1/admin/users");
    add_fault_rows("erasures", {.wrong_types = "erasures: malformed answer"}, "/v1/admin/erasures");
}

void TestOpsPanel::faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    QVERIFY(fx_.fault(path, kind));
    auto p = fx_.open<OpsPanel>(QString(), PanelFixture::Opening{{"USR"}});
    QTRY_VERIFY2_WITH_TIMEOUT(::status(*p).contains(status), qPrintable(::status(*p)), 20000);
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
    QVERIFY(p->findChild<QPushButton*>(QStringLiteral("reload"))->isEnabled());
    QVERIFY(p->findChild<QPushButton*>(QStringLiteral("addUser"))->isEnabled());
    QVERIFY(fx_.clear_faults());
    p->reload();
    QVERIFY(fx_.wait_painted(*p, [&] {
        return row_of(*p, "usersTable", QStringLiteral("Olav Moe")) >= 0 && ::status(*p).startsWith(QStringLiteral("updated "));
    }, 20000));
}

QTEST_MAIN(TestOpsPanel)
#include "test_ops_panel.moc"
