// The ownership board's layout and folding, on fixed metrics (digit 8, line 16: ordinary
// boxes 192 × 76, the focal box 224 × 80).
#include <QtTest>

#include "org_boards.h"
#include "widgets/org_chart_layout.h"

using namespace org_chart;

namespace {

// The coordinates written out in the tests below hold only for these two values: box sizes and the
// box heights inside every vertical offset follow from them, so changing either means working the
// expected numbers out again.
const Metrics M{16, 8};

// The title doubles as the key, so tests can write paths such as "0:P" by hand. A missing pct is
// an unknown stake, not zero, and folding treats the two differently.
OrgNodePtr leaf(const QString& title, std::optional<double> pct = std::nullopt, bool exempt = false)
{
    OrgNode n;
    n.key = title;
    n.title = title;
    n.pct = pct;
    n.fold_exempt = exempt;
    return make_org_node(std::move(n));
}

OrgNodePtr with_kids(const QString& title, OrgNodes kids)
{
    OrgNode n;
    n.key = title;
    n.title = title;
    n.children = std::move(kids);
    return make_org_node(std::move(n));
}

QStringList titles(const std::vector<Visible>& list)
{
    QStringList out;
    for (const Visible& v : list) out.append(v.node->title);
    return out;
}

// Returns the first match, so it suits only titles that occur once on the board. The reference
// points into b.boxes and must not outlive the board. qFatal aborts, which is why no return
// follows it.
const Placed& box_titled(const Board& b, const QString& title)
{
    for (const Placed& p : b.boxes)
        if (p.node->title == title) return p;
    qFatal("no box titled %s", qPrintable(title));
}

using Seg = std::tuple<double, double, double, double, QString>;
// Flattens segments to tuples that compare with ==. Drawing order and the direction from a to b
// are both kept, so a test that compares the whole list fixes them too.
std::vector<Seg> segs(const Board& b)
{
    std::vector<Seg> out;
    for (const Segment& s : b.segments) out.emplace_back(s.a.x(), s.a.y(), s.b.x(), s.b.y(), s.edge);
    return out;
}

// Every pair of boxes apart, and the closest horizontal gap between boxes that share rows.
double closest_clearance(const Board& b)
{
    // This start value survives when no two boxes share rows, so a board with a single box passes
    // any minimum. An overlap returns -1, which fails it.
    double closest = 1e9;
    for (std::size_t i = 0; i < b.boxes.size(); ++i)
        for (std::size_t j = i + 1; j < b.boxes.size(); ++j) {
            const QRectF& r = b.boxes[i].rect;
            const QRectF& s = b.boxes[j].rect;
            if (r.intersected(s).width() > 0 && r.intersected(s).height() > 0) return -1;
            // Boxes that merely touch top to bottom don't share rows. Of the two differences
            // below, the larger is the real gap: for boxes spanning 0 to 192 and 206 to 398 they
            // are 14 and -398, giving 14.
            if (r.bottom() > s.top() && s.bottom() > r.top())
                closest = std::min(closest, std::max(s.left() - r.right(), r.left() - s.right()));
        }
    return closest;
}

}  // namespace

class TestOrgChartLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void focus_alone();
    void one_entry_side();
    void fan_centres_parent_over_claims();
    void stacks_hang_both_ways();
    void folding_data();
    void folding();
    void chip_texts();
    void nested_chip_paths();
    void no_overlap_data();
    void no_overlap();
};

void TestOrgChartLayout::focus_alone()
{
    // Without a focus there is nothing to hang the sides on, so the board stays empty even though
    // an owner is passed.
    QVERIFY(compute_board(nullptr, {leaf("A")}, {}, {}, M).boxes.empty());
    const Board b = compute_board(leaf("F"), {}, {}, {}, M);
    QCOMPARE(b.boxes.size(), std::size_t(1));
    QVERIFY(b.boxes[0].focal);
    // The focal box is centred on the origin, so its edges lie at half its size: 112 left and
    // right, 40 above and below. All other expected positions are measured from these edges.
    QCOMPARE(b.boxes[0].rect, QRectF(-112, -40, 224, 80));
    QCOMPARE(b.bounds, b.boxes[0].rect);
    QVERIFY(b.segments.empty());
}

void TestOrgChartLayout::one_entry_side()
{
    OrgNode owner;
    owner.title = "A";
    owner.edge = "majority";
    const Board b = compute_board(leaf("F"), {make_org_node(owner)}, {}, {}, M);
    QCOMPARE(b.boxes.size(), std::size_t(2));
    // Reading upwards: the focal top at -40, a gap of 46 between levels, then the box height of
    // 76, so the owner's top is -162 and its bottom -86.
    QCOMPARE(b.boxes[1].rect, QRectF(-96, -40 - 46 - 76, 192, 76));
    // Stub, drop in the owner's class, and a bus of no length at x = 0.
    QCOMPARE(segs(b), (std::vector<Seg>{{0, -40, 0, -63, "base"}, {0, -63, 0, -86, "majority"}, {0, -63, 0, -63, "base"}}));
}

void TestOrgChartLayout::fan_centres_parent_over_claims()
{
    // Below the focus: P (whose two children fan) and Q, a leaf. P claims 192 + 14 + 192.
    const Board b = compute_board(leaf("F"), {}, {with_kids("P", {leaf("P1"), leaf("P2")}), leaf("Q")}, {}, M);
    // The row is 604 wide and centred on the focus, from -302 to 302. P sits in the middle of its
    // claim, at -302 + 199 = -103, and Q at -302 + 412 + 96 = 206. Centring by box width alone
    // would let P's children run into Q's space.
    const double total = 398 + 14 + 192;
    const double p_centre = -total / 2 + 199, q_centre = -total / 2 + 398 + 14 + 96;
    QCOMPARE(box_titled(b, "P").rect, QRectF(p_centre - 96, 86, 192, 76));
    QCOMPARE(box_titled(b, "Q").rect, QRectF(q_centre - 96, 86, 192, 76));
    // P1 starts at the left end of P's claim, -302, and ends at -110. P2 starts at -96, which
    // leaves the sibling gap of 14, half of it on each side of P's centre.
    QCOMPARE(box_titled(b, "P1").rect, QRectF(p_centre - 199, 86 + 76 + 46, 192, 76));
    QCOMPARE(box_titled(b, "P2").rect, QRectF(p_centre + 7, 86 + 76 + 46, 192, 76));
    // Pre-order: every box before its descendants.
    QStringList order;
    for (const Placed& p : b.boxes) order.append(p.node->title);
    QCOMPARE(order, (QStringList{"F", "P", "P1", "P2", "Q"}));
    // The stub, P's subtree (stub, drops, bus), P's drop, Q's drop, the bus last.
    const double pb = 86 + 76;
    // The list is compared in order, so a change in the sequence of drawing fails here even if the
    // picture is the same. The children's centres lie 7 + 96 = 103 either side of P's.
    QCOMPARE(segs(b), (std::vector<Seg>{{0, 40, 0, 63, "base"},
                                        {p_centre, pb, p_centre, pb + 23, "base"},
                                        {p_centre - 103, pb + 23, p_centre - 103, pb + 46, "base"},
                                        {p_centre + 103, pb + 23, p_centre + 103, pb + 46, "base"},
                                        {p_centre - 103, pb + 23, p_centre + 103, pb + 23, "base"},
                                        {p_centre, 63, p_centre, 86, "base"},
                                        {q_centre, 63, q_centre, 86, "base"},
                                        {p_centre, 63, q_centre, 63, "base"}}));
}

void TestOrgChartLayout::stacks_hang_both_ways()
{
    // Three leaves under a second-level box hang; the focus's own lists always fan.
    const OrgNodes leaves{leaf("L1"), leaf("L2"), leaf("L3")};
    // The same leaves hang under both U and D, so their titles occur twice and the boxes have to
    // be told apart by position. E pushes D off the centre line, which makes D's claimed width
    // show in its x.
    const Board b = compute_board(leaf("F"), {with_kids("U", leaves)}, {with_kids("D", leaves), leaf("E")}, {}, M);
    const QRectF d = box_titled(b, "D").rect;
    QCOMPARE(d.top(), 86.0);
    // D claims 22 + 192 + 8 = 222, E 192: D's centre is -(222 + 14 + 192) / 2 + 111.
    QCOMPARE(d.center().x(), -214.0 + 111);
    std::vector<QRectF> below, above;
    // Rectangles are collected in board order, so index i below stands for the i-th child and the
    // checks cover the order of the stack as well as its spacing.
    for (const Placed& p : b.boxes) {
        if (!p.node->title.startsWith('L')) continue;
        (p.rect.top() > 0 ? below : above).push_back(p.rect);
    }
    QCOMPARE(below.size(), std::size_t(3));
    for (int i = 0; i < 3; ++i) {
        // The step of 84 is a box height of 76 plus a gap of 8. D's bottom is 162, so the tops are
        // 170, 254 and 338.
        QCOMPARE(below[std::size_t(i)], QRectF(d.left() + 22, d.bottom() + 8 + i * 84, 192, 76));
    }
    const QRectF u = box_titled(b, "U").rect;
    for (int i = 0; i < 3; ++i) {  // the first nearest its parent
        QCOMPARE(above[std::size_t(i)], QRectF(u.left() + 22, u.top() - (i + 1) * 84, 192, 76));
    }
    // Elbows from the rail at the parent's left + 11, then the rail to the last box's centre.
    const double rail = d.left() + 11;
    const auto all = segs(b);
    const auto has = [&all](const Seg& s) { return std::find(all.begin(), all.end(), s) != all.end(); };
    for (const QRectF& r : below) QVERIFY(has({rail, r.center().y(), r.left(), r.center().y(), "base"}));
    // Both rails run from the smaller y to the larger. Below, that is from the parent's bottom to
    // the last box; above, it is from the last box, the farthest up, to the parent's top.
    QVERIFY(has({rail, d.bottom(), rail, below.back().center().y(), "base"}));
    QVERIFY(has({u.left() + 11, above.back().center().y(), u.left() + 11, u.top(), "base"}));
    // Two leaves fan; a leaf list with one parent among them fans too.
    const Board two = compute_board(leaf("F"), {}, {with_kids("D", {leaf("a"), leaf("b")})}, {}, M);
    // Equal tops mean a row; in a stack they would differ by 84.
    QCOMPARE(box_titled(two, "a").rect.top(), box_titled(two, "b").rect.top());
    const Board mixed = compute_board(leaf("F"), {}, {with_kids("D", {leaf("a"), leaf("b"), with_kids("c", {leaf("x")})})}, {}, M);
    QCOMPARE(box_titled(mixed, "a").rect.top(), box_titled(mixed, "c").rect.top());
}

void TestOrgChartLayout::folding_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<bool>("expanded");
    QTest::addColumn<QStringList>("visible");
    // The children: a 40, b 10 (at the threshold), c 9.99, d none, e 1 (exempt), f 5.
    QTest::newRow("off") << false << 10.0 << false << QStringList{"a", "b", "c", "d", "e", "f"};
    // Folding is strict, so b at exactly 10 stays. An unknown stake and an exempt one stay as
    // well, which leaves c and f for the chip.
    QTest::newRow("folded") << true << 10.0 << false << QStringList{"a", "b", "d", "e", "\u25b8 2 under 10%"};
    QTest::newRow("expanded keeps order, chip last")
        << true << 10.0 << true << QStringList{"a", "b", "c", "d", "e", "f", "\u25be fold minor stakes"};
    // At 9, c stays and only f folds: one small stake is enough to get a chip.
    QTest::newRow("one small stake") << true << 9.0 << false << QStringList{"a", "b", "c", "d", "e", "\u25b8 1 under 9%"};
    // Only e, at 1, is below 2.5, and it is exempt. With nothing to fold, no chip is added.
    QTest::newRow("nothing below") << true << 2.5 << false << QStringList{"a", "b", "c", "d", "e", "f"};
}

void TestOrgChartLayout::folding()
{
    QFETCH(bool, enabled);
    QFETCH(double, threshold);
    QFETCH(bool, expanded);
    QFETCH(QStringList, visible);
    const OrgNodes kids{leaf("a", 40), leaf("b", 10), leaf("c", 9.99), leaf("d"), leaf("e", 1, true), leaf("f", 5)};
    Folding f{enabled, threshold, {}};
    if (expanded) f.expanded.insert("down/0:P");
    const std::vector<Visible> list = visible_children(kids, "down/0:P", f);
    QCOMPARE(titles(list), visible);
    // Only chips carry a chip_key, and their titles start with one of the two triangles. The
    // comparison of titles above has to come first: it ends the test on a mismatch, so
    // visible.at(i) stays in range here.
    for (std::size_t i = 0; i < list.size(); ++i)
        QCOMPARE(list[i].chip_key.has_value(), visible.at(qsizetype(i)).startsWith(QChar(0x25b8)) ||
                                                   visible.at(qsizetype(i)).startsWith(QChar(0x25be)));
    // The chip holds the path of the parent whose children it folds, the same string that goes
    // into Folding::expanded to open it.
    if (list.back().chip_key) QCOMPARE(*list.back().chip_key, QString("down/0:P"));
}

void TestOrgChartLayout::chip_texts()
{
    // At a threshold of 2.5 the last three fold, and 1.25 + 2 + 2 gives the 5.25 expected in the
    // chip's sum. The two stakes of 2 make the tie for the largest.
    const OrgNodes kids{leaf("big", 50), leaf("x", 1.25), leaf("y", 2.0), leaf("z", 2.0)};
    const Visible chip = visible_children(kids, "up", {true, 2.5, {}}).back();
    QCOMPARE(chip.node->title, QString("\u25b8 3 under 2.5%"));
    QCOMPARE(chip.node->pct_text, QString("\u03a3 5.25%"));
    QCOMPARE(chip.node->pct_colour, MUTED);
    QVERIFY(chip.node->dashed);
    QVERIFY(!chip.node->key);
    QVERIFY(chip.node->children.empty());
    QCOMPARE(chip.node->lines.size(), std::size_t(1));
    QCOMPARE(chip.node->lines[0].first, QString("largest y"));  // the first of a tie
    QCOMPARE(chip.node->tooltip, QString("3 stakes under 2.5% \u2014 \u03a3 5.25%\nlargest y\nclick to unfold"));
    const Visible open = visible_children(kids, "up", {true, 2.5, {"up"}}).back();
    QVERIFY(open.node->tooltip.endsWith("click to fold"));
    QCOMPARE(threshold_text(10.0), QString("10"));
    QCOMPARE(threshold_text(0.1), QString("0.1"));
    // Six significant digits are kept, and trailing zeros are dropped, as 10.0 giving "10" shows.
    QCOMPARE(threshold_text(12.3456789), QString("12.3457"));
}

void TestOrgChartLayout::nested_chip_paths()
{
    // The chip under the third visible child of the first visible holding belongs to the
    // path down/0:H/2:C; expanding it shows C's small holding, and only there.
    const OrgNodes c_kids{leaf("c1", 30), leaf("c2", 1)};
    const OrgNodes holdings{with_kids("H", {leaf("A", 60), leaf("B", 20), with_kids("C", c_kids)})};
    // Each step appends the child's index and its key to the parent's path, so both have to match
    // before a list opens.
    const QString path = child_path(child_path(DOWN_PATH, 0, "H"), 2, "C");
    QCOMPARE(path, QString("down/0:H/2:C"));
    auto count_c2 = [&](const Folding& f) {
        const Board b = compute_board(leaf("F"), {}, holdings, f, M);
        int n = 0;
        for (const Placed& p : b.boxes) n += p.node->title == "c2";
        return n;
    };
    QCOMPARE(count_c2({true, 10, {}}), 0);
    QCOMPARE(count_c2({true, 10, {path}}), 1);
    // The key is right but the index is wrong, so nothing unfolds.
    QCOMPARE(count_c2({true, 10, {"down/0:H/1:C"}}), 0);
    const Board b = compute_board(leaf("F"), {}, holdings, {true, 10, {}}, M);
    // Boxes come in pre-order and a chip comes last among its siblings, so C's chip ends the list
    // after F, H, A, B, C and c1.
    QCOMPARE(*b.boxes.back().chip_key, path);
}

void TestOrgChartLayout::no_overlap_data()
{
    QTest::addColumn<int>("boxes");
    QTest::addColumn<bool>("folding");
    QTest::addColumn<bool>("expand_all");
    for (int n : {1, 10, 500}) {
        QTest::addRow("%d boxes", n) << n << false << false;
        QTest::addRow("%d boxes folded", n) << n << true << false;
        QTest::addRow("%d boxes expanded", n) << n << true << true;
    }
}

void TestOrgChartLayout::no_overlap()
{
    QFETCH(int, boxes);
    QFETCH(bool, folding);
    QFETCH(bool, expand_all);
    const org_boards::Sides s = boxes == 1 ? org_boards::board_1() : boxes == 10 ? org_boards::board_10() : org_boards::board_500();
    Folding f{folding, 10, {}};
    Board b = compute_board(s.focus, s.owners, s.holdings, f, M);
    if (expand_all) {  // expand every chip there is, level by level
        // Chips inside a folded branch appear only once that branch is laid out, so each round
        // opens one more level. Keys are gathered before b is replaced, because the loop reads
        // b.boxes. An opened list keeps its chip, so its key is simply inserted again.
        for (int round = 0; round < 8; ++round) {
            for (const Placed& p : b.boxes)
                if (p.chip()) f.expanded.insert(*p.chip_key);
            b = compute_board(s.focus, s.owners, s.holdings, f, M);
        }
    }
    int chips = 0;
    for (const Placed& p : b.boxes) chips += p.chip();
    // With nothing hidden, the boxes that aren't chips must be the focus plus every node on both
    // sides. When lists are folded the count depends on the stakes, so it isn't checked.
    if (!folding || expand_all)
        QCOMPARE(int(b.boxes.size()) - chips, 1 + org_boards::box_count(s.owners) + org_boards::box_count(s.holdings));
    if (!folding) QCOMPARE(int(b.boxes.size()), boxes);
    if (folding && boxes > 1) QVERIFY(chips > 0);
    const double clearance = closest_clearance(b);
    // The small tolerance absorbs rounding in sums of many widths.
    QVERIFY2(clearance >= 7 - 1e-9, qPrintable(QString::number(clearance)));
    // Every box but the focal one has a connector ending on its near edge's middle or, in a
    // stack, on its left edge.
    for (const Placed& p : b.boxes) {
        if (p.focal) continue;
        const QPointF ends[] = {QPointF(p.rect.center().x(), p.rect.top()), QPointF(p.rect.center().x(), p.rect.bottom()),
                                QPointF(p.rect.left(), p.rect.center().y())};
        // Only the end point b is compared, so a connector has to be stored running towards the
        // box it joins. One drawn the other way round would fail although it looks the same.
        const bool joined = std::any_of(b.segments.begin(), b.segments.end(), [&](const Segment& sg) {
            return std::any_of(std::begin(ends), std::end(ends), [&](QPointF e) { return sg.b == e; });
        });
        QVERIFY2(joined, qPrintable(p.node->title));
    }
}

QTEST_MAIN(TestOrgChartLayout)
#include "test_org_chart_layout.moc"
