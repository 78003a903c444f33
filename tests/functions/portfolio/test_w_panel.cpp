// W against the real stand-in and its quote stream: the first list loads with its quotes and
// then streams live; lists are created and deleted and names added and removed through the
// panel's own controls; refused writes keep what the user typed; the REST poll takes over
// while the stream is down and pauses while every exchange of the list is closed; after a
// reconnect nothing older shows as live; sign-out and sign-in rebuild the stream; the server's
// faults land on the status line and stay there.
#include <QtTest>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "functions/portfolio/new_watchlist_dialog.h"
#include "functions/portfolio/w_panel.h"
#include "core/quote_stream.h"
#include "support/client/api_probe.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "core/palette.h"
#include "payloads/list_payloads.h"
#include "payloads/market_payloads.h"

using namespace functions::portfolio;
using Json = nlohmann::ordered_json;

namespace {

// Matches for example "8 names · stream ● 14:05:09". It is anchored at both ends, so a status with
// an error or with anything after the time does not pass.
const QRegularExpression STREAMING(QStringLiteral("^\\d+ names · stream ● \\d\\d:\\d\\d:\\d\\d$"));
// Matches "8 names · quotes 14:05:09", optionally followed by the stream mark and then by the
// closed note, in that order. The paused text "8 names · markets closed — paused" carries no time
// and does not match.
const QRegularExpression POLLED(QStringLiteral("^\\d+ names · quotes \\d\\d:\\d\\d:\\d\\d( · stream ●)?( · markets closed)?$"));

// The label is polished first because a style sheet's colour reaches the palette when the widget
// is polished; before that the palette could still give the default text colour.
bool error_coloured(QLabel* label)
{
    label->ensurePolished();
    return label->palette().color(label->foregroundRole()) == QColor(DOWN_RED);
}

// The symbols in board order, so comparing two of these lists checks the order of the rows as well
// as their content.
QStringList symbols(const WPanel& w)
{
    QStringList out;
    for (const WRow& r : find_named<WModel>(w, "board_model")->rows()) out << r.symbol;
    return out;
}

// An empty board counts as not priced. Otherwise the loop would pass with no rows at all and a
// wait on this would end before the list had loaded. For the same reason it cannot serve for an
// empty list; those tests wait for "0 names" on the status line.
bool every_row_priced(const WPanel& w)
{
    if (find_named<WModel>(w, "board_model")->rowCount() == 0) return false;
    for (const WRow& r : find_named<WModel>(w, "board_model")->rows())
        if (!r.last) return false;
    return true;
}

// The board's row of the security `id`; a default row without one.
WRow row_of(const WPanel& w, qint64 id)
{
    for (const WRow& r : find_named<WModel>(w, "board_model")->rows())
        if (r.security_id == id) return r;
    return {};
}

// The source has to be exactly "live". A stale "live*" does not count, which lets the reconnect
// test wait for a fresh quote with this.
bool some_row_live(const WPanel& w)
{
    for (const WRow& r : find_named<WModel>(w, "board_model")->rows())
        if (r.source == QLatin1String("live")) return true;
    return false;
}

// Builds a list entry whose name and currency are fixed; the tests that use it care about the id,
// the ticker and the exchange.
WatchlistItem item(qint64 id, const char* ticker, const char* exchange)
{
    return WatchlistItem{id, QString::fromLatin1(ticker), QString::fromLatin1(exchange), QStringLiteral("Name"),
                         QStringLiteral("NOK")};
}

}  // namespace

// The first three tests feed the model, the gate and the merge from stored values and need no
// panel. The rest open a panel on the shared server, usually through open_loaded(), drive its
// named child widgets and compare the board, the status line and the server's own request counts.
// Server state outlasts a test, so a test that adds a list or takes a name off undoes it, and
// cleanup() lifts the faults. Waits go through the QTRY macros because answers and stream messages
// arrive through the event loop.
class TestWPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void rows_data();
    void rows();
    void gate_data();
    void gate();
    void merge_data();
    void merge();

    void loads_the_first_list_then_streams_live();
    void create_add_remove_delete();
    void refused_writes_keep_what_was_typed();
    void account_without_lists();
    void stream_down_poll_takes_over_and_pauses_while_closed();
    void reconnect_marks_rows_stale_until_fresh_quotes();
    void sign_out_and_in_rebuild_the_stream();
    void server_faults_data();
    void server_faults();
    void write_faults_data();
    void write_faults();
    void failed_deletions_keep_the_list();
    void market_status_faults_data();
    void market_status_faults();
    void slower_older_list_never_paints();
    void export_and_detach();
    void long_list_name_fits_half_width();

private:
    std::unique_ptr<WPanel> open_loaded();
    void choose(WPanel& w, const QString& list);
    void add_fault(const QByteArray& body);
    bool drop_streams();
    // The quote polls the stand-in has answered so far.
    int polls() { return fx_.server().answered("GET", QStringLiteral("/v1/quotes")); }

    // The braces hand extra command-line arguments to the server. There is one server for the
    // whole run, so its request counters keep growing: tests note a count first and compare the
    // difference.
    PanelFixture fx_{{QStringLiteral("--quote-rate"), QStringLiteral("40")}};
};

void TestWPanel::initTestCase()
{
    // The server has to run before anything else here. The timeouts are then set on the fixture's
    // client; account_without_lists makes a client of its own, which these settings do not touch.
    QVERIFY(fx_.start());
    // A stalled answer fails in a second instead of fifteen.
    fx_.api().set_timeouts_for_testing(3, 1);
}

// Qt Test calls this after each test, and each data row, even when it failed halfway. A fault left
// behind by a failed check therefore cannot spoil the next one.
void TestWPanel::cleanup() { QVERIFY(fx_.clear_faults()); }

// A market-status answer with every exchange of the panel's list at `open` (true, false or null).
static Json statuses(const WPanel& w, const Json& open)
{
    // One entry goes in for each symbol, so an exchange with two names on the list appears twice.
    // The entries carry the same value, and the repeat changes nothing. "EQNR:OL" contributes the
    // exchange "OL".
    Json answer = Json::object();
    answer["markets"] = Json::array();
    for (const QString& symbol : symbols(w)) {
        Json m = Json::object();
        m["exchange"] = symbol.section(QLatin1Char(':'), 1).toStdString();
        m["is_open"] = open;
        answer["markets"].push_back(m);
    }
    return answer;
}

// Opens the panel and waits until its first list is painted with prices. On failure it logs the
// status line and returns null, so callers check the pointer before using it. It returns a value,
// which is why it has no QVERIFY of its own: that macro leaves the function with a plain return.
std::unique_ptr<WPanel> TestWPanel::open_loaded()
{
    auto w = fx_.open<WPanel>(QString(), {});
    if (!w) return nullptr;
    // A short backoff makes the stream try again quickly after a drop, well within the waits of
    // the tests that cut it.
    find_named<StreamClient>(*w, "stream")->set_backoff_range(50, 400);
    const bool ok = fx_.wait_painted(*w, [&] { return every_row_priced(*w); });
    if (!ok) qWarning() << "not loaded:" << w->status_label()->text();
    // The move is needed: as one arm of the conditional, a plain w would have to be copied, and a
    // unique_ptr cannot be.
    return ok ? std::move(w) : nullptr;
}

// Picks a list by its visible name, which starts the load just as a user's choice would. A failed
// check here returns from this helper alone; the test is marked failed, but its next line still
// runs.
void TestWPanel::choose(WPanel& w, const QString& list)
{
    const int i = find_named<QComboBox>(w, "watchlists")->findText(list);
    QVERIFY2(i >= 0, qPrintable(list));
    find_named<QComboBox>(w, "watchlists")->setCurrentIndex(i);
}

// Takes the fault as raw JSON, for the cases that need fields such as the stall length or the
// number of requests to hit, which the tests' calls to the fixture's fault() do not set.
void TestWPanel::add_fault(const QByteArray& body)
{
    QCOMPARE(fx_.server().call("POST", QStringLiteral("/test/faults"), body).status, 201);
}

// Cuts the open streams but does not stop new ones: a client that tries again gets through. A test
// that wants the stream to stay down sets a fault on /v1/stream first, then calls this.
bool TestWPanel::drop_streams() { return fx_.server().call("POST", QStringLiteral("/test/stream/drop")).status == 204; }

// ---------------------------------------------------------------------------------------------
// The rows, the gate and the merge, from stored state.

void TestWPanel::rows_data()
{
    QTest::addColumn<bool>("quoted");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("stale");
    QTest::addColumn<QString>("source");
    // The source column shows the quote's mode, a dash when there is none, and a star after either
    // when the quote is stale: "eod" turns into "eod*" and the dash into "—*".
    QTest::newRow("no quote") << false << "" << false << "—";
    QTest::newRow("delayed") << true << "delayed" << false << "delayed";
    QTest::newRow("stale end of day") << true << "eod" << true << "eod*";
    QTest::newRow("no mode") << true << "" << false << "—";
    QTest::newRow("stale without mode") << true << "" << true << "—*";
}

void TestWPanel::rows()
{
    QFETCH(bool, quoted);
    QFETCH(QString, mode);
    QFETCH(bool, stale);
    QFETCH(QString, source);
    QHash<qint64, WatchQuote> quotes;
    // Only security 7 ever gets a quote. The mode and the stale flag come from the data row, while
    // price, change and volume are fixed so that their formatting can be checked below.
    if (quoted) quotes.insert(7, WatchQuote{12.5, -0.25, 1000, mode, stale, false});
    // The map holds two of the three exchanges: OL is open, US is known to the map but without an
    // answer, and LSE is not in it. Together with the three items this covers each way a market
    // can be open or unknown.
    const MarketStatusMap status{{QStringLiteral("OL"), true}, {QStringLiteral("US"), std::nullopt}};
    WModel model;
    model.set_rows({item(7, "EQNR", "OL"), item(8, "AAPL", "US"), item(9, "SHEL", "LSE")}, quotes, status);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 8);
    const auto text = [&](int row, int column) { return model.index(row, column).data().toString(); };
    QCOMPARE(text(0, 0), QStringLiteral("EQNR:OL"));
    QCOMPARE(text(0, 6), source);
    // The texts come from the display role, so the formatting is under test: 12.5 gains a second
    // decimal, -0.25 a percent sign, and 1000 a thousands separator. Without a quote all three
    // cells show a dash, not a zero.
    QCOMPARE(text(0, 3), quoted ? QStringLiteral("12.50") : QStringLiteral("—"));
    QCOMPARE(text(0, 4), quoted ? QStringLiteral("-0.25%") : QStringLiteral("—"));
    QCOMPARE(text(0, 5), quoted ? QStringLiteral("1,000") : QStringLiteral("—"));
    // Open, null and absent markets; the last two read "–".
    QCOMPARE(text(0, 1), QStringLiteral("●"));
    QCOMPARE(text(1, 1), QStringLiteral("–"));
    QCOMPARE(text(2, 1), QStringLiteral("–"));
    QCOMPARE(model.index(0, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(UP_GREEN));
    QCOMPARE(model.index(1, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(AMBER_DIM));
    // The change of -0.25 is negative, hence red. Without a quote the cell holds a dash and its
    // colour is not checked.
    if (quoted) QCOMPARE(model.index(0, 4).data(Qt::ForegroundRole).value<QColor>(), QColor(DOWN_RED));
    QCOMPARE(model.security_id_at(2), std::optional<qint64>(9));
    // Row 3 is one past the last of three. Asking for it must give no id rather than read beyond
    // the rows.
    QCOMPARE(model.security_id_at(3), std::nullopt);
}

void TestWPanel::gate_data()
{
    QTest::addColumn<QStringList>("exchanges");
    QTest::addColumn<QStringList>("status");  // "OL=1", "OL=0", "OL=null"
    QTest::addColumn<bool>("open");
    // The gate decides whether the poll timer may send requests. An empty list keeps it shut, as
    // there is nothing to ask quotes for.
    QTest::newRow("no names") << QStringList{} << QStringList{"OL=0"} << false;
    QTest::newRow("all closed") << QStringList{"OL", "US", "OL"} << QStringList{"OL=0", "US=0"} << false;
    QTest::newRow("one open") << QStringList{"OL", "US"} << QStringList{"OL=0", "US=1"} << true;
    // An exchange whose state is not known counts as open: the gate closes when all exchanges of
    // the list are known to be closed. Were it the other way round, a failed status request would
    // stop the polling of a market that may well be trading.
    QTest::newRow("one unknown") << QStringList{"OL", "US"} << QStringList{"OL=0", "US=null"} << true;
    // LSE is on the list but not in the map, so it is unknown and holds the gate open. The closed
    // US in the map does not matter, since no name on the list trades there.
    QTest::newRow("one absent") << QStringList{"OL", "LSE"} << QStringList{"OL=0", "US=0"} << true;
    QTest::newRow("no status yet") << QStringList{"OL"} << QStringList{} << true;
}

void TestWPanel::gate()
{
    QFETCH(QStringList, exchanges);
    QFETCH(QStringList, status);
    QFETCH(bool, open);
    QList<WatchlistItem> items;
    qint64 id = 1;
    // The ids merely have to differ; the gate is judged by the exchanges.
    for (const QString& e : exchanges) items << WatchlistItem{id++, QStringLiteral("T"), e, {}, {}};
    MarketStatusMap map;
    for (const QString& s : status) {
        // "US=null" splits into the key US and an empty optional, while "1" gives true and "0"
        // false. That keeps "known to be closed" apart from "not known".
        const QString value = s.section(QLatin1Char('='), 1);
        map.insert(s.section(QLatin1Char('='), 0, 0),
                   value == QLatin1String("null") ? std::nullopt : std::optional<bool>(value == QLatin1String("1")));
    }
    QCOMPARE(market_gate_open(items, map), open);
}

void TestWPanel::merge_data()
{
    QTest::addColumn<QVariantMap>("message");
    QTest::addColumn<QString>("floor");
    QTest::addColumn<bool>("priced");
    QTest::addColumn<bool>("stale");
    // The price is a number and the change a string, and both must be read: the merged quote is
    // expected to have a change of 0.5.
    const QVariantMap fresh{{"type", "quote"}, {"id", 7}, {"price", 101.5}, {"chg_pct", "0.5"}, {"mode", "live"},
                            {"ts", "2026-03-02T10:00:01.000Z"}};
    QVariantMap no_price = fresh;
    no_price.remove(QStringLiteral("price"));
    QVariantMap not_finite = fresh;
    not_finite[QStringLiteral("price")] = QStringLiteral("inf");
    QTest::newRow("fresh") << fresh << "" << true << false;
    // A message without a price empties the field. Keeping the polled 99.0 would show an old price
    // under the mode and time of the new message.
    QTest::newRow("no price blanks Last") << no_price << "" << false << false;
    QTest::newRow("non-finite price") << not_finite << "" << false << false;
    QTest::newRow("after the reconnect floor") << fresh << "2026-03-02T10:00:00.000Z" << true << false;
    // A quote stamped exactly at the floor is still stale: it has to be later than the floor to
    // count as fresh. With the message at 10:00:01, a floor at 10:00:00 leaves it fresh, while
    // floors at 10:00:01 and 10:00:05 mark it.
    QTest::newRow("at the floor") << fresh << "2026-03-02T10:00:01.000Z" << true << true;
    QTest::newRow("before the floor") << fresh << "2026-03-02T10:00:05.000Z" << true << true;
}

void TestWPanel::merge()
{
    QFETCH(QVariantMap, message);
    QFETCH(QString, floor);
    QFETCH(bool, priced);
    QFETCH(bool, stale);
    // The polled quote differs from the message in price, change and mode and is already stale, so
    // each field shows which side it came from. In the fresh case the merge has to turn stale from
    // true to false, not just leave it alone.
    const WatchQuote polled{99.0, -1.0, 5000, QStringLiteral("eod"), true, false};
    const auto m = StreamQuote::from_map(message);
    QVERIFY(m);
    const WatchQuote q = merge_stream_quote(polled, *m, QDateTime::fromString(floor, Qt::ISODateWithMs));
    QCOMPARE(q.price.has_value(), priced);
    if (priced) QCOMPARE(*q.price, 101.5);
    QCOMPARE(q.change_pct, std::optional<double>(0.5));
    QCOMPARE(q.volume, std::optional<double>(5000));  // the polled volume stays
    QCOMPARE(q.mode, QStringLiteral("live"));
    QCOMPARE(q.stale, stale);
    QVERIFY(q.streamed);
}

// ---------------------------------------------------------------------------------------------
// Against the stand-in.

void TestWPanel::loads_the_first_list_then_streams_live()
{
    // Counted before the panel opens, so that the poll made while loading falls into the
    // difference.
    const int polls_before = polls();
    auto w = open_loaded();
    QVERIFY(w);
    QComboBox* watchlists = find_named<QComboBox>(*w, "watchlists");
    WModel* board_model = find_named<WModel>(*w, "board_model");
    // The first list of the server's answer, its items in their own order.
    QVERIFY(watchlists->count() >= 3);
    QCOMPARE(watchlists->currentIndex(), 0);
    QCOMPARE(w->display_title(), QStringLiteral("W ") + watchlists->currentText());
    // The expected rows are asked from the server directly, with the same account, rather than
    // written down here. The board is then compared in the server's order, whatever the stored
    // list holds.
    const ServerProcess::Reply list =
        fx_.server().call("GET", QStringLiteral("/v1/watchlists/%1").arg(watchlists->currentData().toLongLong()), {}, fx_.token());
    QCOMPARE(list.status, 200);
    QStringList expected;
    for (const WatchlistItem& i : read_watchlist(Json::parse(list.body.toStdString())).items)
        expected << i.ticker + QLatin1Char(':') + i.exchange;
    QCOMPARE(symbols(*w), expected);
    QCOMPARE(board_model->rowCount(), 8);
    for (int c = 0; c < 8; ++c)
        QCOMPARE(board_model->headerData(c, Qt::Horizontal).toString(), WModel::COLUMNS().at(c));
    // One forced poll after the items; the timer's first tick is two minutes away.
    QTRY_COMPARE(polls() - polls_before, 1);
    QCOMPARE(find_named<QTimer>(*w, "poll_timer")->interval(), WPanel::POLL_MS);
    QCOMPARE(find_named<QTimer>(*w, "status_timer")->interval(), WPanel::STATUS_MS);
    // The stream has the list and pushes quotes live.
    QTRY_VERIFY_WITH_TIMEOUT(find_named<StreamClient>(*w, "stream")->is_connected() && some_row_live(*w), 10000);
    // One subscription for each of the eight rows; a smaller number would leave some prices
    // without updates.
    QCOMPARE(find_named<StreamClient>(*w, "stream")->subscriptions().size(), 8);
    QTRY_VERIFY_WITH_TIMEOUT(STREAMING.match(w->status_label()->text()).hasMatch(), 5000);
    QVERIFY(!error_coloured(w->status_label()));
    // The sign is required, so a rise has to read "+0.42%" and not "0.42%".
    const QRegularExpression signed_pct(QStringLiteral("^[+-]\\d+\\.\\d\\d%$"));
    // Each row's market mark is its exchange's, as the stand-in tells it.
    const ServerProcess::Reply status = fx_.server().call("GET", QStringLiteral("/v1/markets/status"), {}, fx_.token());
    QCOMPARE(status.status, 200);
    const MarketStatusMap markets = read_market_status(Json::parse(status.body.toStdString())).markets;
    QVERIFY(!markets.isEmpty());
    for (int row = 0; row < board_model->rowCount(); ++row) {
        const WRow& r = board_model->rows().at(row);
        QVERIFY2(signed_pct.match(board_model->index(row, 4).data().toString()).hasMatch(), qPrintable(r.symbol));
        // value() gives an empty optional for an exchange the server did not mention, which is
        // also what such a row holds.
        QCOMPARE(r.market, markets.value(r.symbol.section(QLatin1Char(':'), 1)));
    }
    // Stream connected: the poll timer stands down.
    w->set_timer_intervals(50, 3600000);
    QSignalSpy ticks(find_named<QTimer>(*w, "poll_timer"), &QTimer::timeout);
    // Three timeouts show that the timer is really running. The total below still being one then
    // means that the ticks sent nothing, not that none came.
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, 5000);
    // A round trip through the same client gives a poll sent by those ticks the time to show up in
    // the server's count.
    QVERIFY(probe_answered(fx_.api()));
    QCOMPARE(polls() - polls_before, 1);
}

void TestWPanel::create_add_remove_delete()
{
    auto w = open_loaded();
    QVERIFY(w);
    QComboBox* watchlists = find_named<QComboBox>(*w, "watchlists");
    WModel* board_model = find_named<WModel>(*w, "board_model");
    QLineEdit* symbol = find_named<QLineEdit>(*w, "symbol");
    QTableView* board_view = find_named<QTableView>(*w, "board_view");
    // Kept to check that the selector gains one entry after the create and is back to this count
    // after the delete.
    const int lists = watchlists->count();

    // "+ list": the dialog posts the name and closes; the new list is shown, empty.
    QTest::mouseClick(find_named<QPushButton>(*w, "new_list_button"), Qt::LeftButton);
    QTRY_VERIFY(maybe_named<NewWatchlistDialog>(*w, "new_list_dialog") && maybe_named<NewWatchlistDialog>(*w, "new_list_dialog")->isVisible());
    NewWatchlistDialog* dialog = maybe_named<NewWatchlistDialog>(*w, "new_list_dialog");
    QCOMPARE(dialog->windowTitle(), QStringLiteral("New watchlist"));
    QVERIFY(!dialog->buttons()->button(QDialogButtonBox::Ok)->isEnabled());  // blank
    // The spaces around the name are typed on purpose; the selector shows "Panel made", so they
    // are trimmed on the way.
    QTest::keyClicks(dialog->name_field(), QStringLiteral("  Panel made  "));
    QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    // The dialog is looked up again instead of asked through the pointer, which may no longer be
    // used once the dialog has closed.
    QTRY_VERIFY_WITH_TIMEOUT(!maybe_named<NewWatchlistDialog>(*w, "new_list_dialog"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(watchlists->currentText(), QStringLiteral("Panel made"), 10000);
    QCOMPARE(watchlists->count(), lists + 1);
    QCOMPARE(w->display_title(), QStringLiteral("W Panel made"));
    QTRY_VERIFY_WITH_TIMEOUT(w->status_label()->text().startsWith(QStringLiteral("0 names")), 10000);
    QCOMPARE(board_model->rowCount(), 0);
    // Switching to the empty list must also drop the eight subscriptions of the list shown before,
    // or their quotes would keep arriving for names that are not on the board.
    QVERIFY(find_named<StreamClient>(*w, "stream")->subscriptions().isEmpty());
    const int polls_then = polls();

    // Names typed with and without an exchange; Return adds like the button.
    QTest::keyClicks(symbol, QStringLiteral("eqnr:ol"));
    QTest::keyClick(symbol, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(symbols(*w), QStringList{"EQNR:OL"}, 10000);
    QVERIFY(symbol->text().isEmpty());
    // No exchange is given, so the panel takes what the search finds: "AAPL" ends up on the list
    // as "AAPL:US".
    QTest::keyClicks(symbol, QStringLiteral("AAPL"));
    QTest::mouseClick(find_named<QPushButton>(*w, "add_button"), Qt::LeftButton);
    // The extra parentheses keep the comma between the two symbols from being read as a separator
    // of the macro's arguments.
    QTRY_COMPARE_WITH_TIMEOUT(symbols(*w), (QStringList{"EQNR:OL", "AAPL:US"}), 10000);
    // A bare ":" searches without an exchange.
    QTest::keyClicks(symbol, QStringLiteral("MSFT:"));
    QTest::mouseClick(find_named<QPushButton>(*w, "add_button"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(symbols(*w), (QStringList{"EQNR:OL", "AAPL:US", "MSFT:US"}), 10000);
    // Each load polls once, and the stream follows the list.
    QTRY_VERIFY_WITH_TIMEOUT(every_row_priced(*w), 10000);
    QVERIFY(polls() > polls_then);
    QTRY_COMPARE_WITH_TIMEOUT(find_named<StreamClient>(*w, "stream")->subscriptions().size(), 3, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(some_row_live(*w), 10000);

    // Nothing matches: the error, and the text stays.
    QTest::keyClicks(symbol, QStringLiteral("zzqnomatch"));
    QTest::keyClick(symbol, Qt::Key_Return);
    // The message names the symbol in capitals, while the field below keeps the text just as it
    // was typed.
    QTRY_COMPARE_WITH_TIMEOUT(w->status_label()->text(), QStringLiteral("no match for ZZQNOMATCH"), 10000);
    QVERIFY(error_coloured(w->status_label()));
    QCOMPARE(symbol->text(), QStringLiteral("zzqnomatch"));
    symbol->clear();

    // "remove" takes the current row off; the row stays picked while quotes stream in.
    QTest::mouseClick(board_view->viewport(), Qt::LeftButton, {},
                      board_view->visualRect(board_model->index(1, 0)).center());
    QCOMPARE(board_view->currentIndex().row(), 1);
    // Quotes have to reach the view as dataChanged. A model reset would clear the current row, and
    // "remove" would then lose its target each time a price moved. Two updates are awaited to see
    // the selection survive them.
    QSignalSpy updates(board_model, &QAbstractItemModel::dataChanged);
    QTRY_VERIFY_WITH_TIMEOUT(updates.count() >= 2, 10000);
    QCOMPARE(board_view->currentIndex().row(), 1);
    QTest::mouseClick(find_named<QPushButton>(*w, "remove_button"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(symbols(*w), (QStringList{"EQNR:OL", "MSFT:US"}), 10000);
    // The reload cleared the current row: "remove" does nothing now.
    QVERIFY(!board_view->currentIndex().isValid());
    QTest::mouseClick(find_named<QPushButton>(*w, "remove_button"), Qt::LeftButton);

    // "− list" asks, and Yes deletes; the first list is shown again.
    QTest::mouseClick(find_named<QPushButton>(*w, "delete_list_button"), Qt::LeftButton);
    QTRY_VERIFY(maybe_named<QMessageBox>(*w, "delete_question") && maybe_named<QMessageBox>(*w, "delete_question")->isVisible());
    QMessageBox* box = maybe_named<QMessageBox>(*w, "delete_question");
    QCOMPARE(box->windowTitle(), QStringLiteral("Delete watchlist"));
    QCOMPARE(box->text(), QStringLiteral("Delete watchlist “Panel made”?\nItems are removed; no market data is touched."));
    // The question contains a name the user chose. As plain text, markup in such a name is shown
    // as typed and not interpreted.
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(watchlists->count(), lists, 10000);
    QCOMPARE(watchlists->currentIndex(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(board_model->rowCount(), 8, 10000);
    QVERIFY(watchlists->findText(QStringLiteral("Panel made")) < 0);
}

void TestWPanel::refused_writes_keep_what_was_typed()
{
    auto w = open_loaded();
    QVERIFY(w);
    QComboBox* watchlists = find_named<QComboBox>(*w, "watchlists");
    QLineEdit* symbol = find_named<QLineEdit>(*w, "symbol");
    // The second list's name, which is certain to be in use on this account.
    const QString taken = watchlists->itemText(1);
    const int lists = watchlists->count();

    // A name the account uses already: the dialog stays, with the text and the server's reason.
    QTest::mouseClick(find_named<QPushButton>(*w, "new_list_button"), Qt::LeftButton);
    QTRY_VERIFY(maybe_named<NewWatchlistDialog>(*w, "new_list_dialog") && maybe_named<NewWatchlistDialog>(*w, "new_list_dialog")->isVisible());
    NewWatchlistDialog* dialog = maybe_named<NewWatchlistDialog>(*w, "new_list_dialog");
    // In capitals, so the refusal also covers a name that differs from the stored one just by
    // case.
    QTest::keyClicks(dialog->name_field(), taken.toUpper());
    QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    // Both conditions matter: the reason must be shown and the dialog must have left its saving
    // state, since the checks below expect an editable field.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->saving() && dialog->message()->text().contains(QLatin1String("exists already")), 10000);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->name_field()->text(), taken.toUpper());
    QVERIFY(!dialog->name_field()->isReadOnly());
    QVERIFY(error_coloured(dialog->message()));
    // Cancel closes it and nothing was made.
    QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    QTRY_VERIFY(!maybe_named<NewWatchlistDialog>(*w, "new_list_dialog"));
    // Loading from the server again shows that the refused name was not stored there; the selector
    // alone would only tell what the panel believed.
    w->reload();
    QTRY_VERIFY_WITH_TIMEOUT(every_row_priced(*w) && watchlists->count() == lists, 10000);

    // A name already on the list: the server's reason on the status line, the text kept.
    const QString present = symbols(*w).first();
    QTest::keyClicks(symbol, present);
    QTest::keyClick(symbol, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(w->status_label()->text().contains(QLatin1String("already")), 10000);
    QVERIFY(w->status_label()->text().startsWith(QStringLiteral("422: ")));
    QVERIFY(error_coloured(w->status_label()));
    QCOMPARE(symbol->text(), present);
    // The stream's messages do not write over it.
    QSignalSpy streamed(find_named<StreamClient>(*w, "stream"), &StreamClient::quote);
    // Ten messages need not mean ten repaints, so after them a change of the model is awaited too.
    // Its spy is made after this wait and sees later changes alone. The error has then outlived
    // both the arrival of quotes and their painting.
    QTRY_VERIFY_WITH_TIMEOUT(streamed.count() >= 10, 10000);
    QSignalSpy updates(find_named<WModel>(*w, "board_model"), &QAbstractItemModel::dataChanged);
    QTRY_VERIFY_WITH_TIMEOUT(updates.count() >= 1, 10000);
    QVERIFY(w->status_label()->text().startsWith(QStringLiteral("422: ")));
    QVERIFY(error_coloured(w->status_label()));
}

void TestWPanel::account_without_lists()
{
    // A second account with no lists sees none of the demo account's.
    const QString token = fx_.server().new_account(QStringLiteral("w-second@tavrel.test"));
    QVERIFY(!token.isEmpty());
    ApiClient api(fx_.server().base_url(), token);
    // Made by hand because it needs the second account's client. The client is declared first and
    // so outlives the panel.
    WPanel w(api);
    w.resize(1000, 500);
    w.show();
    w.set_context(std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(w.status_label()->text(), QStringLiteral("no watchlists — create one with “+ list”"), 10000);
    QCOMPARE(find_named<QComboBox>(w, "watchlists")->count(), 0);
    QCOMPARE(find_named<WModel>(w, "board_model")->rowCount(), 0);
    QCOMPARE(w.display_title(), QStringLiteral("W"));
    // "− list", "add" and "remove" do nothing.
    const int searches = fx_.server().answered("GET", QStringLiteral("/v1/securities"));
    QTest::mouseClick(find_named<QPushButton>(w, "delete_list_button"), Qt::LeftButton);
    QVERIFY(!maybe_named<QMessageBox>(w, "delete_question"));
    find_named<QLineEdit>(w, "symbol")->setText(QStringLiteral("EQNR:OL"));
    QTest::mouseClick(find_named<QPushButton>(w, "add_button"), Qt::LeftButton);
    QTest::mouseClick(find_named<QPushButton>(w, "remove_button"), Qt::LeftButton);
    // The text is still there, as it would not be after a successful add, so the click did not go
    // through as one.
    QCOMPARE(find_named<QLineEdit>(w, "symbol")->text(), QStringLiteral("EQNR:OL"));
    // A reload after the clicks: by its answer, a search they had sent would have been answered.
    const int loads = fx_.server().answered("GET", QStringLiteral("/v1/watchlists"));
    w.reload();
    QTRY_VERIFY_WITH_TIMEOUT(fx_.server().answered("GET", QStringLiteral("/v1/watchlists")) > loads, 10000);
    // The same number of searches as before the clicks: "add" without a list never reached the
    // server.
    QCOMPARE(fx_.server().answered("GET", QStringLiteral("/v1/securities")), searches);
    w.detach();
}

void TestWPanel::stream_down_poll_takes_over_and_pauses_while_closed()
{
    auto w = open_loaded();
    QVERIFY(w);
    WModel* board_model = find_named<WModel>(*w, "board_model");
    // The stream has to be up first, because the forced poll below answers the change from
    // connected to disconnected.
    QTRY_VERIFY_WITH_TIMEOUT(find_named<StreamClient>(*w, "stream")->is_connected(), 10000);
    // The markets as the test says, whatever the hour: the stand-in's status is unreachable,
    // and its failure is ignored, so the map the test gives stays.
    QVERIFY(fx_.fault(QStringLiteral("/v1/markets/status"), QStringLiteral("500")));
    w->on_market_status(statuses(*w, nullptr));
    // A null state is unknown, and unknown markets hold the gate open, so the timer is free to
    // poll once the stream is gone.
    QVERIFY(w->gate_open());
    // Polls come every 150 ms, while the status timer is put an hour away and stays out of the
    // counts.
    w->set_timer_intervals(150, 3600000);

    // The stream goes down and stays down: one forced poll at once, then the timer's polls.
    QVERIFY(fx_.fault(QStringLiteral("/v1/stream"), QStringLiteral("500")));
    // Read after the fault is set and before the drop, so the forced poll is part of what follows.
    const int before = polls();
    QVERIFY(drop_streams());
    QTRY_VERIFY_WITH_TIMEOUT(!find_named<StreamClient>(*w, "stream")->is_connected(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(polls() > before, 10000);  // the forced poll
    // The forced poll and at least three from the timer. One or two more requests could come from
    // the drop alone; four show that the timer has taken over.
    QTRY_VERIFY_WITH_TIMEOUT(polls() >= before + 4, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(POLLED.match(w->status_label()->text()).hasMatch(), 5000);
    QVERIFY(!w->status_label()->text().contains(QLatin1String("stream")));
    // What the stream had sent is no live price any more.
    for (const WRow& r : board_model->rows()) QVERIFY2(r.source != QLatin1String("live"), qPrintable(r.symbol));

    // Every exchange of the list closed.
    w->on_market_status(statuses(*w, false));
    QVERIFY(!w->gate_open());
    QTRY_COMPARE_WITH_TIMEOUT(w->status_label()->text(), QStringLiteral("8 names · markets closed — paused"), 5000);
    // Lets a poll that was already on its way be counted before the number is read; otherwise it
    // could arrive later and look like a poll sent during the pause.
    QVERIFY(probe_answered(fx_.api()));
    const int paused = polls();
    QSignalSpy ticks(find_named<QTimer>(*w, "poll_timer"), &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, 5000);
    QVERIFY(probe_answered(fx_.api()));
    // The timer has fired at least three times by now, so the equal count shows the closed gate
    // holding the requests back.
    QCOMPARE(polls(), paused);
    for (int row = 0; row < board_model->rowCount(); ++row)
        QCOMPARE(board_model->index(row, 1).data().toString(), QStringLiteral("○"));

    // A load still polls once, and says the markets are closed.
    w->set_timer_intervals(3600000, 3600000);
    w->reload();
    // Both timers are an hour away at this point, so exactly one more poll can be expected. The
    // gate restrains the timer's polls, not the one that belongs to a load.
    QTRY_VERIFY_WITH_TIMEOUT(polls() == paused + 1 && POLLED.match(w->status_label()->text()).hasMatch(), 10000);
    QVERIFY(w->status_label()->text().endsWith(QStringLiteral(" · markets closed")));

    // The market-status timer asks again; its failure is ignored and the map stays.
    w->set_timer_intervals(3600000, 100);
    const int asked = fx_.server().answered("GET", QStringLiteral("/v1/markets/status"));
    // The server counts an answer with an injected 500 as answered, so the failed requests can be
    // followed here. Two of them show the timer repeating.
    QTRY_VERIFY_WITH_TIMEOUT(fx_.server().answered("GET", QStringLiteral("/v1/markets/status")) >= asked + 2, 10000);
    QVERIFY(!w->gate_open());
    QVERIFY(!error_coloured(w->status_label()));

    // The stream comes back: the timer's polls stand down again, open markets or not.
    QVERIFY(fx_.clear_faults());
    // Clearing the faults also freed the market status. It is made to fail again at once, so that
    // the server's real hours cannot replace the map the test sets next.
    QVERIFY(fx_.fault(QStringLiteral("/v1/markets/status"), QStringLiteral("500")));
    // The markets are opened first so that the gate is no longer a reason for silence. If the
    // polls stop now, it is because of the stream.
    w->on_market_status(statuses(*w, true));
    QTRY_VERIFY_WITH_TIMEOUT(find_named<StreamClient>(*w, "stream")->is_connected(), 10000);
    w->set_timer_intervals(100, 3600000);
    QVERIFY(probe_answered(fx_.api()));
    // Read after a round trip, so that a poll from the time before the reconnect is already
    // included.
    const int streaming = polls();
    QSignalSpy more(find_named<QTimer>(*w, "poll_timer"), &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(more.count() >= 3, 5000);
    QVERIFY(probe_answered(fx_.api()));
    QCOMPARE(polls(), streaming);
    QTRY_VERIFY_WITH_TIMEOUT(some_row_live(*w), 10000);
}

void TestWPanel::reconnect_marks_rows_stale_until_fresh_quotes()
{
    auto w = open_loaded();
    QVERIFY(w);
    QTRY_VERIFY_WITH_TIMEOUT(find_named<StreamClient>(*w, "stream")->is_connected() && some_row_live(*w), 10000);
    // What the rows show the moment the stream is back (the panel has handled it by then).
    QStringList at_reconnect;
    // This slot is connected after the panel's own, and Qt calls directly connected slots in the
    // order of their connection. It therefore sees the rows as the panel left them on the
    // reconnect, before new quotes can arrive.
    connect(find_named<StreamClient>(*w, "stream"), &StreamClient::connected_changed, this, [&](bool up) {
        // The first reconnect is the one recorded. Later ones would add rows that have received
        // fresh quotes in the meantime.
        if (!up || !at_reconnect.isEmpty()) return;
        for (const WRow& r : find_named<WModel>(*w, "board_model")->rows()) at_reconnect << r.source;
    });
    QVERIFY(drop_streams());
    QTRY_VERIFY_WITH_TIMEOUT(!at_reconnect.isEmpty(), 10000);
    // A star on each source: a price from before the gap may be outdated, however recent it looks,
    // until a new quote for that row arrives.
    for (const QString& source : at_reconnect) QVERIFY2(source.endsWith(QLatin1Char('*')), qPrintable(source));
    // Fresh quotes over the new connection take the mark off, row by row.
    QTRY_VERIFY_WITH_TIMEOUT(some_row_live(*w), 10000);

    // A message stamped before the reconnect is no fresh quote. The stream is taken down first
    // (and its forced poll let land), so that nothing fresher paints over the row meanwhile.
    QVERIFY(fx_.fault(QStringLiteral("/v1/stream"), QStringLiteral("500")));
    const int before = polls();
    QVERIFY(drop_streams());
    QTRY_VERIFY_WITH_TIMEOUT(!find_named<StreamClient>(*w, "stream")->is_connected() && polls() > before, 10000);
    // By now the forced poll's answer has had time to arrive; if it came later, it could overwrite
    // the row the test is about to set.
    QVERIFY(probe_answered(fx_.api()));
    const qint64 id = find_named<WModel>(*w, "board_model")->rows().first().security_id;
    // Handed straight to the panel's own handler. The stamp of 2000 lies far before the reconnect,
    // so the merge must mark the quote as stale although its mode says live.
    w->on_stream_quote(QVariantMap{{"type", "quote"}, {"id", id}, {"price", 1.0}, {"chg_pct", 0.0}, {"mode", "live"},
                                   {"ts", "2000-01-01T00:00:00.000Z"}});
    // The price of 1.0 shows that the old message was painted and not dropped; the star in the
    // next check is what sets it apart. The update may land a little later, hence the wait.
    QTRY_COMPARE(row_of(*w, id).last, std::optional<double>(1.0));
    QVERIFY2(row_of(*w, id).source.endsWith(QLatin1Char('*')), qPrintable(row_of(*w, id).source));  // stale
}

void TestWPanel::sign_out_and_in_rebuild_the_stream()
{
    auto w = open_loaded();
    QVERIFY(w);
    StreamClient* stream = find_named<StreamClient>(*w, "stream");
    QTRY_VERIFY_WITH_TIMEOUT(find_named<StreamClient>(*w, "stream")->is_connected(), 10000);
    const QString url = fx_.api().base_url();
    // The generation rises with each new start of the stream, so a later value tells a rebuilt
    // stream from an untouched one, even when both are disconnected.
    const int attempt = stream->generation();

    // Signed out: the socket with the old token closes at once and no new attempt is made.
    fx_.api().reconfigure(url, QString());
    // The client gets its new session first and the streams are told afterwards. In the other
    // order they would rebuild with the session that is about to go. The checks below run without
    // a wait, so the old socket must be closed when this call returns.
    reconfigure_streams(fx_.api());
    QVERIFY(!find_named<StreamClient>(*w, "stream")->is_connected());
    QVERIFY(!stream->is_connected());
    // Without a token the stream waits for a session. Trying to connect again would only fail over
    // and over.
    QVERIFY(stream->is_waiting_for_session());
    QVERIFY(stream->generation() > attempt);

    // Signed in again: a new socket on the new session, with the list subscribed.
    const QString token = fx_.server().demo_token();
    QVERIFY(!token.isEmpty());
    fx_.api().reconfigure(url, token);
    reconfigure_streams(fx_.api());
    // The stream object is the same one as before the sign-out, so the pointer taken at the start
    // is still good for the last check.
    w->reload();
    QTRY_VERIFY_WITH_TIMEOUT(find_named<StreamClient>(*w, "stream")->is_connected(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(every_row_priced(*w) && some_row_live(*w), 10000);
    QCOMPARE(stream->subscriptions().size(), 8);
}

void TestWPanel::server_faults_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("shown");
    // The trailing slash separates two requests: "/v1/watchlists" answers with the lists, and the
    // paths under "/v1/watchlists/" with one list and its items. Three prefixes with four kinds of
    // fault make twelve rows.
    for (const char* prefix : {"/v1/watchlists", "/v1/watchlists/", "/v1/quotes"}) {
        const QString p = QString::fromLatin1(prefix);
        const QString what = p == QLatin1String("/v1/quotes") ? QStringLiteral("quotes")
                             : p.endsWith(QLatin1Char('/')) ? QStringLiteral("watchlist answer")
                                                             : QStringLiteral("watchlists answer");
        QTest::addRow("%s 500", prefix) << p << "500" << "500: injected fault";
        QTest::addRow("%s stall", prefix) << p << "stall" << "network: timeout on";
        QTest::addRow("%s truncate", prefix) << p << "truncate" << "network: invalid JSON from";
        // The JSON can be parsed here but has the wrong types, so the error comes from the reading
        // of the answer and names what was read, as in "malformed quotes".
        QTest::addRow("%s wrong types", prefix) << p << "wrong_types" << QStringLiteral("malformed ") + what;
    }
}

void TestWPanel::server_faults()
{
    QFETCH(QString, prefix);
    QFETCH(QString, kind);
    QFETCH(QString, shown);
    auto w = open_loaded();
    QVERIFY(w);
    // The stream must be up before the fault, since the price updates awaited further down come
    // from it and not from the failing requests.
    QTRY_VERIFY_WITH_TIMEOUT(find_named<StreamClient>(*w, "stream")->is_connected(), 10000);
    const QStringList before = symbols(*w);

    QVERIFY(fx_.fault(prefix, kind));
    w->reload();
    // The long limit leaves room for the stall, where the error appears only after the client's
    // own timeout has passed.
    QTRY_VERIFY_WITH_TIMEOUT(w->status_label()->text().contains(shown), 15000);
    QVERIFY2(error_coloured(w->status_label()), qPrintable(w->status_label()->text()));
    // The rows and the controls stay.
    QCOMPARE(symbols(*w), before);
    for (QWidget* control : {static_cast<QWidget*>(find_named<QComboBox>(*w, "watchlists")), static_cast<QWidget*>(find_named<QLineEdit>(*w, "symbol")),
                             static_cast<QWidget*>(find_named<QPushButton>(*w, "add_button")), static_cast<QWidget*>(find_named<QPushButton>(*w, "new_list_button"))})
        QVERIFY(control->isEnabled());
    // The failure stays on the status line while the stream keeps the prices moving.
    QSignalSpy updates(find_named<WModel>(*w, "board_model"), &QAbstractItemModel::dataChanged);
    QTRY_VERIFY_WITH_TIMEOUT(updates.count() >= 2, 10000);
    QVERIFY(w->status_label()->text().contains(shown));
    QVERIFY(error_coloured(w->status_label()));

    QVERIFY(fx_.clear_faults());
    w->reload();
    // Either form is right after a good load: it depends on whether a stream quote was painted
    // after the poll's answer.
    QTRY_VERIFY_WITH_TIMEOUT(POLLED.match(w->status_label()->text()).hasMatch() ||
                                 STREAMING.match(w->status_label()->text()).hasMatch(),
                             10000);
    QVERIFY(!error_coloured(w->status_label()));
    QCOMPARE(symbols(*w), before);
}

void TestWPanel::write_faults_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("stored");  // the server ran the write before the fault took the answer
    QTest::newRow("search 500") << "/v1/securities" << QByteArray("GET") << "500" << "500: injected fault" << false;
    QTest::newRow("search stall") << "/v1/securities" << QByteArray("GET") << "stall" << "network: timeout on" << false;
    QTest::newRow("search truncate") << "/v1/securities" << QByteArray("GET") << "truncate" << "network: invalid JSON from"
                                     << false;
    QTest::newRow("search wrong types") << "/v1/securities" << QByteArray("GET") << "wrong_types" << "no match for EQNR:OL"
                                        << false;
    // The method restricts the fault to the POST. Loads of the same path use GET and keep working,
    // so the failure comes from the add itself.
    QTest::newRow("add 500") << "/v1/watchlists/" << QByteArray("POST") << "500" << "500: injected fault" << false;
    // In this row the add reaches the server and is stored; just the answer fails to arrive. The
    // panel reports an error although the name is on the list, which the reload then has to bring
    // to light.
    QTest::newRow("add stall") << "/v1/watchlists/" << QByteArray("POST") << "stall" << "network: timeout on" << true;
    QTest::newRow("add truncate") << "/v1/watchlists/" << QByteArray("POST") << "truncate" << "network: invalid JSON from"
                                  << true;
}

void TestWPanel::write_faults()
{
    QFETCH(QString, prefix);
    QFETCH(QByteArray, method);
    QFETCH(QString, kind);
    QFETCH(QString, shown);
    QFETCH(bool, stored);
    auto w = open_loaded();
    QVERIFY(w);
    QLineEdit* symbol = find_named<QLineEdit>(*w, "symbol");
    // An empty list of the test's own, shown on the panel.
    const QString name = QStringLiteral("Faults ") + QString::fromLatin1(QTest::currentDataTag());
    const auto made = fx_.server().call("POST", QStringLiteral("/v1/watchlists"),
                                        QByteArray("{\"name\":\"") + name.toUtf8() + "\"}", fx_.token());
    QCOMPARE(made.status, 201);
    const qint64 list = Json::parse(made.body.toStdString())["id"].get<qint64>();
    w->reload();
    // The reload still shows the first list with its eight names. Waiting for it keeps its answer
    // from arriving after the new list is chosen.
    QTRY_VERIFY_WITH_TIMEOUT(find_named<QComboBox>(*w, "watchlists")->findText(name) >= 0 && find_named<WModel>(*w, "board_model")->rowCount() == 8, 10000);
    choose(*w, name);
    QTRY_VERIFY_WITH_TIMEOUT(w->status_label()->text().startsWith(QStringLiteral("0 names")), 10000);

    // The add fails: the error on the status line, the typed text kept, every control usable.
    QVERIFY(fx_.fault(prefix, kind, method));
    QTest::keyClicks(symbol, QStringLiteral("eqnr:ol"));
    QTest::keyClick(symbol, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(w->status_label()->text().contains(shown), 15000);
    QVERIFY2(error_coloured(w->status_label()), qPrintable(w->status_label()->text()));
    // The text stays in the field, which is also what lets the retry below send it again with a
    // mere Return.
    QCOMPARE(symbol->text(), QStringLiteral("eqnr:ol"));
    for (QWidget* control : {static_cast<QWidget*>(find_named<QComboBox>(*w, "watchlists")), static_cast<QWidget*>(symbol),
                             static_cast<QWidget*>(find_named<QPushButton>(*w, "add_button")), static_cast<QWidget*>(find_named<QPushButton>(*w, "remove_button")),
                             static_cast<QWidget*>(find_named<QPushButton>(*w, "new_list_button")), static_cast<QWidget*>(find_named<QPushButton>(*w, "delete_list_button"))})
        QVERIFY(control->isEnabled());

    // The fault off: the list loads as the server holds it, and the add goes through.
    QVERIFY(fx_.clear_faults());
    w->reload();
    // The reload runs in the background, so the old state may linger. The error gone, the title
    // right and a status that fits the expected content together mean that the new answer has been
    // shown.
    QTRY_VERIFY_WITH_TIMEOUT(!error_coloured(w->status_label()) && w->display_title() == QStringLiteral("W ") + name &&
                                 (stored ? POLLED.match(w->status_label()->text()).hasMatch()
                                         : w->status_label()->text().startsWith(QStringLiteral("0 names"))),
                             10000);
    QCOMPARE(symbols(*w), stored ? QStringList{"EQNR:OL"} : QStringList{});
    // Where the first attempt was stored, a second one would be refused as a duplicate, so the
    // retry is left out for those rows.
    if (!stored) {
        QTest::keyClick(symbol, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(symbols(*w), QStringList{"EQNR:OL"}, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(every_row_priced(*w) && !error_coloured(w->status_label()), 10000);
    }
    // The list lives on the shared server. Left there, it would show up in the selector of the
    // tests that follow.
    QCOMPARE(fx_.server().call("DELETE", QStringLiteral("/v1/watchlists/%1").arg(list), {}, fx_.token()).status, 204);
}

void TestWPanel::failed_deletions_keep_the_list()
{
    auto w = open_loaded();
    QVERIFY(w);
    QComboBox* watchlists = find_named<QComboBox>(*w, "watchlists");
    QTableView* board_view = find_named<QTableView>(*w, "board_view");
    WModel* board_model = find_named<WModel>(*w, "board_model");
    const QStringList before = symbols(*w);
    const int lists = watchlists->count();
    // Limited to DELETE, the fault hits both the removal of a name and the deletion of a list, as
    // both paths begin with this prefix, while the reload in between still works.
    QVERIFY(fx_.fault(QStringLiteral("/v1/watchlists/"), QStringLiteral("500"), "DELETE"));

    // "remove" fails: the error stays, the row is still there.
    QTest::mouseClick(board_view->viewport(), Qt::LeftButton, {},
                      board_view->visualRect(board_model->index(1, 0)).center());
    QTest::mouseClick(find_named<QPushButton>(*w, "remove_button"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w->status_label()->text(), QStringLiteral("500: injected fault"), 10000);
    QVERIFY(error_coloured(w->status_label()));
    QCOMPARE(symbols(*w), before);

    // "− list" fails alike: the list stays, shown and selectable.
    QTest::mouseClick(find_named<QPushButton>(*w, "delete_list_button"), Qt::LeftButton);
    QTRY_VERIFY(maybe_named<QMessageBox>(*w, "delete_question") && maybe_named<QMessageBox>(*w, "delete_question")->isVisible());
    QTest::mouseClick(maybe_named<QMessageBox>(*w, "delete_question")->button(QMessageBox::Yes), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!maybe_named<QMessageBox>(*w, "delete_question"), 10000);
    w->reload();
    QTRY_VERIFY_WITH_TIMEOUT(every_row_priced(*w) && !error_coloured(w->status_label()), 10000);
    // After the reload these come from the server, so they show that the list is still stored
    // there and not just still displayed.
    QCOMPARE(watchlists->count(), lists);
    QCOMPARE(symbols(*w), before);

    // With the fault off, "remove" goes through; the name goes back for the other tests.
    QVERIFY(fx_.clear_faults());
    // Noted before the removal, because the row that holds the id is gone afterwards and the
    // server needs it to take the name back.
    const qint64 removed = board_model->rows().at(1).security_id;
    const qint64 list = watchlists->currentData().toLongLong();
    QTest::mouseClick(board_view->viewport(), Qt::LeftButton, {},
                      board_view->visualRect(board_model->index(1, 0)).center());
    QTest::mouseClick(find_named<QPushButton>(*w, "remove_button"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(board_model->rowCount(), before.size() - 1, 10000);
    QVERIFY(!symbols(*w).contains(before.at(1)));
    QCOMPARE(fx_.server()
                 .call("POST", QStringLiteral("/v1/watchlists/%1/items").arg(list),
                       QByteArray("{\"security_id\":") + QByteArray::number(removed) + "}", fx_.token())
                 .status,
             201);
}

void TestWPanel::market_status_faults_data()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"500", "stall", "truncate", "wrong_types"}) QTest::newRow(kind) << kind;
}

void TestWPanel::market_status_faults()
{
    QFETCH(QString, kind);
    auto w = open_loaded();
    QVERIFY(w);
    WModel* board_model = find_named<WModel>(*w, "board_model");
    // Counts the status answers the panel has dealt with, failed ones included. An ignored failure
    // leaves nothing to see, so this count is what tells the test that it has happened: one after
    // opening, then one more for each reload.
    QTRY_VERIFY_WITH_TIMEOUT(w->market_status_answers() == 1, 10000);
    QStringList marks;
    for (int row = 0; row < board_model->rowCount(); ++row) marks << board_model->index(row, 1).data().toString();

    // A failed or unreadable market status is ignored: no error, the last map and marks stay.
    QVERIFY(fx_.fault(QStringLiteral("/v1/markets/status"), kind));
    w->reload();
    QTRY_VERIFY_WITH_TIMEOUT(w->market_status_answers() == 2, 10000);
    // The quotes still load and the status line takes one of its normal forms: a failed market
    // status must not hold up the rest of the load.
    QTRY_VERIFY_WITH_TIMEOUT(every_row_priced(*w) && (POLLED.match(w->status_label()->text()).hasMatch() ||
                                                      STREAMING.match(w->status_label()->text()).hasMatch()),
                             10000);
    QVERIFY(!error_coloured(w->status_label()));
    QStringList now;
    for (int row = 0; row < board_model->rowCount(); ++row) now << board_model->index(row, 1).data().toString();
    QCOMPARE(now, marks);

    QVERIFY(fx_.clear_faults());
    w->reload();
    QTRY_VERIFY_WITH_TIMEOUT(w->market_status_answers() == 3, 10000);
    QStringList again;
    for (int row = 0; row < board_model->rowCount(); ++row) again << board_model->index(row, 1).data().toString();
    QCOMPARE(again, marks);
}

void TestWPanel::slower_older_list_never_paints()
{
    auto w = open_loaded();
    QVERIFY(w);
    WModel* board_model = find_named<WModel>(*w, "board_model");
    QList<int> resets;
    // The number of rows at each reset is enough to tell the lists apart: the second has six
    // names, while the first and third have eight. Recording resets also catches a list that was
    // shown for a moment and then replaced.
    connect(board_model, &QAbstractItemModel::modelReset, this, [&] { resets << board_model->rowCount(); });
    const QString first = find_named<QComboBox>(*w, "watchlists")->itemText(0);
    const QString second = find_named<QComboBox>(*w, "watchlists")->itemText(1);
    const QString third = find_named<QComboBox>(*w, "watchlists")->itemText(2);
    // The second list's items stall for 1.5 s; the third's come at once.
    add_fault(R"({"path": "/v1/watchlists/<arg>", "kind": "stall", "stall_ms": 1500, "count": 1})");
    // The order counts. The fault is good for one request, so the second list's, sent first, uses
    // it up and the third's goes through unhindered.
    choose(*w, second);
    choose(*w, third);
    // All three are needed, because the board also had eight rows before, from the first list.
    QTRY_VERIFY_WITH_TIMEOUT(w->display_title() == QStringLiteral("W ") + third && every_row_priced(*w) &&
                                 board_model->rowCount() == 8,
                             10000);
    // A later change whose answer takes longer than the stalled one: by its arrival the
    // second list's answer has come back, and it was dropped.
    add_fault(R"({"path": "/v1/watchlists/<arg>", "kind": "stall", "stall_ms": 1700, "count": 1})");
    choose(*w, first);
    QTRY_VERIFY_WITH_TIMEOUT(w->display_title() == QStringLiteral("W ") + first && every_row_priced(*w), 10000);
    QVERIFY(fx_.clear_faults());
    // The second list holds six names: no reset ever showed them.
    QVERIFY2(!resets.contains(6), qPrintable(QString::number(resets.size())));
    QCOMPARE(board_model->rowCount(), 8);
}

void TestWPanel::export_and_detach()
{
    auto w = open_loaded();
    QVERIFY(w);
    const std::optional<QString> csv = w->export_content();
    QVERIFY(csv);
    QVERIFY2(csv->startsWith(QStringLiteral("Ticker,Mkt,Name,Last,Chg%,Volume,Src,CCY")), qPrintable(csv->left(80)));
    QVERIFY(csv->contains(symbols(*w).first()));
    // The header and eight rows are nine lines, which makes eight line breaks, or nine when the
    // last line ends with one too.
    QCOMPARE(csv->count(QLatin1Char('\n')) >= 8, true);

    // Detached: the stream is stopped for good and the timers stand still.
    QTRY_VERIFY_WITH_TIMEOUT(find_named<StreamClient>(*w, "stream")->is_connected(), 10000);
    w->detach();
    // The stream turns inactive within the detach itself, but its connection may take a moment to
    // close, so that is waited for separately. An inactive stream makes no attempt to come back.
    QVERIFY(!find_named<StreamClient>(*w, "stream")->is_active());
    QTRY_VERIFY_WITH_TIMEOUT(!find_named<StreamClient>(*w, "stream")->is_connected(), 5000);
    QVERIFY(!find_named<QTimer>(*w, "poll_timer")->isActive());
    QVERIFY(!find_named<QTimer>(*w, "status_timer")->isActive());
}

void TestWPanel::long_list_name_fits_half_width()
{
    auto w = open_loaded();
    QVERIFY(w);
    // The longest name the server keeps: the selector elides it rather than widening the
    // toolbar past a half-width dock.
    const QString name = QStringLiteral("A watchlist whose name runs to the longest the server keeps..");
    // Guards the sample text: if someone shortens it, the width check below would pass without
    // testing a long name.
    QCOMPARE(name.size(), 61);
    const auto made = fx_.server().call("POST", QStringLiteral("/v1/watchlists"),
                                        QByteArray("{\"name\":\"") + name.toUtf8() + "\"}", fx_.token());
    QCOMPARE(made.status, 201);
    const qint64 list = Json::parse(made.body.toStdString())["id"].get<qint64>();
    w->reload();
    QTRY_VERIFY_WITH_TIMEOUT(find_named<QComboBox>(*w, "watchlists")->findText(name) >= 0 && every_row_priced(*w), 10000);
    choose(*w, name);
    QTRY_VERIFY_WITH_TIMEOUT(w->status_label()->text().startsWith(QStringLiteral("0 names")), 10000);
    // Measured once the long name is the current one. A selector that asked for the full width of
    // its text would push the panel's minimum beyond the half-width dock.
    QVERIFY2(w->minimumSizeHint().width() <= PanelFixture::HALF_WIDTH, qPrintable(QString::number(w->minimumSizeHint().width())));
    // The other side of the limit: the selector may shorten the name but must not shrink until
    // nothing can be read.
    QVERIFY(find_named<QComboBox>(*w, "watchlists")->width() >= 140);
    QVERIFY(fx_.grab_to_artifact(*w, QStringLiteral("W_long_name")));
    QCOMPARE(fx_.server().call("DELETE", QStringLiteral("/v1/watchlists/%1").arg(list), {}, fx_.token()).status, 204);
}

// Supplies main() with the application object that widgets need. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestWPanel)
#include "test_w_panel.moc"
