/*
 * Browses the macro catalogue through two combos and a checkable list, and plots the ticked series
 * on one chart. A refresh reads the catalogue, fills the combos and runs the filter, which
 * rebuilds the list and asks for the strip of the selected country. A tick, made in the list or by
 * a click on the strip, goes through item_changed, which redraws from the cache or fetches first.
 * The ticked keys and the cache live apart from the list widgets, so the list can be rebuilt at
 * will, provided its signals are blocked meanwhile.
 */
#include "functions/macro/ecst_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "functions/macro/curve_country_box.h"
#include "core/api_client.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "core/wire.h"
#include "payloads/macro_loader.h"
#include "widgets/board_model.h"
#include "widgets/combo_sizing.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"

namespace functions::macro {
namespace {

// Stands both as the first entry of each combo and as the value the filter compares with, so the
// two cannot drift apart.
const QString ALL = QStringLiteral("all");
const QString SEP = QStringLiteral(" · ");
// List rows show a title, so the catalogue key travels in this role; ticking and the strip's
// clicks both find a series by it.
constexpr int KEY_ROLE = Qt::UserRole;

QString two(const QVariant& v) { return fmt_number(v, 2); }
QString signed_two(const QVariant& v) { return fmt_signed(v, 2); }

ColumnSpecs strip_columns()
{
    const QString right = QStringLiteral("right");
    const QString colour = QStringLiteral("colour");
    return {
        ColumnSpec{.key = QStringLiteral("series"), .title = QStringLiteral("Series"), .colour_key = colour},
        ColumnSpec{.key = QStringLiteral("last"), .title = QStringLiteral("Last"), .align = right, .formatter = two, .colour_key = colour},
        ColumnSpec{.key = QStringLiteral("prev"), .title = QStringLiteral("Prev"), .align = right, .formatter = two, .colour_key = colour},
        ColumnSpec{.key = QStringLiteral("delta"), .title = QStringLiteral("Δ"), .align = right, .formatter = signed_two,
                   .colour_key = colour},
        ColumnSpec{.key = QStringLiteral("date"), .title = QStringLiteral("Date"), .colour_key = colour},
    };
}

// The member pointer lets one helper gather countries and categories alike. Empty fields are
// dropped, so no blank entry reaches a combo.
QStringList distinct_sorted(const QList<MacroCatalogRow>& rows, QString MacroCatalogRow::*field)
{
    QStringList out;
    for (const MacroCatalogRow& r : rows)
        if (!(r.*field).isEmpty() && !out.contains(r.*field)) out << r.*field;
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

EcstPanel::EcstPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QStringLiteral("ECST"));
    title->setMinimumWidth(title->sizeHint().width());
    // Built from the panel down: every widget is made in the widget it stays in, so it is
    // styled once, where it lives. Each caption stays with its combo when a narrow toolbar
    // wraps.
    const auto pair = [this, toolbar](const QString& caption, const QString& name) {
        // The caption and its combo share one group widget, and the toolbar is given the group,
        // not the two parts.
        auto* group = new QWidget(this);
        auto* row = new QHBoxLayout(group);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(toolbar_caption(caption));
        auto* box = new QComboBox(group);
        box->setObjectName(name);
        box->addItem(ALL);
        adjust_to_contents(box);
        row->addWidget(box);
        toolbar->addWidget(group);
        return box;
    };
    country_box_ = pair(QStringLiteral("country"), QStringLiteral("country_box"));
    category_box_ = pair(QStringLiteral("category"), QStringLiteral("category_box"));

    strip_ = new BoardModel(strip_columns(), this);
    strip_->setObjectName(QStringLiteral("strip"));
    strip_view_ = make_table_view(strip_, {.export_panel = this, .fit_height = true, .parent = this});
    strip_view_->setObjectName(QStringLiteral("strip_view"));
    strip_view_->setMaximumHeight(STRIP_MAX_HEIGHT);
    strip_view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    hug_sideways(strip_view_, 300);
    strip_view_->hide();
    outer->addWidget(strip_view_, 0, Qt::AlignLeft);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    list_ = new QListWidget(splitter);
    list_->setObjectName(QStringLiteral("series_list"));
    list_->setMinimumWidth(160);
    MultiLineOptions options;
    options.date_axis = true;
    chart_ = new MultiLineChart(options, splitter);
    chart_->setObjectName(QStringLiteral("chart"));
    chart_->setMinimumWidth(200);
    splitter->addWidget(list_);
    splitter->addWidget(chart_);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    // The first share follows the stretches, not the list's long rows.
    splitter->setSizes({2000, 3000});
    splitter->setChildrenCollapsible(false);
    outer->addWidget(splitter, 1);
    status_ = end_toolbar(outer, toolbar);

    // Connected after everything is built: adding the first entry to an empty combo already
    // changes its text, and filter() needs the list, the strip and the status label to exist.
    for (QComboBox* box : {country_box_, category_box_})
        connect(box, &QComboBox::currentTextChanged, this, [this] { filter(); });
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { item_changed(item); });
    connect(strip_view_, &QTableView::clicked, this, [this](const QModelIndex& index) { strip_clicked(index.row()); });
}

EcstPanel::~EcstPanel() = default;

QLabel* EcstPanel::status_label() const { return status_; }
QAbstractItemModel* EcstPanel::main_model() const { return strip_; }

QString EcstPanel::country() const { return country_box_->currentText(); }
QString EcstPanel::category() const { return category_box_->currentText(); }

void EcstPanel::refresh()
{
    show_status(QStringLiteral("loading catalog…"));
    api().get(*this, QStringLiteral("/v1/macro/series"), [this](const Json& answer) { catalog_arrived(answer); },
              [this](const ApiError& e) { on_api_error(e); });
}

void EcstPanel::catalog_arrived(const Json& answer)
{
    if (!answer.is_array()) {
        show_status(QStringLiteral("catalog: malformed answer"), true);
        return;
    }
    // A row without a key is dropped, because the key is what ticks, cached observations and
    // requests are filed under.
    QList<MacroCatalogRow> rows;
    for (const MacroCatalogRow& row : read_macro_catalog(answer))
        if (!row.key.isEmpty()) rows << row;
    // An empty array is a valid, empty catalogue; a filled one that yields no usable row is
    // malformed. The test comes before catalog_ is replaced, so a bad answer leaves the previous
    // catalogue and list in place.
    if (rows.isEmpty() && !answer.empty()) {
        show_status(QStringLiteral("catalog: malformed answer"), true);
        return;
    }
    catalog_ = rows;
    const QStringList countries = distinct_sorted(catalog_, &MacroCatalogRow::country);
    const QStringList categories = distinct_sorted(catalog_, &MacroCatalogRow::category);
    fill_combo(country_box_, countries);
    fill_combo(category_box_, categories);
    // The arguments, in either order: a country first, else a category; others are ignored.
    // Both are applied before the one filter pass, so the strip is asked for once.
    {
        const QSignalBlocker a(country_box_);
        const QSignalBlocker b(category_box_);
        // With "US" among the countries and "inflation" among the categories, the arguments
        // "Inflation us" set both combos: the first fails as the country "INFLATION" and matches
        // as a category, the second matches as "US". Two countries in a row leave the second
        // selected. Matching relies on country codes stored in upper case and categories in lower
        // case.
        for (int i = 0; i < std::min<qsizetype>(2, args().size()); ++i) {
            const QString arg = args().at(i);
            if (countries.contains(arg.toUpper())) country_box_->setCurrentText(arg.toUpper());
            else if (categories.contains(arg.toLower())) category_box_->setCurrentText(arg.toLower());
        }
    }
    // Called by hand because the combos were silent while they were filled and set.
    filter();
}

// Keeps the user's choice across a reload by its text, not its position, as new entries may shift
// the rows. A choice that has vanished, or "all" itself, falls to index 0, which is ALL.
void EcstPanel::fill_combo(QComboBox* box, const QStringList& values)
{
    const QSignalBlocker block(box);
    const QString kept = box->currentText();
    box->clear();
    box->addItem(ALL);
    box->addItems(values);
    box->setCurrentIndex(values.contains(kept) ? box->findText(kept) : 0);
}

void EcstPanel::filter()
{
    const QString c = country();
    const QString g = category();
    int listed = 0;
    int stale = 0;
    {
        // Without the block every setter below would emit itemChanged. A new item reads as
        // unchecked when its key is set, so item_changed would take that key out of checked_ and
        // the rebuild would wipe the user's ticks.
        const QSignalBlocker block(list_);
        list_->clear();
        for (const MacroCatalogRow& r : catalog_) {
            if (c != ALL && r.country != c) continue;
            if (g != ALL && r.category != g) continue;
            QString text = QStringLiteral("%1  %2  [%3]").arg(r.country, r.title.isEmpty() ? r.key : r.title, r.frequency);
            if (r.stale) text += QStringLiteral("  ⚠ STALE");
            auto* item = new QListWidgetItem(text, list_);
            item->setData(KEY_ROLE, r.key);
            item->setToolTip(r.key);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // Ticks are restored from checked_, not from the old rows, so a series hidden by the
            // filter stays plotted and comes back ticked when the filter shows it again.
            item->setCheckState(checked_.contains(r.key) ? Qt::Checked : Qt::Unchecked);
            item->setForeground(QColor(r.stale ? DOWN_RED : WHITE));
            ++listed;
            stale += r.stale ? 1 : 0;
        }
    }
    // Reads, for instance, "12 series · 3 stale"; both counts cover the listed rows only, not the
    // whole catalogue.
    show_status(QStringLiteral("%1 series%2%3 stale").arg(listed).arg(SEP).arg(stale));
    request_strip();
}

void EcstPanel::request_strip()
{
    // Every request voids the answers of the earlier ones: an answer for a country no longer
    // selected never reaches the strip.
    const int token = ++strip_token_;
    const QString c = country();
    // The token has already moved on at this point, so an answer still under way cannot bring the
    // hidden strip back.
    if (c == ALL || c.isEmpty()) {
        dash_rows_.clear();
        strip_->set_rows({});
        strip_view_->hide();
        return;
    }
    api().get(
        *this, QStringLiteral("/v1/macro/latest"), QueryParams{{QStringLiteral("country"), c}},
        [this, token, c](const Json& answer) {
            if (token != strip_token_ || c != country()) return;
            strip_arrived(c, answer);
        },
        [this, token](const ApiError& e) {
            // Errors of superseded requests are dropped as well, so they cannot overwrite the
            // status of the current country.
            if (token == strip_token_) on_api_error(e);
        });
}

void EcstPanel::strip_arrived(const QString&, const Json& answer)
{
    if (!answer.is_array()) {
        show_status(QStringLiteral("latest: malformed answer"), true);
        return;
    }
    dash_rows_.clear();
    BoardEntries rows;
    for (const Json& j : answer) {
        // An unreadable row is skipped alone, and the others still reach the strip.
        const std::optional<::macro::MacroLatestRow> r = ::macro::MacroLatestRow::from_json(j);
        if (!r) continue;
        dash_rows_ << *r;
        const QString title = r->title.isEmpty() ? r->key : r->title;
        const QString frequency = r->frequency.isEmpty() ? QStringLiteral("?") : r->frequency;
        BoardRow row;
        row.set(QStringLiteral("series"), QStringLiteral("%1 [%2]").arg(title, frequency));
        // No column shows the key; it rides along in the row so that strip_clicked can find the
        // matching list item.
        row.set(QStringLiteral("key"), r->key);
        if (r->value) row.set(QStringLiteral("last"), *r->value);
        if (r->prev_value) row.set(QStringLiteral("prev"), *r->prev_value);
        // The change needs both prints: 4.1 after 4.3 gives -0.2, while a missing previous value
        // leaves the cell unset instead of counting it as zero.
        if (r->value && r->prev_value) row.set(QStringLiteral("delta"), *r->value - *r->prev_value);
        row.set(QStringLiteral("date"), r->date.isEmpty() ? MISSING_TEXT : r->date);
        row.set(QStringLiteral("colour"), r->stale ? DOWN_RED : WHITE);
        rows << row;
    }
    // Rows that all fail to read are a malformed answer, not a country without prints.
    if (rows.isEmpty() && !answer.empty()) {
        show_status(QStringLiteral("latest: malformed answer"), true);
        return;
    }
    strip_->set_rows(rows);
    strip_view_->setVisible(!rows.isEmpty());
}

// Ticks the series in the list and leaves the rest to itemChanged, so a click on the strip obeys
// the same limit and cache as a tick by hand. A series already ticked stays as it is, and one the
// category filter hides is not found, so nothing happens.
void EcstPanel::strip_clicked(int row)
{
    const std::optional<BoardRow> entry = strip_->entry_at(row);
    if (!entry) return;
    const QString key = entry->value(QStringLiteral("key")).toString();
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        if (item->data(KEY_ROLE).toString() == key) {
            item->setCheckState(Qt::Checked);
            return;
        }
    }
}

void EcstPanel::item_changed(QListWidgetItem* item)
{
    const QString key = item->data(KEY_ROLE).toString();
    if (item->checkState() == Qt::Checked) {
        // itemChanged reports any change of an item, not only of its tick, so a key already held
        // must not be added twice.
        if (!checked_.contains(key)) {
            if (checked_.size() >= MAX_CHECKED) {
                {
                    // Blocked so that taking the tick back does not enter this method again as an
                    // untick.
                    const QSignalBlocker block(list_);
                    item->setCheckState(Qt::Unchecked);
                }
                // The order matters: redraw() writes its own status text, which would replace the
                // limit message if it came second.
                redraw();
                show_status(QStringLiteral("at most %1 series").arg(MAX_CHECKED), true);
                return;
            }
            checked_ << key;
        }
        // A key whose fetch failed stays in checked_ but not in the cache, so unticking and
        // ticking it again sends a new request.
        if (cache_.contains(key)) redraw();
        else fetch(key);
        return;
    }
    checked_.removeAll(key);
    redraw();
}

void EcstPanel::fetch(const QString& key)
{
    show_status(QStringLiteral("loading %1…").arg(key));
    // No token is needed here: each answer is filed under its own key, so answers may arrive in
    // any order. If the series was unticked meanwhile, the answer is still cached but redraw()
    // passes over it.
    api().get(
        *this, ::macro::observations_path(key),
        [this, key](const Json& answer) {
            const Json* rows = answer.is_object() ? wire::member(answer, "observations") : nullptr;
            if (!rows || !rows->is_array()) {
                show_status(QStringLiteral("%1: malformed answer").arg(key), true);
                return;
            }
            cache_.insert(key, ::macro::MacroObservations::from_json(answer));
            redraw();
        },
        [this](const ApiError& e) { on_api_error(e); });
}

// Rebuilds the whole chart from checked_ and cache_, in the order of ticking. Series still loading
// or without points are passed over.
void EcstPanel::redraw()
{
    chart_->clear_series();
    int lines = 0;
    for (const QString& key : checked_) {
        const auto it = cache_.constFind(key);
        if (it == cache_.constEnd() || it->points.empty()) continue;
        const QString name = it->unit.isEmpty() ? key : QStringLiteral("%1 (%2)").arg(key, it->unit);
        MultiLineSeriesStyle style;
        // Colours go by lines drawn, not by ticks. With A, B and C ticked and B still loading, A
        // takes colour 0 and C colour 1; once B arrives it takes 1 and C moves to 2. The lower
        // bound of 1 keeps the modulo from dividing by zero on an empty palette.
        style.color = SERIES_COLORS.value(lines % std::max<qsizetype>(1, SERIES_COLORS.size()));
        chart_->add_points(name, it->points, style);
        ++lines;
    }
    if (lines > 0) chart_->autofit();
    // Zero can be reported here, when series are ticked but none has points yet.
    if (lines > 0 || !checked_.isEmpty()) show_status(QStringLiteral("%1 series plotted").arg(lines));
}

}  // namespace functions::macro
