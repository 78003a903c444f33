/*
 * Builds a full token map from an accent, an up and a down colour and a mode, publishes it to the
 * globals, and fills stylesheet templates from it. derive_palette starts from a literal palette
 * and replaces what depends on the given colours; publish_theme copies its result into PALETTE and
 * the token globals; the render functions read PALETTE at the moment they are called. Publishing
 * therefore has to come before rendering, or the sheets carry the dark literals. The globals are
 * plain variables without a lock, and their start values depend on their order of definition here.
 */
#include "core/palette.h"

#include <QFile>

#include <algorithm>
#include <cmath>

#include "core/resources.h"
#include "core/settings.h"

namespace {

// Literal palette in definition order; the order is also PALETTE_TOKENS.
struct LiteralToken {
    const char* name;
    const char* dark;
    const char* light;
};

// Only PALETTE_TOKENS keeps this order, because a Palette is a QMap and sorts by name. The table
// is constexpr, so it is ready before the globals built from it are initialised.
constexpr LiteralToken LITERALS[] = {
    {"ACCENT", "#e7e5de", "#211e18"},
    {"CAPTION", "#97958c", "#8b8474"},
    {"ACCENT_INK", "#171717", "#f4f0e4"},
    {"BLACK", "#131313", "#f4f0e4"},
    {"PANEL_BG", "#191919", "#eae5d5"},
    {"GRID", "#262626", "#d3cdba"},
    {"UP_GREEN", "#3fbf8a", "#0e7a4a"},
    {"DOWN_RED", "#ef6461", "#bf3a35"},
    {"WHITE", "#e4e2dc", "#211e18"},
    {"ROW_ALT", "#171717", "#ede9da"},
    {"HOVER_BG", "#20201e", "#e4dfcd"},
    {"RULE", "#212121", "#e2ddcb"},
    {"RULE_HEAD", "#242423", "#ddd7c4"},
    {"RULE_ANCHOR", "#2e2e2e", "#c8c2ae"},
    {"SECTION_BG", "#1c1c1a", "#eae2cc"},
    {"SECTION_RULE", "#363631", "#c5bb9c"},
    {"DIM_TEXT", "#9b998f", "#6e6a5c"},
    {"MUTED", "#71706a", "#98937f"},
    {"HEAD_RULE", "#6f6d64", "#8b8474"},
    {"HEAD_TEXT", "#cbc9c0", "#55503f"},
    {"INPUT_BG", "#101010", "#faf7ec"},
    {"WIN_BORDER", "#2a2a2a", "#cfc9b6"},
    {"SPARK", "#a9a79c", "#55503f"},
    {"UP_WASH", "rgba(63, 191, 138, 0.16)", "rgba(14, 122, 74, 0.12)"},
    {"DOWN_WASH", "rgba(239, 100, 97, 0.16)", "rgba(191, 58, 53, 0.12)"},
    {"CLOSE_ICON_FOCUSED", ":/ads/images/close-button-focused.svg", ":/ads/images/close-button.svg"},
    {"AMBER", "#e7e5de", "#211e18"},
    {"AMBER_DIM", "#97958c", "#8b8474"},
};

QStringList literal_names()
{
    QStringList names;
    for (const auto& tok : LITERALS)
        names << QString::fromLatin1(tok.name);
    return names;
}

Palette literal_palette(bool dark)
{
    Palette p;
    for (const auto& tok : LITERALS)
        p.insert(QString::fromLatin1(tok.name), QString::fromLatin1(dark ? tok.dark : tok.light));
    return p;
}

// Series spares: blue, magenta, orange, teal, pink.
const QStringList SPARES_DARK = {"#4fc3f7", "#e040fb", "#ff8a65", "#26a69a", "#f06292"};
// series_colors indexes 0 to 4 into both spare lists, so each needs five entries. Both must also
// stay above SERIES_COLORS, whose initialiser already reads them.
const QStringList SPARES_LIGHT = {"#1a6fa3", "#8e24aa", "#c75b39", "#00796b", "#c2185b"};

// Channel 0..1 -> two lower-case hex digits, rounded to nearest with ties to even.
QString hex2(double channel)
{
    // Clamping comes first, so a channel pushed outside 0..1 by a calculation still gives two
    // digits. Example: 0.5 gives 127.5, which rounds to the even 128 and prints as "80".
    const double scaled = std::clamp(channel, 0.0, 1.0) * 255.0;
    const int v = static_cast<int>(std::nearbyint(scaled));
    return QStringLiteral("%1").arg(std::clamp(v, 0, 255), 2, 16, QLatin1Char('0'));
}

// Digits that are missing or not hexadecimal read as 0 instead of failing. A three-digit text is
// not expanded: "fff" gives "ff" = 255 for index 0, "f" = 15 for index 1 and 0 for index 2.
int hex_pair(const QString& digits, int index)
{
    bool ok = false;
    const int v = digits.mid(index * 2, 2).toInt(&ok, 16);
    return ok ? v : 0;
}

QString strip_hashes(const QString& colour)
{
    QString s = colour.trimmed();
    while (s.startsWith(QLatin1Char('#')))
        s.remove(0, 1);
    return s;
}

// ASCII only, unlike QChar::isLetter: an accented letter ends a placeholder name.
bool is_name_start(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           c == QLatin1Char('_');
}

bool is_name_char(QChar c)
{
    return is_name_start(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// Font choice recorded when the theme is published.
QString g_font_family;
int g_font_size = 10;
bool g_initialised = false;

}  // namespace

// ---------------------------------------------------------------------------------------
// Literal tables and the published values (dark literals until the theme is published).

const QStringList PALETTE_TOKENS = literal_names();
// Globals of one source are initialised from top to bottom. PALETTE, CLOSE_ICON_FOCUSED and
// SERIES_COLORS below copy from this palette, so it has to stay above them.
const Palette DEFAULT_PALETTE_DARK = literal_palette(true);
const Palette DEFAULT_PALETTE_LIGHT = literal_palette(false);

// These values repeat the dark column of LITERALS. A dark colour changed there must be changed
// here as well, or the global and its PALETTE entry disagree until publish_theme runs.
QString ACCENT = QStringLiteral("#e7e5de");
QString CAPTION = QStringLiteral("#97958c");
QString ACCENT_INK = QStringLiteral("#171717");
QString BLACK = QStringLiteral("#131313");
QString PANEL_BG = QStringLiteral("#191919");
QString GRID = QStringLiteral("#262626");
QString UP_GREEN = QStringLiteral("#3fbf8a");
QString DOWN_RED = QStringLiteral("#ef6461");
QString WHITE = QStringLiteral("#e4e2dc");
QString ROW_ALT = QStringLiteral("#171717");
QString HOVER_BG = QStringLiteral("#20201e");
QString RULE = QStringLiteral("#212121");
QString RULE_HEAD = QStringLiteral("#242423");
QString RULE_ANCHOR = QStringLiteral("#2e2e2e");
QString SECTION_BG = QStringLiteral("#1c1c1a");
QString SECTION_RULE = QStringLiteral("#363631");
QString DIM_TEXT = QStringLiteral("#9b998f");
QString MUTED = QStringLiteral("#71706a");
QString HEAD_RULE = QStringLiteral("#6f6d64");
QString HEAD_TEXT = QStringLiteral("#cbc9c0");
QString INPUT_BG = QStringLiteral("#101010");
QString WIN_BORDER = QStringLiteral("#2a2a2a");
QString SPARK = QStringLiteral("#a9a79c");
QString UP_WASH = QStringLiteral("rgba(63, 191, 138, 0.16)");
QString DOWN_WASH = QStringLiteral("rgba(239, 100, 97, 0.16)");
// A copy, not a reference: a later assignment to ACCENT does not reach it, so publish_theme sets
// both.
QString AMBER = ACCENT;
QString AMBER_DIM = CAPTION;

Palette PALETTE = DEFAULT_PALETTE_DARK;
QString CLOSE_ICON_FOCUSED = DEFAULT_PALETTE_DARK.value(QStringLiteral("CLOSE_ICON_FOCUSED"));
QString MODE = QStringLiteral("dark");
QStringList SERIES_COLORS = series_colors(DEFAULT_PALETTE_DARK, QStringLiteral("dark"));
QString SERIES_DIM = QStringLiteral("#555555");
// The dark wash, 0.16 * 255 = 40.8, rounded.
int WASH_ALPHA = 41;

// ---------------------------------------------------------------------------------------
namespace palette_detail {

// The measured factor lists are matched to these names by index, so derive_palette relies on both
// having the same order.
const QStringList DERIVED_TOKENS = {"CAPTION", "RULE_HEAD", "HEAD_RULE", "SECTION_BG", "SECTION_RULE"};
const QStringList FONT_PREFERENCE = {"JetBrains Mono", "Cascadia Mono", "Consolas", "Courier New"};

// Reads the first six digits and ignores whatever follows them. Example: "#262626" gives 38 / 255,
// about 0.149, in each channel.
Rgb rgb(const QString& colour)
{
    const QString digits = strip_hashes(colour);
    return {hex_pair(digits, 0) / 255.0, hex_pair(digits, 1) / 255.0, hex_pair(digits, 2) / 255.0};
}

// The largest channel picks the third of the colour wheel, and the other two give the position
// within it. Example: "#3fbf8a" is (63, 191, 138), so the span is 128, s = 128 / 191 = 0.67 and h
// = (2 + 1 - 0.414) / 6 = 0.431, about 155 degrees.
Hsv to_hsv(const Rgb& c)
{
    const double maxc = std::max({c.r, c.g, c.b});
    const double minc = std::min({c.r, c.g, c.b});
    Hsv out;
    out.v = maxc;
    // Leaving here also keeps the divisions below from dividing by zero, both by the span and, for
    // black, by maxc.
    if (maxc == minc)
        return out;  // grey: hue and saturation 0
    const double span = maxc - minc;
    out.s = span / maxc;
    const double rc = (maxc - c.r) / span;
    const double gc = (maxc - c.g) / span;
    const double bc = (maxc - c.b) / span;
    double h;
    if (c.r == maxc)
        h = bc - gc;
    else if (c.g == maxc)
        h = 2.0 + rc - bc;
    else
        h = 4.0 + gc - rc;
    // fmod keeps the sign, and a red with more blue than green comes out negative. Example: (1, 0,
    // 0.5) gives -0.5 / 6 = -0.083, which the added turn brings to 0.917, or 330 degrees.
    h = std::fmod(h / 6.0, 1.0);
    if (h < 0)
        h += 1.0;
    out.h = h;
    return out;
}

// The inverse of to_hsv. Example: h = 0.431 falls in sector 2 with f = 0.586; with s = 0.67 and v
// = 191 / 255 that gives p = 63 / 255 and t = 138 / 255, which is "#3fbf8a" again.
Rgb from_hsv(const Hsv& c)
{
    if (c.s == 0.0)
        return {c.v, c.v, c.v};
    const int sector = static_cast<int>(c.h * 6.0);
    const double f = c.h * 6.0 - sector;
    const double p = c.v * (1.0 - c.s);
    const double q = c.v * (1.0 - c.s * f);
    const double t = c.v * (1.0 - c.s * (1.0 - f));
    // The double modulo keeps the sector in 0..5 for a hue of exactly 1.0, which gives sector 6
    // and wraps to red, and for a negative hue.
    switch (((sector % 6) + 6) % 6) {
    case 0: return {c.v, t, p};
    case 1: return {q, c.v, p};
    case 2: return {p, c.v, t};
    case 3: return {p, q, c.v};
    case 4: return {t, p, c.v};
    default: return {c.v, p, q};
    }
}

QString to_hex(const Rgb& c)
{
    return QLatin1Char('#') + hex2(c.r) + hex2(c.g) + hex2(c.b);
}

// The channels are written as whole numbers and the opacity with up to six significant digits, so
// the default colours reproduce the literal washes: "#3fbf8a" at 0.16 gives "rgba(63, 191, 138,
// 0.16)".
QString wash(const QString& colour, double opacity)
{
    const QString digits = strip_hashes(colour);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(hex_pair(digits, 0))
        .arg(hex_pair(digits, 1))
        .arg(hex_pair(digits, 2))
        .arg(QString::number(opacity, 'g', 6));
}

// The comparison is exact and case-sensitive: "Light" or an empty text gives "dark".
QString normalise_theme(const QString& theme)
{
    return theme == QLatin1String("light") ? QStringLiteral("light") : QStringLiteral("dark");
}

double wash_alpha(const QString& mode)
{
    return normalise_theme(mode) == QLatin1String("light") ? 0.12 : 0.16;
}

QString series_dim(const QString& mode)
{
    return normalise_theme(mode) == QLatin1String("light") ? QStringLiteral("#c8c2ae") : QStringLiteral("#555555");
}

// Saturation ratios are capped at 1 while value ratios are not, and a zero in the accent gives a
// factor of 0 instead of a division by zero. Example from the dark literals: RULE_HEAD (36, 36,
// 35) against ACCENT (231, 229, 222) gives (1/36) / (9/231) = 0.713 and 36 / 231 = 0.156. CAPTION
// is more saturated than the accent, so its first factor is 1.
QList<QPair<double, double>> measure_scale_factors(const Palette& palette)
{
    const Hsv a = to_hsv(rgb(palette.value(QStringLiteral("ACCENT"))));
    QList<QPair<double, double>> out;
    for (const QString& name : DERIVED_TOKENS) {
        const Hsv t = to_hsv(rgb(palette.value(name)));
        const double sf = a.s == 0.0 ? 0.0 : std::min(t.s / a.s, 1.0);
        const double vf = a.v == 0.0 ? 0.0 : t.v / a.v;
        out.append({sf, vf});
    }
    return out;
}

// Averages, over the channels, how far the token lies between ACCENT and BLACK. Example from the
// light literals: CAPTION (139, 132, 116) between (33, 30, 24) and (244, 240, 228) gives 0.502,
// 0.486 and 0.451, so about 0.48.
QList<double> measure_mix_factors(const Palette& palette)
{
    const Rgb a = rgb(palette.value(QStringLiteral("ACCENT")));
    const Rgb g = rgb(palette.value(QStringLiteral("BLACK")));
    const double as[] = {a.r, a.g, a.b};
    const double gs[] = {g.r, g.g, g.b};
    QList<double> out;
    for (const QString& name : DERIVED_TOKENS) {
        const Rgb t = rgb(palette.value(name));
        const double ts[] = {t.r, t.g, t.b};
        double sum = 0;
        int n = 0;
        for (int i = 0; i < 3; ++i) {
            // A channel in which ACCENT and BLACK agree says nothing about the fraction and would
            // divide by zero, so it is left out of the mean.
            if (std::abs(gs[i] - as[i]) > 1e-9) {
                sum += (ts[i] - as[i]) / (gs[i] - as[i]);
                ++n;
            }
        }
        const double f = n == 0 ? 0.0 : sum / n;
        out.append(std::clamp(f, 0.0, 1.0));
    }
    return out;
}

// The hue stays as it is, and a grey accent stays grey because its saturation of 0 is multiplied.
// Example: "#ff0000" with the factors 0.713 and 0.156 gives "#280b0b".
QString scale(const QString& accent, double saturation_factor, double value_factor)
{
    Hsv c = to_hsv(rgb(accent));
    c.s = std::min(c.s * saturation_factor, 1.0);
    c.v = std::min(c.v * value_factor, 1.0);
    return to_hex(from_hsv(c));
}

// Fraction 0 gives the accent and 1 the ground. Example: "#000000" halfway to "#ffffff" gives
// "#808080".
QString mix_toward(const QString& accent, const QString& ground, double fraction)
{
    const Rgb a = rgb(accent);
    const Rgb g = rgb(ground);
    return to_hex({a.r + (g.r - a.r) * fraction, a.g + (g.g - a.g) * fraction, a.b + (g.b - a.b) * fraction});
}

}  // namespace palette_detail

// ---------------------------------------------------------------------------------------
namespace {

// Measured once from the literal palettes: the dark ladder scales the accent's saturation
// and value, the light ladder mixes the accent toward the paper.
const QList<QPair<double, double>>& dark_derived()
{
    // Measured on the first call and kept. The factors come from the default palette and not from
    // PALETTE, so they do not depend on the published look.
    static const auto factors = palette_detail::measure_scale_factors(DEFAULT_PALETTE_DARK);
    return factors;
}

const QList<double>& light_derived()
{
    static const auto factors = palette_detail::measure_mix_factors(DEFAULT_PALETTE_LIGHT);
    return factors;
}

}  // namespace

// Touches no published value, which lets callers try out a look. Colour texts are not checked:
// digits that cannot be read count as 0 wherever a colour is calculated from them.
Palette derive_palette(const QString& accent, const QString& up, const QString& down, const QString& theme)
{
    using namespace palette_detail;
    const QString mode = normalise_theme(theme);
    const bool dark = mode == QLatin1String("dark");
    const Palette& base = dark ? DEFAULT_PALETTE_DARK : DEFAULT_PALETTE_LIGHT;
    const QString default_accent = base.value(QStringLiteral("ACCENT"));

    // Lower case, so that "#E7E5DE" is recognised as the default accent by the comparison below.
    // The up and down colours keep the case they were given in.
    const QString the_accent = (accent.isEmpty() ? default_accent : accent).toLower();
    const QString the_up = up.isEmpty() ? base.value(QStringLiteral("UP_GREEN")) : up;
    const QString the_down = down.isEmpty() ? base.value(QStringLiteral("DOWN_RED")) : down;

    // Tokens not assigned below, such as GRID or PANEL_BG, keep the literal of the chosen mode
    // whatever the accent.
    Palette p = base;
    p[QStringLiteral("UP_GREEN")] = the_up;
    p[QStringLiteral("DOWN_RED")] = the_down;
    p[QStringLiteral("UP_WASH")] = wash(the_up, wash_alpha(mode));
    p[QStringLiteral("DOWN_WASH")] = wash(the_down, wash_alpha(mode));

    // The default accent keeps the literal family: re-deriving it would not give the
    // literals back (the scaled dark family would take on the accent's faint hue).
    if (the_accent != default_accent) {
        p[QStringLiteral("ACCENT")] = the_accent;
        const QString ground = base.value(QStringLiteral("BLACK"));
        for (int i = 0; i < DERIVED_TOKENS.size(); ++i) {
            const QString& name = DERIVED_TOKENS[i];
            if (dark)
                p[name] = scale(the_accent, dark_derived()[i].first, dark_derived()[i].second);
            else
                p[name] = mix_toward(the_accent, ground, light_derived()[i]);
        }
    }
    // Comes last because the block above may have replaced ACCENT and CAPTION, and the aliases
    // must follow them.
    p[QStringLiteral("AMBER")] = p.value(QStringLiteral("ACCENT"));
    p[QStringLiteral("AMBER_DIM")] = p.value(QStringLiteral("CAPTION"));
    return p;
}

// The channels are made linear before they are weighted. The weights add up to 1, so black gives 0
// and white gives 1.
double relative_luminance(const QString& colour)
{
    const auto lin = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const palette_detail::Rgb c = palette_detail::rgb(colour);
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

// The order of the two colours does not change the result, since the lighter one goes on top. The
// 0.05 keeps the divisor above zero: white against black gives 1.05 / 0.05 = 21.
double contrast_ratio(const QString& foreground, const QString& background)
{
    const double a = relative_luminance(foreground);
    const double b = relative_luminance(background.isEmpty() ? BLACK : background);
    const double hi = std::max(a, b);
    const double lo = std::min(a, b);
    return (hi + 0.05) / (lo + 0.05);
}

double hue_degrees(const QString& colour)
{
    const double h = palette_detail::to_hsv(palette_detail::rgb(colour)).h * 360.0;
    // A tiny negative hue plus one full turn can round to exactly 1.0, which would be 360 degrees;
    // it is folded to 0 to keep the range half-open.
    return h >= 360.0 ? 0.0 : h;
}

double saturation(const QString& colour)
{
    return palette_detail::to_hsv(palette_detail::rgb(colour)).s;
}

// A series takes its colour by position, so reordering this list recolours charts. ACCENT,
// UP_GREEN and WHITE come from the palette passed in, the others from the fixed spares of the
// mode.
QStringList series_colors(const Palette& palette, const QString& theme)
{
    const QStringList& spares = palette_detail::normalise_theme(theme) == QLatin1String("light") ? SPARES_LIGHT
                                                                                                  : SPARES_DARK;
    return {palette.value(QStringLiteral("ACCENT")),
            palette.value(QStringLiteral("UP_GREEN")),
            spares[0],
            spares[1],
            palette.value(QStringLiteral("WHITE")),
            spares[2],
            spares[3],
            spares[4]};
}

// ---------------------------------------------------------------------------------------
// Templates

QString render_template(const QString& text, const Palette& palette, const QString& source)
{
    // One pass from left to right, and inserted values are not scanned again. During a placeholder
    // `i` stays on its "$", so that `fail` reports the line where it starts; `fail` always throws,
    // so the code after each check can rely on the check having passed.
    QString out;
    out.reserve(text.size() + text.size() / 4);
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto fail = [&](const QString& what) {
        // Line number of the offending placeholder, for a message the author can act on.
        const qsizetype line = text.left(i).count(QLatin1Char('\n')) + 1;
        throw ThemeError(QStringLiteral("stylesheet template %1, line %2: %3").arg(source).arg(line).arg(what).toStdString());
    };
    while (i < n) {
        const QChar c = text[i];
        if (c != QLatin1Char('$')) {
            out += c;
            ++i;
            continue;
        }
        // Tested before the placeholder forms, so "$$ACCENT" gives the plain text "$ACCENT".
        if (i + 1 < n && text[i + 1] == QLatin1Char('$')) {
            out += QLatin1Char('$');
            i += 2;
            continue;
        }
        QString name;
        qsizetype end;
        // Braces mark the end of a name when more name characters follow: "${RULE}_x" looks up
        // RULE, while "$RULE_x" looks up RULE_x.
        if (i + 1 < n && text[i + 1] == QLatin1Char('{')) {
            qsizetype j = i + 2;
            if (j < n && is_name_start(text[j])) {
                while (j < n && is_name_char(text[j]))
                    ++j;
            }
            // Catches an empty or badly started name, a missing closing brace and a character no
            // name may hold. The quoted text ends at the offending character, at most 40
            // characters long: "${RULE-X}" is reported as "${RULE-".
            if (j == i + 2 || j >= n || text[j] != QLatin1Char('}'))
                fail(QStringLiteral("malformed placeholder \"%1\"").arg(text.mid(i, std::min<qsizetype>(j - i + 1, 40))));
            name = text.mid(i + 2, j - i - 2);
            end = j + 1;
        } else {
            qsizetype j = i + 1;
            if (j < n && is_name_start(text[j])) {
                while (j < n && is_name_char(text[j]))
                    ++j;
            }
            // Reached by a "$" at the end of the text or before something like a digit, as in
            // "$1".
            if (j == i + 1)
                fail(QStringLiteral("a \"$\" that starts no placeholder"));
            name = text.mid(i + 1, j - i - 1);
            end = j;
        }
        const auto it = palette.constFind(name);
        if (it == palette.constEnd())
            fail(QStringLiteral("unknown token $%1").arg(name));
        out += it.value();
        i = end;
    }
    return out;
}

namespace {

// `relative` is a path under the application root; the message names the file alone.
QString render_file(const QString& relative)
{
    const QString path = resource_path(relative);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ThemeError(QStringLiteral("stylesheet template %1 cannot be read: %2").arg(path, file.errorString()).toStdString());
    return render_template(QString::fromUtf8(file.readAll()), PALETTE, relative.section(QLatin1Char('/'), -1));
}

// Sorted, without repeats: the sheet does not depend on the order libraries load in.
QStringList& added_sheets()
{
    // A local static, because StyleSheetEntry objects in other sources can call add_style_sheet
    // before the globals of this source are initialised. The list is created by whichever call
    // comes first.
    static QStringList sheets;
    return sheets;
}

}  // namespace

QString render_qss()
{
    // The common sheet goes first because, among equally specific rules, Qt lets the later one
    // win, so a category can override it. An error in one template throws away the whole sheet.
    QString sheet = render_file(QStringLiteral("app/theme/terminal.qss"));
    for (const QString& relative : added_sheets()) {
        sheet += QLatin1Char('\n');
        sheet += render_file(relative);
    }
    return sheet;
}

QString render_dock_qss()
{
    return render_file(QStringLiteral("app/theme/dock.qss"));
}

void add_style_sheet(const QString& relative)
{
    QStringList& sheets = added_sheets();
    // The binary search needs a sorted list, and inserting at the position it finds keeps the list
    // sorted. The test for the end must come before `*at` is read.
    const auto at = std::lower_bound(sheets.begin(), sheets.end(), relative);
    if (at == sheets.end() || *at != relative) sheets.insert(at, relative);
}

QStringList style_sheets()
{
    return added_sheets();
}

// ---------------------------------------------------------------------------------------
// Start-up

void publish_theme(const QString& mode, const QString& accent, const QString& up, const QString& down,
                   const QString& font_family, int font_size)
{
    const QString m = palette_detail::normalise_theme(mode);
    const Palette p = derive_palette(accent, up, down, m);
    PALETTE = p;
    MODE = m;
    // A name missing from the map gives an empty text without an error, so a misspelt token here
    // would leave its global empty.
    const auto tok = [&p](const char* name) { return p.value(QString::fromLatin1(name)); };
    ACCENT = tok("ACCENT");
    CAPTION = tok("CAPTION");
    ACCENT_INK = tok("ACCENT_INK");
    BLACK = tok("BLACK");
    PANEL_BG = tok("PANEL_BG");
    GRID = tok("GRID");
    UP_GREEN = tok("UP_GREEN");
    DOWN_RED = tok("DOWN_RED");
    WHITE = tok("WHITE");
    ROW_ALT = tok("ROW_ALT");
    HOVER_BG = tok("HOVER_BG");
    RULE = tok("RULE");
    RULE_HEAD = tok("RULE_HEAD");
    RULE_ANCHOR = tok("RULE_ANCHOR");
    SECTION_BG = tok("SECTION_BG");
    SECTION_RULE = tok("SECTION_RULE");
    DIM_TEXT = tok("DIM_TEXT");
    MUTED = tok("MUTED");
    HEAD_RULE = tok("HEAD_RULE");
    HEAD_TEXT = tok("HEAD_TEXT");
    INPUT_BG = tok("INPUT_BG");
    WIN_BORDER = tok("WIN_BORDER");
    SPARK = tok("SPARK");
    UP_WASH = tok("UP_WASH");
    DOWN_WASH = tok("DOWN_WASH");
    AMBER = tok("AMBER");
    AMBER_DIM = tok("AMBER_DIM");
    CLOSE_ICON_FOCUSED = tok("CLOSE_ICON_FOCUSED");
    // Gives 41 for dark (40.8) and 31 for light (30.6).
    WASH_ALPHA = static_cast<int>(std::nearbyint(palette_detail::wash_alpha(m) * 255.0));
    SERIES_COLORS = series_colors(p, m);
    SERIES_DIM = palette_detail::series_dim(m);
    // A family of spaces alone becomes empty, which stands for the automatic choice. Sizes outside
    // 7..18 move to the nearer limit, so 30 becomes 18.
    g_font_family = font_family.trimmed();
    g_font_size = std::clamp(font_size, 7, 18);
}

void init_theme()
{
    if (g_initialised)
        return;
    // Set before loading, so a failed read is not tried again by a later call.
    g_initialised = true;
    ThemeSettings theme;
    try {
        theme = load_theme_settings();
    } catch (...) {
        // An unreadable store starts in the dark defaults; nothing to report.
        theme = default_theme_settings();
    }
    publish_theme(theme.mode, theme.accent, theme.up, theme.down, theme.font_family, theme.font_size);
}

QString theme_font_family()
{
    return g_font_family;
}

int theme_font_size()
{
    return g_font_size;
}
