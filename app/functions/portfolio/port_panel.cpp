/*
 * Loads the user's portfolios, shows the chosen one as a book with a totals row, a ribbon of
 * figures and a return chart, and keeps the book live with polled quotes. Control runs from
 * refresh to on_portfolios to load_portfolio, which sends three requests: positions, figures for
 * the picked range, and the full return series. Their answers may land in any order, so each
 * handler fills its own share of the members and redraws from what is there. Quotes later change
 * the model's rows in place. Code that changes rows or stats_ must then call render_totals_row and
 * render_ribbon itself, as neither redraws on its own.
 */
#include "functions/portfolio/port_panel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTime>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <cmath>

#include "analytics/ranges.h"
#include "analytics/studies.h"
#include "core/api_client.h"
#include "core/app_clock.h"
#include "payloads/market_payloads.h"
#include "functions/portfolio/port_payload.h"
#include "core/palette.h"
#include "widgets/blocks.h"
#include "widgets/export.h"
#include "core/formatters.h"
#include "widgets/multi_line_chart.h"
#include "widgets/table_view.h"
#include "widgets/totals_model.h"
#include "widgets/value_bar_delegate.h"
#include "core/wire.h"

namespace functions::portfolio {
namespace {

// The caption doubles as the key: click_range gets the button's text, and span_of turns that same
// text into a span.
const QStringList& RANGE_LABELS()
{
    static const QStringList labels = {QStringLiteral("1M"), QStringLiteral("3M"), QStringLiteral("6M"),
                                       QStringLiteral("1Y"), QStringLiteral("YTD"), QStringLiteral("MAX")};
    return labels;
}

// A label that daily_range_span does not recognise counts as the whole history, so window_from
// then sends no start date.
RangeSpan span_of(const QString& label)
{
    return daily_range_span(label).value_or(RangeSpan::all());
}

// Missing, NaN and infinite values share the dash; 1.234 gives "1.23".
QString two_decimals(const std::optional<double>& v)
{
    if (!v || !std::isfinite(*v)) return QStringLiteral("—");
    return QString::number(*v, 'f', 2);
}

constexpr int CHART_MIN_WIDTH = 300;
// Space between the book and the chart in the body row.
constexpr int BODY_SPACING = 16;

// Takes 1 to 12 ASCII digits, so "42" passes while "", "-5" and "4a" do not. The length cap keeps
// the largest accepted number, 999999999999, well inside a qint64, so the later toLongLong cannot
// overflow.
bool all_digits(const QString& text)
{
    if (text.isEmpty() || text.size() > 12) return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// Holds the book with its totals row at their exact widths and scrolls the two sideways
// together in a dock too narrow for every column; as wide as the book wherever there is room.
class BookScroll : public QScrollArea {
public:
    explicit BookScroll(QWidget* parent) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("holdingsScroll"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        // The book view inside scrolls its own rows; a second vertical bar here would carry the
        // totals row out of sight.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }
    // QScrollArea caps its own hint at a multiple of the font height, which would leave a wide
    // book scrolling even where there is room. This hint passes on the inner widget's full width
    // instead, and fold_body measures the book by it.
    QSize sizeHint() const override
    {
        const QSize inner = widget() ? widget()->sizeHint() : QSize();
        return {inner.width() + 2 * frameWidth(), inner.height()};
    }
    // Lets the layout squeeze the area below the book's width; the sideways scroll bar takes over
    // from there.
    QSize minimumSizeHint() const override { return {MIN_WIDTH, 120}; }

    static constexpr int MIN_WIDTH = 320;
};

}  // namespace

const QString PortPanel::FOOTNOTE = QStringLiteral(
    "the totals row is frozen under the book and never scrolls away — it shares the book's column widths exactly, "
    "and every cell in it totals the column it sits under, so what you see is what adds up · that is why its Day% "
    "can differ from the ribbon's: the ribbon reports the book's close-to-close move while the row averages what "
    "the column currently shows · Qty and Last are blank there on purpose: a sum of quantities across different "
    "securities, or of their prices, is not a number · Contrib sums to the window's TWR, which is the ribbon's own "
    "TWR cell, and the two disagreeing means a position was opened or closed inside the window · Value, Day% and "
    "U-P&L go live on the 2-minute quote poll behind the market-hours gate; a stale or EOD-mode quote leaves the "
    "stored close standing, and the chart stays EOD because TWR is a daily-close construct · the Day% bar scales "
    "to the book's own largest move and the Wgt% bar is deliberately neutral, because a share has no sign · "
    "everything is in the portfolio's base currency, converted at the payload's own fx_rate · range buttons "
    "re-request the window's stats while the chart replots from the series it already holds · double-click a row "
    "to open its DES · Ctrl+E exports the book with its totals");

// Pairs of stats_ key and caption, in display order. The keys must match those given to set_stat:
// a cell whose key was never set shows a dash.
const QList<QPair<QString, QString>>& PortPanel::RIBBON()
{
    static const QList<QPair<QString, QString>> cells = {
        {QStringLiteral("value"), QStringLiteral("Value")},     {QStringLiteral("day"), QStringLiteral("Day")},
        {QStringLiteral("unrealized"), QStringLiteral("Unreal")}, {QStringLiteral("realized"), QStringLiteral("Realized")},
        {QStringLiteral("dividends"), QStringLiteral("Div")},   {QStringLiteral("twr"), QStringLiteral("TWR")},
        {QStringLiteral("vol"), QStringLiteral("Vol")},         {QStringLiteral("beta"), QStringLiteral("Beta")},
        {QStringLiteral("sharpe"), QStringLiteral("Sharpe")},   {QStringLiteral("maxdd"), QStringLiteral("MaxDD")},
    };
    return cells;
}

PortPanel::PortPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent), api_guard_(&api)
{
    frame_ = begin_panel(this, MNEMONIC());
    title_ = frame_.title;

    portfolio_box_ = new QComboBox;
    portfolio_box_->setObjectName(QStringLiteral("portfolios"));
    portfolio_box_->setMinimumWidth(140);
    portfolio_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    frame_.toolbar->addWidget(portfolio_box_);
    frame_.toolbar->addSpacing(12);
    auto [group, buttons] = make_button_group(this, RANGE_LABELS(), {.checked = range_label_});
    range_group_ = group;
    range_group_->setObjectName(QStringLiteral("range_group"));
    range_buttons_ = buttons;
    for (ElidedButton* b : range_buttons_) {
        b->setMinimumWidth(std::max(MIN_TOOL_BUTTON_WIDTH, b->sizeHint().width()));
        frame_.toolbar->addWidget(b);
    }

    frame_.add_board(build_book(), 0);
    chart_ = new MultiLineChart({.date_axis = true, .crosshair = true, .windowed = true}, this);
    chart_->setObjectName(QStringLiteral("chart"));
    chart_->setMinimumWidth(CHART_MIN_WIDTH);
    frame_.add_side(chart_, 1);
    // The width passes inside build_book ran before book_scroll_ was set and so used the minimum
    // book width. With the book and chart both in place, the fold point is worked out again from
    // the real width.
    fold_body();
    status_ = end_panel(frame_, FOOTNOTE);
    render_ribbon();

    connect(portfolio_box_, &QComboBox::currentIndexChanged, this, [this] { portfolio_picked(); });
    // buttonClicked follows a click and not setChecked, so click_range can check a button without
    // calling itself again.
    connect(range_group_, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton* b) { click_range(static_cast<ElidedButton*>(b)->text()); });
    // Once the chart shows some other stretch of time, no range button should look active.
    // range_label_ keeps its value, so later stats requests still use the last range picked.
    connect(chart_, &MultiLineChart::window_diverged, this, [this] { uncheck_group(range_group_); });

    // Children of the panel, so that a sign-out stops them (Panel::suspend).
    poll_timer_.setParent(this);
    // Both timers are members, destroyed before the QObject base, so they have left the child list
    // by the time the base deletes its children.
    status_timer_.setParent(this);
    poll_timer_.setInterval(POLL_MS);
    connect(&poll_timer_, &QTimer::timeout, this, [this] { poll_quotes(false); });
    poll_timer_.start();
    status_timer_.setInterval(STATUS_MS);
    connect(&status_timer_, &QTimer::timeout, this, [this] { fetch_market_status(); });
    status_timer_.start();
}

// Builds the book and the totals row as two table views in one box inside a sideways scroll area.
// The totals row stays put because it is a separate view below the one whose rows scroll.
QWidget* PortPanel::build_book()
{
    model_ = new HoldingsModel(this);
    model_->setObjectName(QStringLiteral("board_model"));
    // Made from the scroll area down, each view in the widget it stays in: a widget that joins
    // another after it was styled is styled again with everything inside it.
    auto* scroll = new BookScroll(this);
    auto* box = new QWidget(scroll->viewport());
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    book_view_ = make_table_view(model_, {.export_panel = this, .parent = box});
    book_view_->setObjectName(QStringLiteral("holdingsBook"));
    // A view does not own its delegates; the parent passed here is what frees them.
    book_view_->setItemDelegateForColumn(HoldingsModel::DAY, new ValueBarDelegate(book_view_));
    book_view_->setItemDelegateForColumn(HoldingsModel::WGT, new ValueBarDelegate(book_view_, {.neutral = true}));
    install_double_click_drill(book_view_, this);

    totals_ = new TotalsModel(model_->column_specs(), this);
    totals_->setObjectName(QStringLiteral("totals_model"));
    totals_view_ = make_table_view(totals_, {.export_panel = this, .fit_height = true, .parent = box});
    totals_view_->setObjectName(QStringLiteral("holdingsTotals"));
    // The book's header already captions the columns, as the two views share their widths.
    totals_view_->horizontalHeader()->hide();
    totals_view_->setSizePolicy(totals_view_->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    totals_view_->setSelectionMode(QAbstractItemView::NoSelection);
    install_shared_widths();

    // The stretch of 1 gives spare height to the book, while the totals view keeps its fixed
    // height.
    layout->addWidget(book_view_, 1);
    auto* rule = new QFrame(box);
    rule->setObjectName(QStringLiteral("sectionRule"));
    rule->setFixedHeight(1);
    layout->addWidget(rule);
    layout->addWidget(totals_view_, 0);
    render_totals_row();
    scroll->setWidget(box);
    // Set last, so the width pass that ran above saw a null book_scroll_; that is why the pass and
    // fold_body test it.
    book_scroll_ = scroll;
    return scroll;
}

// Ties the column widths of the two views together. The same pass is registered for both, so a
// refit started from either one also realigns the other, and it runs once here to set the first
// widths.
void PortPanel::install_shared_widths()
{
    // Both keep their columns' widths whole: the book's own scroll area scrolls sideways.
    for (QTableView* v : {book_view_, totals_view_}) set_min_table_width(v, NO_BOARD_CAP);
    const HugOperation group = install_group_hug({book_view_, totals_view_});
    // The book's pinned width holds its vertical scroll bar, which the one-row totals view
    // never gets: every pass ends with the totals view exactly as wide as the book.
    const HugOperation pass = [this, group] {
        group();
        totals_view_->setFixedWidth(pinned_width(book_view_));
        // The scroll area's hint follows its content, so the layout has to be told that the hint
        // may have changed. The fold point rests on the same width and is refreshed after it.
        if (book_scroll_) book_scroll_->updateGeometry();
        fold_body();
    };
    set_hug_group(book_view_, pass);
    set_hug_group(totals_view_, pass);
    pass();
}

void PortPanel::fold_body()
{
    // A dock without room for the whole book beside the chart puts the chart under the book,
    // the two then sharing the height, so that the book scrolls sideways only where it is
    // wider than the dock itself.
    const int book = std::max(BookScroll::MIN_WIDTH, book_scroll_ ? book_scroll_->sizeHint().width() : 0);
    // For a book 900 wide the threshold is 900 + 16 + 300 = 1216. A book narrower than 320 counts
    // as 320, giving 636.
    frame_.fold_below(book + BODY_SPACING + CHART_MIN_WIDTH, {1, 1});
}

// Recomputes the totals from the model's present rows. Nothing connects it to the model, so it has
// to follow set_positions, set_contrib and apply_quote by hand.
void PortPanel::render_totals_row()
{
    const TotalsRow row = holdings_totals(model_->rows());
    totals_->set_totals(row.cells, row.colours);
}

// Stores the cell without drawing it, so that a handler can set several and call render_ribbon
// once.
void PortPanel::set_stat(const QString& key, const QString& text, const QString& colour) { stats_[key] = {text, colour}; }

void PortPanel::render_ribbon()
{
    StatItems items;
    for (const auto& [key, caption] : RIBBON()) {
        const auto it = stats_.constFind(key);
        if (it == stats_.constEnd()) items.push_back({caption, QStringLiteral("—"), WHITE});
        else items.push_back({caption, it->first, it->second});
    }
    frame_.set_stats(items);
}

QString PortPanel::stat_value(const QString& key) const
{
    const auto it = stats_.constFind(key);
    return it == stats_.constEnd() ? QStringLiteral("—") : it->first;
}

QLabel* PortPanel::status_label() const { return status_; }

QAbstractItemModel* PortPanel::main_model() const { return model_; }

QString PortPanel::display_title() const
{
    const int i = portfolio_box_->currentIndex();
    if (i < 0) return MNEMONIC();
    return MNEMONIC() + QLatin1Char(' ') + portfolio_box_->itemText(i);
}

std::optional<qint64> PortPanel::selected_id() const
{
    const QVariant v = portfolio_box_->currentData();
    if (!v.isValid()) return std::nullopt;
    return v.toLongLong();
}

// Keeps a late success from hiding an error: if the stats request fails and the positions arrive
// after it, the error text stays. refresh and portfolio_picked clear the flag.
void PortPanel::set_status(const QString& text)
{
    // A failure of the current load stays until the next load.
    if (failed_) return;
    show_status(text);
}

void PortPanel::fail(const QString& text)
{
    failed_ = true;
    show_status(text, true);
}

// The id is only remembered here, since the list it must be found in may not be loaded yet;
// on_portfolios uses it once and clears it. An argument that is not a plain number leaves the
// current selection wanted.
void PortPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    if (!args.isEmpty() && all_digits(args.front())) pending_id_ = args.front().toLongLong();
    Panel::set_context(security, args);
}

void PortPanel::refresh()
{
    failed_ = false;
    show_status(QStringLiteral("loading…"));
    fetch_market_status();
    api().get(*this, QStringLiteral("/v1/portfolios"), [this](const Json& a) { on_portfolios(a); },
              [this](const ApiError& e) { fail(e.text()); });
}

// Window requests run under window_'s own panel id, so that id needs its own unregister, here as
// well as in detach. The client pointer is tested first in case the client has already gone.
PortPanel::~PortPanel()
{
    if (api_guard_) api_guard_->unregister(window_.panel_id());
}

void PortPanel::detach()
{
    poll_timer_.stop();
    status_timer_.stop();
    window_.bump();
    if (api_guard_) api_guard_->unregister(window_.panel_id());
    Panel::detach();
}

void PortPanel::fetch_market_status()
{
    // A failure is ignored: the last known statuses stand, and gate_open treats an exchange
    // without one as open.
    api().get(*this, QStringLiteral("/v1/markets/status"), [this](const Json& a) { on_market_status(a); },
              [](const ApiError&) {});
}

void PortPanel::on_market_status(const Json& answer)
{
    // An answer of the wrong shape returns before market_status_ is touched.
    if (!answer.is_object()) return;
    const Json* markets = wire::member(answer, "markets");
    if (!markets || !markets->is_array()) return;
    market_status_ = read_market_status(answer).markets;
}

// Refills the list and keeps the selection where it can. A pending id wins over the current one,
// and an id no longer listed falls back to the first entry: with ids 4, 7 and 9, wanting 7 picks
// index 1 and wanting 5 picks index 0.
void PortPanel::on_portfolios(const Json& answer)
{
    if (const auto why = malformed_portfolios(answer)) {
        fail(*why);
        return;
    }
    portfolios_ = read_portfolios(answer).portfolios;
    // Read before the box is cleared, as clearing it loses the current selection.
    const std::optional<qint64> wanted = pending_id_ ? pending_id_ : selected_id();
    pending_id_.reset();
    {
        // Clearing and refilling change the current index, and each such change would start a load
        // through portfolio_picked. With signals held back, the single load is started by hand
        // below, and so is the title change.
        const QSignalBlocker block(portfolio_box_);
        portfolio_box_->clear();
        int pick = -1;
        for (const PortfolioEntry& p : portfolios_) {
            // The count before addItem is the index this entry is about to get.
            if (wanted && p.id == *wanted) pick = portfolio_box_->count();
            portfolio_box_->addItem(p.name, QVariant::fromValue(p.id));
        }
        if (pick < 0 && portfolio_box_->count() > 0) pick = 0;
        portfolio_box_->setCurrentIndex(pick);
    }
    emit title_changed(display_title());
    if (portfolios_.isEmpty()) {
        positions_.clear();
        model_->set_positions({}, contrib_);
        render_totals_row();
        chart_->clear_series();
        perf_dates_.clear();
        perf_twr_.clear();
        perf_bench_.reset();
        set_status(QStringLiteral("no portfolios — create one in PRTU"));
        return;
    }
    // The list is not empty here, so an entry is selected and the id can be read without a test.
    args_ = {QString::number(*selected_id())};
    load_portfolio();
}

void PortPanel::portfolio_picked()
{
    ++local_generation_;
    failed_ = false;
    if (const auto id = selected_id()) args_ = {QString::number(*id)};
    emit title_changed(display_title());
    load_portfolio();
}

// Sends the three requests for the selected portfolio without waiting for one another.
void PortPanel::load_portfolio()
{
    const std::optional<qint64> id = selected_id();
    if (!id) return;
    api().get(*this, QStringLiteral("/v1/portfolios/%1/positions").arg(*id), [this](const Json& a) { on_positions(a); },
              [this](const ApiError& e) { fail(e.text()); });
    request_window();
    // The held series belongs to the earlier load. Emptying it makes a range click that comes
    // before the new answer ask for the series, where it would otherwise replot the old line.
    perf_dates_.clear();
    perf_twr_.clear();
    perf_bench_.reset();
    request_series();
}

// First day of the picked range as ISO text: 1 January of this year for YTD, today less the span's
// days for a day count, and none for the whole history, which drops the "from" parameter.
std::optional<QString> PortPanel::window_from() const
{
    const QDate today = app_clock::today();
    const RangeSpan span = span_of(range_label_);
    switch (span.kind) {
    case RangeSpan::Kind::All: return std::nullopt;
    case RangeSpan::Kind::Ytd: return QDate(today.year(), 1, 1).toString(Qt::ISODate);
    case RangeSpan::Kind::Days: return today.addDays(-span.days).toString(Qt::ISODate);
    }
    return std::nullopt;
}

// Asks for the figures and contributions of the picked range. It goes through window_ and not the
// panel itself, so retiring an older range request leaves the positions and series requests alone.
void PortPanel::request_window()
{
    const std::optional<qint64> id = selected_id();
    if (!id) return;
    QueryParams params;
    if (const auto from = window_from()) params.push_back({QStringLiteral("from"), *from});
    // Only the newest window's answer counts, and only for the load it was asked in.
    window_.bump();
    const int load = generation();
    api().get(window_, QStringLiteral("/v1/portfolios/%1/performance").arg(*id), params,
              [this, load](const Json& a) {
                  if (load == generation()) on_window(a);
              },
              [this, load](const ApiError& e) {
                  // Without this test, the failure of an earlier load could set failed_ and block
                  // the status of the present one.
                  if (load == generation()) fail(e.text());
              });
}

// Sends no start date, so the answer covers the full history and a later range change can be drawn
// without another request.
void PortPanel::request_series()
{
    const std::optional<qint64> id = selected_id();
    if (!id) return;
    api().get(*this, QStringLiteral("/v1/portfolios/%1/performance").arg(*id), [this](const Json& a) { on_series(a); },
              [this](const ApiError& e) { fail(e.text()); });
}

void PortPanel::on_positions(const Json& answer)
{
    if (const auto why = malformed_positions(answer)) {
        fail(*why);
        return;
    }
    const PositionsPayload p = read_positions(answer);
    positions_ = p.positions;
    base_currency_ = p.base_currency;
    totals_payload_ = p.totals;
    title_->setText(p.name.isEmpty() ? MNEMONIC() : p.name + QStringLiteral(" PORT"));
    // contrib_ is already filled if the window's answer came first; if it comes later, on_window
    // adds the contributions to these rows. Either order ends with the same book.
    model_->set_positions(positions_, contrib_);
    const PortfolioTotals& t = totals_payload_;
    set_stat(QStringLiteral("value"), fmt_abbrev(t.value), WHITE);
    set_stat(QStringLiteral("day"), fmt_signed_pct(t.day_change_pct), sign_colour(t.day_change_pct));
    set_stat(QStringLiteral("unrealized"), fmt_signed(t.unrealized_pnl), sign_colour(t.unrealized_pnl));
    set_stat(QStringLiteral("realized"), fmt_signed(t.realized_pnl), sign_colour(t.realized_pnl));
    set_stat(QStringLiteral("dividends"), fmt_abbrev(t.dividends_received), WHITE);
    render_totals_row();
    render_ribbon();
    if (positions_.isEmpty()) {
        // An empty book with a realized result other than zero has been traded and closed out; a
        // missing or zero result gets the hint to enter trades.
        const bool realized = t.realized_pnl && *t.realized_pnl != 0;
        set_status(realized ? QStringLiteral("all positions closed — realized P&L in the ribbon")
                            : QStringLiteral("no open positions — enter trades in PRTU"));
        return;
    }
    QStringList parts = {QStringLiteral("%1 positions").arg(positions_.size()),
                         QStringLiteral("base %1").arg(base_currency_),
                         QStringLiteral("asof %1").arg(p.asof.isEmpty() ? QStringLiteral("—") : p.asof)};
    // Missing counts read as 0, so the note stays off without coverage figures. With 18 priced of
    // 20 the line gains "priced 18/20".
    const qint64 priced = p.coverage.priced.value_or(0), count = p.coverage.positions.value_or(0);
    if (priced < count) parts << QStringLiteral("priced %1/%2").arg(priced).arg(count);
    set_status(parts.join(QStringLiteral(" · ")));
    // Forced past the market-hours gate, so a fresh book asks for quotes at once and not at the
    // next timer tick.
    poll_quotes(true);
}

// Takes the figures that depend on the range: contributions, TWR, Vol, Beta, Sharpe and MaxDD. The
// other ribbon cells come from on_positions.
void PortPanel::on_window(const Json& answer)
{
    if (const auto why = malformed_performance(answer)) {
        fail(*why);
        return;
    }
    const PerformancePayload p = read_performance(answer);
    contrib_ = p.contribution;
    model_->set_contrib(contrib_);
    const PerformanceStats& s = p.stats;
    set_stat(QStringLiteral("twr"), fmt_signed_pct(s.twr_pct), sign_colour(s.twr_pct));
    set_stat(QStringLiteral("vol"), fmt_pct(s.vol, 1), WHITE);
    set_stat(QStringLiteral("beta"), two_decimals(s.beta), WHITE);
    set_stat(QStringLiteral("sharpe"), two_decimals(s.sharpe), WHITE);
    set_stat(QStringLiteral("maxdd"), fmt_signed_pct(s.max_drawdown), sign_colour(s.max_drawdown));
    render_totals_row();
    render_ribbon();
}

// Takes just the dates and the two lines. The stats in this answer are left unread, because the
// ribbon's must match the picked range.
void PortPanel::on_series(const Json& answer)
{
    if (const auto why = malformed_performance(answer)) {
        fail(*why);
        return;
    }
    PerformancePayload p = read_performance(answer);
    perf_dates_ = p.dates;
    perf_twr_ = std::move(p.twr);
    perf_bench_ = std::move(p.benchmark_twr);
    bench_name_ = p.benchmark_ticker.isEmpty() ? QStringLiteral("benchmark") : p.benchmark_ticker;
    replot();
}

// Redraws both lines from the held series, rebased to 100 at the range's first index so that they
// can be compared from there. The full history is plotted and only the visible stretch is
// narrowed, so earlier points remain in the chart.
void PortPanel::replot()
{
    chart_->clear_series();
    if (perf_dates_.isEmpty()) return;
    const int anchor = range_start_index(perf_dates_, span_of(range_label_));
    QList<QPair<QString, const std::vector<std::optional<double>>*>> legs = {
        {QStringLiteral("TWR (%1)").arg(range_label_), &perf_twr_}};
    if (perf_bench_) legs.push_back({bench_name_, &*perf_bench_});
    std::optional<double> first_x, last_x;
    bool drawn = false;
    for (const auto& [name, values] : legs) {
        const studies::OptionalValues rebased = studies::rebase(*values, 100.0, anchor);
        std::vector<double> xs, ys;
        // Values and dates are paired by index, so the shorter list sets the limit: 250 dates with
        // 248 values give 248 points.
        const size_t n = std::min(rebased.size(), size_t(perf_dates_.size()));
        for (size_t i = 0; i < n; ++i) {
            const std::optional<double> x = iso_to_epoch(perf_dates_.at(qsizetype(i)));
            // A point lacking a readable date or a value is left out of both lists, which keeps xs
            // and ys the same length.
            if (!x || !rebased[i]) continue;
            xs.push_back(*x);
            ys.push_back(*rebased[i]);
        }
        // Skips a leg with nothing to draw, which also makes front and back below valid.
        if (xs.empty()) continue;
        chart_->add_series(name, xs, ys);
        drawn = true;
        first_x = first_x ? std::min(*first_x, xs.front()) : xs.front();
        last_x = last_x ? std::max(*last_x, xs.back()) : xs.back();
    }
    if (!drawn) return;
    // Something was drawn, so first_x and last_x are set. If the anchor's date cannot be read, the
    // view starts at the earliest point drawn.
    const std::optional<double> anchor_x = iso_to_epoch(perf_dates_.at(anchor));
    chart_->set_visible_xrange(anchor_x.value_or(*first_x), *last_x);
}

ElidedButton* PortPanel::range_button(const QString& label) const
{
    for (ElidedButton* b : range_buttons_)
        if (b->text() == label) return b;
    return nullptr;
}

// Fetches new figures for the range but redraws the chart from the series in hand, asking for that
// series only when none is held. The button is checked here for calls that did not come from a
// click.
void PortPanel::click_range(const QString& label)
{
    range_label_ = label;
    if (ElidedButton* b = range_button(label); b && !b->isChecked()) b->setChecked(true);
    request_window();
    if (perf_dates_.isEmpty()) request_series();
    else replot();
}

// Errs on the side of polling: one exchange that is open, has no entry or has an unknown status
// opens the gate. It shuts when each exchange in the book is known to be closed, or when the book
// is empty.
bool PortPanel::gate_open() const
{
    QSet<QString> exchanges;
    for (const PositionRow& p : positions_) exchanges.insert(p.exchange);
    if (exchanges.isEmpty()) return false;
    for (const QString& e : exchanges) {
        const auto it = market_status_.constFind(e);
        // The entry is itself optional, so the first star reaches the optional and the second the
        // flag inside it.
        if (it == market_status_.constEnd() || !it->has_value() || **it) return true;
    }
    return false;
}

// Forcing skips the market-hours gate and nothing else; an empty book or a suspended panel still
// sends no request.
void PortPanel::poll_quotes(bool force)
{
    if (positions_.isEmpty() || suspended()) return;
    if (!force && !gate_open()) return;
    QList<qint64> ids;
    for (const PositionRow& p : positions_) {
        // Counts the ids gathered, so positions without an id do not use up the limit. Positions
        // past it are left out of the request.
        if (ids.size() >= MAX_QUOTE_IDS) break;
        if (p.id) ids.push_back(*p.id);
    }
    if (ids.isEmpty()) return;
    // A failed poll stays silent and the rows keep their present values.
    api().get(*this, QStringLiteral("/v1/quotes"), {{QStringLiteral("ids"), quote_ids_param(ids)}},
              [this](const Json& a) { on_quotes(a); }, [](const ApiError&) {});
}

void PortPanel::on_quotes(const Json& answer)
{
    if (!answer.is_object()) return;
    bool changed = false;
    // apply_quote stands on the left on purpose: with changed first, || would skip the remaining
    // quotes after the first one that altered a row.
    for (const QuoteRow& q : read_quotes(answer).quotes) changed = model_->apply_quote(q) || changed;
    if (!changed) return;
    // Replaces the Value cell with the sum of the live rows; when no row has a value, the earlier
    // figure stays.
    if (const auto total = model_->total_value()) set_stat(QStringLiteral("value"), fmt_abbrev(total), WHITE);
    render_totals_row();
    render_ribbon();
    // The book's base stays on the line while live quotes land.
    QString text = QStringLiteral("%1 positions · base %2 · quotes %3")
                       .arg(model_->rows().size())
                       .arg(base_currency_, app_clock::time_now().toString(QStringLiteral("HH:mm:ss")));
    // Quotes can land with the gate shut, for instance after the forced poll that follows a load.
    if (!gate_open()) text += QStringLiteral(" · markets closed");
    set_status(text);
}

// Writes the cells as displayed, in the model's column order, then the totals as a last line
// computed from the same rows. An empty book exports nothing.
std::optional<QString> PortPanel::export_content() const
{
    if (model_->rows().isEmpty()) return std::nullopt;
    QStringList headers;
    for (const ColumnSpec& s : model_->column_specs()) headers << s.title;
    QList<QVariantList> lines;
    for (int r = 0; r < model_->rows().size(); ++r) {
        QVariantList line;
        for (int c = 0; c < HoldingsModel::COLUMN_COUNT; ++c) line << model_->text_at(r, c);
        lines << line;
    }
    const TotalsRow totals = holdings_totals(model_->rows());
    QVariantList last;
    for (const QString& cell : totals.cells) last << cell;
    lines << last;
    return rows_to_csv(headers, lines);
}

}  // namespace functions::portfolio
