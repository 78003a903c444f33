// What the currency-pair panels share and read without a server: the pair grammar of their
// arguments, the tenor labels, FRD's tenor and notional fields, and the intraday bars with
// the bars that have no close.
#include <QtTest>

#include <nlohmann/json.hpp>

#include "functions/fx/frd_panel.h"
#include "functions/fx/fx_pair.h"
#include "functions/fx/intraday_bars.h"

using namespace functions::fx;

// Table-driven checks that call the parsing helpers directly, so no panel is opened and no request
// is sent. Qt Test runs each `_data` slot first and then the slot of the same name once per row,
// with QFETCH picking the row's columns by name and type. The class holds no state, so rows and
// slots can be added or reordered freely. A column cannot hold a missing value, so the tables
// stand "", -1 or NaN for it and the test slots translate.
class TestFxPair : public QObject {
    Q_OBJECT
private slots:
    void pair_grammar_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("pair");  // "BASE/QUOTE", empty for none
        QTest::newRow("six letters") << QStringList{"EURNOK"} << "EUR/NOK";
        QTest::newRow("two codes") << QStringList{"EUR", "NOK"} << "EUR/NOK";
        QTest::newRow("lower case, words after the second") << QStringList{"eur", "nok", "5Y"} << "EUR/NOK";
        QTest::newRow("codes of no list") << QStringList{"XYZQRS"} << "XYZ/QRS";
        QTest::newRow("lone code") << QStringList{"EUR"} << "";
        // The six-letter form holds only as the sole argument: "EURNOK" with "X" after it gives no
        // pair, whereas words after two separate codes are ignored.
        QTest::newRow("six letters and more") << QStringList{"EURNOK", "X"} << "";
        QTest::newRow("two-letter first code") << QStringList{"EU", "NOK"} << "";
        QTest::newRow("digit inside") << QStringList{"EUR1OK"} << "";
        QTest::newRow("punctuation inside") << QStringList{"EUR", "N-K"} << "";
        // Six characters that Unicode counts as letters, so a check by QChar::isLetter alone would
        // let this row through.
        QTest::newRow("letters beyond A-Z") << QStringList{"ÆØÅNOK"} << "";
        QTest::newRow("nothing") << QStringList{} << "";
    }
    void pair_grammar()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, pair);
        const auto parsed = parse_pair(args);
        // No pair becomes a null QString, which compares equal to the "" of the rows. The
        // upper-case expectations also pin that parse_pair raises the case itself.
        QCOMPARE(parsed ? parsed->first + QLatin1Char('/') + parsed->second : QString(), pair);
    }

    void tenor_labels_data()
    {
        QTest::addColumn<int>("months");  // -1: missing
        QTest::addColumn<QString>("label");
        QTest::newRow("missing") << -1 << "0M";
        QTest::newRow("1") << 1 << "1M";
        QTest::newRow("6") << 6 << "6M";
        QTest::newRow("11") << 11 << "11M";
        QTest::newRow("12") << 12 << "1Y";
        // Whole years only, the remainder dropped: 18 months is 1Y and 30 is 2Y, so different
        // tenors can share a label.
        QTest::newRow("18") << 18 << "1Y";
        QTest::newRow("24") << 24 << "2Y";
        QTest::newRow("30") << 30 << "2Y";
    }
    void tenor_labels()
    {
        QFETCH(int, months);
        QFETCH(QString, label);
        QCOMPARE(tenor_label(months < 0 ? std::nullopt : std::optional<qint64>(months)), label);
    }

    void tenor_field_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        // Blanks around a number go, "x" and 0 are dropped, and neither sorting nor merging
        // happens: 12, 3, 3 remain.
        QTest::newRow("cleaned, in order, repeats kept") << " 12, 3 ,x,0, 3" << "12,3,3";
        QTest::newRow("leading zero kept") << "012,6" << "012,6";
        QTest::newRow("zeros only") << "0,00" << "1,3,6,12";
        QTest::newRow("letters only") << "a,b" << "1,3,6,12";
        QTest::newRow("empty") << "" << "1,3,6,12";
        // No piece is made of digits alone, so nothing survives and the default list is sent.
        QTest::newRow("signs and decimals") << "-3,+6,1.5" << "1,3,6,12";
    }
    void tenor_field()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QCOMPARE(frd_tenor_list(typed), sent);
    }

    void notional_field_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");  // NaN: missing
        QTest::newRow("grouped by commas") << "1,000,000" << 1e6;
        QTest::newRow("grouped by blanks") << "2 500 000" << 2.5e6;
        QTest::newRow("exponent") << "1e6" << 1e6;
        QTest::newRow("negative") << "-250000" << -250000.0;
        QTest::newRow("word") << "million" << qQNaN();
        QTest::newRow("empty") << "" << qQNaN();
        // Qt's own number parsing accepts "inf", so reading a double is not enough: the notional
        // must also be finite.
        QTest::newRow("not finite") << "inf" << qQNaN();
    }
    void notional_field()
    {
        QFETCH(QString, typed);
        QFETCH(double, value);
        const std::optional<double> read = frd_notional(typed);
        if (qIsNaN(value))
            QVERIFY(!read);
        else
            QCOMPARE(read.value_or(qQNaN()), value);
    }

    void intraday_bars()
    {
        // A bar without a readable close is left out and counted; one missing another price
        // takes it from those it has; a stamp without seconds or zone still labels.
        const Json answer = Json::parse(R"({"interval": "5m", "from": "2026-11-13T15:00:00Z", "to": "2026-11-18T15:00:00Z",
            "bars": [{"ts": "2026-11-18T14:50:00Z", "open": 11.5, "high": "11.52", "low": 11.49, "close": 11.51},
                     {"ts": "2026-11-18T14:55:00Z", "open": 11.51, "high": 11.53, "low": 11.5, "close": null},
                     {"ts": "2026-11-18T15:00", "open": null, "high": null, "low": 11.5, "close": "11.52"},
                     {"ts": "2026-11-18T15:05:00Z", "open": 11.52, "high": 11.6, "low": 11.5, "close": "n/a"}]})");
        QVERIFY(intraday_readable(answer));
        const IntradayBars read = read_intraday_bars(answer);
        // The null close and the "n/a" close; neither makes the whole answer unreadable.
        QCOMPARE(read.skipped, 2);
        QCOMPARE(int(read.bars.size()), 2);
        QCOMPARE(read.bars[0].label, QStringLiteral("2026-11-18 14:50"));
        // The high was sent as the string "11.52", so prices may come as text or as numbers.
        QCOMPARE(read.bars[0].high, 11.52);
        QCOMPARE(read.bars[1].label, QStringLiteral("2026-11-18 15:00"));
        // Only low 11.5 and close 11.52 were given: the open takes the close, and the high the
        // larger of the two.
        QCOMPARE(read.bars[1].open, 11.52);
        QCOMPARE(read.bars[1].high, 11.52);
        QCOMPARE(read.bars[1].low, 11.5);
        QCOMPARE(stamp_label(read.to), QStringLiteral("2026-11-18 15:00"));
        // Stamps of the wrong type make the answer unreadable, an empty one does not.
        QVERIFY(!intraday_readable(Json::parse(R"({"bars": [{"ts": 0, "close": 1}]})")));
        QVERIFY(!intraday_readable(Json::parse(R"([1, 2])")));
        // Interval, from and to are absent here as well, so an answer is readable without them.
        QVERIFY(intraday_readable(Json::parse(R"({"bars": []})")));
    }
};

QTEST_MAIN(TestFxPair)
#include "test_fx_pair.moc"
