/*
 * Draws up to two macro series and the result of combining them, chosen from the catalogue. A
 * catalogue answer fills both series combos and then runs recompute, as does a change in one of
 * the five combos. recompute derives a slot value from each series and transform pair, compares
 * the fetches it names with the cache, and either asks for the missing ones or draws. An answer
 * put in the cache runs recompute again, so drawing starts once nothing is missing. As the slots
 * are read from the combos at that moment, a late answer draws the present choice and not the one
 * it was asked for.
 */
#include "functions/macro/ecwb_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "analytics/macro_series.h"
#include "core/api_client.h"
#include "core/palette.h"
#include "core/wire.h"
#include "functions/macro/curve_country_box.h"
#include "payloads/macro_loader.h"
#include "widgets/elided_label.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"

namespace functions::macro {
namespace {

const QString LEVEL = QStringLiteral("level");
const QString REAL = QStringLiteral("real");
const QString CATALOG_PATH = QStringLiteral("/v1/macro/series");

void add_line(MultiLineChart& chart, const QString& name, const Series& points, const QString& color, double width)
{
    MultiLineSeriesStyle style;
    style.color = color;
    style.width = width;
    chart.add_points(name, points, style);
}

// A series combo as wide as the series it shows (up to a cap), not as its longest title:
// a catalogue of long titles would otherwise hold the dock wide.
class SeriesBox : public QComboBox {
public:
    static constexpr int MAX_TEXT = 420;
    // In a quarter-screen dock the box may give way to this and elide (the tooltip holds it all).
    static constexpr int MIN_TEXT = 220;

    SeriesBox()
    {
        // The base hints are then computed for one character instead of the longest item, which
        // leaves fitted() to add the width of the shown text.
        setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        setMinimumContentsLength(1);
        connect(this, &QComboBox::currentIndexChanged, this, [this] { fit(); });
    }

    QSize sizeHint() const override { return fitted(QComboBox::sizeHint(), MAX_TEXT); }
    QSize minimumSizeHint() const override { return fitted(QComboBox::minimumSizeHint(), MIN_TEXT); }

    // After the shown series changed, also with signals blocked.
    void fit()
    {
        setToolTip(currentText());
        // Tells the layout that the hints changed; without it the box would keep the width of the
        // series shown before.
        updateGeometry();
    }

private:
    QSize fitted(QSize chrome, int cap) const
    {
        // "(none)" sets the least text width, so a combo without an item does not collapse. A
        // title 600 pixels wide adds 420 to the size hint and 220 to the minimum; one of 100 adds
        // 100 to both, if "(none)" is narrower.
        const int text = std::max(fontMetrics().horizontalAdvance(currentText()), fontMetrics().horizontalAdvance(ECWB_NONE));
        return {chrome.width() + std::min(text, cap), chrome.height()};
    }
};

QComboBox* make_series_box(const QString& name)
{
    auto* box = new SeriesBox;
    box->setObjectName(name);
    return box;
}

}  // namespace

// Works in two passes: the first finds the row of the key to learn its country, the second
// searches that country's rows. A key that is not in the catalogue has no deflator.
std::optional<QString> ecwb_deflator(const QList<MacroCatalogRow>& catalog, const QString& key)
{
    const MacroCatalogRow* row = nullptr;
    for (const MacroCatalogRow& r : catalog)
        if (r.key == key) {
            row = &r;
            break;
        }
    if (!row) return std::nullopt;
    std::optional<QString> first;
    const QString preferred = row->country + QStringLiteral(".CPI");
    for (const MacroCatalogRow& r : catalog) {
        // The preferred key has to pass this test too: a "{country}.CPI" row that holds something
        // other than an index cannot serve as a divisor.
        if (r.country != row->country || r.category != QLatin1String("cpi") || r.unit != QLatin1String("index"))
            continue;
        if (r.key == preferred) return r.key;
        // Only remembered, as the preferred row may still follow. With index rows US.CORE and then
        // US.CPI the result is US.CPI; with US.CORE alone it is US.CORE.
        if (!first) first = r.key;
    }
    return first;
}

// "real" is not sent to the server as a transform but split into two level fetches. US.GDP with
// "yoy" needs {US.GDP, yoy}; with "real" it needs {US.GDP, level} and, for instance, {US.CPI,
// level}. The order matters, because resolve() takes the series at 0 and the deflator at 1.
EcwbSlot ecwb_slot(const QList<MacroCatalogRow>& catalog, const QString& key, const QString& transform)
{
    if (key.isEmpty()) return EcwbSlotEmpty{};
    if (transform == REAL) {
        const std::optional<QString> deflator = ecwb_deflator(catalog, key);
        if (!deflator) return EcwbSlotNoDeflator{key};
        return EcwbSlotReady{key, transform, {{key, LEVEL}, {*deflator, LEVEL}}, *deflator};
    }
    return EcwbSlotReady{key, transform, {{key, transform}}, {}};
}

EcwbPanel::EcwbPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QStringLiteral("ECWB — workbench"));
    title->setMinimumWidth(title->sizeHint().width());

    series_a_ = make_series_box(QStringLiteral("series_a"));
    series_b_ = make_series_box(QStringLiteral("series_b"));
    transform_a_ = make_choice_box(ECWB_TRANSFORMS, LEVEL);
    transform_a_->setObjectName(QStringLiteral("transform_a"));
    transform_b_ = make_choice_box(ECWB_TRANSFORMS, LEVEL);
    transform_b_->setObjectName(QStringLiteral("transform_b"));
    operation_ = make_choice_box({ECWB_NO_OPERATION, ECWB_SPREAD, ECWB_RATIO}, ECWB_NO_OPERATION);
    operation_->setObjectName(QStringLiteral("operation"));

    // Each slot's caption, series and transform stay together when a narrow toolbar wraps.
    const auto slot_group = [](const QString& caption, QComboBox* series, QComboBox* transform) {
        auto* group = new QWidget;
        auto* row = new QHBoxLayout(group);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(toolbar_caption(caption));
        row->addWidget(series, 1);
        row->addWidget(transform);
        return group;
    };
    toolbar->addWidget(slot_group(QStringLiteral("A"), series_a_, transform_a_));
    toolbar->addWidget(operation_);
    toolbar->addWidget(slot_group(QStringLiteral("B"), series_b_, transform_b_));

    MultiLineOptions options;
    options.date_axis = true;
    chart_ = new MultiLineChart(options);
    chart_->setObjectName(QStringLiteral("chart"));
    outer->addWidget(chart_, 1);
    status_ = end_toolbar(outer, toolbar);

    // Connected last, since recompute and draw read these combos and the chart without a null
    // check.
    for (QComboBox* box : {series_a_, transform_a_, operation_, series_b_, transform_b_})
        connect(box, &QComboBox::currentTextChanged, this, [this] { recompute(); });
}

EcwbPanel::~EcwbPanel() = default;

QLabel* EcwbPanel::status_label() const { return status_; }

// Asks for the catalogue alone; the series follow from recompute once catalog_arrived has filled
// the combos.
void EcwbPanel::refresh()
{
    // Answers to an earlier generation are dropped on arrival: what they were fetching is
    // missing again and is asked for anew.
    in_flight_.clear();
    show_status(QStringLiteral("loading catalog…"));
    api().get(*this, CATALOG_PATH, [this](const Json& answer) { catalog_arrived(answer); },
              [this](const ApiError& e) { on_api_error(e); });
}

void EcwbPanel::catalog_arrived(const Json& answer)
{
    // A row without a key can be neither listed nor fetched; an answer with rows but no key
    // at all is malformed, and the combos keep what they held.
    QList<MacroCatalogRow> rows;
    for (const MacroCatalogRow& row : read_macro_catalog(answer))
        if (!row.key.isEmpty()) rows << row;
    // Only a literal empty array may yield no rows: it is a valid empty catalogue and empties the
    // combos down to "(none)". Anything else without a keyed row stops here, before catalog_ is
    // replaced.
    if (rows.isEmpty() && !(answer.is_array() && answer.empty())) {
        show_status(QStringLiteral("catalog: malformed answer"), true);
        return;
    }
    catalog_ = rows;
    fill_series_box(series_a_);
    fill_series_box(series_b_);
    // The arguments by position: one that names no key leaves its slot as it is and does
    // not shift the next one into its place.
    QList<QComboBox*> boxes{series_a_, series_b_};
    for (int i = 0; i < boxes.size() && i < args().size(); ++i) {
        const QString key = args().at(i).toUpper();
        // Index 0 is "(none)" and -1 means not found, so only a real series passes. With an
        // unknown first argument and US.CPI second, A stays as it is and B takes US.CPI.
        if (boxes.at(i)->findData(key) > 0) select_key(boxes.at(i), key);
    }
    // Needed because the combos were filled and set with their signals blocked, so none of them
    // has triggered it.
    recompute();
}

void EcwbPanel::fill_series_box(QComboBox* box)
{
    // Without the blocker, clearing and refilling would run recompute on half-filled combos. The
    // key is read before clear(), which would lose it; a key that the new catalogue lacks falls
    // back to "(none)".
    const QSignalBlocker block(box);
    const QString kept = key_of(box);
    box->clear();
    box->addItem(ECWB_NONE, QString());
    for (const MacroCatalogRow& row : catalog_)
        box->addItem(QStringLiteral("%1 — %2").arg(row.key, row.title), row.key);
    select_key(box, kept);
}

// Selects without a signal, so the caller has to run recompute itself. An empty or unknown key
// selects "(none)".
void EcwbPanel::select_key(QComboBox* box, const QString& key)
{
    {
        const QSignalBlocker block(box);
        const int at = key.isEmpty() ? 0 : box->findData(key);
        box->setCurrentIndex(at > 0 ? at : 0);
    }
    if (auto* series = dynamic_cast<SeriesBox*>(box)) series->fit();  // its width follows the series
}

QString EcwbPanel::key_of(const QComboBox* box) const
{
    // A combo not yet filled has index -1 and the "(none)" row carries an empty key, so both give
    // an empty slot.
    return box->currentIndex() < 0 ? QString() : box->currentData().toString();
}

EcwbSlot EcwbPanel::slot_state(const QComboBox* series, const QComboBox* transform) const
{
    return ecwb_slot(catalog_, key_of(series), transform->currentText());
}

void EcwbPanel::recompute()
{
    const EcwbSlot a = slot_state(series_a_, transform_a_);
    const EcwbSlot b = slot_state(series_b_, transform_b_);
    QList<EcwbFetch> missing;
    for (const EcwbSlot* slot : {&a, &b})
        if (const auto* ready = std::get_if<EcwbSlotReady>(slot))
            for (const EcwbFetch& f : ready->fetches)
                if (!cache_.contains(f) && !missing.contains(f)) missing << f;
    if (!missing.isEmpty()) {
        show_status(QStringLiteral("loading…"));
        // A fetch already under way is not repeated. If A's answer comes first, this pass finds B
        // still missing but in flight and just waits; B's answer then leads to draw(). Until then
        // the chart keeps its earlier lines.
        for (const EcwbFetch& f : missing)
            if (!in_flight_.contains(f)) fetch(f);
        return;
    }
    draw(a, b);
}

void EcwbPanel::fetch(const EcwbFetch& f)
{
    in_flight_.insert(f);
    QueryParams params;
    // A request for the level carries no transform parameter; the other transforms are sent by
    // name.
    if (f.second != LEVEL) params.append({QStringLiteral("transform"), f.second});
    api().get(
        *this, ::macro::observations_path(f.first), params,
        [this, f](const Json& answer) {
            // Taken out before the answer is checked, so that a malformed one can be asked for
            // again.
            in_flight_.remove(f);
            const ::macro::MacroObservations obs = ::macro::MacroObservations::from_json(answer);
            // An answer without a list of observations, or whose rows all fail to read, is
            // not kept: it would stand in the cache for the life of the panel.
            const Json* rows = answer.is_object() ? wire::member(answer, "observations") : nullptr;
            // An empty list of observations is accepted and cached: the series then simply has no
            // points.
            if (!rows || !rows->is_array() || (!rows->empty() && obs.points.empty())) {
                show_status(QStringLiteral("%1: malformed answer").arg(f.first), true);
                return;
            }
            cache_.insert(f, obs);
            recompute();
        },
        [this, f](const ApiError& e) {
            // recompute is not run after a failure, since it would ask for the same series at once
            // and repeat that for as long as the failure lasts. The next combo change or reload
            // asks again.
            in_flight_.remove(f);
            on_api_error(e);
        });
}

// Gives no value for an empty slot or one without a deflator. The cache lookups are dereferenced
// unchecked, so this may only run from recompute's path where nothing is missing.
std::optional<EcwbPanel::Resolved> EcwbPanel::resolve(const EcwbSlot& slot) const
{
    const auto* ready = std::get_if<EcwbSlotReady>(&slot);
    if (!ready) return std::nullopt;
    // Only drawn once every fetch of the slot is held.
    const auto held = [this](const EcwbFetch& f) -> const ::macro::MacroObservations& { return *cache_.constFind(f); };
    if (ready->transform == REAL)
        return Resolved{::macro::real_series(held(ready->fetches.at(0)).points, held(ready->fetches.at(1)).points),
                        QStringLiteral("%1 (real, %2-deflated)").arg(ready->key, ready->deflator)};
    const ::macro::MacroObservations& obs = held(ready->fetches.at(0));
    // A series US.GDP with "yoy" and the unit "%" is labelled "US.GDP (yoy) [%]"; at level it is
    // "US.GDP [%]".
    QString label = ready->transform == LEVEL ? ready->key : QStringLiteral("%1 (%2)").arg(ready->key, ready->transform);
    if (!obs.unit.isEmpty()) label += QStringLiteral(" [%1]").arg(obs.unit);
    return Resolved{obs.points, label};
}

void EcwbPanel::draw(const EcwbSlot& a, const EcwbSlot& b)
{
    chart_->clear_series();
    result_points_.clear();
    const std::optional<Resolved> ra = resolve(a);
    const std::optional<Resolved> rb = resolve(b);
    QStringList pieces;
    for (const std::optional<Resolved>& r : {ra, rb}) {
        if (!r) continue;
        if (!r->points.empty()) add_line(*chart_, r->label, r->points, QString(), 1.5);
        // The label is cut at its first space, so "US.GDP (yoy) [%]" with 240 points reads "US.GDP
        // 240 obs". A series without points adds no line but is still counted here.
        pieces << QStringLiteral("%1 %2 obs").arg(r->label.section(QLatin1Char(' '), 0, 0)).arg(r->points.size());
    }
    const QString op = operation_->currentText();
    if (op != ECWB_NO_OPERATION && ra && rb) {
        result_points_ = op == ECWB_SPREAD ? ::macro::spread(ra->points, rb->points) : ::macro::ratio(ra->points, rb->points);
        // The number of shared dates is reported even when the operation yields no points, so
        // "shared 0" explains a missing result line.
        pieces << QStringLiteral("shared %1").arg(::macro::intersect(ra->points, rb->points).size());
        if (!result_points_.empty()) add_line(*chart_, op, result_points_, AMBER, 2.0);
    }
    if (chart_->series_count() > 0) chart_->autofit();

    const auto* no_b = std::get_if<EcwbSlotNoDeflator>(&b);
    const auto* no_a = std::get_if<EcwbSlotNoDeflator>(&a);
    // The other slot's line is already drawn and stays; only the counts give way to this message.
    // When both slots lack a deflator, B's key is the one named.
    if (no_a || no_b) {
        show_status(QStringLiteral("%1: no CPI index for 'real'").arg(no_b ? no_b->key : no_a->key), true);
        return;
    }
    // With the deflator case handled above, no pieces means that both slots are empty.
    if (pieces.isEmpty())
        return show_status(catalog_.isEmpty() ? QStringLiteral("no series stored in the catalog") : QStringLiteral("pick a series"));
    show_status(pieces.join(QStringLiteral(" · ")));
}

}  // namespace functions::macro
