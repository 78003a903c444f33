// The terminal's application object: an exception escaping an event handler is logged with
// its own type, its message and the call stack of the throw, and the loop goes on.
#include <QtTest>

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/crash_log.h"
#include "core/resources.h"
#include "shell/terminal_application.h"

namespace {

struct DepthError : std::out_of_range {
    using std::out_of_range::out_of_range;
};

// Where the error is thrown: the logged stack must hold a frame inside this function.
[[gnu::noinline]] void throw_from_handler(int depth)
{
    if (depth > 0) throw DepthError("depth " + std::to_string(depth) + " is out of range");
}

// An object whose event handler throws on the first custom event and counts the rest.
class Thrower : public QObject {
public:
    int handled = 0;
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User) return QObject::event(event);
        if (handled++ == 0) throw_from_handler(3);
        return true;
    }
};

// Whether any "[0x…]" address of the stack lies within the first bytes of `function`.
bool stack_holds(const QString& stack, const void* function)
{
    const auto start = reinterpret_cast<std::uintptr_t>(function);
    static const QRegularExpression address(QStringLiteral("\\[0x([0-9a-f]+)\\]"));
    for (auto it = address.globalMatch(stack); it.hasNext();) {
        const std::uintptr_t a = it.next().captured(1).toULongLong(nullptr, 16);
        if (a > start && a < start + 256) return true;
    }
    return false;
}

}  // namespace

class TestTerminalApplication : public QObject {
    Q_OBJECT

private slots:
    void escaping_error_is_logged_with_its_kind_and_stack()
    {
        QTemporaryDir local;
        qputenv("LOCALAPPDATA", QFile::encodeName(local.path()));
        set_packaged_build_for_testing(true);
        crash_log::install();
        QVERIFY(crash_log::installed());

        Thrower thrower;
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QTRY_COMPARE(thrower.handled, 2);  // the loop went on after the error

        QFile file(local.filePath(QStringLiteral("terminal/logs/crash.log")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY2(text.contains(QStringLiteral("\n(anonymous namespace)::DepthError: depth 3 is out of range\n")),
                 qPrintable(text));
        const QString stack = text.mid(text.indexOf(QStringLiteral("out of range\n")));
        QVERIFY2(stack_holds(stack, reinterpret_cast<const void*>(&throw_from_handler)), qPrintable(text));
        set_packaged_build_for_testing(std::nullopt);
        qunsetenv("LOCALAPPDATA");
    }
};

int main(int argc, char** argv)
{
    TerminalApplication app(argc, argv);
    TestTerminalApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_terminal_application.moc"
