#pragma once
// NKOM: every current Norwegian municipality over the stored regional datasets (m² price and
// sales per quarter and per year, permits, completions, population, domestic migration, the
// dwelling stock and the frozen freehold price history). One board row per municipality,
// searched by name or code, filtered by county and sorted on twelve keys; a rail with the
// national figures and the server's dataset list; a ribbon naming each column's period; and
// a chart of one municipality over a chosen metric.
//
// Each column is read at its own dataset's newest populated period. Every arrival stores its
// part and redraws from what is stored; searching, filtering and sorting work on the rows in
// memory. The panel loads when opened and on "reload"; it has no timer.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/next_turn.h"
#include "functions/macro/regional_grid.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

class MultiLineChart;
class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class RailScroll;
class SectionBox;

namespace functions::macro {

// One chart choice: the dataset drawn, whether as rolling 4-quarter sums, and the dataset
// subtracted from it (net migration).
struct NkomMetric {
    QString label;
    QString dataset;
    bool sum4 = false;
    QString minus = {};
    QString note = {};
};

class NkomPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "NKOM";

    explicit NkomPanel(ApiClient& api, QWidget* parent = nullptr);
    ~NkomPanel() override;

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;
    std::optional<QString> export_content() const override;
    QString display_title() const override { return QString::fromLatin1(FUNCTION); }

    // The board datasets in request order, with the days of their `since` window (none: the
    // whole history).
    static const QList<std::pair<QString, std::optional<int>>>& board_datasets();
    static const QList<NkomMetric>& metrics();
    // Whether the dataset list and every board dataset have answered or failed and are drawn.
    bool settled() const;
    const QStringList& errors() const { return errors_; }

    // Handlers of the answers, public so that a test can hand answers over. A grid handed over
    // is drawn at once; grids from the server that land in one pass of the event loop are
    // drawn once, on the next pass.
    void _datasets_arrived(const Json& answer);
    void _grid_arrived(const QString& key, const Json& answer);
    void _chart_arrived(const QString& key, const QString& code, const Json& answer);
    void _part_failed(const QString& part, const QString& error);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    QWidget* build_chart_block(QWidget* parent);
    void build_rail(RailScroll* area);
    const RegionalGrid* grid(const QString& key) const;
    void redraw_grids();
    void rebuild_rows();
    void rebuild_counties();
    // Every row in the chosen order; new data: the board takes them all (and is measured again).
    BoardEntries sorted_rows() const;
    void redraw_board();
    // Another sort: the same rows moved.
    void resort_board();
    // The search and the county: rows hidden and shown, and the ribbon's count (count_only) or
    // the whole ribbon.
    void apply_filter(bool count_only = true);
    QString shown_count() const;
    void redraw_ribbon();
    void redraw_rail();
    // Under the board the rail's blocks stand side by side where they fit, and the footnote
    // closes the rail; beside it they stack and the footnote is the panel's.
    void fit_rail();
    void write_status();
    void select_row(int row);
    void redraw_chart();
    const NkomMetric& metric() const;
    bool metric_uses(const QString& key) const;
    void request_chart(const QString& key, const QString& code);
    HousingPoints shaped(const QString& key, const QString& code, bool sum4) const;

    PanelFrame frame_;
    QLineEdit* search_ = nullptr;
    QComboBox* county_ = nullptr;
    QComboBox* sort_ = nullptr;
    BoardModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    BoardModel* national_ = nullptr;
    BoardModel* list_model_ = nullptr;
    SectionBox* chart_box_ = nullptr;
    QComboBox* metric_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    QLabel* note_ = nullptr;
    RailScroll* rail_area_ = nullptr;
    QBoxLayout* rail_blocks_ = nullptr;
    QLabel* rail_note_ = nullptr;
    bool rail_under_ = false;
    ElidedLabel* status_ = nullptr;

    QHash<QString, RegionalGrid> grids_;
    std::optional<std::vector<RegionalDatasetRow>> datasets_;
    QSet<QString> failed_;
    QStringList errors_;
    std::vector<BoardRow> all_rows_;
    QList<std::pair<QString, QString>> counties_;
    int shown_ = 0;
    bool board_drawn_ = false;
    // While a server's grid is being handled; a redraw of the grids is queued; a grid the
    // chart's metric reads came since the last redraw.
    bool from_server_ = false;
    NextTurn grids_turn_{this, [this] { redraw_grids(); }};
    bool chart_due_ = false;
    std::optional<std::pair<QString, QString>> selected_;  // (code, name)
    QHash<std::pair<QString, QString>, HousingPoints> chart_cache_;
    QSet<std::pair<QString, QString>> chart_pending_;
};

}  // namespace functions::macro
