/*
 * Shows one exchange's most-traded lines beside its gainers and losers, under a ribbon of summary
 * figures. A refresh drops the held answers and sends four independent requests: active board,
 * gainers, losers and index returns. Each good answer is stored on its own and triggers a render
 * of what it changed, with the ribbon rebuilt from whatever has landed, so the order of arrival
 * does not matter. The active board governs the status line; failures of the other three gather in
 * errors_ and are appended once it holds rows. Code that sets the market box itself blocks the
 * box's signals first.
 */
#include "functions/markets/most_panel.h"

#include <QBoxLayout>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/api_client.h"
#include "shell/command/command.h"
#include "functions/markets/market_wire.h"
#include "widgets/blocks.h"
#include "widgets/combo_sizing.h"
#include "widgets/in_place.h"
#include "core/formatters.h"
#include "widgets/sparkline_delegate.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"
#include "core/wire.h"
#include "widgets/market_guard.h"
#include "widgets/panel_frame.h"

namespace functions::markets {
namespace {

const QString SEP = QStringLiteral(" · ");
const QString RIGHT = QStringLiteral("right");

// Keeps a missing figure apart from 0: the cell then holds an invalid variant instead of a number.
QVariant opt(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }

QString price(const QVariant& raw) { return fmt_price(raw); }
QString signed_pct(const QVariant& raw) { return fmt_signed_pct_direct(raw); }
QString whole(const QVariant& raw) { return fmt_int(raw); }
QString abbrev(const QVariant& raw) { return fmt_abbrev(raw); }

ColumnSpec chg_column()
{
    return ColumnSpec{.key = QStringLiteral("change_pct"), .title = QStringLiteral("Chg%"), .align = RIGHT,
                      .formatter = signed_pct, .updown = true};
}

// The constructor attaches the bar delegate by position, and change_pct sits at index 4 here.
// Inserting or moving a column before it means changing that index as well.
ColumnSpecs active_columns()
{
    return {ColumnSpec{QStringLiteral("ticker"), QStringLiteral("Ticker")},
            ColumnSpec{QStringLiteral("name"), QStringLiteral("Name")},
            ColumnSpec{.key = QStringLiteral("last"), .title = QStringLiteral("Last"), .align = RIGHT, .formatter = price},
            ColumnSpec{QStringLiteral("currency"), QStringLiteral("CCY")},
            chg_column(),
            ColumnSpec{.key = QStringLiteral("volume"), .title = QStringLiteral("Volume"), .align = RIGHT, .formatter = whole},
            ColumnSpec{.key = QStringLiteral("turnover"), .title = QStringLiteral("Turnover"), .align = RIGHT,
                       .formatter = abbrev}};
}

// The delegates count on change_pct at index 2 and spark at index 3. The spark heading uses the
// same constant that refresh sends as closes_days, so the title and the span asked for agree.
ColumnSpecs mover_columns()
{
    return {ColumnSpec{QStringLiteral("ticker"), QStringLiteral("Ticker")},
            ColumnSpec{.key = QStringLiteral("last"), .title = QStringLiteral("Last"), .align = RIGHT, .formatter = price},
            chg_column(),
            ColumnSpec{.key = QStringLiteral("spark"), .title = QStringLiteral("%1D").arg(MOST_SPARK_DAYS),
                       .formatter = fmt_spark}};
}

// Relies on the answer being ranked: the first row that has a change is taken as the best or
// worst, and no maximum is worked out. With no answer, or no row with a change, the cell shows the
// missing text without a colour.
StatItem move_item(const QString& key, const MostActivePayload* answer)
{
    if (answer)
        for (const MostActiveRow& r : answer->rows)
            if (r.change_pct) {
                const QString ticker = r.ticker.isEmpty() ? MISSING_TEXT : r.ticker;
                return {key, QStringLiteral("%1 %2").arg(ticker, fmt_signed_pct_direct(r.change_pct)),
                        sign_colour(r.change_pct)};
            }
    return {key, MISSING_TEXT};
}

// Made without a parent; the toolbar's layout adopts the box when it is added.
QComboBox* combo(const QStringList& items)
{
    auto* box = new QComboBox;
    box->addItems(items);
    return box;
}


}  // namespace

BoardEntries most_rows(const MostActivePayload& answer)
{
    BoardEntries rows;
    for (const MostActiveRow& r : answer.rows) {
        // The closes travel as one list value in a single cell. Only the mover requests ask for
        // closes, and only the mover boards have a column for them.
        QVariantList spark;
        for (double c : r.closes) spark << c;
        BoardRow row{{QStringLiteral("ticker"), r.ticker},       {QStringLiteral("name"), r.name},
                     {QStringLiteral("last"), opt(r.last)},      {QStringLiteral("currency"), r.currency},
                     {QStringLiteral("change_pct"), opt(r.change_pct)}, {QStringLiteral("volume"), opt(r.volume)},
                     {QStringLiteral("turnover"), opt(r.turnover)}, {QStringLiteral("spark"), spark}};
        // Rows carry no exchange of their own, so the command takes the one named by the answer. A
        // row missing either part, or one that format_command turns down, has no drill-down.
        if (!r.ticker.isEmpty() && !answer.exchange.isEmpty())
            if (const auto command = format_command(r.ticker, answer.exchange, QStringLiteral("DES")))
                row.set(QStringLiteral("command"), *command);
        rows.push_back(row);
    }
    return rows;
}

// Any of the pointers may be null while its request is pending or after it failed. The first seven
// cells are there regardless, with the missing text or zero counts standing in, so the ribbon
// keeps its shape as answers arrive; index cells are added behind them.
StatItems most_ribbon(const MostActivePayload* active, const MostActivePayload* gainers,
                      const MostActivePayload* losers, const IndexReturns* indices,
                      const std::optional<QString>& market, const QString& limit)
{
    StatItems items;
    items.push_back({QStringLiteral("session"), active && !active->date.isEmpty() ? active->date : MISSING_TEXT});
    items.push_back({QStringLiteral("names"), active ? QVariant(QString::number(active->rows.size())) : QVariant(MISSING_TEXT)});
    int adv = 0, dec = 0, flat = 0;
    double up_volume = 0, moved_volume = 0, turnover = 0;
    bool any_turnover = false;
    QString currency;
    bool one_currency = true;
    if (active)
        for (const MostActiveRow& r : active->rows) {
            // A row without a change is left out of all three counts rather than counted as flat,
            // so they can add up to less than the names figure. Its volume is left out of the
            // up-volume share too.
            if (r.change_pct) {
                if (*r.change_pct > 0)
                    ++adv;
                else if (*r.change_pct < 0)
                    ++dec;
                else
                    ++flat;
                if (r.volume) {
                    // Flat rows count in the denominator only. With +2% on 300 shares, -1% on 500
                    // and 0% on 200, the share is 300 / 1000, shown as 30%.
                    moved_volume += *r.volume;
                    if (*r.change_pct > 0) up_volume += *r.volume;
                }
            }
            // A zero turnover does not set the flag, so a board with nothing but zeros shows the
            // missing text instead of a total of 0.
            if (r.turnover && *r.turnover != 0) {
                turnover += *r.turnover;
                any_turnover = true;
            }
            // The first currency met becomes the unit, and a different one later drops it: NOK
            // followed by SEK leaves the total without a unit. Rows with no currency do not affect
            // this.
            if (!r.currency.isEmpty()) {
                if (currency.isEmpty())
                    currency = r.currency;
                else if (currency != r.currency)
                    one_currency = false;
            }
        }
    items.push_back({QStringLiteral("breadth"), QStringLiteral("%1 adv / %2 dec / %3").arg(adv).arg(dec).arg(flat)});
    // The test on moved_volume also guards the division when no row has both a change and a
    // volume.
    items.push_back({QStringLiteral("up-volume"),
                     moved_volume > 0 ? QStringLiteral("%1%").arg(std::lround(up_volume / moved_volume * 100.0))
                                      : MISSING_TEXT});
    QString sum = MISSING_TEXT;
    if (any_turnover) {
        sum = fmt_abbrev(turnover);
        if (one_currency && !currency.isEmpty()) sum += QLatin1Char(' ') + currency;
    }
    items.push_back({QStringLiteral("top %1 turnover").arg(limit), sum});
    items.push_back(move_item(QStringLiteral("best 1D"), gainers));
    items.push_back(move_item(QStringLiteral("worst 1D"), losers));
    // Index cells need both the returns answer and a known market for the exchange; without either
    // they are omitted, not shown as blanks.
    if (indices && market) {
        int cells = 0;
        for (const IndexEntry& e : indices->indices) {
            // The cap counts the indices that matched the market, not those looked at, so indices
            // of other countries use up no cells. Served order decides which ones make it.
            if (cells >= MOST_INDEX_CELLS) break;
            if (e.country != *market) continue;
            ++cells;
            const std::optional<double> day = e.ret(QStringLiteral("1d"));
            const QString value = e.last ? QStringLiteral("%1 %2").arg(fmt_price(e.last), fmt_signed_pct_direct(day))
                                         : MISSING_TEXT;
            items.push_back({e.code.isEmpty() ? QStringLiteral("index") : e.code, value, day ? sign_colour(day) : QString()});
        }
    }
    return items;
}

const QString MostPanel::FOOTNOTE = QStringList{
    QStringLiteral("all three boards are the same stored session — the nightly bulk sweep, zero provider quota"),
    QStringLiteral("gainers and losers rank change% over the day's most-traded lines rather than the whole exchange, "
                   "which is what keeps a one-tick move on an untraded penny line off the board"),
    QStringLiteral("a line with no previous stored close has no change% and ranks last on both, never as a zero"),
    QStringLiteral("the Chg% bar scales to each board's own largest move"),
    QStringLiteral("double-click a row on any board for the company's DES"),
    QStringLiteral("Ctrl+E exports the active board, right-click a mover board to export that one")}
                                        .join(QStringLiteral(" · "));

MostPanel::MostPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    frame_ = begin_panel(this, QStringLiteral("MOST — Most Active"));
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());
    // Its cells ("11 adv / 14 dec / 0", "29.79B NOK") run longer than a figure: they wrap sooner.
    frame_.ribbon()->set_min_cell_chars(17);
    // Starts empty; fill_markets supplies the codes further down, before the change signals are
    // connected.
    market_box_ = combo({});
    market_box_->setObjectName(QStringLiteral("market_box"));
    // The item texts of this box and the next are sent unchanged as the by and limit parameters,
    // so rewording an item changes the request.
    by_box_ = combo({QStringLiteral("turnover"), QStringLiteral("volume")});
    by_box_->setObjectName(QStringLiteral("by_box"));
    top_box_ = combo({QStringLiteral("25"), QStringLiteral("50"), QStringLiteral("100")});
    top_box_->setObjectName(QStringLiteral("top_box"));
    auto* reload_button = ::reload_button(this);
    frame_.toolbar->addWidget(toolbar_caption(QStringLiteral("market")));
    frame_.toolbar->addWidget(market_box_);
    frame_.toolbar->addWidget(toolbar_caption(QStringLiteral("by")));
    frame_.toolbar->addWidget(by_box_);
    frame_.toolbar->addWidget(toolbar_caption(QStringLiteral("top")));
    frame_.toolbar->addWidget(top_box_);
    frame_.toolbar->addWidget(reload_button);

    active_model_ = new BoardModel(active_columns(), this);
    active_model_->setObjectName(QStringLiteral("active_model"));
    gainers_model_ = new BoardModel(mover_columns(), this);
    gainers_model_->setObjectName(QStringLiteral("gainers_model"));
    losers_model_ = new BoardModel(mover_columns(), this);
    losers_model_->setObjectName(QStringLiteral("losers_model"));
    // Every board is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    // The three boards side by side; in a narrow or short dock they scroll instead of clipping.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // With a resizable widget the boards take up the viewport while there is room, and scroll bars
    // appear once it is smaller than their minimum size.
    scroll->setWidgetResizable(true);
    frame_.add_board(scroll, 1);
    boards_ = new QWidget(scroll->viewport());
    QWidget* boards = boards_;
    auto* row = new QHBoxLayout(boards);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    const auto view_of = [this](BoardModel* model, QWidget* host) {
        QTableView* v = make_table_view(model, {.export_panel = this, .fit_height = true, .parent = host});
        // Delegates are set by column index, which has to match the order in active_columns and
        // mover_columns. The view is their parent and so deletes them.
        v->setItemDelegateForColumn(model == active_model_ ? 4 : 2, new ValueBarDelegate(v));
        if (model != active_model_) v->setItemDelegateForColumn(3, new SparklineDelegate(v));
        install_double_click_drill(v, this);
        return v;
    };
    const auto block = [&](const QString& title, BoardModel* model, QWidget* within, QTableView*& view) {
        // The builder hands the view out through the reference argument, and the code below uses
        // it straight after the call, so section_box must run the builder before it returns.
        return section_box(title, within, [&](QWidget* box) { return view = view_of(model, box); }, {.align_left = true});
    };
    QTableView* gainers = nullptr;
    QTableView* losers = nullptr;
    // This title is only a starting value; refresh rewrites it from the by box.
    active_block_ = block(QStringLiteral("By turnover"), active_model_, boards, active_view_);
    active_view_->setObjectName(QStringLiteral("active_view"));
    // After the board beside it, as a sibling made later stays on top where the two overlap.
    auto* movers = new QWidget(boards);
    movers_ = new QBoxLayout(QBoxLayout::LeftToRight, movers);
    movers_->setContentsMargins(0, 0, 0, 0);
    movers_->setSpacing(16);
    auto* gainers_block = block(QStringLiteral("Gainers"), gainers_model_, movers, gainers);
    auto* losers_block = block(QStringLiteral("Losers"), losers_model_, movers, losers);
    install_group_hug({gainers, losers});
    active_block_->setObjectName(QStringLiteral("active_block"));

    row->addWidget(active_block_, 0, Qt::AlignTop);
    mover_blocks_ = {gainers_block, losers_block};
    for (SectionBox* b : mover_blocks_) movers_->addWidget(b, 0, Qt::AlignTop | Qt::AlignLeft);
    row->addWidget(movers, 0, Qt::AlignTop);
    // The trailing stretch takes the spare width, keeping the boards together at the left instead
    // of spreading them out.
    row->addStretch(1);
    scroll->setWidget(boards);
    // Has to follow setWidget, because QScrollArea turns on the widget's background fill when it
    // takes the widget over.
    scroll->widget()->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    status_ = end_panel(frame_, FOOTNOTE);

    fill_markets();
    // The boxes follow their items' widths from their next change on, without building their
    // pop-ups while the panel is made.
    for (QComboBox* box : {market_box_, by_box_, top_box_}) adjust_to_contents(box);
    // One handler serves all three boxes. They are connected only after being filled, so building
    // the panel starts no load.
    const auto control_changed = [this] {
        emit title_changed(display_title());
        reload();
    };
    connect(market_box_, &QComboBox::currentTextChanged, this, control_changed);
    connect(by_box_, &QComboBox::currentTextChanged, this, control_changed);
    connect(top_box_, &QComboBox::currentTextChanged, this, control_changed);
    // Metadata may land after the panel is made. It supplies the list of exchanges and also the
    // market that selects the index cells, so both the box and the ribbon are redone.
    connect(&api, &ApiClient::meta_changed, this, [this] {
        fill_markets();
        render();
    });
}

QLabel* MostPanel::status_label() const { return status_; }

void MostPanel::resizeEvent(QResizeEvent* event)
{
    Panel::resizeEvent(event);
    arrange_movers();
}

void MostPanel::arrange_movers()
{
    if (!movers_) return;
    // The boards' preferred widths, which no arrangement changes: the choice settles at once.
    int need = active_block_->sizeHint().width() + 16 + 16 + 16;
    for (SectionBox* block : mover_blocks_) need += block->sizeHint().width();
    // Only the two mover boards change direction; the active board stays beside them. With
    // preferred widths of 700, 300 and 300 plus 48 for margins and gaps, 1348 pixels are needed,
    // so at 1347 the losers go under the gainers.
    const auto direction = width() >= need ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (movers_->direction() != direction) movers_->setDirection(direction);
}

QString MostPanel::display_title() const
{
    const QString market = market_box_->currentText();
    return market.isEmpty() ? QStringLiteral("MOST") : QStringLiteral("MOST %1").arg(market);
}

void MostPanel::fill_markets()
{
    // Clearing and refilling would otherwise emit currentTextChanged for each passing selection
    // and start loads nobody asked for. The blocker holds until the function returns.
    const QSignalBlocker block(market_box_);
    const QString previous = market_box_->currentText();
    QStringList codes;
    if (const Json* meta = api().meta())
        for (const Json& m : wire::list(*meta, "markets"))
            if (const auto code = wire::text_or_number(m, "exchange"); code && !code->isEmpty() && !codes.contains(*code))
                codes << *code;
    // A chosen code that the metadata does not list is put back at the end, so a refill does not
    // change the user's market. On a first fill there is no previous choice and the first code
    // becomes current.
    if (!previous.isEmpty() && !codes.contains(previous)) codes << previous;
    market_box_->clear();
    market_box_->addItems(codes);
    if (!previous.isEmpty()) market_box_->setCurrentText(previous);
}

void MostPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& arguments)
{
    if (!arguments.isEmpty()) {
        // The box's texts are matched with regard to case, so the argument is trimmed and raised
        // first: " osl " selects OSL.
        const QString market = arguments.front().trimmed().toUpper();
        if (!market.isEmpty()) {
            // Blocked so that choosing the market here does not start a load before the base class
            // has received the new context.
            const QSignalBlocker block(market_box_);
            // A code not in the list is added all the same; refresh then lets market_refusal
            // decide whether it can be asked for.
            if (market_box_->findText(market) < 0) market_box_->addItem(market);
            market_box_->setCurrentText(market);
        }
    }
    Panel::set_context(security, arguments);
    // The blocked box could not announce the new market, so the title change is sent by hand.
    emit title_changed(display_title());
}

void MostPanel::refresh()
{
    // Dropped before the refusal check, so a refused market also ends with empty boards instead of
    // those of the market before it.
    active_.reset();
    gainers_.reset();
    losers_.reset();
    indices_.reset();
    errors_.clear();
    const QString by = by_box_->currentText();
    active_block_->set_title(QStringLiteral("By %1").arg(by));
    const QString exchange = market_box_->currentText();
    if (const auto refusal = market_refusal(exchange)) {
        // Since active_ is empty, render leaves the status line alone and the refusal text is what
        // remains. No request goes out.
        render();
        show_status(refusal->text, refusal->error);
        return;
    }
    const QString path = market_path(exchange, QStringLiteral("/active")).value_or(QString());
    // The boards of the last load go at once: a part that then fails leaves its board empty
    // rather than showing the earlier answer as if it were this one.
    render();
    show_status(QStringLiteral("loading…"));
    const QString limit = top_box_->currentText();
    api().get(
        *this, path, {{QStringLiteral("by"), by}, {QStringLiteral("limit"), limit}},
        [this](const Json& a) {
            // Returning without setting active_ matters: later renders from the other answers then
            // stop before the status line, and this error stays visible.
            if (!rows_keyed(a, "rows", "ticker")) return show_status(QStringLiteral("malformed most-active board"), true);
            active_ = read_most_active(a);
            render(ACTIVE);
        },
        [this](const ApiError& e) { on_api_error(e); });
    // Both movers use the active board's path, with the board's name sent as by in place of the
    // user's ranking. Their failures go to record, so one can fail while the rest of the panel
    // still fills.
    for (const QString& part : {QStringLiteral("gainers"), QStringLiteral("losers")}) {
        api().get(
            *this, path,
            {{QStringLiteral("by"), part}, {QStringLiteral("limit"), limit}, {QStringLiteral("closes_days"), MOST_SPARK_DAYS}},
            [this, part](const Json& a) {
                if (!rows_keyed(a, "rows", "ticker")) return record(part, QStringLiteral("malformed board"));
                const bool gainers = part == QLatin1String("gainers");
                (gainers ? gainers_ : losers_) = read_most_active(a);
                render(gainers ? GAINERS : LOSERS);
            },
            [this, part](const ApiError& e) { record(part, e.text()); });
    }
    // The index request names no exchange; the ribbon picks the entries of the right country
    // later. Its answer changes no table, hence render(0).
    api().get(
        *this, QStringLiteral("/v1/indices/returns"), {},
        [this](const Json& a) {
            if (!rows_keyed(a, "indices", "code")) return record(QStringLiteral("indices"), QStringLiteral("malformed index board"));
            indices_ = read_index_returns(a);
            render(0);
        },
        [this](const ApiError& e) { record(QStringLiteral("indices"), e.text()); });
}

// Collects the failure of a side request until the next refresh clears the list. If the active
// board has not landed yet, the text waits in errors_ and shows up with the render that follows
// it.
void MostPanel::record(const QString& part, const QString& text)
{
    errors_ << QStringLiteral("%1: %2").arg(part, text);
    render(0);
}

void MostPanel::fit_boards()
{
    int total = 0;
    for (SectionBox* box : boards_->findChildren<SectionBox*>(Qt::FindDirectChildrenOnly)) {
        box->setMinimumWidth(box->content()->width());
        total += box->content()->width() + 16;
    }
    boards_->setMinimumWidth(total);
}

// The argument is a bit mask of the boards whose rows are rebuilt, and 0 redraws just the ribbon
// and the status. Boards outside the mask keep their rows, so a late ribbon answer does not
// disturb a table in use.
void MostPanel::render(int boards)
{
    // The boards keep their hugged widths; a narrow dock scrolls them sideways. Measured once
    // the re-hugs the new rows queue have run.
    if (boards) QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { fit_boards(); }); });
    // An empty optional gives an empty row list, which is how refresh clears the boards before the
    // new answers come.
    if (boards & ACTIVE) active_model_->set_rows(active_ ? most_rows(*active_) : BoardEntries{});
    if (boards & GAINERS) gainers_model_->set_rows(gainers_ ? most_rows(*gainers_) : BoardEntries{});
    if (boards & LOSERS) losers_model_->set_rows(losers_ ? most_rows(*losers_) : BoardEntries{});
    const QString limit = top_box_->currentText();
    // The pointers refer to the panel's own optionals and are needed only while most_ribbon runs.
    frame_.set_stats(most_ribbon(active_ ? &*active_ : nullptr, gainers_ ? &*gainers_ : nullptr,
                                 losers_ ? &*losers_ : nullptr, indices_ ? &*indices_ : nullptr,
                                 market_of_exchange(api().meta(), market_box_->currentText()), limit));
    if (!active_) return;  // the status keeps "loading…" or the active read's error
    // A loaded board without rows gets its own message, which takes the place of any gathered
    // errors.
    if (active_->rows.isEmpty()) {
        show_status(QStringLiteral("no session data for this market yet"));
        return;
    }
    // Exchange, date and ranking come from the answer and the limit from the box. All four go into
    // one arg call, so a percent sign in served text is not taken for a placeholder.
    QStringList pieces{QStringLiteral("%1 · %2 · by %3 · top %4")
                           .arg(active_->exchange, active_->date.isEmpty() ? MISSING_TEXT : active_->date, active_->by, limit)};
    pieces << errors_;
    // One failed side part marks the whole line as an error even though the active board is shown,
    // as in "by turnover · top 25 · losers: malformed board".
    show_status(pieces.join(SEP), !errors_.isEmpty());
}

}  // namespace functions::markets
