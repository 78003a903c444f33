#pragma once
// The application's window icon, read off the GUI thread. Reading an icon file looks through
// the image plugins and loads the one for its format, which would cost the start more than
// building the window does; a worker reads every image of the file meanwhile.
#include <QIcon>
#include <QList>
#include <QString>

#include <functional>

class QImage;
class QObject;

// Reads every image the file holds on a worker thread, then calls `done` on `context`'s
// thread with an icon made of them, unless `context` has gone by then. An unreadable file
// gives a null icon.
void read_icon_async(const QString& path, QObject* context, std::function<void(const QIcon&)> done);

// The icon made of the images read (each its own size); null when there are none.
QIcon icon_from_images(const QList<QImage>& images);
