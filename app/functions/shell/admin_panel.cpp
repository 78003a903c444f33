#include "functions/shell/admin_panel.h"

#include "core/api_client.h"
#include "core/wire.h"
#include "functions/shell/activity_view.h"
#include "functions/shell/admin_views.h"
#include "widgets/blocks.h"
#include "widgets/elided_label.h"
#include "widgets/export.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"

#include <QAbstractItemModel>
#include <QButtonGroup>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace functions::shell {

AdminPanel::AdminPanel(ApiClient& api, QWidget* parent)
    : Panel(this, api, parent), writer_(std::make_unique<WriteRequester>(api))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 6, 8, 6);
    outer->setSpacing(4);
    header_ = console_header(this, outer, QStringLiteral("ADMIN"), VIEWS);
    header_.path->setText(QStringLiteral("/v1/group"));
    connect(header_.reload, &QPushButton::clicked, this, [this] { reload(); });
    connect(header_.views, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) { view_clicked(b->text()); });

    // Each view is built the first time it is shown and kept; until then its page is empty.
    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("views"));
    group_views_ = {nullptr, nullptr, nullptr};
    for (int i = 0; i < VIEWS.size(); ++i) stack_->addWidget(new QWidget);
    // The members are the panel's first view and the table every export falls back on.
    build(0);
    outer->addWidget(stack_, 1);
    footnote_ = footnote_strip(QStringLiteral("seats are the instance operator's allocation and this group spends them · "
                                              "an invitation holds a seat until it is accepted, revoked or lapses"));
    outer->addWidget(footnote_);

    timer_ = new QTimer(this);
    timer_->setInterval(CONSOLE_REFRESH_MS);
    connect(timer_, &QTimer::timeout, this, [this] { reload(); });
    timer_->start();
}

AdminPanel::~AdminPanel() = default;

QString AdminPanel::wanted_view() const
{
    const QString first = args().value(0);
    return VIEWS.contains(first) ? first : QStringLiteral("USR");
}

void AdminPanel::refresh()
{
    const QString code = wanted_view();
    const int index = int(VIEWS.indexOf(code));
    build(index);
    stack_->setCurrentIndex(index);
    const bool usage = code == QLatin1String("ACT");
    header_.title->setText(usage ? usage_->subtitle() : group_views_[index]->subtitle());
    header_.path->setText(usage ? usage_->endpoint() : QStringLiteral("/v1/group"));
    footnote_->setVisible(!usage);
    for (ElidedButton* b : header_.buttons)
        if (b->text() == code) b->setChecked(true);
    show_status(QStringLiteral("loading…"));
    // The group is read on every view, so the summary states the same fact everywhere.
    read_group();
    if (usage) usage_->refresh();
}

void AdminPanel::read_group()
{
    QPointer<AdminPanel> self(this);
    const int answered = writes_answered_;
    api().get(
        *this, QStringLiteral("/v1/group"),
        [self, answered](const Json& p) {
            if (!self) return;
            // A write answered since this read went out may have changed the group after the
            // server read it: its state stands, and the group is read again.
            if (self->writes_answered_ != answered) return self->read_group();
            self->render(p);
        },
        [self](const ApiError& e) { if (self) self->on_api_error(e); });
}

void AdminPanel::send(const QString& method, const QString& path, const std::optional<Json>& body)
{
    QPointer<AdminPanel> self(this);
    const int write = ++writes_sent_;
    const auto drawn = [self, write](const Json& p) {
        if (!self) return;
        ++self->writes_answered_;
        // An empty answer has nothing to draw: the next read shows the server's state. Nor
        // does the answer to a write older than one already drawn.
        if (p.is_object() && !p.empty() && write > self->write_drawn_) {
            self->write_drawn_ = write;
            self->render(p);
        } else {
            self->show_updated_now();
        }
    };
    const auto failed = [self](const ApiError& e) {
        if (!self) return;
        ++self->writes_answered_;
        self->on_api_error(e);
    };
    if (method == QLatin1String("put")) api().put(*writer_, path, body.value_or(Json::object()), drawn, failed);
    else if (method == QLatin1String("post") && body) api().post(*writer_, path, *body, drawn, failed);
    else if (method == QLatin1String("post")) api().post(*writer_, path, drawn, failed);
    else api().delete_(*writer_, path, drawn, failed);
}

void AdminPanel::show_updated_now() { show_updated(header_.status); }

void AdminPanel::render(const Json& answer)
{
    // Member and invitation ids go into paths: each must be an integer, as must the counts.
    bool sound = answer.is_object() && wire::integer(wire::object_or_empty(answer, "seats"), "used").has_value();
    for (const char* list : {"members", "invites"})
        for (const Json& row : wire::list(answer, list))
            sound = sound && wire::member(row, "id") && wire::member(row, "id")->is_number_integer();
    if (!sound) {
        show_status(QStringLiteral("group: malformed answer"), true);
        return;
    }
    payload_ = answer.is_object() ? answer : Json::object();
    const Json& group = wire::object_or_empty(payload_, "group");
    const Json& seats = wire::object_or_empty(payload_, "seats");
    QString name = wire::text_or_empty(group, "name");
    if (name.isEmpty()) name = QStringLiteral("—");
    const qint64 used = wire::integer(seats, "used").value_or(0), limit = wire::integer(seats, "limit").value_or(0);
    const qint64 pending = wire::integer(seats, "pending").value_or(0);
    QString summary = QStringLiteral("%1 · %2 of %3 seats").arg(name).arg(used).arg(limit);
    if (pending != 0) summary += QStringLiteral(" · %1 invited").arg(pending);
    header_.summary->setText(summary);
    set_tone(header_.summary, limit != 0 && used >= limit ? TONE_DOWN : TONE_UP);
    for (GroupView* v : group_views_)
        if (v) v->render(payload_);
    show_updated(header_.status);
}

void AdminPanel::build(int index)
{
    const bool usage = index == int(VIEWS.size()) - 1;
    if (usage ? usage_ != nullptr : group_views_[index] != nullptr) return;
    QWidget* page = nullptr;
    if (usage) {
        usage_ = new ActivityView(*this, *writer_, [this] { show_updated(header_.status); },
                                  {.endpoint = QStringLiteral("/v1/group/activity"), .show_group = false, .instance_switch = false},
                                  stack_);
        page = usage_;
    } else {
        // Made in the page stack it stays in, so it is styled once.
        QWidget* view = index == 0 ? static_cast<QWidget*>(new MembersView(*this, stack_))
                        : index == 1 ? static_cast<QWidget*>(new SeatsView(*this, stack_))
                                     : static_cast<QWidget*>(new SettingsView(*this, stack_));
        group_views_[index] = dynamic_cast<GroupView*>(view);
        // A view built after the group was read draws what is known at once.
        if (!payload_.empty()) group_views_[index]->render(payload_);
        page = view;
    }
    QWidget* placeholder = stack_->widget(index);
    stack_->insertWidget(index, page);
    stack_->removeWidget(placeholder);
    placeholder->deleteLater();
}

void AdminPanel::view_clicked(const QString& code)
{
    args_ = QStringList{code};
    emit title_changed(display_title());
    reload();
}

void AdminPanel::detach()
{
    timer_->stop();
    writer_->leave();
    Panel::detach();
}

QLabel* AdminPanel::status_label() const { return header_.status; }

std::optional<QString> AdminPanel::export_content() const
{
    // The shown view's own table when it has rows; else the base's first table with rows.
    if (QWidget* page = stack_->currentWidget()) {
        for (QTableView* table : page->findChildren<QTableView*>()) {
            if (table->model() && table->model()->rowCount() > 0) return table_to_csv(*table->model());
        }
    }
    return Panel::export_content();
}

}  // namespace functions::shell
