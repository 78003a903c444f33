/*
 * Shows a series of bars as a price plot with studies laid over it, rows beneath for volume, RSI
 * and MACD, and a line of text readings on top. Bars and study settings come in separately; each
 * change rebuilds the affected items, and the values kept in study_values_ then feed the readout,
 * so studies are built before any readout. Visible-range changes restart a timer, whose timeout
 * picks the drawing style and the caption again. Pointer moves go through a rate limiter to the
 * crosshair and the readout. The bars are held by pointer, so the caller's vector must outlive its
 * use here.
 */
#include "widgets/price_chart.h"

#include "analytics/studies.h"
#include "core/palette.h"
#include "widgets/bounded_zoom.h"
#include "widgets/calendar_axis.h"
#include "core/formatters.h"
#include "widgets/plot/plot.h"
#include "widgets/plot/rate_limiter.h"

#include <QLocale>
#include <QPainter>

#include <cmath>
#include <stdexcept>

// set_studies() lays the caller's settings over these, so a key left out falls back to its value
// here. An empty list or a null variant means the study is off.
const StudyConfig DEFAULT_STUDIES = {
    {QStringLiteral("sma"), QVariantList{}},     {QStringLiteral("ema"), QVariantList{}},
    {QStringLiteral("boll"), QVariant()},        {QStringLiteral("rsi"), QVariant()},
    {QStringLiteral("macd"), QVariant()},        {QStringLiteral("vwap"), false},
    {QStringLiteral("vwap_anchor"), QVariant()}, {QStringLiteral("vol_updown"), true},
    {QStringLiteral("volume"), true},
};

// The names set_render_mode() accepts; "auto" is turned into a concrete mode by drawn_mode().
const QStringList RENDER_MODES = {QStringLiteral("auto"), QStringLiteral("candle"), QStringLiteral("bar"),
                                  QStringLiteral("line"), QStringLiteral("area")};
// The modes drawn by CandlestickItem; the others show the close line.
const QStringList OHLC_MODES = {QStringLiteral("candle"), QStringLiteral("bar")};

namespace {

// The alpha runs from 0 to 255, so 13 is about 5 percent opaque.
QColor alpha(const QString& colour, int a) {
    QColor c(colour);
    c.setAlpha(a);
    return c;
}

// An index past the end of the palette falls back to white; a negative one is not checked for, so
// callers must not pass it.
QColor series_color(int i) {
    return i < SERIES_COLORS.size() ? QColor(SERIES_COLORS[i]) : QColor(WHITE);
}

// The colour depends on the window alone, so an average keeps its colour whichever others are
// drawn with it.
QColor sma_color(int window) {
    switch (window) {
    case 20: return series_color(2);
    case 50: return series_color(3);
    case 200: return series_color(5);
    default: return QColor(WHITE);
    }
}

QColor vwap_color(bool anchored) {
    const bool light = MODE == QLatin1String("light");
    if (anchored)
        return QColor(light ? "#bf3d12" : "#ff7043");
    return QColor(light ? "#8a6d00" : "#ffd54f");
}

// An absent, null or unconvertible value gives none, so a study with an unreadable setting is
// treated like one that is switched off.
std::optional<int> opt_int(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    bool ok = false;
    const int i = v.toInt(&ok);
    return ok ? std::optional<int>(i) : std::nullopt;
}

// Entries that do not convert to a number are dropped and the rest keep their order.
std::vector<int> int_list(const QVariant& v) {
    std::vector<int> out;
    if (!v.isValid() || v.isNull())
        return out;
    for (const QVariant& item : v.toList())
        if (auto i = opt_int(item))
            out.push_back(*i);
    return out;
}

QString fmt2(double v) { return fmt_fixed(v, 2); }

// The text is escaped so that a label holding < or & shows as written. Both strings go in through
// one arg() call, so a percent marker inside the text is not substituted in turn.
QString span(const QString& colour, const QString& text) {
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(colour, text.toHtmlEscaped());
}

// Keeps one entry per input value, with NaN for a missing one, so that positions still match bar
// indices.
std::vector<double> to_nan(const std::vector<std::optional<double>>& v) {
    std::vector<double> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        out[i] = v[i] ? *v[i] : qQNaN();
    return out;
}

// The x positions from..n-1: indices(5, 2) gives 2, 3, 4. The test before reserve() keeps the
// unsigned subtraction from wrapping when from exceeds n.
std::vector<double> indices(std::size_t n, std::size_t from = 0) {
    std::vector<double> xs;
    xs.reserve(n > from ? n - from : 0);
    for (std::size_t i = from; i < n; ++i)
        xs.push_back(double(i));
    return xs;
}

// Volume ticks read 500K, 1M, 2.5M rather than seven-digit numbers.
class AbbreviatedTicks : public plot::AxisHooks {
public:
    // The unit is chosen by magnitude, so negative values scale the same way, and the number keeps
    // three significant digits: 1234567 becomes 1.23M. The C locale fixes the decimal point
    // whatever the user's settings.
    QStringList tick_strings(const std::vector<double>& positions, double, double) override {
        QStringList out;
        for (double v : positions) {
            const double a = std::abs(v);
            const char* suffix = "";
            double scaled = v;
            if (a >= 1e9) {
                scaled = v / 1e9;
                suffix = "B";
            } else if (a >= 1e6) {
                scaled = v / 1e6;
                suffix = "M";
            } else if (a >= 1e3) {
                scaled = v / 1e3;
                suffix = "K";
            }
            out << QLocale::c().toString(scaled, 'g', 3) + QLatin1String(suffix);
        }
        return out;
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------
CandlestickItem::CandlestickItem(const std::vector<Bar>* bars, const QString& style) : bars_(bars), style_(style) {
    // The whole series is the first window. Without bars window_ stays unset, and paint() then
    // draws nothing.
    if (bars_ && !bars_->empty())
        set_window(0, int(bars_->size()) - 1);
}

// The bounds do not depend on the style; render() runs here for its geometry_changed() notice.
void CandlestickItem::set_style(const QString& style) {
    if (style == style_)
        return;
    style_ = style;
    if (window_)
        render();
}

void CandlestickItem::set_window(int start, int end) {
    if (!bars_ || bars_->empty())
        return;
    start = std::max(start, 0);
    end = std::min(end, int(bars_->size()) - 1);
    if (end < start)
        return;
    window_ = std::make_pair(start, end);
    render();
}

// Works out the bounds and the level of detail for the window; the drawing itself is in paint().
// It reads window_ unchecked, so callers make sure it is set.
void CandlestickItem::render() {
    const auto [start, end] = *window_;
    const std::vector<Bar>& bars = *bars_;
    double lo = bars[std::size_t(start)].low, hi = bars[std::size_t(start)].high;
    for (int i = start; i <= end; ++i) {
        lo = std::min(lo, bars[std::size_t(i)].low);
        hi = std::max(hi, bars[std::size_t(i)].high);
    }
    // With more bars than this in the window, paint() draws just the low-to-high line of each.
    bodies_ = end - start + 1 <= WICK_ONLY_LIMIT;
    // Reaches one unit past the outer bars, which leaves room for their bodies: window 10..19
    // gives x from 9 to 20. A window with no price spread gets a height of 1 so that the rectangle
    // is not empty.
    rect_ = QRectF(start - 1, lo, end - start + 2, hi - lo != 0 ? hi - lo : 1.0);
    geometry_changed();
}

void CandlestickItem::paint(QPainter* painter, const QTransform& data_to_px) {
    if (!window_)
        return;
    const auto [start, end] = *window_;
    const std::vector<Bar>& bars = *bars_;
    // Half the width of a body in bar spacings: bodies are 0.7 wide and leave a gap of 0.3 to the
    // next.
    constexpr double half = 0.35;
    painter->setRenderHint(QPainter::Antialiasing, false);
    // From here on coordinates are data values, with bar i centred on x = i.
    painter->setTransform(data_to_px, true);
    const QColor up(UP_GREEN), down(DOWN_RED);
    const QPen pen_up(up, 0), pen_down(down, 0);  // cosmetic: one pixel whatever the scale
    // Drawn in runs of bars of one colour, each run in one call per shape: within a run every
    // pixel gets the same opaque colour whatever the order, and runs keep the bars' order, so
    // where bars share pixels the later bar's colour is on top.
    std::vector<QLineF> lines;
    std::vector<QRectF> rects;
    // The starting colour does not matter: if the first bar falls, flush() finds nothing collected
    // and returns.
    bool run_rising = true;
    auto flush = [&] {
        if (lines.empty() && rects.empty())
            return;
        painter->setPen(run_rising ? pen_up : pen_down);
        painter->setBrush(run_rising ? up : down);
        if (!lines.empty())
            painter->drawLines(lines.data(), int(lines.size()));
        if (!rects.empty())
            painter->drawRects(rects.data(), int(rects.size()));
        lines.clear();
        rects.clear();
    };
    for (int i = start; i <= end; ++i) {
        const Bar& b = bars[std::size_t(i)];
        // A bar that closes where it opened counts as rising.
        const bool rising = b.close >= b.open;
        if (rising != run_rising) {
            // Must come before run_rising changes, because flush() takes its pen and brush from
            // it.
            flush();
            run_rising = rising;
        }
        lines.emplace_back(QPointF(i, b.low), QPointF(i, b.high));
        if (!bodies_)
            continue;
        // In this style the open is a tick to the left of the line and the close a tick to the
        // right.
        if (style_ == QLatin1String("bar")) {
            lines.emplace_back(QPointF(i - half, b.open), QPointF(i, b.open));
            lines.emplace_back(QPointF(i, b.close), QPointF(i + half, b.close));
        } else {
            const double top = std::max(b.open, b.close), bottom = std::min(b.open, b.close);
            // Equal open and close would make a rectangle of no height, so a flat line stands in
            // for the body.
            if (top == bottom)
                lines.emplace_back(QPointF(i - half, top), QPointF(i + half, top));
            else
                rects.emplace_back(i - half, bottom, 2 * half, top - bottom);
        }
    }
    // The loop flushes only on a change of colour, so the last run is still waiting here.
    flush();
}

// ---------------------------------------------------------------------------------------
PriceChart::PriceChart(QWidget* parent) : plot::PlotLayout(parent), studies_(DEFAULT_STUDIES) {
    set_background(QColor(PANEL_BG));
    // The rows from the top are 0 readout, 1 price, 2 volume, 3 RSI and 4 MACD. The last two exist
    // only while their study is on.
    readout_ = add_label(0);
    price_ = add_plot(1);
    // Shared with the bottom axis: set_bars() gives it the labels, the axis gets its tick hooks
    // from it, and window_caption() asks it for the caption.
    axis_ = std::make_shared<IndexDateAxis>();
    price_->bottom_axis()->set_hooks(axis_);
    for (plot::Axis* a : {price_->left_axis(), price_->bottom_axis()}) {
        a->set_pen(QColor(GRID));
        a->set_text_color(QColor(MUTED));
    }
    price_->set_grid(true, true, 0.15);
    plot::ViewBox* vb = price_->view_box();
    vb->set_background(QColor(PANEL_BG));
    // Drag and wheel move x alone; y refits itself to the data inside the visible x range.
    vb->set_mouse_enabled(true, false);
    vb->set_menu_enabled(false);
    vb->set_x_auto_range(false);
    vb->set_auto_visible_only_y(true);
    vb->set_y_auto_range(true);
    vb->set_default_downsampling(true);
    // The callback reads bars_ each time it is called, so installing it once here also serves
    // every later series.
    install_right_slack(
        vb,
        [this]() -> std::optional<double> {
            if (!bars_ || bars_->empty())
                return std::nullopt;
            return double(bars_->size() - 1);
        },
        RIGHT_SLACK_FRAC, 2.0);
    // This plot stays alive when volume is switched off; apply_volume() just takes it out of the
    // layout and puts it back. The RSI and MACD plots are deleted instead.
    volume_ = add_subplot(2, 120);
    volume_->left_axis()->set_hooks(std::make_shared<AbbreviatedTicks>());
    add_crosshair();
    relayout_rows();

    // Keeps a fast pointer from rebuilding the readout on every move event. A move may therefore
    // be delivered late, which on_mouse_left() has to allow for.
    limiter_ = new plot::RateLimiter(45, this);
    connect(this, &plot::PlotLayout::scene_mouse_moved, limiter_, &plot::RateLimiter::push);
    connect(limiter_, &plot::RateLimiter::fired, this, &PriceChart::on_mouse_moved);
    // The button is dropped, so a click with any button reaches on_mouse_clicked().
    connect(this, &plot::PlotLayout::scene_mouse_clicked, this,
            [this](QPointF pos, Qt::MouseButton) { on_mouse_clicked(pos); });
    connect(this, &plot::PlotLayout::scene_mouse_left, this, &PriceChart::on_mouse_left);
    // A layout can change the axis length the ticks are made for (a resize): the caption
    // then names the step of the ticks now drawn.
    connect(this, &plot::PlotLayout::laid_out, this, [this] {
        if (bar_count() > 0)
            update_caption();
    });

    // Each start() begins the interval again, so a drag or a run of wheel steps ends in one
    // after_range_change(), once the range has been still for RANGE_DEBOUNCE_MS.
    debounce_.setSingleShot(true);
    debounce_.setInterval(RANGE_DEBOUNCE_MS);
    connect(&debounce_, &QTimer::timeout, this, &PriceChart::after_range_change);
    connect(vb, &plot::ViewBox::x_range_changed, this, [this](double, double) { debounce_.start(); });
}

PriceChart::~PriceChart() = default;

// Needs price_ to exist, as the new plot takes its x range from there. Y fits itself to the
// visible data unless the caller changes that afterwards, as apply_rsi() does.
plot::Plot* PriceChart::add_subplot(int row, int max_height) {
    plot::Plot* p = add_plot(row);
    p->set_grid(true, true, 0.15);
    for (plot::Axis* a : {p->left_axis(), p->bottom_axis()}) {
        a->set_pen(QColor(GRID));
        a->set_text_color(QColor(MUTED));
    }
    p->set_grid(true, true, 0.15);
    plot::ViewBox* vb = p->view_box();
    vb->set_background(QColor(PANEL_BG));
    vb->set_mouse_enabled(true, false);
    vb->set_menu_enabled(false);
    vb->set_x_auto_range(false);
    vb->set_auto_visible_only_y(true);
    vb->set_y_auto_range(true);
    vb->set_default_downsampling(true);
    // The link works both ways: a drag in this row also moves the price plot, whose range signal
    // starts the debounce timer.
    vb->link_x(price_->view_box());
    p->bottom_axis()->set_show_values(false);
    p->set_maximum_height(max_height);
    return p;
}

// Runs again after price_->clear() in set_bars(), which would otherwise leave vline_ and hline_
// pointing at lines that are gone.
void PriceChart::add_crosshair() {
    QPen pen(QColor(AMBER_DIM), 0, Qt::DashLine);
    plot::ViewBox* vb = price_->view_box();
    // Both lines stay out of the fit, so a horizontal one resting at 0 cannot pull the y range
    // towards zero.
    vline_ = vb->add_infinite_line(Qt::Vertical, 0.0, pen, true);
    hline_ = vb->add_infinite_line(Qt::Horizontal, 0.0, pen, true);
    vline_->set_z(10);
    hline_->set_z(10);
    // Shown while the pointer is over a bar of the price plot.
    vline_->set_visible(false);
    hline_->set_visible(false);
}

// Zero both before the first set_bars() and for an empty series, so callers need one test for the
// two cases.
int PriceChart::bar_count() const { return bars_ ? int(bars_->size()) : 0; }

// Stores the address of the vector and does not copy it. A caller that changes the vector has to
// call this again, since labels, curves and studies are built from its contents here.
void PriceChart::set_bars(const std::vector<Bar>& bars) {
    bars_ = &bars;
    QStringList labels;
    labels.reserve(int(bars.size()));
    for (const Bar& b : bars)
        labels << b.label;
    axis_->set_labels(labels);

    // These are plain pointers to items that price_->clear() removes. The list is emptied so that
    // apply_studies() does not hand them to remove_item() later.
    study_items_.clear();
    study_values_.clear();
    price_->clear();
    candles_ = nullptr;
    close_line_ = nullptr;
    area_ = nullptr;
    add_crosshair();
    readout_text_.clear();
    readout_->set_html(QString());

    const int n = int(bars.size());
    // Both calls still matter without bars: the first empties the volume row, and the second
    // deletes any RSI and MACD plots left from the previous series.
    if (n == 0) {
        apply_volume();
        apply_studies();
        return;
    }
    plot::ViewBox* vb = price_->view_box();
    // The view box owns the item; candles_ only refers to it and is reset whenever the plot is
    // cleared.
    candles_ = static_cast<CandlestickItem*>(vb->add_custom(std::make_unique<CandlestickItem>(bars_)));

    std::vector<double> xs = indices(std::size_t(n)), closes;
    closes.reserve(std::size_t(n));
    double lo = bars[0].close, hi = bars[0].close;
    for (const Bar& b : bars) {
        closes.push_back(b.close);
        lo = std::min(lo, b.close);
        hi = std::max(hi, b.close);
    }
    // The size used to place the fill level, with fallbacks for a flat series. Closes from 90 to
    // 110 give 20 and a level of 80; closes all at 50 give 50 and a level of 25; closes all at 0
    // give 1 and a level of -0.5.
    double d = hi - lo;
    if (d == 0)
        d = std::abs(lo);
    if (d == 0)
        d = 1.0;
    // The fill hangs half a range under the lowest close so that it reaches past the bottom
    // of any window; kept out of the fit, which would otherwise pull y down to the level.
    area_ = vb->add_curve(true);
    area_->set_z(-1);
    area_->set_data(xs, closes);
    area_->set_pen(QColor(AMBER), 1.3);
    area_->set_fill_level(lo - 0.5 * d, QBrush(alpha(AMBER, 13)));
    area_->set_visible(false);

    close_line_ = vb->add_curve();
    close_line_->set_data(xs, closes);
    close_line_->set_pen(QColor(AMBER), 1.3);

    apply_volume();
    // The new limits go in before the window is set, because a visible range must obey the limits
    // in force and those of the previous series could cut it short.
    apply_zoom_bounds(vb, bar_clamp_bounds(n, MIN_VISIBLE_BARS));
    set_visible_window(0, n - 1);
    // Called directly so that the style is right at once; the range signal would get here only
    // after the debounce interval.
    update_render();
    apply_studies();
    // Has to follow apply_studies(), which fills the study_values_ it prints.
    show_latest_readout();
}

// Merges over the defaults and not over the current settings: a study left out of config returns
// to its default even if it was on before.
void PriceChart::set_studies(const StudyConfig& config) {
    StudyConfig merged = DEFAULT_STUDIES;
    for (auto it = config.begin(); it != config.end(); ++it)
        merged.insert(it.key(), it.value());
    studies_ = merged;
    apply_volume();
    apply_studies();
    show_latest_readout();
}

QString PriceChart::window_caption() const {
    if (bar_count() == 0)
        return QString();
    const auto [s, e] = visible_window();
    return axis_->caption(s, e);
}

// Bar i takes up i - 0.5 to i + 0.5, so bars 0..9 need the range -0.5 to 9.5 to show whole.
void PriceChart::set_visible_window(int start, int end) {
    price_->view_box()->set_x_range(start - 0.5, end + 0.5, 0.0);
}

std::pair<int, int> PriceChart::visible_window() const {
    const int n = bar_count();
    if (n == 0)
        return {0, 0};
    const plot::Range r = price_->view_box()->x_range();
    int start = static_cast<int>(std::floor(r.lo + 0.5));
    start = std::clamp(start, 0, n - 1);
    int end = static_cast<int>(std::ceil(r.hi - 0.5));
    // Keeps the end from falling before the start when the view lies wholly to the left of the
    // first bar.
    end = std::max(std::min(end, n - 1), start);
    return {start, end};
}

int PriceChart::visible_bar_count() const {
    if (bar_count() == 0)
        return 0;
    const auto [s, e] = visible_window();
    return e - s + 1;
}

// An unknown name throws before mode_ is touched, so the chart keeps its current mode.
void PriceChart::set_render_mode(const QString& mode) {
    if (!RENDER_MODES.contains(mode))
        throw std::invalid_argument(QStringLiteral("unknown render mode '%1'").arg(mode).toStdString());
    mode_ = mode;
    update_render();
}

// In auto mode the answer depends on the zoom, which is why after_range_change() runs
// update_render() again.
QString PriceChart::drawn_mode() const {
    if (mode_ != QLatin1String("auto"))
        return mode_;
    return visible_bar_count() <= CANDLE_LIMIT ? QStringLiteral("candle") : QStringLiteral("line");
}

bool PriceChart::showing_candles() const { return candles_ && candles_->is_visible(); }

// Passes the visible window to the candles, so that painting walks those bars alone and the level
// of detail follows the zoom. Does nothing until set_bars() has made the items.
void PriceChart::update_render() {
    if (!candles_ || !close_line_)
        return;
    const auto [s, e] = visible_window();
    const QString dm = drawn_mode();
    if (OHLC_MODES.contains(dm)) {
        candles_->set_style(dm);
        candles_->set_window(s, e);
        candles_->set_visible(true);
        close_line_->set_visible(false);
    } else {
        candles_->set_visible(false);
        close_line_->set_visible(true);
    }
    // The area mode shows the fill together with the close line switched on above.
    if (area_)
        area_->set_visible(dm == QLatin1String("area"));
}

// volume_in_layout_ guards put() and take() so that each runs only on a real change. The layout is
// settled before relayout_rows(), which gives stretch to occupied rows.
void PriceChart::apply_volume() {
    const bool want = studies_.value(QStringLiteral("volume"), true).toBool();
    if (want && !volume_in_layout_) {
        put(volume_, 2);
        volume_in_layout_ = true;
    } else if (!want && volume_in_layout_) {
        take(volume_);
        volume_in_layout_ = false;
    }
    volume_->view_box()->clear_items();
    relayout_rows();
    if (bar_count() == 0 || !want)
        return;
    const std::vector<Bar>& bars = *bars_;
    plot::ViewBox* vb = volume_->view_box();
    if (studies_.value(QStringLiteral("vol_updown"), true).toBool()) {
        std::vector<double> ux, uh, dx, dh;
        for (std::size_t i = 0; i < bars.size(); ++i) {
            // Compares with the previous close, unlike the candles, which compare with their own
            // open. A bar opening at 12 and closing at 11 after a close of 10 has a falling candle
            // but a rising volume bar. The first bar has nothing before it and counts as up.
            const bool up = i == 0 || bars[i].close >= bars[i - 1].close;
            (up ? ux : dx).push_back(double(i));
            (up ? uh : dh).push_back(bars[i].volume);
        }
        // One item per colour, since the brush belongs to the whole item.
        for (auto [xs, hs, colour] : {std::tuple{&ux, &uh, UP_GREEN}, std::tuple{&dx, &dh, DOWN_RED}}) {
            if (xs->empty())
                continue;
            plot::Bars* b = vb->add_bars();
            b->set_width(0.6);
            b->set_brush(alpha(colour, 140));
            b->set_data(*xs, *hs);
        }
    } else {
        std::vector<double> hs;
        for (const Bar& b : bars)
            hs.push_back(b.volume);
        plot::Bars* b = vb->add_bars();
        b->set_width(0.6);
        b->set_brush(QColor(GRID));
        b->set_data(indices(bars.size()), hs);
    }
}

// Draws a line over the price and records it in study_items_, so that the next apply_studies() can
// remove it. Values are indexed by bar from 0, as the readout looks them up by bar index.
plot::Curve* PriceChart::add_overlay(const QString& label, const std::vector<std::optional<double>>& values,
                                     const QColor& colour, Qt::PenStyle style, double width, bool readout) {
    plot::Curve* c = price_->view_box()->add_curve();
    c->set_pen(colour, width, style);
    c->set_data(indices(values.size()), to_nan(values));
    study_items_.push_back(c);
    if (readout)
        study_values_.emplace_back(label, values);
    return c;
}

// Removes every overlay and builds them again from studies_. The order of the calls is also the
// order of the readings: averages, VWAP, RSI, then MACD.
void PriceChart::apply_studies() {
    plot::ViewBox* vb = price_->view_box();
    // Newest first: a fill goes before the curves it reads.
    for (auto it = study_items_.rbegin(); it != study_items_.rend(); ++it)
        vb->remove_item(*it);
    study_items_.clear();
    study_values_.clear();
    if (bar_count() > 0) {
        const std::vector<Bar>& bars = *bars_;
        std::vector<double> closes;
        closes.reserve(bars.size());
        for (const Bar& b : bars)
            closes.push_back(b.close);
        for (int w : int_list(studies_.value(QStringLiteral("sma"))))
            if (w > 0)
                add_overlay(QStringLiteral("SMA%1").arg(w), studies::sma(closes, w), sma_color(w));
        for (int w : int_list(studies_.value(QStringLiteral("ema"))))
            if (w > 0)
                add_overlay(QStringLiteral("EMA%1").arg(w), studies::ema(closes, w), series_color(6), Qt::DashLine);
        const QVariantList boll = studies_.value(QStringLiteral("boll")).toList();
        // The setting is a window and a multiplier; any other length, including an unset value,
        // means no bands. With a window of 20 and 500 bars the curves start at bar 19 and have 481
        // points.
        if (boll.size() == 2) {
            const int w = boll[0].toInt();
            const double k = boll[1].toDouble();
            if (w > 0 && int(closes.size()) >= w) {
                const studies::Bands bands = studies::bollinger(closes, w, k);
                // From bar window − 1 on: the bands exist only where the window has filled.
                auto tail = [&](const studies::OptionalValues& v) {
                    std::vector<double> ys;
                    for (std::size_t i = std::size_t(w - 1); i < v.size(); ++i)
                        ys.push_back(v[i] ? *v[i] : qQNaN());
                    return ys;
                };
                const std::vector<double> xs = indices(closes.size(), std::size_t(w - 1));
                plot::Curve* upper = vb->add_curve();
                upper->set_pen(QColor(AMBER_DIM), 1.0);
                upper->set_data(xs, tail(bands.upper));
                plot::Curve* lower = vb->add_curve();
                lower->set_pen(QColor(AMBER_DIM), 1.0);
                lower->set_data(xs, tail(bands.lower));
                study_items_.push_back(upper);
                study_items_.push_back(lower);
                plot::FillBetween* fill = vb->add_fill_between(upper, lower, QBrush(alpha(AMBER, 26)));
                fill->set_z(-0.5);
                // Pushed after its two curves, so the backward walk at the top reaches it first.
                study_items_.push_back(fill);
            }
        }
        apply_vwap(closes);
    }
    // Collected outside the test for bars because the next two calls must run on an empty series
    // too: an empty list is what makes them delete their plots.
    std::vector<double> closes;
    if (bar_count() > 0)
        for (const Bar& b : *bars_)
            closes.push_back(b.close);
    apply_rsi(closes);
    apply_macd(closes);
    relayout_rows();
}

void PriceChart::apply_vwap(const std::vector<double>&) {
    if (bar_count() == 0)
        return;
    const std::vector<Bar>& bars = *bars_;
    std::vector<double> highs, lows, closes, volumes;
    std::vector<QString> labels;
    for (const Bar& b : bars) {
        highs.push_back(b.high);
        lows.push_back(b.low);
        closes.push_back(b.close);
        volumes.push_back(b.volume);
        labels.push_back(b.label);
    }
    if (studies_.value(QStringLiteral("vwap"), false).toBool()) {
        studies::VwapOptions opts;
        opts.labels = labels;
        add_overlay(QStringLiteral("VWAP"), studies::vwap(highs, lows, closes, volumes, opts), vwap_color(false));
    }
    const auto anchor = opt_int(studies_.value(QStringLiteral("vwap_anchor")));
    // An anchor outside the series draws neither the line nor its marker. The setting itself
    // stays, so it takes effect again once a series is long enough to hold it.
    if (anchor && *anchor >= 0 && *anchor < int(bars.size())) {
        studies::VwapOptions opts;
        opts.anchor = *anchor;
        const QColor c = vwap_color(true);
        add_overlay(QStringLiteral("AVWAP %1").arg(bars[std::size_t(*anchor)].label),
                    studies::vwap(highs, lows, closes, volumes, opts), c, Qt::DashLine);
        plot::InfiniteLine* line =
            price_->view_box()->add_infinite_line(Qt::Vertical, *anchor, QPen(c, 0, Qt::DotLine), true);
        study_items_.push_back(line);
    }
}

// Creates the plot when the study is first wanted, reuses it on later runs and deletes it when the
// study is off or there are no bars.
void PriceChart::apply_rsi(const std::vector<double>& closes) {
    const auto window = opt_int(studies_.value(QStringLiteral("rsi")));
    if (!window || *window <= 0 || closes.empty()) {
        if (rsi_) {
            delete_plot(rsi_);
            // caption_host() and update_caption() take a non-null pointer to mean that the row
            // exists.
            rsi_ = nullptr;
        }
        return;
    }
    if (!rsi_) {
        rsi_ = add_subplot(3);
        // Replaces the y fitting set up by add_subplot(): RSI lies between 0 and 100, and a fixed
        // scale keeps the guides at 30 and 70 in the same place.
        rsi_->view_box()->set_auto_range(false, false);
    }
    plot::ViewBox* vb = rsi_->view_box();
    vb->clear_items();
    vb->set_y_range(0, 100, 0.0);
    const QPen guide(QColor(AMBER_DIM), 0, Qt::DashLine);
    vb->add_infinite_line(Qt::Horizontal, 30, guide, true);
    vb->add_infinite_line(Qt::Horizontal, 70, guide, true);
    const auto values = studies::rsi(closes, *window);
    plot::Curve* c = vb->add_curve();
    c->set_pen(QColor(WHITE), 1.2);
    c->set_data(indices(values.size()), to_nan(values));
    // Only the values are recorded, not the curve: clear_items() above already empties this plot
    // on each run, so study_items_ need not know of it.
    study_values_.emplace_back(QStringLiteral("RSI%1").arg(*window), values);
}

void PriceChart::apply_macd(const std::vector<double>& closes) {
    const QVariantList spec = studies_.value(QStringLiteral("macd")).toList();
    // Anything but a list of exactly three numbers switches the study off.
    if (spec.size() != 3 || closes.empty()) {
        if (macd_) {
            delete_plot(macd_);
            macd_ = nullptr;
        }
        return;
    }
    if (!macd_)
        macd_ = add_subplot(4);
    plot::ViewBox* vb = macd_->view_box();
    vb->clear_items();
    const studies::Macd m = studies::macd(closes, spec[0].toInt(), spec[1].toInt(), spec[2].toInt());
    std::vector<double> ux, uh, dx, dh;
    for (std::size_t i = 0; i < m.histogram.size(); ++i) {
        // Bars without a value are skipped, but the others keep their own index as x and so stay
        // under their price bars.
        if (!m.histogram[i])
            continue;
        const bool up = *m.histogram[i] >= 0;
        (up ? ux : dx).push_back(double(i));
        (up ? uh : dh).push_back(*m.histogram[i]);
    }
    for (auto [xs, hs, colour] : {std::tuple{&ux, &uh, UP_GREEN}, std::tuple{&dx, &dh, DOWN_RED}}) {
        plot::Bars* b = vb->add_bars();
        b->set_width(0.6);
        b->set_brush(alpha(colour, 120));
        b->set_data(*xs, *hs);
    }
    plot::Curve* line = vb->add_curve();
    line->set_pen(QColor(AMBER), 1.2);
    line->set_data(indices(m.line.size()), to_nan(m.line));
    plot::Curve* signal = vb->add_curve();
    signal->set_pen(series_color(2), 1.2);
    signal->set_data(indices(m.signal_line.size()), to_nan(m.signal_line));
    // The readout carries the MACD line alone, without the signal or the histogram.
    study_values_.emplace_back(QStringLiteral("MACD"), m.line);
}

// Must follow any change to which rows are filled. With volume and RSI shown the stretches are 4,
// 1, 1 and 0; the zero keeps an empty row from claiming a share of the height.
void PriceChart::relayout_rows() {
    set_row_stretch(1, 4);
    for (int row = 2; row <= 4; ++row)
        set_row_stretch(row, row_occupied(row) ? 1 : 0);
    update_caption();
}

// Picks the lowest plot now shown, so the tests run from the bottom row upwards.
plot::Plot* PriceChart::caption_host() const {
    if (macd_)
        return macd_;
    if (rsi_)
        return rsi_;
    if (volume_in_layout_)
        return volume_;
    return price_;
}

// Writes the caption on the host and hides it on the others, so it moves when a row appears or
// goes. Labels are touched only when they differ: a finished layout also leads here, and asking
// for a replot each time could keep the chart redrawing itself.
void PriceChart::update_caption() {
    const QString text = window_caption();
    plot::Plot* host = caption_host();
    bool changed = false;
    for (plot::Plot* p : {price_, volume_, rsi_, macd_}) {
        if (!p)
            continue;
        plot::Axis* axis = p->bottom_axis();
        if (p == host && !text.isEmpty()) {
            if (axis->label() != text) {
                axis->set_label(text, QColor(AMBER_DIM), 8);
                changed = true;
            }
        } else if (!axis->label().isEmpty()) {
            axis->hide_label();
            changed = true;
        }
    }
    // A new caption is drawn by the next replot (one, however many ask).
    if (changed)
        request_replot();
}

// The signal goes out last, so listeners find the style and caption already matching the new
// range.
void PriceChart::after_range_change() {
    update_render();
    update_caption();
    Q_EMIT view_range_changed();
}

// Applies a pending change at once. Stopping the timer first keeps the same change from being
// handled a second time.
void PriceChart::flush_range_change() {
    debounce_.stop();
    after_range_change();
}

void PriceChart::resizeEvent(QResizeEvent* event) {
    plot::PlotLayout::resizeEvent(event);
    // Shares the range timer, so a stream of resize events also ends in a single update.
    if (bar_count() > 0)
        debounce_.start();
}

// The index is used unchecked and must lie in 0..bar_count() - 1; bar_at() and
// show_latest_readout() see to that.
QString PriceChart::readout_for(int i) const {
    const std::vector<Bar>& bars = *bars_;
    const Bar& b = bars[std::size_t(i)];
    // A narrow chart wraps the strip between its readings, never inside one: a reading's own
    // spaces are non-breaking.
    const QChar nb(0x00A0);
    const auto whole = [nb](QString text) { return text.replace(QLatin1Char(' '), nb); };
    QString html = span(AMBER, whole(b.label));
    // The first arg() puts the non-breaking space in for every %1, and the second fills %2 to %5
    // with the four prices. The ordinary spaces between the prices are where the strip may wrap.
    html += span(WHITE, QStringLiteral("  O%1%2  H%1%3  L%1%4  C%1%5")
                            .arg(nb)
                            .arg(fmt2(b.open), fmt2(b.high), fmt2(b.low), fmt2(b.close)));
    const bool has_prev = i > 0;
    const double prev = has_prev ? bars[std::size_t(i - 1)].close : 0.0;
    // The change is left out for the first bar and after a close of zero, which cannot be divided
    // by. From 10 to 10.5 it reads +5.00%; a fall brings its own minus sign.
    if (has_prev && prev != 0.0) {
        const bool up = b.close >= prev;
        html += span(up ? UP_GREEN : DOWN_RED,
                     QStringLiteral("  %1%2%").arg(up ? QStringLiteral("+") : QString(),
                                                   fmt2((b.close / prev - 1.0) * 100.0)));
    }
    // A chart with its volume row switched off (bars that carry no volume) reads none out.
    if (studies_.value(QStringLiteral("volume"), true).toBool())
        html += span(AMBER_DIM, QStringLiteral("  vol%1%2").arg(nb).arg(fmt_fixed(b.volume, 0)));
    QStringList readings;
    // A study with no value at this bar, such as an average whose window has not filled, is left
    // out.
    for (const auto& [label, values] : study_values_)
        if (std::size_t(i) < values.size() && values[std::size_t(i)])
            readings << whole(QStringLiteral("%1 %2").arg(label, fmt2(*values[std::size_t(i)])));
    if (!readings.isEmpty())
        html += span(AMBER_DIM, QStringLiteral("  ") + readings.join(QStringLiteral(" · ")));
    return QStringLiteral("<div style=\"white-space:pre-wrap\">%1</div>").arg(html);
}

void PriceChart::show_latest_readout() {
    if (bar_count() == 0) {
        readout_->set_html(QString());
        return;
    }
    readout_->set_html(readout_for(bar_count() - 1));
}

QString PriceChart::readout_html() const { return readout_->html(); }

// Gives the bar nearest to the pointer: an x of 4.6 means bar 5. Positions outside the plot, or in
// the space before the first or after the last bar, give none.
std::optional<int> PriceChart::bar_at(const QPointF& scene) const {
    if (bar_count() == 0 || !in_layout(price_))
        return std::nullopt;
    plot::ViewBox* vb = price_->view_box();
    if (!vb->scene_bounding_rect().contains(scene))
        return std::nullopt;
    const double x = vb->map_scene_to_view(scene).x();
    const long long i = static_cast<long long>(std::nearbyint(x));
    if (i < 0 || i >= bar_count())
        return std::nullopt;
    return int(i);
}

void PriceChart::on_mouse_moved(QPointF scene) {
    const auto i = bar_at(scene);
    if (!i) {
        // Only the lines go; the readout keeps the last bar pointed at.
        hide_crosshair();
        return;
    }
    if (!vline_->is_visible()) {
        vline_->set_visible(true);
        hline_->set_visible(true);
    }
    // The vertical line snaps to the bar, while the horizontal one follows the exact height of the
    // pointer.
    vline_->set_pos(*i);
    hline_->set_pos(price_->view_box()->map_scene_to_view(scene).y());
    readout_->set_html(readout_for(*i));
}

void PriceChart::hide_crosshair() {
    if (vline_->is_visible())
        vline_->set_visible(false);
    if (hline_->is_visible())
        hline_->set_visible(false);
}

void PriceChart::on_mouse_left() {
    // A move held back by the rate limiter would paint the lines again.
    limiter_->cancel();
    hide_crosshair();
}

// A click that meets no bar emits nothing.
void PriceChart::on_mouse_clicked(QPointF scene) {
    if (const auto i = bar_at(scene))
        Q_EMIT bar_clicked(*i);
}
