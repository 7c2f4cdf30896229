/*
 * Puts a failed write into lower-case words that can stand inside a sentence, from an errno value
 * or from a WriteOutcome.
 */
#include "platform/failure_reason.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace brevanox {

std::string WriteFailureReason(int error) {
    switch (error) {
        case 0:
            // A failure that left no error number behind.
            return "the reason is unknown";
        case ENOSPC:
            return "the disk is full";
        case EACCES:
            return "no permission";
        default:
            break;
    }
    std::string words = std::strerror(error);
    // tolower is undefined for negative values other than EOF, and char may be signed.
    for (char& c : words) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return words;
}

std::string WriteFailureReason(const WriteOutcome& outcome) {
    // The outcome's own reason is used only when error is 0.
    return outcome.error != 0 ? WriteFailureReason(outcome.error) : outcome.reason;
}

}  // namespace brevanox
