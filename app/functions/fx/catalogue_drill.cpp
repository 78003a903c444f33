/*
 * Builds an ECWB command line from catalogue keys, giving no command at all if even one key is not
 * a plain token.
 */
#include "functions/fx/catalogue_drill.h"

#include <QRegularExpression>

namespace functions::fx {

QString drill_command(const QStringList& keys)
{
    static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9._]+$"));
    if (keys.isEmpty()) return QString();
    for (const QString& key : keys)
        if (!token.match(key).hasMatch()) return QString();
    return QStringLiteral("ECWB ") + keys.join(QLatin1Char(' '));
}

}  // namespace functions::fx
