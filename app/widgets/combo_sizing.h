#pragma once
// Choice boxes that follow the widths of their items without building their pop-up list while
// the panel is made.
class QComboBox;

// Makes the box follow its items' widths (QComboBox::AdjustToContents) from the first change
// of its items on. Call it once the items are in: until they change, a box sized on its first
// showing is as wide, and setting the policy at once builds the box's whole pop-up list (a
// list view with its scroll bars, each styled).
void adjust_to_contents(QComboBox* box);
