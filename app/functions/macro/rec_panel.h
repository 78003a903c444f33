#pragma once
// REC: the US recession signals on one board: the NBER dating indicator, the Sahm rule in
// its current-data and real-time versions, the smoothed recession probability, the two
// Treasury curve spreads and three activity series, every one a stored catalogue series.
// The panel derives the level changes, the print ages, the recession bands behind its chart,
// the Sahm trigger and the inversion counts.
#include <QString>

#include <optional>

#include "analytics/series.h"
#include "functions/macro/us_dashboard.h"

namespace functions::macro {

// Prints below zero among the points dated at or after the newest minus `window` seconds; 0
// is not below zero. Stored prints, not calendar days.
int inverted_prints(const Series& points, double window);
// The first date (YYYY-MM-DD) of the run of prints below zero that the newest print ends;
// none when there are no points or the newest is 0 or above.
std::optional<QString> inversion_start(const Series& points);

class RecPanel : public UsDashboard {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "REC";
    static constexpr double SAHM_THRESHOLD = 0.50;
    static inline const QString SPREAD_10Y3M = QStringLiteral("US.SPREAD.10Y3M");
    static inline const QString SPREAD_10Y2Y = QStringLiteral("US.SPREAD.10Y2Y");

    explicit RecPanel(ApiClient& api, QWidget* parent = nullptr);

    int inverted_days(const QString& key = SPREAD_10Y3M, double window = ::macro::YEAR) const;
    std::optional<QString> inversion_start(const QString& key = SPREAD_10Y3M) const;

protected:
    void add_cells(QVariantMap& row, const UsDashRow& spec) const override;
    QString band_stat(const QList<QVariantMap>& rows) const override;
    void fill_rail(const QList<KvPairs>& blocks) override;
    StatItems ribbon_items() const override;
};

}  // namespace functions::macro
