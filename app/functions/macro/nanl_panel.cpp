/*
 * Describes a board of Norwegian contractor cost indices as a recipe handed to HousingBoard, and
 * supplies the rail tables and the ribbon for it. Figures reach the rail and ribbon by two paths:
 * series that are section rows are read from the finished board map by series key, while the
 * others are read through latest_value, latest_date and yoy_value. The two paths meet only in
 * string keys, so series keys and column ids have to agree between the recipe and the two methods
 * that read them.
 */
#include "functions/macro/nanl_panel.h"

#include "core/formatters.h"

namespace functions::macro {
namespace {

const QString FOOTNOTE = QStringLiteral(
    "section bands carry each group's average Δår · Δkv is the calendar three-month move on every row — the previous "
    "print on quarterly rows, the quarter step on monthly rows — and Δår the twelve-month move; the Per column names "
    "each row's period · three base regimes share the board (2015=100 / Q4-2024=100 / 2026K1=100) — levels never "
    "compare across sections, changes do · transport rebased 2026K1=100 with new weights at the 2026K2 release, "
    "2016K1→ history in-table · road works types published from 2004K1 · the MEF anleggsmaskin index and skrapjern "
    "dealer prices are recorded external gaps (§1e) — the rail carries their stand-ins, and US scrap PPI is a world "
    "reference, not Norway · every figure is stored catalog data, zero provider quota · double-click a board row to "
    "open the series in ECWB");

// These keys are used by the recipe and again by the rail. Only the machinery key is also a
// section row, where it is spelled out as a literal, so a change here must be repeated there; the
// other five appear in no section.
const QString MACHINERY = QStringLiteral("NO.RCI.MACH");
const QString DIESEL = QStringLiteral("NO.FUEL.DIESEL");
const QString SCRAP = QStringLiteral("US.PPI.SCRAP");
const QString REBAR = QStringLiteral("NO.MAT.REBAR");
const QString METALS = QStringLiteral("NO.PPI.METALS");
const QString POLICY_RATE = QStringLiteral("NO.POLICY_RATE");

// Labels are decoded as UTF-8 because some start with a long dash; keys are plain ASCII, so
// Latin-1 is enough. The cadence is 'M' for monthly or 'Q' for quarterly series.
HousingRow row(const char* key, const char* label, char cadence)
{
    return {QString::fromLatin1(key), QString::fromUtf8(label), QLatin1Char(cadence)};
}

HousingRecipe nanl_recipe()
{
    HousingRecipe r;
    r.title = QStringLiteral("NANL — Norway Contractor Costs (Anlegg)");
    // Section titles state the index base where the whole section shares one. The first section
    // mixes 2025=100 and 2015=100, so there the base stands in each row's label. The ribbon looks
    // up six of these rows by key, and removing one of them would leave its ribbon item without a
    // board figure.
    r.sections = {
        {QStringLiteral("GENERAL — MONTHLY"),
         {row("NO.CPI", "CPI all items (2025=100)", 'M'), row("NO.BKI", "BKI residential (2015=100)", 'M'),
          row("NO.BKI.BLOCKS", "BKI blocks (2015=100)", 'M')}},
        {QStringLiteral("ROAD CONSTRUCTION Q4-2024=100"),
         {row("NO.RCI", "Veganlegg, total", 'Q'), row("NO.RCI.SURFACE", "Roads in open terrain", 'Q'),
          row("NO.RCI.BRIDGE", "Concrete bridges", 'Q'), row("NO.RCI.TUNNEL", "Rock tunnels", 'Q'),
          row("NO.RCI.MAT", "— materials", 'Q'), row("NO.RCI.MACH", "— machinery (MEF proxy)", 'Q'),
          row("NO.RCI.LABOUR", "— labour", 'Q')}},
        {QStringLiteral("ROAD MAINTENANCE Q4-2024=100"),
         {row("NO.RMI", "Drift & vedlikehold, total", 'Q'), row("NO.RMI.ASPHALT", "Asphalt works", 'Q'),
          row("NO.RMI.WINTER", "Winter operations", 'Q')}},
        {QStringLiteral("TRUCK TRANSPORT 2026K1=100"),
         {row("NO.TKI", "Transport, total", 'Q'), row("NO.TKI.XFUEL", "— excl. fuel", 'Q'), row("NO.TKI.NEAR", "Short-haul", 'Q'),
          row("NO.TKI.LONG", "Long-haul", 'Q'), row("NO.TKI.CONSTR", "Construction haulage", 'Q')}}};
    // The ids are a contract: "qk", "yy" and "y3" are the names the moves below fill, and "idx",
    // "yy" and "date" are read back from the board map by the rail and the ribbon.
    r.columns = {housing_text_column(QStringLiteral("name"), QStringLiteral("Series")),
                 housing_price_column(QStringLiteral("idx"), QStringLiteral("Idx")),
                 housing_pct_column(QStringLiteral("qk"), QStringLiteral("Δkv")),
                 housing_pct_column(QStringLiteral("yy"), QStringLiteral("Δår")),
                 housing_pct_column(QStringLiteral("y3"), QStringLiteral("%3Y")),
                 housing_spark_column(),
                 housing_text_column(QStringLiteral("date"), QStringLiteral("Per"))};
    // Each move pairs a column id with its span in months. Three months on a quarterly row is one
    // print back, 2026K2 against 2026K1; 12 and 36 months are four and twelve prints back.
    r.moves = {QString(), {{QStringLiteral("qk"), 3}, {QStringLiteral("yy"), 12}, {QStringLiteral("y3"), 36}}};
    // The rail asks yoy_value for exactly these four series. The policy rate is kept apart below
    // because its rail row shows a level and no yearly change.
    r.yoy_keys = {DIESEL, SCRAP, REBAR, METALS};
    r.latest_only_keys = {POLICY_RATE};
    // The flag after each series list is true where the lines are rebased. The first three charts
    // share one base and keep native levels. Diesel is a price in NOK per litre, so it is
    // comparable with an index only after rebasing: 20 in the first common month plots as 100, and
    // a later 22 as 110.
    r.overlays = {
        {QStringLiteral("Veganlegg — input splits vs total"),
         {{QStringLiteral("NO.RCI"), QStringLiteral("Total")}, {QStringLiteral("NO.RCI.MAT"), QStringLiteral("Materials")},
          {QStringLiteral("NO.RCI.MACH"), QStringLiteral("Machinery")}, {QStringLiteral("NO.RCI.LABOUR"), QStringLiteral("Labour")}},
         false, QStringLiteral("native levels — one shared base (Q4-2024=100)")},
        {QStringLiteral("Veganlegg — works types"),
         {{QStringLiteral("NO.RCI"), QStringLiteral("Total")}, {QStringLiteral("NO.RCI.SURFACE"), QStringLiteral("Open terrain")},
          {QStringLiteral("NO.RCI.BRIDGE"), QStringLiteral("Concrete bridges")}, {QStringLiteral("NO.RCI.TUNNEL"), QStringLiteral("Rock tunnels")}},
         false, QStringLiteral("native levels (Q4-2024=100) — works types published from 2004K1")},
        {QStringLiteral("Transport family"),
         {{QStringLiteral("NO.TKI"), QStringLiteral("Total")}, {QStringLiteral("NO.TKI.XFUEL"), QStringLiteral("Excl. fuel")},
          {QStringLiteral("NO.TKI.NEAR"), QStringLiteral("Short-haul")}, {QStringLiteral("NO.TKI.LONG"), QStringLiteral("Long-haul")},
          {QStringLiteral("NO.TKI.CONSTR"), QStringLiteral("Construction")}},
         false, QStringLiteral("native levels — 2026K1=100 (new weights at 2026K2), history in-table from 2016K1")},
        {QStringLiteral("Machinery vs diesel — the MEF gap"),
         {{MACHINERY, QStringLiteral("Road machinery")}, {DIESEL, QStringLiteral("Pump diesel")}},
         true, QStringLiteral("index vs NOK/l — both rebased to 100 at the first common month")},
        {QStringLiteral("Scrap stand-ins — US scrap / rebar / metals"),
         {{SCRAP, QStringLiteral("US scrap PPI")}, {REBAR, QStringLiteral("NO rebar")}, {METALS, QStringLiteral("NO basic metals")}},
         true, QStringLiteral("different bases — all rebased to 100 at the first common month")}};
    r.chart_title = QStringLiteral("Cost families — overlay");
    // Both rail tables share these columns, whose ids must match the keys that rail_rows puts in
    // its rows.
    const ColumnSpecs rail_columns = {housing_text_column(QStringLiteral("name"), QStringLiteral("Series")),
                                      housing_figure_column(QStringLiteral("value"), QStringLiteral("Latest")),
                                      housing_pct_column(QStringLiteral("yy"), QStringLiteral("Δår")),
                                      housing_text_column(QStringLiteral("date"), QStringLiteral("As of"))};
    // The order here, gap drivers first and scrap second, is the order in which rail_rows returns
    // its lists; swapping one without the other would put rows under the wrong title.
    r.rail = {{{QStringLiteral("mef"), QStringLiteral("MEF gap — proxy & drivers"), rail_columns}},
              {{QStringLiteral("scrap"), QStringLiteral("Skrapjern gap — stand-ins"), rail_columns}}};
    r.footnote = FOOTNOTE;
    return r;
}

}  // namespace

NanlPanel::NanlPanel(ApiClient& api, QWidget* parent) : HousingBoard(this, api, nanl_recipe(), parent) {}

// Builds one list of rows per rail table. Rows are added even when their figures are missing, so
// the tables keep their shape while data is absent.
QList<BoardEntries> NanlPanel::rail_rows(const QHash<QString, QVariantMap>& board) const
{
    const QString name = QStringLiteral("name");
    const QString value = QStringLiteral("value");
    const QString yy = QStringLiteral("yy");
    const QString date = QStringLiteral("date");
    // A key absent from the hash yields an empty map, so the lookups below give invalid variants
    // instead of failing.
    const QVariantMap machinery = board.value(MACHINERY);
    const std::optional<double> machinery_idx = to_float(machinery.value(QStringLiteral("idx")));
    const QString machinery_date = machinery.value(date).toString();
    BoardEntries mef;
    // The yearly change and the date are passed on as the board holds them, so this row agrees
    // with the machinery row in the sections.
    mef << BoardRow({{name, QStringLiteral("Road machinery (proxy)")},
                     {value, machinery_idx ? QVariant(fmt_price(*machinery_idx)) : QVariant()},
                     {yy, machinery.value(yy)},
                     {date, machinery_date.isEmpty() ? QVariant() : QVariant(machinery_date)}});
    // Builds a row for a series outside the board. The date cell depends on the value: without a
    // value it shows the missing text, even if a latest date is known. An empty unit leaves the
    // bare number, with no trailing space.
    const auto priced = [&](const QString& label, const QString& key, const QString& unit) {
        const std::optional<double> v = latest_value(key);
        QString text;
        if (v) text = unit.isEmpty() ? fmt_price(*v) : fmt_price(*v) + QLatin1Char(' ') + unit;
        return BoardRow({{name, label},
                         {value, v ? QVariant(text) : QVariant()},
                         {yy, housing_cell(yoy_value(key))},
                         {date, v ? housing_month_label(latest_date(key)) : MISSING_TEXT}});
    };
    mef << priced(QStringLiteral("Diesel (pump)"), DIESEL, QStringLiteral("NOK/l"));
    const std::optional<double> rate = latest_value(POLICY_RATE);
    const QString rate_date = latest_date(POLICY_RATE);
    // Written out instead of using the helper because the yearly cell stays blank and the date is
    // shown as stored, not as a month label. Value and date are also tested separately, so either
    // can appear without the other.
    mef << BoardRow({{name, QStringLiteral("Policy rate")},
                     {value, rate ? QVariant(fmt_price(*rate) + QStringLiteral(" %")) : QVariant()},
                     {yy, QVariant()},
                     {date, rate_date.isEmpty() ? MISSING_TEXT : rate_date}});
    BoardEntries scrap;
    scrap << priced(QStringLiteral("US scrap PPI (world ref)"), SCRAP, QString())
          << priced(QStringLiteral("Rebar (EAF scrap steel)"), REBAR, QString())
          << priced(QStringLiteral("PPI basic metals"), METALS, QString());
    return {mef, scrap};
}

StatItems NanlPanel::ribbon_items(const QHash<QString, QVariantMap>& board) const
{
    const QString total = QStringLiteral("NO.RCI");
    // The heading date comes from the total's board row, then from the latest stored date turned
    // into a quarter label, and only then from the missing text.
    QString as_of = board.value(total).value(QStringLiteral("date")).toString();
    if (as_of.isEmpty()) as_of = latest_date(total).isEmpty() ? MISSING_TEXT : housing_quarter_label(latest_date(total));
    // Reads the yearly change already computed for a board row. It works only for section keys,
    // which is why US scrap, the last ribbon item, goes through yoy_value instead.
    const auto yy_of = [&board](const char* key) {
        return to_float(board.value(QString::fromLatin1(key)).value(QStringLiteral("yy")));
    };
    return {{QStringLiteral("as of"), as_of},
            housing_pct_item(QStringLiteral("veganlegg år"), yy_of("NO.RCI")),
            housing_pct_item(QStringLiteral("maskiner år"), yy_of("NO.RCI.MACH")),
            housing_pct_item(QStringLiteral("vedlikehold år"), yy_of("NO.RMI")),
            housing_pct_item(QStringLiteral("transport år"), yy_of("NO.TKI")),
            housing_pct_item(QStringLiteral("ex-fuel år"), yy_of("NO.TKI.XFUEL")),
            housing_pct_item(QStringLiteral("BKI blocks år"), yy_of("NO.BKI.BLOCKS")),
            housing_pct_item(QStringLiteral("US scrap år"), yoy_value(SCRAP))};
}

}  // namespace functions::macro
