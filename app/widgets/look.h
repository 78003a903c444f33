#pragma once
// Looks from the application stylesheet. Kit and panel widgets carry no style sheet of their
// own: they carry an object name or a dynamic property that terminal.qss selects on, so the
// sheet is parsed once for the whole application, and moving a panel into its dock parses no
// sheet of a widget's own again.
//
//   tone   a text colour by its role (TONE_PROPERTY):
//            "accent" ACCENT · "caption" CAPTION · "text" WHITE · "dim" DIM_TEXT
//            "muted" MUTED · "up" UP_GREEN · "down" DOWN_RED
//   look   a composite look of a button (LOOK_PROPERTY):
//            "tool" the flat checkable tool buttons (range buttons, view switches, tabs)
//            "nav"  the main window's navigation tool buttons
//            "menu" a drop-down tool button (a location picker)
//            "link" a borderless, underlined push button
//
// A colour no tone carries (a series colour, a colour being previewed) is data, not look: it
// goes into the widget's palette, and stays there when the stylesheet applies its own. Only
// text that Qt's text control draws (rich text, text a user can select) ignores the palette;
// a label of that kind keeps such a colour as a one-rule style sheet of its own.
#include <QString>

class QWidget;

inline constexpr const char* TONE_PROPERTY = "tone";
inline constexpr const char* LOOK_PROPERTY = "look";

inline const QString TONE_ACCENT = QStringLiteral("accent");
inline const QString TONE_CAPTION = QStringLiteral("caption");
inline const QString TONE_TEXT = QStringLiteral("text");
inline const QString TONE_DIM = QStringLiteral("dim");
inline const QString TONE_MUTED = QStringLiteral("muted");
inline const QString TONE_UP = QStringLiteral("up");
inline const QString TONE_DOWN = QStringLiteral("down");

inline const QString LOOK_TOOL = QStringLiteral("tool");
inline const QString LOOK_NAV = QStringLiteral("nav");
inline const QString LOOK_MENU = QStringLiteral("menu");
inline const QString LOOK_LINK = QStringLiteral("link");

// Sets the widget's tone (empty: none) and re-applies the stylesheet when it changed.
void set_tone(QWidget* widget, const QString& tone);
// Sets the widget's look (empty: none) and re-applies the stylesheet when it changed.
void set_look(QWidget* widget, const QString& look);
// Re-applies the stylesheet to a widget that is already polished, so that a changed dynamic
// property shows, and tells the widget its style changed; a widget not polished yet picks
// the property up when it is.
void repolish(QWidget* widget);

// Shows or hides the widget only when that changes anything. Showing a widget styles it at
// once, even inside a panel that is not docked yet, and docking then styles it again; a
// widget that is merely not hidden is shown with its panel, styled once.
void set_shown(QWidget* widget, bool shown);

// The tone whose token has this colour (case ignored), or empty when none has it.
QString tone_of(const QString& colour);
// The colour text a tone shows (for text a widget paints itself), or empty for no tone.
QString tone_colour(const QString& tone);
// Shows the widget's text in `colour` (a colour text): through its tone when a tone carries
// the colour, else through its palette. Nothing is re-applied when the colour is unchanged.
void set_text_colour(QWidget* widget, const QString& colour);
