// BSRC against the stand-in: the pure helpers (facet labels, term bands, ladder rungs, the
// coupon formatter, rail elision, the median coupon), the query built from every control, the
// opening query, paging, the drill into BDES, a slower older search dropped, and the error
// paths of both requests through the fault switch.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>

#include "functions/credit/bsrc_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "core/palette.h"
#include "widgets/board_model.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/stat_ribbon.h"

using namespace functions::credit;

namespace {

// Reads the tone property instead of the wording, so a test can check the status text and its
// error state separately.
bool is_error(const QLabel* label) { return label->property(TONE_PROPERTY).toString() == TONE_DOWN; }

// Key case is ignored and the first match wins. A missing ribbon and an unknown key both give an
// empty string, so a caller comparing it with an expected text fails instead of crashing.
QString ribbon_value(BsrcPanel& p, const QString& key)
{
    const auto* ribbon = p.findChild<const StatRibbon*>();
    if (!ribbon) return {};
    for (const auto& [k, v] : ribbon->cells())
        if (k.compare(key, Qt::CaseInsensitive) == 0) return v;
    return {};
}

// Where the page shown starts, counted from 0, as the ribbon's "showing" cell tells it
// ("11–20"); -1 while it shows none.
int shown_offset(BsrcPanel& p)
{
    // Cuts at the en dash, then keeps digits only, so grouping marks do no harm: "1,001–1,100"
    // becomes "1,001", then 1001, then offset 1000. A cell without digits leaves nothing and ends
    // as -1.
    QString from = ribbon_value(p, "showing").section(QChar(0x2013), 0, 0);
    from.removeIf([](QChar c) { return !c.isDigit(); });
    return from.isEmpty() ? -1 : from.toInt() - 1;
}

// Looked up by name because the panel also holds "ladder_model" and "class_model", which are
// BoardModels too; a search by type alone could return any of the three.
BoardModel* board_model(BsrcPanel& p) { return find_named<BoardModel>(p, "board_model"); }

// An absent key gives an invalid QVariant, which is not equal to QVariant(false). That is how a
// test tells a filter sent as false from one not sent.
QVariant param(const QueryParams& params, const QString& key)
{
    for (const auto& [k, v] : params)
        if (k == key) return v;
    return {};
}

// Sets just the fields the ladder and median checks vary. No years stands for a bond without a
// maturity date, no coupon for one whose coupon is unknown.
BondHit hit(std::optional<double> years, bool perpetual = false, std::optional<double> coupon = std::nullopt)
{
    BondHit h;
    h.years_to_maturity = years;
    h.perpetual = perpetual;
    h.coupon = coupon;
    return h;
}

// Tells that a search was answered, not which one: the text of an earlier answer satisfies it too.
// Tests that search again therefore mostly pair it with a row count, an offset or a cell that the
// new page alone can show.
bool loaded(BsrcPanel& p) { return p.status_label()->text().contains(QStringLiteral(" matched")); }

}  // namespace

// The helper tests call free functions on made-up values; the others drive a real panel against
// the fixture's server. Each of those builds its own panel, so control settings do not carry over,
// while the server is shared by all of them.
class TestBsrcPanel : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots and runs none of them when it fails, so they
    // can count on a started server.
    void initTestCase() { QVERIFY(fx_.start()); }

    void coupon_text_data();
    void coupon_text();
    void facet_labels_data();
    void facet_labels();
    void bands_and_rungs();
    void page_figures();
    void query_follows_the_controls();
    void screens_the_registry();
    void facet_boxes_size_as_their_policy();
    void opening_query_and_paging();
    void older_search_is_dropped();
    void failures_data();
    void failures();

private:
    // Shared by the whole class, so a fault armed on its server can outlast the function that
    // armed it; failures() clears its own before loading again.
    PanelFixture fx_;
};

void TestBsrcPanel::coupon_text_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("eighths") << "4.375" << "4.375%";
    QTest::newRow("whole") << "5" << "5%";
    // Rounded to six decimals, as the seventh digit is 9: 4.7320649 becomes 4.732065. The rows
    // above show that trailing zeros are dropped, 4.375 and not 4.375000.
    QTest::newRow("six decimals") << "4.7320649" << "4.732065%";
    // Zero is a real coupon and must stay apart from a missing one, which shows a dash.
    QTest::newRow("zero") << "0" << "0%";
    QTest::newRow("missing") << "" << "\u2014";
    // 1e999 is beyond the range of a double, so it cannot be read as a finite number and gets the
    // same dash as no value.
    QTest::newRow("not finite") << "1e999" << "\u2014";
}

void TestBsrcPanel::coupon_text()
{
    QFETCH(QString, value);
    QFETCH(QString, text);
    QCOMPARE(fmt_coupon(value), text);
}

void TestBsrcPanel::facet_labels_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("value");  // "<none>" for none
    QTest::newRow("counted") << "Senior Unsecured Note (3,488)" << "Senior Unsecured Note";
    // Parentheses at the end are cut off only when they hold a count; a name that itself ends in
    // "(B)" has to survive, or the filter would ask for a different value.
    QTest::newRow("not a count") << "A (B)" << "A (B)";
    // "any" and the empty label mean no filter, which the helper tells by returning no value.
    QTest::newRow("any") << "any" << "<none>";
    QTest::newRow("empty") << "" << "<none>";
    QTest::newRow("trimmed") << "  Banks  " << "Banks";
}

void TestBsrcPanel::facet_labels()
{
    QFETCH(QString, label);
    QFETCH(QString, value);
    // The marker keeps "no value" apart from an empty string: a helper that returned "" for "any"
    // would fail here.
    QCOMPARE(facet_value(label).value_or(QStringLiteral("<none>")), value);
}

void TestBsrcPanel::bands_and_rungs()
{
    // A fixed day makes the expected dates independent of the day the test runs.
    const QDate day(2026, 3, 2);
    // The day counts fit 365.25 days a year with halves rounded to the even number: 2 years are
    // 730.5 and give 730, 5 years are 1826.25 and give 1826, and the 30 years below are 10957.5
    // and give 10958. Rounding halves up would make the first one 731.
    QCOMPARE(band_dates(QStringLiteral("2\u20135y"), day), std::make_pair(std::optional(day.addDays(730)), std::optional(day.addDays(1826))));
    // A band without an upper end has no second date, rather than a far one.
    QCOMPARE(band_dates(QStringLiteral("30y+"), day), std::make_pair(std::optional(day.addDays(10958)), std::optional<QDate>()));
    // Perpetual paper is found by one marker date used as both ends, whatever the day passed in.
    QCOMPARE(band_dates(QStringLiteral("perpetual"), day), std::make_pair(std::optional(PERPETUAL), std::optional(PERPETUAL)));
    QCOMPARE(band_dates(QStringLiteral("any"), day), std::make_pair(std::optional<QDate>(), std::optional<QDate>()));
    // The perpetual flag wins over the years: 12.0 alone would not give this rung.
    QCOMPARE(ladder_rung(hit(12.0, true)), QStringLiteral("perpetual"));
    // A bond already past its maturity has negative years and counts in the shortest rung.
    QCOMPARE(ladder_rung(hit(-0.4)), QStringLiteral("< 2y"));
    // The lower edge belongs to the rung: exactly 5.0 falls in 5–10y and not in the rung before
    // it.
    QCOMPARE(ladder_rung(hit(5.0)), QStringLiteral("5\u201310y"));
    QCOMPARE(ladder_rung(hit(std::nullopt)), QStringLiteral("no maturity"));
    // Five hits fall into four rungs, and rungs without a hit get no row: 1 and 1.5 share "< 2y",
    // 31 is "30y+", the flagged 3 is perpetual and the one without years comes last. The rows
    // follow the ladder's order, not the order of the hits.
    const QList<CountRow> rows = ladder_rows({hit(31), hit(1), hit(std::nullopt), hit(1.5), hit(3, true)});
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0].value, QStringLiteral("< 2y"));
    // The count is carried as text in the row's names field.
    QCOMPARE(rows[0].names, QStringLiteral("2"));
    QCOMPARE(rows[1].value, QStringLiteral("30y+"));
    QCOMPARE(rows[3].value, QStringLiteral("no maturity"));
}

void TestBsrcPanel::page_figures()
{
    // The coupons are given out of order on purpose: sorted they are 4, 5, 6.5 with 5 in the
    // middle, while the middle of the list as passed is its last but one, 6.5.
    QCOMPARE(*median_coupon({hit(1, false, 4), hit(1, false, 6.5), hit(1, false, 5)}), 5.0);
    // A hit without a coupon is left out, not counted as zero. The two that remain give the mean
    // (4 + 5) / 2 = 4.5.
    QCOMPARE(*median_coupon({hit(1, false, 4), hit(1, false, 5), hit(1)}), 4.5);
    QVERIFY(!median_coupon({hit(1)}));
    const QString long_type(48, QLatin1Char('x'));
    // The limit is 26 characters with the ellipsis included: 48 are cut to 25 plus the mark, while
    // exactly 26, checked next, stay whole.
    QCOMPARE(rail_elide(long_type), QString(25, QLatin1Char('x')) + QStringLiteral("\u2026"));
    QCOMPARE(rail_elide(QString(26, QLatin1Char('y'))), QString(26, QLatin1Char('y')));
    QCOMPARE(rail_elide(QString()), QStringLiteral("\u2014"));
    BondHit a, b, c;
    a.debt_type = QStringLiteral("Senior Note");
    b.debt_type = QStringLiteral("Senior Note");
    // The hit without a debt type is placed between the two others, so the result cannot just
    // follow the input. With 2 against 1 the unclassified row comes second; this input does not
    // tell whether its count or its lack of a type puts it there.
    const QList<CountRow> classes = class_rows({a, c, b});
    QCOMPARE(classes[0].value, QStringLiteral("Senior Note"));
    QCOMPARE(classes[1].value, QStringLiteral("not classified"));
    BondHit named;
    named.code = QStringLiteral("US037833AK68");
    // A name that merely repeats the bond's code, once trimmed, says nothing new and is shown as a
    // dash.
    QCOMPARE(display_name(QStringLiteral(" US037833AK68 "), named.code), QStringLiteral("\u2014"));
}

void TestBsrcPanel::query_follows_the_controls()
{
    // Built directly, since search_params() reads the controls and no answer from the server is
    // needed.
    BsrcPanel p(fx_.api());
    find_named<QLineEdit>(p, "query_box")->setText(QStringLiteral("  apple "));
    find_named<QLineEdit>(p, "coupon_min_box")->setText(QStringLiteral("3.5"));
    // Text that is no number must drop the limit: coupon_max is absent from the keys expected
    // below, while the valid minimum is sent.
    find_named<QLineEdit>(p, "coupon_max_box")->setText(QStringLiteral("abc"));
    find_named<QComboBox>(p, "band_box")->setCurrentText(QStringLiteral("2\u20135y"));
    find_named<QComboBox>(p, "call_box")->setCurrentText(QStringLiteral("bullet"));
    find_named<QCheckBox>(p, "matured_box")->setChecked(true);
    find_named<QComboBox>(p, "sort_box")->setCurrentText(QStringLiteral("coupon"));
    find_named<QSpinBox>(p, "page_size_box")->setValue(40);
    const QDate day(2026, 1, 10);
    const QueryParams q = p.search_params(day);
    QStringList keys;
    for (const auto& kv : q) keys << kv.first;
    // Compares the order as well as the set. Controls left alone, such as the facet boxes, add no
    // key.
    QCOMPARE(keys, (QStringList{"sort", "limit", "offset", "q", "coupon_min", "maturity_from", "maturity_to", "callable_only",
                                "include_matured"}));
    QCOMPARE(param(q, "q").toString(), QStringLiteral("apple"));
    QCOMPARE(param(q, "limit").toInt(), 40);
    QCOMPARE(param(q, "coupon_min").toDouble(), 3.5);
    // From 2026-01-10 the band runs from 2028-01-10, 730 days on, to 2031-01-10, 1826 days on.
    QCOMPARE(param(q, "maturity_from").toString(), day.addDays(730).toString(Qt::ISODate));
    QCOMPARE(param(q, "maturity_to").toString(), day.addDays(1826).toString(Qt::ISODate));
    // "bullet" has to send an explicit false; an omitted key would be an invalid QVariant and fail
    // here.
    QCOMPARE(param(q, "callable_only"), QVariant(false));
    QCOMPARE(param(q, "include_matured"), QVariant(true));
}

// The facet boxes keep the size QComboBox gives a box of twelve characters and an icon, with
// their entries in, under the real look.
void TestBsrcPanel::facet_boxes_size_as_their_policy()
{
    auto p = fx_.open<BsrcPanel>(QString(), {});
    QVERIFY(fx_.wait_painted(*p, [&] { return loaded(*p); }));
    for (const char* name : {"debt_box", "industry_box", "country_box"}) {
        auto* box = find_named<QComboBox>(*p, name);
        // More than one entry shows that the facets have arrived; sizes compared on an unfilled
        // box would not show that long entries leave the width alone.
        QVERIFY(box->count() > 1);
        // Same parent and, below, same object name, so that style sheet rules chosen by ancestor
        // or by name apply to both boxes alike.
        auto* reference = new QComboBox(box->parentWidget());
        reference->setObjectName(box->objectName());
        reference->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        reference->setMinimumContentsLength(12);
        for (int i = 0; i < box->count(); ++i) reference->addItem(box->itemText(i));
        reference->setCurrentIndex(box->currentIndex());
        // The reference is never shown, so its style has to be applied by hand before its size
        // hints mean anything.
        reference->ensurePolished();
        QCOMPARE(box->sizeHint(), reference->sizeHint());
        QCOMPARE(box->minimumSizeHint(), reference->minimumSizeHint());
        // Removed at once, or the panel would keep two boxes of the same name and a later lookup
        // by name could find the wrong one.
        delete reference;
    }
}

void TestBsrcPanel::screens_the_registry()
{
    auto p = fx_.open<BsrcPanel>(QString(), {});
    QVERIFY(fx_.wait_painted(*p, [&] { return loaded(*p); }));
    QCOMPARE(p->display_title(), QStringLiteral("BSRC"));
    QVERIFY(find_named<QComboBox>(*p, "debt_box")->count() > 2);
    // The entry carries its count in parentheses, the form facet_value() takes apart before the
    // value is sent.
    QVERIFY(find_named<QComboBox>(*p, "debt_box")->itemText(1).contains(QStringLiteral(" (")));
    QCOMPARE(board_model(*p)->rowCount(), 100);
    QVERIFY(ribbon_value(*p, "matched").endsWith(QStringLiteral(" · at limit")));
    QCOMPARE(ribbon_value(*p, "showing"), QStringLiteral("1\u2013100"));
    QVERIFY(ribbon_value(*p, "classified").endsWith(QStringLiteral("% by debt type")));
    QVERIFY(ribbon_value(*p, "fetched").contains(QStringLiteral(" pending")));
    QCOMPARE(ribbon_value(*p, "sort"), QStringLiteral("maturity"));
    QVERIFY(p->status_label()->text().startsWith(QStringLiteral("100 of ")));
    QVERIFY(p->status_label()->text().contains(QStringLiteral("instruments still unfetched")));
    QVERIFY(p->status_label()->text().endsWith(QStringLiteral("terms only — no price, no yield")));
    QVERIFY(!is_error(p->status_label()));
    QVERIFY(find_named<BoardModel>(*p, "ladder_model")->rowCount() > 0);
    QVERIFY(find_named<BoardModel>(*p, "class_model")->rowCount() > 0);
    // On the first page there is nothing to go back to, and a full page at the limit leaves more
    // ahead.
    QVERIFY(!find_button(*p, QStringLiteral("‹"))->isEnabled());
    QVERIFY(find_button(*p, QStringLiteral("›"))->isEnabled());
    // Every drill is the bond's BDES; the contested coupons the ribbon counts are the red ones.
    int contested = 0;
    for (int r = 0; r < board_model(*p)->rowCount(); ++r) {
        QCOMPARE(board_model(*p)->command_at(r), QStringLiteral("BDES %1").arg(board_model(*p)->index(r, 0).data().toString()));
        // A cell without a colour of its own yields an invalid QColor, which does not equal the
        // red and is not counted.
        if (board_model(*p)->index(r, 2).data(Qt::ForegroundRole).value<QColor>() == QColor::fromString(DOWN_RED)) ++contested;
    }
    QCOMPARE(ribbon_value(*p, "contested cpn"), QString::number(contested));
    // The perpetual band shows only perpetual paper.
    find_named<QComboBox>(*p, "band_box")->setCurrentText(QStringLiteral("perpetual"));
    p->run_search();
    // The old page also satisfies the first two conditions, so the maturity cell is what shows
    // that the new answer is in.
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*p) && board_model(*p)->rowCount() > 0 &&
                                 board_model(*p)->index(0, 3).data().toString() == QLatin1String("perpetual"), 15000);
    for (int r = 0; r < board_model(*p)->rowCount(); ++r)
        QCOMPARE(board_model(*p)->index(r, 3).data().toString(), QStringLiteral("perpetual"));
    // With perpetual paper alone on the page, the ladder shrinks to a single rung.
    QCOMPARE(find_named<BoardModel>(*p, "ladder_model")->rowCount(), 1);
    // A double-click opens the bond in place.
    QSignalSpy drill(p.get(), &Panel::command_requested);
    const QModelIndex cell = board_model(*p)->index(0, 0);
    // Mouse events of a table go to its viewport, and visualRect() gives positions in the
    // viewport's coordinates.
    QTest::mouseClick(find_named<QTableView>(*p, "board")->viewport(), Qt::LeftButton, {}, find_named<QTableView>(*p, "board")->visualRect(cell).center());
    QTest::mouseDClick(find_named<QTableView>(*p, "board")->viewport(), Qt::LeftButton, {}, find_named<QTableView>(*p, "board")->visualRect(cell).center());
    // The single click must not have asked for anything: a request from it would make two, and the
    // count could not come back to one.
    QTRY_COMPARE(drill.size(), 1);
    QCOMPARE(drill.first().first().toString(), QStringLiteral("BDES %1").arg(board_model(*p)->index(0, 0).data().toString()));
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("bsrc_panel")));
}

void TestBsrcPanel::opening_query_and_paging()
{
    // The words of the command arrive as separate arguments and must reach the search box joined
    // by a space.
    auto p = fx_.open<BsrcPanel>(QString(), {.args = {QStringLiteral("AMERICAN"), QStringLiteral("TOWER")}});
    QVERIFY(fx_.wait_painted(*p, [&] { return loaded(*p); }));
    QCOMPARE(find_named<QLineEdit>(*p, "query_box")->text(), QStringLiteral("AMERICAN TOWER"));
    // Takes the third word of "100 of 234 matched", here 234. A number with grouping marks would
    // read as 0 and stop at the next check.
    const int total = p->status_label()->text().section(QLatin1Char(' '), 2, 2).toInt();
    // Page size 10 needs more than ten matches for a second page to exist. It also means the
    // opening page has more than ten rows, so a row count of 10 further down marks the new answer.
    QVERIFY(total > 10);
    find_named<QSpinBox>(*p, "page_size_box")->setValue(10);
    p->run_search();
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*p) && board_model(*p)->rowCount() == 10, 15000);
    const QString first = board_model(*p)->index(0, 0).data().toString();
    p->page_forward();
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*p) && shown_offset(*p) == 10 && board_model(*p)->index(0, 0).data().toString() != first, 15000);
    // The second page may be short: with 14 matches it reads "11–14".
    QCOMPARE(ribbon_value(*p, "showing"), QStringLiteral("11\u2013%1").arg(std::min(20, total)));
    QVERIFY(find_button(*p, QStringLiteral("‹"))->isEnabled());
    // The last page: forward does nothing more.
    while (find_button(*p, QStringLiteral("›"))->isEnabled()) {
        // Taken before the step, so that each turn waits for its own page and cannot pass on the
        // previous one.
        const int at = shown_offset(*p);
        p->page_forward();
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*p) && shown_offset(*p) == at + 10, 15000);
    }
    const int last = shown_offset(*p);
    // Integer division gives the start of the last page that has rows: 34 matches give 33 / 10 *
    // 10 = 30, while 30 matches give 20 and not an empty page at 30.
    QCOMPARE(last, (total - 1) / 10 * 10);
    p->page_forward();
    QCOMPARE(shown_offset(*p), last);
    p->page_back();
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*p) && shown_offset(*p) == last - 10, 15000);
}

void TestBsrcPanel::older_search_is_dropped()
{
    auto p = fx_.open<BsrcPanel>(QString(), {});
    QVERIFY(fx_.wait_painted(*p, [&] { return loaded(*p); }));
    // The first search is held back at the server; the second answers first and stays when
    // the first arrives after it.
    const int before = fx_.server().answered("GET", QStringLiteral("/v1/bonds/search"));
    // Holds back one GET for 1.5 seconds, so the first search is stalled and the second passes.
    const QByteArray held = R"({"prefix":"/v1/bonds/search","kind":"stall","stall_ms":1500,"method":"GET","count":1})";
    // The fault has to be in place before the first search is sent, or nothing would be held back.
    QCOMPARE(fx_.server().call("POST", QStringLiteral("/test/faults"), held).status, 201);
    find_named<QLineEdit>(*p, "query_box")->setText(QStringLiteral("APPLE"));
    p->run_search();
    find_named<QLineEdit>(*p, "query_box")->setText(QStringLiteral("BOEING"));
    p->run_search();
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*p), 15000);
    // Waits until both searches have been answered. Checking the rows earlier would pass even if
    // the late answer were still to overwrite them.
    QTRY_VERIFY_WITH_TIMEOUT(fx_.server().answered("GET", QStringLiteral("/v1/bonds/search")) >= before + 2, 15000);
    // The count is the server's, so the panel gets a further wait to take in the late answer
    // before its rows are read.
    QVERIFY(fx_.wait_painted(*p, [] { return true; }));
    // Without this, an empty table would let the loop below pass with nothing checked.
    QVERIFY(board_model(*p)->rowCount() > 0);
    // A bond without a name of its own shows a dash for it.
    for (int r = 0; r < board_model(*p)->rowCount(); ++r) {
        const QString name = board_model(*p)->index(r, 1).data().toString();
        QVERIFY2(name.contains(QStringLiteral("BOEING")) || name == QStringLiteral("—"), qPrintable(name));
    }
}

void TestBsrcPanel::failures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // The shared rows cover the search request; the two facet rows are added by hand. The status
    // column holds the complete text, since the test compares it whole.
    add_fault_rows("search", {.wrong_types = "search: unreadable answer", .path = "/v1/bonds/search"},
                   "/v1/bonds/search");
    QTest::newRow("facets 500") << "/v1/bonds/facets" << "500" << "500: injected fault";
    QTest::newRow("facets wrong types") << "/v1/bonds/facets" << "wrong_types" << "facets: unreadable answer";
}

void TestBsrcPanel::failures()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    // A good page is loaded before the fault is armed, so that there is something for the failure
    // to leave in place.
    auto p = fx_.open<BsrcPanel>(QString(), {});
    QVERIFY(fx_.wait_painted(*p, [&] { return loaded(*p); }));
    const QString first = board_model(*p)->index(0, 0).data().toString();
    QVERIFY(fx_.fault(path, kind));
    // A search alone reaches the search path; the facets are asked for again through reload().
    if (path.endsWith(QLatin1String("search"))) p->run_search();
    else p->reload();
    QTRY_COMPARE_WITH_TIMEOUT(p->status_label()->text(), status, 20000);
    QVERIFY(is_error(p->status_label()));
    // The previous page stays; the controls stay usable.
    QCOMPARE(board_model(*p)->index(0, 0).data().toString(), first);
    QVERIFY(find_named<QLineEdit>(*p, "query_box")->isEnabled() && find_named<QPushButton>(*p, "run_button")->isEnabled() && find_named<QComboBox>(*p, "debt_box")->isEnabled());
    // Has to come before the reload, which would otherwise run into the same fault.
    QVERIFY(fx_.clear_faults());
    p->reload();
    // One reload must bring back both requests and replace the error tone with the normal one.
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*p) && !is_error(p->status_label()) && find_named<QComboBox>(*p, "debt_box")->count() > 2, 15000);
}

// Creates the QApplication that widgets need. The moc include after it is required because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestBsrcPanel)
#include "test_bsrc_panel.moc"
