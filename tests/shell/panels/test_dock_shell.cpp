/*
 * Checks how a shell over a main window turns panels into named docks: where a new dock lands, how
 * its content is wrapped, what replacing and closing leave behind, and how a layout is saved and
 * restored. The tests build a Desk of their own, so docks and the name counter start fresh, while
 * one client and one function registry, set up in initTestCase, serve them all. Panels come from
 * stub panels, either handed over directly or made by the registry rows' factories. Objects that
 * are closed or replaced are destroyed later, so a test has to run flush_deletes() before it
 * checks that something is gone.
 */
#include <QtTest>

#include <QHeaderView>
#include <QMainWindow>
#include <QPainter>
#include <QAbstractTableModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "shell/command/registry.h"
#include "shell/panels/dock_shell.h"
#include "shell/panels/panel.h"
#include "core/settings.h"
#include "support/server_process.h"
#include "core/palette.h"
#include "widgets/docking/dock_area.h"
#include "widgets/docking/dock_area_title_bar.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_tab_bar.h"
#include "widgets/docking/dock_widget.h"
#include "widgets/docking/floating_container.h"
#include "widgets/export.h"
#include "widgets/table_view.h"

namespace {

// A fixed 3 x 2 table (the sweeps handle table models only).
class GridModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // A valid parent is a cell, and cells of a table have no children, hence 0; the rows exist
    // under the invalid root index alone.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Other roles get an invalid QVariant, so the view keeps its own defaults for font, colour
        // and alignment. For display, row 2 gives "ROW 2" in the first column and 102.5 in the
        // second.
        if (role != Qt::DisplayRole) return {};
        return index.column() == 0 ? QVariant(QStringLiteral("ROW %1").arg(index.row()))
                                   : QVariant(100.5 + index.row());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The vertical header gets no text from here; section 0 is "Name" and any other section is
        // "Last", which suffices for two columns.
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
        return section == 0 ? QStringLiteral("Name") : QStringLiteral("Last");
    }
};

// A panel that does nothing but carry a mnemonic, optionally over a filled table.
class StubPanel : public Panel {
public:
    // The panel is the parent of its model and table, so they die with it. Without with_table both
    // pointers stay null, and a test that reads them has to ask for the table here.
    StubPanel(ApiClient& api, const QString& mnemonic, bool exports, bool with_table, QWidget* parent = nullptr)
        : Panel(api, parent), exports_(exports)
    {
        set_mnemonic(mnemonic);
        auto* layout = new QVBoxLayout(this);
        if (with_table) {
            model = new GridModel(this);
            table = new QTableView(this);
            table->setModel(model);
            layout->addWidget(table);
        }
        layout->addStretch(1);
    }
    // This answer decides whether the shell may pick the panel as the one to export while no dock
    // is focused; the focus test relies on HOME answering false.
    bool EXPORTS() const override { return exports_; }

    GridModel* model = nullptr;
    QTableView* table = nullptr;

private:
    bool exports_;
};

// Counts the moves of a widget to another parent once it is watched.
class ParentMoves : public QObject {
public:
    // The counter is a child of the widget it watches and so needs no delete. The filter starts
    // with this constructor, so the parent the widget was built with is not counted, just later
    // moves.
    explicit ParentMoves(QWidget* watched) : QObject(watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Returning false lets the event go on to the widget; the filter observes and swallows
        // nothing.
        if (event->type() == QEvent::ParentChange) ++count;
        return false;
    }
};

// Builds a panel without a parent, which the caller owns until a dock takes it. WEI, DES and GP
// come with a filled table, and HOME is the one mnemonic that does not export. Any other mnemonic
// exports but has no table.
Panel* stub(ApiClient& api, const QString& mnemonic)
{
    const bool board = mnemonic == QLatin1String("WEI") || mnemonic == QLatin1String("DES") ||
                       mnemonic == QLatin1String("GP");
    return new StubPanel(api, mnemonic, mnemonic != QLatin1String("HOME"), board);
}

FunctionSpec row(const QString& mnemonic, const QString& category, bool needs_symbol,
                 std::optional<QSet<QString>> types = std::nullopt)
{
    FunctionSpec spec;
    spec.mnemonic = mnemonic;
    spec.title = mnemonic;
    spec.needs_symbol = needs_symbol;
    spec.category = category;
    spec.supported_types = std::move(types);
    // The mnemonic is captured by value because the factory runs long after row() has returned.
    // The panel is built first and then moved under the parent, which counts as a parent change,
    // so the test that counts moves brings its own builder.
    spec.factory = [mnemonic](ApiClient& api, QWidget* parent) {
        Panel* panel = stub(api, mnemonic);
        panel->setParent(parent);
        return panel;
    };
    return spec;
}

// Builds the summary from JSON, as a stored layout would hold it. The symbol joins ticker and
// exchange with a dot, so "EQNR" and "OL" give "EQNR.OL", the text the dock titles are compared
// with. The strings must be UTF-8, since the JSON library refuses to dump anything else.
SecuritySummary security(const char* ticker, const char* exchange, const char* type,
                         const char* name = "Test")
{
    Json j = Json::object();
    j["id"] = 7;
    j["ticker"] = ticker;
    j["exchange"] = exchange;
    // The std::string makes the plus signs join text; two plain char pointers could not be added.
    j["symbol"] = std::string(ticker) + "." + exchange;
    j["name"] = name;
    j["type"] = type;
    return SecuritySummary(j);
}

// One main window with its shell; the window owns the shell.
struct Desk {
    explicit Desk(const MnemonicRegistry& registry)
    {
        // The window gets a size but is not shown here; the picture test is the one that calls
        // show().
        window.resize(1200, 700);
        shell = new DockShell(&window, registry);
    }
    DockManager* manager() const { return shell->manager(); }
    // The name must belong to an open dock: dock() gives null for a closed one, and the result is
    // used unchecked.
    DockArea* area_of(const QString& name) const { return shell->dock(name)->dockAreaWidget(); }

    QMainWindow window;
    DockShell* shell = nullptr;
};

// Destroys what was handed to deleteLater(). A plain processEvents() at this loop level leaves
// deferred deletes pending, so they are sent explicitly, for all receivers, and the ordinary
// events are handled after them.
void flush_deletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Keeps the order of open_panels(), so a comparison with this list also proves that a dock kept
// its place among the entries.
QStringList names_of(const DockShell& shell)
{
    QStringList out;
    for (const auto& [name, panel] : shell.open_panels()) out.append(name);
    return out;
}

// Counts by the visible text, so an export entry installed twice on one view shows up as 2. The
// text must match to the character, including the single ellipsis character.
int export_actions(const QWidget* view)
{
    int count = 0;
    for (const QAction* action : view->actions()) {
        if (action->text() == QStringLiteral("Export CSV…")) ++count;
    }
    return count;
}

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data is no test of
// its own: it fills the rows for the slot of the same name without the suffix, which then runs
// once per row.
class TestDockShell : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void names_come_from_a_growing_counter();
    void restore_raises_the_counter_data();
    void restore_raises_the_counter();
    void placement_follows_focus_then_dock_order();
    void replace_keeps_name_and_position();
    void signals_are_relayed_with_the_dock_name();
    void wrapping_by_context_data();
    void wrapping_by_context();
    void sweeps_run_once_at_docking();
    void closing_a_dock_drops_its_entry();
    void focused_panel_and_dock_name();
    void plus_button_on_every_area();
    void manifest_round_trip_through_the_store();
    void restore_skips_unusable_elements_data();
    void restore_skips_unusable_elements();
    void restored_context_and_wrapping();
    void unreadable_state_keeps_default_places_data();
    void unreadable_state_keeps_default_places();
    void nothing_restored_leaves_the_state_alone();
    void grab_three_docks_one_floating();

private:
    // Panels register with this client by reference, so it has to outlive them; cleanupTestCase
    // releases it last.
    std::unique_ptr<ApiClient> api_;
    // Filled once in initTestCase and just read afterwards, so the order of the tests does not
    // matter to it.
    MnemonicRegistry registry_;
};

void TestDockShell::initTestCase()
{
    // The dark look, as the terminal starts with an empty store.
    init_theme();
    qApp->setStyleSheet(render_qss());
    // The tests look at which panel ids the client has registered and wait for no answer, so they
    // need no server behind this address.
    api_ = std::make_unique<ApiClient>(QStringLiteral("http://127.0.0.1:9"), QString());
    // The rows differ where the tests need it: DES, GP and FA are bound to a symbol, HOME and WEI
    // are not, and FA takes stocks alone. ZZZ has no row and serves as the unknown function.
    registry_.register_(row(QStringLiteral("HOME"), QStringLiteral("SYSTEM"), false));
    registry_.register_(row(QStringLiteral("DES"), QStringLiteral("COMPANY"), true,
                            type_sets::CHARTABLE));
    registry_.register_(row(QStringLiteral("GP"), QStringLiteral("CHARTING"), true,
                            type_sets::CHARTABLE));
    registry_.register_(row(QStringLiteral("FA"), QStringLiteral("COMPANY"), true, type_sets::STOCKS));
    registry_.register_(row(QStringLiteral("WEI"), QStringLiteral("MARKETS & INDICES"), false));
}

void TestDockShell::cleanupTestCase()
{
    // Panels still waiting for deletion must go before the client they refer to is released.
    flush_deletes();
    api_.reset();
}

// One counter serves all mnemonics: HOME takes 1 and DES 2, the replacement takes none, WEI takes
// 3, and HOME takes 4 although HOME-1 has been closed. Numbering per mnemonic would have given
// WEI-1 instead.
void TestDockShell::names_come_from_a_growing_counter()
{
    Desk desk(registry_);
    QCOMPARE(desk.shell->add_panel(stub(*api_, "HOME")), QStringLiteral("HOME-1"));
    QCOMPARE(desk.shell->add_panel(stub(*api_, "DES")), QStringLiteral("DES-2"));
    QCOMPARE(desk.shell->dock(QStringLiteral("DES-2"))->objectName(), QStringLiteral("DES-2"));

    // A replacement keeps the name and does not use up a number.
    QVERIFY(desk.shell->replace_panel(QStringLiteral("DES-2"), stub(*api_, "GP")));
    QCOMPARE(desk.shell->add_panel(stub(*api_, "WEI")), QStringLiteral("WEI-3"));

    // A closed dock's number is never handed out again.
    desk.shell->dock(QStringLiteral("HOME-1"))->closeDockWidget();
    QCOMPARE(desk.shell->add_panel(stub(*api_, "HOME")), QStringLiteral("HOME-4"));
    // An explicit name is taken as it is and leaves the counter alone.
    QCOMPARE(desk.shell->add_panel(stub(*api_, "WEI"), QStringLiteral("MINE")), QStringLiteral("MINE"));
    // counter() is the last number handed out, not the next one.
    QCOMPARE(desk.shell->counter(), 4);
    flush_deletes();
}

// One dock, HOME-1, is open before the restore, so the counter stands at 1. The next number is one
// more than the larger of the counter and the restored suffixes: DES-7 and GP-3 give 8, WEI-0
// stays below 1 and gives 2. A suffix counts when the whole text after the last dash is a number,
// so "x7" is ignored and "2-5" counts as 5.
void TestDockShell::restore_raises_the_counter_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("next");
    QTest::newRow("largest suffix wins") << QStringList{"DES-7", "GP-3"} << "WEI-8";
    QTest::newRow("no numeric suffix") << QStringList{"FOO"} << "WEI-2";
    QTest::newRow("suffix with a letter") << QStringList{"DES-x7"} << "WEI-2";
    QTest::newRow("after the last dash") << QStringList{"WEI-2-5"} << "WEI-6";
    QTest::newRow("smaller than the counter") << QStringList{"WEI-0"} << "WEI-2";
}

void TestDockShell::restore_raises_the_counter()
{
    QFETCH(QStringList, names);
    QFETCH(QString, next);
    Desk desk(registry_);
    desk.shell->add_panel(stub(*api_, "HOME"));  // HOME-1

    Json manifest = Json::array();
    for (const QString& name : names) {
        // The inner pairs each start with a text, so the JSON library reads the braces as an
        // object. The mnemonic is WEI whatever the name says: "DES-7" comes back as a WEI panel,
        // because the name's prefix is not checked against the function.
        manifest.push_back({{"name", name.toStdString()}, {"mnemonic", "WEI"}, {"security", nullptr},
                            {"args", Json::array()}});
    }
    QCOMPARE(desk.shell->restore_layout(QString::fromStdString(manifest.dump()), QString(), registry_, *api_),
             int(names.size()));
    QCOMPARE(desk.shell->add_panel(stub(*api_, "WEI")), next);
    flush_deletes();
}

void TestDockShell::placement_follows_focus_then_dock_order()
{
    Desk desk(registry_);
    const QString first = desk.shell->add_panel(stub(*api_, "WEI"));
    DockArea* a = desk.area_of(first);
    QVERIFY(a);

    // No focus: the area of the first entry.
    const QString second = desk.shell->add_panel(stub(*api_, "WEI"));
    QCOMPARE(desk.area_of(second), a);
    QCOMPARE(a->dockWidgetsCount(), 2);

    // Split the second dock off into an area of its own.
    DockArea* b = desk.manager()->addDockWidget(RightDockWidgetArea, desk.shell->dock(second), a);
    QVERIFY(b && b != a);

    // The focused dock's area takes the next dock.
    desk.shell->focus_dock(second);
    const QString third = desk.shell->add_panel(stub(*api_, "WEI"));
    QCOMPARE(desk.area_of(third), b);
    desk.shell->focus_dock(first);
    QCOMPARE(desk.area_of(desk.shell->add_panel(stub(*api_, "WEI"))), a);

    // An explicit area wins over the focus.
    QCOMPARE(desk.area_of(desk.shell->add_panel(stub(*api_, "WEI"), QString(), b)), b);

    // A dead area is never a target: the ordinary placement takes over.
    b->closeArea();
    // The closed area is still read here and passed to add_panel below, so both must happen before
    // flush_deletes(); after that the pointer must not be used.
    QVERIFY(b->dockWidgetsCount() == 0);
    const QString after_dead = desk.shell->add_panel(stub(*api_, "WEI"), QString(), b);
    QCOMPARE(desk.area_of(after_dead), a);
    flush_deletes();

    // Close everything: the next dock forms a new centre area.
    QVERIFY(desk.shell->clear() > 0);
    flush_deletes();
    // The list of areas is checked after the deferred deletes have run, so an area still waiting
    // for deletion cannot confuse the count.
    QVERIFY(desk.manager()->dockAreas().isEmpty());
    const QString fresh = desk.shell->add_panel(stub(*api_, "HOME"));
    QCOMPARE(desk.manager()->dockAreas().size(), 1);
    QCOMPARE(desk.area_of(fresh)->dockWidgetsCount(), 1);
    QCOMPARE(desk.shell->focused_dock_name(), fresh);  // the only dock
    flush_deletes();
}

// DES-2 sits between two other docks, so a replacement that closed the dock and opened a new one
// would show up as a changed index or a changed order of names.
void TestDockShell::replace_keeps_name_and_position()
{
    Desk desk(registry_);
    desk.shell->add_panel(stub(*api_, "WEI"));  // WEI-1
    Panel* des = stub(*api_, "DES");
    des->set_context(security("EQNR", "OL", "common_stock"));
    const QString name = desk.shell->add_panel(des);  // DES-2
    desk.shell->add_panel(stub(*api_, "HOME"));  // HOME-3

    DockWidget* dock = desk.shell->dock(name);
    DockArea* area = dock->dockAreaWidget();
    const int index = area->indexOf(dock);
    // The QPointers turn null when their objects are destroyed, which tells a panel that was
    // merely taken out of its dock from one that is really deleted.
    QPointer<QWidget> old_content = dock->widget();
    QPointer<Panel> old_panel = des;
    const QString old_id = des->panel_id();
    QSignalSpy closed(des, &Panel::closed);
    QSignalSpy replaced(desk.shell, &DockShell::replace_requested);

    Panel* gp = stub(*api_, "GP");
    gp->set_context(security("EQNR", "OL", "common_stock"));
    QVERIFY(desk.shell->replace_panel(name, gp));

    QCOMPARE(desk.shell->dock(name), dock);
    QCOMPARE(dock->dockAreaWidget(), area);
    QCOMPARE(area->indexOf(dock), index);
    QCOMPARE(desk.shell->panel(name), gp);
    // The title is rebuilt from the new panel: its mnemonic and then the symbol of its security.
    QCOMPARE(dock->windowTitle(), QStringLiteral("GP EQNR.OL"));
    QCOMPARE(names_of(*desk.shell), (QStringList{"WEI-1", "DES-2", "HOME-3"}));
    // The outgoing panel is closed at once, its container only on the next turn.
    QCOMPARE(closed.count(), 1);
    QVERIFY(!api_->is_registered(old_id));
    QVERIFY(old_content);
    // The dock object stays the same while its content is already the new one; the old content is
    // still alive at this point, as the check before this shows.
    QVERIFY(dock->widget() != old_content);
    // The outgoing panel steers nothing any more.
    emit old_panel->command_requested(QStringLiteral("HELP"));
    QCOMPARE(replaced.count(), 0);
    flush_deletes();
    QVERIFY(!old_content);
    QVERIFY(!old_panel);

    // The manifest follows the dock's current panel under the dock's name.
    const Json manifest = Json::parse(desk.shell->save_layout().first.toStdString());
    QCOMPARE(QString::fromStdString(manifest[1]["name"].get<std::string>()), QStringLiteral("DES-2"));
    QCOMPARE(QString::fromStdString(manifest[1]["mnemonic"].get<std::string>()), QStringLiteral("GP"));

    // An unknown name refuses and leaves the panel to the caller.
    std::unique_ptr<Panel> stray(stub(*api_, "WEI"));
    QVERIFY(!desk.shell->replace_panel(QStringLiteral("NOPE-9"), stray.get()));
    QVERIFY(api_->is_registered(stray->panel_id()));
    QVERIFY(!stray->parent());
}

// Two different panel signals, command_requested and replace_requested, both come out as the
// shell's replace_requested with the dock's name in front. The request for a new dock carries the
// command text first and needs no origin, and a changed title goes straight to the dock's window
// title.
void TestDockShell::signals_are_relayed_with_the_dock_name()
{
    Desk desk(registry_);
    Panel* wei = stub(*api_, "WEI");
    const QString name = desk.shell->add_panel(wei);
    QSignalSpy in_place(desk.shell, &DockShell::replace_requested);
    QSignalSpy new_dock(desk.shell, &DockShell::open_in_new_dock_requested);

    emit wei->command_requested(QStringLiteral("EQNR:OL DES"));
    emit wei->command_requested_new(QStringLiteral("EQNR:OL GP"));
    emit wei->replace_requested(QStringLiteral("HELP"));
    emit wei->title_changed(QStringLiteral("WEI · Europe"));

    QCOMPARE(in_place.count(), 2);
    QCOMPARE(in_place.at(0), (QVariantList{name, QStringLiteral("EQNR:OL DES")}));
    QCOMPARE(in_place.at(1), (QVariantList{name, QStringLiteral("HELP")}));
    QCOMPARE(new_dock.count(), 1);
    QCOMPARE(new_dock.at(0).at(0).toString(), QStringLiteral("EQNR:OL GP"));
    QCOMPARE(desk.shell->dock(name)->windowTitle(), QStringLiteral("WEI · Europe"));

    // The replacement is wired under the same name.
    Panel* home = stub(*api_, "HOME");
    QVERIFY(desk.shell->replace_panel(name, home));
    emit home->replace_requested(QStringLiteral("GP"));
    // Two requests came from the first panel, so the count reaches 3 through the replacement
    // alone.
    QCOMPARE(in_place.count(), 3);
    QCOMPARE(in_place.at(2), (QVariantList{name, QStringLiteral("GP")}));
    flush_deletes();
}

void TestDockShell::wrapping_by_context_data()
{
    QTest::addColumn<QString>("mnemonic");
    QTest::addColumn<QString>("type");  // empty: no security
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("road");  // "add": built, then docked; "build": born in its dock; "rebuild": in place
    // The content follows from two questions. With a security the panel gets a PanelContainer,
    // even on a board or for a bond. Without one, a registered function that needs a symbol gets
    // the prompt, and anything else goes into the dock bare.
    const struct {
        const char* name;
        const char* mnemonic;
        const char* type;
        const char* content;
    } cases[] = {
        {"board without security: bare", "WEI", "", "StubPanel"},
        {"unregistered function: bare", "ZZZ", "", "StubPanel"},
        {"symbol-bound without security: prompt", "DES", "", "SymbolPromptContainer"},
        {"entity: container", "DES", "common_stock", "PanelContainer"},
        {"type without tabs: container", "GP", "bond", "PanelContainer"},
        {"board given a security: container", "WEI", "index", "PanelContainer"},
    };
    // Three roads times six cases make 18 rows, with names such as "build, entity: container", so
    // the wrapping rule is held to the same result however the panel reaches its dock.
    for (const char* road : {"add", "build", "rebuild"})
        for (const auto& c : cases)
            QTest::addRow("%s, %s", road, c.name) << c.mnemonic << c.type << c.content << road;
}

void TestDockShell::wrapping_by_context()
{
    QFETCH(QString, mnemonic);
    QFETCH(QString, type);
    QFETCH(QString, content);
    QFETCH(QString, road);
    Desk desk(registry_);
    std::optional<SecuritySummary> context;
    // The temporary byte array lives until the end of this statement, and security() has copied
    // the text into its JSON by then.
    if (!type.isEmpty()) context = security("EQNR", "OL", type.toUtf8().constData());

    Panel* panel = nullptr;
    QString name;
    ParentMoves* moves = nullptr;
    if (road == QLatin1String("add")) {
        panel = new StubPanel(*api_, mnemonic, true, false);
        if (context) panel->set_context(context);
        name = desk.shell->add_panel(panel);
    } else {
        // A panel built where the shell asks is never moved again: moving a styled tree
        // styles every widget of it once more.
        FunctionSpec spec = row(mnemonic, QStringLiteral("MARKETS & INDICES"), false);
        // The row made above, which needs no symbol, remains just for a mnemonic the registry does
        // not know, such as ZZZ.
        if (const FunctionSpec* known = registry_.get(mnemonic)) spec = *known;
        // The shell calls this with the widget the panel is to live in. It captures by reference,
        // so panel and moves are set as a side effect of build_panel() or rebuild_panel(). The
        // move counter is attached straight after construction, before the shell can touch the
        // panel.
        const auto make = [&](QWidget* parent) -> Panel* {
            panel = new StubPanel(*api_, mnemonic, true, false, parent);
            moves = new ParentMoves(panel);
            if (context) panel->set_context(context);
            return panel;
        };
        if (road == QLatin1String("build")) {
            name = desk.shell->build_panel(spec, context, make);
        } else {
            // Rebuilding needs an open dock, so a HOME panel fills one first. The dock keeps the
            // name HOME-1 afterwards, whatever function is built into it.
            name = desk.shell->add_panel(stub(*api_, "HOME"));
            Panel* rebuilt = desk.shell->rebuild_panel(name, spec, context, make);
            QCOMPARE(rebuilt, panel);
            QCOMPARE(desk.shell->panel(name), panel);
        }
    }
    QVERIFY(!name.isEmpty());
    QWidget* widget = desk.shell->dock(name)->widget();
    QVERIFY(widget);
    // moves is null on the "add" road, where a finished panel has to be moved into its dock and a
    // parent change is expected.
    if (moves) QCOMPARE(moves->count, 0);
    if (content == QLatin1String("StubPanel")) {
        // A bare panel is the dock's widget itself. There is no wrapper whose signals could be
        // tested, so the row ends here.
        QCOMPARE(widget, panel);
        flush_deletes();
        return;
    }
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), content);
    QCOMPARE(panel->parentWidget(), widget);

    // The container's requests come out under the dock's name.
    QSignalSpy in_place(desk.shell, &DockShell::replace_requested);
    // The signal is fired by name through the meta-object, which works for both wrapper classes
    // without a cast. invokeMethod returns false if the class has no such signal taking one
    // QString, so the check also fails on a rename.
    QVERIFY(QMetaObject::invokeMethod(widget, "replace_requested", Q_ARG(QString, QStringLiteral("AAPL:US DES"))));
    QCOMPARE(in_place.count(), 1);
    QCOMPARE(in_place.at(0), (QVariantList{name, QStringLiteral("AAPL:US DES")}));
    if (content == QLatin1String("PanelContainer")) {
        // These two signals are tried on the PanelContainer alone; for the prompt the test stops
        // at replace_requested.
        QSignalSpy retarget(desk.shell, &DockShell::retarget_requested);
        QSignalSpy new_dock(desk.shell, &DockShell::open_in_new_dock_requested);
        QVERIFY(QMetaObject::invokeMethod(widget, "retarget_requested", Q_ARG(QString, QStringLiteral("GP"))));
        QVERIFY(QMetaObject::invokeMethod(widget, "open_in_new_dock_requested", Q_ARG(QString, QStringLiteral("EQNR:OL FA"))));
        QCOMPARE(retarget.count(), 1);
        QCOMPARE(retarget.at(0), (QVariantList{name, QStringLiteral("GP")}));
        QCOMPARE(new_dock.count(), 1);
        QCOMPARE(new_dock.at(0).at(0).toString(), QStringLiteral("EQNR:OL FA"));
    }
    flush_deletes();
}

void TestDockShell::sweeps_run_once_at_docking()
{
    Desk desk(registry_);
    auto* panel = new StubPanel(*api_, QStringLiteral("WEI"), true, true);
    // A second table that already has the standard view's export entry and hug.
    QTableView* standard = make_table_view(panel->model, {.export_panel = panel});
    // The second table has to be under the panel before docking, because the shell looks at the
    // tables present at that moment.
    standard->setParent(panel);
    panel->layout()->addWidget(standard);

    const QString name = desk.shell->add_panel(panel);
    for (QTableView* view : {panel->table, standard}) {
        QVERIFY(view->property(EXPORT_INSTALLED_PROPERTY).toBool());
        QVERIFY(view->property(HUG_INSTALLED).toBool());
        QVERIFY(view->property(MIDDLE_INSTALLED).toBool());
        QCOMPARE(view->verticalHeader()->defaultSectionSize(), ROW_HEIGHT);
        // The standard view brought its own export entry, so a sweep that ignored the installed
        // mark would leave 2 here. The plain table started with none and gets its one from the
        // sweep.
        QCOMPARE(export_actions(view), 1);
    }

    // Replacing another panel into the dock sweeps only the newcomer; a table built after
    // docking gets nothing from the shell.
    auto* later = new QTableView(panel);
    // The panel is already docked, so this table comes too late; that nothing is installed on it
    // shows that the shell does not watch for new children.
    later->setModel(panel->model);
    QCOMPARE(export_actions(later), 0);
    QVERIFY(!later->property(EXPORT_INSTALLED_PROPERTY).toBool());
    QVERIFY(!later->property(HUG_INSTALLED).toBool());

    auto* next = new StubPanel(*api_, QStringLiteral("WEI"), true, true);
    QVERIFY(desk.shell->replace_panel(name, next));
    QCOMPARE(export_actions(next->table), 1);
    QVERIFY(next->table->property(MIDDLE_INSTALLED).toBool());
    flush_deletes();
}

void TestDockShell::closing_a_dock_drops_its_entry()
{
    Desk desk(registry_);
    Panel* wei = stub(*api_, "WEI");
    const QString name = desk.shell->add_panel(wei);
    desk.shell->add_panel(stub(*api_, "HOME"));
    QPointer<Panel> guard = wei;
    // The id is copied now, because the panel itself will be gone by the end of the test.
    const QString id = wei->panel_id();
    QSignalSpy closed(desk.shell, &DockShell::dock_closed);

    // As the tab's close button does it.
    desk.shell->dock(name)->closeDockWidget();
    // The signal, the unregistering and the loss of the entry are checked before any events run,
    // so they must happen inside the close call; the panel object itself goes with the deferred
    // deletes below.
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.at(0).at(0).toString(), name);
    QVERIFY(!api_->is_registered(id));
    QVERIFY(!desk.shell->panel(name));
    QVERIFY(!desk.shell->dock(name));
    QVERIFY(!desk.manager()->findDockWidget(name));
    // A closed name is refused like an unknown one, here even with no panel to offer.
    QVERIFY(!desk.shell->replace_panel(name, nullptr));
    flush_deletes();
    QVERIFY(!guard);

    // clear closes the rest, one dock_closed each.
    desk.shell->add_panel(stub(*api_, "WEI"));
    QCOMPARE(desk.shell->clear(), 2);
    // One signal came from the dock closed by hand and two from clear().
    QCOMPARE(closed.count(), 3);
    QVERIFY(desk.shell->open_panels().isEmpty());
    QCOMPARE(desk.shell->clear(), 0);
    flush_deletes();
}

// The dock name is that of the focused dock, else of the sole dock, else empty. The panel is the
// focused dock's, else the sole exporting one, else null. HOME alone thus gives a name but no
// panel; adding one WEI gives a panel but no name; a second WEI gives neither. A focused HOME is
// returned although it does not export.
void TestDockShell::focused_panel_and_dock_name()
{
    Desk desk(registry_);
    Panel* home = stub(*api_, "HOME");
    const QString home_name = desk.shell->add_panel(home);
    QCOMPARE(desk.shell->focused_dock_name(), home_name);  // the only dock
    QVERIFY(!desk.shell->focused_panel());                 // HOME exports nothing

    Panel* board = stub(*api_, "WEI");
    const QString board_name = desk.shell->add_panel(board);
    QCOMPARE(desk.shell->focused_dock_name(), QString());
    QCOMPARE(desk.shell->focused_panel(), board);

    Panel* second = stub(*api_, "WEI");
    desk.shell->add_panel(second);
    QVERIFY(!desk.shell->focused_panel());

    QSignalSpy focus(desk.shell, &DockShell::focus_changed);
    // An unknown name changes nothing and announces nothing.
    desk.shell->focus_dock(QStringLiteral("NOPE-1"));
    QCOMPARE(focus.count(), 0);
    desk.shell->focus_dock(home_name);
    QCOMPARE(focus.count(), 1);
    QCOMPARE(desk.shell->focused_dock_name(), home_name);
    QCOMPARE(desk.shell->focused_panel(), home);

    // A focused dock that closes stops counting at once.
    desk.shell->dock(home_name)->closeDockWidget();
    QCOMPARE(desk.shell->focused_dock_name(), QString());
    QVERIFY(!desk.shell->focused_panel());
    flush_deletes();
}

void TestDockShell::plus_button_on_every_area()
{
    Desk desk(registry_);
    const QString first = desk.shell->add_panel(stub(*api_, "HOME"));
    const QString second = desk.shell->add_panel(stub(*api_, "WEI"));
    DockArea* a = desk.area_of(first);
    // The areas come about in three ways: the first dock, a split to the right, and a floating
    // window. Each has to end up with the button.
    DockArea* b = desk.manager()->addDockWidget(RightDockWidgetArea, desk.shell->dock(second), a);
    desk.manager()->addDockWidgetFloating(desk.shell->dock(desk.shell->add_panel(stub(*api_, "WEI"))));

    const QList<DockArea*> areas = desk.manager()->dockAreas();
    QCOMPARE(areas.size(), 3);
    for (DockArea* area : areas) {
        const auto buttons = area->titleBar()->findChildren<QToolButton*>(QStringLiteral("newTabButton"));
        // Exactly one button, so a second pass over an area that already has it would fail here.
        QCOMPARE(buttons.size(), 1);
        QToolButton* plus = buttons.first();
        QCOMPARE(plus->text(), QStringLiteral("+"));
        QCOMPARE(plus->toolTip(), QStringLiteral("New tab — opens the main menu here"));
        DockAreaTitleBar* bar = area->titleBar();
        // The button stands directly after the tab bar in the title bar's layout, next to the last
        // tab.
        QCOMPARE(bar->indexOf(plus), bar->indexOf(bar->tabBar()) + 1);
    }

    QSignalSpy plus(desk.shell, &DockShell::new_tab_requested);
    b->titleBar()->findChild<QToolButton*>(QStringLiteral("newTabButton"))->click();
    QCOMPARE(plus.count(), 1);
    // The signal carries the area whose button was clicked. Handing that pointer to add_panel as
    // the explicit target puts the new dock there, with the focus playing no part.
    auto* clicked = plus.at(0).at(0).value<DockArea*>();
    QCOMPARE(clicked, b);
    QCOMPARE(desk.area_of(desk.shell->add_panel(stub(*api_, "HOME"), QString(), clicked)), b);
    flush_deletes();
}

void TestDockShell::manifest_round_trip_through_the_store()
{
    QTemporaryDir dir;
    AccountSettings store(dir.filePath(QStringLiteral("store.ini")));
    {
        // The first desk lives in its own scope and is gone before the second is built, so what
        // the second one shows can have come from the store alone.
        Desk desk(registry_);
        desk.shell->add_panel(stub(*api_, "HOME"));  // HOME-1
        Panel* des = stub(*api_, "DES");
        des->set_context(security("ORSTED", "CO", "common_stock", "Ørsted A/S"));
        desk.shell->add_panel(des);  // DES-2
        Panel* gp = stub(*api_, "GP");
        gp->set_context(security("GSPC", "INDX", "index"), {QStringLiteral("1Y")});
        const QString gp_name = desk.shell->add_panel(gp);  // GP-3
        // Floating GP-3 is a place that default docking would not give, so finding it afloat again
        // proves that the dock state was applied and not just the manifest.
        desk.manager()->addDockWidgetFloating(desk.shell->dock(gp_name), QRect(300, 200, 500, 320));
        QVERIFY(desk.shell->dock(gp_name)->isFloating());
        desk.shell->store_layout(store);
        flush_deletes();
    }
    store.sync();

    const QVariant manifest = store.value(LAYOUT_MANIFEST_KEY);
    const QVariant state = store.value(LAYOUT_DOCK_STATE_KEY);
    QCOMPARE(manifest.typeId(), int(QMetaType::QString));
    QCOMPARE(state.typeId(), int(QMetaType::QString));
    const QString text = manifest.toString();
    // The manifest must be plain ASCII: a letter such as Ø is written as a JSON escape, which the
    // next check looks for, and turns back into the letter when it is parsed.
    for (const QChar c : text) QVERIFY(c.unicode() < 0x80);
    QVERIFY(text.contains(QStringLiteral("\\u00d8rsted")));
    // With the abort option, decoding stops at the first bad character and the result converts to
    // false; without it, stray characters would be skipped and the check would pass on damaged
    // text.
    QVERIFY(QByteArray::fromBase64Encoding(state.toString().toLatin1(),
                                           QByteArray::AbortOnBase64DecodingErrors));

    Desk desk(registry_);
    QCOMPARE(desk.shell->restore_stored_layout(store, registry_, *api_), 3);
    QCOMPARE(names_of(*desk.shell), (QStringList{"HOME-1", "DES-2", "GP-3"}));
    Panel* des = desk.shell->panel(QStringLiteral("DES-2"));
    QCOMPARE(des->MNEMONIC(), QStringLiteral("DES"));
    QVERIFY(des->security());
    QCOMPARE(des->security()->name(), QStringLiteral("Ørsted A/S"));
    // The whole JSON is compared, so fields without an accessor check here, such as the id, must
    // survive the trip too.
    QCOMPARE(des->security()->json(), security("ORSTED", "CO", "common_stock", "Ørsted A/S").json());
    Panel* gp = desk.shell->panel(QStringLiteral("GP-3"));
    QCOMPARE(gp->args(), QStringList{QStringLiteral("1Y")});
    QCOMPARE(gp->security()->type(), QStringLiteral("index"));
    QVERIFY(!desk.shell->panel(QStringLiteral("HOME-1"))->security());
    // The layer's state put the docks back: GP-3 floats, the other two share the main area.
    QVERIFY(desk.shell->dock(QStringLiteral("GP-3"))->isFloating());
    QVERIFY(!desk.shell->dock(QStringLiteral("HOME-1"))->isFloating());
    QCOMPARE(desk.area_of(QStringLiteral("HOME-1")), desk.area_of(QStringLiteral("DES-2")));
    // The largest restored suffix is 3, so the new desk's counter goes on with 4.
    QCOMPARE(desk.shell->add_panel(stub(*api_, "WEI")), QStringLiteral("WEI-4"));
    flush_deletes();
}

void TestDockShell::restore_skips_unusable_elements_data()
{
    QTest::addColumn<QString>("manifest");
    QTest::addColumn<QStringList>("restored");
    // This sound element stands behind the bad ones in several rows, showing that skipping an
    // element does not stop those after it.
    const QString wei2 = R"({"name":"WEI-2","mnemonic":"WEI","security":null,"args":[]})";
    QTest::newRow("unknown function")
        << (R"([{"name":"ZZZ-1","mnemonic":"ZZZ","security":null,"args":[]},)" + wei2 + "]")
        << QStringList{"WEI-2"};
    QTest::newRow("function refuses the type")
        << R"([{"name":"FA-4","mnemonic":"FA","security":{"ticker":"GSPC","type":"index"},"args":[]}])"
        << QStringList{};
    QTest::newRow("function accepts the type")
        << R"([{"name":"FA-4","mnemonic":"FA","security":{"ticker":"EQNR","type":"common_stock"},"args":[]}])"
        << QStringList{"FA-4"};
    // The type gate can refuse just a type that is stated; a security without one is let through,
    // unlike the index two rows earlier.
    QTest::newRow("security without type passes")
        << R"([{"name":"FA-4","mnemonic":"FA","security":{"ticker":"EQNR"},"args":[]}])"
        << QStringList{"FA-4"};
    // The first of two equal names wins, and the second is dropped rather than renamed.
    QTest::newRow("two of the same name") << ("[" + wei2 + "," + wei2 + "]") << QStringList{"WEI-2"};
    QTest::newRow("name already on screen")
        << (R"([{"name":"HOME-1","mnemonic":"WEI","security":null,"args":[]},)" + wei2 + "]")
        << QStringList{"WEI-2"};
    QTest::newRow("elements that are not objects") << ("[1, \"WEI\", null, [], " + wei2 + "]")
                                                   << QStringList{"WEI-2"};
    QTest::newRow("name not text") << R"([{"name":5,"mnemonic":"WEI"}])" << QStringList{};
    QTest::newRow("mnemonic missing") << R"([{"name":"WEI-3"}])" << QStringList{};
    QTest::newRow("mnemonic not text") << R"([{"name":"WEI-3","mnemonic":7}])" << QStringList{};
    // The function is looked up without regard to case, while the dock name is kept as written.
    QTest::newRow("mnemonic in lower case") << R"([{"name":"WEI-3","mnemonic":"wei"}])"
                                            << QStringList{"WEI-3"};
    QTest::newRow("object, not a list") << R"({"name":"WEI-3","mnemonic":"WEI"})" << QStringList{};
    QTest::newRow("empty list") << "[]" << QStringList{};
    QTest::newRow("not JSON") << "[{\"name\":" << QStringList{};
    QTest::newRow("empty text") << "" << QStringList{};
}

void TestDockShell::restore_skips_unusable_elements()
{
    QFETCH(QString, manifest);
    QFETCH(QStringList, restored);
    Desk desk(registry_);
    Panel* home = stub(*api_, "HOME");
    desk.shell->add_panel(home);  // HOME-1
    // Taken with HOME alone on screen; if nothing is restored, the state afterwards must match it
    // byte for byte.
    const QByteArray before = desk.manager()->saveState();

    QCOMPARE(desk.shell->restore_layout(manifest, QString(), registry_, *api_), int(restored.size()));
    QCOMPARE(names_of(*desk.shell), QStringList{"HOME-1"} + restored);
    // The same panel object must still be there, so an element that reuses the name HOME-1 has not
    // replaced it.
    QCOMPARE(desk.shell->panel(QStringLiteral("HOME-1")), home);
    if (restored.isEmpty()) QCOMPARE(desk.manager()->saveState(), before);
    flush_deletes();
}

void TestDockShell::restored_context_and_wrapping()
{
    Desk desk(registry_);
    // The elements mix forms on purpose: a null security, a complete one with a lower-case
    // mnemonic, and one given as bare text. Odd security or args values are read as none or as
    // text, and the element is still restored, hence the count of 3.
    const QString manifest = R"([
        {"name":"DES-1","mnemonic":"DES","security":null,"args":["X"]},
        {"name":"DES-2","mnemonic":"des","security":{"ticker":"EQNR","exchange":"OL","symbol":"EQNR.OL","type":"common_stock"},"args":"1Y"},
        {"name":"GP-3","mnemonic":"GP","security":"EQNR","args":["5Y", 3, true]}
    ])";
    QCOMPARE(desk.shell->restore_layout(manifest, QString(), registry_, *api_), 3);

    // Null security on a symbol-bound function: the prompt. A security: the container.
    QCOMPARE(QString::fromLatin1(desk.shell->dock("DES-1")->widget()->metaObject()->className()),
             QStringLiteral("SymbolPromptContainer"));
    QCOMPARE(desk.shell->panel("DES-1")->args(), QStringList{"X"});
    QCOMPARE(QString::fromLatin1(desk.shell->dock("DES-2")->widget()->metaObject()->className()),
             QStringLiteral("PanelContainer"));
    QCOMPARE(desk.shell->dock("DES-2")->windowTitle(), QStringLiteral("DES EQNR.OL"));
    QVERIFY(desk.shell->panel("DES-2")->args().isEmpty());  // args that are not a list
    // A security that is not an object counts as none; non-text arguments become text.
    QVERIFY(!desk.shell->panel("GP-3")->security());
    QCOMPARE(desk.shell->panel("GP-3")->args(), (QStringList{"5Y", "3", "true"}));
    // Restores focus nothing.
    QVERIFY(!desk.manager()->focusedDockWidget());
    flush_deletes();
}

void TestDockShell::unreadable_state_keeps_default_places_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("not Base64") << "%%% not base64 %%%";
    // This row decodes without error, so it is the layout reader and not the Base64 step that has
    // to turn it down.
    QTest::newRow("Base64 of foreign bytes") << QString::fromLatin1(QByteArray("not a layout at all").toBase64());
    QTest::newRow("non-ASCII text") << "ÆØÅ";
    QTest::newRow("empty") << "";
}

void TestDockShell::unreadable_state_keeps_default_places()
{
    QFETCH(QString, state);
    Desk desk(registry_);
    const QString home = desk.shell->add_panel(stub(*api_, "HOME"));
    const QString wei = desk.shell->add_panel(stub(*api_, "WEI"));
    DockArea* a = desk.area_of(home);
    // The two docks are split first, so a state that was half applied would show as a changed
    // number of areas or a dock in the wrong one.
    DockArea* b = desk.manager()->addDockWidget(RightDockWidgetArea, desk.shell->dock(wei), a);

    // The element has neither security nor args, and it still counts as restored; the name GP-9
    // does not have to match its function WEI.
    QCOMPARE(desk.shell->restore_layout(R"([{"name":"GP-9","mnemonic":"WEI"}])", state, registry_, *api_), 1);
    QCOMPARE(desk.manager()->dockAreas().size(), 2);
    QCOMPARE(desk.area_of(home), a);
    QCOMPARE(desk.area_of(wei), b);
    QCOMPARE(desk.area_of(QStringLiteral("GP-9")), a);  // the default place: the first entry's area
    flush_deletes();
}

void TestDockShell::nothing_restored_leaves_the_state_alone()
{
    // A valid state in which both docks share one area ...
    Desk desk(registry_);
    const QString home = desk.shell->add_panel(stub(*api_, "HOME"));
    const QString wei = desk.shell->add_panel(stub(*api_, "WEI"));
    // The second part of the pair is the dock state, taken while both docks are tabs of one area.
    const QString shared = desk.shell->save_layout().second;
    // ... is not applied when no panel is restored.
    desk.manager()->addDockWidget(RightDockWidgetArea, desk.shell->dock(wei), desk.area_of(home));
    QCOMPARE(desk.shell->restore_layout(R"([{"name":"ZZZ-9","mnemonic":"ZZZ"}])", shared, registry_, *api_), 0);
    // Two areas mean that the split made after saving still stands; applying the saved state would
    // have merged them into one.
    QCOMPARE(desk.manager()->dockAreas().size(), 2);
    // With one panel restored the same state is applied.
    QCOMPARE(desk.shell->restore_layout(R"([{"name":"WEI-9","mnemonic":"WEI"}])", shared, registry_, *api_), 1);
    // The saved state knows nothing of WEI-9, yet it is applied and brings the two older docks
    // back together.
    QCOMPARE(desk.area_of(home), desk.area_of(wei));
    flush_deletes();
}

void TestDockShell::grab_three_docks_one_floating()
{
    Desk desk(registry_);
    desk.window.resize(1000, 560);
    Panel* home = stub(*api_, "HOME");
    const QString home_name = desk.shell->add_panel(home);
    Panel* des = stub(*api_, "DES");
    des->set_context(security("EQNR", "OL", "common_stock", "Equinor ASA"));
    const QString des_name = desk.shell->add_panel(des);
    desk.manager()->addDockWidget(RightDockWidgetArea, desk.shell->dock(des_name), desk.area_of(home_name));
    const QString wei_name = desk.shell->add_panel(stub(*api_, "WEI"));
    desk.manager()->addDockWidgetFloating(desk.shell->dock(wei_name), QRect(80, 80, 460, 260));

    desk.window.show();
    // The window has to be on screen before it is grabbed, so that layout and styling are done;
    // the floating window is waited for separately below.
    QVERIFY(QTest::qWaitForWindowExposed(&desk.window));
    QCoreApplication::processEvents();
    QCOMPARE(desk.manager()->floatingContainers().size(), 1);
    FloatingContainer* floating = desk.manager()->floatingContainers().first();
    QTRY_VERIFY(floating->isVisible());
    // Showing the windows may move the keyboard focus; the picture shows DES focused.
    desk.shell->focus_dock(des_name);
    QCoreApplication::processEvents();
    QCOMPARE(desk.shell->focused_dock_name(), des_name);

    const QPixmap main = desk.window.grab();
    const QPixmap side = floating->grab();
    // The sheet is as wide as both pictures plus a gap of 24 and as high as the taller one: widths
    // of 1000 and 460 give 1484. The space under the shorter picture keeps the grey fill.
    QPixmap sheet(main.width() + side.width() + 24, qMax(main.height(), side.height()));
    sheet.fill(Qt::darkGray);
    {
        // The inner scope ends the painter before the sheet is saved.
        QPainter painter(&sheet);
        painter.drawPixmap(0, 0, main);
        painter.drawPixmap(main.width() + 24, 0, side);
    }
    // The picture is for looking at; the test compares no pixels and fails here just when the file
    // cannot be written.
    QVERIFY(sheet.save(test_artifact_path(QStringLiteral("dock_shell.png"))));
    desk.window.close();
    flush_deletes();
}

// Supplies main() with an application object for the widgets. The include after it brings in the
// generated meta-object code, which a Q_OBJECT class declared in a source file needs in order to
// link.
QTEST_MAIN(TestDockShell)
#include "test_dock_shell.moc"
