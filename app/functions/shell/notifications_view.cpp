/*
 * Fetches mail delivery counts for a chosen window of days and shows them as a ribbon of totals, a
 * table by day, kind and outcome, and a status sentence. The constructor builds empty widgets;
 * refresh() asks the server and render() fills them from the answer. A click on a window button
 * stores the new length in days_ and reloads the owning panel, whose status line and error
 * handling this view borrows. An answer with a wrongly typed count or flag is refused before
 * anything on screen changes.
 */
#include "functions/shell/notifications_view.h"

#include "core/api_client.h"
#include "core/palette.h"
#include "core/translation.h"
#include "core/wire.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/stat_ribbon.h"
#include "widgets/table_view.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPointer>
#include <QTableView>
#include <QVBoxLayout>

namespace functions::shell {

namespace {

// Each label is both the button's text and the source of the number: days_of() reads the days back
// out of it, so a label has to be digits followed by one letter.
const QStringList WINDOWS{"7D", "30D", "90D"};

// Drops the last character and reads the rest, so "30D" gives 30. Text that is not a number would
// give 0.
int days_of(const QString& label) { return label.chopped(1).toInt(); }

// A whole count; 0 when missing or not a number.
qint64 count_of(const Json& parent, const char* key) { return wire::integer(parent, key).value_or(0); }

}  // namespace

NotificationsView::NotificationsView(Panel& panel, QWidget* parent) : QWidget(parent), panel_(panel)
{
    setObjectName(QStringLiteral("deliveryView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    // The preselected "30D" has to agree with the initial days_ of 30, since the first request
    // reads days_ and not the button.
    auto [controls, scope] = window_row(this, WINDOWS, QStringLiteral("30D"), [this](const QString& w) { window_clicked(w); });
    scope_ = scope;
    layout->addLayout(controls);

    ribbon_ = new StatRibbon;
    ribbon_->setObjectName(QStringLiteral("deliveryRibbon"));
    layout->addWidget(ribbon_);

    // The column keys are the names render() uses in its rows; a key changed here has to change
    // there too.
    board_ = new BoardModel({ColumnSpec{"day", t(QStringLiteral("Day"))},
                             ColumnSpec{"kind", t(QStringLiteral("Kind"))},
                             ColumnSpec{"outcome", t(QStringLiteral("Outcome"))},
                             ColumnSpec{.key = "count", .title = t(QStringLiteral("Count")), .align = "right"}},
                            this);
    QTableView* table = make_table_view(board_, {.export_panel = &panel_});
    table->setObjectName(QStringLiteral("deliveriesTable"));
    layout->addWidget(new SectionBox(t(QStringLiteral("Deliveries")), table, nullptr, {.align_left = true}), 1);

    layout->addWidget(footnote_strip(t(QStringLiteral(
        "delivery only · this screen cannot show who is subscribed or what was in a message, because the table it reads "
        "has no account column · NOTHING TO SAY is a subscription that came due with nothing to report, not a failure · "
        "days are UTC"))));
}

void NotificationsView::refresh()
{
    // The view can be destroyed while the request is still out. The QPointer then turns null and
    // both callbacks do nothing, where a plain captured this would dangle.
    QPointer<NotificationsView> self(this);
    panel_.api().get(
        panel_, QStringLiteral("/v1/admin/notifications"), {{QStringLiteral("days"), days_}},
        [self](const Json& payload) {
            if (self) self->render(payload);
        },
        [self](const ApiError& error) {
            if (self) self->panel_.on_api_error(error);
        });
}

void NotificationsView::window_clicked(const QString& label)
{
    // Stored before the reload, because refresh() takes the request's day count from days_ and
    // render() prints it in the scope text.
    days_ = days_of(label);
    panel_.reload();
}

QString NotificationsView::label_of(const QString& word)
{
    if (word.isEmpty()) return QStringLiteral("—");
    // The map holds the English words and translation happens at the return, on each call. A word
    // not listed here falls back to itself, so a new kind or outcome still shows up in the table.
    static const QHash<QString, QString> LABELS{{"alert", "Alerts"},
                                                {"digest", "Summaries"},
                                                {"sent", "Sent"},
                                                {"failed", "Failed"},
                                                {"skipped", "Nothing to say"}};
    return t(LABELS.value(word, word));
}

// The cases are ordered by weight: missing mail setup hides the counts, and one failure outranks
// the number sent. With 8 sent and 2 failed the text is "2 failed of 10 attempted"; skipped
// messages are not in that total.
QString NotificationsView::summary(qint64 sent, qint64 failed, bool mail_configured)
{
    if (!mail_configured) return t(QStringLiteral("mail is not configured on this box — nothing is sent"));
    if (failed > 0)
        return t(QStringLiteral("{failed} failed of {total} attempted"))
            .replace(QStringLiteral("{failed}"), QString::number(failed))
            .replace(QStringLiteral("{total}"), QString::number(sent + failed));
    if (sent == 0) return t(QStringLiteral("nothing sent in this window"));
    return t(QStringLiteral("{sent} sent, none failed")).replace(QStringLiteral("{sent}"), QString::number(sent));
}

void NotificationsView::render(const Json& payload)
{
    // Missing and null both pass, as does a number; a count sent as the text "3" does not.
    const auto count_or_none = [](const Json& parent, const char* key) {
        const Json* v = wire::member(parent, key);
        return !v || v->is_null() || v->is_number();
    };
    // The whole answer is checked before the first widget is touched. A malformed one leaves the
    // previous table, ribbon and payload_ in place and reports on the status line.
    bool sound = true;
    for (const Json& entry : wire::list(payload, "daily")) sound = sound && count_or_none(entry, "count");
    for (const char* k : {"sent", "failed", "skipped"}) sound = sound && count_or_none(wire::object_or_empty(payload, "totals"), k);
    for (const char* k : {"alert", "digest"}) sound = sound && count_or_none(wire::object_or_empty(payload, "subscribed"), k);
    const Json* flag = wire::member(payload, "mail_configured");
    sound = sound && (!flag || flag->is_null() || flag->is_boolean());
    if (!sound) {
        panel_.show_status(QStringLiteral("deliveries: malformed answer"), true);
        return;
    }
    // An answer that is not an object is kept as an empty one, so the lookups below find nothing
    // and the view shows no rows and zero totals.
    payload_ = payload.is_object() ? payload : Json::object();
    BoardEntries rows;
    for (const Json& entry : wire::list(payload_, "daily")) {
        const Json* count = wire::member(entry, "count");
        // The cell separates two cases: a count that is missing shows 0, while one that is null,
        // or a number wire::integer cannot read as whole, gets an empty QVariant and so no figure.
        QVariant shown = qint64(0);
        if (count && count->is_null()) shown = QVariant();
        else if (count) shown = wire::integer(entry, "count") ? QVariant(*wire::integer(entry, "count")) : QVariant();
        rows.append(BoardRow{{"day", wire::text_or_empty(entry, "day")},
                             {"kind", label_of(wire::text_or_empty(entry, "kind"))},
                             {"outcome", label_of(wire::text_or_empty(entry, "outcome"))},
                             {"count", shown}});
    }
    board_->set_rows(rows);

    const Json& totals = wire::object_or_empty(payload_, "totals");
    const Json& subscribed = wire::object_or_empty(payload_, "subscribed");
    const qint64 sent = count_of(totals, "sent");
    const qint64 failed = count_of(totals, "failed");
    const qint64 skipped = count_of(totals, "skipped");
    // A missing or null flag reads as not configured, which also makes summary() say that nothing
    // is sent.
    const bool configured = wire::boolean(payload_, "mail_configured").value_or(false);
    ribbon_->set_items({
        StatItem{t(QStringLiteral("Sent")), QString::number(sent)},
        StatItem{t(QStringLiteral("Failed")), QString::number(failed)},
        StatItem{t(QStringLiteral("Nothing to say")), QString::number(skipped)},
        StatItem{t(QStringLiteral("Alert subscribers")), QString::number(count_of(subscribed, "alert"))},
        StatItem{t(QStringLiteral("Summary subscribers")), QString::number(count_of(subscribed, "digest"))},
        StatItem{t(QStringLiteral("Mail")), configured ? t(QStringLiteral("working")) : t(QStringLiteral("not configured"))},
    });
    // The number goes in after the lookup, so the translation key stays the same for each window
    // length.
    scope_->setText(t(QStringLiteral("last {days} days · whole box")).replace(QStringLiteral("{days}"), QString::number(days_)));
    panel_.show_status(summary(sent, failed, configured));
}

}  // namespace functions::shell
