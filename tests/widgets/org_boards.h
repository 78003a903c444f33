#pragma once
// Synthetic ownership boards for the board widget's tests: 1, 10 and 500 boxes, with stakes
// of every grade, small stakes that fold, dashed boxes and hanging stacks.
#include <QString>

#include <functional>

#include "core/palette.h"
#include "widgets/org_chart_layout.h"

namespace org_boards {

inline QString grade_colour(double pct)
{
    if (pct > 50) return UP_GREEN;
    if (pct >= 33.34) return AMBER_DIM;
    return WHITE;
}

inline QString grade_edge(double pct)
{
    if (pct > 50) return QStringLiteral("majority");
    if (pct >= 33.34) return QStringLiteral("third");
    return QStringLiteral("base");
}

// An ordinary keyed owner or holding with a stake.
inline OrgNodePtr node(const QString& title, double pct, OrgNodes children = {}, const QString& key = {})
{
    OrgNode n;
    n.key = key.isEmpty() ? title : key;
    n.title = title;
    n.pct = pct;
    n.pct_text = QString::number(pct, 'f', 2) + QLatin1Char('%');
    n.pct_colour = grade_colour(pct);
    n.value_text = QString::number(qint64(pct * 12345)) + QStringLiteral(" sh");
    n.lines = {{QStringLiteral("9%1 · SE").arg(qHash(title) % 100000000, 8, 10, QLatin1Char('0')), MUTED}};
    n.edge = grade_edge(pct);
    n.tooltip = title + QStringLiteral("\ndouble-click to open");
    n.card = {{QStringLiteral("Stake"), n.pct_text, n.pct_colour}};
    n.children = std::move(children);
    return make_org_node(std::move(n));
}

inline OrgNodePtr focus(const QString& title = QStringLiteral("NORDLYS HOLDING ASA"))
{
    OrgNode n;
    n.title = title;
    n.lines = {{QStringLiteral("912345678"), MUTED},
               {QStringLiteral("as of 2025-12-31"), AMBER_DIM},
               {QStringLiteral("1,250,000 shares"), WHITE}};
    return make_org_node(std::move(n));
}

// The capital not shown: dashed, unkeyed, never folds.
inline OrgNodePtr remainder(double pct)
{
    OrgNode n;
    n.title = QStringLiteral("OTHER \u2014 NOT SHOWN");
    n.pct = std::nullopt;
    n.pct_text = QString::number(pct, 'f', 2) + QLatin1Char('%');
    n.pct_colour = MUTED;
    n.lines = {{QStringLiteral("capital not shown"), MUTED}};
    n.dashed = true;
    n.fold_exempt = true;
    return make_org_node(std::move(n));
}

struct Sides {
    OrgNodePtr focus;
    OrgNodes owners, holdings;
};

// The focal box alone.
inline Sides board_1() { return {focus(), {}, {}}; }

// Ten boxes: three owners of every grade (one with an owner of its own, one a small stake
// that folds at 10 %), the remainder, and one holding whose three holdings hang as a stack
// (two of them small).
inline Sides board_10()
{
    Sides s;
    s.focus = focus();
    s.owners = {node(QStringLiteral("FJELLKRAFT INVEST AS"), 60.0, {node(QStringLiteral("BREEN FAMILIEHOLDING AS"), 100.0)}),
                node(QStringLiteral("SKAGERAK PARTNERS AS"), 35.0),
                node(QStringLiteral("VESTLAND PENSJON"), 2.5), remainder(6.0)};
    s.holdings = {node(QStringLiteral("NORDLYS DRIFT AS"), 100.0,
                       {node(QStringLiteral("NORDLYS EIENDOM AS"), 51.0), node(QStringLiteral("POLAR LOGISTIKK AS"), 8.0),
                        node(QStringLiteral("TROMS ENERGI AS"), 3.0)})};
    return s;
}

// Exactly `count` boxes (focal box included), deterministic: a few levels each way, stakes of
// every grade, the smallest below 10 % folding, lists of leaves that hang as stacks.
inline Sides board_of(int count)
{
    quint32 seed = 7;
    auto next = [&seed](quint32 n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    int left = count - 1;
    int serial = 0;
    std::function<OrgNodes(int)> level = [&](int depth) {
        OrgNodes out;
        const int want = depth == 0 ? 4 : int(1 + next(depth < 3 ? 4 : 3));
        for (int i = 0; i < want && left > 0; ++i) {
            --left;
            const double pct = next(5) == 0 ? 2.0 + next(70) / 10.0 : 10.0 + next(900) / 10.0;
            const QString title = QStringLiteral("COMPANY %1 %2 AS").arg(++serial).arg(QChar(u'A' + int(next(26))));
            OrgNodes kids = depth < 7 && next(3) != 0 ? level(depth + 1) : OrgNodes{};
            out.push_back(node(title, pct, std::move(kids)));
        }
        return out;
    };
    Sides s;
    s.focus = focus();
    bool up = true;
    while (left > 0) {  // one side after the other until every box is placed
        OrgNodes more = level(0);
        OrgNodes& side = up ? s.owners : s.holdings;
        side.insert(side.end(), more.begin(), more.end());
        up = !up;
    }
    return s;
}

inline Sides board_500() { return board_of(500); }

// Boxes in a board before folding.
inline int box_count(const OrgNodes& nodes)
{
    int n = 0;
    for (const OrgNodePtr& p : nodes) n += 1 + box_count(p->children);
    return n;
}

}  // namespace org_boards
