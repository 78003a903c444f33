// HP against the real stand-in: the window and adjustment it asks for, the rows newest first
// with the change computed from the served closes, its empty and failure states and the CSV.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "shell/command/security_summary.h"
#include "functions/charting/hp_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "core/palette.h"

using namespace functions::charting;
using Json = nlohmann::ordered_json;

namespace {

// All four prices take the same value, so a missing close leaves the whole bar without prices. The
// volume is still set, which makes it a bar that exists but has no close.
EodBar bar(const char* date, std::optional<double> close)
{
    EodBar b;
    b.date = QString::fromLatin1(date);
    b.open = close;
    b.high = close;
    b.low = close;
    b.close = close;
    b.volume = 1000;
    return b;
}

// Whether the status line's text is painted in the error colour, once styled.
bool error_coloured(QLabel* label)
{
    // A style sheet colour reaches the palette only when the widget is polished. Without this
    // call, a label that has not been shown yet could still report its default colour.
    label->ensurePolished();
    return label->palette().color(label->foregroundRole()) == QColor(DOWN_RED);
}

}  // namespace

// The cases share one fixture and its server. No cleanup runs between them here, so a case that
// sets a fault clears it again itself before it ends.
class TestHpPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void from_day_data();
    void from_day();
    void change_column_data();
    void change_column();
    void loads_newest_first_with_its_window();
    void choices_reload_with_a_new_request();
    void empty_answer_and_failures();
    void needs_a_symbol();
    void export_writes_the_shown_text();
    void server_faults_data();
    void server_faults();
    void slower_older_answer_never_paints();
    void grabs();

private:
    void add_fault(const QByteArray& fault);
    SecuritySummary security(const QString& ticker, const QString& exchange);
    std::unique_ptr<HpPanel> open(const SecuritySummary& s);

    PanelFixture fx_;
};

void TestHpPanel::initTestCase() { QVERIFY(fx_.start()); }

void TestHpPanel::cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

// The body is JSON with the path, the kind and optional limits. Anything but status 201 fails the
// case, since a fault that was not accepted would leave nothing to test.
void TestHpPanel::add_fault(const QByteArray& fault)
{
    QCOMPARE(fx_.server().call("POST", QStringLiteral("/test/faults"), fault).status, 201);
}

// Looks up a pair such as "AAPL:US". A symbol that is not found gives an empty summary instead of
// failing here, so the missing id shows up in the caller.
SecuritySummary TestHpPanel::security(const QString& ticker, const QString& exchange)
{
    return fx_.security(ticker + QLatin1Char(':') + exchange).value_or(SecuritySummary());
}

std::unique_ptr<HpPanel> TestHpPanel::open(const SecuritySummary& s)
{
    return fx_.open_on<HpPanel>(s, {.args = {}, .size = {1000, 700}});
}

// The ranges are counted in days, not in calendar months. 3M goes back 92 days, from 2026-03-15 to
// 2025-12-13, where three calendar months would give 2025-12-15; 6M goes back 183 days.
void TestHpPanel::from_day_data()
{
    QTest::addColumn<QString>("range");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("from");
    QTest::newRow("3M") << "3M" << QDate(2026, 3, 15) << "2025-12-13";
    QTest::newRow("6M") << "6M" << QDate(2026, 3, 15) << "2025-09-13";
    // 1Y is 366 days. Over 29 February 2024 that lands on the same date a year earlier; in a span
    // without a leap day it lands one day before it.
    QTest::newRow("1Y") << "1Y" << QDate(2024, 3, 1) << "2023-03-01";
    QTest::newRow("5Y") << "5Y" << QDate(2026, 3, 15) << "2021-03-14";
    QTest::newRow("MAX") << "MAX" << QDate(2026, 3, 15) << "";
}

void TestHpPanel::from_day()
{
    QFETCH(QString, range);
    QFETCH(QDate, today);
    QFETCH(QString, from);
    // MAX has no first day, so a missing result is turned into an empty string to be compared with
    // its row.
    QCOMPARE(HpPanel::from_day(range, today).value_or(QString()), from);
}

// The bars go in oldest first and the expected changes are listed newest first, one per bar. In
// the plain row 99 after 110 gives -10.00%, 110 after 100 gives +10.00%, and the oldest bar has
// nothing before it.
void TestHpPanel::change_column_data()
{
    QTest::addColumn<std::vector<EodBar>>("bars");
    QTest::addColumn<QStringList>("changes");  // newest first, as shown
    QTest::newRow("plain") << std::vector<EodBar>{bar("2024-01-02", 100), bar("2024-01-03", 110), bar("2024-01-04", 99)}
                           << QStringList{"-10.00%", "+10.00%", "—"};
    // A change from 0 has no percentage, so the newer row shows a dash rather than an infinite
    // value.
    QTest::newRow("previous close 0")
        << std::vector<EodBar>{bar("2024-01-02", 0), bar("2024-01-03", 5)} << QStringList{"—", "—"};
    // The gap blanks two rows: the one without a close and the next newer one. 101 is not compared
    // with the 100 on the far side of the gap, which would pass a two-day move off as one day's.
    QTest::newRow("missing close, and the next newer row")
        << std::vector<EodBar>{bar("2024-01-02", 100), bar("2024-01-03", std::nullopt), bar("2024-01-04", 101)}
        << QStringList{"—", "—", "—"};
    QTest::newRow("one bar") << std::vector<EodBar>{bar("2024-01-02", 100)} << QStringList{"—"};
}

void TestHpPanel::change_column()
{
    QFETCH(std::vector<EodBar>, bars);
    QFETCH(QStringList, changes);
    HpModel model;
    model.set_rows(hp_rows(bars));
    QCOMPARE(model.rowCount(), int(bars.size()));
    QCOMPARE(model.index(0, 0).data().toString(), bars.back().date);  // newest first
    // Columns run Date, Open, High, Low, Close, Chg%, Volume from 0, so 5 is the change and 4 the
    // close.
    for (int r = 0; r < model.rowCount(); ++r) QCOMPARE(model.index(r, 5).data().toString(), changes[r]);
    // A bar without a close stays a row with "—" in its price cells.
    for (int r = 0; r < model.rowCount(); ++r)
        if (!model.rows()[r].close) QCOMPARE(model.index(r, 4).data().toString(), QStringLiteral("—"));
}

void TestHpPanel::loads_newest_first_with_its_window()
{
    const SecuritySummary aapl = security("AAPL", "US");
    // An unknown symbol comes back without an id; stopping here gives a clearer failure than a
    // timeout further down.
    QVERIFY(aapl.id());
    auto hp = open(aapl);
    QTRY_VERIFY_WITH_TIMEOUT(find_named<HpModel>(hp.get(), "model")->rowCount() > 0, 15000);
    QCOMPARE(find_named<QLabel>(hp.get(), "panelTitle")->text(), QStringLiteral("AAPL HP"));
    const int n = find_named<HpModel>(hp.get(), "model")->rowCount();
    QCOMPARE(hp->status_label()->text(), QStringLiteral("%1 rows · USD · split-adjusted").arg(n));
    // 1Y: every bar on or after today minus 366 days, newest first.
    const QString cut = app_clock::today().addDays(-366).toString(Qt::ISODate);
    const QString newest = find_named<HpModel>(hp.get(), "model")->index(0, 0).data().toString();
    const QString oldest = find_named<HpModel>(hp.get(), "model")->index(n - 1, 0).data().toString();
    QVERIFY(newest > oldest);
    QVERIFY2(oldest >= cut, qPrintable(oldest));
    // A year has about 250 trading days. The upper limit catches a window that is too wide, the
    // lower one a window with missing bars.
    QVERIFY(n > 240 && n < 260);
    // The oldest row has no change, because the bar before it lies outside the window and is not
    // used.
    QCOMPARE(find_named<HpModel>(hp.get(), "model")->index(n - 1, 5).data().toString(), QStringLiteral("—"));

    // Right-aligned figures, centred vertically; the change in green or red by its sign.
    const auto align = find_named<HpModel>(hp.get(), "model")->index(0, 4).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    QCOMPARE(align, Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    // The loop leaves out the oldest row, which has no change to colour. A change of exactly 0
    // counts as green.
    for (int r = 0; r < n - 1; ++r) {
        const auto change = find_named<HpModel>(hp.get(), "model")->rows()[r].change_pct;
        QVERIFY(change);
        QCOMPARE(find_named<HpModel>(hp.get(), "model")->index(r, 5).data(Qt::ForegroundRole).value<QColor>(),
                 QColor(*change >= 0 ? UP_GREEN : DOWN_RED));
    }
    QVERIFY(find_named<HpModel>(hp.get(), "model")->index(0, 6).data().toString().contains(QLatin1Char(',')));  // thousands
}

void TestHpPanel::choices_reload_with_a_new_request()
{
    const SecuritySummary eqnr = security("EQNR", "OL");
    auto hp = open(eqnr);
    QTRY_VERIFY_WITH_TIMEOUT(find_named<HpModel>(hp.get(), "model")->rowCount() > 0, 15000);
    const int year = find_named<HpModel>(hp.get(), "model")->rowCount();
    // The oldest close of the window is kept for comparison, because the most dividends lie after
    // it and the two adjustments differ there the most.
    const QString split_close = find_named<HpModel>(hp.get(), "model")->index(year - 1, 4).data().toString();

    const int generation = hp->generation();
    find_named<QComboBox>(hp.get(), "adjustment_box")->setCurrentText(QStringLiteral("total"));
    QCOMPARE(hp->generation(), generation + 1);
    // The row count cannot end this wait, as it is the same before and after. The status text
    // tells which adjustment is on show.
    QTRY_VERIFY_WITH_TIMEOUT(hp->status_label()->text().endsWith(QLatin1String("total-adjusted")), 15000);
    // The adjustment changes prices, not days, so the window keeps its number of rows.
    QCOMPARE(find_named<HpModel>(hp.get(), "model")->rowCount(), year);
    // Total return reinvests the dividends: the oldest close of the window sits lower.
    QVERIFY(find_named<HpModel>(hp.get(), "model")->index(year - 1, 4).data().toString() != split_close);

    find_named<QComboBox>(hp.get(), "range_box")->setCurrentText(QStringLiteral("3M"));
    // 92 of 366 days is about a quarter, so with some 250 rows in the year about 63 are expected,
    // below the limit of 83.
    QTRY_VERIFY_WITH_TIMEOUT(find_named<HpModel>(hp.get(), "model")->rowCount() < year / 3, 15000);
    find_named<QComboBox>(hp.get(), "range_box")->setCurrentText(QStringLiteral("MAX"));
    QTRY_VERIFY_WITH_TIMEOUT(find_named<HpModel>(hp.get(), "model")->rowCount() > 5 * year, 15000);
    // The adjustment chosen earlier survives both range changes, and the currency is that of the
    // Oslo listing.
    QVERIFY2(hp->status_label()->text().endsWith(QStringLiteral("NOK · total-adjusted")), qPrintable(hp->status_label()->text()));
}

void TestHpPanel::empty_answer_and_failures()
{
    const SecuritySummary aapl = security("AAPL", "US");
    auto hp = open(aapl);
    QTRY_VERIFY_WITH_TIMEOUT(find_named<HpModel>(hp.get(), "model")->rowCount() > 0, 15000);

    // The answer is handed straight to the handler, without a request. An empty list is a valid
    // answer and clears the table, unlike the failed request further down, which keeps the rows.
    hp->on_eod(Json::parse(R"({"bars": [], "currency": "USD", "adjusted": "split"})"));
    QCOMPARE(find_named<HpModel>(hp.get(), "model")->rowCount(), 0);
    QCOMPARE(hp->status_label()->text(), QStringLiteral("no price history"));
    QVERIFY(error_coloured(hp->status_label()));
    hp->reload();  // a later answer with bars fills it again
    QTRY_VERIFY_WITH_TIMEOUT(find_named<HpModel>(hp.get(), "model")->rowCount() > 0, 15000);
    QVERIFY(!error_coloured(hp->status_label()));

    // A failed request keeps the rows and shows the error in the error colour.
    const int rows = find_named<HpModel>(hp.get(), "model")->rowCount();
    // A copy of the summary with only the id replaced: the panel accepts it as a security, but the
    // server does not know the id and answers 404.
    Json unknown = aapl.json();
    unknown["id"] = 987654;
    hp->set_context(SecuritySummary(unknown));
    QTRY_VERIFY_WITH_TIMEOUT(hp->status_label()->text().startsWith(QLatin1String("404: ")), 15000);
    QVERIFY(error_coloured(hp->status_label()));
    QCOMPARE(find_named<HpModel>(hp.get(), "model")->rowCount(), rows);
}

void TestHpPanel::needs_a_symbol()
{
    auto hp = open(SecuritySummary());
    // Setting no security must show the message at once; no request is made that could be waited
    // for.
    hp->set_context(std::nullopt);
    QCOMPARE(hp->status_label()->text(), QStringLiteral("HP needs a symbol"));
    QVERIFY(error_coloured(hp->status_label()));
    QCOMPARE(find_named<QLabel>(hp.get(), "panelTitle")->text(), QStringLiteral("HP"));
    QCOMPARE(find_named<HpModel>(hp.get(), "model")->rowCount(), 0);
}

void TestHpPanel::export_writes_the_shown_text()
{
    auto hp = open(security("MSFT", "US"));
    QTRY_VERIFY_WITH_TIMEOUT(find_named<HpModel>(hp.get(), "model")->rowCount() > 0, 15000);
    const std::optional<QString> csv = hp->export_content();
    QVERIFY(csv);
    const QStringList lines = csv->split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.front(), QStringLiteral("Date,Open,High,Low,Close,Chg%,Volume"));
    // One line per table row plus the header.
    QCOMPARE(lines.size(), find_named<HpModel>(hp.get(), "model")->rowCount() + 1);
    // The newest row as shown: signed change with "%", volume with thousands separators
    // (quoted), and the oldest row's change empty.
    QVERIFY2(lines[1].contains(QRegularExpression(QStringLiteral(R"(,[+-]\d+\.\d\d%,"\d{1,3}(,\d{3})+"$)"))),
             qPrintable(lines[1]));
    // Two commas in a row mean an empty change cell: the dash shown in the table is not written to
    // the file. The volume that follows may be quoted or not, depending on whether it contains a
    // comma.
    QVERIFY2(lines.back().contains(QRegularExpression(QStringLiteral(R"(,,"?[\d,]+"?$)"))), qPrintable(lines.back()));
}

void TestHpPanel::server_faults_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QString>("status");  // the start of the status text
    // The rows come from a helper; this panel supplies the message it shows when the answer has
    // the wrong types.
    add_fault_rows<QByteArray>("", {.wrong_types = "malformed price history", .path = "/v1/securities/"});
}

void TestHpPanel::server_faults()
{
    QFETCH(QByteArray, kind);
    QFETCH(QString, status);
    // A separate client keeps the short timeouts away from the fixture's own. It must outlive the
    // panel, so it is declared first.
    ApiClient api(fx_.server().base_url(), fx_.token());
    api.set_timeouts_for_testing(3.0, 1.0);
    HpPanel hp(api);
    hp.resize(1000, 700);
    hp.show();
    hp.set_context(security("AAPL", "US"));
    QTRY_VERIFY_WITH_TIMEOUT(find_named<HpModel>(&hp, "model")->rowCount() > 0, 15000);
    const int rows = find_named<HpModel>(&hp, "model")->rowCount();

    // Set only after the first load, so that there are rows on show which the failure must not
    // remove.
    QVERIFY(fx_.fault(QStringLiteral("/v1/securities/"), QString::fromLatin1(kind)));
    find_named<QComboBox>(&hp, "range_box")->setCurrentText(QStringLiteral("6M"));
    QTRY_VERIFY_WITH_TIMEOUT(hp.status_label()->text().startsWith(status), 15000);
    QVERIFY(error_coloured(hp.status_label()));
    // The table still holds the 1Y rows although the range box already says 6M.
    QCOMPARE(find_named<HpModel>(&hp, "model")->rowCount(), rows);  // the table keeps what it showed
    QVERIFY(find_named<QComboBox>(&hp, "range_box")->isEnabled() && find_named<QComboBox>(&hp, "adjustment_box")->isEnabled());

    // Once the fault is off, the next choice loads normally.
    QVERIFY(fx_.clear_faults());
    // A different range is needed here: choosing 6M again would change nothing in the box and
    // start no load.
    find_named<QComboBox>(&hp, "range_box")->setCurrentText(QStringLiteral("3M"));
    QTRY_VERIFY_WITH_TIMEOUT(hp.status_label()->text().endsWith(QStringLiteral("USD · split-adjusted")), 15000);
    // Fewer rows than the 1Y table shows that the new answer was really drawn and not just
    // reported in the status line.
    QVERIFY(find_named<HpModel>(&hp, "model")->rowCount() < rows);
    QVERIFY(!error_coloured(hp.status_label()));
}

void TestHpPanel::slower_older_answer_never_paints()
{
    auto hp = open(security("AAPL", "US"));
    QTRY_VERIFY_WITH_TIMEOUT(find_named<HpModel>(hp.get(), "model")->rowCount() > 0, 15000);
    int most = 0;
    // Connected after the first load, so its 250 or so rows do not count. From here on the largest
    // table is recorded at each model reset, which catches a MAX table even if another replaces it
    // at once.
    connect(find_named<HpModel>(hp.get(), "model"), &QAbstractItemModel::modelReset, this, [&] { most = std::max(most, find_named<HpModel>(hp.get(), "model")->rowCount()); });
    // The MAX request stalls for 1.5 s; the 3M one after it answers at once.
    add_fault(R"({"path": "/v1/securities/<arg>/eod", "kind": "stall", "stall_ms": 1500, "count": 1})");
    find_named<QComboBox>(hp.get(), "range_box")->setCurrentText(QStringLiteral("MAX"));
    // Chosen without waiting, so the MAX request is still open. It was sent first and used up the
    // single stall.
    find_named<QComboBox>(hp.get(), "range_box")->setCurrentText(QStringLiteral("3M"));
    QTRY_VERIFY_WITH_TIMEOUT(hp->status_label()->text().endsWith(QStringLiteral("USD · split-adjusted")), 15000);
    // A later request that itself takes longer than the stalled one: by its arrival the MAX
    // answer has come back, and it was dropped.
    add_fault(R"({"path": "/v1/securities/<arg>/eod", "kind": "stall", "stall_ms": 1700, "count": 1})");
    find_named<QComboBox>(hp.get(), "adjustment_box")->setCurrentText(QStringLiteral("total"));
    QTRY_VERIFY_WITH_TIMEOUT(hp->status_label()->text().endsWith(QStringLiteral("USD · total-adjusted")), 15000);
    // Three months are about 63 trading days, below 80, while the MAX history runs to far more.
    // One late MAX answer reaching the table would break the limit.
    QVERIFY2(most < 80, qPrintable(QString::number(most)));
    QVERIFY(fx_.clear_faults());
}

void TestHpPanel::grabs()
{
    auto hp = open(security("AAPL", "US"));
    // The picture is taken only when rows are in the table, so it cannot show the empty panel.
    QVERIFY(fx_.wait_painted(*hp, [&] { return find_named<HpModel>(hp.get(), "model")->rowCount() > 0; }));
    QVERIFY(fx_.grab_to_artifact(*hp, QStringLiteral("hp_aapl")));
}

// As the class is declared in this source file, its moc output is included right after this line.
QTEST_MAIN(TestHpPanel)
#include "test_hp_panel.moc"
