/*
 * Patterns are split into segments once, when a route is added, and the table is kept sorted so
 * that the first entry that fits a request is also the most specific one. A lookup walks the table
 * for the request's own method and stops at the first hit. HEAD gets a second walk, over the GET
 * routes, when the first finds nothing.
 */
#include "server/http/http_router.h"

#include <algorithm>

namespace {
const QString ARG = QStringLiteral("<arg>");
}  // namespace

std::optional<PathPattern> PathPattern::parse(const QString& pattern)
{
    if (!pattern.startsWith(u'/')) return std::nullopt;
    PathPattern p;
    p.text_ = pattern;
    const QString rest = pattern.mid(1);
    // "/" has no segments at all, since splitting an empty string would give one empty segment.
    // "/a/" keeps an empty last segment and so differs from "/a".
    if (!rest.isEmpty()) p.segments_ = rest.split(u'/');
    return p;
}

bool PathPattern::matches(const QStringList& segments, QStringList* args) const
{
    if (segments.size() != segments_.size()) return false;
    for (qsizetype i = 0; i < segments_.size(); ++i) {
        if (segments_[i] == ARG) {
            if (segments[i].isEmpty()) return false;
        } else if (segments_[i] != segments[i]) {
            return false;
        }
    }
    // Filled only once the whole pattern fits, so a failed match leaves `args` untouched.
    if (args) {
        for (qsizetype i = 0; i < segments_.size(); ++i)
            if (segments_[i] == ARG) args->append(segments[i]);
    }
    return true;
}

int PathPattern::placeholders() const { return static_cast<int>(segments_.count(ARG)); }

bool PathPattern::more_specific_than(const PathPattern& other) const
{
    // Shorter patterns first (they never match the same requests as longer ones), then a
    // literal before a placeholder at the first segment where they differ.
    if (segments_.size() != other.segments_.size()) return segments_.size() < other.segments_.size();
    for (qsizetype i = 0; i < segments_.size(); ++i) {
        const bool mine = segments_[i] == ARG;
        const bool theirs = other.segments_[i] == ARG;
        // "/v1/x/<arg>" goes before "/v1/<arg>/y": the second segment decides. Two differing
        // literals decide nothing and the walk goes on.
        if (mine != theirs) return !mine;
    }
    // Patterns of the same shape are equal here, as the strict ordering std::stable_sort needs.
    return false;
}

bool HttpRouter::add(HttpMethod method, const QString& pattern, int id)
{
    std::optional<PathPattern> parsed = PathPattern::parse(pattern);
    if (!parsed) return false;
    entries_.push_back(Entry{method, std::move(*parsed), id});
    // Stable: among equally specific patterns the first added stays first.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.pattern.more_specific_than(b.pattern); });
    return true;
}

std::optional<HttpRouter::Match> HttpRouter::find(HttpMethod method, const QStringList& segments) const
{
    for (const Entry& e : entries_) {
        if (e.method != method) continue;
        Match m{e.id, {}};
        if (e.pattern.matches(segments, &m.args)) return m;
    }
    return std::nullopt;
}

std::optional<HttpRouter::Match> HttpRouter::match(HttpMethod method, const QByteArray& method_token,
                                                   const QStringList& segments) const
{
    // Methods this table has no name for never match a route.
    if (method == HttpMethod::Other || method_token.isEmpty()) return std::nullopt;
    if (auto m = find(method, segments)) return m;
    if (method == HttpMethod::Head) return find(HttpMethod::Get, segments);
    return std::nullopt;
}
