#pragma once
// The watchlist (W): one of the user's server-stored watchlists at a time, one row per
// security, kept current by a quote stream of the panel's own and, while the stream is down,
// by a REST poll every 120 s that pauses while every exchange of the list is known closed.
// Lists are created and deleted and securities added and removed on the panel; every write
// is followed by a full reload from the server.
//
// Stream messages are merged into the stored quotes as they come; the rows are rebuilt from
// the store at most every RENDER_MS, so a list of hundreds of names streaming tens of quotes
// a second each repaints a few times a second, not once per message. A rebuild that keeps the
// same securities in the same order repaints only the cells that changed and keeps the user's
// row; the column widths then follow at most once a second.
//
// After the stream reconnects (a drop, a new session), every row keeps its last price marked
// stale ("*") until a fresh quote for it arrives: nothing that predates the reconnect shows
// as live.
#include <QAbstractTableModel>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

#include "payloads/list_payloads.h"
#include "functions/portfolio/new_watchlist_dialog.h"
#include "core/json.h"
#include "shell/panels/panel.h"
#include "core/requester.h"

class ElidedLabel;
class QComboBox;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QTableView;
class StreamClient;
struct StreamQuote;

namespace functions::portfolio {

// One stored quote of a security: a poll row, with stream messages merged into it.
struct WatchQuote {
    std::optional<double> price;
    std::optional<double> change_pct;  // percent units
    std::optional<double> volume;
    QString mode;         // the source word as served ("delayed", "eod", "live", ...)
    bool stale = false;
    bool streamed = false;  // the price came from the stream
};

// The market flag of an exchange: true, false, or none when the server cannot say.
using MarketStatusMap = QHash<QString, std::optional<bool>>;

// One row of the table.
struct WRow {
    QString symbol;               // "{ticker}:{exchange}"
    std::optional<bool> market;   // the exchange's is_open; none when null or absent
    QString name;
    std::optional<double> last;
    std::optional<double> change_pct;  // percent units
    std::optional<double> volume;
    QString source;               // the mode, "—" without one, "*" appended when stale
    QString currency;
    qint64 security_id = 0;

    bool operator==(const WRow&) const = default;
};

// The rows of the items in list order, from the stored quotes and market status.
QList<WRow> w_rows(const QList<WatchlistItem>& items, const QHash<qint64, WatchQuote>& quotes,
                   const MarketStatusMap& status);

// The market-hours gate over the items' exchanges: open when some exchange has a status other
// than exactly false (open, null, or absent from the map); closed when every one is known
// closed, and for a list without exchanges.
bool market_gate_open(const QList<WatchlistItem>& items, const MarketStatusMap& status);

// A stream message merged into the stored quote of its security: price, change and mode
// from the message (missing when it has none), the polled volume kept, marked streamed and
// fresh unless stamped no later than `reconnect_floor` (the newest quote time the stream had
// sent before its last reconnect), which keeps it stale.
WatchQuote merge_stream_quote(const WatchQuote& stored, const StreamQuote& message, const QDateTime& reconnect_floor);

class WModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // "Ticker", "Mkt", "Name", "Last", "Chg%", "Volume", "Src", "CCY"
    static const QStringList& COLUMNS();

    using QAbstractTableModel::QAbstractTableModel;

    // Rebuilds every row. When the rows are the same securities in the same order the cells
    // change in place (the selection and current row stay); otherwise the model is reset.
    void set_rows(const QList<WatchlistItem>& items, const QHash<qint64, WatchQuote>& quotes,
                  const MarketStatusMap& status);
    const QList<WRow>& rows() const { return rows_; }
    // The security id of a row; none outside the table.
    std::optional<qint64> security_id_at(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<WRow> rows_;
};

class WPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "W";
    static constexpr int POLL_MS = 120000;
    static constexpr int STATUS_MS = 900000;
    // The longest a stream message waits before the rows show it.
    static constexpr int RENDER_MS = 50;
    // Column widths follow the streamed prices at most this often; a new set of rows (a
    // reset) and a resize are fitted at once.
    static constexpr int REFIT_MS = 1000;

    explicit WPanel(ApiClient& api, QWidget* parent = nullptr);
    ~WPanel() override;

    void refresh() override;
    void detach() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override { return model_; }
    // The panel's own generation on top of the base's: a change of list drops the answers
    // still in flight without a reload.
    int generation() const override { return Panel::generation() + local_generation_; }

    // GET /v1/markets/status; errors are ignored.
    void fetch_market_status();
    // Whether a timed poll may run: some exchange of the list is open or cannot be said to be
    // closed. Closed for a list without exchanges.
    bool gate_open() const;
    // One quote poll; an unforced one stands down while the stream is connected and pauses
    // while the gate is closed.
    void poll_quotes(bool force = false);
    // POST of a new list, then a reload that selects it; the dialog that asks for the name.
    void create_list(const QString& name);
    // Asks, then deletes the selected list and reloads.
    void delete_current_list();
    // Adds the symbol field's security to the selected list; removes the current row's.
    void add_symbol();
    void remove_current();

    // The intervals of the quote poll and the market-status timers (tests).
    void set_timer_intervals(int poll_ms, int status_ms);

    // Market-status answers and failures handled so far. A failed read is ignored by design
    // (the last map stays), so nothing on screen tells that it has come back.
    int market_status_answers() const { return market_status_answers_; }

    // Arrival steps, each reading one answer or stream message as the panel's own requests
    // and stream deliver them (a test or the benchmark hands them answers of its own).
    void on_items(const Json& answer);
    void on_market_status(const Json& answer);
    void on_stream_quote(const QVariantMap& message);

private:
    void on_watchlists(const Json& answer);
    void on_quotes(const Json& answer, int stream_epoch);
    void on_stream_state(bool connected);

    enum class Failed { None, Lists, Items, Quotes, Write };

    std::optional<qint64> selected_list_id() const;
    QString selected_list_name() const;
    void request_items();
    void render();
    void schedule_render();
    void set_status(const QString& text);
    void fail(Failed part, const QString& text);
    void fail(Failed part, const ApiError& error);
    void reload_after_write(const std::optional<QString>& select = std::nullopt);
    void list_chosen();
    void on_search(const Json& answer, const QString& typed);
    void update_title();
    void fit_columns();
    QList<int> changing_text_widths() const;

    QComboBox* list_box_ = nullptr;
    QPushButton* new_list_ = nullptr;
    QPushButton* delete_list_ = nullptr;
    QLineEdit* symbol_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QTableView* table_ = nullptr;
    WModel* model_ = nullptr;

    QList<WatchlistEntry> watchlists_;
    QList<WatchlistItem> items_;
    QHash<qint64, WatchQuote> quotes_;
    MarketStatusMap market_status_;
    std::optional<QString> pending_select_;
    bool stream_on_ = false;
    StreamClient* stream_ = nullptr;
    QTimer poll_timer_;
    QTimer status_timer_;
    QTimer render_timer_;
    QTimer refit_timer_;
    QElapsedTimer last_fit_;
    bool reset_since_fit_ = true;
    bool cells_since_fit_ = false;
    QList<int> fitted_text_widths_;  // the widest text of each changing column at the last fit
    int local_generation_ = 0;
    int market_status_answers_ = 0;
    QString title_;

    // Reconnect bookkeeping: connections made so far, and the newest quote time the stream
    // had sent before the current connection (a message stamped no later is no fresh quote).
    int stream_epoch_ = 0;
    QDateTime newest_stream_ts_;
    QDateTime reconnect_floor_;

    // The failure of the current load, which arrivals leave on the status line.
    Failed failed_ = Failed::None;

    // Searches and writes run under an identity of their own: a reload or a change of list
    // never drops their answers, so a typed symbol is never lost in between.
    RequesterId own_{QStringLiteral("w-edit:")};
    QPointer<ApiClient> api_guard_;  // the client may be gone when the panel is destroyed late
    QPointer<NewWatchlistDialog> name_dialog_;
    QPointer<QMessageBox> delete_question_;
};

}  // namespace functions::portfolio
