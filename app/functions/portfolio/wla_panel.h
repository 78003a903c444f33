#pragma once
// WLA: one of the user's watchlists as an end-of-day board the server builds in one request:
// returns over seven windows, the 52-week range, 30-day volatility, the next report, the news
// count and tone over a chosen window, and a dot for each name the user has written notes
// about. Four mode buttons show column groups of the one board (rows keep the list's order);
// the rail ranks leaders and laggards, the next reports and the busiest news, and counts the
// coverage. The board reloads itself every 15 minutes.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "payloads/list_payloads.h"
#include "functions/portfolio/wla_payload.h"
#include "core/json.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

class ElidedButton;
class ElidedLabel;
class QButtonGroup;
class QComboBox;
class QTableView;
class QTimer;
class SectionBox;
class ValueBarDelegate;

namespace functions::portfolio {

// The slot label of a report's timing: "BMO", "AMC", "—" for none, else as received.
QString slot_label(const QString& timing);
// "—" for none, "today" at zero or below, else "in {n}d" (the fraction cut off).
QString away_text(std::optional<double> days);
// The board row of one answer row; `notes` is the security's note count.
BoardRow wla_board_row(const WlaRow& row, qint64 notes);
// Leaders and laggards over the rows with a %1D (highest first, lowest first).
std::pair<QList<BoardRow>, QList<BoardRow>> movers(const QList<BoardRow>& rows);

class WlaPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "WLA";
    static constexpr int REFRESH_MS = 900000;
    static const QStringList& MODES();
    // (label, hours)
    static const QList<std::pair<QString, int>>& WINDOWS();

    explicit WlaPanel(ApiClient& api, QWidget* parent = nullptr);

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    // Stops the reload timer with the panel.
    void detach() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return board_; }
    std::optional<QString> export_content() const override;
    int generation() const override { return Panel::generation() + local_generation_; }

    void set_mode(const QString& mode);
    int window_hours() const;
    QString window_label() const;

    // The arrivals (open to tests).
    void render_lists(const Json& answer);
    void render_counts(const Json& answer);
    void render_board(const Json& answer);

private:
    ElidedButton* mode_button(const QString& label) const;
    void request_board();
    void render();
    void apply_mode();

    QString wanted_;
    QString mode_ = QStringLiteral("RETURNS");
    QList<WatchlistEntry> watchlists_;
    QHash<qint64, qint64> note_counts_;
    std::optional<WlaPayload> answer_;
    bool failed_ = false;
    int local_generation_ = 0;
    StatItems stats_;

    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QComboBox* lists_ = nullptr;
    QComboBox* window_ = nullptr;
    QButtonGroup* mode_group_ = nullptr;
    QList<ElidedButton*> mode_buttons_;
    BoardModel* board_ = nullptr;
    QTableView* view_ = nullptr;
    BoardModel* leaders_ = nullptr;
    BoardModel* laggards_ = nullptr;
    BoardModel* reports_ = nullptr;
    BoardModel* news_ = nullptr;
    SectionBox* news_box_ = nullptr;
    QList<ValueBarDelegate*> mover_bars_;
    KvPairs coverage_;
    QTimer* timer_ = nullptr;
};

}  // namespace functions::portfolio
