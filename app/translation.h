#pragma once
// Translation lookup keyed by the exact English text, placeholders unfilled (the caller fills
// them in the returned text). A text without an entry comes back unchanged.
#include <QString>

QString t(const QString& english);
