/*
 * Shows a security's insider trading as a board of two tables, by window and by transaction code,
 * beside a rail of key/value boxes and a table of people. One GET feeds it all: accept() checks
 * the answer, fills the three models, then picks the chosen window out of the same answer for the
 * rail and the ribbon. The free functions turn JSON into rows or label/value/colour entries and
 * keep no state. Choosing another window asks the server again, and both a failed request and a
 * malformed answer end in fail().
 */
#include "functions/company/insf_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "core/wire.h"
#include "functions/company/ownership_cells.h"
#include "widgets/combo_sizing.h"
#include "widgets/export.h"
#include "widgets/in_place.h"
#include "widgets/rail_scroll.h"
#include "widgets/status_placement.h"
#include "widgets/table_view.h"

namespace functions::company {
namespace {

const QString SEP = QStringLiteral(" \u00b7 ");
// Handed to fold_below() at the end of the constructor, once the board and the rail are both in
// the frame.
constexpr int FOLD_WIDTH = 900;

// ROLE_KEYS and ROLE_LABELS are parallel lists: index 2 pairs "ten_percent" with "10% owners".
// Their order is also the order of the "Net by role" lines, and their length must match the 4
// given to that box in the constructor.
const QStringList ROLE_KEYS = {QStringLiteral("officer"), QStringLiteral("director"), QStringLiteral("ten_percent"),
                               QStringLiteral("other")};
const QStringList ROLE_LABELS = {QStringLiteral("Officers"), QStringLiteral("Directors"), QStringLiteral("10% owners"),
                                 QStringLiteral("Other")};

// The hook keeps the address of the colour and not a copy, so it reads the colour each time it
// runs. The argument must therefore outlive the hook, as the palette's named colours do; a
// temporary string would leave a dangling pointer.
ColourHook nonzero_hook(const QString& palette_colour)
{
    const QString* colour = &palette_colour;
    return [colour](const QVariant& raw) { return QVariant(nonzero_colour(raw, *colour)); };
}

// The keys here must match those written by insf_window_rows(). Buys are tinted green and sells
// red when they are not zero, while the legs that are neither stay muted whatever their size, so
// they do not read as a flow.
ColumnSpecs window_columns()
{
    const CellFormatter count = [](const QVariant& v) { return fmt_int(v); };
    const CellFormatter money = [](const QVariant& v) { return insf_money(v); };
    return {text_column("label", "Window"),
            text_column("span", "Dates", &MUTED, true),
            figure_column("buys", "Buys", count, nonzero_hook(UP_GREEN)),
            figure_column("buy_value", "Bought", money, nonzero_hook(UP_GREEN)),
            figure_column("sells", "Sells", count, nonzero_hook(DOWN_RED)),
            figure_column("sell_value", "Sold", money, nonzero_hook(DOWN_RED)),
            figure_column("net_value", "Net", [](const QVariant& v) { return insf_signed_money(v); }, flow_hook()),
            figure_column("ratio", "Buy/sell", [](const QVariant& v) { return fmt_fixed(v, 2); }, {}, true),
            figure_column("other", "Other legs", count, fixed_hook(MUTED)),
            figure_column("other_value", "Other value", money, fixed_hook(MUTED))};
}

// Share counts go through fmt_millions(), which is why their titles carry "(m)"; legs, people and
// priced legs are whole counts.
ColumnSpecs code_columns()
{
    const CellFormatter count = [](const QVariant& v) { return fmt_int(v); };
    const CellFormatter shares = [](const QVariant& v) { return fmt_millions(v); };
    return {text_column("code", "Code"),
            text_column("label", "What it is"),
            ColumnSpec{.key = QStringLiteral("kind"), .title = QStringLiteral("Basis"),
                       .foreground = [](const QVariant& v) {
                           // This compares against the very text insf_code_rows() writes into
                           // "kind". If the wording changes there and not here, each row falls to
                           // MUTED.
                           return QVariant(v.toString() == QLatin1String("open market") ? WHITE : MUTED);
                       },
                       .fence = true},
            figure_column("transactions", "Legs", count),
            figure_column("owners", "People", count, fixed_hook(MUTED)),
            figure_column("acquired_shares", "Acquired (m)", shares, nonzero_hook(UP_GREEN)),
            figure_column("disposed_shares", "Disposed (m)", shares, nonzero_hook(DOWN_RED)),
            figure_column("value", "Value", [](const QVariant& v) { return insf_money(v); }),
            figure_column("priced", "Priced", count, fixed_hook(MUTED))};
}

ColumnSpecs owner_columns()
{
    return {text_column("name", "Insider"), text_column("role", "Role", &MUTED),
            figure_column("net_value", "Net", [](const QVariant& v) { return insf_signed_money(v); }, flow_hook()),
            text_column("last", "Last", &MUTED)};
}

// "director" is at index 1 and gives "Directors". An unknown or empty role gives a null string,
// which insf_owner_rows() replaces with MISSING_TEXT, so the index -1 never reaches the label
// list.
QString role_label(const QString& role)
{
    const qsizetype i = ROLE_KEYS.indexOf(role);
    return i < 0 ? QString() : ROLE_LABELS[i];
}

// "Net"-like colouring on the rail: WHITE at zero and when missing.
QString rail_flow(const WireValue& v)
{
    // The swap goes by colour value: MUTED becomes WHITE, and whatever else flow_colour() returns
    // passes through.
    const QString c = flow_colour(v);
    return c == MUTED ? WHITE : c;
}

}  // namespace

// The counts quoted in this text are fixed wording and are not worked out from an answer, so they
// stay the same whichever security is loaded.
const QString InsfPanel::FOOTNOTE = QStringLiteral(
    "one call over data the terminal already stores \u2014 no provider quota is spent when this panel loads \u00b7 "
    "*discretionary and non-discretionary legs are never added together*: codes P and S are a decision to trade in "
    "the open market, while F is shares the issuer keeps to settle tax on a vest that already happened, M is an option "
    "exercise and A is a grant \u2014 measured on the largest name in the sweep, the withholding leg alone carries more "
    "value than every open-market sale put together, so folding them into one flow number would overstate selling by "
    "more than half \u00b7 *a grant's zero is a real zero*, not a missing price: the vendor stores 0.00 for awards, "
    "conversions and gifts, so the Priced column counts the legs that carried cash \u00b7 *no purchases is measured, "
    "not missing* \u2014 ten open-market buy legs exist in the whole stored corpus against 866 sales, so a zero in the "
    "Buys column is the finding rather than a gap \u00b7 windows are closed forward as well as back because one stored "
    "leg is dated a year after the filing that reported it, and an open window would land it in all four at once "
    "\u00b7 a person who is both an officer and a director is counted once, as an officer \u00b7 values are the "
    "filing's own and are not FX-converted \u2014 Form 4 is a US filing \u00b7 a buy/sell ratio is blank when nothing "
    "was sold: that is a missing denominator, not infinity \u00b7 coverage is the weekly Form 4 sweep of US common "
    "stocks on a watchlist and nothing else \u00b7 Ctrl+E exports the board");

BoardEntries insf_window_rows(const Json& answer)
{
    BoardEntries rows;
    for (const Json& w : wire::list(answer, "windows")) {
        // The three groups are nested objects. A window that lacks one still gets its row, with
        // that group's cells read from an empty object.
        const Json& buys = wire::object_or_empty(w, "buys");
        const Json& sells = wire::object_or_empty(w, "sells");
        const Json& other = wire::object_or_empty(w, "other");
        // Each end of the span falls back on its own, so a window with no start still shows its
        // end date after the arrow.
        rows.push_back(BoardRow{{QStringLiteral("label"), text_or_dash(w, "label")},
                                {QStringLiteral("span"), text_or_dash(w, "start") + QStringLiteral(" \u2192 ") + text_or_dash(w, "end")},
                                {QStringLiteral("buys"), number_cell(buys, "transactions")},
                                {QStringLiteral("buy_value"), number_cell(buys, "value")},
                                {QStringLiteral("sells"), number_cell(sells, "transactions")},
                                {QStringLiteral("sell_value"), number_cell(sells, "value")},
                                {QStringLiteral("net_value"), number_cell(w, "net_value")},
                                {QStringLiteral("ratio"), number_cell(w, "buy_sell_ratio")},
                                {QStringLiteral("other"), number_cell(other, "transactions")},
                                {QStringLiteral("other_value"), number_cell(other, "value")}});
    }
    return rows;
}

BoardEntries insf_code_rows(const Json& answer)
{
    BoardEntries rows;
    // A code whose "discretionary" flag is absent counts as false and is labelled "not a trade",
    // so a leg is called open market only when the answer says so.
    for (const Json& c : wire::list(answer, "codes"))
        rows.push_back(BoardRow{{QStringLiteral("code"), text_or_dash(c, "code")},
                                {QStringLiteral("label"), text_or_dash(c, "label")},
                                {QStringLiteral("kind"), wire::boolean(c, "discretionary").value_or(false)
                                                             ? QStringLiteral("open market")
                                                             : QStringLiteral("not a trade")},
                                {QStringLiteral("transactions"), number_cell(c, "transactions")},
                                {QStringLiteral("owners"), number_cell(c, "owners")},
                                {QStringLiteral("acquired_shares"), number_cell(c, "acquired_shares")},
                                {QStringLiteral("disposed_shares"), number_cell(c, "disposed_shares")},
                                {QStringLiteral("value"), number_cell(c, "value")},
                                {QStringLiteral("priced"), number_cell(c, "priced")}});
    return rows;
}

BoardEntries insf_owner_rows(const Json& answer)
{
    BoardEntries rows;
    for (const Json& o : wire::list(answer, "owners")) {
        // The person's own title wins over the role. A title of blanks is trimmed to nothing, so "
        // " with role "officer" shows "Officers", and with an unknown role it shows MISSING_TEXT.
        QString role = wire::text_or_empty(o, "title").trimmed();
        if (role.isEmpty()) role = role_label(wire::text_or_empty(o, "role"));
        rows.push_back(BoardRow{{QStringLiteral("name"), text_or_dash(o, "name")},
                                {QStringLiteral("role"), role.isEmpty() ? MISSING_TEXT : role},
                                {QStringLiteral("net_value"), number_cell(o, "net_value")},
                                {QStringLiteral("last"), text_or_dash(o, "last_transaction")}});
    }
    return rows;
}

// Returns six entries in a fixed order; the "Open market" box is built for six, so an entry added
// here needs that number raised too.
KvEntries insf_open_market(const Json& window)
{
    const Json& buys = wire::object_or_empty(window, "buys");
    // Kept as an optional so that a missing net stays distinct from a net of zero when it is
    // turned into text. The same value picks the colour.
    const std::optional<double> net = wire::number(window, "net_value");
    return {{QStringLiteral("Window"), text_or_dash(window, "label"), WHITE},
            {QStringLiteral("Bought"), insf_money(wire::number(buys, "value")), UP_GREEN},
            {QStringLiteral("Sold"), insf_money(wire::number(wire::object_or_empty(window, "sells"), "value")), DOWN_RED},
            {QStringLiteral("Net"), insf_signed_money(net), rail_flow(net)},
            {QStringLiteral("Buy/sell"), fmt_fixed(wire::number(window, "buy_sell_ratio"), 2), WHITE},
            {QStringLiteral("Buyers"), QString::number(count_of(buys, "owners")), WHITE}};
}

// Walks ROLE_KEYS and not the answer, so there are four lines in the same order whatever the
// server sends. A role outside the list is not shown here.
KvEntries insf_roles(const Json& window)
{
    KvEntries out;
    for (qsizetype i = 0; i < ROLE_KEYS.size(); ++i) {
        // Stays null when the window has no entry for this role, which is what tells a role that
        // is absent from one whose net is zero.
        const Json* found = nullptr;
        for (const Json& r : wire::list(window, "roles"))
            if (wire::text_or_empty(r, "role") == ROLE_KEYS[i]) {
                // The first match wins; a second entry for the same role would be ignored, not
                // added in.
                found = &r;
                break;
            }
        // The line is still pushed with MISSING_TEXT. Skipping it would move the later roles up by
        // one, under the wrong place in the box.
        if (!found) {
            out.push_back({ROLE_LABELS[i], MISSING_TEXT, WHITE});
            continue;
        }
        const std::optional<double> net = wire::number(*found, "net_value");
        out.push_back({ROLE_LABELS[i], insf_signed_money(net), rail_flow(net)});
    }
    return out;
}

// Takes the whole answer and not a window, because "coverage" sits at its top level and does not
// follow the combo box.
KvEntries insf_coverage(const Json& answer)
{
    const Json& c = wire::object_or_empty(answer, "coverage");
    // Read once for both the text and the colour: 0 shows in white, 1 or more in red.
    const qint64 future = count_of(c, "future_dated");
    return {{QStringLiteral("Legs"), QString::number(count_of(c, "transactions")), WHITE},
            {QStringLiteral("People"), QString::number(count_of(c, "owners")), WHITE},
            {QStringLiteral("First"), text_or_dash(c, "first"), WHITE},
            {QStringLiteral("Last"), text_or_dash(c, "last"), WHITE},
            {QStringLiteral("Future-dated"), QString::number(future), future != 0 ? DOWN_RED : WHITE}};
}

// Mixes two levels: the symbol and the cluster count come from the whole answer, the money and the
// people from the chosen window. Entries given without a colour are left to the item's default.
StatItems insf_ribbon(const Json& answer, const Json& window)
{
    const Json& buys = wire::object_or_empty(window, "buys");
    const Json& sells = wire::object_or_empty(window, "sells");
    const std::optional<double> net = wire::number(window, "net_value");
    return {{QStringLiteral("symbol"), text_or_dash(answer, "symbol")},
            {QStringLiteral("window"), text_or_dash(window, "label")},
            {QStringLiteral("bought"), insf_money(wire::number(buys, "value")), UP_GREEN},
            {QStringLiteral("sold"), insf_money(wire::number(sells, "value")), DOWN_RED},
            {QStringLiteral("net"), insf_signed_money(net), rail_flow(net)},
            {QStringLiteral("buyers"), QString::number(count_of(buys, "owners"))},
            {QStringLiteral("sellers"), QString::number(count_of(sells, "owners"))},
            {QStringLiteral("not a trade"), insf_money(wire::number(wire::object_or_empty(window, "other"), "value"))},
            {QStringLiteral("clusters"), QString::number(wire::list(answer, "clusters").size())}};
}

InsfPanel::InsfPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    frame_ = begin_panel(this, QStringLiteral("INSF \u2014 Insider Flow"));
    // Pins the title to the width its present text asks for, so a narrow toolbar cannot squeeze
    // it. The width is taken once; a longer title set later would need it taken again.
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());
    window_box_ = new QComboBox(this);
    window_box_->setObjectName(QStringLiteral("window_box"));
    // These texts do three jobs: the label, the code_window value that refresh() sends, and the
    // name by which accept() finds the window in the answer. All three must agree.
    window_box_->addItems({QStringLiteral("1M"), QStringLiteral("3M"), QStringLiteral("6M"), QStringLiteral("12M")});
    window_box_->setCurrentText(QStringLiteral("12M"));
    adjust_to_contents(window_box_);
    frame_.toolbar->addWidget(toolbar_caption(QStringLiteral("breakdown")));
    frame_.toolbar->addWidget(window_box_);
    frame_.toolbar->addWidget(::reload_button(this));

    windows_model_ = new BoardModel(window_columns(), this);
    windows_model_->setObjectName(QStringLiteral("windows_model"));
    codes_model_ = new BoardModel(code_columns(), this);
    codes_model_->setObjectName(QStringLiteral("codes_model"));
    owners_model_ = new BoardModel(owner_columns(), this);
    owners_model_->setObjectName(QStringLiteral("owners_model"));
    // The board and the rail are placed before their blocks are made, each block in the
    // widget it stays in: a table moved after its first measure is styled again, whole.
    auto* left = new QWidget(this);
    frame_.add_board(left, 1);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Made without content and hidden; the table goes in through set_content() further down, and
    // accept() shows the box once there are code rows.
    codes_box_ = new SectionBox(QStringLiteral("Section 16 codes"), nullptr, left);
    codes_box_->setObjectName(QStringLiteral("codes_box"));
    codes_box_->hide();
    // Four windows and a handful of codes: every row shows.
    QTableView* windows_view = make_table_view(windows_model_, {.export_panel = this, .fit_height = true, .parent = left});
    QTableView* codes_view = make_table_view(codes_model_, {.export_panel = this, .fit_height = true, .parent = codes_box_});
    column->addWidget(windows_view);
    column->addWidget(codes_box_);
    // The stretch takes the spare height, so the tables stay together at the top of the board.
    column->addStretch(1);

    QVBoxLayout* rail_layout = rail_column(frame_.add_rail_area());
    // The widget the rail's layout is installed on, which becomes the parent of each box below so
    // that they are created where they will stay.
    QWidget* rail = rail_layout->parentWidget();
    // The numbers 6, 4 and 5 are the entry counts of insf_open_market(), insf_roles() and
    // insf_coverage(), whose results accept() writes into these boxes by position.
    auto [open_box, open_market] = kv_box(QStringLiteral("Open market"), 6, rail);
    auto [roles_box, roles] = kv_box(QStringLiteral("Net by role"), 4, rail);
    auto [coverage_box, coverage] = kv_box(QStringLiteral("Coverage"), 5, rail);
    // The pairs are kept as members because accept() rewrites their values on each answer; the
    // boxes themselves are not needed after this constructor.
    open_market_ = open_market, roles_ = roles, coverage_ = coverage;
    open_box->setObjectName(QStringLiteral("open_market_box"));
    roles_box->setObjectName(QStringLiteral("roles_box"));
    coverage_box->setObjectName(QStringLiteral("coverage_box"));
    owners_box_ = new SectionBox(QStringLiteral("Who traded"), nullptr, rail);
    owners_box_->setObjectName(QStringLiteral("owners_box"));
    owners_box_->hide();
    // This order, not the order of creation, is the order on the rail, so "Who traded" comes above
    // "Coverage". The element type is spelled out because a braced list of different pointer types
    // could not be deduced.
    for (QWidget* box : std::initializer_list<QWidget*>{open_box, roles_box, owners_box_, coverage_box})
        rail_layout->addWidget(box);
    rail_layout->addStretch(1);
    QTableView* owners_view = make_table_view(owners_model_, {.export_panel = this, .fit_height = true, .parent = owners_box_});
    // A fixed vertical policy holds each table to its own size hint, so the layout neither
    // stretches nor shrinks it; the horizontal policy is left as it was.
    for (QTableView* v : {windows_view, codes_view, owners_view})
        v->setSizePolicy(v->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    codes_box_->set_content(codes_view);
    owners_box_->set_content(owners_view);
    frame_.fold_below(FOLD_WIDTH);
    // end_panel() supplies the status label, so it has to come before the call that takes status_.
    status_ = end_panel(frame_, FOOTNOTE);
    keep_status_whole(this, frame_.outer, frame_.toolbar, status_);

    // Connected last on purpose of order: filling the box and selecting "12M" above change its
    // text, and with the connection already made each change would call reload().
    connect(window_box_, &QComboBox::currentTextChanged, this, [this] { reload(); });
}

QLabel* InsfPanel::status_label() const { return status_; }

// With no security, or a symbol of blanks, the title is the bare "INSF"; symbol "XYZ" gives "INSF
// XYZ".
QString InsfPanel::display_title() const
{
    const QString symbol = security_ ? security_->symbol().trimmed() : QString();
    return symbol.isEmpty() ? QStringLiteral("INSF") : QStringLiteral("INSF %1").arg(symbol);
}

// Exports the window table alone, not the codes or the people. With no rows, as before the first
// answer or after fail(), it returns nullopt instead of a file with just headings.
std::optional<QString> InsfPanel::export_content() const
{
    if (windows_model_->rowCount() == 0) return std::nullopt;
    return table_to_csv(*windows_model_);
}

void InsfPanel::refresh()
{
    // A missing security is reported as an error here, with an example of what to type, and no
    // request is sent.
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("INSF needs a symbol \u2014 try \u201cGOOGL:US INSF\u201d"), true);
        return;
    }
    show_status(QStringLiteral("loading\u2026"));
    // code_window is sent every time, the default "12M" included. Request errors go to fail(), so
    // the tables are emptied as well as the status changed.
    api().get(*this, QStringLiteral("/v1/securities/%1/insider-flow").arg(*security_->id()),
              {{QStringLiteral("code_window"), window_box_->currentText()}}, [this](const Json& a) { accept(a); },
              [this](const ApiError& e) { fail(e.text()); });
}

void InsfPanel::accept(const Json& answer)
{
    if (!insf_readable(answer)) return fail(QStringLiteral("malformed answer"));
    const Json& a = answer;
    windows_model_->set_rows(insf_window_rows(a));
    codes_model_->set_rows(insf_code_rows(a));
    owners_model_->set_rows(insf_owner_rows(a));
    // The visibility is read from the models, so it must follow set_rows(); a box with no rows is
    // hidden together with its heading.
    codes_box_->setVisible(codes_model_->rowCount() > 0);
    owners_box_->setVisible(owners_model_->rowCount() > 0);
    // Found by the combo's current text, and then shared by the rail, the ribbon and the status
    // line so that they describe the same window.
    const Json& window = insf_window(a, window_box_->currentText());
    fill_kv(open_market_, insf_open_market(window));
    fill_kv(roles_, insf_roles(window));
    fill_kv(coverage_, insf_coverage(a));
    frame_.set_stats(insf_ribbon(a, window));
    const auto [text, error] = insf_status(a, window);
    show_status(text, error);
}

// Clears the three models first, so figures from an earlier answer do not stand in the tables
// under an error, and export_content() then has nothing to export.
void InsfPanel::fail(const QString& error)
{
    for (BoardModel* m : {windows_model_, codes_model_, owners_model_}) m->set_rows({});
    show_status(QStringLiteral("insider flow unavailable (%1)").arg(error), true);
}

}  // namespace functions::company
