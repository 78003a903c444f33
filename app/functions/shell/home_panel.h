#pragma once
// HOME: the terminal's main menu. The fixed tree of destinations (command/menu_tree.h) drawn
// as a numbered directory in one or two columns, each destination opening a page of numbered
// groups and function entries. Everything on screen is derived from the tree, the live
// registry and the newest entry of the symbol cache when it is drawn; the panel sends no
// request of its own, except the symbol resolution when the user sets a page's context by
// hand (home_chip_editor.h).
//
// A pick emits the entry's command text, which the shell runs like typed text: a plain pick
// on replace_requested (in this dock), a pick with Ctrl held on command_requested_new (a new
// dock). The page on screen is held in the panel's args ("HOME EQUITIES"), so layouts,
// workspaces and Back bring it back.
//
// Every change of state (page, drawer, editor, layout, refresh) rebuilds the header and the
// columns from scratch; row widgets are never patched in place beyond their state
// properties.
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QPair>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

#include "shell/command/menu_tree.h"
#include "shell/panels/panel.h"
#include "widgets/table_view.h"

class MruCache;
class QHBoxLayout;
class QLayout;
class QScrollArea;
class QVBoxLayout;
class SymbolResolver;

class HomePanelTest;

namespace functions::shell {
class HomeChipEditor;

// A text label that reports a left-button release over it (breadcrumb, HELP button, pill).
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(const QString& text = {}, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// One painted menu row: number, mnemonic, label, arrow, and the hint at the right end. The
// row draws its five cells itself (no label widget per cell), so a page of rows is styled,
// laid out and painted as one widget per row. A cell cut for room is drawn elided and shows
// its whole text as the tooltip.
class MenuRowWidget : public QFrame {
    Q_OBJECT
public:
    enum class Cell { number, mnemonic, text, arrow, hint };

    explicit MenuRowWidget(const menu_tree::MenuRow& row, bool drawer = false,
                           QWidget* parent = nullptr);

    const menu_tree::MenuRow row;
    const bool has_arrow;

    // A cell's whole text; the text as drawn at the current width; where it is drawn; its
    // colour.
    QString cell_text(Cell cell) const;
    QString shown_text(Cell cell) const;
    QRect cell_rect(Cell cell) const;
    QColor cell_colour(Cell cell) const;

    void set_selected(bool selected);
    // Only a row with an arrow can be open; the arrow follows.
    void set_open(bool open);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void activated(Qt::KeyboardModifiers modifiers);
    void toggled();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct CellLook {
        QString text;
        QColor colour;
        QFont font;
        Qt::Alignment alignment;
        int inset = 0;          // room left free before the text, pixels
        int advance = 0;        // the whole text's width, pixels
        // Placed for the current width:
        mutable QRect rect;     // the cell, inset included
        mutable QString shown;  // the text as drawn in `rect`
    };

    QString _label_tone(bool drawer) const;
    void _set_cell(Cell cell, const QString& text, const QString& tone, int pixel_size, int inset,
                   Qt::Alignment alignment, QFont::Weight weight = QFont::Normal);
    // Places the cells in the row's current width (as a box layout of the cells would) and
    // elides the texts that do not fit.
    void _place_cells() const;
    const CellLook& _placed(Cell cell) const;
    int _fixed_width() const;
    void _set_state(const char* name, bool value);
    bool _arrow_hit(int x) const;

    const int left_margin_;
    CellLook cells_[5];
    mutable QSize placed_for_;
};

// A vertical stack of row widgets, section headings and gaps.
class MenuColumn : public QWidget {
    Q_OBJECT
public:
    explicit MenuColumn(QWidget* parent = nullptr);

    // Row widgets in order, drawer rows included.
    QList<MenuRowWidget*> rows;

    // drawers: index of a row in `rows_in` -> the drawer rows unfolded under it.
    void fill(const QList<menu_tree::MenuRow>& rows_in,
              const QHash<int, QList<menu_tree::MenuRow>>& drawers = {});

private:
    QLabel* _section_label(const QString& text);
    QVBoxLayout* layout_ = nullptr;
};

class HomePanel : public Panel {
    Q_OBJECT
    friend class ::HomePanelTest;

public:
    static constexpr const char* FUNCTION = "HOME";
    static constexpr int ROW_HEIGHT = 24;
    static constexpr int DRAWER_ROW_HEIGHT = 22;
    static constexpr int DRAWER_INDENT = 30;
    static constexpr int NUMBER_WIDTH = 30;
    static constexpr int MNEMONIC_WIDTH = 58;
    static constexpr int ARROW_WIDTH = 16;
    static constexpr int FIRST_COLUMN_WIDTH = 550;
    static constexpr int SECTION_GAP = 11;
    static constexpr int CHIP_EDIT_WIDTH = 190;
    static constexpr int ROW_PIXEL_SIZE = 13;
    static constexpr int NUMBER_PIXEL_SIZE = 11;
    static constexpr int SECTION_PIXEL_SIZE = 10;
    static constexpr int HINT_PIXEL_SIZE = 11;
    static constexpr int DIGIT_TIMEOUT_MS = 800;
    static constexpr int NARROW_BREAKPOINT = MAX_BOARD_WIDTH;
    static const QString ARROW_CLOSED;
    static const QString ARROW_OPEN;

    // registry: the process-wide one by default; mru: the shared symbol cache by default;
    // resolver: none builds one over the client and `mru`.
    explicit HomePanel(ApiClient& api, const MnemonicRegistry* registry = nullptr,
                       MruCache* mru = nullptr, SymbolResolver* resolver = nullptr,
                       QWidget* parent = nullptr);
    ~HomePanel() override;

    bool EXPORTS() const override { return false; }

    void refresh() override;
    QString display_title() const override;
    std::optional<QString> export_content() const override { return std::nullopt; }
    void detach() override;
    QLabel* status_label() const override { return status_; }
    // The number typed into the command bar is a row's number on this page, picked as a
    // number typed here would be, without waiting for a further digit.
    bool take_number(const QString& digits) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Drawer {
        int column = 0;
        int index = 0;
        QList<menu_tree::MenuRow> rows;
    };
    struct Pill {
        QString symbol;
        QString detail;
    };

    const menu_tree::Destination* _destination() const;
    menu_tree::Columns _columns() const;

    void _rebuild();
    std::optional<Drawer> _drawers(const menu_tree::Columns& columns) const;
    void _render_columns(const menu_tree::Columns& columns, const std::optional<Drawer>& drawer);
    void _render_header(const menu_tree::Destination* destination);
    void _render_chip_editor();

    void _begin_chip_edit();

    std::optional<Pill> _context_chip(const menu_tree::Destination* destination) const;
    QString _exchange_name(const SecuritySummary& summary) const;
    std::optional<QString> _context_symbol() const;

    void _apply_selection();
    void _select(int index);
    void _move(int step);
    void _jump_column(int step);

    void _activate(menu_tree::MenuRow row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void _awaiting(const menu_tree::MenuRow& row);
    void _open_page(const QString& key);
    void _go_home();
    void _toggle(menu_tree::MenuRow row);

    std::optional<menu_tree::MenuRow> _current_row() const;
    bool _is_open(const menu_tree::MenuRow& row) const;
    QList<int> _numbers() const;
    int _index_of(const menu_tree::MenuRow& row) const;

    void _cancel_digits();
    void _push_digit(const QString& digit);
    void _flush_digits();

    const MnemonicRegistry& registry_;
    MruCache& mru_;
    std::unique_ptr<HomeChipEditor> chip_;  // the context editor in the header

    QString _page;
    std::optional<QString> _open;
    int _selected = 0;
    QString _digits;
    std::optional<bool> _narrow;
    // A panel that has not been given its size yet builds nothing: the build waits for its
    // first resize, so that it happens once, in the layout its width calls for.
    bool _sized = false;
    bool _build_pending = false;
    QList<QPair<int, MenuRowWidget*>> _nav;
    QTimer _digit_timer;

    QFrame* header_ = nullptr;
    QHBoxLayout* header_row_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QHBoxLayout* body_row_ = nullptr;
    QLabel* footnote_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace functions::shell
