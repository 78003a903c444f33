#pragma once
// The readers of the cross-currency boards' answers: the cross-rate matrix, the currency
// returns against one base and the carry board. Every figure is read as a finite number or
// missing; a code is kept only when it is three letters A to Z, the only form that may go
// into command text.
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "core/json.h"

namespace functions::fx {

using Cell = std::optional<double>;
using Grid = std::vector<std::vector<Cell>>;

// Whether `code` is a currency code that may go into command text.
bool is_currency_code(const QString& code);

struct FxMatrix {
    QStringList currencies;
    Grid rates;    // N by N, missing where the source has no cell
    Grid changes;  // the same shape
    QString date;
    std::optional<QString> prev_date;
};

// Whether the answer has the matrix's shape: an object whose `currencies`, when present,
// lists texts.
bool fx_matrix_readable(const Json& answer);
FxMatrix read_fx_matrix(const Json& answer);

struct FxReturn {
    QString currency;  // empty when missing or not a code
    Cell spot;
    Cell d1, w1, m1, ytd;
    std::vector<double> closes;  // the readable closes in the order sent
};

struct FxReturns {
    QString base;
    QString date;
    std::vector<FxReturn> rows;
};

// An object whose `currencies` rows are objects.
bool fx_returns_readable(const Json& answer);
FxReturns read_fx_returns(const Json& answer);

struct FxCarryPair {
    QString base, quote;  // "?" when missing or not a code
    Cell spot, change_1d_pct, policy_diff, market_diff, vol_pct, carry_to_vol;
    std::optional<QString> market_note;
    Cell carry_pct, spot_pct, total_pct;
    bool drills() const { return is_currency_code(base) && is_currency_code(quote); }
    QString label() const { return base + QLatin1Char('/') + quote; }
};

struct FxPolicy {
    QString key;       // a catalogue key (letters, digits, "." and "_"), else empty
    QString currency;  // the currency, or the key when the answer names none
};

struct FxCarry {
    QString date;
    std::optional<qint64> sessions;
    QStringList currencies;
    std::vector<FxPolicy> policy;
    std::vector<FxCarryPair> pairs;
};

// An object whose `pairs` rows are objects with text codes where they have codes.
bool fx_carry_readable(const Json& answer);
FxCarry read_fx_carry(const Json& answer);

}  // namespace functions::fx
