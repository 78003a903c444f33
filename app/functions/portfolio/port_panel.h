#pragma once
// PORT: one of the user's server-stored portfolios. A ribbon of the book's headline figures,
// the holdings book with its frozen totals row, and the time-weighted return against the
// benchmark. Everything is derived by the server from the trade ledger kept in PRTU; the panel
// writes nothing. The full performance series is fetched once per portfolio load and
// re-windowed locally; each range click asks only for the window's statistics. A quote poll
// every two minutes, paused while every exchange of the book is known closed, re-values the
// rows at live prices; the chart and the ribbon's "Day" stay end-of-day.
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>
#include <vector>

#include "payloads/list_payloads.h"
#include "functions/portfolio/port_holdings.h"
#include "core/json.h"
#include "shell/panels/panel.h"
#include "core/requester.h"
#include "widgets/panel_frame.h"

class ElidedButton;
class ElidedLabel;
class MultiLineChart;
class QButtonGroup;
class QComboBox;
class QTableView;
class TotalsModel;

namespace functions::portfolio {

class PortPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "PORT";
    static constexpr int POLL_MS = 120000;
    static constexpr int STATUS_MS = 900000;
    static const QString FOOTNOTE;
    // The ribbon's keys and captions, in order.
    static const QList<QPair<QString, QString>>& RIBBON();

    explicit PortPanel(ApiClient& api, QWidget* parent = nullptr);
    ~PortPanel() override;

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    void detach() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;
    std::optional<QString> export_content() const override;
    // Combo picks drop the answers still in flight without a reload. A range click drops only
    // the window statistics asked for before it (they run under a requester of their own), so
    // it never strands the positions or the list of a load still under way.
    int generation() const override { return Panel::generation() + local_generation_; }

    void fetch_market_status();
    bool gate_open() const;
    void poll_quotes(bool force = false);
    // The text of a ribbon cell as last rendered; "—" when unset.
    QString stat_value(const QString& key) const;
    // A click on a range button by its label.
    void click_range(const QString& label);

    // Reads a quotes answer into the book (the poll's and the first load's step; a test hands
    // it an answer of its own).
    void on_quotes(const Json& answer);

private:
    ElidedButton* range_button(const QString& label) const;
    std::optional<qint64> selected_id() const;
    void on_portfolios(const Json& answer);
    void on_positions(const Json& answer);
    void on_window(const Json& answer);
    void on_series(const Json& answer);
    void on_market_status(const Json& answer);
    QWidget* build_book();
    void install_shared_widths();
    void render_totals_row();
    void render_ribbon();
    // Sets where the body stacks the chart under the book: below the book's width beside the
    // chart's least.
    void fold_body();
    void set_stat(const QString& key, const QString& text, const QString& colour);
    void load_portfolio();
    void portfolio_picked();
    void request_window();
    void request_series();
    void replot();
    std::optional<QString> window_from() const;
    void set_status(const QString& text);
    void fail(const QString& text);

    ElidedLabel* status_ = nullptr;
    QLabel* title_ = nullptr;
    QComboBox* portfolio_box_ = nullptr;
    QButtonGroup* range_group_ = nullptr;
    QList<ElidedButton*> range_buttons_;
    HoldingsModel* model_ = nullptr;
    TotalsModel* totals_ = nullptr;
    QTableView* book_view_ = nullptr;
    QTableView* totals_view_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    QWidget* book_scroll_ = nullptr;
    PanelFrame frame_;

    QList<PortfolioEntry> portfolios_;
    std::optional<qint64> pending_id_;
    QList<PositionRow> positions_;
    PortfolioTotals totals_payload_;
    QString base_currency_;
    ContribMap contrib_;
    QMap<QString, QPair<QString, QString>> stats_;
    QHash<QString, std::optional<bool>> market_status_;
    QString range_label_ = QStringLiteral("1Y");
    QStringList perf_dates_;
    std::vector<std::optional<double>> perf_twr_;
    std::optional<std::vector<std::optional<double>>> perf_bench_;
    QString bench_name_ = QStringLiteral("benchmark");
    QTimer poll_timer_;
    QTimer status_timer_;
    int local_generation_ = 0;
    RequesterId window_{QStringLiteral("port-window:")};
    QPointer<ApiClient> api_guard_;
    bool failed_ = false;
};

}  // namespace functions::portfolio
