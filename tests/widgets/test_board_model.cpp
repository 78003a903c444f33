// BoardModel, TotalsModel, the column spec formatter and the plain text form of values.
#include <QColor>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

#include <QTableView>

#include <limits>

#include "core/palette.h"
#include "widgets/board_model.h"
#include "widgets/column_spec.h"
#include "widgets/totals_model.h"

namespace {

// Gives a colour role answer as #rrggbb text, so that it can be compared with the palette
// constants. An answer that holds no colour becomes a null string, which compares equal to an
// expected empty string; name() leaves out the alpha part.
QString colour_name(const QVariant& role_value)
{
    const QColor colour = colour_of(role_value);
    return colour.isValid() ? colour.name() : QString();
}

// A missing alignment reads as 0, which holds no flag and so cannot match an expected right
// alignment by accident.
int alignment(const QVariant& role_value)
{
    return role_value.isValid() ? role_value.toInt() : 0;
}

}  // namespace

// QTest runs the private slots as tests. A slot ending in _data runs before the slot it is named
// after and fills a table; that test then runs once per table row, picking its values up with
// QFETCH. The tests build their own models and share no state, so they can be run singly or in
// another order.
class TestBoardModel : public QObject {
    Q_OBJECT

private slots:
    void plain_text_form_data();
    void plain_text_form();
    void default_formatter_marks_only_none_and_empty_data();
    void default_formatter_marks_only_none_and_empty();
    void updown_sign_colour_data();
    void updown_sign_colour();
    void foreground_hook_is_final();
    void colour_key_hook_tooltip_and_raw_value();
    void colour_of_reads_hex_names_and_washes();
    void bands_show_title_stat_and_colours();
    void one_column_band_shows_title();
    void entry_and_command_lookups_are_bounded();
    void rows_are_shared_with_the_panel();
    void reorder_takes_only_the_same_rows_data();
    void reorder_takes_only_the_same_rows();
    void same_shape_rows_change_in_place();
    void refill_only_when_rows_change();
    void refresh_column_bounds();
    void headers_and_flags();
    void interface_lookups_on_foreign_models();
    void totals_model();
};

// ---------------------------------------------------------------------------------------

void TestBoardModel::plain_text_form_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("int zero") << QVariant(0) << "0";
    QTest::newRow("negative int") << QVariant(-42) << "-42";
    // This is 2^53 + 1, which a double cannot hold. A conversion by way of double would end in 2
    // instead of 3.
    QTest::newRow("long long") << QVariant(qlonglong(9007199254740993LL)) << "9007199254740993";
    // A whole double keeps its .0, so that it can be told from an int: 100.0 gives "100.0", while
    // the int 0 above gives a bare "0".
    QTest::newRow("whole float keeps .0") << QVariant(100.0) << "100.0";
    QTest::newRow("12.0") << QVariant(12.0) << "12.0";
    QTest::newRow("float zero") << QVariant(0.0) << "0.0";
    // Negative zero compares equal to zero, so the sign has to come from the number itself and not
    // from a test such as value < 0.
    QTest::newRow("negative zero") << QVariant(-0.0) << "-0.0";
    // The sum needs 17 significant digits to read back as the same double. Rounding to fewer would
    // give "0.3", which is another number.
    QTest::newRow("shortest round trip") << QVariant(0.1 + 0.2) << "0.30000000000000004";
    QTest::newRow("0.1") << QVariant(0.1) << "0.1";
    // Small numbers change form between this row and the next: 0.0001 is written out, while
    // 0.00001 takes an exponent padded to two digits, "1e-05".
    QTest::newRow("fixed at 1e-4") << QVariant(0.0001) << "0.0001";
    QTest::newRow("exponent below 1e-4") << QVariant(0.00001) << "1e-05";
    QTest::newRow("mantissa with exponent") << QVariant(1.5e-7) << "1.5e-07";
    // The upper limit works the same way: 1e15 is written out with its .0, and 1e16 is the first
    // power of ten with an exponent, which carries a plus sign.
    QTest::newRow("fixed below 1e16") << QVariant(1e15) << "1000000000000000.0";
    QTest::newRow("exponent from 1e16") << QVariant(1e16) << "1e+16";
    QTest::newRow("big mantissa") << QVariant(-2.5e20) << "-2.5e+20";
    QTest::newRow("fraction") << QVariant(-1234.5678) << "-1234.5678";
    QTest::newRow("nan") << QVariant(std::numeric_limits<double>::quiet_NaN()) << "nan";
    QTest::newRow("inf") << QVariant(-std::numeric_limits<double>::infinity()) << "-inf";
    // Text that looks like a number is not parsed: its spaces and its trailing zero stay.
    QTest::newRow("text unchanged") << QVariant(QStringLiteral(" 12.50 ")) << " 12.50 ";
    // Here none is empty text. The dash for a missing value is added by the model's default
    // formatter, tested further down.
    QTest::newRow("none") << QVariant() << "";
    // The items are joined with a comma and a space, each in its own plain form, so the int 1 gets
    // no .0 beside 2.5.
    QTest::newRow("list") << QVariant(QVariantList{1, 2.5}) << "1, 2.5";
}

void TestBoardModel::plain_text_form()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(plain_text(value), expected);
}

void TestBoardModel::default_formatter_marks_only_none_and_empty_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    // Zero is a value and not a gap. A formatter that tested for truth instead of none would turn
    // this row and the next into dashes.
    QTest::newRow("int zero") << QVariant(0) << "0";
    QTest::newRow("float zero") << QVariant(0.0) << "0.0";
    QTest::newRow("none") << QVariant() << "\u2014";
    // A variant holding nullptr counts as valid, so checking isValid() alone would miss it.
    QTest::newRow("null") << QVariant::fromValue(nullptr) << "\u2014";
    QTest::newRow("empty text") << QVariant(QString()) << "\u2014";
    QTest::newRow("12.0") << QVariant(12.0) << "12.0";
    QTest::newRow("1e-05") << QVariant(0.00001) << "1e-05";
    QTest::newRow("text") << QVariant(QStringLiteral("EQNR")) << "EQNR";
}

void TestBoardModel::default_formatter_marks_only_none_and_empty()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    // Through the model, as a cell of a column without a formatter of its own.
    BoardModel model({ColumnSpec{"v", "V"}});
    // The value is stored even when it is none, so the row has the key and the dash comes from the
    // value, not from a missing key.
    model.set_rows({BoardRow{{"v", value}}});
    QCOMPARE(model.index(0, 0).data().toString(), expected);
}

// ---------------------------------------------------------------------------------------

void TestBoardModel::updown_sign_colour_data()
{
    QTest::addColumn<QVariant>("basis");
    QTest::addColumn<QString>("expected");
    // Text is read as a number to find the sign, so "-0.4" colours like -0.4.
    QTest::newRow("negative text") << QVariant(QStringLiteral("-0.4")) << DOWN_RED;
    // Zero counts as up, not as a third, neutral state.
    QTest::newRow("zero text") << QVariant(QStringLiteral("0")) << UP_GREEN;
    QTest::newRow("positive number") << QVariant(1.25) << UP_GREEN;
    QTest::newRow("negative number") << QVariant(-3) << DOWN_RED;
    // Text that is not a number has no sign, so no colour is expected; the empty string stands for
    // that, as in colour_name().
    QTest::newRow("not a number") << QVariant(QStringLiteral("n/a")) << QString();
    QTest::newRow("absent") << QVariant() << QString();
}

void TestBoardModel::updown_sign_colour()
{
    QFETCH(QVariant, basis);
    QFETCH(QString, expected);
    // Column 0 is coloured by its own value, column 1 by the percent key it names.
    BoardModel model({ColumnSpec{.key = "chg_pct", .title = "%", .updown = true},
                      ColumnSpec{.key = "chg", .title = "Chg", .updown = true, .updown_key = "chg_pct"}});
    // The row's own chg is positive in every case. With a chg_pct of -0.4, column 1 must still be
    // red, which shows that the sign comes from updown_key and not from the cell's value.
    BoardRow row{{"chg", 5.0}};
    // In the absent case the key is left out altogether. Column 1 must then stay uncoloured
    // instead of falling back on the sign of 5.0.
    if (basis.isValid()) row.set("chg_pct", basis);
    model.set_rows({row});
    QCOMPARE(colour_name(model.index(0, 0).data(Qt::ForegroundRole)), expected);
    QCOMPARE(colour_name(model.index(0, 1).data(Qt::ForegroundRole)), expected);
}

void TestBoardModel::foreground_hook_is_final()
{
    // Both columns also ask for updown, and the value -2.0 has a sign, so a model that consulted
    // the sign after the hook would colour the first column.
    BoardModel model({ColumnSpec{.key = "v", .title = "V", .updown = true,
                                 .foreground = [](const QVariant&) { return QVariant(); }},
                      ColumnSpec{.key = "v", .title = "V2", .updown = true,
                                 .foreground = [](const QVariant& v) -> QVariant {
                                     return v.toDouble() < 0 ? QVariant(QColor(0x12, 0x34, 0x56)) : QVariant();
                                 }}});
    model.set_rows({BoardRow{{"v", -2.0}}});
    // A none answer leaves the delegate's default, not a sign colour.
    QVERIFY(!model.index(0, 0).data(Qt::ForegroundRole).isValid());
    QCOMPARE(colour_name(model.index(0, 1).data(Qt::ForegroundRole)), QStringLiteral("#123456"));
}

void TestBoardModel::colour_key_hook_tooltip_and_raw_value()
{
    // One column carries the background hook, the tooltip key and the colour key together. The two
    // rows below then differ only in their data: the first fills in all three, the second none of
    // them.
    const ColumnSpec name{.key = "name", .title = "Name", .background = [](const QVariant& v) -> QVariant {
                              return v.toString() == QLatin1String("hot") ? QStringLiteral("#402020") : QString();
                          },
                          .tooltip_key = "name_tip", .colour_key = "name_colour"};
    const ColumnSpec spark{.key = "spark", .title = "Spark", .align = "right"};
    BoardModel model({name, spark});
    model.set_rows({BoardRow{{"name", "hot"}, {"name_tip", "why"}, {"name_colour", "#aabbcc"},
                             {"spark", QVariantList{1, 2, 3}}},
                    BoardRow{{"name", "cold"}, {"name_colour", ""}}});

    QCOMPARE(colour_name(model.index(0, 0).data(Qt::ForegroundRole)), QStringLiteral("#aabbcc"));
    QCOMPARE(colour_name(model.index(0, 0).data(Qt::BackgroundRole)), QStringLiteral("#402020"));
    QCOMPARE(model.index(0, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("why"));
    // UserRole hands out the stored value itself, here still a list, where the display role would
    // give text.
    QCOMPARE(model.index(0, 1).data(Qt::UserRole), QVariant(QVariantList{1, 2, 3}));
    // The word "right" in the spec becomes right alignment plus vertical centring. A spec without
    // a word gives none, as the next check shows, so the view's own default applies.
    QCOMPARE(alignment(model.index(0, 1).data(Qt::TextAlignmentRole)), int(Qt::AlignRight | Qt::AlignVCenter));
    QVERIFY(!model.index(0, 0).data(Qt::TextAlignmentRole).isValid());
    // Empty colour key, none answer of the hook, no tooltip: all none.
    QVERIFY(!model.index(1, 0).data(Qt::ForegroundRole).isValid());
    // For "cold" the hook returns a variant around an empty string. That variant is valid, so the
    // model has to treat empty text as no colour and not pass it on.
    QVERIFY(!model.index(1, 0).data(Qt::BackgroundRole).isValid());
    QVERIFY(!model.index(1, 0).data(Qt::ToolTipRole).isValid());
    QVERIFY(!model.index(0, 1).data(Qt::ToolTipRole).isValid());
    QVERIFY(!model.index(0, 0).data(Qt::DecorationRole).isValid());
    // Row 5 lies past the two rows, and asking for it must yield no value.
    QVERIFY(!model.index(5, 0).data().isValid());
}

void TestBoardModel::colour_of_reads_hex_names_and_washes()
{
    QCOMPARE(colour_of(QStringLiteral("#1a2b3c")).name(), QStringLiteral("#1a2b3c"));
    QCOMPARE(colour_of(QVariant(QColor(Qt::red))).name(), QStringLiteral("#ff0000"));
    // QColor does not read the rgba() form from text, so colour_of() has to take it apart itself.
    const QColor wash = colour_of(QStringLiteral("rgba(46, 204, 113, 0.16)"));
    QVERIFY(wash.isValid());
    QCOMPARE(wash.red(), 46);
    // The alpha is a fraction of 255 and is rounded, not cut off: 0.16 * 255 = 40.8 gives 41.
    QCOMPARE(wash.alpha(), qRound(0.16 * 255));
    // None, empty text and unknown names all give an invalid colour, which callers test with
    // isValid().
    QVERIFY(!colour_of(QVariant()).isValid());
    QVERIFY(!colour_of(QStringLiteral("")).isValid());
    QVERIFY(!colour_of(QStringLiteral("not a colour")).isValid());
}

// ---------------------------------------------------------------------------------------

void TestBoardModel::bands_show_title_stat_and_colours()
{
    BoardModel model({ColumnSpec{"name", "Name"}, ColumnSpec{"last", "Last", "right"},
                      ColumnSpec{"chg", "Chg", "right"}});
    // Bands stand at rows 0, 2 and 4, each followed by a data row, which is what the row + 1 in
    // the loop relies on. They cover the three forms: title alone, title with a stat, and title
    // with a stat and its colour.
    model.set_rows({SectionRow{"Energy"}, BoardRow{{"name", "EQNR"}},
                    SectionRow{"Banks", "avg +0.42%"}, BoardRow{{"name", "DNB"}},
                    SectionRow{"Tech", "3 up", "#00ff00"}, BoardRow{{"name", "NOD"}}});
    const int last = 2;
    for (int row : {0, 2, 4}) {
        QVERIFY(model.is_section(row));
        QVERIFY(!model.is_section(row + 1));
        for (int c = 0; c <= last; ++c) {
            QCOMPARE(colour_name(model.index(row, c).data(Qt::BackgroundRole)), SECTION_BG);
            // A band has no raw value and no tooltip in any column, so a reader of these roles
            // gets none instead of band text.
            QVERIFY(!model.index(row, c).data(Qt::UserRole).isValid());
            QVERIFY(!model.index(row, c).data(Qt::ToolTipRole).isValid());
        }
        QCOMPARE(colour_name(model.index(row, 0).data(Qt::ForegroundRole)), AMBER);
        // The middle column has the title colour although it shows no text.
        QCOMPARE(colour_name(model.index(row, 1).data(Qt::ForegroundRole)), AMBER);
        QVERIFY(!model.index(row, 1).data().isValid());
    }
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Energy"));
    // Without a stat the last column is an empty band cell: no text, the title colour, and no
    // alignment even though its spec says "right".
    QVERIFY(!model.index(0, last).data().isValid());
    QCOMPARE(colour_name(model.index(0, last).data(Qt::ForegroundRole)), AMBER);
    QVERIFY(!model.index(0, last).data(Qt::TextAlignmentRole).isValid());

    // The stat goes into the last column, dim and right aligned unless the band names a colour, as
    // the one at row 4 does.
    QCOMPARE(model.index(2, last).data().toString(), QStringLiteral("avg +0.42%"));
    QCOMPARE(colour_name(model.index(2, last).data(Qt::ForegroundRole)), DIM_TEXT);
    QCOMPARE(alignment(model.index(2, last).data(Qt::TextAlignmentRole)), int(Qt::AlignRight | Qt::AlignVCenter));

    QCOMPARE(model.index(4, last).data().toString(), QStringLiteral("3 up"));
    QCOMPARE(colour_name(model.index(4, last).data(Qt::ForegroundRole)), QStringLiteral("#00ff00"));
    // Data rows under a band are ordinary rows.
    QVERIFY(!model.index(1, 0).data(Qt::BackgroundRole).isValid());
}

void TestBoardModel::one_column_band_shows_title()
{
    BoardModel model({ColumnSpec{"name", "Name"}});
    model.set_rows({SectionRow{"Energy", "avg"}});
    // With a single column, the first and the last are the same cell. The title wins, in text and
    // in colour, and the stat "avg" is not shown.
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Energy"));
    QCOMPARE(colour_name(model.index(0, 0).data(Qt::ForegroundRole)), AMBER);
}

void TestBoardModel::entry_and_command_lookups_are_bounded()
{
    BoardModel model({ColumnSpec{"name", "Name"}});
    model.set_rows({SectionRow{"Energy"}, BoardRow{{"name", "EQNR"}, {"command", "EQNR:OL DES"}},
                    BoardRow{{"name", "cash"}}});
    QCOMPARE(model.command_at(1), QStringLiteral("EQNR:OL DES"));
    QCOMPARE(model.entry_at(1)->value("name").toString(), QStringLiteral("EQNR"));
    // The three rows without a data entry: 0 is a band, -1 lies before the start, and 3 is the
    // first row past the end of three.
    for (int row : {0, -1, 3}) {
        // The row number is passed along so that a failure in the loop says which row it was.
        QVERIFY2(!model.entry_at(row), qPrintable(QString::number(row)));
        QVERIFY(model.command_at(row).isEmpty());
    }
    // A data row without a command key gives an empty command, the same answer as a band or a row
    // out of range.
    QVERIFY(model.command_at(2).isEmpty());
    QVERIFY(!model.is_section(-1));
    QVERIFY(!model.is_section(3));
}

// Rows of the same count and kinds are changed in place: a view keeps its selection and
// current row (a re-render on a click must not swallow the double-click after it); another
// shape is a reset.
void TestBoardModel::same_shape_rows_change_in_place()
{
    BoardModel model({ColumnSpec{"name", "Name"}, ColumnSpec{"clock", "Time"}});
    QTableView view;
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    model.set_rows({BoardRow{{"name", "Oslo"}}, SectionRow{"Asia"}, BoardRow{{"name", "Tokyo"}}});
    view.setCurrentIndex(model.index(2, 0));
    view.selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // A persistent index survives changes in place but not a reset, so it shows from the outside
    // which of the two took place.
    const QPersistentModelIndex pressed(model.index(2, 1));

    // The spies are attached after the first fill, so its reset is not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // The count and the order of kinds stay the same, data, band, data. The band gaining a stat is
    // a change of content, not of shape.
    model.set_rows({BoardRow{{"name", "Bergen"}}, SectionRow{"Asia", "1"}, BoardRow{{"name", "Seoul"}}});
    QCOMPARE(resets.count(), 0);
    QCOMPARE(changes.count(), 1);
    // Arguments 0 and 1 of dataChanged are the top left and bottom right cells. One signal covers
    // the whole table, from (0, 0) to (2, 1), instead of one per row.
    QCOMPARE(changes.at(0).at(0).value<QModelIndex>(), model.index(0, 0));
    QCOMPARE(changes.at(0).at(1).value<QModelIndex>(), model.index(2, 1));
    QCOMPARE(model.index(2, 0).data().toString(), QStringLiteral("Seoul"));
    QVERIFY(pressed.isValid());
    QCOMPARE(view.currentIndex().row(), 2);
    QVERIFY(view.selectionModel()->isRowSelected(2, QModelIndex()));

    // A band where a data row was, or another count: a reset.
    model.set_rows({BoardRow{{"name", "Bergen"}}, BoardRow{{"name", "Asia"}}, BoardRow{{"name", "Seoul"}}});
    // The count is still three, but row 1 went from band to data, so comparing counts alone would
    // not be enough. The spy adds up, so the shorter list after this brings it to 2.
    QCOMPARE(resets.count(), 1);
    model.set_rows({BoardRow{{"name", "Bergen"}}});
    QCOMPARE(resets.count(), 2);
    QVERIFY(!pressed.isValid());
}

// Rows equal to those held (values, bands and order) change nothing; any difference refills.
void TestBoardModel::refill_only_when_rows_change()
{
    BoardModel model({ColumnSpec{"name", "Name"}, ColumnSpec{"chg", "Chg"}});
    const BoardEntries rows{BoardRow{{"name", "Oslo"}, {"chg", 1.5}}, SectionRow{"Asia", "2", UP_GREEN},
                            BoardRow{{"name", "Tokyo"}}};
    // Filling an empty model counts as a change.
    QVERIFY(model.set_rows_if_changed(rows));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // New handles holding the same values.
    QVERIFY(!model.set_rows_if_changed({BoardRow{{"name", "Oslo"}, {"chg", 1.5}}, SectionRow{"Asia", "2", UP_GREEN},
                                        BoardRow{{"name", "Tokyo"}}}));
    // Neither signal was sent, so attached views have nothing to redraw. This rests on comparing
    // contents, because the rows passed in were built anew.
    QCOMPARE(resets.count() + changes.count(), 0);

    // Each list is compared with the one before it, not with the first. In turn they change a cell
    // value, that value again together with the band's stat, only the band's colour, only the
    // order, the count, and at last everything to empty. Adding a list in the middle changes what
    // its successor tests.
    const QList<BoardEntries> changed{
        {BoardRow{{"name", "Oslo"}, {"chg", 1.6}}, SectionRow{"Asia", "2", UP_GREEN}, BoardRow{{"name", "Tokyo"}}},
        {BoardRow{{"name", "Oslo"}, {"chg", 1.5}}, SectionRow{"Asia", "3", UP_GREEN}, BoardRow{{"name", "Tokyo"}}},
        {BoardRow{{"name", "Oslo"}, {"chg", 1.5}}, SectionRow{"Asia", "3", DOWN_RED}, BoardRow{{"name", "Tokyo"}}},
        {BoardRow{{"name", "Tokyo"}}, SectionRow{"Asia", "3", DOWN_RED}, BoardRow{{"name", "Oslo"}, {"chg", 1.5}}},
        {BoardRow{{"name", "Tokyo"}}},
        {},
    };
    for (const BoardEntries& next : changed) {
        QVERIFY(model.set_rows_if_changed(next));
        QCOMPARE(model.rowCount(), int(next.size()));
        // Reading the front entry as a BoardRow works because every list here that is not empty
        // starts with one; std::get would throw on a band.
        if (!next.isEmpty()) QCOMPARE(model.index(0, 0).data().toString(), std::get<BoardRow>(next.front()).map().value("name").toString());
    }
    // The last list left the model empty, so passing an empty one again is no change.
    QVERIFY(!model.set_rows_if_changed({}));
}

void TestBoardModel::reorder_takes_only_the_same_rows_data()
{
    // The number is a position in the orders list of the test, so the two must be kept in step.
    QTest::addColumn<int>("case_");
    QTest::addColumn<bool>("sorted");
    QTest::newRow("the same rows reversed: a sort") << 0 << true;
    QTest::newRow("one row twice: new rows") << 1 << false;
    QTest::newRow("a copy of a row: new rows") << 2 << false;
    QTest::newRow("a band among them: new rows") << 3 << false;
}

// Only the same row handles in another order move as a sort (rows and the current index
// follow); anything else is handed to set_rows.
void TestBoardModel::reorder_takes_only_the_same_rows()
{
    QFETCH(int, case_);
    QFETCH(bool, sorted);
    BoardModel model({ColumnSpec{"name", "Name"}});
    QTableView view;
    view.setModel(&model);
    const BoardRow oslo{{"name", "Oslo"}}, bergen{{"name", "Bergen"}}, tromso{{"name", "Tromsø"}};
    model.set_rows({oslo, bergen, tromso});
    // Oslo is made current at row 0. After the reversal it stands at row 2, and the current index
    // must have moved with it.
    view.setCurrentIndex(model.index(0, 0));
    // All four lists have three entries, as the model does, so the count cannot tell them apart.
    // The second repeats one handle and lacks another, and the third holds equal values in a
    // cloned row, so the check must go by handle. All start with Tromsø and end with Oslo, which
    // lets the last two checks serve every case.
    const QList<BoardEntries> orders{{tromso, bergen, oslo}, {tromso, tromso, oslo}, {tromso, bergen.clone(), oslo},
                                     {tromso, SectionRow{"Nord"}, oslo}};
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    model.reorder(orders.at(case_));
    QCOMPARE(layouts.count(), sorted ? 1 : 0);
    if (sorted) {
        // The second argument of layoutChanged is the hint; a vertical sort tells views that rows
        // moved and columns did not.
        QCOMPARE(layouts.at(0).at(1).value<QAbstractItemModel::LayoutChangeHint>(), QAbstractItemModel::VerticalSortHint);
        QCOMPARE(view.currentIndex().row(), 2);
    }
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Tromsø"));
    QCOMPARE(model.index(2, 0).data().toString(), QStringLiteral("Oslo"));
}

void TestBoardModel::rows_are_shared_with_the_panel()
{
    BoardModel model({ColumnSpec{"name", "Name"}, ColumnSpec{"clock", "Time"}});
    BoardRow oslo{{"name", "Oslo"}, {"clock", "10:00"}};
    BoardRow tokyo{{"name", "Tokyo"}, {"clock", "18:00"}};
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.set_rows({oslo, SectionRow{"Asia"}, tokyo});
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.rowCount(), 3);

    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // The row is changed through the caller's own handle, which shares its data with the model.
    // Nothing is signalled at this point, so views learn of it only through the refresh_column()
    // below. Writing with [] and with set() must both reach the shared data.
    oslo["clock"] = "10:01";
    tokyo.set("clock", "18:01");
    model.refresh_column(1);
    QCOMPARE(changes.count(), 1);
    // The range runs from the first row to the last in that column and includes the band at row 1.
    QCOMPARE(changes.at(0).at(0).value<QModelIndex>(), model.index(0, 1));
    QCOMPARE(changes.at(0).at(1).value<QModelIndex>(), model.index(2, 1));
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("10:01"));
    QCOMPARE(model.index(2, 1).data().toString(), QStringLiteral("18:01"));
    // This checks that the model holds the same row, not merely one with equal values.
    QVERIFY(model.entry_at(0)->same(oslo));
    // A clone is independent.
    BoardRow copy = oslo.clone();
    copy.set("clock", "x");
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("10:01"));
}

void TestBoardModel::refresh_column_bounds()
{
    BoardModel empty({ColumnSpec{"a", "A"}});
    QSignalSpy empty_changes(&empty, &QAbstractItemModel::dataChanged);
    // With no rows there is no last cell to name, so nothing may be signalled, even though column
    // 0 exists.
    empty.refresh_column(0);
    QCOMPARE(empty_changes.count(), 0);

    BoardModel model({ColumnSpec{"a", "A"}, ColumnSpec{"b", "B"}});
    model.set_rows({BoardRow{{"a", 1}}});
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // With two columns, 2 is the first index past the end. It and -1 are ignored without a signal.
    model.refresh_column(2);
    model.refresh_column(-1);
    QCOMPARE(changes.count(), 0);
}

void TestBoardModel::headers_and_flags()
{
    BoardModel model({ColumnSpec{"a", "Alpha"}, ColumnSpec{"b", "Beta"}});
    model.set_rows({BoardRow{{"a", 1}}, BoardRow{{"a", 2}}});
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Beta"));
    QVERIFY(!model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
    // A shown vertical header has empty labels, not the default row numbers.
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    // The table is flat: a cell asked as a parent has no rows or columns beneath it.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QCOMPARE(model.columnCount(model.index(0, 0)), 0);
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsSelectable);
    QCOMPARE(model.column_specs().size(), 2);

}

void TestBoardModel::interface_lookups_on_foreign_models()
{
    // A standard Qt model knows nothing of column specs, bands or commands. The lookups must
    // answer none, false and empty for it, so callers can pass any model without checking its type
    // first.
    QStandardItemModel foreign(2, 2);
    QVERIFY(!column_specs_of(&foreign));
    QVERIFY(!is_section_of(&foreign, 0));
    QVERIFY(command_of(&foreign, 0).isEmpty());
    // A null model is accepted and gives none.
    QVERIFY(!column_specs_of(nullptr));

    BoardModel board({ColumnSpec{"a", "A"}});
    board.set_rows({SectionRow{"band"}, BoardRow{{"command", "AAPL GP"}}});
    // The lookups get only the Qt base pointer and have to find the board's own functions from
    // there.
    const QAbstractItemModel* as_model = &board;
    QCOMPARE(column_specs_of(as_model)->size(), 1);
    QVERIFY(is_section_of(as_model, 0));
    QCOMPARE(command_of(as_model, 1), QStringLiteral("AAPL GP"));

    TotalsModel totals({ColumnSpec{"a", "A"}});
    // The totals model answers the same lookups: it has column specs and its row counts as a band,
    // but it has no command.
    QVERIFY(column_specs_of(&totals));
    QVERIFY(is_section_of(&totals, 0));
    QVERIFY(command_of(&totals, 0).isEmpty());
}

void TestBoardModel::totals_model()
{
    TotalsModel totals({ColumnSpec{"name", "Name"}, ColumnSpec{"value", "Value", "right"}});
    // The single totals row exists before set_totals() is called, with empty text in white.
    QCOMPARE(totals.rowCount(), 1);
    QCOMPARE(totals.columnCount(), 2);
    QVERIFY(totals.is_section(0));
    QVERIFY(!totals.is_section(1));
    // The column title exists in the spec but is not offered as a header.
    QVERIFY(!totals.headerData(0, Qt::Horizontal).isValid());
    QVERIFY(!totals.headerData(0, Qt::Vertical).isValid());
    QCOMPARE(totals.index(0, 1).data().toString(), QString());
    QCOMPARE(colour_name(totals.index(0, 1).data(Qt::ForegroundRole)), WHITE);

    QSignalSpy resets(&totals, &QAbstractItemModel::modelReset);
    // Texts and colours are matched by column: the first colour goes with "Total", the second with
    // the number. The model is reset once for the call.
    totals.set_totals({"Total", "1,234.5"}, QStringList{AMBER, DOWN_RED});
    QCOMPARE(resets.count(), 1);
    QCOMPARE(totals.index(0, 0).data().toString(), QStringLiteral("Total"));
    QCOMPARE(colour_name(totals.index(0, 1).data(Qt::ForegroundRole)), DOWN_RED);
    QCOMPARE(colour_name(totals.index(0, 0).data(Qt::BackgroundRole)), SECTION_BG);
    QCOMPARE(alignment(totals.index(0, 1).data(Qt::TextAlignmentRole)), int(Qt::AlignRight | Qt::AlignVCenter));
    QVERIFY(!totals.index(0, 0).data(Qt::TextAlignmentRole).isValid());
    QVERIFY(!totals.index(0, 0).data(Qt::UserRole).isValid());

    // Without a colour list the earlier colours are dropped. The second column goes back to white
    // and does not keep its red.
    totals.set_totals({"Total", "9"});
    QCOMPARE(colour_name(totals.index(0, 1).data(Qt::ForegroundRole)), WHITE);
    QVERIFY(!totals.index(1, 0).data().isValid());
}

// Provides main(), which creates the application object before the tests run; the tests that build
// a QTableView need it. The include after it brings in the moc output, needed because a class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestBoardModel)
#include "test_board_model.moc"
