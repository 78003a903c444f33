// WCRS: which argument picks the base; the board on a scripted answer (a row without moves, a
// very small spot, a row without a code, the drill under another base); an empty list; then
// against the real stand-in, and the fault switch on its one path.
#include <QtTest>

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include "core/api_client.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "functions/fx/wcrs_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/fake_server.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "widgets/board_model.h"

using namespace functions::fx;

namespace {

const QByteArray ANSWER = R"({"base":"EUR","date":"2026-12-18","currencies":[
  {"currency":"NOK","spot":"0.0855","change_pct":{"1d":0.12,"1w":"-0.5","1m":0,"ytd":-3.25}},
  {"currency":"KRW","spot":0.00063},
  {"spot":1.1}]})";

QString cell(const QAbstractItemModel* m, int r, int c) { return m->index(r, c).data().toString(); }

}  // namespace

class TestWcrsPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    // The fixture outlives each test, so a fault still set by a failed row is removed here.
    void init() { QVERIFY(fx_.clear_faults()); }

    void base_from_arguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("base");
        QTest::newRow("none: the dollar") << QStringList{} << "USD";
        QTest::newRow("EUR") << QStringList{"EUR"} << "EUR";
        QTest::newRow("six letters leave it") << QStringList{"EURNOK"} << "USD";
        QTest::newRow("two codes: the first") << QStringList{"GBP", "SEK"} << "GBP";
        QTest::newRow("a code the list lacks is added") << QStringList{"XYZ"} << "XYZ";
    }
    // The base comes from the first argument, and only if it has three letters. Title, base and
    // drop-down must agree, even for a code the drop-down did not hold.
    void base_from_arguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, base);
        WcrsPanel p(fx_.api());
        // Attached before the arguments are set, or the signal they cause would be missed.
        QSignalSpy titles(&p, &Panel::title_changed);
        p.set_context(std::nullopt, args);
        p.detach();
        QCOMPARE(p.base(), base);
        QCOMPARE(p.display_title(), QStringLiteral("WCRS ") + base);
        QVERIFY(find_named<QComboBox>(p, "base_box")->findText(base) >= 0);
        // The title is announced just when an argument was taken: EUR emits, EURNOK does not.
        // Testing for an empty list first keeps front() from being called on one.
        QCOMPARE(titles.isEmpty(), args.isEmpty() || args.front().size() != 3);
    }

    void scripted_board()
    {
        FakeServer fake;
        QVERIFY(fake.listening());
        // Two answers for one path, used in turn: the first load gets the board, the reload
        // further down gets the empty list.
        fake.answer(QStringLiteral("/v1/fx/returns"),
                    {FakeServer::Answer{200, ANSWER}, FakeServer::Answer{200, R"({"base":"EUR","date":"2026-12-18","currencies":[]})"}});
        // Declared after the server and before the panel, so the panel is destroyed first, then
        // the client, then the server.
        ApiClient api(fake.url(), QStringLiteral("t"));
        WcrsPanel p(api);
        p.set_context(std::nullopt, {"EUR"});
        QVERIFY(QTest::qWaitFor([&] { return p.settled(); }, 5000));
        QCOMPARE(p.status_label()->text(), QStringLiteral("vs EUR \u00b7 ECB reference day 2026-12-18"));
        const auto* m = find_named<BoardModel>(p, "board");
        QCOMPARE(m->headerData(5, Qt::Horizontal).toString(), QStringLiteral("YTD"));
        // The answer gives this spot as text and the next row's as a number; both must be read, as
        // must the 1W move sent as text.
        QCOMPARE(cell(m, 0, 1), QStringLiteral("0.0855"));
        QCOMPARE(cell(m, 0, 2), QStringLiteral("+0.12%"));
        QCOMPARE(cell(m, 0, 3), QStringLiteral("-0.50%"));
        // A move of zero is a real value: it takes a plus sign and the up colour, unlike a missing
        // move.
        QCOMPARE(cell(m, 0, 4), QStringLiteral("+0.00%"));
        QCOMPARE(m->index(0, 4).data(Qt::ForegroundRole).value<QColor>(), QColor::fromString(UP_GREEN));
        // Four decimals for a very small spot; no moves print dashes in the plain colour.
        QCOMPARE(cell(m, 1, 1), QStringLiteral("0.0006"));
        for (int c = 2; c < 6; ++c) {
            QCOMPARE(cell(m, 1, c), MISSING_TEXT);
            QVERIFY(m->index(1, c).data(Qt::ForegroundRole).value<QColor>() != QColor::fromString(UP_GREEN));
        }
        QCOMPARE(cell(m, 2, 0), MISSING_TEXT);
        QSignalSpy commands(&p, &Panel::command_requested);
        auto* view = find_named<QTableView>(p, "board_view");
        // The first row drills into its own code followed by the base, NOK + EUR. The third row
        // has no code to build a pair from, so one command is expected in all.
        emit view->doubleClicked(m->index(0, 0));
        emit view->doubleClicked(m->index(2, 0));
        QCOMPARE(commands.size(), 1);
        QCOMPARE(commands.at(0).at(0).toString(), QStringLiteral("FX NOKEUR"));
        // The export carries the text as shown, signs and percent marks included, with CRLF
        // between lines; section 0 to 1 takes the header and the first row.
        QCOMPARE(p.export_content().value().section(QStringLiteral("\r\n"), 0, 1),
                 QStringLiteral("Ccy,Spot,1D,1W,1M,YTD\r\nNOK,0.0855,+0.12%,-0.50%,+0.00%,-3.25%"));

        // An empty list is a valid answer: it clears the board and sets a plain status, whereas a
        // failed reload keeps the old rows, as the fault test checks.
        p.reload();
        QVERIFY(QTest::qWaitFor([&] { return p.settled(); }, 5000));
        QCOMPARE(p.status_label()->text(), QStringLiteral("no FX rates stored yet"));
        QVERIFY(!PanelFixture::error_coloured(p.status_label()));
        QCOMPARE(m->rowCount(), 0);
    }

    void loads_from_the_stand_in()
    {
        auto p = fx_.open<WcrsPanel>(QString(), {.args = {"NOK"}, .size = {1500, 900}});
        QVERIFY(p);
        QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }));
        QVERIFY2(p->status_label()->text().startsWith(QStringLiteral("vs NOK \u00b7 ECB reference day ")), qPrintable(p->status_label()->text()));
        const auto* m = find_named<BoardModel>(p.get(), "board");
        QCOMPARE(m->rowCount(), 10);
        // A hand-picked base reloads.
        auto* box = find_named<QComboBox>(p.get(), "base_box");
        box->setCurrentText(QStringLiteral("EUR"));
        // Setting the text from code does not emit `activated`, which Qt keeps for a user's
        // choice, so the test emits it.
        emit box->activated(box->currentIndex());
        QVERIFY(fx_.wait_painted(*p, [&] { return p->status_label()->text().startsWith(QStringLiteral("vs EUR")); }));
        // The drill commands must follow the new base, not the NOK the panel was opened with.
        QCOMPARE(m->command_at(0).right(3), QStringLiteral("EUR"));
    }

    void faults_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        // The kinds of fault and their usual texts come from a shared helper; this panel supplies
        // its path and its own wording for wrong types.
        add_fault_rows(QString(), {.wrong_types = QStringLiteral("malformed answer"), .path = QStringLiteral("/v1/fx/returns")});
    }
    void faults()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        auto p = fx_.open<WcrsPanel>(QString(), {});
        QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }));
        // Set only after a good load, unlike in the REER test, so there is a board for the failed
        // reload to leave in place.
        QVERIFY(fx_.fault(QStringLiteral("/v1/fx/returns"), kind));
        p->reload();
        QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }));
        QCOMPARE(p->status_label()->text(), expected);
        QVERIFY(PanelFixture::error_coloured(p->status_label()));
        QCOMPARE(find_named<BoardModel>(p.get(), "board")->rowCount(), 10);  // the previous board stays
        QVERIFY(find_named<QComboBox>(p.get(), "base_box")->isEnabled());
        QVERIFY(fx_.clear_faults());
        // The same panel recovers by its own button, with no need to open it again.
        QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
        QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }));
        QVERIFY(!PanelFixture::error_coloured(p->status_label()));
    }

private:
    PanelFixture fx_;
};

QTEST_MAIN(TestWcrsPanel)
#include "test_wcrs_panel.moc"
