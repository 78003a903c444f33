/*
 * Builds a board of monthly building series, a rail of four tables beside it, a ribbon of headline
 * figures and a set of overlay charts, all described by one recipe that goes to the base class
 * when the panel is constructed. Each board row starts from the latest stored reading and is then
 * overwritten by figures worked out from the full history, if one is loaded. Flows are read
 * through trailing twelve-month sums and stocks through their plain level, so the kind of a key
 * decides which path its row takes. The ribbon takes most of its building figures from the
 * finished board rows, while the rail reads the stored values and histories directly. The panel
 * adds no state of its own; column keys, row keys and list positions are what tie the recipe to
 * the methods.
 */
#include "functions/macro/nbyg_panel.h"

#include <tuple>

#include "core/formatters.h"

namespace functions::macro {
namespace {

// Several of these entries describe rules that the code below carries out: the calendar lookbacks,
// the conversion from 1,000 m², the summed bankruptcies. A change to one of those rules needs its
// sentence changed here as well.
const QString FOOTNOTE = QStringList{
    QStringLiteral("section bands carry each group's average %Y/Y"),
    QStringLiteral("flow rows show the trailing 12-month sum and %Y/Y on that basis; under-construction rows are stocks — level and level y/y"),
    QStringLiteral("rolling windows and lookbacks are by calendar month (a gap yields None, never a shifted window)"),
    QStringLiteral("every board series is NSA — the SA permits headline lives in the ribbon and chart"),
    QStringLiteral("non-res section is plain m²; the all-types row is converted from the source's 1,000 m²"),
    QStringLiteral("per-type m² is lumpy monthly (a 40 m² retail month is real) — read the 12-month sum"),
    QStringLiteral("bankruptcies have no 41-43 aggregate at source; the summed row is computed here"),
    QStringLiteral("REGNET is a survey balance in % q/q, not an index"),
    QStringLiteral("jobs ride final figures (full history, one month behind preliminary)"),
    QStringLiteral("every figure is stored catalog data, zero provider quota"),
    QStringLiteral("double-click a board row to open the series in ECWB")}.join(HOUSING_SEP);

const QString PERMITS = QStringLiteral("NO.BYGG.PIPE.START");
const QString DONE = QStringLiteral("NO.BYGG.PIPE.DONE");
const QString UNDER = QStringLiteral("NO.BYGG.PIPE.UNDER");
const QString NONRES = QStringLiteral("NO.BYGG.NONRES");
const QString PERMITS_SA = QStringLiteral("NO.BYGG.PERMITS.SA");
const QString TURNOVER = QStringLiteral("NO.CONSTR.TURNOVER");
const QString REGNET = QStringLiteral("NO.REGNET.CONSTR");
const QStringList BANKR = {QStringLiteral("NO.BANKR.BLDG"), QStringLiteral("NO.BANKR.CIVIL"), QStringLiteral("NO.BANKR.SPEC")};
// Does double duty: it is the column and cell key of the twelve-month sum on the board, and the
// mode mark that tells overlay_line to plot sums instead of raw points.
const QString SUM12 = QStringLiteral("sum12");

// Flow rows are summed over twelve months, Stock rows are compared level against level, and
// Flow1000 is a flow whose stored figures are in thousands and must be multiplied up first.
enum class Kind { Flow, Stock, Flow1000 };

// The non-residential total is matched on its whole key, so NO.BYGG.NONRES.DONE does not pick up
// the factor of 1,000. The suffix test catches both the national and the Oslo under-construction
// rows, and whatever else reaches the end is a flow.
Kind kind_of(const QString& key)
{
    if (key == NONRES) return Kind::Flow1000;
    return key.endsWith(QStringLiteral(".UNDER")) ? Kind::Stock : Kind::Flow;
}

// Keys are plain ASCII, but labels hold characters such as ² and must be read as UTF-8. The
// trailing M marks the row as monthly.
HousingRow row(const char* key, const char* label)
{
    return {QString::fromLatin1(key), QString::fromUtf8(label), QLatin1Char('M')};
}

// Takes the last HOUSING_SPARK_MONTHS values, or the whole history when it is shorter. The size is
// compared before subtracting because size_t is unsigned: taking the window from a shorter history
// would wrap round to a huge start index.
QVariantList spark_of(const HousingPoints& points)
{
    QVariantList out;
    const size_t from = points.size() > size_t(HOUSING_SPARK_MONTHS) ? points.size() - HOUSING_SPARK_MONTHS : 0;
    for (size_t i = from; i < points.size(); ++i) out << points[i].second;
    return out;
}

QString iso(const QDate& d) { return d.toString(Qt::ISODate); }

// The value of the same calendar month one year before the last point; none when absent.
std::optional<double> year_before(const HousingPoints& points)
{
    // Looks the month up by number instead of stepping back twelve places, so a gap in the history
    // cannot pair the wrong months. If the last point is March 2024, only March 2023 will do; if
    // that month is absent the result is none and the change cell has no figure. Quarterly
    // histories work too, since the same quarter a year ago is also twelve months back.
    if (points.empty()) return std::nullopt;
    const QHash<int, double> index = housing_month_index(points);
    const auto it = index.constFind(housing_month_number(points.back().first) - 12);
    return it == index.constEnd() ? std::nullopt : std::optional<double>(*it);
}

// Needs twelve unbroken months before it can give a sum and a thirteenth sum before it can give a
// change: 23 months of history yield 12 sums and no %Y/Y, 24 months yield 13 and the first one.
// With no full window at all the row keeps just its latest value and month. The sparkline follows
// the sums, not the lumpy monthly figures.
QVariantMap flow_row(const HousingPoints& points)
{
    QVariantMap out;
    if (points.empty()) return out;
    out.insert(QStringLiteral("latest"), points.back().second);
    out.insert(QStringLiteral("date"), housing_month_label(iso(points.back().first)));
    const HousingPoints sums = housing_sum12(points);
    if (!sums.empty()) {
        out.insert(SUM12, sums.back().second);
        out.insert(QStringLiteral("yy"), housing_cell(housing_pct(sums.back().second, year_before(sums))));
        out.insert(QStringLiteral("spark"), spark_of(sums));
    }
    return out;
}

// A stock is a count at one moment, so adding twelve of them would count the same dwellings again
// and again. The change is therefore level against level, and no sum12 cell is written, which
// leaves that column without a value on these rows.
QVariantMap stock_row(const HousingPoints& points)
{
    QVariantMap out;
    if (points.empty()) return out;
    out.insert(QStringLiteral("latest"), points.back().second);
    out.insert(QStringLiteral("yy"), housing_cell(housing_pct(points.back().second, year_before(points))));
    out.insert(QStringLiteral("spark"), spark_of(points));
    out.insert(QStringLiteral("date"), housing_month_label(iso(points.back().first)));
    return out;
}

// Built at start-up through row(). The order of sections and rows here is also the order in which
// their keys enter the latest request.
const QList<HousingSection> SECTIONS = {
    {QStringLiteral("RESIDENTIAL PIPELINE (units)"),
     {row("NO.BYGG.PIPE.START", "Dwellings permitted"), row("NO.BYGG.PIPE.DONE", "Dwellings completed"),
      row("NO.BYGG.PIPE.UNDER", "Under construction (stock)")}},
    {QStringLiteral("OSLO (units)"),
     {row("NO.BYGG.OSLO.START", "Oslo permitted"), row("NO.BYGG.OSLO.DONE", "Oslo completed"),
      row("NO.BYGG.OSLO.UNDER", "Oslo under construction (stock)")}},
    {QStringLiteral("NON-RESIDENTIAL PERMITS (m²)"),
     {row("NO.BYGG.NONRES", "All types (from 1000 m²)"), row("NO.BYGG.OFFICE", "Offices & administration"),
      row("NO.BYGG.RETAIL", "Shopping centres & dept stores"), row("NO.BYGG.WAREHOUSE", "Warehouses"),
      row("NO.BYGG.NONRES.DONE", "Completed, all types")}}};

// Histories needed beyond the board rows: the three bankruptcy branches for their summed row,
// turnover for its annual change and the SA permits for the ribbon's monthly move. The list copies
// constants from above, and objects in one source file are initialised in the order they are
// written, so it must stay below them.
const QStringList EXTRA_LEVEL_KEYS = {BANKR[0], BANKR[1], BANKR[2], TURNOVER, PERMITS_SA};
// Keys whose change is read through yoy_value. The bankruptcy branches stand here as well as among
// the extra histories, because each branch row shows its own change while the summed row needs the
// full series. Turnover is left out, as its change comes from its annual history.
const QStringList YOY_KEYS = {QStringLiteral("NO.INV.HOUSING"), QStringLiteral("NO.INV.CONSTR"), QStringLiteral("NO.CONSTR.PROD"),
                              QStringLiteral("NO.CONSTR.JOBS"), QStringLiteral("NO.CONSTR.WAGE"), QStringLiteral("NO.CONSTR.VAC.SA"),
                              QStringLiteral("NO.CONSTR.VAC"), QStringLiteral("NO.CONSTR.HOURS.EU"), QStringLiteral("NO.CONSTR.LCI.EU"),
                              BANKR[0], BANKR[1], BANKR[2]};
// A rate and a survey balance, both already in per cent. The rail shows them without a yearly
// change, so the latest reading is all they need.
const QStringList LATEST_ONLY_KEYS = {QStringLiteral("NO.CONSTR.VACRATE"), REGNET};

// Fills series and modes in step, one mode for each series, because overlay_line reads both lists
// at the same index. A raw series still gets an empty mode; leaving it out would shift the sum
// mark onto the wrong line.
HousingOverlay preset(const char* label, QList<std::tuple<const char*, const char*, bool>> series, bool rebase, const char* note)
{
    HousingOverlay o;
    o.label = QString::fromUtf8(label);
    for (const auto& [key, legend, sum12] : series) {
        o.series << std::pair{QString::fromLatin1(key), QString::fromUtf8(legend)};
        o.modes << (sum12 ? SUM12 : QString());
    }
    o.rebase = rebase;
    o.note = QString::fromUtf8(note);
    return o;
}

HousingRecipe nbyg_recipe()
{
    HousingRecipe r;
    r.title = QStringLiteral("NBYG — Norway Construction Activity");
    r.sections = SECTIONS;
    // The column keys must match the cell keys written by make_board_row, flow_row and stock_row.
    // A key renamed on one side alone leaves its column empty.
    r.columns = {housing_text_column(QStringLiteral("name"), QStringLiteral("Series")),
                 housing_int_column(QStringLiteral("latest"), QStringLiteral("Latest")),
                 housing_int_column(SUM12, QStringLiteral("12M sum")),
                 housing_pct_column(QStringLiteral("yy"), QStringLiteral("%Y/Y")),
                 housing_spark_column(),
                 housing_text_column(QStringLiteral("date"), QStringLiteral("Month"))};
    r.extra_level_keys = EXTRA_LEVEL_KEYS;
    r.yoy_keys = YOY_KEYS;
    r.latest_only_keys = LATEST_ONLY_KEYS;
    // The flag on each series chooses twelve-month sums or raw points. Rebasing is switched on
    // only for investment against permits, which have different units; the other presets plot
    // series that share one unit or one base year, where the levels themselves are worth reading.
    r.overlays = {
        preset("Pipeline — permitted vs completed (12m sums)",
               {{"NO.BYGG.PIPE.START", "Permitted, 12m sum", true}, {"NO.BYGG.PIPE.DONE", "Completed, 12m sum", true}}, false,
               "12-month rolling sums, units — the gap is the pipeline filling or draining"),
        preset("Under construction — the stock", {{"NO.BYGG.PIPE.UNDER", "Norway", false}, {"NO.BYGG.OSLO.UNDER", "Oslo", false}},
               false, "dwellings under construction, month-end stock"),
        preset("Permits monthly — SA + trend", {{"NO.BYGG.PERMITS.SA", "SA", false}, {"NO.BYGG.PERMITS.TREND", "trend", false}},
               false, "units/month — SA and trend revise their back-history every release"),
        preset("Housing investment vs permits (rebased)",
               {{"NO.INV.HOUSING", "Housing investment (Q)", false}, {"NO.BYGG.PIPE.START", "Permitted, 12m sum", true}}, true,
               "different units — both rebased to 100 at the first common month"),
        preset("Production index by branch (2021=100, SA)",
               {{"NO.CONSTR.PROD", "Construction F", false}, {"NO.CONSTR.PROD.BLDG", "Buildings 41", false},
                {"NO.CONSTR.PROD.CIVIL", "Civil eng. 42", false}, {"NO.CONSTR.PROD.SPEC", "Specialised 43", false}},
               false, "one base (2021=100) — plotted native"),
        preset("Non-res floor space — SA + unadjusted (1000 m²)", {{"NO.BYGG.NONRES.SA", "SA", false}, {"NO.BYGG.NONRES", "unadjusted", false}},
               false, "1,000 m²/month permitted, all non-residential types"),
        preset("Permits & completions — annual long run (1951→)",
               {{"NO.BYGG.PERMITS.LR", "Permits", false}, {"NO.BYGG.DONE.LR", "Completed", false}}, false,
               "annual units — the source's axis starts 1946 but publishes fake zeros before each series begins (completions "
               "real from 1951, permits from 1967); the guard drops them at ingest")};
    r.chart_title = QStringLiteral("Activity charts");

    // The latest request: every list in its order, a key that stands in two lists sent twice.
    QStringList board;
    for (const HousingSection& s : SECTIONS)
        for (const HousingRow& row : s.rows) board << row.key;
    // Collects chart series that neither the board nor the extra histories cover, each once. The
    // yearly-change keys are not tested, so NO.INV.HOUSING and NO.CONSTR.PROD land here although
    // YOY_KEYS holds them too.
    QStringList chart_only;
    for (const HousingOverlay& o : r.overlays)
        for (const auto& [key, legend] : o.series)
            if (!board.contains(key) && !EXTRA_LEVEL_KEYS.contains(key) && !chart_only.contains(key)) chart_only << key;
    r.latest_request_keys = board + EXTRA_LEVEL_KEYS + YOY_KEYS + LATEST_ONLY_KEYS + chart_only;

    const ColumnSpec name = housing_text_column(QStringLiteral("name"), QStringLiteral("Series"));
    const ColumnSpec yy = housing_pct_column(QStringLiteral("yy"), QStringLiteral("%Y/Y"));
    // Four groups of one table each: invest, health, outlook, bankr. The rows that rail_rows
    // returns carry no table name, so its lists must keep this same order.
    r.rail = {{{QStringLiteral("invest"), QStringLiteral("Investment — GFCF (2023-NOK, SA)"),
                {name, housing_price_column(QStringLiteral("value"), QStringLiteral("NOK bn")), yy,
                 housing_text_column(QStringLiteral("date"), QStringLiteral("Qtr"))}}},
              {{QStringLiteral("health"), QStringLiteral("Industry health"),
                {name, housing_figure_column(QStringLiteral("value"), QStringLiteral("Latest")), yy,
                 housing_text_column(QStringLiteral("date"), QStringLiteral("As of"))}}},
              {{QStringLiteral("outlook"), QStringLiteral("Vacancies & outlook"),
                {name, housing_figure_column(QStringLiteral("value"), QStringLiteral("Latest")), yy,
                 housing_text_column(QStringLiteral("date"), QStringLiteral("Qtr"))}}},
              {{QStringLiteral("bankr"), QStringLiteral("Stress — bankruptcies"),
                {name, housing_int_column(QStringLiteral("value"), QStringLiteral("Qtr")), yy,
                 housing_text_column(QStringLiteral("date"), QStringLiteral("As of"))}}}};
    r.footnote = FOOTNOTE;
    return r;
}

// Works on its own copy, which keeps the stored history in the source's unit for the charts that
// plot it directly.
HousingPoints scaled(HousingPoints points, double factor)
{
    for (auto& p : points) p.second *= factor;
    return points;
}

}  // namespace

// Values are found by month number, so twelve points spread over thirteen months do not pass for a
// full window. One missing month drops the twelve windows that would contain it: without March
// 2023, nothing comes out for March 2023 to February 2024. The output keeps the order of the
// input, which lets callers take the last element as the newest sum.
HousingPoints housing_sum12(const HousingPoints& points)
{
    const QHash<int, double> index = housing_month_index(points);
    HousingPoints out;
    for (const auto& [d, v] : points) {
        const int month = housing_month_number(d);
        double sum = 0;
        bool whole = true;
        // Runs from the point's own month back to eleven months earlier and stops at the first
        // hole, where the partial sum is discarded.
        for (int back = 0; back < 12 && whole; ++back) {
            const auto it = index.constFind(month - back);
            whole = it != index.constEnd();
            if (whole) sum += *it;
        }
        if (whole) out.emplace_back(d, sum);
    }
    return out;
}

NbygPanel::NbygPanel(ApiClient& api, QWidget* parent) : HousingBoard(this, api, nbyg_recipe(), parent) {}

// Writes in two passes. The latest store fills value and month first, so a row has something to
// show before or without its history; the history then replaces both with figures that agree with
// the sums. Nothing is shown beyond the name and command if neither source has the key.
QVariantMap NbygPanel::make_board_row(const HousingRow& row) const
{
    const Kind kind = kind_of(row.key);
    const double factor = kind == Kind::Flow1000 ? 1000.0 : 1.0;
    QVariantMap out;
    out.insert(QStringLiteral("name"), row.label);
    if (const QString command = housing_command(row.key); !command.isEmpty()) out.insert(QStringLiteral("command"), command);
    const auto it = latest().constFind(row.key);
    if (it != latest().constEnd()) {
        out.insert(QStringLiteral("latest"), it->value ? QVariant(*it->value * factor) : QVariant());
        out.insert(QStringLiteral("date"), housing_month_label(it->date));
    }
    if (const HousingPoints* points = levels(row.key); points && !points->empty()) {
        // Scaling comes before the sums, so latest, sum and sparkline are all in m²: a stored 350
        // becomes 350,000. The percentage change is unaffected, since the factor stands on both
        // sides of the ratio.
        const HousingPoints board = scaled(*points, factor);
        const QVariantMap derived = kind == Kind::Stock ? stock_row(board) : flow_row(board);
        for (auto d = derived.constBegin(); d != derived.constEnd(); ++d) out.insert(d.key(), d.value());
    }
    // Has to come after the history pass, which rewrites the date cell and would wipe out a mark
    // added earlier.
    if (it != latest().constEnd() && it->stale && out.contains(QStringLiteral("date")))
        out.insert(QStringLiteral("date"), out.value(QStringLiteral("date")).toString() + HOUSING_STALE_MARK);
    return out;
}

// Returns the line for one series of a preset, or none when its history is missing or too short to
// sum, for example eleven months in sum mode. Points stay in stored units, which is why the
// floor-space chart is labelled in 1,000 m² while the board row shows plain m².
std::optional<HousingPoints> NbygPanel::overlay_line(const HousingOverlay& overlay, qsizetype at) const
{
    const HousingPoints* p = levels(overlay.series.value(at).first);
    if (!p || p->empty()) return std::nullopt;
    if (overlay.modes.value(at) != SUM12) return *p;
    HousingPoints sums = housing_sum12(*p);
    if (sums.empty()) return std::nullopt;
    return sums;
}

QList<BoardEntries> NbygPanel::rail_rows(const QHash<QString, QVariantMap>&) const
{
    const QString name = QStringLiteral("name");
    const QString value = QStringLiteral("value");
    const QString yy = QStringLiteral("yy");
    const QString date = QStringLiteral("date");
    const QString command = QStringLiteral("command");
    // A row read from the latest store: the value through `text`, its period label, the reading.
    const auto latest_row = [&](const QString& label, const QString& key, const std::function<QVariant(double)>& text,
                                QChar cadence, const QVariant& change) {
        // A key without a value still yields a row, with its label and command in place, an empty
        // value and the missing-text mark as its date.
        const std::optional<double> v = latest_value(key);
        return BoardRow({{name, label},
                         {command, housing_command(key)},
                         {value, v ? text(*v) : QVariant()},
                         {yy, change},
                         {date, v ? housing_period_label(latest_date(key), cadence) : MISSING_TEXT}});
    };
    const auto reading = [this](const char* key) { return housing_cell(yoy_value(QString::fromLatin1(key))); };
    // Investment is stored in NOK millions and headed in billions, so 45,000 becomes 45. This one
    // hands back a number for its price column, whereas the two below return finished text, which
    // lets the health table mix decimals and whole numbers in one column.
    const auto bn = [](double v) { return QVariant(v / 1000.0); };
    const auto price = [](double v) { return QVariant(fmt_price(v)); };
    const auto whole = [](double v) { return QVariant(fmt_int(v)); };
    const QChar q = QLatin1Char('Q');
    const QChar m = QLatin1Char('M');

    BoardEntries invest;
    invest << latest_row(QStringLiteral("Housing investment"), QStringLiteral("NO.INV.HOUSING"), bn, q, reading("NO.INV.HOUSING"))
           << latest_row(QStringLiteral("Construction industry"), QStringLiteral("NO.INV.CONSTR"), bn, q, reading("NO.INV.CONSTR"));

    // Turnover is annual, so its change is taken from its own yearly history and its date is
    // labelled with cadence A. The pointer is null until a history exists, and the change cell
    // then has no figure.
    const HousingPoints* turnover = levels(TURNOVER);
    BoardEntries health;
    health << latest_row(QStringLiteral("Production F (SA)"), QStringLiteral("NO.CONSTR.PROD"), price, m, reading("NO.CONSTR.PROD"))
           << latest_row(QStringLiteral("Jobs 41-43 (SA, final)"), QStringLiteral("NO.CONSTR.JOBS"), whole, m, reading("NO.CONSTR.JOBS"))
           << latest_row(QStringLiteral("Avg cash earnings (NOK)"), QStringLiteral("NO.CONSTR.WAGE"), whole, m, reading("NO.CONSTR.WAGE"))
           << latest_row(QStringLiteral("Hours worked (EU, SA)"), QStringLiteral("NO.CONSTR.HOURS.EU"), price, q, reading("NO.CONSTR.HOURS.EU"))
           << latest_row(QStringLiteral("Labour cost (EU, SA)"), QStringLiteral("NO.CONSTR.LCI.EU"), price, q, reading("NO.CONSTR.LCI.EU"))
           << latest_row(QStringLiteral("Turnover (NOK bn, annual)"), TURNOVER, [](double v) { return QVariant(fmt_price(v / 1000.0)); },
                         QLatin1Char('A'), housing_cell(turnover ? housing_annual_change(*turnover) : std::nullopt));

    // The unit is written into the text for the last two rows, because one column here holds
    // counts, a rate and a quarterly balance. Both pass an empty change.
    BoardEntries outlook;
    outlook << latest_row(QStringLiteral("Vacancies 41-43 (SA)"), QStringLiteral("NO.CONSTR.VAC.SA"), whole, q, reading("NO.CONSTR.VAC.SA"))
            << latest_row(QStringLiteral("Vacancies 41-43 (unadj.)"), QStringLiteral("NO.CONSTR.VAC"), whole, q, reading("NO.CONSTR.VAC"))
            << latest_row(QStringLiteral("Vacancy rate (SA)"), QStringLiteral("NO.CONSTR.VACRATE"),
                          [](double v) { return QVariant(fmt_price(v) + QStringLiteral(" %")); }, q, QVariant())
            << latest_row(QStringLiteral("REGNET expected output"), REGNET,
                          [](double v) { return QVariant(fmt_signed_pct_direct(v) + QStringLiteral(" q/q")); }, q, QVariant());

    BoardEntries bankr;
    // Labels pair with BANKR by position, so the two lists must have the same order and length.
    const QStringList labels = {QStringLiteral("Buildings 41"), QStringLiteral("Civil engineering 42"), QStringLiteral("Specialised 43")};
    for (qsizetype i = 0; i < BANKR.size(); ++i)
        bankr << latest_row(labels[i], BANKR[i], [](double v) { return QVariant(v); }, q, housing_cell(yoy_value(BANKR[i])));
    // The construction total the source does not publish: the three branches summed quarter by
    // quarter, a quarter that one of them lacks left out.
    const HousingPoints* bldg = levels(BANKR[0]);
    const HousingPoints* civil = levels(BANKR[1]);
    const HousingPoints* spec = levels(BANKR[2]);
    // All three branches must be present; a total of two would look like a sudden fall in
    // bankruptcies.
    if (bldg && civil && spec && !bldg->empty() && !civil->empty() && !spec->empty()) {
        const QHash<int, double> a = housing_month_index(*bldg);
        const QHash<int, double> b = housing_month_index(*civil);
        const QHash<int, double> c = housing_month_index(*spec);
        HousingPoints sums;
        // Walks the quarters of the first branch and keeps those the other two also have. With
        // 120, 40 and 200 in one quarter the total is 360. Its yearly change is then worked out on
        // these sums, against the same quarter a year before.
        for (const auto& [d, v] : *bldg) {
            const int month = housing_month_number(d);
            if (a.contains(month) && b.contains(month) && c.contains(month))
                sums.emplace_back(d, a.value(month) + b.value(month) + c.value(month));
        }
        // The summed row has no stored series behind it, so it gets no command cell. If the
        // branches share no quarter the table ends after its three branch rows.
        if (!sums.empty())
            bankr << BoardRow({{name, QStringLiteral("Construction, summed")},
                               {value, sums.back().second},
                               {yy, housing_cell(housing_pct(sums.back().second, year_before(sums)))},
                               {date, housing_quarter_label(iso(sums.back().first))}});
    }
    return {invest, health, outlook, bankr};
}

StatItems NbygPanel::ribbon_items(const QHash<QString, QVariantMap>& board) const
{
    // Reading the change from the finished board row keeps the ribbon and the table in agreement.
    // An absent row or cell gives none.
    const auto yy_of = [&board](const QString& key) { return to_float(board.value(key).value(QStringLiteral("yy"))); };
    QString as_of = board.value(PERMITS).value(QStringLiteral("date")).toString();
    if (as_of.isEmpty()) as_of = MISSING_TEXT;
    std::optional<double> sa_mm;
    // The monthly move needs two points. It uses the seasonally adjusted series because the
    // board's own permits are unadjusted, where a step from one month to the next is largely
    // season. Going from 2,000 to 2,100 gives 5 per cent.
    if (const HousingPoints* sa = levels(PERMITS_SA); sa && sa->size() >= 2)
        sa_mm = housing_pct(sa->back().second, (*sa)[sa->size() - 2].second);
    const std::optional<double> under = to_float(board.value(UNDER).value(QStringLiteral("latest")));
    // Three sources meet here: board rows for the building figures, yoy_value for investment,
    // production and jobs, and the plain latest value for REGNET, which is itself a percentage and
    // not a change to be computed.
    return {{QStringLiteral("as of"), as_of},
            housing_pct_item(QStringLiteral("permits SA m/m"), sa_mm),
            housing_pct_item(QStringLiteral("permits 12m y/y"), yy_of(PERMITS)),
            housing_pct_item(QStringLiteral("completions 12m y/y"), yy_of(DONE)),
            {QStringLiteral("under constr"), under ? fmt_int(*under) : MISSING_TEXT},
            housing_pct_item(QStringLiteral("non-res 12m y/y"), yy_of(NONRES)),
            housing_pct_item(QStringLiteral("housing inv y/y"), yoy_value(QStringLiteral("NO.INV.HOUSING"))),
            housing_pct_item(QStringLiteral("prod F y/y"), yoy_value(QStringLiteral("NO.CONSTR.PROD"))),
            housing_pct_item(QStringLiteral("jobs y/y"), yoy_value(QStringLiteral("NO.CONSTR.JOBS"))),
            housing_pct_item(QStringLiteral("REGNET next-q"), latest_value(REGNET))};
}

}  // namespace functions::macro
