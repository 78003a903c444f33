#pragma once
// Keeps a toolbar's status line whole: while the toolbar row leaves it too little room, the
// status sits on a row of its own under the toolbar, right-aligned; once the panel is wide
// enough again it returns to the toolbar's end. `status` is the one end_panel or end_toolbar
// placed.
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

void keep_status_whole(QWidget* panel, QVBoxLayout* outer, QHBoxLayout* toolbar, QLabel* status);
