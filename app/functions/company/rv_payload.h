#pragma once
// What RV reads of a peer set beyond the shared reader: whether the answer came in its shape
// at all, and how one metric cell prints.
#include <QString>
#include <QStringList>

#include <optional>

#include "core/json.h"

namespace functions::company {

// The metrics printed as compact money amounts; every other metric is a ratio.
const QStringList& RV_MONEY_METRICS();
// One metric cell: money by its compact amount, a fraction metric as a percentage, any other
// as a multiple; "—" when missing.
QString rv_metric_text(const QString& metric, std::optional<double> value);
// False for an answer that came back in the wrong shape: not an object, a metric list none
// of whose names is text, or a subject or peer whose ticker or exchange is not text. An
// answer that is merely thin (no peers, no subject) reads.
bool peers_readable(const Json& answer);

}  // namespace functions::company
