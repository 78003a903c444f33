/*
 * Plots how a security's consensus was revised over time, one line per horizon, for the measure
 * picked in the toolbar. refresh() requests the history, on_history() checks it and keeps it in
 * history_, and draw() builds the chart from there. The measure box calls draw() directly, so it
 * works on whatever history was last accepted. draw() also sets the final status, because the
 * point count depends on the chosen measure.
 */
#include "functions/estimates/eeg_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "payloads/estimates_payloads.h"
#include "widgets/elided_label.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"

namespace functions::estimates {
namespace {

struct Measure {
    const char* label;
    const char* key;
};

// Each key is stored as item data in the measure box and resolved by measure_of(), so a measure
// added here needs a branch there too; without one it has no values and draws nothing.
constexpr Measure MEASURES[] = {
    {"EPS avg", "eps_avg"},
    {"Revenue avg", "revenue_avg"},
    {"EPS # analysts", "eps_analysts"},
};

std::optional<double> measure_of(const RevisionRow& row, const QString& key)
{
    if (key == QLatin1String("eps_avg")) return row.eps_avg;
    if (key == QLatin1String("revenue_avg")) return row.revenue_avg;
    if (key == QLatin1String("eps_analysts")) return row.eps_analysts;
    // An unknown key, including the empty one of a box without a selection, gives no value, so
    // draw() skips the row.
    return std::nullopt;
}

// A line with point markers, solid or dashed.
MultiLineSeriesStyle marked(bool dashed)
{
    MultiLineSeriesStyle style;
    style.dashed = dashed;
    style.symbols = true;
    return style;
}

}  // namespace

EegPanel::EegPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QString::fromLatin1(FUNCTION));
    title_ = title;
    toolbar->addSpacing(12);
    auto* caption = new QLabel(QStringLiteral("measure"));
    set_tone(caption, TONE_DIM);
    toolbar->addWidget(caption);
    measure_ = new QComboBox;
    for (const Measure& m : MEASURES) measure_->addItem(QString::fromLatin1(m.label), QString::fromLatin1(m.key));
    measure_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    toolbar->addWidget(measure_);
    status_ = end_toolbar(outer, toolbar);

    chart_ = new MultiLineChart(MultiLineOptions{.date_axis = true, .monotonic_x = false});
    outer->addWidget(chart_, 1);
    // Adding the first item above already changes the index. Connecting only now keeps draw() from
    // running while chart_ is still null.
    connect(measure_, &QComboBox::currentIndexChanged, this, [this] { draw(); });
}

QLabel* EegPanel::status_label() const { return status_; }

void EegPanel::refresh()
{
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("EEG needs a symbol"), true);
        return;
    }
    title_->setText(security_->symbol().trimmed() + QStringLiteral(" EEG"));
    title_->setMinimumWidth(title_->sizeHint().width());
    show_status(QStringLiteral("loading\u2026"));
    api().get(*this, QStringLiteral("/v1/securities/%1/estimates/history").arg(*security_->id()),
              [this](const Json& a) { on_history(a); }, [this](const ApiError& e) { on_api_error(e); });
}

void EegPanel::on_history(const Json& answer)
{
    EstimatesHistory history = read_estimates_history(answer);
    // Rows none of which is dated: members of the wrong types, not a history.
    bool rows = false, dated = false;
    // One dated row in any horizon is enough for the whole answer. With no rows at all both flags
    // stay false, and the answer goes on to draw(), which reports that there is no history yet.
    for (const QList<RevisionRow>& list : history.horizons)
        for (const RevisionRow& r : list) {
            rows = true;
            dated = dated || iso_to_epoch(r.asof).has_value();
        }
    if (rows && !dated) {
        show_status(QStringLiteral("malformed revision history"), true);
        return;
    }
    // Replaced only after the check, so a malformed answer leaves the earlier history available to
    // the measure box.
    history_ = std::move(history);
    draw();
}

void EegPanel::draw()
{
    chart_->clear_series();
    drawn_.clear();
    points_ = 0;
    const QString key = measure_->currentData().toString();
    // Walking the fixed order keeps the lines in the same sequence on each redraw. A code absent
    // from the answer gives an empty list and is skipped; a code outside this order is not drawn.
    for (const QString& code : HORIZON_ORDER()) {
        std::vector<double> xs, ys;
        for (const RevisionRow& row : history_.horizons.value(code)) {
            const std::optional<double> y = measure_of(row, key);
            const std::optional<double> x = iso_to_epoch(row.asof);
            // The same row can be skipped for one measure and plotted for another, as when it has
            // an EPS but no revenue figure.
            if (!y || !x) continue;
            xs.push_back(*x);
            ys.push_back(*y);
        }
        if (xs.empty()) continue;
        chart_->add_series(code, xs, ys, marked(false));
        drawn_ << code;
        points_ += int(xs.size());
    }
    // Also reached when the history has rows but none with the chosen measure. The chart is
    // already cleared by then, so no line of the previous measure remains under this message.
    if (drawn_.isEmpty()) {
        show_status(QStringLiteral("no revision history yet"), true);
        return;
    }
    chart_->autofit();
    // Points are summed over the drawn horizons: lines of 5 and 3 points report 2 horizons and 8
    // revision points.
    show_status(QStringLiteral("%1 horizons \u00b7 %2 revision points").arg(drawn_.size()).arg(points_));
}

}  // namespace functions::estimates
