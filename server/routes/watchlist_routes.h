#pragma once
// Changes to the signed-in account's own watchlists:
//   POST   /v1/watchlists                             {"name": "..."}: a new list (201)
//   PATCH  /v1/watchlists/{id}                        {"name": "..."}: another name (200)
//   DELETE /v1/watchlists/{id}                        the list with its items (204)
//   POST   /v1/watchlists/{id}/items                  {"security_id": 1001}: one more security (201)
//   DELETE /v1/watchlists/{id}/items/{security_id}    one security off the list (204)
// Every path needs a bearer token and writes only the caller's rows: another account's list
// answers 404 exactly like one that does not exist. Bad input answers 422 with a detail.
