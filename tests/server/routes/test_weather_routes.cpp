// The weather paths against the running stand-in: the 23 configured locations in board
// order with their groups and current offsets, the archive variant's newest stored day in
// each place's own calendar (and the one place not synced yet), the search over configured
// places and the gazetteer, and forecasts whose stamps carry the place's own offset, also
// across the night the clocks go back; the nowcast and the radar inside and outside their
// coverage, the frames as PNG only for the listed stamps, and the daily archive from 1940.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <memory>

#include "support/server_process.h"

using Json = nlohmann::ordered_json;

namespace {

// Reads the stamp together with its offset, so two results compare as instants and not as
// wall-clock times: 16:00+01:00 is 15:00 UTC. Text that does not parse gives an invalid QDateTime,
// for which secsTo() returns 0, so the one-hour check below fails on it.
QDateTime stamp_instant(const std::string& ts)
{
    return QDateTime::fromString(QString::fromStdString(ts), Qt::ISODate);
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first and
// cleanupTestCase last, and feeds each slot from its _data namesake. The tests share one server
// process and one token and send it nothing but GET requests, so none depends on what another did.
class TestWeatherRoutes : public QObject {
    Q_OBJECT
private slots:
    // A QVERIFY that fails here makes Qt Test skip the test slots, so none of them uses a server
    // that did not start.
    void initTestCase()
    {
        server_ = std::make_unique<ServerProcess>();
        QVERIFY(server_->start());
        // Asked for after start() has succeeded; an empty token ends the run here and not as a row
        // of confusing refusals later.
        token_ = server_->demo_token();
        QVERIFY(!token_.isEmpty());
    }
    void cleanupTestCase() { server_.reset(); }

    // The queries are complete and well formed, and the frame row asks for a stamp that Oslo's
    // list does contain, so a 401 cannot be mistaken for one of the 422 or 404 answers in
    // refused_inputs.
    void bearer_required_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("locations") << "/v1/weather/locations";
        QTest::newRow("search") << "/v1/weather/search?q=oslo";
        QTest::newRow("forecast") << "/v1/weather/forecast?location=oslo";
        QTest::newRow("nowcast") << "/v1/weather/nowcast?location=oslo";
        QTest::newRow("radar") << "/v1/weather/radar?location=oslo&frames=12";
        QTest::newRow("frame") << "/v1/weather/radar/frame?location=oslo&ts=2026-11-18T15:00:00Z";
        QTest::newRow("history") << "/v1/weather/history?location=oslo&start=1900-01-01";
    }
    void bearer_required()
    {
        QFETCH(QString, path);
        // The last argument, the token, is left out here; the other tests pass token_.
        QCOMPARE(server_->call("GET", path).status, 401);
    }

    // A parameter that is missing or malformed gives 422; a well-formed request for something that
    // does not exist gives 404. The detail text is compared word for word, so rewording a message
    // on the server means changing its row here.
    void refused_inputs_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");
        QTest::newRow("no place") << "/v1/weather/forecast" << 422 << "location is required";
        // The two encoded spaces decode to blank text, which counts as no location at all: 422,
        // and not the 404 of an unknown place.
        QTest::newRow("blank place") << "/v1/weather/forecast?location=%20%20" << 422 << "location is required";
        QTest::newRow("nobody knows it") << "/v1/weather/forecast?location=Atlantis" << 404 << "no place found for Atlantis";
        QTest::newRow("no search text") << "/v1/weather/search" << 422 << "q is required";
        // One character over the limit of 120, so a check that is off by one shows here.
        QTest::newRow("search text too long") << "/v1/weather/search?q=" + QString(121, QLatin1Char('a')) << 422
                                              << "q is longer than 120 characters";
        QTest::newRow("too many frames") << "/v1/weather/radar?location=oslo&frames=500" << 422
                                         << "frames must be a whole number from 1 to 24";
        QTest::newRow("frames not a number") << "/v1/weather/radar?location=oslo&frames=x" << 422
                                             << "frames must be a whole number from 1 to 24";
        // The forecast does answer for Lisbon as an ad-hoc place, so this 404 is about the place
        // not being configured and not about it being unknown.
        QTest::newRow("history of an ad-hoc place") << "/v1/weather/history?location=Lisbon" << 404
                                                    << "Lisbon is not a configured location";
        // It has the shape of a date, but there is no month 13; the value must be a real calendar
        // day. 1900-01-01 is one and is accepted, although the archive starts later.
        QTest::newRow("history start not a date") << "/v1/weather/history?location=oslo&start=1900-13-45" << 422
                                                  << "start must be an ISO date";
        // The suite's clock is 15:00 UTC: 15:02 is off the cadence, 15:05 still to come, and
        // 12:00 older than any list.
        QTest::newRow("frame off the cadence") << "/v1/weather/radar/frame?location=oslo&ts=2026-11-18T15:02:00Z" << 404
                                               << "no radar frame for that place and time";
        QTest::newRow("frame from the future") << "/v1/weather/radar/frame?location=oslo&ts=2026-11-18T15:05:00Z" << 404
                                               << "no radar frame for that place and time";
        QTest::newRow("frame too old") << "/v1/weather/radar/frame?location=oslo&ts=2026-11-18T12:00:00Z" << 404
                                       << "no radar frame for that place and time";
        // 15:00 is a listed stamp for Oslo, so only the place can be the reason for this refusal.
        QTest::newRow("frame outside coverage") << "/v1/weather/radar/frame?location=london&ts=2026-11-18T15:00:00Z" << 404
                                                << "no radar frame for that place and time";
    }

    void radar_and_nowcast_cover_the_nordics()
    {
        const Json radar = get("/v1/weather/radar?location=oslo&frames=12");
        const Json& frames = radar["radar"]["frames"];
        // Twelve frames 300 seconds apart span eleven gaps, 55 minutes, so the list runs from
        // 14:05 to the suite's clock at 15:00, oldest first.
        QCOMPARE(frames.size(), std::size_t(12));
        QCOMPARE(frames.front()["ts"].get<std::string>(), std::string("2026-11-18T14:05:00Z"));
        QCOMPARE(frames.back()["ts"].get<std::string>(), std::string("2026-11-18T15:00:00Z"));
        QCOMPARE(radar["radar"]["cadence_seconds"].get<int>(), 300);
        // Each url is used exactly as the list gives it, which ties the list to the frame path:
        // every stamp offered must also be served.
        for (const Json& f : frames) {
            const ServerProcess::Reply png = server_->call("GET", QString::fromStdString(f["url"].get<std::string>()), {}, token_);
            QCOMPARE(png.status, 200);
            // The eight bytes of the PNG signature. The literal holds no zero byte, so
            // startsWith() compares all of them.
            QVERIFY(png.body.startsWith("\x89PNG\r\n\x1a\n"));
            QVERIFY(png.body.size() < 64 * 1024);
        }
        const Json nowcast = get("/v1/weather/nowcast?location=bergen");
        const Json& steps = nowcast["nowcast"]["steps"];
        // The first step stands at the clock itself and the second five minutes later; the nowcast
        // looks ahead where the radar list looks back.
        QCOMPARE(steps.size(), std::size_t(24));
        QCOMPARE(steps[0]["ts"].get<std::string>(), std::string("2026-11-18T15:00:00Z"));
        QCOMPARE(steps[1]["ts"].get<std::string>(), std::string("2026-11-18T15:05:00Z"));
        QVERIFY(steps[0]["precipitation_mm_h"].is_number());

        // Outside the box: answers, not failures.
        QVERIFY(get("/v1/weather/nowcast?location=london")["nowcast"].is_null());
        // The note uses the place's display name, Tokyo, although the query is in lower case.
        const Json away = get("/v1/weather/radar?location=tokyo");
        QVERIFY(away["radar"].is_null());
        QCOMPARE(away["note"].get<std::string>(), std::string("no radar composite covers Tokyo"));
    }

    void history_from_1940()
    {
        // A start before the archive is not refused but moved up to its first day, 1 January 1940.
        const Json h = get("/v1/weather/history?location=bergen&start=1900-01-01");
        const Json& rows = h["observations"];
        QCOMPARE(h["location"]["key"].get<std::string>(), std::string("bergen"));
        QCOMPARE(rows.front()["date"].get<std::string>(), std::string("1940-01-01"));
        // Up to yesterday in Bergen's calendar, one row a day.
        QCOMPARE(rows.back()["date"].get<std::string>(), std::string("2026-11-17"));
        // Both ends count: the 86 full years 1940 to 2025 have 31390 days plus 22 leap days, and 1
        // January to 17 November 2026 adds 321, in all 31733. One missing or doubled day changes
        // the sum.
        QCOMPARE(rows.size(), std::size_t(31733));
        // The newest row must have a number in each field, not null; the field's name is the
        // failure message.
        for (const char* field : {"temp_max", "temp_min", "temp_mean", "precipitation_mm", "snowfall_cm", "wind_speed_max",
                                  "wind_gusts_max", "shortwave_radiation"})
            QVERIFY2(rows.back()[field].is_number(), field);
        // 1 to 17 November, both included.
        QCOMPARE(get("/v1/weather/history?location=bergen&start=2026-11-01")["observations"].size(), std::size_t(17));
        // Configured but not synced yet: an empty archive.
        QVERIFY(get("/v1/weather/history?location=bodo")["observations"].empty());
    }
    void refused_inputs()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, detail);
        const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
        QCOMPARE(r.status, status);
        // The parser is told not to throw. An object without a detail reads as empty text, which
        // no row expects, so it fails the comparison.
        const Json body = Json::parse(r.body.toStdString(), nullptr, false);
        QCOMPARE(QString::fromStdString(body.value("detail", "")), detail);
    }

    void locations_in_board_order()
    {
        const Json plain = get("/v1/weather/locations");
        const Json& list = plain["locations"];
        QCOMPARE(list.size(), std::size_t(23));
        QCOMPARE(list[0]["name"].get<std::string>(), std::string("Oslo"));
        QVERIFY(!list[0].contains("country"));
        // Each group is one run: the board's bands and the picker's sections.
        QStringList runs;
        // A group is added only when it differs from the one before, so a group that comes back
        // later shows up twice: Norway, Nordics, Norway would give three runs and fail the
        // comparison.
        for (const Json& l : list) {
            const QString g = QString::fromStdString(l["group"].get<std::string>());
            if (runs.isEmpty() || runs.last() != g) runs << g;
        }
        // The extra parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(runs, (QStringList{"Norway", "Nordics", "Europe", "Americas", "Asia-Pacific"}));

        const Json archive = get("/v1/weather/locations?archive=true");
        // The map holds pointers into archive, which must stay alive and unchanged while they are
        // used. A name that is not in the list yields a null pointer, so the lookups below must
        // spell names as the server does.
        QHash<QString, const Json*> by_name;
        for (const Json& l : archive["locations"]) by_name.insert(QString::fromStdString(l["name"].get<std::string>()), &l);
        // 15:00 UTC on Wednesday 18 November: still the 18th in Oslo, already the 19th in Tokyo.
        const auto latest = [&](const char* name) { return (*by_name.value(QString::fromUtf8(name)))["latest"]["date"].get<std::string>(); };
        // The newest stored day is the place's own yesterday: at 16:00 on the 18th in Oslo that is
        // the 17th, at midnight starting the 19th in Tokyo it is the 18th.
        QCOMPARE(latest("Oslo"), std::string("2026-11-17"));
        QCOMPARE(latest("Tokyo"), std::string("2026-11-18"));
        QCOMPARE((*by_name.value("Oslo"))["utc_offset_seconds"].get<int>(), 3600);
        QCOMPARE((*by_name.value("New York"))["utc_offset_seconds"].get<int>(), -18000);
        QCOMPARE((*by_name.value("Sydney"))["utc_offset_seconds"].get<int>(), 39600);  // summer time down south
        const Json& oslo = *by_name.value("Oslo");
        QCOMPARE(oslo["first_obs_date"].get<std::string>(), std::string("1940-01-01"));
        // The anomaly is the latest mean minus the normal mean, give or take 0.11: a mean of 4.0
        // against a normal of 2.5 must give 1.5, and 1.6 still passes.
        QVERIFY(std::abs(oslo["anomaly_temp_mean"].get<double>() -
                         (oslo["latest"]["temp_mean"].get<double>() - oslo["normal_temp_mean"].get<double>())) < 0.11);
        // Each place adds 1 only if both fields are null; a place with just one of them null is
        // not counted.
        int not_synced = 0;
        for (const Json& l : archive["locations"]) not_synced += l["latest"].is_null() && l["first_obs_date"].is_null();
        QCOMPARE(not_synced, 1);
    }

    void search_data()
    {
        QTest::addColumn<QString>("q");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("configured, any case") << "BERG" << QStringList{"Bergen"};
        QTest::newRow("without the Nordic letter") << "tromso" << QStringList{"Tromsø"};
        // Places that share a name stay separate hits; the names alone are compared here.
        QTest::newRow("namesakes") << "springfield" << QStringList{"Springfield", "Springfield", "Springfield"};
        // Search answers an unknown name with an empty list, where the forecast refuses the same
        // name with 404.
        QTest::newRow("nothing") << "Atlantis" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, q);
        QFETCH(QStringList, names);
        // Percent-encoding turns the UTF-8 bytes into plain ASCII, so fromLatin1() loses nothing.
        const Json answer = get("/v1/weather/search?q=" + QString::fromLatin1(QUrl::toPercentEncoding(q)));
        QStringList got;
        for (const Json& hit : answer["results"]) got << QString::fromStdString(hit["name"].get<std::string>());
        QCOMPARE(got, names);
    }

    void forecast_in_the_places_own_offset_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("first_hour");
        QTest::addColumn<QString>("today");
        QTest::newRow("key") << "bergen" << "Bergen" << "2026-11-18T16:00+01:00" << "2026-11-18";
        QTest::newRow("name in capitals") << "NEW YORK" << "New York" << "2026-11-18T10:00-05:00" << "2026-11-18";
        // 15:00 UTC plus nine hours is midnight, so both the first hour and the first day already
        // belong to the 19th.
        QTest::newRow("east of the date") << "Tokyo" << "Tokyo" << "2026-11-19T00:00+09:00" << "2026-11-19";
        QTest::newRow("ad-hoc") << "lisbon" << "Lisbon" << "2026-11-18T15:00+00:00" << "2026-11-18";
    }
    void forecast_in_the_places_own_offset()
    {
        QFETCH(QString, location);
        QFETCH(QString, name);
        QFETCH(QString, first_hour);
        QFETCH(QString, today);
        const Json f = get("/v1/weather/forecast?location=" + QString::fromLatin1(QUrl::toPercentEncoding(location)));
        QCOMPARE(QString::fromStdString(f["location"]["name"].get<std::string>()), name);
        // Lisbon is the one row that is not configured; for it the flag is false and the key is
        // left out altogether.
        QCOMPARE(f["location"]["configured"].get<bool>(), name != QLatin1String("Lisbon"));
        QCOMPARE(f["location"].contains("key"), name != QLatin1String("Lisbon"));
        const Json& hours = f["hourly"];
        QCOMPARE(hours.size(), std::size_t(48));
        QCOMPARE(QString::fromStdString(hours[0]["ts"].get<std::string>()), first_hour);
        // Compares instants, so the hours must be evenly spaced whatever offset each stamp
        // carries.
        for (std::size_t i = 1; i < hours.size(); ++i)
            QCOMPARE(stamp_instant(hours[i - 1]["ts"]).secsTo(stamp_instant(hours[i]["ts"])), 3600);
        QCOMPARE(f["days"].size(), std::size_t(16));
        QCOMPARE(QString::fromStdString(f["days"][0]["date"].get<std::string>()), today);
        QCOMPARE(f["current"]["ts"], hours[0]["ts"]);
        QVERIFY(f["minutely"].size() > 1);
        QVERIFY(!f["attribution"].empty());
        // The same clock hour gives the same figures.
        const Json again = get("/v1/weather/forecast?location=" + QString::fromLatin1(QUrl::toPercentEncoding(location)));
        QCOMPARE(again["days"], f["days"]);
    }

    void stamps_follow_the_clocks_going_back()
    {
        // 23:00 UTC on 24 October 2026: Norway leaves summer time at 01:00 UTC.
        ServerProcess autumn({QStringLiteral("--clock"), QStringLiteral("2026-10-24T23:00:00Z")});
        // This server runs on its own clock and hands out its own token, so the shared one keeps
        // its 15:00; it goes away when the test returns.
        QVERIFY(autumn.start());
        const ServerProcess::Reply r = autumn.call("GET", QStringLiteral("/v1/weather/forecast?location=oslo"), {}, autumn.demo_token());
        QCOMPARE(r.status, 200);
        const Json f = Json::parse(r.body.toStdString());
        const Json& hours = f["hourly"];
        // Midnight UTC is 02:00 in summer time and 01:00 UTC is 02:00 again in winter time, so two
        // entries in a row show the same hour and only the offset tells them apart. A list built
        // from local hours would lose or repeat an hour here.
        QCOMPARE(hours[0]["ts"].get<std::string>(), std::string("2026-10-25T01:00+02:00"));
        QCOMPARE(hours[1]["ts"].get<std::string>(), std::string("2026-10-25T02:00+02:00"));
        QCOMPARE(hours[2]["ts"].get<std::string>(), std::string("2026-10-25T02:00+01:00"));
        QCOMPARE(hours[3]["ts"].get<std::string>(), std::string("2026-10-25T03:00+01:00"));
    }

private:
    // Only warns on another status, because the Qt Test macros return without a value and cannot
    // be used in a function that returns Json. The caller's own comparisons then fail, with the
    // warning to explain them. Text that is not JSON gives a discarded value instead of an
    // exception.
    Json get(const QString& path)
    {
        const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
        if (r.status != 200) qWarning("%s: %d %s", qPrintable(path), r.status, r.body.constData());
        return Json::parse(r.body.toStdString(), nullptr, false);
    }

    // Set in initTestCase and null again after cleanupTestCase; token_ is valid for this server.
    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

QTEST_MAIN(TestWeatherRoutes)
#include "test_weather_routes.moc"
