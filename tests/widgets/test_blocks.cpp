/*
 * Exercises the small text blocks that panels are built from: an eliding label, key/value boxes,
 * titled sections, rows, footnotes and a ribbon of figures that reflows with its width. Besides
 * what is shown, the tests watch the cost: event filters count style and parent changes, and
 * counters reveal repeated layouts or text measurements. The last two tests cover a store of label
 * sizes shared across labels. They take plain QLabels in the same state as the reference, and
 * since the store outlives each label, they use texts that were not measured before.
 */
#include <QtTest>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>
#include <QVBoxLayout>

#include <memory>

#include "core/palette.h"
#include "widgets/blocks.h"
#include "widgets/stat_ribbon.h"

namespace {

// Counts style changes (a style sheet applied) of the watched widgets.
class StyleCounter : public QObject {
public:
    int changes = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange) ++changes;
        // Returning false lets the event go on to the widget, so counting does not change what is
        // counted.
        return false;
    }
};

// Counts the parent changes a widget goes through.
struct ParentWatch : QObject {
    int changes = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The event is sent on a later change of parent. A parent passed to the constructor is not
        // counted, because the filter is installed after construction.
        if (event->type() == QEvent::ParentChange) ++changes;
        return false;
    }
};

// Equal counts give equal items, which the refill test relies on when it sets the same content
// twice.
StatItems items(int n)
{
    StatItems out;
    for (int i = 0; i < n; ++i) out.append({QStringLiteral("k%1").arg(i), i});
    return out;
}

// Per row of the ribbon's grid, the number of cells shown in it.
QList<int> cells_per_grid_row(StatRibbon& ribbon)
{
    auto* grid = qobject_cast<QGridLayout*>(ribbon.layout());
    QMap<int, int> rows;
    // cell() returns null past the last cell ever built, which ends the loop. Pooled cells that
    // are not in use are still returned, so they are skipped by visibility. QMap keeps its keys
    // sorted, so the counts come out from the top row down.
    for (int i = 0; ribbon.cell(i); ++i) {
        if (!ribbon.cell(i)->isVisibleTo(&ribbon)) continue;
        int row = 0, column = 0, rs = 0, cs = 0;
        grid->getItemPosition(grid->indexOf(ribbon.cell(i)), &row, &column, &rs, &cs);
        ++rows[row];
    }
    return rows.values();
}

// The word-wrapping labels the blocks build, each the way its builder makes it.
enum class LabelKind { Note, Value, Footnote };

// Goes through the real builders, so the label carries whatever state they give it. The host owns
// everything made here.
QLabel* build_label(LabelKind kind, const QString& text, QWidget* host)
{
    switch (kind) {
    case LabelKind::Note: {
        auto* box = new SectionBox(QStringLiteral("Notes"), nullptr, host);
        box->set_note(text);
        return box->note_label();
    }
    case LabelKind::Value: {
        auto* holder = new QWidget(host);
        // kv_grid hands back the layout and the label pairs separately; the layout must be
        // installed on the holder before the value label can be sized as in a real box.
        auto [grid, pairs] = kv_grid(1, holder);
        holder->setLayout(grid);
        fill_kv(pairs, {{QStringLiteral("Business"), text}});
        return pairs.front().second;
    }
    case LabelKind::Footnote:
        return footnote_strip(text, host);
    }
    // Not reached for the three kinds, since each case returns.
    return nullptr;
}

// A plain QLabel set up as `label` is, beside it: what QLabel itself makes of that state.
QLabel* twin_of(const QLabel& label)
{
    // The twin gets the same parent and object name because style sheet rules are inherited from
    // the parent and may select by name, as the footnote rule in the size test does. Without
    // either it would be styled, and so sized, differently.
    auto* twin = new QLabel(label.parentWidget());
    twin->setObjectName(label.objectName());
    twin->setTextFormat(label.textFormat());
    twin->setWordWrap(label.wordWrap());
    twin->setAlignment(label.alignment());
    twin->setTextInteractionFlags(label.textInteractionFlags());
    twin->setStyleSheet(label.styleSheet());
    twin->setFont(label.font());
    twin->setMinimumSize(label.minimumSize());
    twin->setMaximumSize(label.maximumSize());
    twin->setText(label.text());
    return twin;
}

// Everything a layout asks a label for: its hints, then its heights at a few widths.
QList<int> sizes_of(const QLabel& label)
{
    // Returns nine numbers: width and height of both hints, then five heights. Asking is itself
    // part of the test, because it makes a label lay out its text and possibly keep the result.
    const QSize hint = label.sizeHint();
    const QSize minimum = label.minimumSizeHint();
    QList<int> out{hint.width(), hint.height(), minimum.width(), minimum.height()};
    for (int width : {0, 60, 150, 320, 900}) out << label.heightForWidth(width);
    return out;
}

// Changes QLabel sizes a label differently for.
enum class LabelChange { Text, Font, Padding, Margins, MinimumWidth, MaximumWidth, Selectable, FocusedOnce };

void change_label(LabelChange change, QLabel* label)
{
    switch (change) {
    case LabelChange::Text:
        label->setText(label->text() + QLatin1Char(' ') + label->text());
        break;
    case LabelChange::Font: {
        QFont font = label->font();
        // QFontInfo gives the size actually in use. QFont::pixelSize() is -1 for a font set in
        // points, and adding 5 to that would give a tiny font.
        font.setPixelSize(QFontInfo(font).pixelSize() + 5);
        label->setFont(font);
        break;
    }
    case LabelChange::Padding:
        // The padding is put in front of the existing sheet, so the declarations the builder made
        // are kept.
        label->setStyleSheet(QStringLiteral("padding: 3px 11px;") + label->styleSheet());
        break;
    case LabelChange::Margins:
        label->setContentsMargins(6, 2, 14, 3);
        break;
    case LabelChange::MinimumWidth:
        label->setMinimumWidth(700);
        break;
    case LabelChange::MaximumWidth:
        label->setMaximumWidth(120);
        break;
    case LabelChange::Selectable:
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        break;
    case LabelChange::FocusedOnce: {
        // A label that had the focus is laid out as a document from then on.
        QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
        // Focus events are sent by hand, so the case does not depend on the window system granting
        // the focus.
        QApplication::sendEvent(label, &in);
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(label, &out);
        break;
    }
    }
}

}  // namespace

// Lets the two enums travel through QVariant as columns of a data table.
Q_DECLARE_METATYPE(LabelKind)
Q_DECLARE_METATYPE(LabelChange)

class TestBlocks : public QObject {
    Q_OBJECT
private slots:
    void elided_label_in_a_narrow_toolbar();
    void fill_kv_shows_and_hides();
    void fill_kv_on_screen_data();
    void fill_kv_on_screen();
    void kv_rows_pack_at_the_top();
    void ribbon_reflow_data();
    void ribbon_reflow();
    void ribbon_refill();
    void colour_rules_data();
    void colour_rules();
    void section_box();
    void blocks_built_in_place_data();
    void blocks_built_in_place();
    void shared_label_sizes_data();
    void shared_label_sizes();
    void shared_label_sizes_stay_bounded();
};

void TestBlocks::elided_label_in_a_narrow_toolbar()
{
    QWidget bar;
    auto* row = new QHBoxLayout(&bar);
    row->addWidget(new QLabel(QStringLiteral("WEI")));
    auto* label = new ElidedLabel;
    row->addWidget(label, 1);
    // The piece is 27 characters long, so four copies give 108 and are cut to 90. The markup is
    // there for the tooltip check further down.
    const QString status = QString(QStringLiteral("0123456789 <b>not bold</b> ")).repeated(4).left(90);
    QCOMPARE(status.size(), 90);
    label->setText(status);
    // The two hints have to differ: the small minimum lets the toolbar shrink to 200 pixels, while
    // the preferred width still asks for the whole text.
    QVERIFY(label->minimumSizeHint().width() <= ElidedLabel::MIN_WIDTH);
    QVERIFY(label->sizeHint().width() > 200);
    bar.resize(200, 30);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QVERIFY(bar.minimumSizeHint().width() < 200);
    QTRY_VERIFY(label->is_elided());
    // Eliding changes only what is painted: text() still returns all 90 characters, and
    // shown_text() the cut form with its ellipsis.
    QCOMPARE(label->text(), status);
    QVERIFY(label->shown_text().endsWith(QChar(0x2026)));
    QVERIFY(label->shown_text().size() < 90);

    const QPoint at = label->rect().center();
    QHelpEvent tip(QEvent::ToolTip, at, label->mapToGlobal(at));
    QApplication::sendEvent(label, &tip);
    QTRY_VERIFY(QToolTip::isVisible());
    // Shown literally: markup in a status is text.
    QVERIFY(QToolTip::text().contains(QStringLiteral("&lt;b&gt;")));
    QToolTip::hideText();

    // A tooltip set on the label takes precedence over the automatic one with the full text.
    label->setToolTip(QStringLiteral("own tip"));
    QApplication::sendEvent(label, &tip);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("own tip"));
    QToolTip::hideText();
}

void TestBlocks::fill_kv_shows_and_hides()
{
    auto [box, pairs] = kv_box(QStringLiteral("Breadth"), 5);
    // The box is made without a parent, so the test has to delete it; the labels in the pairs go
    // with it.
    std::unique_ptr<SectionBox> owner(box);
    box->show();
    QCOMPARE(pairs.size(), 5);
    QCOMPARE(box->title_text(), QStringLiteral("BREADTH"));
    // A null value and an empty string both show a dash, but a zero is a real figure and shows as
    // 0. A check for falsy values would get the last one wrong.
    const KvEntries entries{{QStringLiteral("None"), QVariant()}, {QStringLiteral("Empty"), QString()},
                            {QStringLiteral("Zero"), 0, DOWN_RED}};
    fill_kv(pairs, entries);
    QStringList shown;
    for (const KvPair& pair : pairs) {
        QCOMPARE(pair.first->isVisible(), pair.second->isVisible());
        if (pair.second->isVisible()) shown << pair.first->text() + QLatin1Char('=') + pair.second->text();
    }
    QCOMPARE(shown, (QStringList{"None=\u2014", "Empty=\u2014", "Zero=0"}));
    // The colour is kept in a property of the value label, and an entry without one gets WHITE.
    // Pairs past the last entry are hidden and their texts cleared.
    QCOMPARE(pairs.at(2).second->property(KV_COLOUR_PROPERTY).toString(), DOWN_RED);
    QCOMPARE(pairs.at(0).second->property(KV_COLOUR_PROPERTY).toString(), WHITE);
    QCOMPARE(pairs.at(3).first->text(), QString());
    QCOMPARE(pairs.at(2).second->textFormat(), Qt::PlainText);

    StyleCounter counter;
    for (const KvPair& pair : pairs) pair.second->installEventFilter(&counter);
    // Filling with identical entries must not touch any style, since restyling is what makes a
    // refill expensive.
    fill_kv(pairs, entries);
    QCOMPARE(counter.changes, 0);
    // The counter runs on from 0. The first value turns from WHITE to UP_GREEN, which is the
    // single change; the two pairs that fall away are hidden without being restyled.
    fill_kv(pairs, {{QStringLiteral("Zero"), 0, UP_GREEN}});
    QCOMPARE(counter.changes, 1);
    QVERIFY(!pairs.at(1).second->isVisible());

    // Entries beyond the pairs are ignored.
    KvEntries many;
    for (int i = 0; i < 7; ++i) many.append({QStringLiteral("k%1").arg(i), i});
    // Seven entries meet five pairs, so the last pair holds k4 and the rest are dropped.
    fill_kv(pairs, many);
    QCOMPARE(pairs.at(4).second->text(), QStringLiteral("4"));
}

void TestBlocks::fill_kv_on_screen_data()
{
    QTest::addColumn<QList<int>>("fills");  // the number of entries of each fill, in turn
    QTest::addColumn<int>("focused");        // the value label given the focus first, or -1
    QTest::newRow("grow") << QList<int>{1, 5} << -1;
    QTest::newRow("shrink") << QList<int>{5, 2} << -1;
    // Passes through an empty fill, which hides every row, so the host has to be visible again
    // after the final fill of 3.
    QTest::newRow("grow, shrink, grow") << QList<int>{2, 6, 0, 3} << -1;
    QTest::newRow("one row at a time") << QList<int>{3, 4, 3} << -1;
    // Row 0 stays in use through fills of 2, 5 and 1, so its value label has no reason to lose the
    // focus.
    QTest::newRow("focus inside") << QList<int>{2, 5, 1} << 0;
}

void TestBlocks::fill_kv_on_screen()
{
    // Rows that come and go in a box on screen end as a box filled once with the last entries
    // lays out: the same rows shown, the host shown, the same height; a focused value keeps
    // the focus.
    QFETCH(QList<int>, fills);
    QFETCH(int, focused);
    const auto entries = [](int n) {
        KvEntries out;
        for (int i = 0; i < n; ++i) out.append({QStringLiteral("Key %1").arg(i), QStringLiteral("value %1").arg(i)});
        return out;
    };
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto [box, pairs] = kv_box(QStringLiteral("Refilled"), 6, &window);
    auto [once, once_pairs] = kv_box(QStringLiteral("Filled once"), 6, &window);
    // Both boxes share one column and therefore one width, which makes their heights comparable.
    // The stretch takes the spare height, so neither box is pulled taller.
    column->addWidget(box);
    column->addWidget(once);
    column->addStretch(1);
    window.resize(300, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (focused >= 0) {
        // A hidden label cannot take the focus, so the first fill has to come before setFocus().
        fill_kv(pairs, entries(fills.front()));
        pairs.at(focused).second->setFocus();
        QTRY_VERIFY(pairs.at(focused).second->hasFocus());
    }
    // The fills follow each other without returning to the event loop, so rows come and go before
    // any pending layout pass has run.
    for (int n : fills) fill_kv(pairs, entries(n));
    fill_kv(once_pairs, entries(fills.back()));
    QVERIFY(box->content()->isVisible());
    for (int i = 0; i < pairs.size(); ++i) {
        QCOMPARE(pairs.at(i).first->isVisible(), i < fills.back());
        QCOMPARE(pairs.at(i).second->isVisible(), i < fills.back());
    }
    if (focused >= 0) QVERIFY(pairs.at(focused).second->hasFocus());
    // The height settles in a later layout pass, hence the retry; visibility and focus are already
    // final and are compared directly.
    QTRY_COMPARE(box->height(), once->height());
    QCOMPARE(box->sizeHint(), once->sizeHint());
}

void TestBlocks::kv_rows_pack_at_the_top()
{
    auto [box, pairs] = kv_box(QStringLiteral("Facts"), 5);
    std::unique_ptr<SectionBox> owner(box);
    KvEntries entries;
    for (int i = 0; i < 5; ++i) entries.append({QStringLiteral("Key %1").arg(i), QStringLiteral("value %1").arg(i)});
    fill_kv(pairs, entries);
    // Far taller than five rows need. The spare height has to collect below the last row instead
    // of being shared out between the rows.
    box->resize(300, 400);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    for (int i = 0; i + 1 < pairs.size(); ++i) {
        const QRect upper = pairs.at(i).second->geometry();
        const QRect lower = pairs.at(i + 1).second->geometry();
        // bottom() is the last pixel row inside the upper label, so subtracting one more leaves
        // the free pixels between the rows: exactly 2.
        QCOMPARE(lower.top() - upper.bottom() - 1, 2);
    }
    const QWidget* host = box->content();
    QVERIFY(pairs.last().second->geometry().bottom() < host->height() / 2);
}

void TestBlocks::ribbon_reflow_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("fit");
    QTest::addColumn<QList<int>>("rows");
    // Rows are balanced instead of filled to the brim. 15 cells at 7 to a row need 3 rows, and 15
    // / 3 gives 5, 5, 5 rather than 7, 7, 1. 10 cells at 4 need 3 rows, and 10 / 3 rounded up
    // gives 4, 4, 2.
    QTest::newRow("15 where 7 fit") << 15 << 7 << QList<int>{5, 5, 5};
    QTest::newRow("10 where 4 fit") << 10 << 4 << QList<int>{4, 4, 2};
    QTest::newRow("3 where 7 fit") << 3 << 7 << QList<int>{3};
    QTest::newRow("5 where 1 fits") << 5 << 1 << QList<int>{1, 1, 1, 1, 1};
}

void TestBlocks::ribbon_reflow()
{
    QFETCH(int, count);
    QFETCH(int, fit);
    QFETCH(QList<int>, rows);
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* ribbon = new StatRibbon;
    layout->addWidget(ribbon);
    layout->addStretch(1);
    ribbon->set_items(items(count));
    // Before the first resize the cells sit in one row.
    QCOMPARE(ribbon->cells_per_row(), count);
    // The ribbon never asks its panel for a row of cells' width.
    QVERIFY(ribbon->minimumSizeHint().width() < ribbon->min_cell_width());
    // Room for the wanted number of cells and half a cell more, plus the layout's side margins:
    // enough slack for that many, too little for another.
    host.resize(ribbon->min_cell_width() * fit + ribbon->min_cell_width() / 2 + 2 * layout->contentsMargins().left(), 300);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QTRY_COMPARE(cells_per_grid_row(*ribbon), rows);
    const int per_row = rows.first();
    for (int i = 1; i < count; ++i) {
        // The divider belongs to the gap before cell i, so it is hidden where that cell starts a
        // row. With 10 cells at 4 to a row, those are the dividers before cells 4 and 8.
        QCOMPARE(ribbon->divider_before(i)->isVisibleTo(ribbon), i % per_row != 0);
    }
    // Equal cells: every cell column stretches, dividers do not.
    auto* grid = qobject_cast<QGridLayout*>(ribbon->layout());
    // Cells and dividers alternate in the grid, so column 0 holds cells and column 1 dividers.
    // With one cell per row there is no divider column to check.
    QCOMPARE(grid->columnStretch(0), 1);
    if (per_row > 1) QCOMPARE(grid->columnStretch(1), 0);
}

void TestBlocks::ribbon_refill()
{
    StatRibbon ribbon;
    ribbon.resize(ribbon.min_cell_width() * 7 + 10, 60);
    ribbon.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ribbon));
    ribbon.set_items(items(15));
    const int layouts = ribbon.layout_count();
    // Equal items must be recognised and leave the existing layout alone, so the count stays put.
    ribbon.set_items(items(15));
    QCOMPARE(ribbon.layout_count(), layouts);
    // The same figures in a larger font are measured again.
    const int narrow = ribbon.min_cell_width();
    StatItems wide = items(15);
    // One long figure raises the minimum width for all cells, because they share a single width.
    wide[3].value = QStringLiteral("12,345,678,901,234.56");
    ribbon.set_items(wide);
    const int measured = ribbon.min_cell_width();
    QVERIFY(measured > narrow);
    QFont larger = ribbon.font();
    larger.setPixelSize(2 * QFontInfo(larger).pixelSize());
    ribbon.setFont(larger);
    // The items are the same as before and only the font differs, so the shortcut for equal items
    // must not skip the measuring.
    ribbon.set_items(wide);
    QVERIFY(ribbon.min_cell_width() > measured);

    StatItems four{{QStringLiteral("Last"), QStringLiteral("301.20")},
                   {QStringLiteral("chg"), QStringLiteral("-1.20"), DOWN_RED},
                   {QStringLiteral("Vol"), 1.5},
                   {QStringLiteral("Beta"), QStringLiteral("\u2014")}};
    ribbon.set_items(four);
    // Labels are upper-cased on display, numbers are turned into text, and a missing colour
    // becomes WHITE.
    QCOMPARE(ribbon.cells(), (QList<QPair<QString, QString>>{{"LAST", "301.20"}, {"CHG", "-1.20"}, {"VOL", "1.5"}, {"BETA", "\u2014"}}));
    QCOMPARE(ribbon.value_colours(), (QStringList{WHITE, DOWN_RED, WHITE, WHITE}));
    // Four items after fifteen leave cells 4 to 14 built but hidden, ready for the next larger
    // fill.
    QVERIFY(!ribbon.cell(4)->isVisibleTo(&ribbon));
    QVERIFY(ribbon.cell(14));
    QVERIFY(!ribbon.cell(15));  // pooled: no cell built beyond the largest fill
    QCOMPARE(ribbon.objectName(), QStringLiteral("statRibbon"));
}

void TestBlocks::colour_rules_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("sign");
    QTest::addColumn<QString>("inversion");
    // The sign rule counts zero as a gain, while the inversion rule colours negative values only.
    // Numbers given as text are read as numbers, so "0.0" acts like 0, and anything that is no
    // number stays WHITE under both.
    QTest::newRow("n/a") << QVariant(QStringLiteral("n/a")) << WHITE << WHITE;
    QTest::newRow("none") << QVariant() << WHITE << WHITE;
    QTest::newRow("0") << QVariant(0) << UP_GREEN << WHITE;
    QTest::newRow("\"0.0\"") << QVariant(QStringLiteral("0.0")) << UP_GREEN << WHITE;
    QTest::newRow("\"-0.1\"") << QVariant(QStringLiteral("-0.1")) << DOWN_RED << DOWN_RED;
    QTest::newRow("2") << QVariant(2) << UP_GREEN << WHITE;
    QTest::newRow("-0.3") << QVariant(-0.3) << DOWN_RED << DOWN_RED;
}

void TestBlocks::colour_rules()
{
    QFETCH(QVariant, value);
    QFETCH(QString, sign);
    QFETCH(QString, inversion);
    QCOMPARE(sign_colour(value), sign);
    QCOMPARE(inversion_colour(value), inversion);
}

void TestBlocks::section_box()
{
    auto* first = new QLabel(QStringLiteral("first"));
    SectionBox box(QStringLiteral("Estimates"), first, nullptr, {.caption = QString(), .note = QStringLiteral("<b>source</b>")});
    box.show();
    QVERIFY(!box.caption_label()->isVisible());
    box.set_caption(QStringLiteral("consensus of 12"));
    QVERIFY(box.caption_label()->isVisible());
    QCOMPARE(box.note_text(), QStringLiteral("<b>source</b>"));
    // The note's height at a width follows its text and its font, however often it is asked.
    QLabel* note = box.note_label();
    // Taken as the reference. The height has to return to it when the short text comes back, so a
    // size kept for the long text may not be reused.
    const int one_line = note->heightForWidth(200);
    box.set_note(QStringLiteral("<b>source</b> ") + QStringLiteral("a longer qualifier ").repeated(8));
    QVERIFY(note->heightForWidth(200) > one_line);
    box.set_note(QStringLiteral("<b>source</b>"));
    QCOMPARE(note->heightForWidth(200), one_line);
    QFont large = note->font();
    large.setPixelSize(3 * QFontInfo(large).pixelSize());
    note->setFont(large);
    QVERIFY(note->heightForWidth(200) > one_line);
    // An empty QFont drops the label's own font, so the label follows its surroundings again.
    note->setFont(QFont());

    // QPointer turns null when its object is destroyed, so it shows the moment of deletion without
    // touching a dead pointer.
    QPointer<QLabel> old(first);
    auto* second = new QLabel(QStringLiteral("second"));
    // The true asks for left alignment. The new content has to take the old one's place, directly
    // above the note.
    box.set_content(second, true);
    auto* layout = qobject_cast<QVBoxLayout*>(box.layout());
    QCOMPARE(layout->indexOf(second) + 1, layout->indexOf(box.note_label()));
    QCOMPARE(layout->itemAt(layout->indexOf(second))->alignment(), Qt::Alignment(Qt::AlignLeft));
    QVERIFY(old);  // deleted once control returns to the event loop
    // Delivers pending deleteLater() requests at once, without running an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!old);

    // An emptied note hides its label but keeps it, whereas a box that had no note from the start
    // has no label at all, so note_label() may be null.
    box.set_note(QString());
    QVERIFY(!box.note_label()->isVisible());
    SectionBox plain(QStringLiteral("x"));
    QCOMPARE(plain.note_text(), QString());
    QCOMPARE(plain.note_label(), nullptr);

    // A side block stacks left-aligned widgets; a block row packs at the top.
    auto* a = new QLabel(QStringLiteral("a"));
    std::unique_ptr<SectionBox> side(side_block(QStringLiteral("Side"), {a}));
    QCOMPARE(a->parentWidget()->layout()->itemAt(0)->alignment(), Qt::Alignment(Qt::AlignLeft));
    std::unique_ptr<QWidget> row(block_row({new QLabel(QStringLiteral("b"))}));
    // A Maximum policy keeps the row from growing past its size hint, which is what packs it at
    // the top of a taller panel.
    QCOMPARE(row->sizePolicy().verticalPolicy(), QSizePolicy::Maximum);
    std::unique_ptr<QLabel> foot(footnote_strip(QStringLiteral("double-click a row for DES")));
    QVERIFY(foot->wordWrap());
}

void TestBlocks::blocks_built_in_place_data()
{
    QTest::addColumn<bool>("row");
    QTest::newRow("side block") << false;
    QTest::newRow("row of boxes") << true;
}

// A block made in place lays its widgets out exactly as the block made from loose widgets,
// and none of them changes parent on the way (which would style it again).
void TestBlocks::blocks_built_in_place()
{
    QFETCH(bool, row);
    const QStringList texts{QStringLiteral("one"), QStringLiteral("a longer second one")};

    QWidget loose_host;
    auto* loose_layout = new QVBoxLayout(&loose_host);
    QList<QWidget*> loose;
    // These labels start without a parent and are adopted by the builder; their final geometry is
    // the reference for the labels made in place.
    for (const QString& t : texts) loose << new QLabel(t);
    loose_layout->addWidget(row ? block_row(loose) : side_block(QStringLiteral("Title"), loose));

    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    QList<QWidget*> placed;
    ParentWatch watch;
    if (row) {
        QWidget* boxes = block_row_in(&host);
        layout->addWidget(boxes);
        for (const QString& t : texts) {
            // The order matters: the label is created inside its final parent and only then added,
            // so adding has nothing to reparent.
            auto* label = new QLabel(t, boxes);
            label->installEventFilter(&watch);
            add_to_block_row(boxes, label);
            placed << label;
        }
    } else {
        SectionBox* box = side_block_in(QStringLiteral("Title"), &host);
        layout->addWidget(box);
        for (const QString& t : texts) {
            // The parent has to be the box's inner host, not the box itself, or adding the label
            // would move it.
            auto* label = new QLabel(t, side_host(box));
            label->installEventFilter(&watch);
            add_to_side_block(box, label);
            placed << label;
        }
    }
    for (QWidget* w : {&loose_host, &host}) {
        // Both hosts get the same size, since the geometries compared below depend on it.
        w->resize(400, 300);
        w->show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCoreApplication::processEvents();
    QCOMPARE(watch.changes, 0);
    for (qsizetype i = 0; i < texts.size(); ++i) QCOMPARE(placed[i]->geometry(), loose[i]->geometry());
    QCOMPARE(host.sizeHint(), loose_host.sizeHint());
}

void TestBlocks::shared_label_sizes_data()
{
    QTest::addColumn<LabelKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<LabelChange>("change");
    const QString note = QStringLiteral(
        "<b>Source</b>: consensus of twelve brokers, <i>revised</i> weekly; figures in millions of the "
        "reporting currency unless a row says otherwise.");
    const QString value = QStringLiteral("Integrated oil and gas: exploration, production, refining and marketing");
    const QString footnote = QStringLiteral(
        "Figures are delayed by fifteen minutes unless the exchange grants a real-time licence; "
        "double-click a row for its description, right-click for the export menu and the column chooser.");
    // Each row pairs a builder with one change. The texts are long enough to wrap at the narrow
    // widths asked for, so a change of font, padding or width moves the heights too.
    QTest::newRow("note, other text") << LabelKind::Note << note << LabelChange::Text;
    QTest::newRow("note, larger font") << LabelKind::Note << note << LabelChange::Font;
    QTest::newRow("note, padding") << LabelKind::Note << note << LabelChange::Padding;
    QTest::newRow("note, minimum width") << LabelKind::Note << note << LabelChange::MinimumWidth;
    QTest::newRow("value, other text") << LabelKind::Value << value << LabelChange::Text;
    QTest::newRow("value, larger font") << LabelKind::Value << value << LabelChange::Font;
    QTest::newRow("value, padding") << LabelKind::Value << value << LabelChange::Padding;
    QTest::newRow("footnote, other text") << LabelKind::Footnote << footnote << LabelChange::Text;
    QTest::newRow("footnote, larger font") << LabelKind::Footnote << footnote << LabelChange::Font;
    QTest::newRow("footnote, padding") << LabelKind::Footnote << footnote << LabelChange::Padding;
    QTest::newRow("footnote, margins") << LabelKind::Footnote << footnote << LabelChange::Margins;
    QTest::newRow("footnote, maximum width") << LabelKind::Footnote << footnote << LabelChange::MaximumWidth;
    QTest::newRow("footnote, selectable") << LabelKind::Footnote << footnote << LabelChange::Selectable;
    QTest::newRow("footnote, focused once") << LabelKind::Footnote << footnote << LabelChange::FocusedOnce;
}

// A label built as another was is given that one's sizes without laying its text out again,
// and they are exactly QLabel's own. A label changed after it was laid out answers as a QLabel
// changed the same way does (QLabel keeps its hints across some changes), and a label built in
// another state is given QLabel's sizes for that state, never kept ones.
void TestBlocks::shared_label_sizes()
{
    QFETCH(LabelKind, kind);
    QFETCH(QString, text);
    QFETCH(LabelChange, change);
    // Sizes are kept for the whole run, and several rows share a text. Adding the row's name makes
    // the first label here a real first measurement.
    text += QLatin1Char(' ') + QLatin1String(QTest::currentDataTag());  // not laid out before
    QWidget host;
    host.setStyleSheet(QStringLiteral("QLabel#footnoteStrip { padding: 2px 0px; }"));

    QLabel* first = build_label(kind, text, &host);
    // Two references are needed because QLabel may answer differently depending on when it was
    // asked. One twin is measured and then changed, like the first label; the other is changed
    // before anyone measures it, like the fresh label at the end.
    QLabel* changed_twin = twin_of(*first);
    QLabel* twin = twin_of(*first);
    const QList<int> base = sizes_of(*twin);
    QCOMPARE(sizes_of(*first), base);
    // The number of kept sizes after the first label. An identical second label must leave it
    // unchanged.
    const int kept = block_label_sizes();
    QCOMPARE(sizes_of(*build_label(kind, text, &host)), base);
    QCOMPARE(block_label_sizes(), kept);  // all found, none worked out again

    change_label(change, changed_twin);
    const QList<int> changed = sizes_of(*changed_twin);
    QVERIFY(changed != base);  // else a kept size could not show
    change_label(change, first);
    change_label(change, twin);
    // Compared with the twin that has the same history, not with the changed sizes, since hints
    // kept from before the change are part of QLabel's own behaviour.
    QCOMPARE(sizes_of(*first), sizes_of(*twin));
    // Built like the first label, whose sizes are kept, but changed before it is measured. Handing
    // out the kept sizes would return the base values and fail.
    QLabel* fresh = build_label(kind, text, &host);
    change_label(change, fresh);
    QCOMPARE(sizes_of(*fresh), changed);
}

void TestBlocks::shared_label_sizes_stay_bounded()
{
    QWidget host;
    // Each text is new, so the store has to make room along the way, and the limit is checked
    // after each label.
    for (int i = 0; i < BLOCK_LABEL_SIZES_LIMIT + 300; ++i) {
        // The label is deleted at the end of each round, before its host. The kept sizes must not
        // depend on it being alive.
        std::unique_ptr<QLabel> label(footnote_strip(QStringLiteral("footnote %1").arg(i), &host));
        label->sizeHint();
        label->heightForWidth(80);
        QVERIFY(block_label_sizes() <= BLOCK_LABEL_SIZES_LIMIT);
    }
    // Making room may not empty the store: at least half the limit is still held at the end.
    QVERIFY(block_label_sizes() >= BLOCK_LABEL_SIZES_LIMIT / 2);
}

QTEST_MAIN(TestBlocks)
#include "test_blocks.moc"
