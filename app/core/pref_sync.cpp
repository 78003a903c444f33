/*
 * Keeps an account's synced preferences in step between the local store and the server. sign_in
 * starts a pull, and its answer goes to land, which either uploads the local bag or applies the
 * server's; local changes go through schedule_push, whose timer gathers them into one push. The
 * dirty flag in the store marks changes the server has not confirmed, epoch_ makes pull answers
 * from before a sign-out or account switch void, and writes_ shows whether a finished push still
 * covers the latest change. Callbacks hold a QPointer, since an answer can arrive after this
 * object has gone.
 */
#include "core/pref_sync.h"

#include <QLocale>
#include <QStringList>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "core/settings.h"
#include "core/wire.h"

namespace {

const QString KEY_ACCOUNT = QStringLiteral("server/account");

QString text_of(const QVariant& value)
{
    if (!value.isValid()) return QString();
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        return QString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QStringList parts;
        const QVariantList items = value.toList();
        for (const QVariant& item : items) parts.append(text_of(item));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    default:
        return value.toString();
    }
}

}  // namespace

// Signed and unsigned integers are kept apart so that values above the signed 64-bit range
// survive. A type not listed goes out as its text, which is empty if it has none.
Json jsonable(const QVariant& value)
{
    if (!value.isValid()) return Json(nullptr);
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        return Json(nullptr);
    case QMetaType::Bool:
        return Json(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return Json(static_cast<std::int64_t>(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return Json(static_cast<std::uint64_t>(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return Json(value.toDouble());
    case QMetaType::QString:
        return Json(value.toString().toStdString());
    case QMetaType::QByteArray:
        return Json(QString::fromUtf8(value.toByteArray()).toStdString());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        Json out = Json::array();
        const QVariantList items = value.toList();
        for (const QVariant& item : items) out.push_back(jsonable(item));
        return out;
    }
    default:
        return Json(value.toString().toStdString());
    }
}

// An object is kept as its JSON text, so jsonable would send it back as a string and not as an
// object. Null becomes an invalid QVariant.
QVariant from_json(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return QString::fromStdString(value.get<std::string>());
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return QVariant::fromValue(static_cast<qlonglong>(value.get<std::int64_t>()));
    case Json::value_t::number_unsigned:
        return QVariant::fromValue(static_cast<qulonglong>(value.get<std::uint64_t>()));
    case Json::value_t::number_float:
        return value.get<double>();
    case Json::value_t::array: {
        QVariantList items;
        for (const Json& item : value) items.append(from_json(item));
        return items;
    }
    case Json::value_t::object:
        return QString::fromStdString(value.dump());
    default:
        return QVariant();
    }
}

QMap<QString, QString> as_text(const QVariantMap& bag)
{
    QMap<QString, QString> out;
    for (auto it = bag.cbegin(); it != bag.cend(); ++it) out.insert(it.key(), text_of(it.value()));
    return out;
}

// Server keys that are not synced here are left out, or they would count as a change every time.
// Comparing text lets a local int 12 match a 12 that from_json returned as an unsigned 64-bit
// number.
bool differs(const QVariantMap& local, const QVariantMap& arrived)
{
    QVariantMap known;
    for (auto it = arrived.cbegin(); it != arrived.cend(); ++it) {
        if (is_synced(it.key())) known.insert(it.key(), it.value());
    }
    return as_text(local) != as_text(known);
}

PreferenceSync::PreferenceSync(ApiClient& api, AccountSettings* store, QObject* parent)
    : QObject(parent), id_(QStringLiteral("prefs:")), api_(&api), store_(store),
      push_timer_(new QTimer(this))
{
    push_timer_->setSingleShot(true);
    push_timer_->setInterval(PUSH_DELAY_MS);
    connect(push_timer_, &QTimer::timeout, this, &PreferenceSync::push);
    api.register_(*this);
}

PreferenceSync::~PreferenceSync()
{
    if (api_) api_->unregister(panel_id());
}

bool PreferenceSync::sign_in(qint64 account_id, AppliedFn on_applied)
{
    // Has to be read before remember_account replaces it. With no stored id this is not a switch,
    // so the preferences already on this machine may seed the account; with 7 stored and 9 signing
    // in, they are wiped and may not.
    const std::optional<qint64> stored = stored_account_id(store_);
    const bool switched = stored.has_value() && *stored != account_id;
    if (switched) {
        // A push still pending carries the previous person's bag (or, after the wipe, an
        // empty one): it must not reach the new account.
        push_timer_->stop();
        ++epoch_;
        forget_account_state(store_);
        set_prefs_dirty(false, store_);
    }
    remember_account(account_id, store_);
    pull(!switched, std::move(on_applied));
    return switched;
}

void PreferenceSync::sign_out()
{
    // First: a push firing after the wipe would upload an empty bag and clear the account's
    // preferences on the server.
    push_timer_->stop();
    ++epoch_;
    forget_account_state(store_);
    set_prefs_dirty(false, store_);
    std::unique_ptr<AccountSettings> own;
    // Without a store passed in, one is opened for this call and `own` keeps it alive until the
    // end of the function.
    AccountSettings* s = store_;
    if (!s) {
        own = open_qsettings();
        s = own.get();
    }
    // The qualified name calls QSettings' own remove, whatever AccountSettings declares under that
    // name.
    s->QSettings::remove(KEY_ACCOUNT);
    s->sync();
}

void PreferenceSync::pull(bool seed_from_local, AppliedFn on_applied)
{
    if (!api_) return;
    QPointer<PreferenceSync> self(this);
    // Copied into the callback, so that it can be compared with the value at the time of the
    // answer. on_applied does not run for an outdated answer or after an error.
    const quint64 epoch = epoch_;
    api_->get(
        *this, QString::fromLatin1(PREFS_PATH),
        [self, epoch, seed_from_local, on_applied = std::move(on_applied)](const Json& answer) {
            // An answer for an account that has since been signed out or replaced would
            // bring its preferences back into the store.
            if (!self || self->epoch_ != epoch) return;
            self->land(answer, seed_from_local, on_applied);
        },
        [self](const ApiError& error) {
            if (self) self->_shrug(error);
        });
}

void PreferenceSync::land(const Json& answer, bool seed_from_local, const AppliedFn& on_applied)
{
    QVariantMap server;
    if (const Json* prefs = wire::object(answer, "prefs")) {
        for (auto it = prefs->begin(); it != prefs->end(); ++it)
            server.insert(QString::fromStdString(it.key()), from_json(it.value()));
    }
    // Read before apply_synced_prefs changes the store, because `differs` needs the bag as it was.
    const QVariantMap local = synced_prefs(store_);
    const bool dirty = prefs_dirty(store_);
    bool changed = false;
    // Example: with a local bag, no dirty flag and an empty server, a sign-in to the same account
    // pushes, while a sign-in after a switch applies the empty bag. An empty local bag is not
    // pushed here even when dirty.
    if (!local.isEmpty() && (dirty || (server.isEmpty() && seed_from_local))) {
        // A change the server never received, or a look this machine already had for an
        // account that never pushed: the local bag overwrites the server's.
        push();
    } else {
        apply_synced_prefs(server, store_);
        changed = differs(local, server);
    }
    // When the local bag won, the callback still gets the server's bag, with `changed` false.
    if (on_applied) on_applied(server, changed);
}

void PreferenceSync::schedule_push()
{
    // The count and the flag are set before any upload, so a push that fails or never fires leaves
    // the flag for the next land to act on. Starting a running timer restarts it, so a burst of
    // changes ends in one push after the last of them.
    ++writes_;
    set_prefs_dirty(true, store_);
    push_timer_->start();
}

void PreferenceSync::push()
{
    // land and flush call this directly; without the stop, a waiting timer would send the same bag
    // again.
    push_timer_->stop();
    if (!api_) return;
    Json bag = Json::object();
    const QVariantMap local = synced_prefs(store_);
    for (auto it = local.cbegin(); it != local.cend(); ++it)
        bag[it.key().toStdString()] = jsonable(it.value());
    Json body = Json::object();
    body["prefs"] = std::move(bag);
    QPointer<PreferenceSync> self(this);
    // Taken together with the bag. Example: the bag leaves at count 3 and a further change makes
    // it 4; _pushed then sees 3 against 4 and keeps the dirty flag.
    const quint64 write_count = writes_;
    ++in_flight_;
    api_->put(
        *this, QString::fromLatin1(PREFS_PATH), body,
        [self, write_count](const Json& answer) {
            if (!self) return;
            --self->in_flight_;
            self->_pushed(answer, write_count);
        },
        [self](const ApiError& error) {
            if (!self) return;
            --self->in_flight_;
            self->_shrug(error);
        });
}

void PreferenceSync::flush()
{
    // Only sends a waiting push early; it does not wait for the answer.
    if (push_timer_->isActive()) push();
}

bool PreferenceSync::push_pending() const
{
    return push_timer_->isActive();
}

void PreferenceSync::_pushed(const Json& /*answer*/, quint64 write_count)
{
    // A synced write made after this bag was collected is not on the server yet: keep the
    // flag so that write still wins if its own push never completes.
    if (write_count != writes_ || push_timer_->isActive()) return;
    set_prefs_dirty(false, store_);
}

// Doing nothing is enough: after a failed push the dirty flag stays set, so the next answered pull
// uploads the local bag again.
void PreferenceSync::_shrug(const ApiError& /*error*/) {}

void PreferenceSync::set_push_delay_for_testing(int ms)
{
    push_timer_->setInterval(ms);
}
