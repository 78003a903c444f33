#pragma once
// Reading a run of ASCII decimal digits in place: the plain dates of long answers and series
// ("2024-03-31", "2024-03-31 09:30") are read digit by digit, without a copy or a pattern match
// per date.
#include <QStringView>

#include <cstddef>
#include <string_view>

// The number the digits text[from, from + count) spell; -1 when one of them is not an ASCII
// digit. The caller keeps the range inside the text and `count` small enough for an int.
int ascii_digits(QStringView text, qsizetype from, qsizetype count);
int ascii_digits(std::string_view text, std::size_t from, std::size_t count);
