/*
 * Hands the text back unchanged, so placeholders are filled in English.
 */
#include "translation.h"

QString t(const QString& english)
{
    return english;
}
