/*
 * Shows a user their own usage of the terminal: activity totals and streaks, a bar chart of daily
 * opens, the functions used most, and tables of functions and symbols. The constructor builds
 * every widget once with zero or empty content, and later answers only refill those widgets. A
 * refresh asks the activity endpoint for the chosen number of days and hands the answer to the
 * render step, which checks it, keeps it and fills the stats, charts and tables from that one
 * copy. Clicking a window button changes the day count and reloads. The status line goes from
 * loading to an error text or a summary of the answer.
 */
#include "functions/shell/my_panel.h"

#include "core/api_client.h"
#include "core/wire.h"
#include "functions/shell/own_data_format.h"
#include "widgets/bar_chart.h"
#include "widgets/board_model.h"
#include "widgets/in_place.h"
#include "widgets/table_view.h"

#include <nlohmann/json.hpp>

#include <QButtonGroup>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace functions::shell {

namespace {

BoardEntries entries(const QList<BoardRow>& rows) { return BoardEntries(rows.begin(), rows.end()); }

inline const QString DASH = QStringLiteral("\u2014");
// Button label and the day count sent to the server. The label is also the lookup key when a
// button is clicked, so each label must be unique.
const QList<QPair<QString, int>> WINDOWS{{QStringLiteral("30D"), 30}, {QStringLiteral("90D"), 90}, {QStringLiteral("1Y"), 366}};

// Adapts own_day to the formatter signature of a table column, which passes the raw cell value as
// a QVariant.
QString day_cell(const QVariant& raw) { return own_day(raw.toString()); }

QString grouped(const Json& parent, const char* key) { return own_thousands(wire::member(parent, key)); }

// A field that yields no integer counts as 0, so a partial answer still fills its cells.
qint64 whole(const Json& parent, const char* key) { return wire::integer(parent, key).value_or(0); }

}  // namespace

MyPanel::MyPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    frame_ = begin_panel(this, QStringLiteral("MY — your usage"));
    QStringList labels;
    for (const auto& w : WINDOWS) labels << w.first;
    // The checked button sets only what is shown as chosen. The constructor does not assign days_,
    // so its initial value has to agree with this label. The text is kept because the click
    // handler finds the window by it.
    auto [group, buttons] = make_button_group(this, labels, {.checked = QStringLiteral("90D"), .keep_text = true});
    for (ElidedButton* b : buttons) {
        b->setObjectName(QStringLiteral("window") + b->text());
        frame_.toolbar->addWidget(b);
    }
    connect(group, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) { _window_clicked(b->text()); });
    frame_.toolbar->addWidget(reload_button(this));
    // The same eight labels, in the same order, are passed again by _render. A stat added or
    // renamed here has to change there too.
    frame_.set_stats({{QStringLiteral("Days active"), 0}, {QStringLiteral("Streak"), QStringLiteral("0 d")},
                      {QStringLiteral("Best streak"), QStringLiteral("0 d")}, {QStringLiteral("Opens"), 0},
                      {QStringLiteral("Today"), 0}, {QStringLiteral("Last 7d"), 0}, {QStringLiteral("Functions"), 0},
                      {QStringLiteral("Symbols"), 0}});

    // Every block is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    auto* board = new QWidget(this);
    board_ = board;
    auto* column = new QVBoxLayout(board);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    frame_.add_board(board, 1);
    column->addWidget(section_box(QStringLiteral("Opens per day"), board, [this](QWidget* box) {
        daily_ = new BarChart(box);
        daily_->setObjectName(QStringLiteral("dailyChart"));
        daily_->setMinimumHeight(140);
        daily_->setMaximumHeight(240);
        return daily_;
    }, {.caption = QStringLiteral("panels you opened, by UTC day")}));
    column->addWidget(section_box(QStringLiteral("Most used"), board, [this](QWidget* box) {
        top_ = new HBarChart(box);
        top_->setObjectName(QStringLiteral("mostUsed"));
        return top_;
    }, {.caption = QStringLiteral("your top %1 functions, all time, one shared scale").arg(TOP_BARS)}));
    // The model is created before its section because the builder passed to section_box hands
    // functions_ to the table. It is owned by the panel, not by the table that displays it.
    functions_ = new BoardModel({ColumnSpec{.key = QStringLiteral("mnemonic"), .title = QStringLiteral("Function")},
                                 ColumnSpec{.key = QStringLiteral("opens"), .title = QStringLiteral("Opens"),
                                            .align = QStringLiteral("right")},
                                 ColumnSpec{.key = QStringLiteral("last_day"), .title = QStringLiteral("Last used"),
                                            .min_width = DATE_WIDTH}},
                                this);
    // The stretch of 1 gives spare height to this table; the two chart sections above are added
    // without one.
    column->addWidget(section_box(QStringLiteral("Functions"), board, [this](QWidget* box) {
        QTableView* function_table = make_table_view(functions_, {.export_panel = this, .parent = box});
        function_table->setObjectName(QStringLiteral("functionsTable"));
        return function_table;
    }, {.align_left = true}), 1);

    symbols_ = new BoardModel({ColumnSpec{.key = QStringLiteral("symbol"), .title = QStringLiteral("Symbol")},
                               ColumnSpec{.key = QStringLiteral("opens"), .title = QStringLiteral("Opens"),
                                          .align = QStringLiteral("right")},
                               ColumnSpec{.key = QStringLiteral("first_seen"), .title = QStringLiteral("Following since"),
                                          .formatter = day_cell, .min_width = DATE_WIDTH},
                               ColumnSpec{.key = QStringLiteral("last_seen"), .title = QStringLiteral("Last opened"),
                                          .formatter = day_cell, .min_width = DATE_WIDTH}},
                              this);
    // The rail's content is created inside the viewport for the reason given above for the blocks,
    // and is handed over with set_content only once it is filled.
    RailScroll* rail_area = frame_.add_rail_area();
    auto* rail = new QWidget(rail_area->viewport());
    auto* rail_layout = new QVBoxLayout(rail);
    rail_layout->setContentsMargins(0, 0, 0, 0);
    // Both boxes are made with four pairs, matching the four entries that _render passes to each
    // fill_kv call.
    rail_layout->addWidget(block_row(rail, [this](QWidget* row) {
        auto [streak_box, streak_pairs] = kv_box(QStringLiteral("Streaks"), 4, row);
        auto [total_box, total_pairs] = kv_box(QStringLiteral("Totals"), 4, row);
        streaks_ = streak_pairs;
        totals_ = total_pairs;
        return QList<QWidget*>{streak_box, total_box};
    }));
    rail_layout->addWidget(side_block(QStringLiteral("Symbols you follow"), rail, [this](QWidget* host) {
        QTableView* symbol_table = make_table_view(symbols_, {.export_panel = this, .fit_height = true, .parent = host});
        symbol_table->setObjectName(QStringLiteral("symbolsTable"));
        return QList<QWidget*>{symbol_table};
    }));
    // Takes up the height left under the symbols table, so the rail's blocks stay together at the
    // top.
    rail_layout->addStretch(1);
    rail_area->set_content(rail);
    frame_.fold_below(900);

    status_ = end_panel(frame_, QStringLiteral(
        "your own account only · which symbols you open is stored as a running tally with a first and last date, "
        "never as a timeline, and no operator or group admin can read it · they see how much you use the terminal "
        "and which functions, never which names · days are UTC"));
}

QAbstractItemModel* MyPanel::main_model() const { return functions_; }

void MyPanel::refresh()
{
    show_status(QStringLiteral("loading…"));
    api().get(*this, QStringLiteral("/v1/activity/me"), {{QStringLiteral("days"), days_}},
              [this](const Json& p) { _render(p); }, [this](const ApiError& e) { show_status(e.text()); });
}

// A click on the window already chosen leaves days_ as it was but still reloads. A label that
// matches no window does the same.
void MyPanel::_window_clicked(const QString& label)
{
    for (const auto& w : WINDOWS)
        if (w.first == label) days_ = w.second;
    reload();
}

QString MyPanel::summary(const Json& p)
{
    // The order decides which message wins: a user who opted out sees that message even when
    // recording is off for the whole terminal.
    if (wire::boolean(p, "opted_out").value_or(false))
        return QStringLiteral("you have asked not to be counted — nothing new is being recorded. PRIV is where that is "
                              "switched back on");
    // Compares an optional with false, so only an explicit false matches. An answer without this
    // field goes on to the checks below instead of being reported as switched off.
    if (wire::boolean(p, "enabled") == false)
        return QStringLiteral("usage recording is switched off on this terminal — nothing new is being counted");
    if (wire::list(p, "functions").empty()) return QStringLiteral("nothing counted yet — open a few panels and come back");
    // The server's count is preferred; without one the list's length stands in, so three listed
    // symbols and no count read as 3 symbols followed.
    const qint64 symbols = wire::integer(p, "symbol_count").value_or(qint64(wire::list(p, "symbols").size()));
    return QStringLiteral("%1 days active · %2 symbols followed").arg(whole(p, "days_active")).arg(symbols);
}

void MyPanel::_render(const Json& answer)
{
    // Checked before anything is stored or drawn, so a malformed answer changes only the status
    // line and the previous figures stay on screen.
    if (own_wrong_types(answer, {{"days_active", 'n'}, {"opens.total", 'n'}, {"functions", 'l'}, {"opted_out", 'b'},
                                 {"enabled", 'b'}})) {
        show_status(QStringLiteral("MY: malformed answer"));
        return;
    }
    // The references taken below point into this stored copy, so payload_ must not be replaced
    // before the function ends. An answer that is not an object is stored as an empty one.
    payload_ = std::make_shared<Json>(answer.is_object() ? answer : Json::object());
    const Json& opens = wire::object_or_empty((*payload_), "opens");
    const Json& streak = wire::object_or_empty((*payload_), "streak");
    const Json& functions = wire::list((*payload_), "functions");
    const Json& symbols = wire::list((*payload_), "symbols");
    const Json& daily = wire::list((*payload_), "daily");
    const qint64 current = whole(streak, "current");
    const qint64 longest = whole(streak, "longest");
    const qint64 days_active = whole((*payload_), "days_active");
    const qint64 function_count = wire::integer((*payload_), "function_count").value_or(qint64(functions.size()));
    const qint64 symbol_count = wire::integer((*payload_), "symbol_count").value_or(qint64(symbols.size()));
    frame_.set_stats({{QStringLiteral("Days active"), days_active},
                      {QStringLiteral("Streak"), QStringLiteral("%1 d").arg(current)},
                      {QStringLiteral("Best streak"), QStringLiteral("%1 d").arg(longest)},
                      {QStringLiteral("Opens"), grouped(opens, "total")},
                      {QStringLiteral("Today"), grouped(opens, "today")},
                      {QStringLiteral("Last 7d"), grouped(opens, "d7")},
                      {QStringLiteral("Functions"), function_count},
                      {QStringLiteral("Symbols"), symbol_count}});
    const QString since = wire::text_or_number((*payload_), "since").value_or(QString());
    fill_kv(streaks_, {{QStringLiteral("Current"), QStringLiteral("%1 days").arg(current)},
                       {QStringLiteral("Longest"), QStringLiteral("%1 days").arg(longest)},
                       {QStringLiteral("Days active"), days_active},
                       {QStringLiteral("Since"), since.isEmpty() ? DASH : since}});
    fill_kv(totals_, {{QStringLiteral("Panels opened"), grouped(opens, "total")},
                      {QStringLiteral("Today"), grouped(opens, "today")},
                      {QStringLiteral("Last 7 days"), grouped(opens, "d7")},
                      {QStringLiteral("Last 30 days"), grouped(opens, "d30")}});

    // The charts change with their column off screen: each bar row shown in a shown window lays
    // the whole window out at once, so the column is laid out once, as it shows again.
    const bool board_shown = board_->isVisible();
    // The board is shown again further down only if it was hidden here. A return added between the
    // two would leave it hidden.
    if (board_shown) board_->hide();
    std::vector<std::optional<double>> values;
    QStringList labels;
    // Keeps the tail of the list, so the newest days survive if the server sends the oldest first.
    // A list five entries over the limit starts at index 5. Comparing before subtracting keeps the
    // unsigned difference from wrapping on a short list.
    const std::size_t from = daily.size() > std::size_t(MAX_DAILY_BARS) ? daily.size() - MAX_DAILY_BARS : 0;
    for (std::size_t i = from; i < daily.size(); ++i) {
        // A day without a number still gets a zero bar, which keeps values and labels the same
        // length.
        values.push_back(wire::number(daily[i], "opens").value_or(0.0));
        // Drops the first five characters, so YYYY-MM-DD is labelled MM-DD.
        labels << wire::text_or_empty(daily[i], "day").mid(5);
    }
    // About a dozen day labels, so that they stay apart at any window.
    const qsizetype step = std::max<qsizetype>(1, (labels.size() + 11) / 12);
    for (qsizetype i = 0; i < labels.size(); ++i)
        if (i % step != 0) labels[i].clear();
    // Cleared first because set_bars is skipped for an empty list, which would otherwise leave the
    // previous answer's bars in place.
    daily_->clear_bars();
    if (!values.empty()) daily_->set_bars(values, labels);

    std::vector<HBar> bars;
    double peak = 0;
    // Takes the first entries as they come. Nothing is sorted here, so the chart shows the most
    // used functions only if the answer lists them in that order.
    const std::size_t top = std::min(functions.size(), std::size_t(TOP_BARS));
    // The largest count sets the shared scale: with opens of 40 and 10 the bars fill 1.0 and 0.25.
    // When every count is 0 the fractions stay 0 instead of dividing by zero.
    for (std::size_t i = 0; i < top; ++i) peak = std::max(peak, double(wire::integer(functions[i], "opens").value_or(0)));
    for (std::size_t i = 0; i < top; ++i) {
        const Json& f = functions[i];
        const QString shown = wire::text_or_number(f, "opens").value_or(QStringLiteral("0"));
        const double n = double(wire::integer(f, "opens").value_or(0));
        // The percent slot carries the day of last use as text, not a share.
        bars.push_back(HBar{.label = wire::text_or_empty(f, "mnemonic"),
                            .value = shown,
                            .percent = own_day(wire::text_or_empty(f, "last_day")),
                            .fraction = peak > 0 ? n / peak : 0.0,
                            .colour = QColor(),
                            .value_colour = QString()});
    }
    top_->set_bars(bars);

    QList<BoardRow> function_rows;
    // A missing count leaves the cell empty here, while the bar above shows 0 for the same
    // function.
    for (const Json& f : functions)
        function_rows << BoardRow{{QStringLiteral("mnemonic"), wire::text_or_empty(f, "mnemonic")},
                                  {QStringLiteral("opens"), wire::text_or_number(f, "opens").value_or(QString())},
                                  {QStringLiteral("last_day"), wire::text_or_empty(f, "last_day")}};
    functions_->set_rows(entries(function_rows));
    // Shown once the charts and the functions table are filled. The symbols table sits in the
    // rail, outside the board, so it can be filled afterwards.
    if (board_shown) board_->show();
    QList<BoardRow> symbol_rows;
    for (const Json& s : symbols)
        symbol_rows << BoardRow{{QStringLiteral("symbol"), wire::text_or_empty(s, "symbol")},
                                {QStringLiteral("opens"), wire::text_or_number(s, "opens").value_or(QString())},
                                {QStringLiteral("first_seen"), wire::text_or_empty(s, "first_seen")},
                                {QStringLiteral("last_seen"), wire::text_or_empty(s, "last_seen")}};
    symbols_->set_rows(entries(symbol_rows));
    show_status(summary((*payload_)));
}

}  // namespace functions::shell
