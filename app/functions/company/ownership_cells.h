#pragma once
// The board columns the register and ownership panels (NCO, INSF, PHDC, INVP) share, with
// the colour rule of their signed figures (register_readers.h) as a cell hook.
#include <QString>
#include <QVariant>

#include <optional>
#include <string_view>

#include "core/formatters.h"
#include "core/json.h"
#include "functions/company/register_readers.h"
#include "widgets/column_spec.h"

namespace functions::company {

// A left-aligned text column ("—" for none and the empty text) in a palette colour (none:
// the default), read when the cell is drawn so that a theme change reaches it.
ColumnSpec text_column(const char* key, const char* title, const QString* colour = nullptr, bool fence = false);
// A right-aligned figure column.
ColumnSpec figure_column(const char* key, const char* title, CellFormatter format, ColourHook colour = {},
                         bool fence = false);
// The hook that colours a figure by flow_colour.
ColourHook flow_hook();
// A hook that colours every cell alike in a palette colour (one of the palette's globals).
ColourHook fixed_hook(const QString& palette_colour);

// The cell value of a number read from the wire (none for missing).
QVariant number_cell(const Json& parent, std::string_view key);

}  // namespace functions::company
