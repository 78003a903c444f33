/*
 * Shows an index's returns by sector over four time windows. GrrPanel::refresh sends one request
 * per window, and on_answer collects the answers in answers_ until there is one for each.
 * group_returns then merges them into one row per sector, and GrrModel serves those rows to the
 * table with tinted return cells. The 1d answer has a special role: it supplies the member counts,
 * the sort order and the status line. A double-click hands the same security on as an MRR command.
 */
#include "functions/markets/grr_panel.h"

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "core/api_client.h"
#include "shell/command/command.h"
#include "functions/markets/heat_tint.h"
#include "functions/markets/market_wire.h"
#include "core/palette.h"
#include "core/formatters.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"

namespace functions::markets {
namespace {

const QString K_1D = QStringLiteral("1d");
// Columns 0 and 1 hold the sector and the member counts; window i of GrrPanel::WINDOWS() sits in
// column 2 + i, so YTD, window 3, is column 5. A new window therefore needs a change to WINDOWS(),
// COLUMN_COUNT and the header titles together.
constexpr int FIRST_WINDOW_COLUMN = 2;
constexpr int COLUMN_COUNT = 6;

std::optional<double> window_return(const GrrSectorRow& row, const QString& window)
{
    const auto it = row.returns.constFind(window);
    return it == row.returns.constEnd() ? std::nullopt : std::optional<double>(*it);
}

}  // namespace

QList<GrrSectorRow> group_returns(const GrrAnswers& payloads)
{
    QList<GrrSectorRow> rows;
    // Finds the sector's row or appends one. The reference points into the list, so it must not be
    // kept across another call, whose append may move the rows.
    const auto row_of = [&rows](const QString& sector) -> GrrSectorRow& {
        for (GrrSectorRow& r : rows)
            if (r.sector == sector) return r;
        GrrSectorRow row;
        row.sector = sector;
        rows.push_back(row);
        return rows.back();
    };
    const auto sector_of = [](const IndexMemberRow& m) { return m.sector.isEmpty() ? GRR_NO_SECTOR : m.sector; };

    // Every member of the 1d answer is counted, with or without a return. A sector that appears
    // only in other windows keeps its default count.
    for (const auto& [window, answer] : payloads)
        if (window == K_1D)
            for (const IndexMemberRow& m : answer.returns) ++row_of(sector_of(m)).members;

    for (const auto& [window, answer] : payloads) {
        struct Bucket {
            QString sector;
            QList<std::pair<double, std::optional<double>>> members;  // return, cap
        };
        QList<Bucket> buckets;
        for (const IndexMemberRow& m : answer.returns) {
            // A member without a change takes no part in the window's average, though the count
            // above still includes it.
            if (!m.change_pct) continue;
            const QString sector = sector_of(m);
            auto it = std::find_if(buckets.begin(), buckets.end(), [&](const Bucket& b) { return b.sector == sector; });
            if (it == buckets.end()) {
                buckets.push_back({sector, {}});
                // Appending may reallocate the list, so the iterator is taken again.
                it = buckets.end() - 1;
            }
            it->members.push_back({*m.change_pct, m.market_cap_usd});
        }
        for (const Bucket& b : buckets) {
            GrrSectorRow& row = row_of(b.sector);
            double weighted_sum = 0, caps = 0, plain = 0;
            int capped = 0;
            for (const auto& [ret, cap] : b.members) {
                plain += ret;
                // A zero cap is treated like a missing one: the member counts towards the plain
                // mean only.
                if (cap && *cap != 0) {
                    weighted_sum += ret * *cap;
                    caps += *cap;
                    ++capped;
                }
            }
            // Caps decide as soon as one member has one, and members without are then left out.
            // Returns 2, -1 and 5 with caps 300, 100 and none give (600 - 100) / 400 = 1.25; with
            // no caps at all the plain mean is 6 / 3 = 2. A bucket is created only together with a
            // member, so its size is never zero.
            const double value = capped ? weighted_sum / caps : plain / double(b.members.size());
            // A non-finite result is left out, so the cell reads as missing and the sort below
            // never compares a NaN.
            if (std::isfinite(value)) row.returns.insert(window, value);
            // The number of members behind the 1d figure: 2 in the capped example above, 3 in the
            // plain one.
            if (window == K_1D) row.weighted = capped ? capped : int(b.members.size());
        }
    }

    // Best 1d return first, sectors without one last. Ties keep the order in which the sectors
    // were first met.
    std::stable_sort(rows.begin(), rows.end(), [](const GrrSectorRow& a, const GrrSectorRow& b) {
        const auto ra = window_return(a, K_1D), rb = window_return(b, K_1D);
        if (ra && rb) return *ra > *rb;
        return ra.has_value() && !rb.has_value();
    });
    return rows;
}

// ---------------------------------------------------------------------------------------

void GrrModel::set_rows(QList<GrrSectorRow> rows)
{
    // The rows may change only between the two reset calls, which tell attached views to drop
    // their old indexes.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// The table is flat, so a valid parent, meaning a cell, has no children.
int GrrModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int GrrModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QVariant GrrModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QStringList titles = {QStringLiteral("Sector"), QStringLiteral("Members"), QStringLiteral("1D"),
                                       QStringLiteral("1W"),     QStringLiteral("1M"),      QStringLiteral("YTD")};
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT) return {};
    if (role == Qt::DisplayRole) return titles.at(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(section == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant GrrModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= COLUMN_COUNT) return {};
    const GrrSectorRow& row = rows_.at(index.row());
    const int c = index.column();
    // The bounds check above keeps this lookup inside the window list; the two leading columns
    // carry no return.
    const std::optional<double> value =
        c >= FIRST_WINDOW_COLUMN ? window_return(row, GrrPanel::WINDOWS().at(c - FIRST_WINDOW_COLUMN)) : std::nullopt;
    switch (role) {
    case Qt::DisplayRole:
        if (c == 0) return row.sector;
        // Members behind the 1d figure over all members of the sector, such as 2/3.
        if (c == 1) return QStringLiteral("%1/%2").arg(row.weighted).arg(row.members);
        return value ? fmt_signed_pct_direct(*value) : MISSING_TEXT;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        if (c >= FIRST_WINDOW_COLUMN) return cell_color(value);
        return {};
    case Qt::ForegroundRole:
        if (c >= FIRST_WINDOW_COLUMN) return QColor(value ? WHITE : AMBER_DIM);
        return {};
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------

const QStringList& GrrPanel::WINDOWS()
{
    // These strings are at once the query values, the keys of GrrSectorRow::returns and the column
    // order, and their number tells on_answer when a load is complete.
    static const QStringList windows = {QStringLiteral("1d"), QStringLiteral("1w"), QStringLiteral("1m"), QStringLiteral("ytd")};
    return windows;
}

const QString GrrPanel::HINT = QStringLiteral(
    "cap-weighted by the nightly USD market-cap snapshot · double-click a row for the full member ranking (MRR)");

GrrPanel::GrrPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QStringLiteral("GRR — Sector Returns"));
    title_ = title;
    title_->setObjectName(QStringLiteral("title_label"));
    auto* reload_button = ::reload_button(this);
    toolbar->addWidget(reload_button);
    status_ = end_toolbar(outer, toolbar);

    model_ = new GrrModel(this);
    model_->setObjectName(QStringLiteral("board_model"));
    view_ = make_table_view(model_, {.export_panel = this});
    view_->setObjectName(QStringLiteral("board_view"));
    view_->setAlternatingRowColors(false);
    outer->addWidget(view_, 1, Qt::AlignLeft);
    auto* hint = new QLabel(HINT);
    hint->setObjectName(QStringLiteral("grrHint"));
    hint->setWordWrap(true);
    outer->addWidget(hint);
    // The clicked row is not passed on: every row opens the ranking of the whole index.
    connect(view_, &QAbstractItemView::doubleClicked, this, [this] { open_ranking(); });
}

QLabel* GrrPanel::status_label() const { return status_; }

void GrrPanel::refresh()
{
    // Without a security that has an id nothing is requested, and the title, table and status stay
    // as they were.
    if (!security() || !security()->id()) return;
    title_->setText(QStringLiteral("GRR — %1").arg(security()->name()));
    // Cleared before sending, because on_answer takes the number of stored answers as its sign of
    // completion.
    answers_.clear();
    show_status(QStringLiteral("loading…"));
    for (const QString& window : WINDOWS())
        api().get(
            *this, QStringLiteral("/v1/indices/%1/returns").arg(*security()->id()), {{QStringLiteral("window"), window}},
            [this, window](const Json& a) { on_answer(window, a); }, [this](const ApiError& e) { on_api_error(e); });
}

void GrrPanel::on_answer(const QString& window, const Json& answer)
{
    // An answer whose members all arrived mistyped is a failed read, not an empty index.
    if (!answer.is_object() || !rows_keyed(answer, "returns", "ticker"))
        return show_status(QStringLiteral("malformed member returns"), true);
    answers_.push_back({window, read_index_member_returns(answer)});
    // The first three answers are only stored; the fourth triggers the grouping, whichever window
    // it belongs to.
    if (answers_.size() < WINDOWS().size()) return;
    const QList<GrrSectorRow> rows = group_returns(answers_);
    // The model is filled before the check for emptiness, so an index without members also clears
    // the rows of the previous load.
    model_->set_rows(rows);
    if (rows.isEmpty()) return show_status(QStringLiteral("no membership data for this index"));
    IndexMemberReturns day;
    // Answers are stored in order of arrival, so the 1d one has to be searched for by name.
    for (const auto& [w, a] : answers_)
        if (w == K_1D) day = a;
    show_status(QStringLiteral("%1 sectors · %2/%3 members with data · EOD %4")
                    .arg(rows.size())
                    .arg(day.with_data.value_or(0))
                    .arg(day.members.value_or(0))
                    .arg(day.end.isEmpty() ? MISSING_TEXT : day.end));
}

void GrrPanel::open_ranking()
{
    if (!security() || security()->symbol().isEmpty()) return;
    // The same security as command text; nothing when it would not read back as one.
    if (const auto command = format_command(security(), QStringLiteral("MRR"))) emit command_requested(*command);
}

}  // namespace functions::markets
