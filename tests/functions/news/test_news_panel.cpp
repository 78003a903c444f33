// N and CN against the real stand-in: the row, band, rail and ribbon rules on served shapes,
// the archive of the whole market and of one stock, the market combo, the held marking from
// the user's own portfolio, the double-click actions, and the stand-in's faults.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <QUrl>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "functions/news/news_panel.h"
#include "payloads/list_payloads.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/fault_rows.h"
#include "core/palette.h"
#include "widgets/stat_ribbon.h"

using namespace functions::news;
using Json = nlohmann::ordered_json;

namespace {

// The literals must be valid JSON, because parse() throws on anything else. Wrong types inside
// valid JSON are left to read_news(), which the tests of mistyped answers rely on.
QList<NewsArticle> articles_of(const char* json) { return read_news(Json::parse(json)); }

QString ribbon_value(const StatItems& items, const QString& key)
{
    for (const StatItem& i : items)
        if (i.key == key) return i.value.toString();
    return QStringLiteral("<none>");
}

// Joins the title and count of each band into one string, such as "2026-03-03=2 stories", so one
// list comparison covers titles, counts and order. A band without a count ends at the equals sign.
QStringList band_stats(const BoardEntries& rows)
{
    QStringList out;
    for (const BoardEntry& e : rows)
        if (const auto* band = std::get_if<SectionRow>(&e)) out << band->title + QLatin1Char('=') + band->stat.value_or(QString());
    return out;
}

}  // namespace

// The first tests call the row, rail and ribbon functions directly on literals. The later ones
// open panels on the shared server. meta_ holds the server's metadata, so a test that replaces it
// on the shared client can put it back.
class TestNewsPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(fx_.start());
        // The metadata has to be on the client before a panel is opened, since the market combo is
        // filled from it. The status is checked before parsing, because an error body might not be
        // JSON.
        const ServerProcess::Reply meta = fx_.server().call("GET", QStringLiteral("/v1/meta"), {}, fx_.token());
        QCOMPARE(meta.status, 200);
        meta_ = Json::parse(meta.body.toStdString());
        fx_.api().set_meta(meta_);
    }
    // Lifts a fault that a failed row left behind when it stopped before its own cleanup.
    void cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

    void split_published_data();
    void split_published();
    void bands_rails_and_ribbon();
    void empty_and_mistyped_answers_data();
    void empty_and_mistyped_answers();
    void tag_commands_data();
    void tag_commands();
    void loads_the_whole_archive_and_a_market();
    void company_news_and_held_marking();
    void double_click_actions();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
    Json meta_;
};

void TestNewsPanel::split_published_data()
{
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("time");
    // The clock time is kept as published: 09:15 at +01:00 stays 09:15. The economic calendar, by
    // contrast, converts its stamps to UTC.
    QTest::newRow("offset kept") << "2026-03-02T09:15:00+01:00" << "2026-03-02" << "09:15";
    // The seconds are cut, not rounded, so 23:59:30 stays on its own day and doesn't become
    // midnight.
    QTest::newRow("utc") << "2026-03-02T23:59:30Z" << "2026-03-02" << "23:59";
    QTest::newRow("bare date") << "2026-03-02" << "2026-03-02" << "00:00";
    QTest::newRow("empty") << "" << "—" << "—";
    // Unreadable text fills both parts, so it remains visible in the time column as well as in the
    // band title.
    QTest::newRow("garbage") << "yesterday" << "yesterday" << "yesterday";
}

void TestNewsPanel::split_published()
{
    QFETCH(QString, stamp);
    // The results take the names of the data columns, so the expected values can't be fetched
    // under those names too. QTEST compares each with its column directly.
    const auto [day, time] = functions::news::split_published(stamp);
    QTEST(day, "day");
    QTEST(time, "time");
}

void TestNewsPanel::bands_rails_and_ribbon()
{
    const QList<NewsArticle> a = articles_of(R"({"articles":[
        {"published_at":"2026-03-03T10:00:00+01:00","title":"A","symbols":["eqnr.ol","AAPL.US"],"polarity":0.5,
         "url":"https://www.reuters.com/a"},
        {"published_at":"2026-03-03T08:00:00+01:00","title":"B","symbols":["EQNR.OL"],"polarity":-0.1,
         "url":"https://reuters.com/b"},
        {"published_at":"2026-03-02T08:00:00+01:00","title":"C","symbols":[],"polarity":null,"url":""},
        {"published_at":"2026-03-01T08:00:00+01:00","title":"D","symbols":["DNB.OL"],"polarity":"x",
         "url":"javascript:void"}]})");
    const BoardEntries rows = news_rows(a);
    QCOMPARE(band_stats(rows), (QStringList{"2026-03-03=2 stories", "2026-03-02=1 story", "2026-03-01=1 story"}));

    const QSet<QString> held{QStringLiteral("EQNR.OL")};
    // Tags are counted without regard to case: "eqnr.ol" and "EQNR.OL" make one row with 2.
    // AAPL.US and DNB.OL have one mention each, and the tie puts AAPL.US first.
    const BoardEntries mentions = mention_rows(a, held);
    QCOMPARE(mentions.size(), 3);
    const BoardRow top = std::get<BoardRow>(mentions.front());
    QCOMPARE(top.value("symbol").toString(), QStringLiteral("EQNR.OL"));
    QCOMPARE(top.value("count").toString(), QStringLiteral("2"));
    QCOMPARE(top.value("held").toString(), QStringLiteral("held"));
    QCOMPARE(std::get<BoardRow>(mentions[1]).value("symbol").toString(), QStringLiteral("AAPL.US"));  // ties by text
    QCOMPARE(std::get<BoardRow>(mentions[1]).value("held").toString(), QStringLiteral("—"));

    const BoardEntries sources = source_rows(a);
    QCOMPARE(std::get<BoardRow>(sources.front()).value("source").toString(), QStringLiteral("reuters.com"));
    QCOMPARE(std::get<BoardRow>(sources.front()).value("count").toString(), QStringLiteral("2"));
    QCOMPARE(std::get<BoardRow>(sources[1]).value("source").toString(), QStringLiteral("—"));  // no link, no web link
    QCOMPARE(std::get<BoardRow>(sources[1]).value("count").toString(), QStringLiteral("2"));

    const StatItems ribbon = news_ribbon(a, held, QStringLiteral("all"));
    QCOMPARE(ribbon.size(), 9);
    QCOMPARE(ribbon_value(ribbon, "as of"), QStringLiteral("2026-03-03"));
    QCOMPARE(ribbon_value(ribbon, "oldest"), QStringLiteral("2026-03-01"));
    // C is the story without a symbol, which leaves 3 of 4.
    QCOMPARE(ribbon_value(ribbon, "tagged"), QStringLiteral("3/4"));
    QCOMPARE(ribbon_value(ribbon, "held"), QStringLiteral("2 stories"));
    // The dash row counts as a source here: reuters.com and the dash make 2.
    QCOMPARE(ribbon_value(ribbon, "sources"), QStringLiteral("2"));
    // The mean runs over scored stories only: (0.5 - 0.1) / 2 = 0.20. Dividing by all four would
    // give 0.10, so a missing score isn't treated as zero.
    QCOMPARE(ribbon_value(ribbon, "tone"), QStringLiteral("+0.20"));
    QCOMPARE(ribbon_value(ribbon, "scored"), QStringLiteral("2/4"));
    // Without any held symbols the cell says that there are no positions. A count of zero stories
    // would suggest that positions exist but aren't in the news.
    QCOMPARE(ribbon_value(news_ribbon(a, {}, "all"), "held"), QStringLiteral("no positions"));
}

void TestNewsPanel::empty_and_mistyped_answers_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("rows");
    QTest::newRow("empty list") << R"({"articles":[]})" << 0;
    QTest::newRow("no list") << R"({})" << 0;
    // None of these elements is an object, so none becomes a story and no band is made.
    QTest::newRow("list of junk") << R"({"articles":[1,null,"x",[]]})" << 0;
    // A story whose members all have the wrong type is still kept, with those members treated as
    // missing. Two rows are expected, because its band counts as one.
    QTest::newRow("members mistyped") << R"({"articles":[{"published_at":5,"title":[],"symbols":"EQNR.OL","polarity":"inf","url":{}}]})"
                                      << 2;
}

void TestNewsPanel::empty_and_mistyped_answers()
{
    QFETCH(QString, json);
    QFETCH(int, rows);
    const QList<NewsArticle> a = read_news(Json::parse(json.toStdString()));
    QCOMPARE(news_rows(a).size(), qsizetype(rows));
    const StatItems ribbon = news_ribbon(a, {}, QStringLiteral("all"));
    if (a.isEmpty()) {
        // Figures that need at least one story become dashes. The story count itself is known and
        // stays "0".
        for (const char* key : {"as of", "oldest", "tagged", "sources", "tone", "scored"})
            QCOMPARE(ribbon_value(ribbon, key), QStringLiteral("—"));
        QCOMPARE(ribbon_value(ribbon, "stories"), QStringLiteral("0"));
    } else {
        QCOMPARE(ribbon_value(ribbon, "tone"), QStringLiteral("—"));  // a non-finite score is missing
        // The symbols came as plain text and not as a list, so the story counts as untagged,
        // though it is still one of the stories.
        QCOMPARE(ribbon_value(ribbon, "tagged"), QStringLiteral("0/1"));
    }
}

// The split is at the first dot, and later dots stay with the second part: BRK.B.US becomes
// BRK:B.US. A tag that lacks either part has no command. Since the result is a command line, a tag
// holding a space or a semicolon gives none either.
void TestNewsPanel::tag_commands_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("command");
    QTest::newRow("plain") << "EQNR.OL" << "EQNR:OL DES";
    QTest::newRow("two dots") << "BRK.B.US" << "BRK:B.US DES";
    QTest::newRow("no dot") << "EQNR" << "";
    QTest::newRow("trailing dot") << "EQNR." << "";
    QTest::newRow("injected command") << "X.OL GP;RM" << "";
}

void TestNewsPanel::tag_commands()
{
    QFETCH(QString, tag);
    QFETCH(QString, command);
    // A tag without a command gives no value, which is compared as an empty string, so the empty
    // cells in the table mean "no command".
    QCOMPARE(tag_command(tag).value_or(QString()), command);
}

void TestNewsPanel::loads_the_whole_archive_and_a_market()
{
    auto n = fx_.open<NewsPanel>(QString(), {});
    QVERIFY(n);
    BoardModel* board_model = find_named<BoardModel>(*n, "board_model");
    QComboBox* market_box = find_named<QComboBox>(*n, "market_box");
    QVERIFY(fx_.wait_painted(*n, [&] { return board_model->rowCount() > 0; }));
    QCOMPARE(n->status_label()->text(), QStringLiteral("100 articles"));
    QVERIFY(market_box->isEnabled());
    QCOMPARE(market_box->itemText(0), QStringLiteral("all"));
    // Index 0 is "all" and a missing text gives -1, so a result above zero means that the market
    // is listed.
    QVERIFY(market_box->findText(QStringLiteral("OL")) > 0);
    QVERIFY(board_model->is_section(0));
    // The rail tables are cut to a fixed length, 12 symbols here and 8 sources below, however many
    // the stories contain.
    QVERIFY(find_named<BoardModel>(*n, "mention_model")->rowCount() > 0 && find_named<BoardModel>(*n, "mention_model")->rowCount() <= 12);
    QVERIFY(find_named<BoardModel>(*n, "source_model")->rowCount() > 0 && find_named<BoardModel>(*n, "source_model")->rowCount() <= 8);
    QCOMPARE(ribbon_value(*n, QStringLiteral("scope")), QStringLiteral("all"));

    market_box->setCurrentText(QStringLiteral("OL"));  // a change of market loads again
    // The scope is waited for before the status line. Right after the change the status may still
    // show the "articles" text of the previous load, and waiting for that alone could pass too
    // early.
    QTRY_COMPARE_WITH_TIMEOUT(ribbon_value(*n, QStringLiteral("scope")), QStringLiteral("OL"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(n->status_label()->text().endsWith(QLatin1String("articles")), 15000);
    for (int r = 0; r < board_model->rowCount(); ++r) {
        const auto row = board_model->entry_at(r);
        if (!row) continue;
        const QStringList tags = row->value(QStringLiteral("symbols")).toStringList();
        // One matching tag is enough, since a story in this market may also name symbols from
        // others.
        QVERIFY2(std::any_of(tags.begin(), tags.end(), [](const QString& t) { return t.endsWith(QLatin1String(".OL")); }),
                 qPrintable(tags.join(',')));
    }

    // A refill of the combo from metadata that lacks the chosen market keeps it, without a load.
    Json meta = meta_;
    meta["markets"] = Json::array();
    const QString before = n->status_label()->text();
    fx_.api().set_meta(meta);
    QCOMPARE(market_box->currentText(), QStringLiteral("OL"));
    // With no markets in the metadata, the combo holds "all" and the kept choice, which makes two
    // entries.
    QCOMPARE(market_box->count(), 2);
    QCOMPARE(n->status_label()->text(), before);
    // The client is shared with the tests that follow, so the full list of markets is put back.
    fx_.api().set_meta(meta_);
}

void TestNewsPanel::company_news_and_held_marking()
{
    // The demo account's portfolios: the held set comes from their positions.
    const ServerProcess::Reply list = fx_.server().call("GET", QStringLiteral("/v1/portfolios"), {}, fx_.token());
    QCOMPARE(list.status, 200);
    QSet<QString> held;
    for (const PortfolioEntry& p : read_portfolios(Json::parse(list.body.toStdString())).portfolios) {
        const ServerProcess::Reply pos =
            fx_.server().call("GET", QStringLiteral("/v1/portfolios/%1/positions").arg(p.id), {}, fx_.token());
        // The expected set is gathered over all portfolios through direct calls, independently of
        // the panel. Symbols are put in capitals because they are compared with the tags as exact
        // text.
        for (const PositionRow& r : read_positions(Json::parse(pos.body.toStdString())).positions) held.insert(r.symbol.toUpper());
    }

    auto cn = fx_.open<NewsPanel>(QStringLiteral("EQNR:OL"), {}, NewsPanel::Options{QStringLiteral("CN")});
    QVERIFY(cn);
    BoardModel* board = find_named<BoardModel>(*cn, "board_model");
    // Every story tagged with a held symbol in amber, the rest dimmed, once the positions of
    // every portfolio have landed.
    const auto marked_as_held = [&] {
        // An empty board has no wrongly coloured story, so the stories are counted and at least
        // one is required. Otherwise the wait would end before the news has loaded.
        int stories = 0;
        for (int r = 0; r < board->rowCount(); ++r) {
            const auto row = board->entry_at(r);
            if (!row) continue;
            ++stories;
            const QStringList tags = row->value(QStringLiteral("symbols")).toStringList();
            const bool is_held = std::any_of(tags.begin(), tags.end(), [&](const QString& t) { return held.contains(t); });
            // A mismatch means not yet, not failure: the news may be painted before the positions
            // arrive, and the wait then tries again.
            if (board->index(r, 2).data(Qt::ForegroundRole).value<QColor>() != QColor(is_held ? AMBER : AMBER_DIM))
                return false;
        }
        return stories > 0;
    };
    QVERIFY(fx_.wait_painted(*cn, marked_as_held));
    // The stock fixes the scope, so a market can't be chosen beside it. The scope and title write
    // the symbol with a dot, although it was given with a colon.
    QVERIFY(!find_named<QComboBox>(*cn, "market_box")->isEnabled());
    QCOMPARE(ribbon_value(*cn, QStringLiteral("scope")), QStringLiteral("EQNR.OL"));
    QCOMPARE(cn->display_title(), QStringLiteral("CN EQNR.OL"));
    bool marked = false;
    for (int r = 0; r < board->rowCount(); ++r) {
        const auto row = board->entry_at(r);
        if (!row) continue;
        const QStringList tags = row->value(QStringLiteral("symbols")).toStringList();
        QVERIFY(tags.contains(QStringLiteral("EQNR.OL")));
        marked |= std::any_of(tags.begin(), tags.end(), [&](const QString& t) { return held.contains(t); });
    }
    // Each story carries EQNR.OL, so if that symbol is held, at least one story must have been
    // marked.
    QCOMPARE(marked, held.contains(QStringLiteral("EQNR.OL")));
}

void TestNewsPanel::double_click_actions()
{
    auto n = fx_.open<NewsPanel>(QString(), {});
    BoardModel* board_model = find_named<BoardModel>(*n, "board_model");
    QVERIFY(fx_.wait_painted(*n, [&] { return board_model->rowCount() > 1; }));
    QList<QUrl> opened;
    // The replacement records the link and reports success, so no browser is started. It has to be
    // in place before the first double click.
    n->opener = [&](const QUrl& u) {
        opened << u;
        return true;
    };
    QSignalSpy commands(n.get(), &Panel::command_requested);
    QTableView* view = find_named<QTableView>(*n, "board_view");
    // Emits the view's signal directly, so the row needn't be visible and no mouse position is
    // needed. This tests what the panel does with a cell, not how the view detects the click.
    const auto open_row = [&](int row, int column) { emit view->doubleClicked(view->model()->index(row, column)); };
    open_row(0, 1);  // a band does nothing
    QVERIFY(opened.isEmpty() && commands.isEmpty());

    int tagged = -1;
    for (int r = 0; r < board_model->rowCount() && tagged < 0; ++r)
        if (const auto row = board_model->entry_at(r); row && !row->value("symbols").toStringList().isEmpty()) tagged = r;
    // Row 0 is a band, so the first tagged story is found below it.
    QVERIFY(tagged > 0);
    open_row(tagged, NewsPanel::SYMBOL_COLUMN);
    QCOMPARE(commands.size(), 1);
    const QString first = board_model->entry_at(tagged)->value("symbols").toStringList().front();
    // A story may have several tags, and the command is built from the first. The dereference
    // needs that tag to have a command.
    QCOMPARE(commands.front().front().toString(), *tag_command(first));
    QVERIFY(opened.isEmpty());

    open_row(tagged, 1);  // the headline opens the story's web link
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened.front().scheme() == QLatin1String("https") && !opened.front().host().isEmpty());
}

void TestNewsPanel::server_faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    add_fault_rows("", {.wrong_types = "malformed news answer"});
}

void TestNewsPanel::server_faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    ApiClient api(fx_.server().base_url(), fx_.token());
    api.set_timeouts_for_testing(3.0, 2.0);
    // This client is new and hasn't been given the metadata that initTestCase() put on the
    // fixture's client. The market chosen at the end of this test depends on it.
    api.set_meta(meta_);
    NewsPanel n(api);
    BoardModel* board_model = find_named<BoardModel>(n, "board_model");
    n.resize(1500, 900);
    n.show();
    n.set_context(std::nullopt, {});
    QTRY_VERIFY_WITH_TIMEOUT(board_model->rowCount() > 0, 15000);
    const int rows = board_model->rowCount();

    // The fault is set after a good load, so there are rows for the failed reload to keep.
    QVERIFY(fx_.fault(QStringLiteral("/v1/news"), kind));
    n.reload();
    QTRY_VERIFY2_WITH_TIMEOUT(n.status_label()->text().contains(status), qPrintable(n.status_label()->text()), 15000);
    QVERIFY(PanelFixture::error_coloured(n.status_label()));
    QCOMPARE(board_model->rowCount(), rows);  // the board keeps what it showed
    // The combo must stay usable after a failure, because changing the market is how the panel is
    // brought back below.
    QVERIFY(find_named<QComboBox>(n, "market_box")->isEnabled());

    QVERIFY(fx_.clear_faults());
    // Going from "all" to a market starts a load by itself, so no reload() is needed. The fault
    // has to be lifted first, or this load would fail as well.
    find_named<QComboBox>(n, "market_box")->setCurrentText(QStringLiteral("OL"));
    QTRY_VERIFY2_WITH_TIMEOUT(n.status_label()->text().endsWith(QLatin1String("articles")), qPrintable(n.status_label()->text()),
                              15000);
    QVERIFY(!PanelFixture::error_coloured(n.status_label()));
}

QTEST_MAIN(TestNewsPanel)
#include "test_news_panel.moc"
