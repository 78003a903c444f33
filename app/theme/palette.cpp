/*
 * Defines the palette tokens as mutable globals with their starting colours. They are initialised
 * in the order written here, so a token copied from another must stand below it.
 */
#include "theme/palette.h"

// Dark theme defaults until the theme is initialised.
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
// The washes repeat UP_GREEN and DOWN_RED at 16 percent: #3fbf8a is 63, 191, 138. QColor does not
// parse this rgba form.
QString UP_WASH = QStringLiteral("rgba(63, 191, 138, 0.16)");
QString DOWN_WASH = QStringLiteral("rgba(239, 100, 97, 0.16)");
// A copy, not a reference: a later change to ACCENT does not reach AMBER by itself.
QString AMBER = ACCENT;
QString AMBER_DIM = CAPTION;
