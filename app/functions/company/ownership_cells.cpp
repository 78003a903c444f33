#include "functions/company/ownership_cells.h"

#include <QRegularExpression>
#include <QUrl>

#include <nlohmann/json.hpp>

#include "core/palette.h"
#include "core/wire.h"

namespace functions::company {

QString flow_colour(const WireValue& value)
{
    const std::optional<double> v = to_float(value);
    if (!v) return MUTED;
    return *v > 0.0 ? UP_GREEN : *v < 0.0 ? DOWN_RED : WHITE;
}

QString nonzero_colour(const WireValue& value, const QString& colour)
{
    const std::optional<double> v = to_float(value);
    return v && *v != 0.0 ? colour : WHITE;
}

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
    const QString* colour = &palette_colour;
    return [colour](const QVariant&) { return QVariant(*colour); };
}

QVariant number_cell(const Json& parent, std::string_view key)
{
    const std::optional<double> v = wire::number(parent, key);
    return v ? QVariant(*v) : QVariant();
}

QString text_or_dash(const Json& parent, std::string_view key)
{
    const QString t = wire::text_or_number(parent, key).value_or(QString()).trimmed();
    return t.isEmpty() ? MISSING_TEXT : t;
}

qint64 count_of(const Json& parent, std::string_view key) { return wire::integer(parent, key).value_or(0); }

QString counted(qint64 n, const QString& word)
{
    return QStringLiteral("%1 %2%3").arg(n).arg(word, n == 1 ? QString() : QStringLiteral("s"));
}

QString path_segment(const QString& key) { return QString::fromLatin1(QUrl::toPercentEncoding(key)); }

bool is_orgnr(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\d{9}$"));
    return re.match(text).hasMatch();
}

bool is_cik(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\d{1,10}$"));
    return re.match(text).hasMatch();
}

namespace {

const Json* present(const Json& parent, std::string_view key)
{
    const Json* m = wire::member(parent, key);
    return m && !m->is_null() ? m : nullptr;
}

}  // namespace

bool mistyped_text(const Json& parent, std::string_view key)
{
    const Json* m = present(parent, key);
    return m && !m->is_string();
}

bool mistyped_integer(const Json& parent, std::string_view key)
{
    const Json* m = present(parent, key);
    return m && !wire::integer(*m);
}

bool mistyped_boolean(const Json& parent, std::string_view key)
{
    const Json* m = present(parent, key);
    return m && !m->is_boolean();
}

bool mistyped_list(const Json& parent, std::string_view key)
{
    const Json* m = present(parent, key);
    return m && !m->is_array();
}

}  // namespace functions::company
