/*
 * Shows a security's consensus estimates as a table with fields as rows and horizons as columns.
 * EE_ROWS fixes the order, label and format of the rows, and set_horizons() turns the values into
 * finished texts once, so data() merely looks them up. The panel's refresh() sends the request,
 * and on_estimates() checks the answer before it fills the model and the analyst line. A rejected
 * answer leaves the previous table in place.
 */
#include "functions/estimates/ee_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "core/api_client.h"
#include "functions/estimates/analyst_strip.h"
#include "widgets/elided_label.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"

namespace functions::estimates {
namespace {

// Chooses the format in cell(): two decimals, a whole number, or an abbreviated figure.
enum class Kind { Eps, Int, Abbrev };

struct EeRow {
    const char* key;
    const char* label;
    Kind kind;
};

// The order here is the order on screen. Each key is looked up in the horizons by name, so a key
// that no horizon holds simply yields no row.
constexpr EeRow EE_ROWS[] = {
    {"eps_avg", "EPS avg", Kind::Eps},
    {"eps_low", "EPS low", Kind::Eps},
    {"eps_high", "EPS high", Kind::Eps},
    {"eps_year_ago", "EPS year-ago", Kind::Eps},
    {"eps_analysts", "# analysts (EPS)", Kind::Int},
    {"revenue_avg", "Revenue avg", Kind::Abbrev},
    {"revenue_low", "Revenue low", Kind::Abbrev},
    {"revenue_high", "Revenue high", Kind::Abbrev},
    {"revenue_analysts", "# analysts (rev)", Kind::Int},
    {"eps_trend_30d", "EPS est 30d ago", Kind::Eps},
    {"eps_rev_up_30d", "Revisions up 30d", Kind::Int},
    {"eps_rev_down_30d", "Revisions down 30d", Kind::Int},
};

QString cell(Kind kind, std::optional<double> v)
{
    switch (kind) {
    case Kind::Eps: return fmt_number(v, 2);
    // Truncated before formatting so that a fractional count is cut, not rounded: 12.7 shows as
    // 12. The value is tested first because an empty optional must not be dereferenced.
    case Kind::Int: return v ? fmt_number(std::trunc(*v), 0, false) : MISSING_TEXT;
    case Kind::Abbrev: return fmt_abbrev(v);
    }
    return MISSING_TEXT;
}

}  // namespace

EeModel::EeModel(QObject* parent) : QAbstractTableModel(parent) {}

void EeModel::set_horizons(const QList<std::pair<QString, EstimateHorizon>>& horizons)
{
    // Rows and columns can both change in number, so the whole rebuild sits inside one model
    // reset; views must not read the lists while they disagree.
    beginResetModel();
    // The empty header stands over the label column, which shifts the horizons by one: horizon 0
    // is section 1.
    headers_ = {QString()};
    for (const auto& [code, h] : horizons) headers_ << code + QLatin1Char('\n') + h.period_end;
    keys_.clear();
    cells_.clear();
    for (const EeRow& row : EE_ROWS) {
        const QString key = QString::fromLatin1(row.key);
        // A field is kept as soon as one horizon holds it. The others still get a text, so with
        // two horizons each kept row has three entries, as many as headers_.
        bool held = false;
        for (const auto& entry : horizons) held = held || entry.second.has(key);
        if (!held) continue;
        QStringList texts{QString::fromLatin1(row.label)};
        for (const auto& entry : horizons) texts << cell(row.kind, entry.second.value(key));
        // Added only once the row is known to stay, so keys_[i] names the field shown in
        // cells_[i].
        keys_ << key;
        cells_ << texts;
    }
    endResetModel();
}

// A flat table has no children, so a valid parent must answer 0.
int EeModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(cells_.size()); }

int EeModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(headers_.size()); }

QVariant EeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= headers_.size()) return {};
    if (role == Qt::DisplayRole) return headers_[section];
    if (role == Qt::TextAlignmentRole)
        return section > 0 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant EeModel::data(const QModelIndex& index, int role) const
{
    // The bounds are checked against the current lists, so an index that outlived a reset to a
    // smaller table yields an empty value.
    if (!index.isValid() || index.row() >= cells_.size() || index.column() >= headers_.size()) return {};
    if (role == Qt::DisplayRole) return cells_[index.row()].value(index.column());
    if (role == Qt::TextAlignmentRole)
        return index.column() > 0 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

// ---------------------------------------------------------------------------------------------

EePanel::EePanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QString::fromLatin1(FUNCTION));
    title_ = title;
    status_ = end_toolbar(outer, toolbar);

    analyst_ = new ElidedLabel;
    set_tone(analyst_, TONE_TEXT);
    outer->addWidget(analyst_);

    // Parented to the panel, which therefore deletes it.
    model_ = new EeModel(this);
    table_ = make_table_view(model_, {.export_panel = this});
    outer->addWidget(table_, 1, Qt::AlignLeft);
}

QLabel* EePanel::status_label() const { return status_; }

QAbstractItemModel* EePanel::main_model() const { return model_; }

void EePanel::refresh()
{
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("EE needs a symbol"), true);
        return;
    }
    title_->setText(security_->symbol().trimmed() + QStringLiteral(" EE"));
    // Measured after the new title is set; before that the hint would belong to the old text.
    title_->setMinimumWidth(title_->sizeHint().width());
    show_status(QStringLiteral("loading\u2026"));
    api().get(*this, QStringLiteral("/v1/securities/%1/estimates").arg(*security_->id()),
              [this](const Json& a) { on_estimates(a); }, [this](const ApiError& e) { on_api_error(e); });
}

void EePanel::on_estimates(const Json& answer)
{
    const EstimatesPayload p = read_estimates(answer);
    // Horizons none of which names its period: members of the wrong types, not a consensus.
    const bool unreadable = !p.horizons.isEmpty() && std::all_of(p.horizons.begin(), p.horizons.end(), [](const auto& h) {
        return h.second.period_end.isEmpty();
    });
    // A single named period lets the answer through. The emptiness test above matters because
    // all_of is true for no elements, and an answer without horizons should reach the coverage
    // message below. Leaving here keeps the table and analyst line untouched.
    if (unreadable) {
        show_status(QStringLiteral("malformed estimates"), true);
        return;
    }
    model_->set_horizons(p.horizons);
    analyst_->setText(analyst_strip(p.analyst));
    // The number reported is the payload's own horizon_entries, not the count of columns in the
    // table.
    if (p.horizon_entries == 0)
        show_status(QStringLiteral("no estimate coverage"), true);
    else
        show_status(QStringLiteral("%1 horizons").arg(p.horizon_entries));
}

}  // namespace functions::estimates
