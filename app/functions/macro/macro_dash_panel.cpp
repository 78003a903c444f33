/*
 * Turns a fixed preset of series keys into a live board. A latest-values request fills the strip
 * and the checkable list, one observations request per key feeds the history chart, and those
 * answers are kept in loaded_ by key. Checking a box, switching the view and refresh all meet in
 * fetch_series, which asks for a key once per refresh. An observations answer repaints whichever
 * view is showing, so the charts fill as answers land. The curve view reads the same store through
 * curve_rows, which settles one shared date before it subtracts anything. Failures gather in
 * errors_ and stay on the status line until the next refresh.
 */
#include "functions/macro/macro_dash_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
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
#include "widgets/plot/view_box.h"
#include "widgets/table_view.h"

namespace functions::macro {
namespace {

const QString YOY = QStringLiteral("yoy");
const QString HISTORY_VIEW = QStringLiteral("Series history");
const QString LATEST_PATH = QStringLiteral("/v1/macro/latest");
// List items show a title that may differ from the key, so the key travels under this role and
// item_changed reads it back from there.
constexpr int KEY_ROLE = Qt::UserRole;

std::pair<QString, QString> level(const char* key) { return {QString::fromLatin1(key), MacroDashPanel::LEVEL}; }
std::pair<QString, QString> yoy(const char* key) { return {QString::fromLatin1(key), YOY}; }

CurveView real_curve()
{
    // The tenor text is the suffix of every key, so "10Y" gives US.REAL.10Y, US.YIELD.10Y and
    // US.BREAKEVEN.10Y. Only 5Y and 10Y name a cataloged breakeven; the other three tenors leave
    // it unset, and their cataloged and check values stay absent.
    const auto t = [](int months, const char* tenor, bool cataloged) {
        const QString ten = QString::fromLatin1(tenor);
        return CurveTenor{months, QStringLiteral("US.REAL.") + ten, QStringLiteral("US.YIELD.") + ten,
                          cataloged ? std::optional<QString>(QStringLiteral("US.BREAKEVEN.") + ten) : std::nullopt};
    };
    return {QStringLiteral("Real curve & nominal = real + breakeven"),
            {t(60, "5Y", true), t(84, "7Y", false), t(120, "10Y", true), t(240, "20Y", false), t(360, "30Y", false)},
            QStringLiteral("TIPS constant maturities start at 5 years \u2014 there is no 2y or 3y leg and none is interpolated; "
                           "the 30-year real leg starts 2010-02-22, so the long end is younger than the rest")};
}

QString pct2(const QVariant& v) { return fmt_number(v, 2); }

// The keys here must match the ones render_curve writes into each row. The rows also carry months
// and command, which have no column.
ColumnSpecs curve_columns()
{
    const QString right = QStringLiteral("right");
    return {
        ColumnSpec{.key = QStringLiteral("tenor"), .title = QStringLiteral("Tenor")},
        ColumnSpec{.key = QStringLiteral("nominal"), .title = QStringLiteral("Nominal"), .align = right, .formatter = pct2},
        ColumnSpec{.key = QStringLiteral("real"), .title = QStringLiteral("Real (TIPS)"), .align = right, .formatter = pct2},
        ColumnSpec{.key = QStringLiteral("breakeven"), .title = QStringLiteral("Breakeven"), .align = right, .formatter = pct2},
        ColumnSpec{.key = QStringLiteral("cataloged"), .title = QStringLiteral("Cataloged BE"), .align = right, .formatter = pct2},
        ColumnSpec{.key = QStringLiteral("check"), .title = QStringLiteral("Diff"), .align = right, .formatter = pct2},
    };
}

// An absent value becomes an invalid QVariant rather than 0, because a zero would read as a real
// yield or a perfect match.
QVariant cell(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }

QString span(const QString& colour, const QString& text)
{
    // The strip is a rich-text label, so the text is escaped before it goes inside the tag. The
    // two-argument arg fills both places in one pass, so a "%1" inside the text is left alone.
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(colour, text.toHtmlEscaped());
}

// An observations answer that carries no list, or a list none of whose rows reads, is out
// of shape rather than a series that has not printed.
bool well_formed(const Json& answer, const ::macro::MacroObservations& obs)
{
    if (!answer.is_object()) return false;
    const Json* rows = wire::member(answer, "observations");
    if (!rows || !rows->is_array()) return false;
    // An empty list passes, so a series without prints is stored as loaded. With three rows, one
    // readable point is enough to pass and none at all fails.
    return rows->empty() || !obs.points.empty();
}

}  // namespace

QString tenor_label(int months)
{
    // Only whole years get the Y form: 84 gives "7Y", while 90 leaves a remainder of 6 and gives
    // "90M".
    return months % 12 == 0 ? QStringLiteral("%1Y").arg(months / 12) : QStringLiteral("%1M").arg(months);
}

QStringList curve_keys(const CurveView& view)
{
    QStringList out;
    const auto add = [&out](const QString& k) {
        if (!out.contains(k)) out << k;
    };
    for (const CurveTenor& t : view.tenors) {
        add(t.real);
        add(t.nominal);
        if (t.breakeven) add(*t.breakeven);
    }
    return out;
}

CurveRows curve_rows(const CurveView& view, const QHash<QString, Series>& loaded)
{
    // Each leg by date; the curve date is the newest date all non-empty legs hold.
    QHash<QString, std::map<QString, double>> by_date;
    // Points are rekeyed from x values to YYYY-MM-DD strings, so legs are matched by calendar day
    // and string order is date order. If a leg repeats a day, its last point wins.
    for (const QString& key : curve_keys(view))
        for (const auto& [x, y] : loaded.value(key)) by_date[key][::macro::epoch_to_iso(x)] = y;
    // Unset means no leg with points has been seen yet; an empty set means the legs seen so far
    // have no day in common. The first leg therefore contributes all its dates, and each later one
    // can only narrow them.
    std::optional<std::set<QString>> shared;
    for (const QString& key : curve_keys(view)) {
        const auto it = by_date.constFind(key);
        if (it == by_date.constEnd() || it->empty()) continue;
        std::set<QString> dates;
        // With one leg on the 1st, 2nd and 3rd and the next on the 2nd, 3rd and 4th, the set goes
        // from three dates to the 2nd and 3rd, and the curve date becomes the 3rd. The 4th is not
        // used although one leg has it.
        for (const auto& [d, v] : *it)
            if (!shared || shared->count(d)) dates.insert(d);
        shared = std::move(dates);
    }
    CurveRows out;
    if (!shared || shared->empty()) return out;
    // std::set is ordered, so the last element is the newest shared day.
    out.date = *shared->rbegin();
    // Yields nothing for a leg that was never loaded. A leg that took part in the intersection has
    // a value on this date by construction.
    const auto at = [&](const QString& key) -> std::optional<double> {
        const auto it = by_date.constFind(key);
        if (it == by_date.constEnd()) return std::nullopt;
        const auto v = it->find(*out.date);
        return v == it->end() ? std::nullopt : std::optional<double>(v->second);
    };
    for (const CurveTenor& t : view.tenors) {
        CurveRow r;
        r.months = t.months;
        r.nominal = at(t.nominal);
        r.real = at(t.real);
        // Both legs are percentages of the same day, so the difference is a plain subtraction:
        // nominal 4.25 less real 1.95 gives 2.30. Against a cataloged 2.31, the check is -0.01.
        if (r.nominal && r.real) r.breakeven = *r.nominal - *r.real;
        if (t.breakeven) r.cataloged = at(*t.breakeven);
        if (r.breakeven && r.cataloged) r.check = *r.breakeven - *r.cataloged;
        out.rows << r;
    }
    return out;
}

const std::vector<MacroDashPanel::Options>& MacroDashPanel::FUNCTIONS()
{
    // Built once on first use and returned by reference. ILBE names three of its seven series as
    // checked at start; the others leave that list empty and so begin with everything checked.
    // ILBE alone has a curve view, and so alone gets the view box and the stacked panes.
    static const std::vector<Options> all = {
        {QStringLiteral("ILBE"), QStringLiteral("ILBE \u2014 inflation breakevens"),
         {level("US.BREAKEVEN.5Y"), level("US.BREAKEVEN.10Y"), level("US.BREAKEVEN.5Y5Y"), level("US.EXPINF.1Y"),
          level("US.EXPINF.10Y"), level("US.EXPINF.MICH"), level("EA.EXPINF.SPF.LT")},
         {QStringLiteral("US.BREAKEVEN.5Y"), QStringLiteral("US.BREAKEVEN.10Y"), QStringLiteral("US.BREAKEVEN.5Y5Y")},
         std::nullopt,
         real_curve()},
        {QStringLiteral("FCON"), QStringLiteral("FCON \u2014 financial conditions"),
         {level("US.FCI.NFCI"), level("US.FCI.ANFCI")},
         {},
         0.0},
        {QStringLiteral("IFMO"), QStringLiteral("IFMO \u2014 inflation monitor"),
         {yoy("US.CPI"), yoy("US.CPI.CORE"), yoy("US.PCE.CORE"), yoy("US.PPI"), yoy("US.WAGES.AHE"), level("US.EXPINF.1Y")}},
        {QStringLiteral("LEAD"), QStringLiteral("LEAD \u2014 leading indicators"),
         {level("US.CLI"), level("GB.CLI"), level("KR.CLI"), level("CA.CLI")},
         {},
         100.0},
    };
    return all;
}

MacroDashPanel::MacroDashPanel(ApiClient& api, const Options& preset, QWidget* parent) : Panel(api, parent), preset_(preset)
{
    set_mnemonic(preset_.mnemonic);
    // checked_ is the live selection and sets the drawing order on the history chart. It starts as
    // a copy, so ticking boxes leaves the preset unchanged.
    checked_ = preset_.checked;
    if (checked_.isEmpty())
        for (const auto& [key, transform] : preset_.series) checked_ << key;

    auto [outer, toolbar, title] = begin_toolbar(this, preset_.title);
    title->setMinimumWidth(title->sizeHint().width());
    if (preset_.curve_view) {
        view_box_ = new QComboBox;
        view_box_->setObjectName(QStringLiteral("view_box"));
        view_box_->addItems({HISTORY_VIEW, preset_.curve_view->label});
        adjust_to_contents(view_box_);
        toolbar->addWidget(view_box_);
    }
    status_ = end_toolbar(outer, toolbar);

    strip_ = new QLabel;
    strip_->setObjectName(QStringLiteral("strip"));
    strip_->setTextFormat(Qt::RichText);
    strip_->setWordWrap(true);
    outer->addWidget(strip_);

    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("series_list"));
    history_ = new MultiLineChart({.date_axis = true, .crosshair = true});
    history_->setObjectName(QStringLiteral("chart"));
    history_->setMinimumHeight(160);
    if (preset_.reference_line) {
        // A cosmetic pen is measured in screen pixels, so the dashes keep their width at any zoom
        // of the chart.
        QPen pen(QColor(AMBER_DIM), 0, Qt::DashLine);
        pen.setCosmetic(true);
        // Part of the fit: the line is the reading's anchor, shown even when the data sit on one side.
        history_->view_box()->add_infinite_line(Qt::Horizontal, *preset_.reference_line, pen, false);
    }

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setChildrenCollapsible(false);
    if (!preset_.curve_view) {
        splitter->addWidget(list_);
        splitter->addWidget(history_);
    } else {
        curve_model_ = new BoardModel(curve_columns(), this);
        curve_model_->setObjectName(QStringLiteral("curve_table"));
        curve_view_ = make_table_view(curve_model_, {.export_panel = this, .fit_height = true});
        curve_view_->setObjectName(QStringLiteral("curve_view"));
        auto* block = new QWidget;
        auto* block_layout = new QVBoxLayout(block);
        block_layout->setContentsMargins(0, 0, 0, 0);
        block_layout->setSpacing(4);
        block_layout->addWidget(curve_view_, 0, Qt::AlignLeft);
        auto* note = new QLabel(preset_.curve_view->note);
        note->setObjectName(QStringLiteral("curveNote"));
        note->setWordWrap(true);
        block_layout->addWidget(note);
        block_layout->addStretch(1);
        // Index 0 is history and index 1 is the curve in both stacks, the same order as the
        // entries of the view box. view_changed relies on this when it switches the two sides
        // together.
        left_ = new QStackedWidget;
        left_->addWidget(list_);
        left_->addWidget(block);
        curve_chart_ = new MultiLineChart();
        curve_chart_->setObjectName(QStringLiteral("curve_chart"));
        // Tenors sit at the logarithm of their months, so each doubling takes equal room: 60, 120
        // and 240 months fall near 4.09, 4.79 and 5.48. render_curve must use the same mapping, or
        // the points would miss their ticks.
        std::vector<std::pair<double, QString>> ticks;
        for (const CurveTenor& t : preset_.curve_view->tenors) ticks.push_back({std::log(double(t.months)), tenor_label(t.months)});
        curve_chart_->set_bottom_ticks(ticks);
        right_ = new QStackedWidget;
        right_->addWidget(history_);
        right_->addWidget(curve_chart_);
        splitter->addWidget(left_);
        splitter->addWidget(right_);
    }
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 4);
    // The list a third, the chart two thirds, whatever their hints ask for.
    splitter->setSizes({2000, 4000});
    outer->addWidget(splitter, 1);

    // Connected after the box is filled, so the index change caused by adding its items does not
    // reach view_changed during construction.
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { item_changed(item); });
    if (view_box_) connect(view_box_, &QComboBox::currentIndexChanged, this, [this](int i) { view_changed(i); });
}

MacroDashPanel::~MacroDashPanel() = default;

QLabel* MacroDashPanel::status_label() const { return status_; }

// False for presets without a curve view, where view_box_ stays null. Callers rely on that before
// they dereference preset_.curve_view.
bool MacroDashPanel::curve_showing() const { return view_box_ && view_box_->currentIndex() == 1; }

QString MacroDashPanel::transform_of(const QString& key) const
{
    // Keys outside the preset's series, such as the real and nominal curve legs, fall through to
    // the stored level. US.CPI in IFMO gives "yoy".
    for (const auto& [k, transform] : preset_.series)
        if (k == key) return transform;
    return LEVEL;
}

void MacroDashPanel::refresh()
{
    // Emptying requested_ is what lets fetch_series ask again. loaded_ is kept, so the old points
    // stay available until each new answer replaces them.
    requested_.clear();
    errors_.clear();
    show_status(QStringLiteral("loading\u2026"));
    QStringList keys;
    for (const auto& [key, transform] : preset_.series) keys << key;
    api().get(*this, LATEST_PATH, QueryParams{{QStringLiteral("keys"), keys.join(QLatin1Char(','))}},
              [this](const Json& answer) { latest_arrived(answer); },
              [this](const ApiError& e) { failed(QStringLiteral("latest: %1").arg(e.text())); });
    // Keys shared by the checked list and the curve go out once. For ILBE as it starts, with the
    // curve showing, 3 checked and 12 curve keys overlap in 2, which makes 13 observation
    // requests.
    for (const QString& key : QStringList(checked_)) fetch_series(key);
    if (curve_showing())
        for (const QString& key : curve_keys(*preset_.curve_view)) fetch_series(key);
}

void MacroDashPanel::fetch_series(const QString& key)
{
    if (requested_.contains(key)) return;
    // Marked before the request goes out, so a second caller finds it already asked for. The mark
    // also stays after a failure, so that key is requested again only after a refresh.
    requested_.insert(key);
    QueryParams params;
    if (const QString transform = transform_of(key); transform != LEVEL) params.append({QStringLiteral("transform"), transform});
    api().get(*this, ::macro::observations_path(key), params, [this, key](const Json& answer) { obs_arrived(key, answer); },
              [this, key](const ApiError& e) { failed(QStringLiteral("%1: %2").arg(key, e.text())); });
}

void MacroDashPanel::latest_arrived(const Json& answer)
{
    QHash<QString, ::macro::MacroLatestRow> rows;
    if (answer.is_array())
        for (const Json& r : answer)
            if (auto row = ::macro::MacroLatestRow::from_json(r)) rows.insert(row->key, *row);
    // An empty array is accepted as an answer. An array with entries of which none reads is
    // treated like a wrong type, and latest_ is left untouched.
    if (!answer.is_array() || (!answer.empty() && rows.isEmpty())) {
        // The strip and the list keep what they showed.
        failed(QStringLiteral("latest: malformed answer"));
        return;
    }
    latest_ = rows;
    QStringList chunks;
    for (const auto& [key, transform] : preset_.series) {
        const ::macro::MacroLatestRow row = latest_.value(key);
        const QString name = transform == LEVEL ? key : QStringLiteral("%1 (%2)").arg(key, transform);
        QString value = fmt_number(row.value, 2);
        if (row.stale) value += QStringLiteral(" \u26a0");
        chunks << span(AMBER_DIM, name) + QLatin1Char(' ') + span(row.stale ? DOWN_RED : WHITE, value) + QLatin1Char(' ') +
                      span(AMBER_DIM, row.date);
    }
    strip_->setText(chunks.join(QStringLiteral(" &nbsp;\u00b7&nbsp; ")));
    rebuild_list();
}

void MacroDashPanel::rebuild_list()
{
    // Creating and filling items changes their data, which would emit itemChanged and run
    // item_changed on half-built rows. The blocker keeps checked_ as the source of the check marks
    // while the list is rebuilt.
    const QSignalBlocker block(list_);
    list_->clear();
    for (const auto& [key, transform] : preset_.series) {
        const auto it = latest_.constFind(key);
        const bool stale = it != latest_.constEnd() && it->stale;
        QString text = it != latest_.constEnd() && !it->title.isEmpty() ? it->title : key;
        if (transform != LEVEL) text += QStringLiteral(" (%1)").arg(transform);
        if (stale) text += QStringLiteral("  \u26a0 STALE");
        auto* item = new QListWidgetItem(text, list_);
        item->setData(KEY_ROLE, key);
        item->setToolTip(key);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked_.contains(key) ? Qt::Checked : Qt::Unchecked);
        item->setForeground(QColor(stale ? DOWN_RED : WHITE));
    }
}

void MacroDashPanel::item_changed(QListWidgetItem* item)
{
    const QString key = item->data(KEY_ROLE).toString();
    // Runs for a change to an item, not only for its check box, so the add is guarded against
    // duplicates. A series checked again goes to the end of checked_ and is drawn last.
    if (item->checkState() == Qt::Checked) {
        if (!checked_.contains(key)) checked_ << key;
        // Stored points are drawn at once. Otherwise the chart waits for obs_arrived, which
        // repaints when the answer lands.
        if (loaded_.contains(key)) replot();
        else fetch_series(key);
    } else {
        checked_.removeAll(key);
        replot();
    }
}

void MacroDashPanel::obs_arrived(const QString& key, const Json& answer)
{
    ::macro::MacroObservations obs = ::macro::MacroObservations::from_json(answer);
    if (!well_formed(answer, obs)) {
        failed(QStringLiteral("%1: malformed answer").arg(key));
        return;
    }
    loaded_.insert(key, std::move(obs));
    // The answer is stored whichever view is open. The hidden history chart is not redrawn here;
    // view_changed calls replot when the user returns to it.
    if (curve_showing()) render_curve();
    else replot();
}

void MacroDashPanel::replot()
{
    history_->clear_series();
    int drawn = 0;
    std::optional<std::pair<double, double>> xs;
    // Checked keys that have not arrived, or arrived without points, are passed over and not
    // counted. A key unchecked while its request was under way is stored but not drawn.
    for (const QString& key : checked_) {
        const auto it = loaded_.constFind(key);
        if (it == loaded_.constEnd() || it->points.empty()) continue;
        history_->add_points(it->unit.isEmpty() ? key : QStringLiteral("%1 (%2)").arg(key, it->unit), it->points);
        // Widens the date range over the drawn series: 2010 to 2024 followed by 2003 to 2020 gives
        // 2003 to 2024. Only the first and last points are read, so this depends on points being
        // in ascending date order.
        xs = std::make_pair(std::min(xs ? xs->first : it->points.front().first, it->points.front().first),
                            std::max(xs ? xs->second : it->points.back().first, it->points.back().first));
        ++drawn;
    }
    // Adds the reference level as a flat extent across the drawn dates before the fit. LEAD
    // readings between 98 and 99 therefore still leave the line at 100 in view.
    if (xs && preset_.reference_line)
        history_->set_extra_extents(xs->first, xs->second, *preset_.reference_line, *preset_.reference_line);
    if (drawn > 0) history_->autofit();
    write_status(QStringLiteral("%1 series plotted").arg(drawn));
}

void MacroDashPanel::view_changed(int index)
{
    if (!left_ || !right_) return;
    left_->setCurrentIndex(index == 1 ? 1 : 0);
    right_->setCurrentIndex(index == 1 ? 1 : 0);
    if (index == 1) {
        // Curve legs are requested only once the view is opened. The render below shows what is
        // already stored, and obs_arrived repaints as the rest come in.
        for (const QString& key : curve_keys(*preset_.curve_view))
            if (!loaded_.contains(key)) fetch_series(key);
        render_curve();
    } else {
        replot();
    }
}

CurveRows MacroDashPanel::current_curve() const
{
    if (!preset_.curve_view) return {};
    QHash<QString, Series> legs;
    // Only loaded legs are passed on, so a curve can be drawn while others are pending. The shared
    // date may move back as another leg arrives and narrows the intersection.
    for (const QString& key : curve_keys(*preset_.curve_view))
        if (const auto it = loaded_.constFind(key); it != loaded_.constEnd()) legs.insert(key, it->points);
    return curve_rows(*preset_.curve_view, legs);
}

void MacroDashPanel::render_curve()
{
    if (!curve_model_) return;
    const CurveRows curve = current_curve();
    BoardEntries rows;
    int priced = 0;
    for (qsizetype i = 0; i < curve.rows.size(); ++i) {
        const CurveRow& r = curve.rows[i];
        // Rows and tenors can be paired by index because curve_rows appends one row per tenor in
        // view order, or no rows at all when there is no shared date.
        const CurveTenor& tenor = preset_.curve_view->tenors[i];
        priced += r.breakeven ? 1 : 0;
        BoardRow row{{QStringLiteral("tenor"), tenor_label(r.months)},
                     {QStringLiteral("nominal"), cell(r.nominal)},
                     {QStringLiteral("real"), cell(r.real)},
                     {QStringLiteral("breakeven"), cell(r.breakeven)},
                     {QStringLiteral("cataloged"), cell(r.cataloged)},
                     {QStringLiteral("check"), cell(r.check)},
                     {QStringLiteral("months"), r.months},
                     {QStringLiteral("command"), QStringLiteral("ECWB %1").arg(tenor.real)}};
        rows.push_back(row);
    }
    curve_model_->set_rows(rows);

    curve_chart_->clear_series();
    // Takes the CurveRow field to draw as a member pointer, so the three lines share one path.
    // Tenors without a value are left out and the line joins its neighbours; a field with no
    // values adds no series.
    const auto line = [&](const QString& name, std::optional<double> CurveRow::*field) {
        std::vector<std::pair<double, double>> pts;
        for (const CurveRow& r : curve.rows)
            if (r.*field) pts.push_back({std::log(double(r.months)), *(r.*field)});
        if (pts.empty()) return;
        MultiLineSeriesStyle style;
        style.symbols = true;
        curve_chart_->add_points(name, pts, style);
    };
    line(QStringLiteral("Nominal"), &CurveRow::nominal);
    line(QStringLiteral("Real (TIPS)"), &CurveRow::real);
    line(QStringLiteral("Breakeven"), &CurveRow::breakeven);
    if (curve_chart_->series_count() > 0) curve_chart_->autofit();

    // Reached with an empty table and a cleared chart, since no date means no rows. The usual
    // status would have no date to quote.
    if (!curve.date) return write_status(QStringLiteral("no shared session across the curve legs"));
    write_status(QStringLiteral("%1/%2 tenors decomposed \u00b7 %3 \u00b7 no 2y/3y TIPS leg exists")
                     .arg(priced)
                     .arg(curve.rows.size())
                     .arg(*curve.date));
}

void MacroDashPanel::failed(const QString& message)
{
    // Several keys can fail alike, so an identical message is kept once. This shows the errors
    // alone; the next write_status puts its own text in front of them.
    if (!errors_.contains(message)) errors_ << message;
    show_status(errors_.join(QStringLiteral(" \u00b7 ")), true);
}

void MacroDashPanel::write_status(const QString& text)
{
    // A failure of this load stays on the line after later arrivals.
    QStringList pieces{text};
    pieces += errors_;
    show_status(pieces.join(QStringLiteral(" \u00b7 ")), !errors_.isEmpty());
}

}  // namespace functions::macro
