#pragma once
// The reported statements and earnings of the stand-in's stocks:
//   GET /v1/securities/{id}/fundamentals   ?period=annual|quarterly|ttm &concepts=KEY &limit=N
//   GET /v1/securities/{id}/earnings
// Every statement line comes from one quarterly model per company whose trailing four
// quarters add up to the figures of the metrics snapshot, so the statements, the snapshot,
// the value drivers (same period ends) and the reported EPS of the earnings history agree.
// Half-year filers (London) report H1 and H2, and their trailing twelve months are built as
// FY + H1 - prior H1. Amounts are in the reporting currency, served partly as numbers and
// partly as decimal text; a line a company does not report is null or absent.
#include <QDate>
#include <QString>
#include <QStringList>

#include "server/company_profiles.h"
#include "server/fundamentals_model.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

using Json = nlohmann::ordered_json;

struct Security;

namespace company_reports {

// The 53 statement concepts in statement order (income, balance, cash flow, supplemental).
const QStringList& CONCEPTS();
inline constexpr int CONCEPT_COUNT = 53;

using Values = std::array<std::optional<double>, CONCEPT_COUNT>;

// The index of a concept in CONCEPTS(), or -1.
int concept_index(const QString& key);

// One company's quarterly model as of a day.
class Model {
public:
    // None for a security without statements (an index, a commodity, an unknown id).
    static std::optional<Model> of(const Security& security, QDate today);

    const Security& security() const { return *security_; }
    // The newest reported quarter end (quarter 0).
    QDate anchor() const { return anchor_; }
    bool semi_annual() const { return semi_; }

    // Quarter i's end: 0 the newest reported, 1 the one before, -1 the next to be reported.
    QDate quarter_end(int i) const;
    // The quarter index of a quarter end.
    int quarter_index(QDate end) const;
    // The statement lines over quarters first .. first + count - 1 (first the newest): flows
    // summed, balance sheet and share counts at the newest quarter's end, EPS over the sum.
    Values span(int first, int count) const;
    // One quarter's lines.
    Values quarter(int i) const { return span(i, 1); }

    // The reported periods of a kind ("annual", "quarterly" or "ttm"), newest first, at most
    // `limit`; each with its lines and, for "ttm", its components.
    struct Period {
        QDate end;
        QString fiscal_period;  // "FY", "Q1".."Q4", "H1", "H2", "TTM"
        int fiscal_year = 0;
        Values values;
        // TTM only: (period end, fiscal period, weight +1 or -1) of each period it sums.
        struct Component {
            QDate end;
            QString fiscal_period;
            int weight = 1;
        };
        std::vector<Component> components;
    };
    std::vector<Period> periods(const QString& kind, int limit) const;

    // The periods an earnings history reports: quarters, or half-years for a half-year filer.
    std::vector<Period> reported_periods(int count) const;

private:
    Model() = default;
    // The shape of a flow in quarter i before scaling (a product of trend, season and noise).
    double shape(int flow, int i) const;
    // A flow's amount in quarter i: its trailing twelve months spread over the shapes.
    double flow(int flow, int i) const;
    // One quarter's lines, balance sheet included.
    Values lines(int i) const;
    // A company constant in [lo, hi), fixed per security and salt.
    double constant(std::uint64_t salt, double lo, double hi) const;
    // Noise in [-0.5, 0.5) per salt and quarter.
    double noise(std::uint64_t salt, int i) const;

    const Security* security_ = nullptr;
    fundamentals_model::Fundamentals f_;
    company_profiles::Company company_;
    QDate today_;
    QDate anchor_;
    bool semi_ = false;
    double growth_ = 1.0;  // yearly growth factor of the trend
    std::array<double, 16> ttm_shape_{};  // per flow: the sum of its shapes over quarters 0..3
};

// The FundamentalsHistory answer; `concept_key` (empty: every concept) keeps one line.
std::optional<Json> fundamentals_json(const Security& security, const QString& period, const QString& concept_key,
                                      int limit, QDate today);

// The EarningsPayload answer: the reported periods oldest first with the consensus each
// met, beat or missed, and the next report.
std::optional<Json> earnings_json(const Security& security, QDate today);

// The day a period's result comes out: a trading day 21 to 44 days after its end.
QDate report_date(const Security& security, QDate period_end);

}  // namespace company_reports
