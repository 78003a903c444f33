// DES, FA, EE, EEG, ERN and ANR against the stand-in failing on purpose: with the fault
// switch on a panel's path (500, stall, truncated JSON, members of the wrong types) the panel
// writes the error on its status line in the error colour, keeps what it showed and its
// controls, and loads normally once the fault is off. Also: a second load's older answer
// never paints over the newer choice (FA's switches).
#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QScopeGuard>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

#include "core/api_client.h"
#include "shell/command/security_summary.h"
#include "functions/company/des_panel.h"
#include "functions/company/fa_panel.h"
#include "functions/estimates/anr_panel.h"
#include "functions/estimates/ee_panel.h"
#include "functions/estimates/eeg_panel.h"
#include "functions/estimates/ern_panel.h"
#include "support/client/find_named.h"
#include "support/client/shown_pairs.h"
#include "support/client/panel_fixture.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "widgets/board_model.h"
#include "widgets/look.h"
#include "widgets/stat_ribbon.h"

using namespace functions::company;
using namespace functions::estimates;

namespace {

using Json = nlohmann::ordered_json;

const QString DASH = QStringLiteral("\u2014");

// What the panel shows that a failed load must not take away: a count of filled things.
int shown(Panel* panel)
{
    if (auto* des = qobject_cast<DesPanel*>(panel)) {
        int n = 0;
        for (const auto& cell : find_named<StatRibbon>(*des, "statRibbon")->cells()) n += cell.second != DASH;
        for (const SectionBox* box : des->findChildren<SectionBox*>())
            if (box->objectName().endsWith(QLatin1String("_box")) && !box->isHidden())
                for (const auto& pair : shown_pairs(box)) n += !pair.first->text().isEmpty();
        return n;
    }
    if (auto* fa = qobject_cast<FaPanel*>(panel)) return find_named<FaModel>(fa, "model")->rowCount();
    if (auto* ee = qobject_cast<EePanel*>(panel)) return ee->model()->rowCount();
    if (auto* eeg = qobject_cast<EegPanel*>(panel)) return int(eeg->drawn().size());
    if (auto* ern = qobject_cast<ErnPanel*>(panel)) return ern->model()->rowCount();
    if (auto* anr = qobject_cast<AnrPanel*>(panel)) return int(anr->upper_lines().size());
    return 0;
}

// Whether every part of a load has arrived (the parts of DES and FA come one by one).
bool loaded(Panel* panel)
{
    if (auto* des = qobject_cast<DesPanel*>(panel)) {
        if (find_named<StatRibbon>(*des, "statRibbon")->cells().value(0).second == DASH) return false;
        const auto* facts = find_named<SectionBox>(*des, "facts_box");
        return facts->title_text() == QLatin1String("CONTRACT") ||  // a commodity's card
               (!find_named<SectionBox>(*des, "valuation_box")->isHidden() && !shown_pairs(facts)[0].first->text().isEmpty());
    }
    if (auto* fa = qobject_cast<FaPanel*>(panel)) {
        bool drivers = false;
        for (int r = 0; r < find_named<FaModel>(fa, "model")->rowCount(); ++r)
            drivers = drivers || find_named<FaModel>(fa, "model")->index(r, 0).data().toString() == QLatin1String("VALUE DRIVERS");
        return drivers && shown_pairs(find_named<SectionBox>(fa, "derived_box"))[0].second->text() != DASH && find_named<BoardModel>(fa, "consensus_model")->rowCount() > 0;
    }
    return shown(panel) > 0;
}

bool error_tone(Panel* panel) { return panel->status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

std::unique_ptr<Panel> make_panel(const QString& mnemonic, ApiClient& api)
{
    if (mnemonic == QLatin1String("DES")) return std::make_unique<DesPanel>(api);
    if (mnemonic == QLatin1String("FA")) return std::make_unique<FaPanel>(api);
    if (mnemonic == QLatin1String("EE")) return std::make_unique<EePanel>(api);
    if (mnemonic == QLatin1String("EEG")) return std::make_unique<EegPanel>(api);
    if (mnemonic == QLatin1String("ERN")) return std::make_unique<ErnPanel>(api);
    return std::make_unique<AnrPanel>(api);
}

// A new load the way a user starts one: FA's tax switch, a reload elsewhere.
void load_again(Panel* panel)
{
    if (auto* fa = qobject_cast<FaPanel*>(panel)) {
        find_named<QComboBox>(fa, "tax_box")->setCurrentIndex((find_named<QComboBox>(fa, "tax_box")->currentIndex() + 1) % find_named<QComboBox>(fa, "tax_box")->count());
        return;
    }
    panel->reload();
}

}  // namespace

class TestCompanyEstimatesFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void server_faults_data();
    void server_faults();
    void slower_older_answer_never_paints();

private:
    void add_fault(const QByteArray& fault);
    PanelFixture fx_;
};

void TestCompanyEstimatesFaults::initTestCase()
{
    QVERIFY(fx_.start());
    // A stalled answer gives up after three seconds here, not after the terminal's fifteen
    // (and not much sooner: on a busy machine a whole answer can take over a second).
    fx_.api().set_timeouts_for_testing(3.0, 3.0);
}

void TestCompanyEstimatesFaults::cleanupTestCase() {}

void TestCompanyEstimatesFaults::init()
{
    // Every case starts without faults, whatever an earlier one left behind.
    QVERIFY(fx_.clear_faults());
}

void TestCompanyEstimatesFaults::add_fault(const QByteArray& fault)
{
    QCOMPARE(fx_.server().call("POST", QStringLiteral("/test/faults"), fault).status, 201);
}

void TestCompanyEstimatesFaults::server_faults_data()
{
    QTest::addColumn<QString>("mnemonic");
    QTest::addColumn<QString>("symbol");  // TICKER:EXCHANGE
    QTest::addColumn<QString>("path");  // a route pattern ("<arg>": any segment)
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QString>("status");  // the start of the status text
    QTest::addColumn<int>("kept");        // of what the panel showed: 2 all, 1 some, 0 none
    struct Case {
        const char* mnemonic;
        const char* symbol;
        const char* path;
        const char* prefix;     // the part's name and ": ", or nothing
        const char* malformed;  // the text for members of the wrong types
        int kept;               // DES rebuilds its card on every load: a failed part stays blank
    };
    const Case cases[] = {
        {"DES", "EQNR:OL", "/v1/securities/<arg>/profile", "profile: ", "profile: malformed answer", 1},
        {"DES", "EQNR:OL", "/v1/securities/<arg>/metrics", "metrics: ", "metrics: malformed answer", 1},
        {"DES", "XAUUSD:COMM", "/v1/commodities", "", "malformed commodity board", 0},
        {"FA", "AAPL:US", "/v1/securities/<arg>/fundamentals", "statements: ", "statements: malformed answer", 2},
        {"FA", "AAPL:US", "/v1/securities/<arg>/metrics", "metrics: ", "metrics: malformed answer", 2},
        {"EE", "AAPL:US", "/v1/securities/<arg>/estimates", "", "malformed estimates", 2},
        {"EEG", "AAPL:US", "/v1/securities/<arg>/estimates/history", "", "malformed revision history", 2},
        {"ERN", "AAPL:US", "/v1/securities/<arg>/earnings", "", "malformed earnings history", 2},
        {"ANR", "AAPL:US", "/v1/securities/<arg>/ratings", "", "malformed ratings history", 2},
    };
    for (const Case& c : cases) {
        const QString prefix = QString::fromLatin1(c.prefix);
        auto row = [&](const char* kind, const QString& status) {
            QTest::addRow("%s %s %s %s", c.mnemonic, c.symbol, c.path, kind)
                << c.mnemonic << c.symbol << QString::fromLatin1(c.path) << QByteArray(kind) << status << c.kept;
        };
        row("500", prefix + QStringLiteral("500: injected fault"));
        row("stall", prefix + QStringLiteral("network: timeout on /v1/"));
        row("truncate", prefix + QStringLiteral("network: invalid JSON from /v1/"));
        row("wrong_types", QString::fromLatin1(c.malformed));
    }
}

void TestCompanyEstimatesFaults::server_faults()
{
    QFETCH(QString, mnemonic);
    QFETCH(QString, symbol);
    QFETCH(QString, path);
    QFETCH(QByteArray, kind);
    QFETCH(QString, status);
    QFETCH(int, kept);

    const std::optional<SecuritySummary> s = fx_.security(symbol);
    QVERIFY(s && s->id());
    std::unique_ptr<Panel> panel = make_panel(mnemonic, fx_.api());
    panel->resize(1300, 800);
    panel->show();
    panel->set_context(s);
    QTRY_VERIFY_WITH_TIMEOUT(loaded(panel.get()) && !panel->status_label()->text().startsWith(QStringLiteral("loading")),
                             15000);
    QTRY_VERIFY2_WITH_TIMEOUT(!error_tone(panel.get()), qPrintable(panel->status_label()->text()), 5000);
    const int before = shown(panel.get());

    // By route pattern, so that FA's /metrics fault leaves /metrics/history alone.
    add_fault("{\"path\": \"" + path.toUtf8() + "\", \"kind\": \"" + kind + "\"}");
    load_again(panel.get());
    QTRY_VERIFY2_WITH_TIMEOUT(panel->status_label()->text().startsWith(status), qPrintable(panel->status_label()->text()), 15000);
    QVERIFY(error_tone(panel.get()));
    // What it showed stays (DES: the parts that did not fail come back).
    if (kept == 2) QTRY_COMPARE_WITH_TIMEOUT(shown(panel.get()), before, 15000);
    if (kept == 1) QTRY_VERIFY_WITH_TIMEOUT(shown(panel.get()) > 0, 15000);
    // The other parts' arrival leaves the failure on the status line.
    QVERIFY(panel->status_label()->text().startsWith(status) && error_tone(panel.get()));
    for (QComboBox* box : panel->findChildren<QComboBox*>()) QVERIFY(box->isEnabled());

    // Once the fault is off, the next load is whole again.
    QVERIFY(fx_.clear_faults());
    load_again(panel.get());
    QTRY_VERIFY_WITH_TIMEOUT(!error_tone(panel.get()) && !panel->status_label()->text().startsWith(QStringLiteral("loading")),
                             15000);
    QTRY_COMPARE_WITH_TIMEOUT(shown(panel.get()), before, 15000);
    QVERIFY(!error_tone(panel.get()));
}

void TestCompanyEstimatesFaults::slower_older_answer_never_paints()
{
    // FA's period switch to quarterly answers slowly; the switch back to annual answers at
    // once; the late quarterly answer must not replace the annual board.
    ApiClient& api = fx_.api();
    // The stalled answer must arrive late, not time out.
    api.set_timeouts_for_testing(3.0, 15.0);
    const auto restore = qScopeGuard([&api] { api.set_timeouts_for_testing(3.0, 3.0); });
    FaPanel fa(api);
    fa.resize(1300, 800);
    fa.show();
    fa.set_context(fx_.security(QStringLiteral("AAPL:US")));
    QTRY_VERIFY_WITH_TIMEOUT(find_named<FaModel>(&fa, "model")->rowCount() > 0, 15000);
    add_fault(R"({"path": "/v1/securities/<arg>/fundamentals", "kind": "stall", "stall_ms": 1500, "count": 1})");
    // Every answer that comes back is signalled before it is delivered or dropped: once the
    // four answers of the quarterly load (the stalled one among them) are back, it is gone.
    QSignalSpy back(&api, &ApiClient::answered);
    const int quarterly = fa.generation() + 1;
    const QString fundamentals = QStringLiteral("/v1/securities/%1/fundamentals").arg(fa.security()->id().value_or(0));
    const int asked = fx_.server().answered("GET", fundamentals);
    find_named<QComboBox>(&fa, "period_box")->setCurrentText(QStringLiteral("quarterly"));
    QCOMPARE(fa.generation(), quarterly);
    // The quarterly request has met the stall before the annual one leaves: under load the
    // worker pool could otherwise send the annual one first, and it would be the one stalled.
    QTRY_VERIFY_WITH_TIMEOUT(fx_.server().answered("GET", fundamentals) > asked, 15000);
    find_named<QComboBox>(&fa, "period_box")->setCurrentText(QStringLiteral("annual"));
    QTRY_VERIFY2_WITH_TIMEOUT(fa.status_label()->text().startsWith(QStringLiteral("10 period(s)")),
                              qPrintable(fa.status_label()->text()), 15000);
    const auto answers_of = [&](int generation) {
        int n = 0;
        for (const QList<QVariant>& a : back)
            n += a.at(0).toString() == fa.panel_id() && a.at(1).toInt() == generation;
        return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(answers_of(quarterly), 4, 15000);
    QCOMPARE(find_named<FaModel>(&fa, "model")->columnCount(), 1 + 10);
    QVERIFY(fa.status_label()->text().startsWith(QStringLiteral("10 period(s)")));
}

QTEST_MAIN(TestCompanyEstimatesFaults)
#include "test_company_estimates_faults.moc"
