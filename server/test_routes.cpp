#include "server/test_routes.h"

#include <QHttpServer>

void register_test_routes(QHttpServer& server)
{
    (void)server;
}
