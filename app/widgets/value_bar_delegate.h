#pragma once
// A translucent signed bar behind a right-aligned figure, scaled to the column's largest
// absolute value or to a pinned maximum.
#include <QString>

#include <optional>

#include "widgets/bar_delegate.h"

struct ValueBarOptions {
    // Pinned scale; none measures the column.
    std::optional<double> maximum{};
    // AMBER for a quantity without direction instead of UP_GREEN / DOWN_RED.
    bool neutral = false;
    // Pinned colour text; empty for none.
    QString colour{};
};

class ValueBarDelegate : public BarDelegate {
    Q_OBJECT
public:
    static constexpr int INSET = 3;
    // Opacity of the bar: the theme's WASH_ALPHA.
    static int ALPHA();

    //   new ValueBarDelegate(view, {.maximum = 100.0, .neutral = true})
    explicit ValueBarDelegate(QAbstractItemView* view, ValueBarOptions options = {});

    // Pins the scale, or with none returns to measuring the column; repaints.
    void set_maximum(std::optional<double> maximum);
    std::optional<double> maximum() const { return maximum_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // The pinned maximum, else the column's largest absolute finite value (cached); none
    // when there is none.
    std::optional<double> _scale(const QModelIndex& index) const;

private:
    std::optional<double> maximum_;
    bool neutral_ = false;
    QString colour_;
};
