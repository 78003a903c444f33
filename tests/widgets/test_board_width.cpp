/*
 * Puts a board built with extreme cell values into a shown host window and checks that neither the
 * board nor the window asks for more width than a board may take. The data function supplies the
 * view options, crossing the default and "stretch" size modes with fit_height on and off. The test
 * fills a model, checks its display texts, has the view laid out inside the host, runs the hug
 * step if there is one, and then measures column, board and host widths in turn.
 */
#include <QtTest>

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

#include "widgets/board_model.h"
#include "core/formatters.h"
#include "widgets/table_view.h"

Q_DECLARE_METATYPE(TableViewOptions)

namespace {

// A panel-like host around one board: what its layout asks of the window.
struct Hosted {
    // Owns the widget tree: adding the view to the host's layout makes it a child of the host, so
    // the raw view pointer is valid only while host lives.
    std::unique_ptr<QWidget> host;
    QTableView* view = nullptr;
};

Hosted host_board(BoardModel* model, const TableViewOptions& options)
{
    Hosted out;
    out.host = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(out.host.get());
    out.view = make_table_view(model, options);
    // With left alignment the view takes at most its hinted width instead of being spread over the
    // 600-pixel host, so its own width can be measured.
    layout->addWidget(out.view, 0, Qt::AlignLeft);
    out.host->resize(600, 400);
    out.host->show();
    return out;
}

}  // namespace

class TestBoardWidth : public QObject {
    Q_OBJECT

private slots:
    void implausible_values_keep_the_window_width_data();
    void implausible_values_keep_the_window_width();
};

void TestBoardWidth::implausible_values_keep_the_window_width_data()
{
    QTest::addColumn<TableViewOptions>("options");
    QTest::newRow("hugged") << TableViewOptions{};
    QTest::newRow("hugged, height follows rows") << TableViewOptions{.fit_height = true};
    QTest::newRow("stretched") << TableViewOptions{.size_mode = QStringLiteral("stretch")};
    QTest::newRow("stretched, height follows rows")
        << TableViewOptions{.size_mode = QStringLiteral("stretch"), .fit_height = true};
}

// Bars of 1e308 (and a served text of thousands of characters) never make the board, nor the
// window around it, wider than a board may be.
void TestBoardWidth::implausible_values_keep_the_window_width()
{
    QFETCH(TableViewOptions, options);
    const auto price = [](const QVariant& v) { return fmt_price(v); };
    const auto count = [](const QVariant& v) { return fmt_int(v); };
    BoardModel model({ColumnSpec{.key = "name", .title = "Name"},
                      ColumnSpec{.key = "close", .title = "Close", .align = "right", .formatter = price},
                      ColumnSpec{.key = "volume", .title = "Volume", .align = "right", .formatter = count},
                      ColumnSpec{.key = "raw", .title = "Raw", .align = "right"}});
    // The second row mixes in ordinary values and a "close" that arrives as text, "1e308", rather
    // than as a number.
    model.set_rows({BoardRow{{"name", QString(5000, QLatin1Char('W'))},
                             {"close", 1e308},
                             {"volume", -1.7976931348623157e308},
                             {"raw", 1e308}},
                    BoardRow{{"name", "EQNR"}, {"close", "1e308"}, {"volume", 12.0}, {"raw", 2.5}}});
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("1.00e+308"));
    QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("-1.80e+308"));

    const Hosted board = host_board(&model, options);
    // The actual width() measured below means something only after the host is shown and its
    // layout has run.
    QVERIFY(QTest::qWaitForWindowExposed(board.host.get()));
    if (const HugOperation hug = hug_columns(board.view)) hug();

    // Each column at most MAX_COLUMN_WIDTH, the figure columns as wide as their short texts.
    for (int c = 0; c < model.columnCount(); ++c)
        QVERIFY2(board.view->horizontalHeader()->sectionSize(c) <= MAX_COLUMN_WIDTH, qPrintable(QString::number(c)));
    // Allowance on top of MAX_BOARD_WIDTH: the frame on both sides plus a vertical scroll bar,
    // counted whether or not the bar is visible.
    const int frame = 2 * board.view->frameWidth() + board.view->verticalScrollBar()->sizeHint().width();
    for (const int width : {board.view->sizeHint().width(), board.view->minimumSizeHint().width(),
                            board.view->minimumWidth(), board.view->width()})
        QVERIFY2(width <= MAX_BOARD_WIDTH + frame, qPrintable(QString::number(width)));
    const int host = board.host->minimumSizeHint().width();
    // The host adds its layout margins to the board; the left margin is counted twice to stand for
    // both sides.
    QVERIFY2(host <= MAX_BOARD_WIDTH + frame + 2 * board.host->layout()->contentsMargins().left(),
             qPrintable(QString::number(host)));
}

QTEST_MAIN(TestBoardWidth)
#include "test_board_width.moc"
