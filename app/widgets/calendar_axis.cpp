/*
 * Puts calendar ticks on an axis whose x values are bar indexes. Setting the labels parses each
 * into a stamp and records, for each level from year to minute, the bars where a new period
 * starts. A tick pass turns the visible range into a window of bars, picks a level by estimated
 * label width, then checks the measured labels and coarsens until they fit. The pass leaves its
 * levels, anchors and ticks behind: tick_strings reads them, so it must follow tick_values, and
 * caption reuses them for the same window. When no label parses, ticks are numeric and the raw
 * labels are shown.
 */
#include "widgets/calendar_axis.h"

#include <QDate>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "core/ascii_digits.h"

namespace {

// Runs from coarse to fine and indexes the tables below, LEVELS and bounds_, so all of them must
// keep this order. Tests such as lvl >= HOUR and the cut-off at five levels for data without times
// depend on it too.
enum LevelIndex { YEAR, QUARTER, MONTH, WEEK, DAY, HOUR, MIN15, MINUTE };

// One row per level, smallest step first. A step keeps the periods whose number it divides: step 3
// on months keeps January, April, July and October.
const std::vector<std::vector<int>> THIN_STEPS = {
    {2, 5, 10, 25, 50, 100}, {2, 4}, {2, 3, 4, 6}, {2, 4, 13, 26}, {2, 5, 10}, {2, 3, 4, 6, 12}, {2, 4, 8, 12},
    {5, 10, 15, 30, 60}};
// Estimated label lengths per level: "2024" is 4, "Mar 2024" 8 and "12 Mar" 6. The anchor row
// below adds the context an anchor carries, as in "12 Mar 2024" with 11 or "12 Mar 09:30" with 12.
const int TICK_CHARS[] = {4, 8, 8, 6, 6, 6, 6, 6};
const int ANCHOR_CHARS[] = {4, 8, 8, 11, 11, 12, 12, 12};
const char* const LEVEL_NAMES[] = {"yearly", "quarterly", "monthly", "weekly", "daily", "hourly", "15-minute", "1-minute"};
const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr double TICK_AIR_CHARS = 2.0;
constexpr double MIN_TICK_RATIO = 0.9;
constexpr int MINOR_RATIO = 5;
constexpr long long JULIAN_DAY_OF_ORDINAL_0 = 1721425;  // 1 January of year 1 is ordinal 1

// Two stamps lie in the same period of a level exactly when their keys are equal. March 2024 gives
// quarter 2024 × 4 + 0 = 8096 and April 8097. Ordinal 1 is a Monday, so weeks change on Mondays.
// The intraday keys include the day, so 09:00 on two days differs.
long long boundary_key(int level, const CalendarStamp& s) {
    switch (level) {
    case YEAR: return s.year;
    case QUARTER: return s.year * 4LL + (s.month - 1) / 3;
    case MONTH: return s.year * 12LL + s.month - 1;
    case WEEK: return (s.ordinal - 1) / 7;
    case DAY: return s.ordinal;
    case HOUR: return s.ordinal * 24 + s.hour;
    case MIN15: return s.ordinal * 96 + (s.hour * 60 + s.minute) / 15;
    default: return s.ordinal * 1440 + s.hour * 60 + s.minute;
    }
}

// Halves go to the even neighbour.
long long round_even(double v) { return static_cast<long long>(std::nearbyint(v)); }

QString clock(const CalendarStamp& s) {
    return QStringLiteral("%1:%2").arg(s.hour, 2, 10, QLatin1Char('0')).arg(s.minute, 2, 10, QLatin1Char('0'));
}

QString day_month(const CalendarStamp& s) {
    return QStringLiteral("%1 %2").arg(s.day).arg(QLatin1String(MONTHS[s.month - 1]));
}

bool parse_int(const QString& text, int& out) {
    bool ok = false;
    out = text.toInt(&ok);
    return ok;
}

}  // namespace

namespace {

// A label in the server's own form, "yyyy-MM-dd" with or without "Thh:mm" or " hh:mm" after
// it, read in place: a chart's axis reads thousands of them. False for any other form, which
// the general reading takes.
bool read_plain(QStringView s, CalendarStamp& st) {
    // The length test comes first because the later tests index into the text. Padded text is
    // refused here and left to read_general, which trims it.
    if (s.size() < 10 || s.front().isSpace() || s.back().isSpace() || s[4] != u'-' || s[7] != u'-')
        return false;
    st.year = ascii_digits(s, 0, 4);
    st.month = ascii_digits(s, 5, 2);
    st.day = ascii_digits(s, 8, 2);
    if (st.year < 0 || st.month < 0 || st.day < 0)
        return false;
    // Text after the date that does not have the clock shape is ignored, leaving hour and minute
    // as they were; so are seconds after a clock.
    if (s.size() >= 16 && (s[10] == u' ' || s[10] == u'T') && s[13] == u':') {
        st.hour = ascii_digits(s, 11, 2);
        st.minute = ascii_digits(s, 14, 2);
        if (st.hour < 0 || st.minute < 0)
            return false;
    }
    return true;
}

bool read_general(const QString& label, CalendarStamp& st) {
    QString s = label.trimmed();
    s.replace(QLatin1Char('T'), QLatin1Char(' '));
    if (s.size() < 10 || s[4] != QLatin1Char('-') || s[7] != QLatin1Char('-'))
        return false;
    if (!parse_int(s.mid(0, 4), st.year) || !parse_int(s.mid(5, 2), st.month) || !parse_int(s.mid(8, 2), st.day))
        return false;
    if (s.size() >= 16 && s[10] == QLatin1Char(' ') && s[13] == QLatin1Char(':')) {
        if (!parse_int(s.mid(11, 2), st.hour) || !parse_int(s.mid(14, 2), st.minute))
            return false;
    }
    return true;
}

}  // namespace

std::optional<CalendarStamp> parse_stamp(const QString& label) {
    CalendarStamp st;
    if (!read_plain(label, st)) {
        // read_plain may have filled some fields before it gave up, so the second reading starts
        // from a fresh stamp.
        st = CalendarStamp();
        if (!read_general(label, st))
            return std::nullopt;
    }
    if (st.hour < 0 || st.hour > 23 || st.minute < 0 || st.minute > 59)
        return std::nullopt;
    // QDate refuses days such as 30 February. The year test is separate because QDate accepts
    // negative years.
    const QDate d(st.year, st.month, st.day);
    if (st.year < 1 || !d.isValid())
        return std::nullopt;
    st.ordinal = d.toJulianDay() - JULIAN_DAY_OF_ORDINAL_0;
    return st;
}

const QStringList IndexDateAxis::LEVELS = {QStringLiteral("year"), QStringLiteral("quarter"),
                                           QStringLiteral("month"), QStringLiteral("week"),
                                           QStringLiteral("day"), QStringLiteral("hour"),
                                           QStringLiteral("15min"), QStringLiteral("minute")};

IndexDateAxis::IndexDateAxis() = default;

// Gives -1 for a name that is not in LEVELS, which includes "bar"; callers test for that before
// indexing a table.
int IndexDateAxis::level_index(const QString& level) const { return int(LEVELS.indexOf(level)); }

void IndexDateAxis::set_labels(const QStringList& labels) {
    labels_ = labels;
    last_window_.reset();
    stamps_.clear();
    stamps_.reserve(std::size_t(labels.size()));
    for (auto& b : bounds_)
        b.clear();
    parsed_ = false;
    intraday_ = false;
    for (const QString& l : labels) {
        // A label that does not parse still takes a slot, so that an index into stamps_ remains
        // the bar index.
        stamps_.push_back(parse_stamp(l));
        if (stamps_.back()) {
            parsed_ = true;
            if (stamps_.back()->hour != 0 || stamps_.back()->minute != 0)
                intraday_ = true;
        }
    }
    const CalendarStamp* prev = nullptr;
    for (int i = 0; i < int(stamps_.size()); ++i) {
        if (!stamps_[std::size_t(i)])
            continue;
        const CalendarStamp& s = *stamps_[std::size_t(i)];
        // Compares with the last stamp that parsed, so a bad label in between does not hide a
        // change. The first parsed bar has nothing before it and starts no period. From 2023-12-29
        // to 2024-01-02 every level changes, so the bar enters all eight lists. Each list grows in
        // ascending order, which the binary searches elsewhere need.
        if (prev)
            for (int lvl = 0; lvl < 8; ++lvl)
                if (boundary_key(lvl, s) != boundary_key(lvl, *prev)) {
                    bounds_[std::size_t(lvl)].push_back(i);
                }
        prev = &s;
    }
    available_.clear();
    // Without clock times the three finest levels change on the same bars as the day level, so
    // they would add nothing.
    for (int lvl = 0; lvl < (intraday_ ? 8 : 5); ++lvl)
        available_.push_back(lvl);
}

std::optional<std::pair<int, int>> IndexDateAxis::window(double a, double b) const {
    if (labels_.isEmpty())
        return std::nullopt;
    const double x0 = std::min(a, b), x1 = std::max(a, b);
    const long long n = labels_.size();
    // Rounds each end to the nearest bar: a view from 2.3 to 7.6 gives bars 2 to 8. With 10 bars,
    // a view from 12 to 15 gives lo = 12 and hi = 9, hence no window.
    const long long lo = std::max<long long>(0, static_cast<long long>(std::floor(x0 + 0.5)));
    const long long hi = std::min<long long>(n - 1, static_cast<long long>(std::ceil(x1 - 0.5)));
    if (hi < lo)
        return std::nullopt;
    return std::make_pair(int(lo), int(hi));
}

std::vector<plot::TickLevel> IndexDateAxis::tick_values(double min_x, double max_x, double length_px) {
    if (!parsed_)
        return numeric_tick_values(min_x, max_x, length_px);
    last_size_ = length_px;
    spacing_levels_.clear();
    anchors_.clear();
    // Cleared before the early return, so that a pass without a window does not leave caption
    // matching ticks from an older one.
    last_window_.reset();
    const auto w = window(min_x, max_x);
    if (!w)
        return {};
    const auto [lo, hi] = *w;
    const double x0 = std::min(min_x, max_x), x1 = std::max(min_x, max_x);
    // Pixels per bar of this axis: the bars may cover less than its length (a view that
    // runs past the newest bar, or starts before the first).
    const double px_per_bar = x1 > x0 ? length_px / (x1 - x0) : length_px / double(hi - lo + 1);
    Ticks ticks = lay_out(lo, hi, px_per_bar, x0);
    last_window_ = std::make_pair(lo, hi);
    last_ticks_ = ticks;
    const std::vector<int>& values = ticks.values;
    if (values.empty())
        return {};
    const QString name = ticks.level;
    level_ = name;
    anchors_ = ticks.anchors;
    const double span = hi - lo + 1;
    std::vector<plot::TickLevel> out;
    plot::TickLevel major;
    major.spacing = std::max(1.0, span / double(values.size()));
    major.positions.assign(values.begin(), values.end());
    // tick_strings finds the level again by this exact spacing value, so the major and minor
    // spacings of one pass must differ.
    spacing_levels_[major.spacing] = name;
    out.push_back(major);

    // Minor ticks: the next finer level's boundaries between the major ones.
    const int li = level_index(name);
    // The "bar" level has index -1 and counts as finest, since no calendar level lies below it.
    const bool finest = li < 0 || available_.empty() || li == available_.back();
    if (!finest) {
        const int finer = li + 1;
        const std::set<int> majors(values.begin(), values.end());
        std::vector<double> minor;
        for (int b : boundaries_in(finer, lo, hi))
            if (!majors.count(b))
                minor.push_back(b);
        // Minor ticks are dropped as a whole when too dense, not thinned: 12 major ticks allow up
        // to 60 minor ones.
        const std::size_t cap = std::size_t(MINOR_RATIO) * std::max<std::size_t>(1, values.size());
        if (!minor.empty() && minor.size() <= cap) {
            plot::TickLevel m;
            m.spacing = std::max(0.5, span / double(minor.size()));
            // Equal counts give equal spacings: 5 major and 5 minor ticks over 100 bars both come
            // to 20. Without the nudge the minor entry would overwrite the major one in
            // spacing_levels_ and blank its labels.
            if (m.spacing == major.spacing)
                m.spacing -= 1e-6;
            m.positions = std::move(minor);
            spacing_levels_[m.spacing] = QString();  // minor: no labels
            out.push_back(std::move(m));
        }
    }
    return out;
}

std::set<int> IndexDateAxis::anchors_of(const QString& name, const std::vector<int>& values, int lo,
                                        double px_per_bar, double left_x) {
    std::set<int> anchors;
    if (values.empty())
        return anchors;
    // The first tick whose label clears the axis's left end (the plot leaves out a label
    // that would cross it), counted from the first bar shown.
    const double clear = std::max(double(lo), left_x + 0.5) + anchor_margin(name) / std::max(px_per_bar, 1e-9);
    // On the day level with 8 px characters the margin is 6.5 × 8 = 52 px, or 5.2 bars at 10 px
    // each. For a view starting at -0.5 the first tick at bar 6 or later becomes the anchor. If no
    // tick clears the margin, the first one stays.
    int anchor = values.front();
    for (int v : values)
        if (v >= clear) {
            anchor = v;
            break;
        }
    anchors.insert(anchor);
    if (name == QLatin1String("week") || name == QLatin1String("day") ||
        (name == QLatin1String("bar") && !intraday_)) {
        // These labels show no year of their own, so the first tick of each later year is anchored
        // as well. "bar" ticks count here when the data has no times, because they are then
        // labelled as days.
        std::optional<int> prev_year;
        for (int v : values) {
            const auto& s = stamps_[std::size_t(v)];
            if (!s)
                continue;
            if (prev_year && s->year != *prev_year)
                anchors.insert(v);
            prev_year = s->year;
        }
    }
    return anchors;
}

IndexDateAxis::Ticks IndexDateAxis::lay_out(int lo, int hi, double px_per_bar, double left_x) {
    Ticks t;
    // Written as a negated comparison so that a NaN scale is refused along with zero and negative
    // ones.
    if (lo < 0 || hi < lo || hi >= int(stamps_.size()) || !(px_per_bar > 0))
        return t;
    // Uses the pixels under the bars rather than the axis length, so empty space beyond the data
    // does not buy extra ticks.
    const double covered = px_per_bar * double(hi - lo + 1);
    // The character estimate picks the level; the measured labels have the last word.
    double size = covered;
    for (int attempt = 0; attempt < 12; ++attempt) {
        auto [name, values] = choose_level(lo, hi, size);
        t.level = name;
        t.values = std::move(values);
        t.anchors = anchors_of(t.level, t.values, lo, px_per_bar, left_x);
        if (!labels_overlap(t, px_per_bar))
            return t;
        // Shrinks only the length given to choose_level, for example 1000, 800, 640 px, which
        // lowers its tick budget. px_per_bar stays real, so the overlap check still measures the
        // actual layout.
        size *= 0.8;
    }
    // Still too close (an axis narrower than two labels): keep, from the left, only the
    // labels that clear the one kept before them.
    std::vector<int> kept;
    const double air = char_px();
    double kept_right = 0.0;
    for (int v : t.values) {
        const double width = label_px(tick_label(v, t.level, t.anchors.count(v) > 0));
        const double centre = v * px_per_bar;
        // The first tick is kept whatever its width. Centres are measured from bar 0 rather than
        // the view's edge, which does not matter because they are compared with each other.
        if (!kept.empty() && centre - width / 2.0 < kept_right + air)
            continue;
        kept.push_back(v);
        kept_right = centre + width / 2.0;
    }
    t.values = kept;
    std::set<int> anchors;
    for (int a : t.anchors)
        if (std::find(kept.begin(), kept.end(), a) != kept.end())
            anchors.insert(a);
    t.anchors = anchors;
    return t;
}

bool IndexDateAxis::labels_overlap(const Ticks& ticks, double px_per_bar) {
    const double air = char_px();
    double prev_centre = 0.0, prev_half = 0.0;
    bool have_prev = false;
    for (int v : ticks.values) {
        const QString text = tick_label(v, ticks.level, ticks.anchors.count(v) > 0);
        if (text.isEmpty())
            continue;
        const double half = label_px(text) / 2.0;
        const double centre = v * px_per_bar;
        // Half widths of 20 and 24 px with 8 px of air need centres at least 52 px apart. Ticks
        // without text are skipped above and do not count as neighbours.
        if (have_prev && centre - prev_centre < prev_half + half + air)
            return true;
        prev_centre = centre;
        prev_half = half;
        have_prev = true;
    }
    return false;
}

double IndexDateAxis::label_px(const QString& text) {
    const QFont font = tick_font();
    // The cached widths hold for one font, so a change of font empties the cache.
    if (font != measured_font_) {
        measured_font_ = font;
        label_widths_.clear();
    }
    auto it = label_widths_.constFind(text);
    if (it != label_widths_.constEnd())
        return *it;
    // Labels repeat from pass to pass (month names, clock times); a few thousand at most.
    if (label_widths_.size() > 4096)
        label_widths_.clear();
    const double w = QFontMetricsF(font).horizontalAdvance(text);
    label_widths_.insert(text, w);
    return w;
}

QStringList IndexDateAxis::tick_strings(const std::vector<double>& positions, double, double spacing) {
    QStringList out;
    const long long n = labels_.size();
    if (!parsed_) {
        for (double p : positions) {
            const long long i = round_even(p);
            out << ((i >= 0 && i < n) ? labels_[int(i)] : QString());
        }
        return out;
    }
    // A spacing the last pass did not record falls back to that pass's major level. A recorded but
    // empty level marks minor ticks, which get empty strings so that the result still matches
    // positions one to one.
    auto it = spacing_levels_.find(spacing);
    const QString level = it == spacing_levels_.end() ? level_ : it->second;
    for (double p : positions) {
        if (level.isEmpty()) {
            out << QString();
            continue;
        }
        const long long i = round_even(p);
        out << tick_label(int(i), level, anchors_.count(int(i)) > 0);
    }
    return out;
}

// Both ends are included: boundaries 3, 8, 12 and 20 with a window of 8 to 12 give 8 and 12.
std::vector<int> IndexDateAxis::boundaries_in(int level, int lo, int hi) const {
    const auto& b = bounds_[std::size_t(level)];
    auto first = std::lower_bound(b.begin(), b.end(), lo);
    auto last = std::upper_bound(b.begin(), b.end(), hi);
    return std::vector<int>(first, last);
}

// Unlike boundary_key, the intraday numbers restart at midnight, so an hour step of 6 keeps 00,
// 06, 12 and 18 on each day.
long long IndexDateAxis::period_number(int level, const CalendarStamp& s) const {
    switch (level) {
    case YEAR: return s.year;
    case QUARTER: return s.year * 4LL + (s.month - 1) / 3;
    case MONTH: return s.year * 12LL + s.month - 1;
    case WEEK: return (s.ordinal - 1) / 7;
    case DAY: return s.ordinal;
    case HOUR: return s.hour;
    case MIN15: return (s.hour * 60 + s.minute) / 15;
    default: return s.hour * 60 + s.minute;
    }
}

double IndexDateAxis::char_px() {
    if (!char_px_) {
        const double w = QFontMetricsF(tick_font()).horizontalAdvance(QLatin1Char('0'));
        // A font that reports no width for the digit falls back to 8 px, which keeps the division
        // by slot_px away from zero.
        char_px_ = w > 0 ? w : 8.0;
    }
    return *char_px_;
}

double IndexDateAxis::slot_px(const QString& level) {
    const int li = level_index(level);
    const int chars = li >= 0 ? TICK_CHARS[li] : 6;
    return (chars + TICK_AIR_CHARS) * char_px();
}

double IndexDateAxis::anchor_margin(const QString& level) {
    const int li = level_index(level);
    const int chars = li >= 0 ? ANCHOR_CHARS[li] : 11;
    return (chars / 2.0 + 1.0) * char_px();
}

// Walks from coarse to fine and remembers the finest level with at least two boundaries that fits
// its budget. The first level over budget ends the walk: it is either thinned or given up for the
// remembered one.
std::pair<QString, std::vector<int>> IndexDateAxis::choose_level(int lo, int hi, double size) {
    std::optional<std::pair<int, std::vector<int>>> fitting;
    std::vector<int> coarser;
    int budget = 2;
    for (int lvl : available_) {
        const std::vector<int> b = boundaries_in(lvl, lo, hi);
        const QString name = LEVELS[lvl];
        budget = std::max(2, static_cast<int>(std::floor(size / slot_px(name))));
        if (int(b.size()) > budget) {
            // At 600 px and 8 px a character, quarters and months each get 600 / 80 = 7 slots. If
            // 6 quarter starts fit and 18 month starts do not, 2 × 6 > 7 keeps the quarters. With
            // 3 quarter starts and 9 month starts, 6 <= 7 lets the months be thinned instead.
            const bool too_sparse = !fitting || 2 * int(fitting->second.size()) <= budget;
            if (too_sparse && b.size() >= 2) {
                // Intraday thinning also keeps the boundaries of the coarser level before it, so
                // that day starts survive among the clock times.
                const bool intraday_level = lvl >= HOUR;
                const std::vector<int> thinned = thin(lvl, b, budget, intraday_level ? coarser : std::vector<int>{});
                return {name, space_out(thinned, lo, hi, size, name)};
            }
            break;
        }
        if (b.size() >= 2)
            fitting = std::make_pair(lvl, b);
        if (!b.empty())
            coarser = b;
    }
    if (fitting) {
        const QString name = LEVELS[fitting->first];
        return {name, space_out(fitting->second, lo, hi, size, name)};
    }
    // Reached when no level has two boundaries in the window, as with bars 0 and 1 of daily data,
    // where only bar 1 starts a period.
    return {QStringLiteral("bar"), even_bars(lo, hi, budget)};
}

// bounds must not be empty and must hold recorded boundaries, since their stamps are read without
// a check. Twelve month starts from January with a budget of 5: step 2 leaves 6, step 3 leaves 4
// and is taken.
std::vector<int> IndexDateAxis::thin(int level, const std::vector<int>& bounds, int budget,
                                     const std::vector<int>& keep) const {
    std::set<int> kept;
    for (int k : keep)
        if (k >= bounds.front() && k <= bounds.back())
            kept.insert(k);
    for (int step : THIN_STEPS[std::size_t(level)]) {
        std::set<int> r = kept;
        for (int b : bounds) {
            const long long p = period_number(level, *stamps_[std::size_t(b)]);
            if (((p % step) + step) % step == 0)
                r.insert(b);
        }
        if (r.size() >= 2 && int(r.size()) <= budget)
            return std::vector<int>(r.begin(), r.end());
    }
    // No calendar step fits, so every stride-th boundary is taken: 40 boundaries with a budget of
    // 7 give a stride of 6. Positions count in the level's full list, not the window, so the same
    // bars stay ticked while panning if the stride holds.
    const int stride = std::max(2, static_cast<int>(std::ceil(double(bounds.size()) / budget)));
    const auto& full = bounds_[std::size_t(level)];
    std::set<int> r;
    for (int b : bounds) {
        const long pos = std::lower_bound(full.begin(), full.end(), b) - full.begin();
        if (pos % stride == 0)
            r.insert(b);
    }
    if (r.size() < 2) {
        r.clear();
        for (std::size_t i = 0; i < bounds.size(); i += std::size_t(stride))
            r.insert(bounds[i]);
    }
    // The kept boundaries go in last, even beyond the budget; space_out and lay_out remove what is
    // then too close.
    r.insert(kept.begin(), kept.end());
    return std::vector<int>(r.begin(), r.end());
}

bool IndexDateAxis::is_bound(int level, int i) const {
    const std::vector<int>& b = bounds_[std::size_t(level)];
    return std::binary_search(b.begin(), b.end(), i);
}

// A lower rank means a coarser period starts at the bar: 0 for the first bar of a new year, 8 for
// a bar that starts nothing.
int IndexDateAxis::rank(int i) const {
    for (int lvl = 0; lvl < 8; ++lvl)
        if (is_bound(lvl, i))
            return lvl;
    return 8;
}

std::vector<int> IndexDateAxis::space_out(const std::vector<int>& ticks, int lo, int hi, double length,
                                          const QString& level) {
    const double span = hi - lo + 1;
    if (ticks.size() < 3 || length <= 0 || span <= 0)
        return ticks;
    // The least distance between ticks, in bars: an 80 px slot over 100 bars on 800 px gives 80 ×
    // 0.9 × 100 / 800 = 9.
    const double gap = slot_px(level) * MIN_TICK_RATIO * span / length;
    if (gap <= 1)
        return ticks;
    std::vector<int> kept{ticks.front()};
    for (std::size_t k = 1; k < ticks.size(); ++k) {
        const int t = ticks[k];
        if (t - kept.back() >= gap) {
            kept.push_back(t);
        } else if (rank(t) < rank(kept.back()) &&
                   (kept.size() == 1 || t - kept[kept.size() - 2] >= gap)) {
            // A tick too close to the last kept one takes its place when it starts a coarser
            // period and still clears the one before. With a gap of 9 and ticks kept at 0 and 10,
            // a month start at 17 replaces a plain day at 10.
            kept.back() = t;
        }
    }
    // Spacing that would leave a single tick is discarded, and the ticks come back unchanged.
    return kept.size() >= 2 ? kept : ticks;
}

std::vector<int> IndexDateAxis::even_bars(int lo, int hi, int budget) const {
    const int count = std::min(budget, hi - lo + 1);
    // Also keeps the division by count - 1 below from dividing by zero. Bars 0 to 9 with a budget
    // of 4 give 0, 3, 6 and 9.
    if (count < 2)
        return {hi};
    std::vector<int> out;
    for (int j = 0; j < count; ++j) {
        const int v = int(round_even(lo + j * double(hi - lo) / (count - 1)));
        if (out.empty() || out.back() != v)
            out.push_back(v);
    }
    return out;
}

QString IndexDateAxis::tick_label(int i, const QString& level_in, bool anchor) const {
    if (i < 0 || i >= int(stamps_.size()) || !stamps_[std::size_t(i)])
        return QString();
    const CalendarStamp& s = *stamps_[std::size_t(i)];
    QString level = level_in;
    if (level == QLatin1String("bar"))
        level = intraday_ ? QStringLiteral("minute") : QStringLiteral("day");
    const int li = level_index(level);
    const QString mon = QLatin1String(MONTHS[s.month - 1]);
    switch (li) {
    case YEAR: return QString::number(s.year);
    case QUARTER:
    case MONTH:
        // A month name stands alone except on the first bar of a year or on an anchor, where the
        // reader needs the year.
        if (is_bound(YEAR, i) || anchor)
            return QStringLiteral("%1 %2").arg(mon).arg(s.year);
        return mon;
    case WEEK:
    case DAY:
        return anchor ? QStringLiteral("%1 %2").arg(day_month(s)).arg(s.year) : day_month(s);
    default:
        // The first bar of a day shows its date instead of its time, so "5 Mar" stands where
        // "09:30" would, and the clock times after it belong to that day.
        if (is_bound(DAY, i))
            return day_month(s);
        return anchor ? QStringLiteral("%1 %2").arg(day_month(s), clock(s)) : clock(s);
    }
}

// Before any tick pass the axis width stands in, and 600 px when that is not known either, so that
// caption can still lay out ticks.
double IndexDateAxis::layout_size() const {
    if (last_size_ > 0)
        return last_size_;
    const double w = axis_width();
    return w > 0 ? w : 600.0;
}

QString IndexDateAxis::span_text(int lo, int hi) const {
    if (lo < 0 || hi >= int(stamps_.size()) || !stamps_[std::size_t(lo)] || !stamps_[std::size_t(hi)])
        return QString();
    const CalendarStamp& a = *stamps_[std::size_t(lo)];
    const CalendarStamp& b = *stamps_[std::size_t(hi)];
    // Measures the time between the two stamps, not the bars: daily bars from Monday to Friday
    // give "4d", and 09:30 to 16:00 on one day gives 390 minutes, "6h 30m".
    const long long days = b.ordinal - a.ordinal;
    if (intraday_ && days <= 1) {
        const long long minutes = days * 1440 + (b.hour * 60 + b.minute) - (a.hour * 60 + a.minute);
        if (minutes < 90)
            return minutes == 0 ? QString() : QStringLiteral("%1m").arg(minutes);
        return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    if (days <= 21)
        return days == 0 ? QString() : QStringLiteral("%1d").arg(days);
    if (days <= 70)
        return QStringLiteral("%1w").arg(days / 7);
    int months = 12 * (b.year - a.year) + (b.month - a.month);
    // Counts whole months: 31 January to 30 April is 3 by month number but 2 here, as the last day
    // is not reached.
    if (b.day < a.day)
        --months;
    if (months < 24)
        return QStringLiteral("%1mo").arg(std::max(months, 1));
    const int years = months / 12, rest = months % 12;
    return rest ? QStringLiteral("%1y %2mo").arg(years).arg(rest) : QStringLiteral("%1y").arg(years);
}

QString IndexDateAxis::tick_phrase(const QString& level, const std::vector<int>& values) const {
    const int li = level_index(level);
    const QString name = li >= 0 ? QString::fromLatin1(LEVEL_NAMES[li]) : QStringLiteral("per-bar");
    std::vector<long long> minutes;
    for (int v : values)
        if (v >= 0 && v < int(stamps_.size()) && stamps_[std::size_t(v)]) {
            const auto& s = *stamps_[std::size_t(v)];
            minutes.push_back(s.ordinal * 1440 + s.hour * 60 + s.minute);
        }
    if (level == QLatin1String("bar") || minutes.size() < 2)
        return name;
    std::vector<double> gaps;
    for (std::size_t i = 1; i < minutes.size(); ++i)
        gaps.push_back(double(minutes[i] - minutes[i - 1]));
    std::sort(gaps.begin(), gaps.end());
    // Takes the median so that weekends and closed hours do not set the name: gaps of 1, 1, 1 and
    // 3 days still give "daily". An even count uses the upper of the two middle gaps.
    const double g = gaps[gaps.size() / 2];
    if (g < 1440) {
        if (g >= 55) {
            const long long hours = round_even(g / 60.0);
            return hours == 1 ? QStringLiteral("hourly") : QStringLiteral("%1-hour").arg(hours);
        }
        return QStringLiteral("%1-minute").arg(std::max<long long>(1, round_even(g)));
    }
    const double days = g / 1440.0;
    if (days >= 320) {
        const long long years = round_even(days / 365.25);
        return years <= 1 ? QStringLiteral("yearly") : QStringLiteral("%1-year").arg(years);
    }
    if (days >= 25) {
        // Rounding absorbs uneven months: 28 and 31 days both give 1, and a 91-day gap gives 3,
        // "quarterly".
        const long long months = round_even(days / 30.44);
        if (months == 1)
            return QStringLiteral("monthly");
        if (months == 3)
            return QStringLiteral("quarterly");
        return QStringLiteral("%1-month").arg(months);
    }
    // Starts below 7 so that a 6-day gap still reads as "weekly", while 5 days stays "5-day".
    if (days >= 5.5) {
        const long long weeks = round_even(days / 7.0);
        return weeks == 1 ? QStringLiteral("weekly") : QStringLiteral("%1-week").arg(weeks);
    }
    const long long d = round_even(days);
    return d <= 1 ? QStringLiteral("daily") : QStringLiteral("%1-day").arg(d);
}

QString IndexDateAxis::caption(int lo, int hi) {
    const int n = int(labels_.size());
    if (n == 0 || lo < 0 || hi >= n || lo > hi)
        return QString();
    // The ticks of the last pass when it drew this window, so that the caption names the
    // step on screen; otherwise those the last pass's length would give.
    Ticks drawn;
    if (last_window_ && last_window_->first == lo && last_window_->second == hi)
        drawn = last_ticks_;
    else
        drawn = lay_out(lo, hi, layout_size() / double(hi - lo + 1), lo - 0.5);
    const QString level = drawn.level;
    const std::vector<int>& ticks = drawn.values;
    // Sample result: "2024-01-02 → 2024-03-28  ·  2mo  ·  61 bars  ·  weekly ticks". The span is
    // left out when it is empty, as for a single bar. Labels that do not parse have no boundaries
    // and end in "per-bar ticks".
    QStringList pieces;
    pieces << (lo == hi ? labels_[lo] : labels_[lo] + QStringLiteral(" → ") + labels_[hi]);
    const QString span = span_text(lo, hi);
    if (!span.isEmpty())
        pieces << span;
    const int bars = hi - lo + 1;
    pieces << QStringLiteral("%1 bar%2").arg(bars).arg(bars == 1 ? QString() : QStringLiteral("s"));
    pieces << tick_phrase(level, ticks) + QStringLiteral(" ticks");
    return pieces.join(QStringLiteral("  ·  "));
}
