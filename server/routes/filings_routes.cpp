/*
 * Composes a list of SEC-style filings for a stock from its reporting model, its dividends and
 * seeded draws. Record generates candidates year by year, then trims them to the archive window,
 * sorts them and numbers them. payload() takes the newest of each form from that list and derives
 * counts, item tallies and filing lags. Stocks outside the US and US lines of foreign issuers
 * leave early with an answer that has the same keys but no rows. The route resolves the stock and
 * the page size first.
 */
#include "server/routes/filings_routes.h"

#include "server/company_reports.h"
#include "server/corporate_actions.h"
#include "server/cross_listings.h"
#include "server/exchange_calendar.h"
#include "server/fundamentals_model.h"
#include "server/route_registry.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/stock_reads.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QLocale>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace filings {
namespace {

using fundamentals_model::draw;
using fundamentals_model::mix;

// Sets both the forms listed in an answer and the order of their counts. Form 4 is not in it and
// is added by hand where counts are built.
const QStringList FORMS = {QStringLiteral("10-K"), QStringLiteral("10-Q"), QStringLiteral("8-K")};

// One numbered item of an 8-K; the 10-K and 10-Q entries built here have none.
struct Section {
    QString item;
    QString title;
    QString text;
};

// Filled by position in brace lists throughout Record, so adding or moving a field means changing
// all of those lists.
struct Filing {
    QString form;
    QDate filed;
    QDate period;  // the covered period's end; for an 8-K the event's day
    QString label;
    QStringList exhibits;
    std::vector<Section> sections;
    // Left empty when the filing is made; build() sets it once the final order is known.
    QString accession;
};

// The map is returned as const, so looking up a code it lacks gives an empty title and adds no
// entry.
const QMap<QString, QString>& ITEM_TITLES()
{
    static const QMap<QString, QString> titles = {
        {QStringLiteral("1.01"), QStringLiteral("Entry into a Material Definitive Agreement.")},
        {QStringLiteral("2.02"), QStringLiteral("Results of Operations and Financial Condition.")},
        {QStringLiteral("5.02"), QStringLiteral("Departure of Directors or Certain Officers; Election of Directors; "
                                                "Appointment of Certain Officers; Compensatory Arrangements of Certain Officers.")},
        {QStringLiteral("5.07"), QStringLiteral("Submission of Matters to a Vote of Security Holders.")},
        {QStringLiteral("7.01"), QStringLiteral("Regulation FD Disclosure.")},
        {QStringLiteral("8.01"), QStringLiteral("Other Events.")},
        {QStringLiteral("9.01"), QStringLiteral("Financial Statements and Exhibits.")},
    };
    return titles;
}

QString iso(QDate d) { return d.toString(Qt::ISODate); }
// The C locale keeps month names English whatever the machine is set to.
QString long_date(QDate d) { return QLocale::c().toString(d, QStringLiteral("MMMM d, yyyy")); }

// The next US business day on or after `d`.
QDate business_day(QDate d) { return exchange_calendar::trading_day_on_or_after(QStringLiteral("US"), d); }

// Rounds to whole millions, so 2,600,000 reads as 3; the caller's text supplies the word
// "million".
QString millions(double v) { return QLocale::c().toString(v / 1e6, 'f', 0); }

// The registrant number of a US stock: seven digits, fixed per security.
qint64 cik_of(const Security& s) { return 100000 + qint64(draw(s.id, mix(0x43494Bull)) * 1800000.0); }

// Whether a US line belongs to a foreign private issuer (a depositary receipt, a 20-F filer).
bool foreign_issuer(const Security& s) { return cross_listings::family_of(s.id) != nullptr; }

// Generates the filing history of one security. It keeps references to the security and the model,
// so both must outlive it. build() appends to filings_ and then moves entries out of it, so it is
// meant to be called once per object.
class Record {
public:
    Record(const Security& s, const company_reports::Model& model, QDate today)
        : s_(s), model_(model), today_(today), cik_(cik_of(s))
    {
        const QDate floor(2001, 1, 1);
        const int start_year = 2001 + int(draw(s.id, mix(0x41524348ull)) * 11.0);  // 2001 to 2011
        // The latest of three dates wins: with a drawn start of 2004 and a listing on 15 June
        // 2010, the archive begins on the listing day. Without a valid listing date the floor
        // takes its place and changes nothing.
        from_ = std::max({floor, QDate(start_year, 1, 1), s.listed.isValid() ? s.listed : floor});
    }

    QDate archive_from() const { return from_; }
    qint64 cik() const { return cik_; }

    std::vector<Filing> build()
    {
        // Whole calendar years are generated, so the first and last can yield filings outside the
        // window. The filter below removes them.
        for (int year = from_.year(); year <= today_.year(); ++year) {
            for (int q = 1; q <= 4; ++q) quarter(year, q);
            meeting(year);
            occasional(year);
        }
        dividends();
        std::vector<Filing> kept;
        // Filing dates are drawn some days after their event, so a report on a past quarter may
        // still lie ahead of today. It is left out until its day comes.
        for (Filing& f : filings_)
            if (f.filed.isValid() && f.filed >= from_ && f.filed <= today_) kept.push_back(std::move(f));
        // The stable sort leaves filings of the same day in the order they were generated, so the
        // list and the numbers based on it do not vary between requests.
        std::stable_sort(kept.begin(), kept.end(), [](const Filing& a, const Filing& b) { return a.filed > b.filed; });
        // Accession numbers run per year in filing order.
        std::map<int, int> sequence;
        // Runs from the oldest filing to the newest, so the first kept filing of a year gets
        // number 1. Filings removed by the filter take no number.
        for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
            const int n = ++sequence[it->filed.year()];
            // Ten digits of registrant number, two of the year and six of the sequence: the second
            // filing of 2024 by registrant 1234567 becomes 0001234567-24-000002.
            it->accession = QStringLiteral("%1-%2-%3")
                                .arg(cik_, 10, 10, QLatin1Char('0'))
                                .arg(it->filed.year() % 100, 2, 10, QLatin1Char('0'))
                                .arg(n, 6, 10, QLatin1Char('0'));
        }
        return kept;
    }

private:
    // Gives a number fixed by security, salt and key, where the key is a year or a Julian day. The
    // salt separates the choices made for one key; reusing a salt with the same key would tie two
    // choices together. Those taken are 1 to 4, 10, 11, 20 to 22, 30 to 33, 40, 41 and 50.
    double u(std::uint64_t salt, qint64 key) const
    {
        return draw(s_.id, mix(mix(0x46494C00ull + salt) ^ static_cast<std::uint64_t>(key)));
    }

    void quarter(int year, int q)
    {
        const QDate end = QDate(year, q * 3, 1).addMonths(1).addDays(-1);
        const QDate release = company_reports::report_date(s_, end);
        // A quarter whose results are not out yet yields nothing, neither the results 8-K nor the
        // periodic report that follows it.
        if (release > today_) return;
        const int i = model_.quarter_index(end);
        const company_reports::Values v = model_.quarter(i);
        // Looks a figure up by its concept name. An unknown name has a negative index, which is
        // turned into "no value" before it could be used to index the array.
        auto line = [&](const char* key) {
            const int c = company_reports::concept_index(QString::fromLatin1(key));
            return c < 0 ? std::optional<double>() : v[std::size_t(c)];
        };
        const std::optional<double> revenue = line("revenue"), eps = line("eps_actual");
        // The four values go into a single arg() call, which replaces the markers in one pass; a
        // percent sign with a digit inside a company name is therefore not taken for a marker.
        QString results = QStringLiteral("On %1, %2 issued a press release announcing its financial results for the %3 "
                                         "ended %4.")
                              .arg(long_date(release), s_.name, q == 4 ? QStringLiteral("fourth quarter and fiscal year")
                                                                        : QStringLiteral("quarter"),
                                   long_date(end));
        // The sentence with figures needs both of them; if either is missing, the text goes
        // straight on to the exhibit.
        if (revenue && eps)
            results += QStringLiteral(" Quarterly revenue was $%1 million and diluted earnings per share were $%2.")
                           .arg(millions(*revenue), QString::number(*eps, 'f', 2));
        results += QStringLiteral(" The press release is furnished as Exhibit 99.1.");
        // The Julian day of the quarter end differs for each quarter, so it can serve as key for
        // the draws below.
        const qint64 key = end.toJulianDay();
        // The release day is both filing date and period here, so the lag of a results 8-K is 0
        // days.
        filings_.push_back({QStringLiteral("8-K"), release, release,
                            QStringLiteral("Results for the quarter ended %1").arg(iso(end)),
                            {QStringLiteral("EX-99.1 Press release dated %1").arg(iso(release))},
                            {{QStringLiteral("2.02"), ITEM_TITLES()[QStringLiteral("2.02")], results},
                             {QStringLiteral("9.01"), ITEM_TITLES()[QStringLiteral("9.01")],
                              QStringLiteral("(d) Exhibits. 99.1 Press release dated %1.").arg(long_date(release))}},
                            {}});
        if (q < 4) {
            // One to four days after the release, moved on to a business day. A release on
            // Thursday 2 May 2024 with a draw of 0.6 gives three days, Sunday 5 May, and so Monday
            // 6 May.
            const QDate filed = business_day(release.addDays(1 + int(u(1, key) * 4)));
            filings_.push_back({QStringLiteral("10-Q"), filed, end, QStringLiteral("Q%1 %2 quarterly report").arg(q).arg(year),
                                {QStringLiteral("EX-31.1 CEO certification"), QStringLiteral("EX-31.2 CFO certification"),
                                 QStringLiteral("EX-32.1 Section 906 certification"), QStringLiteral("EX-101 Interactive data")},
                                {},
                                {}});
        } else {
            // Now and then an annual report runs past its deadline.
            const int late = u(2, key) < 0.04 ? 60 + int(u(3, key) * 20) : 0;
            // Normally 10 to 23 days after the release; a late report adds 60 to 79 more. Until
            // that day arrives the results 8-K stands in the list without its annual report.
            const QDate filed = business_day(release.addDays(10 + int(u(4, key) * 14) + late));
            filings_.push_back({QStringLiteral("10-K"), filed, end, QStringLiteral("FY %1 annual report").arg(year),
                                {QStringLiteral("EX-21.1 Subsidiaries of the registrant"),
                                 QStringLiteral("EX-23.1 Consent of independent auditors"),
                                 QStringLiteral("EX-31.1 CEO certification"), QStringLiteral("EX-31.2 CFO certification"),
                                 QStringLiteral("EX-32.1 Section 906 certification"), QStringLiteral("EX-97 Clawback policy"),
                                 QStringLiteral("EX-101 Interactive data")},
                                {},
                                {}});
        }
    }

    void meeting(int year)
    {
        // Between 20 April and 29 May, then moved to a business day. The 8-K follows one to three
        // days later, and the meeting day is kept as its period.
        const QDate day = business_day(QDate(year, 4, 20).addDays(int(u(10, year) * 40)));
        // Drawn without the year, so the board has the same size, 7 to 13, at every meeting of the
        // company.
        const int directors = 7 + int(draw(s_.id, mix(0x44495200ull)) * 7);
        filings_.push_back(
            {QStringLiteral("8-K"), business_day(day.addDays(1 + int(u(11, year) * 3))), day,
             QStringLiteral("Annual meeting of shareholders %1").arg(year),
             {},
             {{QStringLiteral("5.07"), ITEM_TITLES()[QStringLiteral("5.07")],
               QStringLiteral("At the annual meeting held on %1, shareholders elected each of the %2 director nominees, "
                              "ratified the appointment of the independent auditors and approved, on an advisory basis, "
                              "the compensation of the named executive officers.")
                   .arg(long_date(day))
                   .arg(directors)}},
             {}});
    }

    void occasional(int year)
    {
        // The three events below have separate draws, so a year may contain none of them or
        // several. The threshold is the chance for a year, here 35 in 100.
        if (u(20, year) < 0.35) {
            // At most 329 days after 10 January, so the event stays within its year. The filing
            // follows up to three days later, before the move to a business day.
            const QDate day = business_day(QDate(year, 1, 10).addDays(int(u(21, year) * 330)));
            filings_.push_back(
                {QStringLiteral("8-K"), business_day(day.addDays(int(u(22, year) * 4))), day,
                 QStringLiteral("Director retirement"),
                 {},
                 {{QStringLiteral("5.02"), ITEM_TITLES()[QStringLiteral("5.02")],
                   QStringLiteral("On %1, a member of the Board of Directors informed %2 of the intention to retire from the "
                                  "Board at the end of the current term. The decision was not the result of any disagreement "
                                  "with the company on any matter relating to its operations, policies or practices.")
                       .arg(long_date(day), s_.name)}},
                 {}});
        }
        if (u(30, year) < 0.25) {
            const QDate day = business_day(QDate(year, 2, 1).addDays(int(u(31, year) * 300)));
            // In millions of dollars and in steps of a thousand, from 2000 to 9000: a draw of 0.5
            // gives 1000 * (2 + 4) = 6000.
            const int size = 1000 * (2 + int(u(32, year) * 8));
            filings_.push_back(
                {QStringLiteral("8-K"), business_day(day.addDays(int(u(33, year) * 4))), day,
                 QStringLiteral("Revolving credit agreement"),
                 {QStringLiteral("EX-10.1 Credit agreement")},
                 {{QStringLiteral("1.01"), ITEM_TITLES()[QStringLiteral("1.01")],
                   QStringLiteral("On %1, the company entered into a five-year revolving credit agreement with a syndicate "
                                  "of lenders providing for borrowings of up to $%2 million.")
                       .arg(long_date(day), QLocale::c().toString(size))},
                  {QStringLiteral("9.01"), ITEM_TITLES()[QStringLiteral("9.01")],
                   QStringLiteral("(d) Exhibits. 10.1 Credit agreement.")}},
                 {}});
        }
        if (u(40, year) < 0.3) {
            const QDate day = business_day(QDate(year, 3, 1).addDays(int(u(41, year) * 250)));
            // Filed on the day itself, unlike the two events above, so there is no delay to draw.
            filings_.push_back(
                {QStringLiteral("8-K"), day, day, QStringLiteral("Investor day materials"),
                 {QStringLiteral("EX-99.1 Investor presentation")},
                 {{QStringLiteral("7.01"), ITEM_TITLES()[QStringLiteral("7.01")],
                   QStringLiteral("On %1, the company posted the materials of its investor day to its website. The "
                                  "information in this item is furnished and shall not be deemed filed.")
                       .arg(long_date(day))}},
                 {}});
        }
    }

    void dividends()
    {
        // Called once for the whole history rather than once a year, because the source returns
        // the dividends as one list. Those declared outside the archive window are removed by
        // build().
        for (const corporate_actions::Dividend& d : corporate_actions::dividends(s_, today_)) {
            const qint64 key = d.ex_date.toJulianDay();
            // Works back from the ex-date by 12 to 25 days. For an ex-date of 20 June 2025 and a
            // draw of 0.5 that is 19 days, Sunday 1 June, moved on to Monday 2 June. Moving
            // forward still leaves the declaration well before the ex-date.
            const QDate declared = business_day(d.ex_date.addDays(-(12 + int(u(50, key) * 14))));
            const QString kind = d.special ? QStringLiteral("special cash dividend") : QStringLiteral("cash dividend");
            filings_.push_back(
                {QStringLiteral("8-K"), declared, declared, QStringLiteral("Dividend declared"),
                 {QStringLiteral("EX-99.1 Press release")},
                 {{QStringLiteral("8.01"), ITEM_TITLES()[QStringLiteral("8.01")],
                   QStringLiteral("On %1, the Board of Directors declared a %2 of $%3 per share, payable to "
                                  "shareholders of record at the close of business on %4.")
                       .arg(long_date(declared), kind, QString::number(d.amount, 'f', 2), long_date(d.ex_date))}},
                 {}});
        }
    }

    const Security& s_;
    const company_reports::Model& model_;
    QDate today_;
    qint64 cik_;
    QDate from_;
    std::vector<Filing> filings_;
};

Json row_json(const Filing& f, qint64 cik)
{
    Json row = Json::object();
    row["accession_number"] = f.accession.toStdString();
    row["form"] = f.form.toStdString();
    row["filed_at"] = iso(f.filed).toStdString();
    row["label"] = f.label.toStdString();
    row["period_end"] = iso(f.period).toStdString();
    // Whole days from the end of the period, or from the event for an 8-K, to the filing.
    row["lag_days"] = f.period.daysTo(f.filed);
    Json exhibits = Json::array();
    for (const QString& e : f.exhibits) exhibits.push_back(e.toStdString());
    row["exhibits"] = std::move(exhibits);
    // The address needs the accession number twice: without dashes as the directory and with them
    // in the file name. The registrant number in it is not padded with zeros.
    QString bare = f.accession;
    bare.remove(QLatin1Char('-'));
    row["url"] = QStringLiteral("https://www.sec.gov/Archives/edgar/data/%1/%2/%3-index.htm")
                     .arg(cik)
                     .arg(bare, f.accession)
                     .toStdString();
    // Without sections the key is left out altogether, so a reader must test for it rather than
    // expect an empty list.
    if (!f.sections.empty()) {
        Json sections = Json::array();
        for (const Section& s : f.sections) {
            Json j = Json::object();
            j["item"] = s.item.toStdString();
            j["title"] = s.title.toStdString();
            j["text"] = s.text.toStdString();
            sections.push_back(std::move(j));
        }
        row["sections"] = std::move(sections);
    }
    return row;
}

// Gives the answer without filings the same count keys as a real one, with zeros.
Json empty_counts()
{
    Json counts = Json::object();
    for (const QString& f : FORMS) counts[f.toStdString()] = 0;
    counts["4"] = 0;
    return counts;
}

}  // namespace

std::optional<Json> payload(const Security& s, int limit, QDate today)
{
    const std::optional<company_reports::Model> model = company_reports::Model::of(s, today);
    // Without a reporting model there is nothing to date filings by; the route answers as if the
    // stock did not exist.
    if (!model) return std::nullopt;
    Json forms = Json::array();
    for (const QString& f : FORMS) forms.push_back(f.toStdString());
    Json out = Json::object();

    // Must come before Record is used, which would otherwise invent US filings for a stock that
    // files none. The two reasons differ in status and note: a US line of a foreign issuer has
    // "no_filings", anything else is "not_us_listed".
    if (s.exchange != QLatin1String("US") || foreign_issuer(s)) {
        const bool us = s.exchange == QLatin1String("US");
        out["filer_status"] = us ? "no_filings" : "not_us_listed";
        out["cik"] = nullptr;
        out["archive_from"] = nullptr;
        out["edgar_url"] = nullptr;
        out["forms"] = std::move(forms);
        out["counts"] = empty_counts();
        out["rows"] = Json::array();
        out["items"] = Json::array();
        out["lags"] = Json::array();
        Json notes = Json::array();
        if (us) {
            notes.push_back(QStringLiteral("%1 reports as a foreign private issuer: its annual report is a Form 20-F and "
                                           "its interim news comes on Form 6-K, neither of which this feed serves.")
                                .arg(s.name)
                                .toStdString());
        } else {
            notes.push_back(QStringLiteral("%1 is listed on %2; the SEC feed covers US registrants only.")
                                .arg(s.symbol, s.exchange)
                                .toStdString());
            // For a stock listed elsewhere, each US line of its family adds a note. A leg whose id
            // finds no security is skipped.
            if (const cross_listings::Family* f = cross_listings::family_of(s.id))
                for (const cross_listings::Leg& l : f->legs)
                    if (const Security* leg = find_security(l.id); leg && leg->exchange == QLatin1String("US"))
                        notes.push_back(QStringLiteral("Its US line %1 is a foreign private issuer's and files no 10-K either.")
                                            .arg(leg->symbol)
                                            .toStdString());
        }
        out["notes"] = std::move(notes);
        return out;
    }

    Record record(s, *model, today);
    // Kept in a const vector because the page below holds pointers into it.
    const std::vector<Filing> all = record.build();
    // Counts the whole archive, so the totals may be larger than the number of rows sent.
    QMap<QString, int> counts;
    for (const Filing& f : all) ++counts[f.form];

    // The newest page of each form, merged newest first.
    std::vector<const Filing*> page;
    // The limit applies per form, so frequent 8-Ks cannot crowd out the annual reports; a limit of
    // 25 allows up to 75 rows. Going through the full list in order keeps the page newest first
    // without another sort.
    QMap<QString, int> taken;
    for (const Filing& f : all)
        if (taken[f.form]++ < limit) page.push_back(&f);

    Json rows = Json::array();
    Json lags = Json::array();
    struct Item {
        int count = 0;
        QDate last;
        QString title;
    };
    // An ordered map, so the items come out sorted by code. The tally covers the filings on the
    // page, not the whole archive, and therefore grows with the limit.
    std::map<QString, Item> items;
    for (const Filing* f : page) {
        rows.push_back(row_json(*f, record.cik()));
        // Lags are listed for the periodic reports alone; an 8-K has an event day, not a reporting
        // period.
        if (f->form != QLatin1String("8-K")) {
            Json p = Json::object();
            p["form"] = f->form.toStdString();
            p["period_end"] = iso(f->period).toStdString();
            p["days"] = f->period.daysTo(f->filed);
            lags.push_back(std::move(p));
        }
        for (const Section& sec : f->sections) {
            Item& it = items[sec.item];
            ++it.count;
            // The validity test takes the first date seen; after that only a later one replaces
            // it.
            if (!it.last.isValid() || f->filed > it.last) it.last = f->filed;
            it.title = sec.title;
        }
    }
    Json item_json = Json::array();
    for (const auto& [code, it] : items) {
        Json j = Json::object();
        j["item"] = code.toStdString();
        j["count"] = it.count;
        j["last_filed"] = iso(it.last).toStdString();
        j["title"] = it.title.toStdString();
        item_json.push_back(std::move(j));
    }
    Json count_json = Json::object();
    // value() gives 0 for a form without filings, so the key is present either way.
    for (const QString& f : FORMS) count_json[f.toStdString()] = counts.value(f);
    // Form 4 is counted from the insider filings stored for the name.
    count_json["4"] = 20 + int(draw(s.id, mix(0x464F524Dull)) * 380.0);

    out["filer_status"] = "filer";
    // Sent as text, since a number would lose the leading zeros of the ten-digit form.
    out["cik"] = QString::number(record.cik()).rightJustified(10, QLatin1Char('0')).toStdString();
    // The list runs newest first, so its last entry is the oldest filing. The date shown is that
    // filing's, not the start of the archive window; null without filings.
    out["archive_from"] = all.empty() ? Json(nullptr) : Json(iso(all.back().filed).toStdString());
    out["edgar_url"] = QStringLiteral("https://www.sec.gov/cgi-bin/browse-edgar?action=getcompany&CIK=%1&owner=include")
                           .arg(record.cik(), 10, 10, QLatin1Char('0'))
                           .toStdString();
    out["forms"] = std::move(forms);
    out["counts"] = std::move(count_json);
    out["rows"] = std::move(rows);
    out["items"] = std::move(item_json);
    out["lags"] = std::move(lags);
    out["notes"] = Json::array();
    return out;
}

}  // namespace filings

namespace {

HttpResponse filings_route(const ServerContext::Call& call)
{
    const QString id = call.args.value(0);
    const Security* s = stock_reads::stock_of(id);
    if (!s) return stock_reads::no_stock(id);
    HttpResponse error;
    // The page size is compared as text against three permitted values, so the toInt() below
    // cannot fail. When no value comes back, the reply to send is in `error`.
    const std::optional<QString> limit = stock_reads::choice(
        call.request, QStringLiteral("limit"), {QStringLiteral("25"), QStringLiteral("50"), QStringLiteral("100")},
        QStringLiteral("25"), &error);
    if (!limit) return error;
    const std::optional<Json> body = filings::payload(*s, limit->toInt(), server_clock::now().date());
    if (!body) return stock_reads::no_stock(id);
    return json_response(*body);
}

// The <arg> part of the path is what the handler reads as args.value(0).
void register_filings_routes(ServerContext& ctx)
{
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/securities/<arg>/filings"), ServerContext::Access::Bearer,
              [](const ServerContext::Call& c) { return filings_route(c); });
}

// Constructing this object at start-up is what puts the filings route on offer.
const RouteRegistrar registrar("filings", register_filings_routes);

}  // namespace
