#pragma once
// HDS: the largest institutional and fund holders of a common stock as the data provider
// reports them (shares, percent of shares outstanding, the change since the holder's previous
// report, the report date), narrowed by kind; the status line gives the stored counts of both
// kinds and the date the lists stand at.
#include <QString>

#include <utility>

#include "core/json.h"
#include "functions/company/ownership_readers.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"

class QComboBox;
class QLabel;
class ElidedLabel;

namespace functions::company {

// The holder rows, in the order received.
BoardEntries hds_rows(const Json& answer);

class HdsPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "HDS";
    static const QString HINT;

    explicit HdsPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return model_; }

    void accept(const Json& answer);

private:
    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QComboBox* kind_box_ = nullptr;
    BoardModel* model_ = nullptr;
};

}  // namespace functions::company
