#pragma once
// The catalogue of stored macro-economic series (GET /v1/macro/series: a bare list in server
// order). Text members read as empty when missing or mistyped; `stale` as false.
#include <QList>
#include <QString>

#include "core/json.h"

struct MacroCatalogRow {
    QString key;  // "US.CPI.YOY": the series' path segment and an alert rule's macro_key
    QString country;
    QString category;
    QString title;  // may be empty
    QString frequency;
    QString unit;
    bool stale = false;
};

// Every row of the list, in server order; a non-list answer reads as empty.
QList<MacroCatalogRow> read_macro_catalog(const Json& answer);
