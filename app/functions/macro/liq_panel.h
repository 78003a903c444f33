#pragma once
// LIQ: the Federal Reserve's balance sheet (the weekly H.4.1 lines at their Wednesday level)
// against the two liabilities that drain reserves, the daily overnight reverse-repo facility
// beside them, and the published reserve balances as the reference. A net-liquidity composite
// (total assets − Treasury account − balance-sheet reverse repos) is shown only as an index
// and next to the reserves it overstates. Everything is in billions of USD: the weekly lines
// publish in millions and are divided by 1,000 once.
#include <QString>

#include <optional>

#include "analytics/series.h"
#include "functions/macro/us_dashboard.h"

namespace functions::macro {

struct LiqGap {
    double composite = 0;
    double reserves = 0;
    double overstatement = 0;  // composite − reserves
};

// The composite and the published reserves on the newest week both hold; none without one.
std::optional<LiqGap> liq_gap(const Series& composite, const Series& reserves);

class LiqPanel : public UsDashboard {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "LIQ";
    static constexpr double MN = 1000.0;
    // The weekly lines' year: 52 Wednesdays.
    static constexpr double YEAR_OF_WEEKS = 52 * ::macro::WEEK;
    static inline const QString NETLIQ = QStringLiteral("computed:netliq");

    explicit LiqPanel(ApiClient& api, QWidget* parent = nullptr);

    // The key's stored points in billions (divided by its row's scale).
    Series scaled(const QString& key) const;
    Series net_liquidity_series() const;
    std::optional<LiqGap> composite_gap() const;

protected:
    QString band_stat(const QList<QVariantMap>& rows) const override;
    void fill_rail(const QList<KvPairs>& blocks) override;
    StatItems ribbon_items() const override;
    Series leg_points(const QString& key) const override;
    QString leg_wait(const QString& key) const override;
};

}  // namespace functions::macro
