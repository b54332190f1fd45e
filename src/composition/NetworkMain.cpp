// The network library's entry point (quorvane-network.so): loaded by LoadedDownloader
// when the first download starts, so that only runs that download map Qt Network.
#include "platform/linux/qt/QtDownloader.h"

extern "C" __attribute__((visibility("default"))) quorvane::Downloader*
quorvane_network_downloader() {
    return new quorvane::QtDownloader;
}
