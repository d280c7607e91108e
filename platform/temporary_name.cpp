/*
 * Builds a hidden-style name from a leading dot, the file name and a suffix, shortening only the
 * file name when the whole would pass 255 bytes.
 */
#include "platform/temporary_name.h"

namespace tarn::platform {

std::string temporaryFileName(std::string_view fileName, std::string_view suffix) {
    constexpr std::size_t kNameMax = 255;
    const std::size_t added = 2 + suffix.size();
    std::string_view name = fileName;
    if (name.size() > kNameMax - added) {
        std::size_t cut = kNameMax - added;
        // Bytes of the form 10xxxxxx continue a character, so the cut moves back until it stands
        // before a whole one.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        name = name.substr(0, cut);
    }
    std::string temporary = ".";
    temporary.append(name).append(".").append(suffix);
    return temporary;
}

}  // namespace tarn::platform
