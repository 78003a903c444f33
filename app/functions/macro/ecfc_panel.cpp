/*
 * Draws the forecast editions of one country and indicator as lines over their target years, lists
 * them in a table, and lays the realized series over them when the series catalog has a twin.
 * refresh sends two catalog requests whose answers may come in either order; a well-formed answer
 * to either leads to request_forecasts, which does nothing until the combos hold a choice. Each
 * forecast request takes a new token_, and an answer with an older token is dropped, so a slow
 * answer cannot replace a newer choice. forecasts_arrived then draws, asks for the realized series
 * and builds a new table model.
 */
#include "functions/macro/ecfc_panel.h"

#include <QComboBox>
#include <QDateTime>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QTimeZone>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "functions/macro/curve_country_box.h"
#include "core/api_client.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "core/wire.h"
#include "payloads/macro_loader.h"
#include "widgets/board_model.h"
#include "widgets/combo_sizing.h"
#include "widgets/elided_label.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"

namespace functions::macro {
namespace {

// The first item of the source combo; request_forecasts sends no source parameter while it is
// selected.
const QString ALL = QStringLiteral("all");
const QString SEP = QStringLiteral(" · ");

// 1 July of the year, 00:00 UTC, in epoch seconds.
double mid_year(int year)
{
    return double(QDateTime(QDate(year, 7, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch());
}

QString cell_text(const QVariant& v) { return v.isValid() ? v.toString() : MISSING_TEXT; }

}  // namespace

// The age counts editions back from the newest of a source and is held to 0 to 4. Age 0 gives a
// factor of 100, the plain colour; age 1 gives 135; age 4 and older give 240, so old editions stop
// darkening there. Another source, or a palette too short for the index, falls back to SERIES_DIM.
QColor vintage_colour(const QString& source, int age)
{
    QColor base = QColor(SERIES_DIM);
    if (source == QLatin1String("imf") && SERIES_COLORS.size() > 2) base = QColor(SERIES_COLORS.at(2));
    else if (source == QLatin1String("oecd") && SERIES_COLORS.size() > 5) base = QColor(SERIES_COLORS.at(5));
    return base.darker(100 + 35 * std::min(std::max(age, 0), 4));
}

EcfcPanel::EcfcPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QStringLiteral("ECFC — forecasts"));
    title->setMinimumWidth(title->sizeHint().width());
    // Built from the panel down: every widget is made in the widget it stays in, so it is
    // styled once, where it lives. Each caption stays with its combo when a narrow toolbar
    // wraps.
    const auto pair = [this, toolbar](const QString& caption, const QString& name, int stretch) {
        auto* group = new QWidget(this);
        auto* row = new QHBoxLayout(group);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(toolbar_caption(caption));
        auto* box = new QComboBox(group);
        box->setObjectName(name);
        row->addWidget(box, stretch);
        toolbar->addWidget(group, stretch);
        return box;
    };
    country_box_ = pair(QStringLiteral("country"), QStringLiteral("country_box"), 0);
    adjust_to_contents(country_box_);
    // The stretch of 1 gives spare toolbar width to the indicator; the other two groups have 0.
    indicator_box_ = pair(QStringLiteral("indicator"), QStringLiteral("indicator_box"), 1);
    adjust_to_contents(indicator_box_);
    source_box_ = pair(QStringLiteral("source"), QStringLiteral("source_box"), 0);
    source_box_->addItems({ALL, QStringLiteral("imf"), QStringLiteral("oecd")});
    adjust_to_contents(source_box_);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    MultiLineOptions options;
    options.date_axis = true;
    chart_ = new MultiLineChart(options, splitter);
    chart_->setObjectName(QStringLiteral("chart"));
    chart_->setMinimumHeight(220);
    splitter->addWidget(chart_);
    // The table keeps its hugged width in a host of its own.
    auto* host = new QWidget(splitter);
    auto* host_layout = new QHBoxLayout(host);
    host_layout->setContentsMargins(0, 0, 0, 0);
    splitter->addWidget(host);
    table_ = new BoardModel({ColumnSpec{QStringLiteral("year"), QStringLiteral("Year")}}, this);
    table_view_ = make_table_view(table_, {.export_panel = this, .parent = host});
    table_view_->setObjectName(QStringLiteral("table_view"));
    hug_sideways(table_view_, 300);
    host_layout->addWidget(table_view_, 0, Qt::AlignLeft);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    // The first share follows the stretches, not the table's rows.
    splitter->setSizes({3000, 2000});
    splitter->setChildrenCollapsible(false);
    outer->addWidget(splitter, 1);
    status_ = end_toolbar(outer, toolbar);

    // Connected last, because addItems has already moved the source combo from no selection to its
    // first item, and that change would have run request_forecasts during construction.
    for (QComboBox* box : {country_box_, indicator_box_, source_box_})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { request_forecasts(); });
}

EcfcPanel::~EcfcPanel() = default;

QLabel* EcfcPanel::status_label() const { return status_; }
QAbstractItemModel* EcfcPanel::main_model() const { return table_; }

void EcfcPanel::refresh()
{
    catalog_held_ = false;
    show_status(QStringLiteral("loading catalog…"));
    api().get(*this, QStringLiteral("/v1/macro/forecasts/catalog"), [this](const Json& a) { forecast_catalog_arrived(a); },
              [this](const ApiError& e) { on_api_error(e); });
    api().get(
        *this, QStringLiteral("/v1/macro/series"),
        [this](const Json& answer) {
            catalog_ = read_macro_catalog(answer);
            catalog_held_ = true;
            // If the forecasts came first, this asks for them again so that the twin is looked up
            // in the new catalog_. If the combos are still empty, the call returns at once.
            request_forecasts();
        },
        [this](const ApiError& e) { on_api_error(e); });
}

// Checks the whole answer before touching the combos, so a malformed one leaves their former items
// in place. An empty list is accepted; a list with entries needs at least one with a key, and
// entries without a key are skipped when the combos are filled.
void EcfcPanel::forecast_catalog_arrived(const Json& answer)
{
    const auto keyed = [](const Json& list) {
        return std::any_of(list.begin(), list.end(), [](const Json& e) { return !wire::text_or_empty(e, "key").isEmpty(); });
    };
    const Json& listed = wire::list(answer, "countries");
    const Json& indicators = wire::list(answer, "indicators");
    if (!answer.is_object() || (!listed.empty() && !keyed(listed)) || (!indicators.empty() && !keyed(indicators))) {
        show_status(QStringLiteral("catalog: malformed answer"), true);
        return;
    }
    {
        // Clearing, filling and selecting would each fire currentIndexChanged and start a request.
        // The blockers end with this scope, and the single call after it makes the one request.
        const QSignalBlocker a(country_box_);
        const QSignalBlocker b(indicator_box_);
        country_box_->clear();
        indicator_box_->clear();
        for (const Json& c : wire::list(answer, "countries")) {
            const QString key = wire::text_or_empty(c, "key");
            if (!key.isEmpty()) country_box_->addItem(key);
        }
        for (const Json& i : wire::list(answer, "indicators")) {
            const QString key = wire::text_or_empty(i, "key");
            if (key.isEmpty()) continue;
            const QString t = wire::text_or_empty(i, "title");
            // The item shows key and title but carries the bare key as its data, which is what
            // findData and request_forecasts use.
            indicator_box_->addItem(t.isEmpty() ? key : QStringLiteral("%1 — %2").arg(key, t), key);
            indicator_box_->setItemData(indicator_box_->count() - 1, indicator_box_->itemText(indicator_box_->count() - 1),
                                        Qt::ToolTipRole);
        }
        // The indicator keeps its whole "{key} — {title}"; the toolbar wraps instead.
        indicator_box_->setMinimumWidth(std::min(indicator_box_->sizeHint().width(), 320));
        if (country_box_->count() > 0) country_box_->setCurrentIndex(0);
        if (indicator_box_->count() > 0) indicator_box_->setCurrentIndex(0);
        // The first two arguments may come in either order: each is tried as a country and,
        // failing that, as an indicator key. One that matches neither leaves the first items
        // selected. This runs on every catalog answer, so a refresh also puts the combos back to
        // these choices.
        for (int i = 0; i < std::min<qsizetype>(2, args().size()); ++i) {
            const QString arg = args().at(i).toUpper();
            if (const int at = country_box_->findText(arg); at >= 0) country_box_->setCurrentIndex(at);
            else if (const int k = indicator_box_->findData(arg); k >= 0) indicator_box_->setCurrentIndex(k);
        }
    }
    request_forecasts();
}

void EcfcPanel::request_forecasts()
{
    const QString country = country_box_->currentText();
    const QString indicator = indicator_box_->currentData().toString();
    if (country.isEmpty() || indicator.isEmpty()) return;
    // Taken only after the check for an empty choice, so a call that returns early does not
    // invalidate a request still under way.
    const int token = ++token_;
    show_status(QStringLiteral("loading forecasts…"));
    QueryParams params{{QStringLiteral("country"), country}, {QStringLiteral("indicator"), indicator}};
    if (source_box_->currentText() != ALL) params.append({QStringLiteral("source"), source_box_->currentText()});
    api().get(
        *this, QStringLiteral("/v1/macro/forecasts"), params,
        [this, token](const Json& answer) {
            if (token != token_) return;
            const std::optional<ForecastVintages> read = ForecastVintages::from_json(answer);
            // Editions of which not one value reads are a malformed answer.
            const bool readable = read && (read->vintages.isEmpty() || std::any_of(read->vintages.begin(), read->vintages.end(), [](const ForecastVintage& v) {
                                      return std::any_of(v.values.begin(), v.values.end(),
                                                         [](const ForecastValue& x) { return x.target_year && x.value; });
                                  }));
            // The chart and table of the previous answer stay as they are in this case. An answer
            // with no editions at all is not malformed and goes on to clear them.
            if (!readable) {
                show_status(QStringLiteral("forecasts: malformed answer"), true);
                return;
            }
            forecasts_arrived(token, *read);
        },
        [this, token](const ApiError& e) {
            // The error of a superseded request is dropped too, so it cannot cover the status of
            // the current one.
            if (token == token_) on_api_error(e);
        });
}

void EcfcPanel::forecasts_arrived(int token, const ForecastVintages& answer)
{
    fans_ = answer.vintages;
    chart_->clear_series();
    QHash<QString, QString> newest;
    // insert overwrites, so each source ends with the last edition the answer lists for it. The
    // code thus takes the list to run from oldest to newest within a source.
    for (const ForecastVintage& v : fans_) newest.insert(v.source, v.vintage);
    QHash<QString, int> ages;
    // Walks backwards so that the last edition of each source gets age 0, counted per source. For
    // imf A, oecd B, imf C the ages are C 0, B 0, A 1.
    for (auto it = fans_.crbegin(); it != fans_.crend(); ++it) {
        const int age = ages.value(it->source, 0);
        ages.insert(it->source, age + 1);
        std::vector<std::pair<double, double>> points;
        for (const ForecastValue& value : it->values)
            if (value.target_year && value.value) points.emplace_back(mid_year(*value.target_year), *value.value);
        // The age was counted before this test, so an edition with nothing to draw still makes the
        // older ones of its source a step darker.
        if (points.empty()) continue;
        // Pairs sort by time first, so the line runs from left to right whatever order the values
        // came in.
        std::sort(points.begin(), points.end());
        // Only the newest edition of a source is drawn solid and at double width; the earlier ones
        // are thin and dashed.
        const bool solid = it->vintage == newest.value(it->source);
        MultiLineSeriesStyle style;
        style.color = vintage_colour(it->source, age).name();
        style.dashed = !solid;
        style.width = solid ? 2.0 : 1.0;
        style.symbols = true;
        style.symbol_size = 5.0;
        chart_->add_points(it->label.isEmpty() ? it->vintage : it->label, points, style);
    }

    const std::optional<ForecastTwin> twin = forecast_twin(catalog_, answer.country, answer.indicator);
    if (twin) {
        QueryParams params;
        if (!twin->transform.isEmpty()) params.append({QStringLiteral("transform"), twin->transform});
        // The realized series is an extra: if it fails, the error is ignored and the forecasts
        // stay on show with their own status. The token goes along so that a late answer is not
        // added to the chart of another choice.
        api().get(*this, ::macro::observations_path(twin->key), params,
                  [this, token](const Json& a) { realized_arrived(token, a); }, [](const ApiError&) {});
    }
    if (chart_->series_count() > 0) chart_->autofit();
    build_table(answer);
    QString status = QStringLiteral("%1 vintages%2%3").arg(answer.vintages.size()).arg(SEP, answer.unit.isEmpty() ? QStringLiteral("unitless") : answer.unit);
    if (!twin) status += SEP + QStringLiteral("no realized twin");
    show_status(status);
}

void EcfcPanel::realized_arrived(int token, const Json& answer)
{
    if (token != token_) return;
    const auto [xs, ys] = xy_points(wire::list(answer, "observations"), "date", "value");
    // Without a single point the chart stays as it is, with no empty series added.
    if (xs.empty()) return;
    MultiLineSeriesStyle style;
    style.color = WHITE;
    style.width = 2.0;
    chart_->add_series(QStringLiteral("%1 (actual)").arg(wire::text_or_empty(answer, "key")), xs, ys, style);
    chart_->autofit();
}

void EcfcPanel::build_table(const ForecastVintages& answer)
{
    // The set gives each target year once and in ascending order, which becomes the row order even
    // when editions cover different years.
    std::set<int> years;
    for (const ForecastVintage& v : answer.vintages)
        for (const ForecastValue& value : v.values)
            if (value.target_year) years.insert(*value.target_year);
    ColumnSpecs columns{ColumnSpec{.key = QStringLiteral("year"), .title = QStringLiteral("Year"), .colour_key = QStringLiteral("year_colour")}};
    // Keys are numbered by position, v0 with its colour c0 and so on, so two editions with the
    // same source and vintage still get separate columns.
    for (int i = 0; i < answer.vintages.size(); ++i) {
        const ForecastVintage& v = answer.vintages.at(i);
        columns << ColumnSpec{.key = QStringLiteral("v%1").arg(i),
                              .title = QStringLiteral("%1 %2").arg(v.source, v.vintage),
                              .align = QStringLiteral("right"),
                              .formatter = cell_text,
                              .colour_key = QStringLiteral("c%1").arg(i)};
    }
    BoardEntries rows;
    for (int year : years) {
        BoardRow row;
        row.set(QStringLiteral("year"), QString::number(year));
        row.set(QStringLiteral("year_colour"), WHITE);
        for (int i = 0; i < answer.vintages.size(); ++i) {
            // Stays null when the edition has no entry for the year. If it has two, the earlier
            // one in the answer wins, even when that one carries no value.
            const ForecastValue* first = nullptr;
            for (const ForecastValue& value : answer.vintages.at(i).values)
                if (value.target_year == year) {
                    first = &value;
                    break;
                }
            QString text = first && first->value ? fmt_number(*first->value, 2, false) : MISSING_TEXT;
            // The mark needs a value to stand behind, while the dim colour below follows the
            // estimate flag alone, so a missing figure can be dim without the mark.
            if (first && first->value && first->is_estimate) text += QStringLiteral(" e");
            row.set(QStringLiteral("v%1").arg(i), text);
            row.set(QStringLiteral("c%1").arg(i), first && first->is_estimate ? AMBER_DIM : WHITE);
        }
        rows << row;
    }
    // The columns depend on the answer, so each answer gets a new model instead of new rows in the
    // old one.
    auto* model = new BoardModel(columns, this);
    model->setObjectName(QStringLiteral("table"));
    model->set_rows(rows);
    table_view_->setModel(model);
    // The width is fitted again after setModel, since the new model may have other columns;
    // hug_columns can return nothing to run.
    if (const HugOperation hug = hug_columns(table_view_)) hug();
    // The old model goes only after the view has switched to the new one. A pointer taken earlier
    // from main_model() does not outlive this, so it has to be fetched again after each answer.
    table_->deleteLater();
    table_ = model;
}

}  // namespace functions::macro
