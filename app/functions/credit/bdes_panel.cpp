/*
 * Shows one bond's terms as blocks of keys and values. refresh() takes the code from the panel's
 * arguments and requests the instrument; on_instrument() accepts an answer only if it has a
 * readable code, stores it in payload_ and calls render(), which fills the blocks, texts, ribbon
 * and status. A missing code, a failed request or an unreadable answer ends in blank() and a
 * message. Return in the code box does not load anything itself but emits a BDES command.
 * export_content() writes out the entries that render() left in blocks_.
 */
#include "functions/credit/bdes_panel.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "core/api_client.h"
#include "core/palette.h"
#include "widgets/elided_label.h"
#include "widgets/export.h"
#include "widgets/look.h"
#include "core/wire.h"

namespace functions::credit {
namespace {

const QString SEP = QStringLiteral(" · ");
// The widest the bond's name holds the toolbar open for (a longer one elides).
constexpr int MAX_NAME_WIDTH = 320;

// Country spellings a listing or issuer field uses, by their two-letter code.
const QHash<QString, QString>& COUNTRY_CODES()
{
    // Turned round once, on first use: each spelling in a group, the first included, maps to the
    // group's first, so "USA" and "UNITED STATES" both give "US". Spellings must be added in upper
    // case, because country_code() looks them up that way, and the two-letter code must come
    // first.
    static const QHash<QString, QString> codes = [] {
        const QList<QStringList> groups = {
            {"US", "USA", "UNITED STATES", "UNITED STATES OF AMERICA"},
            {"CA", "CAN", "CANADA"},
            {"GB", "GBR", "UK", "UNITED KINGDOM", "GREAT BRITAIN"},
            {"NO", "NOR", "NORWAY"},
            {"NL", "NLD", "NETHERLANDS", "THE NETHERLANDS"},
            {"DE", "DEU", "GERMANY"},
            {"FR", "FRA", "FRANCE"},
            {"JP", "JPN", "JAPAN"},
            {"AU", "AUS", "AUSTRALIA"},
            {"CH", "CHE", "SWITZERLAND"},
            {"IE", "IRL", "IRELAND"},
            {"LU", "LUX", "LUXEMBOURG"},
            {"KY", "CYM", "CAYMAN ISLANDS"},
            {"BM", "BMU", "BERMUDA"},
            {"SE", "SWE", "SWEDEN"},
            {"ES", "ESP", "SPAIN"},
            {"IT", "ITA", "ITALY"},
            {"MX", "MEX", "MEXICO"},
            {"BR", "BRA", "BRAZIL"},
            {"CN", "CHN", "CHINA"},
            {"KR", "KOR", "KOREA", "SOUTH KOREA"},
        };
        QHash<QString, QString> out;
        for (const QStringList& g : groups)
            for (const QString& name : g) out.insert(name, g.first());
        return out;
    }();
    return codes;
}

// A name the table does not know comes back as itself, trimmed and in upper case, so two spellings
// of it that differ in case or outer spaces still compare equal.
QString country_code(const QString& text)
{
    const QString key = text.trimmed().toUpper();
    return COUNTRY_CODES().value(key, key);
}

// A member's text, none when missing or empty.
QVariant text_value(const Json& p, const char* key)
{
    const std::optional<QString> t = wire::text(p, key);
    return t && !t->trimmed().isEmpty() ? QVariant(*t) : QVariant();
}

// Plain text is set because the words come from the server: a "<b>" in a description is printed as
// it stands and not taken as markup.
QLabel* white_text(bool selectable)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    set_tone(label, TONE_TEXT);
    if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

// Unknown is kept apart from no: an empty optional prints the missing text and neither of the two
// words.
QString fmt_bool(const std::optional<bool>& value, const QString& yes, const QString& no)
{
    if (!value) return MISSING_TEXT;
    return *value ? yes : no;
}

QString fmt_date(const std::optional<QString>& value) { return value && !value->isEmpty() ? *value : MISSING_TEXT; }

// Compares codes, not spellings: "USA" and "United States" both become US and give "same", while
// "US" and "Cayman Islands" give "issued abroad". A blank on either side gives the missing text,
// since nothing can be said of one country alone.
QString listed_vs_issued(const QString& country, const QString& issuer_country)
{
    if (country.trimmed().isEmpty() || issuer_country.trimmed().isEmpty()) return MISSING_TEXT;
    return country_code(country) == country_code(issuer_country) ? QStringLiteral("same") : QStringLiteral("issued abroad");
}

QString fmt_fetched_at(const QString& stamp)
{
    if (stamp.trimmed().isEmpty()) return MISSING_TEXT;
    // Tied to the start but not to the end, so seconds, fractions and a zone after the minutes are
    // dropped: a time part of T14:07:31Z prints as 14:07. The zone is not applied, so the hour is
    // the one in the stamp.
    static const QRegularExpression shape(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})[T ](\\d{2}):(\\d{2})"));
    const QRegularExpressionMatch m = shape.match(stamp.trimmed());
    if (!m.hasMatch()) return stamp;
    const QDate day = QDate::fromString(m.captured(1), Qt::ISODate);
    const int h = m.captured(2).toInt(), min = m.captured(3).toInt();
    // The pattern checks digits only, so a month of 13 or an hour of 24 gets this far. Such a
    // stamp is shown as it came.
    if (!day.isValid() || h > 23 || min > 59) return stamp;
    return QStringLiteral("%1 %2:%3").arg(m.captured(1), m.captured(2), m.captured(3));
}

const QString BdesPanel::PROMPT = QStringLiteral("give a bond code — BDES US00037BAC63 — or open one from BSRC");

const QString BdesPanel::FOOTNOTE = QStringList{
    QStringLiteral("this feed has no usable price: EODHD's bond Price and YieldToMaturity are a snapshot frozen around "
                   "2023 and the server refuses to serve them, which is why there is no yield, no spread and no "
                   "duration here — every one of those needs a price"),
    QStringLiteral("the terms are real and current, and the provenance block is where a number says where it came from"),
    QStringLiteral("the maturity was read out of the instrument NAME unless the source says vendor, because the vendor's "
                   "own Maturity_Date is a 0000-00-00 sentinel far more often than a date"),
    QStringLiteral("a contested coupon means the vendor's field and the name disagree by half a basis point or more; "
                   "over 238 adjudicated instruments three convicted a name and one convicted the vendor's field, so "
                   "neither side wins by rule and both are printed"),
    QStringLiteral("perpetual means the vendor published 3999-12-31, its own spelling of paper that never matures — no "
                   "term is computed from it"),
    QStringLiteral("a next call date already in the past is the frozen snapshot leaking into a forward-looking field, "
                   "and 595 of the 2,880 published ones are"),
    QStringLiteral("the two names are both the vendor's and they disagree on 43 % of the instruments carrying both"),
    QStringLiteral("Ctrl+E exports the blocks"),
}.join(SEP);

BdesPanel::BdesPanel(ApiClient& api, QWidget* parent) : Panel(this, api, parent)
{
    frame_ = begin_panel(this, QStringLiteral("BDES — Bond Description"));
    // The style has to be applied before measuring, or sizeHint() could give the width in another
    // font than the one the title is drawn in.
    frame_.title->ensurePolished();
    frame_.title->setMinimumWidth(frame_.title->sizeHint().width());
    code_ = new QLineEdit;
    code_->setObjectName(QStringLiteral("code_box"));
    code_->setPlaceholderText(QStringLiteral("bond code / ISIN"));
    code_->setMinimumWidth(150);
    code_->setMaximumWidth(190);
    frame_.toolbar->addWidget(code_);
    frame_.toolbar->addStretch(1);
    subheader_ = new ElidedLabel;
    subheader_->setObjectName(QStringLiteral("subheader"));
    set_tone(subheader_, TONE_CAPTION);
    frame_.toolbar->addWidget(subheader_, 2);

    // The card's scroll area is placed in the panel before its blocks are made, so each block
    // joins a widget that stays where it is instead of a loose tree moved in afterwards.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("railScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, which lets the wrapped texts break into lines
    // instead of running on sideways.
    scroll->setWidgetResizable(true);
    frame_.outer->addWidget(scroll, 1);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("railContent"));
    scroll->setWidget(content);
    // These two calls must come after setWidget(), which turns the content's background filling
    // on. With both off, the panel's own background shows through the card.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* statement_box = new SectionBox(QStringLiteral("What this feed does not carry"), nullptr, content);
    column->addWidget(statement_box);
    statement_ = white_text(false);
    statement_->setObjectName(QStringLiteral("statement"));
    statement_box->set_content(statement_);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    column->addLayout(grid);
    // The order fixes the indexes that render() writes to, from blocks_[0] for Identity to
    // blocks_[4] for Provenance. Each number is the count of entries render() gives that block, so
    // a new entry means a change in both places.
    const QList<QPair<QString, int>> specs = {{QStringLiteral("Identity"), 7},   {QStringLiteral("Terms"), 8},
                                              {QStringLiteral("Classification"), 5}, {QStringLiteral("Issuer"), 4},
                                              {QStringLiteral("Provenance"), 9}};
    for (qsizetype i = 0; i < specs.size(); ++i) {
        auto [box, pairs] = kv_box(specs[i].first, specs[i].second);
        box->setObjectName(specs[i].first.toLower() + QStringLiteral("_box"));
        blocks_.push_back({specs[i].first, box, pairs, {}});
        // Three boxes to a row: index 4 goes to row 1, column 1. The boxes were made without a
        // parent, and joining the grid puts them into the content widget.
        grid->addWidget(box, int(i / 3), int(i % 3), Qt::AlignTop);
    }
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    description_box_ = new SectionBox(QStringLiteral("Issuer description"), nullptr, content);
    description_box_->hide();
    column->addWidget(description_box_);
    column->addStretch(1);
    description_ = white_text(true);
    description_->setObjectName(QStringLiteral("description"));
    description_box_->set_content(description_);
    status_ = end_panel(frame_, FOOTNOTE);

    connect(code_, &QLineEdit::returnPressed, this, [this] {
        const QString code = code_->text().trimmed().toUpper();
        if (!code.isEmpty()) emit command_requested(QStringLiteral("BDES %1").arg(code));
    });
}

BdesPanel::~BdesPanel() = default;

QLabel* BdesPanel::status_label() const { return status_; }

// The arguments are joined with nothing between them, so a code typed in pieces, as in "us00037
// bac63", becomes US00037BAC63.
QString BdesPanel::requested_code() const { return args().join(QString()).trimmed().toUpper(); }

// The code in the answer goes before the one asked for, which serves until an answer is there.
// With neither, the last trim removes the space left over and the title is "BDES".
QString BdesPanel::display_title() const
{
    QString code = payload_ ? wire::text_or_empty(*payload_, "code").trimmed() : QString();
    if (code.isEmpty()) code = requested_code();
    return QStringLiteral("BDES %1").arg(code).trimmed();
}

void BdesPanel::refresh()
{
    const QString code = requested_code();
    payload_.reset();
    if (code.isEmpty()) {
        blank();
        show_status(PROMPT);
        return;
    }
    // Shows the code in the form it is requested in. Setting the text does not emit returnPressed,
    // so this does not send out a second command.
    code_->setText(code);
    show_status(QStringLiteral("loading %1…").arg(code));
    api().get(*this, QStringLiteral("/v1/bonds/instrument"), {{QStringLiteral("code"), code}},
              [this](const Json& a) { on_instrument(a); },
              [this](const ApiError& e) {
                  // The card is emptied before the error is reported, so the terms of the bond
                  // shown earlier do not stand under a message about another one.
                  payload_.reset();
                  blank();
                  on_api_error(e);
              });
}

void BdesPanel::on_instrument(const Json& answer)
{
    if (!wire::text(answer, "code")) {
        payload_.reset();
        blank();
        show_status(QStringLiteral("bond answer unreadable"), true);
        return;
    }
    // Must be stored before the two calls below: render() dereferences payload_, and
    // display_title() takes the code from it.
    payload_ = answer;
    render();
    emit title_changed(display_title());
}

void BdesPanel::blank()
{
    for (Block& b : blocks_) {
        // The entries are cleared along with the rows on screen, because they are also the source
        // for the export.
        b.entries.clear();
        fill_kv(b.pairs, {});
    }
    statement_->clear();
    description_->clear();
    description_box_->hide();
    subheader_->setText(QString());
    // render() may have reserved up to 320 pixels for a name. Without this reset the empty label
    // would go on holding that room in the toolbar.
    subheader_->setMinimumWidth(0);
    if (frame_.has_ribbon()) frame_.set_stats({});
}

// Needs payload_ to be set, and on_instrument() is where that is done. Values used more than once,
// such as the coupon, the years and the contested flag, are worked out first, so the blocks and
// the ribbon agree.
void BdesPanel::render()
{
    const Json& p = *payload_;
    const QString code = wire::text_or_empty(p, "code");
    const QString name = display_name(wire::text_or_empty(p, "name"), code);
    const bool perpetual = wire::boolean(p, "perpetual").value_or(false);
    const bool contested = wire::boolean(p, "coupon_conflict").value_or(false);
    const bool call_past = wire::boolean(p, "next_call_is_past").value_or(false);
    const QString maturity = perpetual ? QStringLiteral("perpetual (3999-12-31)") : fmt_date(wire::text(p, "maturity"));
    // The flag goes before the number: a perpetual bond shows no years even if the answer carries
    // some.
    const QString years = perpetual ? MISSING_TEXT : fmt_years(wire::number(p, "years_to_maturity"));
    // Gives back a reference, so the fallback must outlive the call. The static null value stands
    // in for an absent member, and fmt_coupon() can be called without a pointer check at each use.
    const auto member = [&](const char* key) -> const Json& {
        static const Json none;
        const Json* m = wire::member(p, key);
        return m ? *m : none;
    };
    const QString coupon = fmt_coupon(member("coupon"));

    blocks_[0].entries = {
        {QStringLiteral("Code"), text_value(p, "code")},
        {QStringLiteral("Name"), name},
        {QStringLiteral("ISIN"), text_value(p, "isin")},
        {QStringLiteral("CUSIP"), text_value(p, "cusip")},
        {QStringLiteral("Exchange"), text_value(p, "exchange_code")},
        {QStringLiteral("Currency"), text_value(p, "currency")},
        {QStringLiteral("Listed country"), text_value(p, "country")},
    };
    // The remark is put into the text and not left to the red alone, since the export takes the
    // value without its colour. The contested coupon below is marked the same way.
    QString next_call = fmt_date(wire::text(p, "next_call_date"));
    if (call_past) next_call += QStringLiteral(" · already past");
    blocks_[1].entries = {
        {QStringLiteral("Coupon"), contested ? coupon + QStringLiteral(" · contested") : coupon,
         contested ? DOWN_RED : QString()},
        {QStringLiteral("Frequency"), text_value(p, "coupon_frequency")},
        {QStringLiteral("Maturity"), maturity},
        {QStringLiteral("Years to maturity"), years},
        {QStringLiteral("Matured"), fmt_bool(wire::boolean(p, "matured"), QStringLiteral("yes"), QStringLiteral("no"))},
        {QStringLiteral("Callable"), fmt_bool(wire::boolean(p, "callable"), QStringLiteral("yes"), QStringLiteral("bullet"))},
        {QStringLiteral("Next call"), next_call, call_past ? DOWN_RED : QString()},
        {QStringLiteral("Offering date"), fmt_date(wire::text(p, "offering_date"))},
    };
    blocks_[2].entries = {
        {QStringLiteral("Debt type"), text_value(p, "debt_type")},
        {QStringLiteral("Bond type"), text_value(p, "bond_type")},
        {QStringLiteral("Industry group"), text_value(p, "industry_group")},
        {QStringLiteral("Industry subgroup"), text_value(p, "industry_subgroup")},
        {QStringLiteral("Asset type"), text_value(p, "sub_product_asset_type")},
    };
    blocks_[3].entries = {
        {QStringLiteral("Issuer"), text_value(p, "issuer")},
        {QStringLiteral("Issuer country"), text_value(p, "issuer_country")},
        {QStringLiteral("Issuer URL"), text_value(p, "issuer_url")},
        {QStringLiteral("Listed vs issued"), listed_vs_issued(wire::text_or_empty(p, "country"), wire::text_or_empty(p, "issuer_country"))},
    };
    const QString list_name = wire::text_or_empty(p, "list_name").trimmed(), detail_name = wire::text_or_empty(p, "detail_name").trimmed();
    // Agreement has a meaning only when both names are there. The verdict is then the server's
    // name_conflict flag; the two texts are not compared here.
    QString agree = QStringLiteral("only one name");
    if (!list_name.isEmpty() && !detail_name.isEmpty())
        agree = wire::boolean(p, "name_conflict").value_or(false) ? QStringLiteral("no — the two differ") : QStringLiteral("yes");
    blocks_[4].entries = {
        {QStringLiteral("List name"), text_value(p, "list_name")},
        {QStringLiteral("Detail name"), text_value(p, "detail_name")},
        {QStringLiteral("Names agree"), agree},
        {QStringLiteral("Coupon — vendor field"), fmt_coupon(member("coupon_vendor"))},
        {QStringLiteral("Coupon — from name"), fmt_coupon(member("coupon_from_name")), contested ? DOWN_RED : QString()},
        {QStringLiteral("Maturity — vendor field"), fmt_date(wire::text(p, "maturity_vendor"))},
        {QStringLiteral("Maturity — from name"), fmt_date(wire::text(p, "maturity_from_name"))},
        {QStringLiteral("Which one is used"), text_value(p, "maturity_source")},
        {QStringLiteral("Terms fetched"), fmt_fetched_at(wire::text_or_empty(p, "detail_fetched_at"))},
    };
    // The entries stay in blocks_ after they are drawn, so an export gives the same values as the
    // card.
    for (Block& b : blocks_) fill_kv(b.pairs, b.entries);

    const Json* pricing = wire::object(p, "pricing");
    // Of the pricing block only the stated reason is shown; without the block the statement is
    // left empty.
    statement_->setText(pricing ? wire::text_or_empty(*pricing, "reason") : QString());
    const QString description = wire::text_or_empty(p, "issuer_description").trimmed();
    description_->setText(description);
    // Set on each render in both directions, as the bond before may have had a description where
    // this one has none.
    description_box_->setVisible(!description.isEmpty());
    subheader_->setText(name);
    // The bond's name is what the toolbar is read for: the status line gives way first.
    subheader_->setMinimumWidth(std::min(subheader_->sizeHint().width(), MAX_NAME_WIDTH));

    const QString debt = wire::text_or_empty(p, "debt_type").trimmed();
    const QString issuer_country = wire::text_or_empty(p, "issuer_country").trimmed();
    const QString status = wire::text_or_empty(p, "detail_status").trimmed();
    frame_.set_stats({
        {QStringLiteral("code"), code.isEmpty() ? MISSING_TEXT : code},
        {QStringLiteral("coupon"), coupon},
        {QStringLiteral("maturity"), perpetual ? QStringLiteral("perpetual") : fmt_date(wire::text(p, "maturity"))},
        {QStringLiteral("years"), years},
        {QStringLiteral("call"), fmt_bool(wire::boolean(p, "callable"), QStringLiteral("callable"), QStringLiteral("bullet"))},
        {QStringLiteral("debt type"), debt.isEmpty() ? QStringLiteral("not classified") : debt},
        {QStringLiteral("issuer ctry"), issuer_country.isEmpty() ? MISSING_TEXT : issuer_country},
        {QStringLiteral("terms"), status.isEmpty() ? MISSING_TEXT : status},
        {QStringLiteral("price"), QStringLiteral("none — frozen 2023")},
    });
    frame_.ribbon()->set_min_cell_chars(14);

    QStringList parts;
    // Only these two states add a sentence. Another status appears just in the ribbon's terms
    // cell, where a blank one prints as missing.
    if (status == QLatin1String("empty")) parts << QStringLiteral("the vendor serves no terms document for this code");
    else if (status == QLatin1String("pending")) parts << QStringLiteral("terms not fetched yet — only the universe list");
    const QString error = wire::text_or_empty(p, "last_error").trimmed();
    if (!error.isEmpty()) parts << error;
    // Only a definite true leaves the remark out; a missing flag is treated like false.
    if (wire::boolean(p, "active") != std::optional<bool>(true)) parts << QStringLiteral("no longer on the vendor's list; terms kept");
    // Added whatever came before, so the status line has at least this piece.
    parts << QStringLiteral("terms only — no price, no yield");
    show_status(parts.join(SEP));
}

std::optional<QString> BdesPanel::export_content() const
{
    // The blocks alone are not enough to go by: while another bond loads they still hold the last
    // one's entries, and the emptied payload_ keeps those out of the file.
    if (!payload_) return std::nullopt;
    QList<QVariantList> rows;
    // Gives one row for each entry, led by its block's title, such as Terms, Frequency and the
    // value. The title is repeated on each row, so a row can be read without those above it.
    for (const Block& b : blocks_)
        for (const KvEntry& e : b.entries) rows.push_back({b.title, e.key, e.value});
    return rows_to_csv({QStringLiteral("block"), QStringLiteral("key"), QStringLiteral("value")}, rows);
}

}  // namespace functions::credit
