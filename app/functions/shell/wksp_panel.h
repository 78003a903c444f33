#pragma once
// WKSP: the board of named workspaces kept on this machine. It lists every stored workspace
// with what it holds, shows the contents of one, and offers save, restore and delete. It
// performs none of them itself: each button emits the command a user would type
// ("WKSP SAVE NAME", "WKSP NAME", "WKSP DEL NAME") on command_requested, and the shell runs
// it, then reloads this board. The panel sends no request.
//
// The name is checked against the workspace name rules before anything is emitted, so the
// text of the name field can never become another verb ("DEL X" typed as a name deletes
// nothing): a refused name is reported on the status line and nothing is emitted.
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"

class AccountSettings;
class ElidedLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class SectionBox;
class WorkspaceStore;
struct Workspace;

namespace functions::shell {

class WkspPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "WKSP";
    static constexpr int FUNCTIONS_SHOWN = 6;
    static constexpr int NAME_FIELD_WIDTH = 160;

    // `store`: the settings store the workspaces live in (not owned); none opens the
    // terminal's own.
    explicit WkspPanel(ApiClient& api, AccountSettings* store = nullptr, QWidget* parent = nullptr);
    ~WkspPanel() override;

    // A first argument fills the name field before the board renders.
    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    // Renders the board, the store box, the contents and the status line from the store.
    void refresh() override;
    QString display_title() const override { return QString::fromLatin1(FUNCTION); }

    // One row per readable stored workspace, in name order.
    BoardEntries board_rows() const;

    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

    // The command a button would emit for the current name, or none (the refusal is then on
    // the status line). `verb` is "SAVE", "DEL" or empty for a restore.
    std::optional<QString> command_for(const QString& verb);

private:
    void _pick_row(int row);
    void _show_contents(const std::optional<QString>& name);
    void _act(const QString& verb);
    void _restore_row(int row);
    std::optional<QString> _row_name(int row) const;

    std::unique_ptr<WorkspaceStore> store_;
    BoardModel* board_model_ = nullptr;
    BoardModel* contents_model_ = nullptr;
    QTableView* board_view_ = nullptr;
    QTableView* contents_view_ = nullptr;
    SectionBox* contents_box_ = nullptr;
    KvPairs store_pairs_;
    QLineEdit* name_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* restore_ = nullptr;
    QPushButton* delete_ = nullptr;
    ElidedLabel* status_ = nullptr;
};

// "DES GP WEI": every function of a workspace joined by blanks, "no panels stored" for none.
QString functions_tip(const Workspace& workspace);
// "saved by this client's format", or the format it has and the one this client reads.
QString status_tip(const Workspace& workspace);
// The first FUNCTIONS_SHOWN mnemonics joined by blanks, then " +{k}" for the k left out.
QString functions_text(const Workspace& workspace);

}  // namespace functions::shell
