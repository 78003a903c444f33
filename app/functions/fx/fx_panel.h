#pragma once
// FX: one currency pair. Its daily reference rates on a windowed line chart whose range
// buttons move the visible window over the whole stored series, the forwards implied by the
// two government curves under it (when the server has a curve for both currencies), and a
// near-live quote in the toolbar, polled every minute while the panel is open.
//
// The panel computes no rate: history, forwards and the live quote come from the server,
// and the panel filters, windows and formats them.
#include <QString>
#include <QStringList>

#include <vector>

#include "core/json.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class MultiLineChart;
class QButtonGroup;
class QGridLayout;
class QLabel;
class QTimer;
class QWidget;
struct ApiError;

namespace functions::fx {

class PairBoxes;

inline constexpr int FX_LIVE_MS = 60000;

class FxPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "FX";

    explicit FxPanel(ApiClient& api, QWidget* parent = nullptr);
    ~FxPanel() override;

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    void detach() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    // No table: the base's "nothing to export".
    std::optional<QString> export_content() const override { return std::nullopt; }

private:
    void render_series(const Json& answer);
    void apply_window();
    void render_forwards(const Json& answer);
    void forwards_unavailable(const QString& error);
    void clear_forwards();
    void poll_live();
    void render_live(const Json& answer);

    PairBoxes* pair_ = nullptr;
    QButtonGroup* range_group_ = nullptr;
    QLabel* live_ = nullptr;
    ElidedLabel* status_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    QLabel* forwards_title_ = nullptr;
    QWidget* forwards_ = nullptr;
    QGridLayout* forwards_grid_ = nullptr;
    QTimer* live_timer_ = nullptr;

    // The stored history, in answer order after filtering.
    QStringList dates_;
    std::vector<double> xs_;
    std::vector<double> rates_;
};

}  // namespace functions::fx
