/*
 * Rebuilds the market choices from the metadata while carrying the user's choice across the
 * refill.
 */
#include "functions/news/market_combo.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QStringList>

#include <nlohmann/json.hpp>

#include "core/wire.h"

namespace functions::news {

void populate_markets(QComboBox* box, const Json* meta)
{
    QStringList codes;
    if (meta)
        for (const Json& m : wire::list(*meta, "markets"))
            if (const auto code = wire::text_or_number(m, "exchange"); code && !code->isEmpty()) codes << *code;
    // Read before clear() wipes it. A box not yet filled has no text and starts at "all".
    const QString previous = box->currentText().isEmpty() ? QStringLiteral("all") : box->currentText();
    const QSignalBlocker block(box);
    box->clear();
    box->addItem(QStringLiteral("all"));
    box->addItems(codes);
    if (box->findText(previous, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) box->addItem(previous);
    box->setCurrentText(previous);
}

}  // namespace functions::news
