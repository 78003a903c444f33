#include "widgets/bar_delegate.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <cmath>

#include "widgets/board_model.h"

BarDelegate::BarDelegate(QAbstractItemView* view) : BoardDelegate(view)
{
    QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model) return;
    connect(model, &QAbstractItemModel::modelReset, this, [this] { _forget(); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { _forget(); });
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { _forget(); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { _forget(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { _forget(); });
}

int BarDelegate::round_half_even(double value)
{
    return static_cast<int>(std::nearbyint(value));  // the default rounding mode: ties to even
}

void BarDelegate::_forget()
{
    extents_.clear();
}

QVariantList BarDelegate::_column_values(const QAbstractItemModel* model, int column)
{
    QVariantList values;
    if (!model) return values;
    const int rows = model->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (is_section_of(model, row)) continue;
        values.append(model->index(row, column).data(Qt::UserRole));
    }
    return values;
}

bool BarDelegate::_paint_bar(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                             const std::function<void(QPainter*, const QRect&)>& draw) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (opt.state & QStyle::State_Selected) return false;

    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    // The box the text is laid in. Table views lay text across the whole cell; without that
    // flag the style would shrink the box to the text (to nothing for a bar-only cell).
    QStyleOptionViewItem box_opt = opt;
    box_opt.showDecorationSelected = true;
    const QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &box_opt, widget);
    painter->save();
    draw(painter, text_rect);
    painter->restore();

    // The text over the bar: no ground and no alternate-row fill of its own.
    QStyleOptionViewItem text_opt = opt;
    text_opt.backgroundBrush = QBrush();
    text_opt.features &= ~QStyleOptionViewItem::Alternate;
    style->drawControl(QStyle::CE_ItemViewItem, &text_opt, painter, widget);

    _paint_rules(painter, option, index);
    return true;
}
