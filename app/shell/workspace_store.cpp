/*
 * Keeps a workspace as one compact JSON object in a settings value and turns it back into a record
 * on demand. Writing is strict: a bad name or a failed sync throws. Reading is lenient: a bad
 * name, a missing key or a damaged value gives none, so listing skips it. Saving and deleting sync
 * at once and check the outcome before they report success. The manifest text is parsed apart from
 * that, when its functions or entries are asked for.
 */
#include "shell/workspace_store.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>

#include "core/app_clock.h"
#include "core/json.h"
#include "core/formatters.h"
#include "core/wire.h"

namespace {

const QRegularExpression& name_pattern()
{
    static const QRegularExpression re(QString::fromLatin1(WorkspaceStore::NAME_RE));
    return re;
}

// A whole number member: absent, null, blank text or zero give the fallback; an integer, an
// integral float or text of an integer within int give their value; anything else makes it
// unreadable.
std::optional<int> whole_member(const Json& object, const char* key, int fallback)
{
    const Json* v = wire::member(object, key);
    if (!v || v->is_null()) return fallback;
    // Tested before the number is read, so that blank text counts as absent and not as unreadable.
    if (const auto text = wire::text(*v); text && text->trimmed().isEmpty()) return fallback;
    const std::optional<qint64> value = wire::integer(*v);
    // 3000000000 fits qint64 but not int; it is refused here, as the cast below would change its
    // value.
    if (!value || *value < INT_MIN || *value > INT_MAX) return std::nullopt;
    return *value == 0 ? fallback : static_cast<int>(*value);
}

// The manifest's elements, or none when it is not JSON text of a list.
Json manifest_list(const QString& manifest)
{
    // A failed parse gives a discarded value, which is not an array, so broken text and a valid
    // non-list both end as an empty list.
    Json list = Json::parse(manifest.toStdString(), nullptr, /*allow_exceptions=*/false);
    return list.is_array() ? list : Json::array();
}

// The element's mnemonic; "?" when it has none (a number reads as its decimal text).
QString mnemonic_of(const Json& element)
{
    return wire::text_or_number(element, "mnemonic").value_or(QStringLiteral("?"));
}

}  // namespace

const QStringList WorkspaceStore::RESERVED = {QStringLiteral("DEL"), QStringLiteral("LIST"),
                                              QStringLiteral("SAVE"), QStringLiteral("DELETE")};

// With FORMAT at 1, a record marked 2 is still returned by get but answers false here.
bool Workspace::readable() const { return format <= WorkspaceStore::FORMAT; }

QStringList Workspace::functions() const
{
    QStringList out;
    for (const Json& element : manifest_list(manifest))
        if (element.is_object()) out.append(mnemonic_of(element));
    return out;
}

QList<QPair<QString, QString>> Workspace::entries() const
{
    QList<QPair<QString, QString>> out;
    for (const Json& element : manifest_list(manifest)) {
        if (!element.is_object()) continue;
        QString context;
        const Json* security = wire::object(element, "security");
        const QString symbol = security ? wire::text_or_empty(*security, "symbol") : QString();
        if (!symbol.isEmpty()) {
            context = symbol;
        } else {
            QStringList words;
            for (const Json& a : wire::list(element, "args")) words.append(wire_text(a));
            context = words.join(QLatin1Char(' '));
        }
        out.append({mnemonic_of(element), context});
    }
    return out;
}

QString WorkspaceStore::normalize(const QString& name)
{
    const QString clean = name.trimmed().toUpper();
    if (clean.isEmpty()) throw WorkspaceError(QStringLiteral("workspace needs a name"));
    // The reserved words match the name pattern too, so they need this test of their own.
    if (RESERVED.contains(clean))
        throw WorkspaceError(clean + QStringLiteral(" is a WKSP command, not a name"));
    if (!name_pattern().match(clean).hasMatch())
        throw WorkspaceError(clean + QStringLiteral(": names are 1-24 of A-Z, 0-9 and _"));
    return clean;
}

WorkspaceStore::WorkspaceStore(AccountSettings* store)
{
    if (!store) {
        // own_ holds the fallback store for as long as store_ points at it; a store passed in must
        // outlive this object.
        own_ = open_qsettings();
        store = own_.get();
    }
    store_ = store;
}

QString WorkspaceStore::key_of(const QString& upper_name)
{
    return QString::fromLatin1(GROUP) + QLatin1Char('/') + upper_name;
}

// Same cleaning as normalize, but a bad name gives none instead of an exception, and a reserved
// word is not refused.
std::optional<QString> WorkspaceStore::lookup_name(const QString& name)
{
    // The name becomes part of a settings key: text such as "A/B" or "../X" must never reach
    // another key, so only names a save could have written are looked up.
    const QString clean = name.trimmed().toUpper();
    if (!name_pattern().match(clean).hasMatch()) return std::nullopt;
    return clean;
}

QStringList WorkspaceStore::names() const
{
    // The group prefix stays in force until endGroup, so the group must be closed again here: get
    // and save use full keys on the same store.
    store_->beginGroup(QString::fromLatin1(GROUP));
    QStringList keys = store_->childKeys();
    store_->endGroup();
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::optional<Workspace> WorkspaceStore::get(const QString& name) const
{
    const auto clean = lookup_name(name);
    if (!clean) return std::nullopt;
    const QVariant value = store_->value(key_of(*clean));
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    const Json object = Json::parse(value.toString().toStdString(), nullptr, false);
    if (!object.is_object()) return std::nullopt;

    const std::optional<QString> manifest = wire::text(object, "manifest");
    const std::optional<QString> state = wire::text(object, "state");
    // Both texts are required, while a missing save time or client version has a substitute.
    if (!manifest || !state) return std::nullopt;
    const auto panels = whole_member(object, "panels", 0);
    // A record without a format counts as FORMAT, so it stays readable.
    const auto format = whole_member(object, "format", FORMAT);
    if (!panels || !format) return std::nullopt;

    Workspace ws;
    ws.name = *clean;
    ws.manifest = *manifest;
    ws.state = *state;
    ws.saved_at = wire::text_or_number(object, "saved_at").value_or(QString());
    ws.client_version = wire::text_or_number(object, "client_version").value_or(QString());
    if (ws.client_version.isEmpty()) ws.client_version = QStringLiteral("?");
    ws.panels = *panels;
    ws.format = *format;
    return ws;
}

QList<Workspace> WorkspaceStore::list() const
{
    QList<Workspace> out;
    for (const QString& name : names())
        if (auto ws = get(name)) out.append(std::move(*ws));
    return out;
}

Workspace WorkspaceStore::save(const QString& name, const QString& manifest, const QString& state,
                               int panels, const QString& client_version,
                               const std::optional<QDateTime>& saved_at)
{
    Workspace ws;
    // Comes first, so that a refused name throws before the store is touched.
    ws.name = normalize(name);
    ws.manifest = manifest;
    ws.state = state;
    // A time in another zone is converted: 12:00 UTC is kept as 14:00 on a machine two hours
    // ahead.
    ws.saved_at = saved_at.value_or(app_clock::now_local())
                      .toLocalTime()
                      .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    ws.client_version = client_version;
    ws.panels = panels;
    ws.format = FORMAT;

    Json object = Json::object();
    object["manifest"] = ws.manifest.toStdString();
    object["state"] = ws.state.toStdString();
    object["saved_at"] = ws.saved_at.toStdString();
    object["client_version"] = ws.client_version.toStdString();
    object["panels"] = ws.panels;
    object["format"] = ws.format;
    // Non-ASCII characters are written as escapes, and bytes that are not valid UTF-8 are
    // replaced, where the default would throw.
    store_->setValue(key_of(ws.name),
                     QString::fromStdString(
                         object.dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace)));
    if (!sync_settings(*store_))
        throw WorkspaceError(QStringLiteral("%1 not saved — %2").arg(ws.name, settings_write_error(*store_)));
    return ws;
}

bool WorkspaceStore::delete_(const QString& name)
{
    const auto clean = lookup_name(name);
    // The key list decides, not get, since get gives none for a damaged value as well and that one
    // could then not be removed.
    if (!clean || !names().contains(*clean)) return false;
    store_->remove(key_of(*clean));
    if (!sync_settings(*store_))
        throw WorkspaceError(QStringLiteral("%1 not deleted — %2").arg(*clean, settings_write_error(*store_)));
    return true;
}
