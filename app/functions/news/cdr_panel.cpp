/*
 * Reads the exchange calendars in one request and shows them as two tables, trading hours above
 * and dated closures below. An answer passes through render, which checks all of it, keeps its
 * market list in markets_ and rebuilds the combo, and then through apply_filter, which fills both
 * tables and the status line from that list. Choosing a market runs apply_filter alone, so the
 * tables always come from the last accepted answer. The two text helpers and the holiday merge are
 * free functions that need no panel.
 */
#include "functions/news/cdr_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/api_client.h"
#include "functions/news/calendar_frame.h"
#include "core/palette.h"
#include "widgets/elided_label.h"
#include "widgets/panel_frame.h"
#include "widgets/status_placement.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::news {

namespace {

const QString ALL = QStringLiteral("all");
const QString OPEN = QStringLiteral("● open");
const QString CLOSED = QStringLiteral("closed");
const QString EARLY_CLOSE = QStringLiteral("early close");

// The last column's colour: open green, closed red, an early close amber.
QVariant state_colour(const QVariant& raw)
{
    const QString text = raw.toString();
    if (text == OPEN) return UP_GREEN;
    if (text == CLOSED) return DOWN_RED;
    if (text == EARLY_CLOSE) return AMBER;
    return {};
}

ColumnSpecs columns(std::initializer_list<std::pair<const char*, const char*>> keys)
{
    ColumnSpecs out;
    for (const auto& [key, title] : keys) out.push_back(ColumnSpec{QString::fromLatin1(key), QString::fromUtf8(title)});
    // Only the last column is coloured, so a table's state or type column has to come last in
    // `keys`, and `keys` must not be empty. state_colour compares the whole cell text, which
    // leaves other holiday types in the default colour.
    out.last().foreground = state_colour;
    return out;
}

QTableView* plain_table(BoardModel* model, Panel* panel)
{
    QTableView* view = make_table_view(model, {.export_panel = panel});
    view->setAlternatingRowColors(true);
    return view;
}

}  // namespace

QString cdr_hours_text(const Json& market)
{
    const Json* hours = wire::object(market, "hours");
    if (!hours) return QStringLiteral("—");
    // Cuts the seconds off, so "09:30:00" becomes "09:30". One missing end makes the whole cell a
    // dash, as half a range would mislead.
    const QString open = wire::text_or_empty(*hours, "open_local").left(5);
    const QString close = wire::text_or_empty(*hours, "close_local").left(5);
    if (open.isEmpty() || close.isEmpty()) return QStringLiteral("—");
    return open + QChar(0x2013) + close;
}

QString cdr_status_text(const Json& market)
{
    // Three outcomes: an absent state must stay "?" and not fall into "closed".
    const std::optional<bool> open = wire::boolean(market, "is_open");
    if (!open) return QStringLiteral("?");
    return *open ? OPEN : CLOSED;
}

BoardEntries cdr_holiday_rows(const std::vector<const Json*>& markets)
{
    struct Row {
        QString date, exchange, name, type;
    };
    std::vector<Row> rows;
    for (const Json* m : markets) {
        const QString exchange = wire::text_or_empty(*m, "exchange");
        for (const Json& h : wire::list(*m, "holidays"))
            rows.push_back({dash_if_empty(wire::text(h, "date")), exchange, dash_if_empty(wire::text(h, "name")),
                            dash_if_empty(wire::text(h, "type"))});
        for (const Json& e : wire::list(*m, "early_closes"))
            rows.push_back({dash_if_empty(wire::text(e, "date")), exchange, dash_if_empty(wire::text(e, "name")),
                            EARLY_CLOSE});
    }
    // Dates are compared as text, which puts ISO dates in calendar order and the "—" of an undated
    // entry after them, since its code point is above the digits. Stability keeps a market's
    // holidays ahead of its early closes on the same day.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.date != b.date) return a.date < b.date;
        return a.exchange < b.exchange;
    });
    BoardEntries out;
    for (const Row& r : rows)
        out.push_back(BoardRow{{QStringLiteral("date"), r.date},
                               {QStringLiteral("mkt"), r.exchange},
                               {QStringLiteral("name"), r.name},
                               {QStringLiteral("type"), r.type}});
    return out;
}

// markets_ starts as an empty array so that apply_filter can loop over it before the first answer
// lands.
CdrPanel::CdrPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent), markets_(std::make_unique<Json>(Json::array()))
{
    PanelFrame frame = begin_panel(this, QStringLiteral("CDR — Market Holidays & Hours"));
    market_box_ = new QComboBox;
    market_box_->setObjectName(QStringLiteral("market_box"));
    market_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    market_box_->addItem(ALL);
    frame.toolbar->addWidget(toolbar_caption(QStringLiteral("market")));
    frame.toolbar->addWidget(market_box_);

    hours_model_ = new BoardModel(columns({{"mkt", "Mkt"}, {"exchange", "Exchange"}, {"timezone", "Timezone"},
                                           {"hours", "Local hours"}, {"status", "Status"}}),
                                  this);
    hours_model_->setObjectName(QStringLiteral("hours_model"));
    holiday_model_ = new BoardModel(columns({{"date", "Date"}, {"mkt", "Mkt"}, {"name", "Holiday"}, {"type", "Type"}}),
                                    this);
    holiday_model_->setObjectName(QStringLiteral("holiday_model"));
    hours_table_ = plain_table(hours_model_, this);
    hours_table_->setObjectName(QStringLiteral("hours_table"));
    holiday_table_ = plain_table(holiday_model_, this);
    holiday_table_->setObjectName(QStringLiteral("holiday_table"));
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(splitter_host(hours_table_));
    split->addWidget(splitter_host(holiday_table_));
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    split->setChildrenCollapsible(false);
    frame.add_board(split, 1);
    status_ = end_panel(frame);
    // Has to follow end_panel, which returns the status line that the button is placed against.
    add_reload_button(frame.toolbar, status_, this);
    keep_status_whole(this, frame.outer, frame.toolbar, status_);

    // Connected last: adding "all" to the empty combo above already changes its text, and
    // apply_filter would then run before the models and tables exist.
    connect(market_box_, &QComboBox::currentTextChanged, this, [this] { apply_filter(); });
    start_calendar_timer(this);
}

CdrPanel::~CdrPanel() = default;

QLabel* CdrPanel::status_label() const { return status_; }

void CdrPanel::set_context(const std::optional<SecuritySummary>&, const QStringList& arguments)
{
    // The box changes silently here, so this call does not filter. render later keeps the chosen
    // market when it rebuilds the list. The security is dropped because the calendar does not
    // depend on one.
    choose_market_argument(market_box_, arguments);
    Panel::set_context(std::nullopt, arguments);
}

void CdrPanel::refresh()
{
    show_status(QStringLiteral("loading…"));
    api().get(*this, QStringLiteral("/v1/markets/calendar"), {}, [this](const Json& answer) { render(answer); },
              [this](const ApiError& error) {
                  on_api_error(error);
              });
}

void CdrPanel::render(const Json& answer)
{
    const Json* markets = wire::member(answer, "markets");
    // A missing or null "markets" is let through as an answer without markets; any other type than
    // a list is an error.
    if (!answer.is_object() || (markets && !markets->is_null() && !markets->is_array())) {
        show_status(QStringLiteral("malformed calendar answer"), true);
        return;
    }
    // Every market is checked before markets_ is replaced, so one bad entry rejects the whole
    // answer and the tables keep showing the previous one.
    for (const Json& m : wire::list(answer, "markets")) {
        const Json* open = wire::member(m, "is_open");
        const bool typed = m.is_object() && texts_or_null(m, {"exchange", "name", "timezone"}) &&
                           (!open || open->is_null() || open->is_boolean());
        if (!typed) {
            show_status(QStringLiteral("malformed calendar answer"), true);
            return;
        }
    }
    *markets_ = wire::list(answer, "markets");
    {
        // clear and the first addItem each change the current text, and without the blocker each
        // would run apply_filter on a half-built list. The single call after this block replaces
        // them.
        const QSignalBlocker quiet(market_box_);
        const QString current = market_box_->currentText().isEmpty() ? ALL : market_box_->currentText();
        market_box_->clear();
        market_box_->addItem(ALL);
        for (const Json& m : *markets_)
            if (const auto code = wire::text(m, "exchange"); code && !code->isEmpty() && market_box_->findText(*code) < 0)
                market_box_->addItem(*code);
        // A chosen market that the answer does not list is put back, so a refresh never switches
        // the filter on its own. Both tables are then empty and the status line counts 0 markets.
        if (market_box_->findText(current) < 0) market_box_->addItem(current);
        market_box_->setCurrentText(current);
    }
    apply_filter();
}

void CdrPanel::apply_filter()
{
    const QString chosen = market_box_->currentText();
    // Points into *markets_ without copying, so the pointers hold only until render assigns a new
    // list; they must not outlive this call.
    std::vector<const Json*> shown;
    for (const Json& m : *markets_)
        if (m.is_object() && (chosen == ALL || wire::text(m, "exchange") == chosen)) shown.push_back(&m);

    BoardEntries hours;
    int open = 0;
    for (const Json* m : shown) {
        // Comparing the optional with true leaves out markets whose state is absent, as well as
        // closed ones.
        if (wire::boolean(*m, "is_open") == true) ++open;
        hours.push_back(BoardRow{{QStringLiteral("mkt"), wire::text_or_empty(*m, "exchange")},
                                 {QStringLiteral("exchange"), wire::text_or_empty(*m, "name")},
                                 {QStringLiteral("timezone"), dash_if_empty(wire::text(*m, "timezone"))},
                                 {QStringLiteral("hours"), cdr_hours_text(*m)},
                                 {QStringLiteral("status"), cdr_status_text(*m)}});
    }
    const BoardEntries holidays = cdr_holiday_rows(shown);
    hours_model_->set_rows(hours);
    holiday_model_->set_rows(holidays);
    // Columns are fitted after both models have their new rows. hug_columns can return an empty
    // operation, which must not be called.
    for (QTableView* view : {hours_table_, holiday_table_})
        if (const HugOperation hug = hug_columns(view)) hug();
    // All three numbers follow the filter, and the last one counts early closes along with
    // holidays.
    show_status(QStringLiteral("%1 markets · %2 open · %3 upcoming holidays")
                    .arg(shown.size())
                    .arg(open)
                    .arg(holidays.size()));
}

void CdrPanel::detach()
{
    // The timer belongs to the panel and would go on calling reload for as long as the panel
    // object exists.
    stop_calendar_timer(this);
    Panel::detach();
}

}  // namespace functions::news
