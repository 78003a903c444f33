/*
 * Turns a company's newest annual balance sheet and its metrics snapshot into a capital-structure
 * table, a chart over the annual periods and a one-line status. refresh() empties the stored state
 * and sends two independent reads; each arrival or failure stores or clears its half, sets or
 * removes its note and calls recompose(), so the answers may land in either order. recompose()
 * derives the figures from whatever is held at that moment, refills CastModel, redraws the chart
 * and rewrites the status. Missing values travel as empty optionals through the arithmetic
 * helpers, so an absent input stays apart from a real zero until it is formatted.
 */
#include "functions/company/cast_panel.h"

#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "functions/company/answer_checks.h"
#include "core/palette.h"
#include "core/formatters.h"
#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot.h"
#include "widgets/plot/plot_axis.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"

namespace functions::company {
namespace {

const QString TITLE = QStringLiteral("CAST \u2014 Capital Structure");
const QString SEP = QStringLiteral(" \u00b7 ");

const QString SPLIT_LABEL = QStringLiteral("Total debt (ST + LT + leases)");
const QString METRICS_DEBT_LABEL = QStringLiteral("Total debt (metrics \u2014 no ST/LT split)");

std::optional<double> minus(std::optional<double> a, std::optional<double> b)
{
    if (!a || !b) return std::nullopt;
    return *a - *b;
}

// A zero denominator gives a missing result just as an absent one does, so no infinity reaches the
// ratio rows. A negative denominator is divided normally: 50 over -20 gives -2.5.
std::optional<double> divide(std::optional<double> num, std::optional<double> den)
{
    if (!num || !den || *den == 0.0) return std::nullopt;
    return *num / *den;
}

// Amounts on the chart's axis read 40B, 75B rather than 4e+10.
class AbbreviatedTicks : public plot::AxisHooks {
public:
    QStringList tick_strings(const std::vector<double>& positions, double, double) override
    {
        QStringList out;
        // Strips ".0" only at the end of the text or right before a closing T, B, M or K. The
        // lookahead leaves the suffix in place, so "40.0B" becomes "40B" while "2.5B" is
        // untouched.
        static const QRegularExpression zero(QStringLiteral("\\.0(?=[TBMK]?$)"));
        for (double v : positions) out << fmt_abbrev(v, 1).remove(zero);
        return out;
    }
};

CastModel::Row band(const char* title) { return {true, QString::fromLatin1(title), QString()}; }
CastModel::Row line(const QString& label, const QString& value) { return {false, label, value}; }
CastModel::Row amount(const char* label, std::optional<double> v)
{
    return line(QString::fromLatin1(label), fmt_abbrev(v));
}

}  // namespace

// The result stays empty until the first present part starts it from 0.0. {none, 5, none} gives 5,
// {0, none} gives a real 0, and {none, none} stays missing, which is what lets callers fall back
// to another source.
std::optional<double> sum_present(std::initializer_list<std::optional<double>> parts)
{
    std::optional<double> out;
    for (const std::optional<double>& p : parts)
        if (p) out = out.value_or(0.0) + *p;
    return out;
}

// ---------------------------------------------------------------------------------------------
// CastModel

const QStringList& CastModel::COLUMNS()
{
    static const QStringList columns = {QStringLiteral("Item"), QStringLiteral("Value")};
    return columns;
}

CastModel::CastModel(QObject* parent) : QAbstractTableModel(parent) {}

// The assignment has to sit between the begin and end calls, because views must not use indexes of
// the old rows once the row list has changed.
void CastModel::set_rows(const QList<Row>& rows)
{
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

// The label must match exactly. The total-debt row goes by one of two labels depending on where
// its figure came from, so a lookup has to use the one in force, and band titles are passed over.
QString CastModel::value_of(const QString& label) const
{
    for (const Row& r : rows_)
        if (!r.band && r.label == label) return r.value;
    return {};
}

bool CastModel::is_section(int row) const { return row >= 0 && row < rows_.size() && rows_[row].band; }

// The table is flat: a valid parent is a cell, and cells have no children, so the count is 0
// there. The same holds for columnCount().
int CastModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int CastModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(COLUMNS().size()); }

QVariant CastModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMNS().size()) return {};
    if (role == Qt::DisplayRole) return COLUMNS()[section];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment((section == 1 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    return {};
}

// Row and column are checked before rows_ is indexed. Column 1 is the last one, matching the two
// entries of COLUMNS().
QVariant CastModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size() || index.column() > 1) return {};
    const Row& r = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        // A band shows its title in the first cell and an empty text in the second, whatever its
        // value field holds.
        if (r.band) return index.column() == 0 ? r.label : QString();
        return index.column() == 0 ? r.label : r.value;
    case Qt::ForegroundRole:
        return QColor::fromString(r.band ? AMBER : WHITE);
    case Qt::BackgroundRole:
        if (r.band) return QColor::fromString(SECTION_BG);
        return {};
    case Qt::TextAlignmentRole:
        // Only the value column of a value row is aligned right; band cells stay left in both
        // columns.
        return QVariant::fromValue(
            Qt::Alignment((index.column() == 1 && !r.band ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------
// CastPanel

CastPanel::CastPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, TITLE);
    title_ = title;
    status_ = end_toolbar(outer, toolbar);

    model_ = new CastModel(this);
    model_->setObjectName(QStringLiteral("model"));
    table_ = make_table_view(model_, {.export_panel = this});
    table_->setObjectName(QStringLiteral("table"));
    table_->setAlternatingRowColors(true);

    // The splitter is placed first and the chart made in it, where it stays: a chart styled
    // loose and then moved is styled again, whole.
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName(QStringLiteral("splitter"));
    splitter_->setChildrenCollapsible(false);
    outer->addWidget(splitter_, 1);
    splitter_->addWidget(splitter_host(table_));
    chart_ = new MultiLineChart(MultiLineOptions{.date_axis = true}, splitter_);
    chart_->setObjectName(QStringLiteral("chart"));
    chart_->setMinimumHeight(140);
    chart_->plot()->left_axis()->set_hooks(std::make_shared<AbbreviatedTicks>());
    splitter_->addWidget(chart_);
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 2);
    splitter_->setSizes({470, 300});  // the table's 22 rows whole at a 900 px window, the chart the rest
    // Fills the table before anything is loaded, so the fixed rows are there with missing figures.
    // The status line stays untouched, because no answer has been counted and no note is set.
    recompose();
}

QLabel* CastPanel::status_label() const { return status_; }

QAbstractItemModel* CastPanel::main_model() const { return model_; }

// Starts a fresh load for the current security. Without a security id it reports the need for a
// symbol and returns before touching the figures already held.
void CastPanel::refresh()
{
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("CAST needs a symbol"), true);
        return;
    }
    title_->setText(security_->symbol().trimmed() + QLatin1Char(' ') + TITLE);
    // The minimum width is taken after the new text is set, since the size hint depends on the
    // symbol's length.
    title_->setMinimumWidth(title_->sizeHint().width());
    // Both halves are emptied before the requests go out. Each arrival recomposes from both, so a
    // snapshot left from the previous symbol would be combined with the new symbol's balance
    // sheet.
    balance_.reset();
    metrics_.reset();
    notes_.clear();
    answered_ = 0;
    show_status(QStringLiteral("loading\u2026"));

    const QString base = QStringLiteral("/v1/securities/%1").arg(*security_->id());
    api().get(*this, base + QStringLiteral("/fundamentals"), {{QStringLiteral("period"), QStringLiteral("annual")}},
              [this](const Json& a) { on_balance(a); }, [this](const ApiError& e) { on_balance_failed(e.text()); });
    api().get(*this, base + QStringLiteral("/metrics"), [this](const Json& a) { on_metrics(a); },
              [this](const ApiError& e) { on_metrics_failed(e.text()); });
}

// An unreadable answer is handed to the failure path before answered_ is raised, because
// on_balance_failed() raises it itself; raising it first would count one answer twice.
void CastPanel::on_balance(const Json& answer)
{
    FundamentalsHistory statements = read_fundamentals(answer);
    if (!statements_readable(statements)) {
        on_balance_failed(QStringLiteral("malformed answer"));
        return;
    }
    ++answered_;
    balance_ = std::move(statements);
    notes_.remove(QStringLiteral("balance"));
    recompose();
}

// Clears the half that failed and leaves the metrics alone, so the rows with a metrics fallback
// can still be filled.
void CastPanel::on_balance_failed(const QString& error)
{
    ++answered_;
    balance_.reset();
    notes_.insert(QStringLiteral("balance"), QStringLiteral("balance sheet unavailable (%1)").arg(error));
    recompose();
}

// Works like on_balance() with the other half: the snapshot replaces the old one, its failure note
// goes, and the figures that were waiting for it are derived again.
void CastPanel::on_metrics(const Json& answer)
{
    MetricsSnapshot metrics = read_metrics(answer);
    if (!metrics_readable(metrics, answer)) {
        on_metrics_failed(QStringLiteral("malformed answer"));
        return;
    }
    ++answered_;
    metrics_ = std::move(metrics);
    notes_.remove(QStringLiteral("metrics"));
    recompose();
}

void CastPanel::on_metrics_failed(const QString& error)
{
    ++answered_;
    metrics_.reset();
    notes_.insert(QStringLiteral("metrics"), QStringLiteral("metrics unavailable (%1)").arg(error));
    recompose();
}

// Derives every table figure from the two stored halves and may run with either or both absent. It
// keeps no partial results between calls, so a fallback chosen on the first answer is reconsidered
// on the second.
void CastPanel::recompose()
{
    const FundamentalsPeriod* sheet = balance_ ? balance_->newest() : nullptr;
    auto bs = [&](const char* key) { return sheet ? sheet->value(QString::fromLatin1(key)) : std::nullopt; };
    auto mx = [&](const char* key) { return metrics_ ? metrics_->metric(QString::fromLatin1(key)) : std::nullopt; };

    // Debt: the split of the balance sheet, else the metrics total (leases alone are no split).
    const std::optional<double> st = bs("short_term_debt"), lt = bs("long_term_debt"), leases = bs("capital_leases");
    // One of short-term or long-term debt is enough: short-term 10, no long-term and leases 2 give
    // 12. Leases of 2 alone leave this missing, and the metrics total takes over.
    const std::optional<double> built_debt = (st || lt) ? sum_present({st, lt, leases}) : std::nullopt;
    const std::optional<double> debt = built_debt ? built_debt : mx("total_debt");
    const bool metrics_debt = !built_debt && mx("total_debt");
    // The note is set or removed on each pass. Metrics arriving first with a total debt put it up,
    // and a balance sheet with a split arriving later takes it down.
    if (metrics_debt)
        notes_.insert(QStringLiteral("split"), QStringLiteral("no ST/LT split stored \u2014 using metrics total debt"));
    else
        notes_.remove(QStringLiteral("split"));

    // Cash, net debt and the enterprise value built from its parts.
    const std::optional<double> cash_eq = bs("cash_equivalents"), sti = bs("short_term_investments");
    // The metrics figure steps in only when both balance-sheet parts are missing. Cash of 5 with
    // no short-term investments stays 5.
    std::optional<double> cash = sum_present({cash_eq, sti});
    if (!cash) cash = mx("cash_and_sti");
    const std::optional<double> net_debt = minus(debt, cash);
    const std::optional<double> market_cap = mx("market_cap");
    const std::optional<double> minority = bs("minority_interest_bs");
    std::optional<double> ev_build;
    // Market cap, debt and cash must all be present, while an absent minority interest adds
    // nothing. Market cap 100, debt 12 and cash 5 give 107; with a minority interest of 3 it is
    // 110.
    if (market_cap && debt && cash) ev_build = *market_cap + *debt + minority.value_or(0.0) - *cash;
    // The ratio prefers the metrics enterprise value and uses the build-up as a fallback. The
    // table still shows the two side by side.
    const std::optional<double> ev = mx("ev") ? mx("ev") : ev_build;

    // Ratios: the balance sheet's equity when it holds one (a zero blocks the ratio).
    const std::optional<double> equity = bs("total_equity") ? bs("total_equity") : mx("total_equity");
    // Net debt built above comes first, the metrics figure second. It is missing above when either
    // debt or cash is missing, since minus() needs both.
    const std::optional<double> ratio_net_debt = net_debt ? net_debt : mx("net_debt");

    // The row set is the same on each pass and missing figures keep their line, so the table does
    // not change height between answers. "Total equity" shows the balance sheet's figure alone,
    // even where debt / equity has fallen back to the metrics one.
    QList<CastModel::Row> rows = {
        band("DEBT"),
        amount("Short-term debt", st),
        amount("Long-term debt", lt),
        amount("Capital leases", leases),
        line(metrics_debt ? METRICS_DEBT_LABEL : SPLIT_LABEL, fmt_abbrev(debt)),
        amount("Total debt (metrics)", mx("total_debt")),
        band("CASH"),
        amount("Cash & equivalents", cash_eq),
        amount("Short-term investments", sti),
        amount("Cash & STI", cash),
        amount("Net debt", net_debt),
        amount("Net debt (metrics)", mx("net_debt")),
        band("EQUITY & EV"),
        amount("Total equity", bs("total_equity")),
        amount("Minority interest", minority),
        amount("Market cap", market_cap),
        amount("EV build-up", ev_build),
        amount("EV (metrics)", mx("ev")),
        band("RATIOS"),
        line(QStringLiteral("Debt / equity"), fmt_ratio(divide(debt, equity))),
        line(QStringLiteral("Debt / EV"), fmt_pct(divide(debt, ev))),
        line(QStringLiteral("Net debt / EBITDA"), fmt_ratio(divide(ratio_net_debt, mx("ebitda_ttm")))),
    };
    model_->set_rows(rows);
    draw_chart();
    write_status();
}

// Collects three series from the stored annual periods and redraws the chart from nothing. No
// metrics fallback applies here, so the debt series can be absent while the table shows a total
// debt.
void CastPanel::draw_chart()
{
    std::vector<double> xs[3], ys[3];
    if (balance_) {
        // Oldest to newest.
        for (auto it = balance_->periods.crbegin(); it != balance_->periods.crend(); ++it) {
            const std::optional<double> x = iso_to_epoch(it->period_end);
            // A period whose end date does not read has no place on the date axis and is skipped
            // for all three series.
            if (!x) continue;
            auto v = [&](const char* key) { return it->value(QString::fromLatin1(key)); };
            const std::optional<double> st = v("short_term_debt"), lt = v("long_term_debt");
            const std::optional<double> values[3] = {
                (st || lt) ? sum_present({st, lt, v("capital_leases")}) : std::nullopt,
                sum_present({v("cash_equivalents"), v("short_term_investments")}),
                v("total_equity"),
            };
            for (int k = 0; k < 3; ++k) {
                // Each series has its own x list, so a missing figure drops one point from one
                // series and keeps its x and y lists equally long. The order of values must match
                // NAMES below.
                if (!values[k]) continue;
                xs[k].push_back(*x);
                ys[k].push_back(*values[k]);
            }
        }
    }
    static const char* const NAMES[3] = {"total debt", "cash & STI", "equity"};
    // The old series go first, because recompose() draws again on each arrival and would otherwise
    // pile new lines onto the previous ones.
    chart_->clear_series();
    drawn_.clear();
    for (int k = 0; k < 3; ++k) {
        if (xs[k].empty()) continue;
        MultiLineSeriesStyle style;
        style.symbols = true;
        chart_->add_series(QString::fromLatin1(NAMES[k]), xs[k], ys[k], style);
        drawn_ << QString::fromLatin1(NAMES[k]);
    }
    // Fitting is skipped when no series was added, as there would be no points to take a range
    // from.
    if (!drawn_.isEmpty()) chart_->autofit();
}

void CastPanel::write_status()
{
    if (!security_) return;
    // A load still under way keeps "loading…" until its first answer.
    if (answered_ == 0 && notes_.isEmpty()) return;
    const FundamentalsPeriod* sheet = balance_ ? balance_->newest() : nullptr;
    QStringList pieces;
    if (sheet) pieces << QStringLiteral("balance %1").arg(sheet->period_end.isEmpty() ? MISSING_TEXT : sheet->period_end);
    if (metrics_) pieces << QStringLiteral("metrics TTM %1").arg(metrics_->ttm_end.isEmpty() ? MISSING_TEXT : metrics_->ttm_end);
    for (const QString& note : notes_) pieces << note;  // alphabetical by key
    // The metrics' reporting currency wins and the sheet's own is the fallback. It goes in front
    // of the other pieces further down, so the line opens with it, as in "USD · balance
    // 2024-12-31".
    QString currency = metrics_ ? metrics_->reporting_currency : QString();
    if (currency.isEmpty() && sheet) currency = sheet->currency;
    if (pieces.isEmpty()) {
        show_status(QStringLiteral("no data stored"));
        return;
    }
    if (!currency.isEmpty()) pieces.prepend(currency);
    // A read that failed keeps the status line in the error colour until the next load.
    show_status(pieces.join(SEP), notes_.contains(QStringLiteral("balance")) || notes_.contains(QStringLiteral("metrics")));
}

}  // namespace functions::company
