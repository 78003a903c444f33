/*
 * Draws several securities as rebased lines that load independently. refresh() empties the lines
 * and the failure lists, requests the panel's own security by id and sends the arguments through
 * the resolver. Outcomes arrive in on_bars() or fail_leg(), in whatever order the answers come,
 * and both redraw, so chart and status fill in step by step. lines_ keeps the closes as loaded;
 * drawn() and export_content() rebase them from range_label_ on each call, so a range click needs
 * no new request.
 */
#include "functions/charting/comp_panel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "analytics/ranges.h"
#include "analytics/studies.h"
#include "core/api_client.h"
#include "functions/charting/chart_controls.h"
#include "payloads/price_payloads.h"
#include "widgets/export.h"
#include "core/formatters.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"

namespace functions::charting {
namespace {

using studies::OptionalValues;
using studies::rebase;
using studies::Values;

const QString SEP = QStringLiteral(" · ");

// Made in the panel: its width is measured, and so it is styled, before it joins the toolbar.
QPushButton* text_button(const QString& text, int width, QWidget* panel)
{
    auto* b = new QPushButton(text, panel);
    keep_text_width(b, width);
    return b;
}

}  // namespace

const std::vector<CompPanel::Options>& CompPanel::FUNCTIONS()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<Options> all = {{QStringLiteral("COMP"), QStringLiteral("split")},
                                             {QStringLiteral("TRA"), QStringLiteral("total")}};
    return all;
}

CompPanel::CompPanel(ApiClient& api, const Options& options, QWidget* parent)
    : Panel(api, parent), adjustment_(options.adjustment), resolver_(api)
{
    set_mnemonic(options.mnemonic);
    PanelFrame frame = begin_panel(this, MNEMONIC());
    title_ = frame.title;

    QStringList labels;
    for (const RangeButton& r : DAILY_RANGES()) labels << r.label;
    auto [group, buttons] = make_button_group(this, labels, {.checked = range_label_});
    range_group_ = group;
    range_group_->setObjectName(QStringLiteral("range_group"));
    range_buttons_ = buttons;
    for (ElidedButton* b : buttons) {
        keep_text_width(b, MIN_TOOL_BUTTON_WIDTH);
        frame.toolbar->addWidget(b);
    }
    // The group holds the buttons make_button_group returned as ElidedButton, which is what makes
    // the cast valid. The button's text is the key start_index() later looks up as a range.
    connect(range_group_, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton* b) { on_range_clicked(static_cast<ElidedButton*>(b)->text()); });

    frame.toolbar->addSpacing(12);
    box_ = new QLineEdit;
    box_->setObjectName(QStringLiteral("symbol_box"));
    box_->setPlaceholderText(QStringLiteral("add symbol"));
    box_->setFixedWidth(110);
    frame.toolbar->addWidget(box_);
    add_button_ = text_button(QStringLiteral("add"), 44, this);
    add_button_->setObjectName(QStringLiteral("add_button"));
    reset_button_ = text_button(QStringLiteral("reset"), 52, this);
    reset_button_->setObjectName(QStringLiteral("reset_button"));
    frame.toolbar->addWidget(add_button_);
    frame.toolbar->addWidget(reset_button_);

    chart_ = new MultiLineChart({.date_axis = true, .crosshair = true, .windowed = true});
    chart_->setObjectName(QStringLiteral("chart"));
    frame.add_board(chart_, 1);
    status_ = end_panel(frame);

    // Shared by Return and the add button. The text is copied before the box is cleared, and the
    // box ends up empty even when add_symbol() refuses the symbol.
    auto submit = [this] {
        const QString text = box_->text();
        box_->clear();
        add_symbol(text);
    };
    connect(box_, &QLineEdit::returnPressed, this, submit);
    connect(add_button_, &QPushButton::clicked, this, submit);
    // args_ holds the command's arguments as well as the symbols added here, so a reset drops both
    // and leaves only the panel's own security.
    connect(reset_button_, &QPushButton::clicked, this, [this] {
        args_.clear();
        reload();
    });
    // A manual pan or zoom away from the window the panel set unchecks the range buttons; the
    // lines keep their anchors.
    connect(chart_, &MultiLineChart::window_diverged, this, [this] { uncheck_group(range_group_); });
}

QLabel* CompPanel::status_label() const { return status_; }

void CompPanel::refresh()
{
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("%1 needs a symbol").arg(MNEMONIC()), true);
        return;
    }
    title_->setText(QStringLiteral("%1 %2").arg(security_->symbol().trimmed(), MNEMONIC()));
    title_->setMinimumWidth(title_->sizeHint().width());
    // Everything the callbacks append to is emptied before the first request goes out. Names left
    // in failed_ would keep the status in its error state and distort the cap in add_symbol().
    lines_.clear();
    failed_.clear();
    unmatched_.clear();
    errored_.clear();
    empty_.clear();
    last_error_.clear();
    chart_->clear_series();
    show_status(QStringLiteral("loading…"));

    // The panel's own security already has an id, so it skips the resolver. It also takes one of
    // the MAX_SERIES places, which leaves five for arguments: of eight, the first five are loaded
    // and the rest stay in args_.
    request_bars(security_->symbol().trimmed(), *security_->id());
    for (qsizetype i = 0; i < std::min<qsizetype>(args_.size(), MAX_SERIES - 1); ++i) load_leg(args_.at(i));
}

void CompPanel::add_symbol(const QString& text)
{
    const QString typed = text.trimmed().toUpper();
    if (typed.isEmpty()) return;
    // Arguments are stored in layouts and workspaces as command words: only symbol text may
    // become one.
    if (!is_leg_text(typed)) {
        show_status(QStringLiteral("not a symbol: %1").arg(typed), true);
        return;
    }
    // The leading 1 is the panel's own security, and a failed leg gives its place back. Five
    // arguments with no failure make 1 + 5 - 0 = 6, so another is refused; with one failure the
    // sum is 5 and one more is accepted. A leg still loading counts as taken.
    if (1 + args_.size() - failed_.size() >= MAX_SERIES) {
        show_status(QStringLiteral("comparison capped at %1 series").arg(MAX_SERIES), true);
        return;
    }
    args_.push_back(typed);
    load_leg(typed);
}

void CompPanel::load_leg(const QString& typed)
{
    // refresh() passes arguments that never went through add_symbol(), so the text is checked
    // again here before it is split and searched.
    if (!is_leg_text(typed)) {
        fail_leg(typed);
        return;
    }
    const auto [ticker, exchange] = split_leg(typed);
    // The callbacks run later, so they capture the typed text by value. Once a security is found
    // its own symbol names the line, with the typed text as fallback. The error prefix is 10
    // characters long, so "resolver: timeout" is kept as "timeout".
    resolver_.resolve(
        *this, ticker, exchange,
        [this, typed](const SecuritySummary& s) {
            const QString symbol = s.symbol().trimmed().isEmpty() ? typed : s.symbol().trimmed();
            if (!s.id()) {
                fail_leg(symbol);
                return;
            }
            request_bars(symbol, *s.id());
        },
        [this, typed](const QString& why) {
            // The resolver names a failed search "resolver: {error}"; anything else is a miss.
            if (why.startsWith(QLatin1String("resolver: ")))
                fail_leg(typed, Miss::Failed, why.mid(10));
            else
                fail_leg(typed);
        });
}

void CompPanel::request_bars(const QString& symbol, qint64 id)
{
    api().get(*this, QStringLiteral("/v1/securities/%1/eod").arg(id), {{QStringLiteral("adjusted"), adjustment_}},
              [this, symbol](const Json& a) { on_bars(symbol, a); }, [this, symbol](const ApiError& e) { fail_leg(symbol, Miss::Failed, e.text()); });
}

void CompPanel::on_bars(const QString& symbol, const Json& answer)
{
    CompLine line{symbol, {}};
    const EodPayload p = read_eod(answer);
    line.points.reserve(p.bars.size());
    // The reader keeps only bars with an ISO day and a readable close: every one is a point.
    for (const Candle& c : p.bars) line.points.emplace_back(c.day, c.close);
    // A line without points is never stored; the leg is reported as having no history instead.
    if (line.points.empty()) {
        fail_leg(symbol, Miss::NoData);
        return;
    }
    // Lines are keyed by symbol. A second answer for the same one, such as an argument repeating
    // the panel's own security, replaces the points in place, so the order holds and no line is
    // drawn twice.
    auto it = std::find_if(lines_.begin(), lines_.end(), [&](const CompLine& l) { return l.symbol == symbol; });
    if (it != lines_.end())
        *it = std::move(line);
    else
        lines_.push_back(std::move(line));
    redraw();
}

void CompPanel::fail_leg(const QString& text, Miss why, const QString& error)
{
    // Each failure goes into failed_, which drives the cap and the error state, and into one list
    // by cause, which picks the wording. last_error_ keeps only the newest error text, shown once
    // after all the errored names.
    failed_.push_back(text);
    switch (why) {
    case Miss::NoMatch: unmatched_.push_back(text); break;
    case Miss::Failed:
        errored_.push_back(text);
        last_error_ = error;
        break;
    case Miss::NoData: empty_.push_back(text); break;
    }
    redraw();
}

void CompPanel::on_range_clicked(const QString& label)
{
    range_label_ = label;
    redraw();
}

int CompPanel::start_index(const CompLine& line) const
{
    // The index is found among this line's own days, so the same range can give different indexes
    // for lines with different calendars or history lengths. A label without a span falls back to
    // 366 days.
    QStringList days;
    days.reserve(qsizetype(line.points.size()));
    for (const auto& p : line.points) days << p.first;
    return range_start_index(days, daily_range_span(range_label_).value_or(RangeSpan::of_days(366)));
}

std::vector<CompDrawnLine> CompPanel::drawn() const
{
    std::vector<CompDrawnLine> out;
    for (const CompLine& line : lines_) {
        const int start = start_index(line);
        Values closes;
        closes.reserve(line.points.size());
        for (const auto& p : line.points) closes.push_back(p.second);
        // The whole history is scaled, not just the range: closes 50, 80, 100 with start 1 become
        // 62.5, 100, 125. That keeps the older points on the same scale when the user zooms out.
        const OptionalValues rebased = rebase(closes, 100.0, start);
        CompDrawnLine d{line.symbol, {}, {}, 0};
        std::optional<double> start_x;
        for (std::size_t i = 0; i < line.points.size(); ++i) {
            const auto days = iso_date_days(line.points[i].first);
            // A point without a readable day or a rebased value is skipped in both vectors, so xs
            // and ys stay the same length.
            if (!days || !rebased[i]) continue;
            const double x = double(*days) * MultiLineChart::DAY;
            if (int(i) >= start && !start_x) start_x = x;
            d.xs.push_back(x);
            d.ys.push_back(*rebased[i]);
        }
        // Leaving out empty lines here is what makes back() valid below and in redraw(). If no
        // point at or after the start survived, the last x serves as the anchor.
        if (d.xs.empty()) continue;
        d.start_x = start_x.value_or(d.xs.back());
        out.push_back(std::move(d));
    }
    return out;
}

void CompPanel::redraw()
{
    chart_->clear_series();
    const std::vector<CompDrawnLine> lines = drawn();
    // The window runs from the earliest anchor to the latest last point: anchors at days 100 and
    // 130 with ends at 400 and 390 show 100 to 400. With nothing drawn both stay unset and the
    // window is left alone.
    std::optional<double> x0, x1;
    for (const CompDrawnLine& d : lines) {
        chart_->add_series(d.symbol, d.xs, d.ys);
        x0 = x0 ? std::min(*x0, d.start_x) : d.start_x;
        x1 = x1 ? std::max(*x1, d.xs.back()) : d.xs.back();
    }
    if (x0 && x1) chart_->set_visible_xrange(*x0, *x1);
    show_status(status_text(lines.size()), !failed_.isEmpty());
}

QString CompPanel::status_text() const { return status_text(drawn().size()); }

QString CompPanel::status_text(std::size_t drawn_lines) const
{
    // The first three parts are always present and the failure parts follow only when their list
    // has names, as in "2 series · rebased to 100 at 1Y start · split-adjusted · no match: XYZ".
    QStringList parts{QStringLiteral("%1 series").arg(drawn_lines),
                      QStringLiteral("rebased to 100 at %1 start").arg(range_label_),
                      adjustment_ == QLatin1String("total") ? QStringLiteral("total-return")
                                                            : QStringLiteral("split-adjusted")};
    // A failed request is never read as an unknown symbol.
    if (!errored_.isEmpty())
        parts << QStringLiteral("not loaded: %1 (%2)").arg(errored_.join(QStringLiteral(", ")), last_error_);
    if (!unmatched_.isEmpty()) parts << QStringLiteral("no match: ") + unmatched_.join(QStringLiteral(", "));
    if (!empty_.isEmpty()) parts << QStringLiteral("no history: ") + empty_.join(QStringLiteral(", "));
    return parts.join(SEP);
}

std::optional<QString> CompPanel::export_content() const
{
    SeriesMap series;
    bool any = false;
    for (const CompLine& line : lines_) {
        // Unlike the chart, the export holds only the points from the range start on. The slice
        // begins at the anchor, so its base index is 0: closes 50, 80, 100 with start 1 export as
        // 100, 125.
        const int start = start_index(line);
        Values closes;
        for (std::size_t i = std::size_t(start); i < line.points.size(); ++i) closes.push_back(line.points[i].second);
        const OptionalValues rebased = rebase(closes, 100.0, 0);
        std::vector<SeriesPoint> points;
        for (std::size_t i = 0; i < closes.size(); ++i) {
            if (rebased[i]) any = true;
            points.emplace_back(line.points[std::size_t(start) + i].first, rebased[i]);
        }
        series.emplace_back(line.symbol, std::move(points));
    }
    // Points without a value stay in their series, so the export is withheld only when no line has
    // a single rebased value.
    if (!any) return std::nullopt;
    return series_to_csv(series);
}

}  // namespace functions::charting
