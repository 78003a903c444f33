/*
 * Shows key and value pairs in a grid of pooled cells that wraps with the width. New items fill
 * the cells, and the widest text measured sets the narrowest cell; that and the ribbon's width
 * give fit_, the most cells a row may hold. reflow turns fit_ and the visible count into a grid
 * shape and moves widgets only when that shape changes. A resize recomputes fit_ and takes the
 * same path.
 */
#include "widgets/stat_ribbon.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "core/palette.h"
#include "widgets/column_spec.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"

RibbonCell::RibbonCell(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(StatRibbon::CELL_MARGIN_LEFT, StatRibbon::CELL_MARGIN_TOP, StatRibbon::CELL_MARGIN_RIGHT,
                               StatRibbon::CELL_MARGIN_BOTTOM);
    layout->setSpacing(0);
    key_ = new ElidedLabel(this);
    key_->setObjectName(QStringLiteral("ribbonKey"));  // KEY_PIXEL_SIZE in the stylesheet
    value_ = new ElidedLabel(this);
    layout->addWidget(key_);
    layout->addWidget(value_);
    set_value_colour(WHITE);
}

void RibbonCell::set_key(const QString& key)
{
    if (key_->text() != key) key_->setText(key);
}

void RibbonCell::set_value(const QString& value)
{
    if (value_->text() != value) value_->setText(value);
}

void RibbonCell::set_value_colour(const QString& colour)
{
    if (colour == colour_) return;
    colour_ = colour;
    set_text_colour(value_, colour);
}

// ---------------------------------------------------------------------------------------

StatRibbon::StatRibbon(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, true);
    setObjectName(QStringLiteral("statRibbon"));
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);
    // The layout must not pin the ribbon's minimum width to a full row of cells: the ribbon
    // reflows into more rows when it is made narrower (see minimumSizeHint).
    grid_->setSizeConstraint(QLayout::SetNoConstraint);
}

int StatRibbon::min_cell_width() const
{
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const int floor = digit * min_chars_;
    // With 7 px digits and the default 8 characters the floor is 56 px and the cap 168 px: a 90 px
    // text gives 110 with the margins, a 300 px text 188. The inner max keeps the upper bound from
    // falling below the floor when more than 24 characters are asked for, which std::clamp does
    // not allow.
    const int text = std::clamp(widest_text_, floor, std::max(floor, digit * int(MAX_CELL_CHARS)));
    return text + CELL_MARGIN_LEFT + CELL_MARGIN_RIGHT;
}

void StatRibbon::set_min_cell_chars(int chars)
{
    min_chars_ = qMax(int(MIN_CELL_CHARS), chars);
    fit_ = qMax(1, width() / qMax(1, min_cell_width()));
    reflow();
}

QSize StatRibbon::minimumSizeHint() const
{
    const QSize laid = grid_->minimumSize();
    // The height is that of the rows as laid out now, so it grows when the cells wrap.
    return {qMin(laid.width(), ElidedLabel::MIN_WIDTH + CELL_MARGIN_LEFT + CELL_MARGIN_RIGHT), laid.height()};
}

QWidget* StatRibbon::divider_before(int i) const
{
    return i >= 1 && i - 1 < dividers_.size() ? dividers_.at(i - 1) : nullptr;
}

// The pool only grows. Each cell but the first gets its divider just before it, which keeps
// dividers_ one shorter than cells_, as divider_before expects. New widgets stay hidden until
// reflow places them.
void StatRibbon::grow(int count)
{
    while (cells_.size() < count) {
        if (!cells_.isEmpty()) {
            auto* divider = new QWidget(this);
            divider->setAttribute(Qt::WA_StyledBackground, true);
            divider->setObjectName(QStringLiteral("ribbonDivider"));
            divider->setFixedWidth(1);
            divider->hide();
            dividers_.append(divider);
        }
        auto* cell = new RibbonCell(this);
        cell->hide();
        cells_.append(cell);
    }
}

namespace {

// The same cells as drawn: keys, value texts and colours.
bool same_items(const StatItems& a, const StatItems& b)
{
    // Values compare by their plain text, so a variant of another type that reads the same counts
    // as unchanged. Lists of different length are unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const StatItem& x, const StatItem& y) {
        return x.key == y.key && x.colour == y.colour && plain_text(x.value) == plain_text(y.value);
    });
}

}  // namespace

void StatRibbon::set_items(const StatItems& items)
{
    // The first cell's fonts stand for all cells; an empty ribbon gives default fonts.
    const auto fonts_now = [this] {
        return visible_ > 0 ? std::pair(cells_.at(0)->key_label()->font(), cells_.at(0)->value_label()->font())
                            : std::pair<QFont, QFont>();
    };
    // The fonts are compared too, since a new style sheet can change the text widths while the
    // items stay the same.
    if (shown_ && same_items(*shown_, items) && fonts_now() == measured_fonts_) return;
    grow(static_cast<int>(items.size()));
    for (int i = 0; i < items.size(); ++i) {
        const StatItem& item = items.at(i);
        RibbonCell* c = cells_.at(i);
        c->set_key(item.key.toUpper());
        c->set_value(plain_text(item.value));
        c->set_value_colour(item.colour.isEmpty() ? WHITE : item.colour);
    }
    visible_ = static_cast<int>(items.size());
    // The cells' texts as their labels draw them (the stylesheet sets their fonts).
    int widest = 0;
    for (int i = 0; i < visible_; ++i) {
        for (ElidedLabel* label : {cells_.at(i)->key_label(), cells_.at(i)->value_label()}) {
            // A label not yet shown may lack its style sheet font; polishing it first makes the
            // metrics those it is drawn with.
            label->ensurePolished();
            widest = std::max(widest, label->fontMetrics().horizontalAdvance(label->text()));
        }
    }
    shown_ = items;
    // Taken after visible_ is set and the labels are polished, so the next call compares against
    // the fonts really measured.
    measured_fonts_ = fonts_now();
    if (widest != widest_text_) {
        widest_text_ = widest;
        // Laid out already (fit_ is set by the first resize): the cells per row follow.
        if (fit_ > 0) fit_ = qMax(1, width() / qMax(1, min_cell_width()));
    }
    reflow();
}

QList<QPair<QString, QString>> StatRibbon::cells() const
{
    QList<QPair<QString, QString>> out;
    for (int i = 0; i < visible_; ++i) out.append(QPair<QString, QString>(cells_.at(i)->key_label()->text(), cells_.at(i)->value_label()->text()));
    return out;
}

QStringList StatRibbon::value_colours() const
{
    QStringList out;
    for (int i = 0; i < visible_; ++i) out.append(cells_.at(i)->value_colour());
    return out;
}

void StatRibbon::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fit_ = qMax(1, width() / qMax(1, min_cell_width()));
    reflow();
}

void StatRibbon::reflow()
{
    // An empty ribbon counts as one cell, which keeps the divisions below from dividing by zero.
    // While fit_ is 0 all cells go in one row.
    const int n = visible_ > 0 ? visible_ : 1;
    int per_row = n;
    if (fit_ > 0) {
        // Both divisions round up. Nine cells with room for four need (9 + 3) / 4 = 3 rows, then
        // (9 + 2) / 3 = 3 cells a row: 3, 3, 3 rather than 4, 4, 1.
        const int rows = (n + fit_ - 1) / fit_;
        per_row = (n + rows - 1) / rows;
    }
    const std::pair<int, int> shape{visible_, per_row};
    if (last_layout_ && *last_layout_ == shape) return;
    last_layout_ = shape;
    ++layouts_made_;

    // Columns left from a wider layout would keep their stretch and take width from the cells, so
    // every column used so far is reset; columns_used_ therefore never shrinks.
    for (int c = 0; c < columns_used_; ++c) grid_->setColumnStretch(c, 0);
    columns_used_ = qMax(2 * per_row - 1, columns_used_);

    for (int i = 0; i < cells_.size(); ++i) {
        const int row = i / per_row;
        // Cells take the even columns and dividers the odd ones between them: three cells a row
        // use columns 0 to 4.
        const int col = 2 * (i % per_row);
        RibbonCell* c = cells_.at(i);
        grid_->removeWidget(c);
        grid_->addWidget(c, row, col);
        if (QWidget* divider = divider_before(i)) {
            grid_->removeWidget(divider);
            // A divider that would start a row stays out of the grid, and the last loop hides it.
            if (i % per_row != 0) grid_->addWidget(divider, row, col - 1);
        }
    }
    for (int c = 0; c < per_row; ++c) grid_->setColumnStretch(2 * c, 1);

    for (int i = 0; i < cells_.size(); ++i) {
        const bool shown = i < visible_;
        cells_.at(i)->setVisible(shown);
        if (QWidget* divider = divider_before(i)) divider->setVisible(shown && i % per_row != 0);
    }
    // The row count may have changed, and with it the minimum height the parent layout must ask
    // for again.
    updateGeometry();
}
