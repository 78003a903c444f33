#pragma once
// BTMM: one country's money-market stack in four pieces: the latest policy rate and
// overnight benchmark, the short end of the sovereign curve (tenors up to 24 months), the next
// scheduled central-bank rate decision, and both rates over the last five years. A country
// without an ingested curve or a catalogued overnight benchmark keeps its piece and says so.
#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "payloads/macro_loader.h"
#include "analytics/series.h"
#include "payloads/curve_payloads.h"
#include "payloads/market_payloads.h"
#include "core/api_client.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class MultiLineChart;
class QComboBox;
class QLabel;

namespace functions::macro {

struct BtmmBoard {
    QString code;
    QString policy;
    std::optional<QString> reference;  // overnight benchmark key
    std::optional<QString> curve;      // curve code
    QString events_country;
};

const QList<BtmmBoard>& BTMM_BOARDS();
const BtmmBoard* btmm_board(const QString& code);

inline constexpr int BTMM_HISTORY_DAYS = 1830;
inline constexpr int BTMM_AHEAD_DAYS = 183;
inline constexpr int BTMM_SHORT_END_MONTHS = 24;
inline const QString BTMM_DECISIONS_QUERY = QStringLiteral("interest rate decision");

// The rich-text lines.
QString btmm_strip(const BtmmBoard& board, const QHash<QString, ::macro::MacroLatestRow>& rows);
QString btmm_no_curve(const QString& country);
QString btmm_short_curve(const CurveSnapshot& snapshot);
QString btmm_meeting(const QList<EconomicEvent>& events);

class BtmmPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "BTMM";

    explicit BtmmPanel(ApiClient& api, QWidget* parent = nullptr);
    ~BtmmPanel() override;

    void refresh() override;
    void on_api_error(const ApiError& error) override;
    QLabel* status_label() const override;
    std::optional<QString> export_content() const override { return std::nullopt; }

    const BtmmBoard& board() const;

    // Every request issued, as "path?query", oldest first: the queries a load sends show
    // nowhere on screen, and the tests pin them.
    const QStringList& issued() const { return issued_; }

private:
    void request(const QString& part, const QString& path, const QueryParams& params,
                 std::function<void(const Json&)> done, std::function<void(const ApiError&)> failed = {});
    void part_failed(const QString& part, const QString& error);
    void set_status(const QString& text);
    void render_strip(const Json& answer);
    void obs_arrived(const QString& key, const Json& answer);
    void render_curve(const Json& answer);
    void render_meeting(const Json& answer);

    ElidedLabel* status_ = nullptr;
    QComboBox* country_box_ = nullptr;
    QLabel* strip_ = nullptr;
    QLabel* curve_ = nullptr;
    QLabel* meeting_ = nullptr;
    MultiLineChart* chart_ = nullptr;

    QMap<QString, Series> loaded_;
    QHash<QString, ::macro::MacroLatestRow> strip_values_;
    QStringList errors_;
    QString last_status_;  // the latest status of what arrived
    QStringList issued_;
};

}  // namespace functions::macro
