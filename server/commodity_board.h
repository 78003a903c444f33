#pragma once
// The commodity board: one entry per configured commodity spot line, in board order with the
// entries of a group together, each with its latest stored close and the day's move:
//   GET /v1/commodities
// Lines without a security of their own yet are listed with null prices and no id.
#include <QDate>

#include <nlohmann/json_fwd.hpp>

using Json = nlohmann::ordered_json;

namespace commodity_board {

// The CommodityBoard answer as of `today`.
Json board_json(QDate today);

}  // namespace commodity_board
