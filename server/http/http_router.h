#pragma once
// Path patterns and the table that maps a request to its route.
//
// A pattern is a path whose segments are literal text or "<arg>" (any one non-empty
// segment): "/v1/securities/<arg>/eod". Requests are matched segment by segment on their
// percent-decoded segments, so an encoded "/" never splits a segment. When several patterns
// match, the one with a literal segment where the others have "<arg>" (compared from the
// left) wins, whatever the order the routes were added in.
#include "server/http/http_message.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class PathPattern {
public:
    // None for a pattern that does not start with "/".
    static std::optional<PathPattern> parse(const QString& pattern);

    // Whether `segments` match; the "<arg>" segments are appended to `args` in order.
    bool matches(const QStringList& segments, QStringList* args = nullptr) const;
    int placeholders() const;
    const QString& text() const { return text_; }
    // The order routes are tried in: fewer segments first, then literal segments before
    // placeholders, from the left.
    bool more_specific_than(const PathPattern& other) const;

private:
    QString text_;
    QStringList segments_;  // "<arg>" for a placeholder
};

class HttpRouter {
public:
    struct Match {
        int id = 0;
        QStringList args;
    };

    // Adds a route answering `method` on `pattern` under the caller's `id`; false for a bad
    // pattern.
    bool add(HttpMethod method, const QString& pattern, int id);

    // The route for a request: HEAD falls back to the GET route of the path.
    std::optional<Match> match(HttpMethod method, const QByteArray& method_token, const QStringList& segments) const;

private:
    struct Entry {
        HttpMethod method;
        PathPattern pattern;
        int id;
    };
    std::optional<Match> find(HttpMethod method, const QStringList& segments) const;

    std::vector<Entry> entries_;  // most specific first
};
