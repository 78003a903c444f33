/*
 * Holds the named checks that static Registrar objects add before main, and runs them in that
 * order on each answer.
 */
#include "reader_checks.h"

#include <vector>

namespace reader_checks {
namespace {

struct Entry {
    const char* category;
    Check check;
};

std::vector<Entry>& table()
{
    // Built on first use, so a Registrar in another file can add to it whatever the order of
    // static initialisation.
    static std::vector<Entry> entries;
    return entries;
}

}  // namespace

void add(const char* category, Check check) { table().push_back({category, check}); }

void run_all(const Json& answer)
{
    for (const Entry& e : table()) e.check(answer);
}

// A category added twice counts twice, which registered() cannot show.
int count() { return int(table().size()); }

bool registered(std::string_view category)
{
    for (const Entry& e : table())
        if (category == e.category) return true;
    return false;
}

}  // namespace reader_checks
