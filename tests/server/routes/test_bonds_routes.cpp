// The stand-in's bond registry and sovereign-risk editions: facets whose coverage sums to the
// universe, screens that honour every filter, paging that tiles the result, ISIN-shaped codes
// with valid check digits, instruments whose provenance explains their terms, the refusals,
// and the sovereign board's editions.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

#include "support/server_process.h"
#include "core/formatters.h"

using Json = nlohmann::ordered_json;

namespace {

// A value to_float cannot read becomes NaN, and ordered comparisons with NaN are false, so a range
// check on a missing figure fails instead of passing unnoticed.
double num(const Json& v) { return to_float(v).value_or(std::nan("")); }

// The ISIN check: letters as two digits, then the Luhn sum over the whole code.
bool isin_valid(const QString& code)
{
    // Length is tested on the code itself, because the expansion below makes the string longer:
    // each letter turns into two digits.
    if (code.size() != 12) return false;
    QString digits;
    // A becomes 10 and Z becomes 35. The arithmetic holds for upper-case letters only; a
    // lower-case a would give 42.
    for (QChar c : code) digits += c.isDigit() ? QString(c) : QString::number(c.unicode() - 'A' + 10);
    int sum = 0;
    bool twice = false;
    // The walk starts at the check digit, which must stay undoubled. The expanded length depends
    // on how many letters the code has, so counting from the left would not give a fixed parity.
    // The signed index lets the loop end at -1.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int v = digits.at(i).unicode() - '0';
        if (twice) v *= 2;
        // Adds the two digits of a doubled value: 7 doubled is 14 and counts as 1 + 4 = 5. An
        // undoubled digit has no tens part and counts as itself.
        sum += v / 10 + v % 10;
        twice = !twice;
    }
    return sum % 10 == 0;
}

}  // namespace

// The slots share one server and one token. Qt Test runs initTestCase before the other slots, and
// runs a slot ending in _data first to supply the rows of the test it is named after.
class TestBondsRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { server_.reset(); }

    void facets_cover_the_universe();
    void screens_honour_their_filters_data();
    void screens_honour_their_filters();
    void pages_tile_the_result();
    void instrument_explains_its_terms();
    void rejects_data();
    void rejects();
    void sovereign_editions();

private:
    // Sends the demo token with the request. A status other than expect fails the running test but
    // still returns the parsed body, so the caller carries on.
    Json get_json(const QString& path, int expect = 200);
    // Owned here from initTestCase to cleanupTestCase; the tests and one of the data slots
    // dereference it without a null check.
    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

void TestBondsRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    // A failure here stops the run, since Qt Test executes no test function once initTestCase has
    // failed.
    QVERIFY(!token_.isEmpty());
}

Json TestBondsRoutes::get_json(const QString& path, int expect)
{
    const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
    // On failure QCOMPARE leaves its function with a bare return, which a function returning Json
    // cannot contain. The lambda gives it a void function to leave.
    [&] { QCOMPARE(r.status, expect); }();
    // The last argument turns exceptions off: a body that is not JSON gives a discarded value
    // instead of a throw.
    return Json::parse(r.body.toStdString(), nullptr, false);
}

void TestBondsRoutes::facets_cover_the_universe()
{
    const Json f = get_json(QStringLiteral("/v1/bonds/facets"));
    // The universe's size is taken as the sum of the coverage counts, and the later bounds are
    // measured against it.
    long long universe = 0;
    for (const auto& [status, n] : f["coverage"].items()) universe += n.get<long long>();
    QVERIFY(universe > 1000);
    QVERIFY(f["coverage"].contains("pending"));
    // The classified bonds must be strictly between one and two thirds of the universe: for 1200
    // bonds, between 400 and 800.
    long long typed = 0;
    for (const Json& d : f["debt_type"]) typed += d["count"].get<long long>();
    // About half the universe is classified by debt type.
    QVERIFY(typed > universe / 3 && typed < universe * 2 / 3);
    // Matured paper shows only when asked for, with the paper the vendor dropped from its list.
    const Json all = get_json(QStringLiteral("/v1/bonds/search?limit=1&include_matured=true"));
    // One hit is enough, because only the total is read.
    const Json live = get_json(QStringLiteral("/v1/bonds/search?limit=1"));
    QVERIFY(all["total"].get<long long>() > universe);
    // The two totals lie on either side of the universe. With 20 fewer live bonds than the
    // universe and 5 more in the full list, the difference is 25, inside the accepted 11 to 119.
    const long long matured = all["total"].get<long long>() - live["total"].get<long long>();
    QVERIFY(matured > 10 && matured < 120);
    QVERIFY(live["total"].get<long long>() < universe);
    // A facet's count is what the active universe holds of it: between the screens without and
    // with matured paper.
    const Json& first = f["debt_type"][0];
    // A first entry exists at this point, because typed has already been shown to exceed a third
    // of a universe above 1000.
    const QString value = QString::fromStdString(first["value"].get<std::string>());
    // The value goes into a query string, where a space or an ampersand would otherwise break the
    // parameter.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(value));
    const Json with = get_json(QStringLiteral("/v1/bonds/search?limit=1&include_matured=true&debt_type=%1").arg(encoded));
    const Json without = get_json(QStringLiteral("/v1/bonds/search?limit=1&debt_type=%1").arg(encoded));
    QVERIFY(without["total"].get<long long>() <= first["count"].get<long long>());
    QVERIFY(with["total"].get<long long>() >= first["count"].get<long long>());
}

void TestBondsRoutes::screens_honour_their_filters_data()
{
    QTest::addColumn<QString>("query");
    // The first word picks the branch in the test below, and the numbers after it are bounds.
    QTest::addColumn<QString>("check");
    // The server's own date anchors the band, not the machine's clock. The server is already up,
    // because initTestCase runs before data slots.
    const QDate today = server_->today();
    // In years of 365.25 days, 730 days is 1.9986 and 1826 days is 4.9993. The first falls just
    // short of 2, which is why the check allows a slack of 0.01.
    QTest::newRow("2-5y band") << QStringLiteral("maturity_from=%1&maturity_to=%2")
                                      .arg(today.addDays(730).toString(Qt::ISODate), today.addDays(1826).toString(Qt::ISODate))
                               << "years 2 5";
    // Both ends sit on the far date that the instrument test finds as the maturity of perpetual
    // bonds, so the band selects just those.
    QTest::newRow("perpetual") << "maturity_from=3999-12-31&maturity_to=3999-12-31" << "perpetual";
    QTest::newRow("callable") << "callable_only=true" << "callable";
    // Setting the flag to false is a filter of its own: it must return bonds that are not
    // callable, not every bond.
    QTest::newRow("bullet") << "callable_only=false" << "bullet";
    QTest::newRow("coupon range") << "coupon_min=4&coupon_max=5" << "coupon 4 5";
    QTest::newRow("text") << "q=american%20tower" << "name AMERICAN TOWER";
}

void TestBondsRoutes::screens_honour_their_filters()
{
    QFETCH(QString, query);
    QFETCH(QString, check);
    const Json page = get_json(QStringLiteral("/v1/bonds/search?limit=500&") + query);
    // Without this an empty page would skip the loop and the row would pass having checked
    // nothing.
    QVERIFY(!page["results"].empty());
    // The years branch reads its bounds from the split words. The coupon branch has 4 and 5
    // written out, so a change to that row has to be made there too.
    const QStringList c = check.split(QLatin1Char(' '));
    for (const Json& hit : page["results"]) {
        QVERIFY(isin_valid(QString::fromStdString(hit["code"].get<std::string>())));
        if (c[0] == QLatin1String("years")) {
            const double y = num(hit["years_to_maturity"]);
            QVERIFY2(y >= c[1].toDouble() - 0.01 && y <= c[2].toDouble() + 0.01, qPrintable(QString::number(y)));
        } else if (c[0] == QLatin1String("perpetual")) {
            QCOMPARE(hit["perpetual"].get<bool>(), true);
            // The far date must not surface as some two thousand years to maturity.
            QVERIFY(hit["years_to_maturity"].is_null());
        } else if (c[0] == QLatin1String("callable")) {
            // Comparing as Json makes a null flag an ordinary mismatch, where get<bool>() would
            // throw.
            QCOMPARE(hit["callable"], Json(true));
        } else if (c[0] == QLatin1String("bullet")) {
            QCOMPARE(hit["callable"], Json(false));
        } else if (c[0] == QLatin1String("coupon")) {
            QVERIFY(num(hit["coupon"]) >= 4 && num(hit["coupon"]) <= 5);
        } else {
            // A hit whose name is merely its code has no text to test and is let through. This
            // last branch takes any first word not handled above, so a new kind of check needs its
            // own branch before it.
            QVERIFY(QString::fromStdString(hit["name"].get<std::string>()).contains(QStringLiteral("AMERICAN TOWER")) ||
                    hit["name"] == hit["code"]);
        }
    }
}

void TestBondsRoutes::pages_tile_the_result()
{
    // The reference list has 60 rows. The two pages of 25 must reproduce rows 0 to 24 and 25 to 49
    // of it.
    const Json whole = get_json(QStringLiteral("/v1/bonds/search?sort=coupon&limit=60&q=bank"));
    const Json a = get_json(QStringLiteral("/v1/bonds/search?sort=coupon&limit=25&offset=0&q=bank"));
    const Json b = get_json(QStringLiteral("/v1/bonds/search?sort=coupon&limit=25&offset=25&q=bank"));
    QCOMPARE(a["limit"].get<int>(), 25);
    QCOMPARE(a["total"], whole["total"]);
    QVERIFY(whole["results"].size() == 60);
    // Rows are compared by position, so bonds with equal coupons must keep the same order in every
    // request; an unstable tie would duplicate or drop a bond between pages.
    for (int i = 0; i < 25; ++i) {
        QCOMPARE(a["results"][i]["code"], whole["results"][i]["code"]);
        QCOMPARE(b["results"][i]["code"], whole["results"][25 + i]["code"]);
    }
    // Coupons descend down the pages.
    for (std::size_t i = 1; i < whole["results"].size(); ++i)
        QVERIFY(num(whole["results"][i - 1]["coupon"]) >= num(whole["results"][i]["coupon"]));
}

void TestBondsRoutes::instrument_explains_its_terms()
{
    // These count how often each special case was met, so the final check can tell that the
    // conditional branches really ran.
    int contested = 0, vendor = 0, perpetual = 0;
    const Json page = get_json(QStringLiteral("/v1/bonds/search?limit=500&include_matured=true&sort=code"));
    for (const Json& hit : page["results"]) {
        const QString code = QString::fromStdString(hit["code"].get<std::string>());
        // Asking in lower case shows that the lookup ignores case, while the answer must still
        // carry the code as the search gave it.
        const Json b = get_json(QStringLiteral("/v1/bonds/instrument?code=%1").arg(code.toLower()));
        QCOMPARE(b["code"], hit["code"]);
        QCOMPARE(b["isin"], hit["code"]);
        // The CUSIP has to start right after the two-letter country prefix. An empty one would be
        // found at 0 and fail.
        QVERIFY(b["code"].get<std::string>().find(b["cusip"].get<std::string>()) == 2);
        QVERIFY(!b["pricing"]["reason"].get<std::string>().empty());
        QCOMPARE(b.contains("price") || b.contains("yield"), false);
        // The coupon in use is the vendor's field when it has one, and the conflict is theirs.
        const double name_coupon = num(b["coupon_from_name"]);
        if (!b["coupon_vendor"].is_null()) {
            QCOMPARE(num(b["coupon"]), num(b["coupon_vendor"]));
            // A conflict begins at a gap of 0.005: 4.25 against 4.375 is one, 4.25 against 4.253
            // is not. If the name yields no coupon the gap is NaN, the comparison is false and no
            // conflict is expected.
            QCOMPARE(b["coupon_conflict"].get<bool>(), std::abs(num(b["coupon_vendor"]) - name_coupon) >= 0.005);
        } else {
            QCOMPARE(num(b["coupon"]), name_coupon);
            QCOMPARE(b["coupon_conflict"].get<bool>(), false);
        }
        contested += b["coupon_conflict"].get<bool>() ? 1 : 0;
        // A vendor maturity takes precedence. Otherwise a known maturity must be the one read from
        // the name, and a null maturity is accepted as unknown.
        if (b["maturity_source"] == "vendor") {
            ++vendor;
            QCOMPARE(b["maturity"], b["maturity_vendor"]);
        } else if (!b["maturity"].is_null()) {
            QCOMPARE(b["maturity"], b["maturity_from_name"]);
        }
        if (b["perpetual"].get<bool>()) {
            ++perpetual;
            QCOMPARE(b["maturity"], Json("3999-12-31"));
        }
    }
    QVERIFY(contested > 0 && vendor > 0 && perpetual > 0);
}

void TestBondsRoutes::rejects_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("limit 0") << "/v1/bonds/search?limit=0" << 422;
    QTest::newRow("limit 501") << "/v1/bonds/search?limit=501" << 422;
    QTest::newRow("negative offset") << "/v1/bonds/search?offset=-1" << 422;
    QTest::newRow("sort") << "/v1/bonds/search?sort=yield" << 422;
    QTest::newRow("coupon text") << "/v1/bonds/search?coupon_min=abc" << 422;
    QTest::newRow("coupon inf") << "/v1/bonds/search?coupon_max=inf" << 422;
    QTest::newRow("date") << "/v1/bonds/search?maturity_from=2030-02-30" << 422;
    // The flag is spelled true or false; 1 is refused, not read as true.
    QTest::newRow("flag") << "/v1/bonds/search?callable_only=1" << 422;
    QTest::newRow("no code") << "/v1/bonds/instrument" << 422;
    QTest::newRow("code with quote") << "/v1/bonds/instrument?code=US%27%20OR%201" << 422;
    // The code is well shaped but its Luhn sum is 18, not a multiple of ten. The expected answer
    // is still 404, so a wrong check digit counts as not found, not as malformed.
    QTest::newRow("unknown code") << "/v1/bonds/instrument?code=US0000000000" << 404;
}

void TestBondsRoutes::rejects()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    const Json body = get_json(path, status);
    QVERIFY(body.contains("detail"));
    // The same path without a token must give 401 and not its 422 or 404, so the token is checked
    // before the parameters are.
    QCOMPARE(server_->call("GET", path).status, 401);
}

void TestBondsRoutes::sovereign_editions()
{
    const Json s = get_json(QStringLiteral("/v1/credit/sovereign"));
    const QString edition = QString::fromStdString(s["as_of_date"].get<std::string>());
    const QDate day = QDate::fromString(edition, Qt::ISODate);
    // An edition is dated in January and may not lie in the future.
    QVERIFY(day.isValid() && day.month() == 1 && day <= server_->today());
    QVERIFY(s["countries"].size() > 30);
    int older = 0;
    for (const Json& c : s["countries"]) {
        QCOMPARE(c["country_iso3"].get<std::string>().size(), std::size_t(3));
        // A country may carry an older edition than the board but never a newer one. ISO dates
        // sort as text, so a string comparison is enough.
        if (c["as_of_date"] != s["as_of_date"]) {
            ++older;
            QVERIFY(c["as_of_date"].get<std::string>() < edition.toStdString());
        }
        // The premium adds the country's own premium to the mature-market base.
        QVERIFY(std::abs(num(c["equity_risk_premium"]) - num(c["country_risk_premium"]) - 0.0433) < 1e-6);
        if (!c["cds_spread"].is_null())
            QVERIFY(num(c["cds_spread_net_of_switzerland"]) <= num(c["cds_spread"]));
        // With a country premium of zero, the sum above leaves such a country with exactly the
        // base, 0.0433.
        if (c["moodys_rating"] == "Aaa") QCOMPARE(num(c["country_risk_premium"]), 0.0);
    }
    QVERIFY(older > 0);
}

// The generated .moc file is included after this line because the Q_OBJECT class is defined in a
// source file, not a header.
QTEST_MAIN(TestBondsRoutes)
#include "test_bonds_routes.moc"
