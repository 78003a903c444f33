/*
 * Holds a portfolio's positions as table rows, keeps them current as quotes arrive and computes
 * the total line. set_positions replaces all rows, set_contrib refreshes one column, and
 * apply_quote rewrites the price-dependent fields of a single row. Views read through data, which
 * takes display text from text_at and unformatted values from raw_at. Percentages are stored as
 * fractions throughout, and an absent number stays an empty optional so that it is never shown or
 * summed as zero.
 */
#include "functions/portfolio/port_holdings.h"

#include <QColor>

#include <cmath>

#include "shell/command/command.h"
#include "shell/command/security_summary.h"
#include "core/palette.h"
#include "widgets/blocks.h"
#include "core/formatters.h"

namespace functions::portfolio {
namespace {

// Gives an invalid QVariant for a missing number, so a reader of the raw value can tell it from 0.
QVariant raw(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }

ColumnSpec spec(const char* key, const char* title, bool right, bool fence = false)
{
    ColumnSpec s;
    s.key = QString::fromLatin1(key);
    s.title = QString::fromUtf8(title);
    s.align = right ? QStringLiteral("right") : QStringLiteral("left");
    s.fence = fence;
    return s;
}

// A sum over the present values; none when no value is present.
struct Sum {
    std::optional<double> total;
    void add(const std::optional<double>& v)
    {
        // The first finite value turns the empty total into a number. NaN and infinity are
        // skipped, because one of them would spoil the whole sum.
        if (v && std::isfinite(*v)) total = total.value_or(0.0) + *v;
    }
};

}  // namespace

QString fmt_quantity(const std::optional<double>& quantity)
{
    if (!quantity || !std::isfinite(*quantity)) return QStringLiteral("—");
    // Six significant digits; Qt switches to the exponent form exactly from one million up
    // (once rounded) and below 0.0001.
    QString text = QString::number(*quantity, 'g', 6);
    if (text.contains(QLatin1Char('e'))) return text;
    // The sign is taken off before grouping, since it would count as a digit: -123 would otherwise
    // become "-,123".
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative) text.remove(0, 1);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    QString whole = dot < 0 ? text : text.left(dot);
    const QString fraction = dot < 0 ? QString() : text.mid(dot);
    // Works from the right so that an inserted comma does not shift the places still to come, and
    // stops before 0 so that none leads the number. 123456 gets one comma at 3, and 12345.67,
    // already rounded to 12345.7, ends as 12,345.7.
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + whole + fraction;
}

TotalsRow holdings_totals(const QList<HoldingRow>& rows)
{
    TotalsRow out;
    // Fills every column first, so the assignments by column index below are valid and an empty
    // portfolio still returns a full row of blanks. Quantity and last price are never set and stay
    // blank.
    for (int i = 0; i < HoldingsModel::COLUMN_COUNT; ++i) {
        out.cells << QString();
        out.colours << WHITE;
    }
    if (rows.isEmpty()) return out;
    out.cells[HoldingsModel::TICKER] = QStringLiteral("TOTAL");
    out.colours[HoldingsModel::TICKER] = AMBER;
    out.cells[HoldingsModel::NAME] =
        rows.size() == 1 ? QStringLiteral("1 position") : QStringLiteral("%1 positions").arg(rows.size());
    out.colours[HoldingsModel::NAME] = DIM_TEXT;

    Sum value, weight, contrib, upnl, cost, dividends;
    double moved = 0, moved_value = 0;
    bool any_move = false;
    for (const HoldingRow& r : rows) {
        value.add(r.value);
        weight.add(r.weight);
        contrib.add(r.contrib);
        upnl.add(r.upnl);
        cost.add(r.cost);
        dividends.add(r.dividends);
        // The day move is an average weighted by value. A row lacking either number stays out of
        // both sums. Values of 100 at +2% and 300 at -1% give (2 - 3) / 400 = -0.25%.
        if (r.day_pct && r.value && std::isfinite(*r.day_pct) && std::isfinite(*r.value)) {
            moved += *r.value * *r.day_pct;
            moved_value += *r.value;
            any_move = true;
        }
    }
    std::optional<double> day;
    // Values of opposite sign can cancel to zero, and the average is then left empty instead of
    // dividing by it.
    if (any_move && moved_value != 0) day = moved / moved_value;
    std::optional<double> upnl_pct;
    // Taken from the two totals, not averaged over the rows' percentages: a gain of 50 on a cost
    // of 1,000 is 5%, however it is spread.
    if (upnl.total && cost.total && *cost.total != 0) upnl_pct = *upnl.total / *cost.total;

    auto put = [&](int column, const QString& text, const QString& colour) {
        out.cells[column] = text;
        out.colours[column] = colour;
    };
    put(HoldingsModel::DAY, fmt_signed_pct(day), sign_colour(day));
    put(HoldingsModel::VALUE, fmt_abbrev(value.total), WHITE);
    put(HoldingsModel::WGT, fmt_pct(weight.total), WHITE);
    put(HoldingsModel::CONTRIB, fmt_signed_pct(contrib.total), sign_colour(contrib.total));
    put(HoldingsModel::UPNL, fmt_signed(upnl.total), sign_colour(upnl.total));
    put(HoldingsModel::UPNL_PCT, fmt_signed_pct(upnl_pct), sign_colour(upnl_pct));
    put(HoldingsModel::DIV, fmt_abbrev(dividends.total), DIM_TEXT);
    return out;
}

HoldingsModel::HoldingsModel(QObject* parent) : QAbstractTableModel(parent)
{
    // The order must match the column constants, because headerData picks a title by section
    // number while the cells are chosen by constant.
    specs_ = {spec("ticker", "Ticker", false),       spec("name", "Name", false),
              spec("quantity", "Qty", true),         spec("last", "Last", true),
              spec("day_pct", "Day%", true, true),   spec("value", "Value", true),
              spec("weight", "Wgt%", true),          spec("contrib", "Contrib", true, true),
              spec("upnl", "U-P&L", true),           spec("upnl_pct", "U-P&L%", true),
              spec("dividends", "Div", true)};
}

// Replaces everything inside a model reset, so prices from earlier quotes give way to the last
// close of the new positions. A position without an id gets 0 and takes no contribution here.
void HoldingsModel::set_positions(const QList<PositionRow>& positions, const ContribMap& contrib)
{
    beginResetModel();
    rows_.clear();
    rows_.reserve(positions.size());
    for (const PositionRow& p : positions) {
        HoldingRow r;
        r.security_id = p.id.value_or(0);
        r.ticker = p.ticker;
        r.exchange = p.exchange;
        r.name = p.name;
        r.quantity = p.quantity;
        r.last = p.last_close;
        r.day_pct = p.day_change_pct;
        r.value = p.value;
        r.weight = p.weight;
        if (p.id && contrib.contains(*p.id)) r.contrib = contrib.value(*p.id);
        r.upnl = p.unrealized_pnl;
        r.upnl_pct = p.unrealized_pnl_pct;
        r.dividends = p.dividends_received;
        r.fx_rate = p.fx_rate;
        r.cost = p.cost_basis;
        rows_.push_back(std::move(r));
    }
    endResetModel();
}

void HoldingsModel::set_contrib(const ContribMap& contrib)
{
    for (HoldingRow& r : rows_) {
        // A row missing from the new map loses its old contribution, so the column never mixes two
        // sets of results.
        if (contrib.contains(r.security_id)) r.contrib = contrib.value(r.security_id);
        else r.contrib.reset();
    }
    signal_all();
}

bool HoldingsModel::apply_quote(const QuoteRow& quote)
{
    // Stale and end-of-day quotes are refused, and so are unknown ids and unusable prices. These
    // tests come before the first write, so a false result means that no row changed.
    if (quote.stale || quote.end_of_day()) return false;
    HoldingRow* row = nullptr;
    for (HoldingRow& r : rows_)
        if (r.security_id == quote.id) {
            row = &r;
            break;
        }
    if (!row || !quote.price || !std::isfinite(*quote.price)) return false;
    const double price = *quote.price;
    row->last = price;
    // Cleared first, so a quote without a change does not leave the old move beside the new price.
    // Quotes give percent and rows hold fractions: 1.5 becomes 0.015.
    row->day_pct.reset();
    if (quote.change_pct && std::isfinite(*quote.change_pct)) row->day_pct = *quote.change_pct / 100.0;
    // With 10 shares at 50, a rate of 1.2 and a cost of 500, the value is 600, the gain 100 and
    // the return 0.2. The percentage is computed only for a positive cost. Weight and contribution
    // are not touched by a quote.
    if (row->quantity && row->fx_rate) {
        row->value = *row->quantity * price * *row->fx_rate;
        if (row->cost) {
            row->upnl = *row->value - *row->cost;
            if (*row->cost > 0) row->upnl_pct = *row->value / *row->cost - 1.0;
        }
    }
    signal_all();
    return true;
}

std::optional<double> HoldingsModel::total_value() const
{
    Sum s;
    for (const HoldingRow& r : rows_) s.add(r.value);
    return s.total;
}

// Empty for a row out of range, a missing ticker, or a command that cannot be formed, so callers
// need to test for an empty string.
QString HoldingsModel::command_at(int row) const
{
    if (row < 0 || row >= rows_.size()) return {};
    const HoldingRow& r = rows_.at(row);
    if (r.ticker.isEmpty()) return {};
    return format_command(r.ticker, r.exchange, QStringLiteral("DES")).value_or(QString());
}

// The unformatted counterpart of text_at, served under Qt::UserRole. A new column needs a case in
// both. The ticker comes without its exchange here, while text_at appends it after a colon.
QVariant HoldingsModel::raw_at(int row, int column) const
{
    if (row < 0 || row >= rows_.size()) return {};
    const HoldingRow& r = rows_.at(row);
    switch (column) {
    case TICKER: return r.ticker;
    case NAME: return r.name;
    case QTY: return raw(r.quantity);
    case LAST: return raw(r.last);
    case DAY: return raw(r.day_pct);
    case VALUE: return raw(r.value);
    case WGT: return raw(r.weight);
    case CONTRIB: return raw(r.contrib);
    case UPNL: return raw(r.upnl);
    case UPNL_PCT: return raw(r.upnl_pct);
    case DIV: return raw(r.dividends);
    default: return {};
    }
}

QString HoldingsModel::text_at(int row, int column) const
{
    if (row < 0 || row >= rows_.size()) return {};
    const HoldingRow& r = rows_.at(row);
    switch (column) {
    case TICKER: return r.exchange.isEmpty() ? r.ticker : r.ticker + QLatin1Char(':') + r.exchange;
    case NAME: return r.name;
    case QTY: return fmt_quantity(r.quantity);
    case LAST: return fmt_price(r.last);
    case DAY: return fmt_signed_pct(r.day_pct);
    case VALUE: return fmt_abbrev(r.value);
    case WGT: return fmt_pct(r.weight);
    case CONTRIB: return fmt_signed_pct(r.contrib);
    case UPNL: return fmt_signed(r.upnl);
    case UPNL_PCT: return fmt_signed_pct(r.upnl_pct);
    case DIV: return fmt_abbrev(r.dividends);
    default: return {};
    }
}

// A flat table has no children, so a valid parent must report zero rows, and likewise zero
// columns.
int HoldingsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int HoldingsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QVariant HoldingsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const int column = index.column();
    const HoldingRow& r = rows_.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return text_at(index.row(), column);
    case Qt::UserRole: return raw_at(index.row(), column);
    case Qt::TextAlignmentRole:
        // Relies on the text columns standing before QTY. headerData applies the same split, so
        // titles line up with their cells.
        if (column >= QTY) return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::ForegroundRole: {
        // Zero counts as a gain and shows green. A missing value returns no colour, which leaves
        // the view's default.
        auto signed_colour = [](const std::optional<double>& v) -> QVariant {
            if (!v) return {};
            return QColor(*v >= 0 ? UP_GREEN : DOWN_RED);
        };
        switch (column) {
        case QTY:
        case DIV: return QColor(DIM_TEXT);
        case DAY: return signed_colour(r.day_pct);
        case CONTRIB: return signed_colour(r.contrib);
        case UPNL: return signed_colour(r.upnl);
        case UPNL_PCT: return signed_colour(r.upnl_pct);
        default: return {};
        }
    }
    default: return {};
    }
}

QVariant HoldingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT) return {};
    if (role == Qt::DisplayRole) return specs_.at(section).title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment((section >= QTY ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    return {};
}

void HoldingsModel::signal_all()
{
    // Without rows there is no last cell to name. Otherwise the whole table is reported as
    // changed, which keeps selection and scroll position, unlike a reset.
    if (rows_.isEmpty()) return;
    emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, COLUMN_COUNT - 1));
}

}  // namespace functions::portfolio
