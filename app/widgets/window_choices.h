#pragma once
// The look-back windows panels offer over dated data, as one table of labels and calendar
// days ("1W" 7 … "5Y" 1825), and the choice box a panel builds from the windows it offers.
// A panel offering fewer picks its labels from the table rather than keeping a table of its
// own.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;
class QWidget;

struct LookbackWindow {
    QString label;
    int days = 0;
    bool operator==(const LookbackWindow&) const = default;
};

// "1W" 7, "1M" 30, "3M" 90, "6M" 180, "1Y" 365, "2Y" 730, "5Y" 1825 calendar days.
const QList<LookbackWindow>& LOOKBACK_WINDOWS();
// The table's windows named by `labels`, in the order given; a label the table lacks is left
// out.
QList<LookbackWindow> lookback_windows(const QStringList& labels);
// The window of `windows` whose label is `word`, in any case and with surrounding blanks.
std::optional<LookbackWindow> lookback_window(const QList<LookbackWindow>& windows, const QString& word);

// A choice box sized to its items, one per window: its text `item_text` with the label for
// %1, its data the days. The window labelled `current` is chosen when it is offered.
QComboBox* window_choice_box(const QList<LookbackWindow>& windows, const QString& current,
                             const QString& item_text = QStringLiteral("%1"));
// The same box made in `parent`, where it is to stay: a box moved after it was made is styled
// again with its list popup.
QComboBox* window_choice_box(QWidget* parent, const QList<LookbackWindow>& windows, const QString& current,
                             const QString& item_text = QStringLiteral("%1"));
