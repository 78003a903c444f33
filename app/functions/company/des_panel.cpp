/*
 * Draws a security's description card: a quote ribbon and blocks of key/value rows, in one of
 * three forms chosen by the security's type. refresh() drops the state of the last load and hands
 * over to the stock card, which sends three requests, the commodity card, which sends one, or the
 * index card, which sends none. Answers are kept in members, and the draw methods work from those,
 * so they cope with parts that have not arrived. The blocks lie in one list in grid order, metric
 * blocks first, and are found by position. The export reads the widgets themselves.
 */
#include "functions/company/des_panel.h"

#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/company/answer_checks.h"
#include "core/palette.h"
#include "widgets/elided_label.h"
#include "widgets/export.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/stat_ribbon.h"

namespace functions::company {
namespace {

// A head count, served as a number or as text, grouped as a count reads ("161,000"); text
// that is no number is shown as filed.
QString head_count(const QString& filed)
{
    if (filed.trimmed().isEmpty()) return filed;
    const QString grouped = fmt_int(filed);
    return grouped == MISSING_TEXT ? filed : grouped;
}

// Reaches 34 days further back than the year window below, which leaves room for bars older than
// that window's start. The "bars" figure in the ribbon counts what this request returned, not the
// whole stored history.
constexpr int QUOTE_WINDOW_DAYS = 400;
constexpr int YEAR_WINDOW_DAYS = 366;
constexpr int VOLUME_WINDOW_DAYS = 30;
// Blocks are built with a fixed number of rows, so this is also where on_profile() stops adding
// officers.
constexpr int OFFICER_ROWS = 6;
constexpr int FACT_ROWS = 7;
// Eight rows that draw_reporting() always passes, plus one for restatements when their number is
// known.
constexpr int REPORTING_ROWS = 9;
constexpr int BLOCKS_ACROSS = 4;
constexpr int NARROW_WIDTH = 1000;
// Under this (a quarter of a wide screen) one block across, so no value is cut at the edge.
constexpr int ONE_ACROSS_WIDTH = 560;

const QString SEP = QStringLiteral("  \u00b7  ");

const QString FOOTNOTE = QStringLiteral(
    "monetary values are in the reporting currency named under REPORTING; the price, range and volume above it "
    "are in the security's trading currency \u00b7 LAST is the newest stored close, the same number GP charts \u2014 "
    "the valuation's own price date is under REPORTING, because a raw close and a split-adjusted one can differ "
    "\u00b7 a missing fact reads \u2014 and never 0 \u00b7 an index or a commodity has no fundamentals, and hides "
    "the blocks rather than showing empty ones \u00b7 Ctrl+E exports every block as key/value rows");

enum class Format { Abbrev, Ratio, Pct, Price, Int, Beta, Rating };
// NetCash is for net debt, where a figure below zero means more cash than debt and is shown in
// green; a positive one stays white instead of turning red.
enum class Colour { Plain, Sign, NetCash };

// key is the name looked up in the metrics answer. Labels are decoded as UTF-8, because one of
// them holds a real minus sign; keys and block titles are decoded as Latin-1 and so have to stay
// ASCII.
struct MetricRow {
    const char* key;
    const char* label;
    Format format;
    Colour colour = Colour::Plain;
};

struct MetricBlock {
    const char* title;
    QList<MetricRow> rows;
};

// Position carries meaning: entry i here is blocks_[i] on the panel and takes name i of
// BLOCK_NAMES, and its number of rows sizes the block. A block added here needs its name at the
// same place there.
const QList<MetricBlock>& METRIC_BLOCKS()
{
    static const QList<MetricBlock> BLOCKS = {
        {"Valuation",
         {{"market_cap", "Market cap", Format::Abbrev},
          {"ev", "Enterprise value", Format::Abbrev},
          {"ev_ebitda", "EV/EBITDA", Format::Ratio},
          {"ev_ebit", "EV/EBIT", Format::Ratio},
          {"pe_ttm", "P/E TTM", Format::Ratio},
          {"pe_forward", "P/E fwd", Format::Ratio},
          {"pb", "P/B", Format::Ratio},
          {"dividend_yield", "Div yield", Format::Pct}}},
        {"Income & cash flow (TTM)",
         {{"revenue_ttm", "Revenue TTM", Format::Abbrev},
          {"ebitda_ttm", "EBITDA TTM", Format::Abbrev},
          {"net_income_ttm", "Net income TTM", Format::Abbrev},
          {"fcf_ttm", "FCF TTM", Format::Abbrev},
          {"fcff_ttm", "FCFF TTM", Format::Abbrev},
          {"nopat_ttm", "NOPAT TTM", Format::Abbrev}}},
        {"Margins & returns",
         {{"gross_margin", "Gross margin", Format::Pct},
          {"operating_margin", "Op margin", Format::Pct},
          {"net_margin", "Net margin", Format::Pct},
          {"roic", "ROIC", Format::Pct},
          {"wacc", "WACC", Format::Pct},
          {"roic_wacc_spread", "ROIC \u2212 WACC", Format::Pct, Colour::Sign},
          {"beta", "Beta", Format::Beta},
          {"tax_rate_used", "Tax rate", Format::Pct}}},
        {"Balance sheet",
         {{"net_debt", "Net debt", Format::Abbrev, Colour::NetCash},
          {"total_debt", "Total debt", Format::Abbrev},
          {"invested_capital", "Invested capital", Format::Abbrev},
          {"shares_outstanding", "Shares out", Format::Abbrev}}},
        {"Consensus",
         {{"target_upside", "Target upside", Format::Pct, Colour::Sign},
          {"target_price", "Target price", Format::Price},
          {"eps_fwd", "EPS fwd", Format::Price},
          {"rating", "Analyst rating", Format::Rating},
          {"analyst_count", "Analysts", Format::Int}}},
    };
    return BLOCKS;
}

// Turns NaN and the infinities into a missing value, so they are formatted and coloured like a
// fact that was never served.
std::optional<double> finite(std::optional<double> v)
{
    return v && std::isfinite(*v) ? v : std::nullopt;
}

QString format_metric(Format format, std::optional<double> v)
{
    switch (format) {
    case Format::Abbrev: return fmt_abbrev(v);
    case Format::Ratio: return fmt_ratio(v);
    case Format::Pct: return fmt_pct(v);
    case Format::Price: return fmt_price(v);
    case Format::Int: return fmt_int(v);
    case Format::Beta: return fmt_number(v, 2);
    // The scale is added only to a real rating; otherwise a missing one would read as a dash
    // followed by "/5".
    case Format::Rating: return v ? fmt_number(v, 1) + QStringLiteral("/5") : MISSING_TEXT;
    }
    return MISSING_TEXT;
}

QString metric_colour(Colour colour, std::optional<double> v)
{
    switch (colour) {
    case Colour::Plain: return WHITE;
    case Colour::Sign: return sign_colour(v);
    case Colour::NetCash: return v && *v < 0.0 ? UP_GREEN : WHITE;
    }
    return WHITE;
}

// Empties every row's key and value without hiding them.
void blank(const KvPairs& rows)
{
    for (const KvPair& pair : rows) {
        pair.first->clear();
        pair.second->clear();
    }
}

DesPanel::Block make_block(const QString& title, int rows)
{
    auto [box, pairs] = kv_box(title, rows);
    return {box, pairs};
}

QString today_minus(int days) { return app_clock::today().addDays(-days).toString(Qt::ISODate); }

}  // namespace

DesPanel::DesPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, QString::fromLatin1(FUNCTION));
    title_ = frame.title;
    ribbon_ = frame.ribbon();

    // The card is placed in the panel before its blocks are made, so each block joins a
    // widget that is already styled instead of restyling a whole loose tree as it joins.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    frame.add_board(scroll, 1);
    auto* body = new QWidget;
    scroll->setWidget(body);
    // setWidget makes the card fill itself from the palette; the panel's ground shows instead.
    body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    description_ = new QLabel;
    description_->setObjectName(QStringLiteral("description_label"));
    description_->setTextFormat(Qt::PlainText);
    description_->setWordWrap(true);
    description_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    description_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(new SectionBox(QStringLiteral("Business description"), description_));

    // Comes before the three other blocks, because show_metric_blocks() and draw_metrics() take
    // the index into METRIC_BLOCKS() as the index into blocks_.
    for (const MetricBlock& b : METRIC_BLOCKS()) blocks_.push_back(make_block(QString::fromLatin1(b.title), int(b.rows.size())));
    blocks_.push_back(make_block(QStringLiteral("Company facts"), FACT_ROWS));
    blocks_.push_back(make_block(QStringLiteral("Officers"), OFFICER_ROWS));
    blocks_.push_back(make_block(QStringLiteral("Reporting"), REPORTING_ROWS));
    // Each block by name, in grid order.
    static const char* const BLOCK_NAMES[] = {"valuation_box", "income_box", "margins_box", "balance_box",
                                              "consensus_box", "facts_box",  "officers_box", "reporting_box"};
    // The loop below uses one index for both lists, so they must be equally long. Q_ASSERT checks
    // this in debug builds only.
    Q_ASSERT(blocks_.size() == int(std::size(BLOCK_NAMES)));
    for (int i = 0; i < blocks_.size(); ++i) blocks_[i].box->setObjectName(QString::fromLatin1(BLOCK_NAMES[i]));

    grid_ = new QGridLayout;
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(16);
    grid_->setVerticalSpacing(12);
    arrange(BLOCKS_ACROSS);
    column->addLayout(grid_);
    column->addStretch(1);

    status_ = end_panel(frame, FOOTNOTE);
    subheader_ = new ElidedLabel;
    subheader_->setObjectName(QStringLiteral("subheader_label"));
    set_tone(subheader_, TONE_CAPTION);
    // Inserting at the status line's own index puts the subheader directly before it, which is why
    // end_panel() has to run first.
    frame.toolbar->insertWidget(frame.toolbar->indexOf(status_), subheader_);

    // Until a security is loaded the rows are empty and the ribbon shows dashes. The metric and
    // officer blocks stay hidden until an answer brings something to put in them.
    blank_blocks();
    show_metric_blocks(false);
    officers_block().box->hide();
    draw_ribbon();
}

QLabel* DesPanel::status_label() const { return status_; }

// Lays the blocks out row by row: with four across, block 5 sits in row 1, column 1; with two
// across it moves to row 2, column 1.
void DesPanel::arrange(int across)
{
    // Resizing sends a stream of events; as long as the number of columns stays the same, the
    // layout is not touched.
    if (across == across_) return;
    across_ = across;
    // All blocks leave the grid before the first one is placed again, since their cells shift.
    // removeWidget() only takes a widget out of the layout; its parent and its hidden state
    // remain.
    for (const Block& b : blocks_) grid_->removeWidget(b.box);
    for (int i = 0; i < blocks_.size(); ++i) grid_->addWidget(blocks_[i].box, i / across, i % across, Qt::AlignTop);
    // Runs over all four possible columns and not just the used ones: after a change from four to
    // one, columns 1 to 3 would otherwise keep their stretch and go on claiming width while empty.
    for (int c = 0; c < BLOCKS_ACROSS; ++c) grid_->setColumnStretch(c, c < across ? 1 : 0);
}

void DesPanel::resizeEvent(QResizeEvent* event)
{
    Panel::resizeEvent(event);
    // Four blocks across need about a wide dock's width; a narrower one takes two across, and
    // a quarter of the screen one, rather than clip the blocks or scroll them sideways.
    const int width = event->size().width();
    // A width of 500 gives one block across, 800 two and 1200 four. The limits belong to the wider
    // layout: exactly 560 gives two and exactly 1000 gives four.
    arrange(width < ONE_ACROSS_WIDTH ? 1 : width < NARROW_WIDTH ? 2 : BLOCKS_ACROSS);
}

void DesPanel::refresh()
{
    if (!security_) {
        show_status(QStringLiteral("DES needs a symbol \u2014 e.g. EQNR:OL DES"));
        return;
    }
    title_->setText(security_->symbol() + QStringLiteral("  ") + security_->name());
    // Reset before a card is chosen, because the cards draw the ribbon or the reporting block
    // straight away from these members and would show the previous security's data.
    failed_ = false;
    candles_.clear();
    metrics_.reset();
    profile_.reset();
    currency_.clear();
    quote_.reset();

    // Only these two type names get a card of their own; any other type, an empty one included, is
    // treated as a stock.
    const QString type = security_->type();
    if (type == QLatin1String("index"))
        index_card();
    else if (type == QLatin1String("commodity"))
        commodity_card();
    else
        stock_card();
}

void DesPanel::blank_blocks()
{
    for (const Block& b : blocks_) blank(b.rows);
}

void DesPanel::show_metric_blocks(bool shown)
{
    for (int i = 0; i < int(METRIC_BLOCKS().size()); ++i) blocks_[i].box->setVisible(shown);
}

void DesPanel::stock_card()
{
    card_ = Card::Stock;
    subheader_->clear();
    show_status(QStringLiteral("loading\u2026"));
    blank_blocks();
    officers_block().box->hide();
    show_metric_blocks(false);
    draw_ribbon();
    // The commodity card renames this block and the index card hides it, so title and visibility
    // are both set again here.
    facts_block().box->set_title(QStringLiteral("Company facts"));
    facts_block().box->show();

    const std::optional<long long> id = security_->id();
    // Tested after the card has been blanked, so a security without an id does not keep the
    // figures of the one before it. Nothing is requested in that case.
    if (!id) {
        show_status(QStringLiteral("this security has no id"), true);
        return;
    }
    const QString base = QStringLiteral("/v1/securities/%1").arg(*id);
    // The requests do not wait for one another. Each answer fills its own part, and a failure of
    // one leaves the others to be drawn.
    api().get(*this, base + QStringLiteral("/profile"), [this](const Json& a) { on_profile(a); },
              [this](const ApiError& e) { part_failed(QStringLiteral("profile"), e.text()); });
    api().get(*this, base + QStringLiteral("/metrics"), [this](const Json& a) { on_metrics(a); },
              [this](const ApiError& e) { part_failed(QStringLiteral("metrics"), e.text()); });
    // The ribbon only: a failure reads as an answer without bars.
    api().get(
        *this, base + QStringLiteral("/eod"), {{QStringLiteral("from"), today_minus(QUOTE_WINDOW_DAYS)}},
        [this](const Json& a) { on_bars(a); }, [this](const ApiError&) { on_bars(Json::object()); });
}

// Sends no request, so what is drawn here is final and the status line is emptied at once. The
// ribbon keeps its dashes, and the trading currency is the one reporting row with a source, since
// profile and metrics were reset.
void DesPanel::index_card()
{
    card_ = Card::Index;
    QStringList pieces{QStringLiteral("Index")};
    for (const QString& p : {security_->currency(), security_->exchange()})
        if (!p.isEmpty()) pieces << p;
    subheader_->setText(pieces.join(SEP));
    show_status(QString());
    description_->setText(QStringLiteral(
        "Index \u2014 company profile and fundamentals are not applicable. GP charts the level; HP lists the history."));
    blank_blocks();
    officers_block().box->hide();
    show_metric_blocks(false);
    draw_ribbon();
    facts_block().box->hide();
    draw_reporting();
}

void DesPanel::commodity_card()
{
    card_ = Card::Commodity;
    QStringList pieces{QStringLiteral("Commodity")};
    for (const QString& p : {security_->currency(), security_->exchange()})
        if (!p.isEmpty()) pieces << p;
    subheader_->setText(pieces.join(SEP));
    show_status(QStringLiteral("loading\u2026"));
    description_->setText(QStringLiteral(
        "Commodity \u2014 a spot line from the EODHD forex feed (no contracts, no volume). Company profile and "
        "fundamentals are not applicable. GP charts the history; HP lists it."));
    blank_blocks();
    officers_block().box->hide();
    show_metric_blocks(false);
    draw_ribbon();
    facts_block().box->set_title(QStringLiteral("Contract"));
    facts_block().box->show();
    // Asks for the whole board; on_commodities() picks this security's entry by its id. The part
    // name is empty, so an error is shown without a prefix.
    api().get(*this, QStringLiteral("/v1/commodities"), [this](const Json& a) { on_commodities(a); },
              [this](const ApiError& e) { part_failed(QString(), e.text()); });
}

void DesPanel::on_bars(const Json& answer)
{
    EodPayload p = read_eod(answer);
    // Only the bars are moved out of the answer, so its currency can still be read afterwards.
    candles_ = std::move(p.bars);
    currency_ = p.currency;
    draw_ribbon();
}

void DesPanel::part_failed(const QString& part, const QString& error)
{
    // Remembered so that a profile arriving later does not wipe the message. A second failure in
    // the same load replaces the text of the first.
    failed_ = true;
    show_status(part.isEmpty() ? error : part + QStringLiteral(": ") + error, true);
}

// A malformed answer is reported like a failed request and changes nothing else on the card. A
// readable one fills the subheader, the description, the facts and the officers, then is stored
// for the reporting block.
void DesPanel::on_profile(const Json& answer)
{
    const SecurityProfile p = read_security_profile(answer);
    if (!profile_readable(p, answer)) {
        part_failed(QStringLiteral("profile"), QStringLiteral("malformed answer"));
        return;
    }
    // A failure of this load stays on the status line until the next load.
    if (!failed_) show_status(QString());

    QStringList pieces;
    for (const QString& piece : {p.currency, p.sector_shown(), p.industry_shown()})
        if (!piece.isEmpty()) pieces << piece;
    // The reporting profile is always named, with "?" for an unknown one, while an empty currency,
    // sector or industry is left out along with its separator.
    pieces << QStringLiteral("reporting: ") + (p.reporting_profile.isEmpty() ? QStringLiteral("?") : p.reporting_profile);
    if (const auto n = p.restatements()) pieces << QStringLiteral("%1 restatement(s) archived").arg(*n);
    subheader_->setText(pieces.join(SEP));

    // Without a description the flag decides: if it is false or absent the text says nothing was
    // ingested, and if fundamentals do exist the label is left empty.
    if (!p.description.isEmpty())
        description_->setText(p.description);
    else if (!p.has_fundamentals.value_or(false))
        description_->setText(QStringLiteral("No fundamentals ingested for this security yet."));
    else
        description_->clear();

    fill_kv(facts_block().rows, {{QStringLiteral("Country"), p.country},
                                 {QStringLiteral("Employees"), head_count(p.employees)},
                                 {QStringLiteral("IPO date"), p.ipo_date},
                                 {QStringLiteral("Fiscal YE"), p.fiscal_year_end},
                                 {QStringLiteral("Web"), p.web_url},
                                 {QStringLiteral("Address"), p.address},
                                 {QStringLiteral("LEI"), p.lei}});

    KvEntries officers;
    for (const Officer& o : p.officers) {
        if (officers.size() == OFFICER_ROWS) break;
        // The title serves as the row's key. A missing one becomes the dash, because
        // export_content() skips rows whose key is empty and the name would be lost.
        officers.push_back({o.title.isEmpty() ? MISSING_TEXT : o.title, o.name});
    }
    fill_kv(officers_block().rows, officers);
    officers_block().box->setVisible(!officers.isEmpty());

    // Stored before the call below, which reads the sector, the industry and the restatements from
    // this member.
    profile_ = p;
    draw_reporting();
}

// Success leaves the status line alone; the loading text is ended by the profile's answer. A
// malformed answer leaves the metric blocks hidden.
void DesPanel::on_metrics(const Json& answer)
{
    MetricsSnapshot m = read_metrics(answer);
    if (!metrics_readable(m, answer)) {
        part_failed(QStringLiteral("metrics"), QStringLiteral("malformed answer"));
        return;
    }
    metrics_ = std::move(m);
    // The rows are filled before the blocks are shown, so they do not appear empty first. The
    // reporting block is drawn here and in on_profile(), because it combines both answers and
    // either may come last.
    draw_metrics();
    show_metric_blocks(true);
    draw_reporting();
}

void DesPanel::on_commodities(const Json& answer)
{
    const CommodityBoard board = read_commodity_board(answer);
    // A board with entries but not a single code is taken for a malformed answer. An empty board
    // passes this test and ends below as "not on the commodity board".
    const bool any_code = std::any_of(board.commodities.begin(), board.commodities.end(),
                                      [](const CommodityEntry& e) { return !e.code.isEmpty(); });
    if (!board.commodities.isEmpty() && !any_code) {
        part_failed(QString(), QStringLiteral("malformed commodity board"));
        return;
    }
    show_status(QString());
    // The pointer leads into board, which lives only until this function returns, so what the
    // ribbon needs later is copied into quote_.
    const CommodityEntry* entry = security_ && security_->id() ? board.entry_of(*security_->id()) : nullptr;
    if (!entry) {
        draw_reporting();
        show_status(QStringLiteral("not on the commodity board (GLCO)"), true);
        return;
    }
    fill_kv(facts_block().rows, {{QStringLiteral("Group"), entry->group},
                                 {QStringLiteral("Unit"), entry->unit},
                                 {QStringLiteral("Currency"), entry->currency}});
    draw_reporting();
    // Without a last price quote_ stays empty, and draw_ribbon() then falls through to the row of
    // dashes.
    if (entry->last) {
        currency_ = entry->currency;
        quote_ = Quote{entry->last, entry->date, entry->change, entry->change_pct};
    }
    draw_ribbon();
}

// Works from whatever is stored, so it can be called before, during and after a load. A commodity
// with a quote uses that, bars are used when there are any, and everything else gets dashes.
void DesPanel::draw_ribbon()
{
    const QString dash = MISSING_TEXT;
    auto text_or_dash = [&](const QString& t) { return t.isEmpty() ? dash : t; };
    StatItems items;
    if (card_ == Card::Commodity && quote_) {
        // The board supplies a single quote and no history, so the range, the return, the volume
        // and the bar count cannot be worked out and stay dashes.
        items = {{QStringLiteral("last"), fmt_price(quote_->last)},
                 {QStringLiteral("chg"), fmt_signed(quote_->change), sign_colour(quote_->change)},
                 {QStringLiteral("chg%"), fmt_signed_pct_direct(quote_->change_pct), sign_colour(quote_->change_pct)},
                 {QStringLiteral("ccy"), text_or_dash(currency_)},
                 {QStringLiteral("as of"), text_or_dash(quote_->day)},
                 {QStringLiteral("52w range"), dash},
                 {QStringLiteral("ytd"), dash},
                 {QStringLiteral("avg vol 30d"), dash},
                 {QStringLiteral("bars"), dash}};
    } else if (candles_.empty()) {
        // The same nine captions in the same order as in the other two cases, so the cells keep
        // their places when data arrives.
        for (const char* key : {"last", "chg", "chg%", "ccy", "as of", "52w range", "ytd", "avg vol 30d", "bars"})
            items.push_back({QString::fromLatin1(key), dash});
    } else {
        const Candle& newest = candles_.back();
        const auto [chg, chg_pct] = change(candles_);
        QString range = dash;
        // The range is given only when the bars cover the full 366 days. A security with 200 days
        // of history gets a dash, because its extremes would not be those of 52 weeks.
        if (spans(candles_, YEAR_WINDOW_DAYS)) {
            // The leading :: is needed: inside a widget class the plain name would find
            // QWidget::window(). The pair comes back high first, while the text puts the low
            // first.
            const auto [hi, lo] = extremes(::window(candles_, YEAR_WINDOW_DAYS));
            if (hi && lo) range = fmt_price(*lo) + QStringLiteral(" \u2013 ") + fmt_price(*hi);
        }
        const std::optional<double> ytd = ytd_return(candles_);
        const std::optional<double> volume = average_volume(::window(candles_, VOLUME_WINDOW_DAYS));
        items = {{QStringLiteral("last"), fmt_price(newest.close)},
                 {QStringLiteral("chg"), fmt_signed(chg), sign_colour(chg)},
                 {QStringLiteral("chg%"), fmt_signed_pct_direct(chg_pct), sign_colour(chg_pct)},
                 {QStringLiteral("ccy"), text_or_dash(currency_)},
                 {QStringLiteral("as of"), text_or_dash(newest.day)},
                 {QStringLiteral("52w range"), range},
                 {QStringLiteral("ytd"), fmt_signed_pct_direct(ytd), sign_colour(ytd)},
                 {QStringLiteral("avg vol 30d"), fmt_abbrev(volume)},
                 {QStringLiteral("bars"), QString::number(candles_.size())}};
    }
    ribbon_->set_items(items);
}

void DesPanel::draw_metrics()
{
    for (int b = 0; b < int(METRIC_BLOCKS().size()); ++b) {
        KvEntries entries;
        for (const MetricRow& row : METRIC_BLOCKS()[b].rows) {
            // Before the metrics have arrived, and for a figure that is not finite, v is empty;
            // the row keeps its label and the formatter is handed a missing value.
            const std::optional<double> v = metrics_ ? finite(metrics_->metric(QString::fromLatin1(row.key))) : std::nullopt;
            entries.push_back({QString::fromUtf8(row.label), format_metric(row.format, v), metric_colour(row.colour, v)});
        }
        fill_kv(blocks_[b].rows, entries);
    }
}

void DesPanel::draw_reporting()
{
    // An empty profile takes the place of one that has not arrived, so the rows below need no test
    // of their own. It has to outlive the reference, hence a local and not a temporary.
    const SecurityProfile empty;
    const SecurityProfile& p = profile_ ? *profile_ : empty;
    // Stays an invalid QVariant when there is no finite price, which leaves the row without a
    // value. A price whose date is unknown is still shown, followed by "(?)".
    QVariant valued_at;
    if (metrics_) {
        if (const auto price = finite(metrics_->price))
            valued_at = fmt_price(*price) + QStringLiteral(" (%1)").arg(metrics_->price_date.isEmpty()
                                                                            ? QStringLiteral("?")
                                                                            : metrics_->price_date);
    }
    KvEntries entries = {
        {QStringLiteral("Trading ccy"), security_ ? security_->currency() : QString()},
        {QStringLiteral("Reporting ccy"), metrics_ ? metrics_->reporting_currency : QString()},
        {QStringLiteral("Sector"), p.sector_shown()},
        {QStringLiteral("Industry"), p.industry_shown()},
        {QStringLiteral("Profile"), p.reporting_profile},
        {QStringLiteral("TTM to"), metrics_ ? metrics_->ttm_end : QString()},
        {QStringLiteral("Tax convention"), metrics_ ? metrics_->tax_convention : QString()},
        {QStringLiteral("Valued at"), valued_at},
    };
    if (const auto n = p.restatements())
        entries.push_back({QStringLiteral("%1 restatements").arg(*n), QStringLiteral("archived")});
    fill_kv(reporting_block().rows, entries);
}

// Builds the CSV from the label texts, so the figures leave in the rounded form seen on the card.
std::optional<QString> DesPanel::export_content() const
{
    QList<QVariantList> lines;
    for (const Block& b : blocks_) {
        // isHidden() is true only for a block that was hidden itself, whereas isVisible() would
        // also be false when the panel is merely covered by another tab, and nothing would then be
        // exported.
        if (b.box->isHidden()) continue;
        const QString caption = b.box->title_text();
        for (const KvPair& pair : b.rows) {
            // Blanked rows still exist as labels with empty text and would otherwise become empty
            // lines.
            if (pair.first->isHidden() || pair.first->text().isEmpty()) continue;
            lines.push_back({caption, pair.first->text(), pair.second->text()});
        }
    }
    // Decided before the ribbon is added: the ribbon has its nine cells even without data, so a
    // card without block rows would export nothing but dashes.
    if (lines.isEmpty()) return std::nullopt;
    QList<QVariantList> rows;
    for (const auto& [key, value] : ribbon_->cells()) rows.push_back({QStringLiteral("QUOTE"), key, value});
    rows.append(lines);
    return rows_to_csv({QStringLiteral("block"), QStringLiteral("key"), QStringLiteral("value")}, rows);
}

}  // namespace functions::company
