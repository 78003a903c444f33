#pragma once
// FA: the statement pivot of a company. One board row per statement concept under its
// statement band, one column per reported period (newest first), and the per-period value
// drivers aligned to the same columns; beside it a rail with the derived trailing figures,
// the analyst summary and the consensus by horizon. Two switches choose the period kind and
// the tax convention of everything the server derives; each reloads every part.
#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "payloads/estimates_payloads.h"
#include "payloads/fundamentals_payloads.h"
#include "payloads/price_payloads.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"

class ElidedLabel;
class QBoxLayout;
class QComboBox;
class QLabel;
class QScrollArea;
class QTableView;
class StatRibbon;

namespace functions::company {

// The statement board: band rows, concept rows and value-driver rows over the periods of the
// statements; column 0 holds the labels.
class FaModel : public QAbstractTableModel, public SectionProvider {
    Q_OBJECT
public:
    enum class Kind { Band, Concept, Driver };
    struct Row {
        Kind kind = Kind::Band;
        QString key;    // concept or driver key; empty for a band
        QString label;  // band title or row label
    };

    explicit FaModel(QObject* parent = nullptr);

    // Rebuilds rows and columns from the statement periods (newest first) and the driver
    // periods (joined to the columns by the text of period_end), in one reset.
    void set_periods(const QList<FundamentalsPeriod>& periods, const QList<MetricsPeriod>& driver_periods);

    const QList<Row>& rows() const { return rows_; }
    bool is_section(int row) const override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::optional<double> value_at(const Row& row, int period) const;
    QString text_at(const Row& row, std::optional<double> value) const;

    struct Cell {
        QString text;
        std::optional<double> value;
    };
    QList<Row> rows_;
    QList<QList<Cell>> cells_;  // per row, per period; empty for a band
    QStringList headers_;
    QList<FundamentalsPeriod> periods_;
    QHash<QString, NumberMap> drivers_;  // period_end text to driver values
};

class FaPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "FA";

    explicit FaPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

    // The text the derived block shows for a derived key.
    QString derived_value(const QString& key) const;

    // Arrivals.
    void on_statements(const Json& answer);
    void on_drivers(const Json& answer);
    void on_derived(const Json& answer);
    void on_estimates(const Json& answer);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Writes a part's failure ("{part}: {error}") as an error that stays until the next load.
    void part_failed(const QString& part, const QString& error);
    void render_board();
    void draw_ribbon();
    void write_statements_status();
    // Fixes the rail's width to its blocks'.
    void fit_rail();
    void size_rail();

    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QComboBox* period_ = nullptr;
    QComboBox* tax_ = nullptr;
    StatRibbon* ribbon_ = nullptr;
    FaModel* model_ = nullptr;
    QTableView* board_ = nullptr;
    QScrollArea* rail_ = nullptr;
    QBoxLayout* pair_ = nullptr;
    bool rail_fit_queued_ = false;
    SectionBox* derived_box_ = nullptr;
    SectionBox* analyst_box_ = nullptr;
    SectionBox* consensus_box_ = nullptr;
    KvPairs derived_rows_;
    KvPairs analyst_rows_;
    BoardModel* consensus_ = nullptr;

    std::optional<FundamentalsHistory> statements_;
    std::optional<MetricsHistory> drivers_;
    bool failed_ = false;  // a part of the current load failed
    bool drivers_content_ = false;  // the last drivers answer held anything at all
    QString factor_text_;
    std::optional<MetricsSnapshot> metrics_;
};

}  // namespace functions::company
