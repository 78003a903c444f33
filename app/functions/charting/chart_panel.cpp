/*
 * Turns one security's bar answers into a chart, a status line and a rail of figures. refresh()
 * clears what belongs to the former load and sends the requests; bar answers land in on_eod or
 * on_intraday, which store them through load_bars and then update the window or status, the table
 * and the rail blocks. Toolbar handlers either change the chart in place or ask again through
 * reload() when other data is needed. They share candles_, loaded_, applied_, anchor_ and armed_,
 * and the daily side answers may come in any order, since refill_rail passes null for one that has
 * not arrived.
 */
#include "functions/charting/chart_panel.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "core/api_client.h"
#include "functions/charting/chart_rail.h"
#include "core/settings.h"
#include "widgets/export.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/rail_scroll.h"

namespace functions::charting {
namespace {

// Text for the user that makes promises about the code, so both change together: the 52-week
// figures come from the whole of candles_, and a daily range button goes through apply_range
// without a request once bars are loaded.
const QString DAILY_FOOTNOTE = QStringLiteral(
    "the rail describes the whole loaded history, not the visible window — a 52-week high is 52 weeks whatever the range buttons show · every window is measured from this security's own newest bar, so a series that stopped printing has no 1W return rather than a stale one · turnover is close × volume, derived: the feed serves no turnover field · Beta, Shares out and Div yield come from the fundamentals read; the vs-index rows name the index they compare against, because the wire does not say which one is the market's benchmark · SMA, RSI, MACD, Bollinger and σ are computed on every timeframe whether or not the study is drawn · the strip above the chart follows the crosshair and otherwise shows the newest bar · the range buttons window the loaded history — no refetch, and a manual pan unchecks them · the chart type is remembered for this function, and auto draws candles only while few enough bars are visible for a body to be worth a pixel — the status line says which was drawn · Ctrl+E exports the full OHLCV history");

// The session counts described here are the second values of INTRADAY_RANGES, sent as the
// "sessions" parameter; the interval in the status line comes from the answer.
const QString INTRADAY_FOOTNOTE = QStringLiteral(
    "the range buttons count trading sessions, not calendar days — away from the US and LSE the feed publishes after the close, so 1D means the last session that printed · the bar size is the finest one this exchange publishes and the status strip names it: 1-minute data exists on US and LSE, everywhere else 5-minute is the floor, and a 90-session view is hourly whatever the venue · timestamps are the exchange's own local time, so 09:00 on an Oslo chart is the Oslo open · hourly bars are kept, minute bars are fetched for the view and forgotten; the permanent record of a session is GP's daily bar · prices are split-adjusted here although the feed serves them raw, so a split inside the window does not draw a cliff that never happened · the calendar blocks GP carries — 52-week range, YTD, returns — are absent because a session series cannot answer them · VWAP weights the typical price (H+L+C)/3 by volume and restarts each session; anchored VWAP runs from the bar you pick and never restarts · at hourly bars a session is 7–8 samples and one of them carries no volume — it is the closing stamp — so the hourly line is coarse where the 1-minute one is not · Ctrl+E exports the loaded OHLCV bars");

const QString SEP = QStringLiteral(" · ");

// Study menu entries in order: (text, default on). "VWAP session" exists in intraday mode only.
const QString SMA20 = QStringLiteral("SMA 20");
// These texts are lookup keys as well as menu labels: studies_config finds an action by comparing
// its text, so a label written out by hand elsewhere would read as a study that is off.
const QString SMA50 = QStringLiteral("SMA 50");
const QString SMA200 = QStringLiteral("SMA 200");
const QString EMA21 = QStringLiteral("EMA 21");
const QString BOLL = QStringLiteral("BOLL 20,2σ");
const QString RSI14 = QStringLiteral("RSI 14");
const QString MACD = QStringLiteral("MACD 12,26,9");
const QString VWAP_SESSION = QStringLiteral("VWAP session");
const QString VOL_UPDOWN = QStringLiteral("vol +/−");
const QString VOLUME = QStringLiteral("volume");


// A drop-down list at least 80 pixels wide that never gets narrower than its longest entry
// (a crowded toolbar must not clip "candle" or "split"). Its entries are fixed before it is
// first shown, which is when it takes its width from them; asking it to follow its entries
// would build its pop-up while the panel is made.
class ListBox : public QComboBox {
public:
    explicit ListBox(QWidget* parent) : QComboBox(parent) {}
    QSize sizeHint() const override { return at_least(QComboBox::sizeHint()); }
    // The minimum comes from the full size hint, not from the base class's own minimum, which
    // leaves a layout no room to squeeze the entries.
    QSize minimumSizeHint() const override { return at_least(QComboBox::sizeHint()); }

private:
    // Raises the width alone: a hint of 62 × 24 becomes 80 × 24, while 95 × 24 stays as it is.
    static QSize at_least(QSize size)
    {
        size.setWidth(std::max(size.width(), 80));
        return size;
    }
};

}  // namespace

// The labels are also the button texts, and selected_sessions maps a text back to its count, so
// each label must be unique.
const QList<std::pair<QString, int>>& ChartPanel::INTRADAY_RANGES()
{
    static const QList<std::pair<QString, int>> ranges = {
        {QStringLiteral("1D"), 1}, {QStringLiteral("5D"), 5}, {QStringLiteral("15D"), 15}, {QStringLiteral("90D"), 90}};
    return ranges;
}

// The mnemonic is part of the key, so GP and GIP remember their types apart: "GP" gives
// "chart/GP/type".
QString ChartPanel::type_key(const QString& mnemonic) { return QStringLiteral("chart/%1/type").arg(mnemonic); }

// The values follow the field order of Options: mnemonic, mode, chart type, session VWAP. Only
// CNDL fixes a type, so the other three start from the remembered one.
const std::vector<ChartPanel::Options>& ChartPanel::FUNCTIONS()
{
    static const std::vector<Options> ALL = {
        {QStringLiteral("GP"), EOD, std::nullopt, false},
        {QStringLiteral("GIP"), INTRADAY, std::nullopt, false},
        {QStringLiteral("CNDL"), EOD, QStringLiteral("candle"), false},
        {QStringLiteral("VWAP"), INTRADAY, std::nullopt, true},
    };
    return ALL;
}

ChartPanel::ChartPanel(ApiClient& api, const Options& options, AccountSettings* settings, QWidget* parent)
    : ChartPanel(api, options.mode, options.mnemonic, options.chart_type, options.vwap, settings, parent)
{
}

// A null store leaves settings_ unset, so settings() opens one on first need and the panel owns
// that object.
ChartPanel::ChartPanel(ApiClient& api, const Options& options, QWidget* parent)
    : ChartPanel(api, options, nullptr, parent)
{
}

// The order of steps counts here: the mnemonic comes before the settings key and the frame that
// use it, the toolbar before the studies that are read from its menu, and the signal connections
// last.
ChartPanel::ChartPanel(ApiClient& api, const QString& mode, std::optional<QString> mnemonic,
                       std::optional<QString> chart_type, bool vwap, AccountSettings* settings, QWidget* parent)
    : Panel(api, parent), intraday_(mode == INTRADAY), vwap_default_(vwap), settings_(settings)
{
    set_mnemonic(mnemonic.value_or(intraday_ ? QStringLiteral("GIP") : QStringLiteral("GP")));
    // Set before build_toolbar, which checks the button with this label.
    last_range_ = intraday_ ? QStringLiteral("1D") : QStringLiteral("1Y");

    // A fixed type wins, then the remembered one; text that is not in RENDER_MODES, including an
    // empty setting, falls through to "auto".
    QString initial = QStringLiteral("auto");
    if (chart_type && RENDER_MODES.contains(*chart_type)) {
        initial = *chart_type;
    } else {
        const QString stored = this->settings().value(type_key(MNEMONIC())).toString();
        if (RENDER_MODES.contains(stored)) initial = stored;
    }

    PanelFrame frame = begin_panel(this, MNEMONIC());
    title_ = frame.title;
    chart_ = new PriceChart;
    chart_->setObjectName(QStringLiteral("chart"));
    build_toolbar(frame.toolbar);
    // The box is not connected yet, so this neither stores the type nor draws; the chart therefore
    // gets the same mode by its own call.
    type_box_->setCurrentText(initial);
    chart_->set_render_mode(initial);
    // Reads the menu's check marks, so it has to follow build_toolbar; it sends the default
    // studies to the chart in one go.
    chart_->set_studies(studies_config());

    frame.add_board(chart_, 1);
    // The rail gives way (and scrolls) before the chart drops under half of the body. Its
    // area takes its place now; the rail itself is built on first use (ensure_rail), which
    // is after the first requests have gone out.
    rail_area_ = frame.add_rail_area();
    status_ = end_panel(frame, intraday_ ? INTRADAY_FOOTNOTE : DAILY_FOOTNOTE);

    connect(type_box_, &QComboBox::currentTextChanged, this, &ChartPanel::on_type_chosen);
    // The adjustment is a request parameter and the loaded bars are not converted here, so another
    // choice needs a new answer.
    connect(adj_box_, &QComboBox::currentTextChanged, this, [this] { reload(); });
    connect(chart_, &PriceChart::view_range_changed, this, &ChartPanel::on_view_range_changed);
    connect(chart_, &PriceChart::bar_clicked, this, &ChartPanel::on_bar_clicked);
    // The metadata maps the exchange to its market, so the "vs index" rows can appear or change
    // when it arrives after the bars.
    connect(&this->api(), &ApiClient::meta_changed, this, &ChartPanel::refill_rail);
}

// Defined here because the header only forward-declares AccountSettings, and own_settings_ needs
// the complete type to delete it.
ChartPanel::~ChartPanel() = default;

// Creates the controls that the rest of the class reads. Both lists exist in either mode, while
// anchor_button_ stays null in daily mode and has to be tested before use.
void ChartPanel::build_toolbar(QHBoxLayout* toolbar)
{
    QStringList labels;
    if (intraday_)
        for (const auto& r : INTRADAY_RANGES()) labels << r.first;
    else
        for (const RangeButton& r : DAILY_RANGES()) labels << r.label;
    // The range buttons keep their labels: the status line gives way first.
    auto [group, buttons] = make_button_group(this, labels, {.checked = last_range_, .keep_text = true});
    range_group_ = group;
    range_group_->setObjectName(QStringLiteral("range_group"));
    range_buttons_ = buttons;
    for (ElidedButton* b : buttons) toolbar->addWidget(b);
    // buttonClicked answers a click and not a change of the checked state by code, so unchecking
    // the group after a pan starts no load. The cast holds because the group contains just the
    // ElidedButtons made above.
    connect(range_group_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        on_range_clicked(static_cast<ElidedButton*>(b)->text());
    });

    toolbar->addSpacing(12);
    toolbar->addWidget(toolbar_caption(QStringLiteral("type")));
    // The lists are built in the panel: their pop-ups then never move to another parent.
    type_box_ = new ListBox(this);
    type_box_->setObjectName(QStringLiteral("type_box"));
    type_box_->addItems(RENDER_MODES);
    toolbar->addWidget(type_box_);

    adj_box_ = new ListBox(this);
    adj_box_->setObjectName(QStringLiteral("adjustment_box"));
    adj_box_->addItems({QStringLiteral("split"), QStringLiteral("total"), QStringLiteral("raw")});
    if (!intraday_) {
        toolbar->addSpacing(12);
        toolbar->addWidget(toolbar_caption(QStringLiteral("adj")));
        toolbar->addWidget(adj_box_);
    } else {
        // Kept though hidden, because the constructor connects it and selected_adjustment reads it
        // in both modes.
        adj_box_->hide();
    }

    toolbar->addSpacing(12);
    studies_button_ = new QPushButton(QStringLiteral("studies"), this);
    studies_button_->setObjectName(QStringLiteral("studies_button"));
    // The "tool" look draws no menu arrow, which would sit on the label of a 70 px button;
    // the menu opens on click.
    set_look(studies_button_, LOOK_TOOL);
    studies_button_->setMinimumWidth(70);
    studies_menu_ = new QMenu(studies_button_);
    studies_menu_->setObjectName(QStringLiteral("studies_menu"));
    QList<std::pair<QString, bool>> entries = {{SMA20, false}, {SMA50, false}, {SMA200, false}, {EMA21, false},
                                               {BOLL, false},  {RSI14, false}, {MACD, false}};
    // Absent in daily mode, where study_action then returns nullptr for this text and the study
    // counts as off.
    if (intraday_) entries.push_back({VWAP_SESSION, vwap_default_});
    entries.push_back({VOL_UPDOWN, true});
    entries.push_back({VOLUME, true});
    for (const auto& [text, on] : entries) {
        QAction* a = studies_menu_->addAction(text);
        a->setCheckable(true);
        // Checked before the connection below, so that the defaults do not push a half-filled menu
        // to the chart once per entry.
        a->setChecked(on);
        connect(a, &QAction::toggled, this, [this] { chart_->set_studies(studies_config()); });
        study_actions_.push_back(a);
    }
    studies_button_->setMenu(studies_menu_);
    toolbar->addWidget(studies_button_);

    if (intraday_) {
        toolbar->addSpacing(12);
        anchor_button_ = new ElidedButton(QStringLiteral("anchor"));
        anchor_button_->setObjectName(QStringLiteral("anchor_button"));
        anchor_button_->setCheckable(true);
        set_look(anchor_button_, LOOK_TOOL);
        anchor_button_->set_keeps_text(true, 64);
        toolbar->addWidget(anchor_button_);
        connect(anchor_button_, &QPushButton::toggled, this, &ChartPanel::on_anchor_toggled);
    }
}

// Callers get a rail in every case, which lets the answer handlers fill it even when the panel has
// not been shown yet.
ChartRail* ChartPanel::rail() const
{
    ensure_rail();
    return rail_;
}

// Const because the const accessor rail() needs it; rail_ is mutable for that reason. rail_area_
// must exist, so this cannot run before the constructor has added the area.
void ChartPanel::ensure_rail() const
{
    if (rail_) return;
    // Built inside its area, so that its blocks and table are styled once, in place.
    rail_ = new ChartRail(intraday_, rail_area_->viewport());
    rail_area_->set_content(rail_);
}

void ChartPanel::showEvent(QShowEvent* event)
{
    // Covers a panel that is shown before any refresh, and comes before the base class handles the
    // event.
    ensure_rail();
    Panel::showEvent(event);
}

// A store handed in is used and not owned. Otherwise one is opened at the first call and kept, so
// later reads and writes go through the same object.
AccountSettings& ChartPanel::settings() const
{
    if (settings_) return *settings_;
    if (!own_settings_) own_settings_ = open_qsettings();
    return *own_settings_;
}

QLabel* ChartPanel::status_label() const { return status_; }

// Returns nullptr when the menu has no such entry, so a caller must test the result.
QAction* ChartPanel::study_action(const QString& text) const
{
    for (QAction* a : study_actions_)
        if (a->text() == text) return a;
    return nullptr;
}

// After a manual pan no button is checked, and the last clicked label still answers: with 1Y
// clicked and then panned away, a change of adjustment loads again and applies 1Y.
QString ChartPanel::selected_range_label() const
{
    if (auto* b = range_group_->checkedButton()) return static_cast<ElidedButton*>(b)->text();
    return last_range_;
}

// In intraday mode the session count stands in as days; apply_range leaves before using it there.
// A daily label without a span falls back to 366 days.
RangeSpan ChartPanel::selected_range() const
{
    const QString label = selected_range_label();
    if (intraday_) return RangeSpan::of_days(selected_sessions());
    return daily_range_span(label).value_or(RangeSpan::of_days(366));
}

// A label that is not an intraday range gives one session, so the request carries a usable count.
int ChartPanel::selected_sessions() const
{
    const QString label = selected_range_label();
    for (const auto& r : INTRADAY_RANGES())
        if (r.first == label) return r.second;
    return 1;
}

QString ChartPanel::selected_adjustment() const { return adj_box_->currentText(); }

QString ChartPanel::chart_type() const { return type_box_->currentText(); }

// Builds the whole configuration anew from the menu and the anchor, so each caller replaces the
// chart's studies instead of patching them. An invalid QVariant or an empty list means off: with
// SMA 20 and SMA 200 ticked, "sma" is [20, 200], and without RSI 14 "rsi" is invalid.
StudyConfig ChartPanel::studies_config() const
{
    auto on = [this](const QString& text) {
        QAction* a = study_action(text);
        return a && a->isChecked();
    };
    QVariantList sma;
    if (on(SMA20)) sma << 20;
    if (on(SMA50)) sma << 50;
    if (on(SMA200)) sma << 200;
    StudyConfig c;
    c[QStringLiteral("sma")] = sma;
    c[QStringLiteral("ema")] = on(EMA21) ? QVariantList{21} : QVariantList{};
    c[QStringLiteral("boll")] = on(BOLL) ? QVariant(QVariantList{20, 2.0}) : QVariant();
    c[QStringLiteral("rsi")] = on(RSI14) ? QVariant(14) : QVariant();
    c[QStringLiteral("macd")] = on(MACD) ? QVariant(QVariantList{12, 26, 9}) : QVariant();
    c[QStringLiteral("vwap")] = intraday_ && on(VWAP_SESSION);
    // The anchor is an index into bars_, so it has a meaning only for the series it was picked on.
    c[QStringLiteral("vwap_anchor")] = anchor_ ? QVariant(*anchor_) : QVariant();
    c[QStringLiteral("vol_updown")] = on(VOL_UPDOWN);
    c[QStringLiteral("volume")] = on(VOLUME);
    return c;
}

// Starts a load for the current security. State of the former one is cleared before any request
// goes out, because each answer handler refills the rail from whatever is stored at that moment.
void ChartPanel::refresh()
{
    // Both a missing security and one without an id end here: there is nothing to put in the
    // request path. The rail is still built, so the panel has its full layout.
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("%1 needs a symbol").arg(MNEMONIC()), true);
        ensure_rail();
        return;
    }
    title_->setText(QStringLiteral("%1 %2").arg(security_->symbol().trimmed(), MNEMONIC()));
    // The status line gives way first: the title always shows whole.
    title_->setMinimumWidth(title_->sizeHint().width());
    show_status(QStringLiteral("loading…"));
    // Unset means not answered yet. Without this, new bars that arrive first would be shown beside
    // the former security's beta and index returns.
    metrics_.reset();
    index_returns_.reset();
    // The index would point at an unrelated bar of the next series. A button that is armed with no
    // bar picked is left alone, so the next click can still set the anchor on the new bars.
    if (anchor_) {
        anchor_.reset();
        armed_ = false;
        if (anchor_button_) {
            // Unchecking would otherwise run on_anchor_toggled, whose write_status would replace
            // "loading…" with the status of the old bars, as loaded_ is still set.
            const QSignalBlocker block(anchor_button_);
            anchor_button_->setChecked(false);
        }
        // The blocked signal skipped the handler that normally sends the studies, so they are sent
        // here without the anchor.
        chart_->set_studies(studies_config());
    }

    const QString id = QString::number(*security_->id());
    // Intraday needs this one request only, since its rail hides the blocks that use fundamentals
    // and index returns.
    if (intraday_) {
        api().get(*this, QStringLiteral("/v1/securities/%1/intraday").arg(id),
                  {{QStringLiteral("sessions"), selected_sessions()}},
                  [this](const Json& a) { on_intraday(a); }, [this](const ApiError& e) { on_bar_error(e); });
        ensure_rail();
        return;
    }
    // The whole history is read straight from the answer's text (read_eod_body): the general
    // parse of ten thousand bars costs several times the reading itself.
    const QString path = QStringLiteral("/v1/securities/%1/eod").arg(id);
    api().get_bytes(
        *this, path, {{QStringLiteral("adjusted"), selected_adjustment()}},
        [this, path](const QByteArray& body) {
            // The view borrows the body's bytes without copying them and is used inside this
            // callback only. No value means unreadable text, which takes the same way as a failed
            // request.
            std::optional<EodPayload> p = read_eod_body(std::string_view(body.constData(), std::size_t(body.size())));
            if (!p) {
                on_bar_error(ApiError{std::nullopt, QStringLiteral("invalid JSON from %1").arg(path)});
                return;
            }
            on_eod(std::move(*p));
        },
        [this](const ApiError& e) { on_bar_error(e); });
    // The fundamentals and the index board only feed rail rows; an index or a commodity has
    // no fundamentals, so a failure of either reads as an empty answer and is never reported.
    api().get(
        *this, QStringLiteral("/v1/securities/%1/metrics").arg(id),
        [this](const Json& a) {
            // Each side answer refills the blocks by itself and waits for no other; the table is
            // left alone, as its rows come from the bars.
            metrics_ = read_metrics(a);
            refill_rail();
        },
        [this](const ApiError&) {
            metrics_ = MetricsSnapshot{};
            refill_rail();
        });
    api().get(
        *this, QStringLiteral("/v1/indices/returns"),
        [this](const Json& a) {
            index_returns_ = read_index_returns(a);
            refill_rail();
        },
        [this](const ApiError&) {
            index_returns_ = IndexReturns{};
            refill_rail();
        });
    // While the server works on the answers.
    ensure_rail();
}

// Keeps candles_ and bars_ in step, one Bar per Candle in the same order. The chart's indices, the
// anchor and the visible window rely on this: index 5 means the same bar in both lists.
void ChartPanel::load_bars(Candles candles)
{
    candles_ = std::move(candles);
    std::vector<Bar> bars;
    bars.reserve(candles_.size());
    for (const Candle& c : candles_) bars.push_back(Bar{c.day, c.open, c.high, c.low, c.close, c.volume});
    bars_ = std::move(bars);
    chart_->set_bars(bars_);
    // Valid indices end at size − 1: with 250 bars an anchor at 250 is dropped and one at 249
    // stays.
    if (anchor_ && *anchor_ >= int(bars_.size())) anchor_.reset();
}

// The table and the blocks are refilled for an empty answer too, so that no figure of the former
// series stays beside "no price history".
void ChartPanel::on_eod(EodPayload p)
{
    load_bars(std::move(p.bars));
    // The remembered window was measured on the former series; apply_range sets a new one when
    // there are bars.
    applied_.reset();
    loaded_ = !candles_.empty();
    if (loaded_) {
        currency_ = p.currency;
        adjusted_ = p.adjusted;
        apply_range();
    } else {
        show_status(QStringLiteral("no price history for this security"), true);
    }
    rail()->refill_table(candles_);
    refill_rail();
}

// The server has already cut the answer to the chosen sessions, so no window is applied and
// applied_ stays empty.
void ChartPanel::on_intraday(const Json& answer)
{
    IntradayPayload p = read_intraday(answer);
    load_bars(std::move(p.bars));
    applied_.reset();
    loaded_ = !candles_.empty();
    if (loaded_) {
        currency_ = p.currency;
        interval_ = p.interval;
        requested_interval_ = p.requested_interval;
        sessions_ = p.sessions;
        note_ = p.note;
        // Flushed before the status is written, because that text reads the visible bar count and
        // the drawn mode from the chart.
        chart_->flush_range_change();
        write_status();
    } else {
        // The server's own note, when it sends one, takes the place of the general sentence.
        show_status(p.note.isEmpty() ? QStringLiteral("no intraday bars for this symbol") : p.note, true);
    }
    rail()->refill_table(candles_);
    refill_rail();
}

void ChartPanel::on_bar_error(const ApiError& error) { on_api_error(error); }

// Hands out pointers into the optionals, null for an answer that is not there, and they are valid
// for this call only. It goes through rail(), so it may also build the rail.
void ChartPanel::refill_rail()
{
    rail()->refill_blocks(candles_, metrics_ ? &*metrics_ : nullptr, index_returns_ ? &*index_returns_ : nullptr,
                         api().meta(), security_ ? security_->exchange() : QString());
}

// Loaded daily bars only need another window. An intraday range needs other sessions, and a daily
// panel without bars tries its load again, so both of these reload.
void ChartPanel::on_range_clicked(const QString& label)
{
    last_range_ = label;
    if (!intraday_ && loaded_) {
        apply_range();
        return;
    }
    reload();
}

// The window is inclusive at both ends and ends at the newest bar: with 250 bars the end is 249,
// and the start is found from the day texts. Without bars the end would be −1, hence the early
// return.
void ChartPanel::apply_range()
{
    if (intraday_ || bars_.empty()) return;
    QStringList labels;
    labels.reserve(qsizetype(candles_.size()));
    for (const Candle& c : candles_) labels << c.day;
    const int start = range_start_index(labels, selected_range());
    const int end = int(bars_.size()) - 1;
    chart_->set_visible_window(start, end);
    // Read back from the chart instead of taken from start and end, so that later comparisons use
    // what the chart reports. It is stored before the flush, so a range change reported there is
    // compared with the new window and the button stays checked.
    applied_ = chart_->visible_window();
    chart_->flush_range_change();
    write_status();
}

// Tells a manual pan or zoom from the window a button set. One bar of difference is tolerated at
// each end: with (0, 249) applied, (1, 249) keeps the button and (2, 249) unchecks it. Intraday
// buttons stay checked, as they name the loaded sessions and not the view.
void ChartPanel::on_view_range_changed()
{
    if (!loaded_) return;
    if (!intraday_ && applied_) {
        const auto [first, last] = chart_->visible_window();
        if (std::abs(first - applied_->first) > 1 || std::abs(last - applied_->second) > 1) {
            uncheck_group(range_group_);
            // Emptied so that further movement skips the comparison until a range is applied
            // again.
            applied_.reset();
        }
    }
    write_status();
}

// The choice is stored for every function, CNDL included, but a new CNDL panel still starts with
// its fixed type, because the constructor looks at that first.
void ChartPanel::on_type_chosen(const QString& type)
{
    if (!RENDER_MODES.contains(type)) return;
    AccountSettings& store = settings();
    store.setValue(type_key(MNEMONIC()), type);
    store.sync();
    chart_->set_render_mode(type);
    write_status();
}

// Pressing the button only arms it, and the next bar click sets the anchor. Releasing it disarms
// or removes the anchor; the studies are sent again only if there was one to remove.
void ChartPanel::on_anchor_toggled(bool checked)
{
    if (checked) {
        armed_ = true;
    } else {
        armed_ = false;
        if (anchor_) {
            anchor_.reset();
            chart_->set_studies(studies_config());
        }
    }
    write_status();
}

// One click uses up the armed state, so later clicks do not move the anchor. The button stays
// checked, and pressing it again is what removes the line.
void ChartPanel::on_bar_clicked(int index)
{
    if (!armed_ || index < 0 || index >= int(bars_.size())) return;
    anchor_ = index;
    armed_ = false;
    chart_->set_studies(studies_config());
    write_status();
}

// Joins the parts that have a value, so daily mode simply lacks interval and sessions. With type
// auto drawn as candle, 2500 bars, 250 in view, USD and split, it reads "auto → candle · 2500 bars
// · 250 visible · USD · split-adjusted".
QString ChartPanel::status_text() const
{
    QStringList parts;
    // A served interval that differs from the requested one is shown as "1m → 5m" and takes the
    // place of the note.
    if (!requested_interval_.isEmpty() && !interval_.isEmpty() && requested_interval_ != interval_)
        parts << QStringLiteral("%1 → %2").arg(requested_interval_, interval_);
    else if (!note_.isEmpty())
        parts << note_;
    if (anchor_ && *anchor_ < int(bars_.size()))
        parts << QStringLiteral("VWAP anchored %1").arg(bars_[std::size_t(*anchor_)].label);
    else if (armed_)
        parts << QStringLiteral("click a bar to anchor VWAP");
    if (chart_type() == QLatin1String("auto")) parts << QStringLiteral("auto → %1").arg(chart_->drawn_mode());
    parts << QStringLiteral("%1 bars").arg(bars_.size());
    parts << QStringLiteral("%1 visible").arg(chart_->visible_bar_count());
    if (!interval_.isEmpty()) parts << interval_;
    if (!sessions_.isEmpty())
        parts << (sessions_ == QLatin1String("1") ? QStringLiteral("1 session")
                                                  : QStringLiteral("%1 sessions").arg(sessions_));
    if (!currency_.isEmpty()) parts << currency_;
    if (!adjusted_.isEmpty()) parts << QStringLiteral("%1-adjusted").arg(adjusted_);
    return parts.join(SEP);
}

// Does nothing without loaded bars, so that choosing a type or pressing the anchor does not
// overwrite the message of an empty answer.
void ChartPanel::write_status()
{
    if (!loaded_) return;
    show_status(status_text());
}

// Exports all loaded candles, whatever part of them is visible; no value means there is nothing to
// export.
std::optional<QString> ChartPanel::export_content() const
{
    if (candles_.empty()) return std::nullopt;
    QList<QVariantList> rows;
    rows.reserve(qsizetype(candles_.size()));
    for (const Candle& c : candles_) {
        QVariant volume = c.volume;
        // A whole volume is written as an integer: 1250000.0 becomes 1250000. Below 9e15 a double
        // holds whole numbers exactly and the cast fits 64 bits; a fraction, a NaN or an infinity
        // fails the test and stays a double.
        if (std::isfinite(c.volume) && c.volume == std::floor(c.volume) && std::abs(c.volume) < 9e15)
            volume = static_cast<qlonglong>(c.volume);
        rows.push_back({c.day, c.open, c.high, c.low, c.close, volume});
    }
    return rows_to_csv({QStringLiteral("date"), QStringLiteral("open"), QStringLiteral("high"), QStringLiteral("low"),
                        QStringLiteral("close"), QStringLiteral("volume")},
                       rows);
}

}  // namespace functions::charting
