#pragma once
// The Norwegian shareholder register as NOWN reads it: the answers of the search, of one
// company-year's shareholders, holdings and history and of the two directions of its
// ownership graph, the register's rules shared by the board and the tables (egne aksjer, the
// holder and holding labels, the stake grade) and the cell texts of its tables.
//
// Percentages are in percent units (12.5 is 12.5 %); organisation numbers arrive as numbers
// or text and are kept as text; a missing key and null mean the same and a missing flag is
// false, except `in_register`, where a missing key is true and null false.
#include <QList>
#include <QString>

#include <optional>

#include "core/json.h"

namespace functions::company {

struct RegisterCoverage {
    QList<int> years_loaded;        // any order
    std::optional<bool> has_year;   // shareholders answers only
};

struct RegisterMatch {
    QString orgnr;
    QString company_name;
    std::optional<qint64> corporate_holders;
};

struct RegisterSearchPayload {
    QString query;
    QList<RegisterMatch> companies;
    RegisterCoverage coverage;
};

struct ShareholderRow {
    QString holder_orgnr, holder_name, current_name, country, share_class;
    std::optional<qint64> shares;
    std::optional<double> pct;
    std::optional<qint64> share_change;
    std::optional<qint64> lots;
    QString industry, municipality;
    std::optional<bool> is_treasury;
};

struct CombinedHolder {
    QString holder_orgnr, holder_name, current_name, country;
    std::optional<bool> is_treasury;
    std::optional<qint64> shares;
    std::optional<double> pct;
};

struct ShareholdersPayload {
    QString orgnr;
    std::optional<QString> company_name;
    std::optional<int> fiscal_year;
    QString as_of;
    bool in_register = true;
    std::optional<qint64> total_shares;
    std::optional<qint64> count;
    std::optional<double> corporate_pct, other_pct;
    std::optional<qint64> other_shares;
    std::optional<qint64> treasury_rows;
    std::optional<double> treasury_pct;
    bool multi_class = false;
    std::optional<qint64> share_classes;
    bool has_previous = false, has_total = false, rows_reconcile = false, wholly_private = false;
    RegisterCoverage coverage;
    QList<ShareholderRow> shareholders;
    QList<CombinedHolder> combined;
};

struct RegisterHoldingRow {
    QString orgnr, company_name, current_name, share_class;
    std::optional<qint64> shares;
    std::optional<double> pct;
    std::optional<qint64> share_change;
    QString industry, municipality;
    bool is_treasury = false;
};

struct RegisterHoldingsPayload {
    QString orgnr;
    std::optional<int> fiscal_year;
    QString holder_name;
    std::optional<qint64> companies, majority_stakes;
    QList<RegisterHoldingRow> holdings;
};

struct RegisterHistoryYear {
    std::optional<int> fiscal_year;
    std::optional<double> corporate_pct;
    std::optional<qint64> owns_companies;
};

struct RegisterHistoryPayload {
    QList<RegisterHistoryYear> years;  // oldest first
};

struct OwnershipGraphEntry {
    QString orgnr, name, current_name, country, industry, municipality;
    std::optional<double> pct;
    std::optional<qint64> shares, classes, depth;
    std::optional<double> path_pct, other_pct;
    bool is_treasury = false, repeat = false, truncated = false;
    std::optional<qint64> children_total;
    QList<OwnershipGraphEntry> children;
};

struct OwnershipGraphPayload {
    QString direction, orgnr;
    std::optional<int> fiscal_year;
    QString as_of;
    std::optional<qint64> companies, depth_reached;
    QList<OwnershipGraphEntry> nodes;
};

// Each reader answers none for an answer that did not come in its shape: not an object, or a
// member the panel keys on (a name, a year, a list) of another JSON type. A thin answer reads.
std::optional<RegisterSearchPayload> read_register_search(const Json& answer);
std::optional<ShareholdersPayload> read_shareholders(const Json& answer);
std::optional<RegisterHoldingsPayload> read_register_holdings(const Json& answer);
std::optional<RegisterHistoryPayload> read_register_history(const Json& answer);
// Levels deeper than this are not read.
inline constexpr int GRAPH_READ_DEPTH = 64;
std::optional<OwnershipGraphPayload> read_ownership_graph(const Json& answer);

// Egne aksjer: a row's own flag when it carries one, else whether the answer's number is
// non-empty and the holder's.
bool is_treasury_holder(const std::optional<bool>& flag, const QString& holder_orgnr, const QString& company_orgnr);
// "{name} — egne aksjer" for treasury; "{name} (now {current})" when renamed; "—" for no name.
QString holder_label(const QString& name, const QString& current_name, bool treasury);
// The company name, else its present name, else "—"; "… — egne aksjer" for treasury.
QString holding_label(const QString& company_name, const QString& current_name, bool treasury);

// The connector class of a stake: "majority" above 50, "third" from 33.34 to 50, else "base".
QString edge_class(std::optional<double> pct);

// Table cells: a stake with two decimals and no "%" ("—" when missing); a change with its
// sign always shown, grouped, no decimals ("—" when missing).
QString stake_cell(std::optional<double> pct);
QString change_text(std::optional<double> change);

// A year list as "first–last (n)", "—" when empty.
QString years_span(const QList<int>& years);

}  // namespace functions::company
