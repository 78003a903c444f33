/*
 * Runs a backtest from a form and shows the answer as a chart, a line of statistics and a table of
 * holdings. The mode box picks one of three stacked pages, and the run button collects the shared
 * fields and that page into a JSON body, posts it and renders what comes back. Typed symbols
 * become securities asynchronously through one shared resolver, so the body takes only what has
 * already been resolved. The timing and factor pages are built when first chosen, so their widget
 * pointers double as flags for whether the page exists. The last good result is kept for the CSV
 * export.
 */
#include "functions/tools/eqbt_panel.h"

#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/api_client.h"
#include "functions/tools/cix_payload.h"
#include "core/palette.h"
#include "widgets/export.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"
#include "widgets/status_placement.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::tools {
namespace {

// Column numbers of the holdings table; their order must match the headers in COLUMNS(), which
// headerData indexes with the same numbers.
enum Column { REBALANCE, SECURITY, WEIGHT, SIGNAL, COLUMN_COUNT };

const QString SEP = QStringLiteral(" · ");
const QStringList FALLBACK_CURRENCIES = {QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("NOK")};
const QStringList FALLBACK_METRICS = {QStringLiteral("pe_ttm"),   QStringLiteral("pb"),      QStringLiteral("ps_ttm"),
                                      QStringLiteral("ev_ebitda"), QStringLiteral("ev_ebit"), QStringLiteral("dividend_yield")};
// Each item of the legs list carries its leg in these roles: the security id, the weight as a
// double and the number of its adding. leg_dicts reads the first two back, so the item's text is
// for display only.
constexpr int LEG_ID_ROLE = Qt::UserRole;
constexpr int LEG_WEIGHT_ROLE = Qt::UserRole + 1;
constexpr int LEG_ORDER_ROLE = Qt::UserRole + 2;

// A line edit at least `width` wide and never narrower than its placeholder or text.
void fit_width(QLineEdit* edit, int width)
{
    // The longer string is picked by character count and then measured in pixels. A text 100
    // pixels wide gives 118; one 80 pixels wide gives 98 and falls back to a minimum of 110.
    const QString text = edit->placeholderText().size() > edit->text().size() ? edit->placeholderText() : edit->text();
    edit->setFixedWidth(std::max(width, edit->fontMetrics().horizontalAdvance(text) + 18));
}

QSpinBox* spin(int lo, int hi, int value, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    // The range has to come before the value: QSpinBox clamps to the range in force, and its
    // default of 0 to 99 would turn a start value of 200 into 99.
    box->setRange(lo, hi);
    box->setValue(value);
    box->setMinimumWidth(box->sizeHint().width());
    return box;
}

QPushButton* tool_button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setMinimumWidth(b->sizeHint().width());
    return b;
}

QComboBox* combo(const QStringList& items, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->addItems(items);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

// Text split at its first ":" into ticker and exchange (none when nothing follows).
std::pair<QString, std::optional<QString>> split_symbol(const QString& text)
{
    // "EQNR:OL" gives EQNR and OL, while "EQNR" and "EQNR:" both give EQNR with no exchange.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0) return {text, std::nullopt};
    const QString exchange = text.mid(colon + 1);
    return {text.left(colon), exchange.isEmpty() ? std::nullopt : std::optional<QString>(exchange)};
}

bool iso_shaped(const QString& text)
{
    // The length is tested first, which keeps at(4) and at(7) inside the text. Only the length and
    // the two dashes count, as in 2024-01-31.
    return text.size() == 10 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-');
}

QString or_dash(const QString& text) { return text.isEmpty() ? MISSING_TEXT : text; }

// The points of one served series over the dates, in epoch seconds.
std::pair<std::vector<double>, std::vector<double>> points_of(const QList<QString>& dates, const QList<QString>& values)
{
    std::vector<double> xs, ys;
    // A date and its value share an index. A pair is dropped when either half does not read, so
    // the two result vectors stay equally long.
    const qsizetype n = std::min(dates.size(), values.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto x = iso_to_epoch(dates.at(i));
        const auto y = to_float(values.at(i));
        if (!x || !y) continue;
        xs.push_back(*x);
        ys.push_back(*y);
    }
    return {xs, ys};
}

// The benchmark's colour: the first series colour that stands apart from the strategy's white
// (in the default palette the first, the accent, is nearly white itself).
QString benchmark_colour()
{
    const QColor white(WHITE);
    for (const QString& c : SERIES_COLORS) {
        const QColor q(c);
        // The distance is the sum of the three channel differences: a colour off by 30 in each
        // channel scores 90 and is passed over, one off by 31 in each scores 93 and is taken.
        const int d = std::abs(q.red() - white.red()) + std::abs(q.green() - white.green()) + std::abs(q.blue() - white.blue());
        if (d > 90) return c;
    }
    return SERIES_COLORS.isEmpty() ? QString() : SERIES_COLORS.front();
}

}  // namespace

ResolvedEdit::ResolvedEdit(ApiClient& api, SymbolResolver& resolver, const QString& placeholder, QWidget* parent)
    : QWidget(parent), api_(api), resolver_(resolver)
{
    edit_ = new QLineEdit(this);
    edit_->setPlaceholderText(placeholder);
    fit_width(edit_, 110);
    label_ = new QLabel(this);
    label_->setMinimumWidth(150);  // room for a name or the resolver's message
    set_tone(label_, TONE_CAPTION);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(edit_);
    row->addWidget(label_, 1);
    // editingFinished fires on Return and on loss of focus, not on each keystroke, so half-typed
    // symbols are not looked up while the user is still typing.
    connect(edit_, &QLineEdit::editingFinished, this, &ResolvedEdit::resolve);
}

// Uses only api_ and the edit's own requester. The panel's resolver_ is a member of the panel and
// is already gone when Qt deletes the child widgets, so it must not be used here.
ResolvedEdit::~ResolvedEdit() { api_.unregister(own_.panel_id()); }

void ResolvedEdit::resolve()
{
    const QString text = edit_->text().trimmed().toUpper();
    // The old security goes before the lookup starts, so a run pressed meanwhile cannot use it:
    // the timing and factor modes then refuse the run, and a benchmark is left out of the request.
    resolved_.reset();
    own_.bump();  // an answer for text typed before is dropped
    if (text.isEmpty()) {
        label_->clear();
        return;
    }
    label_->setText(QStringLiteral("resolving…"));
    set_tone(label_, TONE_CAPTION);
    const auto [ticker, exchange] = split_symbol(text);
    resolver_.resolve(
        own_, ticker, exchange,
        [this](const SecuritySummary& s) {
            resolved_ = s;
            label_->setText(s.name());
            set_tone(label_, TONE_CAPTION);
        },
        [this](const QString& message) {
            resolved_.reset();
            label_->setText(message);
            set_tone(label_, TONE_DOWN);
        });
}

const QStringList& HoldingsModel::COLUMNS()
{
    static const QStringList columns = {QStringLiteral("Rebalance"), QStringLiteral("Security id"), QStringLiteral("Weight"),
                                        QStringLiteral("Signal")};
    return columns;
}

// Flattens the rebalances to one row per position, each repeating its date: two rebalances of
// three positions give six rows, and a rebalance without positions gives none. The reset pair
// tells attached views to drop their indexes.
void HoldingsModel::set_holdings(const QList<BacktestRebalance>& holdings)
{
    beginResetModel();
    rows_.clear();
    for (const BacktestRebalance& r : holdings)
        for (const BacktestPosition& p : r.positions) rows_.push_back({r.date, p});
    endResetModel();
}

int HoldingsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int HoldingsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QVariant HoldingsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const Row& r = rows_.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case REBALANCE: return r.date;
        case SECURITY: return r.position.security_id ? QString::number(*r.position.security_id) : MISSING_TEXT;
        case WEIGHT: return r.position.weight ? fmt_pct(*r.position.weight, 1) : MISSING_TEXT;
        case SIGNAL: return fmt_signal(r.position.signal_value);
        default: return {};
        }
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(index.column() == REBALANCE ? Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter)
                                                               : Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

QVariant HoldingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT || role != Qt::DisplayRole) return {};
    return COLUMNS().at(section);
}

// Builds the form from top to bottom, then fills the choices and connects the mode box near the
// end, so setting up the widgets triggers no page change. resolver_ must exist before benchmark_,
// which keeps a reference to it.
EqbtPanel::EqbtPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent), resolver_(api)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QStringLiteral("EQBT — Backtest"));
    title->setMinimumWidth(title->sizeHint().width());

    // First row: what is simulated and over which days.
    // Every widget is made in the widget it stays in: one that joins another after it was
    // styled is styled again with everything inside it.
    mode_ = combo({QStringLiteral("basket"), QStringLiteral("timing"), QStringLiteral("factor")}, this);
    mode_->setObjectName(QStringLiteral("eqbtMode"));
    from_ = new QLineEdit(this);
    from_->setObjectName(QStringLiteral("from_field"));
    from_->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    fit_width(from_, 90);
    to_ = new QLineEdit(this);
    to_->setObjectName(QStringLiteral("to_field"));
    to_->setPlaceholderText(QStringLiteral("latest"));
    fit_width(to_, 90);
    currency_ = combo({}, this);
    currency_->setObjectName(QStringLiteral("currency_box"));
    toolbar->addWidget(mode_);
    toolbar->addWidget(toolbar_caption(QStringLiteral("from")));
    toolbar->addWidget(from_);
    toolbar->addWidget(toolbar_caption(QStringLiteral("to")));
    toolbar->addWidget(to_);
    toolbar->addWidget(toolbar_caption(QStringLiteral("ccy")));
    toolbar->addWidget(currency_);
    status_ = end_toolbar(outer, toolbar);
    keep_status_whole(this, outer, toolbar, status_);

    // Second row: trading, the run and the benchmark; so a half-width dock holds the form.
    rebalance_ = combo({QStringLiteral("monthly"), QStringLiteral("quarterly"), QStringLiteral("yearly"), QStringLiteral("none")}, this);
    rebalance_->setObjectName(QStringLiteral("rebalance_box"));
    cost_ = new QLineEdit(QStringLiteral("0"), this);
    cost_->setObjectName(QStringLiteral("eqbtCost"));
    cost_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,6}(\\.\\d{0,2})?$")), cost_));
    fit_width(cost_, 50);
    run_ = tool_button(QStringLiteral("run \u25b6"), this);
    run_->setObjectName(QStringLiteral("eqbtRun"));
    benchmark_ = new ResolvedEdit(api, resolver_, QStringLiteral("GSPC:INDX"), this);
    benchmark_->setObjectName(QStringLiteral("benchmark_edit"));
    auto* trading = new QHBoxLayout;
    trading->setSpacing(6);
    trading->addWidget(toolbar_caption(QStringLiteral("rebalance")));
    trading->addWidget(rebalance_);
    trading->addWidget(toolbar_caption(QStringLiteral("cost bps")));
    trading->addWidget(cost_);
    trading->addWidget(run_);
    trading->addSpacing(12);
    trading->addWidget(toolbar_caption(QStringLiteral("benchmark")));
    trading->addWidget(benchmark_, 1);
    outer->addLayout(trading);

    // Third row: the mode's own settings. The basket's page is made now; the others when
    // their mode is first chosen.
    pages_ = new QStackedWidget(this);
    outer->addWidget(pages_);
    // The page order must match the item order of mode_, basket 0, timing 1 and factor 2, because
    // the mode's index selects the page directly. Two blank widgets hold places 1 and 2 until the
    // real pages replace them.
    build_basket_page();
    pages_->addWidget(new QWidget(pages_));
    pages_->addWidget(new QWidget(pages_));

    chart_ = new MultiLineChart({.date_axis = true}, this);
    chart_->setObjectName(QStringLiteral("chart"));
    outer->addWidget(chart_, 2);
    stats_ = new QLabel(this);
    stats_->setObjectName(QStringLiteral("eqbtStats"));
    set_tone(stats_, TONE_CAPTION);
    outer->addWidget(stats_);
    holdings_model_ = new HoldingsModel(this);
    holdings_model_->setObjectName(QStringLiteral("holdings_model"));
    holdings_view_ = new BoardView(this);
    holdings_view_->setObjectName(QStringLiteral("eqbtHoldings"));
    holdings_view_->setModel(holdings_model_);
    holdings_view_->setProperty(NO_HUG, true);
    holdings_view_->setAlternatingRowColors(true);
    holdings_view_->verticalHeader()->hide();
    set_row_height(holdings_view_);
    holdings_view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    holdings_view_->setMaximumHeight(140);
    holdings_view_->hide();
    install_table_export(holdings_view_, this);
    outer->addWidget(holdings_view_, 1);

    // metric_ is not made yet at this point, so this call fills only the currencies;
    // build_factor_page calls it again for the metrics.
    refill_choices();
    connect(&api, &ApiClient::meta_changed, this, [this] { refill_choices(); });
    connect(mode_, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The page is built before it is shown, and only once, since timing_ and index_ are set
        // from then on. build_body relies on this when it uses them without a null test.
        if (i == 1 && !timing_) build_timing_page();
        if (i == 2 && !index_) build_factor_page();
        pages_->setCurrentIndex(i);
        emit title_changed(display_title());
    });
    connect(run_, &QPushButton::clicked, this, [this] { run_backtest(); });
}

// Replaces the placeholder at `index` of the page stack by `page`.
void EqbtPanel::place_page(int index, QWidget* page)
{
    QWidget* placeholder = pages_->widget(index);
    // Inserting first and removing after keeps the later pages at their indexes: placing at 1
    // makes basket, new, blank, blank, and taking out the old blank leaves the factor place at 2.
    // removeWidget does not delete the widget, hence the deleteLater.
    pages_->insertWidget(index, page);
    pages_->removeWidget(placeholder);
    placeholder->deleteLater();
}

void EqbtPanel::build_basket_page()
{
    auto* basket = new QWidget(pages_);
    auto* b = new QHBoxLayout(basket);
    b->setContentsMargins(0, 0, 0, 0);
    leg_symbol_ = new QLineEdit(basket);
    leg_symbol_->setObjectName(QStringLiteral("eqbtLegSymbol"));
    leg_symbol_->setPlaceholderText(QStringLiteral("add leg: EQNR:OL"));
    fit_width(leg_symbol_, 110);
    leg_weight_ = new QLineEdit(QStringLiteral("1"), basket);
    leg_weight_->setObjectName(QStringLiteral("leg_weight_field"));
    // No sign can be typed, but 0 and an empty text pass, so add_leg tests the weight again.
    leg_weight_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,9}(\\.\\d{0,6})?$")), leg_weight_));
    fit_width(leg_weight_, 50);
    auto* add = tool_button(QStringLiteral("+ leg"), basket);
    auto* remove = tool_button(QStringLiteral("\u2212 leg"), basket);
    legs_ = new QListWidget(basket);
    legs_->setObjectName(QStringLiteral("eqbtLegs"));
    legs_->setFlow(QListView::LeftToRight);
    legs_->setWrapping(true);
    legs_->setMaximumHeight(48);
    b->addWidget(leg_symbol_);
    b->addWidget(toolbar_caption(QStringLiteral("w")));
    b->addWidget(leg_weight_);
    b->addWidget(add);
    b->addWidget(remove);
    b->addWidget(legs_, 1);
    pages_->addWidget(basket);
    connect(add, &QPushButton::clicked, this, [this] { add_leg(); });
    connect(leg_symbol_, &QLineEdit::returnPressed, this, [this] { add_leg(); });
    connect(remove, &QPushButton::clicked, this, [this] { remove_leg(); });
}

void EqbtPanel::build_timing_page()
{
    auto* timing = new QWidget(pages_);
    auto* t = new QHBoxLayout(timing);
    t->setContentsMargins(0, 0, 0, 0);
    timing_ = new ResolvedEdit(api(), resolver_, QStringLiteral("EQNR:OL"), timing);
    timing_->setObjectName(QStringLiteral("timing_edit"));
    rule_ = combo({QStringLiteral("sma_cross"), QStringLiteral("momentum")}, timing);
    rule_->setObjectName(QStringLiteral("rule_box"));
    fast_ = spin(2, 400, 50, timing);
    fast_->setObjectName(QStringLiteral("fast_box"));
    slow_ = spin(3, 400, 200, timing);
    slow_->setObjectName(QStringLiteral("slow_box"));
    lookback_ = spin(20, 400, 252, timing);
    lookback_->setObjectName(QStringLiteral("lookback_box"));
    skip_ = spin(0, 60, 21, timing);
    skip_->setObjectName(QStringLiteral("skip_box"));
    t->addWidget(timing_);
    t->addWidget(rule_);
    // Adds a caption and its box to the row and records both in the group, so rule_switched can
    // hide a parameter together with its label.
    auto add_pair = [t](const QString& caption, QSpinBox* box, QList<QWidget*>& group) {
        QLabel* label = toolbar_caption(caption);
        t->addWidget(label);
        t->addWidget(box);
        group << label << box;
    };
    add_pair(QStringLiteral("fast"), fast_, sma_widgets_);
    add_pair(QStringLiteral("slow"), slow_, sma_widgets_);
    add_pair(QStringLiteral("lookback d"), lookback_, momentum_widgets_);
    add_pair(QStringLiteral("skip d"), skip_, momentum_widgets_);
    t->addStretch(1);
    place_page(1, timing);
    // Called once by hand, since the connection below reports only later changes: sma_cross is
    // chosen first, so the lookback and skip boxes start hidden.
    rule_switched();
    connect(rule_, &QComboBox::currentIndexChanged, this, [this] { rule_switched(); });
}

void EqbtPanel::build_factor_page()
{
    auto* factor = new QWidget(pages_);
    auto* f = new QHBoxLayout(factor);
    f->setContentsMargins(0, 0, 0, 0);
    index_ = new ResolvedEdit(api(), resolver_, QStringLiteral("GSPC:INDX"), factor);
    index_->setObjectName(QStringLiteral("index_edit"));
    metric_ = combo({}, factor);
    metric_->setObjectName(QStringLiteral("metric_box"));
    select_ = combo({QStringLiteral("bottom"), QStringLiteral("top")}, factor);
    select_->setObjectName(QStringLiteral("select_box"));
    count_ = spin(1, 50, 20, factor);
    count_->setObjectName(QStringLiteral("count_box"));
    lag_ = spin(0, 365, 90, factor);
    lag_->setObjectName(QStringLiteral("lag_box"));
    f->addWidget(toolbar_caption(QStringLiteral("index")));
    f->addWidget(index_);
    f->addWidget(metric_);
    f->addWidget(select_);
    f->addWidget(toolbar_caption(QStringLiteral("count")));
    f->addWidget(count_);
    f->addWidget(toolbar_caption(QStringLiteral("lag d")));
    f->addWidget(lag_);
    f->addStretch(1);
    place_page(2, factor);
    refill_choices();
}

EqbtPanel::~EqbtPanel() { api().unregister(leg_requester_.panel_id()); }

QLabel* EqbtPanel::status_label() const { return status_; }

QString EqbtPanel::display_title() const { return MNEMONIC() + QLatin1Char(' ') + mode_->currentText(); }

// Rebuilds the currency and metric lists from the server's meta, or from the fallbacks where it is
// absent or names none. It runs again on each meta change, so it has to carry the user's choice
// over.
void EqbtPanel::refill_choices()
{
    const Json* meta = api().meta();
    QStringList currencies, metrics;
    if (meta) {
        for (const Json& c : wire::list(*meta, "fx_currencies"))
            if (const auto code = wire::text(c); code && !code->isEmpty()) currencies << *code;
        for (const Json& m : wire::list(*meta, "metric_history_keys"))
            if (const auto key = wire::text(m); key && !key->isEmpty()) metrics << *key;
    }
    if (currencies.isEmpty()) currencies = FALLBACK_CURRENCIES;
    if (metrics.isEmpty()) metrics = FALLBACK_METRICS;
    {
        const QSignalBlocker block(currency_);
        const QString current = currency_->currentText().isEmpty() ? QStringLiteral("USD") : currency_->currentText();
        // A chosen currency the new list lacks is appended rather than lost: with SEK chosen and
        // USD and EUR served, the box holds USD, EUR, SEK and stays on SEK.
        if (!currencies.contains(current)) currencies << current;
        currency_->clear();
        currency_->addItems(currencies);
        currency_->setCurrentText(current);
    }
    if (metric_) {
        const QSignalBlocker block(metric_);
        const QString current = metric_->currentText();
        metric_->clear();
        metric_->addItems(metrics);
        // Unlike the currency, a metric no longer offered is not kept: indexOf gives -1, which max
        // turns into 0, the first entry.
        metric_->setCurrentIndex(std::max(0, int(metrics.indexOf(current))));
    }
}

void EqbtPanel::rule_switched()
{
    // One group shows at a time: a rule other than sma_cross brings up the momentum boxes. Hidden
    // boxes keep their values.
    const bool sma = rule_->currentText() == QLatin1String("sma_cross");
    for (QWidget* w : sma_widgets_) w->setVisible(sma);
    for (QWidget* w : momentum_widgets_) w->setVisible(!sma);
}

void EqbtPanel::add_leg()
{
    const QString symbol = leg_symbol_->text().trimmed().toUpper();
    const std::optional<double> weight = to_float(leg_weight_->text().trimmed());
    // Written as not greater than zero so that a NaN weight is refused too, which a test for <= 0
    // would let through.
    if (symbol.isEmpty() || !weight || !(*weight > 0)) {
        show_status(QStringLiteral("leg needs a symbol and a weight > 0"), true);
        return;
    }
    if (legs_->count() >= MAX_LEGS) {
        show_status(QStringLiteral("basket capped at 30 legs"), true);
        return;
    }
    leg_symbol_->clear();
    const auto [ticker, exchange] = split_symbol(symbol);
    const double w = *weight;
    // The number is taken when the leg is added, not when its answer comes, and the callback holds
    // it by value. A failed lookup just leaves a gap in the numbering.
    const qint64 order = ++legs_added_;
    resolver_.resolve(
        leg_requester_, ticker, exchange,
        [this, w, order](const SecuritySummary& s) {
            // Several lookups can be pending at once, so the cap is tested again: one leg short of
            // it, two adds both pass the first test, the first answer fills the basket and the
            // second is dropped here. A security without an id is dropped too, as the request
            // needs one.
            if (!s.id() || legs_->count() >= MAX_LEGS) return;
            // The text shows at most six significant digits while the role below keeps the full
            // weight: 12.345678 shows as 12.3457 and is sent as 12.345678.
            auto* item = new QListWidgetItem(QStringLiteral("%1 \u00d7 %2").arg(s.symbol(), weight_shown(w)));
            item->setData(LEG_ID_ROLE, QVariant::fromValue(qint64(*s.id())));
            item->setData(LEG_WEIGHT_ROLE, w);
            item->setData(LEG_ORDER_ROLE, QVariant::fromValue(order));
            // Resolutions may come back out of order: the legs keep the order they were added in.
            int at = legs_->count();
            while (at > 0 && legs_->item(at - 1)->data(LEG_ORDER_ROLE).toLongLong() > order) --at;
            // With legs 1 and 3 in the list and leg 2 arriving, the position starts at 2, steps
            // past leg 3 to 1 and stops at leg 1, so leg 2 lands between them.
            legs_->insertItem(at, item);
        },
        [this](const QString& message) { show_status(message, true); });
}

void EqbtPanel::remove_leg()
{
    // Deleting a QListWidgetItem also takes it out of its list; with no current item nothing
    // happens.
    if (QListWidgetItem* item = legs_->currentItem()) delete item;
}

Json EqbtPanel::leg_dicts() const
{
    Json legs = Json::array();
    for (int i = 0; i < legs_->count(); ++i) {
        const QListWidgetItem* item = legs_->item(i);
        Json leg = Json::object();
        leg["security_id"] = item->data(LEG_ID_ROLE).toLongLong();
        leg["weight"] = item->data(LEG_WEIGHT_ROLE).toDouble();
        legs.push_back(std::move(leg));
    }
    return legs;
}

// Collects the form into the request, or shows on the status line why it cannot run and returns
// nothing. Dates and benchmark are left out when unusable, while an empty basket or an unresolved
// main symbol stops the run.
std::optional<Json> EqbtPanel::build_body()
{
    const QString mode = mode_->currentText();
    Json b = Json::object();
    b["mode"] = mode.toStdString();
    b["base_currency"] = currency_->currentText().toStdString();
    b["rebalance"] = rebalance_->currentText().toStdString();
    // Text that does not read as a number counts as a cost of 0.
    b["cost_bps"] = to_float(cost_->text().trimmed()).value_or(0.0);
    if (const QString from = from_->text().trimmed(); iso_shaped(from)) b["from"] = from.toStdString();
    if (const QString to = to_->text().trimmed(); iso_shaped(to)) b["to"] = to.toStdString();
    if (const auto& bench = benchmark_->resolved(); bench && bench->id()) b["benchmark_security_id"] = *bench->id();
    if (mode == QLatin1String("basket")) {
        if (legs_->count() == 0) {
            show_status(QStringLiteral("add at least one leg"), true);
            return std::nullopt;
        }
        b["basket"] = {{"legs", leg_dicts()}};
    } else if (mode == QLatin1String("timing")) {
        const auto& s = timing_->resolved();
        if (!s || !s->id()) {
            show_status(QStringLiteral("timing needs a resolved symbol"), true);
            return std::nullopt;
        }
        // The parameters of both rules go along whichever rule is chosen; the rule field tells
        // which one is meant.
        b["timing"] = {{"security_id", *s->id()},          {"rule", rule_->currentText().toStdString()},
                       {"fast", fast_->value()},           {"slow", slow_->value()},
                       {"lookback_days", lookback_->value()}, {"skip_days", skip_->value()}};
    } else {
        const auto& s = index_->resolved();
        if (!s || !s->id()) {
            show_status(QStringLiteral("factor needs a resolved index"), true);
            return std::nullopt;
        }
        b["factor"] = {{"index_security_id", *s->id()},
                       {"metric", metric_->currentText().toStdString()},
                       {"select", select_->currentText().toStdString()},
                       {"count", count_->value()},
                       {"lag_days", lag_->value()}};
    }
    return b;
}

void EqbtPanel::run_backtest()
{
    const std::optional<Json> body = build_body();
    // The form is checked before reload, so a refused form does not discard the answer of a run
    // still under way.
    if (!body) return;
    reload();  // a newer generation: the answer of an earlier run is dropped
    show_status(QStringLiteral("running…"));
    api().post(*this, QStringLiteral("/v1/backtest"), *body, [this](const Json& a) { render_result(a); },
               [this](const ApiError& e) { on_api_error(e); });
}

void EqbtPanel::render_result(const Json& answer)
{
    BacktestResult r = read_backtest(answer);
    auto [xs, ys] = points_of(r.dates, r.equity);
    // The equity is checked before anything on screen is touched, so an answer without a usable
    // series leaves the earlier chart, table and export result as they were.
    if (xs.empty()) {
        show_status(QStringLiteral("malformed backtest answer: no equity series"), true);
        return;
    }
    chart_->clear_series();
    chart_->add_series(QStringLiteral("strategy"), xs, ys, {.color = WHITE});
    if (!r.benchmark.isEmpty()) {
        // The benchmark gets x values of its own, as a date without a value in one series may have
        // one in the other.
        auto [bx, by] = points_of(r.dates, r.benchmark);
        if (!bx.empty())
            chart_->add_series(QStringLiteral("benchmark"), bx, by,
                               {.dashed = true, .color = benchmark_colour()});
    }
    chart_->autofit();

    stats_->setText(QStringList{QStringLiteral("total ") + fmt_signed_pct(r.total_return, 1),
                                QStringLiteral("CAGR ") + fmt_signed_pct(r.cagr, 1), QStringLiteral("vol ") + fmt_pct(r.vol, 1),
                                QStringLiteral("Sharpe ") + fmt_fixed(r.sharpe, 2),
                                QStringLiteral("maxDD ") + fmt_pct(r.max_drawdown, 1),
                                QStringLiteral("rebalances ") + or_dash(r.rebalances),
                                QStringLiteral("avg turnover ") + fmt_pct(r.avg_turnover, 1)}
                        .join(SEP));
    holdings_model_->set_holdings(r.holdings);
    holdings_view_->setVisible(!r.holdings.isEmpty());

    QStringList parts{or_dash(r.from_effective) + QStringLiteral(" \u2192 ") + or_dash(r.to_effective),
                      or_dash(r.currency) + QLatin1Char(' ') + or_dash(r.basis), QStringLiteral("signal ") + or_dash(r.signal_delay)};
    if (!r.survivorship.isEmpty()) parts << r.survivorship;
    if (r.lag_days)
        parts << QStringLiteral("%1 lag %2d (%3)").arg(or_dash(r.metric)).arg(*r.lag_days).arg(or_dash(r.stepping));
    // A universe of zero is left out just like a missing one. With 480 of 500 priced the part
    // reads "universe 480/500 priced".
    if (r.universe && *r.universe != 0) parts << QStringLiteral("universe %1/%2 priced").arg(r.with_prices).arg(*r.universe);
    // r is moved from here, so everything that reads it has to come before; the status line below
    // uses only parts.
    result_ = std::move(r);
    show_status(parts.join(SEP));
}

std::optional<QString> EqbtPanel::export_content() const
{
    if (!result_ || result_->dates.isEmpty()) return std::nullopt;
    // The values as the server sent them; an empty cell where one is missing.
    const bool bench = !result_->benchmark.isEmpty();
    QStringList headers{QStringLiteral("date"), QStringLiteral("equity")};
    if (bench) headers << QStringLiteral("benchmark");
    // The bounds test covers a list shorter than the dates, so each row has the same number of
    // cells. A value the chart had to skip as unreadable still goes out here as its text.
    auto cell = [](const QList<QString>& values, qsizetype i) {
        return i < values.size() && !values.at(i).isEmpty() ? QVariant(values.at(i)) : QVariant();
    };
    QList<QVariantList> rows;
    for (qsizetype i = 0; i < result_->dates.size(); ++i) {
        QVariantList row{result_->dates.at(i), cell(result_->equity, i)};
        if (bench) row << cell(result_->benchmark, i);
        rows.push_back(std::move(row));
    }
    return rows_to_csv(headers, rows);
}

}  // namespace functions::tools
