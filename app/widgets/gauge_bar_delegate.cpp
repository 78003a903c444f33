/*
 * Paints a horizontal bar, and a tick for a limit if there is one, inside a table cell. The raw
 * value under Qt::UserRole is split into a reading and a limit, both are scaled to the lane by the
 * same bounds, and the drawing is passed as a callback to the base delegate's _paint_bar. Without
 * a usable reading or range, the base paint takes over.
 */
#include "widgets/gauge_bar_delegate.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "core/palette.h"
#include "widgets/column_spec.h"
#include "core/formatters.h"

namespace {

// NaN and infinity count as missing, so the scaling in paint gets finite numbers only.
std::optional<double> finite(const QVariant& raw)
{
    const auto v = to_float(raw);
    return v && std::isfinite(*v) ? v : std::nullopt;
}

}  // namespace

int GaugeBarDelegate::ALPHA()
{
    return WASH_ALPHA + 5;
}

GaugeBarDelegate::GaugeBarDelegate(QAbstractItemView* view, std::pair<double, double> bounds)
    : BarDelegate(view), bounds_(bounds)
{
}

QSize GaugeBarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize hint = BarDelegate::sizeHint(option, index);
    hint.setWidth(hint.width() + LANE + GAP);
    return hint;
}

GaugeBarDelegate::Reading GaugeBarDelegate::_reading(const QVariant& raw)
{
    if (const auto items = as_list(raw)) {
        if (items->size() != 2) return {};
        return {finite(items->at(0)), finite(items->at(1))};
    }
    return {finite(raw), std::nullopt};
}

void GaugeBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Reading reading = _reading(index.data(Qt::UserRole));
    const auto [floor, ceiling] = bounds_;
    // Written as a negation so that NaN bounds also end here; equal bounds would divide by zero
    // below.
    if (!reading.value || !(ceiling > floor)) {
        BarDelegate::paint(painter, option, index);
        return;
    }
    // With bounds 0 to 100, a reading of 25 gives 56 * 0.25 = 14 pixels; 130 is clamped to the
    // full 56.
    const auto place = [&](double x) {
        return round_half_even(LANE * std::clamp((x - floor) / (ceiling - floor), 0.0, 1.0));
    };
    const int centre = option.rect.center().y();

    const bool drawn = _paint_bar(painter, option, index, [&](QPainter* p, const QRect& text_rect) {
        const int bar = place(*reading.value);
        if (bar > 0) {
            QColor colour = QColor::fromString(AMBER);
            colour.setAlpha(std::clamp(ALPHA(), 0, 255));
            p->fillRect(QRect(text_rect.left(), centre - BAR / 2, bar, BAR), colour);
        }
        if (reading.limit)
            p->fillRect(QRect(text_rect.left() + place(*reading.limit), centre - TICK / 2, 1, TICK),
                        QColor::fromString(AMBER_DIM));
    });
    if (!drawn) BarDelegate::paint(painter, option, index);
}
