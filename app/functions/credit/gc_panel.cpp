/*
 * Loads two curves one after the other, draws both on a log-tenor chart and tabulates the gap
 * between them. refresh() empties the panel and requests the HQM curve; on_hqm() stores and draws
 * that snapshot, then requests the UST curve with its date; on_treasury() adds the second line and
 * fills the table. The snapshot kept in hqm_ links the steps, because the second answer is joined
 * against it. A failed or empty second leg leaves the first curve on the chart and the table
 * empty.
 */
#include "functions/credit/gc_panel.h"

#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/api_client.h"
#include "core/palette.h"
#include "widgets/board_delegate.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "core/formatters.h"
#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot.h"
#include "widgets/spaced_ticks.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"

namespace functions::credit {
namespace {

// Markers on every point; dashed for a second curve.
MultiLineSeriesStyle marked(bool dashed = false)
{
    MultiLineSeriesStyle style;
    style.dashed = dashed;
    style.symbols = true;
    return style;
}

const QStringList HEADERS = {QStringLiteral("Tenor"), QStringLiteral("HQM"), QStringLiteral("UST"),
                             QStringLiteral("Spread bp")};

QString pct(double rate)
{
    return fmt_fixed(rate, 2, false) + QLatin1Char('%');
}

}  // namespace

const QString GcPanel::HINT = QStringLiteral(
    "HQM = Treasury high-quality-market corporate SPOT curve, monthly (lags the daily UST curve — the UST leg is "
    "fetched as-of the HQM date)");

QList<GcSpreadRow> gc_spread_rows(const CurveSnapshot& hqm, const CurveSnapshot& ust)
{
    // QMap iterates in key order, which is what makes the rows ascend by tenor. A tenor found in
    // one curve alone is dropped, not interpolated: HQM at 6, 12 and 24 months against UST at 3,
    // 12 and 24 gives rows for 12 and 24.
    const QMap<int, double> a = curve_rates(hqm);
    const QMap<int, double> b = curve_rates(ust);
    QList<GcSpreadRow> rows;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        const auto other = b.constFind(it.key());
        if (other != b.constEnd()) rows.push_back({it.key(), it.value(), other.value()});
    }
    return rows;
}

QString gc_spread_text(double bp)
{
    const double rounded = std::round(bp);
    // The sign comes from the unrounded value and the digits from the rounded magnitude, so
    // fmt_fixed never adds a second minus. 122.6 gives "+123", -0.4 gives "-0", exactly 0 gives
    // "+0", and -0.5 gives "-1" because std::round takes halves away from zero.
    const bool negative = bp < 0;
    return (negative ? QStringLiteral("-") : QStringLiteral("+")) + fmt_fixed(std::abs(rounded), 0, false);
}

void GcSpreadModel::set_rows(QList<GcSpreadRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// The model is flat: a valid parent is a cell, and cells have no children, so both counts are 0
// there.
int GcSpreadModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int GcSpreadModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(HEADERS.size()); }

QVariant GcSpreadModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= HEADERS.size()) return {};
    if (role == Qt::DisplayRole) return HEADERS.at(section);
    // The header follows the alignment data() gives the cells: tenor on the left, numbers on the
    // right.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment((section == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter));
    return {};
}

QVariant GcSpreadModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const GcSpreadRow& r = rows_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0: return tenor_label(r.tenor_months);
        case 1: return pct(r.hqm);
        case 2: return pct(r.ust);
        case 3: return gc_spread_text(r.spread_bp());
        default: return {};
        }
    case Qt::ForegroundRole: return QColor::fromString(WHITE);
    case Qt::TextAlignmentRole:
        if (index.column() == 0) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    default: return {};
    }
}

GcPanel::GcPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QStringLiteral("GC — Corporate Curve (US HQM)"));
    title->setMinimumWidth(title->sizeHint().width());  // the status line gives way first
    // The splitter is placed first and the chart made in it, where it stays: a chart styled
    // loose and then moved is styled again, whole.
    auto* splitter = new QSplitter(Qt::Vertical, this);
    // Neither pane can be dragged shut; each stops at its minimum height.
    splitter->setChildrenCollapsible(false);
    outer->addWidget(splitter, 1);
    chart_ = new MultiLineChart(MultiLineOptions{}, splitter);
    chart_->setObjectName(QStringLiteral("chart"));
    chart_->setMinimumHeight(160);
    model_ = new GcSpreadModel(this);
    model_->setObjectName(QStringLiteral("spread_model"));
    table_ = make_table_view(model_, {.size_mode = QStringLiteral("stretch"), .export_panel = this});
    table_->setObjectName(QStringLiteral("spread_view"));
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setMinimumHeight(100);
    splitter->addWidget(chart_);
    splitter->addWidget(table_);
    // The stretch factors share out later height changes 3:2, and setSizes opens the splitter in
    // that same ratio.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({600, 400});
    auto* hint = new QLabel(HINT);
    set_tone(hint, TONE_CAPTION);
    hint->setWordWrap(true);
    outer->addWidget(hint);
    status_ = end_toolbar(outer, toolbar);
}

GcPanel::~GcPanel() = default;

QLabel* GcPanel::status_label() const { return status_; }

void GcPanel::refresh()
{
    // Emptied before the request goes out, so a treasury answer that lands before the next HQM
    // answer finds no curve to join and is dropped by on_treasury().
    hqm_.reset();
    chart_->clear_series();
    model_->set_rows({});
    show_status(QStringLiteral("loading…"));
    api().get(*this, *curve_path(HQM), [this](const Json& a) { on_hqm(a); },
              [this](const ApiError& e) { on_api_error(e); });
}

void GcPanel::on_hqm(const Json& answer)
{
    hqm_ = read_curve_snapshot(answer);
    const auto [tenors, rates] = curve_points(*hqm_);
    // An empty curve ends the chain here: no treasury request is sent, and the chart and table
    // stay as refresh() cleared them.
    if (tenors.empty()) {
        show_status(QStringLiteral("no HQM curve stored"), true);
        return;
    }
    chart_->clear_series();
    ticks_ = log_tenor_ticks(tenors);
    set_spaced_ticks(*chart_, ticks_);
    // A falling curve leaves its free space at the upper right, any other at the upper left, so
    // the legend goes where it covers less of the line.
    chart_->plot()->legend()->set_corner(curve_falls(rates) ? Qt::AlignTop | Qt::AlignRight : Qt::AlignTop | Qt::AlignLeft);
    chart_->add_series(QStringLiteral("HQM %1").arg(hqm_->date), log_xs(tenors), rates, marked());
    chart_->autofit();
    show_status(QStringLiteral("HQM %1 · loading UST leg…").arg(hqm_->date));
    // Sent only now because the date to ask for comes from the HQM answer. The first curve is
    // already drawn, so it remains visible while this request runs or if it fails.
    api().get(*this, *curve_path(UST), {{QStringLiteral("date"), hqm_->date}}, [this](const Json& a) { on_treasury(a); },
              [this](const ApiError& e) { on_treasury_error(e.text()); });
}

void GcPanel::on_treasury(const Json& answer)
{
    if (!hqm_) return;
    const CurveSnapshot ust = read_curve_snapshot(answer);
    const auto [tenors, rates] = curve_points(ust);
    if (tenors.empty()) {
        on_treasury_error(QStringLiteral("empty treasury curve"));
        return;
    }
    // The ticks are rebuilt from the tenors of both curves; those set in on_hqm() cover the HQM
    // tenors alone and would miss any that only the treasury curve stores.
    ticks_ = log_tenor_ticks(tenor_union(curve_points(*hqm_).first, tenors));
    set_spaced_ticks(*chart_, ticks_);
    chart_->add_series(QStringLiteral("UST %1").arg(ust.date), log_xs(tenors), rates, marked(true));
    chart_->autofit();
    // With no tenor in common the table is empty and the status reports 0 shared tenors, while
    // both lines are still drawn.
    const QList<GcSpreadRow> rows = gc_spread_rows(*hqm_, ust);
    model_->set_rows(rows);
    show_status(QStringLiteral("HQM %1 vs UST %2 · %3 shared tenors").arg(hqm_->date, ust.date).arg(rows.size()));
}

void GcPanel::on_treasury_error(const QString& error)
{
    // Reached from a failed request and from an empty treasury curve alike. The chart is not
    // touched, and the date in the message is left blank when no HQM curve is held.
    model_->set_rows({});
    show_status(QStringLiteral("HQM %1 · UST leg unavailable (%2)").arg(hqm_ ? hqm_->date : QString(), error), true);
}

}  // namespace functions::credit
