/*
 * Parses a fixed run of decimal digits with one template shared by a UTF-16 and a byte-string
 * overload, allocating nothing and stopping at the first character that is not a digit.
 */
#include "core/ascii_digits.h"

namespace {

// Each digit shifts the value one decimal place: "31" goes 0, 3, 31. A sign or blank gives -1 like
// any other non-digit, and a count of zero gives 0. The range is not checked against the text's
// length.
template <typename Text, typename Index>
int read_digits(const Text& text, Index from, Index count)
{
    int value = 0;
    for (Index i = from; i < from + count; ++i) {
        const auto c = text[i];
        if (c < '0' || c > '9') return -1;
        value = value * 10 + int(c - '0');
    }
    return value;
}

}  // namespace

int ascii_digits(QStringView text, qsizetype from, qsizetype count)
{
    // Passes the raw UTF-16 units because the template compares and subtracts elements as plain
    // integers, which QChar does not offer. Digits of other scripts lie outside '0' to '9' and
    // give -1.
    return read_digits(text.utf16(), from, count);
}

int ascii_digits(std::string_view text, std::size_t from, std::size_t count) { return read_digits(text, from, count); }
