/*
 * Plots each symbol's weekly trail of RS-ratio against RS-momentum, measured against one
 * benchmark, around a centre of 100. refresh() requests the benchmark and starts a lookup and a
 * price request for each argument; the answers may come in any order and lead to recompute(),
 * which rebuilds the trails once bench_ is set. load_gen_ identifies the current load, and a
 * callback that started under another number drops out. pending_ counts unfinished loads for the
 * status line. Typed symbols, the index board and the reset button all work by changing args_.
 */
#include "functions/charting/rrg_panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "core/api_client.h"
#include "shell/command/command.h"
#include "shell/command/symbol_resolver.h"
#include "payloads/list_payloads.h"
#include "payloads/price_payloads.h"
#include "core/palette.h"
#include "widgets/elided_label.h"
#include "widgets/export.h"
#include "core/formatters.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"
#include "widgets/plot/plot.h"
#include "widgets/plot/plot_items.h"

namespace functions::charting {
namespace {

const QString SEP = QStringLiteral(" \u00b7 ");
const QString USAGE = QStringLiteral("usage: BENCH RRG SYM1 [SYM2 \u2026]");
const QString ADD_SYMBOLS = QStringLiteral("add symbols (or \u201cworld indices\u201d) \u2014 usage: BENCH RRG SYM1 \u2026");
constexpr double CENTRE = 100.0;
// Puts the labels at 97.5 and 102.5, inside the 96.5 to 103.5 that REACH covers.
constexpr double LABEL_OFFSET = 2.5;
constexpr double REACH = 3.5;  // the region around the centre pan and zoom keep reachable

// A text centred on a point of the plane, drawn over the grid and left out of the fit.
class PlaneLabel : public plot::CustomItem {
public:
    PlaneLabel(double x, double y, QString text, QColor colour) : x_(x), y_(y), text_(std::move(text)), colour_(colour) {}

    void paint(QPainter* painter, const QTransform& data_to_px) override
    {
        const QPointF at = data_to_px.map(QPointF(x_, y_));
        QFont font = painter->font();
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(colour_);
        // The box is sized in pixels after the mapping, 200 by 20 around the point, so the text
        // keeps its size at any zoom.
        const QRectF box(at.x() - 100.0, at.y() - 10.0, 200.0, 20.0);
        painter->drawText(box, Qt::AlignCenter, text_);
    }
    QRectF bounding_rect() const override { return QRectF(x_, y_, 0.0, 0.0); }

private:
    double x_, y_;
    QString text_;
    QColor colour_;
};

std::vector<rotation::Point> points_of(const Json& answer)
{
    std::vector<rotation::Point> out;
    // A close that is not finite is dropped before it can reach the ratio arithmetic. Callers take
    // an empty result as an answer without usable data.
    for (const Candle& bar : read_eod(answer).bars)
        if (std::isfinite(bar.close)) out.push_back({bar.day, bar.close});
    // The stable sort keeps bars of the same day in the order of the answer.
    std::stable_sort(out.begin(), out.end(), [](const rotation::Point& a, const rotation::Point& b) { return a.label < b.label; });
    return out;
}

QString sorted_join(QStringList labels)
{
    // A symbol that was typed twice and failed twice is named once, and sorting makes the text
    // independent of the order of arrival.
    labels.removeDuplicates();
    labels.sort();
    return labels.join(QStringLiteral(", "));
}

}  // namespace

QString rrg_figure(double value)
{
    // Four decimals are always written, so the stripping of zeros stops at the point: 100 goes
    // from "100.0000" to "100." to "100", and 101.25 ends as "101.25". A tiny negative such as
    // -0.00001 rounds to negative zero and comes out as "0".
    QString text = QString::number(std::round(value * 10000.0) / 10000.0, 'f', 4);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

const QString RrgPanel::NOTICE =
    QStringLiteral("\u2248 plain moving-average normalisation, not the proprietary rotation indicators");

const QList<RrgPanel::Quadrant>& RrgPanel::QUADRANTS()
{
    // The two signs give the side of the centre on x and y. decorate() multiplies them by
    // LABEL_OFFSET, so WEAKENING is drawn at (102.5, 97.5).
    static const QList<Quadrant> q = {{+1, +1, QStringLiteral("LEADING")},
                                      {+1, -1, QStringLiteral("WEAKENING")},
                                      {-1, -1, QStringLiteral("LAGGING")},
                                      {-1, +1, QStringLiteral("IMPROVING")}};
    return q;
}

RrgPanel::RrgPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QString::fromLatin1(FUNCTION));
    title_ = title;
    box_ = new QLineEdit;
    box_->setObjectName(QStringLiteral("symbol_box"));
    box_->setPlaceholderText(QStringLiteral("add symbol"));
    box_->setFixedWidth(110);
    toolbar->addWidget(box_);
    add_ = new QPushButton(QStringLiteral("add"));
    add_->setObjectName(QStringLiteral("add_button"));
    add_->setMinimumWidth(std::max(44, add_->sizeHint().width()));
    toolbar->addWidget(add_);
    world_ = new QPushButton(QStringLiteral("world indices"));
    world_->setObjectName(QStringLiteral("world_button"));
    world_->setMinimumWidth(world_->sizeHint().width());
    toolbar->addWidget(world_);
    reset_ = new QPushButton(QStringLiteral("reset"));
    reset_->setObjectName(QStringLiteral("reset_button"));
    reset_->setMinimumWidth(std::max(52, reset_->sizeHint().width()));
    toolbar->addWidget(reset_);

    // Both axes carry figures, not time, and a trail may turn back towards smaller x, so x is not
    // declared monotonic.
    chart_ = new MultiLineChart({.date_axis = false, .crosshair = false, .windowed = false, .monotonic_x = false});
    chart_->setObjectName(QStringLiteral("chart"));
    outer->addWidget(chart_, 1);
    status_ = end_toolbar(outer, toolbar);
    decorate();

    connect(add_, &QPushButton::clicked, this, [this] { add_typed(); });
    connect(box_, &QLineEdit::returnPressed, this, [this] { add_typed(); });
    connect(world_, &QPushButton::clicked, this, [this] { load_world_indices(); });
    connect(reset_, &QPushButton::clicked, this, [this] { this->reset(); });
}

RrgPanel::~RrgPanel() = default;

QLabel* RrgPanel::status_label() const { return status_; }

// Called once, from the constructor; recompute() replaces only the series.
void RrgPanel::decorate()
{
    plot::ViewBox* vb = chart_->view_box();
    QPen grid(QColor::fromString(GRID));
    grid.setWidthF(1.0);
    grid.setCosmetic(true);
    vb->add_infinite_line(Qt::Vertical, CENTRE, grid, true);
    vb->add_infinite_line(Qt::Horizontal, CENTRE, grid, true);
    for (const Quadrant& q : QUADRANTS())
        vb->add_custom(std::make_unique<PlaneLabel>(CENTRE + LABEL_OFFSET * q.x_side, CENTRE + LABEL_OFFSET * q.y_side, q.label,
                                                    QColor::fromString(AMBER_DIM)),
                       true);
    chart_->plot()->bottom_axis()->set_label(QStringLiteral("RS-ratio (\u2248)"), QColor::fromString(DIM_TEXT));
    chart_->plot()->left_axis()->set_label(QStringLiteral("RS-momentum (\u2248)"), QColor::fromString(DIM_TEXT));
    chart_->set_extra_extents(CENTRE - REACH, CENTRE + REACH, CENTRE - REACH, CENTRE + REACH);
}

void RrgPanel::refresh()
{
    // Raised before any early return, so answers still under way from the previous load are
    // ignored. Those callbacks leave without touching pending_, which is why it restarts at 0.
    ++load_gen_;
    pending_ = 0;
    if (!security_ || !security_->id()) {
        show_status(USAGE, true);
        return;
    }
    title_->setText(QStringLiteral("RRG vs %1").arg(security_->symbol().trimmed()));
    title_->setMinimumWidth(title_->sizeHint().width());
    bench_.reset();
    bench_error_.reset();
    // on_leg() inserts into legs_, so legs kept from the former load would appear twice.
    legs_.clear();
    no_data_.clear();
    trails_.clear();
    insufficient_.clear();
    if (args_.isEmpty()) {
        chart_->clear_series();
        show_status(ADD_SYMBOLS, true);
        return;
    }
    show_status(QStringLiteral("loading\u2026"));
    const int gen = load_gen_;
    ++pending_;
    api().get(*this, QStringLiteral("/v1/securities/%1/eod").arg(*security_->id()), {{QStringLiteral("adjusted"), QStringLiteral("total")}},
              [this, gen](const Json& a) {
                  if (gen != load_gen_) return;
                  --pending_;
                  on_benchmark(a);
              },
              [this, gen](const ApiError& e) {
                  if (gen != load_gen_) return;
                  --pending_;
                  bench_error_ = e.text();
                  recompute();
              });
    // Arguments beyond MAX_SYMBOLS are not loaded. A leg need not wait for the benchmark: if it
    // arrives first, it stays in legs_ until recompute() finds bench_ set.
    for (const QString& leg : args_.mid(0, MAX_SYMBOLS)) load_leg(leg);
}

void RrgPanel::load_leg(const QString& text)
{
    if (!resolver_) resolver_ = std::make_unique<SymbolResolver>(api());
    // "EQNR:OL" splits into ticker "EQNR" and exchange "OL"; without a colon no exchange is passed
    // to the resolver.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString ticker = colon < 0 ? text : text.left(colon);
    const std::optional<QString> exchange = colon < 0 ? std::nullopt : std::optional<QString>(text.mid(colon + 1));
    const int gen = load_gen_;
    // One count covers the lookup and the price request together, so it is taken back only where
    // the chain ends: when the prices arrive or in leg_failed().
    ++pending_;
    resolver_->resolve(
        *this, ticker, exchange,
        [this, gen, text](const SecuritySummary& s) {
            if (gen != load_gen_) return;
            const QString label = s.symbol().trimmed().isEmpty() ? text : s.symbol().trimmed();
            if (!s.id()) {
                leg_failed(label, gen);
                return;
            }
            api().get(*this, QStringLiteral("/v1/securities/%1/eod").arg(*s.id()), {{QStringLiteral("adjusted"), QStringLiteral("total")}},
                      [this, gen, label, text](const Json& a) {
                          if (gen != load_gen_) return;
                          --pending_;
                          // The typed text travels along with the label because on_leg() finds the
                          // leg's place in args_ by it, and the symbol found may be written
                          // differently.
                          on_leg(text, label, a);
                      },
                      [this, gen, label](const ApiError&) { leg_failed(label, gen); });
        },
        [this, gen, text](const QString&) { leg_failed(text, gen); });
}

// Sets exactly one of bench_ and bench_error_. An answer without usable closes counts as an error,
// just like a failed request.
void RrgPanel::on_benchmark(const Json& answer)
{
    std::vector<rotation::Point> points = points_of(answer);
    if (points.empty()) {
        bench_error_ = QStringLiteral("%1: no usable closes").arg(security_ ? security_->symbol() : QStringLiteral("benchmark"));
        bench_.reset();
    } else {
        bench_error_.reset();
        bench_ = std::move(points);
    }
    recompute();
}

void RrgPanel::on_leg(const QString& text, const QString& label, const Json& answer)
{
    std::vector<rotation::Point> points = points_of(answer);
    if (points.empty()) {
        no_data_.push_back(label);
    } else {
        // Kept in the order the legs were typed, whatever order they arrive in.
        const qsizetype order = args_.indexOf(text);
        // With orders 0 and 2 already in, a leg of order 1 goes before the 2; when no higher order
        // is present it goes to the end. recompute() draws the legs in this sequence.
        auto at = std::find_if(legs_.begin(), legs_.end(), [&](const Leg& l) { return l.order > order; });
        legs_.insert(at, Leg{order, label, std::move(points)});
    }
    recompute();
}

// Ends the chain of a leg whose lookup failed, whose security has no id or whose price request
// failed. The generation is tested here because the error callbacks call this directly.
void RrgPanel::leg_failed(const QString& label, int gen)
{
    if (gen != load_gen_) return;
    --pending_;
    no_data_.push_back(label);
    recompute();
}

void RrgPanel::recompute()
{
    // Without a benchmark there is nothing to measure against, so only the status changes. Legs
    // already stored are picked up when on_benchmark() calls this again.
    if (!bench_) {
        write_status();
        return;
    }
    trails_.clear();
    // All legs are computed afresh at each arrival, so this list must be emptied too, or labels
    // would pile up.
    insufficient_.clear();
    for (const Leg& leg : legs_) {
        std::vector<rotation::TrailPoint> trail = rotation::rrg_series(leg.points, *bench_);
        // An empty trail never enters trails_, which is what allows xs.back() and ys.back() below.
        if (trail.empty()) insufficient_.push_back(leg.label);
        else trails_.push_back({leg.label, std::move(trail)});
    }
    chart_->clear_series();
    for (const auto& [label, trail] : trails_) {
        std::vector<double> xs, ys;
        for (const rotation::TrailPoint& p : trail) {
            xs.push_back(p.rs_ratio);
            ys.push_back(p.rs_momentum);
        }
        MultiLineSeriesStyle line;
        line.symbols = true;
        line.symbol_size = 5.0;
        line.width = 1.0;
        // The colour given to the line is handed to its head, so the two read as one symbol.
        const QString colour = chart_->add_series(label, xs, ys, line);
        // The newest week alone, larger, without a legend entry.
        MultiLineSeriesStyle head;
        head.symbols = true;
        head.symbol_size = 10.0;
        head.color = colour;
        head.joined = false;
        chart_->add_series(QString(), {xs.back()}, {ys.back()}, head);
    }
    chart_->autofit();
    write_status();
}

void RrgPanel::write_status()
{
    QStringList pieces;
    if (pending_ > 0) pieces << QStringLiteral("loading\u2026");
    // A benchmark error ends the line here: no trail can be computed, so counts and missing
    // symbols would say nothing useful.
    if (bench_error_) {
        pieces << *bench_error_;
        show_status(pieces.join(SEP), true);
        return;
    }
    if (!bench_) {
        show_status(pieces.join(SEP));
        return;
    }
    // Counts plotted trails, not arguments: of five legs, one without data and one too short leave
    // "3 symbols".
    pieces << QStringLiteral("%1 symbols").arg(trails_.size()) << QStringLiteral("weekly \u00b7 10w SMA \u00b7 10w trail") << NOTICE;
    if (!insufficient_.isEmpty()) pieces << QStringLiteral("insufficient history: %1").arg(sorted_join(insufficient_));
    if (!no_data_.isEmpty()) pieces << QStringLiteral("no data: %1").arg(sorted_join(no_data_));
    show_status(pieces.join(SEP), !no_data_.isEmpty());
}

void RrgPanel::add_typed()
{
    const QString text = box_->text().trimmed().toUpper();
    box_->clear();
    if (text.isEmpty()) return;
    // Tested before the append, so typing cannot take args_ past the cap. The box is already empty
    // by then, even for a refused symbol.
    if (args_.size() >= MAX_SYMBOLS) {
        show_status(QStringLiteral("RRG capped at %1 symbols").arg(MAX_SYMBOLS), true);
        return;
    }
    const bool first = args_.isEmpty();
    args_.append(text);
    // The first symbol needs a full load, because refresh() returns before requesting the
    // benchmark when args_ is empty. Later ones load alone under the current generation and keep
    // the benchmark and legs already in.
    if (first || !security_ || !security_->id()) {
        reload();
        return;
    }
    load_leg(text);
    write_status();
}

void RrgPanel::load_world_indices()
{
    const int gen = ++load_gen_;
    // Set to 1, not raised, because callbacks of the load just cut off no longer count down.
    pending_ = 1;
    show_status(QStringLiteral("loading world indices\u2026"));
    api().get(*this, QStringLiteral("/v1/indices"),
              [this, gen](const Json& a) {
                  if (gen != load_gen_) return;
                  pending_ = 0;
                  const QString bench = security_ ? security_->ticker() : QString();
                  QStringList legs;
                  for (const IndexBoardEntry& e : read_index_board(a).indices) {
                      // Only codes command text can carry become legs (they are kept as arguments).
                      if (!is_symbol_word(e.code) || e.code == bench) continue;
                      // load_leg() reads the part after the colon back as the exchange.
                      legs << e.code + QStringLiteral(":INDX");
                      if (legs.size() == MAX_SYMBOLS) break;
                  }
                  if (legs.isEmpty()) {
                      show_status(QStringLiteral("world indices: no usable index on the board"), true);
                      return;
                  }
                  // Replaced only once a usable list exists, so a failed request or an empty board
                  // keeps the symbols chosen before.
                  args_ = legs;
                  reload();
              },
              [this, gen](const ApiError& e) {
                  if (gen != load_gen_) return;
                  pending_ = 0;
                  on_api_error(e);
              });
}

void RrgPanel::reset()
{
    // With no arguments, refresh() clears the chart and asks for symbols; the panel's security
    // remains the benchmark.
    args_.clear();
    reload();
}

std::optional<QString> RrgPanel::export_content() const
{
    // Exports what recompute() last built, so legs still loading are absent. Each trail point is
    // its own row: two symbols with ten points each give twenty rows.
    if (trails_.isEmpty()) return std::nullopt;
    QList<QVariantList> rows;
    for (const auto& [label, trail] : trails_)
        for (const rotation::TrailPoint& p : trail)
            rows.push_back({label, p.label, rrg_figure(p.rs_ratio), rrg_figure(p.rs_momentum)});
    return rows_to_csv({QStringLiteral("symbol"), QStringLiteral("week"), QStringLiteral("rs_ratio"), QStringLiteral("rs_momentum")},
                       rows);
}

}  // namespace functions::charting
