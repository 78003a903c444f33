/*
 * Tests the base class Panel through two small subclasses: one exposes a status label and a
 * settable main model, the other sends a real request on each refresh. The data-driven tests feed
 * a context or mnemonic in and compare the title, file name stem or export status that comes out.
 * The others follow a panel's life: registration with the client, detaching, closing, the keyboard
 * shortcut and the dropping of stale answers. The tests share one client, one save-path answer and
 * one temporary directory, and a panel normally has to go before the client it was built on.
 */
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "shell/panels/panel.h"
#include "support/client/api_probe.h"
#include "support/server_process.h"
#include "core/palette.h"
#include "widgets/export.h"
#include "widgets/look.h"

// QTest::addColumn and QFETCH need a metatype for the column type, and the macro has to stand at
// global scope before the first use.
Q_DECLARE_METATYPE(std::optional<SecuritySummary>)

namespace {

// Callers pass a nested brace list such as {{"symbol", "EQNR.OL"}}, which the JSON type reads as
// an object with one key, not as an array.
SecuritySummary security_with(const Json& j)
{
    return SecuritySummary(j);
}

// A panel with a status line, an optional main model and a count of export_content calls.
class ProbePanel : public Panel {
public:
    explicit ProbePanel(ApiClient& api, const QString& mnemonic = QStringLiteral("DES"))
        : Panel(api)
    {
        set_mnemonic(mnemonic);
        auto* layout = new QVBoxLayout(this);
        status_ = new QLabel(this);
        layout->addWidget(status_);
    }
    QLabel* status_label() const override { return status_; }
    QAbstractItemModel* main_model() const override { return model_; }
    std::optional<QString> export_content() const override
    {
        // Counting happens before the base class runs, so a call that finds nothing to export is
        // counted too.
        ++content_calls;
        return Panel::export_content();
    }

    QLabel* status_ = nullptr;
    // Not owned. While it is null, export has only the table views inside the panel to choose
    // from.
    QAbstractItemModel* model_ = nullptr;
    // Mutable because export_content() is const.
    mutable int content_calls = 0;
};

// Issues GET /health on every refresh and records which context each answer reached.
class HealthPanel : public Panel {
public:
    using Panel::Panel;
    void refresh() override
    {
        // The arguments are copied when the request goes out. Reading args() in the callback would
        // give the context current at answer time and hide a stale delivery.
        const QStringList issued_for = args();
        api().get(*this, QStringLiteral("/health"),
                  [this, issued_for](const Json&) { answered_for.append(issued_for); },
                  [this](const ApiError& e) { errors.append(e.text()); });
    }
    QList<QStringList> answered_for;
    // Failures are kept apart from answers so that a test can wait for either and then show the
    // error text.
    QStringList errors;
};

// The parent owns the table and makes it discoverable by export without being in a layout. A cell
// "v" is exported as "H\r\nv\r\n".
QTableWidget* filled_table(QWidget* parent, const QString& cell)
{
    auto* table = new QTableWidget(1, 1, parent);
    table->setHorizontalHeaderLabels({"H"});
    table->setItem(0, 0, new QTableWidgetItem(cell));
    return table;
}

}  // namespace

// QtTest runs init() and cleanup() around each test function, and around each data row, so rows
// start with a fresh client and no chosen path.
class TestPanel : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void display_title_data();
    void display_title();
    void export_basename_data();
    void export_basename();
    void export_content_picks_first_table_with_rows();
    void export_csv_reports_data();
    void export_csv_reports();
    void detach_twice();
    void close_detaches_and_signals();
    void ctrl_e_only_inside_panel();
    void set_context_twice_drops_stale_answer();

private:
    std::unique_ptr<ApiClient> api_;
    // Lives as long as the test object, so files written by one data row are still there for the
    // next.
    QTemporaryDir dir_;
    std::optional<QString> answer_;
};

void TestPanel::init()
{
    api_ = std::make_unique<ApiClient>(QStringLiteral("http://127.0.0.1:9"), QString());
    answer_.reset();
    // The lambda reads answer_ when it is called, so a test may set the path after init() has run.
    set_save_path_chooser([this](QWidget*, const QString&, const QString&, const QString&) {
        return answer_;
    });
}

void TestPanel::cleanup()
{
    // The installed lambda captures this test object, so it is taken out again after each test.
    set_save_path_chooser({});
    api_.reset();
}

void TestPanel::display_title_data()
{
    QTest::addColumn<std::optional<SecuritySummary>>("security");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("title");
    using S = std::optional<SecuritySummary>;
    QTest::newRow("symbol") << S{security_with({{"symbol", "EQNR.OL"}})} << QStringList{}
                            << "DES EQNR.OL";
    QTest::newRow("symbol wins over args")
        << S{security_with({{"symbol", "EQNR.OL"}})} << QStringList{"1Y"} << "DES EQNR.OL";
    // A security that is present but has no symbol still suppresses the arguments: the title is
    // "DES", not "DES US".
    QTest::newRow("security without symbol") << S{security_with({{"ticker", "X"}})}
                                             << QStringList{"US"} << "DES";
    QTest::newRow("args") << S{} << QStringList{"US", "2Y"} << "DES US 2Y";
    QTest::newRow("neither") << S{} << QStringList{} << "DES";
}

void TestPanel::display_title()
{
    QFETCH(std::optional<SecuritySummary>, security);
    QFETCH(QStringList, args);
    QFETCH(QString, title);
    ProbePanel panel(*api_);
    panel.set_context(security, args);
    QCOMPARE(panel.display_title(), title);
}

void TestPanel::export_basename_data()
{
    QTest::addColumn<QString>("mnemonic");
    QTest::addColumn<std::optional<SecuritySummary>>("security");
    QTest::addColumn<QString>("stem");
    using S = std::optional<SecuritySummary>;
    QTest::newRow("symbol dots and colons")
        << "DES" << S{security_with({{"symbol", "EQNR.OL"}})} << "DES_EQNR_OL";
    QTest::newRow("colon") << "GP" << S{security_with({{"symbol", "EQNR:OL"}})} << "GP_EQNR_OL";
    QTest::newRow("no security") << "WEI" << S{} << "WEI";
    // An empty symbol counts as no symbol, so no trailing underscore appears before the timestamp.
    QTest::newRow("empty symbol") << "WEI" << S{security_with({{"symbol", ""}})} << "WEI";
    QTest::newRow("empty mnemonic") << "" << S{} << "panel";
    // Each character outside the permitted set becomes one underscore: "../" gives three, the
    // space and the backslash one each, and "/æ" two. With the separator after DES that makes four
    // underscores before "a". The letter æ gives one underscore, not one per UTF-8 byte.
    QTest::newRow("path characters") << "DES" << S{security_with({{"symbol", "../a b\\c/\u00e6"}})}
                                     << "DES____a_b_c__";
}

void TestPanel::export_basename()
{
    QFETCH(QString, mnemonic);
    QFETCH(std::optional<SecuritySummary>, security);
    QFETCH(QString, stem);
    ProbePanel panel(*api_, mnemonic);
    panel.set_context(security);
    const QString name = panel.export_basename();
    // The name ends in the current date and time, so only its shape is checked: the stem, eight
    // digits, six digits. The stem is escaped and the pattern anchored, so surplus characters at
    // either end fail.
    const QRegularExpression shape(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(stem) + QStringLiteral("_\\d{8}_\\d{6}")));
    QVERIFY2(shape.match(name).hasMatch(), qPrintable(name));
}

void TestPanel::export_content_picks_first_table_with_rows()
{
    ProbePanel panel(*api_);
    QVERIFY(!panel.export_content());  // nothing at all

    QStandardItemModel list_like(3, 1);  // not a table model: never counts
    panel.model_ = &list_like;
    QVERIFY(!panel.export_content());

    new QTableWidget(0, 1, &panel);  // a view without rows is passed over
    // Creation order matters from here on: of two filled tables, the one added to the panel
    // earlier is exported.
    auto* first = filled_table(&panel, "first");
    filled_table(&panel, "second");
    QCOMPARE(panel.export_content(), std::optional<QString>("H\r\nfirst\r\n"));

    // A main table model with rows wins over the views.
    auto* main = new QTableWidget(1, 1);
    main->setHorizontalHeaderLabels({"M"});
    main->setItem(0, 0, new QTableWidgetItem("main"));
    // This table has no parent, so the panel can reach it only through model_, not by searching
    // its child views. That is also why it is deleted by hand below.
    panel.model_ = main->model();
    QCOMPARE(panel.export_content(), std::optional<QString>("M\r\nmain\r\n"));

    // A main model without rows, and a first table emptied: the second table is exported.
    main->setRowCount(0);
    first->setRowCount(0);
    QCOMPARE(panel.export_content(), std::optional<QString>("H\r\nsecond\r\n"));
    delete main;
}

void TestPanel::export_csv_reports_data()
{
    QTest::addColumn<bool>("with_table");
    QTest::addColumn<QString>("target");  // "" cancels
    QTest::addColumn<QString>("status");  // "{path}" stands for the chosen path
    QTest::addColumn<bool>("error");
    // Has to come before "saved": both use x.csv in the shared directory, and this row checks that
    // no such file exists.
    QTest::newRow("nothing to export") << false << "x.csv" << "nothing to export" << true;
    QTest::newRow("saved") << true << "x.csv" << "exported {path}" << false;
    QTest::newRow("cancelled") << true << "" << "" << false;
    // The directory "missing" is never created, so opening the file for writing fails.
    QTest::newRow("failed") << true << "missing/x.csv" << "export failed: {path}: " << true;
}

void TestPanel::export_csv_reports()
{
    QFETCH(bool, with_table);
    QFETCH(QString, target);
    QFETCH(QString, status);
    QFETCH(bool, error);
    ProbePanel panel(*api_);
    if (with_table) filled_table(&panel, "v");
    const QString path = target.isEmpty() ? QString() : dir_.filePath(target);
    // With an empty target answer_ stays nullopt, which is how the "cancelled" row cancels.
    if (!path.isEmpty()) answer_ = path;
    status.replace("{path}", path);

    panel.export_csv();
    const QString shown = panel.status_->text();
    // The expected text is matched as a prefix because the system's reason for a failure varies. A
    // cancelled export has to leave the label empty.
    if (status.isEmpty()) QVERIFY2(shown.isEmpty(), qPrintable(shown));
    else QVERIFY2(shown.startsWith(status), qPrintable(shown));
    if (status.endsWith(": ")) QVERIFY(shown.size() > status.size());  // a reason
    if (!status.isEmpty()) {
        QCOMPARE(panel.status_->property(TONE_PROPERTY).toString(),
                 error ? QStringLiteral("down") : QStringLiteral("caption"));
    }
    // A file may exist only after a successful export. For the cancelled row the path is empty and
    // both sides are false.
    QCOMPARE(QFile::exists(path), !path.isEmpty() && !error);
}

void TestPanel::detach_twice()
{
    ProbePanel panel(*api_);
    QVERIFY(api_->is_registered(panel.panel_id()));
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(panel.panel_id()).hasMatch());
    QSignalSpy closed(&panel, &Panel::closed);
    const int before = panel.generation();
    panel.detach();
    panel.detach();
    // The second detach still advances the generation although the panel is already unregistered,
    // and neither call emits closed.
    QCOMPARE(panel.generation(), before + 2);
    QVERIFY(!api_->is_registered(panel.panel_id()));
    QCOMPARE(closed.count(), 0);
    QVERIFY(panel.security() == std::nullopt);
}

void TestPanel::close_detaches_and_signals()
{
    auto* panel = new ProbePanel(*api_);
    // Taken before closing, to compare with the signal's argument and to look up the registration
    // afterwards.
    const QString id = panel->panel_id();
    QSignalSpy closed(panel, &Panel::closed);
    panel->show();
    QVERIFY(panel->close());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.front().front().toString(), id);
    QVERIFY(!api_->is_registered(id));
    // Closing does not delete the panel, so the test still owns it here.
    delete panel;
    // A panel outliving its client leaves quietly.
    auto* late = new ProbePanel(*api_);
    // The client goes first on purpose: the panel's destructor then has to manage without it. The
    // later reset in cleanup() finds a null pointer and does nothing.
    api_.reset();
    delete late;
}

void TestPanel::ctrl_e_only_inside_panel()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* command_bar = new QLineEdit(&window);
    auto* panel = new ProbePanel(*api_);
    auto* inner = new QLineEdit(panel);
    panel->layout()->addWidget(inner);
    layout->addWidget(command_bar);
    layout->addWidget(panel);
    window.show();
    // Keyboard focus is only granted in an active window, so without this the hasFocus() waits
    // below would time out.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    command_bar->setFocus();
    QTRY_VERIFY(command_bar->hasFocus());
    QTest::keyClick(command_bar, Qt::Key_E, Qt::ControlModifier);
    // The key went to a sibling of the panel in the same window, so the shortcut must not reach
    // the panel.
    QCOMPARE(panel->content_calls, 0);

    inner->setFocus();
    QTRY_VERIFY(inner->hasFocus());
    QTest::keyClick(inner, Qt::Key_E, Qt::ControlModifier);
    // Exactly one call shows that the shortcut fired once from a child widget. The panel holds no
    // table, hence the status text checked next.
    QCOMPARE(panel->content_calls, 1);
    QCOMPARE(panel->status_->text(), QStringLiteral("nothing to export"));
}

void TestPanel::set_context_twice_drops_stale_answer()
{
    ServerProcess server;
    QVERIFY(server.start());
    const QString token = server.demo_token();
    QVERIFY(!token.isEmpty());
    // Replaces the client made by init(), since this test needs a server that really answers.
    api_ = std::make_unique<ApiClient>(server.base_url(), token);

    // Once the stand-in has answered that many health checks, a later probe's answer comes
    // after theirs: they have been delivered or dropped.
    const auto settled = [&](int checks) {
        // The probe is sent only once the server's count has reached the target, because && stops
        // at a failed wait. Sending it sooner would prove nothing about the health checks.
        return QTest::qWaitFor([&] { return server.answered("GET", QStringLiteral("/health")) >= checks; }, 10000) &&
               probe_answered(*api_);
    };

    HealthPanel panel(*api_);
    // Counts are taken relative to this value, as the server may have answered health checks
    // before the panel existed.
    const int before = server.answered("GET", QStringLiteral("/health"));
    panel.set_context(std::nullopt, {"FIRST"});
    panel.set_context(std::nullopt, {"SECOND"});
    // Errors count as well, so a failed request ends the wait at once instead of running into the
    // timeout.
    QTRY_COMPARE_WITH_TIMEOUT(panel.answered_for.size() + panel.errors.size(), 1, 10000);
    QCOMPARE(panel.errors, QStringList{});
    QCOMPARE(panel.answered_for, QList<QStringList>{{"SECOND"}});
    // The stale answer does not trickle in later either.
    QVERIFY(settled(before + 2));
    QCOMPARE(panel.answered_for.size(), 1);

    // A reload drops the answer meant for the previous control state.
    panel.answered_for.clear();
    const int asked = server.answered("GET", QStringLiteral("/health"));
    panel.reload();
    // Detaching right after the reload leaves its request in flight. The server still answers it,
    // which settled(asked + 1) waits for, but the callback must not run.
    panel.detach();
    QVERIFY(settled(asked + 1));
    QCOMPARE(panel.answered_for.size(), 0);
}

// Creates the QApplication that the widgets need and runs the private slots. The moc include below
// is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestPanel)
#include "test_panel.moc"
