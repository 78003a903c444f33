#pragma once
// VOLX: the volatility regime monitor. Seven stored implied-volatility index series (five on
// equity indices, two on commodity funds) each ranked by its newest print inside a chosen
// window of its own history and labelled by regime; the VIX/VIX3M term structure and its
// inversions; VIX against the realised volatility of GSPC, both the trailing 21-session
// figure knowable today and the 21 sessions that followed each print. Every figure is an
// annualised volatility in percentage points. The series come from the macro catalogue,
// GSPC's closes from the index board; nothing is computed on the server.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

#include "core/next_turn.h"
#include "payloads/macro_loader.h"
#include "analytics/series.h"
#include "analytics/volatility.h"
#include "core/json.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/stat_ribbon.h"

class ElidedButton;
class ElidedLabel;
class MultiLineChart;
class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace functions::options {

struct VolxSeries {
    QString key;
    QString label;
    QString section;  // "equity" or "commodity"
};

struct VolxWindow {
    QString label;
    std::optional<double> length;  // seconds; none: the whole history
};

struct VolxPreset {
    QString label;
    QList<std::pair<QString, QString>> legs;  // (series key, legend)
    QString note;
};

class VolxPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "VOLX";
    static constexpr int SPARK = 260;
    static constexpr int RV_WINDOW = 21;
    static inline const QString VIX = QStringLiteral("US.VIX");
    static inline const QString VIX3M = QStringLiteral("US.VIX.3M");
    static inline const QString BENCHMARK = QStringLiteral("GSPC");
    static inline const QString DEFAULT_WINDOW = QStringLiteral("5Y");
    // The span the sparkline's SPARK daily prints cover, and the column's title.
    static inline const QString SPARK_TITLE = QStringLiteral("1Y");

    // Keys of the computed series the presets draw.
    static inline const QString TERMSPREAD = QStringLiteral("computed:termspread");
    static inline const QString RV_TRAILING = QStringLiteral("computed:rv_trailing");
    static inline const QString RV_FORWARD = QStringLiteral("computed:rv_forward");
    static inline const QString PREMIUM_TRAILING = QStringLiteral("computed:premium_trailing");
    static inline const QString PREMIUM_FORWARD = QStringLiteral("computed:premium_forward");

    static const QList<VolxSeries>& SERIES();
    static const QList<VolxWindow>& WINDOWS();
    static const QStringList& SHADING();
    static const QList<VolxPreset>& PRESETS();
    static const QString FOOTNOTE;
    // The footnote with its figures worked out from the data the panel holds (the newest VIX
    // and its percentile in each window, the series' first years, the correlations with VIX,
    // the two premiums' agreement, the inversions); "—" where the data are missing.
    QString footnote_text() const;
    // The note under the chart for the preset at `index`, its figures worked out likewise.
    QString preset_note(int index) const;

    explicit VolxPanel(ApiClient& api, QWidget* parent = nullptr);
    ~VolxPanel() override;

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;
    QString display_title() const override { return QString::fromLatin1(FUNCTION); }

    // Whether every part asked for by the current load has arrived or failed.
    bool settled() const;
    // A stored series by key, or a computed one; empty when not loaded.
    Series series(const QString& key) const;
    const QString& window() const { return window_; }
    const Series& closes() const { return closes_; }
    const std::optional<QString>& benchmark_error() const { return bench_error_; }
    macro::MacroLoader& loader() const { return *loader_; }

    // The index board and GSPC's closes; public so that a test can hand them over.
    void on_board(const Json& answer, int generation);
    void on_closes(const Json& answer, int generation);

private:
    // Draws now when the load has settled, else once on the next turn of the event loop.
    void schedule_render();
    void render();
    void render_board();
    void render_rail();
    void render_ribbon();
    void plot();
    void apply_shading();
    void write_status();
    void shading_changed();
    std::optional<double> window_length() const;
    // VIX against VIX3M over the data held.
    const std::optional<vol::InversionStats>& term_stats() const;

    std::unique_ptr<macro::MacroLoader> loader_;
    Series closes_;
    bool closes_done_ = false;  // the board or the closes answered (or failed)
    std::optional<QString> bench_error_;
    QString window_ = DEFAULT_WINDOW;
    QHash<QString, Series> computed_;
    QList<double> plotted_;  // what the chart's lines were last drawn from
    NextTurn render_turn_{this, [this] { render(); }};
    mutable std::optional<vol::InversionStats> term_;
    mutable std::optional<QList<double>> term_of_;  // what term_ was worked out from

    QPushButton* reload_ = nullptr;
    QButtonGroup* window_group_ = nullptr;
    QList<ElidedButton*> window_buttons_;
    QComboBox* shading_ = nullptr;
    StatRibbon* ribbon_ = nullptr;
    BoardModel* board_ = nullptr;
    QTableView* board_view_ = nullptr;
    QComboBox* preset_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    ElidedLabel* note_ = nullptr;
    SectionBox* term_box_ = nullptr;
    SectionBox* premium_box_ = nullptr;
    SectionBox* band_box_ = nullptr;
    KvPairs term_rows_;
    KvPairs premium_rows_;
    KvPairs band_rows_;
    ElidedLabel* status_ = nullptr;
    QLabel* footnote_ = nullptr;
};

}  // namespace functions::options
