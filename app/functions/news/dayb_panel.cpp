/*
 * Builds a one-page view of the day from five independent requests: earnings, economic releases,
 * corporate actions, top news and market hours. refresh fixes the date window and starts the five
 * fetches; each answer is checked row by row and stored in parts_, or replaced by an empty list
 * plus an error text, and then asks for a render. render rebuilds all five tables, the section
 * titles and the ribbon from whatever has arrived so far. Rows carry a hidden command that
 * open_row emits on a double click. The Board value indexes the models, views, names and column
 * sets alike, so their order must agree.
 */
#include "functions/news/dayb_panel.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "shell/command/command.h"
#include "functions/news/calendar_frame.h"
#include "functions/news/cdr_panel.h"
#include "functions/news/econ_calendar_panel.h"
#include "functions/news/top_panel.h"
#include "payloads/market_payloads.h"
#include "core/palette.h"
#include "widgets/blocks.h"
#include "widgets/in_place.h"
#include "widgets/elided_label.h"
#include "widgets/export.h"
#include "core/formatters.h"
#include "widgets/rail_scroll.h"
#include "widgets/status_placement.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::news {

namespace dayb {

namespace {

// Monday first, because QDate::dayOfWeek runs from 1 for Monday to 7 for Sunday and is used less 1
// as the index.
constexpr const char* SHORT_DAYS[] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};

}  // namespace

QString day_label(const QString& value, QDate today)
{
    // The first ten characters are the ISO date, so a full timestamp works as well. Text that is
    // no date is shown unchanged instead of being hidden, and only an empty value becomes the
    // missing mark. A Friday beyond tomorrow has dayOfWeek 5, takes index 4 and reads "FRI"
    // followed by its date.
    const QDate d = QDate::fromString(value.left(10), Qt::ISODate);
    if (!d.isValid()) return value.isEmpty() ? MISSING_TEXT : value;
    if (d == today) return QStringLiteral("TODAY");
    if (d == today.addDays(1)) return QStringLiteral("TOMORROW");
    return QString::fromLatin1(SHORT_DAYS[d.dayOfWeek() - 1]) + QLatin1Char(' ') + d.toString(Qt::ISODate);
}

QString timing_label(const QString& timing)
{
    // Only the start of the text is compared, ignoring case, so "Before market open" gives BMO.
    // Wording that fits neither case is returned exactly as it came.
    const QString t = timing.trimmed().toLower();
    if (t.startsWith(QLatin1String("before"))) return QStringLiteral("BMO");
    if (t.startsWith(QLatin1String("after"))) return QStringLiteral("AMC");
    if (t.isEmpty()) return MISSING_TEXT;
    return timing;
}

std::optional<QString> news_command(const QString& tag, bool has_security)
{
    // Splits at the last dot, because a ticker may contain dots itself: "ABC.D.XY" gives ticker
    // "ABC.D" and exchange "XY". A tag without a dot, or one not tied to a security, gets no
    // command.
    const qsizetype dot = tag.lastIndexOf(QLatin1Char('.'));
    if (!has_security || dot < 0) return std::nullopt;
    return format_command(tag.left(dot), tag.mid(dot + 1), QStringLiteral("CN"));
}

QString today_note(const Json& market, QDate today)
{
    const QString day = today.toString(Qt::ISODate);
    // Finds the first entry under `key` dated today and returns its text, or nothing if no entry
    // matches. The prefix test on the date also accepts a date followed by a time.
    const auto note = [&](const char* key, const QString& kind) -> std::optional<QString> {
        for (const Json& entry : wire::list(market, key)) {
            if (!wire::text_or_empty(entry, "date").startsWith(day)) continue;
            QString text = kind + QStringLiteral(" · ") + wire::text_or_empty(entry, "name");
            // Strips blanks and separators from both ends, so an entry without a name reads
            // "holiday" and not "holiday · ". Dots inside the text stay.
            static const QRegularExpression ends(QStringLiteral("^[\\s·]+|[\\s·]+$"));
            return text.remove(ends);
        }
        return std::nullopt;
    };
    // A holiday takes precedence over an early close listed for the same day.
    if (const auto holiday = note("holidays", QStringLiteral("holiday"))) return *holiday;
    if (const auto early = note("early_closes", QStringLiteral("early close"))) return *early;
    return MISSING_TEXT;
}

}  // namespace dayb

namespace {

struct Horizon {
    const char* label;
    int days;
};
// `days` is added to today to get the last date, and both ends belong to the window: 2D adds 1 for
// two dates and 1W adds 6 for seven.
constexpr Horizon HORIZONS[] = {{"TODAY", 0}, {"2D", 1}, {"1W", 6}};

const QString FOOTNOTE = QStringLiteral(
    "one dated slice of five boards that already exist — EVTS, ECO, CACS, TOP and CDR — over five stored reads and no "
    "provider quota; double-click any row to open the full function it came from · earnings and ex-dates are your "
    "*watchlist* names: the event calendars filter by watchlist membership and cannot filter by position, so PORT "
    "remains the holdings view · a report with no BMO/AMC slot says so rather than reading as one you can plan around "
    "· a release with no actual has not printed: the feed carries no status field, so an empty cell is the only "
    "honest signal and a stamp in the past does not mean a number arrived · Surp carries the release's own unit, so a "
    "payrolls beat and a CPI beat do not compare down the column · the ex-dividend calendar is the *announcement* "
    "feed, which carries dates for dividends and ratios for splits — an amount is shown only where the announcement "
    "had one · market state is computed from each venue's own trading calendar; a venue whose calendar has not been "
    "fetched reads unknown rather than closed · releases are not filtered by country on purpose — a US CPI print "
    "moves an Oslo watchlist");

constexpr const char* FULL_DAYS[] = {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"};

QVariant fixed(const QString& colour) { return colour; }

ColumnSpec col(const char* key, const char* title, bool right = false, const QString& colour = {})
{
    ColumnSpec c{QString::fromLatin1(key), QString::fromUtf8(title)};
    if (right) c.align = QStringLiteral("right");
    // The colour is captured by value because the function is kept in the column and runs long
    // after `colour` has gone. Without a colour the column keeps its default foreground.
    if (!colour.isEmpty()) c.foreground = [colour](const QVariant&) { return fixed(colour); };
    return c;
}

// A code that may follow a mnemonic as its argument (a country, an exchange).
bool plain_code(const QString& code)
{
    // No blanks are allowed, so a code from the feed cannot add further words to the command it is
    // appended to. Lower-case codes and those above 16 characters fail too.
    static const QRegularExpression pattern(QStringLiteral("^[A-Z0-9\\-]{1,16}$"));
    return pattern.match(code).hasMatch() && is_symbol_word(code);
}

QString ticker_cell(const Json& row)
{
    const QString ticker = wire::text_or_empty(row, "ticker");
    const QString exchange = wire::text_or_empty(row, "exchange");
    if (ticker.isEmpty() && exchange.isEmpty()) return MISSING_TEXT;
    if (exchange.isEmpty()) return ticker;
    return ticker + QLatin1Char(':') + exchange;
}

QVariant ticker_command(const Json& row, const char* mnemonic)
{
    const QString ticker = wire::text_or_empty(row, "ticker");
    const QString exchange = wire::text_or_empty(row, "exchange");
    // A command needs both halves of the symbol, although ticker_cell still shows a ticker that
    // has no exchange.
    if (ticker.isEmpty() || exchange.isEmpty()) return {};
    const auto command = format_command(ticker, exchange, QString::fromLatin1(mnemonic));
    return command ? QVariant(*command) : QVariant();
}

bool figure_or_null(const Json& row, const char* key)
{
    // Figures may arrive as numbers or as text, so both pass; a boolean, list or object does not.
    const Json* m = wire::member(row, key);
    return !m || m->is_null() || m->is_number() || m->is_string();
}

// Whether a part's row has the member types its board reads.
bool row_well_formed(const QString& part, const Json& row)
{
    // Tested first because the checks below read members of the row. The part names are those
    // refresh passes to fetch. "hours" has no test of its own and is what remains at the end, so a
    // new part needs its own branch or it is checked as a market.
    if (!row.is_object()) return false;
    if (part == QLatin1String("econ")) return eco::well_formed(row);
    if (part == QLatin1String("earnings"))
        return texts_or_null(row, {"ticker", "exchange", "name", "report_date", "timing", "fiscal_period"});
    if (part == QLatin1String("actions"))
        return texts_or_null(row, {"ticker", "exchange", "type", "ex_date", "currency"}) && figure_or_null(row, "amount") &&
               figure_or_null(row, "ratio");
    if (part == QLatin1String("news")) {
        // The id must be a whole number: one written as 12.0 is a float in JSON terms and fails.
        const Json* id = wire::member(row, "security_id");
        return texts_or_null(row, {"symbol", "latest_headline"}) && figure_or_null(row, "avg_polarity") &&
               (!id || id->is_null() || id->is_number_integer());
    }
    const Json* open = wire::member(row, "is_open");
    return texts_or_null(row, {"exchange"}) && (!open || open->is_null() || open->is_boolean());
}

QString pol_text(const QVariant& raw) { return fmt_signed(raw, 2); }

QVariant pol_colour(const QVariant& raw)
{
    const std::optional<double> v = to_float(raw);
    if (!v) return MUTED;
    // Zero counts as positive and is green; only a value that cannot be read as a number is muted.
    return *v >= 0 ? UP_GREEN : DOWN_RED;
}

}  // namespace

DaybPanel::DaybPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    // Set before the buttons are made, since the group is created with this label checked.
    horizon_ = QString::fromLatin1(HORIZONS[0].label);
    first_ = last_ = app_clock::today();
    frame_ = begin_panel(this, QStringLiteral("DAYB — Today"));
    // Keeps the title from being squeezed below its full text when the toolbar gets narrow.
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());
    QStringList labels;
    for (const Horizon& h : HORIZONS) labels << QString::fromLatin1(h.label);
    auto [group, buttons] = make_button_group(this, labels, {.checked = horizon_, .keep_text = true});
    horizons_ = group;
    horizons_->setObjectName(QStringLiteral("horizon_group"));
    eco::keep_checked_labels_whole(buttons);
    for (ElidedButton* b : buttons) frame_.toolbar->addWidget(b);
    auto* reload_button = ::reload_button(this);
    frame_.toolbar->addWidget(reload_button);

    // The order is earnings, releases, actions, news, hours, and must match the Board values,
    // BOARD_NAMES and the `rows` array in render. A column's key is the name under which render
    // stores the cell; a key that differs between the two leaves the column without data.
    const ColumnSpecs columns[5] = {
        {col("ticker", "Ticker"), col("name", "Name", false, DIM_TEXT), col("day", "Day", false, WHITE),
         col("timing", "When"), col("period", "Period", false, MUTED)},
        eco::release_columns(),
        {col("ticker", "Ticker"), col("type", "Type"), col("day", "Ex-date", false, WHITE),
         col("amount", "Amount", true), col("currency", "CCY", false, MUTED), col("ratio", "Ratio", true)},
        {col("symbol", "Symbol"), col("count", "N", true),
         ColumnSpec{.key = QStringLiteral("polarity"), .title = QStringLiteral("Pol"), .align = QStringLiteral("right"),
                    .formatter = pol_text, .foreground = pol_colour},
         col("headline", "Latest", false, DIM_TEXT)},
        {col("exchange", "Mkt"), col("state", "State"), col("hours", "Local hours", false, DIM_TEXT),
         col("note", "Today", false, MUTED)},
    };
    for (int b = 0; b < 5; ++b) {
        models_[b] = new BoardModel(columns[b], this);
        models_[b]->setObjectName(QString::fromLatin1(BOARD_NAMES[b]) + QStringLiteral("_model"));
    }
    // Every board is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    const auto make_view = [this](int b, QWidget* host) {
        // Economic releases are the one table not fitted to its rows: it takes the spare height of
        // the left column through its stretch factor below, while the two boxes above it get none.
        views_[b] = make_table_view(models_[b], {.export_panel = this, .fit_height = b != Econ, .parent = host});
        views_[b]->setObjectName(QString::fromLatin1(BOARD_NAMES[b]) + QStringLiteral("_view"));
        // `b` is captured by value, so each view reports its own board after the loop or call that
        // made it has ended.
        connect(views_[b], &QAbstractItemView::doubleClicked, this,
                [this, b](const QModelIndex& index) { open_row(Board(b), index.row()); });
        return views_[b];
    };

    auto* left = new QWidget(this);
    auto* stack = new QVBoxLayout(left);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    frame_.add_board(left, 1);
    const auto board_box = [&](Board b, const QString& title) {
        // The box creates its view through this callback, which hands make_view the box as host.
        // Everything after it that touches views_ relies on the callback having run.
        return section_box(title, left, [&](QWidget* box) { return make_view(b, box); }, {.align_left = true});
    };
    earnings_box_ = board_box(Earnings, QStringLiteral("Earnings — watchlist"));
    actions_box_ = board_box(Actions, QStringLiteral("Ex-dividends & splits — watchlist"));
    econ_box_ = board_box(Econ, QStringLiteral("Economic releases"));
    earnings_box_->setObjectName(QStringLiteral("earnings_box"));
    actions_box_->setObjectName(QStringLiteral("actions_box"));
    econ_box_->setObjectName(QStringLiteral("econ_box"));
    stack->addWidget(earnings_box_);
    stack->addWidget(actions_box_);
    stack->addWidget(econ_box_, 1);

    // The rail scrolls (both ways) rather than clip a table when the dock is narrow or short.
    RailScroll* rail_area = frame_.add_rail_area();
    auto* rail = new QWidget(rail_area->viewport());
    auto* rail_layout = new QVBoxLayout(rail);
    rail_layout->setContentsMargins(0, 0, 0, 0);
    rail_layout->setSpacing(12);
    const auto rail_block = [&](Board b, const QString& title) {
        return block_row(rail, [&](QWidget* row) {
            return QList<QWidget*>{side_block(title, row, [&](QWidget* host) { return QList<QWidget*>{make_view(b, host)}; })};
        });
    };
    rail_layout->addWidget(rail_block(News, QStringLiteral("Top news %1h").arg(NEWS_HOURS)));
    rail_layout->addWidget(rail_block(Hours, QStringLiteral("Market hours")));
    rail_layout->addStretch(1);
    rail_area->set_content(rail);
    status_ = end_panel(frame_, FOOTNOTE);
    keep_status_whole(this, frame_.outer, frame_.toolbar, status_);
    frame_.ribbon()->set_min_cell_chars(13);  // keys such as "watchlist earnings" stay whole

    // buttonClicked comes from clicks and not from setChecked, so set_context can preselect a
    // button without starting a reload of its own.
    connect(horizons_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* button) {
        horizon_ = button->text();
        reload();
    });
    timer_ = new QTimer(this);
    timer_->setInterval(REFRESH_MS);
    connect(timer_, &QTimer::timeout, this, [this] { reload(); });
    timer_->start();
}

QLabel* DaybPanel::status_label() const { return status_; }

void DaybPanel::set_context(const std::optional<SecuritySummary>&, const QStringList& arguments)
{
    // A horizon word preselects its button; anything else opens on today.
    horizon_ = QString::fromLatin1(HORIZONS[0].label);
    if (!arguments.isEmpty())
        for (const Horizon& h : HORIZONS)
            if (arguments.front().trimmed().toUpper() == QLatin1String(h.label)) horizon_ = QString::fromLatin1(h.label);
    // Brings the buttons in line with horizon_, which refresh and the ribbon read; the checked
    // button alone decides nothing.
    for (QAbstractButton* b : horizons_->buttons())
        if (b->text() == horizon_) b->setChecked(true);
    Panel::set_context(std::nullopt, arguments);
}

void DaybPanel::refresh()
{
    // Stays 0 for a label not in the table, which means today only. With 1W it is 6, and the
    // window ends six days after first_.
    int days = 0;
    for (const Horizon& h : HORIZONS)
        if (horizon_ == QLatin1String(h.label)) days = h.days;
    first_ = app_clock::today();
    last_ = first_.addDays(days);
    // Answers and errors of the previous round go together, so the status line does not mix
    // rounds. Nothing is drawn here, and the tables keep their old rows until the next render.
    parts_.clear();
    errors_.clear();
    show_status(QStringLiteral("loading…"));
    const QString from = first_.toString(Qt::ISODate);
    const QString to = last_.toString(Qt::ISODate);
    const QueryParams window{{QStringLiteral("from"), from}, {QStringLiteral("to"), to}, {QStringLiteral("limit"), LIMIT}};
    // A copy, so that only earnings and actions are limited to the watchlist; releases and market
    // hours use the plain window.
    QueryParams watchlist = window;
    watchlist.push_back({QStringLiteral("watchlist_only"), QStringLiteral("true")});
    fetch(QStringLiteral("earnings"), QStringLiteral("/v1/events/earnings"), watchlist, "events");
    fetch(QStringLiteral("econ"), QStringLiteral("/v1/events/economic"), window, "events");
    fetch(QStringLiteral("actions"), QStringLiteral("/v1/events/actions"), watchlist, "events");
    // News looks back a fixed number of hours and takes no dates, so changing the horizon leaves
    // this request the same.
    fetch(QStringLiteral("news"), QStringLiteral("/v1/news/top"),
          {{QStringLiteral("hours"), NEWS_HOURS}, {QStringLiteral("limit"), NEWS_ROWS}}, "top");
    fetch(QStringLiteral("hours"), QStringLiteral("/v1/markets/calendar"), window, "markets");
}

void DaybPanel::fetch(const QString& part, const QString& path, const QueryParams& params, const char* key)
{
    last_params_[part] = params;
    api().get(
        *this, path, params,
        [this, part, key](const Json& answer) {
            // A missing or null list is accepted as a part without rows. An answer that is no
            // object, or a list member of another type, fails the part.
            const Json* list = wire::member(answer, key);
            bool malformed = !answer.is_object() || (list && !list->is_null() && !list->is_array());
            // One bad row fails the whole part, because dropping it silently would make the counts
            // in the titles and the status line look complete.
            if (!malformed)
                for (const Json& row : wire::list(answer, key))
                    if (!row_well_formed(part, row)) malformed = true;
            if (malformed) return part_failed(part, QStringLiteral("malformed answer"));
            landed(part, wire::list(answer, key));
        },
        [this, part](const ApiError& error) { part_failed(part, error.text()); });
}

void DaybPanel::landed(const QString& part, const Json& list)
{
    // Stores its own copy of the list, since `list` belongs to the answer being handled.
    parts_[part] = std::make_shared<const Json>(list);
    schedule_render();
}

void DaybPanel::part_failed(const QString& part, const QString& error)
{
    const QString prefix = part + QStringLiteral(": ");
    // Keeps only the first error of each part. The colon belongs to the prefix, so one part's name
    // cannot match the beginning of a longer one.
    if (std::none_of(errors_.begin(), errors_.end(), [&](const QString& e) { return e.startsWith(prefix); }))
        errors_ << prefix + error;
    // An empty list gives the failed part an entry in parts_ like any part that has landed, and
    // its table is drawn empty next to the others.
    parts_[part] = std::make_shared<const Json>(Json::array());
    schedule_render();
}

void DaybPanel::schedule_render()
{
    // The last part draws at once; parts that land together before it are drawn in one pass
    // (every board, hug and the ribbon) instead of one pass each.
    render_turn_.request(settled());
}

void DaybPanel::render()
{
    // Day names are worked out from the clock at drawing time, while first_ and last_ keep the
    // dates that were requested.
    const QDate today = app_clock::today();
    // Static because `part` returns a reference, which must stay valid after the lambda returns. A
    // part that has not landed is drawn as empty.
    static const Json EMPTY = Json::array();
    const auto part = [&](const char* name) -> const Json& {
        const auto it = parts_.constFind(QString::fromLatin1(name));
        return it == parts_.constEnd() ? EMPTY : **it;
    };

    BoardEntries earnings;
    for (const Json& e : part("earnings"))
        earnings.push_back(BoardRow{{QStringLiteral("ticker"), ticker_cell(e)},
                                    {QStringLiteral("name"), wire::text_or_empty(e, "name")},
                                    {QStringLiteral("day"), dayb::day_label(wire::text_or_empty(e, "report_date"), today)},
                                    {QStringLiteral("timing"), dayb::timing_label(wire::text_or_empty(e, "timing"))},
                                    {QStringLiteral("period"), wire::text_or_empty(e, "fiscal_period")},
                                    {QStringLiteral("command"), ticker_command(e, "ERN")}});

    BoardEntries econ;
    int printed = 0;
    // The reader expects a whole answer, so the stored list is wrapped again under the key it came
    // with. The news part below is treated the same way.
    const Json econ_answer = Json{{"events", part("econ")}};
    for (const EconomicEvent& e : read_economic_events(econ_answer)) {
        eco::ReleaseStamp stamp = eco::split_ts(e.ts, today);
        // Without a usable instant the clock time is cut from the text itself: characters 11 to 15
        // of "YYYY-MM-DDTHH:MM" are the "HH:MM". A text holding only a date has nothing there and
        // gets the missing mark.
        if (!stamp.instant) {
            const QString hm = e.ts.mid(11, 5);
            stamp.time = hm.isEmpty() ? MISSING_TEXT : hm;
        }
        BoardRow row = eco::release_row(e, stamp);
        QString command = QStringLiteral("ECO");
        // A release without a country opens plain ECO, one with a usable code opens ECO for that
        // country, and a code that plain_code refuses leaves the row without a command.
        if (!e.country.isEmpty()) command = plain_code(e.country) ? command + QLatin1Char(' ') + e.country : QString();
        if (!command.isEmpty()) row.set(QStringLiteral("command"), command);
        econ.push_back(row);
        // Counts releases that have come out, for the "printed" figure in the ribbon.
        if (eco::released(e)) ++printed;
    }

    BoardEntries actions;
    for (const Json& e : part("actions")) {
        // Passed on as raw JSON because the ratio may be a number or text; only an absent member
        // is replaced by the missing mark here.
        const Json* ratio = wire::member(e, "ratio");
        actions.push_back(BoardRow{{QStringLiteral("ticker"), ticker_cell(e)},
                                   {QStringLiteral("type"), wire::text_or_empty(e, "type")},
                                   {QStringLiteral("day"), dayb::day_label(wire::text_or_empty(e, "ex_date"), today)},
                                   {QStringLiteral("amount"), fmt_price(wire::number(e, "amount"))},
                                   {QStringLiteral("currency"), wire::text_or_empty(e, "currency")},
                                   {QStringLiteral("ratio"), ratio ? fmt_split_ratio(*ratio) : MISSING_TEXT},
                                   {QStringLiteral("command"), ticker_command(e, "DVD")}});
    }

    BoardEntries news;
    const TopNewsPayload top = read_top_news(Json{{"top", part("news")}});
    for (const TopNewsEntry& t : top.top) {
        // Absent figures stay empty variants. Turned into 0, a missing polarity would be painted
        // green by pol_colour.
        BoardRow row{{QStringLiteral("symbol"), t.symbol},
                     {QStringLiteral("count"), t.count ? QVariant(*t.count) : QVariant()},
                     {QStringLiteral("polarity"), t.avg_polarity ? QVariant(*t.avg_polarity) : QVariant()},
                     {QStringLiteral("headline"), t.latest_headline}};
        if (const auto command = dayb::news_command(t.symbol, t.security_id.has_value()))
            row.set(QStringLiteral("command"), *command);
        news.push_back(row);
    }

    BoardEntries hours;
    // `known` counts venues whose state the answer gives, so three open venues, one closed and one
    // without a state read "3 of 4".
    int open = 0, known = 0, holidays = 0;
    const QString today_text = today.toString(Qt::ISODate);
    for (const Json& m : part("hours")) {
        const std::optional<bool> is_open = wire::boolean(m, "is_open");
        if (is_open) ++known;
        if (is_open == true) ++open;
        for (const Json& h : wire::list(m, "holidays"))
            if (wire::text_or_empty(h, "date").startsWith(today_text)) {
                ++holidays;
                // Counts the venue once, even if it lists two entries for today.
                break;
            }
        const QString exchange = wire::text_or_empty(m, "exchange");
        BoardRow row{{QStringLiteral("exchange"), exchange},
                     {QStringLiteral("state"), !is_open ? QStringLiteral("unknown")
                                                        : (*is_open ? QStringLiteral("open") : QStringLiteral("closed"))},
                     {QStringLiteral("hours"), cdr_hours_text(m)},
                     {QStringLiteral("note"), dayb::today_note(m, today)}};
        QString command = QStringLiteral("CDR");
        // Same rule as for releases: no code opens CDR unfiltered, and an unusable code sets no
        // command.
        if (!exchange.isEmpty()) command = plain_code(exchange) ? command + QLatin1Char(' ') + exchange : QString();
        if (!command.isEmpty()) row.set(QStringLiteral("command"), command);
        hours.push_back(row);
    }

    // Must stay in the order of the Board values, or a table receives another board's rows.
    const BoardEntries* rows[5] = {&earnings, &econ, &actions, &news, &hours};
    for (int b = 0; b < 5; ++b) {
        models_[b]->set_rows(*rows[b]);
        // Widths are fitted once the new rows are in. The operation may be empty, hence the test.
        if (const HugOperation hug = hug_columns(views_[b])) hug();
    }
    // The titles count the rows just built, so they agree with the tables beneath them.
    earnings_box_->set_title(QStringLiteral("Earnings — watchlist (%1)").arg(earnings.size()));
    econ_box_->set_title(QStringLiteral("Economic releases (%1)").arg(econ.size()));
    actions_box_->set_title(QStringLiteral("Ex-dividends & splits — watchlist (%1)").arg(actions.size()));

    // Date, weekday and end date describe the requested window, not the moment of drawing. The
    // open count is green as soon as one venue is open.
    frame_.set_stats({{QStringLiteral("date"), first_.toString(Qt::ISODate)},
                      {QStringLiteral("weekday"), QString::fromLatin1(FULL_DAYS[first_.dayOfWeek() - 1])},
                      {QStringLiteral("horizon"), horizon_},
                      {QStringLiteral("through"), last_.toString(Qt::ISODate)},
                      {QStringLiteral("markets open"), QStringLiteral("%1 of %2").arg(open).arg(known),
                       open > 0 ? UP_GREEN : AMBER_DIM},
                      {QStringLiteral("holidays today"), holidays},
                      {QStringLiteral("watchlist earnings"), int(earnings.size())},
                      {QStringLiteral("releases"), QStringLiteral("%1 of %2 printed").arg(printed).arg(econ.size())},
                      {QStringLiteral("ex-dates"), int(actions.size())}});
    render_status();
}

void DaybPanel::render_status()
{
    QStringList pieces;
    // Gives 0 both for a part that has not landed and for one that failed; the error text added
    // below tells a failure from a quiet day.
    const auto count = [&](const char* name) {
        const auto it = parts_.constFind(QString::fromLatin1(name));
        return it == parts_.constEnd() ? 0 : int((*it)->size());
    };
    if (!settled()) {
        pieces << QStringLiteral("loading…");
    } else {
        // Only the three dated parts decide whether the window is empty; news and market hours do
        // not enter into it.
        const int e = count("earnings"), r = count("econ"), a = count("actions");
        if (e == 0 && r == 0 && a == 0)
            pieces << QStringLiteral("nothing dated in %1 — no watchlist earnings, releases or ex-dates").arg(horizon_.toLower());
        else
            pieces << QStringLiteral("%1 earnings · %2 releases · %3 ex-dates").arg(e).arg(r).arg(a);
    }
    // Errors follow the loading text as well as the counts, so a failure shows while other parts
    // are still on their way.
    pieces << errors_;
    show_status(pieces.join(QStringLiteral(" · ")), !errors_.isEmpty());
}

std::optional<QString> DaybPanel::export_content() const
{
    // Exports one table, the first with rows in this order, so releases win over earnings when
    // both have some. Market hours are not among the candidates, and with the other four empty
    // there is nothing to export.
    for (Board b : {Econ, Earnings, Actions, News})
        if (models_[b]->rowCount() > 0) return table_to_csv(*models_[b]);
    return std::nullopt;
}

void DaybPanel::open_row(Board board, int row)
{
    const QString command = models_[board]->command_at(row);
    // Rows for which render found no valid command do nothing on a double click.
    if (!command.isEmpty()) emit command_requested(command);
}

void DaybPanel::detach()
{
    // The panel owns the timer and would keep reloading after being detached if it were left
    // running.
    timer_->stop();
    Panel::detach();
}

}  // namespace functions::news
