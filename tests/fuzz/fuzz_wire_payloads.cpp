// The JSON member readers and the payload readers on arbitrary answers: the end-of-day,
// intraday, metrics and index-board readers, the security summary, and the member readers on
// every member of the first object. Besides the sanitizers' checks: a summary's id is the
// member reader's integer, and no bar a reader keeps has a close that is not finite.
#include "command/security_summary.h"
#include "functions/payloads/price_payloads.h"
#include "widgets/formatters.h"
#include "widgets/wire.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

[[noreturn]] void finding() { std::abort(); }

void read_members(const Json& value)
{
    if (!value.is_object()) return;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& key = it.key();
        (void)wire::text(value, key);
        (void)wire::text_or_number(value, key);
        (void)wire::number(value, key);
        (void)wire::integer(value, key);
        (void)wire::boolean(value, key);
        (void)wire::list(value, key);
        (void)wire::object(value, key);
        (void)to_float(it.value());
    }
}

void check_bars(const Candles& bars)
{
    for (const Candle& bar : bars)
        if (!std::isfinite(bar.close)) finding();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Json answer = Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (answer.is_discarded()) return 0;

    check_bars(read_eod(answer).bars);
    check_bars(read_intraday(answer).bars);
    (void)read_metrics(answer).metric(QStringLiteral("pe"));
    (void)read_index_returns(answer);
    (void)market_of_exchange(&answer, QStringLiteral("OL"));
    read_members(answer);
    if (answer.is_array() && !answer.empty()) read_members(answer.front());

    if (answer.is_object()) {
        const SecuritySummary security(answer);
        if (security.id() != wire::integer(answer, "id")) finding();
        (void)security.symbol();
        (void)security.type();
        (void)(security == SecuritySummary(answer));
    }
    return 0;
}
