#pragma once
// FWCV: the zero curve the server bootstraps from one country's stored curve, solid, and the
// implied forward rates f(t, t + gap) dashed at their start tenor t, on the log-tenor axis.
// The server names its bootstrap method and compounding; the panel shows them as received.
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "functions/macro/fwcv_payload.h"
#include "payloads/curve_payloads.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class MultiLineChart;
class QComboBox;

namespace functions::macro {

// The forward gaps (label, months), in order.
const QList<std::pair<QString, int>>& FWCV_GAPS();

class FwcvPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "FWCV";
    static const QString HINT;

    explicit FwcvPanel(ApiClient& api, QWidget* parent = nullptr);
    ~FwcvPanel() override;

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    void on_api_error(const ApiError& error) override;
    QString display_title() const override;
    QLabel* status_label() const override;

private:
    QString country() const;
    QString gap() const;
    int gap_months() const;
    void render(const Json& answer);

    ElidedLabel* status_ = nullptr;
    QComboBox* country_box_ = nullptr;
    QComboBox* gap_box_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    std::optional<QString> refused_;
};

}  // namespace functions::macro
