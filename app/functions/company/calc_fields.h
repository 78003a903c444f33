#pragma once
// Reading and writing the typed fields of the company calculators (BDVD, WACC, DDM).
// A field's text is read with every blank removed ("1 000" reads 1000). A comma is read only
// as valid thousands grouping ("1,000,000", "-12,345.5"): anything else with a comma ("4,5",
// "1,00", "12,3456") is refused, never read as a decimal comma nor with the comma dropped.
// Text that does not read, a refused text and text that reads as an infinite or
// not-a-number value ("inf", "nan", "1e999") are missing. A trailing K, M, B or T (any case)
// scales by a thousand, a million, a billion or a trillion, as an amount abbreviated reads.
#include <QString>
#include <QStringList>

#include <optional>

class FieldGrid;

namespace functions::company {

std::optional<double> field_number(const QString& text);

// Why the text is refused (a comma that does not group thousands), or none.
std::optional<QString> field_refusal(const QString& text);
// The status-line messages for the grid's refused fields, one per field in the grid's order:
// "{caption}: “4,5” — …".
QStringList field_refusals(const FieldGrid& grid);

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
