#pragma once
// The newest stories of the server's own news archive (N, and CN under a stock): a board
// grouped under day bands, a stat ribbon that sums them up, and a rail with the most-mentioned
// tags and the sources. Tags the user holds in any portfolio print in the full accent.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

#include "payloads/market_payloads.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QTimer;


namespace functions::news {

class StoryLink;

// The date and the clock of a stamp as written, never converted: "—" twice when empty, the raw
// text twice when it is no ISO date or date-time, "00:00" for a bare date.
std::pair<QString, QString> split_published(const QString& stamp);
// The source of a link: its host, lower-cased, without a leading "www."; "—" when it is no
// http or https URL with a host.
QString source_of(const QString& url);
// The board rows of the articles, banded by day, in the answer's order.
BoardEntries news_rows(const QList<NewsArticle>& articles);
// The tag ranking of the rail: most first, ties by tag; at most `limit`.
BoardEntries mention_rows(const QList<NewsArticle>& articles, const QSet<QString>& held, int limit = 12);
// The source ranking of the rail: most first, ties by source; at most `limit`.
BoardEntries source_rows(const QList<NewsArticle>& articles, int limit = 8);
// The nine ribbon cells.
StatItems news_ribbon(const QList<NewsArticle>& articles, const QSet<QString>& held, const QString& scope);
// Whether the answer is an article list as served: an object whose `articles`, when present, is
// a list in which at least one story carries its title or stamp as text. A list whose members
// all arrived with other types would read as blank stories; it is reported instead.
bool news_answer_reads(const Json& answer);
// The DES command of a first tag "TICKER.EXCHANGE" (split at its first "."); none when it has
// no exchange part or either part fails the symbol grammar.
std::optional<QString> tag_command(const QString& tag);

class NewsPanel : public Panel {
    Q_OBJECT
public:
    static constexpr int LIMIT = 100;
    static constexpr int REFRESH_MS = 300000;
    static constexpr int HELD_MS = 900000;
    static constexpr int SYMBOL_COLUMN = 2;
    static const QString FOOTNOTE;

    struct Options {
        QString mnemonic;
    };
    // N and CN.
    static const std::vector<Options>& FUNCTIONS();

    explicit NewsPanel(ApiClient& api, const Options& options = {QStringLiteral("N")}, QWidget* parent = nullptr);

    void refresh() override;
    void detach() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return board_model_; }

    // Opens a story's link and answers whether a browser took it; the system browser by
    // default. Tests replace it. Where none could be started, the status line says so and
    // the toolbar's "copy link" button offers the link for the clipboard.
    std::function<bool(const QUrl&)> opener;

private:
    QString scope() const;
    void open_row(int row, int column);
    void load_held();
    void recompute_held();
    void render_rows();
    // What the positions held change: the mentions and the ribbon (each portfolio's answer
    // draws these again, not the board).
    void render_held();

    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QComboBox* market_box_ = nullptr;
    BoardModel* board_model_ = nullptr;
    BoardModel* mention_model_ = nullptr;
    BoardModel* source_model_ = nullptr;
    QTableView* board_view_ = nullptr;
    StoryLink* story_ = nullptr;
    QTimer* reload_timer_ = nullptr;
    QTimer* held_timer_ = nullptr;

    QList<NewsArticle> articles_;
    QHash<qint64, QSet<QString>> held_by_portfolio_;
    QSet<QString> held_;
    bool held_loaded_ = false;
};

}  // namespace functions::news
