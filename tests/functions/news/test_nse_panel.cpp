// NSE against the real stand-in: the archive search's phrases and exclusions, the query of a
// page, the search on opening, paging with "more", the fields, and the stand-in's faults.
#include <QtTest>

#include <QDate>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/news/nse_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"

using namespace functions::news;
using Json = nlohmann::ordered_json;

namespace {

QString param(const QueryParams& params, const QString& key)
{
    for (const auto& [k, v] : params)
        if (k == key) return v.toString();
    return QStringLiteral("<none>");
}

}  // namespace

// The server and its metadata are fetched once and shared by all tests. Faults stay on the server
// until cleared, and cleanupTestCase runs only after the last test, so server_faults() clears its
// own on each row.
class TestNsePanel : public QObject {
    Q_OBJECT
private slots:
    // The metadata is set on the client before any panel opens. If a check fails here, Qt Test
    // runs none of the tests.
    void initTestCase()
    {
        QVERIFY(fx_.start());
        const ServerProcess::Reply meta = fx_.server().call("GET", QStringLiteral("/v1/meta"), {}, fx_.token());
        QCOMPARE(meta.status, 200);
        meta_ = Json::parse(meta.body.toStdString());
        fx_.api().set_meta(meta_);
    }
    void cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

    void search_terms_data();
    void search_terms();
    void params_data();
    void params();
    void opens_waiting_or_searching();
    void pages_with_more();
    void server_faults_data();
    void server_faults();

private:
    QList<NewsArticle> search(const QString& q)
    {
        // The date is filled in before the query is appended. The encoded query holds sequences
        // such as %22 for a quote, which arg() would otherwise take for place markers. Encoding
        // keeps quotes, spaces and semicolons intact on their way to the route.
        const ServerProcess::Reply r = fx_.server().call(
            "GET",
            // The last half year: within the limit for a company's name, which the archive holds hundreds of.
            QStringLiteral("/v1/news?limit=500&since=%1&q=").arg(app_clock::today().addDays(-180).toString(Qt::ISODate)) +
                QString::fromLatin1(QUrl::toPercentEncoding(q)),
            {}, fx_.token());
        return r.status == 200 ? read_news(Json::parse(r.body.toStdString())) : QList<NewsArticle>{};
    }

    PanelFixture fx_;
    Json meta_;
};

// Each text in "present" must occur in every title found, and no text in "absent" in any of them.
// A quoted phrase is one text, so its words must stand together and in order.
void TestNsePanel::search_terms_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("words") << "equinor shares" << QStringList{"equinor", "shares"} << QStringList{};
    QTest::newRow("phrase") << "\"capital markets day\"" << QStringList{"capital markets day"} << QStringList{};
    QTest::newRow("exclusion") << "equinor -shares" << QStringList{"equinor"} << QStringList{"shares"};
    QTest::newRow("excluded phrase") << "equinor -\"capital markets\"" << QStringList{"equinor"} << QStringList{"capital markets"};
    QTest::newRow("sql text is only text") << "'; DROP TABLE users; --" << QStringList{"'; drop"} << QStringList{};
}

void TestNsePanel::search_terms()
{
    QFETCH(QString, query);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const QList<NewsArticle> found = search(query);
    // The SQL row may find nothing, so only the others must have matches. If it does find stories,
    // their titles still have to contain the typed text.
    if (QTest::currentDataTag() != QLatin1String("sql text is only text")) QVERIFY(!found.isEmpty());
    for (const NewsArticle& a : found) {
        for (const QString& p : present) QVERIFY2(a.title.contains(p, Qt::CaseInsensitive), qPrintable(a.title));
        for (const QString& x : absent) QVERIFY2(!a.title.contains(x, Qt::CaseInsensitive), qPrintable(a.title));
    }
    // Searching the first word alone must find more, which shows that the exclusion really removed
    // stories: "equinor -shares" is compared with "equinor". This works because each row with an
    // exclusion begins with a plain word.
    if (!absent.isEmpty()) QVERIFY(search(query.section(QLatin1Char(' '), 0, 0)).size() > found.size());
}

void TestNsePanel::params_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("market");
    QTest::addColumn<QString>("since");
    QTest::addColumn<QString>("symbols");
    QTest::addColumn<QString>("sent_market");
    // Blanks around the day are trimmed, the symbol is put in upper case with its colon turned
    // into a dot, and the market "all" means no filter, so it is not sent.
    QTest::newRow("iso day, colon symbol") << " 2026-03-01 " << "aapl:us" << "all" << "2026-03-01" << "AAPL.US" << "<none>";
    // A day without leading zeros is not accepted as a date and no "since" goes out. The empty
    // symbol is left out as well, while a real market passes unchanged.
    QTest::newRow("no leading zeros") << "2026-3-1" << "" << "OL" << "<none>" << "<none>" << "OL";
}

void TestNsePanel::params()
{
    QFETCH(QString, from);
    QFETCH(QString, symbol);
    QFETCH(QString, market);
    // The offset counts stories, not pages: with 100 to a page, 200 asks for the third one. Outer
    // blanks of the query are trimmed, the quotes inside it stay, and the empty end date is not
    // sent.
    const QueryParams p = nse_params(QStringLiteral("  OPEC \"rate cut\" "), from, QString(), symbol, market, 200);
    QCOMPARE(param(p, "q"), QStringLiteral("OPEC \"rate cut\""));
    QCOMPARE(param(p, "limit"), QStringLiteral("100"));
    QCOMPARE(param(p, "offset"), QStringLiteral("200"));
    QCOMPARE(param(p, "to"), QStringLiteral("<none>"));
    QTEST(param(p, "since"), "since");
    QTEST(param(p, "symbols"), "symbols");
    QTEST(param(p, "market"), "sent_market");
}

void TestNsePanel::opens_waiting_or_searching()
{
    auto waiting = fx_.open<NsePanel>(QString(), {});
    QCOMPARE(waiting->status_label()->text(), NsePanel::PROMPT);
    QVERIFY(waiting->status_label()->text() != QStringLiteral("searching…") && !find_named<QPushButton>(*waiting, "more_button")->isEnabled());

    // An argument becomes the query and is searched at once, without run_search(). The security
    // given alongside it is dropped, so it does not narrow the search.
    auto nse = fx_.open<NsePanel>(QStringLiteral("EQNR:OL"), {.args = {QStringLiteral("EQUINOR")}});
    BoardModel* board_model = find_named<BoardModel>(*nse, "board_model");
    QVERIFY(!nse->security());
    QCOMPARE(nse->display_title(), QStringLiteral("NSE EQUINOR"));
    QVERIFY(fx_.wait_painted(*nse, [&] { return nse->status_label()->text() != QStringLiteral("searching…") && board_model->rowCount() > 0; }));
    QVERIFY(nse->status_label()->text().contains(QLatin1String(" matches")));
    // Column 1 holds the title. The query was typed in upper case, so the comparison ignores case.
    for (int r = 0; r < board_model->rowCount(); ++r)
        QVERIFY(board_model->data(board_model->index(r, 1)).toString().contains(QLatin1String("Equinor"), Qt::CaseInsensitive));

    QList<QUrl> opened;
    nse->opener = [&](const QUrl& u) {
        opened << u;
        return true;
    };
    nse->open_article(0);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.front().scheme(), QStringLiteral("https"));
    QPushButton* copy_link = find_named<QPushButton>(*nse, "copy_link_button");
    QVERIFY(copy_link->isHidden());
    // No browser could be started: the status line says so and "copy link" offers the link,
    // the one the browser was asked for.
    nse->opener = [](const QUrl&) { return false; };
    nse->open_article(0);
    QVERIFY(nse->status_label()->text().startsWith(QStringLiteral("no web browser could be started for this story")));
    QVERIFY(!copy_link->isHidden());
    copy_link->click();
    QCOMPARE(nse->status_label()->text(), QStringLiteral("link copied: %1").arg(opened.front().toString()));
    QVERIFY(copy_link->isHidden());

    // Words that match nothing must empty the list: the stories of the earlier search may not stay
    // under a "no matches" status.
    find_named<QLineEdit>(*nse, "query_field")->setText(QStringLiteral("zzqqxx no such words"));
    nse->run_search();
    QTRY_COMPARE_WITH_TIMEOUT(nse->status_label()->text(), QStringLiteral("no matches in the archive"), 15000);
    QCOMPARE(board_model->rowCount(), 0);
    QVERIFY(!find_named<QPushButton>(*nse, "more_button")->isEnabled());
}

void TestNsePanel::pages_with_more()
{
    auto nse = fx_.open<NsePanel>(QString(), {});
    QPushButton* more_button = find_named<QPushButton>(*nse, "more_button");
    BoardModel* board_model = find_named<BoardModel>(*nse, "board_model");
    nse->run_search();  // no query: the whole archive, newest first
    QVERIFY(!more_button->isEnabled());  // nothing to page while the first page is on its way
    // A full page of 100 means there may be more, so the button is enabled afterwards; a shorter
    // page disables it, as the last search of this test shows.
    QVERIFY(fx_.wait_painted(*nse, [&] { return nse->status_label()->text() != QStringLiteral("searching…") && board_model->rowCount() == 100; }));
    QVERIFY(more_button->isEnabled());
    QVERIFY(nse->status_label()->text().endsWith(QStringLiteral(" — “more” pages further back")));
    const QString first_of_page_one = board_model->data(board_model->index(0, 1)).toString();

    more_button->click();
    // Checked straight after the click: the status and the button change before the answer
    // arrives, which is what blocks a second request.
    QVERIFY(nse->status_label()->text() == QStringLiteral("searching…") && !more_button->isEnabled());
    nse->load_more();  // a second press while the page is in flight asks for nothing more
    QTRY_VERIFY_WITH_TIMEOUT(nse->status_label()->text() != QStringLiteral("searching…"), 15000);
    QCOMPARE(board_model->rowCount(), 200);  // appended, no page skipped
    // The first row is unchanged, so the new page went below the old one and did not replace it.
    QCOMPARE(board_model->data(board_model->index(0, 1)).toString(), first_of_page_one);

    // Page 2 against the server's own offset 100: the same stories in the same order.
    const ServerProcess::Reply r = fx_.server().call("GET", QStringLiteral("/v1/news?limit=100&offset=100"), {}, fx_.token());
    const QList<NewsArticle> expected = read_news(Json::parse(r.body.toStdString()));
    // Rows count from 0, so the first page fills 0 to 99 and row 100 is the first story of the
    // second page.
    QCOMPARE(board_model->data(board_model->index(100, 1)).toString(), expected.front().title);

    find_named<QLineEdit>(*nse, "query_field")->setText(QStringLiteral("equinor \"capital markets day\""));  // a short page ends the paging
    nse->run_search();
    QTRY_VERIFY_WITH_TIMEOUT(nse->status_label()->text() != QStringLiteral("searching…"), 15000);
    QVERIFY(board_model->rowCount() < 100);
    QVERIFY(!more_button->isEnabled());
    QVERIFY(!nse->status_label()->text().contains(QLatin1String("more")));
}

void TestNsePanel::server_faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // The common fault kinds come from the shared helper; only the message for wrongly typed
    // answers belongs to this panel.
    add_fault_rows("", {.wrong_types = "malformed news answer"});
}

void TestNsePanel::server_faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    // The short timeouts belong on a separate client, so the fixture's stays as it was. Metadata
    // is held per client and has to be set again here.
    ApiClient api(fx_.server().base_url(), fx_.token());
    api.set_timeouts_for_testing(3.0, 2.0);
    api.set_meta(meta_);
    NsePanel nse(api);
    BoardModel* board_model = find_named<BoardModel>(nse, "board_model");
    QPushButton* more_button = find_named<QPushButton>(nse, "more_button");
    nse.resize(1500, 900);
    nse.show();
    nse.set_context(std::nullopt, {});
    nse.run_search();
    QTRY_VERIFY_WITH_TIMEOUT(board_model->rowCount() == 100 && more_button->isEnabled(), 15000);

    // The fault comes after a full first page, so there is a list to keep and a next page to ask
    // for.
    QVERIFY(fx_.fault(QStringLiteral("/v1/news"), kind));
    nse.load_more();  // a failed page keeps the list, and "more" asks for the same page again
    QTRY_VERIFY2_WITH_TIMEOUT(nse.status_label()->text().contains(status), qPrintable(nse.status_label()->text()), 15000);
    QVERIFY(PanelFixture::error_coloured(nse.status_label()));
    QCOMPARE(board_model->rowCount(), 100);
    QVERIFY(more_button->isEnabled() && find_named<QLineEdit>(nse, "query_field")->isEnabled());

    QVERIFY(fx_.clear_faults());
    more_button->click();
    // Exactly one page is added to the 100 rows kept through the failure, and the success also
    // removes the error colour.
    QTRY_VERIFY_WITH_TIMEOUT(board_model->rowCount() == 200, 15000);
    QVERIFY(!PanelFixture::error_coloured(nse.status_label()));
}

// Supplies main() with the QApplication that the panels need. The generated meta-object code is
// included below it because the test class is declared in this source file.
QTEST_MAIN(TestNsePanel)
#include "test_nse_panel.moc"
