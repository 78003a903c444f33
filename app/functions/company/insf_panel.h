#pragma once
// INSF: insiders' open-market buying against their selling in one US common stock over four
// windows (1, 3, 6 and 12 months), with the legs that were no trading decision (tax
// withholding, exercises, grants) counted apart and never added in; the legs of the chosen
// window by transaction code; and, for that window, the open-market totals, the net flow by
// role, who traded and the coverage of the stored legs.
#include <QString>

#include <optional>
#include <utility>

#include "core/json.h"
#include "functions/company/register_readers.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"

class QComboBox;
class SectionBox;

namespace functions::company {


BoardEntries insf_window_rows(const Json& answer);
BoardEntries insf_code_rows(const Json& answer);
BoardEntries insf_owner_rows(const Json& answer);
KvEntries insf_open_market(const Json& window);
KvEntries insf_roles(const Json& window);
KvEntries insf_coverage(const Json& answer);
StatItems insf_ribbon(const Json& answer, const Json& window);

class InsfPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "INSF";
    static const QString FOOTNOTE;

    explicit InsfPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return windows_model_; }
    std::optional<QString> export_content() const override;

    void accept(const Json& answer);
    void fail(const QString& error);

private:
    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QComboBox* window_box_ = nullptr;
    BoardModel* windows_model_ = nullptr;
    BoardModel* codes_model_ = nullptr;
    BoardModel* owners_model_ = nullptr;
    SectionBox* codes_box_ = nullptr;
    SectionBox* owners_box_ = nullptr;
    KvPairs open_market_, roles_, coverage_;
};

}  // namespace functions::company
