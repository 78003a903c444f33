// A small panel assembled from the kit the way function panels build theirs, grabbed to a PNG
// for a look at the whole: toolbar with range buttons, stat ribbon, a board with bands,
// signed colours, a sparkline, a range bar and a value bar, a side key-value block, a
// footnote and the status line.
#include <QtTest>

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include "support/event_loop.h"
#include "support/server_process.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "core/formatters.h"
#include "widgets/panel_frame.h"
#include "widgets/range_bar_delegate.h"
#include "widgets/sparkline_delegate.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"

namespace {

// A value that to_float can't turn into a number prints as an em dash rather than 0.00, so a gap
// stays distinct from a real zero.
QString fixed2(const QVariant& v)
{
    const std::optional<double> x = to_float(v);
    return x ? QString::number(*x, 'f', 2) : QStringLiteral("\u2014");
}

// QString::number already writes the minus, so just the plus is added by hand: 9.87 gives "+9.87",
// -21.4 gives "-21.40" and an exact zero gives "0.00" without a sign.
QString signed2(const QVariant& v)
{
    const std::optional<double> x = to_float(v);
    if (!x) return QStringLiteral("\u2014");
    return (*x > 0 ? QStringLiteral("+") : QString()) + QString::number(*x, 'f', 2);
}

// The missing case is caught here before signed2 is called; otherwise its dash would come back
// with a percent sign attached.
QString signed_pct(const QVariant& v)
{
    const std::optional<double> x = to_float(v);
    if (!x) return QStringLiteral("\u2014");
    return signed2(v) + QLatin1Char('%');
}

// last - chg is the previous close, the base for both the percent change and the range. For OBX
// Oslo 1318.42 - 9.87 = 1308.55, so pct is 9.87 / 1308.55 * 100, about 0.75, and the range runs
// from about -0.26 to +0.91. The base must not be zero, so last and chg may not be equal.
BoardRow index_row(const QString& name, double last, double chg, QVariantList spark, double low, double high,
                   double ytd, const QString& command)
{
    // The keys have to match those of the ColumnSpecs in example_board, except command, which no
    // column there shows.
    return BoardRow{{QStringLiteral("name"), name},
                    {QStringLiteral("last"), last},
                    {QStringLiteral("chg"), chg},
                    {QStringLiteral("pct"), chg / (last - chg) * 100.0},
                    {QStringLiteral("spark"), spark},
                    // The day's low and high as changes from the previous close, in percent.
                    {QStringLiteral("range"), QVariantList{(low / (last - chg) - 1.0) * 100.0,
                                                           (high / (last - chg) - 1.0) * 100.0}},
                    {QStringLiteral("ytd"), ytd},
                    {QStringLiteral("command"), command}};
}

}  // namespace

// Qt Test runs the private slots in the order they are declared and calls initTestCase once before
// the rest, so the theme is in place when the panel is built.
class TestExampleBoard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void example_board();
};

void TestExampleBoard::initTestCase()
{
    init_theme();
    apply_theme(*qobject_cast<QApplication*>(QCoreApplication::instance()));
}

void TestExampleBoard::example_board()
{
    QWidget panel;
    panel.setObjectName(QStringLiteral("examplePanel"));
    panel.setAttribute(Qt::WA_StyledBackground, true);
    // The sheet selects by object name, so the black background applies to this widget and not to
    // each child; the attribute above has the styled background painted.
    panel.setStyleSheet(QStringLiteral("#examplePanel { background-color: %1; }").arg(BLACK));

    PanelFrame frame = begin_panel(&panel, QStringLiteral("WEI  World equity indices"));
    auto [group, buttons] = make_button_group(&panel, {QStringLiteral("1D"), QStringLiteral("5D"), QStringLiteral("1M"),
                                                       QStringLiteral("YTD")},
                                              {.checked = QStringLiteral("1D")});
    for (ElidedButton* b : buttons) frame.toolbar->addWidget(b);

    // Column order matters below: the delegates go to indexes 4, 5 and 6 (spark, range, ytd) and
    // the width checks read sections 2, 3 and 4, so inserting or moving a column means changing
    // those numbers too. The range formatter returns an empty string, leaving the cell without
    // text beside its bar.
    const ColumnSpecs columns{
        ColumnSpec{QStringLiteral("name"), QStringLiteral("Index")},
        ColumnSpec{.key = QStringLiteral("last"), .title = QStringLiteral("Last"), .align = QStringLiteral("right"),
                   .formatter = fixed2},
        ColumnSpec{.key = QStringLiteral("chg"), .title = QStringLiteral("Chg"), .align = QStringLiteral("right"),
                   .formatter = signed2, .updown = true},
        ColumnSpec{.key = QStringLiteral("pct"), .title = QStringLiteral("Chg %"), .align = QStringLiteral("right"),
                   .formatter = signed_pct, .updown = true, .fence = true},
        ColumnSpec{.key = QStringLiteral("spark"), .title = QStringLiteral("5D"), .formatter = fmt_spark},
        ColumnSpec{.key = QStringLiteral("range"), .title = QStringLiteral("Day range"),
                   .formatter = [](const QVariant&) { return QString(); }},
        ColumnSpec{.key = QStringLiteral("ytd"), .title = QStringLiteral("YTD %"), .align = QStringLiteral("right"),
                   .formatter = signed_pct, .updown = true},
    };
    BoardModel model(columns);
    // The averages on the section rows are fixed text, not computed. Of the seven indices three
    // rise and four fall, with OBX Oslo highest and Hang Seng lowest in percent; the side block
    // and the stat ribbon repeat such figures as literals, so a changed row has to be carried over
    // there by hand.
    model.set_rows({
        SectionRow{QStringLiteral("Europe"), QStringLiteral("avg +0.42%")},
        index_row(QStringLiteral("OBX Oslo"), 1318.42, 9.87, {1290, 1301, 1296, 1309, 1318}, 1305.1, 1320.4, 6.3,
                  QStringLiteral("OBX:IND GP")),
        index_row(QStringLiteral("DAX"), 18492.49, 56.3, {18310, 18405, 18366, 18452, 18492}, 18390.0, 18510.2, 10.4,
                  QStringLiteral("DAX:IND GP")),
        index_row(QStringLiteral("FTSE 100"), 8139.83, -21.4, {8190, 8172, 8166, 8150, 8139}, 8120.6, 8171.9, -1.8,
                  QStringLiteral("UKX:IND GP")),
        SectionRow{QStringLiteral("Americas"), QStringLiteral("avg -0.31%"), DOWN_RED},
        index_row(QStringLiteral("S&P 500"), 5304.72, -14.6, {5330, 5321, 5318, 5310, 5304}, 5290.3, 5326.8, 11.2,
                  QStringLiteral("SPX:IND GP")),
        index_row(QStringLiteral("Nasdaq 100"), 18687.36, -60.1, {18820, 18790, 18760, 18702, 18687}, 18605.0, 18790.0,
                  14.1, QStringLiteral("NDX:IND GP")),
        SectionRow{QStringLiteral("Asia")},
        index_row(QStringLiteral("Nikkei 225"), 38646.11, 158.2, {38300, 38420, 38390, 38511, 38646}, 38400.0,
                  38702.5, 15.5, QStringLiteral("NKY:IND GP")),
        index_row(QStringLiteral("Hang Seng"), 18868.71, -152.1, {19210, 19090, 19010, 18930, 18868}, 18790.4, 19050.2,
                  -3.9, QStringLiteral("HSI:IND GP")),
    });

    QTableView* board = make_table_view(&model, {.export_panel = &panel});
    // setItemDelegateForColumn doesn't take ownership, so each delegate gets the board as parent
    // and is deleted with it.
    board->setItemDelegateForColumn(4, new SparklineDelegate(board));
    // The range values are percent changes from the previous close, so an origin of 0.0 stands for
    // that close.
    board->setItemDelegateForColumn(5, new RangeBarDelegate(board, {.origin = 0.0}));
    board->setItemDelegateForColumn(6, new ValueBarDelegate(board));
    frame.add_board(board);

    auto [breadth, pairs] = kv_box(QStringLiteral("Breadth"), 5);
    fill_kv(pairs, {{QStringLiteral("Advancers"), 3, UP_GREEN},
                    {QStringLiteral("Decliners"), 4, DOWN_RED},
                    {QStringLiteral("Best"), QStringLiteral("OBX Oslo +0.75%")},
                    {QStringLiteral("Worst"), QStringLiteral("Hang Seng -0.80%")}});
    auto* side_host = new QWidget;
    auto* side = new QVBoxLayout(side_host);
    side->setContentsMargins(0, 0, 0, 0);
    side->addWidget(breadth);
    side->addStretch(1);
    frame.add_side(side_host);

    frame.set_stats({{QStringLiteral("Indices"), 7},
                     {QStringLiteral("Up"), 3, UP_GREEN},
                     {QStringLiteral("Down"), 4, DOWN_RED},
                     {QStringLiteral("Avg chg"), QStringLiteral("-0.02%"), sign_colour(-0.02)},
                     {QStringLiteral("Session"), QStringLiteral("Europe open")}});
    QLabel* status = end_panel(frame, QStringLiteral("double-click a row for its chart · middle-click opens it in a new dock · "
                                                     "bars: day range and year-to-date change"));
    status->setText(QStringLiteral("7 indices · updated 16:05 UTC"));

    install_panel_hug(&panel);
    install_panel_middle_click(&panel);

    panel.resize(1180, 420);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(run_deferred_work());  // the hugs the first layout scheduled

    // The board hugs its columns, sits at the left margin under the ribbon, and leaves the
    // rest of the row to the side block.
    QVERIFY(board->width() <= MAX_BOARD_WIDTH);
    // The scroll bar counts toward the width only when its maximum is above zero, that is when the
    // rows don't all fit in height; an empty strip or a cut-off column breaks the equality.
    QCOMPARE(board->width(), board->horizontalHeader()->length() + 2 * board->frameWidth() +
                                 (board->verticalScrollBar()->maximum() > 0 ? board->verticalScrollBar()->sizeHint().width() : 0));
    QCOMPARE(board->x(), 8);
    QVERIFY(frame.ribbon()->geometry().bottom() < board->geometry().top());
    // The block sits inside side_host, so its x has to be mapped to the panel before it can be
    // compared with the board's. QRect::right() is the last pixel inside the rectangle, one less
    // than left plus width.
    QVERIFY(breadth->mapTo(&panel, QPoint(0, 0)).x() >= board->geometry().right() + 16);
    QCOMPARE(board->horizontalHeader()->sectionSize(4), SparklineDelegate::WIDTH);
    // Near-equal figure columns share a width.
    QCOMPARE(board->horizontalHeader()->sectionSize(2), board->horizontalHeader()->sectionSize(3));
    // The panel can still be made narrow: nothing in it sets a floor but the board.
    QVERIFY(panel.minimumSizeHint().width() < board->width() + 200);

    // QVERIFY and QCOMPARE return from the function when they fail, so the image is written after
    // the layout checks have passed.
    const QImage image = panel.grab().toImage();
    QVERIFY(!image.isNull());
    QVERIFY(image.save(test_artifact_path(QStringLiteral("example_board.png"))));
}

QTEST_MAIN(TestExampleBoard)
#include "test_example_board.moc"
