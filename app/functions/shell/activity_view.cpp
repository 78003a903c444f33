/*
 * Fetches usage counts for a span of days and draws them as a ribbon of totals, two bar charts and
 * a table of accounts. refresh() sends the request and hands the answer to render(), which checks
 * it, keeps it in payload_, fills the widgets and then calls updated_. A window button changes
 * days_ and reloads through the panel, while the recording switch writes a setting and refreshes
 * once that succeeds. Replies arrive later, so the callbacks hold the view through a QPointer and
 * do nothing once it is gone.
 */
#include "functions/shell/activity_view.h"

#include "core/api_client.h"
#include "core/palette.h"
#include "core/wire.h"
#include "shell/panels/panel.h"
#include "widgets/bar_chart.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/stat_ribbon.h"
#include "widgets/table_view.h"

#include <nlohmann/json.hpp>

#include <QButtonGroup>
#include <QColor>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QTableView>
#include <QVBoxLayout>

namespace functions::shell {

namespace {

// A label added here also needs a branch in window_days_of, or it is read as 30 days.
const QStringList WINDOWS{"7D", "30D", "90D", "1Y"};

// The last return serves "30D" and any unknown label alike. A year is 366 days, so it stays whole
// when it contains 29 February.
int window_days_of(const QString& label)
{
    if (label == QLatin1String("7D")) return 7;
    if (label == QLatin1String("90D")) return 90;
    if (label == QLatin1String("1Y")) return 366;
    return 30;
}

// A count that cannot be read adds nothing to a sum, so callers need no test of their own.
qint64 count_of(const Json& row, std::string_view key) { return wire::integer(row, key).value_or(0); }

}  // namespace

// The keys have to equal the field names of the served user objects, because render() copies those
// fields into the rows under their own names.
ColumnSpecs ActivityView::columns_for(bool show_group)
{
    ColumnSpecs c;
    c.append(ColumnSpec{.key = "label", .title = "Account"});
    if (show_group) c.append(ColumnSpec{.key = "group", .title = "Group"});
    c.append(ColumnSpec{.key = "opens", .title = "Opens", .align = "right"});
    c.append(ColumnSpec{.key = "days_active", .title = "Days", .align = "right"});
    c.append(ColumnSpec{.key = "top", .title = "Top"});
    c.append(ColumnSpec{.key = "last_day", .title = "Last active", .min_width = DATE_WIDTH});
    c.append(ColumnSpec{.key = "last_seen",
                        .title = "Last seen",
                        .formatter = [](const QVariant& v) { return fmt_ts_year(v.toString()); },
                        .min_width = 118});
    return c;
}

// Builds the widgets only; the figures come with refresh(). The panel is used again by later
// requests and by the table's export, so it has to outlive the view.
ActivityView::ActivityView(Panel& panel, Requester& writer, std::function<void()> updated, const Options& options,
                           QWidget* parent)
    : QWidget(parent), panel_(panel), writer_(writer), updated_(std::move(updated)), options_(options)
{
    setObjectName(QStringLiteral("usageView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto [controls, scope] = window_row(this, WINDOWS, QStringLiteral("30D"), [this](const QString& w) { window_clicked(w); });
    scope_ = scope;
    // Without this option switch_ is never created here, which is why render() tests the pointer
    // before using it.
    if (options_.instance_switch) {
        switch_ = new QCheckBox(QStringLiteral("record usage"));
        switch_->setObjectName(QStringLiteral("recordUsage"));
        switch_->setToolTip(QStringLiteral("whether this terminal records what its users open at all"));
        switch_->setChecked(true);
        // clicked comes from the user's action, not from setChecked(), so render() can set the box
        // to the served state without sending another write. With toggled, that update would
        // itself cause a PUT.
        connect(switch_, &QCheckBox::clicked, this, [this](bool on) { toggle_recording(on); });
        controls->addWidget(switch_);
    }
    layout->addLayout(controls);

    ribbon_ = new StatRibbon;
    ribbon_->setObjectName(QStringLiteral("usageRibbon"));
    layout->addWidget(ribbon_);

    daily_ = new BarChart;
    daily_->setObjectName(QStringLiteral("dailyChart"));
    daily_->setMinimumHeight(110);
    daily_->setMaximumHeight(190);
    functions_ = new HBarChart;
    functions_->setObjectName(QStringLiteral("functionsChart"));
    // The two charts side by side where the dock is wide, the functions under the days where
    // it is not, so the accounts keep their rows.
    auto* charts = new BodyRow;
    charts->addWidget(new SectionBox(QStringLiteral("Opens per day"), daily_, nullptr,
                                     {.caption = QStringLiteral("every panel opened, by UTC day")}),
                      1, Qt::AlignTop);
    charts->addWidget(new SectionBox(QStringLiteral("Functions"), functions_, nullptr,
                                     {.caption = QStringLiteral("top %1 in the window, one shared scale").arg(TOP_BARS)}),
                      1, Qt::AlignTop);
    charts->fold_below(CHARTS_SIDE_BY_SIDE);
    layout->addLayout(charts);

    accounts_ = new BoardModel(columns_for(options_.show_group), this);
    QTableView* table = make_table_view(accounts_, {.export_panel = &panel_});
    table->setObjectName(QStringLiteral("accountsTable"));
    // The stretch of 1 gives the table the height left over by the ribbon and the charts.
    layout->addWidget(new SectionBox(QStringLiteral("Accounts"), table, nullptr, {.align_left = true}), 1);

    layout->addWidget(footnote_strip(QStringLiteral(
        "functions and counts only — which symbols somebody looked at is private to that account and is shown in MY · "
        "an account with no opens but a recent LAST SEEN is signed in on a client too old to report · days are UTC")));
}

void ActivityView::refresh()
{
    // The lambdas reach panel_ through self as well, so a reply that arrives after the view is
    // destroyed touches none of its members.
    QPointer<ActivityView> self(this);
    panel_.api().get(
        panel_, options_.endpoint, {{QStringLiteral("days"), days_}},
        [self](const Json& payload) {
            if (self) self->render(payload);
        },
        [self](const ApiError& error) {
            if (self) self->panel_.on_api_error(error);
        });
}

void ActivityView::window_clicked(const QString& label)
{
    // Set before the reload, since refresh() reads days_ when it builds the request.
    days_ = window_days_of(label);
    panel_.reload();
}

void ActivityView::toggle_recording(bool checked)
{
    QPointer<ActivityView> self(this);
    // The write is issued under writer_, whereas the reads go under panel_. On success the figures
    // are fetched again, so the scope line shows the setting as the server reports it.
    panel_.api().put(
        writer_, QStringLiteral("/v1/admin/settings"), Json{{"activity_enabled", checked}},
        [self](const Json&) {
            if (self) self->refresh();
        },
        [self](const ApiError& error) {
            if (self) self->panel_.on_api_error(error);
        });
}

void ActivityView::render(const Json& answer)
{
    // Counts are numbers; anything else is not an answer this view can draw.
    bool sound = answer.is_object();
    // A missing or null count passes, but one that is text, such as "12", rejects the whole
    // answer, even if every other row is good.
    for (const char* list : {"users", "daily", "functions"})
        for (const Json& row : wire::list(answer, list)) {
            const Json* opens = wire::member(row, "opens");
            sound = sound && (!opens || opens->is_null() || opens->is_number());
        }
    // Returning here leaves the previous figures on display and payload_ unchanged, and updated_
    // is not called.
    if (!sound) {
        panel_.show_status(QStringLiteral("usage: malformed answer"), true);
        return;
    }
    // Stored before the lists are taken from it, so the references below read the kept copy;
    // payload_ must not be reassigned while they are in use.
    payload_ = answer.is_object() ? answer : Json::object();
    const Json& users = wire::list(payload_, "users");
    const Json& daily = wire::list(payload_, "daily");
    const Json& functions = wire::list(payload_, "functions");
    const Json& active = wire::object_or_empty(payload_, "active");
    const Json& group = wire::object_or_empty(payload_, "group");
    const bool enabled = wire::boolean(payload_, "enabled").value_or(true);

    QString scope = group.empty() ? QStringLiteral("every account on this terminal") : wire::text_or_empty(group, "name");
    const QString since = wire::text_or_empty(payload_, "since");
    scope += QStringLiteral(" · since ") + (since.isEmpty() ? QStringLiteral("—") : since);
    if (!enabled) scope += QStringLiteral(" · recording is switched off — nothing new is counted");
    scope_->setText(scope);
    // While the box has the keyboard focus its state is left alone, so a reload does not change it
    // under the user's hands.
    if (switch_ && !switch_->hasFocus()) switch_->setChecked(enabled);

    qint64 opens = 0;
    // The total is summed over the accounts, not over the days, so it agrees with the table below.
    for (const Json& u : users) opens += count_of(u, "opens");
    QString busiest = QStringLiteral("—");
    // Starting at -1 lets a day with 0 opens be named when no day is busier. The strict comparison
    // keeps the first of equal days: with 4, 9, 9 the second entry wins.
    qint64 best = -1;
    for (const Json& d : daily) {
        const qint64 n = count_of(d, "opens");
        if (n > best) {
            best = n;
            busiest = wire::text_or_empty(d, "day") + QStringLiteral(" · ") + QString::number(n);
        }
    }
    // The served count is preferred, since the list may hold fewer functions than were used; its
    // length is the fallback.
    const qint64 function_count = wire::integer(payload_, "function_count").value_or(qint64(functions.size()));
    const qint64 days = wire::integer(payload_, "days").value_or(days_);
    // A blank between thousands: 1 234.
    QString total = QString::number(opens);
    // Works from the right, so an insertion does not shift the positions still to come: 1234567
    // becomes 1234 567 at i = 4, then 1 234 567 at i = 1. Three digits or fewer get no blank.
    for (int i = int(total.size()) - 3; i > 0; i -= 3) total.insert(i, QLatin1Char(' '));
    ribbon_->set_items({{QStringLiteral("Accounts"), QString::number(users.size())},
                        {QStringLiteral("Active today"), QString::number(count_of(active, "today"))},
                        {QStringLiteral("Active 7d"), QString::number(count_of(active, "d7"))},
                        {QStringLiteral("Active 30d"), QString::number(count_of(active, "d30"))},
                        {QStringLiteral("Opens"), total},
                        {QStringLiteral("Functions"), QString::number(function_count)},
                        {QStringLiteral("Window"), QStringLiteral("%1 d").arg(days)},
                        {QStringLiteral("Busiest day"), busiest}});

    std::vector<std::optional<double>> bars;
    QStringList labels;
    // Keeps the last MAX_BARS entries. The size is compared first because the subtraction is
    // unsigned and would wrap to a huge index on a shorter list.
    const std::size_t first = daily.size() > std::size_t(MAX_BARS) ? daily.size() - MAX_BARS : 0;
    for (std::size_t i = first; i < daily.size(); ++i) {
        bars.push_back(double(count_of(daily[i], "opens")));
        // Drops the year and its dash from a YYYY-MM-DD day; a text of five characters or fewer
        // becomes an empty label.
        labels << wire::text_or_empty(daily[i], "day").mid(5);
    }
    // Every day keeps its bar; only about a dozen keep their MM-DD, so none overlaps another.
    const int step = std::max<int>(1, int((labels.size() + DAY_LABELS - 1) / DAY_LABELS));
    // Counts back from the end, so the latest bar keeps its label. If DAY_LABELS were 12, 30 days
    // would give a step of 3 and leave labels at 29, 26 and so on down to 2. Labels are blanked,
    // not removed, to stay paired with the bars.
    for (int i = 0; i < labels.size(); ++i)
        if ((labels.size() - 1 - i) % step != 0) labels[i].clear();
    daily_->set_bars(bars, labels);

    std::vector<HBar> rows;
    qint64 peak = 0;
    const std::size_t shown = std::min(functions.size(), std::size_t(TOP_BARS));
    // The peak must be known before the first bar is built, hence a loop of its own. It covers
    // only the functions shown, taken in served order.
    for (std::size_t i = 0; i < shown; ++i) peak = std::max(peak, count_of(functions[i], "opens"));
    for (std::size_t i = 0; i < shown; ++i) {
        const Json& f = functions[i];
        const qint64 n = count_of(f, "opens");
        // With a peak of 40, a function with 10 opens gets a fraction of 0.25; a peak of 0 gives
        // empty bars instead of a division by zero. The percent slot carries the number of
        // accounts, not a share.
        rows.push_back(HBar{.label = wire::text_or_empty(f, "mnemonic"),
                            .value = QString::number(n),
                            .percent = QStringLiteral("%1 acct").arg(count_of(f, "users")),
                            .fraction = peak > 0 ? double(n) / double(peak) : 0.0,
                            .colour = QColor(),
                            .value_colour = QString()});
    }
    functions_->set_bars(rows);

    BoardEntries entries;
    for (const Json& u : users) {
        if (!u.is_object()) continue;
        QVariantMap row;
        for (auto it = u.begin(); it != u.end(); ++it) {
            const Json& v = it.value();
            const QString key = QString::fromStdString(it.key());
            // Integers are tested first because is_number() is true for them too, and they would
            // otherwise become doubles. Nulls, arrays and nested objects match no branch, so the
            // row simply lacks that key.
            if (v.is_number_integer()) row.insert(key, qlonglong(v.get<qint64>()));
            else if (v.is_number()) row.insert(key, v.get<double>());
            else if (v.is_string()) row.insert(key, QString::fromStdString(v.get<std::string>()));
            else if (v.is_boolean()) row.insert(key, v.get<bool>());
        }
        entries.append(BoardRow(row));
    }
    accounts_->set_rows(entries);
    // Called last, when payload_ and the widgets already hold the new answer. The function passed
    // to the constructor must be callable, since an empty std::function throws here.
    updated_();
}

}  // namespace functions::shell
