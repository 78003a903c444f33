#pragma once
// FXC: the cross rates of the stored reference-rate currencies for the newest complete
// publication day, every leg with its day-over-day direction, beside a rail of each currency
// against the dollar (rate, 1-day and year-to-date moves, a short sparkline) and the day's
// biggest movers. Daily data: it loads on open and on reload, nothing else.
#include <QList>
#include <QString>

#include <optional>

#include "core/json.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"

class QLabel;
class QTableView;
class StatRibbon;
struct ApiError;

namespace functions::fx {

class FxcModel;

class FxcPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "FXC";
    static inline const QString RAIL_BASE = QStringLiteral("USD");
    static constexpr int SPARK_DAYS = 24;
    static constexpr int MOVERS = 3;

    explicit FxcPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    std::optional<QString> export_content() const override;
    QLabel* status_label() const override;
    QString display_title() const override { return QString::fromLatin1(FUNCTION); }

    // The strongest three by the 1-day move, then the weakest three not already among them.
    static QList<BoardRow> movers(const QList<BoardRow>& rail);

    // Whether the matrix and the rail have both answered (either way) since the last load.
    bool settled() const { return matrix_done_ && rail_done_; }

private:
    void matrix_arrived(const Json& answer);
    void rail_arrived(const Json& answer);
    void rail_failed(const QString& error);
    void render();

    FxcModel* model_ = nullptr;
    QTableView* matrix_view_ = nullptr;
    BoardModel* rail_ = nullptr;
    BoardModel* movers_ = nullptr;
    QLabel* rail_note_ = nullptr;
    StatRibbon* ribbon_ = nullptr;
    QLabel* status_ = nullptr;
    QList<BoardRow> rail_rows_;
    QString rail_date_;
    bool matrix_done_ = false;
    bool rail_done_ = false;
};

}  // namespace functions::fx
