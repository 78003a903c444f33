/*
 * Reads and writes the client's settings through a QSettings subclass, after readying the settings
 * file for its first use. Most functions take an optional store and wrap it in Store, which opens
 * the default one when none is given. AccountSettings::setValue() and remove() tell a process-wide
 * sink about keys that pass is_synced(), while quiet_set() and quiet_remove() go past it. The
 * session moves in three steps: load_start_settings() reads the stored form, open_session() opens
 * it without touching a store, and store_opened_session() writes back what changed, which lets the
 * middle step run on another thread.
 */
#include "core/settings.h"

#include "core/resources.h"
#include "core/session_seal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// These names are the file format: a renamed key leaves its stored value unread.
const QString KEY_SESSION = QStringLiteral("server/session");
const QString KEY_ACCOUNT = QStringLiteral("server/account");
const QString KEY_PREFS_DIRTY = QStringLiteral("server/prefs_dirty");
const QString KEY_URL = QStringLiteral("server/url");
const QString KEY_LANGUAGE = QStringLiteral("lang/effective");
const QString KEY_MODE = QStringLiteral("theme/mode");
// The three colour keys are base names. A mode is appended on writing, as in "theme/accent.dark";
// the bare name is still read for dark mode by stored_colour().
const QString KEY_ACCENT = QStringLiteral("theme/accent");
const QString KEY_UP = QStringLiteral("theme/up");
const QString KEY_DOWN = QStringLiteral("theme/down");
const QString KEY_FONT_FAMILY = QStringLiteral("theme/font_family");
const QString KEY_FONT_SIZE = QStringLiteral("theme/font_size");

// The process-wide preference sink. `has_owner` tells a sink registered without an owner
// apart from one whose owner has since been destroyed (both leave `owner` null).
struct PrefSink {
    std::function<void()> call;
    // A QPointer turns null by itself when the owner is destroyed, which _notify() checks before
    // calling.
    QPointer<QObject> owner;
    bool has_owner = false;
};

PrefSink& pref_sink()
{
    static PrefSink sink;
    return sink;
}

// A store to work on: the caller's, or one opened for this call.
class Store {
public:
    // A given store is borrowed and has to outlive this object; one opened here closes with it.
    // Functions that call each other pass `&*s` on, so a whole operation works on one store.
    explicit Store(AccountSettings* given)
    {
        if (given) {
            store_ = given;
        } else {
            owned_ = open_qsettings();
            store_ = owned_.get();
        }
    }
    AccountSettings* operator->() const { return store_; }
    AccountSettings& operator*() const { return *store_; }

private:
    std::unique_ptr<AccountSettings> owned_;
    AccountSettings* store_ = nullptr;
};

// Writes that must not tell the sink.
void quiet_set(AccountSettings& store, const QString& key, const QVariant& value)
{
    // The qualified name skips AccountSettings::setValue() and with it _notify().
    store.QSettings::setValue(key, value);
}

void quiet_remove(AccountSettings& store, const QString& key)
{
    store.QSettings::remove(key);
}

// The text of a value that holds text; a null QString for anything else (numbers, lists,
// absent values), so that only stored text can pass the validators.
QString text_of(const QVariant& value)
{
    // The type is checked first because toString() would also turn a number such as 5 into text.
    const int type = value.typeId();
    if (type == QMetaType::QString)
        return value.toString();
    if (type == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    return QString();
}

// A mode without an entry of its own gets the dark value.
QString mode_default(const QHash<QString, QString>& defaults, const QString& mode)
{
    return defaults.value(mode, defaults.value(QStringLiteral("dark")));
}

int clamp_font_size(int size)
{
    return std::clamp(size, FONT_SIZE_MIN, FONT_SIZE_MAX);
}

// Filled by prepare_store_file() and emptied by take_settings_notice(). It holds one message, so a
// later one replaces an unread one.
QString& settings_notice()
{
    static QString notice;
    return notice;
}

// Creates a missing folder (and missing parents) with owner-only access; with `tighten`, an
// existing folder of ours is also taken to 0700.
void make_private_folder(const QString& dir, bool tighten)
{
    const QByteArray native = QFile::encodeName(QDir::cleanPath(dir));
    // Visits each parent in turn: "/a/b" gives "/a", then "/a/b". Starting at 1 keeps the leading
    // slash from yielding an empty prefix.
    for (qsizetype i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native.at(i) != '/') continue;
        const QByteArray prefix = native.left(i);
        struct stat st {};
        if (::stat(prefix.constData(), &st) == 0) continue;
        // When one level cannot be made, the levels below it cannot either, so the walk ends here.
        if (::mkdir(prefix.constData(), 0700) != 0) return;
    }
    struct stat st {};
    // A mode of 0755 has 055 in the group and other bits and is tightened; 0700 has none and is
    // left alone. Folders of another user are not touched.
    if (tighten && ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) != 0)
        ::chmod(native.constData(), 0700);
}

// Readies a store's file before the first QSettings of this process reads it: an unreadable
// file is moved aside, and the file is made to exist with owner-only access (QSettings
// replaces it through a save file that keeps the mode of the file it replaces). `own_folder`
// also takes the folder to 0700 (the terminal's own folder, never a caller's).
void prepare_store_file(const QString& path, bool own_folder)
{
    static QSet<QString> prepared;
    // Absolute and cleaned, so that different spellings of one path count as the same file.
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (file.isEmpty() || prepared.contains(file)) return;
    // Marked before the work starts: a file whose preparation fails is not tried again in this
    // process.
    prepared.insert(file);

    make_private_folder(QFileInfo(file).absolutePath(), own_folder);
    const QByteArray native = QFile::encodeName(file);
    struct stat st {};
    // lstat() does not follow a symbolic link, so a linked settings file is neither read here nor
    // moved aside.
    if (::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        QFile existing(file);
        if (existing.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = existing.readAll();
            existing.close();
            if (!settings_text_readable(bytes)) {
                // Kept once, for whoever wants to look: an older copy is replaced.
                const QString aside = file + QStringLiteral(".corrupt");
                const QByteArray aside_native = QFile::encodeName(aside);
                ::unlink(aside_native.constData());
                // The notice is set only when the move succeeded; otherwise the file stays where
                // it is.
                if (::rename(native.constData(), aside_native.constData()) == 0) {
                    ::chmod(aside_native.constData(), 0600);
                    settings_notice() =
                        QStringLiteral("settings could not be read — moved aside as %1; starting with clean settings")
                            .arg(aside);
                }
            }
        }
    }
    // Creates a missing file and leaves existing content alone, as there is no O_TRUNC. O_NOFOLLOW
    // refuses a link in the last place of the path. Read access is enough for the fchmod() below.
    const int fd = ::open(native.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    struct stat now {};
    // Checked through the descriptor, so the file examined is the one whose mode changes, even if
    // the name is replaced meanwhile.
    if (::fstat(fd, &now) == 0 && S_ISREG(now.st_mode) && now.st_uid == ::geteuid() && (now.st_mode & 077) != 0)
        ::fchmod(fd, 0600);
    ::close(fd);
}

// The organisation, after readying the default store's file (for the base constructor).
const QString& prepared_default(const QString& organisation, const QString& application)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!base.isEmpty()) {
        const QString folder = QDir(base).filePath(organisation);
        prepare_store_file(QDir(folder).filePath(application + QStringLiteral(".conf")), true);
    }
    // Refers to the caller's argument, which has to live until the base constructor has used it.
    return organisation;
}

// The folder belongs to whoever chose the path, so its mode is kept.
const QString& prepared_file(const QString& file_name)
{
    prepare_store_file(file_name, false);
    return file_name;
}

}  // namespace

// Builds the same path that prepared_default() readies, and the two must stay in step. Nothing is
// created or read here.
QString default_settings_path()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir::cleanPath(base + u'/' + QString::fromLatin1(SETTINGS_ORGANISATION) + u'/' +
                          QString::fromLatin1(SETTINGS_APPLICATION) + QStringLiteral(".conf"));
}

bool settings_text_readable(const QByteArray& bytes)
{
    for (const char c : bytes) {
        // char may be signed: byte 0xC3 would then be negative and pass for a control character
        // below 0x20.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7f) return false;
    }
    // Stateless makes a sequence cut off at the end an error, instead of leaving it waiting for
    // more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() answers a lazy result; converting it to a QString is what runs the decoder, and
    // hasError() means nothing before that.
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text)
    return !decoder.hasError();
}

QString take_settings_notice()
{
    QString notice;
    // Taking the notice empties it, so it is reported once.
    std::swap(notice, settings_notice());
    return notice;
}

bool sync_settings(QSettings& store)
{
    const QByteArray native = QFile::encodeName(store.fileName());
    struct stat before {};
    // Noted before the sync, to be compared with the file afterwards.
    const bool existed = ::stat(native.constData(), &before) == 0;
    store.sync();
    if (store.status() == QSettings::NoError) return true;
    // The status keeps the first error of the object's life: this sync wrote the file when it
    // replaced it (the save file is renamed over the old one).
    struct stat after {};
    if (::stat(native.constData(), &after) != 0) return false;
    // A new file, or a change of inode, time or size, shows that this sync wrote. Renaming a save
    // file over the old one normally changes the inode.
    return !existed || after.st_ino != before.st_ino || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
           after.st_mtim.tv_nsec != before.st_mtim.tv_nsec || after.st_size != before.st_size;
}

QString settings_write_error(const QSettings& store)
{
    return QStringLiteral("settings cannot be written: %1").arg(store.fileName());
}

// " Dark " becomes "dark"; an unknown word, a number or an absent value gives the default mode.
QString normalise_mode(const QVariant& value)
{
    const QString text = text_of(value).trimmed().toLower();
    if (THEME_MODES.contains(text))
        return text;
    return QString::fromLatin1(DEFAULT_MODE);
}

// "#ABCDEF" becomes "#abcdef", while the short form "#abc" gives the fallback. The fallback itself
// is returned unchecked.
QString normalise_hex(const QVariant& value, const QString& fallback)
{
    static const QRegularExpression hex(
        QRegularExpression::anchoredPattern(QStringLiteral("#[0-9a-fA-F]{6}")));
    const QString text = text_of(value).trimmed();
    if (hex.match(text).hasMatch())
        return text.toLower();
    return fallback;
}

// A missing or unreadable file gives an empty result, and a repeated key keeps its last value.
QHash<QString, QString> parse_dotenv(const QString& path)
{
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    const QString text = QString::fromUtf8(file.readAll());
    const auto is_quote = [](QChar c) { return c == u'"' || c == u'\''; };
    for (const QString& raw : text.split(u'\n')) {
        // Trimming also takes off the carriage return of Windows line ends.
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // The first "=" divides the line, so A=b=c gives key A with value b=c.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        qsizetype start = 0;
        qsizetype end = value.size();
        // Quotes of either kind are stripped from both ends, however many there are and whether or
        // not they pair up. The bound lets a value made of quotes alone end up empty.
        while (start < end && is_quote(value.at(start)))
            ++start;
        while (end > start && is_quote(value.at(end - 1)))
            --end;
        values.insert(key, value.mid(start, end - start));
    }
    return values;
}

// A key needs a synced prefix and the right form: a letter or digit, then up to 63 more
// characters, 64 in all.
bool is_synced(const QString& key)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9._/-]{0,63}")));
    const bool prefixed = std::any_of(SYNCED_PREFIXES.cbegin(), SYNCED_PREFIXES.cend(),
                                      [&](const QString& p) { return key.startsWith(p); });
    return prefixed && pattern.match(key).hasMatch();
}

// Wider than is_synced(): it adds the local prefixes and does not check the key's form, so
// forgetting an account also removes keys that would not be synced.
bool is_account_scoped(const QString& key)
{
    const auto starts = [&](const QString& p) { return key.startsWith(p); };
    return std::any_of(SYNCED_PREFIXES.cbegin(), SYNCED_PREFIXES.cend(), starts) ||
           std::any_of(LOCAL_ACCOUNT_PREFIXES.cbegin(), LOCAL_ACCOUNT_PREFIXES.cend(), starts);
}

// An empty function clears the sink, whatever owner is passed.
void set_pref_sink(std::function<void()> sink, QObject* owner)
{
    PrefSink& current = pref_sink();
    current.call = std::move(sink);
    // Tests current.call, because `sink` has already been moved from.
    current.owner = current.call ? owner : nullptr;
    current.has_owner = current.call && owner != nullptr;
}

// The file is readied inside the base constructor's argument, since QSettings reads it while being
// constructed and the body here would run too late.
AccountSettings::AccountSettings(const QString& organisation, const QString& application,
                                 QObject* parent)
    : QSettings(prepared_default(organisation, application), application, parent)
{
}

AccountSettings::AccountSettings(const QString& file_name, QObject* parent)
    : QSettings(prepared_file(file_name), QSettings::NativeFormat, parent)
{
}

// Hides the base method, which is not virtual: a call through a plain QSettings reference would
// not reach the sink. The value is set first, so the sink already sees it.
void AccountSettings::setValue(const QString& key, const QVariant& value)
{
    QSettings::setValue(key, value);
    _notify(key);
}

// QSettings also removes the keys below `key`, but the sink is told at most once, judged by `key`
// itself.
void AccountSettings::remove(const QString& key)
{
    QSettings::remove(key);
    _notify(key);
}

void AccountSettings::_notify(const QString& key)
{
    PrefSink& sink = pref_sink();
    if (!sink.call || !is_synced(key))
        return;
    // The callback may use its destroyed owner, so it is dropped instead of called.
    if (sink.has_owner && sink.owner.isNull()) {
        sink = PrefSink{};
        return;
    }
    // Call a copy: the sink may replace or clear itself while it runs.
    const std::function<void()> call = sink.call;
    call();
}

std::unique_ptr<AccountSettings> open_qsettings()
{
    return std::make_unique<AccountSettings>(QString::fromLatin1(SETTINGS_ORGANISATION),
                                             QString::fromLatin1(SETTINGS_APPLICATION));
}

std::optional<qint64> stored_account_id(AccountSettings* store)
{
    Store s(store);
    const QVariant value = s->value(KEY_ACCOUNT);
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    qint64 id = 0;
    // A number set in this process is still an integer, while one read back from the settings file
    // arrives as text, so both forms are accepted. Other types give a null text, which fails to
    // parse.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        id = value.toLongLong(&ok);
        break;
    default:
        id = text_of(value).trimmed().toLongLong(&ok);
        break;
    }
    if (!ok)
        return std::nullopt;
    return id;
}

void remember_account(qint64 account_id, AccountSettings* store)
{
    Store s(store);
    quiet_set(*s, KEY_ACCOUNT, account_id);
    s->sync();
}

bool prefs_dirty(AccountSettings* store)
{
    Store s(store);
    const QVariant value = s->value(KEY_PREFS_DIRTY);
    if (!value.isValid())
        return false;
    const QString text = value.toString();
    // The stored 1 reads as "1" and counts as dirty, as does any text outside this list.
    return !(text.isEmpty() || text == u"0" || text == u"false" || text == u"False");
}

void set_prefs_dirty(bool dirty, AccountSettings* store)
{
    Store s(store);
    // A clean state is stored as an absent key, which prefs_dirty() reads as false.
    if (dirty)
        quiet_set(*s, KEY_PREFS_DIRTY, 1);
    else
        quiet_remove(*s, KEY_PREFS_DIRTY);
    s->sync();
}

QStringList forget_account_state(AccountSettings* store)
{
    Store s(store);
    QStringList removed;
    // The list is taken before the first removal, so the loop does not depend on a store that
    // changes under it.
    const QStringList keys = s->allKeys();
    for (const QString& key : keys) {
        if (is_account_scoped(key)) {
            quiet_remove(*s, key);
            removed.append(key);
        }
    }
    s->sync();
    return removed;
}

std::optional<QString> stored_language(AccountSettings* store)
{
    Store s(store);
    const QString code = s->value(KEY_LANGUAGE).toString().trimmed();
    if (code.isEmpty())
        return std::nullopt;
    return code;
}

// A blank code removes the key without telling the sink; any other goes through the notifying
// setter.
void remember_language(const QString& code, AccountSettings* store)
{
    Store s(store);
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        quiet_remove(*s, KEY_LANGUAGE);
    else
        s->setValue(KEY_LANGUAGE, trimmed);
    s->sync();
}

QVariantMap synced_prefs(AccountSettings* store)
{
    Store s(store);
    QVariantMap prefs;
    const QStringList keys = s->allKeys();
    for (const QString& key : keys) {
        if (is_synced(key))
            prefs.insert(key, s->value(key));
    }
    return prefs;
}

// Makes the synced part of the store equal to `prefs`: with a and b stored, and b and c given, a
// is removed, b overwritten and c added. Keys that fail is_synced() are left alone on both sides.
// The quiet writes keep the sink from treating this as changes to pass on.
void apply_synced_prefs(const QVariantMap& prefs, AccountSettings* store)
{
    Store s(store);
    const QStringList keys = s->allKeys();
    for (const QString& key : keys) {
        if (is_synced(key) && !prefs.contains(key))
            quiet_remove(*s, key);
    }
    for (auto it = prefs.cbegin(); it != prefs.cend(); ++it) {
        if (is_synced(it.key()))
            quiet_set(*s, it.key(), it.value());
    }
    s->sync();
}

bool forget_stored_url(AccountSettings* store)
{
    Store s(store);
    if (!s->contains(KEY_URL))
        return false;
    quiet_remove(*s, KEY_URL);
    s->sync();
    return true;
}

StartSettings load_start_settings(const QString& repository_root, AccountSettings* store)
{
    Store s(store);
    // A stored address has no part in the choice below and is removed on each start.
    forget_stored_url(&*s);
    // Still the stored form; the Secret Service is not asked here.
    const QString stored = s->value(KEY_SESSION).toString();

    QHash<QString, QString> dotenv;
    if (!packaged_build()) {
        const QString root = repository_root.isEmpty()
                                 ? QDir::cleanPath(app_root() + QStringLiteral("/.."))
                                 : repository_root;
        dotenv = parse_dotenv(QDir(root).filePath(QStringLiteral(".env")));
    }

    // The environment comes first, then the .env file, then the built-in default. A variable set
    // to nothing counts as unset.
    QString url = qEnvironmentVariable("TERMINAL_API_URL");
    if (url.isEmpty())
        url = dotenv.value(QStringLiteral("TERMINAL_API_URL"));
    if (url.isEmpty())
        url = QString::fromLatin1(DEFAULT_API_URL);
    // A loop, so that an address ending in "//" loses both slashes.
    while (url.endsWith(u'/'))
        url.chop(1);
    return StartSettings{url, stored};
}

// Uses no store, which is what lets SessionRead run it on its own thread.
OpenedSession open_session(const QString& stored)
{
    OpenedSession opened;
    if (stored.isEmpty())
        return opened;
    // For a token in clear this returns the stored text itself, which is then what gets sealed
    // below.
    opened.token = session_seal::unprotect(stored);
    // A token kept in clear by an earlier client is sealed at once.
    if (session_seal::is_legacy_plain(stored)) {
        // Set even when sealing fails: legacy without a sealed value tells store_opened_session()
        // to remove the clear token.
        opened.legacy = true;
        opened.sealed = session_seal::protect(opened.token);
    }
    return opened;
}

// Anything but a legacy token leaves the store untouched, so a handle that could not be opened now
// can be tried again at the next start.
void store_opened_session(const OpenedSession& opened, AccountSettings* store)
{
    if (!opened.legacy)
        return;
    Store s(store);
    // Dropped from the store when it cannot be sealed; the running process still uses it.
    if (opened.sealed)
        quiet_set(*s, KEY_SESSION, *opened.sealed);
    else
        quiet_remove(*s, KEY_SESSION);
    s->sync();
}

// Runs all three session steps on the calling thread, which waits for the Secret Service.
ClientSettings load_settings(const QString& repository_root, AccountSettings* store)
{
    Store s(store);
    const StartSettings start = load_start_settings(repository_root, &*s);
    const OpenedSession opened = open_session(start.stored_session);
    store_opened_session(opened, &*s);
    return ClientSettings{start.api_url, opened.token};
}

bool save_session(const QString& token, AccountSettings* store)
{
    Store s(store);
    // Read before it is overwritten, as it is the one way back to the old item.
    const QString previous = s->value(KEY_SESSION).toString();
    const std::optional<QString> sealed = session_seal::protect(token);
    if (sealed)
        quiet_set(*s, KEY_SESSION, *sealed);
    else
        quiet_remove(*s, KEY_SESSION);
    // The store lets go of the old handle before its item is deleted below, so in this order the
    // file is not left naming an item that is gone.
    s->sync();
    if (!previous.isEmpty() && (!sealed || previous != *sealed))
        session_seal::discard(previous);
    // A secret whose handle the store has lost (a deleted or reset settings file) would stay
    // in the keyring for good: a sign-in removes every one but its own.
    if (sealed && !sealed->isEmpty())
        session_seal::discard_all_but(*sealed);
    // False means the token was not kept. The previous session has been removed in that case too.
    // An empty token counts as kept.
    return sealed.has_value();
}

// Follows the order of save_session(): the handle leaves the store, then the item is deleted. An
// empty previous value needs no deletion.
void clear_session(AccountSettings* store)
{
    Store s(store);
    const QString previous = s->value(KEY_SESSION).toString();
    quiet_remove(*s, KEY_SESSION);
    s->sync();
    session_seal::discard(previous);
}

// The key for the mode wins, even if its value turns out invalid and gives the fallback. The bare
// key serves dark alone: with just "theme/accent" stored, light mode gets the fallback.
QString stored_colour(QSettings& store, const QString& base_key, const QString& mode,
                       const QString& fallback)
{
    const QString key = base_key + u'.' + mode;
    QVariant value;
    if (store.contains(key))
        value = store.value(key);
    else if (mode == u"dark" && store.contains(base_key))
        value = store.value(base_key);
    return normalise_hex(value, fallback);
}

ThemeColours load_theme_colours(const QVariant& mode, AccountSettings* store)
{
    Store s(store);
    const QString m = normalise_mode(mode);
    return ThemeColours{
        stored_colour(*s, KEY_ACCENT, m, mode_default(DEFAULT_ACCENTS, m)),
        stored_colour(*s, KEY_UP, m, mode_default(DEFAULT_UPS, m)),
        stored_colour(*s, KEY_DOWN, m, mode_default(DEFAULT_DOWNS, m)),
    };
}

// Each colour is checked before it is written, so an invalid one is stored as the default of its
// mode.
bool save_theme_colours(const QVariant& mode, const QString& accent, const QString& up,
                        const QString& down, AccountSettings* store)
{
    Store s(store);
    const QString m = normalise_mode(mode);
    const QString suffix = u'.' + m;
    s->setValue(KEY_ACCENT + suffix, normalise_hex(accent, mode_default(DEFAULT_ACCENTS, m)));
    s->setValue(KEY_UP + suffix, normalise_hex(up, mode_default(DEFAULT_UPS, m)));
    s->setValue(KEY_DOWN + suffix, normalise_hex(down, mode_default(DEFAULT_DOWNS, m)));
    return sync_settings(*s);
}

ThemeSettings load_theme_settings(AccountSettings* store)
{
    Store s(store);
    ThemeSettings theme;
    // Settled first, because the colours are looked up under this mode.
    theme.mode = normalise_mode(s->value(KEY_MODE));
    const ThemeColours colours = load_theme_colours(theme.mode, &*s);
    theme.accent = colours.accent;
    theme.up = colours.up;
    theme.down = colours.down;
    theme.font_family = s->value(KEY_FONT_FAMILY).toString().trimmed();

    const QVariant size = s->value(KEY_FONT_SIZE);
    bool ok = false;
    int points = 0;
    // Limited to ±1000 before the cast, so a 64-bit value such as 5000000000 cannot wrap around in
    // an int; clamp_font_size() then applies the real range.
    if (size.typeId() == QMetaType::Int || size.typeId() == QMetaType::LongLong)
        points = static_cast<int>(std::clamp<qint64>(size.toLongLong(&ok), -1000, 1000));
    else
        points = text_of(size).trimmed().toInt(&ok);
    // A size out of range takes the nearest limit, while one that cannot be read takes the
    // default.
    theme.font_size = ok ? clamp_font_size(points) : DEFAULT_FONT_SIZE;
    return theme;
}

bool save_theme_settings(const ThemeSettings& theme, AccountSettings* store)
{
    Store s(store);
    const QString m = normalise_mode(theme.mode);
    s->setValue(KEY_MODE, m);
    const bool colours = save_theme_colours(m, theme.accent, theme.up, theme.down, &*s);
    s->setValue(KEY_FONT_FAMILY, theme.font_family.trimmed());
    s->setValue(KEY_FONT_SIZE, clamp_font_size(theme.font_size));
    // The sync stands first in the &&, so the font values are written even when saving the colours
    // failed.
    return sync_settings(*s) && colours;
}

// Reads no store: the mode passed in picks the colours.
ThemeSettings default_theme_settings(const QVariant& mode)
{
    const QString m = normalise_mode(mode);
    ThemeSettings theme;
    theme.mode = m;
    theme.accent = mode_default(DEFAULT_ACCENTS, m);
    theme.up = mode_default(DEFAULT_UPS, m);
    theme.down = mode_default(DEFAULT_DOWNS, m);
    theme.font_family = QString::fromLatin1(DEFAULT_FONT_FAMILY);
    theme.font_size = DEFAULT_FONT_SIZE;
    return theme;
}
