#pragma once
// A splitter between dock areas (or between nested splitters). Its children are only dock
// areas and other dock splitters.
#include <QSplitter>

class DockSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit DockSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);

    // True when at least one child is a visible area or a splitter that holds one.
    bool hasContent() const;
};
