#pragma once
// NOWN's ownership board from the stored register answers: the focal company, its owners on
// the top side and its holdings on the bottom side as OrgNode boxes with every text, colour,
// connector class, fold exemption, tooltip and selection-card row chosen here (the widget
// holds no ownership rule), and the two captions. A side whose graph answer has not landed
// (or failed) shows one level from the shareholders and holdings answers.
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

#include "functions/company/nown_register.h"
#include "widgets/org_chart_layout.h"

namespace functions::company {

inline const QString NOWN_TOP_LEAD = QStringLiteral("WHO OWNS THIS COMPANY");
inline const QString NOWN_BOTTOM_LEAD = QStringLiteral("WHAT THIS COMPANY OWNS");

// What the board is built from; the holdings and graph answers already paired with the
// shareholders answer (none when they do not pair).
struct NownBoardInputs {
    const ShareholdersPayload* holders = nullptr;
    const RegisterHoldingsPayload* holdings = nullptr;
    const OwnershipGraphPayload* up = nullptr;
    const OwnershipGraphPayload* down = nullptr;
    QString up_error, down_error;  // a failed graph request's text
    QString open_orgnr;
};

struct NownBoard {
    OrgNodePtr focus;
    OrgNodes owners, holdings;
    QString caption_top, caption_bottom;
    QVariant key;  // organisation number and year
};

// None when there is nothing to draw: no shareholders answer, no company name, or a company
// not in the year's register.
std::optional<NownBoard> build_nown_board(const NownBoardInputs& in);

// The shareholder rows summed per holder (first row's names, summed shares and stakes, the
// treasury flag true when any row says so, none when no row carries it), largest first.
QList<CombinedHolder> combine_holders(const QList<ShareholderRow>& rows);

// The stake grade: missing MUTED, above 50 UP_GREEN (control), from 33.34 to 50 AMBER_DIM
// (a blocking third), else WHITE (its connector class is edge_class).
QString stake_colour(std::optional<double> pct);
// A change's colour: UP_GREEN above 0, DOWN_RED below, MUTED for 0 and missing.
QString change_colour(std::optional<double> change);

// "12.50%", "—" when missing.
QString stake_box_text(std::optional<double> pct);

}  // namespace functions::company
