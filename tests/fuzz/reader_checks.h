#pragma once
// The payload fuzz harness's checks, shared by the readers of every category, and the table
// the categories register their readers in: each file of readers/ (one per category of
// functions, named <category>_readers.cpp) includes its category's readers, runs them on the
// answer and checks what they keep; the harness runs every registered category on every
// input. The build globs readers/ and builds into the harness the sources each file names in
// its "// fuzz source: app/..." lines, so adding a category's readers touches that file alone.
#include "analytics/price_facts.h"
#include "shell/command/security_summary.h"
#include "payloads/payload_reading.h"
#include "core/formatters.h"
#include "core/wire.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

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
// Whether a category of that name registered its readers.
bool registered(std::string_view category);

struct Registrar {
    Registrar(const char* category, Check check) { add(category, check); }
};

}  // namespace reader_checks
