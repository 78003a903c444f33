/*
 * Draws a cell's number or pair of numbers as a thin bar placed along a horizontal axis, over a
 * track. Painting turns the raw value into a span, finds the axis to measure it on, and hands the
 * drawing to the base class as a callback; with no span or no usable axis the base class paints
 * the cell instead. A measured axis comes from running the same span rule over the column, and is
 * kept per column in `extents_` so that later paints skip the scan.
 */
#include "widgets/range_bar_delegate.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "core/palette.h"
#include "widgets/column_spec.h"
#include "core/formatters.h"

namespace {

// NaN and infinities count as unreadable, which keeps them out of the min/max and the pixel
// arithmetic below.
std::optional<double> finite(const QVariant& raw)
{
    const auto v = to_float(raw);
    return v && std::isfinite(*v) ? v : std::nullopt;
}

}  // namespace

RangeBarDelegate::RangeBarDelegate(QAbstractItemView* view, RangeBarOptions options)
    : BarDelegate(view), options_(std::move(options))
{
}

QSize RangeBarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize hint = BarDelegate::sizeHint(option, index);
    if (options_.width) hint.setWidth(*options_.width);
    return hint;
}

std::optional<RangeBarDelegate::Span> RangeBarDelegate::_span(const QVariant& raw) const
{
    if (const auto items = as_list(raw)) {
        if (items->size() != 2) return std::nullopt;
        const auto a = finite(items->at(0));
        const auto b = finite(items->at(1));
        if (!a || !b) return std::nullopt;
        return Span{std::min(*a, *b), std::max(*a, *b)};
    }
    const auto v = finite(raw);
    if (!v) return std::nullopt;
    // A non-finite origin acts as no origin, leaving the low end to be filled in from the axis
    // floor at paint time.
    if (!options_.origin || !std::isfinite(*options_.origin)) return Span{std::nullopt, *v};
    return Span{std::min(*options_.origin, *v), std::max(*options_.origin, *v)};
}

std::optional<std::pair<double, double>> RangeBarDelegate::_axis(const QModelIndex& index) const
{
    if (options_.bounds) return options_.bounds;
    const int column = index.column();
    auto cached = extents_.constFind(column);
    if (cached == extents_.constEnd()) {
        std::optional<double> lo, hi;
        for (const QVariant& raw : _column_values(index.model(), column)) {
            // Without an origin a scalar adds only its high end: 10, 30 and 50 give the axis 10 to
            // 50, so 30 fills half the track. With origin 0 the axis starts at 0.
            const auto span = _span(raw);
            if (!span) continue;
            lo = std::min(lo.value_or(span->high), span->high);
            hi = std::max(hi.value_or(span->high), span->high);
            if (span->low) {
                lo = std::min(*lo, *span->low);
                hi = std::max(*hi, *span->low);
            }
        }
        // A column with nothing readable stores an invalid QVariant, so it too is scanned only
        // once.
        cached = extents_.insert(column, lo ? QVariant(QVariantList{*lo, *hi}) : QVariant());
    }
    if (!cached->isValid()) return std::nullopt;
    const QVariantList extent = cached->toList();
    return std::pair{extent.at(0).toDouble(), extent.at(1).toDouble()};
}

void RangeBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto span = _span(index.data(Qt::UserRole));
    const auto axis = span ? _axis(index) : std::nullopt;
    // Written as a negated `>` so that a NaN bound is turned away along with an empty or reversed
    // axis; `reach` is then above zero for the divisions.
    if (!axis || !(axis->second > axis->first)) {
        BarDelegate::paint(painter, option, index);
        return;
    }
    const auto [floor, ceiling] = *axis;
    const double reach = ceiling - floor;
    const double low = span->low.value_or(floor);
    const double start = std::clamp((low - floor) / reach, 0.0, 1.0);
    const double end = std::clamp((span->high - floor) / reach, 0.0, 1.0);
    const bool has_text = !index.data(Qt::DisplayRole).toString().isEmpty();
    const QRect cell = option.rect;
    // `bottom()` is the cell's last pixel row: with bottom 23 the bar covers rows 17 to 21,
    // leaving two rows free beneath.
    const int bar_top = has_text ? cell.bottom() - BOTTOM - BAR + 1 : cell.center().y() - BAR / 2;

    const bool drawn = _paint_bar(painter, option, index, [&](QPainter* p, const QRect& rect) {
        const int width = rect.width();
        p->fillRect(QRect(rect.left(), bar_top + 1, width, TRACK), QColor::fromString(RULE));
        if (options_.origin && std::isfinite(*options_.origin)) {
            const int x = rect.left() + round_half_even(width * (*options_.origin - floor) / reach);
            // An origin off the axis is pinned to the nearer edge. The mark is a pixel taller than
            // the bar at both ends, so it still shows where the bar covers it.
            p->fillRect(QRect(std::clamp(x, rect.left(), rect.right()), bar_top - 1, 1, BAR + 2),
                        QColor::fromString(RULE_ANCHOR));
        }
        // At least two pixels, so a zero-length span stays visible. On a rect of 100 pixels from
        // 0, a span at the ceiling starts at 98 instead of 100.
        const int bar_width = std::max(2, round_half_even(width * (end - start)));
        // A bar at the ceiling still shows inside the cell.
        const int x0 = std::max(rect.left(), std::min(rect.left() + round_half_even(width * start),
                                                      rect.right() - bar_width + 1));
        const QRect bar(x0, bar_top, bar_width, BAR);
        if (options_.tint) {
            // Tints take the values themselves, not the clamped positions, so a span running past
            // the axis keeps its own end colours.
            QColor from = colour_of(options_.tint(low));
            QColor to = colour_of(options_.tint(span->high));
            if (!from.isValid()) from = QColor::fromString(AMBER);
            if (!to.isValid()) to = QColor::fromString(AMBER);
            from.setAlpha(ALPHA);
            to.setAlpha(ALPHA);
            QLinearGradient gradient(bar.left(), 0, bar.left() + bar.width(), 0);
            gradient.setColorAt(0.0, from);
            gradient.setColorAt(1.0, to);
            p->fillRect(bar, gradient);
        } else {
            QColor fill = QColor::fromString(AMBER);
            fill.setAlpha(ALPHA);
            p->fillRect(bar, fill);
        }
    });
    if (!drawn) BarDelegate::paint(painter, option, index);
}
