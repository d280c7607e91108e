#pragma once

// The order of the capture list: ascending by the whole path, letters compared without
// regard to case by the user's locale, digits compared as characters, so pass10 comes
// before pass2.

#include <QLocale>
#include <string>
#include <vector>

namespace tarn {

// `paths` in the order of the capture list under the user's collation (the default locale's,
// which follows LC_COLLATE where that is set). Paths that compare equal (they differ in letter
// case only) keep the order in which they were given. Never fails; the paths come back byte
// for byte as they were given.
std::vector<std::string> sortCaptureList(std::vector<std::string> paths);

// The same under the collation of `locale`.
std::vector<std::string> sortCaptureList(std::vector<std::string> paths, const QLocale& locale);

}  // namespace tarn
