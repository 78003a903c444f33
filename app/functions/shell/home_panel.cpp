/*
 * Shows a menu of numbered rows and turns clicks, keys and typed numbers into a page change or a
 * command signal. The page key, the open drawer and the registry decide what is shown: _rebuild()
 * derives the header, the columns and the footnote from them. It also refills _nav, the flat list
 * of row widgets that selection, movement and number lookup index. A page change sets the state
 * first and rebuilds after; picking a function leaves through a signal, so the command is run by
 * whoever listens.
 */
#include "functions/shell/home_panel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "functions/shell/home_chip_editor.h"
#include "shell/command/mru_cache.h"
#include "core/translation.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "core/wire.h"

namespace functions::shell {
using menu_tree::Columns;
using menu_tree::Destination;
using menu_tree::MenuRow;
using menu_tree::RowKind;

namespace {

// Footnotes: keys of `t`, shown translated.
const QString FOOTNOTE_MENU = QStringLiteral(
    "HOME opens on a bare Enter in the command bar and on a cold start with no saved layout"
    " \u00b7 a destination is a page of functions, never a data call"
    " \u00b7 the dim mnemonics are each domain's flagships \u2014 the arrow unfolds them here,"
    " the name opens the full page"
    " \u00b7 a dim row is a destination the data doesn't reach yet: it holds its number so"
    " nothing renumbers when it lands, and it says so rather than opening an empty panel"
    " \u00b7 the menu stays one page as the registry grows: the command bar is the search box");
const QString FOOTNOTE_SECURITY = QStringLiteral(
    "Every entry runs the command the bar would run"
    " \u00b7 click replaces this panel, Ctrl+click opens a new dock"
    " \u00b7 the CONTEXT chip is the company every symbol entry opens on \u2014 click it or"
    " press / to change it, and the whole page follows"
    " \u00b7 with no context symbol an entry opens the ticker prompt rather than an empty panel"
    " \u00b7 the boards on this page take no symbol and are run bare"
    " \u00b7 numbers renumber with what is on screen, so a group's arrow is a peek and the page"
    " is the reference");
// The {live} placeholder is filled in by _rebuild() after translation, so a translation has to
// keep it for the figure to appear.
const QString FOOTNOTE_PORTFOLIO = QStringLiteral(
    "{live} rows are live today; the rest hold their numbers and read awaiting data, which is"
    " also the build order"
    " \u00b7 risk and attribution are the two groups that need positions-level history the"
    " terminal does not store yet"
    " \u00b7 this page carries no context chip on purpose: the menu makes no data call, and the"
    " client holds no portfolio state to show for free");
const QString FOOTNOTE_OTHER = QStringLiteral(
    "Every entry runs the command the bar would run"
    " \u00b7 click replaces this panel, Ctrl+click opens a new dock"
    " \u00b7 numbers renumber with what is on screen, so a group's arrow is a peek and the page"
    " is the reference");

const QString PILL_TOOLTIP = QStringLiteral("click to change the company this page opens on");
const QString DOT = QStringLiteral(" \u00b7 ");

// A font of `size` pixels whose letter spacing is (100 + spacing * 100) percent.
QFont tracked(int size, double spacing, bool bold = false)
{
    QFont font;
    font.setPixelSize(size);
    // A spacing of 0.10 gives 110 percent, and 0 gives the font's normal 100.
    font.setLetterSpacing(QFont::PercentageSpacing, 100.0 + spacing * 100.0);
    font.setBold(bold);
    return font;
}

// A plain-text label in `tone` (widgets/look.h) at the row size. It never sets a floor under
// the dock's width: cut text is elided and shown whole as its tooltip.
QLabel* text(const QString& text, const QString& tone, QWidget* parent = nullptr)
{
    auto* label = new ElidedLabel(text, parent);
    set_tone(label, tone);
    label->setFont(tracked(HomePanel::ROW_PIXEL_SIZE, 0));
    return label;
}

QLabel* chip_key(QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("CONTEXT"), parent);
    label->setTextFormat(Qt::PlainText);
    set_tone(label, TONE_MUTED);
    label->setFont(tracked(HomePanel::SECTION_PIXEL_SIZE, 0.10));
    return label;
}

ClickableLabel* _context_pill(const QString& symbol, QWidget* parent)
{
    auto* pill = new ClickableLabel(symbol, parent);
    pill->setObjectName(QStringLiteral("homeContextPill"));
    pill->setFont(tracked(HomePanel::ROW_PIXEL_SIZE, 0));
    pill->setToolTip(PILL_TOOLTIP);
    return pill;
}

// A header title in `tone` at the row size that keeps its whole text: the counts and key
// hints beside it give way first.
QLabel* title(const QString& text, const QString& tone, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    set_tone(label, tone);
    label->setFont(tracked(HomePanel::ROW_PIXEL_SIZE, 0));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return label;
}

// The main menu's key hint: right-aligned in the free space of the header, the first to give
// way when the header is short of room.
void add_key_hint(QHBoxLayout* row, const QString& hint_text, QWidget* parent)
{
    QLabel* hint = text(hint_text, TONE_MUTED, parent);
    hint->setObjectName(QStringLiteral("menuKeyHint"));
    hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Ignored takes the size hint out of the layout's sums, so this label can shrink to nothing;
    // the stretch of 1000 then hands it the space the other labels leave.
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(hint, 1000);
}

// Empties a layout for a rebuild. A widget leaves its parent at once (a widget only taken out
// of the layout would stay parented and keep painting) and is deleted later, since the
// rebuild may run inside one of its own event handlers.
void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout* child = item->layout()) {
            // For a nested layout the item is the layout itself, so its contents have to be
            // cleared before the delete below destroys it.
            clear(child);
        }
        // takeAt() hands over the item but not the widget inside it, which is why the two are
        // disposed of separately.
        delete item;
    }
}

// Compares by value because a rebuild replaces the row widgets, so a row copied earlier can still
// be found among the new ones. The hint and the live flag take no part in the comparison.
bool same_row(const MenuRow& a, const MenuRow& b)
{
    return a.kind == b.kind && a.destination == b.destination && a.entry == b.entry
           && a.number == b.number && a.label == b.label;
}

}  // namespace

// ---- ClickableLabel ----------------------------------------------------------------------

ClickableLabel::ClickableLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // The position test lets the user abandon a click by dragging off the label before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    // A slot may have rebuilt the header and dropped this label by now. The object still exists
    // for this call because clear() defers the deletion.
    QLabel::mouseReleaseEvent(event);
}

// ---- MenuRowWidget ------------------------------------------------------------------------

const QString HomePanel::ARROW_CLOSED = QStringLiteral("\u203a");
const QString HomePanel::ARROW_OPEN = QStringLiteral("\u2304");

// The cells are plain records that paintEvent() draws, not child widgets. The constructor sets
// their text, colour and font; their rectangles depend on the row's size and are worked out later
// by _place_cells(). Whether the row has an arrow is fixed here, and a destination that isn't live
// gets none.
MenuRowWidget::MenuRowWidget(const MenuRow& row_in, bool drawer, QWidget* parent)
    : QFrame(parent)
    , row(row_in)
    , has_arrow(row_in.kind == RowKind::group || (row_in.kind == RowKind::destination && row_in.live))
    , left_margin_(drawer ? HomePanel::DRAWER_INDENT : 0)
{
    setObjectName(QStringLiteral("menuRow"));
    // These are dynamic properties that a stylesheet can select on. The drawer flag stays as set
    // here, while the other two change through _set_state(), which repolishes the row.
    setProperty("drawer", drawer);
    setProperty("selected", false);
    setProperty("open", false);
    setFixedHeight(drawer ? HomePanel::DRAWER_ROW_HEIGHT : HomePanel::ROW_HEIGHT);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);

    // The mnemonic and the hint sit 10 px from their left neighbour.
    _set_cell(Cell::number, row.number ? QStringLiteral("%1)").arg(*row.number) : QString(), TONE_CAPTION,
              HomePanel::NUMBER_PIXEL_SIZE, 0, Qt::AlignRight | Qt::AlignVCenter);
    // The mnemonic is dereferenced below only when this holds, so the test for an entry that is
    // present and not planned has to come first.
    const bool shows_mnemonic = row.kind != RowKind::group && row.kind != RowKind::more && row.entry
                                && !row.entry->is_planned();
    _set_cell(Cell::mnemonic, shows_mnemonic ? *row.entry->mnemonic : QString(), TONE_ACCENT,
              HomePanel::ROW_PIXEL_SIZE, 10, Qt::AlignLeft | Qt::AlignVCenter);
    const bool medium = row.kind == RowKind::group || row.kind == RowKind::destination;
    _set_cell(Cell::text, row.label, _label_tone(drawer), HomePanel::ROW_PIXEL_SIZE, 0,
              Qt::AlignLeft | Qt::AlignVCenter, medium ? QFont::Medium : QFont::Normal);
    _set_cell(Cell::arrow, has_arrow ? HomePanel::ARROW_CLOSED : QString(), TONE_CAPTION,
              HomePanel::ROW_PIXEL_SIZE, 0, Qt::AlignCenter);
    _set_cell(Cell::hint, row.hint, TONE_MUTED, HomePanel::HINT_PIXEL_SIZE, 10,
              Qt::AlignRight | Qt::AlignVCenter);

    // Painted text is invisible to assistive tools, so the row's name is put together from its
    // cells. The arrow is left out as decoration; a row numbered 4 is read as "4)" followed by its
    // mnemonic, label and hint, as far as it has them.
    QStringList spoken;
    for (const CellLook& cell : cells_) {
        if (!cell.text.isEmpty() && cell.text != HomePanel::ARROW_CLOSED) spoken << cell.text;
    }
    setAccessibleName(spoken.join(QLatin1Char(' ')));
}

QString MenuRowWidget::_label_tone(bool drawer) const
{
    // The order of the tests matters: a "more" row keeps its caption tone whether it is live or
    // not, and a row that isn't live is muted even inside a drawer.
    if (row.kind == RowKind::more) return TONE_CAPTION;
    if (!row.live) return TONE_MUTED;
    if (drawer) return TONE_DIM;
    return TONE_TEXT;
}

void MenuRowWidget::_set_cell(Cell cell, const QString& text, const QString& tone, int pixel_size, int inset,
                              Qt::Alignment alignment, QFont::Weight weight)
{
    CellLook& look = cells_[static_cast<int>(cell)];
    look.text = text;
    look.colour = QColor(tone_colour(tone));
    look.font = tracked(pixel_size, 0);
    look.font.setWeight(weight);
    look.alignment = alignment;
    look.inset = inset;
    // The width of the whole text in the cell's own font, kept so that size hints and placement
    // need not measure it again. The font must be complete before this line.
    look.advance = text.isEmpty() ? 0 : QFontMetrics(look.font).horizontalAdvance(text);
    // A default QSize is -1 by -1, which no widget has, so the next _place_cells() is sure to run.
    placed_for_ = QSize();
}

int MenuRowWidget::_fixed_width() const
{
    const QMargins margins = contentsMargins();
    // The closing 10 is the right-hand inset that _place_cells() takes off the area; the two have
    // to change together or the size hints no longer match the layout.
    return margins.left() + margins.right() + left_margin_ + HomePanel::NUMBER_WIDTH + HomePanel::MNEMONIC_WIDTH
           + HomePanel::ARROW_WIDTH + 10;
}

QSize MenuRowWidget::sizeHint() const
{
    const CellLook& hint = cells_[static_cast<int>(Cell::hint)];
    const int text = cells_[static_cast<int>(Cell::text)].advance;
    // Asks for the label and the hint uncut. An empty hint adds nothing, not even its inset.
    return {_fixed_width() + text + (hint.text.isEmpty() ? 0 : hint.inset + hint.advance), height()};
}

QSize MenuRowWidget::minimumSizeHint() const
{
    // As an elided label: a cut cell never asks for more than ElidedLabel::MIN_WIDTH.
    const CellLook& hint = cells_[static_cast<int>(Cell::hint)];
    const int text = cells_[static_cast<int>(Cell::text)].advance;
    const int hint_width = hint.text.isEmpty() ? 0 : hint.inset + hint.advance;
    return {_fixed_width() + qMin(text, int(ElidedLabel::MIN_WIDTH)) + qMin(hint_width, int(ElidedLabel::MIN_WIDTH)),
            height()};
}

void MenuRowWidget::_place_cells() const
{
    // The placement is cached under the size it was made for. Code that alters a cell's text or
    // font must reset placed_for_, or the old rectangles and cut texts stay in use.
    if (placed_for_ == size()) return;
    placed_for_ = size();
    const QRect area = contentsRect().adjusted(left_margin_, 0, -10, 0);
    const CellLook& number = cells_[static_cast<int>(Cell::number)];
    const CellLook& mnemonic = cells_[static_cast<int>(Cell::mnemonic)];
    const CellLook& text = cells_[static_cast<int>(Cell::text)];
    const CellLook& arrow = cells_[static_cast<int>(Cell::arrow)];
    const CellLook& hint = cells_[static_cast<int>(Cell::hint)];

    int x = area.left();
    number.rect = QRect(x, area.top(), HomePanel::NUMBER_WIDTH, area.height());
    x += HomePanel::NUMBER_WIDTH;
    mnemonic.rect = QRect(x, area.top(), HomePanel::MNEMONIC_WIDTH, area.height());
    x += HomePanel::MNEMONIC_WIDTH;

    // The label and the hint share what the fixed cells leave; short of room, each gives up
    // its width in proportion to what it can give (down to its elided minimum), as a box
    // layout shares it.
    const int room = qMax(0, area.right() + 1 - x - HomePanel::ARROW_WIDTH);
    const int text_wanted = text.advance;
    const int hint_wanted = hint.text.isEmpty() ? 0 : hint.inset + hint.advance;
    int text_width = text_wanted;
    int hint_width = hint_wanted;
    if (text_wanted + hint_wanted > room) {
        const int text_give = text_wanted - qMin(text_wanted, int(ElidedLabel::MIN_WIDTH));
        const int hint_give = hint_wanted - qMin(hint_wanted, int(ElidedLabel::MIN_WIDTH));
        const int short_by = text_wanted + hint_wanted - room;
        const int can_give = text_give + hint_give;
        // When both cells are already at their minimum there is nothing to share out, and the
        // division below would have a zero divisor.
        if (can_give > 0) {
            // If the label can give 150 and the hint 50, and the row is 60 short, the label loses
            // 60 * 150 / 200 = 45 and the hint the remaining 15. Giving the hint the remainder
            // avoids a second rounding, so the cuts add up exactly. The qMin limits take effect
            // when the shortage is larger than both can give together.
            const int text_cut = qMin(text_give, int(qRound(double(short_by) * text_give / can_give)));
            text_width -= text_cut;
            hint_width -= qMin(hint_give, short_by - text_cut);
        }
    }
    text.rect = QRect(x, area.top(), text_width, area.height());
    x += text_width;
    arrow.rect = QRect(x, area.top(), HomePanel::ARROW_WIDTH, area.height());
    // The hint is placed from the right edge while the arrow directly follows the label, so spare
    // width falls between them. QRect::right() is one less than left plus width, hence the + 1.
    hint.rect = QRect(area.right() + 1 - hint_width, area.top(), hint_width, area.height());

    for (const CellLook& cell : cells_) {
        // The inset lies inside the cell's rectangle, so it comes off before the text is measured
        // against it: a cell 60 wide with an inset of 10 has 50 for its text.
        const int width = qMax(0, cell.rect.width() - cell.inset);
        cell.shown = cell.text.isEmpty() || cell.advance <= width
                         ? cell.text
                         : QFontMetrics(cell.font).elidedText(cell.text, Qt::ElideRight, width);
    }
}

const MenuRowWidget::CellLook& MenuRowWidget::_placed(Cell cell) const
{
    _place_cells();
    return cells_[static_cast<int>(cell)];
}

QString MenuRowWidget::cell_text(Cell cell) const { return cells_[static_cast<int>(cell)].text; }
// The cut text and the rectangles go through _placed(), so they match the current size even before
// the row has been painted. The full text and the colour do not depend on the size and are read
// directly.
QString MenuRowWidget::shown_text(Cell cell) const { return _placed(cell).shown; }
QRect MenuRowWidget::cell_rect(Cell cell) const { return _placed(cell).rect; }
QColor MenuRowWidget::cell_colour(Cell cell) const { return cells_[static_cast<int>(cell)].colour; }

void MenuRowWidget::paintEvent(QPaintEvent* event)
{
    // The frame first: the row's background, its selection edge and its hover.
    QFrame::paintEvent(event);
    _place_cells();
    QPainter painter(this);
    for (const CellLook& cell : cells_) {
        if (cell.shown.isEmpty()) continue;
        painter.setFont(cell.font);
        painter.setPen(cell.colour);
        // The same inset that _place_cells() took off the width shifts the left edge here, so the
        // text is drawn in exactly the space it was cut for.
        painter.drawText(cell.rect.adjusted(cell.inset, 0, 0, 0), static_cast<int>(cell.alignment), cell.shown);
    }
}

bool MenuRowWidget::event(QEvent* event)
{
    // A tooltip set on the row itself takes precedence and is left to the base class.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        _place_cells();
        for (const CellLook& cell : cells_) {
            // The two texts differ only when the cell was cut, so a tip appears just where
            // something is hidden.
            if (cell.rect.contains(help->pos()) && cell.shown != cell.text) {
                QToolTip::showText(help->globalPos(), plain_tooltip_text(cell.text), this, cell.rect);
                return true;
            }
        }
        // With no cut cell under the pointer, a tip left from a neighbouring cell is taken down.
        // Ignoring the event lets the parent offer a tooltip of its own.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // Either change can alter the frame's contents area without altering the size, and the size is
    // all the cache compares.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) placed_for_ = QSize();
    return QFrame::event(event);
}

void MenuRowWidget::set_selected(bool selected) { _set_state("selected", selected); }

void MenuRowWidget::set_open(bool open)
{
    if (!has_arrow) return;
    CellLook& arrow = cells_[static_cast<int>(Cell::arrow)];
    arrow.text = open ? HomePanel::ARROW_OPEN : HomePanel::ARROW_CLOSED;
    // The advance has to follow the glyph, since _place_cells() compares it with the cell's width
    // to decide whether to cut the text.
    arrow.advance = QFontMetrics(arrow.font).horizontalAdvance(arrow.text);
    placed_for_ = QSize();
    // Asked for explicitly because _set_state() returns early, without a repolish, when the open
    // flag already has this value.
    update();
    _set_state("open", open);
}

void MenuRowWidget::_set_state(const char* name, bool value)
{
    // _apply_selection() sets the state of every row on each move; this test limits the costly
    // repolish to the rows that really change.
    if (property(name).toBool() == value) return;
    setProperty(name, value);
    repolish(this);
}

bool MenuRowWidget::_arrow_hit(int x) const
{
    if (!has_arrow) return false;
    const QRect cell = cell_rect(Cell::arrow);
    // Only the horizontal position is compared, so the arrow can be hit over the full height of
    // the row.
    return x >= cell.left() && x <= cell.right();
}

void MenuRowWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Emitting comes last because the slots may rebuild the columns and drop this widget; nothing
    // of the row is touched afterwards.
    if (_arrow_hit(event->position().toPoint().x()))
        emit toggled();
    else
        emit activated(event->modifiers());
}

// ---- MenuColumn ---------------------------------------------------------------------------

MenuColumn::MenuColumn(QWidget* parent)
    : QWidget(parent)
{
    // A plain QWidget subclass does not paint a stylesheet background unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground, true);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(10, 2, 10, 14);
    layout_->setSpacing(0);
}

void MenuColumn::fill(const QList<MenuRow>& rows_in, const QHash<int, QList<MenuRow>>& drawers)
{
    // The drawers are keyed by position in rows_in, which counts section and gap rows too. The
    // member list rows leaves those out and holds the selectable widgets from top to bottom, each
    // drawer's rows straight after their parent. It is only appended to, so a column is filled
    // once.
    for (int i = 0; i < rows_in.size(); ++i) {
        const MenuRow& row = rows_in[i];
        if (row.kind == RowKind::section) {
            layout_->addWidget(_section_label(row.label));
        } else if (row.kind == RowKind::gap) {
            layout_->addSpacing(HomePanel::SECTION_GAP);
        } else {
            auto* widget = new MenuRowWidget(row, false, this);
            layout_->addWidget(widget);
            rows << widget;
            for (const MenuRow& under : drawers.value(i)) {
                auto* drawer_row = new MenuRowWidget(under, true, this);
                layout_->addWidget(drawer_row);
                rows << drawer_row;
            }
        }
    }
    // Takes up the spare height, so the rows stay at the top when the other column is longer.
    layout_->addStretch(1);
}

QLabel* MenuColumn::_section_label(const QString& text)
{
    auto* label = new ElidedLabel(text, this);
    label->setObjectName(QStringLiteral("menuSection"));
    label->setFont(tracked(HomePanel::SECTION_PIXEL_SIZE, 0.14));
    return label;
}

// ---- HomePanel ----------------------------------------------------------------------------

HomePanel::HomePanel(ApiClient& api, const MnemonicRegistry* registry, MruCache* mru,
                     SymbolResolver* resolver, QWidget* parent)
    : Panel(this, api, parent)
    , registry_(registry ? *registry : REGISTRY)
    , mru_(mru ? *mru : MRU)
    , chip_(std::make_unique<HomeChipEditor>(*this, mru_, resolver, [this] { return _context_symbol(); }))
{
    connect(chip_.get(), &HomeChipEditor::opened, this, &HomePanel::_rebuild);
    // The rebuild removes the editor that held the focus, so the panel takes it afterwards and the
    // arrow keys and digits work again.
    connect(chip_.get(), &HomeChipEditor::closed, this, [this] {
        _rebuild();
        setFocus(Qt::OtherFocusReason);
    });
    setFocusPolicy(Qt::StrongFocus);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    header_ = new QFrame(this);
    header_->setObjectName(QStringLiteral("menuHeader"));
    header_row_ = new QHBoxLayout(header_);
    header_row_->setContentsMargins(8, 5, 8, 5);
    header_row_->setSpacing(8);
    outer->addWidget(header_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("menuScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // Without focus of its own, the scroll area leaves the arrow keys to the panel, which uses
    // them to move the selection.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    auto* content = new QWidget(scroll_);
    body_row_ = new QHBoxLayout(content);
    body_row_->setContentsMargins(0, 0, 0, 0);
    body_row_->setSpacing(0);
    scroll_->setWidget(content);
    // setWidget makes the content fill itself from the palette; the scroll area's own
    // (stylesheet) ground shows through instead.
    content->setAutoFillBackground(false);
    outer->addWidget(scroll_, 1);

    footnote_ = new QLabel(this);
    footnote_->setObjectName(QStringLiteral("menuFootnote"));
    footnote_->setTextFormat(Qt::PlainText);
    footnote_->setWordWrap(true);
    footnote_->setFont(tracked(HINT_PIXEL_SIZE, 0));
    outer->addWidget(footnote_);

    // Every status goes through show_status, which colours it by its tone alone.
    status_ = new ElidedLabel(this);
    set_tone(status_, TONE_CAPTION);
    outer->addWidget(status_);

    // Single-shot, and started again by each digit that leaves the number open, so the wait counts
    // from the last key.
    _digit_timer.setSingleShot(true);
    _digit_timer.setInterval(DIGIT_TIMEOUT_MS);
    connect(&_digit_timer, &QTimer::timeout, this, &HomePanel::_flush_digits);
}

// Defined here, where HomeChipEditor is a complete type, because destroying chip_ needs its full
// definition.
HomePanel::~HomePanel() = default;

void HomePanel::detach()
{
    // The editor is registered with the client under an identity of its own, so it has to be
    // withdrawn separately from the panel.
    chip_->detach();
    Panel::detach();
}

void HomePanel::refresh()
{
    // Case and surrounding blanks don't matter: " abc " is looked up as "ABC".
    const QString first = args_.isEmpty() ? QString() : args_.front().trimmed().toUpper();
    const Destination* dest = first.isEmpty() ? nullptr : menu_tree::destination(first);
    // An unknown key, or a destination that has no page, falls back to the main menu, which an
    // empty _page stands for.
    _page = dest && dest->has_page() ? dest->key : QString();
    // What belonged to the previous page goes before the rebuild: the open drawer, the selection,
    // a half-typed number and an open editor. The header would otherwise be drawn with the editor
    // still in it.
    _open.reset();
    _selected = 0;
    _cancel_digits();
    chip_->forget();
    show_status(QString());
    _rebuild();
}

QString HomePanel::display_title() const
{
    // On the main menu the page is empty, and trimming takes off the blank left at the end.
    return (QStringLiteral("HOME ") + _page).trimmed();
}

const Destination* HomePanel::_destination() const
{
    return _page.isEmpty() ? nullptr : menu_tree::destination(_page);
}

Columns HomePanel::_columns() const
{
    const Destination* dest = _destination();
    return dest ? menu_tree::page_rows(*dest, registry_) : menu_tree::main_menu_columns(registry_);
}

void HomePanel::_rebuild()
{
    // Before the panel has been given a size its width says nothing about the layout to choose, so
    // the build is put off. resizeEvent() sees the pending flag and does it then.
    if (!_sized && !testAttribute(Qt::WA_Resized) && !isVisible()) {
        _build_pending = true;
        return;
    }
    _build_pending = false;
    const Destination* dest = _destination();
    const Columns columns = _columns();
    // Decided before anything is drawn, because the header and the columns both read it. A width
    // of 0 counts as wide.
    _narrow = width() > 0 && width() < NARROW_BREAKPOINT;
    _render_header(dest);
    // The same columns go to both calls, so the position that _drawers() finds fits the rows being
    // rendered.
    _render_columns(columns, _drawers(columns));

    QString note;
    if (!dest) {
        note = t(FOOTNOTE_MENU);
    } else {
        const QString& key = dest->context == QLatin1String("security")    ? FOOTNOTE_SECURITY
                             : dest->context == QLatin1String("portfolio") ? FOOTNOTE_PORTFOLIO
                                                                           : FOOTNOTE_OTHER;
        note = t(key);
        if (note.contains(QLatin1String("{live}")))
            note.replace(QLatin1String("{live}"),
                         QString::number(menu_tree::page_counts(*dest, registry_).functions));
    }
    footnote_->setText(note);
    // The row widgets are new and start unselected and closed, so the selection and the arrows
    // have to be applied again after every build.
    _apply_selection();
}

std::optional<HomePanel::Drawer> HomePanel::_drawers(const Columns& columns) const
{
    // Drawers belong to the main menu alone. The result is also empty when the open key is not
    // among the rows, so a stale key draws nothing.
    if (!_page.isEmpty() || !_open) return std::nullopt;
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        const QList<MenuRow>& rows = columns[static_cast<std::size_t>(c)];
        for (int i = 0; i < rows.size(); ++i) {
            const MenuRow& row = rows[i];
            if (row.kind == RowKind::destination && row.destination && row.destination->key == *_open)
                return Drawer{c, i, menu_tree::peek_rows(*row.destination, registry_)};
        }
    }
    return std::nullopt;
}

void HomePanel::_render_columns(const Columns& columns, const std::optional<Drawer>& drawer)
{
    clear(body_row_);
    // _nav holds plain pointers to the widgets that clear() has just scheduled for deletion, so it
    // is emptied before anything can follow them.
    _nav.clear();

    auto* host = new QWidget;
    host->setMaximumWidth(MAX_BOARD_WIDTH);
    auto* host_row = new QHBoxLayout(host);
    host_row->setContentsMargins(0, 0, 0, 0);
    host_row->setSpacing(0);

    QList<MenuColumn*> built;
    if (_narrow.value_or(false)) {
        QList<MenuRow> merged = columns[0];
        // The gap row separates the two halves only when both have rows, so an empty column leaves
        // no blank at the top or the bottom.
        const bool both = !columns[0].isEmpty() && !columns[1].isEmpty();
        if (both) merged << MenuRow{};  // a gap row
        // Where the second column's rows begin in the merged list, the gap included. With 12 rows
        // in the first column the offset is 13, and a drawer at index 2 of the second column moves
        // to 15.
        const int offset = static_cast<int>(merged.size());
        merged << columns[1];
        QHash<int, QList<MenuRow>> drawers;
        if (drawer) drawers.insert(drawer->index + (drawer->column == 1 ? offset : 0), drawer->rows);
        auto* column = new MenuColumn(host);
        column->fill(merged, drawers);
        host_row->addWidget(column, 1);
        built << column;
    } else {
        for (int c = 0; c < 2; ++c) {
            QHash<int, QList<MenuRow>> drawers;
            if (drawer && drawer->column == c) drawers.insert(drawer->index, drawer->rows);
            auto* column = new MenuColumn(host);
            column->fill(columns[static_cast<std::size_t>(c)], drawers);
            if (c == 0) {
                column->setFixedWidth(FIRST_COLUMN_WIDTH);
                column->setObjectName(QStringLiteral("menuColumnLeft"));  // the hairline at its right
                host_row->addWidget(column, 0);
            } else {
                // Together with the fixed first column this adds up to the board's full width; in
                // a smaller panel the scroll area scrolls sideways.
                column->setMinimumWidth(MAX_BOARD_WIDTH - FIRST_COLUMN_WIDTH);
                host_row->addWidget(column, 1);
            }
            built << column;
        }
    }

    for (int c = 0; c < built.size(); ++c) {
        for (MenuRowWidget* widget : built[c]->rows) {
            // The index is that of the column as built: in the narrow layout it is 0 for each row,
            // which leaves _jump_column() nowhere to go.
            _nav.append({c, widget});
            // _activate() and _toggle() take the row by value, since either may rebuild the
            // columns and so drop the widget it was read from.
            connect(widget, &MenuRowWidget::activated, this,
                    [this, widget](Qt::KeyboardModifiers modifiers) { _activate(widget->row, modifiers); });
            connect(widget, &MenuRowWidget::toggled, this, [this, widget] { _toggle(widget->row); });
        }
    }

    // The host takes the width up to its maximum; the stretch only what lies beyond.
    body_row_->addWidget(host, 1);
    body_row_->addStretch(0);
}

void HomePanel::_render_header(const Destination* dest)
{
    // The editor lets go of its widget before the widget is scheduled for deletion, so its delayed
    // focus call and its key filter no longer match the old one.
    chip_->header_cleared();
    clear(header_row_);

    auto* badge = new QLabel(QStringLiteral("HOME"), header_);
    badge->setObjectName(QStringLiteral("menuBadge"));
    badge->setTextFormat(Qt::PlainText);
    badge->setFont(tracked(ROW_PIXEL_SIZE, 0.08, true));
    header_row_->addWidget(badge);

    const bool narrow = _narrow.value_or(false);
    if (!dest) {
        header_row_->addWidget(title(t(QStringLiteral("Main menu")), TONE_TEXT, header_));
        const menu_tree::MenuCounts counts = menu_tree::counts(registry_);
        header_row_->addWidget(
            text(t(QStringLiteral("{destinations} destinations \u00b7 {live} live \u00b7 {awaiting} awaiting data"))
                      .replace(QLatin1String("{destinations}"), QString::number(counts.destinations))
                      .replace(QLatin1String("{live}"), QString::number(counts.live))
                      .replace(QLatin1String("{awaiting}"), QString::number(counts.awaiting)),
                  TONE_DIM, header_));
    } else {
        // A click leads back through _go_home(), the same path as Escape.
        auto* crumb = new ClickableLabel(t(QStringLiteral("MAIN MENU")), header_);
        crumb->setObjectName(QStringLiteral("menuBreadcrumb"));
        set_tone(crumb, TONE_CAPTION);
        crumb->setFont(tracked(ROW_PIXEL_SIZE, 0));
        connect(crumb, &ClickableLabel::clicked, this, &HomePanel::_go_home);
        header_row_->addWidget(crumb);
        header_row_->addWidget(title(QStringLiteral("\u203a"), TONE_MUTED, header_));
        header_row_->addWidget(title(t(dest->label).toUpper(), TONE_TEXT, header_));
        const menu_tree::PageCounts counts = menu_tree::page_counts(*dest, registry_);
        header_row_->addWidget(text(t(QStringLiteral("{functions} functions \u00b7 {awaiting} awaiting data"))
                                         .replace(QLatin1String("{functions}"), QString::number(counts.functions))
                                         .replace(QLatin1String("{awaiting}"), QString::number(counts.awaiting)),
                                     TONE_DIM, header_));
    }

    // The main menu's long key hint fills the free space itself (right-aligned), so it gives
    // way before the figures do; on a page the stretch pushes the context to the right.
    if (dest || narrow) header_row_->addStretch(1);

    if (!dest) {
        if (!narrow)
            add_key_hint(header_row_,
                         t(QStringLiteral("type a number to open \u00b7 \u2191\u2193 select \u00b7 Enter opens \u00b7 Ctrl+click new dock")),
                         header_);
    } else if (chip_->editing()) {
        _render_chip_editor();
    } else {
        // Without a context symbol there is no pill to click, but the key hint below is still
        // added and tells how to set one.
        if (const std::optional<Pill> pill = _context_chip(dest)) {
            header_row_->addWidget(chip_key(header_));
            ClickableLabel* label = _context_pill(pill->symbol, header_);
            connect(label, &ClickableLabel::clicked, this, &HomePanel::_begin_chip_edit);
            header_row_->addWidget(label);
            // The name and the exchange are the first to go in the narrow layout; the symbol
            // itself stays.
            if (!narrow && !pill->detail.isEmpty()) {
                QLabel* detail = text(pill->detail, TONE_DIM, header_);
                detail->setObjectName(QStringLiteral("menuContextDetail"));
                header_row_->addWidget(detail);
            }
        }
        header_row_->addWidget(text(narrow ? t(QStringLiteral("Esc back")) : t(QStringLiteral("/ sets context \u00b7 Esc back")),
                                     TONE_MUTED, header_));
    }

    auto* help = new ClickableLabel(QStringLiteral("HELP"), header_);
    help->setObjectName(QStringLiteral("menuHelpButton"));
    help->setFont(tracked(ROW_PIXEL_SIZE, 0));
    connect(help, &ClickableLabel::clicked, this, [this] { emit command_requested(QStringLiteral("HELP")); });
    header_row_->addWidget(help);
}

void HomePanel::_render_chip_editor()
{
    header_row_->addWidget(chip_key(header_));
    // The editor stands at the height of the pill it replaces.
    ClickableLabel* sample = _context_pill(_context_symbol().value_or(QString()), nullptr);
    sample->ensurePolished();  // the stylesheet's padding and border count in its height
    const int height = sample->sizeHint().height();
    // The sample exists only to be measured. It comes from the same function as the real pill, so
    // font and object name agree, and with no parent to delete it, it is deleted by hand.
    delete sample;
    header_row_->addWidget(chip_->build(header_, CHIP_EDIT_WIDTH, height));
}

void HomePanel::_begin_chip_edit()
{
    const Destination* dest = _destination();
    // The slash key arrives here from every page, so pages without a company context are turned
    // away, as is a second request while the editor is open.
    if (!dest || dest->context != QLatin1String("security") || chip_->editing()) return;
    // A digit timer still running would fire while the editor is open and activate a row behind
    // it.
    _cancel_digits();
    chip_->begin();
}

std::optional<HomePanel::Pill> HomePanel::_context_chip(const Destination* dest) const
{
    if (!dest || dest->context != QLatin1String("security")) return std::nullopt;
    // The context is simply the newest entry of the symbol cache. Its key is the text on the pill,
    // and its summary supplies the detail.
    const auto newest = mru_.newest();
    if (!newest) return std::nullopt;
    // Empty parts are left out before joining, so a missing name or exchange leaves no stray dot.
    QStringList parts;
    const QString name = newest->second.name();
    if (!name.isEmpty()) parts << name;
    const QString exchange = _exchange_name(newest->second);
    if (!exchange.isEmpty()) parts << exchange;
    return Pill{newest->first, parts.join(DOT)};
}

QString HomePanel::_exchange_name(const SecuritySummary& summary) const
{
    const QString code = summary.exchange();
    if (code.isEmpty()) return {};
    const Json* meta = api().meta();
    // The code itself stands in for the name when there is no metadata, when no market has this
    // code, or when the market that has it carries no name.
    if (!meta) return code;
    for (const Json& market : wire::list(*meta, "markets")) {
        if (wire::text(market, "exchange") != code) continue;
        const QString text = wire::text_or_empty(market, "exchange_name");
        return text.isEmpty() ? code : text;
    }
    return code;
}

std::optional<QString> HomePanel::_context_symbol() const
{
    // Goes through the pill, so commands open on exactly the symbol the header shows, and on a
    // page without a company context there is none.
    const std::optional<Pill> pill = _context_chip(_destination());
    if (!pill) return std::nullopt;
    return pill->symbol;
}

// ---- selection ----------------------------------------------------------------------------

void HomePanel::_apply_selection()
{
    if (_nav.isEmpty()) return;
    // A rebuild can leave fewer rows than before, so an old index is pulled back into range: 12
    // becomes 8 when nine rows remain.
    _selected = std::clamp(_selected, 0, static_cast<int>(_nav.size()) - 1);
    for (int i = 0; i < _nav.size(); ++i) {
        MenuRowWidget* widget = _nav[i].second;
        widget->set_selected(i == _selected);
        widget->set_open(_is_open(widget->row));
    }
    // Keeps a selection moved by keyboard in view, scrolling only when the row is not fully
    // visible.
    scroll_->ensureWidgetVisible(_nav[_selected].second, 0, 0);
}

void HomePanel::_select(int index)
{
    if (_nav.isEmpty()) return;
    _selected = std::clamp(index, 0, static_cast<int>(_nav.size()) - 1);
    _apply_selection();
}

void HomePanel::_move(int step)
{
    if (_nav.isEmpty()) return;
    const int current = std::clamp(_selected, 0, static_cast<int>(_nav.size()) - 1);
    const int column = _nav[current].first;
    // _nav lists the columns one after the other, so index plus step would run from the foot of
    // the first column into the second. Stepping within the indices of one column makes the
    // movement stop at its ends.
    QList<int> same;
    for (int i = 0; i < _nav.size(); ++i)
        if (_nav[i].first == column) same << i;
    const int at = static_cast<int>(same.indexOf(current));
    const int target = std::clamp(at + step, 0, static_cast<int>(same.size()) - 1);
    _select(same[target]);
}

void HomePanel::_jump_column(int step)
{
    if (_nav.isEmpty()) return;
    const int current = std::clamp(_selected, 0, static_cast<int>(_nav.size()) - 1);
    const int column = _nav[current].first;
    QList<int> own;
    QList<int> other;
    for (int i = 0; i < _nav.size(); ++i) {
        if (_nav[i].first == column) own << i;
        if (_nav[i].first == column + step) other << i;
    }
    // There is no column on that side, as at the outer edges and always in the narrow layout, so
    // the selection stays where it is.
    if (other.isEmpty()) return;
    const int at = static_cast<int>(own.indexOf(current));
    // Lands at the same position in the other column, or on its last row if it is shorter: from
    // position 7 into a column of five rows, the fifth is selected. Drawer rows count as
    // positions, but section labels and gaps do not.
    _select(other[std::min(at, static_cast<int>(other.size()) - 1)]);
}

// ---- picking ------------------------------------------------------------------------------

void HomePanel::_activate(MenuRow row, Qt::KeyboardModifiers modifiers)
{
    // The row may no longer be on screen, in which case the selection stays put and the row is
    // still acted on.
    const int index = _index_of(row);
    if (index >= 0) _select(index);

    // A group has no command and no page of its own, so picking it only names it on the status
    // line.
    if (row.kind == RowKind::group) {
        show_status(t(QStringLiteral("{label} \u2014 a group of functions")).replace(QLatin1String("{label}"), row.label));
        return;
    }
    if (row.kind == RowKind::more || row.kind == RowKind::destination) {
        // A "more" row opens its destination's page without a test of its live flag, while a
        // destination that isn't live only reports that it awaits data.
        if (row.kind == RowKind::destination && !row.live) {
            _awaiting(row);
        } else if (row.destination) {
            _open_page(row.destination->key);
        }
        return;
    }
    // What remains are function rows. A row without an entry has no command to build, so this test
    // has to come before the entry is used.
    if (!row.entry || !row.live) {
        _awaiting(row);
        return;
    }
    // With no context an empty string is passed for the symbol. An empty command in return is
    // treated like a row that awaits data, so no signal carries an empty command.
    const QString command = row.entry->command_for(registry_, _context_symbol().value_or(QString()));
    if (command.isEmpty()) {
        _awaiting(row);
        return;
    }
    if (modifiers & Qt::ControlModifier)
        emit command_requested_new(command);
    else
        emit replace_requested(command);
}

void HomePanel::_awaiting(const MenuRow& row)
{
    show_status(t(QStringLiteral("{label} \u2014 awaiting data")).replace(QLatin1String("{label}"), row.label));
}

void HomePanel::_open_page(const QString& key)
{
    _page = key;
    _open.reset();
    _selected = 0;
    _cancel_digits();
    chip_->forget();
    show_status(QString());
    // The arguments follow the page, so a later refresh() works out the same page again instead of
    // going back to the one first opened.
    args_ = QStringList{key};
    _rebuild();
    emit title_changed(display_title());
}

void HomePanel::_go_home()
{
    // On the main menu this does nothing, so Escape there neither rebuilds nor moves the
    // selection.
    if (_page.isEmpty()) return;
    _page.clear();
    _open.reset();
    _selected = 0;
    _cancel_digits();
    chip_->forget();
    show_status(QString());
    args_.clear();
    _rebuild();
    emit title_changed(display_title());
}

void HomePanel::_toggle(MenuRow row)
{
    if (row.kind != RowKind::destination || !row.live || !row.destination) return;
    const QString key = row.destination->key;
    // One key is stored, not a set, so opening a drawer closes the one that was open.
    if (_open == key)
        _open.reset();
    else
        _open = key;
    _rebuild();
    // Drawer rows coming or going shift the indices below them, so the toggled row is looked up
    // again and selected. The rebuild has already applied the old index, which is why the
    // selection is applied once more.
    for (int i = 0; i < _nav.size(); ++i) {
        const MenuRow& candidate = _nav[i].second->row;
        if (candidate.kind == RowKind::destination && candidate.destination == row.destination) {
            _selected = i;
            break;
        }
    }
    _apply_selection();
}

// ---- keyboard -----------------------------------------------------------------------------

void HomePanel::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    // Only the ten ASCII digits count, because the string is later compared with numbers written
    // that way. They are handled before _cancel_digits(), which would throw away the digits typed
    // so far.
    if (text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9')) {
        _push_digit(text);
        event->accept();
        return;
    }
    // Any other key gives up a half-typed number. That includes Enter, which then acts on the
    // selected row and not on the number.
    _cancel_digits();

    const std::optional<MenuRow> current = _current_row();
    switch (event->key()) {
    case Qt::Key_Up:
        _move(-1);
        event->accept();
        return;
    case Qt::Key_Down:
        _move(1);
        event->accept();
        return;
    case Qt::Key_Left:
        // Left first closes an open drawer and only otherwise changes column; Right does the
        // reverse, opening a closed one first. A second press is needed to move on.
        if (current && current->kind == RowKind::destination && _is_open(*current))
            _toggle(*current);
        else
            _jump_column(-1);
        event->accept();
        return;
    case Qt::Key_Right:
        if (current && current->kind == RowKind::destination && current->live && !_is_open(*current))
            _toggle(*current);
        else
            _jump_column(1);
        event->accept();
        return;
    case Qt::Key_Space:
        // _toggle() ignores rows other than live destinations, so the key has no effect elsewhere.
        if (current) _toggle(*current);
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current) _activate(*current, event->modifiers());
        event->accept();
        return;
    case Qt::Key_Escape:
        _go_home();
        event->accept();
        return;
    default:
        break;
    }
    // Tested by its text and not its key code, since the key that types a slash differs between
    // keyboard layouts.
    if (text == QLatin1String("/")) {
        _begin_chip_edit();
        event->accept();
        return;
    }
    Panel::keyPressEvent(event);
}

std::optional<MenuRow> HomePanel::_current_row() const
{
    if (_nav.isEmpty()) return std::nullopt;
    // Returned as a copy, so it stays valid when the handler that receives it rebuilds the rows.
    return _nav[std::clamp(_selected, 0, static_cast<int>(_nav.size()) - 1)].second->row;
}

bool HomePanel::_is_open(const MenuRow& row) const
{
    return row.kind == RowKind::destination && row.destination && _open && row.destination->key == *_open;
}

QList<int> HomePanel::_numbers() const
{
    // Collected from the rows on screen, an open drawer's included, so opening a drawer can change
    // whether a digit has to wait for another.
    QList<int> numbers;
    for (const auto& [column, widget] : _nav)
        if (widget->row.number) numbers << *widget->row.number;
    return numbers;
}

int HomePanel::_index_of(const MenuRow& row) const
{
    for (int i = 0; i < _nav.size(); ++i)
        if (same_row(_nav[i].second->row, row)) return i;
    return -1;
}

// ---- typed numbers ---------------------------------------------------------------------

void HomePanel::_cancel_digits()
{
    // With nothing pending the status line is left alone; otherwise each key press would wipe a
    // message that has nothing to do with numbers.
    if (_digits.isEmpty()) return;
    _digits.clear();
    _digit_timer.stop();
    show_status(QString());
}

void HomePanel::_push_digit(const QString& digit)
{
    _digits += digit;
    const int wanted = _digits.toInt();
    bool longer = false;
    for (int number : _numbers()) {
        // Waits only if a longer number could still be meant. With rows 1 to 12, a typed 1 waits
        // because 10, 11 and 12 begin with it, while a 2 opens its row at once; 1 followed by 2
        // opens row 12 without delay.
        if (number != wanted && QString::number(number).startsWith(_digits)) {
            longer = true;
            break;
        }
    }
    if (!longer) {
        _digit_timer.stop();
        _flush_digits();
        return;
    }
    // start() restarts a timer already running, so each digit gets the full interval.
    _digit_timer.start();
    show_status(_digits + QStringLiteral("\u2026"));
}

bool HomePanel::take_number(const QString& digits)
{
    // Digits already typed are discarded, not joined with the new ones. The number is complete, so
    // it is acted on without the wait, and the result is true even when no row has it, since the
    // status line then says so.
    _cancel_digits();
    _digits = digits;
    _flush_digits();
    return true;
}

void HomePanel::_flush_digits()
{
    if (_digits.isEmpty()) return;
    const QString typed = _digits;
    // Emptied before the row is activated: the _cancel_digits() calls made on a page change then
    // find nothing pending.
    _digits.clear();
    _digit_timer.stop();
    // Cleared first, so that a message written by _activate() or the failure below stays visible.
    show_status(QString());
    // Digits too long for an int read as 0, so the failure message then names 0.
    const int wanted = typed.toInt();
    for (const auto& [column, widget] : _nav) {
        if (widget->row.number == wanted) {
            _activate(widget->row);
            // Returns straight away because the activation may have rebuilt _nav, the list this
            // loop is walking.
            return;
        }
    }
    show_status(t(QStringLiteral("no row {number} on this page")).replace(QLatin1String("{number}"), QString::number(wanted)),
                true);
}

void HomePanel::resizeEvent(QResizeEvent* event)
{
    Panel::resizeEvent(event);
    _sized = true;
    // A build put off for want of a size happens now and reads the new width itself, so the
    // breakpoint check below is not needed.
    if (_build_pending) {
        _rebuild();
        return;
    }
    if (!_narrow) return;  // nothing built yet: the first refresh builds
    const bool narrow = width() > 0 && width() < NARROW_BREAKPOINT;
    // Rows place their own cells at any width. Only crossing the breakpoint changes the number of
    // columns and what the header holds, so other resizes keep the widgets.
    if (narrow != *_narrow) _rebuild();
}

}  // namespace functions::shell
