#pragma once
// The standard board view and the sweeps that bring every other table of a panel onto the
// same footing.
//
// A hugged table asks for exactly the width of its columns: each column as wide as its title
// and its widest value (header and delegate hints included, raised to a declared min_width),
// near-equal figure columns snapped to one width, no column wider than MAX_COLUMN_WIDTH, and
// the view's preferred width at most max_width (none by default). It never holds its dock
// wider than that: it takes what the layout gives it down to a floor (MIN_TABLE_WIDTH, or the
// columns when they need less). Given less than its columns, the text columns give way first
// (their texts elide, whole in the tooltip) down to TEXT_COLUMN_FLOOR or the column's declared
// fit_floor; figure columns are never cut, and what still does not fit scrolls sideways.
// The measurement follows the model (reset, layout change other than a sort, data change,
// rows inserted or removed) through a 0 ms single-shot timer, so notices that arrive together
// cause one re-hug; hidden rows are measured too, so a filter that hides rows (filter_rows)
// and a sort (a layout change hinted as a vertical sort) keep the widths and measure nothing;
// a resize only shares the width out again among the measured columns, which changes no
// geometry, so the fitting settles after one pass.
//
// Per-view hooks, kept on an object the view owns:
//   hug_columns(view)        the view's immediate re-hug (set by install_hug); call it right
//                            after hiding or showing columns, which emits no model signal
//   hug_group_of(view)       the operation a re-hug runs instead of hugging the view alone
//   set_hug_group(view, op)  replaces it (install_group_hug sets the group pass; a panel may
//                            set its own operation that runs the group pass and then adjusts)
#include <QList>
#include <QSet>
#include <QString>
#include <QTableView>

#include <functional>

class QAbstractItemModel;
class QAbstractItemView;
class QWidget;

inline constexpr int MAX_BOARD_WIDTH = 1100;
// No cap on a board's preferred width: it takes what its dock offers, up to its columns.
inline constexpr int NO_BOARD_CAP = 16777215;
inline constexpr int MAX_COLUMN_WIDTH = 400;
// The narrowest a hugged board becomes before it scrolls sideways (less when its columns are).
inline constexpr int MIN_TABLE_WIDTH = 200;
// The narrowest a text column is cut to (eliding) before the board scrolls.
inline constexpr int TEXT_COLUMN_FLOOR = 64;
inline constexpr int ROW_HEIGHT = 20;
// Rows sampled to find right-aligned columns of a model without column specs.
inline constexpr int ALIGN_SAMPLE_ROWS = 25;
// Largest spread of natural widths inside one snapped group.
inline constexpr int UNIFORM_TOLERANCE = 24;
// View property: a table meant to fill its space, never hugged.
inline constexpr const char* NO_HUG = "terminal_no_hug";
// View properties set once the hug / the middle-click drill is installed.
inline constexpr const char* HUG_INSTALLED = "_terminal_hug_installed";
inline constexpr const char* MIDDLE_INSTALLED = "_terminal_middle_installed";

using HugOperation = std::function<void()>;

// The kit's board view: a QTableView whose preferred width is the hugged width of its
// columns (the view's own hint otherwise), so a layout gives it its columns where it has the
// room and less (down to its minimum) where it has not.
class BoardView : public QTableView {
    Q_OBJECT
public:
    explicit BoardView(QWidget* parent = nullptr);
    QSize sizeHint() const override;
};

struct TableViewOptions {
    // "content" hugs the columns; "stretch" makes every section fill the view (NO_HUG).
    QString size_mode = QStringLiteral("content");
    int max_width = NO_BOARD_CAP;
    // Show the vertical header (a matrix labelled on both axes); its width counts in the hug.
    bool vertical_header = false;
    // Adds the right-click "Export CSV…" entry routed to this panel's export_csv slot.
    QWidget* export_panel = nullptr;
    // The height hint follows the rows (side blocks) instead of the scroll area's default.
    bool fit_height = false;
    // Where the view is to live: a view built in place is styled once, where the hug first
    // measures it, instead of again when it is moved there.
    QWidget* parent = nullptr;
};

// A new board view without parent over `model` (not owned): no grid, stripes or word wrap,
// 20 px rows, whole-row selection, a BoardDelegate, and the hug unless size_mode is
// "stretch". Add it to a layout left-aligned.
//   auto* view = make_table_view(model_, {.export_panel = this});
QTableView* make_table_view(QAbstractItemModel* model, const TableViewOptions& options = {});

// 20 px rows: the vertical header's minimum section size, then its default section size.
void set_row_height(QTableView* view);

// Columns whose cells are right-aligned: from column_specs when the model offers them, else
// the columns in which any of the first 25 rows answers a right TextAlignmentRole.
QSet<int> right_aligned(const QTableView* view);
// The columns a fit never cuts: the right-aligned ones, and those whose first 25 rows hold
// digits and no letters (dates, times, codes of digits set flush left).
QSet<int> figure_columns(const QTableView* view);

// Natural widths of a uniformity set -> snapped widths, in the same order: columns ordered by
// width join a group while within UNIFORM_TOLERANCE of its narrowest, and each group takes
// its widest width. 30, 40, 54, 70 -> 54, 54, 54, 70.
QList<int> cluster(const QList<int>& widths);
// Takes the view's current section widths as its columns' widths: the preferred width is
// then its shown sections, vertical header, frame and (when the rows overflow) vertical
// scroll bar, at most max_width, and its minimum the smaller of that and its floor. Call it
// after setting widths by hand. Changes the view's geometry only when these change.
void pin_width(QTableView* view, int max_width = NO_BOARD_CAP);
// Shows the rows `shown` answers true for and hides the others, touching only the rows whose
// state changes; returns how many are shown. No model signal, so no measure: the widths over
// every row hold. A hugged view's preferred width is pinned again around them (the vertical
// scroll bar may have come or gone).
int filter_rows(QTableView* view, const std::function<bool(int row)>& shown);
// The view's preferred width as the last pin set it (0 before any).
int pinned_width(const QTableView* view);

// One hug pass. A view without a model is left alone.
void hug_table(QTableView* view, int max_width = NO_BOARD_CAP);
// Keeps the view hugged; returns its immediate re-hug (also its hug_columns). Idempotent.
HugOperation install_hug(QTableView* view, int max_width = NO_BOARD_CAP);
// One shared-width pass: each member measured alone, then every column set to the widest
// member's width of that column, then each member pinned once.
void hug_group(const QList<QTableView*>& views, int max_width = NO_BOARD_CAP);
// Keeps several views on one set of column widths; returns the group pass.
HugOperation install_group_hug(const QList<QTableView*>& views, int max_width = NO_BOARD_CAP);
// Shares the view's width out among its measured columns (see above); a view without a hug,
// or one never measured, is left alone. Runs by itself after every resize.
void fit_to_width(QTableView* view);
// The floor under a hugged view's width (MIN_TABLE_WIDTH unless set), kept for its later pins.
void set_min_table_width(QTableView* view, int min_width);

// The view's immediate re-hug; an empty function when the view has no hug installed.
HugOperation hug_columns(const QAbstractItemView* view);
// The operation the view's re-hug runs instead of a lone pass; empty when none.
HugOperation hug_group_of(const QAbstractItemView* view);
// Replaces that operation (an empty function returns the view to lone passes). Does nothing
// on a view without a hug.
void set_hug_group(QAbstractItemView* view, HugOperation operation);

// Lets a hugged board give way in a narrow dock down to `min_width` (set_min_table_width), where
// it scrolls sideways. The panel sweep leaves it alone from then on.
void hug_sideways(QTableView* view, int min_width);

// A new host whose horizontal layout (zero margins) holds the view left-aligned: put the host,
// not the table, into a splitter so the table keeps its hugged width.
QWidget* splitter_host(QTableView* view);

// The hug sweep over every table among the panel's descendants (table models only; NO_HUG
// views and direct children of a splitter are left alone): left alignment in its layout, a
// RuleDelegate unless it has one, 20 px rows, and the hug.
void install_panel_hug(QWidget* panel);
// The middle-click sweep: once per table, a middle press over a row whose model answers a
// command from command_at emits the panel's command_requested_new(command) and is consumed.
void install_panel_middle_click(QWidget* panel);
// Double-click drill: a double-click on a row whose model answers a command from command_at
// emits `host`'s command_requested(command), which replaces the panel in its dock. Once per
// view.
void install_double_click_drill(QAbstractItemView* view, QObject* host);
