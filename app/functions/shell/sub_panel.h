#pragma once
// SUB: the mail this terminal sends the signed-in account, one switch per kind (alerts when
// they fire, the summary of its own things) with the period the server offers, the address
// it goes to and whether the server can send mail at all. A write is followed by a reload,
// so what is drawn is what the server stored.
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "core/json.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"
#include "widgets/panel_frame.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace functions::shell {

class SubPanel;
class WriteRequester;

// One kind's switch, period and last-sent line.
class SubKindRow : public QWidget {
    Q_OBJECT
public:
    SubKindRow(const QString& kind, const QString& note, SubPanel& panel);
    // Fills the row from its subscription row (an empty object when the answer lacks it);
    // nothing done here sends a write.
    void set_state(const Json& row, bool usable);
    // The period to send: the one offered choice, else the selected one; empty for none.
    QString frequency() const;
    QString kind() const { return kind_; }

private:
    void _changed(bool on);
    void _period_changed();

    QString kind_;
    SubPanel& panel_;
    QStringList choices_;
    bool loading_ = false;
    QCheckBox* on_ = nullptr;
    QComboBox* periods_ = nullptr;
    QLabel* period_ = nullptr;
    QLabel* last_sent_ = nullptr;
};

class SubPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "SUB";

    explicit SubPanel(ApiClient& api, QWidget* parent = nullptr);
    ~SubPanel() override;

    void refresh() override;
    void detach() override;
    QLabel* status_label() const override { return status_; }
    std::optional<QString> export_content() const override { return std::nullopt; }

    // PUT the kind's state (with the period when there is one), then reload.
    void write(const QString& kind, bool enabled, const QString& frequency);
    static QString summary(bool configured, bool has_address, int switched_on);
    // The period word as shown.
    static QString period_label(const QString& word);

private:
    void _render(const Json& payload);

    std::unique_ptr<WriteRequester> writer_;
    std::shared_ptr<Json> payload_ = std::make_shared<Json>();
    PanelFrame frame_;
    ElidedLabel* status_ = nullptr;
    QList<SubKindRow*> rows_;
    KvPairs where_;
};

}  // namespace functions::shell
