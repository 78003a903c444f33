/*
 * Turns the fixed LINES table into the board answer. board_json walks the table in order, looks up
 * each code through security_of, reads that security's recent daily bars and derives price, change
 * and percentage from the last two closes. A line without a security or without bars keeps its
 * entry, with null prices.
 */
#include "server/commodity_board.h"

#include "server/price_series.h"
#include "server/security_master.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <cmath>

namespace commodity_board {
namespace {

// Board order; a line whose code has no security on COMM shows without prices.
const std::vector<Line> LINES = {
    {"XAUUSD", "Gold Spot", "troy oz", "Precious metals"},
    {"XAGUSD", "Silver Spot", "troy oz", "Precious metals"},
    {"XPTUSD", "Platinum Spot", "troy oz", "Precious metals"},
    {"BRENT", "Brent Crude", "bbl", "Energy"},
    {"WTI", "WTI Crude", "bbl", "Energy"},
    {"NG", "Natural Gas", "MMBtu", "Energy"},
    {"HG", "Copper", "lb", "Industrial metals"},
};


double round_to(double v, int decimals)
{
    const double p = std::pow(10.0, decimals);
    return std::round(v * p) / p;
}

int price_decimals(double v) { return std::abs(v) < 10 ? 4 : 2; }

}  // namespace

const std::vector<Line>& lines() { return LINES; }

const Security* security_of(const char* code)
{
    for (const Security& s : all_securities())
        if (s.asset_class == AssetClass::Commodity && s.ticker == QLatin1String(code)) return &s;
    return nullptr;
}

Json board_json(QDate today)
{
    Json entries = Json::array();
    int n = 0;
    for (const Line& line : LINES) {
        const Security* s = security_of(line.code);
        Json e = Json::object();
        e["code"] = line.code;
        e["name"] = s ? s->name.toStdString() : std::string(line.name);
        e["currency"] = s ? s->currency.toStdString() : std::string("USD");
        e["unit"] = line.unit;
        e["group"] = line.group;
        // Set to null up front so that an entry without prices still carries these keys, in the
        // same order.
        e["last"] = nullptr;
        e["change"] = nullptr;
        e["change_pct"] = nullptr;
        e["date"] = nullptr;
        e["security_id"] = s ? Json(s->id) : Json(nullptr);
        if (s) {
            // Two weeks back leaves room for weekends and holidays; the code below takes the bars
            // as oldest first.
            const std::vector<DailyBar> bars = price_series::daily_bars(s->id, today.addDays(-14), today, today);
            if (!bars.empty()) {
                const DailyBar& last = bars.back();
                // The latest close sets the decimals for both closes and the change: 9.5 gives 4,
                // 10.2 gives 2.
                const int d = price_decimals(last.close);
                // Every other line serves its prices as decimal text.
                const bool text = n % 2 == 1;
                auto number = [&](double v, int decimals) -> Json {
                    const double r = round_to(v, decimals);
                    return text ? Json(QString::number(r, 'f', decimals).toStdString()) : Json(r);
                };
                // The change is worked from the closes as served, so that it is what a reader
                // works out from the prices on the board.
                const double shown = round_to(last.close, d);
                e["last"] = number(shown, d);
                e["date"] = last.date.toString(Qt::ISODate).toStdString();
                if (bars.size() >= 2) {
                    const double prev = round_to(bars[bars.size() - 2].close, d);
                    // Closes of 2650.126 and 2640.004 show as 2650.13 and 2640.00, so the change
                    // is 10.13, where the raw closes would give 10.12.
                    e["change"] = number(shown - prev, d);
                    // A previous close of zero or below leaves change_pct null rather than
                    // dividing by it.
                    if (prev > 0) e["change_pct"] = number((shown / prev - 1.0) * 100.0, 2);
                }
            }
        }
        entries.push_back(std::move(e));
        // Counts lines without prices too, so the text or number form depends on board position
        // alone.
        ++n;
    }
    Json out = Json::object();
    out["commodities"] = std::move(entries);
    return out;
}

}  // namespace commodity_board
