/*
 * Shows one market as five blocks filled from up to eight independent reads, each drawn as its
 * answer arrives. cbq_requests decides from the market's wiring which parts to ask for, and
 * refresh enters them in parts_.landed as false before sending any. landed or failed then stores
 * the answer or the error, sets the part's flag and renders again. The cbq_ functions for entries,
 * rows and status only read the wiring and parts_, so render can run at any moment, even with
 * nothing loaded. Changes to the market box, and some changes of the meta data, start a new load.
 */
#include "functions/markets/cbq_panel.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "core/app_clock.h"
#include "shell/command/command.h"
#include "functions/markets/market_wire.h"
#include "payloads/payload_reading.h"
#include "core/formatters.h"
#include "widgets/combo_sizing.h"
#include "widgets/in_place.h"
#include "widgets/market_guard.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"
#include "core/wire.h"

namespace functions::markets {
namespace {

const QString SEP = QStringLiteral(" · ");
const QString RIGHT = QStringLiteral("right");

// The parts in the order a load sends them.
const QString& P_INDICES = cbq_part::INDICES;
const QString& P_FX = cbq_part::FX;
const QString& P_ACTIVE = cbq_part::ACTIVE;
const QString& P_NEWS = cbq_part::NEWS;
const QString& P_RATES = cbq_part::RATES;
const QString& P_MACRO = cbq_part::MACRO;
const QString& P_SPREADS = cbq_part::SPREADS;
const QString& P_DECISION = cbq_part::DECISION;

// An unset optional becomes an invalid QVariant, which keeps a missing number apart from a real 0.
QVariant opt(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }
QString price(const QVariant& raw) { return fmt_price(raw); }
QString signed_pct(const QVariant& raw) { return fmt_signed_pct_direct(raw); }


// The owner of a series key: its text before the first ".".
QString key_owner(const QString& key) { return key.section(QLatin1Char('.'), 0, 0); }

// For market "NO" this gives "NO.YIELD.10Y.M". cbq_requests asks for the key and cbq_rates_entries
// looks it up, so both must build it here.
QString ten_year_key(const MarketWiring& w) { return w.market + QStringLiteral(".YIELD.10Y.M"); }

// Lays its blocks out left to right, top-aligned, and starts a new row when the next block
// would run past the right edge: one row in a wide dock, more in a narrow one. Never narrower
// than its widest block.
class BlockFlow : public QLayout {
public:
    // The margins are zero because none of the size calculations below take margins into account.
    explicit BlockFlow(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    // A QLayout subclass must delete its own items. takeAt(0) returns null once the list is empty,
    // which ends the loop; the widgets themselves belong to their parent.
    ~BlockFlow() override
    {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }

    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return int(items_.size()); }
    // Qt walks a layout by raising the index until it gets null, so an index out of range must
    // return null and not fail.
    QLayoutItem* itemAt(int index) const override { return index >= 0 && index < count() ? items_.at(index) : nullptr; }
    QLayoutItem* takeAt(int index) override { return index >= 0 && index < count() ? items_.takeAt(index) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of arrange: nothing is moved, and the zero height does no harm because arrange
    // never reads it.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    // The size of a single row holding all visible blocks. The gap is added only from the second
    // block on: widths 200 and 300 give 200 + 16 + 300 = 516.
    QSize sizeHint() const override
    {
        int width = 0, height = 0;
        for (const QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            width += item->sizeHint().width() + (width > 0 ? H_GAP : 0);
            height = std::max(height, item->sizeHint().height());
        }
        return {width, height};
    }
    // The height belongs to the narrowest allowed width, so it has room for all the rows that
    // wrapping at that width produces.
    QSize minimumSize() const override
    {
        int width = 0;
        for (const QLayoutItem* item : items_)
            if (!item->isEmpty()) width = std::max(width, item->sizeHint().width());
        return {width, heightForWidth(width)};
    }

private:
    static constexpr int H_GAP = 16;
    static constexpr int V_GAP = 14;

    // Measures and, when `place` is set, also positions the blocks, so the height reported and the
    // layout drawn cannot differ. Blocks of 200x100 and 300x150 in a width of 500: the second
    // would start at 216 and end at 516, so it wraps to y = 100 + 14 = 114, and the result is 114
    // + 150 = 264.
    int arrange(const QRect& rect, bool place) const
    {
        int x = rect.x(), y = rect.y(), line = 0;
        for (QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            const QSize hint = item->sizeHint();
            // The first test keeps a block that opens a row from wrapping, so one wider than the
            // rectangle takes a row by itself instead of leaving an empty one above.
            // QRect::right() is x + width - 1, hence the + 1: a block ending exactly at the edge
            // still fits.
            if (x > rect.x() && x + hint.width() > rect.right() + 1) {
                x = rect.x();
                y += line + V_GAP;
                line = 0;
            }
            if (place) item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + H_GAP;
            // The tallest block so far sets how far down the next row starts.
            line = std::max(line, hint.height());
        }
        return y + line - rect.y();
    }

    QList<QLayoutItem*> items_;
};

}  // namespace

// Lists the reads in sending order. Parts that depend on the wiring are left out when their field
// is empty, and a part left out is never entered as pending, so the blocks can tell "not asked"
// from "not yet here".
QList<CbqRequest> cbq_requests(const MarketWiring& wiring, const QString& exchange, QDate today)
{
    // Without a valid path for the exchange nothing is asked at all, not even the index and
    // currency reads that do not depend on it.
    const std::optional<QString> active = market_path(exchange, QStringLiteral("/active"));
    if (!active) return {};
    QList<CbqRequest> out;
    out.push_back({P_INDICES, QStringLiteral("/v1/indices/returns"), {}});
    out.push_back({P_FX, QStringLiteral("/v1/fx/returns"), {}});
    out.push_back({P_ACTIVE, *active, {{QStringLiteral("by"), QStringLiteral("turnover")}, {QStringLiteral("limit"), CBQ_ACTIVE_ROWS}}});
    // The division is in whole numbers, so the window is full days: 36 hours would reach back one
    // day. refresh computes the same date for the block's caption, and the two must stay equal.
    out.push_back({P_NEWS,
                   QStringLiteral("/v1/news"),
                   {{QStringLiteral("market"), exchange},
                    {QStringLiteral("limit"), CBQ_NEWS_ROWS},
                    {QStringLiteral("since"), today.addDays(-(CBQ_NEWS_HOURS / 24)).toString(Qt::ISODate)}}});
    // Both rates travel in one request under one part, so they land or fail together. With neither
    // key known the part is not asked for.
    QStringList keys;
    if (!wiring.policy_rate_key.isEmpty()) keys << wiring.policy_rate_key;
    if (!wiring.market.isEmpty()) keys << ten_year_key(wiring);
    if (!keys.isEmpty())
        out.push_back({P_RATES, QStringLiteral("/v1/macro/latest"), {{QStringLiteral("keys"), keys.join(QLatin1Char(','))}}});
    // Same path as the rates read, but by country and under its own part name, so the two answers
    // are stored and can fail separately.
    if (!wiring.market.isEmpty())
        out.push_back({P_MACRO, QStringLiteral("/v1/macro/latest"), {{QStringLiteral("country"), wiring.market}}});
    // The request names the two tenors but no country; cbq_rates_entries picks the curve country
    // out of the answer.
    if (!wiring.curve_country.isEmpty())
        out.push_back({P_SPREADS,
                       QStringLiteral("/v1/curves/spreads"),
                       {{QStringLiteral("short"), CBQ_SHORT_TENOR}, {QStringLiteral("long"), CBQ_LONG_TENOR}}});
    if (!wiring.events_country.isEmpty())
        out.push_back({P_DECISION,
                       QStringLiteral("/v1/events/economic"),
                       {{QStringLiteral("country"), wiring.events_country},
                        {QStringLiteral("q"), CBQ_DECISION_QUERY},
                        {QStringLiteral("from"), today.toString(Qt::ISODate)},
                        {QStringLiteral("to"), today.addDays(CBQ_DECISION_AHEAD_DAYS).toString(Qt::ISODate)}}});
    return out;
}

// Returns seven entries whatever has arrived, matching the seven rows the constructor gives the
// Market block. Change both together.
KvEntries cbq_market_entries(const MarketWiring& wiring, const CbqParts& parts)
{
    // Points into `parts` rather than copying. It stays null when no benchmark is wired or its
    // code is not among the entries, and the three returns are then formatted from an unset value.
    const IndexEntry* index = nullptr;
    if (!wiring.benchmark_index.isEmpty())
        for (const IndexEntry& e : parts.indices.indices)
            if (e.code == wiring.benchmark_index) {
                index = &e;
                break;
            }
    const FxRow* fx = wiring.currency.isEmpty() ? nullptr : parts.fx.find(wiring.currency);
    const auto ret = [&](const char* window) {
        return fmt_signed_pct_direct(index ? index->ret(QString::fromLatin1(window)) : std::nullopt);
    };
    const auto change = [&](const char* window) {
        return fmt_signed_pct_direct(fx ? fx->change(QString::fromLatin1(window)) : std::nullopt);
    };
    const auto or_missing = [](const QString& text) { return text.isEmpty() ? MISSING_TEXT : text; };
    return {{QStringLiteral("Index"), or_missing(wiring.benchmark_index)},
            {QStringLiteral("1D"), ret("1d")},
            {QStringLiteral("1M"), ret("1m")},
            {QStringLiteral("YTD"), ret("ytd")},
            {QStringLiteral("Currency"), or_missing(wiring.currency)},
            {QStringLiteral("FX 1D"), change("1d")},
            {QStringLiteral("FX YTD"), change("ytd")}};
}

// Returns four entries, matching the Rates block's four rows. Fixed wording explains why a value
// does not exist, while MISSING_TEXT marks one that is expected but not there.
KvEntries cbq_rates_entries(const MarketWiring& wiring, const CbqParts& parts)
{
    // This wording stays only when the wiring has no policy key. With a key but no value, the
    // entry is MISSING_TEXT followed by the suffix.
    QString policy = QStringLiteral("no policy series");
    if (!wiring.policy_rate_key.isEmpty()) {
        // The suffix depends on the key's owner: for market "NO", a key starting "NO." gets none,
        // while a key with another owner is marked as shared.
        const QString suffix =
            key_owner(wiring.policy_rate_key) == wiring.market ? QString() : QStringLiteral(" (ECB, shared)");
        const std::optional<double> v = cbq_series_value(parts, wiring.policy_rate_key);
        policy = (v ? fmt_pct_direct(*v, 2) : MISSING_TEXT) + suffix;
    }

    const CurveSpreadCountry* curve =
        wiring.curve_country.isEmpty() ? nullptr : parts.spreads.find(wiring.curve_country);
    // Stays while `curve` is null: no curve country is wired, or the spreads held so far do not
    // include it.
    QString spread = QStringLiteral("no ingested curve");
    if (curve) {
        const QString suffix = wiring.curve_country == wiring.market
                                   ? QString()
                                   : QStringLiteral(" (%1 curve)").arg(wiring.curve_country);
        // The spread is in percentage points and is shown in basis points, so 0.35 becomes 35.
        spread = curve->spread ? fmt_bp_delta(*curve->spread * 100.0, 0) + QStringLiteral("bp") + suffix
                               : MISSING_TEXT + suffix;
    }

    // Two sources in order of preference: the long end of the curve, then the monthly series. Each
    // is marked so the reader can tell them apart, "*" for an interpolated curve point and
    // "(monthly)" for the series. A curve without a long rate also falls through to the series.
    QString ten = MISSING_TEXT;
    if (curve && curve->long_ && curve->long_->rate) {
        ten = fmt_pct_direct(*curve->long_->rate, 2) + (curve->long_->interpolated ? QStringLiteral("*") : QString());
    } else if (!wiring.market.isEmpty()) {
        if (const std::optional<double> v = cbq_series_value(parts, ten_year_key(wiring)))
            ten = fmt_pct_direct(*v, 2) + QStringLiteral(" (monthly)");
    }

    // "none scheduled" is a statement about the calendar, so it must not appear while the read is
    // pending or was never sent; until then the entry is MISSING_TEXT.
    QString decision = MISSING_TEXT;
    if (parts.requested(P_DECISION) && !parts.pending(P_DECISION)) {
        // Keeps the smallest date by text comparison, which is the earliest for ISO dates, so the
        // served order does not matter. Events without a date are passed over.
        QString first;
        for (const EconomicEvent& e : parts.decision)
            if (!e.date.isEmpty() && (first.isEmpty() || e.date < first)) first = e.date;
        decision = first.isEmpty() ? QStringLiteral("none scheduled") : first;
    }
    return {{QStringLiteral("Policy"), policy},
            {QStringLiteral("2s10s"), spread},
            {QStringLiteral("10Y"), ten},
            {QStringLiteral("Next decision"), decision}};
}

BoardEntries cbq_active_rows(const CbqParts& parts, const QString& exchange)
{
    BoardEntries out;
    for (const MostActiveRow& r : parts.active.rows) {
        BoardRow row{{QStringLiteral("ticker"), r.ticker},
                     {QStringLiteral("name"), r.name},
                     {QStringLiteral("last"), opt(r.last)},
                     {QStringLiteral("change_pct"), opt(r.change_pct)}};
        // `command` is an extra key that no column of the active table shows. A row lacks it when
        // the ticker is empty, the exchange is no valid code or format_command yields nothing.
        if (!r.ticker.isEmpty() && is_exchange_code(exchange))
            if (const auto command = format_command(r.ticker, exchange, QStringLiteral("DES")))
                row.set(QStringLiteral("command"), *command);
        out.push_back(row);
    }
    return out;
}

BoardEntries cbq_news_rows(const CbqParts& parts)
{
    BoardEntries out;
    for (const NewsArticle& a : parts.news) {
        const QString when = a.published_at.isEmpty() ? MISSING_TEXT : a.published_label();
        // The headline is stored twice: `title` fills the cell, and `tip` is the key the column
        // reads its tooltip from, which gives the full text when the width cap cuts it.
        out.push_back(BoardRow{{QStringLiteral("published"), when},
                               {QStringLiteral("title"), a.title},
                               {QStringLiteral("tip"), a.title}});
    }
    return out;
}

BoardEntries cbq_print_rows(const CbqParts& parts)
{
    // Sorts pointers into parts.macro, so the prints are not copied and the stored list keeps its
    // served order.
    QList<const CbqPrint*> rows;
    for (const CbqPrint& p : parts.macro) rows.push_back(&p);
    // Newest first by the date's text; rows without a date last, in served order.
    std::stable_sort(rows.begin(), rows.end(), [](const CbqPrint* a, const CbqPrint* b) {
        // With a date missing on either side, only "dated before undated" is true. Two undated
        // rows compare as equal, which the sort needs for a consistent order and which lets
        // stable_sort keep them as served.
        if (a->row.date.isEmpty() || b->row.date.isEmpty()) return !a->row.date.isEmpty() && b->row.date.isEmpty();
        return a->row.date > b->row.date;
    });
    // The cut comes after the sort, so the newest prints are the ones kept. cbq_status still
    // counts the full list.
    if (rows.size() > CBQ_MACRO_ROWS) rows.resize(CBQ_MACRO_ROWS);
    BoardEntries out;
    for (const CbqPrint* p : rows) {
        const auto or_missing = [](const QString& text) { return text.isEmpty() ? MISSING_TEXT : text; };
        // The name falls back from the title to the key and then to MISSING_TEXT. The value is the
        // text held in `served`, and its column has no formatter, so it appears as it stands.
        out.push_back(BoardRow{{QStringLiteral("title"), or_missing(p->row.title.isEmpty() ? p->row.key : p->row.title)},
                               {QStringLiteral("value"), or_missing(p->served)},
                               {QStringLiteral("unit"), or_missing(p->row.unit)},
                               {QStringLiteral("date"), or_missing(p->row.date)},
                               {QStringLiteral("tip"), p->row.key}});
    }
    return out;
}

// Gives the status text and whether it is an error. No value means "leave the line alone", which
// keeps "loading…" in place until the last part has landed.
std::optional<std::pair<QString, bool>> cbq_status(const MarketWiring& wiring, const QString& exchange,
                                                   const CbqParts& parts)
{
    if (parts.any_pending()) return std::nullopt;
    // A board that was never asked for says so rather than counting nothing.
    if (parts.landed.isEmpty()) {
        if (const auto refusal = market_refusal(exchange)) return std::pair{refusal->text, refusal->error};
        return std::pair{QStringLiteral("reload to load %1").arg(exchange), false};
    }
    const QString name = wiring.market_name.isEmpty() ? exchange : wiring.market_name;
    // Names both numbers only when the table was cut: with a limit of 12, 30 prints read "12 of 30
    // series" and 12 read "12 series".
    const qsizetype m = parts.macro.size();
    const QString series = m > CBQ_MACRO_ROWS ? QStringLiteral("%1 of %2 series").arg(CBQ_MACRO_ROWS).arg(m)
                                              : QStringLiteral("%1 series").arg(m);
    const QString counts = QStringLiteral("%1 active · %2 stories · %3")
                               .arg(parts.active.rows.size())
                               .arg(parts.news.size())
                               .arg(series);
    if (parts.errors.isEmpty()) return std::pair{QStringLiteral("%1: %2").arg(name, counts), false};
    // The counts stay in front of the failures, so one failed part does not hide what the others
    // brought.
    return std::pair{QStringLiteral("%1: %2 — %3").arg(name, counts, parts.errors.join(QStringLiteral("; "))), true};
}

const QString CbqPanel::FOOTNOTE = QStringLiteral(
    "Zero provider calls — every block reads stored data. News is scoped by EXCHANGE (symbol suffix); the rate "
    "decision and macro prints by COUNTRY; the index is the benchmark markets.yaml names. A blank rate block is a "
    "named absence, not a failed load — see the block itself.");

// Builds the widgets and fills the market box but sends no request itself. The box is connected
// only after its first fill.
CbqPanel::CbqPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    frame_ = begin_panel(this, QStringLiteral("CBQ — Country"));
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());
    market_box_ = new QComboBox;
    market_box_->setObjectName(QStringLiteral("market_box"));
    // The local variable has the function's name and is already in scope in its own initializer,
    // so the leading :: is needed to reach the function.
    auto* reload_button = ::reload_button(this);
    frame_.toolbar->addWidget(toolbar_caption(QStringLiteral("market")));
    frame_.toolbar->addWidget(market_box_);
    frame_.toolbar->addWidget(reload_button);

    // The tables in the order Ctrl+E looks for one with rows.
    active_model_ = new BoardModel(
        {ColumnSpec{QStringLiteral("ticker"), QStringLiteral("Ticker")},
         ColumnSpec{QStringLiteral("name"), QStringLiteral("Name")},
         ColumnSpec{.key = QStringLiteral("last"), .title = QStringLiteral("Last"), .align = RIGHT, .formatter = price},
         ColumnSpec{.key = QStringLiteral("change_pct"), .title = QStringLiteral("Chg%"), .align = RIGHT,
                    .formatter = signed_pct, .updown = true}},
        this);
    active_model_->setObjectName(QStringLiteral("active_model"));
    news_model_ = new BoardModel({ColumnSpec{QStringLiteral("published"), QStringLiteral("When")},
                                  ColumnSpec{.key = QStringLiteral("title"), .title = QStringLiteral("Headline"),
                                             .tooltip_key = QStringLiteral("tip")}},
                                 this);
    news_model_->setObjectName(QStringLiteral("news_model"));
    prints_model_ = new BoardModel(
        {ColumnSpec{.key = QStringLiteral("title"), .title = QStringLiteral("Series"), .tooltip_key = QStringLiteral("tip")},
         ColumnSpec{.key = QStringLiteral("value"), .title = QStringLiteral("Last"), .align = RIGHT},
         ColumnSpec{QStringLiteral("unit"), QStringLiteral("Unit")},
         ColumnSpec{QStringLiteral("date"), QStringLiteral("As of")}},
        this);
    prints_model_->setObjectName(QStringLiteral("prints_model"));
    // Every block is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the viewport's width drive the width of `blocks`, and so the wrapping in BlockFlow.
    // Without it the content would keep its own size when the dock is resized.
    scroll->setWidgetResizable(true);
    frame_.add_board(scroll, 1);
    auto* blocks = new QWidget(scroll->viewport());
    auto* flow = new BlockFlow(blocks);
    // `view` is an optional way out for the inner table, already set when the call returns; the
    // active block relies on that in the next statements.
    const auto table_block = [&](const QString& title, BoardModel* model, int max_width, QTableView** view = nullptr) {
        return section_box(title, blocks, [&](QWidget* box) {
            QTableView* v = make_table_view(model, {.max_width = max_width, .export_panel = this, .fit_height = true, .parent = box});
            if (view) *view = v;
            return v;
        }, {.align_left = true});
    };
    SectionBox* active_block = table_block(QStringLiteral("Most active"), active_model_, NO_BOARD_CAP, &active_view_);
    active_view_->setObjectName(QStringLiteral("active_view"));
    // The column is given by position: 3 is `change_pct` in the model above, so reordering the
    // columns must change it too. The view does not take ownership of a delegate, hence the
    // explicit parent.
    active_view_->setItemDelegateForColumn(3, new ValueBarDelegate(active_view_));
    install_double_click_drill(active_view_, this);
    news_block_ = table_block(QStringLiteral("News"), news_model_, 600);
    news_block_->setObjectName(QStringLiteral("news_block"));

    // The counts 7 and 4 are the numbers of entries that cbq_market_entries and cbq_rates_entries
    // return.
    auto [market_block, market_labels] = kv_box(QStringLiteral("Market"), 7, blocks);
    auto [rates_block, rates_labels] = kv_box(QStringLiteral("Rates"), 4, blocks);
    market_block->setObjectName(QStringLiteral("market_block"));
    rates_block->setObjectName(QStringLiteral("rates_block"));
    market_labels_ = market_labels;
    rates_labels_ = rates_labels;
    // The values hold one line each ("4.25% (ECB, shared)"): the blocks keep room for them.
    const QFontMetrics metrics(QApplication::font(market_block));
    // Widths are measured from sample texts in the block's font, so they follow the font size.
    // "Next decision" is the longest of the four captions.
    const int value_room = metrics.horizontalAdvance(QStringLiteral("no ingested curve (XX curve)"));
    rates_block->setMinimumWidth(value_room + metrics.horizontalAdvance(QStringLiteral("Next decision")) + 24);
    market_block->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("Currency  +10.00%")) + 40);
    SectionBox* prints_block = table_block(QStringLiteral("Latest prints"), prints_model_, NO_BOARD_CAP);

    // The order of these calls is the reading order, left to right and then down, whatever order
    // the blocks were made in.
    flow->addWidget(active_block);
    flow->addWidget(news_block_);
    flow->addWidget(market_block);
    flow->addWidget(rates_block);
    flow->addWidget(prints_block);
    // QScrollArea needs the widget's layout in place before setWidget. That call also turns the
    // widget's background filling on, so switching it off has to come afterwards.
    scroll->setWidget(blocks);
    blocks->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    status_ = end_panel(frame_, FOOTNOTE);

    fill_markets();
    // The box follows its items' widths from their next change on, without building its
    // pop-up while the panel is made.
    adjust_to_contents(market_box_);
    // Reacts to a choice made in the box. fill_markets and set_context block the box's signals
    // while they change it, so they do not start a load here.
    connect(market_box_, &QComboBox::currentTextChanged, this, [this] { reload(); });
    connect(&api, &ApiClient::meta_changed, this, [this] {
        // Has to be read before fill_markets runs, which may add the first items.
        const bool was_empty = market_box_->count() == 0;
        fill_markets();
        // A picker that fills loads its market; so does a market whose new wiring asks for
        // parts the last load could not know of.
        bool unasked = false;
        if (!parts_.landed.isEmpty())
            for (const CbqRequest& r : cbq_requests(wiring(), market_box_->currentText(), app_clock::today()))
                if (!parts_.requested(r.part)) unasked = true;
        // A reload draws the board itself, so the plain render is only for new meta data that
        // needs no new read, such as a changed market name.
        if ((was_empty && market_box_->count() > 0) || unasked) return reload();
        render();
    });
}

QLabel* CbqPanel::status_label() const { return status_; }

// Worked out afresh from the meta data and the box on each call, never stored, so a change of
// either shows at the next render.
MarketWiring CbqPanel::wiring() const { return market_wiring(api().meta(), market_box_->currentText()); }

QString CbqPanel::display_title() const
{
    const MarketWiring w = wiring();
    const QString name = w.market_name.isEmpty() ? market_box_->currentText() : w.market_name;
    return name.isEmpty() ? QStringLiteral("CBQ — Country") : QStringLiteral("CBQ — %1").arg(name);
}

// Rebuilds the list from the meta data while keeping the chosen market, even when the new data
// does not name it.
void CbqPanel::fill_markets()
{
    // Clearing and refilling the box changes its current text, which would otherwise start loads
    // for an empty and then for the first market.
    const QSignalBlocker block(market_box_);
    const QString previous = market_box_->currentText();
    QStringList codes;
    // Several markets may share an exchange code; it is listed once, at its first place.
    if (const Json* meta = api().meta())
        for (const Json& m : wire::list(*meta, "markets"))
            if (const auto code = wire::text_or_number(m, "exchange"); code && !code->isEmpty() && !codes.contains(*code))
                codes << *code;
    // Keeps a market that set_context added before the meta data arrived from being lost.
    if (!previous.isEmpty() && !codes.contains(previous)) codes << previous;
    market_box_->clear();
    market_box_->addItems(codes);
    // With no earlier choice, the box has already selected the first item on its own.
    if (!previous.isEmpty()) market_box_->setCurrentText(previous);
}

void CbqPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& arguments)
{
    if (!arguments.isEmpty()) {
        QString market = arguments.front().trimmed().toUpper();
        // A country code names its market when no exchange has that code ("CBQ NO").
        if (!market.isEmpty() && market_box_->findText(market) < 0)
            if (const QString exchange = exchange_of_country(api().meta(), market); !exchange.isEmpty()) market = exchange;
        if (!market.isEmpty()) {
            const QSignalBlocker block(market_box_);
            // A box that is not editable ignores setCurrentText for a text it does not hold, so an
            // unknown code is added first.
            if (market_box_->findText(market) < 0) market_box_->addItem(market);
            market_box_->setCurrentText(market);
        }
    }
    // Called last, so whatever the base class does with the new context already finds the market
    // in the box.
    Panel::set_context(security, arguments);
}

void CbqPanel::refresh()
{
    // Dropping the old parts first keeps one market's figures from showing under another's name.
    parts_ = CbqParts{};
    const QString exchange = market_box_->currentText();
    if (const auto refusal = market_refusal(exchange)) {
        render();
        // Comes after render, which may write a status of its own.
        show_status(refusal->text, refusal->error);
        return;
    }
    // Taken once, so the requests and the news caption agree even when a load starts around
    // midnight.
    const QDate today = app_clock::today();
    news_since_ = today.addDays(-(CBQ_NEWS_HOURS / 24)).toString(Qt::ISODate);
    const QList<CbqRequest> requests = cbq_requests(wiring(), exchange, today);
    // All parts are marked pending before the first is sent. Marked one by one, an early answer
    // could find nothing else pending and the status would report a finished board.
    for (const CbqRequest& r : requests) parts_.landed.insert(r.part, false);
    // Empties the tables and labels of the previous load before the answers come in.
    render();
    show_status(QStringLiteral("loading…"));
    for (const CbqRequest& r : requests) {
        // Copied because the callbacks run after this loop and its list are gone.
        const QString part = r.part;
        api().get(
            *this, r.path, r.params, [this, part](const Json& a) { landed(part, a); },
            [this, part](const ApiError& e) { failed(part, e.text()); });
    }
}

void CbqPanel::landed(const QString& part, const Json& answer)
{
    // An answer that accept turns down takes the same path as a failed request, so the part still
    // ends as landed and the reason reaches the status line.
    if (!parts_.accept(part, answer)) return failed(part, QStringLiteral("malformed answer"));
    // Set before render, which reads the flags for the news caption, the next decision and the
    // status.
    parts_.landed.insert(part, true);
    render(part);
}

void CbqPanel::failed(const QString& part, const QString& text)
{
    // The part lands empty: what an earlier answer of it stored is cleared.
    parts_.accept(part, Json());
    // A failed part counts as landed too; otherwise the board would stay pending and the status
    // would never leave "loading…".
    parts_.landed.insert(part, true);
    parts_.errors << QStringLiteral("%1: %2").arg(part, text);
    render(part);
}

// An empty `part` redraws everything, as refresh and a meta change need. The two label blocks are
// filled on every call because each draws on several parts: Rates alone uses the rates, spreads
// and decision reads.
void CbqPanel::render(const QString& part)
{
    const MarketWiring w = wiring();
    const QString exchange = market_box_->currentText();
    fill_kv(market_labels_, cbq_market_entries(w, parts_));
    fill_kv(rates_labels_, cbq_rates_entries(w, parts_));
    // A landing refills only its own table: each refill re-measures the table's columns.
    const bool all = part.isEmpty();
    if (all || part == P_ACTIVE) active_model_->set_rows(cbq_active_rows(parts_, exchange));
    if (all || part == P_NEWS) news_model_->set_rows(cbq_news_rows(parts_));
    if (all || part == P_MACRO) prints_model_->set_rows(cbq_print_rows(parts_));
    // An exchange without stories in the window says so beside the block's title.
    const bool no_news = parts_.requested(P_NEWS) && !parts_.pending(P_NEWS) && parts_.news.isEmpty();
    // Set on every render, so the note from an earlier load disappears when stories arrive or a
    // new load begins.
    news_block_->set_caption(no_news ? QStringLiteral("none since %1").arg(news_since_) : QString());
    emit title_changed(display_title());
    if (const auto status = cbq_status(w, exchange, parts_)) show_status(status->first, status->second);
}

}  // namespace functions::markets
