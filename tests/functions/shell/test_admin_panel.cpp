// The group admin panel against the stand-in, signed in as the demo group's administrator:
// the view the arguments open, the summary and the seats arithmetic, which member actions
// the server would refuse (disabled), writes drawn from the server's answer and kept through
// a reload, the invitation button while no seat is free, the settings form, export, and the
// error paths with the stand-in's faults.
#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <nlohmann/json.hpp>

#include "core/palette.h"
#include "functions/shell/admin_panel.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "widgets/elided_label.h"
#include "widgets/stat_ribbon.h"

using namespace functions::shell;

namespace {

// The name is shadowed in faults(), whose fetched column is also called status, so that test has
// to write ::status to reach this helper.
QString status(Panel& p) { return p.status_label()->text(); }

// The table must already exist under this object name, because the lookup is dereferenced without
// a check. The model is fetched afresh on every call, so a polled condition reads the rows as they
// are at that moment.
QAbstractItemModel* model(Panel& p, const char* table) { return p.findChild<QTableView*>(QString::fromLatin1(table))->model(); }

// Makes current the first row whose column 0 text equals `first` exactly, and returns its index.
// With no match it returns -1 and leaves the current row as it was, so the buttons that act on the
// selection keep their old target.
int select_row(Panel& p, const char* table, const QString& first)
{
    auto* view = p.findChild<QTableView*>(QString::fromLatin1(table));
    for (int r = 0; r < view->model()->rowCount(); ++r)
        if (view->model()->index(r, 0).data().toString() == first) {
            view->setCurrentIndex(view->model()->index(r, 0));
            return r;
        }
    return -1;
}

// Reads a cell without touching the selection. A missing row yields a text that no real cell is
// expected to hold, so a comparison fails with a readable value, and a QTRY_ comparison can go on
// polling while the table is being redrawn.
QString cell(Panel& p, const char* table, const QString& first, int column)
{
    QAbstractItemModel* m = model(p, table);
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data().toString() == first) return m->index(r, column).data().toString();
    return QStringLiteral("<no row>");
}

QPushButton* button(Panel& p, const char* name) { return p.findChild<QPushButton*>(QString::fromLatin1(name)); }

QString ribbon_value(Panel& p, const QString& key)
{
    for (RibbonCell* c : p.findChild<StatRibbon*>(QStringLiteral("seatsRibbon"))->findChildren<RibbonCell*>())
        if (c->key_label()->text().compare(key, Qt::CaseInsensitive) == 0) return c->value_label()->text();
    return QStringLiteral("<none>");
}

// Answers the next modal of `name` by running `act` on it.
void answer_modal(const QString& name, std::function<void(QWidget*)> act)
{
    // Call this before the click that opens the dialog. The click does not return while the modal
    // is open, so the answer has to come from a timer that fires inside the modal's own event
    // loop.
    auto* poll = new QTimer;
    // The lambda runs after this function has returned, so it copies its captures. Whatever `act`
    // itself captures by reference must live until the dialog has been answered.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name, act] {
        QWidget* w = QApplication::activeModalWidget();
        // No modal yet, or one with another name: leave it alone and look again at the next tick.
        if (!w || w->objectName() != name) return;
        act(w);
        // The timer goes away after its first match, so one call answers one dialog and every
        // further dialog needs a call of its own.
        poll->deleteLater();
    });
    poll->start(20);
}

}  // namespace

// All tests share one fixture and therefore one server, whose data carries over from test to test
// in the order the slots are declared. A test that changes a member or the group has to leave what
// later ones expect: the role change is undone, and the group name is saved again as "Demo desk".
class TestAdminPanel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(fx_.start()); }
    // Runs after every test function and every data row, also when one fails half way, so a fault
    // left set cannot reach the next panel.
    void cleanup() { QVERIFY(fx_.clear_faults()); }

    void arguments_pick_the_view_data();
    void arguments_pick_the_view();
    void members_and_what_may_be_done();
    void writes_are_drawn_from_the_answer();
    void seats_fill_up();
    void settings_form();
    void faults_data();
    void faults();

private:
    // Opens the panel and waits until the server's data is on it. Returns null when the wait
    // fails, so every caller checks the pointer before using it.
    std::unique_ptr<AdminPanel> open(const QStringList& args = {})
    {
        auto p = fx_.open<AdminPanel>(QString(), PanelFixture::Opening{args});
        // The group is drawn (the summary), and the members too when their view is the one shown.
        const auto drawn = [&] {
            // A panel without a members table counts as drawn once the summary is there; if the
            // table exists it must hold at least five rows.
            auto* members = p->findChild<QTableView*>(QStringLiteral("membersTable"));
            return p->findChild<QLabel*>(QStringLiteral("summary"))->text().startsWith(QStringLiteral("Demo desk")) &&
                   (!members || members->model()->rowCount() >= 5);
        };
        if (!fx_.wait_painted(*p, drawn)) return nullptr;
        return p;
    }

    PanelFixture fx_;
};

void TestAdminPanel::arguments_pick_the_view_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("footnote");
    // An argument the panel does not know, such as FOO below, must give the same view as no
    // argument at all.
    QTest::newRow("bare") << QStringList{} << "Members" << "/v1/group" << true;
    QTest::newRow("other word") << QStringList{"FOO"} << "Members" << "/v1/group" << true;
    QTest::newRow("seats") << QStringList{"SEAT"} << "Seats & invitations" << "/v1/group" << true;
    QTest::newRow("settings") << QStringList{"SET"} << "Group settings" << "/v1/group" << true;
    QTest::newRow("usage") << QStringList{"ACT"} << "Usage" << "/v1/group/activity" << false;
}

void TestAdminPanel::arguments_pick_the_view()
{
    QFETCH(QStringList, args);
    QFETCH(QString, title);
    QFETCH(QString, path);
    QFETCH(bool, footnote);
    // The server's count runs on over the data rows, so it is taken before the panel opens and
    // compared with "greater than" instead of a fixed number.
    const int group_reads = fx_.server().answered("GET", QStringLiteral("/v1/group"));
    auto p = open(args);
    QVERIFY(p);
    QCOMPARE(p->findChild<QLabel*>(QStringLiteral("viewTitle"))->text(), title);
    QCOMPARE(p->findChild<QLabel*>(QStringLiteral("viewPath"))->text(), path);
    // The group is read on every view, the usage view included.
    QVERIFY(fx_.server().answered("GET", QStringLiteral("/v1/group")) > group_reads);
    // The search covers all descendants, including labels on views that are not showing, so
    // finding the text is not enough. isVisibleTo() tests visibility relative to the panel.
    int visible_notes = 0;
    for (QLabel* l : p->findChildren<QLabel*>())
        if (l->text().startsWith(QStringLiteral("seats are the instance operator's")) && l->isVisibleTo(p.get())) ++visible_notes;
    QCOMPARE(visible_notes > 0, footnote);
    // open() does not wait for the accounts table, so the usage view needs this second wait before
    // its rows can be counted.
    if (!footnote)
        QVERIFY(fx_.wait_painted(*p, [&] { return model(*p, "accountsTable")->rowCount() >= 5; }));
}

void TestAdminPanel::members_and_what_may_be_done()
{
    auto p = open();
    QVERIFY(p);
    const QString summary = p->findChild<QLabel*>(QStringLiteral("summary"))->text();
    QVERIFY2(summary.startsWith(QStringLiteral("Demo desk · ")) && summary.contains(QStringLiteral(" invited")),
             qPrintable(summary));
    QCOMPARE(cell(*p, "membersTable", QStringLiteral("Demo User"), 2), QStringLiteral("group admin · runs this terminal"));
    QCOMPARE(cell(*p, "membersTable", QStringLiteral("Olav Moe"), 4), QStringLiteral("no"));
    // select_row() is used here for the index it returns. Had the row been missing, index(-1, 0)
    // would be invalid and its colour would not equal MUTED, so the comparison would fail without
    // a crash.
    QCOMPARE(model(*p, "membersTable")->index(select_row(*p, "membersTable", QStringLiteral("Olav Moe")), 0)
                 .data(Qt::ForegroundRole)
                 .value<QColor>(),
             QColor(MUTED));

    // The lists of booleans below follow this order: the first entry is emailReset, the last
    // removeMember.
    const QStringList actions{"emailReset", "toggleRole", "toggleActive", "removeMember"};
    // Looks the buttons up again on each call, so the same lambda serves after every change of
    // selection.
    const auto enabled = [&] {
        QList<bool> out;
        for (const QString& a : actions) out << button(*p, qPrintable(a))->isEnabled();
        return out;
    };
    // The operator's row (also the signed-in account): all four disabled.
    select_row(*p, "membersTable", QStringLiteral("Demo User"));
    QCOMPARE(enabled(), (QList<bool>{false, false, false, false}));
    select_row(*p, "membersTable", QStringLiteral("Jonas Lie"));
    QCOMPARE(enabled(), (QList<bool>{true, true, true, true}));
    // Nothing selected: all enabled, each refusing locally.
    p->findChild<QTableView*>(QStringLiteral("membersTable"))->setCurrentIndex(QModelIndex());
    QCOMPARE(enabled(), (QList<bool>{true, true, true, true}));
    button(*p, "removeMember")->click();
    // Read straight after the click with no waiting, which holds because the refusal is made in
    // the panel and needs no answer from the server.
    QCOMPARE(status(*p), QStringLiteral("select a member first"));
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
    // Exporting from the members view writes the members table.
    QVERIFY(p->export_content().value_or(QString()).startsWith(QStringLiteral("Name,Email,Role")));
}

void TestAdminPanel::writes_are_drawn_from_the_answer()
{
    auto p = open();
    QVERIFY(p);
    // Deactivation asks first; No sends nothing.
    const int puts = fx_.server().answered("PUT", QStringLiteral("/v1/group/members/3"));
    select_row(*p, "membersTable", QStringLiteral("Jonas Lie"));
    QString asked;
    // `asked` is captured by reference, which works because click() below returns after the
    // question has been closed. For the same reason the text can be checked on the very next line.
    answer_modal(QStringLiteral("consoleQuestion"), [&asked](QWidget* w) {
        auto* box = static_cast<QMessageBox*>(w);
        asked = box->text();
        box->button(QMessageBox::No)->click();
    });
    button(*p, "toggleActive")->click();
    QVERIFY2(asked.startsWith(QStringLiteral("Deactivate Jonas Lie?")), qPrintable(asked));
    QCOMPARE(fx_.server().answered("PUT", QStringLiteral("/v1/group/members/3")), puts);

    // A role change is drawn from the write's own answer even when a reload moved on.
    select_row(*p, "membersTable", QStringLiteral("Jonas Lie"));
    button(*p, "toggleRole")->click();
    // The reload is started without waiting for the write, so both are under way together. Waiting
    // for the role first would lose the case this test is about.
    p->reload();
    QTRY_COMPARE_WITH_TIMEOUT(cell(*p, "membersTable", QStringLiteral("Jonas Lie"), 2), QStringLiteral("group admin"), 15000);
    // The row is selected again because the table has been redrawn since. This second toggle also
    // puts the role back to "member" for the tests that follow on the same server.
    select_row(*p, "membersTable", QStringLiteral("Jonas Lie"));
    button(*p, "toggleRole")->click();
    QTRY_COMPARE_WITH_TIMEOUT(cell(*p, "membersTable", QStringLiteral("Jonas Lie"), 2), QStringLiteral("member"), 15000);
    QVERIFY(status(*p).startsWith(QStringLiteral("updated ")));
}

void TestAdminPanel::seats_fill_up()
{
    auto p = open({"SEAT"});
    QVERIFY(p);
    QVERIFY(button(*p, "invite")->isEnabled());
    // The number of rounds comes from the ribbon, not from a constant, so the test does not depend
    // on how many seats the demo data leaves open. With three free it would invite new0, new1 and
    // new2.
    const int free = ribbon_value(*p, QStringLiteral("free")).toInt();
    QVERIFY(free > 0);
    QCOMPARE(ribbon_value(*p, QStringLiteral("invite lasts")), QStringLiteral("14 d"));
    // Invite through the dialog until no seat is left.
    for (int i = 0; i < free; ++i) {
        // Taken anew in each round, so the wait below asks for exactly one more row than before
        // this invitation.
        const int pending = model(*p, "invitesTable")->rowCount();
        answer_modal(QStringLiteral("inviteDialog"), [i](QWidget* w) {
            w->findChild<QLineEdit*>(QStringLiteral("email"))->setText(QStringLiteral("  new%1@tavrel.test ").arg(i));
            static_cast<QDialog*>(w)->accept();
        });
        button(*p, "invite")->click();
        // The next round must not start before this row is drawn, or its starting count would be
        // too low and the +1 comparison could miss.
        QTRY_COMPARE_WITH_TIMEOUT(model(*p, "invitesTable")->rowCount(), pending + 1, 15000);
    }
    // Not polled: once the last invitation shows in the table, the ribbon, the button and the
    // summary must already agree with it.
    QCOMPARE(ribbon_value(*p, QStringLiteral("free")), QStringLiteral("0"));
    QVERIFY(!button(*p, "invite")->isEnabled());
    QVERIFY(button(*p, "invite")->toolTip().startsWith(QStringLiteral("every seat is spoken for")));
    // The summary turns red at the limit.
    QVERIFY(PanelFixture::error_coloured(p->findChild<QLabel*>(QStringLiteral("summary"))));
    // Revoking gives the seat back.
    QVERIFY(select_row(*p, "invitesTable", QStringLiteral("new0@tavrel.test")) >= 0);
    button(*p, "revokeInvite")->click();
    // Free goes from 0 back to 1, which is also what enables the invitation button again.
    QTRY_COMPARE_WITH_TIMEOUT(ribbon_value(*p, QStringLiteral("free")), QStringLiteral("1"), 15000);
    QVERIFY(button(*p, "invite")->isEnabled());
    p->findChild<QTableView*>(QStringLiteral("invitesTable"))->setCurrentIndex(QModelIndex());
    button(*p, "revokeInvite")->click();
    QCOMPARE(status(*p), QStringLiteral("select an invitation first"));
}

void TestAdminPanel::settings_form()
{
    auto p = open({"SET"});
    QVERIFY(p);
    // These two pointers are used through both saves and the reload, so the form has to refill its
    // widgets and not replace them.
    auto* name = p->findChild<QLineEdit*>(QStringLiteral("groupName"));
    auto* language = p->findChild<QComboBox*>(QStringLiteral("groupLanguage"));
    QCOMPARE(name->text(), QStringLiteral("Demo desk"));
    QCOMPARE(language->itemText(0), QStringLiteral("no preference"));
    // findText() gives -1 when the text is missing and 0 would be the "no preference" entry, so a
    // result above 0 means a real language.
    QCOMPARE(language->findText(QStringLiteral("Norsk bokmål (nb)")) > 0, true);
    QVERIFY(p->findChild<QLabel*>(QStringLiteral("allocation"))->text().startsWith(QStringLiteral("8 seats · ")));
    // An empty name is the server's to refuse; the refusal shows and the form keeps its text.
    name->setText(QStringLiteral("   "));
    button(*p, "saveGroup")->click();
    QTRY_VERIFY_WITH_TIMEOUT(status(*p).startsWith(QStringLiteral("422: ")), 15000);
    name->setText(QStringLiteral("Demo desk"));
    // Chosen by its stored code and not by position, so a reordered language list does not matter.
    language->setCurrentIndex(language->findData(QStringLiteral("nb")));
    button(*p, "saveGroup")->click();
    QTRY_VERIFY_WITH_TIMEOUT(status(*p).startsWith(QStringLiteral("updated ")), 15000);
    p->reload();
    QTRY_VERIFY_WITH_TIMEOUT(status(*p).startsWith(QStringLiteral("updated ")), 15000);
    QCOMPARE(language->currentData().toString(), QStringLiteral("nb"));
    // Exporting from the settings view writes the first table with rows of another view.
    const QString exported = p->export_content().value_or(QString());
    QVERIFY2(exported.startsWith(QStringLiteral("Name,Email,Role")) || exported.startsWith(QStringLiteral("Email,Joins as")),
             qPrintable(exported.left(80)));
}

void TestAdminPanel::faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // The helper adds the data rows for the columns declared above, so it has to come after them.
    // The wrong_types text is this panel's own wording for an answer it cannot parse.
    add_fault_rows("group", {.wrong_types = "group: malformed answer"}, "/v1/group");
}

void TestAdminPanel::faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    // The fault must be set before the panel opens, so that the very first read of the group runs
    // into it.
    QVERIFY(fx_.fault(path, kind));
    // Bypasses the open() helper, which waits for a summary beginning "Demo desk" and would time
    // out while the group cannot be read.
    auto p = fx_.open<AdminPanel>(QString(), PanelFixture::Opening{});
    QTRY_VERIFY2_WITH_TIMEOUT(::status(*p).contains(status), qPrintable(::status(*p)), 20000);
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
    // Reload has to stay usable after an error, since it is the way back. The member action is
    // enabled as well, as it is whenever no row is selected.
    QVERIFY(button(*p, "reload")->isEnabled());
    QVERIFY(button(*p, "emailReset")->isEnabled());
    QVERIFY(fx_.clear_faults());
    // The same panel recovers, without being reopened, once the server answers properly again.
    p->reload();
    QVERIFY(fx_.wait_painted(*p, [&] { return model(*p, "membersTable")->rowCount() >= 5; }, 20000));
}


// The test class is declared in a source file and uses Q_OBJECT, so the moc output has to be
// included here, after the class.
QTEST_MAIN(TestAdminPanel)
#include "test_admin_panel.moc"
