/*
 * Shows the stored market breadth of one scope as a cumulative line, a session table, a ribbon
 * and, for a single exchange, two rails of new highs and lows. refresh() reads the scope list,
 * accept_scopes() fills the box from it, and read_history() then requests the history and the rail
 * lists. The number in read_ marks a read, so that answers to an earlier one are dropped, and
 * pending_ holds the status line back until the current read is complete. The free functions build
 * requests, rows, cells and text without touching the panel.
 */
#include "functions/markets/brdt_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/api_client.h"
#include "shell/command/command.h"
#include "functions/markets/market_wire.h"
#include "core/palette.h"
#include "widgets/status_placement.h"
#include "widgets/blocks.h"
#include "widgets/combo_sizing.h"
#include "widgets/in_place.h"
#include "widgets/export.h"
#include "core/formatters.h"
#include "widgets/multi_line_chart.h"
#include "widgets/rail_scroll.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"

namespace functions::markets {
namespace {

const QString SEP = QStringLiteral(" · ");
const QString RIGHT = QStringLiteral("right");
const QString ALL = QStringLiteral("ALL");
// breadth_scope_entries() puts this on an index code and breadth_scope_of() cuts it off again, so
// both have to use the same text.
const QString INDEX_SUFFIX = QStringLiteral(" (index)");
// These two words are compared with the kind in the scope list and sent back as the `kind`
// parameter of the history request.
const QString EXCHANGE = QStringLiteral("exchange");
const QString INDEX = QStringLiteral("index");

// A missing figure becomes an invalid variant and not 0, because a session with no decliners is
// different from one without the count.
QVariant opt(const std::optional<qint64>& v) { return v ? QVariant(*v) : QVariant(); }
QVariant opt(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }
QVariant muted(const QVariant&) { return MUTED; }
// The neutral value itself already counts as red. A missing reading gives an empty string, meaning
// no colour.
QString trin_colour(const std::optional<double>& v) { return !v ? QString() : *v < TRIN_NEUTRAL ? UP_GREEN : DOWN_RED; }

// The keys must match those brdt_rows() sets. Net has to stay at index 4, where the constructor
// puts the bar delegate.
ColumnSpecs board_columns()
{
    const auto abbrev = [](const QVariant& raw) { return fmt_abbrev(raw); };
    const auto share = [](const QVariant& raw) { return fmt_pct_direct(raw, 0); };
    return {ColumnSpec{QStringLiteral("date"), QStringLiteral("Date")},
            ColumnSpec{.key = QStringLiteral("advancing"), .title = QStringLiteral("Adv"), .align = RIGHT},
            ColumnSpec{.key = QStringLiteral("declining"), .title = QStringLiteral("Dec"), .align = RIGHT},
            ColumnSpec{.key = QStringLiteral("unchanged"), .title = QStringLiteral("Unch"), .align = RIGHT, .foreground = muted},
            ColumnSpec{.key = QStringLiteral("net_advances"), .title = QStringLiteral("Net"), .align = RIGHT, .updown = true},
            ColumnSpec{.key = QStringLiteral("ad_line"), .title = QStringLiteral("A/D line"), .align = RIGHT, .fence = true},
            ColumnSpec{.key = QStringLiteral("advancing_volume"), .title = QStringLiteral("Up vol"), .align = RIGHT,
                       .formatter = abbrev},
            ColumnSpec{.key = QStringLiteral("declining_volume"), .title = QStringLiteral("Down vol"), .align = RIGHT,
                       .formatter = abbrev},
            ColumnSpec{.key = QStringLiteral("trin"), .title = QStringLiteral("TRIN"), .align = RIGHT,
                       .formatter = [](const QVariant& raw) { return fmt_number(raw, 2, false); },
                       .foreground = [](const QVariant& raw) -> QVariant {
                           // The cell wants a variant, so the empty string is turned into an
                           // invalid one and isn't passed on as a colour name.
                           const QString c = trin_colour(to_float(raw));
                           return c.isEmpty() ? QVariant() : QVariant(c);
                       },
                       .fence = true},
            ColumnSpec{.key = QStringLiteral("new_high_52w"), .title = QStringLiteral("52w Hi"), .align = RIGHT},
            ColumnSpec{.key = QStringLiteral("new_low_52w"), .title = QStringLiteral("52w Lo"), .align = RIGHT},
            ColumnSpec{.key = QStringLiteral("pct_above_sma50"), .title = QStringLiteral("%>50d"), .align = RIGHT,
                       .formatter = share},
            ColumnSpec{.key = QStringLiteral("pct_above_sma200"), .title = QStringLiteral("%>200d"), .align = RIGHT,
                       .formatter = share},
            ColumnSpec{.key = QStringLiteral("with_sma200"), .title = QStringLiteral("Base"), .align = RIGHT,
                       .foreground = muted}};
}

// Both rails share these columns and the key `other_end`; the title alone says which end of the
// range it holds. That lets brdt_rail_rows() fill either list in the same way.
ColumnSpecs rail_columns(const QString& last_title)
{
    return {ColumnSpec{QStringLiteral("ticker"), QStringLiteral("Ticker")},
            ColumnSpec{QStringLiteral("name"), QStringLiteral("Name")},
            ColumnSpec{.key = QStringLiteral("last"), .title = QStringLiteral("Last USD"), .align = RIGHT,
                       .formatter = [](const QVariant& raw) { return fmt_price(raw); }},
            ColumnSpec{.key = QStringLiteral("other_end"), .title = last_title, .align = RIGHT,
                       .formatter = [](const QVariant& raw) { return fmt_signed_pct(raw, 2); }}};
}

// The box is made without a parent and receives one when the caller adds it to the toolbar.
QComboBox* combo(const QStringList& items)
{
    auto* box = new QComboBox;
    box->addItems(items);
    // Follows its items' widths from their first change on, without building its pop-up now.
    adjust_to_contents(box);
    return box;
}

}  // namespace

// Spans are counted in trading days, 21 to a month: 3 months are 63, 6 are 126 and a year is 252.
// The labels fill the range box and are looked up again in read_history().
const QList<std::pair<QString, int>>& BREADTH_RANGES()
{
    static const QList<std::pair<QString, int>> ranges{
        {QStringLiteral("3M"), 63}, {QStringLiteral("6M"), 126}, {QStringLiteral("1Y"), 252}, {QStringLiteral("2Y"), 504}};
    return ranges;
}

// Exchanges come first and indices after them, each group sorted. ALL, XB and XA with the index IX
// become ALL, XA, XB, "IX (index)".
QStringList breadth_scope_entries(const QList<BreadthScope>& scopes)
{
    QStringList exchanges, indices;
    for (const BreadthScope& s : scopes) {
        // Anything that isn't marked as an index is filed as an exchange. Duplicates are dropped
        // within a group only, so a code used by both an exchange and an index keeps two entries,
        // told apart by the suffix.
        QStringList& list = s.kind == INDEX ? indices : exchanges;
        if (!list.contains(s.code)) list << s.code;
    }
    std::sort(exchanges.begin(), exchanges.end());
    std::sort(indices.begin(), indices.end());
    // Sorting would leave ALL somewhere among the codes. It is moved to the front, but only when
    // the list had it, so no scope is offered that the server didn't name.
    if (exchanges.removeAll(ALL) > 0) exchanges.prepend(ALL);
    for (const QString& code : std::as_const(indices)) exchanges << code + INDEX_SUFFIX;
    return exchanges;
}

// The reverse of the labelling above: "IX (index)" gives index and IX, while "XA" gives exchange
// and XA. ALL comes out as an exchange too, which read_history() has to tell apart.
std::pair<QString, QString> breadth_scope_of(const QString& entry)
{
    if (entry.endsWith(INDEX_SUFFIX)) return {INDEX, entry.chopped(INDEX_SUFFIX.size())};
    return {EXCHANGE, entry};
}

BoardEntries brdt_rows(const BreadthPayload& answer)
{
    BoardEntries out;
    // Runs backwards, so the payload's last row, which is also the one the ribbon shows, becomes
    // the first row of the table.
    for (auto it = answer.rows.crbegin(); it != answer.rows.crend(); ++it) {
        const BreadthRow& r = *it;
        out.push_back(BoardRow{{QStringLiteral("date"), r.date},
                               {QStringLiteral("advancing"), opt(r.advancing)},
                               {QStringLiteral("declining"), opt(r.declining)},
                               {QStringLiteral("unchanged"), opt(r.unchanged)},
                               {QStringLiteral("net_advances"), opt(r.net_advances)},
                               {QStringLiteral("ad_line"), opt(r.ad_line)},
                               {QStringLiteral("advancing_volume"), opt(r.advancing_volume)},
                               {QStringLiteral("declining_volume"), opt(r.declining_volume)},
                               {QStringLiteral("trin"), opt(r.trin)},
                               {QStringLiteral("new_high_52w"), opt(r.new_high_52w)},
                               {QStringLiteral("new_low_52w"), opt(r.new_low_52w)},
                               {QStringLiteral("pct_above_sma50"), opt(r.pct_above_sma50)},
                               {QStringLiteral("pct_above_sma200"), opt(r.pct_above_sma200)},
                               {QStringLiteral("with_sma200"), opt(r.with_sma200)}});
    }
    return out;
}

// Gives ten cells with or without data: the scope, eight figures of the last session and the start
// of the archive.
StatItems brdt_ribbon(const BreadthPayload* answer, const QString& scope)
{
    StatItems items;
    items.push_back({QStringLiteral("scope"), scope.isEmpty() ? MISSING_TEXT : scope});
    // Points into the caller's answer and is used only during this call. It is null both without
    // an answer and for an answer without rows.
    const BreadthRow* r = answer && !answer->rows.isEmpty() ? &answer->rows.back() : nullptr;
    // The two helpers differ on a missing number: `count` prints 0 and `plain` prints the missing
    // text. A missing high count beside 3 lows therefore reads 0/3, while a missing advancer count
    // shows as missing.
    const auto count = [](const std::optional<qint64>& v) { return QString::number(v.value_or(0)); };
    const auto plain = [](const std::optional<qint64>& v) { return v ? QString::number(*v) : MISSING_TEXT; };
    if (!r) {
        // The same names in the same order as in the branch below, so the cells don't move when
        // the figures arrive. A cell added to one branch has to be added to the other.
        for (const char* key : {"session", "names", "adv/dec", "net", "TRIN", "52w hi/lo", "above 50d/200d", "A/D line"})
            items.push_back({QString::fromLatin1(key), MISSING_TEXT});
    } else {
        // The sign of the net figure colours both the adv/dec cell and the net cell, so the two
        // can't disagree; without it both stay uncoloured.
        const QString net_colour = r->net_advances ? sign_colour(double(*r->net_advances)) : QString();
        items.push_back({QStringLiteral("session"), r->date.isEmpty() ? MISSING_TEXT : r->date});
        items.push_back({QStringLiteral("names"), count(r->names)});
        items.push_back({QStringLiteral("adv/dec"),
                         QStringLiteral("%1/%2").arg(plain(r->advancing), plain(r->declining)), net_colour});
        items.push_back({QStringLiteral("net"), r->net_advances ? fmt_signed(double(*r->net_advances), 0) : MISSING_TEXT,
                         net_colour});
        items.push_back({QStringLiteral("TRIN"), fmt_number(r->trin, 2, false), trin_colour(r->trin)});
        items.push_back({QStringLiteral("52w hi/lo"), QStringLiteral("%1/%2").arg(count(r->new_high_52w), count(r->new_low_52w))});
        items.push_back({QStringLiteral("above 50d/200d"), QStringLiteral("%1 / %2 of %3")
                                                                .arg(fmt_pct_direct(r->pct_above_sma50, 0),
                                                                     fmt_pct_direct(r->pct_above_sma200, 0),
                                                                     count(r->with_sma200))});
        items.push_back({QStringLiteral("A/D line"), fmt_signed(double(r->ad_line.value_or(0)), 0)});
    }
    // Depends on the answer and not on its last row, so the archive's start can be shown even when
    // no session was returned.
    items.push_back({QStringLiteral("counting from"),
                     answer && !answer->stored_from.isEmpty() ? answer->stored_from : MISSING_TEXT});
    return items;
}

// `other_end` names the result field to read and has to be one that brdt_rail_request() asked for;
// otherwise the last column has nothing to show.
BoardEntries brdt_rail_rows(const ScreenResult& result, const QString& other_end)
{
    BoardEntries out;
    for (const ScreenRow& r : result.results) {
        BoardRow row{{QStringLiteral("ticker"), QStringLiteral("%1:%2").arg(r.ticker, r.exchange)},
                     {QStringLiteral("name"), r.name},
                     {QStringLiteral("last"), opt(r.value(QStringLiteral("last_close")))},
                     {QStringLiteral("other_end"), opt(r.value(other_end))}};
        // A row whose ticker and exchange don't make a command is still listed, without one.
        if (const auto command = format_command(r.ticker, r.exchange, QStringLiteral("DES")))
            row.set(QStringLiteral("command"), *command);
        out.push_back(row);
    }
    return out;
}

ScreenRequest brdt_rail_request(const QString& exchange, bool highs)
{
    ScreenRequest r;
    // The distance to the 52-week high is 0 at the high, so "at least 0" picks names standing at
    // it. For the lows the test is turned round to "at most 0" from the low.
    r.filters = {highs ? ScreenClause{QStringLiteral("pct_from_52w_high"), QStringLiteral("gte"), 0.0}
                       : ScreenClause{QStringLiteral("pct_from_52w_low"), QStringLiteral("lte"), 0.0}};
    r.exchanges = {exchange};
    // Asks for the distance to the opposite end of the range. read_history() reads the column by
    // the same choice, so the two must be changed together.
    r.columns = QStringList{QStringLiteral("last_close"),
                            highs ? QStringLiteral("pct_from_52w_low") : QStringLiteral("pct_from_52w_high")};
    // Largest market cap first, so when the limit cuts the list it is the smaller companies that
    // drop out.
    r.sort_field = QStringLiteral("market_cap");
    r.desc = true;
    r.limit = BREADTH_RAIL_LIMIT;
    return r;
}

// Keeps the first message for a part and ignores later ones. The two rail requests both report as
// "names", so if both fail the status line mentions it once.
void record_part_error(PartErrors& errors, const QString& part, const QString& text)
{
    const bool known = std::any_of(errors.cbegin(), errors.cend(), [&](const auto& e) { return e.first == part; });
    if (!known) errors.push_back({part, QStringLiteral("%1: %2").arg(part, text)});
}

QString brdt_status(const BreadthPayload* answer, bool rail_visible, const PartErrors& errors)
{
    QStringList pieces;
    if (answer) {
        // A missing number counts as 0 in the text and in the comparison below.
        const qint64 count = answer->count.value_or(0), stored = answer->stored_sessions.value_or(0);
        pieces << QStringLiteral("%1 of %2 stored sessions").arg(count).arg(stored);
        // Explains the absent rails in words, since an index or ALL scope would otherwise just
        // look incomplete.
        if (!rail_visible)
            pieces << QStringLiteral("new-high/low names need an exchange scope (the screener filters by exchange, not "
                                     "by membership)");
        // When the answer holds as many sessions as are stored, as in 90 of 90 with a range of
        // 126, a longer range can't bring more.
        if (count >= stored) pieces << QStringLiteral("archive start reached");
    }
    // The text already starts with the name of its part. Errors are listed even without an answer,
    // which is then all the line holds.
    for (const auto& e : errors) pieces << e.second;
    return pieces.join(SEP);
}

// Built at start-up from SEP, which has to stay defined above it in this file because such objects
// are set up in order of definition. The text spells out the length of the rails, so a change of
// BREADTH_RAIL_LIMIT needs a change here too.
const QString BrdtPanel::FOOTNOTE = QStringList{
    QStringLiteral("breadth is materialized nightly from stored closes — no provider call is made when this board loads, "
                   "and nothing here is intraday"),
    QStringLiteral("every percentage carries its base: %>200d is the share of names *that have a 200-day average*, and "
                   "Base is how many those are, which on a young or thinly-traded scope is well under the name count"),
    QStringLiteral("the A/D line is cumulative from the first stored session, so its shape is the signal and its level is "
                   "arbitrary — shortening the range does not restart it"),
    QStringLiteral("TRIN above 1 is the selling-pressure reading and is coloured against 1, not against 0; it is blank "
                   "when either side of the session had no volume"),
    QStringLiteral("new highs and lows are *closing* highs over a full year of stored history, so a listing younger than "
                   "a year never prints one"),
    QStringLiteral("a name that has not traded in 30 days takes no part in the session, which is what a breadth board "
                   "means by not trading"),
    QStringLiteral("under ALL a cross-listed company counts once, from its primary line, while its own exchange's board "
                   "still shows it"),
    QStringLiteral("the rails list today's new highs and lows by market cap and stop at 25 names; their last column is "
                   "the *other* end of the range — how far a new high has come off its low, and how far a new low has "
                   "fallen from its high, because distance from the end it was screened on is zero on every row; their "
                   "Last is the close in US dollars, as the screener ranks every exchange in one currency"),
    QStringLiteral("those two lists need an exchange scope and are withdrawn on an index or ALL board: the screener "
                   "filters by exchange, not by index membership, so the counts are there and the names are not"),
    QStringLiteral("double-click a name for its DES, or the rail heading's export for the rest"),
    QStringLiteral("Ctrl+E exports the board")}
                                        .join(SEP);

BrdtPanel::BrdtPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    frame_ = begin_panel(this, QStringLiteral("BRDT — Market Breadth"));
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());
    // Starts empty and is filled by accept_scopes(). The minimum width gives it a usable size
    // until then.
    scope_box_ = combo({});
    scope_box_->setObjectName(QStringLiteral("scope_box"));
    scope_box_->setMinimumWidth(120);
    QStringList ranges;
    for (const auto& [label, days] : BREADTH_RANGES()) ranges << label;
    range_box_ = combo(ranges);
    range_box_->setObjectName(QStringLiteral("range_box"));
    // Chosen before the signal is connected further down, so it starts no read. It is also the
    // span read_history() falls back on.
    range_box_->setCurrentText(QStringLiteral("6M"));
    auto* reload_button = ::reload_button(this);
    frame_.toolbar->addWidget(toolbar_caption(QStringLiteral("scope")));
    frame_.toolbar->addWidget(scope_box_);
    frame_.toolbar->addWidget(toolbar_caption(QStringLiteral("range")));
    frame_.toolbar->addWidget(range_box_);
    frame_.toolbar->addWidget(reload_button);
    frame_.ribbon();

    // Every block is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    auto* left = new QWidget(this);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    frame_.add_board(left, 3);
    // The builder sets chart_ while section_box() runs, and the lines after this call already use
    // it, so the callback has to be run before section_box() returns.
    column->addWidget(section_box(QStringLiteral("Cumulative advance/decline line"), left, [this](QWidget* box) {
        chart_ = new MultiLineChart({.date_axis = true, .crosshair = true}, box);
        return chart_;
    }), 2);
    chart_->setObjectName(QStringLiteral("chart"));
    chart_->setMinimumHeight(150);
    board_model_ = new BoardModel(board_columns(), this);
    board_model_->setObjectName(QStringLiteral("board_model"));
    column->addWidget(section_box(QStringLiteral("Sessions"), left, [this](QWidget* box) {
        // The board widens up to its columns and stays anchored left; a narrow dock scrolls it.
        auto* board_host = new QWidget(box);
        auto* board_row = new QHBoxLayout(board_host);
        board_row->setContentsMargins(0, 0, 0, 0);
        auto* board_view = make_table_view(board_model_, {.export_panel = this, .parent = board_host});
        // Column 4 is Net in board_columns(), a signed figure.
        board_view->setItemDelegateForColumn(4, new ValueBarDelegate(board_view));
        hug_sideways(board_view, 320);
        board_row->addWidget(board_view, 1);
        board_row->addStretch(0);
        return board_host;
    }), 3);

    // The titles name the end opposite to the one each list is screened on: the highs are measured
    // from their low and the lows from their high.
    highs_model_ = new BoardModel(rail_columns(QStringLiteral("vs 52w Lo")), this);
    highs_model_->setObjectName(QStringLiteral("highs_model"));
    lows_model_ = new BoardModel(rail_columns(QStringLiteral("vs 52w Hi")), this);
    lows_model_->setObjectName(QStringLiteral("lows_model"));
    rail_ = frame_.add_rail_area();
    // The rail joins its area empty and its blocks are made in it: a filled rail handed over
    // would be measured (and so styled) before the panel's requests go out.
    QVBoxLayout* rail_layout = rail_column(rail_);
    QWidget* rail = rail_layout->parentWidget();
    // Needed only while the panel is being built, so it is a local; the builder below fills it
    // through its reference capture.
    QTableView* lows_view = nullptr;
    rail_layout->addWidget(section_box(QStringLiteral("New 52w highs"), rail, [this](QWidget* box) {
        return highs_view_ = make_table_view(highs_model_, {.export_panel = this, .fit_height = true, .parent = box});
    }));
    rail_layout->addWidget(section_box(QStringLiteral("New 52w lows"), rail, [&](QWidget* box) {
        return lows_view = make_table_view(lows_model_, {.export_panel = this, .fit_height = true, .parent = box});
    }));
    // Takes up the spare height, so the two tables stay at the top of the rail.
    rail_layout->addStretch(1);
    highs_view_->setObjectName(QStringLiteral("highs_view"));
    // Comes after both sections because it takes both views, and they exist only once their
    // builders have run.
    install_group_hug({highs_view_, lows_view});
    // Every row shows: the rail scrolls as a whole (its bar beside the tables) when short of height.
    for (QTableView* v : {highs_view_, lows_view}) v->setSizePolicy(v->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    install_double_click_drill(highs_view_, this);
    install_double_click_drill(lows_view, this);
    status_ = end_panel(frame_, FOOTNOTE);
    keep_status_whole(this, frame_.outer, frame_.toolbar, status_);

    // A new scope goes through reload(), while a new range just calls read_history(), since the
    // scope list doesn't depend on the range.
    connect(scope_box_, &QComboBox::currentTextChanged, this, [this] {
        emit title_changed(display_title());
        reload();
    });
    connect(range_box_, &QComboBox::currentTextChanged, this, [this] { read_history(); });
}

QLabel* BrdtPanel::status_label() const { return status_; }

QString BrdtPanel::display_title() const
{
    // The box is empty until the first scope list arrives, and the title is then the bare function
    // name.
    const QString scope = scope_box_->currentText();
    return scope.isEmpty() ? QStringLiteral("BRDT") : QStringLiteral("BRDT %1").arg(scope);
}

QStringList BrdtPanel::scope_codes() const { return breadth_scope_entries(scopes_); }

// isHidden() tells whether the rail itself was hidden. isVisible() would also be false while the
// panel around it isn't on screen, and the status line would then explain an absence that isn't
// there.
bool BrdtPanel::rail_is_visible() const { return !rail_->isHidden(); }

// Covers the session table and not the rails. An empty table gives nothing to export instead of a
// file holding just headings.
std::optional<QString> BrdtPanel::export_content() const
{
    if (board_model_->rowCount() == 0) return std::nullopt;
    return table_to_csv(*board_model_);
}

void BrdtPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& arguments)
{
    // The code is kept for later because the box may have no entries to choose from yet;
    // accept_scopes() uses it once. It is put in upper case because the lookup there is exact.
    pending_scope_ = arguments.isEmpty() ? QString() : arguments.front().trimmed().toUpper();
    Panel::set_context(security, arguments);
}

void BrdtPanel::refresh()
{
    errors_.clear();
    // A new number makes history and rail answers still on their way out of date. They will no
    // longer be counted down, so pending_ starts again from zero.
    ++read_;
    pending_ = 0;
    show_status(QStringLiteral("loading…"));
    api().get(
        *this, QStringLiteral("/v1/markets/breadth/scopes"), {},
        [this](const Json& a) {
            // An unreadable list ends the load here: no scope is offered from it and no history is
            // requested.
            if (!rows_keyed(a, "scopes", "code")) return show_status(QStringLiteral("malformed scope list"), true);
            accept_scopes(read_breadth_scopes(a));
        },
        [this](const ApiError& e) { on_api_error(e); });
}

void BrdtPanel::accept_scopes(const QList<BreadthScope>& scopes)
{
    scopes_ = scopes;
    const QStringList entries = scope_codes();
    {
        // Clearing and refilling the box changes its text, and the handler for that reloads the
        // panel, which would fetch the scope list again. The blocker breaks that circle and ends
        // with this block.
        const QSignalBlocker block(scope_box_);
        // Read before the box is cleared, as it would be empty afterwards.
        const QString previous = scope_box_->currentText();
        scope_box_->clear();
        scope_box_->addItems(entries);
        // The requested scope is tried first and the earlier selection second. std::exchange
        // empties the request, so it can't override a later choice by hand. If neither is found,
        // the box stays on its first entry, which is ALL where the list has it.
        for (const QString& candidate : {std::exchange(pending_scope_, QString()), previous}) {
            if (candidate.isEmpty()) continue;
            int at = scope_box_->findText(candidate);
            // A typed index code has no suffix, so it is looked up again with one. Where a code is
            // both an exchange and an index, the exchange wins.
            if (at < 0) at = scope_box_->findText(candidate + INDEX_SUFFIX);
            if (at >= 0) {
                scope_box_->setCurrentIndex(at);
                break;
            }
        }
    }
    // Sent by hand, since the box's own signal was blocked while the selection may have changed.
    emit title_changed(display_title());
    if (entries.isEmpty()) {
        show_status(QStringLiteral("no breadth stored yet — the nightly pass has not run"), true);
        return;
    }
    read_history();
}

void BrdtPanel::read_history()
{
    // The range can be changed before any scope is known; accept_scopes() starts the read once the
    // box is filled.
    if (scope_box_->count() == 0) return;
    const auto [kind, code] = breadth_scope_of(scope_box_->currentText());
    const std::optional<QString> path = market_path(code, QStringLiteral("/breadth"));
    if (!path) {
        // Nothing is requested in this case, so no answer will come to release the status line. It
        // is drawn directly.
        pending_ = 0;
        record(QStringLiteral("breadth"), QStringLiteral("%1: not a scope code").arg(code));
        render_status();
        return;
    }
    // The 6M span, used if the text of the range box matches no entry.
    int days = 126;
    for (const auto& [label, n] : BREADTH_RANGES())
        if (label == range_box_->currentText()) days = n;
    // A range change keeps the generation: an answer for an earlier read is dropped here.
    const int read = ++read_;
    // The rails need one real exchange. ALL is sent as an exchange for the history but is no
    // exchange the screener could filter by.
    const bool rail = kind == EXCHANGE && code != ALL;
    // One history answer and, with the rails, one for the highs and one for the lows. It is set
    // before the requests go out, so that an early answer can't release the status line.
    pending_ = rail ? 3 : 1;
    api().get(
        *this, *path, {{QStringLiteral("kind"), kind}, {QStringLiteral("days"), days}},
        [this, read](const Json& a) {
            // Tested before anything else: pending_ counts the newer read by now. Counting this
            // answer too would take it from 3 to 2 and announce the status while a part is still
            // missing.
            if (read != read_) return;
            if (!breadth_readable(a)) record(QStringLiteral("breadth"), QStringLiteral("malformed breadth history"));
            else accept_breadth(read_breadth(a));
            arrived();
        },
        [this, read](const ApiError& e) {
            if (read != read_) return;
            record(QStringLiteral("breadth"), e.text());
            arrived();
        });
    // Set before any status is drawn for this read, because brdt_status() is told whether the rail
    // is shown.
    rail_->setVisible(rail);
    if (!rail) {
        // Empties the lists along with hiding them, so names of the previous exchange don't
        // reappear when the rail is shown again.
        highs_model_->set_rows({});
        lows_model_->set_rows({});
        return;
    }
    for (const bool highs : {true, false}) {
        BoardModel* model = highs ? highs_model_ : lows_model_;
        const QString other = highs ? QStringLiteral("pct_from_52w_low") : QStringLiteral("pct_from_52w_high");
        api().post(
            *this, QStringLiteral("/v1/screener"), screen_request_json(brdt_rail_request(code, highs)),
            [this, read, model, other](const Json& a) {
                if (read != read_) return;
                if (!screen_result_readable(a)) record(QStringLiteral("names"), QStringLiteral("malformed screen result"));
                else model->set_rows(brdt_rail_rows(read_screen_result(a), other));
                arrived();
            },
            [this, read](const ApiError& e) {
                if (read != read_) return;
                record(QStringLiteral("names"), e.text());
                arrived();
            });
    }
}

void BrdtPanel::accept_breadth(BreadthPayload answer)
{
    answer_ = std::move(answer);
    // The table takes the rows in reverse, while the chart below reads them in the payload's own
    // order.
    board_model_->set_rows(brdt_rows(*answer_));
    chart_->clear_series();
    std::vector<double> xs, ys;
    for (const BreadthRow& r : answer_->rows) {
        const std::optional<double> x = iso_to_epoch(r.date);
        // A session without a readable date or a cumulative value is left out of both lists, so xs
        // and ys stay paired. It still has its row in the table.
        if (!x || !r.ad_line) continue;
        xs.push_back(*x);
        ys.push_back(double(*r.ad_line));
    }
    // With no point to draw the chart stays cleared, so a line from the previous scope can't
    // remain.
    if (!xs.empty()) {
        chart_->add_series(QStringLiteral("A/D line"), xs, ys);
        chart_->autofit();
    }
    frame_.set_stats(brdt_ribbon(&*answer_, scope_box_->currentText()));
}

void BrdtPanel::record(const QString& part, const QString& text) { record_part_error(errors_, part, text); }

// Called last in the history and rail handlers, once the data or the error is stored, because the
// final call draws the status line from both. The count is kept from going below zero.
void BrdtPanel::arrived()
{
    pending_ = std::max(0, pending_ - 1);
    render_status();
}

void BrdtPanel::render_status()
{
    // Nothing is announced until every part of the read has arrived or failed.
    if (pending_ > 0) return;
    // With neither an answer nor an error there is nothing to report, and the text set by
    // refresh() stays.
    if (!answer_ && errors_.isEmpty()) return;
    // An error from one part marks the whole line, even when the figures of the others arrived.
    show_status(brdt_status(answer_ ? &*answer_ : nullptr, rail_is_visible(), errors_), !errors_.isEmpty());
}

}  // namespace functions::markets
