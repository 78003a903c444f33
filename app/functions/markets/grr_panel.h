#pragma once
// Sector returns of an index (GRR): the members of one index grouped by sector, each
// sector's market-cap-weighted return over 1D, 1W, 1M and YTD in heat-tinted cells, ranked by
// the one-day move. Four requests of the member returns; drawn once all four have answered.
// A double-click opens the index's full member ranking (MRR).
#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "payloads/index_member_payloads.h"
#include "shell/panels/panel.h"
#include "widgets/elided_label.h"

class QTableView;

namespace functions::markets {

// The sector name of a member without one.
inline const QString GRR_NO_SECTOR = QStringLiteral("(no sector)");

struct GrrSectorRow {
    QString sector;
    int members = 0;   // members listed under the sector in the one-day answer
    int weighted = 0;  // members that entered the one-day figure
    QHash<QString, double> returns;  // window key to return in percent; absent: none
};

// Window key and answer, in order of arrival.
using GrrAnswers = QList<std::pair<QString, IndexMemberReturns>>;

// The ranked sector rows: counts from the "1d" answer, per window the cap-weighted mean of
// the members with a return and a non-zero cap (the plain mean when none has one); sectors
// with a one-day return first, highest first, then the rest, ties in order of creation.
QList<GrrSectorRow> group_returns(const GrrAnswers& payloads);

class GrrModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Replaces every row in one model reset.
    void set_rows(QList<GrrSectorRow> rows);
    const QList<GrrSectorRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<GrrSectorRow> rows_;
};

class GrrPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "GRR";
    static const QStringList& WINDOWS();  // "1d", "1w", "1m", "ytd"
    static const QString HINT;

    explicit GrrPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return model_; }

private:
    void on_answer(const QString& window, const Json& answer);
    // The drill to the member ranking: "{symbol with ':' for '.'} MRR".
    void open_ranking();

    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    GrrModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    GrrAnswers answers_;
};

}  // namespace functions::markets
