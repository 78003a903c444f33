#pragma once
// How a function category hands its panel classes to the function table: one builder per
// function, named by the panel class itself so that a class and its row cannot silently
// fail to meet.
#include <QString>

#include <vector>

#include "command/registry.h"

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
    out.push_back({QString::fromLatin1(P::FUNCTION), [](ApiClient& api) -> Panel* { return new P(api); }});
}

// A class serving several functions owns an `Options` type naming each function in its
// `mnemonic`, lists one value per function in `FUNCTIONS()`, and is built from the client and
// those options.
template <typename P>
void add_panel_modes(PanelBuilders& out)
{
    for (const typename P::Options& options : P::FUNCTIONS())
        out.push_back({options.mnemonic, [options](ApiClient& api) -> Panel* { return new P(api, options); }});
}
