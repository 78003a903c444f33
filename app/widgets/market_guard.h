#pragma once
// What a market board checks before it asks the server for a market. Its market choices come
// from the /v1/meta market list, so until that list has arrived there is nothing to choose;
// and a market named on the command line is taken as typed, so it may be no exchange code at
// all. Either way the board asks for nothing and its status line says why.
#include <QString>

#include <optional>

// Whether `code` can name an exchange on the wire: 1 to 16 of A-Z, 0-9 and "-".
bool is_exchange_code(const QString& code);

struct MarketRefusal {
    QString text;
    bool error = false;  // shown as an error (a bad code), not as a wait (no list yet)
};

// None when `exchange` (the board's chosen market) can be asked for; else the refusal its
// status line shows: no markets yet when nothing is chosen, not an exchange code otherwise.
std::optional<MarketRefusal> market_refusal(const QString& exchange);
