#pragma once
// Whether the amount of news about one name is normal for it (NT, "EQNR:OL NT", "AAPL NT 2Y"):
// the daily number of archived stories tagged with the security as bars, the news vendor's own
// daily count as a line over them and the split-adjusted close on a second axis; a board of
// the days, newest first; a stat ribbon; and a rail with the archive's coverage of the
// vendor's sample, the busiest days and the most negative days. Tone is read against the
// whole archive's tone over the same window, never against zero.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "core/next_turn.h"
#include "functions/news/news_aggregates.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"
#include "widgets/window_choices.h"

class DualAxisChart;
class QComboBox;
class QLabel;
class QTableView;
class SectionBox;

namespace functions::news {

// The board rows, newest first; `closes` maps a day to its close.
BoardEntries nt_board_rows(const NewsTrendPayload& trend, const QHash<QString, double>& closes);
// The rail rows: the covered days with the most stories, and the covered days with a tone,
// lowest first; ties keep the board's order; at most `limit` each.
BoardEntries nt_busiest_rows(const BoardEntries& board, int limit);
BoardEntries nt_most_negative_rows(const BoardEntries& board, int limit);
// The lines of the coverage block; none unless the vendor's aggregate is available.
QStringList nt_coverage_lines(const NewsTrendVendor& vendor);
// The eight ribbon cells.
StatItems nt_ribbon(const NewsTrendPayload& trend);
// The verdict on a coverage fraction.
QString nt_coverage_verdict(double coverage);

class NtPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "NT";
    static constexpr int RAIL_ROWS = 8;
    static inline const QString DEFAULT_RANGE = QStringLiteral("1Y");
    // The ranges offered: 3M to 5Y of the look-back table.
    static const QList<LookbackWindow>& RANGES();
    static const QString FOOTNOTE;

    explicit NtPanel(ApiClient& api, QWidget* parent = nullptr);

    // A range label among the arguments selects the range.
    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return board_model_; }
    std::optional<QString> export_content() const override;

private:
    // The range's days back from today.
    int range_days() const;
    // The series of the last trend answer (empty when none).
    QList<NewsTrendDay> series() const;
    BoardEntries board_rows() const;
    QStringList coverage_lines() const;
    void render_trend(const Json& answer);
    void render_prices(const Json& answer);
    void part_failed(const QString& part, const QString& error);
    // One answer in (with what it brought to draw, or not): the answers of one turn are drawn once.
    void answered(bool brought);
    void draw();
    void replot();
    void render_rows();
    void render_status();

    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QComboBox* range_box_ = nullptr;
    DualAxisChart* chart_ = nullptr;
    BoardModel* board_model_ = nullptr;
    QTableView* board_view_ = nullptr;
    BoardModel* busiest_model_ = nullptr;
    BoardModel* negative_model_ = nullptr;
    QTableView* busiest_view_ = nullptr;
    QTableView* negative_view_ = nullptr;
    QLabel* coverage_label_ = nullptr;
    SectionBox* coverage_box_ = nullptr;
    SectionBox* negative_box_ = nullptr;
    QWidget* rail_ = nullptr;

    std::optional<NewsTrendPayload> payload_;
    QHash<QString, double> closes_;
    QStringList errors_;
    int awaiting_ = 0;    // answers of the last refresh still out
    bool brought_ = false;  // an answer in since the last draw brought rows or closes
    NextTurn draw_turn_{this, [this] { draw(); }};
};

}  // namespace functions::news
