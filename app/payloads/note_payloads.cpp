/*
 * Turns the notes and note-count answers into payload structs, one pass over each list. read_notes
 * hands every element to read_note and then applies the stricter rule that a listed note must have
 * an id. Fallback totals come from what was kept, so they are set after the loops.
 */
#include "payloads/note_payloads.h"

#include <nlohmann/json.hpp>

#include "core/wire.h"

namespace {

}  // namespace

std::optional<NoteRecord> read_note(const Json& value)
{
    if (!value.is_object()) return std::nullopt;
    NoteRecord n;
    n.id = wire::integer(value, "id");
    n.title = wire::text_or_empty(value, "title");
    n.body = wire::text_or_empty(value, "body");
    n.updated_at = wire::text_or_empty(value, "updated_at");
    // The security is attached only when its id reads; its texts alone leave the note without one.
    if (const Json* s = wire::object(value, "security")) {
        if (const auto id = wire::integer(*s, "id"))
            n.security = NoteSecurity{*id, wire::text_or_empty(*s, "symbol"), wire::text_or_empty(*s, "ticker"),
                                      wire::text_or_empty(*s, "exchange")};
    }
    n.preview = wire::text_or_empty(value, "preview");
    n.chars = wire::integer(value, "chars");
    return n;
}

NotesPayload read_notes(const Json& answer)
{
    NotesPayload out;
    const Json* list = wire::member(answer, "notes");
    for (const Json& row : wire::list(answer, "notes"))
        if (auto n = read_note(row); n && n->id) out.notes.push_back(std::move(*n));
    // An empty list is a valid answer of no notes. Three entries without an id are malformed, but
    // one readable among them is enough to clear the flag.
    out.malformed = !list || !list->is_array() || (out.notes.isEmpty() && !list->empty());
    out.matched = wire::integer(answer, "matched").value_or(out.notes.size());
    out.total = wire::integer(answer, "total").value_or(out.matched);
    return out;
}

NoteCountsPayload read_note_counts(const Json& answer)
{
    NoteCountsPayload out;
    for (const Json& row : wire::list(answer, "counts")) {
        const auto id = wire::integer(row, "security_id");
        const auto n = wire::integer(row, "notes");
        if (!id || !n) continue;
        // Inserting a repeated id replaces its count: id 7 with 2 and then 5 leaves 5 and adds one
        // to names.
        out.counts.insert(*id, *n);
    }
    out.names = out.counts.size();
    out.total = wire::integer(answer, "total");
    out.unattached = wire::integer(answer, "unattached").value_or(0);
    return out;
}
