#pragma once
// The daily bars of one security as a table, newest first, with the day-over-day change
// computed from the served (adjusted) closes (HP). The window and the adjustment are chosen
// on the toolbar; every change is a new request. Every served bar is a row, a bar without a
// close included: its missing cells read "—".
#include <QAbstractTableModel>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "analytics/price_facts.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class QComboBox;
class QLabel;
class QTableView;

namespace functions::charting {

// One row of the table: the served bar and its change against the previous served close.
struct HpRow {
    QString date;
    std::optional<double> open;
    std::optional<double> high;
    std::optional<double> low;
    std::optional<double> close;
    std::optional<double> change_pct;  // percent
    std::optional<double> volume;
};

// The served bars (ascending) as rows newest first. A bar's change is its close over the
// previous served close, minus 1, times 100; missing for the oldest bar and when either close
// is missing or the previous one is 0.
QList<HpRow> hp_rows(const std::vector<EodBar>& bars);

class HpModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static const QStringList& COLUMNS();  // "Date", "Open", "High", "Low", "Close", "Chg%", "Volume"

    using QAbstractTableModel::QAbstractTableModel;

    void set_rows(QList<HpRow> rows);
    const QList<HpRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<HpRow> rows_;
};

class HpPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "HP";
    // Range choices and the days counted back from today for `from`; "MAX" sends none.
    static const QList<std::pair<QString, std::optional<int>>>& RANGES();

    explicit HpPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return model_; }

    // The `from` day of a range choice counted back from `today`; none for "MAX".
    static std::optional<QString> from_day(const QString& range, const QDate& today);

    // Renders an end-of-day answer: the loader's arrival step (open to tests).
    void on_eod(const Json& answer);

private:
    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QComboBox* range_box_ = nullptr;
    QComboBox* adj_box_ = nullptr;
    QTableView* table_ = nullptr;
    HpModel* model_ = nullptr;
};

}  // namespace functions::charting
