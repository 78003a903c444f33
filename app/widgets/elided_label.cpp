/*
 * Paints a label's text cut to the width at hand and offers the whole of it as a tooltip.
 * Painting, is_elided and the tooltip all ask shown_text, which measures anew on each call, so
 * they agree after a resize or font change.
 */
#include "widgets/elided_label.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QToolTip>

QString plain_tooltip_text(const QString& text)
{
    // Tooltips detect rich text by themselves, so only text that would trigger this is escaped and
    // wrapped.
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
}

QSize ElidedLabel::minimumSizeHint() const
{
    QSize hint = QLabel::minimumSizeHint();
    // A hint of 300 becomes 24, while one of 10 stays 10.
    hint.setWidth(qMin(hint.width(), MIN_WIDTH));
    return hint;
}

QString ElidedLabel::shown_text() const
{
    const QString whole = text();
    if (whole.isEmpty()) return whole;
    return fontMetrics().elidedText(whole, Qt::ElideRight, qMax(0, contentsRect().width()));
}

bool ElidedLabel::is_elided() const
{
    return shown_text() != text();
}

void ElidedLabel::paintEvent(QPaintEvent* event)
{
    const QString shown = shown_text();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    // The base class would draw the whole text, so the styled background and the cut text are
    // drawn here.
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), shown, foregroundRole());
}

bool ElidedLabel::event(QEvent* event)
{
    // A tooltip set by the caller wins and takes the base path.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && !text().isEmpty() && is_elided()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), plain_tooltip_text(text()), this);
        return true;
    }
    return QLabel::event(event);
}
