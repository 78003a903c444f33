#pragma once
// The server's log: one line at a time on stderr. Never pass secrets (tokens, passwords,
// request bodies) to it. Control characters in the text (line breaks included) are written
// escaped ("\n", "\x1b"), as is the backslash, so text from a request can never start a
// line of its own.
#include <QString>

void server_log(const QString& line);

// The text as the log writes it.
QString escape_log_text(const QString& text);
