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
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>

#include <nlohmann/json.hpp>

#include "core/palette.h"
#include "core/translation.h"
#include "functions/shell/console_kit.h"
#include "functions/shell/groups_view.h"
#include "functions/shell/notifications_view.h"
#include "functions/shell/status_view.h"
#include "functions/shell/ops_panel.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "widgets/elided_label.h"
#include "widgets/stat_ribbon.h"

using namespace functions::shell;

namespace {

// Reads the label afresh on each call, so the polling macros can call it again and again. Tests
// that fetch a data column named status hide this helper and must write ::status.
QString status(Panel& p) { return p.status_label()->text(); }

// Gives null when the panel holds no table of that object name, or the table has no model yet.
// Polling conditions that may run early have to allow for this, as row_of does.
QAbstractItemModel* model(Panel& p, const char* table)
{
    auto* view = p.findChild<QTableView*>(QString::fromLatin1(table));
    return view ? view->model() : nullptr;
}

// Finds a row by the exact display text of its first column and returns the first match. The tests
// ask again after each write or reload instead of keeping the number, because a refreshed table
// may order its rows differently.
int row_of(Panel& p, const char* table, const QString& first)
{
    QAbstractItemModel* m = model(p, table);
    // A null model ends the loop before its first pass, so a missing table and a missing row both
    // give -1. A poll with ">= 0" can therefore start before anything is painted.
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

// QtTest runs the slots in the order declared here and feeds each one the rows of its _data twin.
// All of them share one server through fx_, and what one test writes the later ones see: the
// erased record grows from one row to two, one account loses its group, the seat cap changes. Each
// test opens its own panel. A slot that is moved, or that leaves data changed, can break the row
// counts and names expected further down.
class TestOpsPanel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // QtTest calls this after each test and after each data row, also when a check has failed and
    // returned early. A fault set by one row therefore cannot leak into the next.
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
    void status_view_blocks();
    void status_summary_data();
    void status_summary();
    void status_rungs_data();
    void status_rungs();
    void groups_table();
    void group_dialog_and_writes();
    void deliveries_and_window();
    void delivery_sentence_data();
    void delivery_sentence();
    void view_faults_data();
    void view_faults();

private:
    // Opens the console on its users view and waits until a known account is listed. The QVERIFY
    // macros return without a value and cannot be used here, so a timeout gives a null pointer,
    // which the caller must check before going on.
    std::unique_ptr<OpsPanel> open_users()
    {
        auto p = fx_.open<OpsPanel>(QString(), PanelFixture::Opening{{"USR"}});
        if (!fx_.wait_painted(*p, [&] { return row_of(*p, "usersTable", QStringLiteral("Olav Moe")) >= 0; })) return nullptr;
        return p;
    }

    // Holds the running server and the operator's token for the whole class, so data written in
    // one test is still there in the next.
    PanelFixture fx_;
};

void TestOpsPanel::initTestCase()
{
    // When a check in initTestCase fails, QtTest skips the test functions, so none of them runs
    // against a server that did not start or lacks the erased account.
    QVERIFY(fx_.start());
    // One erased account, so the record has a row.
    const auto created = fx_.server().call("POST", QStringLiteral("/v1/admin/users"),
                                           R"({"email":"gone@tavrel.test","password":"long-enough-1","is_admin":false})",
                                           fx_.token());
    QCOMPARE(created.status, 201);
    // The id comes from the creation answer, since the erase path below is built from it.
    const qint64 id = Json::parse(created.body.toStdString())["id"].get<qint64>();
    // The erase call carries two proofs: the signed-in operator's own password, and the login id
    // of the account to be erased. The erase dialog test fills in the same pair through its two
    // fields.
    const Json body{{"password", fx_.server().demo_password().toStdString()}, {"confirm", "gone@tavrel.test"}};
    QCOMPARE(fx_.server()
                 .call("POST", QStringLiteral("/v1/admin/users/%1/erase").arg(id), QByteArray::fromStdString(body.dump()),
                       fx_.token())
                 .status,
             200);
}

void TestOpsPanel::arguments_pick_the_view_data()
{
    // Column names and types must match the QFETCH calls in the test; a mismatch shows up at run
    // time, not when compiling.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("dock_title");
    QTest::addColumn<QString>("view");
    QTest::newRow("bare") << QStringList{} << "System status" << "SS" << "OPS" << "statusView";
    // An unknown word falls back to the status view but stays in the dock title: FOO gives "OPS
    // FOO" above "System status". What was typed and what is shown are thus checked separately.
    QTest::newRow("unknown word") << QStringList{"FOO"} << "System status" << "SS" << "OPS FOO" << "statusView";
    QTest::newRow("users") << QStringList{"USR"} << "Users" << "USR" << "OPS USR" << "usersView";
    // The first word picks the view; the second changes nothing on screen but is kept in the
    // title.
    QTest::newRow("groups, extra word") << QStringList{"GRP", "EXTRA"} << "Groups" << "GRP" << "OPS GRP EXTRA" << "groupsView";
    QTest::newRow("usage") << QStringList{"ACT"} << "Usage" << "ACT" << "OPS ACT" << "usageView";
    QTest::newRow("mail") << QStringList{"SUB"} << "Subscriptions" << "SUB" << "OPS SUB" << "deliveryView";
}

void TestOpsPanel::arguments_pick_the_view()
{
    QFETCH(QStringList, args);
    QFETCH(QString, title);
    QFETCH(QString, checked);
    QFETCH(QString, dock_title);
    QFETCH(QString, view);
    auto p = fx_.open<OpsPanel>(QString(), PanelFixture::Opening{args});
    QCOMPARE(p->findChild<QLabel*>(QStringLiteral("viewTitle"))->text(), title);
    // The button's object name is "view_" plus the code in the checked column, so SS leads to
    // view_SS.
    QCOMPARE(p->findChild<QPushButton*>(QStringLiteral("view_") + checked)->isChecked(), true);
    QCOMPARE(p->display_title(), dock_title);
    // isVisibleTo asks whether the label would show if the panel did, which leaves out whether the
    // window itself is on screen. The summary line belongs to the status view alone.
    QCOMPARE(p->findChild<QWidget*>(QStringLiteral("summary"))->isVisibleTo(p.get()), checked == QLatin1String("SS"));
    QCOMPARE(p->findChild<QStackedWidget*>(QStringLiteral("views"))->currentWidget()->objectName(), view);
    // The colour check has to wait until loading is over. Before that the line says nothing about
    // how the requests ended, and a later failure would be missed.
    QTRY_VERIFY_WITH_TIMEOUT(!status(*p).startsWith(QStringLiteral("loading")), 15000);
    QVERIFY2(!PanelFixture::error_coloured(p->status_label()), qPrintable(status(*p)));
}

void TestOpsPanel::view_button_rewrites_the_arguments()
{
    auto p = fx_.open<OpsPanel>(QString(), PanelFixture::Opening{{"GRP", "EXTRA"}});
    // The spy must be connected before the click, or the signal would be gone by the time it is
    // looked for.
    QSignalSpy titles(p.get(), &Panel::title_changed);
    p->findChild<QPushButton*>(QStringLiteral("view_USR"))->click();
    // The whole argument list is replaced, not just its first word, so EXTRA disappears along with
    // GRP.
    QCOMPARE(p->args(), QStringList{"USR"});
    // value(0) gives an empty default when no signal arrived, so a missing emission fails the
    // comparison instead of reading past the end of the list.
    QCOMPARE(titles.value(0).value(0).toString(), QStringLiteral("OPS USR"));
    // Rewriting the arguments is not enough: the click must also bring the users in.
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
        // An invalid variant means that the model states no colour for the cell, which leaves the
        // choice to the view. Comparing with a fixed text colour would not show that difference.
        QVERIFY(!m->index(demo, c).data(Qt::ForegroundRole).isValid());
    }
    QCOMPARE(m->index(olav, 5).data().toString(), QStringLiteral("no"));
    QCOMPARE(m->index(demo, 3).data().toString(), QStringLiteral("Demo desk (admin)"));
    QCOMPARE(m->index(demo, 4).data().toString(), QStringLiteral("yes"));
    QCOMPARE(m->index(demo, 2).data().toString(), QStringLiteral("yes"));
    QCOMPARE(row_of(*p, "usersTable", QStringLiteral("Per Holm")) >= 0, true);
    // Only the leading word is compared here; the write test below checks the cap at the end of
    // the same label.
    QVERIFY(p->findChild<QLabel*>(QStringLiteral("seats"))->text().startsWith(QStringLiteral("seats ")));
    QVERIFY(status(*p).startsWith(QStringLiteral("updated ")));
    // The erased account's dated record, naming nobody.
    QTRY_VERIFY(p->findChild<QWidget*>(QStringLiteral("erasedTable"))->isVisibleTo(p.get()));
    QVERIFY(p->findChild<QWidget*>(QStringLiteral("erasedCaption"))->isVisibleTo(p.get()));
    QAbstractItemModel* erased = model(*p, "erasedTable");
    // One row exactly: the account erased in initTestCase. This holds because the test runs before
    // dialogs_add_and_erase, which adds a second.
    QCOMPARE(erased->rowCount(), 1);
    QCOMPARE(erased->index(0, 3).data().toString(), QStringLiteral("operator"));
    QCOMPARE(erased->index(0, 4).data().toString(), QStringLiteral("1"));
}

void TestOpsPanel::actions_need_a_selection_data()
{
    QTest::addColumn<QString>("button");
    // Each entry is both the button's object name and the name of the data row, so a failure
    // report says which button it was.
    for (const char* b : {"emailReset", "setPassword", "setEmail", "setGroup", "toggleAdmin", "toggleActive",
                          "kickSessions", "eraseUser"})
        QTest::newRow(b) << QString::fromLatin1(b);
}

void TestOpsPanel::actions_need_a_selection()
{
    QFETCH(QString, button);
    auto p = open_users();
    QVERIFY(p);
    // The server's counter runs on through all tests, so the check compares it with a reading
    // taken just before the click, not with zero.
    const int puts = fx_.server().answered("PUT", QStringLiteral("/v1/admin/users/1"));
    p->findChild<QPushButton*>(button)->click();
    // Compared right after the click with no polling, because the refusal is made in the panel and
    // needs no answer from the server.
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
    // 321 is an arbitrary mark; the later check looks for a seats label ending in "/ 321", which
    // proves that the written value came back through a read.
    cap->setValue(321);
    p->findChild<QPushButton*>(QStringLiteral("setCap"))->click();
    // Called without returning to the event loop, so the write is still unanswered when the reload
    // begins. If a reload dropped the pending write's callback, the new cap could stay off the
    // screen.
    p->reload();
    QTRY_VERIFY_WITH_TIMEOUT(p->findChild<QLabel*>(QStringLiteral("seats"))->text().endsWith(QStringLiteral("/ 321")), 15000);

    // A mailed reset puts the server's receipt on the status line once, in place of the stamp.
    auto* table = p->findChild<QTableView*>(QStringLiteral("usersTable"));
    // The row actions work on the table's current index, so setting it stands for the user's
    // click. The row is looked up now because the reload may have rebuilt the table.
    table->setCurrentIndex(table->model()->index(row_of(*p, "usersTable", QStringLiteral("Siri Vik")), 0));
    p->findChild<QPushButton*>(QStringLiteral("emailReset"))->click();
    // The full sentence is compared, so a time stamp written over the receipt would fail here.
    QTRY_COMPARE_WITH_TIMEOUT(status(*p), QStringLiteral("reset mailed to siri.vik@tavrel.test"), 15000);
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));
    // The next reload must bring the stamp back; a receipt that stuck to the line would time out
    // below.
    p->reload();
    QTRY_VERIFY_WITH_TIMEOUT(status(*p).startsWith(QStringLiteral("updated ")), 15000);

    // A refusal is shown too: a second reset within the minute.
    table->setCurrentIndex(table->model()->index(row_of(*p, "usersTable", QStringLiteral("Siri Vik")), 0));
    // This depends on the reset mailed a few lines up. The server answers the repeat with 429, and
    // the panel puts that code in front of the message and colours the line as an error.
    p->findChild<QPushButton*>(QStringLiteral("emailReset"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(status(*p).startsWith(QStringLiteral("429: ")), 15000);
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
}

// Answers the next modal of `name` by running `act` on it.
static void answer_modal(const QString& name, std::function<void(QWidget*)> act)
{
    // Must be armed before the click that opens the dialog, since the click does not return while
    // the modal loop runs. The timer fires inside that loop. It has no parent and removes itself
    // once it has answered.
    auto* poll = new QTimer;
    // The name and the action are captured by copy, because this function has long returned when
    // the timer fires. The timer is also its own context object, so deleting it ends the
    // connection.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name, act] {
        QWidget* w = QApplication::activeModalWidget();
        // While there is no modal window, or a different one is in front, the timer just keeps
        // ticking.
        if (!w || w->objectName() != name) return;
        act(w);
        // Deletion is put off because the timer is in the middle of emitting its own signal.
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
    // Capturing a local by reference works because the click below returns only after the dialog
    // has closed, so the variable outlives the callback.
    answer_modal(QStringLiteral("userDialog"), [&stayed_open](QWidget* w) {
        auto* d = static_cast<QDialog*>(w);
        // Three spaces make the field non-empty but leave nothing after trimming, which a plain
        // check for empty text would let through.
        w->findChild<QLineEdit*>(QStringLiteral("email"))->setText(QStringLiteral("   "));
        w->findChild<QLineEdit*>(QStringLiteral("password"))->setText(QStringLiteral("long-enough-2"));
        d->accept();
        // A refused accept leaves the dialog visible. Reading this before the fields are corrected
        // is what separates the first attempt from the second.
        stayed_open = d->isVisible();
        // Typed with spaces around it. The erase dialog further down shows the same login id
        // without them, so they are gone by the time the account is listed.
        w->findChild<QLineEdit*>(QStringLiteral("email"))->setText(QStringLiteral(" temp@tavrel.test "));
        w->findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("Temp Account"));
        d->accept();
    });
    p->findChild<QPushButton*>(QStringLiteral("addUser"))->click();
    QVERIFY(stayed_open);
    // The new row can appear only after the creation has been answered and the list read again,
    // hence the long limit.
    QTRY_VERIFY_WITH_TIMEOUT(row_of(*p, "usersTable", QStringLiteral("Temp Account")) >= 0, 15000);

    // Erasing one's own account is refused here, without a request.
    auto* table = p->findChild<QTableView*>(QStringLiteral("usersTable"));
    table->setCurrentIndex(table->model()->index(row_of(*p, "usersTable", QStringLiteral("Demo User")), 0));
    p->findChild<QPushButton*>(QStringLiteral("eraseUser"))->click();
    // Read straight after the click: no modal was armed and nothing is polled, so the refusal has
    // to come before both the dialog and any request.
    QCOMPARE(status(*p), QStringLiteral("erase your own account from PRIV, not from here"));

    // The erase dialog names the login id to type back and never fills it in.
    table->setCurrentIndex(table->model()->index(row_of(*p, "usersTable", QStringLiteral("Temp Account")), 0));
    // The question mark makes sure the callback ran. Had the text started empty, an unopened
    // dialog would pass the check that the field was not prefilled.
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
    // Polls on a fragment first, then checks the full shape once, so that a wrong sentence fails
    // with its text printed.
    QTRY_VERIFY_WITH_TIMEOUT(status(*p).contains(QStringLiteral(" erased · ")), 15000);
    // The id and the number of deleted rows vary with the data, so the pattern fixes the wording
    // around them and is anchored at both ends.
    QVERIFY2(QRegularExpression(QStringLiteral("^account \\d+ erased · \\d+ rows deleted$")).match(status(*p)).hasMatch(),
             qPrintable(status(*p)));
    // Checked with no further wait, so the receipt must not appear before the refreshed users
    // table does.
    QCOMPARE(row_of(*p, "usersTable", QStringLiteral("Temp Account")), -1);
    // Two rows now: the one from initTestCase and this one. The record is polled separately
    // because it is read from an endpoint of its own.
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
    // The callback first records what the dialog offered and only then changes it; the starting
    // choice would be lost the other way round.
    answer_modal(QStringLiteral("groupDialog"), [&](QWidget* w) {
        auto* box = w->findChild<QComboBox*>(QStringLiteral("group"));
        title = w->windowTitle();
        start = box->currentText();
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        // Found by prefix, since the group name is followed by a dash and its seats, and those
        // figures may change.
        box->setCurrentIndex(box->findText(QStringLiteral("Old desk"), Qt::MatchStartsWith));
        // With the box ticked the group cell must read "Old desk (admin)" after the write, which
        // shows that group and role were both sent.
        w->findChild<QCheckBox*>(QStringLiteral("groupAdmin"))->setChecked(true);
        static_cast<QDialog*>(w)->accept();
    });
    p->findChild<QPushButton*>(QStringLiteral("setGroup"))->click();
    QCOMPARE(title, QStringLiteral("Group for Siri Vik"));
    QVERIFY2(start.startsWith(QStringLiteral("Research — ")), qPrintable(start));
    QCOMPARE(items.value(0), QStringLiteral("— no group —"));
    // value(0) on an empty filter result is an empty string, so a missing group fails the check
    // and prints the whole list.
    QVERIFY2(items.filter(QStringLiteral("Old desk — ")).value(0).endsWith(QStringLiteral(" seats · deactivated")),
             qPrintable(items.join(QStringLiteral(" | "))));
    // The row is looked up anew at each poll, because the reload after the write replaces the
    // table's content while this is waiting.
    QTRY_COMPARE_WITH_TIMEOUT(table->model()->index(row_of(*p, "usersTable", QStringLiteral("Siri Vik")), 3).data().toString(),
                              QStringLiteral("Old desk (admin)"), 15000);
    // "— no group —" takes the account out, role and all.
    table->setCurrentIndex(table->model()->index(row_of(*p, "usersTable", QStringLiteral("Siri Vik")), 0));
    answer_modal(QStringLiteral("groupDialog"), [](QWidget* w) {
        // Index 0 is the entry for no group, as checked on the first dialog. The tick for group
        // administrator is left alone; the cell must still end up as a bare dash. The account
        // stays without a group for the tests that follow.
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
    // The model is tested for null inside the condition, because polling may start before the
    // usage view has given its table one.
    QVERIFY(fx_.wait_painted(*p, [&] { return model(*p, "accountsTable") && model(*p, "accountsTable")->rowCount() >= 7; }));
    QCOMPARE(ribbon_value(*p, "usageRibbon", QStringLiteral("Window")), QStringLiteral("30 d"));
    QCOMPARE(model(*p, "accountsTable")->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Group"));
    p->findChild<QPushButton*>(QStringLiteral("window_1Y"))->click();
    // The ribbon shows the window in days, so the 1Y button is confirmed by "366 d". Waiting for
    // it ensures that the scope text read next belongs to the new answer.
    QTRY_COMPARE_WITH_TIMEOUT(ribbon_value(*p, "usageRibbon", QStringLiteral("Window")), QStringLiteral("366 d"), 15000);
    QVERIFY(p->findChild<QLabel*>(QStringLiteral("scope"))->text().startsWith(QStringLiteral("every account on this terminal · since ")));

    auto* record = p->findChild<QCheckBox*>(QStringLiteral("recordUsage"));
    // The two clicks below rely on recording being on at the start; otherwise each would do the
    // opposite of what is waited for.
    QVERIFY(record->isChecked());
    record->click();
    QTRY_VERIFY_WITH_TIMEOUT(p->findChild<QLabel*>(QStringLiteral("scope"))->text().endsWith(
                                 QStringLiteral(" · recording is switched off — nothing new is counted")),
                             15000);
    // Switches recording back on, for the sake of the tests that follow. The wait above lets the
    // first write finish before the second is sent.
    record->click();
    QTRY_VERIFY_WITH_TIMEOUT(!p->findChild<QLabel*>(QStringLiteral("scope"))->text().contains(QStringLiteral("switched off")), 15000);
}

void TestOpsPanel::formatters_data()
{
    // The formatters run while this table is being built, so the rows hold finished strings and
    // the test function only compares them.
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("want");
    QTest::newRow("stamp") << fmt_ts("2026-12-15T06:07:08+00:00") << "12-15 06:07";
    // The offset is ignored, not converted: in UTC this moment would be 04:30 on the 16th, but the
    // stamp must keep 23:30 on the 15th.
    QTest::newRow("stamp kept on its own clock") << fmt_ts("2026-12-15T23:30:00-05:00") << "12-15 23:30";
    QTest::newRow("empty stamp") << fmt_ts("") << "—";
    // Text that is no time stamp passes through unchanged, while an empty string becomes a dash.
    QTest::newRow("word") << fmt_ts("yesterday") << "yesterday";
    QTest::newRow("stamp with year") << fmt_ts_year("2026-12-15T06:07:08Z") << "2026-12-15 06:07";
    // The last value below the 1024 step is still given in bytes, with a thousands separator; 1536
    // in the next row is 1536 / 1024 = 1.5 KiB.
    QTest::newRow("1023 B") << fmt_bytes(Json(1023)) << "1,023 B";
    QTest::newRow("1.5 KiB") << fmt_bytes(Json(1536)) << "1.5 KiB";
    // A number held as text is refused here, whereas fmt_pct below accepts one. The two must not
    // be assumed to treat strings alike.
    QTest::newRow("text is no number") << fmt_bytes(Json("1536")) << "—";
    // The value is 1536 times 1024 to the fifth power. PiB is the last unit, so the figure grows
    // to 1,536.0 instead of moving up to a larger one.
    QTest::newRow("largest unit") << fmt_bytes(Json(1536.0 * 1024 * 1024 * 1024 * 1024 * 1024)) << "1,536.0 PiB";
    QTest::newRow("pct of text") << fmt_pct(Json("85.3")) << "85.3%";
    QTest::newRow("an hour") << fmt_duration(3600) << "1h 00m";
    // Seconds are cut off, not rounded: 59.9 stays at 59s and does not turn into a minute.
    QTest::newRow("59.9 s") << fmt_duration(59.9) << "59s";
    // 724 = 12 * 60 + 4, with the smaller unit padded to two digits.
    QTest::newRow("12m 04s") << fmt_duration(724) << "12m 04s";
    QTest::newRow("negative") << fmt_duration(-1) << "—";
    QTest::newRow("detail object") << detail_line(Json::parse(R"({"rows":12402,"source":"eod"})")) << "rows 12,402 · source eod";
    QTest::newRow("empty detail") << detail_line(Json::object()) << "—";
    QTest::newRow("group admin") << group_cell(Json{{"group_name", "Desk"}, {"group_role", "admin"}}) << "Desk (admin)";
    QTest::newRow("group member") << group_cell(Json{{"group_name", "Desk"}, {"group_role", "member"}}) << "Desk";
    QTest::newRow("no group") << group_cell(Json::object()) << "—";
    // A job with no finish that is not running has no known length. It must give a dash, not count
    // on from its start as the running job in the next row does.
    QTest::newRow("failed job without finish") << fmt_duration(job_seconds(Json{{"started_at", "2026-11-18T10:00:00Z"}, {"status", "failed"}}, {}))
                                               << "—";
    // The present moment is passed in, which makes the result repeatable: 10:00 to 11:04 is 3840
    // seconds, shown as 1h 04m.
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
    // The users view reads both of these endpoints, so a fault in either one has to reach the same
    // status line, with the name of the part that failed.
    add_fault_rows("users", {.wrong_types = "users: malformed answer"}, "/v1/admin/users");
    add_fault_rows("erasures", {.wrong_types = "erasures: malformed answer"}, "/v1/admin/erasures");
}

void TestOpsPanel::faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    // Set before the panel is opened, because opening already sends the first requests.
    QVERIFY(fx_.fault(path, kind));
    auto p = fx_.open<OpsPanel>(QString(), PanelFixture::Opening{{"USR"}});
    QTRY_VERIFY2_WITH_TIMEOUT(::status(*p).contains(status), qPrintable(::status(*p)), 20000);
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
    // A failed load must leave the buttons usable; with reload disabled the operator could not get
    // out of the error.
    QVERIFY(p->findChild<QPushButton*>(QStringLiteral("reload"))->isEnabled());
    QVERIFY(p->findChild<QPushButton*>(QStringLiteral("addUser"))->isEnabled());
    // The fault has to be gone before the reload, or the recovery checked below would run into it
    // again.
    QVERIFY(fx_.clear_faults());
    p->reload();
    // Recovery needs both signs: rows in the table and a fresh stamp in place of the error text.
    QVERIFY(fx_.wait_painted(*p, [&] {
        return row_of(*p, "usersTable", QStringLiteral("Olav Moe")) >= 0 && ::status(*p).startsWith(QStringLiteral("updated "));
    }, 20000));
}

void TestOpsPanel::status_view_blocks()
{
    auto p = fx_.open<OpsPanel>(QString(), PanelFixture::Opening{QStringList{}});
    // The blocks of this view are filled by separate answers that may land in any order. The
    // checks below read without waiting, so all four tables must be complete first.
    QVERIFY(fx_.wait_painted(*p, [&] {
        return row_of(*p, "quotaTable", QStringLiteral("eodhd")) == 0 && model(*p, "jobsTable")->rowCount() == 20 &&
               model(*p, "freshnessTable")->rowCount() > 0 && model(*p, "hostTable")->rowCount() == 6;
    }, 20000));
    // The ledger first, the unmetered providers after it with no budget; the stand-in's eodhd
    // entry in the provider list is not a second row.
    QAbstractItemModel* quota = model(*p, "quotaTable");
    QCOMPARE(quota->index(0, 5).data().toString(), QStringLiteral("ok"));
    QCOMPARE(quota->index(0, 5).data(Qt::ForegroundRole).value<QColor>(), QColor(UP_GREEN));
    const int fred = row_of(*p, "quotaTable", QStringLiteral("fred"));
    // Row 0 belongs to the metered provider, so a position above it means found and placed after
    // the ledger. A missing row would be -1 and fail as well.
    QVERIFY(fred > 0);
    QCOMPARE(quota->index(fred, 2).data().toString(), QStringLiteral("—"));
    QCOMPARE(quota->index(fred, 5).data().toString(), QStringLiteral("unmetered"));
    // The hit limit of -1 asks for all matches, not just the first, which is what makes the count
    // a test for duplicates.
    QCOMPARE(quota->match(quota->index(0, 0), Qt::DisplayRole, QStringLiteral("eodhd"), -1, Qt::MatchExactly).size(), 1);
    // Datasets by name; failures coloured in their cells only; the totals row under them.
    QAbstractItemModel* tasks = model(*p, "tasksTable");
    QStringList datasets;
    for (int r = 0; r < tasks->rowCount(); ++r) datasets << tasks->index(r, 0).data().toString();
    QCOMPARE(datasets, (QStringList{"eod", "fundamentals", "fx", "news"}));  // by character code
    const int fundamentals = row_of(*p, "tasksTable", QStringLiteral("fundamentals"));
    QCOMPARE(tasks->index(fundamentals, 5).data(Qt::ForegroundRole).value<QColor>(), QColor(DOWN_RED));
    // A count of zero is dimmed, while the failures next to it are red. The colour follows the
    // cell, unlike the failed job below, where it covers the row.
    QCOMPARE(tasks->index(fundamentals, 6).data(Qt::ForegroundRole).value<QColor>(), QColor(DIM_TEXT));
    QCOMPARE(tasks->index(fundamentals, 6).data().toString(), QStringLiteral("0"));
    // The totals stand in a table of their own, so they do not show up among the dataset names
    // gathered above.
    QCOMPARE(model(*p, "tasksTotals")->index(0, 0).data().toString(), QStringLiteral("TOTAL"));
    QCOMPARE(model(*p, "tasksTotals")->index(0, 5).data().toString(), QStringLiteral("2"));
    // The running job counts up with no finish; a failed one is red end to end.
    QAbstractItemModel* jobs = model(*p, "jobsTable");
    QCOMPARE(jobs->index(0, 2).data().toString(), QStringLiteral("running"));
    QCOMPARE(jobs->index(0, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(AMBER));
    QCOMPARE(jobs->index(0, 4).data().toString(), QStringLiteral("—"));
    // Only the minutes are compared, as the seconds depend on how long the load took.
    QVERIFY(jobs->index(0, 5).data().toString().startsWith(QStringLiteral("9m ")));
    // row_of looks at the first column alone, and the state is in the third, so the search is
    // written out here.
    const int failed = [&] {
        for (int r = 0; r < jobs->rowCount(); ++r)
            if (jobs->index(r, 2).data().toString() == QLatin1String("failed")) return r;
        return -1;
    }();
    // The running job holds row 0, so a failed one must come later; -1 for none found is caught by
    // the same check.
    QVERIFY(failed > 0);
    for (int c = 0; c < jobs->columnCount(); ++c) QCOMPARE(jobs->index(failed, c).data(Qt::ForegroundRole).value<QColor>(), QColor(DOWN_RED));
    // Stale sources: the macro series, then the stale curve; the fresh curve and FX are not listed.
    QAbstractItemModel* fresh = model(*p, "freshnessTable");
    QCOMPARE(fresh->rowCount(), 3);
    QCOMPARE(fresh->index(0, 0).data().toString(), QStringLiteral("macro NO.CPI.CORE"));
    QCOMPARE(fresh->index(1, 5).data(Qt::ForegroundRole).value<QColor>(), QColor(DOWN_RED));
    // The tooltip carries the provider's error text, starting with its HTTP status.
    QVERIFY(fresh->index(1, 5).data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("HTTP 429")));
    QCOMPARE(fresh->index(2, 0).data().toString(), QStringLiteral("curve SE"));
    QCOMPARE(fresh->index(2, 3).data().toString(), QStringLiteral("—"));
    // The 3 must agree with the number of rows in the freshness table checked above; 64 counts the
    // fresh sources too.
    QCOMPARE(ribbon_value(*p, "statusRibbon", "stale"), QStringLiteral("3 of 64"));
    QCOMPARE(ribbon_value(*p, "statusRibbon", "jobs"), QStringLiteral("20 · 1 run"));
    // The host: the stand-in's own disk and database; the alarm line is the client's.
    QAbstractItemModel* host = model(*p, "hostTable");
    QCOMPARE(host->index(2, 1).data().toString(), QStringLiteral("sqlite"));
    QCOMPARE(host->index(5, 1).data().toString(), QStringLiteral("85% — client threshold, pages nobody"));
    // The threshold line is dimmed amber because it states a limit and is not itself an alarm. The
    // same 85% decides the disk alarm in the summary rows below.
    QCOMPARE(host->index(5, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(AMBER_DIM));
    QVERIFY(p->findChild<QWidget*>(QStringLiteral("storageChart"))->isVisibleTo(p.get()));
    // At 15:00 UTC the ledger is 62% of the way through 15 of 24 hours: no quota alarm.
    QTRY_VERIFY(p->findChild<QLabel*>(QStringLiteral("summary"))->text().contains(QStringLiteral(" — quota 39% · disk ")));
    QVERIFY(status(*p).startsWith(QStringLiteral("updated ")));
}

void TestOpsPanel::status_summary_data()
{
    QTest::addColumn<QByteArray>("quota");
    QTest::addColumn<QByteArray>("system");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<bool>("alarmed");
    // Readings with nothing to report: a disk at 42% and a sensor at 58 with its limit at 80. The
    // quota rows use it so that any alarm must come from the quota.
    const QByteArray cool = R"({"disk":{"used_pct":42.0},"sensors":[{"chip":"c","celsius":58.0,"high_celsius":80}]})";
    QTest::newRow("nothing landed") << QByteArray() << QByteArray() << "no alarm — quota — · disk — · hottest —" << false;
    // An empty byte array stands for an answer that has not arrived. Its figures become dashes,
    // and missing data raises no alarm.
    QTest::newRow("799 of 1000") << QByteArray(R"({"eodhd":{"budget":1000,"spent":799}})") << cool
                                 << "no alarm — quota 80% · disk 42% · hottest 58.0 °C of 80" << false;
    QTest::newRow("800 of 1000") << QByteArray(R"({"eodhd":{"budget":"1000","spent":"800"}})") << cool
                                 << "alarm (quota) — quota 80% · disk 42% · hottest 58.0 °C of 80" << true;
    // A block reported by the provider raises the quota alarm by itself, even with just 100 of
    // 1000 spent.
    QTest::newRow("blocked below the mark")
        << QByteArray(R"({"eodhd":{"budget":1000,"spent":100,"quota_exhausted_until":"2027-01-05T00:00:00Z"}})") << cool
        << "alarm (quota) — quota 10% · disk 42% · hottest 58.0 °C of 80" << true;
    // No share can be worked out from a budget of 0, so the quota shows a dash and is not counted
    // as full.
    QTest::newRow("budget 0") << QByteArray(R"({"eodhd":{"budget":0,"spent":100}})") << QByteArray()
                              << "no alarm — quota — · disk — · hottest —" << false;
    // The same rule for the disk: 84.96 prints as 85% without an alarm, and 85.0 in the next row
    // raises one.
    QTest::newRow("fill 84.96") << QByteArray() << QByteArray(R"({"disk":{"used_pct":84.96}})")
                                << "no alarm — quota — · disk 85% · hottest —" << false;
    QTest::newRow("fill 85.0") << QByteArray() << QByteArray(R"({"disk":{"used_pct":85.0}})")
                               << "alarm (disk) — quota — · disk 85% · hottest —" << true;
    // With no high mark the critical one is used for the alarm: 96 is above 95. The text then
    // leaves out "of", because that part quotes the high mark.
    QTest::newRow("only a shutdown ceiling")
        << QByteArray() << QByteArray(R"({"sensors":[{"chip":"c","celsius":96,"critical_celsius":95}]})")
        << "alarm (temp) — quota — · disk — · hottest 96.0 °C" << true;
    // 9 of 10, a disk at 90 and 81 against 80 all trip at once; the names appear in the fixed
    // order quota, disk, temp.
    QTest::newRow("all three")
        << QByteArray(R"({"eodhd":{"budget":10,"spent":9}})")
        << QByteArray(R"({"disk":{"used_pct":90},"sensors":[{"celsius":81,"high_celsius":80}]})")
        << "alarm (quota, disk, temp) — quota 90% · disk 90% · hottest 81.0 °C of 80" << true;
}

void TestOpsPanel::status_summary()
{
    QFETCH(QByteArray, quota);
    QFETCH(QByteArray, system);
    QFETCH(QString, summary);
    QFETCH(bool, alarmed);
    // Turns the empty array into nullopt, so the summary can tell an answer that has not landed
    // from one that is an empty object.
    const auto read = [](const QByteArray& text) {
        return text.isEmpty() ? std::nullopt : std::optional(Json::parse(text.toStdString()));
    };
    // A static function of the two answers, so no panel, server or waiting is needed to test the
    // limits.
    const auto [text, raised] = StatusView::summary_of(read(quota), read(system));
    QCOMPARE(text, summary);
    QCOMPARE(raised, alarmed);
}

void TestOpsPanel::status_rungs_data()
{
    // Each row is a series of widths fed in one after another, because the layout chosen at a
    // width depends on the one before it. At 1530 the result is stack when coming up from 1400 but
    // grid when coming down from 1560. The gap keeps the layout from flipping back and forth while
    // a window edge is dragged.
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QString>("rung");
    QTest::newRow("wider, short of the mark") << QList<int>{1400, 1530} << "stack";
    QTest::newRow("at the mark") << QList<int>{1400, 1530, 1560} << "grid";
    QTest::newRow("narrower, above the exit") << QList<int>{1560, 1530} << "grid";
    QTest::newRow("at the exit") << QList<int>{1560, 1530, 1500} << "stack";
}

void TestOpsPanel::status_rungs()
{
    QFETCH(QList<int>, widths);
    QFETCH(QString, rung);
    QString current = QStringLiteral("stack");
    // Each answer is passed back in as the current layout, which is the only memory the rule has.
    // Starting from stack is part of the rows' meaning.
    for (int w : widths) current = StatusView::rung_for(w, current);
    QCOMPARE(current, rung);
}

void TestOpsPanel::groups_table()
{
    auto p = fx_.open<OpsPanel>(QString(), PanelFixture::Opening{{"GRP"}});
    QVERIFY(fx_.wait_painted(*p, [&] { return row_of(*p, "groupsTable", QStringLiteral("Old desk")) >= 0; }));
    QAbstractItemModel* m = model(*p, "groupsTable");
    const int old_desk = row_of(*p, "groupsTable", QStringLiteral("Old desk"));
    const int demo = row_of(*p, "groupsTable", QStringLiteral("Demo desk"));
    QCOMPARE(m->index(old_desk, 6).data().toString(), QStringLiteral("no"));
    for (int c = 0; c < m->columnCount(); ++c) {
        QCOMPARE(m->index(old_desk, c).data(Qt::ForegroundRole).value<QColor>(), QColor(DOWN_RED));
        QVERIFY(!m->index(demo, c).data(Qt::ForegroundRole).isValid());
    }
    // Only the seat limit is fixed; the number of members before the slash depends on the
    // accounts.
    QVERIFY(m->index(demo, 1).data().toString().endsWith(QStringLiteral(" / 8")));
    // Members without an administrator is an alert too; a group without seats shows zeros.
    QVERIFY(GroupsView::alarmed(Json{{"is_active", true}, {"admins", 0}, {"seats", {{"members", 2}}}}));
    QVERIFY(!GroupsView::alarmed(Json{{"is_active", true}, {"admins", 1}, {"seats", {{"members", 2}}}}));
    QVERIFY(!GroupsView::alarmed(Json{{"is_active", true}, {"admins", 0}}));
    // Only a name and the active flag are given, so this row shows the default of each other cell:
    // zeros for counts, a dash for text.
    QCOMPARE(GroupsView::cells_of(Json{{"name", "X"}, {"is_active", true}}),
             (QStringList{"X", "0 / 0", "0", "0", "0", "—", "yes", "—"}));
    // Without a selection nothing is sent.
    for (const char* b : {"editGroup", "toggleGroup"}) {
        p->findChild<QPushButton*>(QString::fromLatin1(b))->click();
        QCOMPARE(status(*p), QStringLiteral("select a group first"));
        QVERIFY(PanelFixture::error_coloured(p->status_label()));
    }
}

void TestOpsPanel::group_dialog_and_writes()
{
    auto p = fx_.open<OpsPanel>(QString(), PanelFixture::Opening{{"GRP"}});
    QVERIFY(fx_.wait_painted(*p, [&] { return row_of(*p, "groupsTable", QStringLiteral("Old desk")) >= 0; }));
    // The dialog cannot be accepted with a blank name; with one it sends it trimmed, five
    // seats unless changed, and the chosen language.
    QStringList seen;
    // Armed before the click, for the same reason as answer_modal: the click blocks until the
    // dialog is closed, and the timer fires inside its loop.
    QTimer::singleShot(50, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        // Title and seats are noted before anything is typed, so the 5 is the dialog's own
        // default.
        seen << d->windowTitle() << QString::number(d->findChild<QSpinBox*>(QStringLiteral("groupSeats"))->value());
        d->findChild<QLineEdit*>(QStringLiteral("groupName"))->setText(QStringLiteral("   "));
        d->accept();
        seen << (d->isVisible() ? QStringLiteral("open") : QStringLiteral("closed"));
        d->findChild<QLineEdit*>(QStringLiteral("groupName"))->setText(QStringLiteral("  Night desk "));
        auto* language = d->findChild<QComboBox*>(QStringLiteral("groupLanguage"));
        // The language is chosen by its code, which stays the same however the names in the box
        // are translated.
        language->setCurrentIndex(language->findData(QStringLiteral("sv")));
        d->accept();
    });
    p->findChild<QPushButton*>(QStringLiteral("addGroup"))->click();
    // The list is complete once the click has returned. A callback that found no dialog would have
    // left it empty, and this comparison would fail.
    QCOMPARE(seen, (QStringList{"Add group", "5", "open"}));
    QTRY_VERIFY_WITH_TIMEOUT(row_of(*p, "groupsTable", QStringLiteral("Night desk")) >= 0, 15000);
    const int night = row_of(*p, "groupsTable", QStringLiteral("Night desk"));
    // No members yet, and the five seats that were left unchanged in the dialog.
    QCOMPARE(model(*p, "groupsTable")->index(night, 1).data().toString(), QStringLiteral("0 / 5"));
    QCOMPARE(model(*p, "groupsTable")->index(night, 5).data().toString(), QStringLiteral("sv"));

    // An inactive group comes back without a question.
    auto* table = p->findChild<QTableView*>(QStringLiteral("groupsTable"));
    table->setCurrentIndex(table->model()->index(row_of(*p, "groupsTable", QStringLiteral("Old desk")), 0));
    // No answer is armed here, so an unexpected question would block the click. That the test goes
    // on at all shows that none was asked.
    p->findChild<QPushButton*>(QStringLiteral("toggleGroup"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(model(*p, "groupsTable")->index(row_of(*p, "groupsTable", QStringLiteral("Old desk")), 6).data().toString(),
                              QStringLiteral("yes"), 15000);
    // An active one asks; No sends nothing, Yes closes it.
    const auto answer = [](QMessageBox::StandardButton button, QString* text) {
        QTimer::singleShot(50, [button, text] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            *text = box->windowTitle() + QStringLiteral(": ") + box->text();
            box->button(button)->click();
        });
    };
    // Kept for the check after No, where nothing may have been reloaded or moved.
    const int row = row_of(*p, "groupsTable", QStringLiteral("Old desk"));
    table->setCurrentIndex(table->model()->index(row, 0));
    // The table shows names, while the server counts requests by path, so the id has to be fetched
    // from the server's own list.
    qint64 old_id = 0;
    const Json listed = Json::parse(fx_.server().call("GET", QStringLiteral("/v1/admin/groups"), {}, fx_.token()).body.toStdString());
    for (const Json& g : listed["groups"])
        if (g["name"] == "Old desk") old_id = g["id"].get<qint64>();
    const QString old_path = QStringLiteral("/v1/admin/groups/%1").arg(old_id);
    // Taken after the group was reactivated, since that write has already counted on the same
    // path.
    const int puts = fx_.server().answered("PUT", old_path);
    QString question;
    answer(QMessageBox::No, &question);
    p->findChild<QPushButton*>(QStringLiteral("toggleGroup"))->click();
    QVERIFY2(question.startsWith(QStringLiteral("Deactivate group: Deactivate Old desk? Its pending invitations are dropped")),
             qPrintable(question));
    // That something is not sent cannot be polled for. The pause gives a wrongly sent request time
    // to arrive before the count is compared.
    QTest::qWait(200);
    QCOMPARE(model(*p, "groupsTable")->index(row, 6).data().toString(), QStringLiteral("yes"));
    QCOMPARE(fx_.server().answered("PUT", old_path), puts);
    answer(QMessageBox::Yes, &question);
    // The selection from before still holds, because declining changed nothing.
    p->findChild<QPushButton*>(QStringLiteral("toggleGroup"))->click();
    // The group ends up inactive again, as the test found it.
    QTRY_COMPARE_WITH_TIMEOUT(model(*p, "groupsTable")->index(row_of(*p, "groupsTable", QStringLiteral("Old desk")), 6).data().toString(),
                              QStringLiteral("no"), 15000);
}

void TestOpsPanel::deliveries_and_window()
{
    // Expected figures are read from the same endpoint the panel uses, so the test needs no fixed
    // numbers and follows whatever deliveries the server holds.
    const auto server_answer = [&](int days) {
        const auto r = fx_.server().call("GET", QStringLiteral("/v1/admin/notifications?days=%1").arg(days), {}, fx_.token());
        return Json::parse(r.body.toStdString());
    };
    const Json month = server_answer(30);
    auto p = fx_.open<OpsPanel>(QString(), PanelFixture::Opening{{"SUB"}});
    QVERIFY(fx_.wait_painted(*p, [&] { return model(*p, "deliveriesTable")->rowCount() == int(month["daily"].size()); }));
    QAbstractItemModel* m = model(*p, "deliveriesTable");
    // The rows must keep the order of the server's daily list, so the first row is compared with
    // its first entry.
    QCOMPARE(m->index(0, 0).data().toString(), QString::fromStdString(month["daily"][0]["day"].get<std::string>()));
    QCOMPARE(m->index(0, 1).data().toString(), QStringLiteral("Alerts"));
    QCOMPARE(m->index(0, 2).data().toString(), QStringLiteral("Sent"));
    QCOMPARE(p->findChild<QLabel*>(QStringLiteral("scope"))->text(), QStringLiteral("last 30 days · whole box"));
    QCOMPARE(ribbon_value(*p, "deliveryRibbon", "Mail"), QStringLiteral("working"));
    QCOMPARE(ribbon_value(*p, "deliveryRibbon", "Sent"), QString::number(month["totals"]["sent"].get<qint64>()));
    // The sentence is built by the same function the view offers, with the server's totals; true
    // stands for working mail, which the ribbon check above confirmed. Its wording has a test of
    // its own below.
    QCOMPARE(status(*p), NotificationsView::summary(month["totals"]["sent"].get<qint64>(), month["totals"]["failed"].get<qint64>(), true));
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));
    // A week: only its answer is drawn, and the window lives in the view, not the arguments.
    const Json week = server_answer(7);
    p->findChild<QPushButton*>(QStringLiteral("window_7D"))->click();
    QVERIFY(fx_.wait_painted(*p, [&] { return model(*p, "deliveriesTable")->rowCount() == int(week["daily"].size()); }));
    QCOMPARE(p->findChild<QLabel*>(QStringLiteral("scope"))->text(), QStringLiteral("last 7 days · whole box"));
    // A change of window must not touch the arguments, unlike a change of view, which rewrites
    // them.
    QCOMPARE(p->args(), QStringList{"SUB"});
}

void TestOpsPanel::delivery_sentence_data()
{
    // Here got is not a result but the packed input: sent, failed, and 1 or 0 for whether mail is
    // configured.
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("want");
    // Three failures are given on purpose: missing configuration comes first and hides them.
    QTest::newRow("not configured wins") << "en" << "0,3,0" << "mail is not configured on this box — nothing is sent";
    // Attempts are the sum of both counts, 117 + 3 = 120.
    QTest::newRow("failures") << "en" << "117,3,1" << "3 failed of 120 attempted";
    QTest::newRow("nothing sent") << "en" << "0,0,1" << "nothing sent in this window";
    QTest::newRow("all went") << "en" << "5,0,1" << "5 sent, none failed";
    QTest::newRow("norwegian failures") << "nb" << "117,3,1" << "3 feilet av 120 forsøkt";
    QTest::newRow("norwegian not configured") << "nb" << "0,0,0" << "e-post er ikke satt opp på denne boksen — ingenting sendes";
}

void TestOpsPanel::delivery_sentence()
{
    QFETCH(QString, language);
    QFETCH(QString, got);
    QFETCH(QString, want);
    // The active language holds for the whole process, so all strings are fetched before anything
    // is compared.
    translation::activate(language);
    const QStringList n = got.split(QLatin1Char(','));
    const QString sentence = NotificationsView::summary(n[0].toLongLong(), n[1].toLongLong(), n[2] == QLatin1String("1"));
    const QString skipped = NotificationsView::label_of(QStringLiteral("skipped"));
    // A status word with no label of its own comes back unchanged, in either language.
    const QString other = NotificationsView::label_of(QStringLiteral("sms"));
    // English has to be restored before the first QCOMPARE. A failing comparison returns at once
    // and would leave the later tests, which expect English text, running in Norwegian.
    translation::activate(QStringLiteral("en"));
    QCOMPARE(sentence, want);
    QCOMPARE(skipped, language == QLatin1String("nb") ? QStringLiteral("Ingenting å melde") : QStringLiteral("Nothing to say"));
    QCOMPARE(other, QStringLiteral("sms"));
}

void TestOpsPanel::view_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    add_fault_rows("groups", {.wrong_types = "groups: malformed answer"}, "/v1/admin/groups", "GRP", "groupsTable");
    add_fault_rows("deliveries", {.wrong_types = "deliveries: malformed answer"}, "/v1/admin/notifications", "SUB", "deliveriesTable");
    // For the status view the table named is one fed by a different answer: with quota failing the
    // jobs must still draw, and with system failing the quota must.
    add_fault_rows("quota", {.wrong_types = "quota: malformed answer", .lead = "quota: "}, "/v1/admin/quota", "SS", "jobsTable");
    add_fault_rows("system", {.wrong_types = "system: malformed answer", .lead = "system: "}, "/v1/admin/system", "SS", "quotaTable");
}

void TestOpsPanel::view_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, view);
    QFETCH(QString, table);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    QVERIFY(fx_.fault(path, kind));
    auto p = fx_.open<OpsPanel>(QString(), PanelFixture::Opening{{view}});
    // The leading colons pick the helper function, since the fetched column of the same name hides
    // it here.
    QTRY_VERIFY2_WITH_TIMEOUT(::status(*p).contains(status), qPrintable(::status(*p)), 20000);
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
    // The other parts of the status view still draw; the controls stay usable.
    const QByteArray name = table.toLatin1();
    // On the other two views the named table depends on the failing answer itself, so rows can be
    // expected there only after the recovery.
    if (view == QLatin1String("SS")) QTRY_VERIFY_WITH_TIMEOUT(model(*p, name.constData())->rowCount() > 0, 20000);
    QVERIFY(p->findChild<QPushButton*>(QStringLiteral("reload"))->isEnabled());
    // Limited to the view on display, so buttons on the hidden pages play no part.
    for (QPushButton* b : p->findChild<QStackedWidget*>(QStringLiteral("views"))->currentWidget()->findChildren<QPushButton*>())
        QVERIFY(b->isEnabled());
    QVERIFY(fx_.clear_faults());
    p->reload();
    // The mail view's status line is its delivery sentence; the others stamp their update.
    const bool sentence = view == QLatin1String("SUB");
    // Rows alone do not prove recovery on the status view, where the named table was already
    // filled during the fault. The error colour must be gone as well.
    QVERIFY(fx_.wait_painted(*p, [&] {
        return model(*p, name.constData())->rowCount() > 0 && !PanelFixture::error_coloured(p->status_label()) &&
               (sentence || ::status(*p).startsWith(QStringLiteral("updated ")));
    }, 20000));
}

// Supplies main with a QApplication, which the widgets need. The moc include below it belongs to a
// Q_OBJECT class defined in a source file and must come after the class.
QTEST_MAIN(TestOpsPanel)
#include "test_ops_panel.moc"
