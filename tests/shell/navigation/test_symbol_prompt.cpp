// The symbol prompt against the real stand-in server: the example its placeholder names,
// tickers, tickers with an exchange and names turned into command text with the panel's
// function and arguments, the no-match text and the type gate's refusal shown inline, the
// error cleared by an edit or Escape, the last Enter winning, and its own requester identity
// (an Enter or a closed prompt never drops the hosting panel's own request in flight,
// while a detached panel drops the prompt's late answer).
#include <QtTest>

#include <QLabel>
#include <QLineEdit>

#include <memory>

#include "core/api_client.h"
#include "shell/command/mru_cache.h"
#include "shell/command/registry.h"
#include "shell/command/symbol_resolver.h"
#include "shell/panels/panel.h"
#include "support/client/api_probe.h"
#include "support/event_loop.h"
#include "support/server_process.h"
#include "shell/navigation/symbol_prompt.h"

namespace {

class HostPanel : public Panel {
public:
    HostPanel(ApiClient& api, const QString& mnemonic) : Panel(api) { set_mnemonic(mnemonic); }
};

FunctionSpec row(const QString& mnemonic, std::optional<QSet<QString>> types = std::nullopt)
{
    FunctionSpec spec;
    spec.mnemonic = mnemonic;
    spec.title = mnemonic;
    spec.needs_symbol = true;
    spec.category = QStringLiteral("COMPANY");
    spec.supported_types = std::move(types);
    return spec;
}

void enter_text(SymbolPromptBar& bar, const QString& text)
{
    bar.edit()->clear();
    QTest::keyClicks(bar.edit(), text);
    QTest::keyClick(bar.edit(), Qt::Key_Return);
}

}  // namespace

class SymbolPromptTest : public QObject {
    Q_OBJECT

    ServerProcess server_;
    std::unique_ptr<ApiClient> api_;

    // Security searches the stand-in has answered so far.
    int searches() { return server_.answered("GET", QStringLiteral("/v1/securities")); }

    // A probe through the client, answered and delivered, and its line in the stand-in's log:
    // the log lines of the requests answered before it have been read by then too, so a count
    // taken afterwards misses none of them.
    bool settled()
    {
        const int probes = server_.answered("GET", QStringLiteral("/health"));
        return probe_answered(*api_) &&
               QTest::qWaitFor([&] { return server_.answered("GET", QStringLiteral("/health")) > probes; }, 10000);
    }

    // Once the stand-in has answered `count` searches in all, their answers have reached
    // the client, which delivered or dropped them.
    bool searches_settled(int count)
    {
        return QTest::qWaitFor([&] { return searches() >= count; }, 10000) && settled();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server_.start());
        const QString token = server_.demo_token();
        QVERIFY(!token.isEmpty());
        api_ = std::make_unique<ApiClient>(server_.base_url(), token);
    }

    // What an earlier test left in flight has come back before this one counts requests.
    void init() { QVERIFY(settled()); }

    void placeholder_names_a_fitting_example_data()
    {
        QTest::addColumn<std::optional<QSet<QString>>>("types");
        QTest::addColumn<QString>("example");
        QTest::newRow("any type") << std::optional<QSet<QString>>() << "EQNR:OL";
        QTest::newRow("stocks") << std::optional(type_sets::STOCKS) << "EQNR:OL";
        QTest::newRow("indices") << std::optional(type_sets::INDICES) << "GSPC:INDX";
        QTest::newRow("commodities") << std::optional(QSet<QString>{"commodity"}) << "XAUUSD:COMM";
        QTest::newRow("chartable") << std::optional(type_sets::CHARTABLE) << "EQNR:OL";
        QTest::newRow("nothing fits") << std::optional(QSet<QString>{"bond"}) << "EQNR:OL";
    }

    void placeholder_names_a_fitting_example()
    {
        QFETCH(std::optional<QSet<QString>>, types);
        QFETCH(QString, example);
        HostPanel panel(*api_, QStringLiteral("MEMB"));
        SymbolPromptBar bar(&panel, row(QStringLiteral("MEMB"), types));
        QCOMPARE(bar.edit()->placeholderText(),
                 QStringLiteral("symbol or name — e.g. %1 · Enter opens · Esc clears").arg(example));
        QCOMPARE(bar.objectName(), QStringLiteral("symbolPromptBar"));
    }

    void prompt_takes_the_focus_once_shown()
    {
        auto* panel = new HostPanel(*api_, QStringLiteral("DES"));
        SymbolPromptContainer container(panel, row(QStringLiteral("DES")));
        QCOMPARE(container.panel(), panel);
        QCOMPARE(panel->parentWidget(), &container);
        container.show();
        QVERIFY(QTest::qWaitForWindowActive(&container));
        QTRY_VERIFY(container.prompt_bar()->edit()->hasFocus());

        // Destroyed before the event loop runs: the focus step is dropped, nothing crashes.
        auto* other = new SymbolPromptContainer(new HostPanel(*api_, QStringLiteral("DES")),
                                                row(QStringLiteral("DES")));
        delete other;
        QVERIFY(run_deferred_work());
    }

    void entry_becomes_command_text_data()
    {
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<std::optional<QSet<QString>>>("types");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("command");  // empty: refused inline with `error`
        QTest::addColumn<QString>("error");
        const std::optional<QSet<QString>> any;
        const QStringList none;
        QTest::newRow("ticker with exchange") << "DES" << none << any << "EQNR:OL" << "EQNR:OL DES" << "";
        QTest::newRow("lower-case ticker, arguments kept")
            << "GP" << QStringList{"1Y"} << any << "eqnr" << "EQNR:OL GP 1Y" << "";
        QTest::newRow("company name") << "DES" << none << any << "equinor" << "EQNR:OL DES" << "";
        QTest::newRow("own mnemonic dropped") << "DES" << none << any << "EQNR DES" << "EQNR:OL DES" << "";
        QTest::newRow("empty exchange") << "DES" << none << any << "EQNR:" << "EQNR:OL DES" << "";
        QTest::newRow("index passes an index gate")
            << "MEMB" << none << std::optional(type_sets::INDICES) << "GSPC" << "GSPC:INDX MEMB" << "";
        QTest::newRow("no match") << "DES" << none << any << "XYZ" << "" << "no security matches 'XYZ'";
        QTest::newRow("stocks only, given an index")
            << "FA" << none << std::optional(type_sets::STOCKS) << "GSPC" << ""
            << "FA: not available for indices";
        QTest::newRow("commodity refused")
            << "GIP" << none << std::optional(type_sets::STOCKS_AND_INDICES) << "XAUUSD" << ""
            << "GIP: not available for commodity securities";
    }

    void entry_becomes_command_text()
    {
        QFETCH(QString, mnemonic);
        QFETCH(QStringList, args);
        QFETCH(std::optional<QSet<QString>>, types);
        QFETCH(QString, typed);
        QFETCH(QString, command);
        QFETCH(QString, error);

        MruCache cache;
        SymbolResolver resolver(*api_, &cache);
        auto* panel = new HostPanel(*api_, mnemonic);
        panel->set_context(std::nullopt, args);
        SymbolPromptContainer container(panel, row(mnemonic, types), &resolver);
        SymbolPromptBar* bar = container.prompt_bar();
        QSignalSpy replaced(&container, &SymbolPromptContainer::replace_requested);

        const int before = searches();
        enter_text(*bar, typed);
        QTRY_VERIFY_WITH_TIMEOUT(!replaced.isEmpty() || bar->edit()->property("commandError").toBool(),
                                 10000);
        QVERIFY(searches_settled(before + 1));
        if (!command.isEmpty()) {
            QCOMPARE(replaced.count(), 1);
            QCOMPARE(replaced.at(0).at(0).toString(), command);
            QVERIFY(bar->status_label()->text().isEmpty());
            // The shell's resolver now holds it, so running the text is a cache hit.
            QVERIFY(cache.get(command.section(QLatin1Char(' '), 0, 0)).has_value());
        } else {
            QCOMPARE(replaced.count(), 0);
            QCOMPARE(bar->status_label()->text(), error);
            QCOMPARE(bar->status_label()->textFormat(), Qt::PlainText);
            QCOMPARE(bar->edit()->text(), typed);  // the text stays for correction
        }
    }

    void error_clears_on_edit_and_escape()
    {
        HostPanel panel(*api_, QStringLiteral("DES"));
        SymbolPromptBar bar(&panel, row(QStringLiteral("DES")));
        auto failed = [&] { return bar.edit()->property("commandError").toBool(); };

        enter_text(bar, QStringLiteral("XYZ"));
        QTRY_VERIFY_WITH_TIMEOUT(failed(), 10000);
        QTest::keyClick(bar.edit(), Qt::Key_Q);  // the user's edit clears mark and status
        QVERIFY(!failed());
        QVERIFY(bar.status_label()->text().isEmpty());

        QTest::keyClick(bar.edit(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(failed(), 10000);
        QTest::keyClick(bar.edit(), Qt::Key_Escape);
        QVERIFY(!failed());
        QVERIFY(bar.edit()->text().isEmpty());
        QVERIFY(bar.status_label()->text().isEmpty());
    }

    void nothing_left_to_resolve_does_nothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("own mnemonic alone") << "DES";
        QTest::newRow("own mnemonic, lower case") << "  des ";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("exchange without a symbol") << ":OL";
    }

    void nothing_left_to_resolve_does_nothing()
    {
        QFETCH(QString, typed);
        HostPanel panel(*api_, QStringLiteral("DES"));
        SymbolPromptBar bar(&panel, row(QStringLiteral("DES")));
        QSignalSpy resolved(&bar, &SymbolPromptBar::resolved);
        const int before = searches();
        enter_text(bar, typed);
        QCOMPARE(bar.requester().generation(), 0);  // no resolution started
        QVERIFY(bar.status_label()->text().isEmpty());
        // A search sent at the Enter would have been answered before a later probe.
        QVERIFY(settled());
        QCOMPARE(searches(), before);
        QCOMPARE(resolved.count(), 0);
    }

    void last_enter_wins_and_escape_does_not_stop_it()
    {
        HostPanel panel(*api_, QStringLiteral("DES"));
        SymbolPromptBar bar(&panel, row(QStringLiteral("DES")));  // no cache: both ask the server
        QSignalSpy resolved(&bar, &SymbolPromptBar::resolved);

        const int before = searches();
        enter_text(bar, QStringLiteral("EQNR"));
        QCOMPARE(bar.status_label()->text(), QStringLiteral("resolving…"));
        enter_text(bar, QStringLiteral("XYZ"));  // its failure would show: it is dropped
        enter_text(bar, QStringLiteral("GSPC"));
        QTest::keyClick(bar.edit(), Qt::Key_Escape);  // does not raise the generation
        QCOMPARE(bar.requester().generation(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(resolved.count(), 1, 10000);
        QVERIFY(searches_settled(before + 3));  // the two older answers have come and gone
        QCOMPARE(resolved.count(), 1);
        QCOMPARE(resolved.at(0).at(0).value<SecuritySummary>().ticker(), QStringLiteral("GSPC"));
        QVERIFY(!bar.edit()->property("commandError").toBool());
    }

    void prompt_never_drops_the_hosts_own_request()
    {
        HostPanel panel(*api_, QStringLiteral("DES"));
        int host_answers = 0;
        auto host_load = [&] {
            api_->get(panel, QStringLiteral("/health"), [&](const Json&) { ++host_answers; },
                      [&](const ApiError&) { ++host_answers; });
        };

        // An Enter while the panel's request is in flight.
        auto bar = std::make_unique<SymbolPromptBar>(&panel, row(QStringLiteral("DES")));
        QVERIFY(bar->requester().panel_id() != panel.panel_id());
        host_load();
        enter_text(*bar, QStringLiteral("EQNR"));
        QSignalSpy resolved(bar.get(), &SymbolPromptBar::resolved);
        QTRY_COMPARE_WITH_TIMEOUT(host_answers, 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(resolved.count(), 1, 10000);

        // The prompt closed with both its own and the panel's request in flight.
        host_load();
        enter_text(*bar, QStringLiteral("GSPC"));
        const QString prompt_id = bar->requester().panel_id();
        QVERIFY(api_->is_registered(prompt_id));
        bar.reset();
        QVERIFY(!api_->is_registered(prompt_id));
        QTRY_COMPARE_WITH_TIMEOUT(host_answers, 2, 10000);
        QVERIFY(api_->is_registered(panel.panel_id()));
    }

    void detached_host_drops_the_prompts_answer()
    {
        HostPanel panel(*api_, QStringLiteral("DES"));
        SymbolPromptBar bar(&panel, row(QStringLiteral("DES")));
        QSignalSpy resolved(&bar, &SymbolPromptBar::resolved);
        const int before = searches();
        enter_text(bar, QStringLiteral("EQNR"));
        enter_text(bar, QStringLiteral("XYZ"));
        panel.detach();  // its dock closed while both resolutions were in flight
        QVERIFY(searches_settled(before + 2));  // both answers have come
        QCOMPARE(resolved.count(), 0);
        QVERIFY(!bar.edit()->property("commandError").toBool());
        enter_text(bar, QStringLiteral("EQNR"));  // and no new one starts
        QVERIFY(settled());
        QCOMPARE(searches(), before + 2);
        QCOMPARE(resolved.count(), 0);
    }
};

QTEST_MAIN(SymbolPromptTest)
#include "test_symbol_prompt.moc"
