/*
 * Answers operator-only GET requests with JSON describing the health of the instance. At start-up
 * the registrar hands over a function that binds each path to a member function wrapped in an
 * operator check, so a request passes that check before any report is built. The system report
 * measures the machine through two free functions, one for the disk and one for the temperature
 * sensors. The other reports are computed on each request from the server clock and from noise
 * seeded by a day or job number, so nothing is stored between calls. The handlers share one
 * object, which holds only a reference to the server context.
 */
#include "server/routes/ops_status_routes.h"

#include "server/accounts.h"
#include "server/http_json.h"
#include "server/operator_store.h"
#include "server/route_registry.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/stable_noise.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <sys/statvfs.h>

#include <cmath>
#include <memory>

namespace ops_status {

Json disk_of(const QString& path)
{
    struct statvfs fs {};
    // A filesystem with zero blocks, as pseudo filesystems report, is treated like a failed call,
    // so the caller gets null rather than a disk of size 0.
    if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &fs) != 0 || fs.f_blocks == 0)
        return nullptr;
    // Block counts are in units of f_frsize; f_bsize stands in only when that field is zero.
    const double unit = fs.f_frsize ? double(fs.f_frsize) : double(fs.f_bsize);
    const double total = double(fs.f_blocks) * unit;
    const double free = double(fs.f_bavail) * unit;
    // What is not available to an ordinary user counts as used, as df counts it.
    const double used = total - double(fs.f_bfree) * unit;
    // Blocks reserved for root are in neither used nor free, so the two can add up to less than
    // total. With 100 blocks, 20 free and 15 of them available to ordinary users, used is 80, free
    // is 15 and the share is 80 / 95, or 84.21 after rounding.
    const double pct = used + free > 0 ? used / (used + free) * 100.0 : 0.0;
    return Json{{"path", to_std(path)},
                {"total_bytes", qint64(total)},
                {"used_bytes", qint64(used)},
                {"free_bytes", qint64(free)},
                {"used_pct", std::round(pct * 100.0) / 100.0}};
}

namespace {

// Turns a sysfs reading in thousandths of a degree into degrees, so 45500 becomes 45.5. A file
// that is absent, unreadable or not numeric gives nullopt, which is how optional limits such as
// _max and _crit come out as null.
std::optional<double> millidegrees(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    bool ok = false;
    const double v = QString::fromLatin1(f.readAll()).trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    return v / 1000.0;
}

Json number_or_null(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

// Reads at most 256 bytes. A file that cannot be opened gives an empty string, the same as a blank
// one, and sensors_under relies on that for its fallbacks.
QString first_line(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readLine(256)).trimmed();
}

}  // namespace

Json sensors_under(const QString& hwmon_root)
{
    Json out = Json::array();
    const QDir root(hwmon_root);
    // Sorting by name keeps the chips in a stable order, though a textual one: hwmon10 comes
    // before hwmon2. Entries under /sys/class/hwmon are symbolic links, which the Dirs filter
    // follows.
    for (const QString& chip_dir : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir dir(root.filePath(chip_dir));
        const QString chip = first_line(dir.filePath(QStringLiteral("name")));
        QStringList inputs = dir.entryList({QStringLiteral("temp*_input")}, QDir::Files);
        // temp2 before temp10.
        std::sort(inputs.begin(), inputs.end(), [](const QString& a, const QString& b) {
            // Skips the four letters of "temp" and compares the number before the underscore:
            // "temp10_input" gives 10.
            return a.mid(4).split(u'_').value(0).toInt() < b.mid(4).split(u'_').value(0).toInt();
        });
        for (const QString& input : inputs) {
            // sizeof counts the terminating NUL, so the + 1 takes it back out and exactly six
            // characters are dropped: "temp2_input" becomes "temp2". The label and limit file
            // names are built from this stem.
            const QString stem = input.left(input.size() - int(sizeof("_input")) + 1);
            // A sensor whose value cannot be read still gets an entry, with celsius null, so it
            // stays visible in the list.
            const std::optional<double> reading = millidegrees(dir.filePath(input));
            QString label = first_line(dir.filePath(stem + QStringLiteral("_label")));
            if (label.isEmpty()) label = stem;
            out.push_back(Json{{"chip", chip.isEmpty() ? Json(nullptr) : Json(to_std(chip))},
                               {"label", to_std(label)},
                               {"celsius", number_or_null(reading)},
                               {"high_celsius", number_or_null(millidegrees(dir.filePath(stem + QStringLiteral("_max"))))},
                               {"critical_celsius", number_or_null(millidegrees(dir.filePath(stem + QStringLiteral("_crit"))))}});
        }
    }
    // A missing root directory lists no entries and so also ends here as null.
    if (out.empty()) return nullptr;
    return out;
}

}  // namespace ops_status

namespace {

using M = HttpMethod;
using A = ServerContext::Access;
using ops_status::Json;

// One answer for a missing account, a non-admin and an inactive operator, so the caller cannot
// tell which test failed.
HttpResponse refused() { return error_response(HttpStatus::Forbidden, QStringLiteral("instance operators only")); }

// The conversion to UTC comes first so that the text ends in Z.
QString iso(const QDateTime& t) { return t.toUTC().toString(Qt::ISODate); }

class OpsStatusRoutes {
public:
    explicit OpsStatusRoutes(ServerContext& ctx) : ctx_(ctx) {}

    using Method = HttpResponse (OpsStatusRoutes::*)(const ServerContext::Call&);
    // Wraps a member function so that the account and its operator standing are looked up on each
    // request, not just at sign-in. The tests run in order, as the later ones dereference the
    // account. The session is read without a null test, so the wrapper needs calls that carry one.
    // The lambda holds a copy of the shared pointer, which keeps the object alive as long as the
    // handler.
    static ServerContext::Handler operators_only(const std::shared_ptr<OpsStatusRoutes>& self, Method handler)
    {
        return [self, handler](const ServerContext::Call& call) {
            const QSqlDatabase db = self->ctx_.db();
            const std::optional<Account> me = find_account_by_id(db, call.session->account_id);
            if (!me || !me->is_admin || !operator_store::standing(db, me->id).is_active) return refused();
            return ((*self).*handler)(call);
        };
    }

    // The ledger fills through the UTC day at a steady pace; the window resets at midnight.
    HttpResponse quota(const ServerContext::Call&)
    {
        const QDateTime now = server_clock::now();
        const double day_share = double(now.time().msecsSinceStartOfDay()) / 86400000.0;
        const qint64 budget = 100000;
        // Grows linearly to 62 percent of the budget: at noon 31000 is spent and 69000 remains.
        const qint64 spent = qint64(std::round(budget * 0.62 * day_share));
        const quint32 day = quint32(now.date().toJulianDay());
        // The noise depends on the day and the salt alone, so a provider's factor is fixed for the
        // day and its count never falls as the hours pass. Each provider needs its own salt to
        // vary independently.
        const auto calls = [&](quint32 salt, int per_day) {
            return qint64(std::round(per_day * day_share * (0.8 + 0.4 * stable_noise::unit(day, salt))));
        };
        return json_response(Json{
            {"eodhd",
             {{"budget", budget},
              {"spent", spent},
              {"remaining", budget - spent},
              {"interactive_reserve", 5000},
              {"quota_exhausted_until", nullptr}}},
            {"providers",
             Json::array({Json{{"provider", "eodhd"}, {"spent", spent}},
                          Json{{"provider", "fred"}, {"spent", calls(1, 2400)}},
                          Json{{"provider", "ecb"}, {"spent", calls(2, 180)}},
                          Json{{"provider", "ssb"}, {"spent", calls(3, 640)}},
                          Json{{"provider", "met"}, {"spent", calls(4, 1440)}}})}});
    }

    // One job every 72 minutes; the newest has been running for 9 minutes and one in seven failed.
    HttpResponse jobs(const ServerContext::Call&)
    {
        static const char* const KINDS[] = {"eod_prices", "fx_rates", "news", "macro_sync", "fundamentals"};
        const QDateTime now = server_clock::now();
        // Counts 72-minute periods since the epoch. When it advances, every job moves one place
        // down the list but keeps its id, and with it the kind, noise and outcome derived from
        // that id.
        const qint64 slot = now.toSecsSinceEpoch() / (72 * 60);
        Json jobs = Json::array();
        for (int i = 0; i < 20; ++i) {
            const qint64 id = 40000 + slot % 100000 - i;
            // Start times count back from now, not from the edge of the slot: job 0 began 9
            // minutes ago, job 1 81 minutes ago.
            const QDateTime started = now.addSecs(-9 * 60 - qint64(i) * 72 * 60);
            const char* kind = KINDS[quint64(id) % 5];
            const double noise = stable_noise::unit(quint32(id), 7);
            const qint64 took = 40 + qint64(noise * 900);
            Json job{{"id", id}, {"kind", kind}};
            // Tested before the failure rule, so the newest job shows as running whatever its id.
            // For the rest the id decides: 40001 leaves 3 when divided by 7, so it failed.
            if (i == 0) {
                job["status"] = "running";
                job["started_at"] = to_std(iso(started));
                job["finished_at"] = nullptr;
                job["detail"] = Json{{"securities", 1240}, {"done", 512}};
            } else if (quint64(id) % 7 == 3) {
                job["status"] = "failed";
                job["started_at"] = to_std(iso(started));
                job["finished_at"] = to_std(iso(started.addSecs(took / 4)));
                job["detail"] = Json{{"error", "provider answered 503"}, {"attempts", 3}};
            } else {
                job["status"] = "done";
                job["started_at"] = to_std(iso(started));
                job["finished_at"] = to_std(iso(started.addSecs(took)));
                job["detail"] = Json{{"rows", 800 + qint64(noise * 42000)}};
            }
            jobs.push_back(job);
        }
        const quint32 day = quint32(now.date().toJulianDay());
        Json tasks = Json::object();
        const char* const DATASETS[] = {"news", "fx", "eod", "fundamentals"};
        for (quint32 d = 0; d < 4; ++d) {
            // Seeded by day, dataset and state, so the queue counts hold still until the date
            // changes.
            const auto n = [&](quint32 salt, int scale) { return qint64(stable_noise::unit(day, d, salt) * scale); };
            Json states{{"PENDING", n(1, 400)}, {"LEASED", n(2, 12)}, {"RETRY", n(3, 6)}, {"DONE", 1200 + n(4, 3000)}};
            if (d == 3) states["FAILED_PERMANENT"] = 2;
            if (d == 2) states["QUARANTINED"] = 1;
            tasks[DATASETS[d]] = states;
        }
        return json_response(Json{{"jobs", jobs}, {"tasks", tasks}});
    }

    HttpResponse freshness(const ServerContext::Call&)
    {
        const QDate today = server_clock::today();
        // Starts from yesterday and steps back over the weekend: on a Monday it passes Sunday and
        // Saturday and lands on Friday.
        QDate last_fx = today.addDays(-1);
        while (last_fx.dayOfWeek() > 5) last_fx = last_fx.addDays(-1);
        // Each last_obs_date is today minus the same number given as age_days, so the two must be
        // changed together. Both ages exceed their expected cadence, which is why the series are
        // listed as stale.
        return json_response(Json{
            {"macro",
             {{"active", 64},
              {"stale",
               Json::array({Json{{"key", "NO.CPI.CORE"},
                                 {"provider", "ssb"},
                                 {"last_obs_date", to_std(today.addDays(-52).toString(Qt::ISODate))},
                                 {"age_days", 52},
                                 {"expected_cadence_days", 35},
                                 {"last_error", ""}},
                            Json{{"key", "US.HOUSING.STARTS"},
                                 {"provider", "fred"},
                                 {"last_obs_date", to_std(today.addDays(-41).toString(Qt::ISODate))},
                                 {"age_days", 41},
                                 {"expected_cadence_days", 31},
                                 {"last_error", "HTTP 429: rate limited, retry after 3600 s"}}})}}},
            {"curves",
             Json::array({Json{{"country", "NO"}, {"provider", "norges-bank"}, {"last_date", to_std(last_fx.toString(Qt::ISODate))}, {"stale", false}},
                          Json{{"country", "SE"}, {"provider", "riksbank"}, {"last_date", to_std(today.addDays(-9).toString(Qt::ISODate))}, {"stale", true}}})},
            {"fx", {{"stale", false}, {"last_date", to_std(last_fx.toString(Qt::ISODate))}}}});
    }

    HttpResponse system(const ServerContext::Call&)
    {
        const QSqlDatabase db = ctx_.db();
        const QFileInfo file(db.databaseName());
        // Without a database file on disk, as with an in-memory database, the disk report falls
        // back to the working directory and the size is null.
        const QString dir = file.exists() ? file.absolutePath() : QDir::currentPath();
        Json database{{"name", "sqlite"}, {"size_bytes", file.exists() ? Json(file.size()) : Json(nullptr)}};
        return json_response(Json{{"disk", ops_status::disk_of(dir)},
                                  {"database", database},
                                  {"sensors", ops_status::sensors_under(QStringLiteral("/sys/class/hwmon"))}});
    }

    // No account column: counts per day, kind and outcome only.
    HttpResponse notifications(const ServerContext::Call& call)
    {
        int days = 30;
        // An absent parameter leaves the default of 30; text that is not a whole number, or a
        // number outside DELIVERY_WINDOWS, is refused with 422.
        if (const std::optional<QString> text = query_param(call.request, QStringLiteral("days"))) {
            bool ok = false;
            days = text->trimmed().toInt(&ok);
            if (!ok || !DELIVERY_WINDOWS.contains(days))
                return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("days must be 7, 30 or 90"));
        }
        const QDate today = server_clock::today();
        Json daily = Json::array();
        qint64 sent = 0, failed = 0, skipped = 0;
        // Adds the row and its total in one step, so the totals equal the sum of the rows listed.
        // A count of zero leaves no row.
        const auto add = [&](const QDate& d, const char* kind, const char* outcome, qint64 count) {
            if (count <= 0) return;
            daily.push_back(Json{{"day", to_std(d.toString(Qt::ISODate))}, {"kind", kind}, {"outcome", outcome}, {"count", count}});
            if (QLatin1String(outcome) == QLatin1String("sent")) sent += count;
            else if (QLatin1String(outcome) == QLatin1String("failed")) failed += count;
            else skipped += count;
        };
        // Runs from today backwards, today included, so a 7-day window holds exactly one Monday.
        // Counts are seeded by the day's own number, so a day shows the same figures in every
        // window.
        for (int i = 0; i < days; ++i) {
            const QDate d = today.addDays(-i);
            const quint32 j = quint32(d.toJulianDay());
            add(d, "alert", "sent", qint64(stable_noise::unit(j, 1) * 9));
            add(d, "alert", "failed", stable_noise::unit(j, 2) > 0.9 ? 1 : 0);
            // Summaries go out on Mondays; a subscriber with nothing to report is skipped.
            if (d.dayOfWeek() == 1) {
                add(d, "digest", "sent", 4 + qint64(stable_noise::unit(j, 3) * 3));
                add(d, "digest", "skipped", 1 + qint64(stable_noise::unit(j, 4) * 2));
            }
        }
        return json_response(Json{{"daily", daily},
                                  {"totals", {{"sent", sent}, {"failed", failed}, {"skipped", skipped}}},
                                  {"subscribed", {{"alert", 6}, {"digest", 7}}},
                                  {"mail_configured", true}});
    }

private:
    // Held by reference, so the context must outlive the registered handlers.
    ServerContext& ctx_;
};

void register_ops_status_routes(ServerContext& ctx)
{
    const auto r = std::make_shared<OpsStatusRoutes>(ctx);
    // Captures r by reference, which is enough because it is used only during registration; the
    // handlers it makes keep their own copies of the pointer.
    const auto only = [&r](OpsStatusRoutes::Method m) { return OpsStatusRoutes::operators_only(r, m); };
    ctx.route(M::Get, QStringLiteral("/v1/admin/quota"), A::Bearer, only(&OpsStatusRoutes::quota));
    ctx.route(M::Get, QStringLiteral("/v1/admin/jobs"), A::Bearer, only(&OpsStatusRoutes::jobs));
    ctx.route(M::Get, QStringLiteral("/v1/admin/freshness"), A::Bearer, only(&OpsStatusRoutes::freshness));
    ctx.route(M::Get, QStringLiteral("/v1/admin/system"), A::Bearer, only(&OpsStatusRoutes::system));
    ctx.route(M::Get, QStringLiteral("/v1/admin/notifications"), A::Bearer, only(&OpsStatusRoutes::notifications));
}

// Constructed with the other namespace-scope objects at start-up; nothing else here calls the
// registration function.
const RouteRegistrar registrar("ops_status", register_ops_status_routes);

}  // namespace
