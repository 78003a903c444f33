// Looks from the application stylesheet: a tone paints its token's colour wherever the label
// sits, a colour no tone carries is painted from the palette and survives the stylesheet
// styling the widget again, and the tool buttons' looks follow their state.
#include <QtTest>

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/palette.h"
#include "widgets/look.h"

namespace {

// How many pixels of the widget, as painted, have exactly this colour.
int painted(QWidget* widget, const QColor& colour)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) n += QColor(image.pixel(x, y)) == colour;
    }
    return n;
}

// A shown window holding one label with a large bold text, inside a strip of that object
// name (empty: a plain widget).
struct Host {
    QWidget window;
    QWidget* strip = nullptr;
    QLabel* label = nullptr;

    explicit Host(const QString& strip_name = {})
    {
        auto* outer = new QVBoxLayout(&window);
        strip = new QFrame;
        strip->setObjectName(strip_name);
        auto* row = new QVBoxLayout(strip);
        label = new QLabel(QStringLiteral("MMMM"));
        QFont font = label->font();
        font.setPixelSize(28);
        font.setBold(true);
        label->setFont(font);
        row->addWidget(label);
        outer->addWidget(strip);
    }
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

}  // namespace

class TestLook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The HOME header's rules come with the shell's sheet.
        add_style_sheet(QStringLiteral("app/functions/shell/shell.qss"));
        qApp->setStyleSheet(render_qss());
    }

    void tones_paint_their_token_data()
    {
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("strip");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<QString>("colour");
        const QList<std::pair<QString, QString>> tones = {
            {"accent", ACCENT}, {"caption", CAPTION}, {"text", WHITE}, {"dim", DIM_TEXT},
            {"muted", MUTED},   {"up", UP_GREEN},     {"down", DOWN_RED}};
        for (const auto& [tone, colour] : tones) QTest::newRow(qPrintable(tone)) << tone << QString() << false << colour;
        // Strips whose own rules colour every label; disabled labels keep their tone too.
        QTest::newRow("muted in the HOME header") << "muted" << "menuHeader" << false << MUTED;
        QTest::newRow("dim in the HOME header") << "dim" << "menuHeader" << false << DIM_TEXT;
        QTest::newRow("down in the symbol prompt") << "down" << "symbolPromptBar" << false << DOWN_RED;
        QTest::newRow("up, disabled") << "up" << QString() << true << UP_GREEN;
    }

    void tones_paint_their_token()
    {
        QFETCH(QString, tone);
        QFETCH(QString, strip);
        QFETCH(bool, disabled);
        QFETCH(QString, colour);
        Host host(strip);
        set_tone(host.label, tone);
        host.label->setDisabled(disabled);
        QVERIFY(host.show());
        QVERIFY(painted(host.label, QColor(colour)) > 20);
    }

    void a_changed_tone_shows_at_once()
    {
        Host host;
        set_text_colour(host.label, UP_GREEN);
        QVERIFY(host.show());
        QVERIFY(painted(host.label, QColor(UP_GREEN)) > 20);
        QCOMPARE(host.label->property(TONE_PROPERTY).toString(), QStringLiteral("up"));
        set_text_colour(host.label, DOWN_RED);
        QCOMPARE(painted(host.label, QColor(UP_GREEN)), 0);
        QVERIFY(painted(host.label, QColor(DOWN_RED)) > 20);
    }

    void a_colour_no_tone_carries_survives_restyling_data()
    {
        QTest::addColumn<bool>("selectable");
        QTest::newRow("plain") << false;
        QTest::newRow("selectable, wrapping") << true;
    }

    void a_colour_no_tone_carries_survives_restyling()
    {
        QFETCH(bool, selectable);
        const QColor series(QStringLiteral("#4fc3f7"));
        Host host;
        if (selectable) {
            host.label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            host.label->setWordWrap(true);
        }
        set_text_colour(host.label, series.name());  // before the label is first styled
        QVERIFY(host.show());
        QVERIFY(host.label->property(TONE_PROPERTY).isNull());
        QVERIFY(painted(host.label, series) > 20);

        // Styled again: re-polished, and moved under a parent with a sheet of its own.
        repolish(host.label);
        QVERIFY(painted(host.label, series) > 20);
        QFrame other(&host.window);
        other.setStyleSheet(QStringLiteral("QLabel { color: #ff00ff; }"));
        host.label->setParent(&other);
        other.show();
        host.label->show();
        QVERIFY(painted(host.label, series) > 20);
        QCOMPARE(painted(host.label, QColor(QStringLiteral("#ff00ff"))), 0);

        // Back to a token's colour: the tone's, not the tint's.
        host.label->setParent(host.strip);
        host.label->show();
        set_text_colour(host.label, DIM_TEXT);
        QCOMPARE(painted(host.label, series), 0);
        QVERIFY(painted(host.label, QColor(DIM_TEXT)) > 20);
    }

    void tool_buttons_follow_their_state()
    {
        QWidget window;
        auto* row = new QVBoxLayout(&window);
        auto* button = new QPushButton(QStringLiteral("1Y"));
        button->setCheckable(true);
        button->setMinimumSize(80, 30);
        button->setFocusPolicy(Qt::NoFocus);  // the focus frame would hide the border
        set_look(button, QStringLiteral("tool"));
        row->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The left border and the ground inside it, clear of the label.
        const auto at = [button](int x) { return QColor(button->grab().toImage().pixel(x, button->height() / 2)); };
        QCOMPARE(at(0), QColor(GRID));
        QCOMPARE(at(3), QColor(PANEL_BG));
        button->setChecked(true);
        QCOMPARE(at(3), QColor(ACCENT));
        // Without the look, the general button rules.
        set_look(button, QString());
        QCOMPARE(at(3), QColor(SECTION_BG));
        button->setChecked(false);
        QCOMPARE(at(0), QColor(RULE_ANCHOR));
    }
};

QTEST_MAIN(TestLook)
#include "test_look.moc"
