#pragma once
// The recipe the Norwegian housing boards share (NHP, NMAT, NANL, and the activity, credit
// and price-per-m² boards): a fixed list of stored catalogue series as one main board cut
// into section bands, a rail of small tables beside it, a stat ribbon above, a footnote
// below and, for boards that name overlay choices, one line chart with a choice box under
// the board.
//
// Every part of a load is stored on its own (the latest rows, each series' level history,
// each year-on-year reading, the failures) and every arrival re-renders the whole panel
// from what is stored, so the board does not depend on the order answers come in. A board
// has no timer: it loads when opened and on "reload".
//
// Moves are calendar lookbacks: the value of exactly the month n months before the last
// point's month, never a neighbouring period. Rebased charts index every line to 100 at the
// earliest month all of them hold with a non-zero value.
#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/next_turn.h"
#include "functions/macro/housing_series.h"
#include "payloads/macro_rows.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"
#include "widgets/column_spec.h"
#include "widgets/panel_frame.h"

class ElidedLabel;
class MultiLineChart;
class QComboBox;
class QTableView;
class RailScroll;

namespace functions::macro {

// The column kinds the boards and their rails use.
ColumnSpec housing_text_column(const QString& key, const QString& title);
// fmt_price, right-aligned.
ColumnSpec housing_price_column(const QString& key, const QString& title);
// fmt_int, right-aligned.
ColumnSpec housing_int_column(const QString& key, const QString& title);
// fmt_signed_pct_direct, right-aligned, green at or above 0 and red below.
ColumnSpec housing_pct_column(const QString& key, const QString& title);
// The text as given, right-aligned.
ColumnSpec housing_figure_column(const QString& key, const QString& title);
// The ten-year sparkline ("10Y"), its text empty under a drawn line.
ColumnSpec housing_spark_column();

// A ribbon cell of a percent move: signed text and its sign colour.
StatItem housing_pct_item(const QString& label, std::optional<double> value);
// A rail or board cell from an optional number.
QVariant housing_cell(std::optional<double> value);

// One overlay choice of the chart.
struct HousingOverlay {
    QString label;
    QList<std::pair<QString, QString>> series;  // (key, legend)
    bool rebase = false;
    QString note;
    // Per series, how its line is derived (empty: the stored history); read by the board's
    // overlay_line.
    QStringList modes = {};
    // Per series, the second key of a line drawn from two histories (empty: one history).
    QStringList partners = {};
};

struct HousingRow {
    QString key;
    QString label;
    QChar cadence = QLatin1Char('Q');
    // A row the board computes from other series: never requested, counted or drilled into.
    bool computed = false;
};

struct HousingSection {
    QString title;
    QList<HousingRow> rows;
};

// One rail table: its object name (the view's is name + "_view"), title and columns.
struct HousingRailBlock {
    QString name;
    QString title;
    ColumnSpecs columns;
};

struct HousingRecipe {
    QString title;
    // The main board's label cell ("name"; "zone" on the house-price board).
    QString label_key = QStringLiteral("name");
    // "{n}/{m} {noun} with history".
    QString history_noun = QStringLiteral("board series");
    QList<HousingSection> sections;
    ColumnSpecs columns;
    HousingMoves moves;
    // Histories the rails need beyond the board's.
    QStringList extra_level_keys = {};
    // Series read by the server's year-on-year transform.
    QStringList yoy_keys = {};
    // Read from the latest answer only.
    QStringList latest_only_keys = {};
    // Set: the latest rows are asked for by country and category instead of by keys.
    QString latest_country = {};
    QString latest_category = {};
    // Rail rows, top to bottom, each of one or two tables side by side.
    QList<QList<HousingRailBlock>> rail;
    // Empty: no chart.
    QList<HousingOverlay> overlays = {};
    QString chart_title = {};
    QString footnote;
    // Set: the latest request asks for exactly these keys, in this order.
    QStringList latest_request_keys = {};
    // The main board's column that carries the value bar.
    QString bar_key = QStringLiteral("yy");
};

class HousingBoard : public Panel {
    Q_OBJECT
public:
    template <typename P>
    HousingBoard(P* self, ApiClient& api, HousingRecipe recipe, QWidget* parent)
        : Panel(self, api, parent), recipe_(std::move(recipe))
    {
        build();
    }
    ~HousingBoard() override;

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

    const HousingRecipe& recipe() const { return recipe_; }
    // The board's keys in section order.
    QStringList board_keys() const;
    // The keys of the latest request, in request order (repeats kept; the server answers
    // each once).
    QStringList latest_keys() const;
    // Whether every request of the current load has answered or failed, and been drawn.
    bool settled() const;
    const QStringList& errors() const { return errors_; }

    // Handlers of the answers, public so that a test can hand answers over.
    void _latest_arrived_cb(const Json& rows);
    void _levels_arrived(const QString& key, const Json& answer);
    void _yoy_arrived(const QString& key, const Json& answer);
    void _part_failed(const QString& part, const QString& error);

protected:
    // Rows of each rail table, in recipe order (row by row, left to right).
    virtual QList<BoardEntries> rail_rows(const QHash<QString, QVariantMap>& board) const = 0;
    virtual StatItems ribbon_items(const QHash<QString, QVariantMap>& board) const = 0;

    // The stores.
    const QHash<QString, ::macro::MacroLatestRow>& latest() const { return latest_; }
    std::optional<double> latest_value(const QString& key) const;
    // The latest `date` text of a key; empty when absent.
    QString latest_date(const QString& key) const;
    // (value ÷ prev_value − 1) × 100 of the key's latest row.
    std::optional<double> latest_change_pct(const QString& key) const;
    const HousingPoints* levels(const QString& key) const;
    std::optional<double> yoy_value(const QString& key) const;
    // The board row of a key with its label.
    QVariantMap board_row(const HousingRow& row) const;
    // The row the board shows; the common form unless a board computes its own.
    virtual QVariantMap make_board_row(const HousingRow& row) const { return board_row(row); }
    // A section band's stat over its rows.
    virtual QString band_stat(const QList<QVariantMap>& rows) const { return housing_band_stat(rows); }
    // The line of the overlay's series `at`; none while it cannot be drawn yet (the chart then
    // says it is loading). By default the stored history, none while it is missing or empty.
    virtual std::optional<HousingPoints> overlay_line(const HousingOverlay& overlay, qsizetype at) const;

private:
    void build();
    void build_rail(RailScroll* area);
    QWidget* build_overlay_block(QWidget* parent);
    void fetch_levels(const QString& key);
    void fetch_yoy(const QString& key);
    // Runs an answer's handler from the network: its render is put off and shared with the
    // answers that land before the event loop comes round again.
    void arrived(const std::function<void()>& handle);
    void render();
    void write_status();
    const HousingOverlay* current_overlay() const;
    void overlay_changed();
    void ensure_overlay_loaded();
    void plot_overlay();
    void open_series(const QModelIndex& index);

    HousingRecipe recipe_;
    PanelFrame frame_;
    BoardModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    QList<BoardModel*> rail_models_;
    QComboBox* overlay_combo_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    ElidedLabel* overlay_note_ = nullptr;
    ElidedLabel* status_ = nullptr;

    QHash<QString, ::macro::MacroLatestRow> latest_;
    bool latest_arrived_ = false;
    QHash<QString, HousingPoints> levels_;
    QSet<QString> requested_levels_;
    QHash<QString, double> yoy_;
    QSet<QString> yoy_answered_;
    QStringList errors_;
    QSet<QString> failed_parts_;
    bool deferred_ = false;
    // A history the chart draws came since the chart was last drawn.
    bool overlay_due_ = false;
    NextTurn render_turn_{this, [this] { render(); }};
};

}  // namespace functions::macro
