/*
 * Stores function rows in a vector and finds them through a hash from upper-cased mnemonic to
 * vector position. register_ is the one place that changes either, so the two stay in step and
 * positions remain valid. The gate at the end uses no registry state: it judges a row against a
 * security's type.
 */
#include "shell/command/registry.h"

#include <algorithm>

#include "core/translation.h"

MnemonicRegistry REGISTRY;

void MnemonicRegistry::register_(const FunctionSpec& spec)
{
    const QString key = spec.mnemonic.toUpper();
    if (index_.contains(key))
        throw RegistrationError(QStringLiteral("mnemonic '%1' already registered").arg(key));
    if (!CATEGORIES.contains(spec.category))
        throw RegistrationError(
            QStringLiteral("unknown category '%1' for %2").arg(spec.category, key));
    // Both checks have passed by now, so a rejected row changes nothing. The size before the
    // append is the new row's position: 0 for the first, 1 for the second.
    index_.insert(key, rows_.size());
    rows_.push_back(spec);
}

const FunctionSpec* MnemonicRegistry::get(const QString& mnemonic) const
{
    const auto it = index_.constFind(mnemonic.toUpper());
    if (it == index_.constEnd()) return nullptr;
    // Points into the vector; a later register_ may reallocate it and leave the pointer dangling.
    return &rows_[it.value()];
}

QSet<QString> MnemonicRegistry::mnemonics() const
{
    QSet<QString> keys;
    keys.reserve(index_.size());
    for (auto it = index_.constBegin(); it != index_.constEnd(); ++it) keys.insert(it.key());
    return keys;
}

QList<FunctionSpec> MnemonicRegistry::specs() const
{
    QList<FunctionSpec> rows(rows_.begin(), rows_.end());
    // Sorts a copy, since reordering rows_ would break the positions held in index_.
    std::stable_sort(rows.begin(), rows.end(), [](const FunctionSpec& a, const FunctionSpec& b) {
        return a.mnemonic < b.mnemonic;
    });
    return rows;
}

std::optional<QString> unsupported_message(const FunctionSpec& spec,
                                           const std::optional<SecuritySummary>& security)
{
    const QString type = security ? security->type() : QString();
    if (!spec.supported_types || type.isEmpty() || spec.supported_types->contains(type))
        return std::nullopt;
    const auto plural = type_sets::TYPE_PLURALS.constFind(type);
    // For type "index" this is the translated "indices"; "commodity" has no plural entry and
    // becomes "commodity securities". Placeholders are filled after translation, so the text
    // looked up stays constant.
    const QString kind = plural != type_sets::TYPE_PLURALS.constEnd()
                             ? t(plural.value())
                             : t(QStringLiteral("{kind} securities"))
                                   .replace(QStringLiteral("{kind}"), type);
    return t(QStringLiteral("{mnemonic}: not available for {kind}"))
        .replace(QStringLiteral("{mnemonic}"), spec.mnemonic)
        .replace(QStringLiteral("{kind}"), kind);
}
