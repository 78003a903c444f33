#pragma once
// The IPO calendar (ECDR): the offerings the server's global IPO feed holds for a window around
// today, on every exchange — dates, price range or offer price, shares and the deal's stage.
// Most of these companies are not securities the terminal carries, so rows do not drill. The
// deal filter is local: choosing a stage asks nothing.
#include <QString>

#include <memory>

#include "core/api_client.h"
#include "core/json.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"

class ElidedLabel;
class QComboBox;
class QTableView;

namespace functions::news {

// The offer price once priced, else "{low}–{high}" of the prospectus range, else "—"; each in
// the shortest general form of at most six significant digits.
QString ecdr_price_text(const Json& event);
// The first trading day, or "filed {filing date}" for a filing without one.
QString ecdr_date_text(const Json& event);
// The whole number of shares with "," between thousands; "—" when it does not read.
QString ecdr_shares_text(const Json& event);

class EcdrPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "ECDR";
    explicit EcdrPanel(ApiClient& api, QWidget* parent = nullptr);
    ~EcdrPanel() override;

    void refresh() override;
    void detach() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return model_; }

    // The query of the last request (read by tests: a query shows nowhere on screen and the
    // server logs paths only).
    const QueryParams& last_params() const { return last_params_; }

private:
    void render(const Json& answer);
    void apply_filter();

    std::unique_ptr<Json> events_;  // the last answer's events; an empty list before the first
    QComboBox* deal_box_ = nullptr;
    QComboBox* range_box_ = nullptr;
    BoardModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QueryParams last_params_;
};

}  // namespace functions::news
