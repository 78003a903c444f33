/*
 * Shows one watchlist as a board of quotes and lets the user create and delete lists and add or
 * remove securities. refresh() asks for the lists; their answer selects one and asks for its
 * items, and the items set the stream subscriptions and force a first quote poll. Polls and stream
 * messages both write quotes_, keyed by security id, and render() joins it with items_ and
 * market_status_ into table rows. Writes go out under own_ and, on success, reload the whole
 * chain. failed_ keeps a failure on the status line until something allowed to clear it runs.
 */
#include "functions/portfolio/w_panel.h"

#include <QColor>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QTime>

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "payloads/market_payloads.h"
#include "functions/portfolio/new_watchlist_dialog.h"
#include "core/quote_stream.h"
#include "core/palette.h"
#include "core/formatters.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::portfolio {
namespace {

// The order is the column order of the table: COLUMNS() and the cells array in WModel::set_rows()
// list their entries in the same order, so a new column goes into all of them. COLUMN_COUNT has to
// stay last.
enum Column { TICKER, MKT, NAME, LAST, CHANGE, VOLUME, SRC, CCY, COLUMN_COUNT };

const QString DASH = QStringLiteral("—");

// NaN and infinity become "no value". A NaN differs even from itself, so a stored one would make
// its cell look changed on each render.
std::optional<double> finite(std::optional<double> v)
{
    if (v && !std::isfinite(*v)) return std::nullopt;
    return v;
}

QString now_text() { return app_clock::time_now().toString(QStringLiteral("HH:mm:ss")); }

// A push button never narrower than its label.
QPushButton* tool_button(const QString& text)
{
    auto* b = new QPushButton(text);
    // Taken once from the text given here; a later change of the label would not widen the button.
    b->setMinimumWidth(b->sizeHint().width());
    return b;
}

// Why a lists answer cannot be read as one: an entry that is no list with an id and a name.
std::optional<QString> malformed_lists(const Json& answer)
{
    // A null answer passes, and so does an object whose list is absent or null; only a value of
    // the wrong kind is refused.
    if (!answer.is_null() && !answer.is_object()) return QStringLiteral("malformed watchlists answer");
    const Json* lists = wire::member(answer, "watchlists");
    if (lists && !lists->is_null() && !lists->is_array()) return QStringLiteral("malformed watchlists answer");
    // One bad entry refuses the whole answer. on_watchlists() checks before it touches anything,
    // so the lists shown earlier stay in the box.
    for (const Json& entry : wire::list(answer, "watchlists"))
        if (!wire::integer(entry, "id") || !wire::text(entry, "name"))
            return QStringLiteral("malformed watchlists answer: a list without an id or a name");
    return std::nullopt;
}

// Why an items answer cannot be read as one: an item without a security id, ticker or exchange.
std::optional<QString> malformed_items(const Json& answer)
{
    if (!answer.is_null() && !answer.is_object()) return QStringLiteral("malformed watchlist answer");
    const Json* items = wire::member(answer, "items");
    if (items && !items->is_null() && !items->is_array()) return QStringLiteral("malformed watchlist answer");
    // All three are needed later: the id keys the quotes and the requests, ticker and exchange
    // make up the symbol. As with the lists, one bad item refuses the answer and the earlier rows
    // stay.
    for (const Json& item : wire::list(answer, "items"))
        if (!wire::integer(item, "security_id") || !wire::text(item, "ticker") || !wire::text(item, "exchange"))
            return QStringLiteral("malformed watchlist answer: an item without a security");
    return std::nullopt;
}

// Why a quotes answer cannot be read as one: a row without an id, or a price that is no number.
std::optional<QString> malformed_quotes(const Json& answer)
{
    if (!answer.is_null() && !answer.is_object()) return QStringLiteral("malformed quotes answer");
    const Json* quotes = wire::member(answer, "quotes");
    if (quotes && !quotes->is_null() && !quotes->is_array()) return QStringLiteral("malformed quotes answer");
    for (const Json& row : wire::list(answer, "quotes")) {
        if (!wire::integer(row, "id")) return QStringLiteral("malformed quotes answer: a quote without an id");
        // A missing or null price is accepted as a quote without a price. Only the id and the
        // price are checked here; change and volume are not.
        const Json* price = wire::member(row, "price");
        if (price && !price->is_null() && !to_float(*price))
            return QStringLiteral("malformed quotes answer: a price that is no number");
    }
    return std::nullopt;
}

// Whether a market-status answer can be read as one: a list of markets, each with an exchange
// code and an open flag that is true, false or null. One that cannot is a failed request.
bool readable_status(const Json& answer)
{
    // Stricter than the checks above: a null answer or one without a markets array is refused,
    // because accepting it would replace the last good map with nothing.
    if (!answer.is_object()) return false;
    const Json* markets = wire::member(answer, "markets");
    if (!markets || !markets->is_array()) return false;
    for (const Json& entry : *markets) {
        if (!wire::text(entry, "exchange")) return false;
        // A missing or null flag passes and means that the state of the market is unknown.
        const Json* open = wire::member(entry, "is_open");
        if (open && !open->is_null() && !open->is_boolean()) return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

QList<WRow> w_rows(const QList<WatchlistItem>& items, const QHash<qint64, WatchQuote>& quotes,
                   const MarketStatusMap& status)
{
    // Builds one row per item, in the order of the list. It reads nothing but its arguments, so
    // the same input gives the same rows.
    QList<WRow> rows;
    rows.reserve(items.size());
    for (const WatchlistItem& item : items) {
        WRow r;
        r.symbol = item.ticker + QLatin1Char(':') + item.exchange;
        // An exchange that is not in the map yields an empty optional, the same as a market listed
        // with an unknown state.
        r.market = status.value(item.exchange);
        r.name = item.name;
        r.currency = item.currency;
        // An item without an id would get 0 here; the panel's own items have one, since on_items()
        // leaves the others out.
        r.security_id = item.security_id.value_or(0);
        const auto q = quotes.constFind(r.security_id);
        // No quote yet: the numbers stay empty and only the source column gets a dash.
        if (q == quotes.constEnd()) {
            r.source = DASH;
        } else {
            r.last = q->price;
            r.change_pct = q->change_pct;
            r.volume = q->volume;
            r.source = q->mode.isEmpty() ? DASH : q->mode;
            // The star marks a stale quote and follows whatever the source shows, so a stale quote
            // without a mode reads "—*".
            if (q->stale) r.source += QLatin1Char('*');
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

// Tells whether timed polling is worthwhile. Doubt counts as open: with one exchange closed and
// another missing from the map the answer is true, and only when each exchange is known to be
// closed is it false. Items without an exchange do not count, and a list with no exchange at all
// gives false.
bool market_gate_open(const QList<WatchlistItem>& items, const MarketStatusMap& status)
{
    QSet<QString> exchanges;
    for (const WatchlistItem& item : items)
        if (!item.exchange.isEmpty()) exchanges.insert(item.exchange);
    if (exchanges.isEmpty()) return false;
    for (const QString& e : exchanges) {
        const auto it = status.constFind(e);
        if (it == status.constEnd() || !it->has_value() || **it) return true;
    }
    return false;
}

// Starts from the stored quote because the message's volume is not taken: the volume of the last
// poll stays. Price and change are overwritten even when the message has none, so an old price
// never stands beside a new mode.
WatchQuote merge_stream_quote(const WatchQuote& stored, const StreamQuote& message, const QDateTime& reconnect_floor)
{
    WatchQuote q = stored;
    q.price = finite(message.price);
    q.change_pct = finite(message.chg_pct);
    q.mode = message.mode;
    q.streamed = true;
    const QDateTime ts = QDateTime::fromString(message.ts, Qt::ISODateWithMs);
    // A message no newer than the floor is from before the reconnect. With a floor of
    // 10:00:05.000, one stamped 10:00:05.000 is stale and one stamped 10:00:05.001 is fresh.
    // Without a readable time or a floor the quote counts as fresh, which also clears an earlier
    // stale mark.
    q.stale = ts.isValid() && reconnect_floor.isValid() && ts <= reconnect_floor;
    return q;
}

// Header texts in the order of the Column enum, which headerData() uses as the index.
const QStringList& WModel::COLUMNS()
{
    static const QStringList columns = {QStringLiteral("Ticker"), QStringLiteral("Mkt"),    QStringLiteral("Name"),
                                        QStringLiteral("Last"),   QStringLiteral("Chg%"),   QStringLiteral("Volume"),
                                        QStringLiteral("Src"),    QStringLiteral("CCY")};
    return columns;
}

void WModel::set_rows(const QList<WatchlistItem>& items, const QHash<qint64, WatchQuote>& quotes,
                      const MarketStatusMap& status)
{
    QList<WRow> rows = w_rows(items, quotes, status);
    // Rows can be updated in place only if the same ids stand in the same order. An empty board
    // counts as different, so it takes the reset path. A reset costs the view its current row,
    // which remove_current() depends on.
    bool same = rows.size() == rows_.size() && !rows.isEmpty();
    for (qsizetype i = 0; same && i < rows.size(); ++i) same = rows[i].security_id == rows_[i].security_id;
    if (!same) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    // The same securities: each cell that changed is announced on its own, so the view
    // repaints only those cells, and the user's row stays.
    QList<QPair<int, int>> changed;  // (row, column)
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const WRow& was = rows_[i];
        const WRow& now = rows[i];
        if (now == was) continue;
        // One flag per column, in enum order. If only the price of row 3 moved, the single entry
        // (3, LAST) is recorded.
        const bool cells[COLUMN_COUNT] = {now.symbol != was.symbol,         now.market != was.market,
                                          now.name != was.name,             now.last != was.last,
                                          now.change_pct != was.change_pct, now.volume != was.volume,
                                          now.source != was.source,         now.currency != was.currency};
        for (int c = 0; c < COLUMN_COUNT; ++c)
            if (cells[c]) changed.push_back({int(i), c});
    }
    // The new rows have to be in place before the signals go out, because a view answers
    // dataChanged by reading data() again. The comparison above is finished by then, so its
    // references into the old rows are no longer used.
    rows_ = std::move(rows);
    for (const auto& [row, column] : changed) emit dataChanged(index(row, column), index(row, column));
}

// Turns a table row back into a security for remove_current(); a row outside the table gives no
// value.
std::optional<qint64> WModel::security_id_at(int row) const
{
    if (row < 0 || row >= rows_.size()) return std::nullopt;
    return rows_.at(row).security_id;
}

// The table is flat: a valid parent is a cell, and cells have no children.
int WModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int WModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QVariant WModel::data(const QModelIndex& index, int role) const
{
    // Only the row is checked against the size; an unknown column falls through to the default
    // branches below.
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const WRow& r = rows_.at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case TICKER: return r.symbol;
        case MKT:
            // Three states: a dash for unknown, a filled dot for open, a hollow one for closed.
            if (!r.market) return QStringLiteral("–");
            return *r.market ? QStringLiteral("●") : QStringLiteral("○");
        case NAME: return r.name;
        case LAST: return fmt_price(r.last);
        case CHANGE: return fmt_signed_pct_direct(r.change_pct, 2);
        case VOLUME: return fmt_int(r.volume);
        case SRC: return r.source;
        case CCY: return r.currency;
        default: return {};
        }
    case Qt::TextAlignmentRole:
        switch (column) {
        case MKT: return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        case LAST:
        case CHANGE:
        case VOLUME: return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        default: return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        }
    case Qt::ForegroundRole:
        // Unknown and closed share the dim colour and differ only in their sign.
        if (column == MKT) return QColor(r.market.value_or(false) ? UP_GREEN : AMBER_DIM);
        // A change of exactly 0 is green. Without a change value the cell keeps the view's default
        // colour.
        if (column == CHANGE && r.change_pct) return QColor(*r.change_pct >= 0 ? UP_GREEN : DOWN_RED);
        return {};
    default: return {};
    }
}

QVariant WModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT) return {};
    if (role == Qt::DisplayRole) return COLUMNS().at(section);
    if (role == Qt::TextAlignmentRole) {
        if (section == MKT) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        // The same three number columns are right-aligned in data(), so headers stand above their
        // figures.
        const bool right = section == LAST || section == CHANGE || section == VOLUME;
        return QVariant::fromValue(Qt::Alignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    return {};
}

// ---------------------------------------------------------------------------------------------

WPanel::WPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent), api_guard_(&api)
{
    title_ = MNEMONIC();
    PanelFrame frame = begin_panel(this, MNEMONIC());

    list_box_ = new QComboBox;
    list_box_->setObjectName(QStringLiteral("watchlists"));
    list_box_->setMinimumWidth(140);
    list_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    new_list_ = tool_button(QStringLiteral("+ list"));
    new_list_->setObjectName(QStringLiteral("new_list_button"));
    delete_list_ = tool_button(QStringLiteral("− list"));
    delete_list_->setObjectName(QStringLiteral("delete_list_button"));
    symbol_ = new QLineEdit;
    symbol_->setObjectName(QStringLiteral("symbol"));
    symbol_->setPlaceholderText(QStringLiteral("add symbol, e.g. EQNR:OL"));
    symbol_->setMaximumWidth(200);
    // Wide enough for the whole placeholder, up to the field's 200 px.
    symbol_->setMinimumWidth(std::min(200, symbol_->fontMetrics().horizontalAdvance(symbol_->placeholderText()) + 16));
    add_ = tool_button(QStringLiteral("add"));
    add_->setObjectName(QStringLiteral("add_button"));
    remove_ = tool_button(QStringLiteral("remove"));
    remove_->setObjectName(QStringLiteral("remove_button"));

    frame.toolbar->addWidget(list_box_);
    frame.toolbar->addWidget(new_list_);
    frame.toolbar->addWidget(delete_list_);
    frame.toolbar->addSpacing(16);
    frame.toolbar->addWidget(symbol_);
    frame.toolbar->addWidget(add_);
    frame.toolbar->addWidget(remove_);

    model_ = new WModel(this);
    model_->setObjectName(QStringLiteral("board_model"));
    table_ = make_table_view(model_, {.export_panel = this});
    table_->setObjectName(QStringLiteral("board_view"));
    table_->setAlternatingRowColors(true);
    // Rows stay in the order of the list. Sorting in the model would also break the in-place
    // update, which expects ids at fixed positions.
    table_->setSortingEnabled(false);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    frame.add_board(table_, 0);
    status_ = end_panel(frame);
    // The fit of the column widths: at once for new rows and resizes, at most every REFIT_MS
    // while only streamed cells change (measuring every cell of a long list on each repaint
    // would cost the GUI thread more than the repaint itself).
    refit_timer_.setSingleShot(true);
    connect(&refit_timer_, &QTimer::timeout, this, [this] {
        if (const HugOperation refit = hug_columns(table_)) refit();
    });
    // These two flags record why the last fit may be out of date: new rows call for a fit at once,
    // changed cells can wait. fit_columns() reads and clears them.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { reset_since_fit_ = true; });
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] { cells_since_fit_ = true; });
    set_hug_group(table_, [this] { fit_columns(); });

    // Fires on a choice by the user; on_watchlists() blocks it while it refills the box.
    connect(list_box_, &QComboBox::currentIndexChanged, this, [this] { list_chosen(); });
    connect(new_list_, &QPushButton::clicked, this, [this] {
        // One dialog at a time: a second click brings the open one to the front.
        if (name_dialog_) {
            name_dialog_->raise();
            name_dialog_->activateWindow();
            return;
        }
        auto* dialog = new NewWatchlistDialog(this->api(), this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The new list's name travels with the reload, so that the list is selected once the fresh
        // answer has it.
        connect(dialog, &NewWatchlistDialog::created, this, [this](const QString& name) { reload_after_write(name); });
        name_dialog_ = dialog;
        name_dialog_->setObjectName(QStringLiteral("new_list_dialog"));
        dialog->open();
    });
    connect(delete_list_, &QPushButton::clicked, this, [this] { delete_current_list(); });
    connect(symbol_, &QLineEdit::returnPressed, this, [this] { add_symbol(); });
    connect(add_, &QPushButton::clicked, this, [this] { add_symbol(); });
    connect(remove_, &QPushButton::clicked, this, [this] { remove_current(); });

    // The timers: the first poll 120 s on, the first market-status refresh 900 s on. They are
    // the panel's children, so that a sign-out stops them (Panel::suspend).
    for (QTimer* timer : {&poll_timer_, &status_timer_, &render_timer_, &refit_timer_}) timer->setParent(this);
    poll_timer_.setObjectName(QStringLiteral("poll_timer"));
    status_timer_.setObjectName(QStringLiteral("status_timer"));
    poll_timer_.setInterval(POLL_MS);
    // Not forced, so a tick does nothing while the stream is up and only reports a pause when the
    // markets are closed.
    connect(&poll_timer_, &QTimer::timeout, this, [this] { poll_quotes(false); });
    poll_timer_.start();
    status_timer_.setInterval(STATUS_MS);
    connect(&status_timer_, &QTimer::timeout, this, [this] { fetch_market_status(); });
    status_timer_.start();
    render_timer_.setSingleShot(true);
    render_timer_.setInterval(RENDER_MS);
    // One shot serves a whole burst of stream messages: they fill quotes_ at once, and the table
    // is brought up to date when this fires.
    connect(&render_timer_, &QTimer::timeout, this, [this] {
        render();
        set_status(QStringLiteral("%1 names · stream ● %2").arg(items_.size()).arg(now_text()));
    });

    // The panel's own stream, on the shared client's session: rebuilt with the new address and
    // token at every sign-in and sign-out.
    stream_ = new StreamClient(api, this);
    stream_->setObjectName(QStringLiteral("stream"));
    connect(stream_, &StreamClient::quote, this, &WPanel::on_stream_quote);
    connect(stream_, &StreamClient::connected_changed, this, &WPanel::on_stream_state);
    // Started only after both handlers are connected, so that the first change of state reaches
    // on_stream_state(), which counts the connections.
    stream_->start();
}

WPanel::~WPanel()
{
    // Signals of the stream going down with the panel must not reach a half-destroyed one.
    if (stream_) stream_->disconnect(this);
    // The answers to writes call back into this panel, so their identity is given up before the
    // panel is gone.
    if (api_guard_) api_guard_->unregister(own_.panel_id());
}

QLabel* WPanel::status_label() const { return status_; }

QString WPanel::display_title() const { return title_; }

// The title is the mnemonic alone or the mnemonic, a space and the list's name. The signal goes
// out only when the text really changes, so a reload that keeps the list is silent.
void WPanel::update_title()
{
    const QString name = selected_list_name();
    const QString title = name.isEmpty() ? MNEMONIC() : MNEMONIC() + QLatin1Char(' ') + name;
    if (title == title_) return;
    title_ = title;
    emit title_changed(title_);
}

// The id is stored as the box entry's data. With nothing selected, or data that is no number,
// there is no id, and callers then send nothing.
std::optional<qint64> WPanel::selected_list_id() const
{
    const int i = list_box_->currentIndex();
    if (i < 0) return std::nullopt;
    bool ok = false;
    const qint64 id = list_box_->itemData(i).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

QString WPanel::selected_list_name() const { return list_box_->currentIndex() < 0 ? QString() : list_box_->currentText(); }

// Starting a running timer restarts its wait with the new interval. The floor of 1 ms matters
// because an interval of 0 would fire on each pass of the event loop.
void WPanel::set_timer_intervals(int poll_ms, int status_ms)
{
    poll_timer_.start(std::max(1, poll_ms));
    status_timer_.start(std::max(1, status_ms));
}

void WPanel::set_status(const QString& text)
{
    // A failure of the current load stays until the next load.
    if (failed_ != Failed::None) return;
    show_status(text);
}

// Setting failed_ makes set_status() drop ordinary texts. The part decides what may end it: a good
// poll clears only Quotes, while refresh() and choosing another list clear any part. A later
// failure replaces the one shown.
void WPanel::fail(Failed part, const QString& text)
{
    failed_ = part;
    show_status(text, true);
}

void WPanel::fail(Failed part, const ApiError& error) { fail(part, error.text()); }

void WPanel::refresh()
{
    // Cleared first, so that the texts of this load can be shown again. The market status and the
    // lists are asked for side by side, and either may arrive first.
    failed_ = Failed::None;
    show_status(QStringLiteral("loading…"));
    stream_->resume();
    fetch_market_status();
    api().get(*this, QStringLiteral("/v1/watchlists"), [this](const Json& a) { on_watchlists(a); },
              [this](const ApiError& e) { fail(Failed::Lists, e); });
}

void WPanel::fetch_market_status()
{
    // A failure is ignored: the map of the last good answer stays.
    if (suspended()) return;
    // The counter also rises on failure, so it counts finished requests and not good ones.
    api().get(*this, QStringLiteral("/v1/markets/status"), [this](const Json& a) { on_market_status(a); },
              [this](const ApiError&) { ++market_status_answers_; });
}

void WPanel::on_watchlists(const Json& answer)
{
    if (const auto why = malformed_lists(answer)) {
        fail(Failed::Lists, *why);
        return;
    }
    watchlists_ = read_watchlists(answer).watchlists;
    // The choice is kept by name: the one handed over by a write, or else the one shown now. After
    // a deletion that name is gone and the first list is taken.
    const QString wanted = pending_select_.value_or(list_box_->currentText());
    pending_select_.reset();
    {
        // Without the blocker, clearing and filling the box would run list_chosen() in between,
        // dropping answers in flight and asking for items of lists that nobody chose.
        const QSignalBlocker block(list_box_);
        list_box_->clear();
        for (const WatchlistEntry& w : watchlists_) list_box_->addItem(w.name, QVariant::fromValue(w.id));
        int pick = -1;
        // With two lists of the same name the first one wins.
        for (int i = 0; i < list_box_->count(); ++i)
            if (list_box_->itemText(i) == wanted) {
                pick = i;
                break;
            }
        // An empty answer leaves pick at -1, which means no selection.
        if (pick < 0 && list_box_->count() > 0) pick = 0;
        list_box_->setCurrentIndex(pick);
    }
    // The blocked signals also kept list_chosen() from running, so the title is updated here and
    // the items are requested below.
    update_title();
    if (watchlists_.isEmpty()) {
        // Nothing is shown, polled or streamed any more.
        items_.clear();
        stream_->set_subscriptions({});
        // A render still pending would write its "0 names · stream" line over the message set
        // below.
        render_timer_.stop();
        model_->set_rows(items_, quotes_, market_status_);
        set_status(QStringLiteral("no watchlists — create one with “+ list”"));
        return;
    }
    request_items();
}

void WPanel::request_items()
{
    // on_items() does not compare its answer with the selection; it relies on list_chosen() to
    // have outdated the requests for the earlier list.
    const std::optional<qint64> id = selected_list_id();
    if (!id) return;
    api().get(*this, QStringLiteral("/v1/watchlists/%1").arg(*id), [this](const Json& a) { on_items(a); },
              [this](const ApiError& e) { fail(Failed::Items, e); });
}

void WPanel::list_chosen()
{
    // Answers still in flight for the list shown before (items, quotes, market status) are
    // dropped; the items of the new one are asked for.
    ++local_generation_;
    // A failure of the list just left says nothing about the new one.
    failed_ = Failed::None;
    update_title();
    // Asked for after the generation has moved on, so that this request belongs to the new list
    // and its answer is kept.
    request_items();
}

void WPanel::on_items(const Json& answer)
{
    if (const auto why = malformed_items(answer)) {
        fail(Failed::Items, *why);
        return;
    }
    // Items without an id are left out. The code below and poll_quotes() dereference the id
    // without a check, so nothing else may be put into items_.
    items_.clear();
    for (const WatchlistItem& item : read_watchlist(answer).items)
        if (item.security_id) items_.push_back(item);
    // Shows the names at once, with any quotes already stored, instead of waiting for the poll.
    render();
    QList<qint64> ids;
    ids.reserve(items_.size());
    for (const WatchlistItem& item : items_) ids.push_back(*item.security_id);
    // Also sent when the list is empty, so that the securities of the earlier list are no longer
    // subscribed.
    stream_->set_subscriptions(ids);
    if (items_.isEmpty()) {
        set_status(QStringLiteral("0 names — add one with a symbol, e.g. EQNR:OL"));
        return;
    }
    // Forced, because a new list needs its first prices even with closed markets, and because
    // volume comes only from polls even while the stream is up.
    poll_quotes(true);
}

void WPanel::on_market_status(const Json& answer)
{
    // Counted before the check, so an unreadable answer counts as well. It leaves the last good
    // map in place, as a failed request does.
    ++market_status_answers_;
    if (!readable_status(answer)) return;
    MarketStatusMap status = read_market_status(answer).markets;
    market_status_ = std::move(status);
    if (!items_.isEmpty()) render();
}

bool WPanel::gate_open() const { return market_gate_open(items_, market_status_); }

void WPanel::poll_quotes(bool force)
{
    // Signed out: the stream went down with the session, and a poll could only get a 401.
    if (items_.isEmpty() || suspended()) return;
    // While the stream delivers, timed polls are left out; a forced poll skips this test and the
    // market gate.
    if (!force && stream_on_) return;
    if (!force && !gate_open()) {
        set_status(QStringLiteral("%1 names · markets closed — paused").arg(items_.size()));
        return;
    }
    QStringList ids;
    ids.reserve(items_.size());
    for (const WatchlistItem& item : items_) ids.push_back(QString::number(*item.security_id));
    // Remembers which connection the request was made under; on_quotes() compares it with the one
    // current when the answer arrives.
    const int epoch = stream_epoch_;
    api().get(*this, QStringLiteral("/v1/quotes"), {{QStringLiteral("ids"), ids.join(QLatin1Char(','))}},
              [this, epoch](const Json& a) { on_quotes(a, epoch); },
              [this](const ApiError& e) { fail(Failed::Quotes, e); });
}

void WPanel::on_quotes(const Json& answer, int stream_epoch)
{
    if (const auto why = malformed_quotes(answer)) {
        fail(Failed::Quotes, *why);
        return;
    }
    // A poll answer replaces every stored quote. One asked for before the stream's last
    // reconnect is older than it, and so shows as stale.
    const bool predates_reconnect = stream_epoch != stream_epoch_ && stream_epoch_ > 1;
    // Ids missing from the answer lose their quote and show dashes, and stream quotes kept for
    // securities of other lists go too.
    quotes_.clear();
    for (const QuoteRow& row : read_quotes(answer).quotes) {
        WatchQuote q;
        q.price = finite(row.price);
        q.change_pct = finite(row.change_pct);
        q.volume = finite(row.volume);
        q.mode = row.mode;
        q.stale = row.stale || predates_reconnect;
        quotes_.insert(row.id, q);
    }
    render();
    // A good poll ends an earlier poll's failure; any other failure stays until the next load.
    if (failed_ == Failed::Quotes) failed_ = Failed::None;
    // Built after the failure is cleared; if another part's failure still stands, set_status()
    // drops this text.
    QString text = QStringLiteral("%1 names · quotes %2").arg(items_.size()).arg(now_text());
    if (stream_on_) text += QStringLiteral(" · stream ●");
    if (!gate_open()) text += QStringLiteral(" · markets closed");
    set_status(text);
}

void WPanel::on_stream_quote(const QVariantMap& message)
{
    // A message that cannot be read as a quote is ignored and leaves the stored one as it was.
    const std::optional<StreamQuote> m = StreamQuote::from_map(message);
    if (!m) return;
    // Stored whether or not the id is on the shown list.
    quotes_.insert(m->id, merge_stream_quote(quotes_.value(m->id), *m, reconnect_floor_));
    // Only ever moves forward, so messages out of order cannot lower it. on_stream_state() takes
    // it as the floor at the next reconnect.
    const QDateTime ts = QDateTime::fromString(m->ts, Qt::ISODateWithMs);
    if (ts.isValid() && (!newest_stream_ts_.isValid() || ts > newest_stream_ts_)) newest_stream_ts_ = ts;
    // Messages can come faster than the table should repaint, so the render is put off to the
    // timer.
    schedule_render();
}

void WPanel::on_stream_state(bool connected)
{
    stream_on_ = connected;
    if (connected) {
        // Counts connections: the first makes it 1 and leaves the quotes alone, and from the
        // second on it is a reconnect.
        ++stream_epoch_;
        if (stream_epoch_ > 1) {
            // A reconnect: every price shown predates it and is stale until a fresh one comes.
            if (newest_stream_ts_.isValid()) reconnect_floor_ = newest_stream_ts_;
            // Polled quotes are marked as well, not only streamed ones. Each mark goes when a
            // fresh message or a poll made under this connection replaces the quote.
            for (WatchQuote& q : quotes_) q.stale = true;
            if (!items_.isEmpty()) render();
        }
        return;
    }
    // The stream is gone: what it sent is no live price any more.
    bool changed = false;
    // Only streamed quotes turn stale here; those of a poll were never live and keep their mark.
    for (WatchQuote& q : quotes_)
        if (q.streamed && !q.stale) q.stale = changed = true;
    if (changed && !items_.isEmpty()) render();
    // Forced, so that prices are fetched now instead of at the next tick, and even when the
    // markets are closed.
    if (!items_.isEmpty()) poll_quotes(true);
}

QList<int> WPanel::changing_text_widths() const
{
    // The columns a quote or a market flag changes; the others change only with a reset.
    static constexpr int COLUMNS[] = {MKT, LAST, CHANGE, VOLUME, SRC};
    const QFontMetrics metrics = table_->fontMetrics();
    QList<int> widest;
    for (int c : COLUMNS) {
        // Measures the displayed text, not the number, since that is what has to fit. The cost
        // grows with the number of rows, which is why fit_columns() limits how often this runs.
        int w = 0;
        for (int r = 0; r < model_->rowCount(); ++r)
            w = std::max(w, metrics.horizontalAdvance(model_->index(r, c).data().toString()));
        widest.push_back(w);
    }
    return widest;
}

void WPanel::fit_columns()
{
    // False after a reset, and also when neither flag is set, as on a plain resize; both are
    // fitted at once.
    const bool streamed_only = cells_since_fit_ && !reset_since_fit_;
    if (streamed_only && last_fit_.isValid() && last_fit_.elapsed() < REFIT_MS) {
        // Waits only for the rest of the interval: if REFIT_MS were 1000 and the last fit 300 ms
        // ago, the timer would get 700. A timer already running is left alone, so steady changes
        // cannot push the fit back.
        if (!refit_timer_.isActive()) refit_timer_.start(int(REFIT_MS - last_fit_.elapsed()));
        return;
    }
    // This run does the work of any fit still waiting. The clock restarts even if the widths turn
    // out unchanged, so the measuring is limited too.
    refit_timer_.stop();
    reset_since_fit_ = cells_since_fit_ = false;
    last_fit_.start();
    // A fit lays the whole table out again and repaints it: after streamed changes only when
    // some changing column's widest text is not what it was at the last fit.
    QList<int> widths = changing_text_widths();
    if (streamed_only && widths == fitted_text_widths_) return;
    fitted_text_widths_ = std::move(widths);
    hug_table(table_);
}

void WPanel::schedule_render()
{
    // A running timer is not restarted. Otherwise a steady flow of messages would keep postponing
    // the render and the table would never update.
    if (!render_timer_.isActive()) render_timer_.start();
}

void WPanel::render()
{
    // Everything stored so far is shown now, so a pending render has nothing left to do.
    render_timer_.stop();
    model_->set_rows(items_, quotes_, market_status_);
}

// ---------------------------------------------------------------------------------------------

void WPanel::reload_after_write(const std::optional<QString>& select)
{
    // Without a name on_watchlists() keeps the list that is selected now.
    pending_select_ = select;
    reload();
}

void WPanel::create_list(const QString& name)
{
    const QString trimmed = name.trimmed();
    // A blank name is dropped without a request or a message.
    if (trimmed.isEmpty()) return;
    Json body = Json::object();
    body["name"] = trimmed.toStdString();
    // Sent under own_ and not under the panel's own identity, whose answers are dropped when the
    // list changes; the result of a write must still arrive.
    api().post(own_, QStringLiteral("/v1/watchlists"), body, [this, trimmed](const Json&) { reload_after_write(trimmed); },
               [this](const ApiError& e) { fail(Failed::Write, e); });
}

void WPanel::delete_current_list()
{
    const std::optional<qint64> id = selected_list_id();
    // While a question is open, further clicks do nothing.
    if (!id || delete_question_) return;
    const QString name = selected_list_name();
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Delete watchlist"),
                                QStringLiteral("Delete watchlist “%1”?\nItems are removed; no market data is touched.").arg(name),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setTextFormat(Qt::PlainText);  // the name is the user's text, never markup
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    delete_question_ = box;
    delete_question_->setObjectName(QStringLiteral("delete_question"));
    // The id is fixed when the question opens. If the selection changes meanwhile, the answer
    // still applies to the list named in the text.
    connect(box, &QMessageBox::finished, this, [this, box, id = *id](int) {
        // Closing the box by any way other than Yes deletes nothing.
        if (box->clickedButton() != box->button(QMessageBox::Yes)) return;
        api().delete_(own_, QStringLiteral("/v1/watchlists/%1").arg(id), [this](const Json&) { reload_after_write(); },
                      [this](const ApiError& e) { fail(Failed::Write, e); });
    });
    box->open();
}

void WPanel::add_symbol()
{
    const QString typed = symbol_->text().trimmed().toUpper();
    if (typed.isEmpty() || !selected_list_id()) return;
    // "eqnr:ol" becomes ticker EQNR and exchange OL. "EQNR" and "EQNR:" search without an
    // exchange, and ":OL" has no ticker and ends below.
    const qsizetype colon = typed.indexOf(QLatin1Char(':'));
    const QString ticker = colon < 0 ? typed : typed.left(colon).trimmed();
    const QString exchange = colon < 0 ? QString() : typed.mid(colon + 1).trimmed();
    if (ticker.isEmpty()) return;
    QueryParams params{{QStringLiteral("q"), ticker}};
    if (!exchange.isEmpty()) params.push_back({QStringLiteral("exchange"), exchange});
    // The typed text goes along, so that the answer can name it in a message and tell whether the
    // field has changed since.
    api().get(own_, QStringLiteral("/v1/securities"), params, [this, typed](const Json& a) { on_search(a, typed); },
              [this](const ApiError& e) { fail(Failed::Write, e); });
}

void WPanel::on_search(const Json& answer, const QString& typed)
{
    std::optional<qint64> security_id;
    // Only the first result is looked at. If it has no usable id, that counts as no match, even if
    // others follow.
    for (const Json& result : wire::list(answer, "results")) {
        security_id = wire::integer(result, "id");
        break;
    }
    if (!security_id) {
        fail(Failed::Write, QStringLiteral("no match for %1").arg(typed));
        return;
    }
    // Read when the search answers, so the security goes to the list selected at that moment.
    const std::optional<qint64> list = selected_list_id();
    if (!list) return;
    Json body = Json::object();
    body["security_id"] = *security_id;
    api().post(
        own_, QStringLiteral("/v1/watchlists/%1/items").arg(*list), body,
        [this, typed](const Json&) {
            // The field empties once the security is on the list, unless the user has typed on.
            if (symbol_->text().trimmed().toUpper() == typed) symbol_->clear();
            reload_after_write();
        },
        // A refused add keeps what the user typed, with the server's reason.
        [this](const ApiError& e) { fail(Failed::Write, e); });
}

void WPanel::remove_current()
{
    const std::optional<qint64> list = selected_list_id();
    const QModelIndex current = table_->currentIndex();
    // The model's id is used and not the row number, because the server addresses an item by its
    // security. With no current row nothing is sent.
    const std::optional<qint64> security_id = current.isValid() ? model_->security_id_at(current.row()) : std::nullopt;
    if (!list || !security_id) return;
    api().delete_(own_, QStringLiteral("/v1/watchlists/%1/items/%2").arg(*list).arg(*security_id),
                  [this](const Json&) { reload_after_write(); }, [this](const ApiError& e) { fail(Failed::Write, e); });
}

void WPanel::detach()
{
    // The stream and the timers stop first, so that none of them starts new work while the panel's
    // requests are given up.
    stream_->stop();
    poll_timer_.stop();
    status_timer_.stop();
    render_timer_.stop();
    refit_timer_.stop();
    // The write identity is separate from the panel's own and is released here; Panel::detach()
    // comes last.
    api().unregister(own_.panel_id());
    Panel::detach();
}

}  // namespace functions::portfolio
