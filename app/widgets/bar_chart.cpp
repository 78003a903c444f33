/*
 * Draws vertical bars with an optional line on a right-hand scale of its own, and horizontal bars
 * as rows of labels and painted tracks. In the vertical chart, setting the bars or the line first
 * clears the former one, and neither touches the other. The horizontal chart keeps its rows as a
 * pool that grows with the largest set of bars and hides the spare ones. Limits and bar lengths
 * are kept as fractions of the track width and turned into pixels while painting, so a resize
 * needs no new data.
 */
#include "widgets/bar_chart.h"

#include "core/palette.h"
#include "widgets/plot/plot.h"
#include "widgets/plot/plot_items.h"
#include "widgets/plot/view_box.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "widgets/bounded_zoom.h"
#include "widgets/look.h"

QColor translucent(const QString& colour, double alpha) {
    QColor c(colour);
    c.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    return c;
}

// ---------------------------------------------------------------------------------------
BarChart::BarChart(QWidget* parent) : plot::PlotWidget(parent) {
    plot::Plot* p = plot();
    plot::ViewBox* vb = view_box();
    set_background(QColor(PANEL_BG));
    p->set_grid(false, true, 0.15);
    // Nothing lies outside the window: the view takes no mouse input at all.
    vb->set_mouse_enabled(false, false);
    vb->set_menu_enabled(false);
    // Ranges are set by hand in set_bars and set_line, so automatic ranging must stay off or it
    // could override them.
    vb->set_auto_range(false, false);
    // The line gets a second view, so its y range is independent of the bars' and a line in
    // another unit does not flatten them.
    right_vb_ = attach_right_viewbox(p, false);
    right_vb_->set_y_auto_range(false);
    p->show_right_axis(false);
    for (plot::Axis* axis : {p->left_axis(), p->bottom_axis(), p->right_axis()}) {
        axis->set_pen(QColor(GRID));
        axis->set_text_color(QColor(AMBER_DIM));
    }
}

BarChart::~BarChart() = default;

void BarChart::clear_bars() {
    plot::ViewBox* vb = view_box();
    // Loops over the addresses of the members so that each pointer is nulled after its removal; a
    // stale one would be removed again by the next set_bars.
    for (plot::Bars** b : {&bright_, &dim_}) {
        if (*b)
            vb->remove_item(*b);
        *b = nullptr;
    }
    bar_count_ = 0;
    plot()->bottom_axis()->set_auto_ticks();
    request_replot();
}

void BarChart::clear_line() {
    if (line_)
        right_vb_->remove_item(line_);
    line_ = nullptr;
    line_name_.clear();
    plot()->show_right_axis(false);
}

void BarChart::set_bars(const std::vector<std::optional<double>>& values, const QStringList& labels,
                        const BarOptions& options) {
    clear_bars();
    std::vector<double> hx, hy, dx, dy;
    // The largest value sets the scale: 50 gives a y range of 0 to 60. Starting from zero lets an
    // all-zero series leave it at zero, which selects y_floor.
    double top = 0.0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i] || !std::isfinite(*values[i]))
            continue;  // a gap, never a zero-height bar
        const double v = *values[i];
        top = std::max(top, v);
        // The highlight counts positions, gaps included: with a highlight of 2, the values 5,
        // none, 3 give one bright bar for the 5 and a dim one for the 3.
        if (int(i) < options.highlight) {
            hx.push_back(double(i));
            hy.push_back(v);
        } else {
            dx.push_back(double(i));
            dy.push_back(v);
        }
    }
    bar_count_ = int(hx.size() + dx.size());
    if (bar_count_ == 0)
        return;
    plot::ViewBox* vb = view_box();
    auto make = [vb](const std::vector<double>& xs, const std::vector<double>& ys, const QString& colour) {
        plot::Bars* b = vb->add_bars(false);
        b->set_width(BAR_WIDTH);
        b->set_brush(QColor(colour));
        b->set_data(xs, ys);
        return b;
    };
    if (!hx.empty())
        bright_ = make(hx, hy, AMBER);
    if (!dx.empty())
        dim_ = make(dx, dy, AMBER_DIM);

    if (!labels.isEmpty()) {
        std::vector<std::pair<double, QString>> ticks;
        for (int i = 0; i < labels.size(); ++i)
            if (!labels.at(i).isEmpty())
                ticks.emplace_back(double(i), labels.at(i));
        plot()->bottom_axis()->set_fixed_ticks(ticks);
    }
    // The number of values counts here, not the number of bars, so gaps at the ends keep their
    // place: four values give -0.5 to 3.5, half a slot beyond the outer centres.
    vb->set_x_range(-0.5, double(values.size()) - 0.5, 0.0);
    // An all-zero series reads as a flat empty chart, not as magnified noise.
    vb->set_y_range(0.0, top > 0 ? 1.2 * top : options.y_floor, 0.0);
    request_replot();
}

void BarChart::set_line(const std::vector<std::optional<double>>& values, const LineOptions& options) {
    clear_line();
    std::vector<double> xs, ys;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i] || !std::isfinite(*values[i]))
            continue;
        double pos = double(i);
        if (options.x) {
            if (i >= options.x->size())
                continue;  // no position for this value
            pos = (*options.x)[i];
        }
        xs.push_back(pos);
        ys.push_back(*values[i]);
    }
    if (xs.empty())
        return;
    // The curve needs ascending x; positions given by the caller may come in any order.
    std::vector<std::size_t> order(xs.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorting indexes instead of values lets x and y be rearranged alike: x of 3, 1, 2 gives the
    // order 1, 2, 0. Equal x keep the caller's order.
    std::stable_sort(order.begin(), order.end(), [&xs](std::size_t a, std::size_t b) { return xs[a] < xs[b]; });
    std::vector<double> sx, sy;
    for (std::size_t i : order) {
        sx.push_back(xs[i]);
        sy.push_back(ys[i]);
    }
    line_ = right_vb_->add_curve(false);
    line_->set_pen(QColor(options.color.isEmpty() ? WHITE : options.color), 1.5, Qt::SolidLine);
    line_->set_data(sx, sy);
    line_name_ = options.name;
    const auto [lo, hi] = std::minmax_element(sy.begin(), sy.end());
    // A flat line has no span to take a share of, so a fixed pad keeps the range from shrinking to
    // nothing.
    const double pad = *hi > *lo ? LINE_PAD_FRAC * (*hi - *lo) : LINE_FLAT_PAD;
    right_vb_->set_y_range(*lo - pad, *hi + pad, 0.0);
    plot()->show_right_axis(true);
    right_vb_->sync_geometry();
}

// ---------------------------------------------------------------------------------------
HBarTrack::HBarTrack(QWidget* parent) : QWidget(parent) {
    setFixedHeight(HBarChart::ROW_HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(40);
}

void HBarTrack::set_bar(double fraction, const QColor& colour) {
    // std::clamp would let NaN through, so a value that is not finite is turned into an empty bar
    // first.
    fraction_ = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    colour_ = colour;
    update();
}

void HBarTrack::set_limit(std::optional<double> fraction) {
    limit_ = fraction;
    update();
}

int HBarTrack::strip_top() const { return (height() - HBarChart::BAR_HEIGHT) / 2; }

void HBarTrack::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width();
    const int top = strip_top();
    const int bar_h = HBarChart::BAR_HEIGHT;
    p.fillRect(QRect(0, top, w, bar_h), QColor(ROW_ALT));
    const int fill = int(std::lround(w * fraction_));
    if (fill > 0)
        p.fillRect(QRect(0, top, fill, bar_h), colour_);
    // The frame comes after the fill so that it stays visible on top of it. A one-pixel pen draws
    // a rectangle one pixel wider and higher than its size, hence w - 1.
    p.setPen(QPen(QColor(RULE), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(0, top, w - 1, bar_h - 1));
    if (limit_ && std::isfinite(*limit_)) {
        // Clamped to the last column so a limit at the full scale stays visible.
        const int x = std::min(int(std::lround(w * std::clamp(*limit_, 0.0, 1.0))), w - 1);
        QPen pen(QColor(DOWN_RED), 1);
        pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        const int over = HBarChart::LIMIT_OVERHANG;
        p.drawLine(x, top - over, x, top + bar_h - 1 + over);
    }
}

// ---------------------------------------------------------------------------------------
namespace {
// Measuring and painting both take their font from here; with different fonts the computed
// positions would not fit the drawn text.
QFont tick_font(const QFont& base) {
    QFont f(base);
    f.setPixelSize(HBarChart::TICK_PIXEL_SIZE);
    return f;
}
}  // namespace

HBarLimitLabel::HBarLimitLabel(QWidget* parent) : QWidget(parent) {
    setFixedHeight(HBarChart::LIMIT_LABEL_HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HBarLimitLabel::set_limit(const QString& text, double fraction) {
    text_ = text;
    fraction_ = std::isfinite(fraction) ? fraction : 0.0;
    update();
}

// Centres the text on the limit but keeps it inside: at width 200, a 40-pixel text at 0.95 would
// start at 170 and is moved to 160. The same clamp takes care of fractions outside 0 to 1.
int HBarLimitLabel::text_left(int w) const {
    const QFontMetrics fm(tick_font(font()));
    const int tw = fm.horizontalAdvance(text_);
    const int centre = int(std::lround(w * fraction_));
    return std::clamp(centre - tw / 2, 0, std::max(w - tw, 0));
}

void HBarLimitLabel::paintEvent(QPaintEvent*) {
    if (text_.isEmpty())
        return;
    QPainter p(this);
    const QFont f = tick_font(font());
    p.setFont(f);
    p.setPen(QColor(DOWN_RED));
    p.drawText(text_left(width()), QFontMetrics(f).ascent(), text_);
}

// ---------------------------------------------------------------------------------------
HBarAxisTicks::HBarAxisTicks(QWidget* parent) : QWidget(parent) {
    setFixedHeight(HBarChart::AXIS_HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HBarAxisTicks::set_labels(const QStringList& labels) {
    labels_ = labels;
    setVisible(!labels_.isEmpty());
    update();
}

// Chooses which labels fit. The ends go first, then the inner ones from left to right, and a label
// that comes closer than the gap to a placed one is left out. With five labels of 40 in a width of
// 200 and a gap of 8, the ends take 0 and 160, the second would start at 40 and the fourth at 120,
// both too close, and the middle one lands at 80.
std::vector<std::optional<int>> HBarAxisTicks::place(const std::vector<int>& widths, int w, int gap) {
    const int count = int(widths.size());
    std::vector<std::optional<int>> out(widths.size());
    if (count == 0)
        return out;
    const int last = count - 1;
    std::vector<int> order;
    order.push_back(0);
    if (last > 0)
        order.push_back(last);
    for (int i = 1; i < last; ++i)
        order.push_back(i);
    std::vector<std::pair<int, int>> placed;  // [left, right)
    for (int i : order) {
        const int t = widths[std::size_t(i)];
        int x = 0;
        // The same share of the label's own width is taken off the position, so the first label is
        // flush left, a middle one centred and the last flush right.
        if (last > 0)
            x = int(std::lround(double(w) * i / last)) - int(std::lround(double(t) * i / last));
        x = std::clamp(x, 0, std::max(w - t, 0));
        bool collides = false;
        for (const auto& [l, r] : placed)
            if (x < r + gap && x + t + gap > l) {
                collides = true;
                break;
            }
        if (collides)
            continue;
        placed.emplace_back(x, x + t);
        out[std::size_t(i)] = x;
    }
    return out;
}

std::vector<std::optional<int>> HBarAxisTicks::placements(int w) const {
    const QFontMetrics fm(tick_font(font()));
    std::vector<int> widths;
    for (const QString& l : labels_)
        widths.push_back(fm.horizontalAdvance(l));
    return place(widths, w);
}

void HBarAxisTicks::paintEvent(QPaintEvent*) {
    if (labels_.isEmpty())
        return;
    QPainter p(this);
    p.setPen(QPen(QColor(GRID), 1));
    p.drawLine(0, 0, width() - 1, 0);
    const QFont f = tick_font(font());
    p.setFont(f);
    p.setPen(QColor(MUTED));
    const int baseline = 2 + QFontMetrics(f).ascent();
    // Worked out anew at each paint, so labels dropped in a narrow widget return when it gets
    // wider.
    const auto xs = placements(width());
    for (int i = 0; i < labels_.size(); ++i)
        if (xs[std::size_t(i)])
            p.drawText(*xs[std::size_t(i)], baseline, labels_.at(i));
}

// ---------------------------------------------------------------------------------------
HBarChart::HBarChart(QWidget* parent) : QWidget(parent) {
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(8);
    grid_->setVerticalSpacing(0);
    // Column 1 takes the spare width. Caption, tracks and scale all sit in it, so a fraction falls
    // on the same x in each of them.
    grid_->setColumnStretch(1, 1);
    // Rows have fixed heights: spare height goes below the scale, never between the rows.
    grid_->setAlignment(Qt::AlignTop);
    caption_ = new HBarLimitLabel(this);
    grid_->addWidget(caption_, 0, 1);
    caption_->hide();
    scale_ = new HBarAxisTicks(this);
    scale_->hide();
}

HBarChart::~HBarChart() = default;

void HBarChart::grow() {
    const int row = int(rows_.size()) + 1;  // row 0 is the caption
    auto text_label = [this](int min_width, Qt::Alignment align) {
        auto* l = new QLabel(this);
        l->setTextFormat(Qt::PlainText);
        l->setMinimumWidth(min_width);
        l->setFixedHeight(ROW_HEIGHT);
        l->setAlignment(align);
        return l;
    };
    Row r;
    r.label = text_label(LABEL_MIN, Qt::AlignLeft | Qt::AlignVCenter);
    set_tone(r.label, TONE_CAPTION);
    r.track = new HBarTrack(this);
    // set_limit reaches just the rows that exist when it is called, so a new row takes over the
    // current limit here.
    r.track->set_limit(limit_ ? std::optional<double>(limit_->second) : std::nullopt);
    r.value = text_label(VALUE_MIN, Qt::AlignRight | Qt::AlignVCenter);
    r.percent = text_label(PERCENT_MIN, Qt::AlignRight | Qt::AlignVCenter);
    set_tone(r.percent, TONE_DIM);
    grid_->addWidget(r.label, row, 0);
    grid_->addWidget(r.track, row, 1);
    grid_->addWidget(r.value, row, 2);
    grid_->addWidget(r.percent, row, 3);
    rows_.push_back(r);
}

void HBarChart::set_bars(const std::vector<HBar>& bars) {
    // Rows are reused and none is removed, so a shorter set hides the surplus instead.
    while (rows_.size() < bars.size())
        grow();
    bars_ = bars;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        Row& r = rows_[i];
        const bool shown = i < bars.size();
        for (QWidget* w : {static_cast<QWidget*>(r.label), static_cast<QWidget*>(r.track),
                           static_cast<QWidget*>(r.value), static_cast<QWidget*>(r.percent)})
            set_shown(w, shown);
        if (!shown)
            continue;
        const HBar& b = bars[i];
        r.label->setText(b.label);
        r.track->set_bar(b.fraction, b.colour.isValid() ? b.colour : QColor(AMBER));
        r.value->setText(b.value);
        set_text_colour(r.value, QColor(b.value_colour.isEmpty() ? WHITE : b.value_colour).name());
        r.percent->setText(b.percent);
    }
    place_scale();
}

// With 3 bars in a pool of 5 the scale goes to row 4, which the hidden fourth bar occupies too;
// hidden widgets take no room in the layout.
void HBarChart::place_scale() {
    // Adding a widget again moves it: the scale sits right under the last visible bar.
    grid_->addWidget(scale_, int(bars_.size()) + 1, 1);
    scale_->setVisible(!scale_->labels().isEmpty());
}

void HBarChart::set_limit(const QString& text, std::optional<double> fraction) {
    if (!fraction || !std::isfinite(*fraction)) {
        limit_.reset();
        for (Row& r : rows_)
            r.track->set_limit(std::nullopt);
        caption_->set_limit(QString(), 0.0);
        caption_->hide();
        return;
    }
    // Kept for the rows that grow adds later; hidden rows get the limit too, so they show it when
    // used again.
    limit_ = std::make_pair(text, *fraction);
    for (Row& r : rows_)
        r.track->set_limit(*fraction);
    caption_->set_limit(text, *fraction);
    caption_->setVisible(!text.isEmpty());
}

void HBarChart::set_ticks(const QStringList& labels) {
    scale_->set_labels(labels);
    place_scale();
}

QStringList HBarChart::ticks() const { return scale_->labels(); }

// Rows are counted over the whole pool, so a hidden one is returned as well; an index outside it
// gives null.
HBarTrack* HBarChart::track(int row) const { return row >= 0 && row < pool_size() ? rows_[std::size_t(row)].track : nullptr; }
QLabel* HBarChart::label_widget(int row) const {
    return row >= 0 && row < pool_size() ? rows_[std::size_t(row)].label : nullptr;
}
QLabel* HBarChart::value_widget(int row) const {
    return row >= 0 && row < pool_size() ? rows_[std::size_t(row)].value : nullptr;
}
QLabel* HBarChart::percent_widget(int row) const {
    return row >= 0 && row < pool_size() ? rows_[std::size_t(row)].percent : nullptr;
}
