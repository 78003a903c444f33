/*
 * Shows a security's regression beta against a benchmark index, with charts, figures and a
 * comparison to the stored beta. A refresh loads the benchmark list once it is needed, then asks
 * for the regression; changing the benchmark, window or frequency asks again. The JSON answer is
 * first read into a payload of optional values, and only a usable payload replaces the shown one
 * and is drawn. A counter raised with each request lets late answers be dropped, so the panel
 * follows the latest selection. Export works from the same stored payload as the drawing.
 */
#include "functions/charting/beta_panel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>

#include "core/api_client.h"
#include "functions/charting/chart_controls.h"
#include "core/palette.h"
#include "widgets/blocks.h"
#include "widgets/elided_label.h"
#include "widgets/export.h"
#include "core/formatters.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"
#include "core/wire.h"

namespace functions::charting {
namespace {

const QString SEP = QStringLiteral(" · ");

// Zero gets a plus sign too: 1.0424 gives "+1.042" and 0 gives "+0.000".
QString signed3(double v) { return (v >= 0 ? QStringLiteral("+") : QString()) + QString::number(v, 'f', 3); }

// Turns the fractions into percent for the scatter, 0.0123 becoming 1.23; a point lacking either
// return can't be placed and gives none.
std::optional<std::pair<double, double>> xy(const BetaPoint& p)
{
    if (!p.x || !p.y) return std::nullopt;
    return std::pair{*p.x * 100.0, *p.y * 100.0};
}

}  // namespace

QList<BenchmarkEntry> read_benchmarks(const Json& answer)
{
    QList<BenchmarkEntry> out;
    for (const Json& m : wire::list(answer, "markets")) {
        const auto id = wire::integer(m, "security_id");
        // The id is what a later request sends as benchmark_id, so an entry without one could not
        // be selected.
        if (!id) continue;
        out.push_back({wire::text_or_empty(m, "market"), wire::text_or_empty(m, "code"), *id});
    }
    return out;
}

// Absent or unreadable fields stay empty rather than failing the whole read. Only a missing
// top-level observation count sets the error, and fetch then refuses the payload.
BetaPayload read_beta(const Json& answer)
{
    BetaPayload p;
    for (const Json& pt : wire::list(answer, "points"))
        p.points.push_back({wire::text_or_empty(pt, "date"), wire::number(pt, "x"), wire::number(pt, "y")});
    if (const Json* f = wire::object(answer, "fit")) {
        // The values are positional and must keep the order of BetaFit's fields; most share one
        // type, so a swap would compile unnoticed.
        BetaFit fit{wire::number(*f, "beta"),          wire::number(*f, "alpha"),        wire::number(*f, "r2"),
                    wire::number(*f, "stderr"),        wire::number(*f, "adjusted_beta"), wire::number(*f, "alpha_annual"),
                    wire::number(*f, "correlation"),   wire::integer(*f, "obs")};
        // render and the status line dereference beta, r2 and obs without a check, relying on a
        // kept fit having all three.
        if (fit.beta && fit.r2 && fit.obs) p.fit = fit;
    }
    for (const Json& r : wire::list(answer, "rolling"))
        p.rolling.emplace_back(wire::text_or_empty(r, "date"), wire::number(r, "value"));
    p.roll = wire::text_or_number(answer, "roll").value_or(QString());
    if (const Json* s = wire::object(answer, "stored")) {
        p.stored_beta = wire::number(*s, "beta");
        p.stored_window = wire::text_or_empty(*s, "window");
        p.stored_frequency = wire::text_or_empty(*s, "frequency");
        const Json& clamp = wire::list(*s, "clamp");
        // Bounds are kept only as a complete pair of numbers; otherwise the Clamp row shows the
        // missing mark.
        if (clamp.size() == 2) {
            const auto lo = wire::number(clamp[0]), hi = wire::number(clamp[1]);
            if (lo && hi) p.clamp = std::pair{*lo, *hi};
        }
        p.at_clamp = wire::boolean(*s, "at_clamp").value_or(false);
    }
    if (const Json* b = wire::object(answer, "benchmark")) {
        p.has_benchmark = true;
        p.benchmark_symbol = wire::text_or_empty(*b, "symbol");
        p.benchmark_currency = wire::text_or_empty(*b, "currency");
    }
    if (const Json* s = wire::object(answer, "security")) p.security_currency = wire::text_or_empty(*s, "currency");
    p.benchmark_source = wire::text_or_empty(answer, "benchmark_source");
    p.from = wire::text_or_empty(answer, "from");
    p.to = wire::text_or_empty(answer, "to");
    p.window = wire::text_or_empty(answer, "window");
    p.frequency = wire::text_or_empty(answer, "frequency");
    p.obs = wire::integer(answer, "obs");
    // Notes that aren't text are skipped. The first one kept may become the status message when
    // there is no benchmark.
    for (const Json& n : wire::list(answer, "notes"))
        if (auto t = wire::text(n)) p.notes << *t;
    if (!p.obs) p.error = QStringLiteral("malformed beta answer: no observation count");
    return p;
}

QString fmt_beta(std::optional<double> v) { return v ? signed3(*v) : MISSING_TEXT; }

QString fmt_plain(std::optional<double> v) { return v ? QString::number(*v, 'f', 3) : MISSING_TEXT; }

// With beta 0.9 and error 0.3 the ratio is 3, so the text is "0.300  (β ≠ 0)"; with 0.3 and 0.2 it
// is 1.5, giving "0.200  (β ~ 0)". The zero test comes before the division.
QString stderr_text(std::optional<double> beta, std::optional<double> se)
{
    if (!se) return MISSING_TEXT;
    QString text = QString::number(*se, 'f', 3);
    if (!beta || *se == 0) return text;
    return text + (std::abs(*beta / *se) >= BetaPanel::T_SIGNIFICANT ? QStringLiteral("  (β ≠ 0)") : QStringLiteral("  (β ~ 0)"));
}

// Closeness is tested before the clamp, so a clamped beta within 0.05 of the fit still reads
// "yes". A fit of -0.40 against a stored 0.00 at the clamp reads "no — clamped".
QString agrees_text(std::optional<double> beta, std::optional<double> stored, bool at_clamp)
{
    if (!beta || !stored) return MISSING_TEXT;
    if (std::abs(*beta - *stored) < 0.05) return QStringLiteral("yes");
    return at_clamp ? QStringLiteral("no — clamped") : QStringLiteral("no — other basis");
}

// These texts are both the button labels and the values sent as the window parameter, so changing
// one changes the request. The initial window_ should be among them, as it names the button
// checked at the start.
const QStringList& BetaPanel::WINDOWS()
{
    static const QStringList w = {QStringLiteral("1Y"), QStringLiteral("3Y"), QStringLiteral("5Y")};
    return w;
}

// The first entry is the initial choice, since the combo box selects the first item added to it;
// the text is sent as it stands.
const QStringList& BetaPanel::FREQUENCIES()
{
    static const QStringList f = {QStringLiteral("weekly"), QStringLiteral("daily")};
    return f;
}

// render picks these names by index and the constructor sizes the box by their count, so adding or
// moving a row means changing render's list as well.
const QStringList& BetaPanel::FIT_ROWS()
{
    static const QStringList r = {QStringLiteral("Beta"),          QStringLiteral("R²"),         QStringLiteral("Std error"),
                                  QStringLiteral("Adjusted beta"), QStringLiteral("Alpha p.a."), QStringLiteral("Correlation"),
                                  QStringLiteral("Observations")};
    return r;
}

const QStringList& BetaPanel::STORED_ROWS()
{
    static const QStringList r = {QStringLiteral("Stored beta"), QStringLiteral("Basis"), QStringLiteral("Clamp"),
                                  QStringLiteral("Agrees")};
    return r;
}

const QStringList& BetaPanel::COVERAGE_ROWS()
{
    static const QStringList r = {QStringLiteral("Benchmark"), QStringLiteral("Source"), QStringLiteral("Window"),
                                  QStringLiteral("Frequency"), QStringLiteral("Currency")};
    return r;
}

const QString BetaPanel::MARKET_DEFAULT = QStringLiteral("market default");
const QString BetaPanel::FOOTNOTE = QStringLiteral(
    "ordinary least squares of this security's logarithmic returns on the benchmark's, over the window and frequency "
    "shown · **unclamped**: the stored beta metric that SCR, GP, RV and WACC read is the same regression clamped to "
    "[0, 3] for cost-of-capital use, so a name whose beta is negative reads 0.00 there and its real figure here — 945 "
    "securities sit on that floor · both legs are measured over the same intervals, on the days both lines traded; "
    "closes are split-adjusted and each leg is in its own currency, so a cross-currency benchmark puts the FX rate "
    "into the fit · R² is the share of this security's variance the benchmark explains, and a beta whose R² is near "
    "zero is a slope through noise · adjusted beta is Blume's ⅔ raw + ⅓ · alpha is the intercept annualized at 252 "
    "days or 52 weeks · the rolling line starts only once a full window of observations has accumulated");

// Builds the toolbar, the two charts and the rail of figures, and connects the signals last.
// Filling the combo boxes changes their current index, which would otherwise start requests during
// construction.
BetaPanel::BetaPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, QStringLiteral("BETA — Beta & Regression"));
    title_ = frame.title;

    frame.toolbar->addWidget(new QLabel(QStringLiteral("vs")));
    benchmark_box_ = new QComboBox;
    benchmark_box_->setObjectName(QStringLiteral("benchmark_box"));
    benchmark_box_->setMinimumWidth(150);
    benchmark_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    benchmark_box_->addItem(MARKET_DEFAULT);
    frame.toolbar->addWidget(benchmark_box_);
    frame.toolbar->addSpacing(12);
    // The group is given window_ as its checked label, so the button shown as pressed and the
    // first request agree.
    auto [group, buttons] = make_button_group(this, WINDOWS(), {.checked = window_});
    window_group_ = group;
    window_group_->setObjectName(QStringLiteral("window_group"));
    window_buttons_ = buttons;
    add_buttons(frame.toolbar, window_buttons_, MIN_TOOL_BUTTON_WIDTH);
    frame.toolbar->addSpacing(12);
    frame.toolbar->addWidget(new QLabel(QStringLiteral("freq")));
    frequency_box_ = new QComboBox;
    frequency_box_->setObjectName(QStringLiteral("frequency_box"));
    frequency_box_->addItems(FREQUENCIES());
    frequency_box_->setMinimumWidth(80);
    frame.toolbar->addWidget(frequency_box_);

    // The points come in the answer's order, not sorted by benchmark return, so x may go back and
    // forth here, unlike on the rolling chart's date axis.
    scatter_ = new MultiLineChart({.crosshair = true, .monotonic_x = false});
    scatter_->setObjectName(QStringLiteral("scatter"));
    rolling_ = new MultiLineChart({.date_axis = true, .crosshair = true});
    rolling_->setObjectName(QStringLiteral("rolling_chart"));
    scatter_block_ = new SectionBox(QStringLiteral("Regression"), scatter_);
    scatter_block_->setObjectName(QStringLiteral("scatter_block"));
    rolling_block_ = new SectionBox(QStringLiteral("Rolling beta"), rolling_);
    rolling_block_->setObjectName(QStringLiteral("rolling_block"));
    // Both blocks stay hidden until render has something to put in them.
    scatter_block_->hide();
    rolling_block_->hide();
    auto* board = new QWidget;
    auto* board_layout = new QVBoxLayout(board);
    board_layout->setContentsMargins(0, 0, 0, 0);
    board_layout->addWidget(scatter_block_, 1);
    board_layout->addWidget(rolling_block_, 1);
    frame.add_board(board, 1);

    // Each box gets one label pair for each row name; render fills the pairs in the same order.
    auto [fit_box, fit_labels] = kv_box(QStringLiteral("Fit"), int(FIT_ROWS().size()));
    auto [stored_box, stored_labels] = kv_box(QStringLiteral("Stored metric"), int(STORED_ROWS().size()));
    auto [cov_box, cov_labels] = kv_box(QStringLiteral("Coverage"), int(COVERAGE_ROWS().size()));
    fit_ = std::make_unique<KvPairs>(fit_labels);
    stored_ = std::make_unique<KvPairs>(stored_labels);
    coverage_ = std::make_unique<KvPairs>(cov_labels);
    auto* rail = new QWidget;
    auto* rail_layout = new QVBoxLayout(rail);
    rail_layout->setContentsMargins(0, 0, 0, 0);
    rail_layout->setSpacing(12);
    for (QWidget* w : {static_cast<QWidget*>(fit_box), static_cast<QWidget*>(stored_box), static_cast<QWidget*>(cov_box)})
        rail_layout->addWidget(w, 0, Qt::AlignTop);
    rail_layout->addStretch(1);
    frame.add_rail(rail);

    status_ = end_panel(frame, FOOTNOTE);
    keep_status_whole(this, frame.outer, frame.toolbar, status_);

    connect(benchmark_box_, &QComboBox::currentIndexChanged, this, [this] { fetch(); });
    connect(window_group_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        // The cast relies on the group holding only the ElidedButton objects made by
        // make_button_group. The label becomes the window parameter of the request.
        window_ = static_cast<ElidedButton*>(b)->text();
        fetch();
    });
    connect(frequency_box_, &QComboBox::currentTextChanged, this, [this] { fetch(); });
}

BetaPanel::~BetaPanel() = default;

// Defined here because the header only declares ElidedLabel, and converting to QLabel* needs its
// full definition.
QLabel* BetaPanel::status_label() const { return status_; }

// Entry point for a new symbol or a reload. Without a security id nothing is requested; otherwise
// the regression is fetched directly or, when no benchmarks are held yet, after their list has
// arrived.
void BetaPanel::refresh()
{
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("BETA needs a symbol"), true);
        return;
    }
    title_->setText(QStringLiteral("%1 BETA").arg(security_->symbol()));
    show_status(QStringLiteral("loading…"));
    if (!benchmarks_.isEmpty()) return fetch();
    // A failed list request is treated as an empty list, so the regression against the market
    // default still loads. As the list then stays empty, the next refresh asks for it again.
    api().get(*this, QStringLiteral("/v1/stats/benchmarks"), [this](const Json& a) { fill_benchmarks(a); },
              [this](const ApiError&) { fill_benchmarks(Json::object()); });
}

// Rebuilds the selection box, returns it to the market default and goes on to the regression
// request that refresh put off.
void BetaPanel::fill_benchmarks(const Json& answer)
{
    benchmarks_.clear();
    std::set<qint64> seen;
    // Markets can share one index. The first entry with a given id wins, so the box offers that
    // index once, under the first market's name.
    for (const BenchmarkEntry& b : read_benchmarks(answer))
        if (seen.insert(b.security_id).second) benchmarks_.push_back(b);
    {
        // Clearing and refilling changes the current index, and each change would start a request;
        // with signals blocked, only the fetch below does.
        const QSignalBlocker block(benchmark_box_);
        benchmark_box_->clear();
        benchmark_box_->addItem(MARKET_DEFAULT);
        // The id travels as item data, so fetch needs no lookup by text. The default item carries
        // none.
        for (const BenchmarkEntry& b : benchmarks_)
            benchmark_box_->addItem(QStringLiteral("%1 (%2)").arg(b.code, b.market), b.security_id);
        benchmark_box_->setCurrentIndex(0);
    }
    fetch();
}

void BetaPanel::fetch()
{
    if (!security_ || !security_->id()) return;
    // Picking 1Y and then 3Y gives requests 1 and 2; if answer 1 comes last, it no longer matches
    // the counter and is dropped, as is a late error.
    const int gen = ++fetch_generation_;
    QueryParams query{{QStringLiteral("security_id"), qint64(*security_->id())},
                      {QStringLiteral("window"), window_},
                      {QStringLiteral("frequency"), frequency_box_->currentText()}};
    const QVariant bench = benchmark_box_->currentData();
    // Index 0 is the market default: the parameter is left out and the choice of benchmark is left
    // to the server.
    if (benchmark_box_->currentIndex() > 0 && bench.isValid())
        query.push_back({QStringLiteral("benchmark_id"), bench.toLongLong()});
    show_status(QStringLiteral("loading…"));
    api().get(*this, QStringLiteral("/v1/stats/beta"), query,
              [this, gen](const Json& a) {
                  if (gen != fetch_generation_) return;
                  BetaPayload p = read_beta(a);
                  // An unusable answer changes the status only; answer_ and the charts keep the
                  // last good result.
                  if (!p.error.isEmpty()) return show_status(p.error, true);
                  answer_ = std::move(p);
                  render();
              },
              [this, gen](const ApiError& e) {
                  if (gen == fetch_generation_) on_api_error(e);
              });
}

// Draws answer_, which must be set; fetch assigns it just before the call. The charts are cleared
// first so nothing from an earlier answer remains.
void BetaPanel::render()
{
    const BetaPayload& p = *answer_;
    const std::optional<double> beta = p.fit ? p.fit->beta : std::nullopt;

    scatter_->clear_series();
    scatter_block_->hide();
    // The scatter needs a fit as well as points, since the line through them is drawn from its
    // beta.
    if (!p.points.empty() && p.fit) {
        std::vector<double> xs, ys;
        for (const BetaPoint& pt : p.points)
            if (const auto v = xy(pt)) {
                xs.push_back(v->first);
                ys.push_back(v->second);
            }
        if (!xs.empty()) {
            scatter_->add_series(QString(), xs, ys, {.symbols = true, .symbol_size = 4, .color = AMBER_DIM, .joined = false});
            // Two points are enough for a straight line, so it is drawn from the smallest to the
            // largest benchmark return.
            const auto [lo, hi] = std::minmax_element(xs.begin(), xs.end());
            // Both axes are in percent, so alpha is scaled by 100 while the slope stays as it is.
            // With alpha 0.001, beta 1.2 and x from -4 to 5, the line runs from -4.7 to 6.1. A
            // missing alpha counts as 0.
            const double a = 100.0 * p.fit->alpha.value_or(0.0), b = *p.fit->beta;
            scatter_->add_series(QStringLiteral("β %1").arg(signed3(b)), {*lo, *hi}, {a + b * *lo, a + b * *hi}, {.color = AMBER});
            scatter_->autofit();
            scatter_block_->show();
        }
    }

    rolling_->clear_series();
    rolling_block_->setVisible(!p.rolling.empty());
    {
        std::vector<double> xs, ys;
        for (const auto& [date, value] : p.rolling) {
            const auto days = iso_date_days(date);
            // Entries without a readable date or value are skipped, keeping xs and ys the same
            // length.
            if (!days || !value) continue;
            xs.push_back(double(*days) * MultiLineChart::DAY);
            ys.push_back(*value);
        }
        if (!xs.empty()) {
            rolling_->add_series(QStringLiteral("rolling %1").arg(p.roll), xs, ys, {.color = AMBER});
            // The beta of the whole window is a level dashed line across the rolling dates,
            // showing how far the rolling values stray from it.
            if (beta)
                rolling_->add_series(QStringLiteral("full window"), {xs.front(), xs.back()}, {*beta, *beta},
                                     {.dashed = true, .color = AMBER_DIM});
        }
        rolling_->autofit();
    }

    const auto& f = p.fit;
    const std::optional<double> r2 = f ? f->r2 : std::nullopt;
    const std::optional<double> alpha_annual = f ? f->alpha_annual : std::nullopt;
    const double alpha_value = alpha_annual.value_or(0.0);
    const QString alpha_colour = !alpha_annual.has_value() ? WHITE : alpha_value >= 0 ? UP_GREEN : DOWN_RED;
    // Prefers the fit's own count, then the answer's, so the row has a number even without a fit.
    const qint64 obs = f && f->obs ? *f->obs : p.obs.value_or(0);
    // Rows follow the order of FIT_ROWS. An R² below 0.1 is muted, marking a fit that explains
    // little.
    fill_kv(*fit_, {{FIT_ROWS()[0], fmt_beta(beta), beta ? AMBER : MUTED},
                    {FIT_ROWS()[1], fmt_plain(r2), r2 && *r2 >= 0.1 ? WHITE : MUTED},
                    {FIT_ROWS()[2], stderr_text(beta, f ? f->stderr_ : std::nullopt)},
                    {FIT_ROWS()[3], fmt_beta(f ? f->adjusted_beta : std::nullopt)},
                    {FIT_ROWS()[4], fmt_pct(alpha_annual.has_value() ? QVariant(alpha_value) : QVariant(), 1), alpha_colour},
                    {FIT_ROWS()[5], fmt_plain(f ? f->correlation : std::nullopt)},
                    {FIT_ROWS()[6], QString::number(obs)}});

    // Trimming removes the separator when one part is absent: "5Y" without a frequency stays "5Y".
    const QString basis = QStringList{p.stored_window, p.stored_frequency}.join(QLatin1Char(' ')).trimmed();
    const QString clamp = p.clamp ? QStringLiteral("[%1, %2]").arg(QString::number(p.clamp->first, 'f', 0),
                                                                   QString::number(p.clamp->second, 'f', 0))
                                  : MISSING_TEXT;
    fill_kv(*stored_, {{STORED_ROWS()[0], fmt_beta(p.stored_beta), p.at_clamp ? MUTED : WHITE},
                       {STORED_ROWS()[1], basis.isEmpty() ? MISSING_TEXT : basis},
                       {STORED_ROWS()[2], clamp, p.at_clamp ? AMBER : DIM_TEXT},
                       {STORED_ROWS()[3], agrees_text(beta, p.stored_beta, p.at_clamp)}});

    QStringList currencies;
    // Equal currencies collapse to one and empty ones are left out, so two entries mean the legs
    // differ. Sorting fixes the order: USD against EUR reads "EUR / USD" whichever leg is which.
    for (const QString& c : {p.security_currency, p.benchmark_currency})
        if (!c.isEmpty() && !currencies.contains(c)) currencies << c;
    currencies.sort();
    const bool cross = !p.security_currency.isEmpty() && !p.benchmark_currency.isEmpty() &&
                       p.security_currency != p.benchmark_currency;
    fill_kv(*coverage_,
            {{COVERAGE_ROWS()[0], p.benchmark_symbol.isEmpty() ? MISSING_TEXT : p.benchmark_symbol},
             {COVERAGE_ROWS()[1], p.benchmark_source.isEmpty() ? MISSING_TEXT : p.benchmark_source},
             {COVERAGE_ROWS()[2], p.from.isEmpty() ? MISSING_TEXT : QStringLiteral("%1 → %2").arg(p.from, p.to)},
             {COVERAGE_ROWS()[3], p.frequency},
             {COVERAGE_ROWS()[4], currencies.isEmpty() ? MISSING_TEXT : currencies.join(QStringLiteral(" / ")),
              currencies.size() == 2 ? AMBER : WHITE}});

    QStringList pieces;
    if (p.at_clamp) pieces << QStringLiteral("stored beta clamped");
    if (cross) pieces << QStringLiteral("cross-currency");
    // Without a benchmark there is nothing to summarize, so the first note, or a fixed text,
    // replaces the pieces collected so far.
    if (!p.has_benchmark) {
        show_status(p.notes.isEmpty() ? QStringLiteral("no benchmark configured") : p.notes.front(), true);
        return;
    }
    // A full line may read "cross-currency · β +1.042 · R² 0.35 · 260 obs · vs XYZ · 5Y weekly".
    // Without a fit the answer's own count is given, and the line carries the same flag as the
    // failure messages.
    if (!f)
        pieces << QStringLiteral("no fit — %1 obs").arg(p.obs.value_or(0));
    else
        pieces << QStringLiteral("β %1").arg(signed3(*f->beta)) << QStringLiteral("R² %1").arg(QString::number(*f->r2, 'f', 2))
               << QStringLiteral("%1 obs").arg(*f->obs);
    pieces << QStringLiteral("vs %1").arg(p.benchmark_symbol);
    pieces << QStringLiteral("%1 %2").arg(p.window, p.frequency).trimmed();
    show_status(pieces.join(SEP), !f);
}

// Exports the returns as the fractions received, not the percent drawn. Points with one return
// missing are kept with an empty value, though the scatter leaves them out; without points there
// is no export.
std::optional<QString> BetaPanel::export_content() const
{
    if (!answer_ || answer_->points.empty()) return std::nullopt;
    QList<QVariantList> rows;
    for (const BetaPoint& pt : answer_->points)
        rows << QVariantList{pt.date, pt.x ? QVariant(*pt.x) : QVariant(), pt.y ? QVariant(*pt.y) : QVariant()};
    return rows_to_csv({QStringLiteral("date"), QStringLiteral("benchmark_return"), QStringLiteral("security_return")}, rows);
}

}  // namespace functions::charting
