#pragma once
// Applying the look to the application: the monospace font and the application stylesheet.
#include <QString>
#include <QStringList>

class QApplication;

// The font family to use: `preferred` when it is installed under exactly that name, else the
// first installed family of the preference list, else the generic "monospace". The font
// system never receives a family that is not installed. Needs the application object.
QString monospace_family(const QString& preferred = {});
// Every installed fixed-pitch family, in ascending order (the SETTINGS font picker).
QStringList available_monospace_families();

// Sets the application font (the stored family through `monospace_family`, at the stored
// size) and then the application stylesheet rendered from "terminal.qss", both from the
// look published by `init_theme` (which start-up runs before the application object
// exists). Throws ThemeError when the template cannot be rendered; start-up reports it and
// exits.
void apply_theme(QApplication& app);
// The same with the stylesheet already rendered (`render_qss()`): start-up renders it while
// the font configuration is still being read on another thread.
void apply_theme(QApplication& app, const QString& sheet);
