/*
 * Fetches IPO events for a date window and lists them in a table that can be narrowed to one deal
 * stage. refresh() turns the chosen range into a query, render() checks the whole answer before it
 * replaces the stored events, and apply_filter() rebuilds the rows from that store. A new range
 * therefore costs a request, while a new deal choice only redraws. The free ecdr_ functions turn
 * one event into cell text. The constructor starts a calendar timer that detach() stops.
 */
#include "functions/news/ecdr_panel.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLocale>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/news/calendar_frame.h"
#include "widgets/elided_label.h"
#include "widgets/panel_frame.h"
#include "widgets/status_placement.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::news {

namespace {

const QString ALL = QStringLiteral("all");

// General notation drops trailing zeros, so 17.50 reads "17.5" and 20.0 reads "20".
QString general(double v) { return QString::number(v, 'g', 6); }

ColumnSpec column(const char* key, const char* title, bool right = false)
{
    ColumnSpec c{QString::fromLatin1(key), QString::fromLatin1(title)};
    if (right) c.align = QStringLiteral("right");
    return c;
}

}  // namespace

QString ecdr_price_text(const Json& event)
{
    // A final offer price wins even when the event still carries its range.
    if (const auto offer = wire::number(event, "offer_price")) return general(*offer);
    const auto low = wire::number(event, "price_from");
    const auto high = wire::number(event, "price_to");
    // Both ends are needed: 15 and 17 give "15–17", but a lone 15 gives the dash.
    if (low && high) return general(*low) + QChar(0x2013) + general(*high);
    return QStringLiteral("—");
}

QString ecdr_date_text(const Json& event)
{
    const auto start = wire::text(event, "start_date");
    // An empty start date counts as missing, so such an event falls through to its filing date.
    if (start && !start->isEmpty()) return *start;
    return QStringLiteral("filed %1").arg(dash_if_empty(wire::text(event, "filing_date")));
}

QString ecdr_shares_text(const Json& event)
{
    const auto shares = wire::number(event, "shares");
    // Beyond what a whole count holds exactly, the figure is not a share count.
    if (!shares || std::fabs(*shares) >= 9.0e15) return QStringLiteral("—");
    // Any fraction is cut, not rounded: 1500000.7 reads "1,500,000". The fixed English locale
    // keeps the comma whatever the system's own settings are.
    return QLocale(QLocale::English).toString(static_cast<qlonglong>(std::trunc(*shares)));
}

EcdrPanel::EcdrPanel(ApiClient& api, QWidget* parent)
    : Panel(this, api, parent), events_(std::make_unique<Json>(Json::array()))
{
    PanelFrame frame = begin_panel(this, QStringLiteral("ECDR — Upcoming IPOs"));
    deal_box_ = new QComboBox;
    deal_box_->setObjectName(QStringLiteral("deal_box"));
    // The entries after "all" are compared with the event's deal_type letter for letter, so their
    // spelling and case must match the values sent.
    deal_box_->addItems({ALL, QStringLiteral("Filed"), QStringLiteral("Expected"), QStringLiteral("Amended"),
                         QStringLiteral("Priced")});
    frame.toolbar->addWidget(toolbar_caption(QStringLiteral("deal")));
    frame.toolbar->addWidget(deal_box_);
    range_box_ = calendar_range_box(IPO_RANGES(), DEFAULT_IPO_RANGE);
    range_box_->setObjectName(QStringLiteral("range_box"));
    frame.toolbar->addWidget(toolbar_caption(QStringLiteral("range")));
    frame.toolbar->addWidget(range_box_);

    model_ = new BoardModel({column("date", "Date"), column("name", "Name"), column("code", "Code"),
                             column("exchange", "Exchange"), column("price", "Price", true), column("ccy", "Ccy"),
                             column("shares", "Shares", true), column("deal", "Deal")},
                            this);
    model_->setObjectName(QStringLiteral("board_model"));
    table_ = make_table_view(model_, {.export_panel = this});
    table_->setAlternatingRowColors(true);
    hug_sideways(table_, 320);
    auto* body = new QWidget(this);
    auto* column_layout = new QVBoxLayout(body);
    column_layout->setContentsMargins(0, 0, 0, 0);
    column_layout->addWidget(table_, 1);
    frame.add_board(body, 1);
    status_ = end_panel(frame);
    add_reload_button(frame.toolbar, status_, this);
    keep_status_whole(this, frame.outer, frame.toolbar, status_);

    // Connected only now, after both boxes are filled and the model, table and status line exist,
    // so that building the panel triggers neither a redraw nor a request.
    connect(deal_box_, &QComboBox::currentTextChanged, this, [this] { apply_filter(); });
    connect(range_box_, &QComboBox::currentTextChanged, this, [this] { reload(); });
    start_calendar_timer(this);
}

// Defined here, where nlohmann/json.hpp is included, because destroying the unique_ptr needs the
// complete Json type.
EcdrPanel::~EcdrPanel() = default;

QLabel* EcdrPanel::status_label() const { return status_; }

void EcdrPanel::refresh()
{
    // The window is worked out from today's date at each refresh, so a panel left open overnight
    // moves on to the new day.
    last_params_ = calendar_window(range_box_->currentText(), app_clock::today(), IPO_RANGES(), DEFAULT_IPO_RANGE);
    show_status(QStringLiteral("loading…"));
    api().get(*this, QStringLiteral("/v1/events/ipos"), last_params_, [this](const Json& answer) { render(answer); },
              [this](const ApiError& error) {
                  on_api_error(error);
              });
}

void EcdrPanel::render(const Json& answer)
{
    const Json* events = wire::member(answer, "events");
    // A missing or null "events" is accepted; any other value that is not an array makes the
    // answer malformed.
    bool typed = answer.is_object() && (!events || events->is_null() || events->is_array());
    for (const Json& e : wire::list(answer, "events")) {
        // The assignment below overwrites the flag, so without this break a good event after a bad
        // one would turn it back to true.
        if (!typed) break;
        typed = e.is_object() &&
                texts_or_null(e, {"start_date", "filing_date", "name", "code", "exchange", "currency", "deal_type"});
        // Figures may arrive as numbers or as strings; a boolean, array or object is refused.
        for (const char* key : {"offer_price", "price_from", "price_to", "shares"}) {
            const Json* m = wire::member(e, key);
            if (m && !m->is_null() && !m->is_number() && !m->is_string()) typed = false;
        }
    }
    // One bad event rejects the whole answer. Returning before the assignment leaves the earlier
    // events and rows in place.
    if (!typed) {
        show_status(QStringLiteral("malformed IPO answer"), true);
        return;
    }
    *events_ = wire::list(answer, "events");
    apply_filter();
}

void EcdrPanel::apply_filter()
{
    const QString deal = deal_box_->currentText();
    BoardEntries rows;
    int priced = 0;
    for (const Json& e : *events_) {
        const auto type = wire::text(e, "deal_type");
        // An event without a deal type equals no stage, so it appears under "all" only.
        if (deal != ALL && type != deal) continue;
        // Counted after the filter, so the status line describes the rows shown: under "Filed" it
        // says 0 priced.
        if (type == QLatin1String("Priced")) ++priced;
        rows.push_back(BoardRow{{QStringLiteral("date"), ecdr_date_text(e)},
                                {QStringLiteral("name"), wire::text_or_empty(e, "name")},
                                {QStringLiteral("code"), dash_if_empty(wire::text(e, "code"))},
                                {QStringLiteral("exchange"), dash_if_empty(wire::text(e, "exchange"))},
                                {QStringLiteral("price"), ecdr_price_text(e)},
                                {QStringLiteral("ccy"), dash_if_empty(wire::text(e, "currency"))},
                                {QStringLiteral("shares"), ecdr_shares_text(e)},
                                {QStringLiteral("deal"), dash_if_empty(type)}});
    }
    model_->set_rows(rows);
    // Runs after set_rows(), so the columns are fitted to the new rows and not the old ones.
    if (const HugOperation hug = hug_columns(table_)) hug();
    show_status(rows.isEmpty() ? QStringLiteral("no IPOs in range")
                               : QStringLiteral("%1 IPOs · %2 priced").arg(rows.size()).arg(priced));
}

void EcdrPanel::detach()
{
    stop_calendar_timer(this);
    Panel::detach();
}

}  // namespace functions::news
