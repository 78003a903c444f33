#pragma once
// DVD: a stock's dividend and split history as the server stores it, or its dividends summed
// by calendar year with the growth on the year before, under a one-line summary of the
// trailing twelve-month dividend per share, the trailing yield, the growth over three and
// five complete years and, when asked, the yield on cost against the split-adjusted close of
// a chosen day. It only reads: no drill-down, no timer, no settings.
#include <QAbstractTableModel>
#include <QDate>
#include <QList>
#include <QStringList>

#include <optional>
#include <vector>

#include "functions/company/dividends_payload.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QTableView;

namespace functions::company {

// The table of DVD in one of two shapes: the history (one row per dividend or split, newest
// first) or the yearly totals (newest year first). Rows are display strings; the yearly
// shape keeps each row's growth for its colour.
class DvdModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static const QStringList& HISTORY_COLUMNS();
    static const QStringList& YEARLY_COLUMNS();

    explicit DvdModel(QObject* parent = nullptr);

    void set_history(const std::vector<DividendEvent>& dividends, const std::vector<SplitEvent>& splits);
    void set_yearly(const std::vector<dividends::YearlyTotal>& totals, const QDate& today);
    bool yearly() const { return yearly_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    bool yearly_ = false;
    QList<QStringList> rows_;
    QList<std::optional<double>> growth_;  // yearly shape only
};

class DvdPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "DVD";
    static const QStringList& VIEWS();

    explicit DvdPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

    // The trailing twelve-month dividend per share of the stored dividends, as of today.
    std::optional<double> dps_12m() const;

    // The arrivals of the load's answers; public so that a test can hand them over.
    void render_dividends(const Json& answer);
    void render_metrics(const Json& answer);
    void render_cost(const Json& answer);

    // The close on the cost date, as last worked out (the summary shows only the yield on
    // cost it gives).
    std::optional<double> cost_close() const { return cost_close_; }

private:
    void render_table();
    void render_summary();
    void on_yoc_toggled(bool on);

    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QComboBox* view_box_ = nullptr;
    QCheckBox* yoc_box_ = nullptr;
    QDateEdit* cost_date_ = nullptr;
    QLabel* summary_ = nullptr;
    QTableView* table_ = nullptr;
    DvdModel* model_ = nullptr;

    DividendsPayload payload_;
    std::optional<double> yield_;
    std::optional<double> cost_close_;
};

}  // namespace functions::company
