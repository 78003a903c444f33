#pragma once
// Reading and writing the typed fields of the company calculators (BDVD, WACC, DDM).
// A field's text is read with every "," and every blank removed, so a comma is always a
// thousands separator and never a decimal comma ("2,5" reads 25, "1 000" reads 1000);
// text that does not read, and text that reads as an infinite or not-a-number value
// ("inf", "nan", "1e999"), is missing. A trailing K, M, B or T (any case) scales by a
// thousand, a million, a billion or a trillion, as an amount abbreviated reads.
#include <QString>

#include <optional>

namespace functions::company {

std::optional<double> field_number(const QString& text);

// A whole count from a field: the value truncated toward zero and held within
// [lowest, highest]; none when the text does not read. `capped` tells whether the value
// lay above `highest`.
std::optional<int> field_count(const QString& text, int lowest, int highest, bool* capped = nullptr);

// A prefill written into a field: fixed decimals, no thousands separators.
QString field_text(double value, int decimals);
// An amount written into a field as the terminal abbreviates it: "2.65T", "340.00M".
QString field_amount_text(double value);

// The caption without its bracketed part: "beta (β)" gives "beta", "base DPS (12m)" gives
// "base DPS"; a caption without brackets is unchanged.
QString bare_caption(const QString& caption);

}  // namespace functions::company
