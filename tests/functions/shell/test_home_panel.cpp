// HOME with real widgets: the first argument choosing the page, the header figures, typed
// numbers (at once, after the 800 ms wait, a second digit, a non-digit key in between, a
// change of page in between), drawers by keyboard and by the arrow, dim rows against a local
// registry, the commands emitted with and without a context symbol and with Ctrl, the
// context pill and its editor against the real stand-in (its own requester identity, so the
// panel's own answers in flight survive it), and the one- and two-column layouts.
#include <QHelpEvent>
#include <QToolTip>
#include <QtTest>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>

#include <memory>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "shell/command/menu_tree.h"
#include "shell/command/mru_cache.h"
#include "shell/command/registry.h"
#include "shell/command/function_rows.h"
#include "functions/shell/home_chip_editor.h"
#include "functions/shell/home_panel.h"
#include "support/client/api_probe.h"
#include "support/event_loop.h"
#include "support/server_process.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "shell/navigation/context_chip.h"

using namespace functions::shell;

using menu_tree::MenuRow;
using menu_tree::RowKind;

namespace {

SecuritySummary equinor()
{
    Json object = Json::object();
    object["ticker"] = "EQNR";
    object["exchange"] = "OL";
    object["type"] = "common_stock";
    object["name"] = "Equinor ASA";
    return SecuritySummary(object);
}

FunctionSpec spec_row(const QString& mnemonic, bool needs_symbol)
{
    FunctionSpec spec;
    spec.mnemonic = mnemonic;
    spec.title = mnemonic;
    spec.category = QStringLiteral("COMPANY");
    spec.needs_symbol = needs_symbol;
    return spec;
}

}  // namespace

class HomePanelTest : public QObject {
    Q_OBJECT

    ServerProcess server_;
    std::unique_ptr<ApiClient> offline_;  // nothing answers: for everything but the editor
    std::unique_ptr<ApiClient> online_;
    MnemonicRegistry full_;

    // Security searches the stand-in has answered so far.
    int searches() { return server_.answered("GET", QStringLiteral("/v1/securities")); }

    // Once the stand-in has answered `count` searches in all, their answers have reached
    // the client, which delivered or dropped them.
    bool searches_settled(int count)
    {
        return QTest::qWaitFor([&] { return searches() >= count; }, 10000) && probe_answered(*online_);
    }

    std::unique_ptr<HomePanel> make(const QStringList& args, MruCache& cache, int width = 1100,
                                    const MnemonicRegistry* registry = nullptr, ApiClient* api = nullptr)
    {
        auto panel = std::make_unique<HomePanel>(api ? *api : *offline_, registry ? registry : &full_, &cache);
        panel->resize(width, 900);
        panel->set_context(std::nullopt, args);
        panel->show();
        if (!QTest::qWaitForWindowExposed(panel.get())) return nullptr;
        return panel;
    }

    static QStringList header_texts(const HomePanel& panel)
    {
        QStringList texts;
        for (int i = 0; i < panel.header_row_->count(); ++i)
            if (auto* label = qobject_cast<QLabel*>(panel.header_row_->itemAt(i)->widget())) texts << label->text();
        return texts;
    }

    static MenuRowWidget* row_widget(const HomePanel& panel, const QString& label)
    {
        for (const auto& [column, widget] : panel._nav)
            if (widget->row.label == label) return widget;
        return nullptr;
    }

    static QLabel* header_label(const HomePanel& panel, const QString& text)
    {
        for (int i = 0; i < panel.header_row_->count(); ++i)
            if (auto* label = qobject_cast<QLabel*>(panel.header_row_->itemAt(i)->widget()))
                if (label->text() == text) return label;
        return nullptr;
    }

    static void click(QWidget* widget, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(widget, Qt::LeftButton, modifiers, widget->rect().center());
    }

    static int selected_column(const HomePanel& panel) { return panel._nav[panel._selected].first; }
    static QString status(const HomePanel& panel) { return panel.status_label()->text(); }
    // The colour a widget's text is painted in, once the application stylesheet has styled it.
    static QColor text_colour(QWidget* widget)
    {
        widget->ensurePolished();
        return widget->palette().color(widget->foregroundRole());
    }
    static bool status_is_error(const HomePanel& panel) { return text_colour(panel.status_label()) == QColor(DOWN_RED); }

private slots:
    void initTestCase()
    {
        init_theme();
        apply_theme(*qApp);  // the terminal's monospace font and stylesheet
        for (const FunctionRow& row : function_rows()) full_.register_(to_spec(row));
        offline_ = std::make_unique<ApiClient>(QStringLiteral("http://127.0.0.1:9"), QString());
        QVERIFY(server_.start());
        const QString token = server_.demo_token();
        QVERIFY(!token.isEmpty());
        online_ = std::make_unique<ApiClient>(server_.base_url(), token);
    }

    // What an earlier test left in flight has come back before this one counts requests.
    void init() { QVERIFY(probe_answered(*online_)); }

    void first_argument_picks_the_page_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("page");
        QTest::newRow("bare") << QStringList{} << "";
        QTest::newRow("lower case") << QStringList{"equities"} << "EQUITIES";
        QTest::newRow("further words ignored") << QStringList{"EQUITIES", "X"} << "EQUITIES";
        QTest::newRow("no such destination") << QStringList{"NOWHERE"} << "";
        QTest::newRow("destination without a page") << QStringList{"HELP"} << "";
    }

    void first_argument_picks_the_page()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, page);
        MruCache cache;
        auto panel = make(args, cache);
        QVERIFY(panel);
        QCOMPARE(panel->_page, page);
        QCOMPARE(panel->display_title(), page.isEmpty() ? QStringLiteral("HOME") : QStringLiteral("HOME ") + page);
        QCOMPARE(panel->args(), args);  // refresh leaves the arguments as given
        QCOMPARE(panel->_nav.size(), page.isEmpty() ? 28 : 57);
        QVERIFY(!panel->export_content());
        QVERIFY(!panel->EXPORTS());
    }

    void headers_show_the_figures()
    {
        MruCache cache;
        auto menu = make({}, cache);
        QVERIFY(menu);
        QCOMPARE(header_texts(*menu).mid(0, 3),
                 (QStringList{"HOME", "Main menu", "28 destinations · 26 live · 2 awaiting data"}));
        QVERIFY(header_texts(*menu).contains("type a number to open · ↑↓ select · Enter opens · Ctrl+click new dock"));
        QCOMPARE(header_texts(*menu).constLast(), QStringLiteral("HELP"));
        QVERIFY(menu->footnote_->text().startsWith("HOME opens on a bare Enter"));

        auto page = make({"EQUITIES"}, cache);
        QVERIFY(page);
        QCOMPARE(header_texts(*page).mid(0, 5),
                 (QStringList{"HOME", "MAIN MENU", "›", "EQUITIES", "45 functions · 5 awaiting data"}));
        QVERIFY(header_texts(*page).contains("/ sets context · Esc back"));
        // Row 28 heads the right column on this page.
        const auto [column, first_right] = page->_nav.at(27);
        QCOMPARE(column, 1);
        QCOMPARE(first_right->cell_text(MenuRowWidget::Cell::number), QStringLiteral("28)"));
        QCOMPARE(first_right->row.kind, RowKind::group);

        QSignalSpy help(page.get(), &Panel::command_requested);
        click(header_label(*page, "HELP"));
        QCOMPARE(help.count(), 1);
        QCOMPARE(help.at(0).at(0).toString(), QStringLiteral("HELP"));
    }

    void typed_numbers_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("waits");         // the last digit leaves the number open
        QTest::addColumn<QString>("opens");      // page shown afterwards
        QTest::addColumn<QString>("message");    // status afterwards
        QTest::addColumn<QString>("command");    // replace_requested, if any
        QTest::newRow("1 then 5 within the wait") << "" << "15" << false << "COUNTRY" << "" << "";
        QTest::newRow("1 alone after the wait") << "" << "1" << true << "EQUITIES" << "" << "";
        QTest::newRow("9 at once") << "" << "9" << false << "COMDTY" << "" << "";
        QTest::newRow("28 runs HELP") << "" << "28" << false << "" << "" << "HELP";
        QTest::newRow("0") << "" << "0" << false << "" << "no row 0 on this page" << "";
        QTest::newRow("29") << "" << "29" << false << "" << "no row 29 on this page" << "";
        QTest::newRow("dim destination") << "" << "3" << false << "" << "ETFs & Funds — awaiting data" << "";
        QTest::newRow("5 waits on a page of 57") << "EQUITIES" << "5" << true << "EQUITIES" << "" << "CF";
        QTest::newRow("a group row") << "EQUITIES" << "1" << true << "EQUITIES"
                                     << "Company Overview — a group of functions" << "";
        QTest::newRow("58") << "EQUITIES" << "58" << false << "EQUITIES" << "no row 58 on this page" << "";
    }

    void typed_numbers()
    {
        QFETCH(QString, page);
        QFETCH(QString, typed);
        QFETCH(bool, waits);
        QFETCH(QString, opens);
        QFETCH(QString, message);
        QFETCH(QString, command);
        MruCache cache;
        auto panel = make(page.isEmpty() ? QStringList{} : QStringList{page}, cache);
        QVERIFY(panel);
        QSignalSpy replaced(panel.get(), &Panel::replace_requested);
        QSignalSpy added(panel.get(), &Panel::command_requested_new);
        QElapsedTimer clock;
        clock.start();
        QTest::keyClicks(panel.get(), typed);
        if (waits) {
            QCOMPARE(panel->_page, page);
            QCOMPARE(status(*panel), typed + QStringLiteral("…"));
            QTRY_COMPARE_WITH_TIMEOUT(panel->_digits, QString(), 3000);
            QVERIFY(clock.elapsed() >= HomePanel::DIGIT_TIMEOUT_MS - 50);
        }
        QCOMPARE(panel->_page, opens);
        QCOMPARE(status(*panel), message);
        QCOMPARE(status_is_error(*panel), message.startsWith("no row"));
        QCOMPARE(panel->args(), opens.isEmpty() ? QStringList{} : QStringList{opens});
        QCOMPARE(replaced.count(), command.isEmpty() ? 0 : 1);
        if (!command.isEmpty()) QCOMPARE(replaced.at(0).at(0).toString(), command);
        QCOMPARE(added.count(), 0);  // a typed number never opens a new dock
    }

    void a_non_digit_or_a_page_change_drops_pending_digits()
    {
        MruCache cache;
        auto panel = make({}, cache);
        QVERIFY(panel);
        // Shift alone between two digits: "1" is dropped and "5" opens row 5 at once.
        QTest::keyClick(panel.get(), Qt::Key_1);
        QTest::keyClick(panel.get(), Qt::Key_Shift);
        QCOMPARE(status(*panel), QString());
        QTest::keyClick(panel.get(), Qt::Key_5);
        QCOMPARE(panel->_page, QStringLiteral("GOVT"));

        // A digit, then the breadcrumb within the wait: the main menu, and nothing opens later.
        panel->set_context(std::nullopt, {QStringLiteral("EQUITIES")});
        QSignalSpy titles(panel.get(), &Panel::title_changed);
        QTest::keyClick(panel.get(), Qt::Key_1);
        QCOMPARE(panel->_digits, QStringLiteral("1"));
        click(header_label(*panel, "MAIN MENU"));
        QCOMPARE(panel->_page, QString());
        QCOMPARE(panel->args(), QStringList{});
        // The pending digit is gone and its timer stopped; were the time-out to run all the
        // same, it would find nothing to open.
        QVERIFY(panel->_digits.isEmpty());
        QVERIFY(!panel->_digit_timer.isActive());
        panel->_flush_digits();
        QCOMPARE(panel->_page, QString());
        QCOMPARE(titles.count(), 1);
        QCOMPARE(titles.at(0).at(0).toString(), QStringLiteral("HOME"));
    }

    void drawers_open_and_close()
    {
        MruCache cache;
        cache.put("EQNR:OL", equinor());  // the main menu has no context: drawers run bare
        auto panel = make({}, cache);
        QVERIFY(panel);
        QCOMPARE(panel->_nav.size(), 28);

        QTest::keyClick(panel.get(), Qt::Key_Right);  // EQUITIES is selected and live
        QCOMPARE(panel->_open, std::optional<QString>("EQUITIES"));
        QCOMPARE(panel->_nav.size(), 34);
        QStringList drawer;
        for (int i = 1; i <= 6; ++i) drawer << panel->_nav[i].second->cell_text(MenuRowWidget::Cell::mnemonic) + panel->_nav[i].second->row.label;
        QCOMPARE(drawer, (QStringList{"DESSecurity description", "GPPrice chart", "FAFinancial analysis",
                                      "RVRelative valuation", "CNCompany news", "all 45 in EQUITIES ›"}));
        QVERIFY(panel->_nav[0].second->property("open").toBool());
        QCOMPARE(panel->_nav[0].second->cell_text(MenuRowWidget::Cell::arrow), HomePanel::ARROW_OPEN);
        QVERIFY(panel->_nav[1].second->property("drawer").toBool());
        QVERIFY(!panel->_nav[1].second->cell_text(MenuRowWidget::Cell::number).size());  // drawer rows take no number
        QCOMPARE(panel->_nav[7].second->cell_text(MenuRowWidget::Cell::number), QStringLiteral("2)"));  // nothing renumbers

        // Right again jumps to the right column, Left comes back, Left on the open row closes it.
        QTest::keyClick(panel.get(), Qt::Key_Right);
        QCOMPARE(selected_column(*panel), 1);
        QTest::keyClick(panel.get(), Qt::Key_Left);
        QCOMPARE(panel->_selected, 0);
        QTest::keyClick(panel.get(), Qt::Key_Left);
        QCOMPARE(panel->_open, std::nullopt);
        QCOMPARE(panel->_nav.size(), 28);

        // Opening another drawer closes the first; the selection stays on the destination row.
        QTest::keyClick(panel.get(), Qt::Key_Space);
        QCOMPARE(panel->_open, std::optional<QString>("EQUITIES"));
        MenuRowWidget* indices = row_widget(*panel, "Indices");
        click(indices, Qt::NoModifier);  // the name opens the page ...
        QCOMPARE(panel->_page, QStringLiteral("INDICES"));
        QTest::keyClick(panel.get(), Qt::Key_Escape);
        QCOMPARE(panel->_page, QString());
        QTest::keyClick(panel.get(), Qt::Key_Right);  // EQUITIES open again
        indices = row_widget(*panel, "Indices");
        QTRY_VERIFY(indices->isVisible());  // a rebuilt page shows on the next turn
        QTest::mouseClick(indices, Qt::LeftButton, Qt::NoModifier, indices->cell_rect(MenuRowWidget::Cell::arrow).center());
        QCOMPARE(panel->_open, std::optional<QString>("INDICES"));  // ... the arrow unfolds it
        QCOMPARE(panel->_nav.size(), 28 + 6);  // five entries, flagships first, and the more row
        QCOMPARE(panel->_nav[panel->_selected].second->row.label, QStringLiteral("Indices"));
        QVERIFY(!panel->_nav[0].second->property("open").toBool());

        // A drawer entry emits its bare command; the more row opens the page even with Ctrl.
        QSignalSpy replaced(panel.get(), &Panel::replace_requested);
        QSignalSpy added(panel.get(), &Panel::command_requested_new);
        click(row_widget(*panel, "World equity indices"));
        QCOMPARE(replaced.count(), 1);
        QCOMPARE(replaced.at(0).at(0).toString(), QStringLiteral("WEI"));
        click(row_widget(*panel, "Index members"), Qt::ControlModifier);
        QCOMPARE(added.count(), 1);
        QCOMPARE(added.at(0).at(0).toString(), QStringLiteral("MEMB"));
        click(row_widget(*panel, "all 12 in INDICES ›"), Qt::ControlModifier);
        QCOMPARE(panel->_page, QStringLiteral("INDICES"));
        QCOMPARE(added.count(), 1);
    }

    void dim_rows_answer_awaiting_data()
    {
        MruCache cache;
        // Main menu: FUNDS has only planned entries, so it has no arrow and Right jumps.
        auto menu = make({}, cache);
        QVERIFY(menu);
        MenuRowWidget* funds = row_widget(*menu, "ETFs & Funds");
        QVERIFY(!funds->has_arrow);
        QCOMPARE(funds->cell_text(MenuRowWidget::Cell::arrow), QString());
        QCOMPARE(funds->cell_text(MenuRowWidget::Cell::hint), QStringLiteral("awaiting data"));
        QTest::keyClick(menu.get(), Qt::Key_Down);
        QTest::keyClick(menu.get(), Qt::Key_Down);
        QCOMPARE(menu->_nav[menu->_selected].second, funds);
        QTest::keyClick(menu.get(), Qt::Key_Right);
        QCOMPARE(selected_column(*menu), 1);
        QCOMPARE(menu->_open, std::nullopt);
        click(funds);
        QCOMPARE(menu->_page, QString());
        QCOMPARE(status(*menu), QStringLiteral("ETFs & Funds — awaiting data"));
        QVERIFY(!status_is_error(*menu));

        // A page against a registry holding DES and SI only.
        MnemonicRegistry local;
        local.register_(spec_row("DES", true));
        local.register_(spec_row("SI", true));
        auto page = make({"EQUITIES"}, cache, 1100, &local);
        QVERIFY(page);
        QCOMPARE(header_texts(*page).at(4), QStringLiteral("2 functions · 48 awaiting data"));
        MenuRowWidget* planned = row_widget(*page, "Peers & comparables");
        MenuRowWidget* unregistered = row_widget(*page, "Company news");
        MenuRowWidget* live = row_widget(*page, "Security description");
        QCOMPARE(planned->cell_text(MenuRowWidget::Cell::number), QStringLiteral("6)"));
        QCOMPARE(planned->cell_text(MenuRowWidget::Cell::mnemonic), QString());
        QCOMPARE(unregistered->cell_text(MenuRowWidget::Cell::mnemonic), QStringLiteral("CN"));
        for (MenuRowWidget* dim : {planned, unregistered}) {
            QCOMPARE(dim->cell_text(MenuRowWidget::Cell::hint), QStringLiteral("awaiting data"));
            QCOMPARE(dim->cell_colour(MenuRowWidget::Cell::text), QColor(MUTED));
        }
        QCOMPARE(live->cell_colour(MenuRowWidget::Cell::text), QColor(WHITE));
        QCOMPARE(live->cell_text(MenuRowWidget::Cell::hint), QString());

        QSignalSpy replaced(page.get(), &Panel::replace_requested);
        click(unregistered);
        QCOMPARE(status(*page), QStringLiteral("Company news — awaiting data"));
        click(planned, Qt::ControlModifier);
        QCOMPARE(status(*page), QStringLiteral("Peers & comparables — awaiting data"));
        QCOMPARE(replaced.count(), 0);
        click(live);
        QCOMPARE(replaced.count(), 1);
        QCOMPARE(replaced.at(0).at(0).toString(), QStringLiteral("DES"));
    }

    void picks_emit_command_text_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("context");  // EQNR:OL is the newest cache entry
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<QString>("command");
        QTest::newRow("symbol entry, Ctrl") << "EQUITIES" << true << "Short interest" << true << "EQNR:OL SI";
        QTest::newRow("board runs bare") << "INDICES" << true << "World equity indices" << false << "WEI";
        QTest::newRow("no context") << "EQUITIES" << false << "Security description" << false << "DES";
        QTest::newRow("other page, bare") << "CHARTS" << true << "Price chart" << false << "GP";
        QTest::newRow("sign in") << "SETTINGS" << false << "Sign in" << false << "LOGIN";
        QTest::newRow("sign out") << "SETTINGS" << false << "Sign out" << false << "LOGOUT";
        QTest::newRow("export") << "SYSTEM" << false << "Export focused panel" << false << "CSV";
        QTest::newRow("sub-view") << "SYSTEM" << false << "Users & sessions" << true << "OPS USR";
        QTest::newRow("main menu HELP") << "" << true << "Function reference & user guide" << false << "HELP";
    }

    void picks_emit_command_text()
    {
        QFETCH(QString, page);
        QFETCH(bool, context);
        QFETCH(QString, label);
        QFETCH(bool, ctrl);
        QFETCH(QString, command);
        MruCache cache;
        if (context) cache.put("EQNR:OL", equinor());
        auto panel = make(page.isEmpty() ? QStringList{} : QStringList{page}, cache);
        QVERIFY(panel);
        QSignalSpy replaced(panel.get(), &Panel::replace_requested);
        QSignalSpy added(panel.get(), &Panel::command_requested_new);
        MenuRowWidget* row = row_widget(*panel, label);
        QVERIFY(row);
        click(row, ctrl ? Qt::ControlModifier : Qt::NoModifier);
        QSignalSpy& hit = ctrl ? added : replaced;
        QCOMPARE(hit.count(), 1);
        QCOMPARE(hit.at(0).at(0).toString(), command);
        QCOMPARE((ctrl ? replaced : added).count(), 0);
        QCOMPARE(panel->_page, page);  // HOME stays

        // The keyboard emits the same: select the row, Enter (Ctrl+Enter for a new dock).
        panel->_select(panel->_index_of(row->row));
        QTest::keyClick(panel.get(), Qt::Key_Return, ctrl ? Qt::ControlModifier : Qt::NoModifier);
        QCOMPARE(hit.count(), 2);
        QCOMPARE(hit.at(1).at(0).toString(), command);
    }

    void the_pill_shows_the_newest_cache_entry()
    {
        MruCache cache;
        auto empty = make({"EQUITIES"}, cache);
        QVERIFY(empty);
        QVERIFY(!header_texts(*empty).contains("CONTEXT"));

        cache.put("EQNR:OL", equinor());
        Json meta = Json::object();
        meta["markets"] = Json::array({Json{{"exchange", "OL"}, {"exchange_name", "Oslo Børs"}}});
        ApiClient api(QStringLiteral("http://127.0.0.1:9"), QString());
        api.set_meta(meta);
        auto wide = make({"EQUITIES"}, cache, 1100, nullptr, &api);
        QVERIFY(wide);
        const QStringList texts = header_texts(*wide);
        const qsizetype at = texts.indexOf("CONTEXT");
        QVERIFY(at > 0);
        QCOMPARE(texts.mid(at, 4), (QStringList{"CONTEXT", "EQNR:OL", "Equinor ASA · Oslo Børs", "/ sets context · Esc back"}));
        QCOMPARE(header_label(*wide, "EQNR:OL")->toolTip(), QStringLiteral("click to change the company this page opens on"));

        // Without metadata the exchange shows as its code; narrow drops the detail.
        auto plain = make({"EQUITIES"}, cache, 1100);
        QVERIFY(header_texts(*plain).contains("Equinor ASA · OL"));
        auto narrow = make({"EQUITIES"}, cache, 700);
        QCOMPARE(header_texts(*narrow).mid(header_texts(*narrow).indexOf("CONTEXT")),
                 (QStringList{"CONTEXT", "EQNR:OL", "Esc back", "HELP"}));

        // A portfolio page has no pill and no editor.
        auto portfolio = make({"PORTFOLIO"}, cache);
        QVERIFY(!header_texts(*portfolio).contains("CONTEXT"));
        QTest::keyClick(portfolio.get(), Qt::Key_Slash);
        QVERIFY(!portfolio->chip_->editing());
        QVERIFY(portfolio->footnote_->text().startsWith("8 rows are live today;"));
    }

    void the_editor_sets_the_context()
    {
        MruCache cache;
        cache.put("EQNR:OL", equinor());
        auto panel = make({"EQUITIES"}, cache, 1100, nullptr, online_.get());
        QVERIFY(panel);
        click(header_label(*panel, "EQNR:OL"));
        QVERIFY(panel->chip_->editing());
        QPointer<ContextChipEdit> edit = panel->chip_->edit();
        QVERIFY(edit);
        QCOMPARE(edit->width(), HomePanel::CHIP_EDIT_WIDTH);
        QCOMPARE(edit->text(), QStringLiteral("EQNR:OL"));
        QTRY_COMPARE(edit->selectedText(), QStringLiteral("EQNR:OL"));

        // No match: the error, the mark, the editor open with its text; one edit clears both.
        edit->clear();
        QTest::keyClicks(edit, "xyz");
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(status(*panel), QStringLiteral("resolving XYZ…"));
        QTRY_VERIFY_WITH_TIMEOUT(status_is_error(*panel), 10000);
        QCOMPARE(status(*panel), QStringLiteral("no security matches 'XYZ'"));
        QVERIFY(panel->chip_->editing());
        QCOMPARE(panel->chip_->edit()->text(), QStringLiteral("xyz"));
        QVERIFY(panel->chip_->edit()->property("commandError").toBool());
        QTest::keyClick(panel->chip_->edit(), Qt::Key_Backspace);
        QVERIFY(!panel->chip_->edit()->property("commandError").toBool());
        QCOMPARE(status(*panel), QString());
        QCOMPARE(cache.newest()->first, QStringLiteral("EQNR:OL"));  // the context is unchanged

        // A ticker with an exchange: the editor closes and the whole page follows.
        panel->chip_->edit()->clear();
        QTest::keyClicks(panel->chip_->edit(), "aapl:us");
        QTest::keyClick(panel->chip_->edit(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->chip_->editing(), 10000);
        QVERIFY(status(*panel).startsWith("context is AAPL:US"));
        QVERIFY(header_label(*panel, "AAPL:US"));
        QSignalSpy replaced(panel.get(), &Panel::replace_requested);
        click(row_widget(*panel, "Financial analysis"));
        QCOMPARE(replaced.at(0).at(0).toString(), QStringLiteral("AAPL:US FA"));

        // Escape in the editor closes it only; a second Escape leaves the page.
        QTest::keyClick(panel.get(), Qt::Key_Slash);
        QVERIFY(panel->chip_->edit());
        QTest::keyClick(panel->chip_->edit(), Qt::Key_Escape);
        QVERIFY(!panel->chip_->editing());
        QCOMPARE(panel->_page, QStringLiteral("EQUITIES"));
        QTest::keyClick(panel.get(), Qt::Key_Escape);
        QCOMPARE(panel->_page, QString());
    }

    void the_editor_opens_on_an_empty_cache_and_leaves_the_panel_answers_alone()
    {
        MruCache cache;
        auto panel = make({"EQUITIES"}, cache, 1100, nullptr, online_.get());
        QVERIFY(panel);
        QTest::keyClick(panel.get(), Qt::Key_Slash);
        QVERIFY(panel->chip_->editing());
        QCOMPARE(panel->chip_->edit()->text(), QString());

        // The panel's own request in flight survives a submit and a cancel of the editor.
        bool answered = false;
        online_->get(*panel, QStringLiteral("/health"), [&answered](const Json&) { answered = true; });
        const int before = searches();
        QTest::keyClicks(panel->chip_->edit(), "equinor asa");
        QTest::keyClick(panel->chip_->edit(), Qt::Key_Return);
        QTest::keyClick(panel->chip_->edit(), Qt::Key_Escape);  // drops the resolution
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        QVERIFY(searches_settled(before + 1));  // the search's answer has come
        QVERIFY(!cache.newest());  // the cancelled resolution never landed
        QCOMPARE(status(*panel), QString());

        // A resolution still in flight when the panel is detached lands nowhere.
        QTest::keyClick(panel.get(), Qt::Key_Slash);
        const int asked = searches();
        QTest::keyClicks(panel->chip_->edit(), "equinor asa");
        QTest::keyClick(panel->chip_->edit(), Qt::Key_Return);
        panel->detach();
        QVERIFY(searches_settled(asked + 1));  // its answer has come
        QVERIFY(panel->chip_->editing());
        QCOMPARE(status(*panel), QStringLiteral("resolving EQUINOR ASA…"));
    }

    void layouts_follow_the_width()
    {
        MruCache cache;
        auto panel = make({}, cache, 1099);
        QVERIFY(panel);
        QCOMPARE(panel->_narrow, std::optional<bool>(true));
        for (const auto& [column, widget] : panel->_nav) QCOMPARE(column, 0);
        QVERIFY(!header_texts(*panel).contains("type a number to open · ↑↓ select · Enter opens · Ctrl+click new dock"));
        // Left and Right only open and close drawers; on a dim row they do nothing.
        QTest::keyClick(panel.get(), Qt::Key_Right);
        QCOMPARE(panel->_open, std::optional<QString>("EQUITIES"));
        QTest::keyClick(panel.get(), Qt::Key_Right);
        QCOMPARE(panel->_selected, 0);
        QTest::keyClick(panel.get(), Qt::Key_Left);
        QCOMPARE(panel->_open, std::nullopt);
        QTest::keyClick(panel.get(), Qt::Key_Left);
        QCOMPARE(panel->_selected, 0);
        // A drawer in the right column lands under its row in the merged list.
        MenuRowWidget* news = row_widget(*panel, "News & Research");
        QTRY_VERIFY(news->isVisible());
        QTest::mouseClick(news, Qt::LeftButton, Qt::NoModifier, news->cell_rect(MenuRowWidget::Cell::arrow).center());
        const int at = panel->_index_of(row_widget(*panel, "News & Research")->row);
        QCOMPARE(panel->_nav[at + 1].second->row.label, QStringLiteral("News"));

        panel->resize(1100, 900);
        QTRY_COMPARE(panel->_narrow, std::optional<bool>(false));
        QCOMPARE(panel->_open, std::optional<QString>("NEWS"));  // a resize keeps the state
        auto* left = qobject_cast<MenuColumn*>(panel->_nav.front().second->parentWidget());
        QVERIFY(left);
        QCOMPARE(left->width(), HomePanel::FIRST_COLUMN_WIDTH);
        QCOMPARE(panel->_nav.back().first, 1);
        QCOMPARE(panel->_nav.back().second->cell_text(MenuRowWidget::Cell::number), QStringLiteral("28)"));

        panel->resize(700, 900);
        QTRY_COMPARE(panel->_narrow, std::optional<bool>(true));
        QCOMPARE(panel->_nav.size(), 28 + 6);
    }

    // A row draws its own cells: at room they are whole and placed as a box layout would
    // place them; short of room the label and the hint are elided, the fixed cells keep their
    // widths, the arrow follows the label, and a cut cell tells its whole text as a tooltip.
    void row_cells_fit_or_elide()
    {
        MenuRow row;
        row.kind = RowKind::group;
        row.number = 12;
        row.label = QStringLiteral("Fixed income and the credit markets of the world");
        row.hint = QStringLiteral("a long hint that gives way before the label does");
        QWidget host;
        auto* widget = new MenuRowWidget(row, false, &host);
        using Cell = MenuRowWidget::Cell;
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        widget->resize(widget->sizeHint().width(), widget->height());
        for (Cell cell : {Cell::number, Cell::text, Cell::arrow, Cell::hint})
            QCOMPARE(widget->shown_text(cell), widget->cell_text(cell));
        QCOMPARE(widget->cell_rect(Cell::number).width(), HomePanel::NUMBER_WIDTH);
        QCOMPARE(widget->cell_rect(Cell::arrow).left(), widget->cell_rect(Cell::text).right() + 1);
        QVERIFY(widget->cell_rect(Cell::hint).left() > widget->cell_rect(Cell::arrow).right());

        widget->resize(widget->minimumSizeHint().width() + 40, widget->height());
        QVERIFY(widget->shown_text(Cell::text).endsWith(QChar(0x2026)));
        QVERIFY(widget->shown_text(Cell::hint).endsWith(QChar(0x2026)));
        QCOMPARE(widget->shown_text(Cell::number), QStringLiteral("12)"));
        QCOMPARE(widget->cell_rect(Cell::arrow).left(), widget->cell_rect(Cell::text).right() + 1);
        QVERIFY(widget->cell_rect(Cell::hint).right() < widget->contentsRect().right());

        QHelpEvent tip(QEvent::ToolTip, widget->cell_rect(Cell::text).center(),
                       widget->mapToGlobal(widget->cell_rect(Cell::text).center()));
        QApplication::sendEvent(widget, &tip);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), row.label);
        QToolTip::hideText();

        // A toggled arrow is drawn at once, in the same cell.
        const QRect arrow = widget->cell_rect(Cell::arrow);
        widget->set_open(true);
        QCOMPARE(widget->shown_text(Cell::arrow), HomePanel::ARROW_OPEN);
        QCOMPARE(widget->cell_rect(Cell::arrow).left(), arrow.left());
    }

    void grab_for_people()
    {
        MruCache cache;
        cache.put("EQNR:OL", equinor());
        // `keys` are typed into the panel before the grab.
        const auto grab = [&](const QStringList& args, int width, const QString& file, const QList<Qt::Key>& keys) {
            // In a window, as in the terminal, so the panel sits on the window's ground.
            QMainWindow window;
            auto* panel = new HomePanel(*offline_, &full_, &cache);
            window.setCentralWidget(panel);
            window.resize(width, 900);
            panel->set_context(std::nullopt, args);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            for (Qt::Key key : keys) QTest::keyClick(panel, key);
            QVERIFY(run_deferred_work());
            QVERIFY(window.grab().save(test_artifact_path(file)));
        };
        grab({}, 1100, "home.png", {Qt::Key_Right, Qt::Key_Down});  // a drawer open
        grab({"EQUITIES"}, 1100, "home_equities.png", {});
        grab({"EQUITIES"}, 700, "home_equities_narrow.png", {});
        grab({"EQUITIES"}, 1100, "home_equities_editor.png", {Qt::Key_Slash});  // the context editor open
    }
};

QTEST_MAIN(HomePanelTest)
#include "test_home_panel.moc"
