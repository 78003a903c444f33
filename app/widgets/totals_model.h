#pragma once
// A one-row model in a board's columns for a frozen totals line under the board. The kit
// treats its row as a band (band rules, no hover, no default colours, no bar value).
#include <QAbstractTableModel>
#include <QStringList>

#include <optional>

#include "widgets/board_model.h"

class TotalsModel : public QAbstractTableModel, public ColumnSpecsProvider, public SectionProvider {
    Q_OBJECT
public:
    // One empty text and WHITE per column.
    explicit TotalsModel(ColumnSpecs columns, QObject* parent = nullptr);

    const ColumnSpecs& column_specs() const override { return columns_; }
    // True for row 0 only.
    bool is_section(int row) const override;

    // Replaces the texts and colours (colour texts), one per column, inside a model reset;
    // no colours means WHITE everywhere. Missing entries read as empty text / WHITE.
    void set_totals(const QStringList& cells, const std::optional<QStringList>& colours = std::nullopt);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const ColumnSpecs columns_;
    QStringList cells_;
    QStringList colours_;
};
