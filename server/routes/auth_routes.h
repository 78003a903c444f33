#pragma once
// POST /v1/auth/login, POST /v1/auth/logout, GET /v1/auth/me.
#include <nlohmann/json_fwd.hpp>

class QSqlDatabase;
struct Account;

// The identity object GET /v1/auth/me answers; PUT /v1/auth/me answers the same.
nlohmann::ordered_json account_json(const QSqlDatabase& db, const Account& account);
