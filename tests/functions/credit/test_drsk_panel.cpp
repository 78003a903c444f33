// DRSK against the stand-in: the 12-month rate between stored tenors, the input reader, the
// prefills of a US, a Norwegian and a London stock, the recomputation after edits (comma
// grouping, a zero volatility, no debt split), an edit made before a prefill arrives kept,
// the prompt without a symbol, and each source failing alone through the fault switch.
#include <QtTest>

#include <QLabel>
#include <QLineEdit>

#include "functions/credit/drsk_panel.h"
#include "support/client/find_named.h"
#include "support/client/load_answers.h"
#include "support/client/panel_fixture.h"
#include "widgets/elided_label.h"
#include "widgets/field_grid.h"
#include "widgets/look.h"

using namespace functions::credit;

namespace {

bool is_error(const QLabel* label) { return label->property(TONE_PROPERTY).toString() == TONE_DOWN; }

// An empty rate stands for a tenor the curve lists without a value.
CurvePoint pt(int months, std::optional<double> rate) { return CurvePoint{months, rate}; }

// Takes a const panel yet returns a grid that can be changed, so the plain readers and edit()
// share it.
FieldGrid& inputs(const DrskPanel& p) { return *find_named<FieldGrid>(p, "fields"); }
// An empty text means that nothing has filled the input, which is how the tests tell a source that
// brought nothing.
QString input(const DrskPanel& p, const QString& key) { return inputs(p).text(key); }

// The two score lines share their style's name: the Altman line comes first, the Merton line
// under it.
QLabel* score_line(const DrskPanel& p, int which) { return p.findChildren<QLabel*>(QStringLiteral("creditScore")).at(which); }
// Relies on the order of the labels, not on a name of their own: putting another "creditScore"
// label before this one would shift both readers.
QString altman(const DrskPanel& p) { return score_line(p, 0)->text(); }
QString merton(const DrskPanel& p) { return score_line(p, 1)->text(); }
QString barrier(const DrskPanel& p) { return find_named<QLabel>(p, "barrier_line")->text(); }

// The answers a full load gets: the balance sheet, the metrics and the closes, and the rate
// curve of the reporting currency when it has one and the metrics came through.
constexpr int WITH_CURVE = 4;
// Applies to a currency without a curve, such as GBP here, and to a load whose metrics fail, since
// the curve is then not asked for.
constexpr int WITHOUT_CURVE = 3;

// Types into an input and finishes the edit as the user would.
void edit(DrskPanel& p, const QString& key, const QString& text)
{
    // Sends real key presses instead of calling setText(), because QLineEdit reports an edit by
    // the user only for typed input. The selection makes the first key replace the old text.
    QLineEdit* field = inputs(p).field(key);
    field->setFocus();
    field->selectAll();
    // Typing an empty string sends no keys at all, so clearing needs a Delete on the selected
    // text.
    if (text.isEmpty()) QTest::keyClick(field, Qt::Key_Delete);
    else QTest::keyClicks(field, text);
    // Return is what finishes the edit; QLineEdit signals that on Return or when it loses focus.
    QTest::keyClick(field, Qt::Key_Return);
}

}  // namespace

// The first tests feed the rate, input and volatility helpers directly. The rest load a panel and
// count its answers, because the sources answer separately and a half-filled form would give
// scores that change again.
class TestDrskPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(fx_.start()); }

    void twelve_month_rate_data();
    void twelve_month_rate();
    void inputs_read_data();
    void inputs_read();
    void volatility_window_data();
    void volatility_window();
    void prefills_a_us_stock();
    void currencies_data();
    void currencies();
    void edits_recompute();
    void an_edit_outlives_its_prefill();
    void needs_a_symbol();
    void source_failures_data();
    void source_failures();

private:
    // Returns null when the expected number of answers does not come, so callers must check the
    // pointer before using it. The count has to match exactly, and a currency without a curve
    // needs the lower one.
    std::unique_ptr<DrskPanel> open_loaded(const QString& symbol, int answers = WITH_CURVE)
    {
        // Created before the panel, so that no answer of the opening load can slip by uncounted.
        LoadAnswers counted(fx_.api());
        auto p = fx_.open<DrskPanel>(symbol, {});
        if (p && !fx_.wait_painted(*p, [&] { return counted.of(*p) == answers; })) return nullptr;
        return p;
    }
    PanelFixture fx_;
};

void TestDrskPanel::twelve_month_rate_data()
{
    QTest::addColumn<QList<CurvePoint>>("points");
    QTest::addColumn<double>("rate");  // NaN for none
    const double none = std::nan("");
    // Given in reverse order, so the points have to be sorted first. Then 12 lies a third of the
    // way from 6 to 24: 4.0 + 6/18 · 0.6 = 4.2.
    QTest::newRow("between 6 and 24") << QList<CurvePoint>{pt(24, 4.6), pt(6, 4.0)} << 4.2;
    QTest::newRow("on a tenor") << QList<CurvePoint>{pt(3, 3.0), pt(12, 3.5), pt(24, 4.0)} << 3.5;
    // All tenors lie beyond 12 months, and the curve is not extended below its first point.
    QTest::newRow("starts at 24") << QList<CurvePoint>{pt(24, 4.0), pt(60, 4.2)} << none;
    // The 12-month point exists but has no rate, so its neighbours at 6 and 24 are used and give
    // 4.2 again.
    QTest::newRow("a gap is skipped") << QList<CurvePoint>{pt(6, 4.0), pt(12, std::nullopt), pt(24, 4.6)} << 4.2;
    // One point is enough when it is the tenor asked for; the next row shows that it is not
    // stretched to any other.
    QTest::newRow("single wanted") << QList<CurvePoint>{pt(12, 5.0)} << 5.0;
    QTest::newRow("single other") << QList<CurvePoint>{pt(6, 5.0)} << none;
    QTest::newRow("none") << QList<CurvePoint>{} << none;
}

void TestDrskPanel::twelve_month_rate()
{
    QFETCH(QList<CurvePoint>, points);
    QFETCH(double, rate);
    const std::optional<double> got = interp_tenor(points, 12);
    // NaN equals nothing, itself included, so rows without a rate need their own branch. The small
    // tolerance covers the rounding of the interpolation.
    if (std::isnan(rate)) QVERIFY(!got);
    else QVERIFY(got && std::abs(*got - rate) < 1e-12);
}

void TestDrskPanel::inputs_read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("grouped") << "1,234,567" << 1234567.0;
    // Blanks between groups are dropped like commas, so both notations give 1234567.
    QTest::newRow("blanks between groups") << "1 234 567" << 1234567.0;
    QTest::newRow("negative") << "-12.5" << -12.5;
    // NaN marks the rows where no value may come back; an empty field must not be read as zero.
    QTest::newRow("empty") << "" << std::nan("");
    QTest::newRow("words") << "abc" << std::nan("");
    // Too large for a double, so it is refused instead of passing infinity on to the scores.
    QTest::newRow("not finite") << "1e999" << std::nan("");
}

void TestDrskPanel::inputs_read()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    const std::optional<double> got = parse_input(text);
    if (std::isnan(value)) QVERIFY(!got);
    else QCOMPARE(*got, value);
}

void TestDrskPanel::volatility_window_data()
{
    QTest::addColumn<int>("closes");
    QTest::addColumn<int>("window");  // 0 for none
    QTest::newRow("a year and more") << 300 << 252;
    // A window counts returns, and n closes give n - 1 of them: 130 closes give 129, enough for
    // 126 but not for 252.
    QTest::newRow("130 closes") << 130 << 126;
    QTest::newRow("64 closes") << 64 << 63;
    // The smallest case that works: 22 closes give exactly 21 returns. One close fewer leaves 20,
    // and no volatility is offered.
    QTest::newRow("22 closes") << 22 << 21;
    QTest::newRow("21 closes") << 21 << 0;
}

void TestDrskPanel::volatility_window()
{
    QFETCH(int, closes);
    QFETCH(int, window);
    std::vector<double> series;
    // A repeatable series without random numbers. As 7919 leaves 2 when divided by 13, the
    // remainder moves on by 2 each step and visits all of 0 to 12, which becomes a swing between
    // -1% and +1% around a slight upward drift. The exponential keeps every close above zero, as
    // logarithms need.
    for (int i = 0; i < closes; ++i) series.push_back(100.0 * std::exp(0.01 * ((i * 7919) % 13 - 6) / 6.0 + 0.0001 * i));
    const std::optional<VolPrefill> vol = vol_prefill(series);
    if (window == 0) {
        QVERIFY(!vol);
        return;
    }
    QVERIFY(vol);
    QCOMPARE(vol->window, window);
    // Only bounds the figure; the length of the window is what the rows check exactly.
    QVERIFY(vol->percent > 0 && vol->percent < 100);
}

void TestDrskPanel::prefills_a_us_stock()
{
    auto p = open_loaded(QStringLiteral("AAPL"));
    QVERIFY(p);
    QCOMPARE(find_named<QLabel>(*p, "panelTitle")->text(), QStringLiteral("AAPL DRSK — Credit Risk"));
    for (const DrskField& f : DRSK_FIELDS()) QVERIFY2(!input(*p, f.key).isEmpty(), qPrintable(f.key));
    // The status opens with the reporting currency, the one that decides which curve the rate
    // comes from.
    QCOMPARE(p->status_label()->text().section(QStringLiteral(" · "), 0, 0), QStringLiteral("USD"));
    // Whole numbers for money, two decimals for r, one for the volatility.
    QVERIFY(!input(*p, QStringLiteral("total_assets")).contains(QLatin1Char('.')));
    // Counts the characters after the point; a number without a point would give 0 and fail.
    QCOMPARE(input(*p, QStringLiteral("rate")).section(QLatin1Char('.'), 1).size(), 2);
    QCOMPARE(input(*p, QStringLiteral("sigma_e")).section(QLatin1Char('.'), 1).size(), 1);
    // Both scores need two decimals and a zone name, and either may be negative. The line after
    // this one allows a sign for DD but not for PD, which is a probability.
    const QRegularExpression z_line(QStringLiteral("^Z -?\\d+\\.\\d\\d \\((distress|grey|safe)\\) · Z'' -?\\d+\\.\\d\\d \\((distress|grey|safe)\\)$"));
    QVERIFY2(z_line.match(altman(*p)).hasMatch(), qPrintable(altman(*p)));
    QVERIFY2(QRegularExpression(QStringLiteral("^DD -?\\d+\\.\\d\\d · PD\\(1y\\) \\d+\\.\\d\\d%$")).match(merton(*p)).hasMatch(),
             qPrintable(merton(*p)));
    // Short-term debt counts in full and long-term debt by half: 10 and 40 would give a barrier of
    // 30.
    QVERIFY(barrier(*p).endsWith(QStringLiteral("(ST + 0.5·LT)")));
    QVERIFY2(p->status_label()->text().startsWith(QStringLiteral("USD · balance ")), qPrintable(p->status_label()->text()));
    QVERIFY(!is_error(p->status_label()));
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("drsk_aapl")));
}

void TestDrskPanel::currencies_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("rate");
    // The expected status is the start of a normal line, while the GBP row expects the note that
    // explains the missing rate.
    QTest::newRow("NOK has a curve") << "EQNR:OL" << "NOK · balance " << true;
    QTest::newRow("GBP has none") << "SHEL:LSE" << "no curve mapping for GBP" << false;
}

void TestDrskPanel::currencies()
{
    QFETCH(QString, symbol);
    QFETCH(QString, status);
    QFETCH(bool, rate);
    // Waiting for four answers would never end for GBP, as no curve is requested.
    auto p = open_loaded(symbol, rate ? WITH_CURVE : WITHOUT_CURVE);
    QVERIFY(p);
    QVERIFY2(p->status_label()->text().contains(status), qPrintable(p->status_label()->text()));
    QCOMPARE(!input(*p, QStringLiteral("rate")).isEmpty(), rate);
    // Without a rate the Merton part cannot be solved and shows dashes, not a result based on an
    // assumed rate.
    if (!rate) QCOMPARE(merton(*p), QStringLiteral("DD — · PD(1y) —"));
}

void TestDrskPanel::edits_recompute()
{
    auto p = open_loaded(QStringLiteral("AAPL"));
    QVERIFY(p);
    const QString z = altman(*p);
    // Grouped amounts read as the plain number: the same score.
    const QString assets = input(*p, QStringLiteral("total_assets"));
    QString grouped = assets;
    // Puts in commas from the right and stops before position 0: "123456" becomes "123,456" and
    // not ",123,456".
    for (qsizetype i = grouped.size() - 3; i > 0; i -= 3) grouped.insert(i, QLatin1Char(','));
    edit(*p, QStringLiteral("total_assets"), grouped);
    QCOMPARE(altman(*p), z);
    edit(*p, QStringLiteral("total_assets"), QStringLiteral("0"));
    // Total assets are a divisor in both scores, so at zero neither has a value.
    QVERIFY(altman(*p).startsWith(QStringLiteral("Z — · Z'' —")));
    // A zero volatility stops the Merton solve.
    edit(*p, QStringLiteral("sigma_e"), QStringLiteral("0"));
    QCOMPARE(merton(*p), QStringLiteral("DD — · PD(1y) —"));
    edit(*p, QStringLiteral("sigma_e"), QStringLiteral("30"));
    // Total assets are still zero at this point, so a Merton result also shows that this part does
    // not depend on them.
    QVERIFY(merton(*p).startsWith(QStringLiteral("DD ")) && !merton(*p).contains(QStringLiteral("—")));
    // Without the debt split the metrics' total debt is the barrier.
    edit(*p, QStringLiteral("short_term_debt"), QString());
    // Clearing one half of the split is enough for the fallback, even though the long-term amount
    // is still filled in.
    QVERIFY(barrier(*p).endsWith(QStringLiteral("(total debt — no ST/LT split)")));
}

void TestDrskPanel::an_edit_outlives_its_prefill()
{
    LoadAnswers counted(fx_.api());
    auto p = fx_.open<DrskPanel>(QStringLiteral("AAPL"), {});
    QVERIFY(p);
    // Typed before any waiting, so the prefill for this field arrives after the edit and must
    // leave it alone.
    edit(*p, QStringLiteral("market_cap"), QStringLiteral("123456"));
    QVERIFY(fx_.wait_painted(*p, [&] { return counted.of(*p) == WITH_CURVE; }));
    QCOMPARE(input(*p, QStringLiteral("market_cap")), QStringLiteral("123456"));
    QStringList texts;
    for (const DrskField& f : DRSK_FIELDS()) texts << f.key + QLatin1Char('=') + input(*p, f.key);
    // The other inputs must still be filled, so the edit protects its own field and not the whole
    // form. The collected texts are there for the failure message.
    QVERIFY2(!input(*p, QStringLiteral("total_assets")).isEmpty(), qPrintable(texts.join(QLatin1Char(' '))));
    // A new load clears the edit and prefills again.
    p->reload();
    // The same total is expected after a second load, so the counter has to tell the answers of
    // the latest load and not a running sum.
    QVERIFY(fx_.wait_painted(*p, [&] { return counted.of(*p) == WITH_CURVE; }));
    QVERIFY(input(*p, QStringLiteral("market_cap")) != QStringLiteral("123456"));
}

void TestDrskPanel::needs_a_symbol()
{
    auto p = fx_.open<DrskPanel>(QString(), {});
    QCOMPARE(p->status_label()->text(), QStringLiteral("DRSK needs a symbol"));
    QVERIFY(is_error(p->status_label()));
    // With no symbol there is nothing to ask for, so every input has to stay empty.
    for (const DrskField& f : DRSK_FIELDS()) QVERIFY2(input(*p, f.key).isEmpty(), qPrintable(f.key));
    // A single dash, unlike "Z — · Z'' —", which appears when a loaded form lacks a usable value.
    QCOMPARE(altman(*p), QStringLiteral("—"));
}

void TestDrskPanel::source_failures_data()
{
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QString>("kind");
    // A part of the status, not the whole. The network notes stop before the address, which
    // contains the security's id.
    QTest::addColumn<QString>("note");
    // Names an input that comes from another source, to show that one failure does not stop the
    // rest: the balance sheet fails and the market cap still arrives from the metrics.
    QTest::addColumn<QString>("filled");  // an input the other sources still fill
    QTest::newRow("balance 500") << "/fundamentals" << "500" << "balance sheet unavailable (500: injected fault)" << "market_cap";
    QTest::newRow("balance wrong types") << "/fundamentals" << "wrong_types" << "balance sheet unavailable (unreadable answer)" << "sigma_e";
    QTest::newRow("metrics truncated") << "/metrics" << "truncate" << "market cap unavailable (network: invalid JSON from " << "total_assets";
    QTest::newRow("metrics wrong types") << "/metrics" << "wrong_types" << "market cap unavailable (unreadable answer)" << "sigma_e";
    QTest::newRow("closes stall") << "/eod" << "stall" << "σE unavailable (network: timeout on " << "rate";
    QTest::newRow("closes wrong types") << "/eod" << "wrong_types" << "σE unavailable (unreadable answer)" << "rate";
}

void TestDrskPanel::source_failures()
{
    QFETCH(QString, tail);
    QFETCH(QString, kind);
    QFETCH(QString, note);
    QFETCH(QString, filled);
    // The fault is tied to a path that contains the security's id, so the id has to be looked up
    // first.
    const std::optional<SecuritySummary> aapl = fx_.security(QStringLiteral("AAPL"));
    QVERIFY(aapl && aapl->id());
    // Armed before the panel opens, so that the very first load meets it and the failed source has
    // no earlier values to fall back on.
    QVERIFY(fx_.fault(QStringLiteral("/v1/securities/%1%2").arg(*aapl->id()).arg(tail), kind));
    LoadAnswers counted(fx_.api());
    auto p = fx_.open_on<DrskPanel>(aapl, {});
    // The metrics bring the reporting currency; when they fail no curve is requested and three
    // answers are all there will be. The failed answer itself is counted.
    const int answers = tail == QLatin1String("/metrics") ? WITHOUT_CURVE : WITH_CURVE;
    // The long limit leaves room for the stalled request to time out, which counts as its answer.
    QTRY_COMPARE_WITH_TIMEOUT(counted.of(*p), answers, 20000);
    QVERIFY2(p->status_label()->text().contains(note), qPrintable(p->status_label()->text()));
    QVERIFY(is_error(p->status_label()));
    QVERIFY(!input(*p, filled).isEmpty());
    // Losing the metrics costs more than the market cap: with the currency unknown there is no
    // rate either, and the status cannot open with "USD".
    if (tail == QLatin1String("/metrics")) {
        QVERIFY(input(*p, QStringLiteral("rate")).isEmpty());
        QVERIFY(!p->status_label()->text().startsWith(QStringLiteral("USD")));
    }
    QVERIFY(inputs(*p).field(QStringLiteral("market_cap"))->isEnabled());
    QVERIFY(fx_.clear_faults());
    p->reload();
    // The error tone has to go as well as the count being reached, since a load with a failed
    // source can also bring four answers.
    QTRY_VERIFY_WITH_TIMEOUT(counted.of(*p) == WITH_CURVE && !is_error(p->status_label()), 15000);
    QVERIFY(p->status_label()->text().startsWith(QStringLiteral("USD · balance ")));
}

QTEST_MAIN(TestDrskPanel)
#include "test_drsk_panel.moc"
