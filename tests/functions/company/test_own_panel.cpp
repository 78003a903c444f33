// OWN: the card's figures on answers handed to it (percent units against fractions, the float
// ratio, short fields outside the US, an answer without a snapshot blanking the card); then
// against the stand-in: AAPL agreeing with its holders and an Oslo listing without short
// fields, no security, and every fault.
#include <QtTest>

#include <QPushButton>

#include <nlohmann/json.hpp>

#include "functions/company/own_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/fault_rows.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

namespace {

// The em dash the card paints where it has no figure. The waits below also read it as "not loaded
// yet", so opening a security without an institutional percentage would run such a wait to its
// time limit.
const QString DASH = QStringLiteral("\u2014");

QString shown(const Panel& p, const QString& key)
{
    for (const QLabel* v : p.findChildren<QLabel*>(QStringLiteral("own_value")))
        if (v->property("key").toString() == key) return v->text();
    return QStringLiteral("<none>");
}

// The institutional percentage has its own label, outside the keyed values that shown() searches.
QString figure(const Panel& p) { return find_named<QLabel>(p, "ownFigure")->text(); }

}  // namespace

// The card cases hand JSON to a detached panel through accept(), so they need no request; the
// later ones open panels through the fixture and wait for the painted figure. One fixture is
// shared, so faults set on it outlive a test unless they are cleared.
class TestOwnPanel : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs no test function when this check fails, so a fixture that did not start shows
    // as one failure.
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    // Runs before every data row too. A row of server_faults that fails halfway returns before its
    // own clear_faults(), and this keeps its fault out of the next row.
    void init() { QVERIFY(fx_.clear_faults()); }

    void card_data();
    void card();
    void answer_without_a_snapshot_blanks_the_card();
    void aapl_and_oslo();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
};

void TestOwnPanel::card_data()
{
    QTest::addColumn<Json>("latest");
    QTest::addColumn<QString>("institutions");
    QTest::addColumn<QStringList>("values");  // insiders, outstanding, float, ratio, short, short %
    // Two units meet here: pct_institutions is already in percent (7.79 gives 7.79%), while
    // short_pct_float is a fraction (0.152 gives 15.2%). The ratio is worked out from the counts,
    // 800M / 1B = 80.0%. Some numbers come as text and must read the same.
    QTest::newRow("US name") << Json{{"pct_institutions", 7.79}, {"pct_insiders", "0.061"}, {"shares_outstanding", 1e9},
                                     {"shares_float", "800000000"}, {"shares_short", 1.2e7}, {"short_pct_float", 0.152}}
                             << "7.79%" << QStringList{"0.06%", "1.00B", "800.00M", "80.0%", "12.00M", "15.2%"};
    // Zero shares outstanding is a real value and prints as 0.00, but it cannot divide the float,
    // so the ratio is a dash. An absent pct_insiders and null short fields end as dashes alike.
    QTest::newRow("outside the US") << Json{{"pct_institutions", "45.5"}, {"shares_outstanding", 0}, {"shares_float", 5e8},
                                            {"shares_short", nullptr}, {"short_pct_float", nullptr}}
                                    << "45.50%" << QStringList{DASH, "0.00", "500.00M", DASH, DASH, DASH};
    // Without a float there is no ratio, even though the outstanding count is known. The text
    // "nan" must also become a dash and not reach the card as a number.
    QTest::newRow("float missing") << Json{{"shares_outstanding", 1e9}, {"short_pct_float", "nan"}}
                                   << DASH << QStringList{DASH, "1.00B", DASH, DASH, DASH, DASH};
}

void TestOwnPanel::card()
{
    QFETCH(Json, latest);
    QFETCH(QString, institutions);
    QFETCH(QStringList, values);
    auto p = detached_panel<OwnPanel>(fx_, QStringLiteral("AAPL:US"));
    p->accept({{"asof", "2026-12-14"}, {"latest", latest}});
    QCOMPARE(figure(*p), institutions);
    // The order must match the values column of card_data(), since the loop pairs the two lists by
    // index.
    const QStringList keys = {"% insiders", "shares outstanding", "shares float", "float / outstanding", "shares short", "short % of float"};
    for (qsizetype i = 0; i < keys.size(); ++i) QCOMPARE(shown(*p, keys[i]), values[i]);
    // The date sits beside "latest" in the answer, not inside it.
    QCOMPARE(shown(*p, "as of"), QStringLiteral("2026-12-14"));
    QCOMPARE(p->status_label()->text(), QString());
}

void TestOwnPanel::answer_without_a_snapshot_blanks_the_card()
{
    // Three shapes of "no snapshot": the key absent, null, and an empty object.
    for (const Json& empty : {Json{{"asof", "2026-12-14"}}, Json{{"latest", nullptr}}, Json{{"latest", Json::object()}}}) {
        auto p = detached_panel<OwnPanel>(fx_, QStringLiteral("AAPL:US"));
        // The card is filled first, so the dashes below prove that old figures were removed and
        // not merely never painted.
        p->accept({{"asof", "2026-12-07"}, {"latest", {{"pct_institutions", 60}, {"shares_outstanding", 1e9}}}});
        QCOMPARE(figure(*p), QStringLiteral("60.00%"));
        p->accept(empty);
        QCOMPARE(figure(*p), DASH);
        QCOMPARE(shown(*p, "shares outstanding"), DASH);
        // The first shape does carry a date, yet it must not show: a date without figures would
        // suggest a snapshot exists.
        QCOMPARE(shown(*p, "as of"), DASH);
        QCOMPARE(p->status_label()->text(), OWN_NO_DATA);
        // Having no data is a normal answer, so the text keeps out of the error colour.
        QVERIFY(!PanelFixture::error_coloured(p->status_label()));
    }
}

void TestOwnPanel::aapl_and_oslo()
{
    auto p = fx_.open<OwnPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    QVERIFY(fx_.wait_painted(*p, [&] { return figure(*p) != DASH; }));
    QCOMPARE(find_named<QLabel>(*p, "panelTitle")->text(), QStringLiteral("OWN \u2014 %1 ownership").arg(p->security()->name()));
    QVERIFY(shown(*p, "shares short") != DASH);
    // The institutions' share is at least what the top institutional holders report.
    const auto reply = fx_.server().call("GET", QStringLiteral("/v1/securities/%1/holders").arg(*p->security()->id()), {}, fx_.token());
    QCOMPARE(reply.status, 200);
    const Json holders = Json::parse(reply.body.toStdString());
    double listed = 0;
    // Other kinds of holder are left out, because the headline counts institutions alone.
    for (const Json& h : holders["holders"])
        if (h["kind"] == "institution") listed += h["pct_out"].get<double>();
    QVERIFY(listed > 0);
    QVERIFY2(figure(*p).chopped(1).toDouble() >= listed, qPrintable(figure(*p)));
    // Even a loaded card has nothing to export, and it says so in the status line.
    p->export_csv();
    QCOMPARE(p->status_label()->text(), QStringLiteral("nothing to export"));

    auto oslo = fx_.open<OwnPanel>(QStringLiteral("EQNR:OL"), {});
    QVERIFY(oslo);
    QVERIFY(fx_.wait_painted(*oslo, [&] { return figure(*oslo) != DASH; }));
    QCOMPARE(shown(*oslo, "shares short"), DASH);
    QCOMPARE(shown(*oslo, "short % of float"), DASH);
    QVERIFY(shown(*oslo, "float / outstanding").endsWith(QLatin1Char('%')));

    // With no security the status stays empty; OWN does not ask for a symbol.
    OwnPanel none(fx_.api());
    none.set_context(std::nullopt);
    QCOMPARE(none.status_label()->text(), QString());
}

void TestOwnPanel::server_faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    add_fault_rows("", {.wrong_types = "malformed answer", .path = "/v1/securities/"});
}

void TestOwnPanel::server_faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto p = fx_.open<OwnPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    QVERIFY(fx_.wait_painted(*p, [&] { return figure(*p) != DASH; }));
    // The fault is set after a good load, so there is a figure to lose. A failed reload must leave
    // it standing and report through the status line alone.
    const QString before = figure(*p);
    QVERIFY(fx_.fault(QStringLiteral("/v1/securities/%1/ownership").arg(*p->security()->id()), kind));
    find_named<QPushButton>(*p, "reload_button")->click();
    QTRY_VERIFY2_WITH_TIMEOUT(p->status_label()->text().startsWith(status), qPrintable(p->status_label()->text()), 15000);
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
    QCOMPARE(figure(*p), before);
    QVERIFY(fx_.clear_faults());
    find_named<QPushButton>(*p, "reload_button")->click();
    // An empty status means that the reload succeeded and the error text is gone.
    QTRY_COMPARE_WITH_TIMEOUT(p->status_label()->text(), QString(), 15000);
}

QTEST_MAIN(TestOwnPanel)
#include "test_own_panel.moc"
