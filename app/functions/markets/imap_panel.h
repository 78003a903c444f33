#pragma once
// The index heat map (IMAP): every member of an index as an equal-size tile, ten to a grid
// row, ordered by index weight and tinted by the day's move; a sector rollup rail, a stat
// ribbon and a footnote. End-of-day member returns by default; the "live" tick box overlays
// delayed quotes on the first 200 members, polled every two minutes while at least one member
// exchange may be open (the market status is refreshed every 15 minutes).
#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QTimer>

#include <optional>
#include <vector>

#include "payloads/index_member_payloads.h"
#include "payloads/market_payloads.h"
#include "shell/panels/panel.h"
#include "widgets/board_delegate.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

class QGridLayout;
class QCheckBox;
class QPushButton;
class QTableView;
class SectionBox;

namespace functions::markets {

inline constexpr int IMAP_GRID_COLS = 10;
inline constexpr int IMAP_ROW_HEIGHT = 34;
inline constexpr int IMAP_QUOTE_CAP = 200;
// The narrowest tile the grid keeps beside the rail; below it the rail goes under the grid.
inline constexpr int IMAP_MIN_TILE_WIDTH = 90;

// One tile: a member with the move it shows.
struct ImapTile {
    QString ticker;  // empty when missing
    QString name;
    QString sector;
    std::optional<double> change_pct;  // the quote's move when live and readable, else the member's
    std::optional<double> weight;      // fraction of the index
    QString command;                   // "{ticker}:{exchange} DES" for a resolved member; empty otherwise
};

// Exchange to is_open as last reported (none: the server cannot say).
using ImapMarketStatus = QHash<QString, std::optional<bool>>;

// The members by weight (largest first, missing as 0), then market cap (largest first,
// missing as 0), then ticker; members equal on all three keep their served order.
QList<IndexMemberRow> imap_order(const QList<IndexMemberRow>& members);
// One tile per member in order, the quote's change_pct taking the place of the member's when
// the quote map holds a readable one for its security id.
std::vector<ImapTile> imap_tiles(const QList<IndexMemberRow>& ordered, const QHash<qint64, QuoteRow>& quotes);
// The sector rollup: sector ("—" for none), members (text), change_pct (mean of the moves
// present), weight (sum of the weights present); by weight, then count, then name.
BoardEntries imap_sectors(const std::vector<ImapTile>& tiles);
StatItems imap_ribbon(const std::vector<ImapTile>& tiles, bool live);
// Whether a poll may go out: open when at least one exchange of the resolved members is not
// reported closed (true, null or absent); closed when no member is resolved.
bool imap_gate_open(const QList<IndexMemberRow>& members, const ImapMarketStatus& status);
// The security ids to poll: those of the members that have one, in member order, at most 200.
QList<qint64> imap_poll_ids(const QList<IndexMemberRow>& ordered);
// "live top {live}{ · rest EOD} · {time}" after a quotes answer.
QString imap_live_status(int ids_sent, int quotes_received, int members, const QString& time);

// The tile records laid out row by row, ten to a row.
class ImapModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void set_cells(std::vector<ImapTile> tiles);
    // The record at a position; nullptr past the last record or out of range.
    const ImapTile* cell_at(int row, int column) const;
    const std::vector<ImapTile>& cells() const { return tiles_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // DisplayRole the ticker, ToolTipRole the name (else the ticker), UserRole the record.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<ImapTile> tiles_;
};

// Paints one tile: its heat tint, the ticker in bold with its weight dimmed at the right,
// and the move under them.
class TileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int PAD = 6;
    static constexpr int BORDER = 1;
    static constexpr int WEIGHT_ALPHA = 179;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class ImapPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "IMAP";
    static constexpr int POLL_MS = 120000;
    static constexpr int STATUS_MS = 900000;
    static const QString FOOTNOTE;

    explicit ImapPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    void detach() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return sector_model_; }
    std::optional<QString> export_content() const override;

    // The quote-poll gate: the market status (a failure keeps the previous map), whether a
    // poll may go out, and one poll (a forced one bypasses the gate).
    void fetch_market_status();
    bool gate_open() const;
    void poll_quotes(bool force);
    // A market-status answer, as it lands.
    void on_market_status(const Json& answer);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit_body();
    void set_live(bool live);
    void on_members(const Json& answer);
    void on_quotes(const Json& answer, int ids_sent);
    void render_tiles();
    bool live() const;

    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QCheckBox* live_box_ = nullptr;
    ImapModel* grid_model_ = nullptr;
    QTableView* grid_view_ = nullptr;
    BoardModel* sector_model_ = nullptr;
    SectionBox* sector_box_ = nullptr;
    QGridLayout* body_ = nullptr;
    QWidget* body_host_ = nullptr;
    bool stacked_ = false;
    QTimer poll_timer_;
    QTimer status_timer_;

    QList<IndexMemberRow> members_;  // ordered
    QHash<qint64, QuoteRow> quotes_;
    ImapMarketStatus market_status_;
    // Raised by every poll and by clearing "live": a quotes answer of an earlier poll is dropped.
    int quote_round_ = 0;
};

}  // namespace functions::markets
