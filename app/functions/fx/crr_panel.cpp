/*
 * Shows commodities ranked by their return over one time window and turns a double-clicked row
 * into a chart command. The window box is the one input: a change of its text announces the new
 * title and then reloads, and refresh() asks the server for that window. The answer goes to
 * _render(), which checks it, fills the model and writes the status line. The table, the
 * double-click and main_model() share that one model.
 */
#include "functions/fx/crr_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/api_client.h"
#include "core/wire.h"
#include "functions/fx/crr_model.h"
#include "payloads/board_payloads.h"
#include "widgets/elided_label.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"

namespace functions::fx {
namespace {

// Counted from 0 in the model's columns, so it has to move with them if their order changes.
constexpr int COMMODITY_COLUMN = 2;

}  // namespace

const QStringList& CrrPanel::WINDOWS()
{
    static const QStringList w{QStringLiteral("1D"), QStringLiteral("1W"), QStringLiteral("1M"), QStringLiteral("YTD")};
    return w;
}

CrrPanel::CrrPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QStringLiteral("CRR \u2014 Commodity Ranked Returns"));
    Q_UNUSED(title);
    toolbar->addWidget(toolbar_caption(QStringLiteral("window")));
    window_box_ = new QComboBox;
    window_box_->setObjectName(QStringLiteral("window_box"));
    window_box_->addItems(WINDOWS());
    window_box_->setCurrentText(WINDOWS().front());
    toolbar->addWidget(window_box_);
    toolbar->addWidget(::reload_button(this));
    status_ = end_toolbar(outer, toolbar);

    model_ = new CrrModel(this);
    model_->setObjectName(QStringLiteral("returns"));
    table_ = new QTableView;
    table_->setObjectName(QStringLiteral("returns_view"));
    table_->setModel(model_);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    set_row_height(table_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(COMMODITY_COLUMN, QHeaderView::Stretch);
    // The table fills the panel, its commodity column taking the slack: never hugged.
    table_->setProperty(NO_HUG, true);
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // The view's row goes straight to the model, which works because no sorting proxy sits
        // between them. A row without a command comes back empty and the double-click does
        // nothing.
        if (const QString command = model_->command_at(index.row()); !command.isEmpty()) emit command_requested(command);
    });
    outer->addWidget(table_, 1);
    QLabel* hint = toolbar_caption(QStringLiteral("double-click a row to chart the commodity"));
    hint->setObjectName(QStringLiteral("hint"));
    outer->addWidget(hint);

    // Connected after the box is filled and set, so building the panel starts no load. The box
    // already holds the new text when the signal arrives, so the title and the request both use
    // the new window.
    connect(window_box_, &QComboBox::currentTextChanged, this, [this] {
        emit title_changed(display_title());
        reload();
    });
}

void CrrPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    // The first argument is compared in upper case, so "ytd" selects YTD, while an unknown word
    // such as "2W" leaves the current window as it is.
    if (!args.isEmpty())
        if (const QString first = args.front().toUpper(); WINDOWS().contains(first)) {
            // Without the block the box would start a reload in the middle of this call. It ends
            // with the inner braces, before the base class takes the context.
            const QSignalBlocker block(window_box_);
            window_box_->setCurrentText(first);
        }
    Panel::set_context(security, args);
}

QString CrrPanel::window() const { return window_box_->currentText(); }

QString CrrPanel::display_title() const { return QStringLiteral("CRR ") + window(); }

QLabel* CrrPanel::status_label() const { return status_; }

QAbstractItemModel* CrrPanel::main_model() const { return model_; }

void CrrPanel::refresh()
{
    show_status(QStringLiteral("loading\u2026"));
    api().get(
        *this, QStringLiteral("/v1/commodities/returns"), QueryParams{{QStringLiteral("window"), window().toLower()}},
        [this](const Json& payload) { _render(payload); }, [this](const ApiError& error) { on_api_error(error); });
}

void CrrPanel::_render(const Json& payload)
{
    const Json& list = wire::list(payload, "returns");
    // An empty list passes and is reported below as no data. A list with rows is refused only when
    // none of them has a text code, and then the table keeps the rows it had.
    if (!payload.is_object() ||
        (!list.empty() && std::none_of(list.begin(), list.end(), [](const Json& r) { return wire::text(r, "code").has_value(); }))) {
        show_status(QStringLiteral("returns: unexpected answer"), true);
        return;
    }
    const CommodityReturns answer = read_commodity_returns(payload);
    // Set before the empty test, so that an empty answer also clears the old rows.
    model_->set_rows(answer.returns);
    if (answer.returns.isEmpty()) {
        show_status(QStringLiteral("no commodity data ingested yet"));
        return;
    }
    const QString dash = QStringLiteral("\u2014");
    show_status(QStringLiteral("%1 \u2192 %2 \u00b7 %3/%4 with data")
                    .arg(answer.start.isEmpty() ? dash : answer.start, answer.end.isEmpty() ? dash : answer.end)
                    .arg(answer.with_data)
                    .arg(answer.entries));
}

}  // namespace functions::fx
