#pragma once
// NSQM: what Norwegian dwellings sell for per square metre. Used dwellings in NOK per m² of
// internal usable area by type and for flats in the four big cities, new detached houses
// (excluding the plot, one figure a year) for the country and the cities, each beside its
// sales count; the new and used flat indices with their ratio (the premium drift) and the EU
// definition indices; a rail of the published new-flat reference levels beside the live used
// level and the whole-market indices; and a chart of six presets.
#include "functions/macro/housing_board.h"

namespace functions::macro {

// The value as the board prints it: a whole number with "," grouping from 1000 up in absolute
// value, two decimals below; "—" when missing.
QString housing_fmt_value(const QVariant& value);
// numerator ÷ denominator × 100 at each numerator point whose calendar month the denominator
// holds with a value other than 0.
HousingPoints housing_ratio_series(const HousingPoints& numerator, const HousingPoints& denominator);

class NsqmPanel : public HousingBoard {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "NSQM";

    explicit NsqmPanel(ApiClient& api, QWidget* parent = nullptr);

protected:
    QVariantMap make_board_row(const HousingRow& row) const override;
    std::optional<HousingPoints> overlay_line(const HousingOverlay& overlay, qsizetype at) const override;
    QList<BoardEntries> rail_rows(const QHash<QString, QVariantMap>& board) const override;
    StatItems ribbon_items(const QHash<QString, QVariantMap>& board) const override;

private:
    HousingPoints premium_points() const;
};

}  // namespace functions::macro
