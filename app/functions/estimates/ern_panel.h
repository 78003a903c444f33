#pragma once
// ERN: one company's reported quarters, the reported EPS against the consensus that stood
// when the result came out, the surprise and a result word, under a line with the next
// report date and the current streak of like results.
#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

#include "functions/estimates/history_payloads.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class QLabel;
class QTableView;

namespace functions::estimates {

class ErnModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ErnModel(QObject* parent = nullptr);

    // Takes the quarters oldest first; shows them newest first.
    void set_quarters(const QList<EarningsQuarter>& quarters);
    // The result of a shown row (newest first), none without one.
    std::optional<QString> result_at(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        QStringList cells;
        std::optional<QString> result;
    };
    QList<Row> rows_;
};

class ErnPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "ERN";

    explicit ErnPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

    void on_earnings(const Json& answer);

    QLabel* title_label() const { return title_; }
    ElidedLabel* header() const { return header_; }
    ErnModel* model() const { return model_; }
    QTableView* table() const { return table_; }

private:
    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    ElidedLabel* header_ = nullptr;
    ErnModel* model_ = nullptr;
    QTableView* table_ = nullptr;
};

}  // namespace functions::estimates
