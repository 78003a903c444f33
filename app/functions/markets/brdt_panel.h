#pragma once
// Market breadth (BRDT) of one scope: an exchange, an index or ALL. A sessions board of
// advancers and decliners, up and down volume, TRIN, new 52-week closing highs and lows and
// the shares above the 50- and 200-day averages with their base; the cumulative
// advance/decline line; and, for an exchange, today's new highs and lows by name through two
// screens of the screener.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "functions/markets/brdt_payload.h"
#include "payloads/screener_payloads.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

class MultiLineChart;
class QComboBox;
class QTableView;
class RailScroll;

namespace functions::markets {

// The range combo's entries and their trading days, the default "6M".
const QList<std::pair<QString, int>>& BREADTH_RANGES();
inline constexpr double TRIN_NEUTRAL = 1.0;
inline constexpr int BREADTH_RAIL_LIMIT = 25;

// The scope combo's entries: exchange codes sorted with "ALL" first, then index codes sorted,
// each as "{code} (index)".
QStringList breadth_scope_entries(const QList<BreadthScope>& scopes);
// (kind, code) of a combo entry.
std::pair<QString, QString> breadth_scope_of(const QString& entry);
// The sessions board rows, newest first.
BoardEntries brdt_rows(const BreadthPayload& answer);
// The ribbon from the last answer and the scope combo's text.
StatItems brdt_ribbon(const BreadthPayload* answer, const QString& scope);
// A rail's rows from a screen answer; `other_end` is the field of its last column.
BoardEntries brdt_rail_rows(const ScreenResult& result, const QString& other_end);
// A failed part's entry, "{part}: {text}", added once per part name: later failures of a part
// already recorded change nothing, whatever the other entries' texts hold.
using PartErrors = QList<std::pair<QString, QString>>;
void record_part_error(PartErrors& errors, const QString& part, const QString& text);
// The status line: the history's pieces, then the recorded failures.
QString brdt_status(const BreadthPayload* answer, bool rail_visible, const PartErrors& errors);
// The two rail screens of an exchange: highs (true) or lows.
ScreenRequest brdt_rail_request(const QString& exchange, bool highs);

class BrdtPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "BRDT";
    static const QString FOOTNOTE;

    explicit BrdtPanel(ApiClient& api, QWidget* parent = nullptr);

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& arguments = {}) override;
    void refresh() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return board_model_; }
    std::optional<QString> export_content() const override;

private:
    QStringList scope_codes() const;
    bool rail_is_visible() const;
    void accept_scopes(const QList<BreadthScope>& scopes);
    void read_history();
    void accept_breadth(BreadthPayload answer);
    void record(const QString& part, const QString& text);
    void arrived();
    void render_status();

    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QComboBox* scope_box_ = nullptr;
    QComboBox* range_box_ = nullptr;
    BoardModel* board_model_ = nullptr;
    BoardModel* highs_model_ = nullptr;
    BoardModel* lows_model_ = nullptr;
    QTableView* highs_view_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    RailScroll* rail_ = nullptr;

    QList<BreadthScope> scopes_;
    std::optional<BreadthPayload> answer_;
    PartErrors errors_;
    QString pending_scope_;
    int read_ = 0;      // the current history read; older answers are dropped
    int pending_ = 0;   // its parts not yet arrived or failed
};

}  // namespace functions::markets
