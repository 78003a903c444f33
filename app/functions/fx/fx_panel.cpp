/*
 * Shows one currency pair as a chart of its rate history, a grid of implied forwards and a live
 * rate in the toolbar. refresh() sends the history and forward requests and starts the polling of
 * the live rate; each answer has its own renderer, and forward or live errors stay out of the
 * status line. render_series() fills dates_, xs_ and rates_ as parallel lists, and apply_window()
 * picks the visible part from them without a new request. detach() stops the polling.
 */
#include "functions/fx/fx_panel.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "analytics/ranges.h"
#include "core/api_client.h"
#include "core/formatters.h"
#include "core/wire.h"
#include "functions/fx/fx_pair.h"
#include "functions/fx/pair_boxes.h"
#include "payloads/fx_payloads.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"

namespace functions::fx {
namespace {

const QString HISTORY_PATH = QStringLiteral("/v1/fx");
const QString FORWARD_PATH = QStringLiteral("/v1/fx/forward");
const QString LIVE_PATH = QStringLiteral("/v1/fx/live");

struct Range {
    const char* label;
    std::optional<int> days;  // none: the whole series
};
// The spans lean to the long side, so a range is not cut short: 1827 is five years of 365 days
// plus two leap days. The labels double as the button texts, and the constructor checks "1Y" by
// name.
constexpr Range RANGES[] = {{"1M", 31}, {"6M", 183}, {"1Y", 366}, {"5Y", 1827}, {"MAX", std::nullopt}};

QueryParams pair_params(const PairBoxes& pair)
{
    return {{QStringLiteral("base"), pair.base()}, {QStringLiteral("quote"), pair.quote()}};
}

// Made without a parent; adding it to the grid hands it to the widget that holds the layout, and
// clear_forwards() deletes it.
QLabel* grid_cell(const QString& text, const QString& tone, Qt::Alignment align)
{
    auto* label = new QLabel(text);
    set_tone(label, tone);
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

}  // namespace

FxPanel::FxPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QStringLiteral("FX"));
    static_cast<void>(title);
    pair_ = new PairBoxes(api, this);
    pair_->setObjectName(QStringLiteral("pair"));
    toolbar->addWidget(pair_);
    toolbar->addSpacing(12);

    QStringList labels;
    for (const Range& r : RANGES) labels << QString::fromLatin1(r.label);
    // The texts must stay equal to the labels in RANGES, because apply_window() finds the range by
    // comparing them.
    auto [group, buttons] = make_button_group(this, labels, {.checked = QStringLiteral("1Y"), .keep_text = true});
    range_group_ = group;
    range_group_->setObjectName(QStringLiteral("range_group"));
    // The range buttons stay one group when the toolbar wraps.
    auto* ranges = new QWidget(this);
    auto* range_row = new QHBoxLayout(ranges);
    range_row->setContentsMargins(0, 0, 0, 0);
    range_row->setSpacing(4);
    for (ElidedButton* b : buttons) range_row->addWidget(b);
    toolbar->addWidget(ranges);
    toolbar->addSpacing(12);

    live_ = new QLabel(this);
    live_->setObjectName(QStringLiteral("live_label"));
    set_tone(live_, TONE_UP);
    toolbar->addWidget(live_);

    chart_ = new MultiLineChart({.date_axis = true, .windowed = true});
    chart_->setObjectName(QStringLiteral("chart"));
    outer->addWidget(chart_, 1);

    forwards_title_ = new QLabel(this);
    forwards_title_->setObjectName(QStringLiteral("forwardsTitle"));
    forwards_title_->hide();
    outer->addWidget(forwards_title_);
    forwards_ = new QWidget(this);
    forwards_->setObjectName(QStringLiteral("forwards_grid"));
    forwards_grid_ = new QGridLayout(forwards_);
    forwards_grid_->setContentsMargins(0, 0, 0, 0);
    forwards_grid_->setHorizontalSpacing(16);
    forwards_grid_->setVerticalSpacing(2);
    outer->addWidget(forwards_, 0, Qt::AlignLeft);
    status_ = end_toolbar(outer, toolbar);

    // Only set up here; the first tick comes after refresh() has started it.
    live_timer_ = new QTimer(this);
    live_timer_->setObjectName(QStringLiteral("live_timer"));
    live_timer_->setInterval(FX_LIVE_MS);
    connect(live_timer_, &QTimer::timeout, this, [this] { poll_live(); });

    // Fires for a click on a button, not when code checks or unchecks one, so the unchecking below
    // does not come back here.
    connect(range_group_, &QButtonGroup::buttonClicked, this, [this] { apply_window(); });
    // Once the chart's window no longer matches the chosen range, no button stays checked. A later
    // call of apply_window() then shows the whole series.
    connect(chart_, &MultiLineChart::window_diverged, this, [this] { uncheck_group(range_group_); });
    connect(pair_, &PairBoxes::changed, this, [this] { reload(); });
}

FxPanel::~FxPanel() = default;

QLabel* FxPanel::status_label() const { return status_; }

QString FxPanel::display_title() const { return QStringLiteral("FX ") + pair_->pair_text(); }

void FxPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    if (const auto pair = parse_pair(args)) pair_->select(pair->first, pair->second);
    Panel::set_context(security, args);
}

void FxPanel::detach()
{
    // Stopped before the base class detaches, so no further tick sends a request for this panel.
    live_timer_->stop();
    Panel::detach();
}

void FxPanel::refresh()
{
    // A timer already running is not stopped here; poll_live() makes the same test and skips its
    // request.
    if (pair_->identical()) {
        show_status(QStringLiteral("base and quote are identical"), true);
        return;
    }
    show_status(QStringLiteral("loading…"));
    // Cleared at once, as the rate on show may belong to the previous pair and render_live()
    // leaves the text alone when an answer has no rate.
    live_->clear();
    const QueryParams params = pair_params(*pair_);
    api().get(*this, HISTORY_PATH, params, [this](const Json& answer) { render_series(answer); },
              [this](const ApiError& e) { on_api_error(e); });
    // A failure here is written into the forwards title, so it does not overwrite the status of
    // the history.
    api().get(*this, FORWARD_PATH, params, [this](const Json& answer) { render_forwards(answer); },
              [this](const ApiError& e) { forwards_unavailable(e.text()); });
    // Polled once by hand because the timer waits a full interval first. Starting a timer that
    // already runs begins its interval again.
    poll_live();
    live_timer_->start();
}

void FxPanel::render_series(const Json& answer)
{
    // Codes that are not text mean members of other types; rows that do not read are
    // skipped below, and none left is "no stored rates".
    if (!answer.is_object() || !wire::text(answer, "base") || !wire::text(answer, "quote")) {
        // The chart keeps the pair it shows.
        show_status(QStringLiteral("malformed answer"), true);
        return;
    }
    const FxHistory history = read_fx_history(answer);
    // Emptied only after the shape test, so a malformed answer leaves these lists matching the
    // series still on the chart.
    dates_.clear();
    xs_.clear();
    rates_.clear();
    for (const FxRate& r : history.rates) {
        const std::optional<double> x = iso_to_epoch(r.date);
        // A rate whose date does not convert is left out of all three lists, which keeps one index
        // valid for each of them.
        if (!x) continue;
        dates_ << r.date;
        xs_.push_back(*x);
        rates_.push_back(r.rate);
    }
    // Done before the empty test, so a pair without rates shows an empty chart and not the
    // previous pair's line.
    chart_->clear_series();
    if (xs_.empty()) {
        show_status(QStringLiteral("no stored rates for %1/%2").arg(history.base, history.quote), true);
        return;
    }
    chart_->add_series(QStringLiteral("%1/%2").arg(history.base, history.quote), xs_, rates_);
    // Sets the visible span and also replaces the loading text with the final status.
    apply_window();
}

void FxPanel::apply_window()
{
    // Covers a range click before any series has arrived; the calls of back() below need at least
    // one entry.
    if (xs_.empty()) return;
    // Stays the whole series when no button is checked and for MAX, whose entry has no day count.
    RangeSpan span = RangeSpan::all();
    if (QAbstractButton* checked = range_group_->checkedButton())
        for (const Range& r : RANGES)
            if (checked->text() == QLatin1String(r.label) && r.days) span = RangeSpan::of_days(*r.days);
    // The index applies to xs_ and rates_ as well. With 250 entries and a start of 228, last is
    // 249 and the status counts 249 - 228 + 1 = 22 fixings.
    const int start = range_start_index(dates_, span);
    const auto last = static_cast<int>(xs_.size()) - 1;
    chart_->set_visible_xrange(xs_[static_cast<std::size_t>(start)], xs_.back());
    show_status(QStringLiteral("%1 fixings · last %2 (%3) · ECB reference")
                    .arg(last - start + 1)
                    .arg(fmt_rate4(rates_.back()), dates_.back()));
}

void FxPanel::clear_forwards()
{
    // Taking an item moves the others down, so index 0 is used until the layout returns null.
    // Deleting a layout item does not delete its widget, hence the two deletes.
    while (QLayoutItem* item = forwards_grid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void FxPanel::render_forwards(const Json& answer)
{
    // Handled like a failed request: the old grid goes and the title gives the reason.
    if (!fx_forward_readable(answer)) return forwards_unavailable(QStringLiteral("malformed answer"));
    // Without this the new labels would lie on top of the old ones in the same cells, and rows of
    // a longer earlier answer would remain.
    clear_forwards();
    const FxForward fwd = read_fx_forward(answer);
    // No tenors is a valid answer, so the section disappears without an error.
    if (fwd.points.empty()) {
        forwards_title_->hide();
        return;
    }
    forwards_title_->setText(QStringLiteral("IMPLIED FORWARDS (CIP)  ·  spot %1 (%2)").arg(fmt_rate4(fwd.spot), fwd.spot_date));
    forwards_title_->show();
    const QStringList headers = {QStringLiteral("tenor"), QStringLiteral("forward"), QStringLiteral("fwd points"),
                                 QStringLiteral("%1 rate").arg(fwd.base), QStringLiteral("%1 rate").arg(fwd.quote)};
    for (int c = 0; c < headers.size(); ++c)
        forwards_grid_->addWidget(grid_cell(headers.at(c), TONE_CAPTION, c == 0 ? Qt::AlignLeft : Qt::AlignRight), 0, c);
    // Row 0 holds the headers.
    int row = 1;
    for (const FxForwardPoint& p : fwd.points) {
        const QStringList cells = {tenor_label(p.tenor_months), fmt_rate4(p.forward),
                                   p.forward_points ? fmt_signed(*p.forward_points, 4) : MISSING_TEXT,
                                   fmt_fraction_pct(p.rate_base), fmt_fraction_pct(p.rate_quote)};
        for (int c = 0; c < cells.size(); ++c)
            forwards_grid_->addWidget(grid_cell(cells.at(c), TONE_TEXT, c == 0 ? Qt::AlignLeft : Qt::AlignRight), row, c);
        ++row;
    }
}

void FxPanel::forwards_unavailable(const QString& error)
{
    clear_forwards();
    forwards_title_->setText(QStringLiteral("IMPLIED FORWARDS — %1").arg(error));
    // Needed because the title starts out hidden and is hidden again by an answer without tenors.
    forwards_title_->show();
}

void FxPanel::poll_live()
{
    // The timer can still be running after both boxes were set to one currency; the tick then
    // passes without a request.
    if (pair_->identical()) return;
    // A failed poll just blanks the label, and the next tick tries again.
    api().get(*this, LIVE_PATH, pair_params(*pair_), [this](const Json& answer) { render_live(answer); },
              [this](const ApiError&) { live_->clear(); });
}

void FxPanel::render_live(const Json& answer)
{
    const std::optional<double> rate = wire::number(answer, "rate");
    if (!rate) return;
    const std::optional<double> change = wire::number(answer, "change_pct");
    QString text = QStringLiteral("live %1").arg(fmt_rate4(rate));
    // The change is printed with a percent sign and no scaling, so the answer must give it in
    // percent already.
    if (change) text += QStringLiteral(" (%1%)").arg(fmt_signed(*change, 2));
    live_->setText(text);
    // Only a change below 0 takes the down tone; zero and a missing change keep the up tone the
    // label started with.
    set_tone(live_, change && *change < 0 ? TONE_DOWN : TONE_UP);
}

}  // namespace functions::fx
