/*
 * Opens a story's address through a supplied opener and, when that fails, offers a button that
 * copies the address instead. The address in offered_ and the button's visibility change together:
 * a failed open sets both, and a later successful open or a copy clears both.
 */
#include "functions/news/story_link.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>

#include "shell/panels/panel.h"

namespace functions::news {

bool StoryLink::open_in_browser(const QUrl& url) { return QDesktopServices::openUrl(url); }

// The panel is the QObject parent, so it deletes this object and the panel_ reference stays usable
// for as long as the link exists.
StoryLink::StoryLink(Panel& panel, QHBoxLayout* toolbar) : QObject(&panel), panel_(panel)
{
    button_ = new QPushButton(QStringLiteral("copy link"));
    button_->setObjectName(QStringLiteral("copy_link_button"));
    button_->setToolTip(QStringLiteral("put the story's link on the clipboard"));
    button_->hide();
    if (toolbar) toolbar->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, [this] { copy(); });
}

bool StoryLink::open(const QUrl& url, const Opener& opener)
{
    if (url.isEmpty() || !opener) return false;
    if (opener(url)) {
        // A success withdraws the offer left by an earlier failure.
        if (!offered_.isEmpty()) {
            offered_.clear();
            button_->hide();
        }
        return true;
    }
    offered_ = url;
    button_->show();
    panel_.show_status(
        QStringLiteral("no web browser could be started for this story — “copy link” puts it on the clipboard: %1")
            .arg(url.toString()),
        true);
    return false;
}

void StoryLink::copy()
{
    if (offered_.isEmpty()) return;
    QGuiApplication::clipboard()->setText(offered_.toString());
    panel_.show_status(QStringLiteral("link copied: %1").arg(offered_.toString()));
    // Cleared only after the status text, which still reads the address, has been built.
    offered_.clear();
    button_->hide();
}

}  // namespace functions::news
