/*
 * Tests the sign-in dialog: its server line, refusals, stored session, web links and layout, and
 * the account dialogs opened from its links. A fresh settings file and a watchdog are made for
 * each test, while one real server process serves the whole run; scripted or delayed answers come
 * from a FakeServer. The account dialogs run modally and block the click that opens them, so their
 * steps are queued with when_shown() beforehand. When such a click returns, the whole flow is over
 * and the result can be compared without waiting.
 */
#include <QtTest>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "core/session_seal.h"
#include "core/settings.h"
#include "support/client/fake_server.h"
#include "support/server_process.h"
#include "widgets/theme.h"
#include "core/translation.h"
#include "shell/account/account_dialogs.h"
#include "shell/account/login_dialog.h"

namespace {

using Answer = FakeServer::Answer;

const QString DEAD_URL = QStringLiteral("http://127.0.0.1:9");

QLineEdit* field(QWidget* w, const char* name) { return w->findChild<QLineEdit*>(QString::fromLatin1(name)); }
// Finds a button by object name, as field() does for line edits, and gives null when there is
// none.
QPushButton* button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(QString::fromLatin1(name)); }

// Runs `step` on the next visible dialog of type T once its modal run has started. Modal
// runs block the test, so the steps that drive them are queued before the click that opens
// them.
template <class T>
void when_shown(std::function<void(T*)> step)
{
    // The timer has to outlive this function, which returns before the dialog exists, so the
    // application owns it until it has done its work.
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    // Both captures are copies, because the locals are gone by the time the timer fires.
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<T*>(w);
            // Being visible is not enough: the dialog must also be the active modal one, so that
            // the step runs inside its modal loop and can end it with accept or reject.
            if (d && d->isVisible() && QApplication::activeModalWidget() == d) {
                // Stopped before the step runs. A step may wait and so run the event loop again,
                // where a live timer would start the same step a second time.
                timer->stop();
                // Deleted later, not at once, because the lambda now running belongs to this
                // timer's connection.
                timer->deleteLater();
                step(d);
                return;
            }
        }
    });
    timer->start();
}

// A server that is up and refuses every sign-in until the address is confirmed.
void serve_unconfirmed(FakeServer& fake)
{
    fake.answer(QStringLiteral("/health"), Answer{200, R"({"version":"0.106.0"})"});
    // The wording matters as well as the status: this detail brings up the confirm link, while a
    // 403 with another detail leaves it hidden, as in the "403 without confirm" row.
    fake.answer(QStringLiteral("/v1/auth/login"), Answer{403, R"({"detail":"please confirm your email address first"})"});
}

}  // namespace

// Answer is used as a column type in fake_answers_data(), and test data columns hold Qt metatypes.
// The macro specialises a Qt template, so it stands outside the anonymous namespace.
Q_DECLARE_METATYPE(FakeServer::Answer)

class TestLoginDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls init() and cleanup() around each test function, and around each row of one
    // that has data.
    void init();
    void cleanup();
    void cleanupTestCase();

    void sign_in_stores_sealed_token_and_accepts();
    void refusals_data();
    void refusals();
    void empty_fields_send_nothing_data();
    void empty_fields_send_nothing();
    void fake_answers_data();
    void fake_answers();
    void second_attempt_replaces_first();
    void health_line_survives_early_sign_in();
    void register_then_verify_signs_in();
    void register_then_cancelled_verify_keeps_dialog();
    void forgot_then_reset_signs_in();
    void join_by_invitation_signs_in();
    void web_links_are_fixed_and_replaceable();
    void links_keep_apart_data();
    void links_keep_apart();
    void grab_for_review();

private:
    QString invite_account(const QString& email, const QString& password);
    void sign_in(LoginDialog& d, const QString& email, const QString& password);
    QString stored_session() const;

    // Shared by the whole run, so accounts and failed attempts carry over from test to test. That
    // is why the tests that make accounts choose different addresses.
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<QTemporaryDir> dir_;
    // The dialogs get this as a plain pointer. They are locals of the test functions and so are
    // gone before cleanup() drops it.
    std::unique_ptr<AccountSettings> store_;
    QTimer* watchdog_ = nullptr;
};

void TestLoginDialog::initTestCase()
{
    server_ = std::make_unique<ServerProcess>(QStringList{QStringLiteral("--test-routes")});
    QVERIFY(server_->start());
}

void TestLoginDialog::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    // A new file in a new directory, so a session stored by one test cannot be found by the next.
    store_ = std::make_unique<AccountSettings>(dir_->filePath(QStringLiteral("settings.ini")));
    // A stuck modal run would hang the test: close whatever dialog is still up after 20 s.
    watchdog_ = new QTimer(this);
    watchdog_->setSingleShot(true);
    // A modal run has its own event loop, which still delivers timers. That lets this one act
    // while the test function is stuck in a click; rejecting the dialog makes the click return,
    // and the test's own checks then fail.
    connect(watchdog_, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<AccountDialog*>(w); d && d->isVisible()) d->reject();
    });
    // Well above the 5 s that a single wait in these tests may take.
    watchdog_->start(20000);
}

void TestLoginDialog::cleanup()
{
    // Deleted here so that a watchdog from one test cannot fire in the middle of a later one and
    // close its dialog.
    delete watchdog_;
    watchdog_ = nullptr;
    // Dropped before the directory, because its file lies inside it.
    store_.reset();
    dir_.reset();
}

void TestLoginDialog::cleanupTestCase() { server_.reset(); }

// A confirmed account made through an invitation; answers its group's name.
QString TestLoginDialog::invite_account(const QString& email, const QString& password)
{
    const QString group = QStringLiteral("Group of ") + email;
    server_->call("POST", QStringLiteral("/test/invites"),
                  QStringLiteral(R"({"email":"%1","group":"%2"})").arg(email, group).toUtf8());
    // Comes after the invitation, since accepting it needs the code that the invitation mailed.
    server_->call("POST", QStringLiteral("/v1/auth/accept-invite"),
                  QStringLiteral(R"({"email":"%1","code":"%2","password":"%3"})")
                      .arg(email, server_->mailed_code(email, QStringLiteral("invitation")), password)
                      .toUtf8());
    return group;
}

// Starts a sign-in the way a user would, with Return in the password field, and comes back while
// the request is still under way. Callers wait for the button or the result themselves.
void TestLoginDialog::sign_in(LoginDialog& d, const QString& email, const QString& password)
{
    field(&d, "email")->setText(email);
    field(&d, "password")->setText(password);
    QTest::keyClick(field(&d, "password"), Qt::Key_Return);
}

// An empty answer means that no session has been stored.
QString TestLoginDialog::stored_session() const
{
    store_->sync();
    return store_->value(QStringLiteral("server/session")).toString();
}

void TestLoginDialog::sign_in_stores_sealed_token_and_accepts()
{
    // The other tests that sign in look only at the token the dialog holds. This one reads the
    // sealed copy back from the settings, so it is skipped without a session bus.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) QSKIP("no session bus: run through run-test.sh");
    LoginDialog d(server_->base_url(), store_.get());
    // The health request starts with the dialog's construction, so the line already says that it
    // is checking before the event loop has run.
    QCOMPARE(d.server_line(), server_->base_url() + QStringLiteral(" · checking…"));
    QTRY_VERIFY_WITH_TIMEOUT(d.server_line().contains(QStringLiteral(" · server v")), 5000);
    // Kept for comparison after the sign-in, which must leave this line alone.
    const QString health = d.server_line();

    // The blanks around the address must not matter: username() below is compared with the plain
    // address.
    sign_in(d, QStringLiteral("  ") + server_->demo_email() + QStringLiteral(" "), server_->demo_password());
    QCOMPARE(d.status_text(), QStringLiteral("signing in…"));
    QVERIFY(!button(&d, "sign_in")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(d.result(), int(QDialog::Accepted), 5000);
    QVERIFY(!d.session_token().isEmpty());
    QCOMPARE(d.username(), server_->demo_email());
    QCOMPARE(d.is_admin(), true);  // the demo account runs the instance
    QCOMPARE(d.api_url(), server_->base_url());
    QCOMPARE(d.server_line(), health);

    const QString stored = stored_session();
    // Three things show that the token is sealed: the stored text carries the seal's prefix, does
    // not contain the token, and gives it back when unsealed.
    QVERIFY(stored.startsWith(QLatin1String(session_seal::PREFIX)));
    QVERIFY(!stored.contains(d.session_token()));
    QCOMPARE(session_seal::unprotect(stored), d.session_token());
    QCOMPARE(server_->call("GET", QStringLiteral("/v1/auth/me"), {}, d.session_token()).status, 200);
}

void TestLoginDialog::refusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("wrong password") << "wrong";
    QTest::newRow("unconfirmed") << "unconfirmed";
    QTest::newRow("throttled") << "throttled";
}

void TestLoginDialog::refusals()
{
    QFETCH(QString, kind);
    QString email = server_->demo_email();
    // The "wrong" row uses these defaults: an account that exists, with a password that is not its
    // own.
    QString password = QStringLiteral("not the password");
    if (kind == "unconfirmed") {
        email = QStringLiteral("unconfirmed@example.test");
        password = QStringLiteral("unconfirmed-password");
        // Registered but not confirmed, so the password is right and the sign-in is still refused.
        // Registering also mails the verification code that is used further down.
        server_->call("POST", QStringLiteral("/v1/auth/register"),
                      QStringLiteral(R"({"email":"%1","password":"%2","display_name":null})").arg(email, password).toUtf8());
    } else if (kind == "throttled") {
        email = QStringLiteral("hammered@example.test");
        // Ten wrong guesses, guess-0 to guess-9, go straight to the server, so the dialog's
        // attempt is the eleventh for this address. The address is used nowhere else, which keeps
        // the other rows out of it.
        for (int i = 0; i < 10; ++i)
            server_->call("POST", QStringLiteral("/v1/auth/login"),
                          QStringLiteral(R"({"username":"%1","password":"guess-%2"})").arg(email).arg(i).toUtf8());
    }
    LoginDialog d(server_->base_url(), store_.get());
    // isHidden() reads the button's own state. isVisible() would be false for any button here,
    // because the dialog itself is not shown.
    QVERIFY(button(&d, "confirm_link")->isHidden());
    sign_in(d, email, password);
    QTRY_VERIFY_WITH_TIMEOUT(button(&d, "sign_in")->isEnabled(), 5000);
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(d.session_token().isEmpty());
    QVERIFY(stored_session().isEmpty());
    // After a refusal the whole password is selected, so the next thing typed replaces it.
    QCOMPARE(field(&d, "password")->selectedText(), password);

    if (kind == "wrong") {
        QCOMPARE(d.status_text(), QStringLiteral("invalid email or password"));
        QVERIFY(button(&d, "confirm_link")->isHidden());
    } else if (kind == "throttled") {
        // The rest of the text is the waiting time, which varies, so only the start is compared.
        QVERIFY2(d.status_text().startsWith(QStringLiteral("too many attempts — try again in ")), qPrintable(d.status_text()));
    } else {
        QCOMPARE(d.status_text(), QStringLiteral("please confirm your email address first"));
        QVERIFY(!button(&d, "confirm_link")->isHidden());
        // The link leads to the confirmation, which signs in.
        when_shown<VerifyDialog>([this, email](VerifyDialog* v) {
            QCOMPARE(field(v, "email")->text(), email);
            field(v, "code")->setText(server_->mailed_code(email, QStringLiteral("verification")));
            v->submit_button()->click();
        });
        // Blocks until the confirmation dialog has closed, so the result is final on the next
        // line. The step had to be queued before this.
        button(&d, "confirm_link")->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(!d.session_token().isEmpty());
    }
}

void TestLoginDialog::empty_fields_send_nothing_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::newRow("empty password") << "a@b.test" << "";
    // Blanks count as no address.
    QTest::newRow("blank email") << "   " << "password";
}

void TestLoginDialog::empty_fields_send_nothing()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    FakeServer fake;
    // The scripted answer would let a sign-in succeed, so a request sent by mistake would show
    // both in the hit count and in the dialog's result.
    fake.answer(QStringLiteral("/v1/auth/login"), Answer{200, R"({"token":"t"})"});
    LoginDialog d(fake.url(), store_.get());
    // Needed for the key press below: QDialog clicks its default button on Return only when that
    // button is visible.
    d.show();
    field(&d, "email")->setText(email);
    field(&d, "password")->setText(password);
    // Enter in the e-mail field moves on and presses the default button.
    QTest::keyClick(field(&d, "email"), Qt::Key_Return);
    QCOMPARE(d.status_text(), QStringLiteral("enter email and password"));
    // A sign-in sent at the key press would have reached the server before a later probe.
    QVERIFY(fake.probe_answered());
    QCOMPARE(fake.hits(QStringLiteral("/v1/auth/login")), 0);
    QCOMPARE(d.result(), int(QDialog::Rejected));
}

void TestLoginDialog::fake_answers_data()
{
    QTest::addColumn<Answer>("health");
    QTest::addColumn<Answer>("login");
    // "{url}" stands for the fake server's address, which is not known until the test has started
    // one.
    QTest::addColumn<QString>("server_line");
    QTest::addColumn<QString>("status");
    // The login answer claims an admin but has no token. None of it may stick, so the test also
    // checks that is_admin() stays false.
    QTest::newRow("token-less answer") << Answer{200, R"({"version":"1.2.3"})"}
                                       << Answer{200, R"({"username":"u@x.test","is_admin":true})"}
                                       << "{url} · server v1.2.3" << "the server answered without a session token";
    // A health answer without a version still counts as a server that is up, shown as "v?".
    QTest::newRow("empty token") << Answer{200, "{}"} << Answer{200, R"({"token":"","username":"u"})"}
                                 << "{url} · server v?" << "the server answered without a session token";
    // A 403 that is not about confirming the address is shown with its status in front and its
    // markup untouched.
    QTest::newRow("403 without confirm") << Answer{200, "{}"}
                                         << Answer{403, R"({"detail":"<i>account</i> suspended"})"}
                                         << "{url} · server v?" << "403: <i>account</i> suspended";
    // A failed health check does not stop the user from trying to sign in. For a 401 the dialog
    // uses its own wording, so the server's "nope" does not appear.
    QTest::newRow("health fails") << Answer{500, R"({"detail":"database down"})"}
                                  << Answer{401, R"({"detail":"nope"})"}
                                  << "{url} · unreachable (500: database down)" << "invalid email or password";
}

void TestLoginDialog::fake_answers()
{
    QFETCH(Answer, health);
    QFETCH(Answer, login);
    QFETCH(QString, server_line);
    QFETCH(QString, status);
    FakeServer fake;
    fake.answer(QStringLiteral("/health"), health);
    fake.answer(QStringLiteral("/v1/auth/login"), login);
    LoginDialog d(fake.url(), store_.get());
    // replace() changes the string in place, hence the copy.
    const QString expected_line = QString(server_line).replace(QStringLiteral("{url}"), fake.url());
    // Waits for the health answer first, so the server line is settled before the sign-in starts.
    QTRY_COMPARE_WITH_TIMEOUT(d.server_line(), expected_line, 5000);
    sign_in(d, QStringLiteral("u@x.test"), QStringLiteral("password"));
    QTRY_VERIFY_WITH_TIMEOUT(button(&d, "sign_in")->isEnabled(), 5000);
    QCOMPARE(d.status_text(), status);
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(d.session_token().isEmpty());
    QVERIFY(!d.is_admin());
    QVERIFY(stored_session().isEmpty());
    QVERIFY(button(&d, "confirm_link")->isHidden());
    // Both labels show text that came from the server, so neither may treat it as rich text.
    for (const char* name : {"server", "status"})
        QCOMPARE(d.findChild<QLabel*>(QString::fromLatin1(name))->textFormat(), Qt::PlainText);
}

void TestLoginDialog::second_attempt_replaces_first()
{
    FakeServer fake;
    // The answers are used in order: the first attempt gets the success that is held back, the
    // second the plain refusal.
    fake.answer(QStringLiteral("/v1/auth/login"),
                {Answer{200, R"({"token":"first","username":"u"})", true}, Answer{401, R"({"detail":"no"})"}});
    LoginDialog d(fake.url(), store_.get());
    field(&d, "email")->setText(QStringLiteral("u@x.test"));
    field(&d, "password")->setText(QStringLiteral("password"));
    // Called directly because the sign-in button is disabled while an attempt is under way, so a
    // click could not start the second one.
    d._sign_in();
    // The first request must have arrived before the second is sent, or the two could swap
    // answers.
    QTRY_COMPARE_WITH_TIMEOUT(fake.hits(QStringLiteral("/v1/auth/login")), 1, 5000);  // first answer held back
    d._sign_in();
    QTRY_COMPARE_WITH_TIMEOUT(d.status_text(), QStringLiteral("invalid email or password"), 5000);
    // The first answer comes after the second and must change nothing.
    QCOMPARE(fake.release(), 1);
    QVERIFY(fake.probe_answered());
    QCOMPARE(d.status_text(), QStringLiteral("invalid email or password"));
    QCOMPARE(fake.hits(QStringLiteral("/v1/auth/login")), 2);
    // Had the late success been taken, the dialog would now be accepted and hold the token
    // "first".
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(d.session_token().isEmpty());
}

void TestLoginDialog::health_line_survives_early_sign_in()
{
    FakeServer fake;
    fake.answer(QStringLiteral("/health"), Answer{200, R"({"version":"9.9.9"})", true});
    fake.answer(QStringLiteral("/v1/auth/login"), Answer{401, R"({"detail":"no"})"});
    LoginDialog d(fake.url(), store_.get());
    sign_in(d, QStringLiteral("u@x.test"), QStringLiteral("password"));
    QTRY_COMPARE_WITH_TIMEOUT(d.status_text(), QStringLiteral("invalid email or password"), 5000);
    // The sign-in has finished while the health answer is still held, so the line must be neither
    // overwritten nor given up.
    QVERIFY(d.server_line().endsWith(QStringLiteral("checking…")));
    QTRY_COMPARE_WITH_TIMEOUT(fake.held(), 1, 5000);
    QCOMPARE(fake.release(), 1);  // the health answer, held until now
    // The late answer is wanted here, unlike that of a replaced sign-in: the health check and the
    // sign-in do not cancel each other.
    QTRY_COMPARE_WITH_TIMEOUT(d.server_line(), fake.url() + QStringLiteral(" · server v9.9.9"), 5000);
}

void TestLoginDialog::register_then_verify_signs_in()
{
    const QString email = QStringLiteral("fresh@example.test");
    LoginDialog d(server_->base_url(), store_.get());
    when_shown<RegisterDialog>([email](RegisterDialog* r) {
        field(r, "email")->setText(QStringLiteral(" ") + email);
        field(r, "password")->setText(QStringLiteral("fresh-password"));
        field(r, "confirm")->setText(QStringLiteral("fresh-password"));
        r->submit_button()->click();
    });
    // Queued together with the registration step, because the single click on "create" blocks
    // through both dialogs. Each step waits for its own dialog type, so they cannot be mixed up.
    when_shown<VerifyDialog>([this, email](VerifyDialog* v) {
        QCOMPARE(field(v, "email")->text(), email);
        field(v, "code")->setText(server_->mailed_code(email, QStringLiteral("verification")));
        QTest::keyClick(field(v, "code"), Qt::Key_Return);
    });
    button(&d, "create")->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    // The address typed in the registration dialog has been carried over to the sign-in dialog,
    // without its leading blank.
    QCOMPARE(field(&d, "email")->text(), email);
    QCOMPARE(d.username(), email);
    QCOMPARE(server_->call("GET", QStringLiteral("/v1/auth/me"), {}, d.session_token()).status, 200);
}

void TestLoginDialog::register_then_cancelled_verify_keeps_dialog()
{
    const QString email = QStringLiteral("later@example.test");
    LoginDialog d(server_->base_url(), store_.get());
    // Shown so that the visibility check after the cancel means something.
    d.show();
    when_shown<RegisterDialog>([email](RegisterDialog* r) {
        field(r, "email")->setText(email);
        field(r, "password")->setText(QStringLiteral("later-password"));
        field(r, "confirm")->setText(QStringLiteral("later-password"));
        r->submit_button()->click();
    });
    // Gives up at the confirmation step, when the account already exists but has no session.
    when_shown<VerifyDialog>([](VerifyDialog* v) { v->reject(); });
    button(&d, "create")->click();
    QVERIFY(d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
    // The address is kept, so the user can sign in with it once it is confirmed.
    QCOMPARE(field(&d, "email")->text(), email);
    QVERIFY(d.session_token().isEmpty());
}

void TestLoginDialog::forgot_then_reset_signs_in()
{
    const QString email = QStringLiteral("forgetful@example.test");
    invite_account(email, QStringLiteral("forgotten-password"));
    LoginDialog d(server_->base_url(), store_.get());
    field(&d, "email")->setText(email + QStringLiteral("  "));
    when_shown<ResetDialog>([this, email](ResetDialog* r) {
        QCOMPARE(field(r, "email")->text(), email);
        r->submit_button()->click();
        // A check that fails inside a step returns from the step alone and leaves the modal dialog
        // open. The watchdog then closes it, so the click on "forgot" can return.
        QTRY_VERIFY(r->code_sent());
        // Read only after code_sent(), because the mail does not exist before the server has
        // handled the request.
        field(r, "code")->setText(server_->mailed_code(email, QStringLiteral("password reset")));
        field(r, "new_password")->setText(QStringLiteral("remembered-password"));
        r->submit_button()->click();
    });
    button(&d, "forgot")->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(!d.session_token().isEmpty());
    // The reset has to replace the old password, not add a second one that works.
    QVERIFY(server_->login(email, QStringLiteral("forgotten-password")).isEmpty());
    QVERIFY(!server_->login(email, QStringLiteral("remembered-password")).isEmpty());
}

void TestLoginDialog::join_by_invitation_signs_in()
{
    const QString email = QStringLiteral("newcomer@example.test");
    QCOMPARE(server_->call("POST", QStringLiteral("/test/invites"),
                           QByteArray(R"({"email":"newcomer@example.test","group":"Kyst"})")).status, 201);
    LoginDialog d(server_->base_url(), store_.get());
    field(&d, "email")->setText(email);
    when_shown<JoinDialog>([this, email](JoinDialog* j) {
        QCOMPARE(field(j, "email")->text(), email);
        field(j, "code")->setText(server_->mailed_code(email, QStringLiteral("invitation")));
        field(j, "name")->setText(QStringLiteral("Nina"));
        field(j, "password")->setText(QStringLiteral("newcomer-password"));
        field(j, "confirm")->setText(QStringLiteral("newcomer-password"));
        j->submit_button()->click();
    });
    button(&d, "join")->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const auto me = server_->call("GET", QStringLiteral("/v1/auth/me"), {}, d.session_token());
    QCOMPARE(me.status, 200);
    QVERIFY(me.body.contains("Kyst"));
}

void TestLoginDialog::web_links_are_fixed_and_replaceable()
{
    // A server address with its own host and path, chosen so that a web link built from it would
    // be noticed in the label's text.
    const QString moved = QStringLiteral("http://127.0.0.1:9/elsewhere");
    LoginDialog d(moved, store_.get());
    QList<QUrl> opened;
    // Records the links instead of starting a browser.
    d.set_url_opener([&opened](const QUrl& url) { opened.append(url); });
    auto* web = d.findChild<QLabel*>(QStringLiteral("web"));
    QVERIFY(web);
    const QString html = web->text();
    for (const char* page : {WEBSITE_HOME, WEBSITE_SIGNUP, WEBSITE_FORGOT})
        QVERIFY(html.contains(QStringLiteral("href=\"%1\"").arg(QLatin1String(page))));
    QVERIFY(!html.contains(QStringLiteral("127.0.0.1")));
    QVERIFY(html.contains(QLatin1String(WEBSITE_HOST)));
    // With external links switched on, QLabel would open them itself and not emit linkActivated,
    // so the replaceable opener would be passed by.
    QVERIFY(!web->openExternalLinks());

    emit web->linkActivated(QString::fromLatin1(WEBSITE_SIGNUP));
    emit web->linkActivated(QStringLiteral("https://evil.example/signup"));
    // Two links were activated and one was opened: a page that is not one of the dialog's own is
    // ignored.
    QCOMPARE(opened, QList<QUrl>{QUrl(QString::fromLatin1(WEBSITE_SIGNUP))});
}

void TestLoginDialog::links_keep_apart_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("confirm_shown");
    QTest::newRow("en") << QString() << false;
    QTest::newRow("nb") << QStringLiteral("nb") << false;
    // The confirm link appears after the dialog is up and widens the row.
    QTest::newRow("en, confirm link shown") << QString() << true;
    QTest::newRow("nb, confirm link shown") << QStringLiteral("nb") << true;
}

// At the size the dialog opens with, the side links stand apart: none is squeezed below the
// width its text needs, and there is a visible gap between neighbours.
void TestLoginDialog::links_keep_apart()
{
    QFETCH(QString, language);
    QFETCH(bool, confirm_shown);
    // Applied to the whole application and not undone here, so tests that run after this one keep
    // the theme.
    apply_theme(*qApp);
    translation::activate(language);
    // The language is shared by the whole process. The guard puts it back even when a failed check
    // returns early.
    const auto restore = qScopeGuard([] { translation::activate({}); });
    FakeServer fake;
    serve_unconfirmed(fake);
    LoginDialog d(fake.url(), store_.get());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    if (confirm_shown) {
        sign_in(d, QStringLiteral("demo@tavrel.test"), QStringLiteral("password"));
        QTRY_VERIFY_WITH_TIMEOUT(!button(&d, "confirm_link")->isHidden(), 5000);
    }
    // Showing the confirm link leaves a layout update pending. Without handling it, the positions
    // read below could be those from before the link appeared.
    QApplication::processEvents();

    QList<QPushButton*> links;
    // Listed from left to right as they stand in the row, which the gap calculation relies on. A
    // hidden link is left out, so its neighbours are compared with each other.
    for (const char* name : {"forgot", "confirm_link", "join", "create"})
        if (QPushButton* b = button(&d, name); b->isVisible()) links << b;
    QCOMPARE(links.size(), confirm_shown ? 4 : 3);
    for (QPushButton* b : links) {
        QVERIFY2(b->width() >= b->minimumWidth(), qPrintable(b->objectName() + " squeezed"));
        // geometry() is relative to the parent widget, so comparing it with the dialog's rectangle
        // supposes that the links are direct children of the dialog.
        QVERIFY2(d.rect().contains(b->geometry()), qPrintable(b->objectName() + " outside the dialog"));
    }
    for (qsizetype i = 1; i < links.size(); ++i) {
        const QRect left = links[i - 1]->geometry(), right = links[i]->geometry();
        // QRect::right() is the last pixel inside the rectangle, hence the extra 1. A link at x 10
        // with width 50 ends at 59; a neighbour starting at 68 gives 68 - 59 - 1 = 8, the smallest
        // gap that passes.
        const int gap = right.left() - left.right() - 1;
        QVERIFY2(gap >= 8, qPrintable(QStringLiteral("%1 and %2 are %3 px apart")
                                          .arg(links[i - 1]->objectName(), links[i]->objectName())
                                          .arg(gap)));
    }
    static const QRegularExpression non_word(QStringLiteral("\\W+"));
    // Makes a file name from the row's name, so the rows do not overwrite each other's picture:
    // "en, confirm link shown" becomes "en_confirm_link_shown".
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(non_word, QStringLiteral("_"));
    QVERIFY(d.grab().save(test_artifact_path(QStringLiteral("login_dialog_links_%1.png").arg(tag))));
}

void TestLoginDialog::grab_for_review()
{
    apply_theme(*qApp);  // as the terminal shows it
    FakeServer fake;
    serve_unconfirmed(fake);
    LoginDialog d(fake.url(), store_.get());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The picture waits for the server's version and then for the confirm link, so that it shows
    // the dialog with both in place.
    QTRY_VERIFY_WITH_TIMEOUT(d.server_line().contains(QStringLiteral("server v")), 5000);
    sign_in(d, QStringLiteral("demo@tavrel.test"), QStringLiteral("password"));
    QTRY_VERIFY_WITH_TIMEOUT(!button(&d, "confirm_link")->isHidden(), 5000);
    // Nothing is compared with an earlier picture. The test fails only if a wait runs out or the
    // image cannot be saved.
    QVERIFY(d.grab().save(test_artifact_path(QStringLiteral("login_dialog.png"))));
}

QTEST_MAIN(TestLoginDialog)
#include "test_login_dialog.moc"
