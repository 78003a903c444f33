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

#include <vector>

using Json = nlohmann::ordered_json;

struct Security;

namespace insider_flow {

Json payload(const Security& security, const QString& code_window, QDate today);

// One stored Form 4 leg with its owner, oldest first; `price` is 0 for a grant or a gift.
struct StoredLeg {
    QDate date;
    int owner = 0;  // 0 .. insider_count - 1
    QString owner_name;
    QString owner_title;  // empty: none filed
    QString role;         // officer, director, ten_percent, other
    QString code;
    double shares = 0;
    double price = 0;
    bool acquired = false;
};
// The legs every insider read of a stock draws on (none outside the US).
std::vector<StoredLeg> stored_legs(const Security& security, QDate today);
// How many insiders the stock's legs name.
int insider_count(const Security& security);

}  // namespace insider_flow
