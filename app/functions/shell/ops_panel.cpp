/*
 * Hosts five operator views in one page stack and shows the one named by the panel's first
 * argument. Timer ticks, the reload button and view buttons all go through reload(); refresh()
 * then works out the wanted view, builds it if needed, updates the header and lets the view fetch
 * its own data. VIEWS, makers_, views_ and the stack's pages share one index, so their order has
 * to match. Writing views share a single WriteRequester, which is released in detach().
 */
#include "functions/shell/ops_panel.h"

#include "functions/shell/activity_view.h"
#include "functions/shell/groups_view.h"
#include "functions/shell/notifications_view.h"
#include "functions/shell/status_view.h"
#include "functions/shell/users_view.h"
#include "widgets/elided_label.h"
#include "widgets/export.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace functions::shell {

OpsPanel::OpsPanel(ApiClient& api, QWidget* parent)
    : Panel(this, api, parent), writer_(std::make_unique<WriteRequester>(api))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 6, 8, 6);
    outer->setSpacing(4);
    header_ = console_header(this, outer, QStringLiteral("OPS"), VIEWS);
    connect(header_.reload, &QPushButton::clicked, this, [this] { reload(); });
    // The button's text is the view code itself, so it can go straight into the arguments.
    connect(header_.views, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) { view_clicked(b->text()); });

    // Each view is built the first time it is shown, then kept for the panel's life; until
    // then its page is empty, so a console opened on one view pays for that one alone.
    const auto updated = [this] { show_updated(header_.status); };
    // The views are made in the page stack they stay in, so each is styled once.
    makers_ = {
        [this] { return new StatusView(*this, stack_); },
        [this, updated] { return new UsersView(*this, *writer_, updated, stack_); },
        [this, updated] { return new GroupsView(*this, *writer_, updated, stack_); },
        [this, updated] {
            return new ActivityView(*this, *writer_, updated,
                                    {.endpoint = QStringLiteral("/v1/admin/activity"), .show_group = true, .instance_switch = true},
                                    stack_);
        },
        [this] { return new NotificationsView(*this, stack_); },
    };
    // Created after the makers that mention it: they capture this and read stack_ when view_at()
    // calls them, by which time it is set.
    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("views"));
    // One null entry and one blank page per code keep the indexes aligned from the start: "GRP" is
    // 2 in VIEWS, makers_, views_ and the stack.
    for (int i = 0; i < VIEWS.size(); ++i) {
        views_.append(nullptr);
        stack_->addWidget(new QWidget(stack_));
    }
    outer->addWidget(stack_, 1);

    timer_ = new QTimer(this);
    timer_->setInterval(CONSOLE_REFRESH_MS);
    connect(timer_, &QTimer::timeout, this, [this] { reload(); });
    timer_->start();
}

OpsPanel::~OpsPanel() = default;

QString OpsPanel::wanted_view() const
{
    // value(0) gives an empty string when there are no arguments, which is not a view code and so
    // leads to SS. The match is exact, including case.
    const QString first = args().value(0);
    return VIEWS.contains(first) ? first : QStringLiteral("SS");
}

void OpsPanel::refresh()
{
    const QString code = wanted_view();
    const int index = int(VIEWS.indexOf(code));
    // Comes before setCurrentIndex(), because the first call for an index swaps the page there.
    ConsoleView* view = view_at(index);
    stack_->setCurrentIndex(index);
    header_.title->setText(view->subtitle());
    header_.path->setText(view->endpoint());
    header_.summary->setVisible(code == QLatin1String("SS"));
    // Needed when the view came from the arguments and not from a click. setChecked() does not
    // raise buttonClicked, so this does not loop back into view_clicked().
    for (ElidedButton* b : header_.buttons)
        if (b->text() == code) b->setChecked(true);
    show_status(QStringLiteral("loading…"));
    view->refresh();
}

ConsoleView* OpsPanel::view_at(int index)
{
    if (!views_[index]) {
        ConsoleView* view = makers_[std::size_t(index)]();
        QWidget* placeholder = stack_->widget(index);
        // ConsoleView is not itself a widget, so the cast crosses to the QWidget side; each maker
        // must return a class that is both. Inserting pushes the placeholder to index + 1, and
        // removing it puts the later pages back on their own indexes.
        stack_->insertWidget(index, dynamic_cast<QWidget*>(view));
        stack_->removeWidget(placeholder);
        // removeWidget() takes the page out of the stack without deleting it.
        placeholder->deleteLater();
        views_[index] = view;
    }
    return views_[index];
}

void OpsPanel::view_clicked(const QString& code)
{
    // The arguments are the record of which view is chosen, so they change before the reload makes
    // refresh() ask wanted_view().
    args_ = QStringList{code};
    emit title_changed(display_title());
    reload();
}

void OpsPanel::set_summary(const QString& text, bool alarmed)
{
    header_.summary->setText(text);
    set_tone(header_.summary, alarmed ? TONE_DOWN : TONE_UP);
}

void OpsPanel::detach()
{
    // Stopped first, so no tick starts another reload on a panel that is being taken down.
    timer_->stop();
    writer_->leave();
    Panel::detach();
}

QLabel* OpsPanel::status_label() const { return header_.status; }

std::optional<QString> OpsPanel::export_content() const
{
    // The focused table first (Ctrl+E, a right-click), else the base's first table with rows.
    for (QWidget* w = QApplication::focusWidget(); w && isAncestorOf(w); w = w->parentWidget()) {
        // Focus may sit on a widget inside the table, hence the walk up through the parents.
        // Tables without rows are passed over, and the walk ends at the panel itself.
        auto* table = qobject_cast<QTableView*>(w);
        if (table && table->model() && table->model()->rowCount() > 0) return table_to_csv(*table->model());
    }
    return Panel::export_content();
}

}  // namespace functions::shell
