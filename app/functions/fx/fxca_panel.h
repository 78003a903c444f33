#pragma once
// FXCA: the ten pairs of USD, EUR, GBP, NOK and CAD, each quoted base/quote in that order, so
// a positive differential always means holding the quote currency is paid. Per pair the spot
// and its day move, the policy-rate and the 3-month market differentials side by side, the
// realized volatility over a chosen window, carry per unit of it, and over a chosen lookback
// the carry that accrued, the spot move and their total. A rail ranks and counts; a chart
// draws the five policy-rate paths from the macro catalogue. Every figure is the server's.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "core/json.h"
#include "functions/fx/fx_boards.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"

class BoardModel;
class ElidedLabel;
class MultiLineChart;
class QComboBox;
class QLabel;
class StatRibbon;

namespace functions::fx {

struct FxcaChoice {
    QString label;
    int days;
};

class FxcaPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "FXCA";
    static inline const QString DEFAULT_VOL = QStringLiteral("3M");
    static inline const QString DEFAULT_LOOKBACK = QStringLiteral("1Y");
    static constexpr int POLICY_HISTORY_DAYS = 3650;
    static const QList<FxcaChoice>& VOL_WINDOWS();
    static const QList<FxcaChoice>& LOOKBACKS();

    explicit FxcaPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;
    QString display_title() const override { return QString::fromLatin1(FUNCTION); }

    int vol_days() const;
    int lookback_days() const;
    const std::vector<FxCarryPair>& pairs() const;
    // The codes drawn on the chart, in drawing order.
    const QStringList& drawn() const { return drawn_; }
    // Whether the board and every policy series it asked for have answered (either way).
    bool settled() const;

    // The test seams of the arrivals, as the requests deliver them.
    void _board_arrived(const Json& answer);
    void _policy_arrived(const QString& currency, const Json& answer);
    void _failed(const QString& part, const QString& error);

private:
    void render();
    void fill_rail();
    void fill_ribbon();
    void draw_chart();
    void write_status();

    std::optional<FxCarry> answer_;
    QHash<QString, std::vector<std::pair<double, double>>> series_;
    QStringList drawn_;
    QStringList errors_;
    int pending_ = 0;
    bool board_done_ = false;

    QComboBox* vol_box_ = nullptr;
    QComboBox* lookback_box_ = nullptr;
    StatRibbon* ribbon_ = nullptr;
    BoardModel* board_ = nullptr;
    SectionBox* board_box_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    SectionBox* widest_box_ = nullptr;
    SectionBox* ratio_box_ = nullptr;
    SectionBox* split_box_ = nullptr;
    SectionBox* coverage_box_ = nullptr;
    KvPairs widest_rows_;
    KvPairs ratio_rows_;
    KvPairs split_rows_;
    KvPairs coverage_rows_;
    QLabel* status_ = nullptr;
};

}  // namespace functions::fx
