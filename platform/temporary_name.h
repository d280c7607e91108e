#pragma once

// The name of the temporary file that a SaveFile writes beside its target.

#include <string>
#include <string_view>

namespace tarn::platform {

// "." + `fileName` + "." + `suffix`, within the 255 bytes of a file name in UTF-8: `fileName`
// is cut at the start of a UTF-8 character, so that a legal target name never gives an
// illegal temporary name. Linux file systems count bytes, also behind a Windows share (and
// under wine); 255 bytes are never more than the 255 UTF-16 units that Windows counts.
std::string temporaryFileName(std::string_view fileName, std::string_view suffix);

}  // namespace tarn::platform
