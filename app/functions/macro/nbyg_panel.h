#pragma once
// NBYG: Norwegian building activity. The residential pipeline (dwellings permitted, under
// construction and completed, for Norway and Oslo) and non-residential permits by building
// type on one board, flows read as trailing twelve-month sums and the under-construction rows
// as month-end stocks; a rail of investment, industry health, vacancies and outlook, and
// bankruptcies with their summed construction total; and a chart of seven presets.
#include "functions/macro/housing_board.h"

namespace functions::macro {

// The trailing twelve-month sums of a monthly history: for each point, the sum of its own
// calendar month and the eleven before it, none when any of the twelve has no value (the
// window is never shortened or moved).
HousingPoints housing_sum12(const HousingPoints& points);

class NbygPanel : public HousingBoard {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "NBYG";

    explicit NbygPanel(ApiClient& api, QWidget* parent = nullptr);

protected:
    QVariantMap make_board_row(const HousingRow& row) const override;
    std::optional<HousingPoints> overlay_line(const HousingOverlay& overlay, qsizetype at) const override;
    QList<BoardEntries> rail_rows(const QHash<QString, QVariantMap>& board) const override;
    StatItems ribbon_items(const QHash<QString, QVariantMap>& board) const override;
};

}  // namespace functions::macro
