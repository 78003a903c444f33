#pragma once
// The drill-down from a currency or commodity board row into the economic workbench.
#include <QString>
#include <QStringList>

namespace functions::fx {

// "ECWB {keys}" when every key is one catalogue token (letters, digits, "." and "_"); else
// the empty text, and the row gets no drill.
QString drill_command(const QStringList& keys);

}  // namespace functions::fx
