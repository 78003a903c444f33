#pragma once
// ERN: one company's reported quarters, the reported EPS against the consensus that stood
// when the result came out, the surprise and a result word, under a line with the next
// report date and the current streak of like results.
#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

#include "json.h"
#include "panels/panel.h"

class ElidedLabel;
class QLabel;
class QTableView;

namespace functions::estimates {

// One quarter of GET /v1/securities/{id}/earnings.
struct EarningsQuarter {
    QString period_end;
    QString report_date;
    std::optional<double> eps_actual;
    std::optional<double> eps_estimate;
    std::optional<double> eps_difference;  // the provider's actual minus estimate
    std::optional<double> surprise_pct;    // percent units
};

struct NextReport {
    QString date;
    QString timing;
};

struct EarningsPayload {
    QList<EarningsQuarter> quarters;  // oldest first
    std::optional<NextReport> next_report;  // none when null, missing or an empty object
    QString currency;
};

EarningsPayload read_earnings(const Json& answer);

// "BEAT", "MISS" or "MET" by the provider's difference, else by actual minus estimate; none
// without the figures to tell.
std::optional<QString> classify(const EarningsQuarter& quarter);
// The result of the newest quarter and how many of the newest quarters in a row share it;
// none without quarters or when the newest has no result.
std::optional<std::pair<QString, int>> streak(const QList<EarningsQuarter>& quarters);
// "next report {date}[ · {timing}]" or "next report —", then the streak part when there is
// one: "   ·   beat streak: 3".
QString header_line(const EarningsPayload& payload);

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
