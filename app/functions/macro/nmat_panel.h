#pragma once
// NMAT: Norwegian construction costs and materials. Sixteen monthly cost series (material
// prices, residential construction cost indices, producer prices) with their monthly, yearly
// and cumulative moves; a rail of sawlog prices, road and asphalt indices, renovation prices,
// demand and volume, and energy inputs; and a Norway-versus-world overlay chart.
#include "functions/macro/housing_board.h"

namespace functions::macro {

class NmatPanel : public HousingBoard {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "NMAT";

    explicit NmatPanel(ApiClient& api, QWidget* parent = nullptr);

protected:
    QList<BoardEntries> rail_rows(const QHash<QString, QVariantMap>& board) const override;
    StatItems ribbon_items(const QHash<QString, QVariantMap>& board) const override;
};

}  // namespace functions::macro
