#pragma once
// The return correlation of up to 24 securities as a tinted square grid, with the most and
// least correlated pairs, each name's average against the rest, the coverage of the answer
// and, for a clicked cell, that pair's rolling correlation (CORR, "MOWI:OL CORR SALM:OL").
// The scope is a typed list, a watchlist, the first portfolio's positions or the security
// and its peers; the server computes every coefficient.
#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "functions/charting/corr_payload.h"
#include "shell/panels/panel.h"

class BoardModel;
class ElidedButton;
class ElidedLabel;
class MultiLineChart;
class QButtonGroup;
class QComboBox;
class QLabel;
class QTableView;
class SectionBox;
class SymbolResolver;
using KvPairs = QList<QPair<QLabel*, QLabel*>>;

namespace functions::charting {

// "—" for none, else the signed value with two decimals ("+0.83", "-0.12").
QString corr_cell_text(std::optional<double> r);
// The cell's ground: none below a magnitude of 0.15; red for a positive coefficient and green
// for a negative one, alpha 30 + 110 × min(|r|, 1).
std::optional<QColor> corr_tint(std::optional<double> r);

// The grid: column 0 the row's name, then one column per name.
class MatrixModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void set_matrix(const QStringList& names, const QList<qint64>& ids,
                    const std::vector<std::vector<std::optional<double>>>& grid,
                    const std::vector<std::vector<std::optional<qint64>>>& overlap);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // (row id, column id) of a grid cell; none for column 0, off the grid or the diagonal.
    std::optional<std::pair<qint64, qint64>> pair_at(int row, int column) const;
    const QStringList& names() const { return names_; }
    std::optional<double> value(int row, int column) const;

private:
    QStringList names_;
    QList<qint64> ids_;
    std::vector<std::vector<std::optional<double>>> grid_;
    std::vector<std::vector<std::optional<qint64>>> overlap_;
};

class CorrPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "CORR";
    static constexpr int MAX_NAMES = 24;
    static constexpr int RAIL_ROWS = 6;
    static const QStringList& WINDOWS();
    static const QStringList& FREQUENCIES();
    static const QString ADHOC_SCOPE;
    static const QString PORTFOLIO_SCOPE;
    static const QString FOOTNOTE;

    explicit CorrPanel(ApiClient& api, QWidget* parent = nullptr);
    ~CorrPanel() override;

    void refresh() override;
    QLabel* status_label() const override;
    std::optional<QString> export_content() const override;

    // The scope's ids as last sent, the answer as last rendered.
    const QList<qint64>& ids() const { return ids_; }
    const std::optional<CorrelationPayload>& answer() const { return answer_; }
    const std::optional<std::pair<qint64, qint64>>& selected_pair() const { return pair_; }
    QString window() const { return window_; }

    // A click and a double-click on a grid cell, as the view delivers them.
    void click_cell(int row, int column);
    void double_click_cell(int row, int column);

private:
    struct Scope {
        QString label;
        QString kind;  // "adhoc", "watchlist", "portfolio" or "peers"
        qint64 key = 0;
    };

    void render_scopes(const Json& answer);
    void load_scope();
    void resolve_adhoc(int generation);
    void ids_arrived(QList<qint64> ids);
    void fetch();
    void render(CorrelationPayload payload);
    void clear_board();

    QList<Scope> scopes_;
    QList<qint64> ids_;
    std::optional<CorrelationPayload> answer_;
    std::optional<std::pair<qint64, qint64>> pair_;
    QString window_ = QStringLiteral("1Y");
    std::unique_ptr<SymbolResolver> resolver_;
    int scope_generation_ = 0;  // raised by every scope load and matrix request

    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QComboBox* scope_box_ = nullptr;
    QComboBox* frequency_box_ = nullptr;
    QButtonGroup* window_group_ = nullptr;
    QList<ElidedButton*> window_buttons_;
    MatrixModel* matrix_ = nullptr;
    QTableView* matrix_view_ = nullptr;
    QWidget* chart_block_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    BoardModel* top_ = nullptr;
    BoardModel* bottom_ = nullptr;
    BoardModel* average_ = nullptr;
    SectionBox* coverage_box_ = nullptr;
    SectionBox* top_box_ = nullptr;
    SectionBox* bottom_box_ = nullptr;
    SectionBox* average_box_ = nullptr;
    std::unique_ptr<KvPairs> coverage_;
};

}  // namespace functions::charting
