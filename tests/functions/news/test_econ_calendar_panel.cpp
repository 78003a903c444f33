// The economic calendar against the stand-in: the release rules on hand-made values (surprise,
// printed, stamps with offsets, countdown), the window buttons and the local country filter,
// the bands, counts and next-up block, and the stand-in's faults.
#include <QtTest>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/news/econ_calendar_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/fault_rows.h"
#include "core/palette.h"
#include "widgets/stat_ribbon.h"

using namespace functions::news;

namespace {

// Returns the value of the first parameter with this key as text. A missing key gives an empty
// string, so it fails a comparison with any of the dates or limits expected below.
QString param(const QueryParams& params, const QString& key)
{
    for (const auto& [k, v] : params)
        if (k == key) return v.toString();
    return QString();
}

// Dates are counted from the application's own clock and worked out on each call, so the
// expectations move with the day of the run. day(-7) is the ISO date one week back.
QString day(int offset) { return app_clock::today().addDays(offset).toString(Qt::ISODate); }

QString ribbon_value(StatRibbon* ribbon, const QString& key)
{
    for (const auto& [k, v] : ribbon->cells())
        if (k == key) return v;
    return QStringLiteral("<none>");
}

// Bands and releases share one model, so section rows are skipped here. The size of the result is
// therefore the number of releases shown, which the counts on the panel are compared with.
QStringList data_rows(const BoardModel* model, int column)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        if (!model->is_section(r)) out << model->index(r, column).data().toString();
    return out;
}

// Takes the band titles from column 0 in board order. Two equal lists mean the same bands in the
// same sequence, which is how the test proves that a board was restored.
QStringList bands(const BoardModel* model)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->is_section(r)) out << model->index(r, 0).data().toString();
    return out;
}

// Buttons are found by their exact text, and a label that matches none clicks nothing. In Qt,
// click() emits clicked even for a button that is already checked, so this can also ask for the
// current window again.
void click_range(EconCalendarPanel* p, const QString& label)
{
    for (QAbstractButton* b : find_named<QButtonGroup>(*p, "range_group")->buttons())
        if (b->text() == label) b->click();
}

}  // namespace

// The slots share one running server through fx_. The slots up to event_text_and_printed() call
// the eco functions directly on literals. The later ones open a panel, wait for its status line to
// settle, and then compare the board, ribbon, side blocks and last request with each other.
class TestEconCalendarPanel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(fx_.start()); }
    // QVERIFY leaves its slot on failure, so a failing fault row never reaches its own
    // clear_faults(). This call removes what such a row left set.
    void cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

    void surprise_data();
    void surprise();
    void stamps_data();
    void stamps();
    void countdown_data();
    void countdown();
    void event_text_and_printed();
    void window_and_country_filter();
    void unknown_country_stays();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
};

// The surprise is actual minus forecast in the printed unit: 187K against 175K gives +12.00, not
// 12000. The K suffix has to be on both sides, in either case, whereas a percent sign may face a
// plain number: 3.1% against 3 gives +0.10.
void TestEconCalendarPanel::surprise_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("forecast");
    QTest::addColumn<QString>("expected");
    QTest::newRow("thousands") << "187K" << "175K" << "+12.00";
    QTest::newRow("percent") << "3.1%" << "3.0%" << "+0.10";
    QTest::newRow("percent against thousands") << "3.1%" << "175K" << "—";
    QTest::newRow("suffix case") << "175k" << "170K" << "+5.00";
    QTest::newRow("grouping commas") << "1,200" << "1,150" << "+50.00";
    // A release that meets its forecast still has a surprise. It is zero with a plus sign, unlike
    // the dash of a pair that can't be compared.
    QTest::newRow("in line") << "2.0" << "2.0" << "+0.00";
    QTest::newRow("miss") << "-0.3%" << "0.1%" << "-0.40";
    QTest::newRow("percent against plain") << "3.1%" << "3" << "+0.10";
    QTest::newRow("empty actual") << "" << "3.0%" << "—";
    QTest::newRow("words") << "n/a" << "3.0%" << "—";
    // The text overflows a double. Such a figure has to end as a dash, not as an infinite
    // surprise.
    QTest::newRow("not finite") << "1e999" << "1" << "—";
    QTest::newRow("nan") << "nan" << "1" << "—";
}

void TestEconCalendarPanel::surprise()
{
    QFETCH(QString, actual);
    QFETCH(QString, forecast);
    QFETCH(QString, expected);
    // A missing surprise is handed on as an invalid QVariant, so the text and colour helpers both
    // have to cope with one.
    const std::optional<double> s = eco::surprise(actual, forecast);
    QCOMPARE(eco::surprise_text(s ? QVariant(*s) : QVariant()), expected);
    const QString colour = eco::surprise_colour(s ? QVariant(*s) : QVariant()).toString();
    // Zero falls on the green side, so the "in line" row expects green. Muted is kept for a
    // surprise that doesn't exist.
    QCOMPARE(colour, !s ? MUTED : (*s >= 0 ? UP_GREEN : DOWN_RED));
}

// The first two rows differ only in the trailing Z and expect the same result, because a stamp
// without an offset is read as UTC.
void TestEconCalendarPanel::stamps_data()
{
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("time");
    QTest::newRow("no offset is UTC") << "2026-12-15T13:30:00" << "2026-12-15  TUESDAY" << "13:30";
    QTest::newRow("Z") << "2026-12-15T13:30:00Z" << "2026-12-15  TUESDAY" << "13:30";
    // An offset is converted: the band and the time are the UTC ones, across midnight too.
    QTest::newRow("offset east") << "2026-12-15T08:00:00+01:00" << "2026-12-15  TUESDAY" << "07:00";
    // 00:30 at two hours east of UTC is 22:30 on the day before, so the release moves from
    // Tuesday's band to Monday's.
    QTest::newRow("offset crosses midnight") << "2026-12-15T00:30:00+02:00" << "2026-12-14  MONDAY" << "22:30";
    // The opposite case: 21:00 at five hours west is 02:00 on the next day, and the release moves
    // forward a band.
    QTest::newRow("offset west") << "2026-12-15T21:00:00-05:00" << "2026-12-16  WEDNESDAY" << "02:00";
    QTest::newRow("milliseconds") << "2026-12-15T13:30:00.000Z" << "2026-12-15  TUESDAY" << "13:30";
    QTest::newRow("date alone") << "2026-12-15" << "2026-12-15  TUESDAY" << "00:00";
    // Text that is no stamp becomes the title of its band, so the row isn't lost. Its time is a
    // dash, and it has no instant to count down to.
    QTest::newRow("garbage keeps its text") << "soon" << "soon" << "—";
    QTest::newRow("empty") << "" << "—" << "—";
}

void TestEconCalendarPanel::stamps()
{
    QFETCH(QString, stamp);
    QFETCH(QString, day);
    QFETCH(QString, time);
    // The second argument is the day taken as today. A date far from those in the table keeps the
    // TODAY prefix out of this first comparison.
    const eco::ReleaseStamp s = eco::split_ts(stamp, QDate(2000, 1, 1));
    QCOMPARE(s.day, day);
    QCOMPARE(s.time, time);
    // The dash in the time column doubles as the flag for a stamp that couldn't be read. A bare
    // date passes as readable, since its time is 00:00.
    QCOMPARE(s.instant.has_value(), time != QStringLiteral("—"));
    // The machine's date marks its band.
    if (s.instant)
        QCOMPARE(eco::split_ts(stamp, s.instant->date()).day, QStringLiteral("TODAY · ") + day);
}

// At most two units are shown, and the remainder is cut, not rounded: 2d 4h 30m reads "in 2d 4h"
// and 90 seconds reads "in 1m". Less than a minute reads "in 0m", so a release still to come is
// never shown as awaiting its print.
void TestEconCalendarPanel::countdown_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("90 s") << qint64(90) << "in 1m";
    QTest::newRow("under a minute") << qint64(59) << "in 0m";
    QTest::newRow("3h 5m") << qint64(3 * 3600 + 5 * 60 + 20) << "in 3h 5m";
    QTest::newRow("2d 4h 30m") << qint64(2 * 86400 + 4 * 3600 + 30 * 60) << "in 2d 4h";
    QTest::newRow("a minute past") << qint64(-60) << "awaiting print";
}

void TestEconCalendarPanel::countdown()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, expected);
    // The function is given its current time as an argument, so a fixed UTC instant makes the
    // results independent of the clock.
    const QDateTime now(QDate(2026, 12, 15), QTime(12, 0), QTimeZone::utc());
    QCOMPARE(eco::countdown(now.addSecs(seconds), now), expected);
    QCOMPARE(eco::countdown(std::nullopt, now), QStringLiteral("—"));
}

// The two events share name and period and differ only in comparison. Their texts must differ too,
// or two separate releases would look like a duplicate on the board.
void TestEconCalendarPanel::event_text_and_printed()
{
    EconomicEvent yoy;
    yoy.event = QStringLiteral("CPI");
    yoy.comparison = QStringLiteral("yoy");
    yoy.period = QStringLiteral("Nov");
    EconomicEvent mom = yoy;
    mom.comparison = QStringLiteral("mom");
    QCOMPARE(eco::event_text(yoy), QStringLiteral("CPI · yoy · Nov"));
    QVERIFY(eco::event_text(yoy) != eco::event_text(mom));
    // With all parts empty the text is a single dash, without stray separators.
    QCOMPARE(eco::event_text(EconomicEvent{}), QStringLiteral("—"));
    // A printed figure of "0" counts as released, so the test is for text being present, not for a
    // value other than zero. mom was copied before this line and still has no actual.
    yoy.actual = QStringLiteral("0");
    QVERIFY(eco::released(yoy));
    QVERIFY(!eco::released(mom));

    // Figures come as text or numbers; any other type, or a text member of another type, is
    // no answer the board reads.
    for (const char* ok : {R"({"ts": "2026-12-15T13:30:00Z", "actual": 3.1, "forecast": "3%", "previous": null})",
                           R"({"ts": null, "country": null})"})
        QVERIFY2(eco::well_formed(Json::parse(ok)), ok);
    // The accepted answers above show that members may be null or absent. Here a single member has
    // a wrong type in each object, and the last answer is an array where an object is needed.
    for (const char* bad : {R"({"ts": 0})", R"({"country": 1})", R"({"actual": true})", R"({"forecast": []})", "[]"})
        QVERIFY2(!eco::well_formed(Json::parse(bad)), bad);
}

// Follows one panel through its life: opened with a country argument, checked against its own
// counts, refiltered without a request, then reloaded through the window buttons. The order
// matters, since us, all and us_bands from the first window are compared again after the filter
// has been changed.
void TestEconCalendarPanel::window_and_country_filter()
{
    auto p = fx_.open<EconCalendarPanel>({}, {.args = {QStringLiteral("us")}, .size = {1500, 900}});
    QComboBox* country_box = find_named<QComboBox>(*p, "country_box");
    BoardModel* board_model = find_named<BoardModel>(*p, "board_model");
    StatRibbon* stat_ribbon = find_named<StatRibbon>(*p, "statRibbon");
    QLabel* next_time_label = find_named<QLabel>(*p, "next_time_label");
    // Checked before the answer is waited for: the lower-case argument is already in the combo, in
    // capitals, while the load is still under way.
    QCOMPARE(country_box->currentText(), QStringLiteral("US"));
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()), 15000);
    // The opening window runs from one week back to two weeks ahead.
    QCOMPARE(param(p->last_params(), QStringLiteral("from")), day(-7));
    QCOMPARE(param(p->last_params(), QStringLiteral("to")), day(14));
    QCOMPARE(param(p->last_params(), QStringLiteral("limit")), QStringLiteral("2000"));
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));

    // Only US rows; each band counts its own rows; the counts agree with the rows.
    const QStringList us = data_rows(board_model, 1);
    QVERIFY(!us.isEmpty());
    QCOMPARE(QSet<QString>(us.begin(), us.end()), QSet<QString>{QStringLiteral("US")});
    int in_band = 0;
    QString stat;
    // The loop goes one step past the last row so that the final band is checked by the same
    // branch as the others. With bands at rows 0 and 3, the step at 3 finds two releases counted
    // and expects "2 releases"; a band of one expects "1 release". Row 0 has no band before it to
    // check.
    for (int r = 0; r <= board_model->rowCount(); ++r) {
        if (r == board_model->rowCount() || board_model->is_section(r)) {
            if (r > 0) QCOMPARE(stat, QStringLiteral("%1 release%2").arg(in_band).arg(in_band == 1 ? "" : "s"));
            if (r < board_model->rowCount()) {
                // A band carries its count in the last column. It is read after the previous band
                // has been compared, because stat still holds that band's text until here.
                stat = board_model->index(r, board_model->columnCount() - 1).data().toString();
                in_band = 0;
            }
        } else {
            ++in_band;
        }
    }
    const QStringList actuals = data_rows(board_model, 3);
    // A dash in the actual column means not yet printed, and the rest are reported. With 30 rows
    // and 18 dashes, 12 are reported and 18 upcoming.
    const int reported = int(actuals.size() - actuals.count(QStringLiteral("—")));
    QCOMPARE(p->status_label()->text(), QStringLiteral("%1 releases · %2 with actuals").arg(us.size()).arg(reported));
    QCOMPARE(kv_value(*find_named<SectionBox>(*p, "window_block"), QStringLiteral("Releases")), QString::number(us.size()));
    QCOMPARE(kv_value(*find_named<SectionBox>(*p, "window_block"), QStringLiteral("Reported")), QString::number(reported));
    QCOMPARE(ribbon_value(stat_ribbon, QStringLiteral("SPAN")), QStringLiteral("%1 → %2").arg(day(-7), day(14)));
    QCOMPARE(ribbon_value(stat_ribbon, QStringLiteral("COUNTRY")), QStringLiteral("US"));
    QCOMPARE(ribbon_value(stat_ribbon, QStringLiteral("UPCOMING")), QString::number(us.size() - reported));
    // Two weeks ahead always holds releases still to come.
    QVERIFY(find_named<QLabel>(*p, "next_event_label")->text().startsWith(QStringLiteral("US  ")));
    // The next release is one without an actual, and its time may already have passed. The label
    // then says that the print is awaited in place of a countdown, so both endings are right.
    QVERIFY2(next_time_label->text().contains(QStringLiteral(" UTC · in ")) ||
                 next_time_label->text().endsWith(QStringLiteral("awaiting print")),
             qPrintable(next_time_label->text()));
    const QString export_text = p->export_content().value_or(QString());
    QVERIFY(export_text.contains(QStringLiteral("Time (UTC)")) && export_text.contains(bands(board_model).front()));

    // The country filter is local: no request, and coming back restores the same board.
    const QStringList us_bands = bands(board_model);
    country_box->setCurrentText(QStringLiteral("all"));
    // This is checked at once, without waiting. A request would have left the status line
    // unsettled at this point.
    QVERIFY(load_settled(p->status_label()));
    const int all = int(data_rows(board_model, 1).size());
    QVERIFY(all > us.size());
    // More than three entries means that the combo lists other countries besides "all" and "US",
    // even though the panel was opened on one country.
    QVERIFY(country_box->count() > 3);
    // With no country chosen, the shown and loaded counts are the same number, so one argument
    // fills both places.
    QCOMPARE(ribbon_value(stat_ribbon, QStringLiteral("SHOWN")), QStringLiteral("%1 of %1").arg(all));
    country_box->setCurrentText(QStringLiteral("US"));
    QCOMPARE(bands(board_model), us_bands);
    QCOMPARE(ribbon_value(stat_ribbon, QStringLiteral("SHOWN")), QStringLiteral("%1 of %2").arg(us.size()).arg(all));

    // Window buttons reload, the checked one too.
    click_range(p.get(), QStringLiteral("today"));
    // The parameters can be compared straight after the click, before the answer arrives. Today is
    // a window that starts and ends on the same date.
    QCOMPARE(param(p->last_params(), QStringLiteral("from")), day(0));
    QCOMPARE(param(p->last_params(), QStringLiteral("to")), day(0));
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()), 15000);
    // A day without releases has no bands, and the loop then has nothing to compare.
    for (const QString& band : bands(board_model)) QVERIFY2(band.startsWith(QStringLiteral("TODAY · ")), qPrintable(band));
    click_range(p.get(), QStringLiteral("+1M"));
    QCOMPARE(param(p->last_params(), QStringLiteral("from")), day(-7));
    // The month ahead is a fixed 31 days, whatever the calendar month, and the start stays one
    // week back.
    QCOMPARE(param(p->last_params(), QStringLiteral("to")), day(31));
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()), 15000);
    click_range(p.get(), QStringLiteral("+1M"));
    QVERIFY(!load_settled(p->status_label()));  // asked again
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()), 15000);
    QCOMPARE(ribbon_value(stat_ribbon, QStringLiteral("WINDOW")), QStringLiteral("+1M"));
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("eco_panel_US")));
}

// Covers a country that no loaded release has. The choice must stay visible in the combo, because
// falling back to "all" would show rows that weren't asked for.
void TestEconCalendarPanel::unknown_country_stays()
{
    auto p = fx_.open<EconCalendarPanel>({}, {.args = {QStringLiteral("zz")}});
    QComboBox* country_box = find_named<QComboBox>(*p, "country_box");
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()), 15000);
    // Zero rows also means no bands: a day whose releases are all filtered out leaves no empty
    // heading behind.
    QCOMPARE(find_named<BoardModel>(*p, "board_model")->rowCount(), 0);
    QCOMPARE(country_box->currentText(), QStringLiteral("ZZ"));
    QCOMPARE(country_box->itemText(country_box->count() - 1), QStringLiteral("ZZ"));
    QVERIFY(ribbon_value(find_named<StatRibbon>(*p, "statRibbon"), QStringLiteral("SHOWN")).startsWith(QStringLiteral("0 of ")));
    // The total must not be zero. That shows that releases were loaded and the filter hid them, as
    // opposed to an empty answer.
    QVERIFY(ribbon_value(find_named<StatRibbon>(*p, "statRibbon"), QStringLiteral("SHOWN")) != QLatin1String("0 of 0"));
    QCOMPARE(p->status_label()->text(), QStringLiteral("0 releases · 0 with actuals"));
    QCOMPARE(find_named<QLabel>(*p, "next_time_label")->text(), QStringLiteral("every release in the window has printed"));
    p->reload();
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()), 15000);
    // A second answer, again without this country, must not drop the choice.
    QCOMPARE(country_box->currentText(), QStringLiteral("ZZ"));
}

void TestEconCalendarPanel::server_faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // The shared helper supplies the fault rows, and this test gives the wording expected for an
    // answer with members of the wrong type.
    add_fault_rows("", {.wrong_types = "malformed ECO answer"});
}

void TestEconCalendarPanel::server_faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    // A client of its own lets this test lower the timeouts, so that a stalled answer ends within
    // the wait below, without changing the fixture's client. It is declared before the panel that
    // refers to it and is therefore destroyed after it.
    ApiClient api(fx_.server().base_url(), fx_.token());
    api.set_timeouts_for_testing(3.0, 2.0);
    EconCalendarPanel p(api);
    BoardModel* board_model = find_named<BoardModel>(p, "board_model");
    p.resize(1200, 700);
    p.show();
    p.set_context(std::nullopt, {});
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p.status_label()), 15000);
    QVERIFY(!PanelFixture::error_coloured(p.status_label()));
    // A good load has to come first. Without rows on the board, the check that a failed load keeps
    // them would prove nothing. The number includes the bands.
    const int before = board_model->rowCount();
    QVERIFY(before > 0);

    QVERIFY(fx_.fault(QStringLiteral("/v1/events/economic"), kind));
    p.reload();
    QTRY_VERIFY2_WITH_TIMEOUT(load_settled(p.status_label()) && p.status_label()->text().contains(status),
                              qPrintable(p.status_label()->text()), 15000);
    QVERIFY(PanelFixture::error_coloured(p.status_label()));
    QCOMPARE(board_model->rowCount(), before);  // the board keeps what it showed
    // A local refilter does not write over the failure of the current load.
    find_named<QComboBox>(p, "country_box")->setCurrentText(QStringLiteral("US"));
    // The filter still works on the rows kept from the last good answer: fewer are left once the
    // other countries are hidden.
    QVERIFY(board_model->rowCount() < before);
    QVERIFY(p.status_label()->text().contains(status));
    QVERIFY(PanelFixture::error_coloured(p.status_label()));

    QVERIFY(fx_.clear_faults());
    // The fault is lifted before the click, since the click sends the new request. A window button
    // has to bring the panel back from a failure just as reload() would.
    click_range(&p, QStringLiteral("-1W..+2W"));
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p.status_label()), 15000);
    QVERIFY2(!PanelFixture::error_coloured(p.status_label()), qPrintable(p.status_label()->text()));
    QVERIFY(p.status_label()->text().endsWith(QStringLiteral("with actuals")));
}

QTEST_MAIN(TestEconCalendarPanel)
#include "test_econ_calendar_panel.moc"
