#pragma once
// The dated-event calendars of one family: earnings report dates (EVTS) and corporate actions
// (CACS). The server narrows by window, market and, on request, the user's watchlist names;
// every control change reloads. A double-click opens the company's DES.
#include <QString>
#include <QStringList>

#include <optional>

#include "core/api_client.h"
#include "shell/panels/panel.h"
#include "widgets/board_model.h"

class ElidedLabel;
class QCheckBox;
class QComboBox;
class QPushButton;
class QTableView;

namespace functions::news {

class EventCalendarPanel : public Panel {
    Q_OBJECT
public:
    void set_context(const std::optional<SecuritySummary>& security, const QStringList& arguments = {}) override;
    void refresh() override;
    void detach() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return model_; }

    // The row's DES command; nothing for a row without a checked ticker and exchange.
    void open_row(int row);

    // The query of the last request (read by tests: a query shows nowhere on screen and the
    // server logs paths only).
    const QueryParams& last_params() const { return last_params_; }

protected:
    // `lead`: a choice the panel puts first in its toolbar (CACS's type), with its label.
    struct Setup {
        QString mnemonic;
        QString title;
        QString path;
        ColumnSpecs columns;
        QString lead_label;
        QStringList lead_choices;
    };
    EventCalendarPanel(ApiClient& api, const Setup& setup, QWidget* parent);

    QComboBox* lead_box() const { return lead_box_; }
    // The parameters the panel adds to the window, market and watchlist.
    virtual void add_params(QueryParams& params) const { (void)params; }
    // One table row of an event (its "command" key checked).
    virtual BoardRow row_of(const Json& event) const = 0;
    // The status line after an answer with these events.
    virtual QString summary(const Json& events) const = 0;
    // Whether an event's members have the types the rows read.
    virtual bool well_formed(const Json& event) const = 0;

private:
    void render(const Json& answer);

    Setup setup_;
    QComboBox* lead_box_ = nullptr;
    QComboBox* market_box_ = nullptr;
    QComboBox* range_box_ = nullptr;
    QCheckBox* watchlist_box_ = nullptr;
    QPushButton* reload_ = nullptr;
    BoardModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QueryParams last_params_;
};

// Earnings report dates around today, with the slot before the open or after the close.
class EvtsPanel : public EventCalendarPanel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "EVTS";
    explicit EvtsPanel(ApiClient& api, QWidget* parent = nullptr);

    // "BMO" for exactly "BeforeMarket", "AMC" for exactly "AfterMarket", else "—".
    static QString timing_text(const Json& timing);

protected:
    BoardRow row_of(const Json& event) const override;
    QString summary(const Json& events) const override;
    bool well_formed(const Json& event) const override;
};

// Announced dividends and splits by ex-date.
class CacsPanel : public EventCalendarPanel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "CACS";
    explicit CacsPanel(ApiClient& api, QWidget* parent = nullptr);

    // The amount in the shortest general form of at most six significant digits; "—" when
    // it does not read as a number.
    static QString amount_text(const Json& amount);

protected:
    void add_params(QueryParams& params) const override;
    BoardRow row_of(const Json& event) const override;
    QString summary(const Json& events) const override;
    bool well_formed(const Json& event) const override;
};

}  // namespace functions::news
