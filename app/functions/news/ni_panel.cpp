/*
 * Ranks news topics by article count over a chosen window and shows the daily volume and newest
 * headlines of the selected one. refresh() loads the ranking, render_tags() fills the board and
 * settles which row is current, and select_topic() then sends two independent requests for that
 * topic. Their answers are drawn only while current_choice() still matches selected_tag_,
 * selected_window_ and the window box, so late ones are dropped. Failures collect in
 * ranking_error_ and errors_ until the next refresh(), and render_status() joins them with the
 * counts into one line.
 */
#include "functions/news/ni_panel.h"

#include <QComboBox>
#include <QDate>
#include <QDesktopServices>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "functions/news/story_link.h"
#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/news/news_panel.h"
#include "core/palette.h"
#include "widgets/blocks.h"
#include "widgets/dual_axis_chart.h"
#include "widgets/export.h"
#include "widgets/in_place.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"
#include "core/wire.h"

namespace functions::news {
namespace {

const QString RIGHT = QStringLiteral("right");
const QString SEP = QStringLiteral(" · ");

// Both overloads turn a missing value into an invalid QVariant, so a cell can tell "not known"
// from a real 0.
QVariant opt(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }
QVariant opt(std::optional<qint64> v) { return v ? QVariant(qlonglong(*v)) : QVariant(); }

QString count_cell(const QVariant& raw) { return fmt_int(raw); }
QString tone_cell(const QVariant& raw) { return fmt_signed(raw, 2); }
// The share is already multiplied by 100 in ni_board_rows(), so it takes the formatter for values
// that are percentages as they stand.
QString share_cell(const QVariant& raw) { return fmt_pct_direct(raw, 1); }

// A count for the ribbon and the status line: a missing one is 0.
QString count_text(std::optional<qint64> v) { return fmt_int(double(v.value_or(0))); }

QVariant muted(const QVariant&) { return MUTED; }

// Red starts at the first negative article; a count of 0 and a missing count both stay muted.
QVariant negative_colour(const QVariant& raw)
{
    const std::optional<double> v = to_float(raw);
    return v && *v > 0 ? DOWN_RED : MUTED;
}

QString volume_title(const QString& topic) { return QStringLiteral("Daily volume — %1").arg(topic); }
QString headline_title(const QString& topic) { return QStringLiteral("Newest headlines — %1").arg(topic); }

}  // namespace

// Derives two columns the answer does not carry. With 2,000 taggings in the window, a topic on 50
// articles has a share of 2.5; with a tone of 0.62 against a corpus mean of 0.70 its difference is
// -0.08.
BoardEntries ni_board_rows(const NewsTagsPayload& payload)
{
    BoardEntries out;
    const qint64 taggings = payload.vocabulary.taggings.value_or(0);
    const std::optional<double> corpus = payload.baseline.avg_polarity;
    for (const NewsTagEntry& t : payload.tags) {
        // A missing article count is read as 0, while the negative and scored counts below stay
        // missing and are not turned into zeros.
        const qint64 articles = t.articles.value_or(0);
        std::optional<double> share, vs;
        // With no taggings there is nothing to divide by, so the share stays missing instead of
        // becoming infinite or NaN.
        if (taggings > 0) share = 100.0 * double(articles) / double(taggings);
        // A difference needs both means; if either is absent the cell stays empty rather than
        // treating the absent one as 0.
        if (t.avg_polarity && corpus) vs = *t.avg_polarity - *corpus;
        out.push_back(BoardRow{{QStringLiteral("tag"), t.tag},
                               {QStringLiteral("articles"), qlonglong(articles)},
                               {QStringLiteral("share"), opt(share)},
                               {QStringLiteral("negative"), opt(t.negative)},
                               {QStringLiteral("scored"), opt(t.scored)},
                               {QStringLiteral("avg_polarity"), opt(t.avg_polarity)},
                               {QStringLiteral("vs_baseline"), opt(vs)}});
    }
    return out;
}

StatItems ni_ribbon(const NewsTagsPayload& p)
{
    const NewsTagVocabulary& v = p.vocabulary;
    const qint64 articles = v.articles.value_or(0);
    const qint64 tagged = v.tagged_articles.value_or(0);
    const qint64 scored = p.baseline.scored.value_or(0);
    const qint64 negative = p.baseline.negative.value_or(0);
    // For 750 tagged out of 1,000 articles this reads "750 (75%)", rounded to a whole percent. The
    // test for 0 articles comes first because it guards the division.
    const QString tagged_text =
        articles == 0 ? MISSING_TEXT
                      : QStringLiteral("%1 (%2%)").arg(count_text(tagged)).arg(std::llround(100.0 * double(tagged) / double(articles)));
    // Absent counts print as 0 in this ribbon, but the negative share shows the missing mark when
    // nothing was scored, because "0 of 0" would say nothing about tone.
    return {{QStringLiteral("from"), p.from.isEmpty() ? MISSING_TEXT : p.from, WHITE},
            {QStringLiteral("to"), p.to.isEmpty() ? MISSING_TEXT : p.to, WHITE},
            {QStringLiteral("articles"), count_text(v.articles), WHITE},
            {QStringLiteral("tagged"), tagged_text, WHITE},
            {QStringLiteral("distinct tags"), count_text(v.distinct_tags), WHITE},
            {QStringLiteral("ranked"), count_text(v.ranked), WHITE},
            {QStringLiteral("below cut"), count_text(v.below_threshold), WHITE},
            {QStringLiteral("corpus tone"), fmt_signed(p.baseline.avg_polarity, 2), WHITE},
            {QStringLiteral("corpus neg"),
             scored == 0 ? MISSING_TEXT : QStringLiteral("%1 of %2").arg(count_text(negative), count_text(scored)),
             negative > 0 ? DOWN_RED : WHITE}};
}

// The list fills the window box and is also what set_context() matches typed words against, so a
// label added here works in both places. It is built once, which keeps the returned reference
// valid.
const QList<LookbackWindow>& NiPanel::WINDOWS()
{
    static const QList<LookbackWindow> offered = lookback_windows(
        {QStringLiteral("1W"), QStringLiteral("1M"), QStringLiteral("3M"), QStringLiteral("6M"), QStringLiteral("1Y")});
    return offered;
}

const QString NiPanel::FOOTNOTE = QStringLiteral(
    "topics are the vendor's own tags on the terminal's stored articles, counted in SQL over the whole window — no provider "
    "call is made when this panel loads · the ranking is attention, not importance: it is an article count and nothing "
    "weights it · the vocabulary is large and mostly tail — a live census read 147,989 distinct tags over a year, 138,070 of "
    "them used fewer than ten times — so the min-count control is the cut and the status line says how many tags fell below "
    "it · the vendor mixes real subjects (ai, semiconductors, inflation, m-a) with the boilerplate of financial writing "
    "(revenue growth, balance sheet, share price), and carries one subject under several spellings — price-target and price "
    "target are counted separately here, because merging them on a guess would be this panel inventing a taxonomy · Share "
    "is of all taggings in the window, and an article carrying four tags counts in four of them, so the column sums past "
    "100% by design · the vendor's polarity is not a calibrated tone score (78% of scored articles sit at 0.80 or above), "
    "which is why Tone is shown against the corpus baseline in the ribbon and Neg — articles the vendor itself scored below "
    "zero — sits beside it · select a topic for its daily volume and its newest headlines; double-click a headline to open "
    "it · Ctrl+E exports the board");

NiPanel::NiPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    opener = &StoryLink::open_in_browser;
    frame_ = begin_panel(this, QStringLiteral("NI — News Topics"));
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());
    window_box_ = window_choice_box(WINDOWS(), DEFAULT_WINDOW);
    window_box_->setObjectName(QStringLiteral("window_box"));
    min_box_ = new QSpinBox;
    min_box_->setObjectName(QStringLiteral("min_box"));
    // The lower bound of 1 means the ranking is never asked for topics with no articles.
    min_box_->setRange(1, 10000);
    min_box_->setValue(DEFAULT_MIN_COUNT);
    min_box_->setFixedWidth(80);
    // The leading :: is required: the new variable hides the function of the same name from the
    // moment it is declared.
    auto* reload_button = ::reload_button(this);
    frame_.toolbar->addWidget(toolbar_caption(QStringLiteral("window")));
    frame_.toolbar->addWidget(window_box_);
    frame_.toolbar->addWidget(toolbar_caption(QStringLiteral("min count")));
    frame_.toolbar->addWidget(min_box_);
    frame_.toolbar->addWidget(reload_button);
    story_ = new StoryLink(*this, frame_.toolbar);

    // The keys must match those written by ni_board_rows(), and the bar delegate below is set on
    // column 1, so Articles has to stay second.
    board_model_ = new BoardModel(
        {ColumnSpec{QStringLiteral("tag"), QStringLiteral("Topic")},
         ColumnSpec{.key = QStringLiteral("articles"), .title = QStringLiteral("Articles"), .align = RIGHT,
                    .formatter = count_cell},
         ColumnSpec{.key = QStringLiteral("share"), .title = QStringLiteral("Share"), .align = RIGHT, .formatter = share_cell,
                    .foreground = muted, .fence = true},
         ColumnSpec{.key = QStringLiteral("negative"), .title = QStringLiteral("Neg"), .align = RIGHT, .formatter = count_cell,
                    .foreground = negative_colour},
         ColumnSpec{.key = QStringLiteral("avg_polarity"), .title = QStringLiteral("Tone"), .align = RIGHT,
                    .formatter = tone_cell},
         ColumnSpec{.key = QStringLiteral("vs_baseline"), .title = QStringLiteral("vs corpus"), .align = RIGHT,
                    .formatter = tone_cell, .updown = true},
         ColumnSpec{.key = QStringLiteral("scored"), .title = QStringLiteral("Scored"), .align = RIGHT, .formatter = count_cell,
                    .foreground = muted}},
        this);
    board_model_->setObjectName(QStringLiteral("board_model"));
    // Every block is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    auto* left = new QWidget(this);
    auto* stack = new QVBoxLayout(left);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    frame_.add_board(left, 3);
    // The builder stores the view in board_view_ as it makes it, and the selection connection at
    // the end of the constructor needs that pointer.
    auto* topics_box = section_box(QStringLiteral("Topics"), left, [this](QWidget* box) {
        board_view_ = make_table_view(board_model_, {.export_panel = this, .parent = box});
        board_view_->setObjectName(QStringLiteral("board_view"));
        board_view_->setItemDelegateForColumn(1, new ValueBarDelegate(board_view_));
        hug_sideways(board_view_, 300);
        return board_view_;
    });
    volume_box_ = section_box(QStringLiteral("Daily volume"), left, [this](QWidget* box) {
        chart_ = new DualAxisChart(box);
        chart_->setObjectName(QStringLiteral("chart"));
        chart_->setMinimumHeight(180);
        return chart_;
    });
    volume_box_->setObjectName(QStringLiteral("volume_box"));
    // Spare height is split 3 to 2 between the topic table and the chart while both are visible.
    stack->addWidget(topics_box, 3);
    stack->addWidget(volume_box_, 2);

    headline_model_ = new BoardModel({ColumnSpec{QStringLiteral("when"), QStringLiteral("When")},
                                      ColumnSpec{.key = QStringLiteral("title"), .title = QStringLiteral("Headline"),
                                                 .foreground = [](const QVariant&) -> QVariant { return WHITE; }}},
                                     this);
    headline_model_->setObjectName(QStringLiteral("headline_model"));
    RailScroll* rail_area = frame_.add_rail_area();
    rail_ = new QWidget(rail_area->viewport());
    rail_->setObjectName(QStringLiteral("railContent"));
    auto* blocks = new QVBoxLayout(rail_);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(12);
    blocks->addWidget(block_row(rail_, [this](QWidget* row) {
        headline_box_ = side_block(QStringLiteral("Newest headlines"), row, [this](QWidget* host) {
            headline_view_ = make_table_view(headline_model_, {.max_width = 560, .export_panel = this, .fit_height = true, .parent = host});
            // The clicked row number is used directly as an index into headlines_, which works
            // because render_headlines() adds one row per article in the same order.
            connect(headline_view_, &QAbstractItemView::doubleClicked, this,
                    [this](const QModelIndex& index) { open_headline(index.row()); });
            return QList<QWidget*>{headline_view_};
        });
        headline_box_->setObjectName(QStringLiteral("headline_box"));
        return QList<QWidget*>{headline_box_};
    }));
    blocks->addStretch(1);
    // Beside the board at its natural width; it gives way and scrolls before the board drops under
    // half of the body, and hiding the content hides its scroll area.
    rail_area->set_content(rail_);
    status_ = end_panel(frame_, FOOTNOTE);
    // There is no topic to describe yet, so the rail content and the chart stay hidden until
    // render_tags() receives a ranking with rows.
    set_shown(rail_, false);
    set_shown(volume_box_, false);

    // These connections come last, after the window and the minimum count have their defaults, so
    // building the panel starts no request.
    connect(window_box_, &QComboBox::currentTextChanged, this, [this] { reload(); });
    // Waits for Enter or loss of focus. Reacting to each value change would send requests for 2
    // and 25 while someone types 250.
    connect(min_box_, &QSpinBox::editingFinished, this, [this] { reload(); });
    // Must follow the creation of the view with its model, because setting a model on a view gives
    // it a new selection model. Passing false makes a move within the same topic a no-op.
    connect(board_view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { select_topic(false); });
}

QLabel* NiPanel::status_label() const { return status_; }

QString NiPanel::display_title() const
{
    return selected_tag_.isEmpty() ? QStringLiteral("NI") : QStringLiteral("NI ") + selected_tag_;
}

// The number of days is stored as data on the box's items, so the label text is never parsed.
int NiPanel::window_days() const { return window_box_->currentData().toInt(); }

int NiPanel::min_count() const { return min_box_->value(); }

// An empty board offers no export at all, rather than a file with nothing but headings.
std::optional<QString> NiPanel::export_content() const
{
    if (board_model_->rowCount() == 0) return std::nullopt;
    return table_to_csv(*board_model_);
}

// Takes the words in any order and ignores the security. A word that names a window sets the box,
// and any other becomes the wanted topic in lower case, so "3M ai" chooses three months and asks
// for "ai". If several such words are given, the last one wins.
void NiPanel::set_context(const std::optional<SecuritySummary>&, const QStringList& args)
{
    for (const QString& raw : args) {
        const QString word = raw.trimmed();
        if (word.isEmpty()) continue;
        if (const auto window = lookback_window(WINDOWS(), word)) {
            // Without the blocker, changing the box would fire its signal and start a reload in
            // the middle of reading the words.
            const QSignalBlocker block(window_box_);
            window_box_->setCurrentText(window->label);
        } else {
            pending_tag_ = word.toLower();
        }
    }
    // Called after the words are read, so that a load started from the base class would already
    // see the new window and topic.
    Panel::set_context(std::nullopt, args);
}

void NiPanel::refresh()
{
    // Errors belong to one load and are cleared here, whereas payload_ and the board are kept, so
    // the old ranking stays visible while the new one is on its way.
    errors_.clear();
    ranking_error_.clear();
    show_status(QStringLiteral("loading…"));
    // Counts back from the application's own idea of today: a window of 7 days on 15 May starts on
    // 8 May.
    const QString from = app_clock::today().addDays(-window_days()).toString(Qt::ISODate);
    api().get(
        *this, QStringLiteral("/v1/news/tags"),
        {{QStringLiteral("from"), from}, {QStringLiteral("min_count"), min_count()}, {QStringLiteral("limit"), LIMIT}},
        [this](const Json& answer) { render_tags(answer); },
        [this](const ApiError& e) {
            // The last good ranking is left in place, and render_status() adds this text behind
            // its counts.
            ranking_error_ = e.text();
            render_status();
        });
}

void NiPanel::render_tags(const Json& answer)
{
    // Checked before anything is replaced, so a malformed answer changes the status line and
    // nothing else.
    if (!news_tags_read(answer)) {
        ranking_error_ = QStringLiteral("malformed topic ranking");
        return render_status();
    }
    payload_ = read_news_tags(answer);
    board_model_->set_rows(ni_board_rows(*payload_));
    frame_.set_stats(ni_ribbon(*payload_));
    render_status();

    // A topic typed in the command goes before the one already shown. It is cleared once used, so
    // that later reloads keep whatever the user has selected since.
    const QString wanted = pending_tag_.isEmpty() ? selected_tag_ : pending_tag_;
    pending_tag_.clear();
    const int rows = board_model_->rowCount();
    set_shown(rail_, rows > 0);
    set_shown(volume_box_, rows > 0);
    // Clearing the selected topic also makes current_choice() reject answers still on the way for
    // the old one, which could otherwise fill the emptied chart and headlines.
    if (rows == 0) {
        selected_tag_.clear();
        chart_->clear_all();
        chart_->replot();
        render_headlines({});
        emit title_changed(display_title());
        return;
    }
    // Row 0, the first in the answer's order, is the fallback when the wanted topic is not in this
    // ranking.
    int at = 0;
    for (int r = 0; r < rows; ++r)
        if (const auto row = board_model_->entry_at(r); row && row->value(QStringLiteral("tag")).toString() == wanted) {
            at = r;
            break;
        }
    {
        // Setting the current row would otherwise run select_topic(false) through its signal. For
        // a new topic the forced call at the end would then send both requests a second time.
        const QSignalBlocker block(board_view_->selectionModel());
        board_view_->selectionModel()->setCurrentIndex(board_model_->index(at, 0),
                                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // The blocked signals also kept the view from hearing about the new selection, so it has to be
    // told to repaint.
    board_view_->viewport()->update();
    // Once the layout has settled, so the row is brought into view at the board's final height.
    QTimer::singleShot(0, board_view_, [view = board_view_] {
        if (view->currentIndex().isValid()) view->scrollTo(view->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
    // The topic's parts are asked again after every ranking load, over the window now chosen.
    select_topic(true);
}

// The third test covers the time between a window change and the new ranking. After a switch from
// 1M to 3M selected_window_ is still "1M", so the box itself must be compared to drop answers for
// the old window.
bool NiPanel::current_choice(const QString& tag, const QString& window) const
{
    return tag == selected_tag_ && window == selected_window_ && window == window_box_->currentText();
}

// Passing true repeats the requests for the topic already shown, as needed after a ranking load.
// With false they are sent only if the current row holds another topic.
void NiPanel::select_topic(bool again)
{
    const QModelIndex current = board_view_->selectionModel()->currentIndex();
    if (!current.isValid()) return;
    const std::optional<BoardRow> row = board_model_->entry_at(current.row());
    const QString tag = row ? row->value(QStringLiteral("tag")).toString() : QString();
    if (tag.isEmpty() || (tag == selected_tag_ && !again)) return;
    const bool changed = tag != selected_tag_;
    // Both members are set before the requests go out, because the callbacks compare their
    // captured copies with them.
    selected_tag_ = tag;
    selected_window_ = window_box_->currentText();
    volume_box_->set_title(volume_title(tag));
    headline_box_->set_title(headline_title(tag));
    if (changed) emit title_changed(display_title());

    // The callbacks capture this local copy by value; reading the member later would compare it
    // with itself and let old answers through.
    const QString window = selected_window_;
    const QString from = app_clock::today().addDays(-window_days()).toString(Qt::ISODate);
    api().get(
        *this, QStringLiteral("/v1/news/trend"), {{QStringLiteral("tag"), tag}, {QStringLiteral("from"), from}},
        [this, tag, window](const Json& answer) {
            if (!current_choice(tag, window)) return;  // an answer for a topic no longer shown
            if (!news_trend_reads(answer)) return part_failed(QStringLiteral("trend"), QStringLiteral("malformed topic trend"));
            render_volume(read_news_trend(answer));
        },
        [this, tag, window](const ApiError& e) {
            if (current_choice(tag, window)) part_failed(QStringLiteral("trend"), e.text());
        });
    // Sent without a start date, so it asks for headlines of the topic whatever window is chosen.
    // It succeeds or fails independently of the trend request above.
    api().get(
        *this, QStringLiteral("/v1/news"), {{QStringLiteral("tag"), tag}, {QStringLiteral("limit"), HEADLINE_ROWS}},
        [this, tag, window](const Json& answer) {
            if (!current_choice(tag, window)) return;
            if (!news_answer_reads(answer)) return part_failed(QStringLiteral("headlines"), QStringLiteral("malformed headlines"));
            render_headlines(read_news(answer));
        },
        [this, tag, window](const ApiError& e) {
            if (current_choice(tag, window)) part_failed(QStringLiteral("headlines"), e.text());
        });
}

// Clears the chart first, so the bars of the previous topic disappear even when the new series has
// no usable day.
void NiPanel::render_volume(const NewsTrendPayload& trend)
{
    chart_->clear_all();
    std::vector<double> xs, ys;
    for (const NewsTrendDay& d : trend.series) {
        const std::optional<double> x = iso_to_epoch(d.date);
        // Skips the day before either list grows, so xs and ys keep equal length and matching
        // positions.
        if (!x) continue;
        xs.push_back(*x);
        // A day without a count is drawn as 0 and still keeps its place on the time axis.
        ys.push_back(double(d.articles.value_or(0)));
    }
    // Without any points there is no range to fit, so the cleared chart is just redrawn.
    if (!xs.empty()) {
        chart_->add_left_bars(QStringLiteral("articles/day — %1").arg(selected_tag_).trimmed(), xs, ys, AMBER);
        chart_->autofit();
    }
    chart_->replot();
}

void NiPanel::render_headlines(const QList<NewsArticle>& articles)
{
    headlines_ = articles;
    BoardEntries rows;
    for (const NewsArticle& a : headlines_)
        rows.push_back(BoardRow{{QStringLiteral("when"), fmt_timestamp(a.published_at)},
                                {QStringLiteral("title"), a.title},
                                {QStringLiteral("url"), a.url}});
    // The rows go in before the size hint is read below, so that the minimum height is that of the
    // new headlines and not of the previous ones.
    headline_model_->set_rows(rows);
    // The rail scrolls when short of height rather than squeezing the table.
    headline_view_->setMinimumHeight(headline_view_->sizeHint().height());
}

void NiPanel::open_headline(int row)
{
    // The view's index is checked against the stored list, since at() requires a position inside
    // it.
    if (row < 0 || row >= headlines_.size()) return;
    story_->open(headlines_.at(row).web_url(), opener);
}

// Keeps one message per part, and the first one stays. After "trend: timeout" another trend
// failure adds nothing until refresh() clears the list, while a headlines failure gets its own
// entry.
void NiPanel::part_failed(const QString& part, const QString& error)
{
    const QString prefix = part + QStringLiteral(": ");
    if (std::none_of(errors_.begin(), errors_.end(), [&](const QString& e) { return e.startsWith(prefix); }))
        errors_ << prefix + error;
    render_status();
}

// Rebuilds the whole line from stored state, so it can be called after any answer or failure in
// any order. The counts come first, then the ranking error, then those of the two parts.
void NiPanel::render_status()
{
    QStringList pieces;
    // The payload may come from an earlier load, so the counts can stand beside an error from the
    // latest one.
    if (payload_) {
        const NewsTagVocabulary& v = payload_->vocabulary;
        const QString min = fmt_int(double(min_count()));
        // A missing ranked count is treated like 0 and takes the second wording, which tells an
        // empty cut from an empty archive by naming how many tags exist.
        if (v.ranked.value_or(0) != 0)
            pieces << QStringLiteral("%1 topics at ≥ %2 articles · %3 distinct tags below the cut")
                          .arg(count_text(v.ranked), min, count_text(v.below_threshold));
        else
            pieces << QStringLiteral("no topic reached %1 articles in this window — %2 tags exist below it")
                          .arg(min, count_text(v.distinct_tags));
    }
    if (!ranking_error_.isEmpty()) pieces << ranking_error_;
    pieces << errors_;
    const bool failed = !ranking_error_.isEmpty() || !errors_.isEmpty();
    // With neither a payload nor an error, no answer has been drawn yet, so the line still says it
    // is loading. Any stored error marks the whole line as failed, even when counts are shown too.
    show_status(pieces.isEmpty() ? QStringLiteral("loading…") : pieces.join(SEP), failed);
}

}  // namespace functions::news
