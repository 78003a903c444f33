#pragma once
// CRVS: the curve spread and butterfly workbench. On one curve, seven standing spreads and
// butterflies plus one the user composes from two or three tenors, each with its level in
// basis points, its changes over a day, a week and a month and where the level sits inside a
// chosen history window; beside them the same tenor on every other curve on the days each
// shares with the chosen one, and a chart of the selected row with, for a row of another
// currency, the currency pair on a second axis. Every figure is the server's, taken from its
// stored end-of-day curves; the panel computes only display texts, counts and chart points.
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "core/next_turn.h"
#include "functions/macro/crvs_payload.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

class BoardModel;
class DualAxisChart;
class ElidedLabel;
class QComboBox;
class QPushButton;
class QScrollArea;
class QTableView;
class SectionBox;

namespace functions::macro {

struct CrvsTenor {
    QString label;
    int months = 0;
};
struct CrvsWindow {
    QString label;
    int days = 0;
};
struct CrvsStructure {
    QString label;
    std::vector<int> legs;  // months
};

// The curve choices, in combo order.
const QStringList& CRVS_COUNTRIES();
// The tenor choices of the leg and cross combos, in order.
const QList<CrvsTenor>& CRVS_TENORS();
const QList<CrvsWindow>& CRVS_WINDOWS();
// The seven standing structures, in board order.
const QList<CrvsStructure>& CRVS_STRUCTURES();
// The currency of a curve; none for a curve the table does not know.
std::optional<QString> crvs_currency(const QString& curve);

inline const QString CRVS_DEFAULT_COUNTRY = QStringLiteral("US");
inline const QString CRVS_DEFAULT_WINDOW = QStringLiteral("2Y");
inline constexpr int CRVS_CROSS_DEFAULT = 120;
inline constexpr int CRVS_SELECTION_ROWS = 6;
inline constexpr int CRVS_WHERE_ROWS = 5;
inline constexpr int CRVS_FEW_SHARED_DAYS = 60;
// The first item of the third leg combo: no third leg.
inline const QString CRVS_NO_LEG = QStringLiteral("\u2014");
// A selected cross row is "cross:" and its curve.
inline const QString CRVS_CROSS_PREFIX = QStringLiteral("cross:");

// A tenor's label, or the months followed by "m" for a count the table does not name.
QString crvs_tenor_label(int months);
// The tenor labels joined by "/" (2Y/7Y, 3M/2Y/10Y).
QString crvs_structure_label(const std::vector<int>& legs);
// Two or three legs, strictly ascending (so distinct).
bool crvs_legs_valid(const std::vector<int>& legs);
// The seven standing structures, then the composed one when its legs are valid and are not
// those of a standing structure.
QList<CrvsStructure> crvs_wanted(const std::vector<int>& custom);
// A signed basis-point figure with thousands grouping and one decimal (+12.5, -3.0).
QString crvs_bp(const std::optional<double>& value);

// Everything the panel renders from: what the current load holds and what it asked for.
struct CrvsView {
    QString country = CRVS_DEFAULT_COUNTRY;
    QString window = CRVS_DEFAULT_WINDOW;
    int cross_tenor = CRVS_CROSS_DEFAULT;
    QList<CrvsStructure> wanted;
    QMap<QString, CurveStructurePayload> structures;
    QList<CurveCrossRow> cross;
    std::optional<QString> selected;
    QMap<QString, std::vector<std::pair<double, double>>> fx_series;
    QSet<QString> fx_failed;
    QStringList errors;
    // The message of a composition the legs do not allow, shown until the next load.
    std::optional<QString> compose_error;
};

// The selected row as the rail, ribbon and chart show it: its name and its payload (none
// while a structure is outstanding or the cross list lacks the curve).
struct CrvsSelection {
    QString name;
    bool is_cross = false;
    QString cross_country;
    const CurveStructurePayload* structure = nullptr;
    const CurveCrossRow* cross = nullptr;
};
std::optional<CrvsSelection> crvs_selection(const CrvsView& view);

// The pair a cross row overlays on the chosen curve (base currency, then the row's); none
// unless both currencies are known and differ.
std::optional<QString> crvs_pair(const QString& curve, const QString& row_curve);

BoardEntries crvs_structure_rows(const CrvsView& view);
QString crvs_structures_note(const CrvsView& view);
BoardEntries crvs_cross_rows(const CrvsView& view);
QString crvs_cross_note(const CrvsView& view);
KvEntries crvs_selection_entries(const CrvsView& view);
KvEntries crvs_where_entries(const CrvsView& view);
QString crvs_where_note(const CrvsView& view);
StatItems crvs_ribbon(const CrvsView& view);
QString crvs_chart_note(const CrvsView& view);
// The status line and whether it shows as an error.
std::pair<QString, bool> crvs_status(const CrvsView& view);

class CrvsPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "CRVS";
    static const QString FOOTNOTE;

    explicit CrvsPanel(ApiClient& api, QWidget* parent = nullptr);
    ~CrvsPanel() override;

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

    // The panel's reading of the current load: the country, the structures wanted and read.
    const CrvsView& view() const { return view_; }

    // A click on a structures row (by label) and on a cross row (by curve).
    void select_structure(const QString& label);
    void select_cross(const QString& country);

private:
    std::vector<int> custom_legs() const;
    QString from_date() const;
    void custom_changed();
    void request_pair(const QString& pair, const QString& quote);
    void structure_arrived(int generation, const QString& label, const Json& answer);
    void cross_arrived(int generation, const Json& answer);
    void fx_arrived(int generation, const QString& pair, const Json& answer);
    void failed(int generation, const QString& name, const ApiError& error);
    void part_failed(const QString& name, const QString& error);
    void render();
    void render_soon();
    void plot();
    void render_status();
    void reselect();
    void fit_rail();

    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QComboBox* country_box_ = nullptr;
    QList<QComboBox*> leg_boxes_;
    QComboBox* window_box_ = nullptr;
    QComboBox* cross_box_ = nullptr;
    QPushButton* reload_button_ = nullptr;
    BoardModel* structures_model_ = nullptr;
    BoardModel* cross_model_ = nullptr;
    QTableView* structures_view_ = nullptr;
    QTableView* cross_view_ = nullptr;
    DualAxisChart* chart_ = nullptr;
    ElidedLabel* chart_note_ = nullptr;
    SectionBox* structures_block_ = nullptr;
    SectionBox* cross_block_ = nullptr;
    SectionBox* selection_block_ = nullptr;
    SectionBox* where_block_ = nullptr;
    QScrollArea* rail_ = nullptr;
    KvPairs selection_;
    KvPairs where_;

    CrvsView view_;
    NextTurn render_turn_{this, [this] { render(); }};
    QSet<QString> fx_pending_;
};

}  // namespace functions::macro
