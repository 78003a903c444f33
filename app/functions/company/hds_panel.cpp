/*
 * Requests one security's holders with a GET and shows them as a table with a status line.
 * refresh() sends the request, narrowed by the kind box, and its success callback hands the answer
 * to accept(), which checks it, turns it into rows with hds_rows() and then writes the status.
 * columns() and hds_rows() meet through shared key strings such as "pct_out", so a key renamed in
 * one must be renamed in the other. A new pick in the kind box goes back through reload().
 */
#include "functions/company/hds_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "core/formatters.h"
#include "core/wire.h"
#include "functions/company/listing_tables.h"
#include "functions/company/ownership_cells.h"
#include "functions/company/register_readers.h"
#include "widgets/combo_sizing.h"
#include "widgets/panel_frame.h"
#include "widgets/status_placement.h"

namespace functions::company {
namespace {

ColumnSpecs columns()
{
    const CellFormatter whole = [](const QVariant& v) { return fmt_int(v); };
    const CellFormatter pct = [](const QVariant& v) { return fmt_pct_direct(v); };
    return {ColumnSpec{.key = QStringLiteral("name"), .title = QStringLiteral("Holder"), .formatter = [](const QVariant& v) { return v.toString(); }},
            ColumnSpec{.key = QStringLiteral("kind"), .title = QStringLiteral("Kind"), .formatter = [](const QVariant& v) { return v.toString(); }},
            figure_column("shares", "Shares", whole, present_hook()),
            figure_column("pct_out", "% Out", pct, present_hook()),
            figure_column("change", "\u0394 Shares", whole, sign_hook()),
            figure_column("change_pct", "\u0394 %", pct, sign_hook()),
            text_column("report_date", "Report date")};
}

}  // namespace

const QString HdsPanel::HINT = QStringLiteral(
    "provider top-20 per kind \u00b7 % figures are percent of shares outstanding \u00b7 refreshed with the fundamentals cycle");

// Each holder becomes one row. Nothing is sorted, filtered or merged here, so a holder listed
// twice shows twice. Number cells go in as values; the column formatters turn them into text.
BoardEntries hds_rows(const Json& answer)
{
    BoardEntries rows;
    for (const Json& h : wire::list(answer, "holders"))
        rows.push_back(BoardRow{{QStringLiteral("name"), wire::text_or_empty(h, "name")},
                                {QStringLiteral("kind"), wire::text_or_empty(h, "kind")},
                                {QStringLiteral("shares"), number_cell(h, "shares")},
                                {QStringLiteral("pct_out"), number_cell(h, "pct_out")},
                                {QStringLiteral("change"), number_cell(h, "change")},
                                {QStringLiteral("change_pct"), number_cell(h, "change_pct")},
                                {QStringLiteral("report_date"), wire::text_or_empty(h, "report_date")}});
    return rows;
}

HdsPanel::HdsPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, QStringLiteral("HDS \u2014 Top Holders"));
    title_ = frame.title;
    kind_box_ = new QComboBox(this);
    kind_box_->setObjectName(QStringLiteral("kind_box"));
    // The entry texts double as query values: refresh() sends the picked one exactly as it reads,
    // except "all". Rewording an entry therefore changes the request.
    kind_box_->addItems({QStringLiteral("all"), QStringLiteral("institutions"), QStringLiteral("funds")});
    adjust_to_contents(kind_box_);
    frame.toolbar->addWidget(toolbar_caption(QStringLiteral("kind")));
    frame.toolbar->addWidget(kind_box_);
    frame.toolbar->addWidget(::reload_button(this));

    model_ = new BoardModel(columns(), this);
    model_->setObjectName(QStringLiteral("holders_model"));
    QTableView* view = listing_view(model_, 0, this);
    view->setObjectName(QStringLiteral("holders_view"));
    frame.outer->addWidget(view, 1);
    frame.outer->addWidget(listing_hint(HINT));
    // end_toolbar() returns the status label that keep_status_whole() takes next, so the two calls
    // must keep this order.
    status_ = end_toolbar(frame.outer, frame.toolbar);
    keep_status_whole(this, frame.outer, frame.toolbar, status_);

    // Filled above, so building the list sends nothing; a later pick asks again.
    connect(kind_box_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
}

QLabel* HdsPanel::status_label() const { return status_; }

void HdsPanel::refresh()
{
    // With no security, or one that has no id, no request goes out and the title and status stay
    // as they were. security_ itself is tested first because the second test goes through it.
    if (!security_ || !security_->id()) return;
    title_->setText(QStringLiteral("HDS \u2014 %1 holders").arg(security_->name()));
    show_status(QStringLiteral("loading\u2026"));
    QueryParams query;
    // "all" sends no kind parameter, while "funds" sends kind=funds.
    if (kind_box_->currentText() != QLatin1String("all")) query.append({QStringLiteral("kind"), kind_box_->currentText()});
    api().get(*this, QStringLiteral("/v1/securities/%1/holders").arg(*security_->id()), query,
              [this](const Json& a) { accept(a); }, [this](const ApiError& e) { on_api_error(e); });
}

void HdsPanel::accept(const Json& answer)
{
    // The check comes before set_rows(), so a malformed answer leaves the earlier rows in the
    // table and changes just the status.
    if (!hds_readable(answer)) return show_status(QStringLiteral("malformed answer"), true);
    model_->set_rows(hds_rows(answer));
    const auto [text, error] = hds_status(answer);
    show_status(text, error);
}

}  // namespace functions::company
