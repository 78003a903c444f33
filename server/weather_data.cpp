/*
 * Computes weather answers from two fixed tables of places, with no request to a weather service.
 * A location text is folded and matched to a Place; seasonal cosines, slow waves and hashed
 * numbers then give its values, which are packed into JSON or drawn as a PNG. No state changes
 * between calls and the caller passes the time in, so the same place and time give the same
 * answer, and figures built from the same helpers agree across answers. Most helpers take a "wall"
 * time: local clock digits held in a QDateTime marked as UTC, which must not be shifted again.
 */
#include "server/weather_data.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QtEndian>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

namespace weather_data {
namespace {

constexpr int HOURS = 48;
constexpr int DAYS = 16;
// Quarter-hour steps: 16 of them cover four hours.
constexpr int QUARTERS = 16;
constexpr int PAST_DAYS = 3;

const char* const MET_CREDIT = "MET Norway (CC BY 4.0)";
const char* const MODEL_CREDIT = "Weather data by Open-Meteo.com (CC BY 4.0)";
const char* const ARCHIVE_CREDIT = "Contains modified Copernicus Climate Change Service information (ERA5)";

// One row of the tables below. The texts are string literals, so copies and pointers stay valid
// for the life of the program.
struct Place {
    const char* key;       // "" for a gazetteer place
    const char* name;
    const char* group;     // nullptr: no group
    const char* country;
    // May be empty, as for Singapore. Together with the name it seeds unit_hash, so editing either
    // one changes all the hashed weather of the place.
    const char* admin1;
    const char* zone;      // IANA name
    double lat, lon;
    double mean_c;         // annual mean temperature
    // A negative value marks reversed seasons, as for Sydney; seasonal_mean uses its size and its
    // sign separately.
    double swing_c;        // half the gap between the warmest and the coldest month
    double diurnal_c;      // the day's range
    double wetness;        // 0 … 1
    // When false, the archive fields in locations are null and history answers no rows.
    bool synced;           // the archive holds days
    // Read only for synced places; the others hold 0.
    int first_year;
    // Reported by search, but it does not affect the order of the hits.
    long long population;
};

const std::vector<Place>& configured()
{
    // Built on first use and never changed, so the lookups can hand out pointers to its elements.
    // The order of the rows is the order in which locations and search list them.
    static const std::vector<Place> places{
        {"oslo", "Oslo", "Norway", "NO", "Oslo", "Europe/Oslo", 59.91, 10.75, 6.3, 9.5, 7.0, 0.45, true, 1940, 709037},
        {"bergen", "Bergen", "Norway", "NO", "Vestland", "Europe/Oslo", 60.39, 5.32, 8.0, 6.5, 5.0, 0.72, true, 1940, 291940},
        {"trondheim", "Trondheim", "Norway", "NO", "Trøndelag", "Europe/Oslo", 63.43, 10.40, 5.4, 7.5, 6.0, 0.55, true, 1940, 212660},
        {"stavanger", "Stavanger", "Norway", "NO", "Rogaland", "Europe/Oslo", 58.97, 5.73, 8.1, 6.0, 5.5, 0.62, true, 1940, 148681},
        {"tromso", "Tromsø", "Norway", "NO", "Troms", "Europe/Oslo", 69.65, 18.96, 3.3, 7.0, 4.0, 0.58, true, 1940, 78745},
        {"bodo", "Bodø", "Norway", "NO", "Nordland", "Europe/Oslo", 67.28, 14.40, 5.0, 6.5, 4.5, 0.55, false, 0, 53712},
        {"kristiansand", "Kristiansand", "Norway", "NO", "Agder", "Europe/Oslo", 58.15, 8.00, 7.6, 8.0, 6.5, 0.58, true, 1940, 116986},
        {"stockholm", "Stockholm", "Nordics", "SE", "Stockholm", "Europe/Stockholm", 59.33, 18.07, 7.4, 9.5, 6.5, 0.42, true, 1940, 984748},
        {"copenhagen", "Copenhagen", "Nordics", "DK", "Capital Region", "Europe/Copenhagen", 55.68, 12.57, 9.1, 8.0, 6.0, 0.45, true, 1940, 644431},
        {"helsinki", "Helsinki", "Nordics", "FI", "Uusimaa", "Europe/Helsinki", 60.17, 24.94, 6.4, 10.5, 6.0, 0.45, true, 1940, 674500},
        {"reykjavik", "Reykjavík", "Nordics", "IS", "Capital Region", "Atlantic/Reykjavik", 64.15, -21.94, 5.0, 5.5, 4.5, 0.60, true, 1940, 139875},
        {"london", "London", "Europe", "GB", "England", "Europe/London", 51.51, -0.13, 11.8, 6.5, 8.0, 0.42, true, 1940, 8961989},
        {"paris", "Paris", "Europe", "FR", "Île-de-France", "Europe/Paris", 48.86, 2.35, 12.5, 7.5, 8.5, 0.40, true, 1940, 2102650},
        {"berlin", "Berlin", "Europe", "DE", "Berlin", "Europe/Berlin", 52.52, 13.41, 10.3, 9.0, 8.5, 0.40, true, 1940, 3878100},
        {"zurich", "Zürich", "Europe", "CH", "Zurich", "Europe/Zurich", 47.37, 8.54, 9.8, 9.0, 8.5, 0.48, true, 1940, 421878},
        {"madrid", "Madrid", "Europe", "ES", "Madrid", "Europe/Madrid", 40.42, -3.70, 15.0, 10.0, 12.0, 0.22, true, 1940, 3332035},
        {"rome", "Rome", "Europe", "IT", "Lazio", "Europe/Rome", 41.89, 12.48, 15.7, 8.5, 10.0, 0.30, true, 1940, 2746984},
        {"new_york", "New York", "Americas", "US", "New York", "America/New_York", 40.71, -74.01, 13.0, 12.0, 8.0, 0.40, true, 1940, 8335897},
        {"chicago", "Chicago", "Americas", "US", "Illinois", "America/Chicago", 41.88, -87.63, 10.5, 14.0, 9.0, 0.38, true, 1940, 2665039},
        {"toronto", "Toronto", "Americas", "CA", "Ontario", "America/Toronto", 43.65, -79.38, 9.0, 13.0, 8.5, 0.40, true, 1940, 2794356},
        {"tokyo", "Tokyo", "Asia-Pacific", "JP", "Tokyo", "Asia/Tokyo", 35.68, 139.69, 16.0, 10.0, 7.5, 0.45, true, 1940, 13988129},
        {"singapore", "Singapore", "Asia-Pacific", "SG", "", "Asia/Singapore", 1.35, 103.82, 27.5, 0.8, 7.0, 0.65, true, 1940, 5917600},
        {"sydney", "Sydney", "Asia-Pacific", "AU", "New South Wales", "Australia/Sydney", -33.87, 151.21, 18.0, -5.0, 8.0, 0.40, true, 1940, 5450496},
    };
    return places;
}

// Places found by name only: a forecast, never an archive.
const std::vector<Place>& gazetteer()
{
    // Order matters among namesakes: a forecast for "Springfield" takes the first one, in
    // Illinois. The empty key is what marks these places as not configured.
    static const std::vector<Place> places{
        {"", "Lisbon", nullptr, "PT", "Lisbon", "Europe/Lisbon", 38.72, -9.14, 17.0, 6.0, 8.0, 0.30, false, 0, 545796},
        {"", "Ålesund", nullptr, "NO", "Møre og Romsdal", "Europe/Oslo", 62.47, 6.15, 7.2, 6.0, 4.5, 0.68, false, 0, 67114},
        {"", "Longyearbyen", nullptr, "SJ", "Svalbard", "Arctic/Longyearbyen", 78.22, 15.64, -4.0, 8.5, 4.0, 0.30, false, 0, 2417},
        {"", "Springfield", nullptr, "US", "Illinois", "America/Chicago", 39.80, -89.64, 12.0, 13.0, 9.0, 0.38, false, 0, 114394},
        {"", "Springfield", nullptr, "US", "Missouri", "America/Chicago", 37.21, -93.29, 13.5, 12.5, 10.0, 0.40, false, 0, 169176},
        {"", "Springfield", nullptr, "US", "Massachusetts", "America/New_York", 42.10, -72.59, 10.0, 12.0, 9.0, 0.42, false, 0, 155929},
        {"", "Vienna", nullptr, "AT", "Vienna", "Europe/Vienna", 48.21, 16.37, 11.4, 10.0, 8.5, 0.38, false, 0, 1982097},
    };
    return places;
}

// A repeatable number in [0, 1) for a place and a slot (an hour, a day).
double unit_hash(const Place& p, const QString& what)
{
    // The first letters of the slot, such as "p" for rain or "w" for wind, keep the draws for one
    // hour independent of each other. The region in the seed gives the three Springfields
    // different weather.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(p.name) + '|' + p.admin1 + '|' + what.toUtf8(), QCryptographicHash::Sha1);
    quint32 v = 0;
    // The first four bytes make one big-endian number. The cast matters where char is signed: a
    // byte of 0x80 or more would otherwise be sign-extended and overwrite the bits already
    // gathered.
    for (int i = 0; i < 4; ++i) v = (v << 8) | quint8(digest[i]);
    // Divided by 2 to the 32nd, so the largest value stays just below 1. The bytes 80 00 00 00
    // give 0.5.
    return double(v) / 4294967296.0;
}

QString folded(const QString& text)
{
    // Case and the Nordic letters aside, so "TROMSO", "Tromsø" and "tromso" are one place.
    QString t = text.trimmed().toCaseFolded();
    // Case folding came first, so only the small letters need listing. A new place with another
    // accented letter needs it added here before a plain spelling can match.
    t.replace(QStringLiteral("ø"), QStringLiteral("o")).replace(QStringLiteral("å"), QStringLiteral("a"))
        .replace(QStringLiteral("æ"), QStringLiteral("ae")).replace(QStringLiteral("ü"), QStringLiteral("u"))
        .replace(QStringLiteral("í"), QStringLiteral("i")).replace(QStringLiteral("î"), QStringLiteral("i"));
    // Makes the key "new_york" and the name "New York" compare equal. It must come before
    // simplified(), which then reduces runs of spaces to one and trims the ends again.
    t.replace(QLatin1Char('_'), QLatin1Char(' '));
    return t.simplified();
}

int offset_at(const Place& p, const QDateTime& instant)
{
    const QTimeZone zone(QByteArray(p.zone));
    // The offset is asked for an instant and not for the zone alone, so summer time counts: Oslo
    // gives 3600 in winter and 7200 in summer. An unknown zone falls back to UTC.
    return zone.isValid() ? zone.offsetFromUtc(instant) : 0;
}

QString offset_text(int seconds)
{
    const QChar sign = seconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    // The sign is taken first and the rest is worked out on the absolute value, so -12600 gives 3
    // hours and 30 minutes and reads "-03:30". Zero reads "+00:00".
    const int a = std::abs(seconds);
    return QStringLiteral("%1%2:%3").arg(sign).arg(a / 3600, 2, 10, QLatin1Char('0')).arg((a % 3600) / 60, 2, 10, QLatin1Char('0'));
}

// The instant as the place's wall clock, with the place's offset written after it.
QString local_stamp(const Place& p, const QDateTime& instant)
{
    // One offset serves both the clock digits and the suffix, so the stamp always names the
    // instant it was given. The argument must be a true instant, not a wall time.
    const int offset = offset_at(p, instant);
    const QDateTime wall = instant.toUTC().addSecs(offset);
    return wall.toString(QStringLiteral("yyyy-MM-ddTHH:mm")) + offset_text(offset);
}

double round1(double v) { return std::round(v * 10.0) / 10.0; }

// The day's climatological mean: warmest in late July in the north, late January in the south.
double seasonal_mean(const Place& p, const QDate& day)
{
    // The cosine peaks on day 200, in July.
    const double phase = 2.0 * std::numbers::pi * (day.dayOfYear() - 200) / 365.25;
    // A southern latitude and a negative swing lead to one reversal, not two. At the peak of the
    // cosine Oslo has 6.3 + 9.5 = 15.8 degrees and Sydney 18.0 - 5.0 = 13.0.
    return p.mean_c + std::abs(p.swing_c) * std::cos(phase) * (p.lat < 0 || p.swing_c < 0 ? -1.0 : 1.0);
}

double day_anomaly(const Place& p, const QDate& day)
{
    // Weather runs in spells: a slow wave across days with a little noise on top.
    const double wave = std::sin((day.toJulianDay() + unit_hash(p, QStringLiteral("phase")) * 40.0) / 4.3);
    // The wave adds at most 3.2 degrees and the noise at most 1.2, so a day stays within 4.4
    // degrees of its seasonal mean.
    return 3.2 * wave + (unit_hash(p, QStringLiteral("d") + day.toString(Qt::ISODate)) - 0.5) * 2.4;
}

double hour_temperature(const Place& p, const QDateTime& wall)
{
    const double mean = seasonal_mean(p, wall.date()) + day_anomaly(p, wall.date());
    const double hour = wall.time().hour() + wall.time().minute() / 60.0;
    // Warmest at 15:00 and coldest at 03:00 on the local clock, which is why a wall time is
    // needed. Oslo's range of 7.0 gives 3.5 degrees either way.
    const double diurnal = 0.5 * p.diurnal_c * std::cos(2.0 * std::numbers::pi * (hour - 15.0) / 24.0);
    return mean + diurnal;
}

double hour_precipitation(const Place& p, const QDateTime& wall)
{
    // The seed stops at the hour and the spell below uses whole hours too, so any minute within an
    // hour gives the same rain.
    const double wet = unit_hash(p, QStringLiteral("p") + wall.toString(QStringLiteral("yyyyMMddHH")));
    const double spell = 0.5 + 0.5 * std::sin(wall.date().toJulianDay() / 2.7 + wall.time().hour() / 9.0);
    const double chance = p.wetness * spell;
    // The draw decides both whether it rains and how much: it is dry above the limit, and the
    // further the draw falls below it, the heavier the rain.
    if (wet > chance * 0.6) return 0.0;
    // With wetness 0.45 and a full spell the limit is 0.27, and a draw of 0.135 gives 0.1 + 2.2 ×
    // 0.5 × 0.45, rounded to 0.6. The 0.1 keeps a wet hour above zero after rounding, which
    // weather_code relies on. The tiny floor prevents a division by zero when both the chance and
    // the draw are zero.
    return round1(0.1 + 2.2 * (1.0 - wet / std::max(chance * 0.6, 1e-9)) * p.wetness);
}

int weather_code(double temperature, double precip, double cloud)
{
    // Precipitation is tested before cloud, so a wet hour never gets a sky code. The numbers are
    // also ordered: sky codes are lowest, then rain, then the codes below freezing. forecast
    // depends on that order when it takes the highest code of a day.
    if (precip > 0.0) {
        if (temperature < 0.0) return precip > 1.5 ? 75 : (precip > 0.6 ? 73 : 71);
        if (precip > 1.8) return 65;
        if (precip > 0.8) return 63;
        return precip > 0.3 ? 61 : 51;
    }
    if (cloud > 0.8) return 3;
    if (cloud > 0.55) return 2;
    if (cloud > 0.3) return 1;
    return 0;
}

// Daylight from the sun's declination; the refraction of the horizon counted.
struct SunDay {
    // A full 86400 or 0 marks a day without sunrise or sunset, where the two times below are both
    // 0 and carry no meaning.
    double daylight_seconds;
    double rise_hours, set_hours;  // local wall clock, hours after midnight
};

SunDay sun_day(const Place& p, const QDate& day, int offset_seconds)
{
    // The sun's tilt in radians. It is lowest, at -23.44 degrees, on day 355, when the cosine's
    // argument completes a full turn.
    const double decl = -23.44 * std::cos(2.0 * std::numbers::pi * (day.dayOfYear() + 10) / 365.0) * std::numbers::pi / 180.0;
    const double lat = p.lat * std::numbers::pi / 180.0;
    const double h0 = -0.833 * std::numbers::pi / 180.0;
    // The cosine of the angle the earth turns between sunrise and noon. The division needs a
    // latitude short of the poles; the tables reach 78.22 degrees.
    const double cos_h = (std::sin(h0) - std::sin(lat) * std::sin(decl)) / (std::cos(lat) * std::cos(decl));
    // Solar noon on the local clock, at 15 degrees of longitude an hour. For Oslo in summer it is
    // 12 - 10.75 / 15 + 2 = 13.28, or about 13:17.
    const double noon = 12.0 - p.lon / 15.0 + offset_seconds / 3600.0;
    // The sun stays up all day here, and stays down in the next case. Both must leave before acos,
    // which has no real result outside -1 to 1.
    if (cos_h <= -1.0) return {86400.0, 0.0, 0.0};
    if (cos_h >= 1.0) return {0.0, 0.0, 0.0};
    // Half the day's length: an angle of π is 12 hours, so a cosine of 0 gives 6 hours and a
    // daylight of 43200 seconds.
    const double half = std::acos(cos_h) * 12.0 / std::numbers::pi;
    return {std::round(half * 2.0 * 3600.0), noon - half, noon + half};
}

QString day_clock(const QDate& day, double hours, int offset)
{
    // Kept within the day, because solar noon shifted by the offset can push a sunrise below 0 or
    // a sunset past 24. An hour of 24.5 becomes 23:59; without the clamp QTime would get an hour
    // it cannot hold.
    const int minutes = std::clamp(int(std::lround(hours * 60.0)), 0, 24 * 60 - 1);
    return QDateTime(day, QTime(minutes / 60, minutes % 60), QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-ddTHH:mm")) +
           offset_text(offset);
}

Json place_json(const Place& p)
{
    Json j = Json::object();
    // A gazetteer place has no key in its answer at all, and "configured" tells the two kinds
    // apart.
    if (*p.key) j["key"] = p.key;
    j["name"] = p.name;
    j["configured"] = *p.key != '\0';
    j["admin1"] = p.admin1;
    j["country"] = p.country;
    j["timezone"] = p.zone;
    j["latitude"] = p.lat;
    j["longitude"] = p.lon;
    return j;
}

Json hour_json(const Place& p, const QDateTime& instant)
{
    // Takes a true instant and does the shift to wall time itself, so callers must not add the
    // offset beforehand.
    const int offset = offset_at(p, instant);
    const QDateTime wall = instant.toUTC().addSecs(offset);
    const double t = hour_temperature(p, wall);
    const double precip = hour_precipitation(p, wall);
    const double cloud = unit_hash(p, QStringLiteral("c") + wall.toString(QStringLiteral("yyyyMMddHH")));
    const double wind = 4.0 + 22.0 * unit_hash(p, QStringLiteral("w") + wall.toString(QStringLiteral("yyyyMMddHH")));
    // Gusts run from 1.4 to 1.9 times the wind and grow with the cloud, so they never fall below
    // the wind.
    const double gust = wind * (1.4 + 0.5 * cloud);
    Json h = Json::object();
    h["ts"] = local_stamp(p, instant).toStdString();
    h["weather_code"] = weather_code(t, precip, cloud);
    h["temperature"] = round1(t);
    // Wind takes off a tenth of its speed, and air below 10 degrees a further 1.5. At 5 degrees
    // with wind 20 it feels like 5 - 2 - 1.5 = 1.5.
    h["apparent_temperature"] = round1(t - wind / 10.0 - (t < 10 ? 1.5 : 0.0));
    h["precipitation_mm"] = precip;
    // The two cases cannot overlap: a dry hour stays at 40 or below, while the lightest rain of
    // 0.1 mm already gives more than 55.
    h["precipitation_probability"] = std::round(std::min(100.0, precip > 0 ? 55 + precip * 15 : cloud * 40));
    // Tests the unrounded temperature, as weather_code does, so snowfall and a snow code appear in
    // the same hours.
    h["snowfall_cm"] = t < 0.0 ? round1(precip * 0.7) : 0.0;
    h["wind_speed"] = round1(wind);
    h["wind_gusts"] = round1(gust);
    h["wind_direction_deg"] = std::round(360.0 * unit_hash(p, QStringLiteral("dir") + wall.toString(QStringLiteral("yyyyMMdd"))) +
                                         wall.time().hour() * 3.0);
    h["humidity_pct"] = std::round(std::min(100.0, 60.0 + 30.0 * cloud + precip * 4.0));
    return h;
}

const Place* find_place(const QString& location, bool gazetteer_too)
{
    const QString q = folded(location);
    // Configured places win over gazetteer ones. The match is on the whole folded key or name,
    // never on a part of it, and the pointer returned leads into the static table.
    for (const Place& p : configured())
        if (folded(QString::fromUtf8(p.key)) == q || folded(QString::fromUtf8(p.name)) == q) return &p;
    if (gazetteer_too)
        for (const Place& p : gazetteer())
            if (folded(QString::fromUtf8(p.name)) == q) return &p;  // the first of namesakes
    return nullptr;
}

bool covered(const Place& p)
{
    // The edges of the box count as covered.
    return p.lat >= COVERAGE_LAT_MIN && p.lat <= COVERAGE_LAT_MAX && p.lon >= COVERAGE_LON_MIN && p.lon <= COVERAGE_LON_MAX;
}

// The newest frame time at or before `now`, on the radar's cadence.
QDateTime last_frame(const QDateTime& now)
{
    const qint64 secs = now.toUTC().toSecsSinceEpoch();
    // Takes off the remainder, so every call within one cadence step gets the same frame time.
    // radar, radar_frame and nowcast share this grid and must keep doing so for their times to
    // match.
    return QDateTime::fromSecsSinceEpoch(secs - secs % RADAR_CADENCE_SECONDS, QTimeZone::utc());
}

// radar_frame compares its input with this exact text, so a change of format here also changes
// which frame links are accepted.
QString utc_stamp(const QDateTime& t) { return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")); }

// The rain rate of a covered place at an instant: a band of showers that drifts across the
// map, so neighbouring frames and steps look alike.
double rain_rate(double x, double y, double minutes)
{
    // Two waves of different slope and speed are added, and only what rises above 0.55 is rain.
    // The sum peaks at 1.6, so the rate stays at or below (1.6 - 0.55) × 3.2 = 3.36. The
    // coordinates are map pixels, four to a degree.
    const double band = std::sin(x * 0.11 + y * 0.05 - minutes * 0.045) + 0.6 * std::sin(y * 0.17 - minutes * 0.03 + 1.3);
    return std::max(0.0, (band - 0.55) * 3.2);
}

quint32 crc32(const QByteArray& data)
{
    // The table for the CRC that PNG prescribes, built once on the first call. Each entry is the
    // effect of one byte value, so the loop below handles a byte at a time instead of a bit.
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xffffffffu;
    // The cast keeps bytes of 0x80 and above from turning negative and spoiling the index.
    // Starting from all ones and inverting at the end are part of the checksum's definition; empty
    // data gives 0.
    for (const char ch : data) c = table[(c ^ quint8(ch)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

void png_chunk(QByteArray& out, const char* type, const QByteArray& data)
{
    char len[4];
    // PNG numbers are big-endian. The length counts the data alone, while the checksum below also
    // covers the four letters of the type, so an empty IEND chunk has length 0 but still a real
    // checksum.
    qToBigEndian(quint32(data.size()), len);
    out.append(len, 4);
    QByteArray body(type, 4);
    body += data;
    out += body;
    char crc[4];
    qToBigEndian(crc32(body), crc);
    out.append(crc, 4);
}

// A small indexed PNG: `pixels` holds one palette index per pixel, row by row.
QByteArray indexed_png(int width, int height, const QByteArray& palette, const QByteArray& pixels)
{
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    // The three bytes not set below stay zero: the standard compression and filter methods, and no
    // interlacing.
    QByteArray ihdr(13, '\0');
    qToBigEndian(quint32(width), ihdr.data());
    qToBigEndian(quint32(height), ihdr.data() + 4);
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 3;  // indexed colour
    png_chunk(out, "IHDR", ihdr);
    // The palette must come before the image data, with three bytes for each colour.
    png_chunk(out, "PLTE", palette);
    QByteArray raw;
    // Each row takes one byte more than its pixels, for the filter type: a frame of 160 by 120
    // needs 161 × 120 = 19320 bytes. `pixels` must hold width times height entries, or rows would
    // come out short.
    raw.reserve((width + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // no filter
        raw += pixels.mid(qsizetype(y) * width, width);
    }
    // qCompress writes the length first, then a zlib stream: the stream is what PNG wants.
    png_chunk(out, "IDAT", qCompress(raw, 9).mid(4));
    png_chunk(out, "IEND", QByteArray());
    return out;
}

constexpr int FRAME_W = 160;
constexpr int FRAME_H = 120;

QByteArray frame_png(const Place& p, const QDateTime& at)
{
    // ground, coast, place mark, then four rain shades from light to heavy
    const QByteArray palette = QByteArray::fromHex("1a2430" "3a4a5a" "f0f0f0" "2f6fd0" "30a0e0" "40d080" "f0d040");
    const double minutes = at.toSecsSinceEpoch() / 60.0;
    QByteArray px(FRAME_W * FRAME_H, '\0');
    for (int y = 0; y < FRAME_H; ++y)
        for (int x = 0; x < FRAME_W; ++x) {
            char v = 0;
            // Map pixels, four to a degree, with north upwards and so subtracted. All places look
            // at one shared rain field through their own window, so a shower seen from one place
            // is found shifted in its neighbour's frame.
            const double gx = x + p.lon * 4.0, gy = y - p.lat * 4.0;
            if (std::abs(std::sin(gx * 0.05) * 18.0 + 60.0 - y) < 1.0) v = 1;
            const double r = rain_rate(gx, gy, minutes);
            // Rain is drawn over the coast. A rate of 0.1 or less leaves the ground visible; 0.5
            // gives shade 3, 1.0 gives 4, 2.0 gives 5 and 3.2 gives 6.
            if (r > 0.1) v = char(r > 3.0 ? 6 : r > 1.5 ? 5 : r > 0.6 ? 4 : 3);
            px[y * FRAME_W + x] = v;
        }
    // The place in the middle, a small cross.
    for (int d = -3; d <= 3; ++d) {
        // Drawn last, so that rain cannot hide it. The centre is row 60, column 80, which is index
        // 9680, and three pixels each way stay well inside the frame.
        px[(FRAME_H / 2) * FRAME_W + FRAME_W / 2 + d] = 2;
        px[(FRAME_H / 2 + d) * FRAME_W + FRAME_W / 2] = 2;
    }
    return indexed_png(FRAME_W, FRAME_H, palette, px);
}

Json archive_row(const Place& p, const QDate& day)
{
    const double normal = seasonal_mean(p, day);
    // A slow warming over the decades, so the trend has something to show.
    const double warming = (day.year() - 1940) * 0.018;
    const double mean = normal + day_anomaly(p, day) + warming - 1.0;
    const double wet = unit_hash(p, QStringLiteral("a") + day.toString(Qt::ISODate));
    // Rain falls when the draw is under 0.7 of the wetness, heaviest for a draw near 0. For Oslo
    // the limit is 0.315 and the most is 12 × 0.45 = 5.4 mm. A wetness of zero never passes the
    // test, so it is never divided by.
    const double precip = wet < p.wetness * 0.7 ? round1(12.0 * p.wetness * (1.0 - wet / (p.wetness * 0.7))) : 0.0;
    // Reuses the same draw, but keeps only the fraction after multiplying, so wind does not simply
    // rise and fall with the rain.
    const double wind = round1(10.0 + 25.0 * std::fmod(wet * 7.31, 1.0));
    Json row = Json::object();
    row["date"] = day.toString(Qt::ISODate).toStdString();
    row["temp_max"] = round1(mean + p.diurnal_c / 2);
    row["temp_min"] = round1(mean - p.diurnal_c / 2);
    row["temp_mean"] = round1(mean);
    row["precipitation_mm"] = precip;
    row["snowfall_cm"] = mean < 0.5 ? round1(precip * 0.7) : 0.0;
    row["wind_speed_max"] = wind;
    row["wind_gusts_max"] = round1(wind * 1.6);
    row["shortwave_radiation"] =
        round1(std::max(0.5, 25.0 * std::cos(std::abs(p.lat) * std::numbers::pi / 180.0) *
                                 (0.5 + 0.5 * std::cos(2.0 * std::numbers::pi * (day.dayOfYear() - 172) / 365.25))));
    return row;
}

}  // namespace

int configured_count() { return int(configured().size()); }

Json locations(bool archive, const QDateTime& now)
{
    Json list = Json::array();
    for (const Place& p : configured()) {
        Json l = Json::object();
        l["key"] = p.key;
        l["name"] = p.name;
        // Both branches are made Json because a null pointer must become a JSON null and not be
        // read as text.
        l["group"] = p.group ? Json(p.group) : Json(nullptr);
        if (archive) {
            // Only the archive form depends on `now`; the plain list is the same at any time.
            const int offset = offset_at(p, now);
            l["country"] = p.country;
            l["utc_offset_seconds"] = offset;
            if (p.synced) {
                // The nightly sync stores yesterday in the place's own calendar.
                const QDate day = now.toUTC().addSecs(offset).date().addDays(-1);
                const double mean = seasonal_mean(p, day) + day_anomaly(p, day);
                const double normal = seasonal_mean(p, day);
                double precip = 0.0;
                // These are already local hours, marked as UTC as hour_precipitation expects, so
                // no offset is applied to them.
                for (int hh = 0; hh < 24; ++hh)
                    precip += hour_precipitation(p, QDateTime(day, QTime(hh, 0), QTimeZone::utc()));
                Json latest = Json::object();
                latest["date"] = day.toString(Qt::ISODate).toStdString();
                latest["temp_max"] = round1(mean + p.diurnal_c / 2);
                latest["temp_min"] = round1(mean - p.diurnal_c / 2);
                latest["temp_mean"] = round1(mean);
                latest["precipitation_mm"] = round1(precip);
                latest["wind_speed_max"] = round1(12.0 + 30.0 * unit_hash(p, QStringLiteral("wm") + day.toString(Qt::ISODate)));
                l["latest"] = latest;
                // The seasonal part cancels out, so this is day_anomaly alone.
                l["anomaly_temp_mean"] = round1(mean - normal);
                l["normal_temp_mean"] = round1(normal);
                l["first_obs_date"] = QStringLiteral("%1-01-01").arg(p.first_year).toStdString();
            } else {
                // The fields are kept as nulls, so that an entry without an archive has the same
                // shape as the others.
                l["latest"] = nullptr;
                l["anomaly_temp_mean"] = nullptr;
                l["normal_temp_mean"] = nullptr;
                l["first_obs_date"] = nullptr;
            }
        }
        list.push_back(l);
    }
    return Json{{"locations", list}};
}

Json search(const QString& query)
{
    const QString q = folded(query);
    Json results = Json::array();
    // Each name starts with an empty text, so without this a blank query would return both tables
    // in full.
    if (q.isEmpty()) return Json{{"results", results}};
    const auto add = [&](const std::vector<Place>& places) {
        for (const Place& p : places) {
            // A name matches on its beginning, a key only as a whole: "osl" finds Oslo. Namesakes
            // are all listed, unlike in a forecast.
            if (!folded(QString::fromUtf8(p.name)).startsWith(q) && folded(QString::fromUtf8(p.key)) != q) continue;
            Json hit = Json::object();
            hit["name"] = p.name;
            hit["admin1"] = p.admin1;
            hit["country"] = p.country;
            hit["population"] = p.population;
            hit["configured"] = *p.key != '\0';
            results.push_back(hit);
        }
    };
    add(configured());
    add(gazetteer());
    return Json{{"results", results}};
}

std::optional<Json> forecast(const QString& location, const QDateTime& now)
{
    const QString q = folded(location);
    const Place* place = nullptr;
    for (const Place& p : configured())
        if (folded(QString::fromUtf8(p.key)) == q || folded(QString::fromUtf8(p.name)) == q) place = &p;
    if (!place)
        for (const Place& p : gazetteer())
            if (folded(QString::fromUtf8(p.name)) == q) {
                place = &p;  // the first of several namesakes, as a geocoder ranks them
                break;
            }
    if (!place) return std::nullopt;
    const Place& p = *place;

    const QDateTime utc = now.toUTC();
    const int offset = offset_at(p, utc);
    // The start of the running UTC hour. "current" and the first entry of "hourly" are both built
    // from it, so they show the same values.
    const QDateTime hour_start(utc.date(), QTime(utc.time().hour(), 0), QTimeZone::utc());

    Json answer = Json::object();
    answer["location"] = place_json(p);

    Json current = hour_json(p, hour_start);
    current.erase("precipitation_probability");
    current.erase("snowfall_cm");
    current["pressure_msl_hpa"] = round1(1013.0 + 18.0 * (unit_hash(p, QStringLiteral("hpa") + utc.date().toString(Qt::ISODate)) - 0.5));
    // The place's own date, which can differ from the UTC date: at 23:30 UTC Oslo is already in
    // the next day. The day rows and the past days count from here.
    const QDate local_today = utc.addSecs(offset).date();
    const SunDay today_sun = sun_day(p, local_today, offset);
    // A half sine from sunrise to sunset, highest midway between them. The floor of one hour under
    // the division guards the polar days and nights, where both times are 0.
    const double elevation_share = std::max(0.0, std::sin(std::numbers::pi * (utc.addSecs(offset).time().hour() - today_sun.rise_hours) /
                                                          std::max(1.0, today_sun.set_hours - today_sun.rise_hours)));
    current["uv_index"] = round1(std::max(0.0, (7.0 - std::abs(p.lat) / 12.0)) * elevation_share *
                                 (today_sun.daylight_seconds > 0 ? 1.0 : 0.0));
    answer["current"] = current;

    Json hourly = Json::array();
    for (int i = 0; i < HOURS; ++i) hourly.push_back(hour_json(p, hour_start.addSecs(3600LL * i)));
    answer["hourly"] = hourly;

    Json days = Json::array();
    for (int d = 0; d < DAYS; ++d) {
        const QDate day = local_today.addDays(d);
        double hi = -1e9, lo = 1e9, precip = 0, wind = 0, gust = 0, snow = 0, prob = 0;
        int code = 0, wettest = 0;
        for (int hh = 0; hh < 24; ++hh) {
            // Steps through local hours and turns each into an instant, since hour_json adds the
            // offset back. With an offset of 7200, local 00:00 is 22:00 UTC on the day before.
            const QDateTime instant = QDateTime(day, QTime(hh, 0), QTimeZone::utc()).addSecs(-offset);
            // The day is summed from the same rounded values that "hourly" shows, so the two do
            // not contradict each other. The first day includes the hours that have already
            // passed.
            const Json h = hour_json(p, instant);
            hi = std::max(hi, h["temperature"].get<double>());
            lo = std::min(lo, h["temperature"].get<double>());
            precip += h["precipitation_mm"].get<double>();
            snow += h["snowfall_cm"].get<double>();
            wind = std::max(wind, h["wind_speed"].get<double>());
            gust = std::max(gust, h["wind_gusts"].get<double>());
            prob = std::max(prob, h["precipitation_probability"].get<double>());
            // The day's sky is its midday sky, unless the day is a wet one.
            if (hh == 12) code = h["weather_code"].get<int>();
            wettest = std::max(wettest, h["weather_code"].get<int>());
        }
        // From 4 mm on, the highest code of the day replaces the midday one, so a day with heavy
        // rain but a clear noon is still shown as wet.
        if (precip >= 4.0) code = wettest;
        const SunDay sun = sun_day(p, day, offset);
        // Within a minute of no daylight or of a full day counts as polar too, so that a sunrise
        // and sunset almost at one moment are not printed.
        const bool polar = sun.daylight_seconds <= 60 || sun.daylight_seconds >= 86340;
        Json row = Json::object();
        row["date"] = day.toString(Qt::ISODate).toStdString();
        row["weather_code"] = code;
        row["temp_max"] = round1(hi);
        row["temp_min"] = round1(lo);
        row["precipitation_mm"] = round1(precip);
        row["precipitation_probability"] = prob;
        row["snowfall_cm"] = round1(snow);
        row["wind_speed_max"] = round1(wind);
        row["wind_gusts_max"] = round1(gust);
        // Polar days and nights read 00:00 for both; the daylight tells them apart.
        row["sunrise"] = day_clock(day, polar ? 0.0 : sun.rise_hours, offset).toStdString();
        row["sunset"] = day_clock(day, polar ? 0.0 : sun.set_hours, offset).toStdString();
        row["daylight_seconds"] = sun.daylight_seconds;
        days.push_back(row);
    }
    answer["days"] = days;

    Json minutely = Json::array();
    // Integer division rounds down to the quarter: minute 37 gives 37 / 15 × 15 = 30.
    const QDateTime quarter(utc.date(), QTime(utc.time().hour(), utc.time().minute() / 15 * 15), QTimeZone::utc());
    for (int i = 0; i < QUARTERS; ++i) {
        const QDateTime instant = quarter.addSecs(900LL * i);
        const QDateTime wall = instant.addSecs(offset);
        Json step = Json::object();
        step["ts"] = local_stamp(p, instant).toStdString();
        // The temperature moves with the minutes, while the rain below holds for the whole hour,
        // so quarters of one hour repeat the same rain.
        step["temperature"] = round1(hour_temperature(p, wall));
        step["precipitation_mm_h"] = hour_precipitation(p, QDateTime(wall.date(), QTime(wall.time().hour(), 0), QTimeZone::utc()));
        minutely.push_back(step);
    }
    answer["minutely"] = minutely;

    Json past = Json::array();
    // Counts down, so the oldest day comes first and yesterday last.
    for (int d = PAST_DAYS; d >= 1; --d) {
        const QDate day = local_today.addDays(-d);
        // The same sum as in locations, so yesterday's temperatures agree between the two answers.
        const double mean = seasonal_mean(p, day) + day_anomaly(p, day);
        past.push_back(Json{{"date", day.toString(Qt::ISODate).toStdString()},
                            {"temp_max", round1(mean + p.diurnal_c / 2)},
                            {"temp_mean", round1(mean)},
                            {"temp_min", round1(mean - p.diurnal_c / 2)},
                            {"precipitation_mm", round1(p.wetness * 4.0 * unit_hash(p, QStringLiteral("pd") + day.toString(Qt::ISODate)))},
                            {"snowfall_cm", 0.0},
                            {"wind_speed_max", round1(10.0 + 25.0 * unit_hash(p, QStringLiteral("wm") + day.toString(Qt::ISODate)))},
                            {"wind_gusts_max", round1(20.0 + 35.0 * unit_hash(p, QStringLiteral("gm") + day.toString(Qt::ISODate)))},
                            {"shortwave_radiation", round1(std::max(0.5, 25.0 * std::cos(std::abs(p.lat) * std::numbers::pi / 180.0) *
                                                                            (0.5 + 0.5 * std::cos(2.0 * std::numbers::pi * (day.dayOfYear() - 172) / 365.25))))}});
    }
    answer["past_days"] = past;

    // The sources credited for what the answer holds.
    const bool nordic = std::string_view(p.country) == "NO" || std::string_view(p.country) == "SE" ||
                        std::string_view(p.country) == "DK" || std::string_view(p.country) == "FI" ||
                        std::string_view(p.country) == "SJ";
    Json attribution = Json::array({nordic ? MET_CREDIT : MODEL_CREDIT});
    // Only a place with archive days gets this second credit.
    if (*p.key && p.synced) attribution.push_back(ARCHIVE_CREDIT);
    answer["attribution"] = attribution;
    return answer;
}

std::optional<Json> nowcast(const QString& location, const QDateTime& now)
{
    const Place* place = find_place(location, true);
    if (!place) return std::nullopt;
    // A known place outside the radar area answers a null nowcast, while an unknown one answers
    // none, so the caller can tell them apart.
    if (!covered(*place)) return Json{{"nowcast", nullptr}};
    const QDateTime first = last_frame(now);
    Json steps = Json::array();
    for (int i = 0; i < NOWCAST_STEPS; ++i) {
        const QDateTime at = first.addSecs(qint64(RADAR_CADENCE_SECONDS) * i);
        // These are the map coordinates of the middle pixel in frame_png (column 80, row 60), so
        // the first step matches the rain under the cross in the newest radar frame.
        const double rate = rain_rate(place->lon * 4.0 + 80.0, 60.0 - place->lat * 4.0, at.toSecsSinceEpoch() / 60.0);
        steps.push_back(Json{{"ts", utc_stamp(at).toStdString()}, {"precipitation_mm_h", round1(rate)}});
    }
    return Json{{"nowcast", Json{{"steps", steps}, {"attribution", "Nowcast: MET Norway (CC BY 4.0)"}}}};
}

std::optional<Json> radar(const QString& location, int frames, const QDateTime& now)
{
    const Place* place = find_place(location, true);
    if (!place) return std::nullopt;
    // A gazetteer place is turned away even inside the area, because a frame link needs a key and
    // radar_frame looks only at configured places.
    if (!covered(*place) || !*place->key)
        return Json{{"radar", nullptr},
                    {"note", QStringLiteral("no radar composite covers %1").arg(QString::fromUtf8(place->name)).toStdString()}};
    // Zero or a negative number still gives one frame, and a large one gives the maximum.
    const int n = std::clamp(frames, 1, RADAR_MAX_FRAMES);
    const QDateTime last = last_frame(now);
    Json list = Json::array();
    // Oldest first; the last entry, at i = 0, is the newest frame time.
    for (int i = n - 1; i >= 0; --i) {
        const QString ts = utc_stamp(last.addSecs(-qint64(RADAR_CADENCE_SECONDS) * i));
        const QString url = QStringLiteral("/v1/weather/radar/frame?location=%1&ts=%2").arg(QString::fromUtf8(place->key), ts);
        list.push_back(Json{{"ts", ts.toStdString()}, {"url", url.toStdString()}});
    }
    return Json{{"radar", Json{{"frames", list},
                               {"area_label", "Nordic"},
                               {"area", "nordic"},
                               {"attribution", MET_CREDIT},
                               {"cadence_seconds", RADAR_CADENCE_SECONDS}}}};
}

std::optional<QByteArray> radar_frame(const QString& key, const QString& ts, const QDateTime& now)
{
    const Place* place = nullptr;
    // The key is compared exactly, without folding, because it comes from a link that radar built.
    for (const Place& p : configured())
        if (QString::fromUtf8(p.key) == key) place = &p;
    if (!place || !covered(*place)) return std::nullopt;
    const QDateTime at = QDateTime::fromString(ts, Qt::ISODate);
    // Writing the time back and comparing accepts a single spelling for each frame. The same
    // instant with "+00:00" in place of "Z" is refused.
    if (!at.isValid() || utc_stamp(at) != ts) return std::nullopt;
    const QDateTime last = last_frame(now);
    const qint64 back = at.secsTo(last);
    // Refuses a time in the future, off the frame grid, or too old. The oldest accepted frame lies
    // RADAR_MAX_FRAMES - 1 steps back, which is the oldest that radar lists. As time moves on by a
    // step, the oldest link of a full list stops working.
    if (back < 0 || back % RADAR_CADENCE_SECONDS != 0 || back >= qint64(RADAR_CADENCE_SECONDS) * RADAR_MAX_FRAMES)
        return std::nullopt;
    return frame_png(*place, at);
}

std::optional<Json> history(const QString& location, const QDate& start, const QDateTime& now)
{
    // The gazetteer is left out, since its places have no archive; asking for one answers none.
    const Place* place = find_place(location, false);
    if (!place) return std::nullopt;
    const Place& p = *place;
    Json rows = Json::array();
    if (p.synced) {
        // Stored up to yesterday in the place's own calendar.
        const QDate last = now.toUTC().addSecs(offset_at(p, now)).date().addDays(-1);
        // An earlier start is moved up to the first stored year. A start after yesterday leaves
        // the loop without a round and the list empty, which is not an error.
        QDate day = std::max(start, QDate(p.first_year, 1, 1));
        // Both ends are included. Nothing limits the span, so an early start builds about 365 rows
        // for every year.
        for (; day <= last; day = day.addDays(1)) rows.push_back(archive_row(p, day));
    }
    return Json{{"location", Json{{"key", p.key}, {"name", p.name}}}, {"observations", rows}};
}

}  // namespace weather_data
