#pragma once
// MEMB: the current members of one index with market, name, sector, industry and index
// weight; a member matched to a known security opens its DES on double-click. One request.
#include <QString>

#include "functions/markets/memb_payload.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"

class ElidedLabel;
class QLabel;
class QTableView;

namespace functions::markets {

// The member board: six cells per member in payload order and the member's drill-down
// command (command_at), or none.
class MembModel : public BoardModel {
    Q_OBJECT
public:
    explicit MembModel(QObject* parent = nullptr);

    // Replaces the rows in one model reset.
    void set_members(const QList<IndexMember>& members);
};

// The status line of an answer.
QString memb_status(const IndexMembersPayload& answer);

class MembPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "MEMB";

    explicit MembPanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

private:
    void on_members(const Json& answer);

    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    MembModel* model_ = nullptr;
    QTableView* table_ = nullptr;
};

}  // namespace functions::markets
