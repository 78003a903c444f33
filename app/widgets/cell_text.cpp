#include "widgets/cell_text.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHashFunctions>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

#include "widgets/kept_map.h"

namespace {

// One line per text line at the box's width, stacked, as the style lays out a cell's text.
void lay_lines(QTextLayout& layout, int width)
{
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
}

// The process's kept layouts, at most LAYOUT_LIMIT, the most recently used half kept when full.
using Layouts = KeptMap<CellTextCache::Key, CellTextCache::Laid, CellTextCache::KeyHash, CellTextCache::LAYOUT_LIMIT>;

Layouts& shared_layouts() { return process_kept<Layouts>(); }

}  // namespace

int CellTextCache::layouts() { return static_cast<int>(shared_layouts().size()); }

size_t CellTextCache::KeyHash::operator()(const Key& key) const noexcept
{
    return qHashMulti(0, key.text, key.font, key.width, key.alignment, key.elide, key.dpi);
}

size_t CellTextCache::SizeKeyHash::operator()(const SizeKey& key) const noexcept
{
    return qHashMulti(0, key.text, key.font, key.metrics_height, key.state, key.features);
}

CellTextCache::CellTextCache() = default;
CellTextCache::~CellTextCache() = default;

bool CellTextCache::plain_size(const QStyleOptionViewItem& option)
{
    constexpr auto OTHER_PARTS = QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator
                                 | QStyleOptionViewItem::WrapText;
    return qobject_cast<const QTableView*>(option.widget) && !(option.features & OTHER_PARTS);
}

bool CellTextCache::plain(const QStyleOptionViewItem& option)
{
    constexpr auto OTHER_STATES = QStyle::State_Selected | QStyle::State_Editing | QStyle::State_HasFocus;
    return plain_size(option) && !(option.state & OTHER_STATES) && option.direction == Qt::LeftToRight
           && !option.text.contains(QChar::LineSeparator) && !option.text.contains(QLatin1Char('\n'));
}

QSize CellTextCache::size(const QStyleOptionViewItem& option, const QStyle* style)
{
    SizeKey key{option.text, option.font, option.fontMetrics.height(), int(option.state), int(option.features)};
    if (const auto found = sizes_.find(key); found != sizes_.end()) return found->second;
    if (sizes_.size() >= SIZE_LIMIT) sizes_.clear();
    const QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), option.widget);
    sizes_.emplace(std::move(key), size);
    return size;
}

void CellTextCache::paint(QPainter* painter, const QStyleOptionViewItem& option)
{
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();

    painter->save();
    painter->setClipRect(option.rect);
    if (option.backgroundBrush.style() != Qt::NoBrush) {
        const QPointF origin = painter->brushOrigin();
        painter->setBrushOrigin(option.rect.topLeft());
        painter->fillRect(option.rect, option.backgroundBrush);
        painter->setBrushOrigin(origin);
    }
    if (!option.text.isEmpty()) {
        QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(option.state & QStyle::State_Active)) group = QPalette::Inactive;
        painter->setPen(option.palette.color(group, QPalette::Text));

        // Where the style lays a plain cell's text: the whole cell less the focus frame's
        // margin on either side (the item padding of the look moves only the box the style
        // reports for the text, not where it draws it).
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect text_box = option.rect.adjusted(margin, 0, -margin, 0);
        const int alignment = int(QStyle::visualAlignment(option.direction, option.displayAlignment));

        const Laid& laid = _laid(option, text_box.width(), alignment);
        const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, option.displayAlignment,
                                                 QSize(text_box.width(), laid.height), text_box);
        laid.layout->draw(painter, QPointF(text_box.x(), placed.top()));
    }
    painter->restore();
}

bool CellTextCache::draw_item_text(QPainter* painter, const QRect& rect, int flags, const QString& text)
{
    constexpr int OTHER_FLAGS = Qt::TextJustificationForced | Qt::AlignJustify | Qt::TextDontPrint | Qt::TextForceRightToLeft;
    if (flags & OTHER_FLAGS) return false;
    // A painter's direction is left to right, or taken from the text (by default, on an image);
    // text that reads right to left is placed by rules of its own.
    const Qt::LayoutDirection direction =
        flags & Qt::TextForceLeftToRight ? Qt::LeftToRight : painter->layoutDirection();
    if (direction == Qt::RightToLeft || (direction == Qt::LayoutDirectionAuto && text.isRightToLeft())) return false;
    const bool mnemonics = flags & (Qt::TextShowMnemonic | Qt::TextHideMnemonic);
    const bool single_line = flags & Qt::TextSingleLine;
    const bool wrap = flags & (Qt::TextWordWrap | Qt::TextWrapAnywhere);
    // Tabs set to stops, underlined shortcuts and length variants are left to the painter.
    for (const QChar c : text)
        if ((c == u'\t' && (flags & Qt::TextExpandTabs)) || c == QChar(0x9c) || (mnemonics && c == u'&')) return false;
    const QFont& font = painter->font();
    // Decorations are drawn apart from the glyphs.
    if (font.underline() || font.overline() || font.strikeOut()) return false;
    if (text.isEmpty() || painter->pen().style() == Qt::NoPen) return true;  // the painter draws nothing

    // The painter lays the text out in lines as wide as the box when it wraps, else as wide as
    // nothing reaches, each line on a whole pixel below the one before, then places them.
    constexpr int UNBOUNDED = 0x01000000;
    const int line_width = wrap ? std::max(0, rect.width()) : UNBOUNDED;
    const int mode = (flags & Qt::TextWrapAnywhere ? 1 : 0) | (single_line ? 2 : 0);
    // The alignment slot holds what else the layout follows from: direction and wrap mode.
    Key key{text, font, line_width, int(direction) * 4 + mode, ITEM_TEXT,
            painter->device() ? painter->device()->logicalDpiY() : 0};
    Layouts& kept = shared_layouts();
    const Laid* laid = kept.find(key);
    if (!laid) {
        // The painter's own rewriting of the text: a line break starts a new line (a blank on a
        // single line), a return and a tab are blanks.
        QString laid_text = text;
        for (QChar& c : laid_text) {
            if (c == u'\r' || c == u'\t' || (single_line && c == u'\n')) c = u' ';
            else if (c == u'\n') c = QChar::LineSeparator;
        }
        Laid made;
        made.layout = std::make_unique<QTextLayout>(laid_text, font);
        QTextOption option;
        option.setTextDirection(direction);
        option.setAlignment(Qt::AlignLeft);
        if (flags & Qt::TextWrapAnywhere) option.setWrapMode(QTextOption::WrapAnywhere);
        made.layout->setTextOption(option);
        made.layout->setCacheEnabled(true);
        const qreal leading = QFontMetricsF(font).leading();
        qreal height = -leading;
        made.layout->beginLayout();
        for (QTextLine line = made.layout->createLine(); line.isValid(); line = made.layout->createLine()) {
            line.setLineWidth(line_width);
            height = qCeil(height + leading);
            line.setPosition(QPointF(0, height));
            height += line.ascent() + line.descent();  // not rounded up, as the painter counts it
        }
        made.layout->endLayout();
        laid = &kept.keep(std::move(key), std::move(made));
    }

    // The lines the painter draws: it stops at the first that reaches the box's foot.
    const QTextLayout& layout = *laid->layout;
    const QRectF box(rect);
    const bool clip_any = !(flags & Qt::TextDontClip);
    int lines = 0;
    qreal height = 0;
    qreal width = 0;
    while (lines < layout.lineCount()) {
        const QTextLine line = layout.lineAt(lines++);
        height = line.y() + line.ascent() + line.descent();
        width = std::max(width, line.naturalTextWidth());
        if (clip_any && height >= box.height()) break;
    }
    qreal y = 0;
    if (flags & Qt::AlignBottom)
        y = box.height() - height;
    else if (flags & Qt::AlignVCenter)
        y = (box.height() - height) / 2;
    qreal x = 0;  // where the widest line starts, for clipping
    if (flags & Qt::AlignRight)
        x = box.width() - width;
    else if (flags & Qt::AlignHCenter)
        x = (box.width() - width) / 2;
    const bool clip = clip_any && !box.contains(QRectF(box.x() + x, box.y() + y, width, height));
    if (clip) {
        painter->save();
        painter->setClipRect(rect, Qt::IntersectClip);
    }
    for (int i = 0; i < lines; ++i) {
        const QTextLine line = layout.lineAt(i);
        qreal start = 0;  // each line placed by its own advance
        if (flags & Qt::AlignRight)
            start = box.width() - line.horizontalAdvance();
        else if (flags & Qt::AlignHCenter)
            start = (box.width() - line.horizontalAdvance()) / 2;
        line.draw(painter, QPointF(box.x() + start, box.y() + y));
    }
    if (clip) painter->restore();
    return true;
}

const CellTextCache::Laid& CellTextCache::_laid(const QStyleOptionViewItem& option, int width, int alignment)
{
    Key key{option.text, option.font, width, alignment, int(option.textElideMode)};
    Layouts& kept = shared_layouts();
    if (const Laid* found = kept.find(key)) return *found;

    QTextOption text_option;
    text_option.setWrapMode(QTextOption::ManualWrap);
    text_option.setTextDirection(option.direction);
    text_option.setAlignment(Qt::Alignment(alignment));
    const auto lay = [&](const QString& text) {
        auto layout = std::make_unique<QTextLayout>(text, option.font);
        layout->setTextOption(text_option);
        // Without it a layout frees its shaped glyphs after each draw and shapes them again at
        // the next.
        layout->setCacheEnabled(true);
        lay_lines(*layout, width);
        return layout;
    };

    Laid laid;
    laid.layout = lay(option.text);
    laid.height = laid.layout->boundingRect().size().toSize().height();
    if (laid.layout->lineCount() > 0 && laid.layout->lineAt(0).naturalTextWidth() > width)
        laid.layout = lay(QFontMetrics(option.font).elidedText(option.text, option.textElideMode, width));
    return kept.keep(std::move(key), std::move(laid));
}
