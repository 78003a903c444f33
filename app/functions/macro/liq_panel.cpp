/*
 * Builds the US liquidity board from a recipe for UsDashboard and adds one computed series, net
 * liquidity: assets less the Treasury account less the reverse-repo liability. Stored points pass
 * through scaled(), which brings the weekly and the daily series to billions, before anything is
 * combined. From there the composite feeds the chart leg, the index in the rail and the gap to
 * published reserves. The composite is recomputed from the stored points at each call, so there is
 * no cached copy to keep in step.
 */
#include "functions/macro/liq_panel.h"

#include "analytics/macro_series.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "payloads/macro_loader.h"

namespace functions::macro {
namespace {

using ::macro::SeriesSpec;

// 260 weekly prints are 5 × 52, which is what the "5Y" title of the spark column stands on; the
// two have to change together.
constexpr int SPARK = 260;
// The index's lookbacks land within four days of their target week.
constexpr double INDEX_TOLERANCE = 4 * ::macro::DAY;

// Keys used by the calculations as well as by the charts. RRP is the weekly balance-sheet
// liability and FACILITY the daily domestic facility: the composite subtracts the first, and
// swapping them would change its meaning. The section rows repeat the weekly keys as literals, and
// scaled() finds the divisor by matching the two.
const QString ASSETS = QStringLiteral("US.FED.ASSETS");
const QString RESERVES = QStringLiteral("US.FED.RESERVES");
const QString TGA = QStringLiteral("US.FED.TGA");
const QString RRP = QStringLiteral("US.FED.RRP");
const QString FACILITY = QStringLiteral("US.RRP.ON");

UsDashRow weekly(const char* key, const char* label)
{
    // A year back on a weekly calendar is 52 prints: the lookback takes the print at or before
    // its target, and 365.25 days would land 1.25 days short of it.
    return {SeriesSpec{QString::fromLatin1(key), QString::fromUtf8(label), QStringLiteral("W"), LiqPanel::MN, ::macro::WEEK,
                       LiqPanel::YEAR_OF_WEEKS}};
}

// These two only round to one decimal. They convert no units, so the cells they receive must
// already be in billions.
QString bn(const QVariant& v) { return fmt_number(v, 1); }
QString bn_delta(const QVariant& v) { return fmt_signed(v, 1); }

// There is no unit column because the whole table is in billions, as the "Latest" title says; a
// row in another unit would need one.
ColumnSpecs columns()
{
    const QString right = QStringLiteral("right");
    return {
        ColumnSpec{.key = QStringLiteral("name"), .title = QStringLiteral("Series")},
        ColumnSpec{.key = QStringLiteral("latest"), .title = QStringLiteral("bn USD"), .align = right, .formatter = bn},
        ColumnSpec{.key = QStringLiteral("dshort"), .title = QStringLiteral("\u03941w"), .align = right, .formatter = bn_delta},
        ColumnSpec{.key = QStringLiteral("dlong"), .title = QStringLiteral("\u039452w"), .align = right, .formatter = bn_delta,
                   .updown = true},
        ColumnSpec{.key = QStringLiteral("spark"), .title = QStringLiteral("5Y"), .formatter = us_dash_spark_text},
        ColumnSpec{.key = QStringLiteral("date"), .title = QStringLiteral("As of")},
    };
}

UsDashRecipe liq_recipe()
{
    UsDashRecipe r;
    r.title = QStringLiteral("LIQ \u2014 US Liquidity Monitor");
    r.chart_title = QStringLiteral("Liquidity charts");
    // The facility row is written out because it differs from weekly() in three ways: it is daily,
    // its scale is 1.0 since it is published in billions already, and its long lookback is a
    // calendar year instead of 52 weeks.
    r.sections = {
        {QStringLiteral("FED BALANCE SHEET \u2014 WEDNESDAY LEVEL (bn USD)"),
         {weekly("US.FED.ASSETS", "Total assets"), weekly("US.FED.SECURITIES", "Securities held outright"),
          weekly("US.FED.MBS", "Mortgage-backed securities"), weekly("US.FED.DISCOUNT", "Discount window, primary credit")}},
        {QStringLiteral("RESERVES & DRAINS \u2014 WEDNESDAY LEVEL (bn USD)"),
         {weekly("US.FED.RESERVES", "Reserve balances (published)"), weekly("US.FED.TGA", "Treasury General Account"),
          weekly("US.FED.RRP", "Reverse repos, all counterparties")}},
        {QStringLiteral("OVERNIGHT FACILITY \u2014 DAILY (bn USD)"),
         {{SeriesSpec{FACILITY, QStringLiteral("Overnight RRP facility, Treasuries"), QStringLiteral("D"), 1.0, ::macro::WEEK,
                      ::macro::YEAR}}}},
    };
    r.columns = columns();
    // The last choice is the special one. Its NETLIQ leg is no row of the sections and has no
    // stored points of its own: leg_points computes it. That choice alone sets the two trailing
    // fields, the others keep the defaults.
    r.presets = {
        {QStringLiteral("Balance sheet \u2014 assets, securities, MBS (bn)"),
         {{ASSETS, QStringLiteral("Total assets")},
          {QStringLiteral("US.FED.SECURITIES"), QStringLiteral("Securities held outright")},
          {QStringLiteral("US.FED.MBS"), QStringLiteral("Mortgage-backed securities")}},
         QStringLiteral("H.4.1 Wednesday levels \u2014 the week-average twins are not cataloged (they differ by up to 325bn)")},
        {QStringLiteral("Reserves and the two drains (bn)"),
         {{RESERVES, QStringLiteral("Reserve balances (published)")},
          {TGA, QStringLiteral("Treasury General Account")},
          {RRP, QStringLiteral("Reverse repos, all counterparties")}},
         QStringLiteral("reserves are published directly \u2014 this panel never infers them from the others")},
        {QStringLiteral("The two RRPs \u2014 balance sheet vs the daily facility (bn)"),
         {{RRP, QStringLiteral("Balance sheet, all counterparties (Wed)")},
          {FACILITY, QStringLiteral("Overnight facility, Treasuries (daily)")}},
         QStringLiteral("the gap is the foreign-official leg: the domestic facility has drained to zero while the liability "
                        "has not")},
        {QStringLiteral("Net liquidity vs reserves \u2014 indexed, level meaningless"),
         {{RESERVES, QStringLiteral("Reserve balances (published)")},
          {LiqPanel::NETLIQ, QStringLiteral("Net liquidity (assets \u2212 TGA \u2212 RRP)")}},
         QStringLiteral("both legs re-indexed to 100 at their first shared week \u2014 the composite is not an identity, so "
                        "only its CHANGE is readable"),
         std::nullopt, true},
    };
    // fill_rail addresses the boxes by position, 0 to 2, so their order here and the indexes there
    // belong together. The numbers 4, 4 and 3 match the entries each box gets when all its data is
    // present.
    r.rail = {
        {QStringLiteral("netliq_box"), QStringLiteral("Net liquidity (index)"), 4,
         QStringLiteral("the level is arbitrary by construction \u2014 read the change")},
        {QStringLiteral("gap_box"), QStringLiteral("Composite vs published reserves"), 4,
         QStringLiteral("measured 1.5\u20132.8T apart over 522 weeks and not constant")},
        {QStringLiteral("rrp_box"), QStringLiteral("The two RRP numbers"), 3,
         QStringLiteral("the difference is the foreign-official leg")},
    };
    // The measured ranges in this text are fixed wording and do not follow the data. The current
    // gap is computed by composite_gap and shown in the rail and the ribbon.
    r.footnote = QStringLiteral(
        "every weekly line is the H.4.1 WEDNESDAY LEVEL \u2014 the week-average twins are deliberately not cataloged "
        "(measured 35bn apart on average, 325bn at the worst week) \u00b7 the weekly lines publish in MILLIONS and the "
        "daily facility in BILLIONS; both are scaled to billions here, once \u00b7 TWO numbers are called RRP and they "
        "are not the same: the balance-sheet reverse-repo liability covers all counterparties, the daily facility is "
        "domestic Treasuries only and has drained to zero \u2014 the composite uses the liability, or it would "
        "understate the drain by the foreign-official leg \u00b7 NET LIQUIDITY IS NOT AN IDENTITY: assets \u2212 TGA "
        "\u2212 RRP overstates the published reserve balances by 1.5\u20132.8T and the gap moves with currency in "
        "circulation, so it ships re-indexed and only its change is readable \u2014 the reserves line beside it is the "
        "published number \u00b7 a 0.00 on the facility is the measured fact that it emptied, never a missing print "
        "\u00b7 \u03941w steps back one calendar week and \u039452w one year, both anchored (a missing period yields "
        "\u2014 , never the nearest print) \u00b7 shaded bands are NBER recessions from the daily dating indicator "
        "\u00b7 stored catalog data, zero provider quota \u00b7 double-click a row for ECWB");
    r.spark = SPARK;
    r.count_recessions = true;
    r.dlong_bars = true;
    return r;
}

// `gap` is the spacer between number and unit, not a LiqGap: the rail passes " " for "3,200 bn",
// the ribbon leaves it empty for "3,200bn".
QString whole_bn(std::optional<double> v, const QString& gap = QString())
{
    return v ? fmt_number(*v, 0) + gap + QStringLiteral("bn") : MISSING_TEXT;
}

// The negative's sign colour: a composite above the reserves overstates them.
QString overstatement_colour(double overstatement) { return sign_colour(-overstatement); }

}  // namespace

// Compares the two series at the last week both hold. Taking each one's own last point could set a
// new week of one against an old week of the other. With a composite of 5,450 and reserves of
// 3,200 the overstatement is +2,250. Both series must be in the same unit.
std::optional<LiqGap> liq_gap(const Series& composite, const Series& reserves)
{
    const std::vector<::macro::Aligned> both = ::macro::intersect(composite, reserves);
    // Without a shared week there is no gap to report, and back() on an empty vector would be
    // undefined.
    if (both.empty()) return std::nullopt;
    const ::macro::Aligned& last = both.back();
    return LiqGap{last.a, last.b, last.a - last.b};
}

// The base is constructed before the LiqPanel part exists, so a virtual call made during that
// construction would not reach leg_points or the other overrides below.
LiqPanel::LiqPanel(ApiClient& api, QWidget* parent) : UsDashboard(this, api, liq_recipe(), parent) {}

// Finds the divisor in the recipe's rows by key, so the unit of a series is stated in one place. A
// key without a row keeps 1.0 and comes back unchanged. The division works on a local copy:
// 6,600,000 in millions becomes 6,600, and the next call starts again from the stored figure.
Series LiqPanel::scaled(const QString& key) const
{
    double scale = 1.0;
    for (const UsDashSection& s : recipe().sections)
        for (const UsDashRow& r : s.rows)
            if (r.spec.key == key) scale = r.spec.scale;
    Series out = points(key);
    for (SeriesPoint& p : out) p.second /= scale;
    return out;
}

// The order of the arguments matters, as the first is what the other two are subtracted from:
// 6,600 − 800 − 350 gives 5,450. All three are scaled first, so the difference is in billions.
Series LiqPanel::net_liquidity_series() const { return ::macro::net_liquidity(scaled(ASSETS), scaled(TGA), scaled(RRP)); }

// The composite is in billions already, so only the reserves go through scaled() here.
std::optional<LiqGap> LiqPanel::composite_gap() const { return liq_gap(net_liquidity_series(), scaled(RESERVES)); }

// Chart legs come out in billions either way. NETLIQ has to be caught before scaled(), which would
// look for stored points under a key that has none.
Series LiqPanel::leg_points(const QString& key) const { return key == NETLIQ ? net_liquidity_series() : scaled(key); }

QString LiqPanel::leg_wait(const QString& key) const
{
    if (key != NETLIQ) return UsDashboard::leg_wait(key);
    // The composite waits on whichever of its legs has not brought points.
    for (const QString& leg : {ASSETS, TGA, RRP})
        if (points(leg).empty()) return UsDashboard::leg_wait(leg);
    // Reached when each of the three legs has points, so an empty composite then means that their
    // dates do not meet, not that data is still to come.
    return QStringLiteral("no week shared by assets, TGA and RRP");
}

// Adds up the 52-week changes of the band's rows, in billions: +120 and −350 give −230bn. A row
// without a change is left out of the sum rather than counted as a measured zero.
QString LiqPanel::band_stat(const QList<QVariantMap>& rows) const
{
    double sum = 0;
    // Needed because the sum alone cannot tell changes that cancel to 0 from a band without any
    // change to add.
    bool any = false;
    for (const QVariantMap& r : rows)
        if (const std::optional<double> d = to_float(r.value(QStringLiteral("dlong")))) {
            sum += *d;
            any = true;
        }
    return any ? fmt_signed(sum, 0) + QStringLiteral("bn") : QStringLiteral("no data");
}

void LiqPanel::fill_rail(const QList<KvPairs>& blocks)
{
    // Only the index goes into the first box, because the composite's level is not readable as an
    // amount. It is empty when the legs share no week, and the branch below then spares the call
    // to back().
    const Series index = ::macro::rebase_to(net_liquidity_series());
    if (index.empty()) {
        fill_kv(blocks.value(0), {{QStringLiteral("Index"), MISSING_TEXT}});
    } else {
        const double last = index.back().second;
        // The change is in index points, not percent: 112.0 now against 115.5 thirteen weeks ago
        // gives −3.5. If no point lies within INDEX_TOLERANCE of the target, the entry shows the
        // missing text in neutral white instead of borrowing a more distant week.
        const auto change = [&](const QString& label, double back) {
            const std::optional<double> then = ::macro::anchored_value(index, back, INDEX_TOLERANCE);
            if (!then) return KvEntry{label, MISSING_TEXT, WHITE};
            return KvEntry{label, fmt_signed(last - *then, 1), sign_colour(last - *then)};
        };
        fill_kv(blocks.value(0), {{QStringLiteral("Index (100 at start)"), fmt_number(last, 1)},
                                  change(QStringLiteral("\u039413w"), 13 * ::macro::WEEK),
                                  change(QStringLiteral("\u039452w"), YEAR_OF_WEEKS),
                                  {QStringLiteral("Weeks"), QString::number(index.size())}});
    }

    // The gap is computed once, so the three figures and the colour belong to the same shared
    // week. The other branch still fills the box, with a single missing entry.
    if (const std::optional<LiqGap> gap = composite_gap()) {
        fill_kv(blocks.value(1), {{QStringLiteral("assets \u2212 TGA \u2212 RRP"), whole_bn(gap->composite, QStringLiteral(" "))},
                                  {QStringLiteral("Reserves, published"), whole_bn(gap->reserves, QStringLiteral(" "))},
                                  {QStringLiteral("Overstatement"), fmt_signed(gap->overstatement, 0) + QStringLiteral(" bn"),
                                   overstatement_colour(gap->overstatement)},
                                  {QStringLiteral("Missing term"), QStringLiteral("currency in circulation")}});
    } else {
        fill_kv(blocks.value(1), {{QStringLiteral("Gap"), MISSING_TEXT}});
    }

    const Series liability = scaled(RRP);
    const Series facility = scaled(FACILITY);
    KvEntries rrp;
    if (!liability.empty()) rrp.push_back({QStringLiteral("Balance sheet, all cp"), fmt_number(liability.back().second, 1) + QStringLiteral(" bn")});
    // The test is whether the series has points, not whether the value is zero, so an emptied
    // facility still shows as 0.0 bn.
    if (!facility.empty()) rrp.push_back({QStringLiteral("Facility, domestic"), fmt_number(facility.back().second, 1) + QStringLiteral(" bn")});
    // The difference sets the newest weekly level against the newest daily one without matching
    // their dates. It needs both series: 350.0 and 2.5 give +347.5 bn.
    if (!liability.empty() && !facility.empty())
        rrp.push_back({QStringLiteral("Difference"), fmt_signed(liability.back().second - facility.back().second, 1) + QStringLiteral(" bn")});
    if (rrp.isEmpty()) rrp.push_back({QStringLiteral("RRP"), MISSING_TEXT});
    fill_kv(blocks.value(2), rrp);
}

StatItems LiqPanel::ribbon_items() const
{
    // Reads through scaled() so that the ribbon is in billions like the table, and turns an empty
    // series into a missing value before back() is touched.
    const auto last = [this](const QString& key) -> std::optional<double> {
        const Series s = scaled(key);
        return s.empty() ? std::nullopt : std::optional<double>(s.back().second);
    };
    const std::optional<double> facility = last(FACILITY);
    const std::optional<LiqGap> gap = composite_gap();
    // "as of" is the newest date of the reserves, while "vs reserves" stands at the last week
    // shared with the composite, which can be earlier. The facility keeps two decimals because
    // whole billions would show a remainder of 0.04 as 0.
    return {
        {QStringLiteral("as of"), newest_date(RESERVES)},
        {QStringLiteral("reserves"), whole_bn(last(RESERVES))},
        {QStringLiteral("assets"), whole_bn(last(ASSETS))},
        {QStringLiteral("TGA"), whole_bn(last(TGA))},
        {QStringLiteral("RRP liab"), whole_bn(last(RRP))},
        {QStringLiteral("RRP o/n"), facility ? fmt_number(*facility, 2) + QStringLiteral("bn") : MISSING_TEXT},
        {QStringLiteral("vs reserves"), gap ? fmt_signed(gap->overstatement, 0) + QStringLiteral("bn") : MISSING_TEXT,
         gap ? overstatement_colour(gap->overstatement) : WHITE},
    };
}

}  // namespace functions::macro
