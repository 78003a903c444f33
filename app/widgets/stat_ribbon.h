#pragma once
// The stat ribbon: a row of small captioned figures under a panel's toolbar. Cells wrap into
// more rows, spread evenly, once a cell would be narrower than its widest value or key (at
// least eight digits, at most MAX_CELL_CHARS), so a figure is cut only when one cell a row is
// narrower still; every label elides, so the ribbon never forces a minimum width on its panel. Cells and dividers are
// pooled: a routine refresh creates no widget and moves none unless the cell count or the
// cells per row change.
#include <QFont>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <utility>

class ElidedLabel;
class QGridLayout;

// One ribbon cell: the key (shown upper-cased), the value (shown in its plain text form; the
// panel formats it and writes "—" for a missing fact) and the value's colour text (empty:
// WHITE).
//   StatItem{"Last", "301.20"}, StatItem{"Chg", "-1.20%", DOWN_RED}
struct StatItem {
    QString key = {};
    QVariant value = {};
    QString colour = {};
};
using StatItems = QList<StatItem>;

// A key label over a value label.
class RibbonCell : public QWidget {
    Q_OBJECT
public:
    explicit RibbonCell(QWidget* parent = nullptr);

    void set_key(const QString& key);
    void set_value(const QString& value);
    // Restyles the value label only when the colour changes.
    void set_value_colour(const QString& colour);

    ElidedLabel* key_label() const { return key_; }
    ElidedLabel* value_label() const { return value_; }
    const QString& value_colour() const { return colour_; }

private:
    ElidedLabel* key_;
    ElidedLabel* value_;
    QString colour_;
};

class StatRibbon : public QWidget {
    Q_OBJECT
public:
    static constexpr int CELL_MARGIN_LEFT = 10;
    static constexpr int CELL_MARGIN_TOP = 5;
    static constexpr int CELL_MARGIN_RIGHT = 10;
    static constexpr int CELL_MARGIN_BOTTOM = 5;
    static constexpr int KEY_PIXEL_SIZE = 10;
    static constexpr int MIN_CELL_CHARS = 8;
    // The widest a cell's text makes it ask for before the cells wrap, in digits.
    static constexpr int MAX_CELL_CHARS = 24;

    explicit StatRibbon(QWidget* parent = nullptr);

    // A refill with the figures already shown, in the fonts they were measured in, changes
    // nothing and measures nothing again.
    void set_items(const StatItems& items);
    // The (key as shown, value) texts of the visible cells, in order.
    QList<QPair<QString, QString>> cells() const;
    // The value colours of the visible cells, in order.
    QStringList value_colours() const;

    // The narrowest a cell may get before the cells wrap, plus the margins: the widest shown
    // value or key, at least eight digits or the count set for a ribbon whose values run
    // longer ("11 of 11 with data"), at most MAX_CELL_CHARS digits.
    int min_cell_width() const;
    // Digits a cell keeps before the cells wrap (at least MIN_CELL_CHARS); re-lays the cells.
    void set_min_cell_chars(int chars);
    // Cells per row of the current layout (0 before the first set_items).
    int cells_per_row() const { return last_layout_ ? last_layout_->second : 0; }
    // How many layouts were made so far (a refill that keeps the shape makes none).
    int layout_count() const { return layouts_made_; }

    // Never wider than one squeezed cell: the ribbon wraps instead of widening its panel.
    QSize minimumSizeHint() const override;

    // The pools, for inspection: cell i and the divider before cell i (none for cell 0).
    RibbonCell* cell(int i) const { return i >= 0 && i < cells_.size() ? cells_.at(i) : nullptr; }
    QWidget* divider_before(int i) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void grow(int count);
    void reflow();

    QGridLayout* grid_;
    QList<RibbonCell*> cells_;
    QList<QWidget*> dividers_;  // dividers_[i - 1] stands before cell i
    int columns_used_ = 0;
    int visible_ = 0;
    int fit_ = 0;
    int min_chars_ = MIN_CELL_CHARS;
    int widest_text_ = 0;  // the widest value or key of the visible cells, pixels
    std::optional<std::pair<int, int>> last_layout_;
    int layouts_made_ = 0;
    // What the cells show, and the key and value fonts their widths were measured in.
    std::optional<StatItems> shown_;
    std::pair<QFont, QFont> measured_fonts_;
};
