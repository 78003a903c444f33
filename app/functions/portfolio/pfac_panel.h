#pragma once
// PFAC: one portfolio's weight-averaged characteristics (multiples, rates and size) against
// the same aggregates over its benchmark index's members, cap-weighted, with the tilt
// between the two and the share of each side's weight that carried the metric; then the
// sector over- and underweights and every holding's own metrics. The server computes every
// aggregate; the panel computes each tilt from the two levels, colours it and greys it out
// where the two sides' coverage differs too much.
#include <QString>

#include <optional>

#include "functions/portfolio/portfolio_analytics_frame.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"

namespace functions::portfolio {

// Coverage under this share is thin; a coverage gap above this is wide.
inline constexpr double PFAC_THIN_COVERAGE = 0.6;
inline constexpr double PFAC_WIDE_GAP = 0.25;

// A level by its factor kind: money for "size", percent for "rate", a ratio otherwise.
QString pfac_format(const QString& kind, const std::optional<double>& value);
// The characteristics rows (each book factor, then its median row when either side has a
// median), the sector rows and the holdings rows of an answer.
BoardEntries pfac_board_rows(const Json& answer);
BoardEntries pfac_sector_rows(const Json& answer);
BoardEntries pfac_holding_rows(const Json& answer);
KvEntries pfac_coverage_pairs(const Json& answer);
KvEntries pfac_basis_pairs(const Json& answer);
QString pfac_status(const Json& answer);

class PfacPanel : public PortfolioAnalyticsPanel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "PFAC";
    static const QString FOOTNOTE;

    explicit PfacPanel(ApiClient& api, QWidget* parent = nullptr);

    QAbstractItemModel* main_model() const override { return model_; }

protected:
    QString analysis_path(qint64 id) const override;
    std::optional<QString> malformed(const Json& answer) const override;
    void clear_member() override;
    void render() override;

private:
    BoardModel* model_ = nullptr;
    BoardModel* sectors_ = nullptr;
    BoardModel* holdings_ = nullptr;
    QTableView* sector_view_ = nullptr;
    QTableView* holdings_view_ = nullptr;
    KvPairs coverage_;
    KvPairs basis_;
};

}  // namespace functions::portfolio
