#pragma once
// TAYL: the policy rate the Taylor rule prescribes for the United States from a chosen
// inflation measure and output-gap method, with editable coefficients, against the actual
// policy rate and the output gap, all in percent. Each input series is fetched once per
// (key, transform) and kept until the next load: a coefficient change recomputes from what
// is held, a measure change fetches only what is not yet held.
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "analytics/macro_series.h"
#include "analytics/series.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class MultiLineChart;
class QComboBox;
class QDoubleSpinBox;
class QLabel;

namespace functions::macro {

// One input series: a catalogue key and the server transform ("yoy", or empty for the level).
using TaylInput = QPair<QString, QString>;

struct TaylMeasure {
    QString label;
    QString key;  // fetched with transform yoy
};

struct TaylGapMethod {
    QString label;
    QString first;   // GDP, or NAIRU
    QString second;  // potential GDP, or unemployment
    bool okun = false;
};

struct TaylCoefficient {
    QString name;
    QString label;
    double value = 0.0;
};

const QList<TaylMeasure>& TAYL_MEASURES();
const QList<TaylGapMethod>& TAYL_GAP_METHODS();
const QList<TaylCoefficient>& TAYL_COEFFICIENTS();
inline const QString TAYL_ACTUAL_KEY = QStringLiteral("US.POLICY_RATE");
inline const QString TAYL_FROM = QStringLiteral("2000-01-01");

// The inputs a choice needs, in request order: the measure, the gap's two series, the actual rate.
QList<TaylInput> tayl_needed(const TaylMeasure& measure, const TaylGapMethod& gap);

struct TaylResult {
    Series inflation;
    Series gap;
    Series prescribed;
    Series actual;
};

// The rule over held series: the gap from its two series on shared dates, the prescribed
// rate on each inflation date from the latest gap on or before it.
TaylResult tayl_compute(const Series& inflation, const Series& first, const Series& second, bool okun,
                        const Series& actual, const ::macro::TaylorCoefficients& coefficients);
// "π 3.00%   gap -1.00%   prescribed 5.00%   actual …   deviation …"; empty without a
// prescribed point.
QString tayl_readout(const TaylResult& result);

class TaylPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "TAYL";

    explicit TaylPanel(ApiClient& api, QWidget* parent = nullptr);
    ~TaylPanel() override;

    void refresh() override;
    QLabel* status_label() const override;
    std::optional<QString> export_content() const override { return std::nullopt; }

    // Every request issued, as "path?query", oldest first: the queries a load sends show
    // nowhere on screen, and the tests pin them.
    const QStringList& issued() const { return issued_; }

private:
    const TaylMeasure& measure() const;
    const TaylGapMethod& gap_method() const;
    ::macro::TaylorCoefficients coefficients() const;
    void ensure_inputs();
    void obs_arrived(const TaylInput& input, const Json& answer);
    void recompute();

    ElidedLabel* status_ = nullptr;
    QComboBox* measure_box_ = nullptr;
    QComboBox* gap_box_ = nullptr;
    QMap<QString, QDoubleSpinBox*> spins_;
    QLabel* readout_ = nullptr;
    MultiLineChart* chart_ = nullptr;

    QMap<TaylInput, Series> loaded_;
    QSet<TaylInput> pending_;
    TaylResult result_;
    QStringList issued_;
};

}  // namespace functions::macro
