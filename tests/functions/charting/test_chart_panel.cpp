#include <QtTest>

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <memory>

#include "analytics/ranges.h"
#include "api_client.h"
#include "command/security_summary.h"
#include "functions/charting/chart_panel.h"
#include "functions/charting/chart_rail.h"
#include "functions/charting/register_charting.h"
#include "settings.h"
#include "support/server_process.h"
#include "theme/palette.h"
#include "theme/theme.h"
#include "widgets/elided_label.h"
#include "widgets/panel_frame.h"

using namespace functions::charting;

namespace {

// The colour a widget's text is painted in, once the application stylesheet has styled it.
QColor text_colour(QWidget* widget)
{
    widget->ensurePolished();
    return widget->palette().color(widget->foregroundRole());
}

}  // namespace

using Json = nlohmann::ordered_json;

class TestChartPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void range_start_index_data();
    void range_start_index();

    void gp_windows_the_loaded_history();
    void gp_pan_unchecks_ranges();
    void chart_type_is_remembered_per_function();
    void auto_switches_at_the_candle_limit();
    void study_menus_per_function();
    void intraday_status_and_anchor();
    void failures_and_missing_symbol();
    void rail_fills_and_index_rows_follow_meta();
    void registry_rows_build_their_mode();
    void grabs();

private:
    SecuritySummary security(const QString& ticker, const QString& exchange);
    std::unique_ptr<ChartPanel> open(const QString& mode, std::optional<QString> mnemonic,
                                     std::optional<QString> type, bool vwap, const SecuritySummary& s);
    int requests(const QString& path);

    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<ApiClient> api_;
    QTemporaryDir dir_;
    std::unique_ptr<AccountSettings> settings_;
    QByteArray log_;
};

void TestChartPanel::initTestCase()
{
    init_theme();
    apply_theme(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    api_ = std::make_unique<ApiClient>(server_->base_url(), server_->demo_token());
    settings_ = std::make_unique<AccountSettings>(dir_.filePath(QStringLiteral("settings.ini")));
}

void TestChartPanel::cleanupTestCase()
{
    api_.reset();
    server_.reset();
}

int TestChartPanel::requests(const QString& path)
{
    log_ = server_->output();  // everything the server printed so far
    return int(log_.count(QStringLiteral("GET %1 ").arg(path).toUtf8()));
}

SecuritySummary TestChartPanel::security(const QString& ticker, const QString& exchange)
{
    const auto r = server_->call("GET", QStringLiteral("/v1/securities?q=%1&exchange=%2").arg(ticker, exchange), {},
                                 server_->demo_token());
    const Json body = Json::parse(r.body.toStdString(), nullptr, false);
    const Json& list = body.is_object() && body.contains("results") ? body["results"] : body;
    for (const Json& s : list)
        if (s["ticker"] == ticker.toStdString() && s["exchange"] == exchange.toStdString()) return SecuritySummary(s);
    return SecuritySummary();
}

std::unique_ptr<ChartPanel> TestChartPanel::open(const QString& mode, std::optional<QString> mnemonic,
                                                 std::optional<QString> type, bool vwap, const SecuritySummary& s)
{
    auto panel = std::make_unique<ChartPanel>(*api_, mode, mnemonic, type, vwap, settings_.get());
    panel->resize(1300, 800);
    panel->show();
    panel->set_context(s);
    return panel;
}

void TestChartPanel::range_start_index_data()
{
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("index");
    const QStringList days{"2023-12-29", "2024-01-02", "2024-03-01", "2024-03-04", "2024-06-28"};
    QTest::newRow("no labels") << QStringList{} << "1M" << QDate(2024, 7, 1) << 0;
    QTest::newRow("max") << days << "MAX" << QDate(2024, 7, 1) << 0;
    QTest::newRow("3M") << days << "3M" << QDate(2024, 6, 1) << 2;  // cut-off 2024-03-01 inside
    QTest::newRow("ytd") << days << "YTD" << QDate(2024, 7, 1) << 1;
    QTest::newRow("ytd on 1 January, none yet") << days << "YTD" << QDate(2025, 1, 1) << 4;
    QTest::newRow("all before the cut-off") << days << "1M" << QDate(2025, 6, 1) << 4;
    QTest::newRow("time on the cut-off day")
        << QStringList{"2024-06-27 16:00", "2024-06-28 09:30", "2024-06-28 09:35"} << "1M" << QDate(2024, 7, 29) << 1;
}

void TestChartPanel::range_start_index()
{
    QFETCH(QStringList, labels);
    QFETCH(QString, range);
    QFETCH(QDate, today);
    QFETCH(int, index);
    QCOMPARE(::range_start_index(labels, *daily_range_span(range), today), index);
}

void TestChartPanel::gp_windows_the_loaded_history()
{
    const SecuritySummary aapl = security("AAPL", "US");
    QVERIFY(aapl.id());
    const QString path = QStringLiteral("/v1/securities/%1/eod").arg(*aapl.id());
    const int before = requests(path);
    auto gp = open(ChartPanel::EOD, std::nullopt, std::nullopt, false, aapl);
    QTRY_VERIFY_WITH_TIMEOUT(!gp->bars().empty(), 15000);
    QCOMPARE(gp->title_label()->text(), QStringLiteral("AAPL GP"));
    QCOMPARE(gp->range_group()->checkedButton(), gp->range_button("1Y"));
    const QString status = gp->status_label()->text();
    QVERIFY2(status.contains(QStringLiteral(" bars · ")) && status.endsWith(QStringLiteral("USD · split-adjusted")),
             qPrintable(status));
    const QString cut1y = QDate::currentDate().addDays(-366).toString(Qt::ISODate);
    QVERIFY(gp->bars()[std::size_t(gp->applied_window()->first)].label >= cut1y);
    QVERIFY(gp->bars()[std::size_t(gp->applied_window()->first - 1)].label < cut1y);

    // 3M: no request; the window runs from today minus 92 days to the newest bar.
    gp->range_button("3M")->click();
    const auto [start, end] = *gp->applied_window();
    const QString cut = QDate::currentDate().addDays(-92).toString(Qt::ISODate);
    QVERIFY(gp->bars()[std::size_t(start)].label >= cut);
    QVERIFY(gp->bars()[std::size_t(start - 1)].label < cut);
    QCOMPARE(end, int(gp->bars().size()) - 1);
    QCOMPARE(gp->chart()->visible_window(), std::make_pair(start, end));
    QTest::qWait(300);
    QCOMPARE(requests(path), before + 1);

    // A new adjustment reloads and keeps the chosen range.
    gp->adjustment_box()->setCurrentText(QStringLiteral("total"));
    QTRY_VERIFY_WITH_TIMEOUT(gp->status_label()->text().endsWith(QStringLiteral("total-adjusted")), 15000);
    QCOMPARE(requests(path), before + 2);
    QCOMPARE(*gp->applied_window(), std::make_pair(start, end));

    // Export: every loaded bar, raw numbers.
    const QString csv = *gp->export_content();
    const QStringList lines = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), QStringLiteral("date,open,high,low,close,volume"));
    QCOMPARE(lines.size(), int(gp->bars().size()) + 1);
    QVERIFY(lines.last().startsWith(gp->bars().back().label + QLatin1Char(',')));
    QVERIFY(!lines.last().endsWith(QStringLiteral(".0")));  // volumes as whole numbers
}

void TestChartPanel::gp_pan_unchecks_ranges()
{
    auto gp = open(ChartPanel::EOD, std::nullopt, std::nullopt, false, security("MSFT", "US"));
    QTRY_VERIFY_WITH_TIMEOUT(gp->applied_window().has_value(), 15000);
    const auto [s, e] = *gp->applied_window();
    gp->chart()->set_visible_window(s - 1, e - 1);
    gp->chart()->flush_range_change();
    QVERIFY(gp->range_group()->checkedButton() != nullptr);
    gp->chart()->set_visible_window(s - 2, e - 2);
    gp->chart()->flush_range_change();
    QVERIFY(gp->range_group()->checkedButton() == nullptr);
    QVERIFY(!gp->applied_window());
    // With no button checked a reload applies the last chosen range again.
    gp->reload();
    QTRY_VERIFY_WITH_TIMEOUT(gp->applied_window().has_value(), 15000);
    QCOMPARE(gp->applied_window()->first, s);
    QVERIFY(gp->range_group()->checkedButton() == nullptr);
}

void TestChartPanel::chart_type_is_remembered_per_function()
{
    settings_->setValue(ChartPanel::type_key("GP"), QStringLiteral("spline"));
    ChartPanel fresh(*api_, ChartPanel::EOD, std::nullopt, std::nullopt, false, settings_.get());
    QCOMPARE(fresh.chart_type(), QStringLiteral("auto"));
    fresh.type_box()->setCurrentText(QStringLiteral("line"));
    QCOMPARE(settings_->value(ChartPanel::type_key("GP")).toString(), QStringLiteral("line"));
    QCOMPARE(fresh.chart()->render_mode(), QStringLiteral("line"));

    ChartPanel again(*api_, ChartPanel::EOD, std::nullopt, std::nullopt, false, settings_.get());
    QCOMPARE(again.chart_type(), QStringLiteral("line"));
    settings_->setValue(ChartPanel::type_key("CNDL"), QStringLiteral("area"));
    ChartPanel cndl(*api_, ChartPanel::EOD, QStringLiteral("CNDL"), QStringLiteral("candle"), false, settings_.get());
    QCOMPARE(cndl.chart_type(), QStringLiteral("candle"));
    QCOMPARE(cndl.MNEMONIC(), QStringLiteral("CNDL"));
    settings_->remove(ChartPanel::type_key("GP"));
    settings_->remove(ChartPanel::type_key("CNDL"));
}

void TestChartPanel::auto_switches_at_the_candle_limit()
{
    auto gp = open(ChartPanel::EOD, std::nullopt, std::nullopt, false, security("EQNR", "OL"));
    QTRY_VERIFY_WITH_TIMEOUT(gp->applied_window().has_value(), 15000);
    const int last = int(gp->bars().size()) - 1;
    gp->chart()->set_visible_window(last - 400, last);
    gp->chart()->flush_range_change();
    QCOMPARE(gp->chart()->visible_bar_count(), 401);
    QVERIFY2(gp->status_label()->text().startsWith(QStringLiteral("auto → line · ")), qPrintable(gp->status_label()->text()));
    gp->chart()->set_visible_window(last - 399, last);
    gp->chart()->flush_range_change();
    QVERIFY(gp->status_label()->text().startsWith(QStringLiteral("auto → candle · ")));
    QVERIFY(gp->status_label()->text().contains(QStringLiteral(" · 400 visible · NOK · ")));
}

void TestChartPanel::study_menus_per_function()
{
    ChartPanel gp(*api_, ChartPanel::EOD, std::nullopt, std::nullopt, false, settings_.get());
    ChartPanel gip(*api_, ChartPanel::INTRADAY, std::nullopt, std::nullopt, false, settings_.get());
    ChartPanel vwap(*api_, ChartPanel::INTRADAY, QStringLiteral("VWAP"), std::nullopt, true, settings_.get());
    QCOMPARE(gp.studies_menu()->actions().size(), 9);
    QVERIFY(!gp.study_action(QStringLiteral("VWAP session")));
    QVERIFY(!gp.anchor_button());
    QCOMPARE(gip.MNEMONIC(), QStringLiteral("GIP"));
    QVERIFY(!gip.study_action(QStringLiteral("VWAP session"))->isChecked());
    QVERIFY(vwap.study_action(QStringLiteral("VWAP session"))->isChecked());
    QCOMPARE(vwap.studies_config().value("vwap").toBool(), true);
    QCOMPARE(gip.range_group()->checkedButton(), gip.range_button("1D"));

    gp.study_action(QStringLiteral("SMA 200"))->setChecked(true);
    gp.study_action(QStringLiteral("SMA 20"))->setChecked(true);
    gp.study_action(QStringLiteral("BOLL 20,2σ"))->setChecked(true);
    gp.study_action(QStringLiteral("volume"))->setChecked(false);
    const StudyConfig c = gp.studies_config();
    QCOMPARE(c.value("sma").toList(), (QVariantList{20, 200}));
    QCOMPARE(c.value("boll").toList(), (QVariantList{20, 2.0}));
    QVERIFY(!c.value("rsi").isValid());
    QCOMPARE(c.value("volume").toBool(), false);
    QCOMPARE(gp.chart()->studies().value("sma").toList(), (QVariantList{20, 200}));
}

void TestChartPanel::intraday_status_and_anchor()
{
    const SecuritySummary eqnr = security("EQNR", "OL");
    auto gip = open(ChartPanel::INTRADAY, std::nullopt, std::nullopt, false, eqnr);
    QTRY_VERIFY_WITH_TIMEOUT(!gip->bars().empty(), 15000);
    QString status = gip->status_label()->text();
    QVERIFY2(status.startsWith(QStringLiteral("1m → 5m · auto → candle · ")), qPrintable(status));
    QVERIFY(status.endsWith(QStringLiteral(" · 5m · 1 session · NOK")));
    QCOMPARE(gip->bars().front().label.size(), 16);
    QCOMPARE(gip->bars().front().label.mid(10), QStringLiteral(" 09:00"));
    QCOMPARE(gip->rail()->table_model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Time"));

    // A range button is a new request for that many sessions.
    const QString path = QStringLiteral("/v1/securities/%1/intraday").arg(*eqnr.id());
    const int before = requests(path);
    gip->range_button("5D")->click();
    QTRY_VERIFY_WITH_TIMEOUT(gip->status_label()->text().contains(QStringLiteral("5 sessions")), 15000);
    QCOMPARE(requests(path), before + 1);

    gip->anchor_button()->click();
    QVERIFY(gip->anchor_armed());
    QVERIFY(gip->status_label()->text().contains(QStringLiteral("click a bar to anchor VWAP")));
    emit gip->chart()->bar_clicked(7);
    QCOMPARE(gip->vwap_anchor(), std::optional<int>(7));
    QVERIFY(!gip->anchor_armed() && gip->anchor_button()->isChecked());
    QVERIFY(gip->status_label()->text().contains(QStringLiteral("VWAP anchored %1").arg(gip->bars()[7].label)));
    QCOMPARE(gip->chart()->studies().value("vwap_anchor").toInt(), 7);
    emit gip->chart()->bar_clicked(9);  // not armed: nothing
    QCOMPARE(gip->vwap_anchor(), std::optional<int>(7));
    gip->anchor_button()->click();
    QVERIFY(!gip->vwap_anchor());
    QVERIFY(!gip->chart()->studies().value("vwap_anchor").isValid());

    // A reload clears a set anchor and unchecks the button.
    gip->anchor_button()->click();
    emit gip->chart()->bar_clicked(3);
    gip->reload();
    QVERIFY(!gip->vwap_anchor() && !gip->anchor_button()->isChecked());
}

void TestChartPanel::failures_and_missing_symbol()
{
    ChartPanel none(*api_, ChartPanel::EOD, std::nullopt, std::nullopt, false, settings_.get());
    none.set_context(std::nullopt);
    QCOMPARE(none.status_label()->text(), QStringLiteral("GP needs a symbol"));
    QCOMPARE(text_colour(none.status_label()), QColor(DOWN_RED));
    QVERIFY(!none.export_content());

    Json ghost = Json::parse(R"({"id": 999999, "ticker": "GHOST", "exchange": "US", "symbol": "GHOST"})");
    for (const QString& mode : {ChartPanel::EOD, ChartPanel::INTRADAY}) {
        ChartPanel p(*api_, mode, std::nullopt, std::nullopt, false, settings_.get());
        p.set_context(SecuritySummary(ghost));
        QTRY_COMPARE_WITH_TIMEOUT(p.status_label()->text(), QStringLiteral("404: no such security"), 15000);
        QCOMPARE(text_colour(p.status_label()), QColor(DOWN_RED));
    }
}

void TestChartPanel::rail_fills_and_index_rows_follow_meta()
{
    auto gp = open(ChartPanel::EOD, std::nullopt, std::nullopt, false, security("AAPL", "US"));
    QTRY_VERIFY_WITH_TIMEOUT(gp->metrics().has_value() && gp->index_returns().has_value() && !gp->bars().empty(), 15000);
    ChartRail* rail = gp->rail();
    const auto session = ChartRail::shown(rail->session_labels());
    QCOMPARE(session.at(3), qMakePair(QStringLiteral("Close"), fmt_price(gp->candles().back().close)));
    QVERIFY(!ChartRail::shown(rail->range_labels()).at(0).second.contains(QStringLiteral("—")));  // 52w high
    QCOMPARE(rail->table_model()->rowCount(), 12);
    // The status line never reports the rail's own reads.
    QVERIFY(!gp->status_label()->text().contains(QStringLiteral("404")));
    auto has_vs = [&] {
        for (const auto& kv : ChartRail::shown(rail->returns_labels()))
            if (kv.first.startsWith(QStringLiteral("vs "))) return true;
        return false;
    };
    if (!api_->meta()) QVERIFY(!has_vs());
    api_->set_meta(Json::parse(R"({"markets": [{"exchange": "US", "market": "US"}]})"));
    const auto returns = ChartRail::shown(rail->returns_labels());
    QCOMPARE(returns.at(6).first, QStringLiteral("vs GSPC YTD"));
    QCOMPARE(returns.at(7).first, QStringLiteral("vs NDX YTD"));
    QCOMPARE(returns.at(8).first, QStringLiteral("Div yield"));
}

void TestChartPanel::registry_rows_build_their_mode()
{
    struct Want {
        const char* mnemonic;
        bool intraday;
        const char* type;  // nullptr: not forced
        bool vwap;
    };
    for (const Want& w : {Want{"GP", false, nullptr, false}, Want{"GIP", true, nullptr, false},
                          Want{"CNDL", false, "candle", false}, Want{"VWAP", true, nullptr, true}}) {
        PanelBuilders builders;
        register_charting(builders);
        const auto it = std::find_if(builders.begin(), builders.end(), [&](const PanelBuilder& b) {
            return b.mnemonic == QLatin1String(w.mnemonic);
        });
        QVERIFY2(it != builders.end() && it->factory, w.mnemonic);
        const PanelFactory factory = it->factory;
        std::unique_ptr<Panel> panel(factory(*api_));
        auto* chart = qobject_cast<ChartPanel*>(panel.get());
        QVERIFY(chart);
        QCOMPARE(chart->MNEMONIC(), QString::fromLatin1(w.mnemonic));
        QCOMPARE(chart->intraday(), w.intraday);
        if (w.type) QCOMPARE(chart->chart_type(), QString::fromLatin1(w.type));
        if (w.intraday)
            QCOMPARE(chart->study_action(QStringLiteral("VWAP session"))->isChecked(), w.vwap);
        panel->detach();
    }
}

void TestChartPanel::grabs()
{
    api_->set_meta(Json::parse(R"({"markets": [{"exchange": "US", "market": "US"}, {"exchange": "OL", "market": "NO"}]})"));
    struct Shot {
        QString mode;
        std::optional<QString> mnemonic;
        std::optional<QString> type;
        bool vwap;
        QString ticker, exchange, file;
    };
    const QList<Shot> shots = {
        {ChartPanel::EOD, std::nullopt, std::nullopt, false, "AAPL", "US", "gp_aapl.png"},
        {ChartPanel::EOD, QStringLiteral("CNDL"), QStringLiteral("candle"), false, "EQNR", "OL", "cndl_eqnr.png"},
        {ChartPanel::INTRADAY, QStringLiteral("VWAP"), std::nullopt, true, "MSFT", "US", "vwap_msft.png"},
    };
    for (const Shot& s : shots) {
        auto p = open(s.mode, s.mnemonic, s.type, s.vwap, security(s.ticker, s.exchange));
        if (s.mnemonic == QStringLiteral("CNDL")) {
            QTRY_VERIFY_WITH_TIMEOUT(!p->bars().empty(), 15000);
            p->range_button("3M")->click();
            p->study_action(QStringLiteral("SMA 20"))->setChecked(true);
            p->study_action(QStringLiteral("BOLL 20,2σ"))->setChecked(true);
        } else if (s.mode == ChartPanel::EOD) {
            p->study_action(QStringLiteral("SMA 50"))->setChecked(true);
            p->study_action(QStringLiteral("SMA 200"))->setChecked(true);
            p->study_action(QStringLiteral("RSI 14"))->setChecked(true);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!p->bars().empty() && p->metrics().has_value() == (s.mode == ChartPanel::EOD), 15000);
        if (s.mode == ChartPanel::INTRADAY) {
            p->anchor_button()->click();
            emit p->chart()->bar_clicked(int(p->bars().size()) / 3);
        }
        QTest::qWait(400);
        const QString path = test_artifact_path(s.file);
        QVERIFY(p->grab().save(path));
    }
}

QTEST_MAIN(TestChartPanel)
#include "test_chart_panel.moc"
