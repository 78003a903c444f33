#pragma once
// NHP: Norwegian house prices. The quarterly existing-dwelling price index for the country
// and its eleven zones with their quarterly, yearly and cumulative 3-, 5- and 10-year moves,
// beside a rail of national indices by dwelling type, rents, NOK per m² with sales counts,
// transfer activity and long context. A housing board without a chart.
#include "functions/macro/housing_board.h"

namespace functions::macro {

class NhpPanel : public HousingBoard {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "NHP";
    static inline const QString NATIONAL = QStringLiteral("NO.HP.IDX");

    explicit NhpPanel(ApiClient& api, QWidget* parent = nullptr);

protected:
    QList<BoardEntries> rail_rows(const QHash<QString, QVariantMap>& board) const override;
    StatItems ribbon_items(const QHash<QString, QVariantMap>& board) const override;

private:
    // The calendar year-on-year move of a key's stored history.
    std::optional<double> seasonal_yy(const QString& key) const;
};

}  // namespace functions::macro
