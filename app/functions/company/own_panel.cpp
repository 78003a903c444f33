/*
 * Builds a card of labels once and fills it from one request for the panel's security. The
 * constructor makes the large figure, one value label per entry of own_keys and the status line;
 * refresh sends the request, and accept checks the answer and writes it into the labels. The
 * labels in values_ and the rows from own_rows are matched by position alone, so both have to
 * follow own_keys.
 */
#include "functions/company/own_panel.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "core/formatters.h"
#include "core/wire.h"
#include "functions/company/register_readers.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/status_placement.h"

namespace functions::company {

OwnPanel::OwnPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, QStringLiteral("OWN \u2014 Ownership"));
    title_ = frame.title;
    frame.toolbar->addWidget(::reload_button(this));

    figure_ = new QLabel(MISSING_TEXT);
    figure_->setObjectName(QStringLiteral("ownFigure"));
    figure_->setAlignment(Qt::AlignHCenter);
    set_tone(figure_, TONE_TEXT);
    frame.outer->addWidget(figure_);
    auto* caption = new QLabel(QStringLiteral("held by institutions"));
    caption->setObjectName(QStringLiteral("ownCaption"));
    caption->setAlignment(Qt::AlignHCenter);
    set_tone(caption, TONE_CAPTION);
    frame.outer->addWidget(caption);

    auto* form = new QFormLayout;
    form->setHorizontalSpacing(24);
    // The captions are set here once and not touched again; accept changes only the value labels,
    // in the order in which they are appended.
    for (const QString& key : own_keys()) {
        auto* k = new QLabel(key);
        set_tone(k, TONE_CAPTION);
        auto* v = new QLabel(MISSING_TEXT);
        v->setObjectName(QStringLiteral("own_value"));
        v->setProperty("key", key);
        set_tone(v, TONE_TEXT);
        form->addRow(k, v);
        values_.append(v);
    }
    frame.outer->addLayout(form);
    auto* note = new QLabel(QStringLiteral("from the provider's SharesStats via the fundamentals feed \u2014\n"
                                           "refreshed with the reporting cycle; short fields are US-only"));
    note->setObjectName(QStringLiteral("hint"));
    set_tone(note, TONE_CAPTION);
    frame.outer->addWidget(note);
    frame.outer->addStretch(1);
    status_ = end_toolbar(frame.outer, frame.toolbar);
    keep_status_whole(this, frame.outer, frame.toolbar, status_);
}

QLabel* OwnPanel::status_label() const { return status_; }

void OwnPanel::refresh()
{
    // Without a security id there is no path to ask for. Returning this early leaves the title,
    // figures and status as they were.
    if (!security_ || !security_->id()) return;
    title_->setText(QStringLiteral("OWN \u2014 %1 ownership").arg(security_->name()));
    show_status(QStringLiteral("loading\u2026"));
    api().get(*this, QStringLiteral("/v1/securities/%1/ownership").arg(*security_->id()),
              [this](const Json& a) { accept(a); }, [this](const ApiError& e) { on_api_error(e); });
}

void OwnPanel::accept(const Json& answer)
{
    // Checked before any label is written, so a malformed answer leaves the earlier figures
    // standing under the error status.
    if (!ownership_readable(answer)) return show_status(QStringLiteral("malformed answer"), true);
    figure_->setText(own_figure(answer));
    const QList<QPair<QString, QString>> rows = own_rows(answer);
    // With no snapshot the rows hold dashes, so figures of an earlier security are overwritten
    // too.
    for (qsizetype i = 0; i < rows.size() && i < values_.size(); ++i) values_[i]->setText(rows[i].second);
    // The empty text clears "loading…" once there is a snapshot to show.
    show_status(own_latest(answer) ? QString() : OWN_NO_DATA);
}

}  // namespace functions::company
