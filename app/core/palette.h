#pragma once
// The live palette: every token as a named colour text ("#rrggbb" in lower case, or
// "rgba(r, g, b, a)" for the two washes), derived once at start from the stored look and
// fixed for the life of the process. Until `init_theme` runs, the tokens hold the dark
// theme's literal values.
//
// Widgets read the tokens when they are built and never re-tint, so a changed look shows
// from the next start. The pure colour operations below (`derive_palette`, `contrast_ratio`,
// `hue_degrees`, `saturation`) also serve previews of a look that is not saved yet.
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <stdexcept>

// A palette: token name -> colour text (or, for CLOSE_ICON_FOCUSED, a resource path).
using Palette = QMap<QString, QString>;

// Raised when a stylesheet template cannot be read or names something the palette lacks.
// Start-up turns it into a message and exits: the application never runs with a
// placeholder left in a stylesheet.
class ThemeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------------------
// Published tokens (27 named constants; every token of PALETTE except CLOSE_ICON_FOCUSED
// is also a QString global here, and AMBER / AMBER_DIM are aliases of ACCENT / CAPTION).
extern QString ACCENT;
extern QString CAPTION;
extern QString ACCENT_INK;
extern QString BLACK;      // the ground (the paper colour in the light theme)
extern QString PANEL_BG;
extern QString GRID;
extern QString UP_GREEN;
extern QString DOWN_RED;
extern QString WHITE;      // the primary text (the ink in the light theme)
extern QString ROW_ALT;
extern QString HOVER_BG;
extern QString RULE;
extern QString RULE_HEAD;
extern QString RULE_ANCHOR;
extern QString SECTION_BG;
extern QString SECTION_RULE;
extern QString DIM_TEXT;
extern QString MUTED;
extern QString HEAD_RULE;
extern QString HEAD_TEXT;
extern QString INPUT_BG;
extern QString WIN_BORDER;
extern QString SPARK;
extern QString UP_WASH;
extern QString DOWN_WASH;
extern QString AMBER;      // alias of ACCENT
extern QString AMBER_DIM;  // alias of CAPTION

// The live palette by name (28 entries), read by modules that fill named style fields.
extern Palette PALETTE;
// The docking close-button image of the focused tab (kept for readers of PALETTE by name;
// our docking chrome draws its close glyph itself, see dock.qss).
extern QString CLOSE_ICON_FOCUSED;
// "dark" or "light".
extern QString MODE;
// The eight line colours multi-series charts cycle through.
extern QStringList SERIES_COLORS;
// Background series, shading and bands.
extern QString SERIES_DIM;
// Opacity 0..255 of the in-cell direction bars: the theme's wash alpha times 255.
extern int WASH_ALPHA;

// The 28 token names in the order the palettes define them.
extern const QStringList PALETTE_TOKENS;
// The two literal palettes, "Graphite Bone" (dark) and "Paper Ink" (light).
extern const Palette DEFAULT_PALETTE_DARK;
extern const Palette DEFAULT_PALETTE_LIGHT;

// ---------------------------------------------------------------------------------------
// Pure colour operations. Colour arguments are "#rrggbb" texts.

// The full token map for a look. An empty accent, up or down means the theme's default;
// a theme other than "dark" or "light" is taken as "dark".
Palette derive_palette(const QString& accent = {}, const QString& up = {}, const QString& down = {},
                       const QString& theme = QStringLiteral("dark"));

// WCAG relative luminance, 0..1.
double relative_luminance(const QString& colour);
// WCAG contrast ratio, 1..21. An empty background means the live BLACK.
double contrast_ratio(const QString& foreground, const QString& background = {});
// HSV hue in degrees, [0, 360); a grey reports 0, so look at `saturation` first.
double hue_degrees(const QString& colour);
// HSV saturation, 0..1.
double saturation(const QString& colour);
// Accent, up, blue, magenta, primary text, orange, teal, pink.
QStringList series_colors(const Palette& palette, const QString& theme = QStringLiteral("dark"));

// Fills every placeholder of a stylesheet template from `palette`: "$NAME" (the longest run
// of letters, digits and underscores after a letter or underscore) or "${NAME}"; "$$" gives
// one "$". An unknown name or a "$" that starts no placeholder throws ThemeError naming it
// and `source` (the template's file name, for the message).
QString render_template(const QString& text, const Palette& palette, const QString& source);
// The application stylesheet and the docking chrome stylesheet from the live palette.
// Both throw ThemeError when a template cannot be read or holds a bad placeholder. The
// application stylesheet is terminal.qss (the kit's looks) followed by every category's
// template added with add_style_sheet, in the order of their paths.
QString render_qss();
QString render_dock_qss();

// Joins a category's stylesheet template to the application stylesheet: `relative` is its
// path under the application root ("app/functions/markets/markets.qss"), a template over the
// same tokens as terminal.qss. Adding one twice adds it once.
void add_style_sheet(const QString& relative);
// The templates added so far, in the order render_qss joins them.
QStringList style_sheets();

// A category's registration file adds the category's looks with one of these at namespace
// scope, so whichever program links the category has them:
//   const StyleSheetEntry STYLE("app/functions/markets/markets.qss");
struct StyleSheetEntry {
    explicit StyleSheetEntry(const char* relative) { add_style_sheet(QString::fromLatin1(relative)); }
};

// ---------------------------------------------------------------------------------------
// Start-up.

// Reads the stored look (the dark defaults when reading fails) and publishes the palette,
// the token constants, MODE, SERIES_COLORS, SERIES_DIM and WASH_ALPHA. Runs once, before
// the first widget is built; later calls do nothing.
void init_theme();
// Publishes the palette of an explicit look (what `init_theme` does with the stored one)
// and records the font choice `apply_theme` uses. For tests, and for start-up code that
// already holds the look; it does not stop a later first `init_theme` from reading the store.
void publish_theme(const QString& mode, const QString& accent, const QString& up, const QString& down,
                   const QString& font_family = {}, int font_size = 10);
// The stored font family (empty: automatic) and point size that `apply_theme` uses.
QString theme_font_family();
int theme_font_size();

// ---------------------------------------------------------------------------------------
// Building blocks of the derivation, exposed for the SETTINGS preview and for tests.
namespace palette_detail {

struct Rgb {
    double r = 0, g = 0, b = 0;  // each 0..1
};
struct Hsv {
    double h = 0, s = 0, v = 0;  // hue as a fraction of a turn
};

// The five tokens that move with the accent, in order.
extern const QStringList DERIVED_TOKENS;
// Font families tried, in order, when the stored one is not installed.
extern const QStringList FONT_PREFERENCE;

Rgb rgb(const QString& colour);  // leading "#" characters are ignored
Hsv to_hsv(const Rgb& c);
Rgb from_hsv(const Hsv& c);
QString to_hex(const Rgb& c);  // each channel times 255, rounded half to even
QString wash(const QString& colour, double opacity);
double wash_alpha(const QString& mode);   // 0.16 dark, 0.12 light
QString series_dim(const QString& mode);  // SERIES_DIM of the mode
QString normalise_theme(const QString& theme);

// Per derived token (in DERIVED_TOKENS order): (saturation factor, value factor) of the
// token against the palette's ACCENT.
QList<QPair<double, double>> measure_scale_factors(const Palette& palette);
// Per derived token: the fraction of the way from ACCENT to BLACK.
QList<double> measure_mix_factors(const Palette& palette);
// The accent at those fractions of its saturation and value (each capped at 1).
QString scale(const QString& accent, double saturation_factor, double value_factor);
// The accent moved `fraction` of the way to `ground`, per channel.
QString mix_toward(const QString& accent, const QString& ground, double fraction);

}  // namespace palette_detail
