/*
 * Checks how settings are classified, cleaned on reading and written to a store that separate
 * objects share. Many tests write raw values, often malformed ones, and read them back through the
 * typed loaders, so the fallback and clamping rules are tested on what a damaged or old store
 * could hold. A counter behind the preference sink shows which writes are reported as changes to
 * synced preferences and which stay quiet. The sink, the packaged-build override, the environment
 * variable and the store outlive a single test, so init() resets them all before each one.
 */
#include <QtTest>

#include "core/resources.h"
#include "core/settings.h"

#include <QFile>
#include <QTemporaryDir>

// Settings store: key classes, validated readers, the sink, the server address precedence.
// Every test works on the real store of the sandbox (XDG_CONFIG_HOME is private per run).
class SettingsTest : public QObject {
    Q_OBJECT

    int sink_calls_ = 0;

    // The file is closed when the local object is destroyed, so the content is on disk before the
    // caller parses it. A failed open returns from this helper only; the calling test carries on,
    // already marked as failed.
    static void write_file(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Registers a sink without an owner, so it stays in place until it is replaced or set to null.
    // It captures this, and cleanup() removes it after each test.
    void count_sink() { set_pref_sink([this] { ++sink_calls_; }); }

private slots:
    // The sink is dropped before the store is cleared, so the clearing cannot reach a callback
    // left from before. Passing nullopt removes the packaged-build override instead of forcing it
    // to false.
    void init()
    {
        set_pref_sink(nullptr);
        set_packaged_build_for_testing(std::nullopt);
        qunsetenv("TERMINAL_API_URL");
        sink_calls_ = 0;
        auto store = open_qsettings();
        store->clear();
        store->sync();
    }

    void cleanup()
    {
        set_pref_sink(nullptr);
        set_packaged_build_for_testing(std::nullopt);
        qunsetenv("TERMINAL_API_URL");
    }

    // The two objects stand for separate parts of the program. The first sync() writes the value
    // out and the second picks it up, so b sees a key that was set only through a.
    void store_is_shared_between_objects()
    {
        auto a = open_qsettings();
        auto b = open_qsettings();
        a->setValue(QStringLiteral("export/dir"), QStringLiteral("/tmp/x"));
        a->sync();
        b->sync();
        QCOMPARE(b->value(QStringLiteral("export/dir")).toString(), QStringLiteral("/tmp/x"));
        QVERIFY(a->fileName().contains(QStringLiteral("terminal/terminal-client")));
    }

    // Two independent questions are asked of each key. To be synced it needs a known prefix, plain
    // characters and at most 64 characters in all: "chart/" is 6, so 58 more make 64 and pass,
    // while 59 more make 65 and fail. Account scope depends on the prefix alone, so the overlong
    // and oddly spelled keys still belong to the account.
    void key_classes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("synced");
        QTest::addColumn<bool>("account");
        QTest::newRow("chart type") << "chart/GP/type" << true << true;
        QTest::newRow("theme mode") << "theme/mode" << true << true;
        QTest::newRow("weather") << "wetr/location" << true << true;
        QTest::newRow("chart + 70 chars") << QStringLiteral("chart/") + QString(70, u'a') << false
                                          << true;
        QTest::newRow("64 chars exactly") << QStringLiteral("chart/") + QString(58, u'a') << true
                                          << true;
        QTest::newRow("65 chars") << QStringLiteral("chart/") + QString(59, u'a') << false << true;
        QTest::newRow("space in key") << "theme/a b" << false << true;
        // A pattern ending in a plain $ would also match just before a final newline, so this row
        // catches a check that is not anchored at the true end of the key.
        QTest::newRow("trailing newline") << "theme/mode\n" << false << true;
        QTest::newRow("export dir") << "export/dir" << false << false;
        QTest::newRow("session") << "server/session" << false << false;
        QTest::newRow("layout") << "layout/geometry" << false << true;
        QTest::newRow("mru") << "mru/symbols" << false << true;
        QTest::newRow("workspace") << "workspaces/A" << false << true;
        QTest::newRow("language") << "lang/effective" << false << true;
        // The prefix counts only at the very start of the key; finding it further in makes the key
        // neither synced nor account scoped.
        QTest::newRow("prefix only as substring") << "xtheme/mode" << false << false;
    }

    void key_classes()
    {
        QFETCH(QString, key);
        QFETCH(bool, synced);
        QFETCH(bool, account);
        QCOMPARE(is_synced(key), synced);
        QCOMPARE(is_account_scoped(key), account);
    }

    // Each value goes through both normalisers, so a valid mode doubles as an invalid colour and
    // the other way round. Padding is trimmed and case lowered: " #A0B1C2 " becomes "#a0b1c2" as a
    // colour but falls back to "dark" as a mode.
    void normalisers_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("hex");
        QTest::newRow("light padded") << QVariant(QStringLiteral(" Light ")) << "light" << "#00aa00";
        QTest::newRow("colour upper") << QVariant(QStringLiteral(" #A0B1C2 ")) << "dark" << "#a0b1c2";
        QTest::newRow("short hex") << QVariant(QStringLiteral("#abc")) << "dark" << "#00aa00";
        // The text begins with a valid colour, so matching only the start would let the rest
        // through. The whole value has to be a colour, or the fallback is used.
        QTest::newRow("css injection")
            << QVariant(QStringLiteral("#aabbcc; background: red")) << "dark" << "#00aa00";
        QTest::newRow("number") << QVariant(1) << "dark" << "#00aa00";
        QTest::newRow("absent") << QVariant() << "dark" << "#00aa00";
    }

    void normalisers()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, mode);
        QFETCH(QString, hex);
        QCOMPARE(normalise_mode(value), mode);
        QCOMPARE(normalise_hex(value, QStringLiteral("#00aa00")), hex);
    }

    // Each row checks one parsing rule through a single key. A null expected value means that the
    // key must be absent, which is different from being present with an empty value.
    void dotenv_parsing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");  // null: key absent
        QTest::newRow("blanks and double quotes")
            << QByteArray("  TERMINAL_API_URL =  \"http://h:1\"  \n") << "TERMINAL_API_URL"
            << "http://h:1";
        QTest::newRow("single quotes, crlf")
            << QByteArray("A='x'\r\nB=2\r\n") << "A" << "x";
        // Quotes are stripped in layers and need not be of one kind: "'x'" loses the double pair
        // and then the single pair, leaving x.
        QTest::newRow("several quotes stripped") << QByteArray("A=\"'x'\"") << "A" << "x";
        QTest::newRow("first = splits") << QByteArray("A=b=c") << "A" << "b=c";
        // The key looked up includes the hash sign, because that is the name the line would get if
        // it were split at the equals sign instead of skipped.
        QTest::newRow("hash line skipped")
            << QByteArray("# TERMINAL_API_URL=http://bad\n") << "# TERMINAL_API_URL" << QString();
        QTest::newRow("no equals skipped") << QByteArray("JUSTTEXT\n") << "JUSTTEXT" << QString();
        QTest::newRow("utf-8 value") << QByteArray("N=bl\xc3\xa5\n") << "N" << "bl\u00e5";
    }

    void dotenv_parsing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral(".env"));
        write_file(path, content);
        const auto values = parse_dotenv(path);
        // value() returns an empty string for a missing key, so absence has to be tested with
        // contains().
        if (expected.isNull())
            QVERIFY(!values.contains(key));
        else
            QCOMPARE(values.value(key), expected);
        // A missing file gives an empty map and no error, so a caller need not check that it
        // exists.
        QVERIFY(parse_dotenv(dir.filePath(QStringLiteral("missing"))).isEmpty());
    }

    void server_address_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QByteArray>("dotenv");  // empty: no file
        QTest::addColumn<bool>("packaged");
        QTest::addColumn<QString>("expected");
        QTest::newRow("env with //") << "http://127.0.0.1:8080//" << QByteArray() << false
                                     << "http://127.0.0.1:8080";
        QTest::newRow("env beats .env") << "http://env:1" << QByteArray("TERMINAL_API_URL=http://file:2")
                                        << false << "http://env:1";
        QTest::newRow(".env in development")
            << QString() << QByteArray("# TERMINAL_API_URL=http://commented\n TERMINAL_API_URL = \"http://file:2/\"\n")
            << false << "http://file:2";
        QTest::newRow("packaged ignores .env")
            << QString() << QByteArray("TERMINAL_API_URL=http://file:2") << true
            << QString::fromLatin1(DEFAULT_API_URL);
        QTest::newRow("empty .env value") << QString() << QByteArray("TERMINAL_API_URL=\"\"") << false
                                          << QString::fromLatin1(DEFAULT_API_URL);
        QTest::newRow("nothing") << QString() << QByteArray() << false
                                 << QString::fromLatin1(DEFAULT_API_URL);
    }

    // An empty env column leaves the variable unset, as init() left it, and an empty dotenv column
    // creates no file, so absence is tested rather than an empty setting.
    void server_address()
    {
        QFETCH(QString, env);
        QFETCH(QByteArray, dotenv);
        QFETCH(bool, packaged);
        QFETCH(QString, expected);
        QTemporaryDir root;
        if (!dotenv.isEmpty())
            write_file(root.filePath(QStringLiteral(".env")), dotenv);
        if (!env.isEmpty())
            qputenv("TERMINAL_API_URL", env.toUtf8());
        set_packaged_build_for_testing(packaged);

        auto store = open_qsettings();
        // An address in the store must neither win nor remain: load_settings() takes the result
        // from the other sources and also deletes the key, as the last checks show.
        store->setValue(QStringLiteral("server/url"), QStringLiteral("http://stored-must-not-win"));
        const ClientSettings settings = load_settings(root.path(), store.get());
        QCOMPARE(settings.api_url, expected);
        QVERIFY(settings.session_token.isEmpty());
        QVERIFY(!store->contains(QStringLiteral("server/url")));
        QVERIFY(!default_theme_settings().accent.isEmpty());
    }

    // The key theme/accent without a mode suffix is read for dark only; light keeps its default
    // accent. The bad up colour shows that each colour falls back on its own, without spoiling the
    // valid accent beside it.
    void legacy_accent_counts_for_dark_only()
    {
        auto store = open_qsettings();
        store->setValue(QStringLiteral("theme/accent"), QStringLiteral("#ABCDEF"));
        store->setValue(QStringLiteral("theme/up.dark"), QStringLiteral("not a colour"));
        store->sync();
        const ThemeColours dark = load_theme_colours(QStringLiteral("dark"), store.get());
        QCOMPARE(dark.accent, QStringLiteral("#abcdef"));
        QCOMPARE(dark.up, DEFAULT_UPS.value("dark"));
        QCOMPARE(dark.down, DEFAULT_DOWNS.value("dark"));
        const ThemeColours light = load_theme_colours(QStringLiteral("light"), store.get());
        QCOMPARE(light.accent, DEFAULT_ACCENTS.value("light"));

        // The suffixed key wins over the legacy one once it exists.
        save_theme_colours(QStringLiteral("dark"), QStringLiteral("#111111"), QStringLiteral("bad"),
                           QStringLiteral("#222222"), store.get());
        // No store is passed here, so the loader opens its own and must see what was saved through
        // the other object. The invalid up colour reads back as the dark default.
        const ThemeColours saved = load_theme_colours(QStringLiteral("dark"));
        QCOMPARE(saved.accent, QStringLiteral("#111111"));
        QCOMPARE(saved.up, DEFAULT_UPS.value("dark"));
        QCOMPARE(saved.down, QStringLiteral("#222222"));
        QCOMPARE(load_theme_colours(QStringLiteral("light")).accent, DEFAULT_ACCENTS.value("light"));
    }

    // Whole numbers are clamped to 7 through 18, so "30" gives 18 and "2" gives 7. Text that is
    // not a whole number gives the default of 10 instead: "12.5" is not cut to 12.
    void font_size_read_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("too big") << QVariant(QStringLiteral("30")) << 18;
        QTest::newRow("text") << QVariant(QStringLiteral("abc")) << 10;
        QTest::newRow("too small") << QVariant(QStringLiteral("2")) << 7;
        QTest::newRow("padded") << QVariant(QStringLiteral(" 12 ")) << 12;
        QTest::newRow("fraction") << QVariant(QStringLiteral("12.5")) << 10;
        QTest::newRow("absent") << QVariant() << 10;
    }

    void font_size_read()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        {
            auto store = open_qsettings();
            // An invalid variant stands for an absent key, so nothing is written and the loader
            // meets a missing key instead of a stored empty value.
            if (stored.isValid())
                store->setValue(QStringLiteral("theme/font_size"), stored);
            // An unknown mode is stored in every row to show that it falls back to dark without
            // affecting how the font size is read.
            store->setValue(QStringLiteral("theme/mode"), QStringLiteral("purple"));
            store->sync();
        }
        const ThemeSettings theme = load_theme_settings();
        QCOMPARE(theme.font_size, expected);
        QCOMPARE(theme.mode, QStringLiteral("dark"));
        QCOMPARE(theme.font_family, QString());
    }

    // Values are cleaned by the time they are read back: mode and accent in lower case, the font
    // name trimmed, 40 clamped to 18 and the unusable down colour replaced by the default for
    // light. The colours belong to the mode being saved, here light.
    void theme_settings_round_trip()
    {
        count_sink();
        ThemeSettings theme;
        theme.mode = QStringLiteral("LIGHT");
        theme.accent = QStringLiteral("#FF0000");
        theme.up = QStringLiteral("#00ff00");
        theme.down = QStringLiteral("red");
        theme.font_family = QStringLiteral("  DejaVu Sans Mono ");
        theme.font_size = 40;
        save_theme_settings(theme);
        // The six are the mode, three colours, the font family and the font size. Values that need
        // correcting count too, so the sink reports writes and does not judge them.
        QCOMPARE(sink_calls_, 6);  // one per synced key written

        const ThemeSettings back = load_theme_settings();
        QCOMPARE(back.mode, QStringLiteral("light"));
        QCOMPARE(back.accent, QStringLiteral("#ff0000"));
        QCOMPARE(back.up, QStringLiteral("#00ff00"));
        QCOMPARE(back.down, DEFAULT_DOWNS.value("light"));
        QCOMPARE(back.font_family, QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(back.font_size, 18);
        // The other mode's colours are left alone.
        QCOMPARE(load_theme_colours(QStringLiteral("dark")).accent, DEFAULT_ACCENTS.value("dark"));
    }

    // The flag is read by meaning and not by type: a missing key, an empty text, zero as text or
    // number, and "false" in either spelling all mean not dirty.
    void prefs_dirty_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("dirty");
        QTest::newRow("absent") << QVariant() << false;
        QTest::newRow("empty") << QVariant(QStringLiteral("")) << false;
        QTest::newRow("false") << QVariant(QStringLiteral("false")) << false;
        QTest::newRow("False") << QVariant(QStringLiteral("False")) << false;
        QTest::newRow("0 text") << QVariant(QStringLiteral("0")) << false;
        QTest::newRow("0 number") << QVariant(0) << false;
        QTest::newRow("1 text") << QVariant(QStringLiteral("1")) << true;
        QTest::newRow("true") << QVariant(QStringLiteral("true")) << true;
        QTest::newRow("1 number") << QVariant(1) << true;
    }

    void prefs_dirty()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, dirty);
        {
            auto store = open_qsettings();
            if (stored.isValid())
                store->setValue(QStringLiteral("server/prefs_dirty"), stored);
            store->sync();
        }
        // The leading :: is needed because this test function has the same name as the settings
        // function and would hide it inside the class.
        QCOMPARE(::prefs_dirty(), dirty);
    }

    // Turning the flag off removes the key rather than storing false. The sink stays silent both
    // times, since the flag is not itself a synced preference.
    void prefs_dirty_flag_writes()
    {
        count_sink();
        set_prefs_dirty(true);
        QVERIFY(::prefs_dirty());
        set_prefs_dirty(false);
        QVERIFY(!::prefs_dirty());
        QVERIFY(!open_qsettings()->contains(QStringLiteral("server/prefs_dirty")));
        QCOMPARE(sink_calls_, 0);
    }

    // The expected column uses -1 for no account, which the test turns into an optional without a
    // value. A fraction is rejected, not rounded: "12.5" gives none.
    void account_id_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<qint64>("expected");  // -1: none
        QTest::newRow("number text") << QVariant(QStringLiteral("42")) << qint64(42);
        QTest::newRow("fraction") << QVariant(QStringLiteral("12.5")) << qint64(-1);
        QTest::newRow("text") << QVariant(QStringLiteral("abc")) << qint64(-1);
        QTest::newRow("absent") << QVariant() << qint64(-1);
    }

    void account_id()
    {
        QFETCH(QVariant, stored);
        QFETCH(qint64, expected);
        {
            auto store = open_qsettings();
            if (stored.isValid())
                store->setValue(QStringLiteral("server/account"), stored);
            store->sync();
        }
        const std::optional<qint64> id = stored_account_id();
        QCOMPARE(id.has_value(), expected >= 0);
        if (id)
            QCOMPARE(*id, expected);
        // This is 2 to the power of 53 plus 1, the first whole number a double cannot hold.
        // Passing through a double anywhere would return a number ending in 992. It also replaces
        // whatever the row had stored.
        remember_account(9007199254740993LL);
        QCOMPARE(stored_account_id().value_or(0), 9007199254740993LL);
    }

    // Applying a map replaces the synced set, so an empty map deletes it. Three of the six keys
    // written are synced. The long chart key, at 76 characters, the symbol list and the export
    // folder lie outside the set and must survive.
    void apply_empty_map_removes_synced_quietly()
    {
        auto store = open_qsettings();
        const QString long_chart = QStringLiteral("chart/") + QString(70, u'x');
        store->setValue(QStringLiteral("theme/mode"), QStringLiteral("light"));
        store->setValue(QStringLiteral("chart/GP/type"), QStringLiteral("line"));
        store->setValue(QStringLiteral("wetr/location"), QStringLiteral("BERGEN"));
        store->setValue(long_chart, QStringLiteral("kept"));
        store->setValue(QStringLiteral("mru/symbols"), QStringLiteral("[]"));
        store->setValue(QStringLiteral("export/dir"), QStringLiteral("/tmp"));
        store->sync();
        QCOMPARE(synced_prefs(store.get()).size(), 3);

        count_sink();
        apply_synced_prefs({}, store.get());
        // Applied preferences come from outside, so reporting them as local changes would make the
        // sink treat them as something the user had just edited.
        QCOMPARE(sink_calls_, 0);
        QVERIFY(synced_prefs().isEmpty());
        auto fresh = open_qsettings();
        QVERIFY(fresh->contains(long_chart));
        QVERIFY(fresh->contains(QStringLiteral("mru/symbols")));
        QVERIFY(fresh->contains(QStringLiteral("export/dir")));
    }

    // The incoming map is filtered by the same key rule as local writes. The session and layout
    // entries are dropped, so a map of preferences cannot plant a session token, while the chart
    // type already stored is overwritten.
    void apply_map_writes_only_synced_keys()
    {
        auto store = open_qsettings();
        store->setValue(QStringLiteral("chart/GP/type"), QStringLiteral("line"));
        count_sink();
        QVariantMap prefs;
        prefs.insert(QStringLiteral("theme/mode"), QStringLiteral("light"));
        prefs.insert(QStringLiteral("chart/GP/type"), QStringLiteral("bar"));
        prefs.insert(QStringLiteral("server/session"), QStringLiteral("forged"));
        prefs.insert(QStringLiteral("layout/geometry"), QStringLiteral("x"));
        apply_synced_prefs(prefs, store.get());
        QCOMPARE(sink_calls_, 0);

        const QVariantMap back = synced_prefs();
        QCOMPARE(back.size(), 2);
        QCOMPARE(back.value(QStringLiteral("theme/mode")).toString(), QStringLiteral("light"));
        QCOMPARE(back.value(QStringLiteral("chart/GP/type")).toString(), QStringLiteral("bar"));
        auto fresh = open_qsettings();
        QVERIFY(!fresh->contains(QStringLiteral("server/session")));
        QVERIFY(!fresh->contains(QStringLiteral("layout/geometry")));
    }

    // The counter goes up once for a set and once for a remove on a synced key, then has to stay
    // at 2 through everything that follows. The chart key with 76 characters shows that the length
    // limit applies here as well.
    void sink_called_for_synced_writes_only()
    {
        count_sink();
        auto store = open_qsettings();
        store->setValue(QStringLiteral("chart/GP/type"), QStringLiteral("candle"));
        QCOMPARE(sink_calls_, 1);
        store->remove(QStringLiteral("chart/GP/type"));
        QCOMPARE(sink_calls_, 2);
        store->setValue(QStringLiteral("export/dir"), QStringLiteral("/tmp"));
        store->setValue(QStringLiteral("layout/geometry"), QByteArray("xx"));
        store->setValue(QStringLiteral("chart/") + QString(70, u'a'), 1);
        // The qualified call goes straight to the base class and so past the reporting, which
        // makes it a way to write a synced key without telling the sink.
        store->QSettings::setValue(QStringLiteral("theme/mode"), QStringLiteral("light"));
        remember_language(QStringLiteral("nb"));
        // This removes theme/mode, a synced key written just above, and still reports nothing,
        // unlike remove() on the store.
        forget_account_state();
        QCOMPARE(sink_calls_, 2);
        set_pref_sink(nullptr);
        store->setValue(QStringLiteral("theme/mode"), QStringLiteral("dark"));
        QCOMPARE(sink_calls_, 2);
    }

    // Giving an owner ties the sink to the life of that object. Writes after its destruction must
    // not run the callback, which could otherwise use members that no longer exist.
    void sink_cleared_when_owner_destroyed()
    {
        auto owner = std::make_unique<QObject>();
        set_pref_sink([this] { ++sink_calls_; }, owner.get());
        auto store = open_qsettings();
        store->setValue(QStringLiteral("theme/mode"), QStringLiteral("light"));
        QCOMPARE(sink_calls_, 1);
        owner.reset();
        store->setValue(QStringLiteral("theme/mode"), QStringLiteral("dark"));
        QCOMPARE(sink_calls_, 1);
        // Cleared, not merely skipped: a later owner-less sink is the one that runs.
        int other = 0;
        set_pref_sink([&other] { ++other; });
        store->setValue(QStringLiteral("theme/mode"), QStringLiteral("light"));
        QCOMPARE(other, 1);
        QCOMPARE(sink_calls_, 1);
        // The callback holds a reference to the local counter, so it is removed before that
        // variable goes out of scope.
        set_pref_sink(nullptr);
    }

    // A null expected value means that no language is stored. The empty and blank codes are valid
    // inputs that ask for removal, and a padded code is trimmed before it is stored.
    void language_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");  // null: none
        QTest::newRow("code") << "nb" << "nb";
        QTest::newRow("padded") << " en " << "en";
        QTest::newRow("empty removes") << "" << QString();
        QTest::newRow("blank removes") << "  " << QString();
    }

    void language()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        // A known language is stored first, so the rows expecting none prove that the key was
        // removed and not simply never written.
        remember_language(QStringLiteral("nb"));
        remember_language(code);
        const std::optional<QString> stored = stored_language();
        QCOMPARE(stored.has_value(), !expected.isNull());
        if (stored)
            QCOMPARE(*stored, expected);
        QCOMPARE(open_qsettings()->contains(QStringLiteral("lang/effective")), !expected.isNull());
    }

    // Account keys go whether or not they are synced: the list includes the 76 character chart key
    // and a workspace name with a space. The account number, the export folder, the fold threshold
    // and the dirty flag stay with the device.
    void forget_account_state_keeps_device_keys()
    {
        auto store = open_qsettings();
        const QStringList account = {QStringLiteral("theme/mode"), QStringLiteral("chart/GP/type"),
                                     QStringLiteral("wetr/location"), QStringLiteral("mru/symbols"),
                                     QStringLiteral("layout/dockState"),
                                     QStringLiteral("workspaces/MY DESK"),
                                     QStringLiteral("lang/effective"),
                                     QStringLiteral("chart/") + QString(70, u'z')};
        const QStringList device = {QStringLiteral("server/account"), QStringLiteral("export/dir"),
                                    QStringLiteral("nown/fold_threshold"),
                                    QStringLiteral("server/prefs_dirty")};
        for (const QString& key : account + device)
            store->setValue(key, QStringLiteral("v"));
        store->sync();

        count_sink();
        QStringList removed = forget_account_state(store.get());
        QCOMPARE(sink_calls_, 0);
        // The order of the returned keys is not part of what is tested, so both lists are sorted
        // before they are compared.
        removed.sort();
        QStringList wanted = account;
        wanted.sort();
        QCOMPARE(removed, wanted);
        auto fresh = open_qsettings();
        // Comparing the complete key list catches leftovers as well as losses. It works because
        // init() emptied the store, so only the keys written here can be present.
        QStringList left = fresh->allKeys();
        left.sort();
        QStringList kept = device;
        kept.sort();
        QCOMPARE(left, kept);
    }

    // The result says whether there was an address to remove: false on an empty store, true once
    // after one is written, then false again because the key is gone.
    void forget_stored_url_reports()
    {
        QVERIFY(!forget_stored_url());
        open_qsettings()->setValue(QStringLiteral("server/url"), QStringLiteral("http://old"));
        QVERIFY(forget_stored_url());
        QVERIFY(!forget_stored_url());
    }
};

QTEST_MAIN(SettingsTest)
#include "test_settings.moc"
