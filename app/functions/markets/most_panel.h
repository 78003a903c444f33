#pragma once
// The most active lines of one exchange's latest stored day (MOST): the active board by
// turnover or volume, the day's gainers and losers with sparklines beside it, and a stat
// ribbon with the market's own indices. Every control change is a full load of four parts.
#include <QString>
#include <QStringList>

#include <optional>

#include "functions/markets/most_payload.h"
#include "payloads/price_payloads.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

class QBoxLayout;
class QComboBox;
class QLabel;
class QTableView;
class SectionBox;

namespace functions::markets {

inline constexpr int MOST_SPARK_DAYS = 24;
inline constexpr int MOST_INDEX_CELLS = 3;

// A board of the answer: one row per line with its sparkline values and drill command
// ("{ticker}:{exchange} DES", only when both read as symbols).
BoardEntries most_rows(const MostActivePayload& answer);
// The ribbon from the active, gainers and losers answers (each may be absent), the index
// returns and the market of the selected exchange (none: no index cells).
StatItems most_ribbon(const MostActivePayload* active, const MostActivePayload* gainers,
                      const MostActivePayload* losers, const IndexReturns* indices,
                      const std::optional<QString>& market, const QString& limit);

class MostPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "MOST";
    static const QString FOOTNOTE;

    explicit MostPanel(ApiClient& api, QWidget* parent = nullptr);

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& arguments = {}) override;
    void refresh() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return active_model_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Gainers beside losers where the panel has the room for all three boards side by side,
    // losers under gainers otherwise, so a half-width dock shows all three.
    void arrange_movers();

    void fill_markets();
    // Refills the boards named in `boards` (all by default), then the ribbon and the status:
    // an answer refills only its own board, as each refill measures the board's columns again.
    enum Board { ACTIVE = 1, GAINERS = 2, LOSERS = 4, ALL_BOARDS = 7 };
    void render(int boards = ALL_BOARDS);
    void fit_boards();
    void record(const QString& part, const QString& text);

    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QComboBox* market_box_ = nullptr;
    QComboBox* by_box_ = nullptr;
    QComboBox* top_box_ = nullptr;
    BoardModel* active_model_ = nullptr;
    BoardModel* gainers_model_ = nullptr;
    BoardModel* losers_model_ = nullptr;
    QTableView* active_view_ = nullptr;
    SectionBox* active_block_ = nullptr;
    QWidget* boards_ = nullptr;
    QBoxLayout* movers_ = nullptr;
    QList<SectionBox*> mover_blocks_;

    std::optional<MostActivePayload> active_;
    std::optional<MostActivePayload> gainers_;
    std::optional<MostActivePayload> losers_;
    std::optional<IndexReturns> indices_;
    QStringList errors_;
};

}  // namespace functions::markets
