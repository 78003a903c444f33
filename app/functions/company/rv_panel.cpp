/*
 * Requests the peers of a security and shows them as a table, the subject in row 0 and one column
 * per metric after ticker and name. refresh() sends the request; on_answer() checks the shape,
 * reads the answer, refills RvModel, refits the columns and only then stores the set in peers_, so
 * a misshapen answer leaves both the board and peers_ as they were. Column widths are worked out
 * by hand in fit_columns(), after each answer and each resize of the viewport.
 */
#include "functions/company/rv_panel.h"

#include <QColor>
#include <QEvent>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/api_client.h"
#include "core/palette.h"
#include "core/formatters.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"

namespace functions::company {
namespace {

const QString SEP = QStringLiteral(" \u00b7 ");

// Both payload types become the same RvRow, so the model needs no special type for the subject,
// only its position.
RvRow row_of(const PeerSubject& s) { return {s.ticker, s.exchange, s.name, s.values}; }
RvRow row_of(const Peer& p) { return {p.ticker, p.exchange, p.name, p.values}; }

}  // namespace

// ---------------------------------------------------------------------------------------

const QStringList& RvModel::FIXED_COLUMNS()
{
    static const QStringList columns = {QStringLiteral("Ticker"), QStringLiteral("Name")};
    return columns;
}

// The model is reset rather than given row inserts because a new metric list also changes the
// number of columns. The subject is pushed first unconditionally; data() recognises it by row 0
// alone, so this order must hold.
void RvModel::set_rows(const QStringList& metrics, const RvRow& subject, const QList<RvRow>& peers)
{
    beginResetModel();
    metrics_ = metrics;
    rows_.clear();
    rows_.push_back(subject);
    rows_ += peers;
    endResetModel();
}

// A valid parent means a cell, and cells of a flat table have no children; columnCount() follows
// the same rule.
int RvModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int RvModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FIXED_COLUMNS().size() + metrics_.size());
}

QVariant RvModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return {};
    const int fixed = int(FIXED_COLUMNS().size());
    if (role == Qt::DisplayRole) {
        // Sections 0 and 1 are fixed, so section 2 maps to metrics_[0] and section 4 to
        // metrics_[2].
        if (section < fixed) return FIXED_COLUMNS().value(section);
        return metric_header(metrics_.value(section - fixed));
    }
    if (role == Qt::TextAlignmentRole)
        return int((section < fixed ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    return {};
}

QVariant RvModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const RvRow& row = rows_[index.row()];
    const int fixed = int(FIXED_COLUMNS().size());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (column == 0) return row.ticker + QLatin1Char(':') + row.exchange;
        if (column == 1) return row.name;
        // The value is looked up by metric name and not by position, so a row's map may hold its
        // metrics in any order. Column 3, for instance, reads the name in metrics_[1] and then
        // that key of the row.
        return rv_metric_text(metrics_.value(column - fixed), row.values.value(metrics_.value(column - fixed)));
    case Qt::TextAlignmentRole:
        return int((column < fixed ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // The subject stands out; peers keep the view's own colours.
        if (index.row() == 0) return QColor(AMBER);
        return {};
    case Qt::FontRole:
        if (index.row() == 0) {
            // Only the weight is set, so Qt's standard delegate takes family and size from the
            // view's own font.
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------

RvPanel::RvPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, QString::fromLatin1(FUNCTION));
    title_ = frame.title;
    model_ = new RvModel(this);
    model_->setObjectName(QStringLiteral("model"));
    // Every column as wide as its contents and Name taking what is left; a dock too narrow
    // for the metrics scrolls the board sideways.
    view_ = make_table_view(model_, {.size_mode = QStringLiteral("stretch"), .export_panel = this});
    // Fixed mode keeps Qt and the user from changing the widths, while resizeSection() in
    // fit_columns() still works. The last section must not stretch, since Name is the column that
    // takes the spare room.
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->horizontalHeader()->setStretchLastSection(false);
    view_->setAlternatingRowColors(true);
    // The filter sits on the viewport because its width is what fit_columns() measures. It is
    // installed after view_ and model_ are set, as the filter uses both.
    view_->viewport()->installEventFilter(this);
    view_->setObjectName(QStringLiteral("rvBoard"));
    frame.add_board(view_, 1);
    status_ = end_panel(frame);
}

QLabel* RvPanel::status_label() const { return status_; }

bool RvPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The event is passed on afterwards, so the resize still reaches its normal handling.
    if (watched == view_->viewport() && event->type() == QEvent::Resize) fit_columns();
    return Panel::eventFilter(watched, event);
}

void RvPanel::fit_columns()
{
    // Every column at its content width; Name also takes what the view has left over, so a
    // wide dock shows no empty strip and a narrow one scrolls the metrics sideways.
    QHeaderView* header = view_->horizontalHeader();
    // Qt declares sizeHintForColumn() public in QAbstractItemView but protected in QTableView,
    // hence the pointer to the base class.
    const QAbstractItemView* cells = view_;
    int others = 0;
    for (int c = 0; c < model_->columnCount(); ++c) {
        const int width = std::max(cells->sizeHintForColumn(c), header->sectionSizeHint(c));
        if (c != 1) {
            header->resizeSection(c, width);
            others += width;
        }
    }
    if (model_->columnCount() > 1) {
        // With 600 pixels of other columns and a Name hint of 180, a 900-pixel viewport gives Name
        // 300; a 700-pixel one leaves only 100, so Name stays at 180 and the board scrolls.
        const int name = std::max(cells->sizeHintForColumn(1), header->sectionSizeHint(1));
        header->resizeSection(1, std::max(name, view_->viewport()->width() - others));
    }
}

QAbstractItemModel* RvPanel::main_model() const { return model_; }

void RvPanel::refresh()
{
    // Without a security the shell's symbol prompt asks for one; nothing is requested.
    if (!security_ || !security_->id()) return;
    title_->setText(QStringLiteral("RV %1").arg(security_->symbol().trimmed()));
    // Pins the label to its full text, so the layout cannot squeeze the symbol out of sight.
    title_->setMinimumWidth(title_->sizeHint().width());
    show_status(QStringLiteral("loading\u2026"));
    api().get(*this, QStringLiteral("/v1/securities/%1/peers").arg(*security_->id()),
              [this](const Json& a) { on_answer(a); }, [this](const ApiError& e) { on_api_error(e); });
}

void RvPanel::on_answer(const Json& answer)
{
    // A misshapen answer is a failure: the previous board stays.
    if (!peers_readable(answer)) {
        show_status(QStringLiteral("malformed answer"), true);
        return;
    }
    PeerSet set = read_peers(answer);
    QList<RvRow> rows;
    for (const Peer& p : set.peers) rows.push_back(row_of(p));
    model_->set_rows(set.metrics, row_of(set.security), rows);
    // Must follow set_rows(), because the widths come from the new contents and the number of
    // columns may have changed.
    fit_columns();
    const QString label = set.scope_label().trimmed();
    // Scope and label go into one arg() call, which fills both places in a single pass, so a
    // percent sign inside the scope is not taken for a placeholder.
    show_status(QStringLiteral("%1 peers by %2 (%3)").arg(set.peers.size()).arg(set.scope, label.isEmpty() ? MISSING_TEXT : label) +
                SEP + QStringLiteral("values USD"));
    peers_ = std::move(set);
}

}  // namespace functions::company
