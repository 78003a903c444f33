// SessionController against the real stand-in, with a plain widget as the window: the probe
// chain and its label texts (online, offline, signed out), the metadata and the remembered
// language, one sign-in dialog however many 401s arrive, a sign-in through the dialog that
// reconfigures and probes again, the sign-out that revokes the token on the server and wipes
// the account's keys, and the update offer with its download, cancel and hand-over.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "core/downloader.h"
#include "core/pref_sync.h"
#include "shell/relaunch.h"
#include "shell/session_controller.h"
#include "core/settings.h"
#include "core/update_checker.h"
#include "core/usage_reporter.h"
#include "shell/account/login_dialog.h"
#include "support/client/api_probe.h"
#include "support/server_process.h"

namespace {

// With exceptions switched off, a malformed body yields a discarded value instead of a throw.
// is_object() is false for it, so the callers check that before they read a field.
Json parse(const QByteArray& body) { return Json::parse(body.toStdString(), nullptr, false); }

// Port 0 lets the system pick a free port. Once the probe is closed nothing listens there, so a
// connection to the returned address is refused at the TCP level rather than answered by some
// server.
QString dead_address()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return QStringLiteral("http://127.0.0.1:9");
    // Read before close(): a QTcpServer that no longer listens reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// A window as the shell builds it, reduced to what the controller talks to.
struct Rig {
    // Members are destroyed in reverse order, so the declaration order matters: session goes
    // first, while the client, preferences, reporter and store it was given still exist, and the
    // window with its child widgets goes last.
    QWidget window;
    // Owned by the window as its child, hence a plain pointer with no delete.
    QLabel* label = nullptr;
    std::unique_ptr<AccountSettings> store;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<PreferenceSync> prefs;
    std::unique_ptr<ActivityReporter> activity;
    // The session's callbacks write to messages and reloads through the captured this, so both
    // stand before session and outlive it. It also means a Rig must stay at one address, which the
    // unique_ptr returned by rig() ensures.
    QStringList messages;
    int reloads = 0;
    std::unique_ptr<SessionController> session;

    // Builds from the bottom up: the store and the client come first because the preferences, the
    // reporter and the session take references or pointers to them. No probe is started here; each
    // test starts its own flow after attaching its spies.
    Rig(const QString& url, const QString& token, const QString& store_file)
    {
        label = new QLabel(QStringLiteral("connecting…"), &window);
        store = std::make_unique<AccountSettings>(store_file);
        api = std::make_unique<ApiClient>(url, token);
        api->set_timeouts_for_testing(2.0, 5.0);
        prefs = std::make_unique<PreferenceSync>(*api, store.get());
        activity = std::make_unique<ActivityReporter>(*api);
        // The message callback drops its int argument, so the tests can compare texts only.
        session = std::make_unique<SessionController>(
            *api, label, [this](const QString& text, int) { messages << text; }, *prefs, *activity,
            [this] { ++reloads; }, &window, store.get());
        window.show();
    }
};

// The object names "email" and "password" tie this helper to the dialog. If a field is renamed
// there, findChild returns null here, so both places have to change together.
void type_credentials(LoginDialog* dialog, const QString& email, const QString& password)
{
    dialog->findChild<QLineEdit*>(QStringLiteral("email"))->setText(email);
    dialog->findChild<QLineEdit*>(QStringLiteral("password"))->setText(password);
}

}  // namespace

// One server process serves the whole class, while each test gets its own Rig and store file.
// State kept on the server, such as the account's language, is therefore shared between tests and
// has to be put back in cleanup().
class TestSessionController : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void offer_text_data();
    void offer_text();
    void probe_chain_data();
    void probe_chain();
    void unauthorized_storm_opens_one_dialog();
    void sign_in_through_dialog_reprobes();
    void logout_revokes_and_wipes_account();
    void logout_without_token_posts_nothing();
    void update_offer_downloads_and_hands_over();
    void cancelled_download_leaves_nothing();

private:
    std::unique_ptr<Rig> rig(const QString& token, const QString& url = QString());
    void set_language(const QString& code) const;

    std::unique_ptr<ServerProcess> server_;
    QString health_version_;
    // cleanup() still writes the language with it after the sign-out test, so it must not be the
    // token that test revokes.
    QString token_;  // for the test's own calls; never revoked
    qint64 account_ = 0;
    std::unique_ptr<QTemporaryDir> dir_;
};

// Collects what the tests compare against: the health version for the label and the account id for
// the store. If a check fails here, Qt Test runs none of the test functions.
void TestSessionController::initTestCase()
{
    // The update test expects this offered version in the box text, the progress label and the
    // installer's file name, so a change here has to be made there too.
    server_ = std::make_unique<ServerProcess>(
        QStringList{QStringLiteral("--test-routes"), QStringLiteral("--offer-version"), QStringLiteral("0.107.0")});
    QVERIFY(server_->start());
    const Json health = parse(server_->call("GET", QStringLiteral("/health")).body);
    QVERIFY(health.is_object() && health.contains("version"));
    health_version_ = QString::fromStdString(health["version"].get<std::string>());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
    const Json me = parse(server_->call("GET", QStringLiteral("/v1/auth/me"), {}, token_).body);
    QVERIFY(me.is_object() && me.contains("id"));
    account_ = me["id"].get<qint64>();
}

// Qt Test calls init() and cleanup() around each data row as well as each plain test, so the three
// rows of probe_chain each start with an empty folder.
void TestSessionController::init() { dir_ = std::make_unique<QTemporaryDir>(); }

void TestSessionController::cleanup()
{
    // The hooks set by the update tests capture locals of those tests by reference. The test
    // function has returned by now, so they must not stay installed.
    set_relaunch_hooks({});
    // The language lives with the account on the server and would carry over to the next test,
    // such as the "nb" set by the sign-in test. A failed check inside the helper returns only from
    // the helper, so the folder is still removed.
    set_language(QString());
    dir_.reset();
}

// An empty url means the shared server. The store file lies in the folder made by init(), so two
// rigs built within one test would share the same settings.
std::unique_ptr<Rig> TestSessionController::rig(const QString& token, const QString& url)
{
    return std::make_unique<Rig>(url.isEmpty() ? server_->base_url() : url, token,
                                 dir_->filePath(QStringLiteral("store.ini")));
}

// The code goes into the JSON unescaped, so it has to be a plain one: "nb" gives {"language":
// "nb"}. A failed QCOMPARE marks the test as failed but does not stop the caller.
void TestSessionController::set_language(const QString& code) const
{
    const QByteArray body = QByteArray(R"({"language": ")") + code.toUtf8() + "\"}";
    QCOMPARE(server_->call("PUT", QStringLiteral("/v1/auth/me"), body, token_).status, 200);
}

void TestSessionController::offer_text_data()
{
    QTest::addColumn<QVariantMap>("manifest");
    QTest::addColumn<QString>("text");
    // Shared by all rows, so they differ only in how the version and the notes are treated.
    const QString tail =
        QStringLiteral("Install now? The terminal closes, updates and reopens on its own — there is nothing further to click.");
    QTest::newRow("notes") << QVariantMap{{"version", "0.107.0"}, {"notes", "Faster charts."}}
                           << QStringLiteral("Tavrel Terminal v0.107.0 is available.\n\nFaster charts.\n\n") + tail;
    QTest::newRow("no notes") << QVariantMap{{"version", "0.107.0"}}
                              << QStringLiteral("Tavrel Terminal v0.107.0 is available.\n\n") + tail;
    // Notes of spaces only count as missing: the expected text equals that of the row without
    // notes, with no empty paragraph left between.
    QTest::newRow("blank notes") << QVariantMap{{"version", "0.107.0"}, {"notes", "  "}}
                                 << QStringLiteral("Tavrel Terminal v0.107.0 is available.\n\n") + tail;
    // A version that already starts with "v" must not be given a second one: "v0.107.0" reads
    // v0.107.0, the same as "0.107.0".
    QTest::newRow("leading v") << QVariantMap{{"version", "v0.107.0"}}
                               << QStringLiteral("Tavrel Terminal v0.107.0 is available.\n\n") + tail;
}

void TestSessionController::offer_text()
{
    QFETCH(QVariantMap, manifest);
    QFETCH(QString, text);
    QCOMPARE(SessionController::offer_text(manifest), text);
}

// The client version is filled in here, but {addr} and {ver} stay as placeholders, because the
// offline row's address is picked only when the test runs.
void TestSessionController::probe_chain_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("label");  // "{addr}" stands for the server address
    QTest::addColumn<QString>("object");
    QTest::addColumn<bool>("chain_ok");
    QTest::addColumn<int>("dialogs");

    QTest::newRow("online") << "online" << QStringLiteral("client v%1 · server v{ver} ●").arg(CLIENT_VERSION)
                            << "connOk" << true << 0;
    // This row has no token either, just as the next one; only the address differs. An unreachable
    // server must be reported as offline and open no sign-in dialog.
    QTest::newRow("offline") << "offline" << "{addr} OFFLINE ●" << "connBad" << false << 0;
    QTest::newRow("no token") << "no token" << "{addr} SIGNED OUT — type LOGIN ●" << "connBad" << false << 1;
}

// Derives the token and the address from the situation, runs one probe and checks the end state of
// the label, dialog, metadata, reporter, store and messages.
void TestSessionController::probe_chain()
{
    QFETCH(QString, situation);
    QFETCH(QString, label);
    QFETCH(QString, object);
    QFETCH(bool, chain_ok);
    QFETCH(int, dialogs);

    const bool online = situation == QLatin1String("online");
    const QString address = situation == QLatin1String("offline") ? dead_address() : server_->base_url();
    auto r = rig(online ? server_->demo_token() : QString(), address);
    // Both spies are attached before probe(), so no emission can be missed and the counts cover
    // the whole chain.
    QSignalSpy finished(r->session.get(), &SessionController::probes_finished);
    QSignalSpy meta(r->api.get(), &ApiClient::meta_changed);

    r->session->probe();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(finished.at(0).at(0).toBool(), chain_ok);

    label.replace(QStringLiteral("{addr}"), address).replace(QStringLiteral("{ver}"), health_version_);
    QCOMPARE(r->label->text(), label);
    QCOMPARE(r->label->objectName(), object);
    QCOMPARE(r->session->login_dialogs_built(), dialogs);
    QCOMPARE(r->session->login_dialog() != nullptr, dialogs > 0);
    // Metadata and activity reporting belong to a chain that went through: in the two other rows
    // none is loaded and the reporter stays idle.
    QCOMPARE(meta.count(), online ? 1 : 0);
    QCOMPARE(r->api->meta() != nullptr, online);
    QCOMPARE(r->activity->running(), online);

    if (online) {
        QCOMPARE(r->session->server_version(), health_version_);
        // The demo account speaks English, like the running process: nothing to announce.
        QCOMPARE(stored_language(r->store.get()), std::optional<QString>(QStringLiteral("en")));
        QVERIFY(!r->session->language_pending());
        // The account id may arrive after probes_finished, so it is polled for, unlike the
        // language above, which must be stored by then.
        QTRY_COMPARE_WITH_TIMEOUT(stored_account_id(r->store.get()), std::optional<qint64>(account_), 5000);
        QVERIFY(r->messages.isEmpty());
    } else if (situation == QLatin1String("offline")) {
        QCOMPARE(r->messages.size(), 1);
        // Only the prefix is fixed; the rest of the text is shown if the check fails.
        QVERIFY2(r->messages.at(0).startsWith(QStringLiteral("network: ")), qPrintable(r->messages.at(0)));
        QVERIFY(!stored_language(r->store.get()));
    } else {
        QVERIFY(r->messages.isEmpty());
    }
}

// The first probe, made without a token, opens the dialog. The three refused requests that follow
// may only raise it.
void TestSessionController::unauthorized_storm_opens_one_dialog()
{
    auto r = rig(QString());
    QSignalSpy finished(r->session.get(), &SessionController::probes_finished);
    r->session->probe();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(r->session->login_dialogs_built(), 1);
    LoginDialog* first = r->session->login_dialog();
    QVERIFY(first && first->isVisible());
    QCOMPARE(first->windowModality(), Qt::WindowModal);

    // Three panels answered 401 at once while the dialog is open.
    RequesterId a(QStringLiteral("panel:")), b(QStringLiteral("panel:")), c(QStringLiteral("panel:"));
    int failures = 0;
    // All three requests are issued before the event loop runs again, so their answers arrive
    // while the same dialog is open. The counter and the requester ids are locals, and the wait
    // below keeps them alive until the third failure.
    for (RequesterId* who : {&a, &b, &c})
        r->api->get(*who, QStringLiteral("/v1/auth/me"), [](const Json&) {}, [&failures](const ApiError&) { ++failures; });
    QTRY_COMPARE_WITH_TIMEOUT(failures, 3, 10000);

    QCOMPARE(r->session->login_dialogs_built(), 1);
    // One raise for each refused request; building the dialog did not count as a raise.
    QCOMPARE(r->session->login_raises(), 3);
    QCOMPARE(r->session->login_dialog(), first);
    QCOMPARE(r->window.findChildren<LoginDialog*>().size(), 1);
    QCOMPARE(r->label->text(), QStringLiteral("%1 SIGNED OUT — type LOGIN ●").arg(server_->base_url()));

    // Closed without signing in: forgotten, and the next 401 builds a fresh one.
    first->reject();
    // Checked with no wait, so the controller has to forget the dialog during reject() itself.
    // Otherwise the login() below would raise a closed dialog instead of building the second one.
    QCOMPARE(r->session->login_dialog(), nullptr);
    r->session->login();
    QCOMPARE(r->session->login_dialogs_built(), 2);
}

// No probe() is called in this test: the finished chain at the end has to be started by the
// sign-in itself.
void TestSessionController::sign_in_through_dialog_reprobes()
{
    // The account's language differs from the running one.
    set_language(QStringLiteral("nb"));
    auto r = rig(QString());
    r->session->login();  // LOGIN
    QCOMPARE(r->session->login_dialogs_built(), 1);
    r->session->login();  // a second LOGIN raises the same dialog
    QCOMPARE(r->session->login_dialogs_built(), 1);
    LoginDialog* dialog = r->session->login_dialog();
    QVERIFY(dialog);

    QString label_at_sign_in, object_at_sign_in, dialog_token;
    // The values are copied during the signal because they do not last: the new probe relabels the
    // connection soon after, and the controller lets go of the dialog, so its pointer must not be
    // used after the wait.
    connect(r->session.get(), &SessionController::signed_in, this, [&] {
        label_at_sign_in = r->label->text();
        object_at_sign_in = r->label->objectName();
        dialog_token = dialog->session_token();
    });
    QSignalSpy signed_in(r->session.get(), &SessionController::signed_in);
    QSignalSpy finished(r->session.get(), &SessionController::probes_finished);

    type_credentials(dialog, server_->demo_email(), server_->demo_password());
    dialog->_sign_in();
    QTRY_COMPARE_WITH_TIMEOUT(signed_in.count(), 1, 10000);
    // At the signal the label is back at its initial text with no object name, which shows that
    // the old state was cleared before the new probe reported.
    QCOMPARE(label_at_sign_in, QStringLiteral("connecting…"));
    QCOMPARE(object_at_sign_in, QString());
    QVERIFY(!dialog_token.isEmpty());
    QCOMPARE(r->api->token(), dialog_token);
    QCOMPARE(r->reloads, 1);
    QCOMPARE(r->session->login_dialog(), nullptr);

    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QVERIFY(finished.at(0).at(0).toBool());
    QCOMPARE(r->label->objectName(), QStringLiteral("connOk"));
    QVERIFY(r->api->meta() != nullptr);
    QCOMPARE(stored_language(r->store.get()), std::optional<QString>(QStringLiteral("nb")));
    // The account's "nb" is stored while the process keeps running in English, so the change stays
    // pending and the message points to the next start.
    QVERIFY(r->session->language_pending());
    QVERIFY(r->messages.contains(QStringLiteral("signed in — this account's language applies on the next start")));
    QVERIFY(r->store->contains(QStringLiteral("server/session")));
}

// Fills the store, the reporter and the server session with things a sign-out must end, then
// separates what has to be gone as soon as logout() returns from what the server confirms later.
void TestSessionController::logout_revokes_and_wipes_account()
{
    const QString token = server_->demo_token();
    auto r = rig(token);
    QSignalSpy finished(r->session.get(), &SessionController::probes_finished);
    r->session->probe();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(stored_account_id(r->store.get()).has_value(), 5000);

    // The rig handed its token straight to the client, so the session is saved by hand here;
    // without it the later check that server/session is gone would prove nothing.
    save_session(token, r->store.get());
    AccountSettings& store = *r->store;
    // The qualified calls run the base class's setValue directly on the store.
    store.QSettings::setValue(QStringLiteral("theme/mode"), QStringLiteral("light"));
    store.QSettings::setValue(QStringLiteral("layout/manifest"), QStringLiteral("[]"));
    store.QSettings::setValue(QStringLiteral("mru/symbols"), QStringLiteral("[]"));
    store.QSettings::setValue(QStringLiteral("workspaces/index"), QStringLiteral("[]"));
    // The counterexample: this key is not account scoped and has to survive the wipe that removes
    // the others.
    store.QSettings::setValue(QStringLiteral("device/probe"), QStringLiteral("kept"));
    r->activity->record(QStringLiteral("DES"), QStringLiteral("EQNR"));
    QVERIFY(!r->session->signed_out_since_start());

    // A probe still in flight at the sign-out must not relabel the connection afterwards.
    r->session->probe();
    // The event loop does not run between probe() and logout(), so the probe's answer is still
    // unhandled when the token is dropped.
    r->session->logout();

    // From here to the reporter checks nothing is waited for: the local sign-out must be complete
    // when logout() returns, whether or not the server has answered the revocation.
    QCOMPARE(r->api->token(), QString());
    QCOMPARE(r->label->text(), QStringLiteral("%1 SIGNED OUT — type LOGIN ●").arg(server_->base_url()));
    QCOMPARE(r->label->objectName(), QStringLiteral("connBad"));
    QCOMPARE(r->session->login_dialogs_built(), 1);
    QVERIFY(r->session->signed_out_since_start());
    QVERIFY(!store.contains(QStringLiteral("server/session")));
    QVERIFY(!stored_account_id(&store));
    for (const QString& key : store.allKeys()) QVERIFY2(!is_account_scoped(key), qPrintable(key));
    QCOMPARE(store.value(QStringLiteral("device/probe")).toString(), QStringLiteral("kept"));
    QCOMPARE(r->activity->pending(), 0);
    QVERIFY(!r->activity->running());

    // The old token is dead on the server, and the revocation client is gone.
    QTRY_COMPARE_WITH_TIMEOUT(server_->call("GET", QStringLiteral("/v1/auth/me"), {}, token).status, 401, 10000);
    // The revocation uses a client of its own, a child of the session. The rig's main client has
    // no such parent, so it is not counted and zero means the temporary one was deleted.
    QTRY_COMPARE_WITH_TIMEOUT(r->session->findChildren<ApiClient*>().size(), 0, 5000);
    // The revocation's answer opened nothing, and the overtaken probe changed nothing: its
    // health check (answered, or failed at the reconfigure) comes back before a later one.
    QCOMPARE(r->session->login_dialogs_built(), 1);
    QVERIFY(probe_answered(*r->api));
    QCOMPARE(r->label->text(), QStringLiteral("%1 SIGNED OUT — type LOGIN ●").arg(server_->base_url()));
    QCOMPARE(r->session->login_raises(), 0);
}

void TestSessionController::logout_without_token_posts_nothing()
{
    auto r = rig(QString());
    r->store->QSettings::setValue(QStringLiteral("layout/manifest"), QStringLiteral("[]"));
    r->session->logout();
    // Checked at once, before an answer could have removed a revocation client, so zero means none
    // was created. The account's keys are wiped all the same.
    QCOMPARE(r->session->findChildren<ApiClient*>().size(), 0);
    QVERIFY(!r->store->contains(QStringLiteral("layout/manifest")));
    QCOMPARE(r->label->text(), QStringLiteral("%1 SIGNED OUT — type LOGIN ●").arg(server_->base_url()));
    QCOMPARE(r->session->login_dialogs_built(), 1);
    r->session->logout();  // again: the open dialog is raised, not doubled
    QCOMPARE(r->session->login_dialogs_built(), 1);
    QCOMPARE(r->session->login_raises(), 1);
}

void TestSessionController::update_offer_downloads_and_hands_over()
{
    QString program;
    QStringList arguments;
    int quits = 0;
    // The first hook records the program and arguments and reports success, the second counts
    // quits. No installer is started and the test process keeps running.
    set_relaunch_hooks({[&](const QString& p, const QStringList& a) {
                            program = p;
                            arguments = a;
                            return true;
                        },
                        [&] { ++quits; }});
    auto r = rig(server_->demo_token());

    r->session->check_for_updates();
    QTRY_VERIFY_WITH_TIMEOUT(r->session->offer_box() != nullptr, 10000);
    QMessageBox* box = r->session->offer_box();
    QCOMPARE(box->windowTitle(), QStringLiteral("Update available"));
    QVERIFY(box->text().startsWith(QStringLiteral("Tavrel Terminal v0.107.0 is available.\n\n")));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));

    // No ends the offer; the same manifest offered again is accepted.
    box->button(QMessageBox::No)->click();
    QCOMPARE(r->session->offer_box(), nullptr);
    QCOMPARE(r->session->progress_dialog(), nullptr);
    QCOMPARE(r->session->downloader(), nullptr);

    // A failed fetch becomes an empty map, which the next check catches before it can be offered.
    const QString url = server_->base_url() + QStringLiteral("/downloads/latest.json");
    const QVariantMap manifest = fetch_latest(url).value_or(QVariantMap{});
    QVERIFY(!manifest.isEmpty());
    r->session->offer_update(manifest);
    QVERIFY(r->session->offer_box());
    r->session->offer_box()->button(QMessageBox::Yes)->click();
    QProgressDialog* progress = r->session->progress_dialog();
    QVERIFY(progress);
    QCOMPARE(progress->windowTitle(), QStringLiteral("Tavrel Terminal update"));
    QCOMPARE(progress->labelText(), QStringLiteral("Downloading v0.107.0…"));

    // The quit ends the hand-over, so by then the start hook must have filled in the program and
    // its arguments.
    QTRY_COMPARE_WITH_TIMEOUT(quits, 1, 15000);
    QCOMPARE(arguments, INSTALLER_ARGS);
    QVERIFY(program.endsWith(installer_file_name(QStringLiteral("0.107.0"))));
    QVERIFY(QFile::exists(program));
    // The manifest's digest is lowered before the comparison, so its letter case does not matter.
    QCOMPARE(sha256_of(program), manifest.value(QStringLiteral("sha256")).toString().toLower());
    QCOMPARE(r->session->progress_dialog(), nullptr);
    QVERIFY(r->messages.isEmpty());
    // The installer has to outlive the hand-over, so the code under test leaves it on disk and the
    // test deletes it.
    QFile::remove(program);
}

void TestSessionController::cancelled_download_leaves_nothing()
{
    int quits = 0;
    set_relaunch_hooks({[](const QString&, const QStringList&) { return true; }, [&] { ++quits; }});
    auto r = rig(server_->demo_token());

    // Differs from the version in the previous test, so the installer file name differs too and a
    // file left from there cannot satisfy the checks here.
    const QString version = QStringLiteral("0.108.0");
    const QVariantMap manifest{{"version", version},
                               {"url", server_->base_url() + QStringLiteral("/downloads/test/file/slow")},
                               {"sha256", QString(64, QLatin1Char('0'))}};
    r->session->offer_update(manifest);
    r->session->offer_box()->button(QMessageBox::Yes)->click();
    QProgressDialog* progress = r->session->progress_dialog();
    QVERIFY(progress);
    // The first part arrives at once; the rest only after three seconds.
    QTRY_VERIFY_WITH_TIMEOUT(progress->maximum() > 0 && progress->value() > 0, 5000);

    const QString file = QDir(installer_folder()).filePath(installer_file_name(version));
    QVERIFY2(QFile::exists(file), qPrintable(file));  // the first part is on disk

    // The button is looked up by type alone, which works because the progress dialog holds just
    // its cancel button. Clicking it takes the same path as a user's cancel.
    auto* cancel = progress->findChild<QPushButton*>();
    QVERIFY(cancel);
    cancel->click();
    // The dialog and the downloader must be let go during the click, while the file may take
    // longer to disappear and is polled for below.
    QCOMPARE(r->session->progress_dialog(), nullptr);
    QCOMPARE(r->session->downloader(), nullptr);

    // The download stops at the cancel and deletes what it wrote.
    QTRY_VERIFY2_WITH_TIMEOUT(!QFile::exists(file), qPrintable(file), 10000);
    // A cancel is the user's own choice: it reports no error and must not reach the quit hook.
    QVERIFY(r->messages.isEmpty());
    QCOMPARE(quits, 0);
}

// Creates the QApplication that the widgets and dialogs need before it runs the tests.
QTEST_MAIN(TestSessionController)
#include "test_session_controller.moc"
