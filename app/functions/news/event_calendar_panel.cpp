/*
 * Runs the dated-event calendars: a shared base builds the toolbar and table, requests a window of
 * events and shows the answer, while each calendar supplies its columns, row mapping and type
 * check. A changed control triggers a reload, and refresh() builds the query from the controls as
 * they stand. render() then checks each event with well_formed(), turns it into a row with
 * row_of() and takes the status line from summary(). Rows reach the model together after the last
 * check, so the table shows a whole answer or keeps what it had.
 */
#include "functions/news/event_calendar_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "core/app_clock.h"
#include "shell/command/command.h"
#include "functions/news/calendar_frame.h"
#include "functions/news/market_combo.h"
#include "widgets/elided_label.h"
#include "core/formatters.h"
#include "widgets/panel_frame.h"
#include "widgets/status_placement.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::news {

namespace {

// The choice that narrows nothing: no parameter is sent for it. populate_markets() and the CACS
// choices spell the same word out themselves, so all three must stay equal, or "all" would go to
// the server as a market or type.
const QString ALL = QStringLiteral("all");
const QString HINT = QStringLiteral("double-click a row to open the company DES");

ColumnSpec column(const char* key, const char* title, bool right = false)
{
    ColumnSpec c{QString::fromLatin1(key), QString::fromUtf8(title)};
    if (right) c.align = QStringLiteral("right");
    return c;
}

// The company's DES, only for a ticker and exchange that read back as themselves.
QVariant des_command(const Json& event)
{
    const auto ticker = wire::text(event, "ticker");
    const auto exchange = wire::text(event, "exchange");
    // A row lacking either part, or one format_command() turns down, gets an invalid value: the
    // event is still listed but has nothing to open.
    if (!ticker || !exchange) return {};
    const auto command = format_command(*ticker, *exchange, QStringLiteral("DES"));
    return command ? QVariant(*command) : QVariant();
}

}  // namespace

// What differs between the calendars arrives as data in `setup`, because a virtual call made while
// the base is being constructed would not reach the derived class. The hooks such as row_of() are
// therefore needed only once an answer arrives.
EventCalendarPanel::EventCalendarPanel(ApiClient& api, const Setup& setup, QWidget* parent)
    : Panel(api, parent), setup_(setup)
{
    set_mnemonic(setup.mnemonic);
    PanelFrame frame = begin_panel(this, setup.title);
    const auto add_choice = [&](const QString& label, QComboBox* box) {
        frame.toolbar->addWidget(toolbar_caption(label));
        frame.toolbar->addWidget(box);
    };
    // EVTS passes no choices, so its lead_box_ stays null. CacsPanel::add_params() reads the box
    // unchecked and relies on its own list not being empty.
    if (!setup.lead_choices.isEmpty()) {
        lead_box_ = new QComboBox;
        lead_box_->setObjectName(QStringLiteral("lead_box"));
        lead_box_->addItems(setup.lead_choices);
        add_choice(setup.lead_label, lead_box_);
    }
    market_box_ = new QComboBox;
    market_box_->setObjectName(QStringLiteral("market_box"));
    market_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    add_choice(QStringLiteral("market"), market_box_);
    range_box_ = calendar_range_box();
    range_box_->setObjectName(QStringLiteral("range_box"));
    add_choice(QStringLiteral("range"), range_box_);
    watchlist_box_ = new QCheckBox(QStringLiteral("watchlist only"));
    watchlist_box_->setObjectName(QStringLiteral("watchlist_box"));
    frame.toolbar->addWidget(watchlist_box_);

    model_ = new BoardModel(setup.columns, this);
    model_->setObjectName(QStringLiteral("board_model"));
    table_ = make_table_view(model_, {.export_panel = this});
    table_->setObjectName(QStringLiteral("board_view"));
    hug_sideways(table_, 320);
    // In a column of its own, so that the hugged table keeps to the left at its width.
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(table_, 1);
    frame.add_board(body, 1);
    status_ = end_panel(frame, HINT);
    reload_ = add_reload_button(frame.toolbar, status_, this);
    keep_status_whole(this, frame.outer, frame.toolbar, status_);

    populate_markets(market_box_, api.meta());
    // New metadata refills the combo without starting a load. The member is reached through
    // this->api() because the constructor's parameter of the same name hides it and is not
    // captured.
    connect(&api, &ApiClient::meta_changed, this, [this] { populate_markets(market_box_, this->api().meta()); });
    // Connected only after the boxes are filled: the first item added to a combo changes its
    // current text, which would otherwise start a load from a half-built panel. The null lead box
    // of EVTS is skipped.
    for (QComboBox* box : {lead_box_, market_box_, range_box_})
        if (box) connect(box, &QComboBox::currentTextChanged, this, [this] { reload(); });
    connect(watchlist_box_, &QCheckBox::toggled, this, [this] { reload(); });
    connect(table_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) { open_row(index.row()); });
    start_calendar_timer(this);
}

QLabel* EventCalendarPanel::status_label() const { return status_; }

void EventCalendarPanel::set_context(const std::optional<SecuritySummary>&, const QStringList& arguments)
{
    // refresh() takes the market from the combo and not from the arguments, so the combo is set
    // before the base sees the new context. The security is dropped, since these calendars are not
    // tied to one company.
    choose_market_argument(market_box_, arguments);
    Panel::set_context(std::nullopt, arguments);
}

void EventCalendarPanel::refresh()
{
    QueryParams params = calendar_window(range_box_->currentText(), app_clock::today());
    // The derived panel's parameters are added before last_params_ is stored, so the stored copy
    // equals the query sent.
    add_params(params);
    if (market_box_->currentText() != ALL) params.push_back({QStringLiteral("market"), market_box_->currentText()});
    if (watchlist_box_->isChecked()) params.push_back({QStringLiteral("watchlist_only"), QStringLiteral("true")});
    last_params_ = params;
    show_status(QStringLiteral("loading…"));
    api().get(*this, setup_.path, params, [this](const Json& answer) { render(answer); },
              [this](const ApiError& error) {
                  on_api_error(error);
              });
}

void EventCalendarPanel::render(const Json& answer)
{
    const Json* events = wire::member(answer, "events");
    // Absent or null: nothing in range. Anything else but a list is not an answer.
    if (!answer.is_object() || (events && !events->is_null() && !events->is_array())) {
        show_status(QStringLiteral("malformed %1 answer").arg(MNEMONIC()), true);
        return;
    }
    const Json& list = wire::list(answer, "events");
    BoardEntries rows;
    for (const Json& event : list) {
        // One bad event rejects the whole answer. The return comes before set_rows(), so with nine
        // good events and a bad tenth the table keeps its earlier rows and only the status line
        // changes.
        if (!event.is_object() || !well_formed(event)) {
            show_status(QStringLiteral("malformed %1 answer").arg(MNEMONIC()), true);
            return;
        }
        rows.push_back(row_of(event));
    }
    model_->set_rows(rows);
    // The operation can be empty, so it is tested before it is called; it follows set_rows() to
    // work on the new content.
    if (const HugOperation hug = hug_columns(table_)) hug();
    show_status(summary(list));
}

void EventCalendarPanel::open_row(int row)
{
    const QString command = model_->command_at(row);
    if (!command.isEmpty()) emit command_requested(command);
}

void EventCalendarPanel::detach()
{
    stop_calendar_timer(this);
    Panel::detach();
}

// ---- EVTS --------------------------------------------------------------------------------

EvtsPanel::EvtsPanel(ApiClient& api, QWidget* parent)
    : EventCalendarPanel(api,
                         {QString::fromLatin1(FUNCTION), QStringLiteral("EVTS — Earnings Calendar"),
                          QStringLiteral("/v1/events/earnings"),
                          {column("date", "Date"), column("ticker", "Ticker"), column("name", "Name"),
                           column("mkt", "Mkt"), column("period", "Period"), column("timing", "Timing")},
                          {},
                          {}},
                         parent)
{
}

QString EvtsPanel::timing_text(const Json& timing)
{
    const auto text = wire::text(timing);
    // A missing text compares unequal to both words, so null and unknown slots alike fall through
    // to the dash.
    if (text == QLatin1String("BeforeMarket")) return QStringLiteral("BMO");
    if (text == QLatin1String("AfterMarket")) return QStringLiteral("AMC");
    return QStringLiteral("—");
}

BoardRow EvtsPanel::row_of(const Json& event) const
{
    const Json* timing = wire::member(event, "timing");
    // The keys must match those given to column() in the constructor, not the server's names:
    // "mkt" is filled from "exchange". "command" has no column; it carries what a double-click
    // opens.
    return BoardRow{{QStringLiteral("date"), dash_if_empty(wire::text(event, "report_date"))},
                    {QStringLiteral("ticker"), wire::text_or_empty(event, "ticker")},
                    {QStringLiteral("name"), wire::text_or_empty(event, "name")},
                    {QStringLiteral("mkt"), wire::text_or_empty(event, "exchange")},
                    {QStringLiteral("period"), dash_if_empty(wire::text(event, "fiscal_period"))},
                    {QStringLiteral("timing"), timing ? timing_text(*timing) : QStringLiteral("—")},
                    {QStringLiteral("command"), des_command(event)}};
}

bool EvtsPanel::well_formed(const Json& event) const
{
    // "timing" is left out on purpose of the row mapping: timing_text() shows a dash for a value
    // of another type, so it does not cost the whole answer.
    return texts_or_null(event, {"report_date", "ticker", "exchange", "name", "fiscal_period"});
}

QString EvtsPanel::summary(const Json& events) const
{
    if (events.empty()) return QStringLiteral("no reports in range");
    return QStringLiteral("%1 report dates").arg(events.size());
}

// ---- CACS --------------------------------------------------------------------------------

CacsPanel::CacsPanel(ApiClient& api, QWidget* parent)
    : EventCalendarPanel(api,
                         {QString::fromLatin1(FUNCTION), QStringLiteral("CACS — Corporate Actions Calendar"),
                          QStringLiteral("/v1/events/actions"),
                          {column("ex_date", "Ex-date"), column("ticker", "Ticker"), column("mkt", "Mkt"),
                           column("type", "Type"), column("amount", "Amount", true), column("ccy", "Ccy"),
                           column("ratio", "Ratio", true)},
                          QStringLiteral("type"),
                          {QStringLiteral("all"), QStringLiteral("dividend"), QStringLiteral("split")}},
                         parent)
{
}

QString CacsPanel::amount_text(const Json& amount)
{
    const std::optional<double> v = wire::number(amount);
    if (!v) return QStringLiteral("—");
    // Large amounts turn to exponent form: 0.25 gives "0.25", 0.123456789 gives "0.123457" and
    // 1234567 gives "1.23457e+06".
    return QString::number(*v, 'g', 6);
}

void CacsPanel::add_params(QueryParams& params) const
{
    if (lead_box()->currentText() != ALL) params.push_back({QStringLiteral("type"), lead_box()->currentText()});
}

BoardRow CacsPanel::row_of(const Json& event) const
{
    const QString type = wire::text_or_empty(event, "type");
    const Json* amount = wire::member(event, "amount");
    const Json* ratio = wire::member(event, "ratio");
    // The ratio is shown only when the type is exactly "split"; a dividend that carries one still
    // gets a dash.
    return BoardRow{{QStringLiteral("ex_date"), dash_if_empty(wire::text(event, "ex_date"))},
                    {QStringLiteral("ticker"), wire::text_or_empty(event, "ticker")},
                    {QStringLiteral("mkt"), wire::text_or_empty(event, "exchange")},
                    {QStringLiteral("type"), type},
                    {QStringLiteral("amount"), amount ? amount_text(*amount) : QStringLiteral("—")},
                    {QStringLiteral("ccy"), dash_if_empty(wire::text(event, "currency"))},
                    {QStringLiteral("ratio"), type == QLatin1String("split") && ratio ? fmt_split_ratio(*ratio)
                                                                                      : QStringLiteral("—")},
                    {QStringLiteral("command"), des_command(event)}};
}

bool CacsPanel::well_formed(const Json& event) const
{
    if (!texts_or_null(event, {"ex_date", "ticker", "exchange", "type", "currency"})) return false;
    // Figures come as numbers or decimal text.
    for (const char* key : {"amount", "ratio"}) {
        const Json* m = wire::member(event, key);
        // This tests the JSON type only. A text that is no number passes here, and amount_text()
        // shows it as a dash, while a boolean, list or object rejects the answer.
        if (m && !m->is_null() && !m->is_number() && !m->is_string()) return false;
    }
    return true;
}

QString CacsPanel::summary(const Json& events) const
{
    if (events.empty()) return QStringLiteral("no actions in range");
    int splits = 0;
    // Splits are counted within the total, not beside it: three dividends and two splits read "5
    // actions · 2 splits".
    for (const Json& e : events)
        if (wire::text(e, "type") == QLatin1String("split")) ++splits;
    return QStringLiteral("%1 actions · %2 splits").arg(events.size()).arg(splits);
}

}  // namespace functions::news
