// The JSON member readers and the payload readers on arbitrary answers: the end-of-day,
// intraday, metrics and index-board readers, the dividend history and cost-of-capital
// readers with the dividend arithmetic over what they read, the commodity board, company
// profile, estimates, earnings, revision and ratings readers (with the earnings results and
// streak), the security summary, and the member readers on every member of the first object. Besides the sanitizers' checks: a
// summary's id is the member reader's integer, and no bar or amount a reader keeps is not
// finite.
#include "analytics/dividends.h"
#include "command/security_summary.h"
#include "functions/company/dividends_payload.h"
#include "functions/company/wacc_payload.h"
#include "functions/estimates/history_payloads.h"
#include "functions/payloads/commodity_board.h"
#include "functions/payloads/estimates_payloads.h"
#include "functions/payloads/price_payloads.h"
#include "functions/payloads/security_profile.h"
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

void check(const std::optional<double>& v)
{
    if (v && !std::isfinite(*v)) finding();
}

void check_analyst(const AnalystSnapshot& a)
{
    for (const auto& v : {a.rating, a.strong_buy, a.buy, a.hold, a.sell, a.strong_sell, a.target_price,
                          a.wall_street_target, a.forward_pe})
        check(v);
    (void)a.counts_text();
}

void check_company(const Json& answer)
{
    const CommodityBoard board = read_commodity_board(answer);
    for (const CommodityEntry& e : board.commodities) {
        check(e.last);
        check(e.change);
        check(e.change_pct);
        if (e.security_id && board.entry_of(*e.security_id) == nullptr) finding();
    }
    const SecurityProfile profile = read_security_profile(answer);
    if (profile.restatements() && *profile.restatements() <= 0) finding();
    const EstimatesPayload estimates = read_estimates(answer);
    if (estimates.horizons.size() > 4) finding();
    for (const auto& [code, h] : estimates.horizons)
        for (const auto& v : h.values) check(v);
    if (estimates.analyst) check_analyst(*estimates.analyst);

    using namespace functions::estimates;
    const EarningsPayload earnings = read_earnings(answer);
    for (const EarningsQuarter& q : earnings.quarters) {
        for (const auto& v : {q.eps_actual, q.eps_estimate, q.eps_difference, q.surprise_pct}) check(v);
        (void)classify(q);
    }
    if (const auto s = streak(earnings.quarters); s && (s->second < 1 || s->second > earnings.quarters.size())) finding();
    (void)header_line(earnings);
    for (const auto& rows : read_estimates_history(answer).horizons)
        for (const RevisionRow& r : rows) {
            check(r.eps_avg);
            check(r.revenue_avg);
            check(r.eps_analysts);
        }
    for (const AnalystSnapshot& a : read_ratings(answer)) check_analyst(a);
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
    check_company(answer);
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
