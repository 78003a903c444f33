#pragma once
// Plain table cells painted without the style's per-paint text work.
//
// A cell the style would paint as a ground and one line of text (no icon, check box, wrap,
// selection, edit or focus frame) is painted here the way the style paints it: the ground
// brush, then the text laid out in the style's text box (the item padding and the focus-frame
// margin taken off), elided the same way and placed at the same point. The style lays the
// text out five times per cell on every paint (sizes, eliding, drawing); here each text is
// laid out once per font, width and alignment and the layout is kept for later paints, by
// every view of the process (a board opened again, or another board showing the same figures,
// draws from the layouts already made). Likewise the size the style gives such a cell is asked
// of it once per text, font and state, per view (a view's style rules decide the size).
#include <QFont>
#include <QSize>
#include <QString>

#include <memory>
#include <unordered_map>

class QPainter;
class QRect;
class QStyle;
class QStyleOptionViewItem;
class QTextLayout;

class CellTextCache {
public:
    CellTextCache();
    ~CellTextCache();
    CellTextCache(const CellTextCache&) = delete;
    CellTextCache& operator=(const CellTextCache&) = delete;

    // Whether `option` (prepared by the delegate) is a cell painted here: a table view's
    // item with at most a ground and one line of left-to-right text.
    static bool plain(const QStyleOptionViewItem& option);

    // Paints a plain cell: ground, then text. The caller checked plain().
    void paint(QPainter* painter, const QStyleOptionViewItem& option);

    // Whether the size of the cell `option` describes follows from its text, font and state
    // alone: a table view's item without icon, check box or wrapping.
    static bool plain_size(const QStyleOptionViewItem& option);
    // The style's size for such a cell, asked of `style` the first time.
    QSize size(const QStyleOptionViewItem& option, const QStyle* style);

    // A style's item text (a label's plain text, a button's, a tab's): draws `text` in `rect`
    // as painter->drawText(rect, flags, text) does, from a kept layout, and returns true, when
    // it is left-to-right text, on one line or several, wrapped or not, without tab stops,
    // underlined shortcuts, justification or a decorated font. Returns false, having drawn
    // nothing, for any other text.
    static bool draw_item_text(QPainter* painter, const QRect& rect, int flags, const QString& text);

    // Layouts kept for the whole process, at most LAYOUT_LIMIT: the most recently used half
    // is kept when the cache is full. Sizes kept per view; they start again at SIZE_LIMIT.
    static constexpr int LAYOUT_LIMIT = 4096;
    static constexpr int SIZE_LIMIT = 2048;
    static int layouts();
    int sizes() const { return static_cast<int>(sizes_.size()); }

    struct Key {
        QString text;
        QFont font;
        int width = 0;
        int alignment = 0;
        int elide = 0;  // ITEM_TEXT for a style's item text
        int dpi = 0;    // the painter's device's, for a style's item text
        bool operator==(const Key& other) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const noexcept;
    };

    struct Laid {
        std::unique_ptr<QTextLayout> layout;
        int height = 0;  // the whole text's layout height, as the style places it by
    };

private:
    static constexpr int ITEM_TEXT = -1;
    static const Laid& _laid(const QStyleOptionViewItem& option, int width, int alignment);

    // What the style's size of a plain cell follows from; an empty text is as high as the
    // widget's font (the metrics the option carries).
    struct SizeKey {
        QString text;
        QFont font;
        int metrics_height = 0;
        int state = 0;
        int features = 0;
        bool operator==(const SizeKey& other) const = default;
    };
    struct SizeKeyHash {
        size_t operator()(const SizeKey& key) const noexcept;
    };

    std::unordered_map<SizeKey, QSize, SizeKeyHash> sizes_;
};
