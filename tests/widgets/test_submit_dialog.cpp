// The form dialog whose OK hands the form on and stays open: an incomplete form sends nothing,
// a complete one is handed on with the refusal line cleared, a refusal is shown with what was
// typed kept, and only its owner closes it.
#include <QtTest>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "widgets/submit_dialog.h"

namespace {

// One name field: complete when it holds text.
class NameDialog : public SubmitDialog {
public:
    NameDialog()
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(name = new QLineEdit);
        add_submit_row(layout);
    }
    bool complete() const override { return !name->text().trimmed().isEmpty(); }
    Json body() const override { return Json{{"name", name->text().toStdString()}}; }

    QLineEdit* name = nullptr;
};

QPushButton* button(QDialog& d, QDialogButtonBox::StandardButton which)
{
    auto* box = d.findChild<QDialogButtonBox*>();
    return box ? box->button(which) : nullptr;
}

}  // namespace

class TestSubmitDialog : public QObject {
    Q_OBJECT
private slots:
    void ok_hands_on_and_stays_open();
    void a_refusal_shows_and_keeps_the_form();
    void the_fields_come_first_in_the_tab_order();
};

void TestSubmitDialog::ok_hands_on_and_stays_open()
{
    NameDialog d;
    QList<Json> submitted;
    connect(&d, &SubmitDialog::submitted, this, [&](const Json& body) { submitted << body; });
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));

    button(d, QDialogButtonBox::Ok)->click();  // nothing typed: nothing sent
    QCOMPARE(submitted.count(), 0);
    QVERIFY(d.isVisible());

    d.name->setText(QStringLiteral("Brent above 90"));
    button(d, QDialogButtonBox::Ok)->click();
    QCOMPARE(submitted.count(), 1);
    QVERIFY(submitted.front() == (Json{{"name", "Brent above 90"}}));
    QVERIFY(d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));  // not accepted: the owner closes it

    d.done(QDialog::Accepted);  // the write landed
    QVERIFY(!d.isVisible());
    QCOMPARE(submitted.count(), 1);
}

void TestSubmitDialog::a_refusal_shows_and_keeps_the_form()
{
    NameDialog d;
    QSignalSpy submitted(&d, &SubmitDialog::submitted);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QVERIFY(d.error_label() && d.error_label()->isHidden());

    d.name->setText(QStringLiteral("taken"));
    d.accept();
    d.show_error(QStringLiteral("409: a rule of that name exists"));
    QVERIFY(d.isVisible());
    QVERIFY(d.error_label()->isVisible());
    QCOMPARE(d.error_label()->text(), QStringLiteral("409: a rule of that name exists"));
    QCOMPARE(d.name->text(), QStringLiteral("taken"));

    d.name->setText(QStringLiteral("free"));
    d.accept();  // trying again clears the refusal
    QCOMPARE(submitted.count(), 2);
    QVERIFY(d.error_label()->isHidden());

    button(d, QDialogButtonBox::Cancel)->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(submitted.count(), 2);
}

void TestSubmitDialog::the_fields_come_first_in_the_tab_order()
{
    NameDialog d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d.name));
    QTest::keyClick(d.name, Qt::Key_Tab);  // from the last field on to the buttons
    QVERIFY(d.findChild<QDialogButtonBox*>()->isAncestorOf(QApplication::focusWidget()));
}

QTEST_MAIN(TestSubmitDialog)
#include "test_submit_dialog.moc"
