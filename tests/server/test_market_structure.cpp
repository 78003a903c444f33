// The stand-in's markets hold together across the routes the panels read: stocks move with
// their market's index (fitted betas spread over a plausible range), names of one sector move
// together, and an index's day move reads the same on the world board as the sum of its
// members' weighted moves on its member board, after the close and while the session runs.
// Every figure is read from the routes' own payload builders at a fixed day, with the
// stand-in's clock pinned to it.
#include "server/company_profiles.h"
#include "server/cross_listings.h"
#include "server/index_composition.h"
#include "server/market_data.h"
#include "server/price_series.h"
#include "server/routes/index_routes.h"
#include "server/routes/prices_routes.h"
#include "server/routes/stats_routes.h"
#include "server/security_master.h"
#include "server/server_clock.h"

#include <nlohmann/json.hpp>

#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

const QDate TODAY(2025, 6, 18);  // a Wednesday every stored market traded

std::optional<double> number(const Json& v)
{
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(v.get<std::string>()).toDouble(&ok);
        if (ok) return d;
    }
    return std::nullopt;
}

qint64 id_of(const char* ticker, const char* exchange)
{
    for (const Security& s : all_securities())
        if (s.ticker == QLatin1String(ticker) && s.exchange == QLatin1String(exchange)) return s.id;
    return 0;
}

// The fitted beta BETA shows: 5 years of weekly returns against the market's own index.
std::optional<double> fitted_beta(qint64 id, QDate today)
{
    const auto payload = stats::beta_payload(id, std::nullopt, QStringLiteral("5Y"), QStringLiteral("weekly"), today);
    if (!payload || !(*payload)["fit"].is_object()) return std::nullopt;
    return number((*payload)["fit"]["beta"]);
}

// The off-diagonal entry of CORR for two names over a year of daily returns.
double correlation(qint64 a, qint64 b)
{
    const Json p = stats::correlation_payload({a, b}, QStringLiteral("1Y"), QStringLiteral("daily"), std::nullopt, TODAY);
    return number(p["matrix"][0][1]).value_or(NAN);
}

}  // namespace

class MarketStructureTest : public QObject {
    Q_OBJECT
private slots:
    // After TODAY's sessions: every bar read is whole, whatever the machine's clock reads.
    void initTestCase() { server_clock::pin(QDateTime(TODAY.addDays(1), QTime(12, 0), QTimeZone::utc())); }
    void cleanup() { initTestCase(); }
    void fitted_betas_spread_data();
    void fitted_betas_spread();
    void stored_beta_is_the_fit();
    void sector_peers_move_together_data();
    void sector_peers_move_together();
    void index_day_move_agrees_data();
    void index_day_move_agrees();
    void history_is_the_same_in_every_range();
};

void MarketStructureTest::fitted_betas_spread_data()
{
    QTest::addColumn<QString>("exchange");
    QTest::newRow("US vs GSPC") << QStringLiteral("US");
    QTest::newRow("Oslo vs OSEBX") << QStringLiteral("OL");
    QTest::newRow("London vs FTSE") << QStringLiteral("LSE");
    QTest::newRow("Xetra vs DAX") << QStringLiteral("XETRA");
}

void MarketStructureTest::fitted_betas_spread()
{
    QFETCH(QString, exchange);
    std::vector<double> betas;
    QStringList outside;
    for (const Security& s : all_securities()) {
        // A depositary receipt or a second line follows its primary's market, not this one.
        if (s.asset_class != AssetClass::Stock || s.exchange != exchange || cross_listings::leg_of(s.id)) continue;
        const std::optional<double> b = fitted_beta(s.id, TODAY);
        if (!b) continue;  // listed too recently for five years of weeks
        betas.push_back(*b);
        if (*b < 0.5 || *b > 1.8) outside << QStringLiteral("%1 %2").arg(s.ticker).arg(*b, 0, 'f', 2);
        QVERIFY2(*b > 0.2 && *b < 2.5, qPrintable(QStringLiteral("%1 beta %2").arg(s.ticker).arg(*b)));
    }
    QVERIFY(betas.size() >= 10);
    // Mostly between 0.5 and 1.8, and spread: not every name a copy of the index.
    QVERIFY2(outside.size() * 5 <= int(betas.size()), qPrintable(outside.join(QStringLiteral(", "))));
    const auto [lo, hi] = std::minmax_element(betas.begin(), betas.end());
    QVERIFY2(*hi - *lo > 0.5, qPrintable(QStringLiteral("betas %1 to %2").arg(*lo).arg(*hi)));
}

void MarketStructureTest::stored_beta_is_the_fit()
{
    // The stored beta is labelled a 5-year weekly regression on the market's index: it is that
    // fit of the stand-in's own closes, so BETA and WACC read the same number.
    for (const char* t : {"AAPL", "JPM", "EQNR", "MOWI", "SAP", "BP"}) {
        const Security* s = nullptr;
        for (const char* ex : {"US", "OL", "XETRA", "LSE"})
            if (const qint64 id = id_of(t, ex)) {
                s = find_security(id);
                break;
            }
        QVERIFY(s);
        const auto payload = stats::beta_payload(s->id, std::nullopt, QStringLiteral("5Y"), QStringLiteral("weekly"), TODAY);
        QVERIFY(payload);
        const std::optional<double> stored = number((*payload)["stored"]["beta"]);
        const std::optional<double> fit = number((*payload)["fit"]["beta"]);
        QVERIFY2(stored && fit, t);
        QVERIFY2(std::abs(*stored - *fit) < 0.0006, qPrintable(QStringLiteral("%1 stored %2 fit %3").arg(t).arg(*stored).arg(*fit)));
    }
}

void MarketStructureTest::sector_peers_move_together_data()
{
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<qint64>("other");  // a name of another sector on the same market
    QTest::newRow("salmon farmers") << id_of("MOWI", "OL") << id_of("SALM", "OL") << id_of("DNB", "OL");
    QTest::newRow("Norwegian oil") << id_of("EQNR", "OL") << id_of("AKRBP", "OL") << id_of("TEL", "OL");
    QTest::newRow("US oil majors") << id_of("XOM", "US") << id_of("CVX", "US") << id_of("MSFT", "US");
    QTest::newRow("US banks") << id_of("JPM", "US") << id_of("BAC", "US") << id_of("KO", "US");
    QTest::newRow("London oil") << id_of("SHEL", "LSE") << id_of("BP", "LSE") << id_of("ULVR", "LSE");
    QTest::newRow("German carmakers") << id_of("BMW", "XETRA") << id_of("MBG", "XETRA") << id_of("SAP", "XETRA");
}

void MarketStructureTest::sector_peers_move_together()
{
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(qint64, other);
    QVERIFY(a && b && other);
    const auto sector = [](qint64 id) { return company_profiles::company_of(*find_security(id))->sector; };
    QCOMPARE(sector(a), sector(b));
    QVERIFY(sector(a) != sector(other));
    const double peers = correlation(a, b);
    QVERIFY2(peers >= 0.3 && peers <= 0.85, qPrintable(QString::number(peers)));
    // The market alone ties names of different sectors, and less tightly.
    const double across = correlation(a, other);
    QVERIFY2(across > 0.05 && across < peers, qPrintable(QStringLiteral("peers %1 across %2").arg(peers).arg(across)));
}

void MarketStructureTest::index_day_move_agrees_data()
{
    QTest::addColumn<qint64>("index");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QTime>("at");  // UTC
    for (const char* code : {"GSPC", "NDX", "OSEBX", "OBX", "FTSE", "GDAXI"})
        for (const QDate day : {QDate(2025, 6, 18), QDate(2024, 3, 5), QDate(2022, 11, 25)})
            QTest::addRow("%s %s", code, qPrintable(day.toString(Qt::ISODate))) << id_of(code, "INDX") << day << QTime(23, 0);
    // While the session runs, the index's running bar is its members' moves so far.
    QTest::newRow("GSPC in session") << id_of("GSPC", "INDX") << QDate(2025, 6, 18) << QTime(15, 0);
    QTest::newRow("NDX in session") << id_of("NDX", "INDX") << QDate(2025, 6, 18) << QTime(19, 30);
    QTest::newRow("OSEBX in session") << id_of("OSEBX", "INDX") << QDate(2025, 6, 18) << QTime(10, 0);
    QTest::newRow("GDAXI in session") << id_of("GDAXI", "INDX") << QDate(2025, 6, 18) << QTime(8, 0);
}

void MarketStructureTest::index_day_move_agrees()
{
    QFETCH(qint64, index);
    QFETCH(QDate, day);
    QFETCH(QTime, at);
    QVERIFY(index);
    const QDateTime now(day, at, QTimeZone::utc());
    server_clock::pin(now);
    // WEI: the board's day change of the index's own closes.
    const Json board = prices::index_returns(day);
    std::optional<double> board_move;
    for (const Json& e : board["indices"])
        if (e["security_id"].is_number() && e["security_id"].get<qint64>() == index) board_move = number(e["returns"]["1d"]);
    QVERIFY(board_move);
    if (at != QTime(23, 0)) {
        // In session the member boards end on the last closed session; the index's running
        // bar is its members' running bars at their weights.
        const index_composition::Composition* c = index_composition::composition_of(index);
        QVERIFY(c && c->weighted);
        double num = 0, den = 0;
        for (qint64 id : c->members) {
            const std::vector<DailyBar> bars = price_series::daily_bars(id, day.addDays(-14), day, day);
            if (bars.size() < 2 || bars.back().date != day) continue;
            const double w = index_composition::weight_of(*c, id);
            num += w * (bars.back().close / bars[bars.size() - 2].close - 1.0);
            den += w;
        }
        QVERIFY(den > 0);
        QVERIFY2(std::abs(num / den * 100.0 - *board_move) < 0.006,
                 qPrintable(QStringLiteral("members %1 board %2").arg(num / den * 100.0, 0, 'f', 4).arg(*board_move, 0, 'f', 4)));
        return;
    }
    // MOV, MRR and IMAP: the member board of the same session, weight times move summed.
    const auto members = index_members::returns_payload(index, QStringLiteral("1d"), now);
    QVERIFY(members);
    const std::string end = (*members)["end"].get<std::string>();
    QCOMPARE(QString::fromStdString(end), day.toString(Qt::ISODate));
    double sum = 0;
    for (const Json& r : (*members)["returns"]) {
        const auto w = number(r["weight"]);
        const auto c = number(r["change_pct"]);
        QVERIFY(w);
        if (c) sum += *w * *c;
    }
    // The members outside the stored markets (0.4 % of OSEBX) carry no move on the board.
    QVERIFY2(std::abs(sum - *board_move) < 0.015,
             qPrintable(QStringLiteral("members %1 board %2").arg(sum, 0, 'f', 4).arg(*board_move, 0, 'f', 4)));
}

void MarketStructureTest::history_is_the_same_in_every_range()
{
    // An index built from its members and a stock moved by shared factors give the same bar
    // for a day whatever range is asked, and a short range after a long one.
    for (const qint64 id : {id_of("GSPC", "INDX"), id_of("AAPL", "US"), id_of("SCHB", "OL")}) {
        const std::vector<DailyBar> longer = market_data::daily_bars(id, QDate(2024, 1, 1), QDate(2025, 6, 18), TODAY);
        const std::vector<DailyBar> shorter = market_data::daily_bars(id, QDate(2025, 6, 2), QDate(2025, 6, 6), QDate(2025, 6, 6));
        QCOMPARE(shorter.size(), std::size_t(5));
        const auto at = std::find_if(longer.begin(), longer.end(), [&](const DailyBar& b) { return b.date == shorter.front().date; });
        QVERIFY(at != longer.end());
        for (std::size_t i = 0; i < shorter.size(); ++i) {
            QCOMPARE(at[std::ptrdiff_t(i)].close, shorter[i].close);
            QCOMPARE(at[std::ptrdiff_t(i)].volume, shorter[i].volume);
        }
    }
}

QTEST_APPLESS_MAIN(MarketStructureTest)
#include "test_market_structure.moc"
