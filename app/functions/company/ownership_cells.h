#pragma once
// What the register and ownership panels (NCO, INSF, PHDC, INVP) share: a signed figure is
// green above zero, red below, WHITE at exactly zero and MUTED when missing; their board
// columns; the one-segment form of a key that goes into a path; the checks that tell a key
// the server sent from one it may not choose; and the test for an answer whose members came
// with the wrong types.
#include <QString>
#include <QVariant>

#include <optional>
#include <string_view>

#include "core/formatters.h"
#include "core/json.h"
#include "widgets/column_spec.h"

namespace functions::company {

// MUTED when missing or unreadable, UP_GREEN above zero, DOWN_RED below, WHITE at zero.
QString flow_colour(const WireValue& value);
// The same colour when the value is a non-zero number, else WHITE (a measured zero, or none).
QString nonzero_colour(const WireValue& value, const QString& colour);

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
// Member text ("—" when missing or empty).
QString text_or_dash(const Json& parent, std::string_view key);
// An integer count (0 when missing).
qint64 count_of(const Json& parent, std::string_view key);

// "{n} {word}" with "s" added unless n is 1.
QString counted(qint64 n, const QString& word);
// The key as one percent-encoded path segment.
QString path_segment(const QString& key);
// A Norwegian organisation number: nine digits.
bool is_orgnr(const QString& text);
// An SEC filer number: one to ten digits.
bool is_cik(const QString& text);

// Whether a member is present and not null but of another JSON kind than its own (text: a
// string; integer: a whole number; boolean: true or false): an answer whose members arrived
// with the wrong types.
bool mistyped_text(const Json& parent, std::string_view key);
bool mistyped_integer(const Json& parent, std::string_view key);
bool mistyped_boolean(const Json& parent, std::string_view key);
// Whether a member that must be a list is present and is not one.
bool mistyped_list(const Json& parent, std::string_view key);

}  // namespace functions::company
