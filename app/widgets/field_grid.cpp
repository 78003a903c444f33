#include "widgets/field_grid.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>

#include "widgets/look.h"

FieldGrid::FieldGrid(const QList<FieldSpec>& fields, int per_row, int field_width, QWidget* parent)
    : QWidget(parent)
{
    per_row = std::max(1, per_row);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(H_SPACING);
    grid->setVerticalSpacing(V_SPACING);
    int index = 0;
    for (const FieldSpec& spec : fields) {
        // Each cell is two grid rows: the caption over its field.
        auto* caption = new QLabel(spec.caption, this);
        set_tone(caption, QStringLiteral("caption"));
        caption->setTextFormat(Qt::PlainText);
        auto* field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("calcField_") + spec.key);
        field->setFixedWidth(field_width);
        const int row = 2 * (index / per_row);
        const int column = index % per_row;
        grid->addWidget(caption, row, column, Qt::AlignLeft | Qt::AlignBottom);
        grid->addWidget(field, row + 1, column, Qt::AlignLeft | Qt::AlignTop);
        connect(field, &QLineEdit::editingFinished, this, [this, key = spec.key] { emit edited(key); });
        cells_.push_back({spec.key, caption, field});
        ++index;
    }
    // The cells keep their width; spare room goes to the right of the last column.
    grid->setColumnStretch(per_row, 1);
}

QStringList FieldGrid::keys() const
{
    QStringList out;
    for (const Cell& c : cells_) out << c.key;
    return out;
}

const FieldGrid::Cell* FieldGrid::cell(const QString& key) const
{
    for (const Cell& c : cells_)
        if (c.key == key) return &c;
    return nullptr;
}

QLineEdit* FieldGrid::field(const QString& key) const
{
    const Cell* c = cell(key);
    return c ? c->field : nullptr;
}

QLabel* FieldGrid::caption(const QString& key) const
{
    const Cell* c = cell(key);
    return c ? c->caption : nullptr;
}

QString FieldGrid::text(const QString& key) const
{
    const Cell* c = cell(key);
    return c ? c->field->text() : QString();
}

void FieldGrid::set_text(const QString& key, const QString& text)
{
    const Cell* c = cell(key);
    if (!c) return;
    const QSignalBlocker block(c->field);
    c->field->setText(text);
    // A field written from code starts its edit history afresh, so leaving it unchanged
    // is not an edit.
    c->field->setModified(false);
}
