#pragma once
// The rows of the commodity ranked returns, in the server's rank order: position, group,
// name and currency, unit, last close, the window's return and the close date; one chart
// command per row for the lines whose security is set up.
#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

#include "payloads/board_payloads.h"
#include "widgets/board_model.h"

namespace functions::fx {

class CrrModel : public QAbstractTableModel, public CommandProvider {
    Q_OBJECT
public:
    explicit CrrModel(QObject* parent = nullptr);

    // Replaces every row and its command in one reset.
    void set_rows(const QList<CommodityRow>& rows);
    // "{code}:COMM GP" for a row with a security and a code; empty otherwise or out of range.
    QString command_at(int row) const override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<CommodityRow> rows_;
    QStringList commands_;
};

}  // namespace functions::fx
