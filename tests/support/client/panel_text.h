#pragma once
// What a panel's status line and figure ribbon tell a test, as they tell the user.
#include <QGridLayout>
#include <QLabel>
#include <QObject>
#include <QString>
#include <QWidget>

#include "widgets/blocks.h"
#include "widgets/stat_ribbon.h"

// Whether the status line has left "loading…": every request of the panel's last load has
// answered or failed (a panel that loads several parts keeps the word while one is out).
inline bool load_settled(const QLabel* status)
{
    return !status->text().contains(QStringLiteral("loading…"));
}

// Whether the status line tells of a load that has landed: it says something, and no longer
// "loading…" (an answer's summary or a failure).
inline bool load_landed(const QLabel* status)
{
    return !status->text().isEmpty() && load_settled(status);
}

// The value the panel's ribbon shows under `key` (matched as shown, upper-cased); a null
// string when the panel has no ribbon or the ribbon no such cell.
inline QString ribbon_value(const QObject& panel, const QString& key)
{
    const auto* ribbon = panel.findChild<const StatRibbon*>();
    if (!ribbon) return {};
    for (const auto& [shown, value] : ribbon->cells())
        if (shown == key.toUpper()) return value;
    return {};
}

// The (key, value) labels of the key-value grids (widgets/blocks.h: kv_box, kv_grid) inside
// `block`, row by row, the hidden lines of a grid included.
inline KvPairs kv_labels(const QWidget& block)
{
    KvPairs out;
    for (const QGridLayout* grid : block.findChildren<QGridLayout*>())
        for (int row = 0; row < grid->rowCount(); ++row) {
            const QLayoutItem* key = grid->itemAtPosition(row, 0);
            const QLayoutItem* value = grid->itemAtPosition(row, 1);
            auto* key_label = key ? qobject_cast<QLabel*>(key->widget()) : nullptr;
            auto* value_label = value ? qobject_cast<QLabel*>(value->widget()) : nullptr;
            if (key_label && value_label) out.append(KvPair(key_label, value_label));
        }
    return out;
}

// The value such a grid shows beside `key`; a null string when no line carries that key.
inline QString kv_value(const QWidget& block, const QString& key)
{
    for (const auto& [key_label, value_label] : kv_labels(block))
        if (key_label->text() == key) return value_label->text();
    return {};
}
