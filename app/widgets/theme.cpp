#include "widgets/theme.h"

#include "core/palette.h"
#include "widgets/cell_text.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QPointer>
#include <QProxyStyle>

#include <algorithm>

namespace {

// The application's style: the platform's own, except that the tool bar's overflow button
// draws its chevrons here. The base style reads them from PNG files, and the first icon read
// from a file makes Qt load and ask every image-format plugin on the machine, which every
// start paid inside the tool bar's construction.
//
// It also draws item texts (labels, buttons, tabs, headers), on one line or wrapped, from kept
// layouts: the painter lays such a text out and shapes it again on every paint.
class TerminalStyle : public QProxyStyle {
public:
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole role) const override
    {
        // A disabled text may be etched or dithered by the base style.
        if (!enabled || text.isEmpty()) return QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, role);
        const QPen pen = painter->pen();
        if (role != QPalette::NoRole) painter->setPen(QPen(palette.brush(role), pen.widthF()));
        const bool drawn = CellTextCache::draw_item_text(painter, rect, flags, text);
        if (role != QPalette::NoRole) painter->setPen(pen);
        if (!drawn) QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, role);
    }

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override
    {
        if (icon == SP_ToolBarHorizontalExtensionButton) return chevrons(false);
        if (icon == SP_ToolBarVerticalExtensionButton) return chevrons(true);
        return QProxyStyle::standardIcon(icon, option, widget);
    }

private:
    // Two chevrons pointing right (down when vertical), in the palette's text colour.
    static QIcon chevrons(bool vertical)
    {
        QIcon icon;
        for (const int side : {8, 16}) {
            QPixmap pixmap(side, side);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            if (vertical) {
                painter.translate(side, 0);
                painter.rotate(90);
            }
            painter.setPen(QPen(QApplication::palette().color(QPalette::ButtonText), side / 8.0));
            const double s = side / 16.0;
            for (const double x : {3.0, 8.0}) {
                const QPolygonF chevron({QPointF((x) * s, 4 * s), QPointF((x + 4) * s, 8 * s), QPointF(x * s, 12 * s)});
                painter.drawPolyline(chevron);
            }
            painter.end();
            icon.addPixmap(pixmap);
        }
        return icon;
    }
};

}  // namespace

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
    apply_theme(app, render_qss());
}

void apply_theme(QApplication& app, const QString& sheet)
{
    QFont font(monospace_family(theme_font_family()), theme_font_size());
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    app.setFont(font);
    // Set once per application object; a second look (a change of theme) keeps the style.
    static QPointer<QStyle> style;
    if (!style) {
        style = new TerminalStyle;
        QApplication::setStyle(style);
    }
    app.setStyleSheet(sheet);
}
