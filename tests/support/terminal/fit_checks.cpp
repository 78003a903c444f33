/*
 * Measures the visible widgets of a panel against the room they were given and reports each misfit
 * as a line of text, so an empty list means nothing was found. Three independent checks walk the
 * panel's descendants: table cells and titles against their columns, figure labels against their
 * contents, and widgets against the holders around them. fit_faults joins the three lists. The
 * checks read live geometry and skip what is not visible, so the panel must be shown and laid out
 * first; a hidden one yields no faults at all.
 */
#include "support/terminal/fit_checks.h"

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QRegularExpression>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

#include "shell/panels/panel.h"
#include "widgets/board_delegate.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/table_view.h"

namespace {

// Pixels a widget may reach past its holder (rounding of layouts and frames).
constexpr int SLACK = 2;
// Rows of a board whose values are measured.
constexpr int SAMPLED_ROWS = 40;
// The longest text and the most words a figure label holds.
constexpr int MAX_FIGURE_CHARS = 28;
// Both limits are inclusive: 28 characters and three words still count as a figure.
constexpr int MAX_FIGURE_WORDS = 3;

// Heads every fault line; a widget that is not a Panel goes by its class name.
QString name_of(QWidget* panel)
{
    auto* p = qobject_cast<Panel*>(panel);
    return p ? p->MNEMONIC() : QString::fromLatin1(panel->metaObject()->className());
}

// Identifies a widget in a fault line, as in "QLabel#last '281.95'". A view is told by the title
// of its first column, and a widget of another kind gets empty quotes.
QString describe(const QWidget* w)
{
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(w)) text = label->text();
    else if (auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
    else if (auto* box = qobject_cast<const QComboBox*>(w)) text = box->currentText();
    else if (auto* view = qobject_cast<const QAbstractItemView*>(w); view && view->model() && view->model()->columnCount() > 0)
        text = view->model()->headerData(0, Qt::Horizontal).toString();
    // Folds line breaks into spaces, so that a fault stays on one line.
    text = text.simplified();
    if (text.size() > 40) text = text.left(40) + QStringLiteral("…");
    return QStringLiteral("%1%2 '%3'")
        .arg(QString::fromLatin1(w->metaObject()->className()),
             w->objectName().isEmpty() ? QString() : QStringLiteral("#") + w->objectName(), text);
}

// Width the label's text takes on one line: plain text by its longest line, rich text as its
// document lays it out unwrapped.
int text_width(const QLabel* label)
{
    const QString text = label->text();
    // AutoText is settled by Qt's own guess, so that markup is measured as drawn and not as its
    // tags.
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        // A document has a margin by default, which would be added to the width.
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        // Rounded up, as a fraction of a pixel still needs a whole one.
        return int(std::ceil(doc.idealWidth()));
    }
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
    return widest;
}

// A figure as a panel prints it: a number, a date, a range or a count with a word or two
// ("281.95 – 367.80", "2,963 (93%)", "ECB 2026-11-18"), not a sentence that holds a number.
bool holds_figure(const QString& text)
{
    if (text.size() > MAX_FIGURE_CHARS || !std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return false;
    // A word is a run of at least two letters; digits, underscores and punctuation end it. "ECB
    // 2026-11-18" holds one word and "2,963 (93%)" none, while a single letter, as in "5 Y", is
    // not counted.
    static const QRegularExpression WORD(QStringLiteral("[^\\W\\d_]{2,}"));
    int words = 0;
    for (auto it = WORD.globalMatch(text); it.hasNext(); it.next()) ++words;
    return words <= MAX_FIGURE_WORDS;
}

// The lines that give way by design: toolbar status lines (right-aligned captions), chart
// notes and section captions, which elide with their whole text in the tooltip.
bool gives_way(const QLabel* label)
{
    if (label->objectName() == QLatin1String("chartNote") || label->objectName() == QLatin1String("sectionCaption"))
        return true;
    // All three conditions must hold: an eliding label that is aligned otherwise or has another
    // tone is still measured.
    return qobject_cast<const ElidedLabel*>(label) && (label->alignment() & Qt::AlignRight) &&
           label->property(TONE_PROPERTY).toString() == TONE_CAPTION;
}

// Whether the cell's whole text shows when it is cut: a model tooltip or an eliding delegate.
bool cut_text_has_tooltip(QTableView* view, const QModelIndex& index)
{
    if (!index.data(Qt::ToolTipRole).toString().isEmpty()) return true;
    // The delegate is looked up for the cell itself, since a row or column may have its own.
    return qobject_cast<ElideTooltipDelegate*>(view->itemDelegateForIndex(index)) != nullptr;
}

}  // namespace

QStringList cut_figures(QWidget* panel)
{
    QStringList faults;
    const QString name = name_of(panel);
    for (QTableView* view : panel->findChildren<QTableView*>()) {
        if (!view->isVisible() || !view->model()) continue;
        const QSet<int> figures = figure_columns(view);
        QHeaderView* header = view->horizontalHeader();
        // Stands in for the option the view would hand its delegate, so that the size hints below
        // are worked out with the view's own font.
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.font = view->font();
        option.fontMetrics = view->fontMetrics();
        const int rows = std::min(view->model()->rowCount(), SAMPLED_ROWS);
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            if (view->isColumnHidden(c)) continue;
            const bool figure = figures.contains(c);
            const int width = header->sectionSize(c);
            const QString title = view->model()->headerData(c, Qt::Horizontal).toString();
            // Only the titles of figure columns are held to their width, and only where the header
            // is shown.
            if (figure && !header->isHidden() && header->sectionSizeHint(c) > width)
                faults << QStringLiteral("%1: title '%2' needs %3, has %4")
                              .arg(name, title)
                              .arg(header->sectionSizeHint(c))
                              .arg(width);
            for (int r = 0; r < rows; ++r) {
                const QModelIndex index = view->model()->index(r, c);
                QAbstractItemDelegate* delegate = view->itemDelegateForIndex(index);
                if (!delegate || view->isRowHidden(r)) continue;
                const int need = delegate->sizeHint(option, index).width();
                if (need <= width) continue;
                // A tooltip does not excuse a cut figure; other text may be cut if the whole of it
                // can still be read.
                if (figure) {
                    faults << QStringLiteral("%1: '%2' in %3 needs %4, has %5")
                                  .arg(name, index.data().toString(), title)
                                  .arg(need)
                                  .arg(width);
                    // One cell is enough to report the column, so the remaining rows are skipped.
                    // A title fault of the same column stands beside it.
                    break;
                }
                // A wrapping board puts a long text on more lines rather than cutting it.
                if (!view->wordWrap() && !cut_text_has_tooltip(view, index)) {
                    faults << QStringLiteral("%1: '%2' in %3 is cut without a tooltip").arg(name, index.data().toString(), title);
                    break;
                }
            }
        }
    }
    return faults;
}

QStringList clipped_figure_labels(QWidget* panel)
{
    QStringList faults;
    const QString name = name_of(panel);
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        // Wrapped labels can take more lines and pixmap labels show no text, so a one-line width
        // says nothing about either.
        if (!label->isVisible() || label->wordWrap() || !label->pixmap().isNull() || gives_way(label)) continue;
        const QString text = label->text();
        if (!holds_figure(text)) continue;
        // The margin takes room on both sides, the indent on one. A negative indent means Qt picks
        // it, and counts as 0 here: a contents width of 100 with margin 4 and indent -1 leaves 92.
        const int room = label->contentsRect().width() - 2 * std::max(0, label->margin()) - std::max(0, label->indent());
        const int need = text_width(label);
        // One pixel of rounding is let through: with room for 92, a need of 93 passes and 94 is a
        // fault.
        if (need > room + 1)
            faults << QStringLiteral("%1: %2 needs %3 px, has %4").arg(name, describe(label)).arg(need).arg(room);
    }
    return faults;
}

QStringList unreachable_parts(QWidget* panel)
{
    QStringList faults;
    const QString name = name_of(panel);
    // Collects the widgets a user reads or works; plain containers are left out, since they matter
    // only as holders. The plot is matched by class name, which needs no header of its library.
    QList<QWidget*> parts;
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->width() <= 0 || w->height() <= 0) continue;
        if (qobject_cast<QHeaderView*>(w)) continue;  // scrolls with its table
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractItemView*>(w) || qobject_cast<QAbstractButton*>(w) ||
            qobject_cast<QComboBox*>(w) || w->inherits("QCustomPlot"))
            parts << w;
    }
    for (QWidget* w : parts) {
        // Up through its holders: a holder it reaches past must be a scrolled viewport whose
        // scroll bar that way leads on.
        for (QWidget* holder = w->parentWidget(); holder; holder = holder->parentWidget()) {
            // The part's rectangle in the holder's coordinates. With SLACK 2, a part 200 wide at x
            // = 0 fits a holder 198 wide (right edge 199 against 197 + 2), while one 201 wide
            // reaches past it.
            const QRect r(w->mapTo(holder, QPoint(0, 0)), w->size());
            const QRect room = holder->rect();
            const bool past_right = r.right() > room.right() + SLACK || r.left() < room.left() - SLACK;
            const bool past_bottom = r.bottom() > room.bottom() + SLACK || r.top() < room.top() - SLACK;
            if (past_right || past_bottom) {
                auto* area = qobject_cast<QAbstractScrollArea*>(holder->parentWidget());
                const bool viewport = area && area->viewport() == holder;
                // A scroll bar switched off keeps its range: only one that can show leads on.
                const auto leads_on = [](Qt::ScrollBarPolicy policy, const QScrollBar* bar) {
                    return policy != Qt::ScrollBarAlwaysOff && bar->maximum() > 0;
                };
                // Each direction the part overflows in needs its own scroll bar: a vertical one
                // does not help a part that reaches past the right edge.
                const bool reachable =
                    viewport && (!past_right || leads_on(area->horizontalScrollBarPolicy(), area->horizontalScrollBar())) &&
                    (!past_bottom || leads_on(area->verticalScrollBarPolicy(), area->verticalScrollBar()));
                if (!reachable)
                    faults << QStringLiteral("%1: %2 (%3x%4) reaches past %5 (%6x%7) with no scroll bar")
                                  .arg(name, describe(w))
                                  .arg(w->width())
                                  .arg(w->height())
                                  .arg(describe(holder))
                                  .arg(room.width())
                                  .arg(room.height());
                // The first holder reached past decides, whether or not it scrolls. Going on
                // outwards would report scrolled content again, as it can lie outside the
                // viewport's own holders too. So a part gives at most one fault.
                break;
            }
            // The panel is the last holder checked; what surrounds it does not count.
            if (holder == panel) break;
        }
    }
    // Cells are painted by the table and are not widgets, so the walk above cannot see them cut
    // off. The header lengths give the full extent of the columns and rows, to be held against the
    // viewport.
    for (QTableView* view : panel->findChildren<QTableView*>()) {
        if (!view->isVisible() || !view->model()) continue;
        const int columns = view->horizontalHeader()->length();
        const int rows = view->verticalHeader()->length();
        // Under the other policies the view can offer a bar, so a table larger than its viewport
        // is a fault only with the bar switched off.
        if (columns > view->viewport()->width() + SLACK && view->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
            faults << QStringLiteral("%1: %2 columns need %3 px, show %4, no scroll bar")
                          .arg(name, describe(view))
                          .arg(columns)
                          .arg(view->viewport()->width());
        if (rows > view->viewport()->height() + SLACK && view->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
            faults << QStringLiteral("%1: %2 rows need %3 px, show %4, no scroll bar")
                          .arg(name, describe(view))
                          .arg(rows)
                          .arg(view->viewport()->height());
    }
    return faults;
}

QStringList fit_faults(QWidget* panel)
{
    return cut_figures(panel) + clipped_figure_labels(panel) + unreachable_parts(panel);
}
