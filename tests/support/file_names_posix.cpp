/*
 * Accepts any name that is non-empty and holds no slash.
 */
#include "tests/support/file_names.h"

namespace tarn::testing_support {

bool isFileNameHere(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos;
}

}  // namespace tarn::testing_support
