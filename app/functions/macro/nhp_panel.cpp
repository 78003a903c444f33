/*
 * Sets up a quarterly house-price board by zone, with a rail of five small tables and a ribbon
 * that picks out the strongest and weakest zones. The zone rows are left to the base class,
 * steered by the list of moves in the recipe, and this code supplies the rail and the ribbon. Rail
 * figures come by two routes: series with a loaded history have their yearly change computed with
 * those same moves, while the others take value and change from the latest store. Which route a
 * series can use depends on whether the recipe asks for its history.
 */
#include "functions/macro/nhp_panel.h"

#include "core/formatters.h"
#include "widgets/blocks.h"

namespace functions::macro {
namespace {

const QString FOOTNOTE = QStringLiteral(
    "section bands carry each group's average %Y/Y · SSB 07221 existing-dwelling index (2015=100), NSA — %Q/Q is "
    "seasonal, %Y/Y is the comparable column, and the ribbon's SA q/q comes from the published SA series (national "
    "only) · %3Y/%5Y/%10Y are cumulative · NOK/m² and sales (SSB 14310) start 2025K1 by design — no free "
    "kommune-level price history exists before it, anywhere · rent survey draws a fresh sample every year, so its "
    "trend embeds composition drift · avg price per transfer is a mix-effected activity gauge, not a price index "
    "(SSB's own warning) · BIS real (CPI-deflated, 1970→) is the only real-terms series in the family · pre-start "
    "city-zone zeros are dropped at ingest (zero-is-null guard) · every figure is stored catalog data, zero provider "
    "quota · double-click a row to open the series in ECWB");

// These keys are added to the requested histories by a loop in the recipe, so a type added here
// gets its yearly change without further edits.
const QList<std::pair<QString, QString>> TYPES = {{QStringLiteral("NO.HP.IDX.DET"), QStringLiteral("Detached")},
                                                  {QStringLiteral("NO.HP.IDX.ROW"), QStringLiteral("Row houses")},
                                                  {QStringLiteral("NO.HP.IDX.FLAT"), QStringLiteral("Flats")},
                                                  {QStringLiteral("NO.HP.NEW"), QStringLiteral("New dwellings")}};
// Rents are read from the latest store alone, both the amount and its change, so no history is
// asked for.
const QList<std::pair<QString, QString>> RENTS = {{QStringLiteral("NO.RENT"), QStringLiteral("Norway")},
                                                  {QStringLiteral("NO.RENT.OSLO"), QStringLiteral("Oslo + Bærum")},
                                                  {QStringLiteral("NO.RENT.BERGEN"), QStringLiteral("Bergen")},
                                                  {QStringLiteral("NO.RENT.TRONDHEIM"), QStringLiteral("Trondheim")},
                                                  {QStringLiteral("NO.RENT.STAVANGER"), QStringLiteral("Stavanger")}};
// Joins the two series of one region, price per m² and number of sales, so that they end up in a
// single table row.
struct SqmRow {
    QString label;
    QString price;
    QString sales;
};
const QList<SqmRow> SQM = {
    {QStringLiteral("Norway (flats)"), QStringLiteral("NO.SQM.FLAT"), QStringLiteral("NO.SQM.SALES")},
    {QStringLiteral("Oslo (flats)"), QStringLiteral("NO.SQM.OSLO.FLAT"), QStringLiteral("NO.SQM.OSLO.SALES")},
    {QStringLiteral("Bergen (flats)"), QStringLiteral("NO.SQM.BERGEN.FLAT"), QStringLiteral("NO.SQM.BERGEN.SALES")},
    {QStringLiteral("Trondheim (flats)"), QStringLiteral("NO.SQM.TRONDHEIM.FLAT"), QStringLiteral("NO.SQM.TRONDHEIM.SALES")},
    {QStringLiteral("Stavanger (flats)"), QStringLiteral("NO.SQM.STAVANGER.FLAT"), QStringLiteral("NO.SQM.STAVANGER.SALES")}};
// The yearly change of these counts is computed from history, and the recipe lists their keys by
// hand among the extra histories. A count added here must be added there too, or its change has no
// history to come from.
const QList<std::pair<QString, QString>> COUNTS = {{QStringLiteral("NO.TRF.COUNT"), QStringLiteral("Transfers (dwellings)")},
                                                   {QStringLiteral("NO.SQM.SALES"), QStringLiteral("Sales (14310 grid)")},
                                                   {QStringLiteral("NO.CABIN.COUNT"), QStringLiteral("Transfers (cabins)")}};
// Averages that move with the mix of homes sold. Their rows show the amount and leave the yearly
// change empty, so that a shift in mix is not read as a price move.
const QList<std::pair<QString, QString>> AVERAGES = {{QStringLiteral("NO.TRF.AVGPRICE"), QStringLiteral("Avg/transfer (mix!)")},
                                                     {QStringLiteral("NO.CABIN.AVGPRICE"), QStringLiteral("Avg/cabin (mix!)")}};
const QString BIS_REAL = QStringLiteral("NO.HP.BIS.REAL");
const QString SA = QStringLiteral("NO.HP.IDX.SA");
const QString RENT_CPI = QStringLiteral("NO.RENT.CPI");
const QString OSLO_FLATS = QStringLiteral("NO.SQM.OSLO.FLAT");
const QString TRANSFERS = QStringLiteral("NO.TRF.COUNT");

// Each zone row is quarterly, unlike a monthly building series; labels go through UTF-8 for
// letters such as æ and ø.
HousingRow zone(const char* key, const char* label) { return {QString::fromLatin1(key), QString::fromUtf8(label), QLatin1Char('Q')}; }

HousingRecipe nhp_recipe()
{
    HousingRecipe r;
    r.title = QStringLiteral("NHP — Norway House Prices");
    // Names the cell that holds the row label. It has to equal the key of the first column below,
    // as this board says zone where others say name.
    r.label_key = QStringLiteral("zone");
    r.history_noun = QStringLiteral("zones");
    r.sections = {
        {QStringLiteral("NATIONAL"), {zone("NO.HP.IDX", "Norway")}},
        {QStringLiteral("CITY ZONES"),
         {zone("NO.HP.OSLO", "Oslo + Bærum"), zone("NO.HP.STAVANGER", "Stavanger"), zone("NO.HP.BERGEN", "Bergen"),
          zone("NO.HP.TRONDHEIM", "Trondheim")}},
        {QStringLiteral("REGIONS"),
         {zone("NO.HP.AKERSHUS", "Akershus u/Bærum"), zone("NO.HP.SOROST", "Østf/Busk/Vestf/Telemark"),
          zone("NO.HP.INNLANDET", "Innlandet"), zone("NO.HP.AGDERROG", "Agder + Rogaland u/Stav"),
          zone("NO.HP.VESTLAND", "Møre/Vestland u/Bergen"), zone("NO.HP.TRONDELAG", "Trøndelag u/Trondheim"),
          zone("NO.HP.NORDNORGE", "Nord-Norge")}}};
    r.columns = {housing_text_column(QStringLiteral("zone"), QStringLiteral("Zone")),
                 housing_price_column(QStringLiteral("idx"), QStringLiteral("Index")),
                 housing_pct_column(QStringLiteral("qq"), QStringLiteral("%Q/Q")),
                 housing_pct_column(QStringLiteral("yy"), QStringLiteral("%Y/Y")),
                 housing_pct_column(QStringLiteral("y3"), QStringLiteral("%3Y")),
                 housing_pct_column(QStringLiteral("y5"), QStringLiteral("%5Y")),
                 housing_pct_column(QStringLiteral("y10"), QStringLiteral("%10Y")),
                 housing_spark_column(),
                 housing_text_column(QStringLiteral("date"), QStringLiteral("Qtr"))};
    // The first key takes the change from one quarter to the next; each of the others looks back
    // the number of months beside it, so 12 means four quarters and 120 means forty. The results
    // are cumulative: an index of 150 against 100 ten years earlier shows 50 per cent, not a
    // yearly rate. The keys must match the columns above, and seasonal_yy depends on the one
    // called yy.
    r.moves = {QStringLiteral("qq"),
               {{QStringLiteral("yy"), 12}, {QStringLiteral("y3"), 36}, {QStringLiteral("y5"), 60}, {QStringLiteral("y10"), 120}}};
    for (const auto& [key, label] : TYPES) r.extra_level_keys << key;
    // Histories for rows outside the zone board: the real BIS index, which is shown as a yearly
    // change, and the three activity counts.
    r.extra_level_keys << BIS_REAL << QStringLiteral("NO.TRF.COUNT") << QStringLiteral("NO.CABIN.COUNT") << QStringLiteral("NO.SQM.SALES");
    r.yoy_keys = {RENT_CPI};
    // Country and category describe the latest readings this panel wants. The rent, price-per-m²
    // and most context keys appear nowhere else in the recipe, yet rail_rows looks them up in the
    // latest store, so narrowing either field can empty those tables.
    r.latest_country = QStringLiteral("NO");
    r.latest_category = QStringLiteral("housing");
    const QString name = QStringLiteral("name");
    const QString yy = QStringLiteral("yy");
    // Three groups hold five tables, two in the first, one in the second and two in the third. The
    // grouping does not appear in what rail_rows returns: its flat list must run types, rents,
    // sqm, activity, context.
    r.rail = {{{QStringLiteral("types"), QStringLiteral("National by type"),
                {housing_text_column(name, QStringLiteral("Type")), housing_price_column(QStringLiteral("idx"), QStringLiteral("Index")),
                 housing_pct_column(yy, QStringLiteral("%Y/Y"))}},
               {QStringLiteral("rents"), QStringLiteral("Rents"),
                {housing_text_column(name, QStringLiteral("Zone")), housing_int_column(QStringLiteral("rent"), QStringLiteral("NOK/mo")),
                 housing_pct_column(yy, QStringLiteral("%Y/Y"))}}},
              {{QStringLiteral("sqm"), QStringLiteral("NOK/m² — kommune grid (2025K1→)"),
                {housing_text_column(name, QStringLiteral("Region")), housing_int_column(QStringLiteral("sqm"), QStringLiteral("NOK/m²")),
                 housing_pct_column(QStringLiteral("qq"), QStringLiteral("%Q/Q")),
                 housing_int_column(QStringLiteral("sales"), QStringLiteral("Sales"))}}},
              {{QStringLiteral("activity"), QStringLiteral("Transfer activity"),
                {housing_text_column(name, QStringLiteral("Series")), housing_figure_column(QStringLiteral("value"), QStringLiteral("Latest")),
                 housing_pct_column(yy, QStringLiteral("%Y/Y"))}},
               {QStringLiteral("context"), QStringLiteral("Long context"),
                {housing_text_column(name, QStringLiteral("Series")), housing_figure_column(QStringLiteral("value"), QStringLiteral("Latest")),
                 housing_text_column(QStringLiteral("note"), QStringLiteral("As of"))}}}};
    r.footnote = FOOTNOTE;
    return r;
}

BoardRow rail_row(std::initializer_list<std::pair<QString, QVariant>> cells) { return BoardRow(cells); }

}  // namespace

NhpPanel::NhpPanel(ApiClient& api, QWidget* parent) : HousingBoard(this, api, nhp_recipe(), parent) {}

// Runs the same calculation as the zone board and keeps only the twelve-month move, so rail and
// board changes follow one rule. Gives none when the history is missing, empty or does not yield
// that move.
std::optional<double> NhpPanel::seasonal_yy(const QString& key) const
{
    const HousingPoints* points = levels(key);
    if (!points || points->empty()) return std::nullopt;
    return to_float(housing_moves(*points, recipe().moves, QLatin1Char('Q')).value(QStringLiteral("yy")));
}

QList<BoardEntries> NhpPanel::rail_rows(const QHash<QString, QVariantMap>&) const
{
    const QString name = QStringLiteral("name");
    const QString yy = QStringLiteral("yy");
    BoardEntries types;
    for (const auto& [key, label] : TYPES) {
        const HousingPoints* points = levels(key);
        // Prefers the end of the history, so that the index and the change beside it rest on the
        // same data. The latest store steps in when there is no history; the index then still
        // shows, but the change does not.
        const std::optional<double> idx = points && !points->empty() ? std::optional<double>(points->back().second) : latest_value(key);
        types << rail_row({{name, label}, {QStringLiteral("idx"), housing_cell(idx)}, {yy, housing_cell(seasonal_yy(key))}});
    }
    BoardEntries rents;
    for (const auto& [key, label] : RENTS)
        rents << rail_row({{name, label}, {QStringLiteral("rent"), housing_cell(latest_value(key))}, {yy, housing_cell(latest_change_pct(key))}});
    // Price and sales are looked up separately, so a region lacking one of them still shows the
    // other.
    BoardEntries sqm;
    for (const SqmRow& row : SQM)
        sqm << rail_row({{name, row.label},
                         {QStringLiteral("sqm"), housing_cell(latest_value(row.price))},
                         {QStringLiteral("qq"), housing_cell(latest_change_pct(row.price))},
                         {QStringLiteral("sales"), housing_cell(latest_value(row.sales))}});
    BoardEntries activity;
    // Values come from the latest store and changes from the history, so either can be empty while
    // the other is filled. The amounts are turned into text here because the table shares its
    // column with the averages, which carry a unit.
    for (const auto& [key, label] : COUNTS) {
        const std::optional<double> v = latest_value(key);
        activity << rail_row({{name, label}, {QStringLiteral("value"), v ? QVariant(fmt_int(*v)) : QVariant()}, {yy, housing_cell(seasonal_yy(key))}});
    }
    // The suffix states the stored unit, thousands of NOK, and the number is not converted: 4,500
    // reads as 4,500 kNOK.
    for (const auto& [key, label] : AVERAGES) {
        const std::optional<double> v = latest_value(key);
        activity << rail_row({{name, label}, {QStringLiteral("value"), v ? QVariant(fmt_int(*v) + QStringLiteral(" kNOK")) : QVariant()}, {yy, QVariant()}});
    }
    BoardEntries context;
    // Appends straight to context, so the order of the calls below is the order of the rows. The
    // last argument chooses whole numbers for amounts and counts, or price format for index
    // levels.
    const auto context_row = [&](const QString& label, const QString& key, bool as_int) {
        const auto it = latest().constFind(key);
        // An absent key and a key stored without a value are treated alike: the row stays, with an
        // empty value and the missing-text mark.
        const std::optional<double> v = it == latest().constEnd() ? std::nullopt : it->value;
        QVariant value;
        QString note = MISSING_TEXT;
        if (v) {
            value = as_int ? fmt_int(*v) : fmt_price(*v);
            // This table mixes frequencies, so the label depends on the reading. Quarterly ones
            // get a quarter label, and the rest are cut to the first four characters of the date,
            // which turns 2023-01-01 into 2023.
            note = it->frequency == QLatin1String("Q") ? housing_quarter_label(it->date) : it->date.left(4);
            if (note.isEmpty()) note = MISSING_TEXT;
        }
        context << rail_row({{name, label}, {QStringLiteral("value"), value}, {QStringLiteral("note"), note}});
    };
    context_row(QStringLiteral("BIS nominal (2010=100)"), QStringLiteral("NO.HP.BIS"), false);
    {
        // Handled apart from context_row because it shows a yearly change worked out from history
        // instead of the latest level. A history too short for that change leaves the value empty
        // but still gives its date as the note.
        const HousingPoints* points = levels(BIS_REAL);
        QVariant value;
        QString note = MISSING_TEXT;
        if (points && !points->empty()) {
            const QVariantMap moves = housing_moves(*points, recipe().moves, QLatin1Char('Q'));
            if (const std::optional<double> v = to_float(moves.value(yy))) value = fmt_signed_pct_direct(*v);
            note = moves.value(QStringLiteral("date")).toString();
        }
        context << rail_row({{name, QStringLiteral("BIS real %y/y")}, {QStringLiteral("value"), value}, {QStringLiteral("note"), note}});
    }
    context_row(QStringLiteral("EU-comparable HPI"), QStringLiteral("NO.HP.EU"), false);
    context_row(QStringLiteral("Commercial rents"), QStringLiteral("NO.RENT.COMM"), false);
    context_row(QStringLiteral("Office rents"), QStringLiteral("NO.RENT.OFFICE"), false);
    context_row(QStringLiteral("New detached NOK/m²"), QStringLiteral("NO.SQM.NEWDET"), true);
    context_row(QStringLiteral("Dwelling stock"), QStringLiteral("NO.DWELLINGS"), true);
    // The order must match the tables declared in the recipe, counted across its groups.
    return {types, rents, sqm, activity, context};
}

// Takes the national figures and the zone comparison from the board rows, so they agree with the
// table, and the remaining items from the latest store or a history.
StatItems NhpPanel::ribbon_items(const QHash<QString, QVariantMap>& board) const
{
    const QVariantMap national = board.value(NATIONAL);
    QString as_of = national.value(QStringLiteral("date")).toString();
    // If the board row has no date yet, the latest reading supplies the quarter, and the
    // missing-text mark appears only when that is empty as well.
    if (as_of.isEmpty()) as_of = latest_date(NATIONAL).isEmpty() ? MISSING_TEXT : housing_quarter_label(latest_date(NATIONAL));
    // The quarterly move comes from the separate seasonally adjusted series; the board's own
    // quarterly column is unadjusted and would mostly show the season. The yearly change is free
    // of that problem and is read from the board.
    StatItems items{{QStringLiteral("as of"), as_of},
                    {QStringLiteral("national"), fmt_price(national.value(QStringLiteral("idx")))},
                    housing_pct_item(QStringLiteral("%q/q SA"), latest_change_pct(SA)),
                    housing_pct_item(QStringLiteral("%y/y"), to_float(national.value(QStringLiteral("yy"))))};
    // Best and worst by %Y/Y among the zones below the national row; a tie goes to the zone
    // listed first.
    std::optional<std::pair<QString, double>> best, worst;
    // City zones and regions compete together, while the national row is skipped because it is an
    // average of them, not a rival. The first zone with a figure sets both ends: 4.1, then -0.5,
    // then 6.3 leaves 6.3 as best and -0.5 as worst. A zone without a yearly change is passed
    // over, and if just one has a figure it is named as both.
    for (const HousingSection& section : recipe().sections)
        for (const HousingRow& row : section.rows) {
            if (row.key == NATIONAL) continue;
            const std::optional<double> yy = to_float(board.value(row.key).value(QStringLiteral("yy")));
            if (!yy) continue;
            if (!best || *yy > best->second) best = std::make_pair(row.label, *yy);
            if (!worst || *yy < worst->second) worst = std::make_pair(row.label, *yy);
        }
    // Without a single comparable zone the item shows the missing-text mark and takes no colour;
    // otherwise the sign of the change sets the colour.
    const auto zone_item = [](const QString& label, const std::optional<std::pair<QString, double>>& z) {
        if (!z) return StatItem{label, MISSING_TEXT};
        return StatItem{label, z->first + QLatin1Char(' ') + fmt_signed_pct_direct(z->second), sign_colour(z->second)};
    };
    items << zone_item(QStringLiteral("best zone y/y"), best) << zone_item(QStringLiteral("worst zone y/y"), worst);
    const std::optional<double> oslo = latest_value(OSLO_FLATS);
    items << StatItem{QStringLiteral("Oslo flats"), oslo ? fmt_int(*oslo) + QStringLiteral(" NOK/m²") : MISSING_TEXT};
    items << housing_pct_item(QStringLiteral("rent CPI y/y"), yoy_value(RENT_CPI));
    // Computed by the same call as the transfers row in the activity table, so the two figures
    // cannot differ.
    items << housing_pct_item(QStringLiteral("transfers y/y"), seasonal_yy(TRANSFERS));
    return items;
}

}  // namespace functions::macro
