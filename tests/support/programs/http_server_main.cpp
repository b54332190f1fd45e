// quorvane_test_http_server SIZE: serves SIZE bytes of the generated pattern at every path on
// 127.0.0.1, prints its base URL, and runs until it is ended. For benchmarks and manual runs.
#include "LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool ok = false;
    const qint64 size = argc == 2 ? QByteArray(argv[1]).toLongLong(&ok) : -1;
    if (!ok || size < 0) {
        std::fprintf(stderr, "usage: quorvane_test_http_server SIZE\n");
        return 2;
    }
    quorvane::test::LoopbackHttpServer server;
    quorvane::test::LoopbackHttpServer::Response body;
    body.generatedBytes = size;
    server.serveEverything(body);
    std::printf("%s\n", qPrintable(server.baseURL()));
    std::fflush(stdout);
    return app.exec();
}
