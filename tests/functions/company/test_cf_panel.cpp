// CF: lags, lateness and the median, tooltips, the archive and filer blocks, the reader's
// three forms with every server string escaped, and links leaving only through the checked
// opener, on answers handed to it; then against the real stand-in: AAPL's filing record with
// the grab, a non-US name's empty board, the page-size combo, and every fault of the switch.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "shell/command/security_summary.h"
#include "functions/company/cf_panel.h"
#include "functions/company/stale_marks.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/shown_pairs.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "core/palette.h"
#include "widgets/dual_axis_chart.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/stat_ribbon.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

namespace {

// Tests a panel fed by a single read. Detached tests build an answer from filing rows, pass it to
// on_answer or on_failed, and inspect the models, captions, key and value pairs and the stat
// ribbon. Server tests open the panel, poll the status line until the load has landed, and send
// further requests through the page-size combo or the reload button. Links pass through a
// replaceable opener, so a test records addresses and starts no browser. The shared fixture drops
// its faults before each test and data row.
const QString DASH = QStringLiteral("\u2014");

bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

// The series the lag chart draws.
int drawn_series(const CfPanel& p) { return int(find_named<DualAxisChart>(p, "chart")->left_lines().size()); }

QString kv(const KvPairs& rows, const QString& key)
{
    for (const KvPair& r : rows)
        if (!r.first->isHidden() && r.first->text() == key) return r.second->text();
    return QStringLiteral("<none>");
}

Json filing(const char* accession, const char* form, Json lag, const char* url = "https://www.sec.gov/a.htm")
{
    // Every row has the same two dates, which lie 35 days apart, whatever lag is passed. Tests
    // that expect 95d therefore also show that the panel takes lag_days as given and does not work
    // it out from the dates.
    Json r = {{"accession_number", accession}, {"form", form}, {"filed_at", "2025-11-01"}, {"label", "FY2025"},
              {"period_end", "2025-09-27"},    {"lag_days", lag}, {"exhibits", Json::array()}, {"sections", Json::array()}};
    // With a null url the member is left out altogether, which is how a filing without a link is
    // built.
    if (url) r["url"] = url;
    return r;
}

Json answer(Json rows)
{
    // The counts add up to 16 + 48 + 1200 = 1264 and do not depend on the rows passed in. The lags
    // hold one periodic form and one 8-K, so that the chart's filter has something to drop.
    return {{"filer_status", "filer"},
            {"cik", 320193},
            {"archive_from", "2009-01-01"},
            {"edgar_url", "https://www.sec.gov/cgi-bin/browse-edgar?CIK=0000320193"},
            {"forms", Json::array({"10-K", "10-Q", "8-K"})},
            {"counts", {{"10-K", 16}, {"10-Q", 48}, {"8-K", 1200}}},
            {"rows", rows},
            {"items", Json::array({{{"item", "2.02"}, {"count", 4}, {"last_filed", "2025-10-30"}, {"title", "Results of Operations."}}})},
            {"lags", Json::array({{{"form", "10-K"}, {"period_end", "2025-09-27"}, {"days", 35}},
                                  {{"form", "8-K"}, {"period_end", "2025-10-30"}, {"days", 1}}})},
            {"notes", Json::array()}};
}

// Whether the load has landed: the status line tells of the answer or its failure, no longer
// of "loading filings…".
bool landed(const Panel& p)
{
    // A failure message counts as landed too, so callers check the error tone separately.
    const QString status = p.status_label()->text();
    return !status.isEmpty() && !status.startsWith(QLatin1String("loading"));
}

}  // namespace

class TestCfPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void lags_and_lateness();
    void reader_escapes_and_links_are_checked();
    void unlinked_rows_and_archive();
    void needs_a_symbol();
    void loads_aapl_record();
    void non_us_name_reads_empty();
    void server_faults_data();
    void server_faults();

private:
    std::unique_ptr<CfPanel> detached(const QString& symbol = QStringLiteral("AAPL:US"))
    {
        return detached_panel<CfPanel>(fx_, symbol);
    }
    PanelFixture fx_;
};

// The stall fault ends only through the client's timeout, so that must be shorter than the tests'
// 15 s wait.
void TestCfPanel::initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }

void TestCfPanel::init() { QVERIFY(fx_.clear_faults()); }

void TestCfPanel::lags_and_lateness()
{
    auto p = detached();
    Json rows = Json::array();
    int k = 0;
    // The six accession numbers run from a0 to a5. The temporary string lives to the end of the
    // call, by which time the JSON row has its own copy.
    for (int lag : {30, 40, 50, 60, 70, 80}) rows.push_back(filing(("a" + std::to_string(k++)).c_str(), "10-Q", lag));
    p->on_answer(answer(rows));
    // With an even number of lags the upper of the two middle values is the median: 30, 40, 50,
    // 60, 70, 80 gives 60, not 55. Cell 6 holds the median and cell 7 the count of late filings.
    QCOMPARE(find_named<StatRibbon>(p.get(), "statRibbon")->cells().value(6).second, QStringLiteral("60d"));
    QCOMPARE(find_named<StatRibbon>(p.get(), "statRibbon")->cells().value(7).second, QStringLiteral("0"));
    QCOMPARE(p->status_label()->text(), QStringLiteral("newest 10-Q filed 2025-11-01"));

    // Rows on both sides of the limit: 95 days is still on time and 96 is late. The 8-K at 120
    // days is not counted, so exactly one filing is late.
    p->on_answer(answer(Json::array({filing("k", "10-Q", 95), filing("l", "10-Q", 96), filing("m", "8-K", 120)})));
    QCOMPARE(p->status_label()->text(), QStringLiteral("1 filing filed more than 95 days after the period closed"));
    QCOMPARE(find_named<StatRibbon>(p.get(), "statRibbon")->cells().value(7).second, QStringLiteral("1"));
    // The count of late filings turns amber once it is above zero.
    QCOMPARE(find_named<StatRibbon>(p.get(), "statRibbon")->value_colours().value(7), AMBER);
    BoardModel* m = find_named<BoardModel>(p.get(), "model");
    QCOMPARE(m->index(0, 3).data().toString(), QStringLiteral("95d"));
    // The lag of exactly 95 days keeps the normal colour, in line with the count.
    QCOMPARE(m->index(0, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(WHITE));
    QCOMPARE(m->index(2, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(AMBER));  // an 8-K, amber, never late
    QVERIFY(m->index(2, 3).data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("an 8-K's period IS the event")));
    // A row without item sections falls back to its period of report as the tooltip.
    QCOMPARE(m->index(0, 2).data(Qt::ToolTipRole).toString(), QStringLiteral("period of report 2025-09-27"));
    // The chart draws the periodic lags only.
    QCOMPARE(drawn_series(*p), 1);
    QCOMPARE(find_named<QLabel>(p.get(), "chartNote")->text(), QStringLiteral("days from the period closing to the filing landing, by period end"));
    // The answer's title ends in a full stop, which the table drops.
    QCOMPARE(find_named<BoardModel>(p.get(), "items_model")->index(0, 3).data().toString(), QStringLiteral("Results of Operations"));
    // 1,264 is the sum of the counts per form, while 3 is the number of rows in this answer.
    QCOMPARE(find_named<SectionBox>(p.get(), "filings_box")->caption_label()->text(), QStringLiteral("newest 3 of 1,264 filings held \u00b7 archive from 2009-01-01"));
    // The 1,200 is the count of 8-K filings alone, as items belong to that form.
    QCOMPARE(find_named<SectionBox>(p.get(), "items_box")->caption_label()->text(), QStringLiteral("over the 1,200-filing archive's newest page"));
}

void TestCfPanel::reader_escapes_and_links_are_checked()
{
    auto p = detached();
    QList<QUrl> opened;
    // Every address the panel lets through lands in this list, so its size shows what was opened
    // and what was refused.
    p->opener = [&](const QUrl& u) { opened << u; };
    Json eightk = filing("8k-1", "8-K", 1, "javascript:alert(1)");
    // Markup is placed in the title, the body text and the exhibit name, because each of them
    // reaches the reader by its own way.
    eightk["sections"] = Json::array({{{"item", "2.02"}, {"title", "Results <b>bold</b>."},
                                       {"text", "<img src=\"https://example.com/x.png\"><a href=\"https://evil\">click</a>"}}});
    eightk["exhibits"] = Json::array({"EX-99.1 <script>"});
    p->on_answer(answer(Json::array({eightk, filing("10k-1", "10-K", 40)})));
    // Nothing was selected by hand: a new answer selects its first row.
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "filer_box")), QStringLiteral("Accession")), QStringLiteral("8k-1"));
    // Plain text shows a tag only if it was escaped. Had the reader interpreted the markup, the
    // tags would be gone from this string.
    const QString shown = find_named<FilingReader>(p.get(), "filingReader")->toPlainText();
    QVERIFY2(shown.contains(QStringLiteral("Item 2.02 \u2014 Results <b>bold</b>")), qPrintable(shown));
    QVERIFY(shown.contains(QStringLiteral("<img src=\"https://example.com/x.png\"><a href=\"https://evil\">click</a>")));
    QVERIFY(shown.contains(QStringLiteral("EX-99.1 <script>")));
    // In the generated HTML an escaped tag begins with &lt;, so a literal <img would mean that a
    // real image element was made.
    QVERIFY(!find_named<FilingReader>(p.get(), "filingReader")->toHtml().contains(QStringLiteral("<img")));
    // With item sections present, the tooltip is the item title instead of the period of report,
    // again without its final full stop.
    QCOMPARE(find_named<BoardModel>(p.get(), "model")->index(0, 2).data(Qt::ToolTipRole).toString(), QStringLiteral("Results <b>bold</b>"));
    // A javascript: address opens nothing; EDGAR and an https row do.
    p->open_row(0);
    QVERIFY(opened.isEmpty());
    p->open_row(1);
    p->open_edgar();
    // One address from the 10-K row and one from the EDGAR button; the refused one added nothing.
    QCOMPARE(opened.size(), 2);
    QCOMPARE(opened[0].toString(), QStringLiteral("https://www.sec.gov/a.htm"));
    QVERIFY(find_named<QPushButton>(p.get(), "edgar_button")->isEnabled());

    // A 10-K: the plain message.
    p->select_row(1);
    QVERIFY(find_named<FilingReader>(p.get(), "filingReader")->toPlainText().startsWith(QStringLiteral("10-K \u00b7 filed 2025-11-01")));
    QCOMPARE(find_named<SectionBox>(p.get(), "reader_box")->caption_label()->text(), QStringLiteral("periodic filings carry no item text"));
    // The filer block follows the selection, so it now names the second row.
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "filer_box")), QStringLiteral("Accession")), QStringLiteral("10k-1"));

    // A failure drops the payload: EDGAR disabled and opens nothing.
    p->on_failed(QStringLiteral("500: injected fault"));
    QVERIFY(!find_named<QPushButton>(p.get(), "edgar_button")->isEnabled());
    p->open_edgar();
    // Still 2: without a payload there is no EDGAR address left to open.
    QCOMPARE(opened.size(), 2);
    QCOMPARE(p->status_label()->text(), QStringLiteral("filings unavailable (500: injected fault)"));
    QVERIFY(error_tone(*p));
    // Nothing is left to export either, so a stale table cannot be saved after a failure.
    QVERIFY(!p->export_content());
}

void TestCfPanel::unlinked_rows_and_archive()
{
    auto p = detached();
    Json a = answer(Json::array({filing("x", "10-Q", 40, nullptr)}));
    a["counts"].erase("4");
    p->on_answer(a);
    QCOMPARE(p->status_label()->text(), QStringLiteral("no CIK, so no filing links"));
    QCOMPARE(find_named<SectionBox>(p.get(), "reader_box")->caption_label()->text(), QStringLiteral("periodic filings carry no item text"));
    // A JSON assignment is a deep copy, so b differs from a only by the exhibit added next.
    Json b = a;
    b["rows"][0]["exhibits"] = Json::array({"EX-31"});
    p->on_answer(b);
    // One exhibit is enough to change the caption from the plain message to the accession number
    // with the reason the link is missing.
    QCOMPARE(find_named<SectionBox>(p.get(), "reader_box")->caption_label()->text(), QStringLiteral("x \u00b7 no CIK, so no EDGAR link"));
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "archive_box")), QStringLiteral("10-Q")), QStringLiteral("48"));
    // The counts have no entry for Form 4, so the row shows a dash and INSF and not a count of 0.
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "archive_box")), QStringLiteral("Form 4")), QStringLiteral("\u2014 \u00b7 INSF"));
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "filer_box")), QStringLiteral("State")), QStringLiteral("files with the SEC"));
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "filer_box")), QStringLiteral("CIK")), QStringLiteral("320193"));
}

void TestCfPanel::needs_a_symbol()
{
    CfPanel p(fx_.api());
    p.set_context(std::nullopt);
    // The message gives an example command, and it has the error tone although no request failed.
    QCOMPARE(p.status_label()->text(), QStringLiteral("CF needs a symbol \u2014 try \u201cAAPL:US CF\u201d"));
    QVERIFY(error_tone(p));
    QVERIFY(!find_named<QPushButton>(&p, "edgar_button")->isEnabled());
}

void TestCfPanel::loads_aapl_record()
{
    auto p = fx_.open<CfPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    QVERIFY(fx_.wait_painted(*p, [&] { return landed(*p); }));
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    // This is the filer_status of the answer, not the text of the status line.
    QCOMPARE(p->status(), QStringLiteral("filer"));
    QVERIFY(find_named<BoardModel>(p.get(), "model")->rowCount() > 0);
    QVERIFY(find_named<BoardModel>(p.get(), "items_model")->rowCount() > 0);
    QVERIFY(drawn_series(*p) > 0);
    QVERIFY(find_named<QPushButton>(p.get(), "edgar_button")->isEnabled());
    QVERIFY(!kv(shown_pairs(find_named<SectionBox>(p.get(), "filer_box")), QStringLiteral("Accession")).startsWith(QLatin1Char('<')));  // the newest filing
    QVERIFY(!find_named<SectionBox>(p.get(), "items_box")->isHidden() && !find_named<SectionBox>(p.get(), "lag_box")->isHidden());
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("cf_aapl")));

    // Taken before the page size changes, as the lower bound for the next load.
    const int rows = find_named<BoardModel>(p.get(), "model")->rowCount();
    find_named<QComboBox>(p.get(), "page_box")->setCurrentIndex(1);
    QCOMPARE(p->page_size(), 50);
    // No fewer rows than before are asked for, rather than exactly 50, because the record may be
    // shorter than a page.
    QTRY_VERIFY_WITH_TIMEOUT(landed(*p) && find_named<BoardModel>(p.get(), "model")->rowCount() >= rows, 15000);
}

void TestCfPanel::non_us_name_reads_empty()
{
    auto p = fx_.open<CfPanel>(QStringLiteral("EQNR:OL"), {});
    QVERIFY(p);
    QTRY_VERIFY_WITH_TIMEOUT(landed(*p), 15000);
    // A name outside the SEC's reach is a normal answer with its own status, so the board is empty
    // without the error tone.
    QCOMPARE(p->status(), QStringLiteral("not_us_listed"));
    QCOMPARE(find_named<BoardModel>(p.get(), "model")->rowCount(), 0);
    QCOMPARE(find_named<SectionBox>(p.get(), "filings_box")->caption_label()->text(), QStringLiteral("nothing filed under the forms this feed serves"));
    QVERIFY(find_named<SectionBox>(p.get(), "items_box")->isHidden() && find_named<SectionBox>(p.get(), "lag_box")->isHidden());
    // Only the end is compared, which leaves the name in front of it open.
    QVERIFY(p->status_label()->text().endsWith(QStringLiteral(" does not file with the SEC \u2014 the feed covers US listings only")));
    QVERIFY(!error_tone(*p));
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "filer_box")), QStringLiteral("State")), QStringLiteral("not an SEC filing symbol"));
    // Without a filing to read, the reader shows the answer's notes when it has any.
    if (!find_named<FilingReader>(p.get(), "filingReader")->toPlainText().isEmpty()) {
        QVERIFY(find_named<FilingReader>(p.get(), "filingReader")->toPlainText().contains(QStringLiteral("Archive held: 10-K 0")));
        QCOMPARE(find_named<SectionBox>(p.get(), "reader_box")->caption_label()->text(), QStringLiteral("why this board is empty"));
    }
}

void TestCfPanel::server_faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // The status column holds the beginning of the expected line, and the test compares it with
    // startsWith.
    add_fault_rows("",
                   {.wrong_types = "filings unavailable (malformed answer)", .lead = "filings unavailable (",
                    .path = "/v1/", .close = ")"});
}

void TestCfPanel::server_faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto p = fx_.open<CfPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    // The first load must land before the fault is set, otherwise the fault could hit that load
    // instead of the next one.
    QTRY_VERIFY_WITH_TIMEOUT(landed(*p), 15000);
    QVERIFY(fx_.fault(QStringLiteral("/v1/securities/%1/filings").arg(*p->security()->id()), kind));
    // Choosing another page size sends the new request, and that is the one that meets the fault.
    find_named<QComboBox>(p.get(), "page_box")->setCurrentIndex(2);
    QTRY_VERIFY2_WITH_TIMEOUT(p->status_label()->text().startsWith(status), qPrintable(p->status_label()->text()), 15000);
    QVERIFY(error_tone(*p));
    // The whole board comes from this one read, so a failure empties the table instead of leaving
    // old rows under an error.
    QCOMPARE(find_named<BoardModel>(p.get(), "model")->rowCount(), 0);
    QVERIFY(!find_named<QPushButton>(p.get(), "edgar_button")->isEnabled());
    QCOMPARE(find_named<SectionBox>(p.get(), "filer_box")->caption_label()->text(), STALE_CAPTION);
    // Both controls stay usable after a failure, since they are how the user tries again.
    QVERIFY(find_named<QComboBox>(p.get(), "page_box")->isEnabled() && find_named<QPushButton>(p.get(), "reload_button")->isEnabled());

    QVERIFY(fx_.clear_faults());
    QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
    // The old failure text would also count as landed, so this wait relies on the click putting up
    // the loading line at once.
    QTRY_VERIFY_WITH_TIMEOUT(landed(*p), 15000);
    QVERIFY(!error_tone(*p));
    QVERIFY(find_named<BoardModel>(p.get(), "model")->rowCount() > 0);
    QVERIFY(find_named<QPushButton>(p.get(), "edgar_button")->isEnabled());
    // The stale caption has to go once a good answer is in.
    QVERIFY(find_named<SectionBox>(p.get(), "filer_box")->caption_label()->text().isEmpty());
}

// Widgets need a QApplication, which this main provides.
QTEST_MAIN(TestCfPanel)
#include "test_cf_panel.moc"
