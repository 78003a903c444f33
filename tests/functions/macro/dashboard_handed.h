#pragma once
// What the dashboard tests share: a US dashboard cut off from its own answers, series handed
// to its loader as the stand-in's answers would arrive, and readers of its rail and ribbon.
//
//   auto p = handed<RecPanel>(fx_);
//   hand(*p, "US.SAHM", {{today().addMonths(-1), 0.4}, {today(), 0.5}});   // and drawn
//   QCOMPARE(rail_value(p.get(), "sahm_box", "Triggered"), "yes");
#include <QCoreApplication>
#include <QDate>
#include <QLabel>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/macro/us_dashboard.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/shown_pairs.h"
#include "widgets/stat_ribbon.h"

using DatedValues = std::vector<std::pair<QDate, double>>;

inline QDate today() { return app_clock::today(); }

// An observations answer of the dated values.
inline nlohmann::ordered_json observations(const DatedValues& values)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& [d, v] : values) list.push_back({{"date", d.toString(Qt::ISODate).toStdString()}, {"value", v}});
    return {{"unit", "x"}, {"observations", list}};
}

// Lets the event loop run the redraw that the answers handed so far have queued.
inline void drawn() { QCoreApplication::processEvents(); }

// A panel built on the fixture's client whose load was cut off: only what a test hands over.
template <class P>
std::unique_ptr<P> handed(PanelFixture& fx)
{
    auto p = std::make_unique<P>(fx.api());
    p->set_context(std::nullopt);
    p->detach();
    p->loader()._latest_arrived(nlohmann::ordered_json::array());
    drawn();
    return p;
}

// Each of these hands one answer over as it would arrive and lets the panel draw it.
inline void hand(functions::macro::UsDashboard& p, const QString& key, const DatedValues& values)
{
    p.loader()._obs_arrived(key, observations(values));
    drawn();
}

inline void hand_answer(functions::macro::UsDashboard& p, const QString& key, const nlohmann::ordered_json& answer)
{
    p.loader()._obs_arrived(key, answer);
    drawn();
}

inline void hand_latest(functions::macro::UsDashboard& p, const nlohmann::ordered_json& rows)
{
    p.loader()._latest_arrived(rows);
    drawn();
}

inline void hand_failure(functions::macro::UsDashboard& p, const QString& part, const ApiError& error)
{
    p.loader()._failed(part, error);
    drawn();
}

// The value label a rail block (by object name) shows for `key`, or none.
inline QLabel* rail_label(const QWidget* panel, const char* block, const QString& key)
{
    for (const KvPair& r : shown_pairs(find_named<QWidget>(panel, block)))
        if (!r.first->isHidden() && r.first->text() == key) return r.second;
    return nullptr;
}

inline QString rail_value(const QWidget* panel, const char* block, const QString& key)
{
    const QLabel* label = rail_label(panel, block, key);
    return label ? label->text() : QStringLiteral("<none>");
}

inline QString rail_colour(const QWidget* panel, const char* block, const QString& key)
{
    const QLabel* label = rail_label(panel, block, key);
    return label ? label->property(KV_COLOUR_PROPERTY).toString() : QStringLiteral("<none>");
}

// The ribbon's (key as shown, value, colour) of the cell whose key reads `key` upper-cased.
inline std::optional<std::pair<QString, QString>> ribbon_cell(const QWidget* panel, const QString& key)
{
    const auto* ribbon = find_named<StatRibbon>(panel, "statRibbon");
    if (!ribbon) return std::nullopt;
    const auto cells = ribbon->cells();
    const QStringList colours = ribbon->value_colours();
    for (qsizetype i = 0; i < cells.size(); ++i)
        if (cells[i].first == key.toUpper()) return std::make_pair(cells[i].second, colours.value(i));
    return std::nullopt;
}
