/*
 * Shows how the members of one index moved over a chosen window, as leaders and laggards (MOV) or
 * as one full ranking (MRR), with a stat ribbon and a sector rail in both. refresh() stores the
 * answer and calls render(), which turns it into board rows; the split, the sector groups, the
 * ribbon and the bar scales are worked out from those rows, read back by key. The members are not
 * sorted here: the answer's order is the ranking. Widths are fitted later, once the boards have
 * settled.
 */
#include "functions/markets/movers_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "core/api_client.h"
#include "shell/command/command.h"
#include "functions/markets/market_wire.h"
#include "widgets/blocks.h"
#include "widgets/combo_sizing.h"
#include "widgets/in_place.h"
#include "widgets/export.h"
#include "core/formatters.h"
#include "widgets/rail_scroll.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"
#include "widgets/panel_frame.h"

namespace functions::markets {
namespace {

// These keys tie the rows to the column specs. The member rows also carry a sector and a command
// that their boards have no column for; the sector feeds movers_sectors().
const QString RIGHT = QStringLiteral("right");
const QString K_RANK = QStringLiteral("rank");
const QString K_TICKER = QStringLiteral("ticker");
const QString K_NAME = QStringLiteral("name");
const QString K_SECTOR = QStringLiteral("sector");
const QString K_CHG = QStringLiteral("change_pct");
const QString K_WEIGHT = QStringLiteral("weight");
const QString K_CONTRIB = QStringLiteral("contrib");
const QString K_LAST = QStringLiteral("last");
const QString K_CCY = QStringLiteral("currency");
const QString K_COMMAND = QStringLiteral("command");

// Positions in board_columns(), counted from 0: name 2, change 3, weight 4. Moving a column there
// without changing these puts the bars or the name cap on the wrong column.
constexpr int NAME_COLUMN = 2;
constexpr int MAX_NAME_WIDTH = 150;
constexpr int CHG_COLUMN = 3;
constexpr int WEIGHT_COLUMN = 4;
constexpr int MIN_RAIL_WIDTH = 120;

// A missing number becomes an empty variant, not 0, so num() reads it back as missing and it stays
// out of sums, averages and scales.
QVariant opt(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }

// Reads a cell back as a finite number. Text that does not parse, NaN and infinity give none, like
// an empty cell, so callers can add and compare the result without further checks.
std::optional<double> num(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

QString text_or_dash(const QVariant& raw)
{
    const QString t = raw.toString();
    return t.isEmpty() ? MISSING_TEXT : t;
}
QString signed_pct(const QVariant& raw) { return fmt_signed_pct_direct(raw); }
QString weight_pct(const QVariant& raw) { return fmt_pct(raw, 2); }
QString signed3(const QVariant& raw) { return fmt_signed(raw, 3); }
QString price(const QVariant& raw) { return fmt_price(raw); }
QString plain(const QVariant& raw) { return raw.toString(); }

// One column set for the leaders, the laggards and the full ranking, so the two halves can share
// widths and the export can use one set of headings.
ColumnSpecs board_columns()
{
    return {ColumnSpec{.key = K_RANK, .title = QStringLiteral("#"), .align = RIGHT, .formatter = plain},
            ColumnSpec{.key = K_TICKER, .title = QStringLiteral("Ticker"), .formatter = text_or_dash},
            ColumnSpec{.key = K_NAME, .title = QStringLiteral("Name"), .formatter = text_or_dash},
            ColumnSpec{.key = K_CHG, .title = QStringLiteral("Chg%"), .align = RIGHT, .formatter = signed_pct, .updown = true},
            ColumnSpec{.key = K_WEIGHT, .title = QStringLiteral("Weight"), .align = RIGHT, .formatter = weight_pct},
            ColumnSpec{.key = K_CONTRIB, .title = QStringLiteral("Contrib"), .align = RIGHT, .formatter = signed3,
                       .updown = true},
            ColumnSpec{.key = K_LAST, .title = QStringLiteral("Last"), .align = RIGHT, .formatter = price},
            ColumnSpec{.key = K_CCY, .title = QStringLiteral("CCY"), .formatter = plain}};
}

ColumnSpecs sector_columns()
{
    return {ColumnSpec{.key = K_SECTOR, .title = QStringLiteral("Sector"), .formatter = plain},
            ColumnSpec{.key = QStringLiteral("n"), .title = QStringLiteral("N"), .align = RIGHT, .formatter = plain},
            ColumnSpec{.key = QStringLiteral("avg"), .title = QStringLiteral("Avg%"), .align = RIGHT,
                       .formatter = signed_pct, .updown = true},
            ColumnSpec{.key = K_CONTRIB, .title = QStringLiteral("Contrib"), .align = RIGHT, .formatter = signed3,
                       .updown = true}};
}

const BoardRow* as_row(const BoardEntry& e) { return std::get_if<BoardRow>(&e); }

// The largest absolute value under `key` over the rows; none when no row has one.
std::optional<double> largest(const BoardEntries& rows, const QString& key)
{
    // Starts as none to keep a column without values apart from one holding only zeros. Signs are
    // dropped: moves of 3 and -7.5 give 7.5, so rises and falls share one scale.
    std::optional<double> best;
    for (const BoardEntry& e : rows)
        if (const BoardRow* r = as_row(e))
            if (const auto v = num(r->value(key))) best = std::max(best.value_or(0.0), std::abs(*v));
    return best;
}

// Ranks restart at 1 in each half, so the worst laggard shows as 1 and not as its place in the
// whole index. The number is set on a clone, which leaves the input rows alone.
BoardEntries renumbered(const std::vector<BoardRow>& rows)
{
    BoardEntries out;
    int rank = 0;
    for (const BoardRow& r : rows) {
        BoardRow copy = r.clone();
        copy.set(K_RANK, QString::number(++rank));
        out.push_back(copy);
    }
    return out;
}

QString move_text(const QString& ticker, double value)
{
    return QStringLiteral("%1 %2").arg(ticker.isEmpty() ? MISSING_TEXT : ticker, fmt_signed_pct_direct(value));
}


const QString CONTRIB_NOTE =
    QStringLiteral("contribution is the member's index weight times its move, in index percentage points — it is the "
                   "column that separates a big move in a small name from a small move in a big one, and it reads "
                   "\"\u2014\" for an index whose provider publishes no weights, never 0");
const QString PAIR_NOTE = QStringLiteral(" · leaders and laggards share one set of column widths and one bar scale, so "
                                         "the two halves can be read across");
const QString TAIL_NOTE =
    QStringLiteral(" · the Weight bar is deliberately neutral: a share has no sign · both bars scale to the largest "
                   "value in the whole ranking, not to the rows on screen · returns are split-adjusted and measured "
                   "between two stored closes, zero provider quota · a member outside the wired markets ranks last "
                   "with no return rather than being dropped · double-click a resolved member to open its DES · "
                   "Ctrl+E exports the board");

}  // namespace

BoardEntries movers_rows(const IndexMemberReturns& answer)
{
    BoardEntries rows;
    int rank = 0;
    for (const IndexMemberRow& m : answer.returns) {
        // Both factors are needed: a weight of 0.05 and a move of 2.0 give 0.1, while a member
        // lacking either has no contribution, which is not the same as 0.
        std::optional<double> contrib;
        if (m.weight && m.change_pct) contrib = *m.weight * *m.change_pct;
        BoardRow row{{K_RANK, QString::number(++rank)}, {K_TICKER, m.ticker},       {K_NAME, m.name},
                     {K_SECTOR, m.sector},                {K_CHG, opt(m.change_pct)}, {K_WEIGHT, opt(m.weight)},
                     {K_CONTRIB, opt(contrib)},           {K_LAST, opt(m.last)},      {K_CCY, m.currency}};
        // The command needs a resolved security, a ticker and an exchange, and format_command()
        // may still give none; the row is listed all the same.
        if (m.security_id && !m.ticker.isEmpty() && !m.exchange.isEmpty())
            if (const auto command = format_command(m.ticker, m.exchange, QStringLiteral("DES")))
                row.set(K_COMMAND, *command);
        rows.push_back(row);
    }
    return rows;
}

// Cuts the ranking into its two ends without sorting, so the rows must come ranked from best to
// worst. Members without a return are left out first; ranked last, they would otherwise fill the
// laggards.
std::pair<BoardEntries, BoardEntries> movers_split(const BoardEntries& rows)
{
    std::vector<BoardRow> with_return;
    for (const BoardEntry& e : rows)
        if (const BoardRow* r = as_row(e); r && num(r->value(K_CHG))) with_return.push_back(*r);
    const std::size_t top = std::min<std::size_t>(with_return.size(), MOVERS_TOP_N);
    // The laggards come only from what the leaders leave, so no row lands on both boards. If
    // MOVERS_TOP_N were 10, 13 returns would give leaders 1 to 10 and laggards 13, 12, 11; with 10
    // returns or fewer there would be no laggards.
    std::vector<BoardRow> leaders(with_return.begin(), with_return.begin() + static_cast<std::ptrdiff_t>(top));
    std::vector<BoardRow> rest(with_return.begin() + static_cast<std::ptrdiff_t>(top), with_return.end());
    std::vector<BoardRow> laggards;
    for (std::size_t i = 0; i < rest.size() && i < static_cast<std::size_t>(MOVERS_TOP_N); ++i)
        laggards.push_back(rest[rest.size() - 1 - i]);
    return {renumbered(leaders), renumbered(laggards)};
}

// Groups the rows by sector, in the order the sectors first appear in the ranking; members that
// name no sector are gathered under the missing mark.
BoardEntries movers_sectors(const BoardEntries& rows)
{
    struct Group {
        QString sector;
        // n counts the sector's members, with_return only those with a move, and the average
        // divides by the second. Moves of 2, -1 and none give n 3 and an average of 0.5.
        int n = 0;
        double sum = 0;
        int with_return = 0;
        std::optional<double> contrib;
    };
    std::vector<Group> groups;
    for (const BoardEntry& e : rows) {
        const BoardRow* r = as_row(e);
        if (!r) continue;
        QString sector = r->value(K_SECTOR).toString();
        if (sector.isEmpty()) sector = MISSING_TEXT;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.sector == sector; });
        if (it == groups.end()) {
            groups.push_back({sector, 0, 0, 0, std::nullopt});
            // push_back can move the vector's storage and leave the old iterator dangling, so it
            // is taken anew.
            it = groups.end() - 1;
        }
        ++it->n;
        if (const auto v = num(r->value(K_CHG))) {
            it->sum += *v;
            ++it->with_return;
        }
        // Stays none until a member has a contribution, so a sector without weights shows as
        // missing, not as 0.
        if (const auto c = num(r->value(K_CONTRIB))) it->contrib = it->contrib.value_or(0.0) + *c;
    }
    BoardEntries out;
    for (const Group& g : groups)
        out.push_back(BoardRow{{K_SECTOR, g.sector},
                               {QStringLiteral("n"), QString::number(g.n)},
                               {QStringLiteral("avg"), g.with_return ? QVariant(g.sum / g.with_return) : QVariant()},
                               {K_CONTRIB, opt(g.contrib)}});
    return out;
}

StatItems movers_ribbon(const IndexMemberReturns& answer, const BoardEntries& rows, const QString& window)
{
    std::vector<double> values;
    std::optional<double> best, worst, move;
    QString best_ticker, worst_ticker;
    int up = 0, down = 0, weighted = 0, count = 0;
    for (const BoardEntry& e : rows) {
        const BoardRow* r = as_row(e);
        if (!r) continue;
        ++count;
        // Counted before the check on the move, so a member with a weight but no return still
        // counts as weighted.
        if (num(r->value(K_WEIGHT))) ++weighted;
        if (const auto c = num(r->value(K_CONTRIB))) move = move.value_or(0.0) + *c;
        const auto v = num(r->value(K_CHG));
        if (!v) continue;
        values.push_back(*v);
        (*v > 0 ? up : down) += 1;
        // The comparisons are strict, so among equal moves the first in the ranking is named. A
        // single return makes one member both best and worst.
        if (!best || *v > *best) {
            best = v;
            best_ticker = r->value(K_TICKER).toString();
        }
        if (!worst || *v < *worst) {
            worst = v;
            worst_ticker = r->value(K_TICKER).toString();
        }
    }
    std::optional<double> avg, median;
    if (!values.empty()) {
        double sum = 0;
        for (double v : values) sum += v;
        avg = sum / static_cast<double>(values.size());
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        // An even count takes the mean of its two middle values: 1, 2, 4 and 9 give 3. The list is
        // not empty here, so an even n is at least 2 and n / 2 - 1 cannot wrap below 0.
        median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
    }
    // The answer's own counts come first; where it gives none, the readable moves and the rows are
    // counted instead.
    const qint64 with_data = answer.with_data.value_or(static_cast<qint64>(values.size()));
    const qint64 members = answer.members.value_or(count);
    const QString start = answer.start.isEmpty() ? MISSING_TEXT : answer.start;
    const QString end = answer.end.isEmpty() ? MISSING_TEXT : answer.end;
    StatItems items;
    items.push_back({QStringLiteral("window"), window});
    items.push_back({QStringLiteral("span"), QStringLiteral("%1 → %2").arg(start, end)});
    items.push_back({QStringLiteral("members"), QStringLiteral("%1/%2 with data").arg(with_data).arg(members)});
    items.push_back({QStringLiteral("breadth"), QStringLiteral("%1 up / %2 dn").arg(up).arg(down)});
    items.push_back({QStringLiteral("avg"), fmt_signed_pct_direct(opt(avg)), sign_colour(opt(avg))});
    items.push_back({QStringLiteral("median"), fmt_signed_pct_direct(opt(median)), sign_colour(opt(median))});
    items.push_back({QStringLiteral("best"), best ? move_text(best_ticker, *best) : MISSING_TEXT, sign_colour(opt(best))});
    items.push_back({QStringLiteral("worst"), worst ? move_text(worst_ticker, *worst) : MISSING_TEXT, sign_colour(opt(worst))});
    // The sum of the contributions. With none at all it reads "no weights", as a 0 would look like
    // an index that did not move.
    items.push_back({QStringLiteral("index move"), move ? fmt_signed(*move, 3) + QStringLiteral(" pt") : QStringLiteral("no weights"),
                     sign_colour(opt(move))});
    items.push_back({QStringLiteral("weighted"), QStringLiteral("%1/%2").arg(weighted).arg(count)});
    return items;
}

QString movers_status(const IndexMemberReturns& answer)
{
    if (answer.returns.isEmpty()) return QStringLiteral("no membership data for this index");
    return QStringLiteral("%1 → %2 · %3/%4 with data")
        .arg(answer.start.isEmpty() ? MISSING_TEXT : answer.start, answer.end.isEmpty() ? MISSING_TEXT : answer.end)
        .arg(answer.with_data.value_or(0))
        .arg(answer.members.value_or(0));
}

const std::vector<MoversPanel::Options>& MoversPanel::FUNCTIONS()
{
    static const std::vector<Options> functions = {{QStringLiteral("MOV")}, {QStringLiteral("MRR")}};
    return functions;
}

// The order is that of the window box, which starts on the first entry. set_context() puts its
// argument in capitals before the lookup, so an entry has to be in capitals to be found.
const QStringList& MoversPanel::WINDOWS()
{
    static const QStringList windows = {QStringLiteral("1D"), QStringLiteral("1W"), QStringLiteral("1M"), QStringLiteral("YTD")};
    return windows;
}

// The pair note speaks of two boards and so belongs to MOV alone. The later pieces bring their own
// leading separator.
QString MoversPanel::footnote() const { return CONTRIB_NOTE + (is_mov() ? PAIR_NOTE : QString()) + TAIL_NOTE; }

MoversPanel::MoversPanel(ApiClient& api, const Options& options, QWidget* parent)
    : Panel(api, parent), mode_(options.mnemonic.toUpper())
{
    set_mnemonic(mode_);
    frame_ = begin_panel(this, mode_ + QStringLiteral(" — ") +
                                   (is_mov() ? QStringLiteral("Index Movers") : QStringLiteral("Member Ranked Returns")));
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());
    // The span cell ("2026-11-27 → 2026-12-24") runs longer than a figure.
    frame_.ribbon()->set_min_cell_chars(23);
    window_box_ = new QComboBox;
    window_box_->setObjectName(QStringLiteral("window_box"));
    window_box_->addItems(WINDOWS());
    // Follows its items' widths from their first change on, without building its pop-up now.
    adjust_to_contents(window_box_);
    auto* reload_button = ::reload_button(this);
    frame_.toolbar->addWidget(toolbar_caption(QStringLiteral("window")));
    frame_.toolbar->addWidget(window_box_);
    frame_.toolbar->addWidget(reload_button);

    // Every board is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    const auto view_of = [this](BoardModel* model, QWidget* host) {
        // The boards of both functions are made here and so get the same bars, export and drill.
        // The bar delegates are also kept in lists, through which render() sets their scale.
        QTableView* v = make_table_view(model, {.export_panel = this, .fit_height = true, .parent = host});
        auto* chg = new ValueBarDelegate(v);
        auto* weight = new ValueBarDelegate(v, {.neutral = true});
        v->setItemDelegateForColumn(CHG_COLUMN, chg);
        v->setItemDelegateForColumn(WEIGHT_COLUMN, weight);
        change_bars_.push_back(chg);
        weight_bars_.push_back(weight);
        install_double_click_drill(v, this);
        return v;
    };
    if (is_mov()) {
        leaders_model_ = new BoardModel(board_columns(), this);
        leaders_model_->setObjectName(QStringLiteral("leaders_model"));
        laggards_model_ = new BoardModel(board_columns(), this);
        laggards_model_->setObjectName(QStringLiteral("laggards_model"));
        // In a short dock the boards scroll instead of clipping.
        boards_scroll_ = new QScrollArea(this);
        boards_scroll_->setFrameShape(QFrame::NoFrame);
        boards_scroll_->setWidgetResizable(true);
        frame_.add_board(boards_scroll_, 1);
        boards_ = new QWidget(boards_scroll_->viewport());
        boards_row_ = new QBoxLayout(QBoxLayout::LeftToRight, boards_);
        boards_row_->setContentsMargins(0, 0, 0, 0);
        boards_row_->setSpacing(16);
        QTableView* leaders = nullptr;
        QTableView* laggards = nullptr;
        const auto block = [&](const QString& title, BoardModel* model, QTableView*& view) {
            return section_box(title, boards_, [&](QWidget* box) { return view = view_of(model, box); }, {.align_left = true});
        };
        // Making the blocks is also what fills leaders and laggards, through the reference handed
        // to block; install_group_hug() below needs both views.
        blocks_ = {block(QStringLiteral("Leaders"), leaders_model_, leaders),
                   block(QStringLiteral("Laggards"), laggards_model_, laggards)};
        first_view_ = leaders;
        // The shared widths, with long company names cut short so that both boards and the
        // sector rail fit a full-width dock side by side.
        const HugOperation group = install_group_hug({leaders, laggards});
        // The shared widths are set first and the name column is cut afterwards, or group() would
        // set it anew. The views are captured by value because the operation outlives this
        // constructor's locals.
        const HugOperation capped = [group, leaders, laggards] {
            group();
            for (QTableView* v : {leaders, laggards})
                if (v->columnWidth(NAME_COLUMN) > MAX_NAME_WIDTH) {
                    v->setColumnWidth(NAME_COLUMN, MAX_NAME_WIDTH);
                    pin_width(v);
                }
        };
        set_hug_group(leaders, capped);
        set_hug_group(laggards, capped);
        for (SectionBox* b : blocks_) boards_row_->addWidget(b, 0, Qt::AlignLeft | Qt::AlignTop);
        boards_row_->addStretch(1);
        boards_scroll_->setWidget(boards_);
        // QScrollArea::setWidget() turns the widget's background fill on, so switching it off has
        // to come after that call.
        boards_->setAutoFillBackground(false);
        boards_scroll_->viewport()->setAutoFillBackground(false);
    } else {
        board_model_ = new BoardModel(board_columns(), this);
        board_model_->setObjectName(QStringLiteral("board_model"));
        first_view_ = view_of(board_model_, this);
        frame_.add_board(first_view_);
    }
    first_view_->setObjectName(QStringLiteral("first_view"));
    sector_model_ = new BoardModel(sector_columns(), this);
    sector_model_->setObjectName(QStringLiteral("sector_model"));
    rail_ = frame_.add_rail_area();
    rail_->set_content(section_box(QStringLiteral("By sector"), rail_->viewport(), [this](QWidget* box) {
        return make_table_view(sector_model_, {.export_panel = this, .fit_height = true, .parent = box});
    }, {.align_left = true}));
    status_ = end_panel(frame_, footnote());

    // Connected last: adding the items already changed the box's text, and an earlier connection
    // would have started a load from inside the constructor.
    connect(window_box_, &QComboBox::currentTextChanged, this, [this] { reload(); });
}

QLabel* MoversPanel::status_label() const { return status_; }

// Takes a window from the first argument, whatever its case or surrounding spaces: " ytd " selects
// YTD. Another word leaves the box as it was.
void MoversPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& arguments)
{
    if (!arguments.isEmpty()) {
        const QString window = arguments.front().trimmed().toUpper();
        if (WINDOWS().contains(window)) {
            // Without the blocker the change would start a load for the security still in place,
            // before the base class is given the new one.
            const QSignalBlocker block(window_box_);
            window_box_->setCurrentText(window);
        }
    }
    Panel::set_context(security, arguments);
}

// Does nothing without a security that has an id, as the id is part of the request path. The
// window is sent in lower case, 1W as 1w.
void MoversPanel::refresh()
{
    if (!security() || !security()->id()) return;
    show_status(QStringLiteral("loading…"));
    api().get(
        *this, QStringLiteral("/v1/indices/%1/returns").arg(*security()->id()),
        {{QStringLiteral("window"), window_box_->currentText().toLower()}},
        [this](const Json& a) {
            // An answer whose members all arrived mistyped is a failure, not an empty index.
            if (!a.is_object() || !rows_keyed(a, "returns", "ticker"))
                return show_status(QStringLiteral("malformed member returns"), true);
            // Stored before render(), which reads it from the member. A malformed answer has
            // returned above, so the last good one stays in place with its boards.
            answer_ = read_index_member_returns(a);
            render();
            show_status(movers_status(*answer_));
        },
        [this](const ApiError& e) { on_api_error(e); });
}

void MoversPanel::resizeEvent(QResizeEvent* event)
{
    Panel::resizeEvent(event);
    fit_boards();
}

// Puts the two boards side by side if they and the rail fit the panel's width, else one under the
// other. It runs again at each resize, as the choice hangs on that width. MRR has no such pair and
// only gets its rail's geometry updated.
void MoversPanel::fit_boards()
{
    if (boards_row_) {
        int board = 0;
        for (SectionBox* block : blocks_) {
            block->setMinimumWidth(block->content()->width());
            board = std::max(board, block->content()->width());
        }
        const int rail = rail_ && rail_->widget() ? rail_->widget()->sizeHint().width() : 0;
        const int room = width() - 2 * 8;
        const int pair = 2 * board + boards_row_->spacing();
        // With boards 400 wide, a spacing of 16 and a rail of 200, the pair takes 816 and the
        // whole 816 + 16 + 200 = 1032, so the panel must be at least 1048 wide.
        const bool side = pair + 16 + rail <= room;
        boards_row_->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        const int needed = side ? pair : board;
        boards_->setMinimumWidth(needed);
        // The vertical bar takes its width from the viewport, so it is added to what the boards
        // need; otherwise its appearance would make them scroll sideways too. In a panel 300 wide
        // the limit is 284 - 16 - 120 = 148, and in a very narrow one the 0 keeps the minimum from
        // going negative.
        const int bar = boards_scroll_->verticalScrollBar()->sizeHint().width();
        // The board keeps its width; the rail gives way down to a sliver, then the board scrolls.
        boards_scroll_->setMinimumWidth(std::max(0, std::min(needed + bar, room - 16 - MIN_RAIL_WIDTH)));
    }
    // The rail is a scroll area: its content's new width reaches the body only through it.
    if (rail_) rail_->updateGeometry();
}

// Refills the boards, the rail and the ribbon from the stored answer, or from no rows if there is
// none. The fit runs two event loop turns later; the timers have the panel as context, so it is
// dropped if the panel is gone by then.
void MoversPanel::render()
{
    // Measured once the re-hugs the new rows queue have run.
    QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { fit_boards(); }); });
    const BoardEntries rows = answer_ ? movers_rows(*answer_) : BoardEntries{};
    const std::optional<double> chg_max = largest(rows, K_CHG);
    const std::optional<double> weight_max = largest(rows, K_WEIGHT);
    // One scale for every board of the panel, measured over the whole ranking.
    for (ValueBarDelegate* d : change_bars_) d->set_maximum(chg_max);
    for (ValueBarDelegate* d : weight_bars_) d->set_maximum(weight_max);
    if (is_mov()) {
        const auto [leaders, laggards] = movers_split(rows);
        leaders_model_->set_rows(leaders);
        laggards_model_->set_rows(laggards);
    } else {
        board_model_->set_rows(rows);
    }
    // The sectors and the ribbon take the full rows, so in MOV they also cover members that
    // neither board lists.
    sector_model_->set_rows(movers_sectors(rows));
    frame_.set_stats(movers_ribbon(answer_ ? *answer_ : IndexMemberReturns{}, rows, window_box_->currentText()));
}

// MOV writes two boards into one file, so each line starts with its board's name; the ranks
// restart in each half and could not tell them apart. With both boards empty there is nothing to
// export.
std::optional<QString> MoversPanel::export_content() const
{
    if (!is_mov()) return Panel::export_content();
    if (leaders_model_->rowCount() == 0 && laggards_model_->rowCount() == 0) return std::nullopt;
    QStringList headers{QStringLiteral("board")};
    for (int c = 0; c < leaders_model_->columnCount(); ++c)
        headers << leaders_model_->headerData(c, Qt::Horizontal).toString();
    QList<QVariantList> lines;
    for (const auto& [name, model] : {std::pair{QStringLiteral("LEADERS"), leaders_model_},
                                      std::pair{QStringLiteral("LAGGARDS"), laggards_model_}})
        for (int r = 0; r < model->rowCount(); ++r) {
            QVariantList line{name};
            // data() without a role gives the display text, so the file holds the figures as
            // formatted on screen, not the raw numbers.
            for (int c = 0; c < model->columnCount(); ++c) line << model->index(r, c).data().toString();
            lines << line;
        }
    return rows_to_csv(headers, lines);
}

}  // namespace functions::markets
