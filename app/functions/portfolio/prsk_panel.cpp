/*
 * Turns one portfolio risk answer into a risk budget table, an underwater chart with a note, three
 * rail blocks and a status line. The free functions map the JSON to rows, pairs and texts without
 * touching a widget, and the panel puts their results on screen. The base class drives it: it asks
 * for the path and query, has the answer checked, and calls render once the payload is stored. A
 * range click changes the start date in the query and asks the server again, so nothing is
 * re-windowed locally. Figures arrive as fractions and are multiplied by 100 only for display.
 */
#include "functions/portfolio/prsk_panel.h"

#include <QButtonGroup>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/app_clock.h"
#include "core/palette.h"
#include "widgets/elided_label.h"
#include "core/formatters.h"
#include "widgets/multi_line_chart.h"
#include "widgets/in_place.h"
#include "widgets/table_view.h"
#include "widgets/value_bar_delegate.h"
#include "core/wire.h"

namespace functions::portfolio {
namespace {

constexpr int BOARD_MIN_WIDTH = 320;

// A missing number enters the row as an invalid QVariant and not as 0, so it cannot be taken for a
// real zero.
QVariant opt(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }

// A fraction as percent with two decimals and grouped thousands, no "%".
QString percent(const std::optional<double>& v) { return v ? fmt_fixed(*v * 100.0, 2) : MISSING_TEXT; }

QString signed_percent(const std::optional<double>& v)
{
    if (!v) return MISSING_TEXT;
    const QString text = fmt_fixed(*v * 100.0, 2);
    // 0.0123 gives "+1.23". Negative zero passes the >= 0 test but may print with a minus, and the
    // second test keeps it from becoming "+-0.00".
    return *v >= 0 && !text.startsWith(QLatin1Char('-')) ? QLatin1Char('+') + text : text;
}

QString ratio(const std::optional<double>& v) { return v ? fmt_fixed(*v, 2) : MISSING_TEXT; }

// The sign is added to a number only, so a missing value prints as the bare placeholder.
QString pct_sign(const std::optional<double>& v) { return v ? percent(v) + QLatin1Char('%') : MISSING_TEXT; }

QString signed_colour(const std::optional<double>& v)
{
    // Zero is dimmed like a missing value, being neither gain nor loss.
    if (!v || *v == 0) return DIM_TEXT;
    return *v > 0 ? UP_GREEN : DOWN_RED;
}

ColumnSpec right(const QString& key, const QString& title, CellFormatter formatter)
{
    return ColumnSpec{.key = key, .title = title, .align = QStringLiteral("right"), .formatter = std::move(formatter)};
}

// The order here is a contract with the constructor, which puts its bar delegate on column 6
// counted from zero, Risk%. Adding a column before it means changing that number too.
ColumnSpecs budget_columns()
{
    ColumnSpec vol = right(QStringLiteral("volatility"), QStringLiteral("Vol%"), [](const QVariant& v) { return percent(to_float(v)); });
    vol.fence = true;
    ColumnSpec beta = right(QStringLiteral("beta_to_portfolio"), QStringLiteral("βport"),
                            [](const QVariant& v) { return ratio(to_float(v)); });
    // The cell's tooltip is read from the row under this key; prsk_board_rows writes it, and the
    // two spellings must agree.
    beta.tooltip_key = QStringLiteral("beta_tip");
    ColumnSpec obs = right(QStringLiteral("obs"), QStringLiteral("Obs"), [](const QVariant& v) { return fmt_int(v); });
    obs.foreground = [](const QVariant& v) -> QVariant {
        const auto n = to_float(v);
        // Amber is for counts strictly below the limit; a count equal to it is muted, and so is a
        // missing one.
        return n && *n < PRSK_SHORT_OBS ? AMBER : MUTED;
    };
    obs.fence = true;
    return {
        ColumnSpec{QStringLiteral("ticker"), QStringLiteral("Ticker")},
        ColumnSpec{QStringLiteral("name"), QStringLiteral("Name")},
        right(QStringLiteral("weight"), QStringLiteral("Wgt%"), [](const QVariant& v) { return percent(to_float(v)); }),
        vol,
        beta,
        right(QStringLiteral("contribution"), QStringLiteral("RiskCtb%"), [](const QVariant& v) { return signed_percent(to_float(v)); }),
        right(QStringLiteral("contribution_pct"), QStringLiteral("Risk%"), [](const QVariant& v) { return percent(to_float(v)); }),
        obs,
    };
}

// Empty text counts as missing here, so a label is not left blank.
QString or_dash(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? *text : MISSING_TEXT;
}

}  // namespace

// The day counts are the longest the years can be: 365 + 1, 3 × 365 + 1 and 5 × 365 + 2, so leap
// days cannot make a window shorter than its label. "MAX", like an unknown label, gives no start.
std::optional<QDate> prsk_range_start(const QString& label, QDate today)
{
    if (label == QLatin1String("1Y")) return today.addDays(-366);
    if (label == QLatin1String("3Y")) return today.addDays(-1096);
    if (label == QLatin1String("5Y")) return today.addDays(-1827);
    return std::nullopt;
}

// Builds one row per position, keyed as budget_columns expects. The symbol, beta_tip and command
// keys belong to no column: the tip feeds the beta cell, and the command is there for the drill.
BoardEntries prsk_board_rows(const Json& answer)
{
    BoardEntries rows;
    for (const Json& p : wire::list(wire::object_or_empty(answer, "risk_budget"), "positions")) {
        const QString ticker = wire::text_or_empty(p, "ticker");
        const QString symbol = wire::text_or_empty(p, "symbol");
        const std::optional<qint64> obs = wire::integer(p, "obs");
        // For the tooltip a missing count is taken as 0 and so reads as too few returns, while the
        // Obs cell itself stays empty.
        const qint64 n = obs.value_or(0);
        BoardRow row{{QStringLiteral("ticker"), ticker},
                     {QStringLiteral("name"), wire::text_or_empty(p, "name")},
                     {QStringLiteral("symbol"), symbol},
                     {QStringLiteral("weight"), opt(wire::number(p, "weight"))},
                     {QStringLiteral("volatility"), opt(wire::number(p, "volatility"))},
                     {QStringLiteral("beta_to_portfolio"), opt(wire::number(p, "beta_to_portfolio"))},
                     {QStringLiteral("contribution"), opt(wire::number(p, "contribution"))},
                     {QStringLiteral("contribution_pct"), opt(wire::number(p, "contribution_pct"))},
                     {QStringLiteral("obs"), obs ? QVariant(*obs) : QVariant()}};
        row.set(QStringLiteral("beta_tip"),
                n < PRSK_SHORT_OBS
                    ? QStringLiteral("%1 daily returns — under %2 the covariance is withheld rather than shown thin")
                          .arg(n)
                          .arg(PRSK_SHORT_OBS)
                    : QStringLiteral("covariance with the book over %1 daily returns").arg(n));
        // The key is left out, not set to empty text, when the symbol cannot be turned into a
        // command.
        if (const auto command = symbol_drill(symbol, ticker, QStringLiteral("DES")))
            row.set(QStringLiteral("command"), *command);
        rows.push_back(row);
    }
    return rows;
}

// Each confidence level gives three lines (VaR, CVaR and the days in the tail), or a single line
// when its VaR is withheld.
KvEntries prsk_tail_pairs(const Json& answer)
{
    KvEntries out;
    for (const Json& t : wire::list(answer, "tail_risk")) {
        const std::optional<double> confidence = wire::number(t, "confidence");
        // Rounded and not cut, since a fraction times 100 can land just under the whole number;
        // 0.95 has to read "95%".
        const QString label = confidence ? QString::number(qRound64(*confidence * 100.0)) + QLatin1Char('%') : MISSING_TEXT;
        const qint64 obs = wire::integer(t, "tail_obs").value_or(0);
        const std::optional<double> var = wire::number(t, "var");
        // No VaR means there is nothing for CVaR to stand beside, so one amber line tells how many
        // tail days there were and the level ends here.
        if (!var) {
            out.push_back({QStringLiteral("VaR %1").arg(label), QStringLiteral("withheld · %1 in tail").arg(obs), AMBER});
            continue;
        }
        // A positive VaR is a loss, and the sign is told by word and colour: 0.021 prints "2.10%"
        // in red, -0.004 prints "0.40% gain" in green.
        QString value = fmt_fixed(std::abs(*var) * 100.0, 2) + QLatin1Char('%');
        if (*var < 0) value += QStringLiteral(" gain");
        out.push_back({QStringLiteral("VaR %1").arg(label), value, *var > 0 ? DOWN_RED : UP_GREEN});
        const std::optional<double> cvar = wire::number(t, "cvar");
        out.push_back({QStringLiteral("CVaR %1").arg(label),
                       cvar ? fmt_fixed(std::abs(*cvar) * 100.0, 2) + QLatin1Char('%') : MISSING_TEXT, DIM_TEXT});
        // A count below PRSK_THIN_TAIL is amber, to warn that the level rests on few days; a
        // missing count reads as "0 days" and is amber too.
        out.push_back({QStringLiteral("  tail %1").arg(label),
                       obs == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(obs),
                       obs < PRSK_THIN_TAIL ? AMBER : MUTED});
    }
    return out;
}

KvEntries prsk_drawdown_pairs(const Json& answer)
{
    const Json& s = wire::object_or_empty(answer, "drawdown_stats");
    const std::optional<double> worst = wire::number(s, "max_drawdown");
    const std::optional<double> current = wire::number(s, "current");
    const std::optional<QString> recovered = wire::text(s, "recovered_on");
    // Missing and zero both count as no fall. This decides between "not yet" and the placeholder
    // when there is no recovery date, so a book that never fell is not shown as waiting to
    // recover.
    const bool fell = worst && *worst != 0;
    QString recovered_text = MISSING_TEXT;
    if (recovered && !recovered->isEmpty()) recovered_text = *recovered;
    else if (fell) recovered_text = QStringLiteral("not yet");
    // Five entries, matching the five rows the constructor gives this block; change both together.
    return {
        {QStringLiteral("Max drawdown"), pct_sign(worst), fell ? DOWN_RED : DIM_TEXT},
        {QStringLiteral("Peak"), or_dash(wire::text_or_number(s, "peak_on")), MUTED},
        {QStringLiteral("Trough"), or_dash(wire::text_or_number(s, "trough_on")), MUTED},
        {QStringLiteral("Recovered"), recovered_text, recovered && !recovered->isEmpty() ? MUTED : AMBER},
        {QStringLiteral("Current"), pct_sign(current), current && *current < 0 ? DOWN_RED : DIM_TEXT},
    };
}

// Reads two sections of the answer: the first three figures come from tracking, the volatility and
// the contribution sum from risk_budget. The last two can therefore show when the tracking figures
// are missing.
KvEntries prsk_tracking_pairs(const Json& answer)
{
    const Json& t = wire::object_or_empty(answer, "tracking");
    const Json& b = wire::object_or_empty(answer, "risk_budget");
    const std::optional<double> ir = wire::number(t, "information_ratio");
    const std::optional<double> active = wire::number(t, "active_return_annualized");
    // An active return of 0.015 prints "+1.50%"; the percent sign is joined on only when there is
    // a number. The five entries match the block's five rows.
    return {
        {QStringLiteral("Tracking error"), pct_sign(wire::number(t, "tracking_error")), WHITE},
        {QStringLiteral("Info ratio"), ir ? fmt_signed(*ir, 2) : MISSING_TEXT, signed_colour(ir)},
        {QStringLiteral("Active p.a."), active ? signed_percent(active) + QLatin1Char('%') : MISSING_TEXT,
         signed_colour(active)},
        {QStringLiteral("Portfolio vol"), pct_sign(wire::number(b, "portfolio_volatility")), WHITE},
        {QStringLiteral("Σ contributions"), pct_sign(wire::number(b, "contribution_sum")), MUTED},
    };
}

QString prsk_status(const Json& answer)
{
    const Json& c = wire::object_or_empty(answer, "coverage");
    const qint64 days = wire::integer(c, "days").value_or(0);
    // A missing coverage section also reads as 0 days and ends here, before a range with no dates
    // could be printed.
    if (days == 0) return QStringLiteral("no priced history — enter trades in PRTU");
    // The first call fills %1 and %2 together; each later one fills the lowest place left, so the
    // order days, returns, securities must follow %3, %4 and %5.
    QString text = QStringLiteral("%1 → %2 · %3 days · %4 daily returns · %5 names")
                       .arg(or_dash(wire::text_or_number(answer, "from")), or_dash(wire::text_or_number(answer, "to")))
                       .arg(days)
                       .arg(wire::integer(c, "returns").value_or(0))
                       .arg(wire::integer(c, "securities").value_or(0));
    const QString ticker = wire::text_or_empty(wire::object_or_empty(answer, "benchmark"), "ticker");
    text += ticker.isEmpty() ? QStringLiteral(" · no benchmark set") : QStringLiteral(" · vs ") + ticker;
    return text;
}

QString prsk_chart_note(const Json& answer)
{
    const Json& s = wire::object_or_empty(answer, "drawdown_stats");
    const std::optional<double> worst = wire::number(s, "max_drawdown");
    if (!worst) return QStringLiteral("never under water in this window");
    const std::optional<QString> recovered = wire::text(s, "recovered_on");
    // The second percent sign in "%1%" is literal: -0.1234 gives "worst -12.34%". All three texts
    // go in with one call, so a percent sign inside one cannot be taken for a place to fill.
    return QStringLiteral("worst %1% · peak %2 → trough %3 · ")
               .arg(fmt_fixed(*worst * 100.0, 2), or_dash(wire::text_or_number(s, "peak_on")), or_dash(wire::text_or_number(s, "trough_on"))) +
           (recovered && !recovered->isEmpty() ? QStringLiteral("back to level ") + *recovered
                                               : QStringLiteral("still under water"));
}

const QString PrskPanel::FOOTNOTE = QStringLiteral(
    "one call over the same daily returns PORT's contribution table uses — no provider quota is spent when this panel "
    "loads · *the pairwise correlation grid is CORR's, not this panel's*: CORR has served it over portfolio scope since "
    "Stage 8 with the overlap count on every coefficient, so PRSK does the decomposition CORR cannot instead of "
    "answering the same question twice · *VaR and CVaR are empirical, not fitted*: the returns are sorted and the k-th "
    "worst is read off, so the tail count beside each level is the number of days it actually rests on — 99% over a "
    "year of trading is two days, and the rail takes the accent to say so · a VaR prints positive when money is lost, "
    "so a book whose worst 5% of days still gained shows a negative loss rather than a dropped minus sign · *the chart "
    "is the underwater line, because max drawdown alone cannot show the eleven months spent getting back*; Recovered "
    "reads “not yet” while the book is still below its old peak, which is not the same as no drawdown · tracking error "
    "takes the benchmark's move over the SAME interval the portfolio return spans, so a session the book could not be "
    "priced does not put a two-day benchmark move against a one-day portfolio move · *Σ RiskCtb does not close exactly "
    "on Vol and both are shown*: the identity needs the return to be Σ wᵢrᵢ at today's weights and the realised TWR is "
    "not that, so the gap measures how much the book turned over · Risk% normalises to that sum · Obs takes the accent "
    "under 20 daily returns, where βport was withheld server-side · Ctrl+E exports the budget");

// These labels are the button captions and also the keys prsk_range_start compares, so a label
// renamed only here would lose its start date and act like "MAX". The list is built on the first
// call.
const QStringList& PrskPanel::RANGES()
{
    static const QStringList labels = {QStringLiteral("1Y"), QStringLiteral("3Y"), QStringLiteral("5Y"), QStringLiteral("MAX")};
    return labels;
}

// The parts are made in the order they depend on each other: the model before its view, the boards
// and the rail before finish_frame, and clear_member last, because it writes to all of them.
PrskPanel::PrskPanel(ApiClient& api, QWidget* parent)
    : PortfolioAnalyticsPanel(api, QString::fromLatin1(FUNCTION), QStringLiteral("PRSK — Portfolio Risk"))
{
    setParent(parent);
    frame().toolbar->addSpacing(12);
    // The checked button is taken from range_, so the toolbar and the first request agree from the
    // start.
    auto [group, buttons] = make_button_group(this, RANGES(), {.checked = range_});
    range_group_ = group;
    range_buttons_ = buttons;
    for (ElidedButton* b : range_buttons_) frame().toolbar->addWidget(b);
    // buttonClicked comes from a user's click and not from setChecked, so the setChecked in
    // click_range does not lead back here. The cast holds because the group was made with
    // ElidedButtons only.
    connect(range_group_, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton* b) { click_range(static_cast<ElidedButton*>(b)->text()); });

    model_ = new BoardModel(budget_columns(), this);
    model_->setObjectName(QStringLiteral("board_model"));
    // Every block is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    auto* boards = new QWidget(this);
    auto* column = new QVBoxLayout(boards);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(section_box(QStringLiteral("Risk budget"), boards, [this](QWidget* box) {
        view_ = make_table_view(model_, {.export_panel = this, .fit_height = true, .parent = box});
        view_->setObjectName(QStringLiteral("riskBudget"));
        // Column 6 is Risk% in budget_columns.
        view_->setItemDelegateForColumn(6, new ValueBarDelegate(view_, {.neutral = true}));
        hug_sideways(view_, BOARD_MIN_WIDTH);
        install_drill(view_);
        return view_;
    }, {.align_left = true}), 0);
    column->addWidget(section_box(QStringLiteral("Drawdown"), boards, [this](QWidget* box) {
        auto* chart_host = new QWidget(box);
        auto* chart_layout = new QVBoxLayout(chart_host);
        chart_layout->setContentsMargins(0, 0, 0, 0);
        chart_layout->setSpacing(4);
        chart_ = new MultiLineChart(MultiLineOptions{.date_axis = true}, chart_host);
        chart_->setObjectName(QStringLiteral("chart"));
        chart_->setMinimumHeight(160);
        note_ = new ElidedLabel(chart_host);
        note_->setObjectName(QStringLiteral("chartNote"));
        chart_layout->addWidget(chart_, 1);
        chart_layout->addWidget(note_, 0);
        return chart_host;
    }), 1);

    // Six rows take two confidence levels of three lines each; the other blocks have one row for
    // each of their five pairs. The label fields are filled through these pointers and later
    // written by fill_kv.
    QWidget* rail = kv_rail({{QStringLiteral("Tail risk"), 6, "tail_block", &tail_},
                             {QStringLiteral("Drawdown"), 5, "drawdown_block", &drawdown_},
                             {QStringLiteral("vs benchmark"), 5, "tracking_block", &tracking_}});
    finish_frame(boards, rail, FOOTNOTE);
    // Puts the empty state on screen before the first answer. There is no payload yet, so the
    // base's clear is not needed.
    clear_member();
}

// Worked out from today's date at each request, so a panel left open overnight moves its window
// along. The text is in ISO form, year first.
std::optional<QString> PrskPanel::range_start() const
{
    const auto day = prsk_range_start(range_, app_clock::today());
    if (!day) return std::nullopt;
    return day->toString(Qt::ISODate);
}

ElidedButton* PrskPanel::range_button(const QString& label) const
{
    for (ElidedButton* b : range_buttons_)
        if (b->text() == label) return b;
    return nullptr;
}

void PrskPanel::click_range(const QString& label)
{
    // Set before control_changed, which sends the request at once and reads range_ through
    // analysis_query.
    range_ = label;
    // After a mouse click the button is already checked; this is for calls made from code, which
    // must move the highlight themselves.
    if (ElidedButton* b = range_button(label); b && !b->isChecked()) b->setChecked(true);
    control_changed();
}

QString PrskPanel::analysis_path(qint64 id) const { return QStringLiteral("/v1/portfolios/%1/risk").arg(id); }

QueryParams PrskPanel::analysis_query() const
{
    QueryParams params;
    // "MAX" sends no from parameter at all, leaving the start of the window to the server.
    if (const auto from = range_start()) params.push_back({QStringLiteral("from"), *from});
    return params;
}

// Looks at the type of the members it names, and lets those that are missing or null pass; the
// functions that build the rows and texts show placeholders for them. The first fault ends the
// check, and the base then calls fail instead of render.
std::optional<QString> PrskPanel::malformed(const Json& answer) const
{
    const QString why = QStringLiteral("malformed risk answer");
    if (!answer.is_object()) return why;
    for (const char* key : {"name", "from", "to"})
        if (const Json* m = wire::member(answer, key); m && !m->is_null() && !m->is_string()) return why;
    for (const char* key : {"tail_risk", "dates", "drawdown"})
        if (const Json* m = wire::member(answer, key); m && !m->is_null() && !m->is_array()) return why;
    // A single date of another type refuses the whole answer, so plot meets text dates only.
    for (const Json& d : wire::list(answer, "dates"))
        if (!d.is_string()) return why + QStringLiteral(": a date that is no text");
    // Stricter than the tests above: a ticker that is present but null is refused too.
    for (const Json& p : wire::list(wire::object_or_empty(answer, "risk_budget"), "positions"))
        if (const Json* t = wire::member(p, "ticker"); t && !t->is_string()) return why + QStringLiteral(": a position without a ticker");
    return std::nullopt;
}

// Must work without a payload, since it runs in the constructor and after the base has dropped the
// payload.
void PrskPanel::clear_member()
{
    model_->set_rows({});
    chart_->clear_series();
    note_->setText(QString());
    fill_kv(tail_, {});
    fill_kv(drawdown_, {});
    fill_kv(tracking_, {});
}

void PrskPanel::render()
{
    // arrived stores the payload just before it calls this, so there is one to read; a direct call
    // without a payload would break here.
    const Json& p = *payload();
    model_->set_rows(prsk_board_rows(p));
    fill_kv(tail_, prsk_tail_pairs(p));
    fill_kv(drawdown_, prsk_drawdown_pairs(p));
    fill_kv(tracking_, prsk_tracking_pairs(p));
    plot();
    // Comes last and replaces the "loading…" text once the figures are in place.
    set_status(prsk_status(p));
}

void PrskPanel::plot()
{
    // Cleared first, so a redraw does not lay a second line over the old one and an answer without
    // a series leaves an empty chart.
    chart_->clear_series();
    const Json& p = *payload();
    const Json& dates = wire::list(p, "dates");
    const Json& values = wire::list(p, "drawdown");
    if (dates.empty() || values.empty()) {
        note_->setText(QString());
        return;
    }
    std::vector<double> xs, ys;
    // Dates and values are paired by index up to the shorter list: 250 dates with 248 values give
    // at most 248 points.
    const size_t n = std::min(dates.size(), values.size());
    for (size_t i = 0; i < n; ++i) {
        const std::optional<double> x = iso_to_epoch(dates[i]);
        // An unreadable date drops its value as well, which keeps xs and ys the same length.
        if (!x) continue;
        xs.push_back(*x);
        // Scaled to match the series name: -0.12 is drawn at -12.
        ys.push_back(wire::number(values[i]).value_or(0.0) * 100.0);
    }
    // Reached when there were entries but none had a readable date; the chart stays empty and so
    // does the note.
    if (xs.empty()) {
        note_->setText(QString());
        return;
    }
    chart_->add_series(QStringLiteral("drawdown %"), xs, ys, {.color = DOWN_RED});
    chart_->autofit();
    // Set only once a line has been drawn, so the note does not describe a chart that is empty.
    note_->setText(prsk_chart_note(p));
}

}  // namespace functions::portfolio
