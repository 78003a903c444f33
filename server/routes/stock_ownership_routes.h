#pragma once
// Who holds and trades a common stock, drawn from the same stored registers as the holder
// history and the insider flow, so that every read names the same holders and insiders:
//   GET /v1/securities/{id}/holders[?kind=institutions|funds]
//     the provider's top holders of each kind (all kinds without `kind`), with the stored
//     counts of both kinds whatever was asked, and the date of the latest capture;
//   GET /v1/securities/{id}/insider-transactions
//     the stored Form 4 legs newest first, each with its owner's holding after it;
//   GET /v1/securities/{id}/ownership
//     the weekly ownership snapshots (institutions, insiders, shares, float and, for the US
//     listings only, short interest), oldest first, and the latest of them.
// Holder lists and Form 4 legs exist for the US listings only: any other stock answers with
// none, and its snapshots carry no short fields.
#include <QDate>

#include <nlohmann/json_fwd.hpp>

using Json = nlohmann::ordered_json;

struct Security;

namespace stock_ownership {

// `kind` empty: both kinds.
Json holders(const Security& security, const QString& kind, QDate today);
Json insider_transactions(const Security& security, QDate today);
Json ownership(const Security& security, QDate today);

}  // namespace stock_ownership
