/*
 * Requests one security's insider transactions and shows one table row per transaction, with a
 * status line below the toolbar's data. refresh() sends the GET and accept() checks the answer,
 * fills the model through insd_rows() and writes the status. The colour of the Code and A/D cells
 * is worked out while the rows are built and travels inside each row. The other cells are plain
 * values that the formatters in columns() turn into text, matched by key string.
 */
#include "functions/company/insd_panel.h"

#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "core/wire.h"
#include "functions/company/listing_tables.h"
#include "functions/company/ownership_cells.h"
#include "functions/company/register_readers.h"
#include "widgets/panel_frame.h"
#include "widgets/status_placement.h"

namespace functions::company {
namespace {

// Row key with no column of its own: insd_rows() stores the colour under it and side_column()
// names it as the colour_key, so both side columns take their colour from the same cell.
const QString SIDE = QStringLiteral("side");

// Code and A/D take the colour of the row's A/D text: green for exactly "A", red for "D".
ColumnSpec side_column(const char* key, const char* title)
{
    return ColumnSpec{.key = QString::fromLatin1(key), .title = QString::fromUtf8(title), .colour_key = SIDE};
}

ColumnSpecs columns()
{
    const CellFormatter abbrev = [](const QVariant& v) { return fmt_abbrev(v); };
    return {text_column("date", "Date"),
            ColumnSpec{.key = QStringLiteral("owner"), .title = QStringLiteral("Owner"), .formatter = [](const QVariant& v) { return v.toString(); }},
            text_column("role", "Role"),
            side_column("code", "Code"),
            side_column("ad", "A/D"),
            figure_column("shares", "Shares", [](const QVariant& v) { return fmt_int(v); }, present_hook()),
            figure_column("price", "Price", [](const QVariant& v) { return fmt_price(v); }, present_hook()),
            figure_column("value", "Value", abbrev, present_hook()),
            figure_column("after", "Held after", abbrev, present_hook())};
}

// The match is exact and case-sensitive: "a" or an empty text gives a null string, which
// insd_rows() reads as no colour.
QString side_colour(const QString& ad)
{
    if (ad == QLatin1String("A")) return UP_GREEN;
    if (ad == QLatin1String("D")) return DOWN_RED;
    return QString();
}

}  // namespace

const QString InsdPanel::HINT =
    QStringLiteral("SEC Form 4 direct-stock legs \u00b7 A green / D red \u00b7 null price = grant or award, not a zero-price trade");

BoardEntries insd_rows(const Json& answer)
{
    BoardEntries rows;
    for (const Json& t : wire::list(answer, "transactions")) {
        // Read once and used twice, as the A/D text and as the source of the colour, so the two
        // cannot disagree.
        const QString ad = wire::text_or_empty(t, "acquired_disposed");
        // With "D" the row carries DOWN_RED under SIDE. With any text other than "A" or "D" it
        // carries an invalid QVariant instead of an empty colour name.
        const QString colour = side_colour(ad);
        rows.push_back(BoardRow{{QStringLiteral("date"), wire::text_or_empty(t, "transaction_date")},
                                {QStringLiteral("owner"), wire::text_or_empty(t, "owner_name")},
                                {QStringLiteral("role"), insd_role(t)},
                                {QStringLiteral("code"), wire::text_or_empty(t, "code")},
                                {QStringLiteral("ad"), ad},
                                {SIDE, colour.isEmpty() ? QVariant() : QVariant(colour)},
                                {QStringLiteral("shares"), number_cell(t, "shares")},
                                {QStringLiteral("price"), number_cell(t, "price")},
                                {QStringLiteral("value"), number_cell(t, "value")},
                                {QStringLiteral("after"), number_cell(t, "shares_owned_after")}});
    }
    return rows;
}

// There is no filter here, so the constructor connects nothing itself and adds just the reload
// button to the toolbar.
InsdPanel::InsdPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, QStringLiteral("INSD \u2014 Insider Transactions"));
    title_ = frame.title;
    frame.toolbar->addWidget(::reload_button(this));
    model_ = new BoardModel(columns(), this);
    model_->setObjectName(QStringLiteral("transactions_model"));
    QTableView* view = listing_view(model_, 1, this);
    view->setObjectName(QStringLiteral("transactions_view"));
    frame.outer->addWidget(view, 1);
    frame.outer->addWidget(listing_hint(HINT));
    // The label has to exist before keep_status_whole() is given it.
    status_ = end_toolbar(frame.outer, frame.toolbar);
    keep_status_whole(this, frame.outer, frame.toolbar, status_);
}

QLabel* InsdPanel::status_label() const { return status_; }

void InsdPanel::refresh()
{
    // Without a security id there is no path to ask for, so the call ends before the title or
    // status is touched.
    if (!security_ || !security_->id()) return;
    title_->setText(QStringLiteral("INSD \u2014 %1 insiders").arg(security_->name()));
    show_status(QStringLiteral("loading\u2026"));
    // The id fills %1: 42 gives /v1/securities/42/insider-transactions. No query is sent, so the
    // extent of the list is left to the server.
    api().get(*this, QStringLiteral("/v1/securities/%1/insider-transactions").arg(*security_->id()),
              [this](const Json& a) { accept(a); }, [this](const ApiError& e) { on_api_error(e); });
}

void InsdPanel::accept(const Json& answer)
{
    // insd_rows() runs only on an answer that passed this check; otherwise the old rows stay and
    // the status shows the error.
    if (!insd_readable(answer)) return show_status(QStringLiteral("malformed answer"), true);
    model_->set_rows(insd_rows(answer));
    const auto [text, error] = insd_status(answer);
    show_status(text, error);
}

}  // namespace functions::company
