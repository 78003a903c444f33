/*
 * Shows carry and rate differentials per currency pair as a table, with a side rail of rankings, a
 * ribbon and a chart of policy rates. A load runs in two stages: refresh() requests the carry
 * answer, and _board_arrived() stores it, renders the board and then requests one policy series
 * per currency that names one. Each series redraws the chart and the status line as it lands.
 * answer_, series_, errors_ and pending_ hold the state of the current load, and replies are
 * checked against the generation they were sent in, so that an earlier load cannot write into a
 * later one.
 */
#include "functions/fx/fxca_panel.h"

#include <nlohmann/json.hpp>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "core/wire.h"
#include "payloads/macro_loader.h"
#include "widgets/board_model.h"
#include "widgets/elided_label.h"
#include "widgets/in_place.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"
#include "widgets/stat_ribbon.h"
#include "widgets/table_view.h"

namespace functions::fx {
namespace {

const QString CARRY_PATH = QStringLiteral("/v1/fx/carry");
const QString SEP = QStringLiteral(" \u00b7 ");
// Tooltip of a 3M cell when the pair brings no market note of its own.
const QString MARKET_TIP = QStringLiteral("annualized discount on the implied 3M forward \u2014 a rate differential, not an observed basis");
constexpr int FOLD_WIDTH = 1000;
// Each rail box has five lines. The two rankings use at most RAIL_ENTRIES of them, while the
// coverage box fills all five, so another coverage entry needs a larger RAIL_ROWS.
constexpr int RAIL_ROWS = 5;
constexpr int RAIL_ENTRIES = 4;

const QString FOOTNOTE = QStringLiteral(
    "every pair is quoted base/quote in the order USD, EUR, GBP, NOK, CAD \u2014 a fixed convention rather than the "
    "market's mixed one, so a POSITIVE differential means the same thing on every row: you are paid to hold the QUOTE "
    "currency \u00b7 TWO CARRY NUMBERS SHIP AND NEITHER IS THE CARRY: Policy \u0394 is the announced (for the US, "
    "effective) policy differential, 3M \u0394 is what the government bill market prices, and measured since 2019 the "
    "two carry opposite signs on 11.8% of USD/NOK sessions, 5.7% of USD/CAD and 5.4% of NOK/CAD \u2014 on the wide "
    "pairs they never disagree, so the disagreement lives exactly where the question is live \u00b7 3M \u0394 is the "
    "annualized discount on the CIP-implied forward, which is computed FROM the two government curves \u2014 so there "
    "is no cross-currency basis on this board and none can be: measured, a basis against our own forward is at most "
    "0.023pp of divisor \u00b7 the four GBP pairs have no 3M \u0394 at all because no gilt curve is ingested, and the "
    "column says so per row rather than the board hiding a currency \u00b7 CARRY IS NOT A RETURN: over the trailing "
    "live year the spot move was the larger half on six of the ten pairs and 25x the carry on USD/NOK (+7.69% against "
    "+0.31%), which is why the second board never adds them into one column \u00b7 Carry/vol ranks what you are PAID "
    "TO HOLD against the risk of holding it, and it moves with the volatility window above \u2014 five-year sigma runs "
    "1.3-1.5x the one-month sigma on every pair \u00b7 forwards are indicative: government curves proxy deposit rates "
    "\u00b7 stored ECB and catalog data, zero provider quota \u00b7 double-click a row for FX");

QString spot_text(const QVariant& v) { return fmt_number(v, 4); }
QString pp_text(const QVariant& v) { return fmt_signed(v, 2); }
QString pct_text(const QVariant& v) { return fmt_number(v, 2); }

ColumnSpecs board_columns()
{
    const QString right = QStringLiteral("right");
    // Shared form of the signed columns: two decimals with a sign, right-aligned, coloured by
    // direction. The key must match the one render() writes into the row.
    const auto signed_column = [&](const char* key, const QString& title) {
        return ColumnSpec{.key = QString::fromLatin1(key), .title = title, .align = right, .formatter = pp_text, .updown = true};
    };
    ColumnSpec market = signed_column("market_diff", QStringLiteral("3M \u0394"));
    // Takes the cell's tooltip from the row's market_tip value, so each pair can give its own
    // reason for a missing 3M figure.
    market.tooltip_key = QStringLiteral("market_tip");
    return {
        ColumnSpec{QStringLiteral("pair"), QStringLiteral("Pair")},
        ColumnSpec{.key = QStringLiteral("spot"), .title = QStringLiteral("Spot"), .align = right, .formatter = spot_text},
        signed_column("change_1d_pct", QStringLiteral("\u03941d%")),
        signed_column("policy_diff", QStringLiteral("Policy \u0394")),
        market,
        ColumnSpec{.key = QStringLiteral("vol_pct"), .title = QStringLiteral("Vol"), .align = right, .formatter = pct_text},
        signed_column("carry_to_vol", QStringLiteral("Carry/vol")),
        signed_column("carry_pct", QStringLiteral("Carry")),
        signed_column("spot_pct", QStringLiteral("FX move")),
        signed_column("total_pct", QStringLiteral("Total")),
    };
}

QVariant cell(const Cell& v) { return v ? QVariant(*v) : QVariant(); }

// Indexes of the pairs with a readable figure, by its absolute value, largest first, ties in
// answer order.
std::vector<std::size_t> by_size(const std::vector<FxCarryPair>& pairs, Cell FxCarryPair::*field)
{
    // Returns positions and not copies, so the caller can reach the whole pair. For figures -2.0,
    // 1.5, none and 2.0 the result is 0, 3, 1: the sign does not count, the stable sort keeps 0
    // before 3, and the missing one drops out. Every index returned therefore has a figure that
    // can be dereferenced.
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < pairs.size(); ++i)
        if (pairs[i].*field) out.push_back(i);
    std::stable_sort(out.begin(), out.end(), [&](std::size_t a, std::size_t b) {
        return std::abs(*(pairs[a].*field)) > std::abs(*(pairs[b].*field));
    });
    return out;
}

bool positive(double v) { return v > 0; }

int disagreeing(const std::vector<FxCarryPair>& pairs)
{
    int k = 0;
    for (const FxCarryPair& p : pairs)
        if (p.policy_diff && p.market_diff && positive(*p.policy_diff) != positive(*p.market_diff)) ++k;
    return k;
}

int without_market_leg(const std::vector<FxCarryPair>& pairs)
{
    return static_cast<int>(std::count_if(pairs.begin(), pairs.end(), [](const FxCarryPair& p) { return !p.market_diff; }));
}

// A static empty list gives pairs() something to refer to before an answer is in; a reference to a
// temporary would dangle.
const std::vector<FxCarryPair>& no_pairs()
{
    static const std::vector<FxCarryPair> none;
    return none;
}

}  // namespace

// The label fills the box and the number goes out as vol_days. These windows count 21 to the month
// and 252 to the year, whereas LOOKBACKS() counts 365 to the year, so "1Y" sends a different
// number from each box.
const QList<FxcaChoice>& FxcaPanel::VOL_WINDOWS()
{
    static const QList<FxcaChoice> w = {{QStringLiteral("1M"), 21},
                                        {QStringLiteral("3M"), 63},
                                        {QStringLiteral("6M"), 126},
                                        {QStringLiteral("1Y"), 252},
                                        {QStringLiteral("5Y"), 1260}};
    return w;
}

const QList<FxcaChoice>& FxcaPanel::LOOKBACKS()
{
    static const QList<FxcaChoice> l = {{QStringLiteral("1Y"), 365}, {QStringLiteral("3Y"), 1095}, {QStringLiteral("5Y"), 1825}};
    return l;
}

// Creates the controls with their defaults, the board and chart on the left and the four rail
// boxes on the right, and connects the boxes last. Setting a default after connecting would
// trigger a reload from inside the constructor.
FxcaPanel::FxcaPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, QStringLiteral("FXCA \u2014 FX Carry & Rate Differentials"));
    frame.toolbar->addWidget(::reload_button(this));
    frame.toolbar->addSpacing(12);
    frame.toolbar->addWidget(toolbar_caption(QStringLiteral("vol window")));
    vol_box_ = new QComboBox;
    vol_box_->setObjectName(QStringLiteral("vol_box"));
    // The day count travels as item data, which vol_days() reads back, so no code has to parse the
    // label.
    for (const FxcaChoice& c : VOL_WINDOWS()) vol_box_->addItem(c.label, c.days);
    // The default must equal one of the labels: on a box that is not editable, setCurrentText()
    // does nothing for unknown text and the first entry would stay selected.
    vol_box_->setCurrentText(DEFAULT_VOL);
    frame.toolbar->addWidget(vol_box_);
    frame.toolbar->addSpacing(12);
    frame.toolbar->addWidget(toolbar_caption(QStringLiteral("lookback")));
    lookback_box_ = new QComboBox;
    lookback_box_->setObjectName(QStringLiteral("lookback_box"));
    for (const FxcaChoice& c : LOOKBACKS()) lookback_box_->addItem(c.label, c.days);
    lookback_box_->setCurrentText(DEFAULT_LOOKBACK);
    frame.toolbar->addWidget(lookback_box_);
    ribbon_ = frame.ribbon();

    board_ = new BoardModel(board_columns(), this);
    board_->setObjectName(QStringLiteral("board"));
    // Every block is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    auto* left = new QWidget(this);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->setSpacing(12);
    // Joins the frame while still empty, and the sections are then built inside it.
    frame.add_board(left, 2);
    board_box_ = section_box(QStringLiteral("Carry & differentials"), left, [this](QWidget* box) {
        auto* view = make_table_view(board_, {.export_panel = this, .fit_height = true, .parent = box});
        view->setObjectName(QStringLiteral("board_view"));
        install_double_click_drill(view, this);
        hug_sideways(view, 300);
        return view;
    }, {.align_left = true});
    board_box_->setObjectName(QStringLiteral("board_box"));

    auto* policy_box = section_box(QStringLiteral("Policy rates"), left, [this](QWidget* box) {
        auto* charts = new QWidget(box);
        auto* charts_layout = new QVBoxLayout(charts);
        charts_layout->setContentsMargins(0, 0, 0, 0);
        charts_layout->setSpacing(4);
        chart_ = new MultiLineChart({.date_axis = true}, charts);
        chart_->setObjectName(QStringLiteral("chart"));
        chart_->setMinimumHeight(200);
        auto* note = new ElidedLabel(QStringLiteral("five policy paths \u2014 the differentials above are differences between these lines"),
                                     charts);
        note->setObjectName(QStringLiteral("chartNote"));
        charts_layout->addWidget(chart_, 1);
        charts_layout->addWidget(note);
        return charts;
    });
    policy_box->setObjectName(QStringLiteral("policy_box"));
    left_layout->addWidget(board_box_, 0, Qt::AlignLeft);
    left_layout->addWidget(policy_box, 1);

    // The rail joins its area empty and its blocks are made in it: a filled rail handed over
    // would be measured (and so styled) before the panel's requests go out.
    QVBoxLayout* rail_layout = rail_column(frame.add_rail_area());
    QWidget* rail = rail_layout->parentWidget();
    // Makes one rail box and stores both the box and its value lines through the reference
    // parameters, which are bound to the panel's members. fill_rail() later writes into those
    // members, so all four calls must come before the first render.
    const auto kv_block = [&](const QString& title, const char* name, const QString& note, SectionBox*& box, KvPairs& pairs) {
        rail_layout->addWidget(block_row(rail, [&](QWidget* row) {
            std::tie(box, pairs) = kv_box(title, RAIL_ROWS, row);
            box->setObjectName(QString::fromLatin1(name));
            if (!note.isEmpty()) box->set_note(note);
            box->setMaximumWidth(300);
            return QList<QWidget*>{box};
        }));
    };
    kv_block(QStringLiteral("Widest carry"), "widest_box", QStringLiteral("policy differential, quote over base"), widest_box_,
             widest_rows_);
    kv_block(QStringLiteral("Best carry per unit of vol"), "ratio_box", QStringLiteral("a ranking of what you are paid, not a forecast"),
             ratio_box_, ratio_rows_);
    // Gets no fixed note, because its text names the chosen lookback and fill_rail() writes it on
    // each render.
    kv_block(QStringLiteral("Carry vs spot"), "split_box", QString(), split_box_, split_rows_);
    kv_block(QStringLiteral("Coverage"), "coverage_box", QStringLiteral("no gilt curve is ingested \u2014 GBP has no 3M leg"),
             coverage_box_, coverage_rows_);
    rail_layout->addStretch(1);
    frame.fold_below(FOLD_WIDTH);

    status_ = end_panel(frame, FOOTNOTE);

    // The defaults are set above, so building the panel sends nothing.
    connect(vol_box_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    connect(lookback_box_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
}

QLabel* FxcaPanel::status_label() const { return status_; }

int FxcaPanel::vol_days() const { return vol_box_->currentData().toInt(); }
int FxcaPanel::lookback_days() const { return lookback_box_->currentData().toInt(); }
// The reference points into answer_, so it must not be kept across a refresh() or a new board
// answer.
const std::vector<FxCarryPair>& FxcaPanel::pairs() const { return answer_ ? answer_->pairs : no_pairs(); }

// pending_ alone is not enough: it is also 0 while the board request is still out, before any
// series has been requested.
bool FxcaPanel::settled() const { return board_done_ && pending_ == 0; }

// Clears the state of the last load before asking again. The widgets are not redrawn here, so the
// old board and chart stay visible until the new answer renders; only the status line changes at
// once.
void FxcaPanel::refresh()
{
    answer_.reset();
    series_.clear();
    drawn_.clear();
    errors_.clear();
    pending_ = 0;
    board_done_ = false;
    show_status(QStringLiteral("loading\u2026"));
    // Captured by value, so each reply can compare the load it was sent in with the current one
    // and be ignored if the panel has moved on.
    const int generation = this->generation();
    // Both figures are read when the request is made, so changing a box takes effect through the
    // reload it triggers.
    const QueryParams params = {{QStringLiteral("vol_days"), vol_days()}, {QStringLiteral("lookback_days"), lookback_days()}};
    api().get(*this, CARRY_PATH, params,
              [this, generation](const Json& answer) {
                  if (generation == this->generation()) _board_arrived(answer);
              },
              [this, generation](const ApiError& e) {
                  // An empty part name marks the failure of the board itself, as opposed to that
                  // of one currency's series.
                  if (generation == this->generation()) _failed(QString(), e.text());
              });
}

// Stage two of a load. The board renders before the policy requests go out, so the table never
// waits for the chart.
void FxcaPanel::_board_arrived(const Json& answer)
{
    board_done_ = true;
    if (!fx_carry_readable(answer)) {
        _failed(QString(), QStringLiteral("malformed answer"));
        return;
    }
    // Must be set before render(), since pairs(), the rail, the ribbon and the chart read from it.
    answer_ = read_fx_carry(answer);
    render();
    const QString from = app_clock::today().addDays(-POLICY_HISTORY_DAYS).toString(Qt::ISODate);
    const int generation = this->generation();
    for (const FxPolicy& p : answer_->policy) {
        // A currency without a series key is not requested. It still belongs to the currencies of
        // the answer, so if listed there it shows up in the status as a path not loaded.
        if (p.key.isEmpty()) continue;
        // Raised before the request starts, so settled() cannot turn true while a reply is
        // outstanding.
        ++pending_;
        // Copied because p refers into answer_, which a refresh() may reset before the reply
        // arrives.
        const QString currency = p.currency;
        api().get(*this, macro::observations_path(p.key), {{QStringLiteral("from"), from}},
                  [this, generation, currency](const Json& a) {
                      // The check has to come before the decrement. refresh() sets pending_ back
                      // to 0, so a late reply from the previous load would otherwise take it to -1
                      // or cancel out one of the new requests, and settled() would be wrong.
                      if (generation != this->generation()) return;
                      --pending_;
                      _policy_arrived(currency, a);
                  },
                  [this, generation, currency](const ApiError& e) {
                      if (generation != this->generation()) return;
                      --pending_;
                      _failed(currency, e.text());
                  });
    }
    write_status();
}

void FxcaPanel::_policy_arrived(const QString& currency, const Json& answer)
{
    // Tells a malformed answer from an empty one: a missing or non-array "observations" is an
    // error, while an empty array is accepted as a series without points.
    if (!answer.is_object() || !wire::member(answer, "observations") || !wire::member(answer, "observations")->is_array()) {
        _failed(currency, QStringLiteral("malformed answer"));
        return;
    }
    std::vector<std::pair<double, double>> points;
    for (const Json& o : wire::list(answer, "observations")) {
        const std::optional<double> x = iso_to_epoch(wire::text_or_empty(o, "date"));
        const std::optional<double> y = wire::number(o, "value");
        // An observation lacking a readable date or value is dropped whole; a gap in the data does
        // not become a zero.
        if (x && y) points.push_back({*x, *y});
    }
    // Puts the points in time order whatever order the answer had, as the pairs compare by their
    // first member, the time.
    std::sort(points.begin(), points.end());
    // Stored even when no point was readable. Such a currency counts as loaded in the status, and
    // draw_chart() skips it.
    series_.insert(currency, std::move(points));
    draw_chart();
    write_status();
}

// Handles both kinds of failure: an empty part means the board, a currency code means one policy
// series. A failed series leaves the board and the other lines standing and is noted under its
// code.
void FxcaPanel::_failed(const QString& part, const QString& error)
{
    if (part.isEmpty()) {
        board_done_ = true;
        errors_ << error;
        // Shown directly, because write_status() returns early while there is no answer and the
        // error would never appear.
        show_status(error, true);
        return;
    }
    errors_ << part + QStringLiteral(": ") + error;
    write_status();
}

// Rebuilds everything that hangs on the carry answer. The rows go in answer order, and the rail,
// ribbon, chart and status follow from the same pairs.
void FxcaPanel::render()
{
    BoardEntries rows;
    for (const FxCarryPair& p : pairs()) {
        BoardRow row{{QStringLiteral("pair"), p.label()},
                     {QStringLiteral("spot"), cell(p.spot)},
                     {QStringLiteral("change_1d_pct"), cell(p.change_1d_pct)},
                     {QStringLiteral("policy_diff"), cell(p.policy_diff)},
                     {QStringLiteral("market_diff"), cell(p.market_diff)},
                     {QStringLiteral("market_tip"), p.market_note.value_or(MARKET_TIP)},
                     {QStringLiteral("vol_pct"), cell(p.vol_pct)},
                     {QStringLiteral("carry_to_vol"), cell(p.carry_to_vol)},
                     {QStringLiteral("carry_pct"), cell(p.carry_pct)},
                     {QStringLiteral("spot_pct"), cell(p.spot_pct)},
                     {QStringLiteral("total_pct"), cell(p.total_pct)}};
        // Only checked codes go into command text.
        if (p.drills()) row.set(QStringLiteral("command"), QStringLiteral("FX ") + p.base + p.quote);
        rows.push_back(row);
    }
    board_->set_rows(rows);
    // The window labels come from the boxes' current text, so the note names the settings in the
    // same words the user picked.
    board_box_->set_note(QStringLiteral("positive differential = paid to hold the quote \u00b7 vol over %1 \u00b7 Carry / FX move / "
                                        "Total are the last %2, never added into one column")
                             .arg(vol_box_->currentText(), lookback_box_->currentText()));
    fill_rail();
    fill_ribbon();
    draw_chart();
    write_status();
}

// Fills the four rail boxes from the pairs. Each box is written in every case, with a placeholder
// line when nothing is readable, so that no figures from an earlier load remain.
void FxcaPanel::fill_rail()
{
    const std::vector<FxCarryPair>& ps = pairs();
    KvEntries widest;
    const std::vector<std::size_t> by_diff = by_size(ps, &FxCarryPair::policy_diff);
    for (std::size_t k = 0; k < by_diff.size() && k < RAIL_ENTRIES; ++k) {
        // No check is needed before the dereference, because by_size() returns only pairs that
        // have this figure.
        const double v = *ps[by_diff[k]].policy_diff;
        widest.push_back({ps[by_diff[k]].label(), fmt_signed(v, 2) + QStringLiteral("pp"), sign_colour(v)});
    }
    if (widest.isEmpty()) widest.push_back({QStringLiteral("Carry"), MISSING_TEXT});
    fill_kv(widest_rows_, widest);

    KvEntries ratios;
    const std::vector<std::size_t> by_ratio = by_size(ps, &FxCarryPair::carry_to_vol);
    for (std::size_t k = 0; k < by_ratio.size() && k < RAIL_ENTRIES; ++k) {
        const double v = *ps[by_ratio[k]].carry_to_vol;
        ratios.push_back({ps[by_ratio[k]].label(), fmt_signed(v, 2), sign_colour(v)});
    }
    if (ratios.isEmpty()) ratios.push_back({QStringLiteral("Ratio"), MISSING_TEXT});
    fill_kv(ratio_rows_, ratios);

    // Compares the size of the spot move with the size of the carry, ignoring direction, over the
    // pairs that have both. split counts those pairs and spot_led the ones where the spot move was
    // larger.
    int split = 0, spot_led = 0;
    const FxCarryPair* gap = nullptr;
    double widest_gap = 0;
    for (const FxCarryPair& p : ps) {
        if (!p.carry_pct || !p.spot_pct) continue;
        ++split;
        // Positive where spot outweighs carry. Spot -4.0 with carry 1.5 gives 2.5; spot 0.5 with
        // carry 2.0 gives -1.5.
        const double g = std::abs(*p.spot_pct) - std::abs(*p.carry_pct);
        if (std::abs(*p.spot_pct) > std::abs(*p.carry_pct)) ++spot_led;
        // The first usable pair is taken even with a negative gap, so a pair is named also when
        // carry was larger everywhere. After that only a strictly larger gap replaces it, so ties
        // stay with the earlier pair.
        if (!gap || g > widest_gap) {
            gap = &p;
            widest_gap = g;
        }
    }
    // gap is set exactly when split is above 0, so this also decides whether there is a count to
    // show, and both of the pair's figures are known to exist.
    if (gap)
        fill_kv(split_rows_, {{QStringLiteral("Spot was bigger"), QStringLiteral("%1 of %2").arg(spot_led).arg(split)},
                              {QStringLiteral("Widest gap"), gap->label()},
                              {QStringLiteral("  carry"), fmt_signed(*gap->carry_pct, 2) + QLatin1Char('%')},
                              {QStringLiteral("  spot"), fmt_signed(*gap->spot_pct, 2) + QLatin1Char('%')}});
    else
        fill_kv(split_rows_, {{QStringLiteral("Split"), MISSING_TEXT}});
    split_box_->set_note(QStringLiteral("over the %1 window above").arg(lookback_box_->currentText()));

    const int k = disagreeing(ps);
    // An answer without a session count is shown as 0 days.
    const qint64 sessions = answer_ && answer_->sessions ? *answer_->sessions : 0;
    fill_kv(coverage_rows_, {{QStringLiteral("Pairs"), QString::number(ps.size())},
                             {QStringLiteral("ECB day"), answer_ && !answer_->date.isEmpty() ? answer_->date : MISSING_TEXT},
                             {QStringLiteral("In window"), fmt_int(double(sessions)) + QStringLiteral(" days")},
                             {QStringLiteral("No 3M leg"), QString::number(without_market_leg(ps))},
                             {QStringLiteral("Legs disagree"), QStringLiteral("%1 today").arg(k), k > 0 ? DOWN_RED : WHITE}});
}

void FxcaPanel::fill_ribbon()
{
    const std::vector<FxCarryPair>& ps = pairs();
    const std::vector<std::size_t> by_diff = by_size(ps, &FxCarryPair::policy_diff);
    const std::vector<std::size_t> by_ratio = by_size(ps, &FxCarryPair::carry_to_vol);
    const int k = disagreeing(ps);
    // The widest pair is picked by absolute size, but its figure keeps its sign, so -2.0 beats 1.5
    // and is shown as negative. With no readable differential there is no value and the colour
    // stays neutral.
    const std::optional<double> carry = by_diff.empty() ? std::nullopt : ps[by_diff.front()].policy_diff;
    ribbon_->set_items({
        {QStringLiteral("as of"), answer_ && !answer_->date.isEmpty() ? answer_->date : MISSING_TEXT, WHITE},
        {QStringLiteral("pairs"), QString::number(ps.size()), WHITE},
        {QStringLiteral("widest"), by_diff.empty() ? MISSING_TEXT : ps[by_diff.front()].label(), WHITE},
        {QStringLiteral("carry"), fmt_signed(carry, 2), carry ? sign_colour(*carry) : WHITE},
        {QStringLiteral("best c/v"), by_ratio.empty() ? MISSING_TEXT : ps[by_ratio.front()].label(), WHITE},
        {QStringLiteral("vol win"), vol_box_->currentText(), WHITE},
        {QStringLiteral("legs differ"), QString::number(k), k > 0 ? DOWN_RED : UP_GREEN},
    });
}

// Clears and redraws all lines on each call, since the series arrive one at a time and in no fixed
// order. Walking the answer's currencies instead of the arrivals keeps the lines in the same order
// on every load.
void FxcaPanel::draw_chart()
{
    chart_->clear_series();
    drawn_.clear();
    if (!answer_) return;
    for (const QString& code : answer_->currencies) {
        const auto it = series_.constFind(code);
        // Passes over a currency that is still loading, has failed, or came back without a usable
        // point.
        if (it == series_.constEnd() || it->empty()) continue;
        chart_->add_points(code, *it);
        drawn_ << code;
    }
    // Fits the axes only when at least one line was drawn.
    if (!drawn_.isEmpty()) chart_->autofit();
}

// Composes the status line afresh from the state of the load, so it can be called after any step.
// It does nothing before a board answer, which leaves "loading…" or the board's error in place.
void FxcaPanel::write_status()
{
    if (!answer_) return;
    QStringList pieces;
    if (const int k = without_market_leg(answer_->pairs); k > 0) pieces << QStringLiteral("%1 pairs no 3M leg").arg(k);
    // A single error is quoted in full; several are reduced to a count so the line stays short.
    if (errors_.size() == 1) pieces << errors_.front();
    else if (errors_.size() > 1) pieces << QStringLiteral("%1 series failed").arg(errors_.size());
    const qsizetype expected = answer_->currencies.size();
    // Counts currencies whose series has arrived, with or without points. While replies are
    // outstanding this works as progress: 3 of 5 gives "3/5 policy paths", and the piece
    // disappears once all are in.
    const qsizetype loaded =
        std::count_if(answer_->currencies.begin(), answer_->currencies.end(), [this](const QString& c) { return series_.contains(c); });
    if (loaded < expected) pieces << QStringLiteral("%1/%2 policy paths").arg(loaded).arg(expected);
    // The plain pair count appears only when there is nothing else to report.
    if (pieces.isEmpty()) pieces << QStringLiteral("%1 pairs").arg(answer_->pairs.size());
    show_status(pieces.join(SEP), !errors_.isEmpty());
}

}  // namespace functions::fx
