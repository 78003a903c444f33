// NKOM: with answers handed over, the row universe (a real population or m² price at the
// reference period, never a dead reform code), null prices shown as — and sorted last, equal
// values in code order, the county selector that falls back when a county goes, the stale
// count whatever order the list lands in and the export of an empty board; then against the
// stand-in: the whole country, searched, filtered by county and sorted, a municipality's
// chart per metric with a reform code's zero era trimmed, a reload that keeps the choice,
// and the fault switch.
#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimeZone>

#include "functions/macro/nkom_panel.h"
#include "housing_handed.h"
#include "support/client/detached_panel.h"
#include "support/fault_rows.h"
#include "widgets/blocks.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot_items.h"

using namespace functions::macro;

namespace {

bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

QString note(const QWidget* p) { return find_named<QLabel>(p, "chartNote")->text(); }

// A dataset answer: (region, date, value) cells, the regions named as given.
Json dataset(const std::vector<std::tuple<const char*, const char*, Json>>& cells, const Json& regions = Json::object(),
             const char* frequency = "Q")
{
    Json obs = Json::array();
    for (const auto& [r, d, v] : cells) obs.push_back({{"region", r}, {"date", d}, {"value", v}});
    return {{"regions", regions}, {"frequency", frequency}, {"observations", obs}};
}

// The board's rows as shown: the search and the county hide rows of the model.
QList<int> shown_rows(const QWidget* p)
{
    const auto* view = find_named<QTableView>(p, "board_view");
    QList<int> out;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        if (!view->isRowHidden(r)) out << r;
    return out;
}

QStringList column(const QWidget* p, int col)
{
    const auto* m = find_named<BoardModel>(p, "board");
    QStringList out;
    for (int r : shown_rows(p)) out << m->index(r, col).data().toString();
    return out;
}

QStringList codes(const QWidget* p) { return column(p, 0); }

int board_rows(const QWidget* p) { return int(shown_rows(p).size()); }

void choose(QWidget* p, const char* combo, const QString& text)
{
    auto* box = find_named<QComboBox>(p, combo);
    const int at = box->findText(text);
    QVERIFY2(at >= 0, qPrintable(text));
    box->setCurrentIndex(at);
}

const MultiLineChart* chart_of(const QWidget* p) { return find_named<MultiLineChart>(p, "chart"); }

}  // namespace

class TestNkomPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    void init() { QVERIFY(fx_.clear_faults()); }

    void universe_names_and_sorting()
    {
        auto p = housing_handed<NkomPanel>(fx_);
        const Json names = {{"0", "Norge"}, {"03", "Oslo"}, {"46", "Vestland"}, {"0301", "Oslo"}, {"4601", "Bergen"},
                            {"4602", "Kinn"}, {"4603", "Etne"}, {"1201", "Bergen (old code)"}};
        // Kinn has a population but a null price at the reference quarter; Etne's price is
        // null now and was set a quarter before.
        p->_grid_arrived(QStringLiteral("NO.KOM.SQM"),
                         dataset({{"0301", "2026-07-01", 90000}, {"4601", "2026-07-01", 60000}, {"4602", "2026-07-01", nullptr},
                                  {"4603", "2026-04-01", 30000}, {"4601", "2025-07-01", 50000}, {"46", "2026-07-01", 55000}},
                                 names));
        p->_grid_arrived(QStringLiteral("NO.KOM.POP"),
                         dataset({{"0301", "2026-04-01", 700000}, {"4601", "2026-04-01", 290000}, {"4602", "2026-04-01", 17000},
                                  {"0", "2026-04-01", 5600000}}));
        // A dead code publishing counts is never a row.
        p->_grid_arrived(QStringLiteral("NO.KOM.PERMITS"), dataset({{"1201", "2026-07-01", 4}, {"4601", "2026-07-01", 0}}));
        QCOMPARE(codes(p.get()), (QStringList{"0301", "4601", "4602"}));
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("4601"), QStringLiteral("Δy/y")), QStringLiteral("+20.0%"));
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("4602"), QStringLiteral("m² NOK")), QStringLiteral("—"));
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("4602"), QStringLiteral("Δy/y")), QStringLiteral("—"));
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("4602"), QStringLiteral("Kommune")), QStringLiteral("Kinn"));
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("kommuner"))->first, QStringLiteral("3 of 3"));
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("with m² price"))->first, QStringLiteral("2/3"));
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("m² quarter"))->first, QStringLiteral("2026K3"));
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("pop quarter"))->first, QStringLiteral("2026K2"));
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("m² history thru"))->first, QStringLiteral("—"));
        QVERIFY(p->status_label()->text().startsWith(QStringLiteral("3/11 datasets · 3 kommuner")));

        // Equal populations keep code order under a descending sort; names sort ignoring case.
        p->_grid_arrived(QStringLiteral("NO.KOM.POP"),
                         dataset({{"4602", "2026-04-01", 500}, {"4601", "2026-04-01", 500}, {"0301", "2026-04-01", 500}}));
        choose(p.get(), "sort", QStringLiteral("population"));
        QCOMPARE(codes(p.get()), (QStringList{"0301", "4601", "4602"}));
        choose(p.get(), "sort", QStringLiteral("kommune"));
        QCOMPARE(column(p.get(), 1), (QStringList{"Bergen", "Kinn", "Oslo"}));
        choose(p.get(), "sort", QStringLiteral("m² price"));
        QCOMPARE(codes(p.get()), (QStringList{"0301", "4601", "4602"}));
        // The first row shown was chosen for the chart.
        QCOMPARE(find_named<SectionBox>(p.get(), "chart_box")->title_text(), QStringLiteral("OSLO — POPULATION"));
    }

    void county_selector_follows_the_answers()
    {
        auto p = housing_handed<NkomPanel>(fx_);
        const Json two = {{"03", "Oslo"}, {"46", "Vestland"}};
        p->_grid_arrived(QStringLiteral("NO.KOM.POP"), dataset({{"0301", "2026-04-01", 7}, {"4601", "2026-04-01", 3}, {"4602", "2026-04-01", 1}}, two));
        auto* county = find_named<QComboBox>(p.get(), "county");
        QCOMPARE(county->count(), 3);
        QCOMPARE(county->itemText(2), QStringLiteral("46 Vestland"));
        choose(p.get(), "county", QStringLiteral("46 Vestland"));
        QCOMPARE(codes(p.get()), (QStringList{"4601", "4602"}));
        // The search narrows inside the county; a code matches anywhere in it.
        find_named<QLineEdit>(p.get(), "search")->setText(QStringLiteral(" 02 "));
        QCOMPARE(codes(p.get()), (QStringList{"4602"}));
        find_named<QLineEdit>(p.get(), "search")->clear();
        // A later answer no longer names the county: back to every county.
        p->_grid_arrived(QStringLiteral("NO.KOM.POP"), dataset({{"0301", "2026-04-01", 7}, {"4601", "2026-04-01", 3}}, {{"03", "Oslo"}}));
        QCOMPARE(county->currentText(), QStringLiteral("ALL FYLKER"));
        QCOMPARE(codes(p.get()), (QStringList{"0301", "4601"}));
    }

    void stale_count_and_empty_export()
    {
        auto p = housing_handed<NkomPanel>(fx_);
        QCOMPARE(p->export_content(), std::nullopt);
        p->_grid_arrived(QStringLiteral("NO.KOM.SQM"), dataset({}));
        p->_datasets_arrived(Json::parse(R"([{"key": "NO.KOM.SQM", "last_obs_date": "2026-07-01"},
            {"key": "NO.KOM.STOCK", "last_obs_date": "2026-01-01", "frequency": "A"},
            {"key": "NO.KOM.SQM.FLAT.HIST", "last_obs_date": "2024-10-01", "stale": true}])"));
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("stale"))->first, QStringLiteral("1"));
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("kommuner"))->first, QStringLiteral("—"));
        QVERIFY(p->status_label()->text().endsWith(QStringLiteral(" · 1 stale")));
        QCOMPARE(table_cell(p.get(), "datasets", QStringLiteral("NO.KOM.STOCK"), QStringLiteral("Newest")), QStringLiteral("2026"));
        QCOMPARE(table_cell(p.get(), "datasets", QStringLiteral("NO.KOM.SQM.FLAT.HIST"), QStringLiteral("Newest")), QStringLiteral("2024K4 ⚠"));
        // The rail has rows, the board none: nothing to export.
        QCOMPARE(p->export_content(), std::nullopt);
    }

    void the_whole_country_from_the_stand_in()
    {
        auto p = fx_.open<NkomPanel>(QString(), {.args = {}, .size = {1500, 900}});
        QVERIFY(p);
        QVERIFY(fx_.wait_painted(*p, [&] { return p->settled() && chart_of(p.get())->series_count() == 1; }, 30000));
        QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
        QCOMPARE(p->status_label()->text(), QStringLiteral("11/11 datasets · 357 kommuner · 1 stale"));
        QCOMPARE(board_rows(p.get()), 357);
        // Dead reform codes publish zeros in the count tables and never become rows.
        QVERIFY(!codes(p.get()).contains(QStringLiteral("1201")));
        QCOMPARE(codes(p.get()).front(), QStringLiteral("0301"));
        const QString priced = ribbon_value(p.get(), QStringLiteral("with m² price"))->first;
        QVERIFY2(QRegularExpression(QStringLiteral("^(19\\d|20\\d)/357$")).match(priced).hasMatch(), qPrintable(priced));
        // The pinned clock (18 November 2026): prices through 2026K3, population a quarter behind.
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("m² quarter"))->first, QStringLiteral("2026K3"));
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("pop quarter"))->first, QStringLiteral("2026K2"));
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("m² history thru"))->first, QStringLiteral("2024K4"));
        QCOMPARE(table_cell(p.get(), "national", QStringLiteral("Dwelling stock"), QStringLiteral("As of")), QStringLiteral("2026"));
        QCOMPARE(table_cell(p.get(), "national", QStringLiteral("m² year (NOK)"), QStringLiteral("As of")), QStringLiteral("2025"));
        QCOMPARE(table_cell(p.get(), "national", QStringLiteral("Population"), QStringLiteral("As of")), QStringLiteral("2026K2"));
        QVERIFY(table_cell(p.get(), "national", QStringLiteral("m² price (NOK)"), QStringLiteral("Δy/y")).endsWith(QLatin1Char('%')));
        QCOMPARE(find_named<SectionBox>(p.get(), "chart_box")->title_text(), QStringLiteral("OSLO — POPULATION"));
        QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("nkom")));

        // Every municipality of the board holds a price or a population; the unpriced sort last.
        const QStringList prices = column(p.get(), 2);
        const qsizetype first_blank = prices.indexOf(QStringLiteral("—"));
        QVERIFY(first_blank > 0);
        for (qsizetype i = first_blank; i < prices.size(); ++i) QCOMPARE(prices[i], QStringLiteral("—"));
        QVERIFY(!column(p.get(), 8).contains(QStringLiteral("—")));

        // Search by name ignores case, by code anywhere; a county keeps its own codes.
        auto* search = find_named<QLineEdit>(p.get(), "search");
        search->setText(QStringLiteral("BERGEN"));
        QCOMPARE(codes(p.get()), (QStringList{"4601"}));
        search->setText(QStringLiteral("46"));
        for (const QString& c : codes(p.get())) QVERIFY2(c.contains(QStringLiteral("46")), qPrintable(c));
        QVERIFY(board_rows(p.get()) > 43);
        search->setText(QStringLiteral("no such place"));
        QCOMPARE(board_rows(p.get()), 0);
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("kommuner"))->first, QStringLiteral("0 of 357"));
        QCOMPARE(p->export_content(), std::nullopt);
        search->clear();
        QCOMPARE(find_named<QComboBox>(p.get(), "county")->count(), 16);
        choose(p.get(), "county", QStringLiteral("46 Vestland"));
        QCOMPARE(board_rows(p.get()), 43);
        for (const QString& c : codes(p.get())) QVERIFY2(c.startsWith(QStringLiteral("46")), qPrintable(c));
        choose(p.get(), "sort", QStringLiteral("kommune"));
        QStringList names = column(p.get(), 1);
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.toCaseFolded() < b.toCaseFolded(); });
        QCOMPARE(names, sorted);
        // The rows shown and no others: the header and Vestland's 43.
        QCOMPARE(p->export_content()->count(QLatin1Char('\n')), 44);
    }

    void charts_of_a_municipality()
    {
        auto p = fx_.open<NkomPanel>(QString(), {.args = {QStringLiteral("BERGEN")}, .size = {1500, 900}});
        QVERIFY(p);
        const MultiLineChart* chart = chart_of(p.get());
        QVERIFY(fx_.wait_painted(*p, [&] { return p->settled() && chart->series_count() == 1; }, 30000));
        QCOMPARE(find_named<QLineEdit>(p.get(), "search")->text(), QStringLiteral("BERGEN"));
        QCOMPARE(p->display_title(), QStringLiteral("NKOM"));
        QCOMPARE(find_named<SectionBox>(p.get(), "chart_box")->title_text(), QStringLiteral("BERGEN — POPULATION"));
        // Bergen's current code came into force in 2020: its population line starts there.
        const double reform = double(QDate(2020, 1, 1).startOfDay(QTimeZone::utc()).toSecsSinceEpoch());
        QCOMPARE(chart->series_curves().front()->xs().front(), reform);

        // Permits: the zeros before the code existed are trimmed, so the first 4-quarter sum
        // is at the fourth quarter of the code's life.
        choose(p.get(), "metric", QStringLiteral("permits (4Q sum)"));
        QTRY_VERIFY_WITH_TIMEOUT(chart->series_count() == 1, 15000);
        QVERIFY2(chart->series_curves().front()->xs().front() >= double(QDate(2020, 10, 1).startOfDay(QTimeZone::utc()).toSecsSinceEpoch()),
                 "the reform code's zero era was summed");
        QVERIFY(!note(p.get()).endsWith(QStringLiteral("loading…")));

        // Net migration asks for both flows and draws where both sums exist.
        choose(p.get(), "metric", QStringLiteral("net migration (4Q sum)"));
        QTRY_VERIFY_WITH_TIMEOUT(chart->series_count() == 1, 15000);
        const std::size_t net_points = chart->series_curves().front()->xs().size();
        choose(p.get(), "metric", QStringLiteral("in-migration (4Q sum)"));
        QCOMPARE(chart->series_count(), 1);  // cached: drawn at once
        QCOMPARE(chart->series_curves().front()->xs().size(), net_points);

        // Annual points are drawn as received.
        choose(p.get(), "metric", QStringLiteral("dwelling stock"));
        QTRY_VERIFY_WITH_TIMEOUT(chart->series_count() == 1, 15000);
        QCOMPARE(chart->series_curves().front()->xs().front(), reform);

        // Oslo's frozen freehold history runs from 2006.
        search_and_click(p.get(), QStringLiteral("0301"));
        choose(p.get(), "metric", QStringLiteral("m² price, freehold history (NOK)"));
        QTRY_VERIFY_WITH_TIMEOUT(chart->series_count() == 1, 15000);
        QVERIFY(chart->series_curves().front()->xs().size() > 60);

        // A reload keeps the municipality and the metric, and charts it again.
        QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(p->settled() && chart->series_count() == 1, 15000);
        QCOMPARE(find_named<SectionBox>(p.get(), "chart_box")->title_text(),
                 QStringLiteral("OSLO — M² PRICE, FREEHOLD HISTORY (NOK)"));
    }

    void server_faults_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("piece");
        const QString pop = QStringLiteral("/v1/macro/regional/NO.KOM.POP");
        add_fault_rows("population", {.wrong_types = "NO.KOM.POP: unexpected answer", .lead = "NO.KOM.POP: ", .path = pop}, pop);
        QTest::newRow("stock 500") << "/v1/macro/regional/NO.KOM.STOCK" << "500" << "NO.KOM.STOCK: 500: injected fault";
    }

    void server_faults()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QFETCH(QString, piece);
        QVERIFY(fx_.fault(path, kind));
        auto p = fx_.open<NkomPanel>(QString(), {});
        QVERIFY(p);
        QTRY_VERIFY_WITH_TIMEOUT(p->settled(), 30000);
        QVERIFY2(p->status_label()->text().contains(piece), qPrintable(p->status_label()->text()));
        QVERIFY(p->status_label()->text().startsWith(QStringLiteral("10/11 datasets")));
        QVERIFY(error_tone(*p));
        // The other datasets still draw: without population the priced kommuner are the rows.
        QVERIFY(board_rows(p.get()) > 150);
        QVERIFY(find_named<QLineEdit>(p.get(), "search")->isEnabled());
        find_named<QLineEdit>(p.get(), "search")->setText(QStringLiteral("oslo"));
        QCOMPARE(codes(p.get()), (QStringList{"0301"}));

        QVERIFY(fx_.clear_faults());
        QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(p->settled() && p->errors().isEmpty(), 30000);
        QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
        QCOMPARE(codes(p.get()), (QStringList{"0301"}));
    }

private:
    // Filters the board to one code and clicks its row.
    static void search_and_click(QWidget* p, const QString& code)
    {
        find_named<QLineEdit>(p, "search")->setText(code);
        auto* view = find_named<QTableView>(p, "board_view");
        const QList<int> rows = shown_rows(p);
        QCOMPARE(rows.size(), 1);
        emit view->clicked(view->model()->index(rows.front(), 1));
        find_named<QLineEdit>(p, "search")->clear();
    }

    PanelFixture fx_;
};

QTEST_MAIN(TestNkomPanel)
#include "test_nkom_panel.moc"
