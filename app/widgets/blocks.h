#pragma once
// Composition blocks of a panel: SectionBox (an upper-case caption over a hairline with one
// content widget beneath), key-value blocks (kv_grid / kv_box, filled by fill_kv), the side
// rail helpers side_block and block_row, the footnote strip, and the two colour rules for
// figures shown outside tables. The stat ribbon lives in stat_ribbon.h, the eliding label in
// elided_label.h.
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <utility>

#include "widgets/elided_label.h"
#include "core/formatters.h"
#include "widgets/stat_ribbon.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

struct SectionBoxOptions {
    // Left-align the content (fixed-width tables) instead of letting it fill the box.
    bool align_left = false;
    // A short qualifier beside the title; shown only when not empty.
    QString caption = {};
    // A dim rich-text note under the content; built only when not empty.
    QString note = {};
};

class SectionBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int NOTE_PIXEL_SIZE = 11;

    explicit SectionBox(const QString& title, QWidget* content = nullptr, QWidget* parent = nullptr,
                        const SectionBoxOptions& options = {});

    void set_title(const QString& title);
    // The title as shown (upper-cased).
    QString title_text() const;
    void set_caption(const QString& caption);
    // Builds the note label on first use; shown only when not empty. Rich text: a panel may
    // colour part of it, and escapes any server text it puts in.
    void set_note(const QString& note);
    // The note's text; empty when no note was ever set.
    QString note_text() const;
    // Replaces the content (the previous one is deleted once control returns to the event
    // loop); placed directly above the note when there is one.
    void set_content(QWidget* widget, bool align_left = false);

    QWidget* content() const { return content_; }
    QLabel* title_label() const { return title_; }
    ElidedLabel* caption_label() const { return caption_; }
    // None until set_note is first used.
    QLabel* note_label() const { return note_; }

private:
    QVBoxLayout* layout_;
    QLabel* title_;
    ElidedLabel* caption_;
    QWidget* content_ = nullptr;
    QLabel* note_ = nullptr;
};

// One key-value line: the key, the value (shown in its plain text form; "—" for none or
// empty text) and the value's colour text (empty: WHITE).
//   KvEntry{"Sector", "Energy"}, KvEntry{"Chg", -1.2, DOWN_RED}
struct KvEntry {
    QString key = {};
    QVariant value = {};
    QString colour = {};
};
using KvEntries = QList<KvEntry>;

// (key label, value label) of one key-value line.
using KvPair = QPair<QLabel*, QLabel*>;
using KvPairs = QList<KvPair>;

// Dynamic property on value labels: the colour the label was last styled with.
inline constexpr const char* KV_COLOUR_PROPERTY = "terminal_kv_colour";

// A grid of `rows` empty key-value lines (keys DIM_TEXT, values WHITE, selectable and
// word-wrapping), packed at the top: an empty trailing row takes any extra height. The
// caller installs the layout on a widget: `host`, which the labels are made in when given.
std::pair<QGridLayout*, KvPairs> kv_grid(int rows, QWidget* host = nullptr);
// A kv_grid with zero margins in a host widget, as the content of a new SectionBox.
std::pair<SectionBox*, KvPairs> kv_box(const QString& title, int rows);
// The same box made in `parent`, the widget it is to stay in.
std::pair<SectionBox*, KvPairs> kv_box(const QString& title, int rows, QWidget* parent);
// Writes entries into the leading pairs, empties and hides the rest; entries beyond the
// pairs are ignored. A value label is restyled only when its colour changes.
void fill_kv(const KvPairs& labels, const KvEntries& entries);

// A SectionBox whose content stacks the widgets in order, left-aligned, spacing 2, with a
// trailing stretch.
SectionBox* side_block(const QString& title, const QList<QWidget*>& widgets);
// A row of boxes, spacing 16, left-packed; never taller than its hint.
QWidget* block_row(const QList<QWidget*>& boxes);

// The same blocks built from the top down, each widget made in the widget it stays in (a
// widget styled and then moved to another parent is styled again with all inside it):
//   QWidget* row = block_row_in(rail);
//   SectionBox* box = side_block_in(title, row);
//   auto* view = make_table_view(model, {.parent = side_host(box)});
//   add_to_side_block(box, view);
//   add_to_block_row(row, box);
// An empty side block made in `parent`.
SectionBox* side_block_in(const QString& title, QWidget* parent);
// The widget a side block's widgets are to be made in.
QWidget* side_host(const SectionBox* box);
// Stacks `widget` (made in side_host) under the block's widgets so far, left-aligned.
void add_to_side_block(SectionBox* box, QWidget* widget);
// An empty row of boxes made in `parent`.
QWidget* block_row_in(QWidget* parent);
// Places `box` (made in the row) after the row's boxes so far.
void add_to_block_row(QWidget* row, QWidget* box);

// The dim closing note of a panel: plain text, 11 px, MUTED, word-wrapping (its minimum
// width is its longest word's).
QLabel* footnote_strip(const QString& text, QWidget* parent = nullptr);

// Section notes, key-value values and footnote strips share the sizes their texts were laid
// out at across the process: at most this many, the most recently used half kept.
inline constexpr int BLOCK_LABEL_SIZES_LIMIT = 2048;
// How many are kept now.
int block_label_sizes();

// WHITE when the value does not read as a number, UP_GREEN at zero or more, DOWN_RED below.
QString sign_colour(const WireValue& value);
// DOWN_RED when the value reads as a number below zero (an inverted spread), else WHITE.
QString inversion_colour(const WireValue& value);
