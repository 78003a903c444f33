#include "server/regional_data.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "server/stable_noise.h"

namespace regional_data {
namespace {

std::string to_std(const QString& s) { return s.toStdString(); }

quint32 code_seed(const QString& code) { return quint32(code.toUInt()) * 2654435761u + quint32(code.size()); }

struct County {
    const char* code;
    const char* name;
    int count;
};

// The counties and how many municipalities each holds (357 in all).
constexpr std::array<County, 15> COUNTIES{{
    {"03", "Oslo", 1},       {"11", "Rogaland", 23},  {"15", "Møre og Romsdal", 26}, {"18", "Nordland", 41},
    {"31", "Østfold", 12},   {"32", "Akershus", 21},  {"33", "Buskerud", 18},        {"34", "Innlandet", 47},
    {"39", "Vestfold", 6},   {"40", "Telemark", 17},  {"42", "Agder", 25},           {"46", "Vestland", 43},
    {"50", "Trøndelag", 38}, {"55", "Troms", 21},     {"56", "Finnmark", 18},
}};

struct Known {
    const char* code;
    const char* name;
    int population;
};

// The larger towns, by their current codes; every other municipality gets a made-up name.
constexpr std::array<Known, 20> KNOWN{{
    {"0301", "Oslo", 717700},         {"4601", "Bergen", 291900},      {"5001", "Trondheim", 214600},
    {"1103", "Stavanger", 148700},    {"3201", "Bærum", 131200},       {"4204", "Kristiansand", 117400},
    {"3301", "Drammen", 104200},      {"3107", "Fredrikstad", 84300},  {"1108", "Sandnes", 83300},
    {"5501", "Tromsø", 78700},        {"1507", "Ålesund", 68400},      {"3105", "Sarpsborg", 59800},
    {"3905", "Tønsberg", 58900},      {"4003", "Skien", 56200},        {"1804", "Bodø", 53700},
    {"3403", "Hamar", 32900},         {"3405", "Lillehammer", 29100},  {"4001", "Porsgrunn", 37200},
    {"5601", "Alta", 21500},          {"5603", "Hammerfest", 11400},
}};

constexpr std::array<const char*, 40> PREFIXES{
    "Aur",  "Bakke", "Berg",  "Bjør",  "Bratt", "Dal",  "Eids", "Elve",  "Fjell", "Flå",
    "Fol",  "Gran",  "Haga",  "Hals",  "Hol",   "Høy",  "Kvin", "Lang",  "Lille", "Lund",
    "Mel",  "Mo",    "Nord",  "Ram",   "Rein",  "Ringe", "Sand", "Sel",   "Skog",  "Sol",
    "Stor", "Strand", "Sunn", "Tin",   "Ulv",   "Vang", "Vest", "Vik",   "Øster", "Ås"};
constexpr std::array<const char*, 20> SUFFIXES{
    "dal", "vik", "nes", "øy", "berg", "fjord", "heim", "stad", "sund", "land",
    "voll", "ås", "rud", "bø", "ås", "set", "haug", "mark", "ness", "seter"};

struct Municipality {
    QString code;
    QString name;
    double population = 0;  // at the start of 2015
    double growth = 0;      // a year
    bool priced = false;    // m² price published in most quarters
    bool thin_priced = false;  // published in some quarters only
    bool year_priced = false;  // the full-year price clears the threshold
    int history_rank = -1;     // in the frozen freehold history when >= 0
    std::optional<QDate> valid_from;  // a reform code: in force from this date
    QString dead_code;                // the code it replaced
};

// Quarterly periods 2006K1 .. 2029K4, annual ones 2006 .. 2029.
constexpr int FIRST_YEAR = 2006;
constexpr int LAST_YEAR = 2029;

struct Cell {
    QString region;
    QDate date;
    std::optional<double> value;
};

struct Dataset {
    const char* key;
    char frequency;
    // How long after a period ends it is published, in days; none: frozen.
    std::optional<int> lag_days;
    std::vector<Cell> cells;  // ascending by date, then region
};

QString made_up_name(int index, const QSet<QString>& taken)
{
    const int n = int(PREFIXES.size() * SUFFIXES.size());
    for (int k = 0; k < n; ++k) {
        const int at = int((quint64(index + k) * 7919u) % quint64(n));
        const QString name = QString::fromUtf8(PREFIXES[std::size_t(at) % PREFIXES.size()]) +
                             QString::fromUtf8(SUFFIXES[std::size_t(at) / PREFIXES.size()]);
        if (!taken.contains(name)) return name;
    }
    return QStringLiteral("Kommune %1").arg(index);
}

std::vector<Municipality> make_municipalities()
{
    QHash<QString, const Known*> known;
    QSet<QString> taken;
    for (const Known& k : KNOWN) {
        known.insert(QString::fromLatin1(k.code), &k);
        taken.insert(QString::fromUtf8(k.name));
    }
    std::vector<Municipality> out;
    int index = 0;
    for (const County& c : COUNTIES) {
        for (int i = 1; i <= c.count; ++i, ++index) {
            Municipality m;
            m.code = QStringLiteral("%1%2").arg(QString::fromLatin1(c.code)).arg(i, 2, 10, QLatin1Char('0'));
            const quint32 seed = code_seed(m.code);
            if (const Known* k = known.value(m.code)) {
                m.name = QString::fromUtf8(k->name);
                m.population = k->population / 1.08;
            } else {
                m.name = made_up_name(index, taken);
                taken.insert(m.name);
                // Most municipalities are small: a skewed spread from a few hundred to ~40 000.
                const double u = std::pow(stable_noise::unit(seed, 1), 1.9);
                m.population = std::exp(std::log(450.0) + u * (std::log(42000.0) - std::log(450.0)));
            }
            m.growth = -0.008 + 0.024 * stable_noise::unit(seed, 2);
            out.push_back(m);
        }
    }
    // Price coverage by size: the larger ~190 always publish, ~15 more in some quarters; the
    // full-year figure clears the threshold for ~278; the frozen history holds the largest 138.
    std::vector<int> order(out.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return out[a].population > out[b].population; });
    for (std::size_t r = 0; r < order.size(); ++r) {
        Municipality& m = out[std::size_t(order[r])];
        m.priced = r < 190;
        m.thin_priced = r >= 190 && r < 205;
        m.year_priced = r < 278;
        if (r < 138) m.history_rank = int(r);
    }
    // Reform codes: a few municipalities took a new code; the old one lives on as zeros.
    const std::array<std::pair<const char*, const char*>, 8> reforms{{
        {"4601", "1201"}, {"5001", "1601"}, {"3201", "0219"}, {"4204", "1001"},
        {"1507", "1504"}, {"3301", "0602"}, {"5501", "1902"}, {"3403", "0403"},
    }};
    for (const auto& [now, old] : reforms)
        for (Municipality& m : out)
            if (m.code == QLatin1String(now)) {
                m.dead_code = QString::fromLatin1(old);
                // Trøndelag merged in 2018, Vestland and Møre og Romsdal's towns in 2020, the
                // counties split again in 2024.
                const QLatin1String county(now, 2);
                m.valid_from = county == QLatin1String("50")                                        ? QDate(2018, 1, 1)
                               : county == QLatin1String("46") || county == QLatin1String("15") ? QDate(2020, 1, 1)
                                                                                                  : QDate(2024, 1, 1);
            }
    return out;
}

const std::vector<Municipality>& municipalities()
{
    static const std::vector<Municipality> all = make_municipalities();
    return all;
}

std::vector<QDate> quarters()
{
    std::vector<QDate> out;
    for (int y = FIRST_YEAR; y <= LAST_YEAR; ++y)
        for (int m = 1; m <= 10; m += 3) out.emplace_back(y, m, 1);
    return out;
}

double years_since_2015(const QDate& d) { return (d.year() - 2015) + (d.month() - 1) / 12.0; }

double population_at(const Municipality& m, const QDate& d)
{
    return m.population * std::pow(1.0 + m.growth, years_since_2015(d));
}

// The m² price level (NOK per m², BRA-i) by size, with a quarterly drift.
double price_at(const Municipality& m, const QDate& d, quint32 salt)
{
    const double size = (std::log(m.population) - std::log(450.0)) / (std::log(700000.0) - std::log(450.0));
    const quint32 seed = code_seed(m.code);
    // The capital is the dearest market; elsewhere the level scatters around its size.
    const bool capital = m.code == QLatin1String("0301");
    const double spread = capital ? 1.25 : 0.8 + 0.4 * stable_noise::unit(seed, 3);
    const double base = 21000.0 + 68000.0 * std::clamp(size, 0.0, 1.0) * spread;
    // The level is that of 2026; earlier quarters are lower by the quarterly drift.
    const double drift = capital ? 0.009 : 0.003 + 0.006 * stable_noise::unit(seed, 4);
    const double noise = 1.0 + 0.02 * (stable_noise::unit(seed, quint32(d.toJulianDay()), salt) - 0.5);
    return std::round(base * std::pow(1.0 + drift, (years_since_2015(d) - 11.0) * 4.0) * noise);
}

// A count of about `mean`, repeatable per (code, period, salt); small means give real zeros.
double count_of(const QString& code, const QDate& d, double mean, quint32 salt)
{
    const double u = stable_noise::unit(code_seed(code), quint32(d.toJulianDay()), salt);
    return std::max(0.0, std::round(mean * (0.55 + 0.9 * u) - 0.4));
}


bool in_force(const Municipality& m, const QDate& d) { return !m.valid_from || d >= *m.valid_from; }

void add(std::vector<Cell>& cells, const QString& region, const QDate& d, std::optional<double> v)
{
    cells.push_back(Cell{region, d, v});
}

// A count dataset: the municipalities' counts (zeros under a reform code before its
// validity, under the dead code after it), the country's total.
std::vector<Cell> counts(const std::vector<QDate>& periods, QDate first, double per_head,
                         const std::array<double, 4>& seasonal, quint32 salt, std::optional<double> threshold)
{
    std::vector<Cell> cells;
    for (const QDate& d : periods) {
        if (d < first) continue;
        double total = 0;
        for (const Municipality& m : municipalities()) {
            const double mean = population_at(m, d) * per_head * seasonal[std::size_t((d.month() - 1) / 3)];
            const double v = count_of(m.code, d, mean, salt);
            total += v;
            const bool live = in_force(m, d);
            if (!m.dead_code.isEmpty()) add(cells, m.dead_code, d, live ? 0.0 : v);
            if (!live) {
                add(cells, m.code, d, 0.0);
                continue;
            }
            if (threshold && v < *threshold)
                add(cells, m.code, d, std::nullopt);
            else
                add(cells, m.code, d, v);
        }
        add(cells, QStringLiteral("0"), d, total);
    }
    return cells;
}

std::vector<QDate> years()
{
    std::vector<QDate> out;
    for (int y = FIRST_YEAR; y <= LAST_YEAR; ++y) out.emplace_back(y, 1, 1);
    return out;
}

std::vector<Dataset> make_datasets()
{
    const std::vector<QDate> q = quarters();
    const std::vector<QDate> a = years();
    const std::array<double, 4> flat{1.0, 1.0, 1.0, 1.0};
    const std::array<double, 4> sales_season{0.8, 1.25, 1.05, 0.9};
    const std::array<double, 4> move_season{0.8, 1.0, 1.35, 0.85};
    std::vector<Dataset> out;

    // m² price from 2025K1: the larger municipalities every quarter, the thin ones in some.
    {
        Dataset ds{"NO.KOM.SQM", 'Q', 40, {}};
        for (const QDate& d : q) {
            if (d < QDate(2025, 1, 1)) continue;
            double sum = 0, weight = 0;
            for (const Municipality& m : municipalities()) {
                const bool shown = m.priced || (m.thin_priced && stable_noise::unit(code_seed(m.code), quint32(d.toJulianDay()), 11) < 0.5);
                if (!shown) {
                    // A confidentiality null: some thin ones are listed, most are absent.
                    if (m.thin_priced || stable_noise::unit(code_seed(m.code), 12) < 0.3) add(ds.cells, m.code, d, std::nullopt);
                    continue;
                }
                const double p = price_at(m, d, 1);
                add(ds.cells, m.code, d, p);
                sum += p * population_at(m, d);
                weight += population_at(m, d);
            }
            add(ds.cells, QStringLiteral("0"), d, std::round(sum / weight));
        }
        out.push_back(std::move(ds));
    }
    {
        Dataset ds{"NO.KOM.SALES", 'Q', 40, counts(q, QDate(2015, 1, 1), 1.0 / 210.0, sales_season, 21, 5.0)};
        out.push_back(std::move(ds));
    }
    out.push_back(Dataset{"NO.KOM.PERMITS", 'Q', 40, counts(q, QDate(2015, 1, 1), 1.0 / 650.0, flat, 31, std::nullopt)});
    out.push_back(Dataset{"NO.KOM.COMPLETED", 'Q', 40, counts(q, QDate(2015, 1, 1), 1.0 / 720.0, flat, 41, std::nullopt)});
    // Population at the end of the quarter, one quarter behind the price data; a reform code
    // starts at its validity.
    {
        Dataset ds{"NO.KOM.POP", 'Q', 130, {}};
        for (const QDate& d : q) {
            if (d < QDate(2015, 1, 1)) continue;
            double total = 0;
            for (const Municipality& m : municipalities()) {
                const double v = std::round(population_at(m, d.addMonths(3)));
                total += v;
                if (in_force(m, d)) add(ds.cells, m.code, d, v);
            }
            add(ds.cells, QStringLiteral("0"), d, total);
        }
        out.push_back(std::move(ds));
    }
    {
        std::vector<Cell> in = counts(q, QDate(2015, 1, 1), 0.0115, move_season, 51, std::nullopt);
        std::vector<Cell> out_cells = counts(q, QDate(2015, 1, 1), 0.0112, move_season, 61, std::nullopt);
        // Migration has no national figure: moves between municipalities net to zero.
        std::erase_if(in, [](const Cell& c) { return c.region == QLatin1String("0"); });
        std::erase_if(out_cells, [](const Cell& c) { return c.region == QLatin1String("0"); });
        out.push_back(Dataset{"NO.KOM.MIG.IN", 'Q', 130, std::move(in)});
        out.push_back(Dataset{"NO.KOM.MIG.OUT", 'Q', 130, std::move(out_cells)});
    }
    // Dwelling stock on 1 January, published in February.
    {
        Dataset ds{"NO.KOM.STOCK", 'A', -320, {}};
        for (const QDate& d : a) {
            if (d < QDate(2015, 1, 1)) continue;
            double total = 0;
            for (const Municipality& m : municipalities()) {
                const double v = std::round(population_at(m, d) / (2.02 + 0.2 * stable_noise::unit(code_seed(m.code), 71)));
                total += v;
                if (in_force(m, d)) add(ds.cells, m.code, d, v);
            }
            add(ds.cells, QStringLiteral("0"), d, total);
        }
        out.push_back(std::move(ds));
    }
    // The full-year m² price from 2025.
    {
        Dataset ds{"NO.KOM.SQM.A", 'A', 45, {}};
        for (const QDate& d : a) {
            if (d < QDate(2025, 1, 1)) continue;
            double sum = 0, weight = 0;
            for (const Municipality& m : municipalities()) {
                if (!m.year_priced) {
                    if (m.thin_priced) add(ds.cells, m.code, d, std::nullopt);
                    continue;
                }
                const double p = price_at(m, d.addMonths(6), 2);
                add(ds.cells, m.code, d, p);
                sum += p * population_at(m, d);
                weight += population_at(m, d);
            }
            add(ds.cells, QStringLiteral("0"), d, std::round(sum / weight));
        }
        out.push_back(std::move(ds));
    }
    out.push_back(Dataset{"NO.KOM.SALES.A", 'A', 45, counts(a, QDate(2015, 1, 1), 4.0 / 210.0, flat, 81, 5.0)});
    // The frozen freehold history on the old area definition, 2006K1 to 2024K4: the largest
    // 138 municipalities, of which the largest 51 reach its last quarter.
    {
        Dataset ds{"NO.KOM.SQM.FLAT.HIST", 'Q', std::nullopt, {}};
        for (const QDate& d : q) {
            if (d > QDate(2024, 10, 1)) break;
            for (const Municipality& m : municipalities()) {
                if (m.history_rank < 0) continue;
                // Smaller ones drop out of the sample in the later years.
                const int last_year = m.history_rank < 51 ? 2024 : 2012 + m.history_rank % 12;
                if (d.year() > last_year) continue;
                const bool gap = m.history_rank >= 80 && stable_noise::unit(code_seed(m.code), quint32(d.toJulianDay()), 91) < 0.15;
                add(ds.cells, m.code, d, gap ? std::nullopt : std::optional<double>(price_at(m, d, 3) * 0.93));
            }
        }
        out.push_back(std::move(ds));
    }
    for (Dataset& ds : out)
        std::stable_sort(ds.cells.begin(), ds.cells.end(), [](const Cell& x, const Cell& y) {
            return x.date != y.date ? x.date < y.date : x.region < y.region;
        });
    return out;
}

const std::vector<Dataset>& all_datasets()
{
    static const std::vector<Dataset> all = make_datasets();
    return all;
}

const Dataset* find(const QString& key)
{
    for (const Dataset& ds : all_datasets())
        if (key == QLatin1String(ds.key)) return &ds;
    return nullptr;
}

QDate period_end(const Dataset& ds, const QDate& start) { return start.addMonths(ds.frequency == 'A' ? 12 : 3).addDays(-1); }

// Whether a period was published by `today`; a frozen dataset has all its periods.
bool published(const Dataset& ds, const QDate& start, const QDate& today)
{
    if (!ds.lag_days) return true;
    return period_end(ds, start).addDays(*ds.lag_days) <= today;
}

std::optional<QDate> newest(const Dataset& ds, const QDate& today)
{
    std::optional<QDate> out;
    for (const Cell& c : ds.cells)
        if (c.value && published(ds, c.date, today)) out = c.date;
    return out;
}

Json regions()
{
    Json names = Json::object();
    names["0"] = "Norge";
    for (const County& c : COUNTIES) names[c.code] = c.name;
    for (const Municipality& m : municipalities()) {
        names[to_std(m.code)] = to_std(m.name);
        if (!m.dead_code.isEmpty()) names[to_std(m.dead_code)] = to_std(QStringLiteral("%1 (old code)").arg(m.name));
    }
    return names;
}

}  // namespace

bool known(const QString& key) { return find(key) != nullptr; }

Json datasets(const QDate& today)
{
    Json list = Json::array();
    for (const Dataset& ds : all_datasets()) {
        const std::optional<QDate> last = newest(ds, today);
        Json row = Json::object();
        row["key"] = ds.key;
        row["last_obs_date"] = last ? Json(to_std(last->toString(Qt::ISODate))) : Json(nullptr);
        row["frequency"] = std::string(1, ds.frequency);
        // A frozen table is overdue for good; the others when a period is two cycles late.
        const int cycle = ds.frequency == 'A' ? 366 : 92;
        row["stale"] = !ds.lag_days || !last || period_end(ds, *last).daysTo(today) > 2 * cycle + *ds.lag_days;
        list.push_back(std::move(row));
    }
    return list;
}

Json dataset(const QString& key, const QDate& today, const std::optional<QDate>& since, const std::optional<QString>& region)
{
    Json body = Json::object();
    const Dataset* ds = find(key);
    if (!ds) return body;
    body["key"] = ds->key;
    body["frequency"] = std::string(1, ds->frequency);
    body["regions"] = regions();
    Json obs = Json::array();
    const bool frozen = !ds->lag_days;
    for (const Cell& c : ds->cells) {
        if (since && c.date < *since) continue;
        if (region && c.region != *region) continue;
        if (!published(*ds, c.date, today)) continue;
        Json o = Json::object();
        o["region"] = to_std(c.region);
        o["date"] = to_std(c.date.toString(Qt::ISODate));
        // The frozen table came in as decimal text and is served as it was stored.
        if (!c.value)
            o["value"] = nullptr;
        else if (frozen)
            o["value"] = to_std(QString::number(*c.value, 'f', 1));
        else
            o["value"] = *c.value;
        obs.push_back(std::move(o));
    }
    body["observations"] = std::move(obs);
    return body;
}

}  // namespace regional_data
