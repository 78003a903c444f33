/*
 * Shows what the data providers were charged, drawn from one answer of the costs endpoint. refresh
 * asks for the chosen window and provider, and _arrived drops outdated or malformed answers, keeps
 * the payload and has everything redrawn. The row and pair builders work only from the JSON handed
 * to them, while the _render methods put their results into the widgets. The profile buttons
 * redraw the chart from the kept payload without a new request, whereas a change of window or
 * provider reloads.
 */
#include "functions/shell/cost_panel.h"

#include "core/api_client.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "core/wire.h"
#include "functions/shell/own_data_format.h"
#include "widgets/bar_chart.h"
#include "widgets/board_model.h"
#include "widgets/in_place.h"
#include "widgets/look.h"
#include "widgets/rail_scroll.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"

#include <nlohmann/json.hpp>

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace functions::shell {

namespace {

BoardEntries entries(const QList<BoardRow>& rows) { return BoardEntries(rows.begin(), rows.end()); }

inline const QString DASH = QStringLiteral("\u2014");
constexpr int RAIL_WIDTH = 310;
// The first value of each pair is the item data that refresh sends as "days"; the text is only the
// label. The constructor preselects a window by its position in this list, so a new entry ahead of
// it shifts the default.
const QList<QPair<int, QString>> WINDOWS{{7, QStringLiteral("7-day window")},
                                         {30, QStringLiteral("30-day window")},
                                         {90, QStringLiteral("90-day window")},
                                         {365, QStringLiteral("1-year window")}};
const QStringList PROFILES{QStringLiteral("DAILY"), QStringLiteral("HOURLY")};

QVariant muted(const QVariant&) { return MUTED; }
// Recognises a marked symbol by the trailing asterisk that symbol_row adds to the cell text, so
// the two must change together.
QVariant symbol_fg(const QVariant& raw) { return raw.toString().endsWith(QLatin1Char('*')) ? AMBER_DIM : WHITE; }
QString int_cell(const QVariant& raw) { return fmt_int(raw.isNull() ? WireValue() : WireValue(raw.toDouble())); }

QString int_text(const Json& parent, const char* key)
{
    const Json* v = wire::member(parent, key);
    return v ? fmt_int(*v) : fmt_int(WireValue());
}

// The stamp's clock time in UTC (HH:MM), whatever offset it was written in; text that does
// not read as a stamp gives its characters 12 to 16.
QString utc_clock(const QString& stamp)
{
    const QDateTime at = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    // A stamp of 2024-05-01T01:30:00+02:00 gives "23:30", the UTC time on the day before. The date
    // is not shown, so the change of day is not visible in the result.
    return at.isValid() ? at.toUTC().toString(QStringLiteral("HH:mm")) : stamp.mid(11, 5);
}

QString unit_text(const Json& family)
{
    const std::optional<double> u = wire::number(family, "unit_cost");
    // Six significant digits without trailing zeros: 1 prints as "1", 100 as "100" and 2.3333333
    // as "2.33333".
    return u ? QString::number(*u, 'g', 6) : DASH;
}

}  // namespace

QString CostPanel::plural(qint64 count, const QString& noun)
{
    // Only appends an "s", so it suits regular nouns: 1 gives "1 day", while 0 gives "0 days".
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? noun : noun + QLatin1Char('s'));
}

CostPanel::CostPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    frame_ = begin_panel(this, QStringLiteral("COST — Provider Burn"));
    window_ = new QComboBox;
    window_->setObjectName(QStringLiteral("costWindow"));
    for (const auto& w : WINDOWS) window_->addItem(w.second, w.first);
    // The default of 30 days is set before the signal is connected, so building the panel does not
    // start a reload.
    window_->setCurrentIndex(1);
    connect(window_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    provider_ = new QComboBox;
    provider_->setObjectName(QStringLiteral("costProvider"));
    provider_->setMinimumWidth(110);
    // activated fires only for a choice made by the user, unlike currentIndexChanged, so filling
    // the box from an answer does not send another request.
    connect(provider_, &QComboBox::activated, this, [this] {
        if (!provider_->currentText().isEmpty()) reload();
    });
    frame_.toolbar->addWidget(window_);
    frame_.toolbar->addWidget(provider_);
    auto [group, buttons] = make_button_group(this, PROFILES, {.checked = QStringLiteral("DAILY"), .keep_text = true});
    for (ElidedButton* b : buttons) {
        b->setObjectName(QStringLiteral("profile") + b->text());
        frame_.toolbar->addWidget(b);
    }
    connect(group, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        // Both profiles come with every answer, so switching needs only a redraw. The button's
        // text is the stored value, and _render_chart compares it with "HOURLY".
        profile_ = b->text();
        _render_chart();
    });

    ColumnSpec provider_col{.key = QStringLiteral("provider"), .title = QStringLiteral("Provider")};
    provider_col.foreground = muted;
    ColumnSpec share{.key = QStringLiteral("share"), .title = QStringLiteral("Share"), .align = QStringLiteral("right")};
    share.formatter = [](const QVariant& raw) -> QString {
        // A family without a share shows a dash; without this test the null would be formatted as
        // 0.
        return raw.isNull() ? DASH : fmt_pct(WireValue(raw.toDouble()), 1);
    };
    families_ = new BoardModel({provider_col,
                                ColumnSpec{.key = QStringLiteral("family"), .title = QStringLiteral("Endpoint family"),
                                           .min_width = 150},
                                ColumnSpec{.key = QStringLiteral("calls"), .title = QStringLiteral("Calls"),
                                           .align = QStringLiteral("right"), .formatter = int_cell},
                                ColumnSpec{.key = QStringLiteral("unit"), .title = QStringLiteral("Unit"),
                                           .align = QStringLiteral("right")},
                                ColumnSpec{.key = QStringLiteral("cost"), .title = QStringLiteral("Units"),
                                           .align = QStringLiteral("right"), .formatter = int_cell},
                                share},
                               this);
    // Every block is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    // Board half: the burn profile over the family board.
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("costSplitter"));
    splitter->addWidget(section_box(QStringLiteral("Burn profile"), splitter, [this](QWidget* box) {
        auto* chart_host = new QWidget(box);
        auto* chart_layout = new QVBoxLayout(chart_host);
        chart_layout->setContentsMargins(0, 0, 0, 0);
        chart_layout->setSpacing(4);
        chart_ = new BarChart(chart_host);
        chart_->setObjectName(QStringLiteral("burnChart"));
        note_ = new ElidedLabel(chart_host);
        note_->setObjectName(QStringLiteral("burnNote"));
        set_tone(note_, TONE_CAPTION);
        chart_layout->addWidget(chart_, 1);
        chart_layout->addWidget(note_);
        return chart_host;
    }));
    splitter->addWidget(section_box(QStringLiteral("By endpoint family"), splitter, [this](QWidget* box) {
        auto* host = new QWidget(box);
        auto* layout = new QHBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        QTableView* family_table = make_table_view(families_, {.export_panel = this, .parent = host});
        family_table->setObjectName(QStringLiteral("familyTable"));
        // Column 5 is the share, counted from 0 in the list given to families_. Adding or moving a
        // column before it means changing this index as well.
        family_table->setItemDelegateForColumn(5, new ValueBarDelegate(family_table));
        layout->addWidget(family_table, 0, Qt::AlignLeft);
        return host;
    }));
    // The factors divide space gained or lost on resizing, 2 to the chart and 3 to the board,
    // while the sizes below set the starting split.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({360, 440});
    frame_.add_board(splitter, 2);

    // Rail: today and the window side by side, the sweep, the costliest symbols.
    RailScroll* rail_area = frame_.add_rail_area();
    auto* rail = new QWidget(rail_area->viewport());
    auto [today_box, today_pairs_] = kv_box(QStringLiteral("Today"), 6, rail);
    auto [window_box, window_pairs_] = kv_box(QStringLiteral("Window"), 5, rail);
    auto [sweep_box, sweep_pairs_] = kv_box(QStringLiteral("Nightly sweep"), 4, rail);
    // A structured binding can only declare new names, so the blocks are unpacked into locals
    // first and then copied into the members that _render fills.
    today_ = today_pairs_;
    window_block_ = window_pairs_;
    sweep_ = sweep_pairs_;
    ColumnSpec symbol{.key = QStringLiteral("symbol"), .title = QStringLiteral("Symbol")};
    symbol.foreground = symbol_fg;
    // Takes the hover text from the row's "tip" entry, which symbol_row fills for every symbol and
    // which has no column of its own.
    symbol.tooltip_key = QStringLiteral("tip");
    symbols_ = new BoardModel({symbol, ColumnSpec{.key = QStringLiteral("cost"), .title = QStringLiteral("Units"),
                                                  .align = QStringLiteral("right"), .formatter = int_cell}},
                              this);
    auto* rail_layout = new QVBoxLayout(rail);
    rail_layout->setContentsMargins(0, 0, 0, 0);
    rail_layout->setSpacing(12);
    // Today and the window stack: side by side they would squeeze the rail's figures.
    rail_layout->addWidget(today_box);
    rail_layout->addWidget(window_box);
    rail_layout->addWidget(sweep_box);
    rail_layout->addWidget(side_block(QStringLiteral("Costliest symbols"), rail, [this](QWidget* host) {
        QTableView* symbol_table = make_table_view(symbols_, {.export_panel = this, .fit_height = true, .parent = host});
        symbol_table->setObjectName(QStringLiteral("symbolTable"));
        // Column 1 is the units figure; the index follows the two columns given to symbols_ above.
        symbol_table->setItemDelegateForColumn(1, new ValueBarDelegate(symbol_table));
        return QList<QWidget*>{symbol_table};
    }));
    rail_layout->addStretch(1);
    rail->setMinimumWidth(RAIL_WIDTH);
    rail_area->set_content(rail);
    frame_.fold_below(820);

    status_ = end_panel(frame_, QStringLiteral(
        "read-time aggregation over the call ledger — *no provider quota is spent looking at what provider quota was "
        "spent* · **the ledger's `endpoint` column is a URL path, not an endpoint**: the vendor puts the security in it, "
        "so grouping raw returns one row per security (69,971 of them live) and the board folds them into families, "
        "with the raw count in the rail so the fold is visible · *a call is not a unit*: one bulk-EOD call costs 100 "
        "and returns a whole venue, one FRED series costs 1, which is why Calls and Units are two columns and Unit is "
        "the ratio · **exhaustion is a time of day, not a date** — the budget resets at midnight GMT, so the rail serves "
        "today's pace, the projection at that pace, and a UTC clock time only when that pace would actually cross the "
        "budget · *the daily chart carries no budget line*: the budget is a runtime setting and not a stored fact, so a "
        "past day cannot be judged by today's ceiling — the live archive holds a day at 150,952 against a 100,000 "
        "budget · the sweep rail counts what a bulk file brought and what it discarded, and the discarded share is the "
        "size of the universe this desk does not track, not a defect · *a symbol marked `*` did not spend what it is "
        "charged*: the delayed-quote endpoint takes a list of names, costs one unit each and records only the first, "
        "so a watchlist poll bills its whole batch to whichever line leads it · Ctrl+E exports the family board"));
}

QAbstractItemModel* CostPanel::main_model() const { return families_; }

void CostPanel::refresh()
{
    show_status(QStringLiteral("loading…"));
    QueryParams params{{QStringLiteral("days"), window_->currentData().toInt()}};
    // The box is empty until the first answer has filled it, so the first request leaves the
    // provider out, and _sync_providers then selects the one the answer names.
    if (!provider_->currentText().isEmpty()) params.append({QStringLiteral("provider"), provider_->currentText()});
    // The generation is copied at sending time, so that _arrived can tell whether a newer request
    // has replaced this one while it was under way.
    const int asked = generation();
    api().get(*this, QStringLiteral("/v1/admin/costs"), params, [this, asked](const Json& p) { _arrived(p, asked); },
              [this](const ApiError& e) { on_api_error(e); });
}

void CostPanel::_arrived(const Json& payload, int asked)
{
    // Has to come before anything else: a slow answer for the old window would otherwise overwrite
    // the figures, or the status line, of the newer one.
    if (asked != generation()) return;
    // Checked before payload_ is replaced, so a malformed answer changes the status line only and
    // the last good figures stay on the panel.
    if (own_wrong_types(payload, {{"days", 'n'}, {"families", 'l'}, {"totals.cost", 'n'}, {"today.spent", 'n'}})) {
        show_status(QStringLiteral("COST: malformed answer"), true);
        return;
    }
    // Keeps a copy, because the chart is redrawn from it long after this callback's reference has
    // ended. Anything that is not an object becomes an empty one, so later reads by key still have
    // an object to look in.
    payload_ = std::make_shared<Json>(payload.is_object() ? payload : Json::object());
    _sync_providers();
    _render();
}

void CostPanel::_sync_providers()
{
    // The set removes duplicates and sorts the names, so the box keeps a steady order however the
    // families are arranged in the answer.
    std::set<QString> seen;
    for (const Json& f : wire::list((*payload_), "families"))
        if (const std::optional<QString> p = wire::text(f, "provider")) seen.insert(*p);
    QStringList wanted(seen.begin(), seen.end());
    const QString current = wire::text_or_empty((*payload_), "provider");
    // The provider the answer is for may have no family in this window. It is put first in that
    // case, so the box can still show what the figures belong to.
    if (!current.isEmpty() && !wanted.contains(current)) wanted.prepend(current);
    QStringList shown;
    for (int i = 0; i < provider_->count(); ++i) shown << provider_->itemText(i);
    // With the same names in the same order the box is left alone, selection included, and not
    // rebuilt on each reload.
    if (shown == wanted) return;
    // clear and addItems both move the current index; the blocker keeps those passing states from
    // reaching listeners until the right entry is selected.
    const QSignalBlocker quiet(provider_);
    provider_->clear();
    provider_->addItems(wanted);
    if (const int at = int(wanted.indexOf(current)); at >= 0) provider_->setCurrentIndex(at);
}

// Missing numbers become empty variants and not 0, which lets the column formatters tell "not
// reported" from "none". Calls, units and share stay numeric and are formatted by their columns,
// while the unit cost is already finished text.
QList<BoardRow> CostPanel::board_rows(const Json& payload)
{
    QList<BoardRow> rows;
    for (const Json& f : wire::list(payload, "families")) {
        rows << BoardRow{{QStringLiteral("provider"), wire::text_or_empty(f, "provider")},
                         {QStringLiteral("family"), wire::text_or_empty(f, "family")},
                         {QStringLiteral("calls"), wire::number(f, "calls") ? QVariant(*wire::number(f, "calls")) : QVariant()},
                         {QStringLiteral("unit"), unit_text(f)},
                         {QStringLiteral("cost"), wire::number(f, "cost") ? QVariant(*wire::number(f, "cost")) : QVariant()},
                         {QStringLiteral("share"), wire::number(f, "share") ? QVariant(*wire::number(f, "share")) : QVariant()},
                         {QStringLiteral("command"), QString()}};
    }
    return rows;
}

BoardRow CostPanel::symbol_row(const Json& s)
{
    const double batched = wire::number(s, "batched").value_or(0.0);
    const double cost = wire::number(s, "cost").value_or(0.0);
    // The asterisk needs more than half of the units to be batched: with a cost of 100, 60 batched
    // units mark the symbol and 50 do not.
    const bool marked = batched != 0 && batched > cost / 2.0;
    // The tip follows a looser rule than the mark: 30 batched units out of 100 add no asterisk,
    // but the hover text still states them.
    const QString tip = batched != 0
                            ? QStringLiteral("%1 of %2 units came from batched quote calls this name only led — the "
                                             "endpoint takes a list and records its first symbol")
                                  .arg(fmt_int(WireValue(batched)), fmt_int(WireValue(cost)))
                            : QStringLiteral("every unit here was spent on this name");
    return BoardRow{{QStringLiteral("symbol"), wire::text_or_empty(s, "symbol") + (marked ? QStringLiteral("*") : QString())},
                    {QStringLiteral("cost"), cost},
                    {QStringLiteral("tip"), tip}};
}

KvEntries CostPanel::today_pairs(const Json& today)
{
    const std::optional<double> spent = wire::number(today, "spent");
    const std::optional<double> budget = wire::number(today, "budget");
    const QString rate = wire::number_text(today, "rate_per_hour");
    const std::optional<double> rate_n = wire::number(today, "rate_per_hour");
    const QString hits = wire::text_or_empty(today, "exhausts_at");
    // Six entries, the number the "Today" block was created with in the constructor. The window
    // and sweep builders match their own blocks of five and four in the same way, so a new line
    // means changing both places.
    return {
        {QStringLiteral("Spent"), int_text(today, "spent"), spent && budget && *spent > *budget ? AMBER : WHITE},
        {QStringLiteral("Budget"), budget && *budget != 0 ? fmt_int(WireValue(*budget)) : DASH, MUTED},
        {QStringLiteral("Left"), wire::member(today, "remaining") ? int_text(today, "remaining") : DASH, MUTED},
        {QStringLiteral("Per hour"), rate.isEmpty() || (rate_n && *rate_n == 0) ? DASH : rate, MUTED},
        {QStringLiteral("At this pace"), wire::member(today, "projected") ? int_text(today, "projected") : DASH, MUTED},
        {QStringLiteral("Budget hit"), hits.isEmpty() ? QStringLiteral("not today") : utc_clock(hits) + QStringLiteral(" UTC"),
         hits.isEmpty() ? MUTED : AMBER},
    };
}

KvEntries CostPanel::window_pairs(const Json& p)
{
    const Json& totals = wire::object_or_empty(p, "totals");
    const QString days = wire::number_text(p, "days");
    // Keeps the first ten characters, the date part of an ISO stamp.
    const QString from = wire::text_or_empty(p, "ledger_from").left(10);
    return {
        {QStringLiteral("Days"), days.isEmpty() ? DASH : days, WHITE},
        {QStringLiteral("Ledger from"), from.isEmpty() ? DASH : from, MUTED},
        {QStringLiteral("Calls"), int_text(totals, "calls"), MUTED},
        {QStringLiteral("Units"), int_text(totals, "cost"), MUTED},
        {QStringLiteral("Paths → families"),
         QStringLiteral("%1 → %2").arg(fmt_int(WireValue(wire::number(p, "endpoints_raw").value_or(0.0))))
             .arg(wire::integer(totals, "families").value_or(0)),
         MUTED},
    };
}

KvEntries CostPanel::sweep_pairs(const Json& sweep)
{
    const std::optional<double> share = wire::number(sweep, "unmatched_share");
    return {
        {QStringLiteral("EOD rows kept"), int_text(sweep, "eod_rows"), WHITE},
        {QStringLiteral("Rows discarded"), int_text(sweep, "unmatched"), MUTED},
        {QStringLiteral("Discarded"), share ? fmt_pct(WireValue(*share), 1) : DASH, share && *share > 0.5 ? AMBER : MUTED},
        {QStringLiteral("Venue-days"), qint64(wire::list(sweep, "daily").size()), MUTED},
    };
}

QString CostPanel::summary(const Json& p)
{
    const Json& totals = wire::object_or_empty(p, "totals");
    // A missing total counts as 0 and ends here too, so the sentence below is built only when
    // there is spend to describe.
    if (wire::number(totals, "cost").value_or(0.0) == 0) return QStringLiteral("no provider calls in this window");
    const Json& families = wire::list(p, "families");
    // Nothing here sorts the families: the status line names whichever comes first, so it depends
    // on the server listing the costliest one first. An empty list gives an empty object, and the
    // name becomes a dash.
    const Json& first = families.empty() ? wire::empty_object() : families[0];
    const QString family = wire::text_or_empty(first, "family");
    const Json* share = wire::member(first, "share");
    // All four values go into one arg call, which fills the places in a single pass. Chained calls
    // would scan inserted text again, and a "%" followed by a digit in a family name would be
    // taken for a place marker.
    return QStringLiteral("%1 is %2 of the burn · %3 families over %4")
        .arg(family.isEmpty() ? DASH : family, share ? fmt_pct(*share, 0) : fmt_pct(WireValue(), 0),
             wire::number_text(totals, "families").isEmpty() ? DASH : wire::number_text(totals, "families"),
             plural(wire::integer(totals, "providers").value_or(0), QStringLiteral("provider")));
}

void CostPanel::_render()
{
    families_->set_rows(entries(board_rows((*payload_))));
    QList<BoardRow> symbols;
    for (const Json& s : wire::list((*payload_), "symbols")) {
        // Takes the first SYMBOL_ROWS symbols in the order of the answer, without ranking them
        // here.
        if (symbols.size() >= SYMBOL_ROWS) break;
        symbols << symbol_row(s);
    }
    symbols_->set_rows(entries(symbols));
    fill_kv(today_, today_pairs(wire::object_or_empty((*payload_), "today")));
    fill_kv(window_block_, window_pairs((*payload_)));
    fill_kv(sweep_, sweep_pairs(wire::object_or_empty((*payload_), "sweep")));
    _render_chart();
    // Comes last and replaces the "loading…" that refresh wrote, so the summary appears once every
    // block has been filled.
    show_status(summary((*payload_)));
}

// Draws from payload_ and profile_ alone, which is why both a new answer and a click on a profile
// button can call it.
void CostPanel::_render_chart()
{
    // Clearing comes first because set_bars is skipped for an empty list; without it the previous
    // profile's bars would stay.
    chart_->clear_bars();
    std::vector<std::optional<double>> values;
    QStringList labels;
    if (profile_ == QLatin1String("HOURLY")) {
        for (const Json& h : wire::list((*payload_), "hourly")) {
            // An hour without a figure still adds an empty entry, so values and labels keep the
            // same length and each label stays with its own bar.
            values.push_back(wire::number(h, "cost"));
            // Padded to two digits, so hour 7 reads "07".
            labels << QStringLiteral("%1").arg(wire::integer(h, "hour").value_or(0), 2, 10, QLatin1Char('0'));
        }
        const QString provider = wire::text_or_empty((*payload_), "provider");
        note_->setText(QStringLiteral("%1 · units by hour of the UTC day over the window — the quota resets at 00:00 "
                                      "GMT, so this is the shape of one budget day")
                           .arg(provider.isEmpty() ? DASH : provider));
    } else {
        const Json& daily = wire::list((*payload_), "daily");
        for (const Json& d : daily) {
            values.push_back(wire::number(d, "cost"));
            // Drops the year and its hyphen: "2024-05-01" becomes "05-01".
            labels << wire::text_or_empty(d, "date").mid(5);
        }
        note_->setText(QStringLiteral("%1 with spend · units per quota day, every provider — no budget line, because "
                                      "the budget is a setting and not a stored fact")
                           .arg(plural(qint64(daily.size()), QStringLiteral("day"))));
    }
    // Rounds the count divided by 12 upwards, so at most twelve labels are kept: 7 bars give a
    // step of 1, 24 give 2, 30 give 3 and 365 give 31. The lower bound of 1 covers an empty list,
    // where the division gives 0.
    const qsizetype step = std::max<qsizetype>(1, (labels.size() + 11) / 12);
    // Unwanted labels are blanked and not removed, since the chart pairs labels with bars by
    // position.
    for (qsizetype i = 0; i < labels.size(); ++i)
        if (i % step != 0) labels[i].clear();
    if (!values.empty()) chart_->set_bars(values, labels);
}

}  // namespace functions::shell
