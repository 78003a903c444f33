#pragma once
// What the housing board tests share: a board cut off from its own answers with answers
// handed to it as the stand-in's would arrive, and readers of its tables and ribbon.
//
//   auto p = housing_handed<NhpPanel>(fx_);
//   p->_latest_arrived_cb(Json::array({latest_row("NO.HP.IDX", 200, 190, "2026-04-01", true)}));
//   p->_levels_arrived("NO.HP.IDX", quarterly_history(QDate(2026, 4, 1), {100, 110}));
//   QCOMPARE(table_cell(p.get(), "board", "Norway", "Qtr"), "2026K2 ⚠");
#include <QDate>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "functions/macro/housing_board.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "widgets/board_model.h"
#include "widgets/stat_ribbon.h"

// A board built on the fixture's client whose own load was cut off.
template <class P>
std::unique_ptr<P> housing_handed(PanelFixture& fx)
{
    auto p = std::make_unique<P>(fx.api());
    p->set_context(std::nullopt);
    p->detach();
    return p;
}

// One row of the latest answer; a missing value or date is sent as null.
inline Json latest_row(const char* key, std::optional<double> value, std::optional<double> prev, const char* date,
                       bool stale = false, const char* frequency = "Q")
{
    Json row = {{"key", key}, {"frequency", frequency}, {"stale", stale}};
    row["value"] = value ? Json(*value) : Json(nullptr);
    row["prev_value"] = prev ? Json(*prev) : Json(nullptr);
    row["date"] = date ? Json(date) : Json(nullptr);
    return row;
}

// An observations answer: `values` on the first day of periods `step` months apart ending at
// `last`.
inline Json history(const QDate& last, int step, const std::vector<double>& values)
{
    Json list = Json::array();
    for (std::size_t i = 0; i < values.size(); ++i)
        list.push_back({{"date", last.addMonths(-step * int(values.size() - 1 - i)).toString(Qt::ISODate).toStdString()},
                        {"value", values[i]}});
    return {{"unit", "index"}, {"observations", list}};
}

// The shown text of the cell under `column` (a header title) of the row whose first cell
// reads `label`, in the table model named `model`; "<none>" without one.
inline QString table_cell(const QWidget* panel, const char* model, const QString& label, const QString& column)
{
    const auto* m = find_named<BoardModel>(panel, model);
    if (!m) return QStringLiteral("<no model>");
    for (int r = 0; r < m->rowCount(); ++r)
        if (!m->is_section(r) && m->index(r, 0).data().toString() == label)
            for (int c = 0; c < m->columnCount(); ++c)
                if (m->headerData(c, Qt::Horizontal).toString() == column) return m->index(r, c).data().toString();
    return QStringLiteral("<none>");
}

// The ribbon's (value, colour) under `key` (as given, upper-cased to match); none without it.
inline std::optional<std::pair<QString, QString>> ribbon_value(const QWidget* panel, const QString& key)
{
    const auto* ribbon = find_named<StatRibbon>(panel, "statRibbon");
    if (!ribbon) return std::nullopt;
    const auto cells = ribbon->cells();
    const QStringList colours = ribbon->value_colours();
    for (qsizetype i = 0; i < cells.size(); ++i)
        if (cells[i].first == key.toUpper()) return std::make_pair(cells[i].second, colours.value(i));
    return std::nullopt;
}
