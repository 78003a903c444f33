#pragma once
// Column declarations for boards, and the plain text form of a raw cell value.
//
// A raw value is a QVariant: text (QString), a number (int, qlonglong, double, ...), none (an
// invalid or null QVariant), or, for the sparkline, bar and range delegates, a QVariantList
// of numbers (a pair is a two-element QVariantList).
//
// Colour hooks answer a QVariant: a colour text "#rrggbb" (QString), a QColor, or none (an
// invalid or null QVariant, or an empty text). `colour_of` reads any of these.
#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>

// Raw value -> display text.
using CellFormatter = std::function<QString(const QVariant& raw)>;
// Raw value -> colour text, QColor, or none.
using ColourHook = std::function<QVariant(const QVariant& raw)>;

// "—" for none and for the empty text; otherwise plain_text(value). A zero prints as 0.
QString default_formatter(const QVariant& value);

// The plain text form of a value, wherever an unformatted value is printed (board cells
// under default_formatter, key-value blocks, ribbon values, CSV fields):
// text unchanged; integers in decimal; floating-point numbers through plain_number;
// none gives the empty text; a list gives its elements' plain texts joined by ", ";
// anything else its QVariant text conversion.
QString plain_text(const QVariant& value);
// The shortest decimal text that reads back as the same double, keeping ".0" on whole
// values, in exponent form below 0.0001 and from 1e16 on:
// 100.0, 0.0001, 1e-05, 1.5e-07, 1e+16, 123456789.0, -0.0, "nan", "inf", "-inf".
QString plain_number(double value);

// The elements of a list value: a QVariantList, a QStringList or any other registered
// sequential container (QList<double>, std::vector<double>, ...); none for anything else,
// text included.
std::optional<QVariantList> as_list(const QVariant& value);

// A hook's colour answer as a QColor: a QColor, a QBrush's colour, or a colour text
// ("#rrggbb", a colour name, or "rgba(r, g, b, a)" as the theme's washes are written);
// an invalid QColor for none or unreadable text.
QColor colour_of(const QVariant& answer);

// One column of a board. An aggregate: give `key` and `title` positionally, name the rest
//   ColumnSpec{"sym", "Symbol"}
//   ColumnSpec{.key = "chg", .title = "Chg %", .align = "right", .formatter = fmt_pct_cell,
//              .updown = true}
// Text fields documented "or none" use the empty text for none.
struct ColumnSpec {
    // Row key whose value fills the cell.
    QString key{};
    // Header text.
    QString title{};
    // "right" marks a figure column (right-aligned, white by default, uniform width);
    // any other value behaves as "left".
    QString align = QStringLiteral("left");
    // The cell's display text from its raw value (none included).
    CellFormatter formatter = default_formatter;
    // Colour the text by the sign of the value under updown_key (else key).
    bool updown = false;
    QString updown_key{};
    // The cell's ground; a none answer leaves stripe and hover to the delegate.
    ColourHook background{};
    // The cell's text colour; when set, its answer is final (none = delegate default).
    ColourHook foreground{};
    // Row key whose value is the cell's tooltip.
    QString tooltip_key{};
    // Row key whose value is the cell's text colour.
    QString colour_key{};
    // Floor on the measured column width, pixels; 0 = none.
    int min_width = 0;
    // Draw the column's right-hand rule in anchor strength (a group divider).
    bool fence = false;
    // The narrowest a fit in a narrow view cuts this text column to (its texts elide below
    // it); 0: TEXT_COLUMN_FLOOR. A name column keeps a readable width, the rest scrolls.
    int fit_floor = 0;

    bool is_right() const { return align == QLatin1String("right"); }
    // The key whose value gives the updown sign.
    const QString& sign_key() const { return updown_key.isEmpty() ? key : updown_key; }
};

using ColumnSpecs = QList<ColumnSpec>;
