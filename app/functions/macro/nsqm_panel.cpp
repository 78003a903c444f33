/*
 * Sets used and new dwelling prices side by side, together with one line that is not stored
 * anywhere but computed from two indices. A static table drives the recipe, the request lists and
 * the pairing of price rows with sales counts, so a row is added in one place. The computed ratio
 * goes through a single function for both its board row and its chart line, which keeps the two in
 * step. Board rows are made first, and the ribbon then reads them back by series key, falling back
 * to stored values for its date.
 */
#include "functions/macro/nsqm_panel.h"

#include <cmath>

#include "core/formatters.h"

namespace functions::macro {
namespace {

const QString FOOTNOTE = QStringLiteral(
    "section bands carry each group's average Δår · Δkv is the calendar three-month move on every row — annual rows "
    "honestly show none — Δår the twelve-month move, %3Y cumulative; the Per column names each row's period · used "
    "NOK/m² (SSB 14310) is per BRA-i (NS 3940:2023) from its 2025K1 start — predecessors were P-ROM-based and the levels "
    "are non-comparable, so no earlier history exists · Salg on used rows counts ALL dwelling types per region (the "
    "published pairing); on new rows it is the calc-basis detached count — samples are THIN (Stavanger 2023: 11 sales), "
    "read Salg before trusting a year · new-detached levels EXCLUDE the plot, used levels include it — never difference "
    "the two · the premium drift is an index ratio (11386-05 over 07221-03, both 2015=100, base-clean) at common "
    "quarters: movement since 2015, never the level premium — NBBL measured 30–50% in the big cities (2025) · new-flat "
    "NOK/m² levels exist free only in the NBBL/SØA quarterly PDF — a recorded gap (§4.6), its anchors on the rail · no "
    "free samlet NOK/m² exists anywhere — the samlet read stays index-only · every figure is stored catalog data, zero "
    "provider quota · double-click a board row to open the series in ECWB");

// A made-up key that stands for the new/used ratio. It names no stored series, so it must stay out
// of the request lists; make_board_row recognises it and computes the row instead.
const QString PREMIUM = QStringLiteral("computed:premium");
// These three must be spelt exactly as in the table below, because the ribbon uses them to find
// finished board rows.
const QString NEW_FLAT = QStringLiteral("NO.HP.NEW.FLAT");
const QString USED_FLAT = QStringLiteral("NO.HP.IDX.FLAT");
const QString FLAT = QStringLiteral("NO.SQM.FLAT");
const QString RATIO_MODE = QStringLiteral("ratio");
// The order is tied to the labels list in rail_rows, which is matched to it by position.
const QStringList RAIL_KEYS = {QStringLiteral("NO.HP.EU"), QStringLiteral("NO.HP.IDX"), QStringLiteral("NO.HP.NEW")};

// A null sales pointer means that the row has no sales count. The pointers refer to string
// literals, which live as long as the program, so copying a Line is cheap and leaves nothing to
// free.
struct Line {
    const char* key;
    const char* label;
    char cadence;
    const char* sales;
};

// Section and row order here is the order on the board. Detached and row houses carry no sales key
// because the used-dwelling count covers all types in a region and is shown once, on the flats
// row.
const QList<std::pair<const char*, QList<Line>>> TABLE = {
    {"USED — NOK/m² PER BRA-i (2025K1→)",
     {{"NO.SQM.FLAT", "Norway — flats", 'Q', "NO.SQM.SALES"},
      {"NO.SQM.DET", "Norway — detached", 'Q', nullptr},
      {"NO.SQM.ROW", "Norway — row houses", 'Q', nullptr},
      {"NO.SQM.OSLO.FLAT", "Oslo — flats", 'Q', "NO.SQM.OSLO.SALES"},
      {"NO.SQM.BERGEN.FLAT", "Bergen — flats", 'Q', "NO.SQM.BERGEN.SALES"},
      {"NO.SQM.TRONDHEIM.FLAT", "Trondheim — flats", 'Q', "NO.SQM.TRONDHEIM.SALES"},
      {"NO.SQM.STAVANGER.FLAT", "Stavanger — flats", 'Q', "NO.SQM.STAVANGER.SALES"}}},
    {"NEW DETACHED — NOK/m² EXCL. PLOT (ANNUAL)",
     {{"NO.SQM.NEWDET", "Norway", 'A', "NO.SQM.NEWDET.SALES"},
      {"NO.SQM.NEWDET.OSLO", "Oslo", 'A', "NO.SQM.NEWDET.OSLO.SALES"},
      {"NO.SQM.NEWDET.BERGEN", "Bergen", 'A', "NO.SQM.NEWDET.BERGEN.SALES"},
      {"NO.SQM.NEWDET.TRONDHEIM", "Trondheim", 'A', "NO.SQM.NEWDET.TRONDHEIM.SALES"},
      {"NO.SQM.NEWDET.STAVANGER", "Stavanger", 'A', "NO.SQM.NEWDET.STAVANGER.SALES"}}},
    {"NEW VS USED — FLATS & EU-DEF (2015=100)",
     {{"NO.HP.NEW.FLAT", "New flats index (2011K1→)", 'Q', nullptr},
      {"NO.HP.IDX.FLAT", "Used flats index", 'Q', nullptr},
      {"computed:premium", "Premium drift (new/used)", 'Q', nullptr},
      {"NO.HP.EU.NEW", "EU-def new (2010K1→)", 'Q', nullptr},
      {"NO.HP.EU.EXST", "EU-def existing", 'Q', nullptr}}}};

// Maps a price key to its sales key for the rows that have one: five used and five new, so ten
// entries. Rows with a null pointer are left out, and a failed lookup therefore means that there
// is no count to show.
QHash<QString, QString> sales_keys()
{
    QHash<QString, QString> out;
    for (const auto& [title, lines] : TABLE)
        for (const Line& l : lines)
            if (l.sales) out.insert(QString::fromLatin1(l.key), QString::fromLatin1(l.sales));
    return out;
}

// The empty first name means no one-step column. The quarterly change is a distance of three
// calendar months instead, so an annual series, with points twelve months apart, finds no partner
// and shows none. The recipe and the premium row share this constant, so their columns cannot
// drift apart.
const HousingMoves MOVES = {QString(), {{QStringLiteral("qk"), 3}, {QStringLiteral("yy"), 12}, {QStringLiteral("y3"), 36}}};

// Board and index rail share this formatter, since one column holds both index numbers near 100
// and prices in the tens of thousands.
ColumnSpec value_column(const QString& key, const QString& title)
{
    return ColumnSpec{.key = key, .title = title, .align = QStringLiteral("right"),
                      .formatter = [](const QVariant& v) { return housing_fmt_value(v); }};
}

// Sets only label, series and note. Modes and partners start empty, and the rebasing flag keeps
// its default; a preset that needs more is changed after the list is built.
HousingOverlay preset(const char* label, const QList<std::pair<const char*, const char*>>& series, const char* note)
{
    HousingOverlay o;
    o.label = QString::fromUtf8(label);
    for (const auto& [key, legend] : series) o.series << std::pair{QString::fromLatin1(key), QString::fromUtf8(legend)};
    o.note = QString::fromUtf8(note);
    return o;
}

// One pass over the table fills the sections and collects the keys to request, so the request
// lists below can only be set once the loop is done.
HousingRecipe nsqm_recipe()
{
    HousingRecipe r;
    r.title = QStringLiteral("NSQM — Norway Price per m² (Used vs New)");
    QStringList board;
    QStringList sales;
    for (const auto& [title, lines] : TABLE) {
        HousingSection section{QString::fromUtf8(title), {}};
        for (const Line& l : lines) {
            const QString key = QString::fromLatin1(l.key);
            const bool computed = key == PREMIUM;
            section.rows << HousingRow{key, QString::fromUtf8(l.label), QLatin1Char(l.cadence), computed};
            // The premium row is drawn but not requested. Of the 17 rows, 16 end up in this list.
            if (!computed) board << key;
            if (l.sales) sales << QString::fromLatin1(l.sales);
        }
        r.sections << section;
    }
    r.columns = {housing_text_column(QStringLiteral("name"), QStringLiteral("Series")),
                 value_column(QStringLiteral("idx"), QStringLiteral("Value")),
                 housing_pct_column(QStringLiteral("qk"), QStringLiteral("Δkv")),
                 housing_pct_column(QStringLiteral("yy"), QStringLiteral("Δår")),
                 housing_pct_column(QStringLiteral("y3"), QStringLiteral("%3Y")),
                 housing_int_column(QStringLiteral("sales"), QStringLiteral("Salg")),
                 housing_spark_column(),
                 housing_text_column(QStringLiteral("date"), QStringLiteral("Per"))};
    r.moves = MOVES;
    // Sales counts and rail indices are shown as latest figures on the board and rail. That makes
    // 10 + 3 = 13 keys here, and 16 + 10 + 3 = 29 in the full request on the next line.
    r.latest_only_keys = sales + RAIL_KEYS;
    r.latest_request_keys = board + sales + RAIL_KEYS;
    r.overlays = {
        preset("New vs used — flats (2015=100)", {{"NO.HP.NEW.FLAT", "New flats"}, {"NO.HP.IDX.FLAT", "Used flats"}},
               "same base (2015=100), native levels — the new-flats index trails the used one by about a quarter at source"),
        preset("Premium drift — (new/used) × 100", {{"NO.HP.NEW.FLAT", "Premium drift"}},
               "index ratio at common quarters, base-clean (both 2015=100): movement since 2015, NOT the level premium — "
               "NBBL measured 30–50% in the big cities (2025)"),
        preset("EU-def: new vs existing vs total (I15_Q)", {{"NO.HP.EU.NEW", "New"}, {"NO.HP.EU.EXST", "Existing"}, {"NO.HP.EU", "Total"}},
               "eurostat definition, whole market — the purchase splits publish from 2010K1"),
        preset("Cities — used flats NOK/m² (2025K1→)",
               {{"NO.SQM.FLAT", "Norway"}, {"NO.SQM.OSLO.FLAT", "Oslo"}, {"NO.SQM.BERGEN.FLAT", "Bergen"},
                {"NO.SQM.TRONDHEIM.FLAT", "Trondheim"}, {"NO.SQM.STAVANGER.FLAT", "Stavanger"}},
               "SSB 14310 per BRA-i — no earlier history exists anywhere; the family compounds from 2025K1"),
        preset("Cities — new detached NOK/m² (annual)",
               {{"NO.SQM.NEWDET", "Norway"}, {"NO.SQM.NEWDET.OSLO", "Oslo"}, {"NO.SQM.NEWDET.BERGEN", "Bergen"},
                {"NO.SQM.NEWDET.TRONDHEIM", "Trondheim"}, {"NO.SQM.NEWDET.STAVANGER", "Stavanger"}},
               "SSB 13500 excl. plot — thin yearly samples per city: read the Salg column before trusting a year"),
        preset("New vs used — whole market (2015=100)", {{"NO.HP.NEW", "New, all types"}, {"NO.HP.IDX", "Used, all types"}},
               "the samlet read is index-only — no free combined NOK/m² level exists anywhere")};
    // Index 1 is the premium preset, so inserting or moving a preset above it means changing these
    // two lines. Modes and partners run parallel to the series list: its only series is the
    // numerator, and the partner names the denominator.
    r.overlays[1].modes = {RATIO_MODE};
    r.overlays[1].partners = {USED_FLAT};
    r.chart_title = QStringLiteral("New vs used — chart");
    // The anchors use a figure column because their cells arrive as finished text such as "≈
    // 92,000". As on the board, cells are found by column key, and the two blocks must keep the
    // order that rail_rows returns.
    r.rail = {{{QStringLiteral("anchors"), QStringLiteral("NBBL/SØA anchors — recorded gap (§4.6)"),
                {housing_text_column(QStringLiteral("name"), QStringLiteral("Series")),
                 housing_figure_column(QStringLiteral("value"), QStringLiteral("NOK/m²")),
                 housing_text_column(QStringLiteral("date"), QStringLiteral("Vintage"))}}},
              {{QStringLiteral("samlet"), QStringLiteral("Samlet — index only (no free level)"),
                {housing_text_column(QStringLiteral("name"), QStringLiteral("Series")),
                 value_column(QStringLiteral("value"), QStringLiteral("Index")),
                 housing_pct_column(QStringLiteral("qk"), QStringLiteral("%Δkv")),
                 housing_text_column(QStringLiteral("date"), QStringLiteral("As of"))}}}};
    r.footnote = FOOTNOTE;
    return r;
}

}  // namespace

// Size alone decides the format, as no unit is passed in: 104.5 gets two decimals as an index,
// while 92000 gets none as a price. The absolute value is used so that a negative number follows
// the same rule.
QString housing_fmt_value(const QVariant& value)
{
    const std::optional<double> v = to_float(value);
    if (!v) return MISSING_TEXT;
    return std::fabs(*v) >= 1000 ? fmt_number(*v, 0, true) : fmt_number(*v, 2, false);
}

// Divides month by month and scales to 100: 120 over 96 gives 125. Points keep the numerator's
// dates and order. A month that the denominator lacks, or where it is zero, is dropped rather than
// filled, so the result may be shorter than either input or empty.
HousingPoints housing_ratio_series(const HousingPoints& numerator, const HousingPoints& denominator)
{
    // Matching by month number lets two series pair up even if they stamp the same period with
    // different days.
    const QHash<int, double> index = housing_month_index(denominator);
    HousingPoints out;
    for (const auto& [d, v] : numerator)
        if (const auto it = index.constFind(housing_month_number(d)); it != index.constEnd() && *it != 0)
            out.emplace_back(d, v / *it * 100.0);
    return out;
}

NsqmPanel::NsqmPanel(ApiClient& api, QWidget* parent) : HousingBoard(this, api, nsqm_recipe(), parent) {}

// The pointers are null when the base holds no history for a key. Both that case and an empty
// history give an empty result, so callers have one condition to test. Nothing is cached, so each
// call reflects the histories held at that moment.
HousingPoints NsqmPanel::premium_points() const
{
    const HousingPoints* num = levels(NEW_FLAT);
    const HousingPoints* den = levels(USED_FLAT);
    if (!num || !den || num->empty() || den->empty()) return {};
    return housing_ratio_series(*num, *den);
}

QVariantMap NsqmPanel::make_board_row(const HousingRow& row) const
{
    if (row.key == PREMIUM) {
        // The ratio gets the same columns as a stored row by running through the same moves. The
        // cadence is given by hand and must match the one in the table. The label is added
        // afterwards because the moves are given only points and know no name.
        QVariantMap out = housing_moves(premium_points(), MOVES, QLatin1Char('Q'));
        out.insert(QStringLiteral("name"), row.label);
        return out;
    }
    QVariantMap out = board_row(row);
    // Built on the first call and then shared by all panels; the table is constant, so the map
    // cannot go stale.
    static const QHash<QString, QString> sales = sales_keys();
    // Rows without a sales key get no "sales" entry at all, which differs from a row whose count
    // is known but has no value yet.
    if (const auto it = sales.constFind(row.key); it != sales.constEnd())
        out.insert(QStringLiteral("sales"), housing_cell(latest_value(*it)));
    return out;
}

std::optional<HousingPoints> NsqmPanel::overlay_line(const HousingOverlay& overlay, qsizetype at) const
{
    // For presets without modes, value() returns an empty string instead of failing, so they take
    // the ordinary path below. An empty ratio is reported as no line, since it can simply mean
    // that one of the two histories is not there yet.
    if (overlay.modes.value(at) == RATIO_MODE) {
        HousingPoints ratio = premium_points();
        if (ratio.empty()) return std::nullopt;
        return ratio;
    }
    // A history that arrived without points is not drawn, and does not hold the chart back.
    const HousingPoints* p = levels(overlay.series.value(at).first);
    // Null means that no history is held and gives nullopt; an empty history passes through as an
    // empty line.
    if (!p) return std::nullopt;
    return *p;
}

// The first block mixes two fixed texts with one live row, so only the third anchor moves with the
// data. The board argument is unused because these figures come from the base's lookups.
QList<BoardEntries> NsqmPanel::rail_rows(const QHash<QString, QVariantMap>&) const
{
    const QString name = QStringLiteral("name");
    const QString value = QStringLiteral("value");
    const QString date = QStringLiteral("date");
    const QString vintage = QStringLiteral("2025 · PDF");
    BoardEntries anchors;
    anchors << BoardRow({{name, QStringLiteral("Norway new flats, median")}, {value, QStringLiteral("≈ 92,000")}, {date, vintage}})
            << BoardRow({{name, QStringLiteral("Stavanger/Sandnes new")}, {value, QStringLiteral("≈ 80,000")}, {date, vintage}});
    const QString stavanger = QStringLiteral("NO.SQM.STAVANGER.FLAT");
    const std::optional<double> live = latest_value(stavanger);
    // Value and date hang on the same test, so a quarter is never shown beside a missing price.
    anchors << BoardRow({{name, QStringLiteral("Stavanger used flats (live)")},
                         {value, live ? fmt_int(*live) : MISSING_TEXT},
                         {date, live ? housing_quarter_label(latest_date(stavanger)) : MISSING_TEXT}});
    BoardEntries samlet;
    const QStringList labels = {QStringLiteral("EU-def total (2015=100)"), QStringLiteral("SSB used, all types"),
                                QStringLiteral("SSB new, all types")};
    // Keys and labels are walked with one index, so both lists need the same length and order; the
    // loop is bounded by the keys, and a key without a label would read past the end of labels.
    for (qsizetype i = 0; i < RAIL_KEYS.size(); ++i) {
        const std::optional<double> v = latest_value(RAIL_KEYS[i]);
        samlet << BoardRow({{name, labels[i]},
                            {value, housing_cell(v)},
                            {QStringLiteral("qk"), housing_cell(latest_change_pct(RAIL_KEYS[i]))},
                            {date, v ? housing_quarter_label(latest_date(RAIL_KEYS[i])) : MISSING_TEXT}});
    }
    return {anchors, samlet};
}

// Yearly changes and the premium come from finished board rows, which keeps the ribbon equal to
// the table, while the two price levels are looked up directly.
StatItems NsqmPanel::ribbon_items(const QHash<QString, QVariantMap>& board) const
{
    const auto yy_of = [&board](const QString& key) { return to_float(board.value(key).value(QStringLiteral("yy"))); };
    QString as_of = board.value(FLAT).value(QStringLiteral("date")).toString();
    // Used when the flats row has no date yet. The quarter shown belongs to the national
    // used-flats series and does not date the annual new-detached figure further along the ribbon.
    if (as_of.isEmpty()) as_of = latest_date(FLAT).isEmpty() ? MISSING_TEXT : housing_quarter_label(latest_date(FLAT));
    const auto level = [this](const char* key) {
        const std::optional<double> v = latest_value(QString::fromLatin1(key));
        return v ? fmt_int(*v) + QStringLiteral(" NOK/m²") : MISSING_TEXT;
    };
    // Without a premium row this map is empty, and both reads below yield an invalid QVariant; the
    // item stays on the ribbon all the same.
    const QVariantMap premium = board.value(PREMIUM);
    return {{QStringLiteral("as of"), as_of},
            {QStringLiteral("Oslo used"), level("NO.SQM.OSLO.FLAT")},
            housing_pct_item(QStringLiteral("used flats år"), yy_of(FLAT)),
            housing_pct_item(QStringLiteral("new flats idx år"), yy_of(NEW_FLAT)),
            {QStringLiteral("premium drift"), housing_fmt_value(premium.value(QStringLiteral("idx")))},
            housing_pct_item(QStringLiteral("drift år"), to_float(premium.value(QStringLiteral("yy")))),
            {QStringLiteral("new detached"), level("NO.SQM.NEWDET")},
            housing_pct_item(QStringLiteral("EU new år"), yy_of(QStringLiteral("NO.HP.EU.NEW")))};
}

}  // namespace functions::macro
