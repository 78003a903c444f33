#include "core/translation.h"

#include "core/settings.h"
#include "core/catalogue_nb.h"

namespace {

// The languages and where their catalogues come from. Adding a language means adding its
// catalogue module and one row here.
struct Language {
    const char* code;
    const translation::Catalogue& (*catalogue)();  // null: the source language
};

const Language LANGUAGES[] = {
    {"en", nullptr},
    {"nb", &catalogue_nb},
};

struct State {
    QString code = QString::fromLatin1(translation::DEFAULT);
    translation::Catalogue catalogue;
};

State& state()
{
    static State s;
    return s;
}

// A copy of the catalogue of an available code; empty for English and for a language whose
// catalogue cannot be had (the terminal then simply speaks English).
translation::Catalogue load(const QString& code)
{
    for (const Language& lang : LANGUAGES) {
        if (code == QLatin1String(lang.code))
            return lang.catalogue ? lang.catalogue() : translation::Catalogue{};
    }
    return {};
}

}  // namespace

QString t(const QString& english)
{
    const translation::Catalogue& cat = state().catalogue;
    const auto it = cat.constFind(english);
    return it == cat.constEnd() ? english : it.value();
}

namespace translation {

const QStringList& available()
{
    static const QStringList codes = [] {
        QStringList out;
        for (const Language& lang : LANGUAGES)
            out << QString::fromLatin1(lang.code);
        return out;
    }();
    return codes;
}

QString normalize(const QString& code)
{
    QString c = code.trimmed().toLower();
    c.replace(QLatin1Char('_'), QLatin1Char('-'));
    const QString primary = c.section(QLatin1Char('-'), 0, 0);
    return available().contains(primary) ? primary : QString::fromLatin1(DEFAULT);
}

QString activate(const QString& code)
{
    State& s = state();
    s.code = normalize(code);
    s.catalogue = load(s.code);
    return s.code;
}

QString activate_stored()
{
    return activate(stored_language().value_or(QString()));
}

QString active()
{
    return state().code;
}

bool is_translated(const QString& english)
{
    return state().catalogue.contains(english);
}

Catalogue catalogue_for(const QString& code)
{
    return load(normalize(code));
}

}  // namespace translation
