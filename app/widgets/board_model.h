#pragma once
// The shared board table model: columns declared once as ColumnSpecs, rows handed over as
// BoardRow maps and SectionRow bands.
//
// BoardModelInterface is split into three small interfaces so that a model can offer any
// subset; the kit finds them with dynamic_cast (see the *_of helpers below, which give the
// "model lacks it" answer when a model does not implement one):
//   ColumnSpecsProvider  column_specs()      BoardModel, TotalsModel
//   SectionProvider      is_section(row)     BoardModel, TotalsModel
//   CommandProvider      command_at(row)     BoardModel
// BoardModelInterface is the union of all three.
#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "widgets/column_spec.h"

class QAbstractItemModel;

// ---------------------------------------------------------------------------------------
// Optional operations the kit reads from any table model.

class ColumnSpecsProvider {
public:
    virtual ~ColumnSpecsProvider() = default;
    virtual const ColumnSpecs& column_specs() const = 0;
};

class SectionProvider {
public:
    virtual ~SectionProvider() = default;
    // Whether `row` is a band (section heading, totals line).
    virtual bool is_section(int row) const = 0;
};

class CommandProvider {
public:
    virtual ~CommandProvider() = default;
    // The row's drill-down command line; the empty text when the row does not drill.
    virtual QString command_at(int row) const = 0;
};

class BoardModelInterface : public ColumnSpecsProvider, public SectionProvider, public CommandProvider {
};

// The model's column specs, or nullptr when the model does not offer them (or is null).
const ColumnSpecs* column_specs_of(const QAbstractItemModel* model);
// is_section of the model; false when the model does not offer it (or is null).
bool is_section_of(const QAbstractItemModel* model, int row);
// command_at of the model; the empty text when the model does not offer it (or is null).
QString command_of(const QAbstractItemModel* model, int row);

// ---------------------------------------------------------------------------------------
// Rows.

// One data row: text key -> raw value. A BoardRow is a handle to a shared map: copies
// refer to the same map, so the panel and the model see each other's in-place changes
// (change values, then call BoardModel::refresh_column). Use clone() for an independent copy.
//   BoardRow row{{"sym", "EQNR"}, {"last", 301.2}, {"command", "EQNR:OL DES"}};
class BoardRow {
public:
    BoardRow() : d_(std::make_shared<QVariantMap>()) {}
    BoardRow(std::initializer_list<std::pair<QString, QVariant>> items);
    // Takes a copy of `values` into a new shared map.
    explicit BoardRow(const QVariantMap& values) : d_(std::make_shared<QVariantMap>(values)) {}

    // The value under `key`; none when absent.
    QVariant value(const QString& key) const { return d_->value(key); }
    bool contains(const QString& key) const { return d_->contains(key); }
    void set(const QString& key, const QVariant& value) { d_->insert(key, value); }
    void remove(const QString& key) { d_->remove(key); }
    // In-place access; inserts none for a missing key.
    QVariant& operator[](const QString& key) { return (*d_)[key]; }
    QVariant operator[](const QString& key) const { return d_->value(key); }

    const QVariantMap& map() const { return *d_; }
    QVariantMap& map() { return *d_; }
    BoardRow clone() const { return BoardRow(*d_); }
    // Whether both handles refer to the same map.
    bool same(const BoardRow& other) const { return d_ == other.d_; }

private:
    std::shared_ptr<QVariantMap> d_;
};

// A band heading a group of rows: a title, an optional short stat (shown right-aligned in
// the last column) and an optional colour text for that stat (DIM_TEXT when none).
//   SectionRow{"Energy"}, SectionRow{"Energy", "avg +0.42%"}, SectionRow{"Energy", "3", UP_GREEN}
struct SectionRow {
    QString title{};
    std::optional<QString> stat{};
    std::optional<QString> stat_colour{};
};

// One entry of a board's row list.
using BoardEntry = std::variant<BoardRow, SectionRow>;
using BoardEntries = QList<BoardEntry>;

// ---------------------------------------------------------------------------------------

class BoardModel : public QAbstractTableModel, public BoardModelInterface {
    Q_OBJECT
public:
    explicit BoardModel(ColumnSpecs columns, QObject* parent = nullptr);

    const ColumnSpecs& column_specs() const override { return columns_; }

    // Replaces every row. Rows of the same count and kinds (band or data, row by row) as
    // before are changed in place, so that the view keeps its selection, its current row and a
    // click's pressed row (a re-render on a click must not swallow the double-click that
    // follows); anything else is a model reset.
    void set_rows(const BoardEntries& rows);
    // set_rows, unless the model holds these rows already (the same values and bands in the
    // same order): a refill repaints the view and measures its columns again. Whether it
    // refilled.
    bool set_rows_if_changed(const BoardEntries& rows);
    // The same data rows (the same BoardRow handles) in another order, as a sort gives them: one
    // layout change hinted as a vertical sort, so that the view's selection, current row and
    // hidden rows move with their rows and a hugged view keeps its widths. Anything else (other
    // rows, bands) goes to set_rows.
    void reorder(const BoardEntries& rows);
    // One dataChanged over every row of `column`; nothing when there are no rows or the
    // column is out of range.
    void refresh_column(int column);

    bool is_section(int row) const override;
    // The data row's BoardRow (shared with the panel); none for a band or out of range.
    std::optional<BoardRow> entry_at(int row) const;
    // The row's "command" value as text; empty for a band, out of range, or no command.
    QString command_at(int row) const override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // ForegroundRole and BackgroundRole answer QColor; UserRole the raw value.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QVariant row_data(const BoardRow& row, int column, int role) const;
    QVariant band_data(const SectionRow& band, int column, int role) const;

    const ColumnSpecs columns_;
    BoardEntries rows_;
};
