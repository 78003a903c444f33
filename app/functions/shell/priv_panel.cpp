/*
 * Shows a signed-in user what the service stores about them and lets them save a copy, stop usage
 * counting, delete the usage history or erase the account. The constructor builds the screen with
 * dashes; refresh() fetches the privacy record and _render() checks it, keeps it in payload_ and
 * fills the widgets. The copy's file name and the erase dialog read the login from that stored
 * record, so erasing needs a loaded answer. Opting out and deleting usage end in a reload, so the
 * screen shows the server's state, while erasing ends in a logout. Failed requests meet in
 * _failed().
 */
#include "functions/shell/priv_panel.h"

#include "core/api_client.h"
#include "core/app_clock.h"
#include "core/palette.h"
#include "core/translation.h"
#include "core/usage_reporter.h"
#include "core/wire.h"
#include "functions/shell/console_kit.h"
#include "functions/shell/erase_dialog.h"
#include "functions/shell/own_data_format.h"
#include "shell/main_window.h"
#include "widgets/board_model.h"
#include "widgets/export.h"
#include "widgets/in_place.h"
#include "widgets/look.h"
#include "widgets/table_view.h"

#include <nlohmann/json.hpp>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace functions::shell {

namespace {

// The row list is copied into the container type that the board model's set_rows() is given.
BoardEntries entries(const QList<BoardRow>& rows) { return BoardEntries(rows.begin(), rows.end()); }

inline const QString DASH = QStringLiteral("\u2014");
constexpr int RAIL_WIDTH = 300;

// One kind of stored data: the server's key, then the name and the reason shown for it. The texts
// are English and are translated when a row is built.
struct Known {
    const char* key;
    const char* what;
    const char* why;
};
// Supplies wording alone. The server's answer decides which rows appear and in what order, so a
// key missing from here still gets a row, under its raw name and with a dash as its reason.
const Known KNOWN[] = {
    {"portfolio", "Portfolios", "Your own holdings and their history"},
    {"portfolio_trade", "Trades in them", "The individual buys and sells you entered"},
    {"watchlist", "Watchlists", "Lists of names you follow"},
    {"watchlist_item", "Names on them", "The names on those lists"},
    {"research_note", "Research notes", "Notes you wrote"},
    {"alert_rule", "Alert rules", "Conditions you asked to be told about"},
    {"cix", "Custom indices", "Baskets and spreads you built"},
    {"cix_leg", "Legs in them", "The securities in them"},
    {"user_preference", "Saved preferences", "Your look, chart choices and weather location"},
    {"activity_daily", "Days of usage counts", "How often you opened each function, by day"},
    {"activity_symbol", "Symbols you have opened", "Which symbols you opened, as a tally with no dates"},
    {"user_session", "Signed-in sessions", "Where you are signed in; expires by itself"},
    {"user_token", "Unused sign-in codes", "A password-reset code, until it is used or expires"},
};

const Known* known(const QString& key)
{
    // A linear search is enough for a table this small. The pointer refers to static data and
    // stays valid; null means the key has no wording here.
    for (const Known& k : KNOWN)
        if (key == QLatin1String(k.key)) return &k;
    return nullptr;
}

// The table keys in board order: content_keys, else the keys of counts as they came.
QStringList keys_of(const Json& payload)
{
    QStringList keys;
    // Entries that are not text are skipped. The fallback below is taken when no usable key is
    // left, not just when the list is missing.
    for (const Json& k : wire::list(payload, "content_keys"))
        if (const std::optional<QString> text = wire::text(k)) keys << *text;
    if (keys.isEmpty())
        if (const Json* counts = wire::object(payload, "counts"))
            for (auto it = counts->begin(); it != counts->end(); ++it) keys << QString::fromStdString(it.key());
    return keys;
}

QString fill(QString text, const QString& name, const QString& value)
{
    // With the name "rows" and the value "12", "{rows} rows held" becomes "12 rows held". Callers
    // translate first and fill afterwards, so the lookup key does not vary with the number.
    return text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
}

// An unknown value reads as "no".
QString yes_no(const std::optional<bool>& v) { return v.value_or(false) ? t(QStringLiteral("yes")) : t(QStringLiteral("no")); }

}  // namespace

PrivPanel::PrivPanel(ApiClient& api, QWidget* parent)
    : Panel(this, api, parent), writer_(std::make_unique<WriteRequester>(api))
{
    frame_ = begin_panel(this, t(QStringLiteral("PRIV — your data")));
    auto* copy = new QPushButton(t(QStringLiteral("save a copy…")));
    copy->setObjectName(QStringLiteral("saveCopy"));
    connect(copy, &QPushButton::clicked, this, &PrivPanel::_download);
    frame_.toolbar->addWidget(copy);
    auto* again = reload_button(this);
    again->setText(t(QStringLiteral("reload")));
    frame_.toolbar->addWidget(again);
    // Dashes stand in until the first answer. _render() sets the same five labels again in the
    // same order, so a change to one list belongs in the other too.
    frame_.set_stats({{t(QStringLiteral("Account")), DASH}, {t(QStringLiteral("Group")), DASH},
                      {t(QStringLiteral("Member since")), DASH}, {t(QStringLiteral("Rows held")), DASH},
                      {t(QStringLiteral("Usage recording")), DASH}});

    // Board column: what is held, then the short version. Every block is made in the widget it
    // stays in, the containers first: a widget that joins another after it was styled is styled
    // again with everything inside it.
    auto* board = new QWidget(this);
    board->setObjectName(QStringLiteral("privBoard"));
    auto* column = new QVBoxLayout(board);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    frame_.add_board(board, 1);
    // The keys "what", "count" and "purpose" are the ones rows_of() writes into each row.
    model_ = new BoardModel({ColumnSpec{.key = QStringLiteral("what"), .title = t(QStringLiteral("What"))},
                             ColumnSpec{.key = QStringLiteral("count"), .title = t(QStringLiteral("How many")),
                                        .align = QStringLiteral("right")},
                             ColumnSpec{.key = QStringLiteral("purpose"), .title = t(QStringLiteral("Why it is here"))}},
                            this);
    // section_box() passes its box to the callback, which makes the content as a child of that
    // box; this keeps to the rule above about building widgets where they stay.
    column->addWidget(section_box(t(QStringLiteral("What this terminal holds about you")), board, [this](QWidget* box) {
        QTableView* table = make_table_view(model_, {.size_mode = QStringLiteral("stretch"), .export_panel = this,
                                                     .fit_height = true, .parent = box});
        table->setObjectName(QStringLiteral("heldTable"));
        // The name and the count take the width of their contents, and the reason column gets
        // whatever is left.
        table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
        return table;
    }, {.caption = t(QStringLiteral("counted from the database, not from a list"))}));
    column->addWidget(section_box(t(QStringLiteral("The short version")), board, [this](QWidget* box) {
        notice_ = new QLabel(box);
        notice_->setObjectName(QStringLiteral("privNotice"));
        notice_->setWordWrap(true);
        // Rich text is needed for the paragraph breaks in notice(). It also means that a server
        // value placed in that text has to be HTML-escaped first.
        notice_->setTextFormat(Qt::RichText);
        return notice_;
    }, {.note = t(QStringLiteral("The full record of processing is <b>docs/PERSONVERN_BRUKERE.md</b> in the terminal's "
                                 "own repository. Ask whoever runs this terminal for it."))}));
    column->addStretch(1);

    // Rail: the account, the recording switch and the erasure.
    RailScroll* rail_area = frame_.add_rail_area();
    // Parented to the viewport from the start, so set_content() below does not have to bring it in
    // from another parent.
    auto* rail = new QWidget(rail_area->viewport());
    rail->setObjectName(QStringLiteral("privRail"));
    auto* side = new QVBoxLayout(rail);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(12);
    // The 5 matches the five pairs _render() hands to fill_kv().
    auto [account_box, pairs] = kv_box(t(QStringLiteral("Your account")), 5, rail);
    account_ = pairs;
    side->addWidget(account_box);
    side->addWidget(section_box(t(QStringLiteral("Usage recording")), rail, [this](QWidget* box) {
        auto* recording = new QWidget(box);
        auto* recording_layout = new QVBoxLayout(recording);
        recording_layout->setContentsMargins(0, 0, 0, 0);
        recording_layout->setSpacing(6);
        opt_out_ = new QCheckBox(t(QStringLiteral("do not count what I open")), recording);
        opt_out_->setObjectName(QStringLiteral("optOut"));
        // clicked() is raised by the user's own action and carries the box's new state, which
        // becomes the value sent to the server.
        connect(opt_out_, &QCheckBox::clicked, this, &PrivPanel::_toggle_opt_out);
        auto* forget = new QPushButton(t(QStringLiteral("delete my usage history")), recording);
        forget->setObjectName(QStringLiteral("forgetUsage"));
        // Kept apart from the checkbox because the two act on different things: one changes future
        // counting, the other removes counts already stored.
        connect(forget, &QPushButton::clicked, this, &PrivPanel::_forget_usage);
        recording_layout->addWidget(opt_out_);
        recording_layout->addWidget(forget, 0, Qt::AlignLeft);
        return recording;
    }, {.note = t(QStringLiteral("Switching this off stops new counting. What has already been counted stays until you "
                                 "delete it, which is the button below — they are two different asks."))}));
    side->addWidget(section_box(t(QStringLiteral("End this account")), rail, [this](QWidget* box) {
        auto* erase = new QPushButton(t(QStringLiteral("erase my account…")), box);
        erase->setObjectName(QStringLiteral("eraseAccount"));
        connect(erase, &QPushButton::clicked, this, &PrivPanel::_erase);
        return erase;
    }, {.align_left = true,
        .note = t(QStringLiteral("Deletes the account and everything in it, at once and for good. There is no undo and "
                                 "no operator copy."))}));
    side->addStretch(1);
    rail->setMinimumWidth(RAIL_WIDTH);
    rail_area->set_content(rail);
    frame_.fold_below(900);

    status_ = end_panel(frame_, t(QStringLiteral(
        "everything on this screen is your account alone · no operator and no group administrator can read your "
        "portfolios, notes, alerts, preferences or the symbols you open · what they can see is how much you use the "
        "terminal and which functions")));
}

PrivPanel::~PrivPanel() = default;

void PrivPanel::detach()
{
    // The writer's requests are separate from the panel's own, so it has to be told to leave as
    // well as the base class.
    writer_->leave();
    Panel::detach();
}

void PrivPanel::refresh()
{
    show_status(t(QStringLiteral("loading…")));
    // The read is made in the panel's name. The copy and the changes below go out in writer_'s
    // name instead, which keeps them apart from an ordinary reload.
    api().get(*this, QStringLiteral("/v1/me/privacy"), [this](const Json& p) { _render(p); },
              [this](const ApiError& e) { _failed(e); });
}

void PrivPanel::_failed(const ApiError& error) { show_status(error.text(), true); }

// Builds one table row per key from keys_of(), joining the server's count with the local wording
// from known().
QList<BoardRow> PrivPanel::rows_of(const Json& payload)
{
    const Json& counts = wire::object_or_empty(payload, "counts");
    QList<BoardRow> rows;
    for (const QString& key : keys_of(payload)) {
        const Known* k = known(key);
        const Json* count = wire::member(counts, key.toStdString());
        // A missing count shows 0, since the key was listed but nothing was counted. A null count,
        // or one that is neither text nor a number, shows a dash.
        QVariant shown = 0;
        if (count && count->is_null()) shown = DASH;
        else if (count) shown = wire::text_or_number(*count).value_or(DASH);
        rows << BoardRow{{QStringLiteral("what"), k ? t(QString::fromUtf8(k->what)) : key},
                         {QStringLiteral("count"), shown},
                         {QStringLiteral("purpose"), k ? t(QString::fromUtf8(k->why)) : DASH}};
    }
    return rows;
}

qint64 PrivPanel::rows_held(const Json& payload)
{
    const Json& counts = wire::object_or_empty(payload, "counts");
    qint64 sum = 0;
    // Adds up the same keys the table lists, so a count left out of content_keys is left out of
    // the sum too. Counts of 2, null and 5 give 7: whatever cannot be read as a whole number adds
    // nothing.
    for (const QString& key : keys_of(payload)) sum += wire::integer(counts, key.toStdString()).value_or(0);
    return sum;
}

// Picks the sentence by scope: the switch for the whole terminal comes before the user's own
// choice, because with recording off everywhere the personal setting makes no difference.
QString PrivPanel::summary(const Json& activity, qint64 rows)
{
    // The lookup gives an optional, and an empty one does not equal false. The sentence therefore
    // appears when the server says false outright, not when the member is missing.
    if (wire::boolean(activity, "instance_enabled") == false)
        return t(QStringLiteral("usage recording is switched off on this whole terminal"));
    if (wire::boolean(activity, "opt_out").value_or(false))
        return fill(t(QStringLiteral("you have asked not to be counted · {rows} rows held")), QStringLiteral("rows"),
                    QString::number(rows));
    return fill(t(QStringLiteral("{rows} rows held")), QStringLiteral("rows"), QString::number(rows));
}

QString PrivPanel::notice(const Json& retention)
{
    // Comes back empty when there is no number to print, and the last paragraph then shows a dash
    // in its place.
    const QString days = wire::number_text(retention, "login_attempt_days");
    const QStringList paragraphs{
        t(QStringLiteral("This terminal stores the account you sign in with, the things you make in it, the preferences "
                         "that follow you between machines, and a count of how often you open each function. It is run "
                         "by whoever gave you the login, on their own hardware.")),
        t(QStringLiteral("What you make is yours: nobody else signed in — including whoever runs the terminal — can read "
                         "your portfolios, watchlists, notes, alert rules, custom indices or preferences. Which symbols "
                         "you open is on the same footing, and this screen and MY are the only places it is shown.")),
        t(QStringLiteral("What the operator can see is how much the terminal is used and which functions, per account "
                         "and per day. That is what a seat allocation is sized against. It is kept for as long as the "
                         "account is.")),
        fill(t(QStringLiteral("Failed sign-in attempts are stored with the address and the IP address they came from, "
                              "and deleted after {days} days. Signed-in sessions expire by themselves.")),
             QStringLiteral("days"), days.isEmpty() ? DASH : days.toHtmlEscaped()),
    };
    // The paragraphs are joined with HTML breaks, which relies on the label being set to rich
    // text.
    return paragraphs.join(QStringLiteral("<br><br>"));
}

void PrivPanel::_render(const Json& answer)
{
    // Checked before payload_ or a widget changes, so a malformed answer leaves the earlier screen
    // standing. Missing and null members pass and get their defaults below.
    if (own_wrong_types(answer, {{"counts", 'o'}, {"activity.recording", 'b'}, {"activity.opt_out", 'b'},
                                 {"retention.session_days", 'n'}, {"account.email_verified", 'b'}})) {
        show_status(QStringLiteral("PRIV: malformed answer"), true);
        return;
    }
    // The check above lets through an object or null, and null becomes an empty object here. Later
    // readers such as copy_basename() can then look up members without testing for it.
    payload_ = std::make_shared<Json>(answer.is_object() ? answer : Json::object());
    const Json& account = wire::object_or_empty((*payload_), "account");
    const Json& activity = wire::object_or_empty((*payload_), "activity");
    const Json& retention = wire::object_or_empty((*payload_), "retention");
    model_->set_rows(entries(rows_of((*payload_))));
    // Computed once, so the strip at the top and the status line show the same figure.
    const qint64 rows = rows_held((*payload_));
    const QString login = wire::text_or_empty(account, "login_id");
    QString group = wire::text_or_empty(account, "group");
    if (group.isEmpty()) group = t(QStringLiteral("none"));
    const QString since = own_day(wire::text_or_empty(account, "created_at"));
    // "recording" and "opt_out" are read as separate answers: this one drives the on/off figure,
    // while the checkbox follows opt_out alone.
    const bool recording = wire::boolean(activity, "recording").value_or(false);
    frame_.set_stats({{t(QStringLiteral("Account")), login.isEmpty() ? DASH : login},
                      {t(QStringLiteral("Group")), group},
                      {t(QStringLiteral("Member since")), since},
                      {t(QStringLiteral("Rows held")), rows},
                      {t(QStringLiteral("Usage recording")), recording ? t(QStringLiteral("on")) : t(QStringLiteral("off"))}});
    const QString session_days = wire::number_text(retention, "session_days");
    // Five pairs, matching the size the box was created with.
    fill_kv(account_, {{t(QStringLiteral("Signs in as")), login.isEmpty() ? DASH : login},
                       {t(QStringLiteral("Address confirmed")), yes_no(wire::boolean(account, "email_verified"))},
                       {t(QStringLiteral("Group")), group},
                       {t(QStringLiteral("Member since")), since},
                       {t(QStringLiteral("Sessions expire after")),
                        fill(t(QStringLiteral("{days} days")), QStringLiteral("days"),
                             session_days.isEmpty() ? DASH : session_days)}});
    const bool out = wire::boolean(activity, "opt_out").value_or(false);
    opt_out_->setChecked(out);  // a programmatic change: clicked() is not raised, nothing is sent
    // Repeated on each load, so the running usage reporter follows the server's setting even if it
    // was changed somewhere else.
    tell_reporter(out);
    notice_->setText(notice(retention));
    // Set last, so it replaces the "loading…" text once the widgets are filled.
    show_status(summary(activity, rows));
}

// Builds a file name without an extension from the login and the local time. The time goes down to
// the second, so copies saved at different seconds get different names.
QString PrivPanel::copy_basename() const
{
    QString safe = wire::text_or_empty(wire::object_or_empty((*payload_), "account"), "login_id");
    if (safe.isEmpty()) safe = QStringLiteral("account");
    for (QChar& c : safe)
        if (!c.isLetterOrNumber()) c = QLatin1Char('_');
    return QStringLiteral("tavrel_%1_%2").arg(safe, app_clock::now_local().toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

void PrivPanel::export_csv()
{
    const std::optional<QString> content = export_content();
    // No content at all is reported as an error before a save is attempted.
    if (!content) {
        show_status(QStringLiteral("nothing to export"), true);
        return;
    }
    const SaveResult result = save_csv(this, copy_basename(), *content);
    if (result.saved()) show_status(QStringLiteral("exported %1").arg(result.path));
    else if (result.failed()) show_status(QStringLiteral("export failed: %1: %2").arg(result.path, result.error), true);
}

void PrivPanel::_download()
{
    show_status(t(QStringLiteral("building your copy…")));
    // Fetches the full copy first and asks about saving afterwards, in _save_export(), so a failed
    // request ends in _failed() without a file being involved.
    api().get(*writer_, QStringLiteral("/v1/me/export"), [this](const Json& copy) { _save_export(copy); },
              [this](const ApiError& e) { _failed(e); });
}

void PrivPanel::_save_export(const Json& copy)
{
    const QString text = QString::fromStdString(copy.dump(2, ' ', false));
    const SaveResult result = save_private_json(this, copy_basename(), text);
    if (result.saved()) show_status(fill(t(QStringLiteral("saved to {path}")), QStringLiteral("path"), result.path));
    else if (result.failed()) show_status(QStringLiteral("%1: %2").arg(result.path, result.error), true);
    else show_status(t(QStringLiteral("not saved")));
}

void PrivPanel::_toggle_opt_out(bool out)
{
    api().put(*writer_, QStringLiteral("/v1/me/privacy"), Json{{"activity_opt_out", out}},
              [this, out](const Json&) {
                  // The local reporter is switched once the server has accepted the change, not at
                  // the click. The reload then sets the checkbox again from the stored value.
                  tell_reporter(out);
                  reload();
              },
              [this](const ApiError& e) { _failed(e); });
}

void PrivPanel::_forget_usage()
{
    const auto answer = QMessageBox::question(
        this, t(QStringLiteral("Delete usage history")),
        t(QStringLiteral("Delete every usage count this terminal holds for you? Your streaks and totals in MY start "
                         "again from zero. Nothing else is touched.")),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    // The reload fetches the counts again, so the table and the sum show what is left after the
    // deletion.
    api().delete_(*writer_, QStringLiteral("/v1/me/activity"), [this](const Json&) { reload(); },
                  [this](const ApiError& e) { _failed(e); });
}

void PrivPanel::_erase()
{
    const QString login = wire::text_or_empty(wire::object_or_empty((*payload_), "account"), "login_id");
    // The dialog is built around the login, which is empty until an answer has been loaded.
    // Without it there is nothing for the user to confirm against.
    if (login.isEmpty()) {
        show_status(t(QStringLiteral("nothing loaded yet — reload first")), true);
        return;
    }
    // exec() runs its own event loop, and the panel may be destroyed meanwhile, taking its child
    // dialog with it. The QPointer then reads null and the method returns without touching either
    // object again.
    QPointer<EraseDialog> dialog = new EraseDialog(login, this);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog) return;
    // Taken out before the dialog is deleted. The dialog is freed whether or not the user
    // accepted, and the request goes out just for an accepted one.
    const Json body = dialog->body();
    delete dialog;
    if (!accepted) return;
    api().request(*writer_, QStringLiteral("POST"), QStringLiteral("/v1/me/erase"), {}, &body,
                  [this](const Json& answer) { _erased(answer); }, [this](const ApiError& e) { _failed(e); });
}

void PrivPanel::_erased(const Json& answer)
{
    // The total is what the server says it deleted, or 0 when the answer does not give one.
    show_status(fill(t(QStringLiteral("account erased · {rows} rows deleted")), QStringLiteral("rows"),
                     QString::number(wire::integer(answer, "total").value_or(0))));
    // Comes last because the session belongs to an account that is now gone. A panel whose
    // top-level window is not a MainWindow gets the status text and no logout.
    if (auto* main = qobject_cast<MainWindow*>(window())) main->logout();
}

void PrivPanel::tell_reporter(bool opted_out)
{
    // The reporter is reached through the main window, so in any other kind of window this does
    // nothing.
    if (auto* main = qobject_cast<MainWindow*>(window())) main->activity().set_opted_out(opted_out);
}

}  // namespace functions::shell
