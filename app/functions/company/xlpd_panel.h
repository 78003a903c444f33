#pragma once
// XLPD: a company's family of listings. Every venue's own quoted close, its share of the
// family's traded value, and how each other listing (leg) stands against the primary once the
// currency is taken out: the standing multiple ("xPrim") on every row, the premium only where
// the pair is par, and the readings that survive a ratio (deviation from the pair's own
// median, its tracking band, today's percentile). A row double-click opens GP on that listing.
#include <QList>
#include <QString>

#include <optional>

#include "functions/company/context_payloads.h"
#include "core/json.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/stat_ribbon.h"

class DualAxisChart;
class ElidedLabel;
class QComboBox;
class QModelIndex;
class QPushButton;
class QTableView;

namespace functions::company {


class XlpdPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "XLPD";
    static constexpr double STALE_DAYS = 5.0;
    static constexpr double UNUSUAL_PCTILE = 90.0;

    explicit XlpdPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

    QString window_label() const;
    int window_days() const;
    BoardEntries board_rows() const;

    void on_answer(const Json& answer);
    void on_failed(const QString& error);
    // A click on a board row: selects that row's pair (the primary's row does nothing).
    void select_row(int row);
    // A double-click: "{symbol} GP" for the row's listing.
    void drill_row(int row);

private:
    void render();
    void fill_rail();
    void draw_chart();
    StatItems ribbon_items() const;
    void write_status();
    const ListingPair* selected_pair() const;
    const ListingLine* line_of(std::optional<qint64> id) const;

    QComboBox* window_ = nullptr;
    QPushButton* reload_ = nullptr;
    StatRibbon* ribbon_ = nullptr;
    ElidedLabel* status_ = nullptr;
    BoardModel* board_ = nullptr;
    QTableView* board_view_ = nullptr;
    DualAxisChart* chart_ = nullptr;
    QLabel* chart_note_ = nullptr;
    SectionBox* listings_box_ = nullptr;
    SectionBox* selected_box_ = nullptr;
    SectionBox* family_box_ = nullptr;
    KvPairs selected_rows_, family_rows_;

    std::optional<CrossListingsPayload> payload_;
    std::optional<qint64> selected_;
    StatItems shown_ribbon_;
    KvEntries shown_selected_, shown_family_;
};

}  // namespace functions::company
