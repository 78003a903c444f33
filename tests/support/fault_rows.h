#pragma once
// The stand-in's standard faults (its fault switch, POST /test/faults) as rows of a QTest data
// table, each with the piece of the status line a panel shows for it, so that a test writes
// only what is its own: the words for an answer of the wrong types, and any rows of its own.
//
//   QTest::addColumn<QString>("path");
//   QTest::addColumn<QString>("kind");
//   QTest::addColumn<QString>("status");
//   add_fault_rows("calendar", {.wrong_types = "calendar: malformed answer", .lead = "calendar: "},
//                  "/v1/events/economic");
#include <QByteArray>
#include <QString>
#include <QTest>

#include <array>
#include <type_traits>

// How a panel words the standard faults. "500: injected fault", "network: timeout" and
// "network: invalid JSON" are the client's own words; a panel may put them after a lead of its
// own ("calendar: ", "filings unavailable ("), close the 500's ("…)"), and name the path the
// time-out and the invalid JSON came from ("network: timeout on /v1/curves/US").
struct FaultWords {
    QString wrong_types;  // the panel's words for an answer whose members have other types
    QString lead = {};
    QString path = {};    // set: " on <path>" after the time-out, " from <path>" after the JSON
    QString close = {};   // after "500: injected fault"
};

namespace fault_rows_detail {

struct Row {
    const char* kind;  // as the fault switch names it
    const char* name;  // in the row's name
    QString status;
};
std::array<Row, 4> standard_rows(const FaultWords& words);

template <class T>
auto cell(const T& value)
{
    // A string literal goes in as the QString a QTest table takes it as; anything else as is.
    if constexpr (std::is_same_v<std::decay_t<const T&>, const char*> || std::is_same_v<std::decay_t<T>, char*>)
        return QString::fromUtf8(value);
    else
        return value;
}

}  // namespace fault_rows_detail

// Adds to the current data table the rows "<name> 500", "<name> stall", "<name> truncated"
// and "<name> wrong types" (the bare kinds when `name` is empty), each holding the `cells`,
// then the kind ("500", "stall", "truncate", "wrong_types") as a Kind (QString or QByteArray),
// then the piece of the status line as a QString.
template <class Kind = QString, class... Cells>
void add_fault_rows(const QString& name, const FaultWords& words, const Cells&... cells)
{
    for (const fault_rows_detail::Row& row : fault_rows_detail::standard_rows(words)) {
        const QString title = name.isEmpty() ? QString::fromLatin1(row.name)
                                             : name + QLatin1Char(' ') + QLatin1String(row.name);
        QTestData& data = (QTest::newRow(title.toUtf8().constData()) << ... << fault_rows_detail::cell(cells));
        if constexpr (std::is_same_v<Kind, QByteArray>)
            data << QByteArray(row.kind);
        else
            data << QString::fromLatin1(row.kind);
        data << row.status;
    }
}
