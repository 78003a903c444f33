#pragma once
// One security's price bars, plotted against their index 0 … n − 1 (closed days leave no
// gaps), from top to bottom: a readout strip, the price plot (candles, OHLC bars, a close
// line or a filled area, with moving averages, Bollinger bands and VWAP overlays), a volume
// row, and optional RSI and MACD rows, all sharing one x axis. Pan and zoom act on x only,
// bounded to the data; y fits the visible bars.
#include "widgets/plot/plot_items.h"
#include "widgets/plot/plot_layout.h"

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class IndexDateAxis;
namespace plot {
class Plot;
class RateLimiter;
}

struct Bar {
    QString label;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double volume = 0.0;
};

// Study settings: "sma" and "ema" (lists of windows), "boll" ([window, deviations] or
// null), "rsi" (window or null), "macd" ([fast, slow, signal] or null), "vwap" (bool),
// "vwap_anchor" (bar index or null), "vol_updown" (bool), "volume" (bool). A map given to
// `set_studies` is laid over DEFAULT_STUDIES; unknown keys are kept and ignored.
using StudyConfig = QVariantMap;
extern const StudyConfig DEFAULT_STUDIES;

inline constexpr int CANDLE_LIMIT = 400;
inline constexpr int WICK_ONLY_LIMIT = 2500;
inline constexpr int MIN_VISIBLE_BARS = 10;
inline constexpr int RANGE_DEBOUNCE_MS = 120;
extern const QStringList RENDER_MODES;  // auto candle bar line area
extern const QStringList OHLC_MODES;    // candle bar

// Candles or OHLC bars of a window of the bar list, drawn straight from the bars.
class CandlestickItem : public plot::CustomItem {
public:
    explicit CandlestickItem(const std::vector<Bar>* bars, const QString& style = QStringLiteral("candle"));
    void set_style(const QString& style);
    QString style() const { return style_; }
    void set_window(int start, int end);
    std::optional<std::pair<int, int>> window() const { return window_; }
    // Whether the last recording drew bodies (false above WICK_ONLY_LIMIT bars).
    bool drew_bodies() const { return bodies_; }

    void paint(QPainter* painter, const QTransform& data_to_px) override;
    QRectF bounding_rect() const override { return rect_; }

private:
    void render();
    const std::vector<Bar>* bars_;
    QString style_;
    std::optional<std::pair<int, int>> window_;
    QRectF rect_;
    bool bodies_ = false;
};

class PriceChart : public plot::PlotLayout {
    Q_OBJECT
public:
    explicit PriceChart(QWidget* parent = nullptr);
    ~PriceChart() override;

    // The list must stay alive and unchanged while the chart shows it.
    void set_bars(const std::vector<Bar>& bars);
    int bar_count() const;

    void set_studies(const StudyConfig& config);
    StudyConfig studies() const { return studies_; }

    QString window_caption() const;

    void set_visible_window(int start, int end);
    std::pair<int, int> visible_window() const;
    int visible_bar_count() const;

    // Throws std::invalid_argument("unknown render mode 'x'") for a mode outside RENDER_MODES.
    void set_render_mode(const QString& mode);
    QString render_mode() const { return mode_; }
    QString drawn_mode() const;
    bool showing_candles() const;

    void show_latest_readout();
    std::optional<int> bar_at(const QPointF& scene) const;

    // Inspection for panels' tests and the benchmark.
    plot::Plot* price_plot() const { return price_; }
    plot::Plot* volume_plot() const { return volume_; }
    plot::Plot* rsi_plot() const { return rsi_; }
    plot::Plot* macd_plot() const { return macd_; }
    bool volume_in_layout() const { return volume_in_layout_; }
    IndexDateAxis* date_axis() const { return axis_.get(); }
    CandlestickItem* candle_item() const { return candles_; }
    plot::Curve* close_line() const { return close_line_; }
    plot::Curve* area_item() const { return area_; }
    plot::InfiniteLine* crosshair_v() const { return vline_; }
    plot::InfiniteLine* crosshair_h() const { return hline_; }
    const std::vector<std::pair<QString, std::vector<std::optional<double>>>>& study_values() const {
        return study_values_;
    }
    const std::vector<plot::PlotItem*>& study_items() const { return study_items_; }
    QString readout_html() const;
    // The readout strip over the price plot.
    plot::LabelItem* readout() const { return readout_; }
    // The plot whose bottom axis carries the caption.
    plot::Plot* caption_host() const;
    // Runs the debounced range handler now (what the timer does 120 ms after the last change).
    void flush_range_change();

Q_SIGNALS:
    void view_range_changed();
    void bar_clicked(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    plot::Plot* add_subplot(int row, int max_height = 110);
    plot::Curve* add_overlay(const QString& label, const std::vector<std::optional<double>>& values,
                             const QColor& colour, Qt::PenStyle style = Qt::SolidLine, double width = 1.2,
                             bool readout = true);
    void apply_volume();
    void apply_studies();
    void apply_vwap(const std::vector<double>& closes);
    void apply_rsi(const std::vector<double>& closes);
    void apply_macd(const std::vector<double>& closes);
    void relayout_rows();
    void update_caption();
    void update_render();
    void after_range_change();
    void on_mouse_moved(QPointF scene);
    void on_mouse_left();
    void hide_crosshair();
    void on_mouse_clicked(QPointF scene);
    QString readout_for(int i) const;
    void add_crosshair();

    const std::vector<Bar>* bars_ = nullptr;
    std::vector<Bar> empty_;
    QString mode_ = QStringLiteral("auto");
    StudyConfig studies_;
    std::shared_ptr<IndexDateAxis> axis_;
    plot::LabelItem* readout_ = nullptr;
    plot::Plot* price_ = nullptr;
    plot::Plot* volume_ = nullptr;
    plot::Plot* rsi_ = nullptr;
    plot::Plot* macd_ = nullptr;
    bool volume_in_layout_ = true;
    CandlestickItem* candles_ = nullptr;
    plot::Curve* close_line_ = nullptr;
    plot::Curve* area_ = nullptr;
    plot::InfiniteLine* vline_ = nullptr;
    plot::InfiniteLine* hline_ = nullptr;
    std::vector<plot::PlotItem*> study_items_;
    std::vector<std::pair<QString, std::vector<std::optional<double>>>> study_values_;
    plot::RateLimiter* limiter_ = nullptr;
    QTimer debounce_;
    QString readout_text_;
};
