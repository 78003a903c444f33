#pragma once
// A value or span placed inside a range: a (low, high) pair or a single number on a fixed
// axis or on the column's own extent, with an optional zero mark and a cold-to-warm tint.
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>

#include "widgets/bar_delegate.h"

struct RangeBarOptions {
    // Fixed axis (floor, ceiling); none measures the column.
    std::optional<std::pair<double, double>> bounds{};
    // The column's width hint; none hugs the printed text.
    std::optional<int> width = 108;
    // Zero mark for signed values: a scalar then spans origin..value.
    std::optional<double> origin{};
    // Value -> colour text or QColor; when set the bar is a gradient tint(low) -> tint(high).
    std::function<QVariant(double)> tint{};
};

class RangeBarDelegate : public BarDelegate {
    Q_OBJECT
public:
    static constexpr int WIDTH = 108;
    static constexpr int TRACK = 3;
    static constexpr int BAR = 5;
    static constexpr int BOTTOM = 2;
    static constexpr int ALPHA = 184;

    //   new RangeBarDelegate(view, {.bounds = std::pair{0.0, 100.0}, .origin = 0.0})
    explicit RangeBarDelegate(QAbstractItemView* view, RangeBarOptions options = {});

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    struct Span {
        std::optional<double> low;  // none: the bar starts at the axis floor
        double high = 0.0;
    };
    // Two readable numbers: (smaller, larger); a pair with an unreadable end or a list of
    // another length: nothing; a scalar: (none, value), or (min, max) with the origin.
    std::optional<Span> _span(const QVariant& raw) const;
    // The fixed bounds, else the column's extent over every span end (cached).
    std::optional<std::pair<double, double>> _axis(const QModelIndex& index) const;

private:
    RangeBarOptions options_;
};
