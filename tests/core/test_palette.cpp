/*
 * Checks how a palette is derived from a theme name and optional accent, gain and loss colours,
 * how it is published to the global constants widgets read, and how those values reach style
 * sheets, colours and fonts. The published theme is shared by the whole process, so each test
 * starts from the dark defaults and publishes its own look before reading constants or rendering.
 * Pure derivation is compared with literal hex values; the later tests put rendered sheets on real
 * widgets and read back the colours Qt resolved. The stored settings are read once per process, so
 * a single test covers start-up.
 */
#include "core/settings.h"
#include "core/palette.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QStyle>
#include <QtTest>

namespace {

// Collects Qt warnings so a stylesheet Qt cannot parse fails the test instead of
// silently styling nothing.
QStringList g_warnings;
// The handler that collect displaced. It is set while shipped_templates_render has collect
// installed and null otherwise.
QtMessageHandler g_previous = nullptr;

// Qt takes a plain function pointer as its message handler, so the results have to go into globals
// rather than test members. Messages are passed on after being noted, which keeps them in the
// normal test log.
void collect(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    // Debug and info messages are not kept, so the list holds just what could report a bad sheet.
    if (type == QtWarningMsg || type == QtCriticalMsg)
        g_warnings << msg;
    if (g_previous)
        g_previous(type, ctx, msg);
}

// Qt matches style sheet selectors on object names and dynamic properties when a widget is
// polished. Changing either later leaves the old look in place until the widget is unpolished and
// polished again.
void repolish(QWidget* w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
}

}  // namespace

// Qt Test runs the private slots in order and feeds each one the rows from the slot of the same
// name ending in _data. QFETCH looks columns up by name, so a renamed column must be renamed in
// both.
class PaletteTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and again before every data row, so a look
    // published by one row cannot leak into the next.
    void init()
    {
        publish_theme(QStringLiteral("dark"), {}, {}, {});
    }

    // An untouched look reproduces its literal palette byte for byte, washes included;
    // an upper-case default accent still counts as the default; unknown themes are dark.
    void untouched_look_is_the_literal_palette_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("accent");
        QTest::addColumn<bool>("expect_dark");
        QTest::newRow("dark defaults") << "dark" << "" << true;
        QTest::newRow("light defaults") << "light" << "" << false;
        // The dark default accent is #e7e5de. Taken for a custom colour because of its case, it
        // would send the family through derivation instead of the literal palette.
        QTest::newRow("dark, default accent in capitals") << "dark" << "#E7E5DE" << true;
        QTest::newRow("light, default accent in capitals") << "light" << "#211E18" << false;
        QTest::newRow("unknown theme") << "solarized" << "" << true;
        QTest::newRow("empty theme") << "" << "" << true;
        // Theme names match exactly, so anything but lower-case "light" falls back to dark.
        QTest::newRow("theme name in capitals is not light") << "LIGHT" << "" << true;
    }
    void untouched_look_is_the_literal_palette()
    {
        QFETCH(QString, theme);
        QFETCH(QString, accent);
        QFETCH(bool, expect_dark);
        const Palette expected = expect_dark ? DEFAULT_PALETTE_DARK : DEFAULT_PALETTE_LIGHT;
        const Palette got = derive_palette(accent, {}, {}, theme);
        // The loop below walks the known token names and would not notice an extra entry; the size
        // check does.
        QCOMPARE(got.size(), 28);
        for (const QString& name : PALETTE_TOKENS)
            QCOMPARE(got.value(name), expected.value(name));
    }

    // Start-up reads the stored look once; later writes to the store wait for the next start.
    void stored_look_is_read_once()
    {
        {
            // The inner scope closes this settings object before init_theme opens the store, and
            // sync writes the values out first. Clearing removes leftovers that could change the
            // result.
            const auto store = open_qsettings();
            store->clear();
            store->setValue("theme/mode", "light");
            // The colour keys end in the theme they belong to, while mode and font size have one
            // key each. The capitals test that the accent is published in lower case.
            store->setValue("theme/accent.light", "#FFB000");
            store->setValue("theme/down.light", "#aa0000");
            store->setValue("theme/font_size", 12);
            store->sync();
        }
        // The first call in the process is the one that reads the store. No other test here may
        // call it earlier, or the values written above would be ignored.
        init_theme();
        QCOMPARE(MODE, QStringLiteral("light"));
        QCOMPARE(ACCENT, QStringLiteral("#ffb000"));
        // Shows that the stored accent reached the derived tokens too, not just ACCENT itself.
        QCOMPARE(CAPTION, QStringLiteral("#facf6d"));
        QCOMPARE(DOWN_RED, QStringLiteral("#aa0000"));
        QCOMPARE(DOWN_WASH, QStringLiteral("rgba(170, 0, 0, 0.12)"));
        // No gain colour was stored, so the light theme's own one stands.
        QCOMPARE(UP_GREEN, QStringLiteral("#0e7a4a"));
        // The wash opacity as an 8-bit alpha: 0.12 * 255 = 30.6, rounded to 31. In dark, 0.16 *
        // 255 = 40.8 gives 41.
        QCOMPARE(WASH_ALPHA, 31);
        QCOMPARE(theme_font_size(), 12);
        QCOMPARE(theme_font_family(), QString());
        {
            const auto store = open_qsettings();
            store->setValue("theme/mode", "dark");
            store->sync();
        }
        // The store now says dark, but this second call must leave the published light look alone.
        init_theme();
        QCOMPARE(MODE, QStringLiteral("light"));
        open_qsettings()->clear();
    }

    // The factors the shipped palettes give, to four places.
    void ladder_factors_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("sat");
        QTest::addColumn<double>("val");
        QTest::addColumn<double>("mix");
        QTest::newRow("CAPTION") << 0 << 1.0 << 0.6537 << 0.4797;
        QTest::newRow("RULE_HEAD") << 1 << 0.7130 << 0.1558 << 0.8717;
        QTest::newRow("HEAD_RULE") << 2 << 1.0 << 0.4805 << 0.4797;
        QTest::newRow("SECTION_BG") << 3 << 1.0 << 0.1212 << 0.9228;
        QTest::newRow("SECTION_RULE") << 4 << 1.0 << 0.2338 << 0.7240;
    }
    void ladder_factors()
    {
        QFETCH(int, index);
        QFETCH(double, sat);
        QFETCH(double, val);
        QFETCH(double, mix);
        // Ties the row to its index: the row name must be the token at that place in
        // DERIVED_TOKENS, so reordering the tokens fails here and not with a puzzling factor.
        QCOMPARE(palette_detail::DERIVED_TOKENS.at(index), QString::fromLatin1(QTest::currentDataTag()));
        // The two themes are measured differently. Dark gives a pair per token, a saturation
        // factor and then a value factor; light gives one mixing factor.
        const auto dark = palette_detail::measure_scale_factors(DEFAULT_PALETTE_DARK);
        const auto light = palette_detail::measure_mix_factors(DEFAULT_PALETTE_LIGHT);
        // 5e-5 is half a unit in the fourth decimal place, the precision the rows are written to.
        QVERIFY2(std::abs(dark[index].first - sat) < 5e-5, qPrintable(QString::number(dark[index].first)));
        QVERIFY2(std::abs(dark[index].second - val) < 5e-5, qPrintable(QString::number(dark[index].second)));
        QVERIFY2(std::abs(light[index] - mix) < 5e-5, qPrintable(QString::number(light[index])));
    }

    // A custom accent moves the whole accent family, in either theme's own way.
    void custom_accent_family_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("accent");
        QTest::addColumn<QStringList>("family");  // CAPTION, RULE_HEAD, HEAD_RULE, SECTION_BG, SECTION_RULE
        // Dark scales the accent's HSV saturation and value by the ladder factors. #ffb000 is
        // fully saturated at full value, so CAPTION with factors 1.0 and 0.6537 has red 255 *
        // 0.6537 = 166.7, or a7, and green 176 * 0.6537 = 115.1, or 73, while blue stays 0.
        QTest::newRow("dark #ffb000") << "dark" << "#ffb000"
                                      << QStringList{"#a77300", "#281f0b", "#7b5500", "#1f1500", "#3c2900"};
        QTest::newRow("dark #FFB000 (case)") << "dark" << "#FFB000"
                                             << QStringList{"#a77300", "#281f0b", "#7b5500", "#1f1500", "#3c2900"};
        // Light mixes the accent towards the ground #f4f0e4. For CAPTION at 0.4797, green goes
        // from 176 to 176 + 64 * 0.4797 = 206.7, or cf, and blue from 0 to 228 * 0.4797 = 109.4,
        // or 6d.
        QTest::newRow("light #ffb000") << "light" << "#ffb000"
                                       << QStringList{"#facf6d", "#f5e8c7", "#facf6d", "#f5ebd2", "#f7dea5"};
    }
    void custom_accent_family()
    {
        QFETCH(QString, theme);
        QFETCH(QString, accent);
        QFETCH(QStringList, family);
        const Palette p = derive_palette(accent, {}, {}, theme);
        QCOMPARE(p.value("ACCENT"), accent.toLower());
        // The expected colours are listed in DERIVED_TOKENS order and are matched by position.
        for (int i = 0; i < family.size(); ++i)
            QCOMPARE(p.value(palette_detail::DERIVED_TOKENS[i]), family[i]);
        // The two AMBER tokens are second names for ACCENT and CAPTION and have to move with them.
        QCOMPARE(p.value("AMBER"), p.value("ACCENT"));
        QCOMPARE(p.value("AMBER_DIM"), p.value("CAPTION"));
        // Tokens outside the family stay literal.
        const Palette& base = theme == "light" ? DEFAULT_PALETTE_LIGHT : DEFAULT_PALETTE_DARK;
        QCOMPARE(p.value("BLACK"), base.value("BLACK"));
        QCOMPARE(p.value("RULE_ANCHOR"), base.value("RULE_ANCHOR"));
        QCOMPARE(p.value("UP_GREEN"), base.value("UP_GREEN"));
    }

    // The washes always follow the chosen gain and loss colours at the theme's opacity.
    void washes_follow_gain_and_loss_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("up");
        QTest::addColumn<QString>("down");
        QTest::addColumn<QString>("up_wash");
        QTest::addColumn<QString>("down_wash");
        // #4fc3f7 is 79, 195, 247 in decimal. The loss colour is left empty, so its wash comes
        // from the dark theme's default.
        QTest::newRow("dark custom gain") << "dark" << "#4fc3f7" << "" << "rgba(79, 195, 247, 0.16)"
                                          << "rgba(239, 100, 97, 0.16)";
        QTest::newRow("light custom loss") << "light" << "" << "#ff0000" << "rgba(14, 122, 74, 0.12)"
                                           << "rgba(255, 0, 0, 0.12)";
        // The two ends of the channel range, 0 and 255.
        QTest::newRow("black and white") << "dark" << "#000000" << "#ffffff" << "rgba(0, 0, 0, 0.16)"
                                         << "rgba(255, 255, 255, 0.16)";
    }
    void washes_follow_gain_and_loss()
    {
        QFETCH(QString, theme);
        QFETCH(QString, up);
        QFETCH(QString, down);
        QFETCH(QString, up_wash);
        QFETCH(QString, down_wash);
        const Palette p = derive_palette({}, up, down, theme);
        // An empty choice means the theme's default, so there is no chosen colour to compare; the
        // wash checks below still cover that side.
        if (!up.isEmpty())
            QCOMPARE(p.value("UP_GREEN"), up);
        if (!down.isEmpty())
            QCOMPARE(p.value("DOWN_RED"), down);
        QCOMPARE(p.value("UP_WASH"), up_wash);
        QCOMPARE(p.value("DOWN_WASH"), down_wash);
    }

    void wash_opacity_is_shortest_form()
    {
        // The opacity is written without trailing zeros, so 1.0 becomes 1, and a third is cut to
        // six significant digits.
        QCOMPARE(palette_detail::wash("#102030", 0.5), QStringLiteral("rgba(16, 32, 48, 0.5)"));
        QCOMPARE(palette_detail::wash("#102030", 1.0), QStringLiteral("rgba(16, 32, 48, 1)"));
        QCOMPARE(palette_detail::wash("#102030", 1.0 / 3.0), QStringLiteral("rgba(16, 32, 48, 0.333333)"));
    }

    // Publishing fixes the constants that widgets read.
    void published_values_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("wash_alpha");
        QTest::addColumn<QString>("series_dim");
        QTest::addColumn<QStringList>("series");
        // The first two series colours are the accent and the gain colour, so they change with the
        // user's choices. The fifth equals the theme's WHITE, which in light is also the default
        // accent, hence #211e18 twice in the next row.
        QTest::newRow("dark") << "dark" << 41 << "#555555"
                              << QStringList{"#e7e5de", "#3fbf8a", "#4fc3f7", "#e040fb",
                                             "#e4e2dc", "#ff8a65", "#26a69a", "#f06292"};
        QTest::newRow("light") << "light" << 31 << "#c8c2ae"
                               << QStringList{"#211e18", "#0e7a4a", "#1a6fa3", "#8e24aa",
                                              "#211e18", "#c75b39", "#00796b", "#c2185b"};
        QTest::newRow("unknown mode") << "sepia" << 41 << "#555555"
                                      << QStringList{"#e7e5de", "#3fbf8a", "#4fc3f7", "#e040fb",
                                                     "#e4e2dc", "#ff8a65", "#26a69a", "#f06292"};
    }
    void published_values()
    {
        QFETCH(QString, mode);
        QFETCH(int, wash_alpha);
        QFETCH(QString, series_dim);
        QFETCH(QStringList, series);
        publish_theme(mode, {}, {}, {});
        // An unknown mode is published as dark, not under the name it was given.
        QCOMPARE(MODE, mode == "light" ? QStringLiteral("light") : QStringLiteral("dark"));
        QCOMPARE(WASH_ALPHA, wash_alpha);
        QCOMPARE(SERIES_DIM, series_dim);
        QCOMPARE(SERIES_COLORS, series);
        QCOMPARE(PALETTE, derive_palette({}, {}, {}, MODE));
    }

    void published_tokens_follow_the_palette()
    {
        // The arguments after the mode are accent, gain and loss; the empty loss keeps the light
        // default.
        publish_theme(QStringLiteral("light"), QStringLiteral("#ffb000"), QStringLiteral("#00aa00"), {});
        QCOMPARE(ACCENT, QStringLiteral("#ffb000"));
        QCOMPARE(AMBER, ACCENT);
        QCOMPARE(CAPTION, QStringLiteral("#facf6d"));
        QCOMPARE(AMBER_DIM, CAPTION);
        QCOMPARE(SECTION_RULE, QStringLiteral("#f7dea5"));
        QCOMPARE(BLACK, QStringLiteral("#f4f0e4"));
        QCOMPARE(WHITE, QStringLiteral("#211e18"));
        QCOMPARE(UP_GREEN, QStringLiteral("#00aa00"));
        QCOMPARE(UP_WASH, QStringLiteral("rgba(0, 170, 0, 0.12)"));
        QCOMPARE(CLOSE_ICON_FOCUSED, QStringLiteral(":/ads/images/close-button.svg"));
        QCOMPARE(SERIES_COLORS.first(), QStringLiteral("#ffb000"));
        QCOMPARE(SERIES_COLORS.at(1), QStringLiteral("#00aa00"));
        // Must follow the order of PALETTE_TOKENS, since the lists are compared by position. A new
        // token needs its constant added here at the same place.
        const QStringList constants = {ACCENT, CAPTION, ACCENT_INK, BLACK, PANEL_BG, GRID, UP_GREEN,
                                       DOWN_RED, WHITE, ROW_ALT, HOVER_BG, RULE, RULE_HEAD, RULE_ANCHOR,
                                       SECTION_BG, SECTION_RULE, DIM_TEXT, MUTED, HEAD_RULE, HEAD_TEXT,
                                       INPUT_BG, WIN_BORDER, SPARK, UP_WASH, DOWN_WASH, AMBER, AMBER_DIM};
        QStringList from_palette;
        for (const QString& name : PALETTE_TOKENS) {
            // This token is a resource path, checked by itself above, so it is left out of both
            // lists.
            if (name != QLatin1String("CLOSE_ICON_FOCUSED"))
                from_palette << PALETTE.value(name);
        }
        QCOMPARE(constants, from_palette);
    }

    void contrast_data()
    {
        QTest::addColumn<QString>("fg");
        QTest::addColumn<QString>("bg");
        QTest::addColumn<double>("ratio");
        // The ratio is (lighter luminance + 0.05) / (darker luminance + 0.05), so white and black
        // give 1.05 / 0.05 = 21. The next row swaps the colours and must give the same.
        QTest::newRow("white on black") << "#ffffff" << "#000000" << 21.0;
        QTest::newRow("black on white") << "#000000" << "#ffffff" << 21.0;
        QTest::newRow("colour on itself") << "#ffb000" << "#ffb000" << 1.0;
        // An empty background means the published ground, which init has set to dark #131313, so
        // this row and the next must agree.
        QTest::newRow("default dark accent on the live ground") << "#e7e5de" << "" << 14.7;
        QTest::newRow("default dark accent on the dark ground") << "#e7e5de" << "#131313" << 14.7;
    }
    void contrast()
    {
        QFETCH(QString, fg);
        QFETCH(QString, bg);
        QFETCH(double, ratio);
        const double got = contrast_ratio(fg, bg);
        QVERIFY2(std::abs(got - ratio) < 0.05, qPrintable(QString::number(got)));
    }

    // Without a background the live ground is used, so the same accent reads differently
    // in the light theme.
    void contrast_uses_live_ground()
    {
        publish_theme(QStringLiteral("light"), {}, {}, {});
        QCOMPARE(contrast_ratio("#e7e5de"), contrast_ratio("#e7e5de", "#f4f0e4"));
        // The accent that reaches 14.7 on the dark ground nearly vanishes on the pale one.
        QVERIFY(contrast_ratio("#e7e5de") < 1.5);
    }

    void hue_and_saturation_data()
    {
        QTest::addColumn<QString>("colour");
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("sat");
        // Greys have no hue, and QColor reports -1 for them; here they must give 0 so that callers
        // get an angle in range.
        QTest::newRow("grey") << "#808080" << 0.0 << 0.0;
        QTest::newRow("white") << "#ffffff" << 0.0 << 0.0;
        QTest::newRow("black") << "#000000" << 0.0 << 0.0;
        QTest::newRow("red") << "#ff0000" << 0.0 << 1.0;
        QTest::newRow("green") << "#00ff00" << 120.0 << 1.0;
        QTest::newRow("blue") << "#0000ff" << 240.0 << 1.0;
        // One step of blue turns the hue back by 60 / 255 = 0.235 degrees, which must wrap to
        // 359.76 and not come out negative.
        QTest::newRow("rose, just under a turn") << "#ff0001" << 359.76 << 1.0;
        // Saturation is (max - min) / max: (255 - 128) / 255 = 0.498.
        QTest::newRow("half-saturated") << "#ff8080" << 0.0 << 0.498;
    }
    void hue_and_saturation()
    {
        QFETCH(QString, colour);
        QFETCH(double, hue);
        QFETCH(double, sat);
        const double h = hue_degrees(colour);
        QVERIFY(h >= 0.0 && h < 360.0);
        QVERIFY2(std::abs(h - hue) < 0.01, qPrintable(QString::number(h)));
        QVERIFY2(std::abs(saturation(colour) - sat) < 0.001, qPrintable(QString::number(saturation(colour))));
    }

    // Placeholders: bare names take the longest run, braces delimit, "$$" is a dollar.
    void render_template_fills_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare") << "color: $ACCENT;" << "color: #e7e5de;";
        // Stopping at the known name ACCENT would give the accent followed by "_INK".
        QTest::newRow("longest run") << "$ACCENT_INK" << "#171717";
        QTest::newRow("braces") << "${ACCENT}00" << "#e7e5de00";
        QTest::newRow("two in a row") << "$BLACK$WHITE" << "#131313#e4e2dc";
        // Read from the left, the first two dollars of "$$$ACCENT" make one literal dollar and the
        // third starts the placeholder.
        QTest::newRow("double dollar") << "a $$ b $$$ACCENT" << "a $ b $#e7e5de";
        QTest::newRow("wash") << "background: $UP_WASH" << "background: rgba(63, 191, 138, 0.16)";
        QTest::newRow("no placeholders, non-ASCII kept") << "/* « × » */" << "/* « × » */";
        QTest::newRow("empty") << "" << "";
    }
    void render_template_fills()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(render_template(text, PALETTE, "test.qss"), expected);
    }

    void render_template_refuses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");  // what the error message must name
        QTest::newRow("unknown token") << "a {\n color: $NOT_A_TOKEN;\n}" << "$NOT_A_TOKEN";
        QTest::newRow("longest run makes it unknown") << "$ACCENTx" << "$ACCENTx";
        QTest::newRow("lower case is a different name") << "$accent" << "$accent";
        // The message names the token in its bare form even when the template used braces.
        QTest::newRow("unknown in braces") << "${NOPE}" << "$NOPE";
        QTest::newRow("lone dollar") << "a $ b" << "starts no placeholder";
        QTest::newRow("dollar at end") << "a $" << "starts no placeholder";
        QTest::newRow("dollar digit") << "$1" << "starts no placeholder";
        QTest::newRow("unclosed brace") << "${ACCENT" << "malformed";
        QTest::newRow("empty braces") << "${}" << "malformed";
    }
    void render_template_refuses()
    {
        QFETCH(QString, text);
        QFETCH(QString, named);
        try {
            render_template(text, PALETTE, "broken.qss");
            // Reached when nothing was thrown. Without it, a template that wrongly rendered would
            // pass.
            QFAIL("rendering should have failed");
        } catch (const ThemeError& e) {
            const QString msg = QString::fromUtf8(e.what());
            QVERIFY2(msg.contains(named), qPrintable(msg));
            QVERIFY2(msg.contains("broken.qss"), qPrintable(msg));
        }
    }

    void unknown_token_names_its_line()
    {
        try {
            render_template("a {}\nb {}\nc { color: $NOT_A_TOKEN; }\n", PALETTE, "terminal.qss");
            QFAIL("rendering should have failed");
        } catch (const ThemeError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains("line 3"), e.what());
        }
    }

    // The shipped templates render completely in both themes and Qt parses them.
    void shipped_templates_render_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("dark") << "dark";
        QTest::newRow("light") << "light";
    }
    void shipped_templates_render()
    {
        QFETCH(QString, mode);
        // The custom accent makes the search for ACCENT below prove that the chosen colour got
        // into the sheet, not a default.
        publish_theme(mode, QStringLiteral("#ffb000"), {}, {});
        const QString app_sheet = render_qss();
        const QString dock_sheet = render_dock_qss();
        QVERIFY(!app_sheet.contains('$'));
        QVERIFY(!dock_sheet.contains('$'));
        QVERIFY(app_sheet.contains(ACCENT));
        QVERIFY(app_sheet.contains(DOWN_WASH));
        QVERIFY(dock_sheet.contains(HEAD_RULE));
        // Qt takes a rule left open as swallowing every rule after it, without a word: every
        // block of the sheets (comments aside) closes before the next one opens.
        for (const QString& sheet : {app_sheet, dock_sheet}) {
            // The shortest match stops at the first closing mark, so rules between two comments
            // survive, and the dot has to match line breaks for comments that span lines.
            static const QRegularExpression comments(QStringLiteral("/\\*.*?\\*/"),
                                                     QRegularExpression::DotMatchesEverythingOption);
            QString bare = sheet;
            bare.remove(comments);
            int depth = 0, line = 1;
            for (const QChar c : std::as_const(bare)) {
                if (c == QLatin1Char('\n')) ++line;
                if (c == QLatin1Char('{')) ++depth;
                if (c == QLatin1Char('}')) --depth;
                // A depth of 2 means a block opened inside one still open, and -1 means a stray
                // closing brace. The line number is approximate because removed comments took
                // their line breaks with them.
                QVERIFY2(depth == 0 || depth == 1, qPrintable(QStringLiteral("block nesting %1 near line %2").arg(depth).arg(line)));
            }
            // The last block has no later one to expose it, so an unclosed end shows up here.
            QCOMPARE(depth, 0);
        }

        // The list is global and would otherwise carry warnings over from the row before.
        g_warnings.clear();
        g_previous = qInstallMessageHandler(collect);
        QWidget host;
        host.setStyleSheet(app_sheet);
        // Children are declared after their parents so that they are destroyed first. A parent
        // going first would try to delete objects that live on the stack.
        QWidget dock_host(&host);
        dock_host.setStyleSheet(dock_sheet);
        QLineEdit edit(&dock_host);
        // Qt may put off parsing a sheet until a widget is polished. Nothing is shown here, so
        // polishing is forced while collect is still installed.
        edit.ensurePolished();
        host.ensurePolished();
        // Put back before the checks, because a failing check leaves the function at once and
        // would leave collect installed.
        qInstallMessageHandler(g_previous);
        g_previous = nullptr;
        for (const QString& w : std::as_const(g_warnings))
            QVERIFY2(!w.contains("parse", Qt::CaseInsensitive), qPrintable(w));
    }

    // The application sheet gives the state-dependent looks the widgets rely on.
    void state_looks()
    {
        publish_theme(QStringLiteral("dark"), {}, {}, {});
        qApp->setStyleSheet(render_qss());

        QLineEdit bar;
        // The name and property are set before the first polish, so the first look needs no
        // repolish.
        bar.setObjectName("commandBar");
        bar.setProperty("commandError", false);
        bar.ensurePolished();
        // A style sheet colour is written into the widget's palette on polishing, so the palette
        // tells which rule won. name() gives lower-case #rrggbb, the form the constants have.
        QCOMPARE(bar.palette().color(QPalette::Text).name(), ACCENT);
        bar.setProperty("commandError", true);
        repolish(&bar);
        QCOMPARE(bar.palette().color(QPalette::Text).name(), DOWN_RED);

        QWidget prompt;
        prompt.setObjectName("symbolPromptBar");
        // The edit has no name of its own; the error look has to reach it through the named bar
        // around it.
        QLineEdit prompt_edit(&prompt);
        prompt_edit.setProperty("commandError", true);
        prompt_edit.ensurePolished();
        QCOMPARE(prompt_edit.palette().color(QPalette::Text).name(), DOWN_RED);

        QStatusBar status;
        QLabel conn(&status);
        status.addWidget(&conn);
        conn.ensurePolished();
        QCOMPARE(conn.palette().color(QPalette::WindowText).name(), CAPTION);  // neutral while connecting
        // The connection state is carried by the object name, so each change needs a repolish
        // before the colour is read.
        conn.setObjectName("connBad");
        repolish(&conn);
        QCOMPARE(conn.palette().color(QPalette::WindowText).name(), DOWN_RED);
        conn.setObjectName("connOk");
        repolish(&conn);
        QCOMPARE(conn.palette().color(QPalette::WindowText).name(), UP_GREEN);
        // The sheet belongs to the application and would go on styling widgets in later tests.
        qApp->setStyleSheet({});
    }

    void font_choice()
    {
        const QStringList installed = QFontDatabase::families();
        // The test takes the first family, so an empty font list has to stop it here.
        QVERIFY(!installed.isEmpty());
        // An installed family is used under exactly its name.
        QCOMPARE(monospace_family(installed.first()), installed.first());
        // A family that is not installed falls through the preference list, then "monospace".
        QString expected = QStringLiteral("monospace");
        // The first preferred family that is installed wins, so the expected name is worked out
        // for the machine the test runs on.
        for (const QString& f : palette_detail::FONT_PREFERENCE) {
            if (installed.contains(f)) {
                expected = f;
                break;
            }
        }
        QCOMPARE(monospace_family("No Such Font Family 42"), expected);
        QCOMPARE(monospace_family(), expected);

        const QStringList fixed = available_monospace_families();
        // Sorting a copy and comparing proves the list came back in plain QString order, which is
        // case-sensitive.
        QStringList sorted = fixed;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(fixed, sorted);
        for (const QString& f : fixed)
            QVERIFY(installed.contains(f));
    }

    void apply_theme_sets_font_and_sheet()
    {
        const QString family = QFontDatabase::families().first();
        // An installed family is used so that no fallback replaces it, and 30 is above the largest
        // allowed size to force the clamp.
        publish_theme(QStringLiteral("dark"), {}, {}, {}, family, 30);
        apply_theme(*qApp);
        QCOMPARE(QApplication::font().family(), family);
        QCOMPARE(QApplication::font().pointSize(), 18);  // clamped to 7..18
        QVERIFY(qApp->styleSheet().contains(ACCENT));
        QVERIFY(!qApp->styleSheet().contains('$'));
        qApp->setStyleSheet({});
    }
};

// Builds a full QApplication, which the widgets, fonts and application style sheet in these tests
// need.
QTEST_MAIN(PaletteTest)
#include "test_palette.moc"
