/*
 * Shows the stocks listed on one exchange as a board banded by sector, with a rail of per-sector
 * figures and a ribbon of headline cells. A refresh drops the held rollup and listing and requests
 * both; the answers may come in either order, and each is stored and redraws what depends on it.
 * Changing sector, sort or size reads just the listing again, while changing the market reloads
 * the panel. The combos are the record of the current choice: requests are built from them, and a
 * listing that no longer agrees with them is dropped. The free functions turn payloads into rows,
 * bands and cells without touching the panel.
 */
#include "functions/markets/sect_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/api_client.h"
#include "shell/command/command.h"
#include "functions/markets/market_wire.h"
#include "core/palette.h"
#include "widgets/blocks.h"
#include "widgets/combo_sizing.h"
#include "widgets/in_place.h"
#include "core/formatters.h"
#include "widgets/rail_scroll.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"
#include "core/wire.h"
#include "widgets/market_guard.h"
#include "widgets/panel_frame.h"

namespace functions::markets {
namespace {

const QString SEP = QStringLiteral(" · ");
const QString RIGHT = QStringLiteral("right");

// The sort combo's labels and their wire values, the default first.
const QList<std::pair<QString, QString>>& SORTS()
{
    // The labels fill the sort combo and sort_wire looks them up again by text, so each label must
    // stay unique. The first entry is also the fallback when no label matches.
    static const QList<std::pair<QString, QString>> sorts{
        {QStringLiteral("market cap"), QStringLiteral("market_cap")},
        {QStringLiteral("change %"), QStringLiteral("change_pct")},
        {QStringLiteral("turnover"), QStringLiteral("turnover")},
        {QStringLiteral("ticker"), QStringLiteral("ticker")},
        {QStringLiteral("name"), QStringLiteral("name")}};
    return sorts;
}

// An empty optional becomes an invalid QVariant, which keeps a missing figure apart from a real 0.
QVariant opt(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }
// Names the rows that have no sector. Bands, rail rows and the sector combo all take their text
// from here, which is what lets a double-click on the rail find its combo entry by text.
QString label_of(const std::optional<QString>& sector) { return sector ? *sector : UNCLASSIFIED_LABEL; }

// A column's formatter receives just the raw value, so these wrappers adapt the shared formatters
// to that shape and fix any further argument, as weight does.
QString price(const QVariant& raw) { return fmt_price(raw); }
QString signed_pct(const QVariant& raw) { return fmt_signed_pct_direct(raw); }
QString abbrev(const QVariant& raw) { return fmt_abbrev(raw); }
QString weight(const QVariant& raw) { return fmt_pct_direct(raw, 1); }
QVariant muted(const QVariant&) { return MUTED; }

// The keys must match those set in board_row. The order matters too: the constructor puts the bar
// delegate on column 5, counted from 0, which is change_pct here, so a column added before it
// means changing that index.
ColumnSpecs board_columns()
{
    return {ColumnSpec{QStringLiteral("ticker"), QStringLiteral("Ticker")},
            ColumnSpec{QStringLiteral("name"), QStringLiteral("Name")},
            ColumnSpec{.key = QStringLiteral("industry"), .title = QStringLiteral("Industry"), .foreground = muted},
            ColumnSpec{.key = QStringLiteral("currency"), .title = QStringLiteral("CCY"), .foreground = muted},
            ColumnSpec{.key = QStringLiteral("last"), .title = QStringLiteral("Last"), .align = RIGHT, .formatter = price},
            ColumnSpec{.key = QStringLiteral("change_pct"), .title = QStringLiteral("Chg%"), .align = RIGHT,
                       .formatter = signed_pct, .updown = true, .fence = true},
            ColumnSpec{.key = QStringLiteral("turnover"), .title = QStringLiteral("Turnover"), .align = RIGHT,
                       .formatter = abbrev},
            ColumnSpec{.key = QStringLiteral("market_cap_usd"), .title = QStringLiteral("Mkt Cap $"), .align = RIGHT,
                       .formatter = abbrev}};
}

// The keys pair with those in sect_rail_rows, and change_pct must stay at index 3, where the
// constructor installs the rail's bar delegate.
ColumnSpecs rail_columns()
{
    return {ColumnSpec{QStringLiteral("sector"), QStringLiteral("Sector")},
            ColumnSpec{.key = QStringLiteral("names"), .title = QStringLiteral("N"), .align = RIGHT},
            ColumnSpec{.key = QStringLiteral("weight_pct"), .title = QStringLiteral("Weight"), .align = RIGHT,
                       .formatter = weight},
            ColumnSpec{.key = QStringLiteral("change_pct"), .title = QStringLiteral("%1D"), .align = RIGHT,
                       .formatter = signed_pct, .updown = true},
            ColumnSpec{.key = QStringLiteral("adv_dec"), .title = QStringLiteral("Adv/Dec"), .align = RIGHT,
                       .foreground = muted}};
}

// Figures are stored unformatted and the column specs format them for display. A missing industry
// is the exception: it is replaced by the placeholder text here.
BoardRow board_row(const ListingRow& r)
{
    BoardRow row{{QStringLiteral("ticker"), r.ticker},
                 {QStringLiteral("name"), r.name},
                 {QStringLiteral("industry"), r.industry.value_or(MISSING_TEXT)},
                 {QStringLiteral("currency"), r.currency},
                 {QStringLiteral("last"), opt(r.last)},
                 {QStringLiteral("change_pct"), opt(r.change_pct)},
                 {QStringLiteral("turnover"), opt(r.turnover)},
                 {QStringLiteral("market_cap_usd"), opt(r.market_cap_usd)}};
    // The command is kept under a key that no column shows, so it travels with the row unseen. A
    // row lacking ticker or exchange, or one format_command declines, simply has no command.
    if (!r.ticker.isEmpty() && !r.exchange.isEmpty())
        if (const auto command = format_command(r.ticker, r.exchange, QStringLiteral("DES")))
            row.set(QStringLiteral("command"), *command);
    return row;
}

// The best (or worst) classified sector by its parseable move: on a tie the best is the name
// that sorts last, the worst the one that sorts first.
StatItem extreme(const QString& key, const SectorRollupPayload* rollup, bool best)
{
    const SectorEntry* pick = nullptr;
    if (rollup)
        for (const SectorEntry& e : rollup->sectors) {
            // A sector without a move cannot be ranked, and the unclassified entry has no name to
            // print, so neither may win.
            if (!e.sector || !e.change_pct) continue;
            // The first eligible entry becomes the pick without a comparison, so a market where
            // every sector fell still gets a best one.
            if (!pick) {
                pick = &e;
                continue;
            }
            // The name breaks ties, so the result does not depend on the rollup's order. With
            // Energy and Materials both at 1.2, the best is Materials and the worst is Energy.
            const double a = *e.change_pct, b = *pick->change_pct;
            const bool better = best ? (a > b || (a == b && *e.sector > *pick->sector))
                                     : (a < b || (a == b && *e.sector < *pick->sector));
            if (better) pick = &e;
        }
    // Reached without a rollup, or when no named sector has a move.
    if (!pick) return {key, MISSING_TEXT, WHITE};
    return {key, QStringLiteral("%1 %2").arg(*pick->sector, fmt_signed_pct_direct(pick->change_pct)),
            sign_colour(pick->change_pct)};
}

QComboBox* combo(const QStringList& items)
{
    auto* box = new QComboBox;
    box->addItems(items);
    return box;
}


}  // namespace

// Groups digits in threes with blanks, working from the right so that earlier insertions do not
// shift the positions still to come. For 1234567 the blanks go in at 4 and then at 1, giving "1
// 234 567"; 123 starts at 0 and stays whole. The sign is set aside first so that it is not counted
// as a digit.
QString blank_thousands(qint64 value)
{
    QString digits = QString::number(value < 0 ? -value : value);
    for (int i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(' '));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

// Turns a listing into board entries. Unbanded, the rows keep the server's order; banded, each
// sector's rows follow a heading and keep their relative order inside it. The rollup is optional
// and affects just the order of the bands.
BoardEntries sect_rows(const ListingsPayload& answer, const SectorRollupPayload* rollup, bool banded)
{
    BoardEntries out;
    if (!banded) {
        for (const ListingRow& r : answer.rows) out.push_back(board_row(r));
        return out;
    }
    // Groups by raw sector in order of first row, then reordered as the rollup orders them.
    QList<std::pair<std::optional<QString>, QList<const ListingRow*>>> groups;
    for (const ListingRow& r : answer.rows) {
        // Sectors are compared as optionals, so rows without one match each other and share a
        // group.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == r.sector; });
        if (it == groups.end()) {
            groups.push_back({r.sector, {}});
            // The append may have moved the list's storage, so the iterator is taken afresh.
            it = groups.end() - 1;
        }
        // The groups point into the answer's own rows, which the caller keeps alive for the whole
        // call; the entries returned are built as separate rows.
        it->second.push_back(&r);
    }
    // Holds indexes into groups. If the rows give groups A, B, C and the rollup lists C then A,
    // the order is 2, 0, 1: groups the rollup does not name follow in order of first row. The
    // contains check keeps a sector that the rollup repeats from printing its group twice.
    QList<int> order;
    if (rollup)
        for (const SectorEntry& e : rollup->sectors)
            for (int i = 0; i < groups.size(); ++i)
                if (groups[i].first == e.sector && !order.contains(i)) order << i;
    for (int i = 0; i < groups.size(); ++i)
        if (!order.contains(i)) order << i;
    for (int i : order) {
        const auto& [sector, rows] = groups[i];
        double sum = 0;
        int moved = 0;
        // A row without a move is left out of both the sum and the divisor, so it does not pull
        // the average towards zero, yet it still counts in the band's size. Moves of 2, 1 and none
        // give a count of 3 and an average of 1.5.
        for (const ListingRow* r : rows)
            if (r->change_pct) {
                sum += *r->change_pct;
                ++moved;
            }
        SectionRow band{label_of(sector)};
        if (moved > 0) {
            const double average = sum / moved;
            band.stat = QStringLiteral("%1 · %2").arg(rows.size()).arg(fmt_signed_pct_direct(average));
            band.stat_colour = sign_colour(average);
        } else {
            // With no move in the whole group there is nothing to divide by, so the band prints
            // its count alone.
            band.stat = QString::number(rows.size());
        }
        out.push_back(band);
        for (const ListingRow* r : rows) out.push_back(board_row(*r));
    }
    return out;
}

// Keeps the rollup's order. A missing count of names is stored as 0, while a missing weight or
// move stays an invalid QVariant; advancing 12 and declining 7 print as "12/7".
BoardEntries sect_rail_rows(const SectorRollupPayload& rollup)
{
    BoardEntries out;
    for (const SectorEntry& e : rollup.sectors)
        out.push_back(BoardRow{{QStringLiteral("sector"), label_of(e.sector)},
                               {QStringLiteral("names"), e.names.value_or(0)},
                               {QStringLiteral("weight_pct"), opt(e.weight_pct)},
                               {QStringLiteral("change_pct"), opt(e.change_pct)},
                               {QStringLiteral("adv_dec"), QStringLiteral("%1/%2").arg(e.advancing).arg(e.declining)}});
    return out;
}

// Either payload may be null while its answer is outstanding. Its cells then hold the placeholder,
// so the ribbon has the same cells in the same order at each stage of loading.
StatItems sect_ribbon(const SectorRollupPayload* rollup, const ListingsPayload* listing, const QString& market)
{
    StatItems items;
    items.push_back({QStringLiteral("market"), market.isEmpty() ? MISSING_TEXT : market});
    items.push_back({QStringLiteral("listed"),
                     rollup && rollup->names ? blank_thousands(*rollup->names) : MISSING_TEXT});
    QString classified = MISSING_TEXT;
    // The test for zero names guards the division below. With 2 classified out of 3 the share is
    // 66.67, rounded to "2/3 (67%)".
    if (rollup && rollup->names && *rollup->names != 0 && rollup->classified)
        classified = QStringLiteral("%1/%2 (%3%)")
                         .arg(*rollup->classified)
                         .arg(*rollup->names)
                         .arg(std::llround(double(*rollup->classified) / double(*rollup->names) * 100.0));
    items.push_back({QStringLiteral("classified"), classified});
    int sectors = 0;
    const SectorEntry* largest = nullptr;
    if (rollup)
        for (const SectorEntry& e : rollup->sectors)
            if (e.sector) {
                ++sectors;
                // The first named entry is taken as the largest without comparing sizes, so this
                // cell relies on the order in which the rollup lists its sectors.
                if (!largest) largest = &e;
            }
    items.push_back({QStringLiteral("sectors"), rollup ? QString::number(sectors) : MISSING_TEXT});
    items.push_back({QStringLiteral("market cap"), rollup && rollup->market_cap_usd
                                                       ? QStringLiteral("$") + fmt_abbrev(*rollup->market_cap_usd)
                                                       : MISSING_TEXT});
    items.push_back({QStringLiteral("largest"), largest ? *largest->sector : MISSING_TEXT});
    items.push_back(extreme(QStringLiteral("best 1D"), rollup, true));
    items.push_back(extreme(QStringLiteral("worst 1D"), rollup, false));
    QString showing = MISSING_TEXT;
    if (listing) {
        // Without a count from the server, the rows received are counted instead.
        const qint64 count = listing->count.value_or(listing->rows.size());
        showing = QStringLiteral("%1 of %2").arg(count).arg(listing->total ? QString::number(*listing->total) : MISSING_TEXT);
        // A count that reaches the limit suggests the list was cut: 250 rows under a limit of 250
        // are marked, 249 are not.
        if (listing->limit && count >= *listing->limit) showing += QStringLiteral(" · at limit");
    }
    items.push_back({QStringLiteral("showing"), showing});
    return items;
}

// Several of these statements describe behaviour coded here, such as the plain average in
// sect_rows and the double-click handling in the constructor, so a change there needs its wording
// changed here.
const QString SectPanel::FOOTNOTE = QStringList{
    QStringLiteral("the universe is every active common stock listed on the exchange — not an index's members, so this "
                   "counts names an index leaves out"),
    QStringLiteral("sector rides the fundamentals feed, so coverage varies by venue and the ribbon prints it: ~94–100% "
                   "nearly everywhere, but 37% on LSE, which lists international lines of companies quoted elsewhere "
                   "that never receive fundamentals"),
    QStringLiteral("those unclassified names are a real row here, never dropped"),
    QStringLiteral("under ALL a cross-listed company counts once, from its primary line, so an exchange's own board can "
                   "show a name the cross-market total leaves out"),
    QStringLiteral("a handful of lines carry neither an ISIN nor a vendor primary and still arrive twice"),
    QStringLiteral("Mkt Cap is USD and comparable down the board; Last and Turnover are each line's own currency and "
                   "are not, which is what CCY is for — sorting an exchange by turnover therefore ranks a yen line "
                   "above a pound one on the unit alone, and LSE's international lines are quoted in their home "
                   "currency, not in pence"),
    QStringLiteral("the rail's %1D is cap-weighted over the whole exchange, while a sector band's is the plain average "
                   "of the rows under it — a band cannot speak for names the board is not showing"),
    QStringLiteral("a line that has not traded in 30 days is still listed and still counted, with no price and no move "
                   "rather than a stale one"),
    QStringLiteral("double-click a sector to filter the board, or a row for its DES"),
    QStringLiteral("Ctrl+E exports the board, right-click the rail to export the rollup")}
                                        .join(QStringLiteral(" · "));

SectPanel::SectPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    frame_ = begin_panel(this, QStringLiteral("SECT — Sectors by Exchange"));
    // Fixes the title's full text width as its minimum, so that the layout cannot squeeze it.
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());
    // Its cells ("27/27 (100%)", "Materials +1.96%") run longer than a figure: they wrap sooner.
    frame_.ribbon()->set_min_cell_chars(17);
    // Starts empty; fill_markets supplies the items further down.
    market_box_ = combo({});
    market_box_->setObjectName(QStringLiteral("market_box"));
    sector_box_ = combo({ALL_SECTORS});
    sector_box_->setObjectName(QStringLiteral("sector_box"));
    sector_box_->setMinimumWidth(150);
    QStringList sorts;
    for (const auto& [label, wire_value] : SORTS()) sorts << label;
    sort_box_ = combo(sorts);
    sort_box_->setObjectName(QStringLiteral("sort_box"));
    top_box_ = combo({QStringLiteral("250"), QStringLiteral("500"), QStringLiteral("1000"), QStringLiteral("2000")});
    top_box_->setObjectName(QStringLiteral("top_box"));
    auto* reload_button = ::reload_button(this);
    frame_.toolbar->addWidget(toolbar_caption(QStringLiteral("market")));
    frame_.toolbar->addWidget(market_box_);
    frame_.toolbar->addWidget(toolbar_caption(QStringLiteral("sector")));
    frame_.toolbar->addWidget(sector_box_);

    board_model_ = new BoardModel(board_columns(), this);
    board_model_->setObjectName(QStringLiteral("board_model"));
    // Every block is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    // Sort, size and reload on a row of their own under the toolbar, so that a half-width dock
    // holds every control whole.
    auto* body = new QWidget(this);
    column_ = new QVBoxLayout(body);
    QVBoxLayout* column = column_;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    frame_.add_board(body);
    board_block_ = section_box(QStringLiteral("Listings"), body, [this](QWidget* box) {
        board_view_ = make_table_view(board_model_, {.export_panel = this, .parent = box});
        board_view_->setObjectName(QStringLiteral("board_view"));
        // Column 5 is change_pct in board_columns.
        board_view_->setItemDelegateForColumn(5, new ValueBarDelegate(board_view_));
        install_double_click_drill(board_view_, this);
        return board_view_;
    }, {.align_left = true});
    board_block_->setObjectName(QStringLiteral("board_block"));
    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    column->addLayout(controls);
    controls->addWidget(toolbar_caption(QStringLiteral("sort")));
    controls->addWidget(sort_box_);
    controls->addWidget(toolbar_caption(QStringLiteral("top")));
    controls->addWidget(top_box_);
    controls->addWidget(reload_button);
    controls->addStretch(1);
    // The board takes the spare height. It sits at index 1, after the controls, and place_rail
    // inserts the rail at that same index to put it between the two.
    column->addWidget(board_block_, 1);

    rail_model_ = new BoardModel(rail_columns(), this);
    rail_model_->setObjectName(QStringLiteral("rail_model"));
    rail_ = frame_.add_rail_area();
    auto* rail = new QWidget(rail_->viewport());
    auto* rail_layout = new QVBoxLayout(rail);
    rail_layout->setContentsMargins(0, 0, 0, 0);
    rail_layout->addWidget(section_box(QStringLiteral("By sector"), rail, [this](QWidget* box) {
        rail_view_ = make_table_view(rail_model_, {.export_panel = this, .fit_height = true, .parent = box});
        rail_view_->setObjectName(QStringLiteral("rail_view"));
        // Column 3 is change_pct in rail_columns.
        rail_view_->setItemDelegateForColumn(3, new ValueBarDelegate(rail_view_));
        return rail_view_;
    }));
    rail_layout->addStretch(1);
    rail_content_ = rail;
    rail_->set_content(rail);
    status_ = end_panel(frame_, FOOTNOTE);

    fill_markets();
    // The boxes follow their items' widths from their next change on, without building their
    // pop-ups while the panel is made.
    for (QComboBox* box : {market_box_, sector_box_, sort_box_, top_box_}) adjust_to_contents(box);
    // A new market starts from the first sector entry. That reset is blocked because the sector
    // box would otherwise read the listing by itself, just before the reload that follows.
    connect(market_box_, &QComboBox::currentTextChanged, this, [this] {
        {
            const QSignalBlocker block(sector_box_);
            sector_box_->setCurrentIndex(0);
        }
        emit title_changed(display_title());
        reload();
    });
    connect(sector_box_, &QComboBox::currentTextChanged, this, [this] { read_listing(); });
    connect(sort_box_, &QComboBox::currentTextChanged, this, [this] { read_listing(); });
    connect(top_box_, &QComboBox::currentTextChanged, this, [this] { read_listing(); });
    // The rail works by moving the sector combo, whose change then reads the listing. A sector the
    // combo does not hold is ignored, and double-clicking the one already chosen changes nothing.
    connect(rail_view_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        const std::optional<BoardRow> row = rail_model_->entry_at(index.row());
        if (!row) return;
        const int at = sector_box_->findText(row->value(QStringLiteral("sector")).toString());
        if (at >= 0) sector_box_->setCurrentIndex(at);
    });
    // Metadata can arrive after the panel was built with an empty market box. Just the step from
    // empty to filled starts a reload; later metadata refreshes the choices and leaves the current
    // board alone.
    connect(&api, &ApiClient::meta_changed, this, [this] {
        const bool was_empty = market_box_->count() == 0;
        fill_markets();
        if (was_empty && market_box_->count() > 0) reload();
    });
}

QLabel* SectPanel::status_label() const { return status_; }

QString SectPanel::display_title() const
{
    const QString market = market_box_->currentText();
    return market.isEmpty() ? QStringLiteral("SECT") : QStringLiteral("SECT %1").arg(market);
}

// Maps the label shown to the value the server expects, for example "change %" to "change_pct".
// read_listing sends this value and accept_listing compares the answer with it.
QString SectPanel::sort_wire() const
{
    const QString label = sort_box_->currentText();
    for (const auto& [l, wire_value] : SORTS())
        if (l == label) return wire_value;
    return SORTS().front().second;
}

// None means no sector filter, and it is also what makes render_board draw bands. The unclassified
// entry is a filter of its own with a special wire value, so choosing it gives a flat list.
std::optional<QString> SectPanel::sector_wire() const
{
    const QString text = sector_box_->currentText();
    if (text.isEmpty() || text == ALL_SECTORS) return std::nullopt;
    if (text == UNCLASSIFIED_LABEL) return UNCLASSIFIED_WIRE;
    return text;
}

// Rebuilds the market choices from the metadata while keeping the current one, even if the
// metadata does not list it, so a market typed as an argument survives. With no earlier choice,
// the first code added becomes current.
void SectPanel::fill_markets()
{
    // Clearing and refilling changes the current text, and each such change would otherwise start
    // a reload.
    const QSignalBlocker block(market_box_);
    const QString previous = market_box_->currentText();
    QStringList codes;
    if (const Json* meta = api().meta())
        for (const Json& m : wire::list(*meta, "markets"))
            if (const auto code = wire::text_or_number(m, "exchange"); code && !code->isEmpty() && !codes.contains(*code))
                codes << *code;
    // The combined entry is added just when there are real exchanges to combine; without metadata
    // the box can stay empty, which the meta_changed handler relies on.
    if (!codes.isEmpty() && !codes.contains(ALL_MARKETS)) codes << ALL_MARKETS;
    if (!previous.isEmpty() && !codes.contains(previous)) codes << previous;
    market_box_->clear();
    market_box_->addItems(codes);
    if (!previous.isEmpty()) market_box_->setCurrentText(previous);
}

// The first argument is the market and the rest, joined by blanks, the start of a sector name:
// "lse basic materials" gives LSE and "basic materials". The sector can only wait here, since its
// choices come with the rollup; accept_rollup applies it. Without arguments the market stays and
// an earlier waiting sector is forgotten.
void SectPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& arguments)
{
    pending_sector_.clear();
    if (!arguments.isEmpty()) {
        const QString market = arguments.front().trimmed().toUpper();
        if (!market.isEmpty()) {
            // The signal is blocked so that the market box's handler does not reload in the middle
            // of this; the title change it would have announced is emitted at the end.
            const QSignalBlocker block(market_box_);
            if (market_box_->findText(market) < 0) market_box_->addItem(market);
            market_box_->setCurrentText(market);
        }
        pending_sector_ = arguments.mid(1).join(QLatin1Char(' ')).trimmed();
    }
    Panel::set_context(security, arguments);
    emit title_changed(display_title());
}

void SectPanel::refresh()
{
    // The old answers go first, so that the ribbon drawn below shows placeholders and not the
    // previous market's figures.
    rollup_.reset();
    listing_.reset();
    errors_.clear();
    const QString exchange = market_box_->currentText();
    // A refused market ends here with its reason in the status line, and no request is sent.
    if (const auto refusal = market_refusal(exchange)) {
        render_ribbon();
        show_status(refusal->text, refusal->error);
        return;
    }
    const QString path = market_path(exchange, QStringLiteral("/sectors")).value_or(QString());
    show_status(QStringLiteral("loading…"));
    render_ribbon();
    api().get(
        *this, path, {},
        [this](const Json& a) {
            // A malformed or failed rollup is recorded as an error without stopping the listing,
            // which can still be shown with its bands in order of first row.
            if (!rollup_readable(a)) {
                errors_ << QStringLiteral("sectors: malformed sector rollup");
                return render_status();
            }
            accept_rollup(read_sector_rollup(a));
        },
        [this](const ApiError& e) {
            errors_ << QStringLiteral("sectors: %1").arg(e.text());
            render_status();
        });
    // Sent without waiting for the rollup. Whichever answer comes second completes the view:
    // accept_rollup draws the board again if the listing is already there.
    read_listing();
}

// Called by refresh and by the sector, sort and size boxes. It reads the controls at the moment of
// the call, and sends nothing when the market has no path.
void SectPanel::read_listing()
{
    const std::optional<QString> path = market_path(market_box_->currentText(), QStringLiteral("/listings"));
    if (!path) return;
    QueryParams params{{QStringLiteral("sort"), sort_wire()}, {QStringLiteral("limit"), top_box_->currentText()}};
    // The parameter is left out when no sector is chosen, so the request then covers the whole
    // market.
    if (const auto sector = sector_wire()) params.push_back({QStringLiteral("sector"), *sector});
    const auto failed = [this](const QString& text) {
        // One listing failure is kept until refresh empties the errors, so repeated changes of
        // sort or size do not pile up messages in the status line.
        const bool recorded = std::any_of(errors_.cbegin(), errors_.cend(),
                                          [](const QString& e) { return e.startsWith(QLatin1String("listings: ")); });
        if (!recorded) errors_ << QStringLiteral("listings: %1").arg(text);
        render_status();
    };
    api().get(
        *this, *path, params,
        [this, failed](const Json& a) {
            if (!listings_readable(a)) return failed(QStringLiteral("malformed listing board"));
            accept_listing(read_listings(a));
        },
        [failed](const ApiError& e) { failed(e.text()); });
}

void SectPanel::accept_listing(ListingsPayload answer)
{
    // An answer for an earlier choice of sector, sort or limit is dropped.
    bool limit_ok = false;
    const qint64 limit = top_box_->currentText().toLongLong(&limit_ok);
    // If sort moves from turnover to name while a request is under way, the first answer still
    // says "turnover" and is ignored; the answer for "name" passes. An answer that states no limit
    // fails the comparison as well.
    if (answer.sector != sector_wire() || answer.sort != sort_wire() || !limit_ok || answer.limit != limit) return;
    listing_ = std::move(answer);
    render_board();
    render_ribbon();
    render_status();
}

void SectPanel::accept_rollup(SectorRollupPayload answer)
{
    rollup_ = std::move(answer);
    {
        // Refilling the box must not read as a choice by the user, or each rollup would start
        // another listing request.
        const QSignalBlocker block(sector_box_);
        const QString current = sector_box_->currentText();
        QStringList entries{ALL_SECTORS};
        for (const SectorEntry& e : rollup_->sectors) {
            const QString label = label_of(e.sector);
            if (!entries.contains(label)) entries << label;
        }
        sector_box_->clear();
        sector_box_->addItems(entries);
        // The previous choice is found again by its text, since its position may differ. If it is
        // gone, indexOf gives -1 and max turns that into 0, the entry for all sectors.
        sector_box_->setCurrentIndex(std::max<qsizetype>(0, entries.indexOf(current)));
    }
    rail_model_->set_rows(sect_rail_rows(*rollup_));
    if (!pending_sector_.isEmpty()) {
        // Taking the text and clearing it in one step means that a later rollup cannot apply it
        // again over a choice the user has made since. Matching ignores case and needs just the
        // beginning, so "mat" selects Materials; the first match in combo order wins, and no match
        // leaves the box as it is.
        const QString wanted = std::exchange(pending_sector_, QString()).toCaseFolded();
        for (int i = 0; i < sector_box_->count(); ++i)
            if (sector_box_->itemText(i).toCaseFolded().startsWith(wanted)) {
                sector_box_->setCurrentIndex(i);  // an ordinary change: reads the listing again
                break;
            }
    }
    // The bands follow the rollup's order.
    if (listing_) render_board();
    render_ribbon();
    render_status();
}

void SectPanel::resizeEvent(QResizeEvent* event)
{
    Panel::resizeEvent(event);
    place_rail();
}

void SectPanel::place_rail()
{
    // Beside the board while both fit at their own widths; above it in a narrower dock, where
    // beside it the rail would be squeezed to nothing.
    const int need = board_block_->sizeHint().width() + rail_content_->sizeHint().width() + 2 * 16;
    const bool stack = width() < need;
    // Resizing calls this constantly, so the layouts are touched just when the arrangement flips.
    // stacked_ must therefore always match where the rail really is.
    if (stack == stacked_) return;
    stacked_ = stack;
    if (stack) {
        frame_.body()->removeWidget(rail_);
        // Lifts any cap on the width, since in the stacked place the rail no longer shares a row
        // with the board.
        rail_->setMaximumWidth(QWIDGETSIZE_MAX);
        column_->insertWidget(1, rail_, 0, Qt::AlignLeft);
    } else {
        column_->removeWidget(rail_);
        frame_.body()->addWidget(rail_, 0);
    }
}

void SectPanel::render_board()
{
    if (!listing_) return;
    // The board's hug re-measures once its new rows are in; the rail follows.
    QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { place_rail(); }); });
    const bool banded = !sector_wire();
    // The rollup may still be missing here; the bands then keep the order of their first rows.
    board_model_->set_rows(sect_rows(*listing_, rollup_ ? &*rollup_ : nullptr, banded));
    board_block_->set_title(banded ? QStringLiteral("Listings")
                                   : QStringLiteral("Listings — %1").arg(sector_box_->currentText()));
}

void SectPanel::render_ribbon()
{
    frame_.set_stats(sect_ribbon(rollup_ ? &*rollup_ : nullptr, listing_ ? &*listing_ : nullptr, market_box_->currentText()));
}

// Joins what is known with what failed, so a rollup that arrived still shows its exchange and
// count next to a listing error. Any recorded error marks the whole line as an error.
void SectPanel::render_status()
{
    QStringList pieces;
    if (rollup_) {
        pieces << QStringLiteral("%1 · %2 listed names").arg(rollup_->exchange).arg(rollup_->names.value_or(0));
        // The warning applies to the combined market alone, because a single exchange does not add
        // up several venues.
        if (!rollup_->cross_listing_dedup && market_box_->currentText() == ALL_MARKETS)
            pieces << QStringLiteral("cross-listings counted twice (no dedup key)");
    }
    // Before anything has arrived only a failure replaces "loading…".
    if (!rollup_ && !listing_ && errors_.isEmpty()) return;
    pieces << errors_;
    show_status(pieces.join(SEP), !errors_.isEmpty());
}

}  // namespace functions::markets
