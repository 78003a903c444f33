/*
 * Paints a translucent bar in a cell, growing leftward from the right edge of the text area, its
 * length the value's share of a scale. paint reads the number from UserRole, gets the scale from
 * _scale and hands _paint_bar a callback that fills the rectangle. Cells without a usable number
 * or scale get the plain BoardDelegate painting.
 */
#include "widgets/value_bar_delegate.h"

#include <QAbstractItemView>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "core/palette.h"
#include "widgets/column_spec.h"
#include "core/formatters.h"

int ValueBarDelegate::ALPHA()
{
    return WASH_ALPHA;
}

ValueBarDelegate::ValueBarDelegate(QAbstractItemView* view, ValueBarOptions options)
    : BarDelegate(view), maximum_(options.maximum), neutral_(options.neutral), colour_(std::move(options.colour))
{
}

void ValueBarDelegate::set_maximum(std::optional<double> maximum)
{
    maximum_ = maximum;
    if (view()) view()->viewport()->update();
}

std::optional<double> ValueBarDelegate::_scale(const QModelIndex& index) const
{
    if (maximum_) return maximum_;
    const int column = index.column();
    auto cached = extents_.constFind(column);
    if (cached == extents_.constEnd()) {
        std::optional<double> largest;
        for (const QVariant& raw : _column_values(index.model(), column)) {
            const auto v = to_float(raw);
            // Signs are dropped and non-finite values skipped: -40, 25 and NaN give 40.
            if (v && std::isfinite(*v)) largest = std::max(largest.value_or(0.0), std::fabs(*v));
        }
        // An invalid QVariant records that the column has no finite number, so the next cell
        // doesn't scan it again.
        cached = extents_.insert(column, largest ? QVariant(*largest) : QVariant());
    }
    if (!cached->isValid()) return std::nullopt;
    return cached->toDouble();
}

void ValueBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto value = to_float(index.data(Qt::UserRole));
    // Missing, non-finite and zero values draw no bar, so they never trigger the column scan.
    const auto scale = value && std::isfinite(*value) && *value != 0.0 ? _scale(index) : std::nullopt;
    if (!scale || !std::isfinite(*scale) || *scale <= 0.0) {
        BoardDelegate::paint(painter, option, index);
        return;
    }

    QColor colour = !colour_.isEmpty() ? colour_of(colour_) : QColor();
    if (!colour.isValid()) colour = QColor::fromString(neutral_ ? AMBER : (*value >= 0 ? UP_GREEN : DOWN_RED));
    colour.setAlpha(ALPHA());
    // A value of -30 on a scale of 120 gives 0.25; 150 against a pinned 100 is held at 1.
    const double fraction = std::min(std::fabs(*value) / *scale, 1.0);
    const QRect cell = option.rect;

    const bool drawn = _paint_bar(painter, option, index, [&](QPainter* p, const QRect& text_rect) {
        const int width = round_half_even(fraction * text_rect.width());
        if (width <= 0) return;
        const int height = std::max(1, cell.height() - 2 * INSET);
        // QRect::right() is the last pixel inside, hence the + 1: with right 99 and width 20 the
        // bar covers 80 to 99.
        p->fillRect(QRect(text_rect.right() - width + 1, cell.top() + INSET, width, height), colour);
    });
    if (!drawn) BoardDelegate::paint(painter, option, index);
}
