#include <QtTest>

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include "support/event_loop.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "widgets/blocks.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/rail_scroll.h"

namespace {

// What `outer` holds, top to bottom: "toolbar", "ribbon", "body", "footnote", or the
// widget's object name.
QStringList outer_order(const PanelFrame& frame)
{
    QStringList out;
    for (int i = 0; i < frame.outer->count(); ++i) {
        QLayoutItem* item = frame.outer->itemAt(i);
        if (item->layout() == frame.toolbar)
            out << QStringLiteral("toolbar");
        else if (item->layout())
            out << QStringLiteral("body");
        else if (item->widget() && qobject_cast<StatRibbon*>(item->widget()))
            out << QStringLiteral("ribbon");
        else if (item->widget() && item->widget() == frame.footnote)
            out << QStringLiteral("footnote");
        else if (item->widget())
            out << item->widget()->objectName();
    }
    return out;
}

QWidget* named(const QString& name)
{
    auto* widget = new QLabel(name);
    widget->setObjectName(name);
    return widget;
}

}  // namespace

class TestPanelFrame : public QObject {
    Q_OBJECT
private slots:
    void skeleton_order_data();
    void skeleton_order();
    void toolbar_row();
    void status_never_widens_the_panel();
    void button_label_elides();
    void button_groups();
    void rail_gives_way_first_data();
    void rail_gives_way_first();
    void rail_follows_its_content();
    void status_gives_way_first();
    void body_folds_data();
    void body_folds();
};

namespace {

// A side column that needs 480 x 400 pixels (its figures), and a board that takes the slack.
struct RailPanel {
    QWidget panel;
    QWidget* board = new QWidget;
    QWidget* content = new QWidget;
    QWidget* figures = new QWidget(content);
    RailScroll* rail = nullptr;
    RailPanel()
    {
        auto* box = new QVBoxLayout(content);
        box->setContentsMargins(0, 0, 0, 0);
        figures->setMinimumSize(480, 400);
        box->addWidget(figures);
        PanelFrame frame = begin_panel(&panel, QStringLiteral("GP"));
        frame.add_board(board, 1);
        rail = frame.add_rail(content);
        end_panel(frame);
    }
    // From the board's left edge to the rail's right edge.
    int body_width() const { return rail->geometry().right() - board->geometry().left() + 1; }
};

}  // namespace

void TestPanelFrame::skeleton_order_data()
{
    QTest::addColumn<QString>("stats");  // "none", "before" (before anything else), "after" end_panel
    QTest::addColumn<bool>("with_footnote");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("board_first");  // the body used before the panel adds its own widget
    QTest::newRow("no stats, no footnote") << QStringLiteral("none") << false
                                           << QStringList{"toolbar", "own", "body"} << false;
    QTest::newRow("stats first") << QStringLiteral("before") << true
                                 << QStringList{"toolbar", "ribbon", "own", "body", "footnote"} << false;
    QTest::newRow("stats after end_panel") << QStringLiteral("after") << true
                                           << QStringList{"toolbar", "ribbon", "own", "body", "footnote"} << false;
    QTest::newRow("board before own widget") << QStringLiteral("before") << true
                                             << QStringList{"toolbar", "ribbon", "own", "body", "footnote"} << true;
}

void TestPanelFrame::skeleton_order()
{
    QFETCH(QString, stats);
    QFETCH(bool, with_footnote);
    QFETCH(QStringList, expected);
    QFETCH(bool, board_first);
    QWidget panel;
    PanelFrame frame = begin_panel(&panel, QStringLiteral("WEI"));
    if (stats == QLatin1String("before")) frame.set_stats({{QStringLiteral("Adv"), 12}});
    auto* board = new QLabel(QStringLiteral("board"));
    if (board_first) frame.add_board(board);
    frame.outer->addWidget(named(QStringLiteral("own")));
    if (!board_first) frame.add_board(board);
    // A board is the panel's child as soon as it is added, never moved (and styled again) later.
    QCOMPARE(board->parentWidget(), &panel);
    frame.add_side(new QLabel(QStringLiteral("side")));
    QLabel* status = end_panel(frame, with_footnote ? std::optional<QString>(QString()) : std::nullopt);
    QCOMPARE(frame.has_ribbon(), stats == QLatin1String("before"));
    if (stats == QLatin1String("after")) frame.set_stats({{QStringLiteral("Adv"), 12}, {QStringLiteral("Dec"), 3}});
    QCOMPARE(outer_order(frame), expected);
    QCOMPARE(status, frame.status);
    QCOMPARE(frame.footnote != nullptr, with_footnote);
    if (with_footnote) QCOMPARE(frame.footnote->text(), QString());
    // The body row stretches; the board keeps its width at the left.
    const int body = frame.outer->indexOf(frame.body());
    QCOMPARE(frame.outer->stretch(body), 1);
    QCOMPARE(frame.body()->itemAt(0)->alignment(), Qt::Alignment(Qt::AlignLeft));
    QCOMPARE(frame.body()->stretch(1), 1);
    QCOMPARE(frame.body()->spacing(), 16);
}

void TestPanelFrame::toolbar_row()
{
    QWidget panel;
    auto [outer, toolbar, title] = begin_toolbar(&panel, QStringLiteral("GP"));
    QCOMPARE(title->text(), QStringLiteral("GP"));
    QCOMPARE(outer->contentsMargins(), QMargins(8, 6, 8, 6));
    QCOMPARE(outer->spacing(), 4);
    // The row is in the panel from the start: a control added to it is the panel's child at
    // once, never moved (and styled again) later.
    auto* control = new QLabel(QStringLiteral("control"));
    toolbar->addWidget(control);
    QCOMPARE(control->parentWidget(), &panel);
    outer->insertWidget(0, new QLabel(QStringLiteral("above")));
    QLabel* status = end_toolbar(outer, toolbar);
    QCOMPARE(outer->itemAt(0)->layout(), toolbar);
    // title, 12 px space, control, stretch, status
    QCOMPARE(toolbar->count(), 5);
    QCOMPARE(toolbar->itemAt(1)->spacerItem()->sizeHint().width(), 12);
    QCOMPARE(toolbar->stretch(3), 1);
    QCOMPARE(toolbar->itemAt(4)->widget(), status);
    QCOMPARE(status->textFormat(), Qt::PlainText);
}

void TestPanelFrame::status_never_widens_the_panel()
{
    QWidget panel;
    PanelFrame frame = begin_panel(&panel, QStringLiteral("DES"));
    ElidedLabel* status = end_panel(frame);
    const QString message = QStringLiteral("HTTP 502 from /v1/securities/EQNR:OL/summary: upstream timed out after 30 s <retry>");
    status->setText(message);
    panel.resize(200, 60);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(panel.minimumSizeHint().width() < 200);
    QTRY_VERIFY(status->is_elided());
    QCOMPARE(status->text(), message);
    QVERIFY(status->shown_text().endsWith(QChar(0x2026)));
}

void TestPanelFrame::button_label_elides()
{
    QWidget bar;
    auto* row = new QHBoxLayout(&bar);
    auto [group, buttons] = make_button_group(&bar, {QStringLiteral("Consolidated"), QStringLiteral("1Y")});
    for (ElidedButton* b : buttons) row->addWidget(b);
    ElidedButton* word = buttons.at(0);
    bar.resize(110, 30);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QVERIFY(word->width() < word->sizeHint().width());
    QVERIFY(word->width() >= MIN_TOOL_BUTTON_WIDTH);
    word->grab();  // paints
    QVERIFY(word->shown_text().endsWith(QChar(0x2026)));
    QCOMPARE(word->toolTip(), QStringLiteral("Consolidated"));

    bar.resize(400, 30);
    QTRY_VERIFY(word->width() >= word->sizeHint().width());
    word->grab();
    QCOMPARE(word->shown_text(), QStringLiteral("Consolidated"));
    QCOMPARE(word->toolTip(), QString());

    // A caller's own tooltip is never replaced; clearing it brings the automatic one back.
    word->setToolTip(QStringLiteral("consolidated figures"));
    bar.resize(110, 30);
    QTRY_VERIFY(word->width() < word->sizeHint().width());
    word->grab();
    QCOMPARE(word->toolTip(), QStringLiteral("consolidated figures"));
    word->setToolTip(QString());
    word->grab();
    QCOMPARE(word->toolTip(), QStringLiteral("Consolidated"));
}

void TestPanelFrame::button_groups()
{
    QWidget parent;
    {
        auto [group, buttons] = make_button_group(&parent, {QStringLiteral("1M"), QStringLiteral("1Y")},
                                                  {.checked = QStringLiteral("5Y")});
        QCOMPARE(group->parent(), &parent);
        QVERIFY(group->exclusive());
        QCOMPARE(group->checkedButton(), nullptr);
        for (ElidedButton* b : buttons) {
            QVERIFY(b->isCheckable());
            QCOMPARE(b->minimumWidth(), MIN_TOOL_BUTTON_WIDTH);
            QCOMPARE(b->property(LOOK_PROPERTY).toString(), QStringLiteral("tool"));
        }
        uncheck_group(group);
        QCOMPARE(group->checkedButton(), nullptr);
        QVERIFY(group->exclusive());
    }
    {
        auto [group, buttons] = make_button_group(&parent, {QStringLiteral("1M"), QStringLiteral("1Y")},
                                                  {.checked = QStringLiteral("1Y"), .width = 52});
        QCOMPARE(group->checkedButton(), buttons.at(1));
        QCOMPARE(buttons.at(0)->minimumWidth(), 52);
        QCOMPARE(buttons.at(0)->maximumWidth(), 52);
        uncheck_group(group);
        QCOMPARE(group->checkedButton(), nullptr);
        QVERIFY(group->exclusive());
        // Exclusivity is back: checking one unchecks the other.
        buttons.at(0)->setChecked(true);
        buttons.at(1)->setChecked(true);
        QVERIFY(!buttons.at(0)->isChecked());
    }
    {
        auto [group, buttons] = make_button_group(&parent, {QStringLiteral("A"), QStringLiteral("B")}, {.exclusive = false});
        QVERIFY(!group->exclusive());
    }
}

void TestPanelFrame::rail_gives_way_first_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("room to spare") << QSize(1400, 600);
    QTest::newRow("narrow") << QSize(800, 600);
    QTest::newRow("narrow and short") << QSize(800, 260);
    QTest::newRow("very narrow") << QSize(240, 600);
}

// The board keeps at least half of the body; the rail keeps its natural width when it can,
// gives way before the board otherwise, and scrolls rather than squeezing its content.
void TestPanelFrame::rail_gives_way_first()
{
    QFETCH(QSize, size);
    RailPanel p;
    p.panel.resize(size);
    p.panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.panel));
    QTRY_VERIFY(p.rail->isVisible() && p.rail->width() > 0);
    const int body = p.body_width();
    QVERIFY2(p.board->width() * 2 >= body, qPrintable(QStringLiteral("board %1 of %2").arg(p.board->width()).arg(body)));
    QVERIFY(p.rail->width() <= p.rail->sizeHint().width());
    if (body - 16 - p.rail->sizeHint().width() >= (body + 1) / 2)
        QCOMPARE(p.rail->width(), p.rail->sizeHint().width());  // room: its natural width
    // Whatever the rail gets, its content keeps the size it needs and scrolls.
    QVERIFY(p.content->width() >= 480 && p.content->height() >= 400);
    QCOMPARE(p.rail->horizontalScrollBar()->isVisible(), p.rail->viewport()->width() < 480);
    QCOMPARE(p.rail->verticalScrollBar()->isVisible(), p.rail->viewport()->height() < 400);
    // The panel sets no floor for the rail.
    QVERIFY(p.panel.minimumSizeHint().width() < 200);
}

void TestPanelFrame::rail_follows_its_content()
{
    RailPanel p;
    p.panel.resize(1400, 600);
    p.panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.panel));
    QTRY_COMPARE(p.rail->width(), 480);
    // Content that grows widens the rail (up to where the board would drop under half).
    p.figures->setMinimumWidth(560);
    QTRY_COMPARE(p.rail->width(), 560);
    p.figures->setMinimumWidth(2000);
    QTRY_VERIFY(p.rail->width() < 700);
    QVERIFY(p.board->width() * 2 >= p.body_width());
    // Hidden content takes the rail with it; the board gets the row.
    p.content->hide();
    QVERIFY(p.rail->isHidden());
    QTRY_COMPARE(p.board->width(), p.panel.width() - 16);
    p.content->show();
    QVERIFY(!p.rail->isHidden());
    // A rail made for content hidden beforehand starts hidden.
    QWidget other;
    auto* hidden = new QLabel(QStringLiteral("figures"));
    hidden->hide();
    PanelFrame frame = begin_panel(&other, QStringLiteral("X"));
    frame.add_board(new QWidget, 1);
    RailScroll* rail = frame.add_rail(hidden);
    end_panel(frame);
    QVERIFY(rail->isHidden() && hidden->isHidden());
}

// A status text wider than the toolbar's spare room elides before any control shrinks:
// the controls keep their preferred widths, eliding buttons included.
void TestPanelFrame::status_gives_way_first()
{
    // The terminal's own looks: button paddings decide how far above its floor a label is.
    init_theme();
    qApp->setStyleSheet(render_qss());
    QWidget panel;
    PanelFrame frame = begin_panel(&panel, QStringLiteral("GP"));
    auto [group, buttons] = make_button_group(&panel, {QStringLiteral("Consolidated"), QStringLiteral("MAX")});
    auto [kept_group, kept] = make_button_group(&panel, {QStringLiteral("YTD"), QStringLiteral("1Y")}, {.keep_text = true});
    for (ElidedButton* b : buttons + kept) frame.toolbar->addWidget(b);
    auto* box = new QComboBox;
    box->addItems({QStringLiteral("candle"), QStringLiteral("line")});
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    frame.toolbar->addWidget(box);
    ElidedLabel* status = end_panel(frame);
    status->setText(QStringLiteral("auto → candle · 6786 bars · 251 visible · USD · split-adjusted · ").repeated(3));
    int controls = frame.title->sizeHint().width() + 12 + box->sizeHint().width();
    for (ElidedButton* b : buttons + kept) controls += b->sizeHint().width();
    panel.resize(controls + 16 + 7 * 4 + 60, 80);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTRY_VERIFY(status->is_elided());
    for (ElidedButton* b : buttons + kept) {
        QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));
        QCOMPARE(b->shown_text(), b->text());
    }
    QVERIFY(box->width() >= box->sizeHint().width());
    QVERIFY(status->width() > 0);
    // Narrower than the controls: buttons that keep their text keep it; the others elide.
    // (just over the one-row minimum: below it the row wraps instead)
    panel.resize(frame.toolbar->QHBoxLayout::minimumSize().width() + 16 + 8, 80);
    QTRY_VERIFY(buttons.at(0)->width() < buttons.at(0)->sizeHint().width());
    for (ElidedButton* b : kept) {
        QVERIFY(b->width() >= std::max(MIN_TOOL_BUTTON_WIDTH, b->sizeHint().width()));
        QCOMPARE(b->shown_text(), b->text());
    }
    QVERIFY(kept.at(0)->minimumSizeHint().width() >= MIN_TOOL_BUTTON_WIDTH);

    // Narrower than even their minimums: the row wraps, so the panel never asks for more than
    // its widest control, and every control is whole, inside the panel, over no other.
    int widest = 0;
    for (QWidget* w : QList<QWidget*>{frame.title, box} + QList<QWidget*>(buttons.begin(), buttons.end()) +
                          QList<QWidget*>(kept.begin(), kept.end()))
        widest = std::max(widest, w->minimumSizeHint().width());
    QVERIFY(panel.minimumSizeHint().width() <= widest + 16);
    panel.resize(box->sizeHint().width() + 40, 200);
    QVERIFY(run_deferred_work());
    QList<QRect> taken;
    for (ElidedButton* b : buttons + kept) {
        QTRY_COMPARE(b->shown_text(), b->text());
        QVERIFY(b->geometry().right() < panel.width());
        for (const QRect& r : taken) QVERIFY2(!r.intersects(b->geometry()), qPrintable(b->text()));
        taken << b->geometry();
    }
    QVERIFY(box->geometry().right() < panel.width());
    QVERIFY(box->width() >= box->sizeHint().width());
}

void TestPanelFrame::body_folds_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("folded");
    QTest::newRow("wide: side by side") << 1200 << false;
    QTest::newRow("at the fold width") << 716 << false;
    QTest::newRow("just under it") << 700 << true;
    QTest::newRow("a quarter dock") << 460 << true;
}

// Told to fold below a width, the body stacks its blocks there (the board first, each at the
// width of the row) and is side by side elsewhere; its minimum is its widest block's.
void TestPanelFrame::body_folds()
{
    QFETCH(int, width);
    QFETCH(bool, folded);
    QWidget panel;
    auto* board = new QWidget;
    board->setMinimumSize(320, 100);
    auto* side = new QWidget;
    side->setMinimumSize(300, 80);
    PanelFrame frame = begin_panel(&panel, QStringLiteral("PORT"));
    frame.add_board(board, 1);
    frame.add_side(side, 1);
    // The body row is the panel's width less its margins (8 + 8).
    frame.fold_below(700, {1, 1});
    end_panel(frame);
    QCOMPARE(panel.minimumSizeHint().width(), 320 + 16);
    panel.resize(width, 600);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTRY_VERIFY(board->width() > 0 && side->width() > 0);
    QTRY_COMPARE(side->y() > board->geometry().bottom(), folded);
    if (folded) {
        QCOMPARE(side->x(), board->x());
        QCOMPARE(board->width(), width - 16);
        QCOMPARE(side->width(), width - 16);
    } else {
        QVERIFY(side->x() > board->geometry().right());
        QCOMPARE(side->y(), board->y());
    }
    // Side by side again once there is room.
    panel.resize(1200, 600);
    QTRY_VERIFY(side->x() > board->geometry().right());
}

QTEST_MAIN(TestPanelFrame)
#include "test_panel_frame.moc"
