#pragma once
// Where a dock or an area goes relative to a target area (or to a whole container).

enum DockWidgetArea {
    LeftDockWidgetArea,
    RightDockWidgetArea,
    TopDockWidgetArea,
    BottomDockWidgetArea,
    // A tab of the target area; without a target, a new area.
    CenterDockWidgetArea,
};
