#include "functions/company/listing_tables.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>

#include "core/formatters.h"
#include "core/palette.h"
#include "widgets/look.h"
#include "widgets/table_view.h"

namespace functions::company {
namespace {

std::optional<double> reading(const QVariant& raw) { return to_float(raw); }

}  // namespace

QTableView* listing_view(QAbstractItemModel* model, int stretch_column, QWidget* panel)
{
    QTableView* view = make_table_view(model, {.size_mode = QStringLiteral("stretch"), .export_panel = panel});
    view->setAlternatingRowColors(true);
    QHeaderView* header = view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(stretch_column, QHeaderView::Stretch);
    header->setMinimumSectionSize(40);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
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
