// REC and the US dashboard recipe it shares with LABR and LIQ: the rows, bands, rail and
// ribbon on series handed to the loader (the Sahm trigger at its edge, the recession dating,
// the inversion counts, one-point, gapped, future-dated and stale series, the presets waiting
// on their legs, the drill-down, the answers of one pass drawn once); then against the stand-in: every series with its shading,
// and the fault switch on the latest and observation paths with a clean reload afterwards.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include "core/palette.h"
#include "dashboard_handed.h"
#include "functions/macro/rec_panel.h"
#include "support/client/detached_panel.h"
#include "support/fault_rows.h"
#include "widgets/board_model.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"

using namespace functions::macro;
using Json = nlohmann::ordered_json;

namespace {

// Monthly prints on the first of the month, the newest one month back.
DatedValues monthly(const std::vector<double>& values)
{
    DatedValues out;
    const QDate newest(today().year(), today().month(), 1);
    // The last value falls on the first of the current month and each earlier one a month before
    // the next: of three values, the first goes back two months. The difference is taken as
    // unsigned and made an int before the minus sign, as negating an unsigned number would wrap
    // around.
    for (std::size_t i = 0; i < values.size(); ++i)
        out.push_back({newest.addMonths(-int(values.size() - 1 - i)), values[i]});
    return out;
}

// The board row (not a band) whose name is `name`.
QVariantMap row_named(const Panel* p, const QString& name)
{
    const BoardModel* m = find_named<BoardModel>(p, "board");
    // entry_at() gives nothing for a band, so bands are passed over.
    for (int r = 0; r < m->rowCount(); ++r)
        if (const auto e = m->entry_at(r); e && e->value(QStringLiteral("name")).toString() == name) return e->map();
    // An empty map makes a missing row look like one without any fields, so a caller that checks
    // for an absent field should know that the row exists.
    return {};
}

QString cell(const Panel* p, const QString& name, const QString& column)
{
    const BoardModel* m = find_named<BoardModel>(p, "board");
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data().toString() == name)
            for (int c = 0; c < m->columnCount(); ++c)
                if (m->headerData(c, Qt::Horizontal).toString() == column) return m->index(r, c).data().toString();
    return QStringLiteral("<none>");
}

bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

}  // namespace

class TestRecPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    void init() { QVERIFY(fx_.clear_faults()); }
    void sahm_trigger_data();
    void sahm_trigger();
    void recession_dating_data();
    void recession_dating();
    void curve_inversion_data();
    void curve_inversion();
    void board_cells_and_status();
    void presets_wait_for_their_legs();
    void answers_of_one_pass_draw_once();
    void loads_from_the_stand_in();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
};

// The expected colours are given separately for the rail and the ribbon, because the two part ways
// when nothing is stored.
void TestRecPanel::sahm_trigger_data()
{
    QTest::addColumn<DatedValues>("sahm");
    QTest::addColumn<QString>("triggered");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("ribbon");
    QTest::addColumn<QString>("ribbon_colour");
    // The trigger is inclusive: 0.5 itself already counts, while 0.49 doesn't.
    QTest::newRow("at the trigger") << monthly({0.3, 0.5}) << "yes" << DOWN_RED << "+0.50pp" << DOWN_RED;
    QTest::newRow("just below") << monthly({0.3, 0.49}) << "no" << UP_GREEN << "+0.49pp" << UP_GREEN;
    // Without data the rail shows a dim dash, but the ribbon's dash keeps the green of a trigger
    // that hasn't fired.
    QTest::newRow("not stored") << DatedValues{} << "\u2014" << AMBER_DIM << "\u2014" << UP_GREEN;
}

void TestRecPanel::sahm_trigger()
{
    QFETCH(DatedValues, sahm);
    auto p = handed<RecPanel>(fx_);
    // The row for a series that isn't stored hands over an empty list, so the panel sees an answer
    // without points.
    hand(*p, QStringLiteral("US.SAHM"), sahm);
    QFETCH(QString, triggered);
    QFETCH(QString, colour);
    QCOMPARE(rail_value(p.get(), "sahm_box", QStringLiteral("Triggered")), triggered);
    QCOMPARE(rail_colour(p.get(), "sahm_box", QStringLiteral("Triggered")), colour);
    // The threshold is a fixed text and is there whether or not the series has data.
    QCOMPARE(rail_value(p.get(), "sahm_box", QStringLiteral("Trigger")), QStringLiteral("0.50 pp"));
    QFETCH(QString, ribbon);
    QFETCH(QString, ribbon_colour);
    // Compared as an optional pair, so a missing ribbon cell fails the check and isn't
    // dereferenced.
    QCOMPARE(ribbon_cell(p.get(), QStringLiteral("Sahm")), std::make_optional(std::make_pair(ribbon, ribbon_colour)));
}

void TestRecPanel::recession_dating_data()
{
    // The daily indicator as values on consecutive days ending today.
    QTest::addColumn<std::vector<double>>("flags");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("ended");   // "<none>" when the row is left out
    QTest::addColumn<QString>("months");
    QTest::addColumn<int>("stored");
    QTest::newRow("one run still open") << std::vector<double>{0, 0, 1, 1} << "IN RECESSION" << "<none>" << "<none>" << 1;
    // The 200 zeros are only the length. recession_dating() writes the two runs into them, and
    // "first zero" stands for a date worked out there.
    QTest::newRow("closed run, then an open one") << std::vector<double>(200, 0.0) << "IN RECESSION" << "first zero" << "5" << 2;
    // The run covers the second and third of five days, so it ended yesterday and no full month
    // has passed.
    QTest::newRow("closed run only") << std::vector<double>{0, 1, 1, 0, 0} << "expansion" << "first zero" << "0" << 1;
    // Zeros alone mean an expansion with no recession stored. That is a different state from the
    // next row, where nothing is known and the state is a dash.
    QTest::newRow("never in recession") << std::vector<double>{0, 0, 0} << "expansion" << "<none>" << "<none>" << 0;
    QTest::newRow("not stored") << std::vector<double>{} << "\u2014" << "<none>" << "<none>" << 0;
}

void TestRecPanel::recession_dating()
{
    QFETCH(std::vector<double>, flags);
    QFETCH(QString, state);
    QFETCH(QString, ended);
    QFETCH(QString, months);
    QFETCH(int, stored);
    // The tag is a plain char pointer. Wrapping the literal in a QByteArray compares the text and
    // not the addresses.
    if (QTest::currentDataTag() == QByteArray("closed run, then an open one")) {
        // On days 10-19, off from day 20, on again over the last 30 of 200: 150 days since.
        for (int i = 10; i < 20; ++i) flags[i] = 1;
        for (int i = 170; i < 200; ++i) flags[i] = 1;
    }
    DatedValues values;
    // The last flag falls on today, so a run that reaches the end of the list is still open.
    for (std::size_t i = 0; i < flags.size(); ++i) values.push_back({today().addDays(-int(flags.size() - 1 - i)), flags[i]});
    auto p = handed<RecPanel>(fx_);
    // An empty list isn't handed at all, which leaves the panel as it is before any answer for
    // this key.
    if (!flags.empty()) hand(*p, macro::RECESSION_KEY, values);
    QCOMPARE(rail_value(p.get(), "nber_box", QStringLiteral("NBER state")), state);
    QCOMPARE(rail_colour(p.get(), "nber_box", QStringLiteral("NBER state")),
             state == QLatin1String("IN RECESSION") ? DOWN_RED : state == QLatin1String("expansion") ? UP_GREEN : AMBER_DIM);
    // Starts at 1 because it looks one day back. It has no bound of its own and relies on each row
    // marked "first zero" having a 1 followed by a 0. In the long row it stops at day 20, the end
    // of the closed run, as the second run hasn't ended.
    if (ended == QLatin1String("first zero")) {
        // The first day at 0 after the first run.
        std::size_t at = 1;
        while (!(flags[at] == 0.0 && flags[at - 1] == 1.0)) ++at;
        ended = values[at].first.toString(Qt::ISODate);
    }
    QCOMPARE(rail_value(p.get(), "nber_box", QStringLiteral("Last one ended")), ended);
    QCOMPARE(rail_value(p.get(), "nber_box", QStringLiteral("Months since")), months);
    QCOMPARE(rail_value(p.get(), "nber_box", QStringLiteral("Recessions stored")), QString::number(stored));
    // This is the first day of the indicator's history, whatever its value, and not the start of
    // the first recession. Without history the row is left out.
    QCOMPARE(rail_value(p.get(), "nber_box", QStringLiteral("Dating from")),
             values.empty() ? QStringLiteral("<none>") : values.front().first.toString(Qt::ISODate));
    QCOMPARE(ribbon_cell(p.get(), QStringLiteral("recessions"))->first, QString::number(stored));
    // The bands follow the dating, an open run reaching the newest stored day; the box only
    // takes them off and puts them back.
    auto* chart = find_named<MultiLineChart>(p.get(), "chart");
    // The preset shown at the start draws these two spreads and waits until both are there, so
    // they are handed before the bands on the chart are counted.
    hand(*p, RecPanel::SPREAD_10Y3M, monthly({1, 2}));
    hand(*p, RecPanel::SPREAD_10Y2Y, monthly({1, 2}));
    QCOMPARE(int(chart->shading_spans().size()), stored);
    if (state == QLatin1String("IN RECESSION"))
        QCOMPARE(chart->shading_spans().back().second, double(QDate(1970, 1, 1).daysTo(today())) * 86400.0);
    find_named<QCheckBox>(p.get(), "shading_box")->setChecked(false);
    QVERIFY(chart->shading_spans().empty());
    find_named<QCheckBox>(p.get(), "shading_box")->setChecked(true);
    // The bands come back in full from the stored dating, with nothing handed again.
    QCOMPARE(int(chart->shading_spans().size()), stored);
    QVERIFY(p->status_label()->text().endsWith(QStringLiteral("%1 recessions shaded").arg(stored)));
}

// Two results are told apart: how many prints were below zero in the last twelve months, and when
// the present unbroken run began. The second exists only while the newest print is below zero.
void TestRecPanel::curve_inversion_data()
{
    // Daily prints ending today, one a day.
    QTest::addColumn<std::vector<double>>("spread");
    QTest::addColumn<int>("inverted");
    QTest::addColumn<QString>("start");
    // Two prints are below zero, but the newest is exactly 0, which isn't an inversion, so no
    // episode is under way.
    QTest::newRow("newest exactly zero") << std::vector<double>{-0.2, -0.1, 0.0} << 2 << "not inverted";
    // All three negative prints count. The episode starts after the zero, at -0.2, which is
    // yesterday because the last value is today's.
    QTest::newRow("a zero breaks the run") << std::vector<double>{-0.3, 0.0, -0.2, -0.1} << 3 << "yesterday";
    QTest::newRow("positive") << std::vector<double>{0.4, 0.5} << 0 << "not inverted";
    QTest::newRow("nothing stored") << std::vector<double>{} << 0 << "not inverted";
}

void TestRecPanel::curve_inversion()
{
    QFETCH(std::vector<double>, spread);
    QFETCH(int, inverted);
    QFETCH(QString, start);
    DatedValues values;
    for (std::size_t i = 0; i < spread.size(); ++i) values.push_back({today().addDays(-int(spread.size() - 1 - i)), spread[i]});
    // An inverted print more than a year before the newest is not counted.
    if (!values.empty()) values.insert(values.begin(), {today().addDays(-400), -1.0});
    auto p = handed<RecPanel>(fx_);
    if (!spread.empty()) hand(*p, RecPanel::SPREAD_10Y3M, values);
    // The data row holds a word, and the date is filled in here from the same today() that dated
    // the prints.
    if (start == QLatin1String("yesterday")) start = today().addDays(-1).toString(Qt::ISODate);
    // The two methods are checked first, then the rail and the ribbon, which have to show the same
    // results.
    QCOMPARE(p->inverted_days(), inverted);
    QCOMPARE(p->inversion_start().value_or(QStringLiteral("not inverted")), start);
    QCOMPARE(rail_value(p.get(), "inversion_box", QStringLiteral("Inverted prints, 12m")), QString::number(inverted));
    QCOMPARE(rail_value(p.get(), "inversion_box", QStringLiteral("Current episode from")), start);
    QCOMPARE(ribbon_cell(p.get(), QStringLiteral("inverted 12m"))->first, QStringLiteral("%1 prints").arg(inverted));
}

// Four of the nine series get data, each with a different oddity, so that one board shows how
// every column deals with it. The rest stay without data. The status line is then read twice,
// before and after a failure.
void TestRecPanel::board_cells_and_status()
{
    auto p = handed<RecPanel>(fx_);
    hand_latest(*p, Json::parse(R"([{"key": "US.PERMITS", "stale": true}, {"key": "US.SAHM", "stale": false}])"));
    // One point; a monthly series with no print near a month before its newest; a print dated
    // in the future; a stale series a year old.
    hand(*p, QStringLiteral("US.GDPNOW"), {{today().addDays(-10), 2.345}});
    const QDate first(today().year(), today().month(), 1);
    // The print before the newest is three months old, too far for a one-month change, so that
    // column is a dash. The twelve-month change has its print: 0.45 - 0.1 = +0.35.
    hand(*p, QStringLiteral("US.SAHM"), {{first.addMonths(-12), 0.1}, {first.addMonths(-3), 0.2}, {first, 0.45}});
    // The two prints are 31 days apart, near enough to a month, so the change is 160250.5 - 159000
    // = +1,250.50.
    hand(*p, QStringLiteral("US.PAYROLLS"), {{today().addDays(-28), 159000}, {today().addDays(3), 160250.5}});
    hand(*p, QStringLiteral("US.PERMITS"), {{today().addYears(-1).addDays(-5), 1400}, {today().addYears(-1).addDays(26), 1450}});

    QCOMPARE(cell(p.get(), QStringLiteral("GDPNow nowcast"), QStringLiteral("Latest")), QStringLiteral("2.35"));
    QCOMPARE(cell(p.get(), QStringLiteral("GDPNow nowcast"), QStringLiteral("Unit")), QStringLiteral("% saar"));
    // One point has nothing before it, so both changes are dashes, and it is too little for the
    // history column as well.
    QCOMPARE(cell(p.get(), QStringLiteral("GDPNow nowcast"), QStringLiteral("\u0394prev")), QStringLiteral("\u2014"));
    QCOMPARE(cell(p.get(), QStringLiteral("GDPNow nowcast"), QStringLiteral("\u039412m")), QStringLiteral("\u2014"));
    QCOMPARE(cell(p.get(), QStringLiteral("GDPNow nowcast"), QStringLiteral("History")), QStringLiteral("\u2014"));
    QCOMPARE(cell(p.get(), QStringLiteral("GDPNow nowcast"), QStringLiteral("Age")), QStringLiteral("10d"));
    QCOMPARE(cell(p.get(), QStringLiteral("Sahm rule (current data)"), QStringLiteral("\u0394prev")), QStringLiteral("\u2014"));
    QCOMPARE(cell(p.get(), QStringLiteral("Sahm rule (current data)"), QStringLiteral("\u039412m")), QStringLiteral("+0.35"));
    QCOMPARE(cell(p.get(), QStringLiteral("Nonfarm payrolls"), QStringLiteral("Latest")), QStringLiteral("160,250.50"));
    QCOMPARE(cell(p.get(), QStringLiteral("Nonfarm payrolls"), QStringLiteral("\u0394prev")), QStringLiteral("+1,250.50"));
    // A newest print dated after today gives its distance as days ahead, not as a negative age.
    QCOMPARE(cell(p.get(), QStringLiteral("Nonfarm payrolls"), QStringLiteral("Age")), QStringLiteral("3d ahead"));
    const QString permits_date = today().addYears(-1).addDays(26).toString(Qt::ISODate);
    // The mark stands beside the date of the series that the latest answer calls stale.
    QCOMPARE(cell(p.get(), QStringLiteral("Building permits"), QStringLiteral("As of")), permits_date + QStringLiteral(" \u26a0"));
    QCOMPARE(cell(p.get(), QStringLiteral("Building permits"), QStringLiteral("Age")),
             QStringLiteral("%1d").arg(today().addYears(-1).addDays(26).daysTo(today())));
    // A series without data: its name and unit, dashes, no drill-down.
    QCOMPARE(cell(p.get(), QStringLiteral("10-year minus 2-year"), QStringLiteral("Unit")), QStringLiteral("%"));
    QCOMPARE(cell(p.get(), QStringLiteral("10-year minus 2-year"), QStringLiteral("Latest")), QStringLiteral("\u2014"));
    // Without a command in its entry, a double-click on the row has nothing to send.
    QVERIFY(!row_named(p.get(), QStringLiteral("10-year minus 2-year")).contains(QStringLiteral("command")));

    // Bands count their live rows.
    const BoardModel* m = find_named<BoardModel>(p.get(), "board");
    // A band is an ordinary model row with its title in the first column and its count in the
    // last.
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("RECESSION SIGNALS"));
    QCOMPARE(m->index(0, m->columnCount() - 1).data().toString(), QStringLiteral("1/4"));
    // Payrolls, permits and GDPNow fill this band, and the Sahm rule is the one live row of the
    // first. Together they make the 4 of 4/9 in the status line.
    QCOMPARE(m->index(8, m->columnCount() - 1).data().toString(), QStringLiteral("3/3"));
    QCOMPARE(p->status_label()->text(),
             QStringLiteral("1 stale \u00b7 4/9 series with history \u00b7 0 recessions shaded"));
    QVERIFY(!error_tone(*p));

    // Double-click drills from a series row with data, never from a band.
    QSignalSpy commands(p.get(), &Panel::command_requested);
    auto* view = find_named<QTableView>(p.get(), "board_view");
    // Emitting the view's signal stands in for the mouse. Row 0 is a band and has to stay silent,
    // so the single command counted below comes from row 1.
    emit view->doubleClicked(m->index(0, 0));
    emit view->doubleClicked(m->index(1, 0));
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands.at(0).at(0).toString(), QStringLiteral("ECWB US.SAHM"));

    // A failed part is listed once, after the coverage, in the error colour.
    hand_failure(*p, QStringLiteral("US.RECPROB"), ApiError{503, QStringLiteral("down")});
    // The same failure is handed twice to show that it isn't listed a second time.
    hand_failure(*p, QStringLiteral("US.RECPROB"), ApiError{503, QStringLiteral("down")});
    QCOMPARE(p->status_label()->text(),
             QStringLiteral("1 stale \u00b7 4/9 series with history \u00b7 US.RECPROB: 503: down \u00b7 0 recessions shaded"));
    QVERIFY(error_tone(*p));
}

// A preset draws nothing until all its legs have points. Until then its note ends with the reason,
// and loading, stored empty and failed are kept apart.
void TestRecPanel::presets_wait_for_their_legs()
{
    auto p = handed<RecPanel>(fx_);
    auto* chart = find_named<MultiLineChart>(p.get(), "chart");
    auto* note = find_named<ElidedLabel>(p.get(), "chartNote");
    auto* presets = find_named<QComboBox>(p.get(), "preset_box");
    QCOMPARE(presets->count(), 5);
    const QString spreads = QStringLiteral("below zero is an inversion; the 10Y\u22123M leg is the one the literature dates from");
    // One leg still loading, one stored empty, one failed: the note says which, no line drawn.
    hand(*p, RecPanel::SPREAD_10Y3M, monthly({1.0, 0.5}));
    // The 10Y2Y leg hasn't answered yet, so the one leg that is there isn't drawn by itself.
    QCOMPARE(note->text(), spreads + QStringLiteral(" \u00b7 loading\u2026"));
    QCOMPARE(chart->series_count(), 0);
    // An answer without observations ends the waiting: the note changes from loading to naming the
    // series that has nothing stored.
    hand_answer(*p, RecPanel::SPREAD_10Y2Y, Json{{"observations", Json::array()}});
    QCOMPARE(note->text(), spreads + QStringLiteral(" \u00b7 no US.SPREAD.10Y2Y stored"));
    presets->setCurrentIndex(3);
    hand_failure(*p, QStringLiteral("US.GDPNOW"), ApiError{500, QStringLiteral("boom")});
    // Preset 3 needs US.GDPNOW, so its failure shows in this note. The empty spread leg belongs to
    // another preset and isn't mentioned.
    QVERIFY2(note->text().endsWith(QStringLiteral(" \u00b7 US.GDPNOW failed")), qPrintable(note->text()));
    QCOMPARE(chart->series_count(), 0);
    // Once the legs are there the preset draws them; switching presets requests nothing.
    hand(*p, QStringLiteral("US.GDPNOW"), monthly({1.0, 2.0, 3.0}));
    // A good answer after the failure clears it and draws the line in the same step.
    QCOMPARE(chart->series_count(), 1);
    QVERIFY(!note->text().contains(QStringLiteral(" \u00b7 ")));
    // Handed while another preset is on show. The points are kept, and the switch on the next line
    // draws them.
    hand(*p, RecPanel::SPREAD_10Y2Y, monthly({-0.2, 0.1}));
    presets->setCurrentIndex(0);
    QCOMPARE(chart->series_count(), 2);
    QCOMPARE(note->text(), spreads);
}

void TestRecPanel::answers_of_one_pass_draw_once()
{
    auto p = handed<RecPanel>(fx_);
    const BoardModel* m = find_named<BoardModel>(p.get(), "board");
    // A redraw may reach the view as a model reset or as a data change, so both are counted and
    // their sum is compared.
    QSignalSpy resets(m, &QAbstractItemModel::modelReset);
    QSignalSpy changes(m, &QAbstractItemModel::dataChanged);
    // Three answers in one pass, the last a newer answer for a key already handed: nothing is
    // drawn until the loop runs, then the panel is drawn once, from the last of them.
    p->loader()._obs_arrived(QStringLiteral("US.GDPNOW"), observations({{today().addDays(-10), 1.0}}));
    p->loader()._obs_arrived(QStringLiteral("US.SAHM"), observations(monthly({0.3, 0.5})));
    // The second answer for this key has to replace the first: 2.5, three days old, and not 1.0,
    // ten days old.
    p->loader()._obs_arrived(QStringLiteral("US.GDPNOW"), observations({{today().addDays(-3), 2.5}}));
    QCOMPARE(resets.size() + changes.size(), 0);
    // Drawing still to be done counts as unsettled. Otherwise a wait on settled() could return
    // while the board still shows old values.
    QVERIFY(!p->settled());
    drawn();
    // One signal for three answers and two series: the redraw covers the whole board at once.
    QCOMPARE(resets.size() + changes.size(), 1);
    QCOMPARE(cell(p.get(), QStringLiteral("GDPNow nowcast"), QStringLiteral("Latest")), QStringLiteral("2.50"));
    QCOMPARE(cell(p.get(), QStringLiteral("GDPNow nowcast"), QStringLiteral("Age")), QStringLiteral("3d"));
    QCOMPARE(rail_value(p.get(), "sahm_box", QStringLiteral("Triggered")), QStringLiteral("yes"));
}

void TestRecPanel::loads_from_the_stand_in()
{
    auto p = fx_.open<RecPanel>(QString(), {.args = {}, .size = {1500, 900}});
    QVERIFY(p);
    QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }, 30000));
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    // The stand-in's probability feed is overdue; the recession periods are its own.
    QVERIFY2(p->status_label()->text().startsWith(QStringLiteral("1 stale \u00b7 ")), qPrintable(p->status_label()->text()));
    // The coverage is shown only while some series lacks history. With all of them stored the text
    // is left out, unlike the 4/9 of the handed panel.
    QVERIFY(!p->status_label()->text().contains(QStringLiteral("series with history")));
    // The count is read from the loader, and the chart and the status line have to agree with it.
    // Only the lower limit of 3 is fixed.
    const int spans = int(p->loader().recession_spans().size());
    QVERIFY(spans >= 3);
    QVERIFY(p->status_label()->text().endsWith(QStringLiteral("%1 recessions shaded").arg(spans)));
    // The status line gives just a count, so each series is checked here and a missing one is
    // named by its key.
    for (const QString& key : p->keys()) QVERIFY2(!p->points(key).empty(), qPrintable(key));
    QVERIFY(cell(p.get(), QStringLiteral("Recession probability (Chauvet\u2013Piger)"), QStringLiteral("As of")).endsWith(QStringLiteral(" \u26a0")));
    auto* chart = find_named<MultiLineChart>(p.get(), "chart");
    QCOMPARE(chart->series_count(), 2);
    QCOMPARE(int(chart->shading_spans().size()), spans);
    QCOMPARE(rail_value(p.get(), "nber_box", QStringLiteral("NBER state")), QStringLiteral("expansion"));
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("rec")));

    // A reload starts empty and ends where it was.
    QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
    // The chart pointer taken before the reload is used again after it, so the panel has to keep
    // the same chart and only refill it.
    QTRY_VERIFY_WITH_TIMEOUT(p->settled(), 30000);
    QCOMPARE(int(chart->shading_spans().size()), spans);
}

// Faults on one series' observations and on the latest request are expected to read alike: the
// failed part, a colon and the reason.
void TestRecPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("piece");
    const QString series = QStringLiteral("/v1/macro/series/US.GDPNOW/observations");
    add_fault_rows("series", {.wrong_types = "US.GDPNOW: unexpected answer", .lead = "US.GDPNOW: ", .path = series}, series);
    QTest::newRow("latest 500") << "/v1/macro/latest" << "500" << "latest: 500: injected fault";
    QTest::newRow("latest wrong types") << "/v1/macro/latest" << "wrong_types" << "latest: unexpected answer";
}

void TestRecPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, piece);
    // Set before the panel is opened, because opening it sends the requests.
    QVERIFY(fx_.fault(path, kind));
    auto p = fx_.open<RecPanel>(QString(), {});
    QVERIFY(p);
    QTRY_VERIFY_WITH_TIMEOUT(p->settled(), 30000);
    QVERIFY2(p->status_label()->text().contains(piece), qPrintable(p->status_label()->text()));
    // The error colour goes with a single failed part, even though the other series have arrived.
    QVERIFY(error_tone(*p));
    // Everything else arrived and shows; the controls stay usable.
    QVERIFY(!p->points(RecPanel::SPREAD_10Y3M).empty());
    QVERIFY(find_named<QPushButton>(p.get(), "reload_button")->isEnabled());
    QVERIFY(find_named<QComboBox>(p.get(), "preset_box")->isEnabled());

    QVERIFY(fx_.clear_faults());
    QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
    // The panel was settled before the click too, so the wait also asks for an empty error list.
    QTRY_VERIFY_WITH_TIMEOUT(p->settled() && p->loader().errors.isEmpty(), 30000);
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    // With the faulted series stored as well, nothing is missing and the coverage text disappears
    // again.
    QVERIFY(!p->status_label()->text().contains(QStringLiteral("series with history")));
}

QTEST_MAIN(TestRecPanel)
#include "test_rec_panel.moc"
