#pragma once
// The live palette: every token as a named colour text ("#rrggbb", or "rgba(...)" for the
// washes), derived once at start from the stored look and fixed for the life of the process.
// Until the theme is initialised the tokens hold the dark theme's defaults.
#include <QString>

extern QString ACCENT;
extern QString CAPTION;
extern QString ACCENT_INK;
extern QString BLACK;
extern QString PANEL_BG;
extern QString GRID;
extern QString UP_GREEN;
extern QString DOWN_RED;
extern QString WHITE;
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
