#pragma once
// Full-text search over the server's news archive (NSE): a query with "quoted phrases" and
// -exclusions, narrowed by a date window, one symbol tag and one exchange, paged further back
// 100 stories at a time, each page appended to the list.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "core/api_client.h"
#include "payloads/market_payloads.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"

class ElidedLabel;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QUrl;

namespace functions::news {

class StoryLink;

// The query of one page: the fields as typed, read when the page is asked for. A date field
// is sent only in the form YYYY-MM-DD; the symbol is upper-cased with ":" made ".".
QueryParams nse_params(const QString& query, const QString& from, const QString& to, const QString& symbol,
                       const QString& market, int offset);

class NsePanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "NSE";
    static constexpr int PAGE = 100;
    static const QString HINT;
    static const QString PROMPT;

    explicit NsePanel(ApiClient& api, QWidget* parent = nullptr);

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& arguments = {}) override;
    void refresh() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return model_; }

    // A new search from the first page.
    void run_search();
    // The page after the last one received, of the fields as they are now.
    void load_more();
    void open_article(int row);

    // Opens a story's link and answers whether a browser took it; the system browser by
    // default. Tests replace it. Where none could be started, the status line says so and the
    // toolbar's "copy link" button offers the link (StoryLink).
    std::function<bool(const QUrl&)> opener;

private:
    void fetch(int offset);
    void render();

    ElidedLabel* status_ = nullptr;
    QLineEdit* query_ = nullptr;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QLineEdit* symbol_ = nullptr;
    QComboBox* market_box_ = nullptr;
    QPushButton* more_ = nullptr;
    BoardModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    StoryLink* story_ = nullptr;

    QList<NewsArticle> articles_;
    int offset_ = 0;       // the offset of the last page received
    int last_page_ = 0;    // the size of the last page received
    int search_ = 0;       // raised by every search and page: older answers are dropped
    bool in_flight_ = false;
};

}  // namespace functions::news
