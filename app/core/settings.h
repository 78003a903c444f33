#pragma once
// The terminal's one key-value settings store and the functions that read and write the
// terminal's own keys. The store is a cache of the account's preferences: keys fall into
// three classes by prefix (synced with the account, account-local, device), and writes of
// synced keys through AccountSettings tell the preference sink so a push gets scheduled.
//
// Every function that touches the store takes an optional store as its last argument and
// opens its own (`open_qsettings`) when none is given; writers sync before returning.
// Values come back as text on this backend, so every reader converts and validates.
#include <QHash>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The terminal's one version text (window title, connection label, update check, workspaces,
// User-Agent): the project's version in CMake, passed in as TAVREL_VERSION.
#ifndef TAVREL_VERSION
#error "TAVREL_VERSION must be defined by the build (the project's CMake version)"
#endif
inline constexpr char CLIENT_VERSION[] = TAVREL_VERSION;

// The server address used when neither TERMINAL_API_URL nor a development ".env" names one.
inline constexpr char DEFAULT_API_URL[] = "https://terminal.tavrel.net";

// Store names (organisation, application).
inline constexpr char SETTINGS_ORGANISATION[] = "terminal";
inline constexpr char SETTINGS_APPLICATION[] = "terminal-client";

// Key classes by prefix. Synced keys travel with the account through /v1/prefs; both lists
// together are the account's keys, wiped on account change and sign-out.
inline const QStringList SYNCED_PREFIXES = {QStringLiteral("theme/"), QStringLiteral("chart/"),
                                            QStringLiteral("wetr/")};
inline const QStringList LOCAL_ACCOUNT_PREFIXES = {
    QStringLiteral("mru/"), QStringLiteral("layout/"), QStringLiteral("workspaces/"),
    QStringLiteral("lang/")};

// Theme constants.
inline const QStringList THEME_MODES = {QStringLiteral("dark"), QStringLiteral("light")};
inline constexpr char DEFAULT_MODE[] = "dark";
// Per-mode defaults, keyed by "dark" / "light".
inline const QHash<QString, QString> DEFAULT_ACCENTS = {
    {QStringLiteral("dark"), QStringLiteral("#e7e5de")},
    {QStringLiteral("light"), QStringLiteral("#211e18")}};
inline const QHash<QString, QString> DEFAULT_UPS = {
    {QStringLiteral("dark"), QStringLiteral("#3fbf8a")},
    {QStringLiteral("light"), QStringLiteral("#0e7a4a")}};
inline const QHash<QString, QString> DEFAULT_DOWNS = {
    {QStringLiteral("dark"), QStringLiteral("#ef6461")},
    {QStringLiteral("light"), QStringLiteral("#bf3a35")}};
inline constexpr char DEFAULT_FONT_FAMILY[] = "";
inline constexpr int DEFAULT_FONT_SIZE = 10;
inline constexpr int FONT_SIZE_MIN = 7;
inline constexpr int FONT_SIZE_MAX = 18;
inline constexpr std::pair<int, int> FONT_SIZE_RANGE{FONT_SIZE_MIN, FONT_SIZE_MAX};

// Built at start and rebuilt after a sign-in and on sign-out.
struct ClientSettings {
    QString api_url;        // server address, no trailing "/"
    QString session_token;  // unsealed token, empty when there is none
};

// The user's look, every field validated on read.
struct ThemeSettings {
    QString accent;       // "#rrggbb", lower case
    QString up;           // gain colour
    QString down;         // loss colour
    QString font_family;  // empty: the theme's automatic choice
    int font_size = DEFAULT_FONT_SIZE;  // 7..18
    QString mode = QStringLiteral("dark");  // "dark" or "light"
};

// One mode's colour triple.
struct ThemeColours {
    QString accent;
    QString up;
    QString down;
};

// The value's text trimmed and lower-cased when it is "dark" or "light"; else "dark".
QString normalise_mode(const QVariant& value);
// The value's text trimmed and lower-cased when it is "#" and six hex digits; else fallback.
QString normalise_hex(const QVariant& value, const QString& fallback);
// KEY=VALUE lines of a UTF-8 file; empty map when unreadable. Blank, "#" and "="-less lines
// are skipped; key and value are trimmed, then the value loses leading/trailing quotes.
QHash<QString, QString> parse_dotenv(const QString& path);
// A synced prefix and the pattern ^[A-Za-z0-9][A-Za-z0-9._/-]{0,63}$.
bool is_synced(const QString& key);
// Any synced or account-local prefix (no pattern).
bool is_account_scoped(const QString& key);
// Registers (or, with an empty function, clears) the process-wide preference sink. When
// `owner` is given and later destroyed, the sink is cleared at its next notification
// instead of being called.
void set_pref_sink(std::function<void()> sink, QObject* owner = nullptr);

// The settings store. setValue and remove write as QSettings does, then notify the sink
// for synced keys. Writes that must not schedule a push (the server's answer landing, the
// wipes, the push flag) call QSettings::setValue / QSettings::remove directly.
//
// The first time a process opens a store's file, before anything reads it, the file is made
// private (0600; the terminal's own settings folder 0700) and a file that cannot be settings
// text (binary or not UTF-8) is moved aside as "<file>.corrupt", so the store starts clean
// instead of rewriting the garbage; `take_settings_notice` then says so.
class AccountSettings : public QSettings {
public:
    AccountSettings(const QString& organisation, const QString& application,
                    QObject* parent = nullptr);
    // Opens a store in an explicit file (native INI format); used by tests and tools.
    explicit AccountSettings(const QString& file_name, QObject* parent = nullptr);

    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

    // Calls the sink when one is registered and `key` is synced.
    static void _notify(const QString& key);
};

// A new store for organisation "terminal", application "terminal-client".
std::unique_ptr<AccountSettings> open_qsettings();

// The file of the terminal's own store: $XDG_CONFIG_HOME (else ~/.config), then
// "terminal/terminal-client.conf".
QString default_settings_path();
// Whether bytes can be a settings file: UTF-8 text without NUL or other control characters
// (tabs and line ends aside). A file that fails is moved aside rather than read.
bool settings_text_readable(const QByteArray& bytes);
// The notice of a settings file moved aside at this start ("settings could not be read —
// …"), once: later calls answer empty until another file is moved aside.
QString take_settings_notice();
// Syncs the store and answers whether its file now holds what was written: false when the
// file cannot be written (a read-only folder, a full disk). QSettings keeps the first error
// it met for the life of the object; an earlier failure is not taken for this one when this
// sync replaced the file.
bool sync_settings(QSettings& store);
// The status-line text for a store whose file cannot be written.
QString settings_write_error(const QSettings& store);

// server/account as a whole number; none when absent or not a whole number.
std::optional<qint64> stored_account_id(AccountSettings* store = nullptr);
// Writes the id to server/account.
void remember_account(qint64 account_id, AccountSettings* store = nullptr);
// True unless server/prefs_dirty is absent, empty, 0, "0", "false" or "False".
bool prefs_dirty(AccountSettings* store = nullptr);
// true writes 1, false removes the key; neither notifies.
void set_prefs_dirty(bool dirty, AccountSettings* store = nullptr);
// Removes every account-scoped key without notifying; returns the removed keys.
QStringList forget_account_state(AccountSettings* store = nullptr);
// lang/effective trimmed; none when absent or empty.
std::optional<QString> stored_language(AccountSettings* store = nullptr);
// A non-empty code is written to lang/effective; an empty one removes it.
void remember_language(const QString& code, AccountSettings* store = nullptr);
// Every synced key present, with its stored value.
QVariantMap synced_prefs(AccountSettings* store = nullptr);
// Makes the local synced keys equal `prefs` without notifying: local synced keys absent
// from it are removed, its synced keys written, its other keys ignored.
void apply_synced_prefs(const QVariantMap& prefs, AccountSettings* store = nullptr);
// Removes server/url when present; answers whether it was.
bool forget_stored_url(AccountSettings* store = nullptr);
// The ClientSettings at start. `repository_root` is the folder searched for the
// development ".env" (default: the folder above app_root()); a packaged build never reads it.
// It is the three steps below in a row; the program itself runs the second off the GUI
// thread (session_read.h), so that the window paints before the Secret Service answers.
ClientSettings load_settings(const QString& repository_root = QString(),
                             AccountSettings* store = nullptr);

// The server address and the stored value of server/session, not opened yet.
struct StartSettings {
    QString api_url;
    QString stored_session;
};
StartSettings load_start_settings(const QString& repository_root = QString(),
                                  AccountSettings* store = nullptr);
// The token behind a stored session value. A token kept in clear by an earlier client is
// sealed as well (`legacy`, with the sealed form, or none when it cannot be sealed). Asks the
// Secret Service, which may take a while; touches no store, so it may run on any thread.
struct OpenedSession {
    QString token;
    bool legacy = false;
    std::optional<QString> sealed;
};
OpenedSession open_session(const QString& stored);
// Stores what opening found: a legacy token's sealed form replaces it, or the key is removed
// when it could not be sealed (the running process still uses the token). Nothing else.
void store_opened_session(const OpenedSession& opened, AccountSettings* store = nullptr);
// Stores the sealed token under server/session; when it cannot be sealed the key is
// removed instead (the token is never written in clear). Any previously sealed token is
// discarded. Answers whether a sealed (or empty) form was stored.
bool save_session(const QString& token, AccountSettings* store = nullptr);
// Removes server/session (and the secret it referred to).
void clear_session(AccountSettings* store = nullptr);
// base_key + "." + mode; in dark mode an absent suffixed key falls back to the legacy
// unsuffixed key; normalised with the fallback.
QString stored_colour(QSettings& store, const QString& base_key, const QString& mode,
                       const QString& fallback);
// The normalised mode's (accent, up, down) with that mode's defaults.
ThemeColours load_theme_colours(const QVariant& mode, AccountSettings* store = nullptr);
// Writes the three colours (normalised, mode defaults as fallback) to the suffixed keys;
// answers whether the settings file took them.
bool save_theme_colours(const QVariant& mode, const QString& accent, const QString& up,
                        const QString& down, AccountSettings* store = nullptr);
// The stored look, every field validated.
ThemeSettings load_theme_settings(AccountSettings* store = nullptr);
// Writes mode, the mode's colours, font family (trimmed) and size (clamped); answers
// whether the settings file took them.
bool save_theme_settings(const ThemeSettings& theme, AccountSettings* store = nullptr);
// The normalised mode's defaults, empty family, size 10.
ThemeSettings default_theme_settings(const QVariant& mode = QStringLiteral("dark"));
