// FXC: the grid on a scripted matrix (a short row, a leg without a rate, a change of exactly
// zero, codes that may not go into a command), the export as shown, an empty axis; the movers
// cut; then against the real stand-in, and the fault switch on the matrix and on the rail.
#include <QtTest>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include "core/api_client.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "functions/fx/fxc_matrix.h"
#include "functions/fx/fxc_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/fake_server.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/fault_rows.h"
#include "widgets/board_model.h"

using namespace functions::fx;

namespace {

// Two values are strings ("11.5" and "0.1") and must read like plain numbers. NOK's rates stop
// before x1 and x1's hold one cell, so a row cannot be indexed by the length of the axis. USD/NOK
// has a rate but a null change, which separates a quoted leg from a leg with a known move.
const QByteArray MATRIX = R"({"currencies":["EUR","NOK","USD","x1"],
  "rates":[[null,"11.5","1.08",2],[0.08696,null,0.0939],[0.9259,10.65,null,1],[0.5]],
  "change_pct":[[null,0,-0.25,null],[0,null,"0.1"],[0.25,null,null,null],[]],
  "date":"2026-12-18","prev_date":"2026-12-17"})";

// Ten rows against the dollar: a tie at +0.5 between NOK and SEK, one row without a 1-day
// move, one with a single readable close.
const QByteArray RAIL = R"({"base":"USD","date":"2026-12-18","currencies":[
  {"currency":"EUR","spot":1.08,"change_pct":{"1d":0.2,"ytd":3.1},"closes":[1.07,1.075,1.08]},
  {"currency":"NOK","spot":"0.0939","change_pct":{"1d":0.5,"ytd":-2},"closes":[0.093,"x",0.0939]},
  {"currency":"SEK","spot":0.095,"change_pct":{"1d":"0.5","ytd":1},"closes":[0.095]},
  {"currency":"GBP","spot":1.27,"change_pct":{"1d":-0.1,"ytd":0.4},"closes":[]},
  {"currency":"JPY","spot":0.0072,"change_pct":{"1d":-0.9,"ytd":-7.5}},
  {"currency":"CHF","spot":1.12,"change_pct":{"1d":0.0,"ytd":2}},
  {"currency":"DKK","spot":0.146,"change_pct":{"1d":0.19,"ytd":3}},
  {"currency":"CAD","spot":0.74,"change_pct":{"1d":-0.3,"ytd":1.5}},
  {"currency":"AUD","spot":0.67,"change_pct":{"1d":-0.6,"ytd":-1}},
  {"currency":"KRW","spot":0.00073,"change_pct":{}}]})";

// A role without data gives an invalid variant, which toString() turns into an empty string, so a
// match with QString() does not tell blank text from no data.
QString cell(const QAbstractItemModel* m, int r, int c, int role = Qt::DisplayRole) { return m->index(r, c).data(role).toString(); }

QStringList column(const QAbstractItemModel* m, int c)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) out << cell(m, r, c);
    return out;
}

// Each code carries its position in the input, so C9 is the tenth move and an expected list shows
// which entries were picked and how ties fell.
QList<BoardRow> rail_of(const QList<double>& moves)
{
    QList<BoardRow> rows;
    for (qsizetype i = 0; i < moves.size(); ++i)
        rows.push_back(BoardRow{{QStringLiteral("currency"), QStringLiteral("C%1").arg(i)}, {QStringLiteral("1d"), moves[i]}});
    // A last row without a "1d" value. No expected list names NONE, so each data row also checks
    // that a missing move is not ranked, even when fewer than six are left.
    rows.push_back(BoardRow{{QStringLiteral("currency"), QStringLiteral("NONE")}});
    return rows;
}

}  // namespace

// The scripted tests build their own FakeServer and ApiClient, while the load and fault tests
// share the server behind fx_. movers() needs neither, because the cut is called without a panel.
class TestFxcPanel : public QObject {
    Q_OBJECT
private slots:
    // When this fails Qt Test runs none of the test functions, so they can take the shared server
    // as started.
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    // Runs before each test function and each data row, so a fault left behind by a row that
    // stopped at a failed check cannot reach the next one.
    void init() { QVERIFY(fx_.clear_faults()); }
    void scripted_matrix_and_rail();
    void empty_axis();
    void movers_data();
    void movers();
    void loads_from_the_stand_in();
    void faults_data();
    void faults();

private:
    PanelFixture fx_;
};

void TestFxcPanel::scripted_matrix_and_rail()
{
    // Declared before the client and the panel, so it is destroyed after both of them.
    FakeServer fake;
    QVERIFY(fake.listening());
    fake.answer(QStringLiteral("/v1/fx/matrix"), FakeServer::Answer{200, MATRIX});
    fake.answer(QStringLiteral("/v1/fx/returns"), FakeServer::Answer{200, RAIL});
    ApiClient api(fake.url(), QStringLiteral("t"));
    FxcPanel p(api);
    p.resize(1500, 900);
    p.show();
    p.set_context(std::nullopt);
    // qWaitFor() keeps the event loop running between polls, which the replies need in order to
    // arrive.
    QVERIFY(QTest::qWaitFor([&] { return p.settled(); }, 5000));

    // 4 currencies: 12 legs; the short NOK row and the one-cell x1 row leave 3 unquoted.
    QCOMPARE(p.status_label()->text(), QStringLiteral("ECB reference day 2026-12-18 \u00b7 \u0394 vs 2026-12-17 \u00b7 9/12 legs quoted"));
    const auto* m = find_named<FxcModel>(p, "matrix");
    QCOMPARE(m->headerData(1, Qt::Vertical).toString(), QStringLiteral("NOK"));
    QCOMPARE(cell(m, 0, 1), QStringLiteral("11.5000"));
    QCOMPARE(cell(m, 2, 1), QStringLiteral("10.6500"));
    // NOK/x1 lies past the end of NOK's short row: it reads as missing, in dim amber, where a
    // quoted leg is white.
    QCOMPARE(cell(m, 1, 3), MISSING_TEXT);
    QCOMPARE(m->index(1, 3).data(Qt::ForegroundRole).value<QColor>(), QColor::fromString(AMBER_DIM));
    QCOMPARE(m->index(0, 1).data(Qt::ForegroundRole).value<QColor>(), QColor::fromString(WHITE));
    // The diagonal is blank, not a dash: a currency against itself is no missing leg and is not
    // among the 12.
    QCOMPARE(cell(m, 0, 0), QString());
    QCOMPARE(m->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor::fromString(PANEL_BG));
    // A change of exactly zero is a reading (the up glyph), shown in the tooltip signed.
    QCOMPARE(m->index(0, 1).data(Qt::UserRole), QVariant(0.0));
    QCOMPARE(cell(m, 0, 1, Qt::ToolTipRole), QStringLiteral("EUR/NOK  +0.00% vs prior day"));
    QCOMPARE(cell(m, 1, 2, Qt::ToolTipRole), QStringLiteral("NOK/USD  +0.10% vs prior day"));
    // A null change leaves the pair alone in the tooltip. Showing "+0.00%" here would make it look
    // like the true zero of EUR/NOK.
    QCOMPARE(cell(m, 2, 1, Qt::ToolTipRole), QStringLiteral("USD/NOK"));

    // The glyph widens the column's hint.
    auto* view = find_named<QTableView>(p, "matrix_view");
    QVERIFY(qobject_cast<SignGlyphDelegate*>(view->itemDelegate()));
    // Without room for the glyph on top of the text, the longest rates of the column would be cut
    // off.
    QVERIFY(view->columnWidth(1) >= view->fontMetrics().horizontalAdvance(QStringLiteral("10.6500")) +
                                        SignGlyphDelegate::glyph_width(view->font()));

    // Drills: a leg opens its pair; the diagonal and a code that is no currency open nothing.
    QSignalSpy commands(&p, &Panel::command_requested);
    emit view->doubleClicked(m->index(0, 1));
    emit view->doubleClicked(m->index(1, 1));
    // EUR/x1 is quoted at 2, so it is the code x1 that blocks the command, not a missing rate.
    emit view->doubleClicked(m->index(0, 3));
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands.at(0).at(0).toString(), QStringLiteral("FX EURNOK"));
    // Row 1 of the rail is NOK, and the answer's base USD completes the pair.
    emit find_named<QTableView>(p, "rail_view")->doubleClicked(find_named<BoardModel>(p, "rail")->index(1, 0));
    QCOMPARE(commands.last().at(0).toString(), QStringLiteral("FX NOKUSD"));

    // The export: the grid as shown, with its labels.
    QCOMPARE(p.export_content().value(),
             QStringLiteral(",EUR,NOK,USD,x1\r\nEUR,,11.5000,1.0800,2.0000\r\nNOK,0.0870,,0.0939,\u2014\r\n"
                            "USD,0.9259,10.6500,,1.0000\r\nx1,0.5000,\u2014,\u2014,\r\n"));

    // The rail in answer order; the movers strongest first, ties kept, then weakest first.
    const auto* rail = find_named<BoardModel>(p, "rail");
    QCOMPARE(column(rail, 0).mid(0, 3), (QStringList{"EUR/USD", "NOK/USD", "SEK/USD"}));
    QCOMPARE(cell(rail, 1, 1), QStringLiteral("0.0939"));
    // A small rate gets six decimals where 0.0939 gets four; at four, 0.0072 would lose precision
    // in its later digits.
    QCOMPARE(cell(rail, 4, 1), QStringLiteral("0.007200"));
    QCOMPARE(cell(rail, 2, 4), MISSING_TEXT);  // one readable close draws no line
    // NOK's closes have an unreadable "x" between two numbers. Two readable closes are enough for
    // a line, so the cell has no dash as text.
    QCOMPARE(cell(rail, 1, 4), QString());
    // Nine rows have a 1-day move. The top three are 0.5, 0.5 and 0.2, with DKK just out at 0.19;
    // the bottom three are -0.9, -0.6 and -0.3. KRW has no move and is in neither half.
    QCOMPARE(column(find_named<BoardModel>(p, "movers"), 0),
             (QStringList{"NOK/USD", "SEK/USD", "EUR/USD", "JPY/USD", "AUD/USD", "CAD/USD"}));
    // SEK has the same +0.5, and the first in answer order is named.
    QCOMPARE(ribbon_value(p, QStringLiteral("strongest 1D")), QStringLiteral("NOK +0.50%"));
    QCOMPARE(ribbon_value(p, QStringLiteral("weakest YTD")), QStringLiteral("JPY -7.50%"));
    QCOMPARE(ribbon_value(p, QStringLiteral("legs quoted")), QStringLiteral("9 of 12"));
    QCOMPARE(ribbon_value(p, QStringLiteral("vs USD day")), QStringLiteral("2026-12-18"));
}

void TestFxcPanel::empty_axis()
{
    FakeServer fake;
    QVERIFY(fake.listening());
    fake.answer(QStringLiteral("/v1/fx/matrix"), FakeServer::Answer{200, R"({"currencies":[],"rates":[],"date":"2026-12-18"})"});
    fake.answer(QStringLiteral("/v1/fx/returns"), FakeServer::Answer{200, R"({"base":"USD","date":"2026-12-18","currencies":[]})"});
    ApiClient api(fake.url(), QStringLiteral("t"));
    FxcPanel p(api);
    p.set_context(std::nullopt);
    QVERIFY(QTest::qWaitFor([&] { return p.settled(); }, 5000));
    QCOMPARE(p.status_label()->text(), QStringLiteral("ECB reference day 2026-12-18 \u00b7 0/0 legs quoted"));
    QCOMPARE(ribbon_value(p, QStringLiteral("currencies")), MISSING_TEXT);
    // The status line writes 0/0, but the ribbon shows a dash when there are no legs to count.
    QCOMPARE(ribbon_value(p, QStringLiteral("legs quoted")), MISSING_TEXT);
    QCOMPARE(ribbon_value(p, QStringLiteral("strongest 1D")), MISSING_TEXT);
    QVERIFY(!p.export_content());
    QCOMPARE(find_named<QLabel>(p, "railNote")->text(), QStringLiteral("no rates against USD stored"));
    // This panel is never shown, so isVisible() would be false in any case; isHidden() tells
    // whether the note itself was hidden.
    QVERIFY(!find_named<QLabel>(p, "railNote")->isHidden());
}

void TestFxcPanel::movers_data()
{
    QTest::addColumn<QList<double>>("moves");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("ten give six") << QList<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}
                                  << QStringList{"C9", "C8", "C7", "C0", "C1", "C2"};
    // After the top three (4, 3, 2) one entry is left, and it must not be listed twice as both
    // strong and weak.
    QTest::newRow("four: the fourth follows") << QList<double>{4, -1, 2, 3} << QStringList{"C0", "C3", "C2", "C1"};
    QTest::newRow("two give two") << QList<double>{-1, 1} << QStringList{"C1", "C0"};
    // One stable order C0 to C6 is read from both ends: C0, C1, C2 from the front, then C6, C5, C4
    // from the back, so the weak half runs against answer order. C3 falls out.
    QTest::newRow("ties keep answer order") << QList<double>{0, 0, 0, 0, 0, 0, 0}
                                            << QStringList{"C0", "C1", "C2", "C6", "C5", "C4"};
}

void TestFxcPanel::movers()
{
    QFETCH(QList<double>, moves);
    QFETCH(QStringList, shown);
    QStringList codes;
    for (const BoardRow& r : FxcPanel::movers(rail_of(moves))) codes << r.value(QStringLiteral("currency")).toString();
    QCOMPARE(codes, shown);
}

void TestFxcPanel::loads_from_the_stand_in()
{
    auto p = fx_.open<FxcPanel>(QString(), {.args = {}, .size = {1500, 900}});
    QVERIFY(p);
    QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }, 15000));
    // Eleven currencies give 11 x 10 = 110 legs without the diagonal. The dates are matched by
    // shape only, since they depend on the server's day.
    QVERIFY2(QRegularExpression(QStringLiteral("^ECB reference day \\d{4}-\\d\\d-\\d\\d \u00b7 \u0394 vs \\d{4}-\\d\\d-\\d\\d \u00b7 110/110 legs quoted$"))
                 .match(p->status_label()->text())
                 .hasMatch(),
             qPrintable(p->status_label()->text()));
    // One row fewer than the grid's eleven, as the base currency has no row against itself.
    QCOMPARE(find_named<BoardModel>(p.get(), "rail")->rowCount(), 10);
    QCOMPARE(find_named<BoardModel>(p.get(), "movers")->rowCount(), 6);
    QVERIFY(ribbon_value(*p, QStringLiteral("vs USD day")) != MISSING_TEXT);
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("fxc")));
}

void TestFxcPanel::faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    add_fault_rows("matrix", {.wrong_types = QStringLiteral("malformed answer"), .path = QStringLiteral("/v1/fx/matrix")},
                   QStringLiteral("/v1/fx/matrix"));
    add_fault_rows("rail", {.wrong_types = QStringLiteral("malformed answer"), .path = QStringLiteral("/v1/fx/returns")},
                   QStringLiteral("/v1/fx/returns"));
}

void TestFxcPanel::faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    auto p = fx_.open<FxcPanel>(QString(), {});
    QVERIFY(p);
    QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }, 15000));
    // The fault is set after a good load, so the reload has earlier content that it can keep or
    // clear.
    QVERIFY(fx_.fault(path, kind));
    p->reload();
    QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }, 15000));
    auto* note = find_named<QLabel>(p.get(), "railNote");
    // Each request reports in its own place: the matrix in the status line, the rail in its note.
    // The branches check that one failing leaves the other's result alone.
    if (path.endsWith(QLatin1String("matrix"))) {
        QCOMPARE(p->status_label()->text(), expected);
        QVERIFY(PanelFixture::error_coloured(p->status_label()));
        // The previous grid stays; the rail still loads.
        QCOMPARE(find_named<FxcModel>(p.get(), "matrix")->rowCount(), 11);
        QCOMPARE(find_named<BoardModel>(p.get(), "rail")->rowCount(), 10);
    } else {
        QCOMPARE(note->text(), expected);
        QVERIFY(note->isVisible());
        // Unlike the grid, a failed rail is emptied, and the movers and ribbon figures taken from
        // it go with it.
        QCOMPARE(find_named<BoardModel>(p.get(), "rail")->rowCount(), 0);
        QCOMPARE(find_named<BoardModel>(p.get(), "movers")->rowCount(), 0);
        QCOMPARE(ribbon_value(*p, QStringLiteral("strongest 1D")), MISSING_TEXT);
        QCOMPARE(ribbon_value(*p, QStringLiteral("vs USD day")), MISSING_TEXT);
        QVERIFY(p->status_label()->text().endsWith(QStringLiteral("110/110 legs quoted")));
    }
    QVERIFY(find_named<QPushButton>(p.get(), "reload_button")->isEnabled());
    // The fault has to go before the click, or the retry would run into it again.
    QVERIFY(fx_.clear_faults());
    QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
    QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }, 15000));
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));
    QVERIFY(!note->isVisible());
    QCOMPARE(find_named<BoardModel>(p.get(), "rail")->rowCount(), 10);
}

// Supplies main() with the application object that the widgets need.
QTEST_MAIN(TestFxcPanel)
#include "test_fxc_panel.moc"
