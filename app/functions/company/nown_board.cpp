/*
 * Turns the stored register answers into a drawable board around one focal company: owner boxes on
 * one side, holding boxes on the other and a caption for both. build_nown_board picks the source
 * of each side: the walked graph through chain_box, which recurses into the children, or else one
 * level through owner_box and holding_boxes. Those three builders start from common_box, add
 * further lines, a tooltip and the rows of card_rows, and hand the finished node to make_org_node.
 * Nothing is kept between calls, so a caller rebuilds the whole board when another answer arrives.
 */
#include "functions/company/nown_board.h"

#include <QStringList>

#include <algorithm>

#include "core/formatters.h"
#include "core/palette.h"

namespace functions::company {
namespace {

const QString SEP = QStringLiteral(" · ");
const QString CHAIN_SEP = QStringLiteral(" ▸ ");
// Closes the tooltip of a self-holding in place of DOOR_END, because common_box gives such a box
// no key to open.
const QString TREASURY_END =
    QStringLiteral("the company's own shares — legal up to 10% under aksjeloven §9-2; no vote, not control");
const QString DOOR_END = QStringLiteral("double-click to open");

QString count_text(std::optional<qint64> v) { return v ? fmt_int(double(*v)) : MISSING_TEXT; }
QString shares_text(std::optional<qint64> v) { return v ? fmt_int(double(*v)) + QStringLiteral(" sh") : QString(); }
QString pct2(double v) { return fmt_number(v, 2, false) + QStringLiteral("%"); }

// A missing operand is skipped rather than read as zero: none plus 12.5 gives 12.5, and the sum is
// none only when both sides are. This keeps "not in the extract" apart from a real 0 in the summed
// stakes.
std::optional<double> sum_opt(std::optional<double> a, std::optional<double> b)
{
    if (!a) return b;
    if (!b) return a;
    return *a + *b;
}
// The same rule for share counts, kept in whole numbers so that large counts lose no precision.
std::optional<qint64> sum_opt(std::optional<qint64> a, std::optional<qint64> b)
{
    if (!a) return b;
    if (!b) return a;
    return *a + *b;
}

// The country is appended only when it is known and not Norway, so a Norwegian company shows its
// bare number and a Swedish one reads "number · SE".
QString identity_line(const QString& orgnr, const QString& country)
{
    QString out = orgnr.isEmpty() ? MISSING_TEXT : orgnr;
    if (!country.isEmpty() && country != QLatin1String("NO")) out += SEP + country;
    return out;
}

// The fields every owner, holding and chain box shares.
OrgNode common_box(const QString& title, const QString& orgnr, const QString& country, std::optional<double> pct,
                   std::optional<qint64> shares, bool treasury)
{
    OrgNode n;
    n.title = title;
    // The stake text is kept for a self-holding too; the colour, the numeric stake and the
    // connector class below are what set it apart.
    n.pct_text = stake_box_text(pct);
    n.pct_colour = treasury ? MUTED : stake_colour(pct);
    n.value_text = shares_text(shares);
    // A self-holding carries no numeric stake and takes the plain "base" connector, so a company's
    // own shares cannot be graded as control or as a blocking stake.
    n.pct = treasury ? std::nullopt : pct;
    n.edge = treasury ? QStringLiteral("base") : edge_class(pct);
    n.dashed = treasury;
    // The key is the number a box opens. It stays unset for a self-holding, which would lead back
    // to the same company, and for a party without a number.
    if (!treasury && !orgnr.isEmpty()) n.key = orgnr;
    n.lines.push_back(treasury ? std::pair{QStringLiteral("egne aksjer"), QString(AMBER_DIM)}
                               : std::pair{identity_line(orgnr, country), QString(MUTED)});
    n.fold_exempt = treasury;
    return n;
}

// The callers fill this by position in a braced list, so the order of the fields is part of the
// contract: a new field belongs at the end or has to be added to the lists in owner_box,
// holding_boxes and chain_box.
struct CardFacts {
    QString orgnr, country, industry, municipality;
    bool show_country = true;
    std::optional<double> look_through;
    int level = 1;
    QStringList chain;
    bool treasury = false;
};

// Copies the stake text and colour from the node, so the node has to have been through common_box
// first. At most eight rows come out: Look-through needs a box that is no self-holding while About
// needs one that is, so the two cannot meet. The panel's Selected block counts on that limit.
KvEntries card_rows(const OrgNode& n, const CardFacts& f)
{
    KvEntries out;
    out << KvEntry{QStringLiteral("Orgnr"), f.orgnr.isEmpty() ? MISSING_TEXT : f.orgnr, MUTED};
    if (f.show_country && !f.country.isEmpty() && f.country != QLatin1String("NO"))
        out << KvEntry{QStringLiteral("Country"), f.country, MUTED};
    if (!f.industry.isEmpty()) out << KvEntry{QStringLiteral("Industry"), f.industry, MUTED};
    if (!f.municipality.isEmpty()) out << KvEntry{QStringLiteral("Kommune"), f.municipality, MUTED};
    out << KvEntry{QStringLiteral("Stake"), n.pct_text, n.pct_colour};
    // At level 1 the path is a single hop and the look-through would only repeat the stake, so the
    // row starts at level 2.
    if (f.look_through && f.level > 1 && !f.treasury)
        out << KvEntry{QStringLiteral("Look-through"), QStringLiteral("≈") + pct2(*f.look_through), MUTED};
    out << KvEntry{QStringLiteral("Level"), QString::number(f.level), MUTED};
    out << KvEntry{QStringLiteral("Chain"), f.chain.join(CHAIN_SEP), MUTED};
    if (f.treasury) out << KvEntry{QStringLiteral("About"), QStringLiteral("egne aksjer — no vote, not control"), AMBER_DIM};
    while (out.size() > 8) out.removeLast();
    return out;
}

// "{class}: {shares} sh[ · {lots} lots][ · {pct}%][ · Δ {change}]"
QString class_line(const QString& share_class, std::optional<qint64> shares, std::optional<std::optional<qint64>> lots,
                   std::optional<double> pct, std::optional<qint64> change)
{
    // Both texts are put in by one arg call, so a percent sign inside the class name is not taken
    // for a placeholder.
    QString line = QStringLiteral("%1: %2 sh").arg(share_class.isEmpty() ? MISSING_TEXT : share_class, count_text(shares));
    // The outer optional says whether lots apply at all, the inner one whether the count is known:
    // an absent outer value drops the part, while a present outer value with nothing inside prints
    // a dash.
    if (lots) line += QStringLiteral(" · %1 lots").arg(count_text(*lots));
    if (pct) line += SEP + pct2(*pct);
    if (change) line += QStringLiteral(" · Δ ") + change_text(double(*change));
    return line;
}

// Empty facts are dropped before joining, so a missing country or industry leaves no doubled
// separator in the tooltip.
QString facts_line(const QStringList& facts)
{
    QStringList kept;
    for (const QString& f : facts)
        if (!f.isEmpty()) kept << f;
    return kept.join(SEP);
}

// Draws one holder from its combined figures and goes back to the raw rows for what the
// combination drops: the industry, the municipality and the per-class lines of the tooltip. A
// holder with A and B shares thus gets one box with the summed stake and two class lines under it.
OrgNodePtr owner_box(const CombinedHolder& c, const QList<ShareholderRow>& rows, const ShareholdersPayload& p,
                     const QString& focal_name)
{
    const bool treasury = is_treasury_holder(c.is_treasury, c.holder_orgnr, p.orgnr);
    QString industry, municipality;
    QList<const ShareholderRow*> mine;
    for (const ShareholderRow& r : rows)
        if (r.holder_orgnr == c.holder_orgnr) {
            mine << &r;
            // The first row that carries a value wins, so a blank in one lot does not hide what
            // another lot of the same holder knows.
            if (industry.isEmpty()) industry = r.industry;
            if (municipality.isEmpty()) municipality = r.municipality;
        }
    const QString title = c.holder_name.isEmpty() ? MISSING_TEXT : c.holder_name;
    OrgNode n = common_box(title, c.holder_orgnr, c.country, c.pct, c.shares, treasury);
    // The box has room for one extra line, and a changed name goes before the industry because it
    // explains why the title differs from the current register. The industry still reaches the
    // tooltip and the card.
    if (!c.current_name.isEmpty() && c.current_name != c.holder_name)
        n.lines.push_back({QStringLiteral("now ") + c.current_name, AMBER_DIM});
    else if (!industry.isEmpty())
        n.lines.push_back({industry, MUTED});
    QStringList tip{holder_label(c.holder_name, c.current_name, treasury),
                    facts_line({QStringLiteral("orgnr ") + (c.holder_orgnr.isEmpty() ? MISSING_TEXT : c.holder_orgnr),
                                c.country, industry, municipality})};
    for (const ShareholderRow* r : mine) tip << class_line(r->share_class, r->shares, r->lots, r->pct, r->share_change);
    tip << (treasury ? TREASURY_END : DOOR_END);
    n.tooltip = tip.join(QLatin1Char('\n'));
    n.card = card_rows(n, {c.holder_orgnr, c.country, industry, municipality, true, std::nullopt, 1,
                           {title, focal_name}, treasury});
    return make_org_node(std::move(n));
}

// Stands for the capital outside the visible boxes. It gets no key, so it cannot be opened, and it
// is exempt from folding, so a small remainder stays in view. Both callers have already checked
// that the stake is above 0.
OrgNodePtr remainder_box(const ShareholdersPayload& p, const QString& focal_name)
{
    OrgNode n;
    n.title = QStringLiteral("OTHER — NOT SHOWN");
    n.pct_text = pct2(p.other_pct.value_or(0));
    n.pct_colour = MUTED;
    n.value_text = shares_text(p.other_shares);
    n.lines.push_back({QStringLiteral("capital not shown"), MUTED});
    n.dashed = true;
    n.fold_exempt = true;
    n.tooltip = QStringLiteral("private persons — stored in no form at all — and holders with no Norwegian "
                               "organisasjonsnummer\ncapital not shown, not a group of owners");
    n.card = {KvEntry{QStringLiteral("Stake"), n.pct_text, MUTED}, KvEntry{QStringLiteral("Level"), QStringLiteral("1"), MUTED},
              KvEntry{QStringLiteral("Chain"), QStringLiteral("OTHER ▸ ") + focal_name, MUTED},
              KvEntry{QStringLiteral("About"), QStringLiteral("capital not shown — not a group of owners"), AMBER_DIM}};
    return make_org_node(std::move(n));
}

// Merges the rows of one company across its share classes into a box, in the order the companies
// first appear in the answer; nothing is sorted here. The groups hold pointers into the payload,
// which is valid because it is not changed while they live.
OrgNodes holding_boxes(const RegisterHoldingsPayload& h, const QString& focal_name)
{
    struct Group {
        QString orgnr;
        bool treasury;
        QList<const RegisterHoldingRow*> rows;
    };
    QList<Group> groups;
    for (const RegisterHoldingRow& r : h.holdings) {
        // The treasury flag is part of the match, so own shares are never summed into an ordinary
        // holding under the same number.
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const Group& g) { return g.orgnr == r.orgnr && g.treasury == r.is_treasury; });
        if (it == groups.end()) {
            groups.push_back({r.orgnr, r.is_treasury, {}});
            // The append may move the list's storage, which makes the old iterator invalid, so it
            // is taken again from the new end.
            it = groups.end() - 1;
        }
        it->rows << &r;
    }
    OrgNodes out;
    for (const Group& g : groups) {
        const RegisterHoldingRow& first = *g.rows.front();
        std::optional<qint64> shares;
        std::optional<double> pct;
        for (const RegisterHoldingRow* r : g.rows) {
            // Two rows of 100 shares at 1.50% and 50 shares at 0.75% become 150 shares at 2.25%.
            // The class lines of the tooltip keep the separate figures.
            shares = sum_opt(shares, r->shares);
            pct = sum_opt(pct, r->pct);
        }
        const QString title = !first.company_name.isEmpty() ? first.company_name
                              : !first.current_name.isEmpty() ? first.current_name
                                                              : MISSING_TEXT;
        // No country is passed for a holding, so the identity line shows the number alone; the
        // card is told to leave the country out as well.
        OrgNode n = common_box(title, first.orgnr, QString(), pct, shares, g.treasury);
        if (first.orgnr.isEmpty()) n.key.reset();
        if (!first.industry.isEmpty()) n.lines.push_back({first.industry, MUTED});
        QStringList tip{g.treasury ? title + QStringLiteral(" — egne aksjer") : title,
                        facts_line({QStringLiteral("orgnr ") + (first.orgnr.isEmpty() ? MISSING_TEXT : first.orgnr),
                                    first.industry, first.municipality})};
        for (const RegisterHoldingRow* r : g.rows) tip << class_line(r->share_class, r->shares, std::nullopt, r->pct, r->share_change);
        tip << (g.treasury ? TREASURY_END : DOOR_END);
        n.tooltip = tip.join(QLatin1Char('\n'));
        n.card = card_rows(n, {first.orgnr, QString(), first.industry, first.municipality, false, std::nullopt, 1,
                               {title, focal_name}, g.treasury});
        out.push_back(make_org_node(std::move(n)));
    }
    return out;
}

// The hidden counterparties of a cut branch; 0 when the entry is no cut branch.
qint64 hidden_count(const OwnershipGraphEntry& e)
{
    // A branch counts as cut only when it is flagged and its total exceeds the children delivered:
    // a total of 12 with 5 children hides 7, while a flagged branch that has its full count hides
    // 0.
    if (!e.truncated || !e.children_total || *e.children_total <= e.children.size()) return 0;
    return *e.children_total - e.children.size();
}

// Draws an entry and, through itself, the branch behind it. The list nearer holds the titles
// between this box and the focal company, closest to this box first. If A sits next to the focal
// company, B behind A and C behind B, then C is called with B, A and its card reads C ▸ B ▸ A ▸
// focal.
OrgNodePtr chain_box(const OwnershipGraphEntry& e, bool up, const QStringList& nearer, const QString& focal_name,
                     const std::optional<QString>& focal_for_tip)
{
    const QString title = !e.name.isEmpty() ? e.name : !e.current_name.isEmpty() ? e.current_name
                                                     : !e.orgnr.isEmpty()        ? e.orgnr
                                                                                 : MISSING_TEXT;
    OrgNode n = common_box(title, e.orgnr, e.country, e.pct, e.shares, e.is_treasury);
    const qint64 hidden = hidden_count(e);
    const QString side = up ? QStringLiteral("above") : QStringLiteral("below");
    // One extra line again, the most useful first: a repeat, then a cut branch, then a changed
    // name, then the industry. A repeat goes first because its branch is drawn elsewhere, so an
    // invitation to open more would mislead.
    if (e.repeat)
        n.lines.push_back({QStringLiteral("↺ also on this chart"), MUTED});
    else if (hidden > 0)
        n.lines.push_back({QStringLiteral("%1 %2 more %3 — open").arg(up ? QStringLiteral("⌃") : QStringLiteral("⌄"),
                                                                      fmt_int(double(hidden)), side),
                           AMBER_DIM});
    else if (!e.current_name.isEmpty() && e.current_name != e.name)
        n.lines.push_back({QStringLiteral("now ") + e.current_name, AMBER_DIM});
    else if (!e.industry.isEmpty())
        n.lines.push_back({e.industry, MUTED});
    // A box with hidden counterparties must stay visible, since it is the way on into the part
    // that was not walked.
    n.fold_exempt = e.is_treasury || hidden > 0;

    // A missing depth, or one below 1, is read as level 1, next to the focal company.
    const int level = int(std::max<qint64>(1, e.depth.value_or(1)));
    QStringList tip{e.is_treasury ? title + QStringLiteral(" — egne aksjer") : title,
                    facts_line({QStringLiteral("orgnr ") + (e.orgnr.isEmpty() ? MISSING_TEXT : e.orgnr), e.country,
                                e.industry, e.municipality})};
    QString figures = count_text(e.shares) + QStringLiteral(" sh");
    if (e.classes && *e.classes > 1) figures += QStringLiteral(" · %1 classes").arg(*e.classes);
    if (e.pct) figures += SEP + pct2(*e.pct);
    tip << figures;
    const QString focal = focal_for_tip.value_or(QStringLiteral("the focal company"));
    // The wording turns with the side: upwards the box holds part of the focal company, downwards
    // the focal company holds part of the box. With hops of 60% and 50% the path figure is 30%.
    // Direct neighbours skip the line because their stake already says it.
    if (!e.is_treasury && e.path_pct && e.depth.value_or(1) > 1)
        tip << (up ? QStringLiteral("≈%1 of %2 through this chain").arg(pct2(*e.path_pct), focal)
                   : QStringLiteral("%1 holds ≈%2 through this chain").arg(focal, pct2(*e.path_pct)));
    if (!e.is_treasury && e.other_pct && *e.other_pct > 0)
        tip << QStringLiteral("its own register: %1% private/foreign — not shown").arg(fmt_number(*e.other_pct, 1, false));
    if (e.repeat) tip << QStringLiteral("already on this chart — its branch is drawn at its first position");
    if (hidden > 0)
        tip << QStringLiteral("%1 more one level %2 — not walked here (depth or node budget); double-click to make this "
                              "the focal company")
                   .arg(hidden)
                   .arg(side);
    tip << (e.is_treasury ? TREASURY_END : DOOR_END);
    n.tooltip = tip.join(QLatin1Char('\n'));

    QStringList chain{title};
    chain << nearer << focal_name;
    n.card = card_rows(n, {e.orgnr, e.country, e.industry, e.municipality, true, e.path_pct, level, chain, e.is_treasury});
    // The children get this title in front of the names passed in, which keeps the nearest-first
    // order their own chains rely on.
    QStringList further{title};
    further << nearer;
    for (const OwnershipGraphEntry& c : e.children) n.children.push_back(chain_box(c, up, further, focal_name, focal_for_tip));
    return make_org_node(std::move(n));
}

QString fiscal_text(std::optional<int> year) { return year ? QString::number(*year) : MISSING_TEXT; }

}  // namespace

// The bounds are strict at the top and inclusive below: 50.01 is green, exactly 50 is still amber,
// 33.34 is amber and 33.33 is white.
QString stake_colour(std::optional<double> pct)
{
    if (!pct) return MUTED;
    if (*pct > 50) return UP_GREEN;
    if (*pct >= 33.34) return AMBER_DIM;
    return WHITE;
}

QString change_colour(std::optional<double> change)
{
    if (!change || *change == 0) return MUTED;
    return *change > 0 ? UP_GREEN : DOWN_RED;
}

QString stake_box_text(std::optional<double> pct) { return pct ? pct2(*pct) : MISSING_TEXT; }

// Linear grouping by organisation number, used when the answer brings no combined list of its own.
QList<CombinedHolder> combine_holders(const QList<ShareholderRow>& rows)
{
    QList<CombinedHolder> groups;
    for (const ShareholderRow& r : rows) {
        auto it = std::find_if(groups.begin(), groups.end(), [&](const CombinedHolder& g) { return g.holder_orgnr == r.holder_orgnr; });
        if (it == groups.end()) {
            // Shares, stake and treasury flag start as none, not 0 or false, so a holder whose
            // rows lack a figure ends with that figure missing.
            groups.push_back({r.holder_orgnr, r.holder_name, r.current_name, r.country, std::nullopt, std::nullopt, std::nullopt});
            it = groups.end() - 1;
        }
        it->shares = sum_opt(it->shares, r.shares);
        it->pct = sum_opt(it->pct, r.pct);
        // A row without the flag leaves the group's state alone, and once a row has set it to true
        // a later false cannot undo it.
        if (r.is_treasury) it->is_treasury = it->is_treasury.value_or(false) || *r.is_treasury;
    }
    // A missing share count sorts as 0, and the stable sort leaves holders of equal size in the
    // order of the rows.
    std::stable_sort(groups.begin(), groups.end(), [](const CombinedHolder& a, const CombinedHolder& b) {
        return a.shares.value_or(0) > b.shares.value_or(0);
    });
    return groups;
}

std::optional<NownBoard> build_nown_board(const NownBoardInputs& in)
{
    const ShareholdersPayload* p = in.holders;
    // A name that is present but empty passes this check: the board is still drawn, with a dash as
    // the focal title.
    if (!p || !p->company_name || !p->in_register) return std::nullopt;
    const QString focal_name = *p->company_name;
    // An empty name is turned into none here, so that the chain tooltips fall back to "the focal
    // company".
    const std::optional<QString> focal_for_tip =
        focal_name.isEmpty() ? std::nullopt : std::optional<QString>(focal_name);
    NownBoard b;
    const bool remainder = p->other_pct && *p->other_pct > 0;

    // Until the upward graph is there, one level of owners stands in, from the answer's own
    // combined list or from the rows summed here. The caption tells a walk still under way from
    // one that failed by whether an error text is set.
    if (!in.up) {
        const QList<CombinedHolder> holders = p->combined.isEmpty() ? combine_holders(p->shareholders) : p->combined;
        for (const CombinedHolder& c : holders) b.owners.push_back(owner_box(c, p->shareholders, *p, focal_name));
        if (remainder) b.owners.push_back(remainder_box(*p, focal_name));
        b.caption_top = in.up_error.isEmpty()
                            ? NOWN_TOP_LEAD + QStringLiteral(" — EVERY LEVEL — climbing the register…")
                            : QStringLiteral("%1 — chain view unavailable (%2) — one level shown").arg(NOWN_TOP_LEAD, in.up_error);
    } else {
        for (const OwnershipGraphEntry& e : in.up->nodes) b.owners.push_back(chain_box(e, true, {}, focal_name, focal_for_tip));
        if (remainder) b.owners.push_back(remainder_box(*p, focal_name));
        // The remainder box was added before this test, so a company with nothing but unshown
        // capital gets the dated caption and not "nothing in the register".
        b.caption_top = !b.owners.empty()
                            ? QStringLiteral("%1 — EVERY LEVEL — %2").arg(NOWN_TOP_LEAD, in.up->as_of.isEmpty() ? MISSING_TEXT : in.up->as_of)
                            : QStringLiteral("%1 — nothing in the %2 register").arg(NOWN_TOP_LEAD, fiscal_text(in.up->fiscal_year));
    }
    // The lower side falls back on its own, so one direction can show its full depth while the
    // other still shows a single level. If the holdings are missing too, the side is empty under
    // its caption.
    if (!in.down) {
        if (in.holdings) b.holdings = holding_boxes(*in.holdings, focal_name);
        b.caption_bottom =
            in.down_error.isEmpty()
                ? NOWN_BOTTOM_LEAD + QStringLiteral(" — EVERY LEVEL — climbing the register…")
                : QStringLiteral("%1 — chain view unavailable (%2) — one level shown").arg(NOWN_BOTTOM_LEAD, in.down_error);
    } else {
        for (const OwnershipGraphEntry& e : in.down->nodes)
            b.holdings.push_back(chain_box(e, false, {}, focal_name, focal_for_tip));
        b.caption_bottom =
            !b.holdings.empty()
                ? QStringLiteral("%1 — EVERY LEVEL — %2").arg(NOWN_BOTTOM_LEAD, in.down->as_of.isEmpty() ? MISSING_TEXT : in.down->as_of)
                : QStringLiteral("%1 — nothing in the %2 register").arg(NOWN_BOTTOM_LEAD, fiscal_text(in.down->fiscal_year));
    }

    // The number in the answer goes first; the one the panel asked for covers an answer that
    // carries none.
    const QString orgnr = !p->orgnr.isEmpty() ? p->orgnr : in.open_orgnr;
    OrgNode f;
    f.title = focal_name.isEmpty() ? MISSING_TEXT : focal_name;
    f.lines = {{orgnr.isEmpty() ? MISSING_TEXT : orgnr, MUTED},
               {QStringLiteral("as of ") + (p->as_of.isEmpty() ? MISSING_TEXT : p->as_of), AMBER_DIM},
               p->total_shares ? std::pair{fmt_int(double(*p->total_shares)) + QStringLiteral(" shares"), QString(WHITE)}
                               : std::pair{QStringLiteral("total not in extract"), QString(AMBER_DIM)}};
    b.focus = make_org_node(std::move(f));
    // Built from company and year alone, so the one-level board and the full-depth board of the
    // same company carry an equal key.
    b.key = QStringList{orgnr, fiscal_text(p->fiscal_year)};
    return b;
}

}  // namespace functions::company
