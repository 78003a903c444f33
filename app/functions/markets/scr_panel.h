#pragma once
// The screener (SCR): clauses of field, operator and value over the server's nightly metric
// snapshot, optionally restricted to some exchanges, ranked by a sort field and cut at a row
// limit. The answer fills a results board (five identity columns, then one per screened
// field), a rail with per-field statistics and a count by sector, and a stat ribbon. Every
// value is in USD. The screen runs only when the user presses run.
#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "payloads/screener_payloads.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

namespace functions::markets {

// The operator combo's entries: label and wire code, in order.
const QList<std::pair<QString, QString>>& SCREEN_OPS();

// The results board: five identity columns, then one per field of the answer.
class ScrModel : public QAbstractTableModel, public ColumnSpecsProvider {
    Q_OBJECT
public:
    explicit ScrModel(QObject* parent = nullptr);

    const ColumnSpecs& column_specs() const override { return specs_; }
    // Replaces everything inside a model reset; `kinds` maps field names to their kind (a
    // name it lacks prints as ratio).
    void set_results(const QStringList& fields, const QHash<QString, QString>& kinds, const QList<ScreenRow>& rows);
    const QList<ScreenRow>& rows() const { return rows_; }
    const QStringList& fields() const { return fields_; }
    // "{ticker}:{exchange}" of the row; none out of range.
    std::optional<QString> row_symbol(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QString kind_of(const QString& field) const;

    ColumnSpecs specs_;
    QStringList fields_;
    QHash<QString, QString> kinds_;
    QList<ScreenRow> rows_;
};

// A field family: its name and its field names in server order.
using FieldFamilies = QList<std::pair<QString, QStringList>>;

// Fills a field combo: per family a separator (after the first), a disabled heading
// "— {family} —", then the family's names (each with its name as user data).
void populate_field_combo(QComboBox* combo, const FieldFamilies& families);
// The combo's current field; none for a heading, a separator or an empty combo.
std::optional<QString> combo_field(const QComboBox* combo);

// The per-field statistics rows (Field, Min, Median, Max) and the by-sector rows (Sector, N)
// of an answer.
BoardEntries scr_field_stats(const ScreenResult& result, const QHash<QString, QString>& kinds);
BoardEntries scr_sector_counts(const ScreenResult& result);
// The median of the values (the mean of the two middle ones for an even count); none when empty.
std::optional<double> median_of(QList<double> values);

class ScrPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "SCR";
    static const QString FOOTNOTE;

    explicit ScrPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QString display_title() const override { return QStringLiteral("SCR"); }
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return model_; }

    // The clauses in the order added: exactly what `filters` carries.
    QList<ScreenClause> clause_dicts() const { return clauses_; }
    // Builds and posts the request.
    void run_screen();
    // Adds the clause the controls describe (the "+ filter" button, Enter in the value box).
    void add_clause();
    // Removes the clause at `position`; a position that no longer exists is ignored.
    void remove_clause(int position);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // In a dock too narrow for board and rail side by side the board drops its Exch column
    // (the ticker names the exchange), so that its figures fit beside the names.
    void fit_identity_columns();
    void accept_fields(const QList<ScreenerField>& fields);
    void accept_answer(ScreenResult answer);
    // One label per clause: "{field} {operator label} {value}".
    QStringList chip_labels() const;
    void rebuild_chips();
    // The ribbon cells for the current controls, clauses and last answer.
    StatItems ribbon_items() const;
    void render_ribbon();
    QString sort_field() const;

    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QComboBox* field_box_ = nullptr;
    QComboBox* op_box_ = nullptr;
    QLineEdit* value_edit_ = nullptr;
    QPushButton* add_button_ = nullptr;
    QLineEdit* exchanges_edit_ = nullptr;
    QComboBox* sort_box_ = nullptr;
    QComboBox* direction_box_ = nullptr;
    QSpinBox* limit_box_ = nullptr;
    QPushButton* run_button_ = nullptr;
    QWidget* chip_bar_ = nullptr;
    QHBoxLayout* chip_layout_ = nullptr;
    QList<QWidget*> chips_;
    ScrModel* model_ = nullptr;
    BoardModel* stats_model_ = nullptr;
    BoardModel* sector_model_ = nullptr;
    QTableView* board_view_ = nullptr;

    QHash<QString, QString> kinds_;
    FieldFamilies families_;
    QList<ScreenClause> clauses_;
    std::optional<ScreenResult> answer_;
    int run_ = 0;  // the latest run_screen; only its answer renders
};

}  // namespace functions::markets
