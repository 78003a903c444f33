/*
 * Loads the end-of-day bars of a security and lists them with their daily change. refresh() builds
 * the request from the two toolbar boxes, on_eod() checks the answer, hp_rows() turns the bars
 * into rows and HpModel serves those rows to the view. The model holds the only copy of the rows
 * and is replaced as a whole with each accepted answer, so formatting and colours are worked out
 * when the view asks for a cell.
 */
#include "functions/charting/hp_panel.h"

#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/charting/chart_controls.h"
#include "core/wire.h"
#include "payloads/eod_bar_reading.h"
#include "core/palette.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"

namespace functions::charting {
namespace {

// The values are column positions and have to keep the order of HpModel::COLUMNS(): data()
// switches on them while headerData() indexes the list of names.
enum Column { DATE, OPEN, HIGH, LOW, CLOSE, CHANGE, VOLUME };


// The box is created without a parent; it gets one when it is placed in the toolbar's layout.
QComboBox* choice_box(const QStringList& items, const QString& current)
{
    auto* box = new QComboBox;
    box->addItems(items);
    box->setCurrentText(current);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box->setMinimumContentsLength(5);  // never narrower than "split" or "MAX" under the padding
    return box;
}

}  // namespace

// Bars have to come oldest first, since each change looks back at the bar before. Closes of 100,
// 110 and 99 give no change, +10 and -10, and the rows come out as -10, +10 and none.
QList<HpRow> hp_rows(const std::vector<EodBar>& bars)
{
    QList<HpRow> rows;
    rows.reserve(qsizetype(bars.size()));
    std::optional<double> previous;
    bool first = true;
    for (const EodBar& b : bars) {
        HpRow r{b.date, b.open, b.high, b.low, b.close, std::nullopt, b.volume};
        if (!first && b.close && previous && *previous != 0.0) r.change_pct = (*b.close / *previous - 1.0) * 100.0;
        // A missing close is remembered as missing. Closes of 100, none and 105 therefore give no
        // change for the last bar, where keeping the 100 would show a two-day move as a one-day
        // one.
        previous = b.close;
        first = false;
        rows.push_back(std::move(r));
    }
    // Reversed only after the loop, because the changes need ascending order.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

const QStringList& HpModel::COLUMNS()
{
    static const QStringList columns = {QStringLiteral("Date"),  QStringLiteral("Open"),  QStringLiteral("High"),
                                        QStringLiteral("Low"),   QStringLiteral("Close"), QStringLiteral("Chg%"),
                                        QStringLiteral("Volume")};
    return columns;
}

void HpModel::set_rows(QList<HpRow> rows)
{
    // The reset pair tells attached views to drop their indexes and read everything again, which
    // the change of row count requires.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// A valid parent means a cell, and cells of a flat table have no children, so the answer there is
// 0.
int HpModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int HpModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(COLUMNS().size()); }

QVariant HpModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const HpRow& r = rows_.at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case DATE: return r.date;
        case OPEN: return fmt_price(r.open);
        case HIGH: return fmt_price(r.high);
        case LOW: return fmt_price(r.low);
        case CLOSE: return fmt_price(r.close);
        case CHANGE: return fmt_signed_pct_direct(r.change_pct, 2);
        case VOLUME: return fmt_int(r.volume);
        default: return {};
        }
    case Qt::TextAlignmentRole:
        if (column == DATE) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    case Qt::ForegroundRole:
        // An unchanged close counts as up and is green. A missing change gets no colour of its own
        // and keeps the view's default.
        if (column == CHANGE && r.change_pct) return QColor(*r.change_pct >= 0 ? UP_GREEN : DOWN_RED);
        return {};
    default: return {};
    }
}

QVariant HpModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMNS().size()) return {};
    if (role == Qt::DisplayRole) return COLUMNS().at(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment((section == DATE ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter));
    return {};
}

const QList<std::pair<QString, std::optional<int>>>& HpPanel::RANGES()
{
    // The day counts are rounded up to whole days, so 1Y reaches back 366 days. An unset count
    // means that no start day is sent.
    static const QList<std::pair<QString, std::optional<int>>> ranges = {
        {QStringLiteral("3M"), 92}, {QStringLiteral("6M"), 183},  {QStringLiteral("1Y"), 366},
        {QStringLiteral("5Y"), 1827}, {QStringLiteral("MAX"), std::nullopt}};
    return ranges;
}

std::optional<QString> HpPanel::from_day(const QString& range, const QDate& today)
{
    for (const auto& [label, days] : RANGES())
        if (label == range) return days ? std::optional<QString>(today.addDays(-*days).toString(Qt::ISODate)) : std::nullopt;
    // A label that is not in RANGES() is treated like 1Y. It must not return none, because
    // refresh() takes that as a request for the whole history.
    return today.addDays(-366).toString(Qt::ISODate);
}

HpPanel::HpPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, MNEMONIC());
    title_ = frame.title;

    QStringList ranges;
    for (const auto& r : RANGES()) ranges << r.first;
    // Both boxes get their starting choice before the signals are connected below, so building the
    // panel starts no load.
    range_box_ = choice_box(ranges, QStringLiteral("1Y"));
    range_box_->setObjectName(QStringLiteral("range_box"));
    adj_box_ = choice_box({QStringLiteral("split"), QStringLiteral("total"), QStringLiteral("raw")}, QStringLiteral("split"));
    adj_box_->setObjectName(QStringLiteral("adjustment_box"));
    frame.toolbar->addWidget(toolbar_caption(QStringLiteral("range")));
    frame.toolbar->addWidget(range_box_);
    frame.toolbar->addSpacing(8);
    frame.toolbar->addWidget(toolbar_caption(QStringLiteral("adj")));
    frame.toolbar->addWidget(adj_box_);

    model_ = new HpModel(this);
    model_->setObjectName(QStringLiteral("model"));
    table_ = make_table_view(model_, {.size_mode = QStringLiteral("stretch"), .export_panel = this});
    table_->setObjectName(QStringLiteral("table"));
    table_->setAlternatingRowColors(true);
    // Rows stay in the order hp_rows() gave them, newest first.
    table_->setSortingEnabled(false);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    frame.add_board(table_, 1);
    status_ = end_panel(frame);

    connect(range_box_, &QComboBox::currentTextChanged, this, [this] { reload(); });
    connect(adj_box_, &QComboBox::currentTextChanged, this, [this] { reload(); });
}

QLabel* HpPanel::status_label() const { return status_; }

void HpPanel::refresh()
{
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("HP needs a symbol"), true);
        return;
    }
    title_->setText(QStringLiteral("%1 HP").arg(security_->symbol().trimmed()));
    title_->setMinimumWidth(title_->sizeHint().width());
    show_status(QStringLiteral("loading…"));

    QueryParams params{{QStringLiteral("adjusted"), adj_box_->currentText()}};
    // For MAX the parameter is left out altogether instead of being sent empty.
    if (const auto from = from_day(range_box_->currentText(), app_clock::today()))
        params.push_back({QStringLiteral("from"), *from});
    // The table is not cleared here, so the previous rows stay visible while the request runs and
    // also if it fails.
    api().get(*this, QStringLiteral("/v1/securities/%1/eod").arg(*security_->id()), params,
              [this](const Json& a) { on_eod(a); }, [this](const ApiError& e) { on_api_error(e); });
}

void HpPanel::on_eod(const Json& answer)
{
    // A bar that is no object or carries no day text is no bar of this answer's kind: the answer
    // is refused whole and the table keeps what it showed.
    if (const auto refused = malformed_bars(answer)) {
        show_status(*refused, true);
        return;
    }
    const Json& served = wire::list(answer, "bars");
    const std::vector<EodBar> bars = eod_bars(served);
    // The rows are set before the check for an empty list, so a valid answer without bars clears
    // the table, unlike a refused one.
    model_->set_rows(hp_rows(bars));
    if (bars.empty()) {
        show_status(QStringLiteral("no price history"), true);
        return;
    }
    // Currency and adjustment come from the answer and not from the toolbar, so the text describes
    // the rows shown. The two texts go into one arg() call, which fills both places at once and
    // does not search the first text for further place markers.
    show_status(QStringLiteral("%1 rows · %2 · %3-adjusted")
                    .arg(bars.size())
                    .arg(wire::text_or_empty(answer, "currency"),
                         wire::text_or_empty(answer, "adjusted")));
}

}  // namespace functions::charting
