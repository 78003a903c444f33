// Per-dock back and forward stacks: depth, the forward path ending at a push, rejected states
// discarded while stepping, unknown docks, state equality and the shell's acceptance test.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "shell/command/nav_history.h"
#include "shell/command/registry.h"
#include "shell/panels/panel.h"

namespace {

// Parses afresh on each call, so two states built from the same text hold separate summaries and
// equality has to compare contents.
SecuritySummary security(const char* text)
{
    return SecuritySummary(Json::parse(text));
}

// The two securities differ in type, which is what the acceptance rows rely on: a stock passes the
// stock gate and an index does not.
const char* EQNR = R"({"id":1001,"ticker":"EQNR","exchange":"OL","type":"common_stock"})";
const char* GSPC = R"({"id":9001,"ticker":"GSPC","exchange":"INDX","type":"index"})";

// The security is left unset, so such a state equals only another one without a security.
NavState state(const QString& mnemonic, QStringList args = {})
{
    return NavState{mnemonic, std::nullopt, std::move(args)};
}

// States built here differ in their single argument alone, so a number identifies a state in the
// stack checks below.
NavState numbered(int i) { return state(QStringLiteral("DES"), {QString::number(i)}); }

// Acceptance tests handed to the step methods, which ask them about a stored state before
// returning it.
const auto ACCEPT_ALL = [](const NavState&) { return true; };
const auto REJECT_ALL = [](const NavState&) { return false; };

// Sets only its mnemonic, so that nav_state() has a function name to report.
class ProbePanel : public Panel {
public:
    explicit ProbePanel(ApiClient& api) : Panel(api) { set_mnemonic(QStringLiteral("GP")); }
};

}  // namespace

// Lets NavState be used as a test data column. The macro specializes a Qt template, so it has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(NavState)

class NavHistoryTest : public QObject {
    Q_OBJECT

    const QString dock = QStringLiteral("DES-1");

private slots:
    void push_keeps_the_newest_fifty()
    {
        NavHistory h;
        // Pushes one state more than the stack holds. With a depth of 50 that is 1 to 51: state 1
        // falls off, the front is 2 and the back is 51.
        for (int i = 1; i <= NAV_DEPTH + 1; ++i) h.push(dock, numbered(i));
        const auto back = h.back_stack(dock);
        QCOMPARE(back.size(), NAV_DEPTH);
        QCOMPARE(back.front(), numbered(2));
        QCOMPARE(back.back(), numbered(NAV_DEPTH + 1));
    }

    void push_after_a_back_step_ends_the_forward_path()
    {
        NavHistory h;
        h.push(dock, numbered(1));
        // The step takes 1 off the back stack and puts the current state, 2, on the forward stack.
        // That gives the push below a forward path to end.
        QCOMPARE(h.step_back(dock, numbered(2), ACCEPT_ALL), numbered(1));
        QVERIFY(h.can_forward(dock));
        h.push(dock, numbered(3));
        QVERIFY(!h.can_forward(dock));
        QCOMPARE(h.back_stack(dock), (QList<NavState>{numbered(3)}));
    }

    void stepping_discards_rejected_states()
    {
        NavHistory h;
        h.push(dock, numbered(1));
        h.push(dock, numbered(2));
        h.push(dock, numbered(3));
        // Leaves 1 and 2 on the back stack and 4 on the forward stack. Both cases below start from
        // here, the first on a copy so that h stays untouched for the second.
        QCOMPARE(h.step_back(dock, numbered(4), ACCEPT_ALL), numbered(3));

        // Every entry rejected: the back stack empties, the forward stack stays as it was.
        NavHistory all_rejected = h;
        QVERIFY(!all_rejected.step_back(dock, numbered(3), REJECT_ALL));
        QVERIFY(!all_rejected.can_back(dock));
        QCOMPARE(all_rejected.forward_stack(dock), (QList<NavState>{numbered(4)}));

        // Top rejected, next accepted: the top is gone and the current state goes forward once.
        const auto not_two = [](const NavState& s) { return s != numbered(2); };
        // State 2 is popped and refused, then 1 is popped and accepted. The refused state is not
        // moved to the forward stack; only the current state, 3, joins 4 there.
        QCOMPARE(h.step_back(dock, numbered(3), not_two), numbered(1));
        QVERIFY(!h.can_back(dock));
        QCOMPARE(h.forward_stack(dock), (QList<NavState>{numbered(4), numbered(3)}));
    }

    void back_then_forward_returns_to_the_state_before()
    {
        NavHistory h;
        h.push(dock, numbered(1));
        const NavState current = numbered(2);
        const auto back = h.step_back(dock, current, ACCEPT_ALL);
        QCOMPARE(back, numbered(1));
        // The state just returned is now the current one, so it is passed in and goes onto the
        // back stack, which again holds 1 while the forward stack empties.
        QCOMPARE(h.step_forward(dock, *back, ACCEPT_ALL), current);
        QCOMPARE(h.back_stack(dock), (QList<NavState>{numbered(1)}));
        QVERIFY(!h.can_forward(dock));
        // Stacks are per dock.
        QVERIFY(!h.can_back(QStringLiteral("GP-2")));
    }

    void unknown_and_dropped_docks_have_empty_stacks()
    {
        NavHistory h;
        const QString unseen = QStringLiteral("NEVER-9");
        // The current state may be moved only when a step succeeds. If it were stored first, the
        // forward stack of this dock would hold a state the user never left.
        QVERIFY(!h.step_back(unseen, numbered(1), ACCEPT_ALL));
        QVERIFY(!h.step_forward(unseen, numbered(1), ACCEPT_ALL));
        QVERIFY(!h.can_back(unseen));
        QVERIFY(!h.can_forward(unseen));
        QVERIFY(h.forward_stack(unseen).isEmpty());  // a failed step put nothing forward
        // Dropping a dock that was never pushed to must do nothing. No check follows, so only an
        // exception or a crash would fail here.
        h.drop(unseen);

        h.push(dock, numbered(1));
        h.push(dock, numbered(2));
        // Fills both stacks before the drop: back holds 1 and forward holds 3. With either one
        // empty, its check below would pass even if drop() left that stack alone.
        h.step_back(dock, numbered(3), ACCEPT_ALL);
        h.drop(dock);
        QVERIFY(!h.can_back(dock));
        QVERIFY(!h.can_forward(dock));
    }

    void equality_data()
    {
        QTest::addColumn<NavState>("a");
        QTest::addColumn<NavState>("b");
        QTest::addColumn<bool>("equal");
        const NavState des{QStringLiteral("DES"), security(EQNR), {}};
        QTest::newRow("same") << des << NavState{QStringLiteral("DES"), security(EQNR), {}} << true;
        QTest::newRow("argument order") << state("YC", {"US", "DE"}) << state("YC", {"DE", "US"})
                                        << false;
        // Same members and values in a different order must be equal, so equality can't rest on
        // the dumped text, which keeps member order.
        QTest::newRow("member order of the security")
            << des
            << NavState{QStringLiteral("DES"),
                        security(R"({"type":"common_stock","exchange":"OL","ticker":"EQNR","id":1001})"),
                        {}}
            << true;
        // Only the id differs, 1002 against 1001. Matching ticker and exchange are not enough for
        // two states to be equal.
        QTest::newRow("one member differs")
            << des
            << NavState{QStringLiteral("DES"),
                        security(R"({"id":1002,"ticker":"EQNR","exchange":"OL","type":"common_stock"})"),
                        {}}
            << false;
        QTest::newRow("security against none") << des << state("DES") << false;
        QTest::newRow("function") << des << NavState{QStringLiteral("GP"), security(EQNR), {}}
                                  << false;
    }

    void equality()
    {
        QFETCH(NavState, a);
        QFETCH(NavState, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        // Compared in both directions, so an operator that looks at only one side's security would
        // be caught.
        QCOMPARE(b == a, equal);
    }

    void state_of_a_panel()
    {
        // The panel is built on a reference to the client, so the client is declared first and, as
        // locals are destroyed in reverse order, outlives it.
        ApiClient api(QStringLiteral("http://127.0.0.1:9"), QString());
        ProbePanel panel(api);
        panel.set_context(security(EQNR), {QStringLiteral("1Y")});
        const NavState s = panel.nav_state();
        // The mnemonic comes from the constructor, while the security and arguments come from
        // set_context().
        QCOMPARE(s, (NavState{QStringLiteral("GP"), security(EQNR), {QStringLiteral("1Y")}}));
        panel.detach();
    }

    void acceptance_follows_registration_and_the_gate_data()
    {
        QTest::addColumn<NavState>("candidate");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("stock function on a stock")
            << NavState{QStringLiteral("FA"), security(EQNR), {}} << true;
        QTest::newRow("stock function on an index")
            << NavState{QStringLiteral("fa"), security(GSPC), {}} << false;
        // With no type there is nothing to hold against the gate, so the state is accepted and not
        // refused.
        QTest::newRow("security without a type passes")
            << NavState{QStringLiteral("FA"), security(R"({"ticker":"OLD"})"), {}} << true;
        QTest::newRow("ungated function") << state("WEI") << true;
        // Stands for a history entry whose function is absent from the registry built in the test.
        // It is refused before any gate could matter.
        QTest::newRow("function no longer registered") << state("GONE") << false;
    }

    void acceptance_follows_registration_and_the_gate()
    {
        QFETCH(NavState, candidate);
        QFETCH(bool, accepted);
        MnemonicRegistry registry;
        FunctionSpec fa;
        fa.mnemonic = QStringLiteral("FA");
        fa.title = QStringLiteral("Financial analysis");
        fa.category = QStringLiteral("COMPANY");
        fa.supported_types = type_sets::STOCKS;
        registry.register_(fa);
        FunctionSpec wei;
        wei.mnemonic = QStringLiteral("WEI");
        wei.title = QStringLiteral("World equity indices");
        wei.category = QStringLiteral("MARKETS & INDICES");
        // Registered without supported_types. An unset gate lets the function through, even for a
        // state that carries no security.
        registry.register_(wei);
        QCOMPARE(nav_state_acceptable(candidate, registry), accepted);
    }
};

QTEST_MAIN(NavHistoryTest)
#include "test_nav_history.moc"
