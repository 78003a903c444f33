/*
 * Shows how easily one security can be traded: a board with one row per time window, a rail with
 * the share basis and the assumptions, and a ribbon of headline figures. refresh() checks the
 * security and the toolbar inputs and sends the request; on_answer() parses it into payload_ and
 * render() draws everything from that. The shown_ members keep what was last drawn, so that
 * on_failed() can mute it after payload_ is gone. render(), ribbon_items() and write_status()
 * dereference payload_ and may run only while it is set.
 */
#include "functions/company/lqa_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/api_client.h"
#include "functions/company/flip_body.h"
#include "functions/company/stale_marks.h"
#include "core/palette.h"
#include "widgets/combo_sizing.h"
#include "widgets/export.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::company {
namespace {

const QString SEP = QStringLiteral(" \u00b7 ");

const QString FOOTNOTE = QStringLiteral(
    "one call over data the terminal already stores \u2014 no provider quota is spent when this panel loads \u00b7 "
    "*the spread is a proxy and there is no quote data behind it*: Corwin\u2013Schultz reads the daily high/low "
    "range, which is a function of the spread plus the day's genuine move, so the number is an estimate of a "
    "typical spread and not a quote you could have traded on \u00b7 *and do not rank two liquid names by it* \u2014 "
    "measured on this box, five large caps whose ADV spans 116\u00d7 all price between 34 and 49 bp, and the widest "
    "reading of the five belongs to the most liquid: the day's volatility swamps the spread once a name trades "
    "freely, so the column separates traded from untraded and nothing finer. Amihud, ADV and Days out are what "
    "order this board \u2014 they span the same 116\u00d7 the ADV does \u00b7 Usable is that estimate's own coverage "
    "\u2014 a session whose high equalled its low carries no range at all, and a pair of them drives the estimator "
    "to exactly zero, which would read as a frictionless market rather than as a market that did not trade, so "
    "those pairs are dropped instead of averaged in \u00b7 that exclusion is not a nicety: across the last year, "
    "35% of Madrid's bars are flat, 20% of Paris's and 12% of London's \u00b7 No-trade % counts sessions with no "
    "volume whatsoever, and it turns red at 5% because a name that misses one session in twenty cannot be traded "
    "on a schedule \u00b7 Amihud is the mean of |return| over the day's currency volume scaled by a million \u2014 "
    "bigger means each unit of trading moves the price more \u00b7 Float/day is the ADV as a share of the free "
    "float, and where no float is stored for a line the rail says so and the denominator is shares outstanding "
    "instead, which understates how much of the *tradable* stock changes hands \u00b7 Days out is the notional in "
    "the toolbar divided by the participation rate times ADV value \u2014 both are your assumptions and neither is "
    "a property of the security \u00b7 bars are split-adjusted, so a split does not put a cliff in the middle of a "
    "turnover average \u00b7 Ctrl+E exports the board");

// Kept as plain digits because the box is editable and its text goes through parse_notional(),
// whether picked or typed. The constructor selects index 1, so the panel starts at 1000000.
const QStringList NOTIONALS = {QStringLiteral("100000"), QStringLiteral("1000000"), QStringLiteral("5000000"),
                               QStringLiteral("25000000")};
// These are percentages, while the request wants a fraction: the default at index 2 is "20", which
// refresh() sends as 0.2.
const QStringList PARTICIPATIONS = {QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")};

// Each count must match the number of entries that render() builds for that box.
constexpr int FLOAT_ROWS = 4;
constexpr int ASSUMPTION_ROWS = 4;
constexpr int RAIL_MIN_WIDTH = 240;

QString whole(const QVariant& v) { return fmt_number(v, 0); }
// Input is a fraction and output a percentage without its sign: 0.053 reads "5.3". The column
// title carries the sign, and the ribbon appends its own.
QString pct1(const QVariant& v)
{
    const std::optional<double> x = to_float(v);
    return x ? fmt_number(*x * 100.0, 1) : MISSING_TEXT;
}
// Like pct1() but with three decimals, because a day's share of the float is small: 0.00412 reads
// "0.412", where one decimal would leave only 0.4.
QString pct3(const QVariant& v)
{
    const std::optional<double> x = to_float(v);
    return x ? fmt_number(*x * 100.0, 3) : MISSING_TEXT;
}
// Below 1000 in size the figure keeps four decimals, so that small readings of liquid names stay
// apart; from 1000 up the decimals are dropped as noise. 0.01234 reads "0.0123".
QString amihud_text(const QVariant& v)
{
    const std::optional<double> x = to_float(v);
    if (!x) return MISSING_TEXT;
    return fmt_number(*x, std::abs(*x) < 1000.0 ? 4 : 0);
}
// A fraction becomes basis points: 0.0034 times 10000 reads "34".
QString bp(const QVariant& v)
{
    const std::optional<double> x = to_float(v);
    return x ? fmt_number(*x * 10000.0, 0) : MISSING_TEXT;
}
// One decimal below 100 days and none from there on: 12.34 reads "12.3".
QString days_text(const QVariant& v)
{
    const std::optional<double> x = to_float(v);
    if (!x) return MISSING_TEXT;
    return fmt_number(*x, std::abs(*x) < 100.0 ? 1 : 0);
}
QString millions(const QVariant& v) { return fmt_millions(v); }

// Compares the raw fraction, before pct1() multiplies it by 100, so the threshold has to be a
// fraction too. A value exactly at the threshold is already red.
QVariant no_trade_fg(const QVariant& v)
{
    const std::optional<double> x = to_float(v);
    if (!x) return MUTED;
    return *x >= LqaPanel::NO_TRADE_RED ? DOWN_RED : WHITE;
}
// The caller chooses the colour of a missing value: the board passes MUTED, the ribbon an empty
// string for no colour of its own. The comparison is strict, so a value exactly at SLOW_DAYS is
// still green.
QString days_colour(std::optional<double> x, const QString& missing)
{
    if (!x) return missing;
    return *x > LqaPanel::SLOW_DAYS ? DOWN_RED : UP_GREEN;
}
QVariant muted(const QVariant&) { return MUTED; }

// The keys here must equal those that board_rows() writes. Cells hold raw values, and the
// formatters do the scaling.
ColumnSpecs board_columns()
{
    // The figure columns share right alignment and differ in formatter, colour and fence, so the
    // helper takes only those. Titles are read as UTF-8 and keys as Latin-1.
    auto figure = [](const char* key, const char* title, CellFormatter f, ColourHook fg = {}, bool fence = false) {
        return ColumnSpec{.key = QString::fromLatin1(key), .title = QString::fromUtf8(title), .align = QStringLiteral("right"),
                          .formatter = std::move(f), .foreground = std::move(fg), .fence = fence};
    };
    return {
        ColumnSpec{QStringLiteral("label"), QStringLiteral("Window")},
        figure("sessions", "Sessions", whole, muted),
        figure("adv_volume", "ADV shares", whole),
        figure("adv_turnover", "ADV value (m)", millions),
        figure("median_turnover", "Median (m)", millions, {}, true),
        figure("zero_volume_pct", "No-trade %", pct1, no_trade_fg),
        figure("float_turnover", "Float/day %", pct3),
        figure("amihud", "Amihud", amihud_text),
        figure("spread_proxy", "Spread bp", bp),
        figure("spread_usable", "Usable", [](const QVariant& v) { return v.toString().isEmpty() ? MISSING_TEXT : v.toString(); },
               muted, true),
        figure("days_to_liquidate", "Days out", days_text,
               [](const QVariant& v) { return QVariant(days_colour(to_float(v), MUTED)); }),
    };
}

// An absent figure becomes an invalid QVariant and not zero. A zero would look like a real
// reading, for instance a spread of nothing.
QVariant cell(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }
QVariant cell(std::optional<qint64> v) { return v ? QVariant(*v) : QVariant(); }


// Returns a pointer into p.windows, or null when no label matches exactly. It is good only as long
// as the payload is neither replaced nor changed, so use it at once and don't store it.
const LiquidityWindow* window_of(const LiquidityPayload& p, const char* label)
{
    for (const LiquidityWindow& w : p.windows)
        if (w.label == QLatin1String(label)) return &w;
    return nullptr;
}

}  // namespace


LqaPanel::LqaPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, QStringLiteral("LQA \u2014 Liquidity Assessment"));
    frame.title->setMinimumWidth(frame.title->sizeHint().width());
    frame.toolbar->addWidget(toolbar_caption(QStringLiteral("notional")));
    notional_ = new QComboBox(this);
    notional_->setObjectName(QStringLiteral("notional_box"));
    notional_->setEditable(true);
    // Typed amounts are used but not added to the list, so the presets stay as they are.
    notional_->setInsertPolicy(QComboBox::NoInsert);
    notional_->addItems(NOTIONALS);
    notional_->setCurrentIndex(1);
    // The width follows a fixed ten characters and not the contents, so the toolbar does not shift
    // when a longer amount is typed.
    notional_->setMinimumContentsLength(10);
    notional_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    frame.toolbar->addWidget(notional_);
    frame.toolbar->addWidget(toolbar_caption(QStringLiteral("participation %")));
    participation_ = new QComboBox(this);
    participation_->setObjectName(QStringLiteral("participation_box"));
    participation_->addItems(PARTICIPATIONS);
    participation_->setCurrentIndex(2);
    adjust_to_contents(participation_);
    frame.toolbar->addWidget(participation_);
    reload_ = ::reload_button(this);
    frame.toolbar->addWidget(reload_);
    ribbon_ = frame.ribbon();
    // Hidden until render() has figures for it; a failure before the first answer leaves it
    // hidden.
    ribbon_->hide();

    board_ = new BoardModel(board_columns(), this);
    board_->setObjectName(QStringLiteral("model"));
    // The body is placed first and every block made where it stays: a table moved after its
    // first measure is styled again, whole.
    auto* body = new FlipBody(false, this);
    frame.add_board(body, 1);
    auto* host = new SidewaysHost(body->content());
    board_view_ = make_table_view(board_, {.export_panel = this, .fit_height = true, .parent = host->viewport()});
    auto* rail = new QWidget(body->content());
    auto* rail_layout = new QVBoxLayout(rail);
    rail_layout->setContentsMargins(0, 0, 0, 0);
    rail_layout->setSpacing(12);
    // The boxes are made without a parent here and get the rail as theirs when they are added to
    // its layout.
    std::tie(float_box_, float_rows_) = kv_box(QStringLiteral("Float basis"), FLOAT_ROWS);
    std::tie(assumptions_box_, assumption_rows_) = kv_box(QStringLiteral("Assumptions"), ASSUMPTION_ROWS);
    float_box_->setObjectName(QStringLiteral("float_box"));
    assumptions_box_->setObjectName(QStringLiteral("assumptions_box"));
    rail_layout->addWidget(float_box_);
    rail_layout->addWidget(assumptions_box_);
    rail_layout->addStretch(1);
    rail->setMinimumWidth(RAIL_MIN_WIDTH);
    host->set_board(board_view_);
    body->set_blocks(host, rail);
    status_ = end_panel(frame, FOOTNOTE);

    // Connected after the default selections were made, so building the panel sends no request.
    // The notional listens to the text because it can be typed; the participation can only be
    // picked.
    connect(notional_, &QComboBox::currentTextChanged, this, [this](const QString& t) { notional_edited(t); });
    connect(participation_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
}

QLabel* LqaPanel::status_label() const { return status_; }

QAbstractItemModel* LqaPanel::main_model() const { return board_; }

QString LqaPanel::display_title() const
{
    if (security_ && !security_->symbol().trimmed().isEmpty()) return QStringLiteral("LQA %1").arg(security_->symbol().trimmed());
    return QStringLiteral("LQA");
}

// No rows means nothing to export, as before the first answer or after a failure emptied the
// board.
std::optional<QString> LqaPanel::export_content() const
{
    if (board_->rowCount() == 0) return std::nullopt;
    return table_to_csv(*board_);
}

// Text that does not parse is ignored without a message, since it may be half typed, and the board
// stays as it was. The complaint about a bad notional comes from refresh().
void LqaPanel::notional_edited(const QString& text)
{
    // Every text that reads as a positive notional asks again; the generation drops the rest.
    if (parse_notional(text)) reload();
}

// Both inputs are checked before the loading message, so a refusal leaves its reason in the status
// line and sends nothing. The security comes first, since without its id there is no path to ask
// for.
void LqaPanel::refresh()
{
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("LQA needs a symbol \u2014 try \u201cEQNR:OL LQA\u201d"), true);
        return;
    }
    const std::optional<double> notional = parse_notional(notional_->currentText());
    if (!notional) {
        show_status(QStringLiteral("notional must be a positive number"), true);
        return;
    }
    show_status(QStringLiteral("loading\u2026"));
    const double participation = participation_->currentText().toDouble() / 100.0;
    // Fifteen significant digits keep the notional in plain form. With six, 1000000 would be
    // written as "1e+06" and larger typed amounts would be rounded.
    api().get(*this, QStringLiteral("/v1/securities/%1/liquidity").arg(*security_->id()),
              {{QStringLiteral("notional"), QString::number(*notional, 'g', 15)},
               {QStringLiteral("participation"), QString::number(participation, 'g', 6)}},
              [this](const Json& a) { on_answer(a); }, [this](const ApiError& e) { on_failed(e.text()); });
}

void LqaPanel::on_answer(const Json& answer)
{
    // Parsed into a local first, so payload_ only ever receives a readable answer. An unreadable
    // one takes the same way out as a failed request.
    LiquidityPayload p = read_liquidity(answer);
    if (!p.readable) {
        on_failed(QStringLiteral("malformed answer"));
        return;
    }
    payload_ = std::move(p);
    render();
}

// The board is emptied, not muted, so old rows cannot be exported as current ones.
void LqaPanel::on_failed(const QString& error)
{
    payload_.reset();
    board_->set_rows({});
    // The rail and the ribbon keep the previous answer's figures, muted and marked stale.
    if (!shown_ribbon_.isEmpty()) ribbon_->set_items(muted_items(shown_ribbon_));
    // Empty means that nothing was ever drawn, so there is nothing to mute. render() sets both
    // lists together, so testing one covers the other.
    if (!shown_float_.isEmpty()) {
        fill_kv(float_rows_, muted_entries(shown_float_));
        fill_kv(assumption_rows_, muted_entries(shown_assumptions_));
        for (SectionBox* box : {float_box_, assumptions_box_}) box->set_caption(STALE_CAPTION);
    }
    show_status(QStringLiteral("liquidity unavailable (%1)").arg(error), true);
}

// Gives one row per window, in the payload's order, and no rows when there is no payload.
BoardEntries LqaPanel::board_rows() const
{
    BoardEntries rows;
    if (!payload_) return rows;
    for (const LiquidityWindow& w : payload_->windows) {
        QVariant usable;
        // The test also proves that spread_pairs is set, which makes the dereference below valid.
        // With no pairs the cell stays invalid and shows the dash, instead of "0 of 0".
        if (w.spread_pairs.value_or(0) > 0)
            usable = QStringLiteral("%1 of %2").arg(w.spread_usable ? QString::number(*w.spread_usable) : MISSING_TEXT)
                         .arg(*w.spread_pairs);
        rows.push_back(BoardRow{{QStringLiteral("label"), w.label},
                                {QStringLiteral("sessions"), cell(w.sessions)},
                                {QStringLiteral("adv_volume"), cell(w.adv_volume)},
                                {QStringLiteral("adv_turnover"), cell(w.adv_turnover)},
                                {QStringLiteral("median_turnover"), cell(w.median_turnover)},
                                {QStringLiteral("zero_volume_pct"), cell(w.zero_volume_pct)},
                                {QStringLiteral("float_turnover"), cell(w.float_turnover)},
                                {QStringLiteral("amihud"), cell(w.amihud)},
                                {QStringLiteral("spread_proxy"), cell(w.spread_proxy)},
                                {QStringLiteral("spread_usable"), usable},
                                {QStringLiteral("days_to_liquidate"), cell(w.days_to_liquidate)}});
    }
    return rows;
}

void LqaPanel::render()
{
    const LiquidityPayload& p = *payload_;
    board_->set_rows(board_rows());
    // Any other source reads as the dash, so the rail does not claim a denominator it does not
    // know.
    const QString source = p.shares_source == QLatin1String("float")         ? QStringLiteral("free float")
                           : p.shares_source == QLatin1String("outstanding") ? QStringLiteral("shares outstanding")
                                                                             : MISSING_TEXT;
    shown_float_ = {
        {QStringLiteral("Float source"), source},
        {QStringLiteral("Shares"), fmt_number(p.shares_base, 0)},
        {QStringLiteral("As of"), p.float_asof},
        {QStringLiteral("Currency"), p.currency},
    };
    // Notional and participation are taken from the answer and not from the toolbar, so the rail
    // states what the figures were computed with even if the boxes have changed since. A
    // participation of 0.2 reads "20%".
    shown_assumptions_ = {
        {QStringLiteral("Notional"), fmt_number(p.notional, 0)},
        {QStringLiteral("Participation"), p.participation ? fmt_number(*p.participation * 100.0, 0) + QLatin1Char('%') : MISSING_TEXT},
        {QStringLiteral("Spread"), QStringLiteral("Corwin\u2013Schultz proxy")},
        {QStringLiteral("Amihud"), QStringLiteral("|ret| / value, \u00d71e6")},
    };
    fill_kv(float_rows_, shown_float_);
    fill_kv(assumption_rows_, shown_assumptions_);
    // Removes the stale mark that an earlier failure may have left on the boxes.
    for (SectionBox* box : {float_box_, assumptions_box_}) box->set_caption(QString());
    // Kept for on_failed(), which has no payload left to rebuild the ribbon from.
    shown_ribbon_ = ribbon_items();
    ribbon_->set_items(shown_ribbon_);
    ribbon_->show();
    write_status();
}

StatItems LqaPanel::ribbon_items() const
{
    const LiquidityPayload& p = *payload_;
    // Stands in for a missing window, so the items below can read its fields without a null test
    // and come out as dashes.
    static const LiquidityWindow none;
    const LiquidityWindow* m1 = window_of(p, "1M");
    const LiquidityWindow* y1 = window_of(p, "1Y");
    const LiquidityWindow& a = m1 ? *m1 : none;
    const LiquidityWindow& b = y1 ? *y1 : none;
    // Uses the same inclusive threshold as the board's No-trade column, so both turn red together.
    // A missing value gets no colour.
    const QString no_trade_colour = a.zero_volume_pct && *a.zero_volume_pct >= NO_TRADE_RED ? DOWN_RED : QString();
    return {
        {QStringLiteral("symbol"), p.symbol.isEmpty() ? MISSING_TEXT : p.symbol},
        {QStringLiteral("ADV 1M"), fmt_millions(a.adv_turnover) + QStringLiteral(" m")},
        {QStringLiteral("median 1M"), fmt_millions(a.median_turnover) + QStringLiteral(" m")},
        {QStringLiteral("no-trade 1M"), pct1(cell(a.zero_volume_pct)) + QLatin1Char('%'), no_trade_colour},
        {QStringLiteral("spread 1Y"), bp(cell(b.spread_proxy)) + QStringLiteral(" bp")},
        {QStringLiteral("days out"), days_text(cell(a.days_to_liquidate)), days_colour(a.days_to_liquidate, QString())},
        {QStringLiteral("notional"), fmt_number(p.notional, 0)},
        {QStringLiteral("float"), p.shares_source.isEmpty() ? MISSING_TEXT : p.shares_source},
        {QStringLiteral("sessions 1Y"), fmt_number(cell(b.sessions), 0)},
    };
}

void LqaPanel::write_status()
{
    const LiquidityPayload& p = *payload_;
    QStringList pieces;
    if (const LiquidityWindow* y1 = window_of(p, "1Y")) {
        // A missing usable count is taken as 0, which makes the ratio 0 when there are pairs.
        const qint64 pairs = y1->spread_pairs.value_or(0), usable = y1->spread_usable.value_or(0);
        // Both counts are converted first because integer division would give 0 for any share
        // below one: 60 of 250 must come out as 0.24. Testing pairs first also avoids dividing by
        // zero.
        if (pairs > 0 && double(usable) / double(pairs) < USABLE_FLOOR)
            pieces << QStringLiteral("spread thin: %1 of %2 pairs usable").arg(usable).arg(pairs);
    }
    pieces << p.notes;
    if (p.windows.isEmpty()) {
        pieces << QStringLiteral("no stored bars for this name");
    } else {
        const LiquidityWindow* w = window_of(p, "1Y");
        // Without a one-year window the last one in the payload is used. back() is valid because
        // this branch runs only when there are windows.
        if (!w) w = &p.windows.back();
        pieces << QStringLiteral("%1 sessions to %2")
                      .arg(w->sessions ? QString::number(*w->sessions) : MISSING_TEXT,
                           w->last_day.isEmpty() ? MISSING_TEXT : w->last_day);
    }
    // The line is shown as an error only when there are no windows at all; a thin spread or a note
    // stays ordinary text.
    show_status(pieces.join(SEP), p.windows.isEmpty());
}

}  // namespace functions::company
