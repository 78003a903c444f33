#pragma once
// The holdings book of PORT: one row per open position of a portfolio, marked to market in
// place by live quotes (no reset, so the selection and scroll position survive every poll),
// and the frozen totals row under it, whose every cell totals the column it sits under.
#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "payloads/list_payloads.h"
#include "payloads/market_payloads.h"
#include "widgets/board_model.h"

namespace functions::portfolio {

// Security id to its contribution to the window's return, a fraction.
using ContribMap = QHash<qint64, double>;

// One row of the book; amounts in the portfolio's base currency, percentages as fractions.
struct HoldingRow {
    qint64 security_id = 0;
    QString ticker;
    QString exchange;
    QString name;
    std::optional<double> quantity;
    std::optional<double> last;
    std::optional<double> day_pct;
    std::optional<double> value;
    std::optional<double> weight;
    std::optional<double> contrib;
    std::optional<double> upnl;
    std::optional<double> upnl_pct;
    std::optional<double> dividends;
    std::optional<double> fx_rate;
    std::optional<double> cost;
};

// A quantity in six significant digits, "," thousands separators, trailing zeros dropped;
// exponent form ("1.5e+06") from one million up and below 0.0001. "—" when missing.
QString fmt_quantity(const std::optional<double>& quantity);

// The totals row: eleven texts and eleven colour texts.
struct TotalsRow {
    QStringList cells;
    QStringList colours;
};
TotalsRow holdings_totals(const QList<HoldingRow>& rows);

class HoldingsModel : public QAbstractTableModel, public ColumnSpecsProvider, public CommandProvider {
    Q_OBJECT
public:
    enum Column { TICKER, NAME, QTY, LAST, DAY, VALUE, WGT, CONTRIB, UPNL, UPNL_PCT, DIV, COLUMN_COUNT };

    explicit HoldingsModel(QObject* parent = nullptr);

    // Replaces every row (one reset) from the positions, with the contributions of `contrib`.
    void set_positions(const QList<PositionRow>& positions, const ContribMap& contrib);
    const QList<HoldingRow>& rows() const { return rows_; }
    // Sets every row's contribution from the map (missing without an entry).
    void set_contrib(const ContribMap& contrib);
    // Merges a live quote into its row; true when a row changed.
    bool apply_quote(const QuoteRow& quote);
    // The sum of the present values; none when no row has one.
    std::optional<double> total_value() const;
    // "{ticker}:{exchange} DES"; empty outside the book, for an empty ticker, or when the
    // fields do not read back as that security.
    QString command_at(int row) const override;
    // The row's unformatted field under the column; none outside the book.
    QVariant raw_at(int row, int column) const;
    const ColumnSpecs& column_specs() const override { return specs_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The display text of a cell (export).
    QString text_at(int row, int column) const;

private:
    void signal_all();

    ColumnSpecs specs_;
    QList<HoldingRow> rows_;
};

}  // namespace functions::portfolio
