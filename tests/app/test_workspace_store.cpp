// The workspace store over the real settings store of the sandbox: name rules, the stored
// form, tolerant reading of hand-edited or newer values, listing and deleting, and the
// manifest summaries the workspace board shows.
#include <QtTest>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "core/settings.h"
#include "shell/workspace_store.h"

namespace {

// Five array items that give four summaries. The bare 7 is not an object and is passed over, X-3
// has no mnemonic and shows as "?", its args join to "A B", and DES-4 with an empty symbol and
// null args gets an empty context.
const QString MANIFEST = QStringLiteral(
    R"([{"name":"DES-1","mnemonic":"DES","security":{"id":1001,"symbol":"EQNR.OL"},"args":[]},)"
    R"({"name":"YC-2","mnemonic":"YC","security":null,"args":["US"]},)"
    R"(7,{"name":"X-3","args":["A","B"]},{"name":"DES-4","mnemonic":"DES","security":{"symbol":""},"args":null}])");

// Reads through a settings handle of its own, so a test sees the stored text itself and not what
// WorkspaceStore makes of it. A missing key gives an empty string.
QString raw_value(const QString& name)
{
    auto store = open_qsettings();
    return store->value(QStringLiteral("workspaces/") + name).toString();
}

// Plants a value past normalize() and save(), which is how a test gets a hand-edited or broken
// entry into the group. Nothing upper-cases the name here, so pass it as the store would write it.
void write_raw(const QString& name, const QVariant& value)
{
    auto store = open_qsettings();
    store->setValue(QStringLiteral("workspaces/") + name, value);
    store->sync();
}

}  // namespace

// QtTest feeds a slot with the rows of the slot that has the same name plus _data. The slots share
// nothing but the settings store: some write through WorkspaceStore and look at the raw value,
// others plant raw values and read them through WorkspaceStore.
class WorkspaceStoreTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and each data row. It clears the whole store,
    // not just the workspaces group, because some tests also write layout/manifest; a leftover
    // entry would upset the exact name lists compared below.
    void init()
    {
        auto store = open_qsettings();
        store->clear();
        store->sync();
    }

    void normalize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("result");  // the cleaned name, or the error message
        QTest::addColumn<bool>("ok");
        QTest::newRow("lower") << "macro" << "MACRO" << true;
        QTest::newRow("padded") << " Macro " << "MACRO" << true;
        QTest::newRow("previous") << "PREVIOUS" << "PREVIOUS" << true;
        QTest::newRow("24 chars") << QString(24, 'a') << QString(24, 'A') << true;
        QTest::newRow("empty") << "" << "workspace needs a name" << false;
        QTest::newRow("blank") << "   " << "workspace needs a name" << false;
        QTest::newRow("null") << QString() << "workspace needs a name" << false;
        // Command words are matched after upper-casing, so "del" is refused as DEL and the message
        // shows the upper-case form.
        QTest::newRow("del") << "del" << "DEL is a WKSP command, not a name" << false;
        QTest::newRow("delete") << "Delete" << "DELETE is a WKSP command, not a name" << false;
        QTest::newRow("list") << "LIST" << "LIST is a WKSP command, not a name" << false;
        QTest::newRow("save") << "save" << "SAVE is a WKSP command, not a name" << false;
        QTest::newRow("hyphen") << "MY-DESK" << "MY-DESK: names are 1-24 of A-Z, 0-9 and _" << false;
        QTest::newRow("25 chars") << QString(25, 'B')
                                  << QString(25, 'B') + ": names are 1-24 of A-Z, 0-9 and _" << false;
        // Upper-casing works on the whole of Unicode, so æ becomes Æ and the message shows it, but
        // the range check still admits no letter beyond A-Z.
        QTest::newRow("letter outside A-Z") << QStringLiteral("ærlig")
                                            << QStringLiteral("ÆRLIG: names are 1-24 of A-Z, 0-9 and _")
                                            << false;
        // A slash separates groups in a QSettings key, so such a name would address an entry below
        // the workspaces group's own level.
        QTest::newRow("path") << "a/b" << "A/B: names are 1-24 of A-Z, 0-9 and _" << false;
    }

    void normalize()
    {
        QFETCH(QString, name);
        QFETCH(QString, result);
        QFETCH(bool, ok);
        try {
            const QString clean = WorkspaceStore::normalize(name);
            QVERIFY2(ok, qPrintable(clean));
            QCOMPARE(clean, result);
        } catch (const WorkspaceError& e) {
            QVERIFY2(!ok, qPrintable(e.message()));
            QCOMPARE(e.message(), result);
        }
    }

    void save_writes_the_stored_form_and_get_reads_it_back()
    {
        WorkspaceStore store;
        // The 59 seconds show that saved_at is cut to the minute and not rounded: 14:25:59 is
        // stored as 14:25.
        const QDateTime at(QDate(2025, 3, 1), QTime(14, 25, 59));
        // The Ø gives the ASCII check on the raw value something to catch; the later comparison of
        // back->manifest proves that the escape is undone on reading.
        const QString manifest = QStringLiteral(R"([{"name":"DES-1","mnemonic":"DES","security":{"name":"Ørsted"},"args":[]}])");
        const Workspace saved =
            store.save(QStringLiteral(" macro "), manifest, QStringLiteral("AAAA=="), 1,
                       QStringLiteral("0.106.0"), at);
        QCOMPARE(saved.name, QStringLiteral("MACRO"));
        QCOMPARE(saved.saved_at, QStringLiteral("2025-03-01 14:25"));
        QCOMPARE(saved.format, 1);

        const QString raw = raw_value(QStringLiteral("MACRO"));
        for (QChar c : raw) QVERIFY(c.unicode() < 0x80);
        const Json object = Json::parse(raw.toStdString());
        std::vector<std::string> members;
        // Collects the keys in the order the parsed object holds them. The expected list is not
        // alphabetical, so the test needs Json to keep insertion order. The name is no member,
        // since it is already the settings key.
        for (auto it = object.begin(); it != object.end(); ++it) members.push_back(it.key());
        QCOMPARE(members, (std::vector<std::string>{"manifest", "state", "saved_at",
                                                     "client_version", "panels", "format"}));

        const auto back = store.get(QStringLiteral("macro"));
        QVERIFY(back);
        QCOMPARE(back->name, QStringLiteral("MACRO"));
        QCOMPARE(back->manifest, manifest);
        QCOMPARE(back->state, QStringLiteral("AAAA=="));
        QCOMPARE(back->saved_at, QStringLiteral("2025-03-01 14:25"));
        QCOMPARE(back->client_version, QStringLiteral("0.106.0"));
        QCOMPARE(back->panels, 1);
        QVERIFY(back->readable());

        // A second save under the same name replaces the first; the version defaults to ours.
        store.save(QStringLiteral("MACRO"), QStringLiteral("[]"), QString(), 0);
        QCOMPARE(store.get(QStringLiteral("MACRO"))->client_version, QString::fromLatin1(CLIENT_VERSION));
        QCOMPARE(store.names(), QStringList{QStringLiteral("MACRO")});

        // save() reports a bad name by throwing, and a refused save must leave the store alone:
        // the name list afterwards is the same as before.
        QVERIFY_THROWS_EXCEPTION(WorkspaceError,
                                 store.save(QStringLiteral("list"), manifest, QString(), 1));
        QCOMPARE(store.names(), QStringList{QStringLiteral("MACRO")});
    }

    void get_reads_hand_edited_values_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("panels");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("readable");
        const QString base = QStringLiteral(R"({"manifest":"[]","state":"")");
        // base has no closing brace; this adds the extra members and then the brace. Each fragment
        // must therefore be empty or begin with a comma: ,"format":0 gives
        // {"manifest":"[]","state":"","format":0}.
        auto with = [&](const char* rest) { return QVariant(base + QString::fromUtf8(rest) + "}"); };
        // With the two required members alone the rest falls back: no panels, format 1, version
        // "?".
        QTest::newRow("minimal") << with("") << true << 0 << 1 << "?" << true;
        // A newer format is still found, and its panel count is read, but readable() turns false.
        // Format 0 below counts as 1 instead.
        QTest::newRow("format 2") << with(R"(,"format":2,"panels":3)") << true << 3 << 2 << "?" << false;
        QTest::newRow("format 0") << with(R"(,"format":0)") << true << 0 << 1 << "?" << true;
        QTest::newRow("numbers as text") << with(R"(,"format":"1","panels":" 4 ")") << true << 4 << 1
                                         << "?" << true;
        QTest::newRow("empty version") << with(R"(,"client_version":"")") << true << 0 << 1 << "?"
                                       << true;
        QTest::newRow("version kept") << with(R"(,"client_version":"0.105.2")") << true << 0 << 1
                                      << "0.105.2" << true;
        // A member that is present but no whole number spoils the entire value rather than falling
        // back to its default. In rows with found false the later columns are placeholders, as the
        // test returns before it fetches them.
        QTest::newRow("panels not a number") << with(R"(,"panels":"many")") << false << 0 << 0 << ""
                                             << false;
        QTest::newRow("format fractional") << with(R"(,"format":1.5)") << false << 0 << 0 << ""
                                           << false;
        QTest::newRow("format a list") << with(R"(,"format":[1])") << false << 0 << 0 << "" << false;
        QTest::newRow("manifest not text")
            << QVariant(QStringLiteral(R"({"manifest":[],"state":""})")) << false << 0 << 0 << ""
            << false;
        QTest::newRow("state missing") << QVariant(QStringLiteral(R"({"manifest":"[]"})")) << false
                                       << 0 << 0 << "" << false;
        QTest::newRow("not JSON") << QVariant(QStringLiteral("{oops")) << false << 0 << 0 << ""
                                  << false;
        QTest::newRow("JSON list") << QVariant(QStringLiteral("[]")) << false << 0 << 0 << ""
                                   << false;
        QTest::newRow("not text") << QVariant(QStringList{"a", "b"}) << false << 0 << 0 << ""
                                  << false;
    }

    void get_reads_hand_edited_values()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, found);
        write_raw(QStringLiteral("HAND"), stored);
        WorkspaceStore store;
        const auto ws = store.get(QStringLiteral("hand"));
        QCOMPARE(ws.has_value(), found);
        // list() follows get(), not readable(): the format 2 row is listed too.
        QCOMPARE(store.list().size(), found ? 1 : 0);
        if (!found) {
            // An unreadable value still goes on delete.
            QVERIFY(store.delete_(QStringLiteral("HAND")));
            QVERIFY(store.names().isEmpty());
            return;
        }
        QFETCH(int, panels);
        QFETCH(int, format);
        QFETCH(QString, version);
        QFETCH(bool, readable);
        QCOMPARE(ws->panels, panels);
        QCOMPARE(ws->format, format);
        QCOMPARE(ws->client_version, version);
        QCOMPARE(ws->readable(), readable);
        QCOMPARE(ws->saved_at, QString());
    }

    void names_list_and_delete()
    {
        WorkspaceStore store;
        store.save(QStringLiteral("b"), QStringLiteral("[]"), QString(), 0);
        store.save(QStringLiteral("A_2"), QStringLiteral("[]"), QString(), 0);
        store.save(QStringLiteral("PREVIOUS"), QStringLiteral("[]"), QString(), 0);
        // Not JSON, so names() still reports the key while list() leaves it out.
        write_raw(QStringLiteral("BROKEN"), QStringLiteral("nope"));
        // Other groups are not workspaces.
        {
            auto s = open_qsettings();
            s->setValue(QStringLiteral("layout/manifest"), QStringLiteral("[]"));
            s->sync();
        }
        QCOMPARE(store.names(), (QStringList{"A_2", "B", "BROKEN", "PREVIOUS"}));
        QStringList listed;
        for (const Workspace& w : store.list()) listed.append(w.name);
        QCOMPARE(listed, (QStringList{"A_2", "B", "PREVIOUS"}));

        QVERIFY(!store.delete_(QStringLiteral("NEVER")));
        QVERIFY(store.delete_(QStringLiteral(" b ")));
        QVERIFY(!store.get(QStringLiteral("B")));
        QCOMPARE(store.names(), (QStringList{"A_2", "BROKEN", "PREVIOUS"}));
        // Another store object sees the change at once (every write is synced).
        auto other = open_qsettings();
        QVERIFY(!other->contains(QStringLiteral("workspaces/B")));
        QVERIFY(other->contains(QStringLiteral("layout/manifest")));
    }

    void get_and_delete_never_leave_the_group_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("into another key") << "../layout/manifest";
        QTest::newRow("subkey") << "A/B";
        QTest::newRow("hyphen") << "MY-DESK";
        QTest::newRow("empty") << "";
    }

    void get_and_delete_never_leave_the_group()
    {
        QFETCH(QString, name);
        auto raw = open_qsettings();
        // The same value as the "minimal" row above, which get() accepts. An empty result below
        // can thus be due to the name alone, not to the content.
        const QString legit = QStringLiteral(R"({"manifest":"[]","state":""})");
        raw->setValue(QStringLiteral("layout/manifest"), legit);
        raw->setValue(QStringLiteral("workspaces/A/B"), legit);
        raw->setValue(QStringLiteral("workspaces/MY-DESK"), legit);
        raw->sync();
        // The store works on this very settings object. raw keeps the ownership and is declared
        // first, so it outlives the store.
        WorkspaceStore store(raw.get());
        // Bad names do not throw here as they do in save(): get() returns nothing and delete_()
        // returns false, and the planted keys survive.
        QVERIFY(!store.get(name));
        QVERIFY(!store.delete_(name));
        QVERIFY(raw->contains(QStringLiteral("layout/manifest")));
        QVERIFY(raw->contains(QStringLiteral("workspaces/A/B")));
        QVERIFY(raw->contains(QStringLiteral("workspaces/MY-DESK")));
    }

    void manifest_summaries_data()
    {
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<QStringList>("functions");
        QTest::addColumn<QStringList>("contexts");
        QTest::newRow("mixed") << MANIFEST << QStringList{"DES", "YC", "?", "DES"}
                               << QStringList{"EQNR.OL", "US", "A B", ""};
        QTest::newRow("not JSON") << "[{" << QStringList{} << QStringList{};
        QTest::newRow("object") << R"({"mnemonic":"DES"})" << QStringList{} << QStringList{};
        QTest::newRow("empty") << "" << QStringList{} << QStringList{};
    }

    void manifest_summaries()
    {
        QFETCH(QString, manifest);
        QFETCH(QStringList, functions);
        QFETCH(QStringList, contexts);
        Workspace ws;
        ws.name = QStringLiteral("X");
        ws.manifest = manifest;
        QCOMPARE(ws.functions(), functions);
        const auto entries = ws.entries();
        // The sizes must agree before the loop, which indexes functions and contexts by the
        // position in entries.
        QCOMPARE(entries.size(), functions.size());
        for (int i = 0; i < entries.size(); ++i) {
            QCOMPARE(entries[i].first, functions[i]);
            QCOMPARE(entries[i].second, contexts[i]);
        }
    }
};

QTEST_MAIN(WorkspaceStoreTest)
#include "test_workspace_store.moc"
