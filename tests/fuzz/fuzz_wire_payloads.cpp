// The JSON member readers and the payload readers on arbitrary answers: the end-of-day,
// intraday, metrics and index-board readers, the dividend history and cost-of-capital
// readers with the dividend arithmetic over what they read, the security summary, and the
// member readers on every member of the first object. Besides the sanitizers' checks: a
// summary's id is the member reader's integer, and no bar or amount a reader keeps is not
// finite.
#include "analytics/dividends.h"
#include "command/security_summary.h"
#include "functions/company/dividends_payload.h"
#include "functions/company/wacc_payload.h"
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

void check_dividends(const functions::company::DividendsPayload& p)
{
    for (const functions::company::DividendEvent& d : p.dividends)
        if ((d.amount && !std::isfinite(*d.amount)) || (d.amount_adj && !std::isfinite(*d.amount_adj))) finding();
    const QDate today(2026, 6, 30);
    const std::vector<dividends::DividendRow> rows = p.rows();
    const std::vector<dividends::YearlyTotal> totals = dividends::yearly_totals(rows);
    for (int years : {1, 3, 5}) (void)dividends::dps_cagr(totals, years, today);
    (void)dividends::trailing_dps(rows, today);
    (void)dividends::infer_frequency(p.ex_dates());
}

void check_wacc(const functions::company::WaccPayload& p)
{
    for (const std::optional<double>* v : {&p.beta, &p.rf, &p.erp, &p.country_risk_premium, &p.cost_of_debt,
                                           &p.tax_rate, &p.equity_mv, &p.debt, &p.cost_of_equity})
        if (*v && !std::isfinite(**v)) finding();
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
    check_dividends(functions::company::read_dividends(answer));
    check_wacc(functions::company::read_wacc(answer));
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
