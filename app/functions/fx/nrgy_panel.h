#pragma once
// NRGY: the energy board. Eleven stored catalogue lines of US energy data (three daily spot
// prices, five weekly petroleum stock lines, three weekly supply and gas lines) with their
// latest change, their change over a year and, for the weekly lines, where the level sits in
// the same ISO week of the five previous ISO years; a Brent − WTI spread row. Under the board
// one weekly line inside its five-year band on an ISO-week axis; beside it the rail of the
// latest weekly report against the season, a few derived measures, and the chart line's last
// twelve prints against the band. Only the stretch of history the arithmetic needs is fetched.
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

#include "analytics/energy.h"
#include "core/json.h"
#include "core/next_turn.h"
#include "functions/fx/nrgy_rows.h"
#include "payloads/macro_rows.h"
#include "shell/panels/panel.h"

class BoardModel;
class MultiLineChart;
class QComboBox;
class QLabel;
class QTableView;
class SectionBox;
class StatRibbon;
struct ApiError;

namespace functions::fx {

class NrgyPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "NRGY";

    explicit NrgyPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;
    QString display_title() const override { return QString::fromLatin1(FUNCTION); }

    nrgy::Points spread_points() const;
    std::optional<QDate> report_date() const;
    // The weekly line chosen for the chart; the first weekly line when none is chosen.
    QString selected_key() const;
    // Whether every request of the current load has answered or failed.
    bool settled() const;
    const QHash<QString, nrgy::Points>& points() const { return points_; }

    // The answers of one load; public so that a test can hand them over.
    void _latest_arrived(const Json& rows);
    void _obs_arrived(const QString& key, const Json& payload);
    void _failed(const QString& part, const ApiError& error);

private:
    void add_error(const QString& message);
    // Draws now when the load has settled, else once on the next turn of the event loop.
    void schedule_render();
    void render();
    void fill_rail();
    void fill_ribbon();
    void write_status();
    void plot();
    void row_clicked(int row);
    std::optional<energy::WeekBand> week_band(const QString& key) const;

    QHash<QString, macro::MacroLatestRow> latest_;
    QHash<QString, nrgy::Points> points_;
    QHash<QString, energy::Band> bands_;
    QStringList errors_;
    QStringList failed_parts_;
    bool latest_arrived_ = false;
    NextTurn render_turn_{this, [this] { render(); }};

    QComboBox* line_box_ = nullptr;
    StatRibbon* ribbon_ = nullptr;
    BoardModel* board_ = nullptr;
    QTableView* board_view_ = nullptr;
    SectionBox* chart_box_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    QLabel* band_note_ = nullptr;
    BoardModel* report_ = nullptr;
    BoardModel* derived_ = nullptr;
    BoardModel* recent_ = nullptr;
    SectionBox* recent_box_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace functions::fx
