#pragma once
// JSON answers and request bodies for the routes. Member order is kept as built.
#include "server/http/http_message.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

// `body` as compact UTF-8 JSON with Content-Type application/json.
HttpResponse json_response(const Json& body, HttpStatus status = HttpStatus::Ok);

// {"detail": detail} with the status.
HttpResponse error_response(HttpStatus status, const QString& detail);

// 204 without a body.
HttpResponse no_content();

// The request body as a JSON object; none when it is empty, not JSON or not an object.
std::optional<Json> json_object_body(const HttpRequest& request);

// A path segment that names a row by its id: 1 to 12 ASCII digits; none otherwise.
std::optional<qint64> parse_id(const QString& segment);

// The member as text when it is present and a JSON string; none otherwise.
std::optional<QString> text_member(const Json& object, const char* key);

// A query parameter, decoded as a form would be ("+" and "%20" both a blank); the first
// one when repeated; none when absent.
std::optional<QString> query_param(const HttpRequest& request, const QString& name);

// Text conversions for building bodies.
std::string to_std(const QString& text);
