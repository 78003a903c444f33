#include "server/server_log.h"

#include <cstdio>

void server_log(const QString& line)
{
    // Written in one call so lines from the log and from stdout never interleave mid-line.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}
