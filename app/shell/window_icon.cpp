/*
 * Reads the images as QImage on a pool thread, since QImage, unlike QPixmap, may be used off the
 * GUI thread, then queues a call that builds the icon and runs the callback. The guard is tested
 * inside that queued call, just before the callback.
 */
#include "shell/window_icon.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QMetaObject>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QThreadPool>

#include <utility>

namespace {

QList<QImage> read_images(const QString& path)
{
    QList<QImage> images;
    QImageReader reader(path);
    // The reader starts on the first image, so reading comes before jumping; a failed read ends
    // the loop and keeps what was read before it.
    do {
        QImage image = reader.read();
        if (image.isNull()) break;
        images << std::move(image);
    } while (reader.jumpToNextImage());
    return images;
}

}  // namespace

QIcon icon_from_images(const QList<QImage>& images)
{
    QIcon icon;
    for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

void read_icon_async(const QString& path, QObject* context, std::function<void(const QIcon&)> done)
{
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([path, guard, done = std::move(done)]() mutable {
        QList<QImage> images = read_images(path);
        // Pixmaps are made on the GUI thread, through the application object (which outlives
        // every context); a context gone meanwhile drops the call there.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app,
            [guard, images = std::move(images), done = std::move(done)] {
                if (guard) done(icon_from_images(images));
            },
            Qt::QueuedConnection);
    });
}
