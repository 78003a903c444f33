#pragma once
// The readers of the composite answers: the caller's definitions (GET /v1/cix) and one
// composite's evaluated series (GET /v1/cix/{id}/series). Weights arrive as numbers or as
// decimal text; the text form as served is kept, so an untouched edit sends it back as stored.
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "core/json.h"

namespace functions::tools {

struct CixLeg {
    qint64 security_id = 0;
    QString symbol;  // display form, "EQNR.OL"
    QString name;
    std::optional<double> weight;  // none when missing or unreadable
    QString weight_text;           // the weight as served (its shortest text for a number)
};

struct CixDefinition {
    qint64 id = 0;
    QString code, name, kind, base_currency, adjusted;
    QList<CixLeg> legs;
};

// The definitions of a list answer in its order, or the refusal of an answer whose `cix` is
// not a list of definitions with ids.
struct CixList {
    QList<CixDefinition> rows;
    std::optional<QString> refused;
};
CixList read_cix_list(const Json& answer);

// One definition; none without an integer id.
std::optional<CixDefinition> read_cix_definition(const Json& row);

// The series answer: the composite's code ("?" without one) and kind, the (date, value) pairs
// whose value reads as a number, the method and the coverage.
struct CixSeries {
    QString code = QStringLiteral("?");
    QString kind;
    std::vector<std::pair<QString, double>> points;
    QString currency, basis;
    qint64 legs = 0, legs_with_data = 0;
    std::optional<QString> first_full_day;
};
CixSeries read_cix_series(const Json& answer);

// A weight in shortest general form with at most six significant digits: 0.5, 2, 0.123457.
QString weight_shown(double weight);

}  // namespace functions::tools
