/*
 * Turns a stock's stored statements into three earnings-quality diagnostics and serves them as
 * JSON at one bearer-only route. The route resolves the stock and the period choice, then payload
 * loads the newest periods and points a Lines at the first three. The signal and index builders
 * read those through Lines and return plain structs, which payload scores and writes out. An
 * absent value travels as an empty optional from the lookup to the JSON, so a gap in the filings
 * ends as null or as an omitted entry, not as a zero.
 */
#include "server/routes/quality_routes.h"

#include "server/company_profiles.h"
#include "server/company_reports.h"
#include "server/route_registry.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/stock_reads.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quality {
namespace {

using company_reports::Values;
using stock_reads::rounded;

// An unknown key gives a negative index and reads as missing, as does a stored NaN or infinity.
// Callers can therefore do arithmetic on any value they get without checking it again.
std::optional<double> at(const Values& v, const char* key)
{
    const int i = company_reports::concept_index(QString::fromLatin1(key));
    if (i < 0) return std::nullopt;
    const auto& x = v[static_cast<std::size_t>(i)];
    return x && std::isfinite(*x) ? x : std::nullopt;
}

// Empty when either side is missing or the divisor is exactly zero. A negative divisor is let
// through, so a ratio can come out negative.
std::optional<double> div(std::optional<double> a, std::optional<double> b)
{
    if (!a || !b || *b == 0.0) return std::nullopt;
    return *a / *b;
}

// The statement lines of the newest periods (t, t-1, t-2), missing beyond those stored.
struct Lines {
    // These point into the period vector held by payload, so a Lines must not outlive that vector.
    // Null marks a period that is not stored, and get turns it into a missing value.
    const Values* t = nullptr;
    const Values* p = nullptr;
    const Values* q = nullptr;

    std::optional<double> get(const Values* v, const char* key) const { return v ? at(*v, key) : std::nullopt; }
};

// One pass/fail check. An empty passed means the check could not be decided, which is different
// from false; missing then names the concepts that were absent.
struct Signal {
    const char* group;
    const char* label;
    // Usually the same measure one period apart, but the cash flow against net income check puts
    // its two sides here, both from the newest period.
    std::optional<double> current;
    std::optional<double> prior;
    std::optional<bool> passed;
    std::vector<std::string> missing;
};

// The concept keys among `keys` that `v` lacks (all of them when the period is absent).
void note_missing(std::vector<std::string>& out, const Lines& l, const Values* v, std::initializer_list<const char*> keys)
{
    for (const char* k : keys)
        if (!l.get(v, k)) {
            // A key absent from two periods is listed once, so the list tells which concept is
            // lacking but not in which period.
            const std::string key(k);
            if (std::find(out.begin(), out.end(), key) == out.end()) out.push_back(key);
        }
}

// Builds the nine checks in a fixed order, each in its own block. A check that cannot be decided
// is still returned, with its missing keys. That list can stay empty: a stored total of zero
// counts as present, yet div yields nothing for it.
std::vector<Signal> piotroski(const Lines& l)
{
    std::vector<Signal> out;
    // The flow comes from one period and the assets from the period before it, which are the
    // opening assets. Net income 12 on opening assets of 100 gives 0.12, and 8 on 80 a period
    // earlier gives 0.10, so the return improved.
    auto roa = [&](const Values* v, const Values* begin) { return div(l.get(v, "net_income"), l.get(begin, "total_assets")); };
    auto scaled = [&](const Values* v, const Values* begin, const char* key) {
        return div(l.get(v, key), l.get(begin, "total_assets"));
    };
    // Both sides come from the same period, so comparing two such ratios needs two periods, not
    // three.
    auto ratio = [&](const Values* v, const char* a, const char* b) { return div(l.get(v, a), l.get(v, b)); };
    // Strict both ways: an unchanged value fails whether the check wants a rise or a fall.
    auto compare = [](std::optional<double> a, std::optional<double> b, bool higher) -> std::optional<bool> {
        if (!a || !b) return std::nullopt;
        return higher ? *a > *b : *a < *b;
    };

    {
        // Only the current value decides this check. The prior one is shown for context, so its
        // absence neither blocks the result nor appears in missing.
        Signal s{"profitability", "Return on assets positive", roa(l.t, l.p), roa(l.p, l.q), std::nullopt, {}};
        if (s.current) s.passed = *s.current > 0;
        else {
            note_missing(s.missing, l, l.t, {"net_income"});
            note_missing(s.missing, l, l.p, {"total_assets"});
        }
        out.push_back(s);
    }
    {
        Signal s{"profitability", "Operating cash flow positive", scaled(l.t, l.p, "cfo"), scaled(l.p, l.q, "cfo"),
                 std::nullopt, {}};
        if (s.current) s.passed = *s.current > 0;
        else {
            note_missing(s.missing, l, l.t, {"cfo"});
            note_missing(s.missing, l, l.p, {"total_assets"});
        }
        out.push_back(s);
    }
    {
        Signal s{"profitability", "Return on assets improved", roa(l.t, l.p), roa(l.p, l.q), std::nullopt, {}};
        s.passed = compare(s.current, s.prior, true);
        if (!s.passed) {
            note_missing(s.missing, l, l.t, {"net_income"});
            note_missing(s.missing, l, l.p, {"net_income", "total_assets"});
            note_missing(s.missing, l, l.q, {"total_assets"});
        }
        out.push_back(s);
    }
    {
        // The prior slot holds the newest period's return on assets. Both sides share the same
        // opening assets, so with positive assets this amounts to comparing cash flow with net
        // income.
        Signal s{"profitability", "Cash flow above net income", scaled(l.t, l.p, "cfo"), roa(l.t, l.p), std::nullopt, {}};
        s.passed = compare(s.current, s.prior, true);
        if (!s.passed) {
            note_missing(s.missing, l, l.t, {"cfo", "net_income"});
            note_missing(s.missing, l, l.p, {"total_assets"});
        }
        out.push_back(s);
    }
    {
        // The one check that passes on a fall: debt of 30 on opening assets of 100 passes against
        // 28 on 80, since 0.30 is below 0.35.
        Signal s{"leverage", "Long-term debt ratio fell", scaled(l.t, l.p, "long_term_debt"),
                 scaled(l.p, l.q, "long_term_debt"), std::nullopt, {}};
        s.passed = compare(s.current, s.prior, false);
        if (!s.passed) {
            note_missing(s.missing, l, l.t, {"long_term_debt"});
            note_missing(s.missing, l, l.p, {"long_term_debt", "total_assets"});
            note_missing(s.missing, l, l.q, {"total_assets"});
        }
        out.push_back(s);
    }
    {
        Signal s{"leverage", "Current ratio rose", ratio(l.t, "current_assets", "current_liabilities"),
                 ratio(l.p, "current_assets", "current_liabilities"), std::nullopt, {}};
        s.passed = compare(s.current, s.prior, true);
        if (!s.passed) {
            note_missing(s.missing, l, l.t, {"current_assets", "current_liabilities"});
            note_missing(s.missing, l, l.p, {"current_assets", "current_liabilities"});
        }
        out.push_back(s);
    }
    {
        // A raw count, not a ratio, and an equal count passes, unlike in the strict comparisons.
        Signal s{"leverage", "No new shares issued", l.get(l.t, "shares_outstanding"), l.get(l.p, "shares_outstanding"),
                 std::nullopt, {}};
        if (s.current && s.prior) s.passed = *s.current <= *s.prior;
        else {
            note_missing(s.missing, l, l.t, {"shares_outstanding"});
            note_missing(s.missing, l, l.p, {"shares_outstanding"});
        }
        out.push_back(s);
    }
    {
        Signal s{"efficiency", "Gross margin rose", ratio(l.t, "gross_profit", "revenue"), ratio(l.p, "gross_profit", "revenue"),
                 std::nullopt, {}};
        s.passed = compare(s.current, s.prior, true);
        if (!s.passed) {
            note_missing(s.missing, l, l.t, {"gross_profit", "revenue"});
            note_missing(s.missing, l, l.p, {"gross_profit", "revenue"});
        }
        out.push_back(s);
    }
    {
        Signal s{"efficiency", "Asset turnover rose", scaled(l.t, l.p, "revenue"), scaled(l.p, l.q, "revenue"),
                 std::nullopt, {}};
        s.passed = compare(s.current, s.prior, true);
        if (!s.passed) {
            note_missing(s.missing, l, l.t, {"revenue"});
            note_missing(s.missing, l, l.p, {"revenue", "total_assets"});
            note_missing(s.missing, l, l.q, {"total_assets"});
        }
        out.push_back(s);
    }
    return out;
}

// One term of the M-score: its contribution is coefficient times value, and an empty value
// withholds the whole score.
struct Index {
    const char* label;
    double coefficient;
    std::optional<double> value;
};

// Most terms compare the newest period with the one before, so two periods are enough. Every term
// is returned, resolved or not, and payload decides what to do with the gaps.
std::vector<Index> beneish(const Lines& l)
{
    auto g = [&](const Values* v, const char* key) { return l.get(v, key); };
    auto share = [&](const Values* v, const char* key) { return div(g(v, key), g(v, "revenue")); };
    auto over = [](std::optional<double> a, std::optional<double> b) { return div(a, b); };
    // The part of total assets that is neither current nor fixed plant: current 40 and plant 35
    // out of 100 leave 0.25. All three inputs are required, since a missing one taken as zero
    // would inflate the share.
    auto asset_quality = [&](const Values* v) -> std::optional<double> {
        const auto ca = g(v, "current_assets"), ppe = g(v, "ppe_net"), ta = g(v, "total_assets");
        if (!ca || !ppe || !ta || *ta == 0.0) return std::nullopt;
        return 1.0 - (*ca + *ppe) / *ta;
    };
    // Depreciation as a share of itself plus net plant: 10 against 90 gives 0.1.
    auto depreciation = [&](const Values* v) -> std::optional<double> {
        const auto dep = g(v, "dep_amort"), ppe = g(v, "ppe_net");
        if (!dep || !ppe || *dep + *ppe == 0.0) return std::nullopt;
        return *dep / (*dep + *ppe);
    };
    auto leverage = [&](const Values* v) -> std::optional<double> {
        const auto cl = g(v, "current_liabilities"), ltd = g(v, "long_term_debt"), ta = g(v, "total_assets");
        if (!cl || !ltd || !ta || *ta == 0.0) return std::nullopt;
        return (*cl + *ltd) / *ta;
    };
    // Unlike its neighbours this is a level of the newest period, not a period-on-period ratio,
    // and it divides by closing assets.
    std::optional<double> tata;
    if (const auto ni = g(l.t, "net_income"), cfo = g(l.t, "cfo"), ta = g(l.t, "total_assets"); ni && cfo && ta && *ta != 0.0)
        tata = (*ni - *cfo) / *ta;
    // Gross margin and depreciation put the prior period on top, so a decline gives a value above
    // 1: a margin falling from 0.40 to 0.32 gives 1.25. The others put the newest period on top.
    // Keep the order of the operands when editing, because the coefficients depend on it.
    return {
        {"Days sales in receivables (DSRI)", 0.920, over(share(l.t, "receivables"), share(l.p, "receivables"))},
        {"Gross margin (GMI)", 0.528, over(share(l.p, "gross_profit"), share(l.t, "gross_profit"))},
        {"Asset quality (AQI)", 0.404, over(asset_quality(l.t), asset_quality(l.p))},
        {"Sales growth (SGI)", 0.892, over(g(l.t, "revenue"), g(l.p, "revenue"))},
        {"Depreciation (DEPI)", 0.115, over(depreciation(l.p), depreciation(l.t))},
        {"SG&A (SGAI)", -0.172, over(share(l.t, "sga_expense"), share(l.p, "sga_expense"))},
        {"Accruals to assets (TATA)", 4.679, tata},
        {"Leverage (LVGI)", -0.327, over(leverage(l.t), leverage(l.p))},
    };
}

}  // namespace

std::optional<Json> payload(const Security& security, const QString& period, QDate today)
{
    const std::optional<company_reports::Model> model = company_reports::Model::of(security, today);
    if (!model) return std::nullopt;
    // Any period text other than quarterly is read as annual, so the later code handles just two
    // kinds.
    const QString kind = period == QLatin1String("quarterly") ? period : QStringLiteral("annual");
    const std::vector<company_reports::Model::Period> periods = model->periods(kind, PERIODS);
    const std::optional<Json> statements = company_reports::fundamentals_json(security, kind, QString(), PERIODS, today);

    Lines lines;
    // periods is const and stays in scope for the rest of the function, so these pointers remain
    // valid. With a single stored period, p and q stay null and the change checks report their
    // missing keys.
    if (periods.size() > 0) lines.t = &periods[0].values;
    if (periods.size() > 1) lines.p = &periods[1].values;
    if (periods.size() > 2) lines.q = &periods[2].values;

    // Piotroski.
    const std::vector<Signal> checks = piotroski(lines);
    int score = 0, computable = 0;
    Json signal_json = Json::array();
    for (const Signal& s : checks) {
        // This tests whether a result exists; the result itself is read on the score line. A
        // failed check still counts as computable.
        if (s.passed) {
            ++computable;
            score += *s.passed ? 1 : 0;
        }
        Json j = Json::object();
        j["group"] = s.group;
        j["label"] = s.label;
        // The share check is recognised by the start of its label. Rewording that label would send
        // share counts through the six-decimal rounding meant for ratios.
        const bool count = QString::fromLatin1(s.label).startsWith(QLatin1String("No new shares"));
        j["current"] = count ? stock_reads::whole(s.current) : rounded(s.current, 6);
        j["prior"] = count ? stock_reads::whole(s.prior) : rounded(s.prior, 6);
        j["passed"] = s.passed ? Json(*s.passed) : Json(nullptr);
        Json missing = Json::array();
        for (const std::string& m : s.missing) missing.push_back(m);
        j["missing"] = std::move(missing);
        signal_json.push_back(std::move(j));
    }
    Json pio = Json::object();
    pio["score"] = score;
    pio["computable"] = computable;
    pio["total"] = int(checks.size());
    // The cut-offs are the nine-signal ones scaled to what could be computed: 5 of 6 is 0.83,
    // above 7/9, so strong; 2 of 6 equals 3/9, so weak. With nothing computable the share is a
    // placeholder zero, and the verdict must test that case first or it would read weak.
    const double share = computable > 0 ? double(score) / computable : 0.0;
    pio["verdict"] = computable == 0 ? "not computable" : share >= 7.0 / 9.0 ? "strong" : share <= 3.0 / 9.0 ? "weak" : "middling";
    pio["signals"] = std::move(signal_json);

    // Beneish: every index that resolves is listed; the score needs all eight.
    const std::vector<Index> indices = beneish(lines);
    Json index_json = Json::array();
    // The model's intercept, to which each weighted index is added. With the seven ratios at 1 and
    // accruals at 0 the sum is -4.84 + 2.36 = -2.48, which is under the cut-off.
    double m = -4.84;
    bool whole = true;
    for (const Index& ix : indices) {
        if (!ix.value) {
            whole = false;
            continue;
        }
        m += ix.coefficient * *ix.value;
        Json j = Json::object();
        j["label"] = ix.label;
        j["value"] = rounded(ix.value, 4);
        j["coefficient"] = ix.coefficient;
        j["contribution"] = rounded(ix.coefficient * *ix.value, 4);
        index_json.push_back(std::move(j));
    }
    Json ben = Json::object();
    ben["score"] = whole ? rounded(m, 4) : Json(nullptr);
    // Compares the unrounded sum, so the flag is not affected by the rounding of the score shown
    // beside it.
    ben["flagged"] = whole ? Json(m > M_CUTOFF) : Json(nullptr);
    ben["indices"] = std::move(index_json);

    // Sloan: how much of the profit was not cash, over average assets.
    Json acc = Json::object();
    const auto ni = lines.get(lines.t, "net_income"), cfo = lines.get(lines.t, "cfo");
    const auto ta = lines.get(lines.t, "total_assets"), ta_prior = lines.get(lines.p, "total_assets");
    const auto capex = lines.get(lines.t, "capex");
    // Without both net income and operating cash flow the accruals object stays empty: its fields
    // are absent, not null.
    if (ni && cfo) {
        // Falls back to closing assets when no prior total exists. Net income 120, cash flow 90
        // and assets of 1000 after 800 give 30 / 900 = 0.0333.
        const std::optional<double> avg = ta && ta_prior ? std::optional<double>((*ta + *ta_prior) / 2.0) : ta;
        acc["accrual_ratio"] = rounded(div(*ni - *cfo, avg), 6);
        acc["total_accruals"] = stock_reads::whole(*ni - *cfo);
        acc["cfo_to_net_income"] = rounded(div(cfo, ni), 4);
        // Capex is added, so this gives cash left after investment only when capex carries a
        // negative sign.
        acc["fcf"] = stock_reads::whole(capex ? std::optional<double>(*cfo + *capex) : std::nullopt);
        acc["average_assets"] = stock_reads::whole(avg);
    }

    // Caveats of the name itself.
    Json notes = Json::array();
    // A security without a company record simply gets no bank or insurer note.
    const auto company = company_profiles::company_of(security);
    if (company && (company->shape == company_profiles::Shape::Bank || company->shape == company_profiles::Shape::Insurer))
        notes.push_back("a bank or insurer files no current assets or gross profit — those signals and the M-score cannot be computed");
    if (kind == QLatin1String("quarterly") && model->semi_annual())
        notes.push_back("this company reports half-years: each period is an H1 or H2");
    if (model->files_no_debt_split()) notes.push_back("borrowings are filed as one line: no long-term debt is stored");

    Json out = Json::object();
    out["symbol"] = security.symbol.toStdString();
    out["period_type"] = kind.toStdString();
    // These come from the separate fundamentals call, made with the same kind and period count as
    // the scores, so that readers see the lines behind them.
    out["periods"] = statements ? (*statements)["periods"] : Json::array();
    out["piotroski"] = std::move(pio);
    out["beneish"] = std::move(ben);
    out["accruals"] = std::move(acc);
    out["notes"] = std::move(notes);
    return out;
}

}  // namespace quality

namespace {

// Checks run in order: an unknown stock is answered before a bad period, and a stock without
// statements gets the same answer as an unknown one.
HttpResponse quality_route(const ServerContext::Call& call)
{
    const QString id = call.args.value(0);
    const Security* s = stock_reads::stock_of(id);
    if (!s) return stock_reads::no_stock(id);
    HttpResponse error;
    const std::optional<QString> period = stock_reads::choice(
        call.request, QStringLiteral("period"), {QStringLiteral("annual"), QStringLiteral("quarterly")},
        QStringLiteral("annual"), &error);
    if (!period) return error;
    const std::optional<Json> body = quality::payload(*s, *period, server_clock::now().date());
    if (!body) return stock_reads::no_stock(id);
    return json_response(*body);
}

// The <arg> segment of the pattern is what the handler reads as argument 0.
void register_quality_routes(ServerContext& ctx)
{
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/securities/<arg>/quality"), ServerContext::Access::Bearer,
              [](const ServerContext::Call& c) { return quality_route(c); });
}

// Built during static initialisation, which hands the registry the function that adds the route.
const RouteRegistrar registrar("quality", register_quality_routes);

}  // namespace
