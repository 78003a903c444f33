#include "widgets/table_view.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLayout>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>

#include <algorithm>
#include <numeric>

#include "widgets/board_delegate.h"
#include "widgets/board_model.h"
#include "widgets/export.h"

namespace {

const QString HUG_STATE_NAME = QStringLiteral("_terminal_hug_state");
constexpr const char* DOUBLE_CLICK_INSTALLED = "_terminal_double_click_installed";

// What install_hug keeps on the view: the re-hug, the group hook, the guard, the measured
// widths and the timers and model connections that schedule the passes. Owned by the view.
class HugState : public QObject {
public:
    explicit HugState(QTableView* view) : QObject(view)
    {
        setObjectName(HUG_STATE_NAME);
        timer = new QTimer(view);
        timer->setSingleShot(true);
        timer->setInterval(0);
        fit_timer = new QTimer(view);
        fit_timer->setSingleShot(true);
        fit_timer->setInterval(0);
    }

    // Listens to the view's current model (again, when the view has changed its model).
    void follow_model(QAbstractItemModel* current)
    {
        if (current == model) return;
        for (const QMetaObject::Connection& c : connections) QObject::disconnect(c);
        connections.clear();
        model = current;
        if (!current) return;
        auto schedule = [t = timer] { t->start(); };
        // A sort puts the same rows in another order: the widths measured over them hold.
        auto unless_sorted = [t = timer](const QList<QPersistentModelIndex>&, QAbstractItemModel::LayoutChangeHint hint) {
            if (hint != QAbstractItemModel::VerticalSortHint) t->start();
        };
        connections << connect(current, &QAbstractItemModel::modelReset, timer, schedule)
                    << connect(current, &QAbstractItemModel::layoutChanged, timer, unless_sorted)
                    << connect(current, &QAbstractItemModel::dataChanged, timer, schedule)
                    << connect(current, &QAbstractItemModel::rowsInserted, timer, schedule)
                    << connect(current, &QAbstractItemModel::rowsRemoved, timer, schedule);
    }

    int max_width = NO_BOARD_CAP;
    int floor = MIN_TABLE_WIDTH;
    // The preferred width of the last pin, and the columns' widths it was taken from.
    int preferred = 0;
    QHash<int, int> natural;
    // Whether the last fit left the columns wider than the view.
    bool overflows = false;
    HugOperation rehug;
    HugOperation group;
    bool running = false;
    QTimer* timer = nullptr;
    QTimer* fit_timer = nullptr;
    QPointer<QAbstractItemModel> model;
    QList<QMetaObject::Connection> connections;
};

HugState* hug_state(const QAbstractItemView* view)
{
    if (!view) return nullptr;
    for (QObject* child : view->children()) {
        if (child->objectName() == HUG_STATE_NAME) return dynamic_cast<HugState*>(child);
    }
    return nullptr;
}

// Shares the width out again after every resize of the view or its viewport, and measures
// again when the view is shown or restyled (a delegate set or a style sheet applied since
// the last measure changes what its cells need); never consumes the event. A fit changes
// section widths only, never the view's geometry.
class ResizeHug : public QObject {
public:
    ResizeHug(QTableView* view, QTimer* measure, QTimer* fit) : QObject(view), view_(view), measure_(measure), fit_(fit) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
            if (fit_) fit_->start();
            break;
        case QEvent::Show:
        case QEvent::StyleChange:
        case QEvent::FontChange:
            if (watched == view_ && measure_) measure_->start();
            break;
        default: break;
        }
        return false;
    }

private:
    QPointer<QTableView> view_;
    QPointer<QTimer> measure_;
    QPointer<QTimer> fit_;
};

// The whole text of a cell drawn elided, as its tooltip (a model's own tooltip wins).
class ElidedCellTip : public QObject {
public:
    explicit ElidedCellTip(QTableView* view) : QObject(view), view_(view) {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || !view_ || !view_->model()) return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = view_->indexAt(help->pos());
        if (!index.isValid() || index.data(Qt::ToolTipRole).isValid()) return false;
        const QString text = index.data(Qt::DisplayRole).toString();
        QAbstractItemDelegate* delegate = view_->itemDelegateForIndex(index);
        if (text.isEmpty() || !delegate) return false;
        QStyleOptionViewItem option;
        option.initFrom(view_);
        option.font = view_->font();
        option.fontMetrics = view_->fontMetrics();
        const QRect cell = view_->visualRect(index);
        if (delegate->sizeHint(option, index).width() <= cell.width()) return false;
        QToolTip::showText(help->globalPos(), text, view_->viewport(), cell);
        return true;
    }

private:
    QPointer<QTableView> view_;
};

// Opens the command of the row under a middle press in a new dock.
class MiddleClickDrill : public QObject {
public:
    MiddleClickDrill(QTableView* view, QObject* panel) : QObject(view), view_(view), panel_(panel) {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress || !view_ || !panel_) return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::MiddleButton) return false;
        const QModelIndex index = view_->indexAt(mouse->position().toPoint());
        if (!index.isValid()) return false;
        const QString command = command_of(view_->model(), index.row());
        if (command.isEmpty()) return false;
        return QMetaObject::invokeMethod(panel_, "command_requested_new", Qt::DirectConnection, Q_ARG(QString, command));
    }

private:
    QPointer<QTableView> view_;
    QPointer<QObject> panel_;
};

// Left-aligns `widget` in `layout` or, depth first, in the first child layout holding it.
bool align_left_in(QLayout* layout, QWidget* widget)
{
    if (!layout) return false;
    if (layout->indexOf(widget) >= 0) return layout->setAlignment(widget, Qt::AlignLeft);
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout* child = layout->itemAt(i)->layout(); child && align_left_in(child, widget)) return true;
    }
    return false;
}

int alignment_bits(const QVariant& value)
{
    if (!value.isValid()) return 0;
    bool ok = false;
    const int bits = value.toInt(&ok);
    if (ok) return bits;
    return static_cast<int>(value.value<Qt::Alignment>());
}

void set_section_width(QHeaderView* header, int column, int width)
{
    if (header->sectionResizeMode(column) != QHeaderView::Interactive)
        header->setSectionResizeMode(column, QHeaderView::Interactive);
    if (header->sectionSize(column) != width) header->resizeSection(column, width);
}


// Models up to this many rows are measured cell by cell, exactly as resize-to-contents does.
constexpr int EXACT_MEASURE_ROWS = 64;
// Cells measured per column of a larger model.
constexpr int MEASURED_CANDIDATES = 8;

// The rows a content measurement reads: from the top row in view downwards, then upwards, at
// most the header's resize precision. Hidden rows count: a filter only hides rows, and the
// widths measured over all of them stay valid whichever rows it shows.
QList<int> measured_rows(const QTableView* view)
{
    const QHeaderView* rows = view->verticalHeader();
    const int count = view->model()->rowCount();
    const int precision = rows->resizeContentsPrecision();
    const int limit = precision <= 0 ? count : std::min(count, precision);
    QList<int> out;
    out.reserve(limit);
    const int top = std::clamp(rows->logicalIndexAt(0), 0, std::max(0, count - 1));
    for (int r = top; r < count && out.size() < limit; ++r) out.append(r);
    for (int r = top - 1; r >= 0 && out.size() < limit; --r) out.append(r);
    return out;
}

bool any_row_hidden(const QTableView* view)
{
    const QHeaderView* rows = view->verticalHeader();
    return rows->hiddenSectionCount() > 0;
}

// The widest cell of a column by the delegates' size hints. Laying out the text of every
// cell of a board of thousands of rows costs a hundred milliseconds; there only the cells
// with the longest display texts are measured, which finds the widest cell exactly in the
// terminal's monospace font.
int column_content_width(const QTableView* view, int column)
{
    const QAbstractItemModel* model = view->model();
    const bool exact = model->rowCount() <= EXACT_MEASURE_ROWS;
    // Qt's own measure skips hidden rows; with rows hidden every row is measured here instead.
    if (exact && !any_row_hidden(view)) return static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(column);
    const QList<int> rows = measured_rows(view);
    QList<std::pair<qsizetype, int>> lengths;  // (text length, row)
    lengths.reserve(rows.size());
    for (int r : rows) lengths.append({model->index(r, column).data(Qt::DisplayRole).toString().size(), r});
    const auto cut = lengths.begin() + std::min<qsizetype>(exact ? lengths.size() : MEASURED_CANDIDATES, lengths.size());
    std::partial_sort(lengths.begin(), cut, lengths.end(), [](const auto& a, const auto& b) {
        return a.first > b.first || (a.first == b.first && a.second < b.second);
    });
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
    option.textElideMode = view->textElideMode();
    option.showDecorationSelected = true;
    option.features = view->wordWrap() ? QStyleOptionViewItem::WrapText : QStyleOptionViewItem::None;
    int widest = 0;
    for (auto it = lengths.begin(); it != cut; ++it) {
        const QModelIndex index = model->index(it->second, column);
        if (QAbstractItemDelegate* delegate = view->itemDelegateForIndex(index))
            widest = std::max(widest, delegate->sizeHint(option, index).width());
    }
    return view->showGrid() ? widest + 1 : widest;
}
}  // namespace

// ---------------------------------------------------------------------------------------

void set_row_height(QTableView* view)
{
    if (!view) return;
    QHeaderView* rows = view->verticalHeader();
    rows->setMinimumSectionSize(ROW_HEIGHT);
    rows->setDefaultSectionSize(ROW_HEIGHT);
}

QSet<int> right_aligned(const QTableView* view)
{
    QSet<int> out;
    const QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model) return out;
    if (const ColumnSpecs* specs = column_specs_of(model)) {
        for (int c = 0; c < specs->size(); ++c) {
            if (specs->at(c).is_right()) out.insert(c);
        }
        return out;
    }
    const int rows = std::min(model->rowCount(), ALIGN_SAMPLE_ROWS);
    const int columns = model->columnCount();
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r) {
            if (alignment_bits(model->index(r, c).data(Qt::TextAlignmentRole)) & Qt::AlignRight) {
                out.insert(c);
                break;
            }
        }
    }
    return out;
}

QSet<int> figure_columns(const QTableView* view)
{
    QSet<int> out = right_aligned(view);
    const QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model) return out;
    const int rows = std::min(model->rowCount(), ALIGN_SAMPLE_ROWS);
    for (int c = 0; c < model->columnCount(); ++c) {
        if (out.contains(c)) continue;
        // Dates, times and numbers set flush left: digits, and no word among them.
        bool digits = false;
        bool words = false;
        for (int r = 0; r < rows && !words; ++r) {
            const QString text = model->index(r, c).data(Qt::DisplayRole).toString();
            for (QChar ch : text) {
                if (ch.isDigit()) digits = true;
                else if (ch.isLetter()) words = true;
            }
        }
        if (digits && !words) out.insert(c);
    }
    return out;
}

QList<int> cluster(const QList<int>& widths)
{
    QList<int> order(widths.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return widths.at(a) < widths.at(b); });

    QList<int> out = widths;
    qsizetype start = 0;
    auto close = [&](qsizetype end) {
        if (start >= end) return;
        const int widest = widths.at(order.at(end - 1));
        for (qsizetype k = start; k < end; ++k) out[order.at(k)] = widest;
    };
    for (qsizetype k = 0; k < order.size(); ++k) {
        if (widths.at(order.at(k)) - widths.at(order.at(start)) > UNIFORM_TOLERANCE) {
            close(k);
            start = k;
        }
    }
    close(order.size());
    return out;
}

namespace {

// The shown columns of the view.
QList<int> shown_columns(const QTableView* view)
{
    QList<int> shown;
    const QHeaderView* header = view->horizontalHeader();
    const int columns = view->model() ? view->model()->columnCount() : 0;
    for (int c = 0; c < columns; ++c) {
        if (!header->isSectionHidden(c)) shown.append(c);
    }
    return shown;
}

// The width each shown column needs: its title and its widest cell (delegate hints
// included), raised to a declared min_width, near-equal figure columns snapped together,
// none wider than MAX_COLUMN_WIDTH.
QHash<int, int> measure_columns(QTableView* view)
{
    const QAbstractItemModel* model = view->model();
    QHeaderView* header = view->horizontalHeader();
    header->setStretchLastSection(false);
    const QList<int> shown = shown_columns(view);

    QHash<int, int> natural;
    const int floor = header->minimumSectionSize();
    const int ceiling = header->maximumSectionSize();
    for (int c : shown) {
        const int hint = std::max(header->sectionSizeHint(c), column_content_width(view, c));
        natural[c] = std::clamp(hint, floor, std::max(floor, ceiling));
    }
    if (const ColumnSpecs* specs = column_specs_of(model)) {
        for (int c : shown) {
            if (c < specs->size() && specs->at(c).min_width > 0) natural[c] = std::max(natural[c], specs->at(c).min_width);
        }
    }

    // Figure columns without a delegate of their own share widths.
    const QSet<int> right = right_aligned(view);
    QList<int> uniform;
    QList<int> uniform_widths;
    for (int c : shown) {
        if (right.contains(c) && !view->itemDelegateForColumn(c)) {
            uniform.append(c);
            uniform_widths.append(natural[c]);
        }
    }
    const QList<int> snapped = cluster(uniform_widths);
    for (qsizetype k = 0; k < uniform.size(); ++k) natural[uniform.at(k)] = snapped.at(k);
    for (int c : shown) natural[c] = std::min(natural[c], MAX_COLUMN_WIDTH);
    return natural;
}

void apply_widths(QTableView* view, const QHash<int, int>& widths)
{
    QHeaderView* header = view->horizontalHeader();
    for (auto it = widths.begin(); it != widths.end(); ++it) set_section_width(header, it.key(), it.value());
}

// The view's width around `columns` px of sections: frame, vertical header and, when the rows
// overflow the view, the vertical scroll bar.
int width_around(const QTableView* view, int columns)
{
    int width = columns + 2 * view->frameWidth();
    const QHeaderView* rows = view->verticalHeader();
    if (!rows->isHidden()) width += qMax(rows->minimumWidth(), rows->sizeHint().width());
    const QScrollBar* bar = view->verticalScrollBar();
    const bool bar_shown = view->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn
                           || (view->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded
                               && rows->length() > view->viewport()->height() && view->isVisible());
    if (bar_shown) width += bar->sizeHint().width();
    return width;
}

}  // namespace

BoardView::BoardView(QWidget* parent) : QTableView(parent) {}

QSize BoardView::sizeHint() const
{
    QSize size = QTableView::sizeHint();
    if (const HugState* state = hug_state(this); state && state->preferred > 0) size.setWidth(state->preferred);
    return size;
}

namespace {

// Pins the view's preferred width around columns of the `natural` widths.
void pin_natural(QTableView* view, HugState* state, const QHash<int, int>& natural, int max_width)
{
    int columns = 0;
    for (int w : natural) columns += w;
    const int width = std::min(width_around(view, columns), max_width);
    const int floor = std::min(width, state ? state->floor : MIN_TABLE_WIDTH);
    if (state) {
        state->natural = natural;
        const bool changed = state->preferred != width;
        state->preferred = width;
        if (changed) view->updateGeometry();
    }
    if (view->minimumWidth() != floor) view->setMinimumWidth(floor);
    if (view->maximumWidth() != width) view->setMaximumWidth(width);
    // At the width the view has now; a resize the new limits bring shares it out again.
    fit_to_width(view);
}

}  // namespace

void pin_width(QTableView* view, int max_width)
{
    if (!view || !view->model()) return;
    const QHeaderView* header = view->horizontalHeader();
    QHash<int, int> natural;
    for (int c : shown_columns(view)) natural[c] = header->sectionSize(c);
    pin_natural(view, hug_state(view), natural, max_width);
}

int filter_rows(QTableView* view, const std::function<bool(int row)>& shown)
{
    if (!view || !view->model()) return 0;
    const int count = view->model()->rowCount();
    int out = 0;
    bool changed = false;
    for (int r = 0; r < count; ++r) {
        const bool show = shown(r);
        out += show ? 1 : 0;
        if (view->isRowHidden(r) != show) continue;
        view->setRowHidden(r, !show);
        changed = true;
    }
    // The widths hold; only the vertical scroll bar may have come or gone.
    HugState* state = hug_state(view);
    if (changed && state && !state->natural.isEmpty()) pin_natural(view, state, state->natural, state->max_width);
    return out;
}

int pinned_width(const QTableView* view)
{
    const HugState* state = hug_state(view);
    return state ? state->preferred : 0;
}

void fit_to_width(QTableView* view)
{
    HugState* state = hug_state(view);
    if (!state || state->natural.isEmpty() || !view->model()) return;
    QHash<int, int> target;
    int sum = 0;
    for (auto it = state->natural.begin(); it != state->natural.end(); ++it) {
        if (it.key() >= view->model()->columnCount() || view->isColumnHidden(it.key())) continue;
        target[it.key()] = it.value();
        sum += it.value();
    }
    // Unshown, the view has no width of its own yet: the columns keep what they need.
    const int room = view->isVisible() ? view->viewport()->width() : sum;
    if (sum > room) {
        // The text columns give way (figures, dates and drawn columns never), each in
        // proportion to what it can give.
        const QSet<int> right = figure_columns(view);
        QList<int> yielding;
        for (auto it = target.begin(); it != target.end(); ++it) {
            if (!right.contains(it.key()) && !view->itemDelegateForColumn(it.key())) yielding.append(it.key());
        }
        std::sort(yielding.begin(), yielding.end());
        const ColumnSpecs* specs = column_specs_of(view->model());
        auto floor_of = [specs](int c) {
            return std::max(TEXT_COLUMN_FLOOR, specs && c < specs->size() ? specs->at(c).fit_floor : 0);
        };
        int deficit = sum - room;
        qint64 can_give = 0;
        for (int c : yielding) {
            if (target.contains(c)) can_give += std::max(0, target[c] - floor_of(c));
        }
        if (can_give > 0) {
            const qint64 total = can_give;
            for (int c : yielding) {
                if (deficit <= 0) continue;
                const int spare = std::max(0, target[c] - floor_of(c));
                const int cut = std::min<qint64>({spare, deficit, (qint64(sum - room) * spare + total - 1) / total});
                target[c] -= cut;
                deficit -= cut;
            }
        }
    }
    apply_widths(view, target);
    int fitted = 0;
    for (int w : target) fitted += w;
    const bool overflows = fitted > room;
    if (overflows != state->overflows) {
        state->overflows = overflows;
        // A height that follows the rows counts the sideways scroll bar while it shows.
        if (view->sizeAdjustPolicy() != QAbstractScrollArea::AdjustIgnored) view->updateGeometry();
    }
}

void set_min_table_width(QTableView* view, int min_width)
{
    HugState* state = hug_state(view);
    if (!state || state->floor == min_width) return;
    state->floor = min_width;
    if (state->preferred > 0) {
        const int floor = std::min(state->preferred, min_width);
        if (view->minimumWidth() != floor) view->setMinimumWidth(floor);
    }
}

void hug_table(QTableView* view, int max_width)
{
    if (!view || !view->model()) return;
    apply_widths(view, measure_columns(view));
    pin_width(view, max_width);
}

HugOperation install_hug(QTableView* view, int max_width)
{
    if (!view) return [] {};
    if (HugState* existing = hug_state(view); existing && view->property(HUG_INSTALLED).toBool() && existing->rehug)
        return existing->rehug;

    auto* state = new HugState(view);
    state->max_width = max_width;
    state->follow_model(view->model());
    auto* resizes = new ResizeHug(view, state->timer, state->fit_timer);
    view->installEventFilter(resizes);
    view->viewport()->installEventFilter(resizes);
    view->viewport()->installEventFilter(new ElidedCellTip(view));

    QPointer<QTableView> guard(view);
    state->rehug = [guard] {
        if (!guard) return;
        HugState* s = hug_state(guard);
        if (!s || s->running) return;
        s->running = true;
        s->timer->stop();
        s->follow_model(guard->model());
        if (s->group)
            s->group();
        else
            hug_table(guard, s->max_width);
        if (guard) s->running = false;
    };
    QObject::connect(state->timer, &QTimer::timeout, state, [rehug = state->rehug] { rehug(); });
    QObject::connect(state->fit_timer, &QTimer::timeout, state, [guard] {
        if (guard) fit_to_width(guard);
    });

    view->setProperty(HUG_INSTALLED, true);
    state->rehug();
    return state->rehug;
}

void hug_group(const QList<QTableView*>& views, int max_width)
{
    QList<QTableView*> members;
    for (QTableView* view : views) {
        if (view && view->model()) members.append(view);
    }
    if (members.isEmpty()) return;
    QList<QHash<int, int>> measured;
    QHash<int, int> widest;
    for (QTableView* member : members) {
        measured.append(measure_columns(member));
        for (auto it = measured.back().begin(); it != measured.back().end(); ++it)
            widest[it.key()] = std::max(widest.value(it.key(), 0), it.value());
    }
    for (qsizetype k = 0; k < members.size(); ++k) {
        QHash<int, int> widths = measured.at(k);
        for (auto it = widths.begin(); it != widths.end(); ++it) it.value() = widest.value(it.key());
        apply_widths(members.at(k), widths);
        pin_width(members.at(k), max_width);
    }
}

HugOperation install_group_hug(const QList<QTableView*>& views, int max_width)
{
    if (views.isEmpty()) return [] {};
    QList<QPointer<QTableView>> members;
    for (QTableView* view : views) members.append(view);
    auto running = std::make_shared<bool>(false);
    HugOperation pass = [members, running, max_width] {
        if (*running) return;
        *running = true;
        QList<QTableView*> live;
        for (const QPointer<QTableView>& member : members) {
            if (member) live.append(member);
        }
        hug_group(live, max_width);
        *running = false;
    };
    for (QTableView* view : views) {
        if (!view) continue;
        install_hug(view, max_width);
        set_hug_group(view, pass);
    }
    pass();
    return pass;
}

HugOperation hug_columns(const QAbstractItemView* view)
{
    const HugState* state = hug_state(view);
    return state ? state->rehug : HugOperation();
}

HugOperation hug_group_of(const QAbstractItemView* view)
{
    const HugState* state = hug_state(view);
    return state ? state->group : HugOperation();
}

void set_hug_group(QAbstractItemView* view, HugOperation operation)
{
    if (HugState* state = hug_state(view)) state->group = std::move(operation);
}

void hug_sideways(QTableView* view, int min_width)
{
    if (!hug_state(view)) return;
    view->setProperty(NO_HUG, true);
    set_min_table_width(view, min_width);
}

// ---------------------------------------------------------------------------------------

namespace {

// A stretched board's sections share its width, none narrower than its widest figure column
// needs (title and values, at most MAX_COLUMN_WIDTH): figures stay whole, and a dock too
// narrow for them scrolls sideways. Measured again, once, after the model changes.
void keep_figures_whole(QTableView* view)
{
    auto* timer = new QTimer(view);
    timer->setSingleShot(true);
    timer->setInterval(0);
    QPointer<QTableView> guard(view);
    QObject::connect(timer, &QTimer::timeout, view, [guard] {
        if (!guard || !guard->model()) return;
        QHeaderView* header = guard->horizontalHeader();
        int floor = 0;
        for (int c : figure_columns(guard)) {
            if (c >= guard->model()->columnCount() || guard->isColumnHidden(c)) continue;
            floor = std::max({floor, header->sectionSizeHint(c), column_content_width(guard, c)});
        }
        floor = std::min(floor, MAX_COLUMN_WIDTH);
        if (floor > 0 && floor != header->minimumSectionSize()) header->setMinimumSectionSize(floor);
    });
    QAbstractItemModel* model = view->model();
    const auto measure = [timer] { timer->start(); };
    QObject::connect(model, &QAbstractItemModel::modelReset, timer, measure);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, timer, measure);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, timer, measure);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, timer, measure);
    QObject::connect(model, &QAbstractItemModel::columnsInserted, timer, measure);
    QObject::connect(model, &QAbstractItemModel::dataChanged, timer, measure);
    QObject::connect(model, &QAbstractItemModel::headerDataChanged, timer, measure);
    timer->start();
}

}  // namespace

QTableView* make_table_view(QAbstractItemModel* model, const TableViewOptions& options)
{
    auto* view = new BoardView(options.parent);
    view->setModel(model);
    view->setAlternatingRowColors(false);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->verticalHeader()->setVisible(options.vertical_header);
    set_row_height(view);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setItemDelegate(new BoardDelegate(view));
    if (options.fit_height) view->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    if (options.size_mode == QLatin1String("stretch")) {
        view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        view->setProperty(NO_HUG, true);
        if (model) keep_figures_whole(view);
        view->viewport()->installEventFilter(new ElidedCellTip(view));
    } else {
        install_hug(view, options.max_width);
    }
    if (options.export_panel) install_table_export(view, options.export_panel);
    return view;
}

QWidget* splitter_host(QTableView* view)
{
    auto* host = new QWidget;
    auto* layout = new QHBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view, 0, Qt::AlignLeft);
    return host;
}

void install_panel_hug(QWidget* panel)
{
    if (!panel) return;
    const QList<QTableView*> views = panel->findChildren<QTableView*>();
    for (QTableView* view : views) {
        if (!qobject_cast<QAbstractTableModel*>(view->model())) continue;
        if (view->property(NO_HUG).toBool()) continue;
        if (qobject_cast<QSplitter*>(view->parentWidget())) continue;
        if (QWidget* parent = view->parentWidget()) align_left_in(parent->layout(), view);
        if (!qobject_cast<RuleDelegate*>(view->itemDelegate())) view->setItemDelegate(new RuleDelegate(view));
        set_row_height(view);
        if (!view->property(HUG_INSTALLED).toBool()) install_hug(view);
    }
}

void install_panel_middle_click(QWidget* panel)
{
    if (!panel) return;
    const QList<QTableView*> views = panel->findChildren<QTableView*>();
    for (QTableView* view : views) {
        if (view->property(MIDDLE_INSTALLED).toBool()) continue;
        view->setProperty(MIDDLE_INSTALLED, true);
        view->viewport()->installEventFilter(new MiddleClickDrill(view, panel));
    }
}

void install_double_click_drill(QAbstractItemView* view, QObject* host)
{
    if (!view || !host || view->property(DOUBLE_CLICK_INSTALLED).toBool()) return;
    view->setProperty(DOUBLE_CLICK_INSTALLED, true);
    QPointer<QAbstractItemView> guard(view);
    QObject::connect(view, &QAbstractItemView::doubleClicked, host, [guard, host](const QModelIndex& index) {
        if (!guard || !index.isValid()) return;
        const QString command = command_of(guard->model(), index.row());
        if (!command.isEmpty()) QMetaObject::invokeMethod(host, "command_requested", Qt::DirectConnection, Q_ARG(QString, command));
    });
}
