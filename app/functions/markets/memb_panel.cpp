/*
 * Loads one index's membership and shows it as a table with a status line. A refresh sends the
 * request for the current security; the answer is checked for readable tickers, parsed once, and
 * the same payload then fills the model and the status text. Each resolved member's row also
 * carries a command value that no column displays, which is what the double-click drill-down
 * needs.
 */
#include "functions/markets/memb_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "functions/markets/market_wire.h"
#include "core/palette.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"

namespace functions::markets {
namespace {

const QString K_WEIGHT = QStringLiteral("weight");


QString plain(const QVariant& raw) { return raw.toString(); }
QString weight_pct(const QVariant& raw) { return fmt_pct(raw, 2); }
QVariant weight_colour(const QVariant& raw) { return raw.isValid() && !raw.isNull() ? QVariant(WHITE) : QVariant(); }

ColumnSpecs member_columns()
{
    return {ColumnSpec{.key = QStringLiteral("ticker"), .title = QStringLiteral("Ticker"), .formatter = plain},
            ColumnSpec{.key = QStringLiteral("exchange"), .title = QStringLiteral("Mkt"), .formatter = plain},
            ColumnSpec{.key = QStringLiteral("name"), .title = QStringLiteral("Name"), .formatter = plain},
            ColumnSpec{QStringLiteral("sector"), QStringLiteral("Sector")},
            ColumnSpec{QStringLiteral("industry"), QStringLiteral("Industry")},
            ColumnSpec{.key = K_WEIGHT, .title = QStringLiteral("Weight"), .align = QStringLiteral("right"),
                       .formatter = weight_pct, .foreground = weight_colour}};
}

}  // namespace

MembModel::MembModel(QObject* parent) : BoardModel(member_columns(), parent) {}

void MembModel::set_members(const QList<IndexMember>& members)
{
    BoardEntries rows;
    for (const IndexMember& m : members) {
        // A missing weight is stored as an invalid variant, not 0, so it stays distinct from a
        // member whose weight really is zero.
        BoardRow row{{QStringLiteral("ticker"), m.ticker},     {QStringLiteral("exchange"), m.exchange},
                     {QStringLiteral("name"), m.name},         {QStringLiteral("sector"), m.sector},
                     {QStringLiteral("industry"), m.industry}, {K_WEIGHT, m.weight ? QVariant(*m.weight) : QVariant()}};
        // Unresolved members get no command key at all rather than an empty text.
        if (const auto command = member_command(m)) row.set(QStringLiteral("command"), *command);
        rows.push_back(row);
    }
    set_rows(rows);
}

QString memb_status(const IndexMembersPayload& answer)
{
    if (answer.members.isEmpty()) return QStringLiteral("no membership data for this index");
    // The served coverage counts win over the rows held. With 30 rows and no coverage the line
    // says 30 members and 0 resolved, since resolved is not counted from the rows.
    return QStringLiteral("%1 members · asof %2 · %3 resolved")
        .arg(answer.members_count.value_or(answer.members.size()))
        .arg(answer.asof.isEmpty() ? MISSING_TEXT : answer.asof)
        .arg(answer.resolved.value_or(0));
}

MembPanel::MembPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QStringLiteral("MEMB — Index Members"));
    title_ = title;
    title_->setObjectName(QStringLiteral("title_label"));
    // Pinning the minimum to the size hint stops the toolbar from squeezing the title; refresh
    // repeats this because the hint changes with the text.
    title_->setMinimumWidth(title_->sizeHint().width());
    auto* reload_button = ::reload_button(this);
    toolbar->addWidget(reload_button);
    status_ = end_toolbar(outer, toolbar);

    model_ = new MembModel(this);
    model_->setObjectName(QStringLiteral("board_model"));
    table_ = make_table_view(model_, {.export_panel = this});
    table_->setObjectName(QStringLiteral("board_view"));
    table_->setAlternatingRowColors(true);
    install_double_click_drill(table_, this);
    outer->addWidget(table_, 1);

    auto* hint = new QLabel(QStringLiteral("double-click a resolved member to open its DES"));
    set_tone(hint, TONE_CAPTION);
    outer->addWidget(hint);
}

QLabel* MembPanel::status_label() const { return status_; }

QAbstractItemModel* MembPanel::main_model() const { return model_; }

void MembPanel::refresh()
{
    // Without a security id there is no path to ask for, so the table and status stay as they are.
    if (!security_ || !security_->id()) return;
    title_->setText(QStringLiteral("MEMB — %1 members").arg(security_->name()));
    title_->setMinimumWidth(title_->sizeHint().width());
    show_status(QStringLiteral("loading…"));
    // The table is not cleared here: rows of an earlier load stay up until on_members replaces
    // them, and a malformed answer returns before that point.
    api().get(*this, QStringLiteral("/v1/indices/%1/members").arg(*security_->id()),
              [this](const Json& a) { on_members(a); }, [this](const ApiError& e) { on_api_error(e); });
}

void MembPanel::on_members(const Json& answer)
{
    // Members none of which carries a ticker arrived mistyped: a failure, not an empty index.
    if (!answer.is_object() || !rows_keyed(answer, "members", "ticker"))
        return show_status(QStringLiteral("malformed index members"), true);
    const IndexMembersPayload members = read_index_members(answer);
    model_->set_members(members.members);
    show_status(memb_status(members));
}

}  // namespace functions::markets
