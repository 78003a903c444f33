/*
 * Loads the signed-in account's mail subscriptions with one GET, draws a switch and period for
 * each kind, and sends a PUT when the user changes one. _render() checks the answer, passes each
 * row its subscription through set_state(), then fills the stats, the address box and the status
 * line. In the other direction a row calls SubPanel::write(), whose success handler reloads, so
 * new state reaches the rows through _render() again. Filling a row can fire the same signal as a
 * user's choice, so set_state() raises loading_ to keep a redraw from becoming a write.
 */
#include "functions/shell/sub_panel.h"

#include "core/api_client.h"
#include "core/translation.h"
#include "core/wire.h"
#include "functions/shell/console_kit.h"
#include "functions/shell/own_data_format.h"

#include <nlohmann/json.hpp>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <map>

namespace functions::shell {

namespace {

inline const QString DASH = QStringLiteral("\u2014");

// kind is the word matched against the server's rows and sent back in a write, so it is never
// translated; title and note pass through t() before they are shown.
struct KindText {
    const char* kind;
    const char* title;
    const char* note;
};
// The order here is the order of the boxes on the board. The text in summary() says "of 2", so
// adding or removing an entry means changing that text too.
const KindText KINDS[] = {
    {"alert", "Alerts", "One of your alert rules breaching, sent when it fires."},
    {"digest", "Summary",
     "A summary of your own things — the alerts that fired, what your portfolios are worth, the biggest movers on your "
     "watchlists."},
};

}  // namespace

// Builds the widgets without any state: both period widgets start hidden because the offered
// choices are not known until set_state(). The row keeps a reference to the panel for its writes,
// so it must not outlive it.
SubKindRow::SubKindRow(const QString& kind, const QString& note, SubPanel& panel)
    : kind_(kind), panel_(panel)
{
    setObjectName(QStringLiteral("kind_") + kind);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    on_ = new QCheckBox(t(QStringLiteral("send me these")));
    on_->setObjectName(QStringLiteral("send"));
    periods_ = new QComboBox;
    periods_->setObjectName(QStringLiteral("periods"));
    periods_->hide();
    period_ = new QLabel;
    period_->setObjectName(QStringLiteral("period"));
    period_->hide();
    controls->addWidget(on_);
    controls->addWidget(periods_);
    controls->addWidget(period_);
    controls->addStretch(1);
    layout->addLayout(controls);
    auto* note_label = new QLabel(note);
    note_label->setWordWrap(true);
    layout->addWidget(note_label);
    last_sent_ = new QLabel;
    last_sent_->setObjectName(QStringLiteral("lastSent"));
    last_sent_->setWordWrap(true);
    layout->addWidget(last_sent_);
    // clicked fires for the user's own action and not for setChecked(). currentIndexChanged has no
    // such distinction: it also fires when the box is cleared, filled or set by code, which is why
    // the handlers test loading_.
    connect(on_, &QCheckBox::clicked, this, &SubKindRow::_changed);
    connect(periods_, &QComboBox::currentIndexChanged, this, &SubKindRow::_period_changed);
}

// Replaces the whole state of the row, so it can be called again for each answer. A missing
// "enabled" counts as off, and usable greys out the switch and the period box without changing
// what they show.
void SubKindRow::set_state(const Json& row, bool usable)
{
    loading_ = true;
    on_->setChecked(wire::boolean(row, "enabled").value_or(false));
    on_->setEnabled(usable);
    choices_.clear();
    for (const Json& c : wire::list(row, "choices"))
        if (const std::optional<QString> word = wire::text(c)) choices_ << *word;
    const QString current = wire::text_or_empty(row, "frequency");
    // With one choice or none there is nothing to pick, so the period becomes plain text, hidden
    // when empty. Choices of "immediate" alone with that frequency show "as it happens"; "daily"
    // and "weekly" bring up the box instead.
    if (choices_.size() <= 1) {
        periods_->hide();
        period_->setText(SubPanel::period_label(current));
        period_->setVisible(!current.isEmpty());
    } else {
        period_->hide();
        periods_->clear();
        // The label is translated, while the server's own word travels as item data, so
        // frequency() can return it unchanged in any language.
        for (const QString& c : choices_) periods_->addItem(SubPanel::period_label(c), c);
        const int at = int(choices_.indexOf(current));
        // For choices daily, weekly and a stored "weekly", at is 1. A stored word that is not
        // among the choices gives -1, and the box stays on its first entry, which Qt selects when
        // an empty box is filled.
        if (at >= 0) periods_->setCurrentIndex(at);
        periods_->setEnabled(usable);
        periods_->show();
    }
    const QString sent = wire::text_or_empty(row, "last_sent_at");
    last_sent_->setText(sent.isEmpty() ? t(QStringLiteral("Nothing sent yet."))
                                       : t(QStringLiteral("Last sent {when}")).replace(QStringLiteral("{when}"),
                                                                                       own_minute(sent)));
    // Lowered last: clearing the guard before the period box is filled would let its index changes
    // reach write().
    loading_ = false;
}

// Follows the same size test as set_state(), because the period box is hidden and may hold old
// entries when there are fewer than two choices. value(0) gives an empty string for an empty list,
// and write() then leaves the period out.
QString SubKindRow::frequency() const
{
    if (choices_.size() <= 1) return choices_.value(0);
    return periods_->currentData().toString();
}

void SubKindRow::_changed(bool on)
{
    if (!loading_) panel_.write(kind_, on, frequency());
}

void SubKindRow::_period_changed()
{
    // A new period is sent at once if the kind is switched on. While it is off, the choice just
    // waits in the box and goes out with _changed() when the switch is turned on, unless
    // set_state() has refilled the box by then.
    if (!loading_ && on_->isChecked()) panel_.write(kind_, true, frequency());
}

SubPanel::SubPanel(ApiClient& api, QWidget* parent)
    : Panel(this, api, parent), writer_(std::make_unique<WriteRequester>(api))
{
    frame_ = begin_panel(this, t(QStringLiteral("SUB — what gets sent to you")));
    auto* again = reload_button(this);
    again->setText(t(QStringLiteral("reload")));
    frame_.toolbar->addWidget(again);
    // Placeholders until the first answer; _render() sets the same three stats in the same order.
    frame_.set_stats({{t(QStringLiteral("Goes to")), DASH}, {t(QStringLiteral("Switched on")), 0},
                      {t(QStringLiteral("Mail")), DASH}});
    auto* board = new QWidget;
    auto* column = new QVBoxLayout(board);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (const KindText& k : KINDS) {
        auto* row = new SubKindRow(QString::fromLatin1(k.kind), t(QString::fromUtf8(k.note)), *this);
        rows_ << row;
        column->addWidget(new SectionBox(t(QString::fromUtf8(k.title)), row));
    }
    auto* quiet = new QLabel(t(QStringLiteral(
        "A quiet period sends nothing. If no alert fired and there is nothing on your watchlists or in your portfolios, "
        "no summary goes out that day rather than an empty one.")));
    quiet->setWordWrap(true);
    column->addWidget(new SectionBox(t(QStringLiteral("When nothing happens")), quiet));
    column->addStretch(1);
    frame_.add_board(board, 1);
    auto [where_box, pairs] = kv_box(t(QStringLiteral("Where it goes")), 3);
    where_ = pairs;
    auto* rail = new QWidget;
    auto* rail_layout = new QVBoxLayout(rail);
    rail_layout->setContentsMargins(0, 0, 0, 0);
    rail_layout->setSpacing(12);
    rail_layout->addWidget(where_box);
    rail_layout->addStretch(1);
    frame_.add_rail(rail);
    frame_.fold_below(700);
    status_ = end_panel(frame_, t(QStringLiteral(
        "nothing here is sent to anyone but you · this terminal never mails your positions, notes or watchlists to "
        "whoever runs it · turning a switch off stops the sending and changes nothing else")));
}

// Defined here because the header only forward-declares WriteRequester, and unique_ptr needs the
// complete type to destroy it.
SubPanel::~SubPanel() = default;

void SubPanel::detach()
{
    writer_->leave();
    Panel::detach();
}

void SubPanel::refresh()
{
    show_status(t(QStringLiteral("loading…")));
    api().get(*this, QStringLiteral("/v1/me/subscriptions"), [this](const Json& p) { _render(p); },
              [this](const ApiError& e) { show_status(e.text(), true); });
}

// A word without a translation here is shown as it came, so a new period from the server still
// appears in the box.
QString SubPanel::period_label(const QString& word)
{
    if (word == QLatin1String("immediate")) return t(QStringLiteral("as it happens"));
    if (word == QLatin1String("daily")) return t(QStringLiteral("daily"));
    if (word == QLatin1String("weekly")) return t(QStringLiteral("weekly"));
    return word;
}

// The first obstacle wins: a missing address is reported before missing mail setup, and both
// before the count, since switches have no effect while either is lacking. With both in place and
// one kind on, the result is "1 of 2 switched on".
QString SubPanel::summary(bool configured, bool has_address, int switched_on)
{
    if (!has_address)
        return t(QStringLiteral("This account has no email address, so nothing can be sent. Whoever runs this terminal "
                                "sets one in OPS USR."));
    if (!configured)
        return t(QStringLiteral(
            "This terminal has no mail configured, so nothing is sent however these are set. Tell whoever runs it."));
    if (switched_on == 0) return t(QStringLiteral("Nothing is sent to you."));
    return t(QStringLiteral("{count} of 2 switched on")).replace(QStringLiteral("{count}"), QString::number(switched_on));
}

void SubPanel::write(const QString& kind, bool enabled, const QString& frequency)
{
    Json body{{"kind", kind.toStdString()}, {"enabled", enabled}};
    // The key is left out rather than sent empty when the kind has no period to offer.
    if (!frequency.isEmpty()) body["frequency"] = frequency.toStdString();
    api().put(*writer_, QStringLiteral("/v1/me/subscriptions"), body, [this](const Json&) { reload(); },
              [this](const ApiError& e) { show_status(e.text(), true); });
}

void SubPanel::_render(const Json& answer)
{
    // Checked before anything is touched, so a malformed answer leaves the rows, stats and address
    // box as they were.
    if (own_wrong_types(answer, {{"mail_configured", 'b'}, {"subscriptions", 'l'}})) {
        show_status(QStringLiteral("SUB: malformed answer"), true);
        return;
    }
    payload_ = std::make_shared<Json>(answer.is_object() ? answer : Json::object());
    const bool configured = wire::boolean((*payload_), "mail_configured").value_or(false);
    const QString address = wire::text_or_empty((*payload_), "address");
    // Sending needs both conditions, so lacking either one disables the controls of both rows.
    const bool usable = configured && !address.isEmpty();
    // Points into the answer instead of copying its rows, for use within this call. If a kind
    // occurs twice, the later row replaces the earlier one, and the count below sees it once.
    std::map<QString, const Json*> by_kind;
    for (const Json& row : wire::list((*payload_), "subscriptions"))
        if (row.is_object()) by_kind[wire::text_or_empty(row, "kind")] = &row;
    for (SubKindRow* row : rows_) {
        const auto it = by_kind.find(row->kind());
        // A kind absent from the answer still gets a state: the empty object turns it off, drops
        // its choices and shows that nothing has been sent.
        row->set_state(it == by_kind.end() ? wire::empty_object() : *it->second, usable);
    }
    int on = 0;
    for (const auto& [kind, row] : by_kind)
        if (wire::boolean(*row, "enabled").value_or(false)) ++on;
    const QString mail = configured ? t(QStringLiteral("working")) : t(QStringLiteral("not configured"));
    frame_.set_stats({{t(QStringLiteral("Goes to")), address.isEmpty() ? DASH : address},
                      {t(QStringLiteral("Switched on")), on},
                      {t(QStringLiteral("Mail")), mail}});
    fill_kv(where_, {{t(QStringLiteral("Address")), address.isEmpty() ? DASH : address},
                     {t(QStringLiteral("Mail on this box")), mail},
                     {t(QStringLiteral("Replies go to")), t(QStringLiteral("whoever runs this terminal"))}});
    show_status(summary(configured, !address.isEmpty(), on));
}

}  // namespace functions::shell
