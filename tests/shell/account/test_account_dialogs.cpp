/*
 * Drives the register, join, verify, reset and change-password dialogs through their widgets,
 * found by object name, and checks what they send, what they show and how they end. Input that
 * must be refused locally is tried against a dead address, exact request bodies and late answers
 * against a scripted FakeServer, and whole flows against one real server process that lasts for
 * the run. A typical test fills fields, submits, checks the immediate state, then lets the event
 * loop run until the result or the re-enabled button shows that the answer was handled. The
 * real-server tests share that process and its accounts, so they use different e-mail addresses.
 */
#include <QtTest>

#include <nlohmann/json.hpp>

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include "core/api_client.h"
#include "support/client/api_probe.h"
#include "support/client/fake_server.h"
#include "support/server_process.h"
#include "shell/account/account_dialogs.h"

using Json = nlohmann::ordered_json;

namespace {

// The fake server's bodies for `path`, parsed.
QList<Json> bodies(const FakeServer& fake, const QString& path)
{
    // With exceptions turned off, a body that is not valid JSON becomes a discarded value instead
    // of ending the test, so the list keeps one entry per request and its size can be compared
    // with the number of requests.
    QList<Json> out;
    for (const QByteArray& b : fake.bodies(path)) out.append(Json::parse(b.toStdString(), nullptr, false));
    return out;
}

// Gives null when the dialog has no line edit of that object name. The object names are therefore
// part of what these tests rely on, and renaming one in a dialog means renaming it here.
QLineEdit* field(QWidget* dialog, const char* name)
{
    return dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
}

// An address nothing listens on: a request sent there would show up as a network error.
const QString DEAD_URL = QStringLiteral("http://127.0.0.1:9");

}  // namespace

class TestAccountDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    // Qt Test runs the private slots in the order they are declared, and takes a slot ending in
    // _data as the row table for the slot with the same stem, not as a test of its own.
    void refused_before_sending_data();
    void refused_before_sending();
    void register_body_is_trimmed_with_null_name();
    void failure_shows_detail_or_text_data();
    void failure_shows_detail_or_text();
    void session_answer_without_token_is_a_failure();
    void reset_shows_code_rows_only_after_forgot();
    void reset_against_server();
    void resend_then_submit_drops_resend_answer();
    void join_against_server();
    void change_password_against_server();
    void change_password_cancelled_in_flight();

private:
    // Set in initTestCase() and dropped in cleanupTestCase(), so accounts made by one test are
    // still there for the next.
    std::unique_ptr<ServerProcess> server_;
};

void TestAccountDialogs::initTestCase()
{
    server_ = std::make_unique<ServerProcess>(QStringList{QStringLiteral("--test-routes")});
    // A failed check in initTestCase() makes Qt Test skip the test functions, so none of them has
    // to ask whether the server is up.
    QVERIFY(server_->start());
}

void TestAccountDialogs::cleanupTestCase() { server_.reset(); }

void TestAccountDialogs::refused_before_sending_data()
{
    QTest::addColumn<QString>("dialog");
    // The part before the first '=' is the object name of a field and the rest is its text.
    QTest::addColumn<QStringList>("values");  // name=value pairs
    QTest::addColumn<QString>("message");
    QTest::newRow("register no @") << "register" << QStringList{"email=user.example.com", "password=12345678", "confirm=12345678"}
                                   << "enter your email address";
    // Seven characters is one below the minimum of 8, while the 12345678 in the other rows sits
    // exactly on it, so the rows mark both sides of the limit. The confirmation matches here, so
    // the length rule alone can give the message.
    QTest::newRow("register seven") << "register" << QStringList{"email=u@x.test", "password=1234567", "confirm=1234567"}
                                    << "password must be at least 8 characters";
    // Both passwords have the full 8 characters and differ in the last one, which leaves the
    // comparison as the rule under test.
    QTest::newRow("register mismatch") << "register" << QStringList{"email=u@x.test", "password=12345678", "confirm=12345679"}
                                       << "the two passwords do not match";
    // The address is a single blank. The join dialog has its own wording for a bad address, unlike
    // register and reset.
    QTest::newRow("join no @") << "join" << QStringList{"email= ", "code=ABCD-EFGH", "password=12345678", "confirm=12345678"}
                               << "enter the address the invitation was sent to";
    // A code made of blanks counts as no code.
    QTest::newRow("join no code") << "join" << QStringList{"email=u@x.test", "code=  ", "password=12345678", "confirm=12345678"}
                                  << "enter the code from your invitation";
    QTest::newRow("join seven") << "join" << QStringList{"email=u@x.test", "code=ABCD-EFGH", "password=1234567", "confirm=1234567"}
                                << "password must be at least 8 characters";
    QTest::newRow("verify no code") << "verify" << QStringList{"email=u@x.test", "code= "} << "enter the code from your inbox";
    QTest::newRow("reset no @") << "reset" << QStringList{"email=nobody"} << "enter your email address";
    QTest::newRow("change seven") << "change" << QStringList{"current=", "new_password=1234567", "confirm=1234567"}
                                  << "password must be at least 8 characters";
    QTest::newRow("change mismatch") << "change" << QStringList{"current=", "new_password=12345678", "confirm=x2345678"}
                                     << "the two passwords do not match";
}

void TestAccountDialogs::refused_before_sending()
{
    QFETCH(QString, dialog);
    QFETCH(QStringList, values);
    QFETCH(QString, message);
    // Declared before the dialog so that it is destroyed after it: the change-password dialog
    // works on this client and does not own it.
    ApiClient shared(DEAD_URL, QStringLiteral("token"));
    // The base class is enough from here on, since the fields are found by name and the button,
    // status and requester belong to AccountDialog.
    std::unique_ptr<AccountDialog> d;
    if (dialog == "register") d = std::make_unique<RegisterDialog>(DEAD_URL);
    if (dialog == "join") d = std::make_unique<JoinDialog>(DEAD_URL);
    if (dialog == "verify") d = std::make_unique<VerifyDialog>(DEAD_URL, QString());
    if (dialog == "reset") d = std::make_unique<ResetDialog>(DEAD_URL);
    if (dialog == "change") d = std::make_unique<ChangePasswordDialog>(shared);
    for (const QString& pair : values) {
        // For "email=user.example.com" the '=' is at index 5, which gives the name "email" and the
        // text "user.example.com".
        const qsizetype eq = pair.indexOf(u'=');
        QLineEdit* f = field(d.get(), pair.left(eq).toLatin1().constData());
        // The names come from the data rows, so a misspelt one is reported with its pair instead
        // of crashing on a null pointer.
        QVERIFY2(f, qPrintable(pair));
        f->setText(pair.mid(eq + 1));
    }
    d->submit_button()->click();
    // Compared straight after the click, with no wait: a local refusal has to be on show by the
    // time click() returns.
    QCOMPARE(d->status_text(), message);
    QVERIFY(d->submit_button()->isEnabled());
    // Nothing was sent: no network error ever replaces the message. A request sent at the
    // click would have failed no later than a probe to the same dead address sent after it.
    ApiClient probe(DEAD_URL, QString());
    QVERIFY(probe_answered(probe));
    QCOMPARE(d->status_text(), message);
    // Carries weight for the change rows, as the other dialogs are not given this client. A
    // refused attempt must not leave the dialog's panel registered with it.
    QVERIFY(!shared.is_registered(d->requester().panel_id()));
}

void TestAccountDialogs::register_body_is_trimmed_with_null_name()
{
    FakeServer fake;
    fake.answer(QStringLiteral("/v1/auth/register"), FakeServer::Answer{});
    RegisterDialog d(fake.url());
    field(&d, "email")->setText(QStringLiteral("  New@Example.test  "));
    field(&d, "name")->setText(QStringLiteral("   "));
    // The blanks around the password belong to it and must reach the server, unlike those around
    // the address. A name of nothing but blanks is sent as null.
    field(&d, "password")->setText(QStringLiteral(" spaced password "));
    field(&d, "confirm")->setText(QStringLiteral(" spaced password "));
    // The dialog is not shown, so the key has to work through the field itself: QDialog passes
    // Return on to a default button only when that button is visible.
    QTest::keyClick(field(&d, "confirm"), Qt::Key_Return);  // the last field submits
    QVERIFY(!d.submit_button()->isEnabled());
    QCOMPARE(d.status_text(), QStringLiteral("creating your account…"));
    // A QDialog starts with the result Rejected, so Accepted can come only from the dialog
    // finishing.
    QTRY_COMPARE_WITH_TIMEOUT(d.result(), int(QDialog::Accepted), 5000);
    QCOMPARE(d.registered_email(), QStringLiteral("New@Example.test"));
    // Registering ends without a session. There is an address to confirm, which registered_email()
    // hands on, but no token yet.
    QVERIFY(d.payload() == nullptr);
    const QList<Json> sent = bodies(fake, QStringLiteral("/v1/auth/register"));
    QCOMPARE(sent.size(), 1);  // one Enter, one request
    // The ordered JSON type keeps keys as they were sent, so this comparison fixes their order as
    // well as their values.
    QCOMPARE(QString::fromStdString(sent[0].dump()),
             QStringLiteral(R"({"email":"New@Example.test","password":" spaced password ","display_name":null})"));
}

void TestAccountDialogs::failure_shows_detail_or_text_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");
    // The markup is expected back character for character.
    QTest::newRow("detail") << 400 << QByteArray(R"({"detail":"<b>invalid</b> or expired code"})")
                            << "<b>invalid</b> or expired code";
    // A detail that is an object is shown as compact JSON, so the user still sees what the server
    // said.
    QTest::newRow("detail not text") << 409 << QByteArray(R"({"detail":{"code":5}})") << R"({"code":5})";
}

void TestAccountDialogs::failure_shows_detail_or_text()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    FakeServer fake;
    fake.answer(QStringLiteral("/v1/auth/verify"), FakeServer::Answer{status, body});
    VerifyDialog d(fake.url(), QStringLiteral("a@b.test"));
    field(&d, "code")->setText(QStringLiteral("ABCD-EFGH"));
    d.submit_button()->click();
    // The button coming back marks the end of the request. If the click did not disable it, this
    // wait would end at once and the next line would read the progress text.
    QTRY_VERIFY_WITH_TIMEOUT(d.submit_button()->isEnabled(), 5000);
    QCOMPARE(d.status_text(), shown);
    // QLabel guesses the format by default and would turn the <b> of the first row into bold type.
    // Plain text keeps the server's words as they are.
    QCOMPARE(d.findChild<QLabel*>(QStringLiteral("status"))->textFormat(), Qt::PlainText);
    QVERIFY(d.payload() == nullptr);
    // Rejected is also the result of a dialog that has not finished, so this says that the failure
    // did not accept it; the user can correct the code and try again.
    QCOMPARE(d.result(), int(QDialog::Rejected));
}

void TestAccountDialogs::session_answer_without_token_is_a_failure()
{
    FakeServer fake;
    // A status of 200 is not enough for success: the dialog also looks for a session token in the
    // answer.
    fake.answer(QStringLiteral("/v1/auth/verify"), FakeServer::Answer{200, R"({"username":"a@b.test","token":""})"});
    VerifyDialog d(fake.url(), QStringLiteral("a@b.test"));
    field(&d, "code")->setText(QStringLiteral("ABCD-EFGH"));
    d.submit_button()->click();
    QTRY_VERIFY_WITH_TIMEOUT(d.submit_button()->isEnabled(), 5000);
    QCOMPARE(d.status_text(), QStringLiteral("the server answered without a session token"));
    QVERIFY(d.payload() == nullptr);
    QCOMPARE(d.result(), int(QDialog::Rejected));
}

void TestAccountDialogs::reset_shows_code_rows_only_after_forgot()
{
    FakeServer fake;
    fake.answer(QStringLiteral("/v1/auth/forgot"), FakeServer::Answer{503, R"({"detail":"mail is down"})"});
    ResetDialog d(fake.url(), QStringLiteral(" a@b.test "));
    // The layout is asked for row visibility because isVisible() is false for every child of a
    // dialog that has not been shown, which would make the checks pass for the wrong reason.
    auto* form = d.findChild<QFormLayout*>();
    QVERIFY(form);
    QVERIFY(!form->isRowVisible(field(&d, "code")));
    QVERIFY(!form->isRowVisible(field(&d, "new_password")));
    d.submit_button()->click();
    QTRY_VERIFY_WITH_TIMEOUT(d.submit_button()->isEnabled(), 5000);
    QCOMPARE(d.status_text(), QStringLiteral("mail is down"));
    // The same button serves both stages, and its label tells which one is active. After a failed
    // request it still asks for a code, so the user can simply press it again.
    QCOMPARE(d.submit_button()->text(), QStringLiteral("Send code"));
    QVERIFY(!form->isRowVisible(field(&d, "code")));
    QVERIFY(!d.code_sent());
    // The request carries the address alone, without the blanks it was given to the dialog with.
    QCOMPARE(QString::fromStdString(bodies(fake, QStringLiteral("/v1/auth/forgot")).at(0).dump()),
             QStringLiteral(R"({"email":"a@b.test"})"));
}

void TestAccountDialogs::reset_against_server()
{
    const QString email = QStringLiteral("reset.dialog@example.test");
    QCOMPARE(server_->call("POST", QStringLiteral("/test/invites"),
                           QByteArray(R"({"email":"reset.dialog@example.test","group":"R"})")).status, 201);
    // Codes are read from the mail by kind. This address gets two in this test, an invitation here
    // and a password reset later, so the kind tells them apart.
    const QString invite = server_->mailed_code(email, QStringLiteral("invitation"));
    const QByteArray join = QStringLiteral(R"({"email":"%1","code":"%2","password":"old-password"})")
                                .arg(email, invite).toUtf8();
    QCOMPARE(server_->call("POST", QStringLiteral("/v1/auth/accept-invite"), join).status, 200);

    ResetDialog d(server_->base_url(), email);
    d.submit_button()->click();
    // The first press asks for the code, and code_sent() turns true when the server has accepted
    // that. From then on the button means the reset itself.
    QTRY_VERIFY_WITH_TIMEOUT(d.code_sent(), 5000);
    QCOMPARE(d.submit_button()->text(), QStringLiteral("Reset password"));
    QVERIFY(d.submit_button()->isEnabled());
    QVERIFY(d.status_text().contains(QStringLiteral("good for one hour")));

    // A seven-character password is refused before sending; an empty code is sent and refused.
    field(&d, "new_password")->setText(QStringLiteral("1234567"));
    d.submit_button()->click();
    QCOMPARE(d.status_text(), QStringLiteral("password must be at least 8 characters"));
    field(&d, "new_password")->setText(QStringLiteral("brand-new-password"));
    d.submit_button()->click();
    QTRY_VERIFY_WITH_TIMEOUT(d.submit_button()->isEnabled(), 5000);
    QCOMPARE(d.status_text(), QStringLiteral("invalid or expired code"));

    // The code is typed with a blank in front, which must not spoil it. The earlier refusals have
    // left the dialog usable, so the same one is carried through to success.
    field(&d, "code")->setText(QStringLiteral(" ") + server_->mailed_code(email, QStringLiteral("password reset")));
    QTest::keyClick(field(&d, "new_password"), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(d.result(), int(QDialog::Accepted), 5000);
    QVERIFY(d.payload());
    QVERIFY(has_session_token(*d.payload()));
    // Asks the server itself, by signing in with the new password, instead of trusting the
    // dialog's result.
    QVERIFY(!server_->login(email, QStringLiteral("brand-new-password")).isEmpty());
}

void TestAccountDialogs::resend_then_submit_drops_resend_answer()
{
    FakeServer fake;
    // The third member holds the answer back until release() is called, which is how the order of
    // the two answers is fixed.
    fake.answer(QStringLiteral("/v1/auth/resend-verification"), FakeServer::Answer{200, "{}", true});
    fake.answer(QStringLiteral("/v1/auth/verify"), FakeServer::Answer{200, R"({"token":"tok-1","username":"a@b.test"})"});
    VerifyDialog d(fake.url(), QStringLiteral("a@b.test"));
    d.findChild<QPushButton*>(QStringLiteral("resend"))->click();
    QCOMPARE(d.status_text(), QStringLiteral("sending…"));
    // A resend under way must not block the button, since the first code may arrive in the
    // meantime.
    QVERIFY(d.submit_button()->isEnabled());
    // Without this wait the verification could finish before the resend had reached the server,
    // and release() would have no answer to let go.
    QTRY_COMPARE_WITH_TIMEOUT(fake.held(), 1, 5000);  // the resend is at the server, its answer held
    field(&d, "code")->setText(QStringLiteral("abcd-efgh"));
    d.submit_button()->click();
    QTRY_COMPARE_WITH_TIMEOUT(d.result(), int(QDialog::Accepted), 5000);
    // The resend's answer comes after the verification's and must change nothing.
    QCOMPARE(fake.release(), 1);
    // A round trip made after the release gives the late answer time to arrive, so the checks
    // below would notice if the dialog still listened to it.
    QVERIFY(fake.probe_answered());
    QVERIFY(d.status_text() != QStringLiteral("sent — check your inbox again"));
    QCOMPARE(QString::fromStdString((*d.payload())["token"].get<std::string>()), QStringLiteral("tok-1"));
    QCOMPARE(fake.bodies(QStringLiteral("/v1/auth/verify")).size(), 1);
}

void TestAccountDialogs::join_against_server()
{
    const QString email = QStringLiteral("joiner@example.test");
    QCOMPARE(server_->call("POST", QStringLiteral("/test/invites"),
                           QByteArray(R"({"email":"joiner@example.test","group":"Nordlys"})")).status, 201);
    JoinDialog d(server_->base_url(), QStringLiteral("  ") + email);
    QCOMPARE(field(&d, "code")->placeholderText(), QStringLiteral("ABCD-EFGH"));
    // Typed in lower case, the code is still accepted.
    field(&d, "code")->setText(server_->mailed_code(email, QStringLiteral("invitation")).toLower());
    field(&d, "password")->setText(QStringLiteral("joined-password"));
    field(&d, "confirm")->setText(QStringLiteral("joined-password"));
    d.submit_button()->click();
    QCOMPARE(d.status_text(), QStringLiteral("joining…"));
    QTRY_COMPARE_WITH_TIMEOUT(d.result(), int(QDialog::Accepted), 5000);
    const QString token = QString::fromStdString((*d.payload())["token"].get<std::string>());
    const auto me = server_->call("GET", QStringLiteral("/v1/auth/me"), {}, token);
    QCOMPARE(me.status, 200);
    // The group name from the invitation shows that the new account landed in the inviting group,
    // not merely that it exists.
    QVERIFY(me.body.contains("Nordlys"));
}

void TestAccountDialogs::change_password_against_server()
{
    const QString email = QStringLiteral("change.dialog@example.test");
    QCOMPARE(server_->call("POST", QStringLiteral("/test/invites"),
                           QByteArray(R"({"email":"change.dialog@example.test","group":"C"})")).status, 201);
    const QByteArray join = QStringLiteral(R"({"email":"%1","code":"%2","password":"first-password"})")
                                .arg(email, server_->mailed_code(email, QStringLiteral("invitation"))).toUtf8();
    QCOMPARE(server_->call("POST", QStringLiteral("/v1/auth/accept-invite"), join).status, 200);
    const QString old_token = server_->login(email, QStringLiteral("first-password"));
    QVERIFY(!old_token.isEmpty());

    ApiClient shared(server_->base_url(), old_token);
    // Set up before the dialog acts, so that a sign-out signal at any point of the test is
    // counted.
    QSignalSpy signed_out(&shared, &ApiClient::unauthorized);
    {
        // A wrong current password is an ordinary failure, not a sign-out.
        ChangePasswordDialog d(shared);
        field(&d, "current")->setText(QStringLiteral("not-the-password"));
        field(&d, "new_password")->setText(QStringLiteral("second-password"));
        field(&d, "confirm")->setText(QStringLiteral("second-password"));
        d.submit_button()->click();
        QCOMPARE(d.status_text(), QStringLiteral("changing…"));
        QTRY_VERIFY_WITH_TIMEOUT(d.submit_button()->isEnabled(), 5000);
        QVERIFY(!d.status_text().isEmpty());
        QCOMPARE(signed_out.count(), 0);

        // Only the current password is typed again: the failed attempt keeps the other two fields,
        // and the same dialog then succeeds.
        field(&d, "current")->setText(QStringLiteral("first-password"));
        QTest::keyClick(field(&d, "confirm"), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(d.result(), int(QDialog::Accepted), 5000);
        const QString fresh = QString::fromStdString((*d.payload())["token"].get<std::string>());
        QVERIFY(!fresh.isEmpty() && fresh != old_token);
        // Changing the password ends the old session, so the token that `shared` was built with is
        // refused and the one in the payload takes its place.
        QCOMPARE(server_->call("GET", QStringLiteral("/v1/auth/me"), {}, old_token).status, 401);
        QCOMPARE(server_->call("GET", QStringLiteral("/v1/auth/me"), {}, fresh).status, 200);
        QVERIFY(!shared.is_registered(d.requester().panel_id()));  // it left the shared client
    }
    // The dialog is destroyed at the end of the block above, so this covers its destructor too.
    QCOMPARE(shared.base_url(), server_->base_url());  // and never closed it
}

void TestAccountDialogs::change_password_cancelled_in_flight()
{
    FakeServer fake;
    fake.answer(QStringLiteral("/v1/auth/change-password"), FakeServer::Answer{200, R"({"token":"late","username":"u"})", true});
    ApiClient shared(fake.url(), QStringLiteral("token"));
    ChangePasswordDialog d(shared);
    d.show();
    field(&d, "new_password")->setText(QStringLiteral("12345678"));
    field(&d, "confirm")->setText(QStringLiteral("12345678"));
    d.submit_button()->click();
    // While the request is under way the dialog is registered with the shared client, which is
    // what makes the check after the cancel meaningful.
    QVERIFY(shared.is_registered(d.requester().panel_id()));
    QTRY_COMPARE_WITH_TIMEOUT(fake.held(), 1, 5000);  // at the server, its answer held
    d.findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    QCOMPARE(d.result(), int(QDialog::Rejected));
    // Checked with no wait: cancelling has to take the dialog off the client before click()
    // returns.
    QVERIFY(!shared.is_registered(d.requester().panel_id()));
    // The answer comes after the cancel and must change nothing.
    QCOMPARE(fake.release(), 1);
    QVERIFY(fake.probe_answered());
    QVERIFY(d.payload() == nullptr);
    // The text stays as it was when the user cancelled. Had the late answer been taken, the
    // payload would hold the token "late".
    QCOMPARE(d.status_text(), QStringLiteral("changing…"));
    QCOMPARE(fake.bodies(QStringLiteral("/v1/auth/change-password")).size(), 1);
}

// The macro supplies main() with a QApplication, which widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestAccountDialogs)
#include "test_account_dialogs.moc"
