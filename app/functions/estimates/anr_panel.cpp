/*
 * Fetches a security's ratings history and draws it on two stacked charts under a one-line
 * summary. refresh() sends the request; on_ratings() checks the answer, stores it in ratings_ and
 * redraws both charts from that list. Changing the view box redraws the lower chart alone from the
 * same list, without a new request. A rejected answer leaves the earlier list, summary and charts
 * as they were.
 */
#include "functions/estimates/anr_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <vector>

#include "core/api_client.h"
#include "functions/estimates/analyst_strip.h"
#include "widgets/elided_label.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"

namespace functions::estimates {
namespace {

using Field = std::function<std::optional<double>(const AnalystSnapshot&)>;

// The two vectors run in parallel: ys[i] belongs to xs[i], so they must grow together.
struct Points {
    std::vector<double> xs;
    std::vector<double> ys;
};

// A point per snapshot whose date converts and whose field reads.
Points plain_series(const QList<AnalystSnapshot>& snapshots, const Field& field)
{
    Points p;
    for (const AnalystSnapshot& s : snapshots) {
        const std::optional<double> x = iso_to_epoch(s.asof);
        const std::optional<double> y = field(s);
        // A snapshot lacking either half is dropped whole, which keeps the vectors equally long.
        if (!x || !y) continue;
        p.xs.push_back(*x);
        p.ys.push_back(*y);
    }
    return p;
}

// The sum of the fields that read (a 0 counts); none when none reads.
std::optional<double> sum_of(std::initializer_list<std::optional<double>> fields)
{
    // Starting unset rather than at 0 keeps "no data" apart from a true zero: {none, 3} gives 3,
    // {0, none} gives 0, and {none, none} gives none, so no point is drawn.
    std::optional<double> sum;
    for (const auto& f : fields)
        if (f) sum = sum.value_or(0.0) + *f;
    return sum;
}

MultiLineChart* make_chart()
{
    // plain_series() keeps the order of the list and does not sort by date, so the chart is not
    // told that x rises steadily.
    return new MultiLineChart(MultiLineOptions{.date_axis = true, .monotonic_x = false});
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

AnrPanel::AnrPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QString::fromLatin1(FUNCTION));
    title_ = title;
    toolbar->addSpacing(12);
    auto* caption = new QLabel(QStringLiteral("view"));
    set_tone(caption, TONE_DIM);
    toolbar->addWidget(caption);
    view_ = new QComboBox;
    // These texts also select the view: draw_lower() compares the current one with "counts" and
    // draws the rating for anything else, so a renamed item must be renamed there as well.
    view_->addItems({QStringLiteral("rating"), QStringLiteral("counts")});
    view_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    toolbar->addWidget(view_);
    status_ = end_toolbar(outer, toolbar);

    summary_ = new ElidedLabel;
    set_tone(summary_, TONE_TEXT);
    outer->addWidget(summary_);

    splitter_ = new QSplitter(Qt::Vertical);
    upper_ = make_chart();
    lower_ = make_chart();
    splitter_->addWidget(upper_);
    splitter_->addWidget(lower_);
    // Spare height is shared 3 to 2 in favour of the upper chart.
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 2);
    outer->addWidget(splitter_, 1);

    // Connected last because adding the first item already changes the current index, and
    // draw_lower() would then run with lower_ still null.
    connect(view_, &QComboBox::currentIndexChanged, this, [this] { draw_lower(); });
}

QLabel* AnrPanel::status_label() const { return status_; }

void AnrPanel::refresh()
{
    // A security without an id counts as no symbol, since the request path is built from the id.
    // Only the status changes here; what was drawn before stays.
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("ANR needs a symbol"), true);
        return;
    }
    title_->setText(security_->symbol().trimmed() + QStringLiteral(" ANR"));
    // Taken after the text is set, so the size hint is that of the new title and the toolbar
    // cannot squeeze it below its full width.
    title_->setMinimumWidth(title_->sizeHint().width());
    show_status(QStringLiteral("loading\u2026"));
    api().get(*this, QStringLiteral("/v1/securities/%1/ratings").arg(*security_->id()),
              [this](const Json& a) { on_ratings(a); }, [this](const ApiError& e) { on_api_error(e); });
}

void AnrPanel::on_ratings(const Json& answer)
{
    QList<AnalystSnapshot> ratings = read_ratings(answer);
    // Snapshots none of which is dated: members of the wrong types, not a history.
    if (!ratings.isEmpty() && std::none_of(ratings.begin(), ratings.end(),
                                           [](const AnalystSnapshot& s) { return iso_to_epoch(s.asof).has_value(); })) {
        // One dated snapshot is enough to get past this check; undated ones beside it are left out
        // of the lines later. The emptiness test is needed because none_of is true for an empty
        // list, which would make a company without coverage look malformed.
        show_status(QStringLiteral("malformed ratings history"), true);
        return;
    }
    ratings_ = std::move(ratings);
    // The last element is summarised as the newest, so this relies on the list running from oldest
    // to newest. The emptiness test comes first because back() on an empty list is undefined.
    summary_->setText(analyst_strip(ratings_.isEmpty() ? std::nullopt : std::optional(ratings_.back())));
    draw_upper();
    draw_lower();
    if (ratings_.isEmpty())
        show_status(QStringLiteral("no analyst coverage"), true);
    else
        show_status(QStringLiteral("%1 snapshots").arg(ratings_.size()));
}

void AnrPanel::draw_upper()
{
    // The series and their names are cleared together so that upper_lines() matches what is on the
    // chart.
    upper_->clear_series();
    upper_lines_.clear();
    const Points target = plain_series(ratings_, [](const AnalystSnapshot& s) { return s.target_price; });
    if (!target.xs.empty()) {
        upper_->add_series(QStringLiteral("target"), target.xs, target.ys, marked(false));
        upper_lines_ << QStringLiteral("target");
    }
    const Points ws = plain_series(ratings_, [](const AnalystSnapshot& s) { return s.wall_street_target; });
    if (!ws.xs.empty()) {
        upper_->add_series(QStringLiteral("WS target"), ws.xs, ws.ys,
                           marked(true));
        upper_lines_ << QStringLiteral("WS target");
    }
    // With no line drawn there is no data to fit, so the axes are left alone.
    if (!upper_lines_.isEmpty()) upper_->autofit();
}

void AnrPanel::draw_lower()
{
    lower_->clear_series();
    lower_lines_.clear();
    // A series without points is neither drawn nor named, so lower_lines_ lists just the visible
    // lines.
    auto add = [this](const QString& name, const Points& p) {
        if (p.xs.empty()) return;
        lower_->add_series(name, p.xs, p.ys, marked(false));
        lower_lines_ << name;
    };
    if (view_->currentText() == QLatin1String("counts")) {
        // Both grades of buy form one line: strong buy 5 and buy 10 plot as 15, and if one is
        // absent the other is plotted alone. Sell is combined in the same way.
        add(QStringLiteral("buy"),
            plain_series(ratings_, [](const AnalystSnapshot& s) { return sum_of({s.strong_buy, s.buy}); }));
        add(QStringLiteral("hold"), plain_series(ratings_, [](const AnalystSnapshot& s) { return s.hold; }));
        add(QStringLiteral("sell"),
            plain_series(ratings_, [](const AnalystSnapshot& s) { return sum_of({s.sell, s.strong_sell}); }));
    } else {
        add(QStringLiteral("rating (1\u20135)"),
            plain_series(ratings_, [](const AnalystSnapshot& s) { return s.rating; }));
    }
    if (!lower_lines_.isEmpty()) lower_->autofit();
}

}  // namespace functions::estimates
