#pragma once
// PRIV: the signed-in account's own data. What the server holds for it, counted per table;
// a copy of the whole account saved to a file; the switch that stops its usage being
// counted; the deletion of what was counted; and the erasure of the account, which signs
// this machine out. Writes run beside the reloads, so a reload never loses their outcome.
#include <QString>

#include <memory>

#include "core/json.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/panel_frame.h"

class BoardModel;
class BoardRow;
struct ApiError;
class QCheckBox;
class QPushButton;

namespace functions::shell {

class WriteRequester;

class PrivPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "PRIV";

    explicit PrivPanel(ApiClient& api, QWidget* parent = nullptr);
    ~PrivPanel() override;

    void refresh() override;
    void detach() override;
    QLabel* status_label() const override { return status_; }
    void export_csv() override;

    // "tavrel_{sign-in name}_{local stamp}", every character that is not a letter or digit
    // of the name as "_"; "account" before anything is loaded.
    QString copy_basename() const;
    // The board rows, the rows held and the texts of an answer.
    static QList<BoardRow> rows_of(const Json& payload);
    static qint64 rows_held(const Json& payload);
    static QString summary(const Json& activity, qint64 rows);
    static QString notice(const Json& retention);

    void _download();
    void _toggle_opt_out(bool out);
    void _forget_usage();
    void _erase();

private:
    void _render(const Json& payload);
    void _failed(const ApiError& error);
    void _save_export(const Json& copy);
    void _erased(const Json& answer);
    // Tells this window's usage reporter whether the account is counted.
    void tell_reporter(bool opted_out);

    std::unique_ptr<WriteRequester> writer_;
    std::shared_ptr<Json> payload_ = std::make_shared<Json>();
    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    BoardModel* model_ = nullptr;
    KvPairs account_;
    QLabel* notice_ = nullptr;
    QCheckBox* opt_out_ = nullptr;
};

}  // namespace functions::shell
