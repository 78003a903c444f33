#include "widgets/blocks.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QVBoxLayout>

#include <array>

#include "core/palette.h"
#include "widgets/column_spec.h"
#include "core/formatters.h"
#include "widgets/hover_select.h"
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

// A word-wrapped plain-text label that remembers the heights it was laid out at. A layout
// asks a wrapping label for its height at a width many times while a panel builds (its
// minimum and its preferred height, from every box it sits in, again after each change of
// the panel), and each answer lays the whole text out afresh; a long footnote costs a few
// milliseconds each time. The heights are kept per width until the text, the font or the
// style changes.
class WrapLabel : public QLabel {
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override
    {
        if (text() != cached_text_) {
            cached_text_ = text();
            forget();
        }
        for (const Entry& e : cache_)
            if (e.width == width && e.height >= 0) return e.height;
        const int height = QLabel::heightForWidth(width);
        cache_[next_] = Entry{width, height};
        next_ = (next_ + 1) % cache_.size();
        return height;
    }

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
            event->type() == QEvent::ContentsRectChange)
            forget();
        QLabel::changeEvent(event);
    }

private:
    struct Entry {
        int width = -1;
        int height = -1;
    };
    void forget() const
    {
        cache_.fill(Entry{});
        next_ = 0;
    }

    mutable QString cached_text_;
    mutable std::array<Entry, 4> cache_{};
    mutable std::size_t next_ = 0;
};

}  // namespace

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
        // Rich text is laid out as a document each time a layout asks its height: the
        // heights are kept per width.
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
        // the heights are kept per width.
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
