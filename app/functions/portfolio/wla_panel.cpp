/*
 * Loads the user's watchlists, then the end-of-day analytics of the selected one, and lays them
 * out as a wide board with a side rail of rankings, a coverage block and a ribbon of statistics. A
 * refresh asks for the lists and the note counts separately; the lists answer settles the
 * selection and asks for the board, whose payload is stored before anything is drawn. Drawing
 * reads that stored payload, so a late note count redraws without another board request. Each
 * security becomes one keyed row, and the same rows feed the board, the rankings and the ribbon
 * averages. The four modes hide or show column ranges of the board and request nothing. A failure
 * flag keeps an error text on the status line while a redraw still updates the tables.
 */
#include "functions/portfolio/wla_panel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFontMetrics>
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

#include "core/api_client.h"
#include "shell/command/command.h"
#include "payloads/note_payloads.h"
#include "core/palette.h"
#include "widgets/export.h"
#include "widgets/in_place.h"
#include "core/formatters.h"
#include "widgets/rail_scroll.h"
#include "widgets/range_bar_delegate.h"
#include "widgets/status_placement.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"
#include "core/wire.h"

namespace functions::portfolio {
namespace {

const QString SEP = QStringLiteral(" · ");

// Column positions of the board, in the exact order of board_columns(). The delegates are attached
// and the modes hide ranges by these numbers, so a column added or moved in one place must be
// added or moved in the other, and the three mode groups must stay contiguous.
enum Col { TICKER, NOTE, NAME, LAST, R1D, R1W, R1M, R3M, R6M, R12M, RYTD, FROM_HIGH, FROM_LOW, RNG, VOL, EARNINGS, TIMING, NEWS, POL, DATE, METRICS };

// A missing number becomes an invalid QVariant, not 0, so the cell can stay blank and the row
// stays out of rankings and averages.
QVariant opt(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }

// Takes the raw cell value, so a polarity that does not read as a number shows a dash instead of a
// signed zero.
QString pol_text(const QVariant& v)
{
    const auto x = to_float(WireValue(v));
    return x ? fmt_signed(*x, 2) : QStringLiteral("—");
}

// Zero counts as positive here and takes the up colour; only a missing value is muted.
QVariant pol_colour(const QVariant& v)
{
    const auto x = to_float(WireValue(v));
    if (!x) return MUTED;
    return *x >= 0 ? UP_GREEN : DOWN_RED;
}

// Key and title are read as Latin-1, so a title with characters outside it has to be built as a
// ColumnSpec of its own.
ColumnSpec pct_col(const char* key, const char* title, bool fence = false)
{
    return ColumnSpec{.key = QString::fromLatin1(key), .title = QString::fromLatin1(title), .align = QStringLiteral("right"),
                      .formatter = [](const QVariant& v) { return fmt_signed_pct(WireValue(v)); }, .updown = true, .fence = fence};
}

// The keys must match those wla_board_row sets, and the order must match Col. Values stay raw in
// the row and are turned into text by the formatters here, which is why the same rows can also be
// sorted and summed.
ColumnSpecs board_columns()
{
    // Builds a foreground callback that ignores the cell's value; the colour is captured by value
    // because the callback outlives this function.
    const auto fixed = [](const QString& colour) { return [colour](const QVariant&) { return QVariant(colour); }; };
    return {
        ColumnSpec{QStringLiteral("ticker"), QStringLiteral("Ticker")},
        ColumnSpec{.key = QStringLiteral("note"), .title = QStringLiteral("N"),
                   .formatter = [](const QVariant& v) { return v.toString(); }, .foreground = fixed(ACCENT),
                   .tooltip_key = QStringLiteral("note_tip")},
        ColumnSpec{.key = QStringLiteral("name"), .title = QStringLiteral("Name"), .foreground = fixed(DIM_TEXT)},
        ColumnSpec{.key = QStringLiteral("last"), .title = QStringLiteral("Last"), .align = QStringLiteral("right"),
                   .formatter = [](const QVariant& v) { return fmt_price(WireValue(v)); }},
        pct_col("r1d", "%1D"),
        pct_col("r1w", "%1W"),
        pct_col("r1m", "%1M"),
        pct_col("r3m", "%3M"),
        pct_col("r6m", "%6M"),
        pct_col("r12m", "%12M"),
        pct_col("rytd", "%YTD", true),
        pct_col("from_high", "vs 52w Hi"),
        pct_col("from_low", "vs 52w Lo"),
        ColumnSpec{.key = QStringLiteral("rng"), .title = QStringLiteral("%Rng"), .align = QStringLiteral("right"),
                   .formatter = [](const QVariant& v) { return fmt_pct_direct(WireValue(v), 0); }},
        ColumnSpec{.key = QStringLiteral("vol"), .title = QStringLiteral("Vol 30D"), .align = QStringLiteral("right"),
                   .formatter = [](const QVariant& v) { return fmt_pct(WireValue(v), 1); }, .fence = true},
        ColumnSpec{QStringLiteral("earnings"), QStringLiteral("Reports")},
        ColumnSpec{.key = QStringLiteral("timing"), .title = QStringLiteral("When"),
                   .formatter = [](const QVariant& v) { return slot_label(v.toString()); }},
        ColumnSpec{.key = QStringLiteral("news"), .title = QStringLiteral("News"), .align = QStringLiteral("right")},
        ColumnSpec{.key = QStringLiteral("polarity"), .title = QStringLiteral("Pol"), .align = QStringLiteral("right"),
                   .formatter = pol_text, .foreground = pol_colour, .fence = true},
        ColumnSpec{QStringLiteral("date"), QStringLiteral("Close")},
        ColumnSpec{.key = QStringLiteral("metrics"), .title = QStringLiteral("Metrics"), .foreground = fixed(MUTED)},
    };
}

// The return has to stay in column 1: the constructor attaches the bar delegate of both mover
// tables to that position.
ColumnSpecs mover_columns() { return {ColumnSpec{QStringLiteral("ticker"), QStringLiteral("Ticker")}, pct_col("r1d", "%1D")}; }

// "In" formats the numeric day count of the row, the same number the reports are sorted by, so the
// text never takes part in the ordering.
ColumnSpecs report_columns()
{
    return {
        ColumnSpec{QStringLiteral("ticker"), QStringLiteral("Ticker")},
        ColumnSpec{QStringLiteral("earnings"), QStringLiteral("Date")},
        ColumnSpec{.key = QStringLiteral("away"), .title = QStringLiteral("In"),
                   .formatter = [](const QVariant& v) { return away_text(to_float(WireValue(v))); },
                   .foreground = [](const QVariant&) { return QVariant(MUTED); }},
        ColumnSpec{.key = QStringLiteral("timing"), .title = QStringLiteral("When"),
                   .formatter = [](const QVariant& v) { return slot_label(v.toString()); }},
    };
}

ColumnSpecs news_columns()
{
    return {
        ColumnSpec{QStringLiteral("ticker"), QStringLiteral("Ticker")},
        ColumnSpec{.key = QStringLiteral("news"), .title = QStringLiteral("N"), .align = QStringLiteral("right")},
        ColumnSpec{.key = QStringLiteral("polarity"), .title = QStringLiteral("Pol"), .align = QStringLiteral("right"),
                   .formatter = pol_text, .foreground = pol_colour},
    };
}

// Copies the rows into the container the models take; the callers keep their own list for the
// rankings that follow.
BoardEntries entries(const QList<BoardRow>& rows)
{
    BoardEntries out;
    for (const BoardRow& r : rows) out.push_back(r);
    return out;
}

// Reads a cell back as a number, none when it is missing or not numeric. Filters and sorts in this
// file go through it, and the sorts dereference its result, so rows without the value must be
// filtered out first.
std::optional<double> num(const BoardRow& r, const char* key) { return to_float(WireValue(r.value(QString::fromLatin1(key)))); }

QString footnote()
{
    return QStringList{
        QStringLiteral("one call, no provider quota and no live price: W streams the quote, WLA is the end-of-day board over "
                       "the same names, and the Close column is what marks the difference"),
        QStringLiteral("the four buttons are column groups over one board, so Ctrl+E exports every column including the ones "
                       "the current mode hides"),
        QStringLiteral("rows keep the watchlist's own order — the rails are the rankings"),
        QStringLiteral("%1D is the move from the line's *previous stored bar*, which on a thinly-traded name is not yesterday; "
                       "the longer windows anchor on the calendar (\"the last close on or before a month ago\") and go blank "
                       "rather than stale when nothing landed near the anchor"),
        QStringLiteral("a 4:1 split between two bars is not a \u221275% day: %1D is split-adjusted"),
        QStringLiteral("Metrics is the vintage of every derived column — the nightly pass stamps it, so between the close and "
                       "03:50 UTC it is one session behind and the ribbon counts the rows where it is"),
        QStringLiteral("a blank is never a zero: a listing younger than a year has no 52-week high, so it has no distance from "
                       "one, and the ribbon prints the base each share is taken over"),
        QStringLiteral("%Rng is where the close sits between the 52-week low and high, so its axis is 0–100 by definition"),
        QStringLiteral("News counts the exchange-qualified tag (EQNR.OL, not EQNR) over the whole archive in SQL, and Pol "
                       "averages the scored articles only — an unscored one still counts as news"),
        QStringLiteral("N is a dot on a name you have written a research note about (NOTE), with the count once there is more "
                       "than one"),
        QStringLiteral("double-click a row for its DES, the Reports rail for ERN, the News rail for CN"),
    }
        .join(SEP);
}

// The table is created directly in its final parent, while exports are still tied to the panel
// rather than to the small box around the table.
QTableView* rail_view(BoardModel* model, QWidget* panel, QWidget* parent)
{
    return make_table_view(model, {.export_panel = panel, .fit_height = true, .parent = parent});
}

// Double-clicks on a rail run the row's command of that key in the panel's own dock.
void drill_on(QTableView* view, BoardModel* model, const QString& key, WlaPanel* panel)
{
    // The panel is the connection's context, so the connection ends with it. The row is looked up
    // at the moment of the click, and a row without a command for this key is ignored.
    QObject::connect(view, &QTableView::doubleClicked, panel, [model, key, panel](const QModelIndex& i) {
        const auto row = model->entry_at(i.row());
        const QString command = row ? row->value(key).toString() : QString();
        if (!command.isEmpty()) emit panel->command_requested(command);
    });
}

}  // namespace

// Matches the start of the trimmed, lower-cased word: " Before open" gives BMO and "after-hours"
// gives AMC. Any other word is returned exactly as served, with its case and spaces kept.
QString slot_label(const QString& timing)
{
    const QString t = timing.trimmed().toLower();
    if (t.isEmpty()) return QStringLiteral("—");
    if (t.startsWith(QLatin1String("before"))) return QStringLiteral("BMO");
    if (t.startsWith(QLatin1String("after"))) return QStringLiteral("AMC");
    return timing;
}

// Zero and past days both read "today"; otherwise the fraction is cut, not rounded, so 2.9 gives
// "in 2d". The cap of 1e9 comes before the cast because converting a double outside the range of
// qint64 is undefined.
QString away_text(std::optional<double> days)
{
    if (!days) return QStringLiteral("—");
    if (*days <= 0) return QStringLiteral("today");
    return QStringLiteral("in %1d").arg(qint64(std::min(std::trunc(*days), 1e9)));
}

// Turns one security into the keyed row shared by the board and the rail. Besides the column
// values it carries keys without a board column: the note tooltip, the days to the report and the
// drill-down commands. The rail tables receive the same full rows, so their double-clicks can find
// a command that is not displayed.
BoardRow wla_board_row(const WlaRow& r, qint64 notes)
{
    const QString symbol = r.ticker + QLatin1Char(':') + r.exchange;
    BoardRow row;
    row.set(QStringLiteral("ticker"), symbol);
    // No notes give an empty cell, one note the bare dot, and three notes "●3".
    row.set(QStringLiteral("note"), notes <= 0 ? QString() : notes == 1 ? QStringLiteral("●") : QStringLiteral("●%1").arg(notes));
    // The noun and the symbol are filled in by one two-argument call after the count: two notes on
    // ABC:US read "2 notes — ABC:US NOTE".
    row.set(QStringLiteral("note_tip"), notes <= 0 ? QStringLiteral("no notes — type this line's symbol and NOTE")
                                                   : QStringLiteral("%1 %2 — %3 NOTE").arg(notes).arg(notes == 1 ? QStringLiteral("note") : QStringLiteral("notes"), symbol));
    row.set(QStringLiteral("name"), r.name);
    row.set(QStringLiteral("last"), opt(r.last_close));
    row.set(QStringLiteral("r1d"), opt(r.r1d));
    row.set(QStringLiteral("r1w"), opt(r.r1w));
    row.set(QStringLiteral("r1m"), opt(r.r1m));
    row.set(QStringLiteral("r3m"), opt(r.r3m));
    row.set(QStringLiteral("r6m"), opt(r.r6m));
    row.set(QStringLiteral("r12m"), opt(r.r12m));
    row.set(QStringLiteral("rytd"), opt(r.rytd));
    row.set(QStringLiteral("from_high"), opt(r.from_high));
    row.set(QStringLiteral("from_low"), opt(r.from_low));
    // The range arrives as a share and is stored in percent, 0.25 becoming 25, because both the
    // formatter and the bar's 0 to 100 bounds expect that scale.
    row.set(QStringLiteral("rng"), r.range ? QVariant(*r.range * 100.0) : QVariant());
    row.set(QStringLiteral("vol"), opt(r.vol));
    // The date columns have no formatter, so the dash for a missing date has to be put into the
    // row itself.
    row.set(QStringLiteral("earnings"), r.earnings_date.isEmpty() ? QStringLiteral("—") : r.earnings_date);
    // Kept as a number for sorting; without one the security does not enter "Reports next".
    row.set(QStringLiteral("away"), opt(r.days_away));
    row.set(QStringLiteral("timing"), r.timing);
    // A missing count stays blank on the board while a served 0 is shown as 0; neither reaches the
    // news rail.
    row.set(QStringLiteral("news"), r.news ? QVariant(*r.news) : QVariant());
    row.set(QStringLiteral("polarity"), opt(r.polarity));
    row.set(QStringLiteral("date"), r.date.isEmpty() ? QStringLiteral("—") : r.date);
    row.set(QStringLiteral("metrics"), r.metrics_asof.isEmpty() ? QStringLiteral("—") : r.metrics_asof);
    // Drill-downs only for fields that read back as this security.
    for (const auto& [key, mnemonic] : {std::pair{"command", "DES"}, std::pair{"ern_command", "ERN"}, std::pair{"cn_command", "CN"}})
        row.set(QString::fromLatin1(key), format_command(r.ticker, r.exchange, QString::fromLatin1(mnemonic)).value_or(QString()));
    return row;
}

// Splits the rows that have a 1D return into the best and the worst, at most three each, with no
// row in both. Seven such rows give three leaders and three laggards and leave the middle one out;
// a single row is a leader with no laggard; none gives two empty lists.
std::pair<QList<BoardRow>, QList<BoardRow>> movers(const QList<BoardRow>& rows)
{
    QList<BoardRow> with;
    for (const BoardRow& r : rows)
        if (num(r, "r1d")) with.push_back(r);
    // Descending and stable, so equal returns keep the watchlist's order among the leaders.
    // Laggards are read from the end, so equal returns appear there in reverse list order.
    std::stable_sort(with.begin(), with.end(), [](const BoardRow& a, const BoardRow& b) { return *num(a, "r1d") > *num(b, "r1d"); });
    // Half the rows, held between 1 and 3: five rows give 2, seven give 3, and one row gives 1
    // although its half rounds down to 0.
    const qsizetype k = std::min<qsizetype>(3, std::max<qsizetype>(1, with.size() / 2));
    QList<BoardRow> leaders = with.mid(0, std::min(k, with.size()));
    // Laggards are drawn only from what the leaders left over, walking backwards so the worst
    // return comes first. This is what keeps a short list from showing the same name on both
    // sides.
    QList<BoardRow> rest = with.mid(leaders.size());
    QList<BoardRow> laggards;
    for (qsizetype i = rest.size() - 1; i >= 0 && laggards.size() < k; --i) laggards.push_back(rest.at(i));
    return {leaders, laggards};
}

// These strings are the button labels as well as the values apply_mode compares mode_ with, so
// renaming one means changing it there too.
const QStringList& WlaPanel::MODES()
{
    static const QStringList modes = {QStringLiteral("RETURNS"), QStringLiteral("RANGE"), QStringLiteral("EVENTS"), QStringLiteral("ALL")};
    return modes;
}

// Label and length in hours. The label is shown in the box, the rail title and the ribbon, and
// window_hours() finds the hours again by it.
const QList<std::pair<QString, int>>& WlaPanel::WINDOWS()
{
    static const QList<std::pair<QString, int>> windows = {
        {QStringLiteral("6H"), 6}, {QStringLiteral("24H"), 24}, {QStringLiteral("3D"), 72}, {QStringLiteral("1W"), 168}};
    return windows;
}

// Builds toolbar, board and rail first and connects the signals last, so filling the boxes here
// starts no request. The mode is applied at the end because it needs the finished board.
WlaPanel::WlaPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    frame_ = begin_panel(this, QStringLiteral("WLA — Watchlist Analytics"));
    // Fixes the title's minimum at the width of this initial text, so the toolbar layout cannot
    // squeeze it below that.
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());
    frame_.ribbon()->set_min_cell_chars(14);
    lists_ = new QComboBox;
    lists_->setObjectName(QStringLiteral("wlaLists"));
    lists_->setMinimumWidth(140);
    lists_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    frame_.toolbar->addWidget(lists_);
    auto [group, buttons] = make_button_group(this, MODES(), {.checked = mode_, .keep_text = true});
    mode_group_ = group;
    mode_group_->setObjectName(QStringLiteral("modes"));
    mode_buttons_ = buttons;
    for (ElidedButton* b : mode_buttons_) {
        // The checked button draws its label bold: room for that too.
        QFont bold = b->font();
        bold.setBold(true);
        b->setMinimumWidth(std::max(b->minimumWidth(), QFontMetrics(bold).horizontalAdvance(b->text()) + 20));
        frame_.toolbar->addWidget(b);
    }
    frame_.toolbar->addWidget(toolbar_caption(QStringLiteral("news")));
    window_ = new QComboBox;
    window_->setObjectName(QStringLiteral("wlaWindow"));
    // A fixed list: its width, taken from its entries when first shown, holds for good.
    for (const auto& [label, hours] : WINDOWS()) window_->addItem(label, hours);
    // Set before the change signal is connected, so choosing the default does not ask for a board.
    window_->setCurrentText(QStringLiteral("24H"));
    frame_.toolbar->addWidget(window_);
    auto* reload_button = ::reload_button(this);
    frame_.toolbar->addWidget(reload_button);

    board_ = new BoardModel(board_columns(), this);
    board_->setObjectName(QStringLiteral("board_model"));
    // Every board is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    auto* board_host = new QWidget(this);
    auto* board_row = new QHBoxLayout(board_host);
    board_row->setContentsMargins(0, 0, 0, 0);
    frame_.add_board(board_host, 1);
    view_ = make_table_view(board_, {.max_width = 1340, .export_panel = this, .parent = board_host});
    view_->setObjectName(QStringLiteral("wlaBoard"));
    view_->setItemDelegateForColumn(R1D, new ValueBarDelegate(view_));
    // The fixed bounds match the percent scale of the stored range, so a bar's position does not
    // depend on the other rows.
    view_->setItemDelegateForColumn(RNG, new RangeBarDelegate(view_, {.bounds = std::pair{0.0, 100.0}, .width = std::nullopt}));
    install_double_click_drill(view_, this);
    // In a narrow dock the board scrolls sideways and the rail keeps its rankings in view; its
    // host lets it widen to its columns and leaves the rest of the width empty.
    hug_sideways(view_, 420);
    board_row->addWidget(view_, 1);
    board_row->addStretch(0);

    // The rail joins its area empty and its blocks are made in it: a filled rail handed over
    // would be measured (and so styled) before the panel's requests go out.
    QVBoxLayout* col = rail_column(frame_.add_rail_area());
    QWidget* rail = col->parentWidget();
    rail->setObjectName(QStringLiteral("wlaRail"));
    leaders_ = new BoardModel(mover_columns(), this);
    laggards_ = new BoardModel(mover_columns(), this);
    leaders_->setObjectName(QStringLiteral("leaders_model"));
    laggards_->setObjectName(QStringLiteral("laggards_model"));
    QTableView* lead_view = nullptr;
    QTableView* lag_view = nullptr;
    // The box callback writes each new table into lead_view or lag_view by reference; both must be
    // filled before the loop below uses them.
    col->addWidget(block_row(rail, [&](QWidget* row) {
        const auto box = [&](const QString& title, BoardModel* model, QTableView*& view) {
            return section_box(title, row, [&](QWidget* in) { return view = rail_view(model, this, in); }, {.align_left = true});
        };
        return QList<QWidget*>{box(QStringLiteral("Leaders 1D"), leaders_, lead_view),
                               box(QStringLiteral("Laggards 1D"), laggards_, lag_view)};
    }));
    // The bar delegates of both tables are kept in mover_bars_ so render() can give them one
    // common maximum.
    for (QTableView* v : {lead_view, lag_view}) {
        auto* bar = new ValueBarDelegate(v);
        v->setItemDelegateForColumn(1, bar);
        mover_bars_.push_back(bar);
        install_double_click_drill(v, this);
    }
    install_group_hug({lead_view, lag_view});
    reports_ = new BoardModel(report_columns(), this);
    reports_->setObjectName(QStringLiteral("reports_model"));
    QTableView* report_view = nullptr;
    col->addWidget(block_row(rail, [&](QWidget* row) {
        return QList<QWidget*>{section_box(QStringLiteral("Reports next"), row,
                                           [&](QWidget* in) { return report_view = rail_view(reports_, this, in); },
                                           {.align_left = true})};
    }));
    // The reports rail opens the earnings command of the row, and the news rail below its news
    // command, instead of the general one.
    drill_on(report_view, reports_, QStringLiteral("ern_command"), this);
    news_ = new BoardModel(news_columns(), this);
    QTableView* news_view = nullptr;
    col->addWidget(block_row(rail, [&](QWidget* row) {
        // The box is kept as a member because render() rewrites its title with the chosen news
        // window.
        news_box_ = section_box(QStringLiteral("News flow"), row,
                                [&](QWidget* in) { return news_view = rail_view(news_, this, in); }, {.align_left = true});
        return QList<QWidget*>{news_box_};
    }));
    news_box_->setObjectName(QStringLiteral("news_box"));
    drill_on(news_view, news_, QStringLiteral("cn_command"), this);
    col->addWidget(block_row(rail, [&](QWidget* row) {
        // Room for five lines, the number render() fills in; a line added there needs a larger
        // count here.
        auto [coverage_box, coverage_labels] = kv_box(QStringLiteral("Coverage"), 5, row);
        coverage_ = coverage_labels;
        coverage_box->setObjectName(QStringLiteral("coverage_box"));
        return QList<QWidget*>{coverage_box};
    }));
    col->addStretch(1);
    status_ = end_panel(frame_, footnote());
    keep_status_whole(this, frame_.outer, frame_.toolbar, status_);

    // buttonClicked fires for clicks and not for setChecked, so set_mode can check the button
    // without calling itself again.
    connect(mode_group_, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton* b) { set_mode(static_cast<ElidedButton*>(b)->text()); });
    // The counter is raised before request_board() so the request goes out under the new value.
    // The title is announced at once, without waiting for the board.
    connect(lists_, &QComboBox::currentIndexChanged, this, [this] {
        ++local_generation_;
        emit title_changed(display_title());
        request_board();
    });
    // A new window asks for the same list with other hours; the title names only the list and
    // needs no update.
    connect(window_, &QComboBox::currentIndexChanged, this, [this] {
        ++local_generation_;
        request_board();
    });
    timer_ = new QTimer(this);
    timer_->setInterval(REFRESH_MS);
    connect(timer_, &QTimer::timeout, this, [this] { reload(); });
    timer_->start();
    apply_mode();
}

QLabel* WlaPanel::status_label() const { return status_; }

// The timer is stopped before the base detaches, so no periodic reload starts on a detached panel.
void WlaPanel::detach()
{
    timer_->stop();
    Panel::detach();
}

// Null when no button carries the label; set_mode relies on this for a mode it does not know.
ElidedButton* WlaPanel::mode_button(const QString& label) const
{
    for (ElidedButton* b : mode_buttons_)
        if (b->text() == label) return b;
    return nullptr;
}

// Falls back to 24 hours, the initial choice, when the box's text matches no entry.
int WlaPanel::window_hours() const
{
    for (const auto& [label, hours] : WINDOWS())
        if (label == window_->currentText()) return hours;
    return 24;
}

QString WlaPanel::window_label() const { return window_->currentText(); }

// Just the mnemonic while no list is selected, as before the first lists answer or when the user
// has none.
QString WlaPanel::display_title() const
{
    return lists_->currentIndex() >= 0 ? MNEMONIC() + QLatin1Char(' ') + lists_->currentText() : MNEMONIC();
}

// A blank argument leaves an earlier wish in place. The name is stored before the base runs, so a
// load begun from there already finds it.
void WlaPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    if (!args.isEmpty() && !args.front().trimmed().isEmpty()) wanted_ = args.front().trimmed();
    Panel::set_context(security, args);
}

// The two requests are independent and may be answered in either order; the board is asked for
// only from the lists answer, since its address needs a list id.
void WlaPanel::refresh()
{
    failed_ = false;
    show_status(QStringLiteral("loading…"));
    api().get(*this, QStringLiteral("/v1/watchlists"), [this](const Json& a) { render_lists(a); },
              [this](const ApiError& e) {
                  failed_ = true;
                  show_status(e.text(), true);
              });
    // No error callback is given: the note dots are an extra, and a failed count does not set
    // failed_ or replace the status text here.
    api().get(*this, QStringLiteral("/v1/notes/counts"), [this](const Json& a) { render_counts(a); });
}

// Accepts an empty array as a user without lists, but treats a missing or non-array member, or a
// filled array of which no entry could be read, as malformed. In that case the box and the board
// keep what they had.
void WlaPanel::render_lists(const Json& answer)
{
    const Json* raw = wire::member(answer, "watchlists");
    QList<WatchlistEntry> lists = read_watchlists(answer).watchlists;
    if (!raw || !raw->is_array() || (lists.isEmpty() && !raw->empty())) {
        failed_ = true;
        show_status(QStringLiteral("lists: malformed answer"), true);
        return;
    }
    watchlists_ = lists;
    // Without a requested name the current selection is looked up again by name, so a reload stays
    // on the same list. It has to be read before the box is cleared.
    const QString wanted = !wanted_.isEmpty() ? wanted_ : lists_->currentText();
    // A requested list applies once; later reloads follow whatever the user selects afterwards.
    wanted_.clear();
    {
        // Clearing, filling and selecting would each fire currentIndexChanged and with it a board
        // request. They are silenced here, and a single request follows at the end.
        const QSignalBlocker block(lists_);
        lists_->clear();
        for (const WatchlistEntry& w : watchlists_) lists_->addItem(w.name, w.id);
        // An exact match wins over one that differs in case, so with lists "Tech" and "tech" each
        // can still be picked by its own spelling.
        int pick = lists_->findText(wanted, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (pick < 0 && !wanted.isEmpty())
            for (int i = 0; i < lists_->count(); ++i)
                if (lists_->itemText(i).compare(wanted, Qt::CaseInsensitive) == 0) {
                    pick = i;
                    break;
                }
        // An unknown or deleted name falls back to the first list, and an empty box to no
        // selection.
        lists_->setCurrentIndex(pick >= 0 ? pick : (lists_->count() ? 0 : -1));
    }
    emit title_changed(display_title());
    if (watchlists_.isEmpty()) {
        // An empty payload is drawn so the rows of a previously shown list disappear, and render()
        // needs a payload in any case.
        answer_ = WlaPayload{};
        render();
        failed_ = true;
        show_status(QStringLiteral("no watchlists — create one in W"), true);
        return;
    }
    request_board();
}

// Does nothing without a selection. The list id comes from the item's data, not its name, and the
// tables keep their old content until the answer arrives or if it fails.
void WlaPanel::request_board()
{
    if (lists_->currentIndex() < 0) return;
    const qint64 id = lists_->currentData().toLongLong();
    failed_ = false;
    api().get(*this, QStringLiteral("/v1/watchlists/%1/analytics").arg(id), QueryParams{{QStringLiteral("hours"), window_hours()}},
              [this](const Json& a) { render_board(a); },
              [this](const ApiError& e) {
                  failed_ = true;
                  show_status(e.text(), true);
              });
}

// Counts that arrive before the first board are only stored, and the board picks them up when it
// is drawn; later ones redraw the payload already held.
void WlaPanel::render_counts(const Json& answer)
{
    note_counts_ = read_note_counts(answer).counts;
    if (answer_) render();
}

// A malformed answer leaves the previous payload and tables in place and only changes the status
// line.
void WlaPanel::render_board(const Json& answer)
{
    WlaPayload payload = read_wla(answer);
    if (payload.malformed) {
        failed_ = true;
        show_status(QStringLiteral("board: malformed answer"), true);
        return;
    }
    answer_ = std::move(payload);
    render();
}

// mode_ is set first because apply_mode reads it. The button is checked here too, for callers that
// are not a click on it.
void WlaPanel::set_mode(const QString& mode)
{
    mode_ = mode;
    if (ElidedButton* b = mode_button(mode)) b->setChecked(true);
    apply_mode();
}

// Each group is hidden unless its own mode or ALL is on; a mode that matches none hides all three.
// The ticker through %1D, the close date and the metrics date lie outside the ranges and stay
// visible in every mode.
void WlaPanel::apply_mode()
{
    const bool returns = mode_ == QLatin1String("RETURNS") || mode_ == QLatin1String("ALL");
    const bool levels = mode_ == QLatin1String("RANGE") || mode_ == QLatin1String("ALL");
    const bool events = mode_ == QLatin1String("EVENTS") || mode_ == QLatin1String("ALL");
    for (int c = R1W; c <= RYTD; ++c) view_->setColumnHidden(c, !returns);
    for (int c = FROM_HIGH; c <= VOL; ++c) view_->setColumnHidden(c, !levels);
    for (int c = EARNINGS; c <= POL; ++c) view_->setColumnHidden(c, !events);
    // The set of visible columns has changed, so the width is fitted again if the view has such an
    // operation.
    if (const HugOperation hug = hug_columns(view_)) hug();
}

// Exports from the model and not the view, so columns hidden by the mode are included; without
// rows there is nothing to export.
std::optional<QString> WlaPanel::export_content() const
{
    if (board_->rowCount() == 0) return std::nullopt;
    return table_to_csv(*board_);
}

// Redraws everything from answer_, which must hold a payload: the callers either have just set it
// or check it first. It makes no request, so it can run again whenever the note counts change.
void WlaPanel::render()
{
    const WlaPayload& a = *answer_;
    QList<BoardRow> rows;
    // A row without a security id, or one the counts do not mention, gets zero notes.
    for (const WlaRow& r : a.rows) rows.push_back(wla_board_row(r, r.security_id ? note_counts_.value(*r.security_id, 0) : 0));
    board_->set_rows(entries(rows));
    // Applied again with the new rows in place, so the column fit takes their contents into
    // account.
    apply_mode();

    // Movers, with both tables' bars on one scale.
    const auto [lead, lag] = movers(rows);
    leaders_->set_rows(entries(lead));
    laggards_->set_rows(entries(lag));
    // The largest absolute return of both sides: a best of +4% and a worst of -6% put both tables
    // on a scale of 6%, so bar lengths compare across them. With no movers, or only zero returns,
    // no maximum is passed instead of a zero one.
    std::optional<double> scale;
    for (const QList<BoardRow>* side : {&lead, &lag})
        for (const BoardRow& r : *side) scale = std::max(scale.value_or(0.0), std::abs(*num(r, "r1d")));
    for (ValueBarDelegate* bar : mover_bars_) bar->set_maximum(scale && *scale > 0 ? scale : std::nullopt);

    QList<BoardRow> next;
    for (const BoardRow& r : rows)
        if (num(r, "away")) next.push_back(r);
    // Nearest report first, with equal days in list order; the table then takes the first six.
    std::stable_sort(next.begin(), next.end(), [](const BoardRow& x, const BoardRow& y) { return *num(x, "away") < *num(y, "away"); });
    reports_->set_rows(entries(next.mid(0, 6)));

    QList<BoardRow> busy;
    for (const BoardRow& r : rows)
        if (const auto n = num(r, "news"); n && *n != 0) busy.push_back(r);
    // Busiest first, and equal counts by symbol, so the six shown do not depend on the watchlist's
    // order.
    std::stable_sort(busy.begin(), busy.end(), [](const BoardRow& x, const BoardRow& y) {
        const double nx = *num(x, "news"), ny = *num(y, "news");
        if (nx != ny) return nx > ny;
        return x.value(QStringLiteral("ticker")).toString() < y.value(QStringLiteral("ticker")).toString();
    });
    news_->set_rows(entries(busy.mid(0, 6)));
    news_box_->set_title(QStringLiteral("News flow ") + window_label());

    // Coverage shares are taken over the payload's own name count, not the rows received: 18
    // priced of 20 reads "18 of 20", and a missing figure stays empty instead of reading 0.
    const qint64 n = a.cov_names.value_or(0);
    const auto of = [n](std::optional<qint64> v) { return v ? QVariant(QStringLiteral("%1 of %2").arg(*v).arg(n)) : QVariant(); };
    fill_kv(coverage_, {{QStringLiteral("Names"), n, WHITE},
                        {QStringLiteral("Priced"), of(a.priced), WHITE},
                        {QStringLiteral("52w window"), of(a.with_range), WHITE},
                        {QStringLiteral("Vol 30D"), of(a.with_vol), WHITE},
                        {QStringLiteral("Report date"), of(a.with_earnings), WHITE}});

    // The ribbon.
    const bool empty = a.rows.isEmpty() && a.names == 0 && a.shown == 0;
    // Missing dates become dashes before the comparison below, so two missing ones collapse into a
    // single dash, as two equal dates collapse into one.
    const QString from = a.from.isEmpty() ? QStringLiteral("—") : a.from;
    const QString to = a.to.isEmpty() ? QStringLiteral("—") : a.to;
    // An unweighted average over the names that have a 1D return. Returns of +2%, 0 and -1% give a
    // mean of about 0.33% over three names and an adv/dec of 1/1, as the flat one counts in
    // neither.
    double sum = 0;
    int with = 0, up = 0, down = 0;
    for (const BoardRow& r : rows)
        if (const auto v = num(r, "r1d")) {
            sum += *v;
            ++with;
            up += *v > 0;
            down += *v < 0;
        }
    const double mean = with ? sum / with : 0.0;
    stats_ = {
        {QStringLiteral("list"), lists_->currentIndex() >= 0 ? lists_->currentText() : QStringLiteral("—")},
        {QStringLiteral("names"), empty ? QStringLiteral("—") : QStringLiteral("%1 of %2").arg(a.shown).arg(a.names)},
        {QStringLiteral("closes"), from == to ? from : from + QStringLiteral(" → ") + to},
        {QStringLiteral("avg 1D"), with ? fmt_signed_pct(mean) : QStringLiteral("—"), with ? sign_colour(mean) : WHITE},
        {QStringLiteral("adv/dec"), with ? QStringLiteral("%1/%2").arg(up).arg(down) : QStringLiteral("—"),
         with ? sign_colour(double(up - down)) : WHITE},
        {QStringLiteral("news ") + window_label(), QStringLiteral("%1 over %2 names").arg(a.news_articles).arg(a.with_news)},
        {QStringLiteral("metrics behind"), QStringLiteral("%1 of %2").arg(a.stale_metrics).arg(n), a.stale_metrics ? WHITE : MUTED},
        {QStringLiteral("mode"), mode_},
    };
    frame_.set_stats(stats_);
    // The rail's tables take their widths on the next pass; lay the body out again after it.
    QTimer::singleShot(0, this, [this] {
        // Runs from the event loop with the panel as context, so it is dropped if the panel is
        // destroyed first.
        if (frame_.has_body()) frame_.body()->invalidate();
    });

    // A stored failure keeps its text: when a board request has failed and note counts then redraw
    // the older payload, the name count must not replace the error.
    if (empty || failed_) return;
    QString text = QStringLiteral("%1 names").arg(rows.size());
    if (a.shown < a.names) text += SEP + QStringLiteral("list truncated at %1 of %2").arg(a.shown).arg(a.names);
    // Twenty rows with 18 priced report 2. The result is negative when the priced count exceeds
    // the rows received, and then nothing is added.
    const qint64 unpriced = rows.size() - a.priced.value_or(0);
    if (unpriced > 0) text += SEP + QStringLiteral("%1 with no close in the last 30 days").arg(unpriced);
    show_status(text);
}

}  // namespace functions::portfolio
