// SOVR and CSDR against the stand-in: one answer on two boards with their own codes, titles
// and columns, the edition headline and the red As-of of an older row, the basis-point and
// premium cells, the filter by name or ISO3 code, and the request's failures through the fault
// switch.
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <nlohmann/json.hpp>

#include "functions/credit/sovereign_credit_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "core/palette.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"

using namespace functions::credit;

namespace {

// The error state is read from the label's tone property, so the check does not depend on the
// wording. The label must not be null.
bool is_error(const QLabel* label) { return label->property(TONE_PROPERTY).toString() == TONE_DOWN; }

// The reference points into the panel's own model, so it must not be used after the panel is gone.
const SovereignCreditModel& board(const SovereignCreditPanel& p)
{
    return *find_named<SovereignCreditModel>(p, "board_model");
}

QLabel* edition_label(const SovereignCreditPanel& p) { return find_named<QLabel>(p, "creditEdition"); }
QLineEdit* filter_box(const SovereignCreditPanel& p) { return find_named<QLineEdit>(p, "filter_box"); }
QPushButton* reload_button(const SovereignCreditPanel& p) { return find_named<QPushButton>(p, "reload_button"); }

// Collects the display text of column `c` from the top row down. Comparing it with a list
// therefore checks the order of the rows as well as their content; an empty board gives an empty
// list.
QStringList column(const SovereignCreditModel& m, int c)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) out << m.index(r, c).data().toString();
    return out;
}

}  // namespace

// One fixture, started once, serves every slot. The panels are local to each run, so each data row
// of the filter and failure tests starts from a freshly loaded panel. A fault set on the fixture
// outlives the panel, which is why failures() clears it before it ends.
class TestSovereignCreditPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(fx_.start()); }

    void cells_data();
    void cells();
    void editions_on_two_boards();
    void filter_data();
    void filter();
    void failures_data();
    void failures();

private:
    // Gives null when the board stays empty. QVERIFY expands to a bare return and cannot be used
    // in a function that returns a value, so each caller checks the pointer itself.
    std::unique_ptr<SovereignCreditPanel> open(const QString& mode)
    {
        auto p = fx_.open<SovereignCreditPanel>(QString(), {}, mode);
        if (!fx_.wait_painted(*p, [&] { return board(*p).rowCount() > 0; })) return nullptr;
        return p;
    }
    PanelFixture fx_;
};

void TestSovereignCreditPanel::cells_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    // `%1` takes one more member of the single country. The answer's own date is the edition,
    // 2026-01-05; a case may add a date of the row's own.
    const QString row = QStringLiteral(R"({"as_of_date":"2026-01-05","countries":[{"country_name":"Norway","country_iso3":"NOR",%1}]})");
    // Spreads arrive as fractions: 0.0012 × 10,000 = 12 bp.
    QTest::newRow("cds bp") << row.arg(R"("cds_spread":0.0012)") << 2 << "12";
    // A number sent as text reads like a number: 0.01234 is 123.4 bp, shown without decimals.
    QTest::newRow("cds text") << row.arg(R"("cds_spread":"0.01234")") << 2 << "123";
    QTest::newRow("grouped bp") << row.arg(R"("adj_default_spread":0.2)") << 4 << "2,000";
    // Premiums are shown in percent with two decimals, not in basis points: 0.0525 × 100 = 5.25.
    QTest::newRow("premium") << row.arg(R"("country_risk_premium":0.0525)") << 5 << "5.25%";
    QTest::newRow("missing") << row.arg(R"("equity_risk_premium":null)") << 6 << "\u2014";
    // 1e999 is beyond the range of a double, so the cell shows the dash of a missing value and not
    // "inf".
    QTest::newRow("not finite") << row.arg(R"("cds_spread":"1e999")") << 2 << "\u2014";
    // The row's date is a year older than the edition's, which is what turns the cell red in
    // cells().
    QTest::newRow("old row") << row.arg(R"("as_of_date":"2025-01-06")") << 7 << "2025-01-06";
}

void TestSovereignCreditPanel::cells()
{
    QFETCH(QString, answer);
    QFETCH(int, column);
    QFETCH(QString, text);
    // Text goes through the reader and straight into a model, so the cells are tested without a
    // panel or a request.
    const SovereignCreditPayload p = read_sovereign_credit(Json::parse(answer.toStdString()));
    SovereignCreditModel m(QStringLiteral("csdr"));
    m.set_rows(p.countries, p.as_of_date);
    QCOMPARE(m.index(0, column).data().toString(), text);
    // Column 7 is As-of on the CSDR board. The one case that names it holds an older row, so red
    // is expected without a condition on the date.
    if (column == 7) QCOMPARE(m.index(0, 7).data(Qt::ForegroundRole).value<QColor>(), QColor::fromString(DOWN_RED));
    if (column >= 2 && column <= 6)
        QCOMPARE(m.index(0, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignVCenter);
}

void TestSovereignCreditPanel::editions_on_two_boards()
{
    auto sovr = open(QStringLiteral("sovr"));
    auto csdr = open(QStringLiteral("csdr"));
    QVERIFY(sovr && csdr);
    QCOMPARE(sovr->MNEMONIC(), QStringLiteral("SOVR"));
    QCOMPARE(csdr->MNEMONIC(), QStringLiteral("CSDR"));
    QCOMPARE(sovr->display_title(), QStringLiteral("SOVR"));
    QCOMPARE(find_named<QLabel>(*sovr, "panelTitle")->text(), QStringLiteral("SOVR — Sovereign Ratings"));
    QCOMPARE(find_named<QLabel>(*csdr, "panelTitle")->text(), QStringLiteral("CSDR — Sovereign Credit Spreads"));
    QCOMPARE(board(*sovr).headers(), (QStringList{"Country", "ISO3", "Region", "Moody's", "S&P", "Fitch", "As-of"}));
    QCOMPARE(board(*csdr).headers(),
             (QStringList{"Country", "ISO3", "CDS bp", "CDS\u2212CH bp", "AdjDflt bp", "CRP", "ERP", "As-of"}));
    // Both boards show the same countries; the mode changes the columns, not the rows.
    QCOMPARE(board(*sovr).rowCount(), board(*csdr).rowCount());
    const QString edition = edition_label(*sovr)->text();
    QVERIFY(edition.startsWith(QStringLiteral("edition ")));
    // "edition " is eight characters long, so what is left is the bare date.
    const QString date = edition.mid(8);
    // Rows of the edition are plain; rows carried from an older edition are red.
    int older = 0;
    // As-of is column 6 on the SOVR board, one place earlier than on CSDR.
    for (int r = 0; r < board(*sovr).rowCount(); ++r) {
        const QModelIndex as_of = board(*sovr).index(r, 6);
        const bool red = as_of.data(Qt::ForegroundRole).value<QColor>() == QColor::fromString(DOWN_RED);
        // Comparing two booleans checks both directions: an older row must be red, and a row of
        // the edition must not be.
        QCOMPARE(red, as_of.data().toString() != date);
        older += red ? 1 : 0;
    }
    // Without at least one older row the loop would pass on a board that never draws red.
    QVERIFY(older > 0);
    QCOMPARE(sovr->status_label()->text(),
             QStringLiteral("%1 countries · annual sovereign-risk editions, not a live feed").arg(board(*sovr).rowCount()));
    QVERIFY(find_named<QLabel>(*sovr, "hint_label")->text().endsWith(QStringLiteral("ratings as of the edition date, not a live feed.")));
    QVERIFY(find_named<QLabel>(*csdr, "hint_label")->text().contains(QStringLiteral("Spreads in bp, premia in %")));
    QVERIFY(csdr->export_content()->startsWith(QStringLiteral("Country,ISO3,CDS bp")));
    QVERIFY(fx_.grab_to_artifact(*csdr, QStringLiteral("csdr_panel")));
}

void TestSovereignCreditPanel::filter_data()
{
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QStringList>("countries");
    // The match ignores case. The order counts too: Norway is expected before North Macedonia,
    // which is not alphabetical.
    QTest::newRow("nor") << "nor" << QStringList{"Norway", "North Macedonia"};
    // "Netherlands" does not contain "nld", so the match has to come from the ISO3 code, and the
    // spaces around the needle must be ignored.
    QTest::newRow("iso3 alone") << " nld " << QStringList{"Netherlands"};
    QTest::newRow("nothing") << "zzz" << QStringList{};
}

void TestSovereignCreditPanel::filter()
{
    QFETCH(QString, needle);
    QFETCH(QStringList, countries);
    auto p = open(QStringLiteral("sovr"));
    QVERIFY(p);
    const int total = board(*p).rowCount();
    filter_box(*p)->setText(needle);
    // Compared without waiting, so the filter has to act within setText().
    QCOMPARE(column(board(*p), 0), countries);
    // The first word of the status is shown/total, so "nor" must give 2 before the slash and "zzz"
    // 0.
    QCOMPARE(p->status_label()->text().section(QLatin1Char(' '), 0, 0),
             QStringLiteral("%1/%2").arg(countries.size()).arg(total));
    // The filter holds across a reload.
    p->reload();
    // The slash belongs to the filtered count; the unfiltered status line has none.
    QTRY_VERIFY_WITH_TIMEOUT(p->status_label()->text().contains(QLatin1Char('/')), 15000);
    QCOMPARE(column(board(*p), 0), countries);
}

void TestSovereignCreditPanel::failures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // Qt Test needs the columns declared before rows are added, so this call has to stay below
    // them.
    add_fault_rows("", {.wrong_types = "sovereign answer unreadable", .path = "/v1/credit/sovereign"});
}

void TestSovereignCreditPanel::failures()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto p = open(QStringLiteral("csdr"));
    QVERIFY(p);
    // Row count and edition are taken before the fault, to show later that a failed reload keeps
    // the last good answer on the board.
    const int rows = board(*p).rowCount();
    const QString edition = edition_label(*p)->text();
    // The fault is set after open(), which needs a good answer to return a panel.
    QVERIFY(fx_.fault(QStringLiteral("/v1/credit/sovereign"), kind));
    reload_button(*p)->click();
    QTRY_COMPARE_WITH_TIMEOUT(p->status_label()->text(), status, 20000);
    QVERIFY(is_error(p->status_label()));
    QCOMPARE(board(*p).rowCount(), rows);
    QCOMPARE(edition_label(*p)->text(), edition);
    // Filtering still works on what is stored, and the error stays.
    filter_box(*p)->setText(QStringLiteral("nor"));
    QCOMPARE(board(*p).rowCount(), 2);
    QCOMPARE(p->status_label()->text(), status);
    // The filter is emptied before the recovery, so the last wait looks at an unfiltered board.
    filter_box(*p)->clear();
    QVERIFY(fx_.clear_faults());
    reload_button(*p)->click();
    // Both conditions are needed: the error tone must be gone and the line must name the countries
    // again, so a passing message during the request does not end the wait.
    QTRY_VERIFY_WITH_TIMEOUT(!is_error(p->status_label()) && p->status_label()->text().contains(QStringLiteral("countries")), 15000);
}

QTEST_MAIN(TestSovereignCreditPanel)
#include "test_sovereign_credit_panel.moc"
