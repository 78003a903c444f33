#pragma once
// The bottom axis of bar-indexed charts: bars sit at x = 0 … n − 1, and ticks go on the
// first bar of real calendar periods (year, quarter, month, week, day; hour, quarter-hour
// and minute for intraday bars), chosen by how many labels fit the axis width. The axis
// also writes the caption that spells out the visible window.
#include "widgets/plot/plot_axis.h"

#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// One bar label in calendar parts; `ordinal` is the proleptic Gregorian day number with
// 1 January of year 1 as day 1 (a Monday).
struct CalendarStamp {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    long long ordinal = 0;
};

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM" (a "T" for the blank and trailing seconds allowed);
// none for anything else or a date that does not exist.
std::optional<CalendarStamp> parse_stamp(const QString& label);

class IndexDateAxis : public plot::AxisHooks {
public:
    // Levels from coarse to fine.
    static const QStringList LEVELS;  // year quarter month week day hour 15min minute

    IndexDateAxis();

    void set_labels(const QStringList& labels);
    int label_count() const { return static_cast<int>(labels_.size()); }
    bool parsed() const { return parsed_; }
    bool intraday() const { return intraday_; }

    // The level the last tick pass settled on.
    QString level() const { return level_; }

    std::vector<plot::TickLevel> tick_values(double min_x, double max_x, double length_px) override;
    QStringList tick_strings(const std::vector<double>& positions, double scale, double spacing) override;

    // (level name, tick indices) for bars lo … hi over `size` pixels.
    std::pair<QString, std::vector<int>> choose_level(int lo, int hi, double size);

    // The ticks of one pass: the level, the tick indices and the anchors among them.
    struct Ticks {
        QString level;
        std::vector<int> values;
        std::set<int> anchors;
    };
    // The ticks of bars lo … hi drawn `px_per_bar` pixels apart on an axis whose left end
    // is at x = `left_x`: the level chosen for the pixels the bars cover (an axis showing
    // room past the newest bar gives the bars less than its whole length), then coarser or
    // thinner ticks until no two labels, measured in the tick font, come closer than one
    // character.
    Ticks lay_out(int lo, int hi, double px_per_bar, double left_x);
    // Whether two neighbouring labels of `ticks` would overlap at that spacing.
    bool labels_overlap(const Ticks& ticks, double px_per_bar);
    // The width of a label in the tick font, pixels.
    double label_px(const QString& text);

    // The width of one character of the tick font (measured once).
    double char_px();
    // Replaces the measured character width (layouts computed for a fixed font width).
    void set_char_px(double px) { char_px_ = px; }
    double slot_px(const QString& level);

    QString caption(int lo, int hi);
    double layout_size() const;
    QString tick_phrase(const QString& level, const std::vector<int>& values) const;

    // The label of bar `i` as a tick of `level`.
    QString tick_label(int i, const QString& level, bool anchor) const;
    // The anchors of the last tick pass.
    const std::set<int>& anchors() const { return anchors_; }
    // The span text between the stamps of two bars.
    QString span_text(int lo, int hi) const;

private:
    int level_index(const QString& level) const;
    std::vector<int> boundaries_in(int level, int lo, int hi) const;
    long long period_number(int level, const CalendarStamp& s) const;
    std::vector<int> thin(int level, const std::vector<int>& bounds, int budget, const std::vector<int>& keep) const;
    std::vector<int> space_out(const std::vector<int>& ticks, int lo, int hi, double length, const QString& level);
    std::vector<int> even_bars(int lo, int hi, int budget) const;
    // Whether bar i opens a new period at the level.
    bool is_bound(int level, int i) const;
    int rank(int i) const;
    double anchor_margin(const QString& level);
    std::optional<std::pair<int, int>> window(double a, double b) const;
    std::set<int> anchors_of(const QString& level, const std::vector<int>& values, int lo, double px_per_bar,
                             double left_x);

    QStringList labels_;
    std::vector<std::optional<CalendarStamp>> stamps_;
    // Per level, the bars that open a new period, ascending.
    std::array<std::vector<int>, 8> bounds_;
    std::vector<int> available_;
    bool intraday_ = false;
    bool parsed_ = false;
    QString level_ = QStringLiteral("day");
    double last_size_ = 0.0;
    std::optional<double> char_px_;
    std::set<int> anchors_;
    std::map<double, QString> spacing_levels_;
    // The window and ticks of the last tick pass: the caption of that window names them.
    std::optional<std::pair<int, int>> last_window_;
    Ticks last_ticks_;
    QHash<QString, double> label_widths_;
    QFont measured_font_;
};
