/*
 * Turns a server answer about a portfolio's factor averages into three tables, a side rail and a
 * status line. The column builders say how a cell is formatted and coloured, the pfac_ functions
 * map the JSON to rows under the same keys, and the panel owns the models that join the two.
 * malformed tests the shape of an answer, render pushes one answer into every model and rail
 * block, and clear_member empties them again. A missing metric stays an empty optional or QVariant
 * and is not turned into zero, whereas a missing count reads as 0.
 */
#include "functions/portfolio/pfac_panel.h"

#include <QBoxLayout>
#include <QResizeEvent>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

#include "core/palette.h"
#include "core/formatters.h"
#include "widgets/rail_scroll.h"
#include "widgets/in_place.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"
#include "core/wire.h"

namespace functions::portfolio {
namespace {

// The lower width bound handed to hug_sideways for all three tables.
constexpr int BOARD_MIN_WIDTH = 320;

// Two blocks side by side where the width holds both, else one above the other.
class WrapPair : public QWidget {
public:
    // Made in `parent`; set_pair hands over the two blocks, made in the pair.
    explicit WrapPair(QWidget* parent) : QWidget(parent)
    {
        // Starts stacked, with the same 12 pixel gap that resizeEvent sets for the stacked
        // direction, so a pair that never gets wide enough needs no change.
        layout_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(12);
    }

    // Meant to be called once, since each call appends to the layout. The closing stretch takes
    // the spare room in either direction, which keeps the blocks packed at the left or at the top.
    void set_pair(QWidget* first, QWidget* second)
    {
        first_ = first;
        second_ = second;
        layout_->addWidget(first, 0, Qt::AlignLeft | Qt::AlignTop);
        layout_->addWidget(second, 0, Qt::AlignLeft | Qt::AlignTop);
        layout_->addStretch(1);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // A resize can arrive before set_pair has handed over the blocks, and there is nothing to
        // measure until then.
        if (!first_ || !second_) return;
        // The 16 is the gap used side by side and has to match the spacing set below. Blocks that
        // ask for 500 and 300 need 816 pixels: at 816 they stand side by side, at 815 they stack.
        const int both = first_->sizeHint().width() + 16 + second_->sizeHint().width();
        const auto direction = width() >= both ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // Touches the layout only when the direction really flips, so an ordinary resize does not
        // trigger another round of layout work.
        if (layout_->direction() != direction) {
            layout_->setDirection(direction);
            layout_->setSpacing(direction == QBoxLayout::LeftToRight ? 16 : 12);
        }
    }

private:
    QWidget* first_ = nullptr;
    QWidget* second_ = nullptr;
    QBoxLayout* layout_ = nullptr;
};

// A missing number becomes an invalid QVariant, which a cell formatter can tell from a real 0.
QVariant opt(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }

// Takes a fraction and prints it without a percent sign, because the column titles carry it:
// 0.1234 reads 12.34.
QString percent(const std::optional<double>& v) { return v ? fmt_fixed(*v * 100.0, 2) : MISSING_TEXT; }

// The sign is judged on the formatted text, not on the number, so the plus is added to whatever
// does not already start with a minus. A fraction of 0.0125 reads +1.25 and an exact zero reads
// +0.00.
QString signed_percent(const std::optional<double>& v)
{
    if (!v) return MISSING_TEXT;
    const QString text = fmt_fixed(*v * 100.0, 2);
    return text.startsWith(QLatin1Char('-')) ? text : QLatin1Char('+') + text;
}

QString ratio(const std::optional<double>& v) { return v ? fmt_fixed(*v, 2) : MISSING_TEXT; }

// A coverage share as a whole percent; the share is first rounded to eight places, so a
// served 0.595 reads 59.5 and prints 60.
QString coverage(const std::optional<double>& v)
{
    if (!v) return MISSING_TEXT;
    return fmt_int(std::round(*v * 1e8) / 1e6);
}

// Builds a right-aligned column. The formatter is taken by value and moved into the spec, so
// callers can pass a lambda directly.
ColumnSpec right(const QString& key, const QString& title, CellFormatter formatter)
{
    return ColumnSpec{.key = key, .title = title, .align = QStringLiteral("right"), .formatter = std::move(formatter)};
}

// Compares the unrounded share, not the printed one: 0.595 prints as 60 and still turns amber
// because it lies under 0.6. A missing share is muted, not amber.
QVariant coverage_colour(const QVariant& raw)
{
    const auto v = to_float(raw);
    return v && *v < PFAC_THIN_COVERAGE ? AMBER : MUTED;
}

// The Portfolio, Benchmark and Tilt cells arrive as finished text, because each row has its own
// unit, while the two coverage cells arrive as raw fractions and are formatted here. The tilt
// takes its colour and tooltip from further keys of the same row, so pfac_board_rows must keep
// using those names.
ColumnSpecs characteristic_columns()
{
    ColumnSpec tilt = right(QStringLiteral("tilt"), QStringLiteral("Tilt"), default_formatter);
    tilt.colour_key = QStringLiteral("tilt_colour");
    tilt.tooltip_key = QStringLiteral("tilt_tip");
    tilt.fence = true;
    ColumnSpec method{QStringLiteral("method"), QStringLiteral("Method")};
    method.foreground = [](const QVariant&) -> QVariant { return MUTED; };
    ColumnSpec cov_p = right(QStringLiteral("cov_portfolio"), QStringLiteral("Cov%P"),
                             [](const QVariant& v) { return coverage(to_float(v)); });
    cov_p.foreground = coverage_colour;
    cov_p.tooltip_key = QStringLiteral("cov_p_tip");
    // Copied after the formatter and colour rule are set, so both coverage columns follow the same
    // rules. The key, title and tooltip key must then be replaced, or this column would show the
    // portfolio's data.
    ColumnSpec cov_b = cov_p;
    cov_b.key = QStringLiteral("cov_benchmark");
    cov_b.title = QStringLiteral("Cov%B");
    cov_b.tooltip_key = QStringLiteral("cov_b_tip");
    return {
        ColumnSpec{QStringLiteral("label"), QStringLiteral("Factor")},
        right(QStringLiteral("portfolio"), QStringLiteral("Portfolio"), default_formatter),
        right(QStringLiteral("benchmark"), QStringLiteral("Benchmark"), default_formatter),
        tilt,
        method,
        cov_p,
        cov_b,
    };
}

// Active% has to stay the fourth column, because the constructor attaches the value bar to column
// index 3.
ColumnSpecs sector_columns()
{
    ColumnSpec active = right(QStringLiteral("active"), QStringLiteral("Active%"),
                              [](const QVariant& v) { return signed_percent(to_float(v)); });
    active.updown = true;
    return {
        ColumnSpec{QStringLiteral("sector"), QStringLiteral("Sector")},
        right(QStringLiteral("portfolio"), QStringLiteral("Port%"), [](const QVariant& v) { return percent(to_float(v)); }),
        right(QStringLiteral("benchmark"), QStringLiteral("Bench%"), [](const QVariant& v) { return percent(to_float(v)); }),
        active,
    };
}

// The keys from pe_ttm to market_cap are looked up under the names the answer uses inside each
// position's "values" object, so renaming one here leaves its column blank. Wgt% must stay at
// index 3, where the constructor attaches its bar.
ColumnSpecs holding_columns()
{
    auto pct = [](const QString& key, const QString& title) {
        return right(key, title, [](const QVariant& v) { return percent(to_float(v)); });
    };
    auto rat = [](const QString& key, const QString& title) {
        return right(key, title, [](const QVariant& v) { return ratio(to_float(v)); });
    };
    ColumnSpec sector{QStringLiteral("sector"), QStringLiteral("Sector")};
    sector.foreground = [](const QVariant&) -> QVariant { return MUTED; };
    ColumnSpec weight = pct(QStringLiteral("weight"), QStringLiteral("Wgt%"));
    weight.fence = true;
    return {
        ColumnSpec{QStringLiteral("ticker"), QStringLiteral("Ticker")},
        ColumnSpec{QStringLiteral("name"), QStringLiteral("Name")},
        sector,
        weight,
        rat(QStringLiteral("pe_ttm"), QStringLiteral("P/E")),
        rat(QStringLiteral("pb"), QStringLiteral("P/B")),
        rat(QStringLiteral("ev_ebitda"), QStringLiteral("EV/EBITDA")),
        pct(QStringLiteral("roe"), QStringLiteral("ROE%")),
        pct(QStringLiteral("roic"), QStringLiteral("ROIC%")),
        pct(QStringLiteral("momentum_12_1"), QStringLiteral("Mom%")),
        pct(QStringLiteral("dividend_yield"), QStringLiteral("Yld%")),
        right(QStringLiteral("market_cap"), QStringLiteral("Mkt cap"), [](const QVariant& v) { return fmt_abbrev(v, 2); }),
    };
}

// The tilt's text and colour from the two levels.
std::pair<QString, QString> tilt_of(const QString& kind, const std::optional<double>& p, const std::optional<double>& b,
                                    bool wide)
{
    // Without both levels there is no difference to show, and the dim colour sets this case apart
    // from a muted wide-gap tilt.
    if (!p || !b) return {MISSING_TEXT, DIM_TEXT};
    const double d = *p - *b;
    QString text;
    // The unit follows the kind. A multiple of 20 against 18 differs by 2.00x, a size of 150
    // against 100 is 50.0% larger, and a rate of 0.12 against 0.10 is 2.00pp higher. Only size
    // divides by the benchmark, so only size needs the zero check.
    if (kind == QLatin1String("multiple")) text = fmt_signed(d, 2) + QLatin1Char('x');
    else if (kind == QLatin1String("size")) text = *b == 0 ? MISSING_TEXT : fmt_signed(d / *b * 100.0, 1) + QLatin1Char('%');
    else text = fmt_signed(d * 100.0, 2) + QStringLiteral("pp");
    QString colour = WHITE;
    // The coverage test comes first, so a tilt between poorly matched subsets loses its green or
    // red even when it is a rate. Multiples and sizes never take those two colours and stay white
    // unless muted.
    if (wide) colour = MUTED;
    else if (kind == QLatin1String("rate")) colour = d > 0 ? UP_GREEN : DOWN_RED;
    return {text, colour};
}

}  // namespace

// Rates are passed in as fractions and scaled by percent, so 0.15 reads 15.00. An unknown or empty
// kind falls through to the plain ratio, and a missing value gives the placeholder text in every
// branch.
QString pfac_format(const QString& kind, const std::optional<double>& value)
{
    if (kind == QLatin1String("size")) return value ? fmt_abbrev(*value, 2) : MISSING_TEXT;
    if (kind == QLatin1String("rate")) return percent(value);
    return ratio(value);
}

BoardEntries pfac_board_rows(const Json& answer)
{
    // Indexes the benchmark factors by key, so the two lists may come in different orders. It
    // holds pointers to the JSON objects, not copies, and must not outlive this call. If a key
    // occurs twice the later factor wins.
    QHash<QString, const Json*> bench;
    for (const Json& f : wire::list(answer, "benchmark_factors"))
        if (const auto key = wire::text(f, "key")) bench.insert(*key, &f);
    BoardEntries rows;
    for (const Json& f : wire::list(answer, "portfolio")) {
        const QString key = wire::text_or_empty(f, "key");
        const QString kind = wire::text_or_empty(f, "kind");
        // A factor without a benchmark counterpart reads from an empty object. Its benchmark
        // level, coverage and median are then missing, the tilt shows the placeholder, and the row
        // itself is kept.
        const Json& b = bench.contains(key) && !key.isEmpty() ? *bench.value(key) : wire::empty_object();
        const std::optional<double> p_level = wire::number(f, "value"), b_level = wire::number(b, "value");
        const std::optional<double> cp = wire::number(f, "covered_weight"), cb = wire::number(b, "covered_weight");
        // The gap exists only when both sides state their coverage, so an unknown share never
        // greys out a tilt. Shares of 0.90 and 0.60 give 0.30, which is wide; 0.85 and 0.60 give
        // 0.25, which is not. The 1e-9 keeps floating-point noise at that limit from tipping the
        // result.
        std::optional<double> gap;
        if (cp && cb) gap = std::abs(*cp - *cb);
        const bool wide = gap && *gap > PFAC_WIDE_GAP + 1e-9;
        const auto [tilt, colour] = tilt_of(kind, p_level, b_level, wide);
        BoardRow row{{QStringLiteral("key"), key},
                     {QStringLiteral("label"), wire::text_or_empty(f, "label")},
                     {QStringLiteral("portfolio"), pfac_format(kind, p_level)},
                     {QStringLiteral("benchmark"), pfac_format(kind, b_level)},
                     {QStringLiteral("tilt"), tilt},
                     {QStringLiteral("tilt_colour"), colour},
                     {QStringLiteral("method"), wire::text_or_empty(f, "method")},
                     {QStringLiteral("cov_portfolio"), opt(cp)},
                     {QStringLiteral("cov_benchmark"), opt(cb)},
                     {QStringLiteral("cov_p_tip"), QStringLiteral("%1 of %2 holdings carry this metric")
                                                       .arg(wire::integer(f, "covered_names").value_or(0))
                                                       .arg(wire::integer(f, "names").value_or(0))},
                     {QStringLiteral("cov_b_tip"), QStringLiteral("%1 of %2 members carry this metric")
                                                       .arg(wire::integer(b, "covered_names").value_or(0))
                                                       .arg(wire::integer(b, "names").value_or(0))}};
        // wide is true only when gap holds a value, so the dereference is valid here. A gap of
        // 0.30 reads as 30 points in the tooltip, and other rows get no tilt tooltip at all.
        if (wide)
            row.set(QStringLiteral("tilt_tip"),
                    QStringLiteral("coverage differs by %1 points — this compares two different subsets").arg(qRound64(*gap * 100.0)));
        rows.push_back(row);
        // The median row repeats its factor's key and follows it directly, with the leading spaces
        // of its label as indentation. It carries no coverage cells and no computed tilt, and one
        // side alone is enough to show it.
        const std::optional<double> pm = wire::number(f, "median"), bm = wire::number(b, "median");
        if (pm || bm)
            rows.push_back(BoardRow{{QStringLiteral("key"), key},
                                    {QStringLiteral("label"), QStringLiteral("  median")},
                                    {QStringLiteral("portfolio"), pfac_format(kind, pm)},
                                    {QStringLiteral("benchmark"), pfac_format(kind, bm)},
                                    {QStringLiteral("tilt"), MISSING_TEXT},
                                    {QStringLiteral("tilt_colour"), MUTED},
                                    {QStringLiteral("method"), QStringLiteral("median")}});
    }
    return rows;
}

// Active is taken from the answer as served and not recomputed from the two weights, so it may
// differ in the last digit from what the printed cells suggest.
BoardEntries pfac_sector_rows(const Json& answer)
{
    BoardEntries rows;
    for (const Json& s : wire::list(answer, "sectors"))
        rows.push_back(BoardRow{{QStringLiteral("sector"), wire::text_or_empty(s, "sector")},
                                {QStringLiteral("portfolio"), opt(wire::number(s, "portfolio"))},
                                {QStringLiteral("benchmark"), opt(wire::number(s, "benchmark"))},
                                {QStringLiteral("active"), opt(wire::number(s, "active"))}});
    return rows;
}

BoardEntries pfac_holding_rows(const Json& answer)
{
    BoardEntries rows;
    for (const Json& h : wire::list(answer, "positions")) {
        const QString ticker = wire::text_or_empty(h, "ticker");
        const QString symbol = wire::text_or_empty(h, "symbol");
        BoardRow row{{QStringLiteral("ticker"), ticker},
                     {QStringLiteral("name"), wire::text_or_empty(h, "name")},
                     {QStringLiteral("sector"), wire::text_or_empty(h, "sector")},
                     {QStringLiteral("weight"), opt(wire::number(h, "weight"))},
                     {QStringLiteral("symbol"), symbol}};
        // Copies every entry of "values" under its own name, which lets a new metric appear by
        // adding a column in holding_columns alone. An entry that is not a number becomes an empty
        // cell.
        if (const Json* values = wire::object(h, "values"))
            for (auto it = values->begin(); it != values->end(); ++it)
                row.set(QString::fromStdString(it.key()), opt(wire::number(it.value())));
        // The command is set only when symbol_drill can build one from the symbol and ticker.
        // Otherwise the row has no such key.
        if (const auto command = symbol_drill(symbol, ticker, QStringLiteral("DES"))) row.set(QStringLiteral("command"), *command);
        rows.push_back(row);
    }
    return rows;
}

// Yields seven entries in a fixed order, matching the seven lines the constructor reserves for
// this block. Missing counts read as 0, and unresolved members turn amber as soon as there is one.
KvEntries pfac_coverage_pairs(const Json& answer)
{
    const Json& c = wire::object_or_empty(answer, "coverage");
    const bool unresolved = wire::integer(c, "unresolved").value_or(0) != 0;
    return {
        {QStringLiteral("Holdings"), QString::number(wire::integer(c, "positions").value_or(0)), WHITE},
        {QStringLiteral("  priced"), QString::number(wire::integer(c, "priced").value_or(0)), MUTED},
        {QStringLiteral("  weighted"), QString::number(wire::integer(c, "weighted").value_or(0)), MUTED},
        {QStringLiteral("Index members"), QString::number(wire::integer(c, "members").value_or(0)), WHITE},
        {QStringLiteral("  resolved"), QString::number(wire::integer(c, "members_resolved").value_or(0)), MUTED},
        {QStringLiteral("  cap-weighted"), QString::number(wire::integer(c, "members_weighted").value_or(0)), MUTED},
        {QStringLiteral("  unresolved"), QString::number(wire::integer(c, "unresolved").value_or(0)), unresolved ? AMBER : MUTED},
    };
}

// Yields the four entries reserved for the Basis block. The weighting text is fixed here and does
// not come from the answer, so it has to be changed by hand if the server's method changes.
KvEntries pfac_basis_pairs(const Json& answer)
{
    const QString ticker = wire::text_or_empty(wire::object_or_empty(answer, "benchmark"), "ticker");
    const QString asof = wire::text_or_empty(answer, "asof");
    const QString members = wire::text_or_empty(answer, "membership_asof");
    return {
        {QStringLiteral("Benchmark"), ticker.isEmpty() ? QStringLiteral("none set") : ticker, ticker.isEmpty() ? AMBER : WHITE},
        {QStringLiteral("Weighting"), QStringLiteral("value / cap"), MUTED},
        {QStringLiteral("Metric asof"), asof.isEmpty() ? MISSING_TEXT : asof, MUTED},
        {QStringLiteral("Members asof"), members.isEmpty() ? MISSING_TEXT : members, MUTED},
    };
}

QString pfac_status(const Json& answer)
{
    const Json& c = wire::object_or_empty(answer, "coverage");
    const qint64 weighted = wire::integer(c, "weighted").value_or(0);
    // Checked before the benchmark, because without a weighted holding there is no portfolio side
    // to compare and entering trades is the first step.
    if (weighted == 0) return QStringLiteral("no priced holdings — enter trades in PRTU");
    const QString ticker = wire::text_or_empty(wire::object_or_empty(answer, "benchmark"), "ticker");
    const QString bench_note = ticker.isEmpty()
                                   ? QStringLiteral("no benchmark set — set one in PRTU for the tilt column")
                                   : QStringLiteral("%1 · %2 members cap-weighted")
                                         .arg(ticker)
                                         .arg(wire::integer(c, "members_weighted").value_or(0));
    const QString asof = wire::text_or_empty(answer, "asof");
    // The last two texts go in through one arg call, which fills both places in a single pass.
    // With chained calls, a percent sign followed by a digit inside the benchmark note could be
    // taken for a placeholder.
    return QStringLiteral("%1 weighted holdings vs %2 · metrics asof %3")
        .arg(weighted)
        .arg(bench_note, asof.isEmpty() ? MISSING_TEXT : asof);
}

// The limits of 25 points and 60% are written out here and must follow PFAC_WIDE_GAP and
// PFAC_THIN_COVERAGE when those change. The 90/10 example works out as 1 / (0.9/30 + 0.1/5) = 1 /
// 0.05 = 20, against 0.9 × 30 + 0.1 × 5 = 27.5 for the arithmetic mean.
const QString PfacPanel::FOOTNOTE = QStringLiteral(
    "one call over the nightly USD metric snapshot — no provider quota is spent when this panel loads · *the Method "
    "column says how each row was averaged, and there are three rules*: harmonic for a multiple (on a 90/10 book of a "
    "30x and a 5x name that is 20x, where the arithmetic answer of 27.5x is a price you could not have paid), aggregate "
    "for a ratio of two stored quantities, and arithmetic only where the denominator is the price you paid · *the "
    "aggregate rule exists because the arithmetic mean of a balance-sheet ratio is unbounded*: one S&P name whose "
    "stored book equity is $31,711 has an ROE of 136,504x and took the index's ROE from 19.6% to 207.5 before the rule "
    "changed · *Cov%P and Cov%B are the columns that decide whether a tilt is real*: they are the share of each side's "
    "WEIGHT that actually had the metric, they are routinely different, and a tilt drawn across a wide gap is comparing "
    "two different subsets — the Tilt cell greys out where the gap passes 25 points and the coverage cells take the "
    "accent under 60% · P/E exists for 408 of the S&P 500's 503 members and P/B for 397, and coverage outside the US "
    "is thinner still (37% on LSE) · *ROE is derived here — net income / total equity from the stored USD values — "
    "because the snapshot carries ROIC and no ROE*; negative-equity names are excluded, since their ROE reads as the "
    "opposite of what it is · loss-makers drop out of a harmonic multiple rather than making the book look cheaper · "
    "the benchmark is cap-weighted and the provider's own index weights are deliberately unused: they exist for two of "
    "sixteen indices, and one method for every index beats a better method for two · members that never resolved to "
    "our universe carry no cap and are counted in the rail, not diluted into the column · Avg market cap comes with a "
    "median beside it, because one mega-cap owns a weighted average outright · *the Holdings board is the coverage "
    "columns spelled out*: a blank cell there is the name that made the percentage above what it is · double-click a "
    "holding for DES; Ctrl+E exports");

PfacPanel::PfacPanel(ApiClient& api, QWidget* parent)
    : PortfolioAnalyticsPanel(api, QString::fromLatin1(FUNCTION), QStringLiteral("PFAC — Factor Tilts"))
{
    // The base constructor is not given the parent, so it is set here before any child is made.
    setParent(parent);
    model_ = new BoardModel(characteristic_columns(), this);
    model_->setObjectName(QStringLiteral("board_model"));
    sectors_ = new BoardModel(sector_columns(), this);
    sectors_->setObjectName(QStringLiteral("sector_model"));
    holdings_ = new BoardModel(holding_columns(), this);
    holdings_->setObjectName(QStringLiteral("holdings_model"));
    // Every board is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    auto* board_scroll = new RailScroll(false, this);
    auto* boards = new QWidget(board_scroll->viewport());
    auto* column = new QVBoxLayout(boards);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Characteristics and sectors side by side where the column holds both, so the holdings
    // come into view sooner; one above the other in a narrow dock.
    auto* pair = new WrapPair(boards);
    // The helper builds a titled box and hands back the table through the view reference, which is
    // how the members and the local pointer get their values. The object names and delegates below
    // rely on those pointers, so the boxes have to be made first.
    QTableView* characteristics = nullptr;
    const auto board = [&](QWidget* within, const QString& title, BoardModel* model, QTableView*& view) {
        return section_box(
            title, within, [&](QWidget* box) { return view = make_table_view(model, {.export_panel = this, .fit_height = true, .parent = box}); },
            {.align_left = true});
    };
    SectionBox* characteristics_box = board(pair, QStringLiteral("Characteristics"), model_, characteristics);
    SectionBox* sector_box = board(pair, QStringLiteral("Sector over/underweight"), sectors_, sector_view_);
    SectionBox* holdings_box = board(boards, QStringLiteral("Holdings"), holdings_, holdings_view_);
    characteristics->setObjectName(QStringLiteral("factorBoard"));
    sector_view_->setObjectName(QStringLiteral("sectorBoard"));
    // setItemDelegateForColumn does not take ownership, so the view is made the delegate's parent
    // and destroys it. Column 3 is Active% here and Wgt% in the holdings table.
    sector_view_->setItemDelegateForColumn(3, new ValueBarDelegate(sector_view_));
    holdings_view_->setObjectName(QStringLiteral("factorHoldings"));
    holdings_view_->setItemDelegateForColumn(3, new ValueBarDelegate(holdings_view_, {.neutral = true}));
    // Every row of every board shows; the column scrolls when the dock is short of height.
    for (QTableView* v : {characteristics, sector_view_, holdings_view_}) {
        // The size policy is read back after hug_sideways so that the horizontal part in force is
        // kept. Only the vertical part becomes Fixed, which holds each table at the height it asks
        // for instead of letting the layout squeeze it.
        hug_sideways(v, BOARD_MIN_WIDTH);
        v->setSizePolicy(v->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    }
    // Only the holdings rows carry a "command", so only this table gets the drill.
    install_drill(holdings_view_);
    pair->set_pair(characteristics_box, sector_box);
    column->addWidget(pair);
    column->addWidget(holdings_box, 0);
    column->addStretch(1);
    board_scroll->set_content(boards);

    // The 7 and 4 are the entry counts of pfac_coverage_pairs and pfac_basis_pairs. A line added
    // there needs its count raised here too.
    QWidget* rail = kv_rail({{QStringLiteral("Coverage"), 7, "coverage_block", &coverage_},
                             {QStringLiteral("Basis"), 4, nullptr, &basis_}});
    finish_frame(board_scroll, rail, FOOTNOTE);
    // Comes last because it writes to the models and to the rail fields made above. Called from
    // the constructor, it resolves to this class's own version.
    clear_member();
}

QString PfacPanel::analysis_path(qint64 id) const { return QStringLiteral("/v1/portfolios/%1/factors").arg(id); }

// Returns the reason for refusing an answer, or nothing when it can be shown. Names, dates and
// lists may be absent or null, but must not have another type. Each factor on either side needs a
// text key, since the rows are matched by it. Numbers are not checked here, as the row builders
// treat an unreadable one as missing.
std::optional<QString> PfacPanel::malformed(const Json& answer) const
{
    const QString why = QStringLiteral("malformed factors answer");
    if (!answer.is_object()) return why;
    for (const char* key : {"name", "asof", "membership_asof"})
        if (const Json* m = wire::member(answer, key); m && !m->is_null() && !m->is_string()) return why;
    for (const char* key : {"portfolio", "benchmark_factors", "sectors", "positions"})
        if (const Json* m = wire::member(answer, key); m && !m->is_null() && !m->is_array()) return why;
    for (const char* key : {"portfolio", "benchmark_factors"})
        for (const Json& f : wire::list(answer, key))
            if (const Json* k = wire::member(f, "key"); !k || !k->is_string()) return why + QStringLiteral(": a factor without a key");
    // Stricter than the fields above: a position may leave the ticker out, but a null ticker is
    // refused along with other non-text values.
    for (const Json& p : wire::list(answer, "positions"))
        if (const Json* t = wire::member(p, "ticker"); t && !t->is_string()) return why + QStringLiteral(": a holding without a ticker");
    return std::nullopt;
}

// Empties tables and rail together, so figures of one portfolio cannot stand beside those of
// another. The status line is left alone.
void PfacPanel::clear_member()
{
    model_->set_rows({});
    sectors_->set_rows({});
    holdings_->set_rows({});
    fill_kv(coverage_, {});
    fill_kv(basis_, {});
}

// Dereferences the payload without a test, so it may run only while an answer is held. Tables,
// rail and status are all filled from that same answer and therefore agree with each other.
void PfacPanel::render()
{
    const Json& p = *payload();
    model_->set_rows(pfac_board_rows(p));
    sectors_->set_rows(pfac_sector_rows(p));
    holdings_->set_rows(pfac_holding_rows(p));
    fill_kv(coverage_, pfac_coverage_pairs(p));
    fill_kv(basis_, pfac_basis_pairs(p));
    set_status(pfac_status(p));
}

}  // namespace functions::portfolio
