/*
 * Turns dock entries into the manifest's JSON text: manifest_text walks the list in order and each
 * entry builds its own object through to_json.
 */
#include "shell/panels/manifest_entry.h"

#include <nlohmann/json.hpp>

Json ManifestEntry::to_json() const
{
    Json object = Json::object();
    object["name"] = name.toStdString();
    object["mnemonic"] = mnemonic.toStdString();
    // The key is written even without a security, as null, so each object has the same four
    // members.
    object["security"] = security ? security->json() : Json(nullptr);
    Json list = Json::array();
    for (const QString& arg : args) list.push_back(arg.toStdString());
    object["args"] = std::move(list);
    return object;
}

QString manifest_text(const QList<ManifestEntry>& entries)
{
    Json list = Json::array();
    for (const ManifestEntry& entry : entries) list.push_back(entry.to_json());
    // ensure_ascii: the stored text stays 7-bit whatever the security names hold.
    return QString::fromStdString(list.dump(-1, ' ', true));
}
