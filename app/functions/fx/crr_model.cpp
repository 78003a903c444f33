/*
 * Presents commodity rows as a flat, read-only table and keeps a command string for each row.
 * set_rows replaces everything at once, and the views then read cells through data. Column numbers
 * are fixed positions shared by the titles, the alignment, the cell text and the colour rule, so
 * moving a column means changing all of them.
 */
#include "functions/fx/crr_model.h"

#include <QColor>

#include "core/formatters.h"
#include "core/palette.h"

namespace functions::fx {
namespace {

const QStringList TITLES{QStringLiteral("#"),    QStringLiteral("Group"), QStringLiteral("Commodity"), QStringLiteral("Unit"),
                         QStringLiteral("Last"), QStringLiteral("Chg%"),  QStringLiteral("Date")};

bool right_aligned(int column) { return column == 0 || column == 4 || column == 5; }

}  // namespace

CrrModel::CrrModel(QObject* parent) : QAbstractTableModel(parent) {}

// rows_ and commands_ are rebuilt together inside the reset, so they match index for index when
// views read again. A row lacking security_id or a code gets an empty command, which holds its
// place in the list.
void CrrModel::set_rows(const QList<CommodityRow>& rows)
{
    beginResetModel();
    rows_ = rows;
    commands_.clear();
    for (const CommodityRow& r : rows_)
        commands_ << (r.security_id && !r.code.isEmpty() ? r.code + QStringLiteral(":COMM GP") : QString());
    endResetModel();
}

// An empty string means either a row out of range or a row with no command.
QString CrrModel::command_at(int row) const { return row >= 0 && row < commands_.size() ? commands_[row] : QString(); }

// A valid parent has no children, as Qt expects of a table model.
int CrrModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int CrrModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(TITLES.size()); }

QVariant CrrModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const CommodityRow& r = rows_[index.row()];
    const int column = index.column();
    if (role == Qt::DisplayRole) {
        switch (column) {
        // The number is the row's position in the model, starting at 1, not a stored rank.
        case 0: return QString::number(index.row() + 1);
        case 1: return r.group;
        case 2: return QStringLiteral("%1 (%2)").arg(r.name, r.currency);
        case 3: return r.unit;
        case 4: return fmt_price(r.last);
        case 5: return r.change_pct ? fmt_signed(*r.change_pct, 2) + QLatin1Char('%') : MISSING_TEXT;
        case 6: return r.date.isEmpty() ? MISSING_TEXT : r.date;
        default: return {};
        }
    }
    if (role == Qt::TextAlignmentRole)
        return right_aligned(column) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    // A change of exactly 0 takes the up colour; a missing change gets no colour of its own.
    if (role == Qt::ForegroundRole && column == 5 && r.change_pct)
        return QColor(*r.change_pct >= 0 ? UP_GREEN : DOWN_RED);
    return {};
}

QVariant CrrModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < TITLES.size())
        return TITLES[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace functions::fx
