/*
 * Draws one fundamental metric against the share price and keeps the toolbar, the loads and the
 * chart in step. A change on the toolbar reloads, and refresh() sends two independent requests,
 * one for the closes and one for the metric at an endpoint chosen by source. Each answer fills its
 * own optional and calls redraw(), which waits until both are there, so the answers may arrive in
 * either order. The same two optionals feed the CSV export.
 */
#include "functions/charting/gf_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/api_client.h"
#include "functions/charting/chart_controls.h"
#include "payloads/fundamentals_payloads.h"
#include "payloads/price_payloads.h"
#include "core/palette.h"
#include "widgets/dual_axis_chart.h"
#include "widgets/export.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"

namespace functions::charting {
namespace {

const QString SEP = QStringLiteral(" · ");

// Upper-cased argument to ratio key.
const QList<std::pair<QString, QString>>& ALIASES()
{
    // Two aliases may share a target: DY and YIELD both lead to dividend_yield. The left side has
    // to be upper case, since it is compared with the upper-cased argument.
    static const QList<std::pair<QString, QString>> aliases = {
        {QStringLiteral("PE"), QStringLiteral("pe_ttm")},           {QStringLiteral("PB"), QStringLiteral("pb")},
        {QStringLiteral("PS"), QStringLiteral("ps_ttm")},           {QStringLiteral("EVEBITDA"), QStringLiteral("ev_ebitda")},
        {QStringLiteral("EVEBIT"), QStringLiteral("ev_ebit")},      {QStringLiteral("DY"), QStringLiteral("dividend_yield")},
        {QStringLiteral("YIELD"), QStringLiteral("dividend_yield")}};
    return aliases;
}

// (day, value) points whose day reads as an ISO date, as epoch seconds.
std::pair<std::vector<double>, std::vector<double>> plotted(const DatedValues& points)
{
    std::vector<double> xs, ys;
    xs.reserve(points.size());
    ys.reserve(points.size());
    for (const auto& [day, value] : points) {
        // A day that does not parse is dropped together with its value, so both vectors keep the
        // same length and index i means the same point in each.
        const auto days = iso_date_days(day);
        if (!days) continue;
        xs.push_back(double(*days) * DualAxisChart::DAY);
        ys.push_back(value);
    }
    return {xs, ys};
}

// Keeps the day as text and drops nothing, so an export can hold points that plotted() leaves out.
std::vector<SeriesPoint> csv_points(const DatedValues& points)
{
    std::vector<SeriesPoint> out;
    out.reserve(points.size());
    for (const auto& [day, value] : points) out.emplace_back(day, value);
    return out;
}

}  // namespace

const QStringList& GfPanel::SOURCES()
{
    static const QStringList sources = {RATIOS, DRIVERS, CONCEPTS};
    return sources;
}

const QList<GfMetric>& GfPanel::METRICS()
{
    // Built once, on the first call. The order carries meaning: metric_of_argument() returns the
    // first match, and selected_metric() falls back on the first entry of a source. Drivers and
    // concepts use their key as label too.
    static const QList<GfMetric> metrics = [] {
        QList<GfMetric> all = {{RATIOS, QStringLiteral("pe_ttm"), QStringLiteral("P/E (TTM)")},
                               {RATIOS, QStringLiteral("pb"), QStringLiteral("P/B")},
                               {RATIOS, QStringLiteral("ps_ttm"), QStringLiteral("P/S (TTM)")},
                               {RATIOS, QStringLiteral("ev_ebitda"), QStringLiteral("EV/EBITDA")},
                               {RATIOS, QStringLiteral("ev_ebit"), QStringLiteral("EV/EBIT")},
                               {RATIOS, QStringLiteral("dividend_yield"), QStringLiteral("Div yield")}};
        for (const QString& key : METRICS_DRIVER_KEYS()) all.push_back({DRIVERS, key, key});
        for (const char* key : {"revenue", "gross_profit", "ebitda", "ebit", "operating_income", "net_income", "cfo",
                                "capex", "total_equity", "eps_actual"})
            all.push_back({CONCEPTS, QString::fromLatin1(key), QString::fromLatin1(key)});
        return all;
    }();
    return metrics;
}

std::optional<GfMetric> GfPanel::metric_of_argument(const QString& argument)
{
    // Without an alias the lower-cased text itself is the key. "EVEBITDA" first gives "evebitda",
    // which the alias loop replaces with "ev_ebitda", while "pb" reaches its key either way. A key
    // listed under two sources resolves to the one that comes first in METRICS().
    const QString upper = argument.trimmed().toUpper();
    QString key = upper.toLower();
    for (const auto& [alias, target] : ALIASES())
        if (alias == upper) key = target;
    for (const GfMetric& m : METRICS())
        if (m.key == key) return m;
    return std::nullopt;
}

GfPanel::GfPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, MNEMONIC());
    title_ = frame.title;

    source_box_ = new QComboBox(this);
    source_box_->setObjectName(QStringLiteral("source_box"));
    source_box_->addItems(SOURCES());
    source_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    keep_text_width(source_box_, 100);
    frame.toolbar->addWidget(source_box_);

    metric_box_ = new QComboBox(this);
    metric_box_->setObjectName(QStringLiteral("metric_box"));
    // As wide as the longest choice of any source, so the toolbar does not shift on a refill.
    metric_box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    frame.toolbar->addWidget(metric_box_);
    frame.toolbar->addSpacing(12);

    period_label_ = caption_label(QStringLiteral("period"));
    period_label_->setObjectName(QStringLiteral("period_label"));
    period_box_ = new QComboBox(this);
    period_box_->setObjectName(QStringLiteral("period_box"));
    period_box_->addItems({QStringLiteral("annual"), QStringLiteral("quarterly")});
    period_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    keep_text_width(period_box_, 96);
    frame.toolbar->addWidget(period_label_);
    frame.toolbar->addWidget(period_box_);

    int widest = 0;
    for (const GfMetric& m : METRICS()) widest = std::max(widest, int(m.label.size()));
    metric_box_->setMinimumContentsLength(widest);

    chart_ = new DualAxisChart;
    chart_->setObjectName(QStringLiteral("chart"));
    frame.add_board(chart_, 1);
    status_ = end_panel(frame);
    keep_status_whole(this, frame.outer, frame.toolbar, status_);
    // Once the toolbar is placed, so that hiding the period controls sticks.
    show_source(RATIOS);
    keep_text_width(metric_box_, 170);

    // The metric list has to be refilled before the reload, because refresh() reads the metric
    // from it. show_source() blocks signals, so a change of source causes one load and not a
    // second one from the metric box.
    connect(source_box_, &QComboBox::currentTextChanged, this, [this](const QString& source) {
        show_source(source);
        reload();
    });
    connect(metric_box_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    connect(period_box_, &QComboBox::currentTextChanged, this, [this] { reload(); });
}

QLabel* GfPanel::status_label() const { return status_; }

QString GfPanel::selected_source() const { return source_box_->currentText(); }

QString GfPanel::selected_metric() const
{
    // The key is stored as item data next to the label, so the request does not depend on the text
    // shown.
    const QString key = metric_box_->currentData().toString();
    if (!key.isEmpty()) return key;
    for (const GfMetric& m : METRICS())
        if (m.source == selected_source()) return m.key;
    return QStringLiteral("pe_ttm");
}

QString GfPanel::selected_period() const { return period_box_->currentText(); }

void GfPanel::show_source(const QString& source, const QString& key)
{
    // Both boxes are wired to reload(). Unblocked, clearing and refilling the metric list would
    // start loads for half-finished selections, and setting the source from set_context() would
    // run the source handler again.
    const QSignalBlocker source_block(source_box_);
    const QSignalBlocker metric_block(metric_box_);
    source_box_->setCurrentText(source);
    metric_box_->clear();
    for (const GfMetric& m : METRICS())
        if (m.source == source) metric_box_->addItem(m.label, m.key);
    // findData() gives -1 for a key that this source does not list; the clamp below turns that
    // into the first entry.
    const int at = key.isEmpty() ? 0 : metric_box_->findData(key);
    metric_box_->setCurrentIndex(std::max(at, 0));
    // Ratios are daily, so a choice between annual and quarterly has no effect on them and its
    // controls are hidden.
    const bool periods = source != RATIOS;
    set_shown(period_label_, periods);
    set_shown(period_box_, periods);
}

void GfPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    // Only the first argument is looked at. One that names no metric leaves the current choices as
    // they are. The preset comes before the base call so that the load it leads to already reads
    // the new selection.
    if (!args.isEmpty())
        if (const std::optional<GfMetric> m = metric_of_argument(args.front())) show_source(m->source, m->key);
    Panel::set_context(security, args);
}

void GfPanel::refresh()
{
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("GF needs a symbol"), true);
        return;
    }
    title_->setText(QStringLiteral("%1 GF").arg(security_->symbol().trimmed()));
    // The minimum width follows the new text, so the layout cannot squeeze the title below it.
    title_->setMinimumWidth(title_->sizeHint().width());
    show_status(QStringLiteral("loading…"));
    // Both are emptied before the requests go out; otherwise the first answer to arrive would be
    // drawn against the other half of the previous load. The old chart stays visible until
    // redraw() clears it.
    price_.reset();
    metric_.reset();

    const QString base = QStringLiteral("/v1/securities/%1").arg(*security_->id());
    const QString source = selected_source();
    const QString key = selected_metric();
    const QString period = selected_period();
    // Fixed when the load starts, so it describes the points being fetched; redraw() uses it for
    // the line style and the status text.
    period_data_ = source != RATIOS;

    // The price request is the same for all three sources. When it is refused or fails, price_
    // stays unset, so a metric that arrives later returns early from redraw() and leaves the error
    // text standing.
    api().get(
        *this, base + QStringLiteral("/eod"), {{QStringLiteral("adjusted"), QStringLiteral("split")}},
        [this](const Json& answer) {
            ClosePoints closes = read_closes(answer);
            if (closes.refused) {
                show_status(QStringLiteral("price: ") + *closes.refused, true);
                return;
            }
            price_ = std::move(closes.points);
            redraw();
        },
        [this](const ApiError& e) { show_status(QStringLiteral("price: ") + e.text(), true); });

    // Shared by the three metric requests. The key is captured by value because the handler runs
    // after refresh() has returned.
    const ErrorFn failed = [this, key](const ApiError& e) { show_status(QStringLiteral("%1: %2").arg(key, e.text()), true); };
    if (source == RATIOS) {
        api().get(
            *this, base + QStringLiteral("/ratios"), {{QStringLiteral("keys"), key}},
            [this, key](const Json& answer) {
                metric_ = read_ratios(answer).points(key);
                redraw();
            },
            failed);
    } else if (source == DRIVERS) {
        // This request names no metric: the answer is read as a history and the wanted series is
        // picked from it by key. The ratio and concept requests send the key along.
        api().get(
            *this, base + QStringLiteral("/metrics/history"), {{QStringLiteral("period"), period}, {QStringLiteral("limit"), 100}},
            [this, key](const Json& answer) {
                metric_ = read_metrics_history(answer).series(key);
                redraw();
            },
            failed);
    } else {
        api().get(
            *this, base + QStringLiteral("/fundamentals"),
            {{QStringLiteral("period"), period}, {QStringLiteral("concepts"), key}, {QStringLiteral("limit"), 100}},
            [this, key](const Json& answer) {
                metric_ = read_fundamentals(answer).series(key);
                redraw();
            },
            failed);
    }
}

void GfPanel::redraw()
{
    // Called after either answer; the first call of a load ends here and the second one draws.
    if (!price_ || !metric_) return;
    const QString key = selected_metric();
    chart_->clear_all();
    const auto [mx, my] = plotted(*metric_);
    // The metric owns the left axis and the price the right, so a ratio near 20 stays readable
    // beside a price in the hundreds. A side with no readable day adds no series.
    if (!mx.empty()) chart_->add_left(metric_box_->currentText(), mx, my, SERIES_COLORS.value(2), period_data_);
    const auto [px, py] = plotted(*price_);
    if (!px.empty()) chart_->add_right(QStringLiteral("price"), px, py, AMBER);
    chart_->autofit();

    // The price has already been drawn at this point, so a metric without points still leaves a
    // usable price chart under the message.
    if (mx.empty()) {
        show_status(QStringLiteral("insufficient data for %1").arg(key), true);
        return;
    }
    const QString kind = period_data_ ? selected_period() : QStringLiteral("daily");
    // The count covers the plotted points, after days that do not parse were left out.
    show_status(QStringList{key, kind, QStringLiteral("%1 points").arg(mx.size())}.join(SEP));
}

// Does not wait for both halves: whichever series has points is exported, and nothing is returned
// when neither has. The metric comes first in the series list.
std::optional<QString> GfPanel::export_content() const
{
    SeriesMap series;
    if (metric_ && !metric_->empty()) series.emplace_back(selected_metric(), csv_points(*metric_));
    if (price_ && !price_->empty()) series.emplace_back(QStringLiteral("price"), csv_points(*price_));
    if (series.empty()) return std::nullopt;
    return series_to_csv(series);
}

}  // namespace functions::charting
