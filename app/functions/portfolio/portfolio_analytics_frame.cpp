/*
 * Runs the common life of a portfolio analysis panel: fetch the portfolio list, fill the picker,
 * request the analysis of the picked portfolio, keep the answer and let the subclass draw it. A
 * picker or control change skips the list and starts at the analysis request. Each such change
 * raises the local generation, and an answer issued under an older generation is dropped on
 * arrival. A failure sets a flag that silences ordinary status texts until the next refresh or
 * change. The subclass must call finish_frame while it is being built, since the status line is
 * made there.
 */
#include "functions/portfolio/portfolio_analytics_frame.h"

#include <QComboBox>
#include <QWidget>
#include <QSignalBlocker>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "shell/command/command.h"
#include "functions/portfolio/port_payload.h"
#include "widgets/elided_label.h"
#include "widgets/in_place.h"
#include "widgets/rail_scroll.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::portfolio {
namespace {

// Twelve digits at most keep the later toLongLong far from overflow, and the range test admits
// ASCII digits only.
bool all_digits(const QString& text)
{
    if (text.isEmpty() || text.size() > 12) return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

}  // namespace

std::optional<QString> symbol_drill(const QString& symbol, const QString& ticker, const QString& mnemonic)
{
    if (symbol.isEmpty()) return std::nullopt;
    QString t = ticker, exchange;
    // A symbol equal to its ticker has no exchange, even with a dot in it: "BRK.B" must not be
    // split into "BRK" and "B".
    if (!ticker.isEmpty() && symbol == ticker) {
        exchange.clear();
    } else if (!ticker.isEmpty() && symbol.startsWith(ticker + QLatin1Char('.'))) {
        exchange = symbol.mid(ticker.size() + 1);
    } else {
        // The ticker did not help, so the last dot decides: "AB.C.OL" gives "AB.C" and "OL", and a
        // symbol without a dot is all ticker.
        const qsizetype dot = symbol.lastIndexOf(QLatin1Char('.'));
        t = dot < 0 ? symbol : symbol.left(dot);
        exchange = dot < 0 ? QString() : symbol.mid(dot + 1);
    }
    // Refuses ".OL", which leaves no ticker, and "ABC.", which leaves no exchange. The last test
    // lets a dotted symbol through when it is the ticker itself.
    if (t.isEmpty() || (symbol.contains(QLatin1Char('.')) && exchange.isEmpty() && symbol != ticker)) return std::nullopt;
    return format_command(t, exchange, mnemonic);
}

PortfolioAnalyticsPanel::PortfolioAnalyticsPanel(ApiClient& api, const QString& mnemonic, const QString& toolbar_title)
    : Panel(api)
{
    set_mnemonic(mnemonic);
    frame_ = begin_panel(this, toolbar_title);
    picker_ = new QComboBox;
    picker_->setObjectName(QStringLiteral("portfolios"));
    picker_->setMinimumWidth(PICKER_MIN_WIDTH);
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    frame_.toolbar->addWidget(picker_);
    // A combo box makes its first added item current and signals it, so render_portfolios has to
    // fill the picker with signals blocked.
    connect(picker_, &QComboBox::currentIndexChanged, this, [this] { portfolio_changed(); });
}

// The larger of the two widths is used as the rail's maximum, so it cannot fall below the rail's
// own minimum: a rail that needs 220 pixels gets 220, not 190.
void PortfolioAnalyticsPanel::finish_frame(QWidget* boards, QWidget* rail, const QString& footnote)
{
    frame_.add_board(boards, 2);
    // The rail's blocks are narrow: past its own width the slack goes to the boards, so a
    // half-width dock still shows every column.
    rail->setMaximumWidth(std::max(RAIL_MAX_WIDTH, rail->minimumWidth()));
    frame_.add_side(rail, 1);
    status_ = end_panel(frame_, footnote);
}

// Each block's pairs pointer is written through and must not be null; the name may be null. The
// closing stretch takes the spare height, so the blocks stay at the top.
QWidget* PortfolioAnalyticsPanel::kv_rail(const QList<RailBlock>& blocks)
{
    ScrollingRail rail = scrolling_rail(RAIL_MIN_WIDTH, 12, this);
    QWidget* content = rail.blocks->parentWidget();
    for (const RailBlock& b : blocks) {
        rail.blocks->addWidget(block_row(content, [&](QWidget* row) {
            auto [box, labels] = kv_box(b.title, b.rows, row);
            if (b.name) box->setObjectName(QString::fromLatin1(b.name));
            *b.pairs = labels;
            return QList<QWidget*>{box};
        }));
    }
    rail.blocks->addStretch(1);
    return rail.area;
}

void PortfolioAnalyticsPanel::install_drill(QTableView* view) { install_double_click_drill(view, this); }

QLabel* PortfolioAnalyticsPanel::status_label() const { return status_; }

// The name comes from the payload and not from the picker, so the title follows the figures last
// received and is the bare mnemonic before the first answer.
QString PortfolioAnalyticsPanel::display_title() const
{
    if (payload_)
        if (const auto name = wire::text(*payload_, "name"); name && !name->isEmpty())
            return MNEMONIC() + QLatin1Char(' ') + *name;
    return MNEMONIC();
}

std::optional<qint64> PortfolioAnalyticsPanel::current_id() const
{
    const QVariant v = picker_->currentData();
    // An empty picker has no current data, which is how "nothing picked" reaches load and fail.
    if (!v.isValid()) return std::nullopt;
    return v.toLongLong();
}

void PortfolioAnalyticsPanel::set_status(const QString& text)
{
    if (failed_) return;
    show_status(text);
}

void PortfolioAnalyticsPanel::on_api_error(const ApiError& error) { fail(error.text()); }

// Figures stay on screen when they belong to the portfolio still picked, for instance after a
// failed control change; only those of another portfolio are cleared.
void PortfolioAnalyticsPanel::fail(const QString& text)
{
    failed_ = true;
    show_status(text, true);
    // The figures on screen must never pass for the portfolio the picker now names.
    if (payload_id_ && payload_id_ != current_id()) clear();
}

void PortfolioAnalyticsPanel::set_context(const std::optional<SecuritySummary>& security, const QStringList& args)
{
    // The id is only parked here, because the picker may not hold the list yet; render_portfolios
    // uses it once. Other arguments leave an id parked earlier as it is.
    if (!args.isEmpty() && all_digits(args.front())) pending_id_ = args.front().toLongLong();
    Panel::set_context(security, args);
}

void PortfolioAnalyticsPanel::refresh()
{
    failed_ = false;
    show_status(QStringLiteral("loading…"));
    api().get(*this, QStringLiteral("/v1/portfolios"), [this](const Json& a) { render_portfolios(a); },
              [this](const ApiError& e) { on_api_error(e); });
}

void PortfolioAnalyticsPanel::render_portfolios(const Json& answer)
{
    if (const auto why = malformed_portfolios(answer)) {
        fail(*why);
        return;
    }
    portfolios_ = read_portfolios(answer).portfolios;
    // Must be read before the picker is cleared, or the current choice would be lost on a refresh.
    // A parked id goes before the current one.
    const std::optional<qint64> wanted = pending_id_ ? pending_id_ : current_id();
    pending_id_.reset();
    {
        // Without the blocker, clearing and filling would run portfolio_changed and send requests
        // for passing choices; the one load at the end replaces them.
        const QSignalBlocker block(picker_);
        picker_->clear();
        for (const PortfolioEntry& p : portfolios_) picker_->addItem(p.name, QVariant::fromValue(p.id));
        // When the wanted id is not in the new list, the picker stays on its first entry.
        if (wanted)
            for (int i = 0; i < picker_->count(); ++i)
                if (picker_->itemData(i).toLongLong() == *wanted) picker_->setCurrentIndex(i);
    }
    if (portfolios_.isEmpty()) {
        clear();
        set_status(QStringLiteral("no portfolios — create one in PRTU"));
        return;
    }
    // The list is not empty here, so the picker has a current item and current_id has a value.
    args_ = {QString::number(*current_id())};
    load();
}

void PortfolioAnalyticsPanel::portfolio_changed()
{
    // Raised before load, so that load records the new number and answers still under way carry an
    // older one.
    ++local_generation_;
    failed_ = false;
    if (const auto id = current_id()) args_ = {QString::number(*id)};
    load();
}

void PortfolioAnalyticsPanel::control_changed()
{
    ++local_generation_;
    failed_ = false;
    load();
}

void PortfolioAnalyticsPanel::load()
{
    const std::optional<qint64> id = current_id();
    if (!id) return;
    const int issued = generation();
    ++analysis_requests_;
    api().get(*this, analysis_path(*id), analysis_query(),
              [this, issued, id](const Json& a) {
                  // If a request goes out at generation 4 and a pick makes it 5, the late answer
                  // stops here and cannot overwrite the newer portfolio.
                  if (issued != generation()) return;
                  if (const auto why = malformed(a)) {
                      fail(*why);
                      return;
                  }
                  // Only an answer that passed the check changes the owner of the figures; after a
                  // malformed one the old payload and its id still match.
                  payload_id_ = id;
                  arrived(a, issued);
              },
              [this](const ApiError& e) { on_api_error(e); });
}

void PortfolioAnalyticsPanel::arrived(const Json& answer, int issued)
{
    // Tested again because this step can also be called directly with a generation of the caller's
    // own.
    if (issued != generation()) return;
    payload_ = answer;
    render();
}

// The id goes with the payload, so a later failure finds no figures left to clear.
void PortfolioAnalyticsPanel::clear()
{
    payload_.reset();
    payload_id_.reset();
    clear_member();
}

}  // namespace functions::portfolio
