#pragma once
// GC: the stored US high-quality-market corporate spot curve (US-HQM, a monthly curve) set
// against the US treasury curve of the same date on the log-tenor axis, with the credit
// spread at every tenor both curves store, in basis points. The treasury request names the
// HQM curve's date, so both curves describe the same day (or the treasury's last stored day
// before it).
#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

#include "payloads/curve_payloads.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class MultiLineChart;
class QTableView;

namespace functions::credit {

// One tenor both curves store.
struct GcSpreadRow {
    int tenor_months = 0;
    double hqm = 0;  // percent
    double ust = 0;  // percent
    // (HQM - UST) in basis points.
    double spread_bp() const { return (hqm - ust) * 100.0; }
};
// The shared tenors of two curves, ascending.
QList<GcSpreadRow> gc_spread_rows(const CurveSnapshot& hqm, const CurveSnapshot& ust);
// Signed, no decimals, no grouping: "+123", "-0".
QString gc_spread_text(double bp);

class GcSpreadModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void set_rows(QList<GcSpreadRow> rows);
    const QList<GcSpreadRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<GcSpreadRow> rows_;
};

class GcPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "GC";
    static const QString HINT;
    static inline const QString HQM = QStringLiteral("US-HQM");
    static inline const QString UST = QStringLiteral("US");

    explicit GcPanel(ApiClient& api, QWidget* parent = nullptr);
    ~GcPanel() override;

    void refresh() override;
    QLabel* status_label() const override;

private:
    void on_hqm(const Json& answer);
    void on_treasury(const Json& answer);
    void on_treasury_error(const QString& error);

    ElidedLabel* status_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    GcSpreadModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    std::optional<CurveSnapshot> hqm_;
    std::vector<std::pair<double, QString>> ticks_;
};

}  // namespace functions::credit
