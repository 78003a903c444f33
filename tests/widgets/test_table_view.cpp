/*
 * Checks how table views fit their columns to their contents, share widths in a group, give way in
 * narrow room and pass clicks on as commands. Most width tests use a delegate that reports fixed
 * cell widths, so the expected sections are plain arithmetic and do not depend on fonts. The
 * helpers build a model, put a view over it and run its hug, the pass that measures and pins the
 * columns. Later hugs are put off to the event loop, so tests drain the deferred work before they
 * read widths or counts. Sweeps over a panel are run against a small host widget with the signals
 * they connect to.
 */
#include <QtTest>

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include "support/event_loop.h"
#include "widgets/board_delegate.h"
#include "widgets/board_model.h"
#include "widgets/export.h"
#include "widgets/sparkline_delegate.h"
#include "widgets/table_view.h"

namespace {

// A board delegate whose cells ask for fixed widths, one per column, so a test controls the
// natural width of every column exactly.
class FixedHintDelegate : public BoardDelegate {
public:
    // The list holds one width per column, in column order.
    FixedHintDelegate(QAbstractItemView* view, QList<int> widths) : BoardDelegate(view), widths_(std::move(widths)) {}
    // The cell's text and font are ignored, so the hug measures just what the test asked for. A
    // column past the end of the list gets 10.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        return {widths_.value(index.column(), 10), ROW_HEIGHT};
    }

private:
    QList<int> widths_;
};

// A stand-in for a panel: the drill and export signals and slot the sweeps look for.
class Host : public QWidget {
    Q_OBJECT
public:
    int exports = 0;
signals:
    // The double-click test listens to this signal and the middle-click tests to the next one.
    void command_requested(const QString& command);
    void command_requested_new(const QString& command);
public slots:
    void export_csv() { ++exports; }
};

// Columns with empty titles (so the header never decides a width), the given alignment and
// floors, and one data row.
ColumnSpecs specs_for(const QList<bool>& right, const QList<int>& floors = {})
{
    // A column without an entry in the floors gets 0, which raises nothing. The keys c0, c1 and so
    // on are the ones one_row fills, so the two must stay in step.
    ColumnSpecs specs;
    for (int c = 0; c < right.size(); ++c) {
        ColumnSpec spec{QStringLiteral("c%1").arg(c), QString()};
        if (right.at(c)) spec.align = QStringLiteral("right");
        spec.min_width = floors.value(c, 0);
        specs.append(spec);
    }
    return specs;
}

// The text is the same in each cell because the fixed widths, not the contents, decide the
// measure.
BoardEntries one_row(int columns)
{
    BoardRow row;
    for (int c = 0; c < columns; ++c) row.set(QStringLiteral("c%1").arg(c), QStringLiteral("x"));
    return {row};
}

// A hugged board over `model` whose columns measure `widths`.
QTableView* fixed_board(BoardModel* model, const QList<int>& widths, int max_width = NO_BOARD_CAP)
{
    QTableView* view = make_table_view(model, {.max_width = max_width});
    // Without this the header's own minimum could raise small widths such as 30 and hide what the
    // hug chose.
    view->horizontalHeader()->setMinimumSectionSize(5);
    // The delegate must be in place before the hug, which asks it for the widths. The hug
    // operation is called directly, so the widths are set when this helper returns, without a pass
    // of the event loop.
    view->setItemDelegate(new FixedHintDelegate(view, widths));
    hug_columns(view)();
    return view;
}

// A hidden column is listed with width 0, as the header reports it.
QList<int> section_widths(const QTableView* view)
{
    QList<int> out;
    for (int c = 0; c < view->model()->columnCount(); ++c) out.append(view->horizontalHeader()->sectionSize(c));
    return out;
}

// The number of times the view's re-hug runs, counted through its group hook.
std::shared_ptr<int> count_rehugs(QTableView* view)
{
    // The counter is shared between the hook and the test, so it stays valid whichever of them
    // ends first. Setting the hook replaces a group pass already there, and a test that wants real
    // measuring afterwards has to clear it with an empty one.
    auto count = std::make_shared<int>(0);
    set_hug_group(view, [count] { ++*count; });
    return count;
}

// The point is in viewport coordinates, so clicks and help events made from it go to the viewport
// and not to the view.
QPoint cell_centre(const QTableView* view, int row, int column = 0)
{
    return view->visualRect(view->model()->index(row, column)).center();
}

}  // namespace

// The tests share no state: each slot builds its own models and views, and the _data slots supply
// the rows of the slots they are named after.
class TestTableView : public QObject {
    Q_OBJECT
private slots:
    void cluster_data();
    void cluster();
    void pinned_widths_data();
    void pinned_widths();
    void graphic_columns_are_not_snapped();
    void long_board_measures_its_widest_cell();
    void board_width_capped_data();
    void board_width_capped();
    void narrow_room_cuts_text_never_figures_data();
    void narrow_room_cuts_text_never_figures();
    void fitting_settles_data();
    void fitting_settles();
    void notices_in_one_pass_cause_one_rehug();
    void hiding_a_column_narrows_at_once();
    void filter_and_sort_keep_the_widths_data();
    void filter_and_sort_keep_the_widths();
    void group_shares_column_widths();
    void stretch_mode_is_never_hugged();
    void right_aligned_columns_data();
    void right_aligned_columns();
    void sweep_and_splitters();
    void middle_click_drill_data();
    void middle_click_drill();
    void double_click_drill();
    void docking_twice_installs_once();
};

void TestTableView::cluster_data()
{
    // Widths within 24 px of the narrowest in a set all take the widest of that set. From 30, a
    // width of 54 still joins and 55 does not. The distance counts from the narrowest and not from
    // the neighbour: 70 is just 16 above 54 but 40 above 30, so it stays apart.
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("five") << QList<int>{30, 40, 54, 70, 130} << QList<int>{54, 54, 54, 70, 130};
    QTest::newRow("four") << QList<int>{30, 40, 55, 70} << QList<int>{40, 40, 70, 70};
    // The widths are grouped by size, but each result goes back to the place its column had.
    QTest::newRow("column order kept") << QList<int>{70, 30, 54, 40} << QList<int>{70, 54, 54, 54};
    QTest::newRow("equal") << QList<int>{50, 50} << QList<int>{50, 50};
    QTest::newRow("one") << QList<int>{33} << QList<int>{33};
    QTest::newRow("none") << QList<int>{} << QList<int>{};
}

void TestTableView::cluster()
{
    QFETCH(QList<int>, widths);
    QFETCH(QList<int>, expected);
    // The leading :: is needed because the test slot has the same name and would hide the
    // function.
    QCOMPARE(::cluster(widths), expected);
}

void TestTableView::pinned_widths_data()
{
    QTest::addColumn<QList<int>>("natural");
    QTest::addColumn<QList<bool>>("right");
    QTest::addColumn<QList<int>>("floors");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("figures snapped") << QList<int>{30, 40, 54, 70, 130} << QList<bool>{true, true, true, true, true}
                                     << QList<int>{} << QList<int>{54, 54, 54, 70, 130};
    QTest::newRow("figures snapped 55") << QList<int>{30, 40, 55, 70} << QList<bool>{true, true, true, true}
                                        << QList<int>{} << QList<int>{40, 40, 70, 70};
    // Text columns keep their own widths. As figures, 30 and 40 would have snapped together to 40.
    QTest::newRow("names not snapped") << QList<int>{30, 40} << QList<bool>{false, false} << QList<int>{}
                                       << QList<int>{30, 40};
    QTest::newRow("wide text capped") << QList<int>{520} << QList<bool>{false} << QList<int>{} << QList<int>{400};
    QTest::newRow("floor raises") << QList<int>{40} << QList<bool>{false} << QList<int>{90} << QList<int>{90};
    // The cap comes after the floor: 40 is raised to 500 and then cut to 400.
    QTest::newRow("floor still capped") << QList<int>{40} << QList<bool>{false} << QList<int>{500} << QList<int>{400};
    // The floor comes before the snapping: 40 becomes 70, which is 10 from 60, so both columns end
    // at 70. Snapping first would have given 60 and then 70.
    QTest::newRow("floor takes part in snapping") << QList<int>{60, 40} << QList<bool>{true, true} << QList<int>{0, 70}
                                                  << QList<int>{70, 70};
}

void TestTableView::pinned_widths()
{
    QFETCH(QList<int>, natural);
    QFETCH(QList<bool>, right);
    QFETCH(QList<int>, floors);
    QFETCH(QList<int>, expected);
    BoardModel model(specs_for(right, floors));
    model.set_rows(one_row(static_cast<int>(right.size())));
    // The view has no parent, so the pointer owns it. Being declared after the model, it is
    // destroyed first and does not outlive the rows it reads.
    std::unique_ptr<QTableView> view(fixed_board(&model, natural));
    QCOMPARE(section_widths(view.get()), expected);
    // Pinned, not measured live: the user may drag the borders.
    QCOMPARE(view->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    // A stretched last section would fill the spare room, and its width would no longer be the
    // pinned one.
    QVERIFY(!view->horizontalHeader()->stretchLastSection());
}

void TestTableView::graphic_columns_are_not_snapped()
{
    ColumnSpecs specs = specs_for({true, true});
    specs.append(ColumnSpec{.key = QStringLiteral("spark"), .title = QString(), .align = QStringLiteral("right"),
                            .formatter = fmt_spark});
    BoardModel model(specs);
    BoardRow row{{QStringLiteral("c0"), 1}, {QStringLiteral("c1"), 2},
                 {QStringLiteral("spark"), QVariantList{1.0, 2.0, 3.0}}};
    model.set_rows({row});
    QTableView* view = make_table_view(&model);
    std::unique_ptr<QTableView> owner(view);
    view->horizontalHeader()->setMinimumSectionSize(5);
    // The 0 for the third column does not count, because a delegate set for a column takes the
    // place of the view's own there.
    view->setItemDelegate(new FixedHintDelegate(view, {50, 100, 0}));
    view->setItemDelegateForColumn(2, new SparklineDelegate(view));
    hug_columns(view)();
    // 100 and the sparkline's 120 would snap together; the sparkline stays out of the set.
    QCOMPARE(section_widths(view), (QList<int>{50, 100, SparklineDelegate::WIDTH}));
}

void TestTableView::long_board_measures_its_widest_cell()
{
    // A board of many rows finds its widest cell wherever it is, as a short one does.
    auto rows_with_long_name_at = [](int count, int at) {
        // One row holds both the longest name and the longest figure, so a measure that skips that
        // row gets both columns wrong.
        BoardEntries rows;
        for (int r = 0; r < count; ++r) {
            rows.append(BoardRow{{QStringLiteral("c0"), r == at ? QStringLiteral("Aker Carbon Capture ASA") : QStringLiteral("NHY")},
                                 {QStringLiteral("c1"), r == at ? 123456.789 : 1.5}});
        }
        return rows;
    };
    BoardModel short_model(specs_for({false, true}));
    short_model.set_rows(rows_with_long_name_at(5, 3));
    BoardModel long_model(specs_for({false, true}));
    // Row 900 of 3000 is far below what a view shows at first, so measuring just the visible rows
    // would miss it.
    long_model.set_rows(rows_with_long_name_at(3000, 900));
    std::unique_ptr<QTableView> short_view(make_table_view(&short_model));
    std::unique_ptr<QTableView> long_view(make_table_view(&long_model));
    QVERIFY(run_deferred_work());
    QCOMPARE(section_widths(long_view.get()), section_widths(short_view.get()));
    // Two boards that were not measured at all would also agree, so this makes sure that the long
    // name did set the width.
    QVERIFY(section_widths(long_view.get()).at(0) > 100);
}

void TestTableView::board_width_capped_data()
{
    QTest::addColumn<int>("max_width");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("no cap: the columns") << NO_BOARD_CAP << false;
    QTest::newRow("own cap") << 700 << true;
}

void TestTableView::board_width_capped()
{
    QFETCH(int, max_width);
    QFETCH(bool, scrolls);
    BoardModel model(specs_for({true, true, true, true}));
    // Four columns of 325 make 1300 px, under the room of the window but over the cap of 700. The
    // second row therefore has to scroll and the first does not.
    model.set_rows(one_row(4));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QTableView* view = fixed_board(&model, {325, 325, 325, 325}, max_width);
    layout->addWidget(view, 0, Qt::AlignLeft);
    window.resize(1600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int columns = 1300 + 2 * view->frameWidth();
    // The width settles in the event loop, so the check is repeated until it holds. A capped board
    // is 700 wide in all, and an uncapped one takes the columns plus a frame on each side.
    QTRY_COMPARE(view->width(), std::min(columns, max_width));
    // Figures are never cut: what the cap leaves out scrolls.
    QVERIFY(run_deferred_work());
    // The header keeps its full length in both cases, so the cap narrows the view and not the
    // columns.
    QCOMPARE(view->horizontalHeader()->length(), 1300);
    QCOMPARE(view->horizontalScrollBar()->maximum() > 0, scrolls);

    // A board that fits is exactly as wide as its columns and frame (few rows: no scroll bar).
    BoardModel small(specs_for({false, false}));
    small.set_rows(one_row(2));
    QTableView* narrow = fixed_board(&small, {120, 80}, max_width);
    layout->addWidget(narrow, 0, Qt::AlignLeft);
    QTRY_COMPARE(narrow->width(), 200 + 2 * narrow->frameWidth());
}

void TestTableView::narrow_room_cuts_text_never_figures_data()
{
    QTest::addColumn<int>("room");
    QTest::addColumn<QList<int>>("expected");
    // Columns: name 200, sector 100 (text), two figures of 90 and 40.
    QTest::newRow("room for all") << 600 << QList<int>{200, 100, 90, 40};
    // 30 short: the text columns give in proportion to what they can give (136 and 36).
    QTest::newRow("text gives way") << 400 << QList<int>{176, 94, 90, 40};
    // Short of even the text floors: the figures keep their widths and the board scrolls.
    QTest::newRow("floors, then scrolls") << 240 << QList<int>{TEXT_COLUMN_FLOOR, TEXT_COLUMN_FLOOR, 90, 40};
}

// A board given less than its columns (a narrow dock) elides its text columns first, keeps
// every figure whole, never holds its host wider than the floor, and takes the room again.
void TestTableView::narrow_room_cuts_text_never_figures()
{
    QFETCH(int, room);
    QFETCH(QList<int>, expected);
    // The last two columns are right-aligned and so count as figures. At 90 and 40 they are too
    // far apart to snap, and the natural total is 430.
    BoardModel model(specs_for({false, false, true, true}));
    model.set_rows(one_row(4));
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    // Without margins the room for the board is exactly the width of the window, which the resize
    // below relies on.
    layout->setContentsMargins(0, 0, 0, 0);
    QTableView* view = fixed_board(&model, {200, 100, 90, 40});
    layout->addWidget(view, 0, Qt::AlignLeft);
    // The window must accept the narrow sizes of the rows. If the board asked for its full 430 px
    // as a minimum, the layout would hold the window open.
    QVERIFY(window.minimumSizeHint().width() <= MIN_TABLE_WIDTH);
    const int frame = 2 * view->frameWidth();
    window.resize(room + frame, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(run_deferred_work());
    // With room to spare the board stops at its natural 430 and does not fill the window.
    QCOMPARE(view->width(), std::min(room, 430) + frame);
    // The text floor is 64, so name and sector can give 136 and 36, together 172. With 30 missing,
    // name gives 30 * 136 / 172, about 24, and ends at 176; sector gives about 6 and ends at 94.
    QCOMPARE(section_widths(view), expected);
    // Two text floors and the figures need 64 + 64 + 130 = 258. A room of 240 is less, so the
    // board scrolls there, and 400 does not need to.
    QCOMPARE(view->horizontalScrollBar()->maximum() > 0, room < TEXT_COLUMN_FLOOR * 2 + 130);
    // A cut text shows whole in its tooltip.
    if (expected.at(0) < 200) {
        const QPoint at = cell_centre(view, 0, 0);
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &help);
        QCOMPARE(QToolTip::text(), QStringLiteral("x"));
        // The tooltip text is shared by the whole application, so one left open could satisfy the
        // next row's check.
        QToolTip::hideText();
    }

    // Given the room back, every column has its width again.
    window.resize(800, 300);
    QVERIFY(run_deferred_work());
    QTRY_COMPARE(section_widths(view), (QList<int>{200, 100, 90, 40}));
}

void TestTableView::fitting_settles_data()
{
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<int>("room");
    QTest::newRow("alone, with room") << false << 900;
    QTest::newRow("alone, narrow") << false << 300;
    QTest::newRow("group, with room") << true << 900;
    QTest::newRow("group, narrow") << true << 300;
}

// Once laid out, hugged boards (alone, or a group sharing widths, height-fitted) change
// nothing more: no section is resized and the view is not resized on later passes.
void TestTableView::fitting_settles()
{
    QFETCH(bool, grouped);
    QFETCH(int, room);
    BoardModel first_model(specs_for({false, true, true}));
    BoardModel second_model(specs_for({false, true, true}));
    BoardEntries rows;
    // Twelve rows against one give the two boards different heights, so the height fitting has
    // something to do in each.
    for (int r = 0; r < 12; ++r) rows.append(one_row(3).front());
    first_model.set_rows(rows);
    second_model.set_rows(one_row(3));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QTableView* first = make_table_view(&first_model, {.fit_height = true});
    QTableView* second = make_table_view(&second_model, {.fit_height = true});
    // Alone, the figures 80 and 90 of the first board snap to 90, while 120 and 60 of the second
    // stay apart. As a group both boards take the wider of each column: 260, 120 and 90. All of
    // these totals are above 300, so the narrow rows do press on the columns.
    for (auto [view, widths] : {std::pair{first, QList<int>{260, 80, 90}}, std::pair{second, QList<int>{180, 120, 60}}}) {
        view->setItemDelegate(new FixedHintDelegate(view, widths));
        layout->addWidget(view, 0, Qt::AlignLeft);
    }
    if (grouped)
        install_group_hug({first, second});
    else
        for (QTableView* view : {first, second}) hug_columns(view)();
    window.resize(room, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(run_deferred_work());
    // The wait lets timers and later layout passes run, and the second drain takes up what they
    // left. Counting before that would include the normal settling.
    QTest::qWait(50);
    QVERIFY(run_deferred_work());

    // The counters are connected after the boards have settled, so a single count means that
    // fitting has set off more fitting.
    int changes = 0;
    for (QTableView* view : {first, second}) {
        connect(view->horizontalHeader(), &QHeaderView::sectionResized, &window, [&changes] { ++changes; });
    }
    struct Resizes : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Resize) ++count;
            // False lets the event go on to the view; the filter just watches.
            return false;
        }
    } resizes;
    for (QTableView* view : {first, second}) view->installEventFilter(&resizes);
    // Long enough for a loop in which a resize asks for a hug and the hug resizes again to show
    // itself.
    QTest::qWait(200);
    QCOMPARE(changes, 0);
    QCOMPARE(resizes.count, 0);
    if (grouped) QCOMPARE(section_widths(first), section_widths(second));
}

void TestTableView::notices_in_one_pass_cause_one_rehug()
{
    QTableWidget table(10, 3);
    install_hug(&table);
    const auto rehugs = count_rehugs(&table);
    // Thirty cells are set one by one, and each is a notice that the contents changed.
    for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 3; ++c) table.setItem(r, c, new QTableWidgetItem(QStringLiteral("%1:%2").arg(r).arg(c)));
    }
    // Nothing has run yet, because the notices are collected and handled later. Measuring on each
    // one would cost thirty passes over the table.
    QCOMPARE(*rehugs, 0);
    QTRY_COMPARE(*rehugs, 1);
    // Later passes of the event loop bring no second re-hug.
    QVERIFY(run_deferred_work());
    QCOMPARE(*rehugs, 1);
}

void TestTableView::hiding_a_column_narrows_at_once()
{
    BoardModel model(specs_for({false, false, false}));
    model.set_rows(one_row(3));
    std::unique_ptr<QTableView> view(fixed_board(&model, {100, 100, 150}));
    // Text columns do not snap, so the widths are 100, 100 and 150, and the hint is their sum plus
    // the view's own extras. Those extras cancel out when the hints are compared.
    const int before = view->sizeHint().width();
    view->setColumnHidden(2, true);
    hug_columns(view.get())();
    QCOMPARE(view->sizeHint().width(), before - 150);
    // The maximum has to follow the hint, or a layout could keep the board at its old width. Both
    // are read straight after the hug, with no pass of the event loop.
    QCOMPARE(view->maximumWidth(), before - 150);
}

void TestTableView::filter_and_sort_keep_the_widths_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("short board, measured cell by cell") << 12;
    QTest::newRow("long board, widest texts measured") << 400;
}

// A filter only hides rows and a sort only moves them: the widths measured over every row
// hold, so neither measures again, and a measure while rows are hidden counts them. New data
// is measured again.
void TestTableView::filter_and_sort_keep_the_widths()
{
    QFETCH(int, count);
    // The wide row is the last but one: row 10 of 12 or row 398 of 400.
    const int wide_at = count - 2;
    BoardEntries rows;
    for (int r = 0; r < count; ++r) {
        rows.append(BoardRow{{QStringLiteral("c0"), r == wide_at ? QStringLiteral("Aker Carbon Capture ASA") : QStringLiteral("NHY")},
                             {QStringLiteral("c1"), r == wide_at ? 123456.789 : double(r)}});
    }
    BoardModel model(specs_for({false, true}));
    model.set_rows(rows);
    std::unique_ptr<QTableView> view(make_table_view(&model));
    QVERIFY(run_deferred_work());
    const QList<int> widths = section_widths(view.get());
    // Makes sure that the wide row was measured, since the checks below just compare against these
    // widths.
    QVERIFY(widths.at(0) > 100);

    // Only some short rows left: no measure, the widths stay.
    const auto rehugs = count_rehugs(view.get());
    // Keeps every third row and leaves the wide one out. Of 12 rows, 0, 3, 6 and 9 remain, so
    // filter_rows has to return 4.
    const auto short_rows = [&](int r) { return r != wide_at && r % 3 == 0; };
    int expected = 0;
    for (int r = 0; r < count; ++r) expected += short_rows(r) ? 1 : 0;
    QCOMPARE(filter_rows(view.get(), short_rows), expected);
    QVERIFY(view->isRowHidden(wide_at));
    QVERIFY(!view->isRowHidden(0));
    // The same rows reversed: the current row moves with its row, the hidden ones too.
    view->setCurrentIndex(model.index(0, 0));
    // Row r moves to count - 1 - r. With 12 rows the current row goes from 0 to 11 and the hidden
    // wide row from 10 to 1; both states must follow the row and not stay with the index.
    BoardEntries reversed(rows.rbegin(), rows.rend());
    model.reorder(reversed);
    QCOMPARE(view->currentIndex().row(), count - 1);
    QVERIFY(view->isRowHidden(count - 1 - wide_at));
    QVERIFY(run_deferred_work());
    // The count covers the filter and the reorder together, after the deferred work has had its
    // chance to run.
    QCOMPARE(*rehugs, 0);
    QCOMPARE(section_widths(view.get()), widths);

    // A measure with the wide row hidden still counts it.
    set_hug_group(view.get(), {});
    hug_columns(view.get())();
    QCOMPARE(section_widths(view.get()), widths);

    // New data is measured again, hidden rows and all.
    const auto after_data = count_rehugs(view.get());
    BoardEntries longer = reversed;
    // An entry is either a board row or a section row, so the row has to be taken out of the
    // variant before a cell can be set.
    std::get<BoardRow>(longer[0]).set(QStringLiteral("c0"), QStringLiteral("Aker Carbon Capture ASA, class B shares"));
    model.set_rows(longer);
    QVERIFY(run_deferred_work());
    // New rows do ask for a hug, unlike a reorder. The hook is then cleared once more, so the next
    // hug really measures the longer name.
    QCOMPARE(*after_data, 1);
    set_hug_group(view.get(), {});
    hug_columns(view.get())();
    QVERIFY(section_widths(view.get()).at(0) > widths.at(0));
}

void TestTableView::group_shares_column_widths()
{
    BoardModel first_model(specs_for({false, false, false}));
    first_model.set_rows(one_row(3));
    BoardModel second_model(specs_for({false, false, false}));
    second_model.set_rows(one_row(3));
    BoardModel short_model(specs_for({false, false}));
    short_model.set_rows(one_row(2));
    std::unique_ptr<QTableView> first(fixed_board(&first_model, {50, 60, 80}));
    std::unique_ptr<QTableView> second(fixed_board(&second_model, {70, 40, 64}));
    std::unique_ptr<QTableView> shorter(fixed_board(&short_model, {30, 90}));

    // The first pass runs inside this call, so the widths are right without the event loop. Column
    // by column the widest wins: 70 of 50, 70 and 30, then 90 of 60, 40 and 90, then 80 of 80 and
    // 64. The short board has no third column and takes no part in it.
    const HugOperation pass = install_group_hug({first.get(), second.get(), shorter.get()});
    QCOMPARE(section_widths(first.get()), (QList<int>{70, 90, 80}));
    QCOMPARE(section_widths(second.get()), (QList<int>{70, 90, 80}));
    QCOMPARE(section_widths(shorter.get()), (QList<int>{70, 90}));
    QCOMPARE(first->sizeHint().width(), second->sizeHint().width());
    QVERIFY(hug_group_of(first.get()));

    // A member's own re-hug runs the group pass: the shared widths survive it.
    hug_columns(second.get())();
    // Had the member measured itself alone, it would have gone back to 70, 40 and 64.
    QCOMPARE(section_widths(second.get()), (QList<int>{70, 90, 80}));
    // And the hugs settle: later passes of the event loop change nothing.
    QVERIFY(run_deferred_work());
    QCOMPARE(section_widths(first.get()), (QList<int>{70, 90, 80}));

    // An empty group still gives back an operation that can be called, so callers need no special
    // case.
    QVERIFY(install_group_hug({}) != nullptr);
}

void TestTableView::stretch_mode_is_never_hugged()
{
    BoardModel model(specs_for({false, false}));
    model.set_rows(one_row(2));
    Host host;
    auto* layout = new QVBoxLayout(&host);
    QTableView* view = make_table_view(&model, {.size_mode = QStringLiteral("stretch")});
    layout->addWidget(view);
    // The property marks the view as one to leave alone, and it must hold against both a direct
    // request and a sweep over the panel. An empty operation is the answer to the direct request,
    // so callers have to test it before they call it.
    QVERIFY(view->property(NO_HUG).toBool());
    QVERIFY(!hug_columns(view));
    install_panel_hug(&host);
    QVERIFY(!hug_columns(view));
    QVERIFY(!view->property(HUG_INSTALLED).toBool());
    QCOMPARE(view->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
}

void TestTableView::right_aligned_columns_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("found");
    QTest::newRow("first row") << 0 << true;
    QTest::newRow("last sampled row") << ALIGN_SAMPLE_ROWS - 1 << true;
    // Cells from this row on are not looked at, so right alignment that starts there goes
    // unnoticed.
    QTest::newRow("past the sample") << ALIGN_SAMPLE_ROWS << false;
}

void TestTableView::right_aligned_columns()
{
    QFETCH(int, row);
    QFETCH(bool, found);
    // The 40 rows must be more than ALIGN_SAMPLE_ROWS, or the row past the sample would not name a
    // real cell.
    QTableWidget table(40, 3);
    auto* item = new QTableWidgetItem(QStringLiteral("1.5"));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table.setItem(row, 1, item);
    QCOMPARE(right_aligned(&table), found ? QSet<int>{1} : QSet<int>{});

    // Column specs win over sampling.
    BoardModel model(specs_for({false, true, true}));
    QTableView view;
    // A view without a model gives an empty set instead of failing.
    QVERIFY(right_aligned(&view).isEmpty());
    view.setModel(&model);
    // The model holds no rows here, so the answer can come from the column specs alone.
    QCOMPARE(right_aligned(&view), (QSet<int>{1, 2}));
}

void TestTableView::sweep_and_splitters()
{
    Host host;
    auto* outer = new QVBoxLayout(&host);
    auto* splitter = new QSplitter(&host);
    outer->addWidget(splitter);
    auto* bare = new QTableWidget(3, 2);
    // A table placed directly in a splitter is left alone by the sweep, as its width belongs to
    // the splitter handle. The next one gets a host of its own, inside which it can be narrower
    // than its pane.
    splitter->addWidget(bare);
    auto* wrapped = new QTableWidget(3, 2);
    splitter->addWidget(splitter_host(wrapped));
    // A layout within a layout: the sweep has to go down into it to find the table.
    auto* row = new QHBoxLayout;
    outer->addLayout(row);
    auto* nested = new QTableWidget(3, 2);
    row->addWidget(nested);

    install_panel_hug(&host);

    QVERIFY(!qobject_cast<RuleDelegate*>(bare->itemDelegate()));
    QVERIFY(!bare->property(HUG_INSTALLED).toBool());
    for (QTableWidget* table : {wrapped, nested}) {
        QVERIFY(qobject_cast<RuleDelegate*>(table->itemDelegate()));
        QVERIFY(table->property(HUG_INSTALLED).toBool());
        QVERIFY(hug_columns(table));
        QCOMPARE(table->verticalHeader()->defaultSectionSize(), ROW_HEIGHT);
        QCOMPARE(table->verticalHeader()->minimumSectionSize(), ROW_HEIGHT);
    }
    // The widget must be a direct item of the layout. Otherwise indexOf gives -1, itemAt gives
    // null and the call through it fails.
    auto alignment_in = [](QLayout* layout, QWidget* widget) {
        return layout->itemAt(layout->indexOf(widget))->alignment();
    };
    // Left alignment lets a table keep its own width; without it the layout would stretch the
    // table across the row.
    QCOMPARE(alignment_in(wrapped->parentWidget()->layout(), wrapped), Qt::Alignment(Qt::AlignLeft));
    QCOMPARE(alignment_in(row, nested), Qt::Alignment(Qt::AlignLeft));

    // A board keeps its BoardDelegate.
    BoardModel model(specs_for({false}));
    QTableView* board = make_table_view(&model);
    outer->addWidget(board);
    QTableView* before = board;
    QAbstractItemDelegate* delegate = before->itemDelegate();
    install_panel_hug(&host);
    // The sweep gives plain tables a RuleDelegate, and doing that here would lose the board's own
    // drawing.
    QCOMPARE(board->itemDelegate(), delegate);
}

void TestTableView::middle_click_drill_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("command");
    // Row 0 is a section band, row 1 has a command and row 2 has none. A row of -1 stands for a
    // click below the last row.
    QTest::newRow("row with command") << 1 << QStringLiteral("EQNR:OL DES");
    QTest::newRow("band") << 0 << QString();
    QTest::newRow("row without command") << 2 << QString();
    QTest::newRow("empty space") << -1 << QString();
}

void TestTableView::middle_click_drill()
{
    QFETCH(int, row);
    QFETCH(QString, command);
    BoardModel model(specs_for({false, false}));
    model.set_rows({SectionRow{QStringLiteral("Energy")},
                    BoardRow{{QStringLiteral("c0"), QStringLiteral("EQNR")}, {QStringLiteral("command"), QStringLiteral("EQNR:OL DES")}},
                    BoardRow{{QStringLiteral("c0"), QStringLiteral("AKRBP")}}});
    Host host;
    auto* layout = new QVBoxLayout(&host);
    QTableView* view = make_table_view(&model);
    layout->addWidget(view, 0, Qt::AlignLeft);
    host.resize(400, 300);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    install_panel_middle_click(&host);

    QSignalSpy drills(&host, &Host::command_requested_new);
    QSignalSpy presses(view, &QAbstractItemView::pressed);
    // Three pixels above the bottom of the viewport is below the three short rows in a window 300
    // high.
    const QPoint at = row >= 0 ? cell_centre(view, row) : QPoint(5, view->viewport()->height() - 3);
    QTest::mouseClick(view->viewport(), Qt::MiddleButton, {}, at);
    if (command.isEmpty()) {
        QCOMPARE(drills.count(), 0);
        // Passed on to the view.
        QCOMPARE(presses.count(), row >= 0 ? 1 : 0);
    } else {
        QCOMPARE(drills.count(), 1);
        QCOMPARE(drills.at(0).at(0).toString(), command);
        // A click that drills is used up, so the view neither reports a press nor selects the row.
        QCOMPARE(presses.count(), 0);
        QVERIFY(view->selectionModel()->selectedRows().isEmpty());
    }

    // The command is read at each press, from the rows the model holds then.
    model.set_rows({BoardRow{{QStringLiteral("command"), QStringLiteral("AAPL GP")}}});
    // The rows were replaced after the install, so a command remembered from then would give the
    // wrong text or none.
    QTest::mouseClick(view->viewport(), Qt::MiddleButton, {}, cell_centre(view, 0));
    QCOMPARE(drills.last().at(0).toString(), QStringLiteral("AAPL GP"));
}

void TestTableView::double_click_drill()
{
    BoardModel model(specs_for({false}));
    model.set_rows({SectionRow{QStringLiteral("Energy")},
                    BoardRow{{QStringLiteral("c0"), QStringLiteral("EQNR")}, {QStringLiteral("command"), QStringLiteral("EQNR:OL DES")}}});
    Host host;
    auto* layout = new QVBoxLayout(&host);
    QTableView* view = make_table_view(&model);
    layout->addWidget(view, 0, Qt::AlignLeft);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    install_double_click_drill(view, &host);
    // Installed twice on purpose: a second handler would make the one double-click below count as
    // two.
    install_double_click_drill(view, &host);
    QSignalSpy drills(&host, &Host::command_requested);
    // A real double-click: a click, then the second press arriving as a double-click.
    auto double_click = [view](int row) {
        const QPoint at = cell_centre(view, row);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    };
    // The band has no command, so the double-click must not send an empty one.
    double_click(0);
    QCOMPARE(drills.count(), 0);
    double_click(1);
    QCOMPARE(drills.count(), 1);
    QCOMPARE(drills.at(0).at(0).toString(), QStringLiteral("EQNR:OL DES"));
}

void TestTableView::docking_twice_installs_once()
{
    BoardModel model(specs_for({false, true}));
    model.set_rows({BoardRow{{QStringLiteral("c0"), QStringLiteral("EQNR")}, {QStringLiteral("command"), QStringLiteral("EQNR:OL DES")}}});
    Host host;
    auto* layout = new QVBoxLayout(&host);
    // Naming the panel here gives the board its export entry at once, so the sweeps below meet a
    // table that already has one.
    QTableView* board = make_table_view(&model, {.export_panel = &host});
    layout->addWidget(board, 0, Qt::AlignLeft);
    auto* other = new QTableWidget(2, 2);
    layout->addWidget(other);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    // Each pass does what docking a panel does. The second must find the work of the first and add
    // nothing, for the board and for the plain table alike.
    for (int dock = 0; dock < 2; ++dock) {
        install_panel_exports(&host);
        install_panel_hug(&host);
        install_panel_middle_click(&host);
    }
    for (QTableView* view : {board, static_cast<QTableView*>(other)}) {
        int entries = 0;
        for (QAction* action : view->actions()) entries += action->text().startsWith(QStringLiteral("Export CSV")) ? 1 : 0;
        QCOMPARE(entries, 1);
        int hug_states = 0;
        // The hug keeps its state in a named child object of the view, so two children of that
        // name would mean two installs. The comparison adds 1 or 0.
        for (QObject* child : view->children()) hug_states += child->objectName() == QStringLiteral("_terminal_hug_state");
        QCOMPARE(hug_states, 1);
    }
    const auto rehugs = count_rehugs(board);
    model.set_rows({BoardRow{{QStringLiteral("c0"), QStringLiteral("NHY")}, {QStringLiteral("command"), QStringLiteral("NHY:OL DES")}}});
    // The hook counts from after both passes, and one change of data must still bring exactly one
    // re-hug.
    QTRY_COMPARE(*rehugs, 1);
    QVERIFY(run_deferred_work());
    QCOMPARE(*rehugs, 1);
    QSignalSpy drills(&host, &Host::command_requested_new);
    QTest::mouseClick(board->viewport(), Qt::MiddleButton, {}, cell_centre(board, 0));
    // One click gives one drill after two installs.
    QCOMPARE(drills.count(), 1);
}

QTEST_MAIN(TestTableView)
#include "test_table_view.moc"
