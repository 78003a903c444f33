#pragma once
// WCRS: the stored reference-rate currencies against one base currency: each one's spot (the
// value of one unit in the base) and its moves over a day, a week, a month and the year to
// date, positive where the currency strengthened against the base. "WCRS EUR" opens it
// against the euro; the base box picks another.
#include <QString>

#include "core/json.h"
#include "shell/panels/panel.h"

class BoardModel;
class QComboBox;
class QLabel;

namespace functions::fx {

class WcrsPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "WCRS";
    static inline const QString DEFAULT_BASE = QStringLiteral("USD");

    explicit WcrsPanel(ApiClient& api, QWidget* parent = nullptr);

    // A first argument of exactly three letters becomes the base (upper-cased), then loads.
    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;
    // "WCRS {base}", or "WCRS" with no base.
    QString display_title() const override;

    QString base() const;
    // Whether the current load has answered (either way).
    bool settled() const { return settled_; }

private:
    void fill_bases();
    void select_base(const QString& code);
    void render(const Json& answer);

    QComboBox* base_box_ = nullptr;
    BoardModel* board_ = nullptr;
    QLabel* status_ = nullptr;
    bool settled_ = false;
};

}  // namespace functions::fx
