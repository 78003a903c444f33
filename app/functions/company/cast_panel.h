#pragma once
// CAST: how a company is financed. Debt, cash, equity and the enterprise-value build-up from
// the newest stored annual balance sheet, each beside the nightly metrics snapshot's figure,
// three leverage ratios, and a chart of total debt, cash and equity over the stored annual
// periods. A missing component never counts as zero: a build-up sums what is present, falls
// back to the metrics figure where the balance sheet cannot give it, and prints "—" where
// neither can.
#include <QAbstractTableModel>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

#include "payloads/fundamentals_payloads.h"
#include "payloads/price_payloads.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"

class ElidedLabel;
class MultiLineChart;
class QLabel;
class QSplitter;
class QTableView;
struct ApiError;

namespace functions::company {

// The sum of the components that are present; missing when every one is missing.
std::optional<double> sum_present(std::initializer_list<std::optional<double>> parts);

// The two-column table of CAST: band rows (a title) and value rows (label, value text).
class CastModel : public QAbstractTableModel, public SectionProvider {
    Q_OBJECT
public:
    struct Row {
        bool band = false;
        QString label;
        QString value;  // value rows only; "—" for a missing figure
    };

    static const QStringList& COLUMNS();

    explicit CastModel(QObject* parent = nullptr);

    // Replaces every row in one model reset.
    void set_rows(const QList<Row>& rows);
    const QList<Row>& rows() const { return rows_; }
    // The value text of the first value row with this label; empty when there is none.
    QString value_of(const QString& label) const;

    bool is_section(int row) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<Row> rows_;
};

class CastPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "CAST";

    explicit CastPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

    // Arrivals and failures of the two reads; public so that a test can hand them over.
    void on_balance(const Json& answer);
    void on_balance_failed(const QString& error);
    void on_metrics(const Json& answer);
    void on_metrics_failed(const QString& error);

private:
    void recompose();
    void draw_chart();
    void write_status();

    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    CastModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QStringList drawn_;

    std::optional<FundamentalsHistory> balance_;
    std::optional<MetricsSnapshot> metrics_;
    QMap<QString, QString> notes_;  // note key ("balance", "metrics", "split") to text
    int answered_ = 0;
};

}  // namespace functions::company
