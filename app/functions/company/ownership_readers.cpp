/*
 * Checks ownership answers and turns them into the texts that panels show: holders, insider
 * transactions, officers, the ownership card and the short-interest series. A *_readable function
 * should run first, as in OwnPanel::accept, because the status, row and figure functions report no
 * type errors and fall back to dashes or defaults. own_latest is the common way to the newest
 * snapshot for the card and the short-interest line. The only state is constant lists, some of
 * which are paired by index.
 */
#include "functions/company/ownership_readers.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/formatters.h"
#include "core/wire.h"
#include "functions/company/register_readers.h"

namespace functions::company {
namespace {

// The type is tested before get<bool>, which would throw on another type; anything but a true
// boolean reads as false.
bool flag(const Json& leg, const char* key)
{
    const auto it = leg.find(key);
    return it != leg.end() && it->is_boolean() && it->get<bool>();
}

// The keys by which ownership_readable judges a snapshot. A figure left out of this list would not
// count as proof that a snapshot can be read.
const char* const FIGURES[] = {"pct_institutions", "pct_insiders",  "shares_outstanding", "shares_float",
                               "shares_short",     "short_pct_float", "short_ratio"};

}  // namespace

const QString OWN_NO_DATA = QStringLiteral("no ownership data for this name (fills with the fundamentals cycle)");

std::pair<QString, bool> hds_status(const Json& answer)
{
    const Json& coverage = wire::object_or_empty(answer, "coverage");
    const qint64 institutions = count_of(coverage, "institutions");
    const qint64 funds = count_of(coverage, "funds");
    // Both counts must be zero for the no-data text; 0 institutions and 3 funds still give the
    // normal line.
    if (institutions == 0 && funds == 0)
        return {QStringLiteral("no holder data for this name (US coverage; fills with the fundamentals cycle)"), false};
    return {QStringLiteral("%1 institutions \u00b7 %2 funds \u00b7 asof %3").arg(institutions).arg(funds).arg(text_or_dash(answer, "asof")),
            false};
}

bool hds_readable(const Json& answer)
{
    if (!answer.is_object() || mistyped_list(answer, "holders") || mistyped_text(answer, "asof")) return false;
    // A missing or null coverage is accepted, but one that is present must be an object with
    // counts of the right type.
    if (const auto c = answer.find("coverage"); c != answer.end() && !c->is_null()) {
        if (!c->is_object() || mistyped_integer(*c, "institutions") || mistyped_integer(*c, "funds")) return false;
    }
    // One bad holder makes the whole answer unreadable; rows are not skipped.
    for (const Json& h : wire::list(answer, "holders"))
        if (!h.is_object() || mistyped_text(h, "name") || mistyped_text(h, "kind") || mistyped_text(h, "report_date")) return false;
    return true;
}

QString insd_role(const Json& leg)
{
    // A written title comes before the flags, and trimming lets a blank one fall through to them.
    // The order of the flags matters for people with several roles: an untitled director who is
    // also an officer shows as "Director".
    const QString title = wire::text_or_empty(leg, "owner_title").trimmed();
    if (!title.isEmpty()) return title;
    if (flag(leg, "is_director")) return QStringLiteral("Director");
    if (flag(leg, "is_ten_percent_owner")) return QStringLiteral("10% owner");
    if (flag(leg, "is_officer")) return QStringLiteral("Officer");
    return MISSING_TEXT;
}

std::pair<QString, bool> insd_status(const Json& answer)
{
    const Json& coverage = wire::object_or_empty(answer, "coverage");
    const qint64 legs = count_of(coverage, "transactions");
    // The transaction count alone decides whether there is data; the owner count is only
    // displayed.
    if (legs == 0) return {QStringLiteral("no insider data collected (US watchlist names; weekly sweep)"), false};
    return {QStringLiteral("%1 transactions \u00b7 %2 owners \u00b7 %3 \u2192 %4")
                .arg(legs)
                .arg(count_of(coverage, "owners"))
                .arg(text_or_dash(coverage, "first"), text_or_dash(coverage, "last")),
            false};
}

bool insd_readable(const Json& answer)
{
    if (!answer.is_object() || mistyped_list(answer, "transactions")) return false;
    if (const auto c = answer.find("coverage"); c != answer.end() && !c->is_null()) {
        if (!c->is_object() || mistyped_integer(*c, "transactions") || mistyped_integer(*c, "owners") ||
            mistyped_text(*c, "first") || mistyped_text(*c, "last"))
            return false;
    }
    // Of the three role flags only is_director is checked here. For the other two, flag reads a
    // mistyped value as false, which affects the role shown but does not reject the answer.
    for (const Json& t : wire::list(answer, "transactions"))
        if (!t.is_object() || mistyped_text(t, "transaction_date") || mistyped_text(t, "owner_name") ||
            mistyped_text(t, "acquired_disposed") || mistyped_boolean(t, "is_director"))
            return false;
    return true;
}

// A birth year sent as a number or as text; empty for none, null, the empty text or 0.
QString mgmt_born(const Json& officer)
{
    const auto it = officer.find("year_born");
    if (it == officer.end()) return QString();
    std::optional<double> year;
    if (it->is_number()) year = it->get<double>();
    else if (it->is_string()) year = to_float(*it);
    // NaN and infinity have to be stopped before the cast, since converting them to an integer is
    // undefined. The cast drops any fraction, so 1961.0 becomes "1961".
    if (!year || !std::isfinite(*year) || *year == 0) return QString();
    return QString::number(qint64(*year));
}

bool mgmt_readable(const Json& answer)
{
    if (!answer.is_object()) return false;
    const auto p = answer.find("profile");
    // No profile is a readable answer with nothing to show, not a malformed one.
    if (p == answer.end() || p->is_null()) return true;
    if (!p->is_object() || mistyped_list(*p, "officers")) return false;
    // year_born is left out of the check because mgmt_born copes with any type and gives an empty
    // text when it cannot read one.
    for (const Json& o : wire::list(*p, "officers"))
        if (!o.is_object() || mistyped_text(o, "name") || mistyped_text(o, "title")) return false;
    return true;
}

const QStringList& own_keys()
{
    // own_rows fills its values by index and OwnPanel creates its labels in this order, so a new
    // or moved key needs the same change in own_rows.
    static const QStringList keys = {QStringLiteral("% insiders"),          QStringLiteral("shares outstanding"),
                          QStringLiteral("shares float"),        QStringLiteral("float / outstanding"),
                          QStringLiteral("shares short"),        QStringLiteral("short % of float"),
                          QStringLiteral("as of")};
    return keys;
}

// The result points into the answer, so it must not be used after the answer is gone or changed.
// An empty object counts as no snapshot, just like null or a missing key.
const Json* own_latest(const Json& answer)
{
    const auto it = answer.is_object() ? answer.find("latest") : answer.end();
    if (!answer.is_object() || it == answer.end() || !it->is_object() || it->empty()) return nullptr;
    return &*it;
}

QList<QPair<QString, QString>> own_rows(const Json& answer)
{
    // Starting with a dash for every key means that the full set of rows comes back even without a
    // snapshot.
    QStringList values(own_keys().size(), MISSING_TEXT);
    if (const Json* l = own_latest(answer)) {
        const std::optional<double> outstanding = wire::number(*l, "shares_outstanding");
        const std::optional<double> free_float = wire::number(*l, "shares_float");
        values[0] = fmt_pct_direct(wire::number(*l, "pct_insiders"));
        values[1] = fmt_abbrev(outstanding);
        values[2] = fmt_abbrev(free_float);
        // The quotient is a fraction: a float of 80 million out of 100 million outstanding gives
        // 0.8, which goes to fmt_pct, while pct_insiders goes through fmt_pct_direct. The zero
        // test prevents a division by zero, and either figure missing gives the dash.
        values[3] = outstanding && *outstanding != 0 && free_float ? fmt_pct(*free_float / *outstanding) : MISSING_TEXT;
        values[4] = fmt_abbrev(wire::number(*l, "shares_short"));
        values[5] = fmt_pct(wire::number(*l, "short_pct_float"));
        values[6] = text_or_dash(answer, "asof");
    }
    QList<QPair<QString, QString>> rows;
    for (qsizetype i = 0; i < own_keys().size(); ++i) rows.append({own_keys()[i], values[i]});
    return rows;
}

QString own_figure(const Json& answer)
{
    const Json* l = own_latest(answer);
    return l ? fmt_pct_direct(wire::number(*l, "pct_institutions")) : MISSING_TEXT;
}

bool ownership_readable(const Json& answer)
{
    if (!answer.is_object() || mistyped_text(answer, "asof") || mistyped_list(answer, "history")) return false;
    auto snapshot_reads = [](const Json& s) {
        if (!s.is_object()) return false;
        // An empty snapshot passes, because own_latest treats it as no data and not as an error.
        if (s.empty()) return true;
        // Figures may come as numbers or decimal text; a snapshot none of whose figures reads
        // while some are present came with the wrong types.
        int present = 0, read = 0;
        for (const char* key : FIGURES) {
            const auto it = s.find(key);
            if (it == s.end() || it->is_null()) continue;
            ++present;
            read += wire::number(s, key).has_value();
        }
        // With only "shares_float": "abc", one figure is present and none reads, so the snapshot
        // fails; add a readable pct_insiders and it passes, with the bad figure simply missing. A
        // snapshot with none of these keys passes as well.
        return present == 0 || read > 0;
    };
    if (const auto l = answer.find("latest"); l != answer.end() && !l->is_null() && !snapshot_reads(*l)) return false;
    // History is checked as strictly as the latest snapshot, and one bad entry rejects the answer
    // even when the latest one reads.
    for (const Json& s : wire::list(answer, "history"))
        if (!snapshot_reads(s) || mistyped_text(s, "asof")) return false;
    return true;
}

const QStringList& si_series()
{
    static const QStringList items = {QStringLiteral("short % float"), QStringLiteral("shares short"),
                                      QStringLiteral("short ratio"), QStringLiteral("% institutions"),
                                      QStringLiteral("% insiders")};
    return items;
}

const char* si_field(const QString& series)
{
    // Runs parallel to si_series, entry by entry. Nothing checks the pairing, so both lists have
    // to change together or a series would be drawn from another field.
    static const char* const FIELDS[] = {"short_pct_float", "shares_short", "short_ratio", "pct_institutions", "pct_insiders"};
    const qsizetype i = si_series().indexOf(series);
    // A name that is not in the list gives index -1 and falls back to the first field,
    // short_pct_float.
    return FIELDS[i < 0 ? 0 : i];
}

QString si_latest_line(const Json& answer)
{
    const Json* l = own_latest(answer);
    if (!l) return QString();
    // All four texts go into one arg call, so a percent sign in a formatted figure cannot be taken
    // for a placeholder.
    return QStringLiteral("short %1 \u00b7 ratio %2 \u00b7 %3 of float \u00b7 asof %4")
        .arg(fmt_abbrev(wire::number(*l, "shares_short")), fmt_ratio(wire::number(*l, "short_ratio")),
             fmt_pct(wire::number(*l, "short_pct_float")), text_or_dash(answer, "asof"));
}

std::pair<std::vector<double>, std::vector<double>> si_points(const Json& history, const char* field)
{
    return xy_points(history, "asof", field);
}

QString si_status(qsizetype snapshots)
{
    if (snapshots == 0) return OWN_NO_DATA;
    // A single snapshot has its own text, so the counting form below starts at 2.
    if (snapshots == 1) return QStringLiteral("history accrues from the Stage 5 deploy");
    return QStringLiteral("%1 snapshots").arg(snapshots);
}

}  // namespace functions::company
