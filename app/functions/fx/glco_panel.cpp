/*
 * Shows commodity prices as a board split into group bands, with a group table and a table of
 * closing dates in the rail, a ribbon of totals and a status line. refresh() drops what was
 * collected and sends one request for the board and one per return window, and each answer or
 * failure has a handler that stores it and calls maybe_render(). While nothing has failed, that
 * draws once, when the last part is in; after a failure it draws again on each arrival with
 * whatever is there. A draw rebuilds the tables, ribbon and status from the stored answers, so the
 * order of arrival does not matter.
 */
#include "functions/fx/glco_panel.h"

#include <QHash>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

#include "core/api_client.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "core/wire.h"
#include "widgets/blocks.h"
#include "widgets/in_place.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"
#include "widgets/sparkline_delegate.h"
#include "widgets/stat_ribbon.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"

namespace functions::fx {
namespace {

const QString SEP = QStringLiteral(" \u00b7 ");
const QString RIGHT = QStringLiteral("right");
// Counted from zero in board_columns(): name 0, unit 1, last 2, chg 3, chg_pct 4, and on to spark
// 8. The delegates are attached by these numbers, so inserting or moving a column there means
// changing them too.
constexpr int CHG_PCT_COLUMN = 4;
constexpr int SPARK_COLUMN = 8;
constexpr int BOARD_MIN_WIDTH = 300;
constexpr int FOLD_WIDTH = 1100;

QString text_cell(const QVariant& v) { return default_formatter(v); }
QString price(const QVariant& v) { return fmt_price(v); }
QString signed_number(const QVariant& v) { return fmt_signed(v); }
QString signed_pct(const QVariant& v) { return fmt_signed_pct_direct(v); }
QString spark(const QVariant& v) { return fmt_spark(v); }
// Ignores the cell's value, so the column has one colour whatever it holds.
QVariant muted(const QVariant&) { return MUTED; }

// The keys must match those maybe_render() puts in each row, since key and row meet only by this
// text. The order also fixes the two column constants above.
ColumnSpecs board_columns()
{
    return {
        ColumnSpec{.key = QStringLiteral("name"), .title = QStringLiteral("Commodity"), .formatter = text_cell},
        ColumnSpec{.key = QStringLiteral("unit"), .title = QStringLiteral("Unit"), .formatter = text_cell, .foreground = muted},
        ColumnSpec{.key = QStringLiteral("last"), .title = QStringLiteral("Last"), .align = RIGHT, .formatter = price},
        ColumnSpec{.key = QStringLiteral("chg"), .title = QStringLiteral("Chg"), .align = RIGHT, .formatter = signed_number,
                   .updown = true, .updown_key = QStringLiteral("chg_pct")},
        ColumnSpec{.key = QStringLiteral("chg_pct"), .title = QStringLiteral("Chg%"), .align = RIGHT, .formatter = signed_pct,
                   .updown = true, .fence = true},
        ColumnSpec{.key = QStringLiteral("1w"), .title = QStringLiteral("%1W"), .align = RIGHT, .formatter = signed_pct,
                   .updown = true},
        ColumnSpec{.key = QStringLiteral("1m"), .title = QStringLiteral("%1M"), .align = RIGHT, .formatter = signed_pct,
                   .updown = true},
        ColumnSpec{.key = QStringLiteral("ytd"), .title = QStringLiteral("%YTD"), .align = RIGHT, .formatter = signed_pct,
                   .updown = true},
        ColumnSpec{.key = QStringLiteral("spark"), .title = QStringLiteral("%1D").arg(GlcoPanel::SPARK_DAYS), .formatter = spark},
        // Wide enough for a band's stat ("3 lines -0.11%"), which sits in this column.
        ColumnSpec{.key = QStringLiteral("date"), .title = QStringLiteral("Date"), .formatter = text_cell, .foreground = muted,
                   .min_width = 112},
    };
}

// The rows come from maybe_render(), one per band, with the means already worked out. A mean with
// nothing behind it arrives as the missing-value text rather than as a null.
ColumnSpecs group_columns()
{
    return {
        ColumnSpec{.key = QStringLiteral("group"), .title = QStringLiteral("Group"), .formatter = text_cell},
        ColumnSpec{.key = QStringLiteral("lines"), .title = QStringLiteral("N"), .align = RIGHT, .formatter = text_cell},
        ColumnSpec{.key = QStringLiteral("chg_pct"), .title = QStringLiteral("%1D"), .align = RIGHT, .formatter = signed_pct,
                   .updown = true},
        ColumnSpec{.key = QStringLiteral("1w"), .title = QStringLiteral("%1W"), .align = RIGHT, .formatter = signed_pct,
                   .updown = true},
        ColumnSpec{.key = QStringLiteral("ytd"), .title = QStringLiteral("%YTD"), .align = RIGHT, .formatter = signed_pct,
                   .updown = true},
    };
}

ColumnSpecs freshness_columns()
{
    return {
        ColumnSpec{.key = QStringLiteral("date"), .title = QStringLiteral("Close"), .formatter = text_cell},
        ColumnSpec{.key = QStringLiteral("count"), .title = QStringLiteral("Lines"), .align = RIGHT, .formatter = text_cell},
    };
}

const QString FOOTNOTE = QStringLiteral(
    "spot lines from the FX feed \u2014 no contracts and no volume, so Chg% on a squeeze day is real spot movement "
    "rather than a roll artifact \u00b7 each group band carries that group's average day move, coloured by its sign "
    "\u00b7 %1W, %1M, %YTD and the 30-day line are all stored closes read back over four requests, zero provider quota "
    "\u00b7 the Chg% bar scales to the board's own largest move \u00b7 gold and silver trade seven days a week and the "
    "rest five, so the Close block is where two lines disagree about the date \u00b7 double-click a row to chart the "
    "commodity \u00b7 Ctrl+E exports the board");

// Averages only the values present and divides by their number, so a gap does not pull the result
// towards zero: 0.5, none and -0.1 give 0.4 / 2 = 0.2. An empty list, or one of gaps only, gives
// no value, which also avoids dividing by zero.
std::optional<double> mean(const std::vector<std::optional<double>>& values)
{
    double sum = 0.0;
    int n = 0;
    for (const std::optional<double>& v : values)
        if (v) {
            sum += *v;
            ++n;
        }
    return n ? std::optional<double>(sum / n) : std::nullopt;
}

// Reverses variant_of(): a row stores an absent figure as a null QVariant, and this turns it back
// into an empty optional, so absent never becomes 0 on the way through a row.
std::optional<double> number_of(const QVariant& v) { return v.isNull() ? std::nullopt : to_float(v); }
QVariant variant_of(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }
// Differs from variant_of() only for an absent value, where the cell gets the missing-value text
// instead of a null.
QVariant mean_cell(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(MISSING_TEXT); }

// Whether a non-empty list holds no element with a text `code`: an answer out of shape.
bool out_of_shape(const Json& payload, const char* list)
{
    if (!payload.is_object()) return true;
    const Json& rows = wire::list(payload, list);
    // One element with a text code is enough to pass, so a partly odd list is still read. An empty
    // list passes as well and counts as an answer with no rows, not as an error.
    return !rows.empty() && std::none_of(rows.begin(), rows.end(), [](const Json& r) { return wire::text(r, "code").has_value(); });
}

QTableView* rail_table(BoardModel* model, QWidget* panel, const char* name, QWidget* parent)
{
    // The model takes the given name and the view the same name with "_view" added, so "groups"
    // yields "groups" and "groups_view" and the two can be looked up separately.
    model->setObjectName(QString::fromLatin1(name));
    QTableView* view = make_table_view(model, {.export_panel = panel, .fit_height = true, .parent = parent});
    view->setObjectName(QString::fromLatin1(name) + QStringLiteral("_view"));
    return view;
}

}  // namespace

// Each entry does three jobs: it is the request's window parameter, the key under which returns
// and failures are kept, and the row key of a board column. A new window therefore needs a column
// in board_columns() and a cell in maybe_render() to be seen, and complete() waits for it at once.
const QStringList& GlcoPanel::WINDOWS()
{
    static const QStringList w{QStringLiteral("1w"), QStringLiteral("1m"), QStringLiteral("ytd")};
    return w;
}

GlcoPanel::GlcoPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, QStringLiteral("GLCO \u2014 Global Commodities"));
    frame.toolbar->addWidget(::reload_button(this));
    ribbon_ = frame.ribbon();

    board_model_ = new BoardModel(board_columns(), this);
    board_model_->setObjectName(QStringLiteral("board"));
    // Every block is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    auto* page = new QWidget(this);
    auto* page_layout = new QVBoxLayout(page);
    page_layout->setContentsMargins(0, 0, 0, 0);
    frame.add_board(page);
    QTableView* view = make_table_view(board_model_, {.export_panel = this, .fit_height = true, .parent = page});
    view->setObjectName(QStringLiteral("board_view"));
    // A view does not take ownership of a delegate set for a column, so each one is created with
    // the view passed to it.
    view->setItemDelegateForColumn(CHG_PCT_COLUMN, new ValueBarDelegate(view));
    view->setItemDelegateForColumn(SPARK_COLUMN, new SparklineDelegate(view));
    hug_sideways(view, BOARD_MIN_WIDTH);
    connect(view, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // maybe_render() gives a row a command only when it has something to chart; for an empty
        // command the double-click does nothing.
        if (const QString command = board_model_->command_at(index.row()); !command.isEmpty()) emit command_requested(command);
    });
    page_layout->addWidget(view, 0, Qt::AlignLeft);
    page_layout->addStretch(1);

    groups_ = new BoardModel(group_columns(), this);
    freshness_ = new BoardModel(freshness_columns(), this);
    // The rail joins its area empty and its blocks are made in it: a filled rail handed over
    // would be measured (and so styled) before the panel's requests go out.
    QVBoxLayout* rail_layout = rail_column(frame.add_rail_area());
    QWidget* rail = rail_layout->parentWidget();
    // Builds one titled block around one model and adds it to the rail. The calls below run top to
    // bottom, so their order is the order on screen, and the stretch must come after them to keep
    // the blocks at the top.
    const auto rail_block = [&](const QString& title, BoardModel* model, const char* name, const char* box_name) {
        rail_layout->addWidget(block_row(rail, [&](QWidget* row) {
            SectionBox* box = side_block(title, row, [&](QWidget* host) {
                return QList<QWidget*>{rail_table(model, this, name, host)};
            });
            box->setObjectName(QString::fromLatin1(box_name));
            return QList<QWidget*>{box};
        }));
    };
    rail_block(QStringLiteral("Group summary"), groups_, "groups", "groups_box");
    rail_block(QStringLiteral("Last close"), freshness_, "freshness", "freshness_box");
    rail_layout->addStretch(1);
    frame.fold_below(FOLD_WIDTH);

    status_ = end_panel(frame, FOOTNOTE);

    // The timer starts with the panel and keeps asking for a reload until detach() stops it. The
    // constructor itself sends no request.
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("refresh_timer"));
    timer_->setInterval(REFRESH_MS);
    connect(timer_, &QTimer::timeout, this, [this] { reload(); });
    timer_->start();
}

QLabel* GlcoPanel::status_label() const { return status_; }

QAbstractItemModel* GlcoPanel::main_model() const { return board_model_; }

void GlcoPanel::detach()
{
    // Stopped before the base class detaches, so no further tick can ask for a reload on a panel
    // that is going away.
    timer_->stop();
    Panel::detach();
}

// True only when the board and every window have answered in good shape. A failed part is never
// stored, so after a failure this stays false until that part does arrive, and drawing depends on
// the force flag instead.
bool GlcoPanel::complete() const { return board_ && returns_.size() == WINDOWS().size(); }

// Asks whether anything is still awaited, not whether it went well: each part must have either
// answered or failed. With the board in, 1w and 1m in and ytd failed, this is true while
// complete() is false.
bool GlcoPanel::settled() const
{
    if (!board_ && !failed_.contains(QStringLiteral("board"))) return false;
    return std::all_of(WINDOWS().begin(), WINDOWS().end(),
                       [this](const QString& w) { return returns_.contains(w) || failed_.contains(w); });
}

void GlcoPanel::refresh()
{
    // All five are cleared together before the requests go out, because complete(), settled() and
    // the force flag are worked out from them, and a leftover failure would force early draws. The
    // tables are not touched here, so the previous rows stay visible until the next draw.
    board_.reset();
    returns_.clear();
    arrival_.clear();
    errors_.clear();
    failed_.clear();
    show_status(QStringLiteral("loading\u2026"));
    api().get(
        *this, QStringLiteral("/v1/commodities"), QueryParams{}, [this](const Json& payload) { _board_arrived(payload); },
        [this](const ApiError& error) { _board_failed(error); });
    for (const QString& window : WINDOWS()) {
        QueryParams params{{QStringLiteral("window"), window}};
        // Only the one-week request asks for daily closes, so the sparklines depend on that
        // answer; if it fails, the other columns can still fill.
        if (window == QLatin1String("1w")) params.push_back({QStringLiteral("closes_days"), SPARK_DAYS});
        api().get(
            *this, QStringLiteral("/v1/commodities/returns"), params,
            [this, window](const Json& payload) { _returns_arrived(window, payload); },
            [this, window](const ApiError& error) { _part_failed(window, error); });
    }
}

void GlcoPanel::add_error(const QString& message)
{
    // The same text is kept once, so one cause that fails several requests with equal wording does
    // not repeat in the status line.
    if (!errors_.contains(message)) errors_.append(message);
}

void GlcoPanel::_board_arrived(const Json& payload)
{
    if (out_of_shape(payload, "commodities")) {
        // The failure is recorded under "board", next to the window names in the same list, and
        // settled() looks for exactly this text. board_ stays empty, so the draw that follows has
        // no rows.
        failed_.append(QStringLiteral("board"));
        add_error(QStringLiteral("commodities: unexpected answer"));
        maybe_render(true);
        return;
    }
    board_ = read_commodity_board(payload);
    // Without a failure this waits for the other parts. Once one has failed, complete() cannot
    // become true by waiting, so each later arrival has to force its own draw.
    maybe_render(!failed_.isEmpty());
}

void GlcoPanel::_returns_arrived(const QString& window, const Json& payload)
{
    if (out_of_shape(payload, "returns")) {
        failed_.append(window);
        // Only the "%1" is replaced and the percent sign before it stays, so window "1w" reads
        // "%1W: unexpected answer", like the column title.
        add_error(QStringLiteral("%%1: unexpected answer").arg(window.toUpper()));
        maybe_render(true);
        return;
    }
    returns_.insert(window, read_commodity_returns(payload));
    // Removing before appending keeps each window in the list once, at the place of its latest
    // arrival, so maybe_render() does not walk the same returns twice.
    arrival_.removeAll(window);
    arrival_.append(window);
    maybe_render(!failed_.isEmpty());
}

void GlcoPanel::_board_failed(const ApiError& error)
{
    failed_.append(QStringLiteral("board"));
    add_error(error.text());
    maybe_render(true);
}

void GlcoPanel::_part_failed(const QString& window, const ApiError& error)
{
    // A window is listed as failed once, and a repeated failure adds no second message, but the
    // draw is still forced.
    if (!failed_.contains(window)) {
        failed_.append(window);
        add_error(QStringLiteral("%%1: %2").arg(window.toUpper(), error.text()));
    }
    maybe_render(true);
}

// Redraws everything from the stored answers and adds nothing to them, so it can run any number of
// times. Forced before the board is in, it works with an empty list of entries: the tables get no
// rows and the ribbon shows missing values.
void GlcoPanel::maybe_render(bool force)
{
    if (!force && !complete()) return;

    // The returns join the board by code only: the board comes in configuration order and
    // the returns in rank order.
    QHash<QString, QHash<QString, std::optional<double>>> changes;
    QHash<QString, QVariantList> sparks;
    for (const QString& window : arrival_)
        for (const CommodityRow& r : returns_.value(window).returns) {
            changes[r.code].insert(window, r.change_pct);
            // Windows that came without closes are skipped, so they cannot overwrite the sparkline
            // from the window that did bring them.
            if (r.has_closes) {
                QVariantList closes;
                for (double c : r.closes) closes << c;
                sparks.insert(r.code, closes);
            }
        }

    struct Band {
        QString title;
        QList<BoardRow> rows;
    };
    QList<Band> bands;
    QString previous;
    const QList<CommodityEntry> entries = board_ ? board_->commodities : QList<CommodityEntry>{};
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const CommodityEntry& e = entries[i];
        // A band is a run of neighbours with the same group, not a lookup by name: Metals, Energy,
        // Metals gives three bands. The test for the first entry matters because previous starts
        // empty and would equal an empty group; no band would then be opened, and bands.back()
        // below needs one.
        if (i == 0 || e.group != previous) bands.push_back({e.group.isEmpty() ? QStringLiteral("OTHER") : e.group, {}});
        previous = e.group;
        // A code without returns gives an empty hash, and a window not in it gives an empty
        // optional, so the row is still built, with null cells for those figures.
        const auto c = changes.value(e.code);
        QVariantMap row{{QStringLiteral("code"), e.code},
                        {QStringLiteral("name"), QStringLiteral("%1 (%2)").arg(e.name, e.currency)},
                        {QStringLiteral("unit"), e.unit},
                        {QStringLiteral("last"), variant_of(e.last)},
                        {QStringLiteral("chg"), variant_of(e.change)},
                        {QStringLiteral("chg_pct"), variant_of(e.change_pct)},
                        {QStringLiteral("date"), e.date},
                        {QStringLiteral("spark"), sparks.value(e.code)},
                        {QStringLiteral("1w"), variant_of(c.value(QStringLiteral("1w")))},
                        {QStringLiteral("1m"), variant_of(c.value(QStringLiteral("1m")))},
                        {QStringLiteral("ytd"), variant_of(c.value(QStringLiteral("ytd")))}};
        // Set only when the entry has both a security id and a code; otherwise the key is left out
        // and a double-click has nothing to send.
        if (e.security_id && !e.code.isEmpty()) row.insert(QStringLiteral("command"), e.code + QStringLiteral(":COMM GP"));
        bands.back().rows.push_back(BoardRow(row));
    }

    BoardEntries rows, group_rows;
    QList<BoardRow> all;
    for (const Band& band : bands) {
        std::vector<std::optional<double>> day, week, ytd;
        for (const BoardRow& r : band.rows) {
            day.push_back(number_of(r.value(QStringLiteral("chg_pct"))));
            week.push_back(number_of(r.value(QStringLiteral("1w"))));
            ytd.push_back(number_of(r.value(QStringLiteral("ytd"))));
        }
        const qsizetype n = band.rows.size();
        const QString lines = n == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(n);
        // The band's figure is the plain mean of the day changes present, while the count covers
        // all its rows. Changes of 0.20, -0.50 and -0.03 sum to -0.33 and read "3 lines -0.11%";
        // with no change known, a dash takes the figure's place and no colour is passed.
        if (const std::optional<double> m = mean(day))
            rows.push_back(SectionRow{band.title, lines + QLatin1Char(' ') + fmt_signed_pct_direct(*m), sign_colour(*m)});
        else
            rows.push_back(SectionRow{band.title, lines + QStringLiteral(" \u2014")});
        for (const BoardRow& r : band.rows) rows.push_back(r);
        // Collects the commodity rows without the band headings, so the counts and means below do
        // not take a heading for a commodity.
        all += band.rows;
        group_rows.push_back(BoardRow(QVariantMap{{QStringLiteral("group"), band.title},
                                                  {QStringLiteral("lines"), QString::number(n)},
                                                  {QStringLiteral("chg_pct"), mean_cell(mean(day))},
                                                  {QStringLiteral("1w"), mean_cell(mean(week))},
                                                  {QStringLiteral("ytd"), mean_cell(mean(ytd))}}));
    }
    board_model_->set_rows(rows);
    groups_->set_rows(group_rows);

    // Keys sort in descending text order, which puts the latest date first as long as the dates
    // are written year first. Both the rail table and the ribbon's "as of" rely on that order.
    std::map<QString, int, std::greater<>> dates;
    int undated = 0;
    for (const BoardRow& r : all) {
        const QString d = r.value(QStringLiteral("date")).toString();
        if (d.isEmpty()) ++undated;
        else ++dates[d];
    }
    BoardEntries fresh;
    for (const auto& [d, n] : dates)
        fresh.push_back(BoardRow(QVariantMap{{QStringLiteral("date"), d}, {QStringLiteral("count"), QString::number(n)}}));
    // Rows without a date are counted apart and added last, so they neither sort among the dates
    // nor become the "as of" date.
    if (undated)
        fresh.push_back(BoardRow(QVariantMap{{QStringLiteral("date"), MISSING_TEXT}, {QStringLiteral("count"), QString::number(undated)}}));
    freshness_->set_rows(fresh);

    // The ribbon.
    std::vector<std::optional<double>> day, ytd;
    int up = 0, down = 0, live = 0, sparked = 0;
    // These point into the list all, so it must not be changed between the loop that sets them and
    // the mover() calls that read them.
    const BoardRow* best = nullptr;
    const BoardRow* worst = nullptr;
    for (const BoardRow& r : all) {
        const std::optional<double> c = number_of(r.value(QStringLiteral("chg_pct")));
        day.push_back(c);
        ytd.push_back(number_of(r.value(QStringLiteral("ytd"))));
        if (number_of(r.value(QStringLiteral("last")))) ++live;
        // A line needs two points, so a row with a single close is not counted as having a
        // sparkline.
        if (r.value(QStringLiteral("spark")).toList().size() >= 2) ++sparked;
        // Comes after the counts for price and sparkline, so a row without a day change still
        // counts there. It must come before the comparisons, which read the value.
        if (!c) continue;
        (*c > 0 ? up : down)++;
        // The comparisons are strict, so on a tie the earlier row keeps its place. With just one
        // row that has a day change, that row is both best and worst.
        if (!best || *c > *number_of(best->value(QStringLiteral("chg_pct")))) best = &r;
        if (!worst || *c < *number_of(worst->value(QStringLiteral("chg_pct")))) worst = &r;
    }
    QString as_of;
    // Takes only the first key, the highest date on the board; rows with older closes do not hold
    // it back. With no dated row the text stays empty and the ribbon shows the missing-value text.
    for (const auto& [d, n] : dates) {
        as_of = d;
        break;
    }
    const auto mover = [](const BoardRow* r) {
        if (!r) return std::pair{MISSING_TEXT, WHITE};
        // Reading the optional without a test relies on the loop above, which picks only rows that
        // have a day change.
        const double c = *number_of(r->value(QStringLiteral("chg_pct")));
        return std::pair{QStringLiteral("%1 %2").arg(r->value(QStringLiteral("code")).toString(), fmt_signed_pct_direct(c)),
                         sign_colour(c)};
    };
    const std::optional<double> day_mean = mean(day);
    const std::optional<double> ytd_mean = mean(ytd);
    const auto [best_text, best_colour] = mover(best);
    const auto [worst_text, worst_colour] = mover(worst);
    int moving = 0;
    // Counts the rows with a day change, whereas live counts those with a last price. Of ten rows,
    // nine priced and eight with a change, the ribbon says "8/10 with data" and the status line
    // "9/10 commodities with data".
    for (const auto& c : day) moving += c ? 1 : 0;
    ribbon_->set_items({
        {QStringLiteral("as of"), as_of.isEmpty() ? MISSING_TEXT : as_of, WHITE},
        {QStringLiteral("lines"), QStringLiteral("%1/%2 with data").arg(moving).arg(all.size()), WHITE},
        {QStringLiteral("groups"), QString::number(bands.size()), WHITE},
        {QStringLiteral("breadth"), QStringLiteral("%1 up / %2 dn").arg(up).arg(down), WHITE},
        {QStringLiteral("avg %1D"), fmt_signed_pct_direct(day_mean), day_mean ? sign_colour(*day_mean) : WHITE},
        {QStringLiteral("avg %YTD"), fmt_signed_pct_direct(ytd_mean), ytd_mean ? sign_colour(*ytd_mean) : WHITE},
        {QStringLiteral("best 1D"), best_text, best_colour},
        {QStringLiteral("worst 1D"), worst_text, worst_colour},
    });

    QStringList pieces{QStringLiteral("%1/%2 commodities with data").arg(live).arg(all.size())};
    // Left out while no window has answered, so a draw forced by an early failure does not report
    // zero sparklines.
    if (!returns_.isEmpty()) pieces << QStringLiteral("%1 sparklines (%2d)").arg(sparked).arg(SPARK_DAYS);
    pieces += errors_;
    show_status(pieces.join(SEP), !errors_.isEmpty());
}

}  // namespace functions::fx
