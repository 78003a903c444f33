#include "widgets/theme.h"

#include "core/palette.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include <algorithm>

QString monospace_family(const QString& preferred)
{
    const QStringList installed = QFontDatabase::families();
    if (!preferred.isEmpty() && installed.contains(preferred))
        return preferred;
    for (const QString& family : palette_detail::FONT_PREFERENCE) {
        if (installed.contains(family))
            return family;
    }
    return QStringLiteral("monospace");
}

QStringList available_monospace_families()
{
    QStringList out;
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : installed) {
        if (QFontDatabase::isFixedPitch(family))
            out << family;
    }
    out.removeDuplicates();
    std::sort(out.begin(), out.end());
    return out;
}

void apply_theme(QApplication& app)
{
    // Render first: a broken template stops start-up before anything is half applied.
    const QString sheet = render_qss();
    QFont font(monospace_family(theme_font_family()), theme_font_size());
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    app.setFont(font);
    app.setStyleSheet(sheet);
}
