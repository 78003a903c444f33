/*
 * Supplies an axis with its tick marks and labels and wraps the styling of one QCustomPlot axis.
 * The `Axis` constructor installs a `LayerTicker`, and the tick source setters then only change
 * that ticker's mode. When the library lays the axis out it calls `generate`, which takes ticks
 * from the chosen source, blanks labels that do not fit and hands the result back to the `Axis`
 * through `record_drawn`. Hooks and axis point at each other, so `set_hooks` and the `Axis`
 * destructor keep the back pointer in step.
 */
#include "widgets/plot/plot_axis.h"

#include <qcustomplot.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/formatters.h"

namespace plot {

namespace {

// `Hooks` is set only together with a non-null `hooks_`; `generate` relies on that and does not
// check the pointer.
enum class TickMode { Auto, Date, Fixed, Hooks };

// From a million up, numeric tick labels take the formatter's abbreviations (2.5T, 500B), with
// as few decimals as tell every tick apart exactly.
constexpr double ABBREVIATE_FROM = 1e6;

// One large tick switches the whole axis, so labels never mix styles. NaN ticks are passed over,
// because `std::max` keeps its first argument when the comparison fails; an infinite tick or an
// empty list answers false.
bool abbreviates(const QVector<double>& ticks) {
    double widest = 0;
    for (double t : ticks) widest = std::max(widest, std::fabs(t));
    return widest >= ABBREVIATE_FROM && std::isfinite(widest);
}

QVector<QString> abbreviated(const QVector<double>& ticks) {
    QVector<QString> out;
    for (double t : ticks) {
        if (t == 0) {
            out << QStringLiteral("0");
            continue;
        }
        // As many decimals as the tick needs under its own suffix (500B, 1.5T), at most three.
        double scaled = std::fabs(t);
        // Units must run from largest to smallest, since the first that fits wins. `scaled` only
        // serves to count decimals: the formatter below still gets the full value.
        for (double unit : {1e12, 1e9, 1e6, 1e3})
            if (scaled >= unit) {
                scaled /= unit;
                break;
            }
        int decimals = 0;
        // Adds decimals until rounding no longer changes the scaled value. For 2.25e9, scaled is
        // 2.25: no decimals gives 2, one gives 2.3, two gives 2.25 and the loop stops at 2. The
        // tolerance absorbs floating point noise in computed ticks, and a value such as 1/3 stops
        // at three.
        while (decimals < 3 && std::fabs(std::round(scaled * std::pow(10.0, decimals)) / std::pow(10.0, decimals) - scaled) >
                                   1e-6 * std::max(1.0, scaled))
            ++decimals;
        out << fmt_abbrev(QVariant(t), decimals);
    }
    return out;
}

// Whether the axis's plot area draws anything worth labelling: a plottable with data or a
// drawn item (reference lines and regions alone are not).
bool has_content(QCPAxis* axis) {
    QCPAxisRect* rect = axis->axisRect();
    if (!rect) return true;
    // Plottables on any axis of the rectangle count, so a curve drawn against the left axis also
    // keeps the right axis labelled.
    for (QCPAbstractPlottable* p : rect->plottables())
        if (p->visible() && p->interface1D() && p->interface1D()->dataCount() > 0) return true;
    for (QCPAbstractItem* item : rect->items()) {
        if (!item->visible()) continue;
        if (qobject_cast<QCPItemStraightLine*>(item) || qobject_cast<QCPItemRect*>(item) ||
            qobject_cast<QCPItemLine*>(item) || qobject_cast<QCPItemText*>(item))
            continue;
        // Any other item counts as content, such as the `CustomHost` in plot_items.cpp, which
        // derives straight from `QCPAbstractItem`.
        return true;
    }
    return false;
}

// The single ticker an `Axis` installs: it answers from the axis's current tick source and
// then blanks labels that would cross an end of a horizontal axis.
class LayerTicker : public QCPAxisTicker {
public:
    // The date ticker would otherwise format in local time.
    explicit LayerTicker(Axis* owner) : owner_(owner) {
        dates_->setDateTimeSpec(Qt::UTC);
    }

    TickMode mode = TickMode::Auto;
    std::vector<std::pair<double, QString>> fixed;

    // The library passes null for `sub_ticks` when sub ticks are off and null for `tick_labels`
    // when labels are off. Labels are therefore gathered in a local list first, so blanking and
    // recording work the same either way. `ticks` and `labels` must keep matching indexes
    // throughout.
    void generate(const QCPRange& range, const QLocale& locale, QChar format_char, int precision,
                  QVector<double>& ticks, QVector<double>* sub_ticks, QVector<QString>* tick_labels) override {
        ticks.clear();
        if (sub_ticks)
            sub_ticks->clear();
        QVector<QString> labels;
        // An empty chart has no values to name: no ticks and no labels.
        if (mode != TickMode::Fixed && !has_content(owner_->native())) {
            // Recorded as empty too, or `drawn_ticks` would go on answering the previous layout.
            // Fixed ticks skip this exit because their names come from the caller, not from data.
            owner_->record_drawn({}, {}, {});
            if (tick_labels) tick_labels->clear();
            return;
        }
        switch (mode) {
        case TickMode::Auto:
            QCPAxisTicker::generate(range, locale, format_char, precision, ticks, sub_ticks, &labels);
            if (abbreviates(ticks)) labels = abbreviated(ticks);
            break;
        case TickMode::Date: {
            // Key units are seconds: a span of 90 days (7,776,000) passes the 60 day limit and
            // shows month and year, while 10 days shows day and month.
            const double span = range.size();
            if (span > 2 * 365 * 86400.0)
                dates_->setDateTimeFormat(QStringLiteral("yyyy"));
            else if (span > 60 * 86400.0)
                dates_->setDateTimeFormat(QStringLiteral("MMM yyyy"));
            else if (span > 3 * 86400.0)
                dates_->setDateTimeFormat(QStringLiteral("d MMM"));
            else
                dates_->setDateTimeFormat(QStringLiteral("d MMM hh:mm"));
            dates_->generate(range, locale, format_char, precision, ticks, sub_ticks, &labels);
            // Ticks closer than the format's unit would repeat a label ("2021, 2021"): name
            // the month as well then.
            if (std::adjacent_find(labels.cbegin(), labels.cend()) != labels.cend()
                && dates_->dateTimeFormat() == QStringLiteral("yyyy")) {
                // The format is chosen afresh from the span on each call, so this finer one does
                // not stick. The first run's output is dropped before the second fills the same
                // lists.
                dates_->setDateTimeFormat(QStringLiteral("MMM yyyy"));
                ticks.clear();
                if (sub_ticks) sub_ticks->clear();
                labels.clear();
                dates_->generate(range, locale, format_char, precision, ticks, sub_ticks, &labels);
            }
            break;
        }
        case TickMode::Fixed:
            // Both range ends are inclusive. Position and text are pushed or skipped together,
            // which keeps the indexes matched.
            for (const auto& [x, text] : fixed) {
                if (x >= range.lower && x <= range.upper) {
                    ticks.push_back(x);
                    labels.push_back(text);
                }
            }
            break;
        case TickMode::Hooks: {
            // This copy of the shared pointer keeps the hooks alive for the whole step, even if a
            // hook replaces itself through `set_hooks`.
            auto hooks = owner_->hooks();
            const auto levels = hooks->tick_values(range.lower, range.upper, owner_->length_px());
            if (!levels.empty()) {
                const auto& major = levels.front();
                const QStringList texts = hooks->tick_strings(major.positions, 1.0, major.spacing);
                for (std::size_t i = 0; i < major.positions.size(); ++i) {
                    ticks.push_back(major.positions[i]);
                    // Too few texts leave the remaining ticks unlabelled, and surplus texts are
                    // ignored.
                    labels.push_back(i < static_cast<std::size_t>(texts.size()) ? texts[int(i)] : QString());
                }
                // Only the first two levels are used; further ones are dropped.
                if (sub_ticks && levels.size() > 1)
                    for (double p : levels[1].positions)
                        sub_ticks->push_back(p);
            }
            break;
        }
        }
        // Crossing labels go first: `blank_overlapping` skips empty texts, so a label already
        // removed at the edge cannot push out its neighbour. Fixed and hook labels are not thinned
        // for overlap.
        blank_crossing(labels, ticks);
        if (mode == TickMode::Auto || mode == TickMode::Date)
            blank_overlapping(labels, ticks);
        std::vector<double> minor;
        if (sub_ticks)
            minor.assign(sub_ticks->begin(), sub_ticks->end());
        QStringList drawn;
        for (const auto& l : labels)
            drawn << l;
        // Recorded after blanking, so a left-out label appears as an empty text beside its tick.
        owner_->record_drawn(std::vector<double>(ticks.begin(), ticks.end()), drawn, std::move(minor));
        if (tick_labels)
            *tick_labels = labels;
    }

private:
    // A label's width in the tick font, measured once per text.
    double label_width(const QString& text, const QFont& font) const {
        // Cached widths hold for one font only, so a new tick font empties the cache.
        if (font != widths_font_) {
            widths_.clear();
            widths_font_ = font;
        }
        auto width = widths_.constFind(text);
        if (width == widths_.constEnd()) {
            // Panning keeps producing new texts, so the cache is emptied once it has grown past
            // this size. The iterator is assigned again by the insert that follows.
            if (widths_.size() > 1024)
                widths_.clear();
            width = widths_.insert(text, QFontMetricsF(font).horizontalAdvance(text));
        }
        return *width;
    }

    // On a horizontal axis too short for every label (a chart in a narrow dock), the labels
    // that would run into the one before them are left out; their ticks and grid stay.
    void blank_overlapping(QVector<QString>& labels, const QVector<double>& ticks) const {
        QCPAxis* ax = owner_->native();
        if (ax->orientation() != Qt::Horizontal || !ax->axisRect() || ax->axisRect()->rect().width() <= 0)
            return;
        constexpr double GAP = 8.0;
        const QFont font = ax->tickLabelFont();
        // Right edge of the last label kept; a blanked one does not move it. With 40 pixel labels
        // centred at 100, 130 and 150, the first ends at 120, the second starts at 110 and goes,
        // and the third starts at 130, past 120 + 8, and stays. This relies on tick pixels growing
        // with the index.
        std::optional<double> last_right;
        for (int i = 0; i < labels.size() && i < ticks.size(); ++i) {
            if (labels[i].isEmpty())
                continue;
            const double half = label_width(labels[i], font) / 2.0;
            const double px = ax->coordToPixel(ticks[i]);
            if (last_right && px - half < *last_right + GAP) {
                labels[i].clear();
                continue;
            }
            last_right = px + half;
        }
    }

    void blank_crossing(QVector<QString>& labels, const QVector<double>& ticks) const {
        QCPAxis* ax = owner_->native();
        if (ax->orientation() != Qt::Horizontal || !ax->axisRect())
            return;
        const QRect r = ax->axisRect()->rect();
        if (r.width() <= 0)
            return;
        const QFont font = ax->tickLabelFont();
        for (int i = 0; i < labels.size() && i < ticks.size(); ++i) {
            if (labels[i].isEmpty())
                continue;
            const double px = ax->coordToPixel(ticks[i]);
            const double half = label_width(labels[i], font) / 2.0;
            // `QRect::right()` is left + width - 1, hence the extra pixel on that side. For left
            // 50 and width 400 it is 449, and a label must lie within 49.5 to 450.5, half a pixel
            // beyond the true edges.
            if (px - half < r.left() - 0.5 || px + half > r.right() + 1.5)
                labels[i].clear();
        }
    }

    // Not owned: the `Axis` creates this ticker and passes itself in.
    Axis* owner_;
    // Label widths in the tick font, measured once per text.
    mutable QHash<QString, double> widths_;
    mutable QFont widths_font_;
    // A separate library ticker, because the base class already serves the numeric ticks.
    QSharedPointer<QCPAxisTickerDateTime> dates_ = QSharedPointer<QCPAxisTickerDateTime>::create();
};

// The library keeps the rendered tick labels of an axis for reuse, but only sixteen of them:
// an axis of more labels (a date axis over decades, a pan shifting them) would render every
// label afresh on every replot. Both members are reached through pointers to members of
// the library's classes, which its header declares protected.
struct AxisPainterAccess : QCPAxis {
    // Naming the member through the derived struct satisfies the protected access check, yet the
    // pointer's type belongs to `QCPAxis`, so it applies to any axis. The struct is never
    // instantiated.
    static constexpr auto member = &AxisPainterAccess::mAxisPainter;
};
struct LabelCacheAccess : QCPAxisPainterPrivate {
    static constexpr auto member = &LabelCacheAccess::mLabelCache;
};
constexpr int LABEL_CACHE_SIZE = 256;

void widen_label_cache(QCPAxis* axis) {
    if (QCPAxisPainterPrivate* painter = axis->*AxisPainterAccess::member)
        (painter->*LabelCacheAccess::member).setMaxCost(LABEL_CACHE_SIZE);
}

// Answers null for any other ticker, so the one set in the `Axis` constructor has to stay
// installed: the tick source setters use the result directly.
LayerTicker* ticker_of(QCPAxis* axis) {
    return dynamic_cast<LayerTicker*>(axis->ticker().data());
}

}  // namespace

AxisHooks::~AxisHooks() = default;

std::vector<TickLevel> AxisHooks::tick_values(double min_x, double max_x, double length_px) {
    return numeric_tick_values(min_x, max_x, length_px);
}

QStringList AxisHooks::tick_strings(const std::vector<double>& positions, double, double) {
    return numeric_tick_strings(positions);
}

// A length of 650 asks for about 6 ticks, and 0, before the first layout, still asks for 2. No
// labels are requested, since texts come from `tick_strings`.
std::vector<TickLevel> AxisHooks::numeric_tick_values(double min_x, double max_x, double length_px) const {
    QCPAxisTicker ticker;
    // About one tick per 100 pixels, as the library's own axes choose.
    ticker.setTickCount(std::max(2, static_cast<int>(length_px / 100.0)));
    QVector<double> ticks, subs;
    ticker.generate(QCPRange(min_x, max_x), QLocale::c(), QLatin1Char('g'), 6, ticks, &subs, nullptr);
    std::vector<TickLevel> out;
    TickLevel major;
    major.positions.assign(ticks.begin(), ticks.end());
    // Spacing is the distance between the first two ticks, with a stand-by of 1 when there are
    // fewer. The major level is added even when it has no positions.
    major.spacing = ticks.size() > 1 ? ticks[1] - ticks[0] : 1.0;
    out.push_back(std::move(major));
    if (!subs.isEmpty()) {
        TickLevel minor;
        minor.positions.assign(subs.begin(), subs.end());
        minor.spacing = subs.size() > 1 ? subs[1] - subs[0] : 0.5;
        out.push_back(std::move(minor));
    }
    return out;
}

// Pass a whole level at once, since its largest value decides the style for all. Below a million,
// six significant digits are kept: 1234.5 stays as it is and 123456.7 becomes 123457.
QStringList AxisHooks::numeric_tick_strings(const std::vector<double>& positions) const {
    const QVector<double> ticks(positions.begin(), positions.end());
    if (abbreviates(ticks)) {
        const QVector<QString> labels = abbreviated(ticks);
        return QStringList(labels.begin(), labels.end());
    }
    QStringList out;
    for (double p : positions)
        out << QLocale::c().toString(p, 'g', 6);
    return out;
}

// `axis_` is null before installation, after replacement and once the axis is destroyed, so both
// accessors have a fallback.
QFont AxisHooks::tick_font() const {
    return axis_ ? axis_->tick_font() : QGuiApplication::font();
}

double AxisHooks::axis_width() const {
    return axis_ ? axis_->length_px() : 0.0;
}

Axis::Axis(QCPAxis* axis, Side side, QObject* parent) : QObject(parent), axis_(axis), side_(side) {
    axis_->setTicker(QSharedPointer<LayerTicker>::create(this));
    widen_label_cache(axis_);
    // Plain numbers: no unit-prefix rescaling.
    axis_->setNumberFormat(QStringLiteral("g"));
    // Eight significant digits keep 123456.25 whole, where six would show 123456.
    axis_->setNumberPrecision(8);
}

// Hooks are shared and may outlive the axis, so their back pointer is cleared here.
Axis::~Axis() {
    if (hooks_)
        hooks_->axis_ = nullptr;
}

void Axis::set_visible(bool visible) { axis_->setVisible(visible); }
bool Axis::is_visible() const { return axis_->visible(); }

void Axis::set_pen(const QColor& colour) {
    QPen pen(colour);
    pen.setWidth(1);
    axis_->setBasePen(pen);
    axis_->setTickPen(pen);
    axis_->setSubTickPen(pen);
}

// The title follows this colour only until `set_label` is given a valid colour of its own;
// `label_color_` being valid marks that.
void Axis::set_text_color(const QColor& colour) {
    text_color_ = colour;
    axis_->setTickLabelColor(colour);
    if (!label_color_.isValid())
        axis_->setLabelColor(colour);
}

void Axis::set_label(const QString& text, const QColor& colour, int point_size) {
    if (colour.isValid()) {
        label_color_ = colour;
        axis_->setLabelColor(colour);
    }
    label_pt_ = point_size;
    QFont f = axis_->labelFont();
    f.setPointSize(point_size);
    axis_->setLabelFont(f);
    label_ = text;
    axis_->setLabel(text);
    // Has to come after the font and `label_` are set, as it measures one with the other. Before
    // the first layout the length is 0 and the full title stays.
    fit_label();
}

void Axis::hide_label() {
    // The stored title goes as well, or the next `fit_label` would bring it back.
    label_.clear();
    axis_->setLabel(QString());
}
QString Axis::label() const { return label_; }
QString Axis::shown_label() const { return axis_->label(); }

void Axis::fit_label() {
    const double room = length_px();
    if (label_.isEmpty() || room <= 0)
        return;
    // Cuts from the stored full title, not the drawn one, so the text grows back when the axis
    // gets longer.
    const QString shown = QFontMetricsF(axis_->labelFont()).elidedText(label_, Qt::ElideRight, room);
    if (shown != axis_->label())
        axis_->setLabel(shown);
}
QColor Axis::label_color() const { return axis_->labelColor(); }
int Axis::label_point_size() const { return label_pt_; }

void Axis::set_show_values(bool show) {
    show_values_ = show;
    // With labels off the ticker still works them out and records them, so `drawn_labels` keeps
    // answering.
    axis_->setTickLabels(show);
}
bool Axis::shows_values() const { return show_values_; }

void Axis::set_grid(bool on, double alpha, const QColor& colour) {
    // The given colour wins, then the text colour, then the axis line's. It is resolved now, so a
    // later `set_text_color` leaves the grid as it was until this is called again.
    QColor c = colour.isValid() ? colour : (text_color_.isValid() ? text_color_ : axis_->basePen().color());
    c.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    axis_->grid()->setPen(QPen(c, 1, Qt::SolidLine));
    axis_->grid()->setSubGridVisible(false);
    axis_->grid()->setZeroLinePen(Qt::NoPen);
    axis_->grid()->setVisible(on);
}

// Takes effect at the next replot, which the caller has to bring about. Installed hooks stay held
// but are not asked for ticks.
void Axis::set_auto_ticks() {
    fixed_ = false;
    ticker_of(axis_)->mode = TickMode::Auto;
    axis_->setSubTicks(true);
}

void Axis::set_date_ticks() {
    fixed_ = false;
    ticker_of(axis_)->mode = TickMode::Date;
    axis_->setSubTicks(true);
}

void Axis::set_fixed_ticks(const std::vector<std::pair<double, QString>>& ticks) {
    fixed_ = true;
    auto* t = ticker_of(axis_);
    t->mode = TickMode::Fixed;
    t->fixed = ticks;
    // Makes the library pass no sub tick list, so a fixed axis records no minor ticks.
    axis_->setSubTicks(false);
}

void Axis::set_hooks(std::shared_ptr<AxisHooks> hooks) {
    // The old hooks are detached before the new ones are attached, which also makes reinstalling
    // the same object work. Hooks hold a single back pointer, so one object belongs on one axis at
    // a time.
    if (hooks_)
        hooks_->axis_ = nullptr;
    hooks_ = std::move(hooks);
    fixed_ = false;
    if (hooks_) {
        hooks_->axis_ = this;
        ticker_of(axis_)->mode = TickMode::Hooks;
        axis_->setSubTicks(true);
    } else {
        ticker_of(axis_)->mode = TickMode::Auto;
    }
}

void Axis::set_tick_font(const QFont& font) { axis_->setTickLabelFont(font); }
QFont Axis::tick_font() const { return axis_->tickLabelFont(); }

double Axis::length_px() const {
    if (!axis_->axisRect())
        return 0.0;
    // The inner plot area, without tick labels or title.
    const QRect r = axis_->axisRect()->rect();
    return axis_->orientation() == Qt::Horizontal ? r.width() : r.height();
}

std::vector<double> Axis::drawn_ticks() const { return drawn_ticks_; }
QStringList Axis::drawn_labels() const { return drawn_labels_; }
std::vector<double> Axis::drawn_minor_ticks() const { return drawn_minor_; }

// All three lists come from one generation and are replaced together, so label i belongs to tick
// i.
void Axis::record_drawn(std::vector<double> ticks, QStringList labels, std::vector<double> minor) {
    drawn_ticks_ = std::move(ticks);
    drawn_labels_ = std::move(labels);
    drawn_minor_ = std::move(minor);
}

}  // namespace plot
