#pragma once
// PHDC: the reported holders of one common stock by kind (institutions or funds), each with
// its latest move against its previous filing, the holders that left the list, the top-5, 10
// and 20 concentration with its change, the filing dates the list combines, and the captures
// of the list the terminal stored. The kind selector re-renders the stored answer.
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
class SectionBox;

namespace functions::company {

// The holders, then (when there are exits) the band "Left the reported list" and the exits.
BoardEntries phdc_holder_rows(const Json* group);
// The capture rows of the kind; none when the answer holds fewer than two captures.
BoardEntries phdc_capture_rows(const Json& answer, const QString& key);
KvEntries phdc_concentration(const Json* group);
KvEntries phdc_movement(const Json* group);
KvEntries phdc_filings(const Json& answer, const Json* group);
StatItems phdc_ribbon(const Json& answer, const Json* group, const QString& selector_text);

class PhdcPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "PHDC";
    static const QString FOOTNOTE;

    explicit PhdcPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return holders_model_; }
    std::optional<QString> export_content() const override;

    void accept(const Json& answer);
    void fail(const QString& error);

private:
    void render();

    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QComboBox* kind_box_ = nullptr;
    BoardModel* holders_model_ = nullptr;
    BoardModel* captures_model_ = nullptr;
    SectionBox* captures_box_ = nullptr;
    KvPairs concentration_, movement_, filings_;
    std::shared_ptr<Json> answer_;
};

}  // namespace functions::company
