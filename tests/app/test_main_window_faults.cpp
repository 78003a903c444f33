// The main window when things go wrong around it, against the real stand-in: closing it
// while signed out leaves no window behind (the shut-down's 401 opens nothing), a settings
// folder that cannot be written is reported for the layout at exit and for a workspace save,
// and an unreadable settings file set aside at start is announced on the status line.
#include <QtTest>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

#include "core/api_client.h"
#include "shell/command/registry.h"
#include "shell/main_window.h"
#include "shell/panels/panel.h"
#include "shell/session_controller.h"
#include "core/settings.h"
#include "support/read_only_folder.h"
#include "support/server_process.h"
#include "core/usage_reporter.h"
#include "shell/account/login_dialog.h"
#include "shell/navigation/command_bar.h"

namespace {

class PlainPanel : public Panel {
public:
    PlainPanel(ApiClient& api, const QString& mnemonic, QWidget* parent = nullptr) : Panel(api, parent)
    {
        set_mnemonic(mnemonic);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(mnemonic, this));
    }
    void refresh() override {}
};

std::unique_ptr<MnemonicRegistry> make_registry()
{
    auto registry = std::make_unique<MnemonicRegistry>();
    for (const char* mnemonic : {"HOME", "WKSP", "WEI"}) {
        FunctionSpec spec;
        spec.mnemonic = QString::fromLatin1(mnemonic);
        spec.title = spec.mnemonic;
        spec.category = QStringLiteral("TOOLS");
        const QString m = spec.mnemonic;
        spec.factory = [m](ApiClient& api, QWidget* parent) -> Panel* { return new PlainPanel(api, m, parent); };
        registry->register_(spec);
    }
    return registry;
}

QList<QWidget*> visible_windows()
{
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) out.append(w);
    return out;
}

}  // namespace

class TestMainWindowFaults : public QObject {
    Q_OBJECT

    ServerProcess server_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<AccountSettings> store_;
    std::unique_ptr<MnemonicRegistry> registry_;
    std::unique_ptr<ApiClient> api_;

    std::unique_ptr<MainWindow> open_window(const QString& token)
    {
        api_ = std::make_unique<ApiClient>(server_.base_url(), token);
        auto window =
            std::make_unique<MainWindow>(ClientSettings{server_.base_url(), token}, api_.get(), registry_.get(), store_.get());
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
        return window;
    }

    void type(MainWindow& window, const QString& text)
    {
        window.command_bar()->clear();
        QTest::keyClicks(window.command_bar(), text);
        QTest::keyClick(window.command_bar(), Qt::Key_Return);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server_.start());
        qputenv("TERMINAL_API_URL", server_.base_url().toUtf8());
    }

    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        store_ = std::make_unique<AccountSettings>(dir_->filePath(QStringLiteral("store.ini")));
        registry_ = make_registry();
    }

    void cleanup()
    {
        if (api_) api_->close();
        api_.reset();
        store_.reset();
        dir_.reset();
    }

    // Signed out, the dialog cancelled, the window closed: the usage post of the shut-down is
    // answered 401 after the window has gone, and no sign-in dialog (nor any other window)
    // comes up to keep the process alive.
    void closing_while_signed_out_leaves_no_window()
    {
        auto window = open_window(QString());
        QVERIFY(window);
        SessionController* session = window->session();
        QTRY_VERIFY_WITH_TIMEOUT(session->login_dialog() && session->login_dialog()->isVisible(), 10000);
        session->login_dialog()->reject();
        QTRY_VERIFY(!session->login_dialog());
        QCOMPARE(window->activity().pending(), 1);  // HOME at start

        QSignalSpy unauthorized(api_.get(), &ApiClient::unauthorized);
        QVERIFY(window->close());
        QTRY_VERIFY_WITH_TIMEOUT(unauthorized.count() >= 1, 10000);
        QVERIFY(!session->login_dialog());
        QCOMPARE(session->login_dialogs_built(), 1);
        QCOMPARE(visible_windows(), QList<QWidget*>());
    }

    // A sign-in dialog open when the window closes goes with it.
    void closing_with_the_dialog_open_closes_it()
    {
        auto window = open_window(QString());
        QVERIFY(window);
        SessionController* session = window->session();
        QTRY_VERIFY_WITH_TIMEOUT(session->login_dialog() && session->login_dialog()->isVisible(), 10000);
        QVERIFY(window->close());
        QVERIFY(!session->login_dialog());
        QCOMPARE(visible_windows(), QList<QWidget*>());
        window->open_login();
        QCOMPARE(session->login_dialogs_built(), 1);
    }

    void unwritable_settings_are_reported()
    {
        auto window = open_window(server_.demo_token());
        QVERIFY(window);
        ReadOnlyFolder read_only(dir_->path());
        if (!read_only.ok()) QSKIP("cannot make a folder read-only here");
        const QString reason = QStringLiteral("settings cannot be written: %1").arg(store_->fileName());

        type(*window, QStringLiteral("WKSP SAVE DESK"));
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("WKSP: DESK not saved — %1").arg(reason));

        QVERIFY(window->close());
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("desktop not saved — %1").arg(reason));
        QFile file(store_->fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("layout"));
    }

    // A stored window geometry far larger than the screen comes back no larger than it (kept
    // at 20000 x 12000 here: without the fit its backing store still fits in memory).
    void huge_stored_geometry_fits_the_screen()
    {
        QWidget huge;
        huge.setGeometry(0, 0, 20000, 12000);
        store_->setValue(QStringLiteral("layout/geometry"), huge.saveGeometry());
        auto window = open_window(server_.demo_token());
        QVERIFY(window);
        const QRect available = window->screen()->availableGeometry();
        QVERIFY2(window->width() <= available.width() && window->height() <= available.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(window->width()).arg(window->height())));
        window->close();
    }

    void unreadable_settings_are_announced_at_start()
    {
        const QString path = dir_->filePath(QStringLiteral("garbage.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray garbage;
        for (int i = 0; i < 4096; ++i) garbage.append(char((i * 7919 + 13) % 256));
        file.write(garbage);
        file.close();
        take_settings_notice();

        store_ = std::make_unique<AccountSettings>(path);
        auto window = open_window(server_.demo_token());
        QVERIFY(window);
        QCOMPARE(window->statusBar()->currentMessage(),
                 QStringLiteral("settings could not be read — moved aside as %1.corrupt; starting with clean settings")
                     .arg(path));
        QVERIFY(QFile::exists(path + QStringLiteral(".corrupt")));
        window->close();
    }
};

QTEST_MAIN(TestMainWindowFaults)
#include "test_main_window_faults.moc"
