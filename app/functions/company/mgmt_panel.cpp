/*
 * Fetches the stored profile of the panel's security and lists its officers in one table. refresh
 * requests the profile and hands the reply to accept, which checks it, has mgmt_rows turn it into
 * board rows and gives those to the model behind the table. The status line follows each stage:
 * loading, an error, or the number of officers.
 */
#include "functions/company/mgmt_panel.h"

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
#include "widgets/panel_frame.h"
#include "widgets/status_placement.h"

namespace functions::company {
namespace {

ColumnSpecs columns() { return {text_column("name", "Name"), text_column("title", "Title"), text_column("born", "Born")}; }

// Returns a reference rather than a copy, so the answer must outlive the loop that walks the list.
const Json& officers_of(const Json& answer) { return wire::list(wire::object_or_empty(answer, "profile"), "officers"); }

}  // namespace

BoardEntries mgmt_rows(const Json& answer)
{
    BoardEntries rows;
    for (const Json& o : officers_of(answer))
        rows.push_back(BoardRow{{QStringLiteral("name"), wire::text_or_empty(o, "name")},
                                {QStringLiteral("title"), wire::text_or_empty(o, "title")},
                                {QStringLiteral("born"), mgmt_born(o)}});
    return rows;
}

MgmtPanel::MgmtPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, QStringLiteral("MGMT"));
    title_ = frame.title;
    model_ = new BoardModel(columns(), this);
    model_->setObjectName(QStringLiteral("officers_model"));
    QTableView* view = listing_view(model_, 1, this);
    view->setObjectName(QStringLiteral("officers_view"));
    frame.outer->addWidget(view, 1);
    status_ = end_toolbar(frame.outer, frame.toolbar);
    keep_status_whole(this, frame.outer, frame.toolbar, status_);
}

QLabel* MgmtPanel::status_label() const { return status_; }

void MgmtPanel::refresh()
{
    // The request path is built from the security's id, so a security without one stops here and
    // no call goes out.
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("MGMT needs a symbol"), true);
        return;
    }
    title_->setText(QStringLiteral("%1 MGMT").arg(security_->symbol()).trimmed());
    show_status(QStringLiteral("loading\u2026"));
    api().get(*this, QStringLiteral("/v1/securities/%1/profile").arg(*security_->id()),
              [this](const Json& a) { accept(a); }, [this](const ApiError& e) { on_api_error(e); });
}

void MgmtPanel::accept(const Json& answer)
{
    // An unreadable answer returns before set_rows, so the rows already on the board stay.
    if (!mgmt_readable(answer)) return show_status(QStringLiteral("malformed answer"), true);
    model_->set_rows(mgmt_rows(answer));
    const int n = model_->rowCount();
    // The rows are set before this check, so an empty officer list also clears those of an earlier
    // security.
    if (n == 0) return show_status(QStringLiteral("no officer data"), true);
    show_status(QStringLiteral("%1 officers").arg(n));
}

}  // namespace functions::company
