/*
 * Keeps the table of look-back windows, finds entries in it by label, and builds a combo box from
 * a chosen list of them.
 */
#include "widgets/window_choices.h"

#include <QComboBox>

#include "widgets/combo_sizing.h"

const QList<LookbackWindow>& LOOKBACK_WINDOWS()
{
    static const QList<LookbackWindow> all = {
        {QStringLiteral("1W"), 7},   {QStringLiteral("1M"), 30},  {QStringLiteral("3M"), 90},
        {QStringLiteral("6M"), 180}, {QStringLiteral("1Y"), 365}, {QStringLiteral("2Y"), 730},
        {QStringLiteral("5Y"), 1825}};
    return all;
}

QList<LookbackWindow> lookback_windows(const QStringList& labels)
{
    QList<LookbackWindow> out;
    // Follows the order of the labels, so a label given twice yields its window twice.
    for (const QString& label : labels)
        if (const auto window = lookback_window(LOOKBACK_WINDOWS(), label)) out.push_back(*window);
    return out;
}

std::optional<LookbackWindow> lookback_window(const QList<LookbackWindow>& windows, const QString& word)
{
    const QString wanted = word.trimmed();
    for (const LookbackWindow& w : windows)
        if (w.label.compare(wanted, Qt::CaseInsensitive) == 0) return w;
    return std::nullopt;
}

QComboBox* window_choice_box(const QList<LookbackWindow>& windows, const QString& current, const QString& item_text)
{
    // Without a parent the box belongs to the caller until it is placed in a widget.
    return window_choice_box(nullptr, windows, current, item_text);
}

QComboBox* window_choice_box(QWidget* parent, const QList<LookbackWindow>& windows, const QString& current,
                             const QString& item_text)
{
    auto* box = new QComboBox(parent);
    for (const LookbackWindow& w : windows) {
        // An item text of "Last %1" shows "Last 1W" and carries 7 as its data.
        box->addItem(item_text.arg(w.label), w.days);
        // This match is exact, unlike lookback_window: "1w" doesn't select "1W". Without a match
        // the box stays on its first item, which QComboBox selects on insertion.
        if (w.label == current) box->setCurrentIndex(box->count() - 1);
    }
    adjust_to_contents(box);
    return box;
}
