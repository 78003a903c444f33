#pragma once
// The panel skeleton and its toolbar: a toolbar row (title, the panel's controls, a stretch,
// the status line), an optional stat ribbon under it, the widgets the panel adds itself, a
// body row (the board on the left, side blocks on the right) and an optional dim footnote.
//
//   PanelFrame frame = begin_panel(this, "WEI");
//   frame.toolbar->addWidget(...);
//   frame.add_board(board);
//   frame.add_side(side, 1);
//   status_ = end_panel(frame, QStringLiteral("double-click a row for DES"));
//   ...
//   frame.set_stats({{"Advancers", 12}, {"Decliners", 3, DOWN_RED}});
//
// Also the flat checkable tool buttons (ElidedButton, make_button_group), whose look is the
// stylesheet's "tool" look (widgets/look.h).
#include <QHBoxLayout>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <optional>
#include <tuple>
#include <utility>

#include "widgets/elided_label.h"
#include "widgets/stat_ribbon.h"

class QButtonGroup;
class QLabel;
class RailScroll;
class QVBoxLayout;

inline constexpr int MIN_TOOL_BUTTON_WIDTH = 44;

// The body row of a panel: a horizontal box that keeps at least half of its width for what
// is not a side rail (the board). When the rails' natural widths would leave the board less,
// the rails give way first and scroll; with room to spare they keep their natural widths.
// A row told to fold (fold_below) stacks its blocks top to bottom, the board first, while it
// is narrower than the width given; its minimum width is then its widest block's minimum.
class BodyRow : public QHBoxLayout {
    Q_OBJECT
public:
    BodyRow();
    void setGeometry(const QRect& rect) override;
    QSize minimumSize() const override;
    // Adds `rail` at stretch 0 as a rail that gives way to the board.
    void add_rail(QWidget* rail);
    // Below `width` the blocks stack, each block then at the stretch given for it here (in
    // the order they were added; a block not named keeps its own). 0: never folds. Setting
    // the values it already has changes nothing.
    void fold_below(int width, const QList<int>& stretches = {});
    bool folded() const { return folded_; }

private:
    void set_folded(bool folded);

    QList<QWidget*> rails_;
    int fold_width_ = 0;
    QList<int> fold_stretches_;
    QList<int> row_stretches_;
    bool folded_ = false;
};

// A panel's whole layout. Movable, not copyable: the ribbon and the body are built on first
// use and must exist once.
class PanelFrame {
public:
    PanelFrame() = default;
    PanelFrame(const PanelFrame&) = delete;
    PanelFrame& operator=(const PanelFrame&) = delete;
    PanelFrame(PanelFrame&&) noexcept = default;
    PanelFrame& operator=(PanelFrame&&) noexcept = default;

    QWidget* panel = nullptr;
    QVBoxLayout* outer = nullptr;
    QHBoxLayout* toolbar = nullptr;
    QLabel* title = nullptr;
    // None until end_panel.
    ElidedLabel* status = nullptr;
    // None unless end_panel was given a footnote.
    QLabel* footnote = nullptr;

    // The stat ribbon, built on first use directly under the toolbar row.
    StatRibbon* ribbon();
    // Whether the ribbon was built.
    bool has_ribbon() const { return ribbon_ != nullptr; }
    // Fills the ribbon, building it on first use.
    void set_stats(const StatItems& items);
    // The body row (spacing 16, a BodyRow), built on first use; end_panel places it.
    QHBoxLayout* body();
    bool has_body() const { return body_ != nullptr; }
    // The main board: with stretch 0 left-aligned at its hugged width; with a non-zero
    // stretch (mostly-chart boards) with that stretch and no alignment.
    void add_board(QWidget* widget, int stretch = 0);
    // A side block after the board; the side blocks take the slack.
    void add_side(QWidget* widget, int stretch = 1);
    // A side rail after the board: the widget at its natural width inside a rail's scroll
    // area (rail_around), which gives way (and scrolls) before the board drops under half
    // of the body's width. Returns the area.
    RailScroll* add_rail(QWidget* widget);
    // Below `width` the body stacks its blocks top to bottom instead (BodyRow::fold_below).
    void fold_below(int width, const QList<int>& stretches = {});
    // An empty rail area, placed as add_rail places one. Build the rail inside it (the
    // area's viewport as its parent) and hand it over with RailScroll::set_content: the rail
    // is then styled once, where it lives, rather than again when it is moved there.
    RailScroll* add_rail_area();

    // Whether end_panel has placed the toolbar row.
    bool closed() const { return closed_; }

private:
    friend ElidedLabel* end_panel(PanelFrame& frame, const std::optional<QString>& footnote);

    BodyRow* body_row();

    StatRibbon* ribbon_ = nullptr;
    BodyRow* body_ = nullptr;
    bool closed_ = false;
};

// Installs the panel's outer layout (margins 8, 6, 8, 6, spacing 4) and builds the toolbar row
// with the title ("panelTitle": bold, ACCENT) and 12 px of space; the row is placed by
// end_panel.
PanelFrame begin_panel(QWidget* panel, const QString& title);
// Closes the toolbar (stretch, status label that gives way first), puts it at the top, places the body row with
// stretch 1 and, when given (an empty text too), a footnote strip. Returns the status label.
ElidedLabel* end_panel(PanelFrame& frame, const std::optional<QString>& footnote = std::nullopt);

// begin_panel without the frame, for panels that lay out the rest themselves.
std::tuple<QVBoxLayout*, QHBoxLayout*, QLabel*> begin_toolbar(QWidget* panel, const QString& title);
// Closes the toolbar row as end_panel does (stretch, status label, placed at the top).
ElidedLabel* end_toolbar(QVBoxLayout* outer, QHBoxLayout* toolbar);

// A row of controls that wraps as the toolbar row does: side by side where they fit at their
// minimum widths, else flowing onto further rows; its minimum width is its widest control's.
// Put a caption and its control in one widget to keep them on one row.
QHBoxLayout* wrapping_row(int spacing = 4);

// A caption in front of a toolbar's choice list ("range", "market"), dimmed.
QLabel* toolbar_caption(const QString& text);

// The toolbar's "reload" button, never narrower than its label. With a panel (anything with
// a reload()), a click reloads it; without one the caller connects the click.
QPushButton* reload_button();
template <typename Reloads>
QPushButton* reload_button(Reloads* panel)
{
    QPushButton* button = reload_button();
    QObject::connect(button, &QPushButton::clicked, panel, [panel] { panel->reload(); });
    return button;
}

// A new status line: an empty ElidedLabel in CAPTION that never widens its panel. The
// toolbar's closing (end_panel, end_toolbar) places it so that it gives way before any
// control of the row shrinks: it takes, and elides into, whatever the controls leave.
// Inside a Panel subclass write ::status_label(), since Panel has a member of that name.
ElidedLabel* status_label();
// The same, made in `parent`.
ElidedLabel* status_label(QWidget* parent);

// A push button whose label elides at the right when the button is narrower than the label;
// the whole label is then its tooltip, unless the caller set a tooltip of its own.
class ElidedButton : public QPushButton {
    Q_OBJECT
public:
    explicit ElidedButton(const QString& text, QWidget* parent = nullptr);

    // A non-empty text becomes the caller's tooltip and stops the automatic one; an empty
    // text clears it and restores the automatic one. Hides QWidget::setToolTip: call it on
    // an ElidedButton.
    void setToolTip(const QString& text);
    bool has_own_tooltip() const { return own_tooltip_; }
    // The label as drawn at the current width.
    QString shown_text() const;

    // Whether the button keeps its whole label: its minimum width is then the label's,
    // and at least `floor`, so a crowded row never elides it.
    void set_keeps_text(bool keep, int floor = MIN_TOOL_BUTTON_WIDTH);
    bool keeps_text() const { return keeps_text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool own_tooltip_ = false;
    bool keeps_text_ = false;
    int floor_ = MIN_TOOL_BUTTON_WIDTH;
};

struct ButtonGroupOptions {
    // The label of the button to check; none (or a label not present) checks nothing.
    std::optional<QString> checked = std::nullopt;
    // A fixed width; none: as wide as the label wants, squeezable to MIN_TOOL_BUTTON_WIDTH.
    std::optional<int> width = std::nullopt;
    bool exclusive = true;
    // Buttons never shrink below their label (ElidedButton::set_keeps_text); without a
    // fixed width only.
    bool keep_text = false;
};

// A button group owned by `parent` and one checkable ElidedButton (the "tool" look) per
// label, in order. The caller places the buttons and connects the group's click signal.
//   auto [group, buttons] = make_button_group(this, {"1M", "3M", "1Y"}, {.checked = "1Y"});
std::pair<QButtonGroup*, QList<ElidedButton*>> make_button_group(QWidget* parent, const QStringList& labels,
                                                                 const ButtonGroupOptions& options = {});
// Unchecks the group's checked button (briefly lifting exclusivity); nothing when none is.
void uncheck_group(QButtonGroup* group);
