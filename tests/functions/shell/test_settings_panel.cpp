// SETTINGS with real widgets: the contrast and hue verdicts, typing and presets in the accent
// box, the theme switch keeping both themes pending, Save and Reset writing the synced look,
// the font fallback, the account box against the real stand-in (name and language saved and
// the effective language remembered, an unknown language refused, no metadata, a focused
// name box left alone) and Save & Restart handing over to the relaunch.
#include <QtTest>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "functions/shell/settings_panel.h"
#include "shell/relaunch.h"
#include "core/settings.h"
#include "support/read_only_folder.h"
#include "support/server_process.h"
#include "shell/account/account_dialogs.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "widgets/elided_label.h"

using namespace functions::shell;

// The server, its demo account and api_ last for the whole class, while init() gives each test an
// empty settings store. A test builds a panel with make(), drives its widgets or handlers, and
// then reads the outcome from the store, from the server or from a second panel built on the same
// store. Look settings therefore cannot leak between tests, but changes to the account can, so the
// test that saves a profile puts it back.
class SettingsPanelTest : public QObject {
    Q_OBJECT

    ServerProcess server_;
    // Created in initTestCase(), as its address and token are only known once the server is up.
    std::unique_ptr<ApiClient> api_;
    QTemporaryDir dir_;
    std::unique_ptr<AccountSettings> store_;
    // Makes the file names differ (store1.ini, store2.ini and so on), because every one of these
    // stores lives in the same folder.
    int store_serial_ = 0;

    // Builds a panel on the shared client and the current store. The choice of metadata must be
    // made before the constructor runs: tests count the language entries straight after this call,
    // with no read in between.
    std::unique_ptr<SettingsPanel> make(bool with_meta = true)
    {
        if (with_meta) {
            // Fetched through the test server's own call and set by hand, so the metadata is there
            // without waiting for a client request.
            const ServerProcess::Reply meta = server_.call("GET", QStringLiteral("/v1/meta"), {}, api_->token());
            api_->set_meta(Json::parse(meta.body.toStdString()));
        } else {
            api_->reconfigure(api_->base_url(), api_->token());  // drops the metadata
        }
        // The panel gets a plain pointer to the store, so it has to be gone before init() replaces
        // store_. The tests keep their panels in locals for that reason.
        auto panel = std::make_unique<SettingsPanel>(*api_, store_.get());
        panel->resize(900, 1100);
        return panel;
    }

    // Opens the panel's account read and waits for it to land.
    static bool load_account(SettingsPanel& panel)
    {
        panel.set_context(std::nullopt, {});
        return QTest::qWaitFor([&] { return !panel.display_name_edit->text().isEmpty(); }, 10000);
    }

    QVariant stored(const char* key) const { return store_->value(QString::fromLatin1(key)); }

    // Finds a button by its exact caption. Callers click the result without a check, so a renamed
    // caption has to be changed in the tests too.
    static QAbstractButton* button(QButtonGroup* group, const QString& label)
    {
        for (QAbstractButton* b : group->buttons())
            if (b->text() == label) return b;
        return nullptr;
    }
    // Each theme has its own group of presets, and only the group of the theme being edited is
    // read. An empty result means the accent is none of the presets.
    static QString checked_preset(SettingsPanel& panel)
    {
        for (QAbstractButton* b : panel.preset_groups_.value(panel._mode)->buttons())
            if (b->isChecked()) return b->text();
        return {};
    }

private slots:
    void initTestCase()
    {
        init_theme();
        apply_theme(*qApp);  // the terminal's font and stylesheet, as at start
        QVERIFY(server_.start());
        const QString token = server_.demo_token();
        QVERIFY(!token.isEmpty());
        api_ = std::make_unique<ApiClient>(server_.base_url(), token);
        QVERIFY(dir_.isValid());
    }
    void init()
    {
        // A fresh store per test, so no test sees another's look.
        store_ = std::make_unique<AccountSettings>(dir_.filePath(QStringLiteral("store%1.ini").arg(++store_serial_)));
    }
    // Runs after failed tests as well. The sink and the hooks are global and hold lambdas that
    // refer to a test's locals, so they must not outlive the test that set them.
    void cleanup()
    {
        set_pref_sink({});
        set_relaunch_hooks({});
    }
    // Lets go of the client while the server is still running.
    void cleanupTestCase() { api_.reset(); }

    void verdicts_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("accent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("warning");
        // An accent that passes gets a single line that opens with its contrast ratio. One that
        // warns gets only its warnings, each on a line that opens with a dot.
        QTest::newRow("dark default") << "dark" << "#e7e5de"
                                      << "contrast 14.7:1 on ground · achromatic — clear of gain and loss by construction"
                                      << false;
        // Both defaults have 9 steps between their strongest and weakest channel (231 to 222, and
        // 33 to 24), yet only the dark one is called achromatic. The wording therefore cannot rest
        // on that spread alone.
        QTest::newRow("light default") << "light" << "#211e18"
                                       << "contrast 14.6:1 on ground · clear of gain and loss" << false;
        QTest::newRow("dark green") << "dark" << "#33ff66"
                                    << "· 20° from the gain colour — the accent and gain moves will read as the same thing"
                                    << true;
        QTest::newRow("light amber")
            << "light" << "#ffb000"
            << "· only 1.6:1 against the terminal ground — this will be hard to read on a board" << true;
        // Two warnings at once, contrast first and hue second. The hue of #33ff66 is 135° and that
        // of the light gain colour #0e7a4a is about 153°, which gives the 18°.
        QTest::newRow("light green")
            << "light" << "#33ff66"
            << "· only 1.2:1 against the terminal ground — this will be hard to read on a board\n"
               "· 18° from the gain colour — the accent and gain moves will read as the same thing"
            << true;
        QTest::newRow("dark red") << "dark" << "#ff0000"
                                  << "· 1° from the loss colour — the accent and loss moves will read as the same thing"
                                  << true;
    }
    void verdicts()
    {
        QFETCH(QString, mode);
        QFETCH(QString, accent);
        QFETCH(QString, text);
        QFETCH(bool, warning);

        // Only the accent differs from the theme's defaults, so the ground, gain and loss colours
        // it is judged against are the default ones.
        ThemeSettings look = default_theme_settings(mode);
        look.accent = accent;
        const SettingsPanel::Verdict v = SettingsPanel::verdict(look);
        QCOMPARE(v.text, text);
        QCOMPARE(v.warning, warning);

        // The panel shows the same verdict, in the loss colour when it warns.
        auto panel = make();
        // The theme is changed before the accent is typed, because the box edits the colours of
        // the theme in force. A panel on an empty store starts in dark.
        if (mode == QLatin1String("light")) panel->_mode_clicked(button(panel->mode_group_, QStringLiteral("LIGHT")));
        panel->_accent->edit()->setText(accent);
        QCOMPARE(panel->verdict_label_->text(), text);
        // The panel is never shown here, and a stylesheet's colours reach a widget's palette only
        // when it is polished, so this has to come before the colour is read.
        panel->verdict_label_->ensurePolished();
        QCOMPARE(panel->verdict_label_->palette().color(panel->verdict_label_->foregroundRole()), QColor(warning ? DOWN_RED : DIM_TEXT));
    }

    void hue_gap_is_the_shorter_way_round()
    {
        // 17 of 255 in blue pulls the hue 60 × 17 / 255 = 4° back from 360°, to 356°. Plain
        // subtraction would give 356 instead of 4. The second pair is the largest gap there can
        // be, half the circle.
        QCOMPARE(qRound(hue_gap(QStringLiteral("#ff0000"), QStringLiteral("#ff0011"))), 4);  // 0° against 356°
        QCOMPARE(qRound(hue_gap(QStringLiteral("#00ffff"), QStringLiteral("#ff0000"))), 180);
    }

    void typing_an_accent()
    {
        auto panel = make();
        QLineEdit* edit = panel->_accent->edit();
        // Counts the signals from the accent box, so a refused text can be told from one that was
        // taken but changed nothing visible.
        QSignalSpy changed(panel->_accent, &ColourField::changed);

        edit->setText(QStringLiteral("#ffb0"));  // half typed: nothing moves
        QCOMPARE(panel->_pending_colours.value(QStringLiteral("dark")).accent, QStringLiteral("#e7e5de"));
        QCOMPARE(checked_preset(*panel), QStringLiteral("BONE"));

        edit->setText(QStringLiteral("ffb000"));  // no "#": never taken
        QCOMPARE(panel->_pending_colours.value(QStringLiteral("dark")).accent, QStringLiteral("#e7e5de"));
        // Neither refused text sent a signal, so nothing that listens to the box saw a broken
        // colour.
        QCOMPARE(changed.count(), 0);

        // Capitals are accepted but kept in lower case, and the typed colour also checks the
        // matching AMBER preset.
        edit->setText(QStringLiteral("#FFB000"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(panel->_pending_colours.value(QStringLiteral("dark")).accent, QStringLiteral("#ffb000"));
        QCOMPARE(checked_preset(*panel), QStringLiteral("AMBER"));
        // The first step of the ladder is the accent itself, so the swatches follow the typing at
        // once.
        QCOMPARE(panel->ladder_swatches_.first()->colour(), QStringLiteral("#ffb000"));

        edit->setText(QStringLiteral("#123456"));  // no preset: every button unchecked
        QCOMPARE(checked_preset(*panel), QString());

        // A preset click replaces a half-typed fragment.
        edit->setText(QStringLiteral("#12"));
        button(panel->preset_groups_.value(QStringLiteral("dark")), QStringLiteral("CYAN"))->click();
        QCOMPARE(edit->text(), QStringLiteral("#00d7ff"));
        QCOMPARE(panel->_pending_colours.value(QStringLiteral("dark")).accent, QStringLiteral("#00d7ff"));
        QCOMPARE(checked_preset(*panel), QStringLiteral("CYAN"));
    }

    void switching_theme_keeps_both_pending()
    {
        auto panel = make();
        // Two edits are made in dark before the switch, so the test can see whether either gets
        // lost or carried over to light.
        panel->_accent->edit()->setText(QStringLiteral("#ffb000"));
        panel->_up->edit()->setText(QStringLiteral("#00ff00"));

        button(panel->mode_group_, QStringLiteral("LIGHT"))->click();
        QCOMPARE(panel->_mode, QStringLiteral("light"));
        // The boxes now show light's own defaults and not the colours typed for dark, since each
        // theme keeps its pending colours apart.
        QCOMPARE(panel->_accent->edit()->text(), QStringLiteral("#211e18"));
        QCOMPARE(panel->_up->value(), QStringLiteral("#0e7a4a"));
        QVERIFY(panel->preset_rows_.value(QStringLiteral("dark"))->isHidden());
        QVERIFY(!panel->preset_rows_.value(QStringLiteral("light"))->isHidden());
        QCOMPARE(checked_preset(*panel), QStringLiteral("INK"));
        QCOMPARE(panel->_status->text(), QStringLiteral("theme: light — not saved yet"));
        // The dark strip still shows the dark edit.
        QLabel* dark_accent = panel->strip_cells_.value(QStringLiteral("dark")).first();
        dark_accent->ensurePolished();
        QCOMPARE(dark_accent->palette().color(dark_accent->foregroundRole()), QColor(QStringLiteral("#ffb000")));

        // Now both themes hold an unsaved accent, and a single Save has to write the two of them.
        panel->_accent->edit()->setText(QStringLiteral("#00d7ff"));
        int pushes = 0;
        // Installed just before the click, so only pushes caused by the save are counted.
        set_pref_sink([&] { ++pushes; });
        panel->save_btn_->click();
        QVERIFY(pushes > 0);  // the synced theme keys schedule a push
        QCOMPARE(panel->_status->text(), QStringLiteral("saved — restart to apply"));
        QCOMPARE(stored("theme/mode").toString(), QStringLiteral("light"));
        QCOMPARE(stored("theme/accent.light").toString(), QStringLiteral("#00d7ff"));
        QCOMPARE(stored("theme/accent.dark").toString(), QStringLiteral("#ffb000"));
        QCOMPARE(stored("theme/up.dark").toString(), QStringLiteral("#00ff00"));
        // Light's gain colour was never touched, and Save writes it all the same: the whole look
        // is stored, not just the edits.
        QCOMPARE(stored("theme/up.light").toString(), QStringLiteral("#0e7a4a"));

        // A new panel starts from what was saved.
        auto again = make();
        // The panel is built on the same store, so these values can only have come through the
        // saved keys.
        QCOMPARE(again->_mode, QStringLiteral("light"));
        QCOMPARE(again->_accent->value(), QStringLiteral("#00d7ff"));
        QCOMPARE(again->_pending_colours.value(QStringLiteral("dark")).up, QStringLiteral("#00ff00"));
    }

    void reset_then_save_stores_defaults()
    {
        ThemeSettings custom = default_theme_settings(QStringLiteral("light"));
        custom.accent = QStringLiteral("#ffb000");
        custom.font_family = QStringLiteral("DejaVu Sans Mono");
        custom.font_size = 14;
        save_theme_settings(custom, store_.get());
        // Dark gets its own odd colours as well. With light alone changed, the loop below could
        // not tell whether Reset reaches the theme that was not in use.
        save_theme_colours(QStringLiteral("dark"), QStringLiteral("#33ff66"), QStringLiteral("#00ff00"),
                           QStringLiteral("#ff00ff"), store_.get());

        auto panel = make();
        QCOMPARE(panel->_size->value(), 14);
        // Reset changes only what is pending. The store still says light until Save is pressed.
        panel->reset_btn_->click();
        QCOMPARE(panel->_status->text(), QStringLiteral("defaults restored — not saved yet"));
        QCOMPARE(stored("theme/mode").toString(), QStringLiteral("light"));  // nothing stored yet
        QVERIFY(button(panel->mode_group_, QStringLiteral("DARK"))->isChecked());
        QVERIFY(!panel->preset_rows_.value(QStringLiteral("dark"))->isHidden());
        panel->save_btn_->click();

        QCOMPARE(stored("theme/mode").toString(), QStringLiteral("dark"));
        // Both themes must be back at their defaults, including light, which is no longer the one
        // shown.
        for (const QString& mode : THEME_MODES) {
            QCOMPARE(store_->value(QStringLiteral("theme/accent.") + mode).toString(), DEFAULT_ACCENTS.value(mode));
            QCOMPARE(store_->value(QStringLiteral("theme/up.") + mode).toString(), DEFAULT_UPS.value(mode));
            QCOMPARE(store_->value(QStringLiteral("theme/down.") + mode).toString(), DEFAULT_DOWNS.value(mode));
        }
        QCOMPARE(stored("theme/font_family").toString(), QString());
        QCOMPARE(stored("theme/font_size").toInt(), 10);
    }

    void missing_family_shows_auto()
    {
        // A family stored earlier, perhaps on another machine, need not be installed here.
        ThemeSettings look = default_theme_settings();
        look.font_family = QStringLiteral("No Such Mono");
        save_theme_settings(look, store_.get());
        auto panel = make();
        QCOMPARE(panel->_family->currentText(), QStringLiteral("auto"));
        QVERIFY(panel->_family->count() > 1);  // the installed fixed-pitch families
        // Saving with the fallback showing replaces the missing name, so it does not come back at
        // the next start.
        panel->save_btn_->click();
        QCOMPARE(stored("theme/font_family").toString(), QString());
    }

    void profile_save_stores_name_and_language()
    {
        auto panel = make();
        // Two languages from the metadata plus the entry at index 0 that leaves the choice to the
        // group or server.
        QCOMPARE(panel->language_box->count(), 3);
        QCOMPARE(panel->language_box->itemText(2), QStringLiteral("Norsk bokmål (nb)"));
        QVERIFY(load_account(*panel));
        QCOMPARE(panel->display_name_edit->text(), QStringLiteral("Demo User"));

        // The spaces around the name are deliberate: the account must end up with the name without
        // them.
        panel->display_name_edit->setText(QStringLiteral("  Kari Nordmann  "));
        panel->language_box->setCurrentIndex(panel->language_box->findData(QStringLiteral("nb")));
        panel->profile_btn->click();
        QTRY_COMPARE_WITH_TIMEOUT(panel->account_status->text(),
                                  QStringLiteral("saved — the language applies at the next restart"), 10000);
        // The language is also kept in the local store, not only in the account.
        QCOMPARE(stored_language(store_.get()).value_or(QString()), QStringLiteral("nb"));
        // Asked of the server directly, so the check does not rest on what the panel shows.
        const Json me = Json::parse(server_.call("GET", QStringLiteral("/v1/auth/me"), {}, api_->token()).body.toStdString());
        QCOMPARE(QString::fromStdString(me.value("display_name", std::string())), QStringLiteral("Kari Nordmann"));
        QCOMPARE(QString::fromStdString(me.value("language", std::string())), QStringLiteral("nb"));

        // A reopened panel reads the account back.
        auto again = make();
        QVERIFY(load_account(*again));
        QCOMPARE(again->display_name_edit->text(), QStringLiteral("Kari Nordmann"));
        QCOMPARE(again->language_box->currentData().toString(), QStringLiteral("nb"));

        // Restore the demo profile for the other tests.
        again->display_name_edit->setText(QStringLiteral("Demo User"));
        // Back to the entry that chooses no language. The demo account is shared, and
        // load_account() needs a name in it, so both fields are restored.
        again->language_box->setCurrentIndex(0);
        again->profile_btn->click();
        QTRY_COMPARE_WITH_TIMEOUT(again->account_status->text(),
                                  QStringLiteral("saved — the language applies at the next restart"), 10000);
        // No language was chosen this time and "en" is remembered, so what goes into the store is
        // the language in effect, not the choice.
        QCOMPARE(stored_language(store_.get()).value_or(QString()), QStringLiteral("en"));
    }

    void unknown_language_shows_the_error()
    {
        auto panel = make();
        QVERIFY(load_account(*panel));
        // A language the metadata offers but the server refuses.
        panel->language_box->addItem(QStringLiteral("Klingon (tlh)"), QStringLiteral("tlh"));
        panel->language_box->setCurrentIndex(panel->language_box->count() - 1);
        // Puts a known value in the store first, so the last check can show that a refused save
        // did not overwrite it.
        remember_language(QStringLiteral("en"), store_.get());
        panel->profile_btn->click();
        QTRY_COMPARE_WITH_TIMEOUT(panel->account_status->text(), QStringLiteral("422: unknown language"), 10000);
        QCOMPARE(panel->language_box->currentData().toString(), QStringLiteral("tlh"));  // the fields keep what they show
        QCOMPARE(stored_language(store_.get()).value_or(QString()), QStringLiteral("en"));
    }

    void without_metadata_sends_an_empty_language()
    {
        // Without metadata there are no languages to list, and only the entry that leaves the
        // choice to others remains. Saving must still work then.
        auto panel = make(false);
        QCOMPARE(panel->language_box->count(), 1);
        QCOMPARE(panel->language_box->itemText(0), QStringLiteral("as my group / this server sets"));
        QVERIFY(load_account(*panel));
        QCOMPARE(panel->language_box->currentIndex(), 0);
        panel->profile_btn->click();
        QTRY_COMPARE_WITH_TIMEOUT(panel->account_status->text(),
                                  QStringLiteral("saved — the language applies at the next restart"), 10000);
        const Json me = Json::parse(server_.call("GET", QStringLiteral("/v1/auth/me"), {}, api_->token()).body.toStdString());
        // The "?" is returned only when the key is absent, so a missing language field is not
        // mistaken for an empty one.
        QCOMPARE(QString::fromStdString(me.value("language", std::string("?"))), QString());
    }

    // Calls the fill step directly with made-up answers and never starts the panel's own read, so
    // no real answer can arrive in between and change the fields.
    void fill_profile_leaves_focused_fields_and_names_the_group()
    {
        auto panel = make();
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        panel->activateWindow();
        panel->display_name_edit->setFocus();
        // The window system may hand over focus some time after setFocus(), and a widget has it
        // only in an active window. The fill step looks at the focus, so the test waits for it.
        QTRY_VERIFY(panel->display_name_edit->hasFocus());
        panel->display_name_edit->setText(QStringLiteral("half typ"));

        // No language of the account's own, but one in effect through a group: the case in which
        // the status names the group.
        Json payload = Json::parse(R"({"display_name": "Server Name", "language": "", "effective_language": "nb",
                                       "group": {"id": 3, "name": "Fjord Capital"}})");
        panel->_fill_profile(payload);
        QCOMPARE(panel->display_name_edit->text(), QStringLiteral("half typ"));
        QCOMPARE(panel->language_box->currentIndex(), 0);
        QCOMPARE(panel->account_status->text(), QStringLiteral("language follows Fjord Capital: nb"));

        // A null language in effect must print as a dash and not end in a JSON type error.
        payload["effective_language"] = nullptr;
        panel->_fill_profile(payload);
        QCOMPARE(panel->account_status->text(), QStringLiteral("language follows Fjord Capital: —"));

        // The roles change over: the name box has lost the focus and takes the server's name,
        // while the language box has it and keeps index 0 although the answer says "nb".
        panel->language_box->setFocus();
        QTRY_VERIFY(panel->language_box->hasFocus());
        panel->_fill_profile(Json::parse(R"({"display_name": "Server Name", "language": "nb"})"));
        QCOMPARE(panel->display_name_edit->text(), QStringLiteral("Server Name"));
        QCOMPARE(panel->language_box->currentIndex(), 0);  // focused: left as the user has it
    }

    void save_and_restart_stores_then_relaunches()
    {
        auto panel = make();
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        panel->_accent->edit()->setText(QStringLiteral("#b98cff"));

        QString program;
        QStringList arguments;
        QString accent_at_start;
        // Starts as true, so the check below also fails if the start hook never ran.
        bool visible_at_start = true;
        int quits = 0;
        // The first hook takes the place of starting a process, the second that of quitting.
        // Values are recorded inside the start hook because the order matters: checked after the
        // click, a look saved too late or a window closed too late would pass as well.
        set_relaunch_hooks({[&](const QString& p, const QStringList& a) {
                                program = p;
                                arguments = a;
                                accent_at_start = stored("theme/accent.dark").toString();
                                visible_at_start = panel->isVisible();
                                return true;
                            },
                            [&] { ++quits; }});
        panel->restart_btn_->click();
        QCOMPARE(program, QCoreApplication::applicationFilePath());
        QVERIFY(arguments.isEmpty());
        QCOMPARE(accent_at_start, QStringLiteral("#b98cff"));  // stored before the new process starts
        QVERIFY(!visible_at_start);                             // windows closed first
        QCOMPARE(quits, 1);
    }

    // A settings file that cannot be written: Save says "not saved" with the reason, keeps
    // the look pending, and Save & Restart does not restart into the old look.
    void save_into_an_unwritable_folder_says_not_saved()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Replaces the store from init() with one in a folder of its own, so that locking the
        // folder does not touch the stores of other tests.
        store_ = std::make_unique<AccountSettings>(folder.filePath(QStringLiteral("store.ini")));
        auto panel = make();
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        panel->_accent->edit()->setText(QStringLiteral("#b98cff"));

        // Locked only after the store and the panel exist, so it is the save that meets the lock
        // and not the setting up.
        ReadOnlyFolder read_only(folder.path());
        // Folder permissions do not hold back root on Unix, for one, and a save that succeeds
        // there would prove nothing.
        if (!read_only.ok()) QSKIP("cannot make a folder read-only here");
        int starts = 0;
        // Reports a successful start, so a wrong restart shows up in the counter and goes no
        // further.
        set_relaunch_hooks({[&](const QString&, const QStringList&) {
                                ++starts;
                                return true;
                            },
                            [] {}});
        panel->save_btn_->click();
        QVERIFY2(panel->status_label()->text().startsWith(QStringLiteral("not saved \u2014 settings cannot be written: ")),
                 qPrintable(panel->status_label()->text()));
        QVERIFY(panel->status_label()->text().contains(folder.path()));
        // Save & Restart saves first, and that save fails here too, so it must stop before the
        // start hook.
        panel->restart_btn_->click();
        QCOMPARE(starts, 0);

        // Writable again: the same look saves.
        read_only.release();
        // Nothing is typed again: the accent must have stayed pending through both failed
        // attempts.
        panel->save_btn_->click();
        QCOMPARE(panel->status_label()->text(), QStringLiteral("saved \u2014 restart to apply"));
        // Reads the file itself rather than the store object, so a value held only in memory
        // cannot pass.
        QFile file(folder.filePath(QStringLiteral("store.ini")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("#b98cff"));
    }

    void password_change_stores_the_new_session()
    {
        auto panel = make();
        // The password change replaces the token inside the shared api_. Tests that run after this
        // one go on with the new token, because make() and the panels take it from api_.
        const QString old_token = api_->token();
        bool filled = false;
        // The dialog is modal: fill and submit it once it is up.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<ChangePasswordDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            dialog->findChild<QLineEdit*>(QStringLiteral("current"))->setText(server_.demo_password());
            dialog->findChild<QLineEdit*>(QStringLiteral("new_password"))->setText(QStringLiteral("a-brand-new-password"));
            dialog->findChild<QLineEdit*>(QStringLiteral("confirm"))->setText(QStringLiteral("a-brand-new-password"));
            dialog->submit();
            filled = true;
        });
        QTimer::singleShot(15000, this, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();  // never hang the run
        });
        panel->change_password_btn->click();
        QVERIFY(filled);
        // Read without a wait: by the time click() returns, the dialog has closed and the result
        // has been written.
        QCOMPARE(panel->account_status->text(), QStringLiteral("password changed — other devices signed out"));
        QVERIFY(!api_->token().isEmpty());
        QVERIFY(api_->token() != old_token);
        // The next make() sets the metadata again, so later tests do not feel the loss.
        QVERIFY(api_->meta() == nullptr);  // dropped until the next sign-in
        QVERIFY(store_->contains(QStringLiteral("server/session")));  // sealed through the keyring
        // The new token works for the panel's own read.
        QVERIFY(load_account(*panel));
    }

    void grab()
    {
        // In a main window, whose ground the stylesheet paints, as in the terminal.
        QMainWindow window;
        auto owned = make();
        // setCentralWidget() takes ownership of the panel, so the unique_ptr gives it up first.
        SettingsPanel* panel = owned.release();
        window.setCentralWidget(panel);
        window.resize(900, 1000);
        // In the dark theme this green sits too close to the gain colour, so the picture also
        // shows the verdict in its warning state.
        panel->_accent->edit()->setText(QStringLiteral("#33ff66"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(load_account(*panel));
        // Only the saving is checked. The picture is there to be looked at and is not compared
        // with an earlier one.
        QVERIFY(window.grab().save(test_artifact_path(QStringLiteral("settings.png"))));
    }
};

QTEST_MAIN(SettingsPanelTest)
#include "test_settings_panel.moc"
