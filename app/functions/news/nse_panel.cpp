/*
 * Turns the typed query and its narrowing fields into one request per page, keeps the stories
 * received in articles_ and rebuilds the board from them. A new search empties that list and asks
 * for offset 0, while "more" asks for the page after offset_; both end in fetch, which raises
 * search_ so that answers to older requests are dropped. The "more" button and load_more follow
 * the same state, in_flight_ and last_page_, which must be settled before the button is enabled
 * again. A double-clicked row is opened through the link stored in the row itself.
 */
#include "functions/news/nse_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "functions/news/story_link.h"
#include "functions/news/market_combo.h"
#include "widgets/elided_label.h"
#include "core/formatters.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::news {
namespace {


// Equal minimum and maximum widths fix the field's size, so the row's spare space goes to its
// closing stretch.
QLineEdit* field(const QString& placeholder, int width)
{
    auto* edit = new QLineEdit;
    edit->setPlaceholderText(placeholder);
    edit->setMinimumWidth(width);
    edit->setMaximumWidth(width);
    return edit;
}

// Looks at the length and the two hyphens only, which is enough to hold back a half-typed
// "2026-08" while the other fields are still sent.
bool is_day(const QString& text)
{
    return text.size() == 10 && text[4] == QLatin1Char('-') && text[7] == QLatin1Char('-');
}

// A blank stamp is caught before formatting, so a story without a time shows the missing mark in
// its cell.
QString stamp_text(const QString& stamp) { return stamp.trimmed().isEmpty() ? MISSING_TEXT : fmt_timestamp(stamp); }

// Whether a page is an article list as served (see the news panel: a list whose members all
// arrived with other types is reported, not shown as blank stories).
bool page_reads(const Json& answer)
{
    // A missing or null list counts as an empty page, and so does an empty one. A filled list
    // needs one row with a title or a time as text; a single good row is enough for the page to
    // pass.
    if (!answer.is_object()) return false;
    const Json* list = wire::member(answer, "articles");
    if (!list || list->is_null()) return true;
    if (!list->is_array()) return false;
    if (list->empty()) return true;
    for (const Json& row : *list)
        if (wire::text(row, "title") || wire::text(row, "published_at")) return true;
    return false;
}

}  // namespace

// Limit and offset are sent with every page, the rest only when filled in. With the symbol "
// aapl:us " and the market "all", the request carries symbols=AAPL.US and no market at all.
QueryParams nse_params(const QString& query, const QString& from, const QString& to, const QString& symbol,
                       const QString& market, int offset)
{
    QueryParams out{{QStringLiteral("limit"), NsePanel::PAGE}, {QStringLiteral("offset"), offset}};
    if (const QString q = query.trimmed(); !q.isEmpty()) out.push_back({QStringLiteral("q"), q});
    if (const QString d = from.trimmed(); is_day(d)) out.push_back({QStringLiteral("since"), d});
    if (const QString d = to.trimmed(); is_day(d)) out.push_back({QStringLiteral("to"), d});
    // The text is not const because replace changes it in place while it is being added.
    if (QString s = symbol.trimmed().toUpper(); !s.isEmpty())
        out.push_back({QStringLiteral("symbols"), s.replace(QLatin1Char(':'), QLatin1Char('.'))});
    if (!market.isEmpty() && market != QLatin1String("all")) out.push_back({QStringLiteral("market"), market});
    return out;
}

const QString NsePanel::HINT =
    QStringLiteral("searches the terminal's own archive (firehose from 2026-08, deepening via the nightly backfill drip) — "
                   "an empty result may mean not-backfilled-yet, not never-reported");
const QString NsePanel::PROMPT = QStringLiteral("enter a query — websearch syntax (\"quoted phrases\", -exclusions)");

NsePanel::NsePanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    // Set before any row can be opened; a caller may put another function here later, since
    // open_article reads the member at the time of the click.
    opener = &StoryLink::open_in_browser;
    PanelFrame frame = begin_panel(this, QStringLiteral("NSE — News Search"));
    // The title keeps its full width, so a narrow toolbar has to take the space from the query
    // field.
    frame.title->setMinimumWidth(frame.title->sizeHint().width());
    query_ = new QLineEdit;
    query_->setObjectName(QStringLiteral("query_field"));
    query_->setPlaceholderText(QStringLiteral("query, e.g. OPEC \"rate cut\""));
    query_->setMinimumWidth(180);
    from_ = field(QStringLiteral("YYYY-MM-DD"), 90);
    from_->setObjectName(QStringLiteral("from_field"));
    to_ = field(QStringLiteral("YYYY-MM-DD"), 90);
    to_->setObjectName(QStringLiteral("to_field"));
    symbol_ = field(QStringLiteral("AAPL.US"), 90);
    symbol_->setObjectName(QStringLiteral("symbol_field"));
    market_box_ = new QComboBox;
    market_box_->setObjectName(QStringLiteral("market_box"));
    market_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* search = new QPushButton(QStringLiteral("search ▶"));
    search->setMinimumWidth(search->sizeHint().width());
    more_ = new QPushButton(QStringLiteral("more"));
    more_->setObjectName(QStringLiteral("more_button"));
    more_->setMinimumWidth(more_->sizeHint().width());
    more_->setEnabled(false);
    query_->setMinimumWidth(260);
    frame.toolbar->addWidget(query_, 1);
    frame.toolbar->addWidget(search);
    frame.toolbar->addWidget(more_);
    story_ = new StoryLink(*this, frame.toolbar);
    // The narrowing fields on a row of their own under the toolbar, so that a half-width dock
    // holds every control whole.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(8);
    for (const auto& [label, widget] : {std::pair<QString, QWidget*>{QStringLiteral("from"), from_},
                                        {QStringLiteral("to"), to_},
                                        {QStringLiteral("symbol"), symbol_},
                                        {QStringLiteral("market"), market_box_}}) {
        fields->addWidget(toolbar_caption(label));
        fields->addWidget(widget);
    }
    fields->addStretch(1);
    column->addLayout(fields);

    // The rows also carry a "url" value that has no column here; open_article reads it from the
    // row.
    model_ = new BoardModel({ColumnSpec{QStringLiteral("published"), QStringLiteral("Published")},
                             ColumnSpec{QStringLiteral("title"), QStringLiteral("Headline")},
                             ColumnSpec{QStringLiteral("symbols"), QStringLiteral("Symbols")}},
                            this);
    model_->setObjectName(QStringLiteral("board_model"));
    view_ = make_table_view(model_, {.export_panel = this});
    hug_sideways(view_, 360);
    column->addWidget(view_, 1);
    frame.add_board(body, 1);
    connect(view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) { open_article(index.row()); });
    status_ = end_panel(frame, HINT);

    // The markets are filled in from what is known now and again on each change of the metadata,
    // which may arrive after the panel was built.
    populate_markets(market_box_, api.meta());
    connect(&api, &ApiClient::meta_changed, this, [this] { populate_markets(market_box_, this->api().meta()); });
    // Return in one of the four text fields starts again from the first page. A change of market
    // sends nothing by itself; it is read by the next fetch.
    for (QLineEdit* edit : {query_, from_, to_, symbol_}) connect(edit, &QLineEdit::returnPressed, this, [this] { run_search(); });
    connect(search, &QPushButton::clicked, this, [this] { run_search(); });
    connect(more_, &QPushButton::clicked, this, [this] { load_more(); });
    // The title follows the text as it is typed, not the search last sent.
    connect(query_, &QLineEdit::textChanged, this, [this] { emit title_changed(display_title()); });
}

QLabel* NsePanel::status_label() const { return status_; }

QString NsePanel::display_title() const
{
    const QString q = query_->text().trimmed();
    return q.isEmpty() ? QStringLiteral("NSE") : QStringLiteral("NSE %1").arg(q);
}

// Without arguments the query typed earlier stays. The words go into the field before the base
// class is called, so a refresh from there reads the new query; the security is replaced by none
// because the search does not depend on it.
void NsePanel::set_context(const std::optional<SecuritySummary>&, const QStringList& arguments)
{
    if (!arguments.isEmpty()) query_->setText(arguments.join(QLatin1Char(' ')));
    Panel::set_context(std::nullopt, arguments);
}

void NsePanel::refresh()
{
    if (query_->text().trimmed().isEmpty()) {
        ++search_;  // an answer still in flight belongs to an older search
        // The dropped answer returns before it clears this flag, so it is cleared here; otherwise
        // load_more would stay blocked.
        in_flight_ = false;
        show_status(PROMPT);
        return;
    }
    run_search();
}

// All paging state goes back to the start before the request. With last_page_ at 0, a failed first
// page leaves "more" disabled.
void NsePanel::run_search()
{
    articles_.clear();
    offset_ = 0;
    last_page_ = 0;
    fetch(0);
}

// A short page means the archive has no more. With offset_ 100 and a last page of 100 stories the
// next request asks for offset 200; with a last page of 37 nothing is sent.
void NsePanel::load_more()
{
    if (in_flight_ || last_page_ < PAGE) return;
    fetch(offset_ + PAGE);
}

// The raised number is copied into both callbacks, which compare it with search_ on arrival. A
// newer search or page therefore makes this request's answer void, whether it succeeds or fails.
void NsePanel::fetch(int offset)
{
    const int search = ++search_;
    in_flight_ = true;
    more_->setEnabled(false);  // no page is asked for twice, nor skipped, while one is on its way
    show_status(QStringLiteral("searching…"));
    const QueryParams params =
        nse_params(query_->text(), from_->text(), to_->text(), symbol_->text(), market_box_->currentText(), offset);
    api().get(
        *this, QStringLiteral("/v1/news"), params,
        [this, search, offset](const Json& answer) {
            // Nothing may be touched before this test: in_flight_ and the button already belong to
            // the newer request.
            if (search != search_) return;
            in_flight_ = false;
            if (!page_reads(answer)) {
                // After a failed later page the button comes back, and since offset_ has not
                // moved, the next click asks for the same page again.
                more_->setEnabled(last_page_ >= PAGE && !articles_.isEmpty());
                return show_status(QStringLiteral("malformed news answer"), true);
            }
            const QList<NewsArticle> page = read_news(answer);
            articles_ << page;
            offset_ = offset;  // the offset rises only once its page has arrived
            last_page_ = int(page.size());
            render();
        },
        [this, search](const ApiError& e) {
            if (search != search_) return;
            in_flight_ = false;
            more_->setEnabled(last_page_ >= PAGE && !articles_.isEmpty());
            on_api_error(e);
        });
}

// Rebuilds the whole board from articles_, so the pages already shown stay above the new one.
void NsePanel::render()
{
    BoardEntries rows;
    for (const NewsArticle& a : articles_)
        rows.push_back(BoardRow{{QStringLiteral("published"), stamp_text(a.published_at)},
                                {QStringLiteral("title"), a.title},
                                {QStringLiteral("symbols"), a.symbols.join(QStringLiteral(", "))},
                                {QStringLiteral("url"), a.url}});
    model_->set_rows(rows);
    // A full page cannot tell whether more follows. With exactly 200 matches the second page still
    // enables "more"; the third comes back empty, sets last_page_ to 0 and disables it.
    const bool full = last_page_ >= PAGE;
    more_->setEnabled(full);
    if (articles_.isEmpty()) return show_status(QStringLiteral("no matches in the archive"));
    show_status(QStringLiteral("%1 matches%2").arg(articles_.size()).arg(full ? QStringLiteral(" — “more” pages further back") : QString()));
}

void NsePanel::open_article(int row)
{
    const std::optional<BoardRow> entry = model_->entry_at(row);
    if (!entry) return;
    // An article holding just the link is enough, since web_url decides from it what is handed to
    // the opener.
    NewsArticle a;
    a.url = entry->value(QStringLiteral("url")).toString();
    story_->open(a.web_url(), opener);
}

}  // namespace functions::news
