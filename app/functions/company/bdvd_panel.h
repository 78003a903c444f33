#pragma once
// BDVD: compounds a base dividend per share at a growth rate over a horizon and shows, year
// by year, the projected dividend, the amount per payment, the implied yield on an entered
// price and the cumulative income per 100 shares. Every input is an editable field prefilled
// from stored data (the dividend history and the latest close); every edit recomputes
// locally and requests nothing. A projection of the user's assumption, not a valuation.
#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

#include <optional>
#include <vector>

#include "analytics/dividends.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class FieldGrid;
class QLabel;
class QTableView;

namespace functions::company {

// The projected schedule as display strings, one row per year.
class BdvdModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static const QStringList& COLUMNS();

    explicit BdvdModel(QObject* parent = nullptr);

    void set_rows(const std::vector<dividends::ProjectionRow>& rows);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<QStringList> rows_;
};

class BdvdPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "BDVD";
    static constexpr int DEFAULT_YEARS = 5;
    // The longest horizon projected: one schedule row per year, so a typed 1e9 must not
    // build a billion rows.
    static constexpr int MAX_HORIZON_YEARS = 100;
    // The most payments a year that a schedule divides by (daily).
    static constexpr int MAX_PAYMENTS = 365;

    // Field keys.
    static inline const QString DPS = QStringLiteral("dps");
    static inline const QString GROWTH = QStringLiteral("growth");
    static inline const QString YEARS = QStringLiteral("years");
    static inline const QString PAYMENTS = QStringLiteral("payments");
    static inline const QString PRICE = QStringLiteral("price");

    explicit BdvdPanel(ApiClient& api, QWidget* parent = nullptr);
    // A focused field finishes its edit when the panel goes away; that edit must not reach
    // a half-destroyed panel.
    ~BdvdPanel() override;

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

    // The arrivals of the load's answers; public so that a test can hand them over.
    void prefill_dividends(const Json& answer);
    void prefill_price(const Json& answer);

    // What the prefills found: the payment cadence (none before the dividends arrived), whether
    // the payments per year were assumed, and the currency of the price.
    const std::optional<QString>& cadence() const { return cadence_; }
    bool payments_assumed() const { return assumed_; }
    const QString& price_currency() const { return price_currency_; }

private:
    void recompute();
    std::optional<double> num(const QString& key) const;

    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    FieldGrid* fields_ = nullptr;
    BdvdModel* model_ = nullptr;
    QTableView* table_ = nullptr;

    std::optional<QString> cadence_;
    bool assumed_ = false;
    QString price_currency_;
    // The failure of a prefill of the current load, kept on the status line until the next.
    QString load_error_;
};

}  // namespace functions::company
