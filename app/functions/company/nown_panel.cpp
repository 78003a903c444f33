/*
 * Runs the ownership panel: a search or an opened company leads to requests whose answers are
 * stored and rendered as they land. search() finds companies and opens the first match; load()
 * asks for shareholders, holdings, history and both graph directions at once. Because these may
 * land in any order, paired_holdings() and paired_graph() let an answer through only when it fits
 * the company and year on show, and update_chart() rebuilds the board from whatever pairs. The
 * state that steers it is open_, the company asked for, and year_; refresh() chooses between
 * loading and searching by whether open_ is set.
 */
#include "functions/company/nown_panel.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "core/api_client.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "core/settings.h"
#include "core/wire.h"
#include "functions/company/nown_board.h"
#include "widgets/board_model.h"
#include "widgets/export.h"
#include "widgets/look.h"
#include "widgets/org_chart.h"
#include "widgets/table_view.h"

namespace functions::company {
namespace {

const QString RIGHT = QStringLiteral("right");
const QString SEP = QStringLiteral(" · ");
// A row field without a column of its own. It holds the organisation number a double-click opens,
// and walk_from_row() reads it, so the rows of the holders, holdings and matches models have to
// fill it.
const QString WALK = QStringLiteral("walk");

// A missing number becomes an invalid QVariant and not 0, so the table cells can tell "unknown"
// from a real zero.
QVariant opt(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }
QVariant opt(std::optional<qint64> v) { return v ? QVariant(qlonglong(*v)) : QVariant(); }
QVariant muted(const QVariant&) { return MUTED; }

// These small adapters give the formatters and colour rules the one-QVariant signature that the
// column specs take. The stake and change colours come from the board's own functions, so table
// and board grade a figure alike.
QString count_cell(const QVariant& raw) { return fmt_int(raw); }
QString stake_text_cell(const QVariant& raw) { return stake_cell(to_float(raw)); }
QVariant stake_fg(const QVariant& raw) { return stake_colour(to_float(raw)); }
QString change_cell(const QVariant& raw) { return change_text(to_float(raw)); }
QVariant change_fg(const QVariant& raw) { return change_colour(to_float(raw)); }
QString count_or_dash(std::optional<qint64> v) { return v ? fmt_int(double(*v)) : MISSING_TEXT; }

// The title is read as UTF-8 and can hold characters beyond ASCII; the key is read as Latin-1 and
// has to be plain ASCII to match the keys in the rows.
ColumnSpec muted_column(const char* key, const char* title)
{
    return ColumnSpec{.key = QString::fromLatin1(key), .title = QString::fromUtf8(title), .foreground = muted};
}

// The keys have to match those that render_holders_table() writes, because a column finds its
// value by key.
ColumnSpecs holder_columns()
{
    return {ColumnSpec{QStringLiteral("holder_name"), QStringLiteral("Shareholder")},
            muted_column("holder_orgnr", "Orgnr"),
            muted_column("share_class", "Class"),
            ColumnSpec{.key = QStringLiteral("shares"), .title = QStringLiteral("Shares"), .align = RIGHT, .formatter = count_cell},
            ColumnSpec{.key = QStringLiteral("pct"), .title = QStringLiteral("%"), .align = RIGHT, .formatter = stake_text_cell,
                       .foreground = stake_fg, .fence = true},
            ColumnSpec{.key = QStringLiteral("share_change"), .title = QStringLiteral("Δ shares"), .align = RIGHT,
                       .formatter = change_cell, .foreground = change_fg},
            ColumnSpec{.key = QStringLiteral("lots"), .title = QStringLiteral("Lots"), .align = RIGHT, .formatter = count_cell,
                       .foreground = muted},
            muted_column("industry", "Industry"),
            muted_column("municipality", "Kommune")};
}

// The keys pair with the rows of render_outbound(). There is no lots column here, as the holding
// rows are shown without a lot count on the board too.
ColumnSpecs holding_columns()
{
    return {ColumnSpec{QStringLiteral("company_name"), QStringLiteral("Company")},
            muted_column("orgnr", "Orgnr"),
            muted_column("share_class", "Class"),
            ColumnSpec{.key = QStringLiteral("shares"), .title = QStringLiteral("Shares"), .align = RIGHT, .formatter = count_cell},
            ColumnSpec{.key = QStringLiteral("pct"), .title = QStringLiteral("%"), .align = RIGHT, .formatter = stake_text_cell,
                       .foreground = stake_fg, .fence = true},
            ColumnSpec{.key = QStringLiteral("share_change"), .title = QStringLiteral("Δ shares"), .align = RIGHT,
                       .formatter = change_cell, .foreground = change_fg},
            muted_column("industry", "Industry"),
            muted_column("municipality", "Kommune")};
}

// Turns an empty text into an invalid value, the counterpart of opt() for strings.
QVariant text_or_none(const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t); }

// A toggle of the toolbar, as wide as its label plus room for the frame.
ElidedButton* toggle(const QString& label, const char* name, bool checked, QWidget* parent)
{
    auto* b = new ElidedButton(label, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCheckable(true);
    b->setChecked(checked);
    set_look(b, LOOK_TOOL);
    // Measured in the application's font for the class, as the button reads before it is styled.
    b->setFixedWidth(QFontMetrics(QApplication::font(b)).horizontalAdvance(label) + 24);
    return b;
}

// Unlike a toggle, the button gets a minimum width and not a fixed one: the larger of the shared
// tool width and what its label needs.
QPushButton* push(const QString& label, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(label, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumWidth(std::max(MIN_TOOL_BUTTON_WIDTH, b->sizeHint().width()));
    return b;
}

QLabel* page_caption(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    set_tone(l, TONE_DIM);
    return l;
}

}  // namespace

const QString NownPanel::HINT = QStringLiteral("enter a company name or organisasjonsnummer — try “NOWN AS BETONG”");

const QString NownPanel::FOOTNOTE = QStringLiteral(
    "the Norwegian ownership graph from Skatteetatens aksjonærregister — no vendor quota is spent when this panel loads, "
    "and no such data is sold by any feed the terminal carries · *every number here is 31 December of the year shown*: "
    "Skatteetaten's own policy says its ownership data is right “ved årsskiftene” and “ikke nødvendigvis riktig for alle "
    "årets øvrige timer og dager”, so a company that changed hands in January still shows its old owner for a further "
    "year · *corporate shareholders only* — private persons are not stored in any form, not pseudonymised and not "
    "counted, and foreign holders with no Norwegian organisasjonsnummer cannot be told apart from foreign persons, so "
    "the OTHER line is capital not shown rather than a group of owners · *percentages are against the company's own "
    "share total*, never against the rows on screen, and are withheld entirely for the handful of company-years where "
    "the extract ships no total · *a holder is listed once per share lot* and a holding is their sum, with the lot count "
    "beside it · *a company can hold its own shares* — 5,519 did at the end of 2025, legal up to 10% under aksjeloven "
    "§9-2 — so a self-holding renders labelled “egne aksjer” on both directions and counts towards neither the company "
    "tally, the majority one, nor the corporate split, where it is its own line · a Δ needs the previous year to be "
    "loaded; where it is not, the column is blank rather than reading as a sale · green above 50% is control, the dim "
    "highlight from 33⅓% is a blocking stake, and the connector into such a box is drawn heavier · a shareholder with no "
    "industry or kommune is one Brønnøysund no longer carries — normal for a company dissolved since that year · *the "
    "board is one canvas, every level both ways* — owners climb up, holdings climb down, largest stakes first; the "
    "register is a graph with cycles and shared subsidiaries, so a box marked ↺ is already drawn elsewhere and its "
    "branch lives there, a “more below/above” box is a branch the depth or node budget cut — double-click makes it the "
    "focal company and the walk continues — and each deep box's tooltip carries the look-through stake, the hop "
    "percentages multiplied along its own chain (one path's figure: a company reachable two ways shows each path, never "
    "their sum) · the dashed OTHER box is the unshown remainder, on the board so the visible boxes can never read as the "
    "whole register · wheel zooms at the cursor, drag pans, F fits, 0 is 100%, LOD swaps box content by zoom, FOLD tucks "
    "sub-threshold stakes behind a counted chip per parent (click it to unfold) · chain boards carry no Δ — moves stay "
    "on the TABLE view · Ctrl+E exports the open view: the table as CSV, the board as an image of the whole graph");

// Builds the toolbar, the board area and the rail, fills the empty state and connects the signals
// last, so that setting up the widgets starts no request. The tables get their models here but
// their views only in build_table_page(), so answers that land earlier are already in the models
// when TABLE is opened.
NownPanel::NownPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    {
        // Read before the widgets are made, because the FOLD label and the chart both need the
        // threshold. The inner scope lets go of the settings store straight afterwards.
        const std::unique_ptr<AccountSettings> store = open_qsettings();
        bool ok = false;
        const double v = store ? store->value(FOLD_THRESHOLD_KEY).toString().trimmed().toDouble(&ok) : 0.0;
        fold_threshold_ = ok && v != 0.0 && std::isfinite(v) ? v : DEFAULT_FOLD_THRESHOLD;
    }

    frame_ = begin_panel(this, QStringLiteral("NOWN — Norwegian Ownership"));
    query_ = new QLineEdit(this);
    query_->setObjectName(QStringLiteral("query"));
    query_->setPlaceholderText(QStringLiteral("company name or organisasjonsnummer"));
    query_->setMinimumWidth(220);
    year_box_ = new QComboBox(this);
    year_box_->setObjectName(QStringLiteral("year"));
    year_box_->setMinimumWidth(96);
    QPushButton* fit = push(QStringLiteral("FIT"), "fit", this);
    QPushButton* full = push(QStringLiteral("100%"), "zoom_100", this);
    ElidedButton* lod = toggle(QStringLiteral("LOD"), "lod", true, this);
    // The label carries the threshold, so a setting of 2.5 should read as folding stakes below
    // 2.5%; it is set once and does not follow a later change of the setting.
    ElidedButton* fold = toggle(QStringLiteral("FOLD <%1%").arg(org_chart::threshold_text(fold_threshold_)), "fold", false, this);
    table_toggle_ = toggle(QStringLiteral("TABLE"), "table", false, this);
    QPushButton* search_button = push(QStringLiteral("search ▶"), "search", this);
    frame_.toolbar->addWidget(query_, 1);
    frame_.toolbar->addWidget(year_box_);
    for (QWidget* w : std::initializer_list<QWidget*>{fit, full, lod, fold, table_toggle_, search_button}) frame_.toolbar->addWidget(w);
    frame_.toolbar->addWidget(::reload_button(this));

    holders_model_ = new BoardModel(holder_columns(), this);
    holders_model_->setObjectName(QStringLiteral("holders_model"));
    holdings_model_ = new BoardModel(holding_columns(), this);
    holdings_model_->setObjectName(QStringLiteral("holdings_model"));

    // The board area is placed first and every widget is made where it stays: a widget that
    // changes parent after it was styled is styled again with everything inside it. The
    // TABLE page is built the first time it is opened.
    auto* board_area = new QWidget(this);
    frame_.add_board(board_area, 1);
    auto* area = new QVBoxLayout(board_area);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(4);
    pages_ = new QStackedWidget(board_area);
    pages_->setObjectName(QStringLiteral("pages"));
    area->addWidget(pages_, 1);
    other_note_ = new QLabel(board_area);
    other_note_->setObjectName(QStringLiteral("other_note"));
    other_note_->setWordWrap(true);
    set_tone(other_note_, TONE_DIM);
    area->addWidget(other_note_);
    chart_ = new OrgChart(pages_);
    chart_->setObjectName(QStringLiteral("board"));
    chart_->set_fold_threshold(fold_threshold_);
    // The chart has to be the first page: the TABLE toggle and export_csv() take index 0 as the
    // board and index 1 as the tables.
    pages_->addWidget(chart_);

    // The rail: Selected, Register, Graph, History and Matches.
    std::tie(selected_box_, selected_rows_) = kv_box(QStringLiteral("Selected"), 9);
    selected_box_->setObjectName(QStringLiteral("selected_block"));
    auto [register_box, register_rows] = kv_box(QStringLiteral("Register"), 5);
    register_box->setObjectName(QStringLiteral("register_block"));
    register_rows_ = register_rows;
    auto [graph_box, graph_rows] = kv_box(QStringLiteral("Graph"), 5);
    graph_box->setObjectName(QStringLiteral("graph_block"));
    graph_rows_ = graph_rows;
    history_model_ = new BoardModel(
        {ColumnSpec{.key = QStringLiteral("fiscal_year"), .title = QStringLiteral("Year"), .foreground = muted},
         ColumnSpec{.key = QStringLiteral("corporate_pct"), .title = QStringLiteral("Corp %"), .align = RIGHT,
                    .formatter = stake_text_cell},
         ColumnSpec{.key = QStringLiteral("owns_companies"), .title = QStringLiteral("Owns"), .align = RIGHT,
                    .formatter = count_cell}},
        this);
    history_model_->setObjectName(QStringLiteral("history_model"));
    auto* history_view = make_table_view(history_model_, {.export_panel = this, .fit_height = true});
    history_view->setObjectName(QStringLiteral("history_view"));
    SectionBox* history_block = side_block(QStringLiteral("History"), {history_view});
    history_block->setObjectName(QStringLiteral("history_block"));
    // The rows also carry the WALK number, which has no column here and serves the double-click
    // connected at the end.
    matches_model_ = new BoardModel(
        {ColumnSpec{QStringLiteral("company_name"), QStringLiteral("Company")}, muted_column("orgnr", "Orgnr"),
         ColumnSpec{.key = QStringLiteral("corporate_holders"), .title = QStringLiteral("Corp."), .align = RIGHT,
                    .formatter = count_cell}},
        this);
    matches_model_->setObjectName(QStringLiteral("matches_model"));
    auto* matches_view = make_table_view(matches_model_, {.max_width = 420, .export_panel = this, .fit_height = true});
    matches_view->setObjectName(QStringLiteral("matches_view"));
    matches_block_ = side_block(QStringLiteral("Matches"), {matches_view});
    matches_block_->setObjectName(QStringLiteral("matches_block"));

    // Built loose and placed whole: the rail's area takes its width from the rail as it is
    // placed, and the rail's looks are tuned to that.
    auto* rail = new QWidget;
    rail->setObjectName(QStringLiteral("railContent"));
    auto* blocks = new QVBoxLayout(rail);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(12);
    for (QWidget* b : std::initializer_list<QWidget*>{selected_box_, register_box, graph_box, history_block, matches_block_})
        blocks->addWidget(block_row({b}));
    blocks->addStretch(1);
    frame_.add_rail(rail);
    frame_.fold_below(760, {3, 1});
    status_ = end_panel(frame_, FOOTNOTE);
    // These three have nothing to show yet; they appear with a selected box, a search result and
    // an unshown remainder.
    set_shown(selected_box_, false);
    set_shown(matches_block_, false);
    set_shown(other_note_, false);
    // Fills the rail without any answer, so its blocks stand in their empty form until the first
    // one lands.
    fill_kv(register_rows_, {});
    render_graph_rail();

    connect(query_, &QLineEdit::returnPressed, this, &NownPanel::run_search);
    connect(search_button, &QPushButton::clicked, this, &NownPanel::run_search);
    // Also fires when code changes the selection, which is why fill_years() blocks the signals of
    // this box while it rebuilds the list.
    connect(year_box_, &QComboBox::currentTextChanged, this, &NownPanel::change_year);
    connect(fit, &QPushButton::clicked, chart_, &OrgChart::fit);
    connect(full, &QPushButton::clicked, chart_, &OrgChart::zoom_100);
    // The toggles were set before this connection, so the chart hears only of later changes. Their
    // starting states, LOD on and FOLD off, therefore have to agree with the chart's own defaults.
    connect(lod, &QPushButton::toggled, chart_, &OrgChart::set_lod_enabled);
    connect(fold, &QPushButton::toggled, chart_, &OrgChart::set_folding);
    connect(table_toggle_, &QPushButton::toggled, this, [this](bool on) {
        // The page has to exist before the switch, or index 1 would point at nothing.
        if (on) build_table_page();
        pages_->setCurrentIndex(on ? 1 : 0);
    });
    // A single selection only fills the Selected block, while an activated box becomes the new
    // focal company.
    connect(chart_, &OrgChart::node_selected, this, &NownPanel::render_selected);
    connect(chart_, &OrgChart::node_activated, this, &NownPanel::open_company);
    connect(matches_view, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& i) { walk_from_row(matches_model_, i.row(), WALK); });
}

// Adds the TABLE page on first use; the page count shows whether that has happened, so later calls
// do nothing. The page lands at index 1, behind the chart.
void NownPanel::build_table_page()
{
    if (pages_->count() > 1) return;
    auto* table_page = new QScrollArea(pages_);
    table_page->setObjectName(QStringLiteral("table_page"));
    table_page->setFrameShape(QFrame::NoFrame);
    table_page->setWidgetResizable(true);
    pages_->addWidget(table_page);
    auto* tables = new QWidget;
    tables->setObjectName(QStringLiteral("table_page_body"));
    // The scroll area takes ownership of the body here, which is why the body could be made
    // without a parent.
    table_page->setWidget(tables);
    // Has to follow setWidget(), because QScrollArea turns the background fill of its widget on
    // when it takes it over.
    tables->setAutoFillBackground(false);
    table_page->viewport()->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(tables);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(page_caption(QStringLiteral("Shareholders — who owns this company"), tables));
    // The view sits on the model made in the constructor and so shows at once the rows that landed
    // before the page existed.
    auto* holders_view = make_table_view(holders_model_, {.export_panel = this, .parent = tables});
    holders_view->setObjectName(QStringLiteral("holders_view"));
    hug_sideways(holders_view, 300);
    column->addWidget(holders_view, 3);
    column->addWidget(page_caption(QStringLiteral("Holdings — what this company owns"), tables));
    auto* holdings_view = make_table_view(holdings_model_, {.export_panel = this, .parent = tables});
    holdings_view->setObjectName(QStringLiteral("holdings_view"));
    hug_sideways(holdings_view, 300);
    column->addWidget(holdings_view, 2);
    // Connected here and not in the constructor, since the two views do not exist before this
    // point.
    connect(holders_view, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& i) { walk_from_row(holders_model_, i.row(), WALK); });
    connect(holdings_view, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& i) { walk_from_row(holdings_model_, i.row(), WALK); });
}

QLabel* NownPanel::status_label() const { return status_; }

// The holders table counts as the main model even while the board page is on show.
QAbstractItemModel* NownPanel::main_model() const { return holders_model_; }

// The title grows with what is known: "NOWN" without a usable name, "NOWN" and the name without a
// year, and for example "NOWN Name 2024" with both.
QString NownPanel::display_title() const
{
    if (!holders_ || !holders_->company_name || holders_->company_name->isEmpty()) return QStringLiteral("NOWN");
    if (!holders_->fiscal_year) return QStringLiteral("NOWN ") + *holders_->company_name;
    return QStringLiteral("NOWN %1 %2").arg(*holders_->company_name).arg(*holders_->fiscal_year);
}

// The first model with rows wins, in the order holders, holdings, history, matches. After a search
// without a loaded company this can still export the list of matches; none is returned when all
// four are empty.
std::optional<QString> NownPanel::export_content() const
{
    if (holders_model_->rowCount() > 0) return table_to_csv(*holders_model_);
    for (const BoardModel* m : {holdings_model_, history_model_, matches_model_})
        if (m->rowCount() > 0) return table_to_csv(*m);
    return std::nullopt;
}

// Exports what is on show: the table page goes through the base class as CSV, the board becomes a
// PNG. A save that is neither done nor failed leaves the status line as it was.
void NownPanel::export_csv()
{
    if (pages_->currentIndex() == 1) return Panel::export_csv();
    // There is no image when the chart has nothing to render, and that is reported before a save
    // is offered.
    const std::optional<QImage> image = chart_->render_board_image();
    if (!image) return show_status(QStringLiteral("nothing to export"), true);
    const SaveResult result = save_png(this, export_basename(), *image);
    if (result.saved())
        show_status(QStringLiteral("board exported — the whole graph, viewport ignored"));
    else if (result.failed())
        show_status(QStringLiteral("export failed (%1)").arg(result.path), true);
}

// Splits the arguments into a query and an optional year; the security is ignored, since this
// panel looks companies up by name or number. The base class is called last, when the query box
// and year_ already hold the new values.
void NownPanel::set_context(const std::optional<SecuritySummary>&, const QStringList& args)
{
    QStringList words;
    for (const QString& a : args)
        if (!a.trimmed().isEmpty()) words << a.trimmed();
    static const QRegularExpression four(QStringLiteral("^\\d{4}$"));
    // Only a last word of exactly four digits is a year: "BETONG 2023" searches for BETONG in
    // 2023, while a nine-digit organisation number stays in the query. A lone "2023" sets the year
    // and leaves the query box untouched.
    if (!words.isEmpty() && four.match(words.last()).hasMatch()) year_ = words.takeLast().toInt();
    if (!words.isEmpty()) query_->setText(words.join(QLatin1Char(' ')));
    Panel::set_context(std::nullopt, args);
}

// An open company goes before the text in the query box, so a reload stays on a company reached by
// double-click even when the box still shows the earlier search.
void NownPanel::refresh()
{
    if (open_) return load();
    if (!query_->text().trimmed().isEmpty()) return search();
    show_status(HINT);
}

void NownPanel::run_search()
{
    if (query_->text().trimmed().isEmpty())
        return show_status(QStringLiteral("enter a company name or organisasjonsnummer"), true);
    // Has to be cleared before the reload: with a company still open, refresh() would load that
    // one again and not run the new search.
    open_.reset();
    reload();
}

// The common entry for a double-click on the board or in a table. An empty number, as rows without
// one carry, is ignored. The list of matches is hidden because it belongs to the search that was
// left behind.
void NownPanel::open_company(const QString& orgnr)
{
    if (orgnr.isEmpty()) return;
    open_ = orgnr;
    set_shown(matches_block_, false);
    reload();
}

// A row the model does not have yields no entry and nothing happens; a row without a number ends
// in the empty check of open_company().
void NownPanel::walk_from_row(BoardModel* model, int row, const QString& key)
{
    const std::optional<BoardRow> r = model->entry_at(row);
    if (r) open_company(r->value(key).toString());
}

// Drops the open company first, so that on_search() alone decides what is open next; until then a
// reload would search again.
void NownPanel::search()
{
    open_.reset();
    show_status(QStringLiteral("searching the share register…"));
    api().get(*this, QStringLiteral("/v1/no-ownership/search"), {{QStringLiteral("q"), query_->text().trimmed()}},
              [this](const Json& a) { on_search(a); }, [this](const ApiError& e) { on_failed(e.text()); });
}

// Needs open_ to be set, as it is read without a check; refresh() and on_search() see to that.
// Five requests go out together: shareholders, holdings, history and the graph in both directions.
void NownPanel::load()
{
    show_status(QStringLiteral("loading the share register…"));
    // The number is percent-encoded because it becomes part of the path and may come from a
    // double-clicked row or box.
    const QString base = QStringLiteral("/v1/no-ownership/") + QString::fromLatin1(QUrl::toPercentEncoding(*open_));
    QueryParams params;
    // Without a chosen year the parameter is left out, and on_shareholders() then takes the year
    // from the answer.
    if (year_) params.push_back({QStringLiteral("year"), *year_});
    // Failure has two weights: an error in one of the first three requests empties the panel
    // through on_failed(), while a failed graph request costs only its own side of the board.
    auto failed = [this](const ApiError& e) { on_failed(e.text()); };
    api().get(*this, base + QStringLiteral("/shareholders"), params, [this](const Json& a) { on_shareholders(a); }, failed);
    api().get(*this, base + QStringLiteral("/holdings"), params, [this](const Json& a) { on_holdings(a); }, failed);
    // Takes no year, because the history block lists the years side by side.
    api().get(*this, base + QStringLiteral("/history"), [this](const Json& a) { on_history(a); }, failed);
    for (const QString& direction : {QStringLiteral("down"), QStringLiteral("up")}) {
        (direction == QLatin1String("up") ? up_error_ : down_error_).clear();
        QueryParams graph_params{{QStringLiteral("direction"), direction}};
        if (year_) graph_params.push_back({QStringLiteral("year"), *year_});
        api().get(*this, base + QStringLiteral("/graph"), graph_params, [this](const Json& a) { on_graph(a); },
                  [this, direction](const ApiError& e) { on_graph_failed(direction, e.text()); });
    }
}

// Stores the coverage, lists the matches and opens the first one. With no match the tables and the
// board are emptied, so that the previous company does not stand under a failed search.
void NownPanel::on_search(const Json& answer)
{
    const std::optional<RegisterSearchPayload> p = read_register_search(answer);
    if (!p) return on_failed(QStringLiteral("malformed answer"));
    search_coverage_ = p->coverage;
    fill_years(p->coverage.years_loaded);
    render_matches(p->companies);
    if (p->companies.isEmpty()) {
        holders_model_->set_rows({});
        holdings_model_->set_rows({});
        chart_->clear();
        set_shown(matches_block_, false);
        // Tells a server without any loaded year from a name that was not found. The return also
        // protects the line below, where max_element would have nothing to point at in an empty
        // list.
        if (p->coverage.years_loaded.isEmpty())
            return show_status(
                QStringLiteral("the Aksjonærregisteret extract is not loaded on this server yet — no income year stored"), true);
        const int latest = *std::max_element(p->coverage.years_loaded.begin(), p->coverage.years_loaded.end());
        return show_status(QStringLiteral("no company matches “%1” in the %2 register").arg(p->query).arg(latest), true);
    }
    // Set directly and not through open_company(), which would hide the matches that were just
    // listed.
    open_ = p->companies.front().orgnr;
    load();
}

// The central answer: the pairing of the others, the title, the headline figures and the status
// line depend on it, so nearly everything is drawn again here.
void NownPanel::on_shareholders(const Json& answer)
{
    std::optional<ShareholdersPayload> p = read_shareholders(answer);
    if (!p) return on_failed(QStringLiteral("malformed answer"));
    holders_ = std::move(p);
    // Takes over the year the server answered with, so that a company opened from here is asked
    // for the same year. It comes before fill_years(), which selects year_ in the box.
    if (holders_->fiscal_year) year_ = holders_->fiscal_year;
    fill_years(holders_->coverage.years_loaded);
    render_holders_table();
    render_register_rail();
    // The holdings may have landed first and were then checked against open_ alone; now they are
    // paired again with the company and year of this answer.
    render_outbound();
    update_chart();
    render_other_note();
    write_status();
    emit title_changed(display_title());
}

// The answer is stored even when it does not fit the shareholders on show; paired_holdings() then
// keeps it out of the table and the board until the two agree.
void NownPanel::on_holdings(const Json& answer)
{
    std::optional<RegisterHoldingsPayload> p = read_register_holdings(answer);
    if (!p) return on_failed(QStringLiteral("malformed answer"));
    holdings_ = std::move(p);
    render_outbound();
    update_chart();
    // The status text is made from the shareholders answer, and write_status() does nothing while
    // that one is missing.
    if (paired_holdings()) write_status();
}

void NownPanel::on_history(const Json& answer)
{
    std::optional<RegisterHistoryPayload> p = read_register_history(answer);
    if (!p) return on_failed(QStringLiteral("malformed answer"));
    history_ = std::move(p);
    render_history();
    render_register_rail();
}

// Files the answer by the side it names itself, and a good answer clears an earlier error of that
// side. An unknown side is ignored.
void NownPanel::on_graph(const Json& answer)
{
    std::optional<OwnershipGraphPayload> p = read_ownership_graph(answer);
    // Even an answer that cannot be read as a graph may name its side; if it does not, the text is
    // empty and on_graph_failed() marks both sides.
    if (!p) return on_graph_failed(wire::text_or_empty(answer, "direction"), QStringLiteral("malformed answer"));
    if (p->direction == QLatin1String("up")) {
        up_error_.clear();
        up_ = std::move(p);
    } else if (p->direction == QLatin1String("down")) {
        down_error_.clear();
        down_ = std::move(p);
    } else {
        return;
    }
    update_chart();
}

// Drops the graph of the failed side and keeps the error for its caption. update_chart() then
// draws that side from the one-level answers, so the panel stays usable.
void NownPanel::on_graph_failed(const QString& direction, const QString& error)
{
    if (direction == QLatin1String("up")) {
        up_.reset();
        up_error_ = error;
    } else if (direction == QLatin1String("down")) {
        down_.reset();
        down_error_ = error;
    } else {
        // An answer that does not say its side fails both.
        up_.reset();
        down_.reset();
        up_error_ = down_error_ = error;
    }
    update_chart();
}

// Clears the stored answers, the tables and the board, so that no old figures stand beside the
// error. open_ is left set, which lets a reload try the same company again; the history and the
// matches stay as well.
void NownPanel::on_failed(const QString& error)
{
    holders_.reset();
    holdings_.reset();
    up_.reset();
    down_.reset();
    up_error_.clear();
    down_error_.clear();
    holders_model_->set_rows({});
    holdings_model_->set_rows({});
    chart_->clear();
    show_status(QStringLiteral("share register unavailable (%1)").arg(error), true);
}

// Reacts to the year box. Text that is no number, such as the empty text of a box without a
// selection, is ignored.
void NownPanel::change_year(const QString& text)
{
    const QString t = text.trimmed();
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    if (!digits.match(t).hasMatch()) return;
    const int y = t.toInt();
    // An unchanged year ends here, so selecting the year already on show does not send the
    // requests again.
    if (year_ && *year_ == y) return;
    year_ = y;
    // Without an open company the year is only remembered and goes along with the next load.
    if (open_) reload();
}

// Lists the loaded years once each, newest first: 2022, 2024, 2022, 2023 becomes 2024, 2023, 2022.
// The duplicates can be removed in one pass because the sort has put equal years next to each
// other.
void NownPanel::fill_years(const QList<int>& years)
{
    QList<int> sorted = years;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QStringList labels;
    for (int y : sorted) labels << QString::number(y);
    QStringList present;
    for (int i = 0; i < year_box_->count(); ++i) present << year_box_->itemText(i);
    // An unchanged list is left alone, which keeps the current selection and spares the box a
    // rebuild.
    if (labels == present) return;
    // Clearing and filling the box would otherwise emit changes that change_year() takes for a
    // choice by the user, starting another reload.
    const QSignalBlocker block(year_box_);
    year_box_->clear();
    year_box_->addItems(labels);
    const int at = year_ ? int(labels.indexOf(QString::number(*year_))) : -1;
    // A year that is not in the list gives -1 and falls back to index 0, the newest. With the
    // signals blocked this moves only the box; year_ keeps its value.
    year_box_->setCurrentIndex(labels.isEmpty() ? -1 : std::max(at, 0));
}

// The number the other answers must match: the one in the shareholders answer when there is one,
// else the one asked for, so graph and holdings can be checked before the shareholders land.
QString NownPanel::anchor() const
{
    if (holders_ && !holders_->orgnr.isEmpty()) return holders_->orgnr;
    return open_.value_or(QString());
}

// Returns the holdings only if company and year agree with the shareholders on show; an answer for
// 2023 beside shareholders of 2024 yields null. A year missing on either side does not rule the
// pair out. The pointer leads into holdings_ and lasts until that is replaced or cleared.
const RegisterHoldingsPayload* NownPanel::paired_holdings() const
{
    if (!holdings_) return nullptr;
    const QString a = anchor();
    if (!a.isEmpty() && holdings_->orgnr != a) return nullptr;
    if (holders_ && holders_->fiscal_year && holdings_->fiscal_year && *holders_->fiscal_year != *holdings_->fiscal_year)
        return nullptr;
    return &*holdings_;
}

// The same test for one graph side, with one more step: while the shareholders have not given a
// year, the chosen year_ is compared. This keeps a late graph of the previous company or year off
// the board.
const OwnershipGraphPayload* NownPanel::paired_graph(const QString& direction) const
{
    const std::optional<OwnershipGraphPayload>& g = direction == QLatin1String("up") ? up_ : down_;
    if (!g) return nullptr;
    const QString a = anchor();
    if (!a.isEmpty() && g->orgnr != a) return nullptr;
    const std::optional<int> year = holders_ && holders_->fiscal_year ? holders_->fiscal_year : year_;
    if (year && g->fiscal_year && *year != *g->fiscal_year) return nullptr;
    return &*g;
}

// Gathers whatever fits together at this moment and rebuilds the board from it, so an arrival in
// any order ends in the same picture. The fields are given by position and have to follow the
// order of NownBoardInputs.
void NownPanel::update_chart()
{
    const NownBoardInputs in{holders_ ? &*holders_ : nullptr,
                             paired_holdings(),
                             paired_graph(QStringLiteral("up")),
                             paired_graph(QStringLiteral("down")),
                             up_error_,
                             down_error_,
                             open_.value_or(QString())};
    // No board means there are no shareholders yet, or the company has no name or is not in that
    // year's register; the chart is then emptied and keeps no earlier company.
    if (const std::optional<NownBoard> b = build_nown_board(in))
        chart_->set_board(b->focus, b->owners, b->holdings, b->caption_top, b->caption_bottom, b->key);
    else
        chart_->clear();
    // The rail counts come from the same paired answers as the board, so they are renewed
    // together.
    render_graph_rail();
}

// Needs holders_ to be set. The rows stay as the register lists them, split by share class,
// whereas the board sums them per holder.
void NownPanel::render_holders_table()
{
    BoardEntries rows;
    for (const ShareholderRow& r : holders_->shareholders) {
        const bool treasury = is_treasury_holder(r.is_treasury, r.holder_orgnr, holders_->orgnr);
        rows.push_back(BoardRow{{QStringLiteral("holder_name"), holder_label(r.holder_name, r.current_name, treasury)},
                                {QStringLiteral("holder_orgnr"), text_or_none(r.holder_orgnr)},
                                {QStringLiteral("share_class"), text_or_none(r.share_class)},
                                {QStringLiteral("shares"), opt(r.shares)},
                                {QStringLiteral("pct"), opt(r.pct)},
                                {QStringLiteral("share_change"), opt(r.share_change)},
                                {QStringLiteral("lots"), opt(r.lots)},
                                {QStringLiteral("industry"), text_or_none(r.industry)},
                                {QStringLiteral("municipality"), text_or_none(r.municipality)},
                                {WALK, r.holder_orgnr}});
    }
    holders_model_->set_rows(rows);
}

// Fills the holdings table and the headline figures. It runs on the arrival of either answer,
// because the company figures come from the shareholders and OWNS from the holdings. Holdings that
// do not pair leave the table empty and OWNS as a dash.
void NownPanel::render_outbound()
{
    const RegisterHoldingsPayload* h = paired_holdings();
    BoardEntries rows;
    if (h)
        for (const RegisterHoldingRow& r : h->holdings)
            rows.push_back(BoardRow{{QStringLiteral("company_name"), holding_label(r.company_name, r.current_name, r.is_treasury)},
                                    {QStringLiteral("orgnr"), text_or_none(r.orgnr)},
                                    {QStringLiteral("share_class"), text_or_none(r.share_class)},
                                    {QStringLiteral("shares"), opt(r.shares)},
                                    {QStringLiteral("pct"), opt(r.pct)},
                                    {QStringLiteral("share_change"), opt(r.share_change)},
                                    {QStringLiteral("industry"), text_or_none(r.industry)},
                                    {QStringLiteral("municipality"), text_or_none(r.municipality)},
                                    {WALK, r.orgnr}});
    holdings_model_->set_rows(rows);
    const ShareholdersPayload* p = holders_ ? &*holders_ : nullptr;
    frame_.set_stats({{QStringLiteral("COMPANY"), p && p->company_name && !p->company_name->isEmpty() ? *p->company_name : MISSING_TEXT},
                      {QStringLiteral("AS OF"), p && !p->as_of.isEmpty() ? p->as_of : MISSING_TEXT},
                      {QStringLiteral("HOLDERS"), p ? count_or_dash(p->count) : MISSING_TEXT},
                      {QStringLiteral("CORP %"), p && p->corporate_pct ? fmt_number(*p->corporate_pct, 1, false) : MISSING_TEXT},
                      {QStringLiteral("OWNS"), h ? count_or_dash(h->companies) : MISSING_TEXT}});
}

// Works without a shareholders answer too: the number then comes from open_, and the other facts
// show as missing.
void NownPanel::render_register_rail()
{
    const ShareholdersPayload* p = holders_ ? &*holders_ : nullptr;
    KvEntries rows;
    rows << KvEntry{QStringLiteral("As of"), p && !p->as_of.isEmpty() ? p->as_of : MISSING_TEXT, AMBER_DIM};
    const QString orgnr = p && !p->orgnr.isEmpty() ? p->orgnr : open_.value_or(MISSING_TEXT);
    rows << KvEntry{QStringLiteral("Orgnr"), orgnr, MUTED};
    if (p && p->total_shares)
        rows << KvEntry{QStringLiteral("Total shares"), fmt_int(double(*p->total_shares)), WHITE};
    else
        rows << KvEntry{QStringLiteral("Total shares"), QStringLiteral("not in extract"), AMBER_DIM};
    // Only the known parts are listed, for example "62.50 corp · 1.20 egne · 36.30 other". Own
    // shares get their own part, and when their stake is unknown the bare word still shows that
    // they exist.
    QStringList split;
    if (p) {
        if (p->corporate_pct) split << fmt_number(*p->corporate_pct, 2, false) + QStringLiteral(" corp");
        if (p->treasury_rows.value_or(0) != 0)
            split << (p->treasury_pct ? fmt_number(*p->treasury_pct, 2, false) + QStringLiteral(" egne") : QStringLiteral("egne"));
        if (p->other_pct) split << fmt_number(*p->other_pct, 2, false) + QStringLiteral(" other");
    }
    rows << KvEntry{QStringLiteral("Split"), split.isEmpty() ? MISSING_TEXT : split.join(SEP), MUTED};
    QList<int> years = p ? p->coverage.years_loaded : QList<int>{};
    // The years from the last search stand in while the company's own answer brings none.
    if (years.isEmpty() && search_coverage_) years = search_coverage_->years_loaded;
    rows << KvEntry{QStringLiteral("Years"), years_span(years), MUTED};
    fill_kv(register_rows_, rows);
}

namespace {

// Walks the whole tree and adds to the counters it is given without resetting them, so the caller
// can run both sides into one total.
void count_flags(const QList<OwnershipGraphEntry>& entries, int& cut, int& repeats)
{
    for (const OwnershipGraphEntry& e : entries) {
        if (e.truncated) ++cut;
        if (e.repeat) ++repeats;
        count_flags(e.children, cut, repeats);
    }
}

// The member pointer lets one function serve both the Companies and the Levels row. A side still
// missing shows an ellipsis, as in "14 up · … down"; with neither side there is a single dash.
QString sides(const OwnershipGraphPayload* up, const OwnershipGraphPayload* down, std::optional<qint64> OwnershipGraphPayload::*field)
{
    if (!up && !down) return MISSING_TEXT;
    auto side = [&](const OwnershipGraphPayload* g) { return g ? count_or_dash(g->*field) : QStringLiteral("…"); };
    return QStringLiteral("%1 up · %2 down").arg(side(up), side(down));
}

}  // namespace

void NownPanel::render_graph_rail()
{
    const OwnershipGraphPayload* up = paired_graph(QStringLiteral("up"));
    const OwnershipGraphPayload* down = paired_graph(QStringLiteral("down"));
    const RegisterHoldingsPayload* h = paired_holdings();
    int cut = 0, repeats = 0;
    if (up) count_flags(up->nodes, cut, repeats);
    if (down) count_flags(down->nodes, cut, repeats);
    // Separates "nothing walked yet", shown as a dash, from a walked graph with 0 cut branches or
    // repeats.
    const bool any = up || down;
    // Used for the colour only: a missing count is treated as 0 and stays muted, while the text
    // beside it still shows a dash.
    const qint64 majority = h ? h->majority_stakes.value_or(0) : 0;
    fill_kv(graph_rows_,
            {KvEntry{QStringLiteral("Companies"), sides(up, down, &OwnershipGraphPayload::companies), MUTED},
             KvEntry{QStringLiteral("Levels"), sides(up, down, &OwnershipGraphPayload::depth_reached), MUTED},
             KvEntry{QStringLiteral("Majority"), h ? count_or_dash(h->majority_stakes) : MISSING_TEXT,
                     majority != 0 ? UP_GREEN : MUTED},
             KvEntry{QStringLiteral("Cut branches"), any ? QString::number(cut) : MISSING_TEXT, cut != 0 ? AMBER_DIM : MUTED},
             KvEntry{QStringLiteral("Repeats"), any ? QString::number(repeats) : MISSING_TEXT, MUTED}});
}

// Needs history_ to be set. The years are read from the back, so the table runs in the reverse
// order of the answer.
void NownPanel::render_history()
{
    BoardEntries rows;
    for (auto it = history_->years.crbegin(); it != history_->years.crend(); ++it)
        rows.push_back(BoardRow{{QStringLiteral("fiscal_year"), it->fiscal_year ? QVariant(QString::number(*it->fiscal_year)) : QVariant()},
                                {QStringLiteral("corporate_pct"), opt(it->corporate_pct)},
                                {QStringLiteral("owns_companies"), opt(it->owns_companies)}});
    history_model_->set_rows(rows);
}

void NownPanel::render_other_note()
{
    // The same condition under which the board draws its remainder box, so the note and the box
    // appear and vanish together.
    if (!holders_ || !holders_->other_pct || *holders_->other_pct <= 0) return set_shown(other_note_, false);
    other_note_->setText(
        QStringLiteral("%1% of the shares (%2) are not shown: private persons, which the terminal stores in no form at all, "
                       "and holders with no Norwegian organisasjonsnummer, which cannot be told apart from foreign persons. "
                       "Capital not shown — not a group of owners.")
            .arg(fmt_number(*holders_->other_pct, 1, false), fmt_int(double(holders_->other_shares.value_or(0)))));
    set_shown(other_note_, true);
}

// An empty result hides the block as well as clearing the rows, so no empty table is left in the
// rail.
void NownPanel::render_matches(const QList<RegisterMatch>& matches)
{
    BoardEntries rows;
    for (const RegisterMatch& m : matches)
        rows.push_back(BoardRow{{QStringLiteral("company_name"), text_or_none(m.company_name)},
                                {QStringLiteral("orgnr"), text_or_none(m.orgnr)},
                                {QStringLiteral("corporate_holders"), opt(m.corporate_holders)},
                                {WALK, m.orgnr}});
    matches_model_->set_rows(rows);
    set_shown(matches_block_, !matches.isEmpty());
}

void NownPanel::render_selected(const OrgNodePtr& node)
{
    // Hides the block when there is no node and when its card is empty, as it is for the focal
    // box, which build_nown_board() gives no card.
    if (!node || node->card.isEmpty()) return set_shown(selected_box_, false);
    KvEntries rows{KvEntry{QStringLiteral("Name"), node->title, WHITE}};
    // Name plus at most eight card rows fill exactly the nine rows the block was made with.
    rows << node->card.mid(0, 8);
    fill_kv(selected_rows_, rows);
    set_shown(selected_box_, true);
}

// Picks the one message that fits the shareholders answer: not in the year's register, in it
// without corporate holders, or the normal summary. The order matters, because the summary would
// otherwise report 0 shareholders for the first two cases.
void NownPanel::write_status()
{
    if (!holders_) return;
    const ShareholdersPayload& p = *holders_;
    const QString year = p.fiscal_year ? QString::number(*p.fiscal_year) : MISSING_TEXT;
    if (p.coverage.has_year == false) {
        QString text = QStringLiteral("this company is not in the %1 share register").arg(year);
        const QList<int>& ys = p.coverage.years_loaded;
        // The span below takes the smallest and largest year, which an empty list does not have,
        // so that case gets its own text.
        if (ys.isEmpty())
            text += QStringLiteral(" — no income year is loaded on this server");
        else
            text += QStringLiteral(" — loaded years: %1–%2")
                        .arg(*std::min_element(ys.begin(), ys.end()))
                        .arg(*std::max_element(ys.begin(), ys.end()));
        return show_status(text, true);
    }
    if (p.wholly_private)
        return show_status(QStringLiteral("in the %1 register with no corporate shareholders — every owner is a private person "
                                          "or a holder with no Norwegian organisasjonsnummer, and the terminal stores neither")
                               .arg(year));
    QStringList pieces;
    const qint64 treasury = p.treasury_rows.value_or(0);
    // The count includes the company's own holding, which is taken out and named separately: a
    // count of 8 with 1 treasury row reads "7 corporate shareholders + egne aksjer". The floor of
    // 0 keeps a count smaller than the treasury rows from going negative.
    const qint64 n = std::max<qint64>(0, p.count.value_or(0) - treasury);
    QString lead = QStringLiteral("%1 corporate shareholder%2").arg(fmt_int(double(n)), n == 1 ? QString() : QStringLiteral("s"));
    if (treasury != 0) lead += QStringLiteral(" + egne aksjer");
    lead += QStringLiteral(" at ") + p.as_of;
    pieces << lead;
    if (p.multi_class)
        pieces << QStringLiteral("%1 share classes — the table rows are per class, the board and the rail carry the combined stake")
                      .arg(p.share_classes ? QString::number(*p.share_classes) : MISSING_TEXT);
    // Names the year before the one on show, so for 2024 the text says that 2023 is not loaded,
    // which explains the blank change column.
    if (!p.has_previous)
        pieces << QStringLiteral("%1 not loaded — no moves computed").arg(p.fiscal_year ? QString::number(*p.fiscal_year - 1) : MISSING_TEXT);
    bool error = false;
    // Without a total there is nothing to reconcile the rows against, so the two warnings exclude
    // each other. Both mark the line as an error although the rest of the summary is still shown.
    if (!p.has_total) {
        pieces << QStringLiteral("the extract ships no share total for this company-year — percentages withheld");
        error = true;
    } else if (!p.rows_reconcile) {
        pieces << QStringLiteral("the stored rows exceed the register's own share total — treat the percentages with care");
        error = true;
    }
    show_status(pieces.join(SEP), error);
}

}  // namespace functions::company
