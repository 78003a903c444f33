#pragma once
// The commodity board: one entry per configured commodity spot line, in board order with the
// entries of a group together, each with its latest stored close and the day's move:
//   GET /v1/commodities
// Lines without a security of their own yet are listed with null prices and no id.
#include <QDate>

#include <nlohmann/json_fwd.hpp>

#include <vector>

struct Security;

using Json = nlohmann::ordered_json;

namespace commodity_board {

// One configured line of the board: its code (a COMM ticker), the name used when no security
// carries it, the quote unit and the group caption.
struct Line {
    const char* code;
    const char* name;
    const char* unit;
    const char* group;
};

// The configured lines in board order, the entries of a group together.
const std::vector<Line>& lines();
// The commodity security of a line's code, or nullptr when none is set up.
const Security* security_of(const char* code);

// The CommodityBoard answer as of `today`.
Json board_json(QDate today);

}  // namespace commodity_board
