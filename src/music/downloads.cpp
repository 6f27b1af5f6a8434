#include "music/downloads.h"

// Downloads are not wired up yet: nothing is queued and no video can be fetched.
void queueDownloads(const std::vector<std::string>&) {}

std::string ensureDownloaded(const std::string&) {
    return std::string();
}
