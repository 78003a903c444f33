#pragma once
// GC3D: one country's yield curve through time in two views over the same loaded history: a
// surface (sampled dates by stored tenors, each cell tinted by its rate) and an overlay of up
// to six evenly spaced dated curves on the log-tenor axis, the oldest dim and the newest in
// the accent colour. The request brings every stored day of the window; only the display is
// thinned, to the last stored day of each week, month or quarter; nothing is interpolated.
#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "payloads/curve_payloads.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class MultiLineChart;
class QComboBox;
class QStackedWidget;
class QTableView;

namespace functions::macro {

// ISO date to tenor months to rate (percent); only rates that read.
using CurveGrid = QMap<QString, QMap<int, double>>;

inline constexpr int GC3D_OVERLAY_CURVES = 6;
inline constexpr double GC3D_BLEND_MAX = 0.85;
// The range choices and their days back from today (none: the whole stored history).
const QList<std::pair<QString, std::optional<int>>>& GC3D_RANGES();
const QStringList& GC3D_VIEWS();

// The last date of each period (ISO week on "1Y", calendar quarter on "MAX", calendar month
// otherwise), ascending; dates that do not read are passed over.
QStringList sample_dates(const QStringList& ascending, const QString& range);
// Indexes of at most `count` evenly spaced picks among n dates, first and last included.
std::vector<int> overlay_picks(int n, int count = GC3D_OVERLAY_CURVES);
// `base` moved toward `target` by t on each channel, rounded to the nearest whole number
// (halves to the even neighbour); opaque.
QColor lerp_colour(const QColor& base, const QColor& target, double t);
// The surface tint of a rate between the low and high of the sampled cells.
QColor surface_colour(std::optional<double> rate, std::optional<double> low, std::optional<double> high);
// " · single stored tenor (10Y)" for a one-tenor curve, else empty.
QString single_tenor_note(const std::vector<int>& tenors);

// One row per sampled date (newest first); column 0 the date, then one column per tenor. Each
// cell's text and tints are worked out once per grid, not on every paint.
class SurfaceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void set_grid(QStringList dates_newest_first, std::vector<int> tenors, CurveGrid grid, std::optional<double> low,
                  std::optional<double> high);
    std::optional<double> rate_at(int row, int column) const;
    const QStringList& dates() const { return dates_; }
    const std::vector<int>& tenors() const { return tenors_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Cell {
        std::optional<double> rate;
        QString text;
        QColor ground;
        QColor ink;
    };
    const Cell* cell(int row, int column) const;

    QStringList dates_;
    std::vector<int> tenors_;
    // Row by row, one per tenor column.
    std::vector<Cell> cells_;
};

class Gc3dPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "GC3D";

    explicit Gc3dPanel(ApiClient& api, QWidget* parent = nullptr);
    ~Gc3dPanel() override;

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

    // The stored days of the last load, oldest first, before the view samples them: the
    // window the server was asked for shows only here.
    const CurveGrid& grid() const { return grid_; }

private:
    QString country() const;
    void on_snapshot(const Json& answer);
    void on_history(const Json& answer);
    void on_failure(const ApiError& error);
    void render_view();
    void render_surface(const QStringList& dates);
    void render_overlay(const QStringList& dates);
    void write(const QString& text, bool error = false);

    ElidedLabel* status_ = nullptr;
    QLabel* title_ = nullptr;
    QComboBox* country_box_ = nullptr;
    QComboBox* range_box_ = nullptr;
    QComboBox* view_box_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    SurfaceModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    MultiLineChart* chart_ = nullptr;

    std::optional<QString> refused_;
    std::vector<int> tenors_;
    CurveGrid grid_;
    // The failure of the current load; it stays on the status line until the next load.
    std::optional<QString> load_error_;
};

}  // namespace functions::macro
