/*
 * Loops over pollKey(), whose empty string means no key; the loops hold no sleep of their own, and
 * a WindowClosed thrown by the backend ends them.
 */
#include "platform/key_waits.h"

#include "platform/platform.h"

namespace brevanox {

void EmptyKeyBuffer(Platform& platform) {
    while (!platform.pollKey().empty()) {
    }
}

std::string WaitForKey(Platform& platform) {
    std::string key;
    while ((key = platform.pollKey()).empty()) {
    }
    return key;
}

unsigned char WaitForCharacter(Platform& platform) {
    std::string key;
    do {
        key = platform.pollKey();
    } while (key.size() != 1);
    return static_cast<unsigned char>(key[0]);
}

}  // namespace brevanox
