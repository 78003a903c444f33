#pragma once
// CIX: the user's composite definitions kept on the server — weighted baskets (a daily
// rebalanced return index rebased to 100), spreads and ratios of two securities, in a base
// currency on split-adjusted or total-return prices — and the series the server evaluates for
// the selected one, charted as one line. The range buttons only move the visible window over
// the whole loaded series. The editor creates and edits definitions; the server checks each,
// and a refusal stays in the editor with what was typed and shows on the status line.
#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "shell/command/symbol_resolver.h"
#include "functions/tools/cix_dialog.h"
#include "functions/tools/cix_payload.h"
#include "core/json.h"
#include "shell/panels/panel.h"

class ElidedButton;
class ElidedLabel;
class MultiLineChart;
class QButtonGroup;
class QItemSelection;
class QPushButton;
class QTableView;

namespace functions::tools {

// The definitions list: "Code", "Name", "Kind", "Basis", "CCY", "Legs"; each cell's tooltip
// lists the legs as SYMBOL×weight.
class CixModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static const QStringList& COLUMNS();
    using QAbstractTableModel::QAbstractTableModel;

    void set_rows(const QList<CixDefinition>& rows);
    std::optional<CixDefinition> cix_at(int row) const;
    const QList<CixDefinition>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<CixDefinition> rows_;
};

// The legs of a definition as the list's tooltip shows them: "EQNR.OL×0.5, AAPL×1".
QString legs_tooltip(const CixDefinition& definition);

class CixPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "CIX";
    // (label, days); 0 days: the whole series.
    static const QStringList& RANGES();

    explicit CixPanel(ApiClient& api, QWidget* parent = nullptr);
    ~CixPanel() override;

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return model_; }
    std::optional<QString> export_content() const override;
    int generation() const override { return Panel::generation() + local_generation_; }

    // The writes, each under the panel's own write identity: a success closes the editor
    // (when given) and reloads the list; a refusal shows in the editor and on the status line.
    void submit_create(const Json& body, QDialog* editor = nullptr);
    void submit_update(qint64 id, const Json& body, QDialog* editor = nullptr);
    void submit_delete(qint64 id);

    // The toolbar's actions: the editor for a new or the selected composite, and the deletion
    // of the selected one after the question (`confirm` false skips it, for tests).
    void add_dialog();
    void edit_dialog();
    void delete_selected(bool confirm = true);

    // The currencies the editor offers: the server's, else USD, EUR, NOK.
    QStringList currencies() const;

private:
    // The definition the list has current, if any.
    std::optional<CixDefinition> selected_cix() const;
    // The points of the current range window.
    std::vector<std::pair<QString, double>> windowed() const;
    void render_list(const Json& answer);
    void render_series(const Json& answer);
    void row_changed();
    void load_series(const CixDefinition& definition);
    void replot();
    void after_mutation(QDialog* editor);
    void refused(const ApiError& error, QDialog* editor);
    void open_editor(const std::optional<CixDefinition>& definition);

    SymbolResolver resolver_;
    std::optional<QString> pending_code_;
    std::optional<CixSeries> series_;
    QString range_label_ = QStringLiteral("1Y");
    int local_generation_ = 0;
    // Writes run under an identity of their own, so a reload never drops their answers.
    RequesterId own_{QStringLiteral("cix-write:")};

    ElidedLabel* status_ = nullptr;
    QButtonGroup* range_group_ = nullptr;
    QList<ElidedButton*> range_buttons_;
    CixModel* model_ = nullptr;
    QTableView* list_ = nullptr;
    MultiLineChart* chart_ = nullptr;
};

}  // namespace functions::tools
