#pragma once
// NKRD: Norwegian housing credit and demand. Credit growth, mortgage rates, the debt-to-income
// ratio and two rows computed from pairs of series (the pass-through spread of new over
// outstanding mortgage rates and the floating share of the mortgage stock) on one board whose
// moves are differences in percentage points; a rail of debt stocks, policy conditions,
// social-housing lending, populations and households and net internal migration per city; and
// a chart of seven presets.
#include "functions/macro/housing_board.h"

namespace functions::macro {

// (a's date, a's value, b's value) for each point of a whose calendar month b holds (the later
// point of b counting within a month), in a's order.
struct HousingJoined {
    QDate date;
    double a;
    double b;
};
std::vector<HousingJoined> housing_join_months(const HousingPoints& a, const HousingPoints& b);
// The rolling four-quarter sums of in − out: for each net point, its own month and the months
// 3, 6 and 9 before it, none when any of the four is missing.
HousingPoints housing_net4q(const HousingPoints& in, const HousingPoints& out);

// "+0.14": a sign always, no grouping, ASCII minus; "—" when missing.
QString housing_fmt_pp(const QVariant& value, int decimals = 2);
// "+3,000": a sign always, no decimals, "," grouping; "—" when missing.
QString housing_fmt_pp0(const QVariant& value);

class NkrdPanel : public HousingBoard {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "NKRD";

    explicit NkrdPanel(ApiClient& api, QWidget* parent = nullptr);

protected:
    QVariantMap make_board_row(const HousingRow& row) const override;
    QString band_stat(const QList<QVariantMap>& rows) const override;
    std::optional<HousingPoints> overlay_line(const HousingOverlay& overlay, qsizetype at) const override;
    QList<BoardEntries> rail_rows(const QHash<QString, QVariantMap>& board) const override;
    StatItems ribbon_items(const QHash<QString, QVariantMap>& board) const override;

private:
    std::optional<HousingPoints> pair_line(const QString& mode, const QString& a, const QString& b) const;
};

}  // namespace functions::macro
