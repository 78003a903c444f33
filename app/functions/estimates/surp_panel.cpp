/*
 * Shows one earnings season as a scorecard: a weekly chart, market and sector tables, a rail of
 * trend and surprise tables, and key-value blocks. Loading takes two steps: refresh fetches the
 * index of seasons and scopes, accept_index fills the two combos from it, and request_season
 * fetches the scorecard for the chosen pair. accept_season stores that card in payload_, from
 * which the free surp_ functions build rows, ribbon, status and footnote. A failed scorecard
 * request resets payload_ and empties the tables. Column specs and row builders must agree on
 * their string keys, which join a value to its column.
 */
#include "functions/estimates/surp_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "core/api_client.h"
#include "shell/command/command.h"
#include "core/palette.h"
#include "widgets/status_placement.h"
#include "widgets/in_place.h"
#include "widgets/export.h"
#include "core/formatters.h"
#include "widgets/multi_line_chart.h"
#include "widgets/rail_scroll.h"
#include "widgets/table_view.h"

namespace functions::estimates {
namespace {

const QString SEP = QStringLiteral(" · ");
const QString RIGHT = QStringLiteral("right");
const QString ALL = QStringLiteral("ALL");
const QString FILLING = QStringLiteral("filling");

// A missing figure becomes an invalid QVariant rather than 0, so the formatters and colour hooks
// can tell no value from a real zero.
QVariant opt(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }
QString whole(const QVariant& raw) { return fmt_int(raw); }
QString share(const QVariant& raw) { return fmt_pct_direct(raw, 1); }
QString surprise(const QVariant& raw) { return fmt_signed_pct_direct(raw, 2); }
QString eps(const QVariant& raw) { return fmt_number(raw, 2, false); }
QVariant muted(const QVariant&) { return MUTED; }
// The table hooks pass MUTED as the colour of a missing value, while the ribbon and the season
// block pass WHITE to the same colour functions.
QVariant beat_hook(const QVariant& raw) { return beat_share_colour(to_float(raw), MUTED); }
QVariant surprise_hook(const QVariant& raw) { return surprise_colour(to_float(raw), MUTED); }
QVariant coverage_hook(const QVariant& raw) { return coverage_colour(to_float(raw)); }

// The key has to equal one that a row builder below sets, such as beat_pct in surp_group_rows; a
// misspelt key still compiles but finds no value. Keys are read as Latin-1 and titles as UTF-8, so
// keep keys in plain ASCII.
ColumnSpec figure(const char* key, const char* title, CellFormatter format, ColourHook colour = {}, bool fence = false)
{
    return ColumnSpec{.key = QString::fromLatin1(key), .title = QString::fromUtf8(title), .align = RIGHT,
                      .formatter = std::move(format), .foreground = std::move(colour), .fence = fence};
}

ColumnSpecs group_columns(const QString& first, bool market)
{
    ColumnSpecs specs{ColumnSpec{QStringLiteral("label"), first},
                      figure("reports", "Reports", whole),
                      figure("scored", "Scored", whole, muted),
                      figure("scored_pct", "Scored %", share, coverage_hook, true),
                      figure("beat", "Beat", whole),
                      figure("miss", "Miss", whole),
                      figure("met", "Met", whole, muted),
                      figure("beat_pct", "Beat %", share, beat_hook, true),
                      figure("median_surprise", "Median surp", surprise, surprise_hook),
                      figure("p25_surprise", "p25", surprise, muted),
                      figure("p75_surprise", "p75", surprise, muted),
                      figure("mean_surprise", "Mean", surprise, muted)};
    if (market) specs.push_back(figure("classified_pct", "Classified", share, coverage_hook));
    return specs;
}

ColumnSpecs trend_columns()
{
    return {ColumnSpec{QStringLiteral("label"), QStringLiteral("Season")}, figure("scored", "Scored", whole, muted),
            figure("beat_pct", "Beat %", share, beat_hook), figure("median_surprise", "Median", surprise, surprise_hook)};
}

ColumnSpecs rail_columns()
{
    return {ColumnSpec{QStringLiteral("name"), QStringLiteral("Name")}, figure("eps_estimate", "Est", eps, muted),
            figure("eps_actual", "Act", eps), figure("surprise_pct", "Surprise", surprise, surprise_hook)};
}

QString count_text(const std::optional<double>& v) { return fmt_int(v); }
// Counts arrive as optional doubles. This rounds to the nearest whole number and turns a missing
// count into 0, so use it only where the two may be treated alike, as surp_status does.
qint64 whole_or_zero(const std::optional<double>& v) { return v ? qint64(std::llround(*v)) : 0; }
QString or_dash(const QString& text) { return text.isEmpty() ? MISSING_TEXT : text; }
// Each end falls back to the dash on its own, so a half-known range still shows the date it has.
QString period(const SeasonScorecard& c)
{
    return QStringLiteral("%1 \u2192 %2").arg(or_dash(c.period_end_from), or_dash(c.period_end_to));
}
QString status_colour(const SeasonScorecard& c) { return c.status == FILLING ? AMBER_DIM : WHITE; }

QComboBox* combo(int min_width)
{
    auto* box = new QComboBox;
    box->setMinimumWidth(min_width);
    // The entries arrive only after the index has loaded, so the box has to follow its contents
    // each time and not just when it is first shown.
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

// Refills a combo without signals and selects the first candidate that is an entry.
void refill(QComboBox* box, const QStringList& entries, const QStringList& candidates)
{
    // Clearing and filling change the current text, and each change would otherwise start a
    // scorecard request through the connections made in the constructor.
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(entries);
    // The candidates stand in order of preference. When none of them is an entry, the box stays on
    // the first one, which Qt selects by itself when items are added to an empty combo.
    for (const QString& c : candidates)
        if (!c.isEmpty() && entries.contains(c)) {
            box->setCurrentText(c);
            return;
        }
}

}  // namespace

// The caller chooses the colour for a missing share, because tables and text blocks differ there.
// A share exactly equal to EVEN counts as neither good nor bad and stays white.
QString beat_share_colour(const std::optional<double>& v, const QString& missing)
{
    if (!v) return missing;
    return *v > EVEN ? UP_GREEN : *v < EVEN ? DOWN_RED : WHITE;
}

QString surprise_colour(const std::optional<double>& v, const QString& missing)
{
    if (!v) return missing;
    return *v > 0 ? UP_GREEN : *v < 0 ? DOWN_RED : WHITE;
}

QString coverage_colour(const std::optional<double>& v)
{
    if (!v) return MUTED;
    // The limit itself passes: 90.0 is white, 89.9 is dim amber.
    return *v >= 90.0 ? WHITE : AMBER_DIM;
}

// Both group boards use this builder, so a sector row carries classified_pct as well, although
// only the market columns have a place for it. Rows keep the order of the payload.
BoardEntries surp_group_rows(const QList<SeasonGroupRow>& rows)
{
    BoardEntries out;
    for (const SeasonGroupRow& g : rows)
        out.push_back(BoardRow{{QStringLiteral("label"), g.label},
                               {QStringLiteral("reports"), opt(g.reports)},
                               {QStringLiteral("scored"), opt(g.scored)},
                               {QStringLiteral("scored_pct"), opt(g.scored_pct)},
                               {QStringLiteral("beat"), opt(g.beat)},
                               {QStringLiteral("miss"), opt(g.miss)},
                               {QStringLiteral("met"), opt(g.met)},
                               {QStringLiteral("beat_pct"), opt(g.beat_pct)},
                               {QStringLiteral("median_surprise"), opt(g.median_surprise)},
                               {QStringLiteral("p25_surprise"), opt(g.p25_surprise)},
                               {QStringLiteral("p75_surprise"), opt(g.p75_surprise)},
                               {QStringLiteral("mean_surprise"), opt(g.mean_surprise)},
                               {QStringLiteral("classified_pct"), opt(g.classified_pct)}});
    return out;
}

BoardEntries surp_trend_rows(const SeasonScorecard& card)
{
    BoardEntries out;
    // Walks the trend backwards, so the last season in the payload becomes the top row: 2024Q3,
    // 2024Q4, 2025Q1 shows 2025Q1 first.
    for (auto it = card.trend.crbegin(); it != card.trend.crend(); ++it)
        out.push_back(BoardRow{{QStringLiteral("label"), it->label},
                               {QStringLiteral("scored"), opt(it->scored)},
                               {QStringLiteral("beat_pct"), opt(it->beat_pct)},
                               {QStringLiteral("median_surprise"), opt(it->median_surprise)}});
    return out;
}

BoardEntries surp_rail_rows(const QList<SurpriseRow>& rows)
{
    BoardEntries out;
    for (const SurpriseRow& r : rows) {
        BoardRow row{{QStringLiteral("name"), QStringLiteral("%1:%2").arg(r.ticker, r.exchange)},
                     {QStringLiteral("eps_estimate"), opt(r.eps_estimate)},
                     {QStringLiteral("eps_actual"), opt(r.eps_actual)},
                     {QStringLiteral("surprise_pct"), opt(r.surprise_pct)}};
        // The command opens ERN for this listing and belongs to the row, not to a visible column.
        // When none can be formed, the row is still shown, just without that key.
        if (const auto command = format_command(r.ticker, r.exchange, QStringLiteral("ERN")))
            row.set(QStringLiteral("command"), *command);
        out.push_back(row);
    }
    return out;
}

KvEntries surp_season_block(const SeasonScorecard& c)
{
    return {{QStringLiteral("Season"), or_dash(c.key), WHITE},
            {QStringLiteral("Period ends"), period(c), WHITE},
            {QStringLiteral("Status"), or_dash(c.status), status_colour(c)},
            {QStringLiteral("Reports"), count_text(c.reports), WHITE},
            {QStringLiteral("Scored"), count_text(c.scored), WHITE},
            {QStringLiteral("Beat"), fmt_pct_direct(c.beat_pct, 1), beat_share_colour(c.beat_pct, WHITE)}};
}

KvEntries surp_coverage_block(const SeasonScorecard& c)
{
    // A missing count is shown as 0 here, and any other value turns the entry red, since a report
    // dated in the future deserves a look.
    const qint64 future = whole_or_zero(c.future_dated);
    return {{QStringLiteral("Securities"), count_text(c.securities), WHITE},
            {QStringLiteral("Markets"), count_text(c.exchanges), WHITE},
            {QStringLiteral("No estimate"), count_text(c.cov_no_estimate), WHITE},
            {QStringLiteral("Zero estimate"), count_text(c.cov_zero_estimate), WHITE},
            {QStringLiteral("With sector"), count_text(c.with_sector), WHITE},
            {QStringLiteral("Off the rails"), count_text(c.rail_excluded), WHITE},
            {QStringLiteral("Future-dated"), QString::number(future), future != 0 ? DOWN_RED : WHITE}};
}

// Only status, beat and median surprise have a colour that depends on the card; the other items
// stay white whatever their value, the miss share included.
StatItems surp_ribbon(const SeasonScorecard& c)
{
    return {{QStringLiteral("season"), or_dash(c.key), WHITE},
            {QStringLiteral("scope"), or_dash(c.scope), WHITE},
            {QStringLiteral("status"), or_dash(c.status), status_colour(c)},
            {QStringLiteral("reports"), count_text(c.reports), WHITE},
            {QStringLiteral("scored"), count_text(c.scored), WHITE},
            {QStringLiteral("beat"), fmt_pct_direct(c.beat_pct, 1), beat_share_colour(c.beat_pct, WHITE)},
            {QStringLiteral("miss"), fmt_pct_direct(c.miss_pct, 1), WHITE},
            {QStringLiteral("median surp"), fmt_signed_pct_direct(c.median_surprise, 2),
             surprise_colour(c.median_surprise, WHITE)},
            {QStringLiteral("markets"), count_text(c.exchanges), WHITE}};
}

// Builds the status line from pieces that appear only when they have something to say. With 500
// reports, 420 scored, 60 without an estimate and 20 with a zero one, it starts "420/500 scored ·
// 60 no est, 20 zero est".
QString surp_status(const SeasonScorecard& c)
{
    const qint64 reports = whole_or_zero(c.reports);
    // A missing report count ends up here like a real 0, so the pieces below can rely on a
    // non-zero total.
    if (reports == 0) return QStringLiteral("no reports stored for %1 on %2").arg(or_dash(c.key), or_dash(c.scope));
    QStringList pieces;
    pieces << QStringLiteral("%1/%2 scored").arg(fmt_int(double(whole_or_zero(c.scored))), fmt_int(double(reports)));
    const qint64 n = whole_or_zero(c.no_estimate), z = whole_or_zero(c.zero_estimate);
    // The two reasons for not being scored share one piece when both occur, so no separator falls
    // between them; when both are 0 the piece is left out.
    if (n != 0 && z != 0) pieces << QStringLiteral("%1 no est, %2 zero est").arg(fmt_int(double(n)), fmt_int(double(z)));
    else if (n != 0) pieces << QStringLiteral("%1 no est").arg(fmt_int(double(n)));
    else if (z != 0) pieces << QStringLiteral("%1 zero est").arg(fmt_int(double(z)));
    // The classified count appears only when it falls short of the total: 480 of 500 adds "480
    // classified", 500 of 500 adds nothing. Without any sector rows the count is skipped and the
    // lack of sectors is named instead.
    if (c.sectors.isEmpty()) pieces << QStringLiteral("no sector data");
    else if (const qint64 w = whole_or_zero(c.with_sector); w < reports)
        pieces << QStringLiteral("%1 classified").arg(fmt_int(double(w)));
    // With 12 days left the piece reads "filling, 12d"; without a known number of days it is the
    // bare word.
    if (c.status == FILLING)
        pieces << (c.days_to_settle ? QStringLiteral("filling, %1d").arg(whole_or_zero(c.days_to_settle)) : FILLING);
    pieces << period(c);
    return pieces.join(SEP);
}

// The footnote's text; surp_footnote fills its figures in from the scorecard shown.
const QString SurpPanel::FOOTNOTE = QStringLiteral(
    "one call over data the terminal already stores — no provider quota is spent when this panel loads · *the median "
    "leads and the mean is shown only beside it*: measured over %1 scored quarters of this season the largest absolute "
    "surprise on the rails runs %2, and %3 · *a "
    "zero estimate is not a consensus of zero* — %4 quarters of this season carry one, exactly the quarters the vendor "
    "itself serves no surprise for, so they count in Reports and are not scored · *beating a negative estimate is a "
    "beat*: the surprise divides by the absolute estimate, which is the vendor's own convention and the only one that "
    "does not invert the quarters whose estimate is below zero · *a season is not finished when its quarter ends* — "
    "companies have up to ~90 days to report, so a filling season's newest week is its "
    "thinnest and every count is still rising · a season is the calendar quarter containing the fiscal period end, so an "
    "off-cycle year lands in the quarter it actually ends in · sector is provider text written only by the fundamentals "
    "normalizer, so its coverage is fundamentals coverage — the Classified column is the share of the scope this board "
    "could place, and on some markets it is under a tenth · EPS amounts are each line's own filing currency and are never "
    "summed across names; every rate here is unitless · ALL counts a cross-listed company once, on its primary line · a "
    "name whose estimate would print as 0.00 stays in every rate and leaves the ranked rails, because a ratio whose "
    "denominator reads zero cannot be checked · *the surprise rails are the tail the Mean column is made of*, not a list "
    "of the season's best companies: they rank on the surprise percent, and on this season the three "
    "largest sat on estimates of %5 — read the Est column beside every one · double-click a name for "
    "its own earnings history · Ctrl+E exports the board");

// Without a card the placeholders get the missing text and a neutral phrase, so the constructor
// can show the footnote before anything has loaded and season_failed can return to that state.
QString surp_footnote(const std::optional<SeasonScorecard>& card)
{
    const auto pct = [](std::optional<double> v) { return v ? fmt_signed(*v, 1) + QLatin1Char('%') : MISSING_TEXT; };
    if (!card) return SurpPanel::FOOTNOTE.arg(MISSING_TEXT, MISSING_TEXT, QStringLiteral("no sector reads yet"),
                                              MISSING_TEXT, MISSING_TEXT);
    const SeasonScorecard& c = *card;
    // The largest absolute surprise on either rail.
    std::optional<double> widest;
    // Sizes are compared without their sign, so either rail can win: +180 among the beats and -240
    // among the misses gives 240.0%. On a tie the first one found stays.
    for (const QList<SurpriseRow>* rail : {&c.beats, &c.misses})
        for (const SurpriseRow& r : *rail)
            if (r.surprise_pct && (!widest || std::abs(*r.surprise_pct) > std::abs(*widest))) widest = r.surprise_pct;
    // The sector whose mean strays furthest from its median.
    const SeasonGroupRow* strayed = nullptr;
    for (const SeasonGroupRow& g : c.sectors) {
        // Both figures are required, which is also what makes it valid to dereference those of
        // strayed in the comparison below. A mean of 40 over a median of 5, a gap of 35, beats a
        // mean of -10 under a median of 4, a gap of 14.
        if (!g.mean_surprise || !g.median_surprise) continue;
        if (!strayed || std::abs(*g.mean_surprise - *g.median_surprise) >
                            std::abs(*strayed->mean_surprise - *strayed->median_surprise))
            strayed = &g;
    }
    const QString sector = strayed ? QStringLiteral("the widest gap, in %1, puts the sector's mean at %2 against a %3 median")
                                         .arg(strayed->label, pct(strayed->mean_surprise), pct(strayed->median_surprise))
                                   : QStringLiteral("no sector reads yet");
    // The estimates under the three largest beats.
    QStringList estimates;
    // Nothing is sorted here: the first three rows are taken as they come, so the text is right
    // only while the beats arrive with the largest surprise first. A row without an estimate still
    // uses one of the three places.
    for (const SurpriseRow& r : c.beats) {
        if (estimates.size() == 3) break;
        estimates << (r.eps_estimate ? fmt_number(*r.eps_estimate, 2) : MISSING_TEXT);
    }
    // Joins the estimates as a sentence would: one stands alone, two give "0.01 and 0.02", three
    // give "0.01, 0.02 and 0.05", and an empty rail leaves the missing text.
    QString under = MISSING_TEXT;
    if (estimates.size() == 1) under = estimates.front();
    else if (estimates.size() > 1) under = estimates.mid(0, estimates.size() - 1).join(QStringLiteral(", ")) +
                                           QStringLiteral(" and ") + estimates.back();
    // The five texts go in with a single arg call, in the order of %1 to %5. QString then replaces
    // all the markers in one pass, so a percent sign or a marker-like label inside an inserted
    // text is not taken for a placeholder. Chained arg calls would lose that.
    return SurpPanel::FOOTNOTE.arg(c.scored ? fmt_int(*c.scored) : MISSING_TEXT, widest ? fmt_number(std::abs(*widest), 1) + QLatin1Char('%') : MISSING_TEXT,
                                   sector, c.zero_estimate ? fmt_int(*c.zero_estimate) : MISSING_TEXT, under);
}

// Builds the widget tree once, around empty models. Later loads refill the models, texts and chart
// and switch whole sections on or off, so no widget has to be made again for another season.
SurpPanel::SurpPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    frame_ = begin_panel(this, QStringLiteral("SURP — Earnings Season Scorecard"));
    // Pins the title to its full width, so a crowded toolbar cannot squeeze it.
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());
    season_box_ = combo(90);
    season_box_->setObjectName(QStringLiteral("season_box"));
    scope_box_ = combo(90);
    scope_box_->setObjectName(QStringLiteral("scope_box"));
    // The leading colons are needed: the new variable is already in scope in its own initialiser
    // and hides the function of the same name.
    auto* reload_button = ::reload_button(this);
    frame_.toolbar->addWidget(toolbar_caption(QStringLiteral("season")));
    frame_.toolbar->addWidget(season_box_);
    frame_.toolbar->addWidget(toolbar_caption(QStringLiteral("scope")));
    frame_.toolbar->addWidget(scope_box_);
    frame_.toolbar->addWidget(reload_button);
    frame_.ribbon();

    // Every block is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    auto* board = new QWidget(this);
    auto* column = new QVBoxLayout(board);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    frame_.add_board(board, 3);
    // section_box has to run the builder before it returns, because chart_ is used straight after
    // it. The table views below are captured in the same way.
    weeks_block_ = section_box(QStringLiteral("Reports per week"), board, [this](QWidget* box) {
        chart_ = new MultiLineChart({.date_axis = true, .crosshair = true}, box);
        return chart_;
    });
    chart_->setObjectName(QStringLiteral("chart"));
    chart_->setMinimumHeight(140);
    weeks_block_->setObjectName(QStringLiteral("weeks_block"));
    market_model_ = new BoardModel(group_columns(QStringLiteral("Market"), true), this);
    market_model_->setObjectName(QStringLiteral("market_model"));
    sector_model_ = new BoardModel(group_columns(QStringLiteral("Sector"), false), this);
    sector_model_->setObjectName(QStringLiteral("sector_model"));
    const auto table = [this](BoardModel* model, QWidget* host) {
        return make_table_view(model, {.export_panel = this, .fit_height = true, .parent = host});
    };
    // These lambdas capture locals of the constructor by reference, which holds only because they
    // run while it is still running. Do not store them for later use.
    const auto group_block = [&](const QString& title, BoardModel* model) {
        return section_box(title, board, [&](QWidget* box) {
            QTableView* view = table(model, box);
            hug_sideways(view, 300);
            return view;
        }, {.align_left = true});
    };
    market_block_ = group_block(QStringLiteral("By market"), market_model_);
    market_block_->setObjectName(QStringLiteral("market_block"));
    sector_block_ = group_block(QStringLiteral("By sector"), sector_model_);
    // The chart alone has a stretch factor, so spare height goes to it and not to the tables
    // below.
    column->addWidget(weeks_block_, 1);
    column->addWidget(market_block_);
    column->addWidget(sector_block_);

    trend_model_ = new BoardModel(trend_columns(), this);
    trend_model_->setObjectName(QStringLiteral("trend_model"));
    beats_model_ = new BoardModel(rail_columns(), this);
    beats_model_->setObjectName(QStringLiteral("beats_model"));
    misses_model_ = new BoardModel(rail_columns(), this);
    misses_model_->setObjectName(QStringLiteral("misses_model"));
    RailScroll* rail_area = frame_.add_rail_area();
    auto* rail = new QWidget(rail_area->viewport());
    auto* rail_layout = new QVBoxLayout(rail);
    rail_layout->setContentsMargins(0, 0, 0, 0);
    rail_layout->setSpacing(12);
    // Six matches the number of entries in surp_season_block, which fill_kv later writes into
    // these pairs; change the two together.
    auto [season_box, season_pairs] = kv_box(QStringLiteral("Season"), 6, rail);
    QTableView* trend_view = nullptr;
    QTableView* misses_view = nullptr;
    trend_block_ = section_box(QStringLiteral("Beat rate by season"), rail, [&](QWidget* box) { return trend_view = table(trend_model_, box); });
    beats_block_ = section_box(QStringLiteral("Largest surprise (+)"), rail, [&](QWidget* box) { return beats_view_ = table(beats_model_, box); });
    misses_block_ = section_box(QStringLiteral("Largest surprise (\u2212)"), rail, [&](QWidget* box) { return misses_view = table(misses_model_, box); });
    // Seven likewise matches the entries of surp_coverage_block.
    auto [coverage_box, coverage_pairs] = kv_box(QStringLiteral("Coverage"), 7, rail);
    beats_view_->setObjectName(QStringLiteral("beats_view"));
    install_group_hug({beats_view_, misses_view});
    // Every row shows: the rail scrolls as a whole (its bar beside the tables) when short of height.
    for (QTableView* v : {trend_view, beats_view_, misses_view})
        v->setSizePolicy(v->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    // The drill works on the two surprise rails only, whose rows carry a command from
    // surp_rail_rows; trend rows have none.
    install_double_click_drill(beats_view_, this);
    install_double_click_drill(misses_view, this);
    season_box->setObjectName(QStringLiteral("season_block"));
    coverage_box->setObjectName(QStringLiteral("coverage_block"));
    season_pairs_ = season_pairs;
    coverage_pairs_ = coverage_pairs;
    for (QWidget* w : {static_cast<QWidget*>(season_box), static_cast<QWidget*>(trend_block_),
                       static_cast<QWidget*>(beats_block_), static_cast<QWidget*>(misses_block_),
                       static_cast<QWidget*>(coverage_box)})
        rail_layout->addWidget(w);
    rail_layout->addStretch(1);
    rail_area->set_content(rail);
    status_ = end_panel(frame_, surp_footnote(std::nullopt));
    keep_status_whole(this, frame_.outer, frame_.toolbar, status_);
    // The chart and table sections stay hidden until there are rows or points for them, so no
    // empty frames show during the first load. fill_boards and accept_season bring them back.
    for (SectionBox* b : {weeks_block_, market_block_, sector_block_, trend_block_, beats_block_, misses_block_}) b->hide();

    // Both lambdas ignore the text in the signal, because request_season reads the two combos
    // itself and always asks for the pair.
    connect(season_box_, &QComboBox::currentTextChanged, this, [this] { request_season(); });
    connect(scope_box_, &QComboBox::currentTextChanged, this, [this] { request_season(); });
}

QLabel* SurpPanel::status_label() const { return status_; }

// Sorts the arguments into season and scope by their form and not by their position. They are kept
// as pending choices, because the combos may have no entries yet; accept_index applies them once
// the index is there.
void SurpPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    for (const QString& raw : args) {
        const QString a = raw.trimmed().toUpper();
        if (a.isEmpty()) continue;
        // Four digits and then a Q in a text of six characters make a season, so "2025q1" becomes
        // the season 2025Q1 and "lse" the scope LSE. When several arguments are of one kind, the
        // last one wins.
        const bool season = a.size() == 6 && a[0].isDigit() && a[1].isDigit() && a[2].isDigit() && a[3].isDigit() &&
                            a[4] == QLatin1Char('Q');
        (season ? pending_season_ : pending_scope_) = a;
    }
    // The base call comes last, so anything it sets off already finds the pending choices in
    // place.
    Panel::set_context(security, args);
}

// Fetches only the index. The scorecard follows from accept_index, so a reload also picks up
// seasons and markets that were added since.
void SurpPanel::refresh()
{
    show_status(QStringLiteral("loading…"));
    api().get(
        *this, QStringLiteral("/v1/earnings/seasons"), {}, [this](const Json& a) { accept_index(read_season_index(a)); },
        [this](const ApiError& e) { on_api_error(e); });
}

QStringList SurpPanel::season_keys() const { return index_ ? index_->seasons : QStringList(); }

// ALL is taken out before the sort and put back in front, so it leads the list exactly once even
// when the index names it. US, ALL, LSE, US gives ALL, LSE, US; without an index the list is just
// ALL.
QStringList SurpPanel::scope_codes() const
{
    QStringList codes;
    if (index_)
        for (const QString& e : index_->exchanges)
            if (e != ALL && !codes.contains(e)) codes << e;
    std::sort(codes.begin(), codes.end());
    codes.prepend(ALL);
    return codes;
}

void SurpPanel::accept_index(SeasonIndex index)
{
    index_ = std::move(index);
    // A choice from the command line comes first, then the one now shown, then the default of the
    // index. The shown text is copied into the list before refill clears the box, so a reload
    // keeps the user's season when it still exists.
    refill(season_box_, season_keys(), {pending_season_, season_box_->currentText(), index_->default_key});
    refill(scope_box_, scope_codes(), {pending_scope_, scope_box_->currentText(), ALL});
    // A pending choice counts once. Left in place, it would override the user's later pick at the
    // next reload.
    pending_season_.clear();
    pending_scope_.clear();
    if (season_keys().isEmpty()) {
        show_status(QStringLiteral("no earnings vintages stored — nothing to score"), true);
        return;
    }
    // The refills sent no signals, so this one call loads the new pair, whether one combo changed,
    // both or neither.
    request_season();
}

void SurpPanel::request_season()
{
    const QString season = season_box_->currentText();
    // An empty text means that the season box has no entries, for instance before the index has
    // arrived, so there is nothing to ask for.
    if (season.isEmpty()) return;
    const QString scope = scope_box_->currentText().isEmpty() ? ALL : scope_box_->currentText();
    show_status(QStringLiteral("loading…"));
    // A combo change keeps the generation; an answer to an earlier choice is dropped here.
    const int request = ++request_;
    // Percent encoding yields plain ASCII bytes, so reading them as Latin-1 loses nothing. The
    // season is part of the path, while the scope goes along as a query parameter.
    api().get(
        *this, QStringLiteral("/v1/earnings/seasons/%1").arg(QString::fromLatin1(QUrl::toPercentEncoding(season))),
        {{QStringLiteral("scope"), scope}},
        [this, request](const Json& a) {
            if (request != request_) return;
            // An answer that cannot be read takes the same way as a failed request, so payload_
            // never holds a card built from it.
            if (!scorecard_readable(a)) return season_failed(QStringLiteral("malformed scorecard"));
            accept_season(read_season_scorecard(a));
        },
        [this, request](const ApiError& e) {
            // The error of an overtaken request is dropped as well; otherwise it would wipe out
            // the card of the newer choice.
            if (request == request_) season_failed(e.text());
        });
}

void SurpPanel::accept_season(SeasonScorecard card)
{
    // The card has to be stored first: fill_boards and status_text read payload_ and take no
    // arguments.
    payload_ = std::move(card);
    fill_boards();
    std::vector<double> xs, ys;
    for (const ReportWeek& w : payload_->report_weeks) {
        if (w.future) continue;
        const std::optional<double> x = iso_to_epoch(w.week);
        // A week needs both a readable date and a count. The two vectors grow together or not at
        // all, so each x keeps its own y.
        if (!x || !w.reports) continue;
        xs.push_back(*x);
        ys.push_back(*w.reports);
    }
    // Clearing comes before the test for points, so a season without any plotted week does not
    // keep the curve of the one shown before.
    chart_->clear_series();
    if (!xs.empty()) {
        MultiLineChart::SeriesStyle markers;
        markers.symbols = true;
        chart_->add_series(QStringLiteral("Reports"), xs, ys, markers);
        chart_->autofit();
    }
    weeks_block_->setVisible(!xs.empty());
    fill_kv(season_pairs_, surp_season_block(*payload_));
    fill_kv(coverage_pairs_, surp_coverage_block(*payload_));
    frame_.set_stats(surp_ribbon(*payload_));
    if (frame_.footnote) frame_.footnote->setText(surp_footnote(payload_));
    show_status(status_text());
}

// Dropping the card makes fill_boards empty and hide the five tables, and puts the footnote back
// to its text without figures. export_content then has nothing to give either, so the tables of an
// earlier season cannot pass for the one that failed.
void SurpPanel::season_failed(const QString& error)
{
    payload_.reset();
    fill_boards();
    if (frame_.footnote) frame_.footnote->setText(surp_footnote(payload_));
    show_status(QStringLiteral("scorecard unavailable (%1)").arg(error), true);
}

void SurpPanel::fill_boards()
{
    // Refilling and showing are tied together here: a table without rows hides its whole section,
    // title included, and comes back with the first rows it gets.
    const auto fill = [](BoardModel* model, SectionBox* block, const BoardEntries& rows) {
        model->set_rows(rows);
        block->setVisible(!rows.isEmpty());
    };
    fill(market_model_, market_block_, board_rows());
    fill(sector_model_, sector_block_, sector_rows());
    fill(trend_model_, trend_block_, trend_rows());
    fill(beats_model_, beats_block_, payload_ ? surp_rail_rows(payload_->beats) : BoardEntries{});
    fill(misses_model_, misses_block_, payload_ ? surp_rail_rows(payload_->misses) : BoardEntries{});
}

// The row getters return an empty list without a card, so fill_boards can call them in every
// state.
BoardEntries SurpPanel::board_rows() const { return payload_ ? surp_group_rows(payload_->markets) : BoardEntries{}; }
BoardEntries SurpPanel::sector_rows() const { return payload_ ? surp_group_rows(payload_->sectors) : BoardEntries{}; }
BoardEntries SurpPanel::trend_rows() const { return payload_ ? surp_trend_rows(*payload_) : BoardEntries{}; }
QString SurpPanel::status_text() const { return payload_ ? surp_status(*payload_) : QString(); }

// Exports the market board alone, whatever else is on show. With no rows in it there is no content
// at all, rather than a table of nothing but headings.
std::optional<QString> SurpPanel::export_content() const
{
    if (market_model_->rowCount() == 0) return std::nullopt;
    return table_to_csv(*market_model_);
}

}  // namespace functions::estimates
