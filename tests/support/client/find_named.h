#pragma once
// A panel's parts as a test reaches them: by the object name the panel gives each part a
// test reads or drives (its boards' models, views, boxes, labels, charts and timers).
//
//   auto* board = find_named<BoardModel>(*panel, "board_model");   // ends the test without one
//   auto* chart = find_named<MultiLineChart>(panel, "chart");       // null without one
//   QVERIFY(chart);
//
// Asked through a reference, a part the panel does not have (a misspelt or dropped name,
// another type) ends the test at once with the name and the type in the message, rather than
// with a null pointer further on; asked through a pointer, the answer is null and the test
// checks it.
#include <QAbstractButton>
#include <QButtonGroup>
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

// The descendant of `parent` of class T named `name`, or nullptr.
template <class T>
T* find_named(const QObject* parent, const char* name)
{
    return parent ? parent->findChild<T*>(QLatin1String(name)) : nullptr;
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

// The button labelled `label` in the button group named `group` under `parent`, or nullptr.
template <class B = QAbstractButton>
B* find_labelled(const QObject* parent, const char* group, const QString& label)
{
    if (auto* g = find_named<QButtonGroup>(parent, group))
        for (QAbstractButton* b : g->buttons())
            if (b->text() == label) return qobject_cast<B*>(b);
    return nullptr;
}
