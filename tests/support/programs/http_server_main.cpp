// quorvane_test_http_server SIZE [MODE]: serves SIZE bytes of the generated pattern at every
// path on 127.0.0.1, prints its base URL, and runs until it is ended. For benchmarks and
// manual runs. MODE makes it hostile: "stall" (stops after a quarter of the body and keeps
// the connection open), "silent" (never answers), "drip" (one byte a second),
// "endless-header" or "endless-chunk" (a header or chunk-size line that never ends).
#include "LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    using Response = quorvane::test::LoopbackHttpServer::Response;
    bool ok = false;
    const qint64 size = argc >= 2 ? QByteArray(argv[1]).toLongLong(&ok) : -1;
    const QByteArray mode = argc >= 3 ? QByteArray(argv[2]) : QByteArray();
    Response body;
    body.generatedBytes = size;
    if (mode == "stall") {
        body.stallAfter = size / 4;
    } else if (mode == "silent") {
        body.silent = true;
    } else if (mode == "drip") {
        body.chunkBytes = 1;
        body.chunkDelayMs = 1000;
    } else if (mode == "endless-header") {
        body.endless = Response::Endless::headerLine;
    } else if (mode == "endless-chunk") {
        body.endless = Response::Endless::chunkSizeLine;
    } else if (!mode.isEmpty()) {
        ok = false;
    }
    if (!ok || size < 0 || argc > 3) {
        std::fprintf(stderr, "usage: quorvane_test_http_server SIZE "
                             "[stall|silent|drip|endless-header|endless-chunk]\n");
        return 2;
    }
    quorvane::test::LoopbackHttpServer server;
    server.serveEverything(body);
    std::printf("%s\n", qPrintable(server.baseURL()));
    std::fflush(stdout);
    return app.exec();
}
