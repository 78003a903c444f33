#pragma once
// OVML: prices one option on the security from typed inputs, entirely on the client: the
// European value by Black-Scholes-Merton with a continuous dividend yield, or the American
// value on a 200-step Cox-Ross-Rubinstein tree; the European analytic greeks; and the implied
// volatility of a typed market price. The server only supplies the latest stored close, which
// fills the spot (and an empty strike). A contract symbol (OCC) among the arguments fills
// strike, expiry and type: "AAPL OVML AAPL270115C00250000".
#include <QString>

#include <optional>

#include "shell/panels/panel.h"

class ElidedLabel;
class FieldGrid;
class QComboBox;
class QLabel;
class QLineEdit;

namespace functions::options {

class OvmlPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "OVML";
    static constexpr int TREE_STEPS = 200;

    // Field keys.
    static inline const QString SPOT = QStringLiteral("spot");
    static inline const QString STRIKE = QStringLiteral("strike");
    static inline const QString EXPIRY = QStringLiteral("expiry");
    static inline const QString VOL = QStringLiteral("vol");
    static inline const QString RATE = QStringLiteral("rate");
    static inline const QString YIELD = QStringLiteral("yield");

    explicit OvmlPanel(ApiClient& api, QWidget* parent = nullptr);
    // A focused field finishes its edit when the panel goes away; that edit must not reach
    // a half-destroyed panel.
    ~OvmlPanel() override;

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    void on_api_error(const ApiError& error) override;
    QLabel* status_label() const override;
    // Nothing to export: a calculator with no table.
    std::optional<QString> export_content() const override { return std::nullopt; }

    // The day count of an expiry text: the digits as typed, or an ISO date minus `today`
    // (negative for a past date); none when the text is neither.
    static std::optional<qint64> expiry_days(const QString& text, const QDate& today);

    // The arrivals of the load's answers; public so that a test can hand them over.
    void on_eod(const Json& answer);

private:
    void recompute();
    void show_calc_status(const QString& text, bool error);

    ElidedLabel* status_ = nullptr;
    QComboBox* type_box_ = nullptr;
    QComboBox* style_box_ = nullptr;
    FieldGrid* fields_ = nullptr;
    QLabel* price_label_ = nullptr;
    QLabel* greeks_[5] = {};
    QLineEdit* market_box_ = nullptr;
    QLabel* implied_label_ = nullptr;

    QString currency_;
    // The failure of the current load, kept on the status line until the next load.
    QString load_error_;
};

}  // namespace functions::options
