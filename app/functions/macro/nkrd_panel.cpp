/*
 * Builds a board of Norwegian credit, mortgage, debt, population and migration series on top of
 * HousingBoard, and computes the figures that no single stored series gives. nkrd_recipe() sets up
 * the sections, columns, request keys, chart presets and rail tables once, and the constructor
 * hands them to the base. The overrides then read the base's stored data through levels(),
 * latest(), latest_value() and yoy_value(). Figures that need two series go through pair_line(),
 * which joins them by calendar month. The row maps, the column keys and several lists matched by
 * position must agree with one another, so a change to one usually means a change to its partner.
 */
#include "functions/macro/nkrd_panel.h"

#include <cmath>

#include "core/formatters.h"
#include "widgets/blocks.h"

namespace functions::macro {
namespace {

const QString FOOTNOTE = QStringList{
    QStringLiteral("the whole board is percent-unit series, so Δprev/Δ12m are percentage POINTS — Δprev vs the previous "
                   "calendar month/quarter, Δ12m vs the same period a year earlier (a gap yields None, never a shifted window)"),
    QStringLiteral("the spread row is new − outstanding on the same lender sample; the floating-share row is census floating "
                   "volume over total (no share code exists at source)"),
    QStringLiteral("K2 growth rides transaction-adjusted codes, never differenced stocks — the household 0.0 in 1994M02 is a real print"),
    QStringLiteral("FCI housing is a deviation from normal (negative = looser), not a level"),
    QStringLiteral("net internal migration = in − out per city, rolling 4-quarter sums; the source's own net code is external-only"),
    QStringLiteral("Bergen from 2020, Trondheim from 2018 (reform windows)"),
    QStringLiteral("annual y/y is computed here (the server transform is M/Q only)"),
    QStringLiteral("every figure is stored catalog data, zero provider quota"),
    QStringLiteral("double-click a board row to open the series in ECWB")}.join(HOUSING_SEP);

// Keys with the "computed:" prefix name rows worked out from two stored series. They must never
// reach the server, so their rows carry the computed flag, which keeps them out of the request
// list, and make_board_row() recognises them by comparing with these two constants.
const QString SPREAD = QStringLiteral("computed:spread");
const QString SHARE = QStringLiteral("computed:share");
const QString MORT_NEW = QStringLiteral("NO.MORT.NEW");
const QString MORT_OUT = QStringLiteral("NO.MORT.OUT");
const QString VOL_FLOAT = QStringLiteral("NO.MORT.VOL.FLOAT");
const QString VOL = QStringLiteral("NO.MORT.VOL");
const QString POLICY_RATE = QStringLiteral("NO.POLICY_RATE");
const QString FCI = QStringLiteral("NO.FCI.HOUSING");
const QString SHARE_MODE = QStringLiteral("share");
const QString NET4Q_MODE = QStringLiteral("net4q");
const QStringList CITIES = {QStringLiteral("OSLO"), QStringLiteral("BERGEN"), QStringLiteral("TRONDHEIM"), QStringLiteral("STAVANGER")};

QString title_case(const QString& city) { return city.left(1) + city.mid(1).toLower(); }
QString mig_in(const QString& city) { return QStringLiteral("NO.MIG.%1.IN").arg(city); }
QString mig_out(const QString& city) { return QStringLiteral("NO.MIG.%1.OUT").arg(city); }
QString iso(const QDate& d) { return d.toString(Qt::ISODate); }

// The cadence letter comes from the step in months: 1 gives 'M' and every other value gives 'Q'.
// make_board_row() turns the letter back into a step of 1 or 3. Labels are read as UTF-8 because
// some hold characters such as "≤" and "−"; keys are plain ASCII.
HousingRow row(const char* key, const char* label, int step, bool computed = false)
{
    return {QString::fromLatin1(key), QString::fromUtf8(label), QLatin1Char(step == 1 ? 'M' : 'Q'), computed};
}

// The two computed rows spell their keys out as literals, which must stay equal to SPREAD and
// SHARE; otherwise make_board_row() would look for a stored series of that name and the row would
// stay without figures. The spread is monthly like both its inputs, and the share is quarterly.
const QList<HousingSection> SECTIONS = {
    {QStringLiteral("CREDIT GROWTH — K2 (% 12M)"),
     {row("NO.K2.HH", "Households", 1), row("NO.K2.CORP", "Non-financial corporations", 1),
      row("NO.K2.TOTAL", "General public (total)", 1)}},
    {QStringLiteral("MORTGAGE RATES (%)"),
     {row("NO.MORT.NEW", "New mortgages, total", 1), row("NO.MORT.NEW.FLOAT", "New, floating (≤3m)", 1),
      row("NO.MORT.NEW.FIXED", "New, fixed (>3m)", 1), row("NO.MORT.OUT", "Outstanding mortgages", 1),
      row("computed:spread", "New − outstanding (spread)", 1, true)}},
    {QStringLiteral("AFFORDABILITY (%)"),
     {row("NO.DEBT.RATIO", "Debt-to-income ratio (SA)", 3), row("computed:share", "Floating share of stock", 3, true)}}};

// The order is fixed by rail_rows(), which pairs these keys by index with its own list of labels
// and divisors. A key added or moved here needs the same change there.
const QStringList HB_KEYS = {QStringLiteral("NO.HB.STARTLOAN"),        QStringLiteral("NO.HB.STARTLOAN.N"),
                             QStringLiteral("NO.HB.ALLOW"),            QStringLiteral("NO.HB.ALLOW.HH"),
                             QStringLiteral("NO.HB.STARTLOAN.OSLO"),   QStringLiteral("NO.HB.STARTLOAN.BERGEN"),
                             QStringLiteral("NO.HB.STARTLOAN.TRONDHEIM"), QStringLiteral("NO.HB.STARTLOAN.STAVANGER")};
// Paired by index with pop_labels in rail_rows(), so the country comes first and then the cities
// in the order of CITIES.
const QStringList POP_KEYS = {QStringLiteral("NO.POP"), QStringLiteral("NO.POP.OSLO"), QStringLiteral("NO.POP.BERGEN"),
                              QStringLiteral("NO.POP.TRONDHEIM"), QStringLiteral("NO.POP.STAVANGER")};

QStringList mig_keys()
{
    QStringList out;
    for (const QString& city : CITIES) out << mig_in(city) << mig_out(city);
    return out;
}

// Series whose history is needed although they have no plain row on the board: both volumes for
// the floating share, the Husbanken and household series for their annual change, and each city's
// in and out flows for the net migration sums.
QStringList extra_level_keys()
{
    QStringList out = {VOL_FLOAT, VOL};
    out << HB_KEYS << QStringLiteral("NO.HH") << mig_keys();
    return out;
}

// This list is built from constants above it. Objects at namespace scope in one source file are
// initialised from top to bottom, so it has to stay below POLICY_RATE, FCI and POP_KEYS.
const QStringList LATEST_ONLY_KEYS = QStringList{QStringLiteral("NO.K2.HH.STOCK"), POLICY_RATE, FCI} + POP_KEYS;

// Each series gets an empty mode and an empty partner, so the three lists stay equally long and
// one index reads all of them. An empty mode tells overlay_line() to draw the stored series as it
// is; nkrd_recipe() overwrites the entries that need a computation.
HousingOverlay preset(const char* label, const QList<std::pair<const char*, const char*>>& series, const char* note)
{
    HousingOverlay o;
    o.label = QString::fromUtf8(label);
    for (const auto& [key, legend] : series) {
        o.series << std::pair{QString::fromLatin1(key), QString::fromUtf8(legend)};
        o.modes << QString();
        o.partners << QString();
    }
    o.note = QString::fromUtf8(note);
    return o;
}

// The lambda is needed because housing_fmt_pp() takes a second parameter, the number of decimals,
// and a default argument is lost when a function is passed on as a value.
ColumnSpec pp_column(const QString& key, const QString& title, bool updown)
{
    return ColumnSpec{.key = key, .title = title, .align = QStringLiteral("right"),
                      .formatter = [](const QVariant& v) { return housing_fmt_pp(v); }, .updown = updown};
}

QString fmt_level(const QVariant& v) { return fmt_number(v, 2, true); }

// Needs no panel state, since it runs while the base class is still being constructed. The column
// keys set here ("latest", "dprev", "d12", "date" and the rail's "value", "yy", "prev") are the
// ones that pp_row(), make_board_row() and rail_rows() write.
HousingRecipe nkrd_recipe()
{
    HousingRecipe r;
    r.title = QStringLiteral("NKRD — Norway Housing Credit & Demand");
    r.sections = SECTIONS;
    r.columns = {housing_text_column(QStringLiteral("name"), QStringLiteral("Series")),
                 ColumnSpec{.key = QStringLiteral("latest"), .title = QStringLiteral("Latest"), .align = QStringLiteral("right"),
                            .formatter = [](const QVariant& v) { return fmt_level(v); }},
                 pp_column(QStringLiteral("dprev"), QStringLiteral("Δprev"), false),
                 pp_column(QStringLiteral("d12"), QStringLiteral("Δ12m"), true),
                 housing_spark_column(),
                 housing_text_column(QStringLiteral("date"), QStringLiteral("Period"))};
    r.bar_key = QStringLiteral("d12");
    r.extra_level_keys = extra_level_keys();
    // These are the keys whose yearly change rail_rows() and ribbon_items() read with yoy_value().
    // The annual series are left out, because their change is calculated from their own history
    // with housing_annual_change().
    r.yoy_keys = POP_KEYS + QStringList{QStringLiteral("NO.K2.HH.STOCK"), VOL};
    r.latest_only_keys = LATEST_ONLY_KEYS;
    r.overlays = {
        preset("Credit growth K2 — households vs corporates (% 12m)",
               {{"NO.K2.HH", "Households"}, {"NO.K2.CORP", "Non-fin corporations"}, {"NO.K2.TOTAL", "General public"}},
               "12-month growth from transaction-adjusted flows — the household line's 0.0 in 1994M02 is a real print "
               "(banking crisis), not a gap"),
        preset("Mortgage rates — new, fixed and outstanding (%)",
               {{"NO.MORT.NEW", "New, total"}, {"NO.MORT.NEW.FIXED", "New, fixed >3m"}, {"NO.MORT.OUT", "Outstanding"}},
               "same bank/mortgage-company sample (2013M12→) — new minus outstanding is the pass-through gauge"),
        preset("Policy rate pass-through (%)",
               {{"NO.POLICY_RATE", "Policy rate (daily)"}, {"NO.MORT.NEW", "New mortgages"}, {"NO.MORT.OUT", "Outstanding"}},
               "policy rate daily, mortgage rates monthly at period start — the mortgage sample begins 2013M12"),
        preset("Debt-to-income ratio (%, 1996→)", {{"NO.DEBT.RATIO", "Debt/disposable income (SA)"}},
               "household debt as % of disposable income, financial accounts — the whole back-history revises each quarter"),
        preset("Floating share of the mortgage stock (%)", {{"NO.MORT.VOL.FLOAT", "Floating share"}},
               "floating-rate volume over total, quarterly census, lenders excl. the Public Service Pension Fund — no share "
               "code exists at source"),
        preset("Financial conditions — housing (2002→, daily)", {{"NO.FCI.HOUSING", "FCI housing"}},
               "deviation from normal: negative = looser, 0 = normal — a gauge, never a level index; updated in ~weekly batches"),
        preset("Net internal migration — cities (4Q sums)", {},
               "in-migration minus out-migration, domestic only, rolling 4-quarter sums — Bergen from 2020, Trondheim from "
               "2018 (kommune-reform windows)")};
    // The computed presets are addressed by position: 4 is the floating share and 6 the city
    // migration. A preset inserted before either of them shifts these indexes. Here the floating
    // volume, already the preset's series, gets the total volume as the partner it is divided by.
    r.overlays[4].modes = {SHARE_MODE};
    r.overlays[4].partners = {VOL};
    // The migration preset starts with no series. Each city adds one entry to each of the three
    // lists, so its in-flow, mode and out-flow share an index, and overlay_line() can pass them to
    // pair_line() together.
    for (const QString& city : CITIES) {
        r.overlays[6].series << std::pair{mig_in(city), title_case(city)};
        r.overlays[6].modes << NET4Q_MODE;
        r.overlays[6].partners << mig_out(city);
    }
    r.chart_title = QStringLiteral("Credit charts");

    // Every key once, in the order of its first appearance.
    QStringList keys;
    // Computed rows are skipped because the server has no series under their keys. This loop adds
    // keys without a lookup and so relies on the section keys being distinct; the next loop checks
    // for duplicates.
    for (const HousingSection& s : SECTIONS)
        for (const HousingRow& row : s.rows)
            if (!row.computed) keys << row.key;
    for (const QString& key : r.extra_level_keys + LATEST_ONLY_KEYS)
        if (!keys.contains(key)) keys << key;
    r.latest_request_keys = keys;

    const ColumnSpec name = housing_text_column(QStringLiteral("name"), QStringLiteral("Series"));
    const ColumnSpec yy = housing_pct_column(QStringLiteral("yy"), QStringLiteral("%Y/Y"));
    const ColumnSpec latest = housing_figure_column(QStringLiteral("value"), QStringLiteral("Latest"));
    const ColumnSpec pp0_value{.key = QStringLiteral("value"), .title = QStringLiteral("4Q net"), .align = QStringLiteral("right"),
                               .formatter = [](const QVariant& v) { return housing_fmt_pp0(v); }};
    const ColumnSpec pp0_prev{.key = QStringLiteral("prev"), .title = QStringLiteral("Yr ago"), .align = QStringLiteral("right"),
                              .formatter = [](const QVariant& v) { return housing_fmt_pp0(v); }};
    // The five tables are matched by position with the lists returned by rail_rows(), which carry
    // no ids of their own. Reordering the tables here without reordering that return value would
    // put rows under the wrong headings.
    r.rail = {{{QStringLiteral("stocks"), QStringLiteral("Debt stocks (NOK bn)"),
                {name, housing_price_column(QStringLiteral("value"), QStringLiteral("NOK bn")), yy,
                 housing_text_column(QStringLiteral("date"), QStringLiteral("As of"))}}},
              {{QStringLiteral("conditions"), QStringLiteral("Conditions"),
                {name, latest, housing_text_column(QStringLiteral("date"), QStringLiteral("As of"))}}},
              {{QStringLiteral("husbanken"), QStringLiteral("Husbanken — social housing (annual)"),
                {name, latest, yy, housing_text_column(QStringLiteral("date"), QStringLiteral("Year"))}}},
              {{QStringLiteral("population"), QStringLiteral("Population & households"),
                {name, housing_int_column(QStringLiteral("value"), QStringLiteral("Latest")), yy,
                 housing_text_column(QStringLiteral("date"), QStringLiteral("As of"))}}},
              {{QStringLiteral("migration"), QStringLiteral("Net internal migration (4Q sums)"),
                {housing_text_column(QStringLiteral("name"), QStringLiteral("City")), pp0_value, pp0_prev,
                 housing_text_column(QStringLiteral("date"), QStringLiteral("Qtr"))}}}};
    r.footnote = FOOTNOTE;
    return r;
}

// The value `months` calendar months before the last point's month; none when absent.
std::optional<double> months_before(const HousingPoints& points, int months)
{
    return housing_lookback(points, months);
}

// The size test comes before the subtraction because size_t is unsigned: with 5 points and n = 24
// the difference would wrap to a huge index, and the spark would be empty instead of showing all
// 5. With 30 points and n = 24 the copy starts at index 6.
QVariantList tail(const HousingPoints& points, size_t n)
{
    QVariantList out;
    for (size_t i = points.size() > n ? points.size() - n : 0; i < points.size(); ++i) out << points[i].second;
    return out;
}

// The step is the series' spacing in months, 1 or 3, and also picks the spark length and the style
// of the period label. For a quarterly series ending in 2024-07, "dprev" compares with 2024-04 and
// "d12" with 2023-07. A missing base month leaves a null cell, not a zero change. An empty series
// gives an empty map, so no figure keys are set at all.
QVariantMap pp_row(const HousingPoints& points, int step)
{
    QVariantMap out;
    if (points.empty()) return out;
    const double last = points.back().second;
    const auto diff = [last](std::optional<double> base) { return base ? QVariant(last - *base) : QVariant(); };
    out.insert(QStringLiteral("latest"), last);
    out.insert(QStringLiteral("dprev"), diff(months_before(points, step)));
    out.insert(QStringLiteral("d12"), diff(months_before(points, 12)));
    out.insert(QStringLiteral("spark"), tail(points, step == 1 ? HOUSING_SPARK_MONTHS : HOUSING_SPARK_QUARTERS));
    out.insert(QStringLiteral("date"), step == 1 ? housing_month_label(iso(points.back().first))
                                                 : housing_quarter_label(iso(points.back().first)));
    return out;
}

// The sign is decided apart from the digits, which are always formatted from the absolute value.
// With two decimals, -0.004 scales to 0.4, rounds to 0 and becomes "+0.00", while -0.006 scales to
// 0.6, rounds to 1 and becomes "-0.01".
QString signed_text(double v, int decimals, bool group)
{
    const QString body = group ? fmt_number(std::fabs(v), decimals, true) : QString::number(std::fabs(v), 'f', decimals);
    // A value that rounds to zero carries the plus sign.
    const bool negative = v < 0 && std::round(std::fabs(v) * std::pow(10.0, decimals)) != 0;
    return (negative ? QStringLiteral("-") : QStringLiteral("+")) + body;
}

}  // namespace

// Matching is by calendar month, so two points in the same month meet even when their days differ.
// The result keeps the dates and order of a, and a month found in only one series is dropped. With
// a = Jan 5.2, Feb 5.1 and b = Feb 4.9, the single result is Feb with 5.1 and 4.9.
std::vector<HousingJoined> housing_join_months(const HousingPoints& a, const HousingPoints& b)
{
    const QHash<int, double> index = housing_month_index(b);
    std::vector<HousingJoined> out;
    for (const auto& [d, v] : a)
        if (const auto it = index.constFind(housing_month_number(d)); it != index.constEnd()) out.push_back({d, v, *it});
    return out;
}

// Expects quarterly points three months apart. The flows are netted first, so a quarter that lacks
// either side has no net value. Nets of 100, -50, 20 and 30 for January, April, July and October
// give one sum, 100, dated October.
HousingPoints housing_net4q(const HousingPoints& in, const HousingPoints& out)
{
    HousingPoints net;
    for (const HousingJoined& j : housing_join_months(in, out)) net.emplace_back(j.date, j.a - j.b);
    const QHash<int, double> index = housing_month_index(net);
    HousingPoints sums;
    for (const auto& [d, v] : net) {
        const int month = housing_month_number(d);
        double sum = 0;
        bool whole = true;
        // Looks up the point's own month and those 3, 6 and 9 months earlier by calendar, not by
        // list position. One missing quarter therefore removes every sum that would span it,
        // instead of letting an older quarter slide into the window. The first three quarters of a
        // series get no sum for the same reason.
        for (int back = 0; back <= 9 && whole; back += 3) {
            const auto it = index.constFind(month - back);
            whole = it != index.constEnd();
            if (whole) sum += *it;
        }
        if (whole) sums.emplace_back(d, sum);
    }
    return sums;
}

QString housing_fmt_pp(const QVariant& value, int decimals)
{
    const std::optional<double> v = to_float(value);
    return v ? signed_text(*v, decimals, false) : MISSING_TEXT;
}

QString housing_fmt_pp0(const QVariant& value)
{
    const std::optional<double> v = to_float(value);
    return v ? signed_text(*v, 0, true) : MISSING_TEXT;
}

NkrdPanel::NkrdPanel(ApiClient& api, QWidget* parent) : HousingBoard(this, api, nkrd_recipe(), parent) {}

// Returns nothing when either series is absent or empty, but can still return an empty list when
// the two share no month, so callers test for both. Any mode other than the two named ones, such
// as the "spread" passed by make_board_row(), gives the plain difference a − b.
std::optional<HousingPoints> NkrdPanel::pair_line(const QString& mode, const QString& a, const QString& b) const
{
    const HousingPoints* pa = levels(a);
    const HousingPoints* pb = levels(b);
    if (!pa || !pb || pa->empty() || pb->empty()) return std::nullopt;
    if (mode == NET4Q_MODE) return housing_net4q(*pa, *pb);
    HousingPoints out;
    for (const HousingJoined& j : housing_join_months(*pa, *pb)) {
        if (mode == SHARE_MODE) {
            // A month with a zero total is left out, as the division would give an infinite or
            // undefined point. A floating volume of 45 over a total of 90 gives 50.
            if (j.b != 0) out.emplace_back(j.date, j.a / j.b * 100.0);
        } else {
            out.emplace_back(j.date, j.a - j.b);
        }
    }
    return out;
}

QVariantMap NkrdPanel::make_board_row(const HousingRow& row) const
{
    QVariantMap out;
    out.insert(QStringLiteral("name"), row.label);
    // A computed row has no stored series behind it, so it gets no command to open one.
    if (!row.computed)
        if (const QString command = housing_command(row.key); !command.isEmpty()) out.insert(QStringLiteral("command"), command);
    std::optional<HousingPoints> points;
    if (row.key == SPREAD)
        points = pair_line(QStringLiteral("spread"), MORT_NEW, MORT_OUT);
    else if (row.key == SHARE)
        points = pair_line(SHARE_MODE, VOL_FLOAT, VOL);
    else if (const HousingPoints* p = levels(row.key))
        points = *p;
    // Without points the row keeps its name and, where set, its command, so it still appears on
    // the board with no figures.
    if (points && !points->empty()) {
        const QVariantMap pp = pp_row(*points, row.cadence == QLatin1Char('M') ? 1 : 3);
        for (auto it = pp.constBegin(); it != pp.constEnd(); ++it) out.insert(it.key(), it.value());
    }
    // The stale mark is appended to the period text, so it needs a date already in the map;
    // without that test a row with no history would show a bare mark. Computed rows are skipped
    // because their keys are never requested and have no latest reading of their own.
    if (!row.computed) {
        const auto it = latest().constFind(row.key);
        if (it != latest().constEnd() && it->stale && out.contains(QStringLiteral("date")))
            out.insert(QStringLiteral("date"), out.value(QStringLiteral("date")).toString() + HOUSING_STALE_MARK);
    }
    return out;
}

// The plain mean of the 12-month changes that exist. Rows without one are left out of the count
// too: +0.20, -0.10 and a missing value give 0.10 / 2, shown as "+0.05pp".
QString NkrdPanel::band_stat(const QList<QVariantMap>& rows) const
{
    double sum = 0;
    int n = 0;
    for (const QVariantMap& row : rows)
        if (const std::optional<double> v = to_float(row.value(QStringLiteral("d12")))) {
            sum += *v;
            ++n;
        }
    if (n == 0) return QStringLiteral("no data");
    return signed_text(sum / n, 2, false) + QStringLiteral("pp");
}

// Reads series, modes and partners at the same index. An empty result is turned into no line, so
// the caller has one case to handle whether a series has not been loaded or a pair shares no
// usable month.
std::optional<HousingPoints> NkrdPanel::overlay_line(const HousingOverlay& overlay, qsizetype at) const
{
    const QString mode = overlay.modes.value(at);
    std::optional<HousingPoints> line;
    if (mode.isEmpty()) {
        if (const HousingPoints* p = levels(overlay.series.value(at).first)) line = *p;
    } else {
        line = pair_line(mode, overlay.series.value(at).first, overlay.partners.value(at));
    }
    if (!line || line->empty()) return std::nullopt;
    return line;
}

// Takes nothing from the board rows passed in; every figure comes from the base's stored readings
// or from pair_line().
QList<BoardEntries> NkrdPanel::rail_rows(const QHash<QString, QVariantMap>&) const
{
    const QString name = QStringLiteral("name");
    const QString value = QStringLiteral("value");
    const QString yy = QStringLiteral("yy");
    const QString date = QStringLiteral("date");
    const QString command = QStringLiteral("command");
    const auto reading = [this](const QString& key) { return housing_cell(yoy_value(key)); };
    // When there is no reading, the value cell is left null and the period shows the missing text,
    // whatever was passed for them. Callers can therefore build both arguments without testing
    // first.
    const auto from_latest = [&](const QString& label, const QString& key, const QVariant& shown, bool present,
                                 const QString& period, const QVariant& change) {
        return BoardRow({{name, label}, {command, housing_command(key)}, {value, present ? shown : QVariant()},
                         {yy, change}, {date, present ? period : MISSING_TEXT}});
    };

    BoardEntries stocks;
    for (const auto& [label, key, cadence] :
         {std::tuple{QStringLiteral("K2 household debt"), QStringLiteral("NO.K2.HH.STOCK"), QLatin1Char('M')},
          std::tuple{QStringLiteral("Mortgage volume (census)"), VOL, QLatin1Char('Q')}}) {
        const std::optional<double> v = latest_value(key);
        // Dividing by 1000 brings the stored figure to the column's NOK bn: 4,250,000 is shown as
        // 4,250.
        stocks << from_latest(label, key, v ? QVariant(*v / 1000.0) : QVariant(), bool(v),
                              housing_period_label(latest_date(key), cadence), reading(key));
    }

    BoardEntries conditions;
    // The value is stored as finished text because the two rows need different formats in one
    // column: a rate with a percent sign and a signed deviation. The date is shown as it comes,
    // not as a month or quarter label.
    const auto condition = [&](const QString& label, const QString& key, const std::function<QString(double)>& text) {
        const std::optional<double> v = latest_value(key);
        const QString when = latest_date(key);
        return BoardRow({{name, label}, {command, housing_command(key)}, {value, v ? QVariant(text(*v)) : QVariant()},
                         {date, when.isEmpty() ? MISSING_TEXT : when}});
    };
    conditions << condition(QStringLiteral("Policy rate"), POLICY_RATE, [](double v) { return fmt_price(v) + QStringLiteral(" %"); })
               << condition(QStringLiteral("FCI housing (0 = normal)"), FCI, [](double v) { return housing_fmt_pp(v); });

    BoardEntries husbanken;
    // Each entry holds the label, the divisor that brings the stored amount to the unit in that
    // label, and whether to show a whole number. Entry i belongs to HB_KEYS[i]. A start-loan total
    // of 12.5e9 divided by 1e9 is shown as 12.5 in NOK bn, while counts use a divisor of 1.
    const QList<std::tuple<QString, double, bool>> hb = {
        {QStringLiteral("Start loans (NOK bn)"), 1e9, false},       {QStringLiteral("Dwellings financed"), 1, true},
        {QStringLiteral("Allowance paid (NOK mn/m)"), 1e6, false},  {QStringLiteral("Allowance households"), 1, true},
        {QStringLiteral("Start loans, Oslo (mn)"), 1e6, false},     {QStringLiteral("Start loans, Bergen (mn)"), 1e6, false},
        {QStringLiteral("Start loans, Trondheim (mn)"), 1e6, false}, {QStringLiteral("Start loans, Stavanger (mn)"), 1e6, false}};
    for (qsizetype i = 0; i < hb.size(); ++i) {
        const auto& [label, divisor, whole] = hb[i];
        const QString& key = HB_KEYS[i];
        const std::optional<double> v = latest_value(key);
        const HousingPoints* p = levels(key);
        const QString text = v ? (whole ? fmt_int(*v / divisor) : fmt_price(*v / divisor)) : QString();
        // The change is calculated from the level history while the value comes from the latest
        // reading, so a row can show its value before it has a change.
        husbanken << from_latest(label, key, text, bool(v), housing_year_label(latest_date(key)),
                                 housing_cell(p ? housing_annual_change(*p) : std::nullopt));
    }

    BoardEntries population;
    const QStringList pop_labels = {QStringLiteral("Norway"), QStringLiteral("Oslo"), QStringLiteral("Bergen (2020→)"),
                                    QStringLiteral("Trondheim (2018→)"), QStringLiteral("Stavanger")};
    for (qsizetype i = 0; i < POP_KEYS.size(); ++i) {
        const std::optional<double> v = latest_value(POP_KEYS[i]);
        population << from_latest(pop_labels[i], POP_KEYS[i], housing_cell(v), bool(v),
                                  housing_quarter_label(latest_date(POP_KEYS[i])), reading(POP_KEYS[i]));
    }
    {
        // Kept out of the loop above because this series is annual: it needs a year label, and its
        // change comes from its own history instead of yoy_value().
        const QString key = QStringLiteral("NO.HH");
        const std::optional<double> v = latest_value(key);
        const HousingPoints* p = levels(key);
        population << from_latest(QStringLiteral("Households (annual)"), key, housing_cell(v), bool(v),
                                  housing_year_label(latest_date(key)), housing_cell(p ? housing_annual_change(*p) : std::nullopt));
    }

    BoardEntries migration;
    for (const QString& city : CITIES) {
        QVariantMap r{{name, title_case(city)}, {command, housing_command(mig_in(city))}};
        // A city without four consecutive whole quarters keeps only its name and command.
        if (const std::optional<HousingPoints> sums = pair_line(NET4Q_MODE, mig_in(city), mig_out(city)); sums && !sums->empty()) {
            const QHash<int, double> index = housing_month_index(*sums);
            // Last year's figure is itself a four-quarter sum, found by calendar month. For a
            // latest sum dated October 2023 it is the one dated October 2022, so both cells are
            // filled only when each of those two windows is complete. A missing one leaves "prev"
            // null.
            const auto prev = index.constFind(housing_month_number(sums->back().first) - 12);
            r.insert(value, sums->back().second);
            r.insert(QStringLiteral("prev"), prev == index.constEnd() ? QVariant() : QVariant(*prev));
            r.insert(date, housing_quarter_label(iso(sums->back().first)));
        }
        migration << BoardRow(r);
    }
    return {stocks, conditions, husbanken, population, migration};
}

// Series with a board row are read from that row's "latest" cell, so ribbon and board show the
// same reading, computed rows included. The policy rate, FCI and population have no board row and
// come from the base's stored readings.
StatItems NkrdPanel::ribbon_items(const QHash<QString, QVariantMap>& board) const
{
    const auto latest_of = [&board](const QString& key) { return to_float(board.value(key).value(QStringLiteral("latest"))); };
    const auto percent = [](std::optional<double> v) { return v ? fmt_price(*v) + QStringLiteral("%") : MISSING_TEXT; };
    const auto one_decimal = [](std::optional<double> v) {
        return v ? QString::number(*v, 'f', 1) + QStringLiteral("%") : MISSING_TEXT;
    };
    // The date is that of the household credit row alone, with its stale mark if it has one; the
    // other figures in the ribbon may belong to other periods.
    QString as_of = board.value(QStringLiteral("NO.K2.HH")).value(QStringLiteral("date")).toString();
    if (as_of.isEmpty()) as_of = MISSING_TEXT;
    const std::optional<double> spread = latest_of(SPREAD);
    const std::optional<double> fci = latest_value(FCI);
    return {{QStringLiteral("as of"), as_of},
            housing_pct_item(QStringLiteral("K2 HH 12m"), latest_of(QStringLiteral("NO.K2.HH"))),
            {QStringLiteral("new mortgage"), percent(latest_of(MORT_NEW))},
            {QStringLiteral("outstanding"), percent(latest_of(MORT_OUT))},
            spread ? StatItem{QStringLiteral("pass-through"), housing_fmt_pp(*spread) + QStringLiteral("pp"), sign_colour(*spread)}
                   : StatItem{QStringLiteral("pass-through"), MISSING_TEXT},
            {QStringLiteral("floating share"), one_decimal(latest_of(SHARE))},
            {QStringLiteral("debt/income"), one_decimal(latest_of(QStringLiteral("NO.DEBT.RATIO")))},
            {QStringLiteral("policy rate"), percent(latest_value(POLICY_RATE))},
            {QStringLiteral("FCI housing"), fci ? housing_fmt_pp(*fci) : MISSING_TEXT},
            housing_pct_item(QStringLiteral("pop y/y"), yoy_value(QStringLiteral("NO.POP")))};
}

}  // namespace functions::macro
