/*
 * Lists a security's past earnings by quarter, with the reported and estimated EPS, their
 * difference and a coloured result. refresh() requests the earnings, and on_earnings() checks the
 * answer before handing the quarters to ErnModel and the summary to the header line. The model
 * formats and classifies each quarter once in set_quarters(), and data() serves the stored texts
 * and picks colours from the stored result. The panel keeps no copy of the answer, so a rejected
 * one leaves the last accepted table showing.
 */
#include "functions/estimates/ern_panel.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/api_client.h"
#include "core/palette.h"
#include "widgets/elided_label.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"

namespace functions::estimates {
namespace {

// The titles are built once, on first use. Their order is shared with the cells filled in
// set_quarters() and with the two column constants below, so a column moved here must be moved in
// all of them.
const QStringList& COLUMNS()
{
    static const QStringList TITLES = {QStringLiteral("Period end"), QStringLiteral("Reported"),
                                       QStringLiteral("EPS act"),    QStringLiteral("EPS est"),
                                       QStringLiteral("Diff"),       QStringLiteral("Surprise"),
                                       QStringLiteral("Result")};
    return TITLES;
}

// Columns from "EPS act" on are figures; the last three take the result's colour.
constexpr int FIRST_FIGURE = 2;
// Counting from 0, column 4 is "Diff", so "Diff", "Surprise" and "Result" are coloured while the
// two EPS figures keep the default.
constexpr int FIRST_COLOURED = 4;

QString text_or_dash(const QString& text) { return text.isEmpty() ? MISSING_TEXT : text; }

}  // namespace

// ---------------------------------------------------------------------------------------------

ErnModel::ErnModel(QObject* parent) : QAbstractTableModel(parent) {}

void ErnModel::set_quarters(const QList<EarningsQuarter>& quarters)
{
    beginResetModel();
    rows_.clear();
    // Walked backwards, so the last quarter of the answer becomes row 0: Q1, Q2, Q3 are shown as
    // Q3, Q2, Q1.
    for (auto it = quarters.crbegin(); it != quarters.crend(); ++it) {
        const EarningsQuarter& q = *it;
        // The result is stored twice: as text for its cell, with a dash when there is none, and as
        // an optional for the colour and result_at(), so that neither has to interpret the dash.
        rows_.push_back({{text_or_dash(q.period_end), text_or_dash(q.report_date), fmt_number(q.eps_actual, 2),
                          fmt_number(q.eps_estimate, 2), fmt_signed(q.eps_difference, 2),
                          fmt_signed_pct_direct(q.surprise_pct, 1), classify(q).value_or(MISSING_TEXT)},
                         classify(q)});
    }
    endResetModel();
}

std::optional<QString> ErnModel::result_at(int row) const
{
    // A row out of range and a quarter without a result both answer none, so a caller cannot tell
    // them apart from this alone.
    if (row < 0 || row >= rows_.size()) return std::nullopt;
    return rows_[row].result;
}

int ErnModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int ErnModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(COLUMNS().size()); }

QVariant ErnModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMNS().size()) return {};
    if (role == Qt::DisplayRole) return COLUMNS()[section];
    if (role == Qt::TextAlignmentRole)
        return section >= FIRST_FIGURE ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant ErnModel::data(const QModelIndex& index, int role) const
{
    // Checking the column against COLUMNS() also covers the cells, since each row is filled with
    // one text per title.
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= COLUMNS().size()) return {};
    const Row& row = rows_[index.row()];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: return row.cells[column];
    case Qt::TextAlignmentRole:
        return column >= FIRST_FIGURE ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // An empty value leaves the view's default text colour in place, both for the plain
        // columns and for a quarter that could not be classified.
        if (column < FIRST_COLOURED || !row.result) return {};
        if (*row.result == QLatin1String("BEAT")) return QColor(UP_GREEN);
        if (*row.result == QLatin1String("MISS")) return QColor(DOWN_RED);
        // Any result other than "BEAT" or "MISS" lands here and takes the dim amber.
        return QColor(AMBER_DIM);
    default: return {};
    }
}

// ---------------------------------------------------------------------------------------------

ErnPanel::ErnPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QString::fromLatin1(FUNCTION));
    title_ = title;
    status_ = end_toolbar(outer, toolbar);

    header_ = new ElidedLabel;
    set_tone(header_, TONE_TEXT);
    outer->addWidget(header_);

    model_ = new ErnModel(this);
    table_ = make_table_view(model_, {.export_panel = this});
    outer->addWidget(table_, 1, Qt::AlignLeft);
}

QLabel* ErnPanel::status_label() const { return status_; }

QAbstractItemModel* ErnPanel::main_model() const { return model_; }

void ErnPanel::refresh()
{
    // The id is tested as well as the security because it is dereferenced for the request path
    // below.
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("ERN needs a symbol"), true);
        return;
    }
    title_->setText(security_->symbol().trimmed() + QStringLiteral(" ERN"));
    // Needs the new title in place, as the hint is computed from the current text.
    title_->setMinimumWidth(title_->sizeHint().width());
    show_status(QStringLiteral("loading\u2026"));
    api().get(*this, QStringLiteral("/v1/securities/%1/earnings").arg(*security_->id()),
              [this](const Json& a) { on_earnings(a); }, [this](const ApiError& e) { on_api_error(e); });
}

void ErnPanel::on_earnings(const Json& answer)
{
    const EarningsPayload p = read_earnings(answer);
    // Quarters none of which names its period: members of the wrong types, not a history.
    if (!p.quarters.isEmpty() && std::all_of(p.quarters.begin(), p.quarters.end(),
                                             [](const EarningsQuarter& q) { return q.period_end.isEmpty(); })) {
        // Rejected only when no quarter names its period; if some do, the rest stay in the table
        // with a dash for theirs. An empty list is let through explicitly, because all_of would be
        // true for it.
        show_status(QStringLiteral("malformed earnings history"), true);
        return;
    }
    model_->set_quarters(p.quarters);
    header_->setText(header_line(p));
    // By now an empty answer has already emptied the table, so no quarters of the previous
    // security remain under this message.
    if (p.quarters.isEmpty())
        show_status(QStringLiteral("no earnings history"), true);
    else
        show_status(QStringLiteral("%1 quarters \u00b7 EPS in %2").arg(p.quarters.size()).arg(text_or_dash(p.currency)));
}

}  // namespace functions::estimates
