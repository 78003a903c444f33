/*
 * Joins a prefix to a random UUID, making identities distinct.
 */
#include "core/requester.h"

#include <QUuid>

QString new_requester_key()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

RequesterId::RequesterId(const QString& prefix)
    : id_(prefix + new_requester_key())
{
}
