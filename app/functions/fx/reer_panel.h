#pragma once
// REER: real effective exchange rates. Nine stored monthly indices (trade-weighted baskets
// deflated by consumer prices) each read against its own history over a window the user
// picks: z-score, percentile and gap from the window mean. A chart draws one currency's
// history against its window mean; the rail names the strongest and weakest currencies,
// details the selected one and reports coverage. A window change recomputes every figure
// from the data held, without a request.
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "analytics/reer_windows.h"
#include "analytics/series.h"
#include "core/next_turn.h"
#include "payloads/macro_loader.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"

class BoardModel;
class ElidedLabel;
class MultiLineChart;
class QComboBox;
class QLabel;
class QTableView;
class StatRibbon;

namespace functions::fx {

struct ReerSeries {
    QString key;
    QString label;
    QString section;  // "FXCA" or "OTHER"
};

struct ReerWindow {
    QString label;
    std::optional<double> span;  // seconds; none: the whole series
};

class ReerPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "REER";
    static constexpr int SPARK = 120;
    static inline const QString DEFAULT_WINDOW = QStringLiteral("FULL");

    static const QList<ReerSeries>& SERIES();
    static const QList<ReerWindow>& WINDOWS();
    // "NOK" of "NOK — Norway".
    static QString code_of(const QString& label);

    explicit ReerPanel(ApiClient& api, QWidget* parent = nullptr);
    ~ReerPanel() override;

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;
    QString display_title() const override { return QString::fromLatin1(FUNCTION); }

    const QString& window() const { return window_; }
    const QString& selected_key() const { return selected_; }
    std::optional<double> window_back() const;
    std::optional<double> window_open(const Series& series) const;
    std::optional<reer::WindowStats> stats_for(const QString& key) const;
    // The keys whose window has a z-score, highest z first, ties in table order.
    QStringList ranking() const;
    bool settled() const;
    macro::MacroLoader& loader() const { return *loader_; }

private:
    // Draws now when the load has settled, else once on the next turn of the event loop.
    void schedule_render();
    void render();
    void render_board();
    void fill_rail();
    void fill_selected();
    void fill_ribbon();
    void plot();
    void write_status();
    void select(const QString& key);
    QString label_of(const QString& key) const;

    std::unique_ptr<macro::MacroLoader> loader_;
    QString window_ = DEFAULT_WINDOW;
    QString selected_;
    QString plotted_;  // what the chart was last drawn from
    NextTurn render_turn_{this, [this] { render(); }};
    mutable QHash<QString, std::optional<reer::WindowStats>> stats_;

    QComboBox* window_box_ = nullptr;
    StatRibbon* ribbon_ = nullptr;
    BoardModel* board_ = nullptr;
    QTableView* board_view_ = nullptr;
    QComboBox* chart_box_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    ElidedLabel* note_ = nullptr;
    SectionBox* strongest_box_ = nullptr;
    SectionBox* weakest_box_ = nullptr;
    SectionBox* selected_box_ = nullptr;
    SectionBox* coverage_box_ = nullptr;
    KvPairs strongest_rows_;
    KvPairs weakest_rows_;
    KvPairs selected_rows_;
    KvPairs coverage_rows_;
    QLabel* status_ = nullptr;
};

}  // namespace functions::fx
