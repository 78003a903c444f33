// The account's own screens in the payload fuzz harness: the day and minute stamps, the
// grouped counts and the member type check, over any answer.
//
// The sources its readers reach, built into the harness:
// fuzz source: app/functions/shell/own_data_format.cpp
#include "fuzz/reader_checks.h"

#include <nlohmann/json.hpp>

#include "core/wire.h"
#include "functions/shell/own_data_format.h"

namespace {

using namespace reader_checks;
using namespace functions::shell;

void check_text(const QString& text)
{
    if (text.isEmpty()) finding();  // every cell prints a value or "—"
}

void run(const Json& answer)
{
    (void)own_wrong_types(answer, {{"counts", 'o'}, {"activity.recording", 'b'}, {"opens.total", 'n'}});
    const Json& account = wire::object_or_empty(answer, "account");
    check_text(own_day(wire::text_or_empty(account, "created_at")));
    const Json& opens = wire::object_or_empty(answer, "opens");
    for (const char* key : {"total", "today", "d7", "d30"}) check_text(own_thousands(wire::member(opens, key)));
    for (const Json& s : wire::list(answer, "symbols")) {
        check_text(own_day(wire::text_or_empty(s, "first_seen")));
        check_text(own_day(wire::text_or_empty(s, "last_seen")));
    }
    for (const Json& r : wire::list(answer, "subscriptions")) check_text(own_minute(wire::text_or_empty(r, "last_sent_at")));
}

const Registrar registrar("shell", run);

}  // namespace
