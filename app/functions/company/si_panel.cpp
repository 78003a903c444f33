/*
 * Loads a security's ownership answer and draws one field of its history as a line over dates.
 * refresh() sends the request, and accept() checks the answer, stores the history and writes the
 * latest line before plot() draws. A change in the series box goes straight to plot(), which works
 * from the stored history. A failed request goes to on_api_error() instead and leaves the stored
 * history as it was.
 */
#include "functions/company/si_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "core/formatters.h"
#include "core/wire.h"
#include "functions/company/register_readers.h"
#include "widgets/combo_sizing.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"
#include "widgets/status_placement.h"

namespace functions::company {

// The series box is filled before its signal is connected at the end, so adding the items cannot
// trigger plot() while the chart is still being built.
SiPanel::SiPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, QStringLiteral("SI \u2014 Short Interest"));
    title_ = frame.title;
    series_box_ = new QComboBox(this);
    series_box_->setObjectName(QStringLiteral("series_box"));
    series_box_->addItems(si_series());
    adjust_to_contents(series_box_);
    frame.toolbar->addWidget(toolbar_caption(QStringLiteral("series")));
    frame.toolbar->addWidget(series_box_);
    frame.toolbar->addWidget(::reload_button(this));

    latest_ = new QLabel;
    latest_->setObjectName(QStringLiteral("latest_line"));
    set_tone(latest_, TONE_TEXT);
    frame.outer->addWidget(latest_);
    chart_ = new MultiLineChart({.date_axis = true});
    chart_->setObjectName(QStringLiteral("chart"));
    frame.outer->addWidget(chart_, 1);
    status_ = end_toolbar(frame.outer, frame.toolbar);
    keep_status_whole(this, frame.outer, frame.toolbar, status_);

    // The series picks a field of the stored history: no request.
    connect(series_box_, &QComboBox::currentIndexChanged, this, [this] { plot(); });
}

QLabel* SiPanel::status_label() const { return status_; }

void SiPanel::refresh()
{
    // The path needs a stored id, so a security without one is refused just like no security at
    // all.
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("SI needs a symbol"), true);
        return;
    }
    title_->setText(QStringLiteral("%1 SI").arg(security_->symbol()).trimmed());
    show_status(QStringLiteral("loading\u2026"));
    api().get(*this, QStringLiteral("/v1/securities/%1/ownership").arg(*security_->id()),
              [this](const Json& a) { accept(a); }, [this](const ApiError& e) { on_api_error(e); });
}

void SiPanel::accept(const Json& answer)
{
    // Returning here keeps the earlier history, latest line and chart on screen, with only the
    // status reporting the bad answer.
    if (!ownership_readable(answer)) return show_status(QStringLiteral("malformed answer"), true);
    // Kept in the panel because later series changes redraw from it, after the answer has gone out
    // of scope.
    history_ = std::make_shared<const Json>(wire::list(answer, "history"));
    latest_->setText(si_latest_line(answer));
    plot();
    show_status(si_status(qsizetype(history_->size())));
}

// Clearing comes before both early returns, so a missing history or a series without points leaves
// an empty chart, not the previous series' line.
void SiPanel::plot()
{
    chart_->clear_series();
    const QString series = series_box_->currentText();
    if (!history_) return;
    const auto [xs, ys] = si_points(*history_, si_field(series));
    if (xs.empty()) return;
    MultiLineChart::SeriesStyle markers;
    markers.symbols = true;
    markers.symbol_size = 5.0;
    chart_->add_series(series, xs, ys, markers);
    chart_->autofit();
}

}  // namespace functions::company
