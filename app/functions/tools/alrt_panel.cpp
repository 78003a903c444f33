#include "functions/tools/alrt_panel.h"

#include <QColor>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "payloads/macro_catalog.h"
#include "payloads/screener_payloads.h"
#include "core/palette.h"
#include "widgets/export.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/status_placement.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::tools {
namespace {

enum Column { NAME, RULE, CURRENT, STATUS, LAST_FIRED, COLUMN_COUNT };

const QString UNKNOWN = QStringLiteral("?");

QPushButton* tool_button(const QString& text, const char* name)
{
    auto* b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumWidth(b->sizeHint().width());
    return b;
}

QString op_label(const Json& rule)
{
    const std::optional<QString> op = wire::text(rule, "op");
    if (!op) return {};
    if (*op == QLatin1String("gt")) return QStringLiteral(">");
    if (*op == QLatin1String("lt")) return QStringLiteral("<");
    return *op;
}

QString threshold_label(const Json& rule)
{
    const std::optional<double> t = wire::number(rule, "threshold");  // finite only
    return t ? fmt_abbrev(*t) : QStringLiteral("—");
}

std::optional<QString> security_symbol(const Json& rule)
{
    const Json* s = wire::object(rule, "security");
    if (!s) return std::nullopt;
    const std::optional<QString> symbol = wire::text(*s, "symbol");
    if (!symbol || symbol->isEmpty()) return std::nullopt;
    return symbol;
}

QString joined(const QStringList& parts)
{
    QStringList kept;
    for (const QString& p : parts)
        if (!p.isEmpty()) kept << p;
    return kept.join(QLatin1Char(' '));
}

QString current_text(const Json& rule)
{
    const Json* c = wire::object(rule, "current");
    if (!c) return QStringLiteral("—");
    const QString shown = fmt_abbrev(wire::number(*c, "value"));
    const QString detail = joined({wire::text_or_empty(*c, "basis"),
                                   wire::text_or_number(*c, "asof").value_or(QString()).left(10)});
    return detail.isEmpty() ? shown : shown + QStringLiteral(" (") + detail + QLatin1Char(')');
}

QString fired_text(const Json& rule)
{
    const QString stamp = wire::text_or_empty(rule, "last_fired_at");
    if (stamp.isEmpty()) return QStringLiteral("—");
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})[T ](\\d{2}:\\d{2})"));
    const QRegularExpressionMatch m = pattern.match(stamp);
    if (!m.hasMatch() || !QDate::fromString(m.captured(1), Qt::ISODate).isValid()
        || !QTime::fromString(m.captured(2), QStringLiteral("HH:mm")).isValid())
        return stamp;
    return m.captured(1) + QLatin1Char(' ') + m.captured(2);
}

}  // namespace

QString rule_text(const Json& rule)
{
    const QString kind = wire::text_or_empty(rule, "kind");
    const QString op = op_label(rule);
    const QString threshold = threshold_label(rule);
    const std::optional<QString> symbol = security_symbol(rule);
    if (kind == QLatin1String("macro")) {
        const Json* m = wire::object(rule, "macro");
        const QString key = m ? wire::text_or_empty(*m, "key") : QString();
        return joined({key.isEmpty() ? UNKNOWN : key, op, threshold});
    }
    if (kind == QLatin1String("news")) {
        QStringList target;
        if (symbol) target << *symbol;
        const QString query = wire::text_or_empty(rule, "news_query");
        if (!query.isEmpty()) target << QStringLiteral("“") + query + QStringLiteral("”");
        const qint64 hours = wire::integer(rule, "window_hours").value_or(0);
        return QStringLiteral("%1 articles in %2h %3 %4")
            .arg(target.isEmpty() ? UNKNOWN : target.join(QStringLiteral(" + ")))
            .arg(hours == 0 ? 24 : hours)
            .arg(op, threshold);
    }
    if (kind == QLatin1String("earnings"))
        return QStringLiteral("%1 days to report %2 %3").arg(symbol.value_or(UNKNOWN), op, threshold);
    if (kind == QLatin1String("econ")) {
        const QString country = wire::text_or_empty(rule, "econ_country");
        const QString event = wire::text_or_empty(rule, "econ_event");
        const bool standard = wire::text_or_empty(rule, "field") == QLatin1String("std_surprise");
        return QStringLiteral("%1 %2 surprise %3 %4%5")
            .arg(country.isEmpty() ? UNKNOWN : country, event.isEmpty() ? UNKNOWN : event, op, threshold,
                 standard ? QStringLiteral("σ") : QString());
    }
    return joined({symbol.value_or(UNKNOWN), wire::text_or_empty(rule, "field"), op, threshold});
}

RuleStatus status_text(const Json& rule)
{
    if (!wire::boolean(rule, "enabled").value_or(false)) {
        const bool fired = wire::boolean(rule, "one_shot").value_or(false)
                           && !wire::text_or_empty(rule, "last_fired_at").isEmpty();
        return {fired ? QStringLiteral("fired (one-shot)") : QStringLiteral("disabled"), AMBER_DIM};
    }
    if (wire::boolean(rule, "breached").value_or(false)) return {QStringLiteral("BREACHED"), DOWN_RED};
    if (!wire::object(rule, "current")) return {QStringLiteral("no data"), AMBER_DIM};
    return {QStringLiteral("armed"), UP_GREEN};
}

const QStringList& AlertsModel::COLUMNS()
{
    static const QStringList columns = {QStringLiteral("Name"), QStringLiteral("Rule"), QStringLiteral("Current"),
                                        QStringLiteral("Status"), QStringLiteral("Last fired")};
    return columns;
}

void AlertsModel::set_rules(const QList<Json>& rules)
{
    beginResetModel();
    rules_ = rules;
    endResetModel();
}

const Json* AlertsModel::rule_at(int row) const
{
    if (row < 0 || row >= rules_.size()) return nullptr;
    return &rules_.at(row);
}

int AlertsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rules_.size()); }

int AlertsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QVariant AlertsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rules_.size()) return {};
    const Json& r = rules_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NAME: return wire::text_or_empty(r, "name");
        case RULE: return rule_text(r);
        case CURRENT: return current_text(r);
        case STATUS: return status_text(r).text;
        case LAST_FIRED: return fired_text(r);
        default: return {};
        }
    case Qt::ToolTipRole: {
        const QString note = wire::text_or_empty(r, "note");
        return note.isEmpty() ? QVariant() : QVariant(note);
    }
    case Qt::TextAlignmentRole:
        if (index.column() == CURRENT) return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    case Qt::ForegroundRole:
        if (index.column() == STATUS) return QColor::fromString(status_text(r).colour);
        return {};
    default: return {};
    }
}

QVariant AlertsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT || role != Qt::DisplayRole) return {};
    return COLUMNS().at(section);
}

AlrtPanel::AlrtPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent), resolver_(api)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QStringLiteral("ALRT — Alerts"));
    title->setMinimumWidth(title->sizeHint().width());
    auto* add = tool_button(QStringLiteral("+ alert…"), "alrtAdd");
    auto* edit = tool_button(QStringLiteral("edit…"), "alrtEdit");
    auto* remove = tool_button(QStringLiteral("\u2212 alert"), "alrtDelete");
    QPushButton* reload_button = ::reload_button(this);
    reload_button->setObjectName(QStringLiteral("alrtReload"));
    for (QPushButton* b : {add, edit, remove, reload_button}) toolbar->addWidget(b);
    status_ = end_toolbar(outer, toolbar);
    keep_status_whole(this, outer, toolbar, status_);

    model_ = new AlertsModel(this);
    model_->setObjectName(QStringLiteral("model"));
    board_ = new BoardView;
    board_->setObjectName(QStringLiteral("alrtBoard"));
    board_->setModel(model_);
    board_->setProperty(NO_HUG, true);  // the board takes the width: the rule text stretches
    board_->setAlternatingRowColors(true);
    board_->verticalHeader()->hide();
    set_row_height(board_);
    // A long rule wraps in a narrow dock instead of being cut short.
    board_->setWordWrap(true);
    board_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    board_->setSelectionBehavior(QAbstractItemView::SelectRows);
    board_->setSelectionMode(QAbstractItemView::SingleSelection);
    board_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    board_->horizontalHeader()->setSectionResizeMode(RULE, QHeaderView::Stretch);
    install_table_export(board_, this);
    outer->addWidget(board_, 1);

    auto* hint = new QLabel(QStringLiteral(
        "rules are evaluated hourly at :55 from stored data — EOD closes and delayed quotes, not intraday ticks · a news "
        "rule re-fires on each new matching article, so the sweep's hour is its rate limit · an earnings rule counts "
        "days to the next *stored* report date, and the calendar is ingested over a −7…+14 day window · an econ rule "
        "needs 8 prior prints before it can standardize a surprise · notifications via ntfy"));
    hint->setObjectName(QStringLiteral("alrtHint"));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    set_tone(hint, TONE_CAPTION);
    outer->addWidget(hint);

    connect(add, &QPushButton::clicked, this, [this] { add_dialog(); });
    connect(edit, &QPushButton::clicked, this, [this] { edit_dialog(); });
    connect(remove, &QPushButton::clicked, this, [this] { delete_selected(); });
    connect(board_, &QTableView::doubleClicked, this, [this] { edit_dialog(); });
}

AlrtPanel::~AlrtPanel() { api().unregister(own_.panel_id()); }

QLabel* AlrtPanel::status_label() const { return status_; }

QString AlrtPanel::display_title() const { return MNEMONIC(); }

void AlrtPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    prefill_ = security;
    Panel::set_context(std::nullopt, args);
}

void AlrtPanel::refresh()
{
    show_status(QStringLiteral("loading…"));
    pending_ = 3;
    load_failed_ = false;
    summary_.clear();
    api().get(*this, QStringLiteral("/v1/screener/fields"),
              [this](const Json& a) {
                  QStringList names;
                  for (const ScreenerField& f : read_screener_fields(a)) names << f.name;
                  metrics_ = names;
                  part_done();
              },
              [this](const ApiError&) { part_done(); });
    api().get(*this, QStringLiteral("/v1/macro/series"),
              [this](const Json& a) {
                  QList<QPair<QString, QString>> pairs;
                  for (const MacroCatalogRow& row : read_macro_catalog(a))
                      if (!row.key.isEmpty()) pairs.append({row.key, row.title});
                  series_ = pairs;
                  part_done();
              },
              [this](const ApiError&) { part_done(); });
    api().get(*this, QStringLiteral("/v1/alerts"), [this](const Json& a) { render(a); },
              [this](const ApiError& e) {
                  load_failed_ = true;
                  show_status(e.text(), true);
                  part_done();
              });
}

void AlrtPanel::render(const Json& answer)
{
    QList<Json> rules;
    int enabled = 0, breached = 0;
    // A list that is not one, or a rule without a readable id, is a broken answer: the board
    // keeps what it showed rather than offering rules it could not edit or delete.
    const Json* list = wire::member(answer, "alerts");
    bool malformed = list && !list->is_null() && !list->is_array();
    for (const Json& r : wire::list(answer, "alerts")) {
        if (!r.is_object() || !wire::integer(r, "id")) {
            malformed = true;
            break;
        }
        if (wire::boolean(r, "enabled").value_or(false)) ++enabled;
        if (wire::boolean(r, "breached").value_or(false)) ++breached;
        rules.push_back(r);
    }
    if (malformed) {
        load_failed_ = true;
        show_status(QStringLiteral("malformed alerts answer"), true);
        part_done();
        return;
    }
    model_->set_rules(rules);
    summary_ = rules.isEmpty() ? QStringLiteral("no alert rules — create one with “+ alert…”")
                               : QStringLiteral("%1 rules · %2 enabled · %3 breached").arg(rules.size()).arg(enabled).arg(breached);
    part_done();
}

void AlrtPanel::part_done()
{
    if (pending_ > 0) --pending_;
    // The board announces itself only once every part it asked for is in, and a failure of
    // this load keeps the status line until the next load.
    if (pending_ == 0 && !load_failed_ && !summary_.isEmpty()) show_status(summary_);
}

const Json* AlrtPanel::current_rule() const { return model_->rule_at(board_->selectionModel()->currentIndex().row()); }

void AlrtPanel::after_mutation(QDialog* editor)
{
    if (editor) editor->done(QDialog::Accepted);  // not accept(): that submits again
    reload();
}

void AlrtPanel::refused(const ApiError& error, QDialog* editor)
{
    show_status(error.text(), true);
    if (auto* d = qobject_cast<AlertDialog*>(editor)) d->show_error(error.text());
}

void AlrtPanel::submit_create(const Json& body, QDialog* editor)
{
    QPointer<QDialog> guard(editor);
    api().post(own_, QStringLiteral("/v1/alerts"), body, [this, guard](const Json&) { after_mutation(guard); },
               [this, guard](const ApiError& e) { refused(e, guard); });
}

void AlrtPanel::submit_update(qint64 id, const Json& body, QDialog* editor)
{
    QPointer<QDialog> guard(editor);
    api().request(own_, QStringLiteral("PATCH"), QStringLiteral("/v1/alerts/%1").arg(id), {}, &body,
                  [this, guard](const Json&) { after_mutation(guard); },
                  [this, guard](const ApiError& e) { refused(e, guard); });
}

void AlrtPanel::submit_delete(qint64 id)
{
    api().delete_(own_, QStringLiteral("/v1/alerts/%1").arg(id), [this](const Json&) { after_mutation(nullptr); },
                  [this](const ApiError& e) { refused(e, nullptr); });
}

void AlrtPanel::open_editor(const Json* rule)
{
    std::optional<qint64> id;
    if (rule) {
        id = wire::integer(*rule, "id");
        if (!id) {
            show_status(QStringLiteral("this rule has no readable id"), true);
            return;
        }
    }
    auto* d = new AlertDialog(api(), resolver_, metrics_, series_, this, rule ? std::optional<Json>(*rule) : std::nullopt,
                              rule ? std::nullopt : prefill_);
    d->setObjectName(QStringLiteral("alert_dialog"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    if (id) {
        const qint64 rule_id = *id;
        connect(d, &AlertDialog::submitted, this, [this, d, rule_id](const Json& body) { submit_update(rule_id, body, d); });
    } else {
        connect(d, &AlertDialog::submitted, this, [this, d](const Json& body) { submit_create(body, d); });
    }
    d->open();
}

void AlrtPanel::add_dialog() { open_editor(nullptr); }

void AlrtPanel::edit_dialog()
{
    const Json* rule = current_rule();
    if (!rule) {
        show_status(QStringLiteral("select a rule first"), true);
        return;
    }
    open_editor(rule);
}

void AlrtPanel::delete_selected(bool confirm)
{
    const Json* rule = current_rule();
    if (!rule) {
        show_status(QStringLiteral("select a rule first"), true);
        return;
    }
    const std::optional<qint64> id = wire::integer(*rule, "id");
    if (!id) {
        show_status(QStringLiteral("this rule has no readable id"), true);
        return;
    }
    if (confirm) {
        const QString name = wire::text_or_empty(*rule, "name");
        const auto answer = QMessageBox::question(this, QStringLiteral("Delete alert"),
                                                  QStringLiteral("Delete alert “%1”?").arg(name),
                                                  QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
    }
    submit_delete(*id);
}

}  // namespace functions::tools
