#pragma once
// A side rail that scrolls vertically when the dock is short of height, instead of squeezing
// or clipping its blocks. Inside the scroll area the rail is as tall as its width needs, so
// word-wrapping values get every line they wrap to.
//
//   ScrollingRail rail = scrolling_rail(240);
//   rail.blocks->addWidget(sources_box);
//   rail.blocks->addStretch(1);
//   frame.add_side(rail.area, 1);
//
// A column built elsewhere (a rail widget with a layout of its own) goes into the same kind
// of area through rail_around; PanelFrame::add_rail places such a rail beside the board.
#include <QScrollArea>

class QVBoxLayout;

// The scroll area of a rail: frameless and seen through (the panel's ground shows). It asks
// for its content's preferred size (plus the scroll bar while that shows), sets no floor of
// its own (it scrolls instead), and follows its content: a content that changes its size
// hints, or is hidden or shown, resizes, hides or shows the area.
class RailScroll : public QScrollArea {
    Q_OBJECT
public:
    // `sideways`: whether the rail is meant to scroll sideways. Either way the content is laid
    // out at the area's width and at least its minimum, and a content whose minimum is wider
    // than the area shows the sideways bar instead of being cut out of reach.
    explicit RailScroll(bool sideways, QWidget* parent = nullptr);

    // Sets the content, keeping it hidden (and the area with it) when it was hidden on purpose.
    void set_content(QWidget* content);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Whether the content needs more height than the area has.
    bool scrolls_vertically() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow_content();
    bool vertical_bar_ = false;
};

struct ScrollingRail {
    QScrollArea* area = nullptr;  // frameless, transparent, sideways only past its content's minimum
    QVBoxLayout* blocks = nullptr;  // the rail's column: no margins
};

// An empty rail in its scroll area, at least `min_width` wide, its blocks `spacing` apart.
// Fill it after: a rail wrapped with its blocks in it is measured, and so styled, before it
// reaches its window, and then once more.
ScrollingRail scrolling_rail(int min_width = 0, int spacing = 12);
// The same, its area made in `parent` (the widget it is to live in).
ScrollingRail scrolling_rail(int min_width, int spacing, QWidget* parent);

// `content` in a rail's scroll area that scrolls both ways: as wide as the content wants,
// narrower (scrolling sideways) only when its panel gives it less.
// `parent`: where the area is to live (a styled tree moved to another parent is styled again).
RailScroll* rail_around(QWidget* content, QWidget* parent = nullptr);
