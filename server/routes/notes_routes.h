#pragma once
// The account's research notes, stored as markdown source:
//   GET    /v1/notes          ?limit=1..500 (500) &security_id= &q=  the caller's notes, newest
//                             edit first, with how many match and how many there are in all
//   POST   /v1/notes          {title, body, security_id|null}  the stored note
//   PUT    /v1/notes/{id}     the whole note again               the stored note
//   DELETE /v1/notes/{id}
//   GET    /v1/notes/counts   notes per security, all notes, theme notes
// Every path needs a bearer token and touches only the caller's rows: another account's note
// reads as missing (404). Titles, bodies and searches are bound as data, never spliced into
// SQL. Bad input answers 422 with a detail: an empty or over-long title, a body over
// MAX_BODY_CHARS, a security id the master does not know, a search over MAX_QUERY_CHARS.
// The demo account starts with a few notes; a new account with none.
#include <QString>

namespace notes {

inline constexpr int MAX_TITLE_CHARS = 200;
inline constexpr int MAX_BODY_CHARS = 100000;
inline constexpr int MAX_QUERY_CHARS = 200;
inline constexpr int MAX_NOTES = 5000;
inline constexpr int MAX_LIMIT = 500;
inline constexpr int PREVIEW_CHARS = 120;

// The list's "First line": the body's first line that holds more than blanks, trimmed, its
// markdown markers kept, cut to PREVIEW_CHARS characters with "…" when longer.
QString preview_of(const QString& body);

}  // namespace notes
