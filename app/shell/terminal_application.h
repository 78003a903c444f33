#pragma once
// The terminal's application object. Its event dispatch catches an exception that escapes a
// handler: the error is logged as one escaping main would be (its own type, its message and
// the call stack of the throw; written to the crash log in packaged builds) and the loop goes
// on with the next event instead of ending the process.
#include <QApplication>

class TerminalApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override;
};
