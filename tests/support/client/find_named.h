#pragma once
// A panel's parts as a test reaches them: by the object name the panel gives each part a
// test reads or drives (its boards' models, views, boxes, labels, charts and timers).
//
//   auto* board = find_named<BoardModel>(*panel, "board_model");
//   QTRY_VERIFY(board->rowCount() > 0);
//
// Asking for a part the panel does not have (a misspelt or dropped name, another type) ends
// the test at once with the name and the type in the message, rather than with a null
// pointer further on.
#include <QAbstractButton>
#include <QObject>
#include <QString>
#include <QtGlobal>

template <class T>
T* find_named(const QObject& root, const char* name)
{
    T* found = root.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("%s has no %s named \"%s\"", root.metaObject()->className(), T::staticMetaObject.className(), name);
    return found;
}

// The same for a part a panel has only at times (a dialog while it is open): null without it,
// the newest when an older one is still on its way out.
template <class T>
T* maybe_named(const QObject& root, const char* name)
{
    const QList<T*> found = root.findChildren<T*>(QString::fromLatin1(name));
    return found.isEmpty() ? nullptr : found.last();
}

// The button of type T under `root` that reads `text` (a range or window button, which the
// user knows by its label); ends the test at once without one.
template <class T = QAbstractButton>
T* find_button(const QObject& root, const QString& text)
{
    for (T* button : root.findChildren<T*>())
        if (button->text() == text) return button;
    qFatal("%s has no %s reading \"%s\"", root.metaObject()->className(), T::staticMetaObject.className(),
           qPrintable(text));
    return nullptr;
}
