// CIX against the real stand-in: the demo account's composites listed, one picked by the
// command's code and charted in a window the range buttons move; the editor's own checks (two
// to twenty rows, complete legs, weights as typed text) and a refused definition kept in the
// editor with the server's detail; an edit that changes nothing the user did not touch; a
// delete that selects the first composite again; an account without composites; and the
// server's faults on the list and the series.
#include <QtTest>

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/tools/cix_panel.h"
#include "support/client/api_probe.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "support/server_process.h"
#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot_items.h"
#include "widgets/panel_frame.h"

using namespace functions::tools;
using Json = nlohmann::ordered_json;

namespace {

// Whether the chart draws one composite's series.
bool charted(const CixPanel& p)
{
    // The emptiness checks come before front() and must stay there: an empty curve list has no
    // first element. A curve without points counts as not charted, so waiting on this waits for
    // real data.
    const auto* chart = find_named<MultiLineChart>(&p, "chart");
    return chart->series_count() == 1 && !chart->series_curves().empty() && !chart->series_curves().front()->xs().empty();
}

// The code of the composite whose series the status line describes ("CODE · kind · …").
QString shown_code(const CixPanel& p) { return p.status_label()->text().section(QStringLiteral(" · "), 0, 0); }

// The definition the list has current.
std::optional<CixDefinition> selected(const CixPanel& p)
{
    // With nothing current in the list, Qt gives an invalid index whose row is -1, and that row is
    // handed to the model as it is.
    return find_named<CixModel>(&p, "model")->cix_at(find_named<QTableView>(&p, "cixList")->currentIndex().row());
}

// Gives an empty text when there is no current definition, so a QTRY comparison keeps polling
// while the list is still being filled instead of failing on a missing value.
QString selected_code(const CixPanel& p)
{
    const auto d = selected(p);
    return d ? d->code : QString();
}

// The label of the checked range button, empty when none is.
QString checked_range(const CixPanel& p)
{
    // checkedButton() is null when no range is checked, which is the state a manual zoom leaves
    // behind.
    const QAbstractButton* b = find_named<QButtonGroup>(&p, "range_group")->checkedButton();
    return b ? b->text() : QString();
}

// The editor the panel has open, if any.
CixDialog* editor(const CixPanel& p) { return p.findChild<CixDialog*>(); }

// The data rows of the export, which writes the range's window.
QStringList exported_rows(const CixPanel& p)
{
    // An export without content becomes an empty list. Skipping empty parts drops the piece after
    // the last line break, and the header goes next, so "date,X", a break, "2024-01-02,100" and a
    // break leave exactly one row.
    QStringList lines = p.export_content().value_or(QString()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (!lines.isEmpty()) lines.removeFirst();
    return lines;
}

// setText() on a QLineEdit does not count as finished editing, so the lookup is started by hand.
// The answer comes later through the event loop: callers have to wait for resolution() before
// relying on it.
void resolve_row(CixLegRow* row, const QString& symbol)
{
    row->symbol_field()->setText(symbol);
    row->resolve();
}

// Takes the number and its text separately, because a definition stores both and the editor shows
// one but sends the other. A leg may also have no weight at all.
CixLeg leg(qint64 id, const QString& symbol, std::optional<double> weight, const QString& text)
{
    CixLeg l;
    l.security_id = id;
    l.symbol = symbol;
    l.name = symbol + QStringLiteral(" name");
    l.weight = weight;
    l.weight_text = text;
    return l;
}

}  // namespace

// The tests share one fixture, and so one server and one demo account. A composite written by a
// test has to be deleted again, since others expect OIL_MAJORS first and at least three rows in
// the list.
class TestCixPanel : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before the other slots and skips them all if it fails, so none of them has
    // to check that the server is up.
    void initTestCase() { QVERIFY(fx_.start()); }

    // The status column holds beginnings, not whole texts: the first two stop at "from " because
    // the date after it depends on the data.
    void opens_the_composite_of_the_code_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("status");
        QTest::newRow("no code") << QStringList{} << "OIL_MAJORS" << "OIL_MAJORS · basket · USD total-return · 6/6 legs · from ";
        QTest::newRow("lower-case code") << QStringList{"eqnr_akrbp"} << "EQNR_AKRBP" << "EQNR_AKRBP · ratio · NOK split-adjusted · 2/2 legs · from ";
        QTest::newRow("unknown code") << QStringList{"NOPE"} << "OIL_MAJORS" << "OIL_MAJORS · basket";
    }

    void opens_the_composite_of_the_code()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, code);
        QFETCH(QString, status);
        auto p = fx_.open<CixPanel>(QString(), {.args = args, .size = {1500, 860}});
        QVERIFY(p);
        QVERIFY(fx_.wait_painted(*p, [&] { return charted(*p); }));
        QCOMPARE(selected_code(*p), code);
        // The panel's arguments are rewritten to the code it really shows: "eqnr_akrbp" comes back
        // in upper case, and "NOPE" is replaced by the first composite's code.
        QCOMPARE(p->args(), QStringList{code});
        QCOMPARE(p->display_title(), QStringLiteral("CIX ") + code);
        QVERIFY2(p->status_label()->text().startsWith(status), qPrintable(p->status_label()->text()));
        QVERIFY(!PanelFixture::error_coloured(p->status_label()));
        QVERIFY(!p->security());
        // The tooltip lists the legs with their weights.
        if (code == QLatin1String("OIL_MAJORS")) {
            const QString tip = find_named<CixModel>(p.get(), "model")->index(0, 1).data(Qt::ToolTipRole).toString();
            QVERIFY2(tip.startsWith(QStringLiteral("EQNR.OL×1, AKRBP.OL×0.5, XOM×1")), qPrintable(tip));
            QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("cix_panel")));
        }
    }

    void ranges_move_the_window_only()
    {
        auto p = fx_.open<CixPanel>(QString(), {.args = {}, .size = {1300, 800}});
        QVERIFY(fx_.wait_painted(*p, [&] { return charted(*p); }));
        // 366 days and not 365, because a year that contains 29 February is that long: from
        // 2024-03-01 one year back is 2023-03-01. ISO dates sort as text, so the export's first
        // column can be compared as a string.
        const QString year_ago = app_clock::today().addDays(-366).toString(Qt::ISODate);
        const QStringList year = exported_rows(*p);
        QVERIFY(!year.isEmpty() && year.front().section(QLatin1Char(','), 0, 0) >= year_ago);
        // The whole history is drawn, older than ten years.
        QVERIFY(find_named<MultiLineChart>(p.get(), "chart")->data_extents().x_min.value() <
                double(QDate(1970, 1, 1).daysTo(app_clock::today().addYears(-10))) * 86400.0);
        // The window's left edge must lie after the first data point, which shows that the
        // one-year range narrows the view and not the data.
        const auto window = find_named<MultiLineChart>(p.get(), "chart")->applied_window();
        QVERIFY(window && window->first > find_named<MultiLineChart>(p.get(), "chart")->data_extents().x_min.value());

        find_labelled<ElidedButton>(p.get(), "range_group", QStringLiteral("5Y"))->click();
        QCOMPARE(checked_range(*p), QStringLiteral("5Y"));
        // Trading days differ from year to year, so the bound is loose: with 250 rows in one year,
        // five years give about 1250 and more than 1000 are asked for.
        QVERIFY(exported_rows(*p).size() > 4 * year.size());
        find_labelled<ElidedButton>(p.get(), "range_group", QStringLiteral("1Y"))->click();
        // A manual zoom unchecks the range; the export still writes the range's window.
        emit find_named<MultiLineChart>(p.get(), "chart")->window_diverged();
        QVERIFY(!find_named<QButtonGroup>(p.get(), "range_group")->checkedButton());
        const QString csv = p->export_content().value();
        QVERIFY(csv.startsWith(QStringLiteral("date,OIL_MAJORS\r\n")));
        // Each data row ends in a line break and so does the header, hence one more than the
        // number of rows exported for the year earlier.
        QCOMPARE(csv.count(QStringLiteral("\r\n")), qsizetype(year.size()) + 1);

        // Rows picked quickly: only the last one's series is drawn, and a reload keeps it.
        const QString last = find_named<CixModel>(p.get(), "model")->cix_at(2)->code;
        // Both rows are picked without returning to the event loop, so no answer for row 1 can be
        // handled before row 2 has become the current one.
        find_named<QTableView>(p.get(), "cixList")->setCurrentIndex(find_named<CixModel>(p.get(), "model")->index(1, 0));
        find_named<QTableView>(p.get(), "cixList")->setCurrentIndex(find_named<CixModel>(p.get(), "model")->index(2, 0));
        QTRY_VERIFY_WITH_TIMEOUT(charted(*p) && shown_code(*p) == last, 10000);
        QVERIFY(probe_answered(fx_.api()));
        // Checked a second time after one more request has been answered: a late series for row 1
        // that overwrote the status in the meantime would show up here.
        QCOMPARE(shown_code(*p), last);
        QCOMPARE(p->display_title(), QStringLiteral("CIX ") + last);
        p->reload();
        QTRY_VERIFY_WITH_TIMEOUT(p->status_label()->text().startsWith(last + QStringLiteral(" · ")), 10000);
        QCOMPARE(selected_code(*p), last);
        QCOMPARE(p->args(), QStringList{last});
    }

    void editor_checks_and_a_refusal_kept_open()
    {
        auto p = fx_.open<CixPanel>(QString(), {.args = {}, .size = {1300, 800}});
        QVERIFY(fx_.wait_painted(*p, [&] { return charted(*p); }));
        // The call returns with the editor open, so the test can go on driving it and the panel
        // side by side.
        p->add_dialog();
        CixDialog* d = editor(*p);
        QVERIFY(d && d->isVisible());
        QCOMPARE(d->windowTitle(), QStringLiteral("New composite"));
        QCOMPARE(d->rows().size(), 2);
        // Two rows are the floor, and removing one there is silently ignored.
        d->remove_leg_row();
        QCOMPARE(d->rows().size(), 2);
        // Starting from two rows, the first 18 calls reach the cap of 20 and the other 7 do
        // nothing.
        for (int i = 0; i < 25; ++i) d->add_leg_row();
        QCOMPARE(d->rows().size(), 20);
        while (d->rows().size() > 3) d->remove_leg_row();

        // Two resolved legs with an empty row between them, weights 1 and -1.
        d->code_field()->setText(QStringLiteral(" pair_test "));
        resolve_row(d->rows()[0], QStringLiteral("eqnr:ol"));
        // Read before the event loop runs again, so the answer cannot have replaced the interim
        // text yet.
        QCOMPARE(d->rows()[0]->resolution_label()->text(), QStringLiteral("resolving…"));
        resolve_row(d->rows()[2], QStringLiteral("AKRBP:OL"));
        d->rows()[2]->weight_field()->setText(QStringLiteral("-"));
        QTRY_VERIFY_WITH_TIMEOUT(d->rows()[0]->resolution() && d->rows()[2]->resolution(), 10000);
        QCOMPARE(d->rows()[0]->resolution()->exchange(), QStringLiteral("OL"));
        // Incomplete: no name, then a weight of "-".
        QVERIFY(!d->complete());
        // With the name filled in, the weight "-" is the remaining obstacle, so the next check
        // proves that this alone keeps the form incomplete.
        d->name_field()->setText(QStringLiteral("Pair test"));
        QVERIFY(!d->complete());
        d->rows()[2]->weight_field()->setText(QStringLiteral("-1"));
        QVERIFY(d->complete());
        // The code is trimmed and put in upper case, and the empty middle row is left out: rows 0
        // and 2 become legs 0 and 1. The first weight was not typed, so "1" is the row's default.
        // Weights travel as text.
        const Json body = d->body();
        QCOMPARE(body["code"].get<std::string>(), std::string("PAIR_TEST"));
        QCOMPARE(body["legs"].size(), std::size_t(2));
        QCOMPARE(body["legs"][0]["weight"].get<std::string>(), std::string("1"));
        QCOMPARE(body["legs"][1]["weight"].get<std::string>(), std::string("-1"));

        // A basket of three typed as a ratio: refused by the server, the editor keeps all of it.
        resolve_row(d->rows()[1], QStringLiteral("DNB:OL"));
        QTRY_VERIFY_WITH_TIMEOUT(d->rows()[1]->resolution().has_value(), 10000);
        // The editor's own checks do not cover the number of legs a ratio takes, so accept() sends
        // the definition and the refusal comes from the server as a 422.
        d->kind_box()->setCurrentText(QStringLiteral("ratio"));
        d->accept();
        QTRY_VERIFY_WITH_TIMEOUT(p->status_label()->text().startsWith(QStringLiteral("422: ")), 10000);
        QVERIFY(p->status_label()->text().contains(QStringLiteral("exactly 2 legs")));
        QVERIFY(PanelFixture::error_coloured(p->status_label()));
        QVERIFY(d->isVisible());
        QCOMPARE(d->error_label()->text(), p->status_label()->text());
        QCOMPARE(d->rows()[1]->symbol_field()->text(), QStringLiteral("DNB:OL"));
        QCOMPARE(d->name_field()->text(), QStringLiteral("Pair test"));
        QVERIFY(d->grab().save(test_artifact_path(QStringLiteral("cix_editor_refused.png"))));

        // Corrected: written, the editor closes and the new composite is selected and charted.
        d->rows()[1]->symbol_field()->clear();
        // The row whose symbol was cleared counts as empty again, which leaves two legs and makes
        // the ratio acceptable. The same editor is reused, so the other entries need not be typed
        // again.
        d->accept();
        QTRY_COMPARE_WITH_TIMEOUT(selected_code(*p), QStringLiteral("PAIR_TEST"), 10000);
        // Once the panel no longer has an editor, d may point to a destroyed dialog and must not
        // be used below this line.
        QTRY_VERIFY(!editor(*p));
        QTRY_VERIFY_WITH_TIMEOUT(charted(*p) && shown_code(*p) == QLatin1String("PAIR_TEST"), 10000);

        // Deleted: the first composite is selected again.
        p->delete_selected(false);
        QTRY_COMPARE_WITH_TIMEOUT(selected_code(*p), QStringLiteral("OIL_MAJORS"), 10000);
    }

    // Builds the dialog directly from a handmade definition and never accepts it, so nothing is
    // written to the server and the ids need not belong to a stored composite.
    void an_edit_changes_nothing_untouched()
    {
        CixDefinition def;
        def.id = 7;
        def.code = QStringLiteral("WIDE");
        def.name = QStringLiteral("Wide");
        def.kind = QStringLiteral("basket");
        def.base_currency = QStringLiteral("ISK");
        def.adjusted = QStringLiteral("split");
        def.legs.push_back(leg(1001, QStringLiteral("EQNR.OL"), 0.1234567, QStringLiteral("0.1234567")));
        def.legs.push_back(leg(1008, QStringLiteral("AKRBP.OL"), 2.0, QStringLiteral("2")));
        def.legs.push_back(leg(2001, QStringLiteral("AAPL"), std::nullopt, QString()));
        // Three legs plus 22 make 25, more than the cap for added rows. The ids run from 1010 to
        // 1031, so the last leg, index 24, has 1010 + 21 = 1031.
        for (int i = 0; i < 22; ++i) def.legs.push_back(leg(1010 + i, QStringLiteral("X%1.OL").arg(i), 1.0, QStringLiteral("1")));
        SymbolResolver resolver(fx_.api());
        // The currencies offered leave out ISK on purpose: the editor has to add the stored one
        // itself, or opening and saving would change the currency.
        CixDialog d(fx_.api(), resolver, {QStringLiteral("USD"), QStringLiteral("NOK")}, nullptr, def);
        QCOMPARE(d.windowTitle(), QStringLiteral("Edit composite"));
        QCOMPARE(d.currency_box()->currentText(), QStringLiteral("ISK"));
        QCOMPARE(d.adjustment_box()->currentText(), QStringLiteral("split"));
        // Every stored leg has its row, past the twenty the editor adds by hand.
        QCOMPARE(d.rows().size(), 25);
        d.add_leg_row();
        QCOMPARE(d.rows().size(), 25);
        QCOMPARE(d.rows()[0]->symbol_field()->text(), QStringLiteral("EQNR:OL"));
        // The field shows six significant digits, so 0.1234567 appears as 0.123457. That rounded
        // text must not find its way into the body.
        QCOMPARE(d.rows()[0]->weight_field()->text(), QStringLiteral("0.123457"));
        QCOMPARE(d.rows()[1]->weight_field()->text(), QStringLiteral("2"));
        // The third leg was stored without a weight and is shown with 1.
        QCOMPARE(d.rows()[2]->weight_field()->text(), QStringLiteral("1"));
        QCOMPARE(d.rows()[0]->resolution_label()->text(), QStringLiteral("EQNR.OL name"));
        // Leaving an untouched row's symbol keeps its stored security.
        d.rows()[0]->resolve();
        // Read at once, without waiting: an unchanged symbol keeps the resolution it already has.
        QCOMPARE(d.rows()[0]->resolution()->id(), 1001);
        QVERIFY(d.complete());
        Json body = d.body();
        QCOMPARE(body["base_currency"].get<std::string>(), std::string("ISK"));
        QCOMPARE(body["legs"].size(), std::size_t(25));
        // An untouched weight is sent from its stored text, not from the field, so the seventh
        // decimal survives.
        QCOMPARE(body["legs"][0]["weight"].get<std::string>(), std::string("0.1234567"));
        QCOMPARE(body["legs"][24]["security_id"].get<qint64>(), 1031);
        // A weight the user typed goes as typed.
        d.rows()[0]->weight_field()->setText(QStringLiteral("0.25"));
        // As soon as the field's text has been changed, it replaces the stored text.
        body = d.body();
        QCOMPARE(body["legs"][0]["weight"].get<std::string>(), std::string("0.25"));
    }

    void an_account_without_composites()
    {
        const QString second = fx_.server().new_account(QStringLiteral("cix-panel-second@tavrel.test"));
        QVERIFY(!second.isEmpty());
        // A client of its own carries the second account's token. It is declared before the panel,
        // which refers to it, so the panel is destroyed first.
        ApiClient api(fx_.server().base_url(), second);
        CixPanel p(api);
        p.show();
        // The code asked for exists in the demo account but not in this one, and with an empty
        // list there is no first composite to fall back on.
        p.set_context(std::nullopt, {QStringLiteral("OIL_MAJORS")});
        QTRY_COMPARE_WITH_TIMEOUT(p.status_label()->text(), QStringLiteral("no composites — create one with “+ cix…”"), 10000);
        QCOMPARE(find_named<CixModel>(&p, "model")->rowCount(), 0);
        QCOMPARE(find_named<MultiLineChart>(&p, "chart")->series_count(), 0);
        for (int action = 0; action < 2; ++action) {
            action == 0 ? p.edit_dialog() : p.delete_selected(false);
            QCOMPARE(p.status_label()->text(), QStringLiteral("select a composite first"));
            QVERIFY(PanelFixture::error_coloured(p.status_label()));
            QVERIFY(!editor(p));
        }
        // Without a series there is no export at all, not a file that holds just a header.
        QVERIFY(!p.export_content());
    }

    void server_faults_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        // The two paths differ in the trailing slash: one is the list, the other the beginning of
        // a single composite's address. This lets a series fail while the list still loads.
        const QString list = QStringLiteral("/v1/cix");
        const QString series = QStringLiteral("/v1/cix/");
        add_fault_rows("list", {.wrong_types = "malformed composites answer", .lead = "composites: "}, list);
        QTest::newRow("series 500") << series << "500" << "OIL_MAJORS: 500: injected fault";
        QTest::newRow("series stall") << series << "stall" << "OIL_MAJORS: network: timeout";
        // Points of the wrong type are not reported as a malformed answer: the panel ends up
        // without usable points and says the same as for a leg without data.
        QTest::newRow("series wrong types") << series << "wrong_types" << "no evaluable series (a leg has no data)";
    }

    void server_faults()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QFETCH(QString, status);
        ApiClient api(fx_.server().base_url(), fx_.token());
        // The timeouts are shortened so that a stalled request gives up well within the 15 seconds
        // waited for its message.
        api.set_timeouts_for_testing(3.0, 2.0);
        CixPanel p(api);
        p.resize(1300, 800);
        p.show();
        p.set_context(std::nullopt, {});
        // A full load must finish before the fault is set, otherwise there would be nothing on
        // screen whose survival could be checked.
        QTRY_VERIFY_WITH_TIMEOUT(charted(p), 15000);

        QVERIFY(fx_.fault(path, kind));
        p.reload();
        QTRY_VERIFY2_WITH_TIMEOUT(p.status_label()->text().contains(status), qPrintable(p.status_label()->text()), 15000);
        QVERIFY(PanelFixture::error_coloured(p.status_label()));
        // What was on screen stays, and the controls still work.
        QVERIFY(find_named<CixModel>(&p, "model")->rowCount() > 0);
        find_labelled<ElidedButton>(&p, "range_group", QStringLiteral("3Y"))->click();
        QCOMPARE(checked_range(p), QStringLiteral("3Y"));

        QVERIFY(fx_.clear_faults());
        p.reload();
        // The old series stays drawn through a fault, so charted() alone would already be true.
        // The colour and the status text are what show that the new load has succeeded.
        QTRY_VERIFY2_WITH_TIMEOUT(charted(p) && !PanelFixture::error_coloured(p.status_label()) &&
                                      p.status_label()->text().startsWith(QStringLiteral("OIL_MAJORS · basket")),
                                  qPrintable(p.status_label()->text()), 15000);
    }

private:
    PanelFixture fx_;
};

// Supplies main() with the application object that widgets need. The class is declared in a source
// file, so its moc output has to be included after it.
QTEST_MAIN(TestCixPanel)
#include "test_cix_panel.moc"
