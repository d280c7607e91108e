/*
 * Checks a name against the reserved characters, then byte by byte for control characters.
 */
#include "tests/support/file_names.h"

namespace tarn::testing_support {

bool isFileNameHere(std::string_view name) {
    if (name.empty() || name.find_first_of("<>:\"/\\|?*") != std::string_view::npos) {
        return false;
    }
    for (const char c : name) {
        // Without the cast, UTF-8 bytes would be negative where char is signed and be refused.
        if (static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
    return true;
}

}  // namespace tarn::testing_support
