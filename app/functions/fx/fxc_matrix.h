#pragma once
// The cross-rate grid: a table model over the N by N rates and their day-over-day changes
// (the currency codes head both axes), and the cell delegate that paints a direction glyph
// beside each rate.
#include <QAbstractTableModel>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "functions/fx/fx_boards.h"
#include "widgets/board_delegate.h"

namespace functions::fx {

// The direction glyphs.
inline const QString UP_GLYPH = QStringLiteral("\u25b2");
inline const QString DOWN_GLYPH = QStringLiteral("\u25bc");

class FxcModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FxcModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // Resets the model to the matrix: short or ragged grids fill with missing cells.
    void set_matrix(const FxMatrix& matrix);
    QStringList currencies() const { return currencies_; }
    // (off-diagonal cells with a rate, N × (N − 1)).
    std::pair<int, int> quoted_legs() const;
    // (row code, column code); none on the diagonal or outside the grid.
    std::optional<std::pair<QString, QString>> pair_at(int row, int column) const;
    // A cell's text as shown: empty on the diagonal, "—" for a missing rate, else the rate
    // with four decimals and "," grouping.
    QString cell_text(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // UserRole: the change (a number, or none).
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QStringList currencies_;
    Grid rates_;
    Grid changes_;
    std::vector<std::vector<QString>> texts_;  // each cell's text as shown, made once per matrix
};

class SignGlyphDelegate : public BoardDelegate {
    Q_OBJECT
public:
    static constexpr int GAP = 3;
    explicit SignGlyphDelegate(QAbstractItemView* view) : BoardDelegate(view) {}

    // The advance of the up glyph in `font`'s metrics, plus GAP.
    static int glyph_width(const QFont& font);
    // The board hint widened by the glyph width.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Stripes, hover and text, a hairline down the right edge (not in the last column), then
    // the change's glyph just left of the right-aligned rate when the cell has both.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace functions::fx
