/*
 * Builds the news board, its stat ribbon and the two rankings beside it from one list of articles,
 * and opens a story or a symbol command on a double-click. The free functions turn articles into
 * rows without touching the panel, and NewsPanel does the requests and the drawing. Data comes in
 * on two paths: refresh() fills articles_, while load_held() gathers position symbols per
 * portfolio and recompute_held() merges them into held_. Both paths end in render_held(), so their
 * answers may arrive in either order. Tags and position symbols are upper-cased before they are
 * compared, since the set lookup is case-sensitive.
 */
#include "functions/news/news_panel.h"

#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/api_client.h"
#include "shell/command/command.h"
#include "functions/news/market_combo.h"
#include "functions/news/story_link.h"
#include "payloads/list_payloads.h"
#include "core/palette.h"
#include "widgets/blocks.h"
#include "widgets/in_place.h"
#include "core/formatters.h"
#include "widgets/rail_scroll.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"
#include "core/wire.h"
#include "widgets/panel_frame.h"

namespace functions::news {
namespace {

const QString RIGHT = QStringLiteral("right");

// A missing number becomes an invalid QVariant, which keeps an unscored story distinct from one
// scored 0.
QVariant opt(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }

// Keeps the article's tag order, which open_row() relies on when it takes the first tag, and gives
// the upper-case form that load_held() stores, so "eqnr.ol" matches a position in "EQNR.OL".
QStringList upper_tags(const NewsArticle& a)
{
    QStringList out;
    for (const QString& t : a.symbols) out << t.toUpper();
    return out;
}

bool any_held(const QStringList& tags, const QSet<QString>& held)
{
    return std::any_of(tags.begin(), tags.end(), [&](const QString& t) { return held.contains(t); });
}

// Picks the singular for exactly 1, so 0 and 2 both take the plural: "1 story", "0 stories".
QString count_text(qsizetype n, const QString& one, const QString& many)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

// Entries ranked by count, highest first, ties by text ascending.
QList<std::pair<QString, int>> ranked(const QMap<QString, int>& counts, int limit)
{
    // QMap iterates in ascending key order and the stable sort leaves equal counts in that order,
    // which is what settles ties: A:2, B:5, C:2 comes out as B, A, C. A plain sort could swap A
    // and C.
    QList<std::pair<QString, int>> out;
    for (auto it = counts.begin(); it != counts.end(); ++it) out.push_back({it.key(), it.value()});
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    // Cut only when too long, because resize() on a shorter list would pad it with empty entries.
    if (out.size() > limit) out.resize(limit);
    return out;
}

QString tone_text(const QVariant& raw) { return fmt_signed(raw, 2); }

// Zero counts as positive here and turns green; a value that is no number yields an invalid
// QVariant, so no colour is chosen for it.
QVariant tone_colour(const QVariant& raw)
{
    const std::optional<double> v = to_float(raw);
    if (!v) return {};
    return *v >= 0 ? UP_GREEN : DOWN_RED;
}

// The Symbols cell stores the tags as a list, because the colour rule and open_row() need them one
// by one; they are joined only for display.
QString tags_text(const QVariant& raw)
{
    const QStringList tags = raw.toStringList();
    return tags.isEmpty() ? MISSING_TEXT : tags.join(QStringLiteral(", "));
}

// The symbol as typed in the command bar: "EQNR:OL"; the tag when ticker or exchange is missing.
QString display_symbol(const SecuritySummary& s)
{
    if (!s.ticker().isEmpty() && !s.exchange().isEmpty()) return s.ticker() + QLatin1Char(':') + s.exchange();
    return s.symbol();
}

}  // namespace

bool news_answer_reads(const Json& answer)
{
    if (!answer.is_object()) return false;
    const Json* list = wire::member(answer, "articles");
    // An absent or null list is a valid answer with no stories, whereas a value of another type is
    // malformed.
    if (!list || list->is_null()) return true;
    if (!list->is_array()) return false;
    // An empty list has to be accepted before the loop, which would find no readable row in it and
    // reject it.
    if (list->empty()) return true;
    for (const Json& row : *list)
        if (wire::text(row, "title") || wire::text(row, "published_at")) return true;
    return false;
}

// For example "2024-05-01T14:05:09+02:00" gives "2024-05-01" and "14:05". The parts are tested on
// the trimmed text, but an unreadable stamp is handed back untrimmed.
std::pair<QString, QString> split_published(const QString& stamp)
{
    const QString s = stamp.trimmed();
    if (s.isEmpty()) return {MISSING_TEXT, MISSING_TEXT};
    if (s.size() == 10) {
        const QDate d = QDate::fromString(s, Qt::ISODate);
        if (d.isValid()) return {s, QStringLiteral("00:00")};
        return {stamp, stamp};
    }
    // The form with milliseconds is tried first and the plain ISO form second; the raw text is the
    // fallback when both fail.
    QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(s, Qt::ISODate);
    if (!t.isValid()) return {stamp, stamp};
    // The wall-clock date and time as written: the stamp's own offset is kept, never converted.
    return {t.date().toString(Qt::ISODate), t.time().toString(QStringLiteral("HH:mm"))};
}

// Fills a throwaway article with just the link, so the host rule stays in NewsArticle::source()
// and is not repeated here.
QString source_of(const QString& url)
{
    NewsArticle a;
    a.url = url;
    const QString s = a.source();
    return s.isEmpty() ? MISSING_TEXT : s;
}

// Works in one pass and compares a story's day with that of the open band only. The input must
// therefore already be ordered by day: a day that comes back after another one gets a second band.
BoardEntries news_rows(const QList<NewsArticle>& articles)
{
    BoardEntries out;
    QString day;
    // Position of the open band's row in the output, or -1 before the first one. An index is kept
    // rather than a reference because push_back() may move the rows.
    qsizetype band_at = -1;
    int in_band = 0;
    // A band's count is known only after its last story, so it is written back into the row pushed
    // earlier. Two stories on one day followed by one on the next give "2 stories" and then "1
    // story".
    const auto close_band = [&] {
        if (band_at >= 0)
            std::get<SectionRow>(out[band_at]).stat = count_text(in_band, QStringLiteral("story"), QStringLiteral("stories"));
    };
    for (const NewsArticle& a : articles) {
        const auto [d, time] = split_published(a.published_at);
        // The old band is closed before day, band_at and in_band are overwritten, since
        // close_band() reads the last two.
        if (band_at < 0 || d != day) {
            close_band();
            day = d;
            band_at = out.size();
            in_band = 0;
            out.push_back(SectionRow{d});
        }
        ++in_band;
        const QString published = a.published_at.trimmed().isEmpty() ? MISSING_TEXT : fmt_timestamp(a.published_at);
        // The link has no column of its own; it travels with the row so that open_row() can find
        // it from a clicked index. The published text serves as the tooltip of the Time column.
        out.push_back(BoardRow{{QStringLiteral("day"), d},
                               {QStringLiteral("time"), time},
                               {QStringLiteral("published"), published},
                               {QStringLiteral("title"), a.title},
                               {QStringLiteral("symbols"), upper_tags(a)},
                               {QStringLiteral("polarity"), opt(a.polarity)},
                               {QStringLiteral("url"), a.url}});
    }
    // No later day closes the last band, so it is done here. For an empty article list band_at is
    // still -1 and this does nothing.
    close_band();
    return out;
}

// Counting happens after upper-casing, so spellings that differ only in case share one entry, and
// the held test uses that same form.
BoardEntries mention_rows(const QList<NewsArticle>& articles, const QSet<QString>& held, int limit)
{
    QMap<QString, int> counts;
    for (const NewsArticle& a : articles)
        for (const QString& t : upper_tags(a)) ++counts[t];
    BoardEntries out;
    for (const auto& [tag, n] : ranked(counts, limit))
        out.push_back(BoardRow{{QStringLiteral("symbol"), tag},
                               {QStringLiteral("count"), QString::number(n)},
                               {QStringLiteral("held"), held.contains(tag) ? QStringLiteral("held") : MISSING_TEXT}});
    return out;
}

// Links without a usable host are counted together under the missing-value text instead of being
// left out.
BoardEntries source_rows(const QList<NewsArticle>& articles, int limit)
{
    QMap<QString, int> counts;
    for (const NewsArticle& a : articles) ++counts[source_of(a.url)];
    BoardEntries out;
    for (const auto& [source, n] : ranked(counts, limit))
        out.push_back(BoardRow{{QStringLiteral("source"), source}, {QStringLiteral("count"), QString::number(n)}});
    return out;
}

// Takes all its totals in one pass over the articles. The ratios and the mean are guarded, so an
// empty list shows missing-value marks rather than dividing by zero.
StatItems news_ribbon(const QList<NewsArticle>& articles, const QSet<QString>& held, const QString& scope)
{
    QString newest, oldest;
    int tagged = 0, held_rows = 0, scored = 0;
    double tone_sum = 0;
    QSet<QString> sources;
    for (const NewsArticle& a : articles) {
        const QString day = split_published(a.published_at).first;
        if (day != MISSING_TEXT) {
            // ISO dates start with the year and have fixed width, so comparing them as text also
            // orders them in time. An empty string means no date has been seen yet.
            if (newest.isEmpty() || day > newest) newest = day;
            if (oldest.isEmpty() || day < oldest) oldest = day;
        }
        const QStringList tags = upper_tags(a);
        if (!tags.isEmpty()) ++tagged;
        if (any_held(tags, held)) ++held_rows;
        // Unscored stories stay out of both the sum and the divisor. Scores of 0.4, none and -0.2
        // give a tone of 0.10 and "2/3" scored, where counting the gap as 0 would give 0.07.
        if (a.polarity) {
            ++scored;
            tone_sum += *a.polarity;
        }
        sources.insert(source_of(a.url));
    }
    const qsizetype total = articles.size();
    const QString none = MISSING_TEXT;
    const std::optional<double> tone = scored > 0 ? std::optional<double>(tone_sum / scored) : std::nullopt;
    // An empty held set reads "no positions", which sets it apart from having positions that no
    // story mentions, shown as "0 stories".
    return {{QStringLiteral("as of"), newest.isEmpty() ? none : newest, WHITE},
            {QStringLiteral("oldest"), oldest.isEmpty() ? none : oldest, WHITE},
            {QStringLiteral("stories"), QString::number(total), WHITE},
            {QStringLiteral("scope"), scope, WHITE},
            {QStringLiteral("tagged"), total ? QStringLiteral("%1/%2").arg(tagged).arg(total) : none, WHITE},
            {QStringLiteral("held"),
             held.isEmpty() ? QStringLiteral("no positions") : count_text(held_rows, QStringLiteral("story"), QStringLiteral("stories")),
             WHITE},
            {QStringLiteral("sources"), total ? QString::number(sources.size()) : none, WHITE},
            {QStringLiteral("tone"), fmt_signed(tone, 2), tone ? sign_colour(tone) : WHITE},
            {QStringLiteral("scored"), total ? QStringLiteral("%1/%2").arg(scored).arg(total) : none, WHITE}};
}

// "EQNR.OL" is split into "EQNR" and "OL" and passed on with DES. Tags such as "AI", ".OL" or
// "EQNR." lack a part and give no command.
std::optional<QString> tag_command(const QString& tag)
{
    const qsizetype dot = tag.indexOf(QLatin1Char('.'));
    if (dot < 0) return std::nullopt;
    const QString ticker = tag.left(dot);
    const QString exchange = tag.mid(dot + 1);
    if (ticker.isEmpty() || exchange.isEmpty()) return std::nullopt;
    return format_command(ticker, exchange, QStringLiteral("DES"));
}

const QString NewsPanel::FOOTNOTE =
    QStringLiteral("the archive is ours — the server polls the firehose hourly and this panel never makes a per-ticker "
                   "provider call · stories are grouped by publication date, newest first, and the band counts the day · "
                   "a symbol you hold reads in the full accent where every other tag stays dim; the held set is your "
                   "portfolio positions, re-read every 15 minutes · Tone is the provider's own sentiment score and the "
                   "bar scales to ±1 — an archive row written before the feed scored anything reads \"—\", never 0 · "
                   "the Source block is derived from each article's URL host, because the feed carries no source field · "
                   "double-click a headline to open the story, or a Symbols cell to open that name's DES · Ctrl+E exports "
                   "the board");

const std::vector<NewsPanel::Options>& NewsPanel::FUNCTIONS()
{
    // Built once on the first call and kept, so the returned reference stays valid for callers.
    static const std::vector<Options> ALL = {{QStringLiteral("N")}, {QStringLiteral("CN")}};
    return ALL;
}

NewsPanel::NewsPanel(ApiClient& api, const Options& options, QWidget* parent) : Panel(api, parent)
{
    set_mnemonic(options.mnemonic);
    // open_row() reads this member at the time of the click, so a replacement set after
    // construction takes effect.
    opener = &StoryLink::open_in_browser;
    frame_ = begin_panel(this, options.mnemonic);
    // Pins the title to its full width so that the toolbar cannot squeeze it. refresh() repeats
    // this whenever it changes the text.
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());
    market_box_ = new QComboBox;
    market_box_->setObjectName(QStringLiteral("market_box"));
    market_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    frame_.toolbar->addWidget(toolbar_caption(QStringLiteral("market")));
    frame_.toolbar->addWidget(market_box_);
    story_ = new StoryLink(*this, frame_.toolbar);

    // The column order is relied on elsewhere: SYMBOL_COLUMN is 2 and the bar delegate below is
    // set on column 3. Moving a column means changing those numbers too.
    const ColumnSpecs columns{
        ColumnSpec{.key = QStringLiteral("time"), .title = QStringLiteral("Time"), .tooltip_key = QStringLiteral("published")},
        ColumnSpec{.key = QStringLiteral("title"), .title = QStringLiteral("Headline"),
                   .foreground = [](const QVariant&) -> QVariant { return WHITE; }},
        ColumnSpec{.key = QStringLiteral("symbols"), .title = QStringLiteral("Symbols"), .formatter = tags_text,
                   .foreground = [this](const QVariant& raw) -> QVariant {
                       // Looks at held_ when it is called rather than at a copy from construction,
                       // so it follows later position loads. One held tag is enough to light the
                       // whole cell.
                       return any_held(raw.toStringList(), held_) ? AMBER : AMBER_DIM;
                   }},
        ColumnSpec{.key = QStringLiteral("polarity"), .title = QStringLiteral("Tone"), .align = RIGHT,
                   .formatter = tone_text, .foreground = tone_colour}};
    board_model_ = new BoardModel(columns, this);
    board_model_->setObjectName(QStringLiteral("board_model"));
    // Every board is made in the widget it stays in: a widget that joins another after it was
    // styled is styled again with everything inside it.
    board_view_ = make_table_view(board_model_, {.export_panel = this, .parent = this});
    board_view_->setObjectName(QStringLiteral("board_view"));
    board_view_->setItemDelegateForColumn(3, new ValueBarDelegate(board_view_, {.maximum = 1.0}));
    // In a narrow dock the board gives way and scrolls sideways instead of pushing the rail out.
    hug_sideways(board_view_, 360);
    frame_.add_board(board_view_, 1);
    connect(board_view_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { open_row(index.row(), index.column()); });

    mention_model_ = new BoardModel({ColumnSpec{QStringLiteral("symbol"), QStringLiteral("Symbol")},
                                     ColumnSpec{.key = QStringLiteral("count"), .title = QStringLiteral("N"), .align = RIGHT},
                                     ColumnSpec{QStringLiteral("held"), QStringLiteral("Held")}},
                                    this);
    mention_model_->setObjectName(QStringLiteral("mention_model"));
    source_model_ = new BoardModel({ColumnSpec{QStringLiteral("source"), QStringLiteral("Source")},
                                    ColumnSpec{.key = QStringLiteral("count"), .title = QStringLiteral("N"), .align = RIGHT}},
                                   this);
    source_model_->setObjectName(QStringLiteral("source_model"));
    ScrollingRail rail = scrolling_rail(0, 12, this);
    QWidget* rail_content = rail.blocks->parentWidget();
    for (const auto& entry : {std::pair{QStringLiteral("Most mentioned"), mention_model_},
                              std::pair{QStringLiteral("Sources"), source_model_}}) {
        // The nested builders capture by reference, including the loop's own entry, so they rely
        // on being run before block_row() returns and must not be stored.
        rail.blocks->addWidget(block_row(rail_content, [&](QWidget* row) {
            return QList<QWidget*>{side_block(entry.first, row, [&](QWidget* host) {
                return QList<QWidget*>{make_table_view(entry.second, {.export_panel = this, .fit_height = true, .parent = host})};
            })};
        }));
    }
    // Takes up the spare height below the two blocks, which keeps them at the top of the rail.
    rail.blocks->addStretch(1);
    frame_.add_side(rail.area, 0);
    status_ = end_panel(frame_, FOOTNOTE);

    // The box is filled before its change signal is connected below, so this first filling starts
    // no request.
    populate_markets(market_box_, api.meta());
    // The member function is reached through this-> because the constructor parameter of the same
    // name hides it.
    connect(&api, &ApiClient::meta_changed, this, [this] { populate_markets(market_box_, this->api().meta()); });
    connect(market_box_, &QComboBox::currentTextChanged, this, [this] { reload(); });

    // Stories reload every 300000 ms, which is 5 minutes, and positions every 900000 ms, which is
    // 15 minutes. Separate timers let the slower one run without holding back the news.
    reload_timer_ = new QTimer(this);
    reload_timer_->setInterval(REFRESH_MS);
    connect(reload_timer_, &QTimer::timeout, this, [this] { reload(); });
    reload_timer_->start();
    held_timer_ = new QTimer(this);
    held_timer_->setInterval(HELD_MS);
    connect(held_timer_, &QTimer::timeout, this, [this] { load_held(); });
    held_timer_->start();
}

QLabel* NewsPanel::status_label() const { return status_; }

// The timers stop before the base class detaches, so neither can start another request afterwards.
void NewsPanel::detach()
{
    reload_timer_->stop();
    held_timer_->stop();
    Panel::detach();
}

// Names what the ribbon covers. A loaded security takes precedence over the market box, just as it
// does in the query that refresh() sends.
QString NewsPanel::scope() const
{
    if (security()) {
        const QString symbol = security()->symbol();
        return symbol.isEmpty() ? MISSING_TEXT : symbol;
    }
    const QString text = market_box_->currentText();
    return text.isEmpty() ? QStringLiteral("all") : text;
}

void NewsPanel::refresh()
{
    QueryParams query{{QStringLiteral("limit"), LIMIT}};
    if (security()) {
        // With a security loaded the request filters by its symbol and leaves the market out,
        // which is why the market box is disabled further down.
        query.push_back({QStringLiteral("symbols"), security()->symbol()});
        frame_.title->setText(QStringLiteral("%1 %2").arg(display_symbol(*security()), MNEMONIC()));
    } else {
        frame_.title->setText(MNEMONIC());
        const QString market = market_box_->currentText();
        // "all" and an empty box both mean no filter, so the parameter is left out instead of
        // being sent with that word.
        if (!market.isEmpty() && market != QLatin1String("all")) query.push_back({QStringLiteral("market"), market});
    }
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());
    market_box_->setEnabled(!security());
    show_status(QStringLiteral("loading…"));
    api().get(
        *this, QStringLiteral("/v1/news"), query,
        [this](const Json& answer) {
            // A malformed answer returns before articles_ is replaced, so the stories already on
            // the board stay there under the error message.
            if (!news_answer_reads(answer)) return show_status(QStringLiteral("malformed news answer"), true);
            articles_ = read_news(answer);
            render_rows();
            const qsizetype n = articles_.size();
            show_status(n == 0 ? QStringLiteral("no articles in archive")
                               : count_text(n, QStringLiteral("article"), QStringLiteral("articles")));
        },
        [this](const ApiError& e) { on_api_error(e); });
    // Positions are asked for here until a portfolio list has arrived once; after that held_timer_
    // alone renews them. If the first request fails the flag stays false, and the next refresh
    // tries again.
    if (!held_loaded_) load_held();
}

// Asks for the list of portfolios first and then for the positions of each one. The answers come
// separately, and each redraws what depends on the held set.
void NewsPanel::load_held()
{
    api().get(
        *this, QStringLiteral("/v1/portfolios"), {},
        [this](const Json& answer) {
            const PortfoliosPayload payload = read_portfolios(answer);
            QHash<qint64, QSet<QString>> next;
            // Known portfolios keep their old symbols until their new positions arrive, so the
            // marks do not vanish during a reload. New ones start empty, and those missing from
            // the list drop out.
            for (const PortfolioEntry& p : payload.portfolios) next.insert(p.id, held_by_portfolio_.value(p.id));
            held_by_portfolio_ = next;
            held_loaded_ = true;
            for (const PortfolioEntry& p : payload.portfolios) {
                const qint64 id = p.id;
                api().get(
                    *this, QStringLiteral("/v1/portfolios/%1/positions").arg(id), {},
                    [this, id](const Json& positions) {
                        // A later list may have dropped this portfolio while its positions were on
                        // the way. Without the check, operator[] below would insert it again.
                        if (!held_by_portfolio_.contains(id)) return;
                        QSet<QString> symbols;
                        for (const PositionRow& r : read_positions(positions).positions)
                            if (!r.symbol.trimmed().isEmpty()) symbols.insert(r.symbol.trimmed().toUpper());
                        held_by_portfolio_[id] = symbols;
                        recompute_held();
                    },
                    [](const ApiError&) {});
            }
            // Needed even though every positions answer does the same: an empty list sends no
            // further requests, and the symbols of dropped portfolios must still go.
            recompute_held();
        },
        [](const ApiError&) {});
}

// The union is rebuilt from nothing on each call. A symbol held in two portfolios therefore stays
// when one of them sells it and goes when both have.
void NewsPanel::recompute_held()
{
    QSet<QString> all;
    for (const QSet<QString>& s : std::as_const(held_by_portfolio_)) all.unite(s);
    held_ = all;
    render_held();
}

// The board rows and the source ranking do not use the held set, so they are set here and left
// alone when only positions change.
void NewsPanel::render_rows()
{
    board_model_->set_rows(news_rows(articles_));
    source_model_->set_rows(source_rows(articles_));
    render_held();
}

void NewsPanel::render_held()
{
    mention_model_->set_rows(mention_rows(articles_, held_));
    frame_.set_stats(news_ribbon(articles_, held_, scope()));
}

void NewsPanel::open_row(int row, int column)
{
    const std::optional<BoardRow> entry = board_model_->entry_at(row);
    // The board also holds day bands, so an index may have no story row behind it, and then there
    // is nothing to open.
    if (!entry) return;
    const QStringList tags = entry->value(QStringLiteral("symbols")).toStringList();
    // Just the first tag of the cell counts. "EQNR.OL" asks for its command, while a first tag
    // without an exchange part, such as "AI", falls through and opens the story.
    if (column == SYMBOL_COLUMN && !tags.isEmpty()) {
        const QString& first = tags.front();
        const qsizetype dot = first.indexOf(QLatin1Char('.'));
        if (dot >= 0 && dot + 1 < first.size()) {
            // A tag that fails the symbol grammar opens nothing rather than the story.
            if (const auto command = tag_command(first)) emit command_requested(*command);
            return;
        }
    }
    // The article is rebuilt from the stored link alone, so that web_url() decides what is handed
    // to the browser.
    NewsArticle a;
    a.url = entry->value(QStringLiteral("url")).toString();
    story_->open(a.web_url(), opener);
}

}  // namespace functions::news
