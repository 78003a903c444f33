/*
 * Shows where implied volatility stands against its own history and against realized volatility,
 * as a table, a side rail, a ribbon, a chart and a footnote. refresh() starts two chains: the
 * loader fetches the volatility series, while on_board() finds the benchmark index and on_closes()
 * stores its closes. Arrivals and failures lead to schedule_render(), and render() first rebuilds
 * the derived series in computed_ and then redraws each part from them and from the loader's
 * levels. Benchmark answers carry the generation they were asked in, so those of an earlier
 * refresh are dropped.
 */
#include "functions/options/volx_panel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "analytics/macro_series.h"
#include "analytics/vol_regime.h"
#include "analytics/volatility.h"
#include "core/api_client.h"
#include "payloads/list_payloads.h"
#include "payloads/price_payloads.h"
#include "core/palette.h"
#include "widgets/elided_label.h"
#include "widgets/in_place.h"
#include "core/formatters.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"
#include "widgets/sparkline_delegate.h"
#include "widgets/table_view.h"

namespace functions::options {
namespace {

const QString SEP = QStringLiteral(" \u00b7 ");
const QString EQUITY = QStringLiteral("equity");
const QString COMMODITY = QStringLiteral("commodity");
const QString RECESSION_SHADE = QStringLiteral("shade: NBER recessions");
const QString CLOSES_FROM = QStringLiteral("1990-01-01");
constexpr int TERM_ROWS = 6;
constexpr int PREMIUM_ROWS = 6;
constexpr int BAND_ROWS = 7;
constexpr int BOARD_MIN_WIDTH = 360;

// The sections appear on the board in this order. Equity has to stay first, because
// render_ribbon() expects the VIX row directly under the first band.
const QList<std::pair<QString, QString>>& SECTIONS()
{
    static const QList<std::pair<QString, QString>> s = {{EQUITY, QStringLiteral("EQUITY INDEX VOL (ann. %)")},
                                                         {COMMODITY, QStringLiteral("COMMODITY ETF VOL (ann. %)")}};
    return s;
}

QString two(const QVariant& v) { return fmt_number(v, 2); }
QString signed_two(const QVariant& v) { return fmt_signed(v, 2); }
QString whole(const QVariant& v) { return fmt_number(v, 0, false); }
QString spark_text(const QVariant& v) { return fmt_spark(v); }

// The keys are the names under which macro::series_row() and render_board() store the row's
// values. Inserting or moving a column ahead of the spark line also shifts SPARK_COLUMN.
ColumnSpecs board_columns()
{
    const QString right = QStringLiteral("right");
    return {
        ColumnSpec{.key = QStringLiteral("name"), .title = QStringLiteral("Series")},
        ColumnSpec{.key = QStringLiteral("latest"), .title = QStringLiteral("Last"), .align = right, .formatter = two},
        ColumnSpec{.key = QStringLiteral("dshort"), .title = QStringLiteral("\u03941d"), .align = right,
                   .formatter = signed_two, .updown = true},
        ColumnSpec{.key = QStringLiteral("rank"), .title = QStringLiteral("%ile"), .align = right, .formatter = whole},
        ColumnSpec{.key = QStringLiteral("band"), .title = QStringLiteral("Regime")},
        ColumnSpec{.key = QStringLiteral("range"), .title = QStringLiteral("Window low\u2013high"), .align = right},
        ColumnSpec{.key = QStringLiteral("spark"), .title = VolxPanel::SPARK_TITLE, .formatter = spark_text},
        ColumnSpec{.key = QStringLiteral("since"), .title = QStringLiteral("History from")},
        ColumnSpec{.key = QStringLiteral("date"), .title = QStringLiteral("As of")},
    };
}
// The zero-based position of the "spark" column in board_columns(): name 0, latest 1, dshort 2,
// rank 3, band 4, range 5, spark 6. The constructor attaches the drawing delegate by this number.
constexpr int SPARK_COLUMN = 6;

std::optional<double> last_y(const Series& s) { return s.empty() ? std::nullopt : std::optional<double>(s.back().second); }


}  // namespace

// The first field is the loader's key, the last one picks the board section. Within a section the
// rows follow this order, so VIX must lead the equity entries for the ribbon to read the right
// row. The footnote's sibling correlations also run over the equity entries here.
const QList<VolxSeries>& VolxPanel::SERIES()
{
    static const QList<VolxSeries> s = {
        {QStringLiteral("US.VIX"), QStringLiteral("VIX \u2014 S&P 500, 30-day"), EQUITY},
        {QStringLiteral("US.VIX.3M"), QStringLiteral("VIX3M \u2014 S&P 500, 3-month"), EQUITY},
        {QStringLiteral("US.VIX.NDX"), QStringLiteral("VXN \u2014 Nasdaq-100"), EQUITY},
        {QStringLiteral("US.VIX.DJIA"), QStringLiteral("VXD \u2014 Dow Jones Industrial"), EQUITY},
        {QStringLiteral("US.VIX.RUT"), QStringLiteral("RVX \u2014 Russell 2000"), EQUITY},
        {QStringLiteral("US.VIX.OIL"), QStringLiteral("OVX \u2014 crude oil ETF"), COMMODITY},
        {QStringLiteral("US.VIX.GOLD"), QStringLiteral("GVZ \u2014 gold ETF"), COMMODITY},
    };
    return s;
}

// The label serves as button text and as the value of window_, and a window without a length means
// the full history. footnote_text() puts the ranks into its sentence by position, so the order 1Y,
// 5Y, 10Y, FULL is part of that text.
const QList<VolxWindow>& VolxPanel::WINDOWS()
{
    static const QList<VolxWindow> w = {{QStringLiteral("1Y"), macro::YEAR},
                                        {QStringLiteral("5Y"), 5 * macro::YEAR},
                                        {QStringLiteral("10Y"), 10 * macro::YEAR},
                                        {QStringLiteral("FULL"), std::nullopt}};
    return w;
}

// apply_shading() goes by position, 0 for inversions and 1 for recessions, while refresh() and
// shading_changed() compare the text with RECESSION_SHADE. Both have to hold when an entry is
// moved or renamed.
const QStringList& VolxPanel::SHADING()
{
    static const QStringList s = {QStringLiteral("shade: VIX/VIX3M inversion"), RECESSION_SHADE, QStringLiteral("shade: none")};
    return s;
}

// preset_note() fills the placeholders of each note by the preset's position, so a moved preset,
// or a note with another number of placeholders, needs the matching case changed too. A leg is a
// series key with its legend text; series() decides where the key is looked up.
const QList<VolxPreset>& VolxPanel::PRESETS()
{
    static const QList<VolxPreset> p = {
        {QStringLiteral("Term structure \u2014 VIX vs VIX3M"),
         {{VIX, QStringLiteral("VIX (30-day)")}, {VIX3M, QStringLiteral("VIX3M (3-month)")}},
         QStringLiteral("the front leg above the back one is the inversion \u2014 %1 of shared sessions, and VIX's "
                        "median on those days is %2")},
        {QStringLiteral("Term-structure spread \u2014 VIX3M \u2212 VIX"),
         {{TERMSPREAD, QStringLiteral("VIX3M \u2212 VIX")}},
         QStringLiteral("below zero is inverted; the median spread is %1 and the mean %2, so contango is the "
                        "resting state")},
        {QStringLiteral("Equity family \u2014 VIX, VXN, VXD, RVX"),
         {{VIX, QStringLiteral("VIX")},
          {QStringLiteral("US.VIX.NDX"), QStringLiteral("VXN")},
          {QStringLiteral("US.VIX.DJIA"), QStringLiteral("VXD")},
          {QStringLiteral("US.VIX.RUT"), QStringLiteral("RVX")}},
         QStringLiteral("four indices, one asset class \u2014 they correlate %1 in levels and differ mostly by "
                        "the beta of their underlying")},
        {QStringLiteral("Commodity ETF vol \u2014 OVX, GVZ, with VIX for scale"),
         {{VIX, QStringLiteral("VIX")},
          {QStringLiteral("US.VIX.OIL"), QStringLiteral("OVX")},
          {QStringLiteral("US.VIX.GOLD"), QStringLiteral("GVZ")}},
         QStringLiteral("OVX correlates %1 with VIX and its median level is %2 against %3 \u2014 a different "
                        "asset class, not a louder VIX")},
        {QStringLiteral("Implied vs realized \u2014 VIX against GSPC sigma"),
         {{VIX, QStringLiteral("VIX (implied, 30-day)")},
          {RV_TRAILING, QStringLiteral("realized, trailing 21d")},
          {RV_FORWARD, QStringLiteral("realized, the 21d that followed")}},
         QStringLiteral("the forward line ends 21 sessions before today by construction \u2014 it is the only one that "
                        "scores a VIX print, and the premium's sign differs from the trailing pair on %1 of days")},
        {QStringLiteral("The premium itself \u2014 VIX minus realized"),
         {{PREMIUM_TRAILING, QStringLiteral("VIX \u2212 trailing sigma")},
          {PREMIUM_FORWARD, QStringLiteral("VIX \u2212 the sigma that followed")}},
         QStringLiteral("mean %1 and %2pp, negative on %3 vs %4 of days \u2014 two averages hiding a %5pp typical "
                        "daily gap")},
    };
    return p;
}

// The footnote's text; its figures are filled in by footnote_text from the data shown.
const QString VolxPanel::FOOTNOTE = QStringLiteral(
    "every line is an ANNUALIZED PERCENTAGE POINT of implied volatility read off the close of an index of option "
    "prices \u2014 none of these is a traded price \u00b7 the %ile column ranks the last print inside the WINDOW "
    "BUTTON above and nothing else: VIX at %1 is the %2 percentile of the last year, the %3 of five, the %4 "
    "of ten and the %5 of its %6- history \u2014 and the regime label changes with it, so the window is the "
    "number's other half \u00b7 the regime bands are cut from each series' OWN distribution at p10/p30/p70/p90, two "
    "tails of equal width around a middle 40% \u2014 no level is hard-coded, because 20 and 30 are conventions CBOE "
    "does not publish and a band anchored on them would be a verdict \u00b7 the family starts on different "
    "dates (VIX %7, GVZ %8) and the History-from column is why a FULL percentile is comparable down the column "
    "only with care \u00b7 OIL AND GOLD ARE NOT EQUITY VOL: OVX correlates %9 with VIX against %10 for "
    "the equity siblings, so they sit in their own section and the regime badge reads the equity block only \u00b7 "
    "IMPLIED VS REALIZED IS TWO NUMBERS: the trailing 21-session sigma of GSPC is what is knowable today, the sigma "
    "that FOLLOWED each VIX print is what scores it, and measured over %11 sessions the premium's sign differs "
    "between them on %12 of days while their long-run means are %13 and %14 \u2014 the forward line stops 21 "
    "sessions short of today because those returns have not happened yet \u00b7 the term structure inverts on %15 "
    "of %16 shared sessions and VIX's median on those days is %17 against %18 on the rest \u00b7 stored catalog "
    "data, zero provider quota \u00b7 double-click a row for ECWB");

namespace {

// "1st", "2nd", "3rd", "4th", "11th", "21st", …; "—" for none.
QString ordinal(std::optional<double> rank)
{
    if (!rank) return MISSING_TEXT;
    // The rank is rounded first, so 62.6 prints as "63rd". The test on the last two digits goes
    // before the one on the last digit, which is why 12 ends in "th" and not in "nd".
    const int n = static_cast<int>(std::lround(*rank));
    const int tens = n % 100, units = n % 10;
    const char* suffix = (tens >= 11 && tens <= 13) ? "th" : units == 1 ? "st" : units == 2 ? "nd" : units == 3 ? "rd" : "th";
    return QString::number(n) + QLatin1String(suffix);
}

// The y values of two series on the x values both hold, in x order.
std::vector<std::pair<double, double>> shared(const Series& a, const Series& b)
{
    std::vector<std::pair<double, double>> out;
    std::size_t i = 0, j = 0;
    // Both series must be in ascending x order, since the side with the smaller x is the one that
    // steps forward. With x values 1, 2, 4 and 2, 3, 4, pairs come out for 2 and 4; points held by
    // one side alone are skipped.
    while (i < a.size() && j < b.size()) {
        if (a[i].first < b[j].first) ++i;
        else if (b[j].first < a[i].first) ++j;
        else out.push_back({a[i++].second, b[j++].second});
    }
    return out;
}

// The Pearson correlation of the levels on the days both series hold.
std::optional<double> correlation(const Series& a, const Series& b)
{
    const auto pairs = shared(a, b);
    // Two points always lie on a line and would give a perfect correlation, so at least three
    // shared days are asked for.
    if (pairs.size() < 3) return std::nullopt;
    double ma = 0, mb = 0;
    for (const auto& [x, y] : pairs) {
        ma += x;
        mb += y;
    }
    ma /= double(pairs.size());
    mb /= double(pairs.size());
    double sab = 0, saa = 0, sbb = 0;
    for (const auto& [x, y] : pairs) {
        sab += (x - ma) * (y - mb);
        saa += (x - ma) * (x - ma);
        sbb += (y - mb) * (y - mb);
    }
    // A series that does not move over the shared days has no variance, and the division below
    // would be by zero.
    if (saa <= 0 || sbb <= 0) return std::nullopt;
    return sab / std::sqrt(saa * sbb);
}

// The values are taken by copy, so the sort leaves the caller's order alone. An even count
// averages the middle two: 1, 3, 4, 10 gives 3.5.
std::optional<double> median_of(std::vector<double> values)
{
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

QString first_year(const Series& s)
{
    // The first point is the oldest one, and an ISO date begins with its four-digit year.
    return s.empty() ? MISSING_TEXT : macro::epoch_to_iso(s.front().first).left(4);
}

QString percent(std::optional<double> v, int decimals)
{
    return v ? fmt_number(*v, decimals) + QLatin1Char('%') : MISSING_TEXT;
}

QString signed_or_dash(std::optional<double> v, int decimals) { return v ? fmt_signed(*v, decimals) : MISSING_TEXT; }

QString level_or_dash(std::optional<double> v, int decimals) { return v ? fmt_number(*v, decimals) : MISSING_TEXT; }

std::vector<double> ys_of(const Series& s)
{
    std::vector<double> out;
    out.reserve(s.size());
    for (const auto& [x, y] : s) out.push_back(y);
    return out;
}

// "0.84-0.99", or one figure when both ends print alike; "—" for none.
QString corr_range(std::optional<double> lo, std::optional<double> hi)
{
    if (!lo || !hi) return MISSING_TEXT;
    // The ends are compared as printed, so 0.838 and 0.842 give the single figure 0.84 and not
    // "0.84-0.84".
    const QString a = fmt_number(*lo, 2), b = fmt_number(*hi, 2);
    return a == b ? a : a + QLatin1Char('-') + b;
}

// The trailing and the forward premium on the sessions both are known.
struct PremiumPair {
    // Zero sessions means that the two premiums share no day; the other figures are then unset and
    // print as dashes.
    int sessions = 0;
    std::optional<double> differ_pct, mean_trailing, mean_forward, negative_trailing_pct, negative_forward_pct, mean_gap;
};

PremiumPair premium_pair(const Series& trailing, const Series& forward)
{
    PremiumPair p;
    const auto pairs = shared(trailing, forward);
    if (pairs.empty()) return p;
    const double n = double(pairs.size());
    int differ = 0, neg_t = 0, neg_f = 0;
    double st = 0, sf = 0, gap = 0;
    for (const auto& [t, f] : pairs) {
        // A premium of exactly zero counts as not negative. With the pairs (2, -1) and (-1, -3),
        // the signs differ on one of two days, so differ_pct is 50; the trailing side is negative
        // on 50% and the forward side on 100%.
        differ += (t < 0) != (f < 0);
        neg_t += t < 0;
        neg_f += f < 0;
        st += t;
        sf += f;
        // The gap adds up absolute differences, so days that cancel out in the two means still
        // count. The pairs (2, -1) and (-1, -3) give (3 + 2) / 2 = 2.5.
        gap += std::abs(t - f);
    }
    p.sessions = int(pairs.size());
    p.differ_pct = 100.0 * differ / n;
    p.mean_trailing = st / n;
    p.mean_forward = sf / n;
    p.negative_trailing_pct = 100.0 * neg_t / n;
    p.negative_forward_pct = 100.0 * neg_f / n;
    p.mean_gap = gap / n;
    return p;
}

// VIX's median on the sessions its term structure is inverted, and on the rest.
std::pair<std::optional<double>, std::optional<double>> inverted_medians(const Series& vix, const Series& vix3m)
{
    std::vector<double> inverted, rest;
    // A day belongs to the inverted group when the 30-day level is strictly above the 3-month one;
    // equal levels go to the rest. The VIX level is what gets stored in either group.
    for (const auto& [front, back] : shared(vix, vix3m)) (front > back ? inverted : rest).push_back(front);
    return {median_of(inverted), median_of(rest)};
}

}  // namespace

const std::optional<vol::InversionStats>& VolxPanel::term_stats() const
{
    // The rail, a preset's note and the footnote all read it: worked out once per change of
    // either series.
    static const Series NONE;
    // Hands out a reference into the loader's map without copying the series. A key that has not
    // arrived refers to the static empty series, which outlives the call.
    const auto held = [this](const QString& key) -> const Series& {
        const auto it = loader_->levels.constFind(key);
        return it == loader_->levels.constEnd() ? NONE : *it;
    };
    const Series& vix = held(VIX);
    const Series& vix3m = held(VIX3M);
    QList<double> of;
    for (const Series* s : {&vix, &vix3m}) {
        // The key of the stored result: for each series its length and, when it has points, the
        // first and last x and the last y. Lengths are added even for an empty series, so a series
        // that arrives or goes away changes the key.
        of << double(s->size());
        if (!s->empty()) of << s->front().first << s->back().first << s->back().second;
    }
    // The key is held apart from the result because the result may itself be empty: term_ without
    // a value is a finished answer, while term_of_ without a value means that nothing has been
    // worked out yet.
    if (!term_of_ || *term_of_ != of) {
        term_ = vol::inversion_stats(vix, vix3m, macro::YEAR);
        term_of_ = of;
    }
    return term_;
}

// Fills the placeholders in a preset's note from the loaded and derived series. Figures that
// cannot be worked out yet print as dashes, so this can be called before the data is there.
QString VolxPanel::preset_note(int index) const
{
    if (index < 0 || index >= PRESETS().size()) return QString();
    const QString& note = PRESETS()[index].note;
    const Series vix = loader_->levels.value(VIX);
    const Series vix3m = loader_->levels.value(VIX3M);
    switch (index) {
    case 0: {
        const std::optional<vol::InversionStats>& term = term_stats();
        return note.arg(percent(term ? std::optional<double>(term->inverted_pct) : std::nullopt, 1),
                        level_or_dash(inverted_medians(vix, vix3m).first, 1));
    }
    case 1: {
        // value() returns a copy, and binding it to this reference keeps that copy alive to the
        // end of the case. A missing key gives an empty series.
        const Series& spread = computed_.value(TERMSPREAD);
        return note.arg(signed_or_dash(median_of(ys_of(spread)), 2), signed_or_dash(vol::mean_value(spread), 2));
    }
    case 2: {
        std::optional<double> lo, hi;
        const auto& legs = PRESETS()[index].legs;
        // Every leg is compared once with each leg after it, six pairs for the four equity
        // indices, and the note gives the lowest and highest correlation. Pairs that yield none
        // are passed over, so the range narrows to what has loaded.
        for (qsizetype i = 0; i < legs.size(); ++i)
            for (qsizetype j = i + 1; j < legs.size(); ++j)
                if (const std::optional<double> r =
                        correlation(loader_->levels.value(legs[i].first), loader_->levels.value(legs[j].first))) {
                    lo = lo ? std::min(*lo, *r) : *r;
                    hi = hi ? std::max(*hi, *r) : *r;
                }
        return note.arg(corr_range(lo, hi));
    }
    case 3: {
        const Series ovx = loader_->levels.value(QStringLiteral("US.VIX.OIL"));
        const std::optional<double> r = correlation(ovx, vix);
        return note.arg(level_or_dash(r, 2), level_or_dash(median_of(ys_of(ovx)), 1), level_or_dash(median_of(ys_of(vix)), 1));
    }
    case 4:
        return note.arg(percent(premium_pair(computed_.value(PREMIUM_TRAILING), computed_.value(PREMIUM_FORWARD)).differ_pct, 0));
    case 5: {
        // Both premiums are measured on the days they share, so their means and negative shares
        // describe the same sessions and can be compared.
        const PremiumPair p = premium_pair(computed_.value(PREMIUM_TRAILING), computed_.value(PREMIUM_FORWARD));
        return note.arg(signed_or_dash(p.mean_trailing, 3), signed_or_dash(p.mean_forward, 3),
                        percent(p.negative_trailing_pct, 1), percent(p.negative_forward_pct, 1), level_or_dash(p.mean_gap, 2));
    }
    default:
        return note;
    }
}

QString VolxPanel::footnote_text() const
{
    const Series vix = loader_->levels.value(VIX);
    const Series vix3m = loader_->levels.value(VIX3M);
    QStringList ranks;
    // The rank of the last VIX print is worked out for each window, whichever button is pressed,
    // since the sentence quotes them side by side.
    for (const VolxWindow& w : WINDOWS()) ranks << ordinal(vix.empty() ? std::nullopt : vol::window_regime(vix, w.length).rank);

    // OVX against VIX, and the range of the equity siblings'.
    const auto corr_text = [](std::optional<double> v) { return v ? fmt_number(*v, 2) : MISSING_TEXT; };
    const std::optional<double> ovx = correlation(loader_->levels.value(QStringLiteral("US.VIX.OIL")), vix);
    std::optional<double> lo, hi;
    for (const VolxSeries& s : SERIES()) {
        // VIX is left out because its correlation with itself would always be 1 and would fix the
        // top of the range.
        if (s.section != EQUITY || s.key == VIX) continue;
        if (const std::optional<double> r = correlation(loader_->levels.value(s.key), vix)) {
            lo = lo ? std::min(*lo, *r) : *r;
            hi = hi ? std::max(*hi, *r) : *r;
        }
    }
    const QString siblings = corr_range(lo, hi);

    const PremiumPair premiums = premium_pair(computed_.value(PREMIUM_TRAILING), computed_.value(PREMIUM_FORWARD));
    const std::optional<vol::InversionStats>& term = term_stats();
    const auto [inverted, rest] = inverted_medians(vix, vix3m);

    // The placeholders are filled in two calls: these nine values take %1 to %9 and the nine in
    // the next call take %10 to %18. arg() gives its values to the lowest numbers still open, so
    // one value more or less here would shift all the later ones. The first year of VIX is passed
    // twice because the text quotes it in two places.
    return FOOTNOTE.arg(vix.empty() ? MISSING_TEXT : fmt_number(vix.back().second, 2), ranks.value(0, MISSING_TEXT),
                        ranks.value(1, MISSING_TEXT), ranks.value(2, MISSING_TEXT), ranks.value(3, MISSING_TEXT),
                        first_year(vix), first_year(vix), first_year(loader_->levels.value(QStringLiteral("US.VIX.GOLD"))),
                        corr_text(ovx))
        .arg(siblings, premiums.sessions == 0 ? MISSING_TEXT : fmt_int(double(premiums.sessions)),
             percent(premiums.differ_pct, 0), signed_or_dash(premiums.mean_trailing, 2),
             signed_or_dash(premiums.mean_forward, 2),
             percent(term ? std::optional<double>(term->inverted_pct) : std::nullopt, 1),
             term ? fmt_int(double(term->sessions)) : MISSING_TEXT, level_or_dash(inverted, 1), level_or_dash(rest, 1));
}

VolxPanel::VolxPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    // The loader has to exist before the rest is built, because footnote_text() is called further
    // down in this constructor and reads its levels. Its callback leads to schedule_render().
    loader_ = std::make_unique<macro::MacroLoader>(api, *this, [this] { schedule_render(); });

    PanelFrame frame = begin_panel(this, QStringLiteral("VOLX \u2014 Volatility Regime Monitor"));
    frame.title->setMinimumWidth(frame.title->sizeHint().width());
    reload_ = ::reload_button(this);
    frame.toolbar->addWidget(reload_);
    frame.toolbar->addSpacing(12);
    frame.toolbar->addWidget(toolbar_caption(QStringLiteral("percentile window")));
    QStringList labels;
    for (const VolxWindow& w : WINDOWS()) labels << w.label;
    // The click handler below stores the pressed button's text in window_, and window_length()
    // looks it up among the same labels, so the two must stay identical.
    auto [group, buttons] = make_button_group(this, labels, {.checked = window_, .keep_text = true});
    window_group_ = group;
    window_group_->setObjectName(QStringLiteral("window_group"));
    window_buttons_ = buttons;
    for (ElidedButton* b : buttons) frame.toolbar->addWidget(b);

    ribbon_ = frame.ribbon();

    board_ = new BoardModel(board_columns(), this);
    board_->setObjectName(QStringLiteral("board"));
    // Every block is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    auto* board = new QWidget(this);
    auto* board_layout = new QVBoxLayout(board);
    board_layout->setContentsMargins(0, 0, 0, 0);
    board_layout->setSpacing(8);
    frame.add_board(board, 2);
    board_view_ = make_table_view(board_, {.export_panel = this, .fit_height = true, .parent = board});
    board_view_->setObjectName(QStringLiteral("board_view"));
    // The delegate is bound to a column number, not to a key, so it depends on SPARK_COLUMN
    // matching board_columns().
    board_view_->setItemDelegateForColumn(SPARK_COLUMN, new SparklineDelegate(board_view_));
    install_double_click_drill(board_view_, this);
    // In a narrow dock the board scrolls sideways rather than widening the panel.
    hug_sideways(board_view_, BOARD_MIN_WIDTH);

    auto* chart_box = section_box(QStringLiteral("Volatility charts"), board, [this](QWidget* box) {
        auto* charts = new QWidget(box);
        auto* charts_layout = new QVBoxLayout(charts);
        charts_layout->setContentsMargins(0, 0, 0, 0);
        charts_layout->setSpacing(4);
        auto* pickers = new QHBoxLayout;
        pickers->setContentsMargins(0, 0, 0, 0);
        pickers->setSpacing(12);
        charts_layout->addLayout(pickers);
        preset_ = new QComboBox(charts);
        preset_->setObjectName(QStringLiteral("preset_box"));
        // Items go in in the order of PRESETS(), because plot() uses the combo box's index to pick
        // the preset.
        for (const VolxPreset& p : PRESETS()) preset_->addItem(p.label);
        // The shading picker sits with the chart's preset picker, so that the toolbar holds in
        // a half-width dock. Both lists are fixed: their widths, taken from their entries when
        // first shown, hold for good (asking them to follow their entries would build their
        // pop-ups while the panel is made).
        shading_ = new QComboBox(charts);
        shading_->setObjectName(QStringLiteral("shading_box"));
        shading_->addItems(SHADING());
        chart_ = new MultiLineChart({.date_axis = true, .crosshair = true}, charts);
        chart_->setObjectName(QStringLiteral("chart"));
        chart_->setMinimumHeight(160);
        note_ = new ElidedLabel(charts);
        note_->setObjectName(QStringLiteral("chartNote"));
        pickers->addWidget(preset_);
        pickers->addWidget(shading_);
        pickers->addStretch(1);
        charts_layout->addWidget(chart_, 1);
        charts_layout->addWidget(note_);
        return charts;
    });
    board_layout->addWidget(board_view_, 0, Qt::AlignLeft);
    board_layout->addWidget(chart_box, 1);

    // The rail joins its area empty and its blocks are made in it: a filled rail handed over
    // would be measured (and so styled) before the panel's requests go out.
    QVBoxLayout* rail_layout = rail_column(frame.add_rail_area());
    QWidget* rail = rail_layout->parentWidget();
    // The box and its row widgets are written through references into the panel's members, which
    // render_rail() then refills. The row count passed here is fixed when the box is made, so it
    // has to cover the longest list given to fill_kv().
    const auto kv_block = [&](const QString& title, int rows, const char* name, const QString& note, SectionBox*& box,
                              KvPairs& pairs) {
        std::tie(box, pairs) = kv_box(title, rows, rail);
        box->set_note(note);
        box->setObjectName(QString::fromLatin1(name));
        box->setMaximumWidth(300);
        rail_layout->addWidget(box);
    };
    kv_block(QStringLiteral("Term structure \u2014 VIX vs VIX3M"), TERM_ROWS, "term_box",
             QStringLiteral("an inversion says the front month is bid above the back \u2014 rare, and not decoration"), term_box_,
             term_rows_);
    kv_block(QStringLiteral("Implied vs realized (GSPC)"), PREMIUM_ROWS, "premium_box",
             QStringLiteral("the scored line stops 21 sessions back \u2014 those returns have happened; today's have not"),
             premium_box_, premium_rows_);
    kv_block(QStringLiteral("VIX regime bands"), BAND_ROWS, "band_box",
             QStringLiteral("cut from VIX's own distribution \u2014 no level is hard-coded"), band_box_, band_rows_);
    rail_layout->addStretch(1);

    // No series has arrived at this point, so the footnote starts out with dashes; render() writes
    // it again with figures.
    status_ = end_panel(frame, footnote_text());
    footnote_ = frame.footnote;
    connect(window_group_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        // Another window changes how the loaded data is ranked, not which data is needed, so a
        // redraw is enough and no request goes out.
        window_ = static_cast<ElidedButton*>(b)->text();
        render();
    });
    // The combo boxes are connected after they have been filled. Adding the first item changes the
    // current index, which would otherwise call plot() before the chart and the note exist.
    connect(shading_, &QComboBox::currentIndexChanged, this, [this] { shading_changed(); });
    connect(preset_, &QComboBox::currentIndexChanged, this, [this] { plot(); });
}

VolxPanel::~VolxPanel() = default;

QLabel* VolxPanel::status_label() const { return status_; }

QAbstractItemModel* VolxPanel::main_model() const { return board_; }


// The length of the chosen window, in the units of the series' x values. No value means the full
// history, for the FULL window and for a label that is not in the list.
std::optional<double> VolxPanel::window_length() const
{
    for (const VolxWindow& w : WINDOWS())
        if (w.label == window_) return w.length;
    return std::nullopt;
}

Series VolxPanel::series(const QString& key) const
{
    // The prefix in the key decides the source: derived series come from computed_, the others
    // from the loader. An unknown key gives an empty series in both cases.
    if (key.startsWith(QLatin1String("computed:"))) return computed_.value(key);
    return loader_->levels.value(key);
}

// True once each awaited part has either arrived or failed. schedule_render() uses it to tell the
// last answer from the ones before it, and write_status() to decide whether to show the loading
// text.
bool VolxPanel::settled() const
{
    const auto failed = [this](const QString& part) {
        // The colon is part of the match, so an error for "US.VIX.3M" is not taken for one about
        // "US.VIX", whose name is the beginning of it.
        const QString prefix = part + QStringLiteral(": ");
        return std::any_of(loader_->errors.begin(), loader_->errors.end(),
                           [&](const QString& e) { return e.startsWith(prefix); });
    };
    if (!loader_->latest_arrived && !failed(QStringLiteral("latest"))) return false;
    QStringList parts;
    for (const VolxSeries& s : SERIES()) parts << s.key;
    // The recession series is waited for only when it was asked for; otherwise the panel would
    // never count as settled with another shading chosen.
    if (loader_->requested(macro::RECESSION_KEY)) parts << macro::RECESSION_KEY;
    for (const QString& key : parts)
        if (!loader_->levels.contains(key) && !failed(key)) return false;
    // This flag is also set when the benchmark request fails, so a failure ends the wait just as
    // closes do.
    return closes_done_;
}

void VolxPanel::refresh()
{
    closes_.clear();
    closes_done_ = false;
    bench_error_.reset();
    // The derived series are cleared together with the closes they come from, so nothing from the
    // previous load is drawn with the new one.
    computed_.clear();
    chart_->clear_series();
    // Clearing the remembered figures makes plot() draw again even when the new data equals the
    // old.
    plotted_.clear();
    show_status(QStringLiteral("loading\u2026"));
    QStringList keys;
    for (const VolxSeries& s : SERIES()) keys << s.key;
    loader_->start(keys, false);
    if (shading_->currentText() == RECESSION_SHADE) loader_->fetch(macro::RECESSION_KEY);
    // Kept with the request and compared when the answer comes in. If another refresh has moved
    // the generation on, the answer is ignored and cannot mix with the newer load.
    const int gen = generation();
    api().get(*this, QStringLiteral("/v1/indices"), [this, gen](const Json& a) { on_board(a, gen); },
              [this, gen](const ApiError& e) {
                  if (gen != generation()) return;
                  bench_error_ = QStringLiteral("%1: %2").arg(BENCHMARK, e.text());
                  // Failure counts as done here and in the callbacks below; without it the loading
                  // text would never go away.
                  closes_done_ = true;
                  schedule_render();
              });
}

// The second step of the benchmark load. The closes are requested by security id, which is known
// only from this board, so the two requests cannot run side by side.
void VolxPanel::on_board(const Json& answer, int gen)
{
    if (gen != generation()) return;
    const IndexBoard board = read_index_board(answer);
    const IndexBoardEntry* entry = board.find(BENCHMARK);
    if (!entry) {
        bench_error_ = QStringLiteral("GSPC not on the index board");
        closes_done_ = true;
        schedule_render();
        return;
    }
    api().get(*this, QStringLiteral("/v1/indices/%1/eod").arg(entry->security_id), {{QStringLiteral("from"), CLOSES_FROM}},
              [this, gen](const Json& a) { on_closes(a, gen); },
              [this, gen](const ApiError& e) {
                  // The same check as for the first request: a late failure of an earlier refresh
                  // must not set the error of the current one.
                  if (gen != generation()) return;
                  bench_error_ = QStringLiteral("%1: %2").arg(BENCHMARK, e.text());
                  closes_done_ = true;
                  schedule_render();
              });
}

void VolxPanel::on_closes(const Json& answer, int gen)
{
    if (gen != generation()) return;
    closes_.clear();
    for (const Candle& bar : read_eod(answer).bars) {
        const std::optional<double> x = iso_to_epoch(bar.day);
        // Bars without a readable date, or with a close that is not a finite number above zero,
        // are left out, so the volatility calculation is given usable prices.
        if (x && std::isfinite(bar.close) && bar.close > 0) closes_.emplace_back(*x, bar.close);
    }
    // The series code here expects ascending x, with the latest point at the back. The stable sort
    // keeps bars of the same day in the order they arrived.
    std::stable_sort(closes_.begin(), closes_.end(), [](const SeriesPoint& a, const SeriesPoint& b) { return a.first < b.first; });
    // An answer with bars none of which reads is a failure, not a wait for closes to come.
    if (closes_.empty()) bench_error_ = QStringLiteral("%1: no usable closes").arg(BENCHMARK);
    closes_done_ = true;
    schedule_render();
}

void VolxPanel::schedule_render()
{
    // The last answer draws at once; answers that land together before it are drawn in one
    // pass on the next turn of the event loop instead of one pass each.
    render_turn_.request(settled());
}

// Rebuilds the derived series and then redraws the whole panel from what has arrived so far. It
// can run with part of the data missing; the parts concerned show dashes.
void VolxPanel::render()
{
    // A pass still waiting for the next turn of the event loop would repeat this work, so it is
    // called off.
    render_turn_.cancel();
    // Before the first answer or failure there is nothing to show. A window button pressed this
    // early still takes effect, because window_ is already set and the next render reads it.
    if (!loader_->latest_arrived && loader_->levels.isEmpty() && loader_->errors.isEmpty()) return;
    const Series vix = loader_->levels.value(VIX);
    const Series vix3m = loader_->levels.value(VIX3M);
    computed_.clear();
    // The order of the arguments gives VIX3M minus VIX, so a value below zero means that the term
    // structure is inverted. The ribbon's colour relies on that sign.
    computed_.insert(TERMSPREAD, macro::spread(vix3m, vix));
    const Series trailing = vol::trailing_vol(closes_, RV_WINDOW);
    // The forward figure belongs to the sessions that followed a day, so this series ends earlier
    // than the trailing one. Its premium therefore ends earlier too.
    const Series forward = vol::forward_vol(closes_, RV_WINDOW);
    computed_.insert(RV_TRAILING, trailing);
    computed_.insert(RV_FORWARD, forward);
    computed_.insert(PREMIUM_TRAILING, vol::premium(vix, trailing));
    computed_.insert(PREMIUM_FORWARD, vol::premium(vix, forward));

    // The order counts here: the derived series must be in place before any part is drawn, and the
    // board goes before the ribbon, which reads the daily change from the board's VIX row.
    render_board();
    render_rail();
    render_ribbon();
    plot();
    write_status();
    if (footnote_) footnote_->setText(footnote_text());
}

void VolxPanel::render_board()
{
    const std::optional<double> length = window_length();
    BoardEntries rows;
    for (const auto& [section, title] : SECTIONS()) {
        // Rows are collected apart from the board because the section's heading goes above them
        // but shows an average that is known only after the last one.
        BoardEntries section_rows;
        double rank_sum = 0.0;
        int ranked = 0;
        for (const VolxSeries& s : SERIES()) {
            if (s.section != section) continue;
            const Series points = loader_->levels.value(s.key);
            macro::SeriesSpec spec{s.key, s.label, QStringLiteral("D"), 1.0, macro::DAY, macro::YEAR};
            QVariantMap row = macro::series_row(spec, points, SPARK);
            // A series without points keeps the plain row from series_row(), with no rank, band or
            // range, and does not count in the section's average.
            if (!points.empty()) {
                const vol::WindowRegime regime = vol::window_regime(points, length);
                // Ranks are summed only where one exists, so the average is over ranked series:
                // 60, 70 and 80 with a fourth series missing give 70.
                if (regime.rank) {
                    row.insert(QStringLiteral("rank"), *regime.rank);
                    rank_sum += *regime.rank;
                    ++ranked;
                }
                row.insert(QStringLiteral("band"), regime.band);
                if (regime.lo && regime.hi) {
                    row.insert(QStringLiteral("lo"), *regime.lo);
                    row.insert(QStringLiteral("hi"), *regime.hi);
                    row.insert(QStringLiteral("range"), fmt_number(*regime.lo, 2) + QStringLiteral("\u2013") + fmt_number(*regime.hi, 2));
                } else {
                    row.insert(QStringLiteral("range"), MISSING_TEXT);
                }
                row.insert(QStringLiteral("since"), macro::epoch_to_iso(points.front().first));
                // The warning sign is added to the date already in the row, so a stale series
                // still shows how old its last print is.
                if (loader_->latest.value(s.key).stale)
                    row.insert(QStringLiteral("date"), row.value(QStringLiteral("date")).toString() + QStringLiteral(" \u26a0"));
            }
            section_rows.push_back(BoardRow(row));
        }
        const QString stat = ranked ? QStringLiteral("%1 %ile avg").arg(fmt_number(rank_sum / ranked, 0, false))
                                    : QStringLiteral("no data");
        rows.push_back(SectionRow{QStringLiteral("%1 \u00b7 %2 window").arg(title, window_), stat});
        rows += section_rows;
    }
    board_->set_rows(rows);
}

void VolxPanel::render_rail()
{
    const Series vix = loader_->levels.value(VIX);
    const Series vix3m = loader_->levels.value(VIX3M);

    const std::optional<vol::InversionStats>& term = term_stats();
    // No statistics are available until the two series can be compared, and a single dash row
    // stands in for the list.
    if (!term) {
        fill_kv(term_rows_, {{QStringLiteral("Spread"), MISSING_TEXT}});
    } else {
        fill_kv(term_rows_,
                {{QStringLiteral("VIX3M \u2212 VIX"), fmt_signed(term->spread, 2), term->inverted ? DOWN_RED : UP_GREEN},
                 {QStringLiteral("State"), term->inverted ? QStringLiteral("INVERTED") : QStringLiteral("contango")},
                 {QStringLiteral("Inverted share"), fmt_number(term->inverted_pct, 1) + QLatin1Char('%')},
                 {QStringLiteral("Shared sessions"),
                  QStringLiteral("%1 / %2").arg(fmt_int(double(term->inverted_sessions)), fmt_int(double(term->sessions)))},
                 {QStringLiteral("In the last year"), QStringLiteral("%1 sessions").arg(term->inversions_1y)},
                 {QStringLiteral("Last inversion"),
                  term->last_inversion ? macro::epoch_to_iso(*term->last_inversion) : QStringLiteral("never")}});
    }

    // render() has put these keys into computed_ beforehand, so the lookups add no new entries.
    const Series& trailing = computed_[RV_TRAILING];
    const Series& pt = computed_[PREMIUM_TRAILING];
    const Series& pf = computed_[PREMIUM_FORWARD];
    KvEntries premium;
    // Today's premium needs VIX and the trailing figure, while the scored part below needs the
    // forward premium. They are checked apart, so either can appear without the other.
    if (!vix.empty() && !pt.empty()) {
        premium.push_back({QStringLiteral("VIX (implied)"), fmt_number(vix.back().second, 2)});
        premium.push_back({QStringLiteral("Realized, trailing 21d"), fmt_number(last_y(trailing), 2)});
        premium.push_back({QStringLiteral("Premium today"), fmt_signed(pt.back().second, 2), sign_colour(pt.back().second)});
    }
    if (!pf.empty()) {
        // The last entry of the forward premium is the newest VIX print whose following sessions
        // are complete, so its date lies behind the one in the ribbon.
        premium.push_back({QStringLiteral("Last SCORED print"), macro::epoch_to_iso(pf.back().first)});
        premium.push_back({QStringLiteral("Premium then, realized"), fmt_signed(pf.back().second, 2), sign_colour(pf.back().second)});
        premium.push_back({QStringLiteral("Mean premium, scored"), fmt_signed(vol::mean_value(pf), 2)});
    }
    if (premium.isEmpty()) premium.push_back({QStringLiteral("Premium"), MISSING_TEXT});
    fill_kv(premium_rows_, premium);

    // The band edges are cut from the values inside the chosen window, so the edges, the count
    // beside the window's name and today's rank all change with the button.
    const vol::WindowRegime regime = vol::window_regime(vix, window_length());
    const std::optional<vol::BandEdges> edges = vol::band_edges(regime.values);
    if (!edges) {
        fill_kv(band_rows_, {{QStringLiteral("Bands"), MISSING_TEXT}});
    } else {
        fill_kv(band_rows_,
                {{QStringLiteral("Window"), QStringLiteral("%1 \u00b7 %2").arg(window_, fmt_int(double(regime.values.size())))},
                 {QStringLiteral("p10"), fmt_number(edges->p10, 2)},
                 {QStringLiteral("p30"), fmt_number(edges->p30, 2)},
                 {QStringLiteral("p70"), fmt_number(edges->p70, 2)},
                 {QStringLiteral("p90"), fmt_number(edges->p90, 2)},
                 {QStringLiteral("Median"), fmt_number(edges->median, 2)},
                 {QStringLiteral("Today"), QStringLiteral("%1 \u00b7 %2").arg(fmt_number(regime.rank, 0, false), regime.band)}});
    }
}

void VolxPanel::render_ribbon()
{
    const Series vix = loader_->levels.value(VIX);
    // Entry 0 is the heading of the equity section, which puts the first equity series at 1. The
    // board must have been rendered in the same pass for this to be the current row.
    const std::optional<BoardRow> row = board_->entry_at(1);  // the VIX row, under its band
    const std::optional<double> dshort = row ? to_float(row->value(QStringLiteral("dshort"))) : std::nullopt;
    const vol::WindowRegime regime = vol::window_regime(vix, window_length());
    const std::optional<double> term = last_y(computed_[TERMSPREAD]);
    const std::optional<double> vs_rv = last_y(computed_[PREMIUM_TRAILING]);
    // A dash stays white. Without this check a missing term spread would be drawn in green,
    // because the test for a value below zero fails when there is no value.
    const auto coloured = [](const QString& text, const QString& colour) { return text == MISSING_TEXT ? WHITE : colour; };
    const QString d1 = fmt_signed(dshort, 2);
    const QString term_text = fmt_signed(term, 2);
    const QString rv_text = fmt_signed(vs_rv, 2);
    ribbon_->set_items({
        {QStringLiteral("as of"), vix.empty() ? MISSING_TEXT : macro::epoch_to_iso(vix.back().first)},
        {QStringLiteral("vix"), fmt_number(last_y(vix), 2)},
        {QStringLiteral("\u03941d"), d1, coloured(d1, sign_colour(dshort))},
        {QStringLiteral("%ile %1").arg(window_.toLower()), fmt_number(regime.rank, 0, false)},
        {QStringLiteral("regime"), regime.band},
        {QStringLiteral("term"), term_text, coloured(term_text, term && *term < 0 ? DOWN_RED : UP_GREEN)},
        {QStringLiteral("vs rv21"), rv_text, coloured(rv_text, sign_colour(vs_rv))},
    });
}

void VolxPanel::plot()
{
    const int index = preset_->currentIndex();
    if (index < 0 || index >= PRESETS().size()) {
        chart_->clear_series();
        plotted_.clear();
        return;
    }
    const VolxPreset& preset = PRESETS()[index];
    QList<Series> legs;
    // What the lines would be drawn from; a render that changes none of it (another
    // series arriving) leaves the chart as it is.
    QList<double> drawn{double(index)};
    for (const auto& leg : preset.legs) {
        legs.push_back(series(leg.first));
        const Series& s = legs.back();
        // A single missing leg empties the chart, so lines of one preset are never shown in part.
        // The note still gives the figures it can, followed by the loading mark.
        if (s.empty()) {
            chart_->clear_series();
            plotted_.clear();
            note_->setText(preset_note(index) + QStringLiteral(" \u00b7 loading\u2026"));
            return;
        }
        // Four numbers per leg stand for its data: length, first x, last x and last y. With the
        // preset's index in front, a preset of two legs makes nine numbers.
        drawn << double(s.size()) << s.front().first << s.back().first << s.back().second;
    }
    // Its figures may come from series the lines are not drawn from.
    note_->setText(preset_note(index));
    // The line count is checked as well, in case the chart no longer holds what plotted_
    // describes. The shading is applied even when the lines stay, because it may rest on a series
    // that has just arrived.
    if (drawn == plotted_ && chart_->series_count() == legs.size()) {
        apply_shading();
        return;
    }
    plotted_ = drawn;
    chart_->clear_series();
    for (qsizetype i = 0; i < legs.size(); ++i) {
        std::vector<double> xs, ys;
        xs.reserve(legs[i].size());
        ys.reserve(legs[i].size());
        for (const auto& [x, y] : legs[i]) {
            xs.push_back(x);
            ys.push_back(y);
        }
        chart_->add_series(preset.legs[i].second, xs, ys);
    }
    // The axes are fitted only after the lines were drawn again, so a render that changes nothing
    // does not touch the view.
    chart_->autofit();
    apply_shading();
}

void VolxPanel::apply_shading()
{
    const int choice = shading_->currentIndex();
    std::vector<std::pair<double, double>> spans;
    // The third choice sets no spans, and passing the empty list on is what removes bands drawn
    // earlier.
    if (choice == 0) spans = macro::flag_spans(vol::inversion_flags(loader_->levels.value(VIX), loader_->levels.value(VIX3M)));
    else if (choice == 1) spans = loader_->recession_spans();
    // Rebuilding hundreds of bands is the dearest step of a render: only when they change.
    if (spans != chart_->shading_spans()) chart_->set_shading(spans);
}

void VolxPanel::shading_changed()
{
    // Recession dates are fetched the first time they are chosen and not again while the loader
    // has them on request. The bands drawn now use what is there; the loader's callback brings the
    // render that adds the rest.
    if (shading_->currentText() == RECESSION_SHADE && !loader_->requested(macro::RECESSION_KEY)) {
        loader_->fetch(macro::RECESSION_KEY);
        // settled() counts the recession series from the moment it is requested, so the status has
        // to be written again to show the loading text.
        write_status();
    }
    apply_shading();
}

void VolxPanel::write_status()
{
    QStringList pieces;
    if (!settled()) pieces << QStringLiteral("loading\u2026");
    QStringList keys;
    int live = 0;
    for (const VolxSeries& s : SERIES()) {
        keys << s.key;
        // An arrived but empty series does not count as having history, so it shows up in the "of"
        // figure of the status line.
        if (!loader_->levels.value(s.key).empty()) ++live;
    }
    if (const qsizetype stale = loader_->stale_keys(keys).size(); stale > 0) pieces << QStringLiteral("%1 stale").arg(stale);
    if (live < SERIES().size()) pieces << QStringLiteral("%1/%2 series with history").arg(live).arg(SERIES().size());
    pieces += loader_->errors;
    // One of three states is reported for the benchmark: failed, still waiting, or loaded with its
    // number of closes.
    if (bench_error_) {
        pieces << *bench_error_;
    } else if (closes_.empty()) {
        pieces << QStringLiteral("GSPC closes loading\u2026");
    } else {
        const Series vix = loader_->levels.value(VIX);
        const Series& forward = computed_[RV_FORWARD];
        // The gap is in calendar days, not sessions: with the last VIX print on 31 January and the
        // forward series ending on 2 January, it reads "29d back".
        const QString gap = vix.empty() || forward.empty()
                                ? MISSING_TEXT
                                : QStringLiteral("%1d back").arg(fmt_number((vix.back().first - forward.back().first) / macro::DAY, 0, false));
        pieces << QStringLiteral("%1 GSPC closes \u00b7 forward sigma ends %2").arg(fmt_int(double(closes_.size())), gap);
    }
    // Failures of the loader or of the benchmark mark the line as an error; stale or missing
    // series alone are mentioned without it.
    show_status(pieces.join(SEP), !loader_->errors.isEmpty() || bench_error_.has_value());
}

}  // namespace functions::options
