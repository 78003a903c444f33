#pragma once
// WACC: how a stock's weighted average cost of capital is built up: a CAPM cost of equity
// from a risk-free rate, a beta and an equity risk premium split into a mature-market base
// and the listing country's own premium; an after-tax cost of debt; market-value weights of
// equity and net debt; and the resulting WACC. Eight editable fields are prefilled from one
// request over stored data; every edit recomputes locally; "reset" brings every field back
// to its prefill. A rail names the source of each prefill and the assumptions behind them.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "analytics/cost_of_capital.h"
#include "functions/company/wacc_payload.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"

class ElidedLabel;
class FieldGrid;
class QLabel;
class QPushButton;

namespace functions::company {

class WaccPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "WACC";

    // One input field: its key, caption, prefill decimals and the key of its source text.
    struct Field {
        QString key;
        QString caption;
        int decimals;
        QString source_key;
    };
    static const QList<Field>& FIELDS();
    static const QStringList& ASSUMPTION_ROWS();

    explicit WaccPanel(ApiClient& api, QWidget* parent = nullptr);
    // A focused field finishes its edit when the panel goes away; that edit must not reach
    // a half-destroyed panel.
    ~WaccPanel() override;

    void refresh() override;
    QLabel* status_label() const override;
    QString display_title() const override;
    // No table: an export has nothing to write.
    std::optional<QString> export_content() const override { return std::nullopt; }

    // Every field's current value (missing when its text does not read).
    QHash<QString, std::optional<double>> inputs() const;
    // The build-up of the current fields, a typed negative net debt counted as zero.
    wacc::WaccResult result() const;

    // The arrivals of the load's answers; public so that a test can hand them over.
    void prefill(const Json& answer);
    void failed(const ApiError& error);

private:
    void reset();
    void recompute();
    void render_sources();
    void render_assumptions();

    ElidedLabel* status_ = nullptr;
    QPushButton* reload_button_ = nullptr;
    QPushButton* reset_button_ = nullptr;
    FieldGrid* fields_ = nullptr;
    QLabel* wacc_label_ = nullptr;
    QLabel* legs_label_ = nullptr;
    QLabel* weights_label_ = nullptr;
    KvPairs sources_;
    KvPairs assumptions_;
    // The amounts written abbreviated, with the stored figure each text stands for.
    QHash<QString, std::pair<QString, double>> prefilled_;

    std::optional<WaccPayload> payload_;
    QString currency_;
    QStringList notes_;
    // The failure of the current load, kept on the status line until the next load.
    QString load_error_;
};

}  // namespace functions::company
