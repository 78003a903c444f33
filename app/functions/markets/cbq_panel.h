#pragma once
// One market at a glance (CBQ): its benchmark index and currency, its policy rate and curve,
// the next rate decision, the latest macro prints, the most active lines and the exchange's
// news. The market's wiring (which index, policy series, curve and calendar country it uses)
// comes from its entry in the server metadata; a piece the wiring lacks is shown as a named
// absence in its block and never requested.
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "payloads/macro_loader.h"
#include "core/api_client.h"
#include "functions/markets/cbq_payload.h"
#include "functions/markets/most_payload.h"
#include "payloads/board_payloads.h"
#include "payloads/market_payloads.h"
#include "payloads/price_payloads.h"
#include "core/json.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

class QComboBox;
class QTableView;
class SectionBox;

namespace functions::markets {

inline constexpr int CBQ_ACTIVE_ROWS = 12;
inline constexpr int CBQ_NEWS_ROWS = 10;
inline constexpr int CBQ_NEWS_HOURS = 24;
inline constexpr int CBQ_DECISION_AHEAD_DAYS = 183;
inline const QString CBQ_DECISION_QUERY = QStringLiteral("interest rate decision");
inline constexpr int CBQ_MACRO_ROWS = 10;
inline constexpr int CBQ_SHORT_TENOR = 24;
inline constexpr int CBQ_LONG_TENOR = 120;

// One request of a load: the part it fills, its path and its query.
struct CbqRequest {
    QString part;
    QString path;
    QueryParams params;
};

// The requests of one load, in the order they are sent; the wiring decides which parts are
// asked for at all. Empty when the exchange is no plain code.
QList<CbqRequest> cbq_requests(const MarketWiring& wiring, const QString& exchange, QDate today);

// The market block's seven lines.
KvEntries cbq_market_entries(const MarketWiring& wiring, const CbqParts& parts);
// The rates block's four lines.
KvEntries cbq_rates_entries(const MarketWiring& wiring, const CbqParts& parts);
// The tables' rows.
BoardEntries cbq_active_rows(const CbqParts& parts, const QString& exchange);
BoardEntries cbq_news_rows(const CbqParts& parts);
BoardEntries cbq_print_rows(const CbqParts& parts);
// The status line once nothing requested is pending (text, whether it is an error); none
// while a part is pending. `exchange` is the picker's text.
std::optional<std::pair<QString, bool>> cbq_status(const MarketWiring& wiring, const QString& exchange,
                                                   const CbqParts& parts);

class CbqPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "CBQ";
    static const QString FOOTNOTE;

    explicit CbqPanel(ApiClient& api, QWidget* parent = nullptr);

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& arguments = {}) override;
    void refresh() override;
    QString display_title() const override;
    QLabel* status_label() const override;

private:
    void fill_markets();
    // Renders from the stored parts; after a landing, only that part's table is refilled.
    void render(const QString& part = {});
    void landed(const QString& part, const Json& answer);
    void failed(const QString& part, const QString& text);
    MarketWiring wiring() const;

    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QComboBox* market_box_ = nullptr;
    BoardModel* active_model_ = nullptr;
    BoardModel* news_model_ = nullptr;
    BoardModel* prints_model_ = nullptr;
    QTableView* active_view_ = nullptr;
    SectionBox* news_block_ = nullptr;
    QString news_since_;
    KvPairs market_labels_;
    KvPairs rates_labels_;
    CbqParts parts_;
};

}  // namespace functions::markets
