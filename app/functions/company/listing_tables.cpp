#include "functions/company/listing_tables.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTableView>
#include <QTimer>

#include <algorithm>

#include "core/formatters.h"
#include "core/palette.h"
#include "widgets/look.h"
#include "widgets/table_view.h"

namespace functions::company {
namespace {

std::optional<double> reading(const QVariant& raw) { return to_float(raw); }

// The narrowest any column is drawn: a one-letter code with its title.
constexpr int MIN_SECTION = 32;
// What the slack column keeps of its texts before the board scrolls sideways instead.
constexpr int SLACK_FLOOR = 180;
constexpr int SAMPLE_ROWS = 200;
constexpr int CELL_MARGINS = 12;

// Keeps the slack column's share: the whole width the other columns leave while that is at
// least its floor (its widest text, at most SLACK_FLOOR), else the floor, the board then
// scrolling sideways. The other columns size to their contents, figures whole, so no section
// needs a floor above MIN_SECTION and a one-letter column stays narrow. Runs on a resize and
// once after each change of the rows, and changes the header only when its share changed.
class SlackColumn : public QObject {
public:
    SlackColumn(QTableView* view, int column) : QObject(view), view_(view), column_(column)
    {
        view->viewport()->installEventFilter(this);
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(0);
        connect(timer, &QTimer::timeout, this, [this] { fit(); });
        QAbstractItemModel* model = view->model();
        const auto later = [timer] { timer->start(); };
        connect(model, &QAbstractItemModel::modelReset, timer, later);
        connect(model, &QAbstractItemModel::layoutChanged, timer, later);
        connect(model, &QAbstractItemModel::rowsInserted, timer, later);
        connect(model, &QAbstractItemModel::rowsRemoved, timer, later);
        connect(model, &QAbstractItemModel::dataChanged, timer, later);
        timer->start();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        if (!view_ || !view_->model() || column_ >= view_->model()->columnCount()) return;
        QHeaderView* header = view_->horizontalHeader();
        int others = 0;
        for (int c = 0; c < view_->model()->columnCount(); ++c)
            if (c != column_ && !view_->isColumnHidden(c)) others += header->sectionSize(c);
        const int floor = std::min(std::max(header->sectionSizeHint(column_), widest_text()), SLACK_FLOOR);
        if (view_->viewport()->width() - others >= floor) {
            if (header->sectionResizeMode(column_) != QHeaderView::Stretch) header->setSectionResizeMode(column_, QHeaderView::Stretch);
            return;
        }
        if (header->sectionResizeMode(column_) != QHeaderView::Interactive) header->setSectionResizeMode(column_, QHeaderView::Interactive);
        if (header->sectionSize(column_) != floor) header->resizeSection(column_, floor);
    }

    // The widest text of the column's first rows, with the cell's margins.
    int widest_text() const
    {
        const QAbstractItemModel* model = view_->model();
        const QFontMetrics metrics = view_->fontMetrics();
        int widest = 0;
        for (int r = 0; r < std::min(model->rowCount(), SAMPLE_ROWS); ++r)
            widest = std::max(widest, metrics.horizontalAdvance(model->index(r, column_).data().toString()));
        return widest + CELL_MARGINS;
    }

    QPointer<QTableView> view_;
    int column_;
};

}  // namespace

QTableView* listing_view(QAbstractItemModel* model, int stretch_column, QWidget* panel)
{
    // Built without its model, so that the stretched board's own floor (every section at least
    // its widest figure) stays out: the columns here fit their contents instead.
    QTableView* view = make_table_view(nullptr, {.size_mode = QStringLiteral("stretch"), .export_panel = panel, .parent = panel});
    view->setModel(model);
    view->setAlternatingRowColors(true);
    QHeaderView* header = view->horizontalHeader();
    header->setMinimumSectionSize(MIN_SECTION);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(stretch_column, QHeaderView::Stretch);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    new SlackColumn(view, stretch_column);
    return view;
}

QLabel* listing_hint(const QString& text)
{
    auto* hint = new QLabel(text);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setWordWrap(true);
    set_tone(hint, TONE_CAPTION);
    return hint;
}

ColourHook present_hook()
{
    return [](const QVariant& raw) { return reading(raw) ? QVariant(WHITE) : QVariant(); };
}

ColourHook sign_hook()
{
    return [](const QVariant& raw) {
        const std::optional<double> v = reading(raw);
        if (!v) return QVariant();
        return QVariant(*v >= 0 ? UP_GREEN : DOWN_RED);
    };
}

}  // namespace functions::company
