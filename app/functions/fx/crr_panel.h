#pragma once
// CRR: the commodity lines the server carries, ranked by close-to-close return over one
// window (one day, one week, one month or the year to date). The ranking is the server's;
// the panel numbers the rows as received and charts a double-clicked line.
#include <QString>
#include <QStringList>

#include "core/json.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class QComboBox;
class QTableView;

namespace functions::fx {

class CrrModel;

class CrrPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "CRR";
    static const QStringList& WINDOWS();  // "1D", "1W", "1M", "YTD"

    explicit CrrPanel(ApiClient& api, QWidget* parent = nullptr);

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

    QString window() const;
    // The answer of one load; public so that a test can hand it over.
    void _render(const Json& payload);

private:
    QComboBox* window_box_ = nullptr;
    CrrModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    ElidedLabel* status_ = nullptr;
};

}  // namespace functions::fx
