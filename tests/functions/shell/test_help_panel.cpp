/*
 * Drives the help panel through its widgets and its table model and compares what they show with
 * the function table, the page texts and the server metadata. Most tests build a panel on the
 * stack from the client and registry that init() renews, call set_context() to fill the table and
 * choose a page, then read the model, the selection or a text page. reload() repeats that routing
 * with the arguments given last. Market data takes another path: set_meta() on the client raises a
 * signal and the page renders itself again. Language and theme are application-wide state, so one
 * test restores the language and the themed one runs last.
 */
#include <QtTest>

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTableView>
#include <QTextBrowser>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "shell/command/registry.h"
#include "shell/command/function_rows.h"
#include "functions/shell/register_shell.h"
#include "functions/shell/help_panel.h"
#include "core/settings.h"
#include "support/event_loop.h"
#include "support/server_process.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "core/translation.h"

using namespace functions::shell;

namespace {

// Every row of the function table, factories or not.
std::unique_ptr<MnemonicRegistry> full_registry()
{
    auto registry = std::make_unique<MnemonicRegistry>();
    for (const FunctionRow& row : function_rows()) registry->register_(to_spec(row));
    return registry;
}

// With the defaults, usage and description stay empty, which is the input that makes the panel
// derive its own texts. The default title is the text the title fallback is checked against.
FunctionSpec spec_of(const QString& mnemonic, const QString& category, bool needs_symbol = false,
                     const QString& usage = {}, const QString& description = {},
                     const QString& title = QStringLiteral("A title"))
{
    FunctionSpec spec;
    spec.mnemonic = mnemonic;
    spec.title = title;
    spec.category = category;
    spec.needs_symbol = needs_symbol;
    spec.usage = usage;
    spec.description = description;
    return spec;
}

// A section row carries its heading in the mnemonic field, as shown on screen, so under another
// language this returns translated headings.
QStringList section_titles(const FunctionModel& model)
{
    QStringList titles;
    for (const HelpRow& row : model.rows())
        if (row.section) titles.append(row.mnemonic);
    return titles;
}

// Reads the display text. An invalid value also turns into an empty string, so an empty result
// does not tell a blank cell from one without data.
QString cell(const QAbstractItemModel& model, int row, int column)
{
    return model.data(model.index(row, column)).toString();
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, with init() and cleanup() around
// each test and around each row of a data table. A slot ending in _data supplies the rows for the
// slot of the same name without the ending. Moving a declaration therefore changes the run order,
// which matters for the last test.
class TestHelpPanel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void function_table_lists_every_category_in_order();
    void usage_and_text_fall_back_data();
    void usage_and_text_fall_back();
    void late_registration_shows_on_next_refresh();
    void routing_data();
    void routing();
    void refresh_routes_again_over_a_list_choice();
    void selected_row_is_scrolled_into_view();
    void section_rows_cannot_be_selected();
    void fixed_pages_hold_their_texts();
    void curve_sentence_data();
    void curve_sentence();
    void markets_page_escapes_and_follows_meta_changed();
    void markets_page_from_live_server();
    void norwegian_translates_the_table_only();
    void export_is_the_table_as_shown();
    void registry_factory_builds_help();
    void grab_at_1100_px();

private:
    // Panels are built with references to these two objects, so both have to outlive any panel a
    // test makes.
    std::unique_ptr<ApiClient> api_;
    std::unique_ptr<MnemonicRegistry> registry_;
};

void TestHelpPanel::init()
{
    // Tests on this client hand over metadata with set_meta(), so no server has to answer.
    api_ = std::make_unique<ApiClient>(QStringLiteral("http://127.0.0.1:9"), QString());
    registry_ = full_registry();
}

// A failed check returns from the test function, which destroys its local panel first. Only then
// does this run and release the objects the panel was using.
void TestHelpPanel::cleanup()
{
    registry_.reset();
    api_.reset();
}

void TestHelpPanel::function_table_lists_every_category_in_order()
{
    HelpPanel panel(*api_, *registry_);
    QCOMPARE(panel.function_model()->rowCount(), 0);  // empty until the first refresh
    // An empty context with no arguments is enough to trigger the first refresh, which fills the
    // model from the registry.
    panel.set_context(std::nullopt);
    const FunctionModel& model = *panel.function_model();

    // CATEGORIES fixes the order of the sections. The shell commands are not a registry category,
    // so their heading is added by hand at the end.
    QStringList expected = CATEGORIES;
    expected.append(QStringLiteral("SHELL COMMANDS"));
    QCOMPARE(section_titles(model), expected);
    // 138 functions, 3 shell commands and 14 headings (13 categories plus the shell section) make
    // 155 rows. A new function changes this sum, the count of 141 below and the line count in the
    // export test.
    QCOMPARE(model.rowCount(), 138 + 3 + 14);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Function"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("What it does"));
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());

    // Each function sits under its own category, in mnemonic order within it.
    QString category;
    // Cleared at each heading, because order holds only within a section. An empty string sorts
    // before any mnemonic, so the first row of a section passes the comparison.
    QString previous;
    int functions = 0;
    for (int r = 0; r < model.rowCount(); ++r) {
        const HelpRow& row = model.rows()[r];
        if (row.section) {
            category = row.mnemonic;
            previous.clear();
            QVERIFY(cell(model, r, 1).isEmpty() && cell(model, r, 2).isEmpty());
            // A heading is amber in its last column too, while a function row is amber in the
            // mnemonic column and leaves the usage column to the view's default colour.
            QCOMPARE(model.data(model.index(r, 2), Qt::ForegroundRole).value<QColor>(), QColor(AMBER));
            continue;
        }
        ++functions;
        // Shell commands are skipped here: they come from SHELL_COMMAND_SPECS, so the registry
        // lookup does not apply to them, and they keep the order of that list.
        if (category != QLatin1String("SHELL COMMANDS")) {
            QCOMPARE(registry_->get(row.mnemonic)->category, category);
            // The strict comparison also catches a mnemonic listed twice in one section. The
            // message names the row that broke the order.
            QVERIFY2(previous < row.mnemonic, qPrintable(row.mnemonic));
        }
        previous = row.mnemonic;
        QCOMPARE(model.data(model.index(r, 0), Qt::ForegroundRole).value<QColor>(), QColor(AMBER));
        QVERIFY(!model.data(model.index(r, 1), Qt::ForegroundRole).isValid());
    }
    QCOMPARE(functions, 141);

    // A function's own usage and description.
    const int gp = model.row_of(QStringLiteral("GP")).value();
    QCOMPARE(cell(model, gp, 1), QStringLiteral("SYMBOL GP"));
    QCOMPARE(cell(model, gp, 2), function_row(QStringLiteral("GP"))->description);
    const int corr = model.row_of(QStringLiteral("CORR")).value();
    // A usage given in the function table is shown word for word; the derived form "SYMBOL GP" is
    // for functions that need a symbol and have no usage.
    QCOMPARE(cell(model, corr, 1), QStringLiteral("CORR  |  SYMBOL CORR SYMBOL2 [SYMBOL3 …]"));

    // The shell commands close the table, with their usage and description.
    const int last = model.rowCount() - 1;
    QCOMPARE(section_titles(model).last(), QStringLiteral("SHELL COMMANDS"));
    for (int i = 0; i < SHELL_COMMAND_SPECS.size(); ++i) {
        // With 155 rows, last is 154 and the three commands sit at 152, 153 and 154. The offset of
        // 2 holds for exactly three commands and has to change with their number.
        const int r = last - 2 + i;
        QCOMPARE(cell(model, r, 0), SHELL_COMMAND_SPECS[i].mnemonic);
        QCOMPARE(cell(model, r, 1), SHELL_COMMAND_SPECS[i].usage);
        QCOMPARE(cell(model, r, 2), SHELL_COMMAND_SPECS[i].description);
    }
    QCOMPARE(cell(model, last, 0), QStringLiteral("CSV"));
}

void TestHelpPanel::usage_and_text_fall_back_data()
{
    // The first three columns go into the function's spec and the last two are what the table
    // should show for it.
    QTest::addColumn<bool>("needs_symbol");
    QTest::addColumn<QString>("usage");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("shown_usage");
    QTest::addColumn<QString>("shown_text");

    // Without a usage the table builds one: "SYMBOL ZQX" when a symbol is needed and plain "ZQX"
    // when it is not, as in the next row.
    QTest::newRow("symbol, no usage") << true << QString() << QStringLiteral("Does a thing.")
                                      << QStringLiteral("SYMBOL ZQX") << QStringLiteral("Does a thing.");
    QTest::newRow("no symbol, no usage") << false << QString() << QStringLiteral("Does a thing.")
                                         << QStringLiteral("ZQX") << QStringLiteral("Does a thing.");
    QTest::newRow("usage kept") << true << QStringLiteral("ZQX [N]") << QStringLiteral("Does a thing.")
                                << QStringLiteral("ZQX [N]") << QStringLiteral("Does a thing.");
    // With no description the row falls back to the title, here the default that spec_of() fills
    // in.
    QTest::newRow("no description: title") << false << QStringLiteral("ZQX") << QString()
                                           << QStringLiteral("ZQX") << QStringLiteral("A title");
}

void TestHelpPanel::usage_and_text_fall_back()
{
    QFETCH(bool, needs_symbol);
    QFETCH(QString, usage);
    QFETCH(QString, description);
    QFETCH(QString, shown_usage);
    QFETCH(QString, shown_text);

    // A registry of its own with one function replaces the full one, so the list of headings is
    // short enough to check whole.
    MnemonicRegistry registry;
    registry.register_(spec_of(QStringLiteral("ZQX"), QStringLiteral("TOOLS"), needs_symbol, usage, description));
    HelpPanel panel(*api_, registry);
    panel.set_context(std::nullopt);
    const FunctionModel& model = *panel.function_model();

    // Categories without a registered function get no section row.
    QCOMPARE(section_titles(model), (QStringList{QStringLiteral("TOOLS"), QStringLiteral("SHELL COMMANDS")}));
    const int r = model.row_of(QStringLiteral("ZQX")).value();
    QCOMPARE(cell(model, r, 1), shown_usage);
    QCOMPARE(cell(model, r, 2), shown_text);
}

// Shows that the rows are read from the registry again on each refresh and that the arguments are
// kept between refreshes.
void TestHelpPanel::late_registration_shows_on_next_refresh()
{
    MnemonicRegistry registry;
    registry.register_(spec_of(QStringLiteral("AAA"), QStringLiteral("SYSTEM")));
    HelpPanel panel(*api_, registry);
    // BBB is asked for before it exists. The word matches nothing yet, so no row is selected.
    panel.set_context(std::nullopt, {QStringLiteral("BBB")});
    QVERIFY(!panel.function_model()->row_of(QStringLiteral("BBB")));
    QVERIFY(!panel.selected_row());

    registry.register_(spec_of(QStringLiteral("BBB"), QStringLiteral("CHARTING")));
    // No argument is passed this time; the panel finds BBB with the one it was given earlier.
    panel.reload();
    const std::optional<int> row = panel.function_model()->row_of(QStringLiteral("BBB"));
    // Checked before the comparison, since two empty optionals would compare equal and hide a
    // missing row.
    QVERIFY(row);
    QCOMPARE(panel.selected_row(), row);
    // CHARTING comes first although it was registered after SYSTEM: the order of CATEGORIES
    // decides, not the order of registration.
    QCOMPARE(section_titles(*panel.function_model()).first(), QStringLiteral("CHARTING"));
}

void TestHelpPanel::routing_data()
{
    // Several words lead to one page, in upper or lower case. A word that names no page is looked
    // up as a mnemonic and selects its row in the function table.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("row");  // mnemonic of the selected row, or empty for none
    QTest::addColumn<QString>("title");

    const QString functions = QStringLiteral("FUNCTIONS");
    QTest::newRow("bare") << QStringList{} << functions << QString() << QStringLiteral("HELP — Functions");
    QTest::newRow("KEYS") << QStringList{"KEYS"} << QStringLiteral("KEYS") << QString() << QStringLiteral("HELP — Keyboard");
    QTest::newRow("SHORTCUTS") << QStringList{"SHORTCUTS"} << QStringLiteral("KEYS") << QString() << QStringLiteral("HELP — Keyboard");
    QTest::newRow("keyboard, lower case") << QStringList{"keyboard"} << QStringLiteral("KEYS") << QString()
                                          << QStringLiteral("HELP — Keyboard");
    QTest::newRow("DATA") << QStringList{"DATA"} << QStringLiteral("MARKETS") << QString() << QStringLiteral("HELP — Markets & data");
    QTest::newRow("MKT") << QStringList{"MKT"} << QStringLiteral("MARKETS") << QString() << QStringLiteral("HELP — Markets & data");
    QTest::newRow("TIPS") << QStringList{"TIPS"} << QStringLiteral("ABOUT") << QString() << QStringLiteral("HELP — About");
    QTest::newRow("BAR") << QStringList{"BAR"} << QStringLiteral("COMMAND") << QString() << QStringLiteral("HELP — Command bar");
    QTest::newRow("FN") << QStringList{"FN"} << functions << QString() << QStringLiteral("HELP — Functions");
    // The argument is given in lower case and still finds the row GP.
    QTest::newRow("GP") << QStringList{"gp"} << functions << QStringLiteral("GP") << QStringLiteral("HELP — Functions");
    QTest::newRow("CSV shell command") << QStringList{"CSV"} << functions << QStringLiteral("CSV") << QStringLiteral("HELP — Functions");
    QTest::newRow("HELP itself") << QStringList{"HELP"} << functions << QStringLiteral("HELP") << QStringLiteral("HELP — Functions");
    // KEYS alone would open the keyboard page; as a second word it is ignored.
    QTest::newRow("first argument only") << QStringList{"GP", "KEYS"} << functions << QStringLiteral("GP")
                                         << QStringLiteral("HELP — Functions");
    // An unknown word is no error: the function table shows with nothing selected, just as with no
    // argument.
    QTest::newRow("unknown word") << QStringList{"NOSUCH"} << functions << QString()
                                  << QStringLiteral("HELP — Functions");
}

void TestHelpPanel::routing()
{
    QFETCH(QStringList, args);
    QFETCH(QString, page);
    QFETCH(QString, row);
    QFETCH(QString, title);

    HelpPanel panel(*api_, *registry_);
    panel.set_context(std::nullopt, args);
    QCOMPARE(panel.current_page(), page);
    // The list on the left follows the order of PAGES, so the position of the key in PAGES is the
    // row expected to be current.
    QCOMPARE(panel.page_list()->currentRow(), int(std::find_if(PAGES.begin(), PAGES.end(), [&](const auto& p) {
                                                      return p.first == page;
                                                  }) - PAGES.begin()));
    QCOMPARE(panel.title_label()->text(), title);
    const std::optional<int> selected = panel.selected_row();
    if (row.isEmpty()) {
        QVERIFY(!selected);
    } else {
        QVERIFY(selected);
        QCOMPARE(cell(*panel.function_model(), *selected, 0), row);
        // The current index has to move together with the selection, because keyboard navigation
        // in the table starts from it.
        QCOMPARE(panel.function_table()->currentIndex().row(), *selected);
    }
}

void TestHelpPanel::refresh_routes_again_over_a_list_choice()
{
    HelpPanel panel(*api_, *registry_);
    panel.set_context(std::nullopt, {QStringLiteral("KEYS")});
    // Row 4 is About in the order of PAGES. Picking it changes the page and the title at once but
    // not the stored arguments, so the reload below returns to KEYS.
    panel.page_list()->setCurrentRow(4);  // the user picks About
    QCOMPARE(panel.current_page(), QStringLiteral("ABOUT"));
    QCOMPARE(panel.title_label()->text(), QStringLiteral("HELP — About"));
    panel.reload();
    QCOMPARE(panel.current_page(), QStringLiteral("KEYS"));

    panel.set_context(std::nullopt, {QStringLiteral("DES")});
    // The same rule for the table: a selection the user cleared comes back on a reload while the
    // argument still names DES.
    panel.function_table()->clearSelection();
    panel.reload();
    QCOMPARE(cell(*panel.function_model(), panel.selected_row().value(), 0), QStringLiteral("DES"));
}

void TestHelpPanel::selected_row_is_scrolled_into_view()
{
    HelpPanel panel(*api_, *registry_);
    // At 500 pixels high the 155 rows cannot all fit, so reaching WETR takes a real scroll.
    panel.resize(1100, 500);
    // The row is chosen before the panel is shown and has its final geometry, so the scroll may
    // come later. The check below therefore polls instead of looking once.
    panel.set_context(std::nullopt, {QStringLiteral("WETR")});
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTableView* table = panel.function_table();
    const QModelIndex wetr = panel.function_model()->index(panel.function_model()->row_of("WETR").value(), 0);
    QTRY_VERIFY(table->viewport()->rect().contains(table->visualRect(wetr).center()));
    // A scroll bar away from its top proves that the view moved and that the row was not simply
    // visible from the start.
    QVERIFY(table->verticalScrollBar()->value() > 0);

    // Re-routing on a visible panel scrolls as well: the last row of the table.
    panel.set_context(std::nullopt, {QStringLiteral("CSV")});
    const QModelIndex csv = panel.function_model()->index(panel.function_model()->rowCount() - 1, 0);
    QTRY_VERIFY(table->viewport()->rect().contains(table->visualRect(csv).center()));
    QCOMPARE(panel.selected_row(), csv.row());
}

void TestHelpPanel::section_rows_cannot_be_selected()
{
    HelpPanel panel(*api_, *registry_);
    panel.resize(1100, 600);
    panel.set_context(std::nullopt);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTableView* table = panel.function_table();
    const FunctionModel& model = *panel.function_model();
    // Row 0 is the first heading and row 1 the first function under it; the clicks below rely on
    // that.
    QVERIFY(model.is_section(0));
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsSelectable));
    // The heading stays enabled so that it is not painted as a disabled item; only the selectable
    // flag is taken away.
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEnabled);
    QVERIFY(!(model.flags(model.index(1, 0)) & Qt::ItemIsEditable));

    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(model.index(0, 1)).center());
    QVERIFY(!panel.selected_row());
    QVERIFY(table->selectionModel()->selectedIndexes().isEmpty());

    // The same click one row lower does select. This shows that clicks reach the table, so the
    // empty selection above is caused by the heading.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(model.index(1, 1)).center());
    QCOMPARE(panel.selected_row(), 1);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(model.index(1, 1)).center());
    QVERIFY(!table->isPersistentEditorOpen(model.index(1, 1)));
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
}

void TestHelpPanel::fixed_pages_hold_their_texts()
{
    // No set_context() here: the fixed pages have their texts as soon as the panel is constructed.
    HelpPanel panel(*api_, *registry_);
    const QString command = panel.text_page("COMMAND")->toPlainText();
    QVERIFY(command.startsWith(QStringLiteral("Command grammar")));
    QVERIFY(command.contains(QStringLiteral("[SYMBOL[:EXCHANGE]] FUNCTION [ARGS] — press Ctrl+K, type, Enter.")));
    // The shell commands with their descriptions, in order.
    qsizetype at = command.indexOf(QStringLiteral("Shell commands"));
    QVERIFY(at > 0);
    for (const ShellCommandSpec& spec : SHELL_COMMAND_SPECS) {
        // An entry reads as the mnemonic, two spaces, a line break and the description. Searching
        // from the previous hit enforces the order, and a missing entry gives -1, which fails the
        // check below as well.
        const qsizetype next = command.indexOf(spec.mnemonic + QStringLiteral("  \n") + spec.description, at);
        QVERIFY2(next > at, qPrintable(spec.mnemonic));
        at = next;
    }
    QVERIFY(command.indexOf(QStringLiteral("History & errors")) > at);

    const QString keys = panel.text_page("KEYS")->toPlainText();
    QVERIFY(keys.contains(QStringLiteral("Alt+← / Alt+→  \nback / forward in the tab you are in")));
    QVERIFY(keys.contains(QStringLiteral("kept whole and WKSP PREVIOUS brings it back")));

    const QString about = panel.text_page("ABOUT")->toPlainText();
    // The version comes from the constant, so a new release does not break this check.
    QVERIFY(about.startsWith(QStringLiteral("Tavrel Terminal ") + QString::fromLatin1(CLIENT_VERSION)));
    QVERIFY(about.contains(QStringLiteral("SIGNED OUT  \nsession expired or revoked — type LOGIN")));

    for (const char* key : {"COMMAND", "KEYS", "MARKETS", "ABOUT"}) {
        QTextBrowser* page = panel.text_page(QString::fromLatin1(key));
        QVERIFY(page->isReadOnly());
        // With both settings off, the browser does not follow a clicked link by itself.
        QVERIFY(!page->openLinks() && !page->openExternalLinks());
    }
    // The functions page is a table and not a text browser, so there is no text page to return.
    QVERIFY(!panel.text_page("FUNCTIONS"));
}

void TestHelpPanel::curve_sentence_data()
{
    QTest::addColumn<QStringList>("countries");
    QTest::addColumn<QString>("sentence");
    // An empty list gives the loading sentence, the same one the markets page shows before any
    // metadata has come.
    QTest::newRow("none") << QStringList{} << QStringLiteral("YC country coverage loads from the server.");
    QTest::newRow("one") << QStringList{"NO"} << QStringLiteral("YC covers NO.");
    QTest::newRow("one labelled") << QStringList{"US-HQM"} << QStringLiteral("YC covers US-HQM (corporate).");
    // Two codes are joined by "and" alone; with three, a comma separates the first two and "and"
    // comes before the last. Only some codes carry a label in brackets.
    QTest::newRow("two") << QStringList{"US", "EA"} << QStringLiteral("YC covers US and EA (euro area).");
    QTest::newRow("three") << QStringList{"US", "NO", "EA"} << QStringLiteral("YC covers US, NO and EA (euro area).");
}

void TestHelpPanel::curve_sentence()
{
    QFETCH(QStringList, countries);
    QFETCH(QString, sentence);
    // The leading :: is needed because inside the class the test slot of the same name hides the
    // free function.
    QCOMPARE(::curve_sentence(countries), sentence);
}

void TestHelpPanel::markets_page_escapes_and_follows_meta_changed()
{
    HelpPanel panel(*api_, *registry_);
    QTextBrowser* page = panel.text_page("MARKETS");
    QVERIFY(page->toPlainText().contains(QStringLiteral("The exchange table loads from the server once connected")));
    QVERIFY(page->toPlainText().contains(QStringLiteral("YC country coverage loads from the server. ECST series")));

    // The names hold markup on purpose: it has to appear as typed, whereas rendered as HTML the
    // tags would be gone from the plain text. The bare string among the markets checks that an
    // entry which is not an object does not stop the page from rendering.
    api_->set_meta(Json::parse(R"({
        "markets": [
            {"exchange": "OL", "exchange_name": "<b>Oslo</b> & co", "currency": "NOK"},
            {"exchange": "<i>X</i>", "exchange_name": "Test", "currency": "USD"},
            "not a market"
        ],
        "curve_countries": ["US", "EA"]
    })"));
    // Read without waiting: the page has already rendered itself when set_meta() returns.
    const QString text = page->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("OL  \n<b>Oslo</b> & co (NOK)")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("<i>X</i>  \nTest (USD)")));
    QVERIFY(text.indexOf(QStringLiteral("OL  ")) < text.indexOf(QStringLiteral("<i>X</i>")));
    QVERIFY(text.contains(QStringLiteral("Example: EQNR:OL · SHEL:LSE")));
    QVERIFY(text.contains(QStringLiteral("YC covers US and EA (euro area). ECST series come from FRED")));
    QVERIFY(!text.contains(QStringLiteral("loads from the server")));

    // A refresh does not re-render; a reconfiguration drops the metadata without the signal,
    // so the page keeps the previous markets until the next meta_changed.
    api_->reconfigure(QStringLiteral("http://127.0.0.1:9"), QString());
    panel.reload();
    QCOMPARE(page->toPlainText(), text);
    // An empty market list counts as not loaded, so the page goes back to its loading text instead
    // of showing an empty table.
    api_->set_meta(Json::parse(R"({"markets": []})"));
    QVERIFY(page->toPlainText().contains(QStringLiteral("The exchange table loads from the server once connected")));
}

void TestHelpPanel::markets_page_from_live_server()
{
    ServerProcess server;
    QVERIFY(server.start());
    const QString token = server.demo_token();
    QVERIFY(!token.isEmpty());
    // The metadata is fetched directly from the server and handed to the client below, so the test
    // decides when the page receives it and has the same data to compare with.
    const ServerProcess::Reply reply = server.call("GET", QStringLiteral("/v1/meta"), {}, token);
    QCOMPARE(reply.status, 200);
    const Json meta = Json::parse(reply.body.toStdString());
    // Without at least one market the loop below would pass without checking anything.
    QVERIFY(meta.contains("markets") && !meta["markets"].empty());

    ApiClient api(server.base_url(), token);
    HelpPanel panel(api, *registry_);
    panel.set_context(std::nullopt, {QStringLiteral("MARKETS")});
    QTextBrowser* page = panel.text_page("MARKETS");
    // Opening the page does not by itself fill in the markets; it still shows the loading text
    // until the metadata is set.
    QVERIFY(page->toPlainText().contains(QStringLiteral("loads from the server once connected")));
    QSignalSpy changed(&api, &ApiClient::meta_changed);
    api.set_meta(meta);
    QCOMPARE(changed.count(), 1);

    const QString text = page->toPlainText();
    qsizetype at = 0;
    for (const Json& market : meta["markets"]) {
        const QString line = QStringLiteral("%1  \n%2 (%3)").arg(
            QString::fromStdString(market["exchange"].get<std::string>()),
            QString::fromStdString(market["exchange_name"].get<std::string>()),
            QString::fromStdString(market["currency"].get<std::string>()));
        // The markets must appear in the server's order. The first search starts at 0, so a hit at
        // the start position is accepted, while a missing line gives -1 and fails.
        const qsizetype next = text.indexOf(line, at);
        QVERIFY2(next >= at, qPrintable(line));
        at = next;
    }
    QStringList countries;
    for (const Json& c : meta["curve_countries"]) countries.append(QString::fromStdString(c.get<std::string>()));
    QVERIFY(text.contains(::curve_sentence(countries)));
    QVERIFY(!text.contains(QStringLiteral("loads from the server")));
}

void TestHelpPanel::norwegian_translates_the_table_only()
{
    // The language is switched before the panel is built, so its list and headings are created in
    // Norwegian.
    translation::activate(QStringLiteral("nb"));
    // A failed check returns early, so the language is put back by a destructor. Otherwise the
    // tests that follow would run in Norwegian and fail on their English texts.
    struct Restore {
        ~Restore() { translation::activate(QStringLiteral("en")); }
    } restore;

    HelpPanel panel(*api_, *registry_);
    panel.set_context(std::nullopt, {QStringLiteral("KEYS")});
    const FunctionModel& model = *panel.function_model();
    // Item 2 is the keyboard page. Its name is translated in the list and in the title, while the
    // "HELP" prefix stays as it is.
    QCOMPARE(panel.page_list()->item(2)->text(), QStringLiteral("Tastatur"));
    QCOMPARE(panel.title_label()->text(), QStringLiteral("HELP — Tastatur"));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Funksjon"));
    QCOMPARE(section_titles(model).last(), QStringLiteral("SKALLKOMMANDOER"));
    QCOMPARE(section_titles(model).first(), t(QStringLiteral("CHARTING")));
    // Mnemonics are not translated, so the row is still found by the same key.
    const int gp = model.row_of(QStringLiteral("GP")).value();
    QCOMPARE(cell(model, gp, 2), t(function_row(QStringLiteral("GP"))->description));

    // The text pages stay English.
    QVERIFY(panel.text_page("COMMAND")->toPlainText().startsWith(QStringLiteral("Command grammar")));
    QVERIFY(panel.text_page("KEYS")->toPlainText().startsWith(QStringLiteral("Keyboard")));
    QVERIFY(panel.text_page("MARKETS")->toPlainText().startsWith(QStringLiteral("Exchange codes")));
}

void TestHelpPanel::export_is_the_table_as_shown()
{
    HelpPanel panel(*api_, *registry_);
    QVERIFY(panel.EXPORTS());
    QCOMPARE(panel.MNEMONIC(), QStringLiteral("HELP"));
    panel.set_context(std::nullopt);
    const std::optional<QString> csv = panel.export_content();
    QVERIFY(csv);
    // Accepts both kinds of line ending and drops empty parts, so a line break at the end does not
    // count as a line.
    const QStringList lines = csv->split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    // One header line plus the 155 table rows gives 156.
    QCOMPARE(lines.size(), 1 + 138 + 3 + 14);
    QCOMPARE(lines[0], QStringLiteral("Function,Usage,What it does"));
    // A heading is exported as a row of its own with its usage and description left empty.
    QCOMPARE(lines[1], QStringLiteral("CHARTING,,"));
    QVERIFY(lines.last().startsWith(QStringLiteral("CSV,CSV,")));
}

void TestHelpPanel::registry_factory_builds_help()
{
    PanelBuilders builders;
    register_shell(builders);
    const auto help = std::find_if(builders.begin(), builders.end(),
                                   [](const PanelBuilder& b) { return b.mnemonic == QLatin1String("HELP"); });
    QVERIFY(help != builders.end());
    const PanelFactory factory = help->factory;
    // Checked before the call, so an entry without a factory fails here with a clear message.
    QVERIFY(factory);
    // The factory returns a plain pointer; the unique_ptr takes ownership and deletes the panel
    // when the test ends.
    std::unique_ptr<Panel> panel(factory(*api_, nullptr));
    QVERIFY(dynamic_cast<HelpPanel*>(panel.get()));
    QCOMPARE(panel->MNEMONIC(), QStringLiteral("HELP"));
}

void TestHelpPanel::grab_at_1100_px()
{
    // The application's own look, as the terminal shows it (the last test: it stays applied).
    apply_theme(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    HelpPanel panel(*api_, *registry_);
    // Set after the panel exists, so the markets page gets its content through the change signal.
    api_->set_meta(Json::parse(R"({"markets": [{"exchange": "OL", "exchange_name": "Oslo Børs", "currency": "NOK"}],
                                  "curve_countries": ["US", "NO", "EA"]})"));
    // The dock's ground, which the panel sits on in the terminal.
    panel.setStyleSheet(QStringLiteral("HelpPanel { background: %1; }").arg(BLACK));
    // Qt paints a stylesheet background on a custom QWidget subclass only with this attribute;
    // without it the panel's ground would be missing from the images.
    panel.setAttribute(Qt::WA_StyledBackground);
    panel.resize(1100, 700);
    panel.set_context(std::nullopt, {QStringLiteral("GP")});
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(run_deferred_work());  // the scroll to the selected entry
    // The image is saved for people to look at and is not compared with anything; the check covers
    // only that the file could be written.
    QVERIFY(panel.grab().save(test_artifact_path(QStringLiteral("help.png"))));
    // One panel serves all three images, and a new argument switches its page. Deferred work has
    // to run before each grab, or the image could show an unfinished state.
    panel.set_context(std::nullopt, {QStringLiteral("CMD")});
    QVERIFY(run_deferred_work());
    QVERIFY(panel.grab().save(test_artifact_path(QStringLiteral("help_command.png"))));
    panel.set_context(std::nullopt, {QStringLiteral("MARKETS")});
    QVERIFY(run_deferred_work());
    QVERIFY(panel.grab().save(test_artifact_path(QStringLiteral("help_markets.png"))));
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestHelpPanel)
#include "test_help_panel.moc"
