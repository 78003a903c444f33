#pragma once
// Routes that only the client's own tests use (statuses, stalls, echoes), mounted under
// /test/ when the server is started with --test-routes.
class QHttpServer;

void register_test_routes(QHttpServer& server);
