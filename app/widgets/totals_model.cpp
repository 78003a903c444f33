/*
 * Holds one line of totals as a single-row table whose columns come from the specs given at
 * construction. set_totals swaps the texts and colours inside a model reset, and data serves them
 * to the view by role, taking the alignment from the column specs.
 */
#include "widgets/totals_model.h"

#include <QColor>

#include "core/palette.h"

TotalsModel::TotalsModel(ColumnSpecs columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns))
{
    // Fills both lists to the column count here, so later code can index them by column without a
    // size check.
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        cells_.append(QString());
        colours_.append(WHITE);
    }
}

bool TotalsModel::is_section(int row) const
{
    return row == 0;
}

void TotalsModel::set_totals(const QStringList& cells, const std::optional<QStringList>& colours)
{
    beginResetModel();
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        // A short list is padded and surplus entries are ignored: with three columns and two
        // cells, the third becomes empty.
        cells_[i] = i < cells.size() ? cells.at(i) : QString();
        colours_[i] = colours && i < colours->size() && !colours->at(i).isEmpty() ? colours->at(i) : WHITE;
    }
    endResetModel();
}

int TotalsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

int TotalsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TotalsModel::headerData(int, Qt::Orientation, int) const
{
    return QVariant();
}

QVariant TotalsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() != 0 || index.column() >= columns_.size()) return QVariant();
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return cells_.at(c);
    case Qt::TextAlignmentRole:
        return columns_.at(c).is_right() ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    case Qt::ForegroundRole: {
        const QColor colour = colour_of(colours_.at(c));
        // A colour text that gives no valid colour falls back to WHITE.
        return colour.isValid() ? colour : QColor::fromString(WHITE);
    }
    case Qt::BackgroundRole:
        return QColor::fromString(SECTION_BG);
    default:
        return QVariant();
    }
}
