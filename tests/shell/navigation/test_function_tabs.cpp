// The function tab row and the panel container: the tab sets per security type, tabs left
// out for functions that are not registered or are gated away, the active tab checked, the
// plain click (retarget) against the Ctrl+click (new dock) read from the modifiers of the
// click itself, the command text the container builds, Ctrl+L bound only inside a container
// with a chip, and a picture of the assembled row.
#include <QtTest>

#include <QApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

#include <memory>

#include "core/api_client.h"
#include "shell/command/registry.h"
#include "shell/command/security_summary.h"
#include "shell/panels/panel.h"
#include "support/server_process.h"  // test_artifact_path
#include "core/palette.h"
#include "widgets/theme.h"
#include "shell/navigation/context_chip.h"
#include "shell/navigation/function_tab_bar.h"
#include "shell/navigation/panel_container.h"
#include "widgets/panel_frame.h"

#include <nlohmann/json.hpp>

namespace {

class HostPanel : public Panel {
public:
    HostPanel(ApiClient& api, const QString& mnemonic, QWidget* parent = nullptr) : Panel(api, parent)
    {
        set_mnemonic(mnemonic);
        auto* layout = new QVBoxLayout(this);
        auto* body = new QLabel(QStringLiteral("panel body"), this);
        body->setAlignment(Qt::AlignCenter);
        layout->addWidget(body);
    }
};

// Builds the summary from JSON and sets only the keys with text, so an empty argument means an
// absent field rather than an empty one: security("EQNR", "", "common_stock") yields an object
// with just ticker and type. The arguments are dereferenced at once, so none may be null.
SecuritySummary security(const char* ticker, const char* exchange, const char* type,
                         const char* name = "")
{
    Json object = Json::object();
    if (*ticker) object["ticker"] = ticker;
    if (*exchange) object["exchange"] = exchange;
    if (*type) object["type"] = type;
    if (*name) object["name"] = name;
    return SecuritySummary(object);
}

// Describes one registered function. With types left at nullopt the function is open to every
// security type; a set limits it to the types in that set.
FunctionSpec row(const QString& mnemonic, std::optional<QSet<QString>> types = std::nullopt)
{
    FunctionSpec spec;
    spec.mnemonic = mnemonic;
    spec.title = mnemonic;
    spec.category = QStringLiteral("COMPANY");
    // The mnemonic is captured by value because the factory lives on in the spec after the
    // reference parameter has gone.
    spec.factory = [mnemonic](ApiClient& api, QWidget* parent) -> Panel* {
        return new HostPanel(api, mnemonic, parent);
    };
    spec.supported_types = std::move(types);
    return spec;
}

// Every tab of the three sets, gated as the function table gates them.
void fill(MnemonicRegistry& registry, const QStringList& leave_out = {})
{
    // A missing gate does not by itself make a tab visible: N is open to all types here, yet the
    // index and commodity rows further down do not expect it. HVG is registered too but belongs to
    // none of the expected tab lists, which makes it the example of a panel whose own function has
    // no tab.
    const QList<QPair<QString, std::optional<QSet<QString>>>> rows = {
        {"DES", std::nullopt},
        {"GP", type_sets::CHARTABLE},
        {"GIP", type_sets::STOCKS_AND_INDICES},
        {"FA", type_sets::STOCKS},
        {"EE", type_sets::STOCKS},
        {"DVD", type_sets::STOCKS},
        {"OWN", type_sets::STOCKS},
        {"N", std::nullopt},
        {"MEMB", type_sets::INDICES},
        {"MOV", type_sets::INDICES},
        {"MRR", type_sets::INDICES},
        {"WPE", type_sets::INDICES},
        {"SEAG", std::nullopt},
        {"CRR", std::nullopt},
        {"HVG", std::nullopt},
    };
    // A mnemonic in leave_out stays unregistered, so a test can check its absence or register it
    // afterwards with a different gate.
    for (const auto& [mnemonic, types] : rows)
        if (!leave_out.contains(mnemonic)) registry.register_(row(mnemonic, types));
}

// A click on a tab with the given modifiers, pressed and released on the button.
void click(QAbstractButton* button, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::mouseClick(button, Qt::LeftButton, modifiers);
}

// Names the checked tab, or returns an empty string when none is checked, which the data tables
// use as their expected value for that case.
QString checked_label(const FunctionTabBar& bar)
{
    QAbstractButton* checked = bar.group()->checkedButton();
    if (!checked) return {};
    // Works by position, so the button group must hold its buttons in the order of tabs(): with
    // DES, GP, GIP, FA, a checked button at index 3 reads as "FA". Adding buttons to the group in
    // another order would make this report the wrong tab.
    return bar.tabs().at(bar.group()->buttons().indexOf(checked));
}

}  // namespace

// The client and the full registry are set up once and shared by the tests. A test that needs
// other gates or missing functions fills a local registry instead, so the shared one stays the
// same whatever order the tests run in.
class FunctionTabsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ApiClient> api_;
    // Containers are given pointers from get() on this registry, so it has to outlive them; as a
    // member it does, since each container ends with its test.
    MnemonicRegistry registry_;

private slots:
    void initTestCase()
    {
        publish_theme(QStringLiteral("dark"), {}, {}, {});
        apply_theme(*qApp);
        fill(registry_);
        // The chip's client is never asked here; an address nobody answers is enough.
        api_ = std::make_unique<ApiClient>(QStringLiteral("http://127.0.0.1:9"), QString());
    }

    // The lists are compared element by element, so each row fixes the order of the tabs as well
    // as their selection.
    void visible_tabs_per_type_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("leave_out");
        QTest::addColumn<QStringList>("tabs");
        const QStringList none;
        QTest::newRow("stock") << "common_stock" << none
                               << QStringList{"DES", "GP", "GIP", "FA", "EE", "DVD", "OWN", "N"};
        QTest::newRow("index") << "index" << none << QStringList{"DES", "GP", "MEMB", "MOV", "MRR", "WPE"};
        QTest::newRow("commodity") << "commodity" << none << QStringList{"DES", "GP", "SEAG", "CRR"};
        // DES and N are registered without a gate, yet a type that has no tab set gets no tabs at
        // all, not even those two.
        QTest::newRow("type without a set") << "bond" << none << QStringList{};
        QTest::newRow("no type") << "" << none << QStringList{};
        QTest::newRow("unregistered tabs left out")
            << "common_stock" << QStringList{"GIP", "N"} << QStringList{"DES", "GP", "FA", "EE", "DVD", "OWN"};
    }

    void visible_tabs_per_type()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, leave_out);
        QFETCH(QStringList, tabs);
        MnemonicRegistry registry;
        fill(registry, leave_out);
        QCOMPARE(visible_tabs(registry, security("EQNR", "OL", type.toUtf8().constData())), tabs);
        // Without a security there is no type to choose a set by, so the result is empty even with
        // a filled registry.
        QVERIFY(visible_tabs(registry, std::nullopt).isEmpty());
    }

    void gated_tabs_are_left_out()
    {
        // A row whose supported types exclude the type is not shown (not shown disabled).
        MnemonicRegistry registry;
        // GP and SEAG are left out first and then registered again with gates that shut out a
        // commodity. Its usual DES, GP, SEAG, CRR therefore shrinks to DES, CRR.
        fill(registry, {"GP", "SEAG"});
        registry.register_(row(QStringLiteral("GP"), type_sets::STOCKS));
        registry.register_(row(QStringLiteral("SEAG"), type_sets::INDICES));
        QCOMPARE(visible_tabs(registry, security("XAUUSD", "COMM", "commodity")),
                 (QStringList{"DES", "CRR"}));
        // The other direction: SEAG now admits an index but is still not shown, because it is not
        // in the index tab set. GP is in that set but its new gate refuses indices, so five of the
        // usual six tabs remain.
        const QStringList tabs = visible_tabs(registry, security("GSPC", "INDX", "index"));
        QCOMPARE(tabs, (QStringList{"DES", "MEMB", "MOV", "MRR", "WPE"}));
        FunctionTabBar bar(tabs, QStringLiteral("DES"));
        // Asking for a mnemonic that has no tab gives null, so callers that are not sure a tab is
        // visible must check before using the button.
        QVERIFY(!bar.button(QStringLiteral("GP")));
        QCOMPARE(bar.group()->buttons().size(), 5);
    }

    void active_tab_checked_data()
    {
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("checked");
        QTest::newRow("own function among the tabs") << "FA" << "FA";
        QTest::newRow("own function not a tab") << "HVG" << "";
    }

    void active_tab_checked()
    {
        QFETCH(QString, active);
        QFETCH(QString, checked);
        const QStringList tabs = visible_tabs(registry_, security("EQNR", "OL", "common_stock"));
        FunctionTabBar bar(tabs, active);
        QCOMPARE(checked_label(bar), checked);
        // The active tab must stay enabled like the rest, since a Ctrl+click on it still opens a
        // new dock.
        for (const QString& mnemonic : tabs) {
            QVERIFY(bar.button(mnemonic));
            QCOMPARE(bar.button(mnemonic)->text(), mnemonic);
            QVERIFY(bar.button(mnemonic)->isCheckable());
            QVERIFY(bar.button(mnemonic)->isEnabled());
        }
    }

    // A plain click moves the check mark and asks for a retarget, except on the active tab, where
    // there is nothing to change. A Ctrl+click asks for a new dock and must leave the check mark
    // where it was, because this panel keeps its function.
    void clicks_data()
    {
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<QString>("retarget");  // empty: none
        QTest::addColumn<QString>("open");      // empty: none
        QTest::addColumn<QString>("checked_after");
        QTest::newRow("plain click on another tab") << "DES" << "GP" << false << "GP" << "" << "GP";
        QTest::newRow("plain click on the active tab") << "DES" << "DES" << false << "" << "" << "DES";
        QTest::newRow("ctrl+click on another tab") << "DES" << "FA" << true << "" << "FA" << "DES";
        QTest::newRow("ctrl+click on the active tab") << "DES" << "DES" << true << "" << "DES" << "DES";
        QTest::newRow("no active tab, plain click") << "HVG" << "EE" << false << "EE" << "" << "EE";
        // A checkable button checks itself when clicked, so the bar has to put the earlier state
        // back. Here that state is no checked tab at all, which is a different case from returning
        // the mark to another tab.
        QTest::newRow("no active tab, ctrl+click") << "HVG" << "EE" << true << "" << "EE" << "";
    }

    void clicks()
    {
        QFETCH(QString, active);
        QFETCH(QString, clicked);
        QFETCH(bool, ctrl);
        QFETCH(QString, retarget);
        QFETCH(QString, open);
        QFETCH(QString, checked_after);
        FunctionTabBar bar(visible_tabs(registry_, security("EQNR", "OL", "common_stock")), active);
        bar.show();
        QSignalSpy retargets(&bar, &FunctionTabBar::retarget_requested);
        QSignalSpy opens(&bar, &FunctionTabBar::open_requested);
        click(bar.button(clicked), ctrl ? Qt::ControlModifier : Qt::NoModifier);
        // Both signals are counted on every row, so a click that sent the right signal and also
        // the other one would fail.
        QCOMPARE(retargets.count(), retarget.isEmpty() ? 0 : 1);
        QCOMPARE(opens.count(), open.isEmpty() ? 0 : 1);
        if (!retarget.isEmpty()) QCOMPARE(retargets.at(0).at(0).toString(), retarget);
        if (!open.isEmpty()) QCOMPARE(opens.at(0).at(0).toString(), open);
        QCOMPARE(checked_label(bar), checked_after);
    }

    // Alternates Ctrl and plain clicks on one bar to show that no modifier carries over from one
    // activation to the next. The spies are never cleared, so the later counts include the earlier
    // clicks.
    void modifiers_belong_to_their_click()
    {
        FunctionTabBar bar(visible_tabs(registry_, security("EQNR", "OL", "common_stock")),
                           QStringLiteral("DES"));
        bar.show();
        QSignalSpy retargets(&bar, &FunctionTabBar::retarget_requested);
        QSignalSpy opens(&bar, &FunctionTabBar::open_requested);
        click(bar.button(QStringLiteral("FA")), Qt::ControlModifier);
        click(bar.button(QStringLiteral("GP")));
        QCOMPARE(opens.count(), 1);
        QCOMPARE(retargets.count(), 1);
        // A keyboard activation after a Ctrl+click is a plain click.
        click(bar.button(QStringLiteral("EE")), Qt::ControlModifier);
        // click() activates the button without a mouse event, so nothing would overwrite a Ctrl
        // remembered from the EE click. If the bar kept it, opens would reach 3 and retargets
        // would stay at 1.
        bar.button(QStringLiteral("N"))->click();
        QCOMPARE(opens.count(), 2);
        QCOMPARE(retargets.count(), 2);
        QCOMPARE(retargets.at(1).at(0).toString(), QStringLiteral("N"));
    }

    void container_layout_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("has_security");
        QTest::addColumn<int>("tabs");
        QTest::addColumn<bool>("divider");
        QTest::newRow("stock: chip, divider, eight tabs") << "common_stock" << true << 8 << true;
        // The divider separates the chip from the tabs, so it is absent when either side is
        // missing.
        QTest::newRow("type without tabs: chip alone") << "bond" << true << 0 << false;
        QTest::newRow("no security: no chip") << "" << false << 0 << false;
    }

    void container_layout()
    {
        QFETCH(QString, type);
        QFETCH(bool, has_security);
        QFETCH(int, tabs);
        QFETCH(bool, divider);
        auto* panel = new HostPanel(*api_, QStringLiteral("DES"));
        // The context has to be set before the container is built: the tab list passed to it is
        // worked out from panel->security(), and the chip and its shortcut are expected only when
        // there is a security.
        if (has_security) panel->set_context(security("EQNR", "OL", type.toUtf8().constData()));
        const FunctionSpec* spec = registry_.get(QStringLiteral("DES"));
        PanelContainer container(panel, visible_tabs(registry_, panel->security()), nullptr, spec);
        QCOMPARE(container.panel(), panel);
        QCOMPARE(panel->parentWidget(), &container);
        QCOMPARE(container.chip() != nullptr, has_security);
        QCOMPARE(container.chip_shortcut() != nullptr, has_security);
        QCOMPARE(container.tab_bar()->group()->buttons().size(), tabs);
        QCOMPARE(container.tab_bar()->divider() != nullptr, divider);
        if (has_security) QVERIFY(container.tab_bar()->isAncestorOf(container.chip()));
    }

    void container_commands_data()
    {
        QTest::addColumn<QString>("ticker");
        QTest::addColumn<QString>("exchange");
        QTest::addColumn<QString>("ctrl_clicked");
        QTest::addColumn<QString>("command");  // empty: nothing sent
        QTest::newRow("ticker and exchange, no arguments") << "EQNR" << "OL" << "FA" << "EQNR:OL FA";
        // The panel in this test carries the argument 1Y, yet the expected command is "EQNR:OL GP"
        // and not "EQNR:OL GP 1Y": a new dock starts without the arguments of the panel it was
        // opened from.
        QTest::newRow("own tab in a new dock") << "EQNR" << "OL" << "GP" << "EQNR:OL GP";
        QTest::newRow("no exchange: no colon") << "EQNR" << "" << "DES" << "EQNR DES";
        QTest::newRow("no ticker: nothing sent") << "" << "OL" << "DES" << "";
        // Command words are separated by blanks, so "EQ NR" would read as two words. The container
        // sends nothing rather than a command that means something else.
        QTest::newRow("ticker that is not a symbol word") << "EQ NR" << "OL" << "DES" << "";
    }

    // Follows a tab click through the container: the Ctrl+click becomes a full command text built
    // from the panel's security, while the plain click goes on as a bare mnemonic.
    void container_commands()
    {
        QFETCH(QString, ticker);
        QFETCH(QString, exchange);
        QFETCH(QString, ctrl_clicked);
        QFETCH(QString, command);
        auto* panel = new HostPanel(*api_, QStringLiteral("GP"));
        panel->set_context(security(ticker.toUtf8().constData(), exchange.toUtf8().constData(),
                                    "common_stock"),
                           {QStringLiteral("1Y")});
        PanelContainer container(panel, visible_tabs(registry_, panel->security()), nullptr,
                                 registry_.get(QStringLiteral("GP")));
        container.show();
        QSignalSpy new_dock(&container, &PanelContainer::open_in_new_dock_requested);
        QSignalSpy retarget(&container, &PanelContainer::retarget_requested);
        click(container.tab_bar()->button(ctrl_clicked), Qt::ControlModifier);
        QCOMPARE(retarget.count(), 0);
        if (command.isEmpty()) {
            QCOMPARE(new_dock.count(), 0);
        } else {
            QCOMPARE(new_dock.count(), 1);
            QCOMPARE(new_dock.at(0).at(0).toString(), command);
        }
        // Checked on every row, so the mark stays on GP even when the Ctrl+click produced no
        // command.
        QCOMPARE(checked_label(*container.tab_bar()), QStringLiteral("GP"));

        // A plain click is forwarded unchanged.
        click(container.tab_bar()->button(QStringLiteral("DES")));
        // This holds for the rows without a usable ticker as well: a retarget carries only the
        // mnemonic and needs no symbol text.
        QCOMPARE(retarget.count(), 1);
        QCOMPARE(retarget.at(0).at(0).toString(), QStringLiteral("DES"));
    }

    // The key is sent once with the focus beside the container and once with the focus inside it,
    // in the same window, so only the position of the focus can explain the different results.
    void ctrl_l_opens_the_chip_inside_the_container_only()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* outside = new QLabel(QStringLiteral("outside"), &window);
        // A QLabel takes no focus by default, and the same policy is set on the panel below;
        // without it the setFocus() calls would have no effect on where the key press lands.
        outside->setFocusPolicy(Qt::StrongFocus);
        auto* panel = new HostPanel(*api_, QStringLiteral("DES"));
        panel->setFocusPolicy(Qt::StrongFocus);
        panel->set_context(security("EQNR", "OL", "common_stock"));
        auto* container = new PanelContainer(panel, visible_tabs(registry_, panel->security()), &window,
                                             registry_.get(QStringLiteral("DES")));
        layout->addWidget(outside);
        layout->addWidget(container);
        window.show();
        // Keyboard focus and shortcuts depend on the window being active, so the test waits for
        // that before it moves the focus.
        QVERIFY(QTest::qWaitForWindowActive(&window));

        outside->setFocus();
        QTRY_VERIFY(outside->hasFocus());
        QTest::keyClick(outside, Qt::Key_L, Qt::ControlModifier);
        QVERIFY(!container->chip()->editing());

        panel->setFocus();
        QTRY_VERIFY(panel->hasFocus());
        QTest::keyClick(panel, Qt::Key_L, Qt::ControlModifier);
        QVERIFY(container->chip()->editing());
        QCOMPARE(container->chip()->edit()->text(), QStringLiteral("EQNR:OL"));
        // Focus may arrive a little after the editor opens, hence the retrying check. The
        // selection is compared after it, once the editor is ready for typing over the old symbol.
        QTRY_VERIFY(container->chip()->edit()->hasFocus());
        QCOMPARE(container->chip()->edit()->selectedText(), QStringLiteral("EQNR:OL"));
    }

    // The saved image is for a person to look at and is not compared with anything; the test fails
    // only if saving fails or the geometry and pill checks below do not hold.
    void picture_of_the_row()
    {
        auto* panel = new HostPanel(*api_, QStringLiteral("DES"));
        panel->set_context(security("EQNR", "OL", "common_stock", "Equinor ASA"));
        PanelContainer container(panel, visible_tabs(registry_, panel->security()), nullptr,
                                 registry_.get(QStringLiteral("DES")));
        container.resize(720, 160);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        QVERIFY(container.grab().save(test_artifact_path(QStringLiteral("panel_container.png"))));

        // The row sits above the panel and does not take its height.
        QVERIFY(container.tab_bar()->geometry().bottom() < panel->geometry().top());
        // The container is 160 high, so a row that shared the height evenly with the panel would
        // come to about 80 and fail this limit.
        QVERIFY(container.tab_bar()->height() < 60);
        QCOMPARE(container.chip()->pill()->text(), QStringLiteral("EQNR:OL"));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(FunctionTabsTest)
#include "test_function_tabs.moc"
