#pragma once
// SI: a common stock's latest short interest on one line, and its stored ownership snapshots
// charted over time one series at a time (short percentage of the float by default). Reads
// the same answer as OWN; a series change re-plots the stored history without a request.
#include <QString>
#include <QStringList>

#include <memory>

#include "core/json.h"
#include "functions/company/ownership_readers.h"
#include "shell/panels/panel.h"

class QComboBox;
class QLabel;
class ElidedLabel;
class MultiLineChart;

namespace functions::company {

class SiPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "SI";

    explicit SiPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;

    void accept(const Json& answer);

private:
    void plot();

    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QComboBox* series_box_ = nullptr;
    QLabel* latest_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    std::shared_ptr<const Json> history_;
};

}  // namespace functions::company
