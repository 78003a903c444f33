/*
 * Turns loosely typed wire values (JSON, QVariant, UTF-16 or UTF-8 text, plain doubles) into
 * finite doubles, day numbers and display text. The numeric formatters go through to_float, give
 * MISSING_TEXT when no finite number comes out, and otherwise mostly hand a scaled value to
 * render, which does the rounding, sign, grouping and suffix. Dates take another path: wire_text
 * makes a string of the value, read_iso drives an IsoReader over it, and days_from_civil and
 * civil_from_days convert between calendar dates and day numbers. No call leaves state behind for
 * the next one; the static tables are filled once and then only read.
 */
#include "core/formatters.h"

#include <nlohmann/json.hpp>

#include <QChar>
#include <QHash>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// ---------------------------------------------------------------------------------------
// Decimal text -> double
// ---------------------------------------------------------------------------------------

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One code point of the input mapped onto the ASCII alphabet of the number grammar: ASCII
// stays, a decimal digit of any script becomes its ASCII digit, white space becomes ' ',
// anything else is 0 (the text cannot be a number).
char ascii_of(char32_t cp) {
    if (cp < 0x80) {
        if (cp == ' ' || (cp >= 0x09 && cp <= 0x0d)) return ' ';
        // A NUL character comes out as 0 here, so it rejects the text just like a character with
        // no mapping.
        return static_cast<char>(cp);
    }
    if (QChar::category(cp) == QChar::Number_DecimalDigit) {
        const int d = QChar::digitValue(cp);
        if (d >= 0 && d <= 9) return static_cast<char>('0' + d);
        return 0;
    }
    if (QChar::isSpace(cp)) return ' ';
    return 0;
}

// Reads digits with single underscores between them, appending the digits to out.
// Returns the number of digits, or -1 on a misplaced underscore.
int read_digits(std::string_view s, size_t& pos, std::string& out) {
    int count = 0;
    while (pos < s.size()) {
        const char c = s[pos];
        if (is_digit(c)) {
            out.push_back(c);
            ++count;
            ++pos;
        } else if (c == '_') {
            // An underscore needs a digit on both sides: "_1", "1_" and "1__2" all end here. The
            // digit before it is certain once count is above 0, because an accepted underscore is
            // followed at once by a digit.
            if (count == 0 || pos + 1 >= s.size() || !is_digit(s[pos + 1])) return -1;
            ++pos;
        } else {
            break;
        }
    }
    return count;
}

// Folds ASCII capitals of the first argument only, so the second must already be in lower case.
bool iequals(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// The number grammar over trimmed ASCII text: [sign] (digits [. [digits]] | . digits)
// [(e|E) [sign] digits], single underscores between digits, or [sign] nan|inf|infinity.
std::optional<double> parse_ascii_number(std::string_view s) {
    // The caller must have trimmed the text: a space anywhere stops the digit reader and fails the
    // check for leftover characters at the end.
    size_t pos = 0;
    bool negative = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        negative = s[pos] == '-';
        ++pos;
    }
    const std::string_view word = s.substr(pos);
    // The sign before nan is accepted and dropped, while for inf it picks the infinity. These
    // words are settled before the digits because the string built below holds only what the digit
    // grammar lets through.
    if (iequals(word, "nan")) return std::numeric_limits<double>::quiet_NaN();
    if (iequals(word, "inf") || iequals(word, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();

    // The number is rewritten for std::from_chars, which takes neither a leading plus nor
    // underscores. For example "+1_000.50" becomes "1000.50", ".5" becomes "0.5" and "5." becomes
    // "5".
    std::string clean;
    clean.reserve(s.size() + 2);
    if (negative) clean.push_back('-');
    // Marks where the digits begin after a possible minus, so that the out-of-range scan below
    // sees digits and the point only.
    const size_t mantissa_start = clean.size();
    const int int_digits = read_digits(s, pos, clean);
    if (int_digits < 0) return std::nullopt;
    if (int_digits == 0) clean.push_back('0');
    int frac_digits = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        clean.push_back('.');
        frac_digits = read_digits(s, pos, clean);
        if (frac_digits < 0) return std::nullopt;
        if (frac_digits == 0) clean.pop_back();
    }
    // The zero added for an empty integer part is not counted in int_digits, so a lone "." or "-"
    // is still refused here.
    if (int_digits == 0 && frac_digits == 0) return std::nullopt;
    const size_t mantissa_end = clean.size();
    // The exponent's digits are kept apart as well as appended, because the out-of-range branch
    // needs their value after from_chars has failed.
    std::string exp_digits;
    bool exp_negative = false;
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        ++pos;
        clean.push_back('e');
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
            exp_negative = s[pos] == '-';
            clean.push_back(s[pos]);
            ++pos;
        }
        // Covers both failures at once: -1 for a misplaced underscore ("1e_5") and 0 for an
        // exponent without digits ("1e").
        if (read_digits(s, pos, exp_digits) <= 0) return std::nullopt;
        clean += exp_digits;
    }
    if (pos != s.size()) return std::nullopt;

    double v = 0.0;
    const auto res = std::from_chars(clean.data(), clean.data() + clean.size(), v);
    if (res.ec == std::errc() && res.ptr == clean.data() + clean.size()) return v;
    // On out_of_range from_chars leaves v untouched and does not say in which direction the number
    // went, so the text itself is examined below. Any other error means no number.
    if (res.ec != std::errc::result_out_of_range) return std::nullopt;

    // Out of range: overflow gives a signed infinity, underflow a signed zero. The decimal
    // exponent of the leading significant digit decides which.
    long long exponent = 0;
    for (char c : exp_digits) {
        exponent = exponent * 10 + (c - '0');
        // Stops before a very long exponent can overflow the long long. A value past a billion
        // already outweighs the digit count of any mantissa of ordinary length.
        if (exponent > 1'000'000'000LL) break;
    }
    if (exp_negative) exponent = -exponent;
    // Decimal position of the leading significant digit: the count of integer digits from
    // the first non-zero one, or minus the zeros after the point before it.
    long long significant_int = 0;
    long long frac_zeros = 0;
    bool started = false;
    bool in_fraction = false;
    // Scans up to the first significant digit, or to the point if that digit is in the integer
    // part. "1e999" has one integer digit, so 1 + 999 is above 0 and gives infinity; "0.001e-400"
    // has two zeros after the point, so -2 - 400 is below 0 and gives zero.
    for (size_t i = mantissa_start; i < mantissa_end && !(in_fraction && started); ++i) {
        const char c = clean[i];
        if (c == '.') {
            in_fraction = true;
        } else if (c != '0') {
            started = true;
            if (!in_fraction) ++significant_int;
        } else if (started && !in_fraction) {
            ++significant_int;
        } else if (in_fraction) {
            ++frac_zeros;
        }
    }
    // A mantissa of zeros only is zero whatever its exponent says; without this test a large
    // exponent would turn it into infinity.
    if (!started) return negative ? -0.0 : 0.0;
    const long long lead = significant_int > 0 ? significant_int : -frac_zeros;
    const bool overflow = lead + exponent > 0;
    if (overflow)
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    return negative ? -0.0 : 0.0;
}

// Decodes the text into the grammar's ASCII alphabet and trims white space around it.
template <typename NextCodePoint>
std::optional<double> parse_text(NextCodePoint next) {
    // next fills in one code point per call and returns false at the end of the text. One
    // character that cannot belong to a number rejects the whole text; white space inside passes
    // this loop as ' ' and is refused by the grammar, so "1 000" is no number.
    std::string ascii;
    char32_t cp = 0;
    while (next(cp)) {
        const char c = ascii_of(cp);
        if (c == 0) return std::nullopt;
        ascii.push_back(c);
    }
    std::string_view s(ascii);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    return parse_ascii_number(s);
}

// Joins surrogate pairs, so that digits outside the basic plane are recognised. A lone surrogate
// is replaced by U+FFFD, which ascii_of maps to 0, and that rejects the text.
std::optional<double> parse_utf16(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    return parse_text([&](char32_t& cp) {
        if (i >= n) return false;
        const QChar c = text[i++];
        if (c.isHighSurrogate() && i < n && text[i].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, text[i++]);
        } else if (c.isSurrogate()) {
            cp = 0xFFFD;
        } else {
            cp = c.unicode();
        }
        return true;
    });
}

// Pure ASCII goes straight to the grammar without a copy; a single byte from 0x80 on sends the
// whole text through the decoder, so that other scripts' digits and spaces are understood as in
// parse_utf16.
std::optional<double> parse_utf8(std::string_view text) {
    // Plain ASCII (the usual wire text) skips decoding.
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        size_t b = 0;
        size_t e = text.size();
        // Must accept the same ASCII white space as ascii_of, or the short path and the decoding
        // path would trim differently.
        auto space = [](char c) { return c == ' ' || (c >= 0x09 && c <= 0x0d); };
        while (b < e && space(text[b])) ++b;
        while (e > b && space(text[e - 1])) --e;
        if (b == e) return std::nullopt;
        return parse_ascii_number(text.substr(b, e - b));
    }
    // The index lives outside the lambda and is captured by reference, so each call resumes where
    // the last one stopped.
    size_t i = 0;
    return parse_text([&](char32_t& cp) {
        if (i >= text.size()) return false;
        const auto b0 = static_cast<unsigned char>(text[i]);
        int len = 1;
        if (b0 < 0x80) {
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            cp = b0 & 0x1F;
            len = 2;
        } else if ((b0 & 0xF0) == 0xE0) {
            cp = b0 & 0x0F;
            len = 3;
        } else if ((b0 & 0xF8) == 0xF0) {
            cp = b0 & 0x07;
            len = 4;
        } else {
            cp = 0xFFFD;
        }
        // A sequence cut off by the end of the text still returns true once, so that its U+FFFD
        // reaches ascii_of and rejects the text. Returning false would quietly accept the part
        // before it.
        if (i + static_cast<size_t>(len) > text.size()) {
            cp = 0xFFFD;
            i = text.size();
            return true;
        }
        for (int k = 1; k < len; ++k) {
            const auto bk = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((bk & 0xC0) != 0x80) {
                cp = 0xFFFD;
                break;
            }
            // Each continuation byte adds its low six bits. The bytes C2 A0 give 0x02, then (0x02
            // << 6) | 0x20 = 0xA0, the no-break space, which is trimmed like an ordinary one.
            cp = (cp << 6) | (bk & 0x3F);
        }
        i += static_cast<size_t>(len);
        return true;
    });
}

// Booleans count as 1 and 0, and strings are parsed as numbers. Integers beyond 2^53 may lose
// their last digits in the conversion to double. Null, arrays and objects give none.
std::optional<double> json_to_float(const Json& j) {
    switch (j.type()) {
    case Json::value_t::boolean:
        return j.get<bool>() ? 1.0 : 0.0;
    case Json::value_t::number_integer:
        return static_cast<double>(j.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return static_cast<double>(j.get<std::uint64_t>());
    case Json::value_t::number_float:
        return j.get<double>();
    case Json::value_t::string:
        return parse_utf8(j.get_ref<const std::string&>());
    default:
        return std::nullopt;
    }
}

// The QVariant counterpart of json_to_float. Types are listed one by one and strings go through
// this file's own grammar instead of QVariant's conversion, so a number reads the same whichever
// container it came in; an unlisted type gives none.
std::optional<double> variant_to_float(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1.0 : 0.0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::QString:
        return parse_utf16(v.toString());
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        return parse_utf8(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
    default:
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------------------
// Number rendering
// ---------------------------------------------------------------------------------------

// Shortest round-trip text of a double: fixed form with ".0" on whole values, exponent form
// below 1e-4 and from 1e16 on.
std::string shortest_text(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    std::array<char, 64> buf{};
    // Without a precision argument to_chars writes the fewest digits that read back as the same
    // double. The scientific form is asked for so that digits and exponent can be taken apart and
    // laid out again below.
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific);
    std::string sci(buf.data(), r.ptr);
    std::string sign;
    if (!sci.empty() && sci[0] == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    const size_t epos = sci.find('e');
    const int exp10 = std::stoi(sci.substr(epos + 1));
    std::string digits;
    for (size_t i = 0; i < epos; ++i)
        if (sci[i] != '.') digits.push_back(sci[i]);
    // 1e16 prints as "1e+16" and 0.00000015 as "1.5e-07": the exponent has a sign and at least two
    // digits.
    if (exp10 < -4 || exp10 >= 16) {
        std::string out = sign + digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char e[16];
        std::snprintf(e, sizeof e, "e%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
        return out + e;
    }
    std::string out;
    if (exp10 < 0) {
        // The exponent gives the zeros after the point: 0.00012 has digits "12" and exponent -4,
        // hence three zeros and "0.00012".
        out = "0." + std::string(static_cast<size_t>(-exp10 - 1), '0') + digits;
    } else {
        const auto int_len = static_cast<size_t>(exp10 + 1);
        // With digits "15" and exponent 6, int_len is 7, so five zeros are added and the text is
        // "1500000.0". With digits "12345" and exponent 2 the point falls after the third digit:
        // "123.45".
        if (digits.size() <= int_len) {
            out = digits + std::string(int_len - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, int_len) + "." + digits.substr(int_len);
        }
    }
    return sign + out;
}

// Keeps the fixed form inside render's 64-character digit buffer: 16 integer digits, the point and
// 40 decimals take 57. Raising it means enlarging the buffers too.
constexpr int MAX_DECIMALS = 40;

// From this magnitude on a number prints in scientific form: its fixed form would show more
// integer digits than a double holds, up to 309 of them (1e308), far wider than any cell. The
// bound is the one plain_number uses.
constexpr double SCIENTIFIC_FROM = 1e16;
// Digits after the point of the scientific form: the format's decimals, within these bounds.
constexpr int SCIENTIFIC_MIN_DECIMALS = 2;
constexpr int SCIENTIFIC_MAX_DECIMALS = 6;

// False for nan and the infinities, which render spells out as words before it asks.
bool beyond_fixed(double v) { return std::isfinite(v) && std::fabs(v) >= SCIENTIFIC_FROM; }

// Fixed-point text with the given decimals, correctly rounded (ties to even) from the exact
// value; optional "," grouping; sign: plain ("-" for negative, negative zero included) or
// signed ("+" otherwise). Non-finite values print nan, inf, -inf under the same sign rule.
// A magnitude of 1e16 or more prints in scientific form instead, its mantissa with the
// decimals (2 to 6) and without grouping: 1e308 at 2 decimals gives 1.00e+308.
QString render(double v, int decimals, bool group, bool with_plus, const char* suffix = "") {
    // Callers' decimals are not checked elsewhere, so a negative or huge count is brought into
    // range here; the buffer sizes below rely on it.
    decimals = std::clamp(decimals, 0, MAX_DECIMALS);
    // The fixed form stays below 1e16: 16 digits plus point, decimals, separators and suffix fit.
    std::array<char, 128> out{};
    std::array<char, 64> digits{};
    size_t n = 0;
    // The sign bit is taken before rounding, so -0.001 at 2 decimals prints "-0.00". A nan never
    // gets a minus, whatever its sign bit.
    const bool negative = !std::isnan(v) && std::signbit(v);
    if (negative) out[n++] = '-';
    else if (with_plus) out[n++] = '+';
    // Copies without a bounds check: the capacity of out rests on the decimals limit, the switch
    // to scientific form at 1e16 and short suffixes. A longer suffix or limit has to be weighed
    // against the 128 characters.
    auto append = [&](const char* text, size_t len) {
        std::memcpy(out.data() + n, text, len);
        n += len;
    };
    if (std::isnan(v)) {
        append("nan", 3);
    } else if (std::isinf(v)) {
        append("inf", 3);
    } else if (beyond_fixed(v)) {
        const int mantissa = std::clamp(decimals, SCIENTIFIC_MIN_DECIMALS, SCIENTIFIC_MAX_DECIMALS);
        // The magnitude is formatted because the sign has already been written to out.
        const auto r = std::to_chars(digits.data(), digits.data() + digits.size(), std::fabs(v),
                                     std::chars_format::scientific, mantissa);
        append(digits.data(), static_cast<size_t>(r.ptr - digits.data()));
    } else {
        const auto r = std::to_chars(digits.data(), digits.data() + digits.size(), std::fabs(v),
                                     std::chars_format::fixed, decimals);
        const auto len = static_cast<size_t>(r.ptr - digits.data());
        // With 0 decimals there is no point in the text; memchr then returns null and the whole
        // length counts as integer digits.
        const char* point = static_cast<const char*>(std::memchr(digits.data(), '.', len));
        const size_t int_len = point ? static_cast<size_t>(point - digits.data()) : len;
        if (group && int_len > 3) {
            for (size_t i = 0; i < int_len; ++i) {
                // A comma goes in wherever the number of digits still to come is a multiple of
                // three. For 1234567 that is before positions 1 and 4: 1,234,567. The i > 0 test
                // prevents a comma in front of a number such as 123456.
                if (i > 0 && (int_len - i) % 3 == 0) out[n++] = ',';
                out[n++] = digits[i];
            }
            append(digits.data() + int_len, len - int_len);
        } else {
            append(digits.data(), len);
        }
    }
    append(suffix, std::strlen(suffix));
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(n));
}

// ---------------------------------------------------------------------------------------
// ISO 8601 reader
// ---------------------------------------------------------------------------------------

// Days since 1970-01-01 of a proleptic Gregorian date.
long long days_from_civil(long long y, unsigned m, unsigned d) {
    // Counts years from 1 March, so the leap day is the last day of its year and month lengths
    // follow one formula. January and February therefore belong to the year before.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 first to round the era
    // of 400 years downward.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01. For
    // 1970-01-01 the era is 4, yoe 369, doy 306 and doe 135080, so 4 * 146097 + 135080 - 719468 =
    // 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

struct Civil {
    long long year;
    unsigned month;
    unsigned day;
};

// The inverse of days_from_civil, by the same March-based eras; the two must keep the same offset.
// Days before 1970 are negative and work as well.
Civil civil_from_days(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. On the last day of an era, doe 146096, this
    // gives (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400, a year
    // outside the era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March as 0, so 10 and 11 are January and February, which are moved to
    // the next calendar year in the return below.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

bool is_leap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table unchecked; date() tests the month before it
// calls this.
unsigned days_in_month(long long y, unsigned m) {
    static constexpr unsigned table[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : table[m - 1];
}

// 1 = Monday ... 7 = Sunday.
unsigned iso_weekday(long long days) {
    // 1970-01-01 was a Thursday.
    const long long w = ((days % 7) + 7 + 3) % 7;
    // Day 0 is a Thursday, index 3 when Monday is 0, hence the 3 above; the added 7 keeps the
    // remainder of negative days from going below zero. Day -1 gives (-1 + 7 + 3) % 7 = 2, so 3, a
    // Wednesday.
    return static_cast<unsigned>(w) + 1;
}

// An ISO year has 53 weeks when it starts on a Thursday, or on a Wednesday in a leap year. 2020 is
// the second case: a leap year whose 1 January was a Wednesday.
bool has_53_weeks(long long y) {
    const unsigned jan1 = iso_weekday(days_from_civil(y, 1, 1));
    return jan1 == 4 || (jan1 == 3 && is_leap(y));
}

// A forward-only cursor over one text. The order of calls is date(), then at_end() to see whether
// a time follows, then separator() and time(). A failed read may leave the position in the middle
// of a field, so the reader is of no further use after it. It keeps a view, so the text must
// outlive it.
class IsoReader {
public:
    explicit IsoReader(QStringView s) : s_(s) {}

    // Date part; leaves pos_ after it. Returns the day number.
    std::optional<long long> date() {
        int year = 0;
        if (!digits(4, year) || year < 1) return std::nullopt;
        // The first hyphen, or its absence, fixes the form for the rest of the date: "2024-01-15"
        // and "20240115" are read, "2024-0115" and "202401-15" are refused.
        const bool extended = peek('-');
        if (extended) ++pos_;
        if (peek('W')) {
            ++pos_;
            int week = 0;
            if (!digits(2, week)) return std::nullopt;
            // A week without a weekday stands for its Monday.
            int weekday = 1;
            if (extended) {
                // The hyphen is consumed only when a digit follows it; otherwise it stays in place
                // for separator(). As the digit has been seen, the result of digits() needs no
                // check.
                if (peek('-') && digit_at(pos_ + 1)) {
                    ++pos_;
                    digits(1, weekday);
                }
            } else if (digit_at(pos_)) {
                digits(1, weekday);
            }
            if (week < 1 || week > (has_53_weeks(year) ? 53 : 52)) return std::nullopt;
            if (weekday < 1 || weekday > 7) return std::nullopt;
            // 4 January always lies in ISO week 1, so going back to its Monday finds the start of
            // the week count. For 2025 it is a Saturday, 5 days after Monday, so week 1 starts on
            // 2024-12-30, in the calendar year before.
            const long long jan4 = days_from_civil(year, 1, 4);
            const long long week1_monday = jan4 - (iso_weekday(jan4) - 1);
            return week1_monday + (week - 1) * 7LL + (weekday - 1);
        }
        int month = 0;
        int day = 0;
        if (!digits(2, month)) return std::nullopt;
        if (extended && !expect('-')) return std::nullopt;
        if (!digits(2, day)) return std::nullopt;
        if (month < 1 || month > 12) return std::nullopt;
        // The month must have passed its range check first, because days_in_month uses it as a
        // table index.
        if (day < 1 || static_cast<unsigned>(day) > days_in_month(year, static_cast<unsigned>(month)))
            return std::nullopt;
        return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    }

    // Time part (after the separator) through an optional zone to the end of the text.
    // Returns seconds after midnight (86400 for 24:00).
    std::optional<double> time() {
        int hour = 0;
        int minute = 0;
        int second = 0;
        long micro = 0;
        if (!digits(2, hour)) return std::nullopt;
        // Unset until the first separator between time fields has been seen or found absent. From
        // then on the fields must follow the same form, so "10:3045" stops after the minutes and
        // the leftover "45" fails as a zone.
        std::optional<bool> extended;
        // Decides whether another two-digit field follows and consumes its colon. False is no
        // error by itself: whatever is left must then be a fraction, a zone or the end of the
        // text, or the checks below refuse it.
        auto component = [&]() {
            if (at_end() || zone_start()) return false;
            const bool colon = peek(':');
            if (extended && *extended != colon) return false;
            if (!extended && !colon && !digit_at(pos_)) return false;
            extended = colon;
            if (colon) ++pos_;
            return true;
        };
        bool have_seconds = false;
        if (component()) {
            if (!digits(2, minute)) return std::nullopt;
            if (component()) {
                if (!digits(2, second)) return std::nullopt;
                have_seconds = true;
            }
        }
        // A fraction is taken only after seconds, with a point or a comma; "10:30.5" is refused
        // because zone() meets the point.
        if (have_seconds && (peek('.') || peek(','))) {
            ++pos_;
            int count = 0;
            while (digit_at(pos_)) {
                // Digits after the sixth are consumed but dropped, so the fraction is cut to
                // microseconds rather than rounded.
                if (count < 6) micro = micro * 10 + (s_[pos_].unicode() - '0');
                ++count;
                ++pos_;
            }
            if (count == 0) return std::nullopt;
            // Pads a short fraction to six places: ".5" is read as 5 and becomes 500000
            // microseconds.
            for (int k = count; k < 6; ++k) micro *= 10;
        }
        if (!zone()) return std::nullopt;
        if (!at_end()) return std::nullopt;
        if (minute > 59 || second > 59) return std::nullopt;
        // 24:00 is accepted only as the exact end of the day. The returned 86400 belongs to the
        // following day, and code that prints a date has to carry it over, as fmt_timestamp does.
        if (hour == 24) {
            if (minute != 0 || second != 0 || micro != 0) return std::nullopt;
            return 86400.0;
        }
        if (hour > 23) return std::nullopt;
        return hour * 3600.0 + minute * 60.0 + second + static_cast<double>(micro) / 1e6;
    }

    bool at_end() const { return pos_ >= s_.size(); }

    // Skips one separator character (a surrogate pair counts as one).
    bool separator() {
        // Accepts any character between date and time, such as "T" or a space. False when nothing
        // comes after it, so "2024-01-15T" is refused although "2024-01-15" is a full stamp.
        if (at_end()) return false;
        if (s_[pos_].isHighSurrogate() && pos_ + 1 < s_.size() && s_[pos_ + 1].isLowSurrogate())
            pos_ += 2;
        else
            ++pos_;
        return !at_end();
    }

private:
    bool zone_start() const { return peek('Z') || peek('+') || peek('-'); }

    // "Z", or +HH, +HH:MM, +HHMM (or "-"); validated but not applied.
    bool zone() {
        // A missing zone is valid. As an offset is not applied, "10:00+02:00" and "10:00Z" give
        // the same seconds: the time of day as written.
        if (at_end()) return true;
        if (peek('Z')) {
            ++pos_;
            return true;
        }
        if (!peek('+') && !peek('-')) return false;
        ++pos_;
        int hh = 0;
        int mm = 0;
        if (!digits(2, hh) || hh > 23) return false;
        if (at_end()) return true;
        // The colon is optional whatever form the time itself has, so "10:30+0200" is read too.
        if (peek(':')) ++pos_;
        if (!digits(2, mm) || mm > 59) return false;
        return true;
    }

    bool peek(char c) const { return pos_ < s_.size() && s_[pos_] == QLatin1Char(c); }
    bool expect(char c) {
        if (!peek(c)) return false;
        ++pos_;
        return true;
    }
    // ASCII digits only, unlike the number grammar. An index past the end is false, which lets
    // callers look ahead without testing the length.
    bool digit_at(qsizetype i) const {
        return i < s_.size() && s_[i].unicode() >= '0' && s_[i].unicode() <= '9';
    }
    // Reads exactly n digits. On failure the digits already read stay consumed and out holds a
    // partial value, so callers give up at that point.
    bool digits(int n, int& out) {
        out = 0;
        for (int k = 0; k < n; ++k) {
            if (!digit_at(pos_)) return false;
            out = out * 10 + (s_[pos_].unicode() - '0');
            ++pos_;
        }
        return true;
    }

    QStringView s_;
    qsizetype pos_ = 0;
};

// Day and time as written in the text, with no zone taken into account. The seconds may reach
// 86400, so days is not necessarily the calendar day of the instant.
struct IsoStamp {
    long long days;
    double seconds;  // after midnight, 86400 at most
};

// A date alone means its midnight. Once anything follows the date, it has to be a separator and a
// complete valid time, or the whole text is refused.
std::optional<IsoStamp> read_iso(QStringView text) {
    IsoReader r(text);
    const auto days = r.date();
    if (!days) return std::nullopt;
    if (r.at_end()) return IsoStamp{*days, 0.0};
    if (!r.separator()) return std::nullopt;
    const auto secs = r.time();
    if (!secs) return std::nullopt;
    return IsoStamp{*days, *secs};
}

// ---------------------------------------------------------------------------------------
// Metric tables
// ---------------------------------------------------------------------------------------

const QHash<QString, QString>& metric_headers() {
    // Built on the first call and shared afterwards; C++ guarantees that the initialisation of a
    // static local runs once even when threads race for it.
    static const QHash<QString, QString> table = [] {
        static constexpr std::pair<const char*, const char*> rows[] = {
            {"market_cap", "MktCap"},
            {"ev", "EV"},
            {"revenue_ttm", "Rev"},
            {"ebitda_ttm", "EBITDA"},
            {"net_income_ttm", "NetInc"},
            {"fcf_ttm", "FCF"},
            {"ev_ebitda", "EV/EBITDA"},
            {"ev_ebit", "EV/EBIT"},
            {"pe_ttm", "P/E"},
            {"pb", "P/B"},
            {"roic", "ROIC"},
            {"gross_margin", "Gross%"},
            {"ebitda_margin", "EBITDA%"},
            {"operating_margin", "Op%"},
            {"net_margin", "Net%"},
            {"revenue_cagr_1y", "Rev 1y"},
            {"revenue_cagr_3y", "Rev 3y"},
            {"revenue_cagr_5y", "Rev 5y"},
            {"eps_cagr_3y", "EPS 3y"},
            {"dividend_yield", "DivYld"},
            {"dividend_per_share_12m", "DPS"},
            {"shares_outstanding", "Shares"},
            {"net_debt", "NetDebt"},
            {"total_debt", "Debt"},
            {"total_equity", "Equity"},
            {"invested_capital", "InvCap"},
            {"effective_tax_rate", "TaxEff"},
            {"tax_rate_used", "Tax"},
            {"cash_and_sti", "Cash"},
            {"nopat_ttm", "NOPAT"},
            {"fcff_ttm", "FCFF"},
            {"cfo_ttm", "CFO"},
            {"capex_ttm", "Capex"},
            {"gross_profit_ttm", "GrossProf"},
            {"ebit_ttm", "EBIT"},
            {"last_close", "Last"},
            {"return_1w", "1W"},
            {"return_1m", "1M"},
            {"return_3m", "3M"},
            {"return_6m", "6M"},
            {"return_12m", "12M"},
            {"return_ytd", "YTD"},
            {"momentum_12_1", "Mom 12-1"},
            {"high_52w", "52w Hi"},
            {"low_52w", "52w Lo"},
            {"pct_from_52w_high", "vs 52w Hi"},
            {"pct_from_52w_low", "vs 52w Lo"},
            {"pct_of_52w_range", "52w Rng"},
            {"price_vs_sma50", "vs 50d"},
            {"price_vs_sma200", "vs 200d"},
            {"sma50_vs_sma200", "50d/200d"},
            {"ma_cross_age_days", "MA\u00d7 age"},
            {"rsi_14", "RSI"},
            {"volatility_30d", "Vol 30d"},
            {"volatility_1y", "Vol 1y"},
            {"adv_volume_30d", "ADV"},
            {"adv_turnover_30d", "ADV $"},
        };
        QHash<QString, QString> h;
        for (const auto& [key, header] : rows) h.insert(QString::fromUtf8(key), QString::fromUtf8(header));
        return h;
    }();
    return table;
}

// Parts of metric names whose values are fractions to be shown as percentages. They match anywhere
// in the name ("rate" finds both effective_tax_rate and tax_rate_used), so a short new entry can
// change the display of unrelated metrics.
constexpr const char* PCT_HINTS[] = {"margin", "roic",     "cagr",  "yield",   "rate",
                                     "return_", "momentum", "pct_", "_vs_sma", "volatility"};

}  // namespace

// ---------------------------------------------------------------------------------------
// Public interface
// ---------------------------------------------------------------------------------------

namespace {

// Reads a number without dropping infinities and nan. fmt_timestamp needs that to tell the text
// "inf" from text that is no number at all; other callers want to_float. The pointers of the
// reference kinds are used without a null check.
std::optional<double> any_to_float(const WireValue& value) {
    switch (value.kind()) {
    case WireValue::Kind::Missing:
        return std::nullopt;
    case WireValue::Kind::Number:
        return value.number();
    case WireValue::Kind::JsonRef:
        return json_to_float(*value.json());
    case WireValue::Kind::VariantRef:
        return variant_to_float(*value.variant());
    case WireValue::Kind::TextRef:
        return parse_utf16(*value.text());
    case WireValue::Kind::Utf8:
        return parse_utf8(value.utf8());
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> to_float(const WireValue& value) {
    // A value that is not finite ("inf", "nan", "1e999", or a sum that overflowed) is no
    // reading: every formatter then prints it as missing, never as a number.
    const std::optional<double> v = any_to_float(value);
    // Text such as "1e999" parses to infinity in parse_ascii_number and becomes none here.
    if (v && !std::isfinite(*v)) return std::nullopt;
    return v;
}

// Text of a value for display and for the ISO reader. Missing and null give an empty string, which
// callers take as nothing to show; arrays and objects come out as their JSON text.
QString wire_text(const WireValue& value) {
    auto number_text = [](double v) { return QString::fromStdString(shortest_text(v)); };
    switch (value.kind()) {
    case WireValue::Kind::Missing:
        return {};
    case WireValue::Kind::Number:
        return number_text(value.number());
    case WireValue::Kind::JsonRef: {
        const Json& j = *value.json();
        switch (j.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return {};
        case Json::value_t::string:
            return QString::fromStdString(j.get_ref<const std::string&>());
        case Json::value_t::boolean:
            return j.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
        case Json::value_t::number_integer:
            // Integers are printed directly rather than through double, so identifiers and counts
            // beyond 2^53 keep all their digits and get no ".0".
            return QString::number(j.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return QString::number(j.get<std::uint64_t>());
        case Json::value_t::number_float:
            return number_text(j.get<double>());
        default:
            return QString::fromStdString(j.dump());
        }
    }
    case WireValue::Kind::VariantRef: {
        const QVariant& v = *value.variant();
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            return {};
        case QMetaType::Bool:
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QMetaType::Float:
        case QMetaType::Double:
            return number_text(v.toDouble());
        default:
            return v.toString();
        }
    }
    case WireValue::Kind::TextRef:
        return *value.text();
    case WireValue::Kind::Utf8:
        return QString::fromUtf8(value.utf8().data(), static_cast<qsizetype>(value.utf8().size()));
    }
    return {};
}

// The result treats the written date and time as if they were UTC. "1970-01-02T01:00+05:00" gives
// 1 * 86400 + 3600 = 90000, offset ignored. A null value has empty text and gives none.
std::optional<double> iso_to_epoch(const WireValue& value) {
    const QString text = wire_text(value);
    const auto stamp = read_iso(text);
    if (!stamp) return std::nullopt;
    return static_cast<double>(stamp->days) * 86400.0 + stamp->seconds;
}

// Takes a date and nothing more: a text with a time after the date is refused, unlike in read_iso.
std::optional<long long> iso_date_days(const QString& text) {
    IsoReader r(text);
    const auto days = r.date();
    if (!days || !r.at_end()) return std::nullopt;
    return days;
}

// The inverse of iso_date_days for the plain form: the year is padded to four digits, so the
// result can be read back by date().
QString iso_day_text(long long days) {
    const Civil c = civil_from_days(days);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", c.year, c.month, c.day);
    return QString::fromLatin1(buf);
}

// Extracts two parallel vectors for a plot. They always have the same length because a row is
// dropped as a whole when either coordinate is unreadable. Row order and duplicate x values are
// kept, and rows that are no array give two empty vectors.
std::pair<std::vector<double>, std::vector<double>> xy_points(
    const Json& rows, const std::string& x_key, const std::string& y_key, const XMap& x_map) {
    std::pair<std::vector<double>, std::vector<double>> out;
    if (!rows.is_array()) return out;
    // Stands in for an absent key or a row that is not an object, so x_map can be called with a
    // null JSON value and has to cope with it.
    static const Json null_value;
    out.first.reserve(rows.size());
    out.second.reserve(rows.size());
    for (const Json& row : rows) {
        const Json* x_entry = &null_value;
        const Json* y_entry = &null_value;
        if (row.is_object()) {
            if (auto it = row.find(x_key); it != row.end()) x_entry = &*it;
            if (auto it = row.find(y_key); it != row.end()) y_entry = &*it;
        }
        // An empty x_map means that x is a plain number.
        const std::optional<double> x = x_map ? x_map(*x_entry) : to_float(*x_entry);
        if (!x) continue;
        const std::optional<double> y = to_float(*y_entry);
        if (!y) continue;
        out.first.push_back(*x);
        out.second.push_back(*y);
    }
    return out;
}

// The form for time series: x is read as an ISO date or stamp and becomes epoch seconds.
std::pair<std::vector<double>, std::vector<double>> xy_points(
    const Json& rows, const std::string& x_key, const std::string& y_key) {
    return xy_points(rows, x_key, y_key, [](const Json& v) { return iso_to_epoch(v); });
}

QString fmt_abbrev(const WireValue& value, int decimals) {
    const auto v = to_float(value);
    if (!v) return MISSING_TEXT;
    static constexpr std::pair<double, const char*> ABBREV[] = {
        {1e12, "T"}, {1e9, "B"}, {1e6, "M"}, {1e3, "K"}};
    const double a = std::fabs(*v);
    // Beyond what the largest suffix can show in fixed form, the value itself in scientific form.
    if (beyond_fixed(*v / ABBREV[0].first)) return render(*v, decimals, true, false);
    // The thresholds run from large to small and the first one reached wins, so their order
    // matters. 1234567 at 2 decimals gives "1.23M". The suffix is chosen before rounding, so
    // 999999 prints as "1,000.00K".
    for (const auto& [threshold, suffix] : ABBREV)
        if (a >= threshold) return render(*v / threshold, decimals, true, false, suffix);
    return render(*v, decimals, true, false);
}

QString fmt_price(const WireValue& value) {
    const auto v = to_float(value);
    if (!v) return MISSING_TEXT;
    const double a = std::fabs(*v);
    // Prices below 1 in magnitude get 4 decimals, as 2 would hide most of their digits: 0.5 gives
    // "0.5000". Zero is left out of that case and prints as "0.00".
    return render(*v, (a > 0 && a < 1) ? 4 : 2, true, false);
}

QString fmt_spot(const WireValue& value) {
    const auto v = to_float(value);
    if (!v) return MISSING_TEXT;
    // Rates below 0.01 in magnitude get two more decimals: 0.00654 prints as "0.006540". Zero
    // falls in this case as well.
    return render(*v, std::fabs(*v) < 0.01 ? 6 : 4, true, false);
}

// Expects a fraction: 0.1234 at 1 decimal gives "12.3%". A value that is already in percent
// belongs in fmt_pct_direct, which does not multiply.
QString fmt_pct(const WireValue& value, int decimals) {
    const auto v = to_float(value);
    return v ? render(*v * 100.0, decimals, false, false, "%") : MISSING_TEXT;
}

QString fmt_pct_direct(const WireValue& value, int decimals) {
    const auto v = to_float(value);
    return v ? render(*v, decimals, false, false, "%") : MISSING_TEXT;
}

// Zero gets a plus too, since only a set sign bit suppresses it: 0 at 2 decimals is "+0.00".
QString fmt_signed(const WireValue& value, int decimals) {
    const auto v = to_float(value);
    return v ? render(*v, decimals, true, true) : MISSING_TEXT;
}

// Takes a fraction like fmt_pct, where fmt_signed_pct_direct takes percent. Mixing them up puts
// the result out by a factor of 100.
QString fmt_signed_pct(const WireValue& value, int decimals) {
    const auto v = to_float(value);
    return v ? render(*v * 100.0, decimals, false, true, "%") : MISSING_TEXT;
}

QString fmt_signed_pct_direct(const WireValue& value, int decimals) {
    const auto v = to_float(value);
    return v ? render(*v, decimals, false, true, "%") : MISSING_TEXT;
}

QString fmt_ratio(const WireValue& value, int decimals) {
    const auto v = to_float(value);
    return v ? render(*v, decimals, false, false, "x") : MISSING_TEXT;
}

// The value must already be in basis points: 12.5 at 1 decimal gives "+12.5 bp". fmt_bp_delta
// prints the same number without the unit.
QString fmt_bp(const WireValue& value, int decimals) {
    const auto v = to_float(value);
    return v ? render(*v, decimals, true, true, " bp") : MISSING_TEXT;
}

QString fmt_bp_delta(const WireValue& value, int decimals) {
    const auto v = to_float(value);
    return v ? render(*v, decimals, true, true) : MISSING_TEXT;
}

// Rounds to a whole number with ties to even, so 2.5 gives "2" and 3.5 gives "4".
QString fmt_int(const WireValue& value) {
    const auto v = to_float(value);
    return v ? render(*v, 0, true, false) : MISSING_TEXT;
}

QString fmt_number(const WireValue& value, int decimals, bool group) {
    const auto v = to_float(value);
    return v ? render(*v, decimals, group, false) : MISSING_TEXT;
}

QString fmt_millions(const WireValue& value) {
    const auto v = to_float(value);
    if (!v) return MISSING_TEXT;
    const double q = *v / 1e6;
    // No unit is printed, so the surroundings must say that the figure is in millions: 12345678
    // gives "12.3" and 250000000 gives "250". The size is tested before rounding, so 99.96 million
    // prints as "100.0".
    return render(q, std::fabs(q) < 100 ? 1 : 0, true, false);
}

QString fmt_fixed(const WireValue& value, int decimals, bool grouped) {
    const auto v = to_float(value);
    return v ? render(*v, decimals, grouped, false) : MISSING_TEXT;
}

QString fmt_timestamp(const WireValue& raw) {
    // Records whether the value arrived as a number or boolean rather than as text, because only
    // then does zero mean that no time is set. The text "0" is not affected and is shown as it
    // stands.
    bool numeric = false;
    switch (raw.kind()) {
    case WireValue::Kind::Missing:
        return MISSING_TEXT;
    case WireValue::Kind::Number:
        numeric = true;
        break;
    case WireValue::Kind::JsonRef:
        if (raw.json()->is_null()) return MISSING_TEXT;
        numeric = raw.json()->is_number() || raw.json()->is_boolean();
        break;
    case WireValue::Kind::VariantRef: {
        const QVariant& v = *raw.variant();
        if (!v.isValid() || v.typeId() == QMetaType::Nullptr) return MISSING_TEXT;
        numeric = v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray &&
                  variant_to_float(v).has_value();
        break;
    }
    default:
        break;
    }
    // An empty optional never equals 0.0, so a numeric value that is not finite passes this test
    // and is caught by the next one.
    if (numeric && to_float(raw) == 0.0) return MISSING_TEXT;
    // Text that reads as a number that is not finite is shown as missing, not as served.
    if (const auto n = any_to_float(raw); n && !std::isfinite(*n)) return MISSING_TEXT;
    const QString text = wire_text(raw);
    if (text.isEmpty()) return MISSING_TEXT;
    const auto stamp = read_iso(text);
    // Text that is no ISO stamp is shown unchanged. Numbers take the same route through wire_text:
    // the JSON integer 20240115 reads as a compact date and prints "2024-01-15 00:00", while
    // 1700000000 has month 00 and is shown as its digits.
    if (!stamp) return text;
    long long days = stamp->days;
    // Fractions of a second are dropped, and a time of 86400 moves to the next day:
    // "2024-01-15T24:00" prints as "2024-01-16 00:00".
    auto secs = static_cast<long long>(std::floor(stamp->seconds));
    days += secs / 86400;
    secs %= 86400;
    const Civil c = civil_from_days(days);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld", c.year, c.month, c.day,
                  secs / 3600, (secs % 3600) / 60);
    return QString::fromLatin1(buf);
}

QString fmt_split_ratio(const WireValue& raw) {
    const auto v = to_float(raw);
    // Zero and negative ratios have no meaning as a split, and a value so small that its
    // reciprocal overflows would otherwise print an infinity.
    if (!v || *v <= 0 || !std::isfinite(1.0 / *v)) return MISSING_TEXT;
    auto general = [](double x) {
        std::array<char, 64> buf{};
        const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x,
                                     std::chars_format::general, 6);
        return QString::fromLatin1(buf.data(), static_cast<qsizetype>(r.ptr - buf.data()));
    };
    // The larger side is written first or last so that the other is 1: 4 gives "4:1", 1.5 gives
    // "1.5:1" and 0.1 gives "1:10". Six significant digits hide the noise of the division.
    if (*v >= 1) return general(*v) + QStringLiteral(":1");
    return QStringLiteral("1:") + general(1.0 / *v);
}

QString metric_header(const QString& name) {
    const auto& table = metric_headers();
    const auto it = table.constFind(name);
    // A metric without an entry is headed by its own name, so a new one still shows before the
    // table knows it.
    return it == table.constEnd() ? name : *it;
}

QString fmt_metric(const QString& name, const QString& kind, const WireValue& value) {
    // The kind is checked first and wins over the name; the name is searched for percentage hints
    // only when the kind settles nothing. A "roic" of 0.153 then gives "15.3%", and a "pe_ttm" of
    // 18.24, which matches no hint, falls through to "18.2x".
    if (kind == QLatin1String("money") || kind == QLatin1String("count")) return fmt_abbrev(value, 2);
    if (kind == QLatin1String("per_share")) return fmt_price(value);
    if (kind == QLatin1String("integer")) return fmt_int(value);
    for (const char* hint : PCT_HINTS)
        if (name.contains(QLatin1String(hint))) return fmt_pct(value, 1);
    return fmt_ratio(value, 1);
}
