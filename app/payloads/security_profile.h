#pragma once
// The company profile of GET /v1/securities/{id}/profile: the master record (description,
// classification, officers, company facts) and the statement filing facts. DES reads all
// of it but the officers' birth years; the officers panel reads the officers.
#include <QList>
#include <QString>

#include <optional>

#include "core/json.h"

struct Officer {
    QString title;      // empty when missing
    QString name;       // empty when missing
    QString year_born;  // as served (a year number or text); empty when missing
};

struct SecurityProfile {
    // From `profile`, the master record (all empty when it is null or missing).
    QString description;
    QString profile_sector;
    QString profile_industry;
    QList<Officer> officers;  // in the server's order
    // Company facts, each the served value's text (a number as its decimal text).
    QString country;
    QString employees;
    QString ipo_date;
    QString fiscal_year_end;
    QString web_url;
    QString address;
    QString lei;

    // Top-level members.
    QString currency;
    QString sector;
    QString industry;
    QString reporting_profile;
    std::optional<qint64> restatement_count;
    std::optional<bool> has_fundamentals;

    // The top-level classification, else the master record's.
    QString sector_shown() const { return sector.isEmpty() ? profile_sector : sector; }
    QString industry_shown() const { return industry.isEmpty() ? profile_industry : industry; }
    // The number of archived restatements when it is positive; none otherwise.
    std::optional<qint64> restatements() const;
};

SecurityProfile read_security_profile(const Json& answer);
