/*
 * Asks the server for one pair's bars whenever the pair, the interval or the range changes, and
 * draws the answer on a price chart with the outcome on a status line. interval_ and range_ are
 * the state behind each request: the range table turns the two into a day count, and a new
 * interval resets the range before anything is sent. The request goes out in refresh() and its
 * answer comes back to render(), which checks the shape, converts the bars and hands them to the
 * chart. A render mode goes straight to the chart and sends nothing.
 */
#include "functions/fx/gx24_panel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "functions/fx/fx_pair.h"
#include "functions/fx/intraday_bars.h"
#include "functions/fx/pair_boxes.h"
#include "widgets/panel_frame.h"

namespace functions::fx {
namespace {

const QString INTRADAY_PATH = QStringLiteral("/v1/fx/intraday");
constexpr int MODE_BUTTON_WIDTH = 52;

// The buttons of a group side by side in one widget, which stays whole when the toolbar wraps.
QWidget* button_row(const QList<ElidedButton*>& buttons, QHBoxLayout** row_out = nullptr)
{
    // The widget has no parent yet, so the caller has to place it in a layout that takes it over.
    // row_out hands back the inner row for a caller that adds its buttons later.
    auto* group = new QWidget;
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (ElidedButton* b : buttons) row->addWidget(b);
    if (row_out) *row_out = row;
    return group;
}

}  // namespace

const QList<std::pair<QString, int>>& gx24_ranges(const QString& interval)
{
    // The lists are built on the first call and kept until the program ends, so a reference to
    // them, the empty one included, stays valid.
    static const QList<std::pair<QString, int>> minute = {{QStringLiteral("1D"), 1}, {QStringLiteral("5D"), 5}, {QStringLiteral("10D"), 10}};
    static const QList<std::pair<QString, int>> five = {
        {QStringLiteral("1D"), 1}, {QStringLiteral("5D"), 5}, {QStringLiteral("15D"), 15}, {QStringLiteral("60D"), 60}};
    static const QList<std::pair<QString, int>> hour = {
        {QStringLiteral("30D"), 30}, {QStringLiteral("90D"), 90}, {QStringLiteral("180D"), 180}, {QStringLiteral("365D"), 365}};
    static const QList<std::pair<QString, int>> none;
    if (interval == QLatin1String("1m")) return minute;
    if (interval == QLatin1String("5m")) return five;
    if (interval == QLatin1String("1h")) return hour;
    return none;
}

// The label returned has to be one of the interval's own ranges, or no range button is checked and
// selected_days() falls back to the first entry.
QString gx24_default_range(const QString& interval)
{
    if (interval == QLatin1String("1m")) return QStringLiteral("1D");
    if (interval == QLatin1String("1h")) return QStringLiteral("90D");
    return QStringLiteral("5D");
}

Gx24Panel::Gx24Panel(ApiClient& api, QWidget* parent) : Panel(this, api, parent), range_(gx24_default_range(interval_))
{
    auto [outer, toolbar, title] = begin_toolbar(this, QStringLiteral("GX24"));
    static_cast<void>(title);
    pair_ = new PairBoxes(api, this);
    pair_->setObjectName(QStringLiteral("pair"));
    toolbar->addWidget(pair_);
    toolbar->addSpacing(12);

    auto [intervals, interval_buttons] = make_button_group(this, GX24_INTERVALS, {.checked = interval_, .keep_text = true});
    interval_group_ = intervals;
    interval_group_->setObjectName(QStringLiteral("interval_group"));
    toolbar->addWidget(button_row(interval_buttons));
    toolbar->addSpacing(12);

    // The row starts empty and build_ranges() fills it through range_row_, so it has to exist
    // before that first call.
    QWidget* ranges = button_row({}, &range_row_);
    ranges->setObjectName(QStringLiteral("range_row"));
    toolbar->addWidget(ranges);
    build_ranges();
    toolbar->addSpacing(12);

    auto [modes, mode_buttons] = make_button_group(this, RENDER_MODES, {.checked = QStringLiteral("auto"), .keep_text = true});
    for (ElidedButton* b : mode_buttons) b->set_keeps_text(true, MODE_BUTTON_WIDTH);
    mode_group_ = modes;
    mode_group_->setObjectName(QStringLiteral("mode_group"));
    toolbar->addWidget(button_row(mode_buttons));

    chart_ = new PriceChart;
    chart_->setObjectName(QStringLiteral("chart"));
    chart_->set_studies({{QStringLiteral("volume"), false}, {QStringLiteral("vol_updown"), false}});
    outer->addWidget(chart_, 1);
    status_ = end_toolbar(outer, toolbar);
    show_status(QString());

    // The button's text is also the key: it is stored as the interval and compared with the
    // strings in gx24_ranges().
    connect(interval_group_, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton* b) { choose_interval(b->text()); });
    connect(mode_group_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) { chart_->set_render_mode(b->text()); });
    connect(pair_, &PairBoxes::changed, this, [this] { reload(); });
}

Gx24Panel::~Gx24Panel() = default;

QLabel* Gx24Panel::status_label() const { return status_; }
QString Gx24Panel::display_title() const { return QStringLiteral("GX24 ") + pair_->pair_text(); }

// Under 5m the label 15D gives 15. A label the interval lacks gives the interval's first entry,
// and an unknown interval gives 1 day.
int Gx24Panel::selected_days() const
{
    for (const auto& [label, days] : gx24_ranges(interval_))
        if (label == range_) return days;
    return gx24_ranges(interval_).isEmpty() ? 1 : gx24_ranges(interval_).front().second;
}

// Arguments that name no pair leave the current one selected. The pair is set before the base
// class takes the context, so a load started there would ask for the new pair.
void Gx24Panel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    if (const auto pair = parse_pair(args)) pair_->select(pair->first, pair->second);
    Panel::set_context(security, args);
}

// The range is reset first because the labels differ by interval: going from 1h at 365D to 1m
// gives 1D. The buttons are rebuilt after that, so the right one is checked.
void Gx24Panel::choose_interval(const QString& interval)
{
    interval_ = interval;
    range_ = gx24_default_range(interval);
    build_ranges();
    reload();
}

void Gx24Panel::build_ranges()
{
    // A button group does not own its buttons, so they are deleted one by one before it. The loop
    // runs over the copy that buttons() returns. This runs from the constructor or an interval
    // click, so no range button is deleted during its own click.
    if (range_group_) {
        for (QAbstractButton* b : range_group_->buttons()) delete b;
        delete range_group_;
    }
    QStringList labels;
    for (const auto& r : gx24_ranges(interval_)) labels << r.first;
    auto [group, buttons] = make_button_group(this, labels, {.checked = range_, .keep_text = true});
    range_group_ = group;
    range_group_->setObjectName(QStringLiteral("range_group"));
    for (ElidedButton* b : buttons) range_row_->addWidget(b);
    connect(range_group_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        range_ = b->text();
        reload();
    });
}

void Gx24Panel::refresh()
{
    if (pair_->identical()) {
        show_status(QStringLiteral("base and quote are identical"), true);
        return;
    }
    show_status(QStringLiteral("loading…"));
    const QueryParams params = {{QStringLiteral("base"), pair_->base()},
                                {QStringLiteral("quote"), pair_->quote()},
                                {QStringLiteral("interval"), interval_},
                                {QStringLiteral("days"), selected_days()}};
    api().get(*this, INTRADAY_PATH, params, [this](const Json& answer) { render(answer); },
              [this](const ApiError& e) { on_api_error(e); });
}

void Gx24Panel::render(const Json& answer)
{
    if (!intraday_readable(answer)) {
        // The chart keeps the bars it shows.
        show_status(QStringLiteral("malformed answer"), true);
        return;
    }
    const IntradayBars read = read_intraday_bars(answer);
    bars_.clear();
    bars_.reserve(read.bars.size());
    for (const IntradayBar& b : read.bars) bars_.push_back(Bar{b.label, b.open, b.high, b.low, b.close, 0.0});
    // The chart is set before the test for an empty list, so a window without bars clears the old
    // ones, unlike a malformed answer.
    chart_->set_bars(bars_);
    const QString skipped = read.skipped > 0 ? QStringLiteral(" · %1 without a close left out").arg(read.skipped) : QString();
    if (bars_.empty()) {
        show_status(QStringLiteral("no intraday bars in the window") + skipped, true);
        return;
    }
    show_status(QStringLiteral("%1 × %2 bars · %3 → %4 UTC")
                    .arg(bars_.size())
                    .arg(read.interval, stamp_label(read.from), stamp_label(read.to)) +
                skipped);
}

}  // namespace functions::fx
