#pragma once
// The recipe the US dashboards (REC, LABR, LIQ) share: a board of stored catalogue series
// in bands, a chart block with presets over those series and the NBER recession bands behind
// them, a rail of key-value blocks, a stat ribbon and a footnote. One MacroLoader fetches the
// latest rows, every series and the daily recession indicator; the answers that land in one
// pass of the event loop render the whole panel afresh once, from what the loader holds. A dashboard names its tables in a UsDashRecipe and
// fills its own cells, band stats, rail and ribbon.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <utility>

#include "analytics/series.h"
#include "core/next_turn.h"
#include "payloads/macro_loader.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/column_spec.h"
#include "widgets/panel_frame.h"

class BoardModel;
class ElidedLabel;
class MultiLineChart;
class QCheckBox;
class QComboBox;
class QPushButton;
class QTableView;

namespace plot {
class InfiniteLine;
}

namespace functions::macro {

// One board row: the series' recipe and the unit the board prints beside it.
struct UsDashRow {
    ::macro::SeriesSpec spec;
    QString unit = {};
};

struct UsDashSection {
    QString title;
    QList<UsDashRow> rows;
};

// One chart preset: the legs as (catalogue key, legend), the note under the chart, an
// optional dashed reference line, and whether the legs are re-indexed to 100 on the first
// date all of them hold.
struct UsDashPreset {
    QString label;
    QList<std::pair<QString, QString>> legs;
    QString note;
    std::optional<double> reference = std::nullopt;
    bool rebased = false;
};

// One rail block: its object name, title, number of rows and note.
struct UsDashBlock {
    QString name;
    QString title;
    int rows = 4;
    QString note = {};
};

struct UsDashRecipe {
    QString title;
    QString chart_title;
    QList<UsDashSection> sections;
    ColumnSpecs columns;
    QList<UsDashPreset> presets;
    QList<UsDashBlock> rail;
    QString footnote;
    int spark = 120;
    // "{k} recessions shaded" ends the status line.
    bool count_recessions = true;
    // Value bars behind the Δ12m (dlong) column.
    bool dlong_bars = false;
};

inline const QString US_DASH_SEP = QStringLiteral(" \u00b7 ");

class UsDashboard : public Panel {
    Q_OBJECT
public:
    template <typename P>
    UsDashboard(P* self, ApiClient& api, UsDashRecipe recipe, QWidget* parent)
        : Panel(self, api, parent), recipe_(std::move(recipe))
    {
        build();
    }
    ~UsDashboard() override;

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

    const UsDashRecipe& recipe() const { return recipe_; }
    // Every spec key in band order: the order of the latest request's keys and of the
    // observation requests.
    QStringList keys() const;
    ::macro::MacroLoader& loader() const { return *loader_; }
    // The stored points of a key (empty when none are stored) and the newest stored value.
    Series points(const QString& key) const;
    std::optional<double> newest(const QString& key) const;
    // Whether the loader recorded a failure of this part ("latest" or a key).
    bool failed(const QString& part) const;
    // Whether every request of the current load has answered or failed and what they brought
    // is drawn.
    bool settled() const;

protected:
    // The dashboard's own cells of a row built from at least its name (before the stale mark).
    virtual void add_cells(QVariantMap& row, const UsDashRow& spec) const;
    // The stat of a band from its rows.
    virtual QString band_stat(const QList<QVariantMap>& rows) const = 0;
    // Refills the rail blocks, in recipe order.
    virtual void fill_rail(const QList<KvPairs>& blocks) = 0;
    virtual StatItems ribbon_items() const = 0;
    // A chart leg's points: the stored points unless the dashboard computes the leg.
    virtual Series leg_points(const QString& key) const;
    // Why a leg has no points yet: "{key} failed", "no {key} stored" or "loading…".
    virtual QString leg_wait(const QString& key) const;
    // The status line when no other piece applies; empty for none.
    virtual QString quiet_status() const { return {}; }

    // The row the recipe builds for a spec from the stored points.
    QVariantMap row_of(const UsDashRow& spec) const;
    // The newest stored date of a key as YYYY-MM-DD, or "—".
    QString newest_date(const QString& key) const;

private:
    void build();
    void render_soon();
    void render();
    void plot();
    void clear_plot();
    void apply_shading();
    void write_status();

    UsDashRecipe recipe_;
    std::unique_ptr<::macro::MacroLoader> loader_;
    PanelFrame frame_;
    QPushButton* reload_ = nullptr;
    QCheckBox* shading_ = nullptr;
    BoardModel* board_ = nullptr;
    QTableView* board_view_ = nullptr;
    QComboBox* preset_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    ElidedLabel* note_ = nullptr;
    plot::InfiniteLine* reference_ = nullptr;
    QList<double> plotted_;  // what the lines were last drawn from
    QList<KvPairs> rail_;
    ElidedLabel* status_ = nullptr;
    NextTurn render_turn_{this, [this] { render(); }};
};

// The kit formatters the dashboards share, as board cell formatters.
QString us_dash_spark_text(const QVariant& v);

}  // namespace functions::macro
