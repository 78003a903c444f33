#include "widgets/panel_frame.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

#include "widgets/blocks.h"
#include "widgets/look.h"
#include "widgets/rail_scroll.h"

#include <algorithm>
#include <vector>

namespace {

// The status line's stretch in its toolbar. A box layout sizes an item with a stretch from
// its minimum, not its text: the status then gives way before any control shrinks, and
// takes (and elides into) whatever they leave. Far above the stretch before it, so that the
// spare width goes to the status (whose text is right-aligned), not to the empty stretch.
constexpr int STATUS_STRETCH = 1000;

// Below this, the status line starts a row of its own when the toolbar wraps.
constexpr int MIN_STATUS_ROOM = 120;

// A toolbar row that wraps: one row, as a horizontal box lays it out, where its controls fit
// side by side at their minimum widths; otherwise the controls flow onto further rows, each
// at its own preferred width (never under its minimum), and the status line takes what the
// last row leaves. Its minimum width is then its widest control's, so a toolbar never holds
// its dock wider than that.
class ToolbarRow : public QHBoxLayout {
public:
    explicit ToolbarRow(int gap = 4)
    {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(gap);
    }

    QSize minimumSize() const override
    {
        const QSize one_row = QHBoxLayout::minimumSize();
        int widest = 0;
        for (int i = 0; i < count(); ++i) {
            QLayoutItem* item = itemAt(i);
            if (item && !item->isEmpty() && !item->spacerItem()) widest = std::max(widest, item->minimumSize().width());
        }
        const QMargins m = contentsMargins();
        return {std::min(one_row.width(), widest + m.left() + m.right()), one_row.height()};
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return flow(QRect(0, 0, width, 0), false); }
    int minimumHeightForWidth(int width) const override { return heightForWidth(width); }

    void setGeometry(const QRect& rect) override
    {
        if (fits_one_row(rect.width())) {
            QHBoxLayout::setGeometry(rect);
            return;
        }
        QLayout::setGeometry(rect);
        flow(rect, true);
    }

private:
    bool fits_one_row(int width) const
    {
        return width >= QHBoxLayout::minimumSize().width();
    }

    // Lays the items out in rows within `rect` (when `apply`); answers the height used.
    int flow(const QRect& rect, bool apply) const
    {
        const QMargins m = contentsMargins();
        const QRect room = rect.marginsRemoved(m);
        if (fits_one_row(rect.width())) return QHBoxLayout::sizeHint().height();
        const int gap = std::max(0, spacing());
        int x = room.left();
        int y = room.top();
        int row_height = 0;
        QList<std::pair<QLayoutItem*, QRect>> placed;
        QLayoutItem* status = nullptr;
        for (int i = 0; i < count(); ++i) {
            QLayoutItem* item = itemAt(i);
            if (!item || item->isEmpty() || item->spacerItem()) continue;
            if (stretch(i) >= STATUS_STRETCH) {
                status = item;
                continue;
            }
            const int width = std::clamp(item->sizeHint().width(), item->minimumSize().width(),
                                         std::max(item->minimumSize().width(), room.width()));
            const int height = item->sizeHint().height();
            if (x > room.left() && x + width > room.right() + 1) {
                x = room.left();
                y += row_height + gap;
                row_height = 0;
            }
            placed.append({item, QRect(x, y, width, height)});
            x += width + gap;
            row_height = std::max(row_height, height);
        }
        if (status) {
            const int height = status->sizeHint().height();
            if (room.right() + 1 - x < MIN_STATUS_ROOM && x > room.left()) {
                x = room.left();
                y += row_height + gap;
                row_height = 0;
            }
            placed.append({status, QRect(x, y, std::max(0, room.right() + 1 - x), height)});
            row_height = std::max(row_height, height);
        }
        if (apply) {
            for (const auto& [item, r] : placed) item->setGeometry(r);
        }
        return y + row_height - room.top() + m.top() + m.bottom();
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------

BodyRow::BodyRow()
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(16);
}

void BodyRow::fold_below(int width, const QList<int>& stretches)
{
    width = std::max(0, width);
    if (width == fold_width_ && stretches == fold_stretches_) return;
    fold_width_ = width;
    fold_stretches_ = stretches;
    if (folded_ && fold_width_ == 0) set_folded(false);
    invalidate();
}

void BodyRow::set_folded(bool folded)
{
    if (folded == folded_) return;
    if (folded) {
        row_stretches_.clear();
        for (int i = 0; i < count(); ++i) row_stretches_ << stretch(i);
        for (int i = 0; i < count() && i < fold_stretches_.size(); ++i) setStretch(i, fold_stretches_[i]);
        // Stacked, a rail has the whole width.
        for (QWidget* rail : rails_) rail->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        for (int i = 0; i < count() && i < row_stretches_.size(); ++i) setStretch(i, row_stretches_[i]);
    }
    folded_ = folded;
    setDirection(folded ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

QSize BodyRow::minimumSize() const
{
    const QSize own = QHBoxLayout::minimumSize();
    if (fold_width_ == 0 || folded_) return own;
    // Side by side it can always fold: its narrowest form is the stacked one.
    int widest = 0;
    for (int i = 0; i < count(); ++i) {
        QLayoutItem* item = itemAt(i);
        if (item && !item->isEmpty()) widest = std::max(widest, item->minimumSize().width());
    }
    const QMargins m = contentsMargins();
    return {std::min(own.width(), widest + m.left() + m.right()), own.height()};
}

void BodyRow::setGeometry(const QRect& rect)
{
    if (fold_width_ > 0) {
        // Never side by side in less than the blocks' minimum widths together.
        int side_by_side = 0;
        int shown = 0;
        for (int i = 0; i < count(); ++i) {
            QLayoutItem* item = itemAt(i);
            if (!item || item->isEmpty()) continue;
            side_by_side += item->minimumSize().width();
            ++shown;
        }
        side_by_side += std::max(0, spacing()) * std::max(0, shown - 1);
        set_folded(rect.width() < std::max(fold_width_, side_by_side));
    }
    if (folded_) {
        QHBoxLayout::setGeometry(rect);
        return;
    }
    // The rails' widths are decided here, before the box lays the row out: each rail is
    // capped through its maximum width, which the box then honours like any other.
    std::vector<QWidget*> rails;
    bool growing_board = false;
    int shown = 0;
    for (int i = 0; i < count(); ++i) {
        QLayoutItem* item = itemAt(i);
        if (!item || item->isEmpty()) continue;
        ++shown;
        if (item->widget() && rails_.contains(item->widget()))
            rails.push_back(item->widget());
        else if (stretch(i) > 0 || (item->expandingDirections() & Qt::Horizontal))
            growing_board = true;
    }
    if (!rails.empty()) {
        std::vector<int> natural;
        int wanted = 0;
        for (QWidget* rail : rails) {
            natural.push_back(std::max(0, rail->sizeHint().width()));
            wanted += natural.back();
        }
        // A board that takes the slack keeps at least half of the row; a board at its hugged
        // width leaves the rest to the rails.
        const int gaps = std::max(0, spacing()) * std::max(0, shown - 1);
        const int room = growing_board ? std::max(0, rect.width() - gaps - (rect.width() + 1) / 2) : wanted;
        for (std::size_t i = 0; i < rails.size(); ++i) {
            const int cap = wanted <= room || wanted == 0 ? natural[i]
                                                          : int(qint64(room) * natural[i] / wanted);
            rails[i]->setMaximumWidth(std::max(0, cap));
        }
    }
    QHBoxLayout::setGeometry(rect);
}

void BodyRow::add_rail(QWidget* rail)
{
    rails_.push_back(rail);
    addWidget(rail, 0);
}

// ---------------------------------------------------------------------------------------

StatRibbon* PanelFrame::ribbon()
{
    if (!ribbon_ && outer) {
        ribbon_ = new StatRibbon(panel);
        // Directly under the toolbar row.
        outer->insertWidget(std::max(0, outer->indexOf(toolbar)) + 1, ribbon_);
    }
    return ribbon_;
}

void PanelFrame::set_stats(const StatItems& items)
{
    if (StatRibbon* r = ribbon()) r->set_items(items);
}

QHBoxLayout* PanelFrame::body() { return body_row(); }

BodyRow* PanelFrame::body_row()
{
    if (!body_) {
        body_ = new BodyRow;
        // In the panel at once (end_panel moves it under everything added meanwhile), so that
        // the boards and rails become the panel's children before anything styles them; a
        // body first used after end_panel gets its place under everything so far.
        if (outer) outer->addLayout(body_, 1);
    }
    return body_;
}

void PanelFrame::add_board(QWidget* widget, int stretch)
{
    if (stretch == 0)
        body()->addWidget(widget, 0, Qt::AlignLeft);
    else
        body()->addWidget(widget, stretch);
}

void PanelFrame::add_side(QWidget* widget, int stretch)
{
    body()->addWidget(widget, stretch);
}

RailScroll* PanelFrame::add_rail(QWidget* widget)
{
    RailScroll* rail = rail_around(widget, panel);
    body_row()->add_rail(rail);
    return rail;
}

void PanelFrame::fold_below(int width, const QList<int>& stretches) { body_row()->fold_below(width, stretches); }

RailScroll* PanelFrame::add_rail_area()
{
    auto* rail = new RailScroll(true, panel);
    body_row()->add_rail(rail);
    return rail;
}

namespace {

std::tuple<QVBoxLayout*, QHBoxLayout*, QLabel*> build_toolbar(QWidget* panel, const QString& title_text)
{
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(8, 6, 8, 6);
    outer->setSpacing(4);
    auto* toolbar = new ToolbarRow;
    // The title may name a security from the server: plain text, and elided rather than
    // setting a floor under the dock's width.
    auto* title = new ElidedLabel(title_text, panel);
    title->setObjectName(QStringLiteral("panelTitle"));
    // In the panel from the start, so that every control added to the row becomes the
    // panel's child at once, before anything styles it; end_toolbar puts the row first.
    outer->addLayout(toolbar);
    toolbar->addWidget(title);
    toolbar->addSpacing(12);
    return {outer, toolbar, title};
}

}  // namespace

PanelFrame begin_panel(QWidget* panel, const QString& title)
{
    PanelFrame frame;
    frame.panel = panel;
    std::tie(frame.outer, frame.toolbar, frame.title) = build_toolbar(panel, title);
    return frame;
}

namespace {

// Moves a layout already in `outer` to `index` (appended when -1): its widgets stay where
// they are, children of the same panel.
void place_layout(QVBoxLayout* outer, QLayout* layout, int index, int stretch = 0)
{
    if (outer->indexOf(layout) >= 0) {
        outer->removeItem(layout);
        layout->setParent(nullptr);
    }
    outer->insertLayout(index, layout, stretch);
}

}  // namespace

ElidedLabel* end_toolbar(QVBoxLayout* outer, QHBoxLayout* toolbar)
{
    toolbar->addStretch(1);
    ElidedLabel* status = status_label(outer->parentWidget());
    toolbar->addWidget(status, STATUS_STRETCH);
    place_layout(outer, toolbar, 0);
    return status;
}

ElidedLabel* end_panel(PanelFrame& frame, const std::optional<QString>& footnote)
{
    if (frame.closed_) return frame.status;
    frame.status = end_toolbar(frame.outer, frame.toolbar);
    frame.closed_ = true;
    if (frame.body_) place_layout(frame.outer, frame.body_, -1, 1);
    if (footnote) {
        frame.footnote = footnote_strip(*footnote, frame.panel);
        frame.outer->addWidget(frame.footnote);
    }
    return frame.status;
}

std::tuple<QVBoxLayout*, QHBoxLayout*, QLabel*> begin_toolbar(QWidget* panel, const QString& title)
{
    return build_toolbar(panel, title);
}

QHBoxLayout* wrapping_row(int spacing) { return new ToolbarRow(spacing); }

QLabel* toolbar_caption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("toolbarCaption"));
    return label;
}

QPushButton* reload_button()
{
    auto* button = new QPushButton(QStringLiteral("reload"));
    button->setObjectName(QStringLiteral("reload_button"));
    button->setMinimumWidth(button->sizeHint().width());
    return button;
}

ElidedLabel* status_label() { return status_label(nullptr); }

ElidedLabel* status_label(QWidget* parent)
{
    auto* label = new ElidedLabel(parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    set_tone(label, TONE_CAPTION);
    return label;
}

// ---------------------------------------------------------------------------------------

ElidedButton::ElidedButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    // A push button's default policy never shrinks below its label; this one elides instead.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedButton::setToolTip(const QString& text)
{
    own_tooltip_ = !text.isEmpty();
    QPushButton::setToolTip(text);
}

void ElidedButton::set_keeps_text(bool keep, int floor)
{
    keeps_text_ = keep;
    floor_ = floor;
    updateGeometry();
}

QSize ElidedButton::sizeHint() const
{
    QSize size = QPushButton::sizeHint();
    if (keeps_text_) size.setWidth(std::max(size.width(), floor_));
    return size;
}

QSize ElidedButton::minimumSizeHint() const
{
    // The whole label (a push button's own hint is its label's), never less than the floor.
    return keeps_text_ ? sizeHint() : QPushButton::minimumSizeHint();
}

QString ElidedButton::shown_text() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    return fontMetrics().elidedText(text(), Qt::ElideRight, qMax(0, room.width()));
}

void ElidedButton::paintEvent(QPaintEvent*)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString shown = shown_text();
    if (!own_tooltip_) {
        const QString automatic = shown == text() ? QString() : text();
        if (toolTip() != automatic) QPushButton::setToolTip(automatic);
    }
    option.text = shown;
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_PushButton, option);
}

std::pair<QButtonGroup*, QList<ElidedButton*>> make_button_group(QWidget* parent, const QStringList& labels,
                                                                 const ButtonGroupOptions& options)
{
    auto* group = new QButtonGroup(parent);
    group->setExclusive(options.exclusive);
    QList<ElidedButton*> buttons;
    for (const QString& label : labels) {
        auto* button = new ElidedButton(label, parent);
        button->setCheckable(true);
        set_look(button, LOOK_TOOL);
        if (options.width)
            button->setFixedWidth(*options.width);
        else if (options.keep_text)
            button->set_keeps_text(true);  // its minimum is its label, and at least the floor
        else
            button->setMinimumWidth(MIN_TOOL_BUTTON_WIDTH);
        if (options.checked && *options.checked == label) button->setChecked(true);
        group->addButton(button);
        buttons.append(button);
    }
    return {group, buttons};
}

void uncheck_group(QButtonGroup* group)
{
    if (!group) return;
    QAbstractButton* checked = group->checkedButton();
    if (!checked) return;
    const bool exclusive = group->exclusive();
    group->setExclusive(false);
    checked->setChecked(false);
    group->setExclusive(exclusive);
}
