/*
 * Finds a Norwegian company by name or organisation number and shows its yearly accounts beside a
 * rail of company facts, officers, sites and search matches. A search fills the matches and opens
 * the first one with a usable number; load_company then sends four requests whose answers may
 * arrive in any order. Each answer is checked, stored or turned into rows, and the shared blocks
 * and status are drawn from whatever has arrived. orgnr_ decides whether a refresh reloads a
 * company or searches again, and failed_ keeps an error on the status line until the next search
 * or load. The free functions turn JSON into rows and blocks without touching the panel.
 */
#include "functions/company/nco_panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "core/wire.h"
#include "functions/company/ownership_cells.h"
#include "widgets/in_place.h"
#include "widgets/look.h"
#include "widgets/status_placement.h"
#include "widgets/rail_scroll.h"
#include "widgets/table_view.h"

namespace functions::company {
namespace {

const QString SEP = QStringLiteral(" \u00b7 ");
const QString BASE = QStringLiteral("/v1/no/companies");
constexpr int FOLD_WIDTH = 900;

// The column keys must match the ones nco_account_rows writes, since a cell finds its value by
// key. The amount columns take their values as whole currency units and leave the scaling to
// millions to the formatter; nothing is divided when the rows are built.
ColumnSpecs account_columns()
{
    const CellFormatter millions = [](const QVariant& v) { return fmt_millions(v); };
    const CellFormatter one = [](const QVariant& v) { return fmt_fixed(v, 1); };
    const CellFormatter signed_one = [](const QVariant& v) { return fmt_signed(v, 1); };
    return {text_column("year", "Year"),
            figure_column("revenue", "Revenue (m)", millions),
            figure_column("growth", "\u0394 %", signed_one, flow_hook()),
            figure_column("operating_result", "EBIT (m)", millions, flow_hook()),
            figure_column("operating_margin", "EBIT %", one, flow_hook()),
            figure_column("net_result", "Net (m)", millions, flow_hook(), true),
            figure_column("total_assets", "Assets (m)", millions),
            figure_column("total_equity", "Equity (m)", millions),
            figure_column("equity_ratio", "Equity %", one),
            figure_column("return_on_equity", "ROE %", one, flow_hook(), true),
            text_column("audit", "Audit", &MUTED)};
}

ColumnSpecs officer_columns()
{
    return {text_column("role", "Role", &MUTED), text_column("name", "Name"),
            figure_column("born", "Born", default_formatter, fixed_hook(MUTED))};
}

ColumnSpecs site_columns()
{
    return {text_column("name", "Site"), text_column("place", "Place", &MUTED),
            figure_column("employees", "Empl.", [](const QVariant& v) { return fmt_int(v); })};
}

ColumnSpecs match_columns()
{
    return {text_column("name", "Company"), text_column("orgnr", "Orgnr", &MUTED),
            text_column("municipality", "Kommune", &MUTED),
            figure_column("employees", "Empl.", [](const QVariant& v) { return fmt_int(v); })};
}

// Tries the keys in order and returns the first value that is not blank after trimming, so the
// preferred field goes first. With role_type_label holding only spaces and role_type holding
// "LEDE", the result is "LEDE". A value may be text or a number; when no key gives one, the
// missing mark is returned, never an empty string.
QString first_text(const Json& row, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const QString t = wire::text_or_number(row, key).value_or(QString()).trimmed();
        if (!t.isEmpty()) return t;
    }
    return MISSING_TEXT;
}

// A waived audit is tested first, so a year carrying both flags reads "waived". A flag that is
// absent counts as false, and a year with neither flag reads "audited".
QString audit_label(const Json& year)
{
    if (wire::boolean(year, "audit_waived").value_or(false)) return QStringLiteral("waived");
    if (wire::boolean(year, "unaudited").value_or(false)) return QStringLiteral("unaudited");
    return QStringLiteral("audited");
}

// Returns the raw status word, underscores included, because nco_company_block compares it with
// words such as forced_liquidation before making it readable. A blank status counts as active.
QString status_word(const Json& profile)
{
    const QString s = wire::text_or_empty(profile, "status").trimmed();
    return s.isEmpty() ? QStringLiteral("active") : s;
}

// Gives the first officer in list order whose role group matches and whose name is not blank; a
// nameless match is passed over and the search goes on. Null roles or no match give an empty
// string, which the caller turns into its own wording.
QString officer_of(const Json* roles, const char* group)
{
    if (!roles) return {};
    for (const Json& o : wire::list(*roles, "officers"))
        if (wire::text_or_empty(o, "role_group") == QLatin1String(group)) {
            const QString name = wire::text_or_empty(o, "holder_name").trimmed();
            if (!name.isEmpty()) return name;
        }
    return {};
}

// Makes the year plain text, so that no number formatter can put a thousands separator in it. A
// missing year gives an empty string instead of the missing mark, which lets nco_filings_block
// test for it and try another field.
QString year_text(const Json& parent, std::string_view key)
{
    const std::optional<qint64> y = wire::integer(parent, key);
    return y ? QString::number(*y) : QString();
}

}  // namespace

const QString NcoPanel::HINT =
    QStringLiteral("enter a company name or organisasjonsnummer \u2014 try \u201cNCO AS BETONG\u201d");

// Fixed text set once at the foot of the panel; the counts and percentages in it are part of the
// wording and do not change with the company loaded.
const QString NcoPanel::FOOTNOTE = QStringLiteral(
    "one call over data the terminal already stores \u2014 Br\u00f8nn\u00f8ysundregistrene is keyless and free, and no "
    "vendor quota is spent when this panel loads \u00b7 this company has no ticker and never will: the terminal carries "
    "431,007 Norwegian aksjeselskap here and about 200 of them in the security registry \u00b7 *the accounts history is "
    "accrued, not fetched* \u2014 the register serves exactly one year and no parameter reaches an earlier one, so the "
    "board gains a row each spring from the day this company was first swept, and one row means we started looking "
    "last year rather than that the company is one year old \u00b7 *a blank headcount is two different facts*: the "
    "register carries not one explicit zero, so a company that reported nought reads \u201c0 (reported)\u201d and one "
    "that never reported reads \u201cnot reported\u201d \u2014 never the same dash for both, and the register's own "
    "at-least-one-employee filter matches the flag rather than the number and overstates that universe by 2.4\u00d7 "
    "\u00b7 *no daglig leder is normal* \u2014 32% of AS have none registered and the chair runs the company \u00b7 "
    "former officers are dropped at ingest, so every name on the rail is a sitting appointment, and a person carries a "
    "birth year and nothing finer \u00b7 *these accounts cannot feed a valuation*: thirteen aggregates with no revenue "
    "split, payroll, depreciation, cash flow or notes \u2014 the valuation suite still wants the annual-report PDF "
    "\u00b7 Ctrl+E exports the board");

// Keeps the years in the order the answer lists them. The other readers of this list depend on
// that order too: nco_ribbon takes the front entry for the revenue and nco_filings_block takes the
// back entry for the start of the history, so the newest year is expected first.
BoardEntries nco_account_rows(const Json& accounts)
{
    BoardEntries rows;
    for (const Json& y : wire::list(accounts, "years"))
        rows.push_back(BoardRow{{QStringLiteral("year"), year_text(y, "fiscal_year")},
                                {QStringLiteral("revenue"), number_cell(y, "revenue")},
                                {QStringLiteral("growth"), number_cell(y, "revenue_growth")},
                                {QStringLiteral("operating_result"), number_cell(y, "operating_result")},
                                {QStringLiteral("operating_margin"), number_cell(y, "operating_margin")},
                                {QStringLiteral("net_result"), number_cell(y, "net_result")},
                                {QStringLiteral("total_assets"), number_cell(y, "total_assets")},
                                {QStringLiteral("total_equity"), number_cell(y, "total_equity")},
                                {QStringLiteral("equity_ratio"), number_cell(y, "equity_ratio")},
                                {QStringLiteral("return_on_equity"), number_cell(y, "return_on_equity")},
                                {QStringLiteral("audit"), audit_label(y)}});
    return rows;
}

// Lists every officer in the answer, including those without a name, whose cell shows the missing
// mark. The role prefers its label and falls back on the bare role type.
BoardEntries nco_officer_rows(const Json& roles)
{
    BoardEntries rows;
    for (const Json& o : wire::list(roles, "officers"))
        rows.push_back(BoardRow{{QStringLiteral("role"), first_text(o, {"role_type_label", "role_type"})},
                                {QStringLiteral("name"), first_text(o, {"holder_name"})},
                                {QStringLiteral("born"), year_text(o, "birth_year")}});
    return rows;
}

BoardEntries nco_site_rows(const Json& units)
{
    BoardEntries rows;
    for (const Json& u : wire::list(units, "units"))
        rows.push_back(BoardRow{{QStringLiteral("name"), first_text(u, {"name"})},
                                {QStringLiteral("place"), first_text(u, {"postal_place", "municipality"})},
                                {QStringLiteral("employees"), number_cell(u, "employees")}});
    return rows;
}

// Builds the visible match rows and marks the ones that can be opened. The "key" entry has no
// column of its own; accept_search and open_match read it to learn which company to load.
BoardEntries nco_match_rows(const Json& search)
{
    BoardEntries rows;
    for (const Json& m : wire::list(search, "companies")) {
        const QString orgnr = wire::text_or_empty(m, "orgnr").trimmed();
        BoardRow row{{QStringLiteral("name"), first_text(m, {"name"})},
                     {QStringLiteral("orgnr"), orgnr.isEmpty() ? MISSING_TEXT : orgnr},
                     {QStringLiteral("municipality"), first_text(m, {"municipality"})},
                     {QStringLiteral("employees"), number_cell(m, "employees")}};
        // Only a number that passes is_orgnr becomes a key. A match without one is still listed,
        // but it is neither opened by a search nor by a double click.
        if (is_orgnr(orgnr)) row.set(QStringLiteral("key"), orgnr);
        rows.push_back(row);
    }
    return rows;
}

KvEntries nco_company_block(const Json& profile)
{
    const QString status = status_word(profile);
    // The colour is chosen from the raw word, before underscores are replaced for display. So
    // forced_liquidation turns red and reads "forced liquidation"; comparing the displayed text
    // would miss it. Plain liquidation is amber and any other status is white.
    const QString status_colour = status == QLatin1String("bankrupt") || status == QLatin1String("forced_liquidation")
                                      ? DOWN_RED
                                  : status == QLatin1String("liquidation") ? AMBER_DIM
                                                                           : WHITE;
    QString kommune = first_text(profile, {"municipality"});
    const QString number = wire::text_or_number(profile, "municipality_no").value_or(QString()).trimmed();
    // The municipality number is added only when there is one: "OSLO" with number "0301" becomes
    // "OSLO (0301)". Without a name, the number follows the missing mark.
    if (!number.isEmpty()) kommune += QStringLiteral(" (%1)").arg(number);
    return {{QStringLiteral("Orgnr"), first_text(profile, {"orgnr"}), MUTED},
            {QStringLiteral("Form"), first_text(profile, {"org_form"}), MUTED},
            {QStringLiteral("Status"), QString(status).replace(QLatin1Char('_'), QLatin1Char(' ')), status_colour},
            {QStringLiteral("Industry"), first_text(profile, {"nace_label", "nace_code"}), WHITE},
            {QStringLiteral("Kommune"), kommune, MUTED},
            {QStringLiteral("Founded"), first_text(profile, {"founded_on"}), MUTED}};
}

KvEntries nco_scale_block(const Json& profile)
{
    const auto [heads, heads_colour] = nco_headcount(profile);
    const std::optional<double> capital = wire::number(profile, "share_capital");
    const QString currency = wire::text_or_empty(profile, "capital_currency").trimmed();
    // The currency is added only to an amount that exists. An amount without a currency stands
    // alone, and a currency without an amount gives just the missing mark.
    const QString capital_text =
        capital ? (fmt_fixed(*capital, 0) + (currency.isEmpty() ? QString() : QLatin1Char(' ') + currency)) : MISSING_TEXT;
    QStringList registers;
    // Absent flags count as false, so a register is named only when the profile says so outright.
    // With both flags set the line reads "MVA, Foretaks".
    if (wire::boolean(profile, "in_vat_register").value_or(false)) registers << QStringLiteral("MVA");
    if (wire::boolean(profile, "in_business_register").value_or(false)) registers << QStringLiteral("Foretaks");
    return {{QStringLiteral("Employees"), heads, heads_colour},
            {QStringLiteral("Share capital"), capital_text, WHITE},
            {QStringLiteral("Shares"), fmt_int(wire::number(profile, "share_count")), MUTED},
            {QStringLiteral("Registers"), registers.isEmpty() ? MISSING_TEXT : registers.join(QStringLiteral(", ")), MUTED},
            {QStringLiteral("Group"), wire::boolean(profile, "in_group").value_or(false) ? QStringLiteral("yes") : QStringLiteral("no"), MUTED}};
}

// Takes pointers because the profile, accounts and roles arrive separately, and render_blocks
// calls this after each of them. A null profile or accounts is read as an empty object, and
// officer_of handles null roles itself.
KvEntries nco_filings_block(const Json* profile, const Json* accounts, const Json* roles)
{
    const Json& p = profile ? *profile : wire::empty_object();
    const Json& a = accounts ? *accounts : wire::empty_object();
    QString latest = year_text(p, "last_filed_year");
    if (latest.isEmpty()) latest = year_text(a, "expected_year");
    const qint64 count = count_of(a, "count");
    KvEntry history;
    history.key = QStringLiteral("History");
    // This flag is tested before the count, because a company that never filed also has no stored
    // years and would otherwise be told that its history accrues.
    if (wire::boolean(a, "never_filed").value_or(false)) {
        history.value = QStringLiteral("never filed"), history.colour = MUTED;
    } else if (count <= 1) {
        // A single stored year is no history yet, so a count of 1 or less gets this wording.
        history.value = QStringLiteral("accrues from first sweep"), history.colour = AMBER_DIM;
    } else {
        const Json& years = wire::list(a, "years");
        // The count is a separate field from the list, so the list is checked before back() is
        // called, which needs at least one element. With years 2024, 2023 and 2022 and a count of
        // 3, the text starts with 2022 and an arrow.
        const QString first = years.empty() ? QString() : year_text(years.back(), "fiscal_year");
        history.value = QStringLiteral("%1\u2192 (accrued)").arg(first.isEmpty() ? MISSING_TEXT : first);
        history.colour = MUTED;
    }
    const QString auditor = officer_of(roles, "REVI"), accountant = officer_of(roles, "REGN");
    const QString none = QStringLiteral("none registered");
    return {{QStringLiteral("Latest filed"), latest.isEmpty() ? MISSING_TEXT : latest, latest.isEmpty() ? MUTED : WHITE},
            {QStringLiteral("Years stored"), fmt_int(double(count)), MUTED},
            history,
            {QStringLiteral("Auditor"), auditor.isEmpty() ? none : auditor, auditor.isEmpty() ? MUTED : WHITE},
            {QStringLiteral("Accountant"), accountant.isEmpty() ? none : accountant, accountant.isEmpty() ? MUTED : WHITE}};
}

// The accounts may still be on their way when the profile is drawn; the revenue then shows the
// missing mark and is filled in by a later call.
StatItems nco_ribbon(const Json& profile, const Json* accounts)
{
    QString revenue = MISSING_TEXT;
    if (accounts) {
        const Json& years = wire::list(*accounts, "years");
        if (!years.empty())
            if (const std::optional<double> r = wire::number(years.front(), "revenue"))
                revenue = fmt_fixed(*r / 1e6, 0) + QLatin1Char('m');
    }
    return {{QStringLiteral("company"), first_text(profile, {"name"})},
            {QStringLiteral("orgnr"), first_text(profile, {"orgnr"})},
            {QStringLiteral("employees"), nco_headcount(profile).first},
            {QStringLiteral("revenue"), revenue}};
}

NcoPanel::NcoPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    frame_ = begin_panel(this, QStringLiteral("NCO \u2014 Norwegian Company"));
    // The minimum is the title's own preferred width, so the stretching query box beside it cannot
    // squeeze the text.
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());
    query_ = new QLineEdit;
    query_->setObjectName(QStringLiteral("query_box"));
    query_->setPlaceholderText(QStringLiteral("company name or organisasjonsnummer"));
    query_->setMinimumWidth(220);
    auto* search = new QPushButton(QStringLiteral("search \u25b6"), this);
    search->setObjectName(QStringLiteral("search_button"));
    frame_.toolbar->addWidget(query_, 1);
    frame_.toolbar->addWidget(search);
    frame_.toolbar->addWidget(::reload_button(this));

    accounts_model_ = new BoardModel(account_columns(), this);
    accounts_model_->setObjectName(QStringLiteral("accounts_model"));
    // The board and the rail are placed before their blocks are made, each block in the
    // widget it stays in: a table moved after its first measure is styled again, whole.
    auto* left = new QWidget(this);
    frame_.add_board(left, 1);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // One row per stored year: every row shows, and the rail scrolls as a whole when short of height.
    QTableView* accounts_view = make_table_view(accounts_model_, {.export_panel = this, .fit_height = true, .parent = left});
    accounts_view->setObjectName(QStringLiteral("accounts_view"));
    accounts_view->setSizePolicy(accounts_view->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    never_filed_ = new QLabel(QStringLiteral(
        "no annual accounts filed \u2014 true of 6.5% of Norwegian AS, and a stored fact rather than a gap in what we fetched"), left);
    never_filed_->setObjectName(QStringLiteral("never_filed_note"));
    never_filed_->setWordWrap(true);
    set_tone(never_filed_, TONE_CAPTION);
    // Hidden until accept_accounts finds the never_filed flag in an answer.
    never_filed_->hide();
    purpose_ = new QLabel(left);
    purpose_->setObjectName(QStringLiteral("purpose_line"));
    purpose_->setWordWrap(true);
    set_tone(purpose_, TONE_MUTED);
    purpose_->hide();
    column->addWidget(accounts_view);
    column->addWidget(never_filed_);
    column->addWidget(purpose_);
    column->addStretch(1);

    QVBoxLayout* rail_layout = rail_column(frame_.add_rail_area());
    // The blocks below are created with the rail widget as parent from the start, for the reason
    // given for the board above.
    QWidget* rail = rail_layout->parentWidget();
    // The counts 6, 5 and 5 equal the number of entries returned by nco_company_block,
    // nco_scale_block and nco_filings_block, which fill_kv later writes into these blocks. Change
    // a count together with its block.
    auto [company_box, company] = kv_box(QStringLiteral("Company"), 6, rail);
    auto [scale_box, scale] = kv_box(QStringLiteral("Scale"), 5, rail);
    auto [filings_box, filings] = kv_box(QStringLiteral("Filings"), 5, rail);
    company_ = company, scale_ = scale, filings_ = filings;
    company_box->setObjectName(QStringLiteral("company_box"));
    scale_box->setObjectName(QStringLiteral("scale_box"));
    filings_box->setObjectName(QStringLiteral("filings_box"));
    officers_model_ = new BoardModel(officer_columns(), this);
    officers_model_->setObjectName(QStringLiteral("officers_model"));
    sites_model_ = new BoardModel(site_columns(), this);
    sites_model_->setObjectName(QStringLiteral("sites_model"));
    matches_model_ = new BoardModel(match_columns(), this);
    matches_model_->setObjectName(QStringLiteral("matches_model"));
    for (SectionBox* box : {company_box, scale_box, filings_box}) rail_layout->addWidget(box);
    QTableView* matches_view = nullptr;
    for (const auto& [title, model] : {std::pair{QStringLiteral("Board & management"), officers_model_},
                                       std::pair{QStringLiteral("Sites"), sites_model_},
                                       std::pair{QStringLiteral("Matches"), matches_model_}}) {
        auto* box = new SectionBox(title, nullptr, rail);
        rail_layout->addWidget(box);
        QTableView* view = make_table_view(model, {.export_panel = this, .fit_height = true, .parent = box});
        // The view's name is derived from its model's, so officers_model gives officers_view.
        // objectName returns a copy, and the replacement leaves the model's own name as it was.
        view->setObjectName(model->objectName().replace(QStringLiteral("_model"), QStringLiteral("_view")));
        view->setSizePolicy(view->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        box->set_content(view);
        // Each pass overwrites this pointer, so after the loop it holds the last table. "Matches"
        // must stay last in the list, or the double click connected below would land on another
        // table.
        matches_view = view;
    }
    rail_layout->addStretch(1);
    frame_.fold_below(FOLD_WIDTH);
    status_ = end_panel(frame_, FOOTNOTE);
    keep_status_whole(this, frame_.outer, frame_.toolbar, status_);

    connect(query_, &QLineEdit::returnPressed, this, [this] { run_search(); });
    connect(search, &QPushButton::clicked, this, [this] { run_search(); });
    connect(matches_view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) { open_match(i.row()); });
}

QLabel* NcoPanel::status_label() const { return status_; }

// Uses the name from the loaded profile, and plain "NCO" while there is none or its name is blank.
QString NcoPanel::display_title() const
{
    const QString name = profile_ ? wire::text_or_empty(*profile_, "name").trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("NCO") : QStringLiteral("NCO %1").arg(name);
}

void NcoPanel::set_context(const std::optional<SecuritySummary>&, const QStringList& arguments)
{
    // The panel keeps no security; arguments are a new search.
    if (!arguments.isEmpty()) {
        query_->setText(arguments.join(QLatin1Char(' ')));
        // refresh prefers a stored number to the query text, so the old one has to go or the new
        // arguments would just reload the previous company.
        orgnr_.clear();
    }
    Panel::set_context(std::nullopt, arguments);
}

// A chosen company comes first, then the text in the query box, then the hint. Because of this
// order, reloading after opening the third match fetches that company again instead of returning
// to the first match.
void NcoPanel::refresh()
{
    if (!orgnr_.isEmpty()) return load_company();
    if (!query_->text().trimmed().isEmpty()) return search();
    show_status(HINT);
}

void NcoPanel::run_search()
{
    if (query_->text().trimmed().isEmpty()) {
        show_status(QStringLiteral("enter a company name or organisasjonsnummer"), true);
        return;
    }
    // Dropping the number before the reload makes refresh take its search branch.
    orgnr_.clear();
    reload();
}

void NcoPanel::search()
{
    orgnr_.clear();
    // A new chain starts here; left set, the flag from an earlier failure would keep render_status
    // from writing.
    failed_ = false;
    show_status(QStringLiteral("searching the register\u2026"));
    api().get(*this, BASE, {{QStringLiteral("q"), query_->text().trimmed()}},
              [this](const Json& a) { accept_search(a); }, [this](const ApiError& e) { fail(e.text()); });
}

// Opens the double-clicked match. A row that is gone or has no key is ignored, and the company on
// show stays. The number is stored before the reload, because refresh reads it to choose the
// company branch.
void NcoPanel::open_match(int row)
{
    const std::optional<BoardRow> entry = matches_model_->entry_at(row);
    const QString key = entry ? entry->value(QStringLiteral("key")).toString() : QString();
    if (key.isEmpty()) return;
    orgnr_ = key;
    reload();
}

void NcoPanel::accept_search(const Json& answer)
{
    if (!nco_search_readable(answer)) return fail(QStringLiteral("malformed search answer"));
    const BoardEntries matches = nco_match_rows(answer);
    // All matches go on the rail before one is opened, so the others remain there to be
    // double-clicked.
    matches_model_->set_rows(matches);
    QString first;
    for (const BoardEntry& e : matches)
        if (const auto* row = std::get_if<BoardRow>(&e); row && row->contains(QStringLiteral("key"))) {
            first = row->value(QStringLiteral("key")).toString();
            break;
        }
    if (first.isEmpty()) {
        // With nothing to open, the accounts of the earlier company are cleared so they do not
        // stand beside the message for this search.
        accounts_model_->set_rows({});
        show_status(nco_no_match(answer), true);
        return;
    }
    orgnr_ = first;
    load_company();
}

// Sends four independent requests for the company in orgnr_. No answer waits for another, so each
// handler must cope with the rest being absent. They share one failure handler, and a single
// failed request marks the whole load as failed.
void NcoPanel::load_company()
{
    failed_ = false;
    show_status(QStringLiteral("loading company\u2026"));
    const QString path = BASE + QLatin1Char('/') + path_segment(orgnr_);
    const auto failed = [this](const ApiError& e) { fail(e.text()); };
    api().get(*this, path, [this](const Json& a) { accept_profile(a); }, failed);
    api().get(*this, path + QStringLiteral("/accounts"), [this](const Json& a) { accept_accounts(a); }, failed);
    api().get(*this, path + QStringLiteral("/roles"), [this](const Json& a) { accept_roles(a); }, failed);
    api().get(*this, path + QStringLiteral("/units"), [this](const Json& a) { accept_units(a); }, failed);
}

void NcoPanel::accept_profile(const Json& answer)
{
    if (!nco_profile_readable(answer)) return fail(QStringLiteral("malformed company answer"));
    // The answer is only lent to this handler, so a copy is kept; render_blocks and render_status
    // need it again when the accounts and roles arrive.
    profile_ = std::make_shared<Json>(answer);
    fill_kv(company_, nco_company_block(*profile_));
    fill_kv(scale_, nco_scale_block(*profile_));
    const QString purpose = wire::text_or_empty(*profile_, "purpose").trimmed();
    purpose_->setText(purpose.isEmpty() ? QString() : QStringLiteral("Form\u00e5l: %1").arg(purpose));
    purpose_->setVisible(!purpose.isEmpty());
    render_blocks();
    render_status();
    // Sent after profile_ is set, because display_title reads the name from it.
    emit title_changed(display_title());
}

void NcoPanel::accept_accounts(const Json& answer)
{
    if (!nco_accounts_readable(answer)) return fail(QStringLiteral("malformed accounts answer"));
    accounts_ = std::make_shared<Json>(answer);
    accounts_model_->set_rows(nco_account_rows(*accounts_));
    never_filed_->setVisible(wire::boolean(*accounts_, "never_filed").value_or(false));
    // Redraws the filings block and the ribbon, whose history and revenue come from these
    // accounts.
    render_blocks();
    render_status();
}

void NcoPanel::accept_roles(const Json& answer)
{
    if (!nco_roles_readable(answer)) return fail(QStringLiteral("malformed roles answer"));
    roles_ = std::make_shared<Json>(answer);
    officers_model_->set_rows(nco_officer_rows(*roles_));
    // The auditor and accountant lines of the filings block are looked up in these roles, so the
    // block is drawn again.
    render_blocks();
    render_status();
}

// Fills only the sites table. Neither the blocks, the ribbon nor the status text draws on the
// units, so nothing else is rendered here.
void NcoPanel::accept_units(const Json& answer)
{
    if (!nco_units_readable(answer)) return fail(QStringLiteral("malformed units answer"));
    units_ = std::make_shared<Json>(answer);
    sites_model_->set_rows(nco_site_rows(*units_));
}

// Takes both failed requests and unreadable answers. Dropping the profile and accounts keeps later
// pieces from being combined with them, and failed_ keeps the message in place when other answers
// of the same load still come in.
void NcoPanel::fail(const QString& error)
{
    profile_.reset();
    accounts_.reset();
    accounts_model_->set_rows({});
    failed_ = true;
    show_status(QStringLiteral("register data unavailable (%1)").arg(error), true);
}

// Safe to call after any single answer: the filings block accepts null for each part, while the
// ribbon needs the company's name and number and so waits for the profile.
void NcoPanel::render_blocks()
{
    fill_kv(filings_, nco_filings_block(profile_.get(), accounts_.get(),
                                        roles_.get()));
    if (profile_) frame_.set_stats(nco_ribbon(*profile_, accounts_.get()));
}

void NcoPanel::render_status()
{
    // A failed read's error stays for the rest of its chain; later pieces still render.
    if (!profile_ || failed_) return;
    const auto [text, error] = nco_status(*profile_, accounts_.get(), roles_.get());
    show_status(text, error);
}

}  // namespace functions::company
