/*
 * Table cells are drawn in layers here, and the row under the pointer is tracked along the way.
 * Each initStyleOption calls its base first and then adjusts the result, so later layers can read
 * what the model and the earlier layers set. RuleDelegate's paint and sizeHint go through that
 * virtual call, which is how a subclass's backgrounds reach the painter without a paint override.
 * Hover runs separately: the event filter stores a row number and asks for a repaint, and the next
 * initStyleOption reads it.
 */
#include "widgets/board_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTableView>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeView>

#include "core/palette.h"
#include "widgets/board_model.h"
#include "widgets/cell_text.h"
#include "widgets/column_spec.h"

namespace {

QStyle* style_of(const QStyleOptionViewItem& option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

// Tooltips carry server text: show it literally even when it looks like markup.
QString plain_tooltip(const QString& text)
{
    // Text that would not be taken for markup goes through unchanged. The rest is escaped, and the
    // pre style keeps spaces and line breaks that rich-text layout would otherwise collapse.
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

// Views other than tables and trees, and a null widget, count as having no hidden columns.
bool column_hidden(const QWidget* widget, int column)
{
    if (const auto* table = qobject_cast<const QTableView*>(widget)) return table->isColumnHidden(column);
    if (const auto* tree = qobject_cast<const QTreeView*>(widget)) return tree->isColumnHidden(column);
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------

bool ElideTooltipDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    if (event && view && event->type() == QEvent::ToolTip && index.isValid()) {
        const QVariant model_tip = index.data(Qt::ToolTipRole);
        const QString tip_text = plain_text(model_tip);
        // A tooltip from the model wins, whether or not the cell's text fits.
        if (!tip_text.isEmpty()) {
            QToolTip::showText(event->globalPos(), plain_tooltip(tip_text), view);
            return true;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.showDecorationSelected = true;  // the box the text is laid in, not one hugging the text
        const QStyle* style = style_of(opt);
        const QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
        // The style elides inside its own text margin on either side of that box.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
        // With a focus margin of 2 the style loses 3 px on each side: a 94 px box leaves 88, so a
        // 90 px text gets a tooltip although it is narrower than the box.
        if (!opt.text.isEmpty() && QFontMetrics(opt.font).horizontalAdvance(opt.text) > text_rect.width() - 2 * margin) {
            QToolTip::showText(event->globalPos(), plain_tooltip(opt.text), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---------------------------------------------------------------------------------------

RuleDelegate::RuleDelegate(QObject* parent) : ElideTooltipDelegate(parent), cells_(std::make_unique<CellTextCache>()) {}

// Defined here because the header only forward-declares CellTextCache, and unique_ptr needs the
// complete type to delete it.
RuleDelegate::~RuleDelegate() = default;

void RuleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem prepared = option;
    initStyleOption(&prepared, index);
    if (CellTextCache::plain(prepared))
        cells_->paint(painter, prepared);
    else
        style_of(prepared)->drawControl(QStyle::CE_ItemViewItem, &prepared, painter, prepared.widget);
    // The rules come last, since the cell's own background would cover them.
    _paint_rules(painter, option, index);
}

QSize RuleDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A size given by the model is final, so the option is not prepared or measured at all.
    if (const QVariant given = index.data(Qt::SizeHintRole); given.isValid()) return given.toSize();
    QStyleOptionViewItem prepared = option;
    initStyleOption(&prepared, index);
    const QStyle* style = style_of(prepared);
    if (CellTextCache::plain_size(prepared)) return cells_->size(prepared, style);
    return style->sizeFromContents(QStyle::CT_ItemViewItem, &prepared, QSize(), prepared.widget);
}

void RuleDelegate::_paint_rules(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QAbstractItemModel* model = index.model();
    if (!model) return;
    const QRect r = option.rect;
    if (is_section_of(model, index.row())) {
        // QRect's bottom() and right() are the last pixel inside the rectangle: a band at top 20
        // with height 24 gets its lines at 20 and 43, both within its own cell. Returning
        // afterwards leaves the band without column rules.
        const QColor band_rule = QColor::fromString(SECTION_RULE);
        painter->fillRect(QRect(r.left(), r.top(), r.width(), 1), band_rule);
        painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), band_rule);
        return;
    }
    // Steps left over hidden columns so that the last one on show has no rule: with five columns
    // and the last two hidden, this ends at 2. It stops at column 0 even if that is hidden too.
    int last = model->columnCount(index.parent()) - 1;
    while (last > 0 && column_hidden(option.widget, last)) --last;
    if (index.column() == last) return;

    bool anchor = index.column() == 0;
    if (!anchor) {
        // Specs are optional and may be fewer than the model's columns; a column without one gets
        // the ordinary rule.
        if (const ColumnSpecs* specs = column_specs_of(model); specs && index.column() < specs->size())
            anchor = specs->at(index.column()).fence;
    }
    painter->fillRect(QRect(r.right(), r.top(), 1, r.height()), QColor::fromString(anchor ? RULE_ANCHOR : RULE));
}

void RuleDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    ElideTooltipDelegate::initStyleOption(option, index);
    if (is_section_of(index.model(), index.row())) return;
    // The base call has already put a colour from the model into the palette, so returning keeps
    // it.
    const QVariant model_colour = index.data(Qt::ForegroundRole);
    if (model_colour.isValid() && !model_colour.isNull()) return;

    // The alignment was filled in by the base call, so a right-aligned column counts as figures
    // without asking its spec.
    const QString& colour = index.column() == 0                         ? AMBER
                            : (option->displayAlignment & Qt::AlignRight) ? WHITE
                                                                          : DIM_TEXT;
    option->palette.setBrush(QPalette::Text, QColor::fromString(colour));
}

// ---------------------------------------------------------------------------------------

BoardDelegate::BoardDelegate(QAbstractItemView* view) : RuleDelegate(view), view_(view)
{
    if (view) {
        // Without tracking, move events arrive only while a button is held. Each delegate filters
        // the viewport for itself, so several per-column delegates on one view arrive at the same
        // hovered row independently.
        view->setMouseTracking(true);
        view->viewport()->installEventFilter(this);
    }
}

QAbstractItemView* BoardDelegate::view() const
{
    return view_.data();
}

bool BoardDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // Viewport events must be handled before the base filter, which treats the watched object as
    // an editor.
    if (view_ && watched == view_->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::HoverMove: {
            const QPoint pos = event->type() == QEvent::MouseMove
                                   ? static_cast<QMouseEvent*>(event)->position().toPoint()
                                   : static_cast<QHoverEvent*>(event)->position().toPoint();
            // Over empty space indexAt gives an invalid index whose row is -1, which clears the
            // hover.
            _set_hover(view_->indexAt(pos).row());
            break;
        }
        case QEvent::Leave:
        case QEvent::HoverLeave:
            _set_hover(-1);
            break;
        default:
            break;
        }
        return false;  // watch only, never consume
    }
    // Anything else is an editor this delegate created.
    return RuleDelegate::eventFilter(watched, event);
}

void BoardDelegate::_set_hover(int row)
{
    // Moves within one row end here and cause no repaint.
    if (row == hover_row_) return;
    hover_row_ = row;
    if (view_) view_->viewport()->update();
}

void BoardDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    RuleDelegate::initStyleOption(option, index);
    // The order sets the priority: selection, then hover, then a background from the model, then
    // the stripe. Hover therefore replaces a model background, while the stripe fills in only
    // where the brush is still empty. Rows count from 0, so 1, 3 and 5 are striped.
    if (option->state & QStyle::State_Selected) return;
    if (index.row() == hover_row_ && !is_section_of(index.model(), index.row())) {
        option->backgroundBrush = QColor::fromString(HOVER_BG);
        return;
    }
    if (option->backgroundBrush.style() == Qt::NoBrush && index.row() % 2 == 1)
        option->backgroundBrush = QColor::fromString(ROW_ALT);
}
