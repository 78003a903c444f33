/*
 * Shows one country's zero curve and its forward rates on a chart with logarithmically spaced
 * tenors. The request is read from the country and gap combos, except that a country argument
 * which is no valid code is held in refused_, so that refresh reports it instead of loading the
 * country still shown in the combo. An answer goes to render, which redraws from scratch, and an
 * error clears the chart, so no curve stays under a message it does not belong to.
 */
#include "functions/macro/fwcv_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>



#include "core/api_client.h"
#include "functions/macro/curve_country_box.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot.h"
#include "widgets/spaced_ticks.h"
#include "widgets/panel_frame.h"

namespace functions::macro {
namespace {

// Markers on every point; dashed for a second curve.
MultiLineSeriesStyle marked(bool dashed = false)
{
    MultiLineSeriesStyle style;
    style.dashed = dashed;
    style.symbols = true;
    return style;
}

}  // namespace

const QString FwcvPanel::HINT = QStringLiteral(
    "zero curve bootstrapped server-side; forwards f(t, t+gap) plotted at their start tenor, in the curve's native "
    "compounding");

// The label is what the combo shows and the arguments are matched against; the number is the gap
// in months that the request carries, so "2Y" is sent as 24.
const QList<std::pair<QString, int>>& FWCV_GAPS()
{
    static const QList<std::pair<QString, int>> all = {
        {QStringLiteral("3M"), 3}, {QStringLiteral("6M"), 6}, {QStringLiteral("1Y"), 12}, {QStringLiteral("2Y"), 24}};
    return all;
}

FwcvPanel::FwcvPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QStringLiteral("FWCV — Forward Curve"));
    title->setMinimumWidth(title->sizeHint().width());  // the status line gives way first
    country_box_ = make_country_box();
    country_box_->setObjectName(QStringLiteral("country_box"));
    QStringList gaps;
    for (const auto& g : FWCV_GAPS()) gaps << g.first;
    gap_box_ = make_choice_box(gaps, QStringLiteral("1Y"));
    gap_box_->setObjectName(QStringLiteral("gap_box"));
    toolbar->addWidget(toolbar_caption(QStringLiteral("country")));
    toolbar->addWidget(country_box_);
    toolbar->addSpacing(8);
    toolbar->addWidget(toolbar_caption(QStringLiteral("gap")));
    toolbar->addWidget(gap_box_);

    chart_ = new MultiLineChart(MultiLineOptions{});
    chart_->setObjectName(QStringLiteral("chart"));
    outer->addWidget(chart_, 1);
    auto* hint = new QLabel(HINT);
    set_tone(hint, TONE_CAPTION);
    hint->setWordWrap(true);
    outer->addWidget(hint);
    status_ = end_toolbar(outer, toolbar);

    // The first fill comes before the country combo is connected below and so starts no reload. It
    // is repeated when the metadata changes.
    populate_countries(country_box_, this->api().meta());
    connect(&this->api(), &ApiClient::meta_changed, this,
            [this] { populate_countries(country_box_, this->api().meta()); });
    connect(country_box_, &QComboBox::currentTextChanged, this, [this] {
        // Choosing a country in the combo overrides a refused argument; if it were kept, refresh
        // would go on reporting the old code.
        refused_.reset();
        emit title_changed(display_title());
        reload();
    });
    connect(gap_box_, &QComboBox::currentTextChanged, this, [this] { reload(); });
}

FwcvPanel::~FwcvPanel() = default;

QLabel* FwcvPanel::status_label() const { return status_; }

QString FwcvPanel::country() const { return country_box_->currentText(); }

QString FwcvPanel::gap() const { return gap_box_->currentText(); }

int FwcvPanel::gap_months() const
{
    for (const auto& g : FWCV_GAPS())
        if (g.first == gap()) return g.second;
    // Equals the combo's initial choice, 1Y, and serves when the shown text matches no gap.
    return 12;
}

QString FwcvPanel::display_title() const { return QStringLiteral("FWCV %1").arg(country()); }

void FwcvPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    // A refusal lasts only until the next context, even one without arguments.
    refused_.reset();
    if (!args.isEmpty()) {
        const QString code = args.first().trimmed().toUpper();
        if (is_curve_country(code))
            select_country(country_box_, code);
        else
            refused_ = code;
        // The first argument is the country, so gaps are looked for from the second on. Unknown
        // words are passed over and the last match wins: "DE 3M 2Y" gives 2Y.
        std::optional<QString> chosen;
        for (qsizetype i = 1; i < args.size(); ++i) {
            const QString word = args.at(i).trimmed().toUpper();
            for (const auto& g : FWCV_GAPS())
                if (g.first == word) chosen = word;
        }
        if (chosen) {
            // Keeps the gap handler from starting a reload of its own before the base class has
            // received the new context.
            const QSignalBlocker block(gap_box_);
            gap_box_->setCurrentText(*chosen);
        }
    }
    Panel::set_context(security, args);
}

void FwcvPanel::refresh()
{
    const QString code = refused_.value_or(country());
    // A refused code skips curve_path, and a code for which that gives no path ends in the same
    // message.
    const std::optional<QString> path = refused_ ? std::nullopt : curve_path(code, QStringLiteral("/forwards"));
    if (!path) {
        chart_->clear_series();
        show_status(QStringLiteral("%1: not a curve country code (1-16 of A-Z, 0-9 and -)").arg(code), true);
        return;
    }
    show_status(QStringLiteral("loading…"));
    api().get(*this, *path, {{QStringLiteral("gap"), QString::number(gap_months())}},
              [this](const Json& a) { render(a); }, [this](const ApiError& e) { on_api_error(e); });
}

// Clears the chart before the base class handles the error, so that the curve of an earlier
// country or gap is not taken for the present one.
void FwcvPanel::on_api_error(const ApiError& error)
{
    chart_->clear_series();
    Panel::on_api_error(error);
}

void FwcvPanel::render(const Json& answer)
{
    chart_->clear_series();
    const CurveForwards f = read_curve_forwards(answer);
    // The zero curve is required, whereas an answer without forwards is still drawn, with one
    // line.
    if (f.spot.empty()) {
        show_status(QStringLiteral("no curve points in payload"), true);
        return;
    }
    std::vector<int> tenors;
    std::vector<double> rates;
    for (const auto& [t, r] : f.spot) {
        tenors.push_back(t);
        rates.push_back(r);
    }
    // The ticks come from the zero curve's tenors alone. Both lines pass their tenors through
    // log_xs, which keeps them on the same axis as these ticks.
    set_spaced_ticks(*chart_, log_tenor_ticks(tenors));
    // A falling curve is high at the left, so the legend moves to the top right; otherwise it sits
    // at the top left.
    chart_->plot()->legend()->set_corner(curve_falls(rates) ? Qt::AlignTop | Qt::AlignRight : Qt::AlignTop | Qt::AlignLeft);
    chart_->add_series(QStringLiteral("zero %1").arg(f.date), log_xs(tenors), rates, marked());
    if (!f.forwards.empty()) {
        std::vector<int> starts;
        std::vector<double> fwd;
        for (const auto& [t, r] : f.forwards) {
            starts.push_back(t);
            fwd.push_back(r);
        }
        // Each forward stands at the start of its span: with a gap of 1Y the point at two years is
        // the rate from year two to year three.
        chart_->add_series(QStringLiteral("%1 fwd").arg(gap()), log_xs(starts), fwd, marked(true));
    }
    chart_->autofit();
    show_status(QStringLiteral("curve %1 · %2 · %3 compounding").arg(f.date, f.method, f.compounding));
}

}  // namespace functions::macro
