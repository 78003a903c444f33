// PreferenceSync against the real stand-in: pulls that land the server's bag, seeding an
// empty account, account switches, coalesced pushes, the dirty flag across restarts, flush
// and sign-out, plus the value conversions and the text comparison behind `changed`.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "core/pref_sync.h"
#include "core/settings.h"
#include "support/client/api_probe.h"
#include "support/event_loop.h"
#include "support/server_process.h"

namespace {

// Checks preference syncing from both ends: what the local store holds after each step and what
// the server answers when asked directly. Each test gets a new store, client and sync object
// joined by a write sink, while one server process and account serve the whole run, with the
// account's bag emptied before each test. Ordinary store writes pass through the sink and schedule
// a push; writes made with quiet_set go round it, to lay down a starting state. Replies arrive
// through the event loop, so results are awaited with the QTRY macros. That nothing was sent is
// shown by letting a later probe be answered and then comparing the count of PUT requests.
Json parse(const QByteArray& body)
{
    // With exceptions turned off, malformed text gives a discarded value, for which is_object()
    // and contains() are false, so callers fail a check instead of throwing.
    return Json::parse(body.toStdString(), nullptr, false);
}

// Record of the callback's runs. The count separates "not called yet" from "called with no
// change", which the flag alone would not, since it starts out false.
struct Applied {
    int calls = 0;
    bool changed = false;
    QVariantMap bag;
};

}  // namespace

class TestPrefSync : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void jsonable_data();
    void jsonable();
    void differs_data();
    void differs();

    void pull_applies_server_bag();
    void first_sign_in_seeds_server();
    void account_switch_wipes_account_keys_data();
    void account_switch_wipes_account_keys();
    void writes_coalesce_into_one_push();
    void dirty_flag_survives_restart();
    void write_during_pull_pushes_local();
    void write_after_push_keeps_dirty();
    void flush_only_when_pending();
    void sign_out_drops_pending_push();
    void unauthorized_reaches_client();

private:
    Json server_bag() const;
    void put_server_bag(const char* bag_json) const;
    int puts();
    PreferenceSync::AppliedFn recorder(const std::shared_ptr<Applied>& out) const;
    // Names the base class explicitly so the write skips AccountSettings::setValue: the key is
    // stored, but the dirty flag stays as it was and no push is scheduled.
    void quiet_set(const QString& key, const QVariant& value) { store_->QSettings::setValue(key, value); }

    std::unique_ptr<ServerProcess> server_;
    QString token_;
    // The signed-in user's numeric id, read from the server once. Tests store this id to mean the
    // same account, or this id plus 1000 to mean another one.
    qint64 account_ = 0;
    // From here the members are declared in order of dependence, so destruction in reverse order
    // removes the sync object before the client and store it uses, and the folder last.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<AccountSettings> store_;
    std::unique_ptr<ApiClient> api_;
    std::unique_ptr<PreferenceSync> sync_;
};

void TestPrefSync::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
    // The id has to be the server's own, since the tests compare it with the id kept in the store.
    const Json me = parse(server_->call("GET", QStringLiteral("/v1/auth/me"), {}, token_).body);
    QVERIFY(me.contains("id"));
    account_ = me.at("id").get<qint64>();
}

// Builds the fixture from the bottom up: folder, store, client, sync, then the sink that links
// store writes to the sync object. If a step fails here, Qt Test skips the test function.
void TestPrefSync::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    store_ = std::make_unique<AccountSettings>(dir_->filePath(QStringLiteral("terminal.ini")));
    api_ = std::make_unique<ApiClient>(server_->base_url(), token_);
    sync_ = std::make_unique<PreferenceSync>(*api_, store_.get());
    PreferenceSync* sync = sync_.get();
    // The sink is shared state outside this object and holds a raw pointer, so it must be cleared
    // before the sync object goes; cleanup and the restart test both do that first.
    set_pref_sink([sync] { sync->schedule_push(); }, sync);
    // The server outlives the test, so the bag left by the previous one is emptied. This is itself
    // a PUT, which is why tests compare puts() with a count taken later and not with zero.
    put_server_bag("{}");
}

// Takes the fixture down in the reverse order of init. The sink goes first so that no write can
// reach a deleted sync object, and the folder goes after the store, because QSettings may still
// write its file when destroyed.
void TestPrefSync::cleanup()
{
    set_pref_sink({});
    sync_.reset();
    api_.reset();
    store_.reset();
    dir_.reset();
}

// Asks the server directly instead of through the client under test. An unusable answer gives a
// null value, which equals none of the expected bags, so a QTRY_COMPARE simply tries again.
Json TestPrefSync::server_bag() const
{
    const ServerProcess::Reply r = server_->call("GET", QStringLiteral("/v1/prefs"), {}, token_);
    const Json answer = parse(r.body);
    return answer.is_object() && answer.contains("prefs") ? answer.at("prefs") : Json();
}

// Splices the text in unquoted, so the argument must be a complete JSON object: "{}" is sent as
// {"prefs":{}}. A failed QCOMPARE returns from this helper only; the caller carries on, with the
// test already marked as failed.
void TestPrefSync::put_server_bag(const char* bag_json) const
{
    const QByteArray body = QByteArray("{\"prefs\":") + bag_json + "}";
    QCOMPARE(server_->call("PUT", QStringLiteral("/v1/prefs"), body, token_).status, 200);
}

// PUT /v1/prefs requests the server has answered so far, whatever the status (the tests'
// own PUTs included).
int TestPrefSync::puts()
{
    return server_->answered("PUT", QString::fromLatin1(PreferenceSync::PREFS_PATH));
}

PreferenceSync::AppliedFn TestPrefSync::recorder(const std::shared_ptr<Applied>& out) const
{
    // The shared pointer is captured by value, so a reply that comes after the test function has
    // returned still writes to a live record.
    return [out](const QVariantMap& bag, bool changed) {
        ++out->calls;
        out->changed = changed;
        out->bag = bag;
    };
}

void TestPrefSync::jsonable_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("json");
    QTest::newRow("text") << QVariant(QStringLiteral("dark")) << R"("dark")";
    QTest::newRow("int") << QVariant(10) << "10";
    // 2 to the power of 40 does not fit in 32 bits, so this row fails if the conversion narrows to
    // int.
    QTest::newRow("long") << QVariant(qlonglong(1) << 40) << "1099511627776";
    QTest::newRow("double") << QVariant(12.5) << "12.5";
    QTest::newRow("bool") << QVariant(true) << "true";
    QTest::newRow("invalid") << QVariant() << "null";
    QTest::newRow("string list") << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")})
                                 << R"(["a","b"])";
    QTest::newRow("mixed list") << QVariant(QVariantList{1, QStringLiteral("x"), false, QVariant()})
                                << R"([1,"x",false,null])";
    // The two bytes are one UTF-8 character. They must be read as text and come out unescaped, as
    // dump() leaves non-ASCII characters alone by default.
    QTest::newRow("bytes") << QVariant(QByteArray("raw\xc3\xa5")) << "\"raw\xc3\xa5\"";
    // A type without a JSON counterpart falls back to its text form, which for a date is
    // year-month-day.
    QTest::newRow("other type") << QVariant(QDate(2024, 3, 1)) << R"("2024-03-01")";
}

void TestPrefSync::jsonable()
{
    QFETCH(QVariant, value);
    QFETCH(QString, json);
    // The leading :: is needed because the test slot of the same name hides the free function.
    // Comparing the dumped text keeps the number 10 apart from the string "10", which have to stay
    // different types.
    QCOMPARE(QString::fromStdString(::jsonable(value).dump()), json);
}

void TestPrefSync::differs_data()
{
    QTest::addColumn<QVariantMap>("local");
    QTest::addColumn<QString>("arrived");
    QTest::addColumn<bool>("expected");
    // The local side holds text, as settings read from an INI file do, while the server may answer
    // with real numbers and truth values.
    const QVariantMap size_text{{QStringLiteral("theme/font_size"), QStringLiteral("10")}};
    QTest::newRow("served number equals stored text") << size_text << R"({"theme/font_size":10})" << false;
    // Here 10.0 has to be reduced to "10"; written as "10.0" it would count as a change although
    // the font size is the same.
    QTest::newRow("served 10.0 equals stored text") << size_text << R"({"theme/font_size":10.0})" << false;
    QTest::newRow("different value") << size_text << R"({"theme/font_size":12})" << true;
    // The font size matches, so only the extra key could make a difference, and it is not a synced
    // one.
    QTest::newRow("unknown key ignored")
        << size_text << R"({"theme/font_size":"10","layout/geometry":"abc"})" << false;
    QTest::newRow("missing locally") << QVariantMap{} << R"({"theme/mode":"light"})" << true;
    // The comparison runs both ways: a synced key held locally but absent from the bag is a
    // change, because applying that bag would remove it.
    QTest::newRow("missing on server") << size_text << R"({})" << true;
    QTest::newRow("truth value as text")
        << QVariantMap{{QStringLiteral("chart/GP/log"), QStringLiteral("true")}} << R"({"chart/GP/log":true})"
        << false;
    QTest::newRow("null equals empty text")
        << QVariantMap{{QStringLiteral("wetr/location"), QString()}} << R"({"wetr/location":null})" << false;
    QTest::newRow("fraction") << QVariantMap{{QStringLiteral("theme/font_size"), QStringLiteral("12.5")}}
                              << R"({"theme/font_size":12.5})" << false;
}

void TestPrefSync::differs()
{
    QFETCH(QVariantMap, local);
    QFETCH(QString, arrived);
    QFETCH(bool, expected);
    QVariantMap bag;
    const Json j = Json::parse(arrived.toStdString());
    // Each value goes through from_json before the comparison, so a row covers the conversion and
    // the text rule together.
    for (auto it = j.begin(); it != j.end(); ++it)
        bag.insert(QString::fromStdString(it.key()), from_json(it.value()));
    QCOMPARE(::differs(local, bag), expected);
}

void TestPrefSync::pull_applies_server_bag()
{
    put_server_bag(R"({"theme/mode":"light","theme/font_size":12,"layout/geometry":"from-server"})");
    // Storing the same id beforehand keeps this from being an account switch, and the quiet writes
    // below leave the store clean. With no local change waiting, the server's bag wins.
    remember_account(account_, store_.get());
    quiet_set(QStringLiteral("theme/mode"), QStringLiteral("dark"));
    quiet_set(QStringLiteral("chart/GP/type"), QStringLiteral("line"));
    // Taken after the bag was put, so that the test's own request is not counted.
    const int puts_before = puts();

    auto applied = std::make_shared<Applied>();
    // False means that no other account's keys had to be wiped; the switch test gets true from the
    // same call.
    QCOMPARE(sync_->sign_in(account_, recorder(applied)), false);
    QTRY_COMPARE(applied->calls, 1);
    QVERIFY(applied->changed);
    QCOMPARE(applied->bag.value(QStringLiteral("theme/mode")).toString(), QStringLiteral("light"));

    QCOMPARE(store_->value(QStringLiteral("theme/mode")).toString(), QStringLiteral("light"));
    QCOMPARE(store_->value(QStringLiteral("theme/font_size")).toInt(), 12);
    QVERIFY(!store_->contains(QStringLiteral("chart/GP/type")));      // local key absent from the bag
    QVERIFY(!store_->contains(QStringLiteral("layout/geometry")));    // not a synced key
    QVERIFY(!prefs_dirty(store_.get()));
    QVERIFY(!sync_->push_pending());
    // A push sent while landing would have been answered before a later probe.
    QVERIFY(probe_answered(*api_));
    QCOMPARE(puts(), puts_before);

    // Pulling the same bag again changes nothing and so reports no change.
    sync_->pull(true, recorder(applied));
    QTRY_COMPARE(applied->calls, 2);
    QVERIFY(!applied->changed);
}

// No account is stored and the server's bag is empty, so the local values are sent up instead of
// being replaced by nothing. They arrive as the stored text: font size "10", not the number 10.
void TestPrefSync::first_sign_in_seeds_server()
{
    quiet_set(QStringLiteral("theme/mode"), QStringLiteral("dark"));
    quiet_set(QStringLiteral("theme/font_size"), QStringLiteral("10"));
    QVERIFY(!stored_account_id(store_.get()));

    auto applied = std::make_shared<Applied>();
    QCOMPARE(sync_->sign_in(account_, recorder(applied)), false);
    QTRY_COMPARE(applied->calls, 1);
    QVERIFY(!applied->changed);
    QCOMPARE(stored_account_id(store_.get()), std::optional<qint64>(account_));
    QTRY_COMPARE(server_bag(), Json::parse(R"({"theme/font_size":"10","theme/mode":"dark"})"));
    // Waited for separately, because the server holds the bag slightly before the client has
    // handled the reply that clears the flag.
    QTRY_VERIFY(!prefs_dirty(store_.get()));
    QCOMPARE(store_->value(QStringLiteral("theme/mode")).toString(), QStringLiteral("dark"));
}

void TestPrefSync::account_switch_wipes_account_keys_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("changed");
    // The flag is measured against the store after the wipe. The old "dark" is already gone, so an
    // empty bag changes nothing, while "light" in the next row meets a missing key and counts as a
    // change.
    QTest::newRow("empty server bag") << "{}" << false;
    QTest::newRow("server bag applied") << R"({"theme/mode":"light"})" << true;
}

void TestPrefSync::account_switch_wipes_account_keys()
{
    QFETCH(QString, server);
    QFETCH(bool, changed);
    put_server_bag(server.toUtf8().constData());
    // Any id other than the signed-in one will do: it makes the values below belong to someone
    // else.
    remember_account(account_ + 1000, store_.get());
    quiet_set(QStringLiteral("theme/mode"), QStringLiteral("dark"));
    quiet_set(QStringLiteral("mru/symbols"), QStringLiteral("EQNR.OL"));
    quiet_set(QStringLiteral("layout/manifest"), QStringLiteral("[]"));
    quiet_set(QStringLiteral("workspaces/PREVIOUS"), QStringLiteral("{}"));
    quiet_set(QStringLiteral("lang/effective"), QStringLiteral("nb"));
    quiet_set(QStringLiteral("device/zoom"), 2);
    quiet_set(QStringLiteral("server/session"), QStringLiteral("sealed-ref"));
    // With the same account a dirty store would push its values over the server's. On a switch
    // that would hand one user's preferences to another, so the flag has to be dropped with the
    // keys.
    set_prefs_dirty(true, store_.get());
    const int puts_before = puts();

    auto applied = std::make_shared<Applied>();
    QCOMPARE(sync_->sign_in(account_, recorder(applied)), true);
    // The wipe happens before the pull is even answered.
    for (const char* key : {"theme/mode", "mru/symbols", "layout/manifest", "workspaces/PREVIOUS",
                            "lang/effective"})
        QVERIFY2(!store_->contains(QLatin1String(key)), key);
    QVERIFY(!prefs_dirty(store_.get()));
    QCOMPARE(stored_account_id(store_.get()), std::optional<qint64>(account_));

    QTRY_COMPARE(applied->calls, 1);
    QCOMPARE(applied->changed, changed);
    // Keys that belong to the machine or the session survive the wipe, unlike the account's own
    // keys checked above.
    QCOMPARE(store_->value(QStringLiteral("device/zoom")).toInt(), 2);
    QCOMPARE(store_->value(QStringLiteral("server/session")).toString(), QStringLiteral("sealed-ref"));
    QVariantMap expected;
    const Json bag = Json::parse(server.toStdString());
    // Each value is read as a string, so a row added to the data function must use string values
    // only.
    for (auto it = bag.begin(); it != bag.end(); ++it)
        expected.insert(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
    QCOMPARE(synced_prefs(store_.get()), expected);
    QVERIFY(!sync_->push_pending());
    QVERIFY(probe_answered(*api_));
    QCOMPARE(puts(), puts_before);  // the server's copy is never overwritten on a switch
}

void TestPrefSync::writes_coalesce_into_one_push()
{
    remember_account(account_, store_.get());
    const int puts_before = puts();
    // The timer is found as a child object of the sync object, which lets the test read the
    // remaining delay instead of guessing it with sleeps.
    auto* timer = sync_->findChild<QTimer*>();
    QVERIFY(timer);
    // Each synced write starts the delay again: the timer has run down a while before the
    // next write, which sets it back to the whole delay.
    const auto write_after_a_while = [&](const char* key, const char* value) {
        // Waits until more than 350 ms of the delay have run. After the write, less than 100 ms
        // may be missing, which only a restarted timer can show. Two such rounds make up the 700
        // ms mentioned below.
        QTRY_VERIFY(timer->remainingTime() < PreferenceSync::PUSH_DELAY_MS - 350);
        store_->setValue(QLatin1String(key), QLatin1String(value));
        QVERIFY(timer->remainingTime() > PreferenceSync::PUSH_DELAY_MS - 100);
    };
    store_->setValue(QStringLiteral("theme/mode"), QStringLiteral("light"));
    QVERIFY(prefs_dirty(store_.get()));  // set at once, not when the push runs
    QVERIFY(sync_->push_pending());
    write_after_a_while("theme/font_size", "11");
    // A failed check inside the lambda returns from the lambda only, so the test has to stop
    // itself here.
    if (QTest::currentTestFailed()) return;
    write_after_a_while("chart/GP/type", "candle");
    if (QTest::currentTestFailed()) return;
    QElapsedTimer since_last;
    since_last.start();
    // A key that is not synced must neither restart the delay nor appear in the pushed bag. The
    // clock is already running, so the time measured below still counts from the last synced
    // write.
    store_->setValue(QStringLiteral("layout/geometry"), QStringLiteral("not synced"));

    QTRY_COMPARE_WITH_TIMEOUT(puts(), puts_before + 1, 5000);
    // The delay from the last write (a coarse timer keeps within 5 % of it), not from the
    // first, which would come some 700 ms sooner.
    QVERIFY2(since_last.elapsed() >= PreferenceSync::PUSH_DELAY_MS * 95 / 100,
             qPrintable(QString::number(since_last.elapsed())));
    QCOMPARE(server_bag(),
             Json::parse(R"({"chart/GP/type":"candle","theme/font_size":"11","theme/mode":"light"})"));
    QTRY_VERIFY(!prefs_dirty(store_.get()));
    // Nothing is left to push: no timer runs, and nothing went out after the push.
    QVERIFY(!sync_->push_pending());
    QVERIFY(probe_answered(*api_));
    QCOMPARE(puts(), puts_before + 1);
}

// A change that was never pushed must still win after a restart. The server says "dark" and the
// store "light" with the dirty flag set, so sign-in keeps "light" and sends it up.
void TestPrefSync::dirty_flag_survives_restart()
{
    put_server_bag(R"({"theme/mode":"dark"})");
    remember_account(account_, store_.get());
    store_->setValue(QStringLiteral("theme/mode"), QStringLiteral("light"));
    QVERIFY(prefs_dirty(store_.get()));
    // The process ends before the push fires.
    set_pref_sink({});
    // Goes before the client is replaced, since it still refers to the old one.
    sync_.reset();
    api_ = std::make_unique<ApiClient>(server_->base_url(), token_);
    store_ = std::make_unique<AccountSettings>(dir_->filePath(QStringLiteral("terminal.ini")));
    QVERIFY(prefs_dirty(store_.get()));

    // No sink is set again, so the push seen below can only come from sign-in finding the store
    // dirty, not from a write.
    sync_ = std::make_unique<PreferenceSync>(*api_, store_.get());
    auto applied = std::make_shared<Applied>();
    QCOMPARE(sync_->sign_in(account_, recorder(applied)), false);
    QTRY_COMPARE(applied->calls, 1);
    QVERIFY(!applied->changed);
    QCOMPARE(store_->value(QStringLiteral("theme/mode")).toString(), QStringLiteral("light"));
    QTRY_COMPARE(server_bag(), Json::parse(R"({"theme/mode":"light"})"));
    QTRY_VERIFY(!prefs_dirty(store_.get()));
}

void TestPrefSync::write_during_pull_pushes_local()
{
    put_server_bag(R"({"theme/mode":"dark"})");
    remember_account(account_, store_.get());
    auto applied = std::make_shared<Applied>();
    // Sends the pull and returns at once; the answer "dark" can only be handled when the QTRY
    // below runs the event loop, which leaves room for the write in between.
    sync_->sign_in(account_, recorder(applied));
    // No event loop has run: the pull is still in flight.
    store_->setValue(QStringLiteral("theme/mode"), QStringLiteral("light"));
    QTRY_COMPARE(applied->calls, 1);
    // The write made the store dirty, so the answer is not applied: local "light" stays and then
    // replaces "dark" on the server.
    QVERIFY(!applied->changed);
    QCOMPARE(store_->value(QStringLiteral("theme/mode")).toString(), QStringLiteral("light"));
    QTRY_COMPARE(server_bag(), Json::parse(R"({"theme/mode":"light"})"));
}

void TestPrefSync::write_after_push_keeps_dirty()
{
    remember_account(account_, store_.get());
    // The follow-up push waits for the flush below, however slow the first answer is.
    sync_->set_push_delay_for_testing(10 * 60 * 1000);
    store_->setValue(QStringLiteral("theme/mode"), QStringLiteral("light"));
    // Collects the bag at the moment of the call, so it holds the theme mode and not the font size
    // written next.
    sync_->push();
    // Written after the pushed bag was collected, before its answer.
    store_->setValue(QStringLiteral("theme/font_size"), QStringLiteral("14"));
    QTRY_COMPARE(sync_->pushes_in_flight(), 0);
    QCOMPARE(server_bag(), Json::parse(R"({"theme/mode":"light"})"));
    // Clearing the flag on every successful answer would lose the later write; it may only clear
    // when nothing was written after the bag was collected.
    QVERIFY(prefs_dirty(store_.get()));  // the server lacks font_size yet
    QVERIFY(sync_->push_pending());
    sync_->flush();
    QTRY_COMPARE(server_bag(), Json::parse(R"({"theme/font_size":"14","theme/mode":"light"})"));
    QTRY_VERIFY(!prefs_dirty(store_.get()));
}

void TestPrefSync::flush_only_when_pending()
{
    remember_account(account_, store_.get());
    // The store holds a synced value that the server lacks, but nothing was scheduled, so flush
    // must send nothing and the bag stays empty.
    quiet_set(QStringLiteral("theme/mode"), QStringLiteral("light"));
    const int puts_before = puts();
    sync_->flush();
    QVERIFY(probe_answered(*api_));
    QCOMPARE(puts(), puts_before);
    QCOMPARE(server_bag(), Json::object());

    store_->setValue(QStringLiteral("theme/font_size"), QStringLiteral("9"));
    QElapsedTimer clock;
    clock.start();
    sync_->flush();
    QVERIFY(!sync_->push_pending());
    // A push carries the whole set of synced keys and not just the one written, so the theme mode
    // stored quietly goes out along with the font size.
    QTRY_COMPARE(server_bag(), Json::parse(R"({"theme/font_size":"9","theme/mode":"light"})"));
    // Arriving sooner than the normal delay shows that the flush sent the bag and not the timer.
    QVERIFY(clock.elapsed() < PreferenceSync::PUSH_DELAY_MS);
    QTRY_VERIFY(!prefs_dirty(store_.get()));
    QVERIFY(!sync_->push_pending());  // the timer was stopped by the flush
    QVERIFY(probe_answered(*api_));
    QCOMPARE(puts(), puts_before + 1);
}

// Signing out clears the account's local values, and that must not reach the server: the pending
// "light" is dropped and the server keeps "dark".
void TestPrefSync::sign_out_drops_pending_push()
{
    put_server_bag(R"({"theme/mode":"dark"})");
    remember_account(account_, store_.get());
    // Shortened so that the test can wait past the moment when the cancelled push would have gone
    // out.
    sync_->set_push_delay_for_testing(100);
    quiet_set(QStringLiteral("mru/symbols"), QStringLiteral("EQNR.OL"));
    quiet_set(QStringLiteral("device/zoom"), 2);
    store_->setValue(QStringLiteral("theme/mode"), QStringLiteral("light"));
    QVERIFY(sync_->push_pending());
    const int puts_before = puts();

    sync_->sign_out();
    QVERIFY(!sync_->push_pending());
    QVERIFY(!store_->contains(QStringLiteral("theme/mode")));
    QVERIFY(!store_->contains(QStringLiteral("mru/symbols")));
    QVERIFY(!store_->contains(QStringLiteral("server/account")));
    QVERIFY(!prefs_dirty(store_.get()));
    QCOMPARE(store_->value(QStringLiteral("device/zoom")).toInt(), 2);
    outlast_timers(100);  // the push delay passes
    QVERIFY(probe_answered(*api_));
    QCOMPARE(puts(), puts_before);
    QCOMPARE(server_bag(), Json::parse(R"({"theme/mode":"dark"})"));
    // With the pending state gone, an explicit flush after sign-out has nothing to send either.
    sync_->flush();
    QVERIFY(probe_answered(*api_));
    QCOMPARE(puts(), puts_before);
}

// Uses a client and sync object of its own with a token the server refuses. The pull and the push
// must each raise the client's signal once, and a failed pull must leave the store alone.
void TestPrefSync::unauthorized_reaches_client()
{
    ApiClient bad(server_->base_url(), QStringLiteral("revoked-token"));
    // Declared after the client so that it is destroyed before it.
    PreferenceSync sync(bad, store_.get());
    QSignalSpy unauthorized(&bad, &ApiClient::unauthorized);
    quiet_set(QStringLiteral("theme/mode"), QStringLiteral("light"));
    auto applied = std::make_shared<Applied>();
    sync.sign_in(account_, recorder(applied));
    QTRY_COMPARE(unauthorized.count(), 1);
    sync.push();
    QTRY_COMPARE(unauthorized.count(), 2);
    // A refused pull never runs the callback, so a caller cannot mistake the failure for an empty
    // bag.
    QCOMPARE(applied->calls, 0);
    QCOMPARE(store_->value(QStringLiteral("theme/mode")).toString(), QStringLiteral("light"));
}

QTEST_MAIN(TestPrefSync)
#include "test_pref_sync.moc"
