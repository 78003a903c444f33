#pragma once
// INSD: a common stock's insider transactions from the stored Form 4 filings, newest first:
// who traded, their role, the transaction code, acquired or disposed, shares, price, value
// and the holding after the trade; the status line gives what is stored for the stock.
#include <QString>

#include <utility>

#include "core/json.h"
#include "functions/company/ownership_readers.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"

class QLabel;
class ElidedLabel;

namespace functions::company {

BoardEntries insd_rows(const Json& answer);

class InsdPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "INSD";
    static const QString HINT;

    explicit InsdPanel(ApiClient& api, QWidget* parent = nullptr);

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
