/*
 * Shows a company's stored filings as a board with a text reader, a side rail, a lag chart and a
 * ribbon of counts, all filled from one answer. refresh() drops payload_ and requests a page;
 * on_answer() stores the new payload, selects its first row and calls render(), which fills the
 * widgets. A click changes selected_ and refills just the filer box and the reader. The fill,
 * draw, ribbon and status helpers read payload_ without a check, so they may run only while it is
 * held, and the click handlers test it first. Links from the reader, the rows and the EDGAR button
 * pass through open_link().
 */
#include "functions/company/cf_panel.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "core/api_client.h"
#include "functions/company/stale_marks.h"
#include "core/palette.h"
#include "widgets/combo_sizing.h"
#include "widgets/dual_axis_chart.h"
#include "widgets/elided_label.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/panel_frame.h"
#include "widgets/plot/plot.h"
#include "widgets/rail_scroll.h"
#include "widgets/table_view.h"
#include "core/wire.h"

namespace functions::company {
namespace {

const QString SEP = QStringLiteral(" \u00b7 ");

const QString FOOTNOTE = QStringLiteral(
    "*the statements these filings contain are deliberately not here* \u2014 the as-filed figures equal the "
    "fundamentals grid to the cent on every period both hold, and FA already reads it; what CF adds is the filing "
    "record itself \u00b7 *Lag is two different quantities*: on a 10-K/10-Q it is filed minus the period it covers, a "
    "reporting lag of weeks that takes the accent past 95 days, and on an 8-K the period IS the event, so the same "
    "subtraction is a disclosure lag of a day or two \u2014 the chart plots only the first kind \u00b7 the Items board "
    "is the company's own disclosure profile and each caption is the one its filing states, never a table of SEC "
    "codes kept here \u00b7 counts are the whole archive, the rows are the newest page of each form \u00b7 *archive "
    "depth is a fact about the name, not a window*: MSFT holds 7 annual reports reaching 2020 while a micro-cap "
    "furniture maker holds 19 reaching 2008 \u00b7 this feed serves three company forms and Form 4 and nothing else, "
    "so a 20-F reporter reads empty and so does a listing that has not filed yet \u2014 the panel says which it "
    "cannot tell apart \u00b7 Form 4 is counted from stored insider filings and is what this desk holds, not what "
    "the feed advertises, so a name nobody watches reads 0 beside a live archive \u00b7 *this panel spends quota*: "
    "30 units a cold open and 40 the first time a name is ever opened, nothing inside the server's cache window "
    "\u00b7 click a row for its text, double-click to open the filing on EDGAR; Ctrl+E exports");

// The combo box texts are built from these numbers and page_size() reads the number back out of
// the text, so there is no second list to keep in step.
constexpr int PAGE_SIZES[] = {25, 50, 100};
// Room for the three standing rows and the four that fill_filer() adds for a selected filing.
constexpr int FILER_ROWS = 7;
constexpr int ARCHIVE_ROWS = 5;

// Formats a day count without decimals and with a "d", so 38 reads "38d". A missing lag gives the
// missing text alone, without the unit. The board column and the ribbon's median share it.
QString lag_text(const QVariant& v)
{
    const std::optional<double> x = to_float(v);
    return x ? fmt_number(*x, 0) + QLatin1Char('d') : MISSING_TEXT;
}

// Trims first, since a space after the last dot would hide it from the loop. "Other Events. "
// becomes "Other Events", and a title made of dots alone becomes empty, which callers test for.
QString no_trailing_dots(QString t)
{
    t = t.trimmed();
    while (t.endsWith(QLatin1Char('.'))) t.chop(1);
    return t;
}

// Tells the forms whose lag is a reporting lag from those where it is not. The match is exact, so
// a form text such as "10-K/A" does not count.
bool periodic(const QString& form) { return form == QLatin1String("10-K") || form == QLatin1String("10-Q"); }

QString or_dash(const QString& t) { return t.isEmpty() ? MISSING_TEXT : t; }

// Keeps an unknown count apart from zero: a form without a count gives the missing text, while a
// stored 0 prints as "0".
QString count_of(const FilingsPayload& p, const QString& form)
{
    const std::optional<double> c = p.counts.value(form);
    return c ? fmt_number(*c, 0) : MISSING_TEXT;
}

// The keys must match those written by board_rows(). The two tooltip keys name entries that travel
// in the row without having a column of their own.
ColumnSpecs board_columns()
{
    return {
        ColumnSpec{QStringLiteral("filed_at"), QStringLiteral("Filed")},
        ColumnSpec{QStringLiteral("form"), QStringLiteral("Form")},
        ColumnSpec{.key = QStringLiteral("label"), .title = QStringLiteral("Covers"), .tooltip_key = QStringLiteral("label_tip")},
        ColumnSpec{.key = QStringLiteral("lag_days"), .title = QStringLiteral("Lag"), .align = QStringLiteral("right"),
                   .formatter = lag_text,
                   .foreground =
                       [](const QVariant& v) {
                           // A missing lag is muted, and amber starts strictly above the limit, so
                           // a filing exactly LATE_DAYS days after its period stays white.
                           const std::optional<double> x = to_float(v);
                           if (!x) return QVariant(MUTED);
                           return QVariant(*x > CfPanel::LATE_DAYS ? AMBER : WHITE);
                       },
                   .tooltip_key = QStringLiteral("lag_tip")},
        ColumnSpec{.key = QStringLiteral("exhibits"), .title = QStringLiteral("Exh"), .align = QStringLiteral("right"),
                   .formatter = [](const QVariant& v) { return fmt_number(v, 0); },
                   .foreground = [](const QVariant&) { return QVariant(MUTED); }},
    };
}

// The constructor sizes these columns by position, the first three to their contents and the
// fourth stretched, so a change of order here needs the same change there.
ColumnSpecs item_columns()
{
    return {
        ColumnSpec{QStringLiteral("item"), QStringLiteral("Item")},
        ColumnSpec{.key = QStringLiteral("count"), .title = QStringLiteral("Filed"), .align = QStringLiteral("right"),
                   .formatter = [](const QVariant& v) { return fmt_number(v, 0); }},
        ColumnSpec{QStringLiteral("last_filed"), QStringLiteral("Last")},
        ColumnSpec{.key = QStringLiteral("title"), .title = QStringLiteral("What it discloses"),
                   .formatter = [](const QVariant& v) { return or_dash(no_trailing_dots(v.toString())); }},
    };
}

// Passes a missing number on as an empty QVariant instead of 0, since a lag of 0 would read as a
// filing made on the day its period ended.
QVariant cell(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }

}  // namespace


// With link opening switched off the browser does not navigate by itself, but it still emits
// anchorClicked, which the panel connects to open_link().
FilingReader::FilingReader(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setObjectName(QStringLiteral("filingReader"));
    setFrameShape(QFrame::NoFrame);
}

// Answers each request for a resource with nothing, so a document shown here cannot pull in
// images, style sheets or files by naming them.
QVariant FilingReader::loadResource(int, const QUrl&) { return {}; }

// Builds the widgets first and connects their signals last. The ribbon, the items box and the lag
// box start hidden and are revealed by render().
CfPanel::CfPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    // The call that leaves the application is held in a member, so it can be replaced without
    // touching the code that decides which links to open.
    opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    PanelFrame frame = begin_panel(this, QStringLiteral("CF \u2014 Filings"));
    frame.title->setMinimumWidth(frame.title->sizeHint().width());
    page_ = new QComboBox(this);
    page_->setObjectName(QStringLiteral("page_box"));
    // The number must stay the first word of the text, because page_size() takes the part before
    // the first space.
    for (int n : PAGE_SIZES) page_->addItem(QStringLiteral("%1 per form").arg(n));
    page_->setToolTip(QStringLiteral("rows fetched of each form \u2014 each step costs 10 units a form, and the vendor "
                                     "rejects anything past 100"));
    adjust_to_contents(page_);
    frame.toolbar->addWidget(page_);
    edgar_ = new QPushButton(QStringLiteral("EDGAR"), this);
    edgar_->setObjectName(QStringLiteral("edgar_button"));
    edgar_->setToolTip(QStringLiteral("open this company's filing index on the SEC's web site (sec.gov)"));
    // Stays disabled until render() finds an index address in an answer.
    edgar_->setEnabled(false);
    frame.toolbar->addWidget(edgar_);
    reload_ = ::reload_button(this);
    frame.toolbar->addWidget(reload_);
    ribbon_ = frame.ribbon();
    ribbon_->hide();

    board_ = new BoardModel(board_columns(), this);
    board_->setObjectName(QStringLiteral("model"));
    // The splitter and the rail are placed before their blocks are made, each block in the
    // widget it stays in: a table moved after its first measure is styled again, whole.
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setChildrenCollapsible(false);
    frame.add_board(splitter_, 2);
    filings_box_ = new SectionBox(QStringLiteral("Filings"), nullptr, splitter_);
    filings_box_->setObjectName(QStringLiteral("filings_box"));
    splitter_->addWidget(filings_box_);
    auto* board_host = new QWidget(filings_box_);
    auto* board_row = new QHBoxLayout(board_host);
    board_row->setContentsMargins(0, 0, 0, 0);
    filings_box_->set_content(board_host);
    board_view_ = make_table_view(board_, {.export_panel = this, .parent = board_host});
    board_row->addWidget(board_view_, 0, Qt::AlignLeft);
    reader_box_ = new SectionBox(QStringLiteral("Filing text"), nullptr, splitter_);
    reader_box_->setObjectName(QStringLiteral("reader_box"));
    splitter_->addWidget(reader_box_);
    reader_ = new FilingReader(reader_box_);
    reader_box_->set_content(reader_);
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 2);

    ScrollingRail rail = scrolling_rail(260, 12, this);
    frame.add_side(rail.area, 1);
    QWidget* rail_body = rail.area->widget();
    std::tie(filer_box_, filer_rows_) = kv_box(QStringLiteral("Filer"), FILER_ROWS, rail_body);
    filer_box_->set_note(QStringLiteral("a CIK says the registrant exists, never which forms it files"));
    std::tie(archive_box_, archive_rows_) = kv_box(QStringLiteral("Archive"), ARCHIVE_ROWS, rail_body);
    archive_box_->set_note(QStringLiteral("the whole archive, not this page"));
    filer_box_->setObjectName(QStringLiteral("filer_box"));
    archive_box_->setObjectName(QStringLiteral("archive_box"));
    rail.blocks->addWidget(filer_box_);
    rail.blocks->addWidget(archive_box_);
    items_ = new BoardModel(item_columns(), this);
    items_->setObjectName(QStringLiteral("items_model"));
    items_box_ = new SectionBox(QStringLiteral("8-K items filed"), nullptr, rail_body);
    items_box_->setObjectName(QStringLiteral("items_box"));
    rail.blocks->addWidget(items_box_);
    lag_box_ = new SectionBox(QStringLiteral("Reporting lag"), nullptr, rail_body);
    lag_box_->setObjectName(QStringLiteral("lag_box"));
    rail.blocks->addWidget(lag_box_, 1);
    items_box_->hide();
    lag_box_->hide();
    // Made loose and moved once into its box, already in place: a stretched table takes its
    // first width from the size it starts at, and a loose one starts wider.
    QTableView* items_view =
        make_table_view(items_, {.size_mode = QStringLiteral("stretch"), .export_panel = this, .fit_height = true});
    // Code, count and date keep their width; the caption takes what the rail leaves, elided.
    for (int c = 0; c < 3; ++c) items_view->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    items_view->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    items_view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    items_box_->set_content(items_view, true);
    auto* lag = new QWidget(lag_box_);
    auto* lag_layout = new QVBoxLayout(lag);
    lag_layout->setContentsMargins(0, 0, 0, 0);
    lag_layout->setSpacing(4);
    lag_box_->set_content(lag);
    chart_ = new DualAxisChart(DualAxisOptions{.date_axis = true}, lag);
    chart_->setObjectName(QStringLiteral("chart"));
    chart_->setMinimumHeight(140);
    // The chart gets left-axis series only, so the right axis would stand empty.
    chart_->plot()->show_right_axis(false);
    lag_layout->addWidget(chart_, 1);
    chart_note_ = new ElidedLabel(lag);
    chart_note_->setObjectName(QStringLiteral("chartNote"));
    lag_layout->addWidget(chart_note_);

    status_ = end_panel(frame, FOOTNOTE);

    // Connected after the combo box is filled. Adding the first item to an empty box moves its
    // current index to 0 and emits this signal, which would start a reload in the middle of
    // construction.
    connect(page_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    connect(edgar_, &QPushButton::clicked, this, [this] { open_edgar(); });
    // The view's row number is used directly as an index into payload_->rows, so the board has to
    // keep the payload's order. A double click also sends a plain click first, so the row is
    // selected before its link opens.
    connect(board_view_, &QTableView::clicked, this, [this](const QModelIndex& i) { select_row(i.row()); });
    connect(board_view_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { open_row(i.row()); });
    connect(reader_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { open_link(url.toString()); });
}

QLabel* CfPanel::status_label() const { return status_; }

QAbstractItemModel* CfPanel::main_model() const { return board_; }

// Reads the number back from the chosen text: "50 per form" gives 50.
int CfPanel::page_size() const { return page_->currentText().section(QLatin1Char(' '), 0, 0).toInt(); }

QString CfPanel::status() const { return payload_ ? payload_->filer_status : QString(); }

// Requests one page for the current security. A missing id ends it before the held payload is
// dropped.
void CfPanel::refresh()
{
    if (!security_ || !security_->id()) {
        show_status(QStringLiteral("CF needs a symbol \u2014 try \u201cAAPL:US CF\u201d"), true);
        return;
    }
    // The board keeps its old rows while the new page loads. With no payload the click handlers
    // return early, so those rows cannot select or open anything in the meantime.
    payload_.reset();
    selected_.reset();
    edgar_->setEnabled(false);  // nothing to open while no payload is held
    show_status(QStringLiteral("loading filings\u2026"));
    api().get(*this, QStringLiteral("/v1/securities/%1/filings").arg(*security_->id()),
              {{QStringLiteral("limit"), QString::number(page_size())}}, [this](const Json& a) { on_answer(a); },
              [this](const ApiError& e) { on_failed(e.text()); });
}

// Takes over a readable answer and draws it; an unreadable one follows the same path as a failed
// request.
void CfPanel::on_answer(const Json& answer)
{
    FilingsPayload p = read_filings(answer);
    if (!p.readable) {
        on_failed(QStringLiteral("malformed answer"));
        return;
    }
    payload_ = std::move(p);
    // The old selection belongs to the previous page and is dropped first. The newest row becomes
    // the selection if it has an accession number; otherwise nothing is selected and the reader
    // falls back to the notes.
    selected_.reset();
    if (!payload_->rows.isEmpty() && !payload_->rows.front().accession_number.isEmpty())
        selected_ = payload_->rows.front().accession_number;
    render();
}

// Empties the board and the items table and disables the EDGAR button, since without a payload
// there is nothing for them to act on.
void CfPanel::on_failed(const QString& error)
{
    payload_.reset();
    selected_.reset();
    board_->set_rows({});
    items_->set_rows({});
    edgar_->setEnabled(false);
    // The ribbon and the rail keep the previous answer's figures, muted and marked stale.
    if (!shown_ribbon_.isEmpty()) {
        // shown_ribbon_ holds the items as last drawn in full colour, so a second failure in a row
        // mutes the original again and not an already muted copy.
        ribbon_->set_items(muted_items(shown_ribbon_));
        for (SectionBox* box : {filer_box_, archive_box_}) box->set_caption(STALE_CAPTION);
    }
    show_status(QStringLiteral("filings unavailable (%1)").arg(error), true);
}

// Builds one entry per filing in the payload's order, which select_row() and open_row() rely on
// when they index by row number. Without a payload the result is empty.
BoardEntries CfPanel::board_rows() const
{
    BoardEntries rows;
    if (!payload_) return rows;
    for (const FilingRow& r : payload_->rows) {
        QVariant label_tip, lag_tip;
        if (r.form == QLatin1String("8-K")) {
            QStringList parts;
            for (const FilingSection& s : r.sections) {
                // A section without a title is represented by its item code. Sections titled
                // "Other Events." and an untitled "9.01" give the tooltip "Other Events; 9.01".
                const QString t = no_trailing_dots(s.title.isEmpty() ? s.item : s.title);
                if (!t.isEmpty()) parts << t;
            }
            // With no usable part the tooltip stays an empty QVariant instead of an empty string.
            if (!parts.isEmpty()) label_tip = parts.join(QStringLiteral("; "));
            lag_tip = QStringLiteral("an 8-K's period IS the event it discloses, so this is how fast the company reported "
                                     "it \u2014 not a reporting lag");
        } else {
            if (!r.period_end.isEmpty()) label_tip = QStringLiteral("period of report %1").arg(r.period_end);
            lag_tip = QStringLiteral("filed this many days after the period closed; the SEC's own deadlines run 60\u201390 "
                                     "days by filer class");
        }
        rows.push_back(BoardRow{{QStringLiteral("accession_number"), r.accession_number},
                                {QStringLiteral("filed_at"), r.filed_at},
                                {QStringLiteral("form"), r.form},
                                {QStringLiteral("label"), r.label},
                                {QStringLiteral("label_tip"), label_tip},
                                {QStringLiteral("lag_days"), cell(r.lag_days)},
                                {QStringLiteral("lag_tip"), lag_tip},
                                {QStringLiteral("exhibits"), int(r.exhibits.size())},
                                {QStringLiteral("url"), r.url}});
    }
    return rows;
}

// Finds the selected filing by accession number, so the selection does not depend on a row
// position. The pointer refers into payload_ and must not be kept once that is replaced or reset.
// It is null with no payload, no selection or no match, and the first row wins if a number occurs
// twice.
const FilingRow* CfPanel::selected_row() const
{
    if (!payload_ || !selected_) return nullptr;
    for (const FilingRow& r : payload_->rows)
        if (r.accession_number == *selected_) return &r;
    return nullptr;
}

// Ignores clicks outside the payload and rows without an accession number, as selected_ could not
// point back to such a row. The board, chart and ribbon do not depend on the selection and are
// left alone.
void CfPanel::select_row(int row)
{
    if (!payload_ || row < 0 || row >= payload_->rows.size()) return;
    const QString accession = payload_->rows[row].accession_number;
    if (accession.isEmpty()) return;
    selected_ = accession;
    fill_filer();
    fill_reader();
}

// Opens the address only if web_link() accepts the text and an opener is set. Anything else is
// dropped silently.
void CfPanel::open_link(const QString& text)
{
    if (const std::optional<QUrl> url = web_link(text); url && opener) opener(*url);
}

// Needs no selection: the address comes from the row itself, so a filing without an accession
// number can still be opened.
void CfPanel::open_row(int row)
{
    if (!payload_ || row < 0 || row >= payload_->rows.size()) return;
    open_link(payload_->rows[row].url);
}

void CfPanel::open_edgar()
{
    if (payload_) open_link(payload_->edgar_url);
}

// Redraws the whole panel from payload_, which must be held. selected_ has to be settled
// beforehand, because the filer box and the reader both look it up.
void CfPanel::render()
{
    const FilingsPayload& p = *payload_;
    board_->set_rows(board_rows());
    BoardEntries items;
    for (const FilingItem& i : p.items)
        items.push_back(BoardRow{{QStringLiteral("item"), i.item},
                                 {QStringLiteral("count"), cell(i.count)},
                                 {QStringLiteral("last_filed"), i.last_filed},
                                 {QStringLiteral("title"), i.title}});
    items_->set_rows(items);
    edgar_->setEnabled(!p.edgar_url.isEmpty());
    // An answer with no filings is valid. The items and lag boxes are then hidden, and the reader
    // gets most of the height to show why the board is empty.
    const bool any = !p.rows.isEmpty();
    set_shown(items_box_, any);
    set_shown(lag_box_, any);
    splitter_->setSizes(any ? QList<int>{430, 300} : QList<int>{150, 580});

    if (!any) {
        filings_box_->set_caption(QStringLiteral("nothing filed under the forms this feed serves"));
        items_box_->set_caption(QString());
    } else {
        // Adds up the archive counts of the served forms, with an unknown count as 0. Counts of 7,
        // 20 and 60 give 87, so a page of 75 rows reads "newest 75 of 87".
        double held = 0;
        for (const QString& f : p.forms) held += p.counts.value(f).value_or(0.0);
        filings_box_->set_caption(QStringLiteral("newest %1 of %2 filings held \u00b7 archive from %3")
                                      .arg(p.rows.size())
                                      .arg(fmt_number(held, 0), or_dash(p.archive_from)));
        // Tells a page without 8-K items from one that has them. The number quoted is the
        // archive's 8-K count, while the items listed come from the answer as they stand.
        items_box_->set_caption(p.items.isEmpty() ? QStringLiteral("no 8-K on this page")
                                                  : QStringLiteral("over the %1-filing archive's newest page")
                                                        .arg(fmt_number(p.counts.value(QStringLiteral("8-K")).value_or(0.0), 0)));
    }
    fill_filer();
    KvEntries archive;
    for (const QString& f : p.forms) archive << KvEntry{f, fmt_number(p.counts.value(f).value_or(0.0), 0)};
    // Form 4 goes last, and the trimming below removes the fifth entry until five are left. With
    // six forms and Form 4 the first four and Form 4 remain, so the closing row is not the one
    // cut.
    archive << KvEntry{QStringLiteral("Form 4"), QStringLiteral("%1 \u00b7 INSF").arg(count_of(p, QStringLiteral("4")))};
    while (archive.size() > ARCHIVE_ROWS) archive.removeAt(ARCHIVE_ROWS - 1);
    fill_kv(archive_rows_, archive);
    // Kept as a member because on_failed() needs these items to redraw the ribbon muted.
    shown_ribbon_ = ribbon_items();
    ribbon_->set_items(shown_ribbon_);
    ribbon_->show();
    // Removes the stale caption that an earlier failure may have left on the two boxes.
    for (SectionBox* box : {filer_box_, archive_box_}) box->set_caption(QString());
    draw_chart();
    fill_reader();
    write_status();
}

// Fills the filer box from the payload and, if a filing is selected, adds its details. It runs on
// a full render and again on each accepted click.
void CfPanel::fill_filer()
{
    const FilingsPayload& p = *payload_;
    const QString& s = p.filer_status;
    // A status outside the three known ones shows the missing text. Just "filer" is drawn white,
    // so the unknown case is amber together with the two explained ones.
    const QString state = s == QLatin1String("filer")           ? QStringLiteral("files with the SEC")
                          : s == QLatin1String("no_filings")    ? QStringLiteral("none of the served forms")
                          : s == QLatin1String("not_us_listed") ? QStringLiteral("not an SEC filing symbol")
                                                                : MISSING_TEXT;
    KvEntries rows = {
        {QStringLiteral("State"), state, s == QLatin1String("filer") ? WHITE : AMBER},
        {QStringLiteral("CIK"), or_dash(p.cik)},
        {QStringLiteral("Archive from"), or_dash(p.archive_from)},
    };
    // These four rows bring the box from three to seven, the number it was built with.
    if (const FilingRow* r = selected_row()) {
        rows << KvEntry{QStringLiteral("Selected"), QStringLiteral("%1 %2").arg(r->form, r->label).trimmed()}
             << KvEntry{QStringLiteral("Filed"), or_dash(r->filed_at)}
             << KvEntry{QStringLiteral("Accession"), or_dash(r->accession_number)}
             << KvEntry{QStringLiteral("Exhibits"), QString::number(r->exhibits.size())};
    }
    fill_kv(filer_rows_, rows);
}

// Chooses between three views: the payload's notes when no filing is selected, a fixed text for a
// filing with neither sections nor exhibits, and otherwise the item texts followed by the
// exhibits.
void CfPanel::fill_reader()
{
    const FilingsPayload& p = *payload_;
    const FilingRow* r = selected_row();
    if (!r) {
        // With no selection and no notes the reader is cleared, caption included, so the text of
        // an earlier filing does not stay behind.
        if (p.notes.isEmpty()) {
            reader_->clear();
            reader_box_->set_caption(QString());
            return;
        }
        QString html;
        for (const QString& n : p.notes) html += QStringLiteral("<p>%1</p>").arg(n.toHtmlEscaped());
        QStringList served;
        for (const QString& f : p.forms)
            served << QStringLiteral("%1 %2").arg(f, fmt_number(p.counts.value(f).value_or(0.0), 0));
        html += QStringLiteral("<p style=\"color:%1\">Archive held: %2</p>").arg(MUTED, served.join(QStringLiteral(", ")).toHtmlEscaped());
        reader_->setHtml(html);
        reader_box_->set_caption(QStringLiteral("why this board is empty"));
        return;
    }
    // The test looks at the content and not at the form, so a filing of another form with nothing
    // to show gets this text too. It is set as plain text, which is why form and date need no
    // escaping here.
    if (r->sections.isEmpty() && r->exhibits.isEmpty()) {
        reader_->setPlainText(QStringLiteral("%1 \u00b7 filed %2\n\nA 10-K and a 10-Q carry no item text \u2014 what they "
                                             "contain is the statements, and those are FA's: the as-filed figures equal "
                                             "the stored grid to the cent.")
                                  .arg(r->form, r->filed_at));
        reader_box_->set_caption(QStringLiteral("periodic filings carry no item text"));
        return;
    }
    // Every server string is escaped: the reader shows text, never markup or links of the server's.
    QString html = QStringLiteral("<p style=\"color:%1\">%2 \u00b7 filed %3</p>")
                       .arg(MUTED, r->form.toHtmlEscaped(), r->filed_at.toHtmlEscaped());
    for (const FilingSection& s : r->sections) {
        const QString title = no_trailing_dots(s.title);
        // Item and title go into a single arg() call, which fills both places in one pass. With
        // two chained calls a "%2" inside the first text would be taken for a placeholder.
        html += QStringLiteral("<p><b>Item %1</b>%2</p>")
                    .arg(s.item.toHtmlEscaped(), title.isEmpty() ? QString() : QStringLiteral(" \u2014 ") + title.toHtmlEscaped());
        // Escaping must come before the line breaks are inserted; the other way round the <br>
        // tags would be escaped and shown as text. "a<b" followed by a new line and "c" becomes
        // "a&lt;b<br>c".
        if (const QString text = s.text.trimmed(); !text.isEmpty())
            html += QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    }
    if (!r->exhibits.isEmpty()) {
        QStringList lines;
        // Each name is escaped on its own before joining, so the <br> separators remain markup.
        for (const QString& e : r->exhibits) lines << e.toHtmlEscaped();
        html += QStringLiteral("<p style=\"color:%1\">Exhibits<br>%2</p>").arg(MUTED, lines.join(QStringLiteral("<br>")));
    }
    reader_->setHtml(html);
    // The caption applies the same web_link() test as open_link(), so it offers the double click
    // exactly when the row's address would be accepted.
    reader_box_->set_caption(r->accession_number + SEP +
                             (web_link(r->url) ? QStringLiteral("double-click the row to open it on EDGAR")
                                               : QStringLiteral("no CIK, so no EDGAR link")));
}

// Plots the lag in days against the period end, one series for 10-K and one for 10-Q. An 8-K lag
// measures something else and is left out by the choice of forms.
void CfPanel::draw_chart()
{
    const FilingsPayload& p = *payload_;
    chart_->clear_all();
    drawn_ = 0;
    for (int k = 0; k < 2; ++k) {
        const QString form = k == 0 ? QStringLiteral("10-K") : QStringLiteral("10-Q");
        std::vector<double> xs, ys;
        for (const FilingLag& l : p.lags) {
            // A point needs the right form, a known day count and a period end that reads as a
            // date. A missing day count is skipped and not drawn as 0.
            if (l.form != form || !l.days || !iso_date_days(l.period_end)) continue;
            const std::optional<double> x = iso_to_epoch(l.period_end);
            if (!x) continue;
            xs.push_back(*x);
            ys.push_back(*l.days);
        }
        if (xs.empty()) continue;
        // The colour follows the form's position and not the number of series drawn, so 10-Q keeps
        // its colour when a page has no 10-K to plot.
        chart_->add_left(QStringLiteral("%1 lag (days)").arg(form), xs, ys, SERIES_COLORS.value(k));
        ++drawn_;
    }
    // The note under the chart states either what is measured or why nothing is drawn. The axes
    // are fitted only when there is a series.
    if (drawn_ > 0) {
        chart_note_->setText(QStringLiteral("days from the period closing to the filing landing, by period end"));
        chart_->autofit();
    } else {
        chart_note_->setText(QStringLiteral("no periodic filing on this page to measure a lag against"));
    }
}

// Computes the ribbon from the payload without touching a widget, so render() can both store and
// show the result. The lag figures cover the 10-K and 10-Q rows of this page that have a lag.
StatItems CfPanel::ribbon_items() const
{
    const FilingsPayload& p = *payload_;
    std::vector<double> lags;
    for (const FilingRow& r : p.rows)
        if (periodic(r.form) && r.lag_days) lags.push_back(*r.lag_days);
    // Sorting is needed for the median below, which takes the element at size / 2. For 30, 40, 50
    // and 60 that is index 2, so the upper middle value 50 is shown with no averaging.
    std::sort(lags.begin(), lags.end());
    const int late = int(std::count_if(lags.begin(), lags.end(), [](double d) { return d > LATE_DAYS; }));
    QString state = p.filer_status;
    // Makes a status key readable, so "no_filings" appears as "no filings".
    state.replace(QLatin1Char('_'), QLatin1Char(' '));
    const FilingRow* first = p.rows.isEmpty() ? nullptr : &p.rows.front();
    return {
        {QStringLiteral("state"), or_dash(state)},
        {QStringLiteral("10-K"), count_of(p, QStringLiteral("10-K"))},
        {QStringLiteral("10-Q"), count_of(p, QStringLiteral("10-Q"))},
        {QStringLiteral("8-K"), count_of(p, QStringLiteral("8-K"))},
        {QStringLiteral("newest"), first ? or_dash(first->filed_at) : MISSING_TEXT},
        {QStringLiteral("last form"), first ? or_dash(first->form) : MISSING_TEXT},
        {QStringLiteral("median lag"), lags.empty() ? MISSING_TEXT : lag_text(lags[lags.size() / 2])},
        {QStringLiteral("late"), QString::number(late), late > 0 ? AMBER : QString()},
    };
}

// Writes the closing status line. The two states that explain an empty board return early with a
// sentence of their own; otherwise the line lists what stands out on the page, or names the newest
// filing if nothing does.
void CfPanel::write_status()
{
    const FilingsPayload& p = *payload_;
    if (p.filer_status == QLatin1String("not_us_listed")) {
        // The symbol may be absent or blank, and the sentence then speaks of "this line" so that
        // it still has a subject.
        const QString symbol = security_ && !security_->symbol().trimmed().isEmpty() ? security_->symbol().trimmed()
                                                                                      : QStringLiteral("this line");
        show_status(QStringLiteral("%1 does not file with the SEC \u2014 the feed covers US listings only").arg(symbol));
        return;
    }
    if (p.filer_status == QLatin1String("no_filings")) {
        show_status(QStringLiteral("no 10-K, 10-Q or 8-K served \u2014 a 20-F reporter reads this way, and so does a line "
                                   "that has not filed its first report"));
        return;
    }
    QStringList pieces;
    int late = 0;
    bool unlinked = false;
    for (const FilingRow& r : p.rows) {
        // The comparison adds 1 or 0. A missing lag counts as 0 days and so is not late, which
        // matches the ribbon, where such rows are left out before counting.
        late += periodic(r.form) && r.lag_days.value_or(0.0) > LATE_DAYS;
        // One row without an address is enough to set this, and it stays set for the rest of the
        // loop.
        unlinked = unlinked || r.url.isEmpty();
    }
    if (late > 0)
        pieces << QStringLiteral("%1 filed more than %2 days after the period closed")
                      .arg(late == 1 ? QStringLiteral("1 filing") : QStringLiteral("%1 filings").arg(late))
                      .arg(int(LATE_DAYS));
    if (unlinked) pieces << QStringLiteral("no CIK, so no filing links");
    // Reached with nothing to report. The first row stands for the newest filing, and an answer
    // without rows prints the missing text in both places.
    if (pieces.isEmpty()) {
        const FilingRow* first = p.rows.isEmpty() ? nullptr : &p.rows.front();
        pieces << QStringLiteral("newest %1 filed %2")
                      .arg(first ? or_dash(first->form) : MISSING_TEXT, first ? or_dash(first->filed_at) : MISSING_TEXT);
    }
    show_status(pieces.join(SEP));
}

}  // namespace functions::company
