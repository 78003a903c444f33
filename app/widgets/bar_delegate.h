#pragma once
// Shared mechanics of the in-cell bar delegates: a per-column extent cache emptied on every
// row change of the model, and the painting frame (ground, caller's bar, text, rules).
#include <QHash>
#include <QVariant>
#include <QVariantList>

#include <functional>

#include "widgets/board_delegate.h"

class QAbstractItemModel;

class BarDelegate : public BoardDelegate {
    Q_OBJECT
public:
    // `view` must already have its model: its reset, layout-changed, data-changed,
    // rows-inserted and rows-removed signals empty the cache.
    explicit BarDelegate(QAbstractItemView* view);

    // Nearest whole pixel, halves to the even neighbour.
    static int round_half_even(double value);

protected:
    // Empties the extent cache.
    void _forget();
    // The raw values (UserRole) of every non-band row of `column`.
    static QVariantList _column_values(const QAbstractItemModel* model, int column);
    // Selected cell: draws nothing and answers false (the caller paints the plain cell).
    // Otherwise the cell's ground, `draw(painter, text_rect)`, the text over it, the rules;
    // answers true.
    bool _paint_bar(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                    const std::function<void(QPainter*, const QRect&)>& draw) const;

    // Column index -> extent (a double for the value bar, a two-element list for the range
    // bar, or a null QVariant when the column holds no usable value). Filled while painting.
    mutable QHash<int, QVariant> extents_;
};
