/*
 * Runs the cross-listings panel from request to screen. refresh() drops the old payload and asks
 * for the listings over the chosen window; on_answer() parses them, selects the first pair and
 * calls render(), which redraws the board, rail, ribbon, chart and status from payload_ and
 * selected_. A click on a row changes selected_ and renders again without a new request. render(),
 * fill_rail(), ribbon_items() and write_status() dereference payload_ unchecked, so they may run
 * only while an answer is held. The shown_ members keep the last figures for on_failed() to
 * repaint.
 */
#include "functions/company/xlpd_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/api_client.h"
#include "shell/command/command.h"
#include "functions/company/flip_body.h"
#include "functions/company/stale_marks.h"
#include "core/palette.h"
#include "widgets/dual_axis_chart.h"
#include "widgets/elided_label.h"
#include "core/formatters.h"
#include "widgets/in_place.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/plot/plot.h"
#include "widgets/table_view.h"
#include "core/wire.h"
#include "widgets/window_choices.h"

namespace functions::company {
namespace {

const QString SEP = QStringLiteral(" \u00b7 ");

// The board marks only the primary ("*") and a same-venue leg ("!"); a Close carries no mark,
// so the footnote names no mark for it.
const QString FOOTNOTE = QStringLiteral(
    "one call over stored data \u2014 no provider quota is spent when this panel loads \u00b7 *xPrim is every leg's "
    "standing size against the primary, and Prem % is blank wherever it falls outside \u00b15% of 1*: a depositary "
    "line carries a ratio nothing here stores, so its level would read as a 90% discount rather than a 10:1 ADR. The "
    "tell that a multiple is a ratio and not a mispricing is that it is round \u2014 9.9690, 5.0290, 4.9978, 4.0027 "
    "across the London ADRs on this box \u00b7 *that \u00b15% is a convention, not an edge*, which is why xPrim stays "
    "visible: the multiples here run unbroken from 0.0133 to 1,499.81, and the nearest neighbours across the line are "
    "two genuine 1:1 listings 0.0009 apart \u00b7 vs med, Band and %ile survive a ratio, because a constant cancels "
    "out of a multiple measured against its own median \u00b7 *Band is the pair's own tracking and it is what a "
    "premium must be read against \u2014 it has nothing to do with xPrim*: the tightest row in the population is a "
    "9.9690x ADR banding at 0.94%, while legs sitting at par band at 392%. %ile takes the accent past the 90th of "
    "the pair's own history, the only sense in which a premium here is called wide \u00b7 Close is each venue's own "
    "quoted price; the crossing happens inside the premium, on the close's own ECB day \u00b7 prices are "
    "split-adjusted per leg, which is not cosmetic \u2014 27 legs here had a split recorded on one side only, and one "
    "reads a 9,909% band raw against 3.91% adjusted \u00b7 the premium is taken on the shared calendar DATE: the legs "
    "close hours apart, but lagging the earlier one raises the dispersion on every venue pair measured \u00b7 "
    "double-click a row for GP; Ctrl+E exports");

// The list is built on the first call and kept for the life of the program, so the reference
// handed out stays valid.
const QList<LookbackWindow>& WINDOWS()
{
    static const QList<LookbackWindow> offered =
        lookback_windows({QStringLiteral("1Y"), QStringLiteral("2Y"), QStringLiteral("5Y")});
    return offered;
}

// The size of the price picks the decimals: 12.345 gets two, while 0.0456 gets four, since two
// would leave 0.05 of it. The absolute value is tested, so a sign does not change the choice.
QString fmt_close(const QVariant& v)
{
    const std::optional<double> x = to_float(v);
    if (!x) return MISSING_TEXT;
    return fmt_number(*x, std::abs(*x) >= 1.0 ? 2 : 4);
}
// Takes a fraction and gives percent without the sign: 0.625 becomes 62.5. The column title
// carries the sign on the board, and ribbon_items() appends its own.
QString fmt_share(const QVariant& v)
{
    const std::optional<double> x = to_float(v);
    return x ? fmt_number(*x * 100.0, 1) : MISSING_TEXT;
}
QString fmt_signed2(const QVariant& v) { return fmt_signed(v, 2); }
// Four decimals keep a nearly round ratio apart from a round one: 9.969 prints as 9.9690x and not
// as 10x.
QString fmt_multiple(const QVariant& v)
{
    const std::optional<double> x = to_float(v);
    return x ? fmt_number(*x, 4) + QLatin1Char('x') : MISSING_TEXT;
}
QString fmt_two(const QVariant& v) { return fmt_number(v, 2); }

// Green at or above 0, red below; the default colour when missing.
QVariant sign_fg(const QVariant& v)
{
    const std::optional<double> x = to_float(v);
    if (!x) return {};
    return *x >= 0.0 ? UP_GREEN : DOWN_RED;
}
// Ignores the value, so a whole column can be muted through the same hook that colours others by
// their figure.
QVariant muted(const QVariant&) { return MUTED; }

// Each key here must match one that board_rows() sets, and so must each tooltip key, because the
// row is a set of named values and the column finds its cell by name. Renaming one side alone cuts
// the column off from its data.
ColumnSpecs board_columns()
{
    // Builds a right-aligned figure column. The tip argument is the row key that holds the hover
    // text, not the text itself; a null tip leaves the tooltip key empty.
    auto figure = [](const char* key, const char* title, CellFormatter f, ColourHook fg = {}, const char* tip = nullptr,
                     bool fence = false) {
        return ColumnSpec{.key = QString::fromLatin1(key), .title = QString::fromUtf8(title), .align = QStringLiteral("right"),
                          .formatter = std::move(f), .foreground = std::move(fg),
                          .tooltip_key = tip ? QString::fromLatin1(tip) : QString(), .fence = fence};
    };
    return {
        ColumnSpec{.key = QStringLiteral("listing"), .title = QStringLiteral("Listing"), .tooltip_key = QStringLiteral("listing_tip")},
        ColumnSpec{.key = QStringLiteral("currency"), .title = QStringLiteral("Ccy"), .foreground = muted},
        figure("close", "Close", fmt_close, {}, "close_tip"),
        figure("share", "Venue %", fmt_share, {}, "share_tip", true),
        figure("age", "Age", [](const QVariant& v) { return fmt_number(v, 0); },
               [](const QVariant& v) {
                   // Red starts above the limit, not at it: with STALE_DAYS at 5, an age of 5 is
                   // white and 6 is red. A missing age is muted, so it reads neither as fresh nor
                   // as stale.
                   const std::optional<double> x = to_float(v);
                   if (!x) return QVariant(MUTED);
                   return QVariant(*x > XlpdPanel::STALE_DAYS ? DOWN_RED : WHITE);
               }),
        figure("premium", "Prem %", fmt_signed2, sign_fg, nullptr, true),
        figure("multiple", "xPrim", fmt_multiple, muted, "multiple_tip"),
        figure("relative", "vs med %", fmt_signed2, sign_fg),
        figure("band", "Band %", fmt_two, muted),
        figure("percentile", "%ile", fmt_two,
               [](const QVariant& v) {
                   // The limit itself is included here: 90.0 takes the accent, 89.9 stays white,
                   // and a missing percentile is muted.
                   const std::optional<double> x = to_float(v);
                   if (!x) return QVariant(MUTED);
                   return QVariant(*x >= XlpdPanel::UNUSUAL_PCTILE ? AMBER : WHITE);
               }),
    };
}

// Keeps missing apart from zero: none becomes an invalid QVariant, while 0.0 stays a real figure
// that is formatted and coloured.
QVariant cell(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }

QString legs(int n) { return n == 1 ? QStringLiteral("1 leg") : QStringLiteral("%1 legs").arg(n); }

QString or_dash(const QString& t) { return t.isEmpty() ? MISSING_TEXT : t; }

}  // namespace


XlpdPanel::XlpdPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    PanelFrame frame = begin_panel(this, QStringLiteral("XLPD \u2014 Cross-Listings"));
    // Holding the title at its full text width keeps the toolbar's other widgets from squeezing it
    // in a narrow panel.
    frame.title->setMinimumWidth(frame.title->sizeHint().width());
    window_ = window_choice_box(this, WINDOWS(), QStringLiteral("2Y"), QStringLiteral("%1 window"));
    window_->setObjectName(QStringLiteral("window_box"));
    window_->setToolTip(QStringLiteral("the history the band, the percentile and the median ratio are measured over"));
    frame.toolbar->addWidget(window_);
    reload_ = ::reload_button(this);
    frame.toolbar->addWidget(reload_);
    ribbon_ = frame.ribbon();
    // There are no figures before the first answer, so the ribbon waits for render() to show it. A
    // first request that fails leaves it hidden.
    ribbon_->hide();

    board_ = new BoardModel(board_columns(), this);
    board_->setObjectName(QStringLiteral("model"));

    // The body is placed first and every block made in the widget it stays in: a table or a
    // chart moved after it was measured is styled again, whole.
    auto* body = new FlipBody(true, this);
    frame.add_board(body, 1);
    auto* left = new QWidget(body->content());
    left->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->setSpacing(12);
    // The board alone is made loose and moved once into its box: it takes its first measure
    // from the size it starts at, and its columns are tuned to a loose start.
    board_view_ = make_table_view(board_, {.export_panel = this, .fit_height = true});
    board_view_->setObjectName(QStringLiteral("board"));
    listings_box_ = new SectionBox(QStringLiteral("Listings"), board_view_, left, {.align_left = true});
    listings_box_->setObjectName(QStringLiteral("listings_box"));
    left_layout->addWidget(listings_box_, 0);
    SectionBox* history_box = section_box(QStringLiteral("History"), left, [&](QWidget* box) {
        auto* history = new QWidget(box);
        auto* history_layout = new QVBoxLayout(history);
        history_layout->setContentsMargins(0, 0, 0, 0);
        history_layout->setSpacing(4);
        chart_ = new DualAxisChart(DualAxisOptions{.date_axis = true}, history);
        chart_->setObjectName(QStringLiteral("chart"));
        chart_->setMinimumHeight(240);
        // draw_chart() puts both of its lines on the left axis, as both are percentages, so the
        // right axis would stand empty.
        chart_->plot()->show_right_axis(false);
        history_layout->addWidget(chart_, 1);
        chart_note_ = new ElidedLabel(history);
        chart_note_->setObjectName(QStringLiteral("chartNote"));
        history_layout->addWidget(chart_note_);
        return history;
    });
    left_layout->addWidget(history_box, 1);

    auto* rail = new QWidget(body->content());
    auto* rail_layout = new QVBoxLayout(rail);
    rail_layout->setContentsMargins(0, 0, 0, 0);
    rail_layout->setSpacing(12);
    // The counts go with what fill_rail() writes: seven entries for a selected leg, where Multiple
    // and Premium share one place, and five for the family. Change a count and its entries
    // together.
    std::tie(selected_box_, selected_rows_) = kv_box(QStringLiteral("Selected leg"), 7, rail);
    selected_box_->set_note(QStringLiteral("a premium is only printed where the two legs are the same size"));
    std::tie(family_box_, family_rows_) = kv_box(QStringLiteral("Family"), 5, rail);
    selected_box_->setObjectName(QStringLiteral("selected_box"));
    family_box_->setObjectName(QStringLiteral("family_box"));
    family_box_->set_note(QStringLiteral("a single-currency family is crossed through no FX rate at all"));
    rail_layout->addWidget(selected_box_);
    rail_layout->addWidget(family_box_);
    rail_layout->addStretch(1);
    rail->setMinimumWidth(240);
    body->set_blocks(left, rail);

    status_ = end_panel(frame, FOOTNOTE);

    // Connected after the box has taken its 2Y default, so setting that default does not call
    // reload(). From here on each change of window loads again, because the server measures the
    // band, percentile and median over the days it is sent.
    connect(window_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    connect(board_view_, &QTableView::clicked, this, [this](const QModelIndex& i) { select_row(i.row()); });
    connect(board_view_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { drill_row(i.row()); });
}

QLabel* XlpdPanel::status_label() const { return status_; }

QAbstractItemModel* XlpdPanel::main_model() const { return board_; }

// The item text is made from "%1 window", so the part before the first space is the short label:
// "2Y window" gives "2Y". A change to that template has to keep the label first.
QString XlpdPanel::window_label() const { return window_->currentText().section(QLatin1Char(' '), 0, 0); }

// The days are kept as the item's data, apart from its text. With no item chosen the data is
// invalid and toInt() gives 0.
int XlpdPanel::window_days() const { return window_->currentData().toInt(); }

void XlpdPanel::refresh()
{
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("XLPD needs a symbol \u2014 try \u201cSHEL:LSE XLPD\u201d"), true);
        return;
    }
    // Dropped before the request goes out. The old rows stay on the board while loading, and a
    // click on one of them then finds no payload in select_row() and does nothing, so render()
    // cannot run on absent data.
    payload_.reset();
    selected_.reset();
    show_status(QStringLiteral("loading listings\u2026"));
    api().get(*this, QStringLiteral("/v1/securities/%1/listings").arg(*security_->id()),
              {{QStringLiteral("days"), QString::number(window_days())}}, [this](const Json& a) { on_answer(a); },
              [this](const ApiError& e) { on_failed(e.text()); });
}

void XlpdPanel::on_answer(const Json& answer)
{
    // Parsed into a local first, so an unreadable answer takes the failure path without ever
    // becoming payload_.
    CrossListingsPayload p = read_cross_listings(answer);
    if (!p.readable) {
        on_failed(QStringLiteral("malformed answer"));
        return;
    }
    payload_ = std::move(p);
    // The first pair is the default selection. A family with no pairs, or a first pair without an
    // id, leaves selected_ empty, and the rail, ribbon and chart then show their nothing-selected
    // forms. A choice made by clicking does not outlive a reload, as refresh() has cleared it.
    selected_ = payload_->pairs.isEmpty() ? std::nullopt : payload_->pairs.front().security_id;
    render();
}

void XlpdPanel::on_failed(const QString& error)
{
    // Both go together: selected_ is an id within payload_ and means nothing without it. With the
    // payload gone, selected_pair(), line_of() and board_rows() return empty results.
    payload_.reset();
    selected_.reset();
    board_->set_rows({});
    // The rail and the ribbon keep the previous answer's figures, muted and marked stale.
    if (!shown_ribbon_.isEmpty()) {
        // The muted versions are made for display and the shown_ members stay as they were, so a
        // second failure in a row starts from the same figures. An empty shown_ribbon_ means
        // render() has not run yet and there is nothing to keep.
        ribbon_->set_items(muted_items(shown_ribbon_));
        fill_kv(selected_rows_, muted_entries(shown_selected_));
        fill_kv(family_rows_, muted_entries(shown_family_));
        for (SectionBox* box : {selected_box_, family_box_}) box->set_caption(STALE_CAPTION);
    }
    show_status(QStringLiteral("listings unavailable (%1)").arg(error), true);
}

// The pointer leads into payload_->lines, so it is good only until the payload is replaced or
// reset. Use it within one call and do not store it.
const ListingLine* XlpdPanel::line_of(std::optional<qint64> id) const
{
    if (!payload_ || !id) return nullptr;
    for (const ListingLine& l : payload_->lines)
        if (l.security_id == id) return &l;
    return nullptr;
}

// The selection is held as an id and looked up on each use, so a new payload cannot leave a
// dangling pointer behind. The result is null when nothing is selected or no pair has the id, and
// callers must check for that.
const ListingPair* XlpdPanel::selected_pair() const
{
    if (!payload_ || !selected_) return nullptr;
    for (const ListingPair& p : payload_->pairs)
        if (p.security_id == selected_) return &p;
    return nullptr;
}

// Joins two lists by security id. Each line of the payload makes one row, in the payload's order,
// and the pair with the same id adds the comparison figures. A line without a pair gets none of
// those keys, so its premium, multiple, deviation, band and percentile have no value to show.
BoardEntries XlpdPanel::board_rows() const
{
    BoardEntries rows;
    if (!payload_) return rows;
    for (const ListingLine& l : payload_->lines) {
        const ListingPair* pair = nullptr;
        // The test is needed because two empty optionals compare equal: without it, a line with no
        // id would be joined to a pair that has no id either.
        if (l.security_id)
            for (const ListingPair& p : payload_->pairs)
                if (p.security_id == l.security_id) pair = &p;
        // An unknown flag reads as false, so a mark is printed only on a definite yes.
        const bool primary = l.is_primary.value_or(false), same_venue = l.same_venue.value_or(false);
        // The marks go onto a display copy. The plain symbol is stored under its own key, because
        // drill_row() builds a command from it and a "*" or "!" would become part of the name.
        QString listing = or_dash(l.symbol);
        if (primary) listing += QLatin1Char('*');
        if (same_venue) listing += QLatin1Char('!');
        QVariant listing_tip;
        if (primary)
            listing_tip = QStringLiteral("the primary listing every other leg is measured against");
        else if (same_venue)
            listing_tip = QStringLiteral(
                "linked on the primary's own exchange \u2014 dual listing is cross-venue by definition, so this link is "
                "the vendor's, not the ISIN resolver's");
        // traded_last is an optional compared with false, so just a definite no adds the remark.
        // When it is unknown the tooltip is the date alone.
        const QString close_tip = l.traded_last == false
                                      ? QStringLiteral("%1 \u00b7 this leg did not trade that session").arg(or_dash(l.last_day))
                                      : or_dash(l.last_day);
        const QString share_tip = QStringLiteral("%1 a day in %2, over the last 63 sessions")
                                      .arg(fmt_millions(l.adv_turnover_base), payload_->base_currency);
        QVariant multiple_tip;
        // par has three states. False explains the figure as a ratio, true as a size beside a real
        // premium, and unknown leaves the tooltip invalid instead of claiming either.
        if (pair && pair->par == false)
            multiple_tip = QStringLiteral(
                "this leg is not par with the primary, so its level is a ratio rather than a premium and Prem % is "
                "blank \u2014 the columns to the right measure it against its own median instead, which a constant "
                "ratio cancels out of");
        else if (pair && pair->par == true)
            multiple_tip = QStringLiteral(
                "the leg's standing size against the primary \u2014 inside the par band, so the premium beside it is a "
                "premium");
        BoardRow row{{QStringLiteral("security_id"), l.security_id ? QVariant(*l.security_id) : QVariant()},
                     {QStringLiteral("symbol"), l.symbol},
                     {QStringLiteral("exchange"), l.exchange},
                     {QStringLiteral("listing"), listing},
                     {QStringLiteral("listing_tip"), listing_tip},
                     {QStringLiteral("currency"), l.currency},
                     {QStringLiteral("close"), cell(l.close)},
                     {QStringLiteral("close_tip"), close_tip},
                     {QStringLiteral("share"), cell(l.turnover_share)},
                     {QStringLiteral("share_tip"), share_tip},
                     {QStringLiteral("age"), cell(l.age_days)}};
        if (pair) {
            row.set(QStringLiteral("premium"), cell(pair->premium_pct));
            row.set(QStringLiteral("multiple"), cell(pair->ratio_median));
            row.set(QStringLiteral("multiple_tip"), multiple_tip);
            row.set(QStringLiteral("relative"), cell(pair->relative_pct));
            row.set(QStringLiteral("band"), cell(pair->band_p90));
            row.set(QStringLiteral("percentile"), cell(pair->percentile));
        }
        rows.push_back(row);
    }
    return rows;
}

// Goes from row to pair through the id stored in the row. The row number cannot index the pairs,
// since the board has a row for each line and a line may have no pair; such a row matches nothing
// and the selection stays.
void XlpdPanel::select_row(int row)
{
    const std::optional<BoardRow> entry = board_->entry_at(row);
    if (!entry || !payload_) return;
    const QVariant id = entry->value(QStringLiteral("security_id"));
    // An invalid id has to stop here, because toLongLong() would turn it into 0 and the search
    // would run on a number that no row holds.
    if (!id.isValid()) return;
    for (const ListingPair& p : payload_->pairs)
        if (p.security_id == id.toLongLong()) {
            selected_ = p.security_id;
            // The whole panel is drawn again, because the ribbon and the chart follow the
            // selection as well as the rail.
            render();
            return;
        }
}

// Needs no payload_, as the row itself carries the symbol and the exchange; a double-click
// therefore works on rows still shown during a reload. When listing_command() gives none, nothing
// is emitted.
void XlpdPanel::drill_row(int row)
{
    const std::optional<BoardRow> entry = board_->entry_at(row);
    if (!entry) return;
    const std::optional<QString> command = listing_command(entry->value(QStringLiteral("symbol")).toString(),
                                                           entry->value(QStringLiteral("exchange")).toString());
    if (command) emit command_requested(*command);
}

void XlpdPanel::render()
{
    const CrossListingsPayload& p = *payload_;
    board_->set_rows(board_rows());
    int not_par = 0;
    // Adds 1 for each definite false and 0 for true or unknown. Pairs with par false, unknown,
    // true and false give 2, and the caption says "2 legs not par".
    for (const ListingPair& pair : p.pairs) not_par += pair.par == false;
    bool same_venue = false;
    // Looks for a single same-venue line, so the caption explains the "!" only when the board
    // prints one.
    for (const ListingLine& l : p.lines) same_venue = same_venue || l.same_venue.value_or(false);
    QString note = QStringLiteral("%1 basis \u00b7 * = primary").arg(or_dash(p.base_currency));
    if (not_par > 0) note += QStringLiteral(" \u00b7 %1 not par").arg(legs(not_par));
    if (same_venue) note += QStringLiteral(" \u00b7 ! = the primary's own exchange");
    listings_box_->set_caption(note);
    fill_rail();
    shown_ribbon_ = ribbon_items();
    ribbon_->set_items(shown_ribbon_);
    ribbon_->show();
    draw_chart();
    write_status();
}

void XlpdPanel::fill_rail()
{
    const CrossListingsPayload& p = *payload_;
    const QString base = p.base_currency;
    shown_selected_.clear();
    if (const ListingPair* pair = selected_pair()) {
        // A pair whose id has no line still needs something to read from. The static empty line
        // lives for the whole program, so the reference below is bound to a real object in both
        // cases.
        static const ListingLine none;
        const ListingLine* found = line_of(pair->security_id);
        const ListingLine& line = found ? *found : none;
        // trimmed() takes off the space left after the close when the line has no currency.
        shown_selected_ << KvEntry{QStringLiteral("Leg"), or_dash(pair->symbol)}
                        << KvEntry{QStringLiteral("Close"),
                                   QStringLiteral("%1 %2").arg(fmt_close(cell(line.close)), line.currency).trimmed()}
                        << KvEntry{base.isEmpty() ? QStringLiteral("Converted") : QStringLiteral("In %1").arg(base),
                                   fmt_close(cell(line.close_base))};
        // Only a definite not-par prints the median multiple. A par or unknown pair prints the
        // premium: muted when missing, green from 0 up, red below.
        if (pair->par == false) {
            shown_selected_ << KvEntry{QStringLiteral("Multiple"),
                                       fmt_multiple(cell(pair->ratio_median)) + QStringLiteral(" \u2014 not par"), AMBER};
        } else {
            const QString colour = !pair->premium_pct ? MUTED : *pair->premium_pct >= 0.0 ? UP_GREEN : DOWN_RED;
            shown_selected_ << KvEntry{QStringLiteral("Premium"), fmt_signed2(cell(pair->premium_pct)) + QLatin1Char('%'), colour};
        }
        shown_selected_ << KvEntry{QStringLiteral("Widest"), QStringLiteral("%1% on %2")
                                                                 .arg(fmt_signed2(cell(pair->extreme_pct)),
                                                                      or_dash(pair->extreme_day))};
        QString shared = fmt_number(pair->shared_days ? QVariant(*pair->shared_days) : QVariant(), 0);
        // A lag of 0 or an unknown lag adds nothing, while a lag of 2 adds "2d behind". The
        // dereference is covered by the test, as an empty optional reads as 0 and does not get
        // this far.
        if (pair->lag_days.value_or(0) != 0) shared += QStringLiteral(" \u00b7 %1d behind").arg(*pair->lag_days);
        shown_selected_ << KvEntry{QStringLiteral("Shared days"), shared}
                        << KvEntry{base.isEmpty() ? QStringLiteral("ADV") : QStringLiteral("ADV %1").arg(base),
                                   fmt_millions(line.adv_turnover_base)};
    } else {
        shown_selected_ << KvEntry{QStringLiteral("Selected"), MISSING_TEXT};
    }
    // Sets count distinct names: lines on LSE, LSE and NYSE are three listings at two venues.
    // Empty names are left out, or an unknown venue would count as one more.
    QSet<QString> venues, currencies;
    for (const ListingLine& l : p.lines) {
        if (!l.exchange.isEmpty()) venues.insert(l.exchange);
        if (!l.currency.isEmpty()) currencies.insert(l.currency);
    }
    shown_family_ = {
        {QStringLiteral("Base currency"), base},
        {QStringLiteral("Listings"), QString::number(p.lines.size())},
        {QStringLiteral("Venues"), QString::number(venues.size())},
        {QStringLiteral("Currencies"), QString::number(currencies.size())},
        {QStringLiteral("Window"), QStringLiteral("%1 to %2").arg(window_label(), or_dash(p.end))},
    };
    fill_kv(selected_rows_, shown_selected_);
    fill_kv(family_rows_, shown_family_);
    // Takes away the stale caption that on_failed() may have set, now that the figures are from
    // the answer in hand.
    for (SectionBox* box : {selected_box_, family_box_}) box->set_caption(QString());
}

StatItems XlpdPanel::ribbon_items() const
{
    const CrossListingsPayload& p = *payload_;
    // The first line flagged as primary is taken. With none flagged, the family and primary venue
    // cells show the missing text.
    const ListingLine* primary = nullptr;
    for (const ListingLine& l : p.lines)
        if (!primary && l.is_primary.value_or(false)) primary = &l;
    int stale = 0;
    // A missing age counts as 0 days and so not as stale. Ages of 2, 5, 7 and unknown give 1,
    // because the limit itself is not over it, the same as in the board's Age colour.
    for (const ListingLine& l : p.lines) stale += l.age_days.value_or(0.0) > STALE_DAYS;
    const ListingPair* pair = selected_pair();
    QString reading = MISSING_TEXT, reading_colour;
    if (pair) {
        if (pair->par == false) {
            reading = fmt_multiple(cell(pair->ratio_median));
            reading_colour = AMBER;
        } else {
            reading = fmt_signed2(cell(pair->premium_pct)) + QLatin1Char('%');
            // The order of the tests matters. A premium whose pair is not known to be par is amber
            // whatever its sign; a missing one is muted; only then is the value dereferenced to
            // choose green or red.
            reading_colour = pair->par != true        ? AMBER
                             : !pair->premium_pct     ? MUTED
                             : *pair->premium_pct >= 0 ? UP_GREEN
                                                       : DOWN_RED;
        }
    }
    return {
        {QStringLiteral("family"), primary ? or_dash(primary->symbol) : MISSING_TEXT},
        {QStringLiteral("basis"), or_dash(p.base_currency)},
        {QStringLiteral("listings"), QString::number(p.lines.size())},
        {QStringLiteral("primary venue"), (primary ? fmt_share(cell(primary->turnover_share)) : MISSING_TEXT) + QLatin1Char('%')},
        {QStringLiteral("selected"), pair ? or_dash(pair->symbol) : MISSING_TEXT},
        {QStringLiteral("reading"), reading, reading_colour},
        {QStringLiteral("%ile"), pair ? fmt_two(cell(pair->percentile)) : MISSING_TEXT},
        {QStringLiteral("stale legs"), QString::number(stale), stale > 0 ? DOWN_RED : QString()},
    };
}

void XlpdPanel::draw_chart()
{
    // Cleared before the pair is looked up, so when nothing is selected the last leg's lines do
    // not stay behind the note.
    chart_->clear_all();
    const ListingPair* pair = selected_pair();
    if (!pair) {
        chart_note_->setText(QStringLiteral("no other listing to compare against"));
        return;
    }
    // Each line has its own list of days, because a day may carry one reading and not the other.
    // Ten days with a deviation on all and a premium on six give lists of 10 and 6, and in each
    // the x and y stay the same length.
    std::vector<double> dx, dy, px, py;
    for (const ListingHistoryPoint& h : pair->history) {
        // The text is first tested as an ISO date and then converted. A day that fails either step
        // is skipped and leaves the other points in place.
        const std::optional<double> x = iso_date_days(h.day) ? iso_to_epoch(h.day) : std::nullopt;
        if (!x) continue;
        if (h.relative_pct) {
            dx.push_back(*x);
            dy.push_back(*h.relative_pct);
        }
        if (h.premium_pct) {
            px.push_back(*x);
            py.push_back(*h.premium_pct);
        }
    }
    const QString symbol = or_dash(pair->symbol);
    bool drawn = false;
    if (!dx.empty()) {
        chart_->add_left(QStringLiteral("%1 vs its own median (%)").arg(symbol), dx, dy, SERIES_COLORS.value(0));
        drawn = true;
    }
    // The premium line needs par to be definitely true, since for a ratio the level is no premium.
    // The deviation above is drawn whatever par says, because a constant ratio cancels out of it.
    if (pair->par == true && !px.empty()) {
        chart_->add_left(QStringLiteral("%1 premium (%)").arg(symbol), px, py, SERIES_COLORS.value(2));
        drawn = true;
    }
    chart_note_->setText(pair->par == false
                             ? QStringLiteral("%1 \u2014 not par, so only the deviation is drawn").arg(symbol)
                             : QStringLiteral("%1 \u00b7 the two lines differ by this pair's structural premium").arg(symbol));
    // Fitting waits until a line has been added, as an empty chart has no data range to fit.
    if (drawn) chart_->autofit();
}

// Gathers what is missing or odd about the pairs and joins it into one line. The plain count of
// listings with the basis is the fallback, shown only when there is nothing else to say.
void XlpdPanel::write_status()
{
    const CrossListingsPayload& p = *payload_;
    QStringList pieces;
    int no_session = 0, thin = 0, untraded = 0;
    for (const ListingPair& pair : p.pairs) {
        const bool shared = pair.shared_days.value_or(0) > 0;
        no_session += !shared;
        // A pair with no shared session has no band either, so it is left out here and is not
        // reported twice. Shared days of 0, 12 and 400, with a band on the last alone, give one
        // leg without a session and one too thin.
        thin += shared && !pair.band_p90;
        untraded += pair.both_traded == false;
    }
    if (no_session) pieces << QStringLiteral("%1 share no session with the primary").arg(legs(no_session));
    if (thin) pieces << QStringLiteral("%1 too thin for a band").arg(legs(thin));
    if (untraded) pieces << QStringLiteral("%1 did not trade on their newest day").arg(legs(untraded));
    // No pairs can mean two things, told apart by the lines: none at all is missing data, while
    // some lines mean the listing is there with nothing to compare it to.
    if (p.pairs.isEmpty())
        pieces << (p.lines.isEmpty() ? QStringLiteral("no listing data")
                                     : QStringLiteral("no other listing of this company is stored"));
    if (pieces.isEmpty()) pieces << QStringLiteral("%1 listings \u00b7 %2 basis").arg(p.lines.size()).arg(or_dash(p.base_currency));
    show_status(pieces.join(SEP));
}

}  // namespace functions::company
