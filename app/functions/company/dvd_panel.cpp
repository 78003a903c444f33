/*
 * Shows a security's dividends and splits as a table, event by event or summed by year, under a
 * summary line of yield and growth figures. refresh() sends two or three independent requests, and
 * each answer stores its part in a member before redrawing from the members, so the answers may
 * arrive in any order. The table model holds ready-made text for one of the two layouts at a time
 * and is refilled whole when the view or the payload changes. Switching the view works from the
 * stored payload, while changing the cost date or its check box loads again.
 */
#include "functions/company/dvd_panel.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "core/palette.h"
#include "core/formatters.h"
#include "widgets/combo_sizing.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::company {
namespace {

// One number of decimals for a column of per-share amounts: four when any of them is below
// one (0.2475 reads whole), else two.
int amount_decimals(const std::vector<std::optional<double>>& values)
{
    // Zero, missing and non-finite values don't widen the column: {1.5, 0.0} gives two decimals,
    // {1.5, 0.2475} gives four for both.
    for (const std::optional<double>& v : values)
        if (v && std::isfinite(*v) && *v != 0.0 && std::abs(*v) < 1.0) return 4;
    return 2;
}

const QString SUMMARY_SEP = QStringLiteral("   ·   ");
// Shared by the date editor, the `from` parameter of the price request and the summary text, so a
// change made for display also changes what is sent.
const QString DATE_FORMAT = QStringLiteral("yyyy-MM-dd");

QString or_dash(const QString& text) { return text.isEmpty() ? MISSING_TEXT : text; }

// An as-paid amount: its shortest general form with at most six significant digits.
QString general(const std::optional<double>& v)
{
    if (!v) return MISSING_TEXT;
    // Trailing zeros drop out, so 0.50 reads 0.5. From 1000000 up the 'g' form turns to an
    // exponent.
    return QString::number(*v, 'g', 6);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// DvdModel

const QStringList& DvdModel::HISTORY_COLUMNS()
{
    // set_history() fills its cells by position in this order, and both headerData() and data()
    // right-align from the third column on.
    static const QStringList columns = {QStringLiteral("Ex-date"), QStringLiteral("Type"), QStringLiteral("As paid"),
                                        QStringLiteral("Ccy"), QStringLiteral("Adjusted"), QStringLiteral("Ratio")};
    return columns;
}

const QStringList& DvdModel::YEARLY_COLUMNS()
{
    // data() colours the growth column by its index, 3, so moving it means changing that test too.
    static const QStringList columns = {QStringLiteral("Year"), QStringLiteral("Count"), QStringLiteral("Total (adj)"),
                                        QStringLiteral("Growth")};
    return columns;
}

DvdModel::DvdModel(QObject* parent) : QAbstractTableModel(parent) {}

// Builds the sorted rows before the model reset starts, so views see only the finished swap. Each
// entry carries the raw ex-date beside its cells because the cell shows a dash for an absent one,
// which would sort differently.
void DvdModel::set_history(const std::vector<DividendEvent>& dividends, const std::vector<SplitEvent>& splits)
{
    struct Entry {
        QString ex_date;
        QStringList cells;
    };
    std::vector<Entry> entries;
    entries.reserve(dividends.size() + splits.size());
    // Dividends first, then splits, each in payload order: the stable sort keeps that order
    // on equal ex-dates.
    std::vector<std::optional<double>> adjusted;
    for (const DividendEvent& d : dividends) adjusted.push_back(d.amount_adj);
    const int decimals = amount_decimals(adjusted);
    for (const DividendEvent& d : dividends)
        entries.push_back({d.ex_date,
                           {or_dash(d.ex_date), QStringLiteral("dividend"), general(d.amount), or_dash(d.currency),
                            fmt_number(d.amount_adj, decimals), MISSING_TEXT}});
    for (const SplitEvent& s : splits)
        entries.push_back({s.ex_date,
                           {or_dash(s.ex_date), QStringLiteral("split"), MISSING_TEXT, MISSING_TEXT, MISSING_TEXT,
                            fmt_split_ratio(s.ratio)}});
    // Newest first by plain text comparison; an absent ex-date is the empty text, so last.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.ex_date > b.ex_date; });

    beginResetModel();
    // The layout flag changes inside the reset together with the rows, because the column count
    // depends on it: six for history, four for yearly.
    yearly_ = false;
    rows_.clear();
    growth_.clear();
    for (Entry& e : entries) rows_.push_back(std::move(e.cells));
    endResetModel();
}

// Expects the totals oldest first: growth compares each entry with the one before it, and the
// finished rows are then reversed to show the newest year on top.
void DvdModel::set_yearly(const std::vector<dividends::YearlyTotal>& totals, const QDate& today)
{
    QList<QStringList> rows;
    QList<std::optional<double>> growth;
    const dividends::YearlyTotal* previous = nullptr;
    std::vector<std::optional<double>> sums;
    for (const dividends::YearlyTotal& t : totals) sums.push_back(t.total);
    const int decimals = amount_decimals(sums);
    for (const dividends::YearlyTotal& t : totals) {
        const bool current = t.year == today.year();
        std::optional<double> g;
        // Totals of 2.00 and then 2.20 give 0.10. The first entry has nothing to compare with, the
        // running year is still incomplete, and a zero total can't be divided by; these show a
        // dash.
        if (previous && !current && previous->total != 0.0) g = t.total / previous->total - 1.0;
        rows.push_back({current ? QStringLiteral("%1 YTD").arg(t.year) : QString::number(t.year), QString::number(t.count),
                        fmt_number(t.total, decimals), g ? fmt_signed_pct(*g, 1) : MISSING_TEXT});
        growth.push_back(g);
        // Points into `totals`, which stays unchanged throughout the loop.
        previous = &t;
    }
    // Both lists are reversed together, since data() looks up growth_ by the row number of rows_.
    std::reverse(rows.begin(), rows.end());
    std::reverse(growth.begin(), growth.end());

    beginResetModel();
    yearly_ = true;
    rows_ = std::move(rows);
    growth_ = std::move(growth);
    endResetModel();
}

// A table has no child rows, so a valid parent reports zero here and in columnCount().
int DvdModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int DvdModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    return int((yearly_ ? YEARLY_COLUMNS() : HISTORY_COLUMNS()).size());
}

QVariant DvdModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return {};
    const QStringList& columns = yearly_ ? YEARLY_COLUMNS() : HISTORY_COLUMNS();
    if (section < 0 || section >= columns.size()) return {};
    if (role == Qt::DisplayRole) return columns[section];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment((section >= 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    return {};
}

QVariant DvdModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const QStringList& row = rows_[index.row()];
    if (index.column() < 0 || index.column() >= row.size()) return {};
    switch (role) {
    case Qt::DisplayRole:
        return row[index.column()];
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::Alignment((index.column() >= 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    case Qt::ForegroundRole:
        // The flag has to be tested first: in the history layout column 3 is the currency and
        // growth_ is empty, so indexing it would run out of bounds.
        if (yearly_ && index.column() == 3) {
            const std::optional<double>& g = growth_[index.row()];
            // Unchanged dividends, a growth of exactly 0.0, take the up colour.
            if (g) return QColor::fromString(*g >= 0.0 ? UP_GREEN : DOWN_RED);
        }
        return {};
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------
// DvdPanel

const QStringList& DvdPanel::VIEWS()
{
    // render_table() compares the box's text with "yearly", so the two must change together. The
    // first entry is the view the panel opens with.
    static const QStringList views = {QStringLiteral("history"), QStringLiteral("yearly")};
    return views;
}

DvdPanel::DvdPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QString::fromLatin1(FUNCTION));
    title_ = title;

    auto* view_caption = new QLabel(QStringLiteral("view"));
    set_tone(view_caption, QStringLiteral("dim"));
    toolbar->addWidget(view_caption);
    view_box_ = new QComboBox(this);
    view_box_->setObjectName(QStringLiteral("view_box"));
    view_box_->addItems(VIEWS());
    adjust_to_contents(view_box_);
    toolbar->addWidget(view_box_);
    yoc_box_ = new QCheckBox(QStringLiteral("yield on cost"));
    yoc_box_->setObjectName(QStringLiteral("yoc_box"));
    toolbar->addWidget(yoc_box_);
    cost_date_ = new QDateEdit(app_clock::today().addYears(-1));
    cost_date_->setObjectName(QStringLiteral("cost_date_edit"));
    cost_date_->setCalendarPopup(true);
    cost_date_->setDisplayFormat(DATE_FORMAT);
    cost_date_->setEnabled(false);
    cost_date_->setMinimumWidth(cost_date_->sizeHint().width());
    toolbar->addWidget(cost_date_);
    status_ = end_toolbar(outer, toolbar);

    summary_ = new QLabel;
    summary_->setObjectName(QStringLiteral("summary_label"));
    set_tone(summary_, QStringLiteral("text"));
    summary_->setTextFormat(Qt::PlainText);
    summary_->setWordWrap(true);
    outer->addWidget(summary_);

    model_ = new DvdModel(this);
    model_->setObjectName(QStringLiteral("model"));
    table_ = make_table_view(model_, {.size_mode = QStringLiteral("stretch"), .export_panel = this});
    table_->setObjectName(QStringLiteral("table"));
    table_->setAlternatingRowColors(true);
    outer->addWidget(table_, 1);

    // Connected last, so that filling the box and setting the start date above don't trigger a
    // redraw or a load while the panel is half built.
    connect(view_box_, &QComboBox::currentTextChanged, this, [this] { render_table(); });
    connect(yoc_box_, &QCheckBox::toggled, this, &DvdPanel::on_yoc_toggled);
    connect(cost_date_, &QDateEdit::dateChanged, this, [this] { reload(); });
}

QLabel* DvdPanel::status_label() const { return status_; }

QAbstractItemModel* DvdPanel::main_model() const { return model_; }

// Reloads in both directions: ticking needs the cost close, which is requested only while the box
// is ticked, and unticking removes the piece from the summary.
void DvdPanel::on_yoc_toggled(bool on)
{
    cost_date_->setEnabled(on);
    reload();
}

void DvdPanel::refresh()
{
    // Returns before any request is sent or stored figure is touched.
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("DVD needs a symbol"), true);
        return;
    }
    title_->setText(QStringLiteral("%1 DVD").arg(security_->symbol().trimmed()));
    // The status line gives way first: the title always shows whole.
    title_->ensurePolished();
    title_->setMinimumWidth(title_->sizeHint().width());
    show_status(QStringLiteral("loading…"));
    // The close belongs to one security and one cost date, so it is dropped before a load that may
    // have changed either. Otherwise the summary would divide by the old one until the answer
    // arrives.
    cost_close_.reset();

    const QString base = QStringLiteral("/v1/securities/%1").arg(*security_->id());
    api().get(*this, base + QStringLiteral("/dividends"), [this](const Json& a) { render_dividends(a); },
              [this](const ApiError& e) { on_api_error(e); });
    // The yield and the cost close only feed the summary: their failures stay silent.
    api().get(*this, base + QStringLiteral("/metrics"), [this](const Json& a) { render_metrics(a); },
              [](const ApiError&) {});
    // Asks for split-adjusted prices so that the close is on the same share basis as the adjusted
    // dividends: after a 2-for-1 split, an old close of 100 has to count as 50.
    if (yoc_box_->isChecked()) {
        api().get(*this, base + QStringLiteral("/eod"),
                  {{QStringLiteral("adjusted"), QStringLiteral("split")},
                   {QStringLiteral("from"), cost_date_->date().toString(DATE_FORMAT)}},
                  [this](const Json& a) { render_cost(a); }, [](const ApiError&) {});
    }
    // The summary keeps what it showed until the answers arrive, but the yield on cost of a
    // cleared close reads "—" at once; before the first arrival it stays empty.
    if (!summary_->text().isEmpty()) render_summary();
}

void DvdPanel::render_dividends(const Json& answer)
{
    // Stored first, because both the table and the summary are drawn from payload_.
    payload_ = read_dividends(answer);
    render_table();
    // Splits alone count as history; the message below needs both lists empty.
    if (!payload_.dividends.empty() || !payload_.splits.empty()) {
        show_status(QStringLiteral("%1 dividends · %2 splits · adj in %3")
                        .arg(payload_.dividends.size())
                        .arg(payload_.splits.size())
                        .arg(or_dash(payload_.currency)));
    } else {
        show_status(QStringLiteral("no dividend history"), true);
    }
    render_summary();
}

void DvdPanel::render_metrics(const Json& answer)
{
    const Json* metrics = wire::object(answer, "metrics");
    // An answer without a metrics object clears the yield rather than keeping the previous one.
    yield_ = metrics ? wire::number(*metrics, "dividend_yield") : std::nullopt;
    render_summary();
}

void DvdPanel::render_cost(const Json& answer)
{
    const Json& bars = wire::list(answer, "bars");
    // Takes the first bar of a range that was requested from the cost date on. The empty test has
    // to come first, as front() on an empty array is undefined.
    cost_close_ = bars.empty() ? std::nullopt : wire::number(bars.front(), "close");
    render_summary();
}

// Refills the model from the stored payload, so it also serves a view switch between loads. With
// no payload yet, the table is simply empty.
void DvdPanel::render_table()
{
    if (view_box_->currentText() == QLatin1String("yearly"))
        model_->set_yearly(dividends::yearly_totals(payload_.rows()), app_clock::today());
    else
        model_->set_history(payload_.dividends, payload_.splits);
}

std::optional<double> DvdPanel::dps_12m() const
{
    return dividends::trailing_dps(payload_.rows(), app_clock::today());
}

// Rebuilds the whole line from whatever has arrived so far. It is called after each answer, and
// parts still missing are passed on as empty optionals for the formatters to show.
void DvdPanel::render_summary()
{
    const QDate today = app_clock::today();
    const std::optional<double> dps = dps_12m();
    const std::vector<dividends::YearlyTotal> totals = dividends::yearly_totals(payload_.rows());
    QStringList pieces;
    pieces << QStringLiteral("12m DPS %1").arg(fmt_price(dps));
    // Announced and not gone ex yet: beside the trailing figure, never in it.
    for (const dividends::DividendRow& row : dividends::announced_dividends(payload_.rows(), today))
        pieces << QStringLiteral("announced %1 (ex %2)").arg(fmt_price(row.amount_adj), row.ex_date);
    pieces << QStringLiteral("trailing yield %1").arg(fmt_pct(yield_));
    pieces << QStringLiteral("DPS CAGR 3Y %1 · 5Y %2")
                  .arg(fmt_pct(dividends::dps_cagr(totals, 3, today)), fmt_pct(dividends::dps_cagr(totals, 5, today)));
    if (yoc_box_->isChecked()) {
        std::optional<double> yoc;
        // A trailing 2.00 per share on a close of 50 gives 0.04. Without a trailing figure, or
        // with a missing or zero close, the piece stays in the line but has no value.
        if (dps && cost_close_ && *cost_close_ != 0.0) yoc = *dps / *cost_close_;
        pieces << QStringLiteral("yield on cost (%1) %2").arg(cost_date_->date().toString(DATE_FORMAT), fmt_pct(yoc));
    }
    summary_->setText(pieces.join(SUMMARY_SEP));
}

}  // namespace functions::company
