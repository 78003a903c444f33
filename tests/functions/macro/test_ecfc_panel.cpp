// ECFC against the stand-in: the realized twin chosen from the catalogue, each edition's
// colour by its age in its source, the arguments in either order, the source filter, the fan
// token that drops an answer overtaken by a later request, and the error paths.
#include <QtTest>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLabel>
#include <QTableView>

#include "core/api_client.h"
#include "core/palette.h"
#include "functions/macro/ecfc_panel.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "widgets/multi_line_chart.h"

using namespace functions::macro;

namespace {

// Checks the forecast panel at two levels: the free functions that pick a realized twin and an
// edition's colour are called directly, and the panel itself is driven through its combo boxes
// against a served fixture. The small finders below read its state by object name, so renaming a
// child widget breaks them. Panel tests mostly go through open(), which returns only once the
// status line reports loaded vintages. The fixture is shared by the whole class, so faults are
// cleared after each test and request counts are compared with a count taken beforehand.
MacroCatalogRow row(const char* key, const char* frequency, const char* unit)
{
    MacroCatalogRow r;
    r.key = QString::fromLatin1(key);
    // The country is the part before the first dot, so "US.CPI.YOY" gives "US" and the rows cannot
    // disagree with their own keys.
    r.country = r.key.section(QLatin1Char('.'), 0, 0);
    r.frequency = QString::fromLatin1(frequency);
    r.unit = QString::fromLatin1(unit);
    return r;
}

QString status(const EcfcPanel& p) { return p.status_label()->text(); }
QComboBox* box(const EcfcPanel& p, const char* name) { return p.findChild<QComboBox*>(QString::fromLatin1(name)); }
// Gives the model behind the view, so cells and headers are read by index whatever is scrolled
// into sight.
QAbstractItemModel* table(const EcfcPanel& p) { return p.findChild<QTableView*>(QStringLiteral("table_view"))->model(); }
MultiLineChart* chart(const EcfcPanel& p) { return p.findChild<MultiLineChart*>(QStringLiteral("chart")); }
// Keeps the model's column order, so a position in this list is also a column number;
// editions_and_twin() uses it that way.
QStringList headers(const EcfcPanel& p)
{
    QStringList out;
    for (int c = 0; c < table(p)->columnCount(); ++c) out << table(p)->headerData(c, Qt::Horizontal).toString();
    return out;
}

}  // namespace

class TestEcfcPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(fx_.start());
        fx_.api().set_timeouts_for_testing(2.0, 2.0);
    }
    // Runs after every test and data row, also after one that failed halfway, so a fault set there
    // cannot reach the next.
    void cleanup() { QVERIFY(fx_.clear_faults()); }

    void twin_data();
    void twin();
    void colours_darken_with_age();
    void editions_and_twin();
    void arguments_data();
    void arguments();
    void one_source();
    void later_request_wins();
    void faults_data();
    void faults();

private:
    // Opens a panel and waits for a status such as "15 vintages · % y/y". On a timeout it logs the
    // last status and returns null, so callers check the pointer before using it.
    std::unique_ptr<EcfcPanel> open(const QStringList& args)
    {
        auto p = fx_.open<EcfcPanel>(QString(), PanelFixture::Opening{args});
        const bool ok = fx_.wait_painted(*p, [&] { return status(*p).contains(QStringLiteral(" vintages · ")); });
        if (!ok) {
            qWarning() << "ECFC status:" << status(*p);
            return nullptr;
        }
        QTest::qWait(200);  // the realized twin, when there is one
        return p;
    }
    PanelFixture fx_;
};

// An empty key stands for "no twin expected". A filled transform means the stored series has to be
// converted before it compares with the forecasts.
void TestEcfcPanel::twin_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("indicator");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("transform");
    QTest::newRow("stored inflation first") << "US" << "CPI.YOY" << "US.CPI.YOY" << "";
    QTest::newRow("else a monthly index through yoy") << "NO" << "CPI.YOY" << "NO.CPI" << "yoy";
    QTest::newRow("an annual index is no twin") << "JP" << "CPI.YOY" << "" << "";
    QTest::newRow("unemployment as stored") << "US" << "UNEMP" << "US.UNEMP" << "";
    QTest::newRow("growth in y/y") << "GB" << "GDP.GROWTH" << "GB.GDP.GROWTH" << "";
    QTest::newRow("annualized growth is refused") << "US" << "GDP.GROWTH" << "" << "";
    QTest::newRow("another indicator") << "US" << "PMI" << "" << "";
    QTest::newRow("a country without rows") << "SE" << "UNEMP" << "" << "";
}

void TestEcfcPanel::twin()
{
    QFETCH(QString, country);
    QFETCH(QString, indicator);
    QFETCH(QString, key);
    QFETCH(QString, transform);
    // The US has both an index and a stored yearly rate, so the first data row shows that the
    // stored one wins. Norway has only the monthly index, which gives "NO.CPI" with "yoy", and
    // Japan's index is annual, which gives nothing.
    const QList<MacroCatalogRow> catalog = {row("US.CPI", "M", "index"),        row("US.CPI.YOY", "M", "% y/y"),
                                            row("NO.CPI", "M", "index"),        row("JP.CPI", "A", "index"),
                                            row("US.UNEMP", "M", "%"),          row("GB.GDP.GROWTH", "Q", "% y/y"),
                                            row("US.GDP.GROWTH", "Q", "% q/q saar")};
    const std::optional<ForecastTwin> t = forecast_twin(catalog, country, indicator);
    // A missing twin is turned into an empty string, so rows with and without a twin share the
    // same two comparisons.
    QCOMPARE(t ? t->key : QString(), key);
    QCOMPARE(t ? t->transform : QString(), transform);
}

void TestEcfcPanel::colours_darken_with_age()
{
    const QColor imf(SERIES_COLORS.at(2));
    // Indexed by age, with 100 leaving the colour as it is. Each step adds 35 until 100 + 4 × 35 =
    // 240, where it stays: age 5 expects 240 and not 275.
    const int factors[] = {100, 135, 170, 205, 240, 240, 240};
    for (int age = 0; age < 7; ++age) QCOMPARE(vintage_colour(QStringLiteral("imf"), age).rgb(), imf.darker(factors[age]).rgb());
    QCOMPARE(vintage_colour(QStringLiteral("oecd"), 0).rgb(), QColor(SERIES_COLORS.at(5)).rgb());
    // This source is expected in the dim colour, darkened by the same steps: age 1 means factor
    // 135.
    QCOMPARE(vintage_colour(QStringLiteral("wb"), 1).rgb(), QColor(SERIES_DIM).darker(135).rgb());
}

void TestEcfcPanel::editions_and_twin()
{
    // The suite's clock reads 18 November 2026: eight IMF editions (April and October, 2023
    // to 2026) and seven of the OECD (June and December, 2023 to June 2026).
    const int asked = fx_.server().answered("GET", QStringLiteral("/v1/macro/series/US.CPI.YOY/observations"));
    auto p = open({"US", "CPI.YOY"});
    QVERIFY(p);
    QCOMPARE(status(*p), QStringLiteral("15 vintages · % y/y"));
    // Eight and seven editions make 15 lines, and the realized twin is the sixteenth. It is asked
    // for separately, hence the retrying comparison.
    QTRY_COMPARE(chart(*p)->series_count(), 16);
    // The server counts over the whole run, so only the difference tells that this panel asked for
    // the twin's observations exactly once.
    QCOMPARE(fx_.server().answered("GET", QStringLiteral("/v1/macro/series/US.CPI.YOY/observations")), asked + 1);
    const QStringList h = headers(*p);
    // Also 16, but made up differently from the chart: the Year column and 15 editions. The
    // realized twin gets no column.
    QCOMPARE(h.size(), 16);
    QCOMPARE(h.first(), QStringLiteral("Year"));
    QVERIFY(h.contains(QStringLiteral("imf 2026-10")));
    QVERIFY(h.contains(QStringLiteral("oecd 2026-06")));
    QVERIFY(!h.contains(QStringLiteral("oecd 2026-12")));
    // Years ascending; a year before an edition's own is an estimate, marked " e".
    const QAbstractItemModel* m = table(*p);
    // The strict comparison rules out a repeated year as well as a wrong order.
    for (int r = 1; r < m->rowCount(); ++r) QVERIFY(m->index(r, 0).data().toInt() > m->index(r - 1, 0).data().toInt());
    const int newest_imf = int(h.indexOf(QStringLiteral("imf 2026-10")));
    for (int r = 0; r < m->rowCount(); ++r) {
        const QString text = m->index(r, newest_imf).data().toString();
        const int year = m->index(r, 0).data().toInt();
        // For the October 2026 edition, 2025 lies before its own year and carries the mark, 2027
        // is a plain forecast, and 2022 is outside what it covers and shows a dash.
        if (year == 2025) QVERIFY2(text.endsWith(QStringLiteral(" e")), qPrintable(text));
        if (year == 2027) QVERIFY2(!text.endsWith(QStringLiteral(" e")) && text != QStringLiteral("—"), qPrintable(text));
        if (year == 2022) QCOMPARE(text, QStringLiteral("—"));
    }
    // The table is what exports, "—" cells empty.
    const std::optional<QString> csv = p->export_content();
    // The optional is tested first, since it is empty when there is nothing to export.
    QVERIFY(csv && csv->startsWith(QStringLiteral("Year,")) && !csv->contains(QStringLiteral("—")));

    // An index twin goes through the server's yoy; annualized growth is no twin.
    auto no = open({"NO", "CPI.YOY"});
    QVERIFY(no);
    QTRY_COMPARE(chart(*no)->series_count(), 16);
    auto gdp = open({"US", "GDP.GROWTH"});
    QVERIFY(gdp);
    QCOMPARE(status(*gdp), QStringLiteral("15 vintages · % y/y · no realized twin"));
    // One line fewer than with a twin, so the chart agrees with the status that none was found.
    QCOMPARE(chart(*gdp)->series_count(), 15);
}

// Covers the defaults, lower-case input, both orders, and an unknown word that leaves the country
// at its default while the indicator is still taken.
void TestEcfcPanel::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("indicator");
    QTest::newRow("none") << QStringList{} << "US" << "GDP.GROWTH";
    QTest::newRow("country indicator") << QStringList{"no", "unemp"} << "NO" << "UNEMP";
    QTest::newRow("indicator country") << QStringList{"UNEMP", "NO"} << "NO" << "UNEMP";
    QTest::newRow("unknown ignored") << QStringList{"XX", "CPI.YOY"} << "US" << "CPI.YOY";
}

void TestEcfcPanel::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, country);
    QFETCH(QString, indicator);
    auto p = open(args);
    QVERIFY(p);
    QCOMPARE(box(*p, "country_box")->currentText(), country);
    // The item's data holds the bare code, while its text continues with " — " and a title, so the
    // two are checked separately.
    QCOMPARE(box(*p, "indicator_box")->currentData().toString(), indicator);
    QVERIFY(box(*p, "indicator_box")->currentText().startsWith(indicator + QStringLiteral(" — ")));
}

void TestEcfcPanel::one_source()
{
    auto p = open({"DE", "UNEMP"});
    QVERIFY(p);
    box(*p, "source_box")->setCurrentText(QStringLiteral("imf"));
    // Eight of the 15 editions are the IMF's, so this status can only come from the filtered
    // answer and not from the one shown before.
    QVERIFY(fx_.wait_painted(*p, [&] { return status(*p).startsWith(QLatin1String("8 vintages")); }));
    // Skips the Year column, which belongs to no source.
    for (const QString& h : headers(*p).mid(1)) QVERIFY2(h.startsWith(QStringLiteral("imf ")), qPrintable(h));
    QTest::qWait(300);  // the realized twin, when there is one
    // The status says whether a twin was found, and the chart must agree: eight editions alone, or
    // nine lines with the twin.
    QCOMPARE(chart(*p)->series_count(), status(*p).endsWith(QStringLiteral("no realized twin")) ? 8 : 9);
    // A reload keeps the source.
    p->reload();
    QVERIFY(fx_.wait_painted(*p, [&] { return status(*p).startsWith(QLatin1String("8 vintages")); }));
    QCOMPARE(box(*p, "source_box")->currentText(), QStringLiteral("imf"));
}

void TestEcfcPanel::later_request_wins()
{
    auto p = open({"US", "CPI.YOY"});
    QVERIFY(p);
    // Both changes are made without returning to the event loop, so the second request is issued
    // before an answer to the first can be handled. Items are looked up by code because their
    // texts carry titles.
    box(*p, "indicator_box")->setCurrentIndex(box(*p, "indicator_box")->findData(QStringLiteral("UNEMP")));
    box(*p, "indicator_box")->setCurrentIndex(box(*p, "indicator_box")->findData(QStringLiteral("GDP.GROWTH")));
    QVERIFY(fx_.wait_painted(*p, [&] { return status(*p).contains(QLatin1String("no realized twin")); }));
    // Leaves time for an overtaken answer to arrive; the status and line count checked next must
    // still be those of the last choice.
    QTest::qWait(400);
    QCOMPARE(status(*p), QStringLiteral("15 vintages · % y/y · no realized twin"));
    QCOMPARE(chart(*p)->series_count(), 15);
}

void TestEcfcPanel::faults_data()
{
    QTest::addColumn<QString>("path");
    // True sets the fault before a new panel opens; false loads a panel first and then triggers a
    // request by changing its source.
    QTest::addColumn<bool>("on_reload");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    add_fault_rows("catalog", {.wrong_types = "catalog: malformed answer"}, "/v1/macro/forecasts/catalog", true);
    // The forecasts path is a prefix of the catalogue's: the fault goes on after the load.
    add_fault_rows("forecasts", {.wrong_types = "forecasts: malformed answer"}, "/v1/macro/forecasts", false);
}

void TestEcfcPanel::faults()
{
    QFETCH(QString, path);
    QFETCH(bool, on_reload);
    QFETCH(QString, kind);
    // This local hides the helper of the same name, so the panel's text is read through ::status
    // below.
    QFETCH(QString, status);
    std::unique_ptr<EcfcPanel> p;
    int lines = 0;
    if (on_reload) {
        // A new panel: without a catalogue its combos stay empty and nothing is asked after.
        QVERIFY(fx_.fault(path, kind));
        p = fx_.open<EcfcPanel>(QString(), PanelFixture::Opening{{"US"}});
    } else {
        p = open({"US"});
        QVERIFY(p);
        // Counted before the fault is set, to compare with the chart after the failed request. A
        // panel opened under the fault has drawn nothing, so there the count stays 0.
        lines = chart(*p)->series_count();
        QVERIFY(fx_.fault(path, kind));
        // The change of source sends the request that meets the fault, so it must come after the
        // fault is in place.
        box(*p, "source_box")->setCurrentText(QStringLiteral("oecd"));
    }
    QTRY_VERIFY2_WITH_TIMEOUT(::status(*p).contains(status), qPrintable(::status(*p)), 20000);
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
    // The controls must stay usable after an error, or the user could not try another choice.
    QVERIFY(box(*p, "source_box")->isEnabled());
    // The chart keeps the previous drawing.
    QCOMPARE(chart(*p)->series_count(), lines);
    QVERIFY(fx_.clear_faults());
    // The same panel must recover by a reload once the server answers normally, without being
    // opened again.
    p->reload();
    QVERIFY(fx_.wait_painted(*p, [&] { return ::status(*p).contains(QStringLiteral(" vintages · ")); }, 20000));
}

QTEST_MAIN(TestEcfcPanel)
#include "test_ecfc_panel.moc"
