/*
 * Shows how a security's share count, buybacks and dividends moved over time, as a board, a chart,
 * a ribbon of figures and three boxes at the side. refresh() sends the request, on_answer() stores
 * a readable payload in payload_ and render() fills every part from it. on_failed() drops payload_
 * and empties the board and chart, but redraws the figures kept in the shown_ members as stale.
 * render(), draw_chart(), ribbon_items() and write_status() dereference payload_ unchecked, so
 * they may run only while it is set; board_rows() accepts an empty one.
 */
#include "functions/company/shrc_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/api_client.h"
#include "functions/company/flip_body.h"
#include "functions/company/stale_marks.h"
#include "core/palette.h"
#include "widgets/combo_sizing.h"
#include "widgets/export.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::company {
namespace {

const QString SEP = QStringLiteral(" \u00b7 ");

const QString FOOTNOTE = QStringLiteral(
    "one call over data the terminal already stores \u2014 no provider quota is spent when this panel loads \u00b7 "
    "*a split is not dilution*: the provider restates share counts backwards through splits, so a 4:1 does not show "
    "here as a 300% increase \u2014 the series is in today's share units all the way back rather than the counts as "
    "they were filed, and the closes it is multiplied by are split-adjusted to the same basis so an old market cap "
    "is not out by the split factor \u00b7 \u0394 green when the count *fell*, which is the opposite of this "
    "terminal's usual sign colouring and the right way round for a denominator \u00b7 the two cash lines carry "
    "opposite signs in the provider's own statement \u2014 net stock issuance is negative for a buyback while "
    "dividends paid are stored outflow-positive \u2014 and both are shown here as cash *returned*, so a company "
    "that issued more stock than it bought back shows zero buybacks rather than a negative number \u00b7 *a blank "
    "is not a zero*: a company that files no buyback line and one that bought nothing back are different facts and "
    "only the second is a zero \u00b7 yields divide the period's cash by the market cap at that same period end, "
    "converted into the reporting currency, so a period whose close is missing has blank yields rather than yields "
    "against today's price \u00b7 Grid names which of the provider's two share series the counts came from: the "
    "balance-sheet line shares the statements' period grid, the section-sourced one sits on a calendar grid and is "
    "used only where a name has no balance-sheet count at all \u2014 they are never mixed within one security "
    "\u00b7 Ctrl+E exports the board");

// The texts are sent unchanged as the request's limit, so each must stay a plain number. The
// constructor preselects index 1, which is "12"; reordering the list changes that default.
const QStringList COUNTS = {QStringLiteral("8"), QStringLiteral("12"), QStringLiteral("20"), QStringLiteral("40")};
constexpr int RAIL_MIN_WIDTH = 220;

// The payload holds fractions, so 0.0123 prints as 1.23. The board uses the forms without a unit
// because its column titles carry the percent sign; the rail and the ribbon use the _unit forms,
// which add it only to a present value, so a missing one stays the bare placeholder.
QString pct2(std::optional<double> v) { return v ? fmt_number(*v * 100.0, 2) : MISSING_TEXT; }
QString pct2_unit(std::optional<double> v) { return v ? pct2(v) + QLatin1Char('%') : MISSING_TEXT; }
QString signed_pct2(std::optional<double> v) { return v ? fmt_signed(*v * 100.0, 2) : MISSING_TEXT; }
QString signed_pct2_unit(std::optional<double> v) { return v ? signed_pct2(v) + QLatin1Char('%') : MISSING_TEXT; }
QString shares_m(std::optional<double> v) { return fmt_millions(v) + QStringLiteral(" m"); }

// Reversed sign colouring: a count that fell is green.
QString dilution_colour(std::optional<double> v, const QString& missing)
{
    // The caller picks the colour of a missing value: the board passes MUTED, the ribbon an empty
    // string. A change of -0.02 comes out green, 0.02 red and exactly 0 white.
    if (!v) return missing;
    return *v < 0.0 ? UP_GREEN : *v > 0.0 ? DOWN_RED : WHITE;
}

// The keys here must match those board_rows() writes into each row, since the key is all that ties
// a cell to its column.
ColumnSpecs board_columns()
{
    const CellFormatter millions = [](const QVariant& v) { return fmt_millions(v); };
    const CellFormatter pct = [](const QVariant& v) { return pct2(to_float(v)); };
    const ColourHook dilution = [](const QVariant& v) { return QVariant(dilution_colour(to_float(v), MUTED)); };
    const ColourHook muted = [](const QVariant&) { return QVariant(MUTED); };
    // Titles go through fromUtf8 because the delta sign takes more than one byte; the keys are
    // plain ASCII, for which fromLatin1 is enough.
    auto figure = [](const char* key, const char* title, CellFormatter f, ColourHook fg = {}, bool fence = false) {
        return ColumnSpec{.key = QString::fromLatin1(key), .title = QString::fromUtf8(title), .align = QStringLiteral("right"),
                          .formatter = std::move(f), .foreground = std::move(fg), .fence = fence};
    };
    return {
        ColumnSpec{QStringLiteral("period_end"), QStringLiteral("Period")},
        ColumnSpec{.key = QStringLiteral("fiscal"), .title = QStringLiteral("FY"), .foreground = muted},
        figure("shares", "Shares (m)", millions),
        figure("change", "\u0394 (m)", millions, dilution),
        figure("change_pct", "\u0394 %", [](const QVariant& v) { return signed_pct2(to_float(v)); }, dilution, true),
        figure("close", "Close", [](const QVariant& v) { return fmt_number(v, 2); }, muted),
        figure("market_cap", "Mkt cap (m)", millions, muted),
        figure("buyback_cash", "Buybacks (m)", millions),
        figure("dividend_cash", "Dividends (m)", millions, {}, true),
        figure("buyback_yield", "Buyback %", pct),
        figure("dividend_yield", "Div %", pct),
        figure("total_yield", "Total %", pct),
    };
}

// A missing figure becomes an invalid QVariant and not 0, which keeps "not filed" apart from a
// true zero on the board.
QVariant cell(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }

// Year and period joined by a space, leaving out a piece that is blank (ASCII white space only).
QString fiscal_text(const QString& year, const QString& period)
{
    // all_of is true for an empty range, so an empty string counts as blank too.
    auto blank = [](const QString& t) {
        return std::all_of(t.begin(), t.end(), [](QChar c) {
            return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
        });
    };
    // "2024" with "FY" gives "2024 FY", "2024" with a blank period gives "2024", and two blanks
    // give an empty string. A piece that is kept is not trimmed.
    if (blank(period)) return blank(year) ? QString() : year;
    return blank(year) ? period : year + QLatin1Char(' ') + period;
}


}  // namespace


ShrcPanel::ShrcPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, QStringLiteral("SHRC \u2014 Share Count & Buybacks"));
    frame.title->setMinimumWidth(frame.title->sizeHint().width());
    frame.toolbar->addWidget(toolbar_caption(QStringLiteral("periods")));
    period_ = new QComboBox(this);
    period_->setObjectName(QStringLiteral("period_box"));
    period_->addItems({QStringLiteral("annual"), QStringLiteral("quarterly")});
    adjust_to_contents(period_);
    frame.toolbar->addWidget(period_);
    frame.toolbar->addWidget(toolbar_caption(QStringLiteral("show")));
    count_ = new QComboBox(this);
    count_->setObjectName(QStringLiteral("count_box"));
    count_->addItems(COUNTS);
    count_->setCurrentIndex(1);
    adjust_to_contents(count_);
    frame.toolbar->addWidget(count_);
    reload_ = ::reload_button(this);
    frame.toolbar->addWidget(reload_);
    ribbon_ = frame.ribbon();
    // Stays hidden until the first render(); on_failed() does not show it, so a first request that
    // fails leaves no empty ribbon.
    ribbon_->hide();

    board_ = new BoardModel(board_columns(), this);
    board_->setObjectName(QStringLiteral("model"));

    // The body is placed first and every block made where it stays: a table moved after its
    // first measure is styled again, whole.
    auto* body = new FlipBody(true, this);
    frame.add_board(body, 1);
    auto* left = new QWidget(body->content());
    left->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->setSpacing(8);
    chart_ = new MultiLineChart(MultiLineOptions{.date_axis = true}, left);
    chart_->setObjectName(QStringLiteral("chart"));
    chart_->setMinimumHeight(240);
    // draw_chart() shows it once at least one point can be plotted.
    chart_->hide();
    // The chart has the stretch and takes the spare height, while the board below keeps the height
    // its rows need.
    left_layout->addWidget(chart_, 1);
    auto* host = new SidewaysHost(left);
    left_layout->addWidget(host, 0);
    board_view_ = make_table_view(board_, {.export_panel = this, .fit_height = true, .parent = host->viewport()});
    host->set_board(board_view_);

    auto* rail = new QWidget(body->content());
    auto* rail_layout = new QVBoxLayout(rail);
    rail_layout->setContentsMargins(0, 0, 0, 0);
    rail_layout->setSpacing(12);
    // The numbers 5, 3 and 4 equal the entries render() builds for each box; change them together.
    std::tie(latest_box_, latest_) = kv_box(QStringLiteral("Latest"), 5);
    std::tie(dilution_box_, dilution_) = kv_box(QStringLiteral("Annualized dilution"), 3);
    std::tie(basis_box_, basis_) = kv_box(QStringLiteral("Basis"), 4);
    latest_box_->setObjectName(QStringLiteral("latest_box"));
    dilution_box_->setObjectName(QStringLiteral("dilution_box"));
    basis_box_->setObjectName(QStringLiteral("basis_box"));
    for (SectionBox* box : {latest_box_, dilution_box_, basis_box_}) rail_layout->addWidget(box);
    rail_layout->addStretch(1);
    rail->setMinimumWidth(RAIL_MIN_WIDTH);
    body->set_blocks(left, rail);
    status_ = end_panel(frame, FOOTNOTE);

    // Connected last on purpose: addItems() and setCurrentIndex() above change the current index,
    // and an earlier connection would call reload() while the panel is still being built.
    connect(period_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    connect(count_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
}

QLabel* ShrcPanel::status_label() const { return status_; }

QAbstractItemModel* ShrcPanel::main_model() const { return board_; }

QString ShrcPanel::display_title() const
{
    if (security_ && !security_->symbol().trimmed().isEmpty()) return QStringLiteral("SHRC %1").arg(security_->symbol().trimmed());
    return QStringLiteral("SHRC");
}

std::optional<QString> ShrcPanel::export_content() const
{
    // The board is empty before the first answer, after a failure and for an answer without
    // points; there is then nothing to export. Otherwise the CSV is made from the board's model,
    // not from the payload.
    if (board_->rowCount() == 0) return std::nullopt;
    return table_to_csv(*board_);
}

void ShrcPanel::refresh()
{
    // This path only sets the status; the board, the chart and the boxes keep what they showed.
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("SHRC needs a symbol \u2014 try \u201cEQNR:OL SHRC\u201d"), true);
        return;
    }
    show_status(QStringLiteral("loading\u2026"));
    // Both choices are read from the boxes at the time of the call, so a reload after a change
    // picks up the new values.
    api().get(*this, QStringLiteral("/v1/securities/%1/share-history").arg(*security_->id()),
              {{QStringLiteral("period"), period_->currentText()}, {QStringLiteral("limit"), count_->currentText()}},
              [this](const Json& a) { on_answer(a); }, [this](const ApiError& e) { on_failed(e.text()); });
}

void ShrcPanel::on_answer(const Json& answer)
{
    // Read into a local first, so payload_ receives only readable answers. An unreadable one takes
    // the same path as a failed request.
    ShareHistoryPayload p = read_share_history(answer);
    if (!p.readable) {
        on_failed(QStringLiteral("malformed answer"));
        return;
    }
    payload_ = std::move(p);
    render();
}

void ShrcPanel::on_failed(const QString& error)
{
    // Dropped along with the board and the chart points, so no later code can take the old history
    // for the current one.
    payload_.reset();
    board_->set_rows({});
    chart_->clear_series();
    xs_.clear();
    // The rail and the ribbon keep the previous answer's figures, muted and marked stale.
    if (!shown_ribbon_.isEmpty()) {
        // shown_ribbon_ is filled only by render(), so a non-empty one proves that there are
        // earlier figures to keep. The muted copies are not written back to the shown_ members, so
        // a second failure in a row starts from the same originals.
        ribbon_->set_items(muted_items(shown_ribbon_));
        fill_kv(latest_, muted_entries(shown_latest_));
        fill_kv(dilution_, muted_entries(shown_dilution_));
        fill_kv(basis_, muted_entries(shown_basis_));
        for (SectionBox* box : {latest_box_, dilution_box_, basis_box_}) box->set_caption(STALE_CAPTION);
    }
    show_status(QStringLiteral("share history unavailable (%1)").arg(error), true);
}

BoardEntries ShrcPanel::board_rows() const
{
    BoardEntries rows;
    if (!payload_) return rows;
    // The points are taken as oldest first, the order in which write_status() prints its span, so
    // walking them backwards puts the latest period on the top row.
    for (auto it = payload_->points.crbegin(); it != payload_->points.crend(); ++it) {
        const SharePoint& p = *it;
        // An empty period end gets the placeholder text here, while missing numbers are left as
        // empty cells through cell().
        rows.push_back(BoardRow{{QStringLiteral("period_end"), p.period_end.isEmpty() ? MISSING_TEXT : p.period_end},
                                {QStringLiteral("fiscal"), fiscal_text(p.fiscal_year, p.fiscal_period)},
                                {QStringLiteral("shares"), cell(p.shares)},
                                {QStringLiteral("change"), cell(p.change)},
                                {QStringLiteral("change_pct"), cell(p.change_pct)},
                                {QStringLiteral("close"), cell(p.close)},
                                {QStringLiteral("market_cap"), cell(p.market_cap)},
                                {QStringLiteral("buyback_cash"), cell(p.buyback_cash)},
                                {QStringLiteral("dividend_cash"), cell(p.dividend_cash)},
                                {QStringLiteral("buyback_yield"), cell(p.buyback_yield)},
                                {QStringLiteral("dividend_yield"), cell(p.dividend_yield)},
                                {QStringLiteral("total_yield"), cell(p.total_yield)}});
    }
    return rows;
}

void ShrcPanel::draw_chart()
{
    chart_->clear_series();
    xs_.clear();
    std::vector<double> ys;
    // A point without a readable date or without a count is left out rather than drawn as zero.
    // xs_ and ys are pushed together, so they keep equal lengths.
    for (const SharePoint& p : payload_->points) {
        const std::optional<double> x = iso_to_epoch(p.period_end);
        if (!x || !p.shares) continue;
        xs_.push_back(*x);
        // Scaled to match the series name: 3,200,000,000 shares are plotted as 3200.
        ys.push_back(*p.shares / 1e6);
    }
    // Set before the early return, so an answer with nothing to plot also hides a chart that an
    // earlier answer had shown.
    chart_->setVisible(!xs_.empty());
    if (xs_.empty()) return;
    MultiLineSeriesStyle style;
    style.symbols = true;
    chart_->add_series(QStringLiteral("Shares (m)"), xs_, ys, style);
    chart_->autofit();
}

void ShrcPanel::render()
{
    // Needs payload_ to be set; on_answer() assigns it just before the call.
    const ShareHistoryPayload& p = *payload_;
    board_->set_rows(board_rows());
    draw_chart();
    // The entries are kept in members, not just passed on, because on_failed() redraws them muted
    // after payload_ is gone.
    shown_latest_ = {
        {QStringLiteral("Shares"), shares_m(p.shares)},
        {QStringLiteral("As of"), p.as_of},
        {QStringLiteral("Buyback yield"), pct2_unit(p.buyback_yield)},
        {QStringLiteral("Dividend yield"), pct2_unit(p.dividend_yield)},
        {QStringLiteral("Total yield"), pct2_unit(p.total_yield)},
    };
    shown_dilution_ = {
        {QStringLiteral("1 year"), signed_pct2_unit(p.dilution_1y)},
        {QStringLiteral("3 years"), signed_pct2_unit(p.dilution_3y)},
        {QStringLiteral("5 years"), signed_pct2_unit(p.dilution_5y)},
    };
    // Only the exact name shares_outstanding_bs reads as the balance sheet; every other non-empty
    // grid prints as "section".
    const QString grid = p.grid.isEmpty()                              ? MISSING_TEXT
                         : p.grid == QLatin1String("shares_outstanding_bs") ? QStringLiteral("balance sheet")
                                                                            : QStringLiteral("section");
    // The trim removes the space left over when the period type is empty: 12 points print "12
    // annual" or just "12".
    shown_basis_ = {
        {QStringLiteral("Grid"), grid},
        {QStringLiteral("Reporting"), p.currency},
        {QStringLiteral("Quote"), p.quote_currency},
        {QStringLiteral("Periods"), QStringLiteral("%1 %2").arg(p.points.size()).arg(p.period_type).trimmed()},
    };
    fill_kv(latest_, shown_latest_);
    fill_kv(dilution_, shown_dilution_);
    fill_kv(basis_, shown_basis_);
    // An empty caption removes the stale mark that an earlier failure may have set.
    for (SectionBox* box : {latest_box_, dilution_box_, basis_box_}) box->set_caption(QString());
    shown_ribbon_ = ribbon_items();
    ribbon_->set_items(shown_ribbon_);
    ribbon_->show();
    write_status();
}

StatItems ShrcPanel::ribbon_items() const
{
    const ShareHistoryPayload& p = *payload_;
    int shrinking = 0;
    // Each true comparison adds 1. A point whose change is missing is not counted as shrinking but
    // still belongs to the total: changes of none, -5, +2 and -1 give "2 of 4".
    for (const SharePoint& s : p.points) shrinking += s.change && *s.change < 0.0;
    const int n = int(p.points.size());
    // An empty colour string means that no colour is chosen for the figure. The total yield is
    // green at any non-zero value and gets no colour when it is zero or missing.
    return {
        {QStringLiteral("symbol"), p.symbol.isEmpty() ? MISSING_TEXT : p.symbol},
        {QStringLiteral("shares"), shares_m(p.shares)},
        {QStringLiteral("as of"), p.as_of.isEmpty() ? MISSING_TEXT : p.as_of},
        {QStringLiteral("1y dilution"), signed_pct2_unit(p.dilution_1y), dilution_colour(p.dilution_1y, QString())},
        {QStringLiteral("buyback yield"), pct2_unit(p.buyback_yield)},
        {QStringLiteral("div yield"), pct2_unit(p.dividend_yield)},
        {QStringLiteral("total yield"), pct2_unit(p.total_yield),
         p.total_yield && *p.total_yield != 0.0 ? UP_GREEN : QString()},
        {QStringLiteral("periods"), QString::number(n)},
        {QStringLiteral("shrinking"), QStringLiteral("%1 of %2").arg(shrinking).arg(n)},
    };
}

void ShrcPanel::write_status()
{
    const ShareHistoryPayload& p = *payload_;
    // The payload's notes come first, and the piece built below closes the line.
    QStringList pieces = p.notes;
    const qsizetype n = p.points.size();
    if (n == 0) {
        pieces << QStringLiteral("no normalized statements for this name");
    } else {
        auto end = [](const QString& t) { return t.isEmpty() ? MISSING_TEXT : t; };
        // The first and last points give the span. One point prints "1 annual period" without the
        // plural s and names the same end twice; an empty end prints as the placeholder.
        pieces << QStringLiteral("%1 %2 period%3, %4 \u2192 %5")
                      .arg(n)
                      .arg(p.period_type)
                      .arg(n == 1 ? QString() : QStringLiteral("s"))
                      .arg(end(p.points.front().period_end), end(p.points.back().period_end));
    }
    // An answer without points is still rendered, but its status carries the same flag that
    // on_failed() passes.
    show_status(pieces.join(SEP), n == 0);
}

}  // namespace functions::company
