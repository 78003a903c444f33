#pragma once
// The screener on the wire: the field vocabulary of GET /v1/screener/fields, the body of
// POST /v1/screener and its answer. The screener panel, the breadth panel's name rails and the
// alert editor read them. Numbers arrive as JSON numbers or decimal text and go through
// to_float; a missing, null, unreadable or non-finite value is missing, never 0.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/json.h"

// One screenable field: its wire key, how its values print (fmt_metric) and its family.
struct ScreenerField {
    QString name;
    QString kind;
    QString group;  // empty when absent: filed under "fields"
};

// The entries of the fields answer in server order; entries without a name are skipped.
QList<ScreenerField> read_screener_fields(const Json& answer);

// One clause: a field, an operator wire code (gt, gte, lt, lte, eq, ne) and a finite number.
struct ScreenClause {
    QString field;
    QString op;
    double value = 0;
};

struct ScreenRequest {
    QList<ScreenClause> filters;
    QStringList exchanges;                // empty: every exchange
    std::optional<QStringList> columns;   // sent only when set
    QString sort_field = QStringLiteral("market_cap");
    bool desc = true;
    int limit = 50;
};

// The JSON body of a request. A clause whose value is not finite is left out, so no
// non-finite number ever reaches the body.
Json screen_request_json(const ScreenRequest& request);

// One matching name.
struct ScreenRow {
    QString ticker;
    QString exchange;
    QString name;                    // empty when absent
    std::optional<QString> sector;   // none for null or absent
    std::optional<QString> industry;
    QString asof;                    // empty when absent
    bool has_values = false;         // false when the row carried no values object
    QHash<QString, std::optional<double>> values;

    // The row's value of a field; none when absent or unreadable.
    std::optional<double> value(const QString& field) const { return values.value(field); }
};

struct ScreenResult {
    QStringList fields;
    QList<ScreenRow> results;
};

// The answer of POST /v1/screener; rows without a ticker are skipped.
ScreenResult read_screen_result(const Json& answer);
// Whether an answer reads as a screen at all: a `results` list (empty included) whose
// elements, when there are any, carry a ticker as text.
bool screen_result_readable(const Json& answer);
