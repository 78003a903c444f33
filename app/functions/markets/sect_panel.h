#pragma once
// Every active common stock listed on one exchange, split by sector (SECT): a rollup rail with
// one row per sector beside a listing board of the names, in sector bands or filtered to one
// sector. The market "ALL" spans every exchange, a cross-listed company once.
#include <QString>
#include <QStringList>

#include <optional>

#include "functions/markets/sect_payload.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

class QComboBox;
class QResizeEvent;
class QTableView;
class QVBoxLayout;
class RailScroll;
class SectionBox;

namespace functions::markets {

inline const QString ALL_MARKETS = QStringLiteral("ALL");
inline const QString ALL_SECTORS = QStringLiteral("ALL SECTORS");
inline const QString UNCLASSIFIED_LABEL = QStringLiteral("Unclassified");
inline const QString UNCLASSIFIED_WIRE = QStringLiteral("unclassified");

// "1 238": a whole number with a blank as thousands separator.
QString blank_thousands(qint64 value);
// The listing board: flat in server order, or (banded) in sector bands ordered as the rollup
// orders its sectors, then sectors the rollup lacks in order of their first row.
BoardEntries sect_rows(const ListingsPayload& answer, const SectorRollupPayload* rollup, bool banded);
// The rail: one row per rollup sector, in rollup order.
BoardEntries sect_rail_rows(const SectorRollupPayload& rollup);
// The ribbon from what has arrived and the market combo's text.
StatItems sect_ribbon(const SectorRollupPayload* rollup, const ListingsPayload* listing, const QString& market);

class SectPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "SECT";
    static const QString FOOTNOTE;

    explicit SectPanel(ApiClient& api, QWidget* parent = nullptr);

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& arguments = {}) override;
    void refresh() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return board_model_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place_rail();
    void fill_markets();
    void read_listing();
    void accept_listing(ListingsPayload answer);
    void accept_rollup(SectorRollupPayload answer);
    void render_board();
    void render_status();
    void render_ribbon();
    QString sort_wire() const;
    // The `sector` parameter the sector combo asks for now; none for "ALL SECTORS".
    std::optional<QString> sector_wire() const;

    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QComboBox* market_box_ = nullptr;
    QComboBox* sector_box_ = nullptr;
    QComboBox* sort_box_ = nullptr;
    QComboBox* top_box_ = nullptr;
    BoardModel* board_model_ = nullptr;
    BoardModel* rail_model_ = nullptr;
    QTableView* board_view_ = nullptr;
    QTableView* rail_view_ = nullptr;
    SectionBox* board_block_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    RailScroll* rail_ = nullptr;
    QWidget* rail_content_ = nullptr;
    bool stacked_ = false;

    std::optional<SectorRollupPayload> rollup_;
    std::optional<ListingsPayload> listing_;
    QStringList errors_;
    QString pending_sector_;
};

}  // namespace functions::markets
