#pragma once
// A story's link opened in the web browser from a news panel. Where no browser can be started,
// the panel's status line says so and a "copy link" button in the panel's toolbar offers the
// link for the clipboard, until it is used or another story opens.
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class Panel;
class QHBoxLayout;
class QPushButton;

namespace functions::news {

class StoryLink : public QObject {
    Q_OBJECT
public:
    // Opens a link and answers whether a browser took it.
    using Opener = std::function<bool(const QUrl&)>;

    // The desktop's web browser.
    static bool open_in_browser(const QUrl& url);

    // The button goes at the end of `toolbar`, hidden.
    StoryLink(Panel& panel, QHBoxLayout* toolbar);

    // Opens `url` through `opener`; false (the status line and the button saying so) when no
    // browser took it.
    bool open(const QUrl& url, const Opener& opener);

private:
    void copy();

    Panel& panel_;
    QPushButton* button_ = nullptr;
    QUrl offered_;  // the link the button offers; empty while it offers none
};

}  // namespace functions::news
