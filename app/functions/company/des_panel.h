#pragma once
// DES: the one-screen card of a security. A stock gets the full card (business description,
// quote ribbon, five metric blocks, company facts, officers, reporting facts) from three
// parallel reads; an index gets a fixed card and reads nothing; a commodity gets a summary
// card from its entry of the commodity board.
#include <QList>
#include <QString>

#include <optional>

#include "analytics/price_facts.h"
#include "payloads/commodity_board.h"
#include "payloads/price_payloads.h"
#include "payloads/security_profile.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"

class ElidedLabel;
class QGridLayout;
class QLabel;
class StatRibbon;

namespace functions::company {

class DesPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "DES";

    enum class Card { None, Stock, Index, Commodity };

    // One block of the card; kept in grid order.
    struct Block {
        SectionBox* box = nullptr;
        KvPairs rows;
    };

    explicit DesPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    // The card as "block,key,value" lines: the ribbon's cells as QUOTE, then every shown
    // block's filled rows in grid order; none while no block has a filled row.
    std::optional<QString> export_content() const override;
    QLabel* status_label() const override;

    // Arrivals, each storing its part and redrawing what depends on it.
    void on_profile(const Json& answer);
    void on_metrics(const Json& answer);
    void on_bars(const Json& answer);
    void on_commodities(const Json& answer);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The blocks after the five metric blocks: facts (or contract), officers, reporting.
    const Block& facts_block() const { return blocks_[5]; }
    const Block& officers_block() const { return blocks_[6]; }
    const Block& reporting_block() const { return blocks_[7]; }
    // Places the blocks `across` to a row (4, or 2 in a narrow dock).
    void arrange(int across);
    // Writes a part's failure ("{part}: {error}") as an error that stays until the next load.
    void part_failed(const QString& part, const QString& error);
    void stock_card();
    void index_card();
    void commodity_card();
    void blank_blocks();
    void show_metric_blocks(bool shown);
    void draw_ribbon();
    void draw_metrics();
    void draw_reporting();

    QLabel* title_ = nullptr;
    ElidedLabel* subheader_ = nullptr;
    ElidedLabel* status_ = nullptr;
    StatRibbon* ribbon_ = nullptr;
    QLabel* description_ = nullptr;
    QList<Block> blocks_;
    QGridLayout* grid_ = nullptr;
    int across_ = 0;

    Card card_ = Card::None;
    bool failed_ = false;  // a part of the current load failed
    Candles candles_;
    std::optional<MetricsSnapshot> metrics_;
    std::optional<SecurityProfile> profile_;
    QString currency_;
    // The commodity's board figures, when its entry has a readable last.
    struct Quote {
        std::optional<double> last;
        QString day;
        std::optional<double> change;
        std::optional<double> change_pct;
    };
    std::optional<Quote> quote_;
};

}  // namespace functions::company
