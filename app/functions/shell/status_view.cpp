/*
 * Shows the server's health as a ribbon of figures over seven blocks, filled from four admin
 * endpoints. refresh() sends the four requests independently; a sound answer is kept as JSON and
 * rendered, while a failed or malformed one is recorded as an error and leaves the kept data as it
 * was. Both paths end in arrived(), which rebuilds ribbon, summary and status line from what is
 * kept, so answers may come in any order. The constructor makes the blocks once, in an order that
 * the layout table and the renderers index by position.
 */
#include "functions/shell/status_view.h"

#include "core/api_client.h"
#include "core/app_clock.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "core/wire.h"
#include "functions/shell/ops_panel.h"
#include "widgets/bar_chart.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/elided_label.h"
#include "widgets/gauge_bar_delegate.h"
#include "widgets/in_place.h"
#include "widgets/look.h"
#include "widgets/table_view.h"
#include "widgets/totals_model.h"
#include "widgets/value_bar_delegate.h"

#include <QColor>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace functions::shell {

namespace {

// Stands for a figure that is not known, so that it is not mistaken for a reported 0.
const QString DASH = QStringLiteral("—");
// Runs parallel to TASK_KEYS: entry i here is the server's name for the state whose board column
// is TASK_KEYS[i]. Both follow the column order of task_columns(), and render_jobs counts on the
// two bad states sitting at positions 4 and 5.
const QStringList TASK_STATES{"PENDING", "LEASED", "RETRY", "DONE", "FAILED_PERMANENT", "QUARANTINED"};
const QStringList TASK_KEYS{"pending", "leased", "retry", "done", "failed", "quarantined"};

// Returns rich text for block notes, so the text is escaped first. Colour and text go in through
// one arg() call; with two chained calls a "%1" inside the text would be taken for a place marker.
QString white(const QString& text) { return QStringLiteral("<span style=\"color:%1;\">%2</span>").arg(WHITE, text.toHtmlEscaped()); }
QString red(const QString& text) { return QStringLiteral("<span style=\"color:%1;\">%2</span>").arg(DOWN_RED, text.toHtmlEscaped()); }
QString plain(const QString& text) { return text.toHtmlEscaped(); }

QString int_cell(const QVariant& v) { return fmt_int(v); }
QString use_cell(const QVariant& v) { return v.isValid() && !v.isNull() ? fmt_use(Json(v.toDouble())) : DASH; }
// The reading cell holds the pair {reading, max} that render_temps makes, and the text shows the
// first of the two. A pair whose reading is missing gives the dash; {61.5, 80} prints 61.5. A bare
// number is accepted too.
QString celsius_cell(const QVariant& v)
{
    const std::optional<QVariantList> pair = as_list(v);
    const QVariant reading = pair && !pair->isEmpty() ? pair->first() : v;
    return reading.isValid() && !reading.isNull() ? QString::number(reading.toDouble(), 'f', 1) : DASH;
}
QString limit_cell(const QVariant& v) { return v.isValid() && !v.isNull() ? QString::number(v.toDouble(), 'f', 0) : DASH; }
// An invalid value means that render_temps had no pair of numbers to subtract, so it prints words
// here instead of the dash the other formatters use.
QString headroom_cell(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? QString::number(v.toDouble(), 'f', 1) + QStringLiteral(" °C") : QStringLiteral("no limit");
}
// Builds a hook that colours a cell by its own value: 0 and a missing value stay dim, 3 turns red.
// This keeps the alarm on the single cell and off the rest of its row.
ColourHook quiet_unless_bad()
{
    return [](const QVariant& v) { return QVariant(QColor(v.isValid() && v.toDouble() != 0 ? DOWN_RED : DIM_TEXT)); };
}
// An absent number becomes an invalid QVariant, which the cell formatters can tell from a real 0.
QVariant num(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }

// The order matters beyond looks: the constructor puts a bar delegate on column 4, "use". Moving
// or inserting a column before it means changing that index as well. "use" holds a percentage, not
// the fraction that Ledger::use() returns.
const ColumnSpecs& quota_columns()
{
    static const ColumnSpecs c{
        ColumnSpec{"provider", "Provider"},
        ColumnSpec{.key = "spent", .title = "Spent", .align = "right", .formatter = int_cell},
        ColumnSpec{.key = "budget", .title = "Budget", .align = "right", .formatter = int_cell, .foreground = fixed_colour(DIM_TEXT)},
        ColumnSpec{.key = "left", .title = "Left", .align = "right", .formatter = int_cell},
        ColumnSpec{.key = "use", .title = "Use", .align = "right", .formatter = use_cell, .foreground = fixed_colour(DIM_TEXT)},
        ColumnSpec{.key = "state", .title = "State", .colour_key = "state_colour"},
    };
    return c;
}

// Used for both the tasks board and its totals row, which is why the two line up column for
// column. After the dataset name come the six states in TASK_KEYS order, and column 1, "pending",
// carries the bar delegate.
ColumnSpecs task_columns()
{
    return {
        ColumnSpec{"dataset", "Dataset"},
        ColumnSpec{.key = "pending", .title = "Pending", .align = "right", .formatter = int_cell},
        ColumnSpec{.key = "leased", .title = "Leased", .align = "right", .formatter = int_cell, .foreground = fixed_colour(DIM_TEXT)},
        ColumnSpec{.key = "retry", .title = "Retry", .align = "right", .formatter = int_cell, .foreground = fixed_colour(DIM_TEXT)},
        ColumnSpec{.key = "done", .title = "Done", .align = "right", .formatter = int_cell},
        ColumnSpec{.key = "failed", .title = "Failed", .align = "right", .formatter = int_cell, .foreground = quiet_unless_bad()},
        ColumnSpec{.key = "quarantined", .title = "Quar", .align = "right", .formatter = int_cell, .foreground = quiet_unless_bad()},
    };
}

// Nearly every cell takes its colour from one of four row keys, id_colour, dim_colour,
// status_colour and value_colour. render_jobs turns a whole row red by setting those four.
const ColumnSpecs& job_columns()
{
    static const ColumnSpecs c{
        ColumnSpec{.key = "id", .title = "ID", .colour_key = "id_colour"},
        ColumnSpec{.key = "kind", .title = "Kind", .colour_key = "dim_colour"},
        ColumnSpec{.key = "status", .title = "Status", .colour_key = "status_colour"},
        ColumnSpec{.key = "started", .title = "Started", .colour_key = "value_colour"},
        ColumnSpec{.key = "finished", .title = "Finished", .colour_key = "value_colour"},
        ColumnSpec{.key = "duration", .title = "Duration", .align = "right", .colour_key = "value_colour"},
        ColumnSpec{.key = "detail", .title = "Detail", .colour_key = "dim_colour"},
    };
    return c;
}

// Column 3, "age", carries the bar delegate set in the constructor. The error column names the
// same key for its text and its tooltip, so a text cut short by the column width can still be read
// in full.
const ColumnSpecs& fresh_columns()
{
    static const ColumnSpecs c{
        ColumnSpec{.key = "what", .title = "What", .colour_key = "what_colour"},
        ColumnSpec{"provider", "Provider"},
        ColumnSpec{.key = "last", .title = "Last data", .colour_key = "last_colour"},
        ColumnSpec{.key = "age", .title = "Age", .align = "right", .formatter = int_cell, .foreground = fixed_colour(DOWN_RED)},
        ColumnSpec{.key = "limit", .title = "Limit", .align = "right", .formatter = int_cell, .foreground = fixed_colour(DIM_TEXT)},
        ColumnSpec{.key = "error", .title = "Error", .tooltip_key = "error", .colour_key = "error_colour"},
    };
    return c;
}

// The titles are not seen, because the constructor hides this table's header; each row brings its
// own caption in "key".
const ColumnSpecs& host_columns()
{
    static const ColumnSpecs c{
        ColumnSpec{.key = "key", .title = "Key", .foreground = fixed_colour(AMBER_DIM)},
        ColumnSpec{.key = "value", .title = "Value", .colour_key = "colour"},
    };
    return c;
}

// Column 1, "reading", holds a list {reading, max} instead of a plain number and has the gauge
// delegate. celsius_cell unwraps it for the text, so the formatter and the row made in
// render_temps must agree on that shape.
const ColumnSpecs& temp_columns()
{
    static const ColumnSpecs c{
        ColumnSpec{"label", "Sensor"},
        ColumnSpec{.key = "reading", .title = "Reading", .align = "right", .formatter = celsius_cell, .colour_key = "reading_colour"},
        ColumnSpec{.key = "max", .title = "Max", .align = "right", .formatter = limit_cell, .foreground = fixed_colour(DIM_TEXT)},
        ColumnSpec{.key = "crit", .title = "Crit", .align = "right", .formatter = limit_cell, .foreground = fixed_colour(DIM_TEXT)},
        ColumnSpec{.key = "headroom", .title = "Headroom", .align = "right", .formatter = headroom_cell, .colour_key = "headroom_colour"},
    };
    return c;
}

// Budget and spent of a ledger, and its use as a fraction when both tell.
struct Ledger {
    // True once the answer holds a non-empty "eodhd" object. It separates "not blocked", shown as
    // "none", from "nothing known yet", shown as the dash, since blocked_until is empty in both
    // cases.
    bool present = false;
    std::optional<double> budget, spent, remaining, reserve;
    QString blocked_until;
    std::optional<double> use() const
    {
        // A zero budget has no meaningful use and would divide by zero, so it counts as unknown.
        // With 75000 spent of 100000 the result is 0.75; the callers multiply by 100 for display,
        // but the quota alarm compares the fraction itself.
        if (!budget || *budget == 0 || !spent) return std::nullopt;
        return *spent / *budget;
    }
};

// Reads the ledger out of a kept quota answer, so the board, the ribbon and the summary all take
// their figures from the same place. Without an answer, or without "eodhd" in it, each figure
// stays unset and the block stamp empty.
Ledger ledger_of(const std::optional<Json>& quota)
{
    Ledger l;
    if (!quota) return l;
    const Json& e = wire::object_or_empty(*quota, "eodhd");
    l.present = !e.empty();
    l.budget = wire::number(e, "budget");
    l.spent = wire::number(e, "spent");
    // Remaining and reserve are the server's own figures, not worked out from budget and spent.
    l.remaining = wire::number(e, "remaining");
    l.reserve = wire::number(e, "interactive_reserve");
    l.blocked_until = wire::text_or_empty(e, "quota_exhausted_until");
    return l;
}

// A member that is absent, null, a number or a decimal text: what to_float reads or "—".
bool figure_or_none(const Json& parent, const char* key)
{
    // Absent and null pass, because the renderers have a way to show both. A string passes if
    // wire::number can read it, so "12.5" is accepted and "n/a" makes the whole answer malformed.
    const Json* v = wire::member(parent, key);
    return !v || v->is_null() || v->is_number() || (v->is_string() && wire::number(parent, key));
}

// Stricter than figure_or_none: a number sent as text, such as "42", is refused. The system answer
// is held to this, and render_temps tests its sensor members with is_number().
bool number_or_none(const Json& parent, const char* key)
{
    const Json* v = wire::member(parent, key);
    return !v || v->is_null() || v->is_number();
}

// Only a real JSON boolean, a null or an absent flag passes; 1 or "true" is refused. The renderers
// then read null and absent as not stale.
bool flag_or_none(const Json& parent, const char* key)
{
    const Json* v = wire::member(parent, key);
    return !v || v->is_null() || v->is_boolean();
}

// The four sound_ checks run before an answer is kept, and one bad member refuses the whole of it.
// That way a board is not half filled from an answer the client misreads. Missing sections pass,
// since they are read as empty.
bool sound_quota(const Json& p)
{
    const Json& e = wire::object_or_empty(p, "eodhd");
    bool ok = true;
    for (const char* k : {"budget", "spent", "remaining", "interactive_reserve"}) ok = ok && figure_or_none(e, k);
    for (const Json& row : wire::list(p, "providers")) ok = ok && figure_or_none(row, "spent");
    return ok;
}

bool sound_jobs(const Json& p)
{
    bool ok = true;
    for (const Json& job : wire::list(p, "jobs")) {
        const Json* status = wire::member(job, "status");
        // A status of another type is refused here rather than passed on, because job_bad treats a
        // status that is not a known text as a failure.
        ok = ok && (!status || status->is_null() || status->is_string());
    }
    const Json& tasks = wire::object_or_empty(p, "tasks");
    // Within a dataset each count has to be an integer or null, so 3 passes while 3.5 and "3" do
    // not. Null is later counted as 0.
    for (auto it = tasks.begin(); it != tasks.end(); ++it)
        if (it.value().is_object())
            for (auto s = it.value().begin(); s != it.value().end(); ++s) ok = ok && (s.value().is_number_integer() || s.value().is_null());
    return ok;
}

bool sound_freshness(const Json& p)
{
    // The macro count and the ages may come as numbers or decimal texts, the stale flags of curves
    // and FX as booleans. The flags decide whether a row appears at all, so a wrong type there
    // would hide a stale series.
    bool ok = figure_or_none(wire::object_or_empty(p, "macro"), "active") && flag_or_none(wire::object_or_empty(p, "fx"), "stale");
    for (const Json& c : wire::list(p, "curves")) ok = ok && flag_or_none(c, "stale");
    for (const Json& s : wire::list(wire::object_or_empty(p, "macro"), "stale"))
        ok = ok && figure_or_none(s, "age_days") && figure_or_none(s, "expected_cadence_days");
    return ok;
}

bool sound_system(const Json& p)
{
    const Json& disk = wire::object_or_empty(p, "disk");
    // Every size, percentage and temperature used by the storage, host and temperature blocks is
    // checked here together, because one answer feeds all three. A bad sensor value therefore also
    // keeps the disk figures of that answer out.
    bool ok = number_or_none(wire::object_or_empty(p, "database"), "size_bytes");
    for (const char* k : {"total_bytes", "used_bytes", "free_bytes", "used_pct"}) ok = ok && number_or_none(disk, k);
    for (const Json& s : wire::list(p, "sensors"))
        for (const char* k : {"celsius", "high_celsius", "critical_celsius"}) ok = ok && number_or_none(s, k);
    return ok;
}

// Whatever is not "done" or "running" counts as bad, including an absent status, which reads as
// the empty text. A status added on the server will thus show as a red row and raise the "failed
// jobs" figure until it is named here.
bool job_bad(const Json& job)
{
    const QString s = wire::text_or_empty(job, "status");
    return s != QLatin1String("done") && s != QLatin1String("running");
}

// The common table options of the boards. The totals row calls make_table_view itself because its
// model is a TotalsModel, not a BoardModel.
QTableView* board_view(BoardModel* model, Panel& panel, QWidget* parent)
{
    return make_table_view(model, {.export_panel = &panel, .fit_height = true, .parent = parent});
}

}  // namespace

// Builds the widgets once; later answers change their contents and visibility. The block() calls
// must keep the order quota, tasks, storage, host, temps, jobs, freshness: apply_rung places them
// by that position, and the renderers reach the quota and storage blocks as blocks_[0] and
// blocks_[2].
StatusView::StatusView(OpsPanel& panel, QWidget* parent) : QWidget(parent), panel_(panel)
{
    // Every widget is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    setObjectName(QStringLiteral("statusView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    ribbon_ = new StatRibbon(this);
    ribbon_->setObjectName(QStringLiteral("statusRibbon"));
    layout->addWidget(ribbon_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("statusScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // Lets the page follow the width of the viewport, which is what gives the grid columns their
    // space in either arrangement.
    scroll_->setWidgetResizable(true);
    auto* page = new QWidget(scroll_->viewport());
    page->setObjectName(QStringLiteral("statusPage"));
    grid_ = new QGridLayout(page);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(16);
    grid_->setVerticalSpacing(12);
    // Comes after the page has its layout, as QScrollArea asks, and before the background is
    // switched off: setWidget turns the page's autoFillBackground on, so the two calls in the
    // other order would leave the page painted.
    scroll_->setWidget(page);
    // The panel's ground shows through the page.
    page->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    // The viewport is watched instead of the view itself because its width is what the page really
    // gets, without a vertical scroll bar.
    scroll_->viewport()->installEventFilter(this);
    layout->addWidget(scroll_, 1);
    layout->addWidget(footnote_strip(QStringLiteral(
        "quota, jobs and freshness read identically here and in the worker's alert sweep — the same conditions, the "
        "same numbers · DISK and TEMP have no alert-sweep counterpart: nothing pages on a full disk or a hot chip, and "
        "this panel is the only place either is visible · 60 s refresh · Ctrl+E exports the focused table · OPS USR "
        "and OPS GRP are the other views"), this));

    // quota
    quota_board_ = new BoardModel(quota_columns(), this);
    block(QStringLiteral("quota"), QStringLiteral("Quota — provider ledger"),
          {.align_left = true, .caption = QStringLiteral("calls this UTC window")}, [this](QWidget* box) {
              QTableView* quota = board_view(quota_board_, panel_, box);
              quota->setObjectName(QStringLiteral("quotaTable"));
              // Column 4 is "use", whose values are percentages, hence the fixed maximum of 100: a
              // use of 75.0 is three quarters of the scale.
              quota->setItemDelegateForColumn(4, new ValueBarDelegate(quota, {.maximum = 100.0, .neutral = true}));
              return quota;
          });

    // tasks, over its totals row
    tasks_board_ = new BoardModel(task_columns(), this);
    // The totals live in a model and table of their own, so they are not a row of the board that
    // could scroll away with it.
    totals_ = new TotalsModel(task_columns(), this);
    block(QStringLiteral("tasks"), QStringLiteral("Task states per dataset"),
          {.align_left = true,
           .caption = QStringLiteral("one task per security per dataset"),
           .note = plain(QStringLiteral("Colour policy: one permanent failure no longer paints a whole dataset row red — ")) +
                   white(QStringLiteral("only the FAILED and QUAR cells carry the colour")) +
                   plain(QStringLiteral(", and the totals row keeps them in view while the board scrolls."))},
          [this](QWidget* box) {
              auto* task_box = new QWidget(box);
              auto* task_layout = new QVBoxLayout(task_box);
              task_layout->setContentsMargins(0, 0, 0, 0);
              task_layout->setSpacing(0);
              QTableView* tasks = board_view(tasks_board_, panel_, task_box);
              tasks->setObjectName(QStringLiteral("tasksTable"));
              tasks->setItemDelegateForColumn(1, new ValueBarDelegate(tasks, {.neutral = true}));
              QTableView* totals = make_table_view(totals_, {.export_panel = &panel_, .fit_height = true, .parent = task_box});
              totals->setObjectName(QStringLiteral("tasksTotals"));
              // The tasks table directly above has the same columns and shows their titles.
              // Selection is off as well, since the one row holds sums and not a dataset.
              totals->horizontalHeader()->hide();
              totals->setSelectionMode(QAbstractItemView::NoSelection);
              totals->setFixedHeight(22);
              task_layout->addWidget(tasks);
              task_layout->addWidget(totals);
              install_group_hug({tasks, totals});
              return task_box;
          });

    // storage
    block(QStringLiteral("storage"), QStringLiteral("Storage — disk and database"),
          {.caption = QStringLiteral("one scale: the whole filesystem"),
           .note = plain(QStringLiteral("Fill is ")) + white(QStringLiteral("df's Use%")) +
                   plain(QStringLiteral(" — used / (used + free), so the root-reserved blocks land on the consumed side and the "
                                        "bar ties out against ")) +
                   white(QStringLiteral("df -h")) +
                   plain(QStringLiteral(" run on the box. Binary units, same as df. The 85% mark is the client's own alarm "
                                        "threshold; nothing pages on it, and no fill history is stored, so no fill-rate line is "
                                        "drawn."))},
          [this](QWidget* box) {
              auto* storage_box = new QWidget(box);
              auto* storage_layout = new QVBoxLayout(storage_box);
              storage_layout->setContentsMargins(0, 0, 0, 0);
              storage_layout->setSpacing(2);
              storage_ = new HBarChart(storage_box);
              storage_->setObjectName(QStringLiteral("storageChart"));
              // The chart and this message share the block. render_storage shows one and hides the
              // other with each sound system answer.
              no_disk_ = unavailable(QStringLiteral("DISK  not reported by the server"), storage_box);
              no_disk_->setObjectName(QStringLiteral("noDisk"));
              storage_layout->addWidget(storage_);
              storage_layout->addWidget(no_disk_);
              return storage_box;
          });

    // host
    host_board_ = new BoardModel(host_columns(), this);
    block(QStringLiteral("host"), QStringLiteral("Host"),
          {.align_left = true,
           .caption = QStringLiteral("the api container's view of the box is the box's own"),
           .note = plain(QStringLiteral("Both fields go ")) + white(QStringLiteral("null")) +
                   plain(QStringLiteral(" rather than absent when the platform has nothing to report: a Windows host or a VM with "
                                        "no counters reads ")) +
                   white(QStringLiteral("not reported by the server")) +
                   plain(QStringLiteral(" in place of the chart, and the database size is Postgres-only — on SQLite it is "
                                        "unknown, never 0."))},
          [this](QWidget* box) {
              QTableView* host = board_view(host_board_, panel_, box);
              host->setObjectName(QStringLiteral("hostTable"));
              host->horizontalHeader()->hide();
              return host;
          });

    // temperatures
    temps_board_ = new BoardModel(temp_columns(), this);
    block(QStringLiteral("temps"), QStringLiteral("Host temperatures"),
          {.caption = QStringLiteral("every reading, °C"),
           .note = plain(QStringLiteral("The tooltip becomes the panel: every sensor the box publishes gets a row, and the chip "
                                        "bands carry the hottest reading — the one figure the old one-line summary kept. Bar is "
                                        "a fixed ")) +
                   white(QStringLiteral("0–100 °C")) +
                   plain(QStringLiteral(" scale so rows compare; the tick is the chip's own max. A reading at or past that max "
                                        "turns its row red. A neutral bar, not a green-to-red ramp: a warm chip is not a "
                                        "loss."))},
          [this](QWidget* box) {
              auto* temps_box = new QWidget(box);
              auto* temps_layout = new QVBoxLayout(temps_box);
              temps_layout->setContentsMargins(0, 0, 0, 0);
              temps_layout->setSpacing(2);
              temps_table_ = board_view(temps_board_, panel_, temps_box);
              temps_table_->setObjectName(QStringLiteral("tempsTable"));
              // Column 1 is "reading". The scale is fixed at 0 to 100 for all rows, so equal
              // lengths mean equal temperatures whatever each sensor's own limit is.
              temps_table_->setItemDelegateForColumn(1, new GaugeBarDelegate(temps_table_, {0.0, 100.0}));
              no_sensors_ = unavailable(QStringLiteral("TEMP  no sensors on the server host"), temps_box);
              no_sensors_->setObjectName(QStringLiteral("noSensors"));
              // Aligned left so the table keeps its own width; without an alignment the layout
              // would stretch it across the block.
              temps_layout->addWidget(temps_table_, 0, Qt::AlignLeft);
              temps_layout->addWidget(no_sensors_);
              return temps_box;
          });

    // jobs
    jobs_board_ = new BoardModel(job_columns(), this);
    block(QStringLiteral("jobs"), QStringLiteral("Ingest jobs"),
          {.align_left = true,
           .caption = QStringLiteral("20 most recent, id descending"),
           .note = plain(QStringLiteral("A status that is neither ")) + white(QStringLiteral("done")) +
                   plain(QStringLiteral(" nor ")) + white(QStringLiteral("running")) +
                   plain(QStringLiteral(" still paints its whole row red — here a job is one event, so the row is the right "
                                        "unit. DURATION is derived from the two stamps, not stored; a running job counts up and "
                                        "its FINISHED stays ")) +
                   white(DASH) +
                   plain(QStringLiteral(". DETAIL is the job's stored JSON, printed as key/value instead of hidden."))},
          [this](QWidget* box) {
              QTableView* jobs = board_view(jobs_board_, panel_, box);
              jobs->setObjectName(QStringLiteral("jobsTable"));
              return jobs;
          });

    // freshness
    fresh_board_ = new BoardModel(fresh_columns(), this);
    block(QStringLiteral("freshness"), QStringLiteral("Freshness — stale only"),
          {.align_left = true,
           .caption = QStringLiteral("nothing here is good news"),
           .note = plain(QStringLiteral("A row lands here when its age passes the series' own cadence or the last sync stored an "
                                        "error — several providers freeze a series while still answering 200, so age is the "
                                        "only honest test. Curve and FX rows have no per-series cadence, so AGE and LIMIT print ")) +
                   white(DASH) +
                   plain(QStringLiteral(". When nothing is stale the board prints one row and never an empty table. The full "
                                        "error text stays the cell's tooltip."))},
          [this](QWidget* box) {
              QTableView* fresh = board_view(fresh_board_, panel_, box);
              fresh->setObjectName(QStringLiteral("freshnessTable"));
              fresh->setItemDelegateForColumn(3, new ValueBarDelegate(fresh, {.colour = DOWN_RED}));
              return fresh;
          });

    // The ribbon's cells are made now, before the view is first shown, so they are styled and
    // laid out with it: a cell shown in a shown ribbon lays the whole view out again.
    ribbon_->set_items(ribbon_items());
    // Gives the blocks their first places, as block() makes them without adding them to the grid.
    // The first viewport resize then switches to the wide arrangement if there is room for it.
    apply_rung(QStringLiteral("stack"));
}

// Makes one titled block in the scrolled page and appends it to blocks_, where its position
// becomes its identity for the layout and the renderers. The object name is derived from the short
// name: "quota" gives "quotaBlock".
SectionBox* StatusView::block(const QString& name, const QString& title, const SectionBoxOptions& options,
                              const std::function<QWidget*(QWidget* box)>& make)
{
    SectionBox* box = section_box(title, grid_->parentWidget(), make, options);
    box->setObjectName(name + QStringLiteral("Block"));
    blocks_.append(box);
    return box;
}

// Chooses the arrangement with a dead band: the grid starts at WIDE_PX but, once in use, is kept
// until the width falls to WIDE_EXIT_PX or less. Between the two the current arrangement stays, so
// a change of a few pixels, such as a scroll bar appearing, does not flip the page back and forth.
QString StatusView::rung_for(int width, const QString& current)
{
    if (width >= WIDE_PX || (current == QLatin1String("grid") && width > WIDE_EXIT_PX)) return QStringLiteral("grid");
    return QStringLiteral("stack");
}

bool StatusView::eventFilter(QObject* watched, QEvent* event)
{
    // The width comes from the event, which carries the new size. Most resizes stay within one
    // arrangement, so the blocks are moved just when the name changes. The event goes on to the
    // base class, and the viewport still handles it.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        const QString wanted = rung_for(static_cast<QResizeEvent*>(event)->size().width(), rung_);
        if (wanted != rung_) apply_rung(wanted);
    }
    return QWidget::eventFilter(watched, event);
}

// Moves the existing blocks between the two arrangements without making any anew. In the grid of
// six columns, row 0 is quota, storage, temps and row 1 is tasks, host, with temps spanning both;
// row 2 gives jobs four columns and freshness two. In the stack, block i takes row i across all
// six columns.
void StatusView::apply_rung(const QString& rung)
{
    struct Cell {
        int row, column, rows, columns;
    };
    // quota, tasks, storage, host, temps, jobs, freshness
    static const Cell GRID[] = {{0, 0, 1, 2}, {1, 0, 1, 2}, {0, 2, 1, 2}, {1, 2, 1, 2}, {0, 4, 2, 2}, {2, 0, 1, 4}, {2, 4, 1, 2}};
    // In the grid the spare height goes to the third row, the one with jobs and freshness. In the
    // stack it is shared among quota, temps, jobs and freshness.
    static const int GRID_STRETCH[] = {0, 0, 1};
    static const int STACK_STRETCH[] = {1, 0, 0, 0, 1, 1, 1};
    rung_ = rung;
    // Takes every block out of its old cell before any is placed again. removeWidget changes the
    // layout alone: the block stays alive, with the page as its parent.
    for (SectionBox* b : blocks_) grid_->removeWidget(b);
    const bool grid = rung == QLatin1String("grid");
    for (int i = 0; i < blocks_.size(); ++i) {
        const Cell c = grid ? GRID[i] : Cell{i, 0, 1, 6};
        grid_->addWidget(blocks_[i], c.row, c.column, c.rows, c.columns, Qt::AlignTop);
    }
    // All seven rows are set in both arrangements because a grid layout remembers its stretches.
    // Coming from the stack, rows 4 to 6 would otherwise keep a stretch of 1 and take height while
    // empty. The test r < 3 keeps the index inside the three-entry table.
    for (int r = 0; r < 7; ++r) grid_->setRowStretch(r, grid ? (r < 3 ? GRID_STRETCH[r] : 0) : STACK_STRETCH[r]);
    for (int c = 0; c < 6; ++c) grid_->setColumnStretch(c, 1);
}

// Starts one read per endpoint and returns at once. The answers do not depend on each other: each
// renderer replaces its own kept payload, and one that fails does not hold up the rest.
void StatusView::refresh()
{
    // The answers come after this function has returned, when the view may already be destroyed;
    // the QPointer is then null and the answer is dropped. For the same reason the callbacks take
    // self, render and part by value, while the outer lambda, used just within this call, may
    // capture by reference.
    QPointer<StatusView> self(this);
    const auto read = [&](const QString& part, void (StatusView::*render)(const Json&)) {
        panel_.api().get(
            panel_, QStringLiteral("/v1/admin/") + part,
            [self, render](const Json& payload) {
                if (self) ((*self).*render)(payload);
            },
            [self, part](const ApiError& error) {
                if (self) self->failed(part, error.text());
            });
    };
    read(QStringLiteral("quota"), &StatusView::render_quota);
    read(QStringLiteral("jobs"), &StatusView::render_jobs);
    read(QStringLiteral("freshness"), &StatusView::render_freshness);
    read(QStringLiteral("system"), &StatusView::render_system);
}

// Records why a part has no new data and refreshes the shared lines. The kept answer of that part
// is not touched, so its board and its ribbon figures go on showing the last sound values next to
// the error.
void StatusView::failed(const QString& part, const QString& error)
{
    // Keeps one entry per part: a repeated failure replaces the text in place, so the status line
    // does not grow and its order stays stable.
    auto it = std::find_if(errors_.begin(), errors_.end(), [&](const auto& e) { return e.first == part; });
    if (it != errors_.end()) it->second = error;
    else errors_.append({part, error});
    arrived(std::nullopt);
}

// The common end of each answer. A part name means success and clears that part's error; nullopt
// comes from failed() and clears nothing, since the error was only just recorded.
void StatusView::arrived(const std::optional<QString>& part)
{
    if (part) errors_.removeIf([&](const auto& e) { return e.first == *part; });
    // The renderers must store their payload before they get here, because the ribbon and the
    // summary are computed from the kept answers, not from the one that just came in.
    ribbon_->set_items(ribbon_items());
    const auto [text, alarmed] = summary_of(quota_, system_);
    panel_.set_summary(text, alarmed);
    // The pieces are joined into one line, for instance "updated 14:05:09 · quota: malformed
    // answer". One remaining error of any part is enough to mark the line as a warning, even when
    // this answer was good.
    QStringList pieces{QStringLiteral("updated ") + app_clock::now_local().toString(QStringLiteral("HH:mm:ss"))};
    for (const auto& [name, error] : errors_) pieces << name + QStringLiteral(": ") + error;
    panel_.show_status(pieces.join(QStringLiteral(" · ")), !errors_.isEmpty());
}

void StatusView::render_quota(const Json& payload)
{
    // Checked before quota_ is assigned, so a malformed answer leaves both the board and the
    // figures derived from the earlier one in place. The other three renderers follow the same
    // order.
    if (!sound_quota(payload)) {
        failed(QStringLiteral("quota"), QStringLiteral("malformed answer"));
        return;
    }
    // A sound answer that is not an object is kept as an empty one. quota_ then has a value, so
    // reading through *quota_ below is valid and the lists come out empty.
    quota_ = payload.is_object() ? payload : Json::object();
    const Ledger l = ledger_of(quota_);
    BoardEntries rows;
    const bool blocked = !l.blocked_until.isEmpty();
    if (l.present) {
        // Turned from a fraction into a percentage for the column: 0.75 becomes 75.0. An unknown
        // use leaves the cell without a value.
        const std::optional<double> use = l.use();
        rows.append(BoardRow{{"provider", QStringLiteral("eodhd")},
                             {"spent", num(l.spent)},
                             {"budget", num(l.budget)},
                             {"left", num(l.remaining)},
                             {"use", use ? QVariant(*use * 100.0) : QVariant()},
                             {"state", blocked ? QStringLiteral("402 BLOCK until ") + fmt_ts(l.blocked_until) : QStringLiteral("ok")},
                             {"state_colour", blocked ? DOWN_RED : UP_GREEN}});
    }
    for (const Json& p : wire::list(*quota_, "providers")) {
        const QString name = wire::text_or_empty(p, "provider");
        // The metered provider has its row from the ledger above, with budget and use; taking it
        // from the list as well would show it twice.
        if (name == QLatin1String("eodhd")) continue;
        // Budget, left and use are not set at all for an unmetered provider, so those cells have
        // no value and do not claim a 0.
        rows.append(BoardRow{{"provider", name},
                             {"spent", num(wire::number(p, "spent"))},
                             {"state", QStringLiteral("unmetered")},
                             {"state_colour", AMBER_DIM}});
    }
    quota_board_->set_rows(rows);
    const QString head = blocked ? red(QStringLiteral("402 BLOCK until ") + fmt_ts(l.blocked_until)) : plain(QStringLiteral("402 BLOCK none"));
    // Block 0 is the quota block. Its note is written again with each sound answer because it
    // quotes two live figures, the reserve and the time a block ends.
    blocks_[0]->set_note(head +
                         plain(QStringLiteral(" · window resets 00:00 UTC · %1 of the EODHD budget is held back for interactive "
                                              "calls. A blocked provider prints its resume stamp in this block, in red — the "
                                              "budget columns stay ")
                                   .arg(fmt_int(l.reserve))) +
                         white(DASH) + plain(QStringLiteral(" for every unmetered provider, never 0.")));
    arrived(QStringLiteral("quota"));
}

void StatusView::render_jobs(const Json& payload)
{
    if (!sound_jobs(payload)) {
        failed(QStringLiteral("jobs"), QStringLiteral("malformed answer"));
        return;
    }
    jobs_ = payload.is_object() ? payload : Json::object();
    // Read once for the whole answer, so the durations of all running jobs are measured to the
    // same moment.
    const QDateTime now = app_clock::now_utc();
    BoardEntries rows;
    for (const Json& job : wire::list(*jobs_, "jobs")) {
        const bool bad = job_bad(job);
        const QString status = wire::text_or_empty(job, "status");
        // Ids are accepted as text or as a number. One that is missing shows the dash.
        const QString id = wire::text_or_number(job, "id").value_or(QString());
        BoardRow row{{"id", id.isEmpty() ? DASH : id},
                     {"kind", wire::text_or_empty(job, "kind")},
                     {"status", status},
                     {"started", fmt_ts(wire::text_or_empty(job, "started_at"))},
                     {"finished", fmt_ts(wire::text_or_empty(job, "finished_at"))},
                     {"duration", fmt_duration(job_seconds(job, now))},
                     {"detail", detail_line(wire::member(job, "detail") ? *wire::member(job, "detail") : Json())}};
        if (bad) {
            // These are the colour keys named by job_columns(), so setting all of them reddens the
            // entire row. A new colour key on a column must be added here too, or its cell would
            // stay in its ordinary colour on a failed job.
            for (const char* k : {"id_colour", "dim_colour", "status_colour", "value_colour"}) row.set(QString::fromLatin1(k), DOWN_RED);
        } else {
            row.set(QStringLiteral("value_colour"), WHITE);
            // Only a good job gets here, so the status is "running" or "done" and the amber
            // singles out the one still at work.
            row.set(QStringLiteral("status_colour"), status == QLatin1String("running") ? AMBER : WHITE);
        }
        rows.append(row);
    }
    jobs_board_->set_rows(rows);

    const Json& tasks = wire::object_or_empty(*jobs_, "tasks");
    std::vector<std::string> names;
    for (auto it = tasks.begin(); it != tasks.end(); ++it) names.push_back(it.key());
    // Sorts the datasets by name, so the rows keep their places from one refresh to the next. The
    // comparison is by bytes, which puts upper case before lower case.
    std::sort(names.begin(), names.end());
    std::vector<double> sums(TASK_STATES.size(), 0.0);
    BoardEntries task_rows;
    for (const std::string& name : names) {
        const Json& states = wire::object_or_empty(tasks, name);
        BoardRow row{{"dataset", QString::fromStdString(name)}};
        for (int i = 0; i < TASK_STATES.size(); ++i) {
            // A state the server left out or sent as null counts as 0. A state that is not in
            // TASK_STATES is neither shown nor added to the totals.
            const double n = wire::number(states, TASK_STATES[i].toStdString()).value_or(0.0);
            sums[std::size_t(i)] += n;
            row.set(TASK_KEYS[i], n);
        }
        task_rows.append(row);
    }
    tasks_board_->set_rows(task_rows);
    // The first cell fills the dataset column; with the six sums after it, the row has the seven
    // cells of task_columns(). The colour list is built in step and must keep the same length.
    QStringList cells{QStringLiteral("TOTAL")};
    QStringList colours{AMBER};
    for (std::size_t i = 0; i < sums.size(); ++i) {
        cells << fmt_int(sums[i]);
        // Positions 0 to 3 are pending, leased, retry and done, shown white at any value.
        // Positions 4 and 5 are failed and quarantined: dim at 0, red from the first one, the same
        // rule quiet_unless_bad() applies in the rows above.
        colours << (i < 4 ? WHITE : (sums[i] != 0 ? DOWN_RED : DIM_TEXT));
    }
    totals_->set_totals(cells, colours);
    arrived(QStringLiteral("jobs"));
}

void StatusView::render_freshness(const Json& payload)
{
    if (!sound_freshness(payload)) {
        failed(QStringLiteral("freshness"), QStringLiteral("malformed answer"));
        return;
    }
    freshness_ = payload.is_object() ? payload : Json::object();
    const Json& macro = wire::object_or_empty(*freshness_, "macro");
    BoardEntries rows;
    // Gives the three kinds of stale entry one row shape. An empty date reads "never", for a
    // series that has no data yet, and an empty error keeps its cell dim.
    const auto stale_row = [](const QString& what, const QString& provider, const QString& last, const QVariant& age,
                              const QVariant& limit, const QString& error) {
        return BoardRow{{"what", what},
                        {"provider", provider},
                        {"last", last.isEmpty() ? QStringLiteral("never") : last},
                        {"age", age},
                        {"limit", limit},
                        {"error", error},
                        {"last_colour", WHITE},
                        {"error_colour", error.isEmpty() ? DIM_TEXT : DOWN_RED}};
    };
    // Every entry of this list becomes a row without a further test, because the server has
    // already picked the stale series. Curves and FX come with a flag each and are filtered below.
    for (const Json& s : wire::list(macro, "stale"))
        rows.append(stale_row(QStringLiteral("macro ") + wire::text_or_empty(s, "key"), wire::text_or_empty(s, "provider"),
                              wire::text_or_empty(s, "last_obs_date"), num(wire::number(s, "age_days")),
                              num(wire::number(s, "expected_cadence_days")), wire::text_or_empty(s, "last_error")));
    for (const Json& c : wire::list(*freshness_, "curves"))
        if (wire::boolean(c, "stale").value_or(false))
            rows.append(stale_row(QStringLiteral("curve ") + wire::text_or_empty(c, "country"), wire::text_or_empty(c, "provider"),
                                  wire::text_or_empty(c, "last_date"), {}, {}, {}));
    const Json& fx = wire::object_or_empty(*freshness_, "fx");
    if (wire::boolean(fx, "stale").value_or(false))
        rows.append(stale_row(QStringLiteral("fx ECB"), QStringLiteral("ecb"), wire::text_or_empty(fx, "last_date"), {},
                              STALE_FX_LIMIT_DAYS, {}));
    // Nothing stale is good news and is said so in one green row, because an empty table could as
    // well mean that no answer has come.
    if (rows.isEmpty())
        rows.append(BoardRow{{"what", QStringLiteral("all fresh — %1 macro series, curves + FX current")
                                          .arg(fmt_int(wire::number(macro, "active").value_or(0.0)))},
                             {"what_colour", UP_GREEN}});
    fresh_board_->set_rows(rows);
    arrived(QStringLiteral("freshness"));
}

// Counts by the same conditions that give render_freshness its rows, so a change to one needs the
// other: two macro series, one flagged curve and a stale FX set make 4. Before the first sound
// answer it returns nullopt, which the ribbon shows as the dash instead of a green 0.
std::optional<int> StatusView::stale_count() const
{
    if (!freshness_) return std::nullopt;
    int n = int(wire::list(wire::object_or_empty(*freshness_, "macro"), "stale").size());
    for (const Json& c : wire::list(*freshness_, "curves"))
        if (wire::boolean(c, "stale").value_or(false)) ++n;
    if (wire::boolean(wire::object_or_empty(*freshness_, "fx"), "stale").value_or(false)) ++n;
    return n;
}

void StatusView::render_system(const Json& payload)
{
    if (!sound_system(payload)) {
        failed(QStringLiteral("system"), QStringLiteral("malformed answer"));
        return;
    }
    // Kept first, since the references taken below point into *system_ itself and hold until the
    // next system answer replaces it. One answer feeds the three blocks, so they show the same
    // moment.
    system_ = payload.is_object() ? payload : Json::object();
    const Json& disk = wire::object_or_empty(*system_, "disk");
    const Json& database = wire::object_or_empty(*system_, "database");
    const Json& sensors = wire::list(*system_, "sensors");
    render_storage(disk, database);
    render_host(disk, database, sensors);
    render_temps(sensors);
    arrived(QStringLiteral("system"));
}

// Draws the bars on one scale, the whole filesystem. Say total is 1000, used 600, free 350 and the
// database 240, with used_pct sent as 63.2: the bars are used 63.2%, database 24%, other files 360
// or 36%, and free 35%. The first is the server's figure, which leaves out the reserved 50; the
// rest are shares of the total.
void StatusView::render_storage(const Json& disk, const Json& database)
{
    const std::optional<double> total = wire::number(disk, "total_bytes");
    const std::optional<double> used = wire::number(disk, "used_bytes");
    const std::optional<double> fill = wire::number(disk, "used_pct");
    SectionBox* box = blocks_[2];
    // Without a usable total there is nothing to measure against, and every share below divides by
    // it. The message takes the chart's place and the old bars stay hidden.
    if (disk.empty() || !total || *total == 0) {
        storage_->hide();
        no_disk_->show();
        return;
    }
    no_disk_->hide();
    // The bars are placed while the chart is hidden, and it is shown once after: a bar shown
    // in a shown chart lays the whole page out again, once per bar.
    storage_->hide();
    const QString path = wire::text_or_empty(disk, "path");
    box->setToolTip(QStringLiteral("filesystem %1 on the server host").arg(path.isEmpty() ? QStringLiteral("?") : path));
    const std::optional<double> db_size = wire::number(database, "size_bytes");
    // Reaching the threshold exactly already counts. The ribbon and summary_of make the same
    // comparison, so bar, ribbon and summary turn to alarm together.
    const bool alarmed = fill && *fill >= DISK_ALARM_PCT;
    const auto pct = [&](double part) { return fmt_pct(Json(part / *total * 100.0)); };
    std::vector<HBar> bars;
    QColor used_colour(alarmed ? DOWN_RED : AMBER);
    if (!alarmed) used_colour.setAlphaF(0.9f);
    // An unknown fill draws a bar of length 0 with the percentage formatted from null. The bar is
    // still added, so the used bytes can be read.
    bars.push_back(HBar{QStringLiteral("DISK USED"), fmt_bytes(used ? Json(*used) : Json()), fmt_pct(fill ? Json(*fill) : Json()),
                        fill.value_or(0.0) / 100.0, used_colour, alarmed ? DOWN_RED : WHITE});
    const auto faded = [](const QString& c, double alpha) {
        QColor q(c);
        q.setAlphaF(float(alpha));
        return q;
    };
    // An unknown database size leaves its bar out, which keeps it apart from a database of size 0.
    if (db_size) {
        const QString name = wire::text_or_empty(database, "name").toUpper();
        bars.push_back(HBar{QStringLiteral("DB ") + (name.isEmpty() ? QStringLiteral("?") : name), fmt_bytes(Json(*db_size)),
                            pct(*db_size), *db_size / *total, faded(AMBER, 0.55), WHITE});
    }
    // What the database does not account for. With its size unknown, 0 is subtracted and this bar
    // stands for everything used. A database reported as large as, or larger than, the used space
    // would give nothing or a negative length, so the bar is then left out.
    if (used && *used - db_size.value_or(0.0) > 0) {
        const double other = *used - db_size.value_or(0.0);
        bars.push_back(HBar{QStringLiteral("OTHER FILES"), fmt_bytes(Json(other)), pct(other), other / *total, faded(AMBER, 0.3), DIM_TEXT});
    }
    if (const std::optional<double> free = wire::number(disk, "free_bytes"))
        bars.push_back(HBar{QStringLiteral("FREE"), fmt_bytes(Json(*free)), pct(*free), *free / *total, faded(UP_GREEN, 0.35), WHITE});
    storage_->set_bars(bars);
    // The mark's position and the byte figure use 0.85, the alarm threshold as a fraction of the
    // total, so both have to move with DISK_ALARM_PCT. On a total of 1000 the mark stands at 850.
    storage_->set_limit(QStringLiteral("%1% alarm — %2").arg(DISK_ALARM_PCT, 0, 'f', 0).arg(fmt_bytes(Json(*total * 0.85))), 0.85);
    // The scale is chosen once, from the total, so that all five ticks share a unit, and just the
    // last one names it. A total of 400 units gives 0, 100, 200, 300 and 400 with the unit. The
    // English locale keeps the labels the same on every desktop.
    const auto [divisor, unit] = byte_scale(*total);
    QStringList ticks;
    for (int step = 0; step <= 4; ++step) {
        QString label = QLocale(QLocale::English).toString(*total * step / 4.0 / divisor, 'f', 0);
        if (step == 4) label += QLatin1Char(' ') + unit;
        ticks << label;
    }
    storage_->set_ticks(ticks);
    storage_->show();
}

// Puts the same disk and database figures into words, one row each. The rows are always the same
// six, with the dash for what is unknown, so the table does not change its height between answers.
void StatusView::render_host(const Json& disk, const Json& database, const Json& sensors)
{
    const std::optional<double> total = wire::number(disk, "total_bytes");
    const std::optional<double> used = wire::number(disk, "used_bytes");
    const std::optional<double> db_size = wire::number(database, "size_bytes");
    const auto bytes = [](const std::optional<double>& v) { return v ? fmt_bytes(Json(*v)) : DASH; };
    const QString path = wire::text_or_empty(disk, "path");
    const QString name = wire::text_or_empty(database, "name");
    QString share = DASH;
    // The share is of the used space, not of the total as in the chart: 240 of 600 used is 40%
    // here and 24% there on a total of 1000. A zero on either side gives the dash, which also
    // avoids dividing by zero.
    if (used && db_size && *used != 0 && *db_size != 0)
        share = QStringLiteral("%1% of everything used").arg(*db_size / *used * 100.0, 0, 'f', 0);
    QString sensor_text = DASH;
    // Counts chips and readings separately, as one chip can publish several sensors.
    if (!sensors.empty())
        sensor_text = QStringLiteral("%1 chips · %2 readings").arg(by_chip(sensors).size()).arg(sensors.size());
    BoardEntries rows{
        BoardRow{{"key", QStringLiteral("FILESYSTEM")}, {"value", path.isEmpty() ? DASH : path}, {"colour", WHITE}},
        BoardRow{{"key", QStringLiteral("TOTAL")},
                 {"value", total ? QStringLiteral("%1 · %2 used · %3 free").arg(bytes(total), bytes(used), bytes(wire::number(disk, "free_bytes")))
                                 : DASH},
                 {"colour", WHITE}},
        BoardRow{{"key", QStringLiteral("DATABASE")}, {"value", name.isEmpty() ? DASH : name}, {"colour", WHITE}},
        BoardRow{{"key", QStringLiteral("DB SHARE")}, {"value", share}, {"colour", WHITE}},
        BoardRow{{"key", QStringLiteral("SENSORS")}, {"value", sensor_text}, {"colour", WHITE}},
        BoardRow{{"key", QStringLiteral("DISK ALARM")},
                 {"value", QStringLiteral("%1% — client threshold, pages nobody").arg(DISK_ALARM_PCT, 0, 'f', 0)},
                 {"colour", AMBER_DIM}},
    };
    host_board_->set_rows(rows);
}

void StatusView::render_temps(const Json& sensors)
{
    // The board is emptied as well as hidden, so readings of an earlier answer do not remain in
    // its model.
    if (sensors.empty()) {
        temps_table_->hide();
        no_sensors_->show();
        temps_board_->set_rows({});
        return;
    }
    temps_table_->show();
    no_sensors_->hide();
    BoardEntries rows;
    // Each chip gets a heading band and then its sensors. The group is packed into a JSON array
    // again because hottest() takes one, here a chip's sensors and in the ribbon the full list.
    for (const auto& [chip, list] : by_chip(sensors)) {
        Json group = Json::array();
        for (const Json& s : list) group.push_back(s);
        QString stat = QStringLiteral("no reading");
        if (const std::optional<Json> hot = hottest(group)) {
            // The temperature is read without a test, so this relies on hottest() returning a
            // sensor whose celsius is a number, and nothing when the group has none.
            stat = QStringLiteral("hottest %1 °C").arg((*hot)["celsius"].get<double>(), 0, 'f', 1);
            if (const std::optional<double> high = wire::number(*hot, "high_celsius"))
                stat += QStringLiteral(" · max %1").arg(*high, 0, 'f', 0);
        }
        rows.append(SectionRow{chip.toUpper(), stat});
        for (const Json& s : list) {
            const Json* c = wire::member(s, "celsius");
            const Json* h = wire::member(s, "high_celsius");
            // Reading and max are tested apart because a sensor may report one without the other.
            // Headroom needs both: 80 minus 61.5 leaves 18.5, and a reading past its max gives a
            // negative figure.
            const bool has_reading = c && c->is_number(), has_high = h && h->is_number();
            const QVariant reading = has_reading ? QVariant(c->get<double>()) : QVariant();
            const QVariant high = has_high ? QVariant(h->get<double>()) : QVariant();
            const Json* k = wire::member(s, "critical_celsius");
            const bool over = over_limit(s);
            const QString label = wire::text_or_empty(s, "label");
            rows.append(BoardRow{{"label", label.isEmpty() ? DASH : label},
                                 {"reading", QVariantList{reading, high}},
                                 {"max", high},
                                 {"crit", k && k->is_number() ? QVariant(k->get<double>()) : QVariant()},
                                 {"headroom", has_reading && has_high ? QVariant(high.toDouble() - reading.toDouble()) : QVariant()},
                                 {"reading_colour", over ? DOWN_RED : WHITE},
                                 {"headroom_colour", over ? DOWN_RED : (has_high ? DIM_TEXT : AMBER_DIM)}});
        }
    }
    temps_board_->set_rows(rows);
}

// Works from whatever has been kept so far, nothing at all included, since the constructor calls
// it before the first request. It gives the same fifteen items in the same order in every state,
// so later answers change texts and colours and not the number of cells.
StatItems StatusView::ribbon_items() const
{
    const Ledger l = ledger_of(quota_);
    const bool blocked = !l.blocked_until.isEmpty();
    const std::optional<double> use = l.use();
    StatItems items{
        StatItem{"eodhd spent", fmt_int(l.spent), WHITE},
        StatItem{"budget", fmt_int(l.budget), DIM_TEXT},
        StatItem{"use", use ? QString::number(*use * 100.0, 'f', 0) + QLatin1Char('%') : DASH, WHITE},
        StatItem{"remaining", fmt_int(l.remaining), WHITE},
        StatItem{"reserve", fmt_int(l.reserve), DIM_TEXT},
        StatItem{"402 block", blocked ? fmt_ts(l.blocked_until) : (l.present ? QStringLiteral("none") : DASH), blocked ? DOWN_RED : UP_GREEN},
    };
    // For figures where 0 is the good value: 0 and unknown are dim, anything else is red. Unknown
    // shows the dash.
    const auto counted = [&](const char* key, std::optional<double> n) {
        items.append(StatItem{QString::fromLatin1(key), n ? fmt_int(*n) : DASH, n && *n != 0 ? DOWN_RED : DIM_TEXT});
    };
    if (jobs_) {
        const Json& list = wire::list(*jobs_, "jobs");
        int running = 0, bad = 0;
        for (const Json& j : list) {
            if (wire::text_or_empty(j, "status") == QLatin1String("running")) ++running;
            if (job_bad(j)) ++bad;
        }
        double open = 0, perm = 0, quar = 0;
        const Json& tasks = wire::object_or_empty(*jobs_, "tasks");
        for (auto it = tasks.begin(); it != tasks.end(); ++it) {
            const Json& s = it.value();
            // Open work is what may still run, so DONE and the two failed states are left out: 5
            // pending, 2 leased and 1 retry make 8.
            for (const char* k : {"PENDING", "LEASED", "RETRY"}) open += wire::number(s, k).value_or(0.0);
            perm += wire::number(s, "FAILED_PERMANENT").value_or(0.0);
            quar += wire::number(s, "QUARANTINED").value_or(0.0);
        }
        items.append(StatItem{"jobs", QStringLiteral("%1 · %2 run").arg(list.size()).arg(running), WHITE});
        counted("failed jobs", bad);
        items.append(StatItem{"tasks open", fmt_int(open), WHITE});
        counted("failed perm", perm);
        counted("quarantined", quar);
    } else {
        // The same five items as in the branch above, in the same order. An item added to one
        // branch belongs in the other too, or the cells after it would shift when the first jobs
        // answer arrives.
        items.append(StatItem{"jobs", DASH, WHITE});
        counted("failed jobs", std::nullopt);
        items.append(StatItem{"tasks open", DASH, WHITE});
        counted("failed perm", std::nullopt);
        counted("quarantined", std::nullopt);
    }
    const std::optional<int> stale = stale_count();
    if (stale) {
        const double active = wire::number(wire::object_or_empty(*freshness_, "macro"), "active").value_or(0.0);
        items.append(StatItem{"stale", QStringLiteral("%1 of %2").arg(*stale).arg(fmt_int(active)), *stale > 0 ? DOWN_RED : UP_GREEN});
    } else {
        items.append(StatItem{"stale", DASH, DIM_TEXT});
    }
    // A named object, because sys is a reference and the references taken from it are used down to
    // the end of the function; it has to live as long as they do.
    const Json empty = Json::object();
    const Json& sys = system_ ? *system_ : empty;
    const std::optional<double> fill = wire::number(wire::object_or_empty(sys, "disk"), "used_pct");
    items.append(StatItem{"disk", fmt_pct(fill ? Json(*fill) : Json()), fill && *fill >= DISK_ALARM_PCT ? DOWN_RED : WHITE});
    const Json* size = wire::member(wire::object_or_empty(sys, "database"), "size_bytes");
    items.append(StatItem{"db", size ? fmt_bytes(*size) : DASH, WHITE});
    const Json& sensors = wire::list(sys, "sensors");
    const std::optional<Json> hot = hottest(sensors);
    // Asks every sensor and not just the hottest, because limits differ: a chip at 70 with a max
    // of 65 is over, though another at 80 with a max of 100 is hotter. The cell then shows 80 in
    // red.
    bool any_over = false;
    for (const Json& s : sensors) any_over = any_over || over_limit(s);
    items.append(StatItem{"hottest", hot ? QString::number((*hot)["celsius"].get<double>(), 'f', 1) + QStringLiteral(" °C") : DASH,
                          any_over ? DOWN_RED : WHITE});
    return items;
}

// Makes the panel's one-line summary and says whether it is an alarm. It works from its arguments
// alone and takes a missing answer as unknown figures, which raise no alarm.
QPair<QString, bool> StatusView::summary_of(const std::optional<Json>& quota, const std::optional<Json>& system)
{
    const Ledger l = ledger_of(quota);
    const std::optional<double> use = l.use();
    const bool blocked = !l.blocked_until.isEmpty();
    const Json empty = Json::object();
    const Json& sys = system ? *system : empty;
    const std::optional<double> fill = wire::number(wire::object_or_empty(sys, "disk"), "used_pct");
    const Json& sensors = wire::list(sys, "sensors");
    bool any_over = false;
    for (const Json& s : sensors) any_over = any_over || over_limit(s);
    QStringList alarms;
    // A block raises the quota alarm by itself, even when use is unknown or low. The comparison is
    // with the fraction, before the multiplication by 100 further down.
    if (blocked || (use && *use >= QUOTA_ALARM_FRACTION)) alarms << QStringLiteral("quota");
    if (fill && *fill >= DISK_ALARM_PCT) alarms << QStringLiteral("disk");
    if (any_over) alarms << QStringLiteral("temp");
    // The names are listed in a fixed order, so quota and disk together give "alarm (quota,
    // disk)".
    const QString head = alarms.isEmpty() ? QStringLiteral("no alarm") : QStringLiteral("alarm (%1)").arg(alarms.join(QStringLiteral(", ")));
    const QString quota_text = use ? QString::number(*use * 100.0, 'f', 0) + QLatin1Char('%') : DASH;
    const QString disk = fill ? fmt_pct(Json(*fill), 0) : DASH;
    QString hot = DASH;
    if (const std::optional<Json> h = hottest(sensors)) {
        hot = QString::number((*h)["celsius"].get<double>(), 'f', 1) + QStringLiteral(" °C");
        // The limit is that of the hottest sensor, for example "61.5 °C of 80". It need not be the
        // sensor that raised the "temp" alarm.
        if (const std::optional<double> m = wire::number(*h, "high_celsius")) hot += QStringLiteral(" of %1").arg(*m, 0, 'f', 0);
    }
    // All four texts go in through one arg() call, so the percent signs they contain are not taken
    // for place markers.
    return {QStringLiteral("%1 — quota %2 · disk %3 · hottest %4").arg(head, quota_text, disk, hot), !alarms.isEmpty()};
}

}  // namespace functions::shell
