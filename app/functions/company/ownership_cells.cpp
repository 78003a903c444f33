/*
 * Assembles column specs for text and figure columns, together with the colour hooks those columns
 * call with a cell's raw value and the conversion of a wire number into such a value.
 */
#include "functions/company/ownership_cells.h"

#include <nlohmann/json.hpp>

#include "core/palette.h"
#include "core/wire.h"

namespace functions::company {

ColumnSpec text_column(const char* key, const char* title, const QString* colour, bool fence)
{
    return ColumnSpec{.key = QString::fromLatin1(key), .title = QString::fromUtf8(title),
                      .foreground = colour ? fixed_hook(*colour) : ColourHook{}, .fence = fence};
}

ColumnSpec figure_column(const char* key, const char* title, CellFormatter format, ColourHook colour, bool fence)
{
    return ColumnSpec{.key = QString::fromLatin1(key), .title = QString::fromUtf8(title), .align = QStringLiteral("right"),
                      .formatter = std::move(format), .foreground = std::move(colour), .fence = fence};
}

ColourHook flow_hook()
{
    return [](const QVariant& raw) { return QVariant(flow_colour(raw)); };
}

ColourHook fixed_hook(const QString& palette_colour)
{
    // Keeps the address and not a copy, so each call reads the colour as it is then. The string
    // must outlive the hook; passing a temporary would leave the pointer dangling.
    const QString* colour = &palette_colour;
    return [colour](const QVariant&) { return QVariant(*colour); };
}

QVariant number_cell(const Json& parent, std::string_view key)
{
    const std::optional<double> v = wire::number(parent, key);
    // An invalid QVariant keeps a missing figure distinct from a real 0.
    return v ? QVariant(*v) : QVariant();
}

}  // namespace functions::company
