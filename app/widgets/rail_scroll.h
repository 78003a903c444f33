#pragma once
// A side rail that scrolls vertically when the dock is short of height, instead of squeezing
// or clipping its blocks. Inside the scroll area the rail is as tall as its width needs, so
// word-wrapping values get every line they wrap to.
class QScrollArea;
class QWidget;

// Wraps `rail` (taken over) in a frameless, transparent scroll area that never scrolls
// sideways; the rail is at least `min_width` wide.
QScrollArea* scrolling_rail(QWidget* rail, int min_width = 0);
