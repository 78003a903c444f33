/*
 * Turns a filer name into that filer's 13F portfolio on screen: a board of positions and exits, a
 * rail of facts and a list of matching filers. Control runs from a query through search() and
 * accept_search(), which picks a filer into cik_, to load() and accept_portfolio(), which keeps
 * the answer and refills the board and rail from it. The free functions build rows and entries
 * from JSON and hold no state. cik_ decides whether a refresh loads or searches, and the quarter
 * box supplies the period, so it must be emptied before a different filer is loaded.
 */
#include "functions/company/invp_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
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
const QString LATEST = QStringLiteral("latest");
constexpr int FOLD_WIDTH = 900;
constexpr int BOARD_MIN_HEIGHT = 13 * ROW_HEIGHT + 4;

// The match is exact and case-sensitive. Any other status, including the dash that position_row()
// puts in for an empty one, falls through to WHITE, so a new status word needs its own branch to
// get a colour.
QString move_colour(const QString& status)
{
    if (status == QLatin1String("new") || status == QLatin1String("added")) return UP_GREEN;
    if (status == QLatin1String("trimmed") || status == QLatin1String("exited")) return DOWN_RED;
    if (status == QLatin1String("unknown")) return MUTED;
    return WHITE;
}

// The column keys must equal the keys that position_row() writes. Rows hold raw numbers and the
// formatters here turn them into text, so scaling and rounding belong in this list and not in the
// row builder.
ColumnSpecs position_columns()
{
    const CellFormatter millions = [](const QVariant& v) { return fmt_millions(v); };
    return {text_column("issuer", "Issuer"),
            text_column("ticker", "Ticker", &MUTED),
            ColumnSpec{.key = QStringLiteral("status"), .title = QStringLiteral("Move"),
                       .foreground = [](const QVariant& v) { return QVariant(move_colour(v.toString())); }},
            figure_column("value", "Value ($m)", millions),
            figure_column("weight", "% Port", [](const QVariant& v) { return fmt_fixed(v, 2); }, {}, true),
            figure_column("shares", "Shares (m)", millions),
            figure_column("prior_shares", "Prior (m)", millions, fixed_hook(MUTED)),
            figure_column("change", "\u0394 Shares", millions, flow_hook()),
            figure_column("change_pct", "\u0394 %", [](const QVariant& v) { return fmt_signed(v, 1); }, flow_hook(), true),
            figure_column("rows", "Rows", [](const QVariant& v) { return fmt_int(v); }, fixed_hook(MUTED))};
}

// The rows also carry a "key" entry holding the CIK. It has no column here, so it travels with the
// row without being drawn.
ColumnSpecs match_columns()
{
    return {text_column("filer_name", "Filer"), text_column("latest_period", "Latest", &MUTED),
            figure_column("holdings", "Rows", [](const QVariant& v) { return fmt_int(v); }),
            figure_column("total_value", "Value ($m)", [](const QVariant& v) { return fmt_millions(v); })};
}

// Serves both current positions and exits, so the two look alike on the board. Some names change
// on the way: issuer_name becomes issuer and share_change becomes change.
BoardRow position_row(const Json& p)
{
    // Trimmed so that a padded word such as " new " still matches the exact comparisons in
    // move_colour().
    const QString status = wire::text_or_empty(p, "status").trimmed();
    return BoardRow{{QStringLiteral("issuer"), text_or_dash(p, "issuer_name")},
                    {QStringLiteral("ticker"), text_or_dash(p, "ticker")},
                    {QStringLiteral("status"), status.isEmpty() ? MISSING_TEXT : status},
                    {QStringLiteral("value"), number_cell(p, "value")},
                    {QStringLiteral("weight"), number_cell(p, "weight")},
                    {QStringLiteral("shares"), number_cell(p, "shares")},
                    {QStringLiteral("prior_shares"), number_cell(p, "prior_shares")},
                    {QStringLiteral("change"), number_cell(p, "share_change")},
                    {QStringLiteral("change_pct"), number_cell(p, "change_pct")},
                    {QStringLiteral("rows"), number_cell(p, "rows")}};
}

// Only these two spellings count as a known scale. A missing or different value gives false, which
// invp_filing_block() shows by colouring the scale red.
bool scale_established(const Json& portfolio)
{
    const QString scale = wire::text_or_empty(portfolio, "value_scale");
    return scale == QLatin1String("dollars") || scale == QLatin1String("thousands");
}

}  // namespace

const QString InvpPanel::HINT = QStringLiteral("enter a filer name \u2014 try \u201cINVP BERKSHIRE HATHAWAY\u201d");

const QString InvpPanel::FOOTNOTE = QStringLiteral(
    "one call over filings the terminal already stores \u2014 no provider quota is spent when this panel loads \u00b7 "
    "this is the *outbound* direction: HDS and PHDC read the vendor's capped top-20 holders of one security, which "
    "inverts to 4 positions for Berkshire Hathaway and 4 for Norges Bank, against 26 and 1,743 in their own filings "
    "\u00b7 *a filing row is not a position*: a filer reports an issuer once per reporting manager and discretion, so "
    "the board aggregates by CUSIP and the Rows column says how many lines each position came from \u00b7 *a share "
    "class is not an issuer* \u2014 Alphabet files two CUSIPs and they stay two rows, where the filer put them \u00b7 "
    "*value and weight are withheld when the filing's scale could not be established*: 13F reports whole dollars "
    "except for the filers still reporting thousands, 4% of them in the most recent measured quarter, and a number that "
    "might be off by a thousand is worse than a dash \u2014 share counts are unaffected and stay \u00b7 *a notice is not "
    "an empty portfolio*: a 13F-NT means the positions are reported in another manager's filing \u00b7 *an unresolved "
    "row is still a holding* \u2014 76.8% of reported value maps into our registry, and funds, trusts and US-listed "
    "foreign issuers carry their filed name with no ticker rather than being dropped \u00b7 a restating amendment "
    "replaces the original and an additive one adds to it; which was applied is on the rail \u00b7 Ctrl+E exports the "
    "board");

BoardEntries invp_position_rows(const Json& portfolio)
{
    BoardEntries rows;
    for (const Json& p : wire::list(portfolio, "positions")) rows.push_back(position_row(p));
    const Json& exits = wire::list(portfolio, "exits");
    // The band is added only when there are exits, so a portfolio without them has no empty
    // heading. The band takes a row of its own: with 3 positions and 2 exits the board has 6
    // entries, the band being the fourth.
    if (!exits.empty()) {
        rows.push_back(SectionRow{QStringLiteral("Left the portfolio"), counted(qint64(exits.size()), QStringLiteral("position"))});
        for (const Json& p : exits) rows.push_back(position_row(p));
    }
    return rows;
}

BoardEntries invp_match_rows(const Json& search)
{
    BoardEntries rows;
    for (const Json& f : wire::list(search, "filers")) {
        const QString cik = wire::text_or_empty(f, "cik").trimmed();
        BoardRow row{{QStringLiteral("filer_name"), text_or_dash(f, "filer_name")},
                     {QStringLiteral("latest_period"), text_or_dash(f, "latest_period")},
                     {QStringLiteral("holdings"), number_cell(f, "holdings")},
                     {QStringLiteral("total_value"), number_cell(f, "total_value")}};
        // A filer whose CIK fails is_cik() is still listed but gets no key. accept_search() and
        // open_match() both treat a missing key as a filer that cannot be opened, so nothing
        // malformed reaches the request path.
        if (is_cik(cik)) row.set(QStringLiteral("key"), cik);
        rows.push_back(row);
    }
    return rows;
}

// Returns five entries, the number of lines the constructor reserves in the Portfolio box; change
// the two together.
KvEntries invp_portfolio_block(const Json& portfolio)
{
    const Json& c = wire::object_or_empty(portfolio, "coverage");
    const std::optional<QString> total = invp_total_text(portfolio);
    auto n = [&](const char* key) { return fmt_int(double(count_of(c, key))); };
    return {{QStringLiteral("Positions"), n("positions"), WHITE},
            {QStringLiteral("Rows"), n("filing_rows"), MUTED},
            {QStringLiteral("Resolved"), n("resolved_positions") + QStringLiteral(" / ") + n("positions"), MUTED},
            {QStringLiteral("Options"), n("option_lines"), MUTED},
            {QStringLiteral("Total value"), total.value_or(MISSING_TEXT), total ? WHITE : MUTED}};
}

// The shares arrive as percentages already, so they are not multiplied: 61.24 reads "61.2%". A
// missing share gives the dash alone, without a percent sign.
KvEntries invp_concentration_block(const Json& portfolio)
{
    const Json& c = wire::object_or_empty(portfolio, "concentration");
    auto top = [&](const char* key) {
        const std::optional<double> v = wire::number(c, key);
        return v ? fmt_fixed(*v, 1) + QLatin1Char('%') : MISSING_TEXT;
    };
    return {{QStringLiteral("Top 5"), top("top5")}, {QStringLiteral("Top 10"), top("top10")}, {QStringLiteral("Top 20"), top("top20")}};
}

KvEntries invp_filing_block(const Json& portfolio)
{
    const QString scale = wire::text_or_empty(portfolio, "value_scale").trimmed();
    QStringList amendments;
    // Blank amendment entries are dropped before joining. Otherwise they would leave stray
    // separators, and a list of nothing but blanks would not read "none".
    for (const Json& a : wire::list(portfolio, "amendments_applied"))
        if (const QString t = wire::text_or_empty(a).trimmed(); !t.isEmpty()) amendments << t;
    return {{QStringLiteral("Period"), text_or_dash(portfolio, "period"), WHITE},
            {QStringLiteral("Filed"), text_or_dash(portfolio, "filed_at"), MUTED},
            {QStringLiteral("Form"), text_or_dash(portfolio, "form_type"), MUTED},
            {QStringLiteral("Scale"), scale.isEmpty() ? QStringLiteral("unknown") : scale,
             scale_established(portfolio) ? WHITE : DOWN_RED},
            {QStringLiteral("Amendments"), amendments.isEmpty() ? QStringLiteral("none") : amendments.join(QStringLiteral("; ")), MUTED}};
}

// Takes the total from invp_total_text(), as the Portfolio box does, so the ribbon and the rail
// cannot disagree about the value or about withholding it.
StatItems invp_ribbon(const Json& portfolio)
{
    return {{QStringLiteral("filer"), text_or_dash(portfolio, "filer_name")},
            {QStringLiteral("period"), text_or_dash(portfolio, "period")},
            {QStringLiteral("positions"), fmt_int(double(count_of(wire::object_or_empty(portfolio, "coverage"), "positions")))},
            {QStringLiteral("value"), invp_total_text(portfolio).value_or(MISSING_TEXT)}};
}

InvpPanel::InvpPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    frame_ = begin_panel(this, QStringLiteral("INVP \u2014 Filer Portfolio"));
    // The title's natural width becomes its minimum, so that the stretching query box beside it
    // cannot squeeze it.
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());
    // Created without a parent; adding it to the toolbar's layout further down gives it one.
    query_ = new QLineEdit;
    query_->setObjectName(QStringLiteral("query_box"));
    query_->setPlaceholderText(QStringLiteral("filer name, e.g. Berkshire Hathaway"));
    query_->setMinimumWidth(200);
    auto* search = new QPushButton(QStringLiteral("search \u25b6"), this);
    search->setObjectName(QStringLiteral("search_button"));
    quarter_box_ = new QComboBox(this);
    quarter_box_->setObjectName(QStringLiteral("quarter_box"));
    quarter_box_->setMinimumWidth(110);
    frame_.toolbar->addWidget(query_, 1);
    frame_.toolbar->addWidget(search);
    frame_.toolbar->addWidget(toolbar_caption(QStringLiteral("quarter")));
    frame_.toolbar->addWidget(quarter_box_);
    frame_.toolbar->addWidget(::reload_button(this));

    positions_model_ = new BoardModel(position_columns(), this);
    positions_model_->setObjectName(QStringLiteral("positions_model"));
    // The board and the rail are placed before their blocks are made, each block in the
    // widget it stays in: a table moved after its first measure is styled again, whole.
    auto* left = new QWidget(this);
    frame_.add_board(left, 1);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    notice_ = new QLabel(QStringLiteral(
        "13F-NT \u2014 this filer reported a notice: the positions appear in another manager's filing, not nowhere"), left);
    notice_->setObjectName(QStringLiteral("notice_line"));
    notice_->setWordWrap(true);
    set_tone(notice_, TONE_CAPTION);
    notice_->hide();
    // The board takes the column's height; stacked under a narrow dock it keeps a dozen rows.
    QTableView* board_view = make_table_view(positions_model_, {.export_panel = this, .parent = left});
    board_view->setMinimumHeight(BOARD_MIN_HEIGHT);
    column->addWidget(board_view, 1);
    column->addWidget(notice_);

    QVBoxLayout* rail_layout = rail_column(frame_.add_rail_area());
    QWidget* rail = rail_layout->parentWidget();
    // The numbers 5, 3 and 5 are the line counts of invp_portfolio_block(),
    // invp_concentration_block() and invp_filing_block(), which fill_kv() later writes into these
    // boxes.
    auto [portfolio_box, portfolio] = kv_box(QStringLiteral("Portfolio"), 5, rail);
    auto [conc_box, conc] = kv_box(QStringLiteral("Concentration"), 3, rail);
    auto [filing_box, filing] = kv_box(QStringLiteral("Filing"), 5, rail);
    portfolio_ = portfolio, concentration_ = conc, filing_ = filing;
    portfolio_box->setObjectName(QStringLiteral("portfolio_box"));
    conc_box->setObjectName(QStringLiteral("concentration_box"));
    filing_box->setObjectName(QStringLiteral("filing_box"));
    matches_model_ = new BoardModel(match_columns(), this);
    matches_model_->setObjectName(QStringLiteral("matches_model"));
    auto* matches_box = new SectionBox(QStringLiteral("Matches"), nullptr, rail);
    for (QWidget* box : std::initializer_list<QWidget*>{portfolio_box, conc_box, filing_box, matches_box})
        rail_layout->addWidget(box);
    rail_layout->addStretch(1);
    QTableView* matches_view = make_table_view(matches_model_, {.export_panel = this, .fit_height = true, .parent = matches_box});
    // The vertical policy is fixed while the horizontal one is kept, so spare rail height goes to
    // the stretch below the boxes and not into this table.
    matches_view->setSizePolicy(matches_view->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    matches_view->setObjectName(QStringLiteral("matches_view"));
    matches_box->set_content(matches_view);
    frame_.fold_below(FOLD_WIDTH, {3, 1});
    status_ = end_panel(frame_, FOOTNOTE);
    keep_status_whole(this, frame_.outer, frame_.toolbar, status_);

    connect(query_, &QLineEdit::returnPressed, this, [this] { run_search(); });
    connect(search, &QPushButton::clicked, this, [this] { run_search(); });
    connect(matches_view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) { open_match(i.row()); });
    // A quarter change reloads only when a filer is open and the change came from the user. While
    // the box is being refilled the answer is already on its way to the screen, and another
    // request would repeat it.
    connect(quarter_box_, &QComboBox::currentTextChanged, this, [this] {
        if (!refilling_ && !cik_.isEmpty()) reload();
    });
}

QLabel* InvpPanel::status_label() const { return status_; }

// The name comes from the last accepted answer, not from the query text, so the title never names
// a filer whose portfolio has not arrived. Without an answer or a name it is plain "INVP".
QString InvpPanel::display_title() const
{
    const QString name = answer_ ? wire::text_or_empty(*answer_, "filer_name").trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("INVP") : QStringLiteral("INVP %1").arg(name);
}

// The security is ignored and the base gets none, because this panel is about a filer. The
// arguments are joined with spaces into one query, so "NORGES" and "BANK" become "NORGES BANK".
void InvpPanel::set_context(const std::optional<SecuritySummary>&, const QStringList& arguments)
{
    if (!arguments.isEmpty()) {
        query_->setText(arguments.join(QLatin1Char(' ')));
        // Forgetting the filer makes refresh() take its search branch. Without arguments cik_ is
        // kept and the same filer is loaded again.
        cik_.clear();
    }
    Panel::set_context(std::nullopt, arguments);
}

// The order matters: an open filer wins over the text in the query box, so a refresh reloads the
// portfolio on show even when the user has typed something else and not submitted it.
void InvpPanel::refresh()
{
    if (!cik_.isEmpty()) return load();
    if (!query_->text().trimmed().isEmpty()) return search();
    show_status(HINT);
}

void InvpPanel::run_search()
{
    if (query_->text().trimmed().isEmpty()) {
        show_status(QStringLiteral("enter a filer name"), true);
        return;
    }
    // Must come before reload(). With the old cik_ still set, refresh() would load the previous
    // filer and never look at the new text.
    cik_.clear();
    reload();
}

void InvpPanel::search()
{
    show_status(QStringLiteral("searching filers\u2026"));
    api().get(*this, QStringLiteral("/v1/filers"), {{QStringLiteral("q"), query_->text().trimmed()}},
              [this](const Json& a) { accept_search(a); }, [this](const ApiError& e) { fail(e.text()); });
}

// Reached by a double click in the Matches table. A row that yields no entry or no key is ignored,
// and the current portfolio stays.
void InvpPanel::open_match(int row)
{
    const std::optional<BoardRow> entry = matches_model_->entry_at(row);
    const QString key = entry ? entry->value(QStringLiteral("key")).toString() : QString();
    if (key.isEmpty()) return;
    // Only a change of filer empties the quarters. Opening the same filer again keeps the quarter
    // that is selected.
    if (key != cik_) clear_quarters();
    cik_ = key;
    reload();
}

void InvpPanel::accept_search(const Json& answer)
{
    if (!invp_search_readable(answer)) return fail(QStringLiteral("malformed search answer"));
    const BoardEntries matches = invp_match_rows(answer);
    matches_model_->set_rows(matches);
    // Opens the first match that has a key, which need not be the first row: if row 0 has no
    // usable CIK and row 1 has one, row 1 is opened.
    QString first;
    for (const BoardEntry& e : matches)
        if (const auto* row = std::get_if<BoardRow>(&e); row && row->contains(QStringLiteral("key"))) {
            first = row->value(QStringLiteral("key")).toString();
            break;
        }
    if (first.isEmpty()) {
        positions_model_->set_rows({});
        show_status(QStringLiteral("no filer matches \u201c%1\u201d in the loaded quarters").arg(wire::text_or_empty(answer, "query")), true);
        return;
    }
    // The last answer's filer, when one was shown: a different one starts at its latest quarter.
    const QString shown = answer_ ? wire::text_or_empty(*answer_, "cik") : QString();
    // An empty shown means that no portfolio is held, as after a failure, so there is no quarter
    // worth keeping. When the search finds the filer already on show, the selected quarter
    // survives.
    if (first != shown || shown.isEmpty()) clear_quarters();
    cik_ = first;
    load();
}

// Needs a non-empty cik_, since it becomes part of the path; refresh() tests it and
// accept_search() has just set it.
void InvpPanel::load()
{
    show_status(QStringLiteral("loading portfolio\u2026"));
    const QString period = quarter_box_->currentText().trimmed();
    QueryParams params;
    // With the box empty or at "latest" no period is sent, which is how a newly chosen filer gets
    // its default quarter.
    if (!period.isEmpty() && period != LATEST) params.push_back({QStringLiteral("period"), period});
    api().get(*this, QStringLiteral("/v1/filers/%1/portfolio").arg(path_segment(cik_)), params,
              [this](const Json& a) { accept_portfolio(a); }, [this](const ApiError& e) { fail(e.text()); });
}

void InvpPanel::accept_portfolio(const Json& answer)
{
    if (!invp_portfolio_readable(answer)) return fail(QStringLiteral("malformed portfolio answer"));
    // The answer is copied before anything is drawn, because refill_quarters() and display_title()
    // read answer_ and not the argument.
    answer_ = std::make_shared<Json>(answer);
    // The filer the answer is for, kept with it so a later search can tell a different filer.
    (*answer_)["cik"] = cik_.toStdString();
    const Json& a = *answer_;
    positions_model_->set_rows(invp_position_rows(a));
    notice_->setVisible(wire::boolean(a, "is_notice").value_or(false));
    refill_quarters();
    fill_kv(portfolio_, invp_portfolio_block(a));
    fill_kv(concentration_, invp_concentration_block(a));
    fill_kv(filing_, invp_filing_block(a));
    frame_.set_stats(invp_ribbon(a));
    const auto [text, error] = invp_status(a);
    show_status(text, error);
    emit title_changed(display_title());
}

// Rebuilds the quarter list from the answer and selects the period it is for. Clearing and filling
// change the current text, so with signals let through each answer would trigger a reload, whose
// answer would refill the box again.
void InvpPanel::refill_quarters()
{
    refilling_ = true;
    {
        const QSignalBlocker block(quarter_box_);
        quarter_box_->clear();
        quarter_box_->addItems(invp_periods(*answer_));
        // The period may be text or a number in the JSON. If it is not in the list, findText()
        // gives -1 and the selection is left where filling the box put it.
        const int at = quarter_box_->findText(wire::text_or_number(*answer_, "period").value_or(QString()).trimmed());
        if (at >= 0) quarter_box_->setCurrentIndex(at);
    }
    refilling_ = false;
}

// Leaves the box with no text, which load() reads as no period. Signals are held back because the
// callers start the load themselves, after setting cik_.
void InvpPanel::clear_quarters()
{
    refilling_ = true;
    {
        const QSignalBlocker block(quarter_box_);
        quarter_box_->clear();
    }
    refilling_ = false;
}

// Shared by failed requests and unreadable answers of both kinds. Dropping answer_ makes the next
// search start at the latest quarter. cik_ is left alone, so after a failed load a refresh asks
// for the same filer again.
void InvpPanel::fail(const QString& error)
{
    answer_.reset();
    positions_model_->set_rows({});
    matches_model_->set_rows({});
    show_status(QStringLiteral("13F data unavailable (%1)").arg(error), true);
}

}  // namespace functions::company
