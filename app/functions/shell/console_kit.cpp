/*
 * Turns JSON answers into display text and builds the table, header and window widgets that the
 * consoles share. The formatters keep no state: each takes a value or text and falls back to a
 * dash or a set wording when nothing can be shown. Stamps go through parse_ts, which gives a wall
 * clock labelled UTC, and job_seconds relies on that labelling when it subtracts. ListModel holds
 * finished strings that are swapped as a whole by set_rows. WriteRequester registers with the
 * client when built and drops that registration through leave, at the latest in its destructor.
 */
#include "functions/shell/console_kit.h"

#include "core/api_client.h"
#include "core/app_clock.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "core/wire.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"

#include <nlohmann/json.hpp>

#include <QButtonGroup>
#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cmath>

namespace functions::shell {

namespace {

const QString DASH = QStringLiteral("—");

QString grouped(double value, int decimals)
{
    return QLocale(QLocale::English).toString(value, 'f', decimals);
}

}  // namespace

std::optional<QDateTime> parse_ts(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // Date, optional time (with optional seconds and fraction), optional offset or "Z".
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?)?(Z|[+-]\d{2}:?\d{2})?$)"));
    const QRegularExpressionMatch m = re.match(t);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Groups that did not take part in the match come back empty and toInt makes them 0, so a bare
    // date reads as midnight and "09:30" gets 0 seconds.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks only digit counts, so "2024-02-30" or an hour of 25 gets this far and is
    // turned down here.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    // The stamp's own wall clock: the offset is kept, never applied.
    return QDateTime(date, time, QTimeZone::utc());
}

QString fmt_ts(const QString& text)
{
    // The blank test has to come first: parse_ts answers none both for blank and for unreadable
    // text, and the two print differently.
    if (text.trimmed().isEmpty()) return DASH;
    const std::optional<QDateTime> t = parse_ts(text);
    return t ? t->toString(QStringLiteral("MM-dd HH:mm")) : text;
}

QString fmt_ts_year(const QString& text)
{
    if (text.trimmed().isEmpty()) return DASH;
    const std::optional<QDateTime> t = parse_ts(text);
    return t ? t->toString(QStringLiteral("yyyy-MM-dd HH:mm")) : text;
}

std::pair<double, QString> byte_scale(double total)
{
    static const QStringList UNITS{"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
    double divisor = 1;
    int unit = 0;
    // Each step divides by 1024 once more: 1536 takes one step and gives {1024, "KiB"}, which
    // fmt_bytes prints as 1.5 KiB. The magnitude is tested, so a negative total scales like a
    // positive one. The bound on the unit keeps the index inside UNITS, and totals past the last
    // unit stay in PiB.
    while (std::abs(total / divisor) >= 1024 && unit < UNITS.size() - 1) {
        divisor *= 1024;
        ++unit;
    }
    return {divisor, UNITS[unit]};
}

QString fmt_bytes(const Json& value)
{
    // Stricter than the formatters below, which go through to_float: a number sent as a string
    // gives a dash here.
    if (!value.is_number()) return DASH;
    const double v = value.get<double>();
    const auto [divisor, unit] = byte_scale(v);
    return grouped(v / divisor, unit == QLatin1String("B") ? 0 : 1) + QLatin1Char(' ') + unit;
}

QString fmt_pct(const Json& value, int decimals)
{
    const std::optional<double> v = to_float(value);
    return v ? grouped(*v, decimals) + QLatin1Char('%') : DASH;
}

QString fmt_use(const Json& value)
{
    const std::optional<double> v = to_float(value);
    return v ? QString::number(*v, 'f', 0) + QLatin1Char('%') : DASH;
}

QString fmt_celsius(const Json& value)
{
    // An empty array is passed on as it is, so that value[0] is read only where a first element
    // exists.
    const Json& reading = value.is_array() && !value.empty() ? value[0] : value;
    const std::optional<double> v = to_float(reading);
    return v ? QString::number(*v, 'f', 1) : DASH;
}

QString fmt_limit(const Json& value)
{
    const std::optional<double> v = to_float(value);
    return v ? QString::number(*v, 'f', 0) : DASH;
}

QString fmt_headroom(const Json& value)
{
    const std::optional<double> v = to_float(value);
    return v ? QString::number(*v, 'f', 1) + QStringLiteral(" °C") : QStringLiteral("no limit");
}

QString fmt_duration(std::optional<double> seconds)
{
    // The finiteness test must stay ahead of the cast below, since converting infinity or NaN to
    // an integer is undefined.
    if (!seconds || *seconds < 0 || !std::isfinite(*seconds)) return DASH;
    // Fractions are cut, not rounded, and only the two largest units are printed: 3859.9 becomes
    // 3859 seconds, which reads "1h 04m" without its 19 seconds.
    const qint64 s = qint64(*seconds);
    const qint64 h = s / 3600, m = (s % 3600) / 60, r = s % 60;
    if (h > 0) return QStringLiteral("%1h %2m").arg(h).arg(m, 2, 10, QLatin1Char('0'));
    if (m > 0) return QStringLiteral("%1m %2s").arg(m).arg(r, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1s").arg(r);
}

// Subtracts two wall clocks that both carry the UTC label, so the machine's own zone never enters
// the difference. With a start of 10:00+02:00 and the current instant at 08:05 UTC, the running
// job's clock is 10:05 and the answer is 300 seconds.
std::optional<double> job_seconds(const Json& job, const QDateTime& now)
{
    const QString started = wire::text_or_empty(job, "started_at");
    const std::optional<QDateTime> start = parse_ts(started);
    if (!start) return std::nullopt;
    std::optional<QDateTime> finish = parse_ts(wire::text_or_empty(job, "finished_at"));
    if (!finish) {
        // A finish that does not parse is treated like an absent one, so only the status "running"
        // lets the count go on to the current time.
        if (wire::text_or_empty(job, "status") != QLatin1String("running")) return std::nullopt;
        // The start's own clock: its offset applied to the current instant, else local time.
        static const QRegularExpression offset(QStringLiteral(R"((Z|[+-]\d{2}:?\d{2})$)"));
        const QRegularExpressionMatch m = offset.match(started.trimmed());
        QDateTime wall = now;
        if (m.hasMatch()) {
            const QString o = m.captured(1);
            int secs = 0;
            if (o != QLatin1String("Z")) {
                // With the colon removed, "+05:30" and "+0530" both leave "0530": 5 hours and 30
                // minutes, or 19800 seconds. The sign applies to the hours and minutes together.
                const QString digits = QString(o.mid(1)).remove(QLatin1Char(':'));
                secs = (digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60) * (o.startsWith('-') ? -1 : 1);
            }
            wall = now.toUTC().addSecs(secs);
        } else {
            wall = now.toLocalTime();
        }
        // Relabels the wall clock as UTC without converting it, as parse_ts did with the start.
        // Keeping the real zone would bring the offset back into msecsTo.
        finish = QDateTime(wall.date(), wall.time(), QTimeZone::utc());
    }
    return double(start->msecsTo(*finish)) / 1000.0;
}

QString detail_line(const Json& detail)
{
    // Zero, false, an empty string and an empty object count as empty along with null. An empty
    // array does not, and prints as "[]".
    const bool empty = detail.is_null() || (detail.is_object() && detail.empty()) ||
                       (detail.is_string() && detail.get<std::string>().empty()) ||
                       (detail.is_number() && detail.get<double>() == 0) || (detail.is_boolean() && !detail.get<bool>());
    if (empty) return DASH;
    const auto text_of = [](const Json& v) -> QString {
        // Integers are taken before the general number case, because is_number is true for them as
        // well and would send them through a double.
        if (v.is_number_integer()) return QLocale(QLocale::English).toString(v.get<qint64>());
        if (v.is_number()) {
            QString s = QLocale(QLocale::English).toString(v.get<double>(), 'f', QLocale::FloatingPointShortest);
            return s;
        }
        if (v.is_string()) return QString::fromStdString(v.get<std::string>());
        if (v.is_null()) return QStringLiteral("null");
        return QString::fromStdString(v.dump());
    };
    if (!detail.is_object()) return text_of(detail);
    QStringList parts;
    for (auto it = detail.begin(); it != detail.end(); ++it)
        parts << QString::fromStdString(it.key()) + QLatin1Char(' ') + text_of(it.value());
    return parts.join(QStringLiteral(" · "));
}

bool over_limit(const Json& sensor)
{
    const Json* celsius = wire::member(sensor, "celsius");
    if (!celsius || !celsius->is_number()) return false;
    const Json* high = wire::member(sensor, "high_celsius");
    const Json* critical = wire::member(sensor, "critical_celsius");
    // A numeric high limit wins even if a critical one is present: 85 against high 80 and critical
    // 100 is over. With no high limit the same reading is compared with 100 and is not. Without
    // either there is no ceiling, and the answer is false.
    const Json* ceiling = high && high->is_number() ? high : (critical && critical->is_number() ? critical : nullptr);
    return ceiling && celsius->get<double>() >= ceiling->get<double>();
}

std::vector<std::pair<QString, std::vector<Json>>> by_chip(const Json& sensors)
{
    std::vector<std::pair<QString, std::vector<Json>>> groups;
    if (!sensors.is_array()) return groups;
    for (const Json& s : sensors) {
        QString chip = wire::text_or_number(s, "chip").value_or(QString());
        if (chip.isEmpty()) chip = QStringLiteral("?");
        // A linear search over a vector keeps the chips in order of first appearance, which a
        // sorted map would lose.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == chip; });
        // insert may move the vector's storage, so the iterator it returns replaces the old one
        // before the sensor is appended.
        if (it == groups.end()) it = groups.insert(groups.end(), {chip, {}});
        it->second.push_back(s);
    }
    return groups;
}

std::optional<Json> hottest(const Json& sensors)
{
    std::optional<Json> best;
    if (!sensors.is_array()) return best;
    for (const Json& s : sensors) {
        const Json* c = wire::member(s, "celsius");
        if (!c || !c->is_number()) continue;
        // The strict comparison keeps the first of equal readings. Only sensors with a numeric
        // reading get into best, so its "celsius" can be read without another check.
        if (!best || c->get<double>() > (*best)["celsius"].get<double>()) best = s;
    }
    return best;
}

ColourHook fixed_colour(const QString& colour)
{
    // The colour is captured by value because the hook outlives the reference passed in.
    return [colour](const QVariant&) { return QVariant(QColor(colour)); };
}

QString bad_or_quiet(const Json& count)
{
    const std::optional<double> v = to_float(count);
    return v && *v != 0 ? DOWN_RED : DIM_TEXT;
}

QString group_cell(const Json& user)
{
    const QString name = wire::text_or_empty(user, "group_name");
    if (name.isEmpty()) return DASH;
    return wire::text_or_empty(user, "group_role") == QLatin1String("admin") ? name + QStringLiteral(" (admin)") : name;
}

ElidedLabel* unavailable(const QString& text, QWidget* parent)
{
    auto* label = new ElidedLabel(text, parent);
    set_tone(label, TONE_CAPTION);
    label->hide();
    return label;
}

// ---- ListModel --------------------------------------------------------------------------

ListModel::ListModel(QStringList titles, QString flag_colour, QObject* parent)
    : QAbstractTableModel(parent), titles_(std::move(titles)), flag_colour_(std::move(flag_colour))
{
}

void ListModel::set_rows(QList<Row> rows)
{
    // The rows may change only between the begin and end calls. A reset also makes attached views
    // drop their selection and current index, so a caller that wants the selection back must
    // restore it after set_rows.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// A flat table has no children, so a valid parent must report 0 rows, and 0 columns below.
int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int ListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(titles_.size()); }

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < titles_.size())
        return titles_[section];
    return {};
}

QVariant ListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const Row& row = rows_[index.row()];
    // value() answers an empty string past the end of the list, so a row with fewer cells than
    // there are titles shows blanks.
    if (role == Qt::DisplayRole) return row.cells.value(index.column());
    if (role == Qt::ForegroundRole && row.flagged) return QColor(flag_colour_);
    return {};
}

QTableView* list_table(ListModel* model)
{
    // The kit's board view: its columns hug their titles and texts (again whenever the rows
    // change), whole rows are selected one at a time.
    QTableView* view = make_table_view(model);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    return view;
}

// ---- header -----------------------------------------------------------------------------

ConsoleHeader console_header(QWidget* panel, QVBoxLayout* outer, const QString& badge, const QStringList& codes)
{
    ConsoleHeader h;
    // The row wraps, so a quarter-screen dock keeps every control.
    QHBoxLayout* row = wrapping_row(8);
    auto* mark = new QLabel(badge);
    mark->setObjectName(QStringLiteral("consoleBadge"));
    h.title = new QLabel;
    h.title->setObjectName(QStringLiteral("viewTitle"));
    set_tone(h.title, TONE_TEXT);
    h.path = new ElidedLabel;
    h.path->setObjectName(QStringLiteral("viewPath"));
    set_tone(h.path, TONE_DIM);
    h.summary = new ElidedLabel;
    h.summary->setObjectName(QStringLiteral("summary"));
    set_tone(h.summary, TONE_UP);
    // Worked out from the reload constant, so 60000 ms reads "60 s refresh" and the label follows
    // a change of the period.
    auto* cadence = new QLabel(QStringLiteral("%1 s refresh").arg(CONSOLE_REFRESH_MS / 1000));
    set_tone(cadence, TONE_MUTED);
    h.status = status_label();
    h.status->setObjectName(QStringLiteral("status"));
    h.reload = reload_button();
    h.reload->setObjectName(QStringLiteral("reload"));
    row->addWidget(mark);
    row->addWidget(h.title);
    // The status line takes the most of what is left: a refusal is the one thing to read.
    row->addWidget(h.path, 1);
    row->addWidget(h.summary, 2);
    row->addWidget(cadence);
    row->addWidget(h.status, 4);
    row->addWidget(h.reload);
    // value(0) gives an empty string for an empty code list where indexing would fail. No signal
    // is connected in this function: the buttons and the reload control do nothing until the
    // caller wires them.
    auto [group, buttons] = make_button_group(panel, codes, {.checked = codes.value(0), .keep_text = true});
    h.views = group;
    h.buttons = buttons;
    for (ElidedButton* b : buttons) {
        b->setObjectName(QStringLiteral("view_") + b->text());
        row->addWidget(b);
    }
    outer->addLayout(row);
    auto* rule = new QFrame;
    rule->setObjectName(QStringLiteral("consoleRule"));
    rule->setFixedHeight(1);
    outer->addWidget(rule);
    return h;
}

WindowRow window_row(QWidget* view, const QStringList& windows, const QString& checked,
                     std::function<void(const QString&)> clicked)
{
    WindowRow out;
    // Made without a parent, so the caller has to put the row into a layout.
    out.row = new QHBoxLayout;
    out.row->setSpacing(8);
    auto [group, buttons] = make_button_group(view, windows, {.checked = checked, .keep_text = true});
    for (ElidedButton* b : buttons) {
        b->setObjectName(QStringLiteral("window_") + b->text());
        out.row->addWidget(b);
    }
    // With the view as context, the connection, and the callback moved into it, end when the view
    // is destroyed.
    QObject::connect(group, &QButtonGroup::buttonClicked, view,
                     [clicked = std::move(clicked)](QAbstractButton* b) { clicked(b->text()); });
    out.scope = new ElidedLabel;
    out.scope->setObjectName(QStringLiteral("scope"));
    set_tone(out.scope, TONE_DIM);
    out.row->addWidget(out.scope, 1);
    return out;
}

void show_updated(ElidedLabel* status)
{
    status->setText(QStringLiteral("updated ") + app_clock::now_local().toString(QStringLiteral("HH:mm:ss")));
    // Sets the tone again as well as the text, since the label may still carry the colour of an
    // earlier message.
    set_tone(status, TONE_CAPTION);
}

bool confirm(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(QStringLiteral("consoleQuestion"));
    // Pressing Enter at once therefore answers No, so a write needs a deliberate Yes.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

WriteRequester::WriteRequester(ApiClient& api) : RequesterId(QStringLiteral("console-write:")), api_(&api)
{
    api.register_(*this);
}

WriteRequester::~WriteRequester() { leave(); }

void WriteRequester::leave()
{
    // The QPointer turns null if the client is destroyed first, and then there is nothing to
    // unregister.
    if (api_) api_->unregister(panel_id());
    // Makes a second call harmless: the destructor calls leave again after an explicit one.
    api_ = nullptr;
}

}  // namespace functions::shell
