#pragma once
// ALRT: the user's alert rules kept on the server, which evaluates them itself (hourly, from
// stored closes and delayed quotes) and sends the notifications. Each rule arrives with the
// server's reading at read time, shown as it comes. The board creates, edits and deletes rules
// through the editor; a symbol given with the command only prefills a new rule.
#include <QAbstractTableModel>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

#include "shell/command/symbol_resolver.h"
#include "functions/tools/alrt_dialog.h"
#include <nlohmann/json.hpp>

#include "core/json.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class QTableView;

namespace functions::tools {

// The "Rule" cell of a rule: its target, operator and threshold in words.
QString rule_text(const Json& rule);

struct RuleStatus {
    QString text;
    QString colour;  // a palette colour
};
// The "Status" cell of a rule and its colour.
RuleStatus status_text(const Json& rule);

// The rules as the server sent them, unsorted: "Name", "Rule", "Current", "Status", "Last fired".
class AlertsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static const QStringList& COLUMNS();
    using QAbstractTableModel::QAbstractTableModel;

    void set_rules(const QList<Json>& rules);
    // The rule of a row; nullptr outside the list.
    const Json* rule_at(int row) const;
    const QList<Json>& rules() const { return rules_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<Json> rules_;
};

class AlrtPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "ALRT";

    explicit AlrtPanel(ApiClient& api, QWidget* parent = nullptr);
    ~AlrtPanel() override;

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return model_; }

    // The writes, each under the panel's own write identity: a success closes the editor
    // (when given) and reloads; a refusal shows in the editor and on the status line.
    void submit_create(const Json& body, QDialog* editor = nullptr);
    void submit_update(qint64 id, const Json& body, QDialog* editor = nullptr);
    void submit_delete(qint64 id);

    // The toolbar's actions (`confirm` false skips the deletion question, for tests).
    void add_dialog();
    void edit_dialog();
    void delete_selected(bool confirm = true);

    // The arrivals (open to tests).
    void render(const Json& answer);

private:
    const Json* current_rule() const;
    void open_editor(const Json* rule);
    void after_mutation(QDialog* editor);
    void refused(const ApiError& error, QDialog* editor);
    void part_done();

    SymbolResolver resolver_;
    std::optional<SecuritySummary> prefill_;
    QStringList metrics_;
    QList<QPair<QString, QString>> series_;
    int pending_ = 0;         // the parts of the current load still under way
    bool load_failed_ = false;
    QString summary_;         // the board's status once every part is in
    // Writes run under an identity of their own, so a reload never drops their answers.
    RequesterId own_{QStringLiteral("alrt-write:")};

    ElidedLabel* status_ = nullptr;
    AlertsModel* model_ = nullptr;
    QTableView* board_ = nullptr;
};

}  // namespace functions::tools
