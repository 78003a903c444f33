#pragma once
// How a function category hands its panel classes to the function table: one builder per
// function, named by the panel class itself so that a class and its row cannot silently
// fail to meet.
#include <QString>
#include <QWidget>

#include <vector>

#include "shell/command/registry.h"

class ApiClient;
class Panel;

struct PanelBuilder {
    QString mnemonic;  // the function the builder serves (upper case)
    PanelFactory factory;
};
using PanelBuilders = std::vector<PanelBuilder>;

// A class serving one function names it in `FUNCTION` and is built from the client alone.
template <typename P>
void add_panel(PanelBuilders& out)
{
    out.push_back({QString::fromLatin1(P::FUNCTION),
                   [](ApiClient& api, QWidget* parent) -> Panel* { return new P(api, parent); }});
}

// The same for a class whose constructor takes more between the client and the parent:
// `make(api, parent)` builds it with the shared defaults.
template <typename P, typename Make>
void add_panel(PanelBuilders& out, Make make)
{
    out.push_back({QString::fromLatin1(P::FUNCTION),
                   [make](ApiClient& api, QWidget* parent) -> Panel* { return make(api, parent); }});
}

// A class serving several functions owns an `Options` type naming each function in its
// `mnemonic`, lists one value per function in `FUNCTIONS()`, and is built from the client and
// those options.
template <typename P>
void add_panel_modes(PanelBuilders& out)
{
    for (const typename P::Options& options : P::FUNCTIONS())
        out.push_back({options.mnemonic, [options](ApiClient& api, QWidget* parent) -> Panel* {
                           return new P(api, options, parent);
                       }});
}
