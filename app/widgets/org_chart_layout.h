#pragma once
// The ownership board's records and its layout in world coordinates (one world unit is one
// screen pixel at 100 %): the focal box centred on the origin, owners climbing upward
// (negative y), holdings climbing downward, each parent joined to its children by a stub, a
// bus half-way across the gap and a drop into every child. Small stakes can fold behind one
// counted chip per parent. Pure geometry: no widget, no painting (org_chart.h draws it).
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/palette.h"
#include "widgets/blocks.h"

struct OrgNode;
// Nodes are shared and never change once built; the board recognises them by identity.
using OrgNodePtr = std::shared_ptr<const OrgNode>;
using OrgNodes = std::vector<OrgNodePtr>;

// One box, built by the caller with every text and colour already chosen.
struct OrgNode {
    // What activation hands back; none or empty makes a box that cannot be activated.
    std::optional<QString> key = {};
    QString title = {};
    // The stake as displayed, and its colour.
    QString pct_text = {};
    QString pct_colour = WHITE;
    // A secondary figure on the stake line (a share count).
    QString value_text = {};
    // Further lines (text, colour), drawn in order.
    std::vector<std::pair<QString, QString>> lines = {};
    // Not an owner like the others (a residual, a treasury holding): dashed, muted.
    bool dashed = false;
    // Hover text, may hold line breaks; empty means none.
    QString tooltip = {};
    // The raw stake in percent; read only by folding, never displayed.
    std::optional<double> pct = {};
    // Class of the connector drawn into this box: "base", "third" or "majority".
    QString edge = QStringLiteral("base");
    // Folding never hides this box.
    bool fold_exempt = false;
    // Rows for the caller's selection card, passed through unread.
    KvEntries card = {};
    // The next level outward: owners of an owner above the focus, holdings of a holding below.
    OrgNodes children = {};

    bool activatable() const { return key && !key->isEmpty(); }
};

// Builds a shared node from a record (designated initialisers read well at the call site).
inline OrgNodePtr make_org_node(OrgNode node) { return std::make_shared<const OrgNode>(std::move(node)); }

namespace org_chart {

// Layout constants, world units.
inline constexpr double PAD = 6;            // inner margin of a box
inline constexpr double BOX_CHARS = 24;     // box width in digit advances
inline constexpr double FOCUS_CHARS = 28;   // focal box width in digit advances
inline constexpr double LEVEL_GAP = 46;     // parent edge to children's near edge; bus at half
inline constexpr double SIB_GAP = 14;       // between the width claims of siblings
inline constexpr double STACK_INDENT = 22;  // hanging stack's indent; the rail at half of it
inline constexpr double STACK_VGAP = 8;     // before each stacked box
inline constexpr double STACK_SLACK = 8;    // extra width a stack parent claims at the right
inline constexpr int STACK_MIN = 3;         // fewest children that form a hanging stack

// Box metrics from a font: its line height and the advance of "0" (at least 1).
struct Metrics {
    double line = 16;
    double digit = 8;

    double box_width() const { return BOX_CHARS * digit; }
    double box_height() const { return 2 * PAD + 4 * line; }
    double focal_width() const { return FOCUS_CHARS * digit; }
    double focal_height() const { return box_height() + 4; }
};
Metrics metrics_for(const QFont& font);

// One box of a layout. A fold chip carries in chip_key the path of the parent it folds.
struct Placed {
    OrgNodePtr node = {};
    QRectF rect = {};
    bool focal = false;
    std::optional<QString> chip_key = {};

    bool chip() const { return chip_key.has_value(); }
};

struct Segment {
    QPointF a = {}, b = {};
    QString edge = {};  // "base", "third" or "majority"
};

// One computed layout: boxes in placement order (every box before its descendants),
// connectors in production order, and the union of the box rectangles.
struct Board {
    std::vector<Placed> boxes = {};
    std::vector<Segment> segments = {};
    QRectF bounds = {};

    void add_box(Placed box);
};

// Folding of small stakes: stakes strictly below the threshold (and not exempt) fold behind
// one chip per parent; the paths in `expanded` show theirs again, chip last.
struct Folding {
    bool enabled = false;
    double threshold = 10.0;
    QSet<QString> expanded = {};
};

// The sides' paths; a child's path is "{parent path}/{index}:{title}" with the index along
// the parent's visible list (chip included).
inline const QString UP_PATH = QStringLiteral("up");
inline const QString DOWN_PATH = QStringLiteral("down");
QString child_path(const QString& parent_path, int index, const QString& title);

// One entry of a visible list: a node, or the chip of the parent at chip_key.
struct Visible {
    OrgNodePtr node = {};
    std::optional<QString> chip_key = {};
};

// The children of the parent at `path` that are drawn, in order; measuring and placing both
// ask this, so they never disagree.
std::vector<Visible> visible_children(const OrgNodes& children, const QString& path, const Folding& folding);

// The threshold as chip text: general notation, at most six significant digits ("10", "2.5").
QString threshold_text(double threshold);

// The whole layout; empty without a focus.
Board compute_board(const OrgNodePtr& focus, const OrgNodes& owners, const OrgNodes& holdings,
                    const Folding& folding, const Metrics& metrics);

}  // namespace org_chart
