/*
 * Feeds JSON to the readers of core/wire.h and compares what comes back, written as text. A row
 * holds a reader's name, a parent as JSON text and the expected text; readers() turns the parent
 * into a value with from_text, and read() calls the reader of that name and writes its result
 * down. Rows valid for every reader loop over READERS and take their expectation from missing(),
 * so the names there, in read() and in missing() have to agree. A second test holds the
 * one-argument readers to the same answers as the member readers.
 */
#include <QtTest>

#include <nlohmann/json.hpp>

#include <limits>

#include "core/wire.h"

namespace {

// Also stands for a null pointer from member and object. A text result is quoted, so a served
// "none" comes out as 'none' and cannot be mistaken for a missing one.
const QString NONE = QStringLiteral("none");

// What a reader gives for the member "k" of `parent`, as text: "none" for missing, a text in
// single quotes, a number in its shortest round-trip form, a list or object as JSON.
QString read(const QString& reader, const Json& parent)
{
    // The quotes keep a held but empty text ('') apart from no text at all (none).
    auto quoted = [](const std::optional<QString>& v) { return v ? QLatin1Char('\'') + *v + QLatin1Char('\'') : NONE; };
    if (reader == QLatin1String("member")) {
        // A held null is dumped as "null", which differs from the none of an absent member; the
        // rows rely on that difference.
        const Json* v = wire::member(parent, "k");
        return v ? QString::fromStdString(v->dump()) : NONE;
    }
    if (reader == QLatin1String("text")) return quoted(wire::text(parent, "k"));
    if (reader == QLatin1String("text_or_number")) return quoted(wire::text_or_number(parent, "k"));
    if (reader == QLatin1String("text_or_empty")) return quoted(wire::text_or_empty(parent, "k"));
    if (reader == QLatin1String("number_text")) return quoted(wire::number_text(parent, "k"));
    if (reader == QLatin1String("number")) {
        const auto v = wire::number(parent, "k");
        // 17 significant digits tell any two doubles apart. 12.5 still prints as 12.5, but a value
        // binary cannot hold exactly, such as 0.1, would print as 0.10000000000000001, so a new
        // row must expect that form.
        return v ? QString::number(*v, 'g', 17) : NONE;
    }
    if (reader == QLatin1String("integer")) {
        const auto v = wire::integer(parent, "k");
        return v ? QString::number(*v) : NONE;
    }
    if (reader == QLatin1String("boolean")) {
        const auto v = wire::boolean(parent, "k");
        return v ? (*v ? QStringLiteral("true") : QStringLiteral("false")) : NONE;
    }
    if (reader == QLatin1String("iso_date")) {
        const auto v = wire::iso_date(parent, "k");
        return v ? v->toString(Qt::ISODate) : NONE;
    }
    if (reader == QLatin1String("list")) return QString::fromStdString(wire::list(parent, "k").dump());
    if (reader == QLatin1String("object")) {
        const Json* v = wire::object(parent, "k");
        return v ? QString::fromStdString(v->dump()) : NONE;
    }
    if (reader == QLatin1String("object_or_empty")) return QString::fromStdString(wire::object_or_empty(parent, "k").dump());
    // Ends the program, so a name in a row without a branch above cannot pass unnoticed.
    qFatal("unknown reader %s", qPrintable(reader));
}

// JSON text, where the strings "@inf", "@-inf" and "@nan" stand for the non-finite numbers a
// parser never gives (it refuses 1e999) but a value built in code can hold.
Json from_text(const QString& text)
{
    // Throws on malformed text, so a row's parent has to be valid JSON even where it tests bad
    // input.
    Json j = Json::parse(text.toStdString());
    // Once a value has been replaced it is a number, which equals none of the later strings, so
    // the order of the three tests does not matter.
    const auto non_finite = [](Json& v) {
        if (v == "@inf") v = std::numeric_limits<double>::infinity();
        if (v == "@-inf") v = -std::numeric_limits<double>::infinity();
        if (v == "@nan") v = std::numeric_limits<double>::quiet_NaN();
    };
    // The root is replaced first, then one level of members or elements. {"k":"@inf"} becomes
    // infinity under "k", while the string in {"k":["@inf"]} would stay a text.
    non_finite(j);
    if (j.is_object())
        for (auto& [key, v] : j.items()) non_finite(v);
    if (j.is_array())
        for (Json& v : j) non_finite(v);
    return j;
}

// Drives the rows that hold for every reader. A reader added here needs a branch in read(), and
// one in missing() if its answer for nothing is not none.
const QStringList READERS = {"member",  "text", "text_or_number", "text_or_empty", "number_text",
                             "number", "integer", "boolean",      "list",          "object",
                             "object_or_empty", "iso_date"};

// What a reader gives for a missing member: the empty list, the empty text, or none.
QString missing(const QString& reader)
{
    // These four answer with an empty value of their own kind, so their callers cannot tell a
    // missing member from an empty one.
    if (reader == QLatin1String("list")) return QStringLiteral("[]");
    if (reader == QLatin1String("object_or_empty")) return QStringLiteral("{}");
    if (reader == QLatin1String("text_or_empty") || reader == QLatin1String("number_text")) return QStringLiteral("''");
    return NONE;
}

}  // namespace

// QtTest runs readers once for each row that readers_data adds; the third slot loops over its own
// values.
class TestWire : public QObject {
    Q_OBJECT

private slots:
    void readers_data();
    void readers();
    void value_readers_match_member_readers();
};

void TestWire::readers_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("parent");  // JSON text
    QTest::addColumn<QString>("expected");
    // The reader and the parent text together name the row, so a failure shows its input. The
    // parent is an argument of the format and not the format itself, so a percent sign in it would
    // do no harm.
    auto row = [](const QString& reader, const char* parent, const QString& expected) {
        QTest::addRow("%s %s", qPrintable(reader), parent) << reader << QString::fromUtf8(parent) << expected;
    };

    // A parent that is no object holds nothing; an absent member is missing everywhere.
    for (const char* parent : {"null", "[{\"k\":1}]", "\"k\"", "5", "true", "{}", "{\"K\":1}"})
        for (const QString& reader : READERS) row(reader, parent, missing(reader));
    // A null member is held, and read as missing by every typed reader.
    for (const QString& reader : READERS)
        row(reader, "{\"k\":null}", reader == QLatin1String("member") ? QStringLiteral("null") : missing(reader));

    // text takes JSON strings only: "12.5" is given back untouched, while the number 12.5 is
    // missing rather than converted.
    row("text", R"({"k":"EQNR"})", "'EQNR'");
    row("text", R"({"k":""})", "''");
    row("text", R"({"k":"12.5"})", "'12.5'");
    row("text", R"({"k":12.5})", NONE);
    row("text", R"({"k":true})", NONE);
    row("text", R"({"k":["a"]})", NONE);
    row("text", R"({"k":{"a":1}})", NONE);

    row("text_or_number", R"({"k":"5 sessions"})", "'5 sessions'");
    row("text_or_number", R"({"k":5})", "'5'");
    row("text_or_number", R"({"k":-5})", "'-5'");
    // The largest unsigned 64-bit value keeps all its digits, which a path through a signed
    // integer or a double would lose.
    row("text_or_number", R"({"k":18446744073709551615})", "'18446744073709551615'");
    row("text_or_number", R"({"k":1.5})", "'1.5'");
    // The fraction stays here ('2.0'), where number_text below drops it ('2').
    row("text_or_number", R"({"k":2.0})", "'2.0'");
    row("text_or_number", R"({"k":1e20})", "'1e+20'");
    row("text_or_number", R"({"k":"@inf"})", NONE);
    row("text_or_number", R"({"k":"@nan"})", NONE);
    row("text_or_number", R"({"k":false})", NONE);
    row("text_or_number", R"({"k":[1]})", NONE);

    // Text or empty: a string as it is, anything else empty.
    row("text_or_empty", R"({"k":"EQNR"})", "'EQNR'");
    // The spaces stay: this reader does not trim, unlike number and integer.
    row("text_or_empty", R"({"k":" 12 "})", "' 12 '");
    for (const char* parent : {R"({"k":""})", R"({"k":12.5})", R"({"k":false})", R"({"k":["a"]})", R"({"k":{"a":"b"}})"})
        row("text_or_empty", parent, "''");

    // A served number shown as it came: text untouched, numbers in plain decimals.
    row("number_text", R"({"k":"12.50"})", "'12.50'");
    // A text is not parsed on its way through, so its exponent survives; the number 1e20 below is
    // written out in full.
    row("number_text", R"({"k":"1e3"})", "'1e3'");
    row("number_text", R"({"k":""})", "''");
    row("number_text", R"({"k":10})", "'10'");
    row("number_text", R"({"k":2.0})", "'2'");
    row("number_text", R"({"k":-0.5})", "'-0.5'");
    // Numbers are rounded to six decimals and lose their trailing zeros: 0.1234564 gives 0.123456,
    // and 1e-7 rounds to 0.
    row("number_text", R"({"k":0.1234564})", "'0.123456'");
    row("number_text", R"({"k":1e20})", "'100000000000000000000'");
    row("number_text", R"({"k":1e-7})", "'0'");
    row("number_text", R"({"k":true})", "'1'");
    for (const char* parent : {R"({"k":"@inf"})", R"({"k":"@nan"})", R"({"k":[1]})", R"({"k":{"v":1}})"})
        row("number_text", parent, "''");

    row("number", R"({"k":12.5})", "12.5");
    row("number", R"({"k":-3})", "-3");
    // A number may come as text: outer spaces are dropped and an underscore between digits is
    // accepted, but a comma or a trailing unit makes the member missing.
    row("number", R"({"k":" 12.5 "})", "12.5");
    row("number", R"({"k":"1_000"})", "1000");
    row("number", R"({"k":true})", "1");
    row("number", R"({"k":"1,234"})", NONE);
    row("number", R"({"k":""})", NONE);
    row("number", R"({"k":"12 USD"})", NONE);
    row("number", R"({"k":[1]})", NONE);
    row("number", R"({"k":{"v":1}})", NONE);
    // Non-finite input is missing, never a number that reaches arithmetic or a conversion.
    for (const char* parent : {R"({"k":"inf"})", R"({"k":"-Infinity"})", R"({"k":"nan"})", R"({"k":"NaN"})",
                               R"({"k":"1e999"})", R"({"k":"-1e999"})", R"({"k":"@inf"})", R"({"k":"@-inf"})",
                               R"({"k":"@nan"})"})
        row("number", parent, NONE);
    // Underflow is not treated like overflow: a text too small for a double reads as 0, one too
    // large is missing.
    row("number", R"({"k":"1e-999"})", "0");

    row("integer", R"({"k":2001})", "2001");
    row("integer", R"({"k":"2001"})", "2001");
    row("integer", R"({"k":" -7 "})", "-7");
    row("integer", R"({"k":"+5"})", "5");
    // A JSON number with a zero fraction counts as an integer, but the text "2001.0" is refused
    // further down.
    row("integer", R"({"k":2001.0})", "2001");
    row("integer", R"({"k":-0.0})", "0");
    row("integer", R"({"k":9223372036854775807})", "9223372036854775807");
    row("integer", R"({"k":-9223372036854775808})", "-9223372036854775808");
    // The lowest 64-bit value, -2^63, is exact as a double and so in range. Its positive twin
    // 9.2233720368547758e18 is one above the highest integer and stands among the refused rows
    // below.
    row("integer", R"({"k":-9.2233720368547758e18})", "-9223372036854775808");
    row("integer", R"({"k":"-9223372036854775808"})", "-9223372036854775808");
    // Out of range, fractional, non-finite or not an integer's text: missing.
    for (const char* parent :
         {R"({"k":9223372036854775808})", R"({"k":18446744073709551615})", R"({"k":9.2233720368547758e18})",
          R"({"k":8.9e46})", R"({"k":-8.9e46})", R"({"k":1e300})", R"({"k":"@inf"})", R"({"k":"@nan"})", R"({"k":2001.5})",
          R"({"k":"nan"})", R"({"k":"inf"})", R"({"k":"1e300"})", R"({"k":"9223372036854775808"})",
          R"({"k":"2001.0"})", R"({"k":"2e3"})", R"({"k":"+-5"})", R"({"k":"-"})", R"({"k":""})",
          R"({"k":"20 01"})", R"({"k":"0x10"})", R"({"k":true})", R"({"k":[1]})"})
        row("integer", parent, NONE);

    // No conversion here: 1 and "true" are missing, although number reads true as 1.
    row("boolean", R"({"k":true})", "true");
    row("boolean", R"({"k":false})", "false");
    row("boolean", R"({"k":1})", NONE);
    row("boolean", R"({"k":"true"})", NONE);

    row("list", R"({"k":[1,"a"]})", "[1,\"a\"]");
    row("list", R"({"k":[]})", "[]");
    // An object, or a text that looks like a list, gives the empty list, so a caller can loop over
    // the result without a check.
    row("list", R"({"k":{"a":1}})", "[]");
    row("list", R"({"k":"[1]"})", "[]");

    row("object", R"({"k":{"a":1}})", "{\"a\":1}");
    row("object", R"({"k":{}})", "{}");
    row("object", R"({"k":[1]})", NONE);
    row("object", R"({"k":"{}"})", NONE);
    row("object_or_empty", R"({"k":{"a":1}})", "{\"a\":1}");
    row("object_or_empty", R"({"k":[1]})", "{}");
    row("object_or_empty", R"({"k":"{}"})", "{}");

    // A plain day, read apart from QDate, reads as QDate reads it; so does every other shape.
    for (const char* text : {"2024-03-31", "2024-02-29", "2023-02-29", "2024-13-01", "2024-00-10", "0000-01-01",
                             "9999-12-31", "2024/03/31", "2024-3-31", "2024-03-3x", "+024-03-31", "2024-03-31T08:00",
                             "2024-03-311", "20240331", " 2024-03-31", "", "today"}) {
        // The expectation is worked out by QDate itself, so the rows hold the reader to Qt's
        // answer for odd shapes as well: 29 February gives a date for 2024 and none for 2023.
        const QDate day = QDate::fromString(QString::fromUtf8(text), Qt::ISODate);
        row("iso_date", QStringLiteral(R"({"k":"%1"})").arg(QString::fromUtf8(text)).toUtf8().constData(),
            day.isValid() ? day.toString(Qt::ISODate) : NONE);
    }
    row("iso_date", R"({"k":20240331})", NONE);

    row("member", R"({"k":[1]})", "[1]");
    row("member", R"({"a":1,"k":"x"})", "\"x\"");
}

void TestWire::readers()
{
    QFETCH(QString, reader);
    QFETCH(QString, parent);
    QFETCH(QString, expected);
    QCOMPARE(read(reader, from_text(parent)), expected);
}

// A reader of one value (a list element) reads it exactly as the member reader reads a member.
void TestWire::value_readers_match_member_readers()
{
    // from_text replaces the "@" strings in a list's elements too, so these values include
    // infinity and NaN.
    const Json values = from_text(R"([null, true, 5, -2.5, 2001.0, 8.9e46, "@inf", "@nan", "", " 42 ", "inf", "x", "2024-03-31",
                                       18446744073709551615, [1], {"a": 1}])");
    for (const Json& v : values) {
        // nlohmann reads a list of pairs that each start with a string as an object, so this
        // builds {"k": v} and not a nested array.
        const Json parent = {{"k", v}};
        // Infinity and NaN are both dumped as null, so a failure labelled null may come from any
        // of three values.
        const QByteArray what = QByteArray::fromStdString(v.dump());
        QVERIFY2(wire::text(v) == wire::text(parent, "k"), what);
        QVERIFY2(wire::text_or_number(v) == wire::text_or_number(parent, "k"), what);
        QVERIFY2(wire::text_or_empty(v) == wire::text_or_empty(parent, "k"), what);
        QVERIFY2(wire::number_text(v) == wire::number_text(parent, "k"), what);
        // Two empty optionals are equal, but NaN differs from itself, so a reader that let NaN
        // through would fail here even if both forms agreed.
        QVERIFY2(wire::number(v) == wire::number(parent, "k"), what);
        QVERIFY2(wire::integer(v) == wire::integer(parent, "k"), what);
        QVERIFY2(wire::iso_date(v) == wire::iso_date(parent, "k"), what);
    }
}

// The readers need no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestWire)
#include "test_wire.moc"
