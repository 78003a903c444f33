#pragma once
// Insiders' trading in a US common stock, from the stored Form 4 legs:
//   GET /v1/securities/{id}/insider-flow?code_window=1M|3M|6M|12M (12M)
// Open-market purchases and sales (codes P and S) by window, with every other leg (tax
// withholding, exercises, grants, gifts) counted apart; the code breakdown of the chosen window;
// who traded; cluster buys (three or more different insiders buying inside a month); and the
// coverage of the stored legs. Windows close at today, so a leg dated after today is left out
// of all of them. Legs exist for the US listings only; any other stock answers with none.
#include <QDate>
#include <QString>

#include <nlohmann/json_fwd.hpp>

using Json = nlohmann::ordered_json;

struct Security;

namespace insider_flow {

Json payload(const Security& security, const QString& code_window, QDate today);

}  // namespace insider_flow
