#pragma once
// NANL: the cost indices a heavy-construction contractor steers by. Consumer prices and
// residential building costs (monthly), the road-construction index with its works types and
// input splits, road maintenance and truck-transport costs (quarterly) on one board, each
// with its three-month, twelve-month and three-year moves; a rail of stand-ins for two cost
// sheets no stored series carries; and an overlay chart of the cost families.
#include "functions/macro/housing_board.h"

namespace functions::macro {

class NanlPanel : public HousingBoard {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "NANL";

    explicit NanlPanel(ApiClient& api, QWidget* parent = nullptr);

protected:
    QList<BoardEntries> rail_rows(const QHash<QString, QVariantMap>& board) const override;
    StatItems ribbon_items(const QHash<QString, QVariantMap>& board) const override;
};

}  // namespace functions::macro
