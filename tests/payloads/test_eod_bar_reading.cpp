/*
 * Checks how served daily bars become candles: a row without a readable close is left out, a
 * missing open, high or low takes the close, and a missing volume counts as 0.
 */
#include <QtTest>

#include <nlohmann/json.hpp>

#include "payloads/eod_bar_reading.h"

class TestEodBarReading : public QObject {
    Q_OBJECT

private slots:
    void candles_from_payload();
};

void TestEodBarReading::candles_from_payload() {
    const Json payload = Json::parse(R"({"bars": [
        {"date": "2024-05-01", "open": 10, "high": 11, "low": 9, "close": null, "volume": 5},
        {"date": "2024-05-02", "open": null, "high": "0", "low": 12, "close": "12.5", "volume": 0},
        {"date": "2024-05-03", "open": "13.1", "high": 14, "close": 13.5, "volume": "1_500"},
        {"date": "2024-05-06", "open": 1, "high": 1, "low": 1, "close": 0, "volume": null},
        {"open": 1, "close": "abc"},
        {"close": 7}
    ]})");
    const Candles got = candles(payload["bars"]);
    // Six rows give four: the closes null and "abc" do not read.
    QCOMPARE(got.size(), 4u);
    // The null open and the high of "0" both become the close, 12.5, while the low keeps its 12.
    QCOMPARE(got[0], (Candle{"2024-05-02", 12.5, 12.5, 12.0, 12.5, 0.0}));
    QCOMPARE(got[1], (Candle{"2024-05-03", 13.1, 14.0, 13.5, 13.5, 1500.0}));
    QCOMPARE(got[2], (Candle{"2024-05-06", 1.0, 1.0, 1.0, 0.0, 0.0}));  // a close of 0 reads
    QCOMPARE(got[3], (Candle{"", 7.0, 7.0, 7.0, 7.0, 0.0}));
    QCOMPARE(candles(Json::object()).size(), 0u);
    // Text instead of a row yields a bar without a close, not an error.
    QCOMPARE(eod_bar(Json("not a row")).close, std::nullopt);
}

QTEST_GUILESS_MAIN(TestEodBarReading)
#include "test_eod_bar_reading.moc"
