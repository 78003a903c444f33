/*
 * Draws an index's members as a grid of tinted tiles with a sector table and a ribbon of totals,
 * from stored closes and, while the live box is ticked, from polled quotes. refresh() asks for the
 * member returns, on_members() sorts and keeps them, and render_tiles() joins them with the latest
 * quotes into one list of tiles that feeds the table, the ribbon and the grid. Live mode runs two
 * timers, one for quotes and one for market status, and the status decides whether a timed poll is
 * sent. A round counter shared by the poll and the switch-off drops answers that come too late.
 * The free functions hold the ordering and arithmetic and touch no widget; fit_body() places the
 * sector table beside or under the grid.
 */
#include "functions/markets/imap_panel.h"

#include <QGridLayout>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QTime>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "shell/command/command.h"
#include "functions/markets/heat_tint.h"
#include "functions/markets/market_wire.h"
#include "core/palette.h"
#include "widgets/blocks.h"
#include "widgets/export.h"
#include "core/formatters.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"
#include "core/wire.h"

// Lets ImapModel::data() put a whole tile into a QVariant. The macro specialises a Qt template, so
// it has to stand outside the namespace and ahead of that use.
Q_DECLARE_METATYPE(functions::markets::ImapTile)

namespace functions::markets {
namespace {

const QString RIGHT = QStringLiteral("right");
const QString SEP = QStringLiteral(" · ");
// Position of the weight column in sector_columns(), counted from 0. The constructor sets the bar
// delegate by this number, so inserting or moving a column means changing it too.
constexpr int SECTOR_WEIGHT_COLUMN = 3;

// An absent number becomes an invalid QVariant, not 0, so that "no value" stays distinct from a
// flat move on its way to the formatters.
QVariant opt(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }

QString signed_pct(const QVariant& raw) { return fmt_signed_pct_direct(raw); }
QString weight_pct(const QVariant& raw) { return fmt_pct(raw, 2); }

ColumnSpecs sector_columns()
{
    // The keys must match those that imap_sectors() writes into its rows. The "%1D" title is
    // literal text, a percent sign followed by 1D, and must not be passed through arg(), which
    // would take %1 for a placeholder.
    return {ColumnSpec{QStringLiteral("sector"), QStringLiteral("Sector")},
            ColumnSpec{.key = QStringLiteral("members"), .title = QStringLiteral("N"), .align = RIGHT},
            ColumnSpec{.key = QStringLiteral("change_pct"), .title = QStringLiteral("%1D"), .align = RIGHT,
                       .formatter = signed_pct, .updown = true},
            ColumnSpec{.key = QStringLiteral("weight"), .title = QStringLiteral("Weight"), .align = RIGHT,
                       .formatter = weight_pct}};
}

StatItem signed_item(const QString& key, const QVariant& v) { return {key, fmt_signed_pct_direct(v), sign_colour(v)}; }

QString members_text(int n) { return QStringLiteral("%1 members").arg(n); }

}  // namespace

// The ±3% and the top 200 are written out by hand here, while the code works from CLAMP_PCT and
// IMAP_QUOTE_CAP; a change to either constant needs the same change in this text.
const QString ImapPanel::FOOTNOTE = QStringLiteral(
    "each tile is ticker · index weight over the day's move, ordered by weight then market cap then ticker — the card's "
    "grid legend, printed where every other panel prints its standing facts · the tint saturates at ±3% and stops "
    "there, so two deep-red tiles are both \"−3% or worse\" and the number on them is what separates them · most index "
    "providers publish no weights: a tile with no percentage beside its ticker is one of those, and the ribbon's "
    "WEIGHTED cell counts how many · everything is the stored EOD close unless live is ticked, and then only the top "
    "200 members by weight are live while the rest stay EOD · double-click a tile for its DES · Ctrl+E exports the "
    "sector rollup");

// Sorts a copy by weight, then market cap, both descending, then ticker. A missing number counts
// as 0, so an index without weights falls through to market cap. The order fixes more than the
// tile positions: imap_poll_ids() takes its members from the front of this list.
QList<IndexMemberRow> imap_order(const QList<IndexMemberRow>& members)
{
    QList<IndexMemberRow> out = members;
    std::stable_sort(out.begin(), out.end(), [](const IndexMemberRow& a, const IndexMemberRow& b) {
        const double wa = a.weight.value_or(0.0), wb = b.weight.value_or(0.0);
        if (wa != wb) return wa > wb;
        const double ca = a.market_cap_usd.value_or(0.0), cb = b.market_cap_usd.value_or(0.0);
        if (ca != cb) return ca > cb;
        return a.ticker < b.ticker;
    });
    return out;
}

// Builds one tile per member in the given order. A quote replaces the stored move only when it
// carries a move itself; otherwise the end-of-day figure stays, so live and stored moves can stand
// side by side in one grid.
std::vector<ImapTile> imap_tiles(const QList<IndexMemberRow>& ordered, const QHash<qint64, QuoteRow>& quotes)
{
    std::vector<ImapTile> tiles;
    tiles.reserve(static_cast<std::size_t>(ordered.size()));
    for (const IndexMemberRow& m : ordered) {
        ImapTile t{m.ticker, m.name, m.sector, m.change_pct, m.weight, {}};
        // Quotes are looked up by security id, so a member without one keeps its stored move. It
        // also keeps an empty command, and a double-click on its tile then does nothing.
        if (m.security_id) {
            const auto q = quotes.constFind(*m.security_id);
            if (q != quotes.constEnd() && q->change_pct) t.change_pct = q->change_pct;
            if (!m.ticker.isEmpty())
                t.command = format_command(m.ticker, m.exchange, QStringLiteral("DES")).value_or(QString());
        }
        tiles.push_back(std::move(t));
    }
    return tiles;
}

// Groups the tiles by sector, those without a sector under MISSING_TEXT. The move is the plain
// mean of the members that have one, not a weighted mean: moves of +2, -1 and none give 3 members
// and (2 - 1) / 2 = 0.5.
BoardEntries imap_sectors(const std::vector<ImapTile>& tiles)
{
    struct Group {
        QString sector;
        int n = 0;
        double sum = 0;
        int moves = 0;
        std::optional<double> weight;
    };
    std::vector<Group> groups;
    for (const ImapTile& t : tiles) {
        const QString sector = t.sector.isEmpty() ? MISSING_TEXT : t.sector;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.sector == sector; });
        if (it == groups.end()) {
            groups.push_back({sector, 0, 0, 0, std::nullopt});
            it = groups.end() - 1;
        }
        ++it->n;
        if (t.change_pct) {
            it->sum += *t.change_pct;
            ++it->moves;
        }
        // The sum starts only at the first weight found, so a sector in which no member has a
        // weight keeps an empty cell instead of showing 0.
        if (t.weight) it->weight = it->weight.value_or(0.0) + *t.weight;
    }
    // Heaviest sector first, a missing weight counting as 0; then the larger member count, then
    // the name. Names are unique among the groups, so the order does not depend on the order of
    // the tiles.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        const double wa = a.weight.value_or(0.0), wb = b.weight.value_or(0.0);
        if (wa != wb) return wa > wb;
        if (a.n != b.n) return a.n > b.n;
        return a.sector < b.sector;
    });
    BoardEntries rows;
    for (const Group& g : groups)
        rows.push_back(BoardRow{{QStringLiteral("sector"), g.sector},
                                {QStringLiteral("members"), QString::number(g.n)},
                                {QStringLiteral("change_pct"), g.moves ? QVariant(g.sum / g.moves) : QVariant()},
                                {QStringLiteral("weight"), opt(g.weight)}});
    return rows;
}

// Computes the ribbon in one pass over the same tiles that the grid shows, so live moves enter
// these figures as well.
StatItems imap_ribbon(const std::vector<ImapTile>& tiles, bool live)
{
    const int n = static_cast<int>(tiles.size());
    // up counts moves above 0 and rest counts the others, a move of 0 included, so the two add up
    // to moves. Tiles without a move enter neither.
    int moves = 0, weighted = 0, up = 0, rest = 0, at_clamp = 0;
    double sum = 0, best = 0, worst = 0;
    // The index's move as MOV adds it up: each member's weight times its move, in points.
    std::optional<double> index_move;
    QSet<QString> sectors;
    for (const ImapTile& t : tiles) {
        if (t.weight) ++weighted;
        // Needs both numbers, and the total is not divided by the weights covered. It stays empty
        // until one member has both, which the ribbon prints as "no weights".
        if (t.weight && t.change_pct) index_move = index_move.value_or(0.0) + *t.weight * *t.change_pct;
        sectors.insert(t.sector.isEmpty() ? MISSING_TEXT : t.sector);
        if (!t.change_pct) continue;
        const double v = *t.change_pct;
        ++moves;
        sum += v;
        (v > 0 ? up : rest) += 1;
        // Uses the same limit as cell_color(), so the tiles counted here are those at the deepest
        // tint, which colour alone can no longer tell apart.
        if (std::abs(v) >= CLAMP_PCT) ++at_clamp;
        // The first move seeds best and worst. Starting from the initial 0 instead would report a
        // best of 0 on a day when every member fell.
        if (moves == 1 || v > best) best = v;
        if (moves == 1 || v < worst) worst = v;
    }
    const auto of_all = [n](int k) { return n ? QStringLiteral("%1/%2").arg(k).arg(n) : MISSING_TEXT; };
    const auto if_moves = [moves](double v) { return moves ? QVariant(v) : QVariant(); };
    StatItems items;
    items.push_back({QStringLiteral("members"), QString::number(n)});
    items.push_back({QStringLiteral("with data"), of_all(moves)});
    items.push_back({QStringLiteral("weighted"), of_all(weighted)});
    items.push_back({QStringLiteral("sectors"), n ? QString::number(sectors.size()) : MISSING_TEXT});
    items.push_back({QStringLiteral("breadth"), QStringLiteral("%1 up / %2 dn").arg(up).arg(rest)});
    items.push_back(signed_item(QStringLiteral("avg %1D"), if_moves(moves ? sum / moves : 0.0)));
    items.push_back({QStringLiteral("index move"),
                     index_move ? fmt_signed(*index_move, 3) + QStringLiteral(" pt") : QStringLiteral("no weights"),
                     sign_colour(index_move ? QVariant(*index_move) : QVariant())});
    items.push_back(signed_item(QStringLiteral("best"), if_moves(best)));
    items.push_back(signed_item(QStringLiteral("worst"), if_moves(worst)));
    items.push_back({QStringLiteral("at clamp"), QStringLiteral("%1 at ±%2%").arg(at_clamp).arg(CLAMP_PCT, 0, 'f', 0)});
    items.push_back({QStringLiteral("mode"), live ? QStringLiteral("live + EOD") : QStringLiteral("EOD")});
    return items;
}

// Tells whether a timed poll is worth sending: one exchange not known to be closed is enough. With
// one exchange closed and another absent from the status map the result is true, so polling also
// runs before the first status answer. With no pollable member there is no exchange to ask about,
// and the result is false.
bool imap_gate_open(const QList<IndexMemberRow>& members, const ImapMarketStatus& status)
{
    QSet<QString> exchanges;
    for (const IndexMemberRow& m : members)
        if (m.security_id) exchanges.insert(m.exchange);
    for (const QString& e : exchanges) {
        const auto it = status.constFind(e);
        // Only an exchange reported closed counts as closed.
        if (it == status.constEnd() || !it->has_value() || **it) return true;
    }
    return false;
}

// Takes ids from the front of the ordered list up to the cap. A member without an id is passed
// over without using up a place, so the ids can reach further down the list than the cap itself.
QList<qint64> imap_poll_ids(const QList<IndexMemberRow>& ordered)
{
    QList<qint64> ids;
    for (const IndexMemberRow& m : ordered) {
        if (ids.size() >= IMAP_QUOTE_CAP) break;
        if (m.security_id) ids.push_back(*m.security_id);
    }
    return ids;
}

QString imap_live_status(int ids_sent, int quotes_received, int members, const QString& time)
{
    // The smaller count is shown when quotes came back: 200 ids sent, 180 quotes received and 500
    // members read "live top 180 · rest EOD" and the time.
    const int live = quotes_received > 0 ? std::min(ids_sent, quotes_received) : ids_sent;
    return QStringLiteral("live top %1%2 · %3").arg(live).arg(members > live ? QStringLiteral(" · rest EOD") : QString(), time);
}

// ---------------------------------------------------------------------------------------

void ImapModel::set_cells(std::vector<ImapTile> tiles)
{
    beginResetModel();
    tiles_ = std::move(tiles);
    endResetModel();
}

// Maps a cell to the tile list row by row, from left to right. The column check matters because a
// column past the end would otherwise land on a tile of the next row. Unfilled cells at the end of
// the last row give null. The pointer refers into tiles_ and is good only until the next
// set_cells().
const ImapTile* ImapModel::cell_at(int row, int column) const
{
    if (row < 0 || column < 0 || column >= IMAP_GRID_COLS) return nullptr;
    const std::size_t i = static_cast<std::size_t>(row) * IMAP_GRID_COLS + static_cast<std::size_t>(column);
    return i < tiles_.size() ? &tiles_[i] : nullptr;
}

int ImapModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    // Division rounded up, so that a part-filled last row is counted: with 10 columns, 41 tiles
    // would give (41 + 9) / 10 = 5 rows, and no tiles give 0.
    return static_cast<int>((tiles_.size() + IMAP_GRID_COLS - 1) / IMAP_GRID_COLS);
}

int ImapModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : IMAP_GRID_COLS; }

QVariant ImapModel::data(const QModelIndex& index, int role) const
{
    const ImapTile* t = cell_at(index.row(), index.column());
    if (!t) return {};
    switch (role) {
    case Qt::DisplayRole:
        return t->ticker;
    case Qt::ToolTipRole: {
        const QString who = t->name.isEmpty() ? t->ticker : t->name;
        return t->weight ? QStringLiteral("%1 · weight %2").arg(who, fmt_pct(*t->weight, 1)) : who;
    }
    case Qt::UserRole:
        return QVariant::fromValue(*t);
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------

void TileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ImapModel*>(index.model());
    const ImapTile* t = model ? model->cell_at(index.row(), index.column()) : nullptr;
    if (!t) return;
    painter->save();
    // The margin left around the fill is what separates neighbouring tiles, as the view's own grid
    // lines are switched off.
    const QRect cell = option.rect.adjusted(BORDER, BORDER, -BORDER, -BORDER);
    painter->fillRect(cell, cell_color(t->change_pct));
    const QRect text = cell.adjusted(PAD, 0, -PAD, 0);
    if (text.width() <= 0) {
        painter->restore();
        return;
    }
    const QColor ink(t->change_pct ? WHITE : AMBER_DIM);
    const int half = text.height() / 2;
    const QRect upper(text.left(), text.top(), text.width(), half);
    // The lower half takes the odd pixel: a height of 27 splits into 13 and 14.
    const QRect lower(text.left(), text.top() + half, text.width(), text.height() - half);

    int room = upper.width();
    QFont bold = option.font;
    bold.setBold(true);
    const int ticker_width = QFontMetrics(bold).horizontalAdvance(t->ticker);
    if (t->weight) {
        QFont small = option.font;
        // A font set in pixels reports a point size of -1, so it has to be reduced through its
        // pixel size. Both branches stop at 6.
        if (small.pointSizeF() > 0)
            small.setPointSizeF(std::max(6.0, small.pointSizeF() - 2));
        else
            small.setPixelSize(std::max(6, small.pixelSize() - 2));
        const QString w = fmt_pct(*t->weight, 1);
        const int weight_width = QFontMetrics(small).horizontalAdvance(w) + 4;
        // A narrow tile keeps its ticker whole: the weight, also in the tooltip, gives way first.
        if (ticker_width + weight_width <= room) {
            QColor dim = ink;
            dim.setAlpha(WEIGHT_ALPHA);
            painter->setFont(small);
            painter->setPen(dim);
            painter->drawText(upper, Qt::AlignRight | Qt::AlignVCenter, w);
            // The ticker is limited to what the weight leaves free. In 60 pixels, a ticker of 34
            // and a weight of 22 + 4 just fit, and the ticker keeps exactly its 34.
            room -= weight_width;
        }
    }
    // Set again because drawing the weight changed both the font and the pen.
    painter->setFont(bold);
    painter->setPen(ink);
    if (room > 0) {
        const QString ticker = QFontMetrics(bold).elidedText(t->ticker, Qt::ElideRight, room);
        painter->drawText(QRect(upper.left(), upper.top(), room, upper.height()), Qt::AlignLeft | Qt::AlignVCenter, ticker);
    }
    painter->setFont(option.font);
    painter->drawText(lower, Qt::AlignLeft | Qt::AlignVCenter, fmt_signed_pct_direct(opt(t->change_pct)));
    painter->restore();
}

// ---------------------------------------------------------------------------------------

ImapPanel::ImapPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    frame_ = begin_panel(this, QStringLiteral("IMAP — Index Heatmap"));
    live_box_ = new QCheckBox(QStringLiteral("live"));
    live_box_->setObjectName(QStringLiteral("live_box"));
    // The leading :: is needed: inside its own initialiser the plain name already means this local
    // variable, not the function.
    auto* reload_button = ::reload_button(this);
    frame_.toolbar->addWidget(live_box_);
    frame_.toolbar->addWidget(reload_button);

    grid_model_ = new ImapModel(this);
    grid_model_->setObjectName(QStringLiteral("grid_model"));
    grid_view_ = new BoardView;
    grid_view_->setObjectName(QStringLiteral("imapGrid"));
    grid_view_->setProperty(NO_HUG, true);
    grid_view_->setModel(grid_model_);
    // The view does not take ownership of a delegate, so the delegate gets the view as its parent
    // and is deleted with it.
    grid_view_->setItemDelegate(new TileDelegate(grid_view_));
    grid_view_->setShowGrid(false);
    grid_view_->setAlternatingRowColors(false);
    grid_view_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_view_->setFocusPolicy(Qt::NoFocus);
    grid_view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_view_->horizontalHeader()->hide();
    grid_view_->verticalHeader()->hide();
    grid_view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Lets the stretched columns shrink as far as the width demands. A larger minimum could push
    // columns out of sight, with no horizontal scroll bar to reach them.
    grid_view_->horizontalHeader()->setMinimumSectionSize(1);
    grid_view_->verticalHeader()->setMinimumSectionSize(IMAP_ROW_HEIGHT);
    grid_view_->verticalHeader()->setDefaultSectionSize(IMAP_ROW_HEIGHT);
    // Rows must keep this fixed height, because fit_body() computes the grid's height as row count
    // times IMAP_ROW_HEIGHT.
    grid_view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_view_->setMinimumWidth(IMAP_GRID_COLS * 30);
    connect(grid_view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const ImapTile* t = grid_model_->cell_at(index.row(), index.column());
        if (t && !t->command.isEmpty()) emit command_requested(t->command);
    });

    sector_model_ = new BoardModel(sector_columns(), this);
    sector_model_->setObjectName(QStringLiteral("sector_model"));
    QTableView* sectors = make_table_view(sector_model_, {.export_panel = this, .fit_height = true});
    sectors->setItemDelegateForColumn(SECTOR_WEIGHT_COLUMN, new ValueBarDelegate(sectors, {.neutral = true}));
    sector_box_ = new SectionBox(QStringLiteral("By sector"), sectors, nullptr, {.align_left = true});
    // The grid and the rail side by side, or the rail under the grid in a narrow dock, so
    // that the tiles keep room for their ticker, weight and move.
    auto* body = new QWidget;
    body_ = new QGridLayout(body);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(16);
    // Only the grid is placed here. The sector box joins the layout on the first call of
    // fit_body(), which finds it missing and picks its cell.
    body_->addWidget(grid_view_, 0, 0);
    body_->setColumnStretch(0, 1);
    // The body can change size while the panel does not, for instance when the widgets above it
    // grow, and resizeEvent() would not notice that.
    body->installEventFilter(this);
    body_host_ = body;
    frame_.add_board(body, 1);
    status_ = end_panel(frame_, FOOTNOTE);

    // Children of the panel, so that a sign-out stops them (Panel::suspend).
    poll_timer_.setParent(this);
    status_timer_.setParent(this);
    poll_timer_.setObjectName(QStringLiteral("poll_timer"));
    status_timer_.setObjectName(QStringLiteral("status_timer"));
    poll_timer_.setInterval(POLL_MS);
    status_timer_.setInterval(STATUS_MS);
    // Timed polls pass false and so respect the market gate; on_members() and set_live() pass true
    // and skip it.
    connect(&poll_timer_, &QTimer::timeout, this, [this] { poll_quotes(false); });
    connect(&status_timer_, &QTimer::timeout, this, [this] { fetch_market_status(); });
    connect(live_box_, &QCheckBox::toggled, this, [this](bool on) { set_live(on); });
}

QLabel* ImapPanel::status_label() const { return status_; }

bool ImapPanel::live() const { return live_box_->isChecked(); }

void ImapPanel::detach()
{
    poll_timer_.stop();
    status_timer_.stop();
    Panel::detach();
}

// Does nothing until a security with an id is set. The tiles on show stay in place until the
// answer arrives, and the status line alone reports the loading.
void ImapPanel::refresh()
{
    if (!security() || !security()->id()) return;
    frame_.title->setText(QStringLiteral("IMAP — %1").arg(security()->name()));
    show_status(QStringLiteral("loading…"));
    api().get(
        *this, QStringLiteral("/v1/indices/%1/returns").arg(*security()->id()), {{QStringLiteral("window"), QStringLiteral("1d")}},
        [this](const Json& a) { on_members(a); }, [this](const ApiError& e) { on_api_error(e); });
}

void ImapPanel::on_members(const Json& answer)
{
    // An answer whose members all arrived mistyped is a failure, not an empty index.
    if (!answer.is_object() || !rows_keyed(answer, "returns", "ticker"))
        return show_status(QStringLiteral("malformed member returns"), true);
    const IndexMemberReturns read = read_index_member_returns(answer);
    members_ = imap_order(read.returns);
    // The quotes held so far were fetched for the previous member list, so the new tiles start
    // from their end-of-day moves. In live mode the forced poll below fetches fresh ones.
    quotes_.clear();
    render_tiles();
    if (members_.isEmpty())
        show_status(QStringLiteral("no membership data for this index"));
    else
        show_status(members_text(int(members_.size())) + SEP + QStringLiteral("EOD ") +
                    (read.end.isEmpty() ? MISSING_TEXT : read.end));
    if (live()) poll_quotes(true);
}

// Runs when the box is toggled, at which point live() already returns the new state; the ribbon's
// mode cell and the answer handlers rely on that.
void ImapPanel::set_live(bool on)
{
    if (on) {
        poll_timer_.start();
        status_timer_.start();
        fetch_market_status();
        // Forced, because the status request just sent has not been answered yet, and so that
        // ticking the box brings quotes once even when the markets are closed.
        poll_quotes(true);
        return;
    }
    poll_timer_.stop();
    status_timer_.stop();
    // A poll still in flight must not paint live moves over the end-of-day ones.
    ++quote_round_;
    quotes_.clear();
    render_tiles();
    if (!members_.isEmpty()) show_status(members_text(int(members_.size())) + SEP + QStringLiteral("EOD"));
}

// A failed request is ignored and the last known status stays in force. Nothing is redrawn on
// success either: the next timed poll reads the new status through gate_open().
void ImapPanel::fetch_market_status()
{
    api().get(*this, QStringLiteral("/v1/markets/status"), [this](const Json& a) { on_market_status(a); },
              [](const ApiError&) {});
}

void ImapPanel::on_market_status(const Json& answer)
{
    // An answer that does not read changes nothing, as a failure would.
    const Json* markets = answer.is_object() ? wire::member(answer, "markets") : nullptr;
    if (!markets || !markets->is_array()) return;
    market_status_ = read_market_status(answer).markets;
}

bool ImapPanel::gate_open() const { return imap_gate_open(members_, market_status_); }

// Requests quotes for the leading members. When the gate is closed only the status line changes:
// the tiles keep their last moves, the timer goes on ticking, and polling resumes by itself once
// an exchange is no longer reported closed.
void ImapPanel::poll_quotes(bool force)
{
    const QList<qint64> ids = imap_poll_ids(members_);
    if (ids.isEmpty()) return;
    if (!force && !gate_open()) {
        show_status(members_text(int(members_.size())) + SEP + QStringLiteral("markets closed — paused"));
        return;
    }
    // Each request takes a new number, and its answer counts only while that number is the latest.
    // If rounds 4 and 5 are both under way, the answer to 4 is dropped whenever it comes, so older
    // moves cannot replace newer ones.
    const int round = ++quote_round_;
    const int sent = int(ids.size());
    api().get(
        *this, QStringLiteral("/v1/quotes"), {{QStringLiteral("ids"), quote_ids_param(ids)}},
        [this, round, sent](const Json& a) {
            if (round != quote_round_ || !live()) return;
            // Rows that all arrived without a readable id are a failure, not an empty answer.
            const Json* rows = a.is_object() ? wire::member(a, "quotes") : nullptr;
            // An empty list is accepted and passed on, which puts the tiles back on their
            // end-of-day moves.
            if (!rows || !rows->is_array() || (!rows->empty() && read_quotes(a).quotes.isEmpty()))
                return show_status(QStringLiteral("malformed quotes"), true);
            on_quotes(a, sent);
        },
        [this, round](const ApiError& e) {
            if (round != quote_round_ || !live()) return;
            on_api_error(e);
        });
}

void ImapPanel::on_quotes(const Json& answer, int ids_sent)
{
    const QuotesPayload read = read_quotes(answer);
    // Replaces the earlier quotes and does not merge them, so a member missing from this answer
    // returns to its stored move instead of keeping an old live one.
    quotes_ = read.by_id();
    render_tiles();
    show_status(imap_live_status(ids_sent, int(read.quotes.size()), int(members_.size()),
                                 app_clock::time_now().toString(QStringLiteral("HH:mm:ss"))));
}

// Redraws everything from members_ and quotes_, so callers must update both before calling it.
void ImapPanel::render_tiles()
{
    std::vector<ImapTile> tiles = imap_tiles(members_, quotes_);
    sector_model_->set_rows(imap_sectors(tiles));
    frame_.set_stats(imap_ribbon(tiles, live()));
    // Comes last of the three because it moves the tiles away; the sector table and the ribbon
    // need them before that.
    grid_model_->set_cells(std::move(tiles));
    // The number of grid rows and the width of the sector table may both have changed, and the
    // layout depends on each.
    fit_body();
    // Once more after the sector table's deferred re-hug has set its new width.
    QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { fit_body(); }); });
}

void ImapPanel::resizeEvent(QResizeEvent* event)
{
    Panel::resizeEvent(event);
    fit_body();
}

bool ImapPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == body_host_ && event->type() == QEvent::Resize) fit_body();
    return Panel::eventFilter(watched, event);
}

void ImapPanel::fit_body()
{
    const int rail = sector_box_->sizeHint().width();
    // Side by side only if the grid keeps its minimum tile width. With a panel 1000 wide, a rail
    // of 300 and a spacing of 16, the grid would have 1000 - 16 - 300 - 16 = 668, to be compared
    // with the columns times that minimum.
    const bool side = width() - 16 - rail - body_->spacing() >= IMAP_GRID_COLS * IMAP_MIN_TILE_WIDTH;
    // The box is moved only when the arrangement changes or on first placement, so ordinary
    // resizes do not rebuild the layout.
    if (stacked_ != !side || body_->indexOf(sector_box_) < 0) {
        stacked_ = !side;
        body_->removeWidget(sector_box_);
        if (side)
            body_->addWidget(sector_box_, 0, 1, Qt::AlignTop);
        else
            body_->addWidget(sector_box_, 1, 0, Qt::AlignLeft | Qt::AlignTop);
        // Beside the rail the grid fills the body's height; above it, the slack goes below.
        body_->setRowStretch(0, side ? 1 : 0);
        body_->setRowStretch(2, side ? 0 : 1);
    }
    if (side) {
        // Releases the fixed height that the stacked arrangement sets. That call fixes both the
        // minimum and the maximum, so both must be reset or the grid could not fill the body.
        grid_view_->setMinimumHeight(0);
        grid_view_->setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    // Above the rail the grid is as tall as its rows, and scrolls when the body is shorter.
    const int rows = std::max(1, grid_model_->rowCount());
    // The frame's top and bottom edges are added, since without them the last row would be cut off
    // by that much.
    const int content = rows * IMAP_ROW_HEIGHT + 2 * grid_view_->frameWidth();
    const int room = body_host_->height() - sector_box_->sizeHint().height() - body_->spacing();
    // Never more than the rows need, and otherwise the free room but at least three rows. If rows
    // were 40 high, a content of 400 with room for 250 would give 250, with room for 50 it would
    // give 120, and a content of 80 would stay 80.
    grid_view_->setFixedHeight(std::min(content, std::max(IMAP_ROW_HEIGHT * 3, room)));
}

std::optional<QString> ImapPanel::export_content() const
{
    // The sector table has no rows until members have been drawn, and then there is nothing to
    // export.
    if (sector_model_->rowCount() == 0) return std::nullopt;
    return table_to_csv(*sector_model_);
}

}  // namespace functions::markets
