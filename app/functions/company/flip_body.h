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
#include <QScrollArea>

class QBoxLayout;

namespace functions::company {

class FlipBody : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int SPACING = 16;

    // Takes ownership of both; side by side, the rail takes the width the main block leaves.
    FlipBody(QWidget* main, QWidget* rail, bool fills_height = false, QWidget* parent = nullptr);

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
    QWidget* main_;
    QWidget* rail_;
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
    explicit SidewaysHost(QWidget* board, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    QWidget* board_;
};

}  // namespace functions::company
