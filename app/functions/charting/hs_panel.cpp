/*
 * Charts the ratio or the spread of two securities' closes over the days they share. refresh()
 * requests the first leg at once, while the second has to be resolved from typed text to an id
 * before its request can go out. on_leg() stores whichever leg arrives and redraw() draws once
 * both are held. Mode and range buttons only redraw from the stored legs; a new adjustment loads
 * both again. The window last drawn is kept in plotted_ for the export.
 */
#include "functions/charting/hs_panel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include <nlohmann/json.hpp>

#include "analytics/ranges.h"
#include "analytics/studies.h"
#include "core/api_client.h"
#include "functions/charting/chart_controls.h"
#include "payloads/price_payloads.h"
#include "core/palette.h"
#include "widgets/export.h"
#include "core/formatters.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"
#include "core/wire.h"

namespace functions::charting {
namespace {

const QString SEP = QStringLiteral(" · ");
const QString MINUS = QStringLiteral(" \u2212 ");

}  // namespace

// Days found in only one leg are left out. Closes of 50 and 20 give a ratio of 2.5 or a spread of
// 30. A second close of 0 or less has no usable ratio, so that day is skipped in ratio mode but
// stays in spread mode; the two modes can therefore differ in row count.
std::vector<HsRow> hs_rows(const HsLeg& a, const HsLeg& b, bool ratio)
{
    std::vector<HsRow> rows;
    const std::vector<studies::AlignedPoint> shared = studies::align_intersect(a.points, b.points);
    rows.reserve(shared.size());
    for (const studies::AlignedPoint& p : shared) {
        if (ratio) {
            if (p.b > 0) rows.push_back({p.label, p.a / p.b});
        } else {
            rows.push_back({p.label, p.a - p.b});
        }
    }
    return rows;
}

HsPanel::HsPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent), resolver_(api)
{
    PanelFrame frame = begin_panel(this, MNEMONIC());
    title_ = frame.title;

    auto [modes, mode_buttons] = make_button_group(this, {RATIO, SPREAD}, {.checked = RATIO});
    mode_group_ = modes;
    mode_group_->setObjectName(QStringLiteral("mode_group"));
    mode_buttons_ = mode_buttons;
    add_buttons(frame.toolbar, mode_buttons_, MIN_TOOL_BUTTON_WIDTH);
    frame.toolbar->addSpacing(12);

    frame.toolbar->addWidget(caption_label(QStringLiteral("adj")));
    adj_box_ = new QComboBox(this);
    adj_box_->setObjectName(QStringLiteral("adjustment_box"));
    adj_box_->addItems({QStringLiteral("split"), QStringLiteral("total")});
    adj_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    keep_text_width(adj_box_, 80);
    frame.toolbar->addWidget(adj_box_);
    frame.toolbar->addSpacing(12);

    QStringList labels;
    for (const RangeButton& r : DAILY_RANGES()) labels << r.label;
    auto [ranges, range_buttons] = make_button_group(this, labels, {.checked = range_label_});
    range_group_ = ranges;
    range_group_->setObjectName(QStringLiteral("range_group"));
    range_buttons_ = range_buttons;
    add_buttons(frame.toolbar, range_buttons_, MIN_TOOL_BUTTON_WIDTH);

    chart_ = new MultiLineChart({.date_axis = true, .crosshair = true, .windowed = true});
    chart_->setObjectName(QStringLiteral("chart"));
    frame.add_board(chart_, 1);
    status_ = end_panel(frame);
    keep_status_whole(this, frame.outer, frame.toolbar, status_);

    // Ratio and spread use the same closes, so switching needs no request.
    connect(mode_group_, &QButtonGroup::buttonClicked, this, [this] { redraw(); });
    connect(range_group_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        // The label is remembered apart from the buttons because a manual pan unchecks them all; a
        // later redraw then still has a range to apply. The cast relies on the group holding
        // ElidedButton objects.
        range_label_ = static_cast<ElidedButton*>(b)->text();
        redraw();
    });
    connect(adj_box_, &QComboBox::currentTextChanged, this, [this] { reload(); });
    // A manual pan or zoom away from the window the panel set unchecks the range buttons.
    connect(chart_, &MultiLineChart::window_diverged, this, [this] { uncheck_group(range_group_); });
}

QLabel* HsPanel::status_label() const { return status_; }

QString HsPanel::selected_mode() const
{
    QAbstractButton* checked = mode_group_->checkedButton();
    // With no button checked the mode is the ratio, the same choice the group starts with.
    return checked ? static_cast<ElidedButton*>(checked)->text() : RATIO;
}

QString HsPanel::selected_adjustment() const { return adj_box_->currentText(); }



void HsPanel::refresh()
{
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("HS needs a symbol"), true);
        return;
    }
    if (args_.isEmpty()) {
        show_status(QStringLiteral("usage: SYMBOL HS SYMBOL2"), true);
        return;
    }
    // Both legs go before new requests are sent, so a leg of the new load is never paired with one
    // of the last. Dropping plotted_ as well means there is nothing to export until the new pair
    // is drawn.
    a_.reset();
    b_.reset();
    plotted_.reset();
    const QString argument = args_.front();
    const QString symbol = security_->symbol().trimmed();
    title_->setText(QStringLiteral("%1 HS %2").arg(symbol, argument));
    title_->setMinimumWidth(title_->sizeHint().width());
    show_status(QStringLiteral("loading…"));

    // Sent before the second symbol is checked. If that symbol turns out to match nothing, this
    // leg still arrives, but redraw() returns without the other one and the message stays.
    request_leg(true, symbol, *security_->id(), security_->currency());

    // Only symbol text may reach the resolver: anything else matches nothing.
    if (!is_leg_text(argument)) {
        show_status(QStringLiteral("no security matches '%1'").arg(argument), true);
        return;
    }
    const auto [ticker, exchange] = split_leg(argument);
    resolver_.resolve(
        *this, ticker, exchange,
        [this, argument](const SecuritySummary& s) {
            // The resolved symbol replaces the typed text in the series name and messages; the
            // typed text serves only when the resolved one is blank.
            const QString shown = s.symbol().trimmed().isEmpty() ? argument : s.symbol().trimmed();
            if (!s.id()) {
                show_status(QStringLiteral("no security matches '%1'").arg(argument), true);
                return;
            }
            request_leg(false, shown, *s.id(), s.currency());
        },
        [this, argument](const QString& error) {
            // A failed search shows its error; any other miss (no match, an unknown
            // exchange) is the typed text matching no security.
            const bool failed = error.startsWith(QLatin1String("resolver: "));
            show_status(failed ? error : QStringLiteral("no security matches '%1'").arg(argument), true);
        });
}

// Which leg it is, its symbol and its currency travel with the callback, so the two answers can
// arrive in either order and still land in the right place.
void HsPanel::request_leg(bool first, const QString& symbol, qint64 id, const QString& currency)
{
    api().get(
        *this, QStringLiteral("/v1/securities/%1/eod").arg(id), {{QStringLiteral("adjusted"), selected_adjustment()}},
        [this, first, symbol, currency](const Json& answer) { on_leg(first, symbol, currency, answer); },
        [this, symbol](const ApiError& e) { show_status(QStringLiteral("%1: %2").arg(symbol, e.text()), true); });
}

void HsPanel::on_leg(bool first, const QString& symbol, const QString& currency, const Json& answer)
{
    ClosePoints closes = read_closes(answer);
    // A refused or empty answer leaves its leg unset. The chart is then not redrawn when the other
    // leg arrives, and the message is not overwritten by a success text.
    if (closes.refused) {
        show_status(QStringLiteral("%1: %2").arg(symbol, *closes.refused), true);
        return;
    }
    const QString served = wire::text_or_empty(answer, "currency").trimmed();
    // The security's own currency wins; the one served with the prices fills in when that is
    // blank.
    HsLeg leg{symbol, currency.trimmed().isEmpty() ? served : currency.trimmed(), std::move(closes.points)};
    if (leg.points.empty()) {
        show_status(QStringLiteral("no price history for %1").arg(symbol), true);
        return;
    }
    (first ? a_ : b_) = std::move(leg);
    redraw();
}

void HsPanel::redraw()
{
    if (!a_ || !b_) return;
    const bool ratio = selected_mode() != SPREAD;
    const std::vector<HsRow> rows = hs_rows(*a_, *b_, ratio);
    const QString name = a_->symbol + (ratio ? QStringLiteral(" / ") : MINUS) + b_->symbol;
    chart_->clear_series();
    if (rows.empty()) {
        // The name is kept with no rows, which export_content() treats as nothing to export.
        plotted_ = std::make_pair(name, std::vector<HsRow>{});
        show_status(QStringLiteral("no overlapping trading days"), true);
        return;
    }

    QStringList dates;
    dates.reserve(qsizetype(rows.size()));
    for (const HsRow& r : rows) dates << r.date;
    // Index of the first row inside the chosen range. A label without a known span falls back to
    // 366 days.
    const std::size_t start =
        std::size_t(range_start_index(dates, daily_range_span(range_label_).value_or(RangeSpan::of_days(366))));

    std::vector<double> xs, ys;
    xs.reserve(rows.size());
    ys.reserve(rows.size());
    // The whole shared history goes to the chart, not just the range, so panning back shows
    // earlier days. Rows whose day does not parse are left out of the line.
    for (const HsRow& r : rows) {
        const auto days = iso_date_days(r.date);
        if (!days) continue;
        xs.push_back(double(*days) * MultiLineChart::DAY);
        ys.push_back(r.value);
    }
    // Subtracting amounts in two currencies gives a number without a unit, so the line turns red
    // and the status says so. The check applies to spreads only, and an unknown currency on either
    // side does not trigger it.
    const bool cross = !ratio && !a_->currency.isEmpty() && !b_->currency.isEmpty() && a_->currency != b_->currency;
    chart_->add_series(name, xs, ys, {.color = cross ? DOWN_RED : WHITE});
    if (!xs.empty()) {
        // If the first day of the range cannot be parsed, the view starts at the first plotted
        // point.
        const auto first_day = iso_date_days(rows[start].date);
        chart_->set_visible_xrange(first_day ? double(*first_day) * MultiLineChart::DAY : xs.front(), xs.back());
    }

    // The count, the last value and the export use this part only. With 500 shared days and a
    // start of 250, the status reports 250. Taking back() below needs at least one row, so start
    // has to lie below rows.size().
    std::vector<HsRow> window(rows.begin() + std::ptrdiff_t(start), rows.end());
    QStringList parts{QStringLiteral("%1 shared days").arg(window.size()), ratio ? RATIO : SPREAD};
    if (cross)
        parts << QStringLiteral("cross-currency spread (%1 \u2212 %2) \u2014 ratio recommended").arg(a_->currency, b_->currency);
    parts << QStringLiteral("last %1").arg(fmt_fixed(window.back().value, 4));
    plotted_ = std::make_pair(name, std::move(window));
    // The flag is the one the error messages set, so a cross-currency spread is shown with the
    // same emphasis although it was drawn.
    show_status(parts.join(SEP), cross);
}

// Exports the range chosen on the toolbar as of the last redraw; panning or zooming by hand does
// not change it.
std::optional<QString> HsPanel::export_content() const
{
    if (!plotted_ || plotted_->second.empty()) return std::nullopt;
    std::vector<SeriesPoint> points;
    points.reserve(plotted_->second.size());
    for (const HsRow& r : plotted_->second) points.emplace_back(r.date, r.value);
    return series_to_csv({{plotted_->first, std::move(points)}});
}

}  // namespace functions::charting
