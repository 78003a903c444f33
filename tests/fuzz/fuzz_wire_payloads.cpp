// The JSON member readers and the payload readers on arbitrary answers: every category's
// readers as registered from readers/ (one file per category of functions, see
// reader_checks.h; the build names them in TAVREL_FUZZ_CATEGORIES), the member readers on
// every member of the first object, and the
// security summary. Besides the sanitizers' checks, each category checks what its readers
// keep: no bar, amount, number or rate kept is not finite, every daily bar kept has an ISO
// day, every tenor kept lies in its range, a summary's id is the member reader's integer.
#include "reader_checks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace reader_checks;

// Every file of readers/ registered the category it is named for, and nothing else did.
bool every_category_registered()
{
    const std::string_view names = TAVREL_FUZZ_CATEGORIES;
    int expected = 0;
    for (std::size_t from = 0; from <= names.size();) {
        std::size_t to = names.find(',', from);
        if (to == std::string_view::npos) to = names.size();
        if (to > from) {
            ++expected;
            if (!registered(names.substr(from, to - from))) return false;
        }
        from = to + 1;
    }
    return expected > 0 && count() == expected;
}

void read_members(const Json& value)
{
    if (!value.is_object()) return;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& key = it.key();
        (void)wire::text(value, key);
        (void)wire::text_or_number(value, key);
        (void)wire::number(value, key);
        (void)wire::integer(value, key);
        (void)wire::boolean(value, key);
        (void)wire::iso_date(value, key);
        (void)wire::list(value, key);
        (void)wire::object(value, key);
        (void)to_float(it.value());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Json answer = Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (answer.is_discarded()) return 0;

    // Every category of readers is there: one that registers nothing is a harness fault.
    static const bool complete = every_category_registered();
    if (!complete) finding();
    run_all(answer);
    read_members(answer);
    if (answer.is_array() && !answer.empty()) read_members(answer.front());

    if (answer.is_object()) {
        const SecuritySummary security(answer);
        if (security.id() != wire::integer(answer, "id")) finding();
        (void)security.symbol();
        (void)security.type();
        (void)(security == SecuritySummary(answer));
    }
    return 0;
}
