// The server's building blocks, linked directly: market data and its cache, the security
// master, credentials, the sign-in throttle and the log's escaping.
#include "server/credentials.h"
#include "server/cross_listings.h"
#include "server/login_throttle.h"
#include "server/market_data.h"
#include "server/price_series.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_log.h"

#include <QPasswordDigestor>
#include <QTimeZone>
#include <QtTest>

#include <cmath>
#include <set>

namespace {

const QDate TODAY(2025, 6, 18);  // a Wednesday

// Checks an ISIN by the Luhn method over its first eleven characters, letters first turned into
// numbers. For AA0000000006 the digits are 1010000000000; both ones are doubled, the sum is 4, and
// 10 - 4 gives the last digit, 6.
bool isin_check_digit_ok(const QString& isin)
{
    if (isin.size() != 12) return false;
    QString digits;
    for (int i = 0; i < 11; ++i) {
        const QChar c = isin[i];
        // A digit stays as it is, while a letter becomes two digits, A 10 up to Z 35. The string
        // therefore varies in length, and the doubling below has to count from its right end.
        if (c.isDigit()) digits += c;
        else if (c >= 'A' && c <= 'Z') digits += QString::number(c.unicode() - 'A' + 10);
        else return false;
    }
    int sum = 0;
    for (int i = 0; i < digits.size(); ++i) {
        int d = digits[digits.size() - 1 - i].digitValue();
        // The rightmost digit is doubled first, because the check digit that would stand to its
        // right is left out. A result over 9 loses 9, the same as adding its two digits: 7 gives
        // 14, then 5.
        if (i % 2 == 0) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
    }
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten. A letter in the last
    // place has digitValue -1 and can never match.
    return (10 - sum % 10) % 10 == isin[11].digitValue();
}

}  // namespace

class ServerUnitsTest : public QObject {
    Q_OBJECT
private slots:
    // The day after TODAY at noon: every session of TODAY has closed, whatever the machine's
    // clock reads.
    void initTestCase() { server_clock::pin(QDateTime(TODAY.addDays(1), QTime(12, 0), QTimeZone::utc())); }

    void bars_are_the_same_in_every_range()
    {
        const auto wide = market_data::daily_bars(1001, QDate(2020, 1, 1), TODAY, TODAY);
        const auto narrow = market_data::daily_bars(1001, QDate(2024, 3, 4), QDate(2024, 3, 8), TODAY);
        // 4 to 8 March 2024 is Monday to Friday, so both ends of the range are included.
        QCOMPARE(narrow.size(), std::size_t(5));
        // Finds where the narrow range begins inside the wide one. From there both are walked in
        // step, so a day missing from or added to either shows up as a date mismatch.
        auto it = std::find_if(wide.begin(), wide.end(), [](const DailyBar& b) { return b.date == QDate(2024, 3, 4); });
        QVERIFY(it != wide.end());
        for (const DailyBar& b : narrow) {
            QCOMPARE(it->date, b.date);
            QCOMPARE(it->open, b.open);
            QCOMPARE(it->high, b.high);
            QCOMPARE(it->low, b.low);
            QCOMPARE(it->close, b.close);
            QCOMPARE(it->volume, b.volume);
            ++it;
        }
        // Securities differ from one another.
        const auto other = market_data::daily_bars(1002, QDate(2024, 3, 4), QDate(2024, 3, 8), TODAY);
        QVERIFY(other[0].close != narrow[0].close);
    }

    void cached_series_give_the_same_bars_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QDate>("today");
        QTest::newRow("whole history") << qint64(2001) << market_data::epoch() << TODAY << TODAY;
        // 2 March 2024 is a Saturday and 10 March a Sunday: neither end of the range has a bar of
        // its own, so a lookup by exact date would not do.
        QTest::newRow("a week") << qint64(1001) << QDate(2024, 3, 2) << QDate(2024, 3, 10) << TODAY;
        QTest::newRow("past today") << qint64(1001) << QDate(2025, 6, 1) << QDate(2026, 1, 1) << TODAY;
        // The range runs past this row's today, so the bars must stop at 14 March. The
        // whole-history row uses the same id with a later today, and what the cache keeps from it
        // must not leak in here.
        QTest::newRow("an earlier today") << qint64(2001) << QDate(2025, 1, 1) << TODAY << QDate(2025, 3, 14);
        QTest::newRow("a weekend") << qint64(2001) << QDate(2025, 6, 14) << QDate(2025, 6, 15) << TODAY;
        QTest::newRow("before the epoch") << qint64(9001) << QDate(1990, 1, 1) << QDate(2000, 1, 20) << TODAY;
        QTest::newRow("empty range") << qint64(9001) << TODAY << TODAY.addDays(-1) << TODAY;
        QTest::newRow("unknown id") << qint64(424242) << QDate(2024, 1, 1) << TODAY << TODAY;
    }
    void cached_series_give_the_same_bars()
    {
        QFETCH(qint64, id);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QDate, today);
        // Twice: the first call may make the series, the second reads the cache.
        for (int pass = 0; pass < 2; ++pass) {
            const auto cached = price_series::daily_bars(id, from, to, today);
            const auto made = market_data::daily_bars(id, from, to, today);
            // Sizes come first: QCOMPARE leaves the test on a mismatch, so the loop below never
            // indexes past the end of cached.
            QCOMPARE(cached.size(), made.size());
            for (std::size_t i = 0; i < made.size(); ++i) {
                QCOMPARE(cached[i].date, made[i].date);
                QCOMPARE(cached[i].close, made[i].close);
                QCOMPARE(cached[i].volume, made[i].volume);
            }
        }
    }

    void log_text_is_escaped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::newRow("plain") << "GET /health 200 1ms" << "GET /health 200 1ms";
        // In the expected text "\\n" is two characters, a backslash and an n, so a logged request
        // cannot start a new line of its own.
        QTest::newRow("line breaks") << "a\nmail to x\r" << "a\\nmail to x\\r";
        QTest::newRow("tab and escape") << "a\tb\x1b[2J" << "a\\tb\\x1b[2J";
        // A backslash is doubled to keep the log unambiguous. The three characters a, backslash, n
        // come out with two backslashes, while an a followed by a real line break comes out with
        // one.
        QTest::newRow("backslash") << "a\\n" << "a\\\\n";
        // The length 4 is passed because the text holds a NUL, at which a plain C string would end
        // after the a.
        QTest::newRow("NUL and DEL") << QString::fromLatin1("a\0b\x7f", 4) << "a\\x00b\\x7f";
        QTest::newRow("next line and separators") << QString::fromUtf8("a\u0085b\u2028c") << "a\\x85b\\u2028c";
        QTest::newRow("other text kept") << QString::fromUtf8("Oslo Børs") << QString::fromUtf8("Oslo Børs");
    }
    void log_text_is_escaped()
    {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        QCOMPARE(escape_log_text(text), logged);
    }

    void bars_cover_weekdays_up_to_today()
    {
        const auto bars = market_data::daily_bars(2001, QDate(2025, 6, 1), QDate(2025, 12, 31), TODAY);
        QVERIFY(!bars.empty());
        QCOMPARE(bars.front().date, QDate(2025, 6, 2));  // 1 June 2025 is a Sunday
        // The request runs to 31 December, but no bar may lie after the given today.
        QCOMPARE(bars.back().date, TODAY);
        // Five sessions from 2 to 6 June, five from 9 to 13 June and three from 16 to 18 June.
        QCOMPARE(bars.size(), std::size_t(13));
        for (std::size_t i = 0; i < bars.size(); ++i) {
            QVERIFY(bars[i].date.dayOfWeek() <= 5);
            // Strictly less, so a repeated date fails as well as a wrong order.
            if (i) QVERIFY(bars[i - 1].date < bars[i].date);
        }
        QVERIFY(market_data::daily_bars(2001, QDate(1990, 1, 1), QDate(1999, 12, 31), TODAY).empty());
        // An end before the start is an empty range, not an error; the unknown id and the weekend
        // below give no bars either.
        QVERIFY(market_data::daily_bars(2001, TODAY, TODAY.addDays(-1), TODAY).empty());
        QVERIFY(market_data::daily_bars(424242, QDate(2024, 1, 1), TODAY, TODAY).empty());
        QVERIFY(market_data::daily_bars(2001, QDate(2025, 6, 14), QDate(2025, 6, 15), TODAY).empty());
    }

    void bars_are_plausible_for_every_security()
    {
        for (const Security& s : all_securities()) {
            const auto bars = market_data::daily_bars(s.id, market_data::epoch(), TODAY, TODAY);
            // Each history starts at its own first session (a listing inside the window or the
            // window's start); long enough for a year of statistics for every security here.
            QVERIFY2(bars.size() > 260, qPrintable(s.ticker));
            QCOMPARE(bars.front().date, market_data::first_session(s.id));
            // lo starts above any price and hi at zero, so the first bar sets both.
            double lo = 1e300, hi = 0, sum_sq = 0;
            for (std::size_t i = 0; i < bars.size(); ++i) {
                const DailyBar& b = bars[i];
                QVERIFY(b.high >= std::max(b.open, b.close));
                QVERIFY(b.low <= std::min(b.open, b.close));
                // With low at or under the close, as just checked, this also keeps every close
                // positive, which the logarithm below needs.
                QVERIFY(b.low > 0);
                QVERIFY(b.volume > 0);
                lo = std::min(lo, b.low);
                hi = std::max(hi, b.high);
                // Adds the squared log return from the previous close; the first bar has none. A
                // move from 100 to 101 gives about 0.00995 before squaring.
                if (i) sum_sq += std::pow(std::log(b.close / bars[i - 1].close), 2);
            }
            // The root mean square of the daily returns, with no mean taken off. N bars make N - 1
            // returns, hence the divisor. The limits below, 0.008 and 0.026 a day, are roughly 13
            // and 41 percent a year over 252 sessions.
            const double vol = std::sqrt(sum_sq / double(bars.size() - 1));
            QVERIFY2(vol > 0.008 && vol < 0.026, qPrintable(s.ticker + ": vol " + QString::number(vol)));
            switch (s.asset_class) {
            case AssetClass::Stock:
                // A second listing's level is its primary's, crossed at the day's rate and
                // times the shares it stands for (Equinor's New York line trades near 25).
                QVERIFY2(lo >= (cross_listings::leg_of(s.id) ? 5 : 20) && hi <= 800, qPrintable(s.ticker));
                break;
            // The limits scale with the security's own level: one with level 4000 may range from
            // 1000 to 8000.
            case AssetClass::Index:
                // An index built from its members climbs over the years as a real one does;
                // it stands around its usual level lately and never strays far.
                QVERIFY2(lo >= s.level / 4 && hi <= s.level * 2, qPrintable(s.ticker));
                break;
            case AssetClass::Commodity:
                // Gold alone has fixed price limits; other commodities rely on the checks every
                // security goes through above.
                if (s.ticker == "XAUUSD") QVERIFY(lo >= 1000 && hi <= 4000);
                break;
            }
        }
    }

    void quote_follows_the_bars()
    {
        // Wednesday after the close: the session's close over Tuesday's.
        auto q = market_data::latest_quote(1001, QDateTime(TODAY, QTime(20, 0), Qt::UTC));
        QVERIFY(q);
        // Exactly two sessions, Tuesday at index 0 and Wednesday at index 1.
        const auto bars = market_data::daily_bars(1001, TODAY.addDays(-1), TODAY, TODAY);
        QCOMPARE(q->date, TODAY);
        QCOMPARE(q->price, bars[1].close);
        QCOMPARE(q->prev_close, bars[0].close);
        QCOMPARE(q->change, bars[1].close - bars[0].close);
        // change_pct is in percent, not a fraction: a rise from 200 to 203 is 1.5. The tolerance
        // allows for rounding in the division.
        QVERIFY(std::abs(q->change_pct - q->change / q->prev_close * 100) < 1e-9);
        // Saturday: Friday's session.
        q = market_data::latest_quote(1001, QDateTime(QDate(2025, 6, 21), QTime(12, 0), Qt::UTC));
        // The pinned clock stands at 19 June, yet the answer is 20 June: the quote goes by the
        // moment passed in.
        QCOMPARE(q->date, QDate(2025, 6, 20));
        // Mid-session the price lies inside the day's range.
        q = market_data::latest_quote(1001, QDateTime(TODAY, QTime(11, 0), Qt::UTC));
        QVERIFY(q->low <= q->price && q->price <= q->high);
        // The range so far can only widen until the close, so it must lie inside that of the
        // finished bar for the same day.
        QVERIFY(q->high <= bars[1].high && q->low >= bars[1].low);
        QVERIFY(!market_data::latest_quote(424242, server_clock::now()));
    }

    void security_master_is_well_formed()
    {
        // Applies to ticker and exchange, not to symbol, which may begin with a caret as ^GSPC
        // does below. The pattern allows no colon, so the joined ticker:exchange key further down
        // cannot be read two ways.
        static const QRegularExpression code("^[A-Z0-9][A-Z0-9.\\-^]*$");
        std::set<qint64> ids;
        std::set<QString> keys;
        int per_kind[3] = {0, 0, 0};
        for (const Security& s : all_securities()) {
            QVERIFY2(ids.insert(s.id).second, "duplicate id");
            QVERIFY2(keys.insert(s.ticker + ":" + s.exchange).second, qPrintable(s.ticker));
            QVERIFY2(code.match(s.ticker).hasMatch(), qPrintable(s.ticker));
            QVERIFY2(code.match(s.exchange).hasMatch(), qPrintable(s.exchange));
            // Compares addresses: the lookup must return the very entry in the list, not an equal
            // copy.
            QCOMPARE(find_security(s.id), &s);
            QVERIFY(!s.name.isEmpty() && s.currency.size() == 3);
            if (s.asset_class == AssetClass::Stock)
                QVERIFY2(isin_check_digit_ok(s.isin), qPrintable(s.ticker + " " + s.isin));
            // The enum's number is the index, so the array must grow if AssetClass gets a value
            // above 2.
            ++per_kind[int(s.asset_class)];
        }
        QVERIFY(per_kind[0] >= 70);
        QVERIFY(per_kind[1] >= 11);
        QVERIFY(per_kind[2] >= 6);
        QCOMPARE(find_security(1001)->symbol, QStringLiteral("EQNR.OL"));
        QCOMPARE(find_security(9001)->symbol, QStringLiteral("^GSPC"));
        QVERIFY(!find_security(0));
    }

    void pbkdf2_is_the_standard_function()
    {
        const QByteArray salt = random_bytes(PASSWORD_SALT_BYTES);
        QCOMPARE(salt.size(), PASSWORD_SALT_BYTES);
        // Qt's own PBKDF2 is the reference, asked for 32 bytes, the length of a SHA-256 result.
        // The salt is random, so each run compares a fresh case, and the ä covers bytes outside
        // ASCII.
        QCOMPARE(pbkdf2_sha256("pässword", salt, 1000),
                 QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, "pässword", salt, 1000, 32));
    }

    void passwords_verify_only_themselves()
    {
        const PasswordHash h = hash_password("correct horse", 2000);
        // The count travels with the hash and its salt, because verify_password gets nothing else
        // to repeat the derivation with.
        QCOMPARE(h.iterations, 2000);
        QCOMPARE(h.hash.size(), 32);
        QVERIFY(verify_password("correct horse", h));
        // A trailing space counts: the password is not trimmed before it is compared.
        QVERIFY(!verify_password("correct horse ", h));
        QVERIFY(!verify_password("", h));
        QVERIFY(hash_password("correct horse", 2000).salt != h.salt);
        // A record with nothing in it must match no password, rather than pass because two empty
        // values are equal.
        QVERIFY(!verify_password("correct horse", PasswordHash{}));
        QVERIFY(PASSWORD_ITERATIONS >= 100000);
    }

    void tokens_and_random_passwords()
    {
        const QString a = new_session_token();
        // 43 characters of URL-safe base64 without padding are what 32 bytes encode to: 256 bits
        // at 6 per character, rounded up.
        QVERIFY(QRegularExpression("^[A-Za-z0-9_-]{43}$").match(a).hasMatch());
        QVERIFY(a != new_session_token());
        QCOMPARE(token_digest(a).size(), 32);
        QVERIFY(token_digest(a) != a.toUtf8());
        const QString pw = random_password(20);
        QVERIFY(QRegularExpression("^[A-Za-z0-9]{20}$").match(pw).hasMatch());
        QVERIFY(constant_time_equal("abc", "abc"));
        QVERIFY(!constant_time_equal("abc", "abd"));
        // One text is the start of the other, so a comparison over the shorter length alone would
        // wrongly accept it.
        QVERIFY(!constant_time_equal("abc", "abcd"));
    }

    void throttle_blocks_after_ten_failures_for_the_window()
    {
        // Ten failures within 600000 ms, that is ten minutes, block a client and name pair.
        LoginThrottle t(10, 600000);
        const qint64 t0 = 1000000;
        const QString me = QStringLiteral("127.0.0.1");
        for (int i = 0; i < 9; ++i) t.record_failure(me, "a", t0 + i * 1000);
        QCOMPARE(t.blocked_minutes(me, "a", t0 + 9000), 0);
        t.record_failure(me, "a", t0 + 9000);
        // The block ends when the oldest failure, at t0, leaves the window. That is 591000 ms
        // away, or 9.85 minutes, and the answer is rounded up to 10.
        QCOMPARE(t.blocked_minutes(me, "a", t0 + 9000), 10);
        QCOMPARE(t.blocked_minutes(me, "b", t0 + 9000), 0);
        // After the first failure leaves the window, nine remain: free again.
        QCOMPARE(t.blocked_minutes(me, "a", t0 + 600000 - 1), 1);
        // A failure exactly one window old no longer counts; one millisecond earlier the remainder
        // was still rounded up to a full minute.
        QCOMPARE(t.blocked_minutes(me, "a", t0 + 600000), 0);
        // A success clears the count.
        for (int i = 0; i < 10; ++i) t.record_failure(me, "c", t0);
        QVERIFY(t.blocked_minutes(me, "c", t0) > 0);
        t.clear(me, "c");
        QCOMPARE(t.blocked_minutes(me, "c", t0), 0);
    }

    void throttle_holds_back_only_the_failing_client()
    {
        LoginThrottle t(10, 600000);
        const qint64 t0 = 1000000;
        for (int i = 0; i < 10; ++i) t.record_failure("10.0.0.9", "owner@x.test", t0);
        QVERIFY(t.blocked_minutes("10.0.0.9", "owner@x.test", t0) > 0);
        // The owner's own client has not been failing: it may sign in.
        QCOMPARE(t.blocked_minutes("127.0.0.1", "owner@x.test", t0), 0);
        // A password reset forgets the address's failures from every client.
        for (int i = 0; i < 10; ++i) t.record_failure("10.0.0.8", "owner@x.test", t0);
        // clear above takes one client and name; this takes the name alone and must reach the
        // failures of both clients.
        t.clear_email("owner@x.test");
        QCOMPARE(t.blocked_minutes("10.0.0.9", "owner@x.test", t0), 0);
        QCOMPARE(t.blocked_minutes("10.0.0.8", "owner@x.test", t0), 0);
    }
};

QTEST_MAIN(ServerUnitsTest)
#include "test_server_units.moc"
