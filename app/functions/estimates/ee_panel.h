#pragma once
// EE: one company's consensus estimate fields by horizon, a table with one column per
// horizon, under the one-line analyst summary.
#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

#include "payloads/estimates_payloads.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class QLabel;
class QTableView;

namespace functions::estimates {

// The estimates table: a label column, then one column per shown horizon (code over its
// period end); a row per field that at least one shown horizon holds.
class EeModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit EeModel(QObject* parent = nullptr);

    void set_horizons(const QList<std::pair<QString, EstimateHorizon>>& horizons);
    // The keys of the shown rows, in order.
    const QStringList& row_keys() const { return keys_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QStringList headers_;
    QStringList keys_;
    QList<QStringList> cells_;  // per row: the label, then one text per horizon
};

class EePanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "EE";

    explicit EePanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

    void on_estimates(const Json& answer);

    QLabel* title_label() const { return title_; }
    ElidedLabel* analyst_line() const { return analyst_; }
    EeModel* model() const { return model_; }
    QTableView* table() const { return table_; }

private:
    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    ElidedLabel* analyst_ = nullptr;
    EeModel* model_ = nullptr;
    QTableView* table_ = nullptr;
};

}  // namespace functions::estimates
