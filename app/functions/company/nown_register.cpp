/*
 * Turns the register's JSON answers into plain structs and holds the label, grade and cell-text
 * rules that go with them. Each public reader first checks the types it cannot do without and
 * gives nullopt on a mismatch, then copies the remaining fields through the wire helpers, where a
 * figure that cannot be had stays an empty optional. The search and shareholders readers also fail
 * when coverage_of fails, and the graph reader hands each node to the recursive entry_of. Nothing
 * is kept between calls, so the readers can run in any order.
 */
#include "functions/company/nown_register.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "core/formatters.h"
#include "core/wire.h"

namespace functions::company {
namespace {

// The checks built on this reject only a value that is there with the wrong type; a key that is
// left out or null passes them.
bool absent(const Json& parent, std::string_view key)
{
    const Json* m = wire::member(parent, key);
    return !m || m->is_null();
}
// The pointer from wire::member is dereferenced only after absent has returned false, which proves
// that the member exists.
bool text_or_absent(const Json& p, std::string_view k) { return absent(p, k) || wire::member(p, k)->is_string(); }
bool integer_or_absent(const Json& p, std::string_view k) { return absent(p, k) || wire::integer(p, k).has_value(); }
bool list_or_absent(const Json& p, std::string_view k) { return absent(p, k) || wire::member(p, k)->is_array(); }
bool flag(const Json& p, std::string_view k) { return wire::boolean(p, k).value_or(false); }

// Numbers and text both end as trimmed text, so organisation numbers can be compared as strings;
// the empty string stands for no number.
QString orgnr_of(const Json& p, std::string_view k) { return wire::text_or_number(p, k).value_or(QString()).trimmed(); }

// The range is tested before narrowing to int, so a huge value gives no year instead of a wrapped
// one: 100000 passes, 100001 does not. As integer_or_absent has no such limit, an answer with an
// out-of-range fiscal_year still reads, only without its year.
std::optional<int> year_of(const Json& p, std::string_view k)
{
    const std::optional<qint64> v = wire::integer(p, k);
    if (!v || *v < -100000 || *v > 100000) return std::nullopt;
    return int(*v);
}

// Stricter than the row lists: a single year that is no integer or out of range fails the coverage
// and with it the whole answer. An empty coverage object is no failure; it gives no years and
// leaves has_year unset.
std::optional<RegisterCoverage> coverage_of(const Json& answer)
{
    const Json& c = wire::object_or_empty(answer, "coverage");
    if (!list_or_absent(c, "years_loaded")) return std::nullopt;
    RegisterCoverage out;
    for (const Json& y : wire::list(c, "years_loaded")) {
        const std::optional<qint64> v = wire::integer(y);
        if (!v || *v < -100000 || *v > 100000) return std::nullopt;
        out.years_loaded << int(*v);
    }
    out.has_year = wire::boolean(c, "has_year");
    return out;
}

// Reads one node and then its subtree, depth first. A badly typed field does not fail the graph,
// and a child that is not an object is dropped. The caller passes level 1 for the top nodes.
OwnershipGraphEntry entry_of(const Json& j, int level)
{
    OwnershipGraphEntry e;
    e.orgnr = orgnr_of(j, "orgnr");
    e.name = wire::text_or_empty(j, "name");
    e.current_name = wire::text_or_empty(j, "current_name");
    e.country = wire::text_or_empty(j, "country");
    e.industry = wire::text_or_empty(j, "industry");
    e.municipality = wire::text_or_empty(j, "municipality");
    e.pct = wire::number(j, "pct");
    e.shares = wire::integer(j, "shares");
    e.classes = wire::integer(j, "classes");
    e.depth = wire::integer(j, "depth");
    e.path_pct = wire::number(j, "path_pct");
    e.other_pct = wire::number(j, "other_pct");
    e.is_treasury = flag(j, "is_treasury");
    e.repeat = flag(j, "repeat");
    e.truncated = flag(j, "truncated");
    // Only a JSON integer is accepted as the total; one sent as text or as a fraction leaves
    // children_total empty.
    if (const Json* t = wire::member(j, "children_total"); t && (t->is_number_integer() || t->is_number_unsigned()))
        e.children_total = wire::integer(*t);
    // Bounds the recursion, and with it the stack, on a very deep answer. A node at level 63 still
    // reads its children; those at level 64 are kept with an empty child list, though their
    // children_total may say that there are more.
    if (level < GRAPH_READ_DEPTH)
        for (const Json& c : wire::list(j, "children"))
            if (c.is_object()) e.children << entry_of(c, level + 1);
    return e;
}

}  // namespace

std::optional<RegisterSearchPayload> read_register_search(const Json& answer)
{
    if (!answer.is_object() || !text_or_absent(answer, "query") || !list_or_absent(answer, "companies")) return std::nullopt;
    const std::optional<RegisterCoverage> coverage = coverage_of(answer);
    if (!coverage) return std::nullopt;
    RegisterSearchPayload out;
    out.query = wire::text_or_empty(answer, "query");
    out.coverage = *coverage;
    // One bad match rejects the whole answer here, while the shareholders and holdings readers
    // skip a row that is not an object. An empty list is a valid answer with no matches.
    for (const Json& m : wire::list(answer, "companies")) {
        if (!m.is_object() || !text_or_absent(m, "company_name")) return std::nullopt;
        out.companies << RegisterMatch{orgnr_of(m, "orgnr"), wire::text_or_empty(m, "company_name"),
                                       wire::integer(m, "corporate_holders")};
    }
    return out;
}

std::optional<ShareholdersPayload> read_shareholders(const Json& answer)
{
    if (!answer.is_object() || !text_or_absent(answer, "company_name") || !integer_or_absent(answer, "fiscal_year") ||
        !list_or_absent(answer, "shareholders") || !list_or_absent(answer, "combined"))
        return std::nullopt;
    const std::optional<RegisterCoverage> coverage = coverage_of(answer);
    if (!coverage) return std::nullopt;
    ShareholdersPayload p;
    p.orgnr = orgnr_of(answer, "orgnr");
    p.company_name = wire::text(answer, "company_name");
    p.fiscal_year = year_of(answer, "fiscal_year");
    p.as_of = wire::text_or_empty(answer, "as_of");
    // Tests for the key itself and not with absent(), because null has to end as false here while
    // a missing key has to leave true.
    p.in_register = wire::member(answer, "in_register") ? wire::boolean(answer, "in_register").value_or(false) : true;
    p.total_shares = wire::integer(answer, "total_shares");
    // This is the answer's own count; it is not recomputed from the rows, which may be fewer once
    // entries that are not objects have been skipped below.
    p.count = wire::integer(answer, "count");
    p.corporate_pct = wire::number(answer, "corporate_pct");
    p.other_pct = wire::number(answer, "other_pct");
    p.other_shares = wire::integer(answer, "other_shares");
    p.treasury_rows = wire::integer(answer, "treasury_rows");
    p.treasury_pct = wire::number(answer, "treasury_pct");
    p.multi_class = flag(answer, "multi_class");
    p.share_classes = wire::integer(answer, "share_classes");
    p.has_previous = flag(answer, "has_previous");
    p.has_total = flag(answer, "has_total");
    p.rows_reconcile = flag(answer, "rows_reconcile");
    p.wholly_private = flag(answer, "wholly_private");
    p.coverage = *coverage;
    for (const Json& r : wire::list(answer, "shareholders")) {
        if (!r.is_object()) continue;
        // The values are positional and must follow the field order of ShareholderRow. Many
        // neighbours share a type, so reordering the struct would still compile and would silently
        // swap columns. is_treasury stays optional so that is_treasury_holder can tell an explicit
        // false from no flag.
        p.shareholders << ShareholderRow{orgnr_of(r, "holder_orgnr"), wire::text_or_empty(r, "holder_name"),
                                         wire::text_or_empty(r, "current_name"), wire::text_or_empty(r, "country"),
                                         wire::text_or_empty(r, "share_class"), wire::integer(r, "shares"),
                                         wire::number(r, "pct"), wire::integer(r, "share_change"),
                                         wire::integer(r, "lots"), wire::text_or_empty(r, "industry"),
                                         wire::text_or_empty(r, "municipality"), wire::boolean(r, "is_treasury")};
    }
    for (const Json& r : wire::list(answer, "combined")) {
        if (!r.is_object()) continue;
        p.combined << CombinedHolder{orgnr_of(r, "holder_orgnr"), wire::text_or_empty(r, "holder_name"),
                                     wire::text_or_empty(r, "current_name"), wire::text_or_empty(r, "country"),
                                     wire::boolean(r, "is_treasury"), wire::integer(r, "shares"), wire::number(r, "pct")};
    }
    return p;
}

std::optional<RegisterHoldingsPayload> read_register_holdings(const Json& answer)
{
    if (!answer.is_object() || !integer_or_absent(answer, "fiscal_year") || !list_or_absent(answer, "holdings"))
        return std::nullopt;
    RegisterHoldingsPayload p;
    p.orgnr = orgnr_of(answer, "orgnr");
    p.fiscal_year = year_of(answer, "fiscal_year");
    p.holder_name = wire::text_or_empty(answer, "holder_name");
    p.companies = wire::integer(answer, "companies");
    p.majority_stakes = wire::integer(answer, "majority_stakes");
    for (const Json& r : wire::list(answer, "holdings")) {
        if (!r.is_object()) continue;
        // As with the shareholder rows, the order must match the struct. Here is_treasury is a
        // plain bool, so a missing flag is already false and cannot be told from an explicit one
        // later.
        p.holdings << RegisterHoldingRow{orgnr_of(r, "orgnr"), wire::text_or_empty(r, "company_name"),
                                         wire::text_or_empty(r, "current_name"), wire::text_or_empty(r, "share_class"),
                                         wire::integer(r, "shares"), wire::number(r, "pct"),
                                         wire::integer(r, "share_change"), wire::text_or_empty(r, "industry"),
                                         wire::text_or_empty(r, "municipality"), flag(r, "is_treasury")};
    }
    return p;
}

// Years are kept in the order received and nothing sorts them, so the oldest-first order of the
// payload has to come from the answer. An entry without a fiscal_year is kept with no year; one
// with a mistyped year fails the whole history.
std::optional<RegisterHistoryPayload> read_register_history(const Json& answer)
{
    if (!answer.is_object() || !list_or_absent(answer, "years")) return std::nullopt;
    RegisterHistoryPayload p;
    for (const Json& y : wire::list(answer, "years")) {
        if (!y.is_object() || !integer_or_absent(y, "fiscal_year")) return std::nullopt;
        p.years << RegisterHistoryYear{year_of(y, "fiscal_year"), wire::number(y, "corporate_pct"),
                                       wire::integer(y, "owns_companies")};
    }
    return p;
}

std::optional<OwnershipGraphPayload> read_ownership_graph(const Json& answer)
{
    if (!answer.is_object() || !text_or_absent(answer, "direction") || !integer_or_absent(answer, "fiscal_year") ||
        !list_or_absent(answer, "nodes"))
        return std::nullopt;
    OwnershipGraphPayload p;
    // The direction is copied as sent, without a check against known words, so a caller has to
    // compare it before choosing where the graph belongs.
    p.direction = wire::text_or_empty(answer, "direction");
    p.orgnr = orgnr_of(answer, "orgnr");
    p.fiscal_year = year_of(answer, "fiscal_year");
    p.as_of = wire::text_or_empty(answer, "as_of");
    p.companies = wire::integer(answer, "companies");
    p.depth_reached = wire::integer(answer, "depth_reached");
    for (const Json& n : wire::list(answer, "nodes"))
        if (n.is_object()) p.nodes << entry_of(n, 1);
    return p;
}

bool is_treasury_holder(const std::optional<bool>& flag_value, const QString& holder_orgnr, const QString& company_orgnr)
{
    // An explicit flag wins even against equal numbers. Without one, the empty test keeps two
    // unknown numbers from comparing equal and marking a holder as the company itself.
    if (flag_value) return *flag_value;
    return !company_orgnr.isEmpty() && company_orgnr == holder_orgnr;
}

QString holder_label(const QString& name, const QString& current_name, bool treasury)
{
    const QString shown = name.isEmpty() ? MISSING_TEXT : name;
    // Treasury is decided first, so a renamed company holding its own shares gets the treasury
    // suffix and no "(now …)".
    if (treasury) return shown + QStringLiteral(" — egne aksjer");
    // Both names go into one arg call, which substitutes in a single pass; a "%2" inside a company
    // name is therefore left alone.
    if (!current_name.isEmpty() && current_name != name) return QStringLiteral("%1 (now %2)").arg(shown, current_name);
    return shown;
}

QString holding_label(const QString& company_name, const QString& current_name, bool treasury)
{
    // Unlike holder_label, this never shows both names: the present name is used only when the
    // register's own name is empty.
    const QString shown = !company_name.isEmpty() ? company_name : !current_name.isEmpty() ? current_name : MISSING_TEXT;
    return treasury ? shown + QStringLiteral(" — egne aksjer") : shown;
}

QString edge_class(std::optional<double> pct)
{
    if (!pct) return QStringLiteral("base");
    // Exactly 50 is not a majority and falls through to "third", as does 33.34; 33.33 is "base",
    // the same grade as a missing stake.
    if (*pct > 50) return QStringLiteral("majority");
    if (*pct >= 33.34) return QStringLiteral("third");
    return QStringLiteral("base");
}

QString stake_cell(std::optional<double> pct) { return pct ? fmt_number(*pct, 2, false) : MISSING_TEXT; }

QString change_text(std::optional<double> change)
{
    if (!change) return MISSING_TEXT;
    // The digits come from the absolute value and the sign is put in front, so a minus is not
    // written twice. Zero takes the plus sign.
    const QString digits = fmt_number(std::abs(*change), 0, true);
    return (*change < 0 ? QStringLiteral("-") : QStringLiteral("+")) + digits;
}

QString years_span(const QList<int>& years)
{
    // This has to come before minmax_element, which returns end iterators for an empty list, and
    // those must not be dereferenced.
    if (years.isEmpty()) return MISSING_TEXT;
    const auto [lo, hi] = std::minmax_element(years.begin(), years.end());
    // The list may be in any order, and the count is of its entries, not of the span: 2022, 2019
    // and 2021 give "2019–2022 (3)", which shows that a year is missing.
    return QStringLiteral("%1–%2 (%3)").arg(*lo).arg(*hi).arg(years.size());
}

}  // namespace functions::company
