#pragma once
// The delegate chain that paints every table cell:
//   ElideTooltipDelegate  whole text as a tooltip when it does not fit its cell
//   RuleDelegate          1 px column rules (anchor strength after column 0 and fenced
//                         columns, none after the last visible column), band rules, and
//                         default text colours (AMBER column 0, WHITE figures, DIM_TEXT names)
//   BoardDelegate         row striping (ROW_ALT) and a hover band (HOVER_BG) across the row
// Graphic delegates (sparkline, value bar, gauge, range bar) derive from BoardDelegate and
// are installed per column with QAbstractItemView::setItemDelegateForColumn.
//
// Cells are read through the roles of BoardModel and the optional ColumnSpecsProvider and
// SectionProvider interfaces, so any table model works.
#include <QPointer>
#include <QStyledItemDelegate>

#include <memory>

class CellTextCache;
class QAbstractItemView;
class QPainter;

class ElideTooltipDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ElideTooltipDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    // On a tooltip request over a cell without a model tooltip, shows the whole display text
    // when it is wider than the cell's text rectangle. Tooltips are shown as plain text.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

class RuleDelegate : public ElideTooltipDelegate {
    Q_OBJECT
public:
    explicit RuleDelegate(QObject* parent = nullptr);
    ~RuleDelegate() override;

    // The cell as the style paints it (plain cells through a cache of their laid-out text),
    // then the rules on top.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The style's size for the cell, kept per text, font and state for plain cells.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Base preparation, then the default text colour unless the row is a band or the model
    // gives a ForegroundRole.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

protected:
    // Band: SECTION_RULE along the cell's top and bottom pixel rows. Other rows: a 1 px
    // rule in the cell's last pixel column, except in the last visible column.
    void _paint_rules(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

private:
    std::unique_ptr<CellTextCache> cells_;
};

class BoardDelegate : public RuleDelegate {
    Q_OBJECT
public:
    // Parented to `view`; turns on its mouse tracking and watches its viewport for hover.
    explicit BoardDelegate(QAbstractItemView* view);

    bool eventFilter(QObject* watched, QEvent* event) override;
    // After the rule layer: selection kept; else the hovered row's non-band cells get
    // HOVER_BG; else odd rows without a ground from the model get ROW_ALT.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

    QAbstractItemView* view() const;
    // The row under the pointer, -1 when none.
    int hovered_row() const { return hover_row_; }

protected:
    // Sets the hovered row; a change repaints the whole viewport.
    void _set_hover(int row);

private:
    QPointer<QAbstractItemView> view_;
    int hover_row_ = -1;
};
