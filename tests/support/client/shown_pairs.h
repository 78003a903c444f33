#pragma once
// The key-value lines a block shows (widgets/blocks.h), read from its grid as the user sees
// them: for a test that checks what a panel's side blocks say.
//
//   for (const KvPair& pair : shown_pairs(find_named<SectionBox>(panel, "store_box"))) ...
#include <QGridLayout>
#include <QLabel>
#include <QWidget>

#include "widgets/blocks.h"

// Every (key, value) label pair of the key-value grids under `block`, grid by grid, top to
// bottom; hidden (unused) lines included, as fill_kv leaves them.
inline KvPairs shown_pairs(const QWidget* block)
{
    KvPairs pairs;
    if (!block) return pairs;
    for (const QGridLayout* grid : block->findChildren<QGridLayout*>())
        for (int row = 0; row < grid->rowCount(); ++row) {
            const QLayoutItem* key = grid->itemAtPosition(row, 0);
            const QLayoutItem* value = grid->itemAtPosition(row, 1);
            auto* k = key ? qobject_cast<QLabel*>(key->widget()) : nullptr;
            auto* v = value ? qobject_cast<QLabel*>(value->widget()) : nullptr;
            if (k && v) pairs.append(KvPair(k, v));
        }
    return pairs;
}
