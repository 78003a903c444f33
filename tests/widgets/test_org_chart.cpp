// The ownership board widget without a server: board setter and its reset rules, folding
// through clicks, camera (fit, home, animation stepped by hand), detail tiers, pan, zoom,
// hover, selection, activation, minimap, tooltips and the whole-board image, on synthetic
// boards of 1, 10 and 500 boxes; the grabs go to test-artifacts/.
#include <QtTest>

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

#include "org_boards.h"
#include "support/server_process.h"
#include "core/palette.h"
#include "widgets/org_chart.h"
#include "widgets/theme.h"

using namespace org_chart;

namespace {

// Expected cameras follow from this size: home puts the focal box's centre half-way across and 56
// % down, so 900 / 2 = 450 and 0.56 × 600 = 336.
constexpr QSize SIZE(900, 600);

// The default key is a real one, so repeated calls without a key argument mean "same board again".
// Pass QVariant() to set a board without a key. The captions come after the key here but before it
// in set_board().
void set(OrgChart& chart, const org_boards::Sides& s, const QVariant& key = QStringLiteral("k"),
         const QString& top = {}, const QString& bottom = {})
{
    chart.set_board(s.focus, s.owners, s.holdings, top, bottom, key);
}

// The widget's own layout, recomputed from what it was given.
Board layout_of(const OrgChart& chart, const QSet<QString>& expanded = {})
{
    // The set of open chips is not read back from the chart. A test that has unfolded a chip must
    // pass its path in `expanded`, or the rectangles computed here differ from the ones on screen.
    return compute_board(chart.focus_node(), chart.parent_nodes(), chart.child_nodes(),
                         Folding{chart.folding(), chart.fold_threshold(), expanded}, metrics_for(chart.font()));
}

// The reference points into `b`, so the board must outlive it. With duplicate titles the first box
// wins.
const Placed& box_titled(const Board& b, const QString& title)
{
    for (const Placed& p : b.boxes)
        if (p.node->title == title) return p;
    // A missing title ends the whole run, because there is no box to return a reference to.
    qFatal("no box titled %s", qPrintable(title));
}

// A box's centre on screen.
QPointF on_screen(const OrgChart& chart, const QString& title, const QSet<QString>& expanded = {})
{
    // The temporary Board lives until the end of this full expression, so reading the centre out
    // of the returned reference is fine. Storing that reference would leave it dangling.
    return chart.screen_from_world(box_titled(layout_of(chart, expanded), title).rect.center());
}

// Sends one left-button event straight to the widget. Delivery is synchronous and needs no shown
// window, so the caller can check the result on the next line.
void mouse(OrgChart& chart, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons = Qt::NoButton)
{
    // Qt reports no causing button for a move. Which buttons are held goes in `buttons`: left on a
    // press or a drag, none on a release or a plain hover.
    const Qt::MouseButton button =
        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, pos, chart.mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&chart, &e);
}

// Press and release share one position, so the travel is zero and this cannot turn into a drag.
void click(OrgChart& chart, QPointF pos)
{
    mouse(chart, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    mouse(chart, QEvent::MouseButtonRelease, pos);
}

// `delta` is the vertical angle delta, negative to zoom out, and the pixel delta stays empty. One
// step of 120 multiplies the zoom by exp(0.156), about 1.169.
void wheel(OrgChart& chart, QPointF pos, int delta)
{
    QWheelEvent e(pos, chart.mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&chart, &e);
}

// Pan is in screen pixels and zoom is a factor near 1, hence the two tolerances. Exact equality
// would fail on rounding left by zooming and interpolation.
bool same_camera(const OrgCamera& a, const OrgCamera& b)
{
    return std::abs(a.pan.x() - b.pan.x()) < 1e-6 && std::abs(a.pan.y() - b.pan.y()) < 1e-6 &&
           std::abs(a.zoom - b.zoom) < 1e-9;
}

// Rounds to the nearest pixel. Widget coordinates serve as image coordinates, which holds for a
// grab at a device pixel ratio of 1.
QColor pixel(const QImage& image, QPointF at) { return image.pixelColor(at.toPoint()); }

// A point just inside a box's bottom-right corner, clear of its text.
QPointF ground_point(const OrgChart& chart, const Placed& p)
{
    // The inset is taken after the conversion to screen, so it stays 4 px left and 3 px up
    // whatever the zoom.
    return chart.screen_from_world(p.rect.bottomRight()) - QPointF(4, 3);
}

// A board one level wide: `n` leaf owners.
org_boards::Sides wide(int n)
{
    org_boards::Sides s{org_boards::focus(), {}, {}};
    // Titles count from 0, so asking for "OWNER 1" needs n to be at least 2.
    for (int i = 0; i < n; ++i) s.owners.push_back(org_boards::node(QStringLiteral("OWNER %1").arg(i), 20));
    return s;
}

// Wide and deep: `n` leaf owners and one chain `depth` levels high.
org_boards::Sides wide_and_deep(int n, int depth)
{
    org_boards::Sides s = wide(n);
    OrgNodePtr chain = org_boards::node(QStringLiteral("TOP"), 50);
    // Each pass wraps the chain so far in a new node, so TOP ends up innermost and the highest
    // LINK outermost. A depth of 100 gives 101 nodes ending with LINK 99; a depth of 0 leaves TOP
    // alone.
    for (int i = 0; i < depth; ++i) chain = org_boards::node(QStringLiteral("LINK %1").arg(i), 50, {chain});
    s.holdings.push_back(chain);
    return s;
}

}  // namespace

// QtTest runs the private slots in order and feeds each test from the _data slot of the same name,
// if there is one. The tests build their own charts, so no widget state passes from one to the
// next.
class TestOrgChart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void board_key_rules();
    void chips_unfold_and_collapse();
    void tiers_and_readout_data();
    void tiers_and_readout();
    void wheel_zooms_about_pointer();
    void keys_data();
    void keys();
    void fit_and_home();
    void camera_animation_stepped();
    void home_follows_resize();
    void press_click_or_drag_data();
    void press_click_or_drag();
    void clicks_select();
    void double_click_activates();
    void hover_and_tooltip();
    void minimap();
    void painted_grounds();
    void stakes_tier_marks_missing_stake();
    void board_image_data();
    void board_image();
    void grabs();
};

void TestOrgChart::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariants, so the node pointer type has to be known to
    // the meta-type system before a spy records node_selected.
    qRegisterMetaType<OrgNodePtr>();
    init_theme();
    // The theme goes on before any chart is built, because the expected rectangles come from the
    // chart's font and the expected colours from the palette. QTEST_MAIN supplies the QApplication
    // that the cast relies on.
    apply_theme(*qobject_cast<QApplication*>(QCoreApplication::instance()));
}

// One chart goes through all stages, and each stage starts from the camera, selection and folding
// the last one left. Moving a stage changes the expected signal counts.
void TestOrgChart::board_key_rules()
{
    OrgChart chart;
    chart.resize(SIZE);
    QSignalSpy selected(&chart, &OrgChart::node_selected);

    // A first board without a key is no new board: the camera stays where it was.
    set(chart, org_boards::board_10(), QVariant());
    // This is the untouched starting camera, with the world origin in the widget's top-left
    // corner.
    QVERIFY(same_camera(chart.camera(), {QPointF(0, 0), 1.0}));
    // A keyed one is: home at once while hidden.
    set(chart, org_boards::board_10(), "A");
    QVERIFY(same_camera(chart.camera(), {QPointF(450, 336), 1.0}));

    click(chart, on_screen(chart, "SKAGERAK PARTNERS AS"));
    QCOMPARE(selected.count(), 1);
    const OrgNodePtr first = chart.selected_node();
    QCOMPARE(first->title, QString("SKAGERAK PARTNERS AS"));

    // Same key, fresh nodes: camera kept, the selection moves to the new node of that box.
    QTest::keyClick(&chart, Qt::Key_Left);
    // The pan is now (540, 336). Being off home is what lets the next check tell a kept camera
    // from one sent home again.
    const OrgCamera panned = chart.camera();
    set(chart, org_boards::board_10(), "A");
    QVERIFY(same_camera(chart.camera(), panned));
    QCOMPARE(selected.count(), 2);
    // board_10() builds new nodes on each call, so a kept selection must be a different pointer
    // with the same title. The second signal hands listeners the new pointer in place of the old
    // one.
    QVERIFY(chart.selected_node() != first);
    QCOMPARE(selected.last().at(0).value<OrgNodePtr>(), chart.selected_node());
    QCOMPARE(chart.selected_node()->title, first->title);

    // A selection folded away survives the fold, and goes with the next board of that key.
    click(chart, on_screen(chart, "VESTLAND PENSJON"));
    QCOMPARE(chart.selected_node()->title, QString("VESTLAND PENSJON"));
    selected.clear();
    chart.set_folding(true);
    QCOMPARE(chart.selected_node()->title, QString("VESTLAND PENSJON"));
    // Folding hides the box but leaves the selection alone, so there is no signal. The next
    // set_board() has no visible box to move the selection to, clears it and signals once with a
    // null node.
    QCOMPARE(selected.count(), 0);
    set(chart, org_boards::board_10(), "A");
    QVERIFY(!chart.selected_node());
    QCOMPARE(selected.count(), 1);
    QVERIFY(!selected.last().at(0).value<OrgNodePtr>());

    // A new key: selection cleared with a signal, camera home, chips folded again.
    click(chart, on_screen(chart, "SKAGERAK PARTNERS AS"));
    // The layout has to be taken before the chip is clicked, since unfolding moves boxes. The last
    // box here is the chip under the holding.
    const Board folded = layout_of(chart);
    click(chart, chart.screen_from_world(folded.boxes.back().rect.center()));  // a chip: unfold it
    // After this the chart has a selection, an open chip and a moved camera, so the new key below
    // has all three to reset.
    QTest::keyClick(&chart, Qt::Key_Down);
    selected.clear();
    set(chart, org_boards::board_10(), QVariantList{"912345678", 2024});
    // A key may be a list as well as a string; what counts is that it differs from the last one.
    QCOMPARE(selected.count(), 1);
    QVERIFY(!chart.selected_node());
    QVERIFY(same_camera(chart.camera(), {QPointF(450, 336), 1.0}));
    // Asking the chart what lies at the folded layout's chip position shows that the chip closed
    // again. An open chip would carry the other arrow and text.
    QCOMPARE(chart.node_at(chart.screen_from_world(layout_of(chart).boxes.back().rect.center()))->title,
             QString("\u25b8 2 under 10%"));

    // clear() after a keyed board is a new board; a second clear changes nothing.
    click(chart, on_screen(chart, "SKAGERAK PARTNERS AS"));
    QTest::keyClick(&chart, Qt::Key_Up);
    selected.clear();
    chart.clear();
    QCOMPARE(selected.count(), 1);
    QVERIFY(!chart.focus_node());
    QVERIFY(chart.parent_nodes().empty() && chart.child_nodes().empty());
    QCOMPARE(chart.captions(), std::make_pair(QString(), QString()));
    // Panned once more so that the second clear() would give itself away if it sent the camera
    // home.
    QTest::keyClick(&chart, Qt::Key_Up);
    const OrgCamera moved = chart.camera();
    chart.clear();
    QCOMPARE(selected.count(), 1);
    QVERIFY(same_camera(chart.camera(), moved));
    // The old home position of the focal box now hits nothing, so the boxes are gone as well as
    // the node lists.
    QVERIFY(!chart.node_at(QPointF(450, 336)));
}

void TestOrgChart::chips_unfold_and_collapse()
{
    OrgChart chart;
    chart.resize(SIZE);
    set(chart, org_boards::board_10());
    chart.set_folding(true);
    QVERIFY(chart.folding());
    QSignalSpy selected(&chart, &OrgChart::node_selected);

    // The owners' chip (path "up") and the stack's chip under the one holding.
    const QString stack = child_path(DOWN_PATH, 0, "NORDLYS DRIFT AS");
    const Board folded = layout_of(chart);
    // The pointers refer into folded.boxes, so `folded` must stay alive and unchanged while they
    // are used.
    std::vector<const Placed*> chips;
    for (const Placed& p : folded.boxes)
        if (p.chip()) chips.push_back(&p);
    QCOMPARE(chips.size(), std::size_t(2));
    QCOMPARE(*chips[0]->chip_key, UP_PATH);
    QCOMPARE(*chips[1]->chip_key, stack);
    QCOMPARE(chips[1]->node->title, QString("\u25b8 2 under 10%"));

    click(chart, chart.screen_from_world(chips[1]->rect.center()));
    QCOMPARE(selected.count(), 0);  // a chip toggles, it is never selected
    // The unfolded chip stays in the layout as the last box, now offering to fold back, and the
    // stakes it hid become boxes of their own.
    const Board open = layout_of(chart, {stack});
    QCOMPARE(chart.node_at(chart.screen_from_world(open.boxes.back().rect.center()))->title,
             QString("\u25be fold minor stakes"));
    QCOMPARE(chart.node_at(on_screen(chart, "TROMS ENERGI AS", {stack}))->title, QString("TROMS ENERGI AS"));

    // A new threshold folds everything again; the same threshold changes nothing.
    chart.set_fold_threshold(5);
    QCOMPARE(chart.fold_threshold(), 5.0);
    // Computed with nothing expanded, so the check below holds only if the new threshold closed
    // the open chip. At 10 % the chip hid two stakes, at 5 % it hides one.
    const Board at5 = layout_of(chart);
    QCOMPARE(chart.node_at(chart.screen_from_world(at5.boxes.back().rect.center()))->title,
             QString("\u25b8 1 under 5%"));
    // Opened again so that setting the same threshold has something to lose. The chip must still
    // be open afterwards.
    click(chart, chart.screen_from_world(at5.boxes.back().rect.center()));
    chart.set_fold_threshold(5);
    QCOMPARE(chart.node_at(chart.screen_from_world(layout_of(chart, {stack}).boxes.back().rect.center()))->title,
             QString("\u25be fold minor stakes"));
    chart.set_folding(false);
    // Switching folding off and on forgets the open chips too, so the chip is back to its closed
    // text.
    chart.set_folding(true);
    QCOMPARE(chart.node_at(chart.screen_from_world(at5.boxes.back().rect.center()))->title,
             QString("\u25b8 1 under 5%"));
}

void TestOrgChart::tiers_and_readout_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<bool>("lod");
    QTest::addColumn<int>("tier");
    QTest::addColumn<QString>("readout");
    // exp(delta × 0.0013): -367 → 0.6206, -368 → 0.6198, -926 → 0.30005, -927 → 0.29966.
    QTest::newRow("100%") << 0 << true << 0 << "100%";
    QTest::newRow("just above 0.62") << -367 << true << 0 << "62%";
    // The readout rounds to whole percent, so both sides of a limit show the same number: 0.6206
    // and 0.6198 are both 62 %. The tier and the suffix tell them apart.
    QTest::newRow("just below 0.62") << -368 << true << 1 << "62% \u00b7 LOD: compact";
    QTest::newRow("just above 0.3") << -926 << true << 1 << "30% \u00b7 LOD: compact";
    QTest::newRow("just below 0.3") << -927 << true << 2 << "30% \u00b7 LOD: stakes";
    // exp(-7.8) is about 0.0004 and exp(7.8) about 2,440, so this row and the next land far
    // outside the range and show the clamp at 0.04 and at 2.5.
    QTest::newRow("floor 4%") << -6000 << true << 2 << "4% \u00b7 LOD: stakes";
    QTest::newRow("ceiling 250%") << 6000 << true << 0 << "250%";
    // With detail levels off the tier stays 0 at a zoom that would otherwise give 2, and the
    // readout says so even at 100 %.
    QTest::newRow("LOD off") << -927 << false << 0 << "30% \u00b7 LOD off";
    QTest::newRow("LOD off at 100%") << 0 << false << 0 << "100% \u00b7 LOD off";
}

void TestOrgChart::tiers_and_readout()
{
    QFETCH(int, delta);
    QFETCH(bool, lod);
    QFETCH(int, tier);
    QFETCH(QString, readout);
    OrgChart chart;
    chart.resize(SIZE);
    set(chart, org_boards::board_10());
    chart.set_lod_enabled(lod);
    QCOMPARE(chart.lod_enabled(), lod);
    // One event from a fresh 100 % camera, so the zoom is exp(delta × 0.0013), clamped. Several
    // events would multiply their factors.
    wheel(chart, QPointF(300, 200), delta);
    QCOMPARE(chart.tier(), tier);
    QCOMPARE(chart.zoom_readout(), readout);
}

void TestOrgChart::wheel_zooms_about_pointer()
{
    OrgChart chart;
    chart.resize(SIZE);
    set(chart, org_boards::board_10());
    // Well away from the centre, so zooming about the centre would fail. From pan (450, 336) the
    // world point is (163, -215). At zoom 1.1688 the pan must become about (422.48, 372.30) to
    // hold it still.
    const QPointF anchor(613, 121);
    const QPointF world = chart.world_from_screen(anchor);
    wheel(chart, anchor, 120);
    QCOMPARE(chart.camera().zoom, std::exp(120 * 0.0013));
    const QPointF after = chart.screen_from_world(world);
    QVERIFY(std::abs(after.x() - anchor.x()) < 1e-9 && std::abs(after.y() - anchor.y()) < 1e-9);
    const OrgCamera before = chart.camera();
    // A wheel event without vertical movement must leave the camera alone.
    wheel(chart, anchor, 0);
    QVERIFY(same_camera(chart.camera(), before));
}

void TestOrgChart::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QPointF>("pan_by");
    QTest::addColumn<double>("factor");
    // The sign is that of the board's movement: Left looks further left, so the board shifts right
    // and pan.x grows by 90.
    QTest::newRow("left") << int(Qt::Key_Left) << QPointF(90, 0) << 1.0;
    QTest::newRow("right") << int(Qt::Key_Right) << QPointF(-90, 0) << 1.0;
    QTest::newRow("up") << int(Qt::Key_Up) << QPointF(0, 90) << 1.0;
    QTest::newRow("down") << int(Qt::Key_Down) << QPointF(0, -90) << 1.0;
    QTest::newRow("plus") << int(Qt::Key_Plus) << QPointF() << 1.25;
    QTest::newRow("equal") << int(Qt::Key_Equal) << QPointF() << 1.25;
    // 0.8 is 1 / 1.25, so one minus undoes one plus.
    QTest::newRow("minus") << int(Qt::Key_Minus) << QPointF() << 0.8;
}

void TestOrgChart::keys()
{
    QFETCH(int, key);
    QFETCH(QPointF, pan_by);
    QFETCH(double, factor);
    OrgChart chart;
    chart.resize(SIZE);
    set(chart, org_boards::board_10());
    const OrgCamera before = chart.camera();
    const QPointF centre(450, 300);
    const QPointF world_at_centre = chart.world_from_screen(centre);
    QTest::keyClick(&chart, Qt::Key(key));
    // A factor of 1.0 marks the pan rows. The exact comparison is fine because the literal arrives
    // unchanged from the data table.
    if (factor == 1.0) {
        QVERIFY(same_camera(chart.camera(), {before.pan + pan_by, 1.0}));
    } else {
        QCOMPARE(chart.camera().zoom, factor);
        const QPointF still = chart.screen_from_world(world_at_centre);  // zoomed about the centre
        QVERIFY(std::abs(still.x() - centre.x()) < 1e-9 && std::abs(still.y() - centre.y()) < 1e-9);
    }
}

void TestOrgChart::fit_and_home()
{
    OrgChart chart;
    chart.resize(SIZE);
    // A small board never fits past 100 %, and sits centred under the two captions.
    set(chart, org_boards::board_1(), "k", "WHO OWNS THIS COMPANY", "WHAT THIS COMPANY OWNS");
    chart.fit();
    QCOMPARE(chart.camera().zoom, 1.0);
    // Height kept for two caption lines. The board is centred in what is left: with a line spacing
    // of 15 the band is 44, and the centre sits at 44 + 556 / 2 = 322.
    const double band = 10 + 2 * QFontMetricsF(chart.font()).lineSpacing() + 4;
    const QPointF centre = chart.screen_from_world(layout_of(chart).bounds.center());
    QCOMPARE(centre, QPointF(450, band + (600 - band) / 2));
    // The 500-box board fits whole, below 100 %; a very wide one stops at 4 %.
    chart.resize(1500, 900);
    set(chart, org_boards::board_500(), "k2");
    chart.fit();
    // Fitting leaves 40 units around the board. No captions are set this time, so the full 900 px
    // of height count.
    const QRectF b = layout_of(chart).bounds.adjusted(-40, -40, 40, 40);
    QCOMPARE(chart.camera().zoom, std::max(0.04, std::min(1500 / b.width(), 900 / b.height())));
    // Without this, a board that merely hit the 4 % floor would satisfy the comparison above as
    // well.
    QVERIFY2(chart.camera().zoom > 0.04, qPrintable(QStringLiteral("%1 x %2").arg(b.width()).arg(b.height())));
    set(chart, wide(400), "k3");
    chart.fit();
    // At 4 % a width of 1500 px covers 37,500 world units. A board wider than that, margins
    // included, runs off the sides instead of shrinking further.
    QCOMPARE(chart.camera().zoom, 0.04);
    // Home: 100 % with the focal box's centre half-way across and 56 % down.
    chart.zoom_100();
    QVERIFY(same_camera(chart.camera(), {QPointF(750, 504), 1.0}));
}

void TestOrgChart::home_follows_resize()
{
    // A board keyed while its dock is still settling: the camera on its way home, then at
    // home, follows the resize; a camera the user moved keeps its pan. The first board after
    // an empty one does not travel from the empty board's camera.
    OrgChart chart;
    chart.resize(SIZE);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    // The animation is a child of the chart, found by its object name, so renaming it there breaks
    // this lookup.
    auto* animation = chart.findChild<QVariantAnimation*>("orgChartCamera");
    QVERIFY(animation);
    set(chart, org_boards::board_10());  // from an empty board: at home at once
    QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
    QVERIFY(same_camera(chart.camera(), {QPointF(450, 336), 1.0}));
    // Moves off home first, so the next board has a distance to travel.
    QTest::keyClick(&chart, Qt::Key_Left);
    set(chart, org_boards::board_10(), QStringLiteral("k2"));  // another board travels home
    QCOMPARE(animation->state(), QAbstractAnimation::Running);
    // Paused so that the clock cannot finish the move before the resize arrives.
    animation->pause();
    chart.resize(1200, 800);
    // A shown window may take its new size later, through the event loop, so every resize here is
    // waited for before the camera is checked.
    QTRY_COMPARE(chart.size(), QSize(1200, 800));
    animation->setCurrentTime(340);
    // The move was started for 900 × 600 but ends at the home of the new size: 1200 / 2 = 600 and
    // 0.56 × 800 = 448.
    QVERIFY(same_camera(chart.camera(), {QPointF(600, 448), 1.0}));
    chart.resize(SIZE);
    QTRY_COMPARE(chart.size(), SIZE);
    QVERIFY(same_camera(chart.camera(), {QPointF(450, 336), 1.0}));
    QTest::keyClick(&chart, Qt::Key_Left);
    const OrgCamera moved = chart.camera();
    chart.resize(1200, 800);
    QTRY_COMPARE(chart.size(), QSize(1200, 800));
    QVERIFY(same_camera(chart.camera(), moved));
}

void TestOrgChart::camera_animation_stepped()
{
    OrgChart chart;
    chart.resize(SIZE);
    set(chart, org_boards::board_10());
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    auto* animation = chart.findChild<QVariantAnimation*>("orgChartCamera");
    QVERIFY(animation);

    // Three steps give a zoom of 0.8³ = 0.512, and Left adds a sideways shift, so both zoom and
    // pan have to travel.
    for (int i = 0; i < 3; ++i) QTest::keyClick(&chart, Qt::Key_Minus);
    QTest::keyClick(&chart, Qt::Key_Left);
    const OrgCamera start = chart.camera();
    const OrgCamera home{QPointF(450, 336), 1.0};
    chart.zoom_100();
    QCOMPARE(animation->state(), QAbstractAnimation::Running);
    animation->pause();  // stepped by hand from here on, never by the clock
    QCOMPARE(animation->duration(), 340);
    QVERIFY(same_camera(chart.camera(), start));
    animation->setCurrentTime(170);  // out-cubic at half time: 1 − 0.5³ = 0.875
    const double t = 0.875;
    // Pan and zoom are interpolated with the same eased fraction. The zoom, for instance, is 0.512
    // + 0.488 × 0.875 = 0.939.
    QVERIFY(same_camera(chart.camera(), {start.pan + (home.pan - start.pan) * t, start.zoom + (1 - start.zoom) * t}));
    animation->setCurrentTime(340);
    QVERIFY(same_camera(chart.camera(), home));
    QCOMPARE(animation->state(), QAbstractAnimation::Stopped);  // nothing ticks once there

    // A press stops a move where it is.
    chart.fit();
    animation->pause();
    // Part of the way through the 340 ms, so the camera is neither at home nor fitted when the
    // press comes.
    animation->setCurrentTime(100);
    const OrgCamera midway = chart.camera();
    mouse(chart, QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton);
    mouse(chart, QEvent::MouseButtonRelease, QPointF(5, 5));
    QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
    // Press and release are at one point, so neither may add a pan. Any difference would mean the
    // move had jumped to its start or its end.
    QVERIFY(same_camera(chart.camera(), midway));
    // A new key on a shown board also moves home by animation.
    set(chart, org_boards::board_10(), "other");
    QCOMPARE(animation->state(), QAbstractAnimation::Running);
    animation->stop();
}

void TestOrgChart::press_click_or_drag_data()
{
    QTest::addColumn<QPointF>("travel");
    QTest::addColumn<bool>("drag");
    // The limit applies to each axis separately: this travel is about 5.7 px long on the diagonal
    // and still counts as a click.
    QTest::newRow("4 px each way is a click") << QPointF(4, -4) << false;
    QTest::newRow("5 px across drags") << QPointF(5, 0) << true;
    QTest::newRow("5 px down drags") << QPointF(0, -5) << true;
    QTest::newRow("long drag") << QPointF(-140, 75) << true;
}

void TestOrgChart::press_click_or_drag()
{
    QFETCH(QPointF, travel);
    QFETCH(bool, drag);
    OrgChart chart;
    chart.resize(SIZE);
    set(chart, org_boards::board_10());
    QSignalSpy selected(&chart, &OrgChart::node_selected);
    const OrgCamera before = chart.camera();
    const QPointF at = on_screen(chart, "SKAGERAK PARTNERS AS");
    mouse(chart, QEvent::MouseButtonPress, at, Qt::LeftButton);
    // For 5 px of travel the moves lie at 1.25, 2.5, 3.75 and 5 px, so the first three stay within
    // click range. The pan must still come to the full 5 px, counted from the press.
    for (int step = 1; step <= 4; ++step) mouse(chart, QEvent::MouseMove, at + travel * step / 4.0, Qt::LeftButton);
    mouse(chart, QEvent::MouseButtonRelease, at + travel);
    if (drag) {
        QVERIFY(same_camera(chart.camera(), {before.pan + travel, 1.0}));  // no movement lost
        QCOMPARE(selected.count(), 0);
    } else {
        QVERIFY(same_camera(chart.camera(), before));
        QCOMPARE(selected.count(), 1);
        QCOMPARE(chart.selected_node()->title, QString("SKAGERAK PARTNERS AS"));
    }
}

void TestOrgChart::clicks_select()
{
    OrgChart chart;
    chart.resize(SIZE);
    set(chart, org_boards::board_10());
    QSignalSpy selected(&chart, &OrgChart::node_selected);
    // The dashed, unkeyed remainder can be selected; the focal box changes nothing; empty
    // canvas clears; the same box twice signals once.
    click(chart, on_screen(chart, "OTHER \u2014 NOT SHOWN"));
    QCOMPARE(chart.selected_node()->title, QString("OTHER \u2014 NOT SHOWN"));
    click(chart, on_screen(chart, "OTHER \u2014 NOT SHOWN"));
    // The world origin is the centre of the focal box.
    click(chart, chart.screen_from_world(QPointF(0, 0)));
    QCOMPARE(chart.selected_node()->title, QString("OTHER \u2014 NOT SHOWN"));
    QCOMPARE(selected.count(), 1);
    click(chart, QPointF(3, 3));
    QVERIFY(!chart.selected_node());
    QCOMPARE(selected.count(), 2);
    // Other buttons neither select nor pan.
    const QPointF at = on_screen(chart, "SKAGERAK PARTNERS AS");
    // Built by hand because the mouse() helper sends left-button presses and releases.
    QMouseEvent press(QEvent::MouseButtonPress, at, chart.mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&chart, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, chart.mapToGlobal(at), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&chart, &release);
    QCOMPARE(selected.count(), 2);
}

void TestOrgChart::double_click_activates()
{
    OrgChart chart;
    chart.resize(SIZE);
    set(chart, org_boards::board_10());
    chart.set_folding(true);
    QSignalSpy activated(&chart, &OrgChart::node_activated);
    // Qt's own order for a double click: the second press arrives as a double-click event,
    // followed by a normal release. The first pair already acts as a single click, so it selects a
    // box or toggles a chip.
    auto double_click = [&chart](QPointF at) {
        mouse(chart, QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(chart, QEvent::MouseButtonRelease, at);
        mouse(chart, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
        mouse(chart, QEvent::MouseButtonRelease, at);
    };
    double_click(on_screen(chart, "SKAGERAK PARTNERS AS"));
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.last().at(0).toString(), QString("SKAGERAK PARTNERS AS"));
    QCOMPARE(chart.selected_node()->title, QString("SKAGERAK PARTNERS AS"));
    double_click(on_screen(chart, "OTHER \u2014 NOT SHOWN"));  // no key: selected, not opened
    QCOMPARE(activated.count(), 1);
    QCOMPARE(chart.selected_node()->title, QString("OTHER \u2014 NOT SHOWN"));
    double_click(on_screen(chart, "NORDLYS HOLDING ASA"));  // the focal box is no door
    QCOMPARE(activated.count(), 1);
    // A chip is never activated; the first click of the pair unfolded it.
    const Board folded = layout_of(chart);
    // The position comes from the folded layout and is reused for all four events, even though the
    // first release has already unfolded the chip.
    double_click(chart.screen_from_world(folded.boxes.back().rect.center()));
    QCOMPARE(activated.count(), 1);
    // activate() straight from the caller.
    chart.activate(nullptr);
    // The selection is still the box without a key, as the focal box and the chip left it alone.
    // So this call and the null one above both do nothing.
    chart.activate(chart.selected_node());
    QCOMPARE(activated.count(), 1);
    // Activation does not depend on the selection: this owner was never clicked.
    chart.activate(chart.parent_nodes().front());
    QCOMPARE(activated.last().at(0).toString(), QString("FJELLKRAFT INVEST AS"));
}

void TestOrgChart::hover_and_tooltip()
{
    OrgChart chart;
    chart.resize(SIZE);
    set(chart, org_boards::board_10());
    chart.set_folding(true);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    const Board b = layout_of(chart);
    const QPointF chip = chart.screen_from_world(b.boxes.back().rect.center());
    // The pointing hand marks what a click or double click can open or unfold. The keyless box,
    // the focal box and empty canvas keep the open hand for panning.
    const struct {
        QPointF at;
        Qt::CursorShape cursor;
    } cases[] = {{on_screen(chart, "SKAGERAK PARTNERS AS"), Qt::PointingHandCursor},
                 {chip, Qt::PointingHandCursor},
                 {on_screen(chart, "OTHER \u2014 NOT SHOWN"), Qt::OpenHandCursor},
                 {on_screen(chart, "NORDLYS HOLDING ASA"), Qt::OpenHandCursor},
                 {QPointF(3, 3), Qt::OpenHandCursor}};
    for (const auto& c : cases) {
        mouse(chart, QEvent::MouseMove, c.at);
        QCOMPARE(chart.cursor().shape(), c.cursor);
    }

    QHelpEvent on_box(QEvent::ToolTip, on_screen(chart, "SKAGERAK PARTNERS AS").toPoint(),
                      chart.mapToGlobal(on_screen(chart, "SKAGERAK PARTNERS AS").toPoint()));
    QVERIFY(QApplication::sendEvent(&chart, &on_box));
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QString("SKAGERAK PARTNERS AS\ndouble-click to open"));
    QHelpEvent on_chip(QEvent::ToolTip, chip.toPoint(), chart.mapToGlobal(chip.toPoint()));
    QApplication::sendEvent(&chart, &on_chip);
    QVERIFY(QToolTip::text().endsWith("click to unfold"));
    QHelpEvent on_empty(QEvent::ToolTip, QPoint(3, 3), chart.mapToGlobal(QPoint(3, 3)));
    // The event must be handled over empty canvas too, so that the old tip goes away. Qt hides
    // tips after a short delay, hence the retry below.
    QVERIFY(QApplication::sendEvent(&chart, &on_empty));
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TestOrgChart::minimap()
{
    OrgChart chart;
    chart.resize(SIZE);
    set(chart, org_boards::board_1());
    QVERIFY(!chart.minimap_visible());  // 100 % and the whole board on screen
    // exp(-0.0013) is about 0.9987, which is enough: the rule looks at the real zoom, not at the
    // rounded readout.
    wheel(chart, QPointF(450, 300), -1);
    QVERIFY(chart.minimap_visible());   // below 100 % always
    chart.clear();
    QVERIFY(!chart.minimap_visible());

    set(chart, org_boards::board_500(), "big");
    QVERIFY(chart.minimap_visible());   // 100 % but most of the board off screen
    chart.grab();                       // a paint places the minimap
    // A press on the minimap's centre brings the board's centre to the viewport's centre;
    // the drag goes on jumping outside the minimap, and its release selects nothing.
    QSignalSpy selected(&chart, &OrgChart::node_selected);
    // The minimap is 196 × 132 px, set 10 px in from the left and bottom edges, so its centre is
    // (108, 524).
    const QPointF mini_centre(10 + 98, 600 - 10 - 132 + 66);
    const QRectF bounds = layout_of(chart).bounds;
    mouse(chart, QEvent::MouseButtonPress, mini_centre, Qt::LeftButton);
    QPointF c = chart.screen_from_world(bounds.center());
    QVERIFY(std::abs(c.x() - 450) < 1e-6 && std::abs(c.y() - 300) < 1e-6);
    // The minimap's own scale: 6 px of padding on each side leave 184 × 120, and the tighter
    // direction decides.
    const double s = std::min(184 / bounds.width(), 120 / bounds.height());
    // 300 px in the minimap stand for 300 / s world units; at a scale of 0.05 that would be 6,000.
    // The pointer is then at x = 408, well past the right edge at 206.
    mouse(chart, QEvent::MouseMove, mini_centre + QPointF(300, 0), Qt::LeftButton);
    c = chart.screen_from_world(bounds.center() + QPointF(300 / s, 0));
    QVERIFY(std::abs(c.x() - 450) < 1e-6 && std::abs(c.y() - 300) < 1e-6);
    mouse(chart, QEvent::MouseButtonRelease, mini_centre + QPointF(300, 0));
    QCOMPARE(selected.count(), 0);
    const OrgCamera after = chart.camera();
    // A move after the release is plain hovering. If the minimap drag were still active, the
    // camera would jump back.
    mouse(chart, QEvent::MouseMove, mini_centre);
    QVERIFY(same_camera(chart.camera(), after));
}

void TestOrgChart::painted_grounds()
{
    OrgChart chart;
    chart.resize(SIZE);
    set(chart, org_boards::board_10());
    chart.set_folding(true);
    click(chart, on_screen(chart, "SKAGERAK PARTNERS AS"));
    mouse(chart, QEvent::MouseMove, on_screen(chart, "FJELLKRAFT INVEST AS"));
    const Board b = layout_of(chart);
    const QImage shot = chart.grab().toImage();
    // One box for each look: focal, selected, hovered, dashed remainder, ordinary and chip. Focal
    // and selected share a ground, which is why the border is checked separately afterwards.
    const struct {
        QString title;
        QString ground;
    } cases[] = {{"NORDLYS HOLDING ASA", SECTION_BG}, {"SKAGERAK PARTNERS AS", SECTION_BG},
                 {"FJELLKRAFT INVEST AS", HOVER_BG},  {"OTHER \u2014 NOT SHOWN", BLACK},
                 {"NORDLYS DRIFT AS", PANEL_BG},      {"\u25b8 1 under 10%", PANEL_BG}};
    for (const auto& c : cases)
        QCOMPARE(pixel(shot, ground_point(chart, box_titled(b, c.title))).name(), QColor(c.ground).name());
    // The selected box carries the accent border.
    const QRectF sel = box_titled(b, "SKAGERAK PARTNERS AS").rect;
    const QPointF top = chart.screen_from_world(QPointF(sel.center().x(), sel.top()));
    bool accent_border = false;
    // The edge can fall between two pixel rows after rounding, so a hit on the row above or below
    // counts as well.
    for (int dy = -1; dy <= 1; ++dy) accent_border |= pixel(shot, top + QPointF(0, dy)) == QColor(AMBER);
    QVERIFY(accent_border);
    // Leaving the widget drops the hover.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&chart, &leave);
    // The layout from before still serves, since it is in world coordinates and neither hovering
    // nor the camera changes it.
    const Placed& hovered = box_titled(b, "FJELLKRAFT INVEST AS");
    QCOMPARE(pixel(chart.grab().toImage(), ground_point(chart, hovered)).name(), QColor(PANEL_BG).name());

    // At the stakes tier an ordinary box is on its own ground.
    wheel(chart, QPointF(450, 336), -1200);
    QCOMPARE(chart.tier(), 2);
    const QImage far = chart.grab().toImage();
    const Placed& plain = box_titled(b, "NORDLYS DRIFT AS");
    // The offset is in world units, so at this zoom it is less than 2 px inside the corner, away
    // from the text.
    const QPointF corner = chart.screen_from_world(plain.rect.topLeft() + QPointF(8, 8));
    QCOMPARE(pixel(far, corner).name(), QColor(MODE == "light" ? "#efeadc" : "#161616").name());
}

void TestOrgChart::stakes_tier_marks_missing_stake()
{
    // A box without stake text shows "—" in its stake colour at the stakes tier; at 100 % it
    // has no stake line at all.
    OrgNode owner;
    owner.key = "1";
    owner.title = "NO STAKE AS";
    owner.pct_colour = "#ff00ff";
    OrgChart chart;
    chart.resize(SIZE);
    chart.set_board(org_boards::focus(), {make_org_node(owner)}, {}, {}, {}, "k");
    // Counts magenta pixels in the upper 66 % of the owner's box. The rectangle goes through the
    // current camera on each call, so the same lambda works before and after the zoom.
    auto magenta_in_stake_band = [&chart] {
        const QRectF box = layout_of(chart).boxes.at(1).rect;
        const QRect band = QRectF(chart.screen_from_world(box.topLeft()),
                                  chart.screen_from_world(QPointF(box.right(), box.top() + box.height() * 0.66)))
                               .toAlignedRect();
        const QImage shot = chart.grab().toImage();
        int n = 0;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Accepts strokes blended into the background: (100, 40, 100) still counts, while
                // a grey fails because its red and green are equal.
                n += c.red() > 80 && c.blue() > 80 && c.red() - c.green() > 50;
            }
        return n;
    };
    QCOMPARE(magenta_in_stake_band(), 0);
    // exp(-1.3) is about 0.27, again below 0.3.
    wheel(chart, QPointF(450, 336), -1000);
    QCOMPARE(chart.tier(), 2);
    QVERIFY(magenta_in_stake_band() >= 3);
}

void TestOrgChart::board_image_data()
{
    QTest::addColumn<int>("owners");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("limit");
    QTest::newRow("small board at scale 1") << 3 << 0 << "none";
    QTest::newRow("wide board: long side 16,000") << 400 << 0 << "side";
    QTest::newRow("wide and deep: 64 megapixels") << 60 << 100 << "area";
}

void TestOrgChart::board_image()
{
    QFETCH(int, owners);
    QFETCH(int, depth);
    QFETCH(QString, limit);
    OrgChart chart;
    chart.resize(SIZE);
    // Checked before a board is set; every later use may then rely on the optional holding a
    // value.
    QVERIFY(!chart.render_board_image());  // no boxes, no image
    set(chart, wide_and_deep(owners, depth), "k", "WHO OWNS THIS COMPANY");
    // On the wide boards this point can lie far outside the 900 × 600 widget. The click still
    // works because the event is sent directly with that position.
    click(chart, on_screen(chart, "OWNER 1"));
    QVERIFY(chart.selected_node());
    const std::optional<QImage> image = chart.render_board_image();
    QVERIFY(image && !image->isNull());
    const Board b = layout_of(chart);
    // Room for two lines is kept although this board sets just the top caption.
    const double header = 2 * QFontMetricsF(chart.font()).lineSpacing() + 10;
    const double w = b.bounds.width() + 80, h = b.bounds.height() + 80 + header;
    const double long_side = std::max(image->width(), image->height());
    QVERIFY(double(image->width()) * image->height() <= 64e6);
    QVERIFY(long_side <= 16000);
    if (limit == "none") {
        QCOMPARE(image->size(), QSize(int(std::ceil(w)), int(std::ceil(h))));
        // Full detail and no selection: the selected box shows its ordinary ground.
        const QRectF r = box_titled(b, "OWNER 1").rect;
        // Image coordinates at scale 1: the offset from the board's top-left corner, plus the 40
        // px margin and the header, then the same small inset as ground_point(). At any other
        // scale this sum would miss.
        const QPointF at = r.bottomRight() - b.bounds.topLeft() + QPointF(40 - 4, 40 + header - 3);
        QCOMPARE(pixel(*image, at).name(), QColor(PANEL_BG).name());
    } else if (limit == "side") {
        QCOMPARE(long_side, 16000.0);
        // Both sides shrink by one factor, give or take a rounded pixel: a 32,000 × 2,000 board
        // would come out at 16,000 × 1,000.
        QVERIFY(std::abs(image->height() - h * 16000 / w) <= 1);
    } else {
        // The image should come close to the area limit, not just stay under it. The slack covers
        // rounding to whole pixels.
        QVERIFY(double(image->width()) * image->height() > 63.5e6);
        QVERIFY(std::abs(double(image->width()) / image->height() - w / h) < 0.01);
    }
}

void TestOrgChart::grabs()
{
    const struct {
        const char* name;
        org_boards::Sides board;
    } boards[] = {{"1", org_boards::board_1()}, {"10", org_boards::board_10()}, {"500", org_boards::board_500()}};
    for (const auto& [name, board] : boards) {
        for (const QSize size : {QSize(1500, 900), QSize(840, 900)}) {
            OrgChart chart;
            chart.resize(size);
            set(chart, board, "k", "WHO OWNS THIS COMPANY \u2014 EVERY LEVEL \u2014 2025-12-31",
                "WHAT THIS COMPANY OWNS \u2014 EVERY LEVEL \u2014 2025-12-31");
            // The name is a C string, so it is wrapped to compare the text and not the pointer.
            chart.set_folding(QByteArray(name) == "500");
            const QString stem = QStringLiteral("org_chart_%1_%2").arg(name).arg(size.width());
            QVERIFY(chart.grab().save(test_artifact_path(stem + "_home.png")));
            chart.fit();
            QVERIFY(chart.grab().save(test_artifact_path(stem + "_fit.png")));
            // Back to 100 % first, because the wheel steps below multiply the current zoom:
            // exp(-0.624) is 0.54, and a second round gives 0.29. The widget is hidden, so the
            // camera gets there at once.
            chart.zoom_100();
            const QPointF centre(size.width() / 2.0, size.height() / 2.0);
            wheel(chart, centre, -120 * 4);  // 54 %: compact
            QCOMPARE(chart.tier(), 1);
            QVERIFY(chart.grab().save(test_artifact_path(stem + "_compact.png")));
            wheel(chart, centre, -120 * 4);  // 29 %: stakes
            QCOMPARE(chart.tier(), 2);
            QVERIFY(chart.grab().save(test_artifact_path(stem + "_stakes.png")));
            // The whole-board image does not follow the window size, so it is saved for one of the
            // two widths and its name carries no width.
            if (size.width() == 1500) QVERIFY(chart.render_board_image()->save(test_artifact_path(
                                          QStringLiteral("org_chart_%1_board.png").arg(name))));
        }
    }
}

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included after it;
// without that the meta-object is missing at link time.
QTEST_MAIN(TestOrgChart)
#include "test_org_chart.moc"
