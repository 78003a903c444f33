/*
 * Describes a board of construction-cost series as data and builds the two areas that need their
 * own code, the side rail and the ribbon. The recipe is made once per panel and passed to the
 * HousingBoard constructor; the overrides then read values and yearly changes through inherited
 * lookups by series key. Series keys, column keys and block order tie the recipe to the row
 * builders, so a change on one side needs the same change on the other. A value that is not there
 * travels as an empty optional, and its row or ribbon item is still produced.
 */
#include "functions/macro/nmat_panel.h"

#include "core/formatters.h"

namespace functions::macro {
namespace {

// The adjacent literals join with nothing added between them, so each piece but the last must end
// in its own space.
const QString FOOTNOTE = QStringLiteral(
    "section bands carry each group's average %Y/Y · every SSB index here is NSA, so %M/M is seasonal and %Y/Y is the "
    "comparable column · %3Y/%5Y/%10Y are cumulative · the board mixes as-of months on purpose (12462/14700 publish "
    "weeks before the BKI family) — the Month column says which · sawlogs are actual prices in NOK/m³, the family's "
    "only price levels · road indices rebased Q4-2024=100 (young base) · renovation materials include security "
    "equipment (COICOP-2018 merge) · duty-free diesel covers ALL off-road users, a labeled proxy · US/SE overlay "
    "series are world references, not Norway — rebased overlays say their base month in the chart note · every "
    "figure is stored catalog data, zero provider quota · double-click a board row to open the series in ECWB");

// Keys are read as Latin-1 and labels as UTF-8, so only a label may hold characters outside ASCII.
// The fourth field of HousingRow, which marks a computed row, is left at its default.
HousingRow monthly(const char* key, const char* label) { return {QString::fromLatin1(key), QString::fromUtf8(label), QLatin1Char('M')}; }

// (label, key) of a rail row.
using RailKeys = QList<std::pair<QString, QString>>;
// List order is the order of the rows on the rail. The keys of this table and of the four below
// are repeated in yoy_keys in the recipe, so a row added here needs its key added there too.
const RailKeys SAWLOGS = {{QStringLiteral("Spruce saw logs"), QStringLiteral("NO.SAWLOG.SPRUCE")},
                          {QStringLiteral("Pine saw logs"), QStringLiteral("NO.SAWLOG.PINE")},
                          {QStringLiteral("Spruce pulpwood"), QStringLiteral("NO.PULPWOOD.SPRUCE")}};
// Kept apart from the tables that go through the plain row builder, because these rows also fill a
// quarter column.
const RailKeys ROADS = {{QStringLiteral("Road construction"), QStringLiteral("NO.RCI")},
                        {QStringLiteral("Concrete bridges mat."), QStringLiteral("NO.RCI.BRIDGE.MAT")},
                        {QStringLiteral("Asphalt works"), QStringLiteral("NO.RMI.ASPHALT")},
                        {QStringLiteral("Asphalt materials"), QStringLiteral("NO.RMI.ASPHALT.MAT")}};
// The dash before the last two labels is just text that makes them look like parts of the first
// row; nothing here adds them up.
const RailKeys RENOVATION = {{QStringLiteral("Maintenance & repair"), QStringLiteral("NO.CPI.RENOV")},
                             {QStringLiteral("— materials (incl. security)"), QStringLiteral("NO.CPI.RENOV.MAT")},
                             {QStringLiteral("— services"), QStringLiteral("NO.CPI.RENOV.SVC")}};
const RailKeys DEMAND = {{QStringLiteral("Hardware retail vol. (cal-adj)"), QStringLiteral("NO.RETAIL.HARDWARE")},
                         {QStringLiteral("Materials-industry prod. (SA)"), QStringLiteral("NO.MAT.PROD")},
                         {QStringLiteral("Duty-free diesel (proxy)"), QStringLiteral("NO.DIESEL.VOL")}};
// Unit and cadence belong to the row because one block mixes NOK per litre with øre per kWh, and
// monthly series with quarterly ones.
struct EnergyRow {
    QString label;
    QString key;
    QString unit;
    QChar cadence;
};
// The cadence picks the form of the date label: the two pump prices are dated as months, the two
// power prices as quarters.
const QList<EnergyRow> ENERGY = {
    {QStringLiteral("Diesel (pump)"), QStringLiteral("NO.FUEL.DIESEL"), QStringLiteral("NOK/l"), QLatin1Char('M')},
    {QStringLiteral("Petrol 95 (pump)"), QStringLiteral("NO.FUEL.PETROL"), QStringLiteral("NOK/l"), QLatin1Char('M')},
    {QStringLiteral("Power, households"), QStringLiteral("NO.POWER.HH"), QStringLiteral("øre/kWh"), QLatin1Char('Q')},
    {QStringLiteral("Power, manufacturing"), QStringLiteral("NO.POWER.MFG"), QStringLiteral("øre/kWh"), QLatin1Char('Q')}};

// Builds the whole description by value and touches no panel state, so it can run while the base
// class is still being constructed.
HousingRecipe nmat_recipe()
{
    HousingRecipe r;
    r.title = QStringLiteral("NMAT — Norway Construction Costs & Materials");
    r.sections = {
        {QStringLiteral("MATERIALS 2015=100"),
         {monthly("NO.MAT.TIMBER", "Timber"), monthly("NO.MAT.CONCRETE", "Ready-mix concrete"),
          monthly("NO.MAT.ELEMENTS", "Concrete elements"), monthly("NO.MAT.REBAR", "Reinforcement steel"),
          monthly("NO.MAT.STEEL", "Structural steel")}},
        {QStringLiteral("COST INDICES 2015=100"),
         {monthly("NO.BKI", "BKI residential, total"), monthly("NO.BKI.LABOUR", "BKI residential, labour"),
          monthly("NO.BKI.MATERIALS", "BKI residential, materials"), monthly("NO.BKI.DET.CEMENT", "Detached: cement work mat."),
          monthly("NO.BKI.DET.CARP", "Detached: carpentry mat."), monthly("NO.BKI.BLOCKS.MAT", "Blocks: materials")}},
        {QStringLiteral("PRODUCER PRICES 2021=100"),
         {monthly("NO.PPI.SAWMILL", "Sawmilling & planing"), monthly("NO.PPI.WOOD", "Wood products"),
          monthly("NO.PPI.CONCART", "Concrete/cement articles"), monthly("NO.PPI.METALS", "Basic metals"),
          monthly("NO.PPI.FABMETAL", "Fabricated metal")}}};
    // The first argument is the key under which a cell is looked up in the row map, the second is
    // the heading. Renaming a key here without renaming it in the moves below, or in the ribbon
    // code that reads "date", "mm" and "yy", would leave that cell without its value.
    r.columns = {housing_text_column(QStringLiteral("name"), QStringLiteral("Series")),
                 housing_price_column(QStringLiteral("idx"), QStringLiteral("Index")),
                 housing_pct_column(QStringLiteral("mm"), QStringLiteral("%M/M")),
                 housing_pct_column(QStringLiteral("yy"), QStringLiteral("%Y/Y")),
                 housing_pct_column(QStringLiteral("y3"), QStringLiteral("%3Y")),
                 housing_pct_column(QStringLiteral("y5"), QStringLiteral("%5Y")),
                 housing_pct_column(QStringLiteral("y10"), QStringLiteral("%10Y")),
                 housing_spark_column(),
                 housing_text_column(QStringLiteral("date"), QStringLiteral("Month"))};
    // The first name takes the one-step move; each pair after it names a column and a distance in
    // calendar months. With 36, a March 2024 point is set against March 2021, and the result is
    // the total change over the three years, not a yearly rate.
    r.moves = {QStringLiteral("mm"),
               {{QStringLiteral("yy"), 12}, {QStringLiteral("y3"), 36}, {QStringLiteral("y5"), 60}, {QStringLiteral("y10"), 120}}};
    // None of these series is a board row, so their yearly changes do not come from the moves
    // above. They are listed here for yoy_value, which the rail and the ribbon call: 3 log prices,
    // 4 road, 3 renovation, 3 demand and 4 energy keys, 17 in all.
    r.yoy_keys = {QStringLiteral("NO.SAWLOG.SPRUCE"), QStringLiteral("NO.SAWLOG.PINE"), QStringLiteral("NO.PULPWOOD.SPRUCE"),
                  QStringLiteral("NO.RCI"), QStringLiteral("NO.RCI.BRIDGE.MAT"), QStringLiteral("NO.RMI.ASPHALT"),
                  QStringLiteral("NO.RMI.ASPHALT.MAT"), QStringLiteral("NO.CPI.RENOV"), QStringLiteral("NO.CPI.RENOV.MAT"),
                  QStringLiteral("NO.CPI.RENOV.SVC"), QStringLiteral("NO.RETAIL.HARDWARE"), QStringLiteral("NO.MAT.PROD"),
                  QStringLiteral("NO.DIESEL.VOL"), QStringLiteral("NO.FUEL.DIESEL"), QStringLiteral("NO.FUEL.PETROL"),
                  QStringLiteral("NO.POWER.HH"), QStringLiteral("NO.POWER.MFG")};
    // This note goes with overlays whose flag is true and the next one with overlays whose flag is
    // false. Flag and note must change together, or the chart would explain a scale it does not
    // use.
    const QString both = QStringLiteral("different bases — both rebased to 100 at the first common month");
    const QString eurostat = QStringLiteral("one Eurostat definition, one base (2021=100) — plotted native");
    // The flag after the series list asks for rebasing. It is false where the lines already share
    // a base, and true for the two comparisons with US series: if the first common month reads 80
    // and a later one 100, the later point is drawn at 125.
    r.overlays = {
        {QStringLiteral("Materials — all five (2015=100)"),
         {{QStringLiteral("NO.MAT.TIMBER"), QStringLiteral("Timber")},
          {QStringLiteral("NO.MAT.CONCRETE"), QStringLiteral("Ready-mix concrete")},
          {QStringLiteral("NO.MAT.ELEMENTS"), QStringLiteral("Concrete elements")},
          {QStringLiteral("NO.MAT.REBAR"), QStringLiteral("Reinforcement steel")},
          {QStringLiteral("NO.MAT.STEEL"), QStringLiteral("Structural steel")}},
         false, QStringLiteral("native levels — one shared base (2015=100)")},
        {QStringLiteral("Timber vs US softwood lumber"),
         {{QStringLiteral("NO.MAT.TIMBER"), QStringLiteral("NO timber")}, {QStringLiteral("US.PPI.LUMBER"), QStringLiteral("US softwood lumber")}},
         true, both},
        {QStringLiteral("Ready-mix vs US ready-mix"),
         {{QStringLiteral("NO.MAT.CONCRETE"), QStringLiteral("NO ready-mix")}, {QStringLiteral("US.PPI.READYMIX"), QStringLiteral("US ready-mix")}},
         true, both},
        {QStringLiteral("Sawmilling PPI — Norway vs Sweden"),
         {{QStringLiteral("NO.PPI.SAWMILL.EU"), QStringLiteral("NO sawmilling")}, {QStringLiteral("SE.PPI.SAWMILL"), QStringLiteral("SE sawmilling")}},
         false, eurostat},
        {QStringLiteral("Concrete articles PPI — Norway vs Sweden"),
         {{QStringLiteral("NO.PPI.CONCART.EU"), QStringLiteral("NO concrete art.")}, {QStringLiteral("SE.PPI.CONCART"), QStringLiteral("SE concrete art.")}},
         false, eurostat}};
    r.chart_title = QStringLiteral("Norway vs world — overlay");
    const QString name = QStringLiteral("name");
    const QString value = QStringLiteral("value");
    const QString yy = QStringLiteral("yy");
    const ColumnSpec series = housing_text_column(name, QStringLiteral("Series"));
    const ColumnSpec yy_column = housing_pct_column(yy, QStringLiteral("%Y/Y"));
    // The outer braces group the blocks, here two, two and one. rail_rows returns a flat list
    // without block names, so reading these groups from first to last must give the same order as
    // its return statement: sawlogs, roads, renovation, demand, energy.
    r.rail = {{{QStringLiteral("sawlogs"), QStringLiteral("Sawlogs — actual prices"),
                {series, housing_int_column(value, QStringLiteral("NOK/m³")), yy_column}},
               {QStringLiteral("roads"), QStringLiteral("Roads (quarterly)"),
                {series, housing_price_column(value, QStringLiteral("Index")), yy_column,
                 housing_text_column(QStringLiteral("date"), QStringLiteral("Qtr"))}}},
              {{QStringLiteral("renovation"), QStringLiteral("Renovation CPI (2025=100)"),
                {series, housing_price_column(value, QStringLiteral("Index")), yy_column}},
               {QStringLiteral("demand"), QStringLiteral("Demand & volume"),
                {series, housing_price_column(value, QStringLiteral("Index")), yy_column}}},
              {{QStringLiteral("energy"), QStringLiteral("Energy inputs"),
                {series, housing_figure_column(value, QStringLiteral("Latest")), yy_column,
                 housing_text_column(QStringLiteral("date"), QStringLiteral("As of"))}}}};
    r.footnote = FOOTNOTE;
    return r;
}

}  // namespace

// The base constructor runs before this object is a complete NmatPanel, so a virtual call made
// inside it would not reach the overrides below. What the base needs at that point has to come in
// through the recipe.
NmatPanel::NmatPanel(ApiClient& api, QWidget* parent) : HousingBoard(this, api, nmat_recipe(), parent) {}

// The board argument is unnamed because no rail series is on the board; the figures come from the
// base's lookups instead. Rows are built even when nothing has loaded, so the number of rows stays
// fixed.
QList<BoardEntries> NmatPanel::rail_rows(const QHash<QString, QVariantMap>&) const
{
    const QString name = QStringLiteral("name");
    const QString value = QStringLiteral("value");
    const QString yy = QStringLiteral("yy");
    const QString date = QStringLiteral("date");
    // Serves the three blocks without a date column. It captures by reference, including the local
    // key names, so it must not outlive this call.
    const auto plain = [&](const RailKeys& keys) {
        BoardEntries out;
        for (const auto& [label, key] : keys)
            out << BoardRow({{name, label}, {value, housing_cell(latest_value(key))}, {yy, housing_cell(yoy_value(key))}});
        return out;
    };
    BoardEntries roads;
    // The date is asked for only when there is a value, so a row cannot show a quarter next to an
    // empty figure.
    for (const auto& [label, key] : ROADS) {
        const std::optional<double> v = latest_value(key);
        roads << BoardRow({{name, label}, {value, housing_cell(v)}, {yy, housing_cell(yoy_value(key))},
                           {date, v ? housing_quarter_label(latest_date(key)) : MISSING_TEXT}});
    }
    BoardEntries energy;
    for (const EnergyRow& row : ENERGY) {
        const std::optional<double> v = latest_value(row.key);
        // The unit is joined to the number here, which makes the cell text rather than a number.
        // With no value the cell gets an invalid QVariant, so a unit never stands alone.
        energy << BoardRow({{name, row.label},
                            {value, v ? QVariant(fmt_price(*v) + QLatin1Char(' ') + row.unit) : QVariant()},
                            {yy, housing_cell(yoy_value(row.key))},
                            {date, v ? housing_period_label(latest_date(row.key), row.cadence) : MISSING_TEXT}});
    }
    return {plain(SAWLOGS), roads, plain(RENOVATION), plain(DEMAND), energy};
}

// Board rows are read from the map passed in, so the ribbon agrees with the table, while sawlog,
// asphalt and hardware figures are not in that map and come from the base's lookups.
StatItems NmatPanel::ribbon_items(const QHash<QString, QVariantMap>& board) const
{
    const QString concrete = QStringLiteral("NO.MAT.CONCRETE");
    // An absent key gives an empty map, and reading "date" from that gives an empty string, which
    // leads to the fallback below.
    const QVariantMap row = board.value(concrete);
    QString as_of = row.value(QStringLiteral("date")).toString();
    // Before the concrete row has a date, the latest stored date of the same series stands in, and
    // the missing text is used if that is empty too. The date describes concrete; other series on
    // the board may be from other months.
    if (as_of.isEmpty()) as_of = latest_date(concrete).isEmpty() ? MISSING_TEXT : housing_month_label(latest_date(concrete));
    const auto yy_of = [&board](const char* key) {
        return to_float(board.value(QString::fromLatin1(key)).value(QStringLiteral("yy")));
    };
    const std::optional<double> spruce = latest_value(QStringLiteral("NO.SAWLOG.SPRUCE"));
    return {{QStringLiteral("as of"), as_of},
            housing_pct_item(QStringLiteral("concrete m/m"), to_float(row.value(QStringLiteral("mm")))),
            housing_pct_item(QStringLiteral("concrete y/y"), yy_of("NO.MAT.CONCRETE")),
            housing_pct_item(QStringLiteral("timber y/y"), yy_of("NO.MAT.TIMBER")),
            housing_pct_item(QStringLiteral("rebar y/y"), yy_of("NO.MAT.REBAR")),
            housing_pct_item(QStringLiteral("BKI materials y/y"), yy_of("NO.BKI.MATERIALS")),
            {QStringLiteral("spruce sawlog"), spruce ? fmt_int(*spruce) + QStringLiteral(" NOK/m³") : MISSING_TEXT},
            housing_pct_item(QStringLiteral("asphalt y/y"), yoy_value(QStringLiteral("NO.RMI.ASPHALT"))),
            housing_pct_item(QStringLiteral("hardware vol y/y"), yoy_value(QStringLiteral("NO.RETAIL.HARDWARE")))};
}

}  // namespace functions::macro
