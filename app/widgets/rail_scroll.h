#pragma once
// A side rail that scrolls vertically when the dock is short of height, instead of squeezing
// or clipping its blocks. Inside the scroll area the rail is as tall as its width needs, so
// word-wrapping values get every line they wrap to.
//
//   ScrollingRail rail = scrolling_rail(240);
//   rail.blocks->addWidget(sources_box);
//   rail.blocks->addStretch(1);
//   frame.add_side(rail.area, 1);
class QScrollArea;
class QVBoxLayout;

struct ScrollingRail {
    QScrollArea* area = nullptr;  // frameless, transparent, never scrolls sideways
    QVBoxLayout* blocks = nullptr;  // the rail's column: no margins
};

// An empty rail in its scroll area, at least `min_width` wide, its blocks `spacing` apart.
// Fill it after: a rail wrapped with its blocks in it is measured, and so styled, before it
// reaches its window, and then once more.
ScrollingRail scrolling_rail(int min_width = 0, int spacing = 12);
