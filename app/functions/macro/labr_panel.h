#pragma once
// LABR: sixteen US labour-market series (weekly claims, JOLTS, participation and slack, the
// employment report) on the US dashboard recipe. Its point is the age of each print: the
// releases publish at very different lags, so every row shows how many days old its newest
// print is and the rail ranks the three releases by it.
#include <QString>

#include <optional>

#include "functions/macro/us_dashboard.h"

namespace functions::macro {

// The board's level: no decimals from 1,000 on in absolute value, else 2; comma grouping.
QString labr_level(const QVariant& value);
// The same, always signed.
QString labr_delta(const QVariant& value);
// The rail's colour of a print's age: green up to 14 days (a future print included), red
// above 60, amber from 15 to 60 and when missing.
QString labr_age_colour(std::optional<long long> days);

class LabrPanel : public UsDashboard {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "LABR";
    static inline const QString INITIAL = QStringLiteral("US.CLAIMS.INITIAL");

    explicit LabrPanel(ApiClient& api, QWidget* parent = nullptr);

    // Days from the key's newest stored print to today; none when nothing is stored.
    std::optional<long long> print_age(const QString& key) const;

protected:
    void add_cells(QVariantMap& row, const UsDashRow& spec) const override;
    QString band_stat(const QList<QVariantMap>& rows) const override;
    void fill_rail(const QList<KvPairs>& blocks) override;
    StatItems ribbon_items() const override;
    QString quiet_status() const override;
};

}  // namespace functions::macro
