// The context chip against the real stand-in server: the pill's text and tooltip, the editor
// seeded and selected, tickers, tickers with an exchange and names resolved, the panel's own
// mnemonic dropped, no match and the type gate's refusal shown inline with the error look,
// the error cleared by an edit, the last Enter winning, Escape dropping a resolution in
// flight, and the chip's own requester identity (a cancel never drops the hosting panel's
// own request in flight).
#include <QtTest>

#include <QLabel>

#include <memory>

#include "core/api_client.h"
#include "shell/command/mru_cache.h"
#include "shell/command/registry.h"
#include "shell/command/symbol_resolver.h"
#include "shell/panels/panel.h"
#include "support/client/api_probe.h"
#include "support/server_process.h"
#include "shell/navigation/context_chip.h"
#include "widgets/elided_label.h"
#include "shell/navigation/panel_container.h"

#include <nlohmann/json.hpp>

namespace {

class HostPanel : public Panel {
public:
    HostPanel(ApiClient& api, const QString& mnemonic) : Panel(api) { set_mnemonic(mnemonic); }
};

SecuritySummary security(const char* ticker, const char* exchange, const char* type, const char* name = "")
{
    Json object = Json::object();
    if (*ticker) object["ticker"] = ticker;
    if (*exchange) object["exchange"] = exchange;
    if (*type) object["type"] = type;
    if (*name) object["name"] = name;
    return SecuritySummary(object);
}

FunctionSpec row(const QString& mnemonic, std::optional<QSet<QString>> types = std::nullopt)
{
    FunctionSpec spec;
    spec.mnemonic = mnemonic;
    spec.title = mnemonic;
    spec.category = QStringLiteral("COMPANY");
    spec.supported_types = std::move(types);
    return spec;
}

void enter_text(ContextChip& chip, const QString& text)
{
    chip.edit()->clear();
    QTest::keyClicks(chip.edit(), text);
    QTest::keyClick(chip.edit(), Qt::Key_Return);
}

bool marked(const ContextChip& chip) { return chip.edit()->property("commandError").toBool(); }

}  // namespace

class ContextChipTest : public QObject {
    Q_OBJECT

    ServerProcess server_;
    std::unique_ptr<ApiClient> api_;

    // Security searches the stand-in has answered so far.
    int searches() { return server_.answered("GET", QStringLiteral("/v1/securities")); }

    // Once the stand-in has answered `count` searches in all, their answers have reached
    // the client, which delivered or dropped them.
    bool searches_settled(int count)
    {
        return QTest::qWaitFor([&] { return searches() >= count; }, 10000) && probe_answered(*api_);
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
    void init() { QVERIFY(probe_answered(*api_)); }

    void pill_shows_the_security_data()
    {
        QTest::addColumn<QString>("ticker");
        QTest::addColumn<QString>("exchange");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("ticker and exchange") << "EQNR" << "OL" << "Equinor ASA" << "EQNR:OL"
                                             << "Equinor ASA · click or Ctrl+L to change";
        QTest::newRow("no exchange") << "EQNR" << "" << "" << "EQNR" << "click or Ctrl+L to change";
        QTest::newRow("no ticker") << "" << "OL" << "<b>x</b>" << "—" << "<b>x</b> · click or Ctrl+L to change";
    }

    void pill_shows_the_security()
    {
        QFETCH(QString, ticker);
        QFETCH(QString, exchange);
        QFETCH(QString, name);
        QFETCH(QString, pill);
        QFETCH(QString, tooltip);
        HostPanel panel(*api_, QStringLiteral("GP"));
        panel.set_context(security(ticker.toUtf8().constData(), exchange.toUtf8().constData(),
                                   "common_stock", name.toUtf8().constData()));
        ContextChip chip(&panel);
        QCOMPARE(chip.pill()->text(), pill);
        QCOMPARE(chip.pill()->textFormat(), Qt::PlainText);
        QCOMPARE(chip.pill()->toolTip(), plain_tooltip_text(tooltip));  // names are shown literally
        QCOMPARE(chip.caption()->text(), QStringLiteral("CONTEXT"));
        QVERIFY(!chip.editing());

        // The editor is seeded with the symbol key (empty without a ticker), all selected.
        chip.show();
        QTest::mouseClick(chip.pill(), Qt::LeftButton);
        QVERIFY(chip.editing());
        QVERIFY(chip.pill()->isHidden());
        QCOMPARE(chip.edit()->text(), pill == QStringLiteral("—") ? QString() : pill);
        QTRY_COMPARE(chip.edit()->selectedText(), chip.edit()->text());
    }

    void entry_retargets_data()
    {
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<std::optional<QSet<QString>>>("types");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("command");  // empty: refused inline with `error`
        QTest::addColumn<QString>("error");
        const std::optional<QSet<QString>> any;
        QTest::newRow("ticker with exchange, arguments kept") << "GP" << any << "aapl:us" << "AAPL:US GP 1Y" << "";
        QTest::newRow("company name") << "GP" << any << "equinor asa" << "EQNR:OL GP 1Y" << "";
        QTest::newRow("own mnemonic dropped") << "GP" << any << "gspc gp" << "GSPC:INDX GP 1Y" << "";
        QTest::newRow("no match") << "GP" << any << "XYZ" << "" << "no security matches 'XYZ'";
        QTest::newRow("gate refusal") << "FA" << std::optional(type_sets::STOCKS) << "GSPC" << ""
                                      << "FA: not available for indices";
    }

    void entry_retargets()
    {
        QFETCH(QString, mnemonic);
        QFETCH(std::optional<QSet<QString>>, types);
        QFETCH(QString, typed);
        QFETCH(QString, command);
        QFETCH(QString, error);
        MruCache cache;
        SymbolResolver resolver(*api_, &cache);
        auto* panel = new HostPanel(*api_, mnemonic);
        panel->set_context(security("EQNR", "OL", "common_stock"), {QStringLiteral("1Y")});
        const FunctionSpec spec = row(mnemonic, types);
        PanelContainer container(panel, {}, nullptr, &spec, &resolver);
        ContextChip* chip = container.chip();
        QVERIFY(chip);
        QSignalSpy replaced(&container, &PanelContainer::replace_requested);
        const int before = searches();
        chip->begin_edit();
        enter_text(*chip, typed);
        QTRY_VERIFY_WITH_TIMEOUT(!replaced.isEmpty() || marked(*chip), 10000);
        QVERIFY(searches_settled(before + 1));
        if (!command.isEmpty()) {
            QCOMPARE(replaced.count(), 1);
            QCOMPARE(replaced.at(0).at(0).toString(), command);
            QVERIFY(!chip->editing());
            QVERIFY(chip->status_label()->isHidden());
        } else {
            QCOMPARE(replaced.count(), 0);
            QVERIFY(chip->editing());
            QCOMPARE(chip->status_label()->text(), error);
            QCOMPARE(chip->status_label()->textFormat(), Qt::PlainText);
            QCOMPARE(chip->edit()->text(), typed);
            // The user's next edit clears the error look and the status.
            QTest::keyClick(chip->edit(), Qt::Key_Q);
            QVERIFY(!marked(*chip));
            QVERIFY(chip->status_label()->text().isEmpty());
        }
    }

    void nothing_left_to_resolve_does_nothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("own mnemonic alone") << " des ";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("exchange without a symbol") << ":OL";
    }

    void nothing_left_to_resolve_does_nothing()
    {
        QFETCH(QString, typed);
        HostPanel panel(*api_, QStringLiteral("DES"));
        panel.set_context(security("EQNR", "OL", "common_stock"));
        ContextChip chip(&panel);
        QSignalSpy resolved(&chip, &ContextChip::resolved);
        const int before = searches();
        chip.begin_edit();
        enter_text(chip, typed);
        QCOMPARE(chip.requester().generation(), 0);
        QVERIFY(chip.editing());
        // A search sent at the Enter would have been answered before a later probe.
        QVERIFY(probe_answered(*api_));
        QCOMPARE(searches(), before);
        QCOMPARE(resolved.count(), 0);
    }

    void last_enter_wins()
    {
        HostPanel panel(*api_, QStringLiteral("DES"));
        panel.set_context(security("EQNR", "OL", "common_stock"));
        ContextChip chip(&panel);  // no cache: every Enter asks the server
        QSignalSpy resolved(&chip, &ContextChip::resolved);
        const int before = searches();
        chip.begin_edit();
        enter_text(chip, QStringLiteral("AAPL"));
        QCOMPARE(chip.status_label()->text(), QStringLiteral("resolving…"));
        enter_text(chip, QStringLiteral("XYZ"));  // its failure would show: it is dropped
        enter_text(chip, QStringLiteral("GSPC"));
        QTRY_COMPARE_WITH_TIMEOUT(resolved.count(), 1, 10000);
        QVERIFY(searches_settled(before + 3));  // the two older answers have come and gone
        QCOMPARE(resolved.count(), 1);
        QCOMPARE(resolved.at(0).at(0).value<SecuritySummary>().ticker(), QStringLiteral("GSPC"));
        QVERIFY(!marked(chip));
    }

    void cancel_drops_the_chips_answer_but_not_the_panels()
    {
        HostPanel panel(*api_, QStringLiteral("DES"));
        panel.set_context(security("EQNR", "OL", "common_stock"));
        ContextChip chip(&panel);
        QVERIFY(chip.requester().panel_id() != panel.panel_id());
        QSignalSpy resolved(&chip, &ContextChip::resolved);
        int host_answers = 0;
        api_->get(panel, QStringLiteral("/health"), [&](const Json&) { ++host_answers; },
                  [&](const ApiError&) { ++host_answers; });
        const int host_generation = panel.generation();

        const int before = searches();
        chip.begin_edit();
        enter_text(chip, QStringLiteral("AAPL"));
        QTest::keyClick(chip.edit(), Qt::Key_Escape);
        QVERIFY(!chip.editing());
        QVERIFY(!chip.pill()->isHidden());
        QCOMPARE(panel.generation(), host_generation);
        QTRY_COMPARE_WITH_TIMEOUT(host_answers, 1, 10000);
        QVERIFY(searches_settled(before + 1));  // the cancelled search's answer has come
        QCOMPARE(resolved.count(), 0);
        QCOMPARE(chip.pill()->text(), QStringLiteral("EQNR:OL"));
    }

    void detached_host_drops_the_chips_answer()
    {
        HostPanel panel(*api_, QStringLiteral("DES"));
        panel.set_context(security("EQNR", "OL", "common_stock"));
        auto chip = std::make_unique<ContextChip>(&panel);
        QSignalSpy resolved(chip.get(), &ContextChip::resolved);
        const int before = searches();
        chip->begin_edit();
        enter_text(*chip, QStringLiteral("AAPL"));
        panel.detach();  // the dock closed during the resolution
        QVERIFY(searches_settled(before + 1));  // its answer has come
        QCOMPARE(resolved.count(), 0);
        const QString id = chip->requester().panel_id();
        chip.reset();
        QVERIFY(!api_->is_registered(id));
    }
};

QTEST_MAIN(ContextChipTest)
#include "test_context_chip.moc"
