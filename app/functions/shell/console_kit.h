#pragma once
// What the operator console's views share, and with them the group admin panel: the view
// protocol, the console's formatters, the flat string table model and its view, the header
// row both consoles draw (badge, view title, path, summary, cadence, status, reload, view
// buttons), and the requester their writes run under.
#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/api_client.h"
#include "core/json.h"
#include "core/requester.h"
#include "widgets/column_spec.h"

class ElidedButton;
class ElidedLabel;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableView;
class QVBoxLayout;
class QWidget;

namespace functions::shell {

// What every view of a console offers its panel. A view is built once, kept for the panel's
// life, reads through the panel's client with the panel as requester and reports through the
// panel's status line.
class ConsoleView {
public:
    virtual ~ConsoleView() = default;
    virtual QString subtitle() const = 0;
    virtual QString endpoint() const = 0;
    // Issues the view's reads; after a successful write a view calls it itself, which neither
    // bumps the generation nor writes "loading…".
    virtual void refresh() = 0;
};

// The console's reload period.
inline constexpr int CONSOLE_REFRESH_MS = 60000;

// ---- formatters -------------------------------------------------------------------------

// An ISO stamp read off its own clock (an offset or "Z" is not applied); none when empty or
// unreadable.
std::optional<QDateTime> parse_ts(const QString& text);
// "MM-DD HH:MM"; "—" when empty; the text itself when it does not read.
QString fmt_ts(const QString& text);
// "YYYY-MM-DD HH:MM" by the same rule (the group admin panel and the usage view).
QString fmt_ts_year(const QString& text);
// 512 B, 1.5 KiB, 465.8 GiB; "—" for anything that is not a JSON number.
QString fmt_bytes(const Json& value);
// The divisor and unit fmt_bytes would print a total in.
std::pair<double, QString> byte_scale(double total);
// A number or decimal text with `decimals` places, "," grouping, then "%"; "—" when missing.
QString fmt_pct(const Json& value, int decimals = 1);
// No decimals, no grouping, then "%".
QString fmt_use(const Json& value);
// A reading (or the reading of a [reading, limit] pair) with one decimal.
QString fmt_celsius(const Json& value);
// No decimals, no unit.
QString fmt_limit(const Json& value);
// One decimal and " °C"; "no limit" when missing.
QString fmt_headroom(const Json& value);
// 1h 04m, 12m 04s, 58s; "—" when missing or negative.
QString fmt_duration(std::optional<double> seconds);
// A job's run time from started_at/finished_at (a running job counts to `now`); none when
// it never started or ended without a finish.
std::optional<double> job_seconds(const Json& job, const QDateTime& now);
// A job's detail as one line: "key value · key value", numbers grouped; "—" when empty.
QString detail_line(const Json& detail);
// Whether a sensor reading is at or past its own ceiling (high, else critical).
bool over_limit(const Json& sensor);
// Sensors grouped by chip ("?" for none), in the order chips first occur.
std::vector<std::pair<QString, std::vector<Json>>> by_chip(const Json& sensors);
// The sensor with the highest reading (the first of equals); none when none has one.
std::optional<Json> hottest(const Json& sensors);
// A foreground hook that answers the colour whatever the value.
ColourHook fixed_colour(const QString& colour);
// DOWN_RED for a count other than 0, DIM_TEXT otherwise.
QString bad_or_quiet(const Json& count);
// A user's group, " (admin)" after it for a group administrator; "—" without a group.
QString group_cell(const Json& user);
// A hidden, elided caption-coloured label for what the host does not report, made in `parent`.
ElidedLabel* unavailable(const QString& text, QWidget* parent = nullptr);

// ---- the flat string table --------------------------------------------------------------

// Rows of display texts; a flagged row is drawn whole in the flag's colour (DOWN_RED for the
// operator console's alerts, MUTED for the group panel's dimmed rows).
class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        QStringList cells;
        bool flagged = false;
    };
    explicit ListModel(QStringList titles, QString flag_colour, QObject* parent = nullptr);

    void set_rows(QList<Row> rows);
    const QList<Row>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QStringList titles_;
    QString flag_colour_;
    QList<Row> rows_;
};

// A plain table over a ListModel: alternating rows, no row header, columns to their contents
// and the last stretched, whole-row single selection.
QTableView* list_table(ListModel* model);

// ---- the header both consoles draw --------------------------------------------------------

struct ConsoleHeader {
    QLabel* title = nullptr;
    ElidedLabel* path = nullptr;
    ElidedLabel* summary = nullptr;
    ElidedLabel* status = nullptr;
    QPushButton* reload = nullptr;
    QButtonGroup* views = nullptr;
    QList<ElidedButton*> buttons;
};
// Lays the header row and the rule under it into `outer`.
ConsoleHeader console_header(QWidget* panel, QVBoxLayout* outer, const QString& badge, const QStringList& codes);
// Writes "updated HH:MM:SS" (the client's clock) on a status label.
void show_updated(ElidedLabel* status);

// A view's window row: a checkable button per window ("window_<label>", `checked` pressed)
// and the dim scope line after them, which takes the rest of the row. `clicked` gets the
// label of the button pressed.
struct WindowRow {
    QHBoxLayout* row = nullptr;
    ElidedLabel* scope = nullptr;
};
WindowRow window_row(QWidget* view, const QStringList& windows, const QString& checked,
                     std::function<void(const QString&)> clicked);

// A Yes/No question; true only for Yes. Named "consoleQuestion" for the tests that answer it.
bool confirm(QWidget* parent, const QString& title, const QString& text);

// The requester a console's writes run under: its own generation, which the console's reloads
// never raise, so a write's answer is always shown. Registered with the client while it lives.
class WriteRequester : public RequesterId {
public:
    explicit WriteRequester(ApiClient& api);
    ~WriteRequester() override;
    void leave();

private:
    QPointer<ApiClient> api_;
};

}  // namespace functions::shell
