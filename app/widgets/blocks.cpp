#include "widgets/blocks.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QGuiApplication>
#include <QHashFunctions>
#include <QMargins>
#include <QScreen>
#include <QVBoxLayout>

#include <array>
#include <optional>

#include "core/palette.h"
#include "widgets/column_spec.h"
#include "core/formatters.h"
#include "widgets/hover_select.h"
#include "widgets/kept_map.h"
#include "widgets/look.h"

namespace {

const QString DASH = QStringLiteral("\u2014");

// Colours a key-value value label with `colour` unless it already carries it.
void restyle_value(QLabel* label, const QString& colour)
{
    if (label->property(KV_COLOUR_PROPERTY).toString() == colour) return;
    label->setProperty(KV_COLOUR_PROPERTY, colour);
    set_text_colour(label, colour);
}

// The sizes a word-wrapping block label (section note, key-value value, footnote strip) was
// laid out at, shared by every such label of the process. QLabel works its hints out once per
// label and its height at a width each time it is asked, and a wrapped text costs whole layouts
// each time (a rich note several document layouts for its hints alone); a panel opened again
// builds new labels with the very same texts and would lay them all out again. A size is found
// by everything QLabel's own computation reads, taken from the label at each ask, so a label
// whose text, font, style or geometry limits changed asks QLabel anew.
struct LabelState {
    QString text;
    QFont font;
    QMargins contents;  // the style sheet's padding and border end up here
    QSize minimum;
    QSize maximum;  // a wrapped plain text's hint is never wider than it
    int format = 0;
    int alignment = 0;
    bool wrap = false;
    // A plain text laid out as a document (selectable, taking the focus, or once it had it)
    // is given another shape than as plain text.
    int interaction = 0;
    int focus = 0;
    bool document = false;
    int margin = 0;
    int indent = 0;
    int frame = 0;  // with no indent set, a frame indents the text
    int direction = 0;
    int dpi = 0;           // the label's, which plain text is measured at
    int document_dpi = 0;  // the one a document's preferred width is found at
    bool operator==(const LabelState&) const = default;
};

size_t state_hash(const LabelState& s)
{
    return qHashMulti(0, s.text, s.font, s.contents.left(), s.contents.top(), s.contents.right(),
                      s.contents.bottom(), s.minimum.width(), s.minimum.height(), s.maximum.width(),
                      s.maximum.height(), s.format, s.alignment, s.wrap, s.interaction, s.focus, s.document,
                      s.margin, s.indent, s.frame, s.direction, s.dpi, s.document_dpi);
}

struct SizeKey {
    LabelState state;
    size_t state_hash = 0;
    bool hints = false;  // else the height at `width`
    int width = 0;
    bool operator==(const SizeKey& other) const
    {
        return hints == other.hints && width == other.width && state_hash == other.state_hash &&
               state == other.state;
    }
};

struct SizeKeyHash {
    size_t operator()(const SizeKey& key) const noexcept { return qHashMulti(key.state_hash, key.hints, key.width); }
};

// QLabel's sizeHint and minimumSizeHint, or a height (in hint).
struct LabelSizes {
    QSize hint;
    QSize minimum;
};

// At most BLOCK_LABEL_SIZES_LIMIT, the most recently used half kept when full.
using SharedLabelSizes = KeptMap<SizeKey, LabelSizes, SizeKeyHash, BLOCK_LABEL_SIZES_LIMIT>;

SharedLabelSizes& shared_label_sizes() { return process_kept<SharedLabelSizes>(); }

// Whether QLabel draws and measures the label's text as a document: its text control, made
// for rich or selectable text and for a label that had the focus, is one of its children.
bool has_text_control(const QLabel* label)
{
    for (const QObject* child : label->children())
        if (child->inherits("QWidgetTextControl")) return true;
    return false;
}

// A word-wrapping label whose sizes come from the shared sizes above. A layout asks for them
// many times while a panel builds (its minimum and its preferred height, from every box it sits
// in, again after each change of the panel): the label also keeps its own hints and the heights
// at its last 4 widths, with the state they were found for, so asking again neither hashes the
// text nor looks anything up.
class WrapLabel : public QLabel {
public:
    using QLabel::QLabel;

    QSize sizeHint() const override
    {
        ensurePolished();  // as QLabel: the style sheet's font and padding count
        return shared() ? hints().hint : QLabel::sizeHint();
    }

    QSize minimumSizeHint() const override
    {
        ensurePolished();
        return shared() ? hints().minimum : QLabel::minimumSizeHint();
    }

    // Not polished first, as QLabel's own: the state it is found by is the one QLabel reads.
    int heightForWidth(int width) const override
    {
        if (!shared()) return QLabel::heightForWidth(width);
        sync();
        for (const Entry& e : heights_)
            if (e.width == width && e.height >= 0) return e.height;
        SharedLabelSizes& sizes = shared_label_sizes();
        SizeKey key{state_, hash_, false, width};
        int height = 0;
        if (const LabelSizes* found = sizes.find(key)) {
            height = found->hint.height();
        } else {
            height = QLabel::heightForWidth(width);
            sizes.keep(std::move(key), {QSize(width, height), QSize()});
        }
        heights_[next_] = Entry{width, height};
        next_ = (next_ + 1) % heights_.size();
        return height;
    }

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
            event->type() == QEvent::ContentsRectChange)
            known_ = false;
        QLabel::changeEvent(event);
    }

private:
    struct Entry {
        int width = -1;
        int height = -1;
    };

    // An empty label is cheap and may be no text label at all (cleared) or a text one (its
    // text set empty), of other sizes; a shortcut's underline is the style's to decide.
    bool shared() const { return !text().isEmpty() && !buddy(); }

    LabelState state() const
    {
        const QScreen* primary = QGuiApplication::primaryScreen();
        return LabelState{
            .text = text(),
            .font = font(),
            .contents = contentsMargins(),
            .minimum = minimumSize(),
            .maximum = maximumSize(),
            .format = int(textFormat()),
            .alignment = int(alignment()),
            .wrap = wordWrap(),
            .interaction = int(textInteractionFlags()),
            .focus = int(focusPolicy()),
            .document = has_text_control(this),
            .margin = margin(),
            .indent = indent(),
            .frame = frameWidth(),
            .direction = int(layoutDirection()),
            .dpi = logicalDpiY(),
            .document_dpi = primary ? qRound(primary->logicalDotsPerInchY()) : 0,
        };
    }

    // Forgets the label's own sizes when anything they depend on changed.
    void sync() const
    {
        LabelState now = state();
        if (known_ && now == state_) return;
        state_ = std::move(now);
        hash_ = state_hash(state_);
        known_ = true;
        hints_.reset();
        heights_.fill(Entry{});
        next_ = 0;
    }

    const LabelSizes& hints() const
    {
        sync();
        if (hints_) return *hints_;
        SharedLabelSizes& sizes = shared_label_sizes();
        SizeKey key{state_, hash_, true, 0};
        if (const LabelSizes* found = sizes.find(key)) {
            hints_ = *found;
            return *hints_;
        }
        const QSize minimum = QLabel::minimumSizeHint();
        hints_ = LabelSizes{QLabel::sizeHint(), minimum};
        // QLabel keeps the hints it worked out until something it watches changes; a change of
        // the size limits or of the selection flags, or a text control made since, leaves the old
        // ones in place. Those stay this label's answer, as they would be QLabel's, but are kept
        // for other labels only when they were worked out afresh for this state.
        if (!hints_state_ || redoes_hints(*hints_state_, state_)) sizes.keep(std::move(key), *hints_);
        hints_state_ = state_;
        return *hints_;
    }

    // Whether QLabel works its hints out again after going from `was` to `now`: a change of its
    // text, font, alignment, margins, indent or frame (the style's) does it.
    static bool redoes_hints(const LabelState& was, const LabelState& now)
    {
        return was.text != now.text || was.format != now.format || was.font != now.font ||
               was.contents != now.contents || was.alignment != now.alignment || was.wrap != now.wrap ||
               was.margin != now.margin || was.indent != now.indent || was.frame != now.frame;
    }

    mutable LabelState state_;
    mutable size_t hash_ = 0;
    mutable bool known_ = false;
    mutable std::optional<LabelSizes> hints_;
    mutable std::optional<LabelState> hints_state_;  // the state QLabel last worked its hints out for
    mutable std::array<Entry, 4> heights_{};
    mutable std::size_t next_ = 0;
};

}  // namespace

int block_label_sizes() { return static_cast<int>(shared_label_sizes().size()); }

// ---------------------------------------------------------------------------------------

SectionBox::SectionBox(const QString& title, QWidget* content, QWidget* parent, const SectionBoxOptions& options)
    : QWidget(parent)
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(4);

    auto* title_row = new QHBoxLayout;
    title_row->setContentsMargins(0, 0, 0, 0);
    title_row->setSpacing(8);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setObjectName(QStringLiteral("sectionTitle"));
    caption_ = new ElidedLabel(this);
    caption_->setObjectName(QStringLiteral("sectionCaption"));
    title_row->addWidget(title_);
    title_row->addWidget(caption_, 1);
    layout_->addLayout(title_row);

    auto* rule = new QFrame(this);
    rule->setObjectName(QStringLiteral("sectionRule"));
    rule->setFixedHeight(1);
    layout_->addWidget(rule);

    set_title(title);
    set_caption(options.caption);
    if (content) set_content(content, options.align_left);
    if (!options.note.isEmpty()) set_note(options.note);
}

void SectionBox::set_title(const QString& title)
{
    title_->setText(title.toUpper());
}

QString SectionBox::title_text() const
{
    return title_->text();
}

void SectionBox::set_caption(const QString& caption)
{
    caption_->setText(caption);
    set_shown(caption_, !caption.isEmpty());
}

void SectionBox::set_note(const QString& note)
{
    if (!note_) {
        // Rich text is laid out as a document each time a layout asks its size: the sizes
        // are kept, and shared with every note of the same text.
        note_ = new WrapLabel(this);
        note_->setTextFormat(Qt::RichText);
        note_->setWordWrap(true);
        note_->setObjectName(QStringLiteral("sectionNote"));  // NOTE_PIXEL_SIZE in the stylesheet
        layout_->addWidget(note_);
    }
    note_->setText(note);
    set_shown(note_, !note.isEmpty());
}

QString SectionBox::note_text() const
{
    return note_ ? note_->text() : QString();
}

void SectionBox::set_content(QWidget* widget, bool align_left)
{
    if (content_ && content_ != widget) {
        layout_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = widget;
    if (!widget) return;
    const Qt::Alignment alignment = align_left ? Qt::AlignLeft : Qt::Alignment();
    const int note_index = note_ ? layout_->indexOf(note_) : -1;
    if (note_index >= 0)
        layout_->insertWidget(note_index, widget, 1, alignment);
    else
        layout_->addWidget(widget, 1, alignment);
}

// ---------------------------------------------------------------------------------------

std::pair<QGridLayout*, KvPairs> kv_grid(int rows, QWidget* host)
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(2);
    KvPairs pairs;
    for (int i = 0; i < rows; ++i) {
        auto* key = new QLabel(host);
        key->setTextFormat(Qt::PlainText);
        key->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        set_tone(key, TONE_DIM);
        // Selectable: laid out as a document once the pointer reaches it or its text is long
        // (plain text until then, as big), and a layout asks for its height again and again:
        // the sizes are kept, and shared with every value of the same text.
        auto* value = new WrapLabel(host);
        value->setTextFormat(Qt::PlainText);
        select_on_hover(value);
        value->setWordWrap(true);
        value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        restyle_value(value, WHITE);
        grid->addWidget(key, i, 0, Qt::AlignTop);
        grid->addWidget(value, i, 1, Qt::AlignTop);
        pairs.append(KvPair(key, value));
    }
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(rows, 1);
    return {grid, pairs};
}

std::pair<SectionBox*, KvPairs> kv_box(const QString& title, int rows) { return kv_box(title, rows, nullptr); }

std::pair<SectionBox*, KvPairs> kv_box(const QString& title, int rows, QWidget* parent)
{
    // Made from the box down, each label in the widget it stays in: a widget that changes
    // parent is styled again with everything inside it.
    auto* box = new SectionBox(title, nullptr, parent);
    auto* host = new QWidget(box);
    auto [grid, pairs] = kv_grid(rows, host);
    grid->setContentsMargins(0, 0, 0, 0);
    host->setLayout(grid);
    box->set_content(host);
    return {box, pairs};
}

namespace {

// The widget that holds exactly these pairs and nothing else, when it is on screen and the
// keyboard focus is not inside it; else none.
QWidget* pairs_host(const KvPairs& labels)
{
    if (labels.isEmpty()) return nullptr;
    QWidget* host = labels.front().first->parentWidget();
    if (!host || !host->isVisible() || !host->layout() || host->layout()->count() != 2 * labels.size()) return nullptr;
    for (const auto& [key, value] : labels)
        if (key->parentWidget() != host || value->parentWidget() != host) return nullptr;
    if (QWidget* focus = QApplication::focusWidget(); focus && host->isAncestorOf(focus)) return nullptr;
    return host;
}

}  // namespace

void fill_kv(const KvPairs& labels, const KvEntries& entries)
{
    // Each row shown inside a window on screen lays out every layout up to the window at once;
    // when more than one row comes or goes, they change with their host off screen and the
    // window is laid out once, as the host shows again.
    int changes = 0;
    for (int i = 0; i < labels.size(); ++i) changes += labels.at(i).first->isHidden() == (i < entries.size());
    QWidget* host = changes > 1 ? pairs_host(labels) : nullptr;
    if (host) host->hide();
    for (int i = 0; i < labels.size(); ++i) {
        QLabel* key = labels.at(i).first;
        QLabel* value = labels.at(i).second;
        const bool has_entry = i < entries.size();
        if (has_entry) {
            const KvEntry& entry = entries.at(i);
            const QString text = plain_text(entry.value);
            key->setText(entry.key);
            value->setText(text.isEmpty() ? DASH : text);
            select_now_if_long(value);
            restyle_value(value, entry.colour.isEmpty() ? WHITE : entry.colour);
        } else {
            key->clear();
            value->clear();
        }
        set_shown(key, has_entry);
        set_shown(value, has_entry);
    }
    if (host) host->show();
}

SectionBox* side_block(const QString& title, const QList<QWidget*>& widgets)
{
    SectionBox* box = side_block_in(title, nullptr);
    for (QWidget* widget : widgets) add_to_side_block(box, widget);
    return box;
}

QWidget* block_row(const QList<QWidget*>& boxes)
{
    QWidget* row = block_row_in(nullptr);
    for (QWidget* box : boxes) add_to_block_row(row, box);
    return row;
}

SectionBox* side_block_in(const QString& title, QWidget* parent)
{
    auto* box = new SectionBox(title, nullptr, parent);
    auto* host = new QWidget(box);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addStretch(1);
    box->set_content(host);
    return box;
}

QWidget* side_host(const SectionBox* box) { return box->content(); }

void add_to_side_block(SectionBox* box, QWidget* widget)
{
    auto* layout = qobject_cast<QVBoxLayout*>(box->content()->layout());
    // Before the trailing stretch.
    layout->insertWidget(layout->count() - 1, widget, 0, Qt::AlignLeft);
}

QWidget* block_row_in(QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addStretch(1);
    return row;
}

void add_to_block_row(QWidget* row, QWidget* box)
{
    auto* layout = qobject_cast<QHBoxLayout*>(row->layout());
    layout->insertWidget(layout->count() - 1, box, 0);
}

QLabel* footnote_strip(const QString& text, QWidget* parent)
{
    auto* label = new WrapLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("footnoteStrip"));
    return label;
}

QString sign_colour(const WireValue& value)
{
    const std::optional<double> number = to_float(value);
    if (!number) return WHITE;
    return *number >= 0.0 ? UP_GREEN : DOWN_RED;
}

QString inversion_colour(const WireValue& value)
{
    const std::optional<double> number = to_float(value);
    return number && *number < 0.0 ? DOWN_RED : WHITE;
}
