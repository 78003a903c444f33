/*
 * Shows indices, currencies and commodities on one board with their returns, beside a section
 * summary, a data basis block and a ribbon. A refresh empties the shared answers and sends the
 * requests; replies pass through store or fail, which decide when render runs. Render builds the
 * board rows first and derives the summary, the averages and the extremes from those rows, so
 * these figures agree with the board. The layout part moves the side rail above the board when the
 * panel is too narrow for both.
 */
#include "functions/markets/wt_panel.h"

#include <QLabel>
#include <QBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/api_client.h"
#include "shell/command/command.h"
#include "functions/markets/heat_tint.h"
#include "functions/markets/market_wire.h"
#include "core/palette.h"
#include "core/formatters.h"
#include "widgets/sparkline_delegate.h"
#include "widgets/table_view.h"

namespace functions::markets {
namespace {

const QString RIGHT = QStringLiteral("right");
const QString SEP = QStringLiteral(" · ");
const QString NAME_SEP = QStringLiteral(" — ");
const QString K_NAME = QStringLiteral("name");
const QString K_LAST = QStringLiteral("last");
const QString K_SPARK = QStringLiteral("spark");
const QString K_1D = QStringLiteral("1d");
const QString K_YTD = QStringLiteral("ytd");
const QString INDICES = QStringLiteral("INDICES");
const QString FX = QStringLiteral("FX (vs USD)");
const QString COMMODITIES = QStringLiteral("COMMODITIES");
// Has to equal the position of the spark column in board_columns: name 0, last 1, four return
// windows 2 to 5, spark 6. The sparkline delegate is installed by this number, so a column added
// before it moves the value.
constexpr int SPARK_COLUMN = 6;

// A missing number becomes an invalid QVariant rather than 0, which lets num recognise it later
// and keep it out of means, counts and extremes.
QVariant opt(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }

// The way back from a cell to a number. Text that does not parse and non-finite values count as
// missing too; a single NaN would otherwise turn a whole mean into NaN.
std::optional<double> num(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// Stored as a variant list so that wt_data_basis can read the length back from the cell.
QVariantList spark_of(const std::vector<double>& closes)
{
    QVariantList out;
    for (double c : closes) out << c;
    return out;
}

QString signed_pct(const QVariant& raw) { return fmt_signed_pct_direct(raw); }
QVariant white(const QVariant&) { return QColor(WHITE); }
QVariant tint(const QVariant& raw) { return cell_color(num(raw)); }

// The key has to be one of the strings in BOARD_WINDOWS, since wt_board_rows stores each return
// under that string; with another key the column would find no value.
ColumnSpec window_column(const QString& key, const QString& title, bool fence = false)
{
    return ColumnSpec{.key = key, .title = title, .align = RIGHT, .formatter = signed_pct, .background = tint,
                      .foreground = white, .fence = fence};
}

// Last has no formatter because its cells arrive as finished text: indices and commodities go
// through fmt_price, currencies through fmt_spot, and one column formatter could not serve both.
// The return cells hold raw numbers, which the tint needs. Designated initialisers must follow the
// order in which ColumnSpec declares its fields.
ColumnSpecs board_columns()
{
    return {ColumnSpec{.key = K_NAME, .title = QStringLiteral("Name"), .foreground = white, .fence = true},
            ColumnSpec{.key = K_LAST, .title = QStringLiteral("Last"), .align = RIGHT, .fence = true},
            window_column(K_1D, QStringLiteral("1D")),
            window_column(QStringLiteral("1w"), QStringLiteral("1W")),
            window_column(QStringLiteral("1m"), QStringLiteral("1M")),
            window_column(K_YTD, QStringLiteral("YTD"), true),
            ColumnSpec{.key = K_SPARK, .title = QStringLiteral("30D"), .formatter = fmt_spark}};
}

// The keys match the ones wt_section_summary writes. The line count comes as text, the two
// averages as raw numbers that the formatter signs.
ColumnSpecs summary_columns()
{
    return {ColumnSpec{QStringLiteral("section"), QStringLiteral("Section")},
            ColumnSpec{.key = QStringLiteral("lines"), .title = QStringLiteral("N"), .align = RIGHT},
            ColumnSpec{.key = K_1D, .title = QStringLiteral("Avg 1D"), .align = RIGHT, .formatter = signed_pct, .updown = true},
            ColumnSpec{.key = K_YTD, .title = QStringLiteral("Avg YTD"), .align = RIGHT, .formatter = signed_pct,
                       .updown = true}};
}

QString lines_stat(qsizetype n) { return n == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(n); }

// The rows of the board without its bands.
QList<BoardRow> data_rows(const BoardEntries& board)
{
    QList<BoardRow> rows;
    for (const BoardEntry& e : board)
        if (const auto* r = std::get_if<BoardRow>(&e)) rows << *r;
    return rows;
}

// Unweighted mean over the rows that have a value: 1.0, missing and 2.0 give 1.5, not 1.0. Without
// any value the result is empty, which also avoids dividing by zero.
std::optional<double> mean_of(const QList<BoardRow>& rows, const QString& key)
{
    double sum = 0;
    int n = 0;
    for (const BoardRow& r : rows)
        if (const auto v = num(r.value(key))) {
            sum += *v;
            ++n;
        }
    return n ? std::optional<double>(sum / n) : std::nullopt;
}

// The row's code: its name up to the first " — ".
QString label_of(const BoardRow& row)
{
    // "ABC — Example Index" gives "ABC". A currency row carries its bare code without a separator,
    // so it comes back whole.
    const QString name = row.value(K_NAME).toString();
    const qsizetype at = name.indexOf(NAME_SEP);
    return at < 0 ? name : name.left(at);
}

// Finds the row with the highest or lowest value of a window, passing over rows without one. The
// comparison is strict, so a tie keeps the earlier row: of 1.2, missing, 1.2 and -0.4 the highest
// is the first row and the lowest the last. The pointer refers into the caller's list and is used
// only within this call.
StatItem extreme_item(const QString& key, const QList<BoardRow>& rows, const QString& window, bool highest)
{
    const BoardRow* pick = nullptr;
    std::optional<double> best;
    for (const BoardRow& r : rows) {
        const auto v = num(r.value(window));
        if (!v) continue;
        if (!best || (highest ? *v > *best : *v < *best)) {
            best = v;
            pick = &r;
        }
    }
    if (!pick) return {key, MISSING_TEXT, WHITE};
    return {key, QStringLiteral("%1 %2").arg(label_of(*pick), fmt_signed_pct_direct(*best)), sign_colour(*best)};
}

StatItem mean_item(const QString& key, std::optional<double> v)
{
    if (!v) return {key, MISSING_TEXT, WHITE};
    return {key, fmt_signed_pct_direct(*v), sign_colour(*v)};
}

}  // namespace

const QStringList& WtPanel::WINDOWS()
{
    // The same list drives the commodity requests, the return cells and the count in all_stored,
    // so these cannot drift apart.
    return BOARD_WINDOWS();
}

const QString WtPanel::FOOTNOTE = QStringLiteral(
    "the tint is this panel's point — shared rule 10 keeps it here and on IMAP and drops it everywhere else — and it "
    "fills the four return cells only, clamps at ±3% and is fenced by the two stronger rules so the block reads as one "
    "grid · FX is quoted vs USD, so a green row is the listed currency strengthening against the dollar, not a market "
    "rising · every figure is stored end-of-day data over seven requests, zero provider quota · the 30-day line is "
    "stored closes and stays blank below two of them rather than drawing a guess · double-click: an index or commodity "
    "opens GP, a currency opens FX · Ctrl+E exports the board");

// Builds the sections in a fixed order, whatever order the answers arrived in. A section whose
// answer is not there yet is left out entirely, while one that arrived without rows still gets its
// band with "0 lines".
BoardEntries wt_board_rows(const WtAnswers& answers)
{
    BoardEntries board;
    // The band goes in before its rows; wt_section_summary relies on this order to know which
    // section a row belongs to.
    const auto section = [&board](const QString& title, const QList<BoardRow>& rows) {
        board.push_back(SectionRow{title, lines_stat(rows.size())});
        for (const BoardRow& r : rows) board.push_back(r);
    };
    if (answers.indices) {
        QList<BoardRow> rows;
        for (const IndexEntry& e : answers.indices->indices) {
            BoardRow row{{K_NAME, e.code + NAME_SEP + e.name}, {K_LAST, fmt_price(opt(e.last))}};
            for (const QString& w : BOARD_WINDOWS()) row.set(w, opt(e.ret(w)));
            // The closes come from a separate request and are matched by code. When that answer or
            // the code is missing, the row gets an empty list and keeps its returns.
            const IndexCloses* closes = answers.closes ? answers.closes->find(e.code) : nullptr;
            row.set(K_SPARK, closes ? spark_of(closes->closes) : QVariantList{});
            // A row gets a command only with a security id, a code and a successful
            // format_command; otherwise the key is left unset.
            if (e.security_id && !e.code.isEmpty())
                if (const auto command = format_command(e.code, QStringLiteral("INDX"), QStringLiteral("GP")))
                    row.set(QStringLiteral("command"), *command);
            rows << row;
        }
        section(INDICES, rows);
    }
    if (answers.fx) {
        QList<BoardRow> rows;
        for (const FxRow& f : answers.fx->currencies) {
            BoardRow row{{K_NAME, f.currency}, {K_LAST, fmt_spot(opt(f.spot))}, {K_SPARK, spark_of(f.closes)}};
            for (const QString& w : BOARD_WINDOWS()) row.set(w, opt(f.change(w)));
            // "EUR" gives the pair "EURUSD" and the command "FX EURUSD". The separate test for an
            // empty currency matters because the pair would then be just "USD", which says nothing
            // about the currency.
            const QString pair = f.currency + QStringLiteral("USD");
            if (!f.currency.isEmpty() && is_symbol_word(pair))
                row.set(QStringLiteral("command"), QStringLiteral("FX ") + pair);
            rows << row;
        }
        section(FX, rows);
    }
    // This list grows by one answer per window, so the section appears with the first of them and
    // the join brings the windows that have arrived together into rows.
    if (!answers.commodities.isEmpty()) {
        QList<BoardRow> rows;
        for (const CommodityWindows& c : join_commodity_windows(answers.commodities)) {
            BoardRow row{{K_NAME, c.row.code + NAME_SEP + c.row.name},
                         {K_LAST, fmt_price(opt(c.row.last))},
                         {K_SPARK, spark_of(c.row.closes)}};
            for (const QString& w : BOARD_WINDOWS()) row.set(w, opt(c.change_pct.value(w)));
            if (c.row.security_id && !c.row.code.isEmpty())
                if (const auto command = format_command(c.row.code, QStringLiteral("COMM"), QStringLiteral("GP")))
                    row.set(QStringLiteral("command"), *command);
            rows << row;
        }
        section(COMMODITIES, rows);
    }
    return board;
}

// Works from the finished board instead of the answers: a band opens a section and the rows after
// it are collected there until the next band. Rows ahead of the first band would be skipped.
BoardEntries wt_section_summary(const BoardEntries& board)
{
    QList<std::pair<QString, QList<BoardRow>>> sections;
    for (const BoardEntry& e : board) {
        if (const auto* band = std::get_if<SectionRow>(&e))
            sections.push_back({band->title, {}});
        else if (!sections.isEmpty())
            sections.back().second << std::get<BoardRow>(e);
    }
    BoardEntries out;
    for (const auto& [title, rows] : sections)
        out.push_back(BoardRow{{QStringLiteral("section"), title},
                               {QStringLiteral("lines"), QString::number(rows.size())},
                               {K_1D, opt(mean_of(rows, K_1D))},
                               {K_YTD, opt(mean_of(rows, K_YTD))}});
    return out;
}

KvEntries wt_data_basis(const WtAnswers& answers, const BoardEntries& board)
{
    const QList<BoardRow> rows = data_rows(board);
    // A line needs two points. Three rows with 30, 1 and 0 closes therefore read "1/3 · 30d".
    const qsizetype sparks = std::count_if(rows.begin(), rows.end(), [](const BoardRow& r) {
        return r.value(K_SPARK).toList().size() >= 2;
    });
    QString commodities = MISSING_TEXT;
    // Answers are stored in order of arrival, so the 1D answer is found by its window and not by
    // its position. The end dates of the other windows are not shown.
    for (const auto& [window, answer] : answers.commodities)
        if (window == K_1D && !answer.end.isEmpty()) commodities = answer.end;
    const QString indices = answers.indices && !answers.indices->asof.isEmpty() ? answers.indices->asof : MISSING_TEXT;
    const QString fx = answers.fx && !answers.fx->date.isEmpty() ? answers.fx->date : MISSING_TEXT;
    // The number of reads is fixed text: a request or window added to refresh has to be counted
    // here and in FOOTNOTE by hand.
    return {KvEntry{QStringLiteral("Indices"), indices},
            KvEntry{QStringLiteral("FX"), QStringLiteral("ECB ") + fx},
            KvEntry{QStringLiteral("Commodities"), commodities},
            KvEntry{QStringLiteral("Sparklines"), QStringLiteral("%1/%2 · 30d").arg(sparks).arg(rows.size())},
            KvEntry{QStringLiteral("Quota"), QStringLiteral("7 reads, 0 calls")}};
}

// Takes its counts, averages and extremes over all the rows of the board at once. Rows without a
// 1D value stay in the total only: three values among four rows read "3/4 with a day move".
StatItems wt_ribbon(const WtAnswers& answers, const BoardEntries& board)
{
    const QList<BoardRow> rows = data_rows(board);
    int moves = 0, up = 0, rest = 0, sections = 0;
    for (const BoardEntry& e : board)
        if (std::holds_alternative<SectionRow>(e)) ++sections;
    for (const BoardRow& r : rows)
        if (const auto v = num(r.value(K_1D))) {
            ++moves;
            (*v > 0 ? up : rest) += 1;
        }
    const QString asof = answers.indices && !answers.indices->asof.isEmpty() ? answers.indices->asof : MISSING_TEXT;
    StatItems items;
    items.push_back({QStringLiteral("as of"), asof});
    items.push_back({QStringLiteral("rows"), QStringLiteral("%1/%2 with a day move").arg(moves).arg(rows.size())});
    items.push_back({QStringLiteral("sections"), QString::number(sections)});
    items.push_back({QStringLiteral("breadth 1D"), QStringLiteral("%1 up / %2 dn").arg(up).arg(rest)});
    // The mean runs over the rows, not over the section averages: a section of three rows
    // averaging 1.0 and one of a single row at 3.0 give 1.5, not 2.0.
    items.push_back(mean_item(QStringLiteral("avg 1D"), mean_of(rows, K_1D)));
    items.push_back(mean_item(QStringLiteral("avg YTD"), mean_of(rows, K_YTD)));
    items.push_back(extreme_item(QStringLiteral("best 1D"), rows, K_1D, true));
    items.push_back(extreme_item(QStringLiteral("worst 1D"), rows, K_1D, false));
    items.push_back(extreme_item(QStringLiteral("best YTD"), rows, K_YTD, true));
    return items;
}

WtPanel::WtPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    frame_ = begin_panel(this, QStringLiteral("WT — World Trends"));
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());
    // The :: reaches the function, which the variable being declared hides inside its own
    // initialiser.
    auto* reload_button = ::reload_button(this);
    frame_.toolbar->addWidget(reload_button);

    // The ribbon's longest values ("27/29 with a day move") wrap rather than elide.
    frame_.ribbon()->set_min_cell_chars(21);

    board_model_ = new BoardModel(board_columns(), this);
    board_model_->setObjectName(QStringLiteral("board_model"));
    board_view_ = make_table_view(board_model_, {.export_panel = this});
    board_view_->setObjectName(QStringLiteral("board_view"));
    // The view does not take ownership of a delegate set this way; passing the view as parent is
    // what gets it deleted.
    board_view_->setItemDelegateForColumn(SPARK_COLUMN, new SparklineDelegate(board_view_));
    install_double_click_drill(board_view_, this);

    summary_model_ = new BoardModel(summary_columns(), this);
    summary_model_->setObjectName(QStringLiteral("summary_model"));
    QTableView* summary = make_table_view(summary_model_, {.export_panel = this, .fit_height = true});
    auto [basis_box, basis] = kv_box(QStringLiteral("Data basis"), 5);
    basis_box->setObjectName(QStringLiteral("basis_block"));
    basis_ = basis;
    summary_box_ = new SectionBox(QStringLiteral("Section summary"), summary, nullptr, {.align_left = true});
    basis_box_ = basis_box;
    // Beside the board the rail's blocks stand in a column; in a narrow dock they stand side
    // by side above the board, which keeps every column and scrolls down instead.
    auto* rail = new QWidget;
    rail_ = new QBoxLayout(QBoxLayout::TopToBottom, rail);
    rail_->setContentsMargins(0, 0, 0, 0);
    rail_->setSpacing(12);
    rail_->addWidget(summary_box_, 0, Qt::AlignLeft | Qt::AlignTop);
    rail_->addWidget(basis_box_, 0, Qt::AlignLeft | Qt::AlignTop);
    // Takes up the leftover room so that the blocks stay packed at the start. It expands both ways
    // because fit_body switches the rail between a column and a row.
    rail_->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding));
    rail_host_ = rail;
    // The rail never holds the dock wide: short of room it moves above the board instead.
    rail->setMinimumWidth(1);
    auto* body = new QWidget;
    // Direction, spacing and stretches set here are the side-by-side arrangement of fit_body. They
    // have to agree with it, because fit_body returns early while the direction is unchanged and
    // would not correct them.
    body_ = new QBoxLayout(QBoxLayout::LeftToRight, body);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(16);
    // The board must stay item 0 and the rail item 1, as fit_body sets their stretches by index.
    body_->addWidget(board_view_, 0, Qt::AlignLeft);
    body_->addWidget(rail, 1);
    frame_.add_board(body, 1);
    status_ = end_panel(frame_, FOOTNOTE);
}

QLabel* WtPanel::status_label() const { return status_; }

// The widget already has its new size when this event arrives, so fit_body can measure with
// width().
void WtPanel::resizeEvent(QResizeEvent* event)
{
    Panel::resizeEvent(event);
    fit_body();
}

// Chooses between the rail beside the board and the rail above it. The rail counts with the size
// hint of its wider block, as its own minimum width of 1 says nothing about the room it needs.
// With a board of 700 and a widest block of 240, the panel must be at least 700 + 16 + 240 + 16 =
// 972 wide to keep them side by side.
void WtPanel::fit_body()
{
    const int rail = std::max(summary_box_->sizeHint().width(), basis_box_->sizeHint().width());
    const bool side = width() - 16 >= board_view_->width() + body_->spacing() + rail;
    // Stacked bottom to top: the board (the first item) under the rail.
    const QBoxLayout::Direction direction = side ? QBoxLayout::LeftToRight : QBoxLayout::BottomToTop;
    // Most resize steps do not cross the threshold, and returning here spares them a new layout.
    // The settings below change only together with the direction.
    if (body_->direction() == direction) return;
    body_->setDirection(direction);
    rail_->setDirection(side ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    rail_->setSpacing(side ? 12 : 16);
    // Stacked, the blocks above keep their height and the board takes the rest.
    body_->setStretch(0, side ? 0 : 1);
    body_->setStretch(1, side ? 1 : 0);
    // Maximum caps the stacked rail at the height of its size hint, which leaves the remaining
    // height to the board.
    rail_host_->setSizePolicy(QSizePolicy::Preferred, side ? QSizePolicy::Preferred : QSizePolicy::Maximum);
}

// Starts a new round. The answers have to be emptied because the commodity answers are appended:
// added to those of the previous round, their number would exceed the number of windows and
// all_stored would stay false. The tables are not touched here and keep their rows until the next
// render.
void WtPanel::refresh()
{
    answers_ = {};
    errors_.clear();
    failed_sections_.clear();
    show_status(QStringLiteral("loading…"));
    const QString indices = QStringLiteral("indices");
    api().get(
        *this, QStringLiteral("/v1/indices/returns"), {},
        [this, indices](const Json& a) {
            // The inner lambda may capture by reference because store runs it before returning.
            // The outer one copies the section name, since the reply comes after refresh has ended
            // and its locals are gone.
            store(indices, [&] {
                if (!rows_keyed(a, "indices", "code")) return false;
                answers_.indices = read_index_returns(a);
                return true;
            });
        },
        [this, indices](const ApiError& e) { fail(indices, e.text()); });
    const QString closes = QStringLiteral("closes");
    api().get(
        *this, QStringLiteral("/v1/indices/board/closes"), {{QStringLiteral("days"), WT_SPARK_DAYS}},
        [this, closes](const Json& a) {
            store(closes, [&] {
                if (!rows_keyed(a, "indices", "code")) return false;
                answers_.closes = read_index_closes(a);
                return true;
            });
        },
        [this, closes](const ApiError& e) { fail(closes, e.text()); });
    const QString fx = QStringLiteral("fx");
    api().get(
        *this, QStringLiteral("/v1/fx/returns"),
        {{QStringLiteral("base"), QStringLiteral("USD")}, {QStringLiteral("closes_days"), WT_SPARK_DAYS}},
        [this, fx](const Json& a) {
            store(fx, [&] {
                if (!rows_keyed(a, "currencies", "currency")) return false;
                answers_.fx = read_fx_returns(a);
                return true;
            });
        },
        [this, fx](const ApiError& e) { fail(fx, e.text()); });
    const QString commodities = QStringLiteral("commodities");
    // One request per window, all under the same section name, so however many of them fail they
    // add a single error.
    for (const QString& window : WINDOWS()) {
        QueryParams params{{QStringLiteral("window"), window}};
        // Closes do not depend on the return window, so they are asked for once, with the 1D
        // request.
        if (window == K_1D) params.push_back({QStringLiteral("closes_days"), WT_SPARK_DAYS});
        api().get(
            *this, QStringLiteral("/v1/commodities/returns"), params,
            [this, commodities, window](const Json& a) {
                store(commodities, [&] {
                    if (!rows_keyed(a, "returns", "code")) return false;
                    // Kept with its window, since the replies can land in any order.
                    answers_.commodities.push_back({window, read_commodity_returns(a)});
                    return true;
                });
            },
            [this, commodities](const ApiError& e) { fail(commodities, e.text()); });
    }
}

// A failed or malformed commodity window leaves the count short for the rest of the round, so this
// cannot become true after a failure; store then relies on the error list instead.
bool WtPanel::all_stored() const
{
    return answers_.indices && answers_.closes && answers_.fx && answers_.commodities.size() == WINDOWS().size();
}

// Runs the reader passed in, which returns false without storing anything when the answer has the
// wrong shape. That case is handled as a failed request and is drawn from fail.
void WtPanel::store(const QString& section, const std::function<bool()>& stored)
{
    if (!stored()) return fail(section, QStringLiteral("malformed answer"));
    // Drawn once everything is in; after a failure each later answer is drawn as it lands.
    if (all_stored() || !errors_.isEmpty()) render();
}

void WtPanel::fail(const QString& section, const QString& text)
{
    // Keeps the first message of a section only: four failed commodity windows give one entry in
    // the status line.
    if (!failed_sections_.contains(section)) {
        failed_sections_ << section;
        errors_ << QStringLiteral("%1: %2").arg(section, text);
    }
    // Draws even for a repeated failure. Answers that were held back until the round was complete
    // become visible here: with indices and fx stored, a failure of closes shows both at once.
    render();
}

// Builds the board once and hands the same rows to the summary, the basis and the ribbon. The
// layout check at the end waits for two turns of the event loop, and its timers are tied to the
// panel, so they do not fire after it is destroyed.
void WtPanel::render()
{
    const BoardEntries board = wt_board_rows(answers_);
    board_model_->set_rows(board);
    summary_model_->set_rows(wt_section_summary(board));
    fill_kv(basis_, wt_data_basis(answers_, board));
    frame_.set_stats(wt_ribbon(answers_, board));
    // Bands are not counted as rows. After a failure the line reads like "29 rows · stored data
    // only · closes: malformed answer" and is flagged as an error.
    QStringList pieces{QStringLiteral("%1 rows").arg(data_rows(board).size()), QStringLiteral("stored data only")};
    pieces << errors_;
    show_status(pieces.join(SEP), !errors_.isEmpty());
    // Once the tables' deferred re-hug has set their new widths.
    QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { fit_body(); }); });
}

}  // namespace functions::markets
