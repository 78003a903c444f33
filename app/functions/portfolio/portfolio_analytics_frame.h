#pragma once
// The frame of the portfolio analyses (risk, factor tilts, income): a picker of the user's
// portfolios in the toolbar, the portfolio id as the only argument, one analysis request for
// the shown portfolio, boards on the left, a rail of key-value blocks on the right, a status
// line and a footnote. Each analysis adds its own toolbar control, request parameters,
// boards and rail; the frame owns the list, the picker, the load and arrival rules and the
// clearing. The panels only read: portfolios are made and traded in PRTU.
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

#include "core/api_client.h"
#include "payloads/list_payloads.h"
#include "core/json.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/panel_frame.h"

class ElidedLabel;
class QComboBox;
class QTableView;

namespace functions::portfolio {

// The drill command "{TICKER}:{EXCH} {mnemonic}" of a row served with its display symbol
// ("EQNR.OL") and ticker: the exchange is what follows the ticker and its "." in the symbol
// (a ticker's own "." stays, "BRK.B.US" drills to "BRK.B:US"), else what follows the
// symbol's last "."; none without a symbol or when the parts do not read back as symbols.
std::optional<QString> symbol_drill(const QString& symbol, const QString& ticker, const QString& mnemonic);

class PortfolioAnalyticsPanel : public Panel {
    Q_OBJECT
public:
    static constexpr int PICKER_MIN_WIDTH = 140;
    static constexpr int RAIL_MAX_WIDTH = 190;
    // The narrowest the member's rail of key-value blocks gets before it scrolls.
    static constexpr int RAIL_MIN_WIDTH = 180;

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    void on_api_error(const ApiError& error) override;
    // A picker change, a member control change and the drop of answers asked for before
    // either count as a new generation, without a reload of the list.
    int generation() const override { return Panel::generation() + local_generation_; }

    // Arrival steps and state (open to tests).
    void render_portfolios(const Json& answer);
    void arrived(const Json& answer, int generation);
    std::optional<qint64> current_id() const;
    const QList<PortfolioEntry>& portfolios() const { return portfolios_; }
    const std::optional<Json>& payload() const { return payload_; }
    QComboBox* portfolio_box() const { return picker_; }
    // Analysis requests issued so far.
    int analysis_requests() const { return analysis_requests_; }

protected:
    PortfolioAnalyticsPanel(ApiClient& api, const QString& mnemonic, const QString& toolbar_title);

    // The member's request: its path for the portfolio and its query.
    virtual QString analysis_path(qint64 id) const = 0;
    virtual QueryParams analysis_query() const { return {}; }
    // Why an analysis answer cannot be read; none when it can.
    virtual std::optional<QString> malformed(const Json& answer) const = 0;
    // Empties the member's boards, chart and rail.
    virtual void clear_member() = 0;
    // Draws the member from the payload.
    virtual void render() = 0;

    // Construction: the toolbar row the member fills after the picker, then the body and
    // the footnote once its boards and rail are built.
    PanelFrame& frame() { return frame_; }
    void finish_frame(QWidget* boards, QWidget* rail, const QString& footnote);
    // One key-value block of the member's rail: its title, its rows, its object name (none
    // for no name) and the labels it fills.
    struct RailBlock {
        QString title;
        int rows = 0;
        const char* name = nullptr;
        KvPairs* pairs = nullptr;
    };
    // The member's rail: the blocks top to bottom in a scrolling rail made in the panel,
    // each in a row of its own; returns the rail's area for finish_frame.
    QWidget* kv_rail(const QList<RailBlock>& blocks);
    // The double-click drill on the member's drill board.
    void install_drill(QTableView* view);

    // A member control changed: a new generation, then the analysis again.
    void control_changed();
    // Forgets the payload and empties everything.
    void clear();
    // The status line in the normal colour, unless the current load failed.
    void set_status(const QString& text);

private:
    void portfolio_changed();
    void load();
    // The current load failed: the text in the error colour, kept until the next load.
    void fail(const QString& text);

    PanelFrame frame_;
    QComboBox* picker_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QList<PortfolioEntry> portfolios_;
    std::optional<qint64> pending_id_;
    std::optional<Json> payload_;
    std::optional<qint64> payload_id_;  // the portfolio the payload belongs to
    int local_generation_ = 0;
    int analysis_requests_ = 0;
    bool failed_ = false;
};

}  // namespace functions::portfolio
