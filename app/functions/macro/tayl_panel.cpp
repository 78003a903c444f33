/*
 * Computes a Taylor-rule rate from four fetched series and shows it as chart lines and a line of
 * figures. The free functions hold the choices, name the inputs a choice needs and do the
 * arithmetic, while the panel fetches, caches and draws. A load or a change of choice enters at
 * ensure_inputs, which requests what is not held; each answer goes through obs_arrived, and the
 * last one needed leads to recompute. A coefficient edit goes straight to recompute. The shared
 * state is loaded_ and pending_, both keyed by series key and transform.
 */
#include "functions/macro/tayl_panel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "payloads/macro_loader.h"
#include "core/api_client.h"
#include "functions/macro/curve_country_box.h"
#include "widgets/elided_label.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"

namespace functions::macro {
namespace {

const QString YOY = QStringLiteral("yoy");

// Formats the newest point of a series, with a sign if asked. The series must not be empty,
// because back() has no meaning there; tayl_readout tests each series before calling.
QString series_text(const Series& s, bool signed_)
{
    return signed_ ? fmt_signed_pct_direct(s.back().second, 2) : fmt_pct_direct(s.back().second, 2);
}

// An empty series adds no line at all, so recompute can use the chart's series count to tell
// whether there is anything to fit.
void draw(MultiLineChart& chart, const QString& name, const Series& s, bool dashed = false)
{
    if (s.empty()) return;
    MultiLineSeriesStyle style;
    style.dashed = dashed;
    chart.add_points(name, s, style);
}

}  // namespace

// The first entry is the one the panel selects when it opens. The list is built on the first call
// and the same list is returned afterwards, so references to its elements stay valid.
const QList<TaylMeasure>& TAYL_MEASURES()
{
    static const QList<TaylMeasure> all = {{QStringLiteral("Core PCE"), QStringLiteral("US.PCE.CORE")},
                                           {QStringLiteral("Core CPI"), QStringLiteral("US.CPI.CORE")},
                                           {QStringLiteral("Headline CPI"), QStringLiteral("US.CPI")}};
    return all;
}

const QList<TaylGapMethod>& TAYL_GAP_METHODS()
{
    // The order of the two keys follows the flag: GDP before potential GDP for the plain gap,
    // NAIRU before unemployment for Okun. tayl_compute passes them on in this order.
    static const QList<TaylGapMethod> all = {
        {QStringLiteral("GDP gap (CBO)"), QStringLiteral("US.GDP"), QStringLiteral("US.GDP.POTENTIAL"), false},
        {QStringLiteral("Okun (NAIRU)"), QStringLiteral("US.NAIRU"), QStringLiteral("US.UNEMP"), true}};
    return all;
}

const QList<TaylCoefficient>& TAYL_COEFFICIENTS()
{
    // The names double as keys into spins_, and coefficients() looks them up by the same text, so
    // a rename must be made in both places. With these values, inflation of 3 and a gap of -1
    // prescribe 2 + 3 + 0.5 * (3 - 2) + 0.5 * (-1) = 5 percent.
    static const QList<TaylCoefficient> all = {{QStringLiteral("r_star"), QStringLiteral("r*"), 2.0},
                                               {QStringLiteral("pi_star"), QStringLiteral("π*"), 2.0},
                                               {QStringLiteral("a_pi"), QStringLiteral("a_π"), 0.5},
                                               {QStringLiteral("a_gap"), QStringLiteral("a_gap"), 0.5}};
    return all;
}

QList<TaylInput> tayl_needed(const TaylMeasure& measure, const TaylGapMethod& gap)
{
    // recompute reads this list by position, so the order is part of the contract. Only the
    // measure carries a transform; the empty string on the others means no transform parameter is
    // sent.
    return {{measure.key, YOY}, {gap.first, QString()}, {gap.second, QString()}, {TAYL_ACTUAL_KEY, QString()}};
}

TaylResult tayl_compute(const Series& inflation, const Series& first, const Series& second, bool okun,
                        const Series& actual, const ::macro::TaylorCoefficients& coefficients)
{
    TaylResult r;
    r.inflation = inflation;
    // The gap has to be in place before the next line, which feeds it to the rule together with
    // inflation.
    r.gap = okun ? ::macro::okun_gap(first, second) : ::macro::gdp_gap(first, second);
    r.prescribed = ::macro::taylor_series(inflation, r.gap, coefficients);
    r.actual = actual;
    return r;
}

QString tayl_readout(const TaylResult& r)
{
    if (r.prescribed.empty()) return {};
    QStringList parts;
    if (!r.inflation.empty()) parts << QStringLiteral("π %1").arg(series_text(r.inflation, false));
    if (!r.gap.empty()) parts << QStringLiteral("gap %1").arg(series_text(r.gap, true));
    parts << QStringLiteral("prescribed %1").arg(series_text(r.prescribed, false));
    if (!r.actual.empty()) {
        parts << QStringLiteral("actual %1").arg(series_text(r.actual, false));
        parts << QStringLiteral("deviation %1")
                     .arg(fmt_signed_pct_direct(r.actual.back().second - r.prescribed.back().second, 2));
    }
    return parts.join(QStringLiteral("   "));
}

TaylPanel::TaylPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QStringLiteral("TAYL — Taylor rule"));
    title->setMinimumWidth(title->sizeHint().width());

    QStringList measures;
    for (const TaylMeasure& m : TAYL_MEASURES()) measures << m.label;
    measure_box_ = make_choice_box(measures, measures.first(), this);
    measure_box_->setObjectName(QStringLiteral("measure_box"));
    QStringList gaps;
    for (const TaylGapMethod& g : TAYL_GAP_METHODS()) gaps << g.label;
    gap_box_ = make_choice_box(gaps, gaps.first(), this);
    gap_box_->setObjectName(QStringLiteral("gap_box"));
    toolbar->addWidget(toolbar_caption(QStringLiteral("π")));
    toolbar->addWidget(measure_box_);
    toolbar->addSpacing(6);
    toolbar->addWidget(toolbar_caption(QStringLiteral("gap")));
    toolbar->addWidget(gap_box_);
    // The coefficients on a row of their own under the toolbar, so a half-width dock keeps
    // every box whole.
    auto* coefficients_row = new QHBoxLayout;
    coefficients_row->setContentsMargins(0, 0, 0, 0);
    coefficients_row->setSpacing(4);
    outer->addLayout(coefficients_row);
    for (const TaylCoefficient& c : TAYL_COEFFICIENTS()) {
        auto* spin = new QDoubleSpinBox(this);
        spin->setRange(-5.0, 10.0);
        spin->setSingleStep(0.25);
        spin->setDecimals(2);
        spin->setValue(c.value);
        spin->setObjectName(c.name);
        // Stored before the signal is connected, and the value is set before that too, so filling
        // the boxes starts no recompute.
        spins_.insert(c.name, spin);
        if (coefficients_row->count() > 0) coefficients_row->addSpacing(10);
        coefficients_row->addWidget(toolbar_caption(c.label));
        coefficients_row->addWidget(spin);
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this] { recompute(); });
    }

    coefficients_row->addStretch(1);

    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("readout"));
    set_tone(readout_, TONE_TEXT);
    readout_->setWordWrap(true);
    outer->addWidget(readout_);
    MultiLineOptions options;
    options.date_axis = true;
    chart_ = new MultiLineChart(options, this);
    chart_->setObjectName(QStringLiteral("chart"));
    outer->addWidget(chart_, 1);
    status_ = end_toolbar(outer, toolbar);

    // Connected last, once the chart, the readout and the status label exist, because
    // ensure_inputs can end up writing to all three.
    connect(measure_box_, &QComboBox::currentIndexChanged, this, [this] { ensure_inputs(); });
    connect(gap_box_, &QComboBox::currentIndexChanged, this, [this] { ensure_inputs(); });
}

TaylPanel::~TaylPanel() = default;

// Defined here because turning an ElidedLabel pointer into a QLabel pointer needs the full class,
// which the header only declares by name.
QLabel* TaylPanel::status_label() const { return status_; }

const TaylMeasure& TaylPanel::measure() const
{
    // A combo box without a selection reports -1; the clamp turns that into the first entry.
    return TAYL_MEASURES().at(std::clamp(measure_box_->currentIndex(), 0, int(TAYL_MEASURES().size()) - 1));
}

const TaylGapMethod& TaylPanel::gap_method() const
{
    return TAYL_GAP_METHODS().at(std::clamp(gap_box_->currentIndex(), 0, int(TAYL_GAP_METHODS().size()) - 1));
}

::macro::TaylorCoefficients TaylPanel::coefficients() const
{
    ::macro::TaylorCoefficients k;
    k.r_star = spins_.value(QStringLiteral("r_star"))->value();
    k.pi_star = spins_.value(QStringLiteral("pi_star"))->value();
    k.a_pi = spins_.value(QStringLiteral("a_pi"))->value();
    k.a_gap = spins_.value(QStringLiteral("a_gap"))->value();
    return k;
}

void TaylPanel::refresh()
{
    // Both sets must be emptied. An input left in loaded_ would not count as missing, and one left
    // in pending_ would be skipped as already requested, so neither would be fetched again.
    loaded_.clear();
    pending_.clear();
    ensure_inputs();
}

void TaylPanel::ensure_inputs()
{
    // After a full load, switching the gap from GDP to Okun leaves US.NAIRU and US.UNEMP missing,
    // so two requests go out while inflation and the policy rate are reused.
    QList<TaylInput> missing;
    for (const TaylInput& input : tayl_needed(measure(), gap_method()))
        if (!loaded_.contains(input)) missing << input;
    if (missing.isEmpty()) {
        recompute();
        return;
    }
    show_status(QStringLiteral("loading inputs…"));
    for (const TaylInput& input : missing) {
        if (pending_.contains(input)) continue;  // already on its way
        pending_.insert(input);
        QueryParams params{{QStringLiteral("from"), TAYL_FROM}};
        if (!input.second.isEmpty()) params.append({QStringLiteral("transform"), input.second});
        const QString path = ::macro::observations_path(input.first);
        QUrlQuery query;
        for (const auto& [k, v] : params) query.addQueryItem(k, v.toString());
        issued_ << path + QLatin1Char('?') + query.toString();
        const int generation = this->generation();
        // The input is captured by value, so the answer is filed under the series it was requested
        // for even if the boxes have changed since.
        api().get(*this, path, params, [this, input](const Json& a) { obs_arrived(input, a); },
                  [this, input, generation](const ApiError& e) {
                      // A failure from an earlier generation leaves pending_ alone, as the entry
                      // may now belong to a newer request for the same input. Once removed, the
                      // input is requested again by the next ensure_inputs.
                      if (generation == this->generation()) pending_.remove(input);
                      show_status(QStringLiteral("%1: %2").arg(input.first, e.text()), true);
                  });
    }
}

void TaylPanel::obs_arrived(const TaylInput& input, const Json& answer)
{
    pending_.remove(input);
    // An answer without points is stored too, so it counts as held and is not requested again
    // before the next refresh.
    loaded_.insert(input, ::macro::MacroObservations::from_json(answer).points);
    // Tested against the present choice, not the one that sent the request. An answer for a
    // measure no longer selected is kept for later use.
    for (const TaylInput& needed : tayl_needed(measure(), gap_method()))
        if (!loaded_.contains(needed)) return;
    recompute();
}

void TaylPanel::recompute()
{
    const QList<TaylInput> needed = tayl_needed(measure(), gap_method());
    // A coefficient can be edited before the inputs are in; the call then changes nothing, and the
    // last answer to arrive uses the new value.
    for (const TaylInput& input : needed)
        if (!loaded_.contains(input)) return;
    result_ = tayl_compute(loaded_.value(needed.at(0)), loaded_.value(needed.at(1)), loaded_.value(needed.at(2)),
                           gap_method().okun, loaded_.value(needed.at(3)), coefficients());
    chart_->clear_series();
    draw(*chart_, QStringLiteral("Taylor (%)"), result_.prescribed);
    draw(*chart_, QStringLiteral("Fed funds (%)"), result_.actual);
    draw(*chart_, QStringLiteral("Output gap (%)"), result_.gap, true);
    if (chart_->series_count() > 0) chart_->autofit();
    // Reached when the rule yields no point, for example with an empty inflation series. The
    // actual rate and the gap may still be on the chart, but the old readout has to go.
    if (result_.prescribed.empty()) {
        readout_->clear();
        show_status(QStringLiteral("no overlapping observations"), true);
        return;
    }
    readout_->setText(tayl_readout(result_));
    show_status(QStringLiteral("%1 months computed").arg(result_.prescribed.size()));
}

}  // namespace functions::macro
