#pragma once
// GLCO: the commodity spot lines the server carries, as one board in the server's
// configuration order banded by group: unit, last close, the day's change in price and in
// percent, the returns over a week, a month and the year to date, a 30-day line of closes and
// the close date. The rail sums up each group and counts the lines per close date. Four
// requests (the board and three return windows) are joined by commodity code; a slow timer
// reloads every ten minutes while the panel is docked.
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/json.h"
#include "payloads/board_payloads.h"
#include "payloads/commodity_board.h"
#include "shell/panels/panel.h"

class BoardModel;
class QLabel;
class QTimer;
class StatRibbon;
struct ApiError;

namespace functions::fx {

class GlcoPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "GLCO";
    static constexpr int REFRESH_MS = 600000;
    static constexpr int SPARK_DAYS = 30;
    static const QStringList& WINDOWS();  // "1w", "1m", "ytd"

    explicit GlcoPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    void detach() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

    // Whether the board and every window of the load are stored.
    bool complete() const;
    // Whether every request of the load has answered or failed.
    bool settled() const;

    // The answers of one load; public so that a test can hand them over.
    void _board_arrived(const Json& payload);
    void _returns_arrived(const QString& window, const Json& payload);
    void _board_failed(const ApiError& error);
    void _part_failed(const QString& window, const ApiError& error);

private:
    void add_error(const QString& message);
    void maybe_render(bool force = false);

    std::optional<CommodityBoard> board_;
    QMap<QString, CommodityReturns> returns_;
    QStringList arrival_;  // the windows in arrival order
    QStringList errors_;
    QStringList failed_;   // "board" and the windows that failed in this load

    QTimer* timer_ = nullptr;
    StatRibbon* ribbon_ = nullptr;
    BoardModel* board_model_ = nullptr;
    BoardModel* groups_ = nullptr;
    BoardModel* freshness_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace functions::fx
