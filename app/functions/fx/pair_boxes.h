#pragma once
// The base and quote currency boxes of a currency-pair panel, with the "/" between them, as
// one toolbar group that stays together when the toolbar wraps.
//
// The lists are the server's reference-rate currencies (its metadata), else EUR and USD, and
// are refilled whenever new metadata arrives. A refill keeps each box's current code (added at
// the end when the list lacks it) and sends no signal, so it never changes the pair or
// reloads. A code the user picks emits `changed`; `select` (the command's pair) does not.
#include <QString>
#include <QStringList>
#include <QWidget>

class ApiClient;
class QComboBox;

namespace functions::fx {

inline const QStringList FALLBACK_CURRENCIES = {QStringLiteral("EUR"), QStringLiteral("USD")};

// The server's reference-rate currencies in its order (codes of three letters A-Z only), or
// FALLBACK_CURRENCIES while the metadata is absent or lists none.
QStringList fx_currency_list(const ApiClient& api);

class PairBoxes : public QWidget {
    Q_OBJECT
public:
    // The boxes are named "base_box" and "quote_box".
    explicit PairBoxes(ApiClient& api, QWidget* parent = nullptr, const QString& base = QStringLiteral("EUR"),
                       const QString& quote = QStringLiteral("USD"));

    QString base() const;
    QString quote() const;
    // "EURNOK".
    QString pair_text() const { return base() + quote(); }
    bool identical() const { return base() == quote(); }

    // Selects the pair, each code added at the end of its box when missing, without a signal.
    void select(const QString& base, const QString& quote);
    // Refills both boxes from `codes` as described above.
    void fill(const QStringList& codes);

signals:
    // The user picked another code in either box.
    void changed();

private:
    void fill_box(QComboBox* box, const QStringList& codes, const QString& fallback);
    static void select_in(QComboBox* box, const QString& code);

    ApiClient& api_;
    QComboBox* base_ = nullptr;
    QComboBox* quote_ = nullptr;
    QString base_default_;
    QString quote_default_;
};

}  // namespace functions::fx
