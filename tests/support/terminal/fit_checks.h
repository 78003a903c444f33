#pragma once
// What a user sees of a panel at the size its dock gives it, as checks over the shown widgets.
// Each answers the faults it finds, one line each, naming the panel and the widget; an empty
// list when the panel fits.
//
//   QStringList faults = cut_figures(panel) + clipped_figure_labels(panel) + unreachable_parts(panel);
//   QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
#include <QStringList>

class QWidget;

// Figure columns (figure_columns: right-aligned, or digits alone) of the panel's shown boards
// that are narrower than their title or than one of their first rows' values, and text columns
// cut without a whole-text tooltip.
QStringList cut_figures(QWidget* panel);

// Shown single-line labels holding a figure (a number, a date, a range, a short count; not a
// status line, chart note or caption, which give way by design) whose text is wider than the
// room the label has: a figure drawn cut or elided.
QStringList clipped_figure_labels(QWidget* panel);

// Shown labels, boards, charts and controls that reach past the widget that holds them where no
// scroll bar leads to the rest, and boards whose rows or columns overflow with their scroll
// bar switched off: a part of the panel a user cannot get to.
QStringList unreachable_parts(QWidget* panel);

// The three above together.
QStringList fit_faults(QWidget* panel);
