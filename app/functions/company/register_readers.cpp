/*
 * Reads the raw JSON answers of several company functions and turns them into status lines,
 * colours, keys and display text. The functions are free of side effects: they take JSON or plain
 * values and return text, flags, or pointers and references into the answer they were given. For
 * each group, the `_readable` checks tell wrong types from absent members, and the status builders
 * then read leniently, with absent counts as 0 and absent flags as false. A caller should
 * therefore test readability first, because afterwards a mistyped count looks the same as a true
 * zero.
 */
#include "functions/company/register_readers.h"

#include <QRegularExpression>
#include <QUrl>

#include <nlohmann/json.hpp>

#include "core/palette.h"
#include "core/wire.h"

namespace functions::company {
namespace {

const QString SEP = QStringLiteral(" \u00b7 ");
const QString LATEST = QStringLiteral("latest");

// Treats an absent key and an explicit null alike, which is why the mistyped_ checks below accept
// both. The pointer leads into `parent` and must not outlive it.
const Json* present(const Json& parent, std::string_view key)
{
    const Json* m = wire::member(parent, key);
    return m && !m->is_null() ? m : nullptr;
}

// Formats the year with QString::number, which adds no digit grouping, so 2023 stays "2023". An
// unreadable year gives an empty string, and the caller picks the placeholder.
QString year_text(const Json& parent, std::string_view key)
{
    const std::optional<qint64> y = wire::integer(parent, key);
    return y ? QString::number(*y) : QString();
}

QString label_of(const Json& window) { return wire::text_or_empty(window, "label").trimmed(); }

QString pct2(const WireValue& v) { return fmt_fixed(v, 2); }

// Accepts a null group so that callers can pass on a failed lookup. An entry without a readable
// tier never matches, since an empty optional differs from any number. The result points into the
// group's own list.
const Json* tier_of(const Json* group, qint64 tier)
{
    if (!group) return nullptr;
    for (const Json& t : wire::list(*group, "concentration"))
        if (wire::integer(t, "tier") == tier) return &t;
    return nullptr;
}

// A missing scale, or any text but these two exact words, counts as not established.
bool scale_established(const Json& portfolio)
{
    const QString scale = wire::text_or_empty(portfolio, "value_scale");
    return scale == QLatin1String("dollars") || scale == QLatin1String("thousands");
}

}  // namespace

// Keeps a missing value (muted) apart from a true zero (white).
QString flow_colour(const WireValue& value)
{
    const std::optional<double> v = to_float(value);
    if (!v) return MUTED;
    return *v > 0.0 ? UP_GREEN : *v < 0.0 ? DOWN_RED : WHITE;
}

// The given colour is used for a non-zero value of either sign; zero and missing both stay white.
QString nonzero_colour(const WireValue& value, const QString& colour)
{
    const std::optional<double> v = to_float(value);
    return v && *v != 0.0 ? colour : WHITE;
}

// Trims before testing, so a member holding only spaces also shows as the missing mark.
QString text_or_dash(const Json& parent, std::string_view key)
{
    const QString t = wire::text_or_number(parent, key).value_or(QString()).trimmed();
    return t.isEmpty() ? MISSING_TEXT : t;
}

// Folds absent and unreadable into 0. Where that difference matters, run mistyped_integer on the
// same member first.
qint64 count_of(const Json& parent, std::string_view key) { return wire::integer(parent, key).value_or(0); }

// Adds a plain "s" unless n is exactly 1: "0 years", "1 year", "2 years". The word must therefore
// form its plural that way.
QString counted(qint64 n, const QString& word)
{
    return QStringLiteral("%1 %2%3").arg(n).arg(word, n == 1 ? QString() : QStringLiteral("s"));
}

// Percent-encoding also covers the slash, so "A/B" becomes "A%2FB" and stays one path segment. The
// encoded bytes are ASCII, which makes the Latin-1 conversion lossless.
QString path_segment(const QString& key) { return QString::fromLatin1(QUrl::toPercentEncoding(key)); }

// Tests the form, nine digits, and computes no check digit. The pattern is static so that it is
// built once.
bool is_orgnr(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\d{9}$"));
    return re.match(text).hasMatch();
}

// Takes one to ten digits, so "1234" and the zero-padded "0000001234" both pass; neither is
// normalised to the other.
bool is_cik(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\d{1,10}$"));
    return re.match(text).hasMatch();
}

bool mistyped_text(const Json& parent, std::string_view key)
{
    const Json* m = present(parent, key);
    return m && !m->is_string();
}

// Asks the same integer reader that count_of relies on instead of testing the JSON type, so the
// check and the later read agree on what counts as an integer.
bool mistyped_integer(const Json& parent, std::string_view key)
{
    const Json* m = present(parent, key);
    return m && !wire::integer(*m);
}

bool mistyped_boolean(const Json& parent, std::string_view key)
{
    const Json* m = present(parent, key);
    return m && !m->is_boolean();
}

// An absent or null list passes and is later walked as an empty one; an object or a text in its
// place fails.
bool mistyped_list(const Json& parent, std::string_view key)
{
    const Json* m = present(parent, key);
    return m && !m->is_array();
}

// Returns the first trimmed key, in list order, that `valid` accepts, or an empty string. `valid`
// must not be null and must itself reject empty text, because entries without the key are handed
// to it as "".
QString first_key(const Json& answer, std::string_view list, std::string_view key, bool (*valid)(const QString&))
{
    for (const Json& m : wire::list(answer, list)) {
        const QString k = wire::text_or_empty(m, key).trimmed();
        if (valid(k)) return k;
    }
    return {};
}

std::pair<QString, QString> nco_headcount(const Json& profile)
{
    const std::optional<qint64> n = wire::integer(profile, "employees");
    if (!n) return {QStringLiteral("not reported"), MUTED};
    // A filed zero is worded apart from an absent headcount, though both are muted.
    if (*n == 0) return {QStringLiteral("0 (reported)"), MUTED};
    return {fmt_int(double(*n)), WHITE};
}

// Returns the status line and whether the company's own status is something other than active. The
// accounts and roles notes never set the flag. One branch of the accounts chain always adds a
// piece, so the text is not empty.
std::pair<QString, bool> nco_status(const Json& profile, const Json* accounts, const Json* roles)
{
    // Null accounts read as an empty object: both flags false and the count 0.
    const Json& a = accounts ? *accounts : wire::empty_object();
    const qint64 count = count_of(a, "count");
    QStringList pieces;
    // The order sets the precedence: never filed wins over pending, and pending over the stored
    // count. With pending set, expected year 2023 and a count of 1, the piece reads "register
    // reports 2023 filed, 1 year stored — not swept yet".
    if (wire::boolean(a, "never_filed").value_or(false)) {
        pieces << QStringLiteral("no accounts filed \u2014 normal for 6.5% of Norwegian AS");
    } else if (wire::boolean(a, "pending_fetch").value_or(false)) {
        const QString expected = year_text(a, "expected_year");
        pieces << QStringLiteral("register reports %1 filed, %2 stored \u2014 not swept yet")
                      .arg(expected.isEmpty() ? MISSING_TEXT : expected, counted(count, QStringLiteral("year")));
    } else if (count <= 1) {
        pieces << QStringLiteral("%1 filed year stored \u2014 the register serves one year and this history accrues from here")
                      .arg(count);
    } else {
        pieces << QStringLiteral("%1 filed years stored, accrued").arg(count);
    }
    // Null or empty roles say nothing about a leader, so the note is held back. In a non-empty
    // object a missing has_ceo counts as false and brings it up.
    if (roles && !roles->empty() && !wire::boolean(*roles, "has_ceo").value_or(false))
        pieces << QStringLiteral("no daglig leder registered \u2014 normal, the chair runs it");
    const QString status = wire::text_or_empty(profile, "status").trimmed();
    // An empty status is unknown and does not raise the flag; any other text than "active" does,
    // and is shown with underscores as spaces.
    const bool wound_up = !status.isEmpty() && status != QLatin1String("active");
    if (wound_up) pieces << QString(status).replace(QLatin1Char('_'), QLatin1Char(' '));
    return {pieces.join(SEP), wound_up};
}

QString nco_no_match(const Json& search)
{
    const qint64 stored = count_of(wire::object_or_empty(search, "coverage"), "companies");
    // A register with nothing stored cannot match any query, so the message says that instead of
    // blaming the search text.
    if (stored == 0)
        return QStringLiteral("the Norwegian company register is not loaded on this server yet \u2014 no companies stored");
    // Both values go in through one arg call, which substitutes in a single pass; a query that
    // itself contains "%2" is shown as typed.
    return QStringLiteral("no company matches \u201c%1\u201d among %2 stored")
        .arg(wire::text_or_empty(search, "query"), fmt_int(double(stored)));
}

bool nco_search_readable(const Json& search)
{
    if (!search.is_object() || mistyped_list(search, "companies") || mistyped_text(search, "query")) return false;
    // Without this check a mistyped count would read as 0, and nco_no_match would report the
    // register as not loaded.
    if (mistyped_integer(wire::object_or_empty(search, "coverage"), "companies")) return false;
    for (const Json& m : wire::list(search, "companies"))
        if (!m.is_object() || mistyped_text(m, "orgnr") || mistyped_text(m, "name")) return false;
    return true;
}

bool nco_profile_readable(const Json& profile)
{
    return profile.is_object() && !mistyped_text(profile, "orgnr") && !mistyped_text(profile, "name") &&
           !mistyped_integer(profile, "employees") && !mistyped_boolean(profile, "in_group");
}

// Covers the count and both flags that steer nco_status. The expected year is not tested, since an
// unreadable one merely shows as the missing mark there.
bool nco_accounts_readable(const Json& accounts)
{
    return accounts.is_object() && !mistyped_list(accounts, "years") && !mistyped_integer(accounts, "count") &&
           !mistyped_boolean(accounts, "never_filed") && !mistyped_boolean(accounts, "pending_fetch");
}

bool nco_roles_readable(const Json& roles)
{
    // A mistyped has_ceo would otherwise read as false and produce the note about a missing leader
    // in nco_status.
    if (!roles.is_object() || mistyped_list(roles, "officers") || mistyped_boolean(roles, "has_ceo")) return false;
    for (const Json& o : wire::list(roles, "officers"))
        if (!o.is_object() || mistyped_text(o, "holder_name") || mistyped_text(o, "role_group")) return false;
    return true;
}

bool nco_units_readable(const Json& units)
{
    if (!units.is_object() || mistyped_list(units, "units")) return false;
    for (const Json& u : wire::list(units, "units"))
        if (!u.is_object() || mistyped_text(u, "name")) return false;
    return true;
}

QString insf_money(const WireValue& value) { return fmt_abbrev(value, 2); }

// Adds a plus to positive amounts alone; zero gets no sign, and a missing value returns before any
// sign is chosen.
QString insf_signed_money(const WireValue& value)
{
    const std::optional<double> v = to_float(value);
    if (!v) return MISSING_TEXT;
    return (*v > 0.0 ? QStringLiteral("+") : QString()) + fmt_abbrev(*v, 2);
}

// Compares the trimmed label of each window with `label` as given, so pass it already trimmed. No
// match gives the shared empty object, from which later reads yield zeros and blanks. The
// reference otherwise leads into `answer`, which must stay alive while it is used.
const Json& insf_window(const Json& answer, const QString& label)
{
    for (const Json& w : wire::list(answer, "windows"))
        if (w.is_object() && label_of(w) == label) return w;
    return wire::empty_object();
}

// The flag is true just for an answer without transactions, which ends the function early.
// Otherwise the leg count and date span always close the line, after any notes on excluded legs,
// clusters and a window without buys.
std::pair<QString, bool> insf_status(const Json& answer, const Json& window)
{
    const Json& c = wire::object_or_empty(answer, "coverage");
    const qint64 legs = count_of(c, "transactions");
    if (legs == 0) return {QStringLiteral("no Form 4 legs \u2014 the sweep covers US watchlist names"), true};
    QStringList pieces;
    if (const qint64 future = count_of(c, "future_dated"); future != 0)
        pieces << QStringLiteral("%1 excluded").arg(counted(future, QStringLiteral("future-dated leg")));
    for (const Json& k : wire::list(answer, "clusters"))
        pieces << QStringLiteral("cluster buy: %1 insiders, %2 \u2192 %3")
                      .arg(wire::integer(k, "buyers") ? QString::number(*wire::integer(k, "buyers")) : MISSING_TEXT,
                           text_or_dash(k, "start"), text_or_dash(k, "end"));
    if (count_of(wire::object_or_empty(window, "buys"), "transactions") == 0)
        pieces << QStringLiteral("no open-market buy in %1").arg(text_or_dash(window, "label"));
    pieces << QStringLiteral("%1, %2 \u2192 %3").arg(counted(legs, QStringLiteral("leg")), text_or_dash(c, "first"), text_or_dash(c, "last"));
    return {pieces.join(SEP), false};
}

bool insf_readable(const Json& answer)
{
    if (!answer.is_object() || mistyped_text(answer, "symbol")) return false;
    for (const char* list : {"windows", "codes", "owners", "clusters"})
        if (mistyped_list(answer, list)) return false;
    const Json& c = wire::object_or_empty(answer, "coverage");
    if (mistyped_integer(c, "transactions") || mistyped_integer(c, "future_dated")) return false;
    // insf_window picks windows by label, so a mistyped label would make a window impossible to
    // find.
    for (const Json& w : wire::list(answer, "windows"))
        if (!w.is_object() || mistyped_text(w, "label")) return false;
    return true;
}

// Everything except the exact text "funds" falls to the institution group.
QString phdc_group_key(const QString& selector_text)
{
    return selector_text == QLatin1String("funds") ? QStringLiteral("fund") : QStringLiteral("institution");
}

// Returns null when no group has this kind; phdc_status accepts that null and words it.
const Json* phdc_group(const Json& answer, const QString& key)
{
    for (const Json& g : wire::list(answer, "kinds"))
        if (g.is_object() && wire::text_or_empty(g, "kind") == key) return &g;
    return nullptr;
}

std::pair<QString, bool> phdc_status(const Json& answer, const Json* group)
{
    if (!group) {
        // Other groups in the answer mean that just this kind is missing; an empty list means
        // there are no holders at all, so the text then explains the sweep's reach.
        if (!wire::list(answer, "kinds").empty()) return {QStringLiteral("no holder data"), true};
        return {QStringLiteral("no holder data \u2014 the ownership sweep is US-only"), true};
    }
    QStringList pieces;
    const qint64 captures = count_of(answer, "captures");
    // Comparing holders needs two captures, so with two or more there is nothing to explain and no
    // piece is added.
    if (captures == 0) pieces << QStringLiteral("no capture stored");
    else if (captures == 1) pieces << QStringLiteral("1 capture \u2014 no entrant/exit diff yet");
    qint64 unknown = 0;
    // Adds the comparison's result as 0 or 1, which counts the holders whose status is "unknown".
    for (const Json& h : wire::list(*group, "holders")) unknown += wire::text_or_empty(h, "status") == QLatin1String("unknown");
    if (unknown != 0) pieces << QStringLiteral("%1 with no change filed").arg(unknown);
    if (const qsizetype left = qsizetype(wire::list(*group, "exited").size()); left != 0)
        pieces << QStringLiteral("%1 left the reported list").arg(left);
    if (const Json* ten = tier_of(group, 10)) {
        const std::optional<double> fresh = wire::number(*ten, "new_holders");
        // new_holders decides whether the piece appears; the figure printed is new_pct_out.
        if (fresh && *fresh != 0.0) pieces << QStringLiteral("%1 of the top 10 is a first filing").arg(pct2(wire::number(*ten, "new_pct_out")));
    }
    // With a single filing date a range would say nothing, so at least two vintages are needed.
    if (wire::list(*group, "vintages").size() > 1)
        pieces << QStringLiteral("%1 filings, %2 \u2192 %3")
                      .arg(wire::list(*group, "vintages").size())
                      .arg(text_or_dash(*group, "oldest_report"), text_or_dash(*group, "newest_report"));
    return {pieces.isEmpty() ? MISSING_TEXT : pieces.join(SEP), false};
}

bool phdc_readable(const Json& answer)
{
    if (!answer.is_object() || mistyped_text(answer, "symbol") || mistyped_integer(answer, "captures") ||
        mistyped_list(answer, "kinds") || mistyped_list(answer, "capture_rows"))
        return false;
    for (const Json& g : wire::list(answer, "kinds"))
        if (!g.is_object() || mistyped_text(g, "kind") || mistyped_list(g, "holders")) return false;
    return true;
}

// Scales to millions before formatting: 2,500,000,000 is formatted as 2500 with no decimals. A
// missing total gives nullopt, leaving the caller to choose what to show.
std::optional<QString> invp_total_text(const Json& portfolio)
{
    const std::optional<double> total = wire::number(portfolio, "total_value");
    if (!total) return std::nullopt;
    return QStringLiteral("$%1m").arg(fmt_fixed(*total / 1e6, 0));
}

// The flag marks a filer without filings or values withheld for an unknown scale. The no-filings
// test comes first, and a notice returns before the position pieces, because its holdings are
// listed elsewhere; it never raises the flag.
std::pair<QString, bool> invp_status(const Json& portfolio)
{
    const Json& c = wire::object_or_empty(portfolio, "coverage");
    if (count_of(c, "filings") == 0) return {QStringLiteral("no 13F filings stored for this filer"), true};
    if (wire::boolean(portfolio, "is_notice").value_or(false))
        return {QStringLiteral("13F-NT notice \u2014 holdings are reported in another manager's filing"), false};
    QStringList pieces{QStringLiteral("%1 positions from %2 filed rows").arg(count_of(c, "positions")).arg(count_of(c, "filing_rows"))};
    if (!wire::boolean(c, "has_previous").value_or(false))
        pieces << QStringLiteral("no previous quarter stored \u2014 moves unavailable");
    const bool unscaled = !scale_established(portfolio);
    if (unscaled)
        pieces << QStringLiteral("value scale not established (%1 price anchors) \u2014 values withheld, shares unaffected")
                      .arg(count_of(portfolio, "scale_anchors"));
    return {pieces.join(SEP), unscaled};
}

// Never returns an empty list: without a usable period it holds the single entry "latest". Server
// order and repeats are kept, and periods sent as numbers are accepted.
QStringList invp_periods(const Json& portfolio)
{
    QStringList out;
    for (const Json& p : wire::list(portfolio, "periods"))
        if (const std::optional<QString> t = wire::text_or_number(p); t && !t->trimmed().isEmpty()) out << t->trimmed();
    if (out.isEmpty()) out << LATEST;
    return out;
}

// The cik must arrive as text, since a JSON number cannot carry leading zeros; one sent as a
// number makes the whole answer unreadable.
bool invp_search_readable(const Json& search)
{
    if (!search.is_object() || mistyped_list(search, "filers") || mistyped_text(search, "query")) return false;
    for (const Json& f : wire::list(search, "filers"))
        if (!f.is_object() || mistyped_text(f, "cik") || mistyped_text(f, "filer_name")) return false;
    return true;
}

bool invp_portfolio_readable(const Json& portfolio)
{
    if (!portfolio.is_object() || mistyped_text(portfolio, "filer_name") || mistyped_text(portfolio, "period") ||
        mistyped_list(portfolio, "positions") || mistyped_list(portfolio, "exits") || mistyped_boolean(portfolio, "is_notice"))
        return false;
    // A mistyped filings count would read as 0, and invp_status would then claim that the filer
    // has no filings stored.
    const Json& c = wire::object_or_empty(portfolio, "coverage");
    return !mistyped_integer(c, "filings") && !mistyped_integer(c, "positions");
}

}  // namespace functions::company
