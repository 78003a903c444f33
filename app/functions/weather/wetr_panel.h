#pragma once
// WETR: the weather of one place at a time. Three views share one panel, one toolbar and
// one set of caches: FORECAST (current conditions in the ribbon, the next 48 hours as a chart
// and a table, the 16-day outlook and the stored archive's context), CLIMATE and ALL.
//
// Arguments: a trailing range word (1Y 5Y 10Y 30Y MAX) opens CLIMATE with that window; the
// view words CLIMATE and FORECAST choose their view; a lone ALL opens the all-locations
// board; every other word is part of the place asked for (WETR NEW YORK). Without a place
// the panel asks for the one it showed last (the account-synced `wetr/location`), else OSLO.
//
// The forecast page sits in a scroll area whose width picks one of three layouts (stack,
// grid, board); entering a wider layout needs more width than keeping it, so a width on the
// threshold does not flip back and forth. Blocks are moved between layouts, never rebuilt.
#include <QHash>
#include <QImage>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "analytics/climate.h"
#include "core/json.h"
#include "functions/weather/climate_model.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"

class AccountSettings;
class DualAxisChart;
class BarChart;
class ElidedLabel;
class ImageLoop;
class MultiLineChart;
class QBoxLayout;
class QButtonGroup;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QTableView;
class QTimer;
class QToolButton;
class SectionBox;
class StatRibbon;

namespace functions::weather {

enum class Block;

class WetrPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "WETR";

    // `settings`: the store the remembered place is read from and written to; none opens
    // the terminal's own.
    explicit WetrPanel(ApiClient& api, QWidget* parent = nullptr);
    WetrPanel(ApiClient& api, AccountSettings* settings, QWidget* parent = nullptr);
    ~WetrPanel() override;

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    QString display_title() const override;
    std::optional<QString> export_content() const override;
    QLabel* status_label() const override;
    // "WETR_{place}_…", "WETR_ALL_…": the file names the place or the board.
    QString export_basename() const override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void setVisible(bool visible) override;

private:
    void build_toolbar_and_pages();
    // Builds the page of VIEWS[index] into its holder unless it is there already.
    void ensure_page(int index);
    QWidget* build_forecast_page(QWidget* holder);
    QWidget* build_climate_page(QWidget* holder);
    QWidget* build_board_page(QWidget* holder);

    // nowcast and radar
    QString place_key() const;
    void ensure_nowcast();
    void render_nowcast();
    QString nowcast_source() const;
    void ensure_radar();
    void radar_arrived(const Json& answer);
    void radar_failed(const QString& error);
    void fetch_next_frame();
    void frame_arrived(const QString& url, const QByteArray& bytes);
    void render_radar();
    void radar_progress();
    void reset_radar();

    // climate
    void ensure_archive();
    void ensure_history();
    void history_arrived(const QByteArray& body, quint64 serial);
    void climate_ready(const ClimateRead& read, quint64 serial);
    void history_failed(const ApiError& error);
    void render_chart();
    void render_decades();
    void render_climate_rail(const QString& metric, int bridge_rows, int trend_points, const std::vector<std::size_t>& shown);
    std::vector<std::size_t> windowed_history() const;
    const climate::NormalTable& normals() const;
    QString cutoff_date() const;

    // board
    void render_board();
    void tick_clocks();
    void open_from_board(int row);

    void set_view(const QString& view, bool load = true);
    void apply_view_widgets(bool build = true);
    void load_location(const QString& name);
    void reset_place();
    void request_locations();
    void locations_arrived(const Json& answer, bool archive);
    void rebuild_picker();
    void run_search();
    void search_arrived(const Json& answer);
    void forecast_arrived(const Json& answer);
    void remember_location();
    void apply_layout(const QString& rung);
    void fold(QBoxLayout* row, int width);
    // The height of a table's sideways scroll bar, asked for once.
    int bar_height(const QTableView* view);

    void render_place();
    void render_ribbon();
    void render_hourly();
    void render_hourly_rows();
    void render_daily();
    void render_records();
    void render_forecast_status();
    QString anomaly_cell(const Json& day) const;
    QString archive_cell() const;
    QString place_name() const;
    bool configured() const;

    AccountSettings& settings();

    std::unique_ptr<AccountSettings> own_settings_;
    AccountSettings* settings_ = nullptr;

    // toolbar
    ElidedLabel* place_ = nullptr;
    QToolButton* picker_ = nullptr;
    QMenu* picker_menu_ = nullptr;
    QLineEdit* search_ = nullptr;
    QButtonGroup* view_group_ = nullptr;
    QWidget* metric_group_ = nullptr;
    QWidget* range_group_ = nullptr;
    QComboBox* metric_box_ = nullptr;
    QComboBox* range_box_ = nullptr;
    ElidedLabel* status_ = nullptr;
    StatRibbon* ribbon_ = nullptr;
    QLabel* footnote_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QPointer<QMenu> search_menu_;

    // forecast page
    QScrollArea* forecast_scroll_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QList<QWidget*> blocks_;  // in the order of BLOCKS
    SectionBox* nowcast_box_ = nullptr;
    BarChart* nowcast_chart_ = nullptr;
    QLabel* nowcast_note_ = nullptr;
    SectionBox* radar_box_ = nullptr;
    ImageLoop* radar_loop_ = nullptr;
    QLabel* radar_credit_ = nullptr;
    QLabel* radar_hint_ = nullptr;
    SectionBox* hourly_chart_box_ = nullptr;
    DualAxisChart* hourly_chart_ = nullptr;
    SectionBox* hourly_box_ = nullptr;
    BoardModel* hourly_model_ = nullptr;
    BoardModel* hourly_model_b_ = nullptr;
    QTableView* hourly_table_ = nullptr;
    QTableView* hourly_table_b_ = nullptr;
    SectionBox* daily_box_ = nullptr;
    BoardModel* daily_model_ = nullptr;
    QTableView* daily_table_ = nullptr;
    SectionBox* records_box_ = nullptr;
    BoardModel* records_model_ = nullptr;
    QTableView* records_table_ = nullptr;
    QLabel* records_note_ = nullptr;
    QLabel* records_hint_ = nullptr;

    // climate page
    QLabel* climate_hint_ = nullptr;
    SectionBox* climate_box_ = nullptr;
    MultiLineChart* climate_chart_ = nullptr;
    QWidget* climate_lower_ = nullptr;
    QScrollArea* climate_scroll_ = nullptr;
    QBoxLayout* climate_fold_ = nullptr;
    SectionBox* decade_box_ = nullptr;
    BoardModel* decade_model_ = nullptr;
    QTableView* decade_table_ = nullptr;
    BoardModel* screen_model_ = nullptr;
    BoardModel* climate_records_model_ = nullptr;

    // board page
    QScrollArea* board_scroll_ = nullptr;
    QBoxLayout* board_fold_ = nullptr;
    BoardModel* board_model_ = nullptr;
    QTableView* board_table_ = nullptr;
    BoardModel* extremes_model_ = nullptr;
    BoardModel* coverage_model_ = nullptr;

    // state
    QString view_;
    QString query_;
    // Held through pointers: the panel's header sees only the JSON type's declaration.
    std::unique_ptr<Json> forecast_;  // none until an answer arrives
    std::unique_ptr<Json> resolved_;  // the forecast's location; an empty object until then
    std::unique_ptr<Json> locations_;  // none until a list arrives
    bool locations_archive_ = false;
    QString range_label_;
    QString layout_mode_;
    // nowcast and radar
    std::unique_ptr<Json> nowcast_;  // the last answer's `nowcast` object; none when null
    bool nowcast_loading_ = false;
    std::unique_ptr<Json> radar_;  // the last answer's `radar` object
    bool radar_loading_ = false;
    QStringList radar_urls_;   // listed, oldest first
    QStringList radar_queue_;  // still to fetch, head first
    QHash<QString, QImage> frames_;
    QStringList loop_urls_;
    QString frame_in_flight_;

    // climate
    // The place's archive, read and derived on a worker; none until it has arrived.
    std::shared_ptr<const ClimateModel> climate_;
    QString history_key_;
    // Raised by every archive request and by anything that leaves its place or reloads: a
    // model read for an older one is dropped.
    quint64 history_serial_ = 0;
    std::optional<QString> history_loading_;
    std::optional<double> x_lo_, x_hi_;

    // board
    QList<BoardRow> board_rows_;

    int bar_height_ = -1;

    QTimer* reload_timer_ = nullptr;
    QTimer* radar_timer_ = nullptr;
    QTimer* clock_timer_ = nullptr;
};

}  // namespace functions::weather
