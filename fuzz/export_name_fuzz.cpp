// The names of the files the program writes, made from any capture path and any picture
// prefix. Checks what the naming rules promise whatever the names hold:
//   - exportName keeps the directory of the capture and changes only its file name: the
//     part of it before its first "." (not counting a "." that begins it) followed by the
//     extension; a capture with a file name never gives the bare extension, and the export is
//     hidden exactly when the capture is; it never names the capture itself: when that cut
//     name would be the capture (pass.csv), "-tlm" goes before the extension (pass-tlm.csv);
//   - pictureName is the prefix, unchanged, followed by the capture's file name in which
//     every "kss" has become "bmp", and ends in ".bmp"; it names the capture only when the
//     capture lies in the picture directory with a name that ends in ".bmp" and holds no
//     "kss" (savePicture refuses that case);
//   - convertedPictureName keeps the directory, ends in ".png", never names its bitmap, and
//     for a bitmap of pictureName swaps ".bmp" for ".png"; that PNG is never the capture, so
//     the converter cannot replace it.
//
// Input: the picture prefix (IMAGE_PATH), a NUL byte, the capture's path; without a NUL, an
// empty prefix and the whole input as the path.

#include <cstdint>
#include <string>
#include <string_view>

#include "export/export_names.h"
#include "fuzz/fuzz_check.h"

namespace tarn::fuzz {
namespace {

std::string_view directoryOf(std::string_view path) {
    return path.substr(0, path.size() - fileNamePart(path).size());
}

void checkExportName(std::string_view capture, std::string_view extension) {
    const std::string name = exportName(capture, extension);
    const std::string_view directory = directoryOf(capture);
    check(name.starts_with(directory), "an export keeps the capture's directory");
    check(directoryOf(name) == directory, "an export changes the file name only");
    check(name.ends_with(extension), "an export ends with its extension");
    const std::string_view captureName = fileNamePart(capture);
    const std::string_view stem = std::string_view(name).substr(
        directory.size(), name.size() - directory.size() - extension.size());
    check(name != capture, "an export is never its capture");
    // The cut name, without the mark of an export that would have been its capture.
    std::string_view cut = stem;
    if (stem.ends_with(kOwnNameMark)) {
        const std::string_view unmarked = stem.substr(0, stem.size() - kOwnNameMark.size());
        if (std::string(directory) + std::string(unmarked) + std::string(extension) == capture) {
            cut = unmarked;
        }
    }
    const bool hidden = captureName.starts_with('.');
    check(cut.find('.', hidden ? 1 : 0) == std::string_view::npos,
          "an export's name is cut at the first dot that does not begin it");
    check(captureName.starts_with(cut) &&
              (captureName.size() == cut.size() || captureName[cut.size()] == '.'),
          "an export's name is the capture's name up to a dot");
    check(cut.empty() == captureName.empty(),
          "a capture with a file name never gives the bare extension");
    check(stem.starts_with('.') == hidden, "an export is hidden exactly when its capture is");
    if (cut != stem) {
        check(captureName == std::string(cut) + std::string(extension),
              "the mark goes only into the name of an export that would be its capture");
    }
}

void checkPictureName(std::string_view imagePath, std::string_view capture) {
    const std::string bitmap = pictureName(imagePath, capture);
    check(bitmap.starts_with(imagePath), "a picture lies under the picture prefix, unchanged");
    check(bitmap.ends_with(".bmp"), "a picture ends in .bmp");
    const std::string_view added = std::string_view(bitmap).substr(imagePath.size());
    check(added.find('/') == std::string_view::npos, "a picture adds a file name, no directory");
    check(added.find("kss") == std::string_view::npos, "no kss is left in the picture's name");
    const std::string_view captureName = fileNamePart(capture);
    check(added.size() == captureName.size() ||
              (added.size() == captureName.size() + 4 && !captureName.ends_with(".bmp")),
          "a picture's name is the capture's, with .bmp added only when needed");
    for (std::size_t i = 0; i < captureName.size(); ++i) {
        check(added[i] == captureName[i] || captureName.substr(i).starts_with("kss") ||
                  (i >= 1 && captureName.substr(i - 1).starts_with("kss")) ||
                  (i >= 2 && captureName.substr(i - 2).starts_with("kss")),
              "a picture's name differs from the capture's only where kss was");
    }
    if (bitmap == capture) {
        check(captureName.ends_with(".bmp") && captureName.find("kss") == std::string_view::npos,
              "a picture is the capture only for a .bmp capture in the picture directory");
    }

    const std::string png = convertedPictureName(bitmap);
    check(png == bitmap.substr(0, bitmap.size() - 4) + ".png",
          "the PNG is the bitmap's name with .png");
    check(png != capture, "the converter's PNG is never the capture");
}

void checkConvertedName(std::string_view path) {
    const std::string png = convertedPictureName(path);
    check(png.ends_with(".png"), "a converted picture ends in .png");
    check(directoryOf(png) == directoryOf(path), "a converted picture keeps the directory");
    if (!path.ends_with(".png")) {
        check(png != path, "a converted picture is never its input");
    }
}

}  // namespace
}  // namespace tarn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarn::fuzz;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto nul = input.find('\0');
    const std::string_view imagePath =
        nul == std::string_view::npos ? std::string_view() : input.substr(0, nul);
    const std::string_view capture = nul == std::string_view::npos ? input : input.substr(nul + 1);
    checkExportName(capture, ".csv");
    checkExportName(capture, ".tlm");
    checkPictureName(imagePath, capture);
    checkPictureName(imagePath, input);
    checkConvertedName(capture);
    return 0;
}
