// ECWB against the stand-in: slots filled from the command's arguments, the fetch cache
// (one request per key and transform for the life of the panel), the real transform and its
// deflator, the two operations on shared dates, and the error paths with the stand-in's
// faults.
#include <QtTest>

#include <QComboBox>
#include <QLabel>

#include <cmath>

#include "core/api_client.h"
#include "functions/macro/ecwb_panel.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "widgets/multi_line_chart.h"

using namespace functions::macro;

namespace {

// Each test opens an EcwbPanel with up to two series keys, changes its combos and reads the
// outcome from the status text, the chart's series count and result_points(). The path is a
// template: filled with one key, it counts the requests for that series alone. After a change the
// tests either compare at once, where the panel must answer from what it holds, or wait for
// settled() again where a fetch is due. Counts are compared with an earlier reading because the
// tests share one server.
const QString OBS = QStringLiteral("/v1/macro/series/%1/observations");

// Sets four fields and leaves the others at their defaults, enough for the deflator table below.
MacroCatalogRow row(const char* key, const char* country, const char* category, const char* unit)
{
    MacroCatalogRow r;
    r.key = QString::fromLatin1(key);
    r.country = QString::fromLatin1(country);
    r.category = QString::fromLatin1(category);
    r.unit = QString::fromLatin1(unit);
    return r;
}

QComboBox* box(const EcwbPanel& p, const char* name) { return p.findChild<QComboBox*>(QString::fromLatin1(name)); }
QString status(const EcwbPanel& p) { return p.status_label()->text(); }
// True for any status that is not a loading text, so an error or the prompt to pick a series
// counts as settled too. Callers must still check what the status says.
bool settled(const EcwbPanel& p)
{
    const QString s = status(p);
    return !s.startsWith(QLatin1String("loading"));
}

// Selects the item of `key` in a series combo.
void pick(const EcwbPanel& p, const char* name, const QString& key)
{
    // findData() gives -1 for a key that is not in the combo, and that would clear the selection,
    // so the key has to be in the catalogue.
    QComboBox* b = box(p, name);
    b->setCurrentIndex(b->findData(key));
}

}  // namespace

class TestEcwbPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(fx_.start());
        fx_.api().set_timeouts_for_testing(2.0, 2.0);
    }
    // Runs after every data row as well, so a fault never outlives the row that set it.
    void cleanup() { QVERIFY(fx_.clear_faults()); }

    void deflator_data();
    void deflator();
    void bare_workbench_asks_nothing();
    void arguments_fill_slots_by_position();
    void same_series_twice_is_one_request();
    void transforms_come_from_the_cache();
    void real_divides_by_the_countrys_index();
    void reload_puts_the_arguments_back();
    void faults_data();
    void faults();

private:
    // Null means only that the panel never settled in time. A load that ended in an error still
    // returns a panel.
    std::unique_ptr<EcwbPanel> open(const QStringList& args)
    {
        auto p = fx_.open<EcwbPanel>(QString(), PanelFixture::Opening{args});
        if (!fx_.wait_painted(*p, [&] { return settled(*p); })) return nullptr;
        return p;
    }
    PanelFixture fx_;
};

void TestEcwbPanel::deflator_data()
{
    // An empty deflator in these rows means that none is found.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("deflator");
    // US.CPI.CORE stands before US.CPI in the catalogue, so the exact CPI key has to win over
    // catalogue order.
    QTest::newRow("the country's CPI first") << "US.WAGES" << "US.CPI";
    // There is no JP.CPI row, so the first of JP.CPI.CORE and JP.CPI.ALT is taken.
    QTest::newRow("else the first index row") << "JP.WAGES" << "JP.CPI.CORE";
    QTest::newRow("an index divides by itself") << "JP.CPI.CORE" << "JP.CPI.CORE";
    // GB.CPI.YOY has the cpi category, but its unit is "% y/y" and not "index".
    QTest::newRow("inflation rates are no index") << "GB.WAGES" << "";
    // GOLD has an empty country, which matches the empty country of INDEX.NOCOUNTRY like any other
    // value.
    QTest::newRow("no country matches no country") << "GOLD" << "INDEX.NOCOUNTRY";
    QTest::newRow("not in the catalogue") << "XX.NONE" << "";
}

void TestEcwbPanel::deflator()
{
    QFETCH(QString, key);
    QFETCH(QString, deflator);
    // The order of the rows is part of the test, since it decides between several indexes of one
    // country.
    const QList<MacroCatalogRow> catalog = {
        row("US.CPI.CORE", "US", "cpi", "index"), row("US.CPI", "US", "cpi", "index"),
        row("US.WAGES", "US", "labour", "usd"),   row("JP.WAGES", "JP", "labour", "jpy"),
        row("JP.CPI.CORE", "JP", "cpi", "index"), row("JP.CPI.ALT", "JP", "cpi", "index"),
        row("GB.CPI.YOY", "GB", "cpi", "% y/y"),  row("GB.WAGES", "GB", "labour", "gbp"),
        row("GOLD", "", "commodity", "usd"),      row("INDEX.NOCOUNTRY", "", "cpi", "index")};
    QCOMPARE(ecwb_deflator(catalog, key).value_or(QString()), deflator);
}

void TestEcwbPanel::bare_workbench_asks_nothing()
{
    const int before = fx_.server().answered("GET", OBS.arg(QStringLiteral("US.CPI")));
    auto p = open({});
    QVERIFY(p);
    QCOMPARE(status(*p), QStringLiteral("pick a series"));
    // The catalogue is loaded even when no slot is filled; only observations are not asked for.
    QVERIFY(box(*p, "series_a")->count() > 50);
    QCOMPARE(box(*p, "series_a")->itemText(0), QStringLiteral("(none)"));
    QCOMPARE(box(*p, "series_a")->currentIndex(), 0);
    QCOMPARE(box(*p, "series_b")->currentIndex(), 0);
    QCOMPARE(p->findChild<MultiLineChart*>("chart")->series_count(), 0);
    QCOMPARE(fx_.server().answered("GET", OBS.arg(QStringLiteral("US.CPI"))), before);
    QCOMPARE(p->display_title(), QStringLiteral("ECWB"));
    // With nothing drawn, the export replaces the status text within the call.
    p->export_csv();
    QCOMPARE(status(*p), QStringLiteral("nothing to export"));
}

void TestEcwbPanel::arguments_fill_slots_by_position()
{
    // Lower case reaches the panel upper-cased; an unknown key leaves its slot and does not
    // shift the next one; a third argument is ignored.
    auto p = open({"X", "us.cpi", "US.GDP"});
    QVERIFY(p);
    // X is not in the catalogue, so slot A stays at "(none)" while the second argument still goes
    // to slot B.
    QCOMPARE(box(*p, "series_a")->currentIndex(), 0);
    QCOMPARE(box(*p, "series_b")->currentData().toString(), QStringLiteral("US.CPI"));
    QVERIFY(box(*p, "series_b")->currentText().startsWith(QStringLiteral("US.CPI — ")));
    // The pattern is anchored at both ends, so the empty slot may not add a piece of its own to
    // the status.
    QVERIFY2(QRegularExpression("^US\\.CPI \\d+ obs$").match(status(*p)).hasMatch(), qPrintable(status(*p)));
    QCOMPARE(p->findChild<MultiLineChart*>("chart")->series_count(), 1);
    // The title keeps the arguments as they were typed, even though the key was upper-cased for
    // the lookup.
    QCOMPARE(p->display_title(), QStringLiteral("ECWB X us.cpi US.GDP"));
    // An operation with one slot empty draws nothing more and counts no shared dates.
    box(*p, "operation")->setCurrentText(ECWB_SPREAD);
    QVERIFY(!status(*p).contains(QLatin1String("shared")));
    QVERIFY(p->result_points().empty());
}

void TestEcwbPanel::same_series_twice_is_one_request()
{
    const QString path = OBS.arg(QStringLiteral("US.UNEMP"));
    const int before = fx_.server().answered("GET", path);
    auto p = open({"US.UNEMP", "US.UNEMP"});
    QVERIFY(p);
    // Both slots need the same key and transform, so they share one fetch.
    QCOMPARE(fx_.server().answered("GET", path), before + 1);
    box(*p, "operation")->setCurrentText(ECWB_SPREAD);
    // The status now has one piece for each slot and one for the shared dates, in the form
    // "US.UNEMP n obs · US.UNEMP n obs · shared n".
    const QStringList pieces = status(*p).split(QStringLiteral(" · "));
    QCOMPARE(pieces.size(), 3);
    // The second word of a slot's piece is its number of observations. A series shares every date
    // with itself, so the shared count and the number of result points must both equal it.
    const QString count = pieces.at(0).section(QLatin1Char(' '), 1, 1);
    QCOMPARE(pieces.at(1), pieces.at(0));
    QCOMPARE(pieces.at(2), QStringLiteral("shared %1").arg(count));
    QCOMPARE(p->result_points().size(), std::size_t(count.toInt()));
    // QCOMPARE allows a relative tolerance on doubles, which shrinks to nothing at 0, so each
    // difference has to be exactly zero.
    for (const auto& [x, y] : p->result_points()) QCOMPARE(y, 0.0);
    // One line for each slot and one for the result.
    QCOMPARE(p->findChild<MultiLineChart*>("chart")->series_count(), 3);
    // The ratio of a series to itself is 1 wherever it is not 0.
    box(*p, "operation")->setCurrentText(ECWB_RATIO);
    // Needed because the loop below would pass on an empty result. The size is not compared, as
    // dates with a zero value have no ratio.
    QVERIFY(!p->result_points().empty());
    for (const auto& [x, y] : p->result_points()) QCOMPARE(y, 1.0);
    QCOMPARE(fx_.server().answered("GET", path), before + 1);
}

void TestEcwbPanel::transforms_come_from_the_cache()
{
    const QString path = OBS.arg(QStringLiteral("US.CPI"));
    auto p = open({"US.CPI"});
    QVERIFY(p);
    const QString level = status(*p);
    const int asked = fx_.server().answered("GET", path);
    box(*p, "transform_a")->setCurrentText(QStringLiteral("yoy"));
    // Read before the event loop runs again, so the panel must set the loading text inside the
    // combo's change.
    QCOMPARE(status(*p), QStringLiteral("loading…"));
    QVERIFY(fx_.wait_painted(*p, [&] { return settled(*p); }));
    QVERIFY2(status(*p).startsWith(QStringLiteral("US.CPI ")), qPrintable(status(*p)));
    // The year-on-year values are a fetch of their own and are not worked out from the level
    // already held.
    QCOMPARE(fx_.server().answered("GET", path), asked + 1);
    // Back to a transform already fetched: drawn at once, nothing asked.
    box(*p, "transform_a")->setCurrentText(QStringLiteral("level"));
    // The whole text must return, observation count included, and without a wait.
    QCOMPARE(status(*p), level);
    box(*p, "transform_a")->setCurrentText(QStringLiteral("yoy"));
    QVERIFY(!status(*p).startsWith(QLatin1String("loading")));
    QCOMPARE(fx_.server().answered("GET", path), asked + 1);
}

void TestEcwbPanel::real_divides_by_the_countrys_index()
{
    // The deflator of US.CPI.CORE is US.CPI, which slot B already shows as a level.
    auto p = open({"US.CPI.CORE", "US.CPI"});
    QVERIFY(p);
    box(*p, "transform_a")->setCurrentText(QStringLiteral("real"));
    QVERIFY(fx_.wait_painted(*p, [&] { return settled(*p); }));
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));
    // The real slot needed the two levels; B's level of US.CPI is the same fetch.
    const QStringList pieces = status(*p).split(QStringLiteral(" · "));
    // The index used for the division gets no piece in the status and, below, no line in the
    // chart.
    QCOMPARE(pieces.size(), 2);
    QVERIFY2(pieces.at(0).startsWith(QStringLiteral("US.CPI.CORE ")), qPrintable(status(*p)));
    // A real value needs a date in both series, so a count above 100 shows that the two really
    // overlap.
    QVERIFY(pieces.at(0).section(QLatin1Char(' '), 1, 1).toInt() > 100);
    QCOMPARE(p->findChild<MultiLineChart*>("chart")->series_count(), 2);
    box(*p, "operation")->setCurrentText(ECWB_RATIO);
    QVERIFY(!p->result_points().empty());
    QCOMPARE(p->findChild<MultiLineChart*>("chart")->series_count(), 3);

    // A country without a CPI index: the slot's message in the error colour, nothing drawn.
    QComboBox* a = box(*p, "series_a");
    QString lonely;
    // Looks for the first series whose country has no CPI key at all. Index 0 is "(none)" and is
    // skipped. US.GDP, for example, gives the country US, and US.CPI then rules it out. Any key
    // containing ".CPI" counts, rates included, so the search is stricter than the panel's own
    // rule.
    for (int i = 1; i < a->count() && lonely.isEmpty(); ++i) {
        const QString key = a->itemData(i).toString();
        const QString country = key.section(QLatin1Char('.'), 0, 0);
        bool has_index = false;
        for (int j = 1; j < a->count(); ++j) {
            const QString other = a->itemData(j).toString();
            if (other.startsWith(country + QLatin1Char('.')) && other.contains(QLatin1String(".CPI"))) has_index = true;
        }
        if (!has_index) lonely = key;
    }
    QVERIFY2(!lonely.isEmpty(), "the catalogue has a series of a country without a CPI index");
    pick(*p, "series_a", lonely);
    // Has no effect if the transform is still "real" after the pick.
    box(*p, "transform_a")->setCurrentText(QStringLiteral("real"));
    QVERIFY(fx_.wait_painted(*p, [&] { return settled(*p); }));
    // Slot B still has its data, yet the message is the whole status.
    QCOMPARE(status(*p), QStringLiteral("%1: no CPI index for 'real'").arg(lonely));
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
}

void TestEcwbPanel::reload_puts_the_arguments_back()
{
    auto p = open({"US.CPI"});
    QVERIFY(p);
    pick(*p, "series_a", QStringLiteral("US.UNEMP"));
    QVERIFY(fx_.wait_painted(*p, [&] { return settled(*p); }));
    QVERIFY(status(*p).startsWith(QStringLiteral("US.UNEMP ")));
    p->reload();
    // settled() alone could already be true on the old US.UNEMP text, so the wait also asks for
    // the status of the original argument.
    QVERIFY(fx_.wait_painted(*p, [&] { return settled(*p) && status(*p).startsWith(QLatin1String("US.CPI ")); }));
    QCOMPARE(box(*p, "series_a")->currentData().toString(), QStringLiteral("US.CPI"));
}

void TestEcwbPanel::faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // A catalogue failure is reported under "catalog", a failed series under its own key.
    add_fault_rows("catalog", {.wrong_types = "catalog: malformed answer"}, "/v1/macro/series");
    add_fault_rows("observations", {.wrong_types = "US.CPI: malformed answer"}, "/v1/macro/series/US.CPI/observations");
}

void TestEcwbPanel::faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto p = open({"US.CPI"});
    QVERIFY(p);
    // The status of a sound load, which the second panel has to reach once the fault is gone.
    const QString good = ::status(*p);
    // A new panel, so nothing is held yet.
    QVERIFY(fx_.fault(path, kind));
    auto q = fx_.open<EcwbPanel>(QString(), PanelFixture::Opening{{"US.CPI"}});
    QTRY_VERIFY2_WITH_TIMEOUT(::status(*q).contains(status), qPrintable(::status(*q)), 20000);
    QVERIFY(PanelFixture::error_coloured(q->status_label()));
    QCOMPARE(q->findChild<MultiLineChart*>("chart")->series_count(), 0);
    // A failed load must leave all five controls usable.
    for (const char* name : {"series_a", "transform_a", "operation", "series_b", "transform_b"})
        QVERIFY(box(*q, name)->isEnabled());
    QVERIFY(fx_.clear_faults());
    q->reload();
    // Equal text means the catalogue and the observations were both fetched again by the same
    // panel.
    QVERIFY(fx_.wait_painted(*q, [&] { return ::status(*q) == good; }, 20000));
}

QTEST_MAIN(TestEcwbPanel)
#include "test_ecwb_panel.moc"
