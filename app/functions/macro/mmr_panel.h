#pragma once
// MMR: money-market rates and funding stress. Every catalogue series of the policy-rate and
// reference-rate categories grouped by currency, with its latest and previous print, the
// change in basis points and the print's date (a new series of either category shows with
// no client change); under it the money-market spreads the server derives at read time from
// those same series, each ranked inside a chosen window, and a chart of the selected one; a
// rail of the Fed's corridor against the effective rate, the selected spread's reading and
// coverage counts. Reloads itself every ten minutes.
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "core/next_turn.h"
#include "payloads/macro_loader.h"
#include "functions/macro/mmr_payload.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

class BoardModel;
class ElidedLabel;
class MultiLineChart;
class QComboBox;
class QPushButton;
class QSplitter;
class QTableView;
class QTimer;
class SectionBox;

namespace functions::macro {

using ::macro::MacroLatestRow;

struct MmrWindow {
    QString label;
    int days = 0;
};

// The catalogue categories, in request and board order.
const QStringList& MMR_CATEGORIES();
// Country to currency, in group order.
const QList<QPair<QString, QString>>& MMR_COUNTRY_CURRENCY();
const QList<MmrWindow>& MMR_WINDOWS();

inline const QString MMR_DEFAULT_WINDOW = QStringLiteral("FULL");
inline constexpr int MMR_RELOAD_MS = 600000;
inline constexpr double MMR_WIDE_BP = 10.0;
inline const QString MMR_EFFR_KEY = QStringLiteral("US.POLICY_RATE");
inline const QString MMR_EFFR_LABEL = QStringLiteral("EFFR (fed funds)");
inline const QString MMR_UPPER_KEY = QStringLiteral("US.FED_TARGET_UPPER");
inline const QString MMR_LOWER_KEY = QStringLiteral("US.FED_TARGET_LOWER");
inline const QString MMR_CORRIDOR_SPREAD = QStringLiteral("EFFR_TARGET");
inline const QString MMR_STRESS_PART = QStringLiteral("funding stress");

// Everything the panel renders from.
struct MmrView {
    QString window = MMR_DEFAULT_WINDOW;
    QMap<QString, QList<MacroLatestRow>> by_category;
    QList<StressSpread> stress;
    QMap<QString, std::optional<double>> corridor;
    std::optional<QString> selected;
    QStringList errors;
    int pending = 0;  // requests of the current load neither answered nor failed
};

// The policy-rate rows, then the reference-rate rows, each in answer order.
QList<MacroLatestRow> mmr_merged(const MmrView& view);
// The drill-down of a rate row ("ECST {country} {category}"); none when either token is not
// one plain word (ASCII letters, digits, "_", "." or "-").
std::optional<QString> mmr_drill(const MacroLatestRow& row);
// The rates board: a band per currency (the mapped ones in order, then the rest by code),
// each followed by its rows in merged order.
BoardEntries mmr_rate_rows(const QList<MacroLatestRow>& merged);
BoardEntries mmr_stress_rows(const QList<StressSpread>& stress);
QString mmr_stress_note(const QString& window);
// Whether a reading counts as beyond the wide threshold.
bool mmr_wide(const std::optional<double>& bp);
const StressSpread* mmr_selected(const MmrView& view);
KvEntries mmr_corridor_entries(const MmrView& view);
KvEntries mmr_stress_entries(const MmrView& view);
KvEntries mmr_coverage_entries(const MmrView& view);
StatItems mmr_ribbon(const MmrView& view);
// The status line and whether it shows as an error.
std::pair<QString, bool> mmr_status(const MmrView& view);

class MmrPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "MMR";
    static const QString FOOTNOTE;

    explicit MmrPanel(ApiClient& api, QWidget* parent = nullptr);
    ~MmrPanel() override;

    void refresh() override;
    void detach() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

    // The panel's reading of the current load: parts still out, the spreads, the selection.
    const MmrView& view() const { return view_; }

    // A click on a stress row, by the spread's key.
    void select_spread(const QString& key);

private:
    QString from_date() const;
    void category_arrived(int generation, const QString& category, const Json& answer);
    void stress_arrived(int generation, const Json& answer);
    void failed(int generation, const QString& name, const ApiError& error);
    void part_failed(const QString& name, const QString& error);
    void render();
    void render_soon();
    void plot();

    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QComboBox* window_box_ = nullptr;
    QPushButton* reload_button_ = nullptr;
    QTimer* timer_ = nullptr;
    QSplitter* splitter_ = nullptr;
    BoardModel* rates_model_ = nullptr;
    BoardModel* stress_model_ = nullptr;
    QTableView* rates_view_ = nullptr;
    QTableView* stress_view_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    ElidedLabel* chart_note_ = nullptr;
    SectionBox* stress_block_ = nullptr;
    KvPairs corridor_;
    KvPairs stress_today_;
    KvPairs coverage_;

    MmrView view_;
    NextTurn render_turn_{this, [this] { render(); }};
};

}  // namespace functions::macro
