/*
 * Checks how raw payload values become numbers, times, chart points and display text. Two tables
 * send values through run_formatter(), which picks a formatter by name, and compare the printed
 * result; further tables cover to_float() and iso_to_epoch(), the readings of number text and ISO
 * dates. The tests share one rule: a value that is missing or not finite prints as a dash or
 * yields nothing, and is not turned into zero. The last test switches the process-wide locales and
 * has to put them back.
 */
#include <QtTest>

#include <nlohmann/json.hpp>

#include <clocale>
#include <cmath>
#include <limits>

#include "core/formatters.h"

namespace {

// The input column is JSON text, so a case says exactly which wire kind it feeds in
// ("12.5" a number, "\"12.5\"" text, "null", "true").
Json wire(const QString& json_text) { return Json::parse(json_text.toStdString()); }

// Marks a row that leaves the decimals out, so the formatter's own default is tested: abbrev shows
// two decimals, pct one. It must not reach a formatter as a real count, so rows for fixed,
// fixed_ungrouped and number_ungrouped have to name one.
constexpr int DEFAULT = -1;

// Formatters without a decimals parameter ignore d. A misspelt name ends the whole test program
// through qFatal, which does not return, so the function needs no value after it.
QString run_formatter(const QString& name, const Json& v, int d) {
    if (name == "abbrev") return d == DEFAULT ? fmt_abbrev(v) : fmt_abbrev(v, d);
    if (name == "price") return fmt_price(v);
    if (name == "spot") return fmt_spot(v);
    if (name == "pct") return d == DEFAULT ? fmt_pct(v) : fmt_pct(v, d);
    if (name == "pct_direct") return d == DEFAULT ? fmt_pct_direct(v) : fmt_pct_direct(v, d);
    if (name == "signed") return d == DEFAULT ? fmt_signed(v) : fmt_signed(v, d);
    if (name == "signed_pct") return d == DEFAULT ? fmt_signed_pct(v) : fmt_signed_pct(v, d);
    if (name == "signed_pct_direct")
        return d == DEFAULT ? fmt_signed_pct_direct(v) : fmt_signed_pct_direct(v, d);
    if (name == "ratio") return d == DEFAULT ? fmt_ratio(v) : fmt_ratio(v, d);
    if (name == "bp") return d == DEFAULT ? fmt_bp(v) : fmt_bp(v, d);
    if (name == "bp_delta") return d == DEFAULT ? fmt_bp_delta(v) : fmt_bp_delta(v, d);
    if (name == "int") return fmt_int(v);
    if (name == "millions") return fmt_millions(v);
    if (name == "number") return d == DEFAULT ? fmt_number(v) : fmt_number(v, d);
    if (name == "number_ungrouped") return fmt_number(v, d, false);
    if (name == "timestamp") return fmt_timestamp(v);
    if (name == "split_ratio") return fmt_split_ratio(v);
    if (name == "fixed") return fmt_fixed(v, d);
    if (name == "fixed_ungrouped") return fmt_fixed(v, d, false);
    qFatal("unknown formatter %s", qPrintable(name));
}

const QString DASH = QStringLiteral("\u2014");

}  // namespace

class TestFormatters : public QObject {
    Q_OBJECT

private slots:
    void formatters_data();
    void formatters();
    void non_finite_data();
    void non_finite();
    void to_float_text_data();
    void to_float_text();
    void to_float_kinds();
    void iso_to_epoch_reads_data();
    void iso_to_epoch_reads();
    void iso_fraction_and_kinds();
    void xy_points_skips_gaps();
    void metrics_data();
    void metrics();
    void metric_headers();
    void locale_independent();
};

void TestFormatters::formatters_data() {
    QTest::addColumn<QString>("formatter");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    auto row = [](const char* f, const char* in, int d, const QString& out) {
        QTest::addRow("%s(%s,%d)", f, in, d) << QString(f) << QString(in) << d << out;
    };
    // Missing, never 0.
    for (const char* f : {"abbrev", "price", "spot", "pct", "signed", "int", "millions", "bp",
                          "split_ratio", "timestamp"})
        row(f, "null", DEFAULT, DASH);
    row("price", "\"1,234\"", DEFAULT, DASH);
    row("price", "\"\"", DEFAULT, DASH);
    row("price", "[1]", DEFAULT, DASH);
    row("price", "\" 12.5 \"", DEFAULT, "12.50");
    row("int", "\"1_000\"", DEFAULT, "1,000");
    row("int", "true", DEFAULT, "1");
    row("int", "false", DEFAULT, "0");

    row("abbrev", "1.234e9", DEFAULT, "1.23B");
    row("abbrev", "-4.5e6", DEFAULT, "-4.50M");
    row("abbrev", "12.3456", DEFAULT, "12.35");
    // The unit is chosen before rounding: 999999 is below a million, so it becomes 999.999 K,
    // which then rounds to 1,000.00K instead of 1.00M.
    row("abbrev", "999999", DEFAULT, "1,000.00K");
    row("abbrev", "999.999", DEFAULT, "1,000.00");
    // T is the largest unit, so 1e15 divided by 1e12 shows as a grouped 1,000.00.
    row("abbrev", "1e15", DEFAULT, "1,000.00T");
    row("abbrev", "\"2500\"", 0, "2K");  // 2.5 ties to even
    row("abbrev", "1000", 1, "1.0K");
    row("abbrev", "18446744073709551615", DEFAULT, "18,446,744.07T");

    // Prices below 1 in size get four decimals and others two, with zero as the exception that
    // gets two. The choice is made on the unrounded value, so 0.99999 prints as 1.0000.
    row("price", "0", DEFAULT, "0.00");
    row("price", "0.5", DEFAULT, "0.5000");
    row("price", "1234.5", DEFAULT, "1,234.50");
    row("price", "0.99999", DEFAULT, "1.0000");
    row("price", "-0.001", DEFAULT, "-0.0010");
    row("price", "0.125", DEFAULT, "0.1250");
    row("price", "2.675", DEFAULT, "2.67");  // 2.67499999... exactly
    // Binary can hold .125 exactly, so this is a true tie and goes to the even digit 2.
    row("price", "1234567.125", DEFAULT, "1,234,567.12");
    row("price", "\"-1234.5678\"", DEFAULT, "-1,234.57");

    // Below 0.01 a spot rate gets six decimals, zero included; from 0.01 on it gets four.
    row("spot", "0.00681", DEFAULT, "0.006810");
    row("spot", "10.5", DEFAULT, "10.5000");
    row("spot", "0", DEFAULT, "0.000000");
    row("spot", "0.01", DEFAULT, "0.0100");
    row("spot", "12345.5", DEFAULT, "12,345.5000");

    // pct takes a fraction and multiplies by 100, while pct_direct takes a value already in
    // percent. Neither groups thousands: 152.3 becomes 15230.0%.
    row("pct", "0.152", DEFAULT, "15.2%");
    row("pct", "152.3", DEFAULT, "15230.0%");
    row("pct", "0.00125", 1, "0.1%");
    row("pct_direct", "7.79", DEFAULT, "7.79%");
    row("pct_direct", "12345.678", 1, "12345.7%");

    row("signed", "1234.56", DEFAULT, "+1,234.56");
    row("signed", "-987.654", DEFAULT, "-987.65");
    // Zero counts as positive, but a negative value keeps its minus even when it rounds to zero,
    // and so does a negative zero.
    row("signed", "0", DEFAULT, "+0.00");
    row("signed", "-0.001", DEFAULT, "-0.00");
    row("signed", "-0.0", DEFAULT, "-0.00");
    row("signed", "0.125", DEFAULT, "+0.12");
    row("signed_pct", "0.0123", DEFAULT, "+1.23%");
    row("signed_pct", "-0.5", 0, "-50%");
    row("signed_pct_direct", "1.16", DEFAULT, "+1.16%");
    row("signed_pct_direct", "0", DEFAULT, "+0.00%");
    row("signed_pct_direct", "12345", 0, "+12345%");

    row("ratio", "6.04", DEFAULT, "6.0x");
    row("ratio", "-1.5", DEFAULT, "-1.5x");
    row("ratio", "1234.5", DEFAULT, "1234.5x");

    // The input is already in basis points. Ties go to the even integer, so -2.5 gives -2;
    // bp_delta does the same without the suffix.
    row("bp", "36.4", DEFAULT, "+36 bp");
    row("bp", "-2.5", DEFAULT, "-2 bp");
    row("bp", "1234", DEFAULT, "+1,234 bp");
    row("bp_delta", "36.4", DEFAULT, "+36");
    row("bp_delta", "-1234.5", DEFAULT, "-1,234");

    row("int", "1234.5", DEFAULT, "1,234");
    row("int", "-0.4", DEFAULT, "-0");
    row("int", "2.5", DEFAULT, "2");
    row("int", "0.5", DEFAULT, "0");
    row("int", "3.5", DEFAULT, "4");
    row("int", "-1234567", DEFAULT, "-1,234,567");
    row("int", "123", DEFAULT, "123");
    // The last double below 1e16, still printed in full; 1e16 itself turns to the scientific form
    // further down.
    row("int", "9999999999999998", DEFAULT, "9,999,999,999,999,998");

    row("number", "0.45", DEFAULT, "0.45");
    row("number", "\"1234.5\"", DEFAULT, "1,234.50");
    row("number", "-0.125", DEFAULT, "-0.12");
    row("number", "3.84", 1, "3.8");
    row("number", "null", DEFAULT, DASH);
    row("number_ungrouped", "12345", 0, "12345");

    // Divided by a million, then one decimal below 100 in size and none from 100 on. The test
    // comes before rounding: 99.95 keeps its decimal and prints 100.0, while 1e8 prints 100.
    row("millions", "1.234e7", DEFAULT, "12.3");
    row("millions", "-2.5e8", DEFAULT, "-250");
    row("millions", "9.995e7", DEFAULT, "100.0");
    row("millions", "1e8", DEFAULT, "100");

    row("timestamp", "\"2024-05-01T24:00:00\"", DEFAULT, "2024-05-02 00:00");
    row("timestamp", "\"2024-05-01T12:30:59.999\"", DEFAULT, "2024-05-01 12:30");
    // The offset is read but not applied, so the clock time stays as written.
    row("timestamp", "\"2024-05-01T12:30+02:00\"", DEFAULT, "2024-05-01 12:30");
    row("timestamp", "\"2024-05-01\"", DEFAULT, "2024-05-01 00:00");
    row("timestamp", "\"2024-W18-3 0915\"", DEFAULT, "2024-05-01 09:15");
    row("timestamp", "\"yesterday\"", DEFAULT, "yesterday");
    row("timestamp", "\"\"", DEFAULT, DASH);
    // The number zero stands for a missing time, but the text "0" is shown as it is, like other
    // text that is no date. A number such as 20240501 is read by its digits.
    row("timestamp", "0", DEFAULT, DASH);
    row("timestamp", "0.0", DEFAULT, DASH);
    row("timestamp", "\"0\"", DEFAULT, "0");
    row("timestamp", "20240501", DEFAULT, "2024-05-01 00:00");
    row("timestamp", "12.5", DEFAULT, "12.5");

    // Beyond what a fixed form can show (1e16 on): the scientific form with the format's
    // decimals (2 to 6), sign and suffix, so 1e308 never prints as 309 digits.
    row("int", "1e20", DEFAULT, "1.00e+20");
    row("int", "1e16", DEFAULT, "1.00e+16");
    row("price", "1e308", DEFAULT, "1.00e+308");
    row("price", "-1.7976931348623157e308", DEFAULT, "-1.80e+308");
    row("price", "\"1e308\"", DEFAULT, "1.00e+308");
    row("spot", "1e20", DEFAULT, "1.0000e+20");
    // The limit applies to the value after scaling: 1e15 times 100 is 1e17, so this already uses
    // the scientific form.
    row("pct", "1e15", DEFAULT, "1.00e+17%");
    row("pct_direct", "-2e16", 1, "-2.00e+16%");
    row("signed", "1e308", DEFAULT, "+1.00e+308");
    row("signed_pct", "-1e300", DEFAULT, "-1.00e+302%");
    row("ratio", "1e20", DEFAULT, "1.00e+20x");
    row("bp", "1e20", DEFAULT, "+1.00e+20 bp");
    row("bp_delta", "-1e300", 0, "-1.00e+300");
    row("millions", "1e308", DEFAULT, "1.00e+302");
    row("abbrev", "1e308", DEFAULT, "1.00e+308");
    // One decimal is raised to the minimum of two, and nine further down are cut to six. Counted
    // in T this value reaches 1e16 in size, so it falls back to the unscaled number; 9.99e27 is
    // 9.99e15 T and stays fixed.
    row("abbrev", "-1e28", 1, "-1.00e+28");
    row("abbrev", "9.99e27", DEFAULT, "9,990,000,000,000,000.00T");
    row("signed", "1.23456789e300", 9, "+1.234568e+300");
    row("fixed", "1234.5", 2, "1,234.50");
    row("fixed", "-0.125", 2, "-0.12");
    row("fixed", "1234567", 0, "1,234,567");
    row("fixed", "null", 2, DASH);
    row("fixed", "1e308", 2, "1.00e+308");
    row("fixed_ungrouped", "1234.5", 1, "1234.5");
    row("fixed_ungrouped", "-1e20", 3, "-1.000e+20");

    // At 1 or above the ratio is printed as n:1, below 1 as 1:n with n the reciprocal, so 0.2
    // gives 1:5. n is shown with six significant digits, hence 3.33333 and 1e+06.
    row("split_ratio", "4", DEFAULT, "4:1");
    row("split_ratio", "0.2", DEFAULT, "1:5");
    row("split_ratio", "1.5", DEFAULT, "1.5:1");
    row("split_ratio", "0.3", DEFAULT, "1:3.33333");
    row("split_ratio", "1000000", DEFAULT, "1e+06:1");
    row("split_ratio", "1", DEFAULT, "1:1");
    // Zero and negative ratios describe no split and print as missing.
    row("split_ratio", "-2", DEFAULT, DASH);
    row("split_ratio", "0", DEFAULT, DASH);
    row("split_ratio", "\"2-for-1\"", DEFAULT, DASH);
    row("split_ratio", "\"0.5\"", DEFAULT, "1:2");
    row("split_ratio", "123456.7", DEFAULT, "123457:1");
}

void TestFormatters::formatters() {
    QFETCH(QString, formatter);
    QFETCH(QString, input);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(run_formatter(formatter, wire(input), decimals), expected);
}

void TestFormatters::non_finite_data() {
    QTest::addColumn<QString>("formatter");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    auto row = [](const char* f, const char* in, const char* out) {
        QTest::addRow("%s(%s)", f, in) << QString(f) << QString(in) << QString(out);
    };
    // A value that is not finite is no reading: "—", never a number-like text.
    row("price", "NaN", "—");
    row("price", "-inf", "—");
    row("abbrev", "infinity", "—");
    row("abbrev", "-Infinity", "—");
    row("abbrev", "nan", "—");
    row("signed", "nan", "—");
    row("signed", "-nan", "—");
    row("signed", "inf", "—");
    row("pct", "inf", "—");
    row("signed_pct", "-inf", "—");
    row("ratio", "inf", "—");
    row("bp", "inf", "—");
    // No non-finite value may reach an integer conversion.
    row("int", "inf", "—");
    row("int", "-inf", "—");
    row("int", "nan", "—");
    row("millions", "nan", "—");
    row("millions", "-inf", "—");
    row("spot", "inf", "—");
    row("split_ratio", "inf", "—");
    // This one is finite, but its reciprocal overflows to infinity, so the check has to cover the
    // computed 1:n part too. The test feeds inputs that start with 1e as JSON numbers and the rest
    // as strings.
    row("split_ratio", "1e-320", "—");
    row("timestamp", "nan", "—");
    row("timestamp", "inf", "—");
}

void TestFormatters::non_finite() {
    QFETCH(QString, formatter);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // The wire carries non-finite values only as text.
    const Json value = input.startsWith("1e") ? wire(input) : Json(input.toStdString());
    QCOMPARE(run_formatter(formatter, value, DEFAULT), expected);
}

void TestFormatters::to_float_text_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<double>("expected");
    auto ok = [](const char* name, const QString& t, double v) {
        QTest::newRow(name) << t << true << v;
    };
    auto bad = [](const char* name, const QString& t) { QTest::newRow(name) << t << false << 0.0; };
    ok("plain", "12.5", 12.5);
    ok("blanks around", " \t12.5\n ", 12.5);
    ok("unicode blanks", QString::fromUtf8("\u00a012.5\u3000"), 12.5);
    ok("leading point", ".5", 0.5);
    ok("trailing point", "5.", 5.0);
    ok("plus sign", "+3", 3.0);
    ok("minus", "-1234.5678", -1234.5678);
    ok("exponent", "1.5E-3", 0.0015);
    ok("exponent plus", "2e+2", 200.0);
    ok("underscore", "1_000", 1000.0);
    // One underscore may stand between two digits in the integer part, the fraction and the
    // exponent: this reads as 10.25e10. The failing rows below put it at an end, next to another
    // sign or twice in a row.
    ok("underscores everywhere", "1_0.2_5e1_0", 10.25e10);
    ok("full-width digits", QString::fromUtf8("\uff11\uff12.\uff15"), 12.5);
    ok("arabic-indic digits", QString::fromUtf8("\u0663\u0664"), 34.0);
    // Each of these digits takes two UTF-16 units, so the reader must work by code point and not
    // by QChar.
    ok("digits beyond the BMP", QString::fromUtf8("\U0001D7D9\U0001D7D0"), 12.0);
    // Too large a number is unreadable, but one too small for a double is a valid zero, as the
    // underflow rows show.
    bad("overflow", "1e400");
    bad("negative overflow", "-123.4e99999999999999999999");
    ok("underflow", "1e-400", 0.0);
    ok("long fraction underflow", "0.0000000001e-320", 0.0);
    ok("subnormal", "5e-324", 5e-324);
    bad("mixed case inf", "-InFiNiTy");
    bad("nan", "nan");
    bad("empty", "");
    bad("blanks only", "   ");
    bad("thousands separator", "1,234");
    bad("decimal comma", "12,5");
    bad("hex", "0x10");
    bad("currency", "$12");
    bad("unit", "12kg");
    bad("percent", "12%");
    bad("inner blank", "1 000");
    bad("doubled underscore", "1__000");
    bad("leading underscore", "_1000");
    bad("trailing underscore", "1000_");
    bad("underscore at point", "1_.5");
    bad("underscore after point", "1._5");
    bad("underscore before exponent", "1_e5");
    bad("lone point", ".");
    bad("lone sign", "-");
    bad("double sign", "--1");
    bad("exponent without digits", "1e");
    bad("exponent alone", "e5");
    bad("infinite word", "infinit");
    bad("nan with payload", "nan(1)");
    // Unicode gives superscript two a digit value but does not class it as a decimal digit, so it
    // is refused while full-width digits pass.
    bad("superscript digit", QString::fromUtf8("\u00b2"));
    bad("two numbers", "1.2.3");
}

void TestFormatters::to_float_text() {
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(double, expected);
    // The same grammar whether the text arrives as a JSON string, a QString or a QVariant.
    const Json j = text.toStdString();
    const QVariant cell(text);
    for (const std::optional<double>& got : {to_float(j), to_float(text), to_float(cell)}) {
        QCOMPARE(got.has_value(), readable);
        if (readable) {
            QCOMPARE(*got, expected);
            // 0.0 and -0.0 compare equal, so the sign is checked by itself.
            QCOMPARE(std::signbit(*got), std::signbit(expected));
        }
    }
}

void TestFormatters::to_float_kinds() {
    QVERIFY(!to_float(QStringLiteral("NaN")));
    QVERIFY(!to_float(Json("-nan")));
    // Numbers computed here go through the same gate: an overflowed sum is no reading.
    QVERIFY(!to_float(std::numeric_limits<double>::infinity()));
    QVERIFY(!to_float(std::optional<double>(std::nan(""))));
    QVERIFY(!to_float(QVariant(std::numeric_limits<double>::quiet_NaN())));
    QCOMPARE(to_float(Json(true)), 1.0);
    QCOMPARE(to_float(Json(false)), 0.0);
    QCOMPARE(to_float(Json(std::int64_t{-42})), -42.0);
    // 2^64 - 1 has no exact double; the nearest one is 2^64, which is what must come back.
    QCOMPARE(to_float(Json(std::uint64_t{18446744073709551615ULL})), 18446744073709551616.0);
    QCOMPARE(to_float(Json::parse("1.25")), 1.25);
    QCOMPARE(to_float(Json()), std::nullopt);
    QCOMPARE(to_float(Json::object()), std::nullopt);
    QCOMPARE(to_float(Json::array({1})), std::nullopt);
    QCOMPARE(to_float(QVariant()), std::nullopt);
    QCOMPARE(to_float(QVariant(7)), 7.0);
    QCOMPARE(to_float(QVariant(qlonglong(1) << 40)), 1099511627776.0);
    QCOMPARE(to_float(QVariant(true)), 1.0);
    QCOMPARE(to_float(QVariant(QByteArray("2.5"))), 2.5);
    QCOMPARE(to_float(QVariant(QDate(2024, 1, 1))), std::nullopt);
    QCOMPARE(to_float(3), 3.0);
    QCOMPARE(to_float(std::optional<double>()), std::nullopt);
    QCOMPARE(to_float(std::optional<double>(0.0)), 0.0);
    QCOMPARE(to_float(std::nullopt), std::nullopt);
    QCOMPARE(to_float("12.5"), 12.5);
    QCOMPARE(to_float(std::string("1_5")), 15.0);
    QCOMPARE(to_float(std::string("\xef\xbc\x91")), 1.0);  // full-width 1 in UTF-8
    // The literal is split so that the 1 is not taken as part of the hex escape. The byte 0xff
    // cannot occur in UTF-8, and one bad byte makes the whole text unreadable.
    QCOMPARE(to_float(std::string("\xff" "1")), std::nullopt);  // broken UTF-8
    // A formatter takes the raw member straight from a payload row.
    const Json row = Json::parse(R"({"close": "1234.5", "open": 3})");
    QCOMPARE(fmt_price(row["close"]), QStringLiteral("1,234.50"));
    QCOMPARE(fmt_price(row["open"]), QStringLiteral("3.00"));
    QCOMPARE(fmt_price(0), QStringLiteral("0.00"));
    QCOMPARE(fmt_price(std::optional<double>()), DASH);
}

void TestFormatters::iso_to_epoch_reads_data() {
    QTest::addColumn<QString>("text");
    // The same instant read as UTC by QDateTime (ISODateWithMs), or empty for missing.
    QTest::addColumn<QString>("utc");
    auto row = [](const char* t, const char* utc) { QTest::newRow(t) << QString(t) << QString(utc); };
    row("2024-05-01", "2024-05-01T00:00:00.000");
    row("20240501", "2024-05-01T00:00:00.000");
    row("2024-05-01T12:30", "2024-05-01T12:30:00.000");
    // A zone offset is checked for its range but does not shift the result, so +02:00, Z and -0530
    // give the same 12:30.
    row("2024-05-01T12:30+02:00", "2024-05-01T12:30:00.000");
    row("2024-05-01T12:30Z", "2024-05-01T12:30:00.000");
    row("2024-05-01T12:30-0530", "2024-05-01T12:30:00.000");
    row("2024-05-01T12+02", "2024-05-01T12:00:00.000");
    row("2024-05-01 12:30:05", "2024-05-01T12:30:05.000");
    row("2024-05-01_123005", "2024-05-01T12:30:05.000");
    row("20240501T1230", "2024-05-01T12:30:00.000");
    row("2024-05-01T12:30:05.250", "2024-05-01T12:30:05.250");
    row("2024-05-01T12:30:05,5", "2024-05-01T12:30:05.500");
    row("2024-05-01T24:00", "2024-05-02T00:00:00.000");
    row("2024-12-31T24:00:00", "2025-01-01T00:00:00.000");
    row("2024-02-29", "2024-02-29T00:00:00.000");
    row("1969-12-31T23:59:59", "1969-12-31T23:59:59.000");
    row("2024-W18-3", "2024-05-01T00:00:00.000");
    row("2024W183", "2024-05-01T00:00:00.000");
    // A week without a day means its Monday: week 18 of 2024 starts on 29 April.
    row("2024-W18", "2024-04-29T00:00:00.000");
    row("2024W18", "2024-04-29T00:00:00.000");
    // The ISO week year can differ from the calendar year: the Sunday of 2020's week 53 falls in
    // January 2021, and the Monday of 2025's week 1 in December 2024.
    row("2020-W53-7", "2021-01-03T00:00:00.000");
    row("2025-W01-1", "2024-12-30T00:00:00.000");
    row("2024-W18-3T08:00", "2024-05-01T08:00:00.000");
    row("2024-05", "");
    row("2024", "");
    row("202405", "");
    row("2024-122", "");
    row("2024122", "");
    // Blanks around a date are not trimmed, unlike those around a number in to_float().
    row(" 2024-05-01", "");
    row("2024-05-01 ", "");
    row("2024-05-01T", "");
    row("2024-13-01", "");
    row("2023-02-29", "");
    row("0000-01-01", "");
    row("2024-W54", "");
    row("2021-W53", "");
    row("2024-W18-8", "");
    row("2024-05-01T24:30", "");
    row("2024-05-01T25:00", "");
    row("2024-05-01T12:60", "");
    row("2024-05-01T12:30:61", "");
    // Colons must be used throughout or not at all; the same goes for the hyphens of the date in
    // 2024-0501 below.
    row("2024-05-01T12:3005", "");
    row("2024-05-01T12:30.5", "");
    row("2024-05-01T12:30:05.", "");
    row("2024-05-01T12:30+25:00", "");
    row("2024-0501", "");
    row("yesterday", "");
    row("", "");
}

void TestFormatters::iso_to_epoch_reads() {
    QFETCH(QString, text);
    QFETCH(QString, utc);
    const std::optional<double> got = iso_to_epoch(text);
    if (utc.isEmpty()) {
        QCOMPARE(got, std::nullopt);
        return;
    }
    // The text names no zone and is parsed as local time. setTimeZone() keeps the clock reading
    // and relabels it as UTC, so the expected value does not depend on the machine's zone.
    QDateTime dt = QDateTime::fromString(utc, Qt::ISODateWithMs);
    dt.setTimeZone(QTimeZone::utc());
    QVERIFY(dt.isValid());
    QVERIFY(got.has_value());
    QCOMPARE(*got, static_cast<double>(dt.toMSecsSinceEpoch()) / 1000.0);
}

void TestFormatters::iso_fraction_and_kinds() {
    // Fractions keep microseconds and drop what lies beyond.
    const double base = 1714566600.0;  // 2024-05-01T12:30:00Z
    // The seventh digit is cut, not rounded: .1234567 becomes .123456, where rounding would give
    // .123457.
    QCOMPARE(*iso_to_epoch(QStringLiteral("2024-05-01T12:30:05.1234567")), base + 5.123456);
    QCOMPARE(*iso_to_epoch(QStringLiteral("2024-05-01T123005,000001Z")), base + 5.000001);
    // Any single character separates date and time, also one beyond the BMP.
    QCOMPARE(iso_to_epoch(QString::fromUtf8("2024-05-01\U0001F600" "12:30")), base);
    // Every wire kind is read as its text.
    QCOMPARE(iso_to_epoch(Json("2024-05-01T12:30")), base);
    // The integer is read as the text 20240501 and so as a date, not as a count of seconds.
    QCOMPARE(iso_to_epoch(Json(20240501)), 1714521600.0);
    QCOMPARE(iso_to_epoch(QVariant(QDate(2024, 5, 1))), 1714521600.0);
    QCOMPARE(iso_to_epoch(Json()), std::nullopt);
    QCOMPARE(iso_to_epoch(WireValue()), std::nullopt);
    // Day 0 is 1970-01-01, and days before it are negative. iso_date_days() takes a date alone and
    // refuses a text with a time part.
    QCOMPARE(iso_date_days(QStringLiteral("1970-01-02")), 1LL);
    QCOMPARE(iso_date_days(QStringLiteral("1970-01-02T00:00")), std::nullopt);
    QCOMPARE(iso_day_text(-1), QStringLiteral("1969-12-31"));
}

void TestFormatters::xy_points_skips_gaps() {
    const Json rows = Json::parse(R"([
        {"date": "2024-05-01", "v": "1.5"},
        {"date": "2024-05-02", "v": null},
        {"date": "2024-05-03", "v": 3},
        {"date": "someday", "v": 4},
        {"v": 5},
        {"date": "2024-05-06", "v": "NaN"},
        "not a row",
        {"date": "2024-05-07"}
    ])");
    // Just the first and third rows survive. A row is dropped as a whole when it is no object or
    // when either member is missing or unreadable, so xs and ys stay the same length.
    const auto [xs, ys] = xy_points(rows, "date", "v");
    QCOMPARE(xs.size(), 2u);  // a value that is not finite is missing: skipped, never plotted
    QCOMPARE(ys.size(), 2u);
    QCOMPARE(xs[0], 1714521600.0);
    QCOMPARE(xs[1], 1714521600.0 + 2 * 86400);
    QCOMPARE(ys[0], 1.5);
    QCOMPARE(ys[1], 3.0);

    // Raw x entries, and a custom x map.
    const Json numeric = Json::parse(R"([{"x": 1, "y": 2}, {"x": "2.5", "y": 3}, {"x": null, "y": 4}])");
    // An empty XMap takes x as a plain number, which is why "2.5" as text works; the row with a
    // null x is dropped.
    const auto raw = xy_points(numeric, "x", "y", XMap());
    QCOMPARE(raw.first, (std::vector<double>{1.0, 2.5}));
    QCOMPARE(raw.second, (std::vector<double>{2.0, 3.0}));
    const auto mapped = xy_points(numeric, "x", "y", [](const Json& v) -> std::optional<double> {
        const auto x = to_float(v);
        return x ? std::optional<double>(*x * 10) : std::nullopt;
    });
    QCOMPARE(mapped.first, (std::vector<double>{10.0, 25.0}));
    QCOMPARE(xy_points(Json::object(), "x", "y").first.size(), 0u);
}

void TestFormatters::metrics_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    auto row = [](const char* n, const char* k, const char* in, const char* out) {
        QTest::addRow("%s/%s(%s)", n, k, in) << QString(n) << QString(k) << QString(in)
                                             << QString::fromUtf8(out);
    };
    // The metric's name can outrank its kind: this one is a ratio by kind but prints as a
    // percentage, where pb keeps the x suffix. volatility_30d below prints as a percentage even
    // with an unknown kind.
    row("pct_from_52w_high", "ratio", "-0.0523", "-5.2%");
    row("pb", "ratio", "1.25", "1.2x");
    row("rsi_14", "integer", "\"71.4\"", "71");
    row("roic", "ratio", "0.152", "15.2%");
    row("ev_ebitda", "ratio", "6.04", "6.0x");
    // money and count print in the abbrev style, per_share in the price style with four decimals
    // below 1.
    row("market_cap", "money", "1.234e9", "1.23B");
    row("shares_outstanding", "count", "\"2500000\"", "2.50M");
    row("last_close", "per_share", "0.5", "0.5000");
    row("volatility_30d", "whatever", "0.25", "25.0%");
    row("price_vs_sma50", "ratio", "0.031", "3.1%");
    row("effective_tax_rate", "ratio", "0.22", "22.0%");
    row("ROIC", "ratio", "0.152", "0.2x");  // the hint test is case-sensitive
    row("pe_ttm", "ratio", "null", "\u2014");
}

void TestFormatters::metrics() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(fmt_metric(name, kind, wire(input)), expected);
}

void TestFormatters::metric_headers() {
    QCOMPARE(metric_header(QStringLiteral("market_cap")), QStringLiteral("MktCap"));
    QCOMPARE(metric_header(QStringLiteral("ma_cross_age_days")), QString::fromUtf8("MA\u00d7 age"));
    QCOMPARE(metric_header(QStringLiteral("adv_turnover_30d")), QStringLiteral("ADV $"));
    QCOMPARE(metric_header(QStringLiteral("pct_of_52w_range")), QStringLiteral("52w Rng"));
    QCOMPARE(metric_header(QStringLiteral("no_such_metric")), QStringLiteral("no_such_metric"));
}

void TestFormatters::locale_independent() {
    // Qt sets the C locale from the environment at start-up; a decimal-comma locale must
    // change neither parsing nor printing.
    const QLocale saved_default;
    // setlocale() returns a pointer to text that a later call may overwrite, so the name is
    // copied.
    const std::string saved_c = std::setlocale(LC_ALL, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Which locales are installed differs between machines. The first that can be set is used; if
    // there is none, the test still covers Qt's default locale.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "nb_NO.UTF-8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_ALL, name)) break;
    QCOMPARE(fmt_price(1234.5), QStringLiteral("1,234.50"));
    QCOMPARE(fmt_split_ratio(0.3), QStringLiteral("1:3.33333"));
    QCOMPARE(to_float(QStringLiteral("12.5")), 12.5);
    QCOMPARE(to_float(QStringLiteral("12,5")), std::nullopt);
    QCOMPARE(fmt_timestamp(Json(12.5)), QStringLiteral("12.5"));
    // Both locales belong to the whole process and are put back as they were.
    std::setlocale(LC_ALL, saved_c.c_str());
    QLocale::setDefault(saved_default);
}

QTEST_MAIN(TestFormatters)
#include "test_formatters.moc"
