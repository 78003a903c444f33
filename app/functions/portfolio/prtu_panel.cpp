/*
 * Shows one portfolio's trades and sends every change to the server, then loads again instead of
 * patching its own rows. `refresh()` fetches the index list and the portfolios; `on_portfolios()`
 * refills the box, settles the selection and calls `load_ledger()`, whose answer `on_ledger()`
 * puts into the table model. The dialogs and delete buttons end in the `submit_` methods, which
 * lead to `written()` or `refused()`. `pending_id_` carries the portfolio to select across a
 * reload and is used up by the next valid portfolio list. Reads are requested under the panel
 * itself, writes under `own_`.
 */
#include "functions/portfolio/prtu_panel.h"

#include <QColor>
#include <QComboBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/api_client.h"
#include "functions/portfolio/port_holdings.h"
#include "functions/portfolio/port_payload.h"
#include "core/palette.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::portfolio {
namespace {

// The order must match `COLUMNS()`, which is indexed by these values, and `COLUMN_COUNT` must stay
// last because it serves as the number of columns. A new column also needs its case in
// `TradesModel::data()`.
enum Column { DATE, SYMBOL, SIDE, QTY, PRICE, CCY, FEES, NOTE, COLUMN_COUNT };

QPushButton* tool_button(const QString& text)
{
    auto* b = new QPushButton(text);
    // Keeps a narrow panel from squeezing the button below the width of its text.
    b->setMinimumWidth(b->sizeHint().width());
    return b;
}

}  // namespace

const QString PrtuPanel::HINT = QStringLiteral(
    "trades are the only stored facts — holdings, FIFO P&L and TWR derive at read time; PORT renders them");

const QStringList& TradesModel::COLUMNS()
{
    // Built once, on the first call, in the order of `Column`.
    static const QStringList columns = {QStringLiteral("Date"), QStringLiteral("Symbol"), QStringLiteral("Side"),
                                        QStringLiteral("Qty"),  QStringLiteral("Price"),  QStringLiteral("CCY"),
                                        QStringLiteral("Fees"), QStringLiteral("Note")};
    return columns;
}

// Reads the rows of "trades" in the order served. A missing text field becomes empty and a missing
// number stays unset, so an incomplete row is still listed.
QList<TradeEntry> read_ledger_trades(const Json& answer)
{
    QList<TradeEntry> out;
    for (const Json& row : wire::list(answer, "trades")) {
        const std::optional<qint64> id = wire::integer(row, "trade_id");
        // Editing and deleting address a trade by this id, so a row without one is left out.
        if (!id) continue;
        TradeEntry t;
        t.trade_id = *id;
        t.security_id = wire::integer(row, "security_id").value_or(0);
        t.ticker = wire::text_or_empty(row, "ticker");
        t.exchange = wire::text_or_empty(row, "exchange");
        t.name = wire::text_or_empty(row, "name");
        t.side = wire::text_or_empty(row, "side");
        t.trade_date = wire::text_or_empty(row, "trade_date");
        t.currency = wire::text_or_empty(row, "currency");
        t.note = wire::text_or_empty(row, "note");
        t.quantity = wire::number(row, "quantity");
        t.price = wire::number(row, "price");
        t.fees = wire::number(row, "fees");
        // Kept beside the parsed numbers: the table formats the doubles, while the edit dialog and
        // the delete question show the served text.
        t.quantity_text = wire::number_text(row, "quantity");
        t.price_text = wire::number_text(row, "price");
        t.fees_text = wire::number_text(row, "fees");
        out.push_back(std::move(t));
    }
    return out;
}

void TradesModel::set_trades(const QList<TradeEntry>& trades)
{
    // A reset drops the view's selection and current row, so after each load a trade has to be
    // selected again before it can be edited or deleted.
    beginResetModel();
    trades_ = trades;
    endResetModel();
}

// Accepts any row number, including the -1 of an invalid index when nothing is selected, and then
// returns none. The trade is returned as a copy, so it outlives a reset of the model.
std::optional<TradeEntry> TradesModel::trade_at(int row) const
{
    if (row < 0 || row >= trades_.size()) return std::nullopt;
    return trades_.at(row);
}

// The table is flat: a valid parent is a cell, and cells have no children.
int TradesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(trades_.size()); }

int TradesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QVariant TradesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= trades_.size()) return {};
    const TradeEntry& t = trades_.at(index.row());
    const int column = index.column();
    if (role == Qt::DisplayRole) {
        switch (column) {
        case DATE: return t.trade_date.isEmpty() ? QStringLiteral("—") : t.trade_date;
        case SYMBOL: return t.ticker + QLatin1Char(':') + t.exchange;
        case SIDE: return t.side;
        case QTY: return fmt_quantity(t.quantity);
        case PRICE: return fmt_price(t.price);
        case CCY: return t.currency;
        case FEES: return fmt_price(t.fees);
        case NOTE: return t.note;
        default: return {};
        }
    }
    if (role == Qt::TextAlignmentRole) {
        const bool right = column == QTY || column == PRICE || column == FEES;
        // Numbers align right so that their digits line up. The flags are wrapped as
        // `Qt::Alignment`, since the combined flags do not convert to a QVariant by themselves.
        return QVariant::fromValue(Qt::Alignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    if (role == Qt::ForegroundRole && column == SIDE)
        return QColor(t.side == QLatin1String("buy") ? UP_GREEN : DOWN_RED);
    return {};
}

QVariant TradesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT) return {};
    if (role == Qt::DisplayRole) return COLUMNS().at(section);
    return {};
}

// Lays out the toolbar, the table and the hint, then connects the buttons. Adding and editing open
// a dialog, while the two deletions ask for confirmation here and call their `submit_` method
// directly.
PrtuPanel::PrtuPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, MNEMONIC());
    title->setMinimumWidth(title->sizeHint().width());
    portfolio_box_ = new QComboBox;
    portfolio_box_->setObjectName(QStringLiteral("portfolios"));
    portfolio_box_->setMinimumWidth(140);
    portfolio_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* new_port = tool_button(QStringLiteral("+ port"));
    auto* edit_port = tool_button(QStringLiteral("edit…"));
    auto* delete_port = tool_button(QStringLiteral("− port"));
    auto* add = tool_button(QStringLiteral("add trade…"));
    auto* edit = tool_button(QStringLiteral("edit trade…"));
    auto* remove = tool_button(QStringLiteral("− trade"));
    toolbar->addWidget(portfolio_box_);
    toolbar->addWidget(new_port);
    toolbar->addWidget(edit_port);
    toolbar->addWidget(delete_port);
    toolbar->addSpacing(16);
    toolbar->addWidget(add);
    toolbar->addWidget(edit);
    toolbar->addWidget(remove);
    status_ = end_toolbar(outer, toolbar);

    model_ = new TradesModel(this);
    model_->setObjectName(QStringLiteral("board_model"));
    table_ = new BoardView;
    table_->setObjectName(QStringLiteral("board_view"));
    table_->setModel(model_);
    table_->setProperty(NO_HUG, true);  // fills the panel: the note takes the remaining width
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The call for all columns comes first, because it would overwrite the stretch set for the
    // note. The model has to be attached by then, as a single column can only be addressed once it
    // exists.
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(NOTE, QHeaderView::Stretch);
    // The stretch factor gives the table all spare height; the hint below keeps its own.
    outer->addWidget(table_, 1);
    auto* hint = new QLabel(HINT);
    hint->setObjectName(QStringLiteral("prtuHint"));
    hint->setWordWrap(true);
    set_tone(hint, TONE_CAPTION);
    outer->addWidget(hint);

    connect(portfolio_box_, &QComboBox::currentIndexChanged, this, [this] { picked(); });
    connect(new_port, &QPushButton::clicked, this, [this] { new_portfolio(); });
    connect(edit_port, &QPushButton::clicked, this, [this] { edit_portfolio(); });
    connect(delete_port, &QPushButton::clicked, this, [this] {
        // Read before the question is asked, so a Yes deletes the portfolio it was asked about,
        // whatever is selected by the time it is answered.
        const auto id = selected_id();
        if (!id) return;
        // The count comes from the last portfolio list, not from the rows in the table.
        qint64 count = 0;
        for (const PortfolioEntry& p : portfolios_)
            if (p.id == *id) count = p.trade_count;
        const auto answer = QMessageBox::question(
            this, QStringLiteral("Delete portfolio"),
            QStringLiteral("Delete portfolio “%1” and its %2 trades?\nNo market data is touched.")
                .arg(portfolio_box_->currentText())
                .arg(count));
        if (answer == QMessageBox::Yes) submit_delete_portfolio(*id);
    });
    connect(add, &QPushButton::clicked, this, [this] { add_trade(); });
    connect(edit, &QPushButton::clicked, this, [this] { edit_trade(); });
    connect(remove, &QPushButton::clicked, this, [this] {
        // Without a current row this asks for row -1 and gets none. The copy also keeps the
        // question and the deletion on the same trade if the table reloads meanwhile.
        const auto trade = model_->trade_at(table_->currentIndex().row());
        if (!trade) {
            show_status(QStringLiteral("select a trade first"), true);
            return;
        }
        const auto answer = QMessageBox::question(this, QStringLiteral("Delete trade"),
                                                  QStringLiteral("Delete %1 %2 %3 on %4?")
                                                      .arg(trade->side, trade->quantity_text, trade->ticker, trade->trade_date));
        if (answer == QMessageBox::Yes) submit_delete_trade(trade->trade_id);
    });
}

// The answers to writes capture `this`, so their requester id is withdrawn before the panel goes.
PrtuPanel::~PrtuPanel() { api().unregister(own_.panel_id()); }

QLabel* PrtuPanel::status_label() const { return status_; }

// With a portfolio called "Core" selected, the title is the mnemonic, a space and "Core"; with an
// empty box it is the mnemonic alone.
QString PrtuPanel::display_title() const
{
    const int i = portfolio_box_->currentIndex();
    return i < 0 ? MNEMONIC() : MNEMONIC() + QLatin1Char(' ') + portfolio_box_->itemText(i);
}

// The box's item data is the one record of the selection. None means that the box has no current
// item, and the callers then do nothing.
std::optional<qint64> PrtuPanel::selected_id() const
{
    const QVariant v = portfolio_box_->currentData();
    if (!v.isValid()) return std::nullopt;
    return v.toLongLong();
}

// Read anew each time a dialog is opened, so it follows the metadata held at that moment. Without
// metadata, or without a usable code in it, three fixed currencies are offered.
QStringList PrtuPanel::currencies() const
{
    QStringList out;
    if (const Json* meta = api().meta())
        for (const Json& c : wire::list(*meta, "fx_currencies"))
            if (const auto code = wire::text(c)) out << *code;
    if (out.isEmpty()) out = {QStringLiteral("NOK"), QStringLiteral("USD"), QStringLiteral("EUR")};
    return out;
}

void PrtuPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    // Takes a first argument of 1 to 12 plain digits as a portfolio id; twelve digits stay far
    // below the limit of a qint64. The empty text is excluded by itself because `all_of` is true
    // for it. Any other argument leaves `pending_id_` as it was.
    if (!args.isEmpty() && !args.front().isEmpty() && args.front().size() <= 12 &&
        std::all_of(args.front().begin(), args.front().end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        pending_id_ = args.front().toLongLong();
    // Comes after the id is stored, so a load started from here already finds the wanted
    // portfolio.
    Panel::set_context(security, args);
}

// The two requests are independent and may be answered in either order: `indices_` is read only
// when a portfolio dialog opens.
void PrtuPanel::refresh()
{
    show_status(QStringLiteral("loading…"));
    api().get(*this, QStringLiteral("/v1/indices"),
              [this](const Json& a) {
                  indices_.clear();
                  for (const IndexBoardEntry& e : read_index_board(a).indices)
                      indices_.push_back({e.code + QStringLiteral(" — ") + e.name, e.security_id});
              },
              [](const ApiError&) {});
    api().get(*this, QStringLiteral("/v1/portfolios"), [this](const Json& a) { on_portfolios(a); },
              [this](const ApiError& e) { on_api_error(e); });
}

void PrtuPanel::on_portfolios(const Json& answer)
{
    // Checked before anything is changed, so a malformed answer leaves the box, the selection and
    // the table as they were.
    if (const auto why = malformed_portfolios(answer)) {
        show_status(*why, true);
        return;
    }
    portfolios_ = read_portfolios(answer).portfolios;
    // A requested portfolio wins over the one now selected. This has to be read before the box is
    // cleared below, which loses the selection.
    const std::optional<qint64> wanted = pending_id_ ? pending_id_ : selected_id();
    pending_id_.reset();
    {
        // Clearing, adding the first item and setting the index each change the current index, and
        // each would run `picked()` and load a ledger. The block ends with this scope, and the
        // title and the load follow once, by hand.
        const QSignalBlocker block(portfolio_box_);
        portfolio_box_->clear();
        int pick = -1;
        for (const PortfolioEntry& p : portfolios_) {
            // The count before the item is added is the index it will get: with ids 4, 7 and 9 and
            // 7 wanted, one item is present when 7 comes up, so `pick` is 1.
            if (wanted && p.id == *wanted) pick = portfolio_box_->count();
            portfolio_box_->addItem(p.name, QVariant::fromValue(p.id));
        }
        // Falls back to the first portfolio when the wanted one is gone, for instance just
        // deleted. With no portfolios `pick` stays -1, which clears the selection.
        if (pick < 0 && portfolio_box_->count() > 0) pick = 0;
        portfolio_box_->setCurrentIndex(pick);
        // Never narrower than its longest name.
        portfolio_box_->setMinimumWidth(std::max(140, portfolio_box_->sizeHint().width()));
    }
    emit title_changed(display_title());
    if (portfolios_.isEmpty()) {
        // No ledger is loaded without a selection, so the rows of the last portfolio have to be
        // removed here.
        model_->set_trades({});
        show_status(QStringLiteral("no portfolios — create one with “+ port”"));
        return;
    }
    // The list is not empty here, so an item is selected and the id exists.
    args_ = {QString::number(*selected_id())};
    load_ledger();
}

// Runs when the user changes the box; refills by `on_portfolios()` are blocked from reaching it.
// The generation moves on before the new ledger is requested, which sets this request apart from
// those sent for the previous portfolio.
void PrtuPanel::picked()
{
    ++local_generation_;
    if (const auto id = selected_id()) args_ = {QString::number(*id)};
    emit title_changed(display_title());
    load_ledger();
}

void PrtuPanel::load_ledger()
{
    const auto id = selected_id();
    if (!id) return;
    api().get(*this, QStringLiteral("/v1/portfolios/%1").arg(*id), [this](const Json& a) { on_ledger(a); },
              [this](const ApiError& e) { on_api_error(e); });
}

// Replaces all rows and sums the ledger up in the status line, such as "12 trades · base NOK ·
// benchmark —" for a portfolio without a benchmark. The number counts the rows kept by
// `read_ledger_trades()`.
void PrtuPanel::on_ledger(const Json& answer)
{
    if (!answer.is_object()) {
        show_status(QStringLiteral("malformed ledger answer"), true);
        return;
    }
    const QList<TradeEntry> trades = read_ledger_trades(answer);
    model_->set_trades(trades);
    const QString base = wire::text_or_empty(answer, "base_currency");
    QString bench;
    if (const Json* b = wire::object(answer, "benchmark")) bench = wire::text_or_empty(*b, "ticker");
    show_status(QStringLiteral("%1 trades · base %2 · benchmark %3")
                    .arg(trades.size())
                    .arg(base.isEmpty() ? QStringLiteral("—") : base, bench.isEmpty() ? QStringLiteral("—") : bench));
}

// The common end of every successful write. `dialog` is null for a deletion, and also when the
// user closed the dialog before the answer came.
void PrtuPanel::written(std::optional<qint64> select, QDialog* dialog)
{
    if (dialog) dialog->done(QDialog::Accepted);  // not accept(): that submits again
    // Set before the reload, which uses it. After a portfolio is deleted it is none:
    // `on_portfolios()` then looks for the old selection, does not find it and takes the first.
    pending_id_ = select;
    reload();
}

// The status line shows the error in any case; a dialog that is still open shows it too and stays
// open for another try. `qobject_cast` gives null for a null dialog and for the other type, so at
// most one of the two runs.
void PrtuPanel::refused(const ApiError& error, QDialog* dialog)
{
    show_status(error.text(), true);
    if (auto* p = qobject_cast<PortfolioDialog*>(dialog)) p->show_error(error.text());
    if (auto* t = qobject_cast<TradeDialog*>(dialog)) t->show_error(error.text());
}

void PrtuPanel::submit_create_portfolio(const Json& body, QDialog* dialog)
{
    // The dialog deletes itself on closing, and the user may cancel while the request is under
    // way. The guard is null by then, where a plain pointer would dangle.
    QPointer<QDialog> guard(dialog);
    api().post(own_, QStringLiteral("/v1/portfolios"), body,
               [this, guard](const Json& a) { written(wire::integer(a, "id"), guard); },
               [this, guard](const ApiError& e) { refused(e, guard); });
}

void PrtuPanel::submit_update_portfolio(qint64 portfolio_id, const Json& body, QDialog* dialog)
{
    QPointer<QDialog> guard(dialog);
    api().put(own_, QStringLiteral("/v1/portfolios/%1").arg(portfolio_id), body,
              [this, guard, portfolio_id](const Json&) { written(portfolio_id, guard); },
              [this, guard](const ApiError& e) { refused(e, guard); });
}

void PrtuPanel::submit_delete_portfolio(qint64 portfolio_id)
{
    api().delete_(own_, QStringLiteral("/v1/portfolios/%1").arg(portfolio_id),
                  [this](const Json&) { written(std::nullopt, nullptr); },
                  [this](const ApiError& e) { refused(e, nullptr); });
}

// The trade goes to the portfolio selected at the moment of submitting. The same id is captured
// for the reload, so its ledger is the one shown afterwards.
void PrtuPanel::submit_add_trade(const Json& body, QDialog* dialog)
{
    const auto id = selected_id();
    if (!id) return;
    QPointer<QDialog> guard(dialog);
    api().post(own_, QStringLiteral("/v1/portfolios/%1/trades").arg(*id), body,
               [this, guard, id](const Json&) { written(id, guard); },
               [this, guard](const ApiError& e) { refused(e, guard); });
}

// The body carries no security, since a trade keeps its symbol; the path names the trade and its
// portfolio.
void PrtuPanel::submit_update_trade(qint64 trade_id, const Json& body, QDialog* dialog)
{
    const auto id = selected_id();
    if (!id) return;
    QPointer<QDialog> guard(dialog);
    api().put(own_, QStringLiteral("/v1/portfolios/%1/trades/%2").arg(*id).arg(trade_id), body,
              [this, guard, id](const Json&) { written(id, guard); },
              [this, guard](const ApiError& e) { refused(e, guard); });
}

void PrtuPanel::submit_delete_trade(qint64 trade_id)
{
    const auto id = selected_id();
    if (!id) return;
    api().delete_(own_, QStringLiteral("/v1/portfolios/%1/trades/%2").arg(*id).arg(trade_id),
                  [this, id](const Json&) { written(id, nullptr); },
                  [this](const ApiError& e) { refused(e, nullptr); });
}

void PrtuPanel::new_portfolio()
{
    auto* d = new PortfolioDialog(currencies(), indices_, this);
    // `open()` returns at once, so the dialog lives on the heap and frees itself when closed, be
    // it by Cancel or by the `done()` in `written()`.
    d->setAttribute(Qt::WA_DeleteOnClose);
    connect(d, &PortfolioDialog::submitted, this, [this, d](const Json& body) { submit_create_portfolio(body, d); });
    d->setObjectName(QStringLiteral("portfolio_dialog"));
    d->open();
}

void PrtuPanel::edit_portfolio()
{
    const auto id = selected_id();
    if (!id) return;
    PortfolioSeed seed;
    // The stored values come from the last portfolio list, so opening the dialog needs no request.
    for (const PortfolioEntry& p : portfolios_)
        if (p.id == *id) seed = {p.name, p.base_currency, p.benchmark_id};
    auto* d = new PortfolioDialog(currencies(), indices_, this, seed);
    d->setAttribute(Qt::WA_DeleteOnClose);
    // Fixed when the dialog opens, so the update goes to the portfolio whose values were filled
    // in.
    const qint64 pid = *id;
    connect(d, &PortfolioDialog::submitted, this, [this, d, pid](const Json& body) { submit_update_portfolio(pid, body, d); });
    d->setObjectName(QStringLiteral("portfolio_dialog"));
    d->open();
}

void PrtuPanel::add_trade()
{
    // A trade belongs to a portfolio, so without one no dialog opens.
    if (!selected_id()) return;
    auto* d = new TradeDialog(api(), currencies(), this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    connect(d, &TradeDialog::submitted, this, [this, d](const Json& body) { submit_add_trade(body, d); });
    d->setObjectName(QStringLiteral("trade_dialog"));
    d->open();
}

void PrtuPanel::edit_trade()
{
    const auto trade = model_->trade_at(table_->currentIndex().row());
    if (!trade) {
        show_status(QStringLiteral("select a trade first"), true);
        return;
    }
    auto* d = new TradeDialog(api(), currencies(), this, trade);
    d->setAttribute(Qt::WA_DeleteOnClose);
    // Captured by value: the local copy of the trade is gone when OK is pressed, and a reload may
    // have replaced the rows by then.
    const qint64 trade_id = trade->trade_id;
    connect(d, &TradeDialog::submitted, this, [this, d, trade_id](const Json& body) { submit_update_trade(trade_id, body, d); });
    d->setObjectName(QStringLiteral("trade_dialog"));
    d->open();
}

}  // namespace functions::portfolio
