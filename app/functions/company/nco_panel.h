#pragma once
// NCO: one Norwegian company from the national company register, found by name or by
// organisation number: its filed annual accounts by fiscal year, the master data, scale and
// filing facts, the sitting board and management, its sites, and the matches of the search.
// A search opens its first match; a double-click on another match opens that one in place.
// The four reads of a company go out together and render as each lands, in any order.
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

#include "core/json.h"
#include "functions/company/register_readers.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

class QLabel;
class QLineEdit;

namespace functions::company {

// What the panel reads from the stored answers; a null pointer is an answer not stored.
BoardEntries nco_account_rows(const Json& accounts);
BoardEntries nco_officer_rows(const Json& roles);
BoardEntries nco_site_rows(const Json& units);
// Each match row carries its organisation number under "key" when it is nine digits.
BoardEntries nco_match_rows(const Json& search);
KvEntries nco_company_block(const Json& profile);
KvEntries nco_scale_block(const Json& profile);
KvEntries nco_filings_block(const Json* profile, const Json* accounts, const Json* roles);
StatItems nco_ribbon(const Json& profile, const Json* accounts);

class NcoPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "NCO";
    static const QString FOOTNOTE;
    static const QString HINT;

    explicit NcoPanel(ApiClient& api, QWidget* parent = nullptr);

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& arguments = {}) override;
    void refresh() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return accounts_model_; }

    // Enter in the query box and the search button.
    void run_search();
    // A double-click on the match in `row`.
    void open_match(int row);

    // The arrivals and the one failure step, as the requests deliver them.
    void accept_search(const Json& answer);
    void accept_profile(const Json& answer);
    void accept_accounts(const Json& answer);
    void accept_roles(const Json& answer);
    void accept_units(const Json& answer);
    void fail(const QString& error);

private:
    void search();
    void load_company();
    void render_blocks();
    void render_status();

    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QLineEdit* query_ = nullptr;
    BoardModel* accounts_model_ = nullptr;
    BoardModel* officers_model_ = nullptr;
    BoardModel* sites_model_ = nullptr;
    BoardModel* matches_model_ = nullptr;
    QLabel* never_filed_ = nullptr;
    QLabel* purpose_ = nullptr;
    KvPairs company_, scale_, filings_;

    QString orgnr_;
    bool failed_ = false;  // a read of the current chain failed: its error stays on the status line
    std::shared_ptr<Json> profile_, accounts_, roles_, units_;
};

}  // namespace functions::company
