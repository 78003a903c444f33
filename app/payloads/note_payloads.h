#pragma once
// Readers of the research notes (GET /v1/notes, and the note POST and PUT answer) and of the
// note counts per security (GET /v1/notes/counts), which the notes panel and the watchlist
// board both read.
//
// Ids and counts go through the checked integer reader: a note without a readable id is left
// out of a list (it cannot be shown, edited or deleted), a count entry without a readable
// security id or count is skipped. Texts read as empty when absent or not text.
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "core/json.h"

// The security a note is attached to.
struct NoteSecurity {
    qint64 id = 0;
    QString symbol;    // display form: "EQNR.OL", "AAPL"
    QString ticker;    // empty when the server gave none
    QString exchange;  // empty when the server gave none
};

struct NoteRecord {
    std::optional<qint64> id;  // none for a note not stored yet
    QString title;
    QString body;        // markdown source
    QString updated_at;  // ISO stamp as served
    std::optional<NoteSecurity> security;  // none for a theme note
    QString preview;                       // empty when absent
    std::optional<qint64> chars;
};

struct NotesPayload {
    QList<NoteRecord> notes;  // server order
    qint64 matched = 0;       // notes matching scope and search; the notes received when absent
    qint64 total = 0;         // every note of the user; matched when absent
    // No `notes` list, or one whose entries are all unreadable: the answer says nothing.
    bool malformed = false;
};

struct NoteCountsPayload {
    QHash<qint64, qint64> counts;  // security id -> notes
    qint64 names = 0;              // entries of counts as served (readable ones)
    std::optional<qint64> total;
    qint64 unattached = 0;  // 0 when absent
};

// One note object (an element of `notes`, or a write's answer); none when it is no object.
std::optional<NoteRecord> read_note(const Json& value);
NotesPayload read_notes(const Json& answer);
NoteCountsPayload read_note_counts(const Json& answer);
