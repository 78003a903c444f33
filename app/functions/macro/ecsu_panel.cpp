/*
 * Plots a composite surprise line for each ticked country and lists the releases of one of them in
 * a table below. Each code is fetched on its own and its answer cached; an arrival redraws the
 * chart, and the table too if it shows that code. The ticked codes drive the list, the releases
 * box and the chart, so a change to them must be followed by a resync of the box. The range choice
 * works on cached data alone: it moves the chart's window and refilters the table without a
 * request.
 */
#include "functions/macro/ecsu_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "core/wire.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"
#include "widgets/plot/view_box.h"
#include "widgets/table_view.h"

namespace functions::macro {
namespace {

const QString SEP = QStringLiteral(" · ");
// Rows show a label such as "EU (euro area)", so the code itself is kept in this role.
constexpr int CODE_ROLE = Qt::UserRole;
// Seconds in a day: the chart's date axis counts in seconds while the ranges are given in days.
constexpr double DAY = 86400.0;
const QStringList HEADERS = {QStringLiteral("Time"), QStringLiteral("Event"),  QStringLiteral("Period"),
                             QStringLiteral("Actual"), QStringLiteral("Fcst"), QStringLiteral("Std srp")};
// Both indices follow the order of HEADERS, as do the row texts built in set_releases; a new or
// moved column must be changed in all of these.
constexpr int EVENT_COLUMN = 1;
constexpr int SCORE_COLUMN = 5;

const QString HINT = QStringLiteral(
    "the composite is an in-house approximation (the payload says so too) · "
    "z = (actual − forecast) / σ of the series' prior surprises, ≥8 prints else — · "
    "composite = 180-day decay-weighted mean (90-day half-life), ≥5 releases per day · "
    "GB rides feed code UK, the euro area EU.");

QString or_dash(const QString& text) { return text.isEmpty() ? MISSING_TEXT : text; }

}  // namespace

// Replaces all rows in one model reset. The input is walked backwards, so a list that runs oldest
// first is shown newest first.
void EcsuReleasesModel::set_releases(const QList<EcsuRelease>& releases)
{
    beginResetModel();
    rows_.clear();
    for (auto it = releases.crbegin(); it != releases.crend(); ++it) {
        Row row;
        // The first 16 characters run to the minute: "2024-05-03T12:30:00" becomes "2024-05-03
        // 12:30". The text is cut, not parsed, so no time zone is converted.
        QString time = it->ts.left(16);
        time.replace(QLatin1Char('T'), QLatin1Char(' '));
        QString event = or_dash(it->event);
        if (!it->comparison.isEmpty()) event += QStringLiteral(" (%1)").arg(it->comparison);
        const QString score = it->std_surprise ? fmt_signed(*it->std_surprise, 2) + QStringLiteral("σ") : MISSING_TEXT;
        row.texts = {time, event, or_dash(it->period), or_dash(it->actual), or_dash(it->forecast), score};
        // The number is kept beside its formatted text so that data() can pick the colour by sign
        // without reading the text back.
        row.score = it->std_surprise;
        // Only a row without a score explains itself; a missing count of prior prints is shown as
        // 0.
        if (!it->std_surprise)
            row.tooltip = QStringLiteral("%1 prior obs < %2 — σ not yet meaningful").arg(it->n_obs.value_or(0)).arg(MIN_PRIOR);
        rows_ << row;
    }
    endResetModel();
}

// The table is flat, so a valid parent, which is a cell, has no rows or columns of its own.
int EcsuReleasesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int EcsuReleasesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(HEADERS.size()); }

QVariant EcsuReleasesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < HEADERS.size())
        return HEADERS.at(section);
    return {};
}

QVariant EcsuReleasesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= HEADERS.size()) return {};
    const Row& row = rows_.at(index.row());
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole: return row.texts.at(c);
    case Qt::TextAlignmentRole:
        // Columns 3 to 5, the actual, the forecast and the score, are aligned right like numbers;
        // the first three read as text.
        return c >= 3 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (c != SCORE_COLUMN) return QColor(WHITE);
        if (!row.score) return QColor(AMBER_DIM);
        // A surprise of exactly zero takes the green side.
        return QColor(*row.score >= 0 ? UP_GREEN : DOWN_RED);
    case Qt::ToolTipRole:
        if (c == SCORE_COLUMN && !row.tooltip.isEmpty()) return row.tooltip;
        return {};
    default: return {};
    }
}

// Pairs of code and label: the code is what requests, ticks and the cache use, the label is only
// shown. The static list is built once, so the returned reference stays good.
const QList<QPair<QString, QString>>& EcsuPanel::COUNTRIES()
{
    static const QList<QPair<QString, QString>> list = {
        {QStringLiteral("US"), QStringLiteral("US")}, {QStringLiteral("EU"), QStringLiteral("EU (euro area)")},
        {QStringLiteral("UK"), QStringLiteral("UK")}, {QStringLiteral("JP"), QStringLiteral("JP")},
        {QStringLiteral("DE"), QStringLiteral("DE")}, {QStringLiteral("FR"), QStringLiteral("FR")},
        {QStringLiteral("IT"), QStringLiteral("IT")}, {QStringLiteral("ES"), QStringLiteral("ES")},
        {QStringLiteral("CA"), QStringLiteral("CA")}, {QStringLiteral("AU"), QStringLiteral("AU")},
        {QStringLiteral("SE"), QStringLiteral("SE")}, {QStringLiteral("NO"), QStringLiteral("NO")},
        {QStringLiteral("CN"), QStringLiteral("CN")}};
    return list;
}

// Spans in days, rounded up so that a leap day fits: 366 for one year, and 365 + 366 = 731 for
// two.
const QList<QPair<QString, int>>& EcsuPanel::RANGES()
{
    static const QList<QPair<QString, int>> list = {
        {QStringLiteral("6M"), 183}, {QStringLiteral("1Y"), 366}, {QStringLiteral("2Y"), 731}};
    return list;
}

EcsuPanel::EcsuPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    checked_ = {QStringLiteral("US"), QStringLiteral("EU"), QStringLiteral("UK")};
    auto [outer, toolbar, title] = begin_toolbar(this, QStringLiteral("ECSU — Economic Surprises"));
    title->setMinimumWidth(title->sizeHint().width());
    range_box_ = new QComboBox(this);
    range_box_->setObjectName(QStringLiteral("range_box"));
    // The entries are looked up again by their label in range_days(), so the text of an entry is
    // also its key.
    for (const auto& [label, days] : RANGES()) range_box_->addItem(label);
    range_box_->setCurrentText(range_);
    toolbar->addWidget(toolbar_caption(QStringLiteral("range")));
    toolbar->addWidget(range_box_);

    // Built from the panel down: every widget is made in the widget it stays in, so it is
    // styled once, where it lives.
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    outer->addWidget(splitter, 3);
    list_ = new QListWidget(splitter);
    list_->setObjectName(QStringLiteral("country_list"));
    list_->setMinimumWidth(90);
    MultiLineOptions options;
    options.date_axis = true;
    options.windowed = true;
    chart_ = new MultiLineChart(options, splitter);
    chart_->setObjectName(QStringLiteral("chart"));
    chart_->setMinimumWidth(200);
    chart_->setMinimumHeight(160);
    QPen zero{QColor(AMBER_DIM)};
    zero.setStyle(Qt::DashLine);
    // A cosmetic pen keeps its width in pixels however far the chart is zoomed.
    zero.setCosmetic(true);
    chart_->view_box()->add_infinite_line(Qt::Horizontal, 0.0, zero, true);
    splitter->addWidget(list_);
    splitter->addWidget(chart_);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 4);
    splitter->setSizes({1000, 4000});
    splitter->setChildrenCollapsible(false);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(toolbar_caption(QStringLiteral("releases")));
    releases_box_ = new QComboBox(this);
    releases_box_->setObjectName(QStringLiteral("releases_box"));
    releases_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(releases_box_);
    row->addStretch(1);
    outer->addLayout(row);

    model_ = new EcsuReleasesModel(this);
    model_->setObjectName(QStringLiteral("releases"));
    table_ = make_table_view(model_, {.size_mode = QStringLiteral("stretch"), .export_panel = this, .parent = this});
    table_->setObjectName(QStringLiteral("releases_view"));
    table_->setAlternatingRowColors(true);
    // The call for all sections has to come first, as it would otherwise overwrite the stretch set
    // for the event column.
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(EVENT_COLUMN, QHeaderView::Stretch);
    table_->horizontalHeader()->setMinimumSectionSize(40);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(table_, 2);

    auto* hint = new QLabel(HINT, this);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setWordWrap(true);
    set_tone(hint, TONE_CAPTION);
    outer->addWidget(hint);
    status_ = end_toolbar(outer, toolbar);

    rebuild_list();
    resync_releases_box();
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { item_changed(item); });
    connect(range_box_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 means that no preset is selected; range_ then keeps the last one chosen.
        if (index < 0) return;
        range_ = range_box_->currentText();
        apply_window();
        render_table();
    });
    connect(releases_box_, &QComboBox::currentIndexChanged, this, [this] { render_table(); });
    connect(chart_, &MultiLineChart::window_diverged, this, [this] {
        // Once the user moves the chart off the preset, the box goes blank, silently, so that the
        // window is not reset. range_ still holds the last preset, which the table goes on using,
        // and picking that same entry again counts as a change from -1 and snaps the window back.
        const QSignalBlocker block(range_box_);
        range_box_->setCurrentIndex(-1);
    });
}

EcsuPanel::~EcsuPanel() = default;

QLabel* EcsuPanel::status_label() const { return status_; }
QAbstractItemModel* EcsuPanel::main_model() const { return model_; }

QString EcsuPanel::display_title() const
{
    return args().isEmpty() ? QStringLiteral("ECSU") : QStringLiteral("ECSU %1").arg(args().first().toUpper());
}

QString EcsuPanel::label_of(const QString& code) const
{
    for (const auto& [c, label] : COUNTRIES())
        if (c == code) return label;
    return code;
}

// An unknown label falls back to 366 days, the length of the 1Y entry.
int EcsuPanel::range_days() const
{
    for (const auto& [label, days] : RANGES())
        if (label == range_) return days;
    return 366;
}

// The first argument names a country to tick and to show in the table. A code outside COUNTRIES,
// say "br", becomes "BR" and gets a list row labelled with the code itself. All this is done
// before the base class takes the context, so whatever it sets off already finds the code in
// place.
void EcsuPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    if (!args.isEmpty()) {
        const QString code = args.first().toUpper();
        bool listed = false;
        for (const auto& [c, label] : COUNTRIES()) listed = listed || c == code;
        if (!listed && !extra_codes_.contains(code)) extra_codes_ << code;
        if (!checked_.contains(code)) checked_ << code;
        rebuild_list();
        resync_releases_box();
        // The code is in checked_ by now, so the resynced box is sure to hold it. The selection is
        // made silently, and the table is not rendered here.
        const QSignalBlocker block(releases_box_);
        releases_box_->setCurrentIndex(releases_box_->findData(code));
    }
    Panel::set_context(security, args);
}

void EcsuPanel::rebuild_list()
{
    // The block protects checked_: setting the code on a fresh, still unchecked item would
    // otherwise reach item_changed, which would remove that code from the ticked ones.
    const QSignalBlocker block(list_);
    list_->clear();
    QList<QPair<QString, QString>> rows = COUNTRIES();
    for (const QString& code : extra_codes_) rows.append({code, code});
    for (const auto& [code, label] : rows) {
        auto* item = new QListWidgetItem(label, list_);
        item->setData(CODE_ROLE, code);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(checked_.contains(code) ? Qt::Checked : Qt::Unchecked);
        item->setForeground(QColor(WHITE));
    }
}

// Rebuilds the box from the ticked codes and keeps the selection by code. With US, EU and UK
// ticked and EU selected, unticking EU selects US; with nothing ticked the index is -1. Signals
// are blocked throughout, so a caller that needs the table to follow must call render_table()
// itself.
void EcsuPanel::resync_releases_box()
{
    const QSignalBlocker block(releases_box_);
    const QString kept = releases_box_->currentData().toString();
    releases_box_->clear();
    for (const QString& code : checked_) releases_box_->addItem(label_of(code), code);
    const int at = releases_box_->findData(kept);
    releases_box_->setCurrentIndex(at >= 0 ? at : (releases_box_->count() > 0 ? 0 : -1));
}

void EcsuPanel::refresh()
{
    // With the cache emptied, the first answer redraws the chart with its line alone, and the
    // others join as they arrive.
    cache_.clear();
    show_status(QStringLiteral("loading…"));
    for (const QString& code : checked_) fetch(code);
}

void EcsuPanel::fetch(const QString& code)
{
    // The span is the same whatever range is selected, which is why a change of range needs no new
    // request.
    const QString from = app_clock::today().addDays(-FETCH_DAYS).toString(Qt::ISODate);
    api().get(
        *this, QStringLiteral("/v1/events/surprises"), QueryParams{{QStringLiteral("country"), code}, {QStringLiteral("from"), from}},
        [this, code](const Json& answer) {
            const std::optional<EcsuAnswer> read = EcsuAnswer::from_json(answer);
            if (!read) {
                show_status(QStringLiteral("%1: malformed answer").arg(code), true);
                return;
            }
            arrived(code, *read);
        },
        [this](const ApiError& e) { on_api_error(e); });
}

// An answer for a code unticked in the meantime is cached but not drawn, since redraw() walks the
// ticked codes only.
void EcsuPanel::arrived(const QString& code, const EcsuAnswer& answer)
{
    cache_.insert(code, answer);
    redraw();
    if (releases_box_->currentData().toString() == code) render_table();
}

// Rebuilds the lines and, along with them, the common time span that apply_window() needs. The
// span must be reset first, or a country no longer drawn would keep stretching it.
void EcsuPanel::redraw()
{
    chart_->clear_series();
    x_low_.reset();
    x_high_.reset();
    int palette = 0;
    for (const QString& code : checked_) {
        const auto it = cache_.constFind(code);
        if (it == cache_.constEnd() || it->composite.empty()) continue;
        MultiLineSeriesStyle style;
        // The counter moves only for lines really drawn, so a country still loading uses up no
        // colour and the later ones may change colour when it arrives.
        style.color = SERIES_COLORS.value(palette++ % std::max<qsizetype>(1, SERIES_COLORS.size()));
        chart_->add_points(label_of(code), it->composite, style);
        // The first and last points are taken as the extremes, which relies on the composite being
        // sorted by time. The first line drawn seeds both ends through value_or.
        x_low_ = std::min(x_low_.value_or(it->composite.front().first), it->composite.front().first);
        x_high_ = std::max(x_high_.value_or(it->composite.back().first), it->composite.back().first);
    }
    if (chart_->series_count() > 0) apply_window();
    write_status();
}

// Counts the range back from the newest point drawn, not from today, and never starts before the
// oldest. With data from day 900 to day 1000 and 183 days asked, the start of 817 is raised to
// 900. Without any line there is no span and the window is left alone.
void EcsuPanel::apply_window()
{
    if (!x_low_ || !x_high_) return;
    const double start = *x_high_ - range_days() * DAY;
    chart_->set_visible_xrange(std::max(*x_low_, start), *x_high_);
}

void EcsuPanel::render_table()
{
    const QString code = releases_box_->currentData().toString();
    QList<EcsuRelease> shown;
    const auto it = cache_.constFind(code);
    if (!code.isEmpty() && it != cache_.constEnd()) {
        // Unlike the chart's window, the table counts back from today.
        const QString since = app_clock::today().addDays(-range_days()).toString(Qt::ISODate);
        // ISO dates sort as text, so no parsing is needed. A stamp such as "2024-05-03T12:30" is
        // longer than its own date "2024-05-03" and sorts after it, so releases on the boundary
        // day are kept. One without a stamp cannot be placed and is left out.
        for (const EcsuRelease& r : it->releases)
            if (!r.ts.isEmpty() && r.ts >= since) shown << r;
    }
    model_->set_releases(shown);
    shown_releases_ = int(shown.size());
    // Must follow set_releases, because the status counts the rows of the model.
    write_status();
}

void EcsuPanel::write_status()
{
    QString text = QStringLiteral("%1 composites plotted").arg(chart_->series_count());
    const QString code = releases_box_->currentData().toString();
    // A code that is not cached yet adds nothing, so "no releases stored in range" is said only
    // once its answer has been read.
    if (!code.isEmpty() && cache_.contains(code)) {
        const QString label = label_of(code);
        text += SEP + (model_->rowCount() > 0 ? QStringLiteral("%1: %2 releases").arg(label).arg(model_->rowCount())
                                              : QStringLiteral("%1: no releases stored in range").arg(label));
    }
    show_status(text);
}

void EcsuPanel::item_changed(QListWidgetItem* item)
{
    const QString code = item->data(CODE_ROLE).toString();
    if (item->checkState() == Qt::Checked) {
        if (!checked_.contains(code)) checked_ << code;
        // The box changes silently, so the table is rendered below, or by arrived() once the fetch
        // ends if this code is the one selected.
        resync_releases_box();
        if (cache_.contains(code)) {
            redraw();
            render_table();
        } else {
            fetch(code);
        }
        return;
    }
    // The cached answer stays, so ticking the country again before the next refresh draws it
    // without a request.
    checked_.removeAll(code);
    resync_releases_box();
    redraw();
    render_table();
}

}  // namespace functions::macro
