#pragma once
// The attention ranking of the news archive (TOP): the symbol tags with the most stories over a
// recent window, optionally on one exchange, with each name's average tone and latest headline.
// A name the server resolves to a security opens its company news.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "core/json.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"

class ElidedLabel;
class QComboBox;
class QTableView;

namespace functions::news {

// One ranked name of GET /v1/news/top.
struct TopNewsEntry {
    QString symbol;
    std::optional<qint64> security_id;
    std::optional<qint64> count;
    std::optional<double> avg_polarity;
    QString latest_headline;
    QString latest_at;
};

struct TopNewsPayload {
    std::optional<qint64> hours;
    QList<TopNewsEntry> top;
};

TopNewsPayload read_top_news(const Json& answer);
// "MM-DD HH:MM" of a stamp in its own wall-clock time with its offset ("+01:00", "UTC"); "—"
// when empty; the raw text when it does not read.
QString top_stamp(const QString& stamp);
// The board rows in the answer's order; a row whose symbol resolves to a security and reads as
// a symbol carries its "{ticker}:{exchange} CN" command.
BoardEntries top_rows(const TopNewsPayload& answer);

class TopNewsPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "TOP";
    static constexpr int LIMIT = 50;
    static const QList<std::pair<QString, int>>& WINDOWS();
    static const QString HINT;

    explicit TopNewsPanel(ApiClient& api, QWidget* parent = nullptr);

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& arguments = {}) override;
    void refresh() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return model_; }

    void open_cn(int row);

private:
    int selected_hours() const;

    ElidedLabel* status_ = nullptr;
    QComboBox* window_box_ = nullptr;
    QComboBox* market_box_ = nullptr;
    BoardModel* model_ = nullptr;
    QTableView* view_ = nullptr;
};

}  // namespace functions::news
