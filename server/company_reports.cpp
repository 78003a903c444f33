/*
 * Builds a company's statements and earnings history by computation rather than from stored
 * filings, and serves them as JSON. Model::of loads the trailing-twelve-month figures, shape and
 * flow spread them over quarters, lines turns one quarter into a full set of statement lines, and
 * span adds quarters up into longer periods. periods labels these spans, and the two JSON
 * functions format them. Variation comes from draws keyed by security, salt and often a period
 * end, so salts act as identities: reusing or renumbering one changes the served figures.
 */
#include "server/company_reports.h"

#include "server/exchange_calendar.h"
#include "server/routes/metrics_routes.h"
#include "server/security_master.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace company_reports {
namespace {

using fundamentals_model::draw;
using fundamentals_model::mix;
using fundamentals_model::text_hash;
using company_profiles::Shape;

// Concept positions, in the order of CONCEPTS().
enum Concept {
    // The positions index Values and CONCEPTS(), and sum_of tests a range of them. A new balance
    // sheet line therefore belongs between TOTAL_ASSETS and INVESTED_CAPITAL_REPORTED, or span
    // would add it up like a flow.
    REVENUE, COST_OF_REVENUE, GROSS_PROFIT, RND_EXPENSE, SGA_EXPENSE, OPERATING_EXPENSES, OPERATING_INCOME, EBIT,
    EBITDA, DEP_AMORT, INTEREST_EXPENSE, INTEREST_INCOME, PRETAX_INCOME, TAX_EXPENSE, NET_INCOME, NET_INCOME_COMMON,
    MINORITY_INTEREST_PL, NONRECURRING_ITEMS,
    TOTAL_ASSETS, CURRENT_ASSETS, CASH_EQUIVALENTS, SHORT_TERM_INVESTMENTS, RECEIVABLES, INVENTORY, PPE_NET, GOODWILL,
    INTANGIBLES, LT_INVESTMENTS, CURRENT_LIABILITIES, ACCOUNTS_PAYABLE, SHORT_TERM_DEBT, LONG_TERM_DEBT,
    CAPITAL_LEASES, DEFERRED_REVENUE, TOTAL_LIABILITIES, TOTAL_EQUITY, MINORITY_INTEREST_BS, RETAINED_EARNINGS,
    NET_DEBT_REPORTED, INVESTED_CAPITAL_REPORTED,
    CFO, CAPEX, CFI, CFF, DIVIDENDS_PAID, NET_BORROWINGS, STOCK_ISSUANCE_NET, DEPRECIATION_CF, CHANGE_IN_NWC,
    FCF_REPORTED,
    SHARES_OUTSTANDING, SHARES_OUTSTANDING_BS, EPS_ACTUAL,
};
// Ties the length of the enum to the size of Values. It doesn't compare the order with the strings
// in CONCEPTS(), which has to be kept in step by hand.
static_assert(EPS_ACTUAL + 1 == CONCEPT_COUNT);

// How a line adds up over several quarters.
enum class Sum { Flow, Balance, Eps };

// Sorts a concept by its position: share counts sit outside the balance sheet range and are named
// one by one, EPS is a ratio that span works out again, and whatever is left counts as a flow.
Sum sum_of(int c)
{
    if (c == EPS_ACTUAL) return Sum::Eps;
    if ((c >= TOTAL_ASSETS && c <= INVESTED_CAPITAL_REPORTED) || c == SHARES_OUTSTANDING || c == SHARES_OUTSTANDING_BS)
        return Sum::Balance;
    return Sum::Flow;
}

// The flows the model spreads over quarters from their trailing-twelve-month figures.
enum Flow { F_REVENUE, F_GROSS, F_EBIT, F_DEP, F_INTEREST, F_INTEREST_INCOME, F_NET_INCOME, F_CFO, F_CAPEX, FLOWS };

// How much each flow wanders around the revenue's shape from quarter to quarter.
constexpr double FLOW_NOISE[FLOWS] = {0.0, 0.03, 0.10, 0.02, 0.03, 0.05, 0.14, 0.18, 0.30};

// Limits how many quarter ends periods walks through, not how far back the model can compute: the
// oldest trailing twelve months, at quarter 39, still sums quarters 39 to 42. A half-year filer
// gets at most 20 periods out of the 40 quarters.
constexpr int STORED_QUARTERS = 40;
constexpr int STORED_YEARS = 10;

// Numbers quarters by calendar month: an end in June gives (6 - 1) / 3 + 1 = 2, so "Q2".
QString fiscal_quarter(QDate end) { return QStringLiteral("Q%1").arg((end.month() - 1) / 3 + 1); }

// Halves round away from zero, so at 0 decimals 2.5 becomes 3 and -2.5 becomes -3.
double round_to(double v, int decimals)
{
    const double p = std::pow(10.0, decimals);
    return std::round(v * p) / p;
}

// Whether a line of a security is served as decimal text: fixed per security and key.
bool as_text(qint64 id, const char* key) { return mix(text_hash(key) ^ static_cast<std::uint64_t>(id) * 0x51ull) % 5 == 0; }

// A missing or non-finite value becomes JSON null. Rounding comes before the choice of format, so
// text and number carry the same amount; text keeps its trailing zeros, so 1.5 at two decimals is
// "1.50" as text and 1.5 as a number. With no decimals the number is an integer, not 1500.0.
Json amount_json(qint64 id, const char* key, const std::optional<double>& v, int decimals)
{
    if (!v || !std::isfinite(*v)) return nullptr;
    const double r = round_to(*v, decimals);
    if (as_text(id, key)) return QString::number(r, 'f', decimals).toStdString();
    if (decimals == 0) return static_cast<long long>(std::llround(r));
    return r;
}

// EPS is served in hundredths, every other line in whole currency units or whole shares.
int decimals_of(int c) { return c == EPS_ACTUAL ? 2 : 0; }

}  // namespace

const QStringList& CONCEPTS()
{
    // Each string has to stand at the position of its enum value, because fundamentals_json pairs
    // CONCEPTS()[c] with values[c]. Two swapped entries would serve one line's amounts under the
    // other's key.
    static const QStringList ALL = {
        "revenue", "cost_of_revenue", "gross_profit", "rnd_expense", "sga_expense", "operating_expenses",
        "operating_income", "ebit", "ebitda", "dep_amort", "interest_expense", "interest_income", "pretax_income",
        "tax_expense", "net_income", "net_income_common", "minority_interest_pl", "nonrecurring_items",
        "total_assets", "current_assets", "cash_equivalents", "short_term_investments", "receivables", "inventory",
        "ppe_net", "goodwill", "intangibles", "lt_investments", "current_liabilities", "accounts_payable",
        "short_term_debt", "long_term_debt", "capital_leases", "deferred_revenue", "total_liabilities",
        "total_equity", "minority_interest_bs", "retained_earnings", "net_debt_reported",
        "invested_capital_reported",
        "cfo", "capex", "cfi", "cff", "dividends_paid", "net_borrowings", "stock_issuance_net", "depreciation_cf",
        "change_in_nwc", "fcf_reported",
        "shares_outstanding", "shares_outstanding_bs", "eps_actual",
    };
    return ALL;
}

int concept_index(const QString& key) { return int(CONCEPTS().indexOf(key)); }

// ---------------------------------------------------------------------------------------------

std::optional<Model> Model::of(const Security& security, QDate today)
{
    // Without a company profile or a valid day there is no model, and both JSON functions pass
    // that on as an empty result.
    const std::optional<company_profiles::Company> company = company_profiles::company_of(security);
    if (!company || !today.isValid()) return std::nullopt;
    Model m;
    // The model keeps a pointer and no copy, so the Security has to outlive it.
    m.security_ = &security;
    m.today_ = today;
    m.company_ = *company;
    m.f_ = fundamentals_model::fundamentals_of(security, QStringLiteral("effective"));
    m.anchor_ = metrics::period_ends(QStringLiteral("ttm"), today, 1).front();
    m.semi_ = company_profiles::semi_annual(security);
    // The floor keeps the yearly factor at 0.6 or more. A growth of -100 % or worse would
    // otherwise give pow a zero or negative base for the fractional exponents used in shape and
    // lines.
    m.growth_ = 1.0 + std::max(m.f_.growth_1y, -0.4);
    // This has to come last: shape reads the security, the anchor, the company's shape and the
    // growth factor set above. The four-quarter sums are the divisors that make flow's quarters 0
    // to 3 add up to the trailing figure.
    for (int k = 0; k < FLOWS; ++k) {
        double sum = 0;
        for (int i = 0; i < 4; ++i) sum += m.shape(k, i);
        m.ttm_shape_[static_cast<std::size_t>(k)] = sum;
    }
    return m;
}

double Model::constant(std::uint64_t salt, double lo, double hi) const
{
    // Depends on the security and the salt but not on the quarter, so a ratio drawn here holds for
    // the company's whole history.
    return lo + (hi - lo) * draw(security_->id, mix(0x52455000ull + salt));
}

double Model::noise(std::uint64_t salt, int i) const
{
    // The key is the date of the quarter's end rather than the index i. When a new quarter becomes
    // the anchor every index shifts by one, yet each calendar quarter keeps its own noise.
    const auto q = static_cast<std::uint64_t>(quarter_end(i).toJulianDay());
    return draw(security_->id, mix(mix(0x4E4F4953ull + salt) ^ q)) - 0.5;
}

QDate Model::quarter_end(int i) const
{
    // Steps from the first of the month and only then goes to the month's end. Moving the end date
    // itself would go wrong with short months: 30 June less three months is 30 March, not 31
    // March.
    const QDate first = QDate(anchor_.year(), anchor_.month(), 1).addMonths(-3 * i);
    return first.addMonths(1).addDays(-1);
}

int Model::quarter_index(QDate end) const
{
    const int months = (anchor_.year() - end.year()) * 12 + (anchor_.month() - end.month());
    // Rounds down on both sides of zero, so a month inside a quarter maps to that quarter. With an
    // anchor in September, June is 3 months back and gives 1, August is 1 back and gives 0, and
    // December is -3 and gives -((3 + 2) / 3) = -1.
    return months >= 0 ? months / 3 : -((-months + 2) / 3);
}

double Model::shape(int flow_kind, int i) const
{
    // Trend, a seasonal swing by calendar quarter and noise; the trend runs on from the
    // newest quarter both back in time and forward into the projected quarters.
    const double trend = std::pow(growth_, -i / 4.0);
    // Banks and insurers get a nearly flat year; other companies swing by up to a tenth around the
    // trend.
    const double amplitude = company_.shape == Shape::Bank || company_.shape == Shape::Insurer ? 0.02 : constant(1, 0.0, 0.10);
    const double phase = constant(2, 0.0, 2 * std::numbers::pi);
    const int q = (quarter_end(i).month() - 1) / 3;
    const double season = 1.0 + amplitude * std::sin(2 * std::numbers::pi * q / 4.0 + phase);
    // This noise has the same salt for all flows, so revenue, profit and cash flow rise and fall
    // together. The line below adds each flow's own deviation, which is zero for revenue.
    const double base = trend * season * (1.0 + 0.04 * noise(100, i));
    return base * (1.0 + FLOW_NOISE[flow_kind] * noise(200 + static_cast<std::uint64_t>(flow_kind), i));
}

double Model::flow(int flow_kind, int i) const
{
    double ttm = 0;
    switch (flow_kind) {
    case F_REVENUE: ttm = f_.revenue; break;
    case F_GROSS: ttm = f_.gross_profit; break;
    case F_EBIT: ttm = f_.ebit; break;
    case F_DEP: ttm = f_.dep_amort; break;
    case F_INTEREST: ttm = f_.interest_expense; break;
    // Interest income has no trailing figure of its own here; it is estimated as 80 % of the
    // risk-free rate on the cash held.
    case F_INTEREST_INCOME: ttm = f_.cash * f_.rf * 0.8; break;
    case F_NET_INCOME: ttm = f_.net_income; break;
    case F_CFO: ttm = f_.cfo; break;
    case F_CAPEX: ttm = f_.capex; break;
    default: return 0;
    }
    const double total = ttm_shape_[static_cast<std::size_t>(flow_kind)];
    // Scales a shape to money. With a trailing figure of 400 and shapes 1.1, 1.0, 1.0 and 0.9, the
    // total is 4.0 and the quarters get 110, 100, 100 and 90. Older and projected quarters use the
    // same divisor and so continue the trend.
    return total != 0 ? ttm * shape(flow_kind, i) / total : 0;
}

Values Model::lines(int i) const
{
    // Every slot starts empty. A line that isn't assigned below counts as not reported, which
    // differs from a reported zero.
    Values v{};
    const bool financial = company_.shape == Shape::Bank || company_.shape == Shape::Insurer;
    const double trend = std::pow(growth_, -i / 4.0);
    // Gives a balance sheet figure its trend and up to 1.5 % of wobble either way. Quarter 0 gets
    // a factor of exactly 1, so the newest debt, cash and equity equal the loaded fundamentals.
    auto bs = [&](std::uint64_t salt) { return trend * (i == 0 ? 1.0 : 1.0 + 0.03 * noise(300 + salt, i)); };

    // Income statement.
    const double revenue = flow(F_REVENUE, i);
    const double ebit = flow(F_EBIT, i);
    const double dep = flow(F_DEP, i);
    const double interest = flow(F_INTEREST, i);
    const double interest_income = flow(F_INTEREST_INCOME, i);
    const double net_income = flow(F_NET_INCOME, i);
    const double operating_income = ebit * constant(3, 0.96, 1.0);
    v[REVENUE] = revenue;
    // Financial companies report no gross profit or cost of revenue, so their operating expenses
    // are taken straight from revenue.
    if (!financial) {
        const double gross = flow(F_GROSS, i);
        v[GROSS_PROFIT] = gross;
        v[COST_OF_REVENUE] = revenue - gross;
        v[OPERATING_EXPENSES] = gross - operating_income;
    } else {
        v[OPERATING_EXPENSES] = revenue - operating_income;
    }
    const double opex = *v[OPERATING_EXPENSES];
    if (company_.research) {
        const double share = company_.shape == Shape::Software ? constant(4, 0.35, 0.6) : constant(4, 0.08, 0.3);
        v[RND_EXPENSE] = opex * share;
        // R&D and SG&A split the operating expenses by share. The last factor leaves a part
        // unlisted, so with positive expenses the two never exceed the total.
        v[SGA_EXPENSE] = opex * (1.0 - share) * constant(5, 0.85, 1.0);
    } else {
        v[SGA_EXPENSE] = opex * constant(5, 0.8, 1.0);
    }
    v[OPERATING_INCOME] = operating_income;
    v[EBIT] = ebit;
    v[EBITDA] = ebit + dep;
    v[DEP_AMORT] = dep;
    v[INTEREST_EXPENSE] = interest;
    v[INTEREST_INCOME] = interest_income;
    const double pretax = ebit - interest + interest_income;
    v[PRETAX_INCOME] = pretax;
    // Tax is the remainder, so the statement ties out to the given net income. EBIT 100, interest
    // 10 and interest income 2 make 92 before tax; with a net income of 70, tax is 22. It turns
    // negative when net income exceeds the pretax figure.
    v[TAX_EXPENSE] = pretax - net_income;
    v[NET_INCOME] = net_income;
    // Decided once per company, and used again for the balance sheet, so the two minority lines
    // appear together or not at all.
    const bool minority = constant(6, 0, 1) < 0.25;
    const double minority_pl = minority ? net_income * constant(7, 0.01, 0.04) : 0.0;
    if (minority) v[MINORITY_INTEREST_PL] = minority_pl;
    v[NET_INCOME_COMMON] = net_income - minority_pl;
    // One-off items: a few companies book impairments and gains in some quarters.
    if (constant(8, 0, 1) < 0.35 && noise(400, i) > 0.3) v[NONRECURRING_ITEMS] = -revenue * (0.005 + 0.05 * (noise(401, i) + 0.5));

    // Balance sheet at the quarter's end.
    const double revenue_ttm = f_.revenue * trend;
    const double cost_ttm = (f_.revenue - f_.gross_profit) * trend;
    const double debt = f_.total_debt * bs(1);
    const double cash = f_.cash * bs(2);
    const double equity = f_.total_equity * bs(3);
    const double leases_share = constant(9, 0, 1) < 0.7 ? constant(10, 0.03, 0.12) : 0.0;
    v[CASH_EQUIVALENTS] = cash * 0.7;
    v[SHORT_TERM_INVESTMENTS] = cash * 0.3;
    v[SHORT_TERM_DEBT] = debt * 0.15;
    // The three debt lines add up to the whole: with a lease share of 0.10, debt of 1000 splits
    // into 150 short-term, 750 long-term and 100 leases.
    v[LONG_TERM_DEBT] = debt * (0.85 - leases_share);
    if (leases_share > 0) v[CAPITAL_LEASES] = debt * leases_share;
    // revenue_ttm already carries the trend and so does bs(4). Dividing by trend leaves only the
    // wobble; without it, growth would count twice. Inventory does the same.
    const double receivables = financial ? revenue_ttm * constant(11, 4.0, 9.0) : revenue_ttm * constant(11, 0.08, 0.25) * bs(4) / trend;
    v[RECEIVABLES] = receivables;
    double inventory = 0;
    if (company_.shape == Shape::Industrial) {
        inventory = cost_ttm * constant(12, 0.08, 0.35) * bs(5) / trend;
        v[INVENTORY] = inventory;
    }
    double ppe = revenue_ttm * (financial ? constant(13, 0.02, 0.06) : constant(13, 0.15, 1.2));
    const double goodwill = constant(14, 0, 1) < 0.8 ? equity * constant(15, 0.05, 0.5) : 0.0;
    const double intangibles = equity * constant(16, 0.02, 0.2);
    const double lt_investments = constant(17, 0, 1) < 0.6 ? revenue_ttm * constant(18, 0.02, 0.2) : 0.0;
    if (goodwill > 0) v[GOODWILL] = goodwill;
    v[INTANGIBLES] = intangibles;
    if (lt_investments > 0) v[LT_INVESTMENTS] = lt_investments;
    const double payables = (financial ? revenue_ttm * 0.1 : cost_ttm) * constant(19, 0.1, 0.3);
    v[ACCOUNTS_PAYABLE] = payables;
    const double deferred = company_.shape == Shape::Software ? revenue_ttm * constant(20, 0.12, 0.3)
                            : constant(21, 0, 1) < 0.5     ? revenue_ttm * constant(20, 0.0, 0.05)
                                                           : 0.0;
    if (deferred > 0) v[DEFERRED_REVENUE] = deferred;
    // Deposits and policy reserves make up most of a bank's or an insurer's liabilities.
    const double other_liabilities = revenue_ttm * (financial ? constant(22, 6.0, 10.0) : constant(22, 0.05, 0.2));
    const double minority_bs = minority ? equity * constant(23, 0.02, 0.05) : 0.0;
    if (minority) v[MINORITY_INTEREST_BS] = minority_bs;
    const double total_liabilities = debt + payables + deferred + other_liabilities;
    const double total_assets = total_liabilities + equity + minority_bs;
    const double other_current = financial ? 0.0 : revenue_ttm * constant(24, 0.02, 0.06);
    const double current_assets = cash + receivables + inventory + other_current;
    // Whatever the listed assets leave over is other long-term assets; the plant takes up a
    // shortfall so that the sheet always balances.
    const double rest = total_assets - current_assets - ppe - goodwill - intangibles - lt_investments;
    if (rest < 0) ppe -= rest - revenue_ttm * 0.01;
    v[PPE_NET] = ppe;
    v[TOTAL_ASSETS] = total_assets;
    v[TOTAL_LIABILITIES] = total_liabilities;
    v[TOTAL_EQUITY] = equity;
    // Financial companies don't split their balance sheet into current and long-term, so both
    // lines stay empty for them.
    if (!financial) {
        v[CURRENT_ASSETS] = current_assets;
        v[CURRENT_LIABILITIES] = payables + debt * 0.15 + deferred * 0.7 + other_liabilities * 0.3;
    }
    v[RETAINED_EARNINGS] = equity * constant(25, 0.4, 1.1);
    v[NET_DEBT_REPORTED] = debt - cash;
    v[INVESTED_CAPITAL_REPORTED] = equity + debt - cash;

    // Shares: buybacks shrink the count over time, issuers grow it.
    const double buyback_rate = constant(26, 0, 1) < 0.55 ? constant(27, 0.005, 0.03) : -constant(27, 0.0, 0.01);
    // A positive rate means more shares in the past: at 0.02, quarter 4 has 1.02 times today's
    // count. A negative rate makes the older counts smaller. Quarter 0 keeps the given count,
    // rounded.
    const double shares = std::round(f_.shares * std::pow(1.0 + buyback_rate, i / 4.0));
    v[SHARES_OUTSTANDING] = shares;
    v[SHARES_OUTSTANDING_BS] = std::round(shares * (1.0 - 0.002 * (noise(500, i) + 0.5)));
    v[EPS_ACTUAL] = shares > 0 ? *v[NET_INCOME_COMMON] / shares : std::optional<double>();

    // Cash flow.
    const double cfo = flow(F_CFO, i);
    // Capital spending is stored as an outflow, so free cash flow below is a sum: 120 from
    // operations and -40 of capex leave 80.
    const double capex = -flow(F_CAPEX, i);
    // Works out the debt of quarter i + 1 with the same formula and salt as bs(1), so net
    // borrowings match the change between two reported balance sheets. The two expressions have to
    // be changed together.
    const double previous_debt = f_.total_debt * std::pow(growth_, -(i + 1) / 4.0) * (1.0 + 0.03 * noise(301, i + 1));
    const double dividends = -dividend_yield(*security_) * shares * security_->level / 4.0 * trend;
    const double buyback = buyback_rate > 0 ? -shares * buyback_rate / 4.0 * security_->level * trend
                                            : shares * -buyback_rate / 4.0 * security_->level * trend;
    const double acquisitions = -revenue * constant(28, 0.0, 0.06) * (noise(502, i) + 0.5);
    v[CFO] = cfo;
    v[CAPEX] = capex;
    v[CFI] = capex + acquisitions;
    v[DIVIDENDS_PAID] = dividends;
    v[NET_BORROWINGS] = debt - previous_debt;
    v[STOCK_ISSUANCE_NET] = buyback;
    v[CFF] = dividends + buyback + (debt - previous_debt);
    v[DEPRECIATION_CF] = dep;
    // Working capital takes up whatever net income and depreciation leave unexplained in the
    // operating cash flow.
    v[CHANGE_IN_NWC] = cfo - net_income - dep;
    v[FCF_REPORTED] = cfo + capex;
    return v;
}

Values Model::span(int first, int count) const
{
    // Starting from the newest quarter gives balances and share counts their period-end values;
    // the loop then adds only flows from the older quarters.
    Values out = lines(first);
    if (count <= 1) return out;
    for (int q = 1; q < count; ++q) {
        const Values more = lines(first + q);
        for (int c = 0; c < CONCEPT_COUNT; ++c) {
            if (sum_of(c) != Sum::Flow) continue;
            if (!more[static_cast<std::size_t>(c)]) continue;
            auto& slot = out[static_cast<std::size_t>(c)];
            // A line missing from the newest quarter but present in an older one starts from zero,
            // so a one-off item in any of the quarters shows up in the total.
            slot = slot.value_or(0.0) + *more[static_cast<std::size_t>(c)];
        }
    }
    const auto& common = out[NET_INCOME_COMMON];
    const auto& shares = out[SHARES_OUTSTANDING];
    // Divides the summed income by the newest share count instead of adding quarterly EPS, which
    // rest on different counts. Four quarters of 100 over 50 shares give 8.00.
    out[EPS_ACTUAL] = common && shares && *shares > 0 ? std::optional<double>(*common / *shares) : std::nullopt;
    return out;
}

std::vector<Model::Period> Model::periods(const QString& kind, int limit) const
{
    std::vector<Period> out;
    // Only "annual" and "ttm" are tested for; any other kind is treated as quarterly.
    if (kind == QLatin1String("annual")) {
        // The same year ends as the value drivers, so the two join column by column.
        for (const QDate& end : metrics::period_ends(kind, today_, std::min(limit, STORED_YEARS)))
            out.push_back({end, QStringLiteral("FY"), end.year(), span(quarter_index(end), 4), {}});
        return out;
    }
    const bool ttm = kind == QLatin1String("ttm");
    for (int i = 0; i < STORED_QUARTERS && int(out.size()) < limit; ++i) {
        const QDate end = quarter_end(i);
        // Half-year filers keep only the June and December ends. The limit counts the periods
        // kept, not the quarters passed over.
        if (semi_ && end.month() % 6 != 0) continue;
        Period p;
        p.end = end;
        p.fiscal_year = end.year();
        if (ttm) {
            p.fiscal_period = QStringLiteral("TTM");
            // The amounts come straight from four model quarters; the components only describe how
            // the same total follows from filed periods.
            p.values = span(i, 4);
            if (semi_) {
                if (end.month() == 12) {
                    p.components = {{end, QStringLiteral("FY"), 1}};
                } else {
                    // For June 2024 this is FY 2023 plus H1 2024 less H1 2023, which leaves H2
                    // 2023 and H1 2024: the same four quarters that span added.
                    p.components = {{QDate(end.year() - 1, 12, 31), QStringLiteral("FY"), 1},
                                    {end, QStringLiteral("H1"), 1},
                                    {QDate(end.year() - 1, 6, 30), QStringLiteral("H1"), -1}};
                }
            } else {
                for (int q = 0; q < 4; ++q) p.components.push_back({quarter_end(i + q), fiscal_quarter(quarter_end(i + q)), 1});
            }
        } else if (semi_) {
            p.fiscal_period = end.month() == 6 ? QStringLiteral("H1") : QStringLiteral("H2");
            p.values = span(i, 2);
        } else {
            p.fiscal_period = fiscal_quarter(end);
            p.values = span(i, 1);
        }
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<Model::Period> Model::reported_periods(int count) const
{
    // For a half-year filer the "quarterly" kind already yields H1 and H2, so no separate case is
    // needed.
    return periods(QStringLiteral("quarterly"), count);
}

// ---------------------------------------------------------------------------------------------

QDate report_date(const Security& security, QDate period_end)
{
    // Each company keeps to its habit: a usual lag, a few days either way from one period to
    // the next, and a half-year or year end takes longer.
    const double usual = 21 + 14 * draw(security.id, mix(0x4C4147ull));
    const double jitter = 6 * (draw(security.id, mix(0x4C4148ull ^ static_cast<std::uint64_t>(period_end.toJulianDay()))) - 0.5);
    const int extra = period_end.month() == 12 ? 6 : 0;
    // The usual lag is 21 to 35 days and the jitter at most 3 either way. For a December end, 30.2
    // - 1.6 rounds to 29, and 6 more make 35 days. The clamp raises short results to 21; moving to
    // a trading day afterwards can add further days.
    const int lag = std::clamp(static_cast<int>(std::lround(usual + jitter)) + extra, 21, 44);
    const QString calendar = security.calendar.isEmpty() ? security.exchange : security.calendar;
    const QDate day = exchange_calendar::trading_day_on_or_after(calendar, period_end.addDays(lag));
    // Falls back to the plain calendar day when the exchange calendar has no answer.
    return day.isValid() ? day : period_end.addDays(lag);
}

std::optional<Json> fundamentals_json(const Security& security, const QString& period, const QString& concept_key,
                                      int limit, QDate today)
{
    const std::optional<Model> model = Model::of(security, today);
    if (!model) return std::nullopt;
    // -1 means no filter. An unknown key gives -1 as well, and then every line is served.
    const int only = concept_key.isEmpty() ? -1 : concept_index(concept_key);
    Json periods = Json::array();
    for (const Model::Period& p : model->periods(period, limit)) {
        Json values = Json::object();
        for (int c = 0; c < CONCEPT_COUNT; ++c) {
            if (only >= 0 && c != only) continue;
            const std::string key = CONCEPTS()[c].toStdString();
            const auto& v = p.values[static_cast<std::size_t>(c)];
            // A line the company does not report is left out, except in the income
            // statement's one-off row, which is null in the periods without one.
            if (!v && c != NONRECURRING_ITEMS) continue;
            values[key] = amount_json(security.id, key.c_str(), v, decimals_of(c));
        }
        Json entry = Json::object();
        entry["period_end"] = p.end.toString(Qt::ISODate).toStdString();
        entry["fiscal_period"] = p.fiscal_period.toStdString();
        if (as_text(security.id, "fiscal_year")) entry["fiscal_year"] = QString::number(p.fiscal_year).toStdString();
        else entry["fiscal_year"] = p.fiscal_year;
        entry["currency"] = security.currency.toStdString();
        entry["values"] = std::move(values);
        if (period == QLatin1String("ttm")) {
            Json components = Json::array();
            for (const auto& c : p.components) {
                Json item = Json::object();
                item["period_end"] = c.end.toString(Qt::ISODate).toStdString();
                item["fiscal_period"] = c.fiscal_period.toStdString();
                item["weight"] = c.weight;
                components.push_back(std::move(item));
            }
            entry["components"] = std::move(components);
        }
        periods.push_back(std::move(entry));
    }
    Json out = Json::object();
    out["id"] = security.id;
    out["period"] = period.toStdString();
    out["reporting_profile"] = company_profiles::reporting_profile(security).toStdString();
    out["currency"] = security.currency.toStdString();
    out["periods"] = std::move(periods);
    return out;
}

std::optional<Json> earnings_json(const Security& security, QDate today)
{
    const std::optional<Model> model = Model::of(security, today);
    if (!model) return std::nullopt;
    // Both counts cover six years.
    const int count = model->semi_annual() ? 12 : 24;
    std::vector<Model::Period> periods = model->reported_periods(count);
    std::reverse(periods.begin(), periods.end());  // oldest first

    Json quarters = Json::array();
    for (std::size_t n = 0; n < periods.size(); ++n) {
        const Model::Period& p = periods[n];
        const auto salt = static_cast<std::uint64_t>(p.end.toJulianDay());
        // Keyed by the period's end, so the outcome drawn for a period doesn't depend on its place
        // in the list. Each k is a separate decision: 1 the report date, 2 the outcome, 3 the size
        // of the surprise, 4 the missing difference.
        auto u = [&](std::uint64_t k) { return draw(security.id, mix(mix(0x45524E00ull ^ salt) + k)); };
        // The age limits of 12 and 16 below are never reached by half-year filers, whose 12
        // periods have ages 0 to 11.
        const std::size_t age = periods.size() - 1 - n;  // 0: the newest
        const std::optional<double> eps = p.values[EPS_ACTUAL];
        Json q = Json::object();
        q["period_end"] = p.end.toString(Qt::ISODate).toStdString();
        // The oldest dates were not kept for every company.
        if (age >= 16 && u(1) < 0.3) q["report_date"] = nullptr;
        else q["report_date"] = std::min(report_date(security, p.end), today).toString(Qt::ISODate).toStdString();
        if (!eps) {
            q["eps_actual"] = nullptr;
            q["eps_estimate"] = nullptr;
            q["eps_difference"] = nullptr;
            q["surprise_pct"] = nullptr;
            quarters.push_back(std::move(q));
            continue;
        }
        // Rounded before the estimate is derived from it, so the difference served agrees with the
        // two figures beside it.
        const double actual = round_to(*eps, 2);
        std::optional<double> estimate;
        const double r = u(2);
        // One draw picks the outcome. In newer periods a value below 0.08 falls through to the
        // next case and counts as met.
        if (age >= 12 && r < 0.08) {
            // Old quarters without a stored consensus.
        } else if (r < 0.16) {
            estimate = actual;  // met
        } else if (r < 0.36) {
            // The one-cent minimum keeps a miss visible when EPS is near zero. With an actual of
            // 1.50 and u(3) = 0.5 the gap is 1.50 * 0.06 = 0.09, so the estimate is 1.59, the
            // difference -0.09 and the surprise -5.66 %.
            estimate = round_to(actual + std::max(0.01, std::abs(actual) * (0.02 + 0.08 * u(3))), 2);  // missed
        } else {
            estimate = round_to(actual - std::max(0.01, std::abs(actual) * (0.01 + 0.08 * u(3))), 2);  // beat
        }
        q["eps_actual"] = amount_json(security.id, "eps_actual", actual, 2);
        q["eps_estimate"] = amount_json(security.id, "eps_estimate", estimate, 2);
        if (!estimate) {
            q["eps_difference"] = nullptr;
            q["surprise_pct"] = nullptr;
        } else {
            const double difference = round_to(actual - *estimate, 2);
            // Some providers leave the difference out and give only the two figures.
            if (u(4) < 0.08) q["eps_difference"] = nullptr;
            else q["eps_difference"] = amount_json(security.id, "eps_difference", difference, 2);
            // Dividing by the absolute estimate keeps the sign right for losses: -0.50 against an
            // expected -0.60 is a surprise of +16.67 %. A zero estimate has no percentage and
            // gives null.
            q["surprise_pct"] = *estimate != 0 ? amount_json(security.id, "surprise_pct", difference / std::abs(*estimate) * 100.0, 2)
                                               : Json(nullptr);
        }
        quarters.push_back(std::move(q));
    }

    // The next period to report and the day it comes out (never before tomorrow).
    QDate next_end = model->quarter_end(-1);
    // Moves on to the next half-year end. From 31 March, the first of the month plus four months
    // is 1 July, and a day less is 30 June.
    if (model->semi_annual())
        while (next_end.month() % 6 != 0) next_end = QDate(next_end.year(), next_end.month(), 1).addMonths(4).addDays(-1);
    QDate next_day = report_date(security, next_end);
    // The usual lag can already have run out while the period still counts as unreported, so the
    // date moves to the first trading day after today.
    if (next_day <= today) {
        const QString calendar = security.calendar.isEmpty() ? security.exchange : security.calendar;
        next_day = exchange_calendar::trading_day_on_or_after(calendar, today.addDays(1));
    }
    Json next = Json::object();
    next["date"] = next_day.toString(Qt::ISODate).toStdString();
    // Drawn from the security alone, so a company keeps the same timing from one report to the
    // next.
    const double t = draw(security.id, mix(0x54494D45ull));
    if (t < 0.15) next["timing"] = "";
    else if (security.exchange == QLatin1String("US")) next["timing"] = t < 0.7 ? "after market close" : "before market open";
    else next["timing"] = "before market open";

    Json out = Json::object();
    out["id"] = security.id;
    out["currency"] = security.currency.toStdString();
    out["quarters"] = std::move(quarters);
    out["next_report"] = std::move(next);
    return out;
}

}  // namespace company_reports
