#pragma once
// A grid of captioned single-line input fields, the input block of the calculator panels:
// each cell is a caption (CAPTION colour) over a field of a fixed width, filled row by row.
// Rows hold up to `per_row` cells, fewer when the grid is narrower (one column at its
// minimum width): a narrow dock reflows the fields instead of cutting or scrolling them.
// A field reports when its editing finishes (Return or Enter, or leaving a changed field);
// writing a field's text from code reports nothing.
//
//   auto* grid = new FieldGrid({{"dps", "base DPS (12m)"}, {"growth", "growth %/yr"}}, 3, 130);
//   connect(grid, &FieldGrid::edited, this, [this](const QString&) { recompute(); });
//   grid->set_text("dps", "2.5");
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;

struct FieldSpec {
    QString key;
    QString caption;
};

class FieldGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int H_SPACING = 10;
    static constexpr int V_SPACING = 4;

    FieldGrid(const QList<FieldSpec>& fields, int per_row, int field_width, QWidget* parent = nullptr);

    // In the order given.
    QStringList keys() const;
    // The cells in the first row as laid out now.
    int columns() const;
    // Null for an unknown key.
    QLineEdit* field(const QString& key) const;
    QLabel* caption(const QString& key) const;
    // The field's text as it stands; empty for an unknown key.
    QString text(const QString& key) const;
    // Writes the text without reporting an edit.
    void set_text(const QString& key, const QString& text);

signals:
    void edited(const QString& key);

private:
    struct Cell {
        QString key;
        QLabel* caption = nullptr;
        QLineEdit* field = nullptr;
    };
    const Cell* cell(const QString& key) const;

    QList<Cell> cells_;
};
