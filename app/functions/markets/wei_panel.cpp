/*
 * Builds the world equity index board from three independent answers: index returns, recent closes
 * and currency returns against the dollar. Free functions turn these payloads into table rows and
 * ribbon items without touching a widget; WeiPanel makes the tables, requests the data and passes
 * the results to its models. A refresh clears the stored answers, then each arriving answer is
 * stored and renders the parts that depend on it, so the answers may arrive in any order. Missing
 * figures travel as empty optionals and then invalid QVariants, which keeps them distinct from 0.
 */
#include "functions/markets/wei_panel.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

#include "analytics/studies.h"
#include "core/api_client.h"
#include "shell/command/command.h"
#include "functions/markets/market_wire.h"
#include "core/palette.h"
#include "widgets/blocks.h"
#include "core/formatters.h"
#include "widgets/range_bar_delegate.h"
#include "widgets/rail_scroll.h"
#include "widgets/sparkline_delegate.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"

namespace functions::markets {
namespace {

const QString SEP = QStringLiteral(" · ");
const QString RIGHT = QStringLiteral("right");

// An empty optional becomes an invalid QVariant, so a cell without data stays distinguishable from
// one whose value is 0.
QVariant opt(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }

// These wrappers give the column formatters one common signature and fix the digits: one for
// volatility, two for the range. The range value is already scaled to 0 to 100 when it gets here.
QString signed_pct(const QVariant& raw) { return fmt_signed_pct_direct(raw); }
QString price(const QVariant& raw) { return fmt_price(raw); }
QString spot(const QVariant& raw) { return fmt_spot(raw); }
QString vol_pct(const QVariant& raw) { return fmt_pct(raw, 1); }
QString range_pct(const QVariant& raw) { return fmt_pct_direct(raw, 2); }
QString signed_change(const QVariant& raw) { return fmt_signed(raw); }

// The key serves twice: it names the column and it must equal the return window's name, because
// wei_board_rows copies returns into the row under their window names.
ColumnSpec pct_column(const QString& key, const QString& title)
{
    return ColumnSpec{.key = key, .title = title, .align = RIGHT, .formatter = signed_pct, .updown = true};
}

// COL_1D, COL_RNG and COL_SPARK index this list by position, counted from 0: "1d" is the sixth
// entry, hence 5. Inserting or moving a column ahead of them means changing those constants too,
// or the delegates end up painting the wrong columns. The keys must match the cells set in
// wei_board_rows and the names in hidden_in.
ColumnSpecs board_columns()
{
    return {
        ColumnSpec{QStringLiteral("code"), QStringLiteral("Code")},
        ColumnSpec{QStringLiteral("name"), QStringLiteral("Index")},
        ColumnSpec{QStringLiteral("currency"), QStringLiteral("CCY")},
        ColumnSpec{.key = QStringLiteral("last"), .title = QStringLiteral("Last"), .align = RIGHT, .formatter = price},
        ColumnSpec{.key = QStringLiteral("chg"), .title = QStringLiteral("Chg"), .align = RIGHT, .formatter = signed_change,
                   .updown = true, .updown_key = QStringLiteral("1d")},
        pct_column(QStringLiteral("1d"), QStringLiteral("%1D")),
        pct_column(QStringLiteral("1w"), QStringLiteral("%1W")),
        pct_column(QStringLiteral("1m"), QStringLiteral("%1M")),
        pct_column(QStringLiteral("ytd"), QStringLiteral("%YTD")),
        pct_column(QStringLiteral("ytd_cur"), QStringLiteral("%YTD USD")),
        ColumnSpec{.key = QStringLiteral("vol"), .title = QStringLiteral("Vol 30D"), .align = RIGHT, .formatter = vol_pct},
        ColumnSpec{.key = QStringLiteral("hi"), .title = QStringLiteral("Hi 30D"), .align = RIGHT, .formatter = price},
        ColumnSpec{.key = QStringLiteral("lo"), .title = QStringLiteral("Lo 30D"), .align = RIGHT, .formatter = price},
        ColumnSpec{.key = QStringLiteral("rng"), .title = QStringLiteral("%Rng"), .align = RIGHT, .formatter = range_pct},
        ColumnSpec{.key = QStringLiteral("spark"), .title = QStringLiteral("%1D").arg(WEI_SPARK_DAYS), .formatter = fmt_spark},
        ColumnSpec{QStringLiteral("date"), QStringLiteral("Date")},
    };
}

// Column positions of the board.
constexpr int COL_1D = 5;
constexpr int COL_RNG = 13;
constexpr int COL_SPARK = 14;

ColumnSpecs mover_columns()
{
    return {ColumnSpec{QStringLiteral("code"), QStringLiteral("Code")},
            ColumnSpec{QStringLiteral("region"), QStringLiteral("Region")},
            pct_column(QStringLiteral("1d"), QStringLiteral("%1D"))};
}

ColumnSpecs region_columns()
{
    return {ColumnSpec{QStringLiteral("region"), QStringLiteral("Region")},
            ColumnSpec{.key = QStringLiteral("breadth"), .title = QStringLiteral("Adv"), .align = RIGHT},
            pct_column(QStringLiteral("1d"), QStringLiteral("%1D")), pct_column(QStringLiteral("ytd"), QStringLiteral("%YTD")),
            pct_column(QStringLiteral("ytd_cur"), QStringLiteral("%YTD USD"))};
}

ColumnSpecs fx_columns()
{
    return {ColumnSpec{QStringLiteral("currency"), QStringLiteral("CCY")},
            ColumnSpec{.key = QStringLiteral("spot"), .title = QStringLiteral("vs USD"), .align = RIGHT, .formatter = spot},
            pct_column(QStringLiteral("1d"), QStringLiteral("%1D"))};
}

ColumnSpecs close_columns()
{
    return {ColumnSpec{QStringLiteral("date"), QStringLiteral("Close")},
            ColumnSpec{.key = QStringLiteral("count"), .title = QStringLiteral("Idx"), .align = RIGHT},
            ColumnSpec{QStringLiteral("lag"), QStringLiteral("Lag")}};
}

// The columns a mode hides.
QStringList hidden_in(const QString& mode)
{
    // These are column keys, which set_mode matches against the column specs, so reordering the
    // board does not disturb them. ALL matches neither test and falls through to the empty list,
    // hiding nothing.
    if (mode == QLatin1String("RETURNS"))
        return {QStringLiteral("vol"), QStringLiteral("hi"), QStringLiteral("lo"), QStringLiteral("rng")};
    if (mode == QLatin1String("VOL"))
        return {QStringLiteral("chg"), QStringLiteral("1d"), QStringLiteral("1w"), QStringLiteral("1m"), QStringLiteral("ytd"),
                QStringLiteral("ytd_cur")};
    return {};
}

// A plain unweighted mean. Entries without a return for the window are left out of both the sum
// and the divisor: 1.0, missing and 2.0 give 3.0 / 2 = 1.5, not 1.0. With no return at all the
// result is empty rather than 0.
std::optional<double> mean_of(const QList<IndexEntry>& entries, const QString& window)
{
    double sum = 0;
    int n = 0;
    for (const IndexEntry& e : entries)
        if (const auto v = e.ret(window)) {
            sum += *v;
            ++n;
        }
    return n ? std::optional<double>(sum / n) : std::nullopt;
}

// Takes its values by copy because it sorts them. An even count averages the two middle values: 3,
// -1, 2, 0 sorts to -1, 0, 2, 3 and gives (0 + 2) / 2 = 1.
std::optional<double> median_of(std::vector<double> values)
{
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The text at the right of a region band: advancers over the indices that have a 1-day return,
// then their mean. Returns of 1.0, -0.5 and one missing give 1/2 and a mean of 0.25, so the
// denominator can be smaller than the number of rows in the band.
QString band_stat(const QList<IndexEntry>& entries)
{
    const WeiBreadth b = wei_breadth(entries);
    const std::optional<double> mean = mean_of(entries, QStringLiteral("1d"));
    if (b.total() == 0 || !mean) return QStringLiteral("no data");
    return QStringLiteral("%1/%2 %3%").arg(b.advancing).arg(b.total()).arg(fmt_signed(*mean, 2));
}

// The entry with the highest (or lowest) 1-day return, the first served on a tie.
const IndexEntry* extreme(const QList<IndexEntry>& entries, bool highest)
{
    // The result points into entries and must not outlive that list. Only an entry with a 1-day
    // return is ever stored here, which is what makes dereferencing its return in the comparison
    // below valid.
    const IndexEntry* best = nullptr;
    for (const IndexEntry& e : entries) {
        const auto v = e.ret(QStringLiteral("1d"));
        if (!v) continue;
        if (!best || (highest ? *v > *best->ret(QStringLiteral("1d")) : *v < *best->ret(QStringLiteral("1d")))) best = &e;
    }
    return best;
}

// Accepts the null that extreme returns when no entry has a 1-day return and shows the missing
// text without a colour. An entry with a blank code still shows its return.
StatItem extreme_item(const QString& key, const IndexEntry* e)
{
    if (!e) return {key, MISSING_TEXT};
    const std::optional<double> v = e->ret(QStringLiteral("1d"));
    const QString code = e->code.isEmpty() ? MISSING_TEXT : e->code;
    return {key, QStringLiteral("%1 %2").arg(code, fmt_signed_pct_direct(v)), sign_colour(v)};
}

StatItem signed_item(const QString& key, std::optional<double> v)
{
    if (!v) return {key, MISSING_TEXT};
    return {key, fmt_signed_pct_direct(v), sign_colour(v)};
}

}  // namespace

// Derives the board's figures from one index's closes, oldest first. Each figure has its own
// minimum of data and stays empty below it: one close is enough for high and low, while the change
// and the sparkline need two. Closes of 100, 104, 102 without a last give a change of -2, high
// 104, low 100 and a range position of (102 - 100) / 4 * 100 = 50.
WeiCloseStats wei_close_stats(const std::vector<double>& closes, std::optional<double> last)
{
    WeiCloseStats s;
    const std::size_t n = closes.size();
    if (n == 0) return s;
    if (n >= 2) s.chg = closes[n - 1] - closes[n - 2];
    const auto [lo, hi] = std::minmax_element(closes.begin(), closes.end());
    s.hi = *hi;
    s.lo = *lo;
    // The last from the returns answer wins over the final close. It need not be among the closes,
    // so the range position can leave 0 to 100: with low 100, high 110 and last 111 it is 110.
    const double level = last.value_or(closes.back());
    // When the closes are all equal there is no span to divide by, so the position stays empty.
    if (*hi > *lo) s.rng = (level - *lo) / (*hi - *lo) * 100.0;
    const bool positive = std::all_of(closes.begin(), closes.end(), [](double c) { return c > 0; });
    // A zero or negative close would make the returns between closes meaningless, so one such
    // value leaves volatility empty. Since n closes hold n - 1 returns, a window of n - 1 covers
    // the whole run and the last element is the figure for it; a non-finite result is dropped.
    if (n >= std::size_t(WEI_MIN_VOL_CLOSES) && positive) {
        const studies::OptionalValues v = studies::realized_vol(closes, int(n) - 1);
        if (!v.empty() && v.back() && std::isfinite(*v.back())) s.vol = v.back();
    }
    if (n >= 2) s.spark = closes;
    return s;
}

// Entries without a 1-day return fall into none of the three counts, so "unchanged" means a
// reported move of exactly 0 and not missing data.
WeiBreadth wei_breadth(const QList<IndexEntry>& entries)
{
    WeiBreadth b;
    for (const IndexEntry& e : entries) {
        const auto v = e.ret(QStringLiteral("1d"));
        if (!v) continue;
        if (*v > 0)
            ++b.advancing;
        else if (*v < 0)
            ++b.declining;
        else
            ++b.unchanged;
    }
    return b;
}

// Bands appear in the order their region is first served, and entries keep their order within a
// band: Europe, Asia, Europe gives Europe with two entries, then Asia with one. Blank or
// whitespace-only regions share one band under the missing text. Other names are compared as they
// stand, so a difference in case or spacing makes a separate band.
QList<std::pair<QString, QList<IndexEntry>>> wei_regions(const QList<IndexEntry>& entries)
{
    QList<std::pair<QString, QList<IndexEntry>>> bands;
    for (const IndexEntry& e : entries) {
        const QString region = e.region.trimmed().isEmpty() ? MISSING_TEXT : e.region;
        auto it = std::find_if(bands.begin(), bands.end(), [&](const auto& b) { return b.first == region; });
        if (it == bands.end())
            bands.push_back({region, {e}});
        else
            it->second.push_back(e);
    }
    return bands;
}

// Gives an empty string when the index has no security id or no code, or when the command cannot
// be formatted. Both callers then leave the command cell out of the row instead of storing an
// empty one.
QString wei_command(const IndexEntry& entry)
{
    if (!entry.security_id || entry.code.isEmpty()) return {};
    return format_command(entry.code, QStringLiteral("INDX"), QStringLiteral("GP")).value_or(QString());
}

// Emits a section row per region followed by its indices, joining the closes to the returns by
// index code. The closes pointer may be null, as it is until that answer arrives, and the board is
// then built from the returns alone.
BoardEntries wei_board_rows(const IndexReturns& returns, const IndexClosesBoard* closes)
{
    BoardEntries rows;
    for (const auto& [region, entries] : wei_regions(returns.indices)) {
        rows.push_back(SectionRow{region.toUpper(), band_stat(entries)});
        for (const IndexEntry& e : entries) {
            BoardRow row{{QStringLiteral("code"), e.code},
                         {QStringLiteral("name"), e.name},
                         {QStringLiteral("currency"), e.currency},
                         {QStringLiteral("last"), opt(e.last)},
                         {QStringLiteral("date"), e.date.isEmpty() ? MISSING_TEXT : e.date}};
            for (auto it = e.returns.constBegin(); it != e.returns.constEnd(); ++it) row.set(it.key(), opt(it.value()));
            const IndexCloses* c = closes ? closes->find(e.code) : nullptr;
            // An index without closes goes through with an empty vector, which leaves every
            // derived figure empty. Change, volatility, high, low and range are therefore blank
            // even when the index has a last.
            const WeiCloseStats s = wei_close_stats(c ? c->closes : std::vector<double>{}, e.last);
            row.set(QStringLiteral("chg"), opt(s.chg));
            row.set(QStringLiteral("vol"), opt(s.vol));
            row.set(QStringLiteral("hi"), opt(s.hi));
            row.set(QStringLiteral("lo"), opt(s.lo));
            row.set(QStringLiteral("rng"), opt(s.rng));
            QVariantList spark;
            for (double v : s.spark) spark << v;
            row.set(QStringLiteral("spark"), spark);
            const QString command = wei_command(e);
            if (!command.isEmpty()) row.set(QStringLiteral("command"), command);
            rows.push_back(row);
        }
    }
    return rows;
}

// Leaders are read from the front of a descending sort and laggards from its back, worst first:
// returns of 2, -1 and 0.5 list as 2, 0.5, -1 and as -1, 0.5, 2. On a short board an index can
// thus stand in both tables. Tied leaders keep the served order, while tied laggards appear in
// reverse.
BoardEntries wei_movers(const QList<IndexEntry>& entries, bool leaders)
{
    QList<IndexEntry> moved;
    for (const IndexEntry& e : entries)
        if (e.ret(QStringLiteral("1d"))) moved.push_back(e);
    // The comparison dereferences the 1-day return unchecked; this relies on the loop above having
    // kept only entries that have one.
    std::stable_sort(moved.begin(), moved.end(), [](const IndexEntry& a, const IndexEntry& b) {
        return *a.ret(QStringLiteral("1d")) > *b.ret(QStringLiteral("1d"));
    });
    QList<IndexEntry> picked;
    if (leaders)
        picked = moved.mid(0, WEI_MOVERS);
    else
        for (qsizetype i = moved.size() - 1; i >= 0 && picked.size() < WEI_MOVERS; --i) picked.push_back(moved.at(i));
    BoardEntries rows;
    for (const IndexEntry& e : picked) {
        BoardRow row{{QStringLiteral("code"), e.code},
                     {QStringLiteral("region"), e.region.trimmed().isEmpty() ? MISSING_TEXT : e.region},
                     {QStringLiteral("1d"), opt(e.ret(QStringLiteral("1d")))}};
        const QString command = wei_command(e);
        if (!command.isEmpty()) row.set(QStringLiteral("command"), command);
        rows.push_back(row);
    }
    return rows;
}

// Uses the same bands as the board, so both show regions in the same order. Each mean covers only
// the members that have that window, so the figures in one row may rest on different numbers of
// indices. Without 1-day returns the breadth cell is left empty instead of reading 0/0.
BoardEntries wei_region_summary(const QList<IndexEntry>& entries)
{
    BoardEntries rows;
    for (const auto& [region, members] : wei_regions(entries)) {
        const WeiBreadth b = wei_breadth(members);
        rows.push_back(BoardRow{
            {QStringLiteral("region"), region},
            {QStringLiteral("breadth"), b.total() ? QVariant(QStringLiteral("%1/%2").arg(b.advancing).arg(b.total())) : QVariant()},
            {QStringLiteral("1d"), opt(mean_of(members, QStringLiteral("1d")))},
            {QStringLiteral("ytd"), opt(mean_of(members, QStringLiteral("ytd")))},
            {QStringLiteral("ytd_cur"), opt(mean_of(members, QStringLiteral("ytd_cur")))}});
    }
    return rows;
}

// Counts indices by the date of their last close. Using day numbers as map keys sorts the dates,
// and walking the map backwards puts the newest first. The lag is in calendar days, so a close
// three days before the as-of date reads −3d, weekend or not, and a close on or after it reads
// "latest". Entries whose date cannot be read are gathered in one final row; without a readable
// as-of date the dated rows show no lag.
BoardEntries wei_last_close(const IndexReturns& returns)
{
    std::map<long long, int> dated;  // day number to count
    int undated = 0;
    for (const IndexEntry& e : returns.indices) {
        const std::optional<long long> day = iso_date_days(e.date);
        if (day)
            ++dated[*day];
        else
            ++undated;
    }
    const std::optional<long long> asof = iso_date_days(returns.asof);
    BoardEntries rows;
    for (auto it = dated.rbegin(); it != dated.rend(); ++it) {
        QString lag = MISSING_TEXT;
        if (asof)
            lag = it->first >= *asof ? QStringLiteral("latest") : QStringLiteral("\u2212%1d").arg(*asof - it->first);
        rows.push_back(BoardRow{{QStringLiteral("date"), iso_day_text(it->first)},
                                {QStringLiteral("count"), it->second},
                                {QStringLiteral("lag"), lag}});
    }
    if (undated)
        rows.push_back(BoardRow{{QStringLiteral("date"), MISSING_TEXT},
                                {QStringLiteral("count"), undated},
                                {QStringLiteral("lag"), QStringLiteral("no data")}});
    return rows;
}

BoardEntries wei_currency_rows(const FxReturns& fx)
{
    BoardEntries rows;
    for (const FxRow& r : fx.currencies)
        rows.push_back(BoardRow{{QStringLiteral("currency"), r.currency},
                                {QStringLiteral("spot"), opt(r.spot)},
                                {QStringLiteral("1d"), opt(r.change(QStringLiteral("1d")))}});
    return rows;
}

// The fx pointer may be null, which only blanks the fx basis item. An index counts as having data
// once it has a last, while breadth, averages and extremes need a return, so the breadth counts
// can add up to less than the first number of the indices item.
StatItems wei_ribbon(const IndexReturns& returns, const FxReturns* fx)
{
    const QList<IndexEntry>& all = returns.indices;
    const qsizetype live = std::count_if(all.begin(), all.end(), [](const IndexEntry& e) { return e.last.has_value(); });
    const WeiBreadth b = wei_breadth(all);
    std::vector<double> day;
    for (const IndexEntry& e : all)
        if (const auto v = e.ret(QStringLiteral("1d"))) day.push_back(*v);
    StatItems items;
    items.push_back({QStringLiteral("as of"), returns.asof.isEmpty() ? MISSING_TEXT : returns.asof});
    items.push_back({QStringLiteral("indices"), QStringLiteral("%1/%2 with data").arg(live).arg(all.size())});
    items.push_back({QStringLiteral("breadth"),
                     QStringLiteral("%1 adv / %2 dec / %3").arg(b.advancing).arg(b.declining).arg(b.unchanged)});
    items.push_back(signed_item(QStringLiteral("avg %1D"), mean_of(all, QStringLiteral("1d"))));
    items.push_back(signed_item(QStringLiteral("median %1D"), median_of(day)));
    items.push_back(signed_item(QStringLiteral("avg %YTD"), mean_of(all, QStringLiteral("ytd"))));
    items.push_back(signed_item(QStringLiteral("avg %YTD USD"), mean_of(all, QStringLiteral("ytd_cur"))));
    items.push_back(extreme_item(QStringLiteral("best 1D"), extreme(all, true)));
    items.push_back(extreme_item(QStringLiteral("worst 1D"), extreme(all, false)));
    items.push_back({QStringLiteral("fx basis"),
                     fx ? QStringLiteral("ECB %1").arg(fx->date.isEmpty() ? MISSING_TEXT : fx->date) : MISSING_TEXT});
    return items;
}

// These strings are at once the button texts, the values of mode_ and the names hidden_in compares
// with, so renaming one means changing it in each place.
const QStringList& WeiPanel::MODES()
{
    static const QStringList modes = {QStringLiteral("ALL"), QStringLiteral("RETURNS"), QStringLiteral("VOL")};
    return modes;
}

const QString WeiPanel::FOOTNOTE = QStringLiteral(
    "region bands carry their own breadth · the %1D bar scales to the board's largest move, %Rng to the index's own "
    "30-day hi-lo · %YTD USD restates both YTD anchors through the stored ECB rates, so the gap to %YTD is what the "
    "currency did · every figure is stored end-of-day data, zero provider quota · double-click a row — on the board "
    "or in the movers — to chart the index · Ctrl+E exports the whole board, including the columns the current mode "
    "hides");

// The order of construction matters: the board view and all five rail blocks must exist before
// set_mode runs, because it ends in fit_rail, which reads their widths. The models, timer and
// widgets are owned through their Qt parents.
WeiPanel::WeiPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    frame_ = begin_panel(this, QStringLiteral("WEI — World Equity Indices"));
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());
    auto [group, buttons] = make_button_group(this, MODES(), {.checked = QStringLiteral("RETURNS")});
    mode_group_ = group;
    mode_group_->setObjectName(QStringLiteral("mode_group"));
    for (ElidedButton* b : buttons) {
        // Wide enough for the label in the bold face of the checked state.
        QFont bold = b->font();
        bold.setBold(true);
        b->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(b->text()) + 24);
        frame_.toolbar->addWidget(b);
    }
    auto* reload_button = ::reload_button(this);
    frame_.toolbar->addWidget(reload_button);

    // The scroll page is placed in the panel first and the board made inside it, so the board
    // is styled where it lives (a widget moved into place is styled again with all it holds).
    // In a narrow dock the board scrolls sideways instead of widening the panel.
    auto* board_scroll = new QScrollArea;
    board_scroll->setFrameShape(QFrame::NoFrame);
    board_scroll->setWidgetResizable(true);
    board_scroll->setMinimumWidth(240);
    frame_.add_board(board_scroll, 4);
    auto* board_host = new QWidget;
    board_scroll->setWidget(board_host);
    board_host->setAutoFillBackground(false);
    board_scroll->viewport()->setAutoFillBackground(false);
    auto* board_row = new QHBoxLayout(board_host);
    board_row->setContentsMargins(0, 0, 0, 0);

    board_model_ = new BoardModel(board_columns(), this);
    board_model_->setObjectName(QStringLiteral("board_model"));
    board_view_ = make_table_view(board_model_,
                                  {.max_width = WEI_BOARD_MAX_WIDTH, .export_panel = this, .parent = board_host});
    board_view_->setObjectName(QStringLiteral("board_view"));
    board_row->addWidget(board_view_, 0, Qt::AlignLeft);
    board_view_->setItemDelegateForColumn(COL_1D, new ValueBarDelegate(board_view_));
    board_view_->setItemDelegateForColumn(
        COL_RNG, new RangeBarDelegate(board_view_, {.bounds = std::pair{0.0, 100.0}, .width = std::nullopt}));
    board_view_->setItemDelegateForColumn(COL_SPARK, new SparklineDelegate(board_view_));
    install_double_click_drill(board_view_, this);

    leaders_model_ = new BoardModel(mover_columns(), this);
    leaders_model_->setObjectName(QStringLiteral("leaders_model"));
    laggards_model_ = new BoardModel(mover_columns(), this);
    laggards_model_->setObjectName(QStringLiteral("laggards_model"));
    regions_model_ = new BoardModel(region_columns(), this);
    regions_model_->setObjectName(QStringLiteral("regions_model"));
    fx_model_ = new BoardModel(fx_columns(), this);
    fx_model_->setObjectName(QStringLiteral("currency_model"));
    close_model_ = new BoardModel(close_columns(), this);
    close_model_->setObjectName(QStringLiteral("close_model"));

    // The rail's column is in the panel before its blocks join it, and each block is made in
    // the rail and its table in its block: nothing is styled again on its way into place.
    auto* rail_column = new QWidget;
    // A rail that gives way to the board (it scrolls) before the board drops under half the row.
    rail_area_ = frame_.add_rail(rail_column);
    auto* rail_blocks = new QVBoxLayout(rail_column);
    rail_blocks->setContentsMargins(0, 0, 0, 0);
    rail_blocks->setSpacing(12);
    auto* rail_host = new QWidget(rail_column);
    rail_grid_ = new QGridLayout(rail_host);
    rail_grid_->setContentsMargins(0, 0, 0, 0);
    rail_grid_->setHorizontalSpacing(16);
    rail_grid_->setVerticalSpacing(12);
    rail_blocks->addWidget(rail_host);
    rail_blocks->addStretch(1);

    // Makes one titled block with its table and appends both to the member lists. arrange_rail and
    // fit_rail address the blocks by the order of these calls: 0 leaders, 1 laggards, 2 regions, 3
    // currencies, 4 close dates. A block added or moved here needs its place in the paired layout
    // adjusted as well.
    const auto side_view = [this, rail_host](const QString& title, BoardModel* model) {
        SectionBox* box = side_block_in(title, rail_host);
        QTableView* v = make_table_view(model, {.export_panel = this, .fit_height = true, .parent = side_host(box)});
        add_to_side_block(box, v);
        install_double_click_drill(v, this);
        side_views_.push_back(v);
        rail_boxes_.push_back(box);
        return std::pair{box, v};
    };
    QTableView* leaders = side_view(QStringLiteral("Leaders 1D"), leaders_model_).second;
    QTableView* laggards = side_view(QStringLiteral("Laggards 1D"), laggards_model_).second;
    install_group_hug({leaders, laggards});
    side_view(QStringLiteral("Region summary"), regions_model_);
    SectionBox* fx_box = side_view(QStringLiteral("CCY vs USD"), fx_model_).first;
    // The note sits in the currency block so that a failed currency request is explained beside
    // the table it affects; it stays hidden until then.
    fx_note_ = footnote_strip(QString(), side_host(fx_box));
    fx_note_->setObjectName(QStringLiteral("fx_note"));
    fx_note_->hide();
    add_to_side_block(fx_box, fx_note_);
    side_view(QStringLiteral("Last close"), close_model_);
    arrange_rail(true);
    status_ = end_panel(frame_, FOOTNOTE);

    set_mode(QStringLiteral("RETURNS"));
    connect(mode_group_, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton* b) { set_mode(static_cast<ElidedButton*>(b)->text()); });
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("timer"));
    timer_->setInterval(WEI_REFRESH_MS);
    connect(timer_, &QTimer::timeout, this, [this] { reload(); });
    timer_->start();
}

QLabel* WeiPanel::status_label() const { return status_; }

// The timer is stopped first, so it cannot start another reload once the panel has been detached.
void WeiPanel::detach()
{
    timer_->stop();
    Panel::detach();
}

void WeiPanel::arrange_rail(bool paired)
{
    // rail_paired_ holds no value before the first call, so that call always places the blocks.
    // Later calls that ask for the current layout return here, which keeps frequent resizes and
    // renders from rebuilding the grid.
    if (rail_paired_ && *rail_paired_ == paired) return;
    rail_paired_ = paired;
    // Removing a widget from a layout neither deletes nor reparents it, so the blocks remain
    // children of the rail and can be placed in new cells.
    for (QWidget* box : rail_boxes_) rail_grid_->removeWidget(box);
    const Qt::Alignment top_left = Qt::AlignLeft | Qt::AlignTop;
    if (paired) {
        // Leaders beside laggards; the region summary; the currencies beside the close dates.
        rail_grid_->addWidget(rail_boxes_[0], 0, 0, top_left);
        rail_grid_->addWidget(rail_boxes_[1], 0, 1, top_left);
        rail_grid_->addWidget(rail_boxes_[2], 1, 0, 1, 2, top_left);
        rail_grid_->addWidget(rail_boxes_[3], 2, 0, top_left);
        rail_grid_->addWidget(rail_boxes_[4], 2, 1, top_left);
    } else {
        for (int i = 0; i < rail_boxes_.size(); ++i) rail_grid_->addWidget(rail_boxes_[i], i, 0, top_left);
    }
    // The spare width goes to the last column in use, which keeps the blocks packed to the left in
    // both layouts.
    rail_grid_->setColumnStretch(0, paired ? 0 : 1);
    rail_grid_->setColumnStretch(1, paired ? 1 : 0);
}

void WeiPanel::fit_rail()
{
    // The board keeps its width first: the rail pairs its blocks only where both fit beside it.
    const int pair = std::max(rail_boxes_[0]->sizeHint().width() + 16 + rail_boxes_[1]->sizeHint().width(),
                              rail_boxes_[3]->sizeHint().width() + 16 + rail_boxes_[4]->sizeHint().width());
    arrange_rail(width() >= board_view_->width() + 16 + pair + 32);
    // The side tables show every row; a rail short of height scrolls instead.
    for (QTableView* v : side_views_) v->setMinimumHeight(v->sizeHint().height());
}

void WeiPanel::resizeEvent(QResizeEvent* event)
{
    Panel::resizeEvent(event);
    fit_rail();
}

// Ignores names outside MODES, so mode_ always holds a known one. Hiding works on the view only:
// the model keeps its columns and needs no new rows.
void WeiPanel::set_mode(const QString& mode)
{
    if (!MODES().contains(mode)) return;
    mode_ = mode;
    const QStringList hidden = hidden_in(mode);
    const ColumnSpecs& specs = board_model_->column_specs();
    for (int c = 0; c < specs.size(); ++c) board_view_->setColumnHidden(c, hidden.contains(specs.at(c).key));
    // This keeps the buttons right when the mode is set from code. It cannot loop back, since
    // setChecked does not emit the buttonClicked signal that calls this method.
    for (QAbstractButton* b : mode_group_->buttons()) b->setChecked(static_cast<ElidedButton*>(b)->text() == mode);
    // The visible columns have changed, so their widths are fitted again before fit_rail compares
    // the board's width with the room left.
    if (const HugOperation hug = hug_columns(board_view_)) hug();
    fit_rail();
}

// The stored answers, errors and note are cleared before the requests go out, so a render cannot
// combine figures from two refreshes. The three requests do not wait for each other, and one
// failing leaves the others to fill their parts.
void WeiPanel::refresh()
{
    returns_.reset();
    closes_.reset();
    fx_.reset();
    errors_.clear();
    fx_note_->hide();
    show_status(QStringLiteral("loading…"));
    api().get(
        *this, QStringLiteral("/v1/indices/returns"), {},
        [this](const Json& a) {
            // An answer of the wrong shape takes the same path as a failed request and is never
            // parsed, so returns_ stays empty.
            if (!rows_keyed(a, "indices", "code")) return fail(QStringLiteral("returns"), QStringLiteral("malformed index board"));
            returns_ = read_index_returns(a);
            render(RETURNS);
        },
        [this](const ApiError& e) { fail(QStringLiteral("returns"), e.text()); });
    api().get(
        *this, QStringLiteral("/v1/indices/board/closes"), {{QStringLiteral("days"), WEI_SPARK_DAYS}},
        [this](const Json& a) {
            if (!rows_keyed(a, "indices", "code")) return fail(QStringLiteral("closes"), QStringLiteral("malformed closes board"));
            closes_ = read_index_closes(a);
            render(CLOSES);
        },
        [this](const ApiError& e) { fail(QStringLiteral("closes"), e.text()); });
    api().get(
        *this, QStringLiteral("/v1/fx/returns"), {{QStringLiteral("base"), QStringLiteral("USD")}},
        [this](const Json& a) {
            if (!rows_keyed(a, "currencies", "currency")) {
                fx_note_->setText(QStringLiteral("malformed currency board"));
                fx_note_->show();
                return fail(QStringLiteral("fx"), QStringLiteral("malformed currency board"));
            }
            fx_ = read_fx_returns(a);
            fx_note_->hide();
            render(FX);
        },
        [this](const ApiError& e) {
            fx_note_->setText(e.text());
            fx_note_->show();
            fail(QStringLiteral("fx"), e.text());
        });
}

// Errors collect until the next refresh, so the status line can name several failed parts at once.
// The render is forced because the failure has to show even if the index returns never arrive.
void WeiPanel::fail(const QString& part, const QString& text)
{
    errors_ << QStringLiteral("%1: %2").arg(part, text);
    render(ALL_PARTS, true);
}

void WeiPanel::render(int parts, bool forced)
{
    // The currency table does not depend on the index returns, so it is filled before the check
    // that may end the render.
    if (fx_ && (parts & FX)) fx_model_->set_rows(wei_currency_rows(*fx_));
    // Closes or currencies that arrive first stop here and wait in their members; the render that
    // follows the returns then picks them up. A forced render goes on with an empty board, so its
    // counts read 0/0.
    if (!returns_ && !forced) return;
    const IndexReturns shown = returns_.value_or(IndexReturns{});
    if (parts & (RETURNS | CLOSES)) board_model_->set_rows(wei_board_rows(shown, closes_ ? &*closes_ : nullptr));
    if (parts & RETURNS) {
        leaders_model_->set_rows(wei_movers(shown.indices, true));
        laggards_model_->set_rows(wei_movers(shown.indices, false));
        regions_model_->set_rows(wei_region_summary(shown.indices));
        close_model_->set_rows(wei_last_close(shown));
    }
    // The ribbon also names the currency answer's date, so it is rebuilt for that answer as well
    // as for the returns.
    if (parts & (RETURNS | FX)) frame_.set_stats(wei_ribbon(shown, fx_ ? &*fx_ : nullptr));

    const qsizetype live = std::count_if(shown.indices.begin(), shown.indices.end(),
                                         [](const IndexEntry& e) { return e.last.has_value(); });
    QStringList pieces{QStringLiteral("%1/%2 indices with data").arg(live).arg(shown.indices.size())};
    if (closes_) {
        // Two closes are the same minimum wei_close_stats sets for a sparkline, so this counts
        // series long enough to be drawn.
        const qsizetype k = std::count_if(closes_->indices.begin(), closes_->indices.end(),
                                          [](const IndexCloses& c) { return c.closes.size() >= 2; });
        pieces << QStringLiteral("%1 sparklines (30d)").arg(k);
    }
    pieces << errors_;
    show_status(pieces.join(SEP), !errors_.isEmpty());
    // After the tables' deferred re-hug.
    QTimer::singleShot(0, this, [this] { fit_rail(); });
}

}  // namespace functions::markets
