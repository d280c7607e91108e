/*
 * Derives the names of output files from a capture's path by text alone, except that
 * exportNameAmong also asks the file system whether two names mean one file. Export names share
 * cutName, which keeps the directory and shortens only the file name.
 */
#include "export/export_names.h"

#include "platform/file_system.h"

namespace tarn {

std::string_view directoryPart(std::string_view path) {
    // For /logs/pass0812.kss, 18 characters less the 12 of the file name leaves "/logs/".
    return path.substr(0, path.size() - fileNamePart(path).size());
}

std::string_view fileNamePart(std::string_view path) {
    const auto separator = path.find_last_of(platform::kPathSeparators);
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

namespace {

// The directory and the cut file name of an export, without its extension.
std::string cutName(std::string_view currentFile) {
    const std::string_view name = fileNamePart(currentFile);
    // The dot that begins a hidden file's name is part of the name, not the cut: cutting there
    // would leave the bare extension.
    const std::size_t firstCut = name.starts_with('.') ? 1 : 0;
    std::string result(directoryPart(currentFile));
    // For .pass.kss the search starts at 1 and finds the dot at 5, giving ".pass". Without a dot,
    // find returns npos and substr keeps the whole name.
    result.append(name.substr(0, name.find('.', firstCut)));
    return result;
}

std::string markedName(std::string_view currentFile, std::string_view extension) {
    return cutName(currentFile).append(kOwnNameMark).append(extension);
}

}  // namespace

std::string exportName(std::string_view currentFile, std::string_view extension) {
    std::string name = cutName(currentFile).append(extension);
    return name == currentFile ? markedName(currentFile, extension) : name;
}

std::string exportNameAmong(const std::string& currentFile, std::string_view extension,
                            std::span<const std::string> inputs) {
    std::string name = exportName(currentFile, extension);
    for (const std::string& input : inputs) {
        if (name == input || platform::isSameFile(name, input)) {
            // The marked name is not compared with the inputs again; exportCsv hands the same list
            // to writeOutputFile, which refuses a target that is an input.
            return markedName(currentFile, extension);
        }
    }
    return name;
}

std::string pictureName(std::string_view imagePath, std::string_view currentFile) {
    const std::string_view name = fileNamePart(currentFile);
    std::string picture;
    std::size_t start = 0;
    for (auto found = name.find("kss"); found != std::string_view::npos;
         found = name.find("kss", start)) {
        // In kss_pass.kss the matches are at 0 and 9: first "bmp" is added, then "_pass." and
        // "bmp", which gives bmp_pass.bmp.
        picture.append(name.substr(start, found - start)).append("bmp");
        start = found + 3;
    }
    picture.append(name.substr(start));
    if (!picture.ends_with(".bmp")) {
        picture.append(".bmp");
    }
    return std::string(imagePath) + picture;
}

std::string convertedPictureName(std::string_view bitmapPath) {
    const std::string_view name = fileNamePart(bitmapPath);
    // Searching the file name alone keeps a dot in a directory name from being taken for the
    // extension.
    const auto dot = name.rfind('.');
    std::string result(directoryPart(bitmapPath));
    result.append(name.substr(0, dot)).append(".png");
    return result;
}

}  // namespace tarn
