#pragma once
// The news vendor's topic tags ranked on the stored archive (NI, "NI 1M", "NI 3M AI"): the
// topics with at least a chosen number of stories over a window, with their share of all
// taggings and their tone against the whole archive's tone, and for the selected topic its
// daily story count as bars and its newest headlines. The ribbon and the status line say how
// large the tag vocabulary is and how many tags fell below the cut.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

#include "functions/news/news_aggregates.h"
#include "payloads/market_payloads.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"
#include "widgets/window_choices.h"
#include "widgets/panel_frame.h"

class DualAxisChart;
class QComboBox;
class QLabel;
class QSpinBox;
class QTableView;
class QUrl;
class SectionBox;

namespace functions::news {

class StoryLink;

// The board rows in the answer's order.
BoardEntries ni_board_rows(const NewsTagsPayload& payload);
// The nine ribbon cells.
StatItems ni_ribbon(const NewsTagsPayload& payload);

class NiPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "NI";
    static constexpr int DEFAULT_MIN_COUNT = 25;
    static constexpr int LIMIT = 120;
    static constexpr int HEADLINE_ROWS = 12;
    static inline const QString DEFAULT_WINDOW = QStringLiteral("3M");
    // The windows offered: 1W to 1Y of the look-back table.
    static const QList<LookbackWindow>& WINDOWS();
    static const QString FOOTNOTE;

    explicit NiPanel(ApiClient& api, QWidget* parent = nullptr);

    // Window labels among the arguments select the window; the last other word, lower-cased,
    // is the topic to select after the next load. A security is dropped.
    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return board_model_; }
    std::optional<QString> export_content() const override;

    // Opens the link of that headline row when it is an http(s) URL with a host.
    void open_headline(int row);

    // Opens a story's link and answers whether a browser took it; the system browser by
    // default. Tests replace it. Where none could be started, the status line says so and the
    // toolbar's "copy link" button offers the link (StoryLink).
    std::function<bool(const QUrl&)> opener;

private:
    int window_days() const;
    int min_count() const;
    void render_tags(const Json& answer);
    // Loads the volume and headlines of the board's current topic when it is another than the
    // one shown, or always with `again`.
    void select_topic(bool again);
    void render_volume(const NewsTrendPayload& trend);
    void render_headlines(const QList<NewsArticle>& articles);
    void part_failed(const QString& part, const QString& error);
    void render_status();
    bool current_choice(const QString& tag, const QString& window) const;

    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QComboBox* window_box_ = nullptr;
    QSpinBox* min_box_ = nullptr;
    DualAxisChart* chart_ = nullptr;
    BoardModel* board_model_ = nullptr;
    QTableView* board_view_ = nullptr;
    BoardModel* headline_model_ = nullptr;
    QTableView* headline_view_ = nullptr;
    SectionBox* volume_box_ = nullptr;
    SectionBox* headline_box_ = nullptr;
    QWidget* rail_ = nullptr;
    StoryLink* story_ = nullptr;

    std::optional<NewsTagsPayload> payload_;
    QString selected_tag_;
    QString selected_window_;  // the window the shown topic's parts were asked over
    QString pending_tag_;
    QList<NewsArticle> headlines_;
    QStringList errors_;
    QString ranking_error_;
};

}  // namespace functions::news
