#pragma once
// The readers of the register and ownership answers (NCO, INSF, PHDC, INVP) that need no
// widget: the tests that tell an answer whose members came with the wrong types from one that
// is empty by right, the keys a match may carry into a path (nine digits for an organisation,
// digits for a filer), the status lines and the figures the panels format from the answers,
// and the colour rule they share: a signed figure is green above zero, red below, WHITE at
// exactly zero and MUTED when missing.
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>
#include <utility>

#include "core/formatters.h"
#include "core/json.h"

namespace functions::company {

// MUTED when missing or unreadable, UP_GREEN above zero, DOWN_RED below, WHITE at zero.
QString flow_colour(const WireValue& value);
// The colour when the value is a non-zero number, else WHITE (a measured zero, or none).
QString nonzero_colour(const WireValue& value, const QString& colour);
// Member text ("—" when missing or empty).
QString text_or_dash(const Json& parent, std::string_view key);
// An integer count (0 when missing).
qint64 count_of(const Json& parent, std::string_view key);
// "{n} {word}" with "s" added unless n is 1.
QString counted(qint64 n, const QString& word);
// The key as one percent-encoded path segment.
QString path_segment(const QString& key);
// A Norwegian organisation number: nine digits.
bool is_orgnr(const QString& text);
// An SEC filer number: one to ten digits.
bool is_cik(const QString& text);
// Whether a member is present and not null but of another JSON kind than its own (text: a
// string; integer: a whole number; boolean: true or false; a list).
bool mistyped_text(const Json& parent, std::string_view key);
bool mistyped_integer(const Json& parent, std::string_view key);
bool mistyped_boolean(const Json& parent, std::string_view key);
bool mistyped_list(const Json& parent, std::string_view key);
// The first element of the answer's list whose `key` passes `valid`; empty when none does.
QString first_key(const Json& answer, std::string_view list, std::string_view key, bool (*valid)(const QString&));

// NCO. The headcount text and its colour: "not reported", "0 (reported)" or the grouped count.
std::pair<QString, QString> nco_headcount(const Json& profile);
// The status line once a profile is stored (a null pointer: an answer not stored), and
// whether it is an error.
std::pair<QString, bool> nco_status(const Json& profile, const Json* accounts, const Json* roles);
// The error-coloured text of a search without a match.
QString nco_no_match(const Json& search);
bool nco_search_readable(const Json& search);
bool nco_profile_readable(const Json& profile);
bool nco_accounts_readable(const Json& accounts);
bool nco_roles_readable(const Json& roles);
bool nco_units_readable(const Json& units);

// INSF. Money by fmt_abbrev at two decimals; signed money adds "+" above zero.
QString insf_money(const WireValue& value);
QString insf_signed_money(const WireValue& value);
// The window whose label is `label`; an empty object when none is.
const Json& insf_window(const Json& answer, const QString& label);
std::pair<QString, bool> insf_status(const Json& answer, const Json& window);
bool insf_readable(const Json& answer);

// PHDC. "institutions" -> "institution", "funds" -> "fund".
QString phdc_group_key(const QString& selector_text);
// The group of that key in the answer; none when absent.
const Json* phdc_group(const Json& answer, const QString& key);
std::pair<QString, bool> phdc_status(const Json& answer, const Json* group);
bool phdc_readable(const Json& answer);

// INVP. "$60,123m", or none when the value is missing.
std::optional<QString> invp_total_text(const Json& portfolio);
std::pair<QString, bool> invp_status(const Json& portfolio);
// The quarter selector's items: the answer's periods, or "latest" alone.
QStringList invp_periods(const Json& portfolio);
bool invp_search_readable(const Json& search);
bool invp_portfolio_readable(const Json& portfolio);

}  // namespace functions::company
