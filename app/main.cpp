#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("terminal"));
    QApplication::setApplicationName(QStringLiteral("terminal-client"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tavrel Terminal " TAVREL_VERSION));
    window.resize(1600, 900);
    window.show();
    return app.exec();
}
