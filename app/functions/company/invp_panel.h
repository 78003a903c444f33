#pragma once
// INVP: the holdings one institutional manager reports on Form 13F, as stored: every
// position with its value, weight and the quarter's move against the previous filing, the
// positions that left the portfolio, the concentration and the filing's facts (period, form,
// value scale, amendments). Found by a search over filer names; the first match opens and a
// quarter selector moves through the filer's stored quarters.
#include <QString>

#include <memory>
#include <optional>
#include <utility>

#include "core/json.h"
#include "functions/company/register_readers.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace functions::company {

// The positions, then (when there are exits) the band "Left the portfolio" and the exits.
BoardEntries invp_position_rows(const Json& portfolio);
// Each match row carries its CIK under "key" when it is digits alone.
BoardEntries invp_match_rows(const Json& search);
KvEntries invp_portfolio_block(const Json& portfolio);
KvEntries invp_concentration_block(const Json& portfolio);
KvEntries invp_filing_block(const Json& portfolio);
StatItems invp_ribbon(const Json& portfolio);

class InvpPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "INVP";
    static const QString FOOTNOTE;
    static const QString HINT;

    explicit InvpPanel(ApiClient& api, QWidget* parent = nullptr);

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& arguments = {}) override;
    void refresh() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return positions_model_; }

    void run_search();
    void open_match(int row);

    void accept_search(const Json& answer);
    void accept_portfolio(const Json& answer);
    void fail(const QString& error);

private:
    void search();
    void load();
    void refill_quarters();
    // Empties the quarter selector: a different filer loads at its latest quarter.
    void clear_quarters();

    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QLineEdit* query_ = nullptr;
    QComboBox* quarter_box_ = nullptr;
    BoardModel* positions_model_ = nullptr;
    BoardModel* matches_model_ = nullptr;
    QLabel* notice_ = nullptr;
    KvPairs portfolio_, concentration_, filing_;

    QString cik_;
    std::shared_ptr<Json> answer_;
    bool refilling_ = false;
};

}  // namespace functions::company
