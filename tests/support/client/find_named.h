#pragma once
// A panel's widgets as a test reaches them: by the object name the panel gives them.
//
//   auto* chart = find_named<MultiLineChart>(panel, "chart");
//   QVERIFY(chart);
#include <QAbstractButton>
#include <QButtonGroup>
#include <QObject>
#include <QString>

// The descendant of `parent` of class T named `name`, or nullptr.
template <class T>
T* find_named(const QObject* parent, const char* name)
{
    return parent ? parent->findChild<T*>(QLatin1String(name)) : nullptr;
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
