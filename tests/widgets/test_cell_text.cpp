// Board cells painted through the kept text layouts against the same cells painted by the
// style, pixel for pixel, under the application's own look.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTableView>
#include <QtTest>

#include "core/palette.h"
#include "support/server_process.h"
#include "widgets/board_delegate.h"
#include "widgets/board_model.h"
#include "widgets/cell_text.h"
#include "widgets/table_view.h"
#include "widgets/theme.h"

namespace {

// The board delegate, but every cell painted by the style as Qt's own delegate paints it.
class StylePainted : public BoardDelegate {
public:
    using BoardDelegate::BoardDelegate;
    // Naming QStyledItemDelegate skips the paint() of BoardDelegate, so the text comes from the
    // style. The rules are then added by the inherited _paint_rules(), after the cell so that they
    // lie on top; without that call every fence would count as a text difference.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        _paint_rules(painter, option, index);
    }
    // Goes past the board delegate in the same way, so same_sizes_as_the_style() has Qt's own
    // measure to compare with.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index);
    }
};

// Between them the columns take each alignment, the up/down colouring and a fence. Their order
// matters: set_widths() sizes them by position and the hover step aims at column 0.
const ColumnSpecs COLUMNS{
    ColumnSpec{.key = "name", .title = "Name"},
    ColumnSpec{.key = "note", .title = "Note"},
    ColumnSpec{.key = "last", .title = "Last", .align = "right"},
    ColumnSpec{.key = "chg", .title = "Chg", .align = "right", .updown = true},
    ColumnSpec{.key = "mid", .title = "Mid", .align = "center", .fence = true},
};

// One set of entries for the pixel and size tests: section rows with and without a second text,
// and names that are short, overlong, empty, accented, Greek and numeric.
BoardEntries rows()
{
    BoardEntries entries{SectionRow{"Energy", "avg +0.42%"}};
    const QStringList names{"EQNR", "Aker BP ASA", "Vår Energi — a name far too long for its column", "", "ÆØÅ æøå",
                            "Ωμέγα", "1,234,567.89", "x"};
    // The values vary with i so that neighbouring rows differ. The note is null for i = 0, 3 and
    // 6, and chg runs 0, -0.25, +0.5, -0.75, which gives the up/down column a zero and both signs.
    // At i = 3 the name and the note are both empty.
    for (int i = 0; i < names.size(); ++i)
        entries << BoardRow{{"name", names[i]},
                            {"note", i % 3 ? QStringLiteral("note %1 that runs on past the column").arg(i) : QString()},
                            {"last", 100.0 + i * 37.125},
                            {"chg", (i % 2 ? -1 : 1) * 0.25 * i},
                            {"mid", QStringLiteral("m%1").arg(i)}};
    // This last row has no "note" and no "mid" key at all, which is a different case from a key
    // holding an empty string.
    entries << SectionRow{"Banks"} << BoardRow{{"name", "DNB"}, {"last", 212.4}, {"chg", 0.0}};
    return entries;
}

// Fixed widths give both passes the same geometry. They add up to 400, so a view 460 wide has room
// for every column, while one 220 wide ends inside the second, which spans 150 to 240. The loop
// bound has to match the length of COLUMNS.
void set_widths(QTableView& view, const QSize& size)
{
    view.resize(size);
    const int widths[] = {150, 90, 60, 30, 70};  // 30: narrower than some figures, which elide
    for (int column = 0; column < 5; ++column) view.setColumnWidth(column, widths[column]);
}

}  // namespace

class TestCellText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void same_pixels_as_the_style_data();
    void same_pixels_as_the_style();
    void same_sizes_as_the_style();
    void which_cells_take_the_short_way();
    void cache_is_shared_and_bounded();
    void item_text_as_the_painter_draws_it_data();
    void item_text_as_the_painter_draws_it();
    void labels_draw_through_kept_layouts();
};

// Runs before the other tests, so each widget they build already has the application's look. The
// style matters as much as the colours: labels_draw_through_kept_layouts() relies on it.
void TestCellText::initTestCase()
{
    init_theme();
    apply_theme(*qobject_cast<QApplication*>(QCoreApplication::instance()));
}

// A row of -1 means that nothing is hovered or selected. Counting the entries of rows() from the
// section at 0, entry 3 is the overlong name and entry 2 is "Aker BP ASA". The word "bold" in the
// last tag is a switch as well as a label: the test reads it to set the font, so renaming the tag
// changes what is tested.
void TestCellText::same_pixels_as_the_style_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("hover_row");
    QTest::addColumn<int>("selected_row");
    QTest::newRow("full") << QSize(460, 260) << -1 << -1;
    QTest::newRow("hovered row") << QSize(460, 260) << 3 << -1;
    QTest::newRow("selected row") << QSize(460, 260) << -1 << 2;
    QTest::newRow("narrow, bold font") << QSize(220, 180) << -1 << -1;
}

// Builds the same view twice over one model, first with BoardDelegate and then with StylePainted,
// brings both into the same state and compares what their viewports show.
void TestCellText::same_pixels_as_the_style()
{
    QFETCH(QSize, size);
    QFETCH(int, hover_row);
    QFETCH(int, selected_row);

    BoardModel model(COLUMNS);
    model.set_rows(rows());
    QImage frames[2];
    for (int pass = 0; pass < 2; ++pass) {
        std::unique_ptr<QTableView> view(make_table_view(&model));
        // A view does not own the delegate it is given, so each is parented to the view and goes
        // when the view does at the end of the pass.
        view->setItemDelegate(pass == 0 ? new BoardDelegate(view.get()) : new StylePainted(view.get()));
        if (QByteArray(QTest::currentDataTag()).contains("bold")) {
            QFont font = view->font();
            font.setBold(true);
            view->setFont(font);
        }
        set_widths(*view, size);
        view->show();
        // The hover position below comes from visualRect(), which needs a view that is laid out
        // and on screen.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        if (selected_row >= 0) view->selectRow(selected_row);
        if (hover_row >= 0) {
            const QPoint pos = view->visualRect(model.index(hover_row, 0)).center();
            // A made-up move sent straight to the viewport sets the hover without depending on
            // where the real pointer is. sendEvent() returns after the event is handled, so the
            // grab below already sees its effect.
            QMouseEvent move(QEvent::MouseMove, pos, view->viewport()->mapToGlobal(pos), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &move);
        }
        // Grabbing the viewport rather than the view leaves the headers and the frame out of the
        // comparison.
        frames[pass] = view->viewport()->grab().toImage();
        // Once more: the second paint draws the layouts kept from the first.
        if (pass == 0) frames[pass] = view->viewport()->grab().toImage();
    }
    // The loops below run over the size of the first frame and read both at the same positions, so
    // the sizes have to agree first.
    QCOMPARE(frames[0].size(), frames[1].size());
    int differing = 0;
    QImage where(frames[0].size(), QImage::Format_RGB32);
    where.fill(Qt::black);
    for (int y = 0; y < frames[0].height(); ++y)
        for (int x = 0; x < frames[0].width(); ++x)
            if (frames[0].pixel(x, y) != frames[1].pixel(x, y)) {
                ++differing;
                where.setPixel(x, y, qRgb(255, 0, 0));
            }
    // Saved before the final QCOMPARE, because a failing compare leaves the function. The third
    // picture is black with a red dot at each pixel that differs.
    if (differing) {
        frames[0].save(test_artifact_path(QStringLiteral("cell_text_kept.png")));
        frames[1].save(test_artifact_path(QStringLiteral("cell_text_style.png")));
        where.save(test_artifact_path(QStringLiteral("cell_text_differing.png")));
    }
    QCOMPARE(differing, 0);
}

// Asks both delegates for the size of every cell, in two fonts and twice in each. A kept size that
// ignored the font would show up when the second font, 15 point bold, gets the answer of the
// first.
void TestCellText::same_sizes_as_the_style()
{
    BoardModel model(COLUMNS);
    model.set_rows(rows());
    std::unique_ptr<QTableView> view(make_table_view(&model));
    auto* kept = new BoardDelegate(view.get());
    auto* style = new StylePainted(view.get());
    QStyleOptionViewItem option;
    option.initFrom(view.get());
    option.widget = view.get();
    for (const QFont& font : {view->font(), QFont(view->font().family(), 15, QFont::Bold)}) {
        view->setFont(font);
        // initFrom() copies the widget's font, palette and state into the option, so it has to run
        // again after the view's font has changed.
        option.initFrom(view.get());
        option.widget = view.get();
        option.font = font;
        for (int pass = 0; pass < 2; ++pass)  // the second pass answers from what was kept
            for (int row = 0; row < model.rowCount(); ++row)
                for (int column = 0; column < model.columnCount(); ++column) {
                    const QModelIndex index = model.index(row, column);
                    QCOMPARE(kept->sizeHint(option, index), style->sizeHint(option, index));
                }
    }
    // What the view measures a column by goes through the kept sizes too.
    view->setItemDelegate(kept);
    // QTableView makes its override of sizeHintForColumn() protected, while the base class has it
    // public. The cast gets past that, and the call still reaches the override because it is
    // virtual. The view has the bold font of the last round by now, for both measurements.
    const int measured = static_cast<const QAbstractItemView*>(view.get())->sizeHintForColumn(0);
    view->setItemDelegate(style);
    QCOMPARE(measured, static_cast<const QAbstractItemView*>(view.get())->sizeHintForColumn(0));
}

// Checks CellTextCache::plain(), which tells whether a cell may be drawn from a kept layout or has
// to go to the style.
void TestCellText::which_cells_take_the_short_way()
{
    BoardModel model(COLUMNS);
    model.set_rows(rows());
    std::unique_ptr<QTableView> view(make_table_view(&model));
    // The view is used here with the delegate make_table_view() gave it, which has to be some kind
    // of RuleDelegate.
    auto* delegate = qobject_cast<RuleDelegate*>(view->itemDelegate());
    QVERIFY(delegate);

    struct Case {
        const char* what;
        QStyle::State state;
        QString text;
        QStyleOptionViewItem::ViewItemFeatures features;
        bool plain;
    };
    // The first two cases are plain. Each of the others departs from "plain figure" by one state,
    // one feature or a line separator in the text, so a failure points at a single condition.
    const QList<Case> cases{
        {"plain figure", QStyle::State_Enabled, "301.20", QStyleOptionViewItem::HasDisplay, true},
        {"empty cell", QStyle::State_Enabled, "", {}, true},
        {"selected", QStyle::State_Enabled | QStyle::State_Selected, "301.20", QStyleOptionViewItem::HasDisplay, false},
        {"focused", QStyle::State_Enabled | QStyle::State_HasFocus, "301.20", QStyleOptionViewItem::HasDisplay, false},
        {"two lines", QStyle::State_Enabled, QStringLiteral("a") + QChar::LineSeparator + "b",
         QStyleOptionViewItem::HasDisplay, false},
        {"icon", QStyle::State_Enabled, "x", QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration,
         false},
        {"check box", QStyle::State_Enabled, "x",
         QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasCheckIndicator, false},
        {"wrapped", QStyle::State_Enabled, "x", QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::WrapText,
         false},
    };
    for (const Case& c : cases) {
        QStyleOptionViewItem option;
        option.initFrom(view.get());
        option.widget = view.get();
        // Set after initFrom(), which writes a state of its own from the widget. In the other
        // order the selected and focused cases would lose their flags.
        option.state = c.state;
        option.text = c.text;
        option.features = c.features;
        QVERIFY2(CellTextCache::plain(option) == c.plain, c.what);
    }
    // Not a table: a list or tree view's items have rules of their own in the look.
    QStyleOptionViewItem option;
    // With no widget the option cannot be traced to a table, and even a simple text has to be
    // refused.
    option.widget = nullptr;
    option.text = QStringLiteral("x");
    QVERIFY(!CellTextCache::plain(option));
}

// Uses two views and two CellTextCache objects to show that the layouts are common to them all:
// layouts() is asked of the class, not of an object.
void TestCellText::cache_is_shared_and_bounded()
{
    BoardModel model(COLUMNS);
    std::unique_ptr<QTableView> one(make_table_view(&model));
    std::unique_ptr<QTableView> other(make_table_view(&model));
    CellTextCache first_view, second_view;
    // The rectangle is the same for every text and as large as the image painted() draws on, so
    // two calls with one text differ at most in the view and the cache.
    const auto option_for = [](QTableView* view, const QString& text) {
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.widget = view;
        option.font = view->font();
        option.rect = QRect(0, 0, 200, 20);
        option.features = QStyleOptionViewItem::HasDisplay;
        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        option.text = text;
        return option;
    };
    // Each call starts from a fresh black image, so equal images mean equal text painting with
    // nothing left over from an earlier call.
    const auto painted = [&](CellTextCache& cache, QTableView* view, const QString& text) {
        QImage image(200, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        cache.paint(&painter, option_for(view, text));
        return image;
    };

    // Another view drawing the same text at the same width uses the same layout.
    const QImage shown = painted(first_view, one.get(), QStringLiteral("Equinor ASA"));
    // Taken after the first painting, so the layout of that text is already counted. If the second
    // cache made its own, the number would rise.
    const int kept = CellTextCache::layouts();
    QCOMPARE(painted(second_view, other.get(), QStringLiteral("Equinor ASA")), shown);
    QCOMPARE(CellTextCache::layouts(), kept);

    // Many texts later, in bounds all along; one text in use meanwhile still draws the same,
    // from whichever half it was kept in.
    for (int i = 0; i < CellTextCache::LAYOUT_LIMIT + 10; ++i) {
        // Each number is a new text, and LAYOUT_LIMIT + 10 of them cannot all be held, so some
        // layouts have to be dropped on the way.
        painted(first_view, one.get(), QString::number(i));
        QVERIFY(CellTextCache::layouts() <= CellTextCache::LAYOUT_LIMIT);
        // Repaints the first text at i = 0, 700, 1400 and so on, through the other cache and view,
        // so that it stays in use while the numbers push others out.
        if (i % 700 == 0) QCOMPARE(painted(second_view, other.get(), QStringLiteral("Equinor ASA")), shown);
    }
    QCOMPARE(painted(first_view, one.get(), QStringLiteral("Equinor ASA")), shown);
}

// Each row gives a text, alignment and flags, and a box. In the last column false marks what
// draw_item_text() declines: a text that starts right to left, a mnemonic, expanded tabs and
// justified lines.
void TestCellText::item_text_as_the_painter_draws_it_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("kept");  // drawn from a kept layout, not handed back

    // The box ends at 187 by 29 on an image of 200 by 36 and does not start at the corner, so text
    // that is misplaced or runs out of it still lands on visible pixels.
    const QRect wide(7, 5, 180, 24);
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    const int right = Qt::AlignRight | Qt::AlignVCenter;
    QTest::newRow("left") << "Last 212.40" << left << wide << false << true;
    QTest::newRow("right, trailing blanks") << "  -0.25%  " << right << wide << false << true;
    QTest::newRow("centred, top") << "Ωμέγα ÆØÅ €" << int(Qt::AlignHCenter | Qt::AlignTop) << wide << true << true;
    QTest::newRow("bottom right") << "1,234,567.89" << int(Qt::AlignRight | Qt::AlignBottom) << wide << false << true;
    // A box 60 by 9 is too small for bold text of 15 pixels both ways, so clipping is tested
    // across and down. The next row lifts the clip with Qt::TextDontClip, and the overflow has to
    // match too.
    QTest::newRow("clipped, narrow and low")
        << "a text much wider than its box" << right << QRect(3, 2, 60, 9) << true << true;
    QTest::newRow("not clipped") << "a text much wider than its box" << int(left | Qt::TextDontClip)
                                 << QRect(3, 2, 60, 9) << false << true;
    QTest::newRow("right to left, in a left to right text") << "Tel Aviv שלום 12" << right << wide << false << true;
    QTest::newRow("right to left") << "שלום 12" << left << wide << false << false;
    // An ampersand is an ordinary character until Qt::TextShowMnemonic is set, so this text is
    // kept and the next is not. The two tab rows pair up in the same way over Qt::TextExpandTabs.
    QTest::newRow("ampersand, no mnemonics") << "P&L" << left << wide << false << true;
    QTest::newRow("mnemonic") << "&Open" << int(left | Qt::TextShowMnemonic) << wide << false << false;
    QTest::newRow("tab") << "a\tb" << left << wide << false << true;
    QTest::newRow("tab stops") << "a\tb" << int(left | Qt::TextExpandTabs) << wide << false << false;
    const QRect tall(4, 1, 150, 34);
    // Long enough to need several lines in the tall box, and ending in blanks, which must not
    // shift the centred and right-aligned rows.
    const QString words = QStringLiteral("Fill is df's Use%, so root-reserved blocks land on the used side  ");
    QTest::newRow("two lines") << "one\ntwo  \r" << right << tall << false << true;
    QTest::newRow("two lines, as one") << "one\ntwo" << int(left | Qt::TextSingleLine) << wide << false << true;
    QTest::newRow("wrapped, cut at the foot") << words << int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap) << tall
                                              << false << true;
    QTest::newRow("wrapped, centred") << words << int(Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap)
                                      << tall << true << true;
    QTest::newRow("wrapped, bottom right, unclipped")
        << words << int(Qt::AlignRight | Qt::AlignBottom | Qt::TextWordWrap | Qt::TextDontClip) << tall << false << true;
    // There is no space to break at, so lines in this box 70 wide have to break inside the text.
    QTest::newRow("wrapped anywhere") << "EQNR:OL,AKRBP:OL,VAR:OL,EQNR:OL" << int(left | Qt::TextWrapAnywhere)
                                      << QRect(2, 2, 70, 32) << false << true;
    QTest::newRow("justified") << words << int(Qt::AlignJustify | Qt::TextWordWrap) << tall << false << false;
}

// Draws each text with QPainter::drawText() for reference, then with draw_item_text(), on equal
// images with the same font and pen.
void TestCellText::item_text_as_the_painter_draws_it()
{
    QFETCH(QString, text);
    QFETCH(int, flags);
    QFETCH(QRect, rect);
    QFETCH(bool, bold);
    QFETCH(bool, kept);

    QFont font = QApplication::font();
    if (bold) {
        font.setBold(true);
        font.setPixelSize(15);
    }
    const auto drawn = [&](bool short_way, bool& handled) {
        QImage image(200, 36, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(11, 14, 20));
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(QColor(230, 230, 230));
        // Cleared first, so the reference drawing reports false and a true can only come from
        // draw_item_text().
        handled = false;
        if (short_way)
            handled = CellTextCache::draw_item_text(&painter, rect, flags, text);
        else
            painter.drawText(rect, flags, text);
        return image;
    };
    bool handled = false;
    const QImage expected = drawn(false, handled);
    const QImage shown = drawn(true, handled);
    // Checked before the pixels: a text that was wrongly handed back would otherwise look like a
    // drawing error.
    QCOMPARE(handled, kept);
    if (!kept) {
        // Handed back untouched, for the style to draw.
        QImage blank(expected.size(), expected.format());
        blank.fill(QColor(11, 14, 20));
        QCOMPARE(shown, blank);
        return;
    }
    QCOMPARE(shown, expected);
    QCOMPARE(drawn(true, handled), expected);  // again, from the kept layout
}

void TestCellText::labels_draw_through_kept_layouts()
{
    // The look's style draws a label's plain text from a kept layout, laid out once.
    QLabel label(QStringLiteral("Brent front month 74.12"));
    label.resize(240, 24);
    // Earlier tests have left layouts in the shared store, so the count is compared with its value
    // here rather than with zero. This needs a text that none of them drew.
    const int before = CellTextCache::layouts();
    // grab() renders the label without it being shown, which is why it is given a size by hand
    // above.
    const QImage shown = label.grab().toImage();
    QCOMPARE(CellTextCache::layouts(), before + 1);
    QCOMPARE(label.grab().toImage(), shown);
    QCOMPARE(CellTextCache::layouts(), before + 1);
}

QTEST_MAIN(TestCellText)
#include "test_cell_text.moc"
