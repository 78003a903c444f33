/*
 * Shows the correlation grid of a set of securities and turns clicks on it into further requests.
 * Control runs as a chain of asynchronous steps: refresh asks for the watchlists, render_scopes
 * fills the scope box, load_scope turns the chosen scope into ids, ids_arrived trims them, fetch
 * asks for the coefficients and render fills the grid, the rail and the chart. A window, frequency
 * or cell click enters the chain at fetch and reuses ids_. One counter, scope_generation_, ties
 * the steps together: a callback that carries an older number than the current one drops its
 * answer. MatrixModel keeps names, ids, coefficients and overlaps by the same positions, so a view
 * column is one more than the index of its security.
 */
#include "functions/charting/corr_panel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "core/api_client.h"
#include "shell/command/command.h"
#include "shell/command/symbol_resolver.h"
#include "functions/charting/chart_controls.h"
#include "payloads/list_payloads.h"
#include "core/palette.h"
#include "widgets/blocks.h"
#include "widgets/elided_label.h"
#include "widgets/board_model.h"
#include "widgets/export.h"
#include "widgets/in_place.h"
#include "core/formatters.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"
#include "widgets/rail_scroll.h"
#include "widgets/table_view.h"

namespace functions::charting {
namespace {

const QString SEP = QStringLiteral(" · ");
const QString RIGHT = QStringLiteral("right");
constexpr double TINT_FLOOR = 0.15;
// One place is kept for the panel's own security, which resolve_adhoc puts first: 23 typed names
// and that one make 24.
constexpr int MAX_TYPED = CorrPanel::MAX_NAMES - 1;
const QString EMPTY_SCOPE = QStringLiteral("this scope holds no securities");

QString cell_text(const QVariant& raw)
{
    return corr_cell_text(raw.isValid() && !raw.isNull() ? std::optional<double>(raw.toDouble()) : std::nullopt);
}

ColumnSpecs pair_columns()
{
    return {ColumnSpec{.key = QStringLiteral("pair"), .title = QStringLiteral("Pair"),
                       .foreground = [](const QVariant&) { return QVariant(QColor(DIM_TEXT)); }},
            ColumnSpec{.key = QStringLiteral("value"), .title = QStringLiteral("r"), .align = RIGHT, .formatter = cell_text},
            ColumnSpec{.key = QStringLiteral("obs"), .title = QStringLiteral("n"), .align = RIGHT}};
}

ColumnSpecs average_columns()
{
    return {ColumnSpec{.key = QStringLiteral("name"), .title = QStringLiteral("Name"),
                       .foreground = [](const QVariant&) { return QVariant(QColor(DIM_TEXT)); }},
            ColumnSpec{.key = QStringLiteral("value"), .title = QStringLiteral("Avg r"), .align = RIGHT,
                       .formatter = cell_text}};
}

QTableView* rail_table(BoardModel* model, QWidget* parent)
{
    return make_table_view(model, {.fit_height = true, .parent = parent});
}

// "{A} HS {B}" from two served command texts, or none when either is not a symbol.
std::optional<QString> hs_command(const QString& a, const QString& b)
{
    // Cuts at the first colon: "SALM:OL" gives SALM and OL, "SALM" gives SALM and an empty
    // exchange. Only the check uses upper case, the parts are returned as they were written.
    const auto split = [](const QString& s) -> std::optional<std::pair<QString, QString>> {
        const qsizetype colon = s.indexOf(QLatin1Char(':'));
        const QString ticker = colon < 0 ? s : s.left(colon);
        const QString exchange = colon < 0 ? QString() : s.mid(colon + 1);
        if (!is_symbol_word(ticker.toUpper()) || (colon >= 0 && !is_symbol_word(exchange.toUpper()))) return std::nullopt;
        return std::pair{ticker, exchange};
    };
    const auto pa = split(a);
    const auto pb = split(b);
    if (!pa || !pb) return std::nullopt;
    // The first security goes to format_command in two parts, but the second is a plain argument
    // and needs its exchange joined on again.
    const QString second = pb->second.isEmpty() ? pb->first : pb->first + QLatin1Char(':') + pb->second;
    return format_command(pa->first, pa->second, QStringLiteral("HS"), {second});
}

}  // namespace

QString corr_cell_text(std::optional<double> r)
{
    // NaN and infinity count as missing, so they never reach the number formatting.
    if (!r || !std::isfinite(*r)) return MISSING_TEXT;
    // number() writes the minus itself, so only the plus is added by hand. Zero takes a plus as
    // well.
    return (*r >= 0 ? QStringLiteral("+") : QString()) + QString::number(*r, 'f', 2);
}

std::optional<QColor> corr_tint(std::optional<double> r)
{
    if (!r || !std::isfinite(*r) || std::abs(*r) < TINT_FLOOR) return std::nullopt;
    // The usual colours are swapped on purpose: a high coefficient means concentration, so
    // positive is red and negative is green.
    QColor c(*r > 0 ? DOWN_RED : UP_GREEN);
    // The clamp keeps alpha at or below 140 even if rounding puts a coefficient just above 1. A
    // magnitude of 0.15 gives 46, 0.5 gives 85 and 1 gives 140.
    c.setAlpha(int(30 + 110 * std::min(std::abs(*r), 1.0)));
    return c;
}

// ---------------------------------------------------------------------------------------

void MatrixModel::set_matrix(const QStringList& names, const QList<qint64>& ids,
                             const std::vector<std::vector<std::optional<double>>>& grid,
                             const std::vector<std::vector<std::optional<qint64>>>& overlap)
{
    // Row and column counts both follow the names, so the whole model is reset; the four members
    // must change between the two calls or a view could read a half-replaced grid. The grid and
    // the overlap each need a row for every name, because value() and the tooltip index them by
    // row without a check. Rows that are too short are tolerated and read as none.
    beginResetModel();
    names_ = names;
    ids_ = ids;
    grid_ = grid;
    overlap_ = overlap;
    endResetModel();
}

int MatrixModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(names_.size()); }

int MatrixModel::columnCount(const QModelIndex& parent) const
{
    // With no names the name column goes too, so an empty board has no stray header.
    return parent.isValid() || names_.isEmpty() ? 0 : int(names_.size()) + 1;
}

std::optional<double> MatrixModel::value(int row, int column) const
{
    // Takes view coordinates: column 0 holds the names, so column 1 is the first coefficient and
    // the last valid column equals the number of names.
    if (row < 0 || row >= names_.size() || column < 1 || column > names_.size()) return std::nullopt;
    const auto& r = grid_[std::size_t(row)];
    return std::size_t(column - 1) < r.size() ? r[std::size_t(column - 1)] : std::nullopt;
}

QVariant MatrixModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    const int row = index.row(), column = index.column();
    if (column == 0) {
        if (role == Qt::DisplayRole) return names_.value(row);
        if (role == Qt::ForegroundRole) return QColor(AMBER);
        return {};
    }
    const std::optional<double> v = value(row, column);
    switch (role) {
    case Qt::DisplayRole: return corr_cell_text(v);
    case Qt::TextAlignmentRole: return int(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ForegroundRole: return QColor(v ? WHITE : MUTED);
    // A cell without a tint gets the panel ground explicitly, so weak and missing coefficients
    // look alike here and differ only in their text.
    case Qt::BackgroundRole: return corr_tint(v).value_or(QColor(PANEL_BG));
    case Qt::ToolTipRole: {
        // The count comes from the overlap and not from the grid, so a cell whose coefficient was
        // withheld can still tell how many observations the pair shares.
        const auto& r = overlap_[std::size_t(row)];
        const std::optional<qint64> n = std::size_t(column - 1) < r.size() ? r[std::size_t(column - 1)] : std::nullopt;
        return QStringLiteral("%1 / %2 — %3 paired observations")
            .arg(names_.value(row), names_.value(column - 1), n ? QString::number(*n) : MISSING_TEXT);
    }
    default: return {};
    }
}

QVariant MatrixModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Section 0 stands over the row names and stays blank; section 1 is the first name.
    return section == 0 ? QString() : names_.value(section - 1);
}

std::optional<std::pair<qint64, qint64>> MatrixModel::pair_at(int row, int column) const
{
    // The diagonal is where column - 1 equals row, for example row 2 and column 3. It is refused
    // because a security has no pair with itself.
    if (row < 0 || row >= names_.size() || column < 1 || column > names_.size() || column - 1 == row) return std::nullopt;
    return std::pair{ids_.value(row), ids_.value(column - 1)};
}

// ---------------------------------------------------------------------------------------

const QStringList& CorrPanel::WINDOWS()
{
    // Built on the first call and shared afterwards. The entries are both the button texts and the
    // values sent to the server, so changing one changes the request.
    static const QStringList w = {QStringLiteral("3M"), QStringLiteral("6M"), QStringLiteral("1Y"), QStringLiteral("3Y"),
                                  QStringLiteral("5Y")};
    return w;
}

const QStringList& CorrPanel::FREQUENCIES()
{
    static const QStringList f = {QStringLiteral("daily"), QStringLiteral("weekly")};
    return f;
}

// Scope labels are only shown and matched by text when the box is refilled; load_scope chooses its
// request by the scope's kind.
const QString CorrPanel::ADHOC_SCOPE = QStringLiteral("— typed list —");
const QString CorrPanel::PORTFOLIO_SCOPE = QStringLiteral("— portfolio positions —");
const QString CorrPanel::FOOTNOTE = QStringLiteral(
    "correlation of logarithmic returns over the window, each leg in its own currency — a cross-currency pair "
    "therefore correlates partly through the FX rate between them, which converting would move rather than remove "
    "· both legs of a pair are measured over the same intervals: the shared trading days are intersected before "
    "the returns are taken, so a line that missed a session compares a two-session move against a two-session move "
    "and not against a one-session one · closes are split-adjusted, dividends are not — a split is a return that "
    "never happened, a dividend is a fraction of one day · a pair below the minimum shared observations is withheld "
    "and its count is still in the cell's tooltip · red is co-movement and green is offset, the reverse of every "
    "other board here, because on this one a high number is the concentrated case · the diagonal is 1.00 by "
    "construction and is blank for a line with no data · click a cell for the rolling correlation of that pair, "
    "double-click for HS");

CorrPanel::CorrPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, QStringLiteral("CORR — Correlation Matrix"));
    title_ = frame.title;

    scope_box_ = new QComboBox;
    scope_box_->setObjectName(QStringLiteral("scope_box"));
    scope_box_->setMinimumWidth(170);
    scope_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    frame.toolbar->addWidget(scope_box_);
    frame.toolbar->addSpacing(12);
    // The default in window_ is passed as the checked label, so it has to be one of WINDOWS() for
    // the buttons and the first request to agree.
    auto [group, buttons] = make_button_group(this, WINDOWS(), {.checked = window_});
    window_group_ = group;
    window_group_->setObjectName(QStringLiteral("window_group"));
    window_buttons_ = buttons;
    add_buttons(frame.toolbar, window_buttons_, MIN_TOOL_BUTTON_WIDTH);
    frame.toolbar->addSpacing(12);
    auto* freq = new QLabel(QStringLiteral("freq"));
    freq->setObjectName(QStringLiteral("toolbarCaption"));
    frame.toolbar->addWidget(freq);
    frequency_box_ = new QComboBox;
    frequency_box_->setObjectName(QStringLiteral("frequency_box"));
    frequency_box_->addItems(FREQUENCIES());
    frequency_box_->setMinimumWidth(80);
    frame.toolbar->addWidget(frequency_box_);

    matrix_ = new MatrixModel(this);
    matrix_->setObjectName(QStringLiteral("matrix_model"));
    // Every block is made in the widget it stays in, the containers first: a widget that
    // joins another after it was styled is styled again with everything inside it.
    auto* body = new QWidget(this);
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(0, 0, 0, 0);
    frame.add_board(body, 1);
    matrix_view_ = new BoardView(body);
    matrix_view_->setModel(matrix_);
    // The model supplies a ground for every coefficient cell, and striping would compete with the
    // tint that carries the meaning.
    matrix_view_->setAlternatingRowColors(false);
    matrix_view_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are selected singly and not by row, since a click stands for one pair.
    matrix_view_->setSelectionBehavior(QAbstractItemView::SelectItems);
    matrix_view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    matrix_view_->verticalHeader()->hide();
    matrix_view_->verticalHeader()->setDefaultSectionSize(ROW_HEIGHT + 2);
    matrix_view_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    matrix_view_->setObjectName(QStringLiteral("corrMatrix"));

    // chart_ is set inside this builder, which makes the chart directly in its final parent box.
    chart_block_ = section_box(QStringLiteral("Rolling correlation"), body, [this](QWidget* box) {
        chart_ = new MultiLineChart({.date_axis = true, .crosshair = true}, box);
        chart_->setObjectName(QStringLiteral("chart"));
        return chart_;
    });
    chart_block_->setObjectName(QStringLiteral("chart_block"));
    chart_block_->hide();
    // The grid and the chart have equal stretch: the grid has the height to itself while the chart
    // block is hidden and shares it once a pair is drawn.
    body_layout->addWidget(matrix_view_, 1);
    body_layout->addWidget(chart_block_, 1);

    // The rail joins its area empty and its blocks are made in it: a filled rail handed over
    // would be measured (and so styled) before the panel's requests go out.
    QVBoxLayout* rail_layout = rail_column(frame.add_rail_area());
    QWidget* rail = rail_layout->parentWidget();
    auto [cov_box, cov_labels] = kv_box(QStringLiteral("Coverage"), 6, rail);
    coverage_box_ = cov_box;
    coverage_box_->setObjectName(QStringLiteral("coverage_box"));
    coverage_ = std::make_unique<KvPairs>(cov_labels);
    top_ = new BoardModel(pair_columns(), this);
    top_->setObjectName(QStringLiteral("top_model"));
    bottom_ = new BoardModel(pair_columns(), this);
    bottom_->setObjectName(QStringLiteral("bottom_model"));
    average_ = new BoardModel(average_columns(), this);
    average_->setObjectName(QStringLiteral("average_model"));
    // All three ranking blocks are built through this helper, the averages included. It captures
    // locals by reference, so it must not outlive the constructor.
    const auto pair_block = [&](const QString& title, BoardModel* model) {
        return side_block(title, rail, [&](QWidget* host) { return QList<QWidget*>{rail_table(model, host)}; });
    };
    top_box_ = pair_block(QStringLiteral("Most correlated — top %1").arg(RAIL_ROWS), top_);
    top_box_->setObjectName(QStringLiteral("top_box"));
    bottom_box_ = pair_block(QStringLiteral("Least correlated — bottom %1").arg(RAIL_ROWS), bottom_);
    bottom_box_->setObjectName(QStringLiteral("bottom_box"));
    average_box_ = pair_block(QStringLiteral("Average vs the rest"), average_);
    average_box_->setObjectName(QStringLiteral("average_box"));
    for (QWidget* w : {static_cast<QWidget*>(coverage_box_), static_cast<QWidget*>(top_box_),
                       static_cast<QWidget*>(bottom_box_), static_cast<QWidget*>(average_box_)})
        rail_layout->addWidget(w, 0, Qt::AlignTop);
    rail_layout->addStretch(1);
    // These stay hidden until render has rows for them; the coverage block is always visible.
    top_box_->hide();
    bottom_box_->hide();
    average_box_->hide();

    status_ = end_panel(frame, FOOTNOTE);
    keep_status_whole(this, frame.outer, frame.toolbar, status_);

    // The signals are connected last: filling the frequency box above changes its current text,
    // and an earlier connection would have called fetch during construction.
    connect(scope_box_, &QComboBox::currentIndexChanged, this, [this] { load_scope(); });
    connect(window_group_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        // The cast relies on the group holding only the buttons from make_button_group. The
        // button's text is what the request sends as its window.
        window_ = static_cast<ElidedButton*>(b)->text();
        fetch();
    });
    connect(frequency_box_, &QComboBox::currentTextChanged, this, [this] { fetch(); });
    // Qt sends clicked before doubleClicked, so a double-click first requests the pair's rolling
    // series and then emits the command.
    connect(matrix_view_, &QTableView::clicked, this, [this](const QModelIndex& i) { click_cell(i.row(), i.column()); });
    connect(matrix_view_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { double_click_cell(i.row(), i.column()); });
}

// Defined here because the header only forward-declares SymbolResolver, and destroying its
// unique_ptr needs the complete type.
CorrPanel::~CorrPanel() = default;

QLabel* CorrPanel::status_label() const { return status_; }

void CorrPanel::refresh()
{
    title_->setText(security_ ? QStringLiteral("%1 CORR").arg(security_->symbol())
                              : QStringLiteral("CORR — Correlation Matrix"));
    show_status(QStringLiteral("loading…"));
    // Only the scopes are requested here. The matrix follows from the success callback, so if this
    // request fails the board keeps what it showed.
    api().get(*this, QStringLiteral("/v1/watchlists"), [this](const Json& a) { render_scopes(a); },
              [this](const ApiError& e) { on_api_error(e); });
}

void CorrPanel::render_scopes(const Json& answer)
{
    // The choice is remembered by its text, as indexes shift when watchlists come and go or the
    // typed list appears.
    const QString previous = scope_box_->currentText();
    scopes_.clear();
    // The typed list goes first so that index 0, the fallback below, selects it when arguments
    // were given.
    if (!args_.isEmpty()) scopes_.push_back({ADHOC_SCOPE, QStringLiteral("adhoc"), 0});
    for (const WatchlistEntry& w : read_watchlists(answer).watchlists)
        scopes_.push_back({w.name, QStringLiteral("watchlist"), w.id});
    scopes_.push_back({PORTFOLIO_SCOPE, QStringLiteral("portfolio"), 0});
    // The peers request has the security's id in its path, so the entry is offered only once that
    // id is known.
    if (security_ && security_->id())
        scopes_.push_back({QStringLiteral("— peers of %1 —").arg(security_->symbol()), QStringLiteral("peers"),
                           qint64(*security_->id())});
    {
        // Clearing and refilling the box would emit currentIndexChanged and start loads for
        // passing states. With signals blocked, the single call after this block does the load,
        // even when the index ends up unchanged.
        const QSignalBlocker block(scope_box_);
        scope_box_->clear();
        for (const Scope& s : scopes_) scope_box_->addItem(s.label);
        const int again = scope_box_->findText(previous);
        scope_box_->setCurrentIndex(again >= 0 ? again : 0);
    }
    load_scope();
}

void CorrPanel::load_scope()
{
    // The pair belongs to the scope being left; if kept, fetch would send it along with ids that
    // may not contain it.
    pair_.reset();
    chart_->clear_series();
    chart_block_->hide();
    const int index = scope_box_->currentIndex();
    if (index < 0 || index >= scopes_.size()) return;
    const Scope scope = scopes_[index];
    // Each load takes a new number and its callbacks keep a copy. If load 5 starts while load 4 is
    // waiting, the answer to 4 finds 5 in the counter and is dropped.
    const int gen = ++scope_generation_;
    // Errors are filtered in the same way, so a late failure of an abandoned scope can't overwrite
    // the status of the current one.
    const auto failed = [this, gen](const ApiError& e) {
        if (gen == scope_generation_) on_api_error(e);
    };
    show_status(QStringLiteral("loading…"));
    if (scope.kind == QLatin1String("watchlist")) {
        api().get(*this, QStringLiteral("/v1/watchlists/%1").arg(scope.key), [this, gen](const Json& a) {
            if (gen != scope_generation_) return;
            QList<qint64> ids;
            for (const WatchlistItem& item : read_watchlist(a).items)
                if (item.security_id) ids << *item.security_id;
            ids_arrived(ids);
        }, failed);
    } else if (scope.kind == QLatin1String("portfolio")) {
        api().get(*this, QStringLiteral("/v1/portfolios"), [this, gen, failed](const Json& a) {
            if (gen != scope_generation_) return;
            const PortfoliosPayload p = read_portfolios(a);
            // Without a portfolio there is nothing to ask positions for; the empty list still goes
            // through ids_arrived, which clears the board and says so.
            if (p.portfolios.isEmpty()) return ids_arrived({});
            // Positions are taken from the first portfolio only. This is a second round trip, so
            // the generation is tested again when it returns.
            api().get(*this, QStringLiteral("/v1/portfolios/%1/positions").arg(p.portfolios.front().id),
                      [this, gen](const Json& b) {
                          if (gen != scope_generation_) return;
                          QList<qint64> ids;
                          for (const PositionRow& row : read_positions(b).positions)
                              if (row.security_id) ids << *row.security_id;
                          ids_arrived(ids);
                      },
                      failed);
        }, failed);
    } else if (scope.kind == QLatin1String("peers")) {
        api().get(*this, QStringLiteral("/v1/securities/%1/peers").arg(scope.key), [this, gen, key = scope.key](const Json& a) {
            if (gen != scope_generation_) return;
            // The security itself goes in first: it leads the grid and can't be cut off by the
            // limit on names.
            QList<qint64> ids{key};
            for (const Peer& peer : read_peers(a).peers)
                if (peer.id) ids << *peer.id;
            ids_arrived(ids);
        }, failed);
    } else {
        resolve_adhoc(gen);
    }
}

void CorrPanel::resolve_adhoc(int gen)
{
    // Made on first use and then kept for later typed lists.
    if (!resolver_) resolver_ = std::make_unique<SymbolResolver>(api());
    struct Pending {
        QList<std::optional<qint64>> found;  // in typed order, so answers arriving out of order keep it
        int waiting = 0;
        std::optional<qint64> own;
    };
    // Shared by all the callbacks, which may run long after this method has returned; the last one
    // to be released frees it.
    auto pending = std::make_shared<Pending>();
    if (security_) pending->own = security_->id();
    // Words beyond the limit are left out without a message.
    const QStringList typed = args_.mid(0, MAX_TYPED);
    pending->found.resize(typed.size());
    pending->waiting = int(typed.size());
    // Called after every answer, but it goes on only when the last one is in: with three words,
    // waiting falls 3, 2, 1, 0 and the first two calls return at once.
    const auto finish = [this, gen, pending] {
        if (gen != scope_generation_ || pending->waiting > 0) return;
        QList<qint64> ids;
        if (pending->own) ids << *pending->own;
        for (const auto& s : pending->found)
            if (s) ids << *s;
        ids_arrived(ids);
    };
    // With no words no callback would ever fire, so the panel's own security, if there is one, is
    // passed on directly.
    if (typed.isEmpty()) return finish();
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const QString& word = typed[i];
        const qsizetype colon = word.indexOf(QLatin1Char(':'));
        const QString ticker = colon < 0 ? word : word.left(colon);
        // A word without a colon passes no exchange at all, which is different from an exchange
        // that is an empty string.
        const std::optional<QString> exchange = colon < 0 ? std::nullopt : std::optional<QString>(word.mid(colon + 1));
        resolver_->resolve(*this, ticker, exchange,
                           [pending, i, finish](const SecuritySummary& s) {
                               // The slot is chosen by the word's position, so the grid follows
                               // the typed order and not the order of arrival.
                               pending->found[i] = s.id();
                               --pending->waiting;
                               finish();
                           },
                           [pending, finish](const QString&) {
                               // A word that can't be resolved leaves its slot empty but is still
                               // counted down; otherwise one bad symbol would hold back the rest.
                               --pending->waiting;
                               finish();
                           });
    }
}

void CorrPanel::ids_arrived(QList<qint64> ids)
{
    // Drops repeats and keeps the first occurrence, so 7, 3, 7 becomes 7, 3. The order is
    // preserved because it becomes the order of rows and columns, and ids after the 24th distinct
    // one are ignored.
    QList<qint64> unique;
    std::set<qint64> seen;
    for (qint64 id : ids)
        if (seen.insert(id).second && unique.size() < MAX_NAMES) unique << id;
    ids_ = unique;
    if (ids_.isEmpty()) {
        // fetch does nothing without ids, so the old board has to be emptied here or it would stay
        // under the new scope's name.
        clear_board();
        show_status(EMPTY_SCOPE, true);
        return;
    }
    fetch();
}

void CorrPanel::clear_board()
{
    // Without an answer, export_content returns none and double-clicks are ignored.
    answer_.reset();
    matrix_->set_matrix({}, {}, {}, {});
    top_->set_rows({});
    bottom_->set_rows({});
    average_->set_rows({});
    top_box_->hide();
    bottom_box_->hide();
    average_box_->hide();
    fill_kv(*coverage_, {});
    chart_->clear_series();
    chart_block_->hide();
}

void CorrPanel::fetch()
{
    // A window or frequency change on an empty scope stops here and leaves the status text as it
    // is.
    if (ids_.isEmpty()) return;
    const int gen = ++scope_generation_;
    QStringList ids;
    for (qint64 id : ids_) ids << QString::number(id);
    QueryParams query{{QStringLiteral("ids"), ids.join(QLatin1Char(','))},
                      {QStringLiteral("window"), window_},
                      {QStringLiteral("frequency"), frequency_box_->currentText()}};
    // The rolling series comes with the matrix in one answer, so a cell click asks for both again.
    // pair_ survives window and frequency changes, and the chart then follows the new settings.
    if (pair_) query.push_back({QStringLiteral("pair"), QStringLiteral("%1,%2").arg(pair_->first).arg(pair_->second)});
    show_status(QStringLiteral("loading…"));
    api().get(*this, QStringLiteral("/v1/stats/correlation"), query,
              [this, gen](const Json& a) {
                  if (gen != scope_generation_) return;
                  CorrelationPayload p = read_correlation(a);
                  // An error can also arrive inside a successful answer. Only the status changes
                  // then, and the previous board stays in view.
                  if (!p.error.isEmpty()) return show_status(p.error, true);
                  render(std::move(p));
              },
              [this, gen](const ApiError& e) {
                  if (gen == scope_generation_) on_api_error(e);
              });
}

void CorrPanel::render(CorrelationPayload p)
{
    QStringList names;
    QList<qint64> ids;
    for (const CorrSecurity& s : p.securities) {
        // A security without a ticker is shown by its id, for example "#412", so its row and
        // column still have a heading.
        names << (s.ticker.isEmpty() ? QStringLiteral("#%1").arg(s.id ? QString::number(*s.id) : MISSING_TEXT) : s.ticker);
        // A missing id is stored as 0 rather than skipped, which keeps ids and names at the same
        // positions.
        ids << s.id.value_or(0);
    }
    matrix_->set_matrix(names, ids, p.matrix, p.overlap);

    struct Ranked {
        QString pair;
        double value;
        std::optional<qint64> obs;
    };
    std::vector<Ranked> pairs;
    // Walks only the part above the diagonal, so each pair is taken once and none with itself: 4
    // names give at most 6 pairs. Withheld coefficients are left out of the ranking.
    for (std::size_t i = 0; i < p.matrix.size(); ++i)
        for (std::size_t j = i + 1; j < p.matrix.size(); ++j)
            if (p.matrix[i][j])
                pairs.push_back({QStringLiteral("%1 / %2").arg(names[qsizetype(i)], names[qsizetype(j)]), *p.matrix[i][j],
                                 p.overlap[i][j]});
    // Highest first. The stable sort leaves equal coefficients in grid order, so the lists don't
    // shuffle between identical answers.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Ranked& a, const Ranked& b) { return a.value > b.value; });
    const auto pair_row = [](const Ranked& r) {
        return BoardRow{{QStringLiteral("pair"), r.pair},
                        {QStringLiteral("value"), r.value},
                        {QStringLiteral("obs"), r.obs ? QVariant(*r.obs) : QVariant()}};
    };
    BoardEntries top, bottom;
    const std::size_t shown = std::min<std::size_t>(RAIL_ROWS, pairs.size());
    for (std::size_t k = 0; k < shown; ++k) top.push_back(pair_row(pairs[k]));
    // Read from the end, so the lowest coefficient comes first. With 10 pairs the top takes
    // positions 0 to 5 and the bottom 9 down to 4; with fewer than 12 the two lists overlap.
    for (std::size_t k = 0; k < shown; ++k) bottom.push_back(pair_row(pairs[pairs.size() - 1 - k]));
    top_->set_rows(top);
    bottom_->set_rows(bottom);
    // With a single pair both lists would show the same row, so they appear from two pairs on.
    top_box_->setVisible(pairs.size() >= 2);
    bottom_box_->setVisible(pairs.size() >= 2);

    std::vector<std::pair<QString, double>> averages;
    // Names without an average get no row, and the block is hidden when none has one.
    for (qsizetype i = 0; i < p.securities.size(); ++i)
        if (p.securities[i].avg_correlation) averages.emplace_back(names[i], *p.securities[i].avg_correlation);
    std::stable_sort(averages.begin(), averages.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    BoardEntries avg_rows;
    for (const auto& [name, v] : averages) avg_rows.push_back(BoardRow{{QStringLiteral("name"), name}, {QStringLiteral("value"), v}});
    average_->set_rows(avg_rows);
    average_box_->setVisible(!averages.empty());

    const auto count = [](std::optional<qint64> v) { return QString::number(v.value_or(0)); };
    const auto or_dash = [](const QString& t) { return t.isEmpty() ? MISSING_TEXT : t; };
    fill_kv(*coverage_, {{QStringLiteral("Names"), count(p.coverage.with_data)},
                         {QStringLiteral("Pairs"), count(p.coverage.pairs_resolved)},
                         {QStringLiteral("Withheld"), count(p.coverage.pairs_below_min)},
                         {QStringLiteral("Window"), QStringLiteral("%1 → %2").arg(or_dash(p.from), or_dash(p.to))},
                         {QStringLiteral("Frequency"), or_dash(p.frequency)},
                         {QStringLiteral("Min obs"), p.min_obs ? QString::number(*p.min_obs) : MISSING_TEXT}});

    // The old series is removed first, so an answer without a usable pair leaves the chart hidden.
    chart_->clear_series();
    chart_block_->hide();
    if (p.pair && !p.pair->points.empty()) {
        std::vector<double> xs, ys;
        for (const CorrPairPoint& pt : p.pair->points) {
            const auto days = iso_date_days(pt.date);
            // A point needs both a readable date and a value. Skipping it before either push keeps
            // xs and ys the same length.
            if (!days || !pt.value) continue;
            xs.push_back(double(*days) * MultiLineChart::DAY);
            ys.push_back(*pt.value);
        }
        // If every point was skipped, an empty chart is not shown.
        if (!xs.empty()) {
            chart_->add_series(QStringLiteral("%1 / %2 — rolling %3").arg(p.pair->a, p.pair->b, p.pair->roll), xs, ys,
                               {.color = AMBER});
            chart_->autofit();
            chart_block_->show();
        }
    }

    QStringList pieces;
    // The first three pieces appear only when there is something to report, the last three always:
    // "3 thin · 2 currencies · 22 of 24 names · 228 pairs · 1Y daily". A nonzero value_or(0)
    // proves the count is present, so it can be dereferenced.
    if (p.coverage.pairs_below_min.value_or(0) != 0) pieces << QStringLiteral("%1 thin").arg(*p.coverage.pairs_below_min);
    if (p.coverage.currencies.size() > 1) pieces << QStringLiteral("%1 currencies").arg(p.coverage.currencies.size());
    if (p.coverage.unknown > 0) pieces << QStringLiteral("%1 unresolved").arg(p.coverage.unknown);
    pieces << QStringLiteral("%1 of %2 names").arg(count(p.coverage.with_data), count(p.coverage.requested));
    pieces << QStringLiteral("%1 pairs").arg(count(p.coverage.pairs_resolved));
    pieces << QStringLiteral("%1 %2").arg(p.window, p.frequency).trimmed();
    // Moved only now, because everything above still reads p.
    answer_ = std::move(p);
    show_status(pieces.join(SEP));
}

void CorrPanel::click_cell(int row, int column)
{
    const auto pair = matrix_->pair_at(row, column);
    if (!pair) return;
    // The pair is kept by ids and not by cell, so it still names the same securities if the grid
    // is rendered again.
    pair_ = pair;
    fetch();
}

void CorrPanel::double_click_cell(int row, int column)
{
    // The grid holds only display names, so the command texts come from the stored answer, whose
    // securities are in the same order as the rows.
    if (!answer_ || !matrix_->pair_at(row, column)) return;
    const auto& s = answer_->securities;
    if (row >= s.size() || column - 1 >= s.size()) return;
    // If either text is not a valid symbol, no command is emitted and the double-click has no
    // further effect.
    if (const auto command = hs_command(s[row].symbol, s[column - 1].symbol)) emit command_requested(*command);
}

std::optional<QString> CorrPanel::export_content() const
{
    if (!answer_) return std::nullopt;
    const QStringList& names = matrix_->names();
    QStringList headers{QStringLiteral("name")};
    headers << names;
    QList<QVariantList> rows;
    // Writes the full square, both halves and the diagonal, under a header of the same names.
    for (qsizetype i = 0; i < names.size(); ++i) {
        QVariantList row{names[i]};
        for (qsizetype j = 0; j < names.size(); ++j) {
            // j + 1 skips the name column of the view. Values go out with four decimals, two more
            // than on screen, and a missing one becomes an empty field rather than a dash.
            const auto v = matrix_->value(int(i), int(j + 1));
            row << (v ? QVariant(QString::number(*v, 'f', 4)) : QVariant(QString()));
        }
        rows << row;
    }
    return rows_to_csv(headers, rows);
}

}  // namespace functions::charting
