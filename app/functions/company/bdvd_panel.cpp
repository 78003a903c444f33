/*
 * Projects a dividend forward from five editable fields and shows one row per year. refresh()
 * sends two independent requests, for the dividend history and for recent closes, whose answers
 * may land in either order. Their handlers write into the fields and then call recompute(), as
 * does an edit by the user, so that method alone turns fields into rows. The cadence, the assumed
 * flag, the currency and the load error carry what the prefills found over to its status text.
 */
#include "functions/company/bdvd_panel.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/company/calc_fields.h"
#include "functions/company/dividends_payload.h"
#include "widgets/field_grid.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::company {
namespace {

const QString TITLE = QStringLiteral("BDVD — Dividend Projection");
const QString SEP = QStringLiteral(" · ");
const QString HINT = QStringLiteral(
    "Compounds the entered DPS at the entered growth — a projection of your assumption, not a valuation and not a "
    "forecast. Implied yield divides each projected DPS by today's entered price. Prefills come from stored history; "
    "every field is yours to edit.");
constexpr int FIELD_WIDTH = 130;
constexpr int FIELDS_PER_ROW = 3;

// Four decimals, then without trailing zeros and a trailing point: 2.5000 gives 2.5, 3.0000
// gives 3.
QString trimmed_decimals(double v)
{
    // Printing with fixed decimals guarantees a point, where the removal of zeros stops: 100
    // becomes "100.0000", then "100.", then "100", keeping its own zeros.
    QString text = QString::number(v, 'f', 4);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    // A tiny negative such as -0.00001 rounds to "-0.0000" and would otherwise show as "-0".
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// BdvdModel

const QStringList& BdvdModel::COLUMNS()
{
    static const QStringList columns = {QStringLiteral("Year"), QStringLiteral("DPS"), QStringLiteral("Per payment"),
                                        QStringLiteral("Impl. yield"), QStringLiteral("Cum. / 100 sh")};
    return columns;
}

BdvdModel::BdvdModel(QObject* parent) : QAbstractTableModel(parent) {}

// Formats every cell once, so data() only looks strings up. The cells must stay in the order of
// COLUMNS(), and the reset calls must enclose the change so that views drop their old indexes.
void BdvdModel::set_rows(const std::vector<dividends::ProjectionRow>& rows)
{
    beginResetModel();
    rows_.clear();
    for (const dividends::ProjectionRow& r : rows)
        rows_.push_back({QStringLiteral("+%1y").arg(r.year), fmt_price(r.dps), fmt_price(r.per_payment),
                         fmt_pct(r.yield, 1), fmt_price(r.cumulative_per_100)});
    endResetModel();
}

// The table is flat: a valid parent is a cell, and cells have no children.
int BdvdModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int BdvdModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(COLUMNS().size()); }

QVariant BdvdModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMNS().size()) return {};
    if (role == Qt::DisplayRole) return COLUMNS()[section];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment((section > 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    return {};
}

QVariant BdvdModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= COLUMNS().size()) return {};
    if (role == Qt::DisplayRole) return rows_[index.row()][index.column()];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(
            Qt::Alignment((index.column() > 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    return {};
}

// ---------------------------------------------------------------------------------------
// BdvdPanel

BdvdPanel::BdvdPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, TITLE);
    title_ = title;
    status_ = end_toolbar(outer, toolbar);

    fields_ = new FieldGrid({{DPS, QStringLiteral("base DPS (12m)")},
                             {GROWTH, QStringLiteral("growth %/yr")},
                             {YEARS, QStringLiteral("horizon (years)")},
                             {PAYMENTS, QStringLiteral("payments/yr")},
                             {PRICE, QStringLiteral("price")}},
                            FIELDS_PER_ROW, FIELD_WIDTH);
    fields_->setObjectName(QStringLiteral("fields"));
    fields_->set_text(YEARS, QString::number(DEFAULT_YEARS));
    outer->addWidget(fields_);

    model_ = new BdvdModel(this);
    model_->setObjectName(QStringLiteral("model"));
    table_ = make_table_view(model_, {.size_mode = QStringLiteral("stretch"), .export_panel = this});
    table_->setObjectName(QStringLiteral("table"));
    table_->setAlternatingRowColors(true);
    outer->addWidget(table_, 1);

    auto* hint = new QLabel(HINT);
    set_tone(hint, QStringLiteral("caption"));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    outer->addWidget(hint);

    // Connected last, since recompute() uses the model, which does not exist yet when the default
    // horizon is set above.
    connect(fields_, &FieldGrid::edited, this, [this] { recompute(); });
}

BdvdPanel::~BdvdPanel()
{
    // The child widgets are deleted by the base class, after this class's own members are gone, so
    // the connections to this object are cut while it is still whole.
    fields_->disconnect(this);
}

QLabel* BdvdPanel::status_label() const { return status_; }

QAbstractItemModel* BdvdPanel::main_model() const { return model_; }

// A blank or unreadable field gives no value, not zero.
std::optional<double> BdvdPanel::num(const QString& key) const { return field_number(fields_->text(key)); }

void BdvdPanel::refresh()
{
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("BDVD needs a symbol"), true);
        return;
    }
    title_->setText(QStringLiteral("%1 BDVD — Dividend Projection").arg(security_->symbol().trimmed()));
    // The status line gives way first: the title always shows whole.
    title_->ensurePolished();
    // The size hint depends on the font the style applies, hence the polishing before it is
    // measured.
    title_->setMinimumWidth(title_->sizeHint().width());
    // The findings of the previous load go first, so an edit made while the requests are under way
    // does not print an old cadence or error.
    cadence_.reset();
    assumed_ = false;
    load_error_.clear();
    show_status(QStringLiteral("loading prefills…"));

    const QString base = QStringLiteral("/v1/securities/%1").arg(*security_->id());
    api().get(
        *this, base + QStringLiteral("/dividends"),
        [this](const Json& a) {
            prefill_dividends(a);
        },
        [this](const ApiError& e) {
            // Kept as well as shown, because the price answer or an edit makes recompute() rewrite
            // the status line.
            load_error_ = QStringLiteral("dividend prefill unavailable (%1) — enter manually").arg(e.text());
            show_status(load_error_, true);
        });
    // Only the last bar is used; three weeks leave room for weekends and holidays.
    api().get(
        *this, base + QStringLiteral("/eod"),
        {{QStringLiteral("from"), app_clock::today().addDays(-21).toString(Qt::ISODate)}},
        [this](const Json& a) {
            prefill_price(a);
        },
        [this](const ApiError&) {
            // A failed price request is not reported: the schedule is worked out from the fields
            // as they stand.
            recompute();
        });
}

void BdvdPanel::prefill_dividends(const Json& answer)
{
    const DividendsPayload p = read_dividends(answer);
    // A single payment has no interval from which a cadence could be inferred.
    if (p.paid_count() < 2) {
        assumed_ = true;
        fields_->set_text(PAYMENTS, QStringLiteral("1"));
        // This text stays only if recompute() finds no rows, no refused field and both DPS and
        // growth empty; otherwise it writes its own.
        show_status(QStringLiteral("insufficient dividend history — projection is fully manual"));
        recompute();
        return;
    }
    const QDate today = app_clock::today();
    const std::vector<dividends::DividendRow> rows = p.rows();
    if (const std::optional<double> dps = dividends::trailing_dps(rows, today))
        fields_->set_text(DPS, trimmed_decimals(*dps));
    // The rate is a fraction and the field holds percent: 0.0423 is entered as "4.2".
    if (const std::optional<CagrPick> g = fallback_cagr(dividends::yearly_totals(rows), today))
        fields_->set_text(GROWTH, QString::number(g->rate * 100.0, 'f', 1));

    cadence_ = dividends::infer_frequency(p.ex_dates());
    // The end iterator covers two cases, no cadence found and a cadence without a payment count;
    // both fall back to one assumed payment.
    const auto per_year = cadence_ ? dividends::PAYMENTS_PER_YEAR.find(*cadence_) : dividends::PAYMENTS_PER_YEAR.end();
    if (per_year != dividends::PAYMENTS_PER_YEAR.end()) {
        fields_->set_text(PAYMENTS, QString::number(per_year->second));
        assumed_ = false;
    } else {
        fields_->set_text(PAYMENTS, QStringLiteral("1"));
        assumed_ = true;
    }
    recompute();
}

void BdvdPanel::prefill_price(const Json& answer)
{
    price_currency_ = wire::text_or_empty(answer, "currency");
    const Json& bars = wire::list(answer, "bars");
    // Fills a blank field only, so a price the user typed first survives. The last bar is taken as
    // the latest, which needs the bars in ascending order.
    if (!bars.empty() && fields_->text(PRICE).trimmed().isEmpty()) {
        if (const std::optional<double> close = wire::number(bars.back(), "close"))
            fields_->set_text(PRICE, QString::number(*close, 'g', 6));
    }
    recompute();
}

void BdvdPanel::recompute()
{
    const std::optional<double> dps = num(DPS);
    const std::optional<double> growth = num(GROWTH);
    const std::optional<double> price = num(PRICE);
    bool years_capped = false;
    bool payments_capped = false;
    // An empty, unreadable or negative count becomes 0, while a horizon of 250 becomes 100 and
    // raises the flag reported below.
    const int years = field_count(fields_->text(YEARS), 0, MAX_HORIZON_YEARS, &years_capped).value_or(0);
    const int payments = field_count(fields_->text(PAYMENTS), 0, MAX_PAYMENTS, &payments_capped).value_or(0);

    const std::vector<dividends::ProjectionRow> rows = dividends::project_dividends(dps, growth, years, payments, price);
    // Set before the early exit, so that clearing an input also clears the old schedule.
    model_->set_rows(rows);

    QStringList pieces;
    // Refusals lead the status line because they explain a missing result: "2,5" as DPS counts as
    // no number at all.
    const QStringList refused = field_refusals(*fields_);
    pieces << refused;
    if (!load_error_.isEmpty()) pieces << load_error_;
    if (rows.empty()) {
        // With nothing entered or refused, an empty schedule is no error, and the message already
        // showing is left in place.
        if (!refused.isEmpty() || !fields_->text(DPS).isEmpty() || !fields_->text(GROWTH).isEmpty()) {
            pieces << QStringLiteral("enter DPS, growth, horizon, payments/yr");
            show_status(pieces.join(SEP), true);
        }
        return;
    }
    if (!price_currency_.isEmpty()) pieces << price_currency_;
    if (cadence_) pieces << QStringLiteral("cadence %1").arg(*cadence_);
    // Typing another number hides the note, but the flag stays set, so going back to 1 shows it
    // again.
    if (assumed_ && fields_->text(PAYMENTS).trimmed() == QLatin1String("1"))
        pieces << QStringLiteral("payments/yr 1 (assumed)");
    // The horizon is taken from the rows, one per year, so a capped entry of 250 reads as 100y.
    pieces << QStringLiteral("DPS %1 × %2%/yr over %3y").arg(fmt_price(dps), fmt_signed(growth, 1)).arg(rows.size());
    if (years_capped) pieces << QStringLiteral("horizon capped at %1 years").arg(MAX_HORIZON_YEARS);
    if (payments_capped) pieces << QStringLiteral("payments/yr capped at %1").arg(MAX_PAYMENTS);
    // A failed prefill or a refused field marks the line as an error; a capped count does not.
    show_status(pieces.join(SEP), !load_error_.isEmpty() || !refused.isEmpty());
}

}  // namespace functions::company
