/*
 * Shows a board of currencies with their spot and their moves against one base currency. The
 * toolbar box is the only store of the chosen base: a context argument or the user sets it, and
 * the request and the title read it through base(). refresh() sends the request and render() turns
 * its answer into board rows, which can carry a command for the double-click drill. settled_ is
 * false from the request until its answer or error arrives.
 */
#include "functions/fx/wcrs_panel.h"

#include <nlohmann/json.hpp>

#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include "core/api_client.h"
#include "core/formatters.h"
#include "functions/fx/fx_boards.h"
#include "functions/fx/pair_boxes.h"
#include "widgets/board_model.h"
#include "widgets/panel_frame.h"
#include "widgets/table_view.h"

namespace functions::fx {
namespace {

const QString RETURNS_PATH = QStringLiteral("/v1/fx/returns");
constexpr int BASE_BOX_WIDTH = 64;

// Four decimals for every currency, small rates included.
QString spot_text(const QVariant& v) { return fmt_number(v, 4); }
QString move_text(const QVariant& v) { return fmt_signed_pct_direct(v); }

ColumnSpecs columns()
{
    const QString right = QStringLiteral("right");
    ColumnSpecs specs{
        ColumnSpec{QStringLiteral("currency"), QStringLiteral("Ccy")},
        ColumnSpec{.key = QStringLiteral("spot"), .title = QStringLiteral("Spot"), .align = right, .formatter = spot_text},
    };
    // The window name is the row key and, upper-cased, the title: "ytd" gives a column titled YTD.
    // render() fills the same four keys, so a new window has to be added in both places.
    for (const char* w : {"1d", "1w", "1m", "ytd"}) {
        const QString key = QString::fromLatin1(w);
        specs.push_back(ColumnSpec{.key = key, .title = key.toUpper(), .align = right, .formatter = move_text, .updown = true});
    }
    return specs;
}

// An absent figure becomes an invalid QVariant, so it cannot pass for a real rate or move of zero.
QVariant cell(const Cell& v) { return v ? QVariant(*v) : QVariant(); }

}  // namespace

WcrsPanel::WcrsPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    auto [outer, toolbar, title] = begin_toolbar(this, QStringLiteral("WCRS \u2014 World Currency Returns"));
    static_cast<void>(title);
    toolbar->addWidget(toolbar_caption(QStringLiteral("base")));
    base_box_ = new QComboBox;
    base_box_->setObjectName(QStringLiteral("base_box"));
    // At least 64 px, and wide enough that the code is not cut by the arrow.
    base_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    base_box_->setMinimumWidth(BASE_BOX_WIDTH);
    toolbar->addWidget(base_box_);
    toolbar->addWidget(::reload_button(this));

    board_ = new BoardModel(columns(), this);
    board_->setObjectName(QStringLiteral("board"));
    auto* view = make_table_view(board_, {.export_panel = this, .fit_height = true});
    view->setObjectName(QStringLiteral("board_view"));
    install_double_click_drill(view, this);
    outer->addWidget(view, 0, Qt::AlignLeft);
    auto* hint = new QLabel(QStringLiteral("positive = currency strengthened vs the base \u00b7 double-click a row for the pair's FX panel"));
    hint->setObjectName(QStringLiteral("chartNote"));
    hint->setWordWrap(true);
    outer->addWidget(hint);
    outer->addStretch(1);
    status_ = end_toolbar(outer, toolbar);

    fill_bases();
    connect(&api, &ApiClient::meta_changed, this, [this] { fill_bases(); });
    // activated fires for a choice by the user and not for a change made in code, so fill_bases()
    // and select_base() start no load through this connection.
    connect(base_box_, &QComboBox::activated, this, [this] {
        emit title_changed(display_title());
        reload();
    });
}

QLabel* WcrsPanel::status_label() const { return status_; }
QAbstractItemModel* WcrsPanel::main_model() const { return board_; }

QString WcrsPanel::base() const { return base_box_->currentText(); }

QString WcrsPanel::display_title() const
{
    return base().isEmpty() ? QString::fromLatin1(FUNCTION) : QStringLiteral("WCRS ") + base();
}

void WcrsPanel::fill_bases()
{
    // Read before clear(), which empties the current text. select_base() puts the code back even
    // when the new list lacks it, so a refill does not change the base.
    const QString keep = base().isEmpty() ? DEFAULT_BASE : base();
    const QSignalBlocker block(base_box_);
    base_box_->clear();
    base_box_->addItems(fx_currency_list(api()));
    select_base(keep);
}

void WcrsPanel::select_base(const QString& code)
{
    const QSignalBlocker block(base_box_);
    // findText matches whole text and case, so callers pass upper-case codes. A code outside the
    // list is appended first, because setCurrentText on a box that is not editable ignores text it
    // cannot find.
    if (base_box_->findText(code) < 0) base_box_->addItem(code);
    base_box_->setCurrentText(code);
}

void WcrsPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]{3}$"));
    // "eur" selects EUR, while "EURUSD" or an empty list leaves the base as it was. The choice
    // comes before Panel::set_context, so a load started from there asks for the new base.
    if (!args.isEmpty() && letters.match(args.front()).hasMatch()) {
        select_base(args.front().toUpper());
        emit title_changed(display_title());
    }
    Panel::set_context(security, args);
}

void WcrsPanel::refresh()
{
    settled_ = false;
    show_status(QStringLiteral("loading\u2026"));
    api().get(*this, RETURNS_PATH, {{QStringLiteral("base"), base()}}, [this](const Json& answer) { render(answer); },
              [this](const ApiError& e) {
                  // Set on failure too: settled() tells that the load has ended, not that it
                  // brought rows.
                  settled_ = true;
                  on_api_error(e);
              });
}

void WcrsPanel::render(const Json& answer)
{
    settled_ = true;
    if (!fx_returns_readable(answer)) {
        show_status(QStringLiteral("malformed answer"), true);
        return;
    }
    const FxReturns returns = read_fx_returns(answer);
    BoardEntries rows;
    for (const FxReturn& r : returns.rows) {
        // With base USD the EUR row gets the command "FX EURUSD".
        BoardRow row{{QStringLiteral("currency"), r.currency}, {QStringLiteral("spot"), cell(r.spot)},
                     {QStringLiteral("1d"), cell(r.d1)},       {QStringLiteral("1w"), cell(r.w1)},
                     {QStringLiteral("1m"), cell(r.m1)},       {QStringLiteral("ytd"), cell(r.ytd)}};
        // Only checked codes go into command text: a base that is no code gives no drill.
        if (!r.currency.isEmpty() && is_currency_code(returns.base))
            row.set(QStringLiteral("command"), QStringLiteral("FX ") + r.currency + returns.base);
        rows.push_back(row);
    }
    // Given to the model before the test for no rows, so an empty answer clears what an earlier
    // load showed.
    board_->set_rows(rows);
    if (rows.isEmpty()) {
        show_status(QStringLiteral("no FX rates stored yet"));
        return;
    }
    show_status(QStringLiteral("vs %1 \u00b7 ECB reference day %2")
                    .arg(returns.base, returns.date.isEmpty() ? MISSING_TEXT : returns.date));
}

}  // namespace functions::fx
