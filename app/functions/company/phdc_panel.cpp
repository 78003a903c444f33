/*
 * Fetches the holder history of one security and shows it for the kind picked in the toolbar: a
 * holders board, a rail of key/value boxes with a captures table, a ribbon and a status line.
 * refresh() sends one request, accept() checks the answer and keeps a copy in answer_, and
 * render() turns that copy into rows and entries through the phdc_* functions, which touch no
 * widget. Picking another kind runs render() alone, on the stored copy. The row and entry builders
 * accept a null group and then give no rows or missing figures. fail() drops answer_, so a later
 * render() starts from an empty object.
 */
#include "functions/company/phdc_panel.h"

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
#include "widgets/status_placement.h"
#include "widgets/rail_scroll.h"
#include "widgets/table_view.h"

namespace functions::company {
namespace {

const QString SEP = QStringLiteral(" \u00b7 ");
constexpr int FOLD_WIDTH = 900;
constexpr int BOARD_MIN_HEIGHT = 13 * ROW_HEIGHT + 4;

// Matches the status word exactly, in lower case. Any other word, and the dash that holder_row()
// puts in for an empty status, falls through to WHITE; only a literal "unknown" is muted.
QString status_colour(const QString& status)
{
    if (status == QLatin1String("added") || status == QLatin1String("new")) return UP_GREEN;
    if (status == QLatin1String("trimmed") || status == QLatin1String("exited")) return DOWN_RED;
    if (status == QLatin1String("unknown")) return MUTED;
    return WHITE;
}

QString pct2(const WireValue& v) { return fmt_fixed(v, 2); }
QString signed_pct2(const WireValue& v) { return fmt_signed(v, 2); }
// UP_GREEN above zero, DOWN_RED below, WHITE otherwise (zero or missing).
QString rail_sign(const WireValue& v)
{
    // Only the neutral colour is swapped: flow_colour() mutes a figure without a direction, which
    // suits a table column, while the rail and the ribbon show it in the normal text colour.
    const QString c = flow_colour(v);
    return c == MUTED ? WHITE : c;
}

// The keys are the ones holder_row() writes, so a column added or renamed here needs the same
// change there. Shares, prior shares and the change share one formatter, which keeps the three in
// the same unit, millions.
ColumnSpecs holder_columns()
{
    const CellFormatter shares = [](const QVariant& v) { return fmt_millions(v); };
    const CellFormatter pct = [](const QVariant& v) { return pct2(v); };
    return {text_column("name", "Holder"),
            ColumnSpec{.key = QStringLiteral("status"), .title = QStringLiteral("Move"),
                       .foreground = [](const QVariant& v) { return QVariant(status_colour(v.toString())); }},
            text_column("report_date", "Filing", &MUTED, true),
            figure_column("shares", "Shares (m)", shares),
            figure_column("pct_out", "% Out", pct),
            figure_column("prior_shares", "Prior (m)", shares, fixed_hook(MUTED)),
            figure_column("change", "\u0394 Shares", shares, flow_hook()),
            figure_column("change_pct", "\u0394 %", [](const QVariant& v) { return signed_pct2(v); }, flow_hook(), true),
            figure_column("pct_assets", "% Assets", pct, fixed_hook(MUTED)),
            figure_column("captures", "Seen", [](const QVariant& v) { return fmt_int(v); }, fixed_hook(MUTED))};
}

// The keys pair with the rows built in phdc_capture_rows(); the two lists have to change together.
ColumnSpecs capture_columns()
{
    const CellFormatter count = [](const QVariant& v) { return fmt_int(v); };
    return {text_column("asof", "Captured"), figure_column("holders", "Holders", count),
            figure_column("pct_out", "% Out", [](const QVariant& v) { return pct2(v); }),
            figure_column("entrants", "In", count, fixed_hook(MUTED)),
            figure_column("exits", "Out", count, fixed_hook(MUTED))};
}

// Builds the same row for a current holder and for one that left the list, so both fit the one set
// of columns on the board.
BoardRow holder_row(const Json& h)
{
    // Trimmed first, so that a status of blanks alone also ends up as the dash and not as an empty
    // cell.
    const QString status = wire::text_or_empty(h, "status").trimmed();
    return BoardRow{{QStringLiteral("name"), text_or_dash(h, "name")},
                    {QStringLiteral("status"), status.isEmpty() ? MISSING_TEXT : status},
                    {QStringLiteral("report_date"), text_or_dash(h, "report_date")},
                    {QStringLiteral("shares"), number_cell(h, "shares")},
                    {QStringLiteral("pct_out"), number_cell(h, "pct_out")},
                    {QStringLiteral("prior_shares"), number_cell(h, "prior_shares")},
                    {QStringLiteral("change"), number_cell(h, "change")},
                    {QStringLiteral("change_pct"), number_cell(h, "change_pct")},
                    {QStringLiteral("pct_assets"), number_cell(h, "pct_assets")},
                    {QStringLiteral("captures"), number_cell(h, "captures")}};
}

// Walks the group's concentration list and takes the first entry with the wanted tier; null for a
// null group or a tier that is not listed. The pointer aims into the group's own Json, so it must
// not be kept beyond the answer it came from.
const Json* tier_of(const Json* group, qint64 tier)
{
    if (!group) return nullptr;
    for (const Json& t : wire::list(*group, "concentration"))
        if (wire::integer(t, "tier") == tier) return &t;
    return nullptr;
}

// Degrades in two steps. Without the tier or its percentage the value is the dash; with a
// percentage but no change it is the percentage alone; with both, the change follows in brackets
// and sets the colour. So 41.2 with a change of 1.35 reads "41.20% (+1.35)" in green, and without
// the change "41.20%" in white.
KvEntry tier_entry(const QString& key, const Json* group, qint64 n)
{
    const Json* t = tier_of(group, n);
    const std::optional<double> pct = t ? wire::number(*t, "pct_out") : std::nullopt;
    if (!pct) return {key, MISSING_TEXT, WHITE};
    const std::optional<double> change = wire::number(*t, "change");
    if (!change) return {key, pct2(*pct) + QLatin1Char('%'), WHITE};
    return {key, QStringLiteral("%1% (%2)").arg(pct2(*pct), signed_pct2(*change)), rail_sign(*change)};
}

// Lets the callers read members without testing for null at each one. It returns a reference, not
// a copy, so what it refers to has to outlive the caller's use of it.
const Json& group_or_empty(const Json* group) { return group ? *group : wire::empty_object(); }

}  // namespace

// The counts and percentages quoted in this text are literals; nothing in this code derives them
// from the answer on screen.
const QString PhdcPanel::FOOTNOTE = QStringLiteral(
    "one call over data the terminal already stores \u2014 no provider quota is spent when this panel loads \u00b7 "
    "*the capture date is not the time axis*: 688 of the 801 securities with holder data have exactly one stored "
    "fetch, so a position-through-time chart would be one point for most names \u2014 what carries depth is the filing "
    "date, and a 13F filer's latest available filing is not its neighbour's, so the reported list is a composite of "
    "vintages rather than a position as of one day \u00b7 *the prior position is undated*: it is this holder's previous "
    "filing as the provider reports the change, not a date the terminal knows, and it is what lets the board show "
    "movement at a single capture \u00b7 *institutions and funds are never added together* \u2014 they share no holder "
    "name but a fund's shares sit inside its manager's 13F, so summing them would double-count; every figure here is "
    "for the selected kind alone \u00b7 a concentration percentage is the provider's own and is not a float share: "
    "overlapping filers report against denominators of different vintages and the total can pass 100%, which is left "
    "visible rather than clamped \u00b7 the prior concentration holds the share count fixed at today's, so the change "
    "isolates the holders' move from the company's \u00b7 *a first filing is not an inflow*: a holder whose whole "
    "position is its own change contributes all of it to the concentration change, which is right for a genuine new "
    "stake and wrong when the same money re-registers under a new filer name \u2014 Apple's reported institutions no "
    "longer contain Vanguard Group Inc at all but three Vanguard entities each filing as new, one of them 6.49% of the "
    "company, and the same three appear that way on 539 and 375 securities \u2014 nothing in the data separates the two "
    "cases, so *ex first filings* is served beside the change and is the number that does not move when a filer is "
    "re-keyed \u00b7 *an exit is not a sale*: it means the holder left the provider's reported top-20 for this kind "
    "\u00b7 the provider reports at most 20 holders per kind, so Top 20 is the whole list rather than a truncation "
    "\u00b7 Ctrl+E exports the board");

// Keeps the order of the answer and does not sort. A null group gives an empty list, which empties
// the board and makes export_content() return nothing.
BoardEntries phdc_holder_rows(const Json* group)
{
    BoardEntries rows;
    if (!group) return rows;
    for (const Json& h : wire::list(*group, "holders")) rows.push_back(holder_row(h));
    const Json& exited = wire::list(*group, "exited");
    if (!exited.empty()) {
        // The band is an entry of its own, so 20 holders and 3 exits give 24 entries. Its count is
        // taken from the exits, not from the whole board.
        rows.push_back(SectionRow{QStringLiteral("Left the reported list"), counted(qint64(exited.size()), QStringLiteral("holder"))});
        for (const Json& h : exited) rows.push_back(holder_row(h));
    }
    return rows;
}

BoardEntries phdc_capture_rows(const Json& answer, const QString& key)
{
    BoardEntries rows;
    // The test reads the capture count of the whole answer, not the rows of this kind. An answer
    // with two captures of which only one has a row for the kind still gives that one row. The
    // empty list returned here is what makes render() hide the captures box.
    if (count_of(answer, "captures") < 2) return rows;
    for (const Json& c : wire::list(answer, "capture_rows"))
        if (wire::text_or_empty(c, "kind") == key)
            rows.push_back(BoardRow{{QStringLiteral("asof"), text_or_dash(c, "asof")},
                                    {QStringLiteral("holders"), number_cell(c, "holders")},
                                    {QStringLiteral("pct_out"), number_cell(c, "pct_out")},
                                    {QStringLiteral("entrants"), number_cell(c, "entrants")},
                                    {QStringLiteral("exits"), number_cell(c, "exits")}});
    return rows;
}

// Returns five entries in the order shown, whatever is missing, to match the five lines the
// constructor asks for in the Concentration box.
KvEntries phdc_concentration(const Json* group)
{
    const Json* ten = tier_of(group, 10);
    // Taken from tier 10 only, so "ex first filings" is to be read against the change in the Top
    // 10 line, not against Top 5 or Top 20.
    const std::optional<double> ex_new = ten ? wire::number(*ten, "change_ex_new") : std::nullopt;
    const std::optional<double> hhi = group ? wire::number(*group, "hhi") : std::nullopt;
    return {tier_entry(QStringLiteral("Top 5"), group, 5), tier_entry(QStringLiteral("Top 10"), group, 10),
            tier_entry(QStringLiteral("Top 20"), group, 20),
            {QStringLiteral("ex first filings"), signed_pct2(ex_new), rail_sign(ex_new)},
            {QStringLiteral("HHI"), pct2(hhi), WHITE}};
}

// Returns six entries, as many as the Movement box is made with.
KvEntries phdc_movement(const Json* group)
{
    const Json& counts = wire::object_or_empty(group_or_empty(group), "counts");
    const std::optional<double> net = group ? wire::number(*group, "net_shares") : std::nullopt;
    // The counts are always written as numbers, whereas the net share figure below has the dash
    // for a missing value; a dash is therefore never a count here.
    auto n = [&](const char* key) { return QString::number(count_of(counts, key)); };
    return {{QStringLiteral("Added"), n("added"), UP_GREEN},
            {QStringLiteral("Trimmed"), n("trimmed"), DOWN_RED},
            {QStringLiteral("Unchanged"), n("unchanged"), WHITE},
            {QStringLiteral("New"), n("new"), UP_GREEN},
            {QStringLiteral("Exited"), n("exited"), DOWN_RED},
            {QStringLiteral("Net shares"), net ? fmt_millions(*net) + QStringLiteral(" m") : MISSING_TEXT, rail_sign(net)}};
}

// Returns four entries, as many as the Filings box is made with. The captures count is read from
// the answer and not from the group, so it stays the same when the kind changes.
KvEntries phdc_filings(const Json& answer, const Json* group)
{
    const Json& g = group_or_empty(group);
    const qsizetype vintages = qsizetype(wire::list(g, "vintages").size());
    // No listed filing date shows as the dash, not as 0; the ribbon prints the plain number for
    // the same list.
    return {{QStringLiteral("Filings"), vintages > 0 ? QString::number(vintages) : MISSING_TEXT},
            {QStringLiteral("Newest"), text_or_dash(g, "newest_report")},
            {QStringLiteral("Oldest"), text_or_dash(g, "oldest_report")},
            {QStringLiteral("Captures"), QString::number(count_of(answer, "captures"))}};
}

// Repeats the main figures of the rail in one line, with the top 10 pair taken from the same tier
// entry as the Concentration box. "first filed" is the count called "New" in the rail, here left
// uncoloured. The selector text is passed in as shown in the combo, not as the group key.
StatItems phdc_ribbon(const Json& answer, const Json* group, const QString& selector_text)
{
    const Json& g = group_or_empty(group);
    const Json& counts = wire::object_or_empty(g, "counts");
    const Json* ten = tier_of(group, 10);
    const std::optional<double> top = ten ? wire::number(*ten, "pct_out") : std::nullopt;
    const std::optional<double> change = ten ? wire::number(*ten, "change") : std::nullopt;
    auto n = [&](const char* key) { return QString::number(count_of(counts, key)); };
    return {{QStringLiteral("symbol"), text_or_dash(answer, "symbol")},
            {QStringLiteral("kind"), selector_text},
            {QStringLiteral("holders"), n("holders")},
            {QStringLiteral("top 10"), top ? pct2(*top) + QLatin1Char('%') : MISSING_TEXT},
            {QStringLiteral("top 10 \u0394"), signed_pct2(change), rail_sign(change)},
            {QStringLiteral("added"), n("added"), UP_GREEN},
            {QStringLiteral("trimmed"), n("trimmed"), DOWN_RED},
            {QStringLiteral("first filed"), n("new")},
            {QStringLiteral("filings"), QString::number(wire::list(g, "vintages").size())},
            {QStringLiteral("captures"), QString::number(count_of(answer, "captures"))}};
}

PhdcPanel::PhdcPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    frame_ = begin_panel(this, QStringLiteral("PHDC \u2014 Holder Position History"));
    // The title's natural width becomes its minimum, so the toolbar's controls cannot squeeze the
    // title when the panel gets narrow.
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());
    kind_box_ = new QComboBox(this);
    kind_box_->setObjectName(QStringLiteral("kind_box"));
    // Filled before the signal is connected at the end of the constructor: adding the first item
    // already changes the current text, and render() would then run on models and boxes that do
    // not exist yet. phdc_group_key() translates these texts, so a new item must be known to it.
    kind_box_->addItems({QStringLiteral("institutions"), QStringLiteral("funds")});
    adjust_to_contents(kind_box_);
    frame_.toolbar->addWidget(toolbar_caption(QStringLiteral("kind")));
    frame_.toolbar->addWidget(kind_box_);
    frame_.toolbar->addWidget(::reload_button(this));

    holders_model_ = new BoardModel(holder_columns(), this);
    holders_model_->setObjectName(QStringLiteral("holders_model"));
    // The board and the rail are placed before their blocks are made, each block in the
    // widget it stays in: a table moved after its first measure is styled again, whole.
    auto* left = new QWidget(this);
    frame_.add_board(left, 1);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The board takes the column's height; stacked under a narrow dock it keeps a dozen rows.
    QTableView* board_view = make_table_view(holders_model_, {.export_panel = this, .parent = left});
    board_view->setMinimumHeight(BOARD_MIN_HEIGHT);
    column->addWidget(board_view, 1);

    QVBoxLayout* rail_layout = rail_column(frame_.add_rail_area());
    // The layout's own widget is the parent for the boxes, so they are created inside the rail
    // from the start.
    QWidget* rail = rail_layout->parentWidget();
    // The numbers are the lines of each box and have to equal the entries returned by
    // phdc_concentration(), phdc_movement() and phdc_filings(): 5, 6 and 4.
    auto [conc_box, conc] = kv_box(QStringLiteral("Concentration"), 5, rail);
    auto [move_box, movement] = kv_box(QStringLiteral("Movement"), 6, rail);
    auto [filings_box, filings] = kv_box(QStringLiteral("Filings"), 4, rail);
    concentration_ = conc, movement_ = movement, filings_ = filings;
    conc_box->setObjectName(QStringLiteral("concentration_box"));
    move_box->setObjectName(QStringLiteral("movement_box"));
    filings_box->setObjectName(QStringLiteral("filings_box"));
    captures_model_ = new BoardModel(capture_columns(), this);
    captures_model_->setObjectName(QStringLiteral("captures_model"));
    captures_box_ = new SectionBox(QStringLiteral("Captures"), nullptr, rail);
    captures_box_->setObjectName(QStringLiteral("captures_box"));
    // Hidden until render() finds capture rows, so an empty heading is not shown before the first
    // answer.
    captures_box_->hide();
    for (QWidget* box : std::initializer_list<QWidget*>{conc_box, move_box, filings_box, captures_box_})
        rail_layout->addWidget(box);
    rail_layout->addStretch(1);
    QTableView* captures_view = make_table_view(captures_model_, {.export_panel = this, .fit_height = true, .parent = captures_box_});
    // Only the vertical policy is fixed: the table keeps the height fitted to its rows instead of
    // stretching, and its width still follows the rail.
    captures_view->setSizePolicy(captures_view->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    captures_box_->set_content(captures_view);
    frame_.fold_below(FOLD_WIDTH, {3, 1});
    status_ = end_panel(frame_, FOOTNOTE);
    keep_status_whole(this, frame_.outer, frame_.toolbar, status_);

    // The kind picks a group of the stored answer: no request.
    connect(kind_box_, &QComboBox::currentTextChanged, this, [this] { render(); });
}

QLabel* PhdcPanel::status_label() const { return status_; }

// A missing security and a symbol of blanks both give the bare "PHDC"; the symbol "AAPL " gives
// "PHDC AAPL".
QString PhdcPanel::display_title() const
{
    const QString symbol = security_ ? security_->symbol().trimmed() : QString();
    return symbol.isEmpty() ? QStringLiteral("PHDC") : QStringLiteral("PHDC %1").arg(symbol);
}

// Exports the holders model alone, which includes the exits of the selected kind; the captures
// table is not part of it. No rows means no content at all, not a file with just a heading.
std::optional<QString> PhdcPanel::export_content() const
{
    if (holders_model_->rowCount() == 0) return std::nullopt;
    return table_to_csv(*holders_model_);
}

// Sends the security's id only. The kind is not part of the request, which is why the stored
// answer can serve both kinds. Rows already on screen stay while the request runs, since nothing
// is cleared before accept() or fail().
void PhdcPanel::refresh()
{
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("PHDC needs a symbol \u2014 try \u201cAAPL:US PHDC\u201d"), true);
        return;
    }
    show_status(QStringLiteral("loading\u2026"));
    api().get(*this, QStringLiteral("/v1/securities/%1/holder-history").arg(*security_->id()),
              [this](const Json& a) { accept(a); }, [this](const ApiError& e) { fail(e.text()); });
}

void PhdcPanel::accept(const Json& answer)
{
    // Checked before anything is stored, so answer_ never holds an answer the readers rejected.
    if (!phdc_readable(answer)) return fail(QStringLiteral("malformed answer"));
    // A copy is kept because later changes of the kind read it again, long after this call has
    // returned.
    answer_ = std::make_shared<Json>(answer);
    render();
}

// Redraws the whole panel from answer_ and the combo. It also has to work with no answer, as the
// kind can be changed before the first load or after a failure.
void PhdcPanel::render()
{
    const Json& a = answer_ ? *answer_ : wire::empty_object();
    const QString key = phdc_group_key(kind_box_->currentText());
    // Points into the stored answer, so it is looked up anew on each call and not kept in a
    // member.
    const Json* group = phdc_group(a, key);
    holders_model_->set_rows(phdc_holder_rows(group));
    captures_model_->set_rows(phdc_capture_rows(a, key));
    // Must follow set_rows(), because the visibility is read from the model's new row count.
    captures_box_->setVisible(captures_model_->rowCount() > 0);
    fill_kv(concentration_, phdc_concentration(group));
    fill_kv(movement_, phdc_movement(group));
    fill_kv(filings_, phdc_filings(a, group));
    frame_.set_stats(phdc_ribbon(a, group, kind_box_->currentText()));
    const auto [text, error] = phdc_status(a, group);
    show_status(text, error);
}

void PhdcPanel::fail(const QString& error)
{
    // Without this, the next change of the kind would bring the earlier answer's rows back over
    // the error.
    answer_.reset();
    holders_model_->set_rows({});
    captures_model_->set_rows({});
    show_status(QStringLiteral("holder history unavailable (%1)").arg(error), true);
}

}  // namespace functions::company
