#include "widgets/combo_sizing.h"

#include <QAbstractItemModel>
#include <QComboBox>

void adjust_to_contents(QComboBox* box)
{
    QAbstractItemModel* model = box->model();
    auto* hook = new QObject(box);
    const auto follow = [box, hook] {
        // After the box's own handling of the change: the policy then drops the width it
        // had and asks for the new one.
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        hook->deleteLater();
    };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, hook, follow);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, hook, follow);
    QObject::connect(model, &QAbstractItemModel::dataChanged, hook, follow);
    QObject::connect(model, &QAbstractItemModel::modelReset, hook, follow);
}
