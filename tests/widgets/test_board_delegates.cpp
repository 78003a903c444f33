// The board delegates painted offscreen and read back at a few pixels.
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTableView>
#include <QToolTip>
#include <QtTest>

#include <memory>

#include "support/server_process.h"
#include "core/palette.h"
#include "widgets/board_delegate.h"
#include "widgets/board_model.h"
#include "core/formatters.h"
#include "widgets/gauge_bar_delegate.h"
#include "widgets/range_bar_delegate.h"
#include "widgets/sparkline_delegate.h"
#include "widgets/value_bar_delegate.h"

namespace {

// Helpers paint onto an image filled with this colour and count any other colour as ink. A
// striped, hovered or band cell paints a ground of its own, so tests on such rows read their
// reference colour from the cell instead.
const QColor GROUND(0x13, 0x13, 0x13);
// Pixels run from x 0 to 159 and y 0 to 19. QRect::center() rounds down, so the middle row in the
// checks below is y 9, with nine rows above it and ten below.
const QSize CELL(160, 20);

// As a column's formatter this leaves the cell without text, so the ink that remains comes from
// the bar, line or rule under test.
QString no_text(const QVariant&) { return QString(); }

// A shown table over a BoardModel with a BoardDelegate, as boards are built.
struct Board {
    // The delegate is a child of the view because setItemDelegate() does not take ownership; the
    // view deletes it. Tests that add per-column delegates give them the same parent.
    explicit Board(const ColumnSpecs& columns, const BoardEntries& rows) : model(columns)
    {
        model.set_rows(rows);
        view.setModel(&model);
        view.setItemDelegate(new BoardDelegate(&view));
        view.resize(700, 300);
        view.show();
    }
    QModelIndex at(int row, int column) const { return model.index(row, column); }

    // Declared before the view, so it is built first and destroyed last: the view never outlives
    // the model it points to.
    BoardModel model;
    QTableView view;
};

// Gives the board's delegate through the base type that the painting helpers accept. The cast
// yields null for any other delegate, and callers use the result unchecked, so the view must carry
// a rule delegate.
RuleDelegate* rules(QTableView& view)
{
    return qobject_cast<RuleDelegate*>(view.itemDelegate());
}

// Builds by hand the option a view would pass to its delegate. The rectangle starts at (0, 0), so
// cell coordinates and image coordinates are the same.
QStyleOptionViewItem cell_option(QTableView& view, QSize size = CELL, QStyle::State extra = {})
{
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.rect = QRect(QPoint(0, 0), size);
    option.widget = &view;
    option.font = view.font();
    // Replaces the state that initFrom() copied from the widget. Focus, window activation and the
    // real pointer therefore cannot change the result; a test asks for selection or hover through
    // `extra`.
    option.state = QStyle::State_Enabled | extra;
    option.showDecorationSelected = true;  // as a table view prepares its cells
    return option;
}

// Calls the delegate's paint() directly on an image, so nothing the view itself would draw around
// or under the cell is included. Each call starts from a fresh ground.
QImage paint_cell(RuleDelegate* delegate, QTableView& view, const QModelIndex& index, QSize size = CELL,
                  QStyle::State extra = {})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(GROUND);
    QPainter painter(&image);
    delegate->paint(&painter, cell_option(view, size, extra), index);
    return image;
}

// The text rectangle of the cell: the box the style lays the cell's text in.
QRect text_rect(RuleDelegate* delegate, QTableView& view, const QModelIndex& index, QSize size = CELL)
{
    QStyleOptionViewItem option = cell_option(view, size);
    // The style needs the text and alignment of this very cell to place its rectangle, so the
    // delegate fills them in first. Going through the view's own style also brings in the
    // stylesheet's item padding.
    delegate->initStyleOption(&option, index);
    return view.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &view);
}

// First and last x of row y whose pixel differs from `ground`, leaving out the cell's rule
// column; (-1, -1) when none does.
QPair<int, int> ink_span(const QImage& image, int y, QColor ground = GROUND)
{
    int first = -1, last = -1;
    // Stops one pixel short of the right edge, where the column rule stands. On a 160 px cell the
    // last x looked at is 158.
    for (int x = 0; x < image.width() - 1; ++x) {
        // rgb() reports every colour as opaque, so alpha plays no part in the comparison.
        if (image.pixelColor(x, y).rgb() != ground.rgb()) {
            if (first < 0) first = x;
            last = x;
        }
    }
    // Both ends are inclusive, so a width is last - first + 1. Gaps between them are not noticed:
    // two separate marks on the row read as one span.
    return {first, last};
}

// Counts pixels that differ from GROUND over an inclusive rectangle, which must lie within the
// image. It suits only cells that leave GROUND in place, since a stripe or band colour would count
// as ink throughout.
int ink_in(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y).rgb() != GROUND.rgb()) ++count;
    return count;
}

// The name is lower-case #rrggbb, so comparisons with palette constants are plain string
// comparisons and ignore alpha.
QString pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y).name(); }

// Reads the colour the delegate chose for the text without painting, since antialiased glyph
// pixels would blend it with the ground.
QString text_colour(RuleDelegate* delegate, QTableView& view, const QModelIndex& index)
{
    QStyleOptionViewItem option = cell_option(view);
    delegate->initStyleOption(&option, index);
    return option.palette.color(QPalette::Text).name();
}

// Reads the ground brush the delegate sets while preparing the cell. An empty string means it set
// none, which differs from setting a colour that happens to match the view's.
QString ground_of(RuleDelegate* delegate, QTableView& view, const QModelIndex& index,
                  QStyle::State extra = {})
{
    QStyleOptionViewItem option = cell_option(view, CELL, extra);
    delegate->initStyleOption(&option, index);
    return option.backgroundBrush.style() == Qt::NoBrush ? QString() : option.backgroundBrush.color().name();
}

void move_pointer(QTableView& view, QPoint pos)
{
    // The event takes both viewport and global positions, so the second is mapped from the first.
    // No button is held, which makes it a plain hover move and not a drag.
    QMouseEvent move(QEvent::MouseMove, pos, view.viewport()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent() delivers before it returns, so hovered_row() can be read on the next line
    // without running the event loop. The desktop's real cursor is not moved.
    QApplication::sendEvent(view.viewport(), &move);
}

}  // namespace

// QtTest runs the private slots in declaration order, with initTestCase() before the tests. A slot
// ending in _data fills the table for the test of the same name, which then runs once per row.
// grab_board() replaces the application stylesheet and stands last, so the pixel tests run under
// the one set at the start.
class TestBoardDelegates : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void elided_text_tooltip();
    void column_rules_data();
    void column_rules();
    void band_rules();
    void default_text_colours();
    void stripes_and_hover();
    void fmt_spark_counts_elements_data();
    void fmt_spark_counts_elements();
    void sparkline_data();
    void sparkline();
    void long_sparkline_keeps_single_day_extremes();
    void kept_sparkline_draws_as_the_stroke();
    void value_bar_scales_to_column();
    void value_bar_pinned_maximum();
    void gauge_lane_and_tick();
    void range_bar_bounds_and_origin();
    void range_bar_sits_under_text();
    void grab_board();
};

void TestBoardDelegates::initTestCase()
{
    // A fixed style keeps text rectangles and size hints from varying with the desktop's default
    // style, on which the pixel positions below depend.
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The item padding of the application stylesheet: text and bars sit 6 px inside the cell.
    qApp->setStyleSheet(QStringLiteral("QTableView::item { padding: 0px 6px; }"));
}

void TestBoardDelegates::elided_text_tooltip()
{
    const QString long_name = QStringLiteral("A company name far too long for its column <b>&</b>");
    // The second column's text is too long and also has a model tooltip, while the second row has
    // short texts and no tooltip. Together they cover elided, elided with a tooltip, and neither.
    Board board({ColumnSpec{"name", "Name"}, ColumnSpec{.key = "tip", .title = "Tip", .tooltip_key = "why"}},
                {BoardRow{{"name", long_name}, {"tip", "a very long cell text as well"}, {"why", "model tip"}},
                 BoardRow{{"name", "DNB"}, {"tip", "x"}}});
    board.view.setColumnWidth(0, 60);
    board.view.setColumnWidth(1, 40);
    QVERIFY(QTest::qWaitForWindowExposed(&board.view));
    auto* delegate = qobject_cast<BoardDelegate*>(board.view.itemDelegate());

    // Hands the delegate a tooltip request for one cell and returns whether it handled it. Calling
    // helpEvent() directly avoids waiting for the tooltip delay.
    const auto ask = [&](const QModelIndex& index) {
        QStyleOptionViewItem option = cell_option(board.view);
        // The default 160 px rectangle would hide the narrow columns: whether text is elided
        // depends on the real 60 and 40 px widths, so the visible cell's rectangle is used.
        option.rect = board.view.visualRect(index);
        const QPoint pos = option.rect.center();
        QHelpEvent event(QEvent::ToolTip, pos, board.view.viewport()->mapToGlobal(pos));
        return delegate->helpEvent(&event, &board.view, option, index);
    };
    // Elided: the whole text, shown literally (markup escaped).
    QVERIFY(ask(board.at(0, 0)));
    QVERIFY(QToolTip::text().contains(QStringLiteral("far too long")));
    // The name contains <b>&</b>, which a tooltip would otherwise read as rich text and show as a
    // bold ampersand.
    QVERIFY(QToolTip::text().contains(QStringLiteral("&lt;b&gt;&amp;&lt;/b&gt;")));
    // A model tooltip wins even when the text is elided.
    QVERIFY(ask(board.at(0, 1)));
    QCOMPARE(QToolTip::text(), QStringLiteral("model tip"));
    // Fits, no model tooltip: nothing.
    QToolTip::hideText();
    // The check is on the return value and not on QToolTip::text(), because the tooltip text is
    // application-wide and hiding it may not take effect at once.
    QVERIFY(!ask(board.at(1, 0)));
}

void TestBoardDelegates::column_rules_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("hide_last");
    QTest::addColumn<QString>("rule");  // colour of the right pixel column; empty: no rule
    // Column 0 has no fence set, yet expects the stronger colour: the first column gets it by
    // position.
    QTest::newRow("column 0 anchor") << 0 << false << RULE_ANCHOR;
    QTest::newRow("plain column") << 1 << false << RULE;
    QTest::newRow("fenced column") << 2 << false << RULE_ANCHOR;
    QTest::newRow("last column") << 3 << false << QString();
    // The third column is fenced, but with the fourth hidden it becomes the last one shown. Being
    // last wins over the fence, so no rule is expected.
    QTest::newRow("last visible column") << 2 << true << QString();
    // Hiding the fourth column must not affect the second, which still has the third visible to
    // its right.
    QTest::newRow("plain column, last hidden") << 1 << true << RULE;
}

void TestBoardDelegates::column_rules()
{
    QFETCH(int, column);
    QFETCH(bool, hide_last);
    QFETCH(QString, rule);
    Board board({ColumnSpec{"a", "A"}, ColumnSpec{"b", "B"}, ColumnSpec{.key = "c", .title = "C", .fence = true},
                 ColumnSpec{"d", "D"}},
                {BoardRow{{"a", "x"}}});
    // Hidden after the board is built, so the rule has to follow the view's current columns and
    // not only the model's column count.
    board.view.setColumnHidden(3, hide_last);
    const QImage image = paint_cell(rules(board.view), board.view, board.at(0, column));
    const int right = CELL.width() - 1;
    // Samples the top, middle and bottom rows, so a rule that stops short of the cell's edges
    // fails. Row 0 has no stripe, so without a rule the pixel is still GROUND.
    for (int y : {0, 10, CELL.height() - 1})
        QCOMPARE(pixel(image, right, y), rule.isEmpty() ? GROUND.name() : rule);
    // The rule is one pixel wide.
    QCOMPARE(pixel(image, right - 1, 10), GROUND.name());
}

void TestBoardDelegates::band_rules()
{
    // Two columns are enough for both cases: in an ordinary row the first would carry a vertical
    // rule and the second, being last, would not. A band must show none in either.
    Board board({ColumnSpec{"a", "A"}, ColumnSpec{"b", "B"}}, {SectionRow{"Energy", "avg"}});
    for (int column : {0, 1}) {
        const QImage image = paint_cell(rules(board.view), board.view, board.at(0, column));
        QCOMPARE(pixel(image, 5, 0), SECTION_RULE);
        QCOMPARE(pixel(image, 5, CELL.height() - 1), SECTION_RULE);
        // y 1 lies just inside the horizontal rule on y 0, so this pixel can only be the band's
        // ground or a vertical rule.
        QCOMPARE(pixel(image, CELL.width() - 1, 1), SECTION_BG);  // no vertical rule
        QCOMPARE(pixel(image, 2, 1), SECTION_BG);
    }
}

void TestBoardDelegates::default_text_colours()
{
    // One column for each default: first column, left-aligned, right-aligned, and right-aligned
    // with colour by sign. The last holds -1.2 and so expects the falling colour.
    Board board({ColumnSpec{"sym", "Sym"}, ColumnSpec{"name", "Name"}, ColumnSpec{"last", "Last", "right"},
                 ColumnSpec{.key = "chg", .title = "Chg", .align = "right", .updown = true}},
                {BoardRow{{"sym", "EQNR"}, {"name", "Equinor"}, {"last", 301.5}, {"chg", -1.2}},
                 SectionRow{"Banks", "avg"}});
    auto* delegate = rules(board.view);
    QCOMPARE(text_colour(delegate, board.view, board.at(0, 0)), AMBER);
    QCOMPARE(text_colour(delegate, board.view, board.at(0, 1)), DIM_TEXT);
    QCOMPARE(text_colour(delegate, board.view, board.at(0, 2)), WHITE);
    QCOMPARE(text_colour(delegate, board.view, board.at(0, 3)), DOWN_RED);
    // A band keeps the model's colours.
    QCOMPARE(text_colour(delegate, board.view, board.at(1, 3)), DIM_TEXT);
    // In an ordinary row the same column is dim, as checked above. The amber here shows that the
    // column defaults are not laid over a band.
    QCOMPARE(text_colour(delegate, board.view, board.at(1, 1)), AMBER);
}

void TestBoardDelegates::stripes_and_hover()
{
    // The callback colours only cells that have a value. Row 1 is the only row with a "t", so the
    // other rows show the column without a tint.
    const ColumnSpec tinted{.key = "t", .title = "T", .background = [](const QVariant& v) -> QVariant {
                                return v.isValid() ? QVariant(UP_WASH) : QVariant();
                            }};
    Board board({ColumnSpec{"a", "A"}, tinted, ColumnSpec{"v", "V", "right"}},
                {BoardRow{{"a", "r0"}, {"v", 1}}, BoardRow{{"a", "r1"}, {"t", 1}, {"v", 2}},
                 SectionRow{"band"}, BoardRow{{"a", "r3"}, {"v", 3}}});
    // visualRect() supplies the pointer positions below, so the table has to be laid out and on
    // screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&board.view));
    auto* delegate = qobject_cast<BoardDelegate*>(board.view.itemDelegate());
    auto* bars = new ValueBarDelegate(&board.view);
    // This delegate sits beside the table-wide one on the same view, to check that both learn of
    // the hovered row.
    board.view.setItemDelegateForColumn(2, bars);
    // name() leaves out alpha, as ground_of() does, so the two strings can be compared even if the
    // wash is translucent.
    const QString tint = colour_of(UP_WASH).name();

    QCOMPARE(ground_of(delegate, board.view, board.at(0, 0)), QString());
    QCOMPARE(ground_of(delegate, board.view, board.at(1, 0)), ROW_ALT);
    // Row 3 is only the third data row, yet it is striped like row 1: the band at row 2 takes its
    // place in the alternation.
    QCOMPARE(ground_of(delegate, board.view, board.at(3, 0)), ROW_ALT);
    QCOMPARE(ground_of(delegate, board.view, board.at(1, 1)), tint);  // the model's ground beats the stripe
    QCOMPARE(ground_of(delegate, board.view, board.at(2, 0)), SECTION_BG);

    const auto row_centre = [&](int row) { return board.view.visualRect(board.at(row, 0)).center(); };
    move_pointer(board.view, row_centre(1));
    QCOMPARE(delegate->hovered_row(), 1);
    QCOMPARE(bars->hovered_row(), 1);  // per-column delegates follow the same row
    // Column 1 is tinted in this row, so the loop also shows hover beating the model's ground. No
    // hover state is passed in the option; the delegate relies on the row it remembers.
    for (int column : {0, 1, 2}) QCOMPARE(ground_of(delegate, board.view, board.at(1, column)), HOVER_BG);
    QCOMPARE(ground_of(delegate, board.view, board.at(3, 0)), ROW_ALT);
    // Selection beats hover (and stripe): the style's selection look stays.
    QCOMPARE(ground_of(delegate, board.view, board.at(1, 0), QStyle::State_Selected), QString());

    move_pointer(board.view, row_centre(2));
    // The band does count as the hovered row; it merely keeps its own ground, as the next check
    // shows.
    QCOMPARE(delegate->hovered_row(), 2);
    QCOMPARE(ground_of(delegate, board.view, board.at(2, 0)), SECTION_BG);  // no hover on a band
    // Row 1 has lost the hover and falls back to its tint, so the hover colour is not left behind
    // when the pointer moves on.
    QCOMPARE(ground_of(delegate, board.view, board.at(1, 1)), tint);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(board.view.viewport(), &leave);
    // -1 stands for no hovered row. Without this reset a row would stay lit after the pointer left
    // the table.
    QCOMPARE(delegate->hovered_row(), -1);
}

// ---------------------------------------------------------------------------------------

void TestBoardDelegates::fmt_spark_counts_elements_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two numbers") << QVariant(QVariantList{1, 2}) << "";
    // Elements are counted, not read: two empty values still give an empty text, although the
    // sparkline test below draws no line for the same list.
    QTest::newRow("two unreadable") << QVariant(QVariantList{QVariant(), QVariant()}) << "";
    // One element cannot make a line, so the cell shows a dash instead of an empty text.
    QTest::newRow("one number") << QVariant(QVariantList{5}) << "\u2014";
    // A list of doubles is a different variant type from QVariantList and has to be recognised as
    // a list too.
    QTest::newRow("typed list") << QVariant::fromValue(QList<double>{1.0, 2.0, 3.0}) << "";
    QTest::newRow("scalar") << QVariant(5) << "\u2014";
    // A two-character string must not be taken for a sequence of two elements.
    QTest::newRow("text") << QVariant(QStringLiteral("12")) << "\u2014";
    QTest::newRow("none") << QVariant() << "\u2014";
}

void TestBoardDelegates::fmt_spark_counts_elements()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(fmt_spark(value), expected);
}

void TestBoardDelegates::sparkline_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shape");  // "none", "rising", "flat"
    // The missing middle value is skipped, leaving 1 and 3, which still make a line from bottom
    // left to top right.
    QTest::newRow("gap dropped") << QVariant(QVariantList{1, QVariant(), 3}) << "rising";
    QTest::newRow("text numbers") << QVariant(QVariantList{"1", "n/a", "3"}) << "rising";
    QTest::newRow("single") << QVariant(QVariantList{5}) << "none";
    QTest::newRow("all missing") << QVariant(QVariantList{QVariant(), QVariant()}) << "none";
    // Infinity is dropped like a missing value. That leaves the single value 2, too few for a
    // line; kept, it would make the vertical scale infinite.
    QTest::newRow("not finite") << QVariant(QVariantList{qInf(), 2.0}) << "none";
    // Equal values have a range of zero, so scaling by it would divide by zero. The expected
    // result is a level line at mid-height.
    QTest::newRow("equal") << QVariant(QVariantList{2, 2, 2}) << "flat";
}

void TestBoardDelegates::sparkline()
{
    QFETCH(QVariant, value);
    QFETCH(QString, shape);
    // No text, so every inked pixel belongs to the line.
    Board board({ColumnSpec{"a", "A"}, ColumnSpec{.key = "s", .title = "S", .formatter = no_text},
                 ColumnSpec{"z", "Z"}},
                {BoardRow{{"s", value}}});
    auto* spark = new SparklineDelegate(&board.view);
    board.view.setItemDelegateForColumn(1, spark);
    // The width hint is a constant that does not depend on how many values the cell holds.
    QCOMPARE(spark->sizeHint(cell_option(board.view), board.at(0, 1)).width(), SparklineDelegate::WIDTH);

    const QImage image = paint_cell(spark, board.view, board.at(0, 1));
    // The cell less 4 px on each side: x 4 to 155 and y 4 to 15, so 152 by 12. The corner boxes
    // are then 38 px wide and 4 px high.
    const QRect inner = QRect(QPoint(0, 0), CELL).adjusted(4, 4, -4, -4);
    const int w = inner.width() / 4, h = inner.height() / 3;
    const QRect bottom_left(inner.left(), inner.bottom() - h, w, h), top_right(inner.right() - w, inner.top(), w, h);
    const QRect top_left(inner.left(), inner.top(), w, h), bottom_right(inner.right() - w, inner.bottom() - h, w, h);
    const QRect whole(0, 0, CELL.width() - 2, CELL.height());  // leaves the rule out
    if (shape == QLatin1String("none")) {
        QCOMPARE(ink_in(image, whole), 0);
    } else if (shape == QLatin1String("rising")) {
        QVERIFY(ink_in(image, bottom_left) > 0);
        QVERIFY(ink_in(image, top_right) > 0);
        // Ink in the two rising corners alone would also fit a zigzag or a filled shape; the
        // opposite corners must be empty as well.
        QCOMPARE(ink_in(image, top_left), 0);
        QCOMPARE(ink_in(image, bottom_right), 0);
    } else {
        const int centre = inner.center().y();
        // The centre is y 9 and the strip is 150 px wide. More than 76 inked pixels are required,
        // which a dot or a short dash cannot reach.
        QVERIFY(ink_in(image, QRect(inner.left() + 1, centre, inner.width() - 2, 1)) > inner.width() / 2);
        // Rows 0 to 6 must be empty here and rows 12 to 19 below, so the level line and its
        // antialiasing have to stay within rows 7 to 11.
        QCOMPARE(ink_in(image, QRect(0, 0, whole.width(), centre - 2)), 0);
        QCOMPARE(ink_in(image, QRect(0, centre + 3, whole.width(), CELL.height() - centre - 3)), 0);
    }
    // The sparkline column is neither first, fenced nor last, so it carries the ordinary rule, in
    // its full colour and not blended with the line.
    QCOMPARE(pixel(image, CELL.width() - 1, 1), RULE);  // rules are drawn last
}

void TestBoardDelegates::long_sparkline_keeps_single_day_extremes()
{
    // Six years of daily values in one cell: a single day's spike to the top and a single
    // day's dip to the bottom still reach the cell's edges where they fall, over a flat line.
    constexpr int N = 2200, SPIKE = 1500, DIP = 400;
    QVariantList values;
    // 2200 values over 152 px make about 14 values per pixel column. A line drawn from every
    // fourteenth value could miss both the spike and the dip.
    for (int i = 0; i < N; ++i) values.append(i == SPIKE ? 100.0 : i == DIP ? 0.0 : 50.0);
    Board board({ColumnSpec{"a", "A"}, ColumnSpec{.key = "s", .title = "S", .formatter = no_text},
                 ColumnSpec{"z", "Z"}},
                {BoardRow{{"s", QVariant(values)}}});
    auto* spark = new SparklineDelegate(&board.view);
    board.view.setItemDelegateForColumn(1, spark);
    const QImage image = paint_cell(spark, board.view, board.at(0, 1));
    const QRect inner = QRect(QPoint(0, 0), CELL).adjusted(4, 4, -4, -4);
    // Maps a value's index to its pixel column: the first value falls on the left edge and the
    // last on the far end. The spike at 1500 gives 4 + 104 = 108 and the dip at 400 gives 4 + 28 =
    // 32.
    const auto x_of = [&](int i) { return inner.left() + int(std::lround(inner.width() * double(i) / (N - 1))); };
    // The box is five pixels wide to allow for rounding and antialiasing, but only two rows high,
    // so the spike must reach the top itself.
    QVERIFY(ink_in(image, QRect(x_of(SPIKE) - 2, inner.top(), 5, 2)) > 0);
    QVERIFY(ink_in(image, QRect(x_of(DIP) - 2, inner.bottom() - 2, 5, 2)) > 0);
    // Away from them the line stays at the middle.
    QCOMPARE(ink_in(image, QRect(x_of(1000) - 2, inner.top(), 5, inner.height() / 3)), 0);
    QVERIFY(ink_in(image, QRect(x_of(1000) - 2, inner.center().y() - 1, 5, 3)) > 0);
}

// Each drawn line is kept and laid over the cell's ground: it must give the pixels the stroke
// drawn there gives, wherever the cell is and whatever its ground, and a cell whose values
// changed must not show the line it had.
void TestBoardDelegates::kept_sparkline_draws_as_the_stroke()
{
    // The two rows hold the same pair of values in opposite order, so they share a range and
    // differ only in direction. The sparkline column is last and so has no rule.
    Board board({ColumnSpec{"a", "A"}, ColumnSpec{.key = "s", .title = "S", .formatter = no_text}},
                {BoardRow{{"s", QVariantList{1, 3}}}, BoardRow{{"s", QVariantList{3, 1}}}});
    auto* spark = new SparklineDelegate(&board.view);
    board.view.setItemDelegateForColumn(1, spark);

    // A two-point line runs corner to corner of the cell less its padding, over the ground
    // the cell painted in its top left corner.
    const auto stroked = [&](const QImage& painted, bool rising) {
        QImage image(CELL, QImage::Format_ARGB32_Premultiplied);
        // The pixel at (1, 1) lies in the padding, clear of the line. Using it as the ground lets
        // the same reference serve plain, striped and hovered cells.
        image.fill(painted.pixelColor(1, 1));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(QColor::fromString(SPARK));
        pen.setWidthF(1.2);
        painter.setPen(pen);
        const QRectF inner = QRectF(QRect(QPoint(), CELL).adjusted(4, 4, -4, -4));
        const double bottom = inner.top() + inner.height() - 1.0;
        painter.drawPolyline(QPolygonF{QPointF(inner.left(), rising ? bottom : bottom - inner.height()),
                                       QPointF(inner.right(), rising ? bottom - inner.height() : bottom)});
        return image;
    };
    // The line's pixels, rules and the cell's own ground aside: within one level a channel.
    const auto same_line = [](const QImage& a, const QImage& b) {
        for (int y = 0; y < CELL.height(); ++y)
            for (int x = 0; x < CELL.width() - 2; ++x) {
                const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                // Laying a translucent picture over a ground rounds differently from drawing
                // straight onto it, so a difference of one level is accepted and two are not.
                if (std::abs(p.red() - q.red()) > 1 || std::abs(p.green() - q.green()) > 1 ||
                    std::abs(p.blue() - q.blue()) > 1)
                    return false;
            }
        return true;
    };
    const QImage first = paint_cell(spark, board.view, board.at(0, 1));
    const QImage again = paint_cell(spark, board.view, board.at(0, 1));
    // Guards the comparisons that follow: an empty cell would otherwise be compared only with the
    // reference line.
    QVERIFY(ink_in(first, QRect(0, 0, CELL.width() - 2, CELL.height())) > 0);
    QVERIFY(same_line(first, stroked(first, true)));
    // The second painting has to match the first exactly, with no tolerance, whether it is drawn
    // afresh or from the kept line.
    QCOMPARE(again, first);

    // Elsewhere on the viewport: the same pixels, moved.
    QImage moved(CELL + QSize(40, 50), QImage::Format_ARGB32_Premultiplied);
    moved.fill(GROUND);
    {
        QPainter painter(&moved);
        QStyleOptionViewItem option = cell_option(board.view);
        // The translated cell no longer starts at the origin, so a line laid at fixed coordinates
        // would miss it. Copying the cell's rectangle back out brings both images to the same
        // coordinates.
        option.rect.translate(40, 50);
        spark->paint(&painter, option, board.at(0, 1));
    }
    QCOMPARE(moved.copy(QRect(QPoint(40, 50), CELL)), first);

    // The other row falls: not the kept rising line.
    const QImage falling = paint_cell(spark, board.view, board.at(1, 1));
    // The reference takes the striped ground of row 1 from the painted cell, so what is compared
    // is the direction of the line.
    QVERIFY(same_line(falling, stroked(falling, false)));
    QVERIFY(!same_line(falling, first));

    // New values in the same cell draw the new line.
    board.model.set_rows({BoardRow{{"s", QVariantList{3, 1}}}});
    // Same row and column as the first painting but with the values reversed. A line kept by cell
    // position alone would still rise here.
    const QImage changed = paint_cell(spark, board.view, board.at(0, 1));
    QVERIFY(same_line(changed, stroked(changed, false)));

    // A hovered row's ground under the same kept line.
    QImage over(CELL, QImage::Format_ARGB32_Premultiplied);
    over.fill(GROUND);
    {
        QPainter painter(&over);
        spark->paint(&painter, cell_option(board.view, CELL, QStyle::State_MouseOver), board.at(0, 1));
    }
    QVERIFY(over.pixelColor(1, 1) != falling.pixelColor(1, 1));
    // The reference again copies the ground actually painted, so this holds only if the line
    // blends with that ground and brings no background of its own.
    QVERIFY(same_line(over, stroked(over, false)));
}

// ---------------------------------------------------------------------------------------

void TestBoardDelegates::value_bar_scales_to_column()
{
    // The readable values are -2, 1, "4" and 0, so the largest magnitude is 4. The text "4" has to
    // count as a number for the scale to come out right, while "n/a" and the band are left out of
    // it.
    Board board({ColumnSpec{.key = "v", .title = "V", .align = "right", .formatter = no_text}, ColumnSpec{"z", "Z"}},
                {BoardRow{{"v", -2}}, SectionRow{"band"}, BoardRow{{"v", 1}}, BoardRow{{"v", "4"}},
                 BoardRow{{"v", 0}}, BoardRow{{"v", "n/a"}}});
    auto* bars = new ValueBarDelegate(&board.view);
    board.view.setItemDelegateForColumn(0, bars);
    const QRect text = text_rect(bars, board.view, board.at(0, 0));
    struct Case {
        int row;
        double fraction;
        QString colour;
    };
    // Against the scale of 4, the 4 fills the rectangle, -2 takes half and 1 takes a quarter. The
    // length follows the magnitude and the sign only picks the colour.
    for (const Case& c : {Case{3, 1.0, UP_GREEN}, Case{0, 0.5, DOWN_RED}, Case{2, 0.25, UP_GREEN}}) {
        const QImage image = paint_cell(bars, board.view, board.at(c.row, 0));
        // Row grounds differ (stripes): compare against the cell's own top pixel row.
        const QColor ground = image.pixelColor(text.center().x(), 1);
        const auto [first, last] = ink_span(image, 10, ground);
        // Bars grow leftwards from the right edge of the text rectangle, for negative values as
        // well.
        QCOMPARE(last, text.right());
        QCOMPARE(last - first + 1, qRound(c.fraction * text.width()));
        QCOMPARE(ink_span(image, 2, ground).first, -1);  // 3 px inset from the top
        QCOMPARE(ink_span(image, 3, ground).first, first);
        // The bar covers rows 3 to 16 of the 20 and has the same left end at its top and bottom,
        // so it is a plain rectangle.
        QCOMPARE(ink_span(image, CELL.height() - 4, ground).first, first);
        QCOMPARE(ink_span(image, CELL.height() - 3, ground).first, -1);
        QColor expected = QColor::fromString(c.colour);
        const QColor got = image.pixelColor(last, 10);
        QVERIFY2(qAbs(got.green() - ground.green()) > 0, qPrintable(got.name()));
        // The bar may be blended with the ground, so its exact colour is not compared. It is
        // enough that red outweighs green, or not, as in the full colour.
        QCOMPARE(got.red() > got.green(), expected.red() > expected.green());
    }
    // Zero has no length and "n/a" has no value; neither may leave even a one-pixel mark.
    for (int row : {4, 5}) {
        const QImage image = paint_cell(bars, board.view, board.at(row, 0));
        const QColor ground = image.pixelColor(text.center().x(), 1);
        QCOMPARE(ink_span(image, 10, ground).first, -1);
    }
    // A selected row shows no bar.
    const QImage selected = paint_cell(bars, board.view, board.at(3, 0), CELL, QStyle::State_Selected);
    // Row 2 lies above the bar area and row 10 inside it. Equal pixels at the bar's right end,
    // where the fullest bar would show, mean that only the selection ground is there.
    QCOMPARE(pixel(selected, text.right(), 10), pixel(selected, text.right(), 2));
}

void TestBoardDelegates::value_bar_pinned_maximum()
{
    Board board({ColumnSpec{.key = "v", .title = "V", .align = "right", .formatter = no_text}, ColumnSpec{"z", "Z"}},
                {BoardRow{{"v", 50}}, BoardRow{{"v", 1}}, BoardRow{{"v", 250}}});
    // With the maximum fixed at 100, the column's own values no longer set the scale: 50 is half,
    // although 250 is present.
    auto* bars = new ValueBarDelegate(&board.view, {.maximum = 100.0});
    board.view.setItemDelegateForColumn(0, bars);
    const QRect text = text_rect(bars, board.view, board.at(0, 0));
    const auto width_of = [&](int row) {
        const QImage image = paint_cell(bars, board.view, board.at(row, 0));
        const auto [first, last] = ink_span(image, 10, image.pixelColor(text.center().x(), 1));
        // A span without ink is (-1, -1), which the width formula would turn into 1, so it is
        // mapped to 0 first.
        return first < 0 ? 0 : last - first + 1;
    };
    QCOMPARE(width_of(0), qRound(0.5 * text.width()));
    QCOMPARE(width_of(2), text.width());  // past the maximum: all of it
    bars->set_maximum(std::nullopt);      // back to measuring: 250 is the scale
    // 50 / 250 is 0.2. The same cell gave 0.5 a moment ago, so changing the maximum has to take
    // effect on the next paint.
    QCOMPARE(width_of(0), qRound(0.2 * text.width()));
    // The extent follows model changes.
    board.model.set_rows({BoardRow{{"v", 50}}, BoardRow{{"v", 100}}});
    // The largest value is now 100, so 50 is half again. A measurement left over from the old rows
    // would still give 0.2.
    QCOMPARE(width_of(0), qRound(0.5 * text.width()));
}

void TestBoardDelegates::gauge_lane_and_tick()
{
    // The four rows cover a value with a tick, a value past 100 with no tick, a list of the wrong
    // length, and a bare number.
    Board board({ColumnSpec{.key = "g", .title = "G", .align = "right", .formatter = no_text}, ColumnSpec{"z", "Z"}},
                {BoardRow{{"g", QVariantList{58, 95}}}, BoardRow{{"g", QVariantList{120, QVariant()}}},
                 BoardRow{{"g", QVariantList{1, 2, 3}}}, BoardRow{{"g", 25}}});
    auto* gauge = new GaugeBarDelegate(&board.view);
    board.view.setItemDelegateForColumn(0, gauge);
    const QSize base = rules(board.view)->sizeHint(cell_option(board.view), board.at(0, 0));
    // The lane's room is added to the width the text needs, so a column sized to its contents does
    // not squeeze the text against the gauge.
    QCOMPARE(gauge->sizeHint(cell_option(board.view), board.at(0, 0)).width(), base.width() + 64);

    const QRect text = text_rect(gauge, board.view, board.at(0, 0));
    const int centre = QRect(QPoint(0, 0), CELL).center().y();
    const auto bar_width = [&](const QImage& image, QColor ground) {
        // The middle row is 9 and the bar covers rows 5 to 12, so this samples row 6: inside the
        // bar at every length.
        const auto [first, last] = ink_span(image, centre - 3, ground);
        return first < 0 ? 0 : last - first + 1;
    };
    const auto ticks = [&](const QImage& image) {
        int count = 0;
        for (int x = 0; x < image.width(); ++x)
            if (pixel(image, x, centre - 7) == AMBER_DIM) ++count;
        return count;
    };

    const QImage first = paint_cell(gauge, board.view, board.at(0, 0));
    // The lane starts at the left of the text rectangle even though the column's text is
    // right-aligned.
    QCOMPARE(ink_span(first, centre - 3).first, text.left());
    QCOMPARE(ink_span(first, centre - 5).first, text.left() + 53);  // only the tick rises above the bar
    QVERIFY(pixel(first, text.left() + 31, centre - 3) != GROUND.name());  // 56 x 0.58 = 32.48
    // 32.48 rounds to 32 pixels, which are offsets 0 to 31, so offset 32 is the first one past the
    // bar.
    QCOMPARE(pixel(first, text.left() + 32, centre - 3), GROUND.name());
    QCOMPARE(pixel(first, text.left() + 31, centre + 3), pixel(first, text.left() + 31, centre - 4));
    QCOMPARE(pixel(first, text.left() + 31, centre + 4), GROUND.name());  // 8 px high
    QCOMPARE(pixel(first, text.left() + 53, centre - 7), AMBER_DIM);  // 56 x 0.95 = 53.2
    QCOMPARE(pixel(first, text.left() + 53, centre + 6), AMBER_DIM);
    QCOMPARE(pixel(first, text.left() + 53, centre - 8), GROUND.name());
    QCOMPARE(ticks(first), 1);

    const QImage over = paint_cell(gauge, board.view, board.at(1, 0));
    const QColor stripe = over.pixelColor(text.center().x(), 1);
    // 120 is cut off at the full lane, so the bar cannot run on into the text.
    QCOMPARE(bar_width(over, stripe), GaugeBarDelegate::LANE);
    QCOMPARE(ticks(over), 0);

    const QImage odd = paint_cell(gauge, board.view, board.at(2, 0));
    // Three values are neither a number nor a pair, so nothing is drawn, not even from the first
    // one. Row 2 has no stripe, which is why GROUND serves as the reference.
    QCOMPARE(bar_width(odd, GROUND), 0);
    const QImage scalar = paint_cell(gauge, board.view, board.at(3, 0));
    QCOMPARE(bar_width(scalar, scalar.pixelColor(text.center().x(), 1)), 14);  // 56 x 0.25
}

void TestBoardDelegates::range_bar_bounds_and_origin()
{
    Board board({ColumnSpec{.key = "r", .title = "R", .formatter = no_text},
                 ColumnSpec{.key = "o", .title = "O", .formatter = no_text}, ColumnSpec{"z", "Z"}},
                {BoardRow{{"r", 100}, {"o", 5}}, BoardRow{{"r", 0}, {"o", 2}}, SectionRow{"band"},
                 BoardRow{{"r", QVariantList{20, 10}}, {"o", -3}}, BoardRow{{"r", QVariantList{1, "x"}}}});
    // Fixed bounds put 0 at the left edge and 100 at the right, whatever the column holds. The
    // other delegate has no bounds and takes its axis from the column's values and the origin.
    auto* fixed = new RangeBarDelegate(&board.view, {.bounds = std::pair{0.0, 100.0}});
    auto* signed_ = new RangeBarDelegate(&board.view, {.width = std::nullopt, .origin = 0.0});
    board.view.setItemDelegateForColumn(0, fixed);
    board.view.setItemDelegateForColumn(1, signed_);
    QCOMPARE(fixed->sizeHint(cell_option(board.view), board.at(0, 0)).width(), RangeBarDelegate::WIDTH);
    // Without a width of its own the delegate leaves the hint as the table-wide delegate gives it,
    // in height as well as width.
    QCOMPARE(signed_->sizeHint(cell_option(board.view), board.at(0, 1)),
             rules(board.view)->sizeHint(cell_option(board.view), board.at(0, 1)));

    const QRect text = text_rect(fixed, board.view, board.at(0, 0));
    const int bar_top = QRect(QPoint(0, 0), CELL).center().y() - 2;  // no text: centred
    // Both columns are painted into the same cell size with the same padding, so the text
    // rectangle measured for the first column also serves for the second.
    const auto span_at = [&](RuleDelegate* d, int row, int column, int y) {
        const QImage image = paint_cell(d, board.view, board.at(row, column));
        return ink_span(image, y, image.pixelColor(text.center().x(), 1));
    };
    // The ceiling reaches the right edge, the floor still shows 2 px.
    QCOMPARE(span_at(fixed, 0, 0, bar_top), qMakePair(text.left(), text.right()));
    // Row bar_top holds the bar without the track, or the span of this near-empty bar would run
    // the full width. The track shows one row further down.
    QCOMPARE(span_at(fixed, 1, 0, bar_top), qMakePair(text.left(), text.left() + 1));
    // A reversed pair reads as (10, 20).
    const auto reversed = span_at(fixed, 3, 0, bar_top);
    // 10 lies a tenth of the way along the 0 to 100 axis. Taken in the order given, the bar would
    // start at 20 instead.
    QCOMPARE(reversed.first, text.left() + qRound(0.1 * text.width()));
    // An unreadable end draws nothing, not even the track.
    QCOMPARE(span_at(fixed, 4, 0, bar_top + 1).first, -1);
    QCOMPARE(span_at(fixed, 0, 0, bar_top + 1).first, text.left());  // the track spans the rectangle

    // Origin 0 over 5, 2, -3: axis -3..5, the tick at 3/8 of the width, alone one row above the bar.
    const int tick_x = text.left() + qRound(text.width() * 3.0 / 8.0);
    // Row 2 is a band and row 4 has no "o" value, so these are the rows with a bar in this column.
    // The tick stays in one place for all three because they share one axis.
    for (int row : {0, 1, 3}) {
        const QImage image = paint_cell(signed_, board.view, board.at(row, 1));
        const auto above = ink_span(image, bar_top - 1, image.pixelColor(text.center().x(), 1));
        QCOMPARE(above, qMakePair(tick_x, tick_x));
        QCOMPARE(pixel(image, tick_x, bar_top - 1), RULE_ANCHOR);
    }
    // 5 runs from the origin to the right edge; -3 from the left edge to the origin.
    QCOMPARE(span_at(signed_, 0, 1, bar_top), qMakePair(tick_x, text.right()));
    // (the tick at the origin shows in the bar's rows as well, drawn under the bar)
    QCOMPARE(span_at(signed_, 3, 1, bar_top), qMakePair(text.left(), tick_x));
}

void TestBoardDelegates::range_bar_sits_under_text()
{
    // The default formatter is kept here, so the cell has text and the bar has to give up its
    // centred place and move to the bottom.
    Board board({ColumnSpec{"r", "R"}, ColumnSpec{"z", "Z"}}, {BoardRow{{"r", 100}}});
    auto* range = new RangeBarDelegate(&board.view, {.bounds = std::pair{0.0, 100.0}});
    board.view.setItemDelegateForColumn(0, range);
    const QRect text = text_rect(range, board.view, board.at(0, 0));
    const QImage image = paint_cell(range, board.view, board.at(0, 0));
    const int bottom = CELL.height() - 1;
    // This is row 17 of 0 to 19. The next two checks require rows 18 and 19 to stay empty, which
    // leaves two pixels below the bar.
    QCOMPARE(ink_span(image, bottom - 2), qMakePair(text.left(), text.right()));  // last bar row
    QCOMPARE(ink_span(image, bottom - 1).first, -1);
    QCOMPARE(ink_span(image, bottom).first, -1);
}

// ---------------------------------------------------------------------------------------

void TestBoardDelegates::grab_board()
{
    // This test compares no pixels: it passes when the window appears and the picture is written,
    // and the picture is for looking at.
    QString sheet;
    try {
        sheet = render_qss();
    } catch (const ThemeError&) {
        // Without the template, the few rules that matter for a board.
        sheet = QStringLiteral("QAbstractItemView { color: %1; background-color: %2; border: none; }"
                               "QHeaderView::section { color: %3; background-color: %4; border: none;"
                               " border-bottom: 1px solid %5; padding: 2px 6px; }")
                    .arg(WHITE, BLACK, HEAD_TEXT, PANEL_BG, HEAD_RULE);
    }
    // Appended after the theme's own rules, so the padding wins over an earlier rule for the same
    // selector.
    qApp->setStyleSheet(sheet + QStringLiteral("\nQTableView::item { padding: 0px 6px; }"));
    // The sign is always shown: 1.25 gives +1.25% and 0 gives +0.00%. A value that cannot be read,
    // such as "n/a", gives a dash.
    const auto pct = [](const QVariant& v) {
        const auto x = to_float(v);
        return x ? QString::asprintf("%+.2f%%", *x) : QStringLiteral("\u2014");
    };
    // Picks the bar colour from a number, with 10 itself on the warm side.
    const auto temp_tint = [](double v) -> QVariant { return v < 10 ? QStringLiteral("#4a90d9") : DOWN_RED; };
    ColumnSpecs columns{
        ColumnSpec{"sym", "Symbol"},
        ColumnSpec{"name", "Name"},
        ColumnSpec{.key = "last", .title = "Last", .align = "right", .fence = true},
        ColumnSpec{.key = "chg", .title = "Chg %", .align = "right", .formatter = pct, .updown = true},
        ColumnSpec{.key = "spark", .title = "1M", .formatter = fmt_spark},
        ColumnSpec{.key = "weight", .title = "Weight", .align = "right", .formatter = pct},
        ColumnSpec{.key = "temp", .title = "Low-high", .formatter = [](const QVariant& v) {
                       const auto items = as_list(v);
                       return items && items->size() == 2 ? QStringLiteral("%1..%2").arg(plain_text(items->at(0)),
                                                                                        plain_text(items->at(1)))
                                                          : QStringLiteral("\u2014");
                   }},
        ColumnSpec{.key = "gauge", .title = "Temp", .align = "right", .formatter = [](const QVariant& v) {
                       const auto items = as_list(v);
                       // A pair shows its first value as text and the gauge draws the second as a
                       // tick. at(0) needs a list that is not empty; the rows below hold pairs, a
                       // bare number and a missing value.
                       return items ? plain_text(items->at(0)) : plain_text(v);
                   }},
    };
    // The last row is made of missing, unreadable and too short values, so the picture also shows
    // what each delegate does without usable data.
    BoardEntries rows{
        SectionRow{"Energy", "avg +0.42%"},
        BoardRow{{"sym", "EQNR"}, {"name", "Equinor"}, {"last", 301.5}, {"chg", 1.25},
                 {"spark", QVariantList{290, 295, 293, 299, 301.5}}, {"weight", 12.0},
                 {"temp", QVariantList{2, 14}}, {"gauge", QVariantList{58, 95}}},
        BoardRow{{"sym", "AKRBP"}, {"name", "Aker BP"}, {"last", 255.0}, {"chg", -0.8},
                 {"spark", QVariantList{262, 260, 258, 259, 255}}, {"weight", -6.0},
                 {"temp", QVariantList{8, 22}}, {"gauge", QVariantList{88, 95}}},
        SectionRow{"Banks", "2", UP_GREEN},
        BoardRow{{"sym", "DNB"}, {"name", "DNB Bank"}, {"last", 214.2}, {"chg", 0.0},
                 {"spark", QVariantList{210, 211}}, {"weight", 3.0}, {"temp", QVariantList{-4, 3}},
                 {"gauge", 20}},
        BoardRow{{"sym", "STB"}, {"name", "Storebrand"}, {"last", QVariant()}, {"chg", "n/a"},
                 {"spark", QVariantList{5}}, {"weight", QVariant()}, {"temp", QVariant()}, {"gauge", QVariant()}},
    };
    Board board(columns, rows);
    board.view.verticalHeader()->hide();
    board.view.setShowGrid(false);
    board.view.verticalHeader()->setMinimumSectionSize(20);
    // Gives rows the same 20 px height as CELL. The six rows take 120 px of the 160 px view and
    // leave the rest for the header.
    board.view.verticalHeader()->setDefaultSectionSize(20);
    // Delegates are attached by column number, so these four have to follow any change in the
    // order of the column list above.
    board.view.setItemDelegateForColumn(4, new SparklineDelegate(&board.view));
    board.view.setItemDelegateForColumn(5, new ValueBarDelegate(&board.view));
    board.view.setItemDelegateForColumn(6, new RangeBarDelegate(&board.view, {.tint = temp_tint}));
    board.view.setItemDelegateForColumn(7, new GaugeBarDelegate(&board.view));
    // Comes after the delegates are attached, because the widths are taken from their size hints.
    board.view.resizeColumnsToContents();
    board.view.resize(board.view.horizontalHeader()->length() + 4, 160);
    QVERIFY(QTest::qWaitForWindowExposed(&board.view));
    // Lights the second data row, so the picture shows a hovered row next to plain and striped
    // ones.
    move_pointer(board.view, board.view.visualRect(board.at(2, 0)).center());
    const QImage shot = board.view.grab().toImage();
    QVERIFY(shot.save(test_artifact_path(QStringLiteral("board_delegates.png"))));
}

QTEST_MAIN(TestBoardDelegates)
#include "test_board_delegates.moc"
