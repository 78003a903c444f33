#pragma once
// The body of a company panel that reads as a main block and a rail: the two side by side,
// or the rail under the main block once the panel is narrower than the main block and the
// rail need, so that neither is squeezed. The whole body scrolls when it is taller than the
// room (and sideways when even the main block alone is wider).
//
// With `fills_height` the main block takes the spare height (a chart over a board).
//
//   auto* body = new FlipBody(board_block, rail);
//   frame.add_board(body, 1);
//
// Or placed first and filled in place, so that the blocks are styled once, where they stay:
//
//   auto* body = new FlipBody(false, this);
//   frame.add_board(body, 1);
//   auto* board = make_table_view(model, {.parent = body->content()});
//   auto* rail = new QWidget(body->content());
//   ... fill the rail ...
//   body->set_blocks(board, rail);
#include <QScrollArea>

class QBoxLayout;

namespace functions::company {

class FlipBody : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int SPACING = 16;

    // Takes ownership of both; side by side, the rail takes the width the main block leaves.
    FlipBody(QWidget* main, QWidget* rail, bool fills_height = false, QWidget* parent = nullptr);
    // An empty body; its blocks are made in content() and handed over with set_blocks.
    FlipBody(bool fills_height, QWidget* parent);

    // Where the blocks are to be made.
    QWidget* content() const { return widget(); }
    // Places the main block and the rail, once.
    void set_blocks(QWidget* main, QWidget* rail);

    // Whether the rail stands under the main block.
    bool stacked() const { return stacked_; }
    QWidget* main_block() const { return main_; }
    QWidget* rail_block() const { return rail_; }
    // Re-decides the arrangement for the current width (after the blocks changed size).
    void arrange();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* main_ = nullptr;
    QWidget* rail_ = nullptr;
    QBoxLayout* layout_;
    bool fills_height_;
    bool stacked_ = false;
};

// A board that may be wider than the room it gets: it keeps its hugged width and scrolls
// sideways inside the host, whose height follows the board's (plus the scroll bar when shown),
// so a chart or a rail beside it keeps the dock's width.
class SidewaysHost : public QScrollArea {
    Q_OBJECT
public:
    // An empty host; the board is made in viewport(), where it stays, and handed over with
    // set_board (once).
    explicit SidewaysHost(QWidget* parent);
    void set_board(QWidget* board);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    QWidget* board_ = nullptr;
};

}  // namespace functions::company
