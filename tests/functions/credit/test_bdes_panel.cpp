// BDES against the stand-in: the code joined from its arguments, the five blocks of a served
// bond with their colours, perpetual, contested and past-call paper, the listing against the
// issuer country, the status line's fetch notes, the export of the blocks, the prompt without
// a code, the typed code becoming a command, and the request's failures through the fault
// switch.
#include <QtTest>

#include <QLineEdit>
#include <QSignalSpy>

#include <nlohmann/json.hpp>

#include <functional>

#include "functions/credit/bdes_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/client/shown_pairs.h"
#include "support/fault_rows.h"
#include "core/palette.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/stat_ribbon.h"

using namespace functions::credit;
using Json = nlohmann::ordered_json;

namespace {

// Expected where a bond has no value for a line; the export writes the same gap as an empty field.
const QString DASH = QStringLiteral("\u2014");

bool is_error(const QLabel* label) { return label->property(TONE_PROPERTY).toString() == TONE_DOWN; }

// The five blocks by the names the panel gives their boxes, top left to bottom right.
const char* const BLOCKS[] = {"identity_box", "terms_box", "classification_box", "issuer_box", "provenance_box"};

// The value label beside `key` in a block, as shown; null when the block shows no such line.
const QLabel* value_label(const BdesPanel& p, int block, const QString& key)
{
    // Hidden lines are passed over, so a value left in a line that is no longer shown counts as
    // absent. `block` is an index into BLOCKS, from 0 to 4.
    for (const KvPair& pair : shown_pairs(find_named<SectionBox>(p, BLOCKS[block])))
        if (pair.first->text() == key && !pair.first->isHidden()) return pair.second;
    return nullptr;
}

QString shown(const BdesPanel& p, int block, const QString& key)
{
    // A block without the line gives an empty string, which is how the failure test sees that the
    // blocks were cleared.
    const QLabel* value = value_label(p, block, key);
    return value ? value->text() : QString();
}

// The colour a block's value is drawn in; empty for the plain white text.
QString colour(const BdesPanel& p, int block, const QString& key)
{
    const QLabel* value = value_label(p, block, key);
    // An empty result already stands for white, so a missing line needs its own text; otherwise a
    // check for plain white would pass on a line that is not there.
    if (!value) return QStringLiteral("<no line>");
    const QString c = value->property(KV_COLOUR_PROPERTY).toString();
    return c == WHITE ? QString() : c;
}

}  // namespace

class TestBdesPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void listed_vs_issued_data();
    void listed_vs_issued();
    void fetched_stamp();
    void code_split_by_a_blank();
    void bond_cases_data();
    void bond_cases();
    void export_of_the_blocks();
    void prompt_and_typed_code();
    void failures_data();
    void failures();

private:
    // The first registry bond whose instrument answer satisfies `wanted`; empty when none.
    QString find_bond(const std::function<bool(const Json&)>& wanted);
    // A served bond is on screen: the status line closes on the feed's terms-only note.
    bool loaded(BdesPanel& p)
    {
        // Notes about the fetch come in front of this text, so the end of the line is compared and
        // not the whole. Pending, empty and delisted bonds therefore count as loaded too.
        return p.status_label()->text().endsWith(QStringLiteral("terms only — no price, no yield")) &&
               !is_error(p.status_label());
    }

    PanelFixture fx_;
    QString token_;
    // Filled once in initTestCase, in the order of the sorted search page, and only read after
    // that.
    QList<QString> codes_;
};

void TestBdesPanel::initTestCase()
{
    QVERIFY(fx_.start());
    // Matured bonds are included to widen the choice for find_bond, and sorting by code keeps the
    // order, and with it the bonds picked, the same for the same registry.
    const auto r = fx_.server().call("GET", QStringLiteral("/v1/bonds/search?limit=500&include_matured=true&sort=code"), {},
                                     fx_.token());
    // The status is checked before parsing, because Json::parse throws on a body that is not JSON.
    QCOMPARE(r.status, 200);
    const Json page = Json::parse(r.body.toStdString());
    for (const Json& hit : page["results"])
        codes_.push_back(QString::fromStdString(hit["code"].get<std::string>()));
    // A full page means that the registry holds at least 500 bonds, so codes_.at(7) and
    // codes_.first() are valid later on.
    QCOMPARE(codes_.size(), 500);
}

// Walks the codes in order with one direct request for each, and stops at the first match. The
// trait therefore has to occur within the first 500 codes, and a rare one costs many requests.
QString TestBdesPanel::find_bond(const std::function<bool(const Json&)>& wanted)
{
    for (const QString& code : codes_) {
        const auto r = fx_.server().call("GET", QStringLiteral("/v1/bonds/instrument?code=%1").arg(code), {}, fx_.token());
        // The predicate sees only successful answers, so it can read bond fields without first
        // checking for an error body.
        if (r.status == 200 && wanted(Json::parse(r.body.toStdString()))) return code;
    }
    return {};
}

void TestBdesPanel::listed_vs_issued_data()
{
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("issuer");
    QTest::addColumn<QString>("text");
    QTest::newRow("code and name") << "US" << "USA" << "same";
    QTest::newRow("abroad") << "US" << "Canada" << "issued abroad";
    // AUSTRALIA contains the letters US, so a plain substring search would wrongly answer "same".
    QTest::newRow("a code inside a name") << "US" << "AUSTRALIA" << "issued abroad";
    QTest::newRow("case") << "gb" << "United Kingdom" << "same";
    // An issuer country made of blanks counts as missing. With either side missing there is
    // nothing to compare, and the result is the dash, not "issued abroad".
    QTest::newRow("no issuer country") << "US" << "  " << DASH;
    QTest::newRow("no listing") << "" << "USA" << DASH;
}

void TestBdesPanel::listed_vs_issued()
{
    QFETCH(QString, listed);
    QFETCH(QString, issuer);
    QFETCH(QString, text);
    // The full name is needed because the test slot of the same name hides the free function
    // inside the class.
    QCOMPARE(functions::credit::listed_vs_issued(listed, issuer), text);
}

void TestBdesPanel::fetched_stamp()
{
    // The time is shown as written, without its offset and seconds. Converted to UTC, the first
    // stamp would read 2026-02-28 23:17.
    QCOMPARE(fmt_fetched_at(QStringLiteral("2026-03-01T04:17:09+05:00")), QStringLiteral("2026-03-01 04:17"));
    QCOMPARE(fmt_fetched_at(QStringLiteral("2026-03-01T04:17:09Z")), QStringLiteral("2026-03-01 04:17"));
    QCOMPARE(fmt_fetched_at(QString()), DASH);
    // Text that is no timestamp passes through unchanged, so the reader still sees what was
    // served.
    QCOMPARE(fmt_fetched_at(QStringLiteral("yesterday")), QStringLiteral("yesterday"));
    QCOMPARE(fmt_bool(std::nullopt, QStringLiteral("yes"), QStringLiteral("no")), DASH);
}

void TestBdesPanel::code_split_by_a_blank()
{
    const QString code = codes_.at(7);
    // The code arrives as two lower-case arguments cut after five characters, as US0000000000
    // would come as "us000" and "0000000". The panel has to join them and restore the capitals
    // before it asks the server.
    auto p = fx_.open<BdesPanel>(QString(), {.args = {code.left(5).toLower(), code.mid(5).toLower()}});
    QCOMPARE(p->requested_code(), code);
    // The spy is set up after opening and before the wait, so it catches the title change that
    // comes with the answer, and exactly one is allowed.
    QSignalSpy titles(p.get(), &Panel::title_changed);
    QVERIFY(fx_.wait_painted(*p, [&] { return loaded(*p); }));
    QCOMPARE(find_named<QLineEdit>(*p, "code_box")->text(), code);
    QCOMPARE(titles.size(), 1);
    QCOMPARE(titles.first().first().toString(), QStringLiteral("BDES %1").arg(code));
    QCOMPARE(shown(*p, 0, QStringLiteral("Code")), code);
    QCOMPARE(shown(*p, 0, QStringLiteral("ISIN")), code);
    QVERIFY(!find_named<QLabel>(*p, "statement")->text().isEmpty());
    QVERIFY(p->status_label()->text().endsWith(QStringLiteral("terms only — no price, no yield")));
    const auto cells = p->findChild<StatRibbon*>()->cells();
    QCOMPARE(cells.size(), 9);
    QCOMPARE(cells.last().second, QStringLiteral("none — frozen 2023"));
}

void TestBdesPanel::bond_cases_data()
{
    // The name picks both the search predicate and the group of checks in bond_cases. A name that
    // neither knows falls through to the name_conflict case, so a new row needs a branch in both
    // places.
    QTest::addColumn<QString>("name");
    QTest::newRow("perpetual") << "perpetual";
    QTest::newRow("contested coupon") << "contested";
    QTest::newRow("next call past") << "call past";
    QTest::newRow("name is the code") << "name is code";
    QTest::newRow("pending terms") << "pending";
    QTest::newRow("empty terms") << "empty";
    QTest::newRow("off the list") << "inactive";
    QTest::newRow("two names") << "two names";
}

void TestBdesPanel::bond_cases()
{
    QFETCH(QString, name);
    const QString code = find_bond([&](const Json& b) {
        if (name == QLatin1String("perpetual")) return b["perpetual"].get<bool>();
        if (name == QLatin1String("contested")) return b["coupon_conflict"].get<bool>();
        if (name == QLatin1String("call past")) return b["next_call_is_past"].get<bool>();
        if (name == QLatin1String("name is code")) return b["name"] == b["code"];
        if (name == QLatin1String("pending")) return b["detail_status"] == "pending";
        if (name == QLatin1String("empty")) return b["detail_status"] == "empty";
        // A bond off the list is recognised by the absence of the `active` field, not by a false
        // value in it.
        if (name == QLatin1String("inactive")) return !b.contains("active");
        return b["name_conflict"].get<bool>();
    });
    // Fails with the row's name when none of the collected bonds has the trait, so a case cannot
    // pass without having been tested.
    QVERIFY2(!code.isEmpty(), qPrintable(name));
    auto p = fx_.open<BdesPanel>(QString(), {.args = {code}});
    QVERIFY(fx_.wait_painted(*p, [&] { return loaded(*p); }));
    QVERIFY(!is_error(p->status_label()));
    const QString status = p->status_label()->text();
    if (name == QLatin1String("perpetual")) {
        // The served date stays visible in brackets, but no years are counted to it: a span of
        // nearly two thousand years would mean nothing for a bond without maturity.
        QCOMPARE(shown(*p, 1, QStringLiteral("Maturity")), QStringLiteral("perpetual (3999-12-31)"));
        QCOMPARE(shown(*p, 1, QStringLiteral("Years to maturity")), DASH);
        QCOMPARE(ribbon_value(*p, QStringLiteral("maturity")), QStringLiteral("perpetual"));
    } else if (name == QLatin1String("contested")) {
        QVERIFY(shown(*p, 1, QStringLiteral("Coupon")).endsWith(QStringLiteral(" · contested")));
        // The terms block marks the coupon in red, and the provenance block shows both sources:
        // the one from the name is red, the vendor field stays plain, which colour() reports as an
        // empty string. The last check makes sure that the two texts really differ.
        QCOMPARE(colour(*p, 1, QStringLiteral("Coupon")), DOWN_RED);
        QCOMPARE(colour(*p, 4, QStringLiteral("Coupon — from name")), DOWN_RED);
        QCOMPARE(colour(*p, 4, QStringLiteral("Coupon — vendor field")), QString());
        QVERIFY(shown(*p, 4, QStringLiteral("Coupon — vendor field")) != shown(*p, 4, QStringLiteral("Coupon — from name")));
    } else if (name == QLatin1String("call past")) {
        QVERIFY(shown(*p, 1, QStringLiteral("Next call")).endsWith(QStringLiteral(" · already past")));
        QCOMPARE(colour(*p, 1, QStringLiteral("Next call")), DOWN_RED);
    } else if (name == QLatin1String("name is code")) {
        // A name that merely repeats the code tells the reader nothing, so the block and the
        // subheader both show the dash.
        QCOMPARE(shown(*p, 0, QStringLiteral("Name")), DASH);
        QCOMPARE(find_named<ElidedLabel>(*p, "subheader")->text(), DASH);
    } else if (name == QLatin1String("pending")) {
        QVERIFY(status.startsWith(QStringLiteral("terms not fetched yet — only the universe list")));
        // Until the terms are fetched there is one name and nothing to compare it with, so the
        // line says neither yes nor no.
        QCOMPARE(shown(*p, 4, QStringLiteral("Names agree")), QStringLiteral("only one name"));
    } else if (name == QLatin1String("empty")) {
        QVERIFY(status.startsWith(QStringLiteral("the vendor serves no terms document for this code · terms document empty")));
    } else if (name == QLatin1String("inactive")) {
        // Uses contains, as other notes may come before this one; the text also checks that the
        // terms-only note follows it directly.
        QVERIFY(status.contains(QStringLiteral("no longer on the vendor's list; terms kept · terms only")));
    } else {
        QCOMPARE(shown(*p, 4, QStringLiteral("Names agree")), QStringLiteral("no — the two differ"));
        // A blank tells a stamp with date and time, such as "2026-03-01 04:17", from a lone dash.
        QVERIFY(shown(*p, 4, QStringLiteral("Terms fetched")).contains(QLatin1Char(' ')));
    }
}

void TestBdesPanel::export_of_the_blocks()
{
    // A bond without a coupon frequency is chosen so that one export row has a missing value to
    // write.
    const QString code = find_bond([](const Json& b) { return b["coupon_frequency"].is_null(); });
    QVERIFY(!code.isEmpty());
    auto p = fx_.open<BdesPanel>(QString(), {.args = {code}});
    QVERIFY(fx_.wait_painted(*p, [&] { return loaded(*p); }));
    // Rows end in CRLF; skipping empty parts drops the piece after the last line end, which would
    // upset the count.
    const QStringList lines = p->export_content()->split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), QStringLiteral("block,key,value"));
    // One header and 33 rows, with one addend for each of the five blocks. A line added to a block
    // has to be added here as well.
    QCOMPARE(lines.size(), 1 + 7 + 8 + 5 + 4 + 9);
    // A missing value is exported as an empty field, while the panel shows the dash for the same
    // line.
    QVERIFY(lines.contains(QStringLiteral("Terms,Frequency,")));
    QCOMPARE(lines.at(1), QStringLiteral("Identity,Code,%1").arg(code));
    QCOMPARE(shown(*p, 1, QStringLiteral("Frequency")), DASH);
}

void TestBdesPanel::prompt_and_typed_code()
{
    auto p = fx_.open<BdesPanel>(QString(), {});
    QCOMPARE(p->status_label()->text(), BdesPanel::PROMPT);
    // Opening without a code is a normal start, so the prompt has no error tone and there is
    // nothing to export yet.
    QVERIFY(!is_error(p->status_label()));
    QCOMPARE(p->display_title(), QStringLiteral("BDES"));
    QVERIFY(!p->export_content());
    QSignalSpy commands(p.get(), &Panel::command_requested);
    // Outer blanks go and letters are capitalised, but the inner blank stays: the command carries
    // two arguments, which the panel joins when it opens, as code_split_by_a_blank shows.
    find_named<QLineEdit>(*p, "code_box")->setText(QStringLiteral("  us0378 33ak68 "));
    QTest::keyClick(find_named<QLineEdit>(*p, "code_box"), Qt::Key_Return);
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands.first().first().toString(), QStringLiteral("BDES US0378 33AK68"));
}

void TestBdesPanel::failures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    add_fault_rows("", {.wrong_types = "bond answer unreadable", .path = "/v1/bonds/instrument"});
    // An empty kind means that no fault is set; the failure comes from a code that the registry
    // does not hold.
    QTest::newRow("unknown code") << "" << "404: no bond US0000000000 in the registry";
}

void TestBdesPanel::failures()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    const QString code = kind.isEmpty() ? QStringLiteral("US0000000000") : codes_.first();
    auto p = fx_.open<BdesPanel>(QString(), {.args = {code}});
    if (!kind.isEmpty()) {
        // The bond is loaded before the fault is set, so the checks below prove that a failed
        // reload clears blocks that were already filled.
        QVERIFY(fx_.wait_painted(*p, [&] { return loaded(*p); }));
        QVERIFY(fx_.fault(QStringLiteral("/v1/bonds/instrument"), kind));
        p->reload();
    }
    // The earlier good status cannot match the expected text, so this waits for the failure
    // itself.
    QTRY_COMPARE_WITH_TIMEOUT(p->status_label()->text(), status, 20000);
    QVERIFY(is_error(p->status_label()));
    QVERIFY(!p->export_content());
    QVERIFY(shown(*p, 0, QStringLiteral("Code")).isEmpty());
    QVERIFY(find_named<QLabel>(*p, "description")->text().isEmpty());
    QVERIFY(find_named<QLineEdit>(*p, "code_box")->isEnabled());
    QVERIFY(fx_.clear_faults());
    // An unknown code would fail again, so the recovery below applies to the fault rows alone.
    if (kind.isEmpty()) return;
    p->reload();
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*p) && !is_error(p->status_label()), 15000);
}

QTEST_MAIN(TestBdesPanel)
#include "test_bdes_panel.moc"
