/*
 * Computes the figures that stand beside the chart and lays them out as titled blocks above a
 * table of the newest bars. Free functions turn a list of bars, oldest first, into entries of
 * label, text and colour. ChartRail creates its widgets once, after which refill_blocks writes
 * entries into the labels and refill_table replaces the table's rows; the two calls are
 * independent. Session and technical entries are cached against a copy of the bars, while range
 * and returns entries are computed on each daily refill because they also use fundamentals, index
 * returns and metadata.
 */
#include "functions/charting/chart_rail.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>

#include <cmath>

#include "analytics/studies.h"
#include "core/palette.h"
#include "widgets/board_model.h"
#include "core/formatters.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"

namespace functions::charting {
namespace chart_rail {

namespace {

using studies::OptionalValues;

// A missing value, a NaN and an infinity all give the placeholder, so no "nan" reaches a label.
QString fixed(std::optional<double> v, int decimals)
{
    if (!v || !std::isfinite(*v)) return MISSING_TEXT;
    return fmt_fixed(*v, decimals, false);
}

// The newest value of a study. An empty series and one whose last value is unset both give no
// value, so callers need one test only.
std::optional<double> last_of(const OptionalValues& values)
{
    return values.empty() ? std::nullopt : values.back();
}

std::vector<double> closes_of(const Candles& bars)
{
    std::vector<double> out;
    out.reserve(bars.size());
    for (const Candle& c : bars) out.push_back(c.close);
    return out;
}

// Text and colour come from the same value, so they cannot disagree about its sign.
KvEntry signed_pct(const QString& key, std::optional<double> v)
{
    return {key, fmt_signed_pct_direct(v), sign_colour(v)};
}

}  // namespace

// Without bars every value stays unset and the entries still come out complete, so the block keeps
// its rows.
KvEntries session_entries(const Candles& bars)
{
    std::optional<double> open, high, low, close, volume, turnover_value;
    if (!bars.empty()) {
        const Candle& n = bars.back();
        open = n.open;
        high = n.high;
        low = n.low;
        close = n.close;
        volume = n.volume;
        turnover_value = turnover(n);
    }
    // Takes the whole list and not just the newest bar, because a change needs the bar before it.
    const auto [chg, chg_pct] = change(bars);
    return {
        {QStringLiteral("Open"), fmt_price(open)},
        {QStringLiteral("High"), fmt_price(high)},
        {QStringLiteral("Low"), fmt_price(low)},
        {QStringLiteral("Close"), fmt_price(close), AMBER},
        {QStringLiteral("Chg"), fmt_signed(chg, 2), sign_colour(chg)},
        signed_pct(QStringLiteral("Chg%"), chg_pct),
        {QStringLiteral("Volume"), fmt_int(volume)},
        {QStringLiteral("Turnover"), fmt_abbrev(turnover_value)},
    };
}

// Joins figures from the bars with two from the fundamentals; a null metrics pointer leaves Beta
// and Shares out without a value and touches nothing else.
KvEntries range_entries(const Candles& bars, const MetricsSnapshot* metrics)
{
    std::optional<double> hi, lo;
    // A history that does not span 366 days gets no 52-week figures, where the extremes of a
    // shorter one would mislead; both "% off" rows then have no value either.
    if (spans(bars, 366)) std::tie(hi, lo) = extremes(window(bars, 366));
    // Plain doubles with a flag: GCC's -O3 flow analysis misreads an optional captured here.
    const bool has_close = !bars.empty();
    const double close = has_close ? bars.back().close : 0.0;
    // Distance of the last close from a level in percent: a close of 90 against a high of 120
    // gives (90 / 120 − 1) × 100 = −25. A level of zero would divide by zero and gives no value.
    auto off = [&](std::optional<double> level) -> std::optional<double> {
        if (!has_close || !level || *level == 0.0) return std::nullopt;
        return (close / *level - 1.0) * 100.0;
    };
    // Three parallel lists with one element per bar, as the ATR reads high, low and close at the
    // same index.
    std::vector<double> highs, lows, closes;
    for (const Candle& c : bars) {
        highs.push_back(c.high);
        lows.push_back(c.low);
        closes.push_back(c.close);
    }
    const std::optional<double> atr14 = last_of(studies::atr(highs, lows, closes, 14));
    const std::optional<double> beta = metrics ? metrics->metric(QStringLiteral("beta")) : std::nullopt;
    const std::optional<double> shares =
        metrics ? metrics->metric(QStringLiteral("shares_outstanding")) : std::nullopt;
    return {
        {QStringLiteral("52w high"), fmt_price(hi)},
        {QStringLiteral("52w low"), fmt_price(lo)},
        signed_pct(QStringLiteral("% off high"), off(hi)),
        signed_pct(QStringLiteral("% off low"), off(lo)),
        {QStringLiteral("ATR 14"), fmt_price(atr14)},
        {QStringLiteral("Avg vol 30d"), fmt_abbrev(average_volume(window(bars, 30)))},
        {QStringLiteral("Beta"), fixed(beta, 2)},
        {QStringLiteral("Shares out"), fmt_abbrev(shares)},
    };
}

// The number of entries varies: index rows are added only when the exchange's market is known and
// the index answer is there, up to MAX_INDEX_ROWS.
KvEntries returns_entries(const Candles& bars, const MetricsSnapshot* metrics, const IndexReturns* indices,
                          const Json* meta, const QString& exchange)
{
    // Kept in a variable because the index rows below subtract from the same figure that the YTD
    // row shows.
    const std::optional<double> ytd = ytd_return(bars);
    KvEntries out = {
        signed_pct(QStringLiteral("1W"), window_return(bars, 7)),
        signed_pct(QStringLiteral("1M"), window_return(bars, 31)),
        signed_pct(QStringLiteral("3M"), window_return(bars, 92)),
        signed_pct(QStringLiteral("YTD"), ytd),
        signed_pct(QStringLiteral("1Y"), window_return(bars, 366)),
        signed_pct(QStringLiteral("3Y ann."), annualized(bars, 1098)),
    };
    const std::optional<QString> market = market_of_exchange(meta, exchange);
    if (market && indices) {
        int rows = 0;
        for (const IndexEntry& e : indices->indices) {
            // Counts the rows added and not the entries looked at, so indices of other countries
            // do not use up the limit.
            if (rows == MAX_INDEX_ROWS) break;
            if (e.country != *market) continue;
            const std::optional<double> theirs = e.ret(QStringLiteral("ytd"));
            std::optional<double> diff;
            // The difference of two returns in points: 12.5 here and 8.0 for the index give +4.5.
            // If either is missing the row still appears, without a value.
            if (ytd.has_value() && theirs.has_value()) diff = ytd.value() - theirs.value();
            out.push_back(signed_pct(QStringLiteral("vs %1 YTD").arg(e.code), diff));
            ++rows;
        }
    }
    const std::optional<double> yield = metrics ? metrics->metric(QStringLiteral("dividend_yield")) : std::nullopt;
    out.push_back({QStringLiteral("Div yield"), fmt_pct(yield, 1)});
    return out;
}

// Works on closes alone. Each study runs over the whole series though only its last value is
// shown, which is why ChartRail caches the result.
KvEntries technical_entries(const Candles& bars)
{
    const std::vector<double> closes = closes_of(bars);
    const bool has_close = !closes.empty();
    const double close = has_close ? closes.back() : 0.0;
    auto average = [&](const QString& key, int n) -> KvEntry {
        const std::optional<double> v = last_of(studies::sma(closes, n));
        QString colour = WHITE;
        // Compares the newest close with its average; a close equal to the average counts as up.
        // Without an average the text stays white.
        if (v && has_close) colour = close >= *v ? UP_GREEN : DOWN_RED;
        return {key, fmt_price(v), colour};
    };
    const studies::Bands bands = studies::bollinger(closes, 20, 2.0);
    const std::optional<double> macd_line = last_of(studies::macd(closes, 12, 26, 9).line);
    const std::optional<double> vol = last_of(studies::realized_vol(closes, 30, 252));
    return {
        average(QStringLiteral("SMA 20"), 20),
        average(QStringLiteral("SMA 50"), 50),
        average(QStringLiteral("SMA 200"), 200),
        {QStringLiteral("RSI 14"), fixed(last_of(studies::rsi(closes, 14)), 1)},
        {QStringLiteral("MACD"), fmt_signed(macd_line, 2), sign_colour(macd_line)},
        {QStringLiteral("Boll upper"), fmt_price(last_of(bands.upper))},
        {QStringLiteral("Boll lower"), fmt_price(last_of(bands.lower))},
        {QStringLiteral("Realized σ 30d"), fmt_pct(vol, 1)},
    };
}

// Newest bar first. With 100 bars the loop runs from index 99 down to 100 − RECENT_BARS; a list
// shorter than that stops at index 0.
BoardEntries recent_rows(const Candles& bars)
{
    BoardEntries rows;
    const int n = int(bars.size());
    for (int i = n - 1; i >= 0 && i >= n - RECENT_BARS; --i) {
        const Candle& c = bars[std::size_t(i)];
        QVariant chg;
        // The bar before is read from the full list, so the table's last row has a change too
        // whenever an older bar exists. From 50 to 51 gives 2.0; the very first bar, or one after
        // a close of zero or less, keeps an invalid variant.
        if (i > 0 && bars[std::size_t(i - 1)].close > 0)
            chg = (c.close / bars[std::size_t(i - 1)].close - 1.0) * 100.0;
        rows.push_back(BoardRow{{QStringLiteral("date"), c.day},
                                {QStringLiteral("open"), c.open},
                                {QStringLiteral("high"), c.high},
                                {QStringLiteral("low"), c.low},
                                {QStringLiteral("close"), c.close},
                                {QStringLiteral("chg"), chg},
                                {QStringLiteral("volume"), c.volume}});
    }
    return rows;
}

// The keys must match those recent_rows writes. The order matters as well: "chg" stands at index
// 5, where ChartRail installs the bar delegate.
ColumnSpecs recent_columns(bool intraday)
{
    const CellFormatter price = [](const QVariant& v) { return fmt_price(v); };
    const ColourHook dim = [](const QVariant&) { return QVariant(DIM_TEXT); };
    return {
        ColumnSpec{.key = QStringLiteral("date"), .title = intraday ? QStringLiteral("Time") : QStringLiteral("Date")},
        ColumnSpec{.key = QStringLiteral("open"), .title = QStringLiteral("Open"), .align = QStringLiteral("right"),
                   .formatter = price, .foreground = dim},
        ColumnSpec{.key = QStringLiteral("high"), .title = QStringLiteral("High"), .align = QStringLiteral("right"),
                   .formatter = price, .foreground = dim},
        ColumnSpec{.key = QStringLiteral("low"), .title = QStringLiteral("Low"), .align = QStringLiteral("right"),
                   .formatter = price, .foreground = dim},
        ColumnSpec{.key = QStringLiteral("close"), .title = QStringLiteral("Close"), .align = QStringLiteral("right"),
                   .formatter = price},
        ColumnSpec{.key = QStringLiteral("chg"), .title = QStringLiteral("Chg%"), .align = QStringLiteral("right"),
                   .formatter = [](const QVariant& v) { return fmt_signed_pct_direct(v); }, .updown = true},
        ColumnSpec{.key = QStringLiteral("volume"), .title = QStringLiteral("Volume"), .align = QStringLiteral("right"),
                   .formatter = [](const QVariant& v) { return fmt_int(v); }, .foreground = dim},
    };
}

}  // namespace chart_rail

namespace {

// The recent-bars table at its own (hugged) width, scrolling sideways when the rail is
// narrower: the blocks above keep the rail's width, and the table keeps all twelve rows.
// Built empty in its place; the view, built inside the viewport, comes with set_view.
class SidewaysScroller : public QScrollArea {
public:
    explicit SidewaysScroller(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The fixed vertical policy makes the layout take the height from sizeHint, so follow()
        // has to announce each change of it.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // The view becomes the scroll area's widget first, since eventFilter and follow() do nothing
    // useful without widget(). The scroll area owns the view from then on.
    void set_view(QTableView* view)
    {
        setWidget(view);
        // The view's new size hints reach its parent, the viewport, as a layout request.
        viewport()->installEventFilter(this);
        view->installEventFilter(this);
    }
    // Height of the rows plus the scroll bar when it is needed: rows of 240 and a bar of 12 give
    // 252. Before set_view there is no view to measure, so the base hint serves.
    QSize sizeHint() const override
    {
        if (!widget()) return QScrollArea::sizeHint();
        const QSize view = view_size();
        return {view.width(), view.height() + (bar_ ? bar_height() : 0)};
    }
    // A minimum width of 0 lets the rail get narrower than the table, while the full height keeps
    // its rows from being cut off.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    // Only watches: the event goes on to the base class whether or not it caused a new
    // measurement.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (widget() && ((watched == viewport() && event->type() == QEvent::LayoutRequest) ||
                         (watched == widget() && event->type() == QEvent::Resize)))
            follow();
        return QScrollArea::eventFilter(watched, event);
    }
    // The width decides whether the bar is needed, so each resize measures again.
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        if (widget()) follow();
    }

private:
    // The view's preferred size within its own limits (the width is fixed to its columns).
    QSize view_size() const
    {
        const QWidget* view = widget();
        // The maximum is applied last and wins if the limits conflict.
        return view->sizeHint().expandedTo(view->minimumSize()).boundedTo(view->maximumSize());
    }
    // The hint is used and not the bar's present height, so it also answers while the bar is
    // hidden.
    int bar_height() const { return horizontalScrollBar()->sizeHint().height(); }
    void follow()
    {
        // The bar shows under the rows, never over the last one.
        bar_ = width() < view_size().width();
        // Announces a hint only when it differs from the last one. updateGeometry can lead to a
        // new layout and so to another resize and another call of this method; the comparison ends
        // that circle.
        if (sizeHint() != told_) {
            told_ = sizeHint();
            updateGeometry();
        }
    }
    bool bar_ = false;
    QSize told_;
};

}  // namespace

// Makes all four blocks in both modes, so the label lists are filled either way and the mode only
// decides placement and visibility.
ChartRail::ChartRail(bool intraday, QWidget* parent) : QWidget(parent), intraday_(intraday)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);

    std::tie(session_box_, session_) = kv_box(QStringLiteral("Session"), chart_rail::SESSION_ROWS, this);
    std::tie(range_box_, range_) = kv_box(QStringLiteral("Range"), chart_rail::RANGE_ROWS, this);
    std::tie(returns_box_, returns_) = kv_box(QStringLiteral("Returns"), chart_rail::RETURNS_ROWS, this);
    std::tie(technicals_box_, technicals_) = kv_box(QStringLiteral("Technicals"), chart_rail::TECHNICAL_ROWS, this);
    grid->addWidget(session_box_, 0, 0, Qt::AlignTop);
    grid->addWidget(range_box_, 0, 1, Qt::AlignTop);
    grid->addWidget(returns_box_, 1, 0, Qt::AlignTop);
    // Intraday shows no range or returns: the technicals sit beside the session.
    if (intraday_)
        grid->addWidget(technicals_box_, 0, 1, Qt::AlignTop);
    else
        grid->addWidget(technicals_box_, 1, 1, Qt::AlignTop);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    // The table is built where it lives (box, scroller, view, in that order): the hug
    // measures, and so styles, the view at once, and a styled view moved to another parent
    // would be styled again.
    auto* table_box = new SectionBox(QStringLiteral("Recent bars — last 12"), nullptr, this);
    grid->addWidget(table_box, 2, 0, 1, 2, Qt::AlignTop);
    auto* scroller = new SidewaysScroller(table_box);
    table_box->set_content(scroller, true);
    model_ = new BoardModel(chart_rail::recent_columns(intraday), this);
    view_ = make_table_view(model_, {.fit_height = true, .parent = scroller->viewport()});
    // Column 5 is "chg" in recent_columns; moving a column there means changing this number.
    view_->setItemDelegateForColumn(5, new ValueBarDelegate(view_));
    scroller->set_view(view_);
    // Row 3 is empty and takes the spare height, which keeps the blocks and the table at the top.
    grid->setRowStretch(3, 1);

    if (intraday_) {
        range_box_->hide();
        returns_box_->hide();
    }
    // Gives the labels their texts for an empty series before any answer arrives.
    refill_blocks({}, nullptr, nullptr, nullptr, {});
}

void ChartRail::refill_blocks(const Candles& bars, const MetricsSnapshot* metrics, const IndexReturns* indices,
                              const Json* meta, const QString& exchange)
{
    // The session and the technicals depend on the bars alone, and the panel refills the rail
    // as each of its answers arrives: the studies over the whole history run once per series.
    if (!computed_ || !(computed_bars_ == bars)) {
        // The bars are compared by value and copied, so the cache does not depend on the caller's
        // list staying alive. The computed_ flag makes the first call run: that one passes an
        // empty list, which would equal the empty computed_bars_.
        computed_bars_ = bars;
        session_entries_ = chart_rail::session_entries(bars);
        technical_entries_ = chart_rail::technical_entries(bars);
        computed_ = true;
    }
    fill_kv(session_, session_entries_);
    fill_kv(technicals_, technical_entries_);
    // The range and returns blocks are hidden in this mode, so their figures are not computed.
    if (intraday_) return;
    fill_kv(range_, chart_rail::range_entries(bars, metrics));
    fill_kv(returns_, chart_rail::returns_entries(bars, metrics, indices, meta, exchange));
}

// Kept apart from refill_blocks because the rows depend on the bars alone, and answers on
// fundamentals, indices or metadata need not rebuild them.
void ChartRail::refill_table(const Candles& bars) { model_->set_rows(chart_rail::recent_rows(bars)); }

// Lists the label and value texts of the rows in use. isHidden tells whether a row was hidden
// itself, so the result is right even while the rail or its window is not on screen, where
// isVisible would be false for every row.
QList<QPair<QString, QString>> ChartRail::shown(const KvPairs& labels)
{
    QList<QPair<QString, QString>> out;
    for (const KvPair& p : labels)
        if (!p.first->isHidden()) out.push_back({p.first->text(), p.second->text()});
    return out;
}

}  // namespace functions::charting
