#pragma once
// OWN: one common stock's ownership structure as a card: the share held by institutions as a
// large figure, then the insiders' share, shares outstanding against the free float, and the
// latest short interest where the provider carries it (US names).
#include <QString>

#include "core/json.h"
#include "functions/company/ownership_readers.h"
#include "shell/panels/panel.h"

class QLabel;
class ElidedLabel;

namespace functions::company {

class OwnPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "OWN";

    explicit OwnPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;

    void accept(const Json& answer);

private:
    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QLabel* figure_ = nullptr;
    QList<QLabel*> values_;
};

}  // namespace functions::company
