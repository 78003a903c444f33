// The WKSP board over a store of its own: rows and their columns, the Store box, the
// contents of the shown workspace, the status line, and the commands its buttons and rows
// emit, never for a name that is not one valid workspace name.
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>

#include <memory>

#include "core/api_client.h"
#include "functions/shell/wksp_panel.h"
#include "core/settings.h"
#include "support/client/find_named.h"
#include "support/client/shown_pairs.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "widgets/blocks.h"
#include "shell/workspace_store.h"

using functions::shell::WkspPanel;

namespace {

// No server listens there; the panel sends no request anyway.
const QString DEAD_URL = QStringLiteral("http://127.0.0.1:9");

// Builds the JSON by text, one object per mnemonic, with a null security and no args. One arg()
// call fills both %1 marks, so "GP" becomes a panel named "GP-1" with mnemonic "GP", and an empty
// list gives "[]". The mnemonics go in unescaped, so they must hold no quotes or backslashes.
QString manifest_of(const QStringList& mnemonics)
{
    QStringList entries;
    for (const QString& m : mnemonics)
        entries << QStringLiteral(R"({"name":"%1-1","mnemonic":"%1","security":null,"args":[]})").arg(m);
    return QLatin1Char('[') + entries.join(QLatin1Char(',')) + QLatin1Char(']');
}

}  // namespace

// Each test fills store_ first and then calls make(), so the rows it expects are those in the
// store when the panel is built. Panels live in locals of the test and are gone before init()
// replaces the store they were handed.
class WkspPanelTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Numbers the settings files, so no two tests open the same one inside dir_.
    int serial_ = 0;
    std::unique_ptr<AccountSettings> store_;
    std::unique_ptr<ApiClient> api_;

    // The panel is given a bare pointer to the store and must not outlive it. No security is set,
    // and args stand for the words typed after the mnemonic.
    std::unique_ptr<WkspPanel> make(const QStringList& args = {})
    {
        auto panel = std::make_unique<WkspPanel>(*api_, store_.get());
        panel->set_context(std::nullopt, args);
        return panel;
    }

    // Stores a workspace whose panel count matches its manifest, with no window state. Tests that
    // need the two to differ, or another format, write to the store themselves.
    void save(const QString& name, const QStringList& mnemonics)
    {
        WorkspaceStore(store_.get()).save(name, manifest_of(mnemonics), QString(), static_cast<int>(mnemonics.size()));
    }

    // Reads through the model rather than the view, so no window has to be shown. A role that
    // holds no data comes back as an empty string.
    static QString cell(const WkspPanel& panel, int row, int column, int role = Qt::DisplayRole)
    {
        const QAbstractItemModel* model = panel.main_model();
        return model->data(model->index(row, column), role).toString();
    }

    // Gives the Store box as "key=value" strings in display order, leaving out hidden rows. It
    // asks isHidden() and not isVisible(), because every child of a panel that was never shown
    // reports itself as not visible.
    static QStringList store_values(const WkspPanel& panel)
    {
        QStringList out;
        for (const KvPair& pair : shown_pairs(find_named<SectionBox>(&panel, "store_box")))
            if (!pair.first->isHidden()) out << pair.first->text() + QLatin1Char('=') + pair.second->text();
        return out;
    }

private slots:
    void initTestCase()
    {
        // The theme is set up once, before the first panel is built.
        init_theme();
        api_ = std::make_unique<ApiClient>(DEAD_URL, QString());
    }

    // QtTest runs this before every test function and also before every data row, so the rows of
    // refused_names() start from an empty store too.
    void init()
    {
        store_ = std::make_unique<AccountSettings>(dir_.filePath(QStringLiteral("store-%1.ini").arg(++serial_)));
    }

    void cleanupTestCase() { api_->close(); }

    void empty_store()
    {
        auto panel = make();
        QCOMPARE(panel->display_title(), QStringLiteral("WKSP"));
        QCOMPARE(panel->main_model()->rowCount(), 0);
        QCOMPARE(store_values(*panel),
                 (QStringList{"Workspaces=0", "Panels stored=0", "Undo=no", "Unreadable=0"}));
        // With no workspace to show, the title is the bare word; otherwise " · " and the name
        // follow it.
        QCOMPARE(find_named<SectionBox>(panel.get(), "contents_box")->title_text(), QStringLiteral("CONTENTS"));
        QCOMPARE(find_named<QTableView>(panel.get(), "contents_view")->model()->rowCount(), 0);
        QCOMPARE(panel->status_label()->text(), QStringLiteral("no workspaces — arrange some panels, then WKSP SAVE <NAME>"));
    }

    // The rows, the Store box and the status line of a filled store.
    void rows_and_store()
    {
        // Nine mnemonics are more than the board's cell spells out: it shows the first six and
        // "+3", while the tooltip lists all nine.
        save(QStringLiteral("NINE"), {"A", "B", "C", "D", "E", "F", "G", "H", "I"});
        save(QStringLiteral("PREVIOUS"), {"GP"});
        // Written straight to the settings key because save() takes no format number. Format 2 is
        // above the 1 this client reads, so the row must be listed as "newer" and counted as
        // unreadable, not dropped.
        store_->setValue(QStringLiteral("workspaces/NEWER"),
                         QStringLiteral(R"({"manifest":"[]","state":"","saved_at":"","client_version":"9.0","panels":0,"format":2})"));
        auto panel = make();
        QCOMPARE(panel->main_model()->rowCount(), 3);
        // Name order: NEWER, NINE, PREVIOUS.
        QCOMPARE(cell(*panel, 0, 0), QStringLiteral("NEWER"));
        QCOMPARE(cell(*panel, 0, 3), QStringLiteral("—"));  // saved_at empty
        QCOMPARE(cell(*panel, 0, 5), QStringLiteral("newer"));
        QCOMPARE(cell(*panel, 0, 5, Qt::ToolTipRole), QStringLiteral("format 2; this client reads 1 — update the terminal"));
        QCOMPARE(panel->main_model()->data(panel->main_model()->index(0, 5), Qt::ForegroundRole).value<QColor>(),
                 QColor(AMBER));
        // NINE is row 1 by name order. Column 1 is the panel count, 2 the mnemonics, 3 the save
        // time, 4 the client version that saved it and 5 the format check.
        QCOMPARE(cell(*panel, 1, 1), QStringLiteral("9"));
        QCOMPARE(cell(*panel, 1, 2), QStringLiteral("A B C D E F +3"));
        QCOMPARE(cell(*panel, 1, 2, Qt::ToolTipRole), QStringLiteral("A B C D E F G H I"));
        QCOMPARE(cell(*panel, 1, 4), QString::fromLatin1(CLIENT_VERSION));
        QCOMPARE(cell(*panel, 1, 5), QStringLiteral("ok"));
        QCOMPARE(cell(*panel, 1, 5, Qt::ToolTipRole), QStringLiteral("saved by this client's format"));
        // PREVIOUS is muted where an ordinary name such as NINE is white, and the Store box below
        // reads Undo=yes.
        QCOMPARE(panel->main_model()->data(panel->main_model()->index(2, 0), Qt::ForegroundRole).value<QColor>(),
                 QColor(MUTED));
        QCOMPARE(panel->main_model()->data(panel->main_model()->index(1, 0), Qt::ForegroundRole).value<QColor>(),
                 QColor(WHITE));
        // The panels add up as 9 + 1 + 0 = 10. PREVIOUS and the unreadable NEWER both count among
        // the three workspaces.
        QCOMPARE(store_values(*panel),
                 (QStringList{"Workspaces=3", "Panels stored=10", "Undo=yes", "Unreadable=1"}));
        QCOMPARE(panel->status_label()->text(), QStringLiteral("3 workspaces · 10 panels stored"));
        // With an empty name field the first row's contents show.
        QCOMPARE(find_named<SectionBox>(panel.get(), "contents_box")->title_text(), QStringLiteral("CONTENTS · NEWER"));
        // An absent export becomes an empty string here, so it fails the check instead of being
        // dereferenced.
        QVERIFY(panel->export_content().value_or(QString()).contains(QStringLiteral("NINE")));
    }

    void singular_counts_and_contents()
    {
        // The stored count is 1 although the manifest holds two panels. This separates the two
        // sources: the status line must follow the count, and the contents table the manifest.
        WorkspaceStore(store_.get())
            .save(QStringLiteral("ONE"),
                  QStringLiteral(R"([{"mnemonic":"GP","security":{"symbol":"EQNR.OL"},"args":[]},)"
                                 R"({"mnemonic":"YC","security":null,"args":["US"]}])"),
                  QString(), 1);
        auto panel = make({QStringLiteral("one")});  // a first argument fills the name field
        // The field keeps the text as given, while the lookup ignores case and finds ONE.
        QCOMPARE(find_named<QLineEdit>(panel.get(), "name_field")->text(), QStringLiteral("one"));
        QCOMPARE(panel->status_label()->text(), QStringLiteral("1 workspace · 1 panel stored"));
        QCOMPARE(find_named<SectionBox>(panel.get(), "contents_box")->title_text(), QStringLiteral("CONTENTS · ONE"));
        const QAbstractItemModel* contents = find_named<QTableView>(panel.get(), "contents_view")->model();
        QCOMPARE(contents->rowCount(), 2);
        // The second column shows the security's symbol when there is one, and otherwise the args,
        // as in the YC row.
        QCOMPARE(contents->index(0, 1).data().toString(), QStringLiteral("EQNR.OL"));
        QCOMPARE(contents->index(1, 0).data().toString(), QStringLiteral("YC"));
        QCOMPARE(contents->index(1, 1).data().toString(), QStringLiteral("US"));
    }

    // The buttons emit the command a user would type, upper-cased; a row click picks the
    // name, a double-click restores its row whatever the field holds.
    void buttons_emit_the_typed_verbs()
    {
        // Name order puts MACRO at row 0 and RATES at row 1; the row indexes below rely on it.
        save(QStringLiteral("MACRO"), {"GP"});
        save(QStringLiteral("RATES"), {"YC", "WB"});
        auto panel = make();
        QSignalSpy commands(panel.get(), &Panel::command_requested);

        // The spaces and lower case must both be gone from the commands, so " macro " is emitted
        // as MACRO.
        find_named<QLineEdit>(panel.get(), "name_field")->setText(QStringLiteral(" macro "));
        find_named<QPushButton>(panel.get(), "restore_button")->click();
        find_named<QPushButton>(panel.get(), "save_button")->click();
        // Return in the name field does the same as the save button, and the count of four below
        // shows that it emits just once.
        QTest::keyClick(find_named<QLineEdit>(panel.get(), "name_field"), Qt::Key_Return);
        find_named<QPushButton>(panel.get(), "delete_button")->click();
        QCOMPARE(commands.count(), 4);
        QCOMPARE(commands.at(0).at(0).toString(), QStringLiteral("WKSP MACRO"));
        QCOMPARE(commands.at(1).at(0).toString(), QStringLiteral("WKSP SAVE MACRO"));
        QCOMPARE(commands.at(2).at(0).toString(), QStringLiteral("WKSP SAVE MACRO"));
        QCOMPARE(commands.at(3).at(0).toString(), QStringLiteral("WKSP DEL MACRO"));

        // A click picks the row: its name in the field, its contents shown.
        QTableView* board = find_named<QTableView>(panel.get(), "board_view");
        // The view needs a real layout before visualRect() can give a usable place to click.
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        // visualRect() is in viewport coordinates, which is why the mouse events go to viewport()
        // and not to the view.
        const QRect second = board->visualRect(panel->main_model()->index(1, 0));
        QTest::mouseClick(board->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(find_named<QLineEdit>(panel.get(), "name_field")->text(), QStringLiteral("RATES"));
        QCOMPARE(find_named<SectionBox>(panel.get(), "contents_box")->title_text(), QStringLiteral("CONTENTS · RATES"));

        const QRect first = board->visualRect(panel->main_model()->index(0, 0));
        // An item view reports a double-click only on the index that was last pressed. The last
        // press was on row 1, so row 0 is pressed and released first.
        QTest::mousePress(board->viewport(), Qt::LeftButton, {}, first.center());
        QTest::mouseRelease(board->viewport(), Qt::LeftButton, {}, first.center());
        // Set after the press, which would itself put MACRO in the field. The double-click must
        // then still restore MACRO and not OTHER.
        find_named<QLineEdit>(panel.get(), "name_field")->setText(QStringLiteral("OTHER"));
        QTest::mouseDClick(board->viewport(), Qt::LeftButton, {}, first.center());
        QCOMPARE(commands.last().at(0).toString(), QStringLiteral("WKSP MACRO"));

        // An empty field falls back to the current row.
        find_named<QLineEdit>(panel.get(), "name_field")->clear();
        board->setCurrentIndex(panel->main_model()->index(1, 0));
        find_named<QPushButton>(panel.get(), "delete_button")->click();
        QCOMPARE(commands.last().at(0).toString(), QStringLiteral("WKSP DEL RATES"));
    }

    // Nothing is emitted without one valid name; the refusal is on the status line.
    void refused_names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("none") << "" << "name a workspace first";
        QTest::newRow("a verb and a name") << "DEL X" << "DEL X: names are 1-24 of A-Z, 0-9 and _";
        // The refusal repeats the name upper-cased, so "save x" is reported as SAVE X.
        QTest::newRow("save and a name") << "save x" << "SAVE X: names are 1-24 of A-Z, 0-9 and _";
        // DELETE would pass the length and character rule, so verbs need a check and a message of
        // their own.
        QTest::newRow("a verb alone") << "delete" << "DELETE is a WKSP command, not a name";
        QTest::newRow("a hyphen") << "MY-DESK" << "MY-DESK: names are 1-24 of A-Z, 0-9 and _";
        // One character over the limit of 24.
        QTest::newRow("25 characters") << QString(25, QLatin1Char('A'))
                                       << QString(25, QLatin1Char('A')) + ": names are 1-24 of A-Z, 0-9 and _";
    }
    void refused_names()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        // X exists, so the verb rows matter: "DEL X" placed after "WKSP " by the restore button
        // would read as a command to delete it.
        save(QStringLiteral("X"), {"GP"});
        auto panel = make();
        // Clears the current row, since an empty field falls back to it and the "none" case would
        // otherwise act on X.
        find_named<QTableView>(panel.get(), "board_view")->setCurrentIndex({});
        QSignalSpy commands(panel.get(), &Panel::command_requested);
        find_named<QLineEdit>(panel.get(), "name_field")->setText(name);
        for (const char* button_name : {"restore_button", "save_button", "delete_button"}) {
            QPushButton* button = find_named<QPushButton>(panel.get(), button_name);
            button->click();
            QCOMPARE(panel->status_label()->text(), message);
            QCOMPARE(panel->status_label()->property("tone").toString(), QStringLiteral("down"));
        }
        // Covers all three clicks together: a refused name must not reach the command signal from
        // any button.
        QCOMPARE(commands.count(), 0);
    }
};

QTEST_MAIN(WkspPanelTest)
#include "test_wksp_panel.moc"
