#pragma once
// Derived facts about one security's daily bar series: session change, trailing-window and
// year-to-date returns, an annualised multi-year return, extremes, average volume and
// turnover. Every window is anchored on the series' own newest bar, never on today's date;
// returns are in percent units (5.0 means 5 %).
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// One element of an end-of-day payload's `bars` list as served (read by
// payloads/eod_bar_reading.h): each price and the volume may be missing.
struct EodBar {
    QString date;
    std::optional<double> open;
    std::optional<double> high;
    std::optional<double> low;
    std::optional<double> close;
    std::optional<double> volume;
};

// One bar of a series. `day` is the label as served (YYYY-MM-DD for daily bars; intraday
// bars carry YYYY-MM-DD HH:MM).
struct Candle {
    QString day;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double volume = 0.0;

    bool operator==(const Candle&) const = default;
};

using Candles = std::vector<Candle>;
using MaybeNumber = std::optional<double>;

// Bars without a readable close are dropped; a missing or zero open, high or low takes the
// close; a missing or zero volume is 0.0. Input order is kept.
Candles candles(const std::vector<EodBar>& rows);

// The bars on or after (newest day - days); the whole list when the newest day is no date.
Candles window(const Candles& bars, int days);
// Whether the whole series covers at least `days` calendar days.
bool spans(const Candles& bars, int days);
MaybeNumber pct_return(const Candles& bars);
MaybeNumber window_return(const Candles& bars, int days);
MaybeNumber ytd_return(const Candles& bars);
MaybeNumber annualized(const Candles& bars, int days);
// (highest high, lowest low).
std::pair<MaybeNumber, MaybeNumber> extremes(const Candles& bars);
MaybeNumber average_volume(const Candles& bars);
MaybeNumber turnover(const Candle& bar);
// (last close - previous close, that change in percent).
std::pair<MaybeNumber, MaybeNumber> change(const Candles& bars);
