#pragma once
// A small price line in a cell whose raw value is a list of numbers.
#include "widgets/board_delegate.h"

class QVariant;

// The formatter of a sparkline column: the empty text for a list of two or more elements
// (so the exported cell is empty as well), else "—". Counts elements, not readable numbers.
QString fmt_spark(const QVariant& value);

class SparklineDelegate : public BoardDelegate {
    Q_OBJECT
public:
    static constexpr int WIDTH = 120;
    static constexpr int PAD = 4;

    explicit SparklineDelegate(QAbstractItemView* view) : BoardDelegate(view) {}

    // The base hint with width WIDTH.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Fewer than two readable finite numbers: the plain cell (formatter text). Otherwise the
    // cell without text, a SPARK polyline inside the cell less PAD, then the rules.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
