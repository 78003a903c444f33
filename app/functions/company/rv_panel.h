#pragma once
// RV: a stock beside its peers, one row each (the subject first, in amber), one column per
// metric the server names. The server picks the peer group (same industry, or the sector
// when the industry is too thin), ranks it by market value and converts money to US dollars
// so that listings of different markets line up; the panel only lays the answer out.
#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "functions/company/rv_payload.h"
#include "payloads/list_payloads.h"
#include "core/json.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class QLabel;
class QTableView;

namespace functions::company {

// One row of the board: a listing and its metric values.
struct RvRow {
    QString ticker;
    QString exchange;
    QString name;
    NumberMap values;
};

class RvModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // "Ticker", "Name"; the metric columns follow.
    static const QStringList& FIXED_COLUMNS();

    using QAbstractTableModel::QAbstractTableModel;

    // The subject first, then the peers in server order; resets the model.
    void set_rows(const QStringList& metrics, const RvRow& subject, const QList<RvRow>& peers);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const QStringList& metrics() const { return metrics_; }

private:
    QStringList metrics_;
    QList<RvRow> rows_;
};

class RvPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "RV";

    explicit RvPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

    // Arrival; public so that a test can hand an answer over.
    void on_answer(const Json& answer);

    // The last answer rendered.
    const std::optional<PeerSet>& peer_set() const { return peers_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit_columns();

    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    RvModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    std::optional<PeerSet> peers_;
};

}  // namespace functions::company
