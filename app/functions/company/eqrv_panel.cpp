/*
 * Asks the server for one valuation answer about the panel's security and spreads it over a board
 * of multiples, a peer list, a coverage block, a ribbon and the status line. refresh() sends the
 * request with the two combo values; on_answer() parses the reply and hands a readable one to
 * render(), while a malformed one goes to on_failed() like a network error. payload_ is the state
 * they share: render(), ribbon_items() and write_status() dereference it without a check, so it
 * must be set before they run. The ribbon and coverage entries are also kept as last shown,
 * because on_failed() drops the payload and still has to redraw them muted.
 */
#include "functions/company/eqrv_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/api_client.h"
#include "functions/company/flip_body.h"
#include "functions/company/stale_marks.h"
#include "core/palette.h"
#include "widgets/combo_sizing.h"
#include "widgets/export.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/range_bar_delegate.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::company {
namespace {

const QString SEP = QStringLiteral(" \u00b7 ");
const QString TITLE = QStringLiteral("EQRV \u2014 Valuation in Context");

const QString FOOTNOTE = QStringLiteral(
    "one call over data the terminal already stores \u2014 no provider quota is spent when this panel loads \u00b7 "
    "%ile is a *rank*, not a level: 90 means the multiple has been at or below today's reading 90% of the window, "
    "and the bar under it is that rank on a 0\u2013100 axis \u00b7 "
    "the verdict columns read each multiple's own direction \u2014 a high P/E is rich and a high dividend yield is "
    "cheap, so the same 95th percentile means opposite things on the two rows \u00b7 "
    "two bases and both are named: Today, Median, Low, High and %ile come from the read-time ratio walk (the same "
    "series GF charts, period_end-stepped, weekly), while the peer columns rank the nightly USD metric snapshot "
    "against the same snapshot for the peers \u2014 the Bases row says whether the two agree on this name today \u00b7 "
    "a rank needs a sample: under 24 weekly observations or 5 peers the distribution still shows with its n and the "
    "rank goes blank rather than being computed from a handful of points \u00b7 "
    "P/S has no peer columns anywhere \u2014 it is not one of the nightly snapshot's metrics, so no peer has a stored "
    "value to compare against, and that is a vocabulary gap rather than missing data \u00b7 "
    "a multiple at or below zero is dropped from both the history and the peer sample and gets no rank: enterprise "
    "value turns negative when a company holds more cash than its market cap, and ranked naively that sorts below "
    "every positive peer and reads as cheap, which is the opposite of what it means \u00b7 "
    "peers are the subject's industry (widened to its sector only when the industry has no one else in it), primary "
    "listings only, ranked by market cap \u2014 the rail names every one of them \u00b7 "
    "a negative or zero denominator has no multiple at all, so a loss-making year contributes no P/E to the history "
    "rather than a huge one \u00b7 Ctrl+E exports the board");

// The percent flag marks a multiple that is served as a fraction and shown times 100; board_rows()
// applies the factor to the level columns of that row.
struct Multiple {
    const char* key;
    const char* label;
    bool percent;
};
constexpr Multiple KEYS[] = {
    {"pe_ttm", "P/E TTM", false},   {"pb", "P/B", false},          {"ps_ttm", "P/S TTM", false},
    {"ev_ebitda", "EV/EBITDA", false}, {"ev_ebit", "EV/EBIT", false}, {"dividend_yield", "Div yield %", true},
};

// Linear search over KEYS. A key that is not listed gives nullptr, and both callers handle it:
// label_of() falls back to the key itself and board_rows() leaves the figures unscaled.
const Multiple* multiple_of(const QString& key)
{
    for (const Multiple& m : KEYS)
        if (key == QLatin1String(m.key)) return &m;
    return nullptr;
}

// A multiple missing from KEYS still gets a readable row, under its raw key.
QString label_of(const QString& key)
{
    const Multiple* m = multiple_of(key);
    return m ? QString::fromLatin1(m->label) : key;
}

// The constructor selects the default window by position (index 1, five years), so inserting or
// reordering entries here changes what the panel loads first.
constexpr int WINDOWS[] = {3, 5, 10};
constexpr int PEER_LIMITS[] = {10, 20, 30};
// Must match the number of entries render() puts into shown_coverage_: window, observations,
// covered, peers and bases.
constexpr int COVERAGE_ROWS = 5;
constexpr int RAIL_MIN_WIDTH = 280;

// Large multiples lose their decimals to keep the column narrow: 999.5 is formatted with two
// decimals, 1000 and above with none. The test is on the absolute value, so a large negative is
// treated the same way. An absent or non-numeric cell prints the missing mark.
QString fmt_value(const QVariant& v)
{
    const std::optional<double> x = to_float(v);
    if (!x) return MISSING_TEXT;
    return fmt_number(*x, std::abs(*x) >= 1000.0 ? 0 : 2);
}

QString fmt_rank(const QVariant& v) { return fmt_number(v, 0); }
QString fmt_n(const QVariant& v) { return fmt_number(v, 0); }
// An absent count prints as 0, unlike the board's cells, where an absent figure stays blank.
QString fmt_count(std::optional<qint64> v) { return fmt_number(double(v.value_or(0)), 0); }

// Colours by the verdict word itself, so the direction of the multiple must already be settled in
// it. Any other text, including the empty verdict of an unranked row, falls through to the muted
// colour.
QVariant verdict_fg(const QVariant& v)
{
    const QString t = v.toString();
    if (t == QLatin1String("cheap")) return UP_GREEN;
    if (t == QLatin1String("rich")) return DOWN_RED;
    if (t == QLatin1String("mid")) return WHITE;
    return MUTED;
}

QString fmt_verdict(const QVariant& v) { return v.toString().isEmpty() ? MISSING_TEXT : v.toString(); }

// A colour hook that ignores its value, for the columns that give context rather than a reading.
QVariant muted(const QVariant&) { return MUTED; }

// The keys here must match those board_rows() writes. The order matters too: the constructor hangs
// the bar delegate on columns 5 and 10, which are the two percentile columns counted from 0, so a
// column added before them means changing those numbers.
ColumnSpecs board_columns()
{
    auto figure = [](const char* key, const char* title, CellFormatter f, ColourHook fg = {}) {
        return ColumnSpec{.key = QString::fromLatin1(key), .title = QString::fromUtf8(title),
                          .align = QStringLiteral("right"), .formatter = std::move(f), .foreground = std::move(fg)};
    };
    // The fence flag is set on this column alone, the last one of the own-history group, before
    // the peer columns begin.
    ColumnSpec own_verdict{.key = QStringLiteral("h_verdict"), .title = QStringLiteral("vs own"),
                           .formatter = fmt_verdict, .foreground = verdict_fg, .fence = true};
    ColumnSpec peer_verdict{.key = QStringLiteral("p_verdict"), .title = QStringLiteral("vs peers"),
                            .formatter = fmt_verdict, .foreground = verdict_fg};
    return {
        ColumnSpec{QStringLiteral("label"), QStringLiteral("Multiple")},
        figure("current", "Today", fmt_value),
        figure("h_median", "Median", fmt_value),
        figure("h_low", "Low", fmt_value, muted),
        figure("h_high", "High", fmt_value, muted),
        figure("h_pct", "%ile", fmt_rank),
        figure("h_z", "z", [](const QVariant& v) { return fmt_signed(v, 2); }),
        figure("h_n", "n", fmt_n, muted),
        own_verdict,
        figure("p_median", "Peer med", fmt_value),
        figure("p_pct", "%ile", fmt_rank),
        figure("p_n", "n", fmt_n, muted),
        peer_verdict,
    };
}

// An absent figure becomes an invalid QVariant rather than zero, so the formatters can tell "no
// value" from a real 0. With scale 100 a stored 0.034 becomes 3.4.
QVariant cell(std::optional<double> v, double scale = 1.0) { return v ? QVariant(*v * scale) : QVariant(); }
// The overload for sample sizes, which take no scale.
QVariant cell(std::optional<qint64> v) { return v ? QVariant(*v) : QVariant(); }



}  // namespace


EqrvPanel::EqrvPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, TITLE);
    // Pins the title to its full text width, so that a crowded toolbar cannot squeeze it.
    frame.title->setMinimumWidth(frame.title->sizeHint().width());
    frame.toolbar->addWidget(toolbar_caption(QStringLiteral("window")));
    window_ = new QComboBox(this);
    window_->setObjectName(QStringLiteral("window_box"));
    for (int y : WINDOWS) window_->addItem(QStringLiteral("%1Y").arg(y), y);
    // Selects five years. Nothing is connected to the combo yet, so this starts no load; the peer
    // combo stays on its first entry, 10.
    window_->setCurrentIndex(1);
    adjust_to_contents(window_);
    frame.toolbar->addWidget(window_);
    frame.toolbar->addWidget(toolbar_caption(QStringLiteral("peers")));
    peer_limit_ = new QComboBox(this);
    peer_limit_->setObjectName(QStringLiteral("peers_box"));
    for (int n : PEER_LIMITS) peer_limit_->addItem(QString::number(n), n);
    adjust_to_contents(peer_limit_);
    frame.toolbar->addWidget(peer_limit_);
    reload_ = ::reload_button(this);
    frame.toolbar->addWidget(reload_);
    ribbon_ = frame.ribbon();
    // Hidden until render() has figures for it. A later failure does not hide it again but shows
    // the old figures muted.
    ribbon_->hide();

    board_ = new BoardModel(board_columns(), this);
    board_->setObjectName(QStringLiteral("model"));
    peer_board_ = new BoardModel({ColumnSpec{QStringLiteral("symbol"), QStringLiteral("Symbol")},
                                  ColumnSpec{QStringLiteral("name"), QStringLiteral("Name")}},
                                 this);
    peer_board_->setObjectName(QStringLiteral("peer_model"));

    // The body is placed first and every block made where it stays: a table moved after its
    // first measure is styled again, whole.
    body_ = new FlipBody(false, this);
    frame.add_board(body_, 1);
    board_view_ = make_table_view(board_, {.export_panel = this, .parent = body_->content()});
    board_view_->setObjectName(QStringLiteral("board"));
    // The percentile columns. board_rows() multiplies the 0 to 1 rank by 100, which is why the
    // bar's bounds are 0 and 100; the two have to change together.
    for (int column : {5, 10})
        board_view_->setItemDelegateForColumn(
            column, new RangeBarDelegate(board_view_, {.bounds = std::pair{0.0, 100.0}, .width = std::nullopt}));

    auto* rail = new QWidget(body_->content());
    auto* rail_layout = new QVBoxLayout(rail);
    rail_layout->setContentsMargins(0, 0, 0, 0);
    rail_layout->setSpacing(12);
    // kv_box() returns the box and its value rows as a pair. The rows are kept in coverage_
    // because fill_kv() writes to them on each render and again, muted, on a failure.
    std::tie(coverage_box_, coverage_) = kv_box(QStringLiteral("Coverage"), COVERAGE_ROWS);
    coverage_box_->setObjectName(QStringLiteral("coverage_box"));
    rail_layout->addWidget(coverage_box_);
    peer_box_ = new SectionBox(QStringLiteral("Peer group"), nullptr, rail);
    peer_box_->setObjectName(QStringLiteral("peer_box"));
    // Stays hidden until render() finds peer names in an answer.
    peer_box_->hide();
    rail_layout->addWidget(peer_box_);
    // Takes the spare height, so the two blocks stay at the top of the rail instead of spreading
    // out.
    rail_layout->addStretch(1);
    rail->setMinimumWidth(RAIL_MIN_WIDTH);
    peer_box_->set_content(make_table_view(peer_board_, {.export_panel = this, .fit_height = true, .parent = peer_box_}),
                           true);
    body_->set_blocks(board_view_, rail);
    status_ = end_panel(frame, FOOTNOTE);

    // Connected last, after both combos are filled and set, since filling them changes the current
    // index and would otherwise ask for a load from a half-built panel.
    connect(window_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    connect(peer_limit_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
}

QLabel* EqrvPanel::status_label() const { return status_; }

QAbstractItemModel* EqrvPanel::main_model() const { return board_; }

// A security with a blank symbol gets the bare function name, without a trailing space.
QString EqrvPanel::display_title() const
{
    if (security_ && !security_->symbol().trimmed().isEmpty()) return QStringLiteral("EQRV %1").arg(security_->symbol().trimmed());
    return QStringLiteral("EQRV");
}

// Gives nothing when the board has no rows, which is the case before the first answer and again
// after a failed load, since on_failed() empties the board.
std::optional<QString> EqrvPanel::export_content() const
{
    if (board_->rowCount() == 0) return std::nullopt;
    return table_to_csv(*board_);
}

void EqrvPanel::refresh()
{
    // The request path is built from the security's id, so without one no request is sent and the
    // status line asks for a symbol.
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("EQRV needs a symbol \u2014 try \u201cEQNR:OL EQRV\u201d"), true);
        return;
    }
    // The payload and the tables are left alone here, so the previous board stays readable under
    // "loading…" until an answer or a failure replaces it.
    error_.clear();
    show_status(QStringLiteral("loading\u2026"));
    // The numbers come from the combos' item data, not their texts: the entry "5Y" sends years=5.
    api().get(*this, QStringLiteral("/v1/securities/%1/valuation-context").arg(*security_->id()),
              {{QStringLiteral("years"), QString::number(window_->currentData().toInt())},
               {QStringLiteral("peers"), QString::number(peer_limit_->currentData().toInt())}},
              [this](const Json& a) { on_answer(a); }, [this](const ApiError& e) { on_failed(e.text()); });
}

// Parses into a local first, so payload_ is replaced only by a readable answer.
void EqrvPanel::on_answer(const Json& answer)
{
    ValuationContextPayload p = read_valuation_context(answer);
    if (!p.readable) {
        on_failed(QStringLiteral("malformed answer"));
        return;
    }
    payload_ = std::move(p);
    render();
}

// Empties the board and the peer list, so that no rank from an earlier answer can be taken for a
// current one. The muted copies are made from the stored entries without changing those, so
// several failures in a row give the same picture. With the payload gone, board_rows() returns no
// rows and basis_text() reads "history only".
void EqrvPanel::on_failed(const QString& error)
{
    error_ = error;
    payload_.reset();
    board_->set_rows({});
    peer_board_->set_rows({});
    // The ribbon and the Coverage block keep the previous answer's figures, muted and marked stale.
    if (!shown_ribbon_.isEmpty()) ribbon_->set_items(muted_items(shown_ribbon_));
    if (!shown_coverage_.isEmpty()) {
        fill_kv(coverage_, muted_entries(shown_coverage_));
        coverage_box_->set_caption(STALE_CAPTION);
    }
    show_status(QStringLiteral("valuation context unavailable (%1)").arg(error), true);
}

BoardEntries EqrvPanel::board_rows() const
{
    BoardEntries rows;
    if (!payload_) return rows;
    for (const ValuationRow& r : payload_->rows) {
        const Multiple* m = multiple_of(r.key);
        const double scale = m && m->percent ? 100.0 : 1.0;
        rows.push_back(BoardRow{{QStringLiteral("label"), label_of(r.key)},
                                {QStringLiteral("current"), cell(r.current, scale)},
                                {QStringLiteral("h_median"), cell(r.history.median, scale)},
                                {QStringLiteral("h_low"), cell(r.history.low, scale)},
                                {QStringLiteral("h_high"), cell(r.history.high, scale)},
                                {QStringLiteral("h_pct"), cell(r.history.percentile, 100.0)},
                                {QStringLiteral("h_z"), cell(r.history.z)},
                                {QStringLiteral("h_n"), cell(r.history.n)},
                                {QStringLiteral("h_verdict"), r.history.verdict},
                                {QStringLiteral("p_median"), cell(r.peers.median, scale)},
                                {QStringLiteral("p_pct"), cell(r.peers.percentile, 100.0)},
                                {QStringLiteral("p_n"), cell(r.peers.n)},
                                {QStringLiteral("p_verdict"), r.peers.verdict}});
    }
    return rows;
}

// basis_gap() gives the gap as a fraction and the key of the multiple it belongs to. The tolerance
// is inclusive: 0.05 reads "agree (max 5.0%)", while 0.12 on pb reads "differ 12% on P/B". No
// payload and no gap both read "history only".
QString EqrvPanel::basis_text() const
{
    const auto gap = payload_ ? basis_gap(*payload_) : std::nullopt;
    if (!gap) return QStringLiteral("history only");
    if (gap->first <= BASIS_TOLERANCE) return QStringLiteral("agree (max %1%)").arg(fmt_number(gap->first * 100.0, 1));
    return QStringLiteral("differ %1% on %2").arg(fmt_number(gap->first * 100.0, 0), label_of(gap->second));
}

// Needs payload_ to be set; on_answer() stores it just before the call.
void EqrvPanel::render()
{
    const ValuationContextPayload& p = *payload_;
    board_->set_rows(board_rows());
    BoardEntries peers;
    for (const auto& [symbol, name] : p.peer_names)
        peers.push_back(BoardRow{{QStringLiteral("symbol"), symbol}, {QStringLiteral("name"), name}});
    peer_board_->set_rows(peers);
    // Hides the whole block, caption included, when the answer names no peers.
    set_shown(peer_box_, !peers.isEmpty());

    const QString years = p.years ? QString::number(*p.years) : MISSING_TEXT;
    // Kept as a member before it is drawn, because on_failed() redraws exactly these entries after
    // the payload has gone.
    shown_coverage_ = {
        {QStringLiteral("Window"), QStringLiteral("%1Y weekly").arg(years)},
        {QStringLiteral("Observations"), fmt_count(p.observations)},
        {QStringLiteral("Covered"), !p.first_observation.isEmpty() && !p.last_observation.isEmpty()
                                        ? QStringLiteral("%1 \u2192 %2").arg(p.first_observation, p.last_observation)
                                        : MISSING_TEXT},
        {QStringLiteral("Peers"), p.scope.isEmpty() ? MISSING_TEXT
                                                    : QStringLiteral("%1 by %2").arg(fmt_count(p.peer_count), p.scope)},
        {QStringLiteral("Bases"), basis_text()},
    };
    fill_kv(coverage_, shown_coverage_);
    // Removes the stale caption that an earlier failure may have left on the block.
    coverage_box_->set_caption(QString());

    shown_ribbon_ = ribbon_items();
    ribbon_->set_items(shown_ribbon_);
    ribbon_->show();
    // Comes last and replaces the "loading…" text that refresh() put up.
    write_status();
}

// Counts over the rows served, not over KEYS: with six rows of which five have a current value,
// "multiples" reads "5 of 6". The cheap and rich counts look at the verdict against the stock's
// own history only.
StatItems EqrvPanel::ribbon_items() const
{
    const ValuationContextPayload& p = *payload_;
    int priced = 0, ranked = 0, cheap = 0, rich = 0;
    for (const ValuationRow& r : p.rows) {
        // Each test adds 1 or 0, since a bool converts to an int.
        priced += r.current.has_value();
        ranked += r.history.percentile.has_value();
        cheap += r.history.verdict == QLatin1String("cheap");
        rich += r.history.verdict == QLatin1String("rich");
    }
    const int n = int(p.rows.size());
    return {
        {QStringLiteral("symbol"), p.symbol.isEmpty() ? MISSING_TEXT : p.symbol},
        {QStringLiteral("window"), QStringLiteral("%1Y").arg(p.years ? QString::number(*p.years) : MISSING_TEXT)},
        {QStringLiteral("weeks"), fmt_count(p.observations)},
        {QStringLiteral("multiples"), QStringLiteral("%1 of %2").arg(priced).arg(n)},
        {QStringLiteral("ranked"), QStringLiteral("%1 of %2").arg(ranked).arg(n)},
        {QStringLiteral("cheap vs own"), QString::number(cheap), cheap > 0 ? UP_GREEN : QString()},
        {QStringLiteral("rich vs own"), QString::number(rich), rich > 0 ? DOWN_RED : QString()},
        {QStringLiteral("peers"), fmt_count(p.peer_count)},
        {QStringLiteral("scope"), p.scope.isEmpty() ? MISSING_TEXT : p.scope},
    };
}

// Builds the status line from the remarks that apply, joined by the separator. The last branch
// adds either the weeks covered or a note that there is no history, so the line is not left empty.
void EqrvPanel::write_status()
{
    const ValuationContextPayload& p = *payload_;
    QStringList pieces;
    const auto gap = basis_gap(p);
    // A gap within the tolerance is left to the Bases row of the coverage block; one beyond it is
    // repeated here, in front of the other remarks.
    if (gap && gap->first > BASIS_TOLERANCE) pieces << QStringLiteral("bases ") + basis_text();
    QStringList thin;
    bool peer_ranked = false;
    for (const ValuationRow& r : p.rows) {
        // Names the multiples whose history is too short for a rank, while a single sufficient
        // peer sample is enough to set peer_ranked for the whole board.
        if (!r.history.sufficient) thin << label_of(r.key);
        peer_ranked = peer_ranked || r.peers.sufficient;
    }
    if (!thin.isEmpty()) pieces << QStringLiteral("too thin to rank: %1").arg(thin.join(QStringLiteral(", ")));
    // The order matters: having no peers at all is a different message from having too few. The
    // second appears only when not one row has a sufficient peer sample. An absent peer count is
    // treated as zero.
    if (p.peer_count.value_or(0) == 0)
        pieces << QStringLiteral("no peers resolved \u2014 cross-section columns are blank");
    else if (!p.rows.isEmpty() && !peer_ranked)
        pieces << QStringLiteral("%1 peers is under the 5-name floor \u2014 peer ranks withheld").arg(fmt_count(p.peer_count));
    if (p.observations.value_or(0) > 0)
        pieces << QStringLiteral("%1 weeks to %2").arg(fmt_count(p.observations), p.last_observation.isEmpty() ? MISSING_TEXT : p.last_observation);
    else
        pieces << QStringLiteral("no stored ratio history in this window");
    show_status(pieces.join(SEP));
}

}  // namespace functions::company
