/*
 * Rows that are either data or section bands are served to views through Qt's item roles, with the
 * kind of entry deciding which of two functions answers. Updates use the mildest signal that fits:
 * none when the contents are equal, a data change when the rows keep their shape, a layout change
 * for a pure reordering, and a reset otherwise. The row list is replaced inside the matching
 * signals, because views hold indexes into it. The free look-ups at the top let other code query
 * any model for the optional interfaces.
 */
#include "widgets/board_model.h"

#include <QHash>

#include <algorithm>

#include "core/palette.h"
#include "core/formatters.h"

#include <cmath>

// ---------------------------------------------------------------------------------------
// Interface look-ups.

const ColumnSpecs* column_specs_of(const QAbstractItemModel* model)
{
    // The cast gives null for a null model as well as for one without the interface. The result
    // points at the provider's own specs, not at a copy.
    const auto* provider = dynamic_cast<const ColumnSpecsProvider*>(model);
    return provider ? &provider->column_specs() : nullptr;
}

bool is_section_of(const QAbstractItemModel* model, int row)
{
    const auto* provider = dynamic_cast<const SectionProvider*>(model);
    return provider && provider->is_section(row);
}

QString command_of(const QAbstractItemModel* model, int row)
{
    const auto* provider = dynamic_cast<const CommandProvider*>(model);
    return provider ? provider->command_at(row) : QString();
}

// ---------------------------------------------------------------------------------------

BoardRow::BoardRow(std::initializer_list<std::pair<QString, QVariant>> items)
    : d_(std::make_shared<QVariantMap>())
{
    // A key given twice keeps its last value.
    for (const auto& [key, value] : items) d_->insert(key, value);
}

// ---------------------------------------------------------------------------------------

namespace {

// A value that yields no valid colour becomes an empty answer, which lets RuleDelegate apply its
// default text colour.
QVariant colour_answer(const QVariant& answer)
{
    const QColor colour = colour_of(answer);
    return colour.isValid() ? QVariant(colour) : QVariant();
}

QVariant right_aligned()
{
    return QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
}

}  // namespace

BoardModel::BoardModel(ColumnSpecs columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns))
{
}

void BoardModel::set_rows(const BoardEntries& rows)
{
    // Same shape means the same count and the same kind, data or band, at each position. An empty
    // model does not qualify, so the last row in the dataChanged below is at least 0. A reset
    // makes views drop selection and current cell, whereas dataChanged keeps them.
    bool same_shape = !rows_.isEmpty() && rows.size() == rows_.size();
    for (qsizetype r = 0; same_shape && r < rows.size(); ++r) same_shape = rows.at(r).index() == rows_.at(r).index();
    if (!same_shape) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
        return;
    }
    rows_ = rows;
    emit dataChanged(index(0, 0), index(static_cast<int>(rows_.size()) - 1, std::max(0, columnCount() - 1)));
}

namespace {

// Data rows are compared by their values, so a freshly built row with equal contents counts as
// unchanged. Once the kinds are known to match, the std::get calls cannot throw.
bool same_entry(const BoardEntry& a, const BoardEntry& b)
{
    if (a.index() != b.index()) return false;
    if (const auto* row = std::get_if<BoardRow>(&a)) return row->map() == std::get<BoardRow>(b).map();
    const SectionRow& x = std::get<SectionRow>(a);
    const SectionRow& y = std::get<SectionRow>(b);
    return x.title == y.title && x.stat == y.stat && x.stat_colour == y.stat_colour;
}

}  // namespace

bool BoardModel::set_rows_if_changed(const BoardEntries& rows)
{
    // Lists of different length compare as unequal; two empty lists are equal, so no reset is
    // sent.
    if (std::equal(rows_.begin(), rows_.end(), rows.begin(), rows.end(), same_entry)) return false;
    set_rows(rows);
    return true;
}

void BoardModel::reorder(const BoardEntries& rows)
{
    // Where each current data row goes; anything but the same data rows in another order
    // is a new set of rows.
    QList<int> moved_to(rows_.size(), -1);
    bool permutation = !rows_.isEmpty() && rows.size() == rows_.size();
    if (permutation) {
        // Rows are recognised by the address of their map, not by content. Two rows with equal
        // values stay distinct, and a rebuilt row counts as new.
        QHash<const QVariantMap*, int> was_at;
        was_at.reserve(rows_.size());
        for (qsizetype r = 0; permutation && r < rows_.size(); ++r) {
            const auto* row = std::get_if<BoardRow>(&rows_.at(r));
            // A single band among the current rows rules out a reordering.
            permutation = row != nullptr;
            if (row) was_at.insert(&row->map(), int(r));
        }
        for (qsizetype r = 0; permutation && r < rows.size(); ++r) {
            const auto* row = std::get_if<BoardRow>(&rows.at(r));
            const auto it = row ? was_at.constFind(&row->map()) : was_at.constEnd();
            // The second test rejects a row listed twice. With equal counts and no repeats, each
            // old row has exactly one target, so no -1 is left in moved_to. Going from A, B, C to
            // C, A, B gives 1, 2, 0: an index on A moves from row 0 to row 1.
            permutation = it != was_at.constEnd() && moved_to.at(*it) < 0;
            if (permutation) moved_to[*it] = int(r);
        }
    }
    if (!permutation) {
        set_rows(rows);
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after the signal, because views may create persistent indexes while handling it. They
    // are remapped before layoutChanged, so selection and current cell follow their rows.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) after.append(this->index(moved_to.at(index.row()), index.column()));
    rows_ = rows;
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void BoardModel::refresh_column(int column)
{
    // The rows stay as they are; views are told to read the column again, in all roles.
    if (rows_.isEmpty() || column < 0 || column >= columns_.size()) return;
    emit dataChanged(index(0, column), index(static_cast<int>(rows_.size()) - 1, column));
}

bool BoardModel::is_section(int row) const
{
    return row >= 0 && row < rows_.size() && std::holds_alternative<SectionRow>(rows_.at(row));
}

std::optional<BoardRow> BoardModel::entry_at(int row) const
{
    // A band and a row out of range both give nullopt, so command_at needs no checks of its own
    // for them.
    if (row < 0 || row >= rows_.size()) return std::nullopt;
    if (const auto* data_row = std::get_if<BoardRow>(&rows_.at(row))) return *data_row;
    return std::nullopt;
}

QString BoardModel::command_at(int row) const
{
    const auto entry = entry_at(row);
    if (!entry) return QString();
    const QVariant command = entry->value(QStringLiteral("command"));
    if (!command.isValid() || command.isNull()) return QString();
    return command.toString();
}

int BoardModel::rowCount(const QModelIndex& parent) const
{
    // Cells have no children; a count for a valid parent would make the table look like a tree.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int BoardModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant BoardModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns_.size())
        return columns_.at(section).title;
    return QVariant();
}

QVariant BoardModel::data(const QModelIndex& index, int role) const
{
    // A valid index has no negative parts, so the upper bounds are enough; they catch an index
    // kept from a longer list.
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= columns_.size()) return QVariant();
    const BoardEntry& entry = rows_.at(index.row());
    if (const auto* band = std::get_if<SectionRow>(&entry)) return band_data(*band, index.column(), role);
    return row_data(std::get<BoardRow>(entry), index.column(), role);
}

QVariant BoardModel::row_data(const BoardRow& row, int column, int role) const
{
    const ColumnSpec& spec = columns_.at(column);
    switch (role) {
    // The raw value, before any formatter has turned it into text.
    case Qt::UserRole:
        return row.value(spec.key);
    case Qt::DisplayRole: {
        const QVariant raw = row.value(spec.key);
        return spec.formatter ? spec.formatter(raw) : default_formatter(raw);
    }
    case Qt::TextAlignmentRole:
        return spec.is_right() ? right_aligned() : QVariant();
    case Qt::ForegroundRole: {
        // The sources are tried in order: callback, sign, colour key. A callback's answer is final
        // even when it is no colour, while a sign that cannot be read falls through to the colour
        // key.
        if (spec.foreground) return colour_answer(spec.foreground(row.value(spec.key)));
        if (spec.updown) {
            const QVariant basis = row.value(spec.sign_key());
            // NaN must be excluded, because it fails the comparison with zero and would show as
            // DOWN_RED. Zero itself is UP_GREEN.
            if (const auto sign = to_float(basis); sign && !std::isnan(*sign))
                return QColor::fromString(*sign >= 0 ? UP_GREEN : DOWN_RED);
        }
        if (!spec.colour_key.isEmpty()) {
            const QVariant colour = row.value(spec.colour_key);
            if (colour.isValid() && !colour.isNull() && !colour.toString().isEmpty()) return colour_answer(colour);
        }
        return QVariant();
    }
    case Qt::BackgroundRole:
        return spec.background ? colour_answer(spec.background(row.value(spec.key))) : QVariant();
    case Qt::ToolTipRole:
        // With no tooltip from here, ElideTooltipDelegate shows the full text of a cell that is
        // too narrow.
        return spec.tooltip_key.isEmpty() ? QVariant() : row.value(spec.tooltip_key);
    default:
        return QVariant();
    }
}

QVariant BoardModel::band_data(const SectionRow& band, int column, int role) const
{
    const int last = static_cast<int>(columns_.size()) - 1;
    // In a table of one column the first is also the last; the title then takes the cell and the
    // stat is not shown.
    const bool stat_cell = column == last && column != 0 && band.stat.has_value();
    switch (role) {
    case Qt::DisplayRole:
        if (column == 0) return band.title;
        if (column == last && band.stat) return *band.stat;
        return QVariant();
    case Qt::ForegroundRole:
        if (stat_cell) {
            // A stat colour that is unset or unreadable falls back to DIM_TEXT.
            const QColor colour = band.stat_colour ? colour_of(*band.stat_colour) : QColor();
            return colour.isValid() ? colour : QColor::fromString(DIM_TEXT);
        }
        return QColor::fromString(AMBER);
    case Qt::BackgroundRole:
        // Answered for each column, so the band is continuous and BoardDelegate finds a brush and
        // adds no stripe.
        return QColor::fromString(SECTION_BG);
    case Qt::TextAlignmentRole:
        return stat_cell ? right_aligned() : QVariant();
    default:
        return QVariant();
    }
}
