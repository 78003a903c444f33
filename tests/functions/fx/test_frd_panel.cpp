// FRD against the stand-in: the table of a pair's forwards at the typed tenors, the notional
// converted at each forward (re-rendered without a request when only the notional changes),
// the server's reason for a pair it has no curves for, and the error paths with the
// stand-in's faults. Answers the stand-in never gives come from a scripted server.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/api_client.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "functions/fx/frd_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/fake_server.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"

using namespace functions::fx;

namespace {

// The fixture tests open a panel on a pair, wait until it settles, drive it through its named
// fields and compare the status, the spot label and the table. Expected figures are read a second
// time from the same endpoint and put through the shared formatters, so no rates are fixed in
// those tests; that read counts as a request too. The last test builds its own server, client and
// panel to control the exact answer. Faults are lifted after each test.
QString status(const FrdPanel& p) { return p.status_label()->text(); }
// Either a counted table or an error ends the wait. A status left from an earlier answer satisfies
// it as well, so tests that wait for a second answer over a good one look for a more specific
// text.
bool settled(const FrdPanel& p) { return status(p).contains(QStringLiteral(" tenors · ")) || PanelFixture::error_coloured(p.status_label()); }
QAbstractItemModel* model(const FrdPanel& p) { return find_named<QTableView>(p, "forwards_table")->model(); }
QString cell(const FrdPanel& p, int row, int column) { return model(p)->index(row, column).data().toString(); }
QStringList column(const FrdPanel& p, int c)
{
    QStringList out;
    for (int r = 0; r < model(p)->rowCount(); ++r) out << cell(p, r, c);
    return out;
}

// Finishes an edit of a field as Return does.
void type_into(const FrdPanel& p, const char* name, const QString& text)
{
    auto* box = find_named<QLineEdit>(p, name);
    box->setText(text);
    // setText alone does not emit editingFinished, so without this line the panel would not learn
    // of the new text.
    emit box->editingFinished();
}

}  // namespace

class TestFrdPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(start_with_short_timeouts(fx_));
        // The currency list the terminal's start-up probe would have fetched.
        const ServerProcess::Reply meta = fx_.server().call("GET", QStringLiteral("/v1/meta"), {}, fx_.token());
        QCOMPARE(meta.status, 200);
        fx_.api().set_meta(Json::parse(meta.body.toStdString()));
    }
    // Runs after each test and data row, also after a failed one, so a fault left behind by an
    // early return does not reach the next.
    void cleanup() { QVERIFY(fx_.clear_faults()); }

    void forwards_and_notional_at_the_default_tenors();
    void typed_tenors_are_cleaned_and_asked_for();
    void notional_rerenders_without_a_request_data();
    void notional_rerenders_without_a_request();
    void pair_without_curves_empties_the_table();
    void identical_codes_keep_the_table();
    void faults_data();
    void faults();
    void odd_answers();

private:
    // Gives null when the panel does not settle in time, so callers check the pointer before using
    // it. An error counts as settled here, and the caller's own checks have to tell the two apart.
    std::unique_ptr<FrdPanel> open(const QStringList& args)
    {
        auto p = fx_.open<FrdPanel>(QString(), PanelFixture::Opening{args});
        if (!fx_.wait_painted(*p, [&] { return settled(*p); })) return nullptr;
        return p;
    }
    // With exceptions turned off, a body that is not JSON gives a discarded value here instead of
    // throwing, and the reply's status is not looked at.
    Json get(const QString& path)
    {
        return Json::parse(fx_.server().call("GET", path, {}, fx_.token()).body.toStdString(), nullptr, false);
    }
    PanelFixture fx_;
};

void TestFrdPanel::forwards_and_notional_at_the_default_tenors()
{
    // The pair is one six-letter argument here, and two separate codes in the tenor test; the
    // panel accepts both forms.
    auto p = open({"EURNOK"});
    QVERIFY(p);
    QCOMPARE(p->display_title(), QStringLiteral("FRD EURNOK"));
    QStringList headers;
    for (int c = 0; c < model(*p)->columnCount(); ++c) headers << model(*p)->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"Tenor", "Forward", "Points", "r(base)", "r(quote)", "Notional@Fwd"}));
    QCOMPARE(status(*p), QStringLiteral("4 tenors · notional 1,000,000 EUR"));
    // Every cell as the server's figures print.
    const Json fwd = get(QStringLiteral("/v1/fx/forward?base=EUR&quote=NOK&tenors=1,3,6,12"));
    QCOMPARE(find_named<QLabel>(*p, "spot_label")->text(),
             QStringLiteral("spot %1 (%2)").arg(fmt_number(*to_float(fwd["spot"]), 4), QString::fromStdString(fwd["spot_date"].get<std::string>())));
    QCOMPARE(column(*p, 0), (QStringList{"1M", "3M", "6M", "1Y"}));
    for (int r = 0; r < 4; ++r) {
        const Json& pt = fwd["points"][std::size_t(r)];
        const double f = *to_float(pt["forward"]), points = *to_float(pt["forward_points"]);
        QCOMPARE(cell(*p, r, 1), fmt_number(f, 4));
        QCOMPARE(cell(*p, r, 2), fmt_signed(points, 4));
        // The colour follows the sign of the points, with zero on the gain side.
        QCOMPARE(model(*p)->index(r, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(points >= 0 ? UP_GREEN : DOWN_RED));
        // The server sends rates as fractions, so 0.0425 has to print as 4.25%.
        QCOMPARE(cell(*p, r, 3), fmt_number(*to_float(pt["rate_base"]) * 100, 2) + QLatin1Char('%'));
        QCOMPARE(cell(*p, r, 4), fmt_number(*to_float(pt["rate_quote"]) * 100, 2) + QLatin1Char('%'));
        // The default notional is one million of the base currency, and the result is in the quote
        // currency: a forward of 11.5 gives 11,500,000 NOK. Rounding comes first, so a half does
        // not depend on how the formatter treats it.
        QCOMPARE(cell(*p, r, 5), fmt_number(std::round(1e6 * f), 0) + QStringLiteral(" NOK"));
    }
    // The table is what the panel exports.
    const std::optional<QString> csv = p->export_content();
    QVERIFY(csv && csv->startsWith(QStringLiteral("Tenor,Forward,Points,r(base),r(quote),Notional@Fwd")));
}

void TestFrdPanel::typed_tenors_are_cleaned_and_asked_for()
{
    auto p = open({"USD", "NOK"});
    QVERIFY(p);
    // Blanks are trimmed and "x" and 0 are dropped, while the order and the repeated 3 are kept:
    // 12, 3, 3 is asked for and shown as 1Y, 3M, 3M.
    type_into(*p, "tenor_box", QStringLiteral(" 12, 3 ,x,0, 3"));
    // settled would already hold on the "4 tenors" status of the first answer, so the wait looks
    // for the new count.
    QVERIFY(fx_.wait_painted(*p, [&] { return status(*p).startsWith(QLatin1String("3 tenors")); }));
    QCOMPARE(column(*p, 0), (QStringList{"1Y", "3M", "3M"}));
    QCOMPARE(find_named<QLineEdit>(*p, "tenor_box")->text(), QStringLiteral(" 12, 3 ,x,0, 3"));  // kept as typed
    // Nothing usable remains of this text, so the panel goes back to its default tenors 1, 3, 6
    // and 12.
    type_into(*p, "tenor_box", QStringLiteral("0,a"));
    QVERIFY(fx_.wait_painted(*p, [&] { return status(*p).startsWith(QLatin1String("4 tenors")); }));
    QCOMPARE(column(*p, 0), (QStringList{"1M", "3M", "6M", "1Y"}));
}

void TestFrdPanel::notional_rerenders_without_a_request_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("notional");  // NaN: unreadable
    QTest::addColumn<QString>("note");
    // Commas and blanks both serve as group marks, an exponent is read, and a negative notional is
    // allowed and gives negative converted amounts.
    QTest::newRow("grouped") << "2,500,000" << 2.5e6 << "notional 2,500,000 EUR";
    QTest::newRow("exponent") << "1e5" << 1e5 << "notional 100,000 EUR";
    QTest::newRow("negative") << "-1 000 000" << -1e6 << "notional -1,000,000 EUR";
    QTest::newRow("word") << "lots" << qQNaN() << "bad notional";
}

void TestFrdPanel::notional_rerenders_without_a_request()
{
    QFETCH(QString, typed);
    QFETCH(double, notional);
    QFETCH(QString, note);
    auto p = open({"EURNOK"});
    QVERIFY(p);
    const QStringList forwards = column(*p, 1);
    // Counted after the first load, so that only requests made from here on show up in the
    // difference.
    const int asked = fx_.server().answered("GET", QStringLiteral("/v1/fx/forward"));
    type_into(*p, "notional_box", typed);
    // Compared without a wait: the new notional must be applied before editingFinished returns,
    // from the points the panel already holds.
    QCOMPARE(status(*p), QStringLiteral("4 tenors · ") + note);
    QCOMPARE(column(*p, 1), forwards);
    const Json fwd = get(QStringLiteral("/v1/fx/forward?base=EUR&quote=NOK&tenors=1,3,6,12"));
    // An unreadable notional blanks only the converted column; the forwards were compared just
    // above and stay as they were.
    for (int r = 0; r < 4; ++r)
        QCOMPARE(cell(*p, r, 5), qIsNaN(notional) ? MISSING_TEXT
                                                  : fmt_number(std::round(notional * *to_float(fwd["points"][std::size_t(r)]["forward"])), 0) +
                                                        QStringLiteral(" NOK"));
    // Gives a request sent by mistake time to reach the server before the count is read.
    QTest::qWait(200);
    QCOMPARE(fx_.server().answered("GET", QStringLiteral("/v1/fx/forward")), asked + 1);  // this test's own read alone
}

void TestFrdPanel::pair_without_curves_empties_the_table()
{
    auto p = open({"EURNOK"});
    QVERIFY(p);
    // Changing one leg is enough to start a new request; no reload is called for.
    find_named<QComboBox>(*p, "base_box")->setCurrentText(QStringLiteral("GBP"));
    QVERIFY(fx_.wait_painted(*p, [&] { return PanelFixture::error_coloured(p->status_label()); }));
    QCOMPARE(status(*p), QStringLiteral("404: no government curve for GBP; forwards need both legs curved (USD, NOK, EUR, KRW, CAD)"));
    // A refusal by the server clears both the rows and the spot, so EURNOK figures don't remain on
    // screen under the new pair.
    QCOMPARE(model(*p)->rowCount(), 0);
    QVERIFY(find_named<QLabel>(*p, "spot_label")->text().isEmpty());
    // Nothing is held, so a new notional shows nothing.
    type_into(*p, "notional_box", QStringLiteral("5"));
    QCOMPARE(model(*p)->rowCount(), 0);
    // The server's reason must survive the edit too, and not be replaced by a tenor count for an
    // empty table.
    QVERIFY(status(*p).startsWith(QLatin1String("404: ")));
}

void TestFrdPanel::identical_codes_keep_the_table()
{
    auto p = open({"EURNOK"});
    QVERIFY(p);
    // The clash is reported at once, without waiting for an answer. The table and spot of the last
    // good pair stay, unlike after an error from the server.
    find_named<QComboBox>(*p, "quote_box")->setCurrentText(QStringLiteral("EUR"));
    QCOMPARE(status(*p), QStringLiteral("base and quote are identical"));
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
    QCOMPARE(model(*p)->rowCount(), 4);
    QVERIFY(!find_named<QLabel>(*p, "spot_label")->text().isEmpty());
}

void TestFrdPanel::faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    // The path is the same in all rows and goes in as an option, so the rows have just the two
    // columns above. Here the expected text is compared whole, not as a part.
    add_fault_rows(QString(), {.wrong_types = QStringLiteral("malformed answer"), .path = QStringLiteral("/v1/fx/forward")});
}

void TestFrdPanel::faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    auto p = open({"EURNOK"});
    QVERIFY(p);
    QVERIFY(fx_.fault(QStringLiteral("/v1/fx/forward"), kind));
    // The panel has four rows at this point, so the empty table below is the work of the failed
    // reload.
    p->reload();
    QVERIFY(fx_.wait_painted(*p, [&] { return PanelFixture::error_coloured(p->status_label()); }));
    QCOMPARE(status(*p), expected);
    QCOMPARE(model(*p)->rowCount(), 0);
    QVERIFY(find_named<QLineEdit>(*p, "tenor_box")->isEnabled());
    QVERIFY(fx_.clear_faults());
    // Two tenors instead of the default four, so the final status can't be a leftover of the first
    // answer. The edit must also take the error colour away at once, or settled would hold on the
    // old error.
    type_into(*p, "tenor_box", QStringLiteral("6,12"));
    QVERIFY(fx_.wait_painted(*p, [&] { return settled(*p); }));
    QCOMPARE(status(*p), QStringLiteral("2 tenors · notional 1,000,000 EUR"));
}

void TestFrdPanel::odd_answers()
{
    using Answer = FakeServer::Answer;
    FakeServer fake;
    QVERIFY(fake.listening());
    // The answers are used in order, the first for the load that set_context starts and the second
    // for the reload. The first mixes strings and numbers, which must read alike.
    fake.answer(QStringLiteral("/v1/fx/forward"),
                {Answer{200, R"({"base":"EUR","quote":"NOK","spot":"11.4","spot_date":"2026-11-17","points":[
                    {"tenor_months":12,"forward":11.5,"forward_points":0,"rate_base":0.0425,"rate_quote":"0.04"},
                    {"tenor_months":null,"forward":null,"forward_points":null,"rate_base":null,"rate_quote":null}]})"},
                 Answer{200, R"({"base":"EUR","quote":"NOK","spot":null,"spot_date":"","points":[]})"}});
    // Declared after the server and before the panel, so destruction runs panel, client, server
    // and the panel does not outlive the client it was built with.
    ApiClient api(fake.url(), QStringLiteral("t"));
    FrdPanel p(api);
    p.resize(1000, 500);
    p.show();
    p.set_context(std::nullopt, {"EURNOK"});
    QVERIFY(QTest::qWaitFor([&] { return settled(p); }, 5000));
    QCOMPARE(status(p), QStringLiteral("2 tenors · notional 1,000,000 EUR"));
    QCOMPARE(find_named<QLabel>(p, "spot_label")->text(), QStringLiteral("spot 11.4000 (2026-11-17)"));
    // Points of zero print signed, in the gain colour; a forward of 11.5 on a million.
    QCOMPARE(model(p)->index(0, 2).data().toString(), QStringLiteral("+0.0000"));
    QCOMPARE(model(p)->index(0, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(UP_GREEN));
    QCOMPARE(model(p)->index(0, 3).data().toString(), QStringLiteral("4.25%"));
    QCOMPARE(model(p)->index(0, 5).data().toString(), QStringLiteral("11,500,000 NOK"));
    // A point of nothing: "0M" and dashes.
    QCOMPARE(column(p, 0), (QStringList{"1Y", "0M"}));
    for (int c = 1; c < 6; ++c) QCOMPARE(model(p)->index(1, c).data().toString(), MISSING_TEXT);
    // No points: an empty table, counted.
    p.reload();
    QVERIFY(QTest::qWaitFor([&] { return status(p).startsWith(QLatin1String("0 tenors")); }, 5000));
    QCOMPARE(model(p)->rowCount(), 0);
    // A null spot leaves the label empty instead of showing a dash or a bare date.
    QVERIFY(find_named<QLabel>(p, "spot_label")->text().isEmpty());
    // With no rows there is nothing to export, not even the header line.
    QVERIFY(!p.export_content());
}

QTEST_MAIN(TestFrdPanel)
#include "test_frd_panel.moc"
