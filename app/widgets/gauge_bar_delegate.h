#pragma once
// A fixed-scale lane beside the number with an optional limit tick. The raw value is a
// number or a (value, limit) pair; the column's formatter prints the reading only.
#include <optional>
#include <utility>

#include "widgets/bar_delegate.h"

class GaugeBarDelegate : public BarDelegate {
    Q_OBJECT
public:
    static constexpr int LANE = 56;
    static constexpr int GAP = 8;
    static constexpr int BAR = 8;
    static constexpr int TICK = 14;
    // Opacity of the bar: WASH_ALPHA + 5.
    static int ALPHA();

    explicit GaugeBarDelegate(QAbstractItemView* view, std::pair<double, double> bounds = {0.0, 100.0});

    // The base hint widened by LANE + GAP.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    std::pair<double, double> bounds() const { return bounds_; }

protected:
    struct Reading {
        std::optional<double> value;
        std::optional<double> limit;
    };
    // A two-element list: (value, limit); another list: nothing; a scalar: (value, none).
    static Reading _reading(const QVariant& raw);

private:
    std::pair<double, double> bounds_;
};
