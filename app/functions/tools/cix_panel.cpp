/*
 * Lists the stored composites beside a chart of the selected one's evaluated series. refresh()
 * loads the list, render_list() picks a row, load_series() requests its series, and
 * render_series() keeps the answer in series_ for replot() to draw; a row chosen by the user joins
 * this path at row_changed(). Writes go out under own_, and a successful create or update leaves
 * its code in pending_code_ before reloading, so the next list selects that composite. The range
 * buttons only move the window over series_ and send no request.
 */
#include "functions/tools/cix_panel.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "analytics/ranges.h"
#include "core/api_client.h"
#include "core/palette.h"
#include "widgets/export.h"
#include "core/formatters.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"
#include "widgets/status_placement.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::tools {
namespace {

// The order must match COLUMNS(), which headerData() indexes by section; COLUMN_COUNT stays last,
// as it serves as the number of columns.
enum Column { CODE, NAME, KIND, BASIS, CCY, LEGS, COLUMN_COUNT };

const QString SEP = QStringLiteral(" · ");

QPushButton* tool_button(const QString& text)
{
    auto* b = new QPushButton(text);
    b->setMinimumWidth(b->sizeHint().width());
    return b;
}

RangeSpan span_of(const QString& label)
{
    // A label that daily_range_span() does not know shows 366 days.
    return daily_range_span(label).value_or(RangeSpan::of_days(366));
}

}  // namespace

const QStringList& CixModel::COLUMNS()
{
    static const QStringList columns = {QStringLiteral("Code"), QStringLiteral("Name"), QStringLiteral("Kind"),
                                        QStringLiteral("Basis"), QStringLiteral("CCY"), QStringLiteral("Legs")};
    return columns;
}

QString legs_tooltip(const CixDefinition& definition)
{
    // Legs without a symbol are left out, so the tooltip can name fewer legs than the "Legs"
    // column counts: three legs, one of them without a symbol, show 3 in the cell and two entries
    // here.
    QStringList parts;
    for (const CixLeg& leg : definition.legs) {
        if (leg.symbol.isEmpty()) continue;
        // A leg without a readable weight is listed by its symbol alone.
        parts << (leg.weight ? leg.symbol + QStringLiteral("\u00d7") + weight_shown(*leg.weight) : leg.symbol);
    }
    return parts.join(QStringLiteral(", "));
}

void CixModel::set_rows(const QList<CixDefinition>& rows)
{
    // The reset makes the view drop its current row and selection. render_list() therefore reads
    // the selected code before calling this and sets the row again afterwards.
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

std::optional<CixDefinition> CixModel::cix_at(int row) const
{
    // A view without a current row passes -1 and gets nothing. The definition is returned as a
    // copy, so it stays valid when a reload replaces the rows.
    if (row < 0 || row >= rows_.size()) return std::nullopt;
    return rows_.at(row);
}

// The table is flat, so a valid parent has no children.
int CixModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int CixModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QVariant CixModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const CixDefinition& d = rows_.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case CODE: return d.code;
        case NAME: return d.name;
        case KIND: return d.kind;
        case BASIS: return d.adjusted;
        case CCY: return d.base_currency;
        case LEGS: return QString::number(d.legs.size());
        default: return {};
        }
    }
    // The legs show on every column of the row, not just on "Legs".
    if (role == Qt::ToolTipRole) return legs_tooltip(d);
    if (role == Qt::TextAlignmentRole && index.column() == LEGS)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

QVariant CixModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT || role != Qt::DisplayRole) return {};
    return COLUMNS().at(section);
}

const QStringList& CixPanel::RANGES()
{
    static const QStringList ranges = {QStringLiteral("1Y"), QStringLiteral("3Y"), QStringLiteral("5Y"), QStringLiteral("MAX")};
    return ranges;
}

CixPanel::CixPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent), resolver_(api)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QStringLiteral("CIX — Composites"));
    title->setMinimumWidth(title->sizeHint().width());
    auto [group, buttons] = make_button_group(this, RANGES(), {.checked = range_label_, .keep_text = true});
    range_group_ = group;
    range_group_->setObjectName(QStringLiteral("range_group"));
    range_buttons_ = buttons;
    for (ElidedButton* b : range_buttons_) toolbar->addWidget(b);
    toolbar->addSpacing(12);
    auto* add = tool_button(QStringLiteral("+ cix…"));
    add->setObjectName(QStringLiteral("cixAdd"));
    auto* edit = tool_button(QStringLiteral("edit…"));
    edit->setObjectName(QStringLiteral("cixEdit"));
    auto* remove = tool_button(QStringLiteral("\u2212 cix"));
    remove->setObjectName(QStringLiteral("cixDelete"));
    toolbar->addWidget(add);
    toolbar->addWidget(edit);
    toolbar->addWidget(remove);
    status_ = end_toolbar(outer, toolbar);
    keep_status_whole(this, outer, toolbar, status_);

    model_ = new CixModel(this);
    model_->setObjectName(QStringLiteral("model"));
    list_ = new BoardView;
    list_->setObjectName(QStringLiteral("cixList"));
    list_->setModel(model_);
    list_->setProperty(NO_HUG, true);  // fills its side of the splitter: the name takes the slack
    list_->setAlternatingRowColors(true);
    list_->verticalHeader()->hide();
    set_row_height(list_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list_->horizontalHeader()->setSectionResizeMode(NAME, QHeaderView::Stretch);
    install_table_export(list_, this);

    chart_ = new MultiLineChart({.date_axis = true, .windowed = true});
    chart_->setObjectName(QStringLiteral("chart"));
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("cixSplitter"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(list_);
    splitter->addWidget(chart_);
    // The two sides share the width 2 : 3 whatever the list's columns would ask for.
    for (QWidget* side : {static_cast<QWidget*>(list_), static_cast<QWidget*>(chart_)})
        side->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    list_->setMinimumWidth(480);  // the names stay readable in a half-width dock
    chart_->setMinimumWidth(300);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    // The splitter spreads its real width in proportion to these numbers, so they are a ratio of 2
    // : 3 and not pixels. The stretch factors keep to that ratio when the panel is resized later.
    splitter->setSizes({2000, 3000});
    outer->addWidget(splitter, 1);

    // The choice is kept in range_label_, which also sets the window for series loaded later and
    // for the export.
    connect(range_group_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        range_label_ = static_cast<ElidedButton*>(b)->text();
        replot();
    });
    // A manual pan or zoom away from the applied window unchecks the range buttons.
    connect(chart_, &MultiLineChart::window_diverged, this, [this] { uncheck_group(range_group_); });
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { row_changed(); });
    connect(add, &QPushButton::clicked, this, [this] { add_dialog(); });
    connect(edit, &QPushButton::clicked, this, [this] { edit_dialog(); });
    connect(remove, &QPushButton::clicked, this, [this] { delete_selected(); });
}

// The write callbacks hold this panel, so their separate identity has to be unregistered along
// with it.
CixPanel::~CixPanel() { api().unregister(own_.panel_id()); }

QLabel* CixPanel::status_label() const { return status_; }

QStringList CixPanel::currencies() const
{
    QStringList out;
    // Entries that are not text, or are empty, are skipped. When the metadata is not there or
    // offers no usable code, the three currencies below are used, so the editor always gets a list
    // with something in it.
    if (const Json* meta = api().meta())
        for (const Json& c : wire::list(*meta, "fx_currencies"))
            if (const auto code = wire::text(c); code && !code->isEmpty()) out << *code;
    if (out.isEmpty()) out = {QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("NOK")};
    return out;
}

void CixPanel::set_context(const std::optional<SecuritySummary>&, const QStringList& args)
{
    // The first argument names the composite to select, so "oil_majors" waits as "OIL_MAJORS"
    // until render_list() uses it. It is stored before the base call, so any load started there
    // finds it. The security is dropped, as the board does not depend on one.
    if (!args.isEmpty() && !args.front().trimmed().isEmpty()) pending_code_ = args.front().trimmed().toUpper();
    Panel::set_context(std::nullopt, args);
}

void CixPanel::refresh()
{
    show_status(QStringLiteral("loading…"));
    // Only the list is requested here; the series follows from render_list(). A failure changes
    // the status line alone and leaves the rows and the chart as they were.
    api().get(*this, QStringLiteral("/v1/cix"), [this](const Json& a) { render_list(a); },
              [this](const ApiError& e) { show_status(QStringLiteral("composites: ") + e.text(), true); });
}

QString CixPanel::display_title() const
{
    const auto d = selected_cix();
    return d && !d->code.isEmpty() ? MNEMONIC() + QLatin1Char(' ') + d->code : MNEMONIC();
}

std::optional<CixDefinition> CixPanel::selected_cix() const
{
    // Without a current row the index is invalid and its row is -1, which cix_at() answers with
    // nothing.
    return model_->cix_at(list_->selectionModel()->currentIndex().row());
}

void CixPanel::render_list(const Json& answer)
{
    const CixList list = read_cix_list(answer);
    // A refused list returns before anything is touched: the old rows stay, and pending_code_
    // waits for the next load.
    if (list.refused) {
        show_status(*list.refused, true);
        return;
    }
    // A code from the command or from a write wins over the present selection. Both have to be
    // read before set_rows(), because the model reset clears the selection.
    std::optional<QString> wanted = pending_code_;
    if (!wanted)
        if (const auto current = selected_cix()) wanted = current->code;
    // The code is used once; later reloads then keep whatever row the user has chosen.
    pending_code_.reset();
    model_->set_rows(list.rows);
    if (list.rows.isEmpty()) {
        // Without this the chart and the export would keep the series of a composite that is no
        // longer listed.
        series_.reset();
        chart_->clear_series();
        emit title_changed(display_title());
        show_status(QStringLiteral("no composites — create one with “+ cix…”"));
        return;
    }
    // With no wanted code, or one that is not in the list, the first row is taken. The comparison
    // is exact, which works for typed codes because set_context() has upper-cased them.
    int pick = 0;
    for (int i = 0; i < list.rows.size(); ++i)
        if (wanted && list.rows.at(i).code == *wanted) {
            pick = i;
            break;
        }
    {
        // Signals are held back so that setting the row does not run row_changed() and request the
        // series a second time; load_series() is called once, further down. The block ends with
        // this scope, so later clicks are heard again.
        const QSignalBlocker block(list_->selectionModel());
        list_->selectionModel()->setCurrentIndex(model_->index(pick, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // The view did not hear of the new row either while the signals were blocked, so it is
    // repainted by hand.
    list_->viewport()->update();
    emit title_changed(display_title());
    load_series(list.rows.at(pick));
}

void CixPanel::row_changed()
{
    const auto d = selected_cix();
    if (!d) return;
    // Raised before the load, so that the new row's request is made under a later generation than
    // that of the row left behind.
    ++local_generation_;
    emit title_changed(display_title());
    load_series(*d);
}

void CixPanel::load_series(const CixDefinition& definition)
{
    // Keeps the panel's arguments in step with the selection, in the form set_context() takes
    // them: the code as the first argument.
    args_ = definition.code.isEmpty() ? QStringList{} : QStringList{definition.code};
    const QString code = definition.code.isEmpty() ? QStringLiteral("?") : definition.code;
    show_status(code + QStringLiteral(": evaluating…"));
    // The request goes by id, while the code is copied into the error callback, so the message
    // names the composite that was asked for.
    api().get(*this, QStringLiteral("/v1/cix/%1/series").arg(definition.id), [this](const Json& a) { render_series(a); },
              [this, code](const ApiError& e) { show_status(code + QStringLiteral(": ") + e.text(), true); });
}

void CixPanel::render_series(const Json& answer)
{
    CixSeries s = read_cix_series(answer);
    // A full status reads like "OIL · basket · USD total · 3/3 legs · from 2015-01-02". Without a
    // currency and a basis the second part is empty and is removed below, so no doubled separator
    // shows.
    QStringList parts{s.code + SEP + (s.kind.isEmpty() ? QStringLiteral("—") : s.kind),
                      (s.currency + QLatin1Char(' ') + s.basis).trimmed(),
                      QStringLiteral("%1/%2 legs").arg(s.legs_with_data).arg(s.legs)};
    if (s.first_full_day) parts << QStringLiteral("from ") + *s.first_full_day;
    // Has to be read before the move into series_, since s may not be relied on after it.
    const bool empty = s.points.empty();
    if (empty) parts << QStringLiteral("no evaluable series (a leg has no data)");
    series_ = std::move(s);
    replot();
    parts.removeAll(QString());
    show_status(parts.join(SEP), empty);
}

std::vector<std::pair<QString, double>> CixPanel::windowed() const
{
    if (!series_ || series_->points.empty()) return {};
    QStringList labels;
    labels.reserve(qsizetype(series_->points.size()));
    for (const auto& p : series_->points) labels << p.first;
    // The result runs from the start of the chosen range to the last point. The labels cover every
    // point, so the index can be used on the points directly.
    const int start = range_start_index(labels, span_of(range_label_));
    return {series_->points.begin() + start, series_->points.end()};
}

void CixPanel::replot()
{
    // Clearing comes first, so each early return below leaves an empty chart and not the previous
    // composite's line.
    chart_->clear_series();
    if (!series_) return;
    std::vector<double> xs, ys;
    QStringList labels;
    xs.reserve(series_->points.size());
    ys.reserve(series_->points.size());
    for (const auto& [date, value] : series_->points) {
        const auto x = iso_to_epoch(date);
        // A date that cannot be converted is left out of all three lists. They must stay parallel,
        // because the start index found in the labels is used on xs.
        if (!x) continue;
        xs.push_back(*x);
        ys.push_back(value);
        labels << date;
    }
    if (xs.empty()) return;
    // The whole series goes into the chart and only the visible window is narrowed, so the user
    // can pan back past the chosen range. The check for an empty list above is what makes
    // xs.back() valid.
    chart_->add_series(series_->code, xs, ys, {.color = WHITE});
    const int start = range_start_index(labels, span_of(range_label_));
    chart_->set_visible_xrange(xs[std::size_t(start)], xs.back());
}

std::optional<QString> CixPanel::export_content() const
{
    if (!series_) return std::nullopt;
    // The export follows the chosen range, not the chart's view: after a manual pan or zoom it
    // still covers the range last picked. With no series or no points there is nothing to export.
    const auto points = windowed();
    if (points.empty()) return std::nullopt;
    std::vector<SeriesPoint> out;
    out.reserve(points.size());
    for (const auto& [date, value] : points) out.emplace_back(date, value);
    return series_to_csv({{series_->code, std::move(out)}});
}

void CixPanel::after_mutation(QDialog* editor)
{
    // The editor is null after a deletion, and also when the user closed it before the answer
    // came; the reload happens either way.
    if (editor) editor->done(QDialog::Accepted);  // not accept(): that submits again
    ++local_generation_;
    refresh();
}

void CixPanel::refused(const ApiError& error, QDialog* editor)
{
    show_status(error.text(), true);
    // The cast gives null for a null editor, so deletions and editors already closed reach only
    // the status line. An open editor is not closed here and keeps its contents.
    if (auto* d = qobject_cast<CixDialog*>(editor)) d->show_error(error.text());
}

void CixPanel::submit_create(const Json& body, QDialog* editor)
{
    // The editor deletes itself on closing, which can happen while the write is under way. The
    // guard then turns null, where a plain pointer would dangle in the callbacks.
    QPointer<QDialog> guard(editor);
    const QString code = wire::text_or_empty(body, "code");
    api().post(own_, QStringLiteral("/v1/cix"), body,
               [this, guard, code](const Json&) {
                   // Set before the reload, because render_list() reads it to select the new
                   // composite.
                   pending_code_ = code;
                   after_mutation(guard);
               },
               [this, guard](const ApiError& e) { refused(e, guard); });
}

void CixPanel::submit_update(qint64 id, const Json& body, QDialog* editor)
{
    QPointer<QDialog> guard(editor);
    // The code comes from the body and not from the selected row, as the edit may have renamed the
    // composite; looking for the old code would then fall back to the first row.
    const QString code = wire::text_or_empty(body, "code");
    api().put(own_, QStringLiteral("/v1/cix/%1").arg(id), body,
              [this, guard, code](const Json&) {
                  pending_code_ = code;
                  after_mutation(guard);
              },
              [this, guard](const ApiError& e) { refused(e, guard); });
}

void CixPanel::submit_delete(qint64 id)
{
    // No code is left pending here. The reload looks for the deleted row's code, does not find it
    // and selects the first row.
    api().delete_(own_, QStringLiteral("/v1/cix/%1").arg(id), [this](const Json&) { after_mutation(nullptr); },
                  [this](const ApiError& e) { refused(e, nullptr); });
}

void CixPanel::open_editor(const std::optional<CixDefinition>& definition)
{
    auto* d = new CixDialog(api(), resolver_, currencies(), this, definition);
    d->setAttribute(Qt::WA_DeleteOnClose);
    if (definition) {
        // The id is fixed when the editor opens, so the write reaches the composite being edited
        // even if the selection changes or the list reloads meanwhile.
        const qint64 id = definition->id;
        connect(d, &CixDialog::submitted, this, [this, d, id](const Json& body) { submit_update(id, body, d); });
    } else {
        connect(d, &CixDialog::submitted, this, [this, d](const Json& body) { submit_create(body, d); });
    }
    // open() returns at once, unlike exec(), so the outcome arrives through the submitted signal
    // connected above.
    d->open();
}

void CixPanel::add_dialog() { open_editor(std::nullopt); }

void CixPanel::edit_dialog()
{
    const auto d = selected_cix();
    if (!d) {
        show_status(QStringLiteral("select a composite first"), true);
        return;
    }
    open_editor(*d);
}

void CixPanel::delete_selected(bool confirm)
{
    const auto d = selected_cix();
    if (!d) {
        show_status(QStringLiteral("select a composite first"), true);
        return;
    }
    // The question runs its own event loop, in which the list may reload. Since d is a copy, the
    // composite deleted is still the one named in the question.
    if (confirm) {
        const auto answer = QMessageBox::question(
            this, QStringLiteral("Delete composite"),
            QStringLiteral("Delete %1 — “%2”?\nOnly the definition is stored; no market data is touched.").arg(d->code, d->name),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
    }
    submit_delete(d->id);
}

}  // namespace functions::tools
