/*
 * Turns a focal node with its owners and holdings into world-coordinate boxes and connecting
 * segments. Each side is handled in two passes: subtree widths are summed from the leaves up, then
 * boxes are placed from the focal box outwards, owners upwards and holdings downwards. Both passes
 * derive the visible children from the same folding state and paths, so they must keep agreeing on
 * chips, stacks and child order, or subtrees would overlap. The result depends only on the
 * arguments, and a change of folding, font or nodes needs a new computation.
 */
#include "widgets/org_chart_layout.h"

#include <QFontMetricsF>

#include <algorithm>

namespace org_chart {

namespace {

// Edge kind of the shared lines (stubs, buses, rails) and of links to chips; a link to a real node
// takes that node's own edge.
const QString BASE = QStringLiteral("base");

// The counted chip that stands for a parent's folded children.
OrgNodePtr chip_node(const std::vector<OrgNodePtr>& folded, bool expanded, double threshold)
{
    // Needs a non-empty list whose nodes all have a pct, which visible_children ensures; otherwise
    // largest would stay null below. On a tie the first node wins: 0.4, 1.2 and 1.2 give a sum of
    // 2.80 and name the second node.
    double total = 0;
    const OrgNode* largest = nullptr;
    for (const OrgNodePtr& n : folded) {
        total += *n->pct;
        if (!largest || *n->pct > *largest->pct) largest = n.get();
    }
    const QString limit = threshold_text(threshold);
    const QString sum = QString::number(total, 'f', 2);
    const QString largest_line = QStringLiteral("largest %1").arg(largest->title);
    OrgNode chip;
    chip.title = expanded ? QStringLiteral("\u25be fold minor stakes")
                          : QStringLiteral("\u25b8 %1 under %2%").arg(folded.size()).arg(limit);
    chip.pct_text = QStringLiteral("\u03a3 %1%").arg(sum);
    chip.pct_colour = MUTED;
    chip.lines = {{largest_line, MUTED}};
    chip.dashed = true;
    // The last four values go in with one arg call, so a percent sign and digit inside a title is
    // not taken for a placeholder.
    chip.tooltip = QStringLiteral("%1 stakes under %2% \u2014 \u03a3 %3%\n%4\n%5")
                       .arg(folded.size())
                       .arg(limit, sum, largest_line,
                            expanded ? QStringLiteral("click to fold") : QStringLiteral("click to unfold"));
    return make_org_node(std::move(chip));
}

// Good for one run, which moves the board out. The folding is held by reference and must outlive
// the builder.
class Builder {
public:
    Builder(const Folding& folding, const Metrics& metrics) : folding_(folding), m_(metrics) {}

    Board run(const OrgNodePtr& focus, const OrgNodes& owners, const OrgNodes& holdings)
    {
        if (!focus) return std::move(board_);
        const double w = m_.focal_width(), h = m_.focal_height();
        // Centred on the world origin, so both sides fan out around x = 0.
        const QRectF focal(-w / 2, -h / 2, w, h);
        board_.add_box(Placed{focus, focal, true});
        place_side(owners, UP_PATH, focal.top(), -1);
        place_side(holdings, DOWN_PATH, focal.bottom(), +1);
        return std::move(board_);
    }

private:
    struct Entry {
        Visible visible;
        QString path;  // the entry's own path (meaningless for a chip)
        double claim = 0;
    };

    std::vector<Entry> entries(const OrgNodes& children, const QString& path)
    {
        std::vector<Entry> out;
        const std::vector<Visible> kids = visible_children(children, path, folding_);
        out.reserve(kids.size());
        for (int i = 0; i < int(kids.size()); ++i) {
            Entry e{kids[std::size_t(i)], child_path(path, i, kids[std::size_t(i)].node->title)};
            // A chip has no subtree, so it claims just one box.
            e.claim = e.visible.chip_key ? m_.box_width() : claim(*e.visible.node, e.path);
            out.push_back(std::move(e));
        }
        return out;
    }

    // Enough visible children, all leaves or chips, are listed vertically instead of fanned out. A
    // chip counts towards STACK_MIN.
    static bool is_stack(const std::vector<Visible>& kids)
    {
        if (int(kids.size()) < STACK_MIN) return false;
        return std::all_of(kids.begin(), kids.end(),
                           [](const Visible& v) { return v.chip_key || v.node->children.empty(); });
    }

    static double total_of(const std::vector<Entry>& list)
    {
        double total = 0;
        for (const Entry& e : list) total += e.claim;
        // The max keeps the unsigned subtraction from wrapping for an empty list.
        return total + SIB_GAP * double(std::max<std::size_t>(list.size(), 1) - 1);
    }

    // The width a node's subtree claims.
    double claim(const OrgNode& node, const QString& path)
    {
        // Must choose between leaf, stack and fan exactly as place_tree does, since the width
        // reserved here is what that placement fills.
        const std::vector<Visible> kids = visible_children(node.children, path, folding_);
        if (kids.empty()) return m_.box_width();
        // A stack grows in height only, so its width does not depend on the number of children.
        if (is_stack(kids)) return STACK_INDENT + m_.box_width() + STACK_SLACK;
        double total = 0;
        for (int i = 0; i < int(kids.size()); ++i) {
            const Visible& v = kids[std::size_t(i)];
            total += v.chip_key ? m_.box_width() : claim(*v.node, child_path(path, i, v.node->title));
        }
        total += SIB_GAP * double(kids.size() - 1);
        return std::max(m_.box_width(), total);
    }

    static const QString& edge_of(const Visible& v) { return v.chip_key ? BASE : v.node->edge; }

    // Fans `list` out from a parent edge at `edge` (centre x `centre`), in direction `dir`.
    void fan(const std::vector<Entry>& list, double centre, double edge, int dir)
    {
        const double bus = edge + dir * LEVEL_GAP / 2;
        const double near = edge + dir * LEVEL_GAP;
        board_.segments.push_back({QPointF(centre, edge), QPointF(centre, bus), BASE});
        // Each subtree is centred in its own claim. With centre 0, a gap of 20 and claims of 200
        // and 400, the total is 620, x starts at -310 and the children sit at -210 and 110, which
        // are also the ends of the bus.
        double x = centre - total_of(list) / 2;
        double lo = centre, hi = centre;
        for (const Entry& e : list) {
            const double c = x + e.claim / 2;
            place_tree(e, c, near, dir);
            board_.segments.push_back({QPointF(c, bus), QPointF(c, near), edge_of(e.visible)});
            lo = std::min(lo, c);
            hi = std::max(hi, c);
            x += e.claim + SIB_GAP;
        }
        board_.segments.push_back({QPointF(lo, bus), QPointF(hi, bus), BASE});
    }

    void place_side(const OrgNodes& nodes, const QString& path, double edge, int dir)
    {
        const std::vector<Entry> list = entries(nodes, path);
        // Without this, fan would draw a stub leading to no box.
        if (list.empty()) return;
        fan(list, 0, edge, dir);
    }

    QRectF box_at(double centre, double edge, int dir) const
    {
        const double w = m_.box_width(), h = m_.box_height();
        // The edge is the side facing the parent: the top of a box going down, the bottom of one
        // going up.
        return QRectF(centre - w / 2, dir > 0 ? edge : edge - h, w, h);
    }

    void place_tree(const Entry& e, double centre, double edge, int dir)
    {
        const QRectF rect = box_at(centre, edge, dir);
        board_.add_box(Placed{e.visible.node, rect, false, e.visible.chip_key});
        if (e.visible.chip_key) return;
        const std::vector<Visible> kids = visible_children(e.visible.node->children, e.path, folding_);
        if (kids.empty()) return;
        // Tested before entries are built, because stacked children need no claims.
        if (is_stack(kids)) {
            place_stack(rect, kids, dir);
            return;
        }
        fan(entries(e.visible.node->children, e.path), centre, dir > 0 ? rect.bottom() : rect.top(), dir);
    }

    void place_stack(const QRectF& parent, const std::vector<Visible>& kids, int dir)
    {
        const double left = parent.left() + STACK_INDENT;
        const double rail = parent.left() + STACK_INDENT / 2;
        const double w = m_.box_width(), h = m_.box_height();
        double y = dir > 0 ? parent.bottom() : parent.top();
        double last_mid = y;
        // The first child lies nearest the parent in both directions. With a gap of 10 and height
        // 40, going down from 100 gives tops 110 and 160; going up from -100 gives -150 and -200,
        // as y must pass the whole box to reach its top.
        for (const Visible& v : kids) {
            double top;
            if (dir > 0) {
                y += STACK_VGAP;
                top = y;
                y += h;
            } else {
                y -= STACK_VGAP + h;
                top = y;
            }
            board_.add_box(Placed{v.node, QRectF(left, top, w, h), false, v.chip_key});
            last_mid = top + h / 2;
            board_.segments.push_back({QPointF(rail, last_mid), QPointF(left, last_mid), edge_of(v)});
        }
        // The rail stops at the middle of the last box, so no tail sticks out beyond the final
        // link.
        if (dir > 0)
            board_.segments.push_back({QPointF(rail, parent.bottom()), QPointF(rail, last_mid), BASE});
        else
            board_.segments.push_back({QPointF(rail, last_mid), QPointF(rail, parent.top()), BASE});
    }

    const Folding& folding_;
    const Metrics m_;
    Board board_;
};

}  // namespace

Metrics metrics_for(const QFont& font)
{
    const QFontMetricsF fm(font);
    // The floor of 1 keeps the digit width positive even for a font that reports no advance.
    return Metrics{fm.lineSpacing(), std::max(1.0, fm.horizontalAdvance(QLatin1Char('0')))};
}

void Board::add_box(Placed box)
{
    bounds = boxes.empty() ? box.rect : bounds.united(box.rect);
    boxes.push_back(std::move(box));
}

QString child_path(const QString& parent_path, int index, const QString& title)
{
    // The index is the position among the visible children, so callers must number that list and
    // not the node's full one.
    return QStringLiteral("%1/%2:%3").arg(parent_path).arg(index).arg(title);
}

QString threshold_text(double threshold) { return QString::number(threshold, 'g', 6); }

std::vector<Visible> visible_children(const OrgNodes& children, const QString& path, const Folding& folding)
{
    std::vector<Visible> out;
    out.reserve(children.size() + 1);
    std::vector<OrgNodePtr> folded;
    // Only a known stake strictly below the threshold folds; one exactly at it, one without a pct
    // or an exempt one stays.
    if (folding.enabled)
        for (const OrgNodePtr& n : children)
            if (n->pct && *n->pct < folding.threshold && !n->fold_exempt) folded.push_back(n);
    if (folded.empty()) {
        for (const OrgNodePtr& n : children) out.push_back({n});
        return out;
    }
    // The chip is appended in both states, so an expanded group can be folded again. Stakes of 60,
    // 3 and 1 under a threshold of 5 give 60 and a chip for two, or once expanded all three and
    // the chip.
    const bool expanded = folding.expanded.contains(path);
    for (const OrgNodePtr& n : children)
        if (expanded || std::find(folded.begin(), folded.end(), n) == folded.end()) out.push_back({n});
    // The chip's key is the parent's path, the same string looked up in the expanded set above.
    out.push_back({chip_node(folded, expanded, folding.threshold), path});
    return out;
}

Board compute_board(const OrgNodePtr& focus, const OrgNodes& owners, const OrgNodes& holdings,
                    const Folding& folding, const Metrics& metrics)
{
    return Builder(folding, metrics).run(focus, owners, holdings);
}

}  // namespace org_chart
