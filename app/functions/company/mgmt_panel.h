#pragma once
// MGMT: the officers and board members of a common stock from its stored profile: name,
// title and birth year, in the order the profile lists them.
#include <QString>

#include "core/json.h"
#include "functions/company/ownership_readers.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"

class QLabel;
class ElidedLabel;

namespace functions::company {

// The officer rows of a profile answer (none without `profile` or `officers`).
BoardEntries mgmt_rows(const Json& answer);

class MgmtPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "MGMT";

    explicit MgmtPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return model_; }

    void accept(const Json& answer);

private:
    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    BoardModel* model_ = nullptr;
};

}  // namespace functions::company
