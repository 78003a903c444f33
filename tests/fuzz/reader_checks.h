#pragma once
// The payload fuzz harness's checks, shared by the readers of every category, and the table
// the categories register their readers in: each file of readers/ (one per category of
// functions) runs its category's readers on the answer and checks what they keep; the
// harness runs every registered category on every input.
#include "analytics/dividends.h"
#include "shell/command/security_summary.h"
#include "functions/charting/corr_payload.h"
#include "functions/company/context_payloads.h"
#include "functions/company/dividends_payload.h"
#include "functions/company/qscr_payload.h"
#include "functions/company/rv_payload.h"
#include "functions/company/wacc_payload.h"
#include "functions/credit/bond_format.h"
#include "functions/credit/sovereign_payload.h"
#include "functions/macro/crvs_payload.h"
#include "functions/macro/fwcv_payload.h"
#include "functions/macro/mmr_payload.h"
#include "functions/markets/cbq_payload.h"
#include "functions/markets/memb_payload.h"
#include "functions/markets/sect_payload.h"
#include "functions/markets/wpe_payload.h"
#include "functions/news/news_aggregates.h"
#include "payloads/board_payloads.h"
#include "payloads/curve_payloads.h"
#include "payloads/fundamentals_payloads.h"
#include "payloads/fx_payloads.h"
#include "payloads/index_member_payloads.h"
#include "payloads/list_payloads.h"
#include "payloads/note_payloads.h"
#include "functions/portfolio/wla_payload.h"
#include "payloads/market_payloads.h"
#include "functions/news/release_rules.h"
#include "functions/estimates/history_payloads.h"
#include "functions/estimates/surp_payload.h"
#include "functions/markets/brdt_payload.h"
#include "payloads/screener_payloads.h"
#include "payloads/commodity_board.h"
#include "payloads/estimates_payloads.h"
#include "payloads/price_payloads.h"
#include "functions/portfolio/port_payload.h"
#include "payloads/macro_catalog.h"
#include "functions/tools/cix_payload.h"
#include "functions/tools/eqbt_payload.h"
#include "payloads/security_profile.h"
#include "core/formatters.h"
#include "core/wire.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace reader_checks {

[[noreturn]] inline void finding() { std::abort(); }

inline void check_bars(const Candles& bars)
{
    for (const Candle& bar : bars)
        if (!std::isfinite(bar.close)) finding();
}

inline void check(const std::optional<double>& v)
{
    if (v && !std::isfinite(*v)) finding();
}

inline void check(const NumberMap& values)
{
    for (const auto& v : values) check(v);
}

inline void check(const std::vector<double>& values)
{
    for (double v : values)
        if (!std::isfinite(v)) finding();
}

inline void check(const DatedValues& points)
{
    for (const auto& p : points)
        if (!std::isfinite(p.second)) finding();
}

inline bool finite_or_missing(const std::optional<double>& v) { return !v || std::isfinite(*v); }

inline void finite(const std::optional<double>& v)
{
    if (v && !std::isfinite(*v)) finding();
}

// One category's readers run on one answer.
using Check = void (*)(const Json& answer);

// Registers a category's readers (from a Registrar at namespace scope in its file).
void add(const char* category, Check check);
// Runs every registered category on the answer.
void run_all(const Json& answer);
// The number of registered categories.
int count();

struct Registrar {
    Registrar(const char* category, Check check) { add(category, check); }
};

}  // namespace reader_checks
