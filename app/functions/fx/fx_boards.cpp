/*
 * Turns the JSON answers of three currency boards into plain structs. Each board has a check of
 * the answer's shape, to be called first, and a reader that cannot refuse and leaves missing what
 * it does not find. Codes in the return rows and the carry pairs must also pass
 * is_currency_code(), and a row that fails keeps its figures under an empty or marked code.
 */
#include "functions/fx/fx_boards.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include "core/wire.h"

namespace functions::fx {
namespace {

bool codes_are_texts(const Json& list)
{
    for (const Json& c : list)
        if (!c.is_string()) return false;
    return true;
}

// The result is n by n whatever was sent: cells start out missing, short rows leave theirs so and
// surplus cells are ignored. With n = 3 and a second row of two cells, grid[1][2] stays missing.
Grid read_grid(const Json& rows, qsizetype n)
{
    Grid grid(static_cast<std::size_t>(n), std::vector<Cell>(static_cast<std::size_t>(n)));
    if (!rows.is_array()) return grid;
    for (qsizetype i = 0; i < n && i < static_cast<qsizetype>(rows.size()); ++i) {
        const Json& row = rows[static_cast<std::size_t>(i)];
        // A row that is no array is skipped but still uses up its index, so the rows after it stay
        // with their own currency.
        if (!row.is_array()) continue;
        for (qsizetype j = 0; j < n && j < static_cast<qsizetype>(row.size()); ++j)
            grid[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = wire::number(row[static_cast<std::size_t>(j)]);
    }
    return grid;
}

QString code_or_mark(const Json& parent, std::string_view key)
{
    // The mark itself fails the code test, so drills() is false for a pair that carries it.
    const QString code = wire::text_or_empty(parent, key);
    return is_currency_code(code) ? code : QStringLiteral("?");
}

bool catalogue_key(const QString& key)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9._]+$"));
    return form.match(key).hasMatch();
}

}  // namespace

bool is_currency_code(const QString& code)
{
    // The pattern is built on the first call and reused. Lower case is refused, not converted.
    static const QRegularExpression form(QStringLiteral("^[A-Z]{3}$"));
    return form.match(code).hasMatch();
}

bool fx_matrix_readable(const Json& answer)
{
    return answer.is_object() && codes_are_texts(wire::list(answer, "currencies"));
}

FxMatrix read_fx_matrix(const Json& answer)
{
    FxMatrix m;
    // One entry per element, in order, because the position in this list is also the row and
    // column number in both grids.
    for (const Json& c : wire::list(answer, "currencies")) m.currencies << wire::text_or_empty(c);
    const qsizetype n = m.currencies.size();
    const Json* rates = wire::member(answer, "rates");
    const Json* changes = wire::member(answer, "change_pct");
    // An absent member is passed on as a null value, which read_grid() turns into a full grid of
    // missing cells.
    m.rates = read_grid(rates ? *rates : Json(), n);
    m.changes = read_grid(changes ? *changes : Json(), n);
    m.date = wire::text_or_empty(answer, "date");
    m.prev_date = wire::text(answer, "prev_date");
    // An empty date counts as none, so a caller has one case to test and not two.
    if (m.prev_date && m.prev_date->isEmpty()) m.prev_date.reset();
    return m;
}

bool fx_returns_readable(const Json& answer)
{
    if (!answer.is_object()) return false;
    for (const Json& row : wire::list(answer, "currencies")) {
        if (!row.is_object()) return false;
        // A missing or null code is accepted and later read as empty; a code of another type, such
        // as a number, makes the whole answer unreadable.
        if (const Json* c = wire::member(row, "currency"); c && !c->is_null() && !c->is_string()) return false;
    }
    return true;
}

FxReturns read_fx_returns(const Json& answer)
{
    FxReturns out;
    out.base = wire::text_or_empty(answer, "base");
    out.date = wire::text_or_empty(answer, "date");
    for (const Json& row : wire::list(answer, "currencies")) {
        FxReturn r;
        const QString code = wire::text_or_empty(row, "currency");
        r.currency = is_currency_code(code) ? code : QString();
        r.spot = wire::number(row, "spot");
        const Json& change = wire::object_or_empty(row, "change_pct");
        r.d1 = wire::number(change, "1d");
        r.w1 = wire::number(change, "1w");
        r.m1 = wire::number(change, "1m");
        r.ytd = wire::number(change, "ytd");
        // Closes that do not read are dropped, not kept as gaps: 1.1, null, 1.2 gives two values.
        // An index here therefore says nothing about which session a close belongs to.
        for (const Json& c : wire::list(row, "closes"))
            if (const Cell v = wire::number(c)) r.closes.push_back(*v);
        out.rows.push_back(std::move(r));
    }
    return out;
}

bool fx_carry_readable(const Json& answer)
{
    if (!answer.is_object()) return false;
    for (const Json& p : wire::list(answer, "pairs")) {
        if (!p.is_object()) return false;
        // A pair may lack a code and is then shown with the mark; only a code of another type
        // fails the answer.
        for (const char* k : {"base", "quote"})
            if (const Json* c = wire::member(p, k); c && !c->is_null() && !c->is_string()) return false;
    }
    return codes_are_texts(wire::list(answer, "currencies"));
}

FxCarry read_fx_carry(const Json& answer)
{
    FxCarry out;
    out.date = wire::text_or_empty(answer, "date");
    out.sessions = wire::integer(answer, "sessions");
    for (const Json& c : wire::list(answer, "currencies")) out.currencies << wire::text_or_empty(c);
    for (const Json& p : wire::list(answer, "policy")) {
        const QString key = wire::text_or_empty(p, "key");
        const QString currency = wire::text_or_empty(p, "currency");
        // The key is tested but the fallback name is not: a key "a/b" without a currency gives an
        // empty key and the currency "a/b".
        out.policy.push_back({catalogue_key(key) ? key : QString(), currency.isEmpty() ? key : currency});
    }
    for (const Json& p : wire::list(answer, "pairs")) {
        FxCarryPair r;
        r.base = code_or_mark(p, "base");
        r.quote = code_or_mark(p, "quote");
        r.spot = wire::number(p, "spot");
        r.change_1d_pct = wire::number(p, "change_1d_pct");
        r.policy_diff = wire::number(p, "policy_diff");
        r.market_diff = wire::number(p, "market_diff");
        r.market_note = wire::text(p, "market_note");
        if (r.market_note && r.market_note->isEmpty()) r.market_note.reset();
        r.vol_pct = wire::number(p, "vol_pct");
        r.carry_to_vol = wire::number(p, "carry_to_vol");
        // The three trailing figures sit in a nested object; without it they are all missing and
        // the pair is kept.
        const Json& t = wire::object_or_empty(p, "trailing");
        r.carry_pct = wire::number(t, "carry_pct");
        r.spot_pct = wire::number(t, "spot_pct");
        r.total_pct = wire::number(t, "total_pct");
        out.pairs.push_back(std::move(r));
    }
    return out;
}

}  // namespace functions::fx
