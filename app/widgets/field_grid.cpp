/*
 * Shows captioned line edits in a grid that reflows with the width. FieldGrid builds one small
 * widget per field, hands it to the CellFlow layout and reports finished edits by key. CellFlow
 * works out columns and rows from the cells' size hints on each request and caches nothing, so the
 * height it promises for a width matches what setGeometry then lays out.
 */
#include "widgets/field_grid.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

#include "widgets/look.h"

namespace {

// The cells in rows of at most `most` columns, as many as the width holds (one at least).
// A column is as wide as its widest cell, and spare room stays right of the last column.
class CellFlow : public QLayout {
public:
    // At least one column is kept, because column counts serve as loop steps and as a divisor.
    CellFlow(QWidget* parent, int most) : QLayout(parent), most_(std::max(1, most))
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~CellFlow() override
    {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }

    // The layout owns the item from here until takeAt gives it back.
    void addItem(QLayoutItem* item) override { items_.emplace_back(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override
    {
        // Qt walks a layout by index until it gets null, so an index out of range must answer
        // null.
        return index >= 0 && index < count() ? items_[std::size_t(index)].get() : nullptr;
    }
    QLayoutItem* takeAt(int index) override
    {
        if (index < 0 || index >= count()) return nullptr;
        // Ownership is released before the erase, which would otherwise delete the item the caller
        // is about to receive.
        QLayoutItem* item = items_[std::size_t(index)].release();
        items_.erase(items_.begin() + index);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return {}; }

    QSize sizeHint() const override
    {
        // Fewer cells than the limit ask for fewer columns: three cells with a limit of four
        // prefer three. An empty grid counts as one column, which keeps the row loop's step above
        // zero.
        const int columns = std::min(most_, std::max(1, count()));
        return {span(columns), height_for(columns)};
    }
    // One column wide; the height a width needs comes from heightForWidth.
    QSize minimumSize() const override { return {span(1), height_for(std::min(most_, std::max(1, count())))}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return height_for(columns_for(width)); }

    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        const int columns = columns_for(rect.width());
        const std::vector<int> widths = column_widths(columns);
        int y = rect.top();
        for (int first = 0; first < count(); first += columns) {
            const int last = std::min(count(), first + columns);
            const int height = row_height(first, last);
            int x = rect.left();
            for (int i = first; i < last; ++i) {
                QLayoutItem* item = itemAt(i);
                const int width = widths[std::size_t(i - first)];
                // A cell gets no more than its preferred width, while x moves on by the full
                // column width, so the cells below one another line up.
                item->setGeometry(QRect(x, y, std::min(width, item->sizeHint().width()), height));
                x += width + FieldGrid::H_SPACING;
            }
            y += height + FieldGrid::V_SPACING;
        }
    }

private:
    std::vector<int> column_widths(int columns) const
    {
        std::vector<int> widths(std::size_t(columns), 0);
        for (int i = 0; i < count(); ++i) {
            // Cells fill row by row: with three columns, cells 0, 3 and 6 share column 0.
            int& width = widths[std::size_t(i % columns)];
            width = std::max(width, itemAt(i)->sizeHint().width());
        }
        return widths;
    }
    int span(int columns) const
    {
        const std::vector<int> widths = column_widths(columns);
        int total = 0;
        for (int w : widths) total += w;
        // Gaps lie only between columns: widths 80, 60 and 70 make 210 plus two gaps.
        return total + FieldGrid::H_SPACING * std::max(0, columns - 1);
    }
    int columns_for(int width) const
    {
        // Tries the largest count first and measures each anew, since regrouping changes the
        // column widths. Cells of 100, 60, 100 and 60 need 320 plus three gaps in four columns,
        // but 160 plus one gap in two. One column is the answer even when it does not fit.
        for (int columns = most_; columns > 1; --columns)
            if (span(columns) <= width) return columns;
        return 1;
    }
    int row_height(int first, int last) const
    {
        int height = 0;
        for (int i = first; i < last; ++i) height = std::max(height, itemAt(i)->sizeHint().height());
        return height;
    }
    int height_for(int columns) const
    {
        int total = 0;
        int rows = 0;
        // The last row may be short: five cells in two columns make three rows, with two gaps
        // between them.
        for (int first = 0; first < count(); first += columns, ++rows) total += row_height(first, std::min(count(), first + columns));
        return total + FieldGrid::V_SPACING * std::max(0, rows - 1);
    }

    std::vector<std::unique_ptr<QLayoutItem>> items_;
    int most_;
};

}  // namespace

FieldGrid::FieldGrid(const QList<FieldSpec>& fields, int per_row, int field_width, QWidget* parent)
    : QWidget(parent)
{
    auto* flow = new CellFlow(this, per_row);
    for (const FieldSpec& spec : fields) {
        // Each cell is its caption over its field.
        auto* cell = new QWidget(this);
        auto* stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(V_SPACING);
        auto* caption = new QLabel(spec.caption, cell);
        set_tone(caption, QStringLiteral("caption"));
        caption->setTextFormat(Qt::PlainText);
        auto* field = new QLineEdit(cell);
        field->setObjectName(QStringLiteral("calcField_") + spec.key);
        // A fixed width keeps the columns from shifting while the user types.
        field->setFixedWidth(field_width);
        stack->addWidget(caption, 0, Qt::AlignLeft | Qt::AlignBottom);
        stack->addWidget(field, 0, Qt::AlignLeft | Qt::AlignTop);
        flow->addWidget(cell);
        // The key is copied into the handler because `spec` refers to the constructor's argument,
        // which may be gone when the signal arrives.
        connect(field, &QLineEdit::editingFinished, this, [this, key = spec.key] { emit edited(key); });
        cells_.push_back({spec.key, caption, field});
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int FieldGrid::columns() const
{
    if (cells_.isEmpty()) return 0;
    // Counts the cells level with the first one, so the answer reflects the last layout pass and
    // means nothing before the grid has been laid out.
    const int top = cells_.front().field->parentWidget()->y();
    int n = 0;
    for (const Cell& c : cells_)
        if (c.field->parentWidget()->y() == top) ++n;
    return n;
}

QStringList FieldGrid::keys() const
{
    QStringList out;
    for (const Cell& c : cells_) out << c.key;
    return out;
}

const FieldGrid::Cell* FieldGrid::cell(const QString& key) const
{
    // With a repeated key the first cell wins, and the later ones cannot be reached by key.
    for (const Cell& c : cells_)
        if (c.key == key) return &c;
    return nullptr;
}

QLineEdit* FieldGrid::field(const QString& key) const
{
    const Cell* c = cell(key);
    return c ? c->field : nullptr;
}

QLabel* FieldGrid::caption(const QString& key) const
{
    const Cell* c = cell(key);
    return c ? c->caption : nullptr;
}

QString FieldGrid::text(const QString& key) const
{
    const Cell* c = cell(key);
    // An unknown key and a blank field both give empty text; use field() to tell them apart.
    return c ? c->field->text() : QString();
}

void FieldGrid::set_text(const QString& key, const QString& text)
{
    const Cell* c = cell(key);
    if (!c) return;
    // Signals are held back until the function returns, so a value written from code does not set
    // off textChanged handlers.
    const QSignalBlocker block(c->field);
    c->field->setText(text);
    // A field written from code starts its edit history afresh, so leaving it unchanged
    // is not an edit.
    c->field->setModified(false);
}
