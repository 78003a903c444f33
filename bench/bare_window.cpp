// The start-up benchmark's baseline: a bare Qt main window with one label, at the terminal's
// size, that quits once the label has painted its first frame. It links Qt Widgets alone, so
// it pays what any Qt window pays: process start, dynamic loading, the application object,
// the platform plugin, fonts and the first paint.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

namespace {

class QuitAfterFirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            // As the terminal's measured start does: after the flush, out of the loop without
            // closing the window.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool done_ = false;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare"));
    auto* label = new QLabel(QStringLiteral("Tavrel Terminal"), &window);
    window.setCentralWidget(label);
    window.resize(1600, 900);
    QuitAfterFirstPaint watch;
    label->installEventFilter(&watch);
    window.show();
    return app.exec();
}
