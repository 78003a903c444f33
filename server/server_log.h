#pragma once
// The server's log: one line at a time on stderr. Never pass secrets (tokens, passwords,
// request bodies) to it.
#include <QString>

void server_log(const QString& line);
