// NI against the real stand-in: the topic ranking route's checks and its agreement with the
// archive, the board, ribbon and status, the window and topic arguments, the cut, topic
// selection with its volume and headlines, and the stand-in's faults on the ranking and on a
// topic's volume.
#include <QtTest>

#include <QComboBox>
#include <QDate>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSpinBox>
#include <QTableView>
#include <QUrl>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/news/ni_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/fault_rows.h"
#include "core/palette.h"
#include "widgets/blocks.h"
#include "widgets/dual_axis_chart.h"
#include "widgets/plot/plot_items.h"

using namespace functions::news;
using Json = nlohmann::ordered_json;

namespace {

// A negative count gives a day ahead: day_back(-1) is tomorrow, which the "future from" row uses.
// The day comes from app_clock, the same clock the expected dates elsewhere in these tests are
// taken from.
QString day_back(int days) { return app_clock::today().addDays(-days).toString(Qt::ISODate); }

// Selects through the view's selection model instead of a simulated click, so the row need not be
// scrolled into sight. The index is taken from board_model itself, so the view has to show that
// model directly: Qt ignores an index that belongs to another model.
void select_row(NiPanel& ni, int row)
{
    find_named<QTableView>(ni, "board_view")->selectionModel()->setCurrentIndex(find_named<BoardModel>(ni, "board_model")->index(row, 0),
                                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The entry is used without a check, so the row must exist. Callers first wait until the board or
// the headlines of a topic have loaded.
QString tag_at(NiPanel& ni, int row) { return find_named<BoardModel>(ni, "board_model")->entry_at(row)->value(QStringLiteral("tag")).toString(); }

// The topic the panel shows, as its dock title names it ("NI {tag}"); empty without one.
QString shown_topic(const NiPanel& ni) { return ni.display_title().mid(3); }

// isHidden() tells whether the widget itself was hidden, whatever the state of its parents.
// isVisible() would also be false whenever a parent is not on screen.
bool rail_shown(const NiPanel& ni) { return !find_named<QWidget>(ni, "railContent")->isHidden(); }

}  // namespace

// All tests share one server through fx_, and an injected fault stays on that server until it is
// cleared. cleanupTestCase runs once, after the last test, so a test that injects a fault also
// clears it before it ends; otherwise the next test would meet it.
class TestNiPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(fx_.start()); }
    void cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

    void route_checks_its_query_data();
    void route_checks_its_query();
    void route_agrees_with_the_archive();
    void rows_and_ribbon_data();
    void rows_and_ribbon();
    void arguments_data();
    void arguments();
    void selecting_a_topic();
    void the_cut();
    void ranking_faults_data();
    void ranking_faults();
    void topic_part_fails_once();

private:
    // Any status but 200 becomes a null Json, so a refused request shows up in the caller as
    // missing values. Indexing that null with "articles" gives a size of 0, which then fails the
    // comparison of counts instead of throwing.
    Json get(const QString& path)
    {
        const ServerProcess::Reply reply = fx_.server().call("GET", path, {}, fx_.token());
        return reply.status == 200 ? Json::parse(reply.body.toStdString()) : Json();
    }

    PanelFixture fx_;
};

// The refused rows sit just outside the accepted ranges: a cut of 0 and of 10001, a limit of 0, a
// start one day ahead. The cut of 10000 itself is accepted, and the_cut() relies on that. 1e999
// exceeds the range of a double, so it must not slip through as infinity.
void TestNiPanel::route_checks_its_query_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("plain") << "/v1/news/tags?from=" + day_back(90) + "&min_count=25&limit=120" << 200;
    QTest::newRow("defaults") << "/v1/news/tags" << 200;
    QTest::newRow("cut 0") << "/v1/news/tags?min_count=0" << 422;
    QTest::newRow("cut too high") << "/v1/news/tags?min_count=10001" << 422;
    QTest::newRow("cut not a number") << "/v1/news/tags?min_count=1e999" << 422;
    QTest::newRow("limit 0") << "/v1/news/tags?limit=0" << 422;
    QTest::newRow("future from") << "/v1/news/tags?from=" + day_back(-1) << 422;
}

void TestNiPanel::route_checks_its_query()
{
    QFETCH(QString, path);
    QTEST(fx_.server().call("GET", path, {}, fx_.token()).status, "status");
    // The same path without a token must give 401 on every row, the malformed ones included. This
    // pins the order of the route's checks: the token comes before the query, so a caller without
    // one never sees a 422.
    QCOMPARE(fx_.server().call("GET", path, {}, QString()).status, 401);
}

void TestNiPanel::route_agrees_with_the_archive()
{
    const QString from = day_back(7);
    // A week with a cut of 3 keeps the counts small enough to be checked against the article list
    // below, and still ranks more than five topics.
    const NewsTagsPayload p = read_news_tags(get(QStringLiteral("/v1/news/tags?from=%1&min_count=3&limit=40").arg(from)));
    QCOMPARE(p.from, from);
    QCOMPARE(p.to, app_clock::today().toString(Qt::ISODate));
    QVERIFY(p.tags.size() > 5 && p.tags.size() <= 40);
    const NewsTagVocabulary& v = p.vocabulary;
    QVERIFY(v.ranked && v.below_threshold && v.distinct_tags && v.taggings && v.articles && v.tagged_articles);
    // The cut splits the vocabulary in two with nothing left over: if 30 tags are ranked and 170
    // lie below, the distinct tags must be 200.
    QCOMPARE(*v.ranked + *v.below_threshold, *v.distinct_tags);
    // Taggings count pairs of article and tag, so articles with several tags push them above the
    // number of tagged articles. The first comparison is strict as well, so the archive must hold
    // some articles without a tag.
    QVERIFY(*v.tagged_articles < *v.articles && *v.taggings > *v.tagged_articles);
    // Starting at the largest value lets the first row pass whatever its count. After that each
    // count may equal the one before but not exceed it, so ties are allowed in the ranking.
    qint64 previous = std::numeric_limits<qint64>::max();
    for (const NewsTagEntry& t : p.tags) {
        QVERIFY(!t.tag.isEmpty() && t.articles && *t.articles >= 3 && *t.articles <= previous);
        QVERIFY(t.scored && t.negative && *t.negative <= *t.scored && *t.scored <= *t.articles);
        previous = *t.articles;
    }

    // A topic's count is the archive's, in the news list and in its daily volume alike.
    const NewsTagEntry& top = p.tags.front();
    // A tag is free text and may hold spaces or an ampersand, which would break the query string
    // if sent as they are.
    const QString tag = QString::fromUtf8(QUrl::toPercentEncoding(top.tag));
    // The list returns at most 500 articles, so this equality can hold only while the top topic of
    // the week has no more than that.
    QCOMPARE(qint64(get(QStringLiteral("/v1/news?tag=%1&since=%2&limit=500").arg(tag, from))["articles"].size()), *top.articles);
    const NewsTrendPayload trend = read_news_trend(get(QStringLiteral("/v1/news/trend?tag=%1&from=%2").arg(tag, from)));
    QCOMPARE(trend.totals.articles, top.articles);
    QVERIFY(!trend.vendor.available);

    // Over a quarter most of the vocabulary stays below the usual cut.
    const NewsTagVocabulary quarter = read_news_tags(get(QStringLiteral("/v1/news/tags?from=%1").arg(day_back(90)))).vocabulary;
    QVERIFY(quarter.ranked && quarter.below_threshold);
    QVERIFY2(*quarter.below_threshold > *quarter.ranked, "the vocabulary is mostly tail");
}

void TestNiPanel::rows_and_ribbon_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("share");
    QTest::addColumn<QString>("tone");
    QTest::addColumn<QString>("vs");
    QTest::addColumn<QString>("tagged");
    // Worked through: 1234 of 10000 taggings is 12.34%, shown as 12.3%. The tone 0.7 less the
    // baseline 0.75 gives -0.05. 700 of 800 articles is 87.5%, rounded to 88%.
    QTest::newRow("share one decimal") << R"({"tags":[{"tag":"ai","articles":1234,"negative":3,"avg_polarity":0.7,"scored":1000}],
        "vocabulary":{"taggings":10000,"articles":800,"tagged_articles":700},"baseline":{"avg_polarity":0.75,"negative":9,"scored":700}})"
                                       << "12.3%" << "+0.70" << "-0.05" << "700 (88%)";
    // With zero taggings and zero articles the shares have no divisor, so a dash appears instead
    // of 0% or a division by zero. The null polarity leaves both tone columns without a value.
    QTest::newRow("no taggings") << R"({"tags":[{"tag":"ai","articles":5,"avg_polarity":null}],"vocabulary":{"taggings":0,"articles":0}})"
                                 << "—" << "—" << "—" << "—";
    // Numbers sent as strings count as absent. "nan", "inf" and "1e999" would turn into non-finite
    // values if the reader converted text to numbers.
    QTest::newRow("mistyped") << R"({"tags":[{"tag":"m-a","articles":"x","avg_polarity":"nan"}],"vocabulary":{"taggings":"1e999"},
        "baseline":{"avg_polarity":"inf"}})" << "—" << "—" << "—" << "—";
}

void TestNiPanel::rows_and_ribbon()
{
    QFETCH(QString, json);
    const NewsTagsPayload p = read_news_tags(Json::parse(json.toStdString()));
    // The mistyped row is still one entry: bad fields blank their cells but do not drop the topic.
    QCOMPARE(p.tags.size(), 1);
    // This panel is given no context and loads nothing. It only lends its board model, whose
    // columns format the cells: 2 is the share, 4 the tone and 5 the tone against the baseline.
    NiPanel panel(fx_.api());
    find_named<BoardModel>(panel, "board_model")->set_rows(ni_board_rows(p));
    BoardModel* m = find_named<BoardModel>(panel, "board_model");
    QTEST(m->data(m->index(0, 2)).toString(), "share");
    QTEST(m->data(m->index(0, 4)).toString(), "tone");
    QTEST(m->data(m->index(0, 5)).toString(), "vs");
    const StatItems ribbon = ni_ribbon(p);
    QCOMPARE(ribbon.size(), 9);
    QTEST(ribbon[3].value.toString(), "tagged");
    QVERIFY(ribbon[2].value.toString() != QStringLiteral("—"));  // a missing count prints as 0
}

void TestNiPanel::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("topic");  // empty: the first row
    QTest::newRow("default") << QStringList{} << "3M" << "";
    QTest::newRow("1Y") << QStringList{"1Y"} << "1Y" << "";
    // Arguments arrive in upper case while the ranked tags here are lower case, so matching
    // ignores case and the title must show the tag as the ranking spells it.
    QTest::newRow("topic") << QStringList{"AI"} << "3M" << "ai";
    QTest::newRow("window and topic") << QStringList{"6M", "M-A"} << "6M" << "m-a";
    // A topic the ranking does not hold falls back to the first row instead of leaving the panel
    // without one.
    QTest::newRow("unranked topic") << QStringList{"NOSUCHTOPIC"} << "3M" << "";
}

void TestNiPanel::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, topic);
    auto ni = fx_.open<NiPanel>(QStringLiteral("EQNR:OL"), {.args = args, .size = {1500, 900}});
    QVERIFY(ni);
    QVERIFY(!ni->security());  // a security given with the command is dropped
    QTEST(find_named<QComboBox>(*ni, "window_box")->currentText(), "window");
    QCOMPARE(find_named<QSpinBox>(*ni, "min_box")->value(), NiPanel::DEFAULT_MIN_COUNT);
    // Headlines and volume are separate requests and may finish in either order. Waiting for both
    // keeps the checks below from reading a half-filled panel.
    QVERIFY(fx_.wait_painted(*ni, [&] { return find_named<BoardModel>(*ni, "headline_model")->rowCount() > 0 && find_named<DualAxisChart>(*ni, "chart")->left_bar_count() > 0; }));
    const int window_days = find_named<QComboBox>(*ni, "window_box")->currentData().toInt();
    QCOMPARE(ribbon_value(*ni, QStringLiteral("from")), app_clock::today().addDays(-window_days).toString(Qt::ISODate));
    // The first row is known only after the ranking has loaded, so the expected topic is worked
    // out here and not in the data table.
    const QString expected = topic.isEmpty() ? tag_at(*ni, 0) : topic;
    QCOMPARE(ni->display_title(), QStringLiteral("NI ") + expected);
    // The topic asked for is the board's selection, and nothing is left to pick on a later load.
    const int selected = find_named<QTableView>(*ni, "board_view")->selectionModel()->currentIndex().row();
    QVERIFY(selected >= 0);
    QCOMPARE(tag_at(*ni, selected), expected);
    QVERIFY(rail_shown(*ni) && !find_named<SectionBox>(*ni, "volume_box")->isHidden());
    QCOMPARE(find_named<SectionBox>(*ni, "volume_box")->title_text(), QStringLiteral("DAILY VOLUME — %1").arg(expected.toUpper()));
    QVERIFY(find_named<BoardModel>(*ni, "headline_model")->rowCount() <= NiPanel::HEADLINE_ROWS);
    const QString status = ni->status_label()->text();
    // The 25 in this text is the default cut checked above through DEFAULT_MIN_COUNT; a new
    // default needs a new text here. The ending matters too: a failed topic part is appended after
    // it, so this also shows that both parts loaded.
    QVERIFY2(status.contains(QStringLiteral(" topics at ≥ 25 articles · ")) && status.endsWith(QLatin1String("distinct tags below the cut")),
             qPrintable(status));
    QCOMPARE(find_named<StatRibbon>(*ni, "statRibbon")->cells().size(), 9);
    QVERIFY(ni->export_content().value_or(QString()).startsWith(QLatin1String("Topic,Articles,Share")));
}

void TestNiPanel::selecting_a_topic()
{
    auto ni = fx_.open<NiPanel>(QString(), {.args = {QStringLiteral("1M")}});
    BoardModel* headline_model = find_named<BoardModel>(*ni, "headline_model");
    QVERIFY(fx_.wait_painted(*ni, [&] { return headline_model->rowCount() > 0 && find_named<DualAxisChart>(*ni, "chart")->left_bar_count() > 0; }));
    QList<QUrl> opened;
    // Replacing the opener records the link and keeps the test from starting a browser. Returning
    // true reports that the link was opened.
    ni->opener = [&](const QUrl& url) {
        opened << url;
        return true;
    };
    ni->open_headline(0);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.front().scheme(), QStringLiteral("https"));
    ni->open_headline(headline_model->rowCount());  // past the table: nothing
    QCOMPARE(opened.size(), 1);

    const QString second = tag_at(*ni, 1);
    // Kept to recognise the change of topic later: the row count alone could be the same for both
    // topics. It needs the two topics to have different newest stories.
    const QString first_headline = headline_model->entry_at(0)->value(QStringLiteral("title")).toString();
    QSignalSpy titles(ni.get(), &Panel::title_changed);
    select_row(*ni, 1);
    QCOMPARE(shown_topic(*ni), second);
    // Checked without waiting, since the title changes within the selection itself and not when
    // the answers arrive. Exactly one signal means the title is not announced a second time.
    QCOMPARE(titles.size(), 1);
    QCOMPARE(titles.front().front().toString(), QStringLiteral("NI ") + second);
    QCOMPARE(find_named<SectionBox>(*ni, "headline_box")->title_text(), QStringLiteral("NEWEST HEADLINES — %1").arg(second.toUpper()));
    QTRY_VERIFY_WITH_TIMEOUT(headline_model->rowCount() > 0 &&
                                 headline_model->entry_at(0)->value(QStringLiteral("title")).toString() != first_headline,
                             15000);

    // A reload keeps the topic and asks for its parts again.
    ni->reload();
    QTRY_VERIFY_WITH_TIMEOUT(ni->status_label()->text().endsWith(QLatin1String("below the cut")), 15000);
    QCOMPARE(shown_topic(*ni), second);
    QCOMPARE(find_named<QTableView>(*ni, "board_view")->selectionModel()->currentIndex().row(), 1);
}

void TestNiPanel::the_cut()
{
    auto ni = fx_.open<NiPanel>(QString(), {.args = {QStringLiteral("1W")}});
    QSpinBox* min_box = find_named<QSpinBox>(*ni, "min_box");
    QVERIFY(fx_.wait_painted(*ni, [&] { return find_named<BoardModel>(*ni, "board_model")->rowCount() > 0; }));
    const QString shown = ni->status_label()->text();

    // Stepping with the arrows starts no load; the end of the edit does.
    min_box->stepUp();
    QCOMPARE(ni->status_label()->text(), shown);
    min_box->setValue(10000);
    // setValue() does not emit editingFinished, which comes from the user pressing Enter or
    // leaving the box, so the test emits it to start the load.
    emit min_box->editingFinished();
    QTRY_VERIFY_WITH_TIMEOUT(find_named<BoardModel>(*ni, "board_model")->rowCount() == 0, 15000);
    QVERIFY2(ni->status_label()->text().startsWith(QStringLiteral("no topic reached 10,000 articles in this window — ")) &&
                 ni->status_label()->text().endsWith(QLatin1String(" tags exist below it")),
             qPrintable(ni->status_label()->text()));
    // With no topic left, everything that described the former one must go: rail, volume,
    // headlines, the tag in the title and the export.
    QVERIFY(!rail_shown(*ni) && find_named<SectionBox>(*ni, "volume_box")->isHidden());
    QVERIFY(shown_topic(*ni).isEmpty());
    QCOMPARE(find_named<BoardModel>(*ni, "headline_model")->rowCount(), 0);
    QCOMPARE(ni->display_title(), QStringLiteral("NI"));
    QVERIFY(!ni->export_content());
}

void TestNiPanel::ranking_faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // The helper adds the rows for both columns declared above. Only the message for an answer
    // with wrong types is the panel's own, so it is passed in.
    add_fault_rows("", {.wrong_types = "malformed topic ranking"});
}

void TestNiPanel::ranking_faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    // A client of its own takes the short timeouts, so a stalled answer fails well within the 15
    // second waits and the fixture's client keeps its settings. It is declared before the panel,
    // which refers to it and so must be destroyed first.
    ApiClient api(fx_.server().base_url(), fx_.token());
    api.set_timeouts_for_testing(3.0, 2.0);
    NiPanel ni(api);
    BoardModel* board_model = find_named<BoardModel>(ni, "board_model");
    ni.resize(1500, 900);
    ni.show();
    ni.set_context(std::nullopt, {QStringLiteral("1W")});
    QTRY_VERIFY_WITH_TIMEOUT(board_model->rowCount() > 0 && find_named<BoardModel>(ni, "headline_model")->rowCount() > 0, 15000);
    const int rows = board_model->rowCount();
    const QString topic = shown_topic(ni);
    QVERIFY(!topic.isEmpty());

    // The fault is set only after a complete load, so there is an earlier ranking and topic that
    // the failure could wrongly wipe.
    QVERIFY(fx_.fault(QStringLiteral("/v1/news/tags"), kind));
    ni.reload();
    QTRY_VERIFY2_WITH_TIMEOUT(ni.status_label()->text().contains(status), qPrintable(ni.status_label()->text()), 15000);
    QVERIFY(PanelFixture::error_coloured(ni.status_label()));
    QCOMPARE(board_model->rowCount(), rows);  // the earlier ranking and topic stay
    QCOMPARE(shown_topic(ni), topic);
    QVERIFY(find_named<QComboBox>(ni, "window_box")->isEnabled() && find_named<QSpinBox>(ni, "min_box")->isEnabled());

    QVERIFY(fx_.clear_faults());
    // Changing the window starts a load by itself, so recovery is tested without reload(). The
    // wait also asks for the new start date, 30 days back for 1M, which the earlier one-week
    // ranking cannot satisfy.
    find_named<QComboBox>(ni, "window_box")->setCurrentText(QStringLiteral("1M"));
    QTRY_VERIFY2_WITH_TIMEOUT(ribbon_value(ni, QStringLiteral("from")) == day_back(30) && ni.status_label()->text().endsWith(QLatin1String("below the cut")),
                              qPrintable(ni.status_label()->text()), 15000);
    QVERIFY(!PanelFixture::error_coloured(ni.status_label()));
}

void TestNiPanel::topic_part_fails_once()
{
    auto ni = fx_.open<NiPanel>(QString(), {.args = {QStringLiteral("1M")}});
    BoardModel* headline_model = find_named<BoardModel>(*ni, "headline_model");
    QVERIFY(fx_.wait_painted(*ni, [&] { return headline_model->rowCount() > 0 && find_named<DualAxisChart>(*ni, "chart")->left_bar_count() > 0; }));
    // Only the volume route fails. The ranking and the headlines still answer, so the error is
    // added to the normal status line instead of replacing it.
    QVERIFY(fx_.fault(QStringLiteral("/v1/news/trend"), QStringLiteral("500")));
    select_row(*ni, 1);
    QTRY_VERIFY_WITH_TIMEOUT(ni->status_label()->text().contains(QStringLiteral(" · trend: ")), 15000);
    // New headlines: a reset, or rows changed in place when their count and kinds are the same.
    QSignalSpy reset(headline_model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(headline_model, &QAbstractItemModel::dataChanged);
    select_row(*ni, 2);
    QTRY_VERIFY_WITH_TIMEOUT(reset.size() + changed.size() > 0, 15000);
    const QString text = ni->status_label()->text();
    QVERIFY2(text.endsWith(QStringLiteral(" · trend: 500: injected fault")), qPrintable(text));
    // Two topics in a row have failed by now. The second message must take the place of the first
    // and not be appended to it.
    QCOMPARE(text.count(QLatin1String("trend: ")), 1);
    QVERIFY(PanelFixture::error_coloured(ni->status_label()));
    QCOMPARE(find_named<DualAxisChart>(*ni, "chart")->left_bar_count(), 1);  // the chart keeps what it showed

    QVERIFY(fx_.clear_faults());
    // Clearing the fault changes nothing on screen by itself; the reload asks for the volume again
    // and so removes the message and its colour.
    ni->reload();
    QTRY_VERIFY_WITH_TIMEOUT(ni->status_label()->text().endsWith(QLatin1String("below the cut")), 15000);
    QVERIFY(!PanelFixture::error_coloured(ni->status_label()));
}

// Widgets need the QApplication that this macro creates. The include after it brings in the
// meta-object code for the Q_OBJECT class, which is declared in this source file and not in a
// header.
QTEST_MAIN(TestNiPanel)
#include "test_ni_panel.moc"
