#pragma once
// The readers of the officers, holders, insider-transaction and ownership answers (MGMT, HDS,
// INSD, OWN, SI) that need no widget: the tests that tell an answer whose members came with
// the wrong types from one that is empty by right, the status lines, and the texts and points
// the panels show.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

#include "core/json.h"

namespace functions::company {

// The status line of OWN and SI when the stock has no snapshot stored.
extern const QString OWN_NO_DATA;

// MGMT. A birth year sent as a number or as text; empty for none, null, the empty text or 0.
QString mgmt_born(const Json& officer);
bool mgmt_readable(const Json& answer);

// HDS. The status line after an answer, and whether it is an error (never: an uncovered
// stock is not one).
std::pair<QString, bool> hds_status(const Json& answer);
bool hds_readable(const Json& answer);

// INSD. The owner's role: the title as filed, else "Director", "10% owner" or "Officer" by
// the first flag set, else "—".
QString insd_role(const Json& leg);
std::pair<QString, bool> insd_status(const Json& answer);
bool insd_readable(const Json& answer);

// OWN. The form's keys, in order.
const QStringList& own_keys();
// The answer's latest snapshot; none when it is missing, null or empty.
const Json* own_latest(const Json& answer);
// The form rows, key then value (every value "—" without a latest snapshot).
QList<QPair<QString, QString>> own_rows(const Json& answer);
// The large figure: the institutions' share, or "—".
QString own_figure(const Json& answer);
// False for an answer whose members came with the wrong types.
bool ownership_readable(const Json& answer);

// SI. The series combo's items, in order, and the snapshot field each plots.
const QStringList& si_series();
const char* si_field(const QString& series);
// "short {short} · ratio {ratio} · {pct} of float · asof {asof}"; empty without a latest
// snapshot.
QString si_latest_line(const Json& answer);
// The history's points of a field: snapshots without a date or the field are left out.
std::pair<std::vector<double>, std::vector<double>> si_points(const Json& history, const char* field);
// The status line for a history of `snapshots` snapshots.
QString si_status(qsizetype snapshots);

}  // namespace functions::company
