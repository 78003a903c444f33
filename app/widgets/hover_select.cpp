#include "widgets/hover_select.h"

#include <QEvent>
#include <QLabel>
#include <QObject>

namespace {

// One filter for every such label: on the pointer's first entry the label turns selectable
// and is no longer watched.
class SelectOnEnter : public QObject {
public:
    static SelectOnEnter& instance()
    {
        static SelectOnEnter filter;
        return filter;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Enter)
            if (auto* label = qobject_cast<QLabel*>(watched)) select_now(label);
        return false;
    }

    // Selectable from now on, and no longer watched.
    static void select_now(QLabel* label)
    {
        label->removeEventFilter(&instance());
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
};

}  // namespace

void select_on_hover(QLabel* label)
{
    if (!label) return;
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->installEventFilter(&SelectOnEnter::instance());
}

void select_now_if_long(QLabel* label)
{
    if (!label || label->textInteractionFlags() != Qt::NoTextInteraction) return;
    if (label->text().size() > HOVER_SELECT_LONGEST) SelectOnEnter::select_now(label);
}

void select_values_on_hover(const QList<QPair<QLabel*, QLabel*>>& pairs)
{
    for (const auto& pair : pairs) select_on_hover(pair.second);
}
