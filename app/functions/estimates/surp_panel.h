#pragma once
// The earnings season scorecard (SURP) of one scope (one market or ALL): how many companies
// have reported, the share of the scored reports that beat or missed the estimate, and the
// median surprise, by market and by sector, with the season trend, the largest surprises
// either way, the report weeks and the coverage counts. The server computes every figure.
#include <QString>
#include <QStringList>

#include <optional>

#include "functions/estimates/surp_payload.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

class MultiLineChart;
class QComboBox;
class QTableView;
class SectionBox;

namespace functions::estimates {

// The beat share that divides green from red.
inline constexpr double EVEN = 50.0;

// Colour rules of the boards, the blocks and the ribbon.
QString beat_share_colour(const std::optional<double>& v, const QString& missing);
QString surprise_colour(const std::optional<double>& v, const QString& missing);
QString coverage_colour(const std::optional<double>& v);

// The board rows of a scorecard: markets, sectors, trend (newest season first) and a rail.
BoardEntries surp_group_rows(const QList<SeasonGroupRow>& rows);
BoardEntries surp_trend_rows(const SeasonScorecard& card);
BoardEntries surp_rail_rows(const QList<SurpriseRow>& rows);
// The two key-value blocks and the ribbon.
KvEntries surp_season_block(const SeasonScorecard& card);
KvEntries surp_coverage_block(const SeasonScorecard& card);
StatItems surp_ribbon(const SeasonScorecard& card);
// The status line of a scorecard.
QString surp_status(const SeasonScorecard& card);
// The footnote with its figures filled in from the scorecard shown (scored quarters, the
// largest surprise on the rails, the sector whose mean strays furthest from its median, the
// zero estimates, the estimates under the three largest beats); "—" without one.
QString surp_footnote(const std::optional<SeasonScorecard>& card);

class SurpPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "SURP";
    static const QString FOOTNOTE;

    explicit SurpPanel(ApiClient& api, QWidget* parent = nullptr);

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return market_model_; }
    std::optional<QString> export_content() const override;

    QStringList season_keys() const;
    QStringList scope_codes() const;
    BoardEntries board_rows() const;
    BoardEntries sector_rows() const;
    BoardEntries trend_rows() const;
    QString status_text() const;

private:
    void accept_index(SeasonIndex index);
    void request_season();
    void accept_season(SeasonScorecard card);
    void season_failed(const QString& error);
    void fill_boards();

    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QComboBox* season_box_ = nullptr;
    QComboBox* scope_box_ = nullptr;
    BoardModel* market_model_ = nullptr;
    BoardModel* sector_model_ = nullptr;
    BoardModel* trend_model_ = nullptr;
    BoardModel* beats_model_ = nullptr;
    BoardModel* misses_model_ = nullptr;
    QTableView* beats_view_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    SectionBox* weeks_block_ = nullptr;
    SectionBox* market_block_ = nullptr;
    SectionBox* sector_block_ = nullptr;
    SectionBox* trend_block_ = nullptr;
    SectionBox* beats_block_ = nullptr;
    SectionBox* misses_block_ = nullptr;
    KvPairs season_pairs_;
    KvPairs coverage_pairs_;

    std::optional<SeasonIndex> index_;
    std::optional<SeasonScorecard> payload_;
    QString pending_season_;
    QString pending_scope_;
    int request_ = 0;  // the current season request; answers to earlier ones are dropped
};

}  // namespace functions::estimates
